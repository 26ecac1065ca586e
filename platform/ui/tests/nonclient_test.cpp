// Window frames: client areas inside window rectangles, hit-testing, the frame drawn by
// DefWindowProc, mouse input on the frame, and an idle message loop with windows.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zr_ui.h"
#include "zr_uipeer.h"
#include "child_process.h"
#include "zr_test.h"

namespace {

// One message as a window procedure received it, with its parameters left packed. Tests unpack
// them according to the message.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Both window procedures append here in order of arrival. SetUp empties it, and tests empty it
// again just before the step they measure, so sizes and indices count from the last clear.
std::vector<Seen> g_seen;
std::vector<std::u16string> g_dropped;

// Selects what the window procedures record. A test that asks seenOf for a message not listed here
// gets an empty vector, so add the message here first.
bool logged(UINT m) {
  switch (m) {
    case WM_SIZE: case WM_MOVE: case WM_NCCALCSIZE: case WM_NCLBUTTONDOWN: case WM_NCLBUTTONUP: case WM_LBUTTONDOWN:
    case WM_VSCROLL: case WM_SYSCOMMAND: case WM_CLOSE: case WM_USER:
      return true;
    default:
      return false;
  }
}

// Records, then leaves everything except dropped files to DefWindowProcW, so tests on this class
// exercise the default frame behaviour.
LRESULT CALLBACK ncProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (logged(m)) g_seen.push_back(Seen{h, m, w, l});
  if (m == WM_DROPFILES) {
    auto drop = reinterpret_cast<HDROP>(w);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT n = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      WCHAR name[MAX_PATH];
      UINT len = DragQueryFileW(drop, i, name, MAX_PATH);
      // The returned length leaves out the terminating null, so the stored string holds the name's
      // characters alone.
      g_dropped.emplace_back(name, len);
    }
    // This frees the drop handle, so it has to come after the names have been copied out.
    DragFinish(drop);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// A frame of its own: the client area 10 pixels inside the window on every side, painted green.
LRESULT CALLBACK customProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (logged(m)) g_seen.push_back(Seen{h, m, w, l});
  if (m == WM_NCCALCSIZE) {
    // With a nonzero wParam, lParam points to NCCALCSIZE_PARAMS, whose first rectangle is the
    // proposed window. With zero it points to a bare RECT. Either way the rectangle is read as the
    // window and written back as the client area: a 120 by 90 window gets a 100 by 70 client area.
    RECT* r = w ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0] : reinterpret_cast<RECT*>(l);
    *r = RECT{r->left + 10, r->top + 10, r->right - 10, r->bottom - 10};
    return 0;
  }
  if (m == WM_NCPAINT) {
    // A window DC has its origin at the window's corner, not the client area's. That is why the
    // rectangle below starts at 0,0 and takes its size from the screen rectangle.
    HDC dc = GetWindowDC(h);
    RECT wr;
    GetWindowRect(h, &wr);
    RECT all{0, 0, wr.right - wr.left, wr.bottom - wr.top};
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &all, green);
    DeleteObject(green);
    ReleaseDC(h, dc);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// Empties this thread's queue and returns without waiting. The null window also lets through
// messages posted to the thread itself.
void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Returns copies in order of arrival, so a result stays valid after g_seen is cleared. A null hwnd
// matches every window. Tests usually pass one, because the host window logs to the same list.
std::vector<Seen> seenOf(UINT msg, HWND hwnd = nullptr) {
  std::vector<Seen> out;
  for (const Seen& s : g_seen)
    if (s.msg == msg && (!hwnd || s.hwnd == hwnd)) out.push_back(s);
  return out;
}

int metric(int index) { return GetSystemMetrics(index); }

// Tells whether Qt runs on its X11 platform plugin. The tests that need a real X server skip
// themselves when it does not.
bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

class UiNonClient : public ::testing::Test {
 protected:
  // Runs once for the whole suite. The library is initialized before the classes are registered,
  // and a failed ASSERT leaves the function at that point.
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ncProc;
    // A class may name a system colour in place of a brush by giving its index plus one, which
    // keeps index 0 distinct from a null brush. The white client pixel checked later comes from
    // this background.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = u"ZrNcTest";
    ASSERT_NE(RegisterClassW(&wc), 0);
    // The same structure is reused, so the two classes differ in procedure and name but share the
    // background.
    wc.lpfnWndProc = customProc;
    wc.lpszClassName = u"ZrNcCustom";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  // Classes go before the shutdown. Their windows are gone by then, since TearDown destroys them
  // after each test.
  static void TearDownTestSuite() {
    UnregisterClassW(u"ZrNcTest", nullptr);
    UnregisterClassW(u"ZrNcCustom", nullptr);
    zr::ui::Shutdown();
  }
  // The lists are cleared before the host is created, so the host's own creation messages are
  // already in g_seen when a test body starts. The host is a frameless popup, so its client origin
  // is its window corner, 20,30 on the screen.
  void SetUp() override {
    g_seen.clear();
    g_dropped.clear();
    host = make(u"ZrNcTest", WS_POPUP | WS_VISIBLE, 0, 20, 30, 400, 300);
  }
  // Walks backwards so that children go before their parents, with the host last. IsWindow skips
  // windows a test has already destroyed or closed, and the pump keeps leftover messages out of
  // the next test.
  void TearDown() override {
    for (auto it = made.rbegin(); it != made.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    pump();
  }
  // Creates a window and hands its cleanup to TearDown. A failed creation is reported but does not
  // stop the test. The null handle is still stored, and IsWindow filters it out later. For a
  // child, x and y count from the parent's client area.
  HWND make(const char16_t* cls, DWORD style, DWORD exStyle, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND hwnd = CreateWindowExW(exStyle, cls, u"Frame", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    made.push_back(hwnd);
    return hwnd;
  }
  // A pixel of a window's whole picture, frame included (window coordinates).
  static COLORREF framePixel(HWND hwnd, int x, int y) {
    HDC dc = GetWindowDC(hwnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
  }
  HWND host = nullptr;
  std::vector<HWND> made;
};

// ---- geometry ----

struct FrameCase {
  const char* name;
  const char16_t* cls;
  // Given without WS_CHILD or WS_POPUP. The loop adds one of them, so each row is tried as both
  // kinds of window.
  DWORD style, exStyle;
  int left, top, right, bottom;  // the client area's distance from each side of the window
};

TEST_F(UiNonClient, ClientAreasLieInsideTheFrameTheStyleAsksFor) {
  // The horizontal metrics stand for all four sides, so the table expects frames that are as thick
  // at top and bottom as at left and right.
  const int b = metric(SM_CXBORDER), d = metric(SM_CXDLGFRAME), f = metric(SM_CXFRAME), e = metric(SM_CXEDGE);
  const int cap = metric(SM_CYCAPTION), vs = metric(SM_CXVSCROLL), hs = metric(SM_CYHSCROLL);
  // WS_CAPTION brings the dialog frame with it, but a sizing frame replaces that frame instead of
  // adding to it, hence f + cap and not d + f + cap. A client edge does add to the border, giving
  // b + e. Scroll bars take their space inside the edge, at the right and bottom.
  const FrameCase cases[] = {
      {"none", u"ZrNcTest", 0, 0, 0, 0, 0, 0},
      {"border", u"ZrNcTest", WS_BORDER, 0, b, b, b, b},
      {"dialog frame", u"ZrNcTest", WS_DLGFRAME, 0, d, d, d, d},
      {"modal frame", u"ZrNcTest", 0, WS_EX_DLGMODALFRAME, d, d, d, d},
      {"caption", u"ZrNcTest", WS_CAPTION, 0, d, d + cap, d, d},
      {"sizing frame", u"ZrNcTest", WS_THICKFRAME, 0, f, f, f, f},
      {"caption and sizing", u"ZrNcTest", WS_CAPTION | WS_THICKFRAME | WS_SYSMENU, 0, f, f + cap, f, f},
      {"client edge", u"ZrNcTest", 0, WS_EX_CLIENTEDGE, e, e, e, e},
      {"static edge", u"ZrNcTest", 0, WS_EX_STATICEDGE, b, b, b, b},
      {"window edge alone", u"ZrNcTest", 0, WS_EX_WINDOWEDGE, 0, 0, 0, 0},
      {"border and client edge", u"ZrNcTest", WS_BORDER, WS_EX_CLIENTEDGE, b + e, b + e, b + e, b + e},
      {"vertical bar", u"ZrNcTest", WS_VSCROLL, 0, 0, 0, vs, 0},
      {"both bars in an edge", u"ZrNcTest", WS_VSCROLL | WS_HSCROLL, WS_EX_CLIENTEDGE, e, e, e + vs, e + hs},
      {"a control draws its own", u"ListBox", WS_BORDER | WS_VSCROLL, WS_EX_CLIENTEDGE, 0, 0, 0, 0},
  };
  for (bool popup : {false, true}) {
    for (const FrameCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (popup ? " (popup)" : " (child)"));
      DWORD style = c.style | (popup ? WS_POPUP : WS_CHILD);
      HWND w = make(c.cls, style, c.exStyle, 30, 40, 200, 150, popup ? nullptr : host);
      RECT wr, cr;
      ASSERT_TRUE(GetWindowRect(w, &wr));
      ASSERT_TRUE(GetClientRect(w, &cr));
      EXPECT_EQ(wr.right - wr.left, 200);
      // A client rectangle starts at 0,0, so its right and bottom are the width and height. For
      // both bars in an edge the width is 200 - e - (e + vs).
      EXPECT_EQ(cr.right, 200 - c.left - c.right);
      EXPECT_EQ(cr.bottom, 150 - c.top - c.bottom);
      POINT origin{0, 0};
      ASSERT_TRUE(ClientToScreen(w, &origin));
      EXPECT_EQ(origin.x - wr.left, c.left);
      EXPECT_EQ(origin.y - wr.top, c.top);
      POINT back = origin;
      ScreenToClient(w, &back);
      EXPECT_EQ(back.x, 0);
      EXPECT_EQ(back.y, 0);
      // The window rectangle sits where it was put in the parent's client area.
      POINT corner{wr.left, wr.top};
      // A popup's position is already in screen coordinates. A child's is relative to the host's
      // client area at 20,30, so its corner is at 50,70 on the screen and maps back to 30,40.
      if (!popup) ScreenToClient(host, &corner);
      EXPECT_EQ(corner.x, 30);
      EXPECT_EQ(corner.y, 40);
      // AdjustWindowRectEx gives the same frame, the scroll bars left to the caller.
      if (c.cls == std::u16string_view(u"ZrNcTest")) {
        // Starts from a client-sized rectangle at 100,100, so the distance each side moves
        // outwards can be read directly as the frame's thickness.
        RECT adjusted{100, 100, 100 + cr.right, 100 + cr.bottom};
        ASSERT_TRUE(AdjustWindowRectEx(&adjusted, style, FALSE, c.exStyle));
        // Just the width is compared with the full window, so the vertical bar is the one that has
        // to be added back.
        int bars = (style & WS_VSCROLL ? vs : 0);
        EXPECT_EQ(adjusted.right - adjusted.left + bars, 200);
        EXPECT_EQ(100 - adjusted.left, c.left);
        EXPECT_EQ(100 - adjusted.top, c.top);
      }
      // MapWindowPoints between the window and the screen, and back.
      POINT pts[2] = {{1, 2}, {3, 4}};
      // The return value packs the shift applied, x in the low word and y in the high word. Both
      // are signed 16-bit values, hence the SHORT casts.
      int offset = MapWindowPoints(w, nullptr, pts, 2);
      EXPECT_EQ(pts[0].x, origin.x + 1);
      EXPECT_EQ(pts[1].y, origin.y + 4);
      EXPECT_EQ(SHORT(LOWORD(offset)), origin.x);
      EXPECT_EQ(SHORT(HIWORD(offset)), origin.y);
      MapWindowPoints(nullptr, w, pts, 2);
      EXPECT_EQ(pts[0].x, 1);
      EXPECT_EQ(pts[1].y, 4);
      if (!popup) {
        POINT p{0, 0};
        // From child to parent the shift is the child's position plus its frame: a bordered child
        // at 30,40 has its client origin at 30 + b, 40 + b.
        MapWindowPoints(w, host, &p, 1);
        EXPECT_EQ(p.x, 30 + c.left);
        EXPECT_EQ(p.y, 40 + c.top);
      }
      // Destroyed at once so that windows do not pile up across the cases. TearDown will find the
      // handle dead and skip it.
      DestroyWindow(w);
    }
  }
}

TEST_F(UiNonClient, AWindowMayPlaceItsOwnClientArea) {
  HWND w = make(u"ZrNcCustom", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 10, 10, 120, 90, host);
  auto calc = seenOf(WM_NCCALCSIZE, w);
  ASSERT_FALSE(calc.empty());
  EXPECT_EQ(calc[0].wParam, WPARAM(FALSE)) << "creation asks with a rectangle";
  RECT c;
  GetClientRect(w, &c);
  // The 120 by 90 window loses 10 on each side. WS_BORDER takes nothing more, because the class
  // answers WM_NCCALCSIZE without calling DefWindowProcW.
  EXPECT_EQ(c.right, 100);
  EXPECT_EQ(c.bottom, 70);
  g_seen.clear();
  // SWP_NOMOVE makes the two zeros ignored. The new 140 by 100 window leaves a client area of 120
  // by 80, which WM_SIZE must report.
  SetWindowPos(w, nullptr, 0, 0, 140, 100, SWP_NOMOVE | SWP_NOZORDER);
  calc = seenOf(WM_NCCALCSIZE, w);
  ASSERT_EQ(calc.size(), 1u);
  EXPECT_EQ(calc[0].wParam, WPARAM(TRUE)) << "a change asks with the parameters";
  auto sizes = seenOf(WM_SIZE, w);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(120, 80)) << "WM_SIZE tells the client size";
  // A move tells where the client area went.
  g_seen.clear();
  SetWindowPos(w, nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  auto moves = seenOf(WM_MOVE, w);
  ASSERT_EQ(moves.size(), 1u);
  // The window went to 20,30 in the host, and the client area lies 10 further in on both axes.
  // WM_MOVE reports the client corner, not the window's.
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(30, 40));
  // Its own WM_NCPAINT drew the frame; the client area is the window's to paint.
  UpdateWindow(w);
  EXPECT_EQ(framePixel(w, 2, 2), RGB(0, 255, 0));
  // The last pixel of the 140 by 100 window, so the fill has to reach the far corner at the new
  // size.
  EXPECT_EQ(framePixel(w, 139, 99), RGB(0, 255, 0));
  // Qt pixels carry alpha in the top byte, so the comparisons below mask it off.
  QImage shown = zr::ui::PeerOf(w)->grab().toImage();
  EXPECT_EQ(shown.pixel(2, 2) & 0xFFFFFF, 0x00FF00u) << "the widget shows the frame";
  EXPECT_EQ(shown.pixel(70, 50) & 0xFFFFFF, 0xFFFFFFu) << "and the client picture inside it";
  // The backing store covers the client area alone, and the frame is not part of it.
  EXPECT_EQ(zr::ui::BackingStore(w).size(), QSize(120, 80));
}

TEST_F(UiNonClient, HitTestingNamesThePartsOfTheFrame) {
  const int f = metric(SM_CXFRAME), cap = metric(SM_CYCAPTION), e = metric(SM_CXEDGE);
  const int vs = metric(SM_CXVSCROLL), hs = metric(SM_CYHSCROLL);
  const int W = 300, H = 200;
  HWND w = make(u"ZrNcTest",
                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VSCROLL |
                    WS_HSCROLL,
                WS_EX_CLIENTEDGE, 100, 100, W, H);
  // Points are relative to the window's corner, and 100 is added below because the window sits at
  // 100,100. The last positive case, f + 1, falls on the client edge just inside the sizing frame,
  // which reports HTBORDER. Where the two bars meet, a sizable window reports HTSIZE.
  struct {
    int x, y;
    LRESULT hit;
  } const points[] = {
      {150, 100, HTCLIENT},
      {120, f + cap / 2, HTCAPTION},
      {W - f - 8, f + cap / 2, HTCLOSE},
      {1, H / 2, HTLEFT},
      {W - 1, H / 2, HTRIGHT},
      {W / 2, 0, HTTOP},
      {W / 2, H - 1, HTBOTTOM},
      {0, 0, HTTOPLEFT},
      {W - 1, H - 1, HTBOTTOMRIGHT},
      {W - f - e - vs / 2, H / 2, HTVSCROLL},
      {W / 2, H - f - e - hs / 2, HTHSCROLL},
      {W - f - e - vs / 2, H - f - e - hs / 2, HTSIZE},
      {f + 1, H / 2, HTBORDER},
      {-5, 10, HTNOWHERE},
      {W + 2, H / 2, HTNOWHERE},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    // SendMessageW returns the hit code directly. Points left of the window stay positive on the
    // screen: -5 becomes 95.
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(100 + p.x, 100 + p.y)), p.hit);
  }
  // Without a sizing frame the border does not size, and the bars' corner is nothing.
  HWND fixed = make(u"ZrNcTest", WS_POPUP | WS_CAPTION | WS_VSCROLL | WS_HSCROLL, 0, 100, 100, W, H);
  EXPECT_EQ(SendMessageW(fixed, WM_NCHITTEST, 0, MAKELPARAM(100, 100 + H / 2)), HTBORDER);
  const int d = metric(SM_CXDLGFRAME);
  // Two pixels in from the inner corner of the frame lies the square between the two bars. This
  // window has no client edge, so e plays no part.
  EXPECT_EQ(SendMessageW(fixed, WM_NCHITTEST, 0, MAKELPARAM(100 + W - d - 2, 100 + H - d - 2)), HTNOWHERE);
}

// ---- drawing ----

TEST_F(UiNonClient, TheFrameIsDrawnAroundTheClientArea) {
  HWND w = make(u"ZrNcTest", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_VSCROLL, WS_EX_CLIENTEDGE, 10, 10, 240, 160, host);
  // A range of 0 to 99 with a page of 10 shows a tenth of the content, so there is a thumb to
  // draw.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  pump();
  UpdateWindow(w);
  const int d = metric(SM_CXDLGFRAME), cap = metric(SM_CYCAPTION), e = metric(SM_CXEDGE), vs = metric(SM_CXVSCROLL);
  // Allows each channel to differ by less than 24, so the caption may begin close to the system
  // colour rather than exactly on it. The channel values widen to int before subtracting, so a
  // negative difference is handled.
  auto near = [](COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) < 24 && std::abs(GetGValue(a) - GetGValue(b)) < 24 &&
           std::abs(GetBValue(a) - GetBValue(b)) < 24;
  };
  // The caption starts in the active caption colour and carries the title's text.
  EXPECT_TRUE(near(framePixel(w, d + 1, d + 1), GetSysColor(COLOR_ACTIVECAPTION)));
  // Counts pixels that match the text colour exactly, so blended edge pixels do not count. More
  // than five are enough to show that a title is there, whatever the font.
  int text = 0;
  for (int x = d; x < 120; ++x)
    for (int y = d; y < d + cap; ++y) text += framePixel(w, x, y) == GetSysColor(COLOR_CAPTIONTEXT);
  EXPECT_GT(text, 5) << "the title is written in the caption";
  // The sunken client edge: shadow outside, then the dark inner line.
  EXPECT_EQ(framePixel(w, d, d + cap + 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(framePixel(w, d + 1, d + cap + 5), GetSysColor(COLOR_3DDKSHADOW));
  // The scroll bar lies between the client area and the edge, and is drawn.
  RECT c;
  GetClientRect(w, &c);
  // The width loses both dialog frames, both client edges and one bar: 240 - 2d - 2e - vs.
  EXPECT_EQ(c.right, 240 - 2 * d - 2 * e - vs);
  int barX = 240 - d - e - vs / 2;
  bool drawn = false;
  // Scans down the middle of the bar. One pixel that differs from the plain button face shows that
  // arrows, track or thumb were painted.
  for (int y = d + cap + e; y < 160 - d - e; ++y) drawn |= framePixel(w, barX, y) != GetSysColor(COLOR_BTNFACE);
  EXPECT_TRUE(drawn);
  // The client area keeps its own pixels; pictures of the parent show the child's frame.
  EXPECT_EQ(zr::ui::BackingStore(w).size(), QSize(c.right, c.bottom));
  // The process id in the name keeps test processes running side by side from overwriting each
  // other's picture.
  auto path = std::filesystem::temp_directory_path() / ("zr_nonclient_" + std::to_string(getpid()) + ".png");
  ASSERT_TRUE(zr::ui::SaveWindowImage(host, path.c_str()));
  QImage shot(QString::fromStdString(path.string()));
  // The image is already in memory, and deleting the file before the assertions means a failure
  // leaves nothing behind.
  std::filesystem::remove(path);
  ASSERT_FALSE(shot.isNull());
  // A COLORREF holds red in its low byte while a Qt pixel holds blue there, so the colour is taken
  // apart and rebuilt with qRgb. The child sits at 10,10 in the frameless host, hence the added
  // 10s.
  COLORREF at = framePixel(w, d + 1, d + cap + 5);
  EXPECT_EQ(shot.pixel(10 + d + 1, 10 + d + cap + 5) & 0xFFFFFF,
            qRgb(GetRValue(at), GetGValue(at), GetBValue(at)) & 0xFFFFFF);
  // A new title is drawn at once.
  SetWindowTextW(w, u"");
  // There is no pump or UpdateWindow in between, so the caption has to be correct without the
  // message loop running again.
  text = 0;
  for (int x = d; x < 120; ++x)
    for (int y = d; y < d + cap; ++y) text += framePixel(w, x, y) == GetSysColor(COLOR_CAPTIONTEXT);
  EXPECT_EQ(text, 0);
}

// ---- input ----

TEST_F(UiNonClient, TheMouseOnTheFrameGivesNonClientMessages) {
  HWND w = make(u"ZrNcTest", WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 20, 20, 200, 120, host);
  pump();
  QWidget* peer = zr::ui::PeerOf(w);
  ASSERT_NE(peer, nullptr);
  const int d = metric(SM_CXDLGFRAME), cap = metric(SM_CYCAPTION);
  EXPECT_EQ(peer->size(), QSize(200, 120)) << "a child's widget shows its whole window";
  // Drops the messages from creation and the first pump, so the exact counts below cover the
  // clicks alone.
  g_seen.clear();
  QTest::mouseClick(peer, Qt::LeftButton, Qt::NoModifier, QPoint(60, d + cap / 2));
  // The point is 5 right of and 7 below the client corner, just inside the frame and caption, so
  // the click must arrive as 5,7.
  QTest::mouseClick(peer, Qt::LeftButton, Qt::NoModifier, QPoint(d + 5, d + cap + 7));
  pump();
  auto downs = seenOf(WM_NCLBUTTONDOWN, w);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].wParam, WPARAM(HTCAPTION));
  RECT wr;
  GetWindowRect(w, &wr);
  // The host is at 20,30 and the child at 20,20 inside it, so wr.left is 40 and the reported x is
  // 100.
  EXPECT_EQ(downs[0].lParam, MAKELPARAM(wr.left + 60, wr.top + d + cap / 2)) << "in screen coordinates";
  auto clicks = seenOf(WM_LBUTTONDOWN, w);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].lParam, MAKELPARAM(5, 7)) << "client clicks in client coordinates";
  // The close button closes the window.
  QTest::mouseClick(peer, Qt::LeftButton, Qt::NoModifier, QPoint(200 - d - 8, d + cap / 2));
  pump();
  auto commands = seenOf(WM_SYSCOMMAND, w);
  ASSERT_EQ(commands.size(), 1u);
  // Windows uses the low four bits of a WM_SYSCOMMAND wParam internally, so they are masked off
  // before comparing.
  EXPECT_EQ(commands[0].wParam & 0xFFF0, WPARAM(SC_CLOSE));
  // The procedure passes the command on to DefWindowProcW, so the default handling has to carry it
  // through to destroying the window.
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(UiNonClient, TheWindowsScrollBarsAreWorkedFromTheFrame) {
  HWND w = make(u"ZrNcTest", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 10, 10, 150, 200, host);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  pump();
  UpdateWindow(w);
  QWidget* peer = zr::ui::PeerOf(w);
  ASSERT_NE(peer, nullptr);
  const int vs = metric(SM_CXVSCROLL);
  // This window has no frame, so the bar fills its last vs columns and this is the bar's middle.
  const int x = 150 - vs / 2;
  // Arrows and page areas scroll by steps.
  g_seen.clear();
  // In a 200-pixel bar, y 195 lies on the bottom arrow and y 150 on the track below a thumb that
  // sits at the top. The procedure does not change the position in reply, so the thumb is still
  // there for the drag.
  QTest::mouseClick(peer, Qt::LeftButton, Qt::NoModifier, QPoint(x, 195));
  QTest::mouseClick(peer, Qt::LeftButton, Qt::NoModifier, QPoint(x, 150));
  pump();
  std::vector<WPARAM> codes;
  for (const Seen& s : seenOf(WM_VSCROLL, w)) codes.push_back(LOWORD(s.wParam));
  EXPECT_EQ(codes, (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL, SB_PAGEDOWN, SB_ENDSCROLL}));
  // The thumb (at the top: position 0) follows a drag until the button is released.
  g_seen.clear();
  // Asks the Qt style where the thumb lies, using an option that describes the same bar. The Win32
  // range 0 to 99 includes the page, while Qt's maximum is the last position: 99 - 10 + 1 = 90.
  QStyleOptionSlider opt;
  opt.rect = QRect(0, 0, vs, 200);
  opt.orientation = Qt::Vertical;
  opt.minimum = 0;
  opt.maximum = 90;
  opt.pageStep = 10;
  opt.singleStep = 1;
  opt.subControls = QStyle::SC_All;
  opt.state = QStyle::State_Enabled;
  int thumbY =
      QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, nullptr).center().y();
  QTest::mousePress(peer, Qt::LeftButton, Qt::NoModifier, QPoint(x, thumbY));
  // Built by hand so that the event carries the left button as held, which makes it a drag rather
  // than a plain move.
  QMouseEvent move(QEvent::MouseMove, QPointF(x, thumbY + 80), peer->mapToGlobal(QPointF(x, thumbY + 80)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(peer, &move);
  QTest::mouseRelease(peer, Qt::LeftButton, Qt::NoModifier, QPoint(x, thumbY + 80));
  pump();
  codes.clear();
  std::vector<int> positions;
  for (const Seen& s : seenOf(WM_VSCROLL, w)) {
    codes.push_back(LOWORD(s.wParam));
    // The high word holds the thumb position for the two thumb codes. SB_ENDSCROLL carries no
    // position, so its entry is not checked.
    positions.push_back(SHORT(HIWORD(s.wParam)));
  }
  ASSERT_EQ(codes, (std::vector<WPARAM>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  // Even if the thumb could travel the full 200 pixels, 80 of them would be 36 of the 90
  // positions. The real travel is shorter, so the result is higher still.
  EXPECT_GT(positions[0], 30);
  EXPECT_LE(positions[0], 90);
  EXPECT_EQ(positions[1], positions[0]);
  EXPECT_EQ(GetCapture(), nullptr) << "the drag let the mouse go";
}

// ---- windows on the screen ----

TEST_F(UiNonClient, QtFramesTopLevelWindowsAroundTheirClientArea) {
  HWND w = make(u"ZrNcTest", WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE, 0, 100, 80, 300, 200);
  pump();
  QWidget* peer = zr::ui::PeerOf(w);
  ASSERT_NE(peer, nullptr);
  const int f = metric(SM_CXFRAME), cap = metric(SM_CYCAPTION), vs = metric(SM_CXVSCROLL);
  RECT wr, c;
  GetWindowRect(w, &wr);
  GetClientRect(w, &c);
  EXPECT_EQ((wr.right - wr.left) - c.right, 2 * f + vs);
  EXPECT_EQ((wr.bottom - wr.top) - c.bottom, 2 * f + cap);
  // The widget holds the client area and the bar beside it; Qt draws the caption and border.
  EXPECT_EQ(peer->geometry(), QRect(100 + f, 80 + f + cap, c.right + vs, c.bottom));
  // Qt's resize keeps the frame around the new widget size.
  g_seen.clear();
  // The change starts on the Qt side with no SetWindowPos, so the window rectangle and WM_SIZE
  // have to follow the widget. The bar lies inside the widget, which leaves 250 - vs for the
  // client width.
  peer->resize(250, 150);
  GetWindowRect(w, &wr);
  EXPECT_EQ(wr.right - wr.left, 250 + 2 * f);
  EXPECT_EQ(wr.bottom - wr.top, 150 + 2 * f + cap);
  auto sizes = seenOf(WM_SIZE, w);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(250 - vs, 150));
}

TEST_F(UiNonClient, DialogTemplatesSizeTheClientArea) {
  // The sizes are in dialog units, not pixels, and apply to the client area. Fields not named are
  // zero, so the template has no controls.
  static const DLGTEMPLATE kBox = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, .cx = 100, .cy = 50};
  HWND dlg = CreateDialogIndirectParamW(nullptr, &kBox, nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  // This window did not come from make, so it is added by hand for TearDown to destroy.
  made.push_back(dlg);
  RECT c, wr;
  GetClientRect(dlg, &c);
  GetWindowRect(dlg, &wr);
  RECT units{0, 0, 100, 50};
  // Converts in place from dialog units to pixels for this dialog, so the expected size does not
  // depend on a fixed font.
  MapDialogRect(dlg, &units);
  EXPECT_EQ(c.right, units.right);
  EXPECT_EQ(c.bottom, units.bottom);
  RECT outer = c;
  // DS_MODALFRAME in the template is matched here by the extended style WS_EX_DLGMODALFRAME. The
  // rectangle goes in as the client area and comes out as the window.
  AdjustWindowRectEx(&outer, WS_POPUP | WS_CAPTION | WS_SYSMENU, FALSE, WS_EX_DLGMODALFRAME);
  EXPECT_EQ(wr.right - wr.left, outer.right - outer.left);
  EXPECT_EQ(wr.bottom - wr.top, outer.bottom - outer.top);
}

// ---- an idle loop with windows ----

TEST_F(UiNonClient, AnIdleLoopWithWindowsUsesNoProcessorTime) {
  HWND w = make(u"ZrNcTest", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 50, 50, 200, 150);
  make(u"ZrNcTest", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 0, 5, 5, 80, 60, w);
  // Handles the messages from creation and painting first, so they count neither as work nor as
  // messages of the idle period.
  pump();
  // Another thread ends the idle period by posting; the loop sleeps until then.
  DWORD self = GetCurrentThreadId();
  std::mutex lock;
  std::condition_variable never;
  std::thread waker([&] {
    std::unique_lock<std::mutex> l(lock);
    // The predicate stays false and nothing notifies, so a spurious wakeup goes back to waiting
    // and the full 150 ms pass.
    never.wait_for(l, std::chrono::milliseconds(150), [] { return false; });
    PostThreadMessageW(self, WM_USER, 0, 0);
  });
  // This thread's time only: the process's other threads (the sanitizer's, Qt's) run on their own.
  rusage before{}, after{};
  getrusage(RUSAGE_THREAD, &before);
  MSG m;
  int other = 0;
  // Stops on the posted WM_USER, which is neither counted nor dispatched. The test for a result
  // above zero also ends the loop on WM_QUIT and on an error, which returns -1.
  while (GetMessageW(&m, nullptr, 0, 0) > 0 && m.message != WM_USER) {
    ++other;
    DispatchMessageW(&m);
  }
  getrusage(RUSAGE_THREAD, &after);
  // The thread uses lock and never by reference, so it must finish before they go out of scope.
  // Joining after the second reading keeps the join out of the measurement.
  waker.join();
  auto micros = [](const rusage& r) {
    // Adds user and system time in microseconds, so a loop spinning in system calls shows up as
    // well as one spinning in its own code.
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000LL + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
  };
  // A third of the period: a busy loop would spend the whole 150 ms, a busy machine slows the rest.
  EXPECT_LT(micros(after) - micros(before), 50000) << "a busy loop would spend the whole 150 ms";
  EXPECT_LT(other, 5) << "nothing came while idle";
}

// ---- with a real X server (run under xvfb-run; skipped elsewhere) ----

// A Qt widget that drags the files it holds when pressed.
class FileSource : public QWidget {
 public:
  explicit FileSource(QList<QUrl> urls) : urls_(std::move(urls)) {}

 protected:
  // exec runs its own event loop and returns once the drag has ended, so the press handler stays
  // on the stack for the whole drag. The drag owns the mime data, and Qt deletes the drag object
  // afterwards.
  void mousePressEvent(QMouseEvent*) override {
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls(urls_);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
  }

 private:
  QList<QUrl> urls_;
};

TEST_F(UiNonClient, X11MonitorsAreSeen) {
  if (!onX11()) GTEST_SKIP() << "needs a real X server: runs under xvfb-run";
  // These values describe the virtual screen the test expects: one monitor of 1024 by 768. Running
  // under a different screen setup fails here.
  EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 1);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  HWND w = make(u"ZrNcTest", WS_POPUP | WS_VISIBLE, 0, 100, 100, 200, 100);
  // With MONITOR_DEFAULTTONULL a window that is on no monitor gives null, so a handle proves that
  // the window was matched to one.
  HMONITOR mon = MonitorFromWindow(w, MONITOR_DEFAULTTONULL);
  ASSERT_NE(mon, nullptr);
  MONITORINFO mi{};
  // GetMonitorInfoW uses the size to tell which structure it was given, so it must be set before
  // the call.
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(mon, &mi));
  EXPECT_EQ(mi.rcMonitor.right - mi.rcMonitor.left, 1024);
  EXPECT_TRUE(mi.dwFlags & MONITORINFOF_PRIMARY);
}

TEST_F(UiNonClient, X11DroppedFilesReachTheWindow) {
  if (!onX11()) GTEST_SKIP() << "needs a real X server: runs under xvfb-run";
  // The shell's command -v exits with zero when the tool is on the path, so any other result skips
  // the test.
  if (zrtest::RunProgram({"sh", "-c", "command -v xdotool >/dev/null"}) != 0) GTEST_SKIP() << "xdotool is not installed";
  auto dir = std::filesystem::temp_directory_path() / ("zr_drop_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, so both files are complete before the
  // drag offers them.
  std::ofstream(dir / "one.txt") << "1";
  std::ofstream(dir / "two.txt") << "2";
  FileSource source({QUrl::fromLocalFile(QString::fromStdString((dir / "one.txt").string())),
                     QUrl::fromLocalFile(QString::fromStdString((dir / "two.txt").string()))});
  // Without a frame the widget covers 20 to 120 on both axes, so the pointer's press at 60,60
  // falls inside it.
  source.setWindowFlags(Qt::FramelessWindowHint);
  source.setGeometry(20, 20, 100, 100);
  source.show();
  // WS_EX_ACCEPTFILES makes the window take dropped files. It spans 300 to 500 by 100 to 250, so
  // the release at 400,175 is at its centre.
  HWND target = make(u"ZrNcTest", WS_POPUP | WS_VISIBLE, WS_EX_ACCEPTFILES, 300, 100, 200, 150);
  // Both windows must be on the screen before the pointer starts, or the press or the drop could
  // miss them.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&source));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(zr::ui::PeerOf(target)->windowHandle()));
  // The pointer is driven through the X server from another process while Qt runs the drag.
  std::thread pointer([] {
    // Presses on the source, crosses the gap between the windows and enters the target before
    // releasing. The pauses give Qt time to handle each step.
    zrtest::RunProgram({"xdotool", "mousemove", "--sync", "60", "60", "sleep", "0.2", "mousedown", "1", "sleep", "0.2",
                "mousemove", "200", "120", "sleep", "0.2", "mousemove", "390", "170", "sleep", "0.2", "mousemove",
                "400", "175", "sleep", "0.3", "mouseup", "1"});
  });
  auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while (g_dropped.empty() && std::chrono::steady_clock::now() < deadline) {
    // Waits at most 50 ms at a time so that the deadline is checked again even when no input
    // comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    pump();
  }
  // Joined before the assertions, because an early return with the thread still joinable would end
  // the whole process.
  pointer.join();
  pump();
  std::filesystem::remove_all(dir);
  // Stops here unless both names arrived, since the lines below index them. They are expected in
  // the order the source listed its URLs.
  ASSERT_EQ(g_dropped.size(), 2u);
  EXPECT_NE(g_dropped[0].find(u"one.txt"), std::u16string::npos);
  EXPECT_NE(g_dropped[1].find(u"two.txt"), std::u16string::npos);
}

}  // namespace
