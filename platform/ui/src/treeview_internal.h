// The tree view's state, shared by its files: treeview.cpp (items, messages, keys and mouse),
// treeview_paint.cpp (rows, geometry, hit tests and painting).
#pragma once

#include <unordered_map>
#include <vector>

#include "listview_internal.h"
#include "win32/treeview.h"

namespace zr::ui::controls {

// Keeps the tree as a map from handle to node, with parents and children naming one another by
// handle instead of by pointer. The order on screen is a separate flat list, rows_, which Rows()
// rebuilds when rowsValid_ is false; row numbers, geometry and top_ count in that list. A change
// to which items show has to clear that flag, which Dirty() does, before positions are asked for
// again.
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
  TreeView(HWND hwnd, const CREATESTRUCTW& cs) : Control(hwnd, cs), bars_(hwnd) {}
  // Only the check-box list made by MakeCheckImages() is destroyed; the lists in images_ are left
  // alone here.
  ~TreeView() override {
    if (checkImages_) ImageList_Destroy(checkImages_);
  }
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

 private:
  // The pointer survives inserts into the map but dies when that item is erased. Unknown handles
  // and null give null.
  TvNode* NodeOf(HTREEITEM h) {
    auto it = nodes_.find(h);
    return it == nodes_.end() ? nullptr : &it->second;
  }
  // A null or unknown parent gives the top-level list. The reference points into the parent's
  // node, so it goes when that node goes.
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
  // Gives -1 for an unknown item and for one under a collapsed parent. The search is linear in the
  // rows shown.
  int RowOf(HTREEITEM h) {
    const auto& rows = Rows();
    auto it = std::find(rows.begin(), rows.end(), h);
    return it == rows.end() ? -1 : int(it - rows.begin());
  }
  int RowHeight() const;
  // Counts whole rows only: 100 pixels at a row height of 19 give 5. It is at least 1 even when
  // the client area is empty.
  int PerPage() const { return std::max(1, bars_.Inner(Client()).height() / std::max(1, RowHeight())); }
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
    // Cleared first, so that whatever reads Rows() from here on sees the changed tree.
    rowsValid_ = false;
    if (redraw_) ScrollTo(top_);
    Invalidate();
  }

  std::unordered_map<HTREEITEM, TvNode> nodes_;
  std::vector<HTREEITEM> roots_;
  std::vector<HTREEITEM> rows_;
  bool rowsValid_ = false;
  uintptr_t nextHandle_ = 0x100;
  HTREEITEM selected_ = nullptr, dropHilite_ = nullptr;
  // Indexed by TVSIL_NORMAL (0) and TVSIL_STATE (2), hence three slots.
  HIMAGELIST images_[3] = {nullptr, nullptr, nullptr};
  HIMAGELIST checkImages_ = nullptr;
  // Index into Rows() of the first row shown, not a pixel offset.
  int top_ = 0;
  int indent_ = kTvIndent;
  int itemHeight_ = 0;  // set by TVM_SETITEMHEIGHT
  COLORREF bk_ = CLR_NONE, text_ = CLR_NONE, line_ = CLR_DEFAULT;
  bool redraw_ = true;
  int wheelRest_ = 0;
  OwnScrollBars bars_;
  HWND tooltips_ = nullptr;
  bool pressLeft_ = false, pressRight_ = false;  // a press whose release is a click
  UINT pressFlags_ = 0;
  HTREEITEM pressItem_ = nullptr;
};

}  // namespace zr::ui::controls
