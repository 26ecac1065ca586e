// The thumbnails task list driven through its messages: row geometry and its own scroll bar,
// painting by the rows' drawers, the selection with Ctrl, Shift and plain clicks mirrored with
// the model without echo, Shift+arrows, Home and End, hover and the rows' buttons, reordering by
// dragging, dropped files, the item commands, redraw requests and the throttled thumbnail
// requests.
#include <afxwin.h>

#include <gtest/gtest.h>


#include <algorithm>
#include <string>
#include <vector>

#include "task_list_support.h"
#include "ui/drawing_items_list.h"
#include "ui/task_lists.h"
#include "win32/keyboard.h"
#include "win32/system.h"
#include "zr_ui.h"

using namespace tasklists;

namespace {

// Each test drives one list window inside a shown parent and reads the effects from three places:
// the model, the calls its rows' drawers write into log_, and the error boxes caught in boxes_.
// MakeList comes first in a test, since SetUp creates the parent and an empty model but no list
// window.
class ThumbnailsList : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { uitest::Environment::SetUp(); }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "thumbs", WS_OVERLAPPEDWINDOW, CRect(20, 20, 520, 420),
                                 nullptr, 0));
    parent_.ShowWindow(SW_SHOW);
    model_ = new TestCollection;
  }
  // Key state set through SetKeyDown outlives a test, so Shift is released here even when a test
  // stops early. The list's window goes before its model is taken away, and the parent goes after
  // its child.
  void TearDown() override {
    win32::SetKeyDown(VK_SHIFT, false);
    if (list_.m_hWnd != nullptr) list_.DestroyWindow();
    list_.SetModel(nullptr);
    parent_.DestroyWindow();
    Pump();
  }

  // The rows are in the model before the list gets it, so SetModel has to pick up existing items.
  // The log is cleared last, after the pumped messages, so that a test sees just the calls it
  // causes itself. At the default height of 200 four rows of 50 pixels fit.
  void MakeList(int rows, int height = 200) {
    for (int i = 0; i < rows; ++i) model_->Add(MakeTask(i, &log_));
    ASSERT_TRUE(list_.CreateList(&parent_, CRect(0, 0, 300, height), 400));
    list_.SetModel(model_.Get());
    Pump();
    log_.clear();
  }

  // Turns a point inside a row into the client point a mouse message carries. With nothing
  // scrolled, At(1, 30, 10) gives (30, 60), because row 1 starts at 50. The default dy of 25 is
  // the middle of a row.
  LPARAM At(int row, int x = 20, int dy = 25) {
    const CRect r = list_.GetItemRect(row);
    return MAKELPARAM(r.left + x, r.top + dy);
  }
  // Press and release use the same point, so no movement comes between them that could start a
  // drag. The modifier flags go into both messages.
  void Click(int row, UINT keys = 0) {
    list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, At(row));
    list_.SendMessage(WM_LBUTTONUP, keys, At(row));
  }
  // A key as the message loop hands it to the list.
  BOOL Key(UINT vk, UINT message = WM_KEYDOWN) {
    // The message is built by hand and passed straight to PreTranslateMessage, so the key is
    // handled before the call returns. The result tells whether the list consumed it.
    MSG msg{};
    msg.hwnd = list_.m_hWnd;
    msg.message = message;
    msg.wParam = vk;
    return list_.PreTranslateMessage(&msg);
  }
  // The key state is set before the messages, so the list finds Shift down while it handles them.
  // Shift stays down afterwards: later Key calls extend the range too, until ShiftUp.
  void ShiftKey(UINT vk) {
    win32::SetKeyDown(VK_SHIFT, true);
    Key(VK_SHIFT);
    Key(vk);
  }
  void ShiftUp() {
    win32::SetKeyDown(VK_SHIFT, false);
    Key(VK_SHIFT, WM_KEYUP);
  }
  // Sorted, so that the comparisons don't depend on the order in which rows entered the list's
  // set.
  std::vector<int> Set() {
    const CArray<int, int>& s = list_.GetSelectionSet();
    std::vector<int> out(s.GetData(), s.GetData() + s.GetSize());
    std::sort(out.begin(), out.end());
    return out;
  }
  // Reads the flags of the items themselves, not the list's set. Checking both this and Set()
  // shows that the list and the model agree.
  std::vector<int> ModelSelection() {
    std::vector<int> out;
    for (int i = 0; i < model_->GetCount(); ++i)
      if (model_->GetAt(i)->IsSelected()) out.push_back(i);
    return out;
  }
  // Filters the log by the kind of call and keeps its order, so a result gives both which rows
  // were called and in what sequence. Rows come back as text.
  std::vector<std::string> Calls(const char* what) {
    std::vector<std::string> out;
    for (const Call& c : log_)
      if (c.what == what) out.push_back(std::to_string(c.row));
    return out;
  }

  CWnd parent_;
  CZRDrawingItemsListCtrl list_;
  SmartPtr<TestCollection> model_;
  // Shared by the drawers made with its address, so calls from different rows stand in one
  // sequence.
  std::vector<Call> log_;
  BoxCapture boxes_;
};

// ---- geometry and painting ----

TEST_F(ThumbnailsList, AnEmptyListShowsItsTextAndNoScrollBar) {
  MakeList(0);
  EXPECT_FALSE(list_.GetScrollBar().IsWindowVisible());
  const QImage img = Shot(list_.m_hWnd);
  EXPECT_TRUE(Near(PixelOf(img, 3, 3), ZR_TASKLIST_BACKGROUND, 0));
  // The text sits in the middle, in black.
  int top = -1, bottom = -1;
  // Finds the first and the last pixel row holding something dark; the wide tolerance also takes
  // softened glyph edges. Their middle must lie within 4 pixels of 100, half the height of 200.
  // Without any text top stays -1 and the assertion below stops the test.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (Near(PixelOf(img, x, y), RGB(0, 0, 0), 150)) {
        if (top < 0) top = y;
        bottom = y;
      }
  ASSERT_GE(top, 0);
  EXPECT_NEAR((top + bottom) / 2, 100, 4);
  // Keys select nothing.
  list_.SetFocus();
  // The keys count as handled even though there is no row to select.
  for (UINT vk : {VK_UP, VK_DOWN, VK_HOME, VK_END}) EXPECT_TRUE(Key(vk));
  EXPECT_TRUE(Set().empty());
}

TEST_F(ThumbnailsList, RowsAreFiftyPixelsAndOnlyShownRowsAreDrawn) {
  MakeList(3);
  EXPECT_FALSE(list_.GetScrollBar().IsWindowVisible()) << "3 rows fit into 200 pixels";
  EXPECT_EQ(list_.GetScrollBarWidth(), 0);
  // Row 2 starts at 2 * 50 = 100 and takes the full width of 300, since no scroll bar cuts it.
  EXPECT_EQ(list_.GetItemRect(2), CRect(0, 100, 300, 150));
  EXPECT_EQ(list_.HitTest(10, 120), 2);
  EXPECT_EQ(list_.HitTest(10, 160), -1) << "below the last row";
  list_.Invalidate();
  QImage img = Shot(list_.m_hWnd);
  EXPECT_TRUE(Near(PixelOf(img, 10, 125), RGB(255, 255, 255), 0));
  EXPECT_TRUE(Near(PixelOf(img, 10, 175), ZR_TASKLIST_BACKGROUND, 0)) << "below the rows";
  // A drop mark frames its row twice in dark red.
  list_.SetDropHilite(1);
  img = Shot(list_.m_hWnd);
  // The height 75 is the middle of row 1, so these pixels belong to the left side of the frame:
  // columns 0 and 1 are red, column 2 shows the row again.
  EXPECT_TRUE(Near(PixelOf(img, 0, 75), RGB(128, 0, 0), 0));
  EXPECT_TRUE(Near(PixelOf(img, 1, 75), RGB(128, 0, 0), 0));
  EXPECT_TRUE(Near(PixelOf(img, 2, 75), RGB(255, 255, 255), 0));

  // Thirty rows scroll; the drawers see only the shown rows.
  model_->RemoveAll();
  // The list hears of these additions from the model; SetModel is not called again.
  for (int i = 0; i < 30; ++i) model_->Add(MakeTask(i, &log_));
  EXPECT_TRUE(list_.GetScrollBar().IsWindowVisible());
  const int bar = GetSystemMetrics(SM_CXHSCROLL);
  EXPECT_EQ(list_.GetScrollBarWidth(), bar);
  EXPECT_EQ(list_.GetItemRect(0).right, 300 - bar);
  EXPECT_EQ(list_.HitTest(300 - bar + 1, 10), -1) << "over the scroll bar";
  EXPECT_EQ(list_.HitTest(300 - bar, 10), 0) << "the edge counts";
  log_.clear();
  list_.Invalidate();
  Shot(list_.m_hWnd);
  // The view of 200 pixels holds exactly 200 / 50 = 4 rows, so row 4 and those after it must not
  // be asked to draw.
  EXPECT_EQ(Calls("Draw"), (std::vector<std::string>{"0", "1", "2", "3"}));
  // Ensuring row 10 fully visible puts its bottom at the view's bottom; a row above goes to the top.
  list_.EnsureVisible(10, FALSE);
  // Row 10 ends at 11 * 50 = 550; less the view's 200 that makes an offset of 350.
  EXPECT_EQ(list_.GetScrollPosition().y, 11 * 50 - 200);
  EXPECT_TRUE(list_.IsItemFullyVisible(10));
  list_.EnsureVisible(2, TRUE);
  // Row 2 starts at 100, above the offset of 350, so the view moves up just to its top.
  EXPECT_EQ(list_.GetScrollPosition().y, 100);
  // Line and page steps: a tenth of the total, a tenth of that.
  list_.SendMessage(WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(list_.GetScrollBar().m_hWnd));
  EXPECT_EQ(list_.GetScrollPosition().y, 100 + 150);
  list_.SendMessage(WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(list_.GetScrollBar().m_hWnd));
  EXPECT_EQ(list_.GetScrollPosition().y, 100 + 150 + 15);
  list_.SendMessage(WM_VSCROLL, SB_BOTTOM, reinterpret_cast<LPARAM>(list_.GetScrollBar().m_hWnd));
  // The largest offset is the total less the view, 1500 - 200 = 1300, not the total itself.
  EXPECT_EQ(list_.GetScrollPosition().y, 30 * 50 - 200);
  EXPECT_GT(DrawerOf(model_.Get(), 0)->m_scrollNotices, 0) << "the drawers hear the scrolling first";
}

// ---- selection ----

TEST_F(ThumbnailsList, ClicksSelectAndTheModelFollowsWithoutEcho) {
  // Eight rows fill the 400 pixels exactly, so every row can be clicked without scrolling.
  MakeList(8, 400);
  SmartPtr<SelectionCounter> counter = new SelectionCounter;
  model_->Attach(counter.Get());
  Click(2);
  EXPECT_EQ(Set(), (std::vector<int>{2}));
  EXPECT_EQ(ModelSelection(), (std::vector<int>{2}));
  Click(5, MK_CONTROL);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{2, 5}));
  Click(2, MK_CONTROL);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{5}));
  // Shift extends from the anchor (row 0 without one).
  Click(3, MK_SHIFT);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{0, 1, 2, 3}));
  // A plain press on a selected row keeps the others until the release.
  list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(1));
  EXPECT_EQ(Set(), (std::vector<int>{0, 1, 2, 3}));
  list_.SendMessage(WM_LBUTTONUP, 0, At(1));
  EXPECT_EQ(Set(), (std::vector<int>{1}));
  EXPECT_EQ(ModelSelection(), (std::vector<int>{1}));
  // A right press selects too, without the row's drawer.
  log_.clear();
  list_.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, At(6));
  EXPECT_EQ(ModelSelection(), (std::vector<int>{6}));
  EXPECT_TRUE(Calls("Down").empty());
  // The model's own changes come in; the list's own do not come back.
  const int before = counter->count;
  // One change in the model must give exactly one notice. If the list wrote the selection back
  // after taking it over, the counter would rise further.
  model_->SelectOnly(4);
  EXPECT_EQ(counter->count, before + 1);
  EXPECT_EQ(Set(), (std::vector<int>{4}));
  // The selected rows are painted so.
  list_.Invalidate();
  const QImage img = Shot(list_.m_hWnd);
  EXPECT_TRUE(Near(PixelOf(img, 10, 4 * 50 + 25 - list_.GetScrollPosition().y), RGB(40, 90, 200), 0));
  // The counter is detached while both it and the model are still alive.
  model_->Detach(counter.Get());
}

TEST_F(ThumbnailsList, ShiftArrowsHomeAndEndMoveTheSelection) {
  MakeList(10, 600);
  list_.SetFocus();
  // The click selects row 4, which becomes the anchor once Shift goes down. Two steps down then
  // give rows 4 to 6.
  Click(4);
  ShiftKey(VK_DOWN);
  Key(VK_DOWN);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{4, 5, 6}));
  Key(VK_UP);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{4, 5}));
  // The range first shrinks from rows 4 and 5 to row 4 alone, then the second step crosses the
  // anchor and adds row 3.
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{3, 4})) << "above the anchor the range grows upwards";
  Key(VK_HOME);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{0, 1, 2, 3, 4})) << "up to the anchor";
  ShiftUp();
  EXPECT_EQ(list_.GetRangeAnchor(), -1);
  // Without Shift the arrows move one selected row.
  Key(VK_DOWN);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{5}));
  Key(VK_END);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{9}));
  Key(VK_DOWN);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{9})) << "stays on the last row";
  Key(VK_HOME);
  Key(VK_UP);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{0}));
  ShiftKey(VK_END);
  EXPECT_EQ(ModelSelection().size(), 10u);
  ShiftUp();
  // Losing the focus forgets the anchor.
  ShiftKey(VK_SHIFT);
  EXPECT_EQ(list_.GetRangeAnchor(), 0);
  list_.SendMessage(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(list_.GetRangeAnchor(), -1);
}

TEST_F(ThumbnailsList, PageKeysScrollAndArrowsKeepTheSelectionInView) {
  MakeList(40, 200);
  list_.SetFocus();
  Key(VK_END);
  EXPECT_TRUE(list_.IsItemFullyVisible(39));
  Key(VK_HOME);
  EXPECT_EQ(list_.GetScrollPosition().y, 0);
  for (int i = 0; i < 5; ++i) Key(VK_DOWN);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{5}));
  EXPECT_TRUE(list_.IsItemFullyVisible(5));
  list_.SendMessage(WM_VSCROLL, SB_PAGEDOWN, reinterpret_cast<LPARAM>(list_.GetScrollBar().m_hWnd));
  // After five steps down row 5 ends at 300, so the offset is 300 - 200 = 100. A page is a tenth
  // of 40 * 50 = 2000, which adds 200.
  EXPECT_EQ(list_.GetScrollPosition().y, 100 + 200);
}

// ---- hover, buttons, tips ----

TEST_F(ThumbnailsList, HoverFollowsTheMouseAndLeavesOnTheTimersTick) {
  MakeList(3);
  list_.SendMessage(WM_MOUSEMOVE, 0, At(1, 30, 10));
  EXPECT_EQ(list_.GetHoveredRow(), 1);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back().what, "Move");
  EXPECT_EQ(log_.back().pt.x, 30);
  EXPECT_EQ(log_.back().pt.y, 10) << "points are relative to the row";
  list_.SendMessage(WM_MOUSEMOVE, 0, At(2));
  EXPECT_EQ(Calls("Leave"), (std::vector<std::string>{"1"}));
  EXPECT_EQ(list_.GetHoveredRow(), 2);
  // The mouse goes to another window: within one tick the row is left.
  CRect window;
  list_.GetWindowRect(&window);
  // No mouse message tells the list about this move; it has to look at the cursor's position on
  // its timer. OnTick is called directly, so the test doesn't wait for real time.
  SetCursorPos(window.right + 40, window.top + 10);
  log_.clear();
  list_.GetHoverTimer()->OnTick();
  EXPECT_EQ(Calls("Leave"), (std::vector<std::string>{"2"}));
  EXPECT_EQ(list_.GetHoveredRow(), -1);
  log_.clear();
  // The leave is reported once: with no row hovered a further tick calls no drawer.
  list_.GetHoverTimer()->OnTick();
  EXPECT_TRUE(log_.empty());
}

TEST_F(ThumbnailsList, TheRowsButtonsAndTipsGetItemPoints) {
  MakeList(3);
  // The point lies 20 pixels from the right edge of row 1, at x = 280, where the row's button
  // takes the click.
  const LPARAM button = At(1, 300 - 20);
  list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, button);
  list_.SendMessage(WM_LBUTTONUP, 0, button);
  EXPECT_EQ(Calls("Button"), (std::vector<std::string>{"1"}));
  list_.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, At(0));
  EXPECT_EQ(Calls("DblClk"), (std::vector<std::string>{"0"}));
  // Without item commands the drawers hear nothing but painting.
  list_.EnableItemCommands(FALSE);
  log_.clear();
  list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, button);
  list_.SendMessage(WM_LBUTTONUP, 0, button);
  EXPECT_TRUE(Calls("Button").empty());
  EXPECT_EQ(ModelSelection(), (std::vector<int>{1})) << "selection still works";
  UINT id = 0;
  CString text;
  EXPECT_FALSE(list_.GetTipAtCursor(id, text));
  list_.EnableItemCommands(TRUE);
  // Client y = 60 falls into row 1, which spans 50 to 100, and x = 45 comes back in the tip's
  // text.
  CPoint over(45, 60);
  list_.ClientToScreen(&over);
  SetCursorPos(over.x, over.y);
  // The tip depends on the real cursor and the window under it, so it is checked only when the
  // list is what lies at that point.
  if (::WindowFromPoint(over) == list_.m_hWnd) {
    EXPECT_TRUE(list_.GetTipAtCursor(id, text));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(std::string(text), "task 1 at 45");
  }
}

TEST_F(ThumbnailsList, AnErrorOfARowIsShownAndTheListGoesOn) {
  MakeList(3);
  // The drawer of row 1 throws out of the press. The list must show the message once, with no
  // second box for the release, and handle the next click as usual.
  DrawerOf(model_.Get(), 1)->m_throwOnPress = true;
  list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(1));
  list_.SendMessage(WM_LBUTTONUP, 0, At(1));
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "The task cannot be pressed");
  Click(2);
  EXPECT_EQ(ModelSelection(), (std::vector<int>{2}));
}

// ---- commands ----

TEST_F(ThumbnailsList, KeysPostTheItemCommands) {
  MakeList(4);
  list_.SetFocus();
  Click(1);
  log_.clear();
  Key(VK_F2);
  // The key only posts its command, so the row hears of it once the messages are pumped.
  Pump();
  EXPECT_EQ(Calls("Edit"), (std::vector<std::string>{"1"}));
  Key(VK_DELETE);
  Pump();
  EXPECT_EQ(model_->GetCount(), 3);
  EXPECT_EQ(list_.GetItemCount(), 3);
  // Ctrl is taken from the key state, as the message carries only the letter. It is released
  // before the pump, so the list must have recognised the combination in Key already.
  win32::SetKeyDown(VK_CONTROL, true);
  Key('A');
  win32::SetKeyDown(VK_CONTROL, false);
  Pump();
  EXPECT_EQ(ModelSelection(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Set(), (std::vector<int>{0, 1, 2}));
}

// ---- dragging ----

TEST_F(ThumbnailsList, DraggingMovesTheSelectionAndBelowTheRowsToTheEnd) {
  // Four rows end at 200, which leaves an empty strip of 100 pixels to drop into.
  MakeList(4, 300);
  // The item is held by pointer, because its row number changes with each move.
  SmartPtr<IZREnumeratedItem> first = model_->GetAt(0);
  Click(0);
  list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(0));
  // Moving 5 pixels each way from the pressed point is enough to start the drag.
  list_.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(0, 25, 30));
  EXPECT_TRUE(list_.IsDragging());
  list_.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(2));
  EXPECT_EQ(list_.GetDropHilite(), 2);
  list_.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 280));
  EXPECT_EQ(list_.GetDropHilite(), -1);
  list_.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 280));
  EXPECT_FALSE(list_.IsDragging());
  EXPECT_EQ(model_->GetAt(3).Get(), first.Get());
  EXPECT_EQ(ModelSelection(), (std::vector<int>{3})) << "the moved row stays selected";
  // Dropped on a row: the selection goes before it.
  list_.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(3));
  list_.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, At(3, 20, 10));
  // No move over row 1 was sent, so the target row comes from the point of the release.
  list_.SendMessage(WM_LBUTTONUP, 0, At(1));
  EXPECT_EQ(model_->GetAt(1).Get(), first.Get());
}

TEST_F(ThumbnailsList, FilesDroppedFromAFolderLandAtTheMarkedRow) {
  MakeList(3, 300);
  // Drop points arrive in screen coordinates and are converted before the hit test. The second
  // callback lets the target mark a row in the list.
  FileDropTarget target(
      model_.Get(),
      [this](POINT pt) {
        list_.ScreenToClient(&pt);
        return list_.HitTest(pt.x, pt.y);
      },
      [this](int row) { list_.SetDropHilite(row); });
  ASSERT_EQ(RegisterDragDrop(list_.m_hWnd, &target), S_OK);
  // The point's y = 75 lies in row 1. The last argument checks the mark while the drag is still
  // over the list, since the mark is gone after the drop.
  DropFiles(list_.m_hWnd, QPoint(40, 75), {"/media/in/third.mkv"}, [&] { EXPECT_EQ(list_.GetDropHilite(), 1); });
  // The target lives on this function's stack, so it is unregistered before it goes out of scope.
  RevokeDragDrop(list_.m_hWnd);
  ASSERT_EQ(model_->GetCount(), 4);
  EXPECT_EQ(std::string(Bag(model_->GetAt(1))->GetValueText("name")), "/media/in/third.mkv");
  EXPECT_EQ(list_.GetItemCount(), 4);
  EXPECT_EQ(list_.GetDropHilite(), -1);
}

// ---- redraws and thumbnails ----

TEST_F(ThumbnailsList, ARowsRedrawRequestRepaintsOnlyItsDirtyPart) {
  MakeList(3);
  // Painting first empties the update region, so what GetUpdateRect returns below stems from the
  // request alone.
  Shot(list_.m_hWnd);
  RecordingDrawer* drawer = DrawerOf(model_.Get(), 1);
  drawer->m_dirty = RECT{10, 5, 30, 15};
  drawer->NotifyOwner();
  CRect update;
  ASSERT_TRUE(::GetUpdateRect(list_.m_hWnd, &update, FALSE));
  // The dirty part is given relative to the row: row 1 starts at 50, so 5 to 15 becomes 55 to 65.
  EXPECT_EQ(update, CRect(10, 55, 30, 65));
  Shot(list_.m_hWnd);
  drawer->NotifyOwner();
  ASSERT_TRUE(::GetUpdateRect(list_.m_hWnd, &update, FALSE));
  EXPECT_EQ(update, list_.GetItemRect(1)) << "no dirty part: the whole row";
}

TEST_F(ThumbnailsList, EachTickAsksForAtMostOneThumbnailOfTheShownRows) {
  MakeList(12, 200);
  // The ticks are sent by hand. A tick asks from the top until one row starts, and a row that has
  // started declines later, so the five ticks make 1 + 2 + 3 + 4 + 4 = 14 requests.
  for (int round = 0; round < 5; ++round) list_.SendMessage(WM_TIMER, ZR_ITEMS_THUMBNAIL_TIMER);
  // Ticks 1 to 4 each start one of the four shown rows; the fifth asks them all and none starts.
  EXPECT_EQ(Calls("Thumb"), (std::vector<std::string>{"0", "0", "1", "0", "1", "2", "0", "1", "2", "3", "0", "1",
                                                      "2", "3"}));
  log_.clear();
  list_.EnsureVisible(11, FALSE);
  list_.SendMessage(WM_TIMER, ZR_ITEMS_THUMBNAIL_TIMER);
  // The offset is now 12 * 50 - 200 = 400, which shows rows 8 to 11. Row 8 starts at once, so the
  // tick ends there.
  EXPECT_EQ(Calls("Thumb").front(), "8") << "rows out of view are never asked";
  EXPECT_EQ(Calls("Thumb").size(), 1u);
}

// A drawer whose thumbnail request runs the step of another list, or fails.
class NestingDrawer : public RecordingDrawer {
 public:
  using RecordingDrawer::RecordingDrawer;
  // Notes the step flag before anything else, then runs the other list's tick from inside this
  // one, and throws last. It leaves no "Thumb" entry in the log, so any such entry comes from the
  // other list's rows.
  BOOL RequestThumbnail() override {
    m_sawStep = CZRDrawingItemsListCtrl::IsInThumbnailStep();
    if (m_other != nullptr) m_other->SendMessage(WM_TIMER, ZR_ITEMS_THUMBNAIL_TIMER);
    if (m_fail) throw CZRException("Failed to generate thumbnail.");
    return FALSE;
  }
  CWnd* m_other = nullptr;
  bool m_fail = false;
  bool m_sawStep = false;
};

// Keeps its drawer under the concrete type, so the test can reach the nesting fields that the item
// interface doesn't offer.
class NestingItem : public CZREnumeratedItem {
 public:
  explicit NestingItem(std::vector<Call>* log) : m_drawer(new NestingDrawer(log, 50)) {}
  SmartPtr<IZRCustomListItem> GetCustomListItem() override { return m_drawer.Get(); }
  SmartPtr<NestingDrawer> m_drawer;
};

TEST_F(ThumbnailsList, OneListAtATimeAsksForThumbnailsAndAFailureClearsTheStep) {
  MakeList(2);
  SmartPtr<TestCollection> otherModel = new TestCollection;
  SmartPtr<CRefCountImpl2<NestingItem, CZRSafeSubject<CZRSubjectObserver>>> nesting =
      new CRefCountImpl2<NestingItem, CZRSafeSubject<CZRSubjectObserver>>(&log_);
  otherModel->Add(nesting.Get());
  CZRDrawingItemsListCtrl other;
  // Placed at 220, below the first list's 200 pixels, under a child id of its own.
  ASSERT_TRUE(other.CreateList(&parent_, CRect(0, 220, 300, 320), 401));
  other.SetModel(otherModel.Get());
  nesting->m_drawer->m_other = &list_;
  log_.clear();
  other.SendMessage(WM_TIMER, ZR_ITEMS_THUMBNAIL_TIMER);
  EXPECT_TRUE(nesting->m_drawer->m_sawStep);
  EXPECT_TRUE(Calls("Thumb").empty()) << "the first list skipped its step inside the other's";
  // A failure passes on (shown by the window) and leaves the step free.
  nesting->m_drawer->m_other = nullptr;
  nesting->m_drawer->m_fail = true;
  other.SendMessage(WM_TIMER, ZR_ITEMS_THUMBNAIL_TIMER);
  // The flag is shared by all lists; had the exception left it set, no list would ask for
  // thumbnails again. The tick sent to the first list below proves that it can.
  EXPECT_FALSE(CZRDrawingItemsListCtrl::IsInThumbnailStep());
  ASSERT_EQ(boxes_.texts.size(), 1u);
  EXPECT_EQ(boxes_.texts[0], "Failed to generate thumbnail.");
  list_.SendMessage(WM_TIMER, ZR_ITEMS_THUMBNAIL_TIMER);
  EXPECT_EQ(Calls("Thumb"), (std::vector<std::string>{"0"}));
  other.DestroyWindow();
  other.SetModel(nullptr);
}

}  // namespace
