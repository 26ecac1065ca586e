// The feature-pack frame side: panes laid out around the view, popup menus through the frame,
// the visual manager, the tooltip control and manager, the push button.
#include <afxcontrolbars.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// Handlers and CTestPane::CalcFixedLayout append here in the order they run, and the tests read
// the record back. SetUp empties it for each test. Layout passes add "calc ..." entries of their
// own, so a test that uses CTestPane bars looks at the last entry or searches for one, while tests
// that compare the whole log make no such bars.
std::vector<std::string> g_log;

const UINT kIdrMain = 128;
const UINT kIdrContext = 200;
const UINT kIdOpen = 31001;
const UINT kIdGray = 31002;
const UINT kIdConvert = 31025;
const UINT kIdResume = 31028;
const UINT kIdITunes = 31023;
const UINT kIdClicked = 1065;
const UINT kPaneNoBorders = 0x0100;  // a status-bar pane style

// The rows are a flattened tree: MF_POPUP opens a level and MF_END marks the last row of the level
// it stands in. Here E&xit closes File, &Help is the last row of the top level and &About...
// closes Help, which leaves two top-level entries out of five rows.
const MENUITEMTEMPLATE kMainMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, kIdOpen, "&Open"},
    {MF_STRING | MF_END, 57665, "E&xit"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING | MF_END, 57664, "&About..."},
};
// The count covers the rows of all levels, popups included, so it has to change with the table.
const MENUTEMPLATE kMainMenu = {kMainMenuItems, 5};
// The single top-level popup is a wrapper; what gets shown is its submenu of four items.
// CTestFrame::OnShowPopupMenu takes the iTunes item out, so the tests expect three.
const MENUITEMTEMPLATE kContextItems[] = {
    {MF_POPUP | MF_END, 0, "Tasks"},
    {MF_STRING, kIdOpen, "&Open"},
    {MF_STRING, kIdITunes, "&Insert to iTunes..."},
    {MF_STRING, kIdConvert, "&Convert\tCtrl+Shift+S"},
    {MF_STRING | MF_END, kIdGray, "&Gray"},
};
const MENUTEMPLATE kContext = {kContextItems, 5};
const UINT kIdbNext = 11122;
// The frame's keys: F5 opens.
const ACCEL kMainKeys[] = {{FVIRTKEY | FNOINVERT, VK_F5, kIdOpen}};
// Registered under the same id as the main menu, which is how LoadFrame(kIdrMain) finds the keys
// as well as the menu.
const win32::AcceleratorTable kMainAccel = {kMainKeys, 1};
// A menu whose second popup holds nine items (its state's count byte reads like MF_SEPARATOR).
const UINT kIdrLong = 201;
// GetMenuState puts a popup's item count in the high byte: nine items give 0x0900, which has the
// MF_SEPARATOR bit 0x0800 set. Code that tests that bit without first looking for MF_POPUP would
// take Tasks for a separator, so the popup must keep a count with that bit, such as nine.
const MENUITEMTEMPLATE kLongItems[] = {
    {MF_POPUP, 0, "&File"},   {MF_STRING | MF_END, kIdOpen, "&Open"},
    {MF_POPUP | MF_END, 0, "&Tasks"}, {MF_STRING, 31101, "1"}, {MF_STRING, 31102, "2"},
    {MF_STRING, 31103, "3"},  {MF_STRING, 31104, "4"},          {MF_STRING, 31105, "5"},
    {MF_STRING, 31106, "6"},  {MF_STRING, 31107, "7"},          {MF_STRING, 31108, "8"},
    {MF_STRING | MF_END, 31109, "9"},
};
// Twelve rows: two popups, one item in File and nine in Tasks.
const MENUTEMPLATE kLongMenu = {kLongItems, 12};

// A packed 24-bit DIB of one colour.
std::vector<BYTE> SolidDib(int cx, int cy, COLORREF c) {
  // DIB rows are padded to a multiple of four bytes. At 20 pixels, (480 + 31) / 32 is 15 words, or
  // 60 bytes with no padding; at 5 pixels it would be 16 bytes for 15 bytes of colour.
  const int stride = ((cx * 24 + 31) / 32) * 4;
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = cx;
  bih.biHeight = cy;
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = BI_RGB;
  // A bitmap resource is the info header followed directly by the pixels, with no file header, and
  // 24-bit data needs no colour table. For 20 x 20 that is 40 + 1200 bytes.
  std::vector<BYTE> out(sizeof bih + static_cast<size_t>(stride * cy), 0);
  std::memcpy(out.data(), &bih, sizeof bih);
  for (int y = 0; y < cy; y++)
    for (int x = 0; x < cx; x++) {
      BYTE* p = out.data() + sizeof bih + static_cast<size_t>(y * stride + x * 3);
      // DIB pixels are stored blue, green, red. A positive height also means the rows run bottom
      // up, which makes no difference while the image has one colour.
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return out;
}
// The image vectors must be defined above kResources: objects at namespace scope in one file are
// initialised in order of definition, and the table takes data() and size() from them while it is
// being initialised.
const std::vector<BYTE> g_nextImage = SolidDib(20, 20, RGB(200, 0, 0));
const UINT kIdrTools = 130;
// The toolbar resource layout: version 1, button width 16, height 15, one item, then the command
// id of that item. Adding a button means raising the count and widening the image below by 16
// pixels.
const WORD kToolsButtons[] = {1, 16, 15, 1, kIdOpen};
// The strip is one button wide and goes under the same id as the toolbar, since LoadToolBar takes
// the image by the toolbar's id.
const std::vector<BYTE> g_toolsImages = SolidDib(16, 15, RGB(0, 160, 60));

// The entries hold raw pointers into the tables and vectors above, so those have to stay alive and
// unchanged as long as resources can be loaded.
const win32::ResourceItem kResources[] = {
    win32::MenuResource(kIdrMain, kMainMenu), win32::MenuResource(kIdrContext, kContext),
    win32::AcceleratorResource(kIdrMain, kMainAccel), win32::MenuResource(kIdrLong, kLongMenu),
    {RT_BITMAP, MAKEINTRESOURCEA(kIdbNext), g_nextImage.data(), static_cast<DWORD>(g_nextImage.size())},
    {RT_TOOLBAR, MAKEINTRESOURCEA(kIdrTools), kToolsButtons, sizeof kToolsButtons},
    {RT_BITMAP, MAKEINTRESOURCEA(kIdrTools), g_toolsImages.data(), static_cast<DWORD>(g_toolsImages.size())}};
// The part before the line break becomes the window title, which the first test compares with
// "Frame Title".
const win32::StringItem kStrings[] = {{kIdrMain, "Frame Title\nFrame"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

class CFrameTestApp : public CWinAppEx {
 public:
  // With this off, the application neither loads nor saves its workspace state, so bar positions
  // from one run cannot affect the next.
  CFrameTestApp() { m_bSaveState = FALSE; }

 protected:
  // Neither the view nor the frame maps kIdOpen, so this entry in the log shows that the command
  // went through both of them and reached the application.
  afx_msg void OnOpen() { g_log.push_back("app open"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFrameTestApp, CWinAppEx)
  ON_COMMAND(kIdOpen, OnOpen)
END_MESSAGE_MAP()

CFrameTestApp theApp;

// A pane of a fixed size.
class CTestPane : public CBasePane {
 public:
  explicit CTestPane(CSize size) : m_size(size) {}
  // Answers the same size whatever is asked, so any stretching seen in the tests is the work of
  // the layout: a menu bar that answers 50 x 20 still ends up as wide as the client area. The log
  // entry records which way the layout asked.
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override {
    g_log.push_back(std::string("calc ") + (bStretch ? "stretch " : "") + (bHorz ? "horz" : "vert"));
    return m_size;
  }
  // The 10 x 10 rectangle is only a start; the layout replaces it. The CBRS_ alignment in style
  // lets a pane join the layout without DockPane, as the status and caption bars do. With style 0,
  // as for the left pane, the side has to come from DockPane.
  BOOL Make(CWnd* frame, DWORD style, UINT id) {
    return CreatePaneWindow(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE | style, CRect(0, 0, 10, 10), frame, id);
  }
  CSize m_size;
};

// The view: it takes the commands first.
class CTestView : public CWnd {
 public:
  // AFX_IDW_PANE_FIRST is the id of the child that gets the client area left over by the bars.
  // With another id the view would not be resized by the layout.
  BOOL Make(CWnd* frame) {
    return Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST);
  }

 protected:
  afx_msg void OnConvert() { g_log.push_back("view convert"); }
  afx_msg void OnResume() { g_log.push_back("view resume"); }
  // Found through CTestFrame::OnCmdMsg when the popup menu updates its items, so the item is
  // already grayed by the time the menu is shown.
  afx_msg void OnUpdateGray(CCmdUI* ui) { ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestView, CWnd)
  ON_COMMAND(kIdConvert, OnConvert)
  ON_COMMAND(kIdResume, OnResume)
  ON_UPDATE_COMMAND_UI(kIdGray, OnUpdateGray)
END_MESSAGE_MAP()

class CTestFrame : public CFrameWndEx {
 public:
  CTestView m_view;
  // When set, OnShowPopupMenu answers FALSE and the menu does not appear.
  BOOL m_refuseMenus = FALSE;
  // When set, OnShowPopupMenu replaces the convert item with a resume item.
  BOOL m_paused = FALSE;
  // The number of open popups seen inside OnShowPopupMenu; -1 until a menu has got that far. A
  // refused menu leaves the earlier value in place.
  int m_openDuringShow = -1;
  int m_closes = 0;

  // Commands and update requests both take this route. The handle check covers the time when the
  // view has no window, as during LoadFrame, which runs before SetUp makes the view. A TRUE from
  // the view ends the route, so the base class, which goes on to the frame and the application,
  // sees only what the view left.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override {
    // The view first, then the frame and the application.
    if (m_view.GetSafeHwnd() != nullptr && m_view.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CFrameWndEx::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
  }
  // Runs before the menu is tracked, so the changes made to the bar here are what the user sees.
  // The base class goes first, and a refusal returns before anything is counted or edited.
  BOOL OnShowPopupMenu(CMFCPopupMenu* pMenu) override {
    CFrameWndEx::OnShowPopupMenu(pMenu);
    if (m_refuseMenus) return FALSE;
    m_openDuringShow = GetOpenPopupMenuCount();
    CMFCPopupMenuBar* bar = pMenu->GetMenuBar();
    // The index of the convert item must be looked up after this removal, because removing shifts
    // the items behind it: Open, iTunes, Convert, Gray puts Convert at 2, and without iTunes it is
    // at 1.
    const int iTunes = bar->CommandToIndex(kIdITunes);
    if (iTunes >= 0) bar->RemoveButton(iTunes);
    const int convert = bar->CommandToIndex(kIdConvert);
    if (convert >= 0 && m_paused) {
      bar->RemoveButton(convert);
      // Inserting at the index just freed keeps the order, giving Open, Resume, Gray. The null
      // menu and the -1 make it a plain item with no submenu and no image.
      bar->InsertButton(CMFCToolBarMenuButton(kIdResume, nullptr, -1, "&Resume"), convert);
    }
    return TRUE;
  }
  void OnClosePopupMenu(CMFCPopupMenu* pMenu) override {
    CFrameWndEx::OnClosePopupMenu(pMenu);
    // Counted so that the test can check that each shown menu is closed exactly once.
    ++m_closes;
  }

 protected:
  afx_msg void OnFrameClicked() { g_log.push_back("frame clicked"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWndEx)
  ON_BN_CLICKED(kIdClicked, OnFrameClicked)
END_MESSAGE_MAP()

void Pump() {
  MSG m;
  // Empties the queue and returns without waiting, since PeekMessage answers FALSE when nothing is
  // left. Messages posted by the handlers during the loop are taken too. Chosen commands and
  // simulated input are posted, so their effects can be checked only after this.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Turns the child's screen rectangle into the frame's client coordinates, the ones the expected
// layouts are written in. It works for a child at any depth.
CRect RectInFrame(CWnd* frame, CWnd* child) {
  CRect r;
  child->GetWindowRect(&r);
  frame->ScreenToClient(&r);
  return r;
}

QRgb PixelOf(HWND hwnd, int x, int y) {
  ::UpdateWindow(hwnd);
  // Reads what the window has painted, not the screen, so it also works on the offscreen platform.
  // UpdateWindow comes first because a pending paint would leave old pixels here.
  QImage img = zr::ui::BackingStore(hwnd);
  // The failure value cannot be mistaken for a colour: real results have the top byte cleared, so
  // black reads as 0 and not as 0xFF000000.
  if (img.isNull() || !img.rect().contains(x, y)) return 0xFF000000;
  return img.pixel(x, y) & 0xFFFFFF;
}

// COLORREF keeps red in the lowest byte and QRgb keeps it in the third: RGB(200, 0, 0) is 0x0000C8
// and becomes 0xC80000. The alpha byte is cleared to match PixelOf.
QRgb ToRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF; }

// A bitmap of one colour.
HBITMAP SolidBitmap(int w, int h, COLORREF c) {
  HDC screen = ::GetDC(nullptr);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, w, h);
  HDC mem = ::CreateCompatibleDC(screen);
  // The old bitmap is kept so it can be selected back before the DC is deleted; the new one is
  // then free for the caller to select or hand on.
  HGDIOBJ old = ::SelectObject(mem, bmp);
  HBRUSH brush = ::CreateSolidBrush(c);
  RECT all{0, 0, w, h};
  ::FillRect(mem, &all, brush);
  ::DeleteObject(brush);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(nullptr, screen);
  // The caller owns the bitmap.
  return bmp;
}

// A 16 x 16 icon of one colour.
HICON SolidIcon(COLORREF c) {
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = SolidBitmap(16, 16, c);
  // A mask of zeros makes the icon opaque everywhere, so the colour bitmap covers the whole 16 x
  // 16 square.
  info.hbmMask = SolidBitmap(16, 16, RGB(0, 0, 0));
  // The icon gets its own copies of both bitmaps, which is why they can be deleted straight
  // afterwards.
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return icon;
}

// Draws with f on a memory bitmap and reads one pixel.
template <class F>
COLORREF DrawnPixel(int w, int h, int x, int y, F f) {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, w, h);
  CBitmap* old = dc.SelectObject(&bitmap);
  // RGB(1, 2, 3) marks pixels that f did not touch. The tests compare with this value to tell
  // drawn from not drawn, so it must differ from the colours the visual managers use.
  dc.FillSolidRect(0, 0, w, h, RGB(1, 2, 3));
  f(&dc);
  const COLORREF c = dc.GetPixel(x, y);
  // The bitmap is declared after the DC and so is destroyed before it; it must be out of the DC by
  // then.
  dc.SelectObject(old);
  return c;
}

class MfcFrameEx : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform already chosen in the environment. It has to be set
    // before Initialize, because Qt reads it when it starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    // Both managers are made once for the whole suite. A test that changes tooltip parameters has
    // to put them back, or the next test inherits them.
    theApp.InitContextMenuManager();
    theApp.InitTooltipManager();
  }
  static void TearDownTestSuite() {
    // The UI layer is shut down last, so that the visual manager and the application can still use
    // it while they clean up.
    CMFCVisualManager::DestroyInstance();
    theApp.ExitInstance();
    zr::ui::Shutdown();
  }
  void SetUp() override {
    g_log.clear();
    // Must come from the heap, because the frame deletes itself when its window is destroyed.
    frame_ = new CTestFrame;
    ASSERT_TRUE(frame_->LoadFrame(kIdrMain, WS_OVERLAPPEDWINDOW));
    theApp.m_pMainWnd = frame_;
    // Fixes the outer size. The client area is smaller by the borders, title and any menu, so the
    // tests ask for it instead of assuming 400 x 300.
    frame_->SetWindowPos(nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOMOVE);
    ASSERT_TRUE(frame_->m_view.Make(frame_));
    // Docking has to be enabled on the frame before a test calls DockPane.
    frame_->EnableDocking(CBRS_ALIGN_ANY);
    frame_->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The hook set by the popup test holds references to that test's local variables, so it must
    // not outlive the test.
    win32::SetTrackPopupMenuHook(nullptr);
    frame_->DestroyWindow();  // deletes the frame
    // The frame object is gone at this point, and the application would otherwise keep a dangling
    // pointer to it.
    theApp.m_pMainWnd = nullptr;
    // Clears what the destroyed windows left in the queue, so the next test starts with an empty
    // one.
    Pump();
  }
  // Menu bar, toolbar (both docked at the top), a status bar (created at the bottom, not docked),
  // a pane docked on the left.
  void MakeBars() {
    ASSERT_TRUE(menu_.Make(frame_, CBRS_TOP, AFX_IDW_MENUBAR));
    ASSERT_TRUE(tools_.Make(frame_, CBRS_TOP, AFX_IDW_TOOLBAR));
    ASSERT_TRUE(status_.Make(frame_, CBRS_BOTTOM, AFX_IDW_STATUS_BAR));
    // No alignment in the style: this pane gets its side from the DockPane call below.
    ASSERT_TRUE(side_.Make(frame_, 0, 0xE900 + 50));
    ASSERT_TRUE(caption_.Make(frame_, CBRS_TOP, AFX_IDW_CAPTIONBAR));
    // The order of the calls sets the order of the strips. The menu bar goes outermost at the top,
    // the toolbar under it, and the left pane starts below both.
    frame_->DockPane(&menu_);
    frame_->DockPane(&tools_);
    frame_->DockPane(&side_, AFX_IDW_DOCKBAR_LEFT);
  }
  CTestFrame* frame_ = nullptr;
  // The expected rectangles follow from these sizes: the top strips end at 20 and at 20 + 26 = 46,
  // the caption bar at 46 + 30 = 76, the status bar takes 22 at the bottom and the left pane 40.
  CTestPane menu_{CSize(50, 20)};
  CTestPane tools_{CSize(80, 26)};
  // The huge width shows that the layout limits a bar to the frame: the status bar still ends at
  // the right edge of the client area.
  CTestPane status_{CSize(32767, 22)};
  // Docked on the left, only the width of 40 counts; the height comes from the space between the
  // top and bottom strips, not from the 90.
  CTestPane side_{CSize(40, 90)};
  CTestPane caption_{CSize(300, 30)};
};

TEST_F(MfcFrameEx, LoadFrameTakesTheTitleAndKeepsTheMenu) {
  CString title;
  frame_->GetWindowText(title);
  EXPECT_EQ(std::string(title), "Frame Title");
  ASSERT_NE(frame_->GetDefaultMenu(), nullptr);
  // Two of the five template rows are on the top level.
  EXPECT_EQ(::GetMenuItemCount(frame_->GetDefaultMenu()), 2);
  EXPECT_EQ(::GetMenuItemID(::GetSubMenu(frame_->GetDefaultMenu(), 0), 0), kIdOpen);
}

TEST_F(MfcFrameEx, DockedPanesTakeTheirStripsAndTheViewWhatRemains) {
  MakeBars();
  CRect client;
  frame_->GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  struct Expect {
    const char* name;
    CWnd* wnd;
    CRect rect;
  };
  auto check = [&](const std::vector<Expect>& table) {
    for (const Expect& e : table) {
      // A hidden window passes without a comparison, so whether a pane is visible has to be
      // checked separately, as is done for the toolbar below.
      if (!e.wnd->IsWindowVisible()) continue;
      EXPECT_EQ(RectInFrame(frame_, e.wnd), e.rect) << e.name;
    }
  };
  // Docked first is outermost; the status bar and the caption bar joined by their own alignment,
  // the status bar below everything, the caption bar next to the view.
  check({{"menu bar", &menu_, CRect(0, 0, w, 20)},
         {"toolbar", &tools_, CRect(0, 20, w, 46)},
         {"status bar", &status_, CRect(0, h - 22, w, h)},
         {"left pane", &side_, CRect(0, 46, 40, h - 22)},
         {"caption bar", &caption_, CRect(40, 46, w, 76)},
         {"view", &frame_->m_view, CRect(40, 76, w, h - 22)}});
  EXPECT_EQ(frame_->GetDockingManager()->GetClientAreaBounds(), CRect(40, 76, w, h - 22));
  // The arguments are show, delay and activate. Without the delay the caption bar's 30 pixels go
  // back to the view at once, which is why the view starts at 20, not 50, once the toolbar is
  // hidden as well.
  caption_.ShowPane(FALSE, FALSE, FALSE);
  EXPECT_EQ(frame_->GetPane(AFX_IDW_STATUS_BAR), &status_);
  // The top and bottom bars are asked for a horizontal size and the left pane for a vertical one,
  // both stretched. The log is searched because the number of layout passes is not part of the
  // check.
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "calc stretch horz"), g_log.end());
  EXPECT_NE(std::find(g_log.begin(), g_log.end(), "calc stretch vert"), g_log.end());

  // Hiding the toolbar through the frame lays the panes out at once.
  frame_->ShowPane(&tools_, FALSE, FALSE, FALSE);
  EXPECT_FALSE(tools_.IsVisible());
  check({{"left pane", &side_, CRect(0, 20, 40, h - 22)}, {"view", &frame_->m_view, CRect(40, 20, w, h - 22)}});

  // A pane hidden by itself is seen at the next idle update.
  status_.ShowWindow(SW_HIDE);
  EXPECT_EQ(RectInFrame(frame_, &frame_->m_view), CRect(40, 20, w, h - 22)) << "not yet";
  // The idle update compares which panes are visible with the last layout and lays out again on a
  // difference. The status bar's 22 pixels go to the view, whose bottom moves from h - 22 to h.
  frame_->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  check({{"view", &frame_->m_view, CRect(40, 20, w, h)}});

  // Delayed: at the next idle update.
  frame_->ShowPane(&tools_, TRUE, TRUE, FALSE);
  // The second argument of ShowPane asked for the delay, so the view has not moved yet.
  EXPECT_EQ(RectInFrame(frame_, &frame_->m_view), CRect(40, 20, w, h));
  frame_->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
  // The toolbar returns to its old place under the menu bar, from 20 to 46, since hiding did not
  // remove it from the order.
  check({{"toolbar", &tools_, CRect(0, 20, w, 46)}, {"view", &frame_->m_view, CRect(40, 46, w, h)}});

  // A new frame size: the strips follow.
  frame_->SetWindowPos(nullptr, 0, 0, 500, 360, SWP_NOZORDER | SWP_NOMOVE);
  frame_->GetClientRect(&client);
  check({{"menu bar", &menu_, CRect(0, 0, client.Width(), 20)},
         {"view", &frame_->m_view, CRect(40, 46, client.Width(), client.Height())}});
}

TEST_F(MfcFrameEx, TheFeaturePackBarsTakeTheirPlaces) {
  // As a main frame makes them: a status bar that joins by itself, a menu bar of the frame's
  // menu docked at the top.
  CMFCStatusBar status;
  ASSERT_TRUE(status.Create(frame_));
  const UINT indicators[] = {ID_SEPARATOR, 102};
  ASSERT_TRUE(status.SetIndicators(indicators, 2));
  CMFCMenuBar menu;
  ASSERT_TRUE(menu.Create(frame_));
  frame_->DockPane(&menu);
  ASSERT_EQ(menu.GetCount(), 2);
  EXPECT_EQ(std::string(menu.GetButtonText(0)), "&File");

  CRect client;
  frame_->GetClientRect(&client);
  const CRect menuRect = RectInFrame(frame_, &menu);
  const CRect statusRect = RectInFrame(frame_, &status);
  EXPECT_EQ(menuRect.TopLeft(), CPoint(0, 0));
  EXPECT_EQ(menuRect.Width(), client.Width());
  // The heights of the real bars depend on the font, so they are asked from the bars and not
  // written as numbers.
  EXPECT_EQ(menuRect.Height(), menu.CalcFixedLayout(TRUE, TRUE).cy);
  EXPECT_EQ(statusRect, CRect(0, client.bottom - status.CalcFixedLayout(TRUE, TRUE).cy, client.right, client.bottom));
  EXPECT_EQ(RectInFrame(frame_, &frame_->m_view), CRect(0, menuRect.bottom, client.right, statusRect.top));

  frame_->ShowPane(&status, FALSE, FALSE, FALSE);
  EXPECT_EQ(RectInFrame(frame_, &frame_->m_view), CRect(0, menuRect.bottom, client.right, client.bottom));
}

TEST_F(MfcFrameEx, PanesLeaveTheLayoutWhenRemovedOrDestroyed) {
  MakeBars();
  CRect client;
  frame_->GetClientRect(&client);
  frame_->RemovePaneFromDockManager(&side_);
  EXPECT_FALSE(frame_->GetDockingManager()->IsPaneInLayout(&side_));
  // With the left pane out, its 40 pixels go to the view. The pane's window still exists, so this
  // also checks that a later layout does not take it back.
  EXPECT_EQ(RectInFrame(frame_, &frame_->m_view).left, 0) << "and it does not join again by itself";
  menu_.DestroyWindow();
  frame_->RecalcLayout();
  // The menu bar's 20 pixels are gone, so the view starts below the toolbar (26) and the caption
  // bar (30).
  EXPECT_EQ(RectInFrame(frame_, &frame_->m_view), CRect(0, 26 + 30, client.Width(), client.Height() - 22));
  // The toolbar, the status bar and the caption bar remain.
  EXPECT_EQ(frame_->GetDockingManager()->GetPanes().size(), 3u);
}

TEST_F(MfcFrameEx, DockPaneMovesAPaneToTheSideAsked) {
  MakeBars();
  CRect client;
  frame_->GetClientRect(&client);
  frame_->DockPane(&tools_, AFX_IDW_DOCKBAR_RIGHT);
  EXPECT_EQ(tools_.GetCurrentAlignment(), static_cast<DWORD>(CBRS_ALIGN_RIGHT));
  // On the right the pane's width of 80 counts instead of its height of 26. The strip starts at
  // 20, under the menu bar, because the toolbar's place at the top has been given up.
  EXPECT_EQ(RectInFrame(frame_, &tools_), CRect(client.Width() - 80, 20, client.Width(), client.Height() - 22));
  EXPECT_EQ(RectInFrame(frame_, &frame_->m_view), CRect(40, 20 + 30, client.Width() - 80, client.Height() - 22));
}

TEST_F(MfcFrameEx, CommandsOfAPaneReachTheFrame) {
  MakeBars();
  CButton button;
  // The button is a child of the bar, so its parent is not the window that handles the click; the
  // owner set below is the frame.
  ASSERT_TRUE(button.Create("Go", WS_CHILD | WS_VISIBLE, CRect(2, 2, 40, 18), &tools_, kIdClicked));
  button.SetOwner(frame_);
  // A bar hands its controls' commands to the frame, as the feature-pack bars do.
  ::SendMessage(frame_->m_hWnd, WM_COMMAND, MAKEWPARAM(kIdClicked, BN_CLICKED), reinterpret_cast<LPARAM>(button.m_hWnd));
  // Only the last entry is compared, because MakeBars has already filled the log with layout
  // entries.
  EXPECT_EQ(g_log.back(), "frame clicked");
}

struct MenuCase {
  const char* name;
  BOOL paused;
  BOOL refuse;
  // TRUE shows the menu through the context menu manager with the view as the owner; FALSE goes
  // through the application, and then the frame is the owner.
  BOOL ownMessage;
  UINT choose;                       // the command the user picks (0: none)
  // The list after the frame's edits, so the iTunes item is absent from every row. A refused menu
  // leaves it empty, since the hook is not called.
  std::vector<UINT> shownItems;      // as the menu shows
  std::vector<std::string> handled;  // commands that ran
};

TEST_F(MfcFrameEx, PopupMenusGoThroughTheFrameAndReturnTheirCommand) {
  const std::vector<MenuCase> cases = {
      {"a command of the view", FALSE, FALSE, FALSE, kIdConvert, {kIdOpen, kIdConvert, kIdGray}, {"view convert"}},
      {"the frame swaps an item", TRUE, FALSE, FALSE, kIdResume, {kIdOpen, kIdResume, kIdGray}, {"view resume"}},
      {"routed on to the application", FALSE, FALSE, FALSE, kIdOpen, {kIdOpen, kIdConvert, kIdGray}, {"app open"}},
      {"nothing chosen", FALSE, FALSE, FALSE, 0, {kIdOpen, kIdConvert, kIdGray}, {}},
      {"refused by the frame", FALSE, TRUE, FALSE, kIdOpen, {}, {}},
      {"to the owner itself", FALSE, FALSE, TRUE, kIdConvert, {kIdOpen, kIdConvert, kIdGray}, {"view convert"}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    frame_->m_paused = c.paused;
    frame_->m_refuseMenus = c.refuse;
    frame_->m_closes = 0;
    std::vector<UINT> shown;
    std::vector<std::string> texts;
    UINT grayState = 0;
    POINT at{};
    HWND owner = nullptr;
    // Stands in for the modal menu loop: it gets the menu about to be shown, and its return value
    // counts as the user's choice. The menu is read inside the hook, while its handle is certainly
    // still valid.
    win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) -> UINT {
      for (int i = 0; i < ::GetMenuItemCount(r.menu); ++i) {
        shown.push_back(::GetMenuItemID(r.menu, i));
        CString text;
        CMenu::FromHandle(r.menu)->GetMenuString(i, text, MF_BYPOSITION);
        texts.push_back(std::string(text));
      }
      grayState = ::GetMenuState(r.menu, kIdGray, MF_BYCOMMAND);
      at = POINT{r.x, r.y};
      owner = r.owner;
      return c.choose;
    });
    BOOL result;
    if (c.ownMessage) {
      result = theApp.GetContextMenuManager()->ShowPopupMenu(kIdrContext, 30, 40, &frame_->m_view, TRUE);
    } else {
      result = theApp.ShowPopupMenu(kIdrContext, CPoint(30, 40), &frame_->m_view);
    }
    // The result tells whether the menu was shown, not whether something was chosen: the row that
    // picks 0 still expects TRUE.
    EXPECT_EQ(result, !c.refuse);
    EXPECT_EQ(shown, c.shownItems);
    if (c.paused) {
      ASSERT_EQ(texts.size(), 3u);
      EXPECT_EQ(texts[1], "&Resume");
    }
    if (!c.refuse) {
      EXPECT_EQ(at.x, 30);
      EXPECT_EQ(at.y, 40);
      // The gray item is disabled by CTestView::OnUpdateGray, reached through the frame's
      // OnCmdMsg.
      EXPECT_TRUE(grayState & MF_GRAYED) << "the update handler of the route disabled it";
      EXPECT_EQ(owner, c.ownMessage ? frame_->m_view.m_hWnd : frame_->m_hWnd);
      EXPECT_EQ(frame_->m_openDuringShow, 1);
      EXPECT_EQ(frame_->m_closes, 1);
    }
    EXPECT_EQ(frame_->GetOpenPopupMenuCount(), 0);
    // The handler must not run inside ShowPopupMenu. It runs when Pump dispatches the posted
    // command, and only then is the log compared.
    EXPECT_TRUE(g_log.empty()) << "the command is posted";
    Pump();
    EXPECT_EQ(g_log, c.handled);
  }
  // The resource menu itself is untouched by the frame's changes.
  HMENU again = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(kIdrContext));
  // All four items are back, the iTunes one included, although the frame removed it each time the
  // menu was shown.
  EXPECT_EQ(::GetMenuItemCount(::GetSubMenu(again, 0)), 4);
  ::DestroyMenu(again);
  CMFCPopupMenu::SetForceMenuFocus(FALSE);
  EXPECT_FALSE(CMFCPopupMenu::GetForceMenuFocus());
}

TEST_F(MfcFrameEx, TheVisualManagerInForceAndItsSchemes) {
  // Drops whatever manager an earlier test left, so that the next GetInstance has to make one.
  CMFCVisualManager::DestroyInstance();
  CMFCVisualManager* base = CMFCVisualManager::GetInstance();
  EXPECT_TRUE(base->IsAutoDestroy());
  EXPECT_FALSE(base->IsKindOf(RUNTIME_CLASS(CMFCVisualManagerOffice2007)));

  // The style belongs to the class and not to an object, so it can be set before a manager of that
  // class exists.
  ASSERT_TRUE(CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_ObsidianBlack));
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
  CMFCVisualManager* vm = CMFCVisualManager::GetInstance();
  ASSERT_TRUE(vm->IsKindOf(RUNTIME_CLASS(CMFCVisualManagerOffice2007)));
  EXPECT_EQ(CMFCVisualManagerOffice2007::GetStyle(), CMFCVisualManagerOffice2007::Office2007_ObsidianBlack);

  // Each call draws the whole bar on a fresh 20 x 40 bitmap and reads one pixel of column 5, so
  // two calls can be compared row by row.
  auto barPixel = [&](int y) {
    return DrawnPixel(20, 40, 5, y, [&](CDC* dc) { vm->OnFillBarBackground(dc, nullptr, CRect(0, 0, 20, 40), CRect()); });
  };
  const COLORREF black = barPixel(20);
  // The three channels together stay under 300, an average below 100.
  EXPECT_LT(GetRValue(black) + GetGValue(black) + GetBValue(black), 3 * 100) << "a dark bar";
  EXPECT_NE(barPixel(1), barPixel(38)) << "a gradient";
  // A bar filled in parts matches the bar filled at once.
  const COLORREF part = DrawnPixel(20, 40, 5, 30, [&](CDC* dc) {
    vm->OnFillBarBackground(dc, nullptr, CRect(0, 0, 20, 40), CRect(0, 25, 20, 40));
  });
  // Row 30 lies in the part from 25 to 40. The colours match only if the gradient runs over the
  // full bar rectangle and the clip rectangle merely limits what is painted.
  EXPECT_EQ(part, barPixel(30));

  // The pointer vm is kept across the change: the manager in force takes the new scheme without
  // being replaced.
  CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_LunaBlue);
  const COLORREF blue = barPixel(20);
  EXPECT_GT(GetBValue(blue), GetRValue(blue)) << "the scheme of the manager in force changes";
  EXPECT_GT(GetBValue(blue), 150);

  struct ButtonCase {
    CMFCVisualManager::AFX_BUTTON_STATE state;
    bool filled;
  };
  for (ButtonCase c : {ButtonCase{CMFCVisualManager::ButtonsIsRegular, false},
                       ButtonCase{CMFCVisualManager::ButtonsIsHighlighted, true},
                       ButtonCase{CMFCVisualManager::ButtonsIsPressed, true}}) {
    const COLORREF inside = DrawnPixel(20, 20, 10, 10, [&](CDC* dc) {
      vm->OnFillButtonInterior(dc, nullptr, CRect(0, 0, 20, 20), c.state);
      vm->OnDrawButtonBorder(dc, nullptr, CRect(0, 0, 20, 20), c.state);
    });
    // A regular button leaves the marker colour in place, so the bar behind it shows through; a
    // highlighted or pressed one covers it.
    EXPECT_EQ(inside != RGB(1, 2, 3), c.filled) << c.state;
  }

  // Frames drawn by the other parts: on the edge, not inside.
  struct EdgeCase {
    const char* name;
    std::function<void(CDC*, CRect)> draw;
  };
  const std::vector<EdgeCase> edges = {
      {"header border", [&](CDC* dc, CRect r) { vm->OnDrawHeaderCtrlBorder(nullptr, dc, r, FALSE, FALSE); }},
      {"menu border", [&](CDC* dc, CRect r) { vm->OnDrawMenuBorder(dc, nullptr, r); }},
      {"caption bar border", [&](CDC* dc, CRect r) { vm->OnDrawCaptionBarBorder(dc, nullptr, r, RGB(9, 9, 9), TRUE); }},
  };
  for (const EdgeCase& e : edges) {
    // The point (0, 10) is on the left edge and (10, 10) is the centre. Together they show that a
    // border was drawn and that the inside was left alone.
    EXPECT_NE(DrawnPixel(20, 20, 0, 10, [&](CDC* dc) { e.draw(dc, CRect(0, 0, 20, 20)); }), RGB(1, 2, 3)) << e.name;
    EXPECT_EQ(DrawnPixel(20, 20, 10, 10, [&](CDC* dc) { e.draw(dc, CRect(0, 0, 20, 20)); }), RGB(1, 2, 3)) << e.name;
  }
  // A status-bar pane: a line at its right edge unless it has no borders; its text colour.
  EXPECT_NE(DrawnPixel(40, 20, 39, 10, [&](CDC* dc) { vm->OnDrawStatusBarPaneBorder(dc, nullptr, CRect(0, 0, 40, 20), 1, 0); }),
            RGB(1, 2, 3));
  EXPECT_EQ(DrawnPixel(40, 20, 39, 10,
                       [&](CDC* dc) { vm->OnDrawStatusBarPaneBorder(dc, nullptr, CRect(0, 0, 40, 20), 1, kPaneNoBorders); }),
            RGB(1, 2, 3));
  CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_ObsidianBlack);
  EXPECT_EQ(vm->GetStatusBarPaneTextColor(nullptr, nullptr), RGB(255, 255, 255)) << "light on the dark bar";
  // Filled in by OnHighlightMenuItem through a reference. DrawnPixel runs the lambda before it
  // returns, so the value is ready for the comparison below.
  COLORREF menuText = 0;
  const COLORREF lit = DrawnPixel(40, 20, 20, 10, [&](CDC* dc) { vm->OnHighlightMenuItem(dc, nullptr, CRect(0, 0, 40, 20), menuText); });
  EXPECT_NE(lit, RGB(1, 2, 3));
  EXPECT_EQ(menuText, vm->GetMenuItemTextColor(nullptr, TRUE, FALSE));
  EXPECT_NE(vm->GetMenuItemTextColor(nullptr, FALSE, TRUE), vm->GetMenuItemTextColor(nullptr, FALSE, FALSE)) << "disabled";

  // Only managers it made itself go with DestroyInstance(TRUE).
  CMFCVisualManager::DestroyInstance(TRUE);
  auto* own = new CMFCVisualManagerOffice2007;
  CMFCVisualManager::DestroyInstance();
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
  CMFCVisualManager::DestroyInstance(TRUE);
  delete own;
  // The style is shared by the whole class and would carry over to later tests. Cleaning it turns
  // the black scheme set above back into LunaBlue.
  CMFCVisualManagerOffice2007::CleanStyle();
  EXPECT_EQ(CMFCVisualManagerOffice2007::GetStyle(), CMFCVisualManagerOffice2007::Office2007_LunaBlue);
}

// A tooltip that never draws an icon.
class CIconlessTip : public CMFCToolTipCtrl {
  // The tooltip manager makes tips from a runtime class, which needs dynamic creation.
  DECLARE_DYNCREATE(CIconlessTip)

 public:
  // An empty size reserves no room for an icon, so even with a hot button set the tip is as large
  // as one with text alone.
  CSize GetIconSize() override { return CSize(0, 0); }
};
IMPLEMENT_DYNCREATE(CIconlessTip, CMFCToolTipCtrl)

// Shows the tip of a tracking tool at a place and answers its window size.
CSize ShowTrackedTip(CToolTipCtrl* tip, CWnd* owner, const char* text) {
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  // A tracking tool appears when TTM_TRACKACTIVATE is sent and at the position given, so no mouse
  // movement or delay is involved.
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  ti.hwnd = owner->m_hWnd;
  // Any number will do, but the window and this id together name the tool, and the activation
  // below must use the same pair.
  ti.uId = 7;
  ti.lpszText = const_cast<char*>(text);
  tip->SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  tip->SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(20, 20));
  TTTOOLINFOA which{};  // names the tool only
  which.cbSize = sizeof which;
  which.hwnd = owner->m_hWnd;
  which.uId = 7;
  tip->SendMessage(TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&which));
  CRect r;
  // Read after the activation, because the tip gets its size when it is shown.
  tip->GetWindowRect(&r);
  return r.Size();
}

TEST_F(MfcFrameEx, TooltipsAreMadeOfTheManagersClassAndDrawTheirIcon) {
  CMFCToolTipInfo params;
  params.m_bVislManagerTheme = TRUE;
  // Setting all types has to come before the caption bar setting below, which replaces one of
  // them; in the other order it would be overwritten.
  theApp.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL, RUNTIME_CLASS(CMFCToolTipCtrl), &params);
  CMFCToolTipInfo plain;
  plain.m_clrFill = RGB(10, 200, 10);
  plain.m_clrBorder = RGB(0, 0, 0);
  theApp.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_CAPTIONBAR, RUNTIME_CLASS(CIconlessTip), &plain);

  CToolTipCtrl* themed = nullptr;
  ASSERT_TRUE(CTooltipManager::CreateToolTip(themed, frame_, AFX_TOOLTIP_TYPE_TOOLBAR));
  ASSERT_TRUE(themed->IsKindOf(RUNTIME_CLASS(CMFCToolTipCtrl)));
  auto* tip = static_cast<CMFCToolTipCtrl*>(themed);
  EXPECT_TRUE(tip->GetParams().m_bVislManagerTheme);
  EXPECT_EQ(tip->GetIconSize(), CSize(0, 0)) << "no toolbar button";

  CToolTipCtrl* other = nullptr;
  ASSERT_TRUE(CTooltipManager::CreateToolTip(other, frame_, AFX_TOOLTIP_TYPE_CAPTIONBAR));
  ASSERT_TRUE(other->IsKindOf(RUNTIME_CLASS(CIconlessTip)));

  // The tip of a toolbar button with a 16 x 16 image shows the image; the iconless class does not.
  auto* fakeButton = reinterpret_cast<CMFCToolBarButton*>(frame_);  // only compared, never used
  HICON icon = SolidIcon(RGB(0, 0, 250));
  ASSERT_NE(icon, nullptr);
  const CSize textOnly = ShowTrackedTip(tip, frame_, "Open a file");
  tip->SetHotButton(fakeButton, CSize(16, 16), icon);
  EXPECT_EQ(tip->GetIconSize(), CSize(16, 16));
  tip->SendMessage(TTM_UPDATE);
  const CSize withIcon = ShowTrackedTip(tip, frame_, "Open a file");
  // At least the 16 pixels of the icon are added; any gap between icon and text comes on top, so
  // the exact width is left open.
  EXPECT_GE(withIcon.cx, textOnly.cx + 16);
  // Column 12 is a left margin of 4 plus half of the 16 pixel icon; the row is the middle of the
  // tip.
  EXPECT_EQ(PixelOf(tip->m_hWnd, 4 + 8, withIcon.cy / 2), ToRgb(RGB(0, 0, 250))) << "the icon";
  auto* iconless = static_cast<CMFCToolTipCtrl*>(other);
  iconless->SetHotButton(fakeButton, CSize(16, 16), SolidIcon(RGB(0, 0, 250)));
  const CSize iconlessSize = ShowTrackedTip(iconless, frame_, "Open a file");
  EXPECT_EQ(iconlessSize, textOnly);

  // Drawn in its own colours, or in the manager's.
  EXPECT_EQ(PixelOf(iconless->m_hWnd, 3, iconlessSize.cy / 2), ToRgb(RGB(10, 200, 10)));
  EXPECT_EQ(PixelOf(iconless->m_hWnd, 0, 0), ToRgb(RGB(0, 0, 0))) << "the border";
  // The manager draws the expected background on a bitmap of the same size as the tip, so a
  // gradient gives the same colour at the same place. The point near the top right corner is clear
  // of the icon and the text.
  const COLORREF expected = DrawnPixel(withIcon.cx, withIcon.cy, withIcon.cx - 3, 2, [&](CDC* dc) {
    COLORREF text, line;
    CMFCVisualManager::GetInstance()->OnFillToolTip(dc, tip, CRect(0, 0, withIcon.cx, withIcon.cy), text, line);
  });
  EXPECT_EQ(PixelOf(tip->m_hWnd, withIcon.cx - 3, 2), ToRgb(expected));

  CTooltipManager::DeleteToolTip(themed);
  CTooltipManager::DeleteToolTip(other);
  EXPECT_EQ(themed, nullptr);
  // Naming the type alone puts the default parameters back. The manager lives as long as the
  // suite, so the settings would otherwise reach later tests.
  theApp.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL);
}

// A toolbar's own tip is made by the application's tooltip manager, in its class and with its params.
TEST_F(MfcFrameEx, AToolbarsTipIsMadeByTheTooltipManager) {
  CMFCToolTipInfo params;
  params.m_clrFill = RGB(10, 200, 10);
  params.m_bVislManagerTheme = FALSE;
  theApp.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_TOOLBAR, RUNTIME_CLASS(CMFCToolTipCtrl), &params);
  CMFCToolBar bar;
  // CBRS_TOOLTIPS is what gives the bar a tip of its own.
  ASSERT_TRUE(bar.CreateEx(frame_, TBSTYLE_FLAT, AFX_DEFAULT_TOOLBAR_STYLE | CBRS_TOOLTIPS));
  ASSERT_TRUE(bar.LoadToolBar(kIdrTools, 0, 0, TRUE));
  frame_->DockPane(&bar);
  ASSERT_NE(bar.GetToolTipHwnd(), nullptr);
  // The permanent map holds only objects really attached to a window. FromHandle could answer a
  // temporary plain CWnd, which would say nothing about the class.
  CWnd* made = CWnd::FromHandlePermanent(bar.GetToolTipHwnd());
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(CMFCToolTipCtrl)));
  EXPECT_EQ(static_cast<CMFCToolTipCtrl*>(made)->GetParams().m_clrFill, RGB(10, 200, 10));
  bar.DestroyWindow();
  EXPECT_EQ(bar.GetToolTipHwnd(), nullptr);
  theApp.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL);
}

TEST_F(MfcFrameEx, ATipOverAToolbarShowsTheHighlightedButtonsImage) {
  CMFCToolBar bar;
  ASSERT_TRUE(bar.CreateEx(frame_, TBSTYLE_FLAT, AFX_DEFAULT_TOOLBAR_STYLE));
  ASSERT_TRUE(bar.LoadToolBar(kIdrTools, 0, 0, TRUE));
  frame_->DockPane(&bar);
  CMFCToolBarButton* button = bar.GetButton(0);
  ASSERT_NE(button, nullptr);
  // The button's rectangle is in the bar's client coordinates and is read after DockPane has
  // placed the bar.
  const CPoint over = button->m_rect.CenterPoint();
  // The pointer itself goes there (the bar tracks its leave).
  QTest::mouseMove(zr::ui::PeerOf(bar.m_hWnd), QPoint(over.x + 1, over.y));
  QTest::mouseMove(zr::ui::PeerOf(bar.m_hWnd), QPoint(over.x, over.y));
  Pump();
  // The tip takes the highlighted button as its hot button, so the checks below mean something
  // only if the pointer has been noticed.
  ASSERT_EQ(bar.GetHighlightedButton(), 0);

  CToolTipCtrl* made = nullptr;
  // The bar itself is the owner here. No SetHotButton call follows: the tip finds the button and
  // its image through the bar when it is shown.
  ASSERT_TRUE(CTooltipManager::CreateToolTip(made, &bar, AFX_TOOLTIP_TYPE_TOOLBAR));
  ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(CMFCToolTipCtrl)));
  auto* tip = static_cast<CMFCToolTipCtrl*>(made);
  const CSize size = ShowTrackedTip(tip, &bar, "Open");
  EXPECT_EQ(tip->GetHotButton(), button);
  EXPECT_EQ(tip->GetImageSize(), CSize(16, 15));
  EXPECT_EQ(tip->GetIconSize(), CSize(16, 15));
  EXPECT_EQ(PixelOf(tip->m_hWnd, 4 + 8, size.cy / 2), ToRgb(RGB(0, 160, 60))) << "the button's image";
  CTooltipManager::DeleteToolTip(made);
}

// A parent of one colour that hears its buttons.
class CButtonHost : public CWnd {
 public:
  int m_clicks = 0;

 protected:
  // Paints the colour that must be visible around the image of a transparent button; the first row
  // of the button cases expects exactly this value. TRUE says that the background is done.
  afx_msg BOOL OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(238, 241, 242));
    return TRUE;
  }
  afx_msg void OnClicked() { ++m_clicks; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CButtonHost, CWnd)
  ON_WM_ERASEBKGND()
  ON_BN_CLICKED(kIdClicked, OnClicked)
END_MESSAGE_MAP()

struct ButtonLookCase {
  const char* name;
  int flatStyle;
  BOOL transparent;
  BOOL fromResource;
  // The bordered style is read at (0, 0). The borderless ones are read at (1, 1), after the button
  // has been enlarged, because at its fitted size the image covers everything.
  QRgb corner;  // the pixel at (0, 0)
};

TEST_F(MfcFrameEx, PushButtonsDrawTheirImageAndStyleAndNotify) {
  CButtonHost host;
  ASSERT_TRUE(host.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 100), frame_, 300));
  const std::vector<ButtonLookCase> cases = {
      {"no borders, transparent", CMFCButton::BUTTONSTYLE_NOBORDERS, TRUE, TRUE, ToRgb(RGB(238, 241, 242))},
      {"no borders, own face", CMFCButton::BUTTONSTYLE_NOBORDERS, FALSE, FALSE, ToRgb(RGB(90, 90, 200))},
      {"3d border", CMFCButton::BUTTONSTYLE_3D, FALSE, FALSE, ToRgb(::GetSysColor(COLOR_BTNHIGHLIGHT))},
  };
  for (const ButtonLookCase& c : cases) {
    SCOPED_TRACE(c.name);
    CMFCButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 60, 60), &host, kIdClicked));
    if (c.fromResource) {
      // The two ways to give an image, a resource id and a bitmap handle, use the same size and
      // colour, so the checks after them are shared.
      button.SetImage(kIdbNext);
    } else {
      button.SetImage(SolidBitmap(20, 20, RGB(200, 0, 0)));
    }
    EXPECT_EQ(button.GetImageSize(), CSize(20, 20));
    button.m_nFlatStyle = c.flatStyle;
    button.m_bTransparent = c.transparent;
    // Set for the transparent row too, where the parent's colour has to win over it.
    button.SetFaceColor(RGB(90, 90, 200));
    // Resizes the button and answers the new size. Without borders that is the 20 x 20 image; with
    // the 3D border the size is only compared with the client area.
    const CSize fit = button.SizeToContent();
    if (c.flatStyle == CMFCButton::BUTTONSTYLE_NOBORDERS) {
      EXPECT_EQ(fit, CSize(20, 20)) << "the image alone";
    }
    CRect r;
    button.GetClientRect(&r);
    EXPECT_EQ(r.Size(), fit);
    button.Invalidate();
    EXPECT_EQ(PixelOf(button.m_hWnd, r.Width() / 2, r.Height() / 2), ToRgb(RGB(200, 0, 0))) << "the image, centred";
    if (c.flatStyle != CMFCButton::BUTTONSTYLE_NOBORDERS) {
      EXPECT_EQ(PixelOf(button.m_hWnd, 0, 0), c.corner);
    } else {
      // Grow it to see what is around the image.
      button.SetWindowPos(nullptr, 0, 0, 40, 40, SWP_NOMOVE | SWP_NOZORDER);
      EXPECT_EQ(PixelOf(button.m_hWnd, 1, 1), c.corner);
      // The image stays centred: in a 40 x 40 button it covers 10 to 30 both ways, so (20, 20) is
      // inside it and (1, 1) is not.
      EXPECT_EQ(PixelOf(button.m_hWnd, 20, 20), ToRgb(RGB(200, 0, 0)));
    }
    // The mouse over it lights it.
    EXPECT_FALSE(button.IsHighlighted());
    win32::PostInputMessage(button.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_TRUE(button.IsHighlighted());
    // A click reaches the parent as BN_CLICKED.
    const int before = host.m_clicks;
    // Press and release both fall inside the button, which is what makes them a click.
    win32::PostInputMessage(button.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    win32::PostInputMessage(button.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump();
    EXPECT_EQ(host.m_clicks, before + 1);
    // Each row makes a new button with the same id, so this one has to go before the next is
    // created.
    button.DestroyWindow();
  }
}

TEST_F(MfcFrameEx, APushButtonTipIsTheManagersButtonTip) {
  CMFCToolTipInfo params;
  params.m_bVislManagerTheme = TRUE;
  theApp.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_BUTTON, RUNTIME_CLASS(CIconlessTip), &params);
  CMFCButton button;
  ASSERT_TRUE(button.Create("Next", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), frame_, kIdClicked));
  button.SetTooltip("Next Profile");
  ASSERT_NE(button.GetToolTipCtrl(), nullptr);
  EXPECT_TRUE(button.GetToolTipCtrl()->IsKindOf(RUNTIME_CLASS(CIconlessTip)));
  TTTOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = frame_->m_hWnd;
  // With this flag uId is the button's window handle, and hwnd is its parent. Both must match the
  // way the button registered its tool, or no text is found.
  ti.uFlags = TTF_IDISHWND;
  ti.uId = reinterpret_cast<UINT_PTR>(button.m_hWnd);
  char text[64] = {};
  // TTM_GETTEXTA writes into this buffer, whose size goes along in wParam.
  ti.lpszText = text;
  button.GetToolTipCtrl()->SendMessage(TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(text, "Next Profile");
  button.SetTooltip("Previous Profile");
  button.GetToolTipCtrl()->SendMessage(TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(text, "Previous Profile");
  // A null text removes the tip control altogether instead of leaving it with an empty text.
  button.SetTooltip(nullptr);
  EXPECT_EQ(button.GetToolTipCtrl(), nullptr);
  button.DestroyWindow();
  theApp.GetTooltipManager()->SetTooltipParams(AFX_TOOLTIP_TYPE_ALL);
}

TEST_F(MfcFrameEx, TheApplicationsManagersAndWorkspaceSection) {
  EXPECT_EQ(theApp.GetContextMenuManager(), afxContextMenuManager);
  EXPECT_NE(afxContextMenuManager, nullptr);
  // The suite's setup has already made the manager, so a second call changes nothing and answers
  // FALSE.
  EXPECT_FALSE(theApp.InitContextMenuManager()) << "made once";
  EXPECT_NE(theApp.GetShellManager(), nullptr);
  EXPECT_EQ(theApp.GetTooltipManager(), afxTooltipManager);
  EXPECT_FALSE(theApp.m_bSaveState);
  theApp.SetRegistryKey("Qeva Test");
  EXPECT_EQ(std::string(theApp.GetRegistryBase()), "Workspace");
  // The path is built from the registry key, the profile name, the base and the section. The
  // application object outlives the test, so the key and the base set here stay in force
  // afterwards.
  EXPECT_EQ(std::string(theApp.GetRegSectionPath("Bars")), "Software\\Qeva Test\\" + std::string(theApp.m_pszProfileName) +
                                                                "\\Workspace\\Bars");
  theApp.SetRegistryBase("Layout");
  // Without a section the path ends at the base.
  EXPECT_EQ(std::string(theApp.GetRegSectionPath()), "Software\\Qeva Test\\" + std::string(theApp.m_pszProfileName) +
                                                         "\\Layout");
  CDockingManager::SetDockingMode(DT_SMART);
  EXPECT_EQ(CDockingManager::GetDockingMode(), DT_SMART);
}

TEST_F(MfcFrameEx, TheFramesKeysBecomeItsCommandsFromAnyOfItsWindows) {
  ASSERT_NE(frame_->GetAccelTable(), nullptr) << "loaded with the frame's resource";
  MSG msg{};
  // The message is addressed to the view, not the frame, as a key press is when the view has the
  // focus.
  msg.hwnd = frame_->m_view.m_hWnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_F5;
  EXPECT_TRUE(frame_->PreTranslateMessage(&msg));
  Pump();
  EXPECT_EQ(g_log, std::vector<std::string>{"app open"});
  MSG other = msg;
  other.wParam = VK_F6;
  // F6 is not in the table, so the frame leaves the message to normal dispatch.
  EXPECT_FALSE(frame_->PreTranslateMessage(&other));
}

TEST_F(MfcFrameEx, TheRoutingFrameIsTheOnePushedLast) {
  EXPECT_EQ(AfxGetRoutingFrame(), nullptr);
  {
    // The object pushes the frame in its constructor and restores the previous one in its
    // destructor, so the scopes below act as a stack.
    CPushRoutingFrame outer(frame_);
    EXPECT_EQ(AfxGetRoutingFrame(), frame_);
    {
      CPushRoutingFrame inner(nullptr);
      // A pushed null hides the outer frame; the lookup does not fall through to it.
      EXPECT_EQ(AfxGetRoutingFrame(), nullptr);
    }
    EXPECT_EQ(AfxGetRoutingFrame(), frame_);
  }
  EXPECT_EQ(AfxGetRoutingFrame(), nullptr);
}

TEST_F(MfcFrameEx, AMenuBarShowsEveryPopupWhateverItsItemCount) {
  CMFCMenuBar bar;
  ASSERT_TRUE(bar.Create(frame_));
  HMENU menu = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(kIdrLong));
  bar.CreateFromMenu(menu, FALSE, TRUE);
  // Both popups count, although the state of Tasks carries the separator bit in its item count.
  EXPECT_EQ(bar.GetCount(), 2);
  ::DestroyMenu(menu);
  bar.DestroyWindow();
}

TEST_F(MfcFrameEx, AnOwnerlessWindowCentresOnTheScreen) {
  frame_->CenterWindow();
  CRect r;
  frame_->GetWindowRect(&r);
  // Half of the space left over, in whole pixels: a window 400 wide on a screen 1024 wide starts
  // at 312.
  EXPECT_EQ(r.left, (::GetSystemMetrics(SM_CXSCREEN) - r.Width()) / 2);
  EXPECT_EQ(r.top, (::GetSystemMetrics(SM_CYSCREEN) - r.Height()) / 2);
}

}  // namespace
