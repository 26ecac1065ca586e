// The list view's geometry: rows and columns in report view, cells of the icon views, hit tests,
// scrolling and the scroll bars.
#include <algorithm>

#include "listview_internal.h"


namespace zr::ui::controls {

namespace {

// Works out where items, their parts and the header lie in the list's view, and turns points back
// into items by the same measures. Report view is built from rows and header columns; the other
// views lay equal cells along lines, which run down in list view or under LVS_ALIGNLEFT and across
// otherwise. Rectangles already have the scroll offsets taken off, so scrolling changes top_,
// scrollX_ or scrollY_ and they follow. EnsureVisible goes through ScrollTo, which clamps the
// offsets to the content. While paint_ is set, row height, header height and columns come from
// that cache.
int lvLargeSize(HIMAGELIST il) { return il ? ImageListSize(il).height() : 32; }

}  // namespace

int ListView::StateIconWidth() const {
  return images_[LVSIL_STATE] ? ImageListSize(images_[LVSIL_STATE]).width() : 0;
}

int ListView::SmallIconWidth() const { return images_[LVSIL_SMALL] ? ImageListSize(images_[LVSIL_SMALL]).width() : 0; }

// The tallest of the text with 4 pixels of room and each image list with 1. With a font height of
// 15, 16-pixel images give max(19, 17) = 19, and 32-pixel images give 33.
int ListView::RowHeight() const {
  if (paint_) return paint_->rowHeight;
  int h = QFontMetrics(Font()).height() + 4;
  if (images_[LVSIL_SMALL]) h = std::max(h, ImageListSize(images_[LVSIL_SMALL]).height() + 1);
  if (images_[LVSIL_STATE]) h = std::max(h, ImageListSize(images_[LVSIL_STATE]).height() + 1);
  return h;
}

int ListView::HeaderHeight() const {
  if (paint_) return paint_->headerHeight;
  if (!Report() || (Style() & LVS_NOCOLUMNHEADER)) return 0;
  Header* h = ControlAs<Header>(header_);
  return h ? h->Height() : 0;
}

QRect ListView::RowsArea() const {
  QRect c = View();
  c.setTop(HeaderHeight());
  return c;
}

QSize ListView::IconCell() const {
  QFontMetrics fm(Font());
  switch (ViewType()) {
    case LVS_ICON: {
      // A default QSize is invalid, so this tells whether a spacing was set. Without one, a
      // 32-pixel icon and a font height of 15 give a cell of 75 by 32 + 8 + 30 + 4 = 74.
      if (iconSpacing_.isValid()) return iconSpacing_;
      int icon = lvLargeSize(images_[LVSIL_NORMAL]);
      return QSize(std::max(75, icon + 16), icon + 8 + 2 * fm.height() + 4);
    }
    case LVS_LIST:
      if (listColumnWidth_ > 0) return QSize(listColumnWidth_, RowHeight());
      [[fallthrough]];
    default:
      return QSize(StateIconWidth() + SmallIconWidth() + 8 + fm.averageCharWidth() * 18, RowHeight());
  }
}

// Only whole cells count: a column 200 pixels high holds 10 cells of 19. The result is at least 1,
// so callers can divide by it.
int ListView::ItemsPerLine() const {
  QSize cell = IconCell();
  QRect c = View();
  bool columns = ViewType() == LVS_LIST || (Style() & LVS_ALIGNMASK) == LVS_ALIGNLEFT;
  return columns ? std::max(1, c.height() / std::max(1, cell.height())) : std::max(1, c.width() / std::max(1, cell.width()));
}

// In report view only rows shown whole count, so the result can be 0 and callers raise it to 1
// before paging by it. Icon and small icon views answer the number of items instead.
int ListView::CountPerPage() const {
  if (Report()) return std::max(0, RowsArea().height() / std::max(1, RowHeight()));
  QSize cell = IconCell();
  QRect c = View();
  int across = std::max(1, c.width() / std::max(1, cell.width()));
  int down = std::max(1, c.height() / std::max(1, cell.height()));
  return ViewType() == LVS_ICON || ViewType() == LVS_SMALLICON ? Count() : across * down;
}

int ListView::ColumnLeft(int column) const {
  Header* h = ControlAs<Header>(header_);
  return h && column >= 0 && column < h->Count() ? h->ItemRect(column).left() : 0;
}

int ListView::TotalWidth() const {
  if (paint_) return paint_->totalWidth;
  Header* h = ControlAs<Header>(header_);
  if (!h) return 0;
  int w = 0;
  for (const HdItem& it : h->items_) w += it.cxy;
  return w;
}

QRect ListView::SubItemRect(int item, int subItem, int code) const {
  Header* h = paint_ ? paint_->header : ControlAs<Header>(header_);
  int rh = RowHeight();
  int y = RowsArea().top() + (item - top_) * rh;
  QRect col = paint_ ? (subItem >= 0 && subItem < int(paint_->columns.size()) ? paint_->columns[size_t(subItem)] : QRect())
             : h && subItem < h->Count() ? h->ItemRect(subItem)
                                         : QRect();
  QRect cell(col.left() - scrollX_, y, col.width(), rh);
  if (subItem > 0) {
    if (code == LVIR_ICON) {
      int w = (exStyle_ & LVS_EX_SUBITEMIMAGES) ? SmallIconWidth() : 0;
      return QRect(cell.left(), y, w, rh);
    }
    return cell;
  }
  if (code == LVIR_BOUNDS) return QRect(-scrollX_, y, TotalWidth(), rh);
  int x = cell.left();
  // A virtual list has no LvItem to read an indent from. Otherwise a step is one small icon wide,
  // so indent 2 with 16-pixel icons moves the parts 32 pixels; a negative indent counts as 0.
  const int indent = ownerData_ ? 0 : std::max(0, items_[size_t(item)].indent) * SmallIconWidth();
  x += indent;
  int stateW = StateIconWidth();
  QRect state(x, y, stateW, rh);
  x += stateW;
  QRect icon(x, y, SmallIconWidth(), rh);
  x += icon.width();
  // QRect::right() is the last pixel inside, hence the + 1. In a cell from 0 to 99 with the icon
  // ending before x 32, the label is 68 wide; a column narrower than its icons leaves it 0.
  QRect label(x, y, std::max(0, cell.right() + 1 - x), rh);
  switch (code) {
    case LVIR_ICON: return icon;
    case LVIR_LABEL: return label;
    case LVIR_SELECTBOUNDS:
      // The selection ends at the last column's right edge wherever the icon starts. With a total
      // of 300, scrollX_ 50 and the icon at -34, the width is 300 - 50 + 34 = 284, ending at 250.
      if (exStyle_ & LVS_EX_FULLROWSELECT) return QRect(icon.left(), y, TotalWidth() - scrollX_ - icon.left(), rh);
      return icon.united(label);
    default: return state.united(icon).united(label);  // the first column's parts
  }
}

QRect ListView::ItemRect(int item, int code) const {
  if (!ValidItem(item)) return QRect();
  if (Report()) return SubItemRect(item, 0, code);
  QSize cell = IconCell();
  int per = std::max(1, ItemsPerLine());
  bool columns = ViewType() == LVS_LIST || (Style() & LVS_ALIGNMASK) == LVS_ALIGNLEFT;
  int line = item / per, pos = item % per;
  int x = columns ? line * cell.width() : pos * cell.width();
  int y = columns ? pos * cell.height() : line * cell.height();
  if (ViewType() == LVS_LIST)
    x -= top_ * cell.width();
  else
    y -= scrollY_;
  QRect bounds(x, y, cell.width(), cell.height());
  QFontMetrics fm(Font());
  if (ViewType() == LVS_ICON) {
    int icon = lvLargeSize(images_[LVSIL_NORMAL]);
    int iconW = images_[LVSIL_NORMAL] ? ImageListSize(images_[LVSIL_NORMAL]).width() : 32;
    QRect iconRect(x + (cell.width() - iconW) / 2, y + 2, iconW, icon);
    QRect label(x + 2, y + icon + 6, cell.width() - 4, 2 * fm.height() + 2);
    switch (code) {
      case LVIR_ICON: return iconRect;
      case LVIR_LABEL: return label;
      default: return iconRect.united(label);
    }
  }
  int stateW = StateIconWidth();
  QRect icon(x + stateW, y, SmallIconWidth(), cell.height());
  QRect label(icon.right() + 1, y, std::max(0, bounds.right() + 1 - (icon.right() + 1)), cell.height());
  switch (code) {
    case LVIR_ICON: return icon;
    case LVIR_LABEL: return label;
    case LVIR_SELECTBOUNDS: return icon.united(label);
    default: return bounds;
  }
}

// The result is in scrolled coordinates, so ScrollTo and UpdateScrollBars add scrollY_ back.
// Outside report view only the first and last items are joined, without visiting the rest.
QRect ListView::ViewRect() const {
  if (Report()) return QRect(-scrollX_, RowsArea().top() - top_ * RowHeight(), TotalWidth(), Count() * RowHeight());
  QRect all;
  int n = Count();
  if (n > 0) all = ItemRect(0, LVIR_BOUNDS).united(ItemRect(n - 1, LVIR_BOUNDS));
  return all;
}

// Outside the view only direction flags are set, possibly two at once, and the answer is -1.
// Inside, the item is found first, then its part under the point. With subItems set, a row can
// come back together with LVHT_NOWHERE, for example in the indent of the first column, so callers
// must check the flags as well as the item.
int ListView::HitTest(LVHITTESTINFO& info, bool subItems) const {
  info.flags = 0;
  info.iItem = -1;
  info.iSubItem = 0;
  QPoint p(info.pt.x, info.pt.y);
  QRect c = View();
  if (p.x() < c.left()) info.flags |= LVHT_TOLEFT;
  if (p.x() > c.right()) info.flags |= LVHT_TORIGHT;
  if (p.y() < c.top()) info.flags |= LVHT_ABOVE;
  if (p.y() > c.bottom()) info.flags |= LVHT_BELOW;
  if (info.flags) return -1;
  int item = -1;
  if (Report()) {
    QRect rows = RowsArea();
    if (p.y() >= rows.top()) {
      int row = top_ + (p.y() - rows.top()) / std::max(1, RowHeight());
      // With full-row select the row reaches the client area's right edge.
      bool across = p.x() + scrollX_ < TotalWidth() || (exStyle_ & LVS_EX_FULLROWSELECT);
      if (row >= 0 && row < Count() && across) item = row;
    }
  } else {
    for (int i = 0; i < Count(); ++i)
      if (ItemRect(i, LVIR_BOUNDS).contains(p)) {
        item = i;
        break;
      }
  }
  if (item < 0) {
    info.flags = LVHT_NOWHERE;
    return -1;
  }
  // A state image supplied by the parent through callbackMask_ counts as present without asking
  // for it: this method is const and Shown is not.
  UINT stateIndex = (StateOf(item) | (callbackMask_ & LVIS_STATEIMAGEMASK)) & LVIS_STATEIMAGEMASK;
  QRect icon = ItemRect(item, LVIR_ICON), label = ItemRect(item, LVIR_LABEL);
  QRect state = Report() ? SubItemRect(item, 0, LVIR_BOUNDS) : ItemRect(item, LVIR_BOUNDS);
  // The width is set before the right edge is moved, because setWidth keeps the left edge. The
  // result ends just left of the icon, past any indent.
  state.setWidth(StateIconWidth());
  state.moveRight(icon.left() - 1);
  if (Report()) {
    Header* h = ControlAs<Header>(header_);
    int sub = 0;
    for (int k = 0; h && k < h->Count(); ++k) {
      QRect col = h->ItemRect(k);
      if (p.x() + scrollX_ >= col.left() && p.x() + scrollX_ <= col.right()) sub = k;
    }
    if (subItems) info.iSubItem = sub;
    if (sub == 0 || subItems) {
      if (sub == 0 && stateIndex && StateIconWidth() && state.contains(p))
        info.flags = LVHT_ONITEMSTATEICON;
      else if (sub == 0 && icon.width() && icon.contains(p))
        info.flags = LVHT_ONITEMICON;
      else if (sub > 0 || label.contains(p))
        info.flags = LVHT_ONITEMLABEL;
    }
    if (!info.flags && (exStyle_ & LVS_EX_FULLROWSELECT)) info.flags = LVHT_ONITEMLABEL;
  } else {
    if (stateIndex && StateIconWidth() && state.contains(p))
      info.flags = LVHT_ONITEMSTATEICON;
    else if (icon.contains(p))
      info.flags = LVHT_ONITEMICON;
    else if (label.contains(p))
      info.flags = LVHT_ONITEMLABEL;
  }
  if (!info.flags) {
    info.flags = LVHT_NOWHERE;
    if (!subItems) return -1;
  }
  info.iItem = item;
  return item;
}

// Refreshes the header, bars and view only if the position changed. The icon views ignore both
// arguments: the caller first puts the wanted offset in scrollY_, and it is clamped here.
void ListView::ScrollTo(int top, int x) {
  int oldTop = top_, oldX = scrollX_, oldY = scrollY_;
  QRect c = View();
  if (Report()) {
    int per = std::max(1, CountPerPage());
    // The last page stays full: 100 rows at 20 per page let top_ go to 80. If all rows fit, it is
    // 0.
    top_ = std::clamp(top, 0, std::max(0, Count() - per));
    scrollX_ = std::clamp(x, 0, std::max(0, TotalWidth() - c.width()));
  } else if (ViewType() == LVS_LIST) {
    int per = std::max(1, ItemsPerLine());
    int lines = (Count() + per - 1) / per;
    int shown = std::max(1, c.width() / std::max(1, IconCell().width()));
    top_ = std::clamp(top, 0, std::max(0, lines - shown));
  } else {
    QRect v = ViewRect().translated(0, scrollY_);
    scrollY_ = std::clamp(scrollY_, 0, std::max(0, v.bottom() + 1 - c.height()));
  }
  if (top_ != oldTop || scrollX_ != oldX || scrollY_ != oldY) {
    LayoutHeader();
    UpdateScrollBars();
    Invalidate();
  }
}

bool ListView::EnsureVisible(int item, bool partial) {
  if (!ValidItem(item)) return false;
  if (Report()) {
    int per = std::max(1, CountPerPage());
    QRect rows = RowsArea();
    int bottomRow = top_ + per;  // the row that is only partly shown, if any
    // In a rows' area of 100 pixels, 5 rows of 19 end at 95, so the sixth is partly shown and,
    // with partial set, needs no scrolling.
    bool partlyShown = item == bottomRow && rows.top() + per * RowHeight() < rows.bottom();
    if (item < top_)
      ScrollTo(item, scrollX_);
    else if (item >= top_ + per && !(partial && partlyShown))
      ScrollTo(item - per + 1, scrollX_);
    return true;
  }
  if (ViewType() == LVS_LIST) {
    int per = std::max(1, ItemsPerLine());
    int line = item / per;
    int shown = std::max(1, View().width() / std::max(1, IconCell().width()));
    if (line < top_)
      ScrollTo(line, 0);
    else if (line >= top_ + shown)
      ScrollTo(line - shown + 1, 0);
    return true;
  }
  QRect r = ItemRect(item, LVIR_BOUNDS);
  QRect c = View();
  if (r.top() < c.top())
    scrollY_ += r.top() - c.top();
  else if (r.bottom() > c.bottom() && !(partial && r.top() < c.bottom()))
    scrollY_ += r.bottom() - c.bottom();
  ScrollTo(top_, scrollX_);
  // scrollY_ was changed before ScrollTo took its old value, so ScrollTo may see no change; the
  // repaint has to be asked for here.
  Invalidate();
  return true;
}

void ListView::LayoutHeader() {
  if (!header_) return;
  bool show = Report() && !(Style() & LVS_NOCOLUMNHEADER);
  QRect c = View();
  Header* h = ControlAs<Header>(header_);
  int hh = h ? h->Height() : 0;
  // The header moves left by the scroll and widens by as much, so its right edge still reaches the
  // view's: a view of 400 scrolled by 50 gives x -50 and width 450.
  SetWindowPos(header_, nullptr, -scrollX_, 0, std::max(c.width() + scrollX_, 1), hh, SWP_NOZORDER | SWP_NOACTIVATE);
  // IsWindowVisible is false while a parent is hidden, so the header's own WS_VISIBLE bit is
  // compared too. Without that, a header meant to be hidden would appear again with its parent.
  if (bool(IsWindowVisible(header_)) != show || (GetWindowLongPtrW(header_, GWL_STYLE) & WS_VISIBLE) != (show ? WS_VISIBLE : 0))
    ShowWindow(header_, show ? SW_SHOWNA : SW_HIDE);
}

void ListView::UpdateScrollBars() {
  if (!redraw_ || updatingBars_) return;
  updatingBars_ = true;
  // The bars the content needs; each one takes room from the other direction.
  QRect c = Client();
  int t = OwnScrollBars::Thickness();
  bool needV = false, needH = false;
  // One bar can make the other necessary, so the need is worked out twice. Take 200 by 100 pixels,
  // bars of 16, no header, 5 rows of 19 and columns 210 wide: the first pass finds only the
  // horizontal bar, the second has 84 pixels, room for 4 rows, and adds the vertical one.
  for (int pass = 0; pass < 2 && !(Style() & LVS_NOSCROLL); ++pass) {
    int w = c.width() - (needV ? t : 0), h = c.height() - (needH ? t : 0);
    if (Report()) {
      needV = Count() > std::max(1, (h - HeaderHeight()) / std::max(1, RowHeight()));
      needH = TotalWidth() > w;
    } else if (ViewType() == LVS_LIST) {
      QSize cell = IconCell();
      int per = std::max(1, h / std::max(1, cell.height()));
      needH = (Count() + per - 1) / per * cell.width() > w;
    } else if (Count() > 0) {
      QSize cell = IconCell();
      int per = std::max(1, w / std::max(1, cell.width()));
      needV = (Count() + per - 1) / per * cell.height() > h;
    }
  }
  ShowScrollBar(hwnd(), SB_VERT, needV);
  ShowScrollBar(hwnd(), SB_HORZ, needH);
  // Read after the bars are shown or hidden, since View() leaves out the space they take.
  QRect v = View();
  SCROLLINFO vi{};
  vi.cbSize = sizeof vi;
  vi.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  SCROLLINFO hi = vi;
  if (Report()) {
    // The range is inclusive and the thumb's last position is nMax - nPage + 1: for 100 rows at 20
    // a page that is 99 - 20 + 1 = 80, the same limit as ScrollTo's.
    vi.nMax = std::max(0, Count() - 1);
    vi.nPage = UINT(std::max(1, CountPerPage()));
    vi.nPos = top_;
    hi.nMax = std::max(0, TotalWidth() - 1);
    hi.nPage = UINT(std::max(1, v.width()));
    hi.nPos = scrollX_;
  } else if (ViewType() == LVS_LIST) {
    int per = std::max(1, ItemsPerLine());
    hi.nMax = std::max(0, (Count() + per - 1) / per - 1);
    hi.nPage = UINT(std::max(1, v.width() / std::max(1, IconCell().width())));
    hi.nPos = top_;
  } else {
    QRect view = ViewRect().translated(0, scrollY_);
    vi.nMax = std::max(0, view.bottom());
    vi.nPage = UINT(std::max(1, v.height()));
    vi.nPos = scrollY_;
  }
  SetScrollInfo(hwnd(), SB_VERT, &vi, TRUE);
  SetScrollInfo(hwnd(), SB_HORZ, &hi, TRUE);
  updatingBars_ = false;
}

int ListView::AutoWidth(int column, bool useHeader) {
  QFontMetrics fm(Font());
  int sub = column < ColumnCount() ? columns_[size_t(column)].subItem : column;
  int w = 0;
  for (int i = 0; i < Count(); ++i) w = std::max(w, fm.horizontalAdvance(ToQString(Shown(i, sub, LVIF_TEXT).text)));
  w += 12;
  if (column == 0) w += StateIconWidth() + SmallIconWidth();
  // The width must also fit the header's text. For the last column, a view of 400 and a total of
  // 350, of which the column has 100, give at least 400 - 250 = 150.
  if (useHeader) {
    Header* h = ControlAs<Header>(header_);
    if (h && column < h->Count()) w = std::max(w, fm.horizontalAdvance(ToQString(h->items_[size_t(column)].text)) + 12);
    // The last column fills what is left of the client area.
    if (h && column == h->Count() - 1) w = std::max(w, View().width() - (TotalWidth() - h->items_[size_t(column)].cxy));
  }
  return w;
}

}  // namespace zr::ui::controls
