// The list view's state and its parts: item store, geometry, painting and input live in
// listview*.cpp; the header child is header.cpp.
#pragma once

#include <QFontMetrics>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls.h"
#include "imagelist_internal.h"
#include "win32/listview.h"

namespace zr::ui::controls {

class Header;

struct LvColumn {
  int fmt = LVCFMT_LEFT;
  int cx = 0;
  std::u16string text;
  int subItem = 0;
  int image = -1;
};

struct LvCell {
  std::u16string text;
  bool callback = false;  // LPSTR_TEXTCALLBACK
  int image = -1;
};

struct LvItem {
  std::vector<LvCell> cells;  // [0] is the item's own label
  UINT state = 0;
  int image = 0;
  LPARAM lParam = 0;
  int indent = 0;
};

// What a paint or a hit test needs of one item, text and image included, with callbacks answered.
// Cell texts drawn from words shaped once (listview_paint.cpp).
class LvShapedWords;

struct LvShown {
  std::u16string text;
  int image = -1;
  UINT state = 0;
  int indent = 0;
  LPARAM lParam = 0;
};

class ListView final : public Control {
 public:
  ListView(HWND hwnd, const CREATESTRUCTW& cs);
  ~ListView() override;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

  // ---- store (listview.cpp) ----
  int Count() const { return ownerData_ ? ownerCount_ : int(items_.size()); }
  bool ValidItem(int i) const { return i >= 0 && i < Count(); }
  UINT StateOf(int i) const;
  // Changes the masked state bits of item i (-1: every item), with LVN_ITEMCHANGING/ITEMCHANGED.
  bool SetState(int i, UINT state, UINT mask);
  // The item as shown: asks the parent (LVN_GETDISPINFO) for what is a callback.
  LvShown Shown(int item, int subItem, UINT mask);
  int ColumnCount() const { return int(columns_.size()); }
  // While painting, the style read once for the whole page.
  DWORD Style() const { return paint_ ? paint_->style : Control::Style(); }
  int ViewType() const { return int(Style() & LVS_TYPEMASK); }
  bool Report() const { return ViewType() == LVS_REPORT; }
  bool SingleSel() const { return Style() & LVS_SINGLESEL; }

  // ---- geometry (listview_geometry.cpp) ----
  // The client area less the scroll bars.
  QRect View() const { return paint_ ? paint_->view : bars_.Inner(Client()); }
  int RowHeight() const;
  int HeaderHeight() const;
  // The rectangle of the rows' area below the header.
  QRect RowsArea() const;
  int CountPerPage() const;
  QRect ItemRect(int item, int code) const;
  QRect SubItemRect(int item, int subItem, int code) const;
  // The column's left edge (before scrolling) and width, in header order.
  int ColumnLeft(int column) const;
  int TotalWidth() const;
  int HitTest(LVHITTESTINFO& info, bool subItems) const;
  bool EnsureVisible(int item, bool partial);
  void ScrollTo(int top, int x);
  void UpdateScrollBars();
  void LayoutHeader();
  int StateIconWidth() const;
  int SmallIconWidth() const;
  QSize IconCell() const;
  int ItemsPerLine() const;  // icon views: items in a row (icon) or column (list)
  int AutoWidth(int column, bool useHeader);

  // ---- input (listview_input.cpp) ----
  LRESULT OnMouseDown(UINT msg, WPARAM keys, QPoint at);
  LRESULT OnMouseUp(UINT msg, QPoint at);
  LRESULT OnMouseMove(WPARAM keys, QPoint at);
  LRESULT OnKeyDown(UINT vk);
  void OnChar(WCHAR ch);
  int SubHitTest(LVHITTESTINFO& hit) const;
  void OnScroll(bool vertical, int code, int track);
  void OnWheel(int delta);
  void SelectOnly(int item);
  void SelectRange(int from, int to, bool keepOthers);
  void SetFocusItem(int item);
  int FocusedItem() const;
  void ToggleCheck(int item);

  // ---- painting (listview_paint.cpp) ----
  void PaintRow(HDC hdc, int item, DWORD answer);

  LRESULT OnHeaderNotify(NMHDR* hdr);
  int NextItem(int start, UINT flags);
  void SetExStyle(DWORD ex);
  void MakeCheckImages();
  QRect ViewRect() const;

  // Whether the parent takes Unicode records, asked once (again after NF_REQUERY).
  bool ParentUnicode() {
    if (unicode_ < 0) unicode_ = NotifyUnicode() ? 1 : 0;
    return unicode_ == 1;
  }
  LRESULT NotifyList(NMLISTVIEW& nm, UINT code);
  LRESULT NotifyItem(UINT code, int item, int subItem, QPoint at);
  void InvalidateItem(int item);
  void SortItems(PFNLVCOMPARE compare, LPARAM data, bool byIndex);
  HWND header() const { return header_; }

  // ---- state ----
  std::vector<LvColumn> columns_;
  std::vector<int> order_;  // header order: order_[position] = column
  std::vector<LvItem> items_;
  std::vector<UINT> ownerState_;  // owner data: the states the control keeps
  bool ownerData_ = false;
  int ownerCount_ = 0;
  UINT callbackMask_ = 0;
  DWORD exStyle_ = 0;
  HIMAGELIST images_[3] = {nullptr, nullptr, nullptr};
  HIMAGELIST checkImages_ = nullptr;  // made for LVS_EX_CHECKBOXES
  COLORREF bkColor_;
  COLORREF textColor_;
  COLORREF textBkColor_;
  int top_ = 0;      // report: first row shown; list: first column shown
  int scrollX_ = 0;  // report: pixels scrolled to the right
  int scrollY_ = 0;  // icon views: pixels scrolled down
  int hot_ = -1;
  int mark_ = -1;  // selection mark (anchor of shift ranges)
  HWND header_ = nullptr;
  bool redraw_ = true;
  // a press that may become a click or a drag
  bool pressed_ = false;
  bool rightPress_ = false;
  int pressItem_ = -1;
  QPoint pressAt_;
  bool dragged_ = false;
  bool deferSelect_ = false;  // a press on a selected item selects it alone on release
  int wheelRest_ = 0;
  int lastCacheFrom_ = -1, lastCacheTo_ = -1;
  // What painting a page reads for every row and cell, taken once per paint.
  struct PaintCache {
    DWORD style = 0;
    QFont font;
    int rowHeight = 0, headerHeight = 0;
    std::vector<QRect> columns;  // the header's items by index
    Header* header = nullptr;
    int totalWidth = 0;
    QRect view;  // View()
    // The widest printable ASCII character of asciiFont (-1: not measured yet).
    QFont asciiFont;
    int asciiAdvance = -1;
  };
  std::optional<PaintCache> paint_;
  std::shared_ptr<LvShapedWords> shapedWords_;  // made when cells are first painted
  int listColumnWidth_ = 0;  // LVS_LIST: set by LVM_SETCOLUMNWIDTH
  QSize iconSpacing_;        // LVS_ICON: set by LVM_SETICONSPACING
  HWND tooltips_ = nullptr;
  int unicode_ = -1;
  OwnScrollBars bars_;
  bool updatingBars_ = false;
  // Info tips (LVS_EX_INFOTIP, LVS_EX_LABELTIP): the cell under the mouse and its tip's text.
  int tipItem_ = -1, tipSub_ = 0;
  std::u16string tipText_;
  std::string tipTextA_;
  void MakeTips();
  LRESULT OnTipText(NMHDR* hdr);
};

struct HdItem {
  int cxy = 0;
  std::u16string text;
  bool textCallback = false;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
  int image = -1;
  HBITMAP bitmap = nullptr;
};

class Header final : public Control {
 public:
  Header(HWND hwnd, const CREATESTRUCTW& cs);
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void Paint(HDC hdc, const QRect& client) override;

  int Count() const { return int(items_.size()); }
  // The item's rectangle in the header's client area (items placed in order_).
  QRect ItemRect(int item) const;
  int Height() const;
  int HitTest(QPoint at, UINT* flags) const;
  // Notifications with an HDITEM (A or W as the parent wants); answers the parent's result.
  LRESULT NotifyHeader(UINT codeA, UINT codeW, int item, int button, UINT mask, const HdItem* values);
  bool SetWidth(int item, int cxy, bool notify);

  std::vector<HdItem> items_;
  std::vector<int> order_;  // order_[position] = item
  HIMAGELIST images_ = nullptr;
  int hot_ = -1;
  int pressed_ = -1;       // the item pressed, as a button
  int tracking_ = -1;      // the item whose divider is being dragged
  int trackOffset_ = 0;    // cursor x minus the divider's x when tracking began
  int dragging_ = -1;      // the item being dragged to another position
  QPoint pressAt_;
  bool dragStarted_ = false;
  int hotDivider_ = -1;
};

}  // namespace zr::ui::controls

namespace zr::ui::controls {

// Texts of the A and W records: std::u16string inside, the caller's set outside.
std::u16string LvTextIn(LPCSTR s, int length = -1);
std::u16string LvTextIn(LPCWSTR s, int length = -1);
// Copies with truncation and a terminating zero; nothing for a null or empty buffer.
void LvTextOut(const std::u16string& s, LPSTR buffer, int size);
void LvTextOut(const std::u16string& s, LPWSTR buffer, int size);
inline bool LvIsCallback(LPCSTR p) { return p == LPSTR_TEXTCALLBACKA; }
inline bool LvIsCallback(LPCWSTR p) { return p == LPSTR_TEXTCALLBACKW; }

}  // namespace zr::ui::controls
