// The filter graph manager running a graph: state changes in order, GetState with time-outs,
// the reference clock, seeking and the forwarded control interfaces.
#include <thread>

#include <gtest/gtest.h>

#include "graph_testfilters.h"
#include "zr_test.h"

using namespace gt;

namespace {

const GUID kVideo = MEDIATYPE_Video;
const GUID kX = TestGuid(1), kY = TestGuid(2);

// Wraps QueryInterface with the IID taken from the type. The pointer comes back with a reference
// that the caller must release; the HRESULT is dropped, so an interface the object lacks shows up
// as a null pointer.
template <class I>
I* Query(IUnknown* u) {
  I* p = nullptr;
  u->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&p));
  return p;
}

// Each test gets its own graph, with the three interface pointers below all referring to that one
// object. Time moves only when a test calls clock_.Advance, so expected positions and time-outs
// are exact. Filters built with &log_ write their state changes there, and Take hands over the
// entries and empties the log.
class GraphControl : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IUnknown* probe = nullptr;
    ASSERT_EQ(S_OK, GraphClassFromLibrary(CLSID_FilterGraph, IID_IUnknown, reinterpret_cast<void**>(&probe)));
    probe->Release();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    control_ = Query<IMediaControl>(graph_);
    filter_ = Query<IMediaFilter>(graph_);
  }
  void TearDown() override {
    // The order matters: the graph is stopped while its control interface still exists, then all
    // references go. Filters given to Add live on the graph's references, so the live count can
    // reach 0 only after the last graph reference is released. A test must therefore drop its own
    // graph, filter and clock references before it ends.
    control_->Stop();
    control_->Release();
    filter_->Release();
    graph_->Release();
    EXPECT_EQ(0, g_liveFilters.load());
    CoUninitialize();
  }
  // Passes ownership to the graph: the creator's reference is released here, and afterwards f is
  // valid only while the graph holds the filter. A test that needs its own hold calls AddRef
  // before Add. The name is widened character by character, which suits ASCII names only.
  void Add(TestFilter* f) {
    ASSERT_TRUE(SUCCEEDED(graph_->AddFilter(f, std::u16string(f->name().begin(), f->name().end()).c_str())));
    f->Release();
  }
  // source -> transform -> renderer, added in a scrambled order.
  void Chain(TestFilter** src, TestFilter** mid, TestFilter** sink) {
    *sink = MakeRenderer("sink", {kVideo, kY}, &log_);
    *src = MakeSource("src", {kVideo, kX}, &log_);
    *mid = MakeTransform("mid", {kVideo, kX}, {kVideo, kY}, &log_);
    // Neither this order (sink, src, mid) nor its reverse matches the expected sink, mid, src, so
    // a passing test shows that the graph sorts by connections and not by insertion.
    Add(*sink);
    Add(*src);
    Add(*mid);
    // The transform's pin 0 is its input and pin 1 its output. The subtypes pair up: kX from
    // source to transform, kY from transform to renderer.
    ASSERT_EQ(S_OK, graph_->ConnectDirect((*src)->pin(0), (*mid)->pin(0), nullptr));
    ASSERT_EQ(S_OK, graph_->ConnectDirect((*mid)->pin(1), (*sink)->pin(0), nullptr));
  }

  zrtest::ManualClockScope clock_;
  Log log_;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaFilter* filter_ = nullptr;
};

TEST_F(GraphControl, StateChangesGoDownstreamFirst) {
  TestFilter *src, *mid, *sink;
  Chain(&src, &mid, &sink);
  // Explicitly no clock. Left unset, the graph would pick one itself and the start time checked at
  // the end would not be 0.
  ASSERT_EQ(S_OK, filter_->SetSyncSource(nullptr));
  EXPECT_EQ(S_OK, control_->Run());
  // Run on a stopped graph takes two full passes: every filter is paused before the first one
  // runs. Renderers come first in each pass, so they are ready before anything upstream delivers.
  EXPECT_EQ((std::vector<std::string>{"sink:Pause", "mid:Pause", "src:Pause", "sink:Run", "mid:Run", "src:Run"}),
            log_.Take());
  OAFilterState st = -1;
  EXPECT_EQ(S_OK, control_->GetState(0, &st));
  EXPECT_EQ(State_Running, st);
  // Connections may change only while the graph is stopped; the running graph refuses before the
  // pins' existing connection matters.
  EXPECT_EQ(VFW_E_NOT_STOPPED, graph_->ConnectDirect(src->pin(0), mid->pin(0), nullptr));
  EXPECT_EQ(S_OK, control_->Pause());
  EXPECT_EQ(S_OK, control_->Stop());
  // The log was not taken between Pause and Stop, so this one list covers both calls.
  EXPECT_EQ((std::vector<std::string>{"sink:Pause", "mid:Pause", "src:Pause", "sink:Stop", "mid:Stop", "src:Stop"}),
            log_.Take());
  // The graph is already stopped here, yet StopWhenReady still pauses all filters to cue them and
  // then stops them again.
  EXPECT_EQ(S_OK, control_->StopWhenReady());
  EXPECT_EQ((std::vector<std::string>{"sink:Pause", "mid:Pause", "src:Pause", "sink:Stop", "mid:Stop", "src:Stop"}),
            log_.Take());
  // Without a clock the filters run with start time 0.
  EXPECT_EQ(0, sink->runStart());
}

TEST_F(GraphControl, GetStateWaitsOnTheClockAndReportsIntermediate) {
  TestFilter *src, *mid, *sink;
  Chain(&src, &mid, &sink);
  filter_->SetSyncSource(nullptr);
  // From here the sink's pause stays incomplete until Cue is called.
  sink->HoldPause();
  EXPECT_EQ(S_FALSE, control_->Pause());  // paused, but the renderer is not cued yet

  OAFilterState st = -1;
  EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, control_->GetState(0, &st));
  // The state reported is the one being entered, even though the return code says the transition
  // is not finished.
  EXPECT_EQ(State_Paused, st);

  HRESULT waited = E_FAIL;
  std::thread t([&] { waited = control_->GetState(500, &st); });
  // The thread must be waiting before time moves. If the clock advanced first, GetState would
  // count its 500 ms from the later time and the join would hang.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  // The two steps add up to 500 ms, exactly the time-out.
  clock_.Advance(499);
  clock_.Advance(1);
  t.join();
  EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, waited);

  // No waiter check is needed: whether Cue comes before or during the wait, GetState ends with
  // S_OK. The clock is not advanced, so only the cue can end it.
  std::thread t2([&] { waited = control_->GetState(INFINITE, &st); });
  sink->Cue();
  t2.join();
  EXPECT_EQ(S_OK, waited);
}

TEST_F(GraphControl, RunStartsStreamTimeOnTheReferenceClock) {
  TestFilter *src, *mid, *sink;
  Chain(&src, &mid, &sink);
  IReferenceClock* clock = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                   reinterpret_cast<void**>(&clock)));
  ASSERT_EQ(S_OK, filter_->SetSyncSource(clock));
  EXPECT_EQ(clock, sink->clock());
  EXPECT_EQ(clock, src->clock());
  // Read before Run; the manual clock stands still in between, so the start time can be compared
  // exactly.
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);
  EXPECT_EQ(S_OK, control_->Run());
  EXPECT_EQ(VFW_E_NOT_STOPPED, filter_->SetSyncSource(nullptr));
  EXPECT_EQ(now + 100000, sink->runStart());  // 10 ms after Run
  EXPECT_EQ(sink->runStart(), src->runStart());

  // Media time follows the stream time.
  IMediaSeeking* seeking = Query<IMediaSeeking>(graph_);
  // Duration 50000000 is 5 s in units of 100 ns. The graph is stopped before this filter is added,
  // and the next Run starts stream time afresh.
  auto* renderer = new SeekingRenderer("seek", nullptr, 50000000, 0xFF);
  control_->Stop();
  renderer->AddPin(PINDIR_INPUT, u"In", {{kVideo, kX}});
  Add(renderer);
  control_->Run();
  // The first 10 ms only reach the start time set by Run; the remaining 1000 ms are stream time,
  // giving position 10000000.
  clock_.Advance(1010);
  LONGLONG pos = 0;
  EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&pos));
  EXPECT_EQ(10000000, pos);
  control_->Pause();
  // Time spent paused must not count towards the position.
  clock_.Advance(500);
  EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&pos));
  EXPECT_EQ(10000000, pos);
  // Resuming again puts the start 10 ms ahead, so another 1010 ms adds exactly 1 s: 10000000 +
  // 10000000 = 20000000.
  control_->Run();
  clock_.Advance(1010);
  EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&pos));
  EXPECT_EQ(20000000, pos);
  seeking->Release();
  clock->Release();
}

// After a seek the position is its target until the graph runs (a cue reads ahead of it), then
// the target plus the stream time, in frames as in media time.
TEST_F(GraphControl, PositionAfterASeekIsItsTargetUntilTheGraphRuns) {
  IReferenceClock* clock = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                   reinterpret_cast<void**>(&clock)));
  auto* renderer = new SeekingRenderer("seek", nullptr, 50000000, 0xFF);
  renderer->AddPin(PINDIR_INPUT, u"In", {{kVideo, kX}});
  // The test keeps its own reference because it goes on calling set_current on the renderer after
  // Add.
  renderer->AddRef();
  Add(renderer);
  ASSERT_EQ(S_OK, filter_->SetSyncSource(clock));
  IMediaSeeking* seeking = Query<IMediaSeeking>(graph_);
  // target is the position sought, ahead is what the renderer claims after reading on, and
  // afterOneSecond is the target plus 1 s of running. In media time that is 20000000 + 10000000 =
  // 30000000; in frames, at 25 a second, 25 + 25 = 50.
  struct Step {
    const GUID* format;
    LONGLONG target, ahead, afterOneSecond;
  } steps[] = {{&TIME_FORMAT_MEDIA_TIME, 20000000, 35000000, 30000000}, {&TIME_FORMAT_FRAME, 25, 60, 50}};
  for (const Step& s : steps) {
    // The time format can be changed only on a stopped graph, and the previous round left it
    // running.
    control_->Stop();
    ASSERT_EQ(S_OK, seeking->SetTimeFormat(s.format));
    LONGLONG pos = s.target;
    ASSERT_EQ(S_OK, seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    // Makes the renderer's own position differ from the target, so a graph that simply passed on
    // the renderer's answer would fail the checks below.
    renderer->set_current(s.ahead);
    // The cue: paused, then stopped when the picture is there.
    EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&pos));
    EXPECT_EQ(s.target, pos);
    control_->Pause();
    clock_.Advance(500);
    EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&pos));
    EXPECT_EQ(s.target, pos);
    control_->Stop();
    EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&pos));
    EXPECT_EQ(s.target, pos);
    control_->Run();
    // Again 10 ms up to the start time plus 1 s of stream time.
    clock_.Advance(1010);
    EXPECT_EQ(S_OK, seeking->GetCurrentPosition(&pos));
    EXPECT_EQ(s.afterOneSecond, pos);
  }
  renderer->Release();
  seeking->Release();
  clock->Release();
}

// A seek while running runs the graph again only once the renderers hold a picture of the new
// position (their pause complete), so that the clock does not start before it; a renderer that
// never cues holds the graph back for 3 s at most; a pause asked for meanwhile stands.
TEST_F(GraphControl, SeekWhileRunningRunsAgainOnceTheRenderersCued) {
  auto* renderer = new SeekingRenderer("seek", &log_, 50000000, 0xFF);
  renderer->AddPin(PINDIR_INPUT, u"In", {{kVideo, kX}});
  renderer->HoldPause();
  Add(renderer);
  ASSERT_EQ(S_OK, filter_->SetSyncSource(nullptr));
  ASSERT_EQ(S_OK, control_->Run());
  // Completes the pause held back during the first Run, so the loop starts from a settled running
  // graph.
  renderer->Cue();
  IMediaSeeking* seeking = Query<IMediaSeeking>(graph_);
  struct Step {
    bool cues;
    DWORD heldMs;  // how long the clock moves on before the graph runs again
  } steps[] = {{true, 200}, {false, 3000}};
  // The first round lets 199 ms pass and then cues. The second lets 2999 ms pass without a cue,
  // and the last millisecond reaches the 3 s limit.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.cues ? "cues" : "never cues");
    log_.Take();
    // Makes the next pause incomplete again; otherwise the seek would find the renderer ready and
    // have nothing to wait for.
    renderer->Uncue();
    HRESULT hr = E_FAIL;
    // SetPositions blocks until the cue or the limit, so it needs a thread of its own while the
    // test moves the clock.
    std::thread t([&] {
      LONGLONG pos = 30000000;
      hr = seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    });
    ASSERT_TRUE(clock_.WaitForWaiters(1));  // the seek waits for the cue
    clock_.Advance(s.heldMs - 1);
    // One millisecond before the limit the seek has paused the renderer but not yet run it.
    EXPECT_EQ(std::vector<std::string>{"seek:Pause"}, log_.Take());
    if (s.cues)
      renderer->Cue();
    else
      clock_.Advance(1);
    t.join();
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(std::vector<std::string>{"seek:Run"}, log_.Take());
    OAFilterState st = -1;
    control_->GetState(0, &st);
    EXPECT_EQ(State_Running, st);
  }
  // Paused by the application while the seek waits: it stays paused.
  log_.Take();
  renderer->Uncue();
  std::thread t([&] {
    LONGLONG pos = 10000000;
    seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  });
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_EQ(S_OK, control_->Pause());
  renderer->Cue();
  t.join();
  // The only entry is the pause made by the seek itself: the application's Pause adds none, and no
  // Run follows the cue.
  EXPECT_EQ(std::vector<std::string>{"seek:Pause"}, log_.Take());
  OAFilterState st = -1;
  control_->GetState(0, &st);
  EXPECT_EQ(State_Paused, st);
  seeking->Release();
}

// A renderer with a clock of its own that stands still at 42.
class ClockRenderer : public TestFilter, public IReferenceClock {
 public:
  ClockRenderer() : TestFilter("clocked") { AddPin(PINDIR_INPUT, u"In", {{kVideo, kY}}); }
  // Both bases bring in IUnknown, so all three methods go to TestFilter. The object thus has one
  // identity and one count, and a reference held through the clock interface keeps the filter
  // alive.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return TestFilter::QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return TestFilter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return TestFilter::Release(); }
  STDMETHODIMP GetTime(REFERENCE_TIME* t) override {
    *t = 42;
    return S_OK;
  }
  STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

 protected:
  // The cast is needed before the conversion to void*: IReferenceClock is the second base, and its
  // part of the object has a different address.
  void* Extra(REFIID riid) override {
    return riid == IID_IReferenceClock ? static_cast<IReferenceClock*>(this) : nullptr;
  }
};

TEST_F(GraphControl, DefaultSyncSourceIsASystemClockWithoutAFilterClock) {
  TestFilter *src, *mid, *sink;
  Chain(&src, &mid, &sink);
  EXPECT_EQ(S_OK, control_->Pause());  // no clock chosen: the graph picks one
  IReferenceClock* chosen = nullptr;
  EXPECT_EQ(S_OK, filter_->GetSyncSource(&chosen));
  ASSERT_NE(nullptr, chosen);
  EXPECT_EQ(chosen, sink->clock());
  REFERENCE_TIME a = 0, b = 0;
  chosen->GetTime(&a);
  // 7 ms are 70000 units, which shows that the chosen clock follows the manual one.
  clock_.Advance(7);
  chosen->GetTime(&b);
  EXPECT_EQ(70000, b - a);
  chosen->Release();
  control_->Stop();

  // A filter that brings a clock is preferred.
  auto* clocked = new ClockRenderer;
  Add(clocked);
  // Replaces the system clock chosen earlier. The fixed time 42 below identifies the filter's
  // clock.
  EXPECT_EQ(S_OK, graph_->SetDefaultSyncSource());
  EXPECT_EQ(S_OK, filter_->GetSyncSource(&chosen));
  REFERENCE_TIME t = 0;
  chosen->GetTime(&t);
  EXPECT_EQ(42, t);
  chosen->Release();
  filter_->SetSyncSource(nullptr);  // the clock is the filter itself: no cycle left behind
}

TEST_F(GraphControl, SeekingGoesToTheRenderersAndCombinesTheirAnswers) {
  IMediaSeeking* seeking = Query<IMediaSeeking>(graph_);
  IMediaPosition* position = Query<IMediaPosition>(graph_);
  DWORD caps = 0;
  // With no renderer in the graph there is nobody to ask.
  EXPECT_EQ(E_NOTIMPL, seeking->GetCapabilities(&caps));

  DWORD all = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
              AM_SEEKING_CanGetDuration;
  auto* a = new SeekingRenderer("a", nullptr, 30000000, all);
  // Only b lacks backward seeking, which separates combining by intersection from combining by
  // union.
  auto* b = new SeekingRenderer("b", nullptr, 50000000, all & ~DWORD(AM_SEEKING_CanSeekBackwards));
  a->AddPin(PINDIR_INPUT, u"In", {{kVideo, kX}});
  b->AddPin(PINDIR_INPUT, u"In", {{kVideo, kX}});
  a->AddRef();
  b->AddRef();
  Add(a);
  Add(b);
  filter_->SetSyncSource(nullptr);

  EXPECT_EQ(S_OK, seeking->GetCapabilities(&caps));
  EXPECT_EQ(all & ~DWORD(AM_SEEKING_CanSeekBackwards), caps);
  // Asks for one capability that both renderers have and one that b lacks. The mask is narrowed in
  // place to what is available, and S_FALSE marks a partial match.
  DWORD ask = AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekForwards;
  EXPECT_EQ(S_FALSE, seeking->CheckCapabilities(&ask));
  EXPECT_EQ(DWORD(AM_SEEKING_CanSeekForwards), ask);
  LONG can = 0;
  EXPECT_EQ(S_OK, position->CanSeekBackward(&can));
  EXPECT_EQ(OAFALSE, can);

  LONGLONG d = 0;
  EXPECT_EQ(S_OK, seeking->GetDuration(&d));
  // The longest renderer decides: 5 s from b, not 3 s from a.
  EXPECT_EQ(50000000, d);
  REFTIME seconds = 0;
  EXPECT_EQ(S_OK, position->get_Duration(&seconds));
  EXPECT_DOUBLE_EQ(5.0, seconds);

  // Current and stop positions are each checked on a different renderer, to show that the seek
  // reaches both.
  LONGLONG cur = 20000000, stop = 40000000;
  EXPECT_EQ(S_OK, seeking->SetPositions(&cur, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning));
  EXPECT_EQ(20000000, a->current());
  EXPECT_EQ(40000000, b->stop());
  // IMediaPosition counts in seconds: 1.5 s becomes 15000000 units at the renderers.
  EXPECT_EQ(S_OK, position->put_CurrentPosition(1.5));
  EXPECT_EQ(15000000, b->current());
  EXPECT_EQ(S_OK, position->get_CurrentPosition(&seconds));
  EXPECT_DOUBLE_EQ(1.5, seconds);

  EXPECT_EQ(S_OK, seeking->SetRate(2.0));
  EXPECT_EQ(2.0, a->rate());
  EXPECT_EQ(E_INVALIDARG, seeking->SetRate(0.0));

  // Frames: the graph converts through the renderers.
  EXPECT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_FRAME));
  EXPECT_EQ(S_OK, seeking->IsUsingTimeFormat(&TIME_FORMAT_FRAME));
  EXPECT_EQ(S_OK, seeking->GetDuration(&d));
  // 5 s at 25 frames a second. IMediaPosition below still answers in seconds, whatever format is
  // set.
  EXPECT_EQ(125, d);
  EXPECT_EQ(S_OK, position->get_Duration(&seconds));
  EXPECT_DOUBLE_EQ(5.0, seconds);
  // A refused format must leave the previous one in force.
  EXPECT_EQ(E_INVALIDARG, seeking->SetTimeFormat(&TIME_FORMAT_BYTE));
  EXPECT_EQ(S_OK, seeking->IsUsingTimeFormat(&TIME_FORMAT_FRAME));
  control_->Pause();
  EXPECT_EQ(VFW_E_WRONG_STATE, seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
  control_->Stop();

  a->Release();
  b->Release();
  seeking->Release();
  position->Release();
}

TEST_F(GraphControl, AudioAndVideoControlGoToTheFilterThatHasThem) {
  IBasicAudio* audio = Query<IBasicAudio>(graph_);
  IVideoWindow* window = Query<IVideoWindow>(graph_);
  IBasicVideo* video = Query<IBasicVideo>(graph_);
  ASSERT_NE(nullptr, audio);
  // The graph offers the interface even while no filter supports it; the filter is looked for when
  // a method is called.
  EXPECT_EQ(E_NOINTERFACE, audio->put_Volume(-100));
  auto* r = new SeekingRenderer("audio", nullptr, 0, 0, true);
  r->AddPin(PINDIR_INPUT, u"In", {{MEDIATYPE_Audio, GUID_NULL}});
  r->AddRef();
  Add(r);
  EXPECT_EQ(S_OK, audio->put_Volume(-2500));
  EXPECT_EQ(-2500, r->volume());
  LONG v = 0;
  EXPECT_EQ(S_OK, audio->get_Volume(&v));
  EXPECT_EQ(-2500, v);
  LONG w = 0, h = 0;
  // The filter added has audio only, so window and video calls still find no target.
  EXPECT_EQ(E_NOINTERFACE, window->put_Visible(OATRUE));
  EXPECT_EQ(E_NOINTERFACE, video->GetVideoSize(&w, &h));
  r->Release();
  audio->Release();
  window->Release();
  video->Release();
}

TEST_F(GraphControl, SystemClockAdvisesOnTheManualClock) {
  IReferenceClock* clock = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                   reinterpret_cast<void**>(&clock)));
  REFERENCE_TIME now = 0;
  clock->GetTime(&now);
  // Manual reset: a successful wait does not clear the event. The semaphore instead gives up one
  // count per wait, so each periodic tick is checked separately.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE sem = CreateSemaphoreW(nullptr, 0, 100, nullptr);
  DWORD_PTR once = 0, periodic = 0, dropped = 0;
  // Due at the sum of the first two arguments: now + 500000, which is 50 ms. The periodic advise
  // below first fires at 20 ms and then every 20 ms.
  ASSERT_EQ(S_OK, clock->AdviseTime(now, 500000, reinterpret_cast<HEVENT>(event), &once));
  ASSERT_EQ(S_OK, clock->AdvisePeriodic(now + 200000, 200000, reinterpret_cast<HSEMAPHORE>(sem), &periodic));
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(S_OK, clock->AdviseTime(now, 10000000, reinterpret_cast<HEVENT>(never), &dropped));
  EXPECT_EQ(S_OK, clock->Unadvise(dropped));
  // The cookie is used up by the first Unadvise, so a second call reports S_FALSE.
  EXPECT_EQ(S_FALSE, clock->Unadvise(dropped));

  // Before each step the clock must be waiting for its next due time, or the advance could pass
  // before the wait is set up.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(20);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sem, INFINITE));  // at 20 ms
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(20);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sem, INFINITE));  // at 40 ms
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(10);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, INFINITE));  // at 50 ms
  EXPECT_EQ(S_OK, clock->Unadvise(periodic));
  // Goes well past the 1 s at which the cancelled advise was due; its event must remain
  // unsignalled.
  clock_.Advance(2000);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(never, 0));
  clock->Release();
  CloseHandle(event);
  CloseHandle(sem);
  CloseHandle(never);
}

}  // namespace
