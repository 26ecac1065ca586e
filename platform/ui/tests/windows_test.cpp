/*
 * Exercises a Win32 window layer whose visible windows are backed by Qt widgets, and checks that
 * both sides stay in step. Tests create windows of one shared class, drive them through Win32
 * calls or synthetic Qt events, and usually run the message loop until it is empty. The window
 * procedure logs chosen messages into file-wide vectors, which the tests then compare with the
 * expected order, counts and parameters. Because these logs outlive a single test, each check
 * relies on their being cleared at the right moment, usually after window creation has produced
 * its own messages. Drawing is checked pixel by pixel, and the last tests cover idle waiting and a
 * missing COM class.
 */
#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Filled by testProc in the order messages are dispatched. Creating a visible window logs messages
// too, so tests that count exactly clear this after setup and before the action under test.
std::vector<Seen> g_seen;

// Key messages (and WM_SYSCOMMAND) with the state of Shift, Ctrl and Alt they were read with.
struct KeySeen {
  UINT msg;
  WPARAM vk;
  bool shift, ctrl, alt;
  bool operator==(const KeySeen&) const = default;
};
// The fixture does not clear this log between tests, so a test that compares it must clear it
// first.
std::vector<KeySeen> g_keys;

// Decides what reaches g_seen. A test that looks for a message not listed here through seenOf
// would find nothing, even if the window received it; the WM_SYSKEY messages, for example, go to
// g_keys alone.
bool logged(UINT m) {
  switch (m) {
    case WM_SIZE: case WM_MOVE: case WM_CLOSE: case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL: case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_SETFOCUS: case WM_USER + 1:
    case WM_MOUSELEAVE: case WM_MOUSEHOVER: case WM_ACTIVATE: case WM_INITMENU: case WM_INITMENUPOPUP:
    case WM_MENUSELECT: case WM_ENTERMENULOOP: case WM_COMMAND:
      return true;
    default:
      return false;
  }
}

// Paints a red square at (2, 2)-(12, 12) and a blue line from (0, 20) to (10, 20).
LRESULT g_mouseActivateAnswer = 0;  // 0: the default handling

// Logs first and answers afterwards, so a message is recorded even when its handling destroys the
// window, as the default answer to WM_CLOSE does.
LRESULT CALLBACK testProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (logged(m)) g_seen.push_back(Seen{h, m, w, l});
  // GetKeyState gives the state belonging to the message being read, not the keyboard's present
  // state, so it has to be sampled here and not after the loop. For WM_SYSCOMMAND the low four
  // bits of wParam are used by the system and are masked off to leave the plain command.
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP || m == WM_SYSCOMMAND)
    g_keys.push_back(KeySeen{m, m == WM_SYSCOMMAND ? (w & 0xFFF0) : w, GetKeyState(VK_SHIFT) < 0,
                             GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0});
  // Zero cannot be forced as an answer, since it stands for falling through to DefWindowProcW
  // below.
  if (m == WM_MOUSEACTIVATE && g_mouseActivateAnswer) return g_mouseActivateAnswer;
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Right and bottom are exclusive, so pixels 2 to 11 turn red and (12, 12) keeps the
    // background, which the painting test probes.
    RECT r{2, 2, 12, 12};
    FillRect(dc, &r, red);
    DeleteObject(red);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(dc, blue);
    MoveToEx(dc, 0, 20, nullptr);
    // The end point is not drawn: pixels 0 to 9 of row 20 become blue and (10, 20) stays as it
    // was.
    LineTo(dc, 10, 20);
    // The pen must be out of the DC before it is deleted, as GDI does not allow deleting a
    // selected pen.
    SelectObject(dc, old);
    DeleteObject(blue);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, w, l);
}

// Runs until the queue is empty, for all windows of this thread. TranslateMessage is what turns
// key downs into WM_CHAR. WM_PAINT is not taken off by PM_REMOVE: it keeps coming until the window
// is validated, so the loop ends only because testProc calls BeginPaint.
void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Returns copies in order of arrival, so a result stays usable after g_seen is cleared or grows.
std::vector<Seen> seenOf(UINT msg) {
  std::vector<Seen> out;
  for (const Seen& s : g_seen)
    if (s.msg == msg) out.push_back(s);
  return out;
}

// The UI layer and the window class are set up once for the whole suite, while windows belong to
// one test. Handles in made are destroyed after each test, so that no window keeps the class in
// use when it is unregistered.
class UiWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc = {};
    wc.lpfnWndProc = testProc;
    // A system colour can stand in for a brush when passed as its index plus one; the one keeps
    // colour index 0 apart from a null brush. The white background the pixel checks expect comes
    // from here.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = u"ZrUiTest";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"ZrUiTest", nullptr);
    zr::ui::Shutdown();
  }
  void SetUp() override { g_seen.clear(); }
  void TearDown() override {
    // Destroying a parent also destroys its children, and some tests destroy windows themselves,
    // so a handle in the list may already be dead when its turn comes.
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    // Takes out whatever the destruction left in the queue, so the next test starts without it.
    pump();
  }
  // Creates a window of the test class and notes it for TearDown. With WS_VISIBLE it is shown, and
  // a top-level one activated, before this returns. A failed creation is reported but does not
  // stop the test; the null handle noted then is skipped by IsWindow.
  HWND make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND hwnd = CreateWindowExW(0, u"ZrUiTest", u"test", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    made.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> made;
};

// Follows one widget through its life: absent while the window has never been shown, kept but
// invisible after SW_HIDE, and gone once the window is destroyed.
TEST_F(UiWindows, AShownWindowGetsAWidgetThatFollowsIt) {
  HWND top = make(WS_OVERLAPPEDWINDOW, 30, 40, 160, 100);
  EXPECT_EQ(zr::ui::PeerOf(top), nullptr) << "hidden windows have no widget";
  ShowWindow(top, SW_SHOW);
  QWidget* w = zr::ui::PeerOf(top);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isWindow());
  // Qt draws the frame: the widget is the client area inside the frame the metrics give.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  // The frame's left and top come out negative, so subtracting them moves the client area inwards.
  // With a frame of {-4, -24, 4, 4} the widget would sit at (34, 64) and measure 152 by 72.
  EXPECT_EQ(w->geometry(), QRect(30 - frame.left, 40 - frame.top, 160 - (frame.right - frame.left),
                                 100 - (frame.bottom - frame.top)));
  EXPECT_EQ(zr::ui::WindowOfPeer(w), top);

  HWND child = make(WS_CHILD | WS_VISIBLE, 10, 20, 50, 30, top);
  QWidget* c = zr::ui::PeerOf(child);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->parentWidget(), w);
  // A child's widget is placed in its parent's client coordinates, so the top-level frame plays no
  // part here.
  EXPECT_EQ(c->geometry(), QRect(10, 20, 50, 30));

  MoveWindow(child, 5, 6, 70, 40, TRUE);
  EXPECT_EQ(c->geometry(), QRect(5, 6, 70, 40));
  HWND later = make(WS_CHILD, 0, 0, 10, 10, top);
  // SWP_NOSIZE makes the two zero sizes ignored, so the window keeps its 10 by 10 while it is
  // moved and shown.
  SetWindowPos(later, nullptr, 1, 2, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  ASSERT_NE(zr::ui::PeerOf(later), nullptr);
  EXPECT_TRUE(zr::ui::PeerOf(later)->isVisible());
  HWND other = make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
  SetParent(later, other);
  EXPECT_EQ(zr::ui::PeerOf(later)->parentWidget(), zr::ui::PeerOf(other));
  // Qt hides a widget when its parent changes, so it has to be shown again for the window to stay
  // visible after SetParent.
  EXPECT_TRUE(zr::ui::PeerOf(later)->isVisible());
  ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(w->isVisible());
  // Takes child with it, but not later, which now belongs to other. PeerOf must answer null for
  // handles that are already dead.
  DestroyWindow(top);
  EXPECT_EQ(zr::ui::PeerOf(top), nullptr);
  EXPECT_EQ(zr::ui::PeerOf(child), nullptr);
  pump();
}

TEST_F(UiWindows, PaintingLandsInTheBackingStoreAndTheWidgetShowsIt) {
  HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 30);
  // The window is shown but not yet painted; its WM_PAINT is delivered here, and the pixels below
  // depend on it.
  pump();
  QImage store = zr::ui::BackingStore(top);
  ASSERT_EQ(store.size(), QSize(40, 30));
  struct Px {
    int x, y;
    QRgb rgb;
  } expected[] = {{2, 2, qRgb(255, 0, 0)},     {11, 11, qRgb(255, 0, 0)},  {12, 12, qRgb(255, 255, 255)},
                  {0, 20, qRgb(0, 0, 255)},     {9, 20, qRgb(0, 0, 255)},   {10, 20, qRgb(255, 255, 255)},
                  {39, 29, qRgb(255, 255, 255)}};
  // The mask drops the alpha byte, so only the colour is compared.
  for (const Px& p : expected) EXPECT_EQ(store.pixel(p.x, p.y) & 0xFFFFFF, p.rgb & 0xFFFFFF) << p.x << "," << p.y;
  RECT u;
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE)) << "painting validated the window";
  QImage shown = zr::ui::PeerOf(top)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // QRgb keeps red in the high byte, giving 0xFF0000, whereas a COLORREF keeps it in the low byte.
  // The Qt image and GetPixel therefore need different constants for the same colour.
  EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(shown.pixel(30, 5) & 0xFFFFFF, 0xFFFFFFu);

  // GetDC draws outside WM_PAINT; InvalidateRect + UpdateWindow paint again at once.
  HDC dc = GetDC(top);
  SetPixel(dc, 30, 25, RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dc, 30, 25), RGB(1, 2, 3));
  // Column 40 is the first one outside the 40 pixel wide client area, so there is no pixel to
  // read.
  EXPECT_EQ(GetPixel(dc, 40, 0), CLR_INVALID);
  EXPECT_EQ(ReleaseDC(top, dc), 1);
  // In spite of its name this rectangle is the whole client area. It is first filled with green
  // and then serves as the area to invalidate.
  RECT red{0, 0, 40, 30};
  dc = GetDC(top);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(dc, &red, green);
  DeleteObject(green);
  ReleaseDC(top, dc);
  InvalidateRect(top, &red, FALSE);
  // Sends WM_PAINT straight to the procedure, so no pump is needed before the store is read.
  UpdateWindow(top);
  // Fetched again so that the checks look at the store after the second paint, not at the image
  // taken before it.
  store = zr::ui::BackingStore(top);
  EXPECT_EQ(store.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(store.pixel(30, 5) & 0xFFFFFF, 0x00FF00u) << "no erase asked: the rest stays";
}

// Drawing into a memory DC, checked pixel by pixel.
struct DrawCase {
  const char* name;
  void (*draw)(HDC);
  // Four probes, usually a mix of pixels that must change and neighbours that must not. A probe
  // left out would be zero-filled and so demand black at (0, 0).
  struct {
    int x, y;
    COLORREF c;
  } px[4];
};

// Each entry draws on a fresh 16 by 16 bitmap that starts out black, so a black probe means
// untouched. The lambdas capture nothing, which is what lets them convert to plain function
// pointers.
const DrawCase kDrawCases[] = {
    {"FillRect excludes right and bottom",
     [](HDC dc) {
       RECT r{1, 1, 5, 5};
       FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
     },
     {{1, 1, RGB(255, 255, 255)}, {4, 4, RGB(255, 255, 255)}, {5, 5, RGB(0, 0, 0)}, {0, 0, RGB(0, 0, 0)}}},
    {"system colour brush",
     [](HDC dc) {
       RECT r{0, 0, 3, 3};
       FillRect(dc, &r, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1)));
     },
     {{0, 0, RGB(255, 255, 255)}, {2, 2, RGB(255, 255, 255)}, {3, 3, RGB(0, 0, 0)}, {3, 0, RGB(0, 0, 0)}}},
    {"Rectangle: pen outline, brush inside",
     [](HDC dc) {
       HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
       HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
       HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, brush);
       // The box covers pixels 2 to 7 in both directions: the red outline lies on 2 and 7, the
       // green inside on 3 to 6, and 8 is already outside.
       Rectangle(dc, 2, 2, 8, 8);
       SelectObject(dc, op);
       SelectObject(dc, ob);
       DeleteObject(pen);
       DeleteObject(brush);
     },
     {{2, 2, RGB(255, 0, 0)}, {7, 7, RGB(255, 0, 0)}, {4, 4, RGB(0, 255, 0)}, {8, 8, RGB(0, 0, 0)}}},
    {"LineTo leaves the last point",
     [](HDC dc) {
       // A stock pen need not be deleted, so it may stay selected until the DC goes away.
       SelectObject(dc, GetStockObject(WHITE_PEN));
       MoveToEx(dc, 0, 3, nullptr);
       // Draws columns 0 to 5. The vertical line below likewise draws rows 0 to 3, leaving (9, 4)
       // black.
       LineTo(dc, 6, 3);
       MoveToEx(dc, 9, 0, nullptr);
       LineTo(dc, 9, 4);
     },
     {{0, 3, RGB(255, 255, 255)}, {5, 3, RGB(255, 255, 255)}, {6, 3, RGB(0, 0, 0)}, {9, 4, RGB(0, 0, 0)}}},
    {"SetPixel",
     [](HDC dc) { SetPixel(dc, 7, 1, RGB(10, 20, 30)); },
     {{7, 1, RGB(10, 20, 30)}, {6, 1, RGB(0, 0, 0)}, {7, 2, RGB(0, 0, 0)}, {0, 0, RGB(0, 0, 0)}}},
    {"TextOut fills its box with the background colour",
     [](HDC dc) {
       SetBkColor(dc, RGB(0, 0, 255));
       SetTextColor(dc, RGB(255, 255, 0));
       // A new DC starts in opaque background mode, so the text box is filled with blue. The black
       // probe at (14, 0) also requires the box of this one letter to be at most 14 pixels wide.
       TextOutW(dc, 0, 0, u"I", 1);
     },
     {{0, 1, RGB(0, 0, 255)}, {0, 0, RGB(0, 0, 255)}, {15, 15, RGB(0, 0, 0)}, {14, 0, RGB(0, 0, 0)}}},
    {"BitBlt copies from another DC",
     [](HDC dc) {
       HDC other = CreateCompatibleDC(dc);
       HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
       HGDIOBJ old = SelectObject(other, bm);
       SetPixel(other, 1, 1, RGB(9, 8, 7));
       // Source pixel (1, 1) lands at 10 + 1, so (11, 11) takes its colour. The rest of the source
       // is black, and the probe at (1, 1) shows that the earlier SetPixel went to the other DC.
       BitBlt(dc, 10, 10, 3, 3, other, 0, 0, SRCCOPY);
       SelectObject(other, old);
       DeleteObject(bm);
       DeleteDC(other);
     },
     {{11, 11, RGB(9, 8, 7)}, {10, 10, RGB(0, 0, 0)}, {12, 12, RGB(0, 0, 0)}, {1, 1, RGB(0, 0, 0)}}},
};

TEST_F(UiWindows, DrawingTable) {
  for (const DrawCase& c : kDrawCases) {
    HDC dc = CreateCompatibleDC(nullptr);
    // The bitmap is made for a memory DC that has nothing of its own selected yet, and the cases
    // expect full colours from it.
    HBITMAP bm = CreateCompatibleBitmap(dc, 16, 16);
    HGDIOBJ old = SelectObject(dc, bm);
    ASSERT_NE(old, nullptr);
    c.draw(dc);
    for (const auto& p : c.px) EXPECT_EQ(GetPixel(dc, p.x, p.y), p.c) << c.name << " at " << p.x << "," << p.y;
    // The old bitmap goes back first, because the test requires deleting bm to succeed and a
    // bitmap still selected into a DC could not be deleted.
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteDC(dc));
  }
  // The text itself is drawn in the text colour somewhere in its box.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 30, 20);
  SelectObject(dc, bm);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 2, 2, "Hi", 2);
  int lit = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) lit += GetPixel(dc, x, y) == RGB(255, 255, 255);
  EXPECT_GT(lit, 5);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0)) << "transparent text leaves the background";
  // With the DC gone the bitmap is no longer selected anywhere, so it can be deleted next without
  // restoring the old one.
  DeleteDC(dc);
  DeleteObject(bm);
  // Deleting a stock object reports success without doing anything; the next line proves it by
  // selecting the same pen again.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects stay";
  EXPECT_NE(SelectObject(CreateCompatibleDC(nullptr), GetStockObject(BLACK_PEN)), nullptr);
}

TEST_F(UiWindows, AResizeFromQtGivesWmSize) {
  HWND top = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 40);
  pump();
  // Showing the window may already have logged a size and a move, which would spoil the exact
  // counts below.
  g_seen.clear();
  zr::ui::PeerOf(top)->resize(120, 80);
  // There is no pump in between: the resize must reach the window procedure before resize()
  // returns.
  auto sizes = seenOf(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(120, 80));
  RECT c;
  GetClientRect(top, &c);
  EXPECT_EQ(c.right, 120);
  EXPECT_EQ(c.bottom, 80);
  EXPECT_EQ(zr::ui::BackingStore(top).size(), QSize(120, 80));
  // The widget is the client area; the window's rectangle holds the frame around it.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, GetWindowLongW(top, GWL_STYLE), FALSE, 0);
  QWidget* w = zr::ui::PeerOf(top);
  w->move(70, 60);
  QPoint client = w->geometry().topLeft();
  // QWidget::move places the frame of a top-level widget, while geometry() leaves the frame out.
  // Whether the client area ends up further in than 70 depends on the platform's frame, so the
  // later checks use the measured position.
  EXPECT_GE(client.x(), 70);
  auto moves = seenOf(WM_MOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].lParam, MAKELPARAM(client.x(), client.y()));
  RECT wr;
  GetWindowRect(top, &wr);
  // The frame's left and top are negative, so adding them goes outwards from the client area to
  // the window's edge.
  EXPECT_EQ(wr.left, client.x() + frame.left);
  EXPECT_EQ(wr.top, client.y() + frame.top);
  pump();  // the grown window is painted again
  // This point lies outside the old 50 by 40 area, so white shows that the newly gained part was
  // erased. The red pixel below shows that the procedure painted as well.
  EXPECT_EQ(zr::ui::BackingStore(top).pixel(100, 70) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(zr::ui::BackingStore(top).pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(UiWindows, MouseInputReachesTheProcedureInClientCoordinates) {
  HWND top = make(WS_POPUP | WS_VISIBLE, 100, 100, 80, 60);
  HWND child = make(WS_CHILD | WS_VISIBLE, 20, 10, 40, 30, top);
  pump();
  g_seen.clear();
  QTest::mousePress(zr::ui::PeerOf(child), Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
  QTest::mouseRelease(zr::ui::PeerOf(child), Qt::LeftButton, Qt::NoModifier, QPoint(7, 9));
  // The button messages are read from the queue here, then dispatched to the procedure.
  pump();
  auto downs = seenOf(WM_LBUTTONDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, child);
  EXPECT_EQ(downs[0].lParam, MAKELPARAM(7, 9));
  EXPECT_EQ(downs[0].wParam & MK_LBUTTON, WPARAM(MK_LBUTTON));
  ASSERT_EQ(seenOf(WM_LBUTTONUP).size(), 1u);

  g_seen.clear();
  QWidget* w = zr::ui::PeerOf(top);
  // An angle delta of 120 is one notch of the wheel, the same amount as WHEEL_DELTA.
  QWheelEvent wheel(QPointF(3, 4), QPointF(w->mapToGlobal(QPoint(3, 4))), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &wheel);
  pump();
  auto wheels = seenOf(WM_MOUSEWHEEL);
  ASSERT_EQ(wheels.size(), 1u);
  // The high word is signed, since turning the wheel the other way gives a negative amount; hence
  // the cast to SHORT.
  EXPECT_EQ(SHORT(HIWORD(wheels[0].wParam)), WHEEL_DELTA);
  EXPECT_EQ(wheels[0].lParam, MAKELPARAM(103, 104)) << "wheel positions are on the screen";

  // With the capture, the child hears the mouse moving over its parent.
  g_seen.clear();
  SetCapture(child);
  EXPECT_EQ(GetCapture(), child);
  QTest::mouseMove(zr::ui::PeerOf(top), QPoint(70, 50));
  pump();
  auto moves = seenOf(WM_MOUSEMOVE);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().hwnd, child);
  // The position (70, 50) in the parent less the child's origin (20, 10) gives (50, 40). That is
  // outside the child's 40 by 30 area, so without the capture the message would not have gone to
  // it.
  EXPECT_EQ(moves.back().lParam, MAKELPARAM(50, 40));
  ReleaseCapture();
}

TEST_F(UiWindows, TrackedWindowsHearTheMouseLeaveAndRest) {
  // Puts time under the test's control, so the hover delay can be checked to the millisecond
  // without real waiting.
  zrtest::ManualClockScope clock;
  HWND a = make(WS_POPUP | WS_VISIBLE, 100, 100, 80, 60);
  HWND b = make(WS_POPUP | WS_VISIBLE, 300, 100, 80, 60);
  HWND disabled = make(WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, 20, 20, b);
  pump();
  EXPECT_EQ(WindowFromPoint(POINT{110, 110}), a);
  EXPECT_EQ(WindowFromPoint(POINT{305, 105}), b) << "not the disabled child";
  // Unlike WindowFromPoint, this lookup also finds disabled children. It takes client coordinates
  // of b, gives b itself where no child lies, and null outside it.
  EXPECT_EQ(ChildWindowFromPoint(b, POINT{5, 5}), disabled);
  EXPECT_EQ(ChildWindowFromPoint(b, POINT{50, 50}), b);
  EXPECT_EQ(ChildWindowFromPoint(b, POINT{500, 5}), nullptr);
  EXPECT_EQ(WindowFromPoint(POINT{5, 5}), nullptr);

  auto mouseOver = [](HWND hwnd, QPoint at) { QTest::mouseMove(zr::ui::PeerOf(hwnd), at); };
  // The pointer has to be over a before tracking starts, otherwise the leave would be due
  // immediately, as is checked further down.
  mouseOver(a, QPoint(10, 10));
  pump();
  g_seen.clear();
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, a, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&tme));
  // TME_QUERY asks for nothing new: it fills the record with the tracking now in force.
  TRACKMOUSEEVENT query{sizeof query, TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&query));
  EXPECT_EQ(query.hwndTrack, a);
  EXPECT_EQ(query.dwFlags, DWORD(TME_LEAVE));
  mouseOver(a, QPoint(20, 20));
  pump();
  EXPECT_TRUE(seenOf(WM_MOUSELEAVE).empty()) << "still over the window";
  mouseOver(b, QPoint(10, 10));
  pump();
  ASSERT_EQ(seenOf(WM_MOUSELEAVE).size(), 1u);
  EXPECT_EQ(seenOf(WM_MOUSELEAVE)[0].hwnd, a);
  query = TRACKMOUSEEVENT{sizeof query, TME_QUERY, nullptr, 0};
  TrackMouseEvent(&query);
  EXPECT_EQ(query.hwndTrack, nullptr) << "one leave, then no more tracking";

  // Asked while the mouse is elsewhere: the leave comes at once.
  g_seen.clear();
  // The record still names a while the mouse rests over b.
  ASSERT_TRUE(TrackMouseEvent(&tme));
  pump();
  ASSERT_EQ(seenOf(WM_MOUSELEAVE).size(), 1u);

  // Resting on b for the hover time; then leaving every window of ours.
  g_seen.clear();
  TRACKMOUSEEVENT hover{sizeof hover, TME_HOVER | TME_LEAVE, b, 100};
  ASSERT_TRUE(TrackMouseEvent(&hover));
  // The hover time is 100 ms: at 99 nothing may arrive, and one more millisecond completes it. The
  // position reported is (10, 10), where the mouse was last put on b.
  clock.Advance(99);
  pump();
  EXPECT_TRUE(seenOf(WM_MOUSEHOVER).empty());
  clock.Advance(1);
  pump();
  ASSERT_EQ(seenOf(WM_MOUSEHOVER).size(), 1u);
  EXPECT_EQ(seenOf(WM_MOUSEHOVER)[0].lParam, MAKELPARAM(10, 10));
  QEvent leave(QEvent::Leave);
  // Sends the Leave event directly, to stand for the mouse going where none of these windows is.
  // The leave request must still be in force, though the hover asked for in the same call has
  // already been delivered.
  QApplication::sendEvent(zr::ui::PeerOf(b), &leave);
  pump();
  ASSERT_EQ(seenOf(WM_MOUSELEAVE).size(), 1u);
  EXPECT_EQ(seenOf(WM_MOUSELEAVE)[0].hwnd, b);

  // Cancelled tracking sends nothing; bad records fail.
  g_seen.clear();
  mouseOver(b, QPoint(10, 10));
  tme.hwndTrack = b;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  TRACKMOUSEEVENT cancel{sizeof cancel, TME_LEAVE | TME_CANCEL, b, 0};
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  // Crossing from b to a would bring a leave message had the tracking not been cancelled.
  mouseOver(a, QPoint(10, 10));
  pump();
  EXPECT_TRUE(seenOf(WM_MOUSELEAVE).empty());
  // A record with a wrong size is refused, and so is the next one, whose size is right but whose
  // handle names no window.
  TRACKMOUSEEVENT bad{0, TME_LEAVE, a, 0};
  EXPECT_FALSE(TrackMouseEvent(&bad));
  bad = TRACKMOUSEEVENT{sizeof bad, TME_LEAVE, reinterpret_cast<HWND>(0x7777), 0};
  EXPECT_FALSE(TrackMouseEvent(&bad));

  // Programs find it by name in the user library.
  HMODULE user = LoadLibraryA("USER32.DLL");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(user, "TrackMouseEvent")), reinterpret_cast<void*>(&TrackMouseEvent));
}

// A tracked child hears the leave once, whether the mouse goes to its parent or out of the top-level
// window (which only the top-level widget may be told).
TEST_F(UiWindows, ATrackedChildHearsTheLeaveOfItsTopLevelWindow) {
  HWND top = make(WS_POPUP | WS_VISIBLE, 100, 100, 120, 80);
  HWND child = make(WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, top);
  pump();
  auto mouseOver = [](HWND hwnd, QPoint at) { QTest::mouseMove(zr::ui::PeerOf(hwnd), at); };
  for (bool outOfTop : {false, true}) {
    SCOPED_TRACE(outOfTop ? "out of the top-level window" : "onto the parent");
    mouseOver(child, QPoint(5, 5));
    pump();
    g_seen.clear();
    // Asked for anew in both rounds, because a delivered leave ends the tracking.
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, child, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    if (outOfTop) {
      QEvent leave(QEvent::Leave);
      // The event goes to the top-level widget although the child is the tracked window, so it has
      // to be passed on to reach the child.
      QApplication::sendEvent(zr::ui::PeerOf(top), &leave);
    } else {
      // Both points lie outside the child. The first move causes the leave; the second is there to
      // show that no further one follows.
      mouseOver(top, QPoint(100, 70));
      mouseOver(top, QPoint(110, 75));
    }
    pump();
    ASSERT_EQ(seenOf(WM_MOUSELEAVE).size(), 1u);
    EXPECT_EQ(seenOf(WM_MOUSELEAVE)[0].hwnd, child);
  }
}

// Each case shows a fresh hidden window while first is active, then checks who is active, the
// messages sent, and where activation goes on hiding.
TEST_F(UiWindows, ShowingATopLevelWindowActivatesItUnlessToldNot) {
  struct Case {
    const char* name;
    int cmd;  // -1: SetWindowPos with swp
    UINT swp;
    bool activates;
  } cases[] = {
      {"SW_SHOW", SW_SHOW, 0, true},
      {"SW_SHOWNORMAL", SW_SHOWNORMAL, 0, true},
      {"SW_SHOWDEFAULT", SW_SHOWDEFAULT, 0, true},
      {"SW_SHOWNA", SW_SHOWNA, 0, false},
      {"SW_SHOWNOACTIVATE", SW_SHOWNOACTIVATE, 0, false},
      {"SW_SHOWMINNOACTIVE", SW_SHOWMINNOACTIVE, 0, false},
      {"SWP_SHOWWINDOW", -1, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER, true},
      {"SWP_SHOWWINDOW | SWP_NOACTIVATE", -1, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE,
       false},
  };
  HWND first = make(WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every round must begin with first active and focused, as the expected messages start with
    // its deactivation.
    SetActiveWindow(first);
    SetFocus(first);
    pump();
    HWND w = make(WS_POPUP, 100, 100, 60, 40);
    HWND child = make(WS_CHILD, 5, 5, 20, 20, w);
    ShowWindow(child, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), first) << "a child is never activated";
    g_seen.clear();
    if (c.cmd >= 0) ShowWindow(w, c.cmd);
    else SetWindowPos(w, nullptr, 0, 0, 0, 0, c.swp);
    pump();
    // Holds for every case, including the minimised one: a window shown without activation still
    // counts as visible.
    EXPECT_TRUE(IsWindowVisible(w));
    if (!c.activates) {
      EXPECT_EQ(GetActiveWindow(), first);
      EXPECT_TRUE(seenOf(WM_ACTIVATE).empty());
      DestroyWindow(w);
      continue;
    }
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetForegroundWindow(), w);
    EXPECT_EQ(GetFocus(), w);
    const std::vector<Seen> activations = seenOf(WM_ACTIVATE);
    // The order matters: the old window hears WA_INACTIVE before the new one hears WA_ACTIVE.
    // LOWORD is taken because the high word carries the minimised state.
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].hwnd, first);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(activations[1].hwnd, w);
    EXPECT_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
    ASSERT_EQ(seenOf(WM_SETFOCUS).size(), 1u);
    EXPECT_EQ(seenOf(WM_SETFOCUS)[0].hwnd, w);
    // Hidden, it hands the activation back to the window active before it.
    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(GetFocus(), first);
    DestroyWindow(w);
  }
  // An owned window hands it to its owner, even when another window was active more recently.
  HWND owner = make(WS_POPUP | WS_VISIBLE, 200, 0, 40, 40);
  EXPECT_EQ(GetActiveWindow(), owner) << "made visible";
  SetActiveWindow(first);
  // For a popup window the parent argument names its owner, not a parent it would be clipped to.
  HWND owned = make(WS_POPUP | WS_VISIBLE, 220, 20, 40, 40, owner);
  EXPECT_EQ(GetActiveWindow(), owned);
  ShowWindow(owned, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), owner);
  // The last one hidden leaves none active and no focus.
  for (HWND h : {owner, first}) ShowWindow(h, SW_HIDE);
  // Hiding owner while first was still visible gives first its turn, so only hiding both leaves no
  // candidate.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

// Posts raw key messages to a window with a two-item menu bar and checks which popup opens, which
// selections are reported and which command arrives. A hook answers in place of a real popup, so
// nothing waits for a user.
TEST_F(UiWindows, AWindowsMenuAnswersTheKeyboard) {
  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, 101, u"&Open");
  HMENU help = CreatePopupMenu();
  AppendMenuW(help, MF_STRING, 102, u"&About");
  HMENU bar = CreateMenu();
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), u"&Help");
  // Created directly because make() passes no menu; the handle is added to made by hand so that
  // TearDown still covers it.
  HWND top = CreateWindowExW(0, u"ZrUiTest", u"menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, bar,
                             nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  made.push_back(top);
  EXPECT_EQ(GetMenu(top), bar) << "a top-level window's hMenu is its menu";
  pump();
  SetFocus(top);
  std::vector<HMENU> opened;
  UINT choose = 0;
  // The hook notes the menu asked for and returns the chosen command, 0 meaning none. It refers to
  // local variables of this test, so it must be removed before they go out of scope.
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) -> UINT {
    opened.push_back(r.menu);
    return choose;
  });
  struct KeyIn {
    UINT msg;
    WPARAM vk;
  };
  // Clears both logs, posts the whole sequence, and only then runs the loop, so each call is
  // judged by itself.
  auto type = [&](std::initializer_list<KeyIn> keys) {
    g_seen.clear();
    opened.clear();
    for (const KeyIn& k : keys) {
      const bool up = k.msg == WM_KEYUP || k.msg == WM_SYSKEYUP;
      // Bit 29 of lParam says that Alt was held with the key. Alt+F going down is posted as
      // 0x20000001: repeat count 1 plus that bit. Key ups use 0xC0000001, which adds the
      // previous-state and transition bits.
      const bool alt = k.msg == WM_SYSKEYDOWN && k.vk != VK_MENU && k.vk != VK_F10;
      win32::PostInputMessage(top, k.msg, k.vk, (up ? LPARAM(0xC0000001) : 1) | (alt ? LPARAM(1) << 29 : 0));
    }
    pump();
  };
  // Alt alone selects the first item, Right the next, Enter opens it.
  type({{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYUP, VK_MENU}, {WM_KEYDOWN, VK_RIGHT}, {WM_KEYUP, VK_RIGHT},
        {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN}});
  EXPECT_EQ(opened, std::vector<HMENU>{help});
  EXPECT_EQ(seenOf(WM_ENTERMENULOOP).size(), 1u);
  const std::vector<Seen> selects = seenOf(WM_MENUSELECT);
  ASSERT_EQ(selects.size(), 3u);
  // For an item that opens a popup the low word is its position in the bar, not a command id: 0 is
  // File and 1 is Help.
  EXPECT_EQ(selects[0].wParam, MAKEWPARAM(0, MF_POPUP | MF_HILITE));
  EXPECT_EQ(selects[1].wParam, MAKEWPARAM(1, MF_POPUP | MF_HILITE));
  EXPECT_EQ(selects[2].wParam, MAKEWPARAM(0xFFFF, 0xFFFF)) << "closed";
  ASSERT_EQ(seenOf(WM_INITMENUPOPUP).size(), 1u);
  EXPECT_EQ(seenOf(WM_INITMENUPOPUP)[0].wParam, reinterpret_cast<WPARAM>(help));
  // F10, Right wrapping round, Left, then Esc: nothing opens.
  type({{WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10}, {WM_KEYDOWN, VK_RIGHT}, {WM_KEYDOWN, VK_RIGHT},
        {WM_KEYDOWN, VK_LEFT}, {WM_KEYDOWN, VK_ESCAPE}, {WM_KEYUP, VK_ESCAPE}});
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(seenOf(WM_MENUSELECT).size(), 5u) << "first, second, first, second, closed";
  // Alt with a mnemonic opens that popup at once, and the command chosen reaches the window.
  choose = 101;
  type({{WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'F'}, {WM_SYSKEYUP, 'F'}, {WM_SYSKEYUP, VK_MENU}});
  EXPECT_EQ(opened, std::vector<HMENU>{file});
  EXPECT_TRUE(seenOf(WM_ENTERMENULOOP).empty()) << "releasing Alt after the letter selects nothing";
  ASSERT_EQ(seenOf(WM_COMMAND).size(), 1u);
  EXPECT_EQ(LOWORD(seenOf(WM_COMMAND)[0].wParam), 101);
  // A child window has no menu.
  HWND child = make(WS_CHILD, 0, 0, 10, 10, top);
  EXPECT_FALSE(SetMenu(child, bar));
  // Detaches the bar from the window first, since destroying a window also destroys the menu
  // attached to it. DestroyMenu below then frees the bar together with both popups.
  EXPECT_TRUE(SetMenu(top, nullptr));
  EXPECT_EQ(GetMenu(top), nullptr);
  win32::SetTrackPopupMenuHook(nullptr);
  DestroyMenu(bar);
}

// The same click on a child of b is made twice: once with the default answer to WM_MOUSEACTIVATE,
// and once with an answer that refuses both the activation and the click.
TEST_F(UiWindows, AButtonGoingDownActivatesItsWindowUnlessTheWindowSaysNo) {
  HWND a = make(WS_POPUP | WS_VISIBLE, 100, 100, 80, 60);
  HWND b = make(WS_POPUP | WS_VISIBLE, 300, 100, 80, 60);
  HWND child = make(WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, b);
  pump();
  // b was shown last and so became active; a has to be active for the click to change anything.
  SetActiveWindow(a);
  g_seen.clear();
  QTest::mousePress(zr::ui::PeerOf(child), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(zr::ui::PeerOf(child), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  pump();
  EXPECT_EQ(GetActiveWindow(), b) << "the click's top-level window";
  ASSERT_EQ(seenOf(WM_ACTIVATE).size(), 2u);
  EXPECT_EQ(seenOf(WM_ACTIVATE)[0].hwnd, a);
  EXPECT_EQ(seenOf(WM_LBUTTONDOWN).size(), 1u);

  // A window that declines and eats the click: no activation, no button message.
  SetActiveWindow(a);
  g_seen.clear();
  g_mouseActivateAnswer = MA_NOACTIVATEANDEAT;
  QTest::mousePress(zr::ui::PeerOf(child), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  QTest::mouseRelease(zr::ui::PeerOf(child), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  pump();
  // Put back at once, as testProc would otherwise give this answer in later tests as well.
  g_mouseActivateAnswer = 0;
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_TRUE(seenOf(WM_LBUTTONDOWN).empty());
  SetActiveWindow(nullptr);
}

TEST_F(UiWindows, KeysGiveKeyDownCharAndKeyUp) {
  HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 30, 30);
  pump();
  // Showing the window gave it the focus already; without dropping it the FocusIn event would
  // change nothing and no WM_SETFOCUS would follow.
  SetFocus(nullptr);
  g_seen.clear();
  QWidget* w = zr::ui::PeerOf(top);
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(w, &focusIn);
  EXPECT_EQ(GetFocus(), top) << "Qt's focus moves the window focus";
  ASSERT_EQ(seenOf(WM_SETFOCUS).size(), 1u);
  g_seen.clear();
  QTest::keyClick(w, Qt::Key_A);
  QTest::keyClick(w, Qt::Key_Return);
  QTest::keyClick(w, Qt::Key_Left);
  pump();
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const Seen& s : g_seen)
    if (s.msg == WM_KEYDOWN || s.msg == WM_CHAR || s.msg == WM_KEYUP) got.emplace_back(s.msg, s.wParam);
  // Each WM_CHAR must come before the release of its key, although all three clicks were queued
  // before the loop ran. The virtual key is 'A' with or without Shift, while the character is 'a';
  // the Left arrow gives no character at all.
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_KEYDOWN, 'A'},       {WM_CHAR, 'a'},     {WM_KEYUP, 'A'},          {WM_KEYDOWN, VK_RETURN},
      {WM_CHAR, '\r'},         {WM_KEYUP, VK_RETURN}, {WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT}};
  EXPECT_EQ(got, want);
  auto ups = seenOf(WM_KEYUP);
  ASSERT_FALSE(ups.empty());
  // Bit 31 of lParam is set when a key is being released.
  EXPECT_NE(ups[0].lParam & (LPARAM(1) << 31), 0) << "key up carries the transition bit";
}

// A modifier's press or release that reached no window of ours (it went to a window that was
// disabled then) is made up before the next key that shows the modifier's state: a lost Alt
// release does not turn Enter into Alt+Enter (nor open the menu), a lost Shift press leaves
// Ctrl+Shift+T whole; keys whose modifiers all came in order get nothing made up.
TEST_F(UiWindows, AModifierChangeThatReachedNoWindowIsMadeUpBeforeTheNextKey) {
  HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 30, 30);
  pump();
  QWidget* w = zr::ui::PeerOf(top);
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(w, &focusIn);
  ASSERT_EQ(GetFocus(), top);
  // Sends one Qt key event and reads the queue at once, so every event meets an up-to-date key
  // state. The modifiers passed are those in force after the event, so releasing Shift while Ctrl
  // is held passes Ctrl alone.
  auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(type, key, mods);
    QApplication::sendEvent(w, &e);
    pump();
  };
  // The three flags in each expected entry are Shift, Ctrl and Alt, in that order; x means held.
  const bool o = false, x = true;
  g_keys.clear();
  send(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  send(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  send(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  // Return arrives without Alt although Alt was last seen going down, so an Alt release is put in
  // front of it. As g_keys also records WM_SYSCOMMAND, an exact match shows that no menu command
  // resulted from that release.
  EXPECT_EQ(g_keys, (std::vector<KeySeen>{{WM_SYSKEYDOWN, VK_MENU, o, o, x},
                                          {WM_KEYUP, VK_MENU, o, o, o},
                                          {WM_KEYDOWN, VK_RETURN, o, o, o},
                                          {WM_KEYUP, VK_RETURN, o, o, o}}));
  g_keys.clear();
  send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  send(QEvent::KeyPress, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  send(QEvent::KeyRelease, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
  send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier);
  send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  // T reports Ctrl and Shift, but only Ctrl was pressed, so a Shift press appears just before T.
  // The real Shift release at the end then finds Shift down and needs nothing added.
  EXPECT_EQ(g_keys, (std::vector<KeySeen>{{WM_KEYDOWN, VK_CONTROL, o, x, o},
                                          {WM_KEYDOWN, VK_SHIFT, x, x, o},
                                          {WM_KEYDOWN, 'T', x, x, o},
                                          {WM_KEYUP, 'T', x, x, o},
                                          {WM_KEYUP, VK_SHIFT, o, x, o},
                                          {WM_KEYUP, VK_CONTROL, o, o, o}}));
  g_keys.clear();
  // keyClick sends its own presses and releases for the modifiers, so each must show up once and
  // not be doubled by a made-up one.
  QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
  pump();
  std::vector<KeySeen> downs;
  for (const KeySeen& k : g_keys)
    if (k.msg == WM_KEYDOWN || k.msg == WM_SYSKEYDOWN) downs.push_back(k);
  EXPECT_EQ(downs, (std::vector<KeySeen>{{WM_KEYDOWN, VK_SHIFT, x, o, o},
                                         {WM_KEYDOWN, VK_CONTROL, x, x, o},
                                         {WM_KEYDOWN, 'S', x, x, o},
                                         {WM_SYSKEYDOWN, VK_MENU, o, o, x},
                                         {WM_SYSKEYDOWN, 'F', o, o, x}}));
  // A held key sets the top bit of its SHORT, which makes it negative. The combined value is
  // therefore negative if any of the three is down.
  EXPECT_GE(GetKeyState(VK_SHIFT) | GetKeyState(VK_CONTROL) | GetKeyState(VK_MENU), 0) << "all up again";
}

// While the thread is busy (a conversion running), keys wait in its queue: the key state a key is
// read with is then the one the keys before it leave, not the one taken so far. A Shift press lost
// behind a made-up Shift release is made up again, so Ctrl+Shift+T does not arrive as Ctrl+T; keys
// that all came in order get nothing made up, taken late or not.
TEST_F(UiWindows, AModifierLostWhileEarlierKeysWaitInTheQueueIsStillMadeUp) {
  HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 30, 30);
  pump();
  QWidget* w = zr::ui::PeerOf(top);
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(w, &focusIn);
  ASSERT_EQ(GetFocus(), top);
  // The keys reach the window; the queue is read only at the end.
  auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods) {
    QKeyEvent e(type, key, mods);
    QApplication::sendEvent(w, &e);
  };
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  const bool o = false, x = true;
  // Shift held; its release is lost, then Ctrl comes, the next Shift press is lost and T comes.
  send(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
  // Read now, so that the thread's key state has Shift down before the events that follow are left
  // waiting.
  pump();
  g_keys.clear();
  send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  // Ctrl came without Shift, so a Shift release is already waiting in the queue, yet GetKeyState
  // still reports Shift as held. Comparing T with that state would find nothing missing; it has to
  // be compared with the state the waiting keys will leave, where Shift is up.
  send(QEvent::KeyPress, Qt::Key_T, ctrlShift);
  send(QEvent::KeyRelease, Qt::Key_T, ctrlShift);
  send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier);
  send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  pump();
  EXPECT_EQ(g_keys, (std::vector<KeySeen>{{WM_KEYUP, VK_SHIFT, o, o, o},
                                          {WM_KEYDOWN, VK_CONTROL, o, x, o},
                                          {WM_KEYDOWN, VK_SHIFT, x, x, o},
                                          {WM_KEYDOWN, 'T', x, x, o},
                                          {WM_KEYUP, 'T', x, x, o},
                                          {WM_KEYUP, VK_SHIFT, o, x, o},
                                          {WM_KEYUP, VK_CONTROL, o, o, o}}));
  // Every key in order, all read late: nothing made up.
  g_keys.clear();
  send(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
  send(QEvent::KeyPress, Qt::Key_Shift, ctrlShift);
  send(QEvent::KeyPress, Qt::Key_T, ctrlShift);
  send(QEvent::KeyRelease, Qt::Key_T, ctrlShift);
  send(QEvent::KeyRelease, Qt::Key_Shift, Qt::ControlModifier);
  send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  pump();
  // Here the key state read so far lags behind on every event, but the queued presses account for
  // each modifier, so nothing may be added.
  EXPECT_EQ(g_keys, (std::vector<KeySeen>{{WM_KEYDOWN, VK_CONTROL, o, x, o},
                                          {WM_KEYDOWN, VK_SHIFT, x, x, o},
                                          {WM_KEYDOWN, 'T', x, x, o},
                                          {WM_KEYUP, 'T', x, x, o},
                                          {WM_KEYUP, VK_SHIFT, o, x, o},
                                          {WM_KEYUP, VK_CONTROL, o, o, o}}));
  EXPECT_GE(GetKeyState(VK_SHIFT) | GetKeyState(VK_CONTROL) | GetKeyState(VK_MENU), 0) << "all up again";
}

TEST_F(UiWindows, AChildFocusedBeforeItIsShownGetsTheKeys) {
  HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 60, 60);
  pump();
  QWidget* w = zr::ui::PeerOf(top);
  QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
  QApplication::sendEvent(w, &focusIn);
  // Focused while it is hidden (as a control does in its WM_CREATE), then shown.
  HWND child = make(WS_CHILD, 5, 5, 40, 20, top);
  // A window not yet shown has no widget that could take Qt's focus, so the focus has to be
  // carried over when the widget appears.
  SetFocus(child);
  ShowWindow(child, SW_SHOW);
  pump();
  ASSERT_EQ(GetFocus(), child);
  EXPECT_EQ(QApplication::focusWidget(), zr::ui::PeerOf(child));
  g_seen.clear();
  // Goes through whichever widget Qt considers focused, as real typing would, so it fails if only
  // the Win32 focus had moved.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  pump();
  auto downs = seenOf(WM_KEYDOWN);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_EQ(downs[0].hwnd, child);
}

TEST_F(UiWindows, ClosingTheWidgetAsksTheWindow) {
  HWND top = make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 30, 30);
  pump();
  // The window hears WM_CLOSE and is destroyed within this call; the checks follow without a pump.
  zr::ui::PeerOf(top)->close();
  EXPECT_EQ(seenOf(WM_CLOSE).size(), 1u);
  EXPECT_FALSE(IsWindow(top)) << "DefWindowProc destroyed it";
  pump();
}

// Gives the processor time used by one thread in nanoseconds, so another thread can measure it.
// Time spent asleep does not count. Returns -1 if the thread has no such clock.
int64_t threadCpuNs(pthread_t t) {
  clockid_t id;
  if (pthread_getcpuclockid(t, &id) != 0) return -1;
  timespec ts;
  clock_gettime(id, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// A helper thread waits until this one is blocked in GetMessageW, measures its processor time over
// a quiet period, and then posts the message that ends the loop.
TEST_F(UiWindows, AnIdleLoopSleepsAndAPostFromAnotherThreadWakesIt) {
  HWND top = make(WS_POPUP | WS_VISIBLE, 0, 0, 20, 20);
  pump();
  DWORD self = GetCurrentThreadId();
  pthread_t selfThread = pthread_self();
  std::atomic<int64_t> idleCpu{-1};
  std::atomic<bool> blocked{false};
  std::thread poster([&] {
    // Measuring earlier would count the work this thread does before it goes to sleep.
    blocked = win32::WaitForThreadBlocked(self);
    int64_t cpu0 = threadCpuNs(selfThread);
    // A bounded wait on a condition nobody signals: 50 ms in which a polling loop would wake.
    std::mutex m;
    std::condition_variable cv;
    {
      std::unique_lock<std::mutex> l(m);
      // The condition stays false, so an early wake-up cannot shorten the wait.
      cv.wait_for(l, std::chrono::milliseconds(50), [] { return false; });
    }
    // Stored before the message is posted, so the cost of waking and dispatching is left out.
    idleCpu = threadCpuNs(selfThread) - cpu0;
    PostMessageW(top, WM_USER + 1, 7, 0);
  });
  MSG m;
  BOOL r;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop and are caught by the
  // check on r.
  while ((r = GetMessageW(&m, nullptr, 0, 0)) > 0) {
    DispatchMessageW(&m);
    if (m.message == WM_USER + 1) break;
  }
  // The helper uses local variables of this test by reference, so it must finish before they are
  // read for the checks or destroyed.
  poster.join();
  EXPECT_GT(r, 0);
  EXPECT_EQ(m.hwnd, top);
  EXPECT_TRUE(blocked.load());
  EXPECT_GE(idleCpu.load(), 0);
  // Allows 2 ms of processor time in a wait of at least 50 ms, which leaves room for noise but not
  // for a busy loop.
  EXPECT_LT(idleCpu.load(), 2000000) << "no processor time while idle";
  EXPECT_EQ(seenOf(WM_USER + 1).size(), 1u);
}

}  // namespace

namespace {

// Programs ask for the drag-image service and go on without it when it is missing.
TEST(UiDragImage, TheServiceIsMissingAndSaysSo) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  // Starts as a non-null value that is not a real object, so that the null check below proves the
  // failed call cleared it.
  IDropTargetHelper* helper = reinterpret_cast<IDropTargetHelper*>(uintptr_t(1));
  EXPECT_EQ(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                             reinterpret_cast<void**>(&helper)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(helper, nullptr);
  CoUninitialize();
}

}  // namespace
