// The tree view's rows: which items show, their parts and hit tests, the check-box images and
// painting with custom draw.
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include <algorithm>

#include "treeview_internal.h"

namespace zr::ui::controls {

// Turns the item tree into visible rows, measures the parts of a row, maps points back to items
// and paints. Rows() supplies the order and PartsOf() the rectangles; HitTest() and Paint() share
// both, so the hit areas follow the drawing. Text and the child flag may come from the parent
// window through notifications, and the parent can change the tree while it handles one. Paint()
// therefore works on a copy of the rows and looks its node up again after the custom draw and text
// calls.
bool TreeView::HasChildren(HTREEITEM h) {
  TvNode* n = NodeOf(h);
  if (!n) return false;
  if (n->children_ == -2) return !n->children.empty();
  if (n->children_ == I_CHILDRENCALLBACK) {
    // The record starts zeroed, so a parent that leaves cChildren alone reports an item without
    // children.
    NMTVDISPINFOW di{};
    di.item.mask = TVIF_CHILDREN;
    di.item.hItem = h;
    di.item.lParam = n->lParam;
    Notify(&di.hdr, NotifyUnicode() ? TVN_GETDISPINFOW : TVN_GETDISPINFOA);
    return di.item.cChildren != 0;
  }
  return n->children_ != 0;
}

// Walks the tree depth first with an explicit stack. Lists are pushed in reverse so that the first
// child is popped first: roots A and B, with A expanded over A1 and A2, give A, A1, A2, B. The
// result is a reference to the cache, which the next rebuild overwrites.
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
  // A height that was set wins outright, even over taller images; otherwise the tallest of font
  // and images decides.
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
    // The parent may have filled the whole buffer, so the last character is forced to zero before
    // the text is read as a string.
    buf[kMax - 1] = 0;
    // Read through pszText instead of buf, because the parent may answer by pointing it at a
    // string of its own. Null or the callback marker counts as empty text.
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

// Lays out button, state image, icon and label from left to right in client pixels. An item that
// isn't shown gets empty rectangles. With TVS_LINESATROOT and an indent of 19, an item at depth 2
// is at level 3, so its content starts at x 57 and its button covers 38 to 56. Measuring the label
// may notify the parent, through TextOf().
TreeView::Parts TreeView::PartsOf(HTREEITEM h) {
  Parts p;
  int row = RowOf(h);
  if (row < 0) return p;
  int rh = RowHeight();
  // Negative for rows scrolled off above the top.
  int y = (row - top_) * rh;
  int level = Depth(h) + ((Style() & (TVS_LINESATROOT)) ? 1 : 0);
  int x = level * indent_;
  p.row = QRect(0, y, bars_.Inner(Client()).width(), rh);
  // Without TVS_LINESATROOT a top-level item has its button at a negative x; Paint() tests for
  // that and draws no button there.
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

// A point outside the client area gives null with direction flags, which can combine, such as
// above and to the left. Inside it, the row comes from the height and the part from PartsOf(); the
// label is tested first, and what no part claims counts as indent or as the space to the right.
HTREEITEM TreeView::HitTest(QPoint at, UINT* flags) {
  *flags = 0;
  QRect c = Client();
  if (at.x() < 0) *flags |= TVHT_TOLEFT;
  if (at.x() > c.right()) *flags |= TVHT_TORIGHT;
  if (at.y() < 0) *flags |= TVHT_ABOVE;
  if (at.y() > c.bottom()) *flags |= TVHT_BELOW;
  if (*flags) return nullptr;
  const auto& rows = Rows();
  // With top_ 10 and rows 20 high, y 45 falls in row 10 + 2 = 12.
  int row = top_ + at.y() / std::max(1, RowHeight());
  if (row < 0 || row >= int(rows.size())) {
    *flags = TVHT_NOWHERE;
    return nullptr;
  }
  HTREEITEM h = rows[size_t(row)];
  Parts p = PartsOf(h);
  TvNode* n = NodeOf(h);
  // The state image index sits in bits 12 to 15: a state of 0x2000 gives 2. Index 0 means no state
  // image, so it can't be hit.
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

void TreeView::MakeCheckImages() {
  if (checkImages_) return;
  // Blank, unchecked and checked boxes.
  constexpr int kBox = 16;
  checkImages_ = ImageList_Create(kBox, kBox, ILC_COLOR32 | ILC_MASK, 3, 0);
  auto il = ImageListOf(checkImages_);
  if (!il) return;
  // The position in the list is the state image index: 1 is unchecked, 2 is checked, and the blank
  // 0 stands for no box.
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
    // The mask is 0 where the box has any opacity and 255 where the background must show through.
    for (int y = 0; y < kBox; ++y)
      for (int x = 0; x < kBox; ++x) mask.setPixel(x, y, qAlpha(img.pixel(x, y)) ? 0 : 255);
    il->images.push_back(img);
    il->masks.push_back(mask);
  }
}

void TreeView::Paint(HDC hdc, const QRect& client) {
  QColor back = bk_ == CLR_NONE ? ToQColor(GetSysColor(COLOR_WINDOW)) : ToQColor(bk_);
  QColor ink = text_ == CLR_NONE ? ToQColor(GetSysColor(COLOR_WINDOWTEXT)) : ToQColor(text_);
  QColor lines = line_ == CLR_DEFAULT ? ToQColor(GetSysColor(COLOR_GRAYTEXT)) : ToQColor(line_);
  Draw(hdc, [&](QPainter& p) { p.fillRect(client, back); });
  // One record serves every stage. nmcd is its first member, so the parent receives the whole
  // structure and its changes to the colours can be read back below.
  NMTVCUSTOMDRAW cd{};
  cd.nmcd.hdc = hdc;
  cd.nmcd.rc = ToRect(client);
  LRESULT answer = CustomDraw(cd.nmcd, CDDS_PREPAINT);
  if (answer & CDRF_SKIPDEFAULT) return;
  // A copy, since the notifications in the loop can make Rows() rebuild the cache under it.
  std::vector<HTREEITEM> rows = Rows();
  // One more than the whole rows, for the row cut off at the bottom edge.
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
      // The parent may have deleted the item while handling the notification.
      n = NodeOf(h);
      if (!n) continue;
      text = ToQColor(cd.clrText);
      // textBk stays invalid unless the parent chose another background, and then no fill is
      // painted behind the label.
      if (cd.clrTextBk != RGB(back.red(), back.green(), back.blue())) textBk = ToQColor(cd.clrTextBk);
      // Clearing CDIS_SELECTED lets the parent suppress the selection colours; setting it does not
      // add them.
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
        // The horizontal stroke alone is a minus; a collapsed item gets the vertical one too,
        // making a plus.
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
        // The overlay index occupies the same bits in the item state as in the image list draw
        // flags, so it passes through without a shift.
        PaintImageListImage(p, images_[TVSIL_NORMAL], image, QPoint(parts.icon.left(), midY - sz.height() / 2),
                            ILD_TRANSPARENT | (n->state & TVIS_OVERLAYMASK));
      }
      // Even with full-row selection the highlight starts at the label, leaving button and icon
      // uncovered.
      QRect lr = (Style() & TVS_FULLROWSELECT) ? QRect(parts.label.left(), parts.row.top(), client.width(), parts.row.height())
                                                : parts.label;
      QFont f = Font();
      if (n->state & TVIS_BOLD) f.setBold(true);
      p.setFont(f);
      if (sel || drop) {
        // A drop target is highlighted with or without focus, while a selection without focus
        // falls back to the button colours.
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
    // The item stages overwrote rc with row rectangles.
    cd.nmcd.rc = ToRect(client);
    CustomDraw(cd.nmcd, CDDS_POSTPAINT);
  }
  if (bars_.HasV()) Draw(hdc, [&](QPainter& p) { bars_.Draw(p, client, Palette()); });
}

}  // namespace zr::ui::controls
