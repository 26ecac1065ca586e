// "Edit": laying the text out in lines, positions of characters, scrolling to the caret, and
// drawing the text, the selection and the caret.
#include <QStyleOption>

#include "controls_edit.h"

namespace zr::ui::controls {

// Breaks the text into lines, converts between character indices and client pixels, and paints
// from the same numbers. Layout fills the mutable cache lines_, which the position methods refresh
// before reading. Format gives the rectangle they measure in, PosOf subtracts the scroll state
// firstLine_ and xOffset_, and IndexAt inverts PosOf by trying the positions on one line. Layout
// notices a new width only while wrapping, so code that changes the text must clear laidOut_
// first.
QRect EditControl::Format() const {
  if (formatSet_) {
    // A rectangle that was set replaces the computed one, so bars, border and margins no longer
    // count. When it follows the size, a client area grown from 200x100 to 260x90 moves its right
    // edge by 60 and its bottom by -10.
    if (!FormatFollowsSize()) return format_;
    QSize grown = Client().size() - formatClient_;
    return format_.adjusted(0, 0, grown.width(), grown.height());
  }
  QRect r = bars_.Inner(Client());
  int border = (ExStyle() & WS_EX_CLIENTEDGE) ? 2 : (Style() & WS_BORDER) ? 1 : 0;
  r.adjust(border + leftMargin_, border, -(border + rightMargin_), -border);
  if (!Multi() && border) r.adjust(0, 1, 0, 0);
  return r;
}

std::u16string EditControl::Shown(const EditLine& line) const {
  std::u16string s = text_.substr(size_t(line.start), size_t(line.length));
  // One mask character per code unit keeps indices into the masked string equal to indices into
  // text_.
  if (password_ && !Multi()) s.assign(s.size(), password_);
  return s;
}

void EditControl::Layout() const {
  int width = Format().width();
  // Without wrapping, line breaks don't depend on the width, so only a wrapping edit is laid out
  // again when it changes.
  if (laidOut_ && (!Wraps() || width == layoutWidth_)) return;
  lines_.clear();
  layoutWidth_ = width;
  laidOut_ = true;
  if (!Multi()) {
    // An empty text still gets one line, so PosOf and IndexAt can index lines_ unchecked.
    lines_.push_back(EditLine{0, int(text_.size())});
    return;
  }
  QFontMetrics fm = Metrics();
  size_t at = 0;
  while (true) {
    size_t end = text_.find(u'\n', at);
    size_t stop = end == std::u16string::npos ? text_.size() : end;
    // The carriage return is left out of the length but still counts as an index: "ab\r\ncd" gives
    // {0,2} and {4,2}.
    size_t shownEnd = (stop > at && text_[stop - 1] == u'\r') ? stop - 1 : stop;
    // Greedy word wrap of one paragraph.
    size_t lineStart = at;
    while (Wraps() && shownEnd > lineStart) {
      size_t fit = lineStart, lastSpace = std::u16string::npos;
      int x = 0;
      while (fit < shownEnd) {
        x += fm.horizontalAdvance(QChar(text_[fit]));
        // The first character is taken even if it is wider than the rectangle; otherwise cut would
        // equal lineStart and the loop would not end.
        if (x > width && fit > lineStart) break;
        if (text_[fit] == u' ') lastSpace = fit;
        ++fit;
      }
      if (fit >= shownEnd) break;
      // The space stays on the upper line. With 10-pixel characters and width 85, "hello world"
      // overflows at index 8, the last space is 5, and the lines are {0,6} and {6,5}. Without a
      // space the word is cut at fit.
      size_t cut = (lastSpace != std::u16string::npos && lastSpace >= lineStart) ? lastSpace + 1 : fit;
      lines_.push_back(EditLine{int(lineStart), int(cut - lineStart)});
      lineStart = cut;
    }
    lines_.push_back(EditLine{int(lineStart), int(shownEnd - lineStart)});
    // A text ending in a line break has already got its empty last line here: "a\n" gives {0,1}
    // and {2,0}.
    if (end == std::u16string::npos) break;
    at = end + 1;
  }
}

// Picks the last line starting at or before index, so a wrap position belongs to the lower line
// and an index inside a line break to the line it ends.
int EditControl::LineOf(int index) const {
  Layout();
  int line = 0;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].start <= index) line = int(i);
  return line;
}

QPoint EditControl::PosOf(int index) const {
  Layout();
  QRect f = Format();
  QFontMetrics fm = Metrics();
  int line = LineOf(index);
  const EditLine& l = lines_[size_t(line)];
  // An index inside a line break is clamped to the end of the shown characters.
  int n = std::max(0, std::min(index - l.start, l.length));
  int x = fm.horizontalAdvance(ToQString(Shown(l).substr(0, size_t(n))));
  int lineWidth = fm.horizontalAdvance(ToQString(Shown(l)));
  int align = Style() & 3;
  int shift = align == ES_CENTER ? (f.width() - lineWidth) / 2 : align == ES_RIGHT ? f.width() - lineWidth : 0;
  // Text wider than the rectangle would get a negative shift; it starts at the left edge instead.
  return QPoint(f.left() + std::max(shift, 0) + x - xOffset_, f.top() + (line - firstLine_) * fm.height());
}

int EditControl::IndexAt(QPoint at) const {
  Layout();
  QRect f = Format();
  QFontMetrics fm = Metrics();
  int line = firstLine_ + (at.y() - f.top()) / std::max(fm.height(), 1);
  // Division rounds toward zero, so a point slightly above the rectangle would otherwise hit
  // firstLine_.
  if (at.y() < f.top()) line = firstLine_ - 1;
  line = std::max(0, std::min(line, int(lines_.size()) - 1));
  const EditLine& l = lines_[size_t(line)];
  int best = l.start;
  int bestDistance = INT_MAX;
  for (int i = 0; i <= l.length; ++i) {
    int d = std::abs(PosOf(l.start + i).x() - at.x());
    if (d < bestDistance) {
      bestDistance = d;
      best = l.start + i;
    }
  }
  return best;
}

int EditControl::ContentHeight() const {
  Layout();
  return int(lines_.size()) * Metrics().height();
}

void EditControl::ScrollToCaret() {
  Layout();
  QRect f = Format();
  QFontMetrics fm = Metrics();
  if (Multi()) {
    int line = LineOf(caret_);
    int visible = std::max(1, f.height() / std::max(fm.height(), 1));
    if (line < firstLine_) firstLine_ = line;
    else if (line >= firstLine_ + visible) firstLine_ = line - visible + 1;
  }
  if (!Wraps()) {
    // Adding xOffset_ back gives the unscrolled x. Scrolling overshoots by a quarter of the width:
    // at width 100 and offset 0, x 120 gives offset 46.
    int x = PosOf(caret_).x() + xOffset_ - f.left();
    if (x < xOffset_) xOffset_ = std::max(0, x - f.width() / 4);
    else if (x > xOffset_ + f.width() - 1) xOffset_ = x - f.width() + 1 + f.width() / 4;
  }
  if (ScrollState* s = ScrollStateOf(hwnd(), SB_VERT)) {
    s->min = 0;
    s->max = std::max(int(lines_.size()) - 1, 0);
    s->page = UINT(std::max(1, f.height() / std::max(fm.height(), 1)));
    s->pos = firstLine_;
    s->Clamp();
  }
  RestartBlink();
  Invalidate();
}

void EditControl::Paint(HDC hdc, const QRect& client) {
  CtlColors colors = CtlColorMessage() ? CtlColor(CtlColorMessage(), hdc) : CtlColors{};
  QColor back = Background(colors);
  Layout();
  QRect f = Format();
  QPalette pal = Palette();
  QFontMetrics fm = Metrics();
  bool focused = Focused();
  bool showSel = focused || (Style() & ES_NOHIDESEL);
  int from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
  std::vector<std::pair<int, int>> links = Links();
  Draw(hdc, [&](QPainter& p) {
    if (back.isValid()) p.fillRect(client, back);
    QRect frame = bars_.Inner(client);
    if (ExStyle() & WS_EX_CLIENTEDGE) {
      QStyleOptionFrame opt;
      InitOption(opt, frame);
      opt.lineWidth = 2;
      opt.state |= QStyle::State_Sunken;
      QtStyle()->drawPrimitive(QStyle::PE_Frame, &opt, &p, nullptr);
    } else if (Style() & WS_BORDER) {
      p.setPen(ToQColor(GetSysColor(COLOR_WINDOWFRAME)));
      p.drawRect(frame.adjusted(0, 0, -1, -1));
    }
    bars_.Draw(p, client, pal);
    // Set after the frame and bars, which lie outside the formatting rectangle.
    p.setClipRect(f);
    p.setFont(Font());
    QColor text = !Enabled() ? ToQColor(GetSysColor(COLOR_GRAYTEXT))
                  : colors.brush ? colors.text
                                 : ToQColor(GetSysColor(COLOR_WINDOWTEXT));
    if (text_.empty() && !cue_.empty() && !focused) {
      p.setPen(ToQColor(GetSysColor(COLOR_GRAYTEXT)));
      p.drawText(f, Qt::AlignLeft | Qt::AlignTop, ToQString(cue_));
    }
    for (int i = firstLine_; i < int(lines_.size()); ++i) {
      const EditLine& l = lines_[size_t(i)];
      QPoint at = PosOf(l.start);
      if (at.y() > f.bottom()) break;
      QString s = ToQString(Shown(l));
      int a = std::max(from, l.start), b = std::min(to, l.start + l.length);
      p.setPen(text);
      p.drawText(at.x(), at.y() + fm.ascent(), s);
      for (const auto& [la, lb] : links) {
        int x = std::max(la, l.start), y = std::min(lb, l.start + l.length);
        if (x >= y) continue;
        int x0 = PosOf(x).x(), x1 = PosOf(y).x();
        // The whole line is already drawn, so the plain glyphs are covered before the underlined
        // ones go on top.
        if (back.isValid()) p.fillRect(QRect(x0, at.y(), x1 - x0, fm.height()), back);
        QFont underlined = Font();
        underlined.setUnderline(true);
        p.setFont(underlined);
        p.setPen(ToQColor(GetSysColor(COLOR_HOTLIGHT)));
        p.drawText(x0, at.y() + fm.ascent(), s.mid(x - l.start, y - x));
        p.setFont(Font());
      }
      // Drawn last, so the highlight also covers links; a selection holding only this line's break
      // gives a >= b.
      if (showSel && a < b) {
        int x0 = PosOf(a).x(), x1 = PosOf(b).x();
        QRect sel(x0, at.y(), x1 - x0, fm.height());
        p.fillRect(sel, ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
        p.setPen(ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)));
        p.drawText(x0, at.y() + fm.ascent(), s.mid(a - l.start, b - a));
      }
    }
    if (focused && ShowsCaret() && caretShown_) {
      QPoint c = PosOf(caret_);
      p.fillRect(QRect(c.x(), c.y(), 1, fm.height()), text);
    }
  });
}

}  // namespace zr::ui::controls
