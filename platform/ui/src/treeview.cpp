// The tree view: items in a tree kept by handle, the rows of the expanded items, selection,
// check boxes and state images, hit tests, keys, scrolling and custom draw.
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "listview_internal.h"
#include "win32/treeview.h"

#define ZR_TV_SCROLLBARS 1

namespace zr::ui::controls {

namespace {

struct TvNode {
  HTREEITEM parent = nullptr;  // null: a top-level item
  std::vector<HTREEITEM> children;
  std::u16string text;
  bool textCallback = false;
  int image = 0, selectedImage = 0;
  int children_ = -2;  // cChildren as given: -2 not given (count the children), -1 callback, 0, 1
  UINT state = 0;
  LPARAM lParam = 0;
};

constexpr int kTvIndent = 19;

class TreeView final : public Control {
 public:
  TreeView(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs) {}
  ~TreeView() override {
    if (checkImages_) ImageList_Destroy(checkImages_);
  }
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  TvNode* NodeOf(HTREEITEM h) {
    auto it = nodes_.find(h);
    return it == nodes_.end() ? nullptr : &it->second;
  }
  std::vector<HTREEITEM>& SiblingsOf(HTREEITEM parent) {
    TvNode* p = parent ? NodeOf(parent) : nullptr;
    return p ? p->children : roots_;
  }
  bool HasChildren(HTREEITEM h);
  int Depth(HTREEITEM h) {
    int d = 0;
    for (TvNode* n = NodeOf(h); n && n->parent; n = NodeOf(n->parent)) ++d;
    return d;
  }
  // The items shown, in order (expanded parents open their children).
  const std::vector<HTREEITEM>& Rows();
  int RowOf(HTREEITEM h) {
    const auto& rows = Rows();
    auto it = std::find(rows.begin(), rows.end(), h);
    return it == rows.end() ? -1 : int(it - rows.begin());
  }
  int RowHeight() const;
  int PerPage() const { return std::max(1, Client().height() / std::max(1, RowHeight())); }
  int StateWidth() const { return images_[TVSIL_STATE] ? ImageListSize(images_[TVSIL_STATE]).width() : 0; }
  int ImageWidth() const { return images_[TVSIL_NORMAL] ? ImageListSize(images_[TVSIL_NORMAL]).width() + 3 : 0; }
  struct Parts {
    QRect row, button, state, icon, label;
  };
  Parts PartsOf(HTREEITEM h);
  std::u16string TextOf(HTREEITEM h);
  template <class T>
  LRESULT Insert(const T* tis);
  void Delete(HTREEITEM h, bool notify);
  template <class T>
  LRESULT GetItem(T* it);
  template <class T>
  LRESULT SetItem(const T* it);
  bool Expand(HTREEITEM h, UINT code, bool notify);
  bool Select(HTREEITEM h, UINT action);
  void EnsureVisible(HTREEITEM h);
  void ScrollTo(int top);
  void ToggleState(HTREEITEM h);
  HTREEITEM HitTest(QPoint at, UINT* flags);
  template <class Rec>
  void FillRecord(Rec& rec, HTREEITEM h);
  LRESULT NotifyTree(UINT codeA, UINT codeW, UINT action, HTREEITEM oldItem, HTREEITEM newItem, QPoint at = QPoint());
  void MakeCheckImages();
  void Dirty() {
    rowsValid_ = false;
    Invalidate();
  }

  std::unordered_map<HTREEITEM, TvNode> nodes_;
  std::vector<HTREEITEM> roots_;
  std::vector<HTREEITEM> rows_;
  bool rowsValid_ = false;
  uintptr_t nextHandle_ = 0x100;
  HTREEITEM selected_ = nullptr, dropHilite_ = nullptr;
  HIMAGELIST images_[3] = {nullptr, nullptr, nullptr};
  HIMAGELIST checkImages_ = nullptr;
  int top_ = 0;
  int indent_ = kTvIndent;
  int itemHeight_ = 0;  // set by TVM_SETITEMHEIGHT
  COLORREF bk_ = CLR_NONE, text_ = CLR_NONE, line_ = CLR_DEFAULT;
  bool redraw_ = true;
  int wheelRest_ = 0;
  HWND tooltips_ = nullptr;
  bool pressLeft_ = false, pressRight_ = false;  // a press whose release is a click
  UINT pressFlags_ = 0;
  HTREEITEM pressItem_ = nullptr;
};

bool TreeView::HasChildren(HTREEITEM h) {
  TvNode* n = NodeOf(h);
  if (!n) return false;
  if (n->children_ == -2) return !n->children.empty();
  if (n->children_ == I_CHILDRENCALLBACK) {
    NMTVDISPINFOW di{};
    di.item.mask = TVIF_CHILDREN;
    di.item.hItem = h;
    di.item.lParam = n->lParam;
    Notify(&di.hdr, NotifyUnicode() ? TVN_GETDISPINFOW : TVN_GETDISPINFOA);
    return di.item.cChildren != 0;
  }
  return n->children_ != 0;
}

const std::vector<HTREEITEM>& TreeView::Rows() {
  if (rowsValid_) return rows_;
  rows_.clear();
  std::vector<HTREEITEM> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    HTREEITEM h = stack.back();
    stack.pop_back();
    rows_.push_back(h);
    TvNode* n = NodeOf(h);
    if (n && (n->state & TVIS_EXPANDED)) stack.insert(stack.end(), n->children.rbegin(), n->children.rend());
  }
  rowsValid_ = true;
  return rows_;
}

int TreeView::RowHeight() const {
  if (itemHeight_ > 0) return itemHeight_;
  int h = QFontMetrics(Font()).height() + 3;
  if (images_[TVSIL_NORMAL]) h = std::max(h, ImageListSize(images_[TVSIL_NORMAL]).height());
  if (images_[TVSIL_STATE]) h = std::max(h, ImageListSize(images_[TVSIL_STATE]).height());
  return h;
}

std::u16string TreeView::TextOf(HTREEITEM h) {
  TvNode* n = NodeOf(h);
  if (!n) return {};
  if (!n->textCallback) return n->text;
  // The parent keeps the text.
  constexpr int kMax = 260;
  if (NotifyUnicode()) {
    WCHAR buf[kMax] = {};
    NMTVDISPINFOW di{};
    di.item.mask = TVIF_TEXT;
    di.item.hItem = h;
    di.item.pszText = buf;
    di.item.cchTextMax = kMax;
    di.item.lParam = n->lParam;
    Notify(&di.hdr, TVN_GETDISPINFOW);
    buf[kMax - 1] = 0;
    return di.item.pszText && !LvIsCallback(di.item.pszText) ? std::u16string(di.item.pszText) : std::u16string();
  }
  char buf[kMax] = {};
  NMTVDISPINFOA di{};
  di.item.mask = TVIF_TEXT;
  di.item.hItem = h;
  di.item.pszText = buf;
  di.item.cchTextMax = kMax;
  di.item.lParam = n->lParam;
  Notify(&di.hdr, TVN_GETDISPINFOA);
  buf[kMax - 1] = 0;
  return LvTextIn(di.item.pszText);
}

TreeView::Parts TreeView::PartsOf(HTREEITEM h) {
  Parts p;
  int row = RowOf(h);
  if (row < 0) return p;
  int rh = RowHeight();
  int y = (row - top_) * rh;
  int level = Depth(h) + ((Style() & (TVS_LINESATROOT)) ? 1 : 0);
  int x = level * indent_;
  p.row = QRect(0, y, Client().width(), rh);
  p.button = QRect(x - indent_, y, indent_, rh);
  p.state = QRect(x, y, StateWidth(), rh);
  x += StateWidth();
  p.icon = QRect(x, y, ImageWidth(), rh);
  x += ImageWidth();
  QFontMetrics fm(Font());
  int tw = fm.horizontalAdvance(ToQString(TextOf(h))) + 6;
  p.label = QRect(x, y, tw, rh);
  return p;
}

HTREEITEM TreeView::HitTest(QPoint at, UINT* flags) {
  *flags = 0;
  QRect c = Client();
  if (at.x() < 0) *flags |= TVHT_TOLEFT;
  if (at.x() > c.right()) *flags |= TVHT_TORIGHT;
  if (at.y() < 0) *flags |= TVHT_ABOVE;
  if (at.y() > c.bottom()) *flags |= TVHT_BELOW;
  if (*flags) return nullptr;
  const auto& rows = Rows();
  int row = top_ + at.y() / std::max(1, RowHeight());
  if (row < 0 || row >= int(rows.size())) {
    *flags = TVHT_NOWHERE;
    return nullptr;
  }
  HTREEITEM h = rows[size_t(row)];
  Parts p = PartsOf(h);
  TvNode* n = NodeOf(h);
  UINT stateIndex = n ? (n->state & TVIS_STATEIMAGEMASK) >> 12 : 0;
  if (p.label.contains(at))
    *flags = TVHT_ONITEMLABEL;
  else if (p.icon.width() && p.icon.contains(at))
    *flags = TVHT_ONITEMICON;
  else if (p.state.width() && stateIndex && p.state.contains(at))
    *flags = TVHT_ONITEMSTATEICON;
  else if ((Style() & TVS_HASBUTTONS) && HasChildren(h) && p.button.contains(at))
    *flags = TVHT_ONITEMBUTTON;
  else if (at.x() < p.state.left())
    *flags = TVHT_ONITEMINDENT;
  else
    *flags = TVHT_ONITEMRIGHT;
  return h;
}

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
  rec.cChildren = n->children.empty() ? (n->children_ > 0 ? 1 : 0) : 1;
}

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

template <class T>
LRESULT TreeView::Insert(const T* tis) {
  if (!tis) return 0;
  HTREEITEM parent = tis->hParent == TVI_ROOT ? nullptr : tis->hParent;
  if (parent && !NodeOf(parent)) return 0;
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
  if (it.mask & TVIF_STATE) n.state = it.state & it.stateMask & ~UINT(TVIS_SELECTED);
  if ((Style() & TVS_CHECKBOXES) && !(n.state & TVIS_STATEIMAGEMASK)) n.state |= 1u << 12;
  std::vector<HTREEITEM>& sib = SiblingsOf(parent);
  size_t at = sib.size();
  HTREEITEM after = tis->hInsertAfter;
  if (after == TVI_FIRST) {
    at = 0;
  } else if (after == TVI_SORT) {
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

void TreeView::Delete(HTREEITEM h, bool notify) {
  TvNode* n = NodeOf(h);
  if (!n) return;
  std::vector<HTREEITEM> kids = n->children;
  for (HTREEITEM k : kids) Delete(k, notify);
  if (notify) NotifyTree(TVN_DELETEITEMA, TVN_DELETEITEMW, 0, h, nullptr);
  n = NodeOf(h);
  if (!n) return;
  std::vector<HTREEITEM>& sib = SiblingsOf(n->parent);
  sib.erase(std::remove(sib.begin(), sib.end(), h), sib.end());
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
    UINT mask = it->stateMask & ~UINT(TVIS_SELECTED);
    n->state = (n->state & ~mask) | (it->state & mask);
    if ((it->stateMask & TVIS_SELECTED) && (it->state & TVIS_SELECTED)) Select(it->hItem, TVC_UNKNOWN);
  }
  Dirty();
  return TRUE;
}

bool TreeView::Expand(HTREEITEM h, UINT code, bool notify) {
  TvNode* n = NodeOf(h);
  if (!n) return false;
  bool open = n->state & TVIS_EXPANDED;
  UINT action = code & 3;
  bool want = action == TVE_EXPAND ? true : action == TVE_COLLAPSE ? false : !open;
  if (want == open) return true;
  if (want && n->children.empty() && !HasChildren(h)) return false;
  if (notify && NotifyTree(TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDINGW, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, h))
    return false;
  n = NodeOf(h);
  if (!n) return false;
  if (want)
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  else
    n->state &= ~UINT(TVIS_EXPANDED);
  // A collapsed parent takes the selection of a hidden child.
  if (!want && selected_) {
    for (TvNode* s = NodeOf(selected_); s && s->parent; s = NodeOf(s->parent))
      if (s->parent == h) {
        Select(h, TVC_UNKNOWN);
        break;
      }
  }
  Dirty();
  if (notify) NotifyTree(TVN_ITEMEXPANDEDA, TVN_ITEMEXPANDEDW, want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, h);
  ScrollTo(top_);
  return true;
}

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
    rowsValid_ = false;
    EnsureVisible(h);
  }
  Invalidate();
  NotifyTree(TVN_SELCHANGEDA, TVN_SELCHANGEDW, action, old, h);
  return true;
}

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

void TreeView::ScrollTo(int top) {
  int old = top_;
  top_ = std::clamp(top, 0, std::max(0, int(Rows().size()) - PerPage()));
  if (redraw_) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMax = std::max(0, int(Rows().size()) - 1);
    si.nPage = UINT(PerPage());
    si.nPos = top_;
#if ZR_TV_SCROLLBARS
    SetScrollInfo(hwnd(), SB_VERT, &si, TRUE);
#else
    (void)si;
#endif
  }
  if (old != top_) Invalidate();
}

void TreeView::ToggleState(HTREEITEM h) {
  TvNode* n = NodeOf(h);
  if (!n) return;
  UINT index = (n->state & TVIS_STATEIMAGEMASK) >> 12;
  if (!index) return;
  // The next state image, back to the first after the last.
  int images = images_[TVSIL_STATE] ? ImageList_GetImageCount(images_[TVSIL_STATE]) : 3;
  UINT next = int(index) + 1 >= images ? 1 : index + 1;
  n->state = (n->state & ~UINT(TVIS_STATEIMAGEMASK)) | (next << 12);
  Invalidate();
}

void TreeView::MakeCheckImages() {
  if (checkImages_) return;
  // Blank, unchecked and checked boxes.
  constexpr int kBox = 16;
  checkImages_ = ImageList_Create(kBox, kBox, ILC_COLOR32 | ILC_MASK, 3, 0);
  auto il = ImageListOf(checkImages_);
  if (!il) return;
  for (int k = 0; k < 3; ++k) {
    QImage img(kBox, kBox, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    if (k > 0) {
      QPainter p(&img);
      QStyleOptionButton opt;
      InitOption(opt, QRect(1, 1, 13, 13));
      opt.state |= QStyle::State_Enabled | (k == 2 ? QStyle::State_On : QStyle::State_Off);
      opt.state &= ~QStyle::State_HasFocus;
      QtStyle()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
    }
    QImage mask(kBox, kBox, QImage::Format_Grayscale8);
    for (int y = 0; y < kBox; ++y)
      for (int x = 0; x < kBox; ++x) mask.setPixel(x, y, qAlpha(img.pixel(x, y)) ? 0 : 255);
    il->images.push_back(img);
    il->masks.push_back(mask);
  }
}

LRESULT TreeView::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
    case WM_STYLECHANGED:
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
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      if (GetFocus() != hwnd()) SetFocus(hwnd());
      QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      UINT flags;
      HTREEITEM h = HitTest(at, &flags);
      if (msg == WM_RBUTTONDOWN) {
        pressRight_ = true;
        return 0;
      }
      if (msg == WM_LBUTTONDBLCLK) {
        if (!NotifyCode(NM_DBLCLK) && h && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) Expand(h, TVE_TOGGLE, true);
        return 0;
      }
      pressLeft_ = true;
      pressFlags_ = flags;
      pressItem_ = h;
      if (h && (flags & TVHT_ONITEMBUTTON)) {
        Expand(h, TVE_TOGGLE, true);
        pressLeft_ = false;
      } else if (h && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON | ((Style() & TVS_FULLROWSELECT) ? TVHT_ONITEMRIGHT : 0)))) {
        Select(h, TVC_BYMOUSE);
      }
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      bool left = msg == WM_LBUTTONUP;
      if (left ? !pressLeft_ : !pressRight_) return 0;
      (left ? pressLeft_ : pressRight_) = false;
      LRESULT handled = NotifyCode(left ? NM_CLICK : NM_RCLICK);
      if (!IsWindow(hwnd())) return 0;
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
        case SB_BOTTOM: top = int(Rows().size()); break;
        default: break;
      }
      ScrollTo(top);
      return 0;
    }
    case WM_MOUSEWHEEL: {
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
      switch (wParam & 0xFF) {
        case TVGN_CARET: return Select(h, TVC_UNKNOWN) ? TRUE : FALSE;
        case TVGN_DROPHILITE:
          if (TvNode* o = NodeOf(dropHilite_)) o->state &= ~UINT(TVIS_DROPHILITED);
          dropHilite_ = h;
          if (TvNode* n = NodeOf(h)) n->state |= TVIS_DROPHILITED;
          Invalidate();
          return TRUE;
        case TVGN_FIRSTVISIBLE: {
          EnsureVisible(h);
          int row = RowOf(h);
          if (row >= 0) {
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
        std::stable_sort(sib.begin(), sib.end(), [&](HTREEITEM a, HTREEITEM b) {
          return QString::compare(ToQString(TextOf(a)), ToQString(TextOf(b)), Qt::CaseInsensitive) < 0;
        });
      } else {
        auto* cb = reinterpret_cast<TVSORTCB*>(lParam);
        if (!cb->lpfnCompare) return FALSE;
        std::stable_sort(sib.begin(), sib.end(), [&](HTREEITEM a, HTREEITEM b) {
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
      itemHeight_ = int(short(wParam)) > 0 ? int(short(wParam)) : 0;
      Dirty();
      return old;
    }
    case TVM_GETITEMHEIGHT: return RowHeight();
    case TVM_SETBKCOLOR: {
      COLORREF old = bk_;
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

void TreeView::Paint(HDC hdc, const QRect& client) {
  QColor back = bk_ == CLR_NONE ? ToQColor(GetSysColor(COLOR_WINDOW)) : ToQColor(bk_);
  QColor ink = text_ == CLR_NONE ? ToQColor(GetSysColor(COLOR_WINDOWTEXT)) : ToQColor(text_);
  QColor lines = line_ == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_GRAYTEXT)) : ToQColor(line_);
  Draw(hdc, [&](QPainter& p) { p.fillRect(client, back); });
  NMTVCUSTOMDRAW cd{};
  cd.nmcd.hdc = hdc;
  cd.nmcd.rc = ToRect(client);
  LRESULT answer = CustomDraw(cd.nmcd, CDDS_PREPAINT);
  if (answer & CDRF_SKIPDEFAULT) return;
  std::vector<HTREEITEM> rows = Rows();
  int per = PerPage() + 1;
  bool focused = Focused();
  for (int r = top_; r < int(rows.size()) && r < top_ + per; ++r) {
    HTREEITEM h = rows[size_t(r)];
    TvNode* n = NodeOf(h);
    if (!n) continue;
    Parts parts = PartsOf(h);
    bool sel = h == selected_ && (focused || (Style() & TVS_SHOWSELALWAYS));
    bool drop = h == dropHilite_;
    QColor text = ink, textBk;
    LRESULT itemAnswer = 0;
    if (answer & CDRF_NOTIFYITEMDRAW) {
      cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(h);
      cd.nmcd.rc = ToRect(parts.row);
      cd.nmcd.uItemState = (h == selected_ ? CDIS_SELECTED : 0) | (h == selected_ && focused ? CDIS_FOCUS : 0);
      cd.nmcd.lItemlParam = n->lParam;
      cd.clrText = RGB(ink.red(), ink.green(), ink.blue());
      cd.clrTextBk = RGB(back.red(), back.green(), back.blue());
      cd.iLevel = Depth(h);
      itemAnswer = CustomDraw(cd.nmcd, CDDS_ITEMPREPAINT);
      if (itemAnswer & CDRF_SKIPDEFAULT) continue;
      n = NodeOf(h);
      if (!n) continue;
      text = ToQColor(cd.clrText);
      if (cd.clrTextBk != RGB(back.red(), back.green(), back.blue())) textBk = ToQColor(cd.clrTextBk);
      if (!(cd.nmcd.uItemState & CDIS_SELECTED)) sel = false;
    }
    std::u16string label = TextOf(h);
    n = NodeOf(h);
    if (!n) continue;
    bool kids = HasChildren(h);
    Draw(hdc, [&](QPainter& p) {
      int midY = parts.row.center().y();
      if (Style() & TVS_HASLINES) {
        QPen pen(lines);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        int cx = parts.button.center().x();
        if (parts.button.left() >= 0) p.drawLine(cx, midY, parts.state.left() - 1, midY);
      }
      if ((Style() & TVS_HASBUTTONS) && kids && parts.button.left() >= 0) {
        QRect box(parts.button.center().x() - 4, midY - 4, 9, 9);
        p.setPen(lines);
        p.setBrush(back);
        p.drawRect(box);
        p.setPen(ink);
        p.drawLine(box.left() + 2, midY, box.right() - 2, midY);
        if (!(n->state & TVIS_EXPANDED)) p.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
      }
      UINT stateIndex = (n->state & TVIS_STATEIMAGEMASK) >> 12;
      if (stateIndex && images_[TVSIL_STATE]) {
        QSize sz = ImageListSize(images_[TVSIL_STATE]);
        PaintImageListImage(p, images_[TVSIL_STATE], int(stateIndex), QPoint(parts.state.left(), midY - sz.height() / 2),
                            ILD_TRANSPARENT);
      }
      if (images_[TVSIL_NORMAL]) {
        QSize sz = ImageListSize(images_[TVSIL_NORMAL]);
        int image = h == selected_ ? n->selectedImage : n->image;
        PaintImageListImage(p, images_[TVSIL_NORMAL], image, QPoint(parts.icon.left(), midY - sz.height() / 2),
                            ILD_TRANSPARENT | (n->state & TVIS_OVERLAYMASK));
      }
      QRect lr = (Style() & TVS_FULLROWSELECT) ? QRect(parts.label.left(), parts.row.top(), client.width(), parts.row.height())
                                                : parts.label;
      QFont f = Font();
      if (n->state & TVIS_BOLD) f.setBold(true);
      p.setFont(f);
      if (sel || drop) {
        p.fillRect(lr, ToQColor(GetSysColor(focused || drop ? COLOR_HIGHLIGHT : COLOR_BTNFACE)));
        p.setPen(ToQColor(GetSysColor(focused || drop ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT)));
      } else {
        if (textBk.isValid()) p.fillRect(lr, textBk);
        p.setPen(text);
      }
      p.drawText(lr.adjusted(3, 0, -1, 0), int(Qt::AlignLeft | Qt::AlignVCenter), ToQString(label));
      if (h == selected_ && focused) {
        QStyleOptionFocusRect fo;
        InitOption(fo, lr);
        QtStyle()->drawPrimitive(QStyle::PE_FrameFocusRect, &fo, &p);
      }
    });
    if (itemAnswer & CDRF_NOTIFYPOSTPAINT) CustomDraw(cd.nmcd, CDDS_ITEMPOSTPAINT);
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.rc = ToRect(client);
    CustomDraw(cd.nmcd, CDDS_POSTPAINT);
  }
}

}  // namespace

LRESULT CALLBACK TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return ControlProc<TreeView>(hwnd, msg, wParam, lParam);
}

}  // namespace zr::ui::controls
