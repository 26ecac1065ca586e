// The toolkit classes: the list control sorts by a column and shows the arrow, keeps column
// widths within limits and colours its items; the memory DC copies on release; the tip window
// shows after its delay and hides after its time; the hyperlink draws its states and opens its
// address through the shell; the registry manager keeps profile values under the application's
// key; the menu button drops its menu for the parent; the toolkit button draws flat and hot.
#include <afxwin.h>
#include <afxcmn.h>
#include <secbtns.h>
#include <shellapi.h>
#include <XTToolkitPro.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

namespace {

// Drives toolkit controls with window messages and checks what they paint, store and report. A
// fixture starts the UI layer once for the suite and gives each test a fresh, visible parent
// window, which records the commands and notices that reach it. Sent messages act before the call
// returns, while posted messages and timers wait for Pump, so tests that rely on those must pump
// before checking. Colours are read from the window's backing store after a forced repaint. Time,
// shell calls and popup menus are replaced by test doubles, and the shell and menu hooks are put
// back before their test ends.
class CKitsTestApp : public CWinApp {
 public:
  CKitsTestApp() : CWinApp("KitsTest") {}
};
// MFC needs its application object built before other code uses it, so it stands at namespace
// scope. Its name, KitsTest, becomes part of the registry path that the registry test opens
// directly.
CKitsTestApp theApp;

// Empties the message queue and returns, since PeekMessage does not wait as GetMessage would.
// Messages posted while one is being dispatched are handled in the same call.
void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// The repaint comes first so that the image shows the state set just before the call; otherwise a
// pending WM_PAINT would leave old pixels to compare.
COLORREF PixelOf(HWND hwnd, int x, int y) {
  ::UpdateWindow(hwnd);
  QImage img = zr::ui::BackingStore(hwnd);
  // CLR_NONE has its high byte set, which RGB() does not produce, so a missing image or a point
  // outside it cannot match an expected colour by chance.
  if (img.isNull() || !img.rect().contains(x, y)) return CLR_NONE;
  const QRgb p = img.pixel(x, y);
  // QRgb keeps red in the high colour byte and COLORREF keeps it in the low one, so the channels
  // are repacked rather than the number being copied.
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

// How many pixels of the window are within a small distance of the colour.
int PixelsNear(HWND hwnd, COLORREF c) {
  ::UpdateWindow(hwnd);
  QImage img = zr::ui::BackingStore(hwnd);
  // A null image has zero width and height, so the loops do not run and the count stays 0.
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      // The distance is the sum of the three channel differences. A pixel 13 off in each channel
      // gives 39 and counts, 14 off gives 42 and does not. This admits slightly blended glyph
      // edges yet keeps the test colours apart: link (204,153,0) and hover (200,0,200) differ by 4
      // + 153 + 200 = 357.
      if (std::abs(qRed(p) - GetRValue(c)) + std::abs(qGreen(p) - GetGValue(c)) + std::abs(qBlue(p) - GetBValue(c)) < 40)
        ++n;
    }
  return n;
}

// A top-level window that records the commands and notices of its children.
class CKitParent : public CWnd {
 public:
  // Entries add up over the whole test and are not cleared, so the size checks later in a test
  // count the earlier clicks too.
  std::vector<std::pair<UINT, UINT>> m_commands;  // id, code
  std::vector<UINT> m_notices;

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // The high word holds a control's notification code; for a menu choice it is 0, which is why
    // picking item 502 is expected as (502, 0).
    m_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return CWnd::OnCommand(wParam, lParam);
  }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override {
    // List view codes count down from zero, so as UINT they become very large numbers. Comparisons
    // must cast the constant to UINT as well.
    m_notices.push_back(reinterpret_cast<NMHDR*>(lParam)->code);
    return CWnd::OnNotify(wParam, lParam, pResult);
  }
};

class MfcKits : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a platform already set in the environment. The variable must be
    // set before Initialize, because Qt reads it when its application object starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
  // The parent must be shown, since a child of a hidden window does not count as visible and is
  // not painted.
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "kits", WS_OVERLAPPEDWINDOW, CRect(20, 20, 420, 320),
                                 nullptr, 0));
    parent_.ShowWindow(SW_SHOW);
  }
  // Runs after the test's local controls are destroyed. The pump then clears leftover messages so
  // they cannot reach the next test, and OnIdle with count 1 is where MFC frees temporary wrapper
  // objects.
  void TearDown() override {
    parent_.DestroyWindow();
    Pump();
    theApp.OnIdle(1);
  }

  // A report list of four rows with two columns, made by the list object itself.
  void MakeList(CXTListCtrl& list, DWORD extraStyle = 0) {
    // A failed ASSERT here returns from this helper alone; the calling test goes on and its own
    // checks will fail as well.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | extraStyle, CRect(0, 0, 300, 200), &parent_, 500));
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "Kind", LVCFMT_LEFT, 80);
    // An owner-data list stores no item text, so it gets just a row count and the filling below is
    // skipped.
    if ((extraStyle & LVS_OWNERDATA) != 0) {
      list.SetItemCountEx(3);
      return;
    }
    // Case is mixed on purpose in the second column. Compared by character code it would run C, D,
    // a, b; without regard to case it runs a, b, C, D. The first column gives the same order
    // either way, so it cannot show the difference.
    const char* rows[][2] = {{"delta", "b"}, {"Alpha", "D"}, {"charlie", "a"}, {"Bravo", "C"}};
    for (int i = 0; i < 4; ++i) {
      list.InsertItem(i, rows[i][0]);
      list.SetItemText(i, 1, rows[i][1]);
      // Data starts at 1 so that a value lost in sorting, which would read as 0, differs from that
      // of a real row.
      list.SetItemData(i, static_cast<DWORD_PTR>(i + 1));
    }
  }

  // Reads the names from top to bottom, so the result is the current row order whichever column
  // was sorted.
  static std::vector<std::string> Column0(CListCtrl& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.emplace_back(static_cast<const char*>(list.GetItemText(i, 0)));
    return out;
  }

  // Masks out the text and alignment bits, leaving one arrow flag or 0 when the column shows no
  // arrow.
  static int SortFormat(CXTListCtrl& list, int column) {
    HDITEM item{};
    item.mask = HDI_FORMAT;
    list.GetHeaderCtrl()->GetItem(column, &item);
    return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
  }

  // Presses and releases at the same point, 10 pixels in from the column's left edge. That keeps
  // clear of the dividers, where a press would start a resize instead of a click.
  static void ClickHeader(CXTListCtrl& list, int column) {
    CHeaderCtrl* header = list.GetHeaderCtrl();
    CRect r;
    header->GetItemRect(column, &r);
    const LPARAM at = MAKELPARAM(r.left + 10, r.top + r.Height() / 2);
    header->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    header->SendMessage(WM_LBUTTONUP, 0, at);
  }

  CKitParent parent_;
};

// ---- list control ----

struct SortCase {
  int column;
  bool ascending;
  // The first column's names in the expected row order, also when the second column is the one
  // sorted.
  std::vector<std::string> order;
};

TEST_F(MfcKits, TheListSortsByAColumnsTextWithoutRegardToCase) {
  const SortCase cases[] = {
      {0, true, {"Alpha", "Bravo", "charlie", "delta"}},
      {0, false, {"delta", "charlie", "Bravo", "Alpha"}},
      {1, true, {"charlie", "delta", "Bravo", "Alpha"}},
      {1, false, {"Alpha", "Bravo", "delta", "charlie"}},
  };
  for (const SortCase& c : cases) {
    CXTListCtrl list;
    MakeList(list);
    EXPECT_TRUE(list.SortByColumn(c.column, c.ascending));
    EXPECT_EQ(Column0(list), c.order) << c.column << " " << c.ascending;
    EXPECT_EQ(list.GetSortedCol(), c.column);
    EXPECT_EQ(list.IsAscending(), c.ascending);
    EXPECT_EQ(SortFormat(list, c.column), c.ascending ? HDF_SORTUP : HDF_SORTDOWN);
    // Every item has its own data back.
    for (int i = 0; i < 4; ++i) {
      const std::string name = static_cast<const char*>(list.GetItemText(i, 0));
      // These are the numbers MakeList gave the rows, so the data must have moved together with
      // its text.
      const DWORD_PTR want = name == "delta" ? 1 : name == "Alpha" ? 2 : name == "charlie" ? 3 : 4;
      EXPECT_EQ(list.GetItemData(i), want) << name;
    }
    list.DestroyWindow();
  }
}

TEST_F(MfcKits, ClickingTheHeaderSortsANewColumnUpAndTogglesTheSortedOne) {
  CXTListCtrl list;
  MakeList(list);
  ClickHeader(list, 0);
  EXPECT_EQ(Column0(list), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
  EXPECT_EQ(SortFormat(list, 0), HDF_SORTUP);
  ClickHeader(list, 0);
  EXPECT_EQ(Column0(list), (std::vector<std::string>{"delta", "charlie", "Bravo", "Alpha"}));
  EXPECT_EQ(SortFormat(list, 0), HDF_SORTDOWN);
  // The first column is now descending, so this click shows that a new column starts ascending
  // instead of taking over the former direction.
  ClickHeader(list, 1);
  EXPECT_TRUE(list.IsAscending());
  EXPECT_EQ(list.GetSortedCol(), 1);
  EXPECT_EQ(SortFormat(list, 1), HDF_SORTUP);
  EXPECT_EQ(SortFormat(list, 0), 0) << "the arrow left the former column";
  // The parent still hears the column clicks.
  int clicks = 0;
  for (UINT code : parent_.m_notices) clicks += code == static_cast<UINT>(LVN_COLUMNCLICK);
  EXPECT_EQ(clicks, 3);
  // Without the arrow shown the header has none.
  list.GetFlatHeaderCtrl()->ShowSortArrow(FALSE);
  EXPECT_EQ(SortFormat(list, 1), 0);
}

// Rows of an owner-data list live with its owner, so the list has nothing to reorder. The refusal
// must also leave the sorted column at -1 and the header without an arrow.
TEST_F(MfcKits, AnOwnerDataListIsNotSortedByTheList) {
  CXTListCtrl list;
  MakeList(list, LVS_OWNERDATA);
  EXPECT_FALSE(list.SortByColumn(0, true));
  EXPECT_EQ(list.GetSortedCol(), -1);
  EXPECT_EQ(SortFormat(list, 0), 0);
}

struct WidthCase {
  const char* name;
  // The width set through the header or, for a drag, the distance from the column's left edge at
  // which the mouse is released.
  int asked;
  bool drag;
  int expected;
};

TEST_F(MfcKits, ColumnWidthsStayWithinTheLimits) {
  // Column 0 starts 100 wide and no case expects 100, so a request that was simply ignored would
  // fail too.
  const WidthCase cases[] = {
      {"below the minimum", 10, false, 30},
      {"above the maximum", 200, false, 120},
      {"within", 80, false, 80},
      {"dragged beyond the maximum", 300, true, 120},
      {"dragged below the minimum", 5, true, 30},
  };
  for (const WidthCase& c : cases) {
    CXTListCtrl list;
    MakeList(list);
    list.SetMinimumColSize(30);
    list.SetMaximumColSize(120);
    CHeaderCtrl* header = list.GetHeaderCtrl();
    if (c.drag) {
      CRect r;
      header->GetItemRect(0, &r);
      const int y = r.top + r.Height() / 2;
      // Grabs the divider at the column's last pixel. Both drags end well outside 30 to 120, so
      // the one-pixel grab offset cannot change the clamped result.
      header->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 1, y));
      header->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(r.left + c.asked, y));
      header->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + c.asked, y));
    } else {
      HDITEM item{};
      item.mask = HDI_WIDTH;
      item.cxy = c.asked;
      // Goes through the header rather than the list's own width call, while the check below reads
      // the width back from the list.
      header->SetItem(0, &item);
    }
    EXPECT_EQ(list.GetColumnWidth(0), c.expected) << c.name;
    list.DestroyWindow();
  }
}

TEST_F(MfcKits, TheListDrawsItsItemsInItsOwnColours) {
  CXTListCtrl list;
  MakeList(list);
  CRect label;
  ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_LABEL, label));
  // The cell holds the single left-aligned letter "b" in an 80 pixel column, so a point 4 pixels
  // from the right end shows background and no text.
  const int x = label.right - 4;
  const int y = label.top + label.Height() / 2;
  // Taken before any colour is set, as the reference for the return to CLR_DEFAULT at the end.
  const COLORREF before = PixelOf(list.m_hWnd, x, y);
  list.SetColors(RGB(200, 0, 0), RGB(0, 160, 0));
  EXPECT_EQ(PixelOf(list.m_hWnd, x, y), RGB(0, 160, 0));
  list.SetColors(CLR_DEFAULT, CLR_DEFAULT);
  EXPECT_EQ(PixelOf(list.m_hWnd, x, y), before);
}

// ---- memory DC ----

TEST_F(MfcKits, TheMemoryDcIsClearedAndCopiedToItsTargetWhenItGoes) {
  CDC target;
  ASSERT_TRUE(target.CreateCompatibleDC(nullptr));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&target, 40, 30));
  CBitmap* old = target.SelectObject(&bitmap);
  for (bool discard : {false, true}) {
    // Repainted white on both passes, so the pixels copied in the first pass cannot pass for a
    // copy in the discard pass.
    target.FillSolidRect(0, 0, 40, 30, RGB(255, 255, 255));
    {
      // The inner block matters: the copy happens in the destructor, so the target can be checked
      // both before and after it. Right and bottom are exclusive, so for (10, 5, 30, 25) the last
      // copied pixel is (29, 24), and x = 30 stays white.
      CXTMemDC mem(&target, CRect(10, 5, 30, 25), RGB(0, 0, 255));
      ASSERT_TRUE(mem.IsValid());
      // The memory DC takes the target's coordinates.
      mem.FillSolidRect(12, 7, 2, 2, RGB(255, 0, 0));
      EXPECT_EQ(target.GetPixel(15, 10), RGB(255, 255, 255)) << "nothing shows before the copy";
      if (discard) mem.Discard();
    }
    if (discard) {
      EXPECT_EQ(target.GetPixel(15, 10), RGB(255, 255, 255));
      continue;
    }
    EXPECT_EQ(target.GetPixel(15, 10), RGB(0, 0, 255)) << "cleared with the colour";
    EXPECT_EQ(target.GetPixel(12, 7), RGB(255, 0, 0));
    EXPECT_EQ(target.GetPixel(29, 24), RGB(0, 0, 255));
    EXPECT_EQ(target.GetPixel(9, 10), RGB(255, 255, 255)) << "only the rectangle is copied";
    EXPECT_EQ(target.GetPixel(30, 10), RGB(255, 255, 255));
  }
  // The old bitmap goes back first because locals are destroyed in reverse order: the bitmap would
  // otherwise be deleted while still selected into the DC.
  target.SelectObject(old);
}

// ---- tip window ----

TEST_F(MfcKits, TheTipShowsAfterItsDelayAndHidesAfterItsTime) {
  // Time moves by Advance instead of by waiting, so the delay can be tested to the millisecond. A
  // Pump must follow for the timer message to be delivered.
  zrtest::ManualClockScope clock;
  CXTTipWindow tip;
  ASSERT_TRUE(tip.Create(&parent_));
  EXPECT_FALSE(tip.IsWindowVisible());
  const COLORREF back = RGB(235, 238, 243);
  const COLORREF text = RGB(76, 76, 76);
  tip.SetMargins(CSize(2, 2));
  tip.SetLineSpace(1);
  tip.SetTipColors(back, text);

  tip.SetTipText("", "one line");
  // The three sizes are taken with style 0 and grow step by step: a title adds height, then a
  // second, longer line adds height and width.
  const CSize oneLine = tip.CalcTipSize(0);
  tip.SetTipText("Title", "one line");
  const CSize titled = tip.CalcTipSize(0);
  tip.SetTipText("Title", "one line\nand a second line");
  const CSize twoLines = tip.CalcTipSize(0);
  EXPECT_GT(titled.cy, oneLine.cy);
  EXPECT_GT(twoLines.cy, titled.cy);
  EXPECT_GT(twoLines.cx, titled.cx);
  const CSize styled = tip.CalcTipSize(TWS_XT_THICKBORDER | TWS_XT_DROPSHADOW);
  // The plain frame is 1 pixel and the thick one 2, which adds 1 on each side; the shadow adds 2
  // more.
  EXPECT_EQ(styled.cx, twoLines.cx + 2 + 2) << "thicker frame on both sides and the shadow";

  tip.ShowTipWindow(CPoint(100, 120), TWS_XT_THICKBORDER | TWS_XT_DROPSHADOW, 500, 4000);
  Pump();
  EXPECT_FALSE(tip.IsWindowVisible()) << "not before the delay";
  clock.Advance(500);
  Pump();
  ASSERT_TRUE(tip.IsWindowVisible());
  CRect r;
  tip.GetWindowRect(&r);
  EXPECT_EQ(r.TopLeft(), CPoint(100, 120));
  EXPECT_EQ(r.Size(), styled);
  EXPECT_EQ(PixelOf(tip.m_hWnd, 0, 0), text) << "the frame";
  // With a 2 pixel frame covering 0 and 1, the point (2, 2) is the first one inside it.
  EXPECT_EQ(PixelOf(tip.m_hWnd, 2, 2), back) << "inside the frame";
  EXPECT_EQ(PixelOf(tip.m_hWnd, r.Width() - 1, r.Height() - 1), GetXtremeColor(COLOR_3DSHADOW)) << "the shadow";
  EXPECT_GT(PixelsNear(tip.m_hWnd, text), 20) << "the texts are drawn";
  // Stops one millisecond short of the 4000, which run from the moment the tip appeared, not from
  // the ShowTipWindow call 500 earlier.
  clock.Advance(3999);
  Pump();
  EXPECT_TRUE(tip.IsWindowVisible());
  clock.Advance(1);
  Pump();
  EXPECT_FALSE(tip.IsWindowVisible()) << "hidden after its time";

  // Shown at once and centred on the point; hidden on request.
  tip.ShowTipWindow(CPoint(200, 50), 0, 0, 0, TRUE);
  ASSERT_TRUE(tip.IsWindowVisible());
  tip.GetWindowRect(&r);
  // The two-line size measured with style 0 applies, because the text is unchanged and this call
  // uses style 0 as well.
  EXPECT_EQ(r.left, 200 - twoLines.cx / 2);
  tip.HideTipWindow();
  EXPECT_FALSE(tip.IsWindowVisible());
}

TEST_F(MfcKits, TheTipsTabsGoToItsTabStop) {
  CXTTipWindow tip;
  ASSERT_TRUE(tip.Create(&parent_));
  tip.SetMargins(CSize(0, 0));
  tip.SetTipText("", "a\tb");
  tip.SetTextTabStop(100);
  const CSize at100 = tip.CalcTipSize(0);
  tip.SetTextTabStop(200);
  const CSize at200 = tip.CalcTipSize(0);
  // Both widths contain the same "b" and frame, so these cancel out and the difference is exactly
  // that of the stops, 200 - 100.
  EXPECT_EQ(at200.cx - at100.cx, 100) << "the text after the tab starts at the stop";
  EXPECT_GT(at100.cx, 100);
  EXPECT_EQ(at100.cy, at200.cy);

  // The text after the tab is drawn at the stop (frame 1, no margins).
  tip.SetTipColors(RGB(255, 255, 255), RGB(0, 0, 0));
  // With a leading tab, the W is the only ink inside the frame; the stop is still 200 from the
  // call above.
  tip.SetTipText("", "\tW");
  tip.ShowTipWindow(CPoint(10, 10), 0, 0, 0);
  ASSERT_TRUE(tip.IsWindowVisible());
  ::UpdateWindow(tip.m_hWnd);
  QImage img = zr::ui::BackingStore(tip.m_hWnd);
  ASSERT_FALSE(img.isNull());
  int firstInk = -1;
  // The frame is as black as the text, so the scan leaves out the edges. Going column by column
  // makes the first dark pixel found the leftmost ink. If there is none, firstInk stays -1 and the
  // check below fails.
  for (int x = 2; x < img.width() - 1 && firstInk < 0; ++x)
    for (int y = 2; y < img.height() - 2; ++y)
      if (qGray(img.pixel(x, y)) < 128) {
        firstInk = x;
        break;
      }
  EXPECT_GE(firstInk, 1 + 200) << "nothing drawn before the stop";
  tip.HideTipWindow();
}

// ---- hyperlink ----

struct ShellCall {
  std::string operation;
  std::string file;
};

class ShellRecorder {
 public:
  // The default answer 42 means success, since ShellExecute reports success by values above 32.
  // The handler keeps a pointer to this object, so the recorder must stay in place until its
  // destructor restores the previous handler.
  explicit ShellRecorder(INT_PTR answer = 42) {
    previous_ = win32::SetShellExecuteHandler([this, answer](HWND, const char* op, const char* file, const char*,
                                                             const char*, int) {
      // Both strings are copied so they outlast the call; neither pointer may be null here.
      calls.push_back({op, file});
      return answer;
    });
  }
  ~ShellRecorder() { win32::SetShellExecuteHandler(previous_); }
  std::vector<ShellCall> calls;

 private:
  win32::ShellExecuteHandler previous_;
};

TEST_F(MfcKits, TheHyperlinkDrawsItsStatesAndOpensItsAddressThroughTheShell) {
  const COLORREF link = RGB(204, 153, 0), visited = RGB(0, 128, 0), hover = RGB(200, 0, 200);
  const COLORREF back = RGB(238, 241, 242);
  CXTHyperLink hl;
  ASSERT_TRUE(hl.Create("Open the folder", WS_CHILD | WS_VISIBLE | SS_CENTER, CRect(10, 10, 150, 30), &parent_, 1054));
  hl.SetURL("https://example.org/converter");
  hl.SetColors(link, visited, hover);
  hl.SetBackColor(back);
  hl.SetUnderline(false);
  hl.SetTipText("Open output folder");
  // The text is centred, so the corner pixel shows plain background.
  EXPECT_EQ(PixelOf(hl.m_hWnd, 1, 1), back);
  EXPECT_GT(PixelsNear(hl.m_hWnd, link), 10);
  EXPECT_EQ(PixelsNear(hl.m_hWnd, hover), 0);

  hl.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 5));
  EXPECT_TRUE(hl.IsHovering());
  EXPECT_GT(PixelsNear(hl.m_hWnd, hover), 10);
  EXPECT_EQ(PixelsNear(hl.m_hWnd, link), 0);
  // The link is 140 pixels wide, so x = 500 lies outside it and must end the hover state.
  hl.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(500, 5));
  EXPECT_FALSE(hl.IsHovering());

  {
    ShellRecorder shell;
    hl.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
    hl.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].operation, "open");
    EXPECT_EQ(shell.calls[0].file, "https://example.org/converter");
  }
  EXPECT_TRUE(hl.IsVisited());
  EXPECT_GT(PixelsNear(hl.m_hWnd, visited), 10);
  ASSERT_EQ(parent_.m_commands.size(), 1u);
  EXPECT_EQ(parent_.m_commands[0], (std::pair<UINT, UINT>(1054, STN_CLICKED)));

  // Without an address the parent alone hears the click; a refused address is not visited.
  hl.SetVisited(false);
  hl.SetURL("");
  {
    ShellRecorder shell;
    hl.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
    hl.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 5));
    EXPECT_TRUE(shell.calls.empty());
  }
  EXPECT_EQ(parent_.m_commands.size(), 2u);
  {
    // SE_ERR_NOASSOC is not above 32, so it counts as a failure: the address reaches the shell
    // once, but GotoURL returns false.
    ShellRecorder shell(SE_ERR_NOASSOC);
    EXPECT_FALSE(hl.GotoURL("mailto:someone@example.org"));
    EXPECT_EQ(shell.calls.size(), 1u);
  }
  EXPECT_FALSE(hl.IsVisited());
  // A press that ends outside is no click.
  hl.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 5));
  hl.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(500, 5));
  EXPECT_EQ(parent_.m_commands.size(), 2u);
}

TEST_F(MfcKits, ShellExecuteRefusesOtherVerbsAndMissingFiles) {
  // With no handler set, the calls reach ShellExecute's own checks. The checks below are EXPECT
  // and not ASSERT, so a failure still gets to the line that restores the handler.
  win32::ShellExecuteHandler previous = win32::SetShellExecuteHandler(nullptr);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "print", "/tmp", nullptr, nullptr, SW_SHOW)),
            SE_ERR_NOASSOC);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "open", "/nonexistent/zr/kits", nullptr, nullptr, SW_SHOW)),
            SE_ERR_FNF);
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, nullptr, "", nullptr, nullptr, SW_SHOW)), SE_ERR_FNF);
  // Help opens the help file of a topic, which must exist.
  EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecute(nullptr, "help", "/nonexistent/zr/kits.chm::/a.htm", nullptr, nullptr,
                                                   SW_SHOW)),
            SE_ERR_FNF);
  win32::SetShellExecuteHandler(previous);
}

// ---- registry manager ----

TEST_F(MfcKits, TheRegistryManagerKeepsValuesUnderTheApplicationsKey) {
  zrtest::RegistryScope registry;
  theApp.SetRegistryKey("Example Software Co");
  CXTRegistryManager reg;
  EXPECT_EQ(std::string(reg.GetProfileString("Settings\\Startup", "Data")), "");
  EXPECT_EQ(reg.GetProfileInt("Settings\\Startup", "State", 7), 7u);
  EXPECT_TRUE(reg.WriteProfileString("Settings\\Startup", "Data", "1.2.3"));
  EXPECT_TRUE(reg.WriteProfileInt("Settings\\Startup", "State", 1));
  EXPECT_EQ(std::string(reg.GetProfileString("Settings\\Startup", "Data", "none")), "1.2.3");
  EXPECT_EQ(reg.GetProfileInt("Settings\\Startup", "State", 0), 1u);
  // A value of the other type answers the default.
  EXPECT_EQ(reg.GetProfileInt("Settings\\Startup", "Data", 9), 9u);
  EXPECT_EQ(std::string(reg.GetProfileString("Settings\\Startup", "State", "x")), "x");

  // Where the values are: the application's key, as its profile functions place it.
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Example Software Co\\KitsTest\\Settings\\Startup", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  DWORD type = 0, value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExA(key, "State", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 1u);
  char text[32] = {};
  // The size is both input and output: the previous query left the byte count of the DWORD in it,
  // so it must be set to the buffer's size again.
  size = sizeof text;
  EXPECT_EQ(RegQueryValueExA(key, "Data", nullptr, &type, reinterpret_cast<LPBYTE>(text), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_STREQ(text, "1.2.3");
  RegCloseKey(key);

  // A key of its own; without one nothing is read or written.
  CXTRegistryManager other;
  other.SetRegistryKey("Other Co", "Tool");
  EXPECT_TRUE(other.WriteProfileInt("S", "V", 3));
  // The same section and name under another manager's key is not seen here, so the default 0 comes
  // back and not 3.
  EXPECT_EQ(reg.GetProfileInt("S", "V", 0), 0u);
  EXPECT_EQ(other.GetProfileInt("S", "V", 0), 3u);
  CXTRegistryManager none;
  none.SetRegistryKey("", "");
  EXPECT_FALSE(none.WriteProfileInt("S", "V", 4));
  EXPECT_EQ(none.GetProfileInt("S", "V", 5), 5u);
}

// ---- buttons ----

TEST_F(MfcKits, TheMenuButtonDropsItsMenuForTheParentAndSwallowsTheClosingClick) {
  // For a child window the menu argument carries the control id, by which AttachButton then finds
  // the button in the parent.
  HWND raw = ::CreateWindowExA(0, "Button", "Other", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 30, 40, 90, 22,
                               parent_.m_hWnd, reinterpret_cast<HMENU>(1048), nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  CMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  menu.AppendMenu(MF_STRING, 501, "First");
  menu.AppendMenu(MF_STRING, 502, "Second");
  SECMenuButton button;
  ASSERT_TRUE(button.AttachButton(1048, &parent_, &menu));
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));

  std::vector<win32::TrackPopupRequest> shown;
  bool showingSeen = false;
  // Stands in for the menu's own modal loop: it records the request and returns the chosen
  // command. It holds references to this test's locals, so it must be removed before they go out
  // of scope.
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) -> UINT {
    shown.push_back(r);
    showingSeen = button.IsMenuShowing() != FALSE;
    // The click that closes the menu lands on the button.
    ::PostMessage(raw, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    return 502;
  });
  CRect wr;
  button.GetWindowRect(&wr);
  button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  Pump();
  // The click posted inside the hook waits in the queue until Pump, after the menu has closed. If
  // the button did not swallow it, the hook would run again and the count would be 2.
  ASSERT_EQ(shown.size(), 1u) << "the closing click did not open the menu again";
  EXPECT_TRUE(showingSeen);
  EXPECT_FALSE(button.IsMenuShowing());
  EXPECT_EQ(shown[0].menu, menu.m_hMenu);
  EXPECT_EQ(shown[0].owner, parent_.m_hWnd);
  EXPECT_EQ(CPoint(shown[0].x, shown[0].y), CPoint(wr.left, wr.bottom));
  ASSERT_FALSE(parent_.m_commands.empty());
  EXPECT_EQ(parent_.m_commands.back(), (std::pair<UINT, UINT>(502, 0)));

  button.SetMenuRight(TRUE);
  button.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  Pump();
  ASSERT_EQ(shown.size(), 2u);
  // With the menu set to the right, it opens at the button's top right corner instead of below its
  // left edge; the space key opens it as a click does.
  EXPECT_EQ(CPoint(shown[1].x, shown[1].y), CPoint(wr.right, wr.top));
  win32::SetTrackPopupMenuHook(nullptr);
}

TEST_F(MfcKits, TheToolkitButtonIsFlatUntilTheMouseIsOverIt) {
  HWND raw = ::CreateWindowExA(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 30, 80, 40, 24,
                               parent_.m_hWnd, reinterpret_cast<HMENU>(1067), nullptr, nullptr);
  ASSERT_NE(raw, nullptr);
  CXTButton button;
  // Takes over the existing window, found by its id in the parent; the style check below shows it
  // has become owner-drawn.
  ASSERT_TRUE(button.SubclassDlgItem(1067, &parent_));
  button.SetXButtonStyle(BS_XT_FLAT | BS_XT_HILITEPRESSED);
  EXPECT_EQ(button.GetXButtonStyle(), static_cast<DWORD>(BS_XT_FLAT | BS_XT_HILITEPRESSED));
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  const COLORREF face = GetXtremeColor(COLOR_3DFACE);
  // The button is 40 by 24, so (39, 23) is its bottom right pixel, where a frame would show.
  EXPECT_EQ(PixelOf(raw, 39, 23), face) << "no frame";
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(button.IsHot());
  EXPECT_NE(PixelOf(raw, 39, 23), face) << "a frame while hot";
  button.SetState(TRUE);
  // The caption is empty, so the centre point shows the fill alone.
  EXPECT_EQ(PixelOf(raw, 20, 12), GetXtremeColor(COLOR_HIGHLIGHT)) << "pressed in the highlight colour";
  button.SetState(FALSE);
  button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 100));
  EXPECT_FALSE(button.IsHot());
  EXPECT_EQ(PixelOf(raw, 39, 23), face);
}

}  // namespace
