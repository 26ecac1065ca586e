// The frame's bars: toolbars from toolbar resources (layout, pixels, clicks that send commands,
// update handlers at idle, tooltips, drop-down and window-hosting buttons), the menu bar, the
// status bar (panes, texts, colours, icons, progress) and the caption bar.
#include <afxarchive.h>
#include <afxcontrolbars.h>
#include <afxfile.h>
#include <afxwin.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "win32/menu.h"
#include "win32/resource.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// ---- resources made at start: a toolbar of three commands and its images ----
constexpr UINT kBarRes = 500;
// The images for the button under the mouse. They share one colour that is far from the normal
// ones, so a single pixel tells which set was drawn.
constexpr UINT kHotRes = 501;
constexpr UINT kBadBarRes = 502;
// These ids join the tables below: the toolbar data lists them as buttons, the string table gives
// their prompts and tips, and the frame's message map handles them. kCmdNoHandler has no handler,
// which is what gets its button disabled at idle.
constexpr UINT kCmdRed = 101, kCmdGreen = 102, kCmdBlue = 103, kCmdNoHandler = 104;
constexpr UINT kCmdChecked = 105;
constexpr COLORREF kRed = RGB(220, 0, 0), kGreen = RGB(0, 200, 0), kBlue = RGB(0, 0, 230), kHot = RGB(250, 200, 0);
constexpr COLORREF kMask = RGB(192, 192, 192);

// A 24-bit packed DIB of n 16 x 15 images of one colour each, with a mask-coloured corner pixel.
std::vector<BYTE> MakeStrip(const std::vector<COLORREF>& colours) {
  const int cx = 16 * static_cast<int>(colours.size()), cy = 15;
  // Rows of a DIB are padded to a multiple of four bytes. For four images cx is 64, so (64 * 24 +
  // 31) / 32 is 48 and the stride 192 bytes.
  const int stride = ((cx * 24 + 31) / 32) * 4;
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = cx;
  bih.biHeight = cy;  // bottom-up
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = BI_RGB;
  // The pixels follow the header directly: a 24-bit image needs no colour table, and a bitmap
  // resource has no file header. For four images the size is 40 + 192 * 15 = 2920 bytes.
  std::vector<BYTE> out(sizeof bih + static_cast<size_t>(stride * cy), 0);
  std::memcpy(out.data(), &bih, sizeof bih);
  for (int y = 0; y < cy; y++)
    for (int x = 0; x < cx; x++) {
      COLORREF c = colours[static_cast<size_t>(x / 16)];
      if (x % 16 == 0 && y == cy - 1) c = kMask;  // top-left pixel of each image (bottom-up rows)
      BYTE* p = out.data() + sizeof bih + static_cast<size_t>(y * stride + x * 3);
      // A 24-bit DIB stores blue first, the reverse of the order in RGB().
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return out;
}

// The strips must be defined before kResources, whose initialiser reads their address and size;
// objects in one source file are initialised in the order they are written.
const std::vector<BYTE> g_strip = MakeStrip({kRed, kGreen, kBlue, kBlue});
const std::vector<BYTE> g_hotStrip = MakeStrip({kHot, kHot, kHot, kHot});
// Version, image width and height, number of items, then one id per item with 0 for a separator.
const WORD kToolbar[] = {1, 16, 15, 6, kCmdRed, 0, kCmdGreen, kCmdBlue, kCmdNoHandler, kCmdChecked};
// Its header announces 40 items, but the data ends after one.
const WORD kBadToolbar[] = {1, 16, 15, 40, kCmdRed};

const win32::ResourceItem kResources[] = {
    {RT_TOOLBAR, MAKEINTRESOURCEA(kBarRes), kToolbar, sizeof kToolbar},
    {RT_BITMAP, MAKEINTRESOURCEA(kBarRes), g_strip.data(), static_cast<DWORD>(g_strip.size())},
    {RT_BITMAP, MAKEINTRESOURCEA(kHotRes), g_hotStrip.data(), static_cast<DWORD>(g_hotStrip.size())},
    {RT_TOOLBAR, MAKEINTRESOURCEA(kBadBarRes), kBadToolbar, sizeof kBadToolbar},
};
// The text before the newline is the prompt for the message line, and the text after it the
// tooltip. The third string has no newline and so supplies no tip.
const win32::StringItem kStrings[] = {
    {kCmdRed, "Makes it red\nRed"},
    {kCmdGreen, "Makes it green\nGreen"},
    {kCmdBlue, "No tip here"},
};
ZR_DECLARE_RESOURCES(kResources, kStrings);

// The frames' command handlers append to this list in the order the commands arrive. SetUp empties
// it, and tests clear it between steps so that each comparison covers one step.
std::vector<UINT> g_commands;

class CBarsApp : public CWinApp {
 public:
  CBarsApp() : CWinApp("BarsTest") {}
};
// MFC expects one application object. No message loop runs in these tests, so they call its OnIdle
// themselves when buttons and panes are to be updated.
CBarsApp theApp;

// A frame with handlers for some of the bar's commands.
class CBarsFrame : public CFrameWnd {
 public:
  // The update handlers read these members. Changing one has no effect on a bar until the next
  // OnIdle(0) runs the handlers.
  BOOL m_bGreenEnabled = TRUE;
  BOOL m_bChecked = TRUE;
  CString m_statusText = "ready";

 protected:
  afx_msg void OnRed() { g_commands.push_back(kCmdRed); }
  afx_msg void OnGreen() { g_commands.push_back(kCmdGreen); }
  afx_msg void OnBlue() { g_commands.push_back(kCmdBlue); }
  afx_msg void OnChecked() { g_commands.push_back(kCmdChecked); }
  afx_msg void OnUpdateGreen(CCmdUI* ui) { ui->Enable(m_bGreenEnabled); }
  afx_msg void OnUpdateChecked(CCmdUI* ui) { ui->SetCheck(m_bChecked); }
  // Takes commands chosen in popup menus; their ids lie between 30000 and 31999.
  afx_msg void OnCommandRange(UINT id) { g_commands.push_back(id); }
  afx_msg void OnUpdateStatus(CCmdUI* ui) { ui->SetText(m_statusText); }
  DECLARE_MESSAGE_MAP()
};

// Red and Blue have a command handler but no update handler, which leaves their buttons enabled at
// idle. Id 7001 is the status bar pane whose text comes from m_statusText.
BEGIN_MESSAGE_MAP(CBarsFrame, CFrameWnd)
  ON_COMMAND(kCmdRed, OnRed)
  ON_COMMAND(kCmdGreen, OnGreen)
  ON_COMMAND(kCmdBlue, OnBlue)
  ON_COMMAND(kCmdChecked, OnChecked)
  ON_COMMAND_RANGE(30000, 31999, OnCommandRange)
  ON_UPDATE_COMMAND_UI(kCmdGreen, OnUpdateGreen)
  ON_UPDATE_COMMAND_UI(kCmdChecked, OnUpdateChecked)
  ON_UPDATE_COMMAND_UI(7001, OnUpdateStatus)
END_MESSAGE_MAP()

void Pump() {
  MSG m;
  // PeekMessage returns at once when the queue is empty, so the loop ends by itself. Messages
  // posted by a handler during the loop are dispatched too.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

COLORREF PixelOf(HWND hwnd, int x, int y) {
  ::UpdateWindow(hwnd);
  // The pending paint has just been carried out, so the image shows the window's present state.
  // Without that step a test would read the pixels from before its last change.
  const QImage img = zr::ui::BackingStore(hwnd);
  if (img.isNull() || !img.rect().contains(x, y)) return CLR_INVALID;
  const QRgb p = img.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

// Compares channel by channel, so one channel that is too far off is enough to fail. kRed and kHot
// differ by 200 in green and cannot be confused at the default tolerance of 8.
bool Near(COLORREF a, COLORREF b, int tolerance = 8) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

void Click(CWnd* wnd, CPoint pt) {
  // Coordinates are relative to the window's client area. The move comes first, so the window sees
  // the pointer arrive before the press, as it would with a real mouse. The messages are posted,
  // and nothing happens until Pump delivers them.
  const LPARAM at = MAKELPARAM(pt.x, pt.y);
  ::PostMessage(wnd->m_hWnd, WM_MOUSEMOVE, 0, at);
  ::PostMessage(wnd->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::PostMessage(wnd->m_hWnd, WM_LBUTTONUP, 0, at);
  Pump();
}

// The pointer itself moves there: the window gets WM_MOUSEMOVE through its widget.
// A move to where the pointer already is would not be passed on: it comes from a pixel aside.
void MouseOver(HWND hwnd, CPoint pt) {
  QTest::mouseMove(zr::ui::PeerOf(hwnd), QPoint(pt.x + 1, pt.y));
  QTest::mouseMove(zr::ui::PeerOf(hwnd), QPoint(pt.x, pt.y));
  Pump();
}

// The windowing layer is started once for the whole suite, while each test gets a fresh frame as
// the application's main window. Bars are local to the tests or members of a derived fixture; the
// frame outlives the local ones, as TearDown runs after the test body.
class MfcBars : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Must come before Initialize, since Qt reads the variable at start. The final 0 keeps a
    // platform already chosen in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
  void SetUp() override {
    g_commands.clear();
    // Created with new and not deleted here: an MFC frame deletes itself once its window is
    // destroyed.
    frame_ = new CBarsFrame;
    ASSERT_TRUE(frame_->Create(nullptr, "bars", WS_OVERLAPPEDWINDOW, CRect(0, 0, 400, 200)));
    theApp.m_pMainWnd = frame_;
    frame_->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (theApp.m_pMainWnd != nullptr) theApp.m_pMainWnd->DestroyWindow();
    Pump();
    // A count of 1 asks for the later idle pass, in which MFC releases temporary objects such as
    // those made by FromHandle.
    theApp.OnIdle(1);
    MSG m;
    // Destroying the main window asks the program to quit. A WM_QUIT still queued is taken out, so
    // that it cannot reach the next test.
    PeekMessage(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  // A toolbar at the top of the frame, sized as it asks.
  void MakeToolBar(CMFCToolBar& bar, DWORD style = AFX_DEFAULT_TOOLBAR_STYLE | CBRS_TOOLTIPS, UINT hot = 0) {
    ASSERT_TRUE(bar.CreateEx(frame_, TBSTYLE_FLAT, style, CRect(1, 1, 1, 1), AFX_IDW_TOOLBAR));
    // One id names both the toolbar data and its bitmap. A hot id of 0 means no separate images
    // for the button under the mouse.
    ASSERT_TRUE(bar.LoadToolBar(kBarRes, 0, 0, TRUE, 0, 0, hot));
    const CSize size = bar.CalcFixedLayout(FALSE, TRUE);
    bar.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER);
  }
  // The centre of a button lies inside its image, well away from the mask-coloured corner, so it
  // serves both for reading the image's colour and for clicking.
  CPoint CentreOf(CMFCToolBar& bar, int index) {
    CRect r;
    bar.GetItemRect(index, &r);
    return r.CenterPoint();
  }
  CBarsFrame* frame_ = nullptr;
};

TEST_F(MfcBars, AToolBarLoadsItsButtonsAndImagesFromItsResource) {
  CMFCToolBar bar;
  MakeToolBar(bar);
  ASSERT_EQ(bar.GetCount(), 6);
  // A separator has id 0 and image -1, and does not use up an image number: Green is item 2 but
  // shows image 1.
  const UINT ids[] = {kCmdRed, 0, kCmdGreen, kCmdBlue, kCmdNoHandler, kCmdChecked};
  const int images[] = {0, -1, 1, 2, 3, 4};
  for (int i = 0; i < 6; i++) {
    UINT id, style;
    int image;
    bar.GetButtonInfo(i, id, style, image);
    EXPECT_EQ(id, ids[i]) << i;
    EXPECT_EQ(image, images[i]) << i;
    EXPECT_EQ((style & TBBS_SEPARATOR) != 0, ids[i] == 0) << i;
  }
  EXPECT_EQ(bar.CommandToIndex(kCmdBlue), 3);
  EXPECT_EQ(bar.CommandToIndex(999), -1);
  // Seven more than the image in each direction: 16 + 7 and 15 + 7.
  EXPECT_EQ(bar.GetButtonSize(), CSize(23, 22));
  EXPECT_EQ(bar.GetImageSize(), CSize(16, 15));
  EXPECT_EQ(bar.GetImages()->GetCount(), 4);
  // Five buttons and a separator in a row, after the gripper and inside the borders.
  const CSize size = bar.CalcFixedLayout(FALSE, TRUE);
  // Border, gripper, five buttons, separator and border add up to a width of 133; the height is
  // 24.
  EXPECT_EQ(size, CSize(1 + 8 + 5 * 23 + 8 + 1, 1 + 22 + 1));
  EXPECT_EQ(bar.CalcFixedLayout(TRUE, TRUE).cx, 32767) << "stretched to the frame's width";
  // Upright, the bar stacks its items, so the gripper and separator add to the height: 1 + 8 + 110
  // + 8 + 1 = 128, with a width of 25.
  EXPECT_EQ(bar.CalcFixedLayout(FALSE, FALSE), CSize(1 + 23 + 1, 1 + 8 + 5 * 22 + 8 + 1));
  CRect first, second;
  bar.GetItemRect(0, &first);
  bar.GetItemRect(2, &second);
  // The first button starts after the border and gripper, at 1 + 8 = 9, and ends at 9 + 23 = 32.
  EXPECT_EQ(first, CRect(9, 1, 32, 23));
  EXPECT_EQ(second.left, first.right + 8);
  // The pane style is the CBRS_ part of the creation style; the window style the rest.
  EXPECT_EQ(bar.GetPaneStyle(), static_cast<DWORD>((AFX_DEFAULT_TOOLBAR_STYLE | CBRS_TOOLTIPS) & CBRS_ALL));
  EXPECT_EQ(bar.GetCurrentAlignment(), static_cast<DWORD>(CBRS_ALIGN_TOP));
  EXPECT_TRUE(bar.IsHorizontal());
  EXPECT_TRUE(bar.IsVisible());
}

TEST_F(MfcBars, AMissingOrShortToolbarResourceIsRefused) {
  CMFCToolBar bar;
  ASSERT_TRUE(bar.Create(frame_));
  EXPECT_FALSE(bar.LoadToolBar(9999));
  EXPECT_FALSE(bar.LoadToolBar(kBadBarRes)) << "forty buttons announced, one given";
  // A refused resource must leave the bar as it was, without half-loaded buttons.
  EXPECT_EQ(bar.GetCount(), 0);
}

TEST_F(MfcBars, AToolBarDrawsItsImagesAndGreysDisabledOnes) {
  CMFCToolBar bar;
  MakeToolBar(bar);
  const CPoint red = CentreOf(bar, 0), green = CentreOf(bar, 2), blue = CentreOf(bar, 3);
  EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, red.x, red.y), kRed));
  EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, green.x, green.y), kGreen));
  EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, blue.x, blue.y), kBlue));
  // The mask colour is transparent: the bar's face shows through.
  CRect r;
  bar.GetItemRect(0, &r);
  // The image is centred in the 23 x 22 button: (23 - 16) / 2 and (22 - 15) / 2 are both 3, so its
  // top-left pixel is at (12, 4) in the bar.
  const CPoint corner(r.left + (r.Width() - 16) / 2, r.top + (r.Height() - 15) / 2);
  // The second point lies on the same row but left of the image, where just the bar's face is
  // drawn. Equal colours mean that the mask pixel was left out.
  EXPECT_EQ(PixelOf(bar.m_hWnd, corner.x, corner.y), PixelOf(bar.m_hWnd, r.left + 1, corner.y));
  // Disabled by its update handler: grey.
  frame_->m_bGreenEnabled = FALSE;
  theApp.OnIdle(0);
  EXPECT_NE(bar.GetButtonStyle(2) & TBBS_DISABLED, 0u);
  const COLORREF grey = PixelOf(bar.m_hWnd, green.x, green.y);
  // Equal channels make a grey, whatever its brightness, so the test does not fix a particular
  // shade.
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(GetGValue(grey), GetBValue(grey));
}

// A parent that paints its background in one colour, as the program's panes do.
class CPaneColourWnd : public CWnd {
 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* pDC) {
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(r, RGB(238, 241, 242));
    // TRUE reports the background as painted; with FALSE the window would still count as needing
    // an erase.
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPaneColourWnd, CWnd)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TEST_F(MfcBars, ATransparentBarShowsItsParentsBackground) {
  // Declared before the bar, so the bar, its child, is destroyed first.
  CPaneColourWnd pane;
  ASSERT_TRUE(pane.Create(nullptr, "pane", WS_CHILD | WS_VISIBLE, CRect(10, 10, 300, 100), frame_, 1));
  CMFCToolBar bar;
  ASSERT_TRUE(bar.CreateEx(&pane, TBSTYLE_TRANSPARENT, WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP | CBRS_SIZE_DYNAMIC,
                           CRect(1, 1, 1, 1), 59404));
  ASSERT_TRUE(bar.LoadToolBar(kBarRes, 0, 0, TRUE));
  // With gripper and borders gone, nothing is left to push the first button away from the corner.
  bar.SetPaneStyle(bar.GetPaneStyle() & ~static_cast<DWORD>(CBRS_GRIPPER | CBRS_BORDER_ANY));
  bar.SetBorders();
  bar.SetWindowPos(nullptr, 20, 30, 200, 40, SWP_NOZORDER);
  // The buttons' rectangles were computed with the old style and borders and must be laid out
  // again before GetItemRect is asked.
  bar.AdjustLayout();
  CRect first;
  bar.GetItemRect(0, &first);
  EXPECT_EQ(first.TopLeft(), CPoint(0, 0)) << "no gripper, no borders";
  // The bar is 200 x 40, but its items take up just 5 * 23 + 8 = 123 by 22. This point is inside
  // the bar and clear of the buttons, so the parent's colour must show.
  EXPECT_EQ(PixelOf(bar.m_hWnd, 190, 35), RGB(238, 241, 242));
  EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, first.CenterPoint().x, first.CenterPoint().y), kRed));
}

TEST_F(MfcBars, AClickSendsTheCommandToTheFrame) {
  CMFCToolBar bar;
  MakeToolBar(bar);
  Click(&bar, CentreOf(bar, 0));
  Click(&bar, CentreOf(bar, 3));
  // The whole list is compared, so an extra command or a wrong order fails as well.
  EXPECT_EQ(g_commands, (std::vector<UINT>{kCmdRed, kCmdBlue}));
  // Pressing on one button and letting go elsewhere sends nothing; nor does a separator.
  g_commands.clear();
  ::PostMessage(bar.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(CentreOf(bar, 0).x, CentreOf(bar, 0).y));
  ::PostMessage(bar.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(CentreOf(bar, 2).x, CentreOf(bar, 2).y));
  Pump();
  Click(&bar, CentreOf(bar, 1));
  EXPECT_TRUE(g_commands.empty());
  // A disabled button sends nothing.
  frame_->m_bGreenEnabled = FALSE;
  // The handler's answer reaches the button during this pass; without it the click below would
  // still find Green enabled.
  theApp.OnIdle(0);
  Click(&bar, CentreOf(bar, 2));
  EXPECT_TRUE(g_commands.empty());
  // Commands go to the owner when the bar has one.
  CBarsFrame* other = new CBarsFrame;
  // A second frame with the same handlers; it takes the bar's commands although the bar's window
  // stays a child of frame_.
  ASSERT_TRUE(other->Create(nullptr, "owner", WS_OVERLAPPEDWINDOW, CRect(0, 0, 100, 100)));
  bar.SetOwner(other);
  Click(&bar, CentreOf(bar, 0));
  EXPECT_EQ(g_commands, std::vector<UINT>{kCmdRed});
  // TearDown destroys the main window alone, so the second frame has to be closed here.
  other->DestroyWindow();
}

TEST_F(MfcBars, ButtonsFollowTheUpdateHandlersAtIdle) {
  CMFCToolBar bar;
  MakeToolBar(bar);
  frame_->m_bGreenEnabled = FALSE;
  frame_->m_bChecked = TRUE;
  // Button indices follow the resource: 0 is Red, 2 Green, 4 the command without a handler and 5
  // the checked one.
  theApp.OnIdle(0);
  EXPECT_NE(bar.GetButtonStyle(2) & TBBS_DISABLED, 0u);
  EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_DISABLED, 0u) << "a handler and no update handler: enabled";
  EXPECT_NE(bar.GetButtonStyle(4) & TBBS_DISABLED, 0u) << "no handler: disabled";
  EXPECT_NE(bar.GetButtonStyle(5) & TBBS_CHECKED, 0u);
  frame_->m_bGreenEnabled = TRUE;
  frame_->m_bChecked = FALSE;
  theApp.OnIdle(0);
  EXPECT_EQ(bar.GetButtonStyle(2) & TBBS_DISABLED, 0u);
  EXPECT_EQ(bar.GetButtonStyle(5) & TBBS_CHECKED, 0u);
  // A hidden bar is left alone.
  bar.ShowPane(FALSE, TRUE, FALSE);
  frame_->m_bGreenEnabled = FALSE;
  theApp.OnIdle(0);
  // Green was enabled by the last pass while the bar was visible, and that state must stay
  // although the handler would now disable it.
  EXPECT_EQ(bar.GetButtonStyle(2) & TBBS_DISABLED, 0u);
}

TEST_F(MfcBars, HotImagesShowUnderTheMouse) {
  CMFCToolBar bar;
  MakeToolBar(bar, AFX_DEFAULT_TOOLBAR_STYLE, kHotRes);
  const CPoint red = CentreOf(bar, 0);
  EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, red.x, red.y), kRed));
  // The pointer is really moved here, and not just a message posted, because the bar follows the
  // mouse through its widget.
  MouseOver(bar.m_hWnd, red);
  EXPECT_EQ(bar.GetHighlightedButton(), 0);
  EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, red.x, red.y), kHot));
  ::PostMessage(bar.m_hWnd, WM_MOUSELEAVE, 0, 0);
  Pump();
  // -1 stands for no highlighted button.
  EXPECT_EQ(bar.GetHighlightedButton(), -1);
  EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, red.x, red.y), kRed));
}

// The bar tracks the mouse: leaving it for the frame, or leaving the frame, clears the hot button.
TEST_F(MfcBars, TheHotButtonIsClearedWhenTheMouseLeavesTheBar) {
  CMFCToolBar bar;
  MakeToolBar(bar, AFX_DEFAULT_TOOLBAR_STYLE, kHotRes);
  const CPoint red = CentreOf(bar, 0);
  for (bool outOfFrame : {false, true}) {
    SCOPED_TRACE(outOfFrame ? "out of the frame" : "onto the frame");
    MouseOver(bar.m_hWnd, red);
    // Asserted in both rounds: without a highlight to begin with, its absence afterwards would
    // prove nothing.
    ASSERT_EQ(bar.GetHighlightedButton(), 0);
    EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, red.x, red.y), kHot));
    if (outOfFrame) {
      // Leaving the frame altogether has no target window to move to, so the widget is sent the
      // leave event that Qt would deliver.
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(zr::ui::PeerOf(frame_->m_hWnd), &leave);
      Pump();
    } else {
      // The bar is 133 x 24 at the frame's top left, so this point is on the frame but off the
      // bar.
      MouseOver(frame_->m_hWnd, CPoint(200, 150));
    }
    EXPECT_EQ(bar.GetHighlightedButton(), -1);
    EXPECT_TRUE(Near(PixelOf(bar.m_hWnd, red.x, red.y), kRed));
  }
}

TEST_F(MfcBars, ButtonsAreInsertedRemovedAndReplaced) {
  CMFCToolBar bar;
  MakeToolBar(bar);
  // Removing the last button drops the separator left before it.
  const int checked = bar.CommandToIndex(kCmdChecked);
  // Inserted in front of the checked button, which puts a separator between the last two buttons.
  bar.InsertSeparator(checked);
  ASSERT_EQ(bar.GetCount(), 7);
  EXPECT_TRUE(bar.RemoveButton(bar.CommandToIndex(kCmdChecked)));
  // 7 - 2 = 5: the button and the separator that would have been left at the end both go. Item 4
  // is then the button without a handler.
  EXPECT_EQ(bar.GetCount(), 5);
  EXPECT_EQ(bar.GetButtonStyle(4) & TBBS_SEPARATOR, 0u);
  // A button with text, appended; the layout makes room for the text.
  CMFCToolBarButton text(kCmdBlue, 2, "Edit DVD...", FALSE, TRUE);
  text.m_bText = TRUE;
  // With no position given the button goes to the end, and its index is returned. The bar keeps a
  // copy, so later changes to the local object do not reach it.
  const int at = bar.InsertButton(text);
  EXPECT_EQ(at, 5);
  bar.AdjustLayout();
  CRect r;
  bar.GetItemRect(at, &r);
  EXPECT_GT(r.Width(), 23 + 20);
  EXPECT_EQ(bar.GetButtonText(at), "Edit DVD...");
  // Button info written back.
  bar.SetButtonInfo(0, kCmdRed, TBBS_BUTTON, 2);
  EXPECT_EQ(bar.GetButton(0)->GetImage(), 2);
  // Replacing makes a copy of the button's own class.
  CMFCToolBarMenuButton menuButton(kCmdRed, nullptr, 0);
  // The result is the number of buttons replaced: 1 here, and 0 below for an id the bar does not
  // have.
  EXPECT_EQ(bar.ReplaceButton(kCmdRed, menuButton), 1);
  // The cast succeeds just when the copy kept its derived class; a copy made as the base class
  // would have lost the menu.
  EXPECT_NE(dynamic_cast<CMFCToolBarMenuButton*>(bar.GetButton(0)), nullptr);
  EXPECT_EQ(bar.ReplaceButton(4242, menuButton), 0);
}

TEST_F(MfcBars, AButtonStoresItsCommandImageTextAndStyle) {
  CMemFile file;
  {
    // The archive has to be gone before the file is read back, as its destructor flushes what is
    // still buffered.
    CArchive ar(&file, CArchive::store);
    CMFCToolBarMenuButton button(kCmdBlue, nullptr, 3, "Play");
    button.m_bText = TRUE;
    button.m_nStyle = TBBS_CHECKBOX;
    button.SetMenuOnly(TRUE);
    button.Serialize(ar);
  }
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  CMFCToolBarMenuButton back;
  // Serialize is called directly on an object of the right class, so the stream holds the button's
  // data without class information. Reading must take place on the same class as writing.
  back.Serialize(ar);
  EXPECT_EQ(back.m_nID, kCmdBlue);
  EXPECT_EQ(back.GetImage(), 3);
  EXPECT_EQ(back.m_strText, "Play");
  EXPECT_TRUE(back.m_bText);
  EXPECT_EQ(back.m_nStyle, static_cast<UINT>(TBBS_CHECKBOX));
  EXPECT_TRUE(back.IsMenuOnly());
}

TEST_F(MfcBars, TooltipsCarryTheTextOfTheCommandsString) {
  CMFCToolBar bar;
  MakeToolBar(bar);
  HWND tip = bar.GetToolTipHwnd();
  ASSERT_NE(tip, nullptr);
  // Red and Green have tips after their '\n'; Blue's string has none and the button no text.
  EXPECT_EQ(::SendMessage(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
  char text[80] = {};
  TTTOOLINFOA ti{};
  // The control tells versions of this structure apart by its size, so it must be set before the
  // message is sent.
  ti.cbSize = sizeof ti;
  ti.hwnd = bar.m_hWnd;
  // Red, the bar's first item, is registered as tool 1. The control finds a tool by window and id
  // together, and copies its text into the caller's buffer.
  ti.uId = 1;
  ti.lpszText = text;
  ::SendMessage(tip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&ti));
  EXPECT_STREQ(text, "Red");
}

TEST_F(MfcBars, AMenuButtonSendsItsCommandOrDropsItsMenuDown) {
  CMFCToolBar bar;
  MakeToolBar(bar);
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuA(menu, MF_STRING, 31031, "&Source");
  ::AppendMenuA(menu, MF_STRING, 31030, "&Target");
  // The menu is destroyed right after this call, so the button must hold its own copy of the
  // items; the popup opened later depends on it.
  bar.ReplaceButton(kCmdRed, CMFCToolBarMenuButton(kCmdRed, menu, 0));
  ::DestroyMenu(menu);
  bar.AdjustLayout();
  CRect r;
  bar.GetItemRect(0, &r);
  // The arrow has its own strip to the right of the normal button, and where the click falls
  // decides what it does.
  EXPECT_EQ(r.Width(), 23 + CMFCToolBarMenuButton::kArrowWidth);
  std::vector<std::string> shown;
  // The hook takes the place of the modal popup, which would otherwise wait for a user. It records
  // an item's text, and the value it returns counts as the command chosen.
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& req) -> UINT {
    char text[32] = {};
    ::GetMenuStringA(req.menu, 1, text, sizeof text, MF_BYPOSITION);
    shown.push_back(text);
    return 31030;
  });
  Click(&bar, CPoint(r.left + 6, r.CenterPoint().y));
  EXPECT_EQ(g_commands, std::vector<UINT>{kCmdRed}) << "the main part is the button's own command";
  EXPECT_TRUE(shown.empty());
  g_commands.clear();
  // Four pixels from the right edge is on the arrow: the popup opens and its choice is sent, but
  // the button's own command is not.
  Click(&bar, CPoint(r.right - 4, r.CenterPoint().y));
  EXPECT_EQ(shown, std::vector<std::string>{"&Target"});
  EXPECT_EQ(g_commands, std::vector<UINT>{31030});
  // The hook refers to the local vector, so it must be removed before that vector goes out of
  // scope.
  win32::SetTrackPopupMenuHook(nullptr);
}

}  // namespace

// A button that hosts a window, as the player's sliders do.
class CHostingButton : public CMFCToolBarButton {
  // The bar copies a button by creating an object of its runtime class and calling CopyFrom on it.
  // That needs this macro pair and the default constructor.
  DECLARE_SERIAL(CHostingButton)

 public:
  CHostingButton() = default;
  CHostingButton(UINT id, int width) : CMFCToolBarButton(id, -1), m_width(width) {}
  ~CHostingButton() override { m_wnd.DestroyWindow(); }
  // Copies the width but not the window: the copy makes its own once it is given a parent. The
  // cast relies on the source being of this same class.
  void CopyFrom(const CMFCToolBarButton& src) override {
    CMFCToolBarButton::CopyFrom(src);
    m_width = static_cast<const CHostingButton&>(src).m_width;
  }
  // The width runs along the bar and the fixed 23 across it, so the two change places when the bar
  // is upright.
  SIZE OnCalculateSize(CDC*, const CSize&, BOOL bHorz) override {
    return bHorz ? CSize(m_width, 23) : CSize(23, m_width);
  }
  // Draws nothing, because the hosted window covers the button.
  void OnDraw(CDC*, const CRect&, CMFCToolBarImages*, BOOL, BOOL, BOOL, BOOL, BOOL) override {}
  // The window belongs to the old parent and cannot be kept, so it is destroyed first. A new one
  // is made just when the new parent has a window; a null parent leaves the button without one.
  void OnChangeParentWnd(CWnd* parent) override {
    CMFCToolBarButton::OnChangeParentWnd(parent);
    m_wnd.DestroyWindow();
    if (parent != nullptr && parent->m_hWnd != nullptr)
      m_wnd.Create(nullptr, "hosted", WS_CHILD | WS_VISIBLE, m_rect, parent, m_nID);
  }
  // Called when the button has a new place. The window sits one pixel inside the button on each
  // side, so a button 80 wide hosts a window 78 wide.
  void OnMove() override {
    if (m_wnd.m_hWnd != nullptr) m_wnd.MoveWindow(m_rect.left + 1, m_rect.top + 1, m_rect.Width() - 2, m_rect.Height() - 2);
  }
  // Gives the bar access to the window, so that enabling or disabling the button can reach it.
  HWND GetHwnd() override { return m_wnd.m_hWnd; }
  BOOL CanBeStretched() const override { return TRUE; }
  CWnd m_wnd;
  int m_width = 60;
};
IMPLEMENT_SERIAL(CHostingButton, CMFCToolBarButton, 1)

namespace {

TEST_F(MfcBars, AButtonHostingAWindowPlacesItAndFollowsItsUpdateHandler) {
  CMFCToolBar bar;
  MakeToolBar(bar);
  // The temporary has no window, as it never gets a parent. The copy held by the bar creates one.
  EXPECT_EQ(bar.ReplaceButton(kCmdGreen, CHostingButton(kCmdGreen, 80)), 1);
  bar.SetWindowPos(nullptr, 0, 0, 300, 26, SWP_NOZORDER);
  auto* hosting = dynamic_cast<CHostingButton*>(bar.GetButton(2));
  ASSERT_NE(hosting, nullptr);
  ASSERT_NE(hosting->GetHwnd(), nullptr);
  EXPECT_EQ(::GetParent(hosting->GetHwnd()), bar.m_hWnd);
  CRect button, window;
  bar.GetItemRect(2, &button);
  EXPECT_EQ(button.Width(), 80);
  ::GetWindowRect(hosting->GetHwnd(), &window);
  // GetWindowRect answers in screen coordinates, while GetItemRect uses the bar's client area.
  bar.ScreenToClient(&window);
  EXPECT_EQ(window, CRect(button.left + 1, button.top + 1, button.right - 1, button.bottom - 1));
  frame_->m_bGreenEnabled = FALSE;
  theApp.OnIdle(0);
  EXPECT_FALSE(::IsWindowEnabled(hosting->GetHwnd()));
  frame_->m_bGreenEnabled = TRUE;
  theApp.OnIdle(0);
  EXPECT_TRUE(::IsWindowEnabled(hosting->GetHwnd()));
  // Taken off the bar, the window goes with the button.
  HWND hosted = hosting->GetHwnd();
  // Removing the button deletes it, so hosting must not be used from here on; the window handle
  // was saved beforehand for the last check.
  bar.RemoveButton(2);
  EXPECT_FALSE(::IsWindow(hosted));
}

}  // namespace

namespace {

// ---- status bar ----

constexpr UINT kProgressPane = 7001;

// Counts the pixels of a rectangle near a colour.
int CountNear(HWND hwnd, const CRect& r, COLORREF colour, int tolerance = 40) {
  ::UpdateWindow(hwnd);
  const QImage img = zr::ui::BackingStore(hwnd);
  int n = 0;
  for (int y = r.top; y < r.bottom; y++)
    for (int x = r.left; x < r.right; x++) {
      // Points outside the image are skipped, so a rectangle that reaches past the window gives a
      // lower count and no read out of range.
      if (!img.rect().contains(x, y)) continue;
      const QRgb p = img.pixel(x, y);
      if (Near(RGB(qRed(p), qGreen(p), qBlue(p)), colour, tolerance)) n++;
    }
  return n;
}

// Adds a status bar with two panes to the frame: one that stretches, and one of 250 pixels tied to
// an update handler by its id. The frame's window is destroyed in TearDown, before bar_ itself
// goes out of existence.
class MfcStatusBar : public MfcBars {
 protected:
  void SetUp() override {
    MfcBars::SetUp();
    ASSERT_TRUE(bar_.Create(frame_));
    const UINT indicators[] = {ID_SEPARATOR, kProgressPane};
    ASSERT_TRUE(bar_.SetIndicators(indicators, 2));
    bar_.SetPaneWidth(1, 250);
    // The height depends on the font, so it is asked for and kept for the tests instead of being
    // written as a number.
    height_ = bar_.CalcFixedLayout(TRUE, TRUE).cy;
    bar_.SetWindowPos(nullptr, 0, 0, 400, height_, SWP_NOZORDER);
  }
  CMFCStatusBar bar_;
  int height_ = 0;
};

TEST_F(MfcStatusBar, PanesTakeTheirWidthsAndTheFirstStretches) {
  EXPECT_EQ(bar_.GetCount(), 2);
  EXPECT_EQ(bar_.CommandToIndex(kProgressPane), 1);
  EXPECT_EQ(bar_.GetPaneStyle(0) & SBPS_STRETCH, static_cast<UINT>(SBPS_STRETCH));
  EXPECT_EQ(bar_.GetPaneWidth(1), 250);
  EXPECT_TRUE(bar_.HasSizeGrip());
  TEXTMETRICA tm{};
  // A new device context starts with the system font, so the interface font has to be selected
  // before it is measured.
  HDC dc = ::GetDC(bar_.m_hWnd);
  ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
  ::GetTextMetricsA(dc, &tm);
  ::ReleaseDC(bar_.m_hWnd, dc);
  EXPECT_EQ(height_, tm.tmHeight + 4 + 2) << "text height, margins and the top border";
  CRect first, second;
  bar_.GetItemRect(0, &first);
  bar_.GetItemRect(1, &second);
  EXPECT_EQ(second.right, 400 - height_) << "the size grip takes a square at the right";
  // Six pixels more than the width that was set: GetPaneWidth gives the inner width, GetItemRect
  // the outer one.
  EXPECT_EQ(second.Width(), 250 + 6);
  EXPECT_EQ(first.left, 4);
  EXPECT_EQ(first.right, second.left);
  // Without the grip the panes reach the right edge.
  bar_.ModifyStyle(SBARS_SIZEGRIP, 0);
  // The pane rectangles still allow for the grip until the layout is done again.
  bar_.AdjustLayout();
  bar_.GetItemRect(1, &second);
  EXPECT_EQ(second.right, 400);
  EXPECT_FALSE(bar_.HasSizeGrip());
}

TEST_F(MfcStatusBar, TextsColoursAndIconsShow) {
  bar_.ModifyStyle(SBARS_SIZEGRIP, 0);
  bar_.AdjustLayout();
  CRect first;
  bar_.GetItemRect(0, &first);
  EXPECT_TRUE(bar_.SetPaneText(0, "All conversions were successful"));
  EXPECT_EQ(bar_.GetPaneText(0), "All conversions were successful");
  bar_.SetPaneTextColor(0, RGB(255, 0, 0));
  // A lower bound with a wide tolerance, since smoothed glyph edges mix the text colour with the
  // background.
  EXPECT_GT(CountNear(bar_.m_hWnd, first, RGB(255, 0, 0)), 20);
  // Without a colour the pane goes back to the default one, so no red may remain.
  bar_.SetPaneTextColor(0);
  EXPECT_EQ(CountNear(bar_.m_hWnd, first, RGB(255, 0, 0)), 0);
  // The window text is the first pane's.
  ::SetWindowTextA(bar_.m_hWnd, "a prompt");
  EXPECT_EQ(bar_.GetPaneText(0), "a prompt");
  char text[32] = {};
  ::GetWindowTextA(bar_.m_hWnd, text, sizeof text);
  EXPECT_STREQ(text, "a prompt");
  // A bitmap icon (its magenta left out) goes before the text; the caller keeps its bitmap.
  HDC screen = ::GetDC(nullptr);
  HDC mem = ::CreateCompatibleDC(screen);
  // Made to match the screen and not mem: a new memory context holds a one-bit bitmap, and a
  // bitmap matching that would have no colours.
  HBITMAP icon = ::CreateCompatibleBitmap(screen, 12, 12);
  ::ReleaseDC(nullptr, screen);
  // The former bitmap is kept to be put back below, because a bitmap can be selected into just one
  // device context at a time and the bar needs this one.
  HGDIOBJ old = ::SelectObject(mem, icon);
  CDC* cdc = CDC::FromHandle(mem);
  cdc->FillSolidRect(0, 0, 12, 12, RGB(0, 160, 0));
  cdc->FillSolidRect(0, 0, 3, 3, RGB(255, 0, 255));
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  bar_.SetPaneIcon(0, icon);
  ::DeleteObject(icon);
  // The icon is centred in height and starts three pixels from the pane's left edge. It is deleted
  // before this check, so the bar must be drawing from its own copy.
  const int iconTop = first.top + (first.Height() - 12) / 2;
  const CRect iconRect(first.left + 3, iconTop, first.left + 15, iconTop + 12);
  // 144 pixels less the 3 x 3 magenta corner leaves 135 green ones.
  EXPECT_EQ(CountNear(bar_.m_hWnd, iconRect, RGB(0, 160, 0), 4), 12 * 12 - 9);
  EXPECT_EQ(CountNear(bar_.m_hWnd, iconRect, RGB(255, 0, 255), 4), 0);
  // The cast selects the bitmap overload, since a bare null would not say which kind of icon is
  // meant.
  bar_.SetPaneIcon(0, static_cast<HBITMAP>(nullptr));
  EXPECT_EQ(bar_.GetPane(0)->cxIcon, 0);
  EXPECT_EQ(CountNear(bar_.m_hWnd, iconRect, RGB(0, 160, 0), 4), 0);
}

TEST_F(MfcStatusBar, APaneShowsProgressInsteadOfItsText) {
  CRect second;
  bar_.GetItemRect(1, &second);
  bar_.SetPaneText(1, "text");
  bar_.EnablePaneProgressBar(1, 100, TRUE, RGB(0, 0, 255));
  EXPECT_EQ(bar_.GetPaneProgressTotal(1), 100);
  bar_.SetPaneProgress(1, 50);
  EXPECT_EQ(bar_.GetPaneProgress(1), 50);
  const int mid = second.top + second.Height() / 2;
  // The pane is 256 pixels wide, so at 50 of 100 the bar should end near its middle. This strip
  // lies wholly in the first half and its counterpart in the second, which avoids testing the
  // exact edge.
  const CRect leftQuarter(second.left + 6, mid, second.left + 60, mid + 1);
  const CRect rightQuarter(second.right - 60, mid, second.right - 6, mid + 1);
  EXPECT_EQ(CountNear(bar_.m_hWnd, leftQuarter, RGB(0, 0, 255), 4), leftQuarter.Width());
  EXPECT_EQ(CountNear(bar_.m_hWnd, rightQuarter, RGB(0, 0, 255), 4), 0);
  bar_.SetPaneProgress(1, 500);
  EXPECT_EQ(bar_.GetPaneProgress(1), 100) << "kept in range";
  // A total of -1 turns the progress display off.
  bar_.EnablePaneProgressBar(1, -1);
  EXPECT_EQ(CountNear(bar_.m_hWnd, leftQuarter, RGB(0, 0, 255), 4), 0);
  // Asked again for the state it has (as idle update handlers do), the pane is not redrawn.
  bar_.UpdateWindow();
  bar_.EnablePaneProgressBar(1, -1);
  CRect dirty;
  EXPECT_FALSE(::GetUpdateRect(bar_.m_hWnd, &dirty, FALSE)) << "nothing to repaint";
  bar_.EnablePaneProgressBar(1, 100, TRUE, RGB(0, 0, 255));
  EXPECT_TRUE(::GetUpdateRect(bar_.m_hWnd, &dirty, FALSE)) << "a change is drawn";
  bar_.UpdateWindow();
  bar_.SetPaneProgress(1, 30);
  bar_.UpdateWindow();
  // The arguments match the last enabling, but the progress stands at 30 and goes back to 0, so
  // this call does change the picture.
  bar_.EnablePaneProgressBar(1, 100, TRUE, RGB(0, 0, 255));
  EXPECT_EQ(bar_.GetPaneProgress(1), 0) << "enabling starts the progress again";
  EXPECT_TRUE(::GetUpdateRect(bar_.m_hWnd, &dirty, FALSE));
}

TEST_F(MfcStatusBar, AToolBarButtonUnderTheMouseShowsItsPromptOnTheMessageLine) {
  CMFCToolBar bar;
  // CBRS_FLYBY is what makes the bar show a button's prompt on the message line while the pointer
  // is over it.
  MakeToolBar(bar, AFX_DEFAULT_TOOLBAR_STYLE | CBRS_FLYBY);
  bar_.SetWindowPos(nullptr, 0, 120, 0, 0, SWP_NOZORDER | SWP_NOSIZE);  // not over the toolbar
  bar_.SetPaneText(0, "Last conversion state:");
  const CPoint red = CentreOf(bar, 0);
  MouseOver(bar.m_hWnd, red);
  EXPECT_EQ(bar_.GetPaneText(0), "Makes it red") << "the first line of the command's string";
  ::PostMessage(bar.m_hWnd, WM_MOUSELEAVE, 0, 0);
  Pump();
  EXPECT_EQ(bar_.GetPaneText(0), "") << "the idle message (none in this program)";
}

TEST_F(MfcStatusBar, PanesFollowTheirUpdateHandlersAtIdle) {
  frame_->m_statusText = "busy";
  theApp.OnIdle(0);
  EXPECT_EQ(bar_.GetPaneText(1), "busy");
  // The handler sets the text alone, and being handled is enough to leave the pane enabled.
  EXPECT_EQ(bar_.GetPaneStyle(1) & SBPS_DISABLED, 0u);
}

// A status bar drawing a progress pane its own way, as programs derive them.
class COwnProgressBar : public CMFCStatusBar {
 public:
  // Counts the panes drawn by the override, which shows that the base class calls it.
  int m_ownDraws = 0;
  // A fixed height of 30 that does not follow the font, so the frame test can tell whether the
  // derived layout is used.
  CSize CalcFixedLayout(BOOL, BOOL) override { return CSize(32767, 30); }

 protected:
  // A progress total above 0 marks a pane as showing progress. It is filled here and the function
  // returns, because the base drawing would go over it; other panes are left to the base class.
  void OnDrawPane(CDC* pDC, CMFCStatusBarPaneInfo* pPane) override {
    if (pPane->nProgressTotal > 0) {
      m_ownDraws++;
      CRect r = PaneTextRect(pPane);
      r.DeflateRect(1, 0);
      pDC->FillSolidRect(r, RGB(255, 0, 255));
      return;
    }
    CMFCStatusBar::OnDrawPane(pDC, pPane);
  }
};

// ---- a feature-pack frame with a menu bar and a status bar ----

constexpr UINT kFrameRes = 128;
// The tree is written flat: a popup entry is followed by its own items, and MF_END marks the last
// item of a level. "E&xit" closes the File popup, "&Help" is the last top-level entry and "&About"
// closes its popup.
const MENUITEMTEMPLATE kFrameMenuItems[] = {
    {MF_POPUP, 0, "&File"}, {0, 30001, "&Open"},  {MF_END, 30002, "E&xit"},
    {MF_POPUP | MF_END, 0, "&Help"}, {MF_END, 30003, "&About"},
};
const MENUTEMPLATE kFrameMenu = {kFrameMenuItems, 5};
const win32::ResourceItem kFrameResources[] = {win32::MenuResource(kFrameRes, kFrameMenu)};

class CBarsFrameEx : public CFrameWndEx {
 public:
  CMFCMenuBar m_wndMenuBar;
  COwnProgressBar m_wndStatusBar;

 protected:
  // The base class must create its part first, since docking and the bars need it. Returning -1
  // makes the creation of the window fail.
  afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWndEx::OnCreate(lpcs) == -1) return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    if (!m_wndStatusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return -1;
    m_wndStatusBar.ModifyStyle(SBARS_SIZEGRIP, 0);
    const UINT indicators[] = {ID_SEPARATOR, 102};
    m_wndStatusBar.SetIndicators(indicators, 2);
    m_wndStatusBar.SetPaneWidth(1, 250);
    if (!m_wndMenuBar.Create(this, 0x50402808, AFX_IDW_MENUBAR)) return -1;
    m_wndMenuBar.SetPaneStyle(m_wndMenuBar.GetPaneStyle() | CBRS_SIZE_DYNAMIC | CBRS_TOOLTIPS | CBRS_FLYBY);
    // Static, so it sets the sizes for menu bars in general: buttons of 22 x 22, which the test
    // below reads back, and images of 16 x 16.
    CMFCToolBar::SetMenuSizes(CSize(22, 22), CSize(16, 16));
    // The frame allowed docking above, and the bar must allow it too before DockPane can place it.
    m_wndMenuBar.EnableDocking(CBRS_ALIGN_ANY);
    DockPane(&m_wndMenuBar);
    return 0;
  }
  afx_msg void OnCommandRange(UINT id) { g_commands.push_back(id); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarsFrameEx, CFrameWndEx)
  ON_WM_CREATE()
  ON_COMMAND_RANGE(30000, 31999, OnCommandRange)
END_MESSAGE_MAP()

TEST_F(MfcBars, AFeaturePackFrameCarriesItsMenuBarAndStatusBar) {
  // The menu can be found as long as this object lives. The frame is destroyed explicitly before
  // the scope ends.
  win32::ResourceRegistration menus(&kFrameResources, kFrameResources, 1, nullptr, 0);
  auto* frame = new CBarsFrameEx;
  // LoadFrame looks up the frame's resources by this id, which is how the menu bar comes by its
  // items.
  ASSERT_TRUE(frame->LoadFrame(kFrameRes, WS_OVERLAPPEDWINDOW));
  frame->SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  CMFCMenuBar& menuBar = frame->m_wndMenuBar;
  // The menu bar took the frame's menu: one button per top-level item.
  ASSERT_EQ(menuBar.GetCount(), 2);
  EXPECT_EQ(menuBar.GetButtonText(0), "&File");
  EXPECT_EQ(menuBar.GetButtonText(1), "&Help");
  EXPECT_EQ(menuBar.GetButtonSize(), CSize(22, 22));
  EXPECT_NE(menuBar.GetPaneStyle() & CBRS_TOOLTIPS, 0u);
  // Laid out: the menu bar across the top, the status bar across the bottom.
  CRect client, menuRect, statusRect;
  frame->GetClientRect(&client);
  menuBar.GetWindowRect(&menuRect);
  // Bar rectangles arrive in screen coordinates and are brought into the frame's client area,
  // where the layout is easy to state.
  frame->ScreenToClient(&menuRect);
  frame->m_wndStatusBar.GetWindowRect(&statusRect);
  frame->ScreenToClient(&statusRect);
  EXPECT_EQ(menuRect, CRect(0, 0, client.right, menuBar.CalcFixedLayout(TRUE, TRUE).cy));
  EXPECT_EQ(statusRect, CRect(0, client.bottom - 30, client.right, client.bottom)) << "the derived bar's height";
  // A click on an item drops its menu down; the command chosen reaches the frame.
  std::vector<std::string> shown;
  // Takes the place of the modal popup: it notes the first item and answers with 30001, as if
  // "&Open" had been chosen.
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& req) -> UINT {
    char text[32] = {};
    ::GetMenuStringA(req.menu, 0, text, sizeof text, MF_BYPOSITION);
    shown.push_back(text);
    return 30001;
  });
  CRect item;
  menuBar.GetItemRect(0, &item);
  Click(&menuBar, item.CenterPoint());
  win32::SetTrackPopupMenuHook(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"&Open"});
  EXPECT_EQ(g_commands, std::vector<UINT>{30001});
  // The popup must be taken off the frame's count when it closes.
  EXPECT_EQ(frame->GetOpenPopupMenuCount(), 0);
  // The derived status bar draws its progress pane itself.
  frame->m_wndStatusBar.EnablePaneProgressBar(1, 100, TRUE);
  frame->m_wndStatusBar.SetPaneProgress(1, 40);
  CRect pane;
  frame->m_wndStatusBar.GetItemRect(1, &pane);
  // Magenta comes from the override alone, so finding it in the pane shows that the derived
  // drawing reached the window.
  EXPECT_GT(CountNear(frame->m_wndStatusBar.m_hWnd, pane, RGB(255, 0, 255), 4), 100);
  EXPECT_GT(frame->m_wndStatusBar.m_ownDraws, 0);
  // Hiding the status bar gives its strip back.
  frame->m_wndStatusBar.ShowPane(FALSE, FALSE, FALSE);
  EXPECT_FALSE(frame->m_wndStatusBar.IsVisible());
  // The fixture's own frame remains the main window, so TearDown would not close this one.
  frame->DestroyWindow();
}

// Keys reach the focus window as the keyboard sends them (Alt held: the system-key messages).
void Key(UINT vk, bool alt, bool down = true) {
  // The low word is the repeat count and bit 29 says that Alt is held. For a release, 0xC0000001
  // adds bits 30 and 31: the key was down before and is now going up.
  const LPARAM bits = (alt ? (LPARAM(1) << 29) : 0) | (down ? 1 : LPARAM(0xC0000001));
  // Alt and F10 send system-key messages even when pressed alone.
  const UINT msg = (alt || vk == VK_MENU || vk == VK_F10) ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  // The focus is looked up for every message, because entering the menu bar moves it there and
  // leaving moves it back.
  win32::PostInputMessage(::GetFocus(), msg, vk, bits);
  Pump();
}
void Press(UINT vk, bool alt = false) {
  Key(vk, alt);
  Key(vk, alt, false);
}

TEST_F(MfcBars, TheMenuBarAnswersTheKeyboard) {
  win32::ResourceRegistration menus(&kFrameResources, kFrameResources, 1, nullptr, 0);
  auto* frame = new CBarsFrameEx;
  ASSERT_TRUE(frame->LoadFrame(kFrameRes, WS_OVERLAPPEDWINDOW));
  frame->SetWindowPos(nullptr, 0, 0, 500, 300, SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  CMFCMenuBar& menuBar = frame->m_wndMenuBar;
  ASSERT_EQ(menuBar.GetCount(), 2);
  std::vector<std::string> shown;
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& req) -> UINT {
    char text[32] = {};
    ::GetMenuStringA(req.menu, 0, text, sizeof text, MF_BYPOSITION);
    shown.push_back(text);
    // 0 means that the popup closed without a choice, so no command is sent.
    return 0;
  });
  ::SetFocus(frame->m_hWnd);
  const HWND before = ::GetFocus();
  ASSERT_EQ(before, frame->m_hWnd);

  // The steps form one sequence, each starting from the state the last one left, so they cannot be
  // reordered on their own. With two items, Right from 1 wraps to 0 and Left from 0 to 1.
  struct Step {
    const char* what;
    UINT vk;
    bool alt;
    int highlighted;  // afterwards
    bool barHasFocus;
  } steps[] = {
      {"Alt alone selects the first item", VK_MENU, false, 0, true},
      {"Right moves on", VK_RIGHT, false, 1, true},
      {"and wraps round", VK_RIGHT, false, 0, true},
      {"Left wraps back", VK_LEFT, false, 1, true},
      {"Esc leaves", VK_ESCAPE, false, -1, false},
      {"F10 alone selects the first item", VK_F10, false, 0, true},
      {"Alt again leaves", VK_MENU, false, -1, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Press(s.vk, s.alt);
    EXPECT_EQ(menuBar.GetHighlightedButton(), s.highlighted);
    // While the bar is selected it holds the focus. Leaving it must give the focus back to the
    // window that had it before.
    EXPECT_EQ(::GetFocus(), s.barHasFocus ? menuBar.m_hWnd : before);
  }
  EXPECT_TRUE(shown.empty());

  // Enter opens the selected item's popup.
  Press(VK_F10);
  // Moves from File to Help, so Return opens the second popup and the hook sees "&About".
  Press(VK_RIGHT);
  Press(VK_RETURN);
  EXPECT_EQ(shown, std::vector<std::string>{"&About"});
  EXPECT_EQ(menuBar.GetHighlightedButton(), -1);
  EXPECT_EQ(::GetFocus(), before);

  // Alt with a mnemonic opens that popup at once; releasing Alt then does not select.
  shown.clear();
  Key(VK_MENU, true);
  // Sent between the press and the release of Alt. Using the key in a combination must cancel what
  // releasing Alt alone would do, namely select the first item.
  Press('F', true);
  Key(VK_MENU, false, false);
  EXPECT_EQ(shown, std::vector<std::string>{"&Open"});
  EXPECT_EQ(menuBar.GetHighlightedButton(), -1);
  Key(VK_MENU, true);
  // A letter without a match still counts as a combination, so releasing Alt selects nothing here
  // either.
  Press('Q', true);
  Key(VK_MENU, false, false);
  EXPECT_EQ(shown.size(), 1u) << "no item has that mnemonic";
  EXPECT_EQ(menuBar.GetHighlightedButton(), -1);
  win32::SetTrackPopupMenuHook(nullptr);
  frame->DestroyWindow();
}

// ---- caption bar ----

TEST_F(MfcBars, ACaptionBarShowsItsTextAndSendsItsButtonsCommand) {
  CMFCCaptionBar caption;
  ASSERT_TRUE(caption.Create(WS_CHILD | WS_VISIBLE | CBRS_TOP, frame_, 0xE807, -1, TRUE));
  caption.SetText("Three tasks are waiting");
  caption.SetButton("Start", 30005, CMFCCaptionBar::ALIGN_RIGHT, FALSE);
  const CSize size = caption.CalcFixedLayout(TRUE, TRUE);
  EXPECT_EQ(size.cx, 32767);
  // 380 pixels leave room for the text, the button and the close button side by side, and the
  // layout must exist before the rectangles are read.
  caption.SetWindowPos(nullptr, 0, 0, 380, size.cy, SWP_NOZORDER);
  const CRect text = caption.GetTextRect(), button = caption.GetButtonRect(), close = caption.GetCloseButtonRect();
  EXPECT_FALSE(text.IsRectEmpty());
  EXPECT_LT(text.right, button.left);
  EXPECT_LT(button.right, close.left);
  // The wide tolerance lets the dark, smoothed edges of the letters count along with pure black.
  EXPECT_GT(CountNear(caption.m_hWnd, text, RGB(0, 0, 0), 90), 10) << "the text is drawn";
  Click(&caption, button.CenterPoint());
  // The id falls within the frame's command range, whose handler records it.
  EXPECT_EQ(g_commands, std::vector<UINT>{30005});
  caption.EnableButton(FALSE);
  Click(&caption, button.CenterPoint());
  EXPECT_EQ(g_commands.size(), 1u) << "a disabled button sends nothing";
  // The close button of a message bar hides it.
  Click(&caption, close.CenterPoint());
  EXPECT_FALSE(caption.IsVisible());
}

}  // namespace
