// "ListBox" (and "ComboLBox", the drop-down list of a combo box): strings or owner-drawn items with
// their data, single, multiple or extended selection, sorting and scrolling.
#include <QFontMetrics>

#include "controls.h"
#include "controls_list.h"

namespace zr::ui::controls {

namespace {

// Holds a list's items and turns window messages into edits, selection changes and scrolling.
// Insert, Delete and Reset keep cur_, caret_ and anchor_ in step with items_ and finish in
// Changed, which updates the bars and repaints. A single selection lives in cur_, while multiple
// and extended lists use the selected flag of the items. Keys and most clicks go through
// MoveCaret, which notifies the parent; the LB_ selection messages write the state directly and
// send no notification. Painting and hit testing both measure from top_.
class ListBox final : public Control {
 public:
  ListBox(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs), bars_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  bool Multiple() const { return (Style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  bool OwnerDraw() const { return (Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  // When this is false, the lParam of the add, insert and find messages is the item's data itself
  // and not a string pointer.
  bool HasStrings() const { return !OwnerDraw() || (Style() & LBS_HASSTRINGS); }
  int ItemHeight(int index) const;
  int DefaultHeight() const;
  QRect View() const { return bars_.Inner(Client()); }
  QRect ItemRect(int index) const;
  int ItemAt(QPoint at) const;  // -1: none
  void UpdateBars();
  void SetTop(int top);
  void EnsureVisible(int index);
  void Changed();
  int Insert(int at, const std::u16string& text, ULONG_PTR data);
  LRESULT Delete(int index);
  void Reset();
  void SelectOnly(int index);
  void SelectRange(int from, int to, bool on);
  void NotifySel() {
    if (Style() & LBS_NOTIFY) Command(LBN_SELCHANGE);
  }
  void MoveCaret(int to, bool shift, bool ctrl);
  void Measure(ListItem& item, int index);
  void DeleteItemNotice(const ListItem& item, int index);
  std::u16string ArgText(LPARAM lParam) const;

  std::vector<ListItem> items_;
  int top_ = 0;
  int caret_ = -1;   // the focused item
  int anchor_ = -1;  // where an extended selection starts
  int cur_ = -1;     // single selection
  // Row height from WM_MEASUREITEM or LB_SETITEMHEIGHT; 0 means it follows the font.
  int fixedHeight_ = 0;
  // A single-selection drag is in progress with the mouse captured.
  bool tracking_ = false;
  // Cleared by WM_SETREDRAW; Changed then still updates the bars but doesn't repaint.
  bool redraw_ = true;
  int horizontalExtent_ = 0;
  OwnScrollBars bars_;
};

int ListBox::DefaultHeight() const {
  if (fixedHeight_ > 0) return fixedHeight_;
  return QFontMetrics(Font()).height() + 1;
}

// An index outside the list gets the default height, which ItemRect needs when it is asked for row
// 0 of an empty list.
int ListBox::ItemHeight(int index) const {
  if ((Style() & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < int(items_.size()) && items_[size_t(index)].height > 0)
    return items_[size_t(index)].height;
  return DefaultHeight();
}

// Sums the heights between top_ and index, since rows may differ. Rows above the top get negative
// offsets: with 20-pixel rows and top_ 3, row 1 starts 40 pixels above the view.
QRect ListBox::ItemRect(int index) const {
  QRect v = View();
  int y = 0;
  if (index >= top_)
    for (int i = top_; i < index; ++i) y += ItemHeight(i);
  else
    for (int i = index; i < top_; ++i) y -= ItemHeight(i);
  return QRect(v.left(), v.top() + y, v.width(), ItemHeight(index));
}

// Walks down from top_ with the heights ItemRect uses. The empty space below the last item also
// gives -1.
int ListBox::ItemAt(QPoint at) const {
  QRect v = View();
  if (!v.contains(at)) return -1;
  int y = v.top();
  for (int i = top_; i < int(items_.size()); ++i) {
    int h = ItemHeight(i);
    if (at.y() < y + h) return i;
    y += h;
    if (y > v.bottom()) break;
  }
  return -1;
}

void ListBox::UpdateBars() {
  if (ScrollState* s = ScrollStateOf(hwnd(), SB_VERT)) {
    s->min = 0;
    s->max = std::max(int(items_.size()) - 1, 0);
    // The bar counts in items, so the page is the number of default-height rows that fit, also
    // when heights vary. SetTop and the paging code use the same formula and must stay in step
    // with it.
    s->page = UINT(std::max(1, View().height() / std::max(DefaultHeight(), 1)));
    s->pos = top_;
    s->Clamp();
  }
}

void ListBox::SetTop(int top) {
  // The highest top that still fills the view: 10 items with 5 rows visible give 5. Callers can
  // therefore pass values out of range, as SB_BOTTOM does with the item count.
  int last = std::max(0, int(items_.size()) - std::max(1, View().height() / std::max(DefaultHeight(), 1)));
  top = std::max(0, std::min(top, last));
  if (top == top_) return;
  top_ = top;
  UpdateBars();
  Invalidate();
}

void ListBox::EnsureVisible(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  if (index < top_) {
    SetTop(index);
    return;
  }
  QRect v = View(), r = ItemRect(index);
  while (r.bottom() > v.bottom() && top_ < index) {
    SetTop(top_ + 1);
    // ItemRect measures from top_, so the rectangle is stale after each SetTop.
    r = ItemRect(index);
  }
}

void ListBox::Changed() {
  UpdateBars();
  if (redraw_) Invalidate();
}

// Asks the parent for a height: once for the whole list when heights are fixed, stored in
// fixedHeight_, or per item when they vary, stored in the item.
void ListBox::Measure(ListItem& item, int index) {
  if (!OwnerDraw()) return;
  bool variable = Style() & LBS_OWNERDRAWVARIABLE;
  // The common height is already known, from an earlier answer or from LB_SETITEMHEIGHT.
  if (!variable && fixedHeight_ > 0) return;
  MEASUREITEMSTRUCT mis{};
  mis.CtlType = ODT_LISTBOX;
  mis.CtlID = Id();
  mis.itemID = variable ? UINT(index) : 0;
  // Filled in beforehand so that a parent that leaves the field alone, or a missing parent, yields
  // the default height.
  mis.itemHeight = UINT(DefaultHeight());
  mis.itemWidth = UINT(Client().width());
  mis.itemData = item.data;
  if (HWND parent = GetParent(hwnd())) SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  // A stored 0 would mean "use the list's height", so the answer is raised to at least 1.
  if (variable) item.height = int(std::max<UINT>(mis.itemHeight, 1));
  else fixedHeight_ = int(std::max<UINT>(mis.itemHeight, 1));
}

// Owner-drawn lists report each removed item with its data, so the parent can release what the
// data refers to.
void ListBox::DeleteItemNotice(const ListItem& item, int index) {
  if (!OwnerDraw()) return;
  DELETEITEMSTRUCT dis{};
  dis.CtlType = ODT_LISTBOX;
  dis.CtlID = Id();
  dis.itemID = UINT(index);
  dis.hwndItem = hwnd();
  dis.itemData = item.data;
  if (HWND parent = GetParent(hwnd())) SendMessageW(parent, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

int ListBox::Insert(int at, const std::u16string& text, ULONG_PTR data) {
  // An index out of range, including -1, appends.
  if (at < 0 || at > int(items_.size())) at = int(items_.size());
  ListItem item;
  item.text = text;
  item.data = data;
  items_.insert(items_.begin() + at, item);
  // Measures the element inside the vector, not the local copy, because the height is written into
  // it.
  Measure(items_[size_t(at)], at);
  // Positions at or behind the new item move along with their items: with cur_ 2, an insert at 1
  // makes it 3 and an insert at 3 leaves it. An unset -1 is below every valid at and stays.
  if (cur_ >= at) ++cur_;
  if (caret_ >= at) ++caret_;
  if (anchor_ >= at) ++anchor_;
  Changed();
  return at;
}

LRESULT ListBox::Delete(int index) {
  if (index < 0 || index >= int(items_.size())) return LB_ERR;
  // Sent before the erase, so the item is still in the list under this index while the parent
  // handles the message.
  DeleteItemNotice(items_[size_t(index)], index);
  items_.erase(items_.begin() + index);
  // After deleting index 2, a position of 5 becomes 4, 2 becomes -1 and 1 stays.
  auto shift = [&](int& v) {
    if (v == index) v = -1;
    else if (v > index) --v;
  };
  shift(cur_);
  shift(caret_);
  shift(anchor_);
  // Keeps top_ on an existing item when the tail of the list was removed.
  if (top_ > 0 && top_ >= int(items_.size())) top_ = int(items_.size()) - 1;
  Changed();
  return LRESULT(items_.size());
}

void ListBox::Reset() {
  // The notices go out while the items still exist; only then is the list emptied.
  for (size_t i = 0; i < items_.size(); ++i) DeleteItemNotice(items_[i], int(i));
  items_.clear();
  top_ = 0;
  cur_ = caret_ = anchor_ = -1;
  Changed();
}

// An index that matches no item, such as -1, clears every flag.
void ListBox::SelectOnly(int index) {
  for (size_t i = 0; i < items_.size(); ++i) items_[i].selected = int(i) == index;
  Invalidate();
}

// Accepts the ends in either order and clips them to the list, so 4 to 2 sets items 2, 3 and 4.
void ListBox::SelectRange(int from, int to, bool on) {
  if (from > to) std::swap(from, to);
  for (int i = std::max(from, 0); i <= to && i < int(items_.size()); ++i) items_[size_t(i)].selected = on;
  Invalidate();
}

// Moves the focused item on behalf of the user and adjusts the selection by the list's style and
// the modifier keys. The target is clamped, so stepping past either end stays on the end item.
void ListBox::MoveCaret(int to, bool shift, bool ctrl) {
  if (items_.empty()) return;
  to = std::max(0, std::min(to, int(items_.size()) - 1));
  // Without selection only the focused item moves, and the parent hears nothing.
  if (Style() & LBS_NOSEL) {
    caret_ = to;
    EnsureVisible(to);
    Invalidate();
    return;
  }
  if (!Multiple()) {
    // Compared before cur_ is overwritten, so the parent is notified only when the selection
    // really moves.
    bool changed = cur_ != to;
    cur_ = caret_ = to;
    EnsureVisible(to);
    Invalidate();
    if (changed) NotifySel();
    return;
  }
  caret_ = to;
  if (Style() & LBS_EXTENDEDSEL) {
    // Shift selects from the anchor, which stays put: with anchor 2, moving to 5 selects 2 to 5,
    // and moving back to 3 leaves 2 to 3. Adding Ctrl keeps the flags set elsewhere; Ctrl alone
    // moves only the caret.
    if (shift) {
      if (anchor_ < 0) anchor_ = to;
      if (!ctrl) SelectRange(0, int(items_.size()) - 1, false);
      SelectRange(anchor_, to, true);
    } else if (!ctrl) {
      anchor_ = to;
      SelectOnly(to);
    }
  }
  EnsureVisible(to);
  Invalidate();
  NotifySel();
}

std::u16string ListBox::ArgText(LPARAM lParam) const {
  // Here lParam is item data, and reading it as a string would follow an arbitrary value as a
  // pointer.
  if (!HasStrings()) return std::u16string();
  return ArgString(lParam);
}

LRESULT ListBox::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  int count = int(items_.size());
  // The cast to int turns WPARAM(-1) into a negative number, which is rejected.
  auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < count; };
  switch (msg) {
    case WM_NCCREATE: {
      LRESULT r = Control::Handle(msg, wParam, lParam);
      // A fixed height is asked for once, during creation. The probe item can be dropped because
      // Measure stores the result in fixedHeight_; variable heights are asked for as items are
      // inserted.
      if (OwnerDraw() && !(Style() & LBS_OWNERDRAWVARIABLE)) {
        ListItem probe;
        Measure(probe, 0);
      }
      return r;
    }
    case WM_SIZE:
      UpdateBars();
      return 0;
    case WM_SETFONT:
      Control::Handle(msg, wParam, lParam);
      // The default row height comes from Font(), so the bar's page is recomputed once the base
      // class has handled the message.
      Changed();
      return 0;
    case WM_SETREDRAW:
      redraw_ = wParam != 0;
      if (redraw_) Invalidate();
      return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      std::u16string text = ArgText(lParam);
      ULONG_PTR data = HasStrings() ? 0 : ULONG_PTR(lParam);
      int at = msg == LB_INSERTSTRING ? int(wParam) : count;
      // Index -1 passes this check and is appended by Insert; an index equal to the count also
      // appends.
      if (msg == LB_INSERTSTRING && int(wParam) > count) return LB_ERR;
      // Only LB_ADDSTRING sorts; LB_INSERTSTRING keeps the caller's position even with LBS_SORT.
      if (msg == LB_ADDSTRING && (Style() & LBS_SORT)) at = SortedListPosition(items_, text, HasStrings(), *this, ODT_LISTBOX, data);
      return Insert(at, text, data);
    }
    case LB_DELETESTRING:
      return Delete(int(wParam));
    case LB_RESETCONTENT:
      Reset();
      return 0;
    case LB_GETCOUNT:
      return count;
    case LB_GETTEXT:
      if (!valid(wParam)) return LB_ERR;
      if (!HasStrings()) {
        // Lists without strings hand out the item's data in place of text, and report its size as
        // the length.
        if (lParam) *reinterpret_cast<ULONG_PTR*>(lParam) = items_[wParam].data;
        return sizeof(ULONG_PTR);
      }
      if (!lParam) return StringLength(items_[wParam].text);
      return CopyString(items_[wParam].text, lParam);
    case LB_GETTEXTLEN:
      if (!valid(wParam)) return LB_ERR;
      return HasStrings() ? StringLength(items_[wParam].text) : LRESULT(sizeof(ULONG_PTR));
    case LB_GETITEMDATA:
      return valid(wParam) ? LRESULT(items_[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wParam)) return LB_ERR;
      items_[wParam].data = ULONG_PTR(lParam);
      return TRUE;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
      int found = FindListItem(items_, int(wParam), ArgText(lParam), msg == LB_FINDSTRINGEXACT, HasStrings(), ULONG_PTR(lParam));
      // The find messages stop here with the index. So does LB_SELECTSTRING on a
      // multiple-selection list, which changes no selection there.
      if (msg != LB_SELECTSTRING || found < 0 || Multiple()) return found < 0 ? LB_ERR : found;
      cur_ = caret_ = found;
      EnsureVisible(found);
      Invalidate();
      return found;
    }
    case LB_SETCURSEL:
      if (Multiple()) return LB_ERR;
      if (!valid(wParam)) {
        cur_ = -1;
        Invalidate();
        return int(wParam) == -1 ? 0 : LB_ERR;
      }
      cur_ = caret_ = int(wParam);
      EnsureVisible(cur_);
      Invalidate();
      return cur_;
    case LB_GETCURSEL:
      if (Multiple()) return caret_;
      return cur_;
    case LB_SETSEL:
      if (!Multiple()) return LB_ERR;
      // An index of -1 sets or clears the flag of the whole list.
      if (int(lParam) == -1) {
        SelectRange(0, count - 1, wParam != 0);
        return 0;
      }
      if (!valid(WPARAM(lParam))) return LB_ERR;
      items_[size_t(lParam)].selected = wParam != 0;
      caret_ = anchor_ = int(lParam);
      Invalidate();
      return 0;
    case LB_GETSEL:
      if (!valid(wParam)) return LB_ERR;
      return Multiple() ? (items_[wParam].selected ? 1 : 0) : (int(wParam) == cur_ ? 1 : 0);
    case LB_GETSELCOUNT: {
      if (!Multiple()) return LB_ERR;
      int n = 0;
      for (const ListItem& i : items_) n += i.selected;
      return n;
    }
    case LB_GETSELITEMS: {
      if (!Multiple()) return LB_ERR;
      int n = 0;
      auto* out = reinterpret_cast<int*>(lParam);
      // wParam is the number of ints the caller's buffer holds, so writing stops there even if
      // more items are selected.
      for (int i = 0; i < count && n < int(wParam); ++i)
        if (items_[size_t(i)].selected) out[n++] = i;
      return n;
    }
    // The plain message packs both ends into 16-bit halves and takes on or off from wParam. The EX
    // form has full-width ends and uses their order instead: 2 to 5 selects, 5 to 2 deselects the
    // same items.
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX:
      if (!Multiple()) return LB_ERR;
      if (msg == LB_SELITEMRANGE) SelectRange(LOWORD(lParam), HIWORD(lParam), wParam != 0);
      else SelectRange(int(wParam), int(lParam), int(wParam) <= int(lParam));
      return 0;
    case LB_GETTOPINDEX:
      return top_;
    case LB_SETTOPINDEX:
      if (!valid(wParam) && !(count == 0 && wParam == 0)) return LB_ERR;
      SetTop(int(wParam));
      return 0;
    case LB_GETITEMRECT: {
      // Index 0 is accepted for an empty list and yields a row of default height at the top of the
      // view.
      if (!valid(wParam) && !(count == 0 && wParam == 0)) return LB_ERR;
      if (lParam) *reinterpret_cast<RECT*>(lParam) = ToRect(ItemRect(int(wParam)));
      return 1;
    }
    case LB_SETITEMHEIGHT:
      if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
      // Only variable heights belong to an item; otherwise the index is ignored and the height
      // applies to the whole list.
      if (Style() & LBS_OWNERDRAWVARIABLE) {
        if (!valid(wParam)) return LB_ERR;
        items_[wParam].height = LOWORD(lParam);
      } else {
        fixedHeight_ = LOWORD(lParam);
      }
      Changed();
      return 0;
    case LB_GETITEMHEIGHT:
      if ((Style() & LBS_OWNERDRAWVARIABLE) && !valid(wParam)) return LB_ERR;
      return ItemHeight(int(wParam));
    case LB_GETCARETINDEX:
      return caret_;
    case LB_SETCARETINDEX:
      if (!valid(wParam)) return LB_ERR;
      caret_ = int(wParam);
      EnsureVisible(caret_);
      Invalidate();
      return 0;
    case LB_GETANCHORINDEX:
      return anchor_;
    case LB_SETANCHORINDEX:
      if (!valid(wParam)) return LB_ERR;
      anchor_ = int(wParam);
      return 0;
    case LB_ITEMFROMPOINT: {
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      int i = ItemAt(at);
      if (i >= 0) return MAKELONG(i, 0);
      // A high word of 1 says the point hit no item; the low word is then the last index, or 0 for
      // an empty list.
      return MAKELONG(std::max(count - 1, 0), 1);
    }
    case LB_GETHORIZONTALEXTENT:
      return horizontalExtent_;
    case LB_SETHORIZONTALEXTENT:
      horizontalExtent_ = int(wParam);
      return 0;
    case LB_INITSTORAGE:
      items_.reserve(items_.size() + size_t(wParam));
      return LRESULT(items_.capacity());
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_VSCROLL: {
      int page = std::max(1, View().height() / std::max(DefaultHeight(), 1));
      switch (LOWORD(wParam)) {
        case SB_LINEUP: SetTop(top_ - 1); break;
        case SB_LINEDOWN: SetTop(top_ + 1); break;
        case SB_PAGEUP: SetTop(top_ - page); break;
        case SB_PAGEDOWN: SetTop(top_ + page); break;
        case SB_TOP: SetTop(0); break;
        case SB_BOTTOM: SetTop(count); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: SetTop(HIWORD(wParam)); break;
        default: break;
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      // One notch is WHEEL_DELTA, or three rows: with top_ 10, a notch toward the user gives 13.
      // Multiplying before dividing lets half a notch still scroll one row.
      SetTop(top_ - 3 * SHORT(HIWORD(wParam)) / WHEEL_DELTA);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // The scroll bars get the click first; one they handle neither takes the focus nor selects
      // an item.
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      SetFocus(hwnd());
      int i = ItemAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
      if (i < 0) return 0;
      // The first click of the pair has already made the selection, so only the notification is
      // left to send.
      if (msg == WM_LBUTTONDBLCLK) {
        if (Style() & LBS_NOTIFY) Command(LBN_DBLCLK);
        return 0;
      }
      // Only single-selection lists follow the drag; the capture keeps the moves coming when the
      // mouse leaves the window.
      tracking_ = !Multiple();
      if (tracking_) SetCapture(hwnd());
      // A click on a multiple-selection list, or a Ctrl click on an extended one, toggles just
      // this item and makes it the anchor. Ctrl with Shift goes to MoveCaret, which adds a range.
      if (Style() & LBS_MULTIPLESEL) {
        caret_ = anchor_ = i;
        items_[size_t(i)].selected = !items_[size_t(i)].selected;
        Invalidate();
        NotifySel();
      } else if ((Style() & LBS_EXTENDEDSEL) && (wParam & MK_CONTROL) && !(wParam & MK_SHIFT)) {
        caret_ = anchor_ = i;
        items_[size_t(i)].selected = !items_[size_t(i)].selected;
        Invalidate();
        NotifySel();
      } else {
        MoveCaret(i, (wParam & MK_SHIFT) != 0, (wParam & MK_CONTROL) != 0);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      if (tracking_ && (wParam & MK_LBUTTON)) {
        int i = ItemAt(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        // Skipping the current item avoids needless work for moves inside one row; outside the
        // rows i is -1 and the selection stays.
        if (i >= 0 && i != cur_) MoveCaret(i, false, false);
      }
      return 0;
    case WM_LBUTTONUP:
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      if (tracking_) {
        tracking_ = false;
        if (GetCapture() == hwnd()) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Capture can be taken by another window without a button-up arriving here, so the drag ends
      // on this message too.
      tracking_ = false;
      return 0;
    case WM_KEYDOWN: {
      bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
      int from = caret_ < 0 ? 0 : caret_;
      int page = std::max(1, View().height() / std::max(DefaultHeight(), 1));
      switch (wParam) {
        // With no focused item yet, Up and Down both start at item 0.
        case VK_UP: MoveCaret(caret_ < 0 ? 0 : from - 1, shift, ctrl); break;
        case VK_DOWN: MoveCaret(caret_ < 0 ? 0 : from + 1, shift, ctrl); break;
        // Paging keeps one row of overlap: with 5 rows per page, item 10 goes to 6 here and to 14
        // with Page Down.
        case VK_PRIOR: MoveCaret(from - page + 1, shift, ctrl); break;
        case VK_NEXT: MoveCaret(from + page - 1, shift, ctrl); break;
        case VK_HOME: MoveCaret(0, shift, ctrl); break;
        case VK_END: MoveCaret(count - 1, shift, ctrl); break;
        case VK_SPACE:
          if (Multiple() && caret_ >= 0) {
            // Space toggles the item in a multiple-selection list but only ever selects it in an
            // extended one.
            items_[size_t(caret_)].selected = (Style() & LBS_MULTIPLESEL) ? !items_[size_t(caret_)].selected : true;
            anchor_ = caret_;
            Invalidate();
            NotifySel();
          }
          break;
        default: break;
      }
      return 0;
    }
    case WM_CHAR: {
      // Typing a letter goes to the next item that starts with it.
      if (!HasStrings() || wParam < 0x20) return 0;
      std::u16string prefix(1, char16_t(wParam));
      // The search starts after the focused item and wraps, so repeating a letter cycles: in
      // "Anna", "Bob", "Alf" with the caret on 0, "a" goes to 2 and then back to 0.
      int found = FindListItem(items_, caret_, prefix, false, true, 0);
      if (found >= 0) MoveCaret(found, false, false);
      return 0;
    }
    case WM_SETFOCUS:
      if (Style() & LBS_NOTIFY) Command(LBN_SETFOCUS);
      Invalidate();
      return 0;
    case WM_KILLFOCUS:
      if (Style() & LBS_NOTIFY) Command(LBN_KILLFOCUS);
      Invalidate();
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void ListBox::Paint(HDC hdc, const QRect& client) {
  CtlColors colors = CtlColor(WM_CTLCOLORLISTBOX, hdc);
  QColor back = colors.BrushColor(ToQColor(GetSysColor(COLOR_WINDOW)));
  QRect view = View();
  QPalette pal = Palette();
  // This painting pass ends before the rows start, because owner-drawn rows are drawn by the
  // parent on the same hdc.
  Draw(hdc, [&](QPainter& p) {
    if (back.isValid()) p.fillRect(client, back);
    bars_.Draw(p, client, pal);
  });
  bool multiple = Multiple();
  for (int i = top_; i < int(items_.size()); ++i) {
    QRect r = ItemRect(i);
    // Stops at the first row that starts below the view; one that is only partly visible is still
    // drawn.
    if (r.top() > view.bottom()) break;
    const ListItem& item = items_[size_t(i)];
    bool selected = multiple ? item.selected : i == cur_;
    bool focused = Focused() && i == caret_;
    if (OwnerDraw()) {
      DRAWITEMSTRUCT dis{};
      dis.itemID = UINT(i);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (selected ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (Enabled() ? 0 : ODS_DISABLED);
      dis.rcItem = ToRect(r);
      dis.itemData = item.data;
      SendDrawItem(*this, dis, ODT_LISTBOX, hdc);
      continue;
    }
    Draw(hdc, [&](QPainter& p) {
      // Keeps a partly visible last row from running over the scroll bar area.
      p.setClipRect(view);
      p.setFont(Font());
      QColor text = colors.brush ? colors.text : ToQColor(GetSysColor(COLOR_WINDOWTEXT));
      if (selected) {
        p.fillRect(r, ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
        text = ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      // Tested after the selection, so a disabled list shows grey text even on the highlighted
      // row.
      if (!Enabled()) text = ToQColor(GetSysColor(COLOR_GRAYTEXT));
      p.setPen(text);
      QString s = ToQString(item.text);
      // Tabs are replaced in the drawing copy only; the item's text keeps them.
      if (Style() & LBS_USETABSTOPS) s.replace(u'\t', QStringLiteral("    "));
      p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
      if (focused) {
        QStyleOptionFocusRect fr;
        InitOption(fr, r);
        QtStyle()->drawPrimitive(QStyle::PE_FrameFocusRect, &fr, &p, nullptr);
      }
    });
  }
}

}  // namespace

// ListBox itself is local to the unnamed namespace, so this window procedure is how code elsewhere
// reaches it.
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ListBox>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
