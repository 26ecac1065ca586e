/*
 * Checks the helper functions for sizes, time estimates, keys, shutdown, message pumping and text,
 * then icons, image lists, RGB bitmaps and the focus watcher. Most tests work through the window
 * layer: they post messages and look at what arrives, or draw on a memory DC and read pixels back.
 * Fixtures register their window class once and build new windows for each test. Keyboard state,
 * token privileges, the shutdown handler and the current thread object are shared by the whole
 * process, so fixtures put them back in TearDown.
 */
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
  // A ratio at least as wide as high keeps the width: 640 wide at 16:9 gives 640 * 9 / 16 = 360. A
  // taller ratio keeps the height: 480 high at 9:16 gives 480 * 9 / 16 = 270. The result may be
  // larger than the input, as 3 x 480 at 1:2 shows, and a computed side is at least 1.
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
    // The size is changed in place, so work on a copy and keep the input for the failure message.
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

// The result is an index into the list. In the wide case 640 x 480 has more of the target's area
// than 640 x 360, yet the second wins because its shape fits.
TEST(FindBestAspectSizeTest, Cases) {
  auto qvga = Sizes({{176, 144}, {320, 240}, {640, 480}});
  EXPECT_EQ(FindBestAspectSize(qvga, 320, 240), 1);
  EXPECT_EQ(FindBestAspectSize(qvga, 640, 480), 2);
  EXPECT_EQ(FindBestAspectSize(qvga, 176, 144), 0);
  // An empty list also gives 0, so the caller has to check for emptiness before using the index.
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
  // The product is 8,294,400,000, while 32 bits end at 4,294,967,295.
  EXPECT_EQ(FindBestAspectSize(sizes, 3840, 2160), 1);
  // The largest size does not win by default: the smaller target picks its own match.
  EXPECT_EQ(FindBestAspectSize(sizes, 1920, 1080), 0);
}

TEST(SimpleTimeEstTest, Estimates) {
  // Made before the estimator, which counts from its construction.
  zrtest::ManualClockScope clock;
  CZRSimpleTimeEst est;
  EXPECT_EQ(est.GetRemaining(), 0);
  clock.Advance(60000);
  // Update takes a percentage and returns the elapsed seconds. GetRemaining scales them: 60 s for
  // 25 % leaves 60 * 75 / 25 = 180 s.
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
  // Only the 10 s since the restart count: 10 * 90 / 10 = 90 s remain.
  EXPECT_EQ(est.Update(10), 10);
  EXPECT_EQ(est.GetRemaining(), 90);
  // A negative percentage still returns the elapsed time but leaves no estimate, and the clock is
  // not restarted.
  EXPECT_EQ(est.Update(-5), 10);
  EXPECT_EQ(est.GetRemaining(), 0);
}

// ---- keyboard ----

LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Gives each test a message-only window to send keys to and a keyboard with nothing held down.
class KeyStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ResetKeyboardState();
    // A static local registers the class once per process, since registering the same name again
    // would fail.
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
    // The layout of a key message: repeat count 1 in the low word, the scan code from bit 16, the
    // extended flag in bit 24. Right Ctrl, scan code 0x1D, becomes 0x011D0001.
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
  // Both Shift keys send VK_SHIFT and neither is extended. Only the scan code tells them apart,
  // which the VK_RSHIFT check below relies on.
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
  // Starting values that no test expects, so a handler that was never called cannot pass for a
  // request with reason 0.
  UINT flags = 0xFFFF;
  DWORD reason = 0xFFFF;
  bool privilegeEnabled = false;
};
// Global because the handlers are plain functions with no argument to carry state. SetUp resets it
// for each test.
ShutdownRequest g_shutdown;

// Tells whether the process token has the shutdown privilege on, by switching it on and seeing
// whether that changed anything. A token that cannot be opened counts as not enabled.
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
  // The previous state lists only privileges that the call changed. An empty list means it was on
  // already, and one entry means it was off until now.
  bool enabled = previous.PrivilegeCount == 0;
  // Undoes the change, so asking does not leave the privilege on for the code under test.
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
  // Fails the way a system call does, with FALSE and a last error.
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

// Starts each test with the token's original privileges and an empty record, and takes the handler
// out again afterwards. The test of the default agent needs that, since it installs none.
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
  // Without this the last check would prove nothing, as the privilege might have been on from the
  // start.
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
  // One call only: a refusal is not tried again.
  EXPECT_EQ(g_shutdown.calls, 1);
}

TEST_F(ShutdownTest, DefaultAgentDoesNotTurnTheMachineOff) {
  // No power service on this bus: the request is refused and said so.
  zrtest::EnvVarScope system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zr-system-bus");
  ::testing::internal::CaptureStderr();
  // The refusal shows in three places: the return value, the last error and a line on stderr that
  // names the call.
  EXPECT_FALSE(ShutdownWindows());
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_NE(log.find("ExitWindowsEx"), std::string::npos) << log;
}

}  // namespace

namespace {

// ---- PumpWaitingMessages ----

LRESULT CALLBACK RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The creation parameter is the test's vector. It is stored with the window here, and messages
  // that come earlier find a null pointer and are not logged.
  if (m == WM_NCCREATE)
    SetWindowLongPtrA(h, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(l)->lpCreateParams));
  auto* log = reinterpret_cast<std::vector<UINT>*>(GetWindowLongPtrA(h, GWLP_USERDATA));
  // Messages below WM_KEYDOWN, such as those sent while a window is created and destroyed, would
  // clutter the log. Key, character and WM_USER messages lie at or above it.
  if (log && m >= WM_KEYDOWN) log->push_back(m);
  return DefWindowProcA(h, m, w, l);
}

// Stands in for the application's thread object and records what the pump passes to it. TRUE from
// PreTranslateMessage means the message is dealt with and must not be dispatched.
class PumpThread : public CWinThread {
 public:
  BOOL PreTranslateMessage(MSG* pMsg) override {
    pretranslated.push_back(pMsg->message);
    return swallow.count(pMsg->message) ? TRUE : FALSE;
  }
  BOOL OnIdle(LONG lCount) override {
    idle.push_back(lCount);
    // FALSE asks for no further idle calls.
    return FALSE;
  }
  std::vector<UINT> pretranslated;
  std::set<UINT> swallow;
  std::vector<LONG> idle;
};

// Installs a recording thread object as MFC's current thread and a window that logs what is
// dispatched. Comparing the two logs shows where each message stopped.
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
    // PumpWaitingMessages works through the thread object registered here, and does nothing
    // without one.
    AfxGetModuleThreadState()->m_pCurrentWinThread = &thread_;
  }
  void TearDown() override {
    // Cleared first, because thread_ dies with the fixture and must not stay registered.
    AfxGetModuleThreadState()->m_pCurrentWinThread = nullptr;
    DestroyWindow(hwnd_);
    MSG msg;
    // Throws away whatever a test left queued, so the next one starts with an empty queue.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // The window keeps this vector's address, so the window has to be destroyed before the fixture
  // goes.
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
  // WM_CHAR was not posted: translating WM_KEYDOWN produced it, and it comes ahead of the thread
  // message already waiting. WM_KICKIDLE never gets as far as PreTranslateMessage.
  EXPECT_EQ(thread_.pretranslated, std::vector<UINT>({WM_USER + 1, WM_USER + 2, WM_KEYDOWN, WM_CHAR, WM_USER + 3}));
  // The swallowed message is missing, and so is WM_USER + 3, which was posted to the thread and
  // has no window.
  EXPECT_EQ(received_, std::vector<UINT>({WM_USER + 1, WM_KEYDOWN, WM_CHAR}));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(PumpWaitingMessagesTest, EmptyQueueReturnsAtOnce) {
  PumpWaitingMessages();
  EXPECT_TRUE(thread_.pretranslated.empty());
  // Finding nothing to do does not count as idle time, so OnIdle is not called.
  EXPECT_TRUE(thread_.idle.empty());
  EXPECT_TRUE(received_.empty());
}

TEST_F(PumpWaitingMessagesTest, WithoutThreadObjectNothingIsPumped) {
  AfxGetModuleThreadState()->m_pCurrentWinThread = nullptr;
  ASSERT_TRUE(PostMessageA(hwnd_, WM_USER + 1, 0, 0));
  PumpWaitingMessages();
  EXPECT_TRUE(received_.empty());
  MSG msg;
  // The message is still queued, so the call returned without taking it and did not wait for the
  // queue to empty.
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
  // The outer loop ends only if it sees WM_QUIT itself, so the helper stops there and leaves the
  // message with its exit code in wParam.
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, WPARAM(4));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

}  // namespace

namespace {

// ---- GetTextExtentInWnd ----

LRESULT CALLBACK FontProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The user data is 0 until the test stores a font, and a window that answers 0 reports no font.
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
  // A negative height asks for a character height of 30 pixels rather than a cell height.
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
  // With no font reported, the text is measured in DEFAULT_GUI_FONT.
  SIZE expectPlain = reference(GetStockObject(DEFAULT_GUI_FONT), "Title text");
  EXPECT_EQ(plain.cx, expectPlain.cx);
  EXPECT_EQ(plain.cy, expectPlain.cy);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(big));
  SIZE large = GetTextExtentInWnd(hwnd, "Title text");
  SIZE expectLarge = reference(big, "Title text");
  EXPECT_EQ(large.cx, expectLarge.cx);
  EXPECT_EQ(large.cy, expectLarge.cy);
  // Guards the comparisons above: had both fonts given the same width, they would not show that
  // the window's font is used.
  EXPECT_GT(large.cx, plain.cx);
  SIZE none = GetTextExtentInWnd(hwnd, "");
  EXPECT_EQ(none.cx, 0);
  DestroyWindow(hwnd);
  // The handle is no longer valid, and the result is a width of 0 instead of a failure.
  SIZE gone = GetTextExtentInWnd(hwnd, "x");
  EXPECT_EQ(gone.cx, 0);
  // Deleted only after the window that reported it is gone.
  DeleteObject(big);
  UnregisterClassA("ZrTextExtentTest", nullptr);
  zr::ui::Shutdown();
}

}  // namespace

// ---- pictures: bitmap icons, 24-bit bitmaps, image lists ----

#include "core/focus_watcher.h"
#include "storage/rgb_bitmap.h"

#include "archive_util.h"

namespace {

constexpr UINT kIdIconBitmap = 7001;  // 8 x 8, red with a mask-coloured corner
constexpr UINT kIdStripBitmap = 7002;  // three 2 x 2 images
// The mask colour: where a source bitmap has it, the icon or image must let the background
// through.
const COLORREF kGrey = RGB(192, 192, 192);
const COLORREF kWhite = RGB(255, 255, 255);

// A 24-bit bottom-up packed DIB of the rows given top to bottom.
std::vector<BYTE> PackedDibOf(const std::vector<std::vector<COLORREF>>& rows) {
  // The width is taken from the first row, so there must be at least one row and all must be
  // equally long.
  const int w = int(rows[0].size()), h = int(rows.size());
  // Rows are padded to a multiple of 4 bytes: 6 pixels take 18 bytes, and (144 + 31) / 32 * 4
  // gives 20.
  const int stride = ((w * 24 + 31) / 32) * 4;
  BITMAPINFOHEADER hdr{sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  std::vector<BYTE> out(sizeof hdr + size_t(stride) * h);
  std::memcpy(out.data(), &hdr, sizeof hdr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The positive height in the header means the bottom row comes first, so row y goes to place
      // h - 1 - y. Each pixel is stored blue, green, red.
      BYTE* p = out.data() + sizeof hdr + size_t(stride) * (h - 1 - y) + 3 * x;
      p[0] = GetBValue(rows[y][x]);
      p[1] = GetGValue(rows[y][x]);
      p[2] = GetRValue(rows[y][x]);
    }
  return out;
}

std::vector<std::vector<COLORREF>> IconRows() {
  std::vector<std::vector<COLORREF>> rows(8, std::vector<COLORREF>(8, RGB(255, 0, 0)));
  // Three pixels in an L shape, so a picture that is flipped or stretched wrongly shows up.
  rows[0][0] = rows[0][1] = rows[1][0] = kGrey;
  return rows;
}

const COLORREF kR = RGB(255, 0, 0), kG = RGB(0, 255, 0), kB = RGB(0, 0, 255);
// Columns 0 and 1 are the red image, 2 and 3 the blue one, 4 and 5 the green one. Only the blue
// one has a mask-coloured pixel, at its top left.
const std::vector<std::vector<COLORREF>> kStrip = {{kR, kR, kGrey, kB, kG, kG}, {kR, kR, kB, kB, kG, kG}};

// Only its address is used, to register the resources under.
int g_pictureResourceAnchor;

// A white memory DC of the size.
class PictureCanvas {
 public:
  PictureCanvas(int w, int h) : dc(CreateCompatibleDC(nullptr)), bitmap(CreateCompatibleBitmap(dc, w, h)) {
    old = SelectObject(dc, bitmap);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~PictureCanvas() {
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Must stay declared before bitmap: members are initialised in this order, and the bitmap is
  // created from the DC.
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// Registers the two test bitmaps as resources once for the whole suite, so the loaders can find
// them by identifier.
class PictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to come before Initialize to have an effect. The final 0 keeps a value that is already
    // set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    s_icon = new std::vector<BYTE>(PackedDibOf(IconRows()));
    s_strip = new std::vector<BYTE>(PackedDibOf(kStrip));
    const win32::ResourceItem items[] = {
        win32::BitmapResource(kIdIconBitmap, s_icon->data(), DWORD(s_icon->size())),
        win32::BitmapResource(kIdStripBitmap, s_strip->data(), DWORD(s_strip->size())),
    };
    s_resources = new win32::ResourceRegistration(&g_pictureResourceAnchor, items, std::size(items), nullptr, 0);
  }
  static void TearDownTestSuite() {
    // Goes before the two byte vectors, since it was given pointers into them.
    delete s_resources;
    delete s_icon;
    delete s_strip;
    zr::ui::Shutdown();
  }
  static std::vector<BYTE>* s_icon;
  static std::vector<BYTE>* s_strip;
  static win32::ResourceRegistration* s_resources;
};
std::vector<BYTE>* PictureTest::s_icon;
std::vector<BYTE>* PictureTest::s_strip;
win32::ResourceRegistration* PictureTest::s_resources;

TEST_F(PictureTest, ABitmapIconHasTheSizeAndTheMaskedCorner) {
  HICON icon = LoadBitmapIcon(kIdIconBitmap, 8, 8, kGrey);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  GetObject(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 8);
  EXPECT_EQ(bm.bmHeight, 8);
  // GetIconInfo hands out new bitmaps that the caller must delete. The icon itself stays usable.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  PictureCanvas canvas(12, 12);
  // Sizes of 0 without DI_DEFAULTSIZE draw the icon at its own 8 x 8, covering 2 to 9 in both
  // directions. Pixel (10, 10) lies just outside.
  ASSERT_TRUE(DrawIconEx(canvas.dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(canvas.dc, 2, 2), kWhite) << "the mask colour is transparent";
  EXPECT_EQ(GetPixel(canvas.dc, 3, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc, 9, 9), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(canvas.dc, 10, 10), kWhite);
  DestroyIcon(icon);
  // No resource has this identifier, so there is no icon.
  EXPECT_EQ(LoadBitmapIcon(4242, 8, 8, kGrey), nullptr);
}

// At twice the bitmap's size (a screen of 192 dpi) the icon is the bitmap stretched pixel for
// pixel: the masked corner twice as large and still transparent.
TEST_F(PictureTest, ABitmapIconAskedLargerIsTheBitmapStretched) {
  HICON icon = LoadBitmapIcon(kIdIconBitmap, 16, 16, kGrey);
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP bm{};
  GetObject(info.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 16);
  EXPECT_EQ(bm.bmHeight, 16);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  PictureCanvas canvas(20, 20);
  ASSERT_TRUE(DrawIconEx(canvas.dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
  // Each source pixel covers 2 x 2 here. From the origin (2, 2), source pixel (1, 0) covers x 4 to
  // 5 and y 2 to 3, so (5, 3) is masked, while (4, 4) belongs to source pixel (1, 1) and is red.
  for (const POINT masked : {POINT{2, 2}, POINT{5, 3}, POINT{3, 5}})
    EXPECT_EQ(GetPixel(canvas.dc, masked.x, masked.y), kWhite) << masked.x << "," << masked.y;
  for (const POINT red : {POINT{4, 4}, POINT{6, 2}, POINT{2, 6}, POINT{17, 17}})
    EXPECT_EQ(GetPixel(canvas.dc, red.x, red.y), RGB(255, 0, 0)) << red.x << "," << red.y;
  // The first pixel past the icon, as 2 + 16 = 18.
  EXPECT_EQ(GetPixel(canvas.dc, 18, 18), kWhite);
  DestroyIcon(icon);
}

TEST_F(PictureTest, AnImageListLoadsABitmapAsAMaskedStrip) {
  CZRImageList list;
  ASSERT_TRUE(list.LoadFromBitmap(kIdStripBitmap, 2, 2, 3, kGrey, ILC_COLOR24));
  EXPECT_EQ(list.GetImageCount(), 3);
  PictureCanvas canvas(2, 2);
  // Image 1 starts at column 2 of the strip. Its grey top-left pixel is skipped and the white
  // canvas shows, and the opposite corner is blue.
  ASSERT_TRUE(ImageList_Draw(list, 1, canvas.dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(canvas.dc, 1, 1), kB);
  CZRImageList missing;
  EXPECT_FALSE(missing.LoadFromBitmap(4242, 2, 2, 3, kGrey, ILC_COLOR24));
  // A failed load leaves no half-made list behind.
  EXPECT_EQ(missing.GetSafeHandle(), nullptr);
}

// 3 x 2 pixels in the stored layout: rows of 9 bytes and 3 of padding, the bottom row first.
std::vector<BYTE> ThreeByTwo() {
  // Two rows of 12 bytes. The padding is zero, so whole buffers can be compared.
  std::vector<BYTE> p(24, 0);
  const COLORREF top[3] = {RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)};
  const COLORREF bottom[3] = {RGB(100, 110, 120), RGB(130, 140, 150), RGB(160, 170, 180)};
  for (int x = 0; x < 3; ++x) {
    p[3 * x] = GetBValue(bottom[x]), p[3 * x + 1] = GetGValue(bottom[x]), p[3 * x + 2] = GetRValue(bottom[x]);
    p[12 + 3 * x] = GetBValue(top[x]), p[13 + 3 * x] = GetGValue(top[x]), p[14 + 3 * x] = GetRValue(top[x]);
  }
  return p;
}

// Runs f; true when it throws an MFC exception of the class E (which is then deleted).
template <class E, class F>
bool ThrowsMfc(F f) {
  // MFC throws exceptions by pointer, and the catcher has to free them with Delete. An exception
  // of another class passes through and fails the test.
  try {
    f();
  } catch (E* e) {
    e->Delete();
    return true;
  }
  return false;
}

TEST_F(PictureTest, AnRgbBitmapKeepsItsPaddedRows) {
  SmartPtr<CZRRGBBitmap> bitmap(new CZRRGBBitmap);
  EXPECT_TRUE(bitmap->IsEmpty());
  const std::vector<BYTE> pixels = ThreeByTwo();
  // A byte count of 0 lets SetPixels work it out from the size: 2 rows of 12 bytes are 24.
  bitmap->SetPixels(3, 2, pixels.data(), 0);
  EXPECT_FALSE(bitmap->IsEmpty());
  EXPECT_EQ(bitmap->GetByteCount(), 24u);
  EXPECT_EQ(bitmap->GetSize().cx, 3);
  EXPECT_EQ(bitmap->GetSize().cy, 2);
  EXPECT_EQ(std::vector<BYTE>(bitmap->GetPixels(), bitmap->GetPixels() + 24), pixels);
  EXPECT_TRUE(ThrowsMfc<CInvalidArgException>([&] { bitmap->SetPixels(3, 2, nullptr, 0); }));
  EXPECT_TRUE(bitmap->IsEmpty()) << "a failed copy frees the bitmap";
  EXPECT_EQ(bitmap->GetSize().cx, 0);

  BITMAPINFOHEADER header{};
  // A marker value, to show that InitBitmapInfo leaves the header alone when a side is 0.
  header.biSize = 99;
  CZRRGBBitmap::InitBitmapInfo(0, 5, header);
  EXPECT_EQ(header.biSize, 99u) << "untouched for an empty size";
  CZRRGBBitmap::InitBitmapInfo(3, 2, header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biHeight, 2);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
  // A size of 0 is allowed for uncompressed BI_RGB data.
  EXPECT_EQ(header.biSizeImage, 0u);
}

TEST_F(PictureTest, AnRgbBitmapIsStoredAsItsSizesAndBytes) {
  CZRRGBBitmap empty;
  // An empty bitmap is stored as three zero 32-bit values: width, height and byte count.
  EXPECT_EQ(fwtest::StoreBytes(empty), std::vector<BYTE>(12, 0));
  CZRRGBBitmap loaded;
  loaded.SetPixels(3, 2, ThreeByTwo().data(), 0);
  // Loading an empty bitmap over a full one must drop the old pixels.
  fwtest::LoadBytes(loaded, std::vector<BYTE>(12, 0));
  EXPECT_TRUE(loaded.IsEmpty());

  CZRRGBBitmap bitmap;
  bitmap.SetPixels(3, 2, ThreeByTwo().data(), 0);
  const std::vector<BYTE> stored = fwtest::StoreBytes(bitmap);
  // Little-endian width 3, height 2 and byte count 0x18 = 24. The 24 pixel bytes follow, 36 in
  // all.
  EXPECT_EQ(fwtest::ToHex(std::vector<BYTE>(stored.begin(), stored.begin() + 12)),
            "03 00 00 00 02 00 00 00 18 00 00 00");
  ASSERT_EQ(stored.size(), 36u);
  fwtest::LoadBytes(loaded, stored);
  EXPECT_EQ(std::vector<BYTE>(loaded.GetPixels(), loaded.GetPixels() + 24), ThreeByTwo());

  // Stored sizes that do not fit each other or the data.
  struct Case {
    const char* what;
    // Width, height and byte count, then pixels. The first case claims 0x10 = 16 bytes where 3 x 2
    // needs 24, and the negative width FD FF FF FF is -3.
    std::string hex;
  } damaged[] = {
      {"fewer bytes than the rows need",
       "03 00 00 00 02 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {"a negative width", "FD FF FF FF 02 00 00 00 18 00 00 00"},
      {"bytes without a size", "00 00 00 00 00 00 00 00 04 00 00 00 01 02 03 04"},
      {"a count far beyond the data", "04 00 00 00 04 00 00 00 F0 FF FF FF 01 02 03"},
      {"pixels cut short", "03 00 00 00 02 00 00 00 18 00 00 00 01 02 03"},
  };
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.what);
    CZRRGBBitmap target;
    // Filled beforehand, so that being empty afterwards shows the failed load cleared it.
    target.SetPixels(3, 2, ThreeByTwo().data(), 0);
    EXPECT_TRUE(ThrowsMfc<CArchiveException>([&] { fwtest::LoadBytes(target, fwtest::FromHex(c.hex)); }));
    EXPECT_TRUE(target.IsEmpty());
  }
}

TEST_F(PictureTest, AnRgbBitmapDrawsCopiedOrStretched) {
  CZRRGBBitmap bitmap;
  PictureCanvas canvas(16, 8);
  bitmap.Draw(canvas.dc, nullptr, nullptr);
  EXPECT_EQ(GetPixel(canvas.dc, 0, 0), kWhite) << "an empty picture draws nothing";
  // A byte count beyond the rows: only the rows are drawn.
  std::vector<BYTE> pixels = ThreeByTwo();
  pixels.resize(64, 0xEE);
  bitmap.SetPixels(3, 2, pixels.data(), DWORD(pixels.size()));
  // Drawing without a DC does nothing and must not fail.
  bitmap.Draw(nullptr, nullptr, nullptr);

  const RECT source{0, 0, 3, 2};
  // As large as the source, so pixels are copied one to one. Right and bottom edges are exclusive,
  // which is why column 8 stays white.
  const RECT same{5, 1, 8, 3};
  bitmap.Draw(canvas.dc, &source, &same);
  EXPECT_EQ(GetPixel(canvas.dc, 5, 1), RGB(10, 20, 30));
  EXPECT_EQ(GetPixel(canvas.dc, 7, 1), RGB(70, 80, 90));
  EXPECT_EQ(GetPixel(canvas.dc, 6, 2), RGB(130, 140, 150));
  EXPECT_EQ(GetPixel(canvas.dc, 8, 2), kWhite);
  EXPECT_EQ(GetPixel(canvas.dc, 4, 1), kWhite);

  const RECT wide{0, 4, 6, 6};
  // A null source means the whole picture. Here 3 columns stretch over 6, so columns x and x + 1
  // of each pair repeat source column x / 2, compared with the copy drawn at column 5.
  bitmap.Draw(canvas.dc, nullptr, &wide);
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(GetPixel(canvas.dc, x, 4), GetPixel(canvas.dc, 5 + x / 2, 1)) << "column " << x;
    EXPECT_EQ(GetPixel(canvas.dc, x, 5), GetPixel(canvas.dc, 5 + x / 2, 2)) << "column " << x;
  }
  EXPECT_EQ(GetPixel(canvas.dc, 6, 4), kWhite);
}

// ---- the focus watcher ----

class FocusRecorder : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  // Overrides the dispatcher's entry point instead of using a message map, so whatever is reported
  // gets recorded, expected or not.
  void OnNotify(ISubject*, IMessage* message) override { ids.push_back(message->GetId()); }
  std::vector<int> ids;
};

LRESULT CALLBACK FocusPaneProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Builds two views: one with several tab stops, and one whose only tab stop is both first and
// last.
class FocusWatcherTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { ASSERT_TRUE(zr::ui::Initialize()); }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
  void SetUp() override {
    static const bool registered = [] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = FocusPaneProc;
      wc.lpszClassName = "ZrFocusPane";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    view_ = Make(WS_POPUP | WS_VISIBLE, nullptr);
    // Tab order: a (holding a1, the first control), b, c (the last).
    a_ = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, view_);
    // Not a tab stop itself: it lies inside a_, which is.
    a1_ = Make(WS_CHILD | WS_VISIBLE, a_);
    b_ = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, view_);
    c_ = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, view_);
    single_ = Make(WS_POPUP | WS_VISIBLE, nullptr);
    only_ = Make(WS_CHILD | WS_VISIBLE | WS_TABSTOP, single_);
    recorder_ = new FocusRecorder;
    watcher_ = new CZRFocusWatcherWndImpl;
    watcher_->Attach(recorder_);
  }
  void TearDown() override {
    // Detached before the recorder's last reference goes with the fixture.
    watcher_->Detach(recorder_);
    // Destroying a view destroys its child windows as well.
    DestroyWindow(view_);
    DestroyWindow(single_);
    win32::ResetKeyboardState();
  }
  HWND Make(DWORD style, HWND parent) {
    return CreateWindowExA(0, "ZrFocusPane", "", style, 0, 0, 20, 20, parent, nullptr, nullptr, nullptr);
  }
  // Holds or lets go of a modifier as the window layer delivers keys.
  void Modifier(UINT vk, bool down) {
    // The keys go to view_ even when the other view is tested, since the key state belongs to the
    // keyboard and not to a window.
    ASSERT_TRUE(win32::PostInputMessage(view_, down ? WM_KEYDOWN : WM_KEYUP, vk, 1));
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  HWND view_, a_, a1_, b_, c_, single_, only_;
  SmartPtr<FocusRecorder> recorder_;
  SmartPtr<CZRFocusWatcherWndImpl> watcher_;
};

// Tab is reported only when it would leave the view: forward from the last control, backward with
// Shift from the first. With Ctrl held it is not reported. Enter and Escape are reported from
// wherever the focus is, but only when pressed, and Enter also with Alt, which arrives as
// WM_SYSKEYDOWN.
TEST_F(FocusWatcherTest, KeysThatLeaveTheViewAreReported) {
  // Marks the cases where no message may be sent.
  const int none = -1;
  struct Case {
    const char* what;
    bool single;  // the view with one tab stop
    // A pointer to member lets the table name a window, which is then read from the current
    // fixture.
    HWND FocusWatcherTest::*focus;
    bool shift, ctrl;
    UINT message;
    WPARAM key;
    int expected;
  } cases[] = {
      {"Tab in the last control", false, &FocusWatcherTest::c_, false, false, WM_KEYDOWN, VK_TAB, ZRMSG_FOCUS_TAB_FORWARD},
      {"Tab in another control", false, &FocusWatcherTest::b_, false, false, WM_KEYDOWN, VK_TAB, none},
      {"Tab in the first control", false, &FocusWatcherTest::a_, false, false, WM_KEYDOWN, VK_TAB, none},
      {"Shift+Tab in the first control", false, &FocusWatcherTest::a_, true, false, WM_KEYDOWN, VK_TAB,
       ZRMSG_FOCUS_TAB_BACKWARD},
      {"Shift+Tab in another control", false, &FocusWatcherTest::b_, true, false, WM_KEYDOWN, VK_TAB, none},
      {"Ctrl+Tab", false, &FocusWatcherTest::c_, false, true, WM_KEYDOWN, VK_TAB, none},
      {"Ctrl+Shift+Tab", false, &FocusWatcherTest::a_, true, true, WM_KEYDOWN, VK_TAB, none},
      {"Tab let go", false, &FocusWatcherTest::c_, false, false, WM_KEYUP, VK_TAB, none},
      {"Enter", false, &FocusWatcherTest::b_, false, false, WM_KEYDOWN, VK_RETURN, ZRMSG_FOCUS_ENTER},
      {"Alt+Enter", false, &FocusWatcherTest::b_, false, false, WM_SYSKEYDOWN, VK_RETURN, ZRMSG_FOCUS_ENTER},
      {"Enter let go", false, &FocusWatcherTest::b_, false, false, WM_KEYUP, VK_RETURN, none},
      {"Escape", false, &FocusWatcherTest::b_, false, false, WM_KEYDOWN, VK_ESCAPE, ZRMSG_FOCUS_ESCAPE},
      {"Escape let go", false, &FocusWatcherTest::b_, false, false, WM_SYSKEYUP, VK_ESCAPE, none},
      {"another key", false, &FocusWatcherTest::c_, false, false, WM_KEYDOWN, 'A', none},
      {"a character", false, &FocusWatcherTest::c_, false, false, WM_CHAR, VK_TAB, none},
      {"Tab, one tab stop", true, &FocusWatcherTest::only_, false, false, WM_KEYDOWN, VK_TAB, ZRMSG_FOCUS_TAB_FORWARD},
      {"Shift+Tab, one tab stop", true, &FocusWatcherTest::only_, true, false, WM_KEYDOWN, VK_TAB,
       ZRMSG_FOCUS_TAB_BACKWARD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    recorder_->ids.clear();
    // Modifiers must be down before HandleKey is called and are let go after the check, so they do
    // not carry over into the next case.
    if (c.shift) Modifier(VK_SHIFT, true);
    if (c.ctrl) Modifier(VK_CONTROL, true);
    SetFocus(this->*c.focus);
    HWND view = c.single ? single_ : view_;
    // The first control is a1_, while the focus in the Shift+Tab case is on a_ around it. A
    // focused window that holds the first control counts as the first.
    HWND first = c.single ? only_ : a1_;
    HWND last = c.single ? only_ : c_;
    MSG msg{};
    msg.hwnd = this->*c.focus;
    msg.message = c.message;
    msg.wParam = c.key;
    msg.lParam = 1;
    watcher_->HandleKey(view, first, last, &msg);
    // Comparing the whole list also catches a key that is reported twice.
    EXPECT_EQ(recorder_->ids, c.expected == none ? std::vector<int>{} : std::vector<int>{c.expected});
    if (c.shift) Modifier(VK_SHIFT, false);
    if (c.ctrl) Modifier(VK_CONTROL, false);
  }
}

}  // namespace
