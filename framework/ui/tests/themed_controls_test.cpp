// Visual styles bound by name (with and without the platform's "UXTHEME.DLL", with common
// controls 5 and 6), the transparent and disabled bitmap routines, cell buttons and progress
// bars in both looks, and the sliders with their scroll tip driven by messages on the manual
// clock. The X11 case drags a slider's thumb with real X input under xvfb-run and a window
// manager.
#include <afxcmn.h>
#include <afxwin.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <string>
#include <vector>

#include "core/exception.h"
#include "desktop_test_support.h"
#include "ui/custom_controls.h"
#include "ui/slider_ctrl.h"
#include "ui/theme_support.h"
#include "ui_test_support.h"
#include "win32/module.h"
#include "zr_test.h"
#include "child_process.h"

namespace {

class CThemedTestApp : public CWinApp {
 public:
  CThemedTestApp() : CWinApp("ThemedControlsTest") {}
};
CThemedTestApp theApp;

class ThemedControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::Environment::SetUp(); }
};

// Takes a provided module away for a scope and binds the theme table again without it; binds
// again with everything when it ends.
class AbsentModule {
 public:
  explicit AbsentModule(const char* name) : name_(name) {
    win32::SetProvidedModuleAbsent(name_, true);
    UnbindThemeLibrary();
    DetectCommonControls6();
    BindThemeLibrary();
  }
  ~AbsentModule() {
    win32::SetProvidedModuleAbsent(name_, false);
    UnbindThemeLibrary();
    DetectCommonControls6();
    BindThemeLibrary();
  }

 private:
  const char* name_;
};

// ---- binding ----

TEST_F(ThemedControls, TableIsBoundByNameAtStartUp) {
  ASSERT_EQ(GetThemeFunctionCount(), 47);
  EXPECT_STREQ(GetThemeFunctionName(0), "OpenThemeData");
  EXPECT_STREQ(GetThemeFunctionName(11), "DrawThemeEdge");
  EXPECT_STREQ(GetThemeFunctionName(46), "EnableTheming");
  EXPECT_EQ(GetThemeFunctionName(47), nullptr);
  EXPECT_TRUE(IsCommonControls6());
  EXPECT_TRUE(IsThemeFunctionBound(0));
  EXPECT_TRUE(IsThemeFunctionBound(36));
  EXPECT_FALSE(IsThemeFunctionBound(28)) << "GetThemeFilename is not provided: its slot stays empty";
  EXPECT_TRUE(IsTrackMouseEventBound());
  EXPECT_TRUE(IsAppThemedSafe());
  EXPECT_TRUE(IsThemeActiveSafe());
  EXPECT_TRUE(BindThemeLibrary()) << "bound already";

  CWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 60, 30, nullptr, nullptr));
  HTHEME theme = OpenThemeDataSafe(wnd.m_hWnd, u"BUTTON");
  ASSERT_NE(theme, nullptr);
  uitest::MemoryCanvas canvas(60, 30, RGB(255, 0, 255));
  RECT r{0, 0, 60, 30};
  EXPECT_EQ(DrawThemeBackgroundSafe(theme, canvas.dc(), BP_PUSHBUTTON, PBS_NORMAL, &r, nullptr), S_OK);
  EXPECT_LT(canvas.CountNear(r, RGB(255, 0, 255), 5), 10) << "painted over but its rounded corners";
  EXPECT_EQ(DrawThemeTextSafe(theme, canvas.dc(), BP_PUSHBUTTON, PBS_NORMAL, u"OK", 2, DT_CENTER, 0, &r), S_OK);
  RECT content{};
  EXPECT_EQ(DrawThemeEdgeSafe(theme, canvas.dc(), BP_PUSHBUTTON, PBS_NORMAL, &r, EDGE_RAISED, BF_RECT, &content),
            S_OK);
  EXPECT_EQ(CloseThemeDataSafe(theme), S_OK);
  wnd.DestroyWindow();
}

TEST_F(ThemedControls, WithoutTheVisualStylesLibraryEveryWrapperFallsBack) {
  AbsentModule absent("UXTHEME.DLL");
  for (int i = 0; i < GetThemeFunctionCount(); ++i) EXPECT_FALSE(IsThemeFunctionBound(i)) << GetThemeFunctionName(i);
  EXPECT_TRUE(IsTrackMouseEventBound()) << "the user library is bound all the same";
  RECT r{0, 0, 10, 10};
  uitest::MemoryCanvas canvas(10, 10, RGB(1, 2, 3));
  EXPECT_EQ(OpenThemeDataSafe(nullptr, u"BUTTON"), nullptr);
  EXPECT_EQ(CloseThemeDataSafe(nullptr), E_FAIL);
  EXPECT_EQ(DrawThemeBackgroundSafe(nullptr, canvas.dc(), 1, 1, &r, nullptr), E_FAIL);
  EXPECT_EQ(DrawThemeTextSafe(nullptr, canvas.dc(), 1, 1, u"x", 1, 0, 0, &r), E_FAIL);
  EXPECT_EQ(DrawThemeEdgeSafe(nullptr, canvas.dc(), 1, 1, &r, 0, 0, nullptr), E_FAIL);
  EXPECT_FALSE(IsAppThemedSafe());
  EXPECT_FALSE(IsThemeActiveSafe());
  // Themed cell drawing then draws nothing at all.
  CZRThemedCustomControlsSupport themed;
  themed.DrawProgress(CDC::FromHandle(canvas.dc()), r, 50);
  EXPECT_EQ(canvas.CountNear(r, RGB(1, 2, 3), 1), 100);
}

TEST_F(ThemedControls, CommonControlsFiveKeepThemesOff) {
  AbsentModule absent("COMCTL32.DLL");
  EXPECT_FALSE(IsCommonControls6()) << "no DllGetVersion counts as 5.0";
  EXPECT_TRUE(IsAppThemedSafe());
  EXPECT_FALSE(IsThemeActiveSafe()) << "an active theme does not count below version 6";
}

// ---- bitmap routines ----

TEST_F(ThemedControls, BrightenSaturatesEachChannel) {
  struct Case {
    COLORREF in;
    int amount;
    COLORREF out;
  };
  const Case cases[] = {{RGB(0, 0, 0), 32, RGB(32, 32, 32)},
                        {RGB(250, 100, 230), 32, RGB(255, 132, 255)},
                        {RGB(255, 255, 255), 32, RGB(255, 255, 255)},
                        {RGB(10, 20, 30), 0, RGB(10, 20, 30)}};
  for (const Case& c : cases) EXPECT_EQ(BrightenColor(c.in, c.amount), c.out);
}

TEST_F(ThemedControls, TransparentAndDisabledBitmaps) {
  const COLORREF key = RGB(255, 0, 255);
  // Source: key | near white | dark | mid grey, one pixel each.
  uitest::MemoryCanvas source(4, 1, key);
  SetPixelV(source.dc(), 1, 0, RGB(254, 254, 254));
  SetPixelV(source.dc(), 2, 0, RGB(20, 30, 40));
  SetPixelV(source.dc(), 3, 0, RGB(150, 150, 150));
  struct Case {
    BOOL bleach;
    COLORREF expected[4];
  };
  const Case cases[] = {
      {FALSE, {RGB(9, 9, 9), RGB(254, 254, 254), RGB(20, 30, 40), RGB(150, 150, 150)}},
      // near white: black, brightened; dark: white; grey: brightened.
      {TRUE, {RGB(9, 9, 9), RGB(32, 32, 32), RGB(255, 255, 255), RGB(182, 182, 182)}},
  };
  for (const Case& c : cases) {
    uitest::MemoryCanvas dest(6, 3, RGB(9, 9, 9));
    DrawTransparentBitmap(dest.dc(), 1, 1, 4, 1, source.dc(), 0, 0, key, c.bleach);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(dest.at(1 + i, 1), c.expected[i]) << "bleach " << c.bleach << " at " << i;
    EXPECT_EQ(dest.at(0, 1), RGB(9, 9, 9));
  }
  // Disabled: dark and mid-dark parts in the face colour, light parts and the key leave the
  // destination.
  uitest::MemoryCanvas dest(6, 3, RGB(9, 9, 9));
  DrawDisabledBitmap(dest.dc(), 1, 1, 4, 1, source.dc(), 0, 0, key, RGB(200, 100, 0));
  EXPECT_EQ(dest.at(1, 1), RGB(9, 9, 9)) << "key";
  EXPECT_EQ(dest.at(2, 1), RGB(9, 9, 9)) << "light";
  EXPECT_EQ(dest.at(3, 1), RGB(200, 100, 0)) << "dark";
  EXPECT_EQ(dest.at(4, 1), RGB(200, 100, 0)) << "grey 150 is below the weight 46081";
}

// ---- cell buttons and progress bars ----

TEST_F(ThemedControls, ProgressRectangleIsBoundedAndCentred) {
  CZRNonThemedCustomControlsSupport classic;
  struct Case {
    RECT cell, expected;
  };
  const Case cases[] = {
      {{0, 0, 5, 20}, {2, 3, 8, 17}},           // at least 10 wide before the deflation
      {{0, 0, 200, 20}, {2, 3, 198, 17}},
      {{0, 0, 1400, 20}, {202, 3, 1198, 17}},   // 1000 wide, centred
      {{10, 10, 1011, 30}, {13, 13, 1008, 27}},  // 1001: narrowed by MulDiv(1, 50, 100) = 1 on each side
  };
  for (const Case& c : cases) {
    RECT out;
    classic.GetProgressRect(out, c.cell);
    EXPECT_TRUE(EqualRect(&out, &c.expected)) << out.left << "," << out.top << "," << out.right << "," << out.bottom;
    RECT button;
    EXPECT_TRUE(EqualRect(&classic.GetButtonRect(button, c.cell), &c.cell));
  }
}

TEST_F(ThemedControls, ClassicAndThemedCellsPaint) {
  CZRNonThemedCustomControlsSupport classic;
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  RECT cell{0, 0, 304, 24};
  uitest::MemoryCanvas zero(304, 24, RGB(255, 255, 255)), part(304, 24, RGB(255, 255, 255));
  classic.DrawProgress(CDC::FromHandle(zero.dc()), cell, 0);
  classic.DrawProgress(CDC::FromHandle(part.dc()), cell, 30);
  EXPECT_EQ(zero.CountNear(zero.all(), highlight, 1), 0) << "no bar at 0";
  EXPECT_EQ(zero.at(50, 10), RGB(224, 224, 224));
  EXPECT_EQ(zero.CountNear(RECT{4, 5, 300, 21}, RGB(255, 255, 255), 1), 0) << "the text all black";
  EXPECT_GT(zero.CountNear(RECT{4, 5, 300, 21}, RGB(0, 0, 0), 1), 5);
  // Inside (2, 3, 302, 21) the bar ends at x1 + 2 + (x2 - (x1 + 2)) * 30 / 100 = 4 + 89.
  EXPECT_EQ(part.at(10, 10), highlight);
  EXPECT_EQ(part.at(92, 10), highlight);
  EXPECT_EQ(part.at(93, 10), RGB(224, 224, 224));

  // Buttons: the classic face, pressed content moved by 3; the themed one in the style's look.
  uitest::MemoryCanvas button(80, 30, RGB(255, 0, 255));
  RECT box{0, 0, 80, 30};
  classic.DrawButton(CDC::FromHandle(button.dc()), box, ZRCustomButtonNormal, "Play", nullptr, 0, 0);
  EXPECT_EQ(button.CountNear(box, RGB(255, 0, 255), 5), 0);
  EXPECT_GT(button.CountNear(RECT{20, 8, 60, 22}, RGB(0, 0, 0), 120), 5) << "caption";

  CWnd main;
  ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP, 0, 0, 60, 30, nullptr, nullptr));
  theApp.m_pMainWnd = &main;
  SmartPtr<CZRCustomControlsSupport> shared = GetCustomControlsSupport();
  EXPECT_NE(dynamic_cast<CZRThemedCustomControlsSupport*>(shared.Get()), nullptr) << "themed with a theme";
  EXPECT_EQ(GetCustomControlsSupport().Get(), shared.Get()) << "one instance";
  uitest::MemoryCanvas themed(80, 30, RGB(255, 0, 255));
  EXPECT_TRUE(shared->DrawButton(CDC::FromHandle(themed.dc()), box, 7, "Play", nullptr, 0, 0)) << "any state: default";
  EXPECT_LT(themed.CountNear(box, RGB(255, 0, 255), 5), 10);
  uitest::MemoryCanvas bar(304, 24, RGB(255, 0, 255));
  EXPECT_TRUE(shared->DrawProgress(CDC::FromHandle(bar.dc()), cell, 30));
  EXPECT_NE(bar.at(20, 12), bar.at(250, 12)) << "chunk over a third of the bar";

  // Icons are centred; disabled greys them in the themed look only.
  HICON icon = LoadIcon(nullptr, IDI_INFORMATION);
  ASSERT_NE(icon, nullptr);
  uitest::MemoryCanvas normalIcon(40, 40, RGB(255, 255, 255)), greyIcon(40, 40, RGB(255, 255, 255)),
      classicGrey(40, 40, RGB(255, 255, 255));
  RECT square{0, 0, 40, 40};
  shared->DrawIcon(CDC::FromHandle(normalIcon.dc()), square, ZRCustomButtonNormal, icon, 32, 32);
  shared->DrawIcon(CDC::FromHandle(greyIcon.dc()), square, ZRCustomButtonDisabled, icon, 32, 32);
  EXPECT_EQ(normalIcon.at(2, 2), RGB(255, 255, 255)) << "centred: 4 pixels of margin";
  EXPECT_NE(normalIcon.CountNear(square, RGB(255, 255, 255), 1), greyIcon.CountNear(square, RGB(255, 255, 255), 1));
  EXPECT_FALSE(shared->DrawIcon(CDC::FromHandle(greyIcon.dc()), square, 0, nullptr, 32, 32));
  theApp.m_pMainWnd = nullptr;
  main.DestroyWindow();
}

// ---- sliders ----

// The slider's owner: answers the tip-text request with the position as a time, counts the
// requests, and fails a "seek" when asked to.
class CSliderOwner : public CWnd {
 public:
  CZRTipSliderBase* slider = nullptr;
  int requests = 0;
  bool failSeek = false;

  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (slider && header->hwndFrom == slider->m_hWnd && header->code == ZRSLIDER_NOTIFY_TIPTEXT) {
      ++requests;
      if (failSeek) throw CZRHRFailedException(E_FAIL, "Player: Error occurred while trying to seek");
      char text[32];
      std::snprintf(text, sizeof text, "00:%02d", slider->GetPos());
      slider->SetTipText(text);
      return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
  }
};

class Sliders : public ThemedControls {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), "player", WS_OVERLAPPEDWINDOW, CRect(100, 200, 420, 340),
                                nullptr, 0));
    owner_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    owner_.DestroyWindow();
    uitest::Pump();
  }
  void Make(CZRTipSliderBase& slider) {
    ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, CRect(10, 40, 290, 70), &owner_, 77));
    slider.SetRange(0, 59);
    owner_.slider = &slider;
  }
  void MakeVolume(CZRVolumeSlider& volume, const CRect& place, int pos) {
    ASSERT_TRUE(volume.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, place, &owner_, 78));
    volume.SetRange(0, 100);
    volume.SetPos(pos);
  }
  static CPoint ThumbCentre(CSliderCtrl& slider) {
    CRect thumb;
    slider.GetThumbRect(&thumb);
    return thumb.CenterPoint();
  }
  CSliderOwner owner_;
};

TEST_F(Sliders, TipShowsAboveTheThumbWithTheOwnersText) {
  CZRSliderCtrl slider;
  Make(slider);
  EXPECT_FALSE(slider.UpdateScrollTip(true)) << "no tip window yet";
  ASSERT_TRUE(slider.EnableScrollTip(true));
  EXPECT_EQ(slider.GetTipTimer(), UINT_PTR(ZRSLIDER_TIP_TIMER));
  slider.SetPos(30);
  CPoint at = ThumbCentre(slider);
  slider.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  CZRScrollTip* tip = slider.GetScrollTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(owner_.requests, 1);
  EXPECT_TRUE(tip->IsShown());
  EXPECT_TRUE(tip->IsWindowVisible());
  EXPECT_EQ(std::string(tip->GetTipText()), "00:30");
  // Centred on the thumb, right above the slider, as wide as the text.
  CRect tipRect, thumb, client;
  tip->GetWindowRect(&tipRect);
  slider.GetThumbRect(&thumb);
  slider.ClientToScreen(&thumb);
  slider.GetClientRect(&client);
  slider.ClientToScreen(&client);
  EXPECT_EQ(tipRect.bottom, client.top);
  EXPECT_LE(std::abs(tipRect.CenterPoint().x - thumb.CenterPoint().x), 1);
  EXPECT_EQ(tipRect.Size(), CSize(tip->CalcSize("00:30")));
  QImage shot = uitest::Shot(tip->m_hWnd);
  EXPECT_EQ(uitest::Pixel(shot, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
  EXPECT_GT(uitest::CountNear(shot, RECT{1, 1, tipRect.Width() - 1, tipRect.Height() - 1}, GetSysColor(COLOR_INFOBK),
                              1),
            10);
  EXPECT_GT(uitest::CountNear(shot, RECT{1, 1, tipRect.Width() - 1, tipRect.Height() - 1},
                              GetSysColor(COLOR_INFOTEXT), 100),
            5);

  // Away from the thumb: hidden, and emptied.
  slider.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  EXPECT_FALSE(tip->IsWindowVisible());
  EXPECT_EQ(owner_.requests, 1) << "asked only when shown";
  EXPECT_TRUE(IsRectEmpty(&tip->GetTipRect()));
  // An empty text gives a zero-width tip.
  EXPECT_EQ(tip->CalcSize("").cx, 0);
  // A change of system settings restyles the tip; it measures as before.
  SIZE before = tip->CalcSize("00:30");
  tip->SendMessage(WM_SETTINGCHANGE, 0, 0);
  EXPECT_EQ(tip->CalcSize("00:30").cx, before.cx);
  EXPECT_TRUE(slider.EnableScrollTip(false));
  EXPECT_EQ(slider.GetScrollTip(), nullptr);
  EXPECT_FALSE(slider.UpdateScrollTip(true));
}

TEST_F(Sliders, DraggingKeepsTheTipAndTheTimerHidesItLater) {
  zrtest::ManualClockScope clock;
  CZRSliderCtrl slider;
  Make(slider);
  ASSERT_TRUE(slider.EnableScrollTip(true));
  CPoint at = ThumbCentre(slider);
  slider.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  ASSERT_EQ(::GetCapture(), slider.m_hWnd);
  // The thumb follows the drag; the pointer is far from it but the capture keeps the tip.
  slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(250, 120));
  CZRScrollTip* tip = slider.GetScrollTip();
  EXPECT_TRUE(tip->IsWindowVisible());
  EXPECT_GT(slider.GetPos(), 40);
  EXPECT_EQ(std::string(tip->GetTipText()), "00:" + std::to_string(slider.GetPos()));
  CRect first;
  tip->GetWindowRect(&first);
  slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 120));
  CRect second;
  tip->GetWindowRect(&second);
  EXPECT_LT(second.left, first.left) << "the tip follows the thumb";
  slider.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 120));
  EXPECT_NE(::GetCapture(), slider.m_hWnd);
  // The 100 ms timer only shows or hides: the pointer is away, so the tip goes.
  SetCursorPos(5, 5);
  int requests = owner_.requests;
  clock.Advance(100);
  uitest::Pump();
  EXPECT_FALSE(tip->IsShown());
  EXPECT_EQ(owner_.requests, requests) << "the timer asks for no text";
  slider.DestroyWindow();
  EXPECT_EQ(slider.GetScrollTip(), nullptr) << "gone with the slider";
}

TEST_F(Sliders, GrooveAndWedgePaintFlickerFree) {
  CZRSliderCtrl seek;
  Make(seek);
  CZRVolumeSlider volume;
  MakeVolume(volume, CRect(10, 72, 110, 96), 0);
  HDC dc = ::GetDC(seek.m_hWnd);
  EXPECT_EQ(seek.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 1);
  ::ReleaseDC(seek.m_hWnd, dc);
  seek.SetPos(0);
  seek.Invalidate();
  QImage shot = uitest::Shot(seek.m_hWnd);
  CRect channel, thumb;
  seek.GetChannelRect(&channel);
  seek.GetThumbRect(&thumb);
  // The groove: a 4-pixel band across the middle of the thumb, shadow on its top edge,
  // highlight on its bottom edge, the face elsewhere.
  const int h = (thumb.bottom - thumb.top) / 2, top = thumb.top + h - 2, bottom = thumb.bottom + 2 - h;
  const int x = channel.right - 20;
  EXPECT_EQ(uitest::Pixel(shot, x, top), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(uitest::Pixel(shot, x, bottom), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(uitest::Pixel(shot, x, 1), GetSysColor(COLOR_BTNFACE));
  EXPECT_GT(uitest::CountNear(shot, RECT{thumb.left, thumb.top, thumb.right, thumb.bottom}, GetSysColor(COLOR_BTNFACE), 1),
            10)
      << "the raised thumb's middle";
  // The wedge: its shadow line rises from left to right.
  QImage wedge = uitest::Shot(volume.m_hWnd);
  CRect vChannel, vThumb;
  volume.GetChannelRect(&vChannel);
  volume.GetThumbRect(&vThumb);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  auto shadowRow = [&](int column) {
    for (int y = 0; y < wedge.height(); ++y)
      if (uitest::Pixel(wedge, column, y) == shadow) return y;
    return -1;
  };
  int left = shadowRow(vChannel.left + 30), right = shadowRow(vChannel.right - 5);
  EXPECT_GT(left, right) << "higher at the right";
  EXPECT_GE(right, 0);
  uitest::SaveScreen(owner_.m_hWnd, "controls_sliders");
}

TEST_F(Sliders, AFailingSeekEndsInAnErrorBoxNotTheProgram) {
  uitest::BoxCapture boxes;
  CZRSliderCtrl slider;
  Make(slider);
  ASSERT_TRUE(slider.EnableScrollTip(true));
  owner_.failSeek = true;
  CPoint at = ThumbCentre(slider);
  slider.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].substr(0, 43), "Player: Error occurred while trying to seek");
  owner_.failSeek = false;
  slider.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  EXPECT_TRUE(slider.GetScrollTip()->IsWindowVisible()) << "the slider goes on working";
}

TEST_F(Sliders, ScreensOfTheSlidersWithTheirTip) {
  const char* folder = getenv("ZR_SCREENS_DIR");
  if (!folder) GTEST_SKIP() << "writes pictures only when ZR_SCREENS_DIR is set";
  CZRSliderCtrl seek;
  Make(seek);
  CZRVolumeSlider volume;
  MakeVolume(volume, CRect(190, 72, 290, 96), 70);
  ASSERT_TRUE(seek.EnableScrollTip(true));
  seek.SetPos(24);
  CPoint at = ThumbCentre(seek);
  seek.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  // The owner with its sliders, and the tip drawn where it stands on the screen.
  uitest::Shot(seek.m_hWnd);
  uitest::Shot(volume.m_hWnd);
  const QString path = QString::fromUtf8(folder) + "/controls_sliders_tip.png";
  ASSERT_TRUE(zr::ui::SaveWindowImage(owner_.m_hWnd, path.toUtf8().constData()));
  QImage window(path);
  QImage tip = uitest::Shot(seek.GetScrollTip()->m_hWnd);
  CRect tipRect;
  seek.GetScrollTip()->GetWindowRect(&tipRect);
  CRect frame;
  owner_.GetWindowRect(&frame);
  const CPoint origin = frame.TopLeft();
  {
    // The saved picture is in device pixels; the tip's own picture carries its ratio.
    const qreal ratio = qreal(window.width()) / frame.Width();
    QPainter p(&window);
    p.scale(ratio, ratio);
    p.drawImage(QPointF(tipRect.left - origin.x, tipRect.top - origin.y), tip);
  }
  EXPECT_TRUE(window.save(path));
}

// ---- on a real desktop ----

TEST_F(Sliders, X11DraggingTheThumbShowsTheScrollTip) {
  // The manager is up before the window is shown, so that it does not move the window later.
  desktoptest::WindowManager wm;
  if (!wm.Start()) GTEST_SKIP() << "needs a real X server with openbox, xdotool and xprop: runs under xvfb-run";
  CZRSliderCtrl slider;
  Make(slider);
  ASSERT_TRUE(slider.EnableScrollTip(true));
  ASSERT_TRUE(desktoptest::WaitFor([&] { return owner_.IsWindowVisible(); }));
  uitest::Pump();
  CPoint at = ThumbCentre(slider);
  slider.ClientToScreen(&at);
  auto xdo = [](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return zrtest::RunProgram(args) == 0;
  };
  CZRScrollTip* tip = slider.GetScrollTip();
  // Over the thumb: the tip shows.
  ASSERT_TRUE(xdo({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)}));
  EXPECT_TRUE(desktoptest::WaitFor([&] { return tip->IsWindowVisible(); }));
  // Press and drag to the right: the tip stays and follows, with the owner's text.
  ASSERT_TRUE(xdo({"mousedown", "1"}));
  ASSERT_TRUE(xdo({"mousemove", "--sync", std::to_string(at.x + 150), std::to_string(at.y + 40)}));
  EXPECT_TRUE(desktoptest::WaitFor([&] { return slider.GetPos() > 20 && tip->IsWindowVisible(); }));
  EXPECT_TRUE(desktoptest::WaitFor([&] { return std::string(tip->GetTipText()) == "00:" + std::to_string(slider.GetPos()); }));
  CRect tipRect, client;
  tip->GetWindowRect(&tipRect);
  slider.GetClientRect(&client);
  slider.ClientToScreen(&client);
  EXPECT_EQ(tipRect.bottom, client.top);
  ASSERT_TRUE(xdo({"mouseup", "1"}));
  // Released away from the thumb: the timer hides the tip.
  EXPECT_TRUE(desktoptest::WaitFor([&] { return !tip->IsWindowVisible(); }));
  wm.Stop();
}

}  // namespace
