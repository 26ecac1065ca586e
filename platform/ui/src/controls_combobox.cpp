// "ComboBox": a selection field (an edit for CBS_SIMPLE and CBS_DROPDOWN) over a list of items
// that drops down as a popup window ("ComboLBox") or stays below the field (CBS_SIMPLE).
#include <QFontMetrics>
#include <QStyleOptionComboBox>

#include "controls.h"
#include "controls_list.h"

namespace zr::ui::controls {

namespace {

// Child window ids of the parts. The list gets its id only as a child of a CBS_SIMPLE box; the
// popup list is created without one.
constexpr int kComboEditId = 1001;
constexpr int kComboListId = 1000;

class ComboBox;

// The list part: draws the combo box's items and turns the mouse into choices.
class ComboList final : public Control {
 public:
  // The creation parameter is the handle of the owning combo box, which MakeParts passes as the
  // last argument of CreateWindowExW.
  ComboList(HWND hwnd, const CREATESTRUCTW& cs)
      : Control(hwnd, cs), combo_(static_cast<HWND>(cs.lpCreateParams)), bars_(hwnd) {}
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;
  // The rows the list shows at once, and its first row moved to `top` within the items.
  int Rows() const;
  void ScrollTo(int top);
  HWND combo_;

 private:
  OwnScrollBars bars_;
  bool inBars_ = false;  // the scroll bar takes and lets go of the capture the dropped list holds
};

// Holds all the state of the pair: items, selection, highlight and first row. The list window
// keeps no copy and reads and writes these public members, so a change here shows there once the
// list is invalidated.
class ComboBox final : public Control {
 public:
  using Control::Control;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

  // The low two bits of the style are a number, not flags: 1 is CBS_SIMPLE, 2 CBS_DROPDOWN and 3
  // CBS_DROPDOWNLIST. Compare with ==, since testing single bits would mix up the kinds.
  DWORD Kind() const { return Style() & 3; }
  bool OwnerDraw() const { return (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
  // Owner-drawn items without CBS_HASSTRINGS carry only a data value; their text stays empty.
  bool HasStrings() const { return !OwnerDraw() || (Style() & CBS_HASSTRINGS); }
  // Zero or less means no height was set, and the font decides.
  int ItemHeight() const { return itemHeight_ > 0 ? itemHeight_ : QFontMetrics(Font()).height() + 2; }
  // Includes the frame around the text: the explicit heights stored in fieldHeight_ have 6 added
  // to the text height.
  int FieldHeight() const { return fieldHeight_ > 0 ? fieldHeight_ : QFontMetrics(Font()).height() + 8; }
  QRect ButtonRect() const;
  // The list part asks: its items, where the highlight is, and what to do on a choice.
  std::vector<ListItem> items_;
  int hot_ = -1;   // highlighted in the dropped list
  int top_ = 0;    // first item shown in the list
  int cur_ = -1;   // the selection
  void Choose(int index, bool fromList);
  void DrawItem(HDC hdc, int index, const QRect& r, bool selected, bool field);
  void Drop(bool down, bool ok);
  bool dropped_ = false;

 private:
  void MakeParts();
  void SyncEdit();
  void Layout();
  void NotifyChange() { Command(CBN_SELCHANGE); }
  // Without strings the message argument is a data value, not a pointer, and must not be read as
  // text.
  std::u16string ArgText(LPARAM l) const {
    return HasStrings() ? ArgString(l) : std::u16string();
  }
  LRESULT GetText(int index, char16_t* out) const;

  HWND edit_ = nullptr;
  HWND list_ = nullptr;
  // Height of the field and the open list together, not of the list alone.
  int droppedHeight_ = 0;
  // 0 means as wide as the combo box.
  int droppedWidth_ = 0;
  int itemHeight_ = 0;
  int fieldHeight_ = 0;
  // Upper limit on the rows that Drop makes room for.
  int minVisible_ = 30;
  bool extendedUi_ = false;
  // Layout resizes its own window, which brings WM_SIZE and so Layout again; this flag stops the
  // nested call.
  bool layingOut_ = false;
  // Set while the code itself writes to the edit, so that WM_COMMAND does not pass the edit's
  // notifications on as typing.
  bool syncing_ = false;
  std::u16string cue_;
};

QRect ComboBox::ButtonRect() const {
  QRect c = Client();
  int w = 17;
  // QRect::right() is the last column inside, hence the + 1: a client 120 wide gives a button from
  // 103 to 119.
  return QRect(c.right() + 1 - w, 0, w, FieldHeight());
}

void ComboBox::MakeParts() {
  QRect c = Client();
  if (Kind() != CBS_DROPDOWNLIST) {
    DWORD es = WS_CHILD | WS_VISIBLE | ((Style() & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
               ((Style() & CBS_UPPERCASE) ? ES_UPPERCASE : 0) | ((Style() & CBS_LOWERCASE) ? ES_LOWERCASE : 0);
    // The size of 10 by 10 is a placeholder; Layout places the part at the end of this method.
    edit_ = CreateWindowExW(0, u"Edit", u"", es, 0, 0, 10, 10, hwnd(),
                            reinterpret_cast<HMENU>(uintptr_t(kComboEditId)), nullptr, nullptr);
  }
  if (Kind() == CBS_SIMPLE) {
    list_ = CreateWindowExW(0, u"ComboLBox", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 10, 10, hwnd(),
                            reinterpret_cast<HMENU>(uintptr_t(kComboListId)), nullptr, hwnd());
  } else {
    // The popup is created hidden and stays so until Drop shows it. The combo box is passed twice:
    // as the owner window and as the parameter that the list's constructor reads.
    list_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", WS_POPUP | WS_BORDER, 0, 0, 10, 10,
                            hwnd(), nullptr, nullptr, hwnd());
    // The height given at creation covers the list too. It is taken here, before Layout shrinks
    // the window to the field.
    droppedHeight_ = c.height();
  }
  Layout();
}

void ComboBox::Layout() {
  if (layingOut_) return;
  layingOut_ = true;
  QRect c = Client();
  int field = FieldHeight();
  if (Kind() != CBS_SIMPLE && c.height() != field) {
    droppedHeight_ = c.height();
    SetWindowPos(hwnd(), nullptr, 0, 0, c.width(), field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    c = Client();
  }
  if (edit_) {
    // A width of 120 leaves 103 after the button, so the edit gets 99 pixels from x = 3 and ends
    // one pixel before the button. A CBS_SIMPLE box has no button and uses the full width.
    int right = Kind() == CBS_SIMPLE ? c.width() : c.width() - ButtonRect().width();
    MoveWindow(edit_, 3, 3, std::max(right - 4, 1), std::max(field - 6, 1), TRUE);
  }
  // The child list takes what is left below the field, and at least one pixel when nothing is
  // left.
  if (list_ && Kind() == CBS_SIMPLE) MoveWindow(list_, 0, field, c.width(), std::max(c.height() - field, 1), TRUE);
  layingOut_ = false;
}

void ComboBox::SyncEdit() {
  if (!edit_) return;
  // Without a valid selection the edit is emptied.
  std::u16string t = cur_ >= 0 && cur_ < int(items_.size()) ? items_[size_t(cur_)].text : std::u16string();
  // Text put there by a choice is not an edit by the user.
  syncing_ = true;
  SetWindowTextW(edit_, t.c_str());
  // Selects the whole text, so that the next typed character replaces it.
  SendMessageW(edit_, EM_SETSEL, 0, -1);
  syncing_ = false;
}

// Common path for a choice by mouse or keyboard. An index outside the items is ignored, which also
// covers an empty list.
void ComboBox::Choose(int index, bool fromList) {
  if (index < 0 || index >= int(items_.size())) return;
  bool changed = index != cur_;
  cur_ = index;
  hot_ = index;
  SyncEdit();
  Invalidate();
  if (list_) InvalidateRect(list_, nullptr, TRUE);
  // Sent after the selection and the edit are up to date, so a handler that asks for either gets
  // the new values. Choosing the current item again sends nothing.
  if (changed) NotifyChange();
  // Only a pick in the list closes it; a key press changes the selection and leaves an open list
  // open. CBS_SIMPLE has nothing to close and just reports the choice.
  if (fromList && dropped_) Drop(false, true);
  else if (fromList && Kind() == CBS_SIMPLE) Command(CBN_SELENDOK);
}

// Opens or closes the popup; `ok` matters only for closing and tells whether the parent hears of a
// choice or a cancel. Asking for the state it already has does nothing, so no notification is sent
// twice.
void ComboBox::Drop(bool down, bool ok) {
  if (Kind() == CBS_SIMPLE || down == dropped_ || !list_) return;
  if (down) {
    // Goes out before the rows are counted, so items added while it is handled still count towards
    // the size.
    Command(CBN_DROPDOWN);
    RECT r;
    GetWindowRect(hwnd(), &r);
    int rows = std::max(1, std::min(int(items_.size()), minVisible_));
    // Takes the set height less the field, then cuts it to the rows needed plus 2 border pixels.
    // With a set height of 200, a field of 24 and rows of 18, 5 items need 92 pixels and get them;
    // 40 items stay at 176, which shows 9 rows and needs the scroll bar.
    int height = std::max(droppedHeight_ - FieldHeight(), ItemHeight());
    height = std::min(height, rows * ItemHeight() + 2);
    int width = std::max<int>(droppedWidth_, r.right - r.left);
    // The highlight starts on the selection and then follows the mouse without changing it.
    hot_ = cur_;
    top_ = std::max(0, std::min(cur_, int(items_.size()) - rows));
    dropped_ = true;
    // More items than rows: the list gets a scroll bar of its own.
    const bool bar = int(items_.size()) > std::max(1, (height - 2) / std::max(ItemHeight(), 1));
    LONG_PTR listStyle = GetWindowLongPtrW(list_, GWL_STYLE);
    SetWindowLongPtrW(list_, GWL_STYLE, bar ? listStyle | WS_VSCROLL : listStyle & ~LONG_PTR(WS_VSCROLL));
    // Shown below the field without activation, so the focus stays where it was.
    SetWindowPos(list_, HWND_TOP, r.left, r.bottom, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Called once the list has its final size, because the scroll range depends on the rows that
    // fit.
    if (ComboList* l = ControlAs<ComboList>(list_)) l->ScrollTo(top_);
    // With the capture the list also receives clicks outside itself, which is how it learns that
    // it should close.
    SetCapture(list_);
    Invalidate();
    return;
  }
  // Cleared before the capture is released: losing the capture sends WM_CAPTURECHANGED to the
  // list, which would call Drop again as a cancel if this were still set.
  dropped_ = false;
  if (GetCapture() == list_) ReleaseCapture();
  ShowWindow(list_, SW_HIDE);
  // The outcome goes out before CBN_CLOSEUP, so the parent knows of a choice or a cancel when the
  // list closes.
  Command(ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Command(CBN_CLOSEUP);
  Invalidate();
}

// A null `out` asks only for the length. Items without strings hand out the bytes of their data
// value, and the result is that value's size instead of a character count.
LRESULT ComboBox::GetText(int index, char16_t* out) const {
  if (index < 0 || index >= int(items_.size())) return CB_ERR;
  const ListItem& item = items_[size_t(index)];
  if (!HasStrings()) {
    if (out) std::memcpy(out, &item.data, sizeof item.data);
    return sizeof(ULONG_PTR);
  }
  if (!out) return StringLength(item.text);
  return CopyString(item.text, reinterpret_cast<LPARAM>(out));
}

// Draws one item for both the field and the list; `field` tells an owner-drawing parent which of
// them it is. An index of -1, for no selection, is allowed and gives data 0 or empty text.
void ComboBox::DrawItem(HDC hdc, int index, const QRect& r, bool selected, bool field) {
  if (OwnerDraw()) {
    DRAWITEMSTRUCT dis{};
    dis.itemID = UINT(index);
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = (selected ? ODS_SELECTED : 0) | (field ? ODS_COMBOBOXEDIT : 0) | (Enabled() ? 0 : ODS_DISABLED) |
                    (field && Focused() ? ODS_FOCUS : 0);
    dis.rcItem = ToRect(r);
    dis.itemData = index >= 0 && index < int(items_.size()) ? items_[size_t(index)].data : 0;
    SendDrawItem(*this, dis, ODT_COMBOBOX, hdc);
    return;
  }
  QString text = index >= 0 && index < int(items_.size()) ? ToQString(items_[size_t(index)].text) : QString();
  Draw(hdc, [&](QPainter& p) {
    if (selected) p.fillRect(r, ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
    p.setFont(Font());
    p.setPen(ToQColor(GetSysColor(!Enabled() ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)));
    p.drawText(r.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  });
}

LRESULT ComboBox::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  int count = int(items_.size());
  // The cast to int lets -1, passed as a WPARAM, turn negative again and fail the test.
  auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < count; };
  switch (msg) {
    case WM_CREATE:
      if (OwnerDraw()) {
        MEASUREITEMSTRUCT mis{};
        mis.CtlType = ODT_COMBOBOX;
        mis.CtlID = Id();
        // An item id of -1 asks for the height of the field, and the 0 below for that of the
        // items. The same structure serves both, so the first answer is the default for the
        // second: if the parent sets 20 and then leaves the second request alone, the field is 26
        // and the items are 20 high.
        mis.itemID = UINT(-1);
        mis.itemHeight = UINT(QFontMetrics(Font()).height() + 2);
        if (HWND parent = GetParent(hwnd())) SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        fieldHeight_ = int(mis.itemHeight) + 6;
        mis.itemID = 0;
        if (HWND parent = GetParent(hwnd())) SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        itemHeight_ = int(mis.itemHeight);
      }
      MakeParts();
      return 0;
    case WM_DESTROY:
      // The popup is owned, not a child, and is destroyed here; a CBS_SIMPLE list goes away with
      // its parent. The handle is cleared so that later messages leave the list alone.
      if (list_ && Kind() != CBS_SIMPLE) DestroyWindow(list_);
      list_ = nullptr;
      return 0;
    case WM_SIZE:
      Layout();
      return 0;
    case WM_SETFONT:
      if (edit_) SendMessageW(edit_, WM_SETFONT, wParam, lParam);
      if (list_) SendMessageW(list_, WM_SETFONT, wParam, lParam);
      Control::Handle(msg, wParam, lParam);
      Layout();
      return 0;
    case WM_ENABLE:
      if (edit_) EnableWindow(edit_, wParam != 0);
      return Control::Handle(msg, wParam, lParam);
    case WM_SETTEXT:
      if (edit_) return SendMessageW(edit_, WM_SETTEXT, wParam, lParam);
      {
        // A drop-down list has no free text: setting it selects the item that matches exactly, or
        // fails and keeps the selection.
        int found = FindListItem(items_, -1, ArgText(lParam), true, HasStrings(), ULONG_PTR(lParam));
        if (found < 0) return CB_ERR;
        cur_ = found;
        Invalidate();
        return TRUE;
      }
    case WM_GETTEXT:
      if (edit_) return SendMessageW(edit_, WM_GETTEXT, wParam, lParam);
      {
        if (!lParam || !wParam) return 0;
        std::u16string t = valid(WPARAM(cur_)) ? items_[size_t(cur_)].text : std::u16string();
        // One place is kept for the terminator: a text of 5 characters and a buffer of 4 give 3
        // characters, and 3 is returned.
        size_t n = std::min(t.size(), size_t(wParam) - 1);
        std::copy_n(t.begin(), n, reinterpret_cast<char16_t*>(lParam));
        reinterpret_cast<char16_t*>(lParam)[n] = 0;
        return LRESULT(n);
      }
    case WM_GETTEXTLENGTH:
      if (edit_) return SendMessageW(edit_, WM_GETTEXTLENGTH, 0, 0);
      return valid(WPARAM(cur_)) ? LRESULT(items_[size_t(cur_)].text.size()) : 0;
    case WM_COMMAND:
      // Only the edit's notifications are translated into those of a combo box, and not while the
      // code itself is writing the text.
      if (edit_ && reinterpret_cast<HWND>(lParam) == edit_ && !syncing_) {
        switch (HIWORD(wParam)) {
          case EN_CHANGE: Command(CBN_EDITCHANGE); break;
          case EN_UPDATE: Command(CBN_EDITUPDATE); break;
          case EN_SETFOCUS: Command(CBN_SETFOCUS); break;
          case EN_KILLFOCUS:
            // Leaving the edit cancels an open list before the loss of focus is reported.
            if (dropped_) Drop(false, false);
            Command(CBN_KILLFOCUS);
            break;
          default: break;
        }
      }
      return 0;
    // Each part asks its own parent, this window, for colours. The request goes one level up with
    // the combo box's handle in place of the part's.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORLISTBOX:
      // The parts are coloured by the combo box's parent.
      if (HWND parent = GetParent(hwnd())) return SendMessageW(parent, msg, wParam, reinterpret_cast<LPARAM>(hwnd()));
      return 0;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      std::u16string text = ArgText(lParam);
      // With strings the argument was the text and the data starts at 0; without them the argument
      // is itself the data.
      ULONG_PTR data = HasStrings() ? 0 : ULONG_PTR(lParam);
      // Appending is the default. An insert index of -1 keeps it, and CBS_SORT changes the place
      // only for CB_ADDSTRING.
      int at = count;
      if (msg == CB_INSERTSTRING && int(wParam) != -1) {
        if (int(wParam) > count) return CB_ERR;
        at = int(wParam);
      }
      if (msg == CB_ADDSTRING && (Style() & CBS_SORT)) at = SortedListPosition(items_, text, HasStrings(), *this, ODT_COMBOBOX, data);
      ListItem item;
      item.text = text;
      item.data = data;
      items_.insert(items_.begin() + at, item);
      // Keeps the same item selected: with item 2 selected, an insertion at 1 makes it 3. No
      // selection, -1, stays as it is.
      if (cur_ >= at) ++cur_;
      if (list_) InvalidateRect(list_, nullptr, TRUE);
      return at;
    }
    case CB_DELETESTRING:
      if (!valid(wParam)) return CB_ERR;
      if (OwnerDraw()) {
        // Sent before the item is erased, while its index and data still hold.
        DELETEITEMSTRUCT dis{ODT_COMBOBOX, Id(), UINT(wParam), hwnd(), items_[wParam].data};
        if (HWND parent = GetParent(hwnd())) SendMessageW(parent, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      }
      items_.erase(items_.begin() + std::ptrdiff_t(wParam));
      // Deleting the selected item leaves no selection; deleting one before it moves the index
      // down, so 4 becomes 3 when item 2 goes.
      if (cur_ == int(wParam)) cur_ = -1;
      else if (cur_ > int(wParam)) --cur_;
      Invalidate();
      if (list_) InvalidateRect(list_, nullptr, TRUE);
      return LRESULT(items_.size());
    case CB_RESETCONTENT:
      // An owner-drawing parent hears of each item before the list is cleared, so it can release
      // what the data refers to.
      if (OwnerDraw())
        for (size_t i = 0; i < items_.size(); ++i) {
          DELETEITEMSTRUCT dis{ODT_COMBOBOX, Id(), UINT(i), hwnd(), items_[i].data};
          if (HWND parent = GetParent(hwnd())) SendMessageW(parent, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        }
      items_.clear();
      cur_ = hot_ = -1;
      top_ = 0;
      if (edit_) {
        syncing_ = true;
        SetWindowTextW(edit_, u"");
        syncing_ = false;
      }
      Invalidate();
      if (list_) InvalidateRect(list_, nullptr, TRUE);
      return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return cur_;
    case CB_SETCURSEL:
      // An invalid index, such as -1, is the way to clear the selection, and it returns CB_ERR
      // although the clearing was done. No CBN_SELCHANGE is sent here or below, since the program
      // made the change.
      if (!valid(wParam)) {
        cur_ = -1;
        if (edit_) {
          syncing_ = true;
          SetWindowTextW(edit_, u"");
          syncing_ = false;
        }
        Invalidate();
        return CB_ERR;
      }
      cur_ = hot_ = int(wParam);
      SyncEdit();
      Invalidate();
      if (list_) InvalidateRect(list_, nullptr, TRUE);
      return cur_;
    case CB_GETLBTEXT: return GetText(int(wParam), reinterpret_cast<char16_t*>(lParam));
    case CB_GETLBTEXTLEN: return valid(wParam) ? GetText(int(wParam), nullptr) : CB_ERR;
    case CB_GETITEMDATA: return valid(wParam) ? LRESULT(items_[wParam].data) : CB_ERR;
    case CB_SETITEMDATA:
      if (!valid(wParam)) return CB_ERR;
      items_[wParam].data = ULONG_PTR(lParam);
      return TRUE;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
      int found = FindListItem(items_, int(wParam), ArgText(lParam), msg == CB_FINDSTRINGEXACT, HasStrings(), ULONG_PTR(lParam));
      if (found < 0) return CB_ERR;
      // Only CB_SELECTSTRING goes on to select what was found; the two find messages just return
      // the index.
      if (msg == CB_SELECTSTRING) {
        cur_ = found;
        SyncEdit();
        Invalidate();
      }
      return found;
    }
    case CB_SHOWDROPDOWN:
      // Closing by message counts as accepting, so the parent gets CBN_SELENDOK.
      Drop(wParam != 0, true);
      return TRUE;
    case CB_GETDROPPEDSTATE: return dropped_ ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT r;
      GetWindowRect(hwnd(), &r);
      // The rectangle starts at the top of the field and covers field and list, whether or not the
      // list is down.
      r.bottom = r.top + std::max(droppedHeight_, FieldHeight());
      *reinterpret_cast<RECT*>(lParam) = r;
      return TRUE;
    }
    case CB_SETITEMHEIGHT:
      // Index -1 means the field. The 6 pixels of frame are added here and taken off in
      // CB_GETITEMHEIGHT: 18 is stored as 24 and read back as 18.
      if (int(wParam) == -1) fieldHeight_ = int(lParam) + 6;
      else itemHeight_ = int(lParam);
      Layout();
      Invalidate();
      return 0;
    case CB_GETITEMHEIGHT: return int(wParam) == -1 ? FieldHeight() - 6 : ItemHeight();
    case CB_SETEXTENDEDUI:
      extendedUi_ = wParam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI: return extendedUi_ ? TRUE : FALSE;
    case CB_LIMITTEXT:
      if (!edit_) return CB_ERR;
      SendMessageW(edit_, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      if (!edit_) return CB_ERR;
      return SendMessageW(edit_, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
      if (!edit_) return CB_ERR;
      // Start and end arrive packed in one argument as 16-bit halves. The SHORT cast keeps the
      // sign, so 0xFFFF becomes -1, which EM_SETSEL takes as the end of the text.
      SendMessageW(edit_, EM_SETSEL, WPARAM(SHORT(LOWORD(lParam))), LPARAM(SHORT(HIWORD(lParam))));
      return TRUE;
    case CB_GETDROPPEDWIDTH: return droppedWidth_ ? droppedWidth_ : Client().width();
    case CB_SETDROPPEDWIDTH:
      droppedWidth_ = int(wParam);
      return droppedWidth_;
    case CB_GETTOPINDEX: return top_;
    case CB_SETTOPINDEX:
      if (!valid(wParam)) return CB_ERR;
      top_ = int(wParam);
      return CB_OKAY;
    case CB_SETMINVISIBLE:
      if (int(wParam) <= 0) return FALSE;
      minVisible_ = int(wParam);
      return TRUE;
    case CB_GETMINVISIBLE: return minVisible_;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      // The caller has to fill in cbSize first; a smaller structure is not written to.
      if (!info || info->cbSize < sizeof(COMBOBOXINFO)) return FALSE;
      QRect field(0, 0, Client().width(), FieldHeight());
      info->rcItem = ToRect(Kind() == CBS_SIMPLE ? field : field.adjusted(3, 3, -ButtonRect().width() - 1, -3));
      info->rcButton = Kind() == CBS_SIMPLE ? RECT{} : ToRect(ButtonRect());
      info->stateButton = Kind() == CBS_SIMPLE ? 0x8000 /* invisible */ : (dropped_ ? 8 /* pressed */ : 0);
      info->hwndCombo = hwnd();
      info->hwndItem = edit_ ? edit_ : hwnd();
      info->hwndList = list_;
      return TRUE;
    }
    case CB_SETCUEBANNER:
      cue_ = lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam)) : std::u16string();
      // An edit shows the cue itself. The copy in cue_ serves Paint, which draws it for a
      // drop-down list, and CB_GETCUEBANNER.
      if (edit_) SendMessageW(edit_, EM_SETCUEBANNER, wParam, lParam);
      Invalidate();
      return TRUE;
    case CB_GETCUEBANNER: {
      if (!wParam || lParam <= 0) return FALSE;
      size_t n = std::min(cue_.size(), size_t(lParam) - 1);
      std::copy_n(cue_.begin(), n, reinterpret_cast<char16_t*>(wParam));
      reinterpret_cast<char16_t*>(wParam)[n] = 0;
      return TRUE;
    }
    case WM_GETDLGCODE: {
      // While the list is down, Return and Escape close it, not the dialog.
      const MSG* m = reinterpret_cast<const MSG*>(lParam);
      // The message pointer is null when the dialog asks in general and has no key at hand.
      bool closing = dropped_ && m && m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE);
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (closing ? DLGC_WANTMESSAGE : 0);
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // With an edit, only a click on the button toggles the list; without one, the whole field
      // acts as the button.
      if (edit_) {
        if (ButtonRect().contains(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))) {
          SetFocus(edit_);
          Drop(!dropped_, true);
        }
        return 0;
      }
      SetFocus(hwnd());
      Drop(!dropped_, true);
      return 0;
    }
    case WM_SETFOCUS:
      // The focus is passed on, and CBN_SETFOCUS follows from the edit's EN_SETFOCUS. Sending it
      // here too would report it twice.
      if (edit_) {
        SetFocus(edit_);
        return 0;
      }
      Command(CBN_SETFOCUS);
      Invalidate();
      return 0;
    case WM_KILLFOCUS:
      // The edit reports its own loss of focus through EN_KILLFOCUS.
      if (edit_) return 0;
      if (dropped_) Drop(false, false);
      Command(CBN_KILLFOCUS);
      Invalidate();
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      bool alt = msg == WM_SYSKEYDOWN;
      if (wParam == VK_F4 || (alt && (wParam == VK_DOWN || wParam == VK_UP))) {
        Drop(!dropped_, true);
        return 0;
      }
      if (msg == WM_SYSKEYDOWN) return Control::Handle(msg, wParam, lParam);
      if (dropped_ && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        // Return closes as accepted, Escape as cancelled.
        Drop(false, wParam == VK_RETURN);
        return 0;
      }
      // In the extended interface the Down key opens a closed list instead of moving the
      // selection.
      if (extendedUi_ && !dropped_ && wParam == VK_DOWN) {
        Drop(true, true);
        return 0;
      }
      int to = cur_;
      switch (wParam) {
        case VK_UP: case VK_LEFT: to = cur_ < 0 ? 0 : cur_ - 1; break;
        case VK_DOWN: case VK_RIGHT: to = cur_ + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = count - 1; break;
        case VK_PRIOR: to = cur_ - 10; break;
        case VK_NEXT: to = cur_ + 10; break;
        default: return 0;
      }
      // The target may lie outside the items and is brought back here: with 5 items and 3
      // selected, Page Down asks for 13 and gets 4. An empty list has no index to choose.
      if (count) Choose(std::max(0, std::min(to, count - 1)), false);
      return 0;
    }
    case WM_CHAR: {
      // Control characters such as Return and Escape also arrive as WM_CHAR and are no search
      // text.
      if (!HasStrings() || wParam < 0x20) return 0;
      // Each key searches for its single character; typed characters are not collected into a
      // longer text.
      int found = FindListItem(items_, cur_, std::u16string(1, char16_t(wParam)), false, true, 0);
      if (found >= 0) Choose(found, false);
      return 0;
    }
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

void ComboBox::Paint(HDC hdc, const QRect& client) {
  CtlColors colors = CtlColor(edit_ ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, hdc);
  QColor back = colors.BrushColor(ToQColor(GetSysColor(COLOR_BTNFACE)));
  QRect field(0, 0, client.width(), FieldHeight());
  Draw(hdc, [&](QPainter& p) {
    if (back.isValid()) p.fillRect(client, back);
    // Field and list of a CBS_SIMPLE box are child windows that paint themselves, so the
    // background is enough.
    if (Kind() == CBS_SIMPLE) return;
    QStyleOptionComboBox opt;
    InitOption(opt, field);
    opt.editable = edit_ != nullptr;
    opt.frame = true;
    if (dropped_) opt.state |= QStyle::State_On;
    QtStyle()->drawComplexControl(QStyle::CC_ComboBox, &opt, &p, nullptr);
  });
  // Only this kind paints its own text; in the others the edit covers the field.
  if (Kind() == CBS_DROPDOWNLIST) {
    QRect text = field.adjusted(3, 3, -ButtonRect().width() - 1, -3);
    // An owner-drawing parent is asked even without a selection, so that it can paint the empty
    // field. The highlight shows only while the list is closed.
    if (cur_ >= 0 || OwnerDraw()) DrawItem(hdc, cur_, text, Focused() && !dropped_, true);
    else if (!cue_.empty())
      Draw(hdc, [&](QPainter& p) {
        p.setFont(Font());
        p.setPen(ToQColor(GetSysColor(COLOR_GRAYTEXT)));
        p.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ToQString(cue_));
      });
  }
}

// ---- the list part ----

LRESULT ComboList::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboBox* c = ControlAs<ComboBox>(combo_);
  // The combo box may no longer have its control, and then only the default handling is left.
  if (!c) return Control::Handle(msg, wParam, lParam);
  int h = c->ItemHeight();
  // The scroll bar sees mouse messages first. The wheel is left out because it scrolls over the
  // whole list.
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST && msg != WM_MOUSEWHEEL) {
    inBars_ = true;
    const bool used = bars_.Mouse(msg, wParam, lParam);
    inBars_ = false;
    if (used) {
      // The scroll bar may have released the capture; the open list takes it back, or clicks
      // elsewhere would no longer reach it.
      if (c->dropped_ && GetCapture() != hwnd()) SetCapture(hwnd());
      return 0;
    }
  }
  auto itemAt = [&](LPARAM l) {
    QPoint at(GET_X_LPARAM(l), GET_Y_LPARAM(l));
    if (!Client().contains(at)) return -2;  // outside the list
    if (!bars_.Inner(Client()).contains(at)) return -3;  // on the scroll bar
    // The 1 is the top border. With rows of 18 and first item 4, y = 40 gives 39 / 18 = 2 and so
    // item 6. Space below the last item gives -1.
    int i = c->top_ + (at.y() - 1) / std::max(h, 1);
    return i < int(c->items_.size()) ? i : -1;
  };
  switch (msg) {
    case WM_MOUSEMOVE: {
      int i = itemAt(lParam);
      if (i >= 0 && i != c->hot_) {
        c->hot_ = i;
        Invalidate();
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      // A press on the scroll bar or on empty space returns -3 or -1 and leaves the list open.
      if (itemAt(lParam) == -2 && c->dropped_) c->Drop(false, false);  // a click elsewhere closes it
      return 0;
    case WM_LBUTTONUP: {
      int i = itemAt(lParam);
      // The choice falls on release, so the button may be dragged to an item first. The release of
      // the click that opened the list lies over the field, gives -2 and is ignored.
      if (i >= 0) c->Choose(i, true);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      int i = itemAt(lParam);
      if (i >= 0) {
        c->Choose(i, true);
        c->Command(CBN_DBLCLK);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Another window taking the capture cancels the list. While the scroll bar works, the change
      // is expected and ignored.
      if (!inBars_ && c->dropped_ && reinterpret_cast<HWND>(lParam) != hwnd()) c->Drop(false, false);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // the field keeps the focus while an item is picked
    case WM_KEYDOWN:
      // The selection belongs to the combo box, so its key handling is used for both windows.
      return SendMessageW(combo_, msg, wParam, lParam);
    case WM_MOUSEWHEEL:
      // Three rows for each notch: a wheel value of -240 moves the list down by 6.
      ScrollTo(c->top_ - SHORT(HIWORD(wParam)) / WHEEL_DELTA * 3);
      return 0;
    case WM_VSCROLL: {
      int top = c->top_;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= Rows(); break;
        case SB_PAGEDOWN: top += Rows(); break;
        case SB_TOP: top = 0; break;
        // Deliberately past the end; ScrollTo brings it back to the last full page.
        case SB_BOTTOM: top = int(c->items_.size()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = short(HIWORD(wParam)); break;
        default: break;
      }
      ScrollTo(top);
      return 0;
    }
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

int ComboList::Rows() const {
  ComboBox* c = ControlAs<ComboBox>(combo_);
  // The 2 pixels are the borders. A client height of 176 with rows of 18 gives 9; the result is at
  // least 1, so a page is never empty.
  return c ? std::max(1, (Client().height() - 2) / std::max(c->ItemHeight(), 1)) : 1;
}

void ComboList::ScrollTo(int top) {
  ComboBox* c = ControlAs<ComboBox>(combo_);
  if (!c) return;
  // The last item stops at the bottom row: the wheel never scrolls past the end.
  c->top_ = std::max(0, std::min(top, int(c->items_.size()) - Rows()));
  // Range and page agree with the limit above: 40 items and 9 rows give the range 0 to 39 with
  // page 9, and both allow 31 as the last position. The bar is not redrawn here, because Paint
  // draws it after Invalidate.
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, int(c->items_.size()) - 1),
                UINT(Rows()), c->top_, 0};
  SetScrollInfo(hwnd(), SB_VERT, &si, FALSE);
  Invalidate();
}

void ComboList::Paint(HDC hdc, const QRect& client) {
  ComboBox* c = ControlAs<ComboBox>(combo_);
  const QRect inner = bars_.Inner(client);
  Draw(hdc, [&](QPainter& p) {
    p.fillRect(client, ToQColor(GetSysColor(COLOR_WINDOW)));
    p.setPen(ToQColor(GetSysColor(COLOR_WINDOWFRAME)));
    p.drawRect(client.adjusted(0, 0, -1, -1));
    bars_.Draw(p, client, Palette());
  });
  if (!c) return;
  int h = c->ItemHeight();
  // An open popup marks the item under the mouse, a CBS_SIMPLE list the real selection.
  int selected = c->dropped_ ? c->hot_ : c->cur_;
  // A last row that fits only in part is still drawn. Rows lose 2 pixels of width for both
  // borders, but only 1 when the scroll bar takes the right side.
  for (int i = c->top_, y = 1; i < int(c->items_.size()) && y < client.bottom(); ++i, y += h)
    c->DrawItem(hdc, i, QRect(1, y, inner.width() - (inner.width() < client.width() ? 1 : 2), h), i == selected, false);
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ComboBox>(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ComboList>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls

BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  // The caller must set cbSize before the call, or the result is FALSE.
  return SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)) ? TRUE : FALSE;
}
