// The tree view: items in a tree kept by handle, expanding, selection, check boxes and state
// images, keys and mouse, scrolling, and its messages.
#include <algorithm>
#include <cstdlib>

#include "treeview_internal.h"


namespace zr::ui::controls {

// Keeps a tree of items as nodes looked up by handle, with roots and children held as ordered
// handle lists, and serves it through window messages. Handle turns input and TVM_ messages into
// calls to Insert, Delete, Expand, Select and ScrollTo, which tell the parent through NotifyTree.
// The visible rows are a flattened list derived from the tree, and scroll positions are indexes
// into it, so changes to structure or expansion must invalidate it before rows are used again.
// Notifications run the parent's code, which can change the tree, so nodes are looked up again by
// handle afterwards.
template <class Rec>
void TreeView::FillRecord(Rec& rec, HTREEITEM h) {
  TvNode* n = NodeOf(h);
  if (!n) return;
  rec.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  rec.hItem = h;
  rec.state = n->state;
  rec.stateMask = 0xFFFFFFFF;
  rec.lParam = n->lParam;
  rec.iImage = n->image;
  rec.iSelectedImage = n->selectedImage;
  // Reports 1 for real children or a declared count above zero; a declared -1 without real
  // children becomes 0 here, whereas GetItem passes the -1 on.
  rec.cChildren = n->children.empty() ? (n->children_ > 0 ? 1 : 0) : 1;
}

// Sends the wide or the narrow structure with the matching code, as the parent expects. A null or
// unknown handle leaves its record zeroed, and records carry no text because TVIF_TEXT is not in
// their mask.
LRESULT TreeView::NotifyTree(UINT codeA, UINT codeW, UINT action, HTREEITEM oldItem, HTREEITEM newItem, QPoint at) {
  if (NotifyUnicode()) {
    NMTREEVIEWW nm{};
    nm.action = action;
    FillRecord(nm.itemOld, oldItem);
    FillRecord(nm.itemNew, newItem);
    nm.ptDrag = POINT{at.x(), at.y()};
    return Notify(&nm.hdr, codeW);
  }
  NMTREEVIEWA nm{};
  nm.action = action;
  FillRecord(nm.itemOld, oldItem);
  FillRecord(nm.itemNew, newItem);
  nm.ptDrag = POINT{at.x(), at.y()};
  return Notify(&nm.hdr, codeA);
}

// Returns the new handle, or 0 when the structure is null or the parent is unknown. No
// notification is sent.
template <class T>
LRESULT TreeView::Insert(const T* tis) {
  if (!tis) return 0;
  HTREEITEM parent = tis->hParent == TVI_ROOT ? nullptr : tis->hParent;
  if (parent && !NodeOf(parent)) return 0;
  // Handles come from a counter stepping by 0x10, not from node addresses, so a deleted item's
  // handle is not given to the next item.
  HTREEITEM h = reinterpret_cast<HTREEITEM>(nextHandle_);
  nextHandle_ += 0x10;
  TvNode n;
  n.parent = parent;
  const auto& it = tis->item;
  if (it.mask & TVIF_TEXT) {
    n.textCallback = LvIsCallback(it.pszText);
    n.text = LvTextIn(it.pszText);
  }
  if (it.mask & TVIF_IMAGE) n.image = it.iImage;
  if (it.mask & TVIF_SELECTEDIMAGE) n.selectedImage = it.iSelectedImage;
  if (it.mask & TVIF_CHILDREN) n.children_ = it.cChildren;
  if (it.mask & TVIF_PARAM) n.lParam = it.lParam;
  // The selected bit is dropped because selection also lives in selected_; Select is what keeps
  // the two in step.
  if (it.mask & TVIF_STATE) n.state = it.state & it.stateMask & ~UINT(TVIS_SELECTED);
  // The state image index sits in bits 12 to 15, so 1u << 12 is index 1, the cleared check box. An
  // index supplied by the caller is kept.
  if ((Style() & TVS_CHECKBOXES) && !(n.state & TVIS_STATEIMAGEMASK)) n.state |= 1u << 12;
  std::vector<HTREEITEM>& sib = SiblingsOf(parent);
  // The default is the end of the list, which also serves a null hInsertAfter or one that is not a
  // sibling.
  size_t at = sib.size();
  HTREEITEM after = tis->hInsertAfter;
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after == TVI_SORT) {
    // Goes after siblings that compare equal, ignoring case: "pear" put into "apple", "Pear" gets
    // position 2. This relies on the siblings being sorted already, and compares stored text
    // rather than TextOf.
    QString t = ToQString(n.text);
    at = 0;
    while (at < sib.size() && QString::compare(ToQString(nodes_[sib[at]].text), t, Qt::CaseInsensitive) <= 0) ++at;
  } else if (after && after != TVI_LAST) {
    auto pos = std::find(sib.begin(), sib.end(), after);
    if (pos != sib.end()) at = size_t(pos - sib.begin()) + 1;
  }
  sib.insert(sib.begin() + long(at), h);
  nodes_.emplace(h, std::move(n));
  Dirty();
  return reinterpret_cast<LRESULT>(h);
}

// Removes the subtree depth first, so a parent is notified about and erased after its children.
void TreeView::Delete(HTREEITEM h, bool notify) {
  TvNode* n = NodeOf(h);
  if (!n) return;
  // A copy is walked because each child's Delete erases that child from the parent's own list.
  std::vector<HTREEITEM> kids = n->children;
  for (HTREEITEM k : kids) Delete(k, notify);
  // Sent while the node still exists, so that itemOld can be filled with its lParam and state.
  if (notify) NotifyTree(TVN_DELETEITEMA, TVN_DELETEITEMW, 0, h, nullptr);
  // The handler may have deleted this item itself, so the pointer from before the call cannot be
  // used.
  n = NodeOf(h);
  if (!n) return;
  std::vector<HTREEITEM>& sib = SiblingsOf(n->parent);
  sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
  // Clearing these keeps them from naming an erased node. Deleting the selected item sends no
  // selection notifications and picks no successor.
  if (selected_ == h) selected_ = nullptr;
  if (dropHilite_ == h) dropHilite_ = nullptr;
  nodes_.erase(h);
  Dirty();
}

template <class T>
LRESULT TreeView::GetItem(T* it) {
  if (!it) return FALSE;
  TvNode* n = NodeOf(it->hItem);
  if (!n) return FALSE;
  if (it->mask & TVIF_TEXT) LvTextOut(TextOf(it->hItem), it->pszText, it->cchTextMax);
  if (it->mask & TVIF_IMAGE) it->iImage = n->image;
  if (it->mask & TVIF_SELECTEDIMAGE) it->iSelectedImage = n->selectedImage;
  // Real children win and give 1; otherwise the declared count is returned as stored if it is -1
  // or more, and 0 if it is lower.
  if (it->mask & TVIF_CHILDREN) it->cChildren = n->children_ >= -1 && n->children.empty() ? n->children_ : (n->children.empty() ? 0 : 1);
  if (it->mask & TVIF_PARAM) it->lParam = n->lParam;
  if (it->mask & TVIF_STATE) it->state = n->state & it->stateMask;
  return TRUE;
}

template <class T>
LRESULT TreeView::SetItem(const T* it) {
  if (!it) return FALSE;
  TvNode* n = NodeOf(it->hItem);
  if (!n) return FALSE;
  if (it->mask & TVIF_TEXT) {
    n->textCallback = LvIsCallback(it->pszText);
    n->text = LvTextIn(it->pszText);
  }
  if (it->mask & TVIF_IMAGE) n->image = it->iImage;
  if (it->mask & TVIF_SELECTEDIMAGE) n->selectedImage = it->iSelectedImage;
  if (it->mask & TVIF_CHILDREN) n->children_ = it->cChildren;
  if (it->mask & TVIF_PARAM) n->lParam = it->lParam;
  if (it->mask & TVIF_STATE) {
    // The selected bit is kept out of the plain merge and goes through Select, which notifies and
    // may be refused. Only setting it has an effect; a request to clear it changes nothing.
    UINT mask = it->stateMask & ~UINT(TVIS_SELECTED);
    n->state = (n->state & ~mask) | (it->state & mask);
    if ((it->stateMask & TVIS_SELECTED) && (it->state & TVIS_SELECTED)) Select(it->hItem, TVC_UNKNOWN);
  }
  Dirty();
  return TRUE;
}

// Returns true when the item already is in the wanted state, without notifying. User input passes
// notify as true, while TVM_EXPAND passes false.
bool TreeView::Expand(HTREEITEM h, UINT code, bool notify) {
  TvNode* n = NodeOf(h);
  if (!n) return false;
  bool open = n->state & TVIS_EXPANDED;
  // Only the low two bits select the action, so extra flags in code are ignored; anything other
  // than expand or collapse toggles.
  UINT action = code & 3;
  bool want = action == TVE_EXPAND ? true : action == TVE_COLLAPSE ? false : !open;
  if (want == open) return true;
  // An item without child nodes can still open if HasChildren says so, which lets the parent add
  // the children while handling TVN_ITEMEXPANDING.
  if (want && n->children.empty() && !HasChildren(h)) return false;
  if (notify && NotifyTree(TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDINGW, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, h))
    return false;
  // The expanding handler may have inserted or deleted items, so the node is found again before
  // its state changes.
  n = NodeOf(h);
  if (!n) return false;
  if (want)
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else
    n->state &= ~UINT(TVIS_EXPANDED);
  // A collapsed parent takes the selection of a hidden child.
  if (!want && selected_) {
    // Climbs from the selection towards the root looking for h. Select opens the parents of h but
    // not h itself, so the collapse stands; the walk then breaks off, since Select's handlers may
    // have changed the nodes.
    for (TvNode* s = NodeOf(selected_); s && s->parent; s = NodeOf(s->parent))
      if (s->parent == h) {
        Select(h, TVC_UNKNOWN);
        break;
      }
  }
  Dirty();
  if (notify) NotifyTree(TVN_ITEMEXPANDEDA, TVN_ITEMEXPANDEDW, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, h);
  // The row count has changed, so the old top row is clamped again and the scroll bar range
  // updated.
  ScrollTo(top_);
  return true;
}

// A null h clears the selection. An unknown handle or a nonzero answer to TVN_SELCHANGING returns
// false and leaves the selection alone; choosing the current item again returns true silently.
bool TreeView::Select(HTREEITEM h, UINT action) {
  if (h && !NodeOf(h)) return false;
  if (h == selected_) return true;
  HTREEITEM old = selected_;
  if (NotifyTree(TVN_SELCHANGINGA, TVN_SELCHANGINGW, action, old, h)) return false;
  if (TvNode* o = NodeOf(old)) o->state &= ~UINT(TVIS_SELECTED);
  selected_ = h;
  if (TvNode* n = NodeOf(h)) n->state |= TVIS_SELECTED;
  if (h) {
    // Its parents open so that it shows.
    for (TvNode* n = NodeOf(h); n && n->parent; n = NodeOf(n->parent))
      if (TvNode* p = NodeOf(n->parent)) p->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    // Opening parents changes the list of rows, so it must be marked stale before EnsureVisible
    // asks for the row of h.
    rowsValid_ = false;
    EnsureVisible(h);
  }
  Invalidate();
  NotifyTree(TVN_SELCHANGEDA, TVN_SELCHANGEDW, action, old, h);
  return true;
}

// Opens closed ancestors without expand notifications, then scrolls by the least amount. With top
// row 0 and 10 rows per page, row 12 gives ScrollTo(3), showing rows 3 to 12.
void TreeView::EnsureVisible(HTREEITEM h) {
  for (TvNode* n = NodeOf(h); n && n->parent; n = NodeOf(n->parent))
    if (TvNode* p = NodeOf(n->parent)) {
      if (!(p->state & TVIS_EXPANDED)) {
        p->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
        rowsValid_ = false;
      }
    }
  int row = RowOf(h);
  if (row < 0) return;
  if (row < top_)
    ScrollTo(row);
  else if (row >= top_ + PerPage())
    ScrollTo(row - PerPage() + 1);
}

// Accepts any row number and clamps it, so callers pass unchecked sums. With 25 rows and 10 per
// page the largest top row is 15. The position is updated even while redraw is off; only the
// scroll bar is left alone then.
void TreeView::ScrollTo(int top) {
  int old = top_;
  top_ = std::clamp(top, 0, std::max(0, int(Rows().size()) - PerPage()));
  if (redraw_) {
    // The bar shows while the rows do not fit.
    if (!(Style() & TVS_NOSCROLL)) {
      int fit = std::max(1, Client().height() / std::max(1, RowHeight()));
      ShowScrollBar(hwnd(), SB_VERT, int(Rows().size()) > fit);
    }
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    // nMax is the last row index, not the count: 24 with a page of 10 lets the thumb reach 24 - 10
    // + 1 = 15, the same limit as the clamp above.
    si.nMax = std::max(0, int(Rows().size()) - 1);
    si.nPage = UINT(PerPage());
    si.nPos = top_;
    SetScrollInfo(hwnd(), SB_VERT, &si, TRUE);
  }
  if (old != top_) Invalidate();
}

void TreeView::ToggleState(HTREEITEM h) {
  TvNode* n = NodeOf(h);
  if (!n) return;
  // A check box goes between cleared (1) and checked (2); other state images stay.
  UINT index = (n->state & TVIS_STATEIMAGEMASK) >> 12;
  if (index != 1 && index != 2) return;
  // 3 - index swaps the two values: index 1 becomes 2 and 2 becomes 1, while the other state bits
  // are kept.
  n->state = (n->state & ~UINT(TVIS_STATEIMAGEMASK)) | ((3 - index) << 12);
  Invalidate();
}

LRESULT TreeView::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
    case WM_STYLECHANGED:
      // Also runs on a style change, since the check box style can be added after items exist;
      // those without a state image then get the cleared box. A state image list already set is
      // not replaced.
      if ((Style() & TVS_CHECKBOXES) && !images_[TVSIL_STATE]) {
        MakeCheckImages();
        images_[TVSIL_STATE] = checkImages_;
        for (auto& [h, n] : nodes_)
          if (!(n.state & TVIS_STATEIMAGEMASK)) n.state |= 1u << 12;
      }
      Dirty();
      return 0;
    case WM_SIZE:
      ScrollTo(top_);
      Invalidate();
      return 0;
    case WM_SETREDRAW:
      redraw_ = wParam != 0;
      if (redraw_) Dirty();
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      NotifyCode(msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      Invalidate();
      return 0;
    case WM_MOUSEMOVE:
      bars_.Mouse(msg, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      // The scroll bars see the press first, so a click on them neither moves the focus nor
      // selects an item.
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      if (GetFocus() != hwnd()) SetFocus(hwnd());
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      UINT flags;
      HTREEITEM h = HitTest(at, &flags);
      // A right press is only remembered; it does not move the selection.
      if (msg == WM_RBUTTONDOWN) {
        pressRight_ = true;
        return 0;
      }
      if (msg == WM_LBUTTONDBLCLK) {
        // A nonzero answer to NM_DBLCLK suppresses the toggle. pressLeft_ is not set here, so the
        // second release of a double click sends no NM_CLICK.
        if (!NotifyCode(NM_DBLCLK) && h && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) Expand(h, TVE_TOGGLE, true);
        return 0;
      }
      pressLeft_ = true;
      // The hit is stored for the release, where a check box toggles if the press, not the
      // release, was on its state icon.
      pressFlags_ = flags;
      pressItem_ = h;
      if (h && (flags & TVHT_ONITEMBUTTON)) {
        Expand(h, TVE_TOGGLE, true);
        // Clearing this keeps the release after a press on the expand button from sending
        // NM_CLICK.
        pressLeft_ = false;
      } else if (h && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | ((Style() & TVS_FULLROWSELECT) ? TVHT_ONITEMRIGHT : 0)))) {
        Select(h, TVC_BYMOUSE);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      if (bars_.Mouse(msg, wParam, lParam)) return 0;
      bool left = msg == WM_LBUTTONUP;
      // A release counts only if its press was recorded here, so one whose press began elsewhere
      // is ignored.
      if (left ? !pressLeft_ : !pressRight_) return 0;
      (left ? pressLeft_ : pressRight_) = false;
      LRESULT handled = NotifyCode(left ? NM_CLICK : NM_RCLICK);
      if (!IsWindow(hwnd())) return 0;
      // The box toggles after NM_CLICK, so the handler still sees the old state and can stop the
      // change with a nonzero answer. It may also have deleted the item, hence NodeOf.
      if (left && !handled && pressItem_ && (pressFlags_ & TVHT_ONITEMSTATEICON) && NodeOf(pressItem_))
        ToggleState(pressItem_);
      if (!left && !handled) {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(hwnd(), &screen);
        SendMessageW(hwnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd()), MAKELPARAM(screen.x, screen.y));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      NMTVKEYDOWN kd{};
      kd.wVKey = WORD(wParam);
      Notify(&kd.hdr, TVN_KEYDOWN);
      if (!IsWindow(hwnd())) return 0;
      const auto& rows = Rows();
      // With nothing selected the row is -1, so Down gives 0, and Up gives -2, which the clamp
      // below also turns into row 0.
      int row = selected_ ? RowOf(selected_) : -1;
      int target = -2;
      TvNode* n = NodeOf(selected_);
      switch (wParam) {
        case VK_UP: target = row - 1; break;
        case VK_DOWN: target = row + 1; break;
        case VK_PRIOR: target = row - PerPage(); break;
        case VK_NEXT: target = row + PerPage(); break;
        case VK_HOME: target = 0; break;
        case VK_END: target = int(rows.size()) - 1; break;
        case VK_LEFT:
          // Left closes an open item first and moves to the parent only once it is closed; Right
          // mirrors this, opening first and then going to the first child.
          if (n && (n->state & TVIS_EXPANDED)) Expand(selected_, TVE_COLLAPSE, true);
          else if (n && n->parent) Select(n->parent, TVC_BYKEYBOARD);
          return 0;
        case VK_RIGHT:
          if (n && !(n->state & TVIS_EXPANDED) && HasChildren(selected_)) Expand(selected_, TVE_EXPAND, true);
          else if (n && !n->children.empty()) Select(n->children.front(), TVC_BYKEYBOARD);
          return 0;
        case VK_ADD:
          if (selected_) Expand(selected_, TVE_EXPAND, true);
          return 0;
        case VK_SUBTRACT:
          if (selected_) Expand(selected_, TVE_COLLAPSE, true);
          return 0;
        case VK_SPACE:
          if (selected_ && (Style() & TVS_CHECKBOXES)) ToggleState(selected_);
          return 0;
        case VK_RETURN:
          NotifyCode(NM_RETURN);
          return 0;
        default:
          return 0;
      }
      const auto& now = Rows();
      if (now.empty()) return 0;
      target = std::clamp(target, 0, int(now.size()) - 1);
      Select(now[size_t(target)], TVC_BYKEYBOARD);
      return 0;
    }
    case WM_VSCROLL: {
      int top = top_;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= PerPage(); break;
        case SB_PAGEDOWN: top += PerPage(); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        // One past the last row is enough, as ScrollTo clamps it to the last full page.
        case SB_BOTTOM: top = int(Rows().size()); break;
        default: break;
      }
      ScrollTo(top);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Small wheel movements add up until they make a full step of 120. Three deltas of 50 give
      // 150: one step, three rows up, with 30 kept for later. Division truncates toward zero, so
      // the same holds for negative deltas.
      wheelRest_ += int(short(HIWORD(wParam)));
      int steps = wheelRest_ / WHEEL_DELTA;
      wheelRest_ -= steps * WHEEL_DELTA;
      ScrollTo(top_ - 3 * steps);
      return 0;
    }

    case TVM_INSERTITEMA: return Insert(reinterpret_cast<const TVINSERTSTRUCTA*>(lParam));
    case TVM_INSERTITEMW: return Insert(reinterpret_cast<const TVINSERTSTRUCTW*>(lParam));
    case TVM_DELETEITEM: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
      if (h == TVI_ROOT || !h) {
        // Null and TVI_ROOT both mean the whole tree. The root list is copied because Delete
        // erases from it.
        std::vector<HTREEITEM> all = roots_;
        for (HTREEITEM r : all) Delete(r, true);
        top_ = 0;
        return TRUE;
      }
      if (!NodeOf(h)) return FALSE;
      Delete(h, true);
      ScrollTo(top_);
      return TRUE;
    }
    case TVM_EXPAND: return Expand(reinterpret_cast<HTREEITEM>(lParam), UINT(wParam), false) ? TRUE : FALSE;
    case TVM_GETITEMRECT: {
      RECT* r = reinterpret_cast<RECT*>(lParam);
      if (!r) return FALSE;
      // The caller puts the item handle in the first bytes of the rectangle, so it must be read
      // before the result overwrites it. Items hidden under a closed parent have no row and return
      // FALSE.
      HTREEITEM h = *reinterpret_cast<HTREEITEM*>(r);
      if (!NodeOf(h) || RowOf(h) < 0) return FALSE;
      Parts p = PartsOf(h);
      *r = ToRect(wParam ? p.label : p.row);
      return TRUE;
    }
    case TVM_GETCOUNT: return LRESULT(nodes_.size());
    case TVM_GETINDENT: return indent_;
    case TVM_SETINDENT:
      indent_ = std::max(int(wParam), 8);
      Invalidate();
      return 0;
    case TVM_GETIMAGELIST: return wParam <= TVSIL_STATE ? reinterpret_cast<LRESULT>(images_[wParam]) : 0;
    case TVM_SETIMAGELIST: {
      if (wParam != TVSIL_NORMAL && wParam != TVSIL_STATE) return 0;
      HIMAGELIST old = images_[wParam];
      images_[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      Dirty();
      // The control's own check box list is reported as null, so a caller that destroys the list
      // it replaced does not destroy one still held in checkImages_.
      return reinterpret_cast<LRESULT>(old == checkImages_ ? nullptr : old);
    }
    case TVM_GETNEXTITEM: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
      TvNode* n = NodeOf(h);
      const auto& rows = Rows();
      switch (wParam) {
        case TVGN_ROOT: return roots_.empty() ? 0 : reinterpret_cast<LRESULT>(roots_.front());
        case TVGN_CARET: return reinterpret_cast<LRESULT>(selected_);
        case TVGN_DROPHILITE: return reinterpret_cast<LRESULT>(dropHilite_);
        case TVGN_FIRSTVISIBLE: return top_ < int(rows.size()) ? reinterpret_cast<LRESULT>(rows[size_t(top_)]) : 0;
        // This is the last row of the expanded tree, which may lie below the visible page.
        case TVGN_LASTVISIBLE: return rows.empty() ? 0 : reinterpret_cast<LRESULT>(rows.back());
        case TVGN_CHILD:
          if (h == TVI_ROOT || !h) return roots_.empty() ? 0 : reinterpret_cast<LRESULT>(roots_.front());
          return n && !n->children.empty() ? reinterpret_cast<LRESULT>(n->children.front()) : 0;
        case TVGN_PARENT: return n ? reinterpret_cast<LRESULT>(n->parent) : 0;
        case TVGN_NEXT:
        case TVGN_PREVIOUS: {
          if (!n) return 0;
          auto& sib = SiblingsOf(n->parent);
          auto it = std::find(sib.begin(), sib.end(), h);
          // Siblings are neighbours in the parent's list whether shown or not, whereas the visible
          // variants below step through rows and can cross levels.
          if (wParam == TVGN_NEXT) return it + 1 < sib.end() ? reinterpret_cast<LRESULT>(*(it + 1)) : 0;
          return it > sib.begin() ? reinterpret_cast<LRESULT>(*(it - 1)) : 0;
        }
        case TVGN_NEXTVISIBLE:
        case TVGN_PREVIOUSVISIBLE: {
          int row = RowOf(h);
          if (row < 0) return 0;
          row += wParam == TVGN_NEXTVISIBLE ? 1 : -1;
          return row >= 0 && row < int(rows.size()) ? reinterpret_cast<LRESULT>(rows[size_t(row)]) : 0;
        }
        default: return 0;
      }
    }
    case TVM_SELECTITEM: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
      if (h && !NodeOf(h)) return FALSE;
      // Only the low byte names the action; higher flag bits are ignored.
      switch (wParam & 0xFF) {
        case TVGN_CARET: return Select(h, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
          // The old target's bit is cleared before the new one is set, so one item is marked by
          // this path at a time; a null handle just removes the mark.
          if (TvNode* o = NodeOf(dropHilite_)) o->state &= ~UINT(TVIS_DROPHILITED);
          dropHilite_ = h;
          if (TvNode* n = NodeOf(h)) n->state |= TVIS_DROPHILITED;
          Invalidate();
          return TRUE;
        case TVGN_FIRSTVISIBLE: {
          EnsureVisible(h);
          int row = RowOf(h);
          if (row >= 0) {
            // Since top_ is set beforehand, ScrollTo sees no change and may not repaint, so
            // Invalidate follows. Near the end the clamp wins: with 25 rows and 10 per page, row
            // 20 leaves top row 15.
            top_ = row;
            ScrollTo(row);
            Invalidate();
          }
          return TRUE;
        }
        default: return FALSE;
      }
    }
    case TVM_GETITEMA: return GetItem(reinterpret_cast<TVITEMA*>(lParam));
    case TVM_GETITEMW: return GetItem(reinterpret_cast<TVITEMW*>(lParam));
    case TVM_SETITEMA: return SetItem(reinterpret_cast<const TVITEMA*>(lParam));
    case TVM_SETITEMW: return SetItem(reinterpret_cast<const TVITEMW*>(lParam));
    case TVM_GETEDITCONTROL: return 0;
    case TVM_GETVISIBLECOUNT: return PerPage();
    case TVM_HITTEST: {
      auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
      if (!info) return 0;
      info->hItem = HitTest(QPoint(info->pt.x, info->pt.y), &info->flags);
      return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_SORTCHILDREN:
    case TVM_SORTCHILDRENCB: {
      HTREEITEM parent = msg == TVM_SORTCHILDREN ? reinterpret_cast<HTREEITEM>(lParam)
                                                 : (lParam ? reinterpret_cast<TVSORTCB*>(lParam)->hParent : nullptr);
      if (parent == TVI_ROOT) parent = nullptr;
      if (parent && !NodeOf(parent)) return FALSE;
      auto& sib = SiblingsOf(parent);
      if (msg == TVM_SORTCHILDREN) {
        // Sorts the direct children only, ignoring case, and leaves equal texts in their existing
        // order. Handles move within the list while the nodes stay put.
        std::stable_sort(sib.begin(), sib.end(), [&](HTREEITEM a, HTREEITEM b) {
          return QString::compare(ToQString(TextOf(a)), ToQString(TextOf(b)), Qt::CaseInsensitive) < 0;
        });
      } else {
        auto* cb = reinterpret_cast<TVSORTCB*>(lParam);
        if (!cb->lpfnCompare) return FALSE;
        std::stable_sort(sib.begin(), sib.end(), [&](HTREEITEM a, HTREEITEM b) {
          // The callback receives the two items' lParam values, not their handles, and a negative
          // answer puts the first one ahead.
          return cb->lpfnCompare(nodes_[a].lParam, nodes_[b].lParam, cb->lParam) < 0;
        });
      }
      Dirty();
      return TRUE;
    }
    case TVM_ENSUREVISIBLE: {
      HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
      if (!NodeOf(h)) return FALSE;
      EnsureVisible(h);
      Invalidate();
      return TRUE;
    }
    case TVM_ENDEDITLABELNOW: return FALSE;
    case TVM_SETTOOLTIPS: {
      HWND old = tooltips_;
      tooltips_ = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case TVM_GETTOOLTIPS: return reinterpret_cast<LRESULT>(tooltips_);
    case TVM_SETITEMHEIGHT: {
      int old = RowHeight();
      // The low word is read as signed, so -1 or 0 clears the explicit height by storing 0.
      itemHeight_ = int(short(wParam)) > 0 ? int(short(wParam)) : 0;
      Dirty();
      return old;
    }
    case TVM_GETITEMHEIGHT: return RowHeight();
    case TVM_SETBKCOLOR: {
      COLORREF old = bk_;
      // Passing -1 stores CLR_NONE, which stands for no colour set; the text colour below works
      // the same way.
      bk_ = COLORREF(lParam);
      Invalidate();
      return LRESULT(old == CLR_NONE ? DWORD(-1) : old);
    }
    case TVM_GETBKCOLOR: return LRESULT(bk_ == CLR_NONE ? DWORD(-1) : bk_);
    case TVM_SETTEXTCOLOR: {
      COLORREF old = text_;
      text_ = COLORREF(lParam);
      Invalidate();
      return LRESULT(old == CLR_NONE ? DWORD(-1) : old);
    }
    case TVM_GETTEXTCOLOR: return LRESULT(text_ == CLR_NONE ? DWORD(-1) : text_);
    case TVM_SETLINECOLOR: {
      COLORREF old = line_;
      line_ = COLORREF(lParam);
      Invalidate();
      return LRESULT(old);
    }
    case TVM_GETLINECOLOR: return LRESULT(line_);
    case TVM_GETITEMSTATE: {
      // The item arrives in wParam and the mask of wanted bits in lParam; an unknown handle yields
      // 0.
      TvNode* n = NodeOf(reinterpret_cast<HTREEITEM>(wParam));
      return n ? LRESULT(n->state & UINT(lParam)) : 0;
    }
    case TVM_SETEXTENDEDSTYLE:
    case TVM_GETEXTENDEDSTYLE:
      return 0;
    default:
      return Control::Handle(msg, wParam, lParam);
  }
}

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<TreeView>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
