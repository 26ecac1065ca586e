// Source selection: names routed by suffix and scheme to their sources, the graph's own selection
// for files (by extension and check bytes), URL sources read over a loopback HTTP server, and the
// source kind tests.
#include "graph_test_support.h"

#include <urlmon.h>
#include <vfwmsgs.h>

#include <cstring>
#include <string>

#include "graph/internal_filters.h"
#include "graph/url_binding_host.h"
#include "loopback_http.h"
#include "source_test_filters.h"

using namespace graphtest;

namespace {

using zr::detail::ParseGuid;

// These class ids are registered by the fixture with test factories, so a filter of one of these
// classes created in this process comes from the test and records its load.
constexpr CLSID kStreamSource = ParseGuid("BD82555C-2745-4BCE-9453-0D12312CDA6C");
constexpr CLSID kNetworkSource = ParseGuid("E2B7DF17-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kRtspSource = ParseGuid("E2B7DE48-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kZrsfSource = ParseGuid("E2B7DE03-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kMakersAsfReader = ParseGuid("E2B7DE3D-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kWindowsMediaSource = ParseGuid("6B6D0800-9ADA-11D0-A520-00A0D10129C0");
constexpr CLSID kZgrySource = ParseGuid("E2B7DDB8-38C5-11D5-91F6-00104BDB8FF9");
constexpr CLSID kUnseekable = ParseGuid("8A5192B5-2C9A-41C0-B408-AD553C861B08");

// Copies unit by unit, so only ASCII text survives. It serves the failure messages and no
// comparison.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Fixture that puts recording test sources in place of the real ones. Each load is noted in
// SourceLoads(), a log shared by the whole process, so a test clears it before the step it wants
// to look at.
class Sources : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    SourceLoads().clear();
    InternalFilterCreators& c = GetInternalFilterCreators();
    // The creator table is global and c refers to it directly. The copy has to be taken before the
    // two entries below are replaced, because TearDown writes it back whole.
    saved_ = c;
    c.liveSource = TestLiveSource::CreateInstance;
    c.cddaReader = TestCddaReader::CreateInstance;
    // The makers' ASF reader refuses what it is given, so the next reader of the row is tried.
    Register(kStreamSource, S_OK);
    Register(kNetworkSource, S_OK);
    Register(kRtspSource, S_OK);
    Register(kZrsfSource, S_OK);
    Register(kMakersAsfReader, VFW_E_INVALID_FILE_FORMAT);
    // This class accepts its file, so an ASF address refused by the reader above ends up here.
    Register(kWindowsMediaSource, S_OK);
    Register(kZgrySource, S_OK);
    Register(kUnseekable, S_OK);
    // The graph is created last, when the class objects and the replaced creators are already in
    // place.
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }
  // Undoes SetUp in reverse order: the class objects go first, then the global creator table is
  // put back for the tests that follow, then the base fixture is taken down.
  void TearDown() override {
    for (DWORD c : cookies_) CoRevokeClassObject(c);
    GetInternalFilterCreators() = saved_;
    GraphTest::TearDown();
  }
  // Makes a class creatable within this process. The factory hands out sources of the given class,
  // whose load ends with loadResult.
  void Register(REFCLSID clsid, HRESULT loadResult) {
    auto* factory = new TestSourceFactory(clsid, loadResult);
    DWORD cookie = 0;
    // REGCLS_MULTIPLEUSE lets one registration serve repeated creations, which tests that load the
    // same class several times need.
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    // COM holds its own reference from the registration, so the one from new is given up here. The
    // factory then lives until its cookie is revoked.
    factory->Release();
    cookies_.push_back(cookie);
  }
  // A null filter gives GUID_NULL, so a missing filter shows up as a failed comparison and not as
  // a crash.
  CLSID ClassOf(IBaseFilter* f) {
    CLSID c = GUID_NULL;
    if (f) f->GetClassID(&c);
    return c;
  }

  InternalFilterCreators saved_;
  // One cookie for each Register call, needed by TearDown to revoke the class.
  std::vector<DWORD> cookies_;
};

// Checks which source is picked, not whether it can read anything: the result of the add may be a
// failure, and only the first recorded load counts. The table covers upper and lower case, white
// space at the start, and schemes with and without slashes after the colon.
TEST_F(Sources, RoutesByNameAndScheme) {
  struct Case {
    const char16_t* name;
    CLSID source;  // the class that loaded the name
  } cases[] = {
      {u"track01.CDA", TestCddaReader::kClsid},
      {u"D:\\Track02.cda", TestCddaReader::kClsid},
      {u"  http://127.0.0.1:1/x", TestLiveSource::kClsid},
      {u"HTTPS://127.0.0.1:1/x", TestLiveSource::kClsid},
      {u"\tftp://127.0.0.1:1/x", TestLiveSource::kClsid},
      {u"mms://127.0.0.1:1/x", TestLiveSource::kClsid},
      {u"saic:abc", kStreamSource},
      {u"UDP://239.0.0.1:1234", kNetworkSource},
      {u"tcp:host", kNetworkSource},
      {u" rtp:host", kNetworkSource},
      {u"RTSP://host/stream", kRtspSource},
      {u"rtsp:host", kRtspSource},
      {u"zrsf:whatever", kZrsfSource},
  };
  for (const Case& c : cases) {
    // Without this, front() below would still show the load of the first case.
    SourceLoads().clear();
    CGraphRef<IBaseFilter> filter;
    HRESULT hr = builder_->AddSourceFilter(c.name, u"Source", filter.put());
    ASSERT_FALSE(SourceLoads().empty()) << Narrow(c.name);
    EXPECT_TRUE(IsEqualCLSID(c.source, SourceLoads().front().clsid)) << Narrow(c.name);
    // The whole name, white space at its start included.
    EXPECT_EQ(std::u16string(c.name), SourceLoads().front().name) << Narrow(c.name);
    // A source that was added is taken out so that the count after the loop can be zero. A failed
    // add has to have cleaned up by itself, which that same count proves.
    if (SUCCEEDED(hr)) builder_->RemoveFilter(filter.get());
  }
  EXPECT_EQ(0, FilterCount());
}

// Names that only resemble the routed ones: "rtp" and "rtsp" have no colon, "cda" has no dot, and
// "ts.ifo" is no full DVD file name. They are looked up as plain files, and the empty load log
// shows that no test source was tried.
TEST_F(Sources, OtherNamesGoToTheGraphsOwnSelection) {
  std::string wav = ClipPath(Clip::Wav);
  ASSERT_FALSE(wav.empty());
  struct Case {
    std::u16string name;
    HRESULT expected;
  } cases[] = {
      {u"  " + Wide(wav), S_OK},  // the blanks stripped
      {u"rtp", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {u"cda", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {u"ts.ifo", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
      {u"rtsp", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    SourceLoads().clear();
    CGraphRef<IBaseFilter> filter;
    EXPECT_EQ(c.expected, builder_->AddSourceFilter(c.name.c_str(), nullptr, filter.put())) << Narrow(c.name);
    EXPECT_TRUE(SourceLoads().empty()) << Narrow(c.name);
    // The names that were not found leave the reference empty and have nothing more to check.
    if (!filter) continue;
    CGraphRef<IFileSourceFilter> load = filter.query<IFileSourceFilter>();
    ASSERT_TRUE(load);
    LPOLESTR file = nullptr;
    ASSERT_EQ(S_OK, load->GetCurFile(&file, nullptr));
    // The reader holds the path without the two blanks, unlike the routed sources above, which
    // receive the name as it was typed.
    EXPECT_EQ(Wide(wav), std::u16string(file));
    // GetCurFile allocates the string with the COM task allocator, and the caller has to free it.
    CoTaskMemFree(file);
  }
  // The wave file's reader is the one filter left, since the loop doesn't remove it and the other
  // four names add nothing.
  EXPECT_EQ(1, FilterCount());
  CGraphRef<IBaseFilter> none;
  EXPECT_EQ(E_INVALIDARG, builder_->AddSourceFilter(nullptr, nullptr, none.put()));
  // With the graph gone even a well-formed name is refused, and with a different code than the
  // null name above.
  builder_->ReleaseGraph();
  EXPECT_EQ(E_NOINTERFACE, builder_->AddSourceFilter(u"x.wav", nullptr, none.put()));
}

TEST_F(Sources, DvdFoldersMustExist) {
  // The file exists but holds only zero bytes, so the folder is found and then turned down for its
  // content.
  std::string ifo = WriteTempFile("VIDEO_TS.IFO", std::string(2048, '\0'));
  // Names a subfolder that was never created beside the file, so the failure here comes from the
  // lookup and not from the content.
  std::u16string missing = Wide(ifo.substr(0, ifo.rfind('/'))) + u"/nothing/video_ts.ifo";
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = builder_->AddSourceFilter(missing.c_str(), nullptr, filter.put());
  // The system may report either the file or the path as not found. The facility is checked on its
  // own so that a failure prints the code in hexadecimal.
  EXPECT_EQ(FACILITY_WIN32, HRESULT_FACILITY(hr)) << std::hex << hr;
  EXPECT_TRUE(hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  // The library's DVD source refuses a folder that is no DVD, naming it damaged: nothing stays behind.
  builder_->SetUseDVDSource(TRUE);
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, builder_->AddSourceFilter(Wide(ifo).c_str(), nullptr, filter.put()));
  // The navigator refuses a folder that is no DVD: the navigator leaves the graph again.
  builder_->SetUseDVDSource(FALSE);
  // Any failure code will do from the navigator. What matters is the empty graph checked next.
  EXPECT_TRUE(FAILED(builder_->AddSourceFilter(Wide(ifo).c_str(), nullptr, filter.put())));
  EXPECT_EQ(0, FilterCount());
}

// Three ways to fail, each at a different step: the class is created but refuses the file, the
// class can't be created at all, and the class is created but can't load files. The graph must be
// empty after all three, and the good load at the end shows that it still takes a source.
TEST_F(Sources, ClassSourcesLeaveNothingBehindOnFailure) {
  SourceLoads().clear();
  CGraphRef<IBaseFilter> filter;
  EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, builder_->AddSourceByClsid(kMakersAsfReader, u"a.asf", u"A", filter.put()));
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            builder_->AddSourceByClsid(ParseGuid("5A52F0FF-0000-4000-8000-000000000000"), u"a", u"A", filter.put()));
  // A class without IFileSourceFilter.
  EXPECT_EQ(E_NOINTERFACE, builder_->AddSourceByClsid(CLSID_NullRenderer, u"a", u"A", filter.put()));
  EXPECT_EQ(0, FilterCount());
  ASSERT_EQ(S_OK, builder_->AddSourceByClsid(kZrsfSource, u"zrsf:x", u"Z", filter.put()));
  EXPECT_EQ(1, FilterCount());
}

// Memory sources: the bytes reach the graph through a stream moniker; what cannot be read leaves
// the graph as it was, and a block handed over is freed all the same (the leak check sees it).
TEST_F(Sources, MemorySources) {
  CGraphRef<IBaseFilter> filter;
  EXPECT_EQ(E_POINTER, builder_->AddStreamSource(nullptr, nullptr, filter.put()));
  // Sixteen 32-bit integers are refused because the elements are not bytes. TRUE hands the array
  // over even though the call fails, so the test must not destroy it.
  SAFEARRAY* words = SafeArrayCreateVector(VT_I4, 0, 16);
  ASSERT_NE(nullptr, words);
  EXPECT_EQ(E_INVALIDARG, builder_->AddArraySource(words, TRUE, nullptr, filter.put()));
  EXPECT_EQ(0, FilterCount());
  // A block of bytes: the graph's stream reader takes it, under the name given.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4096);
  ASSERT_NE(nullptr, block);
  // A moveable block has no fixed address until it is locked, and it is unlocked again before it
  // is handed over.
  std::memset(GlobalLock(block), 0x5A, 4096);
  GlobalUnlock(block);
  // TRUE gives the block away, so there is no GlobalFree in this test.
  ASSERT_EQ(S_OK, builder_->AddHGlobalSource(block, TRUE, u"memory", filter.put()));
  EXPECT_EQ(std::vector<std::string>{"memory"}, FilterNames());
  CGraphRef<IFileSourceFilter> file = filter.query<IFileSourceFilter>();
  EXPECT_TRUE(file);
  SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 4096);
  ASSERT_NE(nullptr, bytes);
  CGraphRef<IBaseFilter> second;
  // FALSE leaves the array with the test. It is therefore destroyed only after the filter has left
  // the graph and the last reference held here is dropped.
  ASSERT_EQ(S_OK, builder_->AddArraySource(bytes, FALSE, u"array", second.put()));
  EXPECT_EQ(2, FilterCount());
  builder_->RemoveFilter(second.get());
  second.reset();
  SafeArrayDestroy(bytes);
}

// Each kind is asked separately, so a class may belong to several or to none: kWindowsMediaSource
// is both unseekable and ASF, while kZrsfSource is neither of these, nor a network or RTSP source.
TEST_F(Sources, KindTests) {
  struct Case {
    CLSID clsid;
    HRESULT network, rtsp, unseekable, asf;
  } cases[] = {
      {kNetworkSource, S_OK, S_FALSE, S_FALSE, S_FALSE},      {kRtspSource, S_FALSE, S_OK, S_FALSE, S_FALSE},
      {kUnseekable, S_FALSE, S_FALSE, S_OK, S_FALSE},         {kWindowsMediaSource, S_FALSE, S_FALSE, S_OK, S_OK},
      {kMakersAsfReader, S_FALSE, S_FALSE, S_FALSE, S_OK},    {kZrsfSource, S_FALSE, S_FALSE, S_FALSE, S_FALSE},
  };
  for (const Case& c : cases) {
    TestSource* source = new TestSource(c.clsid, S_OK);
    CGraphRef<IBaseFilter> f;
    // The query adds the reference that f then holds, so the source goes away with f at the end of
    // each round. It never enters a graph, as the tests look at the filter alone.
    source->NonDelegatingQueryInterface(IID_IBaseFilter, f.put_void());
    EXPECT_EQ(c.network, builder_->IsNetworkSourceFilter(f.get()));
    EXPECT_EQ(c.rtsp, builder_->IsRtspSourceFilter(f.get()));
    EXPECT_EQ(c.unseekable, builder_->IsUnseekableSource(f.get()));
    EXPECT_EQ(c.asf, builder_->IsAsfSourceFilter(f.get()));
  }
  // A null filter is answered with "no" and not with an error.
  EXPECT_EQ(S_FALSE, builder_->IsNetworkSourceFilter(nullptr));
}

// The server is a member of the fixture, so it is running before SetUp and stops only after
// TearDown, when the graph's sources have been dealt with.
class UrlSources : public Sources {
 protected:
  zrtest::LoopbackHttpServer server_;
};

TEST_F(UrlSources, LiveSourceReadsThroughTheGraphsBindingHost) {
  std::string body(20000, 'a');
  server_.Put("/clip.avi", body);
  std::u16string url = Wide(server_.Url("/clip.avi"));
  CGraphRef<IBaseFilter> filter;
  // Two blanks go in front of the address. The download must succeed all the same, although the
  // source is given the name unstripped.
  ASSERT_EQ(S_OK, builder_->AddSourceFilter((u"  " + url).c_str(), u"Live", filter.put()));
  EXPECT_TRUE(IsEqualCLSID(TestLiveSource::kClsid, ClassOf(filter.get())));
  EXPECT_EQ(body, LiveLog().bytes);
  // The list must not be empty before back() is called on it.
  ASSERT_FALSE(LiveLog().maxima.empty());
  EXPECT_EQ(ULONG(body.size()), LiveLog().maxima.back());  // announced sizes pass unchanged
  EXPECT_EQ(1, FilterCount());
}

TEST_F(UrlSources, UnannouncedSizeReportsTheFixedMaximum) {
  // The last argument serves the body without announcing its length. The body is large because the
  // checks below need at least two progress reports.
  server_.Put("/live", std::string(300000, 'b'), false);
  CGraphRef<IBaseFilter> filter;
  ASSERT_EQ(S_OK, builder_->AddSourceFilter(Wide(server_.Url("/live")).c_str(), nullptr, filter.put()));
  // The first chunk's progress comes before its data; every later one has the fixed maximum.
  const std::vector<ULONG>& maxima = LiveLog().maxima;
  ASSERT_GE(maxima.size(), 2u);
  EXPECT_EQ(0u, maxima.front());
  for (size_t i = 1; i < maxima.size(); ++i) EXPECT_EQ(kUnknownDownloadSize, maxima[i]);
}

// The live source loads the address first, and what it reports decides whether another class takes
// its place. For "/a.asf" the log reads live source, kMakersAsfReader (refuses),
// kWindowsMediaSource (accepts), which makes three loads. For "/v.avi" the live source stays and
// the log has one entry.
TEST_F(UrlSources, ReplacementsByReportedType) {
  struct Case {
    const char* path;
    std::string body;
    CLSID result;
    std::vector<CLSID> loads;  // in order, after the live source
  } cases[] = {
      {"/a.asf", "ASF data", kWindowsMediaSource, {kMakersAsfReader, kWindowsMediaSource}},
      {"/g.bin", "ZGRY data", kZgrySource, {kZgrySource}},
      {"/v.avi", "RIFF data", TestLiveSource::kClsid, {}},
  };
  for (const Case& c : cases) {
    server_.Put(c.path, c.body);
    std::u16string url = Wide(server_.Url(c.path));
    SourceLoads().clear();
    CGraphRef<IBaseFilter> filter;
    ASSERT_EQ(S_OK, builder_->AddSourceFilter(url.c_str(), u"Live", filter.put())) << c.path;
    EXPECT_TRUE(IsEqualCLSID(c.result, ClassOf(filter.get()))) << c.path;
    // Asserted and not just expected, because the loop below indexes the log up to this size.
    ASSERT_EQ(c.loads.size() + 1, SourceLoads().size()) << c.path;
    for (size_t i = 0; i < c.loads.size(); ++i) {
      EXPECT_TRUE(IsEqualCLSID(c.loads[i], SourceLoads()[i + 1].clsid)) << c.path;
      EXPECT_EQ(url, SourceLoads()[i + 1].name) << c.path;  // the file the live source reported
    }
    // One filter is left in every case: a replaced live source and a reader that refused must both
    // have been removed.
    EXPECT_EQ(1, FilterCount()) << c.path;
    builder_->RemoveFilter(filter.get());
  }
}

TEST_F(UrlSources, FailuresLeaveNothingBehind) {
  CGraphRef<IBaseFilter> filter;
  // Nothing was put on the server under this path, so the download itself fails after the live
  // source was created.
  EXPECT_EQ(INET_E_OBJECT_NOT_FOUND,
            builder_->AddSourceFilter(Wide(server_.Url("/missing")).c_str(), nullptr, filter.put()));
  EXPECT_EQ(0, FilterCount());
  // With no creator for the live source the address can't be routed to it, and the call reports an
  // unregistered class. TearDown restores the entry.
  GetInternalFilterCreators().liveSource = nullptr;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, builder_->AddSourceFilter(u"http://127.0.0.1:1/", nullptr, filter.put()));
  EXPECT_EQ(0, FilterCount());
}

// The host and its callback wrapper on their own.
TEST(BindHost, ProgressMaximumAfterData) {
  // Lives on the stack with a count of one, so the wrapper's reference has to be returned before
  // the test ends. The count goes from 1 to 2 on construction and back to 1 when the wrapper is
  // released.
  ProgressRecorder inner;
  auto* wrapper = new CGraphBuilderBSC(&inner);
  EXPECT_EQ(2u, inner.refs);
  // A maximum of 0 passes as 0 until data has arrived, then becomes kUnknownDownloadSize, while
  // maxima other than 0 (500 and 700) pass at any time. OnStartBinding forgets the data seen, so
  // the last 0 passes as 0 again.
  wrapper->OnProgress(0, 0, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  wrapper->OnProgress(10, 500, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  wrapper->OnDataAvailable(BSCF_FIRSTDATANOTIFICATION, 10, nullptr, nullptr);
  wrapper->OnProgress(10, 0, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  wrapper->OnProgress(20, 700, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  wrapper->OnStartBinding(0, nullptr);
  wrapper->OnProgress(0, 0, BINDSTATUS_DOWNLOADINGDATA, nullptr);
  std::vector<ULONG> expected = {0, 500, kUnknownDownloadSize, 700, 0};
  EXPECT_EQ(expected, inner.maxima);
  void* p = nullptr;
  EXPECT_EQ(E_NOINTERFACE, wrapper->QueryInterface(IID_IBindStatusCallbackEx, &p));
  EXPECT_EQ(E_POINTER, wrapper->QueryInterface(IID_IUnknown, nullptr));
  EXPECT_EQ(0u, wrapper->Release());
  EXPECT_EQ(1u, inner.refs);

  // With no inner callback there is nothing to forward to, and the calls answer E_NOTIMPL.
  auto* bare = new CGraphBuilderBSC(nullptr);
  EXPECT_EQ(E_NOTIMPL, bare->OnProgress(0, 0, 0, nullptr));
  EXPECT_EQ(E_NOTIMPL, bare->OnDataAvailable(0, 0, nullptr, nullptr));
  bare->Release();

  auto* host = new CGraphBuilderBindHost;
  EXPECT_EQ(E_NOINTERFACE, host->QueryInterface(IID_IBindStatusCallback, &p));
  IMoniker* moniker = nullptr;
  // Creating a URL moniker doesn't connect, so an address where nobody listens is good enough.
  EXPECT_EQ(S_OK, host->CreateMoniker(const_cast<LPOLESTR>(u"http://127.0.0.1:1/x"), nullptr, &moniker, 0));
  IUnknown* object = nullptr;
  // The host refuses to bind to an object, even with a valid moniker and callback.
  EXPECT_EQ(MK_E_NOOBJECT, host->MonikerBindToObject(moniker, nullptr, &inner, IID_IUnknown,
                                                     reinterpret_cast<void**>(&object)));
  moniker->Release();
  EXPECT_EQ(0u, host->Release());
}

}  // namespace
