// The list view's mouse and keyboard: selection by click and keys, check boxes, drags, hot
// tracking, type-ahead, scrolling, info tips and what its header tells it.
#include <algorithm>
#include <cstdlib>

#include "listview_internal.h"
#include "win32/keyboard.h"
#include "win32/tooltip.h"

namespace zr::ui::controls {

namespace {

// Turns mouse, key, scroll and header messages into state changes, scrolling and notifications to
// the parent. A press fills pressed_, pressItem_ and pressAt_; then either movement turns it into
// a drag or the release into a click. Mouse, keys and type-ahead share SelectOnly, SelectRange and
// SetFocusItem, with mark_ as the fixed end of shift ranges. Scrolling sets a wanted position and
// leaves the limits to ScrollTo. A notification can let the parent destroy the list, so several
// handlers test IsWindow before going on.
constexpr int kLvDragDistance = 4;  // pixels the mouse moves before a press becomes a drag

// GetKeyState sets the high bit for a key held down, which makes its SHORT result negative.
bool lvKeyDown(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

// An invalid item such as -1 clears the whole selection. Items whose state is already right are
// left alone, and the wanted item is set last.
void ListView::SelectOnly(int item) {
  if (ownerData_) {
    bool others = false;
    for (int i = 0; i < Count() && !others; ++i) others = i != item && (ownerState_[size_t(i)] & LVIS_SELECTED);
    if (others) {
      bool was = ValidItem(item) && (ownerState_[size_t(item)] & LVIS_SELECTED);
      SetState(-1, 0, LVIS_SELECTED);
      // The bit is cleared directly, so the SetState at the end starts from an unselected item and
      // makes a real change of it.
      if (was) ownerState_[size_t(item)] &= ~UINT(LVIS_SELECTED);
    }
  } else {
    for (int i = 0; i < Count(); ++i)
      if (i != item && (StateOf(i) & LVIS_SELECTED)) SetState(i, 0, LVIS_SELECTED);
  }
  if (ValidItem(item)) SetState(item, LVIS_SELECTED, LVIS_SELECTED);
}

// Either end may be the lower one: from 7 to 3 selects 3 through 7, both included. If from is not
// a valid item, the focused item stands in, and failing that to itself. With single selection only
// to is selected.
void ListView::SelectRange(int from, int to, bool keepOthers) {
  if (!ValidItem(to)) return;
  if (!ValidItem(from)) from = FocusedItem();
  if (!ValidItem(from)) from = to;
  int lo = std::min(from, to), hi = std::max(from, to);
  if (SingleSel()) {
    SelectOnly(to);
    return;
  }
  if (ownerData_) {
    if (!keepOthers) SetState(-1, 0, LVIS_SELECTED);
    for (int i = lo; i <= hi; ++i) ownerState_[size_t(i)] |= LVIS_SELECTED;
    // A virtual list hears of a range at once.
    NMLVODSTATECHANGE nm{};
    nm.iFrom = lo;
    nm.iTo = hi;
    nm.uNewState = LVIS_SELECTED;
    nm.uOldState = 0;
    Notify(&nm.hdr, LVN_ODSTATECHANGED);
    Invalidate();
    return;
  }
  for (int i = 0; i < Count(); ++i) {
    bool in = i >= lo && i <= hi;
    if (in)
      SetState(i, LVIS_SELECTED, LVIS_SELECTED);
    else if (!keepOthers && (StateOf(i) & LVIS_SELECTED))
      SetState(i, 0, LVIS_SELECTED);
  }
}

void ListView::SetFocusItem(int item) {
  if (ValidItem(item)) SetState(item, LVIS_FOCUSED, LVIS_FOCUSED);
}

void ListView::ToggleCheck(int item) {
  if (!ValidItem(item)) return;
  // The state image index sits in the bits from 12 up; 2 is checked and 1 unchecked. 0x2000 gives
  // index 2 and becomes 0x1000, while an item with no image yet (index 0) becomes checked.
  UINT index = (StateOf(item) & LVIS_STATEIMAGEMASK) >> 12;
  SetState(item, INDEXTOSTATEIMAGEMASK(index == 2 ? 1u : 2u), LVIS_STATEIMAGEMASK);
}

LRESULT ListView::OnMouseDown(UINT msg, WPARAM keys, QPoint at) {
  if (GetFocus() != hwnd()) SetFocus(hwnd());
  LVHITTESTINFO hit{};
  hit.pt = POINT{at.x(), at.y()};
  SubHitTest(hit);
  int item = hit.iItem;
  // The item is tested before the flags, because in Win32 the direction flags for points outside
  // share bits with the LVHT_ONITEM flags. An item alone is not enough either, as SubHitTest can
  // answer a row with LVHT_NOWHERE.
  bool onItem = item >= 0 && (hit.flags & LVHT_ONITEM);
  bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT;
  // The second press of a double click comes as this message instead of a button down. It leaves
  // pressed_ unset, so the release after it sends no further click.
  if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK) {
    if (msg == WM_LBUTTONDBLCLK && (hit.flags & LVHT_ONITEMSTATEICON) && (exStyle_ & LVS_EX_CHECKBOXES)) {
      ToggleCheck(item);
      return 0;
    }
    NotifyItem(msg == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_RDBLCLK, onItem ? item : -1, hit.iSubItem, at);
    if (msg == WM_LBUTTONDBLCLK && onItem) NotifyItem(LVN_ITEMACTIVATE, item, hit.iSubItem, at);
    return 0;
  }
  bool right = msg == WM_RBUTTONDOWN;
  // A press on a check box only toggles it: selection, focus and mark_ stay, and no press is
  // recorded that could become a drag.
  if (!right && onItem && (hit.flags & LVHT_ONITEMSTATEICON) && (exStyle_ & LVS_EX_CHECKBOXES)) {
    ToggleCheck(item);
    return 0;
  }
  pressItem_ = onItem ? item : -1;
  pressAt_ = at;
  pressed_ = true;
  rightPress_ = right;
  dragged_ = false;
  deferSelect_ = false;
  if (onItem) {
    bool selected = StateOf(item) & LVIS_SELECTED;
    if (right) {
      // A right press inside a selection keeps all of it, so a context menu can act on the whole.
      if (!selected) SelectOnly(item);
      mark_ = item;
    } else if (ctrl && !SingleSel()) {
      SetState(item, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
      mark_ = item;
    } else if (shift && !SingleSel()) {
      // mark_ is not moved, so the next shift click starts from the same place: with mark_ 3,
      // clicks on 6 and then 1 select 3 to 6, then 1 to 3. Ctrl keeps what was selected outside
      // the range.
      SelectRange(mark_, item, ctrl);
    } else if (selected && !SingleSel()) {
      deferSelect_ = true;  // the press may start a drag of the whole selection
      mark_ = item;
    } else {
      SelectOnly(item);
      mark_ = item;
    }
    SetFocusItem(item);
  } else if (!ctrl && !shift && !right) {
    SelectOnly(-1);
  }
  // With the mouse captured, the move and release that end the press arrive even outside the
  // window.
  SetCapture(hwnd());
  return 0;
}

LRESULT ListView::OnMouseMove(WPARAM keys, QPoint at) {
  if (tooltips_) {
    LVHITTESTINFO hit{};
    hit.pt = POINT{at.x(), at.y()};
    SubHitTest(hit);
    int item = hit.iItem >= 0 && (hit.flags & LVHT_ONITEM) ? hit.iItem : -1;
    if (item != tipItem_ || hit.iSubItem != tipSub_) {
      // Another cell: the tip goes and asks again for its text.
      tipItem_ = item;
      tipSub_ = hit.iSubItem;
      SendMessageW(tooltips_, TTM_POP, 0, 0);
    }
    // The tool is added without TTF_SUBCLASS, so the tooltip sees mouse moves only if they are
    // relayed to it.
    MSG m{};
    m.hwnd = hwnd();
    m.message = WM_MOUSEMOVE;
    m.wParam = keys;
    m.lParam = MAKELPARAM(at.x(), at.y());
    SendMessageW(tooltips_, TTM_RELAYEVENT, 0, LPARAM(&m));
  }
  if (exStyle_ & (LVS_EX_TRACKSELECT | LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE | LVS_EX_UNDERLINEHOT)) {
    LVHITTESTINFO hit{};
    hit.pt = POINT{at.x(), at.y()};
    int item = HitTest(hit, false);
    if (item != hot_) {
      NMLISTVIEW nm{};
      nm.iItem = item;
      nm.ptAction = hit.pt;
      // A nonzero answer refuses the change; hot_ then stays, and the parent is asked again on the
      // next move. Otherwise both the old and the new item are repainted.
      if (!NotifyList(nm, LVN_HOTTRACK)) {
        InvalidateItem(hot_);
        hot_ = item;
        InvalidateItem(hot_);
      }
    }
  }
  if (!pressed_ || dragged_) return 0;
  // Either direction is enough: a move of 3 by 3 pixels is still a click, 4 by 0 is a drag.
  if (std::abs(at.x() - pressAt_.x()) < kLvDragDistance && std::abs(at.y() - pressAt_.y()) < kLvDragDistance) return 0;
  dragged_ = true;
  // Cleared before the capture is released and the parent is told, so the release is no longer
  // taken as a click. Dropping deferSelect_ keeps the whole selection for the drag.
  pressed_ = false;
  deferSelect_ = false;
  int item = pressItem_;
  // The owner takes the mouse for its drag.
  if (GetCapture() == hwnd()) ReleaseCapture();
  if (item >= 0) {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.ptAction = POINT{pressAt_.x(), pressAt_.y()};
    // The list may have changed since the press, so the item is checked again; a virtual list
    // stores no lParam.
    if (!ownerData_ && ValidItem(item)) nm.lParam = items_[size_t(item)].lParam;
    NotifyList(nm, rightPress_ ? LVN_BEGINRDRAG : LVN_BEGINDRAG);
  }
  return 0;
}

LRESULT ListView::OnMouseUp(UINT msg, QPoint at) {
  if (!pressed_) return 0;
  pressed_ = false;
  if (GetCapture() == hwnd()) ReleaseCapture();
  if (deferSelect_) {
    deferSelect_ = false;
    SelectOnly(pressItem_);
  }
  LVHITTESTINFO hit{};
  hit.pt = POINT{at.x(), at.y()};
  SubHitTest(hit);
  int item = hit.iItem >= 0 && (hit.flags & LVHT_ONITEM) ? hit.iItem : -1;
  bool right = msg == WM_RBUTTONUP;
  LRESULT handled = NotifyItem(right ? NM_RCLICK : NM_CLICK, item, hit.iSubItem, at);
  // The context menu is sent only if the parent answered the right click with zero and the list
  // still exists. WM_CONTEXTMENU takes screen coordinates.
  if (right && !handled && IsWindow(hwnd())) {
    POINT screen{at.x(), at.y()};
    ClientToScreen(hwnd(), &screen);
    SendMessageW(hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd()), MAKELPARAM(screen.x, screen.y));
  }
  return 0;
}

int ListView::SubHitTest(LVHITTESTINFO& hit) const { return HitTest(hit, true); }

LRESULT ListView::OnKeyDown(UINT vk) {
  NMLVKEYDOWN kd{};
  kd.wVKey = WORD(vk);
  Notify(&kd.hdr, LVN_KEYDOWN);
  if (!IsWindow(hwnd())) return 0;
  // Count and focus are read after LVN_KEYDOWN, since the parent may change the list while
  // handling it.
  int n = Count();
  int focus = FocusedItem();
  bool ctrl = lvKeyDown(VK_CONTROL), shift = lvKeyDown(VK_SHIFT);
  int target = -1;
  bool report = Report();
  // A page in report view, otherwise one line of cells. In list view with 10 items to a column,
  // Right from item 12 goes to 22 and Down to 13.
  int per = std::max(1, report ? CountPerPage() : ItemsPerLine());
  bool columns = ViewType() == LVS_LIST || (!report && (Style() & LVS_ALIGNMASK) == LVS_ALIGNLEFT);
  int start = focus < 0 ? 0 : focus;
  switch (vk) {
    case VK_UP: target = focus < 0 ? 0 : (report || columns ? start - 1 : start - per); break;
    case VK_DOWN: target = focus < 0 ? 0 : (report || columns ? start + 1 : start + per); break;
    case VK_LEFT:
      if (report) {
        ScrollTo(top_, scrollX_ - 10);
        return 0;
      }
      target = columns ? start - per : start - 1;
      break;
    case VK_RIGHT:
      if (report) {
        ScrollTo(top_, scrollX_ + 10);
        return 0;
      }
      target = columns ? start + per : start + 1;
      break;
    case VK_PRIOR:
      // The first press goes to the top row shown, the next one a page less one row further. With
      // top_ 20 and 10 rows per page, focus 25 goes to 20 and then to 11. Page Down mirrors this
      // at the bottom row.
      if (report) target = start == top_ ? start - std::max(1, CountPerPage() - 1) : top_;
      else target = start - per;
      break;
    case VK_NEXT:
      if (report) {
        int bottom = top_ + std::max(1, CountPerPage()) - 1;
        target = start == bottom ? start + std::max(1, CountPerPage() - 1) : bottom;
      } else {
        target = start + per;
      }
      break;
    case VK_HOME: target = 0; break;
    case VK_END: target = n - 1; break;
    case VK_SPACE:
      if (focus < 0) return 0;
      if (exStyle_ & LVS_EX_CHECKBOXES) {
        ToggleCheck(focus);
      } else if (ctrl) {
        SetState(focus, (StateOf(focus) & LVIS_SELECTED) ? 0 : LVIS_SELECTED, LVIS_SELECTED);
      } else {
        SetState(focus, LVIS_SELECTED, LVIS_SELECTED);
      }
      return 0;
    case VK_RETURN:
      NotifyCode(NM_RETURN);
      if (focus >= 0 && IsWindow(hwnd())) NotifyItem(LVN_ITEMACTIVATE, focus, 0, QPoint());
      return 0;
    default:
      return 0;
  }
  // Must come before the clamp, because std::clamp needs its upper limit, here n - 1, to be no
  // less than 0.
  if (n == 0) return 0;
  target = std::clamp(target, 0, n - 1);
  if (shift && !SingleSel()) {
    // Shift selects from mark_ and leaves it in place. Ctrl alone moves only the focus, so
    // Ctrl+Space can then toggle single items.
    SelectRange(mark_ >= 0 ? mark_ : start, target, ctrl);
  } else if (!ctrl) {
    SelectOnly(target);
    mark_ = target;
  }
  SetFocusItem(target);
  EnsureVisible(target, false);
  return 0;
}

void ListView::OnChar(WCHAR ch) {
  // Control characters such as Enter, Tab and Backspace come as WM_CHAR too and are not searched
  // for.
  if (ch < 0x20 || Count() == 0) return;
  // Type-ahead: the next item whose label starts with the character.
  int focus = FocusedItem();
  WCHAR text[2] = {ch, 0};
  LVFINDINFOW fi{};
  fi.flags = LVFI_PARTIAL | LVFI_WRAP | LVFI_STRING;
  fi.psz = text;
  // Each key searches for its own character only, without building up a word, so pressing one
  // letter again steps through the items that begin with it, and LVFI_WRAP leads back to the
  // start.
  int found = int(SendMessageW(hwnd(), LVM_FINDITEMW, WPARAM(focus), LPARAM(&fi)));
  if (!ValidItem(found)) return;
  SelectOnly(found);
  mark_ = found;
  SetFocusItem(found);
  EnsureVisible(found, false);
}

// The unit of track depends on the view and matches what UpdateScrollBars put in nPos: rows for
// report view down, columns for list view across, pixels otherwise.
void ListView::OnScroll(bool vertical, int code, int track) {
  QRect c = View();
  if (Report() && vertical) {
    int per = std::max(1, CountPerPage());
    int top = top_;
    switch (code) {
      case SB_LINEUP: --top; break;
      case SB_LINEDOWN: ++top; break;
      case SB_PAGEUP: top -= per; break;
      case SB_PAGEDOWN: top += per; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = track; break;
      case SB_TOP: top = 0; break;
      // Deliberately past the end; ScrollTo brings it back to the last full page. The pixel case
      // below does the same with 1 << 30.
      case SB_BOTTOM: top = Count(); break;
      default: return;
    }
    ScrollTo(top, scrollX_);
    return;
  }
  if (ViewType() == LVS_LIST && !vertical) {
    int top = top_;
    int shown = std::max(1, c.width() / std::max(1, IconCell().width()));
    switch (code) {
      case SB_LINELEFT: --top; break;
      case SB_LINERIGHT: ++top; break;
      case SB_PAGELEFT: top -= shown; break;
      case SB_PAGERIGHT: top += shown; break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION: top = track; break;
      default: return;
    }
    ScrollTo(top, 0);
    return;
  }
  // Pixels: report view across, the icon views down.
  int pos = vertical ? scrollY_ : scrollX_;
  int page = vertical ? c.height() : c.width();
  int line = vertical ? IconCell().height() : 10;
  // The SB_ codes for left and right have the same values as those for up and down, so one switch
  // serves both directions.
  switch (code) {
    case SB_LINEUP: pos -= line; break;
    case SB_LINEDOWN: pos += line; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: pos = track; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = 1 << 30; break;
    default: return;
  }
  if (vertical) {
    scrollY_ = std::max(0, pos);
    ScrollTo(top_, scrollX_);
    Invalidate();
  } else {
    ScrollTo(top_, pos);
  }
}

void ListView::OnWheel(int delta) {
  // Fine wheels send less than a full notch of 120, so the remainder is kept: three deltas of 50
  // make one step and leave 30. Division rounds towards zero, so it works the same downwards.
  wheelRest_ += delta;
  int steps = wheelRest_ / WHEEL_DELTA;
  if (steps == 0) return;
  wheelRest_ -= steps * WHEEL_DELTA;
  if (Report()) {
    ScrollTo(top_ - steps * 3, scrollX_);
  } else if (ViewType() == LVS_LIST) {
    ScrollTo(top_ - steps, 0);
  } else {
    scrollY_ = std::max(0, scrollY_ - steps * IconCell().height());
    ScrollTo(top_, scrollX_);
    Invalidate();
  }
}

void ListView::MakeTips() {
  if (tooltips_) return;
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  tooltips_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0, 0, hwnd(),
                              nullptr, nullptr, nullptr);
  if (!tooltips_) return;
  // One tool over the whole list; its text is asked for when it shows.
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = hwnd();
  ti.uId = 1;
  ti.rect = ToRect(Client());
  ti.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tooltips_, TTM_ADDTOOLW, 0, LPARAM(&ti));
}

LRESULT ListView::OnTipText(NMHDR* hdr) {
  std::u16string full = ValidItem(tipItem_) ? Shown(tipItem_, tipSub_, LVIF_TEXT).text : std::u16string();
  QRect cell = Report() ? SubItemRect(tipItem_, tipSub_, tipSub_ ? LVIR_BOUNDS : LVIR_LABEL) : ItemRect(tipItem_, LVIR_LABEL);
  // The label counts as cut when its text and 8 pixels of margin are wider than the cell: 95
  // pixels of text do not fit in 100.
  bool cut = QFontMetrics(Font()).horizontalAdvance(ToQString(full)) + 8 > cell.width();
  tipText_.clear();
  if (ValidItem(tipItem_) && (exStyle_ & LVS_EX_INFOTIP)) {
    // The parent may give a tip of its own; it starts as the label when the label is cut.
    constexpr int kTipMax = 1024;
    if (ParentUnicode()) {
      std::u16string buffer(kTipMax, u'\0');
      if (cut) LvTextOut(full, buffer.data(), kTipMax);
      NMLVGETINFOTIPW nm{};
      // LVGIT_UNFOLDED tells the parent that the label is fully visible, in which case the buffer
      // starts out empty.
      nm.dwFlags = cut ? 0 : LVGIT_UNFOLDED;
      nm.pszText = buffer.data();
      nm.cchTextMax = kTipMax;
      nm.iItem = tipItem_;
      nm.iSubItem = tipSub_;
      Notify(&nm.hdr, LVN_GETINFOTIPW);
      tipText_ = std::u16string(buffer.c_str());
    } else {
      std::string buffer(kTipMax, '\0');
      if (cut) LvTextOut(full, buffer.data(), kTipMax);
      NMLVGETINFOTIPA nm{};
      nm.dwFlags = cut ? 0 : LVGIT_UNFOLDED;
      nm.pszText = buffer.data();
      nm.cchTextMax = kTipMax;
      nm.iItem = tipItem_;
      nm.iSubItem = tipSub_;
      Notify(&nm.hdr, LVN_GETINFOTIPA);
      tipText_ = LvTextIn(buffer.c_str());
    }
  } else if (ValidItem(tipItem_) && cut) {
    tipText_ = full;
  }
  if (hdr->code == TTN_GETDISPINFOW) {
    // The tooltip gets a pointer, so the text lives in a member that outlasts this call.
    reinterpret_cast<NMTTDISPINFOW*>(hdr)->lpszText = tipText_.data();
  } else {
    // UTF-8 needs at most three bytes per UTF-16 unit, and one more holds the terminating zero: 10
    // units get 31 bytes.
    tipTextA_.assign(tipText_.size() * 3 + 1, '\0');
    LvTextOut(tipText_, tipTextA_.data(), int(tipTextA_.size()));
    reinterpret_cast<NMTTDISPINFOA*>(hdr)->lpszText = tipTextA_.data();
  }
  return 0;
}

LRESULT ListView::OnHeaderNotify(NMHDR* hdr) {
  if (hdr && tooltips_ && hdr->hwndFrom == tooltips_ && (hdr->code == TTN_GETDISPINFOW || hdr->code == TTN_GETDISPINFOA))
    return OnTipText(hdr);
  if (!hdr || hdr->hwndFrom != header_) return 0;
  // The parent hears the header too; its answer stands (refusing a change or a track).
  HWND parent = NotifyWindow();
  UINT code = hdr->code;
  // Returning TRUE refuses the drag, so columns stay in place without LVS_EX_HEADERDRAGDROP and
  // the parent does not hear of the attempt.
  if (code == HDN_BEGINDRAG && !(exStyle_ & LVS_EX_HEADERDRAGDROP)) return TRUE;
  LRESULT r = parent ? SendMessageW(parent, WM_NOTIFY, WPARAM(hdr->idFrom), reinterpret_cast<LPARAM>(hdr)) : 0;
  if (!IsWindow(hwnd())) return r;
  switch (code) {
    case HDN_ITEMCLICKA:
    case HDN_ITEMCLICKW: {
      NMLISTVIEW nm{};
      nm.iItem = -1;
      // The A and W records differ only in the type their pointer leads to, so iItem can be read
      // through NMHEADERW for both.
      nm.iSubItem = reinterpret_cast<NMHEADERW*>(hdr)->iItem;
      NotifyList(nm, LVN_COLUMNCLICK);
      break;
    }
    case HDN_ITEMCHANGEDA:
    case HDN_ITEMCHANGEDW: {
      int i = reinterpret_cast<NMHEADERW*>(hdr)->iItem;
      Header* h = ControlAs<Header>(header_);
      // The list keeps its own copy of the column widths, which must follow the header's; the
      // changed total width may also add or remove a scroll bar.
      if (h && i >= 0 && i < ColumnCount() && i < h->Count()) columns_[size_t(i)].cx = h->items_[size_t(i)].cxy;
      UpdateScrollBars();
      Invalidate();
      break;
    }
    case HDN_DIVIDERDBLCLICKA:
    case HDN_DIVIDERDBLCLICKW: {
      int i = reinterpret_cast<NMHEADERW*>(hdr)->iItem;
      if (i >= 0 && i < ColumnCount()) SendMessageW(hwnd(), LVM_SETCOLUMNWIDTH, WPARAM(i), MAKELPARAM(LVSCW_AUTOSIZE, 0));
      break;
    }
    case HDN_ENDDRAG:
      Invalidate();
      break;
    default:
      break;
  }
  return r;
}

}  // namespace zr::ui::controls
