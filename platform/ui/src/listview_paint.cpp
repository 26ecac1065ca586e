// Painting the list view: rows and cells of report view, the icon views, selection, focus, grid
// lines and the custom-draw stages around each of them.
#include <QGlyphRun>
#include <QHash>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "listview_internal.h"

namespace zr::ui::controls {

namespace {

// The inset from each side of a label to its text. drawCell takes it in two halves of 2 pixels,
// first for textRect and then for r, and the highlight and focus widths add it twice around the
// text.
constexpr int kLvTextInset = 4;

// What one row is drawn with after the custom-draw answers.
struct LvPaintState {
  QColor text, textBk;  // textBk invalid: no cell background
  QFont font;
  // These say what to draw, not what the item's state is: a selected item has selected false here
  // while the window lacks the focus and LVS_SHOWSELALWAYS is not set.
  bool selected = false, focused = false, hot = false, dropped = false, cut = false;
};

// Both special values become an invalid QColor, which the callers test with isValid() to skip a
// fill or to keep another colour.
QColor lvColor(COLORREF c) { return c == CLR_NONE || c == CLR_DEFAULT ? QColor() : ToQColor(c); }

// After CDRF_NEWFONT the parent has selected its font into the DC, so it is read back from there.
// The fallback stays when the DC has no font object.
QFont lvFontOfDc(HDC hdc, const QFont& fallback) {
  auto dc = DcOf(hdc);
  return dc && dc->fontObject ? dc->fontObject->font : fallback;
}

// Whether a line of text surely fits in room pixels, told without shaping it: printable ASCII
// only, in a font without extra spacing, each character counted as wide as the widest of them
// and a pixel more (for rounding and kerning).
bool lvSurelyFits(const QString& text, const QFont& font, int room, std::optional<ListView::PaintCache>& cache) {
  if (!cache || font.letterSpacing() != 0 || font.wordSpacing() != 0) return false;
  // A character counts as at least one pixel below, so a text with more characters than room can't
  // pass. Testing this first spares the scan of a very long text.
  if (text.size() > room) return false;
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
  // A negative advance means nothing is measured yet. The cache holds one font, so a change of
  // font measures the 95 characters again.
  if (cache->asciiAdvance < 0 || !(cache->asciiFont == font)) {
    QFontMetrics fm(font);
    int widest = 0;
    for (char16_t c = 0x20; c <= 0x7E; ++c) widest = std::max(widest, fm.horizontalAdvance(QChar(c)));
    cache->asciiFont = font;
    cache->asciiAdvance = widest;
  }
  // With a widest advance of 9 and a room of 100, ten characters count as 100 and fit, while
  // eleven count as 110 and go on to be measured. A false answer therefore doesn't mean that the
  // text is too wide.
  return text.size() * (cache->asciiAdvance + 1) <= room;
}

// Bits of fmt outside the justify mask are ignored, and a value that is neither right nor centre
// gives left.
Qt::Alignment lvAlign(int fmt) {
  switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// Lines of printable ASCII drawn from glyph runs shaped once per word and font. The words come
// out where the painter's own text layout puts them as long as no glyph reaches across a space
// (kerning or a ligature with it), which is checked once per font: a font that does draws
// through the painter. Up to kMaxWords words are kept, then the store starts again.
class LvShapedWords {
 public:
  // Draws text with its baseline starting at `at`; false when it is not drawn this way.
  bool Draw(QPainter& p, QPoint at, const QString& text) {
    if (text.isEmpty() || Off()) return false;
    for (QChar c : text)
      if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    const QFont& font = p.font();
    if (font.underline() || font.strikeOut() || font.overline() || font.letterSpacing() != 0 || font.wordSpacing() != 0)
      return false;
    QPaintDevice* device = p.device();
    // The stored words hold for one font at one resolution. A change of either empties the store
    // and repeats the space check, so texts that alternate between two fonts lose the benefit of
    // the store.
    if (!(font == font_) || device->logicalDpiX() != dpiX_ || device->logicalDpiY() != dpiY_) Reset(font, device);
    if (!spaceSafe_) return false;
    // The words' glyphs put together into one run, drawn at once.
    glyphs_.clear();
    positions_.clear();
    QGlyphRun first;  // a copy: shaping a word may move the stored ones
    bool any = false, together = true;
    qreal ascent = 0;
    ForEachWord(text, device, [&](const Word& w, qreal x) {
      if (!together) return;
      // One joined run has one raw font and one baseline. A word that is split into several runs,
      // or differs from the first word in font or ascent, ends the joining, and the second pass
      // below draws the words separately.
      if (w.runs.size() != 1 || (any && (w.ascent != ascent || !(w.runs.front().rawFont() == first.rawFont())))) {
        together = false;
        return;
      }
      const QGlyphRun& run = w.runs.front();
      if (!any) {
        any = true;
        first = run;
        ascent = w.ascent;
      }
      const QList<quint32> indexes = run.glyphIndexes();
      const QList<QPointF> positions = run.positions();
      glyphs_.insert(glyphs_.end(), indexes.begin(), indexes.end());
      // Glyph positions are relative to the word's own layout, so they move right by the word's
      // start. The vertical part can stay because the joined words share one ascent.
      for (const QPointF& pos : positions) positions_.push_back(pos + QPointF(x, 0));
    });
    if (!together) {
      // A word in more than one font: each word's runs by themselves.
      ForEachWord(text, device, [&](const Word& w, qreal x) {
        // Positions inside a run count from the top of its layout, so the ascent is taken off to
        // put the baseline on at.y().
        for (const QGlyphRun& run : w.runs) p.drawGlyphRun(QPointF(at.x() + x, at.y() - w.ascent), run);
      });
      return true;
    }
    if (!any) return false;
    // The copy keeps the first run's raw font and takes new glyph data. setRawData does not copy
    // the arrays, so glyphs_ and positions_ must stay unchanged until the run is drawn.
    QGlyphRun all = first;
    all.setRawData(glyphs_.data(), positions_.data(), int(glyphs_.size()));
    p.drawGlyphRun(QPointF(at.x(), at.y() - ascent), all);
    return true;
  }

 private:
  static constexpr qsizetype kMaxWords = 4096;
  struct Word {
    QList<QGlyphRun> runs;
    qreal advance = 0, ascent = 0;
    // Joins the glyphs of all runs in order, so that Reset can compare a pair shaped together with
    // its two parts.
    QList<quint32> Glyphs() const {
      QList<quint32> g;
      for (const QGlyphRun& r : runs) g += r.glyphIndexes();
      return g;
    }
  };
  // For comparing pixels with the painter's own text drawing: ZR_UI_SHAPED_WORDS=0.
  static bool Off() {
    // Read at each Draw, and just the first character counts, so any value that begins with 0
    // turns the shaped words off.
    const char* v = std::getenv("ZR_UI_SHAPED_WORDS");
    return v && *v == '0';
  }
  // Shapes the text as a single line with the device's metrics. An invalid line gives a Word
  // without runs and with zero advance.
  static Word Layout(const QString& text, const QFont& font, QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    // Keeps the shaping information after endLayout(), as the glyph runs and the line's metrics
    // are read from it below.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    Word w;
    if (!line.isValid()) return w;
    w.runs = layout.glyphRuns();
    w.advance = line.horizontalAdvance();
    w.ascent = line.ascent();
    return w;
  }
  // Calls f with each word (a run of other characters than spaces, or one space), shaped, and
  // where it starts from the start of the text.
  template <class F>
  void ForEachWord(const QString& text, QPaintDevice* device, F&& f) {
    qreal x = 0;
    for (qsizetype i = 0; i < text.size();) {
      qsizetype end = i + 1;
      // A space stands alone even beside another one: "ab  c" gives "ab", " ", " " and "c". Spaces
      // of whatever number thus share a single stored entry.
      if (text[i] != u' ')
        while (end < text.size() && text[end] != u' ') ++end;
      const Word& w = Shape(text.mid(i, end - i), device);
      f(w, x);
      x += w.advance;
      i = end;
    }
  }
  // The reference points into words_ and may die at the next call, which can insert or clear.
  // Callers must be done with one word before they ask for another.
  const Word& Shape(const QString& text, QPaintDevice* device) {
    auto it = words_.constFind(text);
    if (it != words_.constEnd()) return *it;
    if (words_.size() >= kMaxWords) words_.clear();
    return *words_.insert(text, Layout(text, font_, device));
  }
  void Reset(const QFont& font, QPaintDevice* device) {
    font_ = font;
    dpiX_ = device->logicalDpiX();
    dpiY_ = device->logicalDpiY();
    words_.clear();
    // Every printable character beside a space shaped together as apart.
    const Word space = Layout(QStringLiteral(" "), font, device);
    // Draw joins words only when they have one run each, so a space that needs more than one rules
    // the font out at once.
    spaceSafe_ = space.runs.size() == 1;
    for (char16_t c = 0x21; spaceSafe_ && c <= 0x7E; ++c) {
      const Word one = Layout(QString(QChar(c)), font, device);
      // Both orders are tried, since a character may react to a space after it but not to one
      // before it. With one layout for the character and two for the pairs, a font that passes
      // costs 283 layouts, counting the space.
      for (const QString& pair : {QString(QChar(c)) + u' ', u' ' + QString(QChar(c))}) {
        const Word both = Layout(pair, font, device);
        const QList<quint32> apart = pair[0] == u' ' ? space.Glyphs() + one.Glyphs() : one.Glyphs() + space.Glyphs();
        // Different glyphs reveal a ligature or substitution, and a different advance reveals
        // kerning. The advances are compared exactly, so the slightest difference sends the font
        // to the painter.
        if (both.Glyphs() != apart || both.advance != one.advance + space.advance) spaceSafe_ = false;
      }
    }
  }

  QFont font_;
  // Zero matches no real resolution, so the first Draw runs Reset even if the painter's font
  // equals the default font_.
  int dpiX_ = 0, dpiY_ = 0;
  bool spaceSafe_ = false;
  QHash<QString, Word> words_;
  // Working buffers of Draw, kept as members so that their memory is reused from one text to the
  // next.
  std::vector<quint32> glyphs_;
  std::vector<QPointF> positions_;
};

// The list is made once and belongs to the control, whose destructor frees it. SetExStyle puts it
// in place as the state image list.
void ListView::MakeCheckImages() {
  if (checkImages_) return;
  // Unchecked and checked boxes in the style's look.
  constexpr int kBox = 16;
  checkImages_ = ImageList_Create(kBox, kBox, ILC_COLOR32 | ILC_MASK, 2, 0);
  auto il = ImageListOf(checkImages_);
  if (!il) return;
  // The order matters: image 0 is the unchecked box and image 1 the checked one. State image
  // numbers in an item start at 1, so 1 shows unchecked and 2 checked.
  for (int checked = 0; checked < 2; ++checked) {
    QImage img(kBox, kBox, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      QStyleOptionButton opt;
      InitOption(opt, QRect(1, 1, 13, 13));
      opt.state |= QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
      // The images are kept and shared by all items, so the focus the control may have at this
      // moment must not be drawn into them.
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

// Measures once into a cache, then paints from back to front: background, visible rows, grid
// lines, the parent's post-paint drawing and last the scroll bars. The parent is called in between
// and may change the list, so indexes taken before such a call need checking after it.
void ListView::Paint(HDC hdc, const QRect& client) {
  PaintCache cache;
  cache.style = Control::Style();
  cache.font = Font();
  cache.rowHeight = RowHeight();
  cache.headerHeight = HeaderHeight();
  cache.header = ControlAs<Header>(header_);
  if (cache.header)
    for (int k = 0; k < cache.header->Count(); ++k) cache.columns.push_back(cache.header->ItemRect(k));
  cache.totalWidth = TotalWidth();
  cache.view = bars_.Inner(Control::Client());
  // The cache goes in only when it is filled. A paint nested in this one, say from a parent's
  // handler, puts its own in place and Restore gives the outer one back on return; after the
  // outermost paint paint_ is empty again.
  std::optional<PaintCache> outer = std::exchange(paint_, std::move(cache));
  struct Restore {
    std::optional<PaintCache>& to;
    std::optional<PaintCache> was;
    ~Restore() { to = std::move(was); }
  } restore{paint_, std::move(outer)};
  // Without a background colour nothing is filled, and what the DC already holds shows through.
  QColor bk = lvColor(bkColor_);
  Draw(hdc, [&](QPainter& p) {
    if (bk.isValid()) p.fillRect(client, bk);
  });
  int n = Count();
  // The rows that show.
  int first = 0, last = -1;
  if (Report()) {
    first = top_;
    int rh = std::max(1, RowHeight());
    // Rounds up so that a partly visible last row is painted: with top_ 5, an area of 50 and rows
    // of 20, (50 + 19) / 20 is 3 and the last row is 7. The lower bound of 1 on rh prevents a
    // division by zero.
    last = std::min(n - 1, top_ + (RowsArea().height() + rh - 1) / rh - 1);
  } else {
    // Positions don't follow the index simply here, so all items are tested. Items between the
    // first and last hit are painted too, even those that miss the client area.
    for (int i = 0; i < n; ++i) {
      if (!ItemRect(i, LVIR_BOUNDS).intersects(client)) continue;
      if (last < 0) first = i;
      last = i;
    }
  }
  // The parent hears of a range only when it differs from the last one. It is stored before the
  // notice goes out, so a repaint of the same range from within the handler doesn't send it again.
  if (ownerData_ && last >= first && (first != lastCacheFrom_ || last != lastCacheTo_)) {
    lastCacheFrom_ = first;
    lastCacheTo_ = last;
    NMLVCACHEHINT hint{};
    hint.iFrom = first;
    hint.iTo = last;
    Notify(&hint.hdr, LVN_ODCACHEHINT);
  }
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = hdc;
  cd.nmcd.rc = ToRect(client);
  LRESULT answer = CustomDraw(cd.nmcd, CDDS_PREPAINT);
  // Skipping the default leaves out the rows, but the grid lines and scroll bars below are still
  // drawn. Count() is read again at each step because drawing a row calls the parent, which may
  // remove items.
  if (!(answer & CDRF_SKIPDEFAULT))
    for (int i = first; i <= last && i < Count(); ++i) PaintRow(hdc, i, DWORD(answer));
  if (Report() && (exStyle_ & LVS_EX_GRIDLINES)) {
    QColor grid = ToQColor(GetSysColor(COLOR_3DLIGHT));
    Header* h = ControlAs<Header>(header_);
    QRect rows = RowsArea();
    int rh = std::max(1, RowHeight());
    Draw(hdc, [&](QPainter& p) {
      // One-pixel lines along the axes: filled, which is what drawing them with the pen gives.
      const int right = std::max(client.right(), TotalWidth() - scrollX_);
      // A line takes the last pixel row of its item: with rows from 20 and a height of 18 they lie
      // at 37, 55 and so on. They go on below the last item to the bottom of the area.
      for (int y = rows.top() + rh - 1; y <= rows.bottom(); y += rh) p.fillRect(QRect(QPoint(0, y), QPoint(right, y)), grid);
      for (int k = 0; h && k < h->Count(); ++k) {
        int x = h->ItemRect(k).right() - scrollX_;
        p.fillRect(QRect(QPoint(x, rows.top()), QPoint(x, rows.bottom())), grid);
      }
    });
  }
  if (answer & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.rc = ToRect(client);
    CustomDraw(cd.nmcd, CDDS_POSTPAINT);
  }
  if (bars_.HasV() || bars_.HasH()) Draw(hdc, [&](QPainter& p) { bars_.Draw(p, client, Palette()); });
}

// Takes a row through its custom-draw stages. The answer Paint got for the whole list decides
// whether the parent is asked about the item, and the item's answer decides whether it is asked
// about cells.
void ListView::PaintRow(HDC hdc, int item, DWORD answer) {
  // Fetched once and used for the state, the lParam, column 0 and the focus frame, so a parent
  // that supplies its data by callback isn't asked again for them in this row.
  LvShown s = Shown(item, 0, LVIF_TEXT | LVIF_IMAGE | LVIF_STATE | LVIF_INDENT | LVIF_PARAM);
  bool focusedWindow = Focused();
  LvPaintState ps;
  ps.text = lvColor(textColor_);
  if (!ps.text.isValid()) ps.text = ToQColor(GetSysColor(COLOR_WINDOWTEXT));
  ps.textBk = lvColor(textBkColor_);
  ps.font = paint_ ? paint_->font : Font();
  ps.hot = item == hot_;
  ps.dropped = s.state & LVIS_DROPHILITED;
  ps.cut = s.state & LVIS_CUT;
  ps.selected = (s.state & LVIS_SELECTED) && (focusedWindow || (Style() & LVS_SHOWSELALWAYS));
  ps.focused = (s.state & LVIS_FOCUSED) && focusedWindow;

  NMLVCUSTOMDRAW cd{};
  cd.nmcd.hdc = hdc;
  cd.nmcd.dwItemSpec = DWORD_PTR(item);
  cd.nmcd.lItemlParam = s.lParam;
  cd.nmcd.rc = ToRect(ItemRect(item, LVIR_BOUNDS));
  auto itemState = [&] {
    UINT st = 0;
    // Tells the parent the item's real selection, even when ps.selected is false because the
    // window lacks the focus.
    if (s.state & LVIS_SELECTED) st |= CDIS_SELECTED;
    if (ps.focused) st |= CDIS_FOCUS;
    if (ps.hot) st |= CDIS_HOT;
    if (ps.dropped) st |= CDIS_DROPHILITED;
    return st;
  };
  LRESULT itemAnswer = 0;
  if (answer & CDRF_NOTIFYITEMDRAW) {
    cd.nmcd.uItemState = itemState();
    cd.clrText = textColor_;
    cd.clrTextBk = textBkColor_;
    itemAnswer = CustomDraw(cd.nmcd, CDDS_ITEMPREPAINT);
    if (itemAnswer & CDRF_SKIPDEFAULT) {
      // An item the parent drew itself still gets its post-paint stage if the parent asked for it.
      if (itemAnswer & CDRF_NOTIFYPOSTPAINT) CustomDraw(cd.nmcd, CDDS_ITEMPOSTPAINT);
      return;
    }
    // The two special values mean different things for text and background: here they keep the
    // list's text colour, while for clrTextBk they remove the cell background.
    if (cd.clrText != CLR_DEFAULT && cd.clrText != CLR_NONE) ps.text = ToQColor(cd.clrText);
    ps.textBk = lvColor(cd.clrTextBk);
    if (itemAnswer & CDRF_NEWFONT) ps.font = lvFontOfDc(hdc, ps.font);
    // The parent may take the selection look away.
    if (!(cd.nmcd.uItemState & CDIS_SELECTED)) ps.selected = false;
  }
  // A drop target looks like a selected item, and takes the focused highlight colours even in a
  // window without the focus.
  bool highlight = ps.selected || ps.dropped;
  QColor hiBack = ToQColor(GetSysColor(focusedWindow || ps.dropped ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
  QColor hiText = ToQColor(GetSysColor(focusedWindow || ps.dropped ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
  bool fullRow = Report() && (exStyle_ & LVS_EX_FULLROWSELECT);

  // Draws one cell (column k of report view, or the whole item in the icon views).
  auto drawCell = [&](int column, const LvPaintState& st) {
    bool first = column == 0;
    // A column may show any subitem: column 1 with subItem 3 shows cell 3. Column 0 doesn't use
    // this number, as it shows s, which was fetched for subitem 0.
    int sub = column < ColumnCount() ? columns_[size_t(column)].subItem : column;
    // This may call the parent, so it happens before Draw opens a painter.
    LvShown cell = first ? s : Shown(item, sub, LVIF_TEXT | LVIF_IMAGE);
    QRect label = first ? ItemRect(item, LVIR_LABEL) : SubItemRect(item, column, LVIR_BOUNDS);
    QRect icon = first ? ItemRect(item, LVIR_ICON) : SubItemRect(item, column, LVIR_ICON);
    int fmt = column < ColumnCount() ? columns_[size_t(column)].fmt : LVCFMT_LEFT;
    bool iconView = ViewType() == LVS_ICON;
    HIMAGELIST il = iconView ? images_[LVSIL_NORMAL] : images_[LVSIL_SMALL];
    QString text = ToQString(cell.text);
    QFontMetrics fm(st.font);
    bool lit = highlight && (first || fullRow);
    Draw(hdc, [&](QPainter& p) {
      p.setFont(st.font);
      if (!first) {
        // For other columns the label starts as the whole cell and loses the icon's width here.
        // Their background is filled over the whole cell, icon part included.
        label.adjust(icon.width(), 0, 0, 0);
        if (st.textBk.isValid() && !lit) p.fillRect(SubItemRect(item, column, LVIR_BOUNDS), st.textBk);
      } else if (Report() && st.textBk.isValid() && !lit) {
        p.fillRect(label, st.textBk);
      }
      if (first && StateIconWidth()) {
        // The state image number lies in bits 12 to 15 and counts from 1, with 0 for none. 0x2000
        // gives 2 and so draws image 1, the checked box of MakeCheckImages.
        int index = int((cell.state & LVIS_STATEIMAGEMASK) >> 12);
        if (index > 0) {
          QRect r = ItemRect(item, LVIR_ICON);
          QSize sz = ImageListSize(images_[LVSIL_STATE]);
          QPoint at(r.left() - sz.width(), r.top() + (r.height() - sz.height()) / 2);
          PaintImageListImage(p, images_[LVSIL_STATE], index - 1, at, ILD_NORMAL);
        }
      }
      if (il && icon.width() > 0 && cell.image >= 0) {
        QSize sz = ImageListSize(il);
        QPoint at(icon.left() + (icon.width() - sz.width()) / 2, icon.top() + (iconView ? 0 : (icon.height() - sz.height()) / 2));
        UINT style = ILD_TRANSPARENT | (first ? (cell.state & LVIS_OVERLAYMASK) : 0);
        // Blending marks a cut item in any view. A highlighted one gets it only in the icon view,
        // where the highlight behind the text doesn't reach the icon.
        if (st.cut || (lit && iconView)) style |= ILD_BLEND50;
        PaintImageListImage(p, il, cell.image, at, style);
      }
      QRect textRect = label.adjusted(kLvTextInset - 2, 0, -(kLvTextInset - 2), 0);
      int flags = iconView ? int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap) : int(lvAlign(first && Report() ? LVCFMT_LEFT : fmt));
      // Shaping text is the dearest part of a cell: a left-aligned text that surely fits is not
      // measured; one that plainly fits is shown whole; eliding (which shapes again) only when it
      // may not.
      QString shown = text;
      int shownWidth = 0;
      const bool placedByWidth = (flags & (Qt::AlignRight | Qt::AlignHCenter)) || (lit && !fullRow);
      // Must match the width of r below: a label of 100 gives a textRect of 96 and a room of 92.
      const int room = std::max(0, textRect.width() - 4);
      // When this is skipped shownWidth stays 0. That does no harm, because the code below reads
      // it only for right or centred text and for a highlight as wide as its text, the cases in
      // placedByWidth.
      if (!iconView && (placedByWidth || !lvSurelyFits(text, st.font, room, paint_))) {
        shownWidth = fm.horizontalAdvance(text);
        if (shownWidth >= room) {
          shown = fm.elidedText(text, Qt::ElideRight, room);
          if (shown != text) shownWidth = fm.horizontalAdvance(shown);
        }
      }
      if (lit) {
        QRect back;
        if (fullRow) {
          back = first ? label : SubItemRect(item, column, LVIR_BOUNDS);
        } else if (iconView) {
          QRect used = fm.boundingRect(textRect, flags, shown);
          back = used.adjusted(-1, 0, 1, 0);
        } else {
          // The highlight hugs the text: a text 40 pixels wide gets 48, but not more than the
          // label has.
          back = QRect(label.left(), label.top(), std::min(label.width(), shownWidth + 2 * kLvTextInset), label.height());
        }
        p.fillRect(back, hiBack);
        p.setPen(hiText);
      } else {
        p.setPen(st.text);
      }
      QRect r = textRect.adjusted(2, 0, -2, 0);
      if (iconView) {
        p.drawText(r, flags, shown);
        return;
      }
      // One line: placed here, which spares the painter's text layout.
      int w = shownWidth;
      // QRect::right() is the last pixel inside, hence the 1: with r from 10, 50 wide, and a text
      // of 20, x is 59 + 1 - 20 = 40.
      int x = (flags & Qt::AlignRight) ? r.right() + 1 - w : (flags & Qt::AlignHCenter) ? r.left() + (r.width() - w) / 2 : r.left();
      int y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
      p.save();
      // Keeps glyphs that reach past their advance out of the neighbouring cell. Intersecting
      // leaves a clip already set on the painter in force, and restore() ends this one.
      p.setClipRect(r, Qt::IntersectClip);
      // Made at the first text and kept with the list, so later paints reuse the shaped words.
      if (!shapedWords_) shapedWords_ = std::make_shared<LvShapedWords>();
      if (!shapedWords_->Draw(p, QPoint(x, y), shown)) p.drawText(QPoint(x, y), shown);
      p.restore();
    });
  };

  auto paintFocus = [&] {
    if (!ps.focused) return;
    QRect r = fullRow ? ItemRect(item, LVIR_SELECTBOUNDS) : ItemRect(item, LVIR_LABEL);
    // In the list and small icon views the frame shrinks to the text, as the highlight does.
    // Report view without full-row selection frames the whole label.
    if (!fullRow && !Report() && ViewType() != LVS_ICON) {
      QFontMetrics fm(ps.font);
      r.setWidth(std::min(r.width(), fm.horizontalAdvance(ToQString(s.text)) + 2 * kLvTextInset));
    }
    Draw(hdc, [&](QPainter& p) {
      QStyleOptionFocusRect opt;
      InitOption(opt, r);
      opt.backgroundColor = hiBack;
      QtStyle()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p);
    });
  };

  if (!Report()) {
    drawCell(0, ps);
    paintFocus();
  } else {
    Header* h = paint_ ? paint_->header : ControlAs<Header>(header_);
    int columns = h ? h->Count() : 1;
    bool perSub = (itemAnswer & CDRF_NOTIFYSUBITEMDRAW) && (answer & CDRF_NOTIFYITEMDRAW);
    // A copy, because the custom-draw calls in the loop let the parent run, and it may reorder the
    // columns.
    std::vector<int> order = h ? h->order_ : std::vector<int>{0};
    if (order.empty()) order.push_back(0);
    for (int column : order) {
      // Entries beyond the header's count are passed over, but column 0 is drawn even when the
      // header has no columns.
      if (column >= columns && column != 0) continue;
      if (!perSub) {
        drawCell(column, ps);
        continue;
      }
      // Starts from the item's look again for each cell, so colours or a font set for one cell
      // don't carry over to the next. cd is shared between cells, so its fields are set anew as
      // well.
      LvPaintState sub = ps;
      cd.iSubItem = column;
      cd.nmcd.rc = ToRect(SubItemRect(item, column, LVIR_BOUNDS));
      cd.nmcd.uItemState = itemState();
      cd.clrText = ps.text.isValid() ? RGB(ps.text.red(), ps.text.green(), ps.text.blue()) : textColor_;
      cd.clrTextBk = ps.textBk.isValid() ? RGB(ps.textBk.red(), ps.textBk.green(), ps.textBk.blue()) : CLR_NONE;
      // Only colours and font are taken back from this stage. The highlight was settled before the
      // loop, so clearing CDIS_SELECTED here doesn't change it.
      LRESULT subAnswer = CustomDraw(cd.nmcd, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
      if (!(subAnswer & CDRF_SKIPDEFAULT)) {
        if (cd.clrText != CLR_DEFAULT && cd.clrText != CLR_NONE) sub.text = ToQColor(cd.clrText);
        sub.textBk = lvColor(cd.clrTextBk);
        if (subAnswer & CDRF_NEWFONT) sub.font = lvFontOfDc(hdc, ps.font);
        drawCell(column, sub);
      }
      if (subAnswer & CDRF_NOTIFYPOSTPAINT) CustomDraw(cd.nmcd, CDDS_ITEMPOSTPAINT | CDDS_SUBITEM);
    }
    paintFocus();
  }
  // The cell stage leaves its own rectangle and subitem in cd, so they are set back to the whole
  // item first.
  if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
    cd.iSubItem = 0;
    cd.nmcd.rc = ToRect(ItemRect(item, LVIR_BOUNDS));
    cd.nmcd.uItemState = itemState();
    CustomDraw(cd.nmcd, CDDS_ITEMPOSTPAINT);
  }
}

}  // namespace zr::ui::controls
