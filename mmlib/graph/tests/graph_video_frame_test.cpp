// The frame window that hosts the video, full-screen playback (the library's own window with a
// mixing renderer, the renderer's mode otherwise) and the monitor list the window is placed by.
#include "graph_test_support.h"
#include "sync_test_filters.h"

#include <windows.h>

using namespace graphtest;

namespace {

// Answers IVMRFilterConfig, which is all the builder asks of a mixing renderer.
class FakeMixingRenderer final : public OnePinFilter, public IVMRFilterConfig {
 public:
  FakeMixingRenderer() : OnePinFilter(TEXT("Fake mixer"), GUID_NULL, true) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Only this interface is handled here. It has to be caught before the base class, which
    // answers the remaining requests.
    if (IsEqualIID(riid, IID_IVMRFilterConfig)) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
    return OnePinFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP SetImageCompositor(IVMRImageCompositor*) override { return E_NOTIMPL; }
  STDMETHODIMP SetNumberOfStreams(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetNumberOfStreams(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetRenderingPrefs(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetRenderingPrefs(DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP SetRenderingMode(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetRenderingMode(DWORD*) override { return E_NOTIMPL; }
};

// Counts the callbacks instead of setting flags, so a test can tell one close report from two. It
// must outlive the window that reports to it.
class Notifications final : public IFullScreenWndNotifications {
 public:
  void OnFullScreenClosed() override { ++closed; }
  void OnDisplayChange() override { ++displayChanges; }
  int closed = 0, displayChanges = 0;
};

win32::DisplayMonitor Monitor(const char16_t* name, RECT r, bool primary) {
  win32::DisplayMonitor m;
  m.rect = r;
  // The work area equals the whole monitor, as if there were no taskbar.
  m.work = r;
  m.name = name;
  m.primary = primary;
  return m;
}

// The first monitor is 800 by 600 at the origin. The second is 640 by 480, lies up and to the left
// at negative coordinates, and meets the first only at the point (0, 0).
const RECT kFirst{0, 0, 800, 600};
const RECT kSecond{-640, -480, 0, 0};

// RECT has no comparison of its own; as a vector it can be compared by EXPECT_EQ and is printed
// when a check fails.
std::vector<LONG> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

RECT WindowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

class VideoFrame : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // The plain default procedure gives the tests a known address to look for when they check that
    // the subclass has been removed.
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZRTestVideoFrame";
    // The class is never unregistered, so from the second test on it already exists. The result is
    // therefore not checked.
    RegisterClassExW(&wc);
    win32::SetDisplayMonitors({Monitor(u"\\\\.\\DISPLAY1", kFirst, true), Monitor(u"\\\\.\\DISPLAY2", kSecond, false)});
  }
  void TearDown() override {
    for (HWND w : windows_)
      if (IsWindow(w)) DestroyWindow(w);
    // The base teardown releases the builder, so it runs after the frames are gone but while the
    // test's monitors are still set.
    GraphTest::TearDown();
    win32::SetDisplayMonitors({});
  }
  // The size is that of the whole window, so the client area is smaller by the borders and
  // caption. The handle is remembered for TearDown.
  HWND Frame(int x, int y, int w, int h) {
    HWND hwnd = CreateWindowExW(0, u"ZRTestVideoFrame", u"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h, nullptr,
                                nullptr, nullptr, nullptr);
    windows_.push_back(hwnd);
    return hwnd;
  }
  // A graph playing a clip into the system video renderer (and, when asked, holding a mixing
  // renderer).
  CGraphRef<IVideoWindow> GraphWithRenderer(bool mixer) {
    // The checks are EXPECT and not ASSERT, because ASSERT needs a function returning void. After
    // a failure the code goes on, and the caller should test the returned window.
    EXPECT_EQ(S_OK, builder_->CreateGraph());
    CGraphRef<IBaseFilter> renderer = CreateFilter(CLSID_VideoRenderer);
    // Added before rendering so that the graph manager connects the clip to this renderer, the one
    // whose IVideoWindow is returned, instead of picking another.
    EXPECT_EQ(S_OK, builder_->GetGraph()->AddFilter(renderer.get(), u"Video Renderer"));
    std::string clip = ClipPath(Clip::Mp4Video);
    EXPECT_FALSE(clip.empty());
    EXPECT_TRUE(SUCCEEDED(builder_->GetGraph()->RenderFile(Wide(clip).c_str(), nullptr)));
    if (mixer) {
      CGraphRef<IBaseFilter> vmr(new FakeMixingRenderer);
      // Added after rendering, so the clip is already connected and the mixer stays unconnected;
      // its presence in the graph is what matters.
      EXPECT_EQ(S_OK, builder_->GetGraph()->AddFilter(vmr.get(), u"Mixer"));
    }
    CGraphRef<IVideoWindow> window;
    renderer->QueryInterface(IID_IVideoWindow, window.put_void());
    return window;
  }
  std::vector<HWND> windows_;
};

// ---- monitors and the full-screen window ----

TEST_F(VideoFrame, TheFullScreenWindowCoversTheMonitorOfTheWindow) {
  // The expected monitor is the one with the larger overlap. In the third case the window covers
  // 600 by 300 on the second monitor and only 50 by 20 on the first, so the second wins. In the
  // second case it covers 500 by 290 of the first and nothing of the second.
  struct Case {
    const char* what;
    RECT window;  // none when empty
    RECT expected;
  } cases[] = {
      {"on the second monitor, at negative coordinates", {-500, -400, -100, -100}, kSecond},
      {"straddling, mostly on the first", {-100, 10, 500, 300}, kFirst},
      {"straddling, mostly on the second", {-600, -300, 50, 20}, kSecond},
      {"no window", {}, kFirst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner = nullptr;
    // The empty rectangle of the last case makes no frame, so the owner stays null and the primary
    // monitor is expected.
    if (c.window.right > c.window.left)
      owner = Frame(c.window.left, c.window.top, c.window.right - c.window.left, c.window.bottom - c.window.top);
    Notifications n;
    CZRFullScreenWnd* w = CreateFullScreenWindow(owner, &n);
    ASSERT_TRUE(w);
    HWND hwnd = w->GetHwnd();
    EXPECT_EQ(Corners(c.expected), Corners(WindowRect(hwnd)));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // The window needs the focus to receive the keys that end it.
    EXPECT_EQ(hwnd, GetFocus());
    EXPECT_EQ(owner, GetWindow(hwnd, GW_OWNER));
    // Posted and not sent, so the close runs inside PumpMessages, as it would in a program's
    // message loop. After that only the handle and the counter are looked at.
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    PumpMessages();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(1, n.closed);
  }
}

TEST_F(VideoFrame, EscClickAndCloseEachEndTheWindowOnceOtherKeysDoNothing) {
  struct Case {
    UINT msg;
    WPARAM wParam;
    bool ends;
  } cases[] = {
      {WM_KEYDOWN, VK_ESCAPE, true}, {WM_LBUTTONDOWN, MK_LBUTTON, true}, {WM_CLOSE, 0, true},
      {WM_KEYDOWN, VK_RETURN, false}, {WM_KEYDOWN, 'A', false},         {WM_RBUTTONDOWN, MK_RBUTTON, false},
  };
  for (const Case& c : cases) {
    // Puts message and key into one number for the trace: WM_KEYDOWN is 256 and VK_ESCAPE 27, so
    // that case reads 256027.
    SCOPED_TRACE(c.msg * 1000 + c.wParam);
    Notifications n;
    CZRFullScreenWnd* w = CreateFullScreenWindow(nullptr, &n);
    ASSERT_TRUE(w);
    HWND hwnd = w->GetHwnd();
    PostMessageW(hwnd, c.msg, c.wParam, 0);
    PumpMessages();
    EXPECT_EQ(!c.ends, bool(IsWindow(hwnd)));
    EXPECT_EQ(c.ends ? 1 : 0, n.closed);
    // The window has outlived the input. It must still pass on a display change, and destroying it
    // directly must report the close once, just as the ending inputs do.
    if (!c.ends) {
      SendMessageW(hwnd, WM_DISPLAYCHANGE, 32, 0);
      EXPECT_EQ(1, n.displayChanges);
      DestroyWindow(hwnd);
      EXPECT_EQ(1, n.closed);
    }
  }
}

TEST_F(VideoFrame, AMonitorAddedOrRemovedAfterTheFirstUseIsSeen) {
  win32::SetDisplayMonitors({Monitor(u"\\\\.\\DISPLAY1", kFirst, true)});
  CZRMonitorsData* list = GetMonitorsData();
  // Starts the list from the single monitor set above, whatever it held before.
  list->Refresh();
  ASSERT_EQ(1u, list->GetCount());
  // These coordinates lie on no monitor yet, so the lookup has to fall back to the first.
  HWND onSecond = Frame(-500, -400, 100, 100);
  CZRMonitorData* m = list->FindMonitor(onSecond);
  ASSERT_TRUE(m);
  EXPECT_EQ(Corners(kFirst), (std::vector<LONG>{m->m_left, m->m_top, m->m_right, m->m_bottom}));
  // FindMonitor returns a counted object, so each result is released before m is used again.
  m->Release();

  win32::SetDisplayMonitors({Monitor(u"\\\\.\\DISPLAY1", kFirst, true), Monitor(u"\\\\.\\DISPLAY2", kSecond, false)});
  // There is no Refresh before this call or the one after the removal: the lookup itself must
  // notice the changed monitors. The window has not moved, so only the list can change the answer.
  m = list->FindMonitor(onSecond);
  ASSERT_TRUE(m);
  EXPECT_EQ(Corners(kSecond), (std::vector<LONG>{m->m_left, m->m_top, m->m_right, m->m_bottom}));
  EXPECT_EQ(2u, list->GetCount());
  m->Release();

  win32::SetDisplayMonitors({Monitor(u"\\\\.\\DISPLAY1", kFirst, true)});
  m = list->FindMonitor(onSecond);
  ASSERT_TRUE(m);
  EXPECT_EQ(Corners(kFirst), (std::vector<LONG>{m->m_left, m->m_top, m->m_right, m->m_bottom}));
  EXPECT_EQ(1u, list->GetCount());
  m->Release();
  list->Release();
}

// ---- the frame window ----

TEST_F(VideoFrame, TheFrameWindowOwnsTheVideoAndKeepsItLaidOut) {
  CGraphRef<IVideoWindow> video = GraphWithRenderer(false);
  ASSERT_TRUE(video);
  HWND frame = Frame(10, 10, 320, 240);
  EXPECT_EQ(S_OK, builder_->SetVideoWindowFrame(frame));
  HWND got = nullptr;
  EXPECT_EQ(S_OK, builder_->GetVideoWindowFrame(&got));
  EXPECT_EQ(frame, got);
  EXPECT_EQ(E_POINTER, builder_->GetVideoWindowFrame(nullptr));
  EXPECT_EQ(frame, builder_->GetVideoOwner());
  EXPECT_TRUE(GetWindowLongPtrW(frame, GWL_STYLE) & WS_CLIPCHILDREN);
  // The starting values differ from the expected ones, so a getter that writes nothing is caught.
  // That is why autoShow starts at -1: OAFALSE is 0.
  OAHWND drain = 0;
  LONG style = 0, visible = 0, autoShow = -1;
  video->get_MessageDrain(&drain);
  video->get_WindowStyle(&style);
  video->get_Visible(&visible);
  video->get_AutoShow(&autoShow);
  // The renderer forwards mouse and keyboard messages to its drain, so input over the video
  // reaches the builder's event window.
  EXPECT_EQ(builder_->GetEventWindow(), reinterpret_cast<HWND>(drain));
  EXPECT_EQ(LONG(0x46000000), style);
  EXPECT_EQ(OATRUE, visible);
  EXPECT_EQ(OAFALSE, autoShow);

  // The same window again changes nothing and does not hide the video.
  EXPECT_EQ(S_OK, builder_->SetVideoWindowFrame(frame));
  video->get_Visible(&visible);
  EXPECT_EQ(OATRUE, visible);

  // The frame's size reaches the video through the subclass.
  builder_->SetVideoSizeFlags(0x00F, FALSE);  // shrink and stretch to the client
  // SWP_NOMOVE makes the two zeros count for nothing; only the outer size becomes 200 by 100. The
  // video is then compared with the client area and not with these numbers.
  SetWindowPos(frame, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
  PumpMessages();
  LONG l = 0, t = 0, w = 0, h = 0;
  video->GetWindowPosition(&l, &t, &w, &h);
  RECT client{};
  GetClientRect(frame, &client);
  EXPECT_LT(client.right, 200);  // the frame's borders and caption are outside the client
  EXPECT_EQ(client.right, w);
  EXPECT_EQ(client.bottom, h);

  // No frame: no owner, no drain, hidden; the window has its own procedure back.
  EXPECT_EQ(S_OK, builder_->SetVideoWindowFrame(nullptr));
  // Starts nonzero so that the zero expected below must have been written; drain and visible still
  // hold nonzero values from the checks above.
  OAHWND owner = 1;
  video->get_Owner(&owner);
  video->get_MessageDrain(&drain);
  video->get_Visible(&visible);
  EXPECT_EQ(0, owner);
  EXPECT_EQ(0, drain);
  EXPECT_EQ(OAFALSE, visible);
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&DefWindowProcW), GetWindowLongPtrW(frame, GWLP_WNDPROC));
}

TEST_F(VideoFrame, WithoutAVideoWindowTheCallsGiveNoInterface) {
  // Starts as on, so the check below proves that the failing call still writes OAFALSE.
  LONG on = 1;
  EXPECT_EQ(E_NOINTERFACE, builder_->ShowVideoWindow(TRUE));
  EXPECT_EQ(E_NOINTERFACE, builder_->SetFullScreenMode(OATRUE));
  EXPECT_EQ(E_NOINTERFACE, builder_->GetFullScreenMode(&on));
  EXPECT_EQ(OAFALSE, on);
  EXPECT_EQ(E_POINTER, builder_->GetFullScreenMode(nullptr));
  // Clearing the frame succeeds even with no graph created, so a caller can do it at any point.
  EXPECT_EQ(S_OK, builder_->SetVideoWindowFrame(nullptr));
}

TEST_F(VideoFrame, WithoutAMixerFullScreenIsTheRenderersOwnMode) {
  CGraphRef<IVideoWindow> video = GraphWithRenderer(false);
  HWND frame = Frame(10, 10, 320, 240);
  builder_->SetVideoWindowFrame(frame);
  EXPECT_EQ(S_OK, builder_->SetFullScreenMode(OATRUE));
  LONG mode = 0, on = 0;
  // Asks the renderer directly, next to the builder's own answer, to show that the mode was really
  // passed on.
  video->get_FullScreenMode(&mode);
  EXPECT_EQ(OATRUE, mode);
  EXPECT_EQ(S_OK, builder_->GetFullScreenMode(&on));
  EXPECT_EQ(OATRUE, on);
  EXPECT_EQ(S_OK, builder_->SetFullScreenMode(0x10000)) << "low 16 bits of 0 count as off";
  video->get_FullScreenMode(&mode);
  EXPECT_EQ(OAFALSE, mode);
  // In this mode the renderer changes by itself, so the builder's frame stays the same throughout.
  EXPECT_EQ(frame, builder_->GetVideoWindowFrame());
}

TEST_F(VideoFrame, WithAMixerFullScreenIsTheLibrarysOwnWindow) {
  CGraphRef<IVideoWindow> video = GraphWithRenderer(true);
  ASSERT_TRUE(builder_->HasVideoMixingRenderer());
  // It spans -500 to -180 across and -400 to -160 down, wholly inside the second monitor, so the
  // full-screen window must open there and not on the primary one.
  HWND frame = Frame(-500, -400, 320, 240);  // on the second monitor
  builder_->SetVideoWindowFrame(frame);
  builder_->SetVideoSizeFlags(0x11, FALSE);

  EXPECT_EQ(S_OK, builder_->SetFullScreenMode(OATRUE));
  // While full screen is on, this returns the library's window in place of the frame.
  HWND full = builder_->GetVideoWindowFrame();
  ASSERT_NE(frame, full);
  EXPECT_EQ(Corners(kSecond), Corners(WindowRect(full)));
  EXPECT_EQ(full, builder_->GetVideoOwner());
  EXPECT_EQ(S_OK, builder_->SetFullScreenMode(OATRUE)) << "a second time: the same window";
  EXPECT_EQ(full, builder_->GetVideoWindowFrame());
  // The mode starts as on, so the OAFALSE expected from the renderer has to be written by the
  // call.
  LONG on = 0, mode = OATRUE;
  EXPECT_EQ(S_OK, builder_->GetFullScreenMode(&on));
  EXPECT_EQ(OATRUE, on);
  video->get_FullScreenMode(&mode);
  EXPECT_EQ(OAFALSE, mode) << "the renderer's own mode is not used";
  LONG l = 0, t = 0, w = 0, h = 0;
  video->GetWindowPosition(&l, &t, &w, &h);
  // The second monitor runs from -640 to 0, which gives the width of 640; the frame is only 320
  // wide.
  EXPECT_EQ(640, w) << "laid out in the whole monitor";

  // Esc ends it and the video goes back to its frame with the size bits it had.
  PostMessageW(full, WM_KEYDOWN, VK_ESCAPE, 0);
  // The key is only queued until this point. Closing, and the return of the video to its frame,
  // happen during the pump.
  PumpMessages();
  EXPECT_FALSE(IsWindow(full));
  EXPECT_EQ(frame, builder_->GetVideoWindowFrame());
  EXPECT_EQ(frame, builder_->GetVideoOwner());
  EXPECT_EQ(S_OK, builder_->GetFullScreenMode(&on));
  EXPECT_EQ(OAFALSE, on);

  // Off closes the window through WM_CLOSE.
  EXPECT_EQ(S_OK, builder_->SetFullScreenMode(OATRUE));
  // Read again because the earlier window is destroyed and its handle no longer counts.
  full = builder_->GetVideoWindowFrame();
  EXPECT_EQ(S_OK, builder_->SetFullScreenMode(OAFALSE));
  // The window is checked only after pumping, so the close may arrive as a queued message.
  PumpMessages();
  EXPECT_FALSE(IsWindow(full));
  EXPECT_EQ(frame, builder_->GetVideoWindowFrame());
}

TEST_F(VideoFrame, AFullScreenWindowEnteredWithoutAFrameIsForgottenWhenItCloses) {
  CGraphRef<IVideoWindow> video = GraphWithRenderer(true);
  EXPECT_EQ(S_OK, builder_->SetFullScreenMode(OATRUE));
  // No frame was ever set, so this is the only window the builder knows.
  HWND full = builder_->GetVideoWindowFrame();
  ASSERT_TRUE(IsWindow(full));
  PostMessageW(full, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  PumpMessages();
  LONG on = OATRUE;
  EXPECT_EQ(S_OK, builder_->GetFullScreenMode(&on));
  EXPECT_EQ(OAFALSE, on);
  // With no frame to return to, the result must be null and not the handle of the destroyed
  // window.
  EXPECT_EQ(nullptr, builder_->GetVideoWindowFrame());
}

TEST_F(VideoFrame, ABuilderReleasedInFullScreenClosesItsWindowWithoutBeingCalledBack) {
  CGraphRef<IVideoWindow> video = GraphWithRenderer(true);
  HWND frame = Frame(10, 10, 320, 240);
  builder_->SetVideoWindowFrame(frame);
  EXPECT_EQ(S_OK, builder_->SetFullScreenMode(OATRUE));
  HWND full = builder_->GetVideoWindowFrame();
  // The test's own reference to the renderer goes first, so it does not keep part of the graph
  // alive past the release.
  video = CGraphRef<IVideoWindow>();
  builder_->ReleaseGraph();  // the graph holds its site
  // Zero shows that the fixture's reference was the last one, so neither the graph nor the
  // full-screen window still holds the builder.
  EXPECT_EQ(0u, builder_->Release());
  // Tells TearDown to skip the builder, which no longer exists.
  builder_ = nullptr;
  // Whatever the closing window left in the queue is handled here with the builder already
  // destroyed, so a call back into it would show up now.
  PumpMessages();
  EXPECT_FALSE(IsWindow(full));
  // The frame outlives the builder, so it must have its own procedure back; otherwise its next
  // message would go to the subclass of a destroyed object.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&DefWindowProcW), GetWindowLongPtrW(frame, GWLP_WNDPROC));
}

}  // namespace
