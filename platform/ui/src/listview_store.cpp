// The list view's store: texts of both character sets, items and their states with the change
// notices, what is shown of an item (callbacks asked), sorting and the extended styles.
#include <algorithm>
#include <cstring>

#include "listview_internal.h"
#include "win32/keyboard.h"
#include "win32/text.h"

namespace zr::ui::controls {
// A negative length means the text ends at its terminator; otherwise exactly length bytes are read
// and none need be zero. The callback marker is not a real address and must be ruled out before s
// is read. It gives an empty text, like null, so a caller that cares must test for it itself.
std::u16string LvTextIn(LPCSTR s, int length) {
  if (!s || LvIsCallback(s)) return {};
  int n = length < 0 ? int(std::strlen(s)) : length;
  if (n == 0) return {};
  // The first call only counts the characters, the second converts. A conversion that fails counts
  // 0 and gives an empty text.
  int wide = MultiByteToWideChar(CP_ACP, 0, s, n, nullptr, 0);
  std::u16string out(size_t(std::max(wide, 0)), u'\0');
  if (wide > 0) MultiByteToWideChar(CP_ACP, 0, s, n, out.data(), wide);
  return out;
}

std::u16string LvTextIn(LPCWSTR s, int length) {
  if (!s || LvIsCallback(s)) return {};
  if (length < 0) return std::u16string(s);
  return std::u16string(s, size_t(length));
}

// size counts bytes with the terminator, so "hello" into a size of 4 leaves "hel". The buffer ends
// in a zero whenever it is written at all.
void LvTextOut(const std::u16string& s, LPSTR buffer, int size) {
  if (!buffer || size <= 0 || LvIsCallback(buffer)) return;
  int n = s.empty() ? 0 : WideCharToMultiByte(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(size_t(std::max(n, 0)), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, s.data(), int(s.size()), bytes.data(), n, nullptr, nullptr);
  size_t copy = std::min(bytes.size(), size_t(size - 1));
  std::memcpy(buffer, bytes.data(), copy);
  buffer[copy] = '\0';
}

// Here size counts characters rather than bytes, which is why the copy is scaled by sizeof(WCHAR).
void LvTextOut(const std::u16string& s, LPWSTR buffer, int size) {
  if (!buffer || size <= 0 || LvIsCallback(buffer)) return;
  size_t copy = std::min(s.size(), size_t(size - 1));
  std::memcpy(buffer, s.data(), copy * sizeof(WCHAR));
  buffer[copy] = u'\0';
}

ListView::ListView(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs), bars_(hwnd) {
  // Decides where states live: in ownerState_ when the parent keeps the data, otherwise in items_.
  ownerData_ = cs.style & LVS_OWNERDATA;
  bkColor_ = GetSysColor(COLOR_WINDOW);
  textColor_ = GetSysColor(COLOR_WINDOWTEXT);
  textBkColor_ = GetSysColor(COLOR_WINDOW);
}

ListView::~ListView() {
  // Frees just the list that MakeCheckImages made. The lists in images_ are left alone, though the
  // state entry may be this same one.
  if (checkImages_) ImageList_Destroy(checkImages_);
}

// Gives the stored bits only. Bits the parent keeps under callbackMask_ are asked for in Shown,
// not here.
UINT ListView::StateOf(int i) const {
  if (!ValidItem(i)) return 0;
  return ownerData_ ? ownerState_[size_t(i)] : items_[size_t(i)].state;
}

LRESULT ListView::NotifyList(NMLISTVIEW& nm, UINT code) { return Notify(&nm.hdr, code); }

LRESULT ListView::NotifyItem(UINT code, int item, int subItem, QPoint at) {
  NMITEMACTIVATE nm{};
  nm.iItem = item;
  nm.iSubItem = subItem;
  nm.ptAction = POINT{at.x(), at.y()};
  // With owner data the list holds no lParam, so it stays 0 in the notice.
  if (ValidItem(item) && !ownerData_) nm.lParam = items_[size_t(item)].lParam;
  if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= LVKF_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= LVKF_CONTROL;
  return Notify(&nm.hdr, code);
}

// An index of -1 means all items. Otherwise the parent is asked first and may refuse, then the old
// focus or selection is cleared, and only then is the new state stored and announced.
bool ListView::SetState(int i, UINT state, UINT mask) {
  if (i == -1) {
    bool ok = true;
    if (ownerData_) {
      // One notice for the whole list.
      bool changed = false;
      for (UINT& s : ownerState_) {
        // Only bits in mask change: state 3 with a new state of 0 and a mask of 2 becomes 1.
        UINT n = (s & ~mask) | (state & mask);
        changed |= n != s;
        s = n;
      }
      if (changed) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        nm.uChanged = LVIF_STATE;
        nm.uNewState = state & mask;
        nm.uOldState = 0;
        NotifyList(nm, LVN_ITEMCHANGED);
        Invalidate();
      }
      return true;
    }
    // Goes on after a refusal, so the other items still change and the result is false if any one
    // failed.
    for (int k = 0; k < Count(); ++k) ok &= SetState(k, state, mask);
    return ok;
  }
  if (!ValidItem(i)) return false;
  UINT old = StateOf(i);
  UINT now = (old & ~mask) | (state & mask);
  // Setting what is already set sends no notice and counts as success.
  if (now == old) return true;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uChanged = LVIF_STATE;
  nm.uOldState = old;
  nm.uNewState = now;
  if (!ownerData_) nm.lParam = items_[size_t(i)].lParam;
  // A nonzero answer refuses the change before anything is stored.
  if (NotifyList(nm, LVN_ITEMCHANGING)) return false;
  if (!ValidItem(i)) return false;  // the parent changed the list meanwhile
  // One item has the focus; one is selected in a single-selection list.
  if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
    int f = FocusedItem();
    // This call only clears a bit, so it can't come back into this branch. The parent hears that
    // the old item lost the focus before it hears that the new one has it.
    if (f >= 0 && f != i) SetState(f, 0, LVIS_FOCUSED);
  }
  if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && SingleSel()) {
    for (int k = 0; k < Count(); ++k)
      if (k != i && (StateOf(k) & LVIS_SELECTED)) SetState(k, 0, LVIS_SELECTED);
  }
  // The calls above sent notices too, so the index is checked again and the state read afresh.
  // Storing the value worked out earlier would undo what a handler changed in between.
  if (!ValidItem(i)) return false;
  old = StateOf(i);
  now = (old & ~mask) | (state & mask);
  if (ownerData_)
    ownerState_[size_t(i)] = now;
  else
    items_[size_t(i)].state = now;
  nm.uOldState = old;
  nm.uNewState = now;
  NotifyList(nm, LVN_ITEMCHANGED);
  InvalidateItem(i);
  return true;
}

int ListView::FocusedItem() const {
  for (int i = 0; i < Count(); ++i)
    if (StateOf(i) & LVIS_FOCUSED) return i;
  return -1;
}

// Starts with what is stored, collects in ask what the parent has to supply, and sends one
// LVN_GETDISPINFO for all of it. An invalid item gives a default LvShown and no notice.
LvShown ListView::Shown(int item, int subItem, UINT mask) {
  LvShown out;
  if (!ValidItem(item)) return out;
  UINT ask = 0;
  // Not to be read after Notify: the handler may change items_ and leave this pointer dangling.
  // Below it only tells that the list keeps its own items, which are looked up again by index.
  const LvItem* it = ownerData_ ? nullptr : &items_[size_t(item)];
  if (it) {
    out.state = it->state;
    out.image = it->image;
    out.indent = it->indent;
    out.lParam = it->lParam;
    if (size_t(subItem) < it->cells.size()) {
      const LvCell& c = it->cells[size_t(subItem)];
      out.text = c.text;
      if ((mask & LVIF_TEXT) && c.callback) ask |= LVIF_TEXT;
      if (subItem > 0) out.image = c.image;
    } else if (subItem > 0) {
      // A subitem without a stored cell must not inherit the image of the item itself.
      out.image = -1;
    }
    if ((mask & LVIF_IMAGE) && out.image == I_IMAGECALLBACK) ask |= LVIF_IMAGE;
    if ((mask & LVIF_INDENT) && out.indent == I_INDENTCALLBACK) ask |= LVIF_INDENT;
  } else {
    out.state = ownerState_[size_t(item)];
    ask = mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT | LVIF_PARAM);
    // Indent and lParam belong to the whole item, so they are asked for with subitem 0 only.
    if (subItem > 0) ask &= ~(LVIF_INDENT | LVIF_PARAM);
    out.image = -1;
  }
  if ((mask & LVIF_STATE) && callbackMask_) ask |= LVIF_STATE;
  if (!ask) return out;
  // Ask the parent for what the list does not keep.
  constexpr int kTextMax = 260;
  if (ParentUnicode()) {
    WCHAR buffer[kTextMax] = {};
    NMLVDISPINFOW di{};
    di.item.mask = ask;
    di.item.iItem = item;
    di.item.iSubItem = subItem;
    di.item.stateMask = callbackMask_;
    di.item.pszText = buffer;
    di.item.cchTextMax = kTextMax;
    di.item.lParam = out.lParam;
    Notify(&di.hdr, LVN_GETDISPINFOW);
    if ((ask & LVIF_TEXT) && di.item.pszText && !LvIsCallback(di.item.pszText)) {
      buffer[kTextMax - 1] = 0;
      // The parent may fill the buffer or point pszText at a string of its own, which may be
      // longer than the 259 characters the buffer holds.
      out.text = di.item.pszText == buffer ? std::u16string(buffer) : std::u16string(di.item.pszText);
    }
    if (ask & LVIF_IMAGE) out.image = di.item.iImage;
    if (ask & LVIF_INDENT) out.indent = di.item.iIndent;
    // Only the bits in callbackMask_ come from the parent: a stored 1, a mask of 2 and an answer
    // of 3 give 3, and with a mask of 0 nothing would be taken.
    if (ask & LVIF_STATE) out.state = (out.state & ~callbackMask_) | (di.item.state & callbackMask_);
    if (ask & LVIF_PARAM) out.lParam = di.item.lParam;
    // The parent asks the list to keep the text, which ends the callback for this cell. Item and
    // cell are checked again because the handler may have removed them.
    if ((di.item.mask & LVIF_DI_SETITEM) && it && ValidItem(item) && size_t(subItem) < items_[size_t(item)].cells.size()) {
      LvCell& c = items_[size_t(item)].cells[size_t(subItem)];
      if (ask & LVIF_TEXT) {
        c.text = out.text;
        c.callback = false;
      }
    }
  } else {
    char buffer[kTextMax] = {};
    NMLVDISPINFOA di{};
    di.item.mask = ask;
    di.item.iItem = item;
    di.item.iSubItem = subItem;
    di.item.stateMask = callbackMask_;
    di.item.pszText = buffer;
    di.item.cchTextMax = kTextMax;
    di.item.lParam = out.lParam;
    Notify(&di.hdr, LVN_GETDISPINFOA);
    if ((ask & LVIF_TEXT) && di.item.pszText && !LvIsCallback(di.item.pszText)) {
      buffer[kTextMax - 1] = 0;
      // The same steps as above, but the answer is converted from the ANSI code page.
      out.text = LvTextIn(di.item.pszText);
    }
    if (ask & LVIF_IMAGE) out.image = di.item.iImage;
    if (ask & LVIF_INDENT) out.indent = di.item.iIndent;
    if (ask & LVIF_STATE) out.state = (out.state & ~callbackMask_) | (di.item.state & callbackMask_);
    if (ask & LVIF_PARAM) out.lParam = di.item.lParam;
    if ((di.item.mask & LVIF_DI_SETITEM) && it && ValidItem(item) && size_t(subItem) < items_[size_t(item)].cells.size()) {
      LvCell& c = items_[size_t(item)].cells[size_t(subItem)];
      if (ask & LVIF_TEXT) {
        c.text = out.text;
        c.callback = false;
      }
    }
  }
  return out;
}

void ListView::InvalidateItem(int item) {
  if (!redraw_) return;
  QRect r = ItemRect(item, LVIR_BOUNDS);
  // In report view the whole width of the row is repainted, not just the part its columns cover.
  if (Report()) r = QRect(0, r.top(), Client().width(), r.height());
  RECT rc = ToRect(r.adjusted(-2, -2, 2, 2));
  InvalidateRect(hwnd(), &rc, TRUE);
}

// Items move with their state and lParam, so selection and focus stay with them. Items that
// compare equal keep their order. With owner data there is nothing here to sort.
void ListView::SortItems(PFNLVCOMPARE compare, LPARAM data, bool byIndex) {
  if (ownerData_ || !compare) return;
  if (byIndex) {
    // The comparison gets indexes into the list as it was before sorting.
    std::vector<int> idx(items_.size());
    for (size_t k = 0; k < idx.size(); ++k) idx[k] = int(k);
    // Only the indexes move while comparing, so the callback can look items up by index. An idx of
    // {2, 0, 1} then puts old item 2 first.
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return compare(LPARAM(a), LPARAM(b), data) < 0; });
    std::vector<LvItem> sorted;
    sorted.reserve(items_.size());
    for (int k : idx) sorted.push_back(std::move(items_[size_t(k)]));
    items_ = std::move(sorted);
  } else {
    // Here the items themselves move during the sort, so the callback gets their lParam values and
    // can't rely on indexes.
    std::stable_sort(items_.begin(), items_.end(),
                     [&](const LvItem& a, const LvItem& b) { return compare(a.lParam, b.lParam, data) < 0; });
  }
  // The mark is an index, which may now name a different item.
  mark_ = -1;
  Invalidate();
}

int ListView::NextItem(int start, UINT flags) {
  int n = Count();
  UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
  auto matches = [&](int i) {
    UINT s = StateOf(i);
    // An item must have all the wanted states at once; with none wanted any item matches.
    return (s & want) == want;
  };
  if (flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT)) {
    // Neighbours by position.
    int step = 1;
    if (!Report()) {
      int per = std::max(1, ItemsPerLine());
      bool list = ViewType() == LVS_LIST;
      // A list view fills columns downwards, so above and below are one index apart and left and
      // right a whole line. The icon views are the reverse: with 4 items per line, below item 5
      // come 9, 13 and so on.
      if (flags & (LVNI_ABOVE | LVNI_BELOW)) step = list ? 1 : per;
      else step = list ? per : 1;
    } else if (flags & (LVNI_TOLEFT | LVNI_TORIGHT)) {
      return -1;
    }
    int dir = (flags & (LVNI_ABOVE | LVNI_TOLEFT)) ? -step : step;
    for (int i = start + dir; i >= 0 && i < n; i += dir)
      if (matches(i)) return i;
    return -1;
  }
  // A start of -1 begins with item 0; the start item itself is not tested.
  for (int i = std::max(start + 1, 0); i < n; ++i)
    if (matches(i)) return i;
  return -1;
}

void ListView::SetExStyle(DWORD ex) {
  bool hadChecks = exStyle_ & LVS_EX_CHECKBOXES;
  exStyle_ = ex;
  bool checks = ex & LVS_EX_CHECKBOXES;
  if (checks && !hadChecks) {
    MakeCheckImages();
    images_[LVSIL_STATE] = checkImages_;
    // Every item starts unchecked.
    for (int i = 0; i < Count(); ++i) {
      UINT& s = ownerData_ ? ownerState_[size_t(i)] : items_[size_t(i)].state;
      // Items that already have a state image keep it. The bits are written directly, so the
      // parent gets no change notices and can't refuse.
      if (!(s & LVIS_STATEIMAGEMASK)) s |= INDEXTOSTATEIMAGEMASK(1);
    }
  } else if (!checks && hadChecks) {
    // A state list that the parent has put in place of the check boxes stays.
    if (images_[LVSIL_STATE] == checkImages_) images_[LVSIL_STATE] = nullptr;
    for (int i = 0; i < Count(); ++i) (ownerData_ ? ownerState_[size_t(i)] : items_[size_t(i)].state) &= ~LVIS_STATEIMAGEMASK;
  }
  if (ex & (LVS_EX_INFOTIP | LVS_EX_LABELTIP)) MakeTips();
  if (header_) {
    LONG_PTR hs = GetWindowLongPtrW(header_, GWL_STYLE);
    // The header reads its own window style, so the drag and drop setting is copied there and its
    // other bits are kept.
    hs = (ex & LVS_EX_HEADERDRAGDROP) ? (hs | HDS_DRAGDROP) : (hs & ~LONG_PTR(HDS_DRAGDROP));
    SetWindowLongPtrW(header_, GWL_STYLE, hs);
  }
  UpdateScrollBars();
  Invalidate();
}

}  // namespace zr::ui::controls
