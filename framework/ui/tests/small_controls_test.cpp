// The About box, the small controls (themed tip, coloured static, browse edit, menu button) and
// the form views' context help, activation and popup-menu updates.
#include <afxwin.h>
#include <afxcmn.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QImage>

#include <uxtheme.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ui/about_dlg.h"
#include "ui/form_views.h"
#include "ui/small_controls.h"
#include "ui/ui_resource.h"
#include "win32/sysinfo.h"
#include "dialog_test_support.h"
#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

using namespace fwtest;

// Records the help requests.
class CTestApp : public CWinApp {
 public:
  // The base constructor registers this object as the process's application, so it has to exist
  // before framework code asks for one; the global below is built before any test runs.
  CTestApp() : CWinApp("Qevaline Mobile") {}
  // Stores the context and command instead of calling the base, so no help viewer opens. The list
  // grows with each request, and a test that expects an exact count clears it first.
  void WinHelp(DWORD_PTR dwData, UINT nCmd) override { help.push_back({dwData, nCmd}); }
  std::vector<std::pair<DWORD_PTR, UINT>> help;
};
CTestApp theApp;

// A form template of the program's own tables, by id and by name.
const DLGITEMTEMPLATE kFormItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT, .x = 4, .y = 4, .cx = 80, .cy = 10, .id = 0xFFFF,
     .windowClass = "Static", .title = "A form"},
};
// A form view builds its window from a template that is a child and carries no WS_VISIBLE;
// visibility comes from the style each test passes to Create.
const DLGTEMPLATE kForm = {.style = WS_CHILD | DS_SETFONT, .cdit = 1, .cx = 120, .cy = 60, .title = "",
                           .pointsize = 8, .typeface = "MS Shell Dlg", .items = kFormItems};
// One template is registered twice, under the number 4711 and under a name, so that the
// context-help test can compare a view that has a numeric id with one that has none.
const win32::ResourceItem kResources[] = {
    win32::DialogResource(4711, kForm),
    {RT_DIALOG, "NAMEDFORM", &kForm, sizeof kForm},
};
const win32::StringItem kStrings[] = {{1, "x"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

// Forces the pending paint, lets queued messages run, then reads the window's image. CLR_NONE
// comes back when there is no image or the point lies outside it, which differs from every RGB
// colour a test expects.
COLORREF PixelOf(HWND hwnd, int x, int y) {
  ::UpdateWindow(hwnd);
  Pump();
  QImage img = zr::ui::BackingStore(hwnd);
  if (img.isNull() || !img.rect().contains(x, y)) return CLR_NONE;
  const QRgb p = img.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Repaints the whole window first, so the count reflects the present state and not an earlier
// paint. A pixel counts when its grey value is below 90: text of RGB(76, 76, 76) has grey 76 and
// counts, a light background does not. A null image has no rows and gives 0.
int DarkPixels(HWND hwnd) {
  ::InvalidateRect(hwnd, nullptr, TRUE);
  ::UpdateWindow(hwnd);
  Pump();
  QImage img = zr::ui::BackingStore(hwnd);
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qGray(img.pixel(x, y)) < 90) ++n;
  return n;
}

// A 32 x 32 icon drawn here: a blue rounded square with a white play triangle.
HICON MakeProgramIcon() {
  const int n = 32;
  std::vector<DWORD> pixels(n * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // With n = 32 this picks columns and rows 0 to 2 and 29 to 31, a 3 x 3 block in each corner,
      // which stays fully transparent.
      const bool corner = (x < 3 || x > n - 4) && (y < 3 || y > n - 4);
      // 2 * y - 31 measures from the middle between rows 15 and 16, so the triangle is symmetric.
      // At x = 11 the right side is 48, which allows rows 8 to 23; at x = 22 it is 4, which leaves
      // rows 15 and 16; at x = 23 it is 0 and no row fits.
      const bool play = x >= 11 && x <= 23 && 3 * std::abs(2 * y - 31) <= 4 * (23 - x);
      pixels[size_t(y * n + x)] = corner ? 0 : play ? 0xFFFFFFFF : 0xFF2D6CDF;
    }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = n;
  // A negative height makes the bitmap top-down, so row y of the vector is row y of the image.
  // With a positive height the icon would be stored upside down.
  bi.bmiHeader.biHeight = -n;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP colour = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  // One copy is enough because rows of 32-bit pixels have no padding: 32 * 32 * 4 = 4096 bytes on
  // both sides.
  std::memcpy(bits, pixels.data(), pixels.size() * 4);
  HBITMAP mask = ::CreateBitmap(n, n, 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, colour};
  // The icon gets its own copies of both bitmaps, so they are deleted here, while the icon itself
  // belongs to the caller, who must destroy it.
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(colour);
  ::DeleteObject(mask);
  return icon;
}

class FwSmallControls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform already chosen in the environment, for instance to
    // watch the windows on a screen. It is set before the toolkit starts, because Qt reads it when
    // its application object is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), "parent",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    parent_.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)));
  }
  // Destroying the parent takes its remaining child windows along, and pumping afterwards handles
  // what that left in the queue. The application object outlives each test, so its recorded
  // requests are dropped here.
  void TearDown() override {
    parent_.DestroyWindow();
    Pump();
    theApp.help.clear();
  }
  CDriverWnd parent_;
};

// ---- the About box ----

TEST_F(FwSmallControls, TheAboutBoxShowsTheProductAndItsLink) {
  HICON icon = MakeProgramIcon();
  CZRAboutDlg dlg("Qevaline Mobile", "4.0.0.009", 2009, "https://www.example.com/qevaline", "www.example.com", icon,
                  &parent_);
  std::string caption, version, line, link;
  bool underlined = false, hasIcon = false;
  CString url;
  // The hook is registered before DoModal because that call blocks until the box closes.
  // Everything is copied into locals while the controls exist, and the Return key is posted last,
  // so the box ends with IDOK after the readings are taken.
  parent_.During([&] {
    HWND h = dlg.m_hWnd;
    caption = TextOf(h);
    version = TextOf(::GetDlgItem(h, IDC_ZR_ABOUT_VERSION));
    line = TextOf(::GetDlgItem(h, IDC_ZR_ABOUT_LINE));
    link = TextOf(::GetDlgItem(h, IDC_ZR_ABOUT_LINK));
    // The permanent map holds only windows attached to a C++ object, so a plain static yields null
    // here. Then underlined stays false and url stays empty, and the expectations after the dialog
    // fail.
    auto* hyperlink = dynamic_cast<CXTHyperLink*>(CWnd::FromHandlePermanent(::GetDlgItem(h, IDC_ZR_ABOUT_LINK)));
    if (hyperlink != nullptr) {
      underlined = hyperlink->GetUnderline();
      url = hyperlink->GetURL();
    }
    hasIcon = ::SendDlgItemMessage(h, IDC_ZR_ABOUT_ICON, STM_GETICON, 0, 0) == reinterpret_cast<LRESULT>(icon);
    EXPECT_EQ(::GetNextDlgTabItem(h, nullptr, FALSE), ::GetDlgItem(h, IDOK)) << "OK is the only tab stop";
    // The low word of the answer is the default button's id; the high word is a marker that one
    // exists, hence LOWORD.
    EXPECT_EQ(LOWORD(::SendMessage(h, DM_GETDEFID, 0, 0)), IDOK);
    EXPECT_TRUE(Picture(h, "fw_about"));
    ::PostMessage(::GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(caption, "About Qevaline Mobile");
  EXPECT_EQ(version, "Qevaline Mobile version 4.0.0.009");
  EXPECT_NE(line.find("2009"), std::string::npos);
  EXPECT_EQ(link, "www.example.com");
  EXPECT_EQ(url, "https://www.example.com/qevaline");
  EXPECT_TRUE(underlined);
  EXPECT_TRUE(hasIcon);
  ::DestroyIcon(icon);
}

// ---- the themed tip ----

struct VersionScope {
  // The reported version holds for the lifetime of the object. The destructor takes the override
  // away, also when a failed ASSERT leaves the test early, so later tests do not inherit it.
  VersionScope(DWORD major, DWORD minor) {
    win32::ReportedOsVersion v;
    v.major = major;
    v.minor = minor;
    win32::SetReportedOsVersion(&v);
  }
  ~VersionScope() { win32::SetReportedOsVersion(nullptr); }
};

TEST_F(FwSmallControls, TheTipPaintsInTheVisualStyleOnlyAfterXP) {
  const COLORREF back = RGB(235, 238, 243);
  struct Case {
    const char* name;
    DWORD major, minor;
    bool themed;
    bool kitColours;
  };
  // The visual style is expected only when both conditions hold, version 6.1 and theming on. Each
  // of the other two rows breaks one of them and expects the colour given to SetTipColors.
  const Case cases[] = {
      {"Windows 7, themed", 6, 1, true, false},
      {"Windows XP, themed", 5, 1, true, true},
      {"Windows 7, classic", 6, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VersionScope version(c.major, c.minor);
    const DWORD oldProps = ::GetThemeAppProperties();
    // Zero switches off theming for the whole process, so the earlier flags are saved above and
    // put back at the end of the round.
    if (!c.themed) ::SetThemeAppProperties(0);
    CZRThemedTooltip tip;
    ASSERT_TRUE(tip.Create(&parent_));
    tip.SetTipColors(back, RGB(76, 76, 76));
    tip.SetMargins(CSize(4, 4));
    tip.SetTipText("Task", "Converting\nclip.mp4");
    tip.ShowTipWindow(CPoint(50, 60), 0, 0, 0);
    Pump();
    ASSERT_TRUE(tip.IsWindowVisible());
    CRect r;
    tip.GetClientRect(&r);
    // Column 2 and the third row from the bottom lie inside the margin of 4, so no text covers the
    // sampled pixel. With a height of 40 the row is 37.
    const COLORREF inside = PixelOf(tip.m_hWnd, 2, r.Height() - 3);
    EXPECT_EQ(inside == back, c.kitColours) << std::hex << inside;
    EXPECT_GT(DarkPixels(tip.m_hWnd), 20) << "the texts are drawn";
    if (c.major == 6 && c.themed) EXPECT_TRUE(Picture(tip.m_hWnd, "fw_themed_tip"));
    tip.DestroyWindow();
    ::SetThemeAppProperties(oldProps);
  }
}

// ---- the static text ----

TEST_F(FwSmallControls, TheStaticTakesItsParentsFontAndItsOwnColours) {
  CZRStaticEx text;
  ASSERT_TRUE(text.Create("Output folder", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(10, 10, 200, 40), &parent_, 300));
  LOGFONT normal{}, bold{}, parentFont{};
  ::GetObject(text.GetNormalFont().m_hObject, sizeof normal, &normal);
  ::GetObject(text.GetBoldFont().m_hObject, sizeof bold, &bold);
  ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof parentFont, &parentFont);
  EXPECT_STREQ(normal.lfFaceName, parentFont.lfFaceName);
  EXPECT_EQ(normal.lfHeight, parentFont.lfHeight);
  EXPECT_EQ(bold.lfWeight, FW_BOLD);
  EXPECT_EQ(text.GetFont()->m_hObject, text.GetNormalFont().m_hObject);
  CBrush brush(RGB(238, 241, 242));
  text.SetColors(brush, RGB(200, 0, 0));
  text.Invalidate();
  // The control is 190 x 30, so (180, 25) is near its lower right corner, away from the short
  // left-aligned text. This call also does the repaint that the image read below relies on.
  EXPECT_EQ(PixelOf(text.m_hWnd, 180, 25), RGB(238, 241, 242)) << "the owner's background";
  QImage img = zr::ui::BackingStore(text.m_hWnd);
  int red = 0;
  // Pure text colour (200, 0, 0) passes both limits. The background (238, 241, 242) is also above
  // 150 in red but fails on green, so it adds nothing.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) red += qRed(img.pixel(x, y)) > 150 && qGreen(img.pixel(x, y)) < 90;
  EXPECT_GT(red, 10) << "the owner's text colour";
}

// ---- the browse edit ----

class CCountingBrowseEdit : public CZRMFCBrowseEditCtrl {
 public:
  void OnAfterUpdate() override { ++updates; }
  int updates = 0;
};

TEST_F(FwSmallControls, TheFolderBrowserStartsAtTheTextAndChangesOnlyOnANewChoice) {
  zrtest::TempDir dir;
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("a"))));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir.file("b"))));
  struct Case {
    const char* name;
    std::function<void(QFileDialog*)> act;
    std::string text;
    bool modified;
  };
  const Case cases[] = {
      {"cancel", [](QFileDialog* q) { QMetaObject::invokeMethod(q, "reject", Qt::DirectConnection); }, dir.file("a"),
       false},
      {"the same folder", [](QFileDialog* q) { QMetaObject::invokeMethod(q, "accept", Qt::DirectConnection); },
       dir.file("a"), false},
      {"another folder",
       [&](QFileDialog* q) {
         q->setDirectory(QString::fromStdString(dir.file("b")));
         // Invoking the slot by name reaches accept although QFileDialog declares it protected,
         // and the direct connection runs it before the hook returns.
         QMetaObject::invokeMethod(q, "accept", Qt::DirectConnection);
       },
       dir.file("b"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCountingBrowseEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(5, 5, 300, 25), &parent_, 1039));
    edit.EnableFolderBrowseButton();
    edit.SetBrowseTitle("Select the output folder", BIF_RETURNONLYFSDIRS | BIF_USENEWUI);
    edit.SetWindowText(dir.file("a").c_str());
    // Clears the flag after the text is set, so a set flag later can come only from the browse
    // step.
    edit.SetModify(FALSE);
    QString title, start;
    // The click below does not return until the file dialog is closed, so the hook that inspects
    // and closes it must be in place first.
    parent_.During([&] {
      QFileDialog* q = ShownFileDialog();
      ASSERT_NE(q, nullptr);
      title = q->windowTitle();
      start = q->directory().absolutePath();
      c.act(q);
    });
    edit.GetBrowseButton()->SendMessage(BM_CLICK);
    EXPECT_TRUE(title.contains(QStringLiteral("Select the output folder"))) << title.toStdString();
    EXPECT_EQ(start.toStdString(), dir.file("a"));
    EXPECT_EQ(TextOf(edit.m_hWnd), c.text);
    // Accepting the folder already shown counts as no change: the flag stays clear and
    // OnAfterUpdate is not called. Choosing "b" while the text says "a" sets the flag and calls it
    // once.
    EXPECT_EQ(edit.GetModify() != FALSE, c.modified);
    EXPECT_EQ(edit.updates, c.modified ? 1 : 0);
    EXPECT_EQ(::GetFocus(), edit.m_hWnd) << "the edit has the focus back";
    edit.DestroyWindow();
  }
}

TEST_F(FwSmallControls, TheFileBrowserStartsAtTheExpandedText) {
  zrtest::TempDir dir;
  std::ofstream(dir.file("clip.mp4")) << "x";
  setenv("ZR_BROWSE_TEST_DIR", dir.path().c_str(), 1);
  CCountingBrowseEdit edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(5, 5, 300, 25), &parent_, 1039));
  edit.EnableFileBrowseButton("mp4", "Video|*.mp4||");
  // The blanks at both ends and the variable are deliberate: the dialog must open in the
  // variable's directory, which works only if the text is trimmed and expanded first.
  edit.SetWindowText("  %ZR_BROWSE_TEST_DIR%/clip.mp4 ");
  QString start;
  parent_.During([&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    start = q->directory().absolutePath();
    QMetaObject::invokeMethod(q, "accept", Qt::DirectConnection);
  });
  edit.GetBrowseButton()->SendMessage(BM_CLICK);
  EXPECT_EQ(start.toStdString(), dir.path());
  EXPECT_EQ(TextOf(edit.m_hWnd), dir.file("clip.mp4"));
  // The accepted file is the one the text already meant, yet the text changes from the variable
  // form to the full path, so this counts as an update.
  EXPECT_TRUE(edit.GetModify());
  EXPECT_EQ(edit.updates, 1);
}

// ---- the menu button ----

TEST_F(FwSmallControls, TheMenuButtonTracksTheMouseAndCanStopDrawing) {
  ASSERT_NE(::CreateWindowEx(0, "Button", "&Convert", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 120, 30,
                             parent_.m_hWnd, reinterpret_cast<HMENU>(500), nullptr, nullptr),
            nullptr);
  CZRMenuButton button;
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 501, "To MP4");
  // Attaching looks the button up by its id in the parent, so the window with id 500 has to be
  // created beforehand.
  ASSERT_TRUE(button.AttachButton(500, &parent_, &menu));
  button.SetFlat(TRUE);
  const int drawn = DarkPixels(button.m_hWnd);
  EXPECT_GT(drawn, 10) << "the label";
  button.SetState(false);
  EXPECT_FALSE(button.GetDrawState());
  // Half the first count serves as the dividing line, so exact glyph shapes do not matter: if the
  // label gave 60 dark pixels, fewer than 30 may remain when drawing is off and more than 30 must
  // return when it is on.
  EXPECT_LT(DarkPixels(button.m_hWnd), drawn / 2) << "nothing of its own drawn";
  button.SetState(true);
  EXPECT_GT(DarkPixels(button.m_hWnd), drawn / 2);

  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
  EXPECT_TRUE(button.IsHot());
  EXPECT_EQ(::GetCapture(), button.m_hWnd) << "flat: the capture follows the mouse in";
  // The button is 120 wide, so x = 500 is outside it. The capture is what lets a real move out
  // there reach the button, which then drops its hot state and releases the mouse.
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, 10));
  EXPECT_FALSE(button.IsHot());
  EXPECT_NE(::GetCapture(), button.m_hWnd);
  button.SetFlat(FALSE);
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
  EXPECT_EQ(::GetCapture(), button.m_hWnd);
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, 10));
  EXPECT_NE(::GetCapture(), button.m_hWnd);
}

// ---- the form views ----

class CUpdatingView : public CZRPopupMenuCmdUIFormView {
 public:
  CUpdatingView() : CZRPopupMenuCmdUIFormView(4711) {}

 protected:
  afx_msg void OnUpdatePlay(CCmdUI* pCmdUI) {
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(1);
  }
  DECLARE_MESSAGE_MAP()
};

// Only 601 has an entry; 602 is left out on purpose, so the popup test can see what happens to a
// command without a handler.
BEGIN_MESSAGE_MAP(CUpdatingView, CZRPopupMenuCmdUIFormView)
  ON_UPDATE_COMMAND_UI(601, OnUpdatePlay)
END_MESSAGE_MAP()

TEST_F(FwSmallControls, FormViewsAnswerContextHelpWithTheirTemplate) {
  struct Case {
    const char* name;
    CZRHelpFormView* view;
    LRESULT hit;
  };
  // Views are created with new and not deleted here, because a view deletes itself when its window
  // is destroyed. The pointers must not be used after DestroyWindow.
  auto* byId = new CZRHelpFormView(4711);
  auto* byName = new CZRHelpFormView("NAMEDFORM");
  // The numeric id is added to the framework's base for resource help: 0x20000 + 4711 = 0x21267. A
  // template known by name has no number to add, so its view answers 0.
  for (const Case& c : {Case{"id", byId, 0x20000 + 4711}, Case{"name", byName, 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &parent_, 1, nullptr));
    EXPECT_EQ(c.view->SendMessage(WM_HELPHITTEST), c.hit);
    theApp.help.clear();
    // Without a context in lParam the view falls back on its own hit-test value. A result of 0
    // means that it did not handle the request, and nothing must reach WinHelp.
    EXPECT_EQ(c.view->SendMessage(WM_COMMANDHELP), c.hit != 0 ? 1 : 0);
    if (c.hit != 0) {
      ASSERT_EQ(theApp.help.size(), 1u);
      EXPECT_EQ(theApp.help[0].first, static_cast<DWORD_PTR>(c.hit));
    } else {
      EXPECT_TRUE(theApp.help.empty());
    }
    EXPECT_EQ(c.view->SendMessage(WM_COMMANDHELP, 0, 0x20123), 1) << "a context of its own";
    EXPECT_EQ(theApp.help.back().first, 0x20123u);
    c.view->DestroyWindow();
  }
}

TEST_F(FwSmallControls, AClickInANoActivateViewLeavesTheFramesActiveView) {
  // The frame also deletes itself when its window is destroyed, which is why it is on the heap;
  // destroying it at the end takes the three views along.
  CFrameWnd* frame = new CFrameWnd;
  ASSERT_TRUE(frame->Create(nullptr, "frame"));
  auto* plain = new CZRHelpFormView(4711);
  auto* quiet = new CZRHelpFormNoActivateParentView(4711);
  auto* quietMenu = new CZRPopupMenuCmdUINoActivateParentFormView(4711);
  ASSERT_TRUE(plain->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), frame, 1, nullptr));
  ASSERT_TRUE(quiet->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(100, 0, 200, 100), frame, 2, nullptr));
  ASSERT_TRUE(quietMenu->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(200, 0, 300, 100), frame, 3, nullptr));
  // The low word is the hit-test code and the high word the mouse message that caused the
  // activation.
  const LPARAM click = MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN);
  quiet->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), click);
  quietMenu->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), click);
  // The two quiet views are clicked first, while no view is active yet. Were the plain one clicked
  // before them, the null check could not show that they leave the frame alone.
  EXPECT_EQ(frame->GetActiveView(), nullptr);
  plain->SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(frame->m_hWnd), click);
  EXPECT_EQ(frame->GetActiveView(), plain) << "an ordinary view becomes the active one";
  frame->DestroyWindow();
}

TEST_F(FwSmallControls, APopupMenuOfTheViewIsUpdatedByItsHandlers) {
  auto* view = new CUpdatingView;
  ASSERT_TRUE(view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), &parent_, 1, nullptr));
  CMenu popup;
  popup.CreatePopupMenu();
  popup.AppendMenu(MF_STRING, 601, "Play");
  popup.AppendMenu(MF_SEPARATOR);
  popup.AppendMenu(MF_STRING, 602, "Without handler");
  // The low word of lParam is the popup's position and the high word tells whether it is the
  // system menu. With FALSE the view runs the update handlers over the items, so 601 ends up
  // checked and enabled.
  view->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup.m_hMenu), MAKELPARAM(0, FALSE));
  EXPECT_TRUE(popup.GetMenuState(601, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(popup.GetMenuState(601, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_TRUE(popup.GetMenuState(602, MF_BYCOMMAND) & MF_GRAYED) << "no handler: disabled";
  CMenu system;
  system.CreatePopupMenu();
  system.AppendMenu(MF_STRING, 603, "Untouched");
  // The same message with the high word TRUE: item 603 has no handler either and would be greyed
  // like 602 if the view did not skip system menus.
  view->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system.m_hMenu), MAKELPARAM(0, TRUE));
  EXPECT_FALSE(system.GetMenuState(603, MF_BYCOMMAND) & MF_GRAYED) << "not for the system menu";
  view->DestroyWindow();
}

}  // namespace
