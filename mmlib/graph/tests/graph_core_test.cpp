// The graph builder's core: the graph's life, control, the event window and the container,
// timers, the wait for the end of playback and the site services.
#include "graph_test_support.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include <atomic>

#include "server/log_file.h"
#include "graph_test_filters.h"
#include "system_objects.h"

using namespace graphtest;

namespace {

// Each test drives the builder_ it gets from GraphTest through a part of the graph's life and
// checks return codes and the calls a RecordingContainer noted. Events take one path: Notify
// queues them in the graph, the graph posts a notice to the builder's event window, and
// PumpMessages dispatches it, so the container hears nothing before the test pumps. Later tests
// put fake class objects in place with ClassOverride to make creation or event reading fail.
class GraphCore : public GraphTest {
 protected:
  // Queues an event in the graph as a filter would.
  void Notify(LONG code, LONG_PTR p1, LONG_PTR p2) {
    // ASSERT macros need a function that returns void, and a failure here leaves Notify alone: the
    // calling test is marked failed but runs on.
    CGraphRef<IMediaEventSink> sink;
    ASSERT_EQ(S_OK, builder_->GetGraph()->QueryInterface(IID_IMediaEventSink, sink.put_void()));
    ASSERT_EQ(S_OK, sink->Notify(code, p1, p2));
  }
  // Keeps the order of arrival, so one vector comparison checks both which calls came and their
  // sequence.
  std::vector<std::string> Kinds(const RecordingContainer& c) {
    std::vector<std::string> k;
    for (auto& call : c.calls) k.push_back(call.what);
    return k;
  }
};

TEST_F(GraphCore, CreateGraphTwiceKeepsTheFirstGraph) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  // A plain pointer without a reference of its own: after ReleaseGraph it must not be used, and
  // here it serves for comparison before that.
  IGraphBuilder* first = builder_->GetGraph();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(S_OK, builder_->CreateGraph());
  EXPECT_EQ(first, builder_->GetGraph());
  EXPECT_EQ(S_OK, builder_->ReleaseGraph());
  EXPECT_EQ(nullptr, builder_->GetGraph());
  // Releasing when there is no graph also succeeds, so callers need not check first.
  EXPECT_EQ(S_OK, builder_->ReleaseGraph());
  // A new graph after the release.
  EXPECT_EQ(S_OK, builder_->CreateGraph());
  EXPECT_NE(nullptr, builder_->GetGraph());
}

TEST_F(GraphCore, EveryOperationNeedsAGraph) {
  CGraphRef<IBaseFilter> filter = CreateFilter(CLSID_NullRenderer);
  ASSERT_TRUE(filter);
  OAFilterState state;
  LONG code;
  DWORD cookie;
  CGraphRef<IUnknown> unk;
  CGraphRef<IBaseFilter> out;
  CGraphRef<IPin> pin;
  CFilterArray filters;
  // A keep list that holds just its terminating null, that is, an empty one.
  IBaseFilter* keep[] = {nullptr};
  // A braced list is evaluated from left to right, so the calls have all run before the loop below
  // looks at any result. None of them may create a graph on the way, or the entries after it would
  // stop failing with E_NOINTERFACE.
  const std::vector<std::pair<const char*, HRESULT>> results = {
      {"Run", builder_->Run()},
      {"Pause", builder_->Pause()},
      {"Stop", builder_->Stop()},
      {"StopWhenReady", builder_->StopWhenReady()},
      {"GetState", builder_->GetState(0, &state)},
      {"SetCurrentFrame", builder_->SetCurrentFrame(3)},
      {"SetSyncSource", builder_->SetSyncSource(nullptr)},
      {"SetDefaultSyncSource", builder_->SetDefaultSyncSource()},
      {"CancelDefaultHandling", builder_->CancelDefaultHandling(EC_COMPLETE)},
      {"RestoreDefaultHandling", builder_->RestoreDefaultHandling(EC_COMPLETE)},
      {"WaitForGraphEvent", builder_->WaitForGraphEvent(0, &code, nullptr)},
      {"AddFilter", builder_->AddFilter(filter.get(), u"x")},
      {"RemoveFilter", builder_->RemoveFilter(filter.get())},
      {"Teardown", builder_->Teardown(keep)},
      {"RegisterInROT", builder_->RegisterInROT(&cookie, nullptr)},
      {"AddNullRenderer", builder_->AddNullRenderer(nullptr, out.put())},
      {"AddWrappedFilter", builder_->AddWrappedFilter(filter.get(), nullptr, out.put())},
      {"AddFilterByDisplayName", builder_->AddFilterByDisplayName(u"@device:sw:x", nullptr, out.put(), nullptr)},
      {"FindCategoryFilter", builder_->FindCategoryFilter(filter.get(), CLSID_LegacyAmFilterCategory, nullptr,
                                                          out.put())},
      {"FindInterfaceInGraph", builder_->FindInterfaceInGraph(IID_IUnknown, unk.put_void())},
      {"FindPinInterfaceInGraph", builder_->FindPinInterfaceInGraph(PINDIR_INPUT, IID_IUnknown, unk.put_void())},
      {"FindSplitterFilter", builder_->FindSplitterFilter(out.put())},
      {"HasDvdNavigator", builder_->HasDvdNavigator()},
      {"FindFilter", builder_->FindFilter(&MEDIATYPE_Video, out.put(), nullptr)},
      {"Connect", builder_->Connect(nullptr, nullptr)},
      {"Disconnect", builder_->Disconnect(nullptr)},
      {"GetFilters", builder_->GetFilters(filters)},
      {"FindInterface", builder_->FindInterface(nullptr, nullptr, filter.get(), IID_IUnknown, unk.put_void())},
      {"AllocCaptureFile", builder_->AllocCaptureFile(u"x", 1)},
  };
  // The name is streamed into the message because the line number would be the same for every
  // entry.
  for (auto& [name, hr] : results) EXPECT_EQ(E_NOINTERFACE, hr) << name;
  // The count is 1 with no filter found: the array also counts the null that ends the list. That
  // null is what lets GetData() be passed straight to Teardown as a keep list.
  EXPECT_EQ(1, filters.GetCount());
  EXPECT_EQ(nullptr, builder_->GetCaptureGraphBuilder2());
}

TEST_F(GraphCore, EventsReachTheContainerInOneMessageLoopTurn) {
  // With time standing still, events that arrive cannot have waited for a timer to elapse.
  zrtest::ManualClockScope clock;
  RecordingContainer container;
  builder_->SetContainerEventSink(&container);
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  // Anything that creating the graph put in the queue is delivered here and then cleared, so the
  // recording starts with the test's own events.
  PumpMessages();
  container.calls.clear();
  Notify(EC_USER + 1, 11, 12);
  Notify(EC_USER + 2, 21, 22);
  // A result that is not negative lets the draining go on to the next event. Setting it after
  // Notify is early enough, since the container is first called from PumpMessages.
  container.eventResult = 0;
  PumpMessages();  // no time passes on the manual clock
  std::vector<std::string> kinds = Kinds(container);
  // A lower bound, because the second notice may add an empty begin and end after the first four
  // calls. It must be an ASSERT: the begin() + 4 below would run past a shorter vector.
  ASSERT_GE(kinds.size(), 4u);
  // The first message drains both events; the second finds the queue empty.
  EXPECT_EQ((std::vector<std::string>{"begin", "event", "event", "end"}),
            std::vector<std::string>(kinds.begin(), kinds.begin() + 4));
  // calls[0] is the begin, so the events sit at index 1 and 2.
  EXPECT_EQ(EC_USER + 1, container.calls[1].code);
  EXPECT_EQ(11, container.calls[1].p1);
  EXPECT_EQ(22, container.calls[2].p2);
}

TEST_F(GraphCore, NegativeContainerResultEndsTheBatch) {
  RecordingContainer container;
  builder_->SetContainerEventSink(&container);
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  PumpMessages();
  container.calls.clear();
  container.eventResult = -1;
  Notify(EC_USER + 1, 0, 0);
  Notify(EC_USER + 2, 0, 0);
  MSG msg;
  // One notice is taken by hand, because PumpMessages would run on to the second event and the two
  // batches could not be told apart. The filter on window and message leaves other messages in the
  // queue.
  ASSERT_TRUE(PeekMessageW(&msg, builder_->GetEventWindow(), WM_GRAPHNOTIFY, WM_GRAPHNOTIFY, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_EQ((std::vector<std::string>{"begin", "event", "end"}), Kinds(container));
  // The second event waits for the next batch.
  container.calls.clear();
  PumpMessages();
  EXPECT_EQ((std::vector<std::string>{"begin", "event", "end"}), Kinds(container));
  // The first batch took EC_USER + 1 and stopped on the -1. The event after it was neither lost
  // nor reordered: it is the first of the next batch.
  EXPECT_EQ(EC_USER + 2, container.calls[1].code);
}

TEST_F(GraphCore, FailedBeginSkipsTheEventsButNotTheEnd) {
  RecordingContainer container;
  builder_->SetContainerEventSink(&container);
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  PumpMessages();
  container.calls.clear();
  // The failure suppresses the event calls, yet the end still comes, so a container must cope with
  // an end that follows a begin it refused.
  container.beginResult = E_FAIL;
  Notify(EC_USER + 1, 0, 0);
  PumpMessages();
  EXPECT_EQ((std::vector<std::string>{"begin", "end"}), Kinds(container));
}

TEST_F(GraphCore, ContainerThatReleasesTheGraphEndsTheDraining) {
  RecordingContainer container;
  builder_->SetContainerEventSink(&container);
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  PumpMessages();
  container.calls.clear();
  // With 0 the container asks for more events, so it is the missing graph and not a negative
  // result that ends the batch below.
  container.eventResult = 0;
  // The release happens inside the builder's own draining loop. The loop must therefore look for
  // the graph again after each callback; going on with the old one would touch a released object.
  // EC_USER + 2 is still queued at that moment and is not delivered.
  container.onEvent = [this](LONG) { builder_->ReleaseGraph(); };
  Notify(EC_USER + 1, 0, 0);
  Notify(EC_USER + 2, 0, 0);
  PumpMessages();
  std::vector<std::string> kinds = Kinds(container);
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{"begin", "event", "end"}), std::vector<std::string>(kinds.begin(), kinds.begin() + 3));
  // The graph's second notice finds no graph: an empty batch.
  EXPECT_EQ(nullptr, builder_->GetGraph());
}

TEST_F(GraphCore, TimersTickThroughTheContainer) {
  zrtest::ManualClockScope clock;
  RecordingContainer container;
  builder_->SetContainerEventSink(&container);
  // There is no CreateGraph in this test: timers work without a graph.
  ASSERT_EQ(S_OK, builder_->SetTimer(7, 100));
  // One millisecond short of the period of 100, so no tick yet; the further 1 below reaches it
  // exactly.
  clock.Advance(99);
  PumpMessages();
  EXPECT_TRUE(container.calls.empty());
  clock.Advance(1);
  PumpMessages();
  ASSERT_EQ(1u, container.calls.size());
  EXPECT_EQ("timer", container.calls[0].what);
  // The container records the timer's id, the 7 given to SetTimer, in the code field.
  EXPECT_EQ(7, container.calls[0].code);
  EXPECT_EQ(S_OK, builder_->KillTimer(7));
  // The timer is already gone, so a second kill reports failure.
  EXPECT_EQ(E_FAIL, builder_->KillTimer(7));
  // Time for five more periods of 100, yet the count of calls below stays at 1.
  clock.Advance(500);
  PumpMessages();
  EXPECT_EQ(1u, container.calls.size());
  // Without a container a tick does nothing.
  builder_->SetContainerEventSink(nullptr);
  // Called directly, as the timer has been killed. There is nothing to compare: the test passes if
  // the call returns without using the missing container.
  builder_->OnTimer(7);
}

TEST_F(GraphCore, WaitForGraphEventStates) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  LONG code = -1;
  // A stopped graph will not complete, so even an infinite wait (-1) comes back at once instead of
  // hanging. The code is reset from -1 to 0 although the call fails, so callers do not read an old
  // value.
  EXPECT_EQ(VFW_E_WRONG_STATE, builder_->WaitForGraphEvent(-1, &code, nullptr));
  EXPECT_EQ(0, code);
  ASSERT_TRUE(SUCCEEDED(builder_->Run()));
  // A time-out of 0 polls the queue once; E_ABORT is the answer when the time runs out without an
  // event.
  EXPECT_EQ(E_ABORT, builder_->WaitForGraphEvent(0, &code, nullptr));
}

TEST_F(GraphCore, OneRendererCompletingDoesNotEndAWaitForTheGraph) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, builder_->AddNullRenderer(u"Null", renderer.put()));
  // By default the graph keeps the renderers' EC_COMPLETE to itself and reports one when all
  // streams are done. Cancelling that lets each renderer's own event through to the queue, which
  // the wait then has to tell apart by the second parameter.
  ASSERT_EQ(S_OK, builder_->CancelDefaultHandling(EC_COMPLETE));
  builder_->SetSyncSource(nullptr);
  ASSERT_TRUE(SUCCEEDED(builder_->Run()));
  // The wait for the graph has to pass over this event, whose second parameter names a filter, and
  // the EC_USER after it. It ends on the third, whose second parameter is 0.
  Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(renderer.get()));
  Notify(EC_USER, 0, 0);
  Notify(EC_COMPLETE, S_OK, 0);
  LONG code = 0;
  EXPECT_EQ(S_OK, builder_->WaitForGraphEvent(1000, &code, nullptr));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ(E_ABORT, builder_->WaitForGraphEvent(0, &code, nullptr));  // all three were taken

  // A wait for that renderer ends on its own completion.
  Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(renderer.get()));
  // Queued behind the completion, so the wait for the renderer ends before reaching it and leaves
  // it for the poll at the end.
  Notify(EC_USER, 0, 0);
  code = 0;
  EXPECT_EQ(S_OK, builder_->WaitForGraphEvent(1000, &code, renderer.get()));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ(E_ABORT, builder_->WaitForGraphEvent(0, &code, nullptr));  // takes the EC_USER left behind
}

TEST_F(GraphCore, WaitForGraphEventOnOneFilter) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  // The library's sample target and the network sink report no completion: no wait at all.
  const CLSID kSampleTarget = {0xC9124452, 0x286C, 0x4CC4, {0xB5, 0x14, 0x80, 0x54, 0x8C, 0x49, 0x73, 0xA9}};
  const CLSID kNetworkSink = {0xE2B7DE05, 0x38C5, 0x11D5, {0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9}};
  // The graph is stopped and the time-out infinite, so an S_OK with code 0 shows that these two
  // class ids are answered before any state is checked. The sinks are not even added to the graph.
  for (const CLSID& c : {kSampleTarget, kNetworkSink}) {
    CGraphRef<InspectFilter> sink(new InspectFilter(u"Sink", c));
    LONG code = -1;
    EXPECT_EQ(S_OK, builder_->WaitForGraphEvent(-1, &code, sink.get()));
    EXPECT_EQ(0, code);
  }
  // Another filter is asked for its own state.
  CGraphRef<InspectFilter> stopped(new InspectFilter(u"Stopped"));
  // The code pointer may be null when the caller does not want the event.
  EXPECT_EQ(VFW_E_WRONG_STATE, builder_->WaitForGraphEvent(-1, nullptr, stopped.get()));
}

TEST_F(GraphCore, WithoutAContainerEventsAreDrainedAndFreed) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, builder_->AddNullRenderer(u"Null", renderer.put()));
  ASSERT_EQ(S_OK, builder_->CancelDefaultHandling(EC_COMPLETE));
  ASSERT_EQ(S_OK, builder_->RestoreDefaultHandling(EC_COMPLETE));
  Notify(EC_USER, 1, 2);
  // This event packs the width in the low word and the height in the high word: 64 by 48 is 48 *
  // 65536 + 64 = 3145792.
  Notify(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(64, 48), 0);
  PumpMessages();
  CGraphRef<IMediaEvent> events;
  ASSERT_EQ(S_OK, builder_->GetGraph()->QueryInterface(IID_IMediaEvent, events.put_void()));
  LONG code;
  LONG_PTR p1, p2;
  // Asked directly, past the builder, the graph's queue is empty: the events were taken out
  // although nobody was there to receive them.
  EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));
}

TEST_F(GraphCore, WaitForGraphEventEndsOnAbortEvents) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  ASSERT_TRUE(SUCCEEDED(builder_->Run()));
  // The casts give both constants one type, which the braced list needs. Each turn takes its own
  // event from the queue; one left over would end the next wait with the wrong code.
  for (LONG ev : {LONG(EC_USERABORT), LONG(EC_ERRORABORT)}) {
    Notify(ev, E_FAIL, 0);
    LONG code = 0;
    EXPECT_EQ(S_OK, builder_->WaitForGraphEvent(-1, &code, nullptr));
    EXPECT_EQ(ev, code);
  }
}

TEST_F(GraphCore, TeardownKeepsTheListedFilters) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  std::string clip = ClipPath(Clip::Wav);
  ASSERT_FALSE(clip.empty());
  CGraphRef<IBaseFilter> source;
  ASSERT_EQ(S_OK, RenderFile(clip, source.put()));
  ASSERT_TRUE(source);
  ASSERT_GT(FilterCount(), 1);
  // The list ends with a null and holds borrowed pointers; the reference in source keeps the
  // filter alive.
  IBaseFilter* keep[] = {source.get(), nullptr};
  EXPECT_EQ(S_OK, builder_->Teardown(keep));
  ASSERT_EQ(1, FilterCount());
  CFilterArray left;
  builder_->GetFilters(left);
  EXPECT_EQ(source.get(), left[0]);
  // A null list keeps nothing, just as a list without entries would.
  EXPECT_EQ(S_OK, builder_->Teardown(nullptr));
  EXPECT_EQ(0, FilterCount());
}

TEST_F(GraphCore, SnapshotRollBackLeavesTheGraphAsItWas) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  std::string clip = ClipPath(Clip::Mp4H264Aac);
  ASSERT_FALSE(clip.empty());
  // A filter that was there before stays, unconnected.
  std::string other = ClipPath(Clip::Wav);
  CGraphRef<IBaseFilter> kept;
  // AddSourceFilter puts the filter in the graph without connecting its pins, which the last check
  // relies on.
  ASSERT_EQ(S_OK, builder_->GetGraph()->AddSourceFilter(Wide(other).c_str(), u"Kept", kept.put()));
  std::vector<std::string> before = FilterNames();
  CFilterArray snapshot;
  // Taken before the build step, this array later serves as the keep list, so whatever is added
  // afterwards goes.
  ASSERT_EQ(S_OK, builder_->GetFilters(snapshot));
  ASSERT_EQ(S_OK, RenderFile(clip));  // a build step adds source, splitter, decoders and renderers
  // Makes sure the build really added filters to the kept one; otherwise the roll-back would have
  // nothing to undo and would pass trivially.
  ASSERT_GT(FilterCount(), 5);
  EXPECT_EQ(S_OK, builder_->Teardown(snapshot.GetData()));
  EXPECT_EQ(before, FilterNames());
  EXPECT_EQ(S_FALSE, builder_->IsFilterConnected(kept.get()));
}

TEST_F(GraphCore, ControlsAWholeClipToTheEnd) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  std::string clip = ClipPath(Clip::Mp4H264Aac);
  ASSERT_FALSE(clip.empty());
  ASSERT_EQ(S_OK, RenderFile(clip));
  // Without a clock the renderers do not wait for presentation times, so the clip runs as fast as
  // it can be decoded and the infinite wait below stays short.
  builder_->SetSyncSource(nullptr);
  ASSERT_TRUE(SUCCEEDED(builder_->Pause()));
  OAFilterState state = State_Stopped;
  // Pause may return before the change is complete, hence SUCCEEDED above and not S_OK. GetState
  // with INFINITE waits until the graph has really paused.
  EXPECT_EQ(S_OK, builder_->GetState(INFINITE, &state));
  EXPECT_EQ(State_Paused, state);
  ASSERT_TRUE(SUCCEEDED(builder_->Run()));
  LONG code = 0;
  EXPECT_EQ(S_OK, builder_->WaitForGraphEvent(-1, &code, nullptr));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ(S_OK, builder_->Stop());
  EXPECT_EQ(S_OK, builder_->GetState(0, &state));
  EXPECT_EQ(State_Stopped, state);
}

TEST_F(GraphCore, SiteServicesAndIdentity) {
  CGraphRef<IServiceProvider> sp;
  ASSERT_EQ(S_OK, builder_->QueryInterface(IID_IServiceProvider, sp.put_void()));
  CGraphRef<IAMGraphBuilderCallback> cb;
  EXPECT_EQ(S_OK, builder_->QueryInterface(IID_IAMGraphBuilderCallback, cb.put_void()));
  CGraphRef<IUnknown> unk;
  EXPECT_EQ(S_OK, builder_->QueryInterface(IID_IUnknown, unk.put_void()));
  // The builder owns a graph but is not one, so it refuses the graph's interface.
  EXPECT_EQ(E_NOINTERFACE, builder_->QueryInterface(IID_IGraphBuilder, unk.put_void()));

  CGraphRef<IzrmmLogFile> log;
  ASSERT_EQ(S_OK, sp->QueryService(IID_IzrmmLogFile, IID_IzrmmLogFile, log.put_void()));
  EXPECT_EQ(builder_->GetLogFile(), log.get());
  // Starts as a pointer that is not null, so the check below proves that a failed QueryService
  // clears the output.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(E_NOINTERFACE, sp->QueryService(IID_IGraphBuilder, IID_IGraphBuilder, &none));
  EXPECT_EQ(nullptr, none);

  // The graph finds the builder as its site.
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  CGraphRef<IObjectWithSite> site;
  ASSERT_EQ(S_OK, builder_->GetGraph()->QueryInterface(IID_IObjectWithSite, site.put_void()));
  CGraphRef<IServiceProvider> fromGraph;
  ASSERT_EQ(S_OK, site->GetSite(IID_IServiceProvider, fromGraph.put_void()));
  EXPECT_EQ(sp.get(), fromGraph.get());
  // The site reference keeps the graph object alive past this call. ReleaseGraph must therefore
  // detach the builder as site, or a graph held by somebody else would still lead back to it.
  builder_->ReleaseGraph();
  EXPECT_NE(S_OK, site->GetSite(IID_IServiceProvider, fromGraph.put_void()));
}

TEST_F(GraphCore, LogFileOpensThroughTheBuilder) {
  zrtest::TempDir dir;
  std::u16string path = Wide(dir.file("graph.log"));
  EXPECT_EQ(S_OK, builder_->OpenLogFile(path.c_str(), zrmmLogFile_GeneralInfo));
  EXPECT_EQ(S_OK, builder_->CloseLogFile());
  // Opening for reading shows that the file was created and stayed after closing; its contents are
  // not examined.
  FILE* f = std::fopen(dir.file("graph.log").c_str(), "rb");
  EXPECT_NE(nullptr, f);
  if (f) std::fclose(f);
}

TEST_F(GraphCore, CaptureBuildersAreMadeOncePerGraph) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  ICaptureGraphBuilder2* b2 = builder_->GetCaptureGraphBuilder2();
  ASSERT_NE(nullptr, b2);
  // The first call creates the object and later ones return the same pointer, so it stays the
  // builder's and the test does not release it.
  EXPECT_EQ(b2, builder_->GetCaptureGraphBuilder2());
  CGraphRef<IGraphBuilder> bound;
  ASSERT_EQ(S_OK, b2->GetFiltergraph(bound.put()));
  EXPECT_EQ(builder_->GetGraph(), bound.get());
  builder_->ReleaseGraph();
  // The capture builder is bound to one graph and goes with it, even though bound still holds a
  // reference to that graph here.
  EXPECT_EQ(nullptr, builder_->GetCaptureGraphBuilder2());
}

// A class object that refuses every creation and counts the attempts.
class RefusingFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed because the object lives on the test's stack: nothing may delete it, and
  // for the same reason QueryInterface adds no reference.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown*, REFIID, void** ppv) override {
    *ppv = nullptr;
    ++attempts;
    return E_OUTOFMEMORY;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  int attempts = 0;
};

TEST_F(GraphCore, FailedCaptureBuilderIsNotTriedAgainUntilTheGraphIsReleased) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  RefusingFactory refusing;
  // While this object is in scope, creating the class goes to the refusing factory instead of the
  // real one.
  ClassOverride override2(CLSID_CaptureGraphBuilder2, &refusing);
  EXPECT_EQ(nullptr, builder_->GetCaptureGraphBuilder2());
  EXPECT_EQ(nullptr, builder_->GetCaptureGraphBuilder2());
  // Two requests but one attempt: the failure is remembered, not just a success.
  EXPECT_EQ(1, refusing.attempts);
  CGraphRef<IUnknown> unk;
  // Without either capture builder the searches through them have nothing to ask.
  ClassOverride override1(CLSID_CaptureGraphBuilder, &refusing);
  EXPECT_EQ(E_NOINTERFACE, builder_->FindInterface(nullptr, nullptr, nullptr, IID_IUnknown, unk.put_void()));
  EXPECT_EQ(E_NOINTERFACE, builder_->AllocCaptureFile(u"capture.avi", 1));
  // The two calls above add a single attempt, for CLSID_CaptureGraphBuilder: 1 + 1 = 2. The
  // earlier refusal of the other class still stands, and this one is remembered as well.
  EXPECT_EQ(2, refusing.attempts);
  builder_->ReleaseGraph();
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  EXPECT_EQ(nullptr, builder_->GetCaptureGraphBuilder2());
  // Releasing the graph forgets the refusals, so the new graph brings one fresh attempt: 2 + 1 =
  // 3.
  EXPECT_EQ(3, refusing.attempts);
}

TEST_F(GraphCore, RegisterInRotNamesTheGraph) {
  ASSERT_EQ(S_OK, builder_->CreateGraph());
  DWORD cookie = 0;
  CGraphRef<IMoniker> moniker;
  ASSERT_EQ(S_OK, builder_->RegisterInROT(&cookie, moniker.put()));
  ASSERT_TRUE(moniker);
  CGraphRef<IBindCtx> ctx;
  ASSERT_EQ(S_OK, CreateBindCtx(0, ctx.put()));
  LPOLESTR name = nullptr;
  ASSERT_EQ(S_OK, moniker->GetDisplayName(ctx.get(), nullptr, &name));
  char expected[64];
  // Just the low 32 bits of the graph's address go into the name, also in a 64-bit process. An
  // address ending in 12345678 and process id 1234 give "!FilterGraph 12345678 pid 000004d2".
  std::snprintf(expected, sizeof expected, "!FilterGraph %08x pid %08x",
                unsigned(reinterpret_cast<uintptr_t>(builder_->GetGraph())), unsigned(GetCurrentProcessId()));
  std::u16string got(name);
  // GetDisplayName allocates the string with the COM task allocator and the caller frees it, here
  // after the copy was made.
  CoTaskMemFree(name);
  EXPECT_EQ(std::string(expected), std::string(got.begin(), got.end()));
  CGraphRef<IRunningObjectTable> rot;
  ASSERT_EQ(S_OK, GetRunningObjectTable(0, rot.put()));
  CGraphRef<IUnknown> running;
  EXPECT_EQ(S_OK, rot->GetObject(moniker.get(), running.put()));
  // The cookie belongs to the caller, who has to revoke the entry; the builder is not asked to do
  // it.
  EXPECT_EQ(S_OK, rot->Revoke(cookie));
}

// A filter graph whose event queue fails every GetEvent at once with E_UNEXPECTED (as a broken
// event handle would); everything else is a real graph's. After 1000 failures it hands out
// EC_USERABORT, so that a caller that repeats failed waits still comes back.
class BrokenEventsGraph : public IGraphBuilder, public IMediaEventEx {
 public:
  // Static because the builder creates the graph through the factory and the test has no pointer
  // to this object. Tests must set it to 0 before they count.
  static std::atomic<int> getEventCalls;

  explicit BrokenEventsGraph(IGraphBuilder* inner) : inner_(inner) {
    inner_->QueryInterface(IID_IMediaEventEx, events_.put_void());
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Both bases derive from IUnknown, so one of them has to be chosen for it; COM identity
    // requires the same pointer on each request.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IGraphBuilder) || IsEqualIID(riid, IID_IFilterGraph)) {
      *ppv = static_cast<IGraphBuilder*>(this);
    } else if (IsEqualIID(riid, IID_IMediaEventEx) || IsEqualIID(riid, IID_IMediaEvent)) {
      *ppv = static_cast<IMediaEventEx*>(this);
    } else {
      // Interfaces not listed above come from the inner graph itself, with its identity and
      // reference count. Asking such a pointer for IMediaEvent leads to the working queue, not to
      // the failing one.
      return inner_->QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    // Kept in a local because refs_ no longer exists after the delete.
    LONG n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }
  // IFilterGraph, IGraphBuilder
  STDMETHODIMP AddFilter(IBaseFilter* f, LPCWSTR n) override { return inner_->AddFilter(f, n); }
  STDMETHODIMP RemoveFilter(IBaseFilter* f) override { return inner_->RemoveFilter(f); }
  STDMETHODIMP EnumFilters(IEnumFilters** e) override { return inner_->EnumFilters(e); }
  STDMETHODIMP FindFilterByName(LPCWSTR n, IBaseFilter** f) override { return inner_->FindFilterByName(n, f); }
  STDMETHODIMP ConnectDirect(IPin* o, IPin* i, const AM_MEDIA_TYPE* t) override { return inner_->ConnectDirect(o, i, t); }
  STDMETHODIMP Reconnect(IPin* p) override { return inner_->Reconnect(p); }
  STDMETHODIMP Disconnect(IPin* p) override { return inner_->Disconnect(p); }
  STDMETHODIMP SetDefaultSyncSource() override { return inner_->SetDefaultSyncSource(); }
  STDMETHODIMP Connect(IPin* o, IPin* i) override { return inner_->Connect(o, i); }
  STDMETHODIMP Render(IPin* p) override { return inner_->Render(p); }
  STDMETHODIMP RenderFile(LPCWSTR f, LPCWSTR l) override { return inner_->RenderFile(f, l); }
  STDMETHODIMP AddSourceFilter(LPCWSTR f, LPCWSTR n, IBaseFilter** o) override {
    return inner_->AddSourceFilter(f, n, o);
  }
  STDMETHODIMP SetLogFile(DWORD_PTR h) override { return inner_->SetLogFile(h); }
  STDMETHODIMP Abort() override { return inner_->Abort(); }
  STDMETHODIMP ShouldOperationContinue() override { return inner_->ShouldOperationContinue(); }
  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return events_->GetTypeInfoCount(n); }
  STDMETHODIMP GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override { return events_->GetTypeInfo(i, l, t); }
  STDMETHODIMP GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override {
    return events_->GetIDsOfNames(r, n, c, l, d);
  }
  STDMETHODIMP Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v, EXCEPINFO* e, UINT* a) override {
    return events_->Invoke(d, r, l, f, p, v, e, a);
  }
  // IMediaEvent, IMediaEventEx
  STDMETHODIMP GetEventHandle(OAEVENT* h) override { return events_->GetEventHandle(h); }
  STDMETHODIMP GetEvent(LONG* code, LONG_PTR* p1, LONG_PTR* p2, LONG) override {
    *p1 = *p2 = 0;
    // Counts before comparing: calls 1 to 1000 fail and call 1001 is the first to hand out the
    // abort. The time-out is ignored, so even an infinite wait gets its answer at once.
    if (++getEventCalls > 1000) {
      *code = EC_USERABORT;
      return S_OK;
    }
    *code = 0;
    return E_UNEXPECTED;
  }
  STDMETHODIMP WaitForCompletion(LONG t, LONG* c) override { return events_->WaitForCompletion(t, c); }
  STDMETHODIMP CancelDefaultHandling(LONG c) override { return events_->CancelDefaultHandling(c); }
  STDMETHODIMP RestoreDefaultHandling(LONG c) override { return events_->RestoreDefaultHandling(c); }
  STDMETHODIMP FreeEventParams(LONG c, LONG_PTR p1, LONG_PTR p2) override { return events_->FreeEventParams(c, p1, p2); }
  // The window is registered with the inner graph, so notices still arrive; it is reading the
  // events that fails.
  STDMETHODIMP SetNotifyWindow(OAHWND h, LONG m, LONG_PTR i) override { return events_->SetNotifyWindow(h, m, i); }
  STDMETHODIMP SetNotifyFlags(LONG f) override { return events_->SetNotifyFlags(f); }
  STDMETHODIMP GetNotifyFlags(LONG* f) override { return events_->GetNotifyFlags(f); }

 private:
  // Private, so that Release is the way to destroy the object.
  virtual ~BrokenEventsGraph() = default;
  // Starts at 0, so a new object must go straight into a CGraphRef, which takes the first
  // reference.
  std::atomic<LONG> refs_{0};
  CGraphRef<IGraphBuilder> inner_;
  CGraphRef<IMediaEventEx> events_;
};
std::atomic<int> BrokenEventsGraph::getEventCalls{0};

// Stands in for the filter graph's class object: it creates a real graph and hands it out wrapped
// in a BrokenEventsGraph. Like the refusing factory it lives on the stack and has fixed reference
// counts.
class BrokenEventsFactory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    CGraphRef<IGraphBuilder> inner;
    // Has to get past the override that led here; an ordinary creation of the same class would
    // call this factory again without end.
    HRESULT hr = dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, inner.put_void());
    if (FAILED(hr)) return hr;
    CGraphRef<IGraphBuilder> graph(new BrokenEventsGraph(inner.get()));
    // The caller's reference comes from QueryInterface. The local one is dropped on return, so a
    // wrapper that could not supply the interface is destroyed here.
    return graph->QueryInterface(riid, ppv);
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

TEST_F(GraphCore, WaitForGraphEventFailsWhenTheEventQueueFails) {
  BrokenEventsFactory factory;
  {
    // The override is needed just while the graph is created, and the factory declared outside the
    // block outlives it.
    ClassOverride broken(CLSID_FilterGraph, &factory);
    ASSERT_EQ(S_OK, builder_->CreateGraph());
  }
  // On a stopped graph the wait would return VFW_E_WRONG_STATE without reaching GetEvent.
  ASSERT_TRUE(SUCCEEDED(builder_->Run()));
  BrokenEventsGraph::getEventCalls = 0;
  LONG code = -1;
  // An infinite wait whose GetEvent fails at once gives the failure back instead of spinning.
  EXPECT_EQ(E_UNEXPECTED, builder_->WaitForGraphEvent(-1, &code, nullptr));
  EXPECT_EQ(1, BrokenEventsGraph::getEventCalls.load());
  EXPECT_EQ(0, code);
  // So does a wait with a time-out, and the draining stops at the failure.
  BrokenEventsGraph::getEventCalls = 0;
  EXPECT_EQ(E_UNEXPECTED, builder_->WaitForGraphEvent(5000, &code, nullptr));
  EXPECT_EQ(1, BrokenEventsGraph::getEventCalls.load());
  // Called directly rather than through a posted notice. The count goes from 1 to 2: one failed
  // read ends the draining, where a loop that repeats failures would climb to 1001.
  builder_->OnGraphNotify();
  EXPECT_EQ(2, BrokenEventsGraph::getEventCalls.load());
}

}  // namespace
