// Drawing text: TextOut and ExtTextOut with the DC's alignment, DrawText's layout.
#include <QFontMetrics>

#include <cstring>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "win32/errors.h"

using namespace zr::ui;

namespace {

// Turns GDI text calls into QPainter drawing on the device context's Paint, with sizes measured by
// QFontMetrics. TextOut calls end in ExtTextOutW, which works out the start point from the DC's
// alignment and current position. DrawText calls end in DrawTextExW, which uses DrawTextLayout to
// strip prefixes, split and shorten lines, and then either measures or paints them. The A
// functions convert local 8-bit text to UTF-16 and hand it to their W counterparts. The DC is the
// shared state: font, colours, background mode and alignment are read from it, and ExtTextOutW may
// move its position.
QFont textDcFont(const DeviceContext& dc) { return dc.fontObject ? dc.fontObject->font : DefaultFont(); }
// In tenths of a degree; 0, for level text, when no font object is selected.
LONG textEscapementOf(const DeviceContext& dc) { return dc.fontObject ? dc.fontObject->logFont.lfEscapement : 0; }

// A negative length means the text ends at its NUL; a null pointer then counts as empty.
std::u16string textWideOf(LPCSTR text, int length) {
  if (length < 0) length = text ? int(std::strlen(text)) : 0;
  return QString::fromLocal8Bit(text, length).toStdU16String();
}

}  // namespace

UINT SetTextAlign(HDC hdc, UINT align) {
  auto dc = DcOf(hdc);
  if (!dc) return GDI_ERROR;
  UINT old = dc->textAlign;
  // Only the position, horizontal and vertical bits are kept. An align of 0x106 is stored as 6,
  // since 0x100 (TA_RTLREADING) lies outside the mask.
  dc->textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
  return old;
}

UINT GetTextAlign(HDC hdc) {
  auto dc = DcOf(hdc);
  return dc ? dc->textAlign : GDI_ERROR;
}

BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const INT* dx) {
  auto dc = DcOf(hdc);
  if (!dc || (!text && length > 0) || length > 0x7FFFFFFF || !FontsAvailable()) return FALSE;
  // Without a rectangle the box below stays empty, and clipping to it would hide all the text, so
  // both options are dropped.
  if ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect) options &= ~UINT(ETO_OPAQUE | ETO_CLIPPED);
  QString s = QString::fromUtf16(text, qsizetype(length));
  QFont font = textDcFont(*dc);
  QFontMetrics fm(font);
  int width = 0;
  std::vector<int> at;  // each character's offset when dx is given
  if (dx) {
    for (UINT i = 0; i < length; ++i) {
      // The offset is stored before the advance is added: dx of 5, 7, 6 gives offsets 0, 5, 12 and
      // a width of 18.
      at.push_back(width);
      width += dx[i];
    }
  } else {
    width = fm.horizontalAdvance(s);
  }
  bool updateCp = dc->textAlign & TA_UPDATECP;
  // With TA_UPDATECP the caller's x and y are ignored. This is a copy, so moving the DC's position
  // below does not shift the text being drawn.
  QPoint origin = updateCp ? dc->position : QPoint(x, y);
  int left = origin.x(), top = origin.y();
  // TA_CENTER (6) includes the bit of TA_RIGHT (2), so the field is masked and compared whole.
  // With x = 100 and a width of 50 the text starts at 50 for right, 75 for centre and 100 for
  // left.
  switch (dc->textAlign & TA_CENTER) {
    case TA_RIGHT: left -= width; break;
    case TA_CENTER: left -= width / 2; break;
    default: break;
  }
  // Makes top the upper edge of the text cell whatever the alignment. TA_BASELINE takes the ascent
  // off here and drawing adds it back, so the baseline lands on the origin's y.
  switch (dc->textAlign & TA_BASELINE) {
    case TA_BOTTOM: top -= fm.height(); break;
    case TA_BASELINE: top -= fm.ascent(); break;
    default: break;
  }
  if (updateCp) {
    // The position moves to the far end of the text, so that the next call continues there;
    // centred text leaves it where it was.
    if ((dc->textAlign & TA_CENTER) == TA_LEFT) dc->position.rx() += width;
    if ((dc->textAlign & TA_CENTER) == TA_RIGHT) dc->position.rx() -= width;
  }
  LONG escapement = textEscapementOf(*dc);
  return dc->Paint([&](QPainter& p) {
    QRect box = rect ? RectOf(rect->left, rect->top, rect->right, rect->bottom) : QRect();
    if (options & ETO_OPAQUE) p.fillRect(box, ToQColor(dc->bkColor));
    if (options & ETO_CLIPPED) p.setClipRect(box, Qt::IntersectClip);
    // Empty text still gets this far, so a call can be made just to fill the rectangle.
    if (length == 0) return;
    if (escapement) {
      // Turns the painter about the origin. GDI counts the angle anticlockwise and Qt clockwise,
      // hence the minus: 900 becomes rotate(-90). The fill and the clip come first and so stay
      // unrotated.
      p.translate(origin);
      p.rotate(-escapement / 10.0);
      p.translate(-origin);
    }
    p.setFont(font);
    if (dc->bkMode == OPAQUE) p.fillRect(QRect(left, top, width, fm.height()), ToQColor(dc->bkColor));
    p.setPen(ToQColor(dc->textColor));
    if (!dx) {
      p.drawText(QPoint(left, top + fm.ascent()), s);
      return;
    }
    for (UINT i = 0; i < length; ++i) p.drawText(QPoint(left + at[i], top + fm.ascent()), QString(s[qsizetype(i)]));
  }) ? TRUE : FALSE;
}

BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx) {
  // The limit also keeps the cast to int from going negative, which textWideOf would take as
  // NUL-terminated text.
  if ((!text && length > 0) || length > 0x7FFFFFFF) return FALSE;
  std::u16string w = textWideOf(text, int(length));
  // dx has one entry per byte: a character of several bytes advances by their sum.
  std::vector<INT> wideDx;
  if (dx) {
    UINT at = 0;
    for (char16_t c : w) {
      // Converting the character back tells how many dx entries it used up. A two-byte character
      // with entries 6 and 6 gets one advance of 12; at least one entry is taken for each
      // character.
      int bytes = std::max<int>(1, int(QString(QChar(c)).toLocal8Bit().size()));
      INT sum = 0;
      // The test on at keeps the reading inside the caller's length entries, even if the converted
      // text needs more bytes.
      for (int b = 0; b < bytes && at < length; ++b) sum += dx[at++];
      wideDx.push_back(sum);
    }
  }
  // A null dx has to stay null, as ExtTextOutW then takes the advances from the font.
  return ExtTextOutW(hdc, x, y, options, rect, w.c_str(), UINT(w.size()), dx ? wideDx.data() : nullptr);
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int length) {
  // Checked before the cast, which would turn a negative length into a huge one.
  if (length < 0) return FALSE;
  return ExtTextOutW(hdc, x, y, 0, nullptr, text, UINT(length), nullptr);
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
  if (length < 0 || (!text && length > 0)) return FALSE;
  return ExtTextOutA(hdc, x, y, 0, nullptr, text, UINT(length), nullptr);
}

// ---- DrawText ----

namespace {

const QString kDrawTextEllipsis = QStringLiteral("...");

// A line of laid-out text and the characters of it that take a prefix underline.
struct DrawTextLine {
  QString text;
  // Indices into this line's own text, not into the source string, so each step that splits or
  // cuts a line has to shift or drop them.
  std::vector<int> marks;
};

// Holds the metrics and flags for one DrawText call. Width and Draw must place tabs by the same
// rule, or alignment and underlines would no longer match the painted text.
class DrawTextLayout {
 public:
  DrawTextLayout(const QFont& font, UINT format, int tabChars)
      : fm_(font), format_(format), tabWidth_(std::max(1, tabChars) * std::max(1, fm_.averageCharWidth())) {}

  // Width of a piece of text, tabs going to the next stop with DT_EXPANDTABS.
  int Width(const QString& s) const {
    if (!(format_ & DT_EXPANDTABS) || !s.contains(QLatin1Char('\t'))) return fm_.horizontalAdvance(s);
    int x = 0;
    const QStringList parts = s.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
      x += fm_.horizontalAdvance(parts[i]);
      // Goes to the next stop strictly after x: with stops every 56 pixels, both 56 and 60 go to
      // 112. The last part has no tab after it.
      if (i + 1 < parts.size()) x = (x / tabWidth_ + 1) * tabWidth_;
    }
    return x;
  }

  void Draw(QPainter& p, const QString& s, int x, int baseline) const {
    if (!(format_ & DT_EXPANDTABS) || !s.contains(QLatin1Char('\t'))) {
      p.drawText(QPoint(x, baseline), s);
      return;
    }
    int at = 0;
    const QStringList parts = s.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
      p.drawText(QPoint(x + at, baseline), parts[i]);
      at += fm_.horizontalAdvance(parts[i]);
      if (i + 1 < parts.size()) at = (at / tabWidth_ + 1) * tabWidth_;
    }
  }

  // Removes '&' prefixes ("&&" is one '&'), noting the characters they mark.
  static DrawTextLine StripPrefixes(const QString& s) {
    DrawTextLine out;
    for (qsizetype i = 0; i < s.size(); ++i) {
      if (s[i] == QLatin1Char('&')) {
        if (i + 1 >= s.size()) break;  // a lone '&' at the end shows nothing
        ++i;
        // Noted before the character is added, so the index is that of the marked character in the
        // stripped text: "&File && E&xit" becomes "File & Exit" with marks 0 and 8.
        if (s[i] != QLatin1Char('&')) out.marks.push_back(int(out.text.size()));
      }
      out.text += s[i];
    }
    return out;
  }

  // Splits at line ends (unless DT_SINGLELINE) and, with DT_WORDBREAK, between words to fit width.
  std::vector<DrawTextLine> Lines(const DrawTextLine& all, int width) const {
    std::vector<DrawTextLine> hard;
    if (format_ & DT_SINGLELINE) {
      hard.push_back(all);
    } else {
      DrawTextLine cur;
      for (qsizetype i = 0; i < all.text.size(); ++i) {
        QChar c = all.text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
          // A CR LF pair is one line end, while a CR or LF alone also ends a line.
          if (c == QLatin1Char('\r') && i + 1 < all.text.size() && all.text[i + 1] == QLatin1Char('\n')) ++i;
          hard.push_back(std::move(cur));
          cur = DrawTextLine();
          continue;
        }
        // Shifts marks from the whole text to the current line: in "ab", LF, "cd" a mark at 3
        // becomes mark 0 of the second line.
        for (int m : all.marks)
          if (m == int(i)) cur.marks.push_back(int(cur.text.size()));
        cur.text += c;
      }
      // Added even when empty, so text that ends in a line end has an empty last line.
      hard.push_back(std::move(cur));
    }
    if (!(format_ & DT_WORDBREAK) || (format_ & DT_SINGLELINE)) return hard;
    std::vector<DrawTextLine> out;
    for (const DrawTextLine& line : hard) Wrap(line, width, &out);
    return out;
  }

  // The line shortened to width with an ellipsis, as the flags ask.
  DrawTextLine Shorten(const DrawTextLine& line, int width) const {
    if (Width(line.text) <= width) return line;
    DrawTextLine out;
    if (format_ & DT_PATH_ELLIPSIS) {
      // The tail begins with the last separator of either kind. With none, or with one only at the
      // very start, the end ellipsis below is used.
      qsizetype cut = std::max(line.text.lastIndexOf(QLatin1Char('\\')), line.text.lastIndexOf(QLatin1Char('/')));
      if (cut > 0) {
        QString tail = line.text.mid(cut);
        // Drops characters just before the tail until the rest fits: C:\dir\file.txt is first
        // tried as C:\di...\file.txt. At keep == 0 the result is taken even if too wide, so this
        // loop always returns.
        for (qsizetype keep = cut - 1; keep >= 0; --keep) {
          QString candidate = line.text.left(keep) + kDrawTextEllipsis + tail;
          if (Width(candidate) <= width || keep == 0) {
            out.text = candidate;
            for (int m : line.marks)
              if (m < keep) out.marks.push_back(m);
            return out;
          }
        }
      }
    }
    // End and word ellipses: as much of the start as fits before "...".
    for (qsizetype keep = line.text.size() - 1; keep >= 0; --keep) {
      QString candidate = line.text.left(keep) + kDrawTextEllipsis;
      if (Width(candidate) <= width || keep == 0) {
        out.text = candidate;
        for (int m : line.marks)
          if (m < keep) out.marks.push_back(m);
        return out;
      }
    }
    // Reached only for an empty line, for which the loop above does not run.
    return line;
  }

 private:
  void Wrap(const DrawTextLine& line, int width, std::vector<DrawTextLine>* out) const {
    const QString& s = line.text;
    qsizetype start = 0;
    // The loop below would add nothing for an empty line, and the blank line would be lost.
    if (s.isEmpty()) {
      out->push_back(line);
      return;
    }
    while (start < s.size()) {
      // The longest run of whole words from start that fits.
      qsizetype end = start, lastFit = -1;
      while (end < s.size()) {
        qsizetype wordEnd = end;
        while (wordEnd < s.size() && s[wordEnd] == QLatin1Char(' ')) ++wordEnd;
        while (wordEnd < s.size() && s[wordEnd] != QLatin1Char(' ')) ++wordEnd;
        // The whole run from start is measured each time, so tabs and kerning count as they will
        // when drawn. If five characters fit, "aa bb cc" is cut after "aa bb".
        if (Width(s.mid(start, wordEnd - start)) > width) break;
        lastFit = wordEnd;
        end = wordEnd;
      }
      qsizetype cut = lastFit;
      if (cut < 0) {
        // The first word is wider than the line: whole, or broken between characters for an
        // edit control.
        qsizetype wordEnd = start;
        while (wordEnd < s.size() && s[wordEnd] != QLatin1Char(' ')) ++wordEnd;
        cut = wordEnd;
        if (format_ & DT_EDITCONTROL) {
          // Takes at least one character, so that even a width of 0 makes progress. A six-letter
          // word at 10 pixels a letter in a width of 35 is cut after three.
          cut = start + 1;
          while (cut < wordEnd && Width(s.mid(start, cut + 1 - start)) <= width) ++cut;
        }
      }
      DrawTextLine piece;
      piece.text = s.mid(start, cut - start);
      for (int m : line.marks)
        if (m >= start && m < cut) piece.marks.push_back(int(m - start));
      out->push_back(std::move(piece));
      start = cut;
      while (start < s.size() && s[start] == QLatin1Char(' ')) ++start;  // spaces at a break vanish
    }
  }

  // Must stay declared before tabWidth_, whose initializer reads the average character width from
  // it.
  QFontMetrics fm_;
  UINT format_;
  int tabWidth_;
};

}  // namespace

// Returns the text height, or 0 on failure or for empty text. The rectangle is written only with
// DT_CALCRECT and the text only with DT_MODIFYSTRING.
int DrawTextExW(HDC hdc, LPWSTR text, int length, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
  auto dc = DcOf(hdc);
  if (!dc || !rect || (!text && length != 0) || (params && params->cbSize != sizeof(DRAWTEXTPARAMS))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!FontsAvailable()) return 0;
  if (length < 0) {
    length = 0;
    while (text[length]) ++length;
  }
  if (params) params->uiLengthDrawn = 0;
  if (length == 0) {
    if (format & DT_CALCRECT) {
      rect->right = rect->left;
      rect->bottom = rect->top;
    }
    return 0;
  }
  QFont font = textDcFont(*dc);
  QFontMetrics fm(font);
  int tabChars = 8;
  // The second byte is a number here, and it is cleared from flags below because its bits would be
  // misread: a tab size of 4 is 0x400, the same bit as DT_CALCRECT. A tab length in params
  // overrides it.
  if (format & DT_TABSTOP) tabChars = int((format >> 8) & 0xFF);
  if (params && params->iTabLength > 0) tabChars = params->iTabLength;
  // DT_TABSTOP keeps the tab size in the second byte, which then holds no other flag.
  UINT flags = (format & DT_TABSTOP) ? (format & ~0xFF00u) : format;
  DrawTextLayout layout(font, flags, tabChars);
  QString source = QString::fromUtf16(text, length);
  DrawTextLine all;
  if (flags & DT_NOPREFIX)
    all.text = source;
  else
    all = DrawTextLayout::StripPrefixes(source);
  int leftMargin = params ? params->iLeftMargin : 0, rightMargin = params ? params->iRightMargin : 0;
  // QRect includes both corner points, hence the - 1. A rectangle from 10 to 110 with margins of 5
  // gives 15 to 104, a width of 90.
  QRect box(QPoint(rect->left + leftMargin, rect->top), QPoint(rect->right - 1 - rightMargin, rect->bottom - 1));
  int width = std::max(0, box.width());
  std::vector<DrawTextLine> lines = layout.Lines(all, width);
  bool shortened = false;
  // Not done when measuring, so DT_CALCRECT reports the size of the full text.
  if ((flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) && !(flags & DT_CALCRECT)) {
    for (DrawTextLine& line : lines) {
      DrawTextLine s = layout.Shorten(line, width);
      if (s.text != line.text) {
        line = std::move(s);
        shortened = true;
      }
    }
  }
  int lineHeight = fm.height() + ((flags & DT_EXTERNALLEADING) ? std::max(0, fm.leading()) : 0);
  if ((flags & DT_EDITCONTROL) && !(flags & DT_CALCRECT) && lines.size() > 1) {
    // An edit control shows no partly visible last line.
    size_t whole = size_t(std::max(1, int(rect->bottom - rect->top) / std::max(1, lineHeight)));
    if (lines.size() > whole) lines.resize(whole);
  }
  int height = int(lines.size()) * lineHeight;
  int widest = 0;
  for (const DrawTextLine& line : lines) widest = std::max(widest, layout.Width(line.text));
  if (params) params->uiLengthDrawn = UINT(length);

  // The caller's buffer must have room for four characters beyond length. A text of 10 may grow to
  // 14 and gets its terminating NUL only if fewer than 14 were written.
  if (shortened && (flags & DT_MODIFYSTRING) && lines.size() == 1) {
    std::u16string now = lines[0].text.toStdU16String();
    size_t n = std::min(now.size(), size_t(length) + 4);
    std::memcpy(text, now.data(), n * sizeof(WCHAR));
    if (n < size_t(length) + 4) text[n] = 0;
  }
  if (flags & DT_CALCRECT) {
    // The lines were laid out between the margins, so these are added back to get the full
    // rectangle.
    rect->right = rect->left + widest + leftMargin + rightMargin;
    rect->bottom = rect->top + height;
    return height;
  }
  int top = rect->top;
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER)
      top = rect->top + (int(rect->bottom - rect->top) - height) / 2;
    else if (flags & DT_BOTTOM)
      top = rect->bottom - height;
  }
  bool drawn = dc->Paint([&](QPainter& p) {
    if (!(flags & DT_NOCLIP)) p.setClipRect(RectOf(rect->left, rect->top, rect->right, rect->bottom), Qt::IntersectClip);
    p.setFont(font);
    QColor color = ToQColor(dc->textColor);
    for (size_t i = 0; i < lines.size(); ++i) {
      const DrawTextLine& line = lines[i];
      int w = layout.Width(line.text);
      int x = box.left();
      if (flags & DT_CENTER)
        x = box.left() + (width - w) / 2;
      else if (flags & DT_RIGHT)
        x = box.left() + width - w;
      int y = top + int(i) * lineHeight;
      if (dc->bkMode == OPAQUE && !(flags & DT_PREFIXONLY)) p.fillRect(QRect(x, y, w, lineHeight), ToQColor(dc->bkColor));
      p.setPen(color);
      if (!(flags & DT_PREFIXONLY)) layout.Draw(p, line.text, x, y + fm.ascent());
      if (flags & DT_HIDEPREFIX) continue;
      for (int m : line.marks) {
        if (m >= line.text.size()) continue;
        // Both ends are measured from the start of the line, so the underline follows tabs and
        // kerning. The line stops at x1 - 1 because drawLine includes its end point.
        int x0 = x + layout.Width(line.text.left(m)), x1 = x + layout.Width(line.text.left(m + 1));
        if (x1 > x0) p.drawLine(x0, y + fm.ascent() + 1, x1 - 1, y + fm.ascent() + 1);
      }
    }
  });
  if (!drawn) return 0;
  // For centred or bottom-aligned single lines the result runs from the rectangle's top to the
  // text's bottom: a 16-pixel line centred in 40 starts at 12 and returns 28.
  return (flags & DT_SINGLELINE) && (flags & (DT_VCENTER | DT_BOTTOM)) ? top - rect->top + height : height;
}

int DrawTextW(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format) {
  return DrawTextExW(hdc, const_cast<LPWSTR>(text), length, rect, format & ~UINT(DT_INTERNAL), nullptr);
}

int DrawTextExA(HDC hdc, LPSTR text, int length, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
  if (!text && length != 0) return 0;
  if (length < 0) length = text ? int(std::strlen(text)) : 0;
  std::u16string w = textWideOf(text, length);
  bool modify = format & DT_MODIFYSTRING;
  // Four spare units for the ellipsis that DrawTextExW may write; the length passed on leaves them
  // out.
  w.resize(w.size() + (modify ? 4 : 0), u'\0');
  std::u16string before = w;
  int height = DrawTextExW(hdc, w.data(), int(w.size()) - (modify ? 4 : 0), rect, format, params);
  // A difference from the saved copy is the sign that the text was shortened; otherwise the
  // caller's buffer is left alone.
  if (modify && w != before) {
    QByteArray now = QString::fromUtf16(w.c_str()).toLocal8Bit();
    size_t n = std::min(size_t(now.size()), size_t(length) + 4);
    std::memcpy(text, now.constData(), n);
    if (n < size_t(length) + 4) text[n] = 0;
  }
  return height;
}

int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
  return DrawTextExA(hdc, const_cast<LPSTR>(text), length, rect, format, nullptr);
}
