// The common and extended list controls, the details task list and its columns dialog, driven
// through their messages: empty-list painting, sorting and its notices, fitting columns, progress
// cells, the column set and its header menu, the view following the item count, owner data,
// the selection mirrored both ways without echo, in-place renaming, keys, dragging the selection
// and dropping files from outside.
#include <afxwin.h>
#include <afxcmn.h>
#include <afxole.h>
#include <XTToolkitPro.h>

#include <gtest/gtest.h>


#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "task_list_support.h"
#include "ui/items_list_ctrl.h"
#include "ui/list_ctrl.h"
#include "ui/list_details_dlg.h"
#include "ui/task_lists.h"
#include "ui/theme_support.h"
#include "win32/keyboard.h"
#include "win32/menu.h"
#include "win32/system.h"
#include "zr_ui.h"

using namespace tasklists;

namespace {

// One row of the column set, which MakeList hands to AddColumn. The key names the item property a
// cell shows, and always marks a column that cannot be hidden. A row's position here is its
// description index, used by ShowColumn and GetColumn. List column numbers count just the visible
// columns, so "Status" is description 3 but list column 2 at the start.
struct ColumnDef {
  const char* title;
  const char* key;
  BOOL visible;
  int width;
  BOOL always;
};
// The task list's column set.
const ColumnDef kColumns[] = {
    {"Source", "name", 1, 197, 1},           {"Target", "target", 1, 151, 1},
    {"Contents", "contents", 0, 69, 0},      {"Status", "percentage", 1, 50, 0},
    {"Source Size", "src_size", 0, 72, 0},   {"Target Size", "target_size", 0, 72, 0},
    {"Bit-Rate", "bitrate", 0, 106, 0},      {"Time Left", "timeleft", 1, 65, 0},
    {"Time Elapsed", "timeelapsed", 0, 79, 0}, {"Notes", "notes", 1, 330, 0},
};

// Reads the titles back from the header control itself, so the result shows what is really on
// screen and in which order. Hidden columns have no header item and do not appear; a list without
// a header gives an empty result.
std::vector<std::string> HeaderTitles(CListCtrl& list) {
  std::vector<std::string> out;
  CHeaderCtrl* header = list.GetHeaderCtrl();
  for (int i = 0; header != nullptr && i < header->GetItemCount(); ++i) {
    char text[128] = "";
    HDITEM item{};
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    header->GetItem(i, &item);
    out.emplace_back(text);
  }
  return out;
}

// Gives each test a visible parent window and an empty model. The details list gets its window
// only in MakeList, so tests of the common list can build their own control under the same parent.
class DetailsList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::Environment::SetUp();
    // As the program does at start-up.
    DetectCommonControls6();
    BindThemeLibrary();
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "tasks", WS_OVERLAPPEDWINDOW, CRect(20, 20, 820, 420),
                                 nullptr, 0));
    parent_.ShowWindow(SW_SHOW);
    theApp.m_pMainWnd = &parent_;
    model_ = new TestCollection;
  }
  void TearDown() override {
    // The hook may hold references to a test's local variables, so it must be gone before another
    // menu opens.
    win32::SetTrackPopupMenuHook(nullptr);
    theApp.m_pMainWnd = nullptr;
    // Tests that never called MakeList have no list window here. The list goes before its parent,
    // and the model is let go once the window is closed.
    if (list_.m_hWnd != nullptr) list_.DestroyWindow();
    list_.SetModel(nullptr);
    parent_.DestroyWindow();
    // Handles what is still posted, so that nothing is left in the queue for the next test.
    Pump();
  }

  // The details list as the main view makes it: a virtual report list with the column set,
  // column 1 editable, the image keys and the collection as model.
  void MakeList(int tasks) {
    ASSERT_TRUE(list_.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                             CRect(0, 0, 760, 360), &parent_, 300));
    // The control does not store the state image of a row but asks for it when it needs it, as it
    // does for the texts of a virtual list.
    list_.SetCallbackMask(LVIS_STATEIMAGEMASK);
    list_.SetEmptyListText(ZR_TASKLIST_EMPTY_TEXT, ZR_TASKLIST_BACKGROUND, RGB(0, 0, 0));
    // AddColumn takes the key before the title, the reverse of the order in ColumnDef.
    for (const ColumnDef& c : kColumns) list_.AddColumn(c.key, c.title, c.always, c.visible, c.width);
    list_.SetEditableColumn(1);
    list_.SetTypePropertyKey("type_index");
    list_.SetStatusPropertyKey("status_index");
    // Every third task gets a value other than 0: 20 for task 2, 50 for task 5.
    for (int i = 0; i < tasks; ++i) model_->Add(MakeTask(i, nullptr, i % 3 == 2 ? 10 * i : 0));
    list_.SetModel(model_.Get());
    Pump();
  }

  // Reads the selection from the control, while ModelSelection reads it from the items. Both give
  // rising row numbers, so the tests can compare them with plain lists.
  std::vector<int> ListSelection() {
    std::vector<int> out;
    for (int i = 0; i < list_.GetItemCount(); ++i)
      if (list_.IsItemSelected(i)) out.push_back(i);
    return out;
  }
  std::vector<int> ModelSelection() {
    std::vector<int> out;
    for (int i = 0; i < model_->GetCount(); ++i)
      if (model_->GetAt(i)->IsSelected()) out.push_back(i);
    return out;
  }
  CString Target(int row) { return Bag(model_->GetAt(row))->GetValueText("target"); }
  CString TargetOf(IZREnumeratedItem* item) { return Bag(item)->GetValueText("target"); }

  NoticeParent parent_;
  CZRStandardItemsListCtrl list_;
  SmartPtr<TestCollection> model_;
  BoxCapture boxes_;
};

// ---- the common list ----

TEST_F(DetailsList, AnEmptyIconListShowsItsTextCentredAndAReportListPaintsAsUsual) {
  CZRListCtrl list("Nothing here yet: add files to convert them, or drop them onto this list from a folder",
                   RGB(238, 241, 242), RGB(200, 0, 0));
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON, CRect(0, 0, 200, 160), &parent_, 301));
  EXPECT_TRUE(list.IsIconView());
  QImage img = Shot(list.m_hWnd);
  EXPECT_TRUE(Near(PixelOf(img, 3, 3), RGB(238, 241, 242)));
  // The long text wraps into lines that stay centred both ways.
  int top = -1, bottom = -1, left = 1000, right = -1;
  // Finds the box around all pixels near the text colour. The wide tolerance of 120 also takes in
  // the softened edges of the letters.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (Near(PixelOf(img, x, y), RGB(200, 0, 0), 120)) {
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GE(top, 0);
  EXPECT_GT(bottom - top, 20) << "the text wraps onto several lines";
  // The middle of the text must be the middle of the 200 x 160 client area, (100, 80), give or
  // take 6 pixels.
  EXPECT_NEAR((top + bottom) / 2, 80, 6);
  EXPECT_NEAR((left + right) / 2, 100, 6);
  // In report view the kit paints (no text).
  list.SetReportView();
  EXPECT_TRUE(list.IsReportView());
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
  list.Invalidate();
  img = Shot(list.m_hWnd);
  // The text colour is used for nothing else in the list, so a count of 0 shows that the
  // empty-list text is gone.
  EXPECT_EQ(CountNear(img, CRect(0, 0, 200, 160), RGB(200, 0, 0)), 0);
  list.DestroyWindow();
}

TEST_F(DetailsList, SortingTellsTheParentAndAVirtualListOnlyAsksForIt) {
  CZRListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent_, 302));
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
  for (const char* name : {"delta", "Alpha", "charlie"}) list.InsertItem(list.GetItemCount(), name);
  // The second argument is the direction; false sorts descending, so "delta" comes first and
  // "Alpha" last.
  EXPECT_TRUE(list.SortByColumn(0, false));
  EXPECT_EQ(std::string(list.GetItemText(0, 0)), "delta");
  EXPECT_EQ(std::string(list.GetItemText(2, 0)), "Alpha");
  EXPECT_FALSE(list.IsSortAscending());
  EXPECT_EQ(parent_.m_notices.back(), ZRLN_SORTED);
  // A double click is told before its default handling.
  parent_.m_notices.clear();
  list.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 30));
  ASSERT_FALSE(parent_.m_notices.empty());
  // Only the first notice is checked, because the default handling may add others after it.
  EXPECT_EQ(parent_.m_notices.front(), ZRLN_DOUBLECLICK);
  list.DestroyWindow();

  CZRListCtrl virtualList;
  ASSERT_TRUE(virtualList.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 300, 200), &parent_, 303));
  virtualList.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
  virtualList.InsertColumn(1, "Kind", LVCFMT_LEFT, 100);
  virtualList.SetItemCountEx(3);
  EXPECT_TRUE(virtualList.SortByColumn(1, true));
  EXPECT_TRUE(virtualList.SortByColumn(1, false));
  // A virtual list holds no rows to sort, so it passes the wish to its parent as a pair of column
  // and direction. The row count and the sorted column stay as they were.
  EXPECT_EQ(parent_.m_sortRequests, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}));
  EXPECT_EQ(virtualList.GetItemCount(), 3);
  EXPECT_EQ(virtualList.GetSortedCol(), -1) << "nothing was sorted";
  virtualList.DestroyWindow();
}

TEST_F(DetailsList, FittingAColumnTakesTheWiderOfContentsAndTitleWithinTheLimits) {
  CZRListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 600, 200), &parent_, 304));
  list.InsertColumn(0, "A", LVCFMT_LEFT, 30);
  list.InsertColumn(1, "A rather long column title", LVCFMT_LEFT, 30);
  list.InsertItem(0, "a text much wider than its column's title");
  list.SetItemText(0, 1, "x");
  CClientDC dc(list.GetHeaderCtrl());
  // The title must be measured in the header's own font, or the expected width would not match.
  // The old font goes back in before the DC is released.
  CFont* old = dc.SelectObject(list.GetHeaderCtrl()->GetFont());
  const int titleWidth = dc.GetTextExtent("A rather long column title").cx;
  dc.SelectObject(old);
  // -1 fits all columns. Column 0 is decided by its long text and column 1 by its long title, so
  // one call covers both sources of the width.
  list.AutoFitColumn(-1);
  const int contents = list.GetColumnWidth(0);
  list.SetColumnWidth(0, LVSCW_AUTOSIZE);
  // The control's own automatic width serves as the measure here; fitting to contents adds 5
  // pixels to it. It is set after the fitted width was read, since it overwrites that width.
  EXPECT_EQ(contents, list.GetColumnWidth(0) + 5);
  EXPECT_EQ(list.GetColumnWidth(1), titleWidth + 22);
  // The sorted column's arrow needs 24 more.
  list.SetSortState(1, true);
  list.AutoFitColumn(1);
  EXPECT_EQ(list.GetColumnWidth(1), titleWidth + 22 + 24);
  list.SetMaximumColSize(60);
  list.SetMinimumColSize(50);
  // Both columns want more than 60, so the upper limit cuts them to exactly 60 and the lower limit
  // of 50 does not come into play.
  list.AutoFitColumn(-1);
  EXPECT_EQ(list.GetColumnWidth(0), 60);
  EXPECT_EQ(list.GetColumnWidth(1), 60);
  list.DestroyWindow();
}

TEST_F(DetailsList, ItemStatesChangeOnlyWhereTheyDifferAndTheCursorFindsItsRow) {
  CZRListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &parent_, 305));
  // The column is wider than the 300 pixel client area, so a row's bounds go on past the right
  // edge. The cursor checks at the end need a point that is inside a row but outside the window.
  list.InsertColumn(0, "Name", LVCFMT_LEFT, 400);
  for (int i = 0; i < 4; ++i) list.InsertItem(i, "row");
  list.SelectItem(3);
  // SelectItem adds to the selection without clearing it. The rows come back in list order, 1 then
  // 3, not in the order they were selected.
  list.SelectItem(1);
  CArray<int, int> selected;
  list.GetSelectedItems(selected);
  ASSERT_EQ(selected.GetSize(), 2);
  EXPECT_EQ(selected[0], 1);
  EXPECT_EQ(selected[1], 3);
  EXPECT_EQ(list.GetFirstSelectedItem(), 1);
  list.DeselectItem(1);
  EXPECT_FALSE(list.IsItemSelected(1));
  list.SetFocusedItem(2);
  EXPECT_EQ(list.GetFocusedItem(), 2);
  // -1 takes the focus away from whichever row has it; SetDropHilite uses the same value to clear
  // its mark.
  list.SetFocusedItem(-1);
  EXPECT_EQ(list.GetFocusedItem(), -1);
  list.SetDropHilite(2);
  EXPECT_EQ(list.GetItemState(2, LVIS_DROPHILITED), static_cast<UINT>(LVIS_DROPHILITED));
  list.SetDropHilite(-1);
  EXPECT_EQ(list.GetItemState(2, LVIS_DROPHILITED), 0u);
  // Just right of the client area beside the last row: clamped it is that row; below: none.
  CRect last;
  list.GetItemRect(3, &last, LVIR_BOUNDS);
  CRect client;
  list.GetClientRect(&client);
  CPoint beside(client.right + 5, last.CenterPoint().y);
  list.ClientToScreen(&beside);
  SetCursorPos(beside.x, beside.y);
  // TRUE pulls the cursor's x back into the client area before the row is looked up; with FALSE a
  // point outside gives -1. The height is not pulled to a row, so a cursor below the last one
  // finds none either way.
  EXPECT_EQ(list.ItemFromCursor(TRUE), 3);
  EXPECT_EQ(list.ItemFromCursor(FALSE), -1);
  CPoint below(20, last.bottom + 10);
  list.ClientToScreen(&below);
  SetCursorPos(below.x, below.y);
  EXPECT_EQ(list.ItemFromCursor(TRUE), -1);
  list.DestroyWindow();
}

// ---- cell drawers ----

TEST_F(DetailsList, ProgressAndButtonAreasFollowTheCellRule) {
  struct Case {
    CRect cell;
    CRect bar;
  };
  // The cell width has three ranges. A 5 wide cell is treated as 10 wide, 10 to 20, and margins of
  // 2 leave 12 to 18. A 400 wide cell gets 200 in its middle, 100 to 300, leaving 102 to 298. The
  // 100 wide cell is used whole, leaving 2 to 98. Margins of 3 above and below turn 0 to 20 into 3
  // to 17.
  const Case cases[] = {
      {CRect(10, 0, 15, 20), CRect(12, 3, 18, 17)},     // 5 wide: 10 wide less the margins
      {CRect(0, 0, 400, 20), CRect(102, 3, 298, 17)},   // 400 wide: 200 centred less the margins
      {CRect(0, 0, 100, 20), CRect(2, 3, 98, 17)},
  };
  SmartPtr<CZRListCtrlExImpl> impl = new CZRNoneThemedListCtrlExImpl;
  for (const Case& c : cases) {
    EXPECT_EQ(impl->GetProgressRect(c.cell), c.bar);
    CRect button = c.bar;
    // The drop-down button is a square at the right end of the bar area. In the 100 wide cell the
    // area is 14 high, so the button runs from 84 to 98.
    button.left = button.right - button.Height();
    EXPECT_EQ(impl->GetDropDownRect(c.cell), button);
  }
}

TEST_F(DetailsList, TheClassicBarFillsByPercentAndItsDigitsChangeColourAtTheBarsEnd) {
  SmartPtr<CZRNoneThemedListCtrlExImpl> impl = new CZRNoneThemedListCtrlExImpl;
  const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
  for (int percent : {0, 50, 100}) {
    MemoryCanvas canvas(204, 24, RGB(255, 255, 255));
    CDC* dc = CDC::FromHandle(canvas.dc());
    impl->DrawProgress(dc, CRect(0, 0, 204, 24), percent);
    // Bar area (2, 3)-(202, 21): the bar from L + 2 to X.
    const CRect r = impl->GetProgressRect(CRect(0, 0, 204, 24));
    // The filled part starts 2 pixels inside the area and grows with the percentage of what
    // remains. In an area 102 wide, 50 percent would fill 50 pixels.
    const int X = r.left + 2 + (r.right - (r.left + 2)) * percent / 100;
    int barPixels = 0;
    for (int x = r.left + 2; x < r.right; ++x) barPixels += Near(canvas.at(x, r.top + 4), bar) ? 1 : 0;
    EXPECT_NEAR(barPixels, X - (r.left + 2), 1) << percent;
    // At 50 percent the bar ends in the middle, under the digits, so both digit colours must be
    // found, one on each side of X.
    if (percent == 50) {
      // The digits sit across the bar's end: white ones on the bar, black ones beside it.
      EXPECT_GT(canvas.CountNear(CRect(r.left + 2, r.top + 2, X, r.bottom), RGB(255, 255, 255)), 3);
      EXPECT_GT(canvas.CountNear(CRect(X + 1, r.top + 2, r.right, r.bottom), RGB(0, 0, 0)), 3);
    }
  }
}

TEST_F(DetailsList, TheThemedBarFillsItsChunkByPercent) {
  SmartPtr<CZRThemedListCtrlExImpl> impl = new CZRThemedListCtrlExImpl;
  auto barRow = [&](int percent) {
    // The canvas starts in magenta, so a pixel that was never painted stands out.
    MemoryCanvas canvas(204, 24, RGB(255, 0, 255));
    impl->DrawProgress(CDC::FromHandle(canvas.dc()), CRect(0, 0, 204, 24), percent);
    const CRect r = impl->GetProgressRect(CRect(0, 0, 204, 24));
    std::vector<COLORREF> row;
    for (int x = r.left + 2; x < r.right - 2; ++x) row.push_back(canvas.at(x, r.top + 3));
    return row;
  };
  // The chunk's colours belong to the visual style and are not known here. The bar at 0 percent
  // therefore serves as the reference: a pixel that differs from it belongs to the chunk.
  const std::vector<COLORREF> empty = barRow(0), half = barRow(50), full = barRow(100);
  EXPECT_FALSE(Near(empty.front(), RGB(255, 0, 255))) << "the bar's track is painted";
  EXPECT_NE(half.front(), empty.front()) << "the chunk starts at the left";
  EXPECT_EQ(half.back(), empty.back()) << "and ends in the middle";
  EXPECT_NE(full.back(), empty.back());
}

TEST_F(DetailsList, ProgressCellsArePaintedByTheTaskListsBar) {
  MakeList(3);
  // Format 4 makes the property a progress cell. The format is set apart from the value, which the
  // next line stores as 60 percent.
  model_->GetAt(1)->GetPropertiesFormats()->AddInt("percentage", 4);
  Bag(model_->GetAt(1))->AddInt("percentage", 60);
  list_.Invalidate();
  const QImage img = Shot(list_.m_hWnd);
  CRect cell;
  ASSERT_TRUE(list_.GetSubItemRect(1, 2, LVIR_BOUNDS, cell));  // "Status" is list column 2
  const CRect bar = list_.GetDrawImpl()->GetProgressRect(cell);
  // The bar's pixels differ from the list's plain background over most of its area.
  int painted = 0;
  for (int x = bar.left; x < bar.right; ++x)
    painted += Near(PixelOf(img, x, bar.CenterPoint().y), GetSysColor(COLOR_WINDOW), 8) ? 0 : 1;
  // More than half of the pixels along the middle of the bar must differ from the window colour,
  // which an unpainted cell could not give.
  EXPECT_GT(painted, bar.Width() / 2);
}

// ---- columns ----

TEST_F(DetailsList, TheColumnSetShowsItsVisibleColumnsInDescriptionOrder) {
  MakeList(2);
  EXPECT_EQ(HeaderTitles(list_), (std::vector<std::string>{"Source", "Target", "Status", "Time Left", "Notes"}));
  EXPECT_EQ(list_.GetColumnWidth(4), 330);
  // An empty key is refused with -1 and adds nothing; the count stays at the ten columns of the
  // set.
  EXPECT_EQ(list_.AddColumn("", "Nothing", 0, 1, 10), -1);
  EXPECT_EQ(list_.GetColumnCount(), 10);
  // Shown in any order, a column lands after the visible ones before it.
  list_.ShowColumn(8, TRUE);
  list_.ShowColumn(2, TRUE);
  list_.ShowColumn(5, TRUE);
  EXPECT_EQ(HeaderTitles(list_), (std::vector<std::string>{"Source", "Target", "Contents", "Status", "Target Size",
                                                           "Time Left", "Time Elapsed", "Notes"}));
  // Always-visible columns stay.
  list_.ShowColumn(0, FALSE);
  // Description 3, "Status", is not marked as always visible, so it can be hidden, while the same
  // call for "Source" has no effect.
  list_.ShowColumn(3, FALSE);
  EXPECT_EQ(HeaderTitles(list_).front(), "Source");
  EXPECT_FALSE(list_.GetColumn(3)->m_bVisible);
  // Widths are captured for storage and stored as two texts and three integers.
  list_.SetColumnWidth(0, 222);
  // Dragged or set widths live in the control until this call copies them into the descriptions,
  // which GetColumns then hands out.
  list_.SaveColumnWidths();
  CZRPropertiesDetailsArray columns;
  list_.GetColumns(columns);
  ASSERT_EQ(columns.GetSize(), 10);
  EXPECT_EQ(columns[0]->m_nWidth, 222);
  CMemFile file;
  {
    // The inner block ends the archive, which writes its buffer out to the file before the length
    // is read.
    CArchive ar(&file, CArchive::store);
    columns[0]->Serialize(ar);
  }
  // Each text is stored as a length byte and its characters, then come two flags and the width as
  // 32-bit integers, low byte first: 222 is de 00 00 00. The explicit lengths of 12 are needed
  // because the integers contain zero bytes, which would otherwise end the string.
  const std::string want = std::string("\x06Source\x04name", 12) + std::string("\x01\0\0\0\x01\0\0\0\xde\0\0\0", 12);
  const UINT size = static_cast<UINT>(file.GetLength());
  // Detach hands the memory over to the caller. CMemFile gets it from the C heap, so it is
  // released with free.
  BYTE* bytes = file.Detach();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), want);
  free(bytes);
  // Stored descriptions come back the same.
  CZRStandardItemsListCtrl again;
  ASSERT_TRUE(again.Create(WS_CHILD | LVS_REPORT | LVS_OWNERDATA, CRect(0, 0, 400, 100), &parent_, 310));
  again.SetColumns(columns);
  EXPECT_EQ(HeaderTitles(again), HeaderTitles(list_));
  again.DestroyWindow();
}

TEST_F(DetailsList, TheHeaderMenuListsTheColumnsAndTogglesOne) {
  MakeList(2);
  std::vector<std::string> entries;
  std::vector<UINT> states;
  // The hook takes the place of the user at the menu. It first sends WM_INITMENUPOPUP, so the
  // owner can set the check marks and grey entries, then notes what the menu holds and returns the
  // chosen command.
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& request) -> UINT {
    ::SendMessage(request.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(request.menu), 0);
    for (int i = 0; i < ::GetMenuItemCount(request.menu); ++i) {
      char text[64] = "";
      ::GetMenuStringA(request.menu, i, text, sizeof text, MF_BYPOSITION);
      entries.emplace_back(text);
      states.push_back(::GetMenuState(request.menu, i, MF_BYPOSITION));
    }
    return ID_ZR_COLUMN_FIRST + 2;  // "Contents"
  });
  CHeaderCtrl* header = list_.GetHeaderCtrl();
  CRect r;
  header->GetWindowRect(&r);
  // WM_CONTEXTMENU names the clicked window and carries screen coordinates, so the point comes
  // from the header's window rectangle.
  list_.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(header->m_hWnd), MAKELPARAM(r.left + 5, r.top + 5));
  Pump();
  // Ten columns, the separator and "Columns..." make twelve entries; hidden columns are listed
  // too, just without a check mark.
  ASSERT_EQ(entries.size(), 12u);
  EXPECT_EQ(entries[0], "Source");
  EXPECT_EQ(entries[11], "Columns...");
  EXPECT_TRUE(states[0] & MF_GRAYED) << "always visible";
  EXPECT_TRUE(states[0] & MF_CHECKED);
  EXPECT_FALSE(states[2] & (MF_GRAYED | MF_CHECKED));
  EXPECT_TRUE(states[3] & MF_CHECKED);
  EXPECT_TRUE(states[10] & MF_SEPARATOR);
  // The chosen command has shown "Contents", which takes its place after "Source" and "Target".
  EXPECT_EQ(HeaderTitles(list_)[2], "Contents");
  // Outside the header nothing opens.
  entries.clear();
  list_.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list_.m_hWnd), MAKELPARAM(r.left + 5, r.bottom + 50));
  EXPECT_TRUE(entries.empty());
}

TEST_F(DetailsList, TheViewFollowsTheItemCountAndKeepsTheWidths) {
  try {
    // Asking for the model before one is set throws instead of returning null.
    list_.GetModel();
    ADD_FAILURE() << "no model yet";
  } catch (const CZRException& e) {
    EXPECT_STREQ(e.GetMessage(), "Internal Error (model not available)");
  }
  MakeList(0);
  EXPECT_TRUE(list_.IsIconView()) << "no items: the empty-list text";
  QImage img = Shot(list_.m_hWnd);
  // The window has 760 x 360 = 273600 pixels; at least 228000 of them must be background, which
  // leaves room for the text.
  EXPECT_GT(CountNear(img, CRect(0, 0, 760, 360), ZR_TASKLIST_BACKGROUND), 760 * 300);
  // The pointer keeps the item alive through RemoveAll, so that the same one can be added again.
  SmartPtr<IZREnumeratedItem> first = MakeTask(1);
  model_->Add(first);
  EXPECT_TRUE(list_.IsReportView());
  EXPECT_EQ(list_.GetItemCount(), 1);
  list_.SetColumnWidth(1, 99);
  model_->RemoveAll();
  EXPECT_TRUE(list_.IsIconView());
  EXPECT_EQ(list_.GetColumn(1)->m_nWidth, 99) << "saved before switching";
  model_->Add(first);
  // The saved 99 is applied again when the first item brings the report view back; the starting
  // width was 151.
  EXPECT_EQ(list_.GetColumnWidth(1), 99);
}

// ---- owner data ----

TEST_F(DetailsList, CellsComeFromTheItemsPropertiesByTheirFormats) {
  MakeList(1);
  SmartPtr<IZREnumeratedItem> held = model_->GetAt(0);
  CZREnumeratedItem* item = Bag(held);
  SmartPtr<CZREnumeratedItemPropertiesFormats> formats = item->GetPropertiesFormats();
  struct Case {
    const char* what;
    std::function<void()> set;
    int format;
    const char* text;
    int kind;
    int progress;
  };
  // The cases share one property, so each set replaces the value left by the case before it. Kind
  // 0 is a text cell and kind 2 a progress cell. A double counts as a fraction and an integer as a
  // percentage: 1.5 is cut to 100, -3 is raised to 0 and 73 stays. Format 0 and a property that is
  // not there both give an empty text.
  const Case cases[] = {
      {"text", [&] { item->AddString("notes", "hello"); }, 1, "hello", 0, 0},
      {"integer", [&] { item->AddInt("notes", -42); }, 3, "-42", 0, 0},
      {"double", [&] { item->AddDouble("notes", 0.5); }, 1, "0.500000", 0, 50},
      {"format 0", [&] { item->AddString("notes", "hidden"); }, 0, "", 0, 0},
      {"missing", [&] { item->RemoveAt(item->Find("notes")); }, 1, "", 0, 0},
      {"progress 1.5", [&] { item->AddDouble("notes", 1.5); }, 4, "", 2, 100},
      {"progress -3", [&] { item->AddInt("notes", -3); }, 4, "", 2, 0},
      {"progress 73", [&] { item->AddInt("notes", 73); }, 4, "", 2, 73},
      {"other format", [&] { item->AddString("notes", "x"); }, 2, "", 0, 0},
  };
  const int notes = 4;  // list column of "Notes"
  for (const Case& c : cases) {
    c.set();
    // The format is kept per key in an object of its own, so replacing the value does not change
    // how it is shown.
    formats->AddInt("notes", c.format);
    EXPECT_EQ(std::string(list_.GetItemText(0, notes)), c.text) << c.what;
    EXPECT_EQ(list_.GetCellKind(0, notes), c.kind) << c.what;
    // The progress is compared only for progress cells; the 50 given for the double with format 1
    // is not checked.
    if (c.kind == 2) EXPECT_EQ(list_.GetCellProgress(0, notes), c.progress) << c.what;
  }
  // Icon and state image from the two keys.
  LVITEM lv{};
  lv.mask = LVIF_IMAGE | LVIF_STATE;
  lv.iItem = 0;
  // Only the state image bits are asked for, the same ones MakeList put into the callback mask.
  lv.stateMask = LVIS_STATEIMAGEMASK;
  ASSERT_TRUE(list_.GetItem(&lv));
  EXPECT_EQ(lv.iImage, 0);
  EXPECT_EQ(lv.state & LVIS_STATEIMAGEMASK, static_cast<UINT>(INDEXTOSTATEIMAGEMASK(1)));
}

// ---- selection ----

TEST_F(DetailsList, TheSelectionIsMirroredBothWaysWithoutEcho) {
  MakeList(6);
  SmartPtr<SelectionCounter> counter = new SelectionCounter;
  model_->Attach(counter.Get());
  // Model to list.
  CZRIntArray picks;
  picks.Add(1);
  picks.Add(4);
  model_->SetSelection(picks, TRUE);
  // Two rows set in one call give a single notice, not one for each row.
  EXPECT_EQ(counter->count, 1);
  EXPECT_EQ(ListSelection(), (std::vector<int>{1, 4}));
  EXPECT_EQ(list_.GetFocusedItem(), 1);
  // The list reports its selection through a posted message, so an echo would only arrive once the
  // queue is worked off. The counter is therefore read again after pumping.
  Pump();
  EXPECT_EQ(counter->count, 1) << "the list did not hand the model's selection back";
  // List to model, through the posted message.
  list_.DeselectItem(1);
  // The model still has the old selection at this point; the two changes reach it when the posted
  // message is handled.
  list_.SelectItem(2);
  Pump();
  EXPECT_EQ(ModelSelection(), (std::vector<int>{2, 4}));
  const int after = counter->count;
  // A second round would show an answer from the model that sets off another change.
  Pump();
  EXPECT_EQ(counter->count, after);
  // A click selects one row the usual way and reaches the model.
  CRect r;
  list_.GetItemRect(5, &r, LVIR_BOUNDS);
  list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 20, r.CenterPoint().y));
  list_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.left + 20, r.CenterPoint().y));
  Pump();
  EXPECT_EQ(ModelSelection(), (std::vector<int>{5}));
  // The counter belongs to this test alone, so it is taken off the model before its pointer goes
  // out of scope.
  model_->Detach(counter.Get());
}

// ---- renaming ----

TEST_F(DetailsList, RenamingEditsTheTargetCellAndDeliversTheTextOnce) {
  MakeList(4);
  model_->SelectOnly(2);
  list_.SendMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
  // The box is a part of the list and is used again for each edit. Its window handle is null while
  // no edit is going on, which the checks below rely on.
  CZRListCtrlEditBox& box = list_.GetEditBox();
  ASSERT_NE(box.m_hWnd, nullptr);
  EXPECT_EQ(list_.GetEditedRow(), 2);
  EXPECT_EQ(list_.GetEditedColumn(), 1);
  CString text;
  box.GetWindowText(text);
  EXPECT_EQ(std::string(text), "clip02.mp4");
  int start = -1, end = -1;
  box.GetSel(start, end);
  EXPECT_EQ(start, text.GetLength()) << "caret at the end, nothing selected";
  CRect cell, edit;
  list_.GetSubItemRect(2, 1, LVIR_BOUNDS, cell);
  box.GetWindowRect(&edit);
  list_.ScreenToClient(&edit);
  EXPECT_EQ(edit.left, cell.left);
  box.SetWindowText("renamed.mp4");
  // Return delivers the text within the call, so the new target can be read without pumping; only
  // the closing of the box is posted.
  box.SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(std::string(Target(2)), "renamed.mp4");
  // The focus loss that follows does not deliver it again.
  Bag(model_->GetAt(2))->AddString("target", "changed meanwhile");
  // Sent by hand while the box is still open. A second delivery would put "renamed.mp4" back over
  // the text changed in the line above.
  box.SendMessage(WM_KILLFOCUS, 0, 0);
  Pump();
  EXPECT_EQ(box.m_hWnd, nullptr) << "closed by the posted WM_CLOSE";
  EXPECT_EQ(std::string(Target(2)), "changed meanwhile");

  // Escape drops the text.
  list_.SendMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
  ASSERT_NE(box.m_hWnd, nullptr);
  box.SetWindowText("dropped.mp4");
  box.SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  EXPECT_EQ(std::string(Target(2)), "changed meanwhile");

  // Scrolling ends the edit and keeps the text.
  list_.SendMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
  ASSERT_NE(box.m_hWnd, nullptr);
  box.SetWindowText("scrolled.mp4");
  // One wheel notch down. The cell would move away from under the box, so the edit ends here and
  // its text is kept, unlike after Escape.
  list_.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
  Pump();
  EXPECT_EQ(std::string(Target(2)), "scrolled.mp4");
}

TEST_F(DetailsList, RenamingPicksItsRowAndNeedsAText) {
  MakeList(5);
  CZRIntArray picks;
  // Row 3 is neither the first nor the last one added, so only a choice by the highest row number
  // gives 3.
  for (int i : {0, 3, 1}) picks.Add(i);
  model_->SetSelection(picks, TRUE);
  // Taking over the model's selection also sets the focused row, and that would decide which row
  // is edited. It is cleared so that the choice falls back to the selection.
  list_.SetFocusedItem(-1);
  list_.SendMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
  EXPECT_EQ(list_.GetEditedRow(), 3) << "the highest selected row without a focused one";
  list_.GetEditBox().SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  model_->SelectOnly(4);
  Bag(model_->GetAt(4))->AddString("target", "");
  list_.SendMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
  EXPECT_EQ(list_.GetEditBox().m_hWnd, nullptr) << "an empty cell opens no editor";
  // Hidden editable column: nothing.
  list_.SetEditableColumn(3);
  list_.ShowColumn(3, FALSE);
  model_->SelectOnly(1);
  list_.SendMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
  EXPECT_EQ(list_.GetEditBox().m_hWnd, nullptr);
}

TEST_F(DetailsList, ARefusedNameIsShownInAMessageAndTheProgramGoesOn) {
  MakeList(3);
  model_->SelectOnly(0);
  list_.SendMessage(WM_COMMAND, ID_ZR_ITEMS_53101);
  ASSERT_NE(list_.GetEditBox().m_hWnd, nullptr);
  list_.GetEditBox().SetWindowText("bad/name.mp4");
  // Return hands the name to the item, which refuses it. The refusal must end as one message box,
  // recorded in boxes_, with the old target kept and the list window still alive.
  list_.GetEditBox().SendMessage(WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "The target name is not valid");
  EXPECT_EQ(std::string(Target(0)), "clip00.mp4");
  EXPECT_TRUE(::IsWindow(list_.m_hWnd));
}

// ---- keys ----

TEST_F(DetailsList, KeysPostTheItemCommands) {
  MakeList(4);
  model_->SelectOnly(1);
  MSG msg{};
  msg.hwnd = list_.m_hWnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_DELETE;
  // TRUE means the key was used up and goes no further. The command is only posted, so the task is
  // removed by the Pump that follows.
  EXPECT_TRUE(list_.PreTranslateMessage(&msg));
  Pump();
  EXPECT_EQ(model_->GetCount(), 3);
  msg.wParam = VK_F2;
  EXPECT_TRUE(list_.PreTranslateMessage(&msg));
  Pump();
  EXPECT_NE(list_.GetEditBox().m_hWnd, nullptr);
  // Delete typed into the editor edits the name and removes no task.
  MSG inEditor = msg;
  // The message now names the edit box as its window. The list sees it too, but must leave it
  // alone and return FALSE.
  inEditor.hwnd = list_.GetEditBox().m_hWnd;
  inEditor.wParam = VK_DELETE;
  EXPECT_FALSE(list_.PreTranslateMessage(&inEditor));
  Pump();
  EXPECT_EQ(model_->GetCount(), 3);
  list_.GetEditBox().SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  EXPECT_EQ(::GetFocus(), list_.m_hWnd) << "the keys go back to the list";
  // Ctrl+A selects every row and still reaches the list control.
  win32::SetKeyDown(VK_CONTROL, true);
  // Ctrl is held down through the key state, which the list has to ask for, since WM_KEYDOWN for
  // the letter does not carry it.
  msg.wParam = 'A';
  EXPECT_FALSE(list_.PreTranslateMessage(&msg));
  // Released at once, because the key state would otherwise stay on for later tests.
  win32::SetKeyDown(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(ModelSelection(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(ListSelection(), (std::vector<int>{0, 1, 2}));
  // Without item commands the keys pass.
  list_.EnableItemCommands(FALSE);
  msg.wParam = VK_DELETE;
  EXPECT_FALSE(list_.PreTranslateMessage(&msg));
}

// ---- dragging ----

TEST_F(DetailsList, DraggingTheSelectionBelowTheLastRowMovesItToTheEnd) {
  MakeList(5);
  // Held so that the end can compare the item itself and not just its text.
  SmartPtr<IZREnumeratedItem> moved = model_->GetAt(1);
  model_->SelectOnly(1);
  NMLISTVIEW nm{};
  nm.hdr.hwndFrom = list_.m_hWnd;
  nm.hdr.idFrom = 300;
  nm.hdr.code = LVN_BEGINDRAG;
  nm.iItem = 1;
  // The control tells its parent about the start of a drag, so the notice is sent there and the
  // parent has to pass it back to the list.
  parent_.SendMessage(WM_NOTIFY, 300, reinterpret_cast<LPARAM>(&nm));
  EXPECT_TRUE(list_.IsDragging());
  CRect row3;
  list_.GetItemRect(3, &row3, LVIR_BOUNDS);
  CPoint at(row3.left + 30, row3.CenterPoint().y);
  CPoint screen = at;
  list_.ClientToScreen(&screen);
  // The cursor and the message's point are set to the same place, so the row found does not depend
  // on which of them the list reads.
  SetCursorPos(screen.x, screen.y);
  list_.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  EXPECT_EQ(list_.GetItemState(3, LVIS_DROPHILITED), static_cast<UINT>(LVIS_DROPHILITED));
  CRect last;
  list_.GetItemRect(4, &last, LVIR_BOUNDS);
  CPoint below(30, last.bottom + 40);
  screen = below;
  list_.ClientToScreen(&screen);
  SetCursorPos(screen.x, screen.y);
  // The release is 40 pixels below the last row, where no row is found. The item then goes behind
  // the last one, from index 1 to index 4, and the mark on row 3 is cleared.
  list_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(below.x, below.y));
  EXPECT_FALSE(list_.IsDragging());
  EXPECT_EQ(list_.GetItemState(3, LVIS_DROPHILITED), 0u);
  EXPECT_EQ(model_->GetAt(4).Get(), moved.Get());
}

TEST_F(DetailsList, FilesDroppedFromAFolderLandAtTheMarkedRow) {
  MakeList(4);
  FileDropTarget target(
      model_.Get(),
      [this](POINT pt) {
        // The drop target gives a screen point, while ItemFromCursor reads the cursor, so the
        // cursor is moved there first.
        SetCursorPos(pt.x, pt.y);
        return list_.ItemFromCursor(TRUE);
      },
      [this](int row) { list_.SetDropHilite(row); });
  ASSERT_EQ(RegisterDragDrop(list_.m_hWnd, &target), S_OK);
  CRect row2;
  list_.GetItemRect(2, &row2, LVIR_BOUNDS);
  DropFiles(list_.m_hWnd, QPoint(row2.left + 40, row2.CenterPoint().y), {"/media/in/first.avi", "/media/in/second.mov"},
            [&] { EXPECT_EQ(list_.GetItemState(2, LVIS_DROPHILITED), static_cast<UINT>(LVIS_DROPHILITED)); });
  // The target lives on this function's stack, so the window must let go of it before the function
  // ends.
  RevokeDragDrop(list_.m_hWnd);
  // Four tasks and two files make six. The files go in before the marked row 2 in the order given,
  // so they end up as rows 2 and 3.
  ASSERT_EQ(model_->GetCount(), 6);
  EXPECT_EQ(std::string(Bag(model_->GetAt(2))->GetValueText("name")), "/media/in/first.avi");
  EXPECT_EQ(std::string(Bag(model_->GetAt(3))->GetValueText("name")), "/media/in/second.mov");
  EXPECT_EQ(list_.GetItemCount(), 6);
  EXPECT_EQ(list_.GetItemState(2, LVIS_DROPHILITED), 0u);
}

// ---- columns dialog ----

// The dialog with a script run once it is up: presses, check changes, then OK or Cancel.
class ScriptedDetailsDlg : public CQVCONVListViewDetailsDlg {
 public:
  using CQVCONVListViewDetailsDlg::CQVCONVListViewDetailsDlg;
  // Runs inside OnInitDialog and has to see to the closing of the dialog, since DoModal does not
  // return before that.
  std::function<void(CQVCONVListViewDetailsDlg*, CListCtrl*)> m_script;
  std::vector<std::string> m_items;
  std::vector<int> m_checks;

 protected:
  BOOL OnInitDialog() override {
    const BOOL r = CQVCONVListViewDetailsDlg::OnInitDialog();
    // The texts and check marks are noted before the script runs, so they show the dialog as it
    // opened, whatever the case does to it afterwards.
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
      m_items.emplace_back(static_cast<const char*>(m_list.GetItemText(i, 0)));
      m_checks.push_back(m_list.GetCheck(i) ? 1 : 0);
    }
    m_script(this, &m_list);
    return r;
  }
};

TEST_F(DetailsList, TheColumnsDialogKeepsAlwaysVisibleColumnsTicked) {
  CStringArray titles;
  CArray<int, int> visible, always;
  for (const ColumnDef& c : kColumns) {
    titles.Add(c.title);
    visible.Add(c.visible);
    always.Add(c.always);
  }
  struct Case {
    const char* what;
    UINT button;   // pressed first (0: none)
    int toggle;    // item whose check is flipped (-1: none)
    UINT close;
    std::vector<int> want;
  };
  // The starting flags, equal to the visible column of kColumns. Cases that change nothing, or are
  // cancelled, must give them back.
  const std::vector<int> before = {1, 1, 0, 1, 0, 0, 0, 1, 0, 1};
  const Case cases[] = {
      {"none", IDC_ZR_DETAILS_SELECT_NONE, -1, IDOK, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"all", IDC_ZR_DETAILS_SELECT_ALL, -1, IDOK, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"toggle always", 0, 0, IDOK, before},
      {"toggle contents", 0, 2, IDOK, {1, 1, 1, 1, 0, 0, 0, 1, 0, 1}},
      {"cancel", IDC_ZR_DETAILS_SELECT_NONE, -1, IDCANCEL, before},
  };
  for (const Case& c : cases) {
    CArray<int, int> flags;
    // Each case works on a fresh copy, because OK writes the choice into the array given to the
    // dialog.
    flags.Copy(visible);
    ScriptedDetailsDlg dlg(titles, flags, always, &parent_);
    dlg.m_script = [&](CQVCONVListViewDetailsDlg* d, CListCtrl* list) {
      if (c.button != 0) d->SendMessage(WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED));
      // For item 0, "Source", the flip must not last: the expected flags are the same as before.
      if (c.toggle >= 0) list->SetCheck(c.toggle, !list->GetCheck(c.toggle));
      // Posted and not sent, because the dialog is still being set up here; the button is handled
      // once its message loop runs.
      d->PostMessage(WM_COMMAND, MAKEWPARAM(c.close, BN_CLICKED));
    };
    EXPECT_EQ(dlg.DoModal(), static_cast<INT_PTR>(c.close)) << c.what;
    std::vector<int> got(flags.GetData(), flags.GetData() + flags.GetSize());
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(dlg.m_items[0], "Source (always visible)");
    EXPECT_EQ(dlg.m_items[1], "Target (always visible)");
    EXPECT_EQ(dlg.m_items[2], "Contents");
    EXPECT_EQ(dlg.m_checks, before);
  }
  // Inconsistent or empty arrays are refused.
  CArray<int, int> shortFlags;
  // One flag for ten titles. The constructor throws on arrays that do not match, so no dialog
  // window is ever made.
  shortFlags.Add(1);
  EXPECT_THROW(CQVCONVListViewDetailsDlg(titles, shortFlags, always), CZRInvalidArgumentException);
  CStringArray none;
  CArray<int, int> empty;
  EXPECT_THROW(CQVCONVListViewDetailsDlg(none, empty, empty), CZRInvalidArgumentException);
}

TEST_F(DetailsList, TheHeaderMenusColumnsEntryAppliesTheDialogsChoice) {
  MakeList(2);
  // Called by the parent on WM_APP. By then the dialog is open, so it can be found by its title
  // and worked like a user would.
  parent_.m_onApp = [] {
    HWND dlg = ::FindWindowA(nullptr, "Tasks List Columns Dialog");
    ASSERT_NE(dlg, nullptr);
    ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_ZR_DETAILS_SELECT_NONE, BN_CLICKED), 0);
    // Item 8 is "Time Elapsed". After "none" only the two always visible columns are ticked, so
    // the result is these two and this one.
    ListView_SetCheckState(::GetDlgItem(dlg, IDC_ZR_DETAILS_LIST), 8, TRUE);
    ::PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  };
  // Posted before the dialog opens, since the next call only returns once it is closed. The
  // message waits in the queue until the dialog's own loop takes it out.
  parent_.PostMessage(WM_APP);
  list_.SendMessage(WM_COMMAND, ID_ZR_COLUMNS_DIALOG);
  EXPECT_EQ(HeaderTitles(list_), (std::vector<std::string>{"Source", "Target", "Time Elapsed"}));
}

TEST_F(DetailsList, TheDialogTemplateHasItsControlsInTabOrder) {
  LPCDLGTEMPLATE t = CQVCONVListViewDetailsDlg::GetTemplate();
  EXPECT_EQ(t->cx, 165);
  EXPECT_EQ(t->cy, 211);
  EXPECT_STREQ(t->title, "Tasks List Columns Dialog");
  std::vector<int> ids;
  // Controls with the id 0xFFFF, which nobody addresses, are written as -1. The order of the items
  // in the template is the tab order, so the whole list is compared and not just its contents.
  for (int i = 0; i < t->cdit; ++i) ids.push_back(t->items[i].id == 0xFFFF ? -1 : t->items[i].id);
  EXPECT_EQ(ids, (std::vector<int>{-1, -1, 1010, 1015, 1014, -1, IDOK, IDCANCEL, 57670}));
}

}  // namespace
