// The filter graph manager's events: the queue fed by filters, time-outs on the clock in
// force, default handling of EC_COMPLETE and others, the event handle and window messages.
#include <thread>

#include <gtest/gtest.h>

#include "graph_testfilters.h"
#include "win32/window.h"
#include "zr_test.h"

using namespace gt;

namespace {

const GUID kVideo = MEDIATYPE_Video;

class GraphEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IUnknown* probe = nullptr;
    ASSERT_EQ(S_OK, GraphClassFromLibrary(CLSID_FilterGraph, IID_IUnknown, reinterpret_cast<void**>(&probe)));
    probe->Release();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
    IMediaFilter* mf = nullptr;
    graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);  // timing is not what these tests look at
    mf->Release();
    Drain();
  }
  void TearDown() override {
    control_->Stop();
    Drain();
    control_->Release();
    events_->Release();
    graph_->Release();
    EXPECT_EQ(0, g_liveFilters.load());
    CoUninitialize();
  }
  TestFilter* AddRenderer(const char* name) {
    TestFilter* f = MakeRenderer(name, {kVideo, GUID_NULL});
    graph_->AddFilter(f, std::u16string(name, name + strlen(name)).c_str());
    f->Release();
    return f;
  }
  // A renderer fed by a source of its own.
  TestFilter* AddStream(const char* name) {
    TestFilter* r = AddRenderer(name);
    TestFilter* s = MakeSource(std::string(name) + " source", {kVideo, TestGuid(9)});
    graph_->AddFilter(s, nullptr);
    s->Release();
    EXPECT_EQ(S_OK, graph_->ConnectDirect(s->pin(0), r->pin(0), nullptr));
    return r;
  }
  // Every queued event, its parameters freed.
  std::vector<std::pair<LONG, LONG_PTR>> Drain() {
    std::vector<std::pair<LONG, LONG_PTR>> got;
    LONG code;
    LONG_PTR p1, p2;
    while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      got.emplace_back(code, p2);
      events_->FreeEventParams(code, p1, p2);
    }
    return got;
  }

  zrtest::ManualClockScope clock_;
  IGraphBuilder* graph_ = nullptr;
  IMediaEventEx* events_ = nullptr;
  IMediaControl* control_ = nullptr;
};

TEST_F(GraphEvents, GetEventTimesOutOnTheClockInForce) {
  LONG code = -1;
  LONG_PTR p1 = -1, p2 = -1;
  EXPECT_EQ(E_ABORT, events_->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(0, code);

  HRESULT hr = S_OK;
  std::thread t([&] { hr = events_->GetEvent(&code, &p1, &p2, 1000); });
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(1000);
  t.join();
  EXPECT_EQ(E_ABORT, hr);

  // An event that arrives while the caller waits ends the wait.
  TestFilter* r = AddRenderer("r");
  std::thread t2([&] { hr = events_->GetEvent(&code, &p1, &p2, 5000); });
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  r->Send(EC_USER + 7, 11, 22);
  t2.join();
  EXPECT_EQ(S_OK, hr);
  EXPECT_EQ(EC_USER + 7, code);
  EXPECT_EQ(11, p1);
  EXPECT_EQ(22, p2);
}

TEST_F(GraphEvents, CompleteIsReportedOnceEveryRendererFinished) {
  TestFilter* a = AddStream("a");
  TestFilter* b = AddStream("b");
  AddRenderer("idle");  // no stream reaches it: the graph does not wait for it
  LONG code = -1;
  EXPECT_EQ(VFW_E_WRONG_STATE, events_->WaitForCompletion(0, &code));
  ASSERT_EQ(S_OK, control_->Run());
  EXPECT_EQ(E_ABORT, events_->WaitForCompletion(0, &code));
  a->SendComplete();
  EXPECT_TRUE(Drain().empty());
  std::thread streaming([&] { b->SendComplete(); });  // as a streaming thread would
  EXPECT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  streaming.join();
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ((std::vector<std::pair<LONG, LONG_PTR>>{{EC_COMPLETE, 0}}), Drain());

  // Without default handling every renderer's completion comes through, naming it.
  control_->Stop();
  EXPECT_EQ(S_OK, events_->CancelDefaultHandling(EC_COMPLETE));
  control_->Run();
  a->SendComplete();
  b->SendComplete();
  auto got = Drain();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(a)), got[0].second);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(b)), got[1].second);
  EXPECT_EQ(S_OK, events_->RestoreDefaultHandling(EC_COMPLETE));
  EXPECT_EQ(E_INVALIDARG, events_->CancelDefaultHandling(EC_USER + 1));

  // A stop forgets completions seen so far.
  control_->Stop();
  control_->Run();
  a->SendComplete();
  control_->Stop();
  control_->Run();
  b->SendComplete();
  EXPECT_TRUE(Drain().empty());
  a->SendComplete();
  EXPECT_EQ(1u, Drain().size());

  // A renderer taken out of the running graph is no longer waited for.
  control_->Stop();
  control_->Run();
  a->SendComplete();
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(S_OK, graph_->RemoveFilter(b));
  EXPECT_EQ((std::vector<std::pair<LONG, LONG_PTR>>{{EC_COMPLETE, 0}}), Drain());
}

// Filters that end their stream while the graph is paused (a mux, a file writer) report at once;
// the run that follows counts them, also after a pause in the middle of a run.
TEST_F(GraphEvents, CompletionWhilePausedCountsForTheRunThatFollows) {
  TestFilter* a = AddStream("a");
  TestFilter* b = AddStream("b");
  ASSERT_EQ(S_OK, control_->Pause());
  a->SendComplete();
  b->SendComplete();
  EXPECT_TRUE(Drain().empty()) << "nothing completes before the run";
  ASSERT_EQ(S_OK, control_->Run());
  LONG code = -1;
  EXPECT_EQ(S_OK, events_->WaitForCompletion(0, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ((std::vector<std::pair<LONG, LONG_PTR>>{{EC_COMPLETE, 0}}), Drain());

  // Paused and run again after the end: complete again, without a second report.
  control_->Pause();
  control_->Run();
  EXPECT_EQ((std::vector<std::pair<LONG, LONG_PTR>>{{EC_COMPLETE, 0}}), Drain());

  // One renderer done while paused, the other during the run.
  control_->Stop();
  control_->Pause();
  a->SendComplete();
  control_->Run();
  EXPECT_TRUE(Drain().empty());
  b->SendComplete();
  EXPECT_EQ((std::vector<std::pair<LONG, LONG_PTR>>{{EC_COMPLETE, 0}}), Drain());

  // A stop forgets what was reported while paused.
  control_->Stop();
  control_->Pause();
  a->SendComplete();
  b->SendComplete();
  control_->Stop();
  control_->Run();
  EXPECT_TRUE(Drain().empty());
}

TEST_F(GraphEvents, DefaultHandledEventsAreConsumedUnlessCancelled) {
  TestFilter* r = AddRenderer("r");
  struct Case {
    LONG code;
    bool passes;
  } cases[] = {{EC_REPAINT, false}, {EC_ACTIVATE, false}, {EC_DISPLAY_CHANGED, false},
               {EC_ERRORABORT, true}, {EC_VIDEO_SIZE_CHANGED, true}, {EC_USER, true}};
  for (auto& c : cases) {
    r->Send(c.code, 0, 0);
    EXPECT_EQ(c.passes ? 1u : 0u, Drain().size()) << c.code;
    if (!c.passes) {
      EXPECT_EQ(S_OK, events_->CancelDefaultHandling(c.code));
      r->Send(c.code, 0, 0);
      EXPECT_EQ(1u, Drain().size()) << c.code;
      events_->RestoreDefaultHandling(c.code);
    }
  }
}

TEST_F(GraphEvents, EventHandleIsSignalledWhileEventsWait) {
  OAEVENT h = 0;
  ASSERT_EQ(S_OK, events_->GetEventHandle(&h));
  HANDLE event = reinterpret_cast<HANDLE>(h);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
  TestFilter* r = AddRenderer("r");
  r->Send(EC_USER, 0, 0);
  r->Send(EC_USER + 1, 0, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  LONG code;
  LONG_PTR p1, p2;
  events_->GetEvent(&code, &p1, &p2, 0);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  events_->GetEvent(&code, &p1, &p2, 0);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));

  // Notification off: nothing is queued at all.
  EXPECT_EQ(S_OK, events_->SetNotifyFlags(AM_MEDIAEVENT_NONOTIFY));
  LONG flags = 0;
  events_->GetNotifyFlags(&flags);
  EXPECT_EQ(AM_MEDIAEVENT_NONOTIFY, flags);
  r->Send(EC_USER, 0, 0);
  EXPECT_TRUE(Drain().empty());
  EXPECT_EQ(E_INVALIDARG, events_->SetNotifyFlags(5));
  events_->SetNotifyFlags(0);
}

TEST_F(GraphEvents, EveryEventPostsTheNotifyMessageToTheWindow) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"GraphEventsTestWindow";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, u"GraphEventsTestWindow", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, hwnd);
  TestFilter* r = AddRenderer("r");
  r->Send(EC_USER, 0, 0);  // waiting before the window is set: announced as well
  ASSERT_EQ(S_OK, events_->SetNotifyWindow(reinterpret_cast<OAHWND>(hwnd), 2024, 0x5A));
  std::thread streaming([&] {
    r->Send(EC_USER + 1, 0, 0);
    r->Send(EC_USER + 2, 0, 0);
  });
  streaming.join();
  int posted = 0;
  MSG msg;
  while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(2024u, msg.message);
    EXPECT_EQ(0x5A, msg.lParam);
    ++posted;
  }
  EXPECT_EQ(3, posted);
  EXPECT_EQ(3u, Drain().size());

  EXPECT_EQ(S_OK, events_->SetNotifyWindow(0, 0, 0));
  r->Send(EC_USER, 0, 0);
  EXPECT_FALSE(PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
}

TEST_F(GraphEvents, FreeEventParamsReleasesStringParameters) {
  TestFilter* r = AddRenderer("r");
  r->Send(EC_OLE_EVENT, reinterpret_cast<LONG_PTR>(SysAllocString(u"Caption")),
          reinterpret_cast<LONG_PTR>(SysAllocString(u"Text")));
  r->Send(EC_ERRORABORTEX, E_FAIL, reinterpret_cast<LONG_PTR>(SysAllocString(u"Why")));
  LONG code;
  LONG_PTR p1, p2;
  ASSERT_EQ(S_OK, events_->GetEvent(&code, &p1, &p2, 0));
  EXPECT_EQ(EC_OLE_EVENT, code);
  EXPECT_EQ(std::u16string(u"Text"), reinterpret_cast<BSTR>(p2));
  EXPECT_EQ(S_OK, events_->FreeEventParams(code, p1, p2));
  // The second one stays queued and goes with the graph (the sanitizer checks for leaks).
}

}  // namespace
