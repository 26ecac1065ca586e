// Windows on a screen at 200%: device pixels, the reported DPI, dialog units and sharp text.
#include <windows.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

LRESULT CALLBACK textProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TextOutW(dc, 4, 4, u"Hamburgefonstiv 0123", 20);
    EndPaint(h, &ps);
    return 0;
  }
  if (m == WM_LBUTTONDOWN) SetWindowLongPtrW(h, GWLP_USERDATA, l);
  return DefWindowProcW(h, m, w, l);
}

INT_PTR CALLBACK dialogProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG; }

class ScaleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_SCALE_FACTOR", "2", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc{};
    wc.lpfnWndProc = textProc;
    wc.lpszClassName = u"ScaleTestText";
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"ScaleTestText", nullptr);
    zr::ui::Shutdown();
  }
  static void Pump() {
    MSG msg;
    for (int i = 0; i < 5; ++i) {
      QTest::qWait(0);
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
  }
  HWND TextWindow() {
    HWND h = CreateWindowExW(0, u"ScaleTestText", u"text", WS_POPUP | WS_VISIBLE, 40, 60, 300, 80, nullptr, nullptr,
                             nullptr, nullptr);
    UpdateWindow(h);
    Pump();
    return h;
  }
};

TEST_F(ScaleTest, ReportsTheScreensDpi) {
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 192);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 192);
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(GetDpiForSystem(), 192u);
  HWND h = TextWindow();
  EXPECT_EQ(GetDpiForWindow(h), 192u);
  // The monitor is measured in device pixels too.
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTOPRIMARY), &mi));
  QWidget* peer = zr::ui::PeerOf(h);
  ASSERT_NE(peer, nullptr);
  QRect screenRect = peer->screen()->geometry();
  EXPECT_EQ(mi.rcMonitor.right - mi.rcMonitor.left, 2 * screenRect.width());
  EXPECT_EQ(mi.rcMonitor.bottom - mi.rcMonitor.top, 2 * screenRect.height());
  // The sizes of the user interface grow with it.
  EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 34);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 46);
  EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), 32);
  DestroyWindow(h);
}

// GDI+ on a window measures page units at the screen's DPI; on a bitmap at 96.
TEST_F(ScaleTest, GdiplusPageUnitsFollowTheDpi) {
  using namespace Gdiplus;
  ULONG_PTR token = 0;
  GdiplusStartupInput in;
  ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
  HWND h = TextWindow();
  HDC dc = GetDC(h);
  {
    Graphics g(dc);
    EXPECT_EQ(g.GetDpiX(), 192);
    g.SetPageUnit(UnitInch);
    SolidBrush black(Color(255, 0, 0, 0));
    g.FillRectangle(&black, 0.f, 0.f, 0.5f, 0.25f);  // 96 x 48 device pixels
    Bitmap bmp(8, 8, PixelFormat32bppARGB);
    Graphics onBitmap(&bmp);
    EXPECT_EQ(onBitmap.GetDpiX(), 96);
  }
  EXPECT_EQ(GetPixel(dc, 95, 47), RGB(0, 0, 0));
  {
    // A font in points is measured at the DPI of what it is drawn on.
    Graphics g(dc);
    Bitmap bmp(8, 8, PixelFormat32bppARGB);
    Graphics onBitmap(&bmp);
    Font points(u"DejaVu Sans", 10, FontStyleRegular, UnitPoint);
    RectF layout(0, 0, 1000, 1000), onScreen, onPicture;
    g.MeasureString(u"Hamburgefonstiv", 15, &points, layout, nullptr, &onScreen);
    onBitmap.MeasureString(u"Hamburgefonstiv", 15, &points, layout, nullptr, &onPicture);
    EXPECT_NEAR(onScreen.Height, 2 * onPicture.Height, 2);
    EXPECT_NEAR(onScreen.Width, 2 * onPicture.Width, onPicture.Width / 10);
  }
  EXPECT_EQ(GetPixel(dc, 96, 47), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 20, 48), RGB(255, 255, 255));
  ReleaseDC(h, dc);
  DestroyWindow(h);
  GdiplusShutdown(token);
}

TEST_F(ScaleTest, WidgetsCoverTheWindowsDevicePixels) {
  HWND h = TextWindow();
  QWidget* peer = zr::ui::PeerOf(h);
  ASSERT_NE(peer, nullptr);
  EXPECT_EQ(peer->geometry(), QRect(20, 30, 150, 40));
  // A click at a Qt point arrives at its device pixel.
  QTest::mouseClick(peer, Qt::LeftButton, {}, QPoint(10, 7));
  Pump();
  LPARAM at = GetWindowLongPtrW(h, GWLP_USERDATA);
  EXPECT_EQ(GET_X_LPARAM(at), 20);
  EXPECT_EQ(GET_Y_LPARAM(at), 14);
  DestroyWindow(h);
}

// What the widget shows on the screen is the window's device pixels one to one: smoothed text,
// not the picture of a 96-dpi window blown up in 2x2 blocks.
TEST_F(ScaleTest, TextIsDrawnAtTheDeviceResolution) {
  HWND h = TextWindow();
  QWidget* peer = zr::ui::PeerOf(h);
  ASSERT_NE(peer, nullptr);
  QImage surface = zr::ui::BackingStore(h).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(surface.size(), QSize(300, 80));
  QImage shown = peer->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), QSize(300, 80));
  int differ = 0, gray = 0, dark = 0, broken = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 300; ++x) {
      QRgb s = surface.pixel(x, y);
      differ += s != shown.pixel(x, y);
      int v = qGray(s);
      dark += v < 96;
      gray += v >= 96 && v < 224;
    }
  for (int y = 0; y + 1 < 80; y += 2)
    for (int x = 0; x + 1 < 300; x += 2) {
      QRgb a = shown.pixel(x, y);
      broken += a != shown.pixel(x + 1, y) || a != shown.pixel(x, y + 1) || a != shown.pixel(x + 1, y + 1);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(dark, 100);      // the text is there, at twice the 96-dpi size
  EXPECT_GT(gray, dark / 4);  // with smoothed edges
  EXPECT_GT(broken, 50);     // finer than 2x2 blocks
  DestroyWindow(h);
}

// Controls drawn by the style get indicators of the device's size (13 pixels at 96 dpi).
TEST_F(ScaleTest, CheckBoxIndicatorsScale) {
  HWND h = CreateWindowExW(0, u"BUTTON", u"", WS_POPUP | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 80, 60, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
  UpdateWindow(h);
  Pump();
  QImage shown = zr::ui::BackingStore(h).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shown.isNull());
  QRgb back = shown.pixel(79, 0);
  int top = 60, bottom = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      if (shown.pixel(x, y) != back) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_GE(bottom - top + 1, 24);
  DestroyWindow(h);
}

// Dialog units at 192 dpi are twice those at 96 dpi (6 x 13 there), although the font's own
// height there is a pixel short of twice: a template is exactly twice its 96-dpi size.
TEST_F(ScaleTest, DialogUnitsScale) {
  const DLGITEMTEMPLATE items[] = {
      {.style = WS_VISIBLE, .x = 7, .y = 9, .cx = 100, .cy = 14, .id = 100, .windowClass = "BUTTON", .title = "OK"},
  };
  const DLGTEMPLATE t = {.style = WS_POPUP | DS_SETFONT,
                         .cdit = WORD(std::size(items)),
                         .cx = 200,
                         .cy = 100,
                         .title = "Dialog",
                         .pointsize = 8,
                         .typeface = "MS Shell Dlg",
                         .items = items};
  HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, dialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  RECT unit{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg, &unit));
  EXPECT_EQ(unit.right, 12);
  EXPECT_EQ(unit.bottom, 26);
  EXPECT_EQ(MAKELONG(12, 26), GetDialogBaseUnits());
  RECT client;
  GetClientRect(dlg, &client);
  RECT want{0, 0, 200, 100};
  MapDialogRect(dlg, &want);
  EXPECT_EQ(client.right, want.right);
  EXPECT_EQ(client.bottom, want.bottom);
  EXPECT_EQ(client.right, 600);   // 200 units at 3 pixels each
  EXPECT_EQ(client.bottom, 325);  // 100 units at 3.25
  RECT button;
  GetWindowRect(GetDlgItem(dlg, 100), &button);
  EXPECT_EQ(button.right - button.left, MulDiv(100, unit.right, 4));
  DestroyWindow(dlg);
}

}  // namespace
