// The list view's messages: item and column records of both character sets, and the message switch.
#include <algorithm>
#include <cstring>

#include "listview_internal.h"
#include "win32/keyboard.h"
#include "win32/text.h"
#include "win32/tooltip.h"

namespace zr::ui::controls {

namespace {

// One item record of either character set, read into the store's terms.
struct LvArgs {
  // The LVIF_ bits say which of the other values count. lvRead copies the numeric fields
  // regardless, so one that is not named here may hold whatever the caller left in the record.
  UINT mask = 0;
  int item = 0, subItem = 0;
  UINT state = 0, stateMask = 0;
  bool textCallback = false;
  std::u16string text;
  int image = 0;
  LPARAM lParam = 0;
  int indent = 0;
};

// Serves LVITEMA and LVITEMW with one body: the records differ in the type of pszText, and
// LvTextIn turns either into UTF-16, so the code behind this point knows one character set.
template <class T>
LvArgs lvRead(const T& it) {
  LvArgs a;
  a.mask = it.mask;
  a.item = it.iItem;
  a.subItem = it.iSubItem;
  a.state = it.state;
  a.stateMask = it.stateMask;
  // pszText is looked at just when the mask names it, as callers may leave the pointer unset
  // otherwise.
  if (it.mask & LVIF_TEXT) {
    a.textCallback = LvIsCallback(it.pszText);
    a.text = LvTextIn(it.pszText);
  }
  a.image = it.iImage;
  a.lParam = it.lParam;
  a.indent = it.iIndent;
  return a;
}

// Sorting by text, case-insensitive, for LVS_SORTASCENDING/DESCENDING.
int lvCompareText(const std::u16string& a, const std::u16string& b) {
  return QString::compare(ToQString(a), ToQString(b), Qt::CaseInsensitive);
}

}  // namespace

namespace {

// Sets what the record's mask names on an item (the store's side of LVM_SETITEM).
bool lvApply(ListView& lv, const LvArgs& a) {
  // A negative subitem must be refused here, because the cast to size_t below would turn it into a
  // huge cell index.
  if (!lv.ValidItem(a.item) || a.subItem < 0) return false;
  // For a virtual list just the state of the main item is stored. Other fields of subitem 0 are
  // accepted without effect, and subitems are refused.
  if (lv.ownerData_) {
    if (a.subItem == 0 && (a.mask & LVIF_STATE)) return lv.SetState(a.item, a.state, a.stateMask);
    return a.subItem == 0;
  }
  LvItem& it = lv.items_[size_t(a.item)];
  // Cells grow on demand: setting subitem 3 on an item with one cell makes four, the ones between
  // being empty.
  if (size_t(a.subItem) >= it.cells.size()) it.cells.resize(size_t(a.subItem) + 1);
  LvCell& c = it.cells[size_t(a.subItem)];
  if (a.mask & LVIF_TEXT) {
    c.text = a.text;
    c.callback = a.textCallback;
  }
  if (a.mask & LVIF_IMAGE) {
    // The main item's image lives on the item and a subitem's on its cell, so the two must not be
    // mixed up when reading back.
    if (a.subItem == 0)
      it.image = a.image;
    else
      c.image = a.image;
  }
  if (a.subItem == 0) {
    if (a.mask & LVIF_PARAM) it.lParam = a.lParam;
    if (a.mask & LVIF_INDENT) it.indent = a.indent;
  }
  lv.InvalidateItem(a.item);
  // State goes through SetState as the last step, after the references into items_ have been used,
  // and its result becomes the result of the message.
  if (a.subItem == 0 && (a.mask & LVIF_STATE)) return lv.SetState(a.item, a.state, a.stateMask);
  return true;
}

}  // namespace

// Shown supplies the values to report, and each output field is written just when the mask names
// it. State bits outside stateMask come back as 0.
template <class T>
static LRESULT lvGetItem(ListView& lv, T* it) {
  if (!it || !lv.ValidItem(it->iItem) || it->iSubItem < 0) return FALSE;
  LvShown s = lv.Shown(it->iItem, it->iSubItem, it->mask);
  if (it->mask & LVIF_TEXT) LvTextOut(s.text, it->pszText, it->cchTextMax);
  if (it->mask & LVIF_IMAGE) it->iImage = s.image;
  if (it->mask & LVIF_STATE) it->state = s.state & it->stateMask;
  if (it->mask & LVIF_PARAM) it->lParam = s.lParam;
  if (it->mask & LVIF_INDENT) it->iIndent = s.indent;
  return TRUE;
}

// Builds the item aside, finds its place, inserts it, then notifies the parent and applies focus
// and selection. Virtual lists and records for a subitem are refused with -1, since 0 is a valid
// index.
template <class T>
static LRESULT lvInsertItem(ListView& lv, const T* rec) {
  if (!rec || lv.ownerData_ || rec->iSubItem != 0) return -1;
  LvArgs a = lvRead(*rec);
  LvItem item;
  item.cells.resize(1);
  if (a.mask & LVIF_TEXT) {
    item.cells[0].text = a.text;
    item.cells[0].callback = a.textCallback;
  }
  if (a.mask & LVIF_IMAGE) item.image = a.image;
  if (a.mask & LVIF_PARAM) item.lParam = a.lParam;
  if (a.mask & LVIF_INDENT) item.indent = a.indent;
  UINT state = (a.mask & LVIF_STATE) ? (a.state & a.stateMask) : 0;
  // With check boxes on, an item that brings no state image of its own starts with image 1, the
  // unchecked box.
  if (lv.checkImages_ && !(state & LVIS_STATEIMAGEMASK)) state |= INDEXTOSTATEIMAGEMASK(1);
  int n = lv.Count();
  // An index past the end appends: 99 in a list of 5 items becomes 5. A negative index becomes 0.
  int at = std::clamp(a.item, 0, n);
  DWORD style = lv.Style();
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    bool down = style & LVS_SORTDESCENDING;
    // A sort style overrides the requested index. The scan stops at the first item that must
    // follow the new one, so ties go after their equals: ascending, "b" put into "a", "B", "c"
    // passes "a" and "B" and lands at 2.
    at = 0;
    while (at < n) {
      int c = lvCompareText(item.cells[0].text, lv.items_[size_t(at)].cells.empty() ? std::u16string()
                                                                                    : lv.items_[size_t(at)].cells[0].text);
      if (down ? c > 0 : c < 0) break;
      ++at;
    }
  }
  // Focus and selection are held back from the stored item and set through SetState below, once
  // the item is in place and announced.
  item.state = state & ~(LVIS_FOCUSED | LVIS_SELECTED);
  lv.items_.insert(lv.items_.begin() + at, item);
  // Remembered indexes must keep naming the same item: with the mark on 3, an insert at 2 or at 3
  // moves it to 4. The value -1 for none is never shifted.
  if (lv.mark_ >= at) ++lv.mark_;
  if (lv.hot_ >= at) ++lv.hot_;
  NMLISTVIEW nm{};
  nm.iItem = at;
  nm.lParam = item.lParam;
  lv.NotifyList(nm, LVN_INSERTITEM);
  if (state & (LVIS_FOCUSED | LVIS_SELECTED)) lv.SetState(at, state, LVIS_FOCUSED | LVIS_SELECTED);
  lv.UpdateScrollBars();
  lv.Invalidate();
  return at;
}

// Searches from the item after start, so -1 begins at the first item. A virtual list passes the
// question to its parent in the parent's character set; otherwise the items here are compared one
// by one. Returns -1 when nothing matches.
template <class T>
static LRESULT lvFindItem(ListView& lv, int start, const T* fi) {
  if (!fi) return -1;
  int n = lv.Count();
  if (n == 0) return -1;
  std::u16string want = (fi->flags & (LVFI_STRING | LVFI_PARTIAL | LVFI_SUBSTRING)) ? LvTextIn(fi->psz) : std::u16string();
  if (lv.ownerData_) {
    // The parent finds items of a virtual list.
    if (lv.ParentUnicode()) {
      NMLVFINDITEMW nm{};
      nm.iStart = start + 1;
      nm.lvfi.flags = fi->flags;
      // The record carries a bare pointer into this string, so the string has to live until Notify
      // returns.
      std::u16string w = want;
      nm.lvfi.psz = w.c_str();
      nm.lvfi.lParam = fi->lParam;
      nm.lvfi.pt = fi->pt;
      nm.lvfi.vkDirection = fi->vkDirection;
      return lv.Notify(&nm.hdr, LVN_ODFINDITEMW);
    }
    NMLVFINDITEMA nm{};
    nm.iStart = start + 1;
    nm.lvfi.flags = fi->flags;
    // A UTF-16 unit takes at most three bytes in UTF-8, plus one for the terminator: 5 units get
    // 16 bytes.
    std::string bytes(want.size() * 3 + 1, '\0');
    LvTextOut(want, bytes.data(), int(bytes.size()));
    nm.lvfi.psz = bytes.c_str();
    nm.lvfi.lParam = fi->lParam;
    nm.lvfi.pt = fi->pt;
    nm.lvfi.vkDirection = fi->vkDirection;
    return lv.Notify(&nm.hdr, LVN_ODFINDITEMA);
  }
  QString q = ToQString(want);
  int first = std::clamp(start + 1, 0, n);
  // With wrapping, the loop counts on past n and k % n folds it back: for n = 5 and start = 2 it
  // runs from 3 to 7 and visits 3, 4, 0, 1, 2, trying the start item last.
  int last = (fi->flags & LVFI_WRAP) ? first + n : n;
  for (int k = first; k < last; ++k) {
    int i = k % n;
    const LvItem& it = lv.items_[size_t(i)];
    // A search by lParam ignores the text completely.
    if (fi->flags & LVFI_PARAM) {
      if (it.lParam == fi->lParam) return i;
      continue;
    }
    // The text is taken from Shown rather than from the cell, so that the comparison uses what the
    // list displays.
    QString text = ToQString(lv.Shown(i, 0, LVIF_TEXT).text);
    bool hit = (fi->flags & (LVFI_PARTIAL | LVFI_SUBSTRING)) ? text.startsWith(q, Qt::CaseInsensitive)
                                                             : text.compare(q, Qt::CaseInsensitive) == 0;
    if (hit) return i;
  }
  return -1;
}

// The caller has to check index first, as columns_ is read without a test. Fields not named by the
// mask are left as they were.
template <class T>
static void lvColumnOut(ListView& lv, int index, T* col) {
  Header* h = ControlAs<Header>(lv.header());
  const LvColumn& c = lv.columns_[size_t(index)];
  if (col->mask & LVCF_FMT) col->fmt = c.fmt;
  // The header's width is preferred, because it is the one in use on screen. The stored cx serves
  // when there is no matching header item.
  if (col->mask & LVCF_WIDTH) col->cx = h && index < h->Count() ? h->items_[size_t(index)].cxy : c.cx;
  if (col->mask & LVCF_TEXT) LvTextOut(c.text, col->pszText, col->cchTextMax);
  if (col->mask & LVCF_SUBITEM) col->iSubItem = c.subItem;
  if (col->mask & LVCF_IMAGE) col->iImage = c.image;
  if (col->mask & LVCF_ORDER) {
    // order_ lists column indexes from left to right, so the answer is the place where index is
    // found: with {2, 0, 1}, column 0 has order 1. Without a header the index itself is returned.
    col->iOrder = index;
    if (h)
      for (size_t k = 0; k < h->order_.size(); ++k)
        if (h->order_[k] == index) col->iOrder = int(k);
  }
}

namespace {

// Puts a column's values on its header item.
void lvColumnToHeader(ListView& lv, int index, UINT lvMask, bool insert, int order) {
  const LvColumn& c = lv.columns_[size_t(index)];
  // The wide record and messages serve both character sets, since the column text is already
  // stored as UTF-16.
  HDITEMW hd{};
  if (lvMask & LVCF_WIDTH) {
    hd.mask |= HDI_WIDTH;
    hd.cxy = c.cx;
  }
  if (lvMask & LVCF_TEXT) {
    hd.mask |= HDI_TEXT;
    hd.pszText = const_cast<LPWSTR>(c.text.c_str());
  }
  if (lvMask & (LVCF_FMT | LVCF_IMAGE)) {
    hd.mask |= HDI_FORMAT;
    // The header format is built anew from the column's alignment, and the string flag must be
    // added for the header to draw its text.
    hd.fmt = (c.fmt & LVCFMT_JUSTIFYMASK) | HDF_STRING;
    if (c.fmt & LVCFMT_IMAGE) hd.fmt |= HDF_IMAGE;
    if (c.fmt & LVCFMT_BITMAP_ON_RIGHT) hd.fmt |= HDF_BITMAP_ON_RIGHT;
    if (insert || (lvMask & LVCF_FMT)) {
      // Keep what the owner set on the header itself (sort arrows).
      if (!insert) {
        HDITEMW cur{};
        cur.mask = HDI_FORMAT;
        SendMessageW(lv.header(), HDM_GETITEMW, WPARAM(index), LPARAM(&cur));
        hd.fmt |= cur.fmt & (HDF_SORTUP | HDF_SORTDOWN | HDF_OWNERDRAW);
      }
    }
  }
  if (lvMask & LVCF_IMAGE) {
    hd.mask |= HDI_IMAGE;
    hd.iImage = c.image;
  }
  // An insert must pass the order explicitly, because the visual place may differ from the index.
  // A change that concerns just the subitem number leaves the mask empty and sends nothing.
  if (insert) {
    hd.mask |= HDI_ORDER | HDI_FORMAT;
    hd.iOrder = order;
    SendMessageW(lv.header(), HDM_INSERTITEMW, WPARAM(index), LPARAM(&hd));
  } else if (hd.mask) {
    SendMessageW(lv.header(), HDM_SETITEMW, WPARAM(index), LPARAM(&hd));
  }
}

}  // namespace

// Keeps columns_ and the header in step: the column goes into the store first, then
// lvColumnToHeader reads it back from there and inserts a header item at the same index. Returns
// that index, or -1 for a null record.
template <class T>
static LRESULT lvInsertColumn(ListView& lv, int index, const T* col) {
  if (!col) return -1;
  int at = std::clamp(index, 0, lv.ColumnCount());
  LvColumn c;
  if (col->mask & LVCF_FMT) c.fmt = col->fmt;
  if (at == 0) c.fmt &= ~LVCFMT_JUSTIFYMASK;  // the first column is left-aligned
  if (col->mask & LVCF_WIDTH) c.cx = std::max(0, col->cx);
  if (col->mask & LVCF_TEXT) c.text = LvTextIn(col->pszText);
  // Without an explicit subitem the column shows the one with its own index, so plain inserts in
  // order need no LVCF_SUBITEM.
  c.subItem = (col->mask & LVCF_SUBITEM) ? col->iSubItem : at;
  if (col->mask & LVCF_IMAGE) c.image = col->iImage;
  lv.columns_.insert(lv.columns_.begin() + at, c);
  int order = (col->mask & LVCF_ORDER) ? col->iOrder : at;
  // All four parts are passed on, whatever the caller's mask, so the new header item also gets the
  // defaults of LvColumn.
  lvColumnToHeader(lv, at, LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_IMAGE, true, order);
  lv.UpdateScrollBars();
  lv.Invalidate();
  return at;
}

// Changes just the fields the mask names. Column 0 loses its alignment bits here as it does on
// insertion, and the store must be updated before lvColumnToHeader, which reads from it.
template <class T>
static LRESULT lvSetColumn(ListView& lv, int index, const T* col) {
  if (!col || index < 0 || index >= lv.ColumnCount()) return FALSE;
  LvColumn& c = lv.columns_[size_t(index)];
  if (col->mask & LVCF_FMT) c.fmt = index == 0 ? (col->fmt & ~LVCFMT_JUSTIFYMASK) : col->fmt;
  if (col->mask & LVCF_WIDTH) c.cx = std::max(0, col->cx);
  if (col->mask & LVCF_TEXT) c.text = LvTextIn(col->pszText);
  if (col->mask & LVCF_SUBITEM) c.subItem = col->iSubItem;
  if (col->mask & LVCF_IMAGE) c.image = col->iImage;
  lvColumnToHeader(lv, index, col->mask, false, 0);
  lv.UpdateScrollBars();
  lv.Invalidate();
  return TRUE;
}

template <class T>
static LRESULT lvGetItemText(ListView& lv, int item, T* rec) {
  if (!rec || !lv.ValidItem(item)) return 0;
  LvShown s = lv.Shown(item, rec->iSubItem, LVIF_TEXT);
  LvTextOut(s.text, rec->pszText, rec->cchTextMax);
  // A missing or empty buffer gives 0, and must be caught before the length is measured in it.
  if (!rec->pszText || rec->cchTextMax <= 0) return 0;
  // The length is that of the text actually in the buffer, so a cut-off text gives its shortened
  // length, counted in bytes for the A record and in UTF-16 units for the W one.
  return LRESULT(std::char_traits<std::remove_pointer_t<decltype(rec->pszText)>>::length(rec->pszText));
}

// Each message is answered here or passed to Default or Control::Handle. Pairs of A and W messages
// cast lParam to their own record and meet in the shared templates above. Messages that change
// content or layout update the state first, then the scroll bars, then ask for a repaint.
LRESULT ListView::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      DWORD hs = WS_CHILD | HDS_HORZ | HDS_BUTTONS | HDS_FULLDRAG;
      if (!(Style() & LVS_NOSORTHEADER)) hs |= HDS_BUTTONS;
      // The header starts hidden and with no size; LayoutHeader gives it its place.
      header_ = CreateWindowExW(0, WC_HEADERW, nullptr, hs, 0, 0, 0, 0, hwnd(), nullptr, nullptr, nullptr);
      LayoutHeader();
      return 0;
    }
    case WM_DESTROY:
      // The list owns the image lists it was given unless they are shared.
      if (!(Style() & LVS_SHAREIMAGELISTS))
        for (HIMAGELIST& il : images_) {
          // The check box images are left out, as they were not handed over by the owner. Clearing
          // the slot keeps a destroyed handle from being used again.
          if (il && il != checkImages_) ImageList_Destroy(il);
          il = nullptr;
        }
      return Default(msg, wParam, lParam);
    case WM_NOTIFYFORMAT:
      // The header asks its parent, the list, which character set to use, and gets the answer that
      // holds for the list's own parent.
      if (lParam == NF_QUERY && reinterpret_cast<HWND>(wParam) == header_) return ParentUnicode() ? NFR_UNICODE : NFR_ANSI;
      if (lParam == NF_REQUERY) {
        // Resetting to -1 drops the remembered character set, so it is determined afresh; the same
        // happens when the notify window changes.
        unicode_ = -1;
        return ParentUnicode() ? NFR_UNICODE : NFR_ANSI;
      }
      return Default(msg, wParam, lParam);
    case CCM_SETNOTIFYWINDOW:
      unicode_ = -1;
      return Control::Handle(msg, wParam, lParam);
    case WM_NOTIFY:
      return OnHeaderNotify(reinterpret_cast<NMHDR*>(lParam));
    case WM_DRAWITEM:
      // Owner-drawn header items are the list's parent's to draw.
      return NotifyWindow() ? SendMessageW(NotifyWindow(), msg, wParam, lParam) : 0;
    case WM_SIZE:
    case WM_STYLECHANGED:
      // The tooltip's tool covers the client area, so its rectangle must follow each change of
      // size or style.
      if (tooltips_) {
        TTTOOLINFOW ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = hwnd();
        ti.uId = 1;
        ti.rect = ToRect(Client());
        SendMessageW(tooltips_, TTM_NEWTOOLRECTW, 0, LPARAM(&ti));
      }
      LayoutHeader();
      UpdateScrollBars();
      Invalidate();
      return 0;
    case WM_SETFONT: {
      // The base class takes the font first, so the layout and scroll bars below are worked out
      // with the new one.
      LRESULT r = Control::Handle(msg, wParam, lParam);
      if (header_) SendMessageW(header_, WM_SETFONT, wParam, lParam);
      LayoutHeader();
      UpdateScrollBars();
      return r;
    }
    case WM_SETREDRAW:
      redraw_ = wParam != 0;
      if (redraw_) {
        UpdateScrollBars();
        Invalidate();
      }
      return 0;
    case WM_GETDLGCODE:
      // Tells the dialog manager to leave arrow keys and characters to the list instead of using
      // them to move between controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      NotifyCode(msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      Invalidate();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      // The list's scroll bars see mouse messages first, and what they take must not also select
      // or press an item.
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      return OnMouseDown(msg, wParam, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      return OnMouseUp(msg, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    case WM_MOUSEMOVE:
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      return OnMouseMove(wParam, QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
    case WM_CAPTURECHANGED:
      pressed_ = false;
      return 0;
    case WM_KEYDOWN:
      return OnKeyDown(UINT(wParam));
    case WM_CHAR:
      OnChar(WCHAR(wParam));
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      OnScroll(msg == WM_VSCROLL, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel distance is signed, so the high word goes through short: 0xFF88 means -120, not
      // 65416.
      OnWheel(int(short(HIWORD(wParam))));
      return 0;

    case LVM_GETBKCOLOR: return LRESULT(bkColor_);
    case LVM_SETBKCOLOR:
    case CCM_SETBKCOLOR:
      bkColor_ = COLORREF(lParam);
      Invalidate();
      return TRUE;
    case LVM_GETTEXTCOLOR: return LRESULT(textColor_);
    case LVM_SETTEXTCOLOR:
      textColor_ = COLORREF(lParam);
      Invalidate();
      return TRUE;
    case LVM_GETTEXTBKCOLOR: return LRESULT(textBkColor_);
    case LVM_SETTEXTBKCOLOR:
      textBkColor_ = COLORREF(lParam);
      Invalidate();
      return TRUE;
    case LVM_GETIMAGELIST:
      // LVSIL_STATE is the highest slot. wParam is unsigned, so this one comparison guards the
      // array index.
      return wParam <= LVSIL_STATE ? reinterpret_cast<LRESULT>(images_[wParam]) : 0;
    case LVM_SETIMAGELIST: {
      if (wParam > LVSIL_STATE) return 0;
      HIMAGELIST old = images_[wParam];
      images_[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      UpdateScrollBars();
      Invalidate();
      // The list's own check box images are reported as null, so the caller never receives a
      // handle that it might destroy.
      return reinterpret_cast<LRESULT>(old == checkImages_ && wParam == LVSIL_STATE ? nullptr : old);
    }
    case LVM_GETITEMCOUNT: return Count();
    case LVM_SETITEMCOUNT: {
      if (!ownerData_) {
        items_.reserve(std::min<size_t>(wParam, size_t(1) << 20));  // a hint for a list that keeps its items
        return TRUE;
      }
      // The cap of 100000000 keeps the count within an int.
      int n = int(std::min<WPARAM>(wParam, 100000000));
      ownerCount_ = n;
      // Rows that remain keep their state and new ones start with the unchecked image, or with 0
      // when there are no check boxes. Shrinking from 100 to 10 rows also clears a mark on row 50
      // below.
      ownerState_.resize(size_t(n), checkImages_ ? INDEXTOSTATEIMAGEMASK(1) : 0);
      if (mark_ >= n) mark_ = -1;
      if (hot_ >= n) hot_ = -1;
      if (!(lParam & LVSICF_NOSCROLL)) ScrollTo(top_, scrollX_);
      UpdateScrollBars();
      Invalidate();  // rows that appear or go need drawing either way
      return TRUE;
    }
    case LVM_GETITEMA: return lvGetItem(*this, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_GETITEMW: return lvGetItem(*this, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMA:
    case LVM_SETITEMW: {
      if (!lParam) return FALSE;
      LvArgs a = msg == LVM_SETITEMA ? lvRead(*reinterpret_cast<LVITEMA*>(lParam)) : lvRead(*reinterpret_cast<LVITEMW*>(lParam));
      return lvApply(*this, a) ? TRUE : FALSE;
    }
    case LVM_INSERTITEMA: return lvInsertItem(*this, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_INSERTITEMW: return lvInsertItem(*this, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_DELETEITEM: {
      int i = int(wParam);
      if (!ValidItem(i)) return FALSE;
      if (ownerData_) {
        // A virtual list only learns of a shorter list through LVM_SETITEMCOUNT.
        return FALSE;
      }
      NMLISTVIEW nm{};
      nm.iItem = i;
      nm.lParam = items_[size_t(i)].lParam;
      // The parent is told before the item goes, while the index and lParam still refer to it. Its
      // handler may change the list, hence the second ValidItem test.
      NotifyList(nm, LVN_DELETEITEM);
      if (!ValidItem(i)) return FALSE;
      items_.erase(items_.begin() + i);
      // Indexes behind the deleted item move down: a mark on 5 becomes 4 when item 2 goes, and a
      // mark on the deleted item itself becomes -1.
      if (mark_ == i) mark_ = -1; else if (mark_ > i) --mark_;
      if (hot_ == i) hot_ = -1; else if (hot_ > i) --hot_;
      if (pressItem_ == i) pressItem_ = -1; else if (pressItem_ > i) --pressItem_;
      ScrollTo(top_, scrollX_);
      UpdateScrollBars();
      Invalidate();
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      if (ownerData_) {
        ownerCount_ = 0;
        ownerState_.clear();
      } else if (!items_.empty()) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // A zero answer from the parent asks for one LVN_DELETEITEM per item; a nonzero answer
        // skips them.
        bool each = NotifyList(nm, LVN_DELETEALLITEMS) == 0;
        std::vector<LvItem> gone;
        // The items are moved out before those notifications, so a handler that queries the list
        // finds it empty, and the loop runs over a vector that the handler cannot change.
        gone.swap(items_);
        for (size_t k = 0; each && k < gone.size(); ++k) {
          NMLISTVIEW d{};
          d.iItem = int(k);
          d.lParam = gone[k].lParam;
          NotifyList(d, LVN_DELETEITEM);
        }
      }
      mark_ = hot_ = pressItem_ = -1;
      top_ = scrollY_ = 0;
      UpdateScrollBars();
      Invalidate();
      return TRUE;
    }
    case LVM_GETCALLBACKMASK: return LRESULT(callbackMask_);
    case LVM_SETCALLBACKMASK:
      callbackMask_ = UINT(wParam);
      Invalidate();
      return TRUE;
    case LVM_GETNEXTITEM: return NextItem(int(wParam), UINT(LOWORD(lParam)));
    case LVM_FINDITEMA: return lvFindItem(*this, int(wParam), reinterpret_cast<const LVFINDINFOA*>(lParam));
    case LVM_FINDITEMW: return lvFindItem(*this, int(wParam), reinterpret_cast<const LVFINDINFOW*>(lParam));
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r || !ValidItem(int(wParam))) return FALSE;
      QRect q;
      if (msg == LVM_GETITEMRECT) {
        // On input the rectangle carries the request: left holds the LVIR_ code and, for subitems,
        // top holds the column. Both must be read before the result overwrites them.
        q = ItemRect(int(wParam), r->left);
      } else {
        // Subitem 0 is accepted even when there are no columns yet; any higher one needs an
        // existing column.
        if (r->top < 0 || (r->top > 0 && r->top >= ColumnCount()) || !Report()) return FALSE;
        q = SubItemRect(int(wParam), r->top, r->left);
      }
      *r = ToRect(q);
      return TRUE;
    }
    case LVM_GETITEMPOSITION: {
      POINT* p = reinterpret_cast<POINT*>(lParam);
      if (!p || !ValidItem(int(wParam))) return FALSE;
      QRect q = ItemRect(int(wParam), LVIR_BOUNDS);
      *p = POINT{q.left(), q.top()};
      return TRUE;
    }
    case LVM_GETSTRINGWIDTHA:
    case LVM_GETSTRINGWIDTHW: {
      if (!lParam) return 0;
      std::u16string s = msg == LVM_GETSTRINGWIDTHA ? LvTextIn(reinterpret_cast<LPCSTR>(lParam))
                                                    : LvTextIn(reinterpret_cast<LPCWSTR>(lParam));
      return QFontMetrics(Font()).horizontalAdvance(ToQString(s));
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
      auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
      // Failure is -1 because 0 would name the first item.
      if (!info) return -1;
      return HitTest(*info, msg == LVM_SUBITEMHITTEST);
    }
    case LVM_ENSUREVISIBLE: return EnsureVisible(int(wParam), LOWORD(lParam) != 0) ? TRUE : FALSE;
    case LVM_SCROLL: {
      int dx = int(wParam), dy = int(lParam);
      if (Report()) {
        int rows = dy / std::max(1, RowHeight());
        if (dy % RowHeight()) rows += dy > 0 ? 1 : -1;
        ScrollTo(top_ + rows, scrollX_ + dx);
      } else if (ViewType() == LVS_LIST) {
        // In list view top_ counts columns of items, and any sideways distance moves at least one:
        // with cells 100 wide, dx = 30 moves 1 and dx = -250 moves -2.
        ScrollTo(top_ + (dx == 0 ? 0 : (dx > 0 ? 1 : -1) * std::max(1, std::abs(dx) / std::max(1, IconCell().width()))), 0);
      } else {
        scrollY_ = std::max(0, scrollY_ + dy);
        ScrollTo(top_, scrollX_);
      }
      return TRUE;
    }
    case LVM_REDRAWITEMS:
      // The last index is included, and both ends are limited to existing items.
      for (int i = std::max(0, int(wParam)); i <= int(lParam) && i < Count(); ++i) InvalidateItem(i);
      return TRUE;
    case LVM_UPDATE:
      InvalidateItem(int(wParam));
      return TRUE;
    case LVM_ARRANGE:
      Invalidate();
      return TRUE;
    case LVM_GETEDITCONTROL:
      return 0;
    case LVM_GETCOLUMNA:
    case LVM_GETCOLUMNW: {
      int i = int(wParam);
      if (!lParam || i < 0 || i >= ColumnCount()) return FALSE;
      if (msg == LVM_GETCOLUMNA)
        lvColumnOut(*this, i, reinterpret_cast<LVCOLUMNA*>(lParam));
      else
        lvColumnOut(*this, i, reinterpret_cast<LVCOLUMNW*>(lParam));
      return TRUE;
    }
    case LVM_SETCOLUMNA: return lvSetColumn(*this, int(wParam), reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_SETCOLUMNW: return lvSetColumn(*this, int(wParam), reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_INSERTCOLUMNA: return lvInsertColumn(*this, int(wParam), reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_INSERTCOLUMNW: return lvInsertColumn(*this, int(wParam), reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN: {
      int i = int(wParam);
      if (i < 0 || i >= ColumnCount()) return FALSE;
      columns_.erase(columns_.begin() + i);
      // The header item with the same index must go too, or later indexes would name different
      // columns in the two places.
      SendMessageW(header_, HDM_DELETEITEM, WPARAM(i), 0);
      UpdateScrollBars();
      Invalidate();
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      int i = int(wParam);
      if (Report()) {
        Header* h = ControlAs<Header>(header_);
        return h && i >= 0 && i < h->Count() ? h->items_[size_t(i)].cxy : 0;
      }
      return ViewType() == LVS_LIST ? IconCell().width() : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      int i = int(wParam);
      // The width is read as signed so that the automatic codes survive: 0xFFFF becomes -1, which
      // is LVSCW_AUTOSIZE.
      int cx = int(short(LOWORD(lParam)));
      if (ViewType() == LVS_LIST) {
        listColumnWidth_ = std::max(1, cx);
        Invalidate();
        return TRUE;
      }
      if (i < 0 || i >= ColumnCount()) return FALSE;
      // Automatic codes are replaced by a measured width here, before the negative values are cut
      // to 0 below.
      if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) cx = AutoWidth(i, cx == LVSCW_AUTOSIZE_USEHEADER);
      columns_[size_t(i)].cx = std::max(0, cx);
      if (Header* h = ControlAs<Header>(header_)) h->SetWidth(i, std::max(0, cx), false);
      UpdateScrollBars();
      Invalidate();
      return TRUE;
    }
    case LVM_GETHEADER: return reinterpret_cast<LRESULT>(header_);
    case LVM_GETVIEWRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      *r = ToRect(ViewRect());
      return TRUE;
    }
    case LVM_GETTOPINDEX:
      if (Report()) return Count() ? top_ : 0;
      // top_ is a column of items here, so it is multiplied by the items in each: top_ = 3 with 10
      // per column gives item 30.
      if (ViewType() == LVS_LIST) return top_ * std::max(1, ItemsPerLine());
      return 0;
    case LVM_GETCOUNTPERPAGE: return CountPerPage();
    case LVM_GETORIGIN: {
      POINT* p = reinterpret_cast<POINT*>(lParam);
      if (!p || Report()) return FALSE;
      *p = POINT{0, scrollY_};
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* it = reinterpret_cast<const LVITEMA*>(lParam);  // the state fields are alike in A and W
      if (!it) return FALSE;
      int i = int(wParam);
      // The index -1 is let through, as it stands for all items in this message.
      if (i != -1 && !ValidItem(i)) return FALSE;
      return SetState(i, it->state, it->stateMask) ? TRUE : FALSE;
    }
    case LVM_GETITEMSTATE: {
      int i = int(wParam);
      if (!ValidItem(i)) return 0;
      UINT mask = UINT(lParam);
      // LVIF_STATE is requested from Shown just when a wanted bit belongs to the callback mask;
      // otherwise the mask passed is 0.
      return LRESULT(Shown(i, 0, (mask & callbackMask_) ? LVIF_STATE : 0).state & mask);
    }
    case LVM_GETITEMTEXTA: return lvGetItemText(*this, int(wParam), reinterpret_cast<LVITEMA*>(lParam));
    case LVM_GETITEMTEXTW: return lvGetItemText(*this, int(wParam), reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMTEXTA:
    case LVM_SETITEMTEXTW: {
      if (!lParam) return FALSE;
      LvArgs a = msg == LVM_SETITEMTEXTA ? lvRead(*reinterpret_cast<LVITEMA*>(lParam)) : lvRead(*reinterpret_cast<LVITEMW*>(lParam));
      a.item = int(wParam);
      // This message takes the item from wParam and does not rely on the record's mask, so the
      // mask is set here and the text is read again below. The subitem still comes from the
      // record.
      a.mask = LVIF_TEXT;
      if (msg == LVM_SETITEMTEXTA) {
        auto* r = reinterpret_cast<LVITEMA*>(lParam);
        a.textCallback = LvIsCallback(r->pszText);
        a.text = LvTextIn(r->pszText);
      } else {
        auto* r = reinterpret_cast<LVITEMW*>(lParam);
        a.textCallback = LvIsCallback(r->pszText);
        a.text = LvTextIn(r->pszText);
      }
      return lvApply(*this, a) ? TRUE : FALSE;
    }
    case LVM_SORTITEMS:
    case LVM_SORTITEMSEX:
      if (ownerData_ || !lParam) return FALSE;
      SortItems(reinterpret_cast<PFNLVCOMPARE>(lParam), LPARAM(wParam), msg == LVM_SORTITEMSEX);
      return TRUE;
    case LVM_GETSELECTEDCOUNT: {
      int n = 0;
      // The count is not kept anywhere, so each call walks the whole list.
      for (int i = 0; i < Count(); ++i)
        if (StateOf(i) & LVIS_SELECTED) ++n;
      return n;
    }
    case LVM_GETITEMSPACING: {
      QSize s = IconCell();
      return MAKELONG(s.width(), s.height());
    }
    case LVM_SETICONSPACING: {
      QSize old = IconCell();
      int cx = int(short(LOWORD(lParam))), cy = int(short(HIWORD(lParam)));
      // Two values of 0 or less drop the custom spacing. If just one is, that side keeps its
      // present size: (0, 80) changes the height alone.
      iconSpacing_ = (cx <= 0 && cy <= 0) ? QSize() : QSize(cx > 0 ? cx : old.width(), cy > 0 ? cy : old.height());
      Invalidate();
      return MAKELONG(old.width(), old.height());
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = exStyle_;
      // A zero mask means that every style bit is replaced. Otherwise the bits outside it stay:
      // 0x21 with mask 0x20 and value 0 gives 0x01.
      DWORD mask = wParam ? DWORD(wParam) : ~DWORD(0);
      SetExStyle((exStyle_ & ~mask) | (DWORD(lParam) & mask));
      return LRESULT(old);
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return LRESULT(exStyle_);
    // The visual order is held by the header alone, so both order messages are forwarded to it.
    case LVM_SETCOLUMNORDERARRAY: return SendMessageW(header_, HDM_SETORDERARRAY, wParam, lParam);
    case LVM_GETCOLUMNORDERARRAY: return SendMessageW(header_, HDM_GETORDERARRAY, wParam, lParam);
    case LVM_SETHOTITEM: {
      int old = hot_;
      // An index that names no item clears the hot item. The old and the new row are both redrawn,
      // since each changes its look.
      hot_ = ValidItem(int(wParam)) ? int(wParam) : -1;
      InvalidateItem(old);
      InvalidateItem(hot_);
      return old;
    }
    case LVM_GETHOTITEM: return hot_;
    case LVM_GETSELECTIONMARK: return mark_;
    case LVM_SETSELECTIONMARK: {
      int old = mark_;
      mark_ = ValidItem(int(lParam)) ? int(lParam) : -1;
      return old;
    }
    case LVM_SETHOVERTIME:
    case LVM_GETHOVERTIME:
      return -1;
    case LVM_SETTOOLTIPS: {
      HWND old = tooltips_;
      tooltips_ = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
    case LVM_SETVIEW: {
      if (wParam > LV_VIEW_LIST) return -1;
      // The LV_VIEW_ values 0 to 3 equal the LVS_ type bits, so wParam can go straight into the
      // style. The style change then comes back as WM_STYLECHANGED, which renews the layout.
      SetWindowLongPtrW(hwnd(), GWL_STYLE, LONG_PTR((Style() & ~LVS_TYPEMASK) | DWORD(wParam)));
      return 1;
    }
    case LVM_GETVIEW: return ViewType();
    case LVM_ISITEMVISIBLE: {
      int i = int(wParam);
      // An item that is partly in view counts as visible.
      return ValidItem(i) && RowsArea().intersects(ItemRect(i, LVIR_BOUNDS)) ? TRUE : FALSE;
    }
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

}  // namespace zr::ui::controls

LRESULT CALLBACK zr::ui::controls::ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<ListView>(hwnd, msg, wParam, lParam);
}
