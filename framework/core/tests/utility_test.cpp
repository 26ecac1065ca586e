#include "core/utility.h"

#include <afxwin.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"

namespace {

using CZRGeneral::CZRVideoSize;

TEST(FitSizeToAspectTest, Cases) {
  struct Case {
    SIZE in, ratio, out;
  } cases[] = {
      {{640, 480}, {16, 9}, {640, 360}},
      {{640, 480}, {9, 16}, {270, 480}},
      {{640, 480}, {0, 0}, {640, 1}},   // zero divisor
      {{640, 480}, {4, 4}, {640, 640}},  // square: the height changes
      {{3, 480}, {1, 2}, {240, 480}},
      {{5, 5}, {3, 2}, {5, 3}},          // 3.33 rounds to 3
      {{7, 5}, {2, 1}, {7, 4}},          // 3.5 rounds up
      {{0, 480}, {16, 9}, {0, 1}},
  };
  for (const auto& c : cases) {
    SIZE s = c.in;
    FitSizeToAspect(s, c.ratio);
    EXPECT_EQ(s.cx, c.out.cx) << c.in.cx << "x" << c.in.cy << " " << c.ratio.cx << ":" << c.ratio.cy;
    EXPECT_EQ(s.cy, c.out.cy) << c.in.cx << "x" << c.in.cy << " " << c.ratio.cx << ":" << c.ratio.cy;
  }
}

std::vector<SmartPtr<CZRVideoSize>> Sizes(std::initializer_list<std::pair<int, int>> list) {
  std::vector<SmartPtr<CZRVideoSize>> v;
  for (auto [w, h] : list) v.emplace_back(new CZRVideoSize(w, h));
  return v;
}

TEST(FindBestAspectSizeTest, Cases) {
  auto qvga = Sizes({{176, 144}, {320, 240}, {640, 480}});
  EXPECT_EQ(FindBestAspectSize(qvga, 320, 240), 1);
  EXPECT_EQ(FindBestAspectSize(qvga, 640, 480), 2);
  EXPECT_EQ(FindBestAspectSize(qvga, 176, 144), 0);
  EXPECT_EQ(FindBestAspectSize({}, 320, 240), 0);
  // A zero target counts as 1 × 1; a tiny picture fits the smallest size best.
  EXPECT_EQ(FindBestAspectSize(qvga, 0, 0), 0);
  // Equal scores keep the earlier size.
  EXPECT_EQ(FindBestAspectSize(Sizes({{320, 240}, {320, 240}}), 320, 240), 0);
  // Wide target: 16:9 sizes beat 4:3 of similar area.
  EXPECT_EQ(FindBestAspectSize(Sizes({{640, 480}, {640, 360}}), 1280, 720), 1);
}

TEST(FindBestAspectSizeTest, LargeSizesDoNotOverflow) {
  // 3840 × 2160 × 1000 does not fit 32 bits; the exact match still wins.
  auto sizes = Sizes({{1920, 1080}, {3840, 2160}, {1280, 720}});
  EXPECT_EQ(FindBestAspectSize(sizes, 3840, 2160), 1);
  EXPECT_EQ(FindBestAspectSize(sizes, 1920, 1080), 0);
}

TEST(SimpleTimeEstTest, Estimates) {
  zrtest::ManualClockScope clock;
  CZRSimpleTimeEst est;
  EXPECT_EQ(est.GetRemaining(), 0);
  clock.Advance(60000);
  EXPECT_EQ(est.Update(25), 60);
  EXPECT_EQ(est.GetRemaining(), 180);
  clock.Advance(60000);
  EXPECT_EQ(est.Update(50), 120);
  EXPECT_EQ(est.GetRemaining(), 120);
  clock.Advance(1000);
  // An update of 0 restarts the clock.
  EXPECT_EQ(est.Update(0), 0);
  EXPECT_EQ(est.GetRemaining(), 0);
  clock.Advance(10000);
  EXPECT_EQ(est.Update(10), 10);
  EXPECT_EQ(est.GetRemaining(), 90);
  EXPECT_EQ(est.Update(-5), 10);
  EXPECT_EQ(est.GetRemaining(), 0);
}

// ---- keyboard ----

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ResetKeyboardState();
    static const bool registered = [] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "ZrUtilityKeys";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    hwnd_ = CreateWindowExA(0, "ZrUtilityKeys", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    win32::ResetKeyboardState();
  }
  // Delivers a key message the way the window layer does: queued as input, then taken.
  void Key(UINT msg, UINT vk, UINT scan, bool extended = false) {
    LPARAM l = 1 | LPARAM(scan) << 16 | (extended ? LPARAM(1) << 24 : 0);
    ASSERT_TRUE(win32::PostInputMessage(hwnd_, msg, vk, l));
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  HWND hwnd_ = nullptr;
};

TEST_F(KeyStateTest, ReadsKeysDownAtThisMoment) {
  EXPECT_FALSE(IsCtrlDown());
  EXPECT_FALSE(IsShiftDown());
  EXPECT_FALSE(IsKeyDown('A'));
  Key(WM_KEYDOWN, VK_CONTROL, 0x1D, true);  // right Ctrl
  EXPECT_TRUE(IsCtrlDown());
  EXPECT_FALSE(IsShiftDown());
  Key(WM_KEYDOWN, VK_SHIFT, 0x36);  // right Shift
  Key(WM_KEYDOWN, 'A', 0x1E);
  EXPECT_TRUE(IsShiftDown());
  EXPECT_TRUE(IsKeyDown('A'));
  EXPECT_TRUE(IsKeyDown(VK_RSHIFT));
  Key(WM_KEYUP, VK_CONTROL, 0x1D, true);
  Key(WM_KEYUP, 'A', 0x1E);
  EXPECT_FALSE(IsCtrlDown());
  EXPECT_TRUE(IsShiftDown());
  EXPECT_FALSE(IsKeyDown('A'));
  // A key pressed and let go before the look is not down.
  Key(WM_KEYDOWN, 'B', 0x30);
  Key(WM_KEYUP, 'B', 0x30);
  EXPECT_FALSE(IsKeyDown('B'));
}

// ---- shutting down ----

struct ShutdownRequest {
  int calls = 0;
  UINT flags = 0xFFFF;
  DWORD reason = 0xFFFF;
  bool privilegeEnabled = false;
};
ShutdownRequest g_shutdown;

bool ShutdownPrivilegeEnabled() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  // Enabling it again reports the previous state, which is then put back.
  TOKEN_PRIVILEGES tp = {}, previous = {};
  tp.PrivilegeCount = 1;
  LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid);
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  DWORD length = 0;
  AdjustTokenPrivileges(token, FALSE, &tp, sizeof(previous), &previous, &length);
  bool enabled = previous.PrivilegeCount == 0;
  AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
  CloseHandle(token);
  return enabled;
}

BOOL RecordingAgent(UINT flags, DWORD reason) {
  ++g_shutdown.calls;
  g_shutdown.flags = flags;
  g_shutdown.reason = reason;
  return TRUE;
}

BOOL RefusingAgent(UINT, DWORD) {
  ++g_shutdown.calls;
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

class ShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ResetTokenPrivileges();
    g_shutdown = ShutdownRequest();
  }
  void TearDown() override {
    win32::SetShutdownHandler(nullptr);
    win32::ResetTokenPrivileges();
  }
};

TEST_F(ShutdownTest, EnablesThePrivilegeAndAsksForAPlainShutdown) {
  ASSERT_FALSE(ShutdownPrivilegeEnabled());
  win32::SetShutdownHandler(RecordingAgent);
  EXPECT_TRUE(ShutdownWindows());
  EXPECT_EQ(g_shutdown.calls, 1);
  EXPECT_EQ(g_shutdown.flags, UINT(EWX_SHUTDOWN));
  EXPECT_EQ(g_shutdown.reason, 0u);
  EXPECT_TRUE(ShutdownPrivilegeEnabled());
}

TEST_F(ShutdownTest, RefusedRequestGivesFalse) {
  win32::SetShutdownHandler(RefusingAgent);
  EXPECT_FALSE(ShutdownWindows());
  EXPECT_EQ(g_shutdown.calls, 1);
}

TEST_F(ShutdownTest, DefaultAgentDoesNotTurnTheMachineOff) {
  zrtest::EnvVarScope allow("ZR_ALLOW_SHUTDOWN", nullptr);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(ShutdownWindows());
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_NE(log.find("ExitWindowsEx"), std::string::npos) << log;
}

}  // namespace

namespace {

// ---- PumpWaitingMessages ----

LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCCREATE)
    SetWindowLongPtrA(h, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams));
  auto* log = reinterpret_cast<std::vector<UINT>*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  if (log && m >= WM_KEYDOWN) log->push_back(m);
  return DefWindowProcA(h, m, w, l);
}

class PumpThread : public CWinThread {
 public:
  BOOL PreTranslateMessage(MSG* pMsg) override {
    pretranslated.push_back(pMsg->message);
    return swallow.count(pMsg->message) ? TRUE : FALSE;
  }
  BOOL OnIdle(LONG lCount) override {
    idle.push_back(lCount);
    return FALSE;
  }
  std::vector<UINT> pretranslated;
  std::set<UINT> swallow;
  std::vector<LONG> idle;
};

class PumpWaitingMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = RecordingProc;
      wc.lpszClassName = "ZrPumpWaitingTest";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    hwnd_ = CreateWindowExA(0, "ZrPumpWaitingTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, &received_);
    ASSERT_NE(hwnd_, nullptr);
    AfxGetModuleThreadState()->m_pCurrentWinThread = &thread_;
  }
  void TearDown() override {
    AfxGetModuleThreadState()->m_pCurrentWinThread = nullptr;
    DestroyWindow(hwnd_);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  std::vector<UINT> received_;
  HWND hwnd_ = nullptr;
  PumpThread thread_;
};

TEST_F(PumpWaitingMessagesTest, EmptiesTheQueueThroughTheThreadsPump) {
  thread_.swallow = {WM_USER + 2};
  ASSERT_TRUE(PostMessageA(hwnd_, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageA(hwnd_, WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostMessageA(hwnd_, WM_KEYDOWN, 'A', 0));
  ASSERT_TRUE(PostMessageA(hwnd_, WM_KICKIDLE, 0, 0));  // taken by the pump, never dispatched
  ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 3, 0, 0));
  PumpWaitingMessages();
  EXPECT_EQ(thread_.pretranslated, std::vector<UINT>({WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_CHAR, WM_USER + 3}));
  EXPECT_EQ(received_, std::vector<UINT>({WM_USER + 1, WM_KEYDOWN, WM_CHAR}));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(PumpWaitingMessagesTest, EmptyQueueReturnsAtOnce) {
  PumpWaitingMessages();
  EXPECT_TRUE(thread_.pretranslated.empty());
  EXPECT_TRUE(thread_.idle.empty());
  EXPECT_TRUE(received_.empty());
}

TEST_F(PumpWaitingMessagesTest, WithoutThreadObjectNothingIsPumped) {
  AfxGetModuleThreadState()->m_pCurrentWinThread = nullptr;
  ASSERT_TRUE(PostMessageA(hwnd_, WM_USER + 1, 0, 0));
  PumpWaitingMessages();
  EXPECT_TRUE(received_.empty());
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_USER + 1));
}

TEST_F(PumpWaitingMessagesTest, QuitMessageIsLeftForTheLoop) {
  ASSERT_TRUE(PostMessageA(hwnd_, WM_USER + 1, 0, 0));
  PostQuitMessage(4);
  PumpWaitingMessages();
  EXPECT_EQ(received_, std::vector<UINT>({WM_USER + 1}));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, WPARAM(4));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

}  // namespace

namespace {

// ---- GetTextExtentInWnd ----

LRESULT CALLBACK FontProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_GETFONT) return LRESULT(GetWindowLongPtrA(h, GWLP_USERDATA));
  return DefWindowProcA(h, m, w, l);
}

TEST(GetTextExtentInWndTest, MeasuresInTheFontTheWindowReports) {
  ASSERT_TRUE(zr::ui::Initialize());
  WNDCLASSA wc = {};
  wc.lpfnWndProc = FontProc;
  wc.lpszClassName = "ZrTextExtentTest";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "ZrTextExtentTest", "", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  HFONT big = CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
  // The reference: the same text measured on a memory DC holding each font.
  auto reference = [](HGDIOBJ font, const char* text) {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, font);
    SIZE s{};
    GetTextExtentPoint32A(dc, text, int(std::strlen(text)), &s);
    DeleteDC(dc);
    return s;
  };
  SIZE plain = GetTextExtentInWnd(hwnd, "Title text");
  SIZE expectPlain = reference(GetStockObject(DEFAULT_GUI_FONT), "Title text");
  EXPECT_EQ(plain.cx, expectPlain.cx);
  EXPECT_EQ(plain.cy, expectPlain.cy);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(big));
  SIZE large = GetTextExtentInWnd(hwnd, "Title text");
  SIZE expectLarge = reference(big, "Title text");
  EXPECT_EQ(large.cx, expectLarge.cx);
  EXPECT_EQ(large.cy, expectLarge.cy);
  EXPECT_GT(large.cx, plain.cx);
  SIZE none = GetTextExtentInWnd(hwnd, "");
  EXPECT_EQ(none.cx, 0);
  DestroyWindow(hwnd);
  SIZE gone = GetTextExtentInWnd(hwnd, "x");
  EXPECT_EQ(gone.cx, 0);
  DeleteObject(big);
  UnregisterClassA("ZrTextExtentTest", nullptr);
  zr::ui::Shutdown();
}

}  // namespace
