// The filter graph manager: filter set, direct and intelligent connections, rendering and
// source selection.
#include <fstream>

#include <gtest/gtest.h>

#include "graph_testfilters.h"
#include "zr_test.h"

using namespace gt;

namespace {

// Runs the filter graph manager against scripted test filters. Tests push entries into Registry(),
// and a substitute mapper class lets the graph find them when it connects or renders
// intelligently; the outcome is then read from the filter names and from the peers of the pins.
// The base fixture builds a fresh graph for each test and checks at the end that no test filter is
// still alive, so reference counts matter in every test. A derived fixture also replaces the
// source classes, to see which one a file or URL selects and what it is asked to load.
const GUID kVideo = MEDIATYPE_Video;
// Distinct subtypes used as stations in a chain: a filter from X to Z and one from Z to Y can join
// a source of X to a sink of Y.
const GUID kX = TestGuid(1), kY = TestGuid(2), kZ = TestGuid(3), kW = TestGuid(4);
const GUID kSourceClsid = TestGuid(0x100), kMajor = TestGuid(0x101), kSub = TestGuid(0x102);

// A source that loads names through IFileSourceFilter and offers one stream output, and a
// second one named to be left alone by rendering.
class TestSource : public TestFilter, public IFileSourceFilter {
 public:
  explicit TestSource(REFCLSID clsid) : TestFilter("Source", nullptr, clsid) {
    AddPin(PINDIR_OUTPUT, u"Output", {{MEDIATYPE_Stream, kX}});
    AddPin(PINDIR_OUTPUT, u"~Output 2", {{MEDIATYPE_Stream, kX}});
  }
  // Both bases bring their own IUnknown, so the three methods forward to TestFilter to keep a
  // single identity and reference count.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return TestFilter::QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return TestFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TestFilter::Release(); }
  // Records its arguments before deciding the result, so a load made to fail can still be
  // inspected. A null type is stored as GUID_NULL in both fields.
  STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE* pmt) override {
    loaded = name;
    major = pmt ? pmt->majortype : GUID_NULL;
    sub = pmt ? pmt->subtype : GUID_NULL;
    return failLoad ? E_FAIL : S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR*, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  std::u16string loaded;
  GUID major = GUID_NULL, sub = GUID_NULL;
  bool failLoad = false;

 protected:
  // Offers the interface that TestFilter does not have. The cast is needed because the second base
  // sits at a different address in the object.
  void* Extra(REFIID riid) override {
    return riid == IID_IFileSourceFilter ? static_cast<IFileSourceFilter*>(this) : nullptr;
  }
};

class GraphConnect : public ::testing::Test {
 protected:
  // The registry list is emptied and the mapper replaced before the graph exists, so the graph
  // cannot meet entries from an earlier test or the real mapper.
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Registry().clear();
    mapper_ = std::make_unique<ClassScope>(CLSID_FilterMapper2, std::function<TestMapper*()>([] { return new TestMapper; }));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
  }
  // The graph goes first because it holds the filters. After that the live count must be 0, so a
  // reference that a test forgot to release shows up here.
  void TearDown() override {
    if (graph_) graph_->Release();
    graph_ = nullptr;
    mapper_.reset();
    Registry().clear();
    EXPECT_EQ(0, g_liveFilters.load());
    CoUninitialize();
  }
  // Passes the creator's reference on to the graph. The raw pointer stays usable while the filter
  // is in the graph, and a test must not release it again. SUCCEEDED also accepts the code for a
  // renamed duplicate.
  void Add(TestFilter* f, const char16_t* name) {
    ASSERT_TRUE(SUCCEEDED(graph_->AddFilter(f, name)));
    f->Release();  // the graph holds it now
  }
  // Lists filters in enumeration order; the expected lists have them in the order they were added.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    IEnumFilters* e = nullptr;
    graph_->EnumFilters(&e);
    IBaseFilter* f = nullptr;
    while (e->Next(1, &f, nullptr) == S_OK) {
      FILTER_INFO info{};
      f->QueryFilterInfo(&info);
      // QueryFilterInfo returns the graph pointer with a reference of its own, which would keep
      // the graph alive if it were not released.
      if (info.pGraph) info.pGraph->Release();
      names.push_back(Narrow(info.achName));
      f->Release();
    }
    e->Release();
    return names;
  }
  static void Register(const char16_t* name, DWORD merit, Pair in, Pair out) {
    std::string n = Narrow(name);
    // The maker runs later, when the graph wants the filter, so the name and types are captured by
    // value.
    Registry().push_back({name, merit, {in}, [n, in, out] { return MakeTransform(n, in, out); }});
  }
  // Like Register, but the entry ends a chain: it has an input type and no output.
  static void RegisterRenderer(const char16_t* name, DWORD merit, Pair in) {
    std::string n = Narrow(name);
    Registry().push_back({name, merit, {in}, [n, in] { return MakeRenderer(n, in); }});
  }

  zrtest::RegistryScope registry_;
  std::unique_ptr<ClassScope> mapper_;
  IGraphBuilder* graph_ = nullptr;
};

// Asks the library's class table directly, not through CoCreateInstance, so a class missing from
// that table is caught here.
TEST_F(GraphConnect, ServedByTheLibraryClassTable) {
  for (const CLSID* clsid : {&CLSID_FilterGraph, &CLSID_FilterGraphNoThread}) {
    IFilterGraph2* g = nullptr;
    ASSERT_EQ(S_OK, GraphClassFromLibrary(*clsid, IID_IFilterGraph2, reinterpret_cast<void**>(&g)));
    g->Release();
  }
  IReferenceClock* clock = nullptr;
  ASSERT_EQ(S_OK, GraphClassFromLibrary(CLSID_SystemClock, IID_IReferenceClock, reinterpret_cast<void**>(&clock)));
  clock->Release();
}

TEST_F(GraphConnect, CreatedThroughComWithItsInterfaces) {
  const IID* iids[] = {&IID_IFilterGraph,  &IID_IFilterGraph2,   &IID_IMediaControl, &IID_IMediaEventEx,
                       &IID_IMediaEventSink, &IID_IMediaFilter, &IID_IMediaSeeking, &IID_IMediaPosition,
                       &IID_IBasicAudio,   &IID_IBasicVideo,     &IID_IVideoWindow,  &IID_IObjectWithSite,
                       &IID_IServiceProvider};
  // EXPECT rather than ASSERT lets the loop report every missing interface in one run.
  for (const IID* iid : iids) {
    IUnknown* p = nullptr;
    EXPECT_EQ(S_OK, graph_->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
    if (p) p->Release();
  }
  IMediaFilter* mf = nullptr;
  graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  CLSID clsid;
  mf->GetClassID(&clsid);
  EXPECT_TRUE(clsid == CLSID_FilterGraph);
  mf->Release();
}

// Filters a and b are kept by the test so that they can be examined after adding and removal; c is
// handed over to the graph.
TEST_F(GraphConnect, AddFilterGivesUniqueNamesAndJoins) {
  TestFilter* a = MakeSource("a", {kVideo, kX});
  TestFilter* b = MakeSource("b", {kVideo, kX});
  TestFilter* c = MakeSource("c", {kVideo, kX});  // a and b: the test keeps its own reference
  EXPECT_EQ(S_OK, graph_->AddFilter(a, u"Source"));
  // A taken name is no error: the filter joins with a number appended and a success code that
  // tells of the change. With no name at all, the number alone becomes the name, as in "0001".
  EXPECT_EQ(VFW_S_DUPLICATE_NAME, graph_->AddFilter(b, u"Source"));
  EXPECT_EQ(S_OK, graph_->AddFilter(c, nullptr));
  c->Release();
  // The same filter cannot join twice, even under a new name.
  EXPECT_EQ(E_INVALIDARG, graph_->AddFilter(a, u"Again"));
  EXPECT_EQ((std::vector<std::string>{"Source", "Source 0001", "0001"}), Names());
  EXPECT_EQ(u"Source 0001", b->joinedName());
  EXPECT_NE(nullptr, b->graph());

  IBaseFilter* found = nullptr;
  EXPECT_EQ(S_OK, graph_->FindFilterByName(u"Source 0001", &found));
  EXPECT_EQ(static_cast<IBaseFilter*>(b), found);
  found->Release();
  EXPECT_EQ(VFW_E_NOT_FOUND, graph_->FindFilterByName(u"none", &found));

  EXPECT_EQ(S_OK, graph_->RemoveFilter(b));
  // Safe to ask after removal because the test still holds its own reference to b.
  EXPECT_EQ(nullptr, b->graph());
  EXPECT_EQ(VFW_E_NOT_FOUND, graph_->RemoveFilter(b));
  a->Release();
  b->Release();
}

TEST_F(GraphConnect, ConnectDirectChecksAndConnects) {
  TestFilter* src = MakeSource("src", {kVideo, kX});
  // The null subtype acts as a wildcard, so this sink takes kX although it does not name it.
  TestFilter* sink = MakeRenderer("sink", {kVideo, GUID_NULL});
  TestFilter* other = MakeRenderer("other", {kVideo, kY});
  Add(src, u"src");
  Add(sink, u"sink");
  // The filter "other" was not added, and both pins must belong to filters in the graph.
  EXPECT_EQ(VFW_E_NOT_IN_GRAPH, graph_->ConnectDirect(src->pin(0), other->pin(0), nullptr));
  // The output pin comes first; swapped arguments are refused.
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, graph_->ConnectDirect(sink->pin(0), src->pin(0), nullptr));
  AM_MEDIA_TYPE wrong = MakeType(kVideo, kY);
  EXPECT_TRUE(FAILED(graph_->ConnectDirect(src->pin(0), sink->pin(0), &wrong)));
  AM_MEDIA_TYPE right = MakeType(kVideo, kX);
  EXPECT_EQ(S_OK, graph_->ConnectDirect(src->pin(0), sink->pin(0), &right));
  EXPECT_EQ(static_cast<IPin*>(sink->pin(0)), src->pin(0)->peer());
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, graph_->ConnectDirect(src->pin(0), sink->pin(0), nullptr));

  // Disconnect takes one end only; removal takes both.
  EXPECT_EQ(S_OK, graph_->Disconnect(sink->pin(0)));
  EXPECT_EQ(nullptr, sink->pin(0)->peer());
  EXPECT_NE(nullptr, src->pin(0)->peer());
  // Both ends have to be disconnected before the pair can be connected again.
  EXPECT_EQ(S_OK, graph_->Disconnect(src->pin(0)));
  EXPECT_EQ(S_OK, graph_->ConnectDirect(src->pin(0), sink->pin(0), nullptr));
  EXPECT_EQ(S_OK, graph_->RemoveFilter(sink));
  EXPECT_EQ(nullptr, src->pin(0)->peer());
  // It did not join the graph, so the test gives up the creator's reference itself.
  other->Release();
}

TEST_F(GraphConnect, ReconnectExRenegotiatesAndKeepsOldLinkOnFailure) {
  auto* src = new TestFilter("src");
  // Both types are offered, X first, so a plain connection settles on X and leaves Y for the
  // reconnection.
  src->AddPin(PINDIR_OUTPUT, u"Out", {{kVideo, kX}, {kVideo, kY}});
  TestFilter* sink = MakeRenderer("sink", {kVideo, GUID_NULL});
  Add(src, u"src");
  Add(sink, u"sink");
  ASSERT_EQ(S_OK, graph_->ConnectDirect(src->pin(0), sink->pin(0), nullptr));
  EXPECT_TRUE(sink->pin(0)->type().subtype == kX);
  IFilterGraph2* g2 = nullptr;
  graph_->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&g2));
  AM_MEDIA_TYPE y = MakeType(kVideo, kY);
  // The call works from the input end here and from the output end below.
  EXPECT_EQ(S_OK, g2->ReconnectEx(sink->pin(0), &y));
  EXPECT_TRUE(sink->pin(0)->type().subtype == kY);
  AM_MEDIA_TYPE z = MakeType(kVideo, kZ);
  // The source does not offer Z, so this fails, and the next checks see the earlier link with Y
  // still in place.
  EXPECT_TRUE(FAILED(g2->ReconnectEx(src->pin(0), &z)));
  EXPECT_NE(nullptr, sink->pin(0)->peer());
  EXPECT_TRUE(sink->pin(0)->type().subtype == kY);
  EXPECT_EQ(S_OK, g2->Reconnect(src->pin(0)));
  EXPECT_NE(nullptr, src->pin(0)->peer());
  g2->Release();
}

TEST_F(GraphConnect, IntelligentConnectUsesRegisteredFiltersByMerit) {
  // The weaker decoder is registered first, so choosing the other one shows that merit decides and
  // not registration order.
  Register(u"Low decoder", MERIT_UNLIKELY, {kVideo, kX}, {kVideo, kY});
  Register(u"Good decoder", MERIT_NORMAL, {kVideo, kX}, {kVideo, kY});
  TestFilter* src = MakeSource("src", {kVideo, kX});
  TestFilter* sink = MakeRenderer("sink", {kVideo, kY});
  Add(src, u"src");
  Add(sink, u"sink");
  EXPECT_EQ(S_OK, graph_->Connect(src->pin(0), sink->pin(0)));
  // Only the filter that was used stays in the graph.
  EXPECT_EQ((std::vector<std::string>{"src", "sink", "Good decoder"}), Names());
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, graph_->Connect(src->pin(0), sink->pin(0)));
}

// No single filter leads from X to Y, so the graph has to insert two, in the order the data flows.
TEST_F(GraphConnect, IntelligentConnectChainsIntermediates) {
  Register(u"X to Z", MERIT_NORMAL, {kVideo, kX}, {kVideo, kZ});
  Register(u"Z to Y", MERIT_NORMAL, {kVideo, kZ}, {kVideo, kY});
  TestFilter* src = MakeSource("src", {kVideo, kX});
  TestFilter* sink = MakeRenderer("sink", {kVideo, kY});
  Add(src, u"src");
  Add(sink, u"sink");
  EXPECT_EQ(S_OK, graph_->Connect(src->pin(0), sink->pin(0)));
  EXPECT_EQ((std::vector<std::string>{"src", "sink", "X to Z", "Z to Y"}), Names());
}

TEST_F(GraphConnect, FailedIntelligentConnectRemovesWhatItAdded) {
  Register(u"Dead end", MERIT_PREFERRED, {kVideo, kX}, {kVideo, kW});
  // Accepts its own output type, so a search without a limit could insert it again and again.
  Register(u"Loop", MERIT_NORMAL, {kVideo, kX}, {kVideo, kX});
  TestFilter* src = MakeSource("src", {kVideo, kX});
  TestFilter* sink = MakeRenderer("sink", {kVideo, kY});
  Add(src, u"src");
  Add(sink, u"sink");
  EXPECT_EQ(VFW_E_CANNOT_CONNECT, graph_->Connect(src->pin(0), sink->pin(0)));
  EXPECT_EQ((std::vector<std::string>{"src", "sink"}), Names());
  EXPECT_EQ(nullptr, src->pin(0)->peer());
  // The two still alive are the source and the sink.
  EXPECT_EQ(2, g_liveFilters.load());  // every candidate was released again
}

TEST_F(GraphConnect, GraphBuilderCallbackRefusesThroughSiteOrService) {
  Register(u"Good decoder", MERIT_NORMAL, {kVideo, kX}, {kVideo, kY});
  Register(u"Low decoder", MERIT_UNLIKELY, {kVideo, kX}, {kVideo, kY});
  // Each case says how the graph finds the callback (as the site itself or as a service of the
  // site), what it refuses, and the filters and result that should follow.
  struct Case {
    bool asService;
    bool refuseCreated;
    std::vector<std::u16string> refuse;
    std::vector<std::string> expect;
    HRESULT hr;
  } cases[] = {
      {false, false, {u"Good decoder"}, {"src", "sink", "Low decoder"}, S_OK},
      {true, false, {u"Good decoder"}, {"src", "sink", "Low decoder"}, S_OK},
      {false, false, {u"Good decoder", u"Low decoder"}, {"src", "sink"}, VFW_E_CANNOT_CONNECT},
      {false, true, {}, {"src", "sink"}, VFW_E_CANNOT_CONNECT},
  };
  for (auto& c : cases) {
    IGraphBuilder* g = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&g)));
    // Puts the case's graph into graph_ so that Add and Names work on it. The swap at the end of
    // the loop restores the fixture's graph for TearDown.
    std::swap(g, graph_);
    auto* cb = new Callback;
    cb->refuseSelected = c.refuse;
    cb->refuseCreated = c.refuseCreated;
    IObjectWithSite* ows = nullptr;
    graph_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
    IUnknown* site = c.asService ? static_cast<IUnknown*>(new ServiceSite(cb)) : static_cast<IUnknown*>(cb);
    // With the callback as its own site, the site->Release() below would use up the test's
    // reference. The extra one keeps cb valid until the end of the loop.
    if (!c.asService) cb->AddRef();
    ASSERT_EQ(S_OK, ows->SetSite(site));
    site->Release();
    IUnknown* back = nullptr;
    EXPECT_EQ(S_OK, ows->GetSite(IID_IUnknown, reinterpret_cast<void**>(&back)));
    back->Release();

    TestFilter* src = MakeSource("src", {kVideo, kX});
    TestFilter* sink = MakeRenderer("sink", {kVideo, kY});
    Add(src, u"src");
    Add(sink, u"sink");
    EXPECT_EQ(c.hr, graph_->Connect(src->pin(0), sink->pin(0)));
    EXPECT_EQ(c.expect, Names());
    EXPECT_FALSE(cb->selected.empty());
    // The decoder with the higher merit is offered first, whatever the answer.
    EXPECT_EQ("@device:sw:test\\Good decoder", cb->selected.front());
    if (c.refuseCreated) {
      // Refusal after creation costs one made filter per candidate: both decoders are built and
      // turned down.
      EXPECT_EQ(2, cb->created);
    }
    // Detaches the callback before the test drops its own references.
    ows->SetSite(nullptr);
    ows->Release();
    cb->Release();
    std::swap(g, graph_);
    g->Release();
  }
}

// The registered pair could complete the connection, so the failure must come from the abort, and
// anything added up to then has to be gone.
TEST_F(GraphConnect, AbortStopsIntelligentConnectAndUndoesIt) {
  Register(u"X to Z", MERIT_NORMAL, {kVideo, kX}, {kVideo, kZ});
  Register(u"Z to Y", MERIT_NORMAL, {kVideo, kZ}, {kVideo, kY});
  auto* cb = new Callback;
  cb->abortGraph = graph_;
  IObjectWithSite* ows = nullptr;
  graph_->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&ows));
  ows->SetSite(cb);
  TestFilter* src = MakeSource("src", {kVideo, kX});
  TestFilter* sink = MakeRenderer("sink", {kVideo, kY});
  Add(src, u"src");
  Add(sink, u"sink");
  // S_OK means carry on; S_FALSE, checked after the connection attempt, is the answer once an
  // abort is pending.
  EXPECT_EQ(S_OK, graph_->ShouldOperationContinue());
  EXPECT_EQ(E_ABORT, graph_->Connect(src->pin(0), sink->pin(0)));
  EXPECT_EQ(S_FALSE, cb->continueAfterAbort);
  EXPECT_EQ((std::vector<std::string>{"src", "sink"}), Names());
  ows->SetSite(nullptr);
  ows->Release();
  cb->Release();
}

TEST_F(GraphConnect, SourceFromAMonikerAndTheLogFile) {
  zrtest::TempDir dir;
  std::string logPath = dir.file("graph.log");
  HANDLE log = CreateFileW(std::u16string(logPath.begin(), logPath.end()).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, log);
  ASSERT_EQ(S_OK, graph_->SetLogFile(reinterpret_cast<DWORD_PTR>(log)));

  // This entry is not put into Registry(), so the graph can reach it through the moniker alone.
  Registered entry{u"Moniker source", MERIT_NORMAL, {}, [] { return MakeSource("made", {kVideo, kX}); }};
  auto* moniker = new TestMoniker(entry);
  IFilterGraph2* g2 = nullptr;
  graph_->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&g2));
  IBaseFilter* f = nullptr;
  // With no name given, the filter takes the one from the moniker, "Moniker source".
  EXPECT_EQ(S_OK, g2->AddSourceFilterForMoniker(moniker, nullptr, nullptr, &f));
  ASSERT_NE(nullptr, f);
  EXPECT_EQ((std::vector<std::string>{"Moniker source"}), Names());
  TestFilter* sink = MakeRenderer("sink", {kVideo, kX});
  Add(sink, u"sink");
  IEnumPins* pins = nullptr;
  f->EnumPins(&pins);
  IPin* out = nullptr;
  // The source has a single output, so the first pin is the one to connect.
  pins->Next(1, &out, nullptr);
  pins->Release();
  EXPECT_EQ(S_OK, graph_->ConnectDirect(out, sink->pin(0), nullptr));
  out->Release();
  f->Release();
  moniker->Release();
  g2->Release();
  // The graph must stop using the handle before it is closed, and closing comes before the file is
  // read back.
  graph_->SetLogFile(0);
  CloseHandle(log);
  std::ifstream in(logPath);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("ConnectDirect succeeded"));
}

TEST_F(GraphConnect, RenderPrefersRenderersInTheGraphThenRegisteredFilters) {
  RegisterRenderer(u"Registered renderer", MERIT_NORMAL, {kVideo, kY});
  Register(u"Decoder", MERIT_NORMAL, {kVideo, kX}, {kVideo, kY});
  TestFilter* src = MakeSource("src", {kVideo, kX});
  Add(src, u"src");
  // X reaches a renderer by way of Y, so rendering adds the decoder and then the registered
  // renderer.
  EXPECT_EQ(S_OK, graph_->Render(src->pin(0)));
  EXPECT_EQ((std::vector<std::string>{"src", "Decoder", "Registered renderer"}), Names());
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, graph_->Render(src->pin(0)));

  // A renderer already present wins over registered ones.
  TestFilter* src2 = MakeSource("src2", {kVideo, kZ});
  // No registry entry takes Z, so the link can be made with this renderer alone.
  TestFilter* mine = MakeRenderer("mine", {kVideo, kZ});
  Add(src2, u"src2");
  Add(mine, u"mine");
  EXPECT_EQ(S_OK, graph_->Render(src2->pin(0)));
  EXPECT_EQ(static_cast<IPin*>(mine->pin(0)), src2->pin(0)->peer());

  // Rendering to existing renderers only does not consult the registry.
  TestFilter* src3 = MakeSource("src3", {kVideo, kX});
  Add(src3, u"src3");
  IFilterGraph2* g2 = nullptr;
  graph_->QueryInterface(IID_IFilterGraph2, reinterpret_cast<void**>(&g2));
  // The counter is static and may already be above 0, so the test compares before and after
  // instead of expecting a fixed number.
  int before = TestMapper::queries;
  // Every input pin in the graph is connected by now, so nothing is left to render to.
  EXPECT_EQ(VFW_E_CANNOT_RENDER, g2->RenderEx(src3->pin(0), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr));
  EXPECT_EQ(before, TestMapper::queries.load());
  g2->Release();
}

// The decoder fits but leads nowhere, so it has to be taken out again; the one live filter is the
// source.
TEST_F(GraphConnect, RenderFailureLeavesTheGraphAsItWas) {
  Register(u"Decoder", MERIT_NORMAL, {kVideo, kX}, {kVideo, kY});  // nothing renders Y
  TestFilter* src = MakeSource("src", {kVideo, kX});
  Add(src, u"src");
  EXPECT_EQ(VFW_E_CANNOT_RENDER, graph_->Render(src->pin(0)));
  EXPECT_EQ((std::vector<std::string>{"src"}), Names());
  EXPECT_EQ(1, g_liveFilters.load());
}

// Output pins named with a leading '~' are left unrendered, on the source and on the filters
// rendering adds; an explicit Render of such a pin still renders it.
TEST_F(GraphConnect, RenderLeavesPinsNamedWithATilde) {
  const GUID kAudio = MEDIATYPE_Audio;
  std::string splitterName = "Splitter";
  // Built by hand because Register describes a filter with one output, and this one needs two.
  Registry().push_back({u"Splitter", MERIT_NORMAL, {{kVideo, kX}}, [splitterName, kAudio] {
                          auto* f = new TestFilter(splitterName);
                          f->AddPin(PINDIR_INPUT, u"In", {{kVideo, kX}});
                          f->AddPin(PINDIR_OUTPUT, u"Audio", {{kAudio, kY}});
                          // Has the same type as the pin before it, so the name is all that can
                          // make rendering treat it differently.
                          f->AddPin(PINDIR_OUTPUT, u"~Audio 2", {{kAudio, kY}});
                          return f;
                        }});
  RegisterRenderer(u"Speaker", MERIT_NORMAL, {kAudio, kY});
  TestFilter* src = MakeSource("src", {kVideo, kX});
  Add(src, u"src");
  EXPECT_EQ(S_OK, graph_->Render(src->pin(0)));
  // One Speaker shows that a single audio pin was rendered; a second would mean the "~" pin was
  // rendered too.
  EXPECT_EQ((std::vector<std::string>{"src", "Splitter", "Speaker"}), Names());

  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, graph_->FindFilterByName(u"Splitter", &splitter));
  IPin* hidden = nullptr;
  IEnumPins* pins = nullptr;
  splitter->EnumPins(&pins);
  IPin* p = nullptr;
  while (pins->Next(1, &p, nullptr) == S_OK) {
    PIN_INFO info{};
    p->QueryPinInfo(&info);
    if (info.pFilter) info.pFilter->Release();
    // The reference from Next stays with the pin that is kept and is released at the end of the
    // test; other pins are released at once.
    if (info.achName[0] == u'~') hidden = p;
    else p->Release();
  }
  pins->Release();
  ASSERT_NE(nullptr, hidden);
  IPin* peer = nullptr;
  EXPECT_EQ(VFW_E_NOT_CONNECTED, hidden->ConnectedTo(&peer));
  EXPECT_EQ(S_OK, graph_->Render(hidden));
  // The explicit call adds a second Speaker to the three filters already there.
  EXPECT_EQ(3u + 1u, Names().size());
  hidden->Release();
  splitter->Release();
}

// Writes one HKEY_CLASSES_ROOT string value.
void SetClassesValue(const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY hk = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                           &hk, nullptr));
  // The byte count includes the terminator, so the stored string ends properly.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(hk, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          DWORD((value.size() + 1) * sizeof(char16_t))));
  RegCloseKey(hk);
}

std::u16string GuidText(REFGUID g) {
  // The text form has 38 characters, braces included, plus a terminator, so 40 is enough.
  OLECHAR buf[40];
  StringFromGUID2(g, buf, 40);
  return buf;
}

// Widens byte by byte, which is right for ASCII only. A test with other characters spells out the
// wide form itself.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

void WriteBytes(const std::string& path, const std::string& bytes) {
  // Binary mode keeps the bytes as given. The temporary stream closes at the end of the statement,
  // so the graph can open the file straight away.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Replaces a test class and the default file reader with TestSource. Both makers note the latest
// source in last_, so a test can see which class the graph chose and what it loaded.
class GraphSource : public GraphConnect {
 protected:
  void SetUp() override {
    GraphConnect::SetUp();
    auto make = [this](REFCLSID clsid) {
      return std::function<TestSource*()>([this, clsid] {
        auto* s = new TestSource(clsid);
        // Borrowed, not counted: the pointer is valid only while the graph or the test holds the
        // source.
        last_ = s;
        // Read when a source is made, not in SetUp, so a test can set the flag at any point before
        // adding one.
        s->failLoad = failLoad_;
        return s;
      });
    };
    source_ = std::make_unique<ClassScope>(kSourceClsid, make(kSourceClsid));
    async_ = std::make_unique<ClassScope>(CLSID_AsyncReader, make(CLSID_AsyncReader));
  }
  // Withdraws the class replacements while COM is still open, since the base TearDown closes it.
  void TearDown() override {
    source_.reset();
    async_.reset();
    GraphConnect::TearDown();
  }
  // GUID_NULL means that no source was made.
  CLSID LoadedClass() {
    CLSID c = GUID_NULL;
    if (last_) last_->GetClassID(&c);
    return c;
  }

  zrtest::TempDir dir_;
  std::unique_ptr<ClassScope> source_, async_;
  TestSource* last_ = nullptr;
  bool failLoad_ = false;
};

TEST_F(GraphSource, ChoosesTheSourceByExtensionCheckBytesOrProtocol) {
  SetClassesValue(u"Media Type\\Extensions\\.qvt", u"Source Filter", GuidText(kSourceClsid));
  SetClassesValue(u"Media Type\\Extensions\\.qvt", u"Media Type", GuidText(kMajor));
  SetClassesValue(u"Media Type\\Extensions\\.qvt", u"Subtype", GuidText(kSub));
  std::u16string typeKey = u"Media Type\\" + GuidText(MEDIATYPE_Stream) + u"\\" + GuidText(kY);
  // Groups of offset, length, mask and value, all of which must match. For "....QVxK" the bytes at
  // 4 are 51 56 78 4B; the mask clears the third, giving 5156004B. A negative offset counts from
  // the end, and an empty mask compares every bit, so the file must end in "EN" (45 4E).
  SetClassesValue(typeKey, u"0", u"4, 4, FFFF00FF, 5156004B, -2, 2, , 454E");
  SetClassesValue(typeKey, u"Source Filter", GuidText(kSourceClsid));
  // For a URL, the key named after the protocol selects the source, and no media type is stored
  // with it.
  SetClassesValue(u"qvtp", u"Source Filter", GuidText(kSourceClsid));

  // The rows cover an extension in other case, matching bytes, a failing last group, a file too
  // short for the first group, and a protocol. Files that match nothing go to the default reader
  // with no type.
  struct Case {
    std::string file;  // relative to the folder, or a URL
    std::string bytes;
    CLSID clsid;
    GUID major, sub;
  } cases[] = {
      {"clip.QVT", "anything", kSourceClsid, kMajor, kSub},
      {"clip.bin", "....QVxKmiddleEN", kSourceClsid, MEDIATYPE_Stream, kY},
      {"clip.dat", "....QVxKmiddleEX", CLSID_AsyncReader, GUID_NULL, GUID_NULL},  // last pair fails
      {"short.dat", "QV", CLSID_AsyncReader, GUID_NULL, GUID_NULL},
      {"qvtp://host/stream", "", kSourceClsid, GUID_NULL, GUID_NULL},
  };
  for (auto& c : cases) {
    bool url = c.file.find("://") != std::string::npos;
    std::string path = url ? c.file : dir_.file(c.file);
    if (!url) WriteBytes(path, c.bytes);
    // The source of the previous round may be gone, so a stale pointer must not pass the check
    // below.
    last_ = nullptr;
    IBaseFilter* f = nullptr;
    ASSERT_EQ(S_OK, graph_->AddSourceFilter(Wide(path).c_str(), u"Src", &f)) << c.file;
    ASSERT_NE(nullptr, last_);
    EXPECT_TRUE(LoadedClass() == c.clsid) << c.file;
    EXPECT_EQ(Wide(path), last_->loaded);
    EXPECT_TRUE(last_->major == c.major) << c.file;
    EXPECT_TRUE(last_->sub == c.sub) << c.file;
    graph_->RemoveFilter(f);
    f->Release();
  }
}

// A file URL chooses its source on the path it names and the source loads that path, not the
// URL; escapes are UTF-8 bytes.
TEST_F(GraphSource, FileUrlsLoadThePathTheyName) {
  SetClassesValue(u"Media Type\\Extensions\\.qvt", u"Source Filter", GuidText(kSourceClsid));
  const std::string dir = dir_.path();
  // The file name holds a space, "#", a two-byte UTF-8 letter and "%", characters that mean
  // something in a URL or need escaping there.
  WriteBytes(dir + "/a b#\xC3\xA4%.qvt", "data");
  WriteBytes(dir + "/100%.qvt", "data");
  WriteBytes(dir + "/plain.dat", "data");
  // The letter is written as one UTF-16 unit, because Wide would turn its two bytes into two
  // characters.
  const std::u16string named = Wide(dir) + u"/a b#\u00E4%.qvt";
  // Decodes to the name above: %20 is the space, %23 "#", %C3%a4 the letter (hex digits in either
  // case) and %25 "%".
  const std::string escaped = dir + "/a%20b%23%C3%a4%25.qvt";
  // Accepted forms include an empty host, localhost in any case, no slashes before the path, a
  // query with a fragment, and a lone "%" kept as it stands. Another host, an escaped null, bytes
  // that are not UTF-8 and a relative path fail, and no source is made.
  struct Case {
    std::string url;
    HRESULT hr;
    std::u16string loaded;
    CLSID clsid;
  } cases[] = {
      {"file://" + escaped, S_OK, named, kSourceClsid},
      {"file://localhost" + escaped, S_OK, named, kSourceClsid},
      {"FILE://LocalHost" + escaped, S_OK, named, kSourceClsid},
      {"file:" + escaped, S_OK, named, kSourceClsid},
      {"file://" + escaped + "?t=1#frag", S_OK, named, kSourceClsid},
      {"file://" + dir + "/100%.qvt", S_OK, Wide(dir + "/100%.qvt"), kSourceClsid},
      {"file://" + dir + "/plain.dat", S_OK, Wide(dir + "/plain.dat"), CLSID_AsyncReader},
      {"file://" + dir + "/missing.dat", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), u"", GUID_NULL},
      {"file://elsewhere" + escaped, HRESULT_FROM_WIN32(ERROR_BAD_NETPATH), u"", GUID_NULL},
      {"file://" + dir + "/a%00b.qvt", HRESULT_FROM_WIN32(ERROR_INVALID_NAME), u"", GUID_NULL},
      {"file://" + dir + "/%FF.qvt", HRESULT_FROM_WIN32(ERROR_INVALID_NAME), u"", GUID_NULL},
      {"file:plain.qvt", HRESULT_FROM_WIN32(ERROR_INVALID_NAME), u"", GUID_NULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    last_ = nullptr;
    IBaseFilter* f = nullptr;
    ASSERT_EQ(c.hr, graph_->AddSourceFilter(Wide(c.url).c_str(), nullptr, &f));
    // A failed call must return no filter and leave the graph empty, which also keeps the next
    // round's name count right.
    if (FAILED(c.hr)) {
      EXPECT_EQ(nullptr, f);
      EXPECT_TRUE(Names().empty());
      continue;
    }
    ASSERT_NE(nullptr, last_);
    EXPECT_TRUE(LoadedClass() == c.clsid);
    EXPECT_EQ(c.loaded, last_->loaded);
    EXPECT_EQ(1u, Names().size());
    graph_->RemoveFilter(f);
    f->Release();
  }
}

TEST_F(GraphSource, MediaControlAddsASourceForAutomation) {
  std::string path = dir_.file("clip.any");
  WriteBytes(path, "data");
  IMediaControl* control = nullptr;
  graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  BSTR name = SysAllocString(Wide(path).c_str());
  IDispatch* info = nullptr;
  ASSERT_EQ(S_OK, control->AddSourceFilter(name, &info));
  IBaseFilter* f = nullptr;
  // The automation object gives access to the filter it describes, which has to be the very source
  // the graph made.
  ASSERT_EQ(S_OK, info->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  EXPECT_EQ(static_cast<IBaseFilter*>(last_), f);
  // Neither the extension nor the content is registered, so the default reader is chosen.
  EXPECT_TRUE(LoadedClass() == CLSID_AsyncReader);
  f->Release();
  info->Release();
  SysFreeString(name);
  control->Release();
}

// Two ways to fail: the file is absent, or the source is made but its Load fails. The second
// passes Load's own error on and takes the source out of the graph again.
TEST_F(GraphSource, MissingFileAndFailedLoadLeaveNothingBehind) {
  IBaseFilter* f = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            graph_->AddSourceFilter(Wide(dir_.file("none.xyz")).c_str(), nullptr, &f));
  EXPECT_EQ(nullptr, f);
  WriteBytes(dir_.file("a.xyz"), "data");
  failLoad_ = true;
  EXPECT_EQ(E_FAIL, graph_->AddSourceFilter(Wide(dir_.file("a.xyz")).c_str(), nullptr, &f));
  EXPECT_TRUE(Names().empty());
}

TEST_F(GraphSource, RenderFileRendersEveryOutputOfTheSourceButTildeOnes) {
  SetClassesValue(u"Media Type\\Extensions\\.qvt", u"Source Filter", GuidText(kSourceClsid));
  // Turns the source's stream type into video that the renderer takes. TestSource has two such
  // outputs, so a second splitter in the result would mean its "~" pin was rendered.
  Register(u"Splitter", MERIT_NORMAL, {MEDIATYPE_Stream, kX}, {kVideo, kY});
  RegisterRenderer(u"Renderer", MERIT_NORMAL, {kVideo, kY});
  std::string path = dir_.file("movie.qvt");
  WriteBytes(path, "data");
  EXPECT_EQ(S_OK, graph_->RenderFile(Wide(path).c_str(), nullptr));
  // The source filter is named after the full path given to RenderFile.
  EXPECT_EQ((std::vector<std::string>{path, "Splitter", "Renderer"}), Names());

  // Nothing to render the stream with: the source goes again.
  IGraphBuilder* g = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, reinterpret_cast<void**>(&g));
  // Removes the splitter and renderer but not the extension entry, so the source still loads and
  // rendering is what fails.
  Registry().clear();
  EXPECT_EQ(VFW_E_CANNOT_RENDER, g->RenderFile(Wide(path).c_str(), nullptr));
  IEnumFilters* e = nullptr;
  g->EnumFilters(&e);
  IBaseFilter* any = nullptr;
  // S_FALSE from the first Next means the new graph holds no filters.
  EXPECT_EQ(S_FALSE, e->Next(1, &any, nullptr));
  e->Release();
  g->Release();
}

}  // namespace
