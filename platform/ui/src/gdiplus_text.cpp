// GDI+ font families, fonts, string formats, and the layout of DrawString and MeasureString.
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "gdiplus_internal.h"

namespace Gdiplus {

// Fonts, string formats and text output for the GDI+ flat API, built on Qt. Families are looked up
// among the installed fonts, and the create and clone functions hand the caller a heap object that
// the matching delete function frees. DrawString, MeasureString and AddPathString each turn their
// font into a QFont through PixelSize and ToQFont and pass the text to LayoutText, then paint its
// lines, report its box or add its glyphs to a path. A change to LayoutText therefore reaches all
// three.
REAL GpFont::PixelSize(double dpi) const {
  switch (unit) {
    case UnitPoint:
      return REAL(size * dpi / 72);
    case UnitInch:
      return REAL(size * dpi);
    case UnitDocument:
      return REAL(size * dpi / 300);
    case UnitMillimeter:
      return REAL(size * dpi / 25.4);
    default:
      return size;
  }
}

// QFont takes pixel sizes as whole numbers above zero, so the result of PixelSize is rounded and
// held at 1 or more. A size of 10 points at 96 DPI gives 13.33 and so a 13 pixel font.
QFont GpFont::ToQFont(double dpi) const {
  QFont f(family);
  f.setPixelSize(std::max(1, int(std::lround(PixelSize(dpi)))));
  f.setBold(style & FontStyleBold);
  f.setItalic(style & FontStyleItalic);
  f.setUnderline(style & FontStyleUnderline);
  f.setStrikeOut(style & FontStyleStrikeout);
  return f;
}

namespace {

// The installed family of a name, compared without regard to case; empty when none.
QString gpInstalledFamily(const QString& name) {
  // Returns the database's own spelling, not the caller's, so the name stored in a family object
  // is the installed one.
  for (const QString& f : QFontDatabase::families())
    if (f.compare(name, Qt::CaseInsensitive) == 0) return f;
  return QString();
}

// Tries the names in order and falls back to the family of a system font, so the generic families
// get a name even when none of the listed fonts is installed.
QString gpFirstInstalled(std::initializer_list<const char*> names, QFontDatabase::SystemFont fallback) {
  for (const char* n : names) {
    QString f = gpInstalledFamily(QString::fromLatin1(n));
    if (!f.isEmpty()) return f;
  }
  return QFontDatabase::systemFont(fallback).family();
}

// Drops each ampersand that has a character after it and keeps that character, so "&File" gives
// "File" and "A&&B" gives "A&B". A lone ampersand at the very end has nothing to mark and stays.
QString gpStripPrefix(const QString& s) {
  QString out;
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('&') && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// The text of one line cut to fit `width` as the trimming asks.
QString gpTrimmed(const QString& text, const QFontMetricsF& fm, qreal width, StringTrimming trimming) {
  // Both ellipsis modes that cut at the end share one elision, while the path mode cuts in the
  // middle, so that the start and the file name can both remain. An unlisted mode returns the text
  // whole, even when it is too wide.
  switch (trimming) {
    case StringTrimmingEllipsisCharacter:
    case StringTrimmingEllipsisWord:
      return fm.elidedText(text, Qt::ElideRight, width);
    case StringTrimmingEllipsisPath:
      return fm.elidedText(text, Qt::ElideMiddle, width);
    case StringTrimmingCharacter: {
      QString t = text;
      while (!t.isEmpty() && fm.horizontalAdvance(t) > width) t.chop(1);
      return t;
    }
    case StringTrimmingWord: {
      QString t = text;
      // Each pass drops the last space and what follows it: "one two three" becomes "one two",
      // then "one". With no space left, or just one at the start, single characters go instead, so
      // the loop still shortens a long word and ends.
      while (!t.isEmpty() && fm.horizontalAdvance(t) > width) {
        int space = t.lastIndexOf(QLatin1Char(' '));
        if (space <= 0) {
          t.chop(1);
        } else {
          t.truncate(space);
        }
      }
      return t;
    }
    default:
      return text;
  }
}

}  // namespace

// Breaks the text into lines, decides how many show, trims them, then places each one. A layout
// width or height of zero or less means no limit in that direction, and x or y then serves as the
// anchor for alignment. A null format means the defaults of GpStringFormat.
TextLayout LayoutText(const QString& raw, const QFont& font, const QRectF& layout, const GpStringFormat* format) {
  GpStringFormat defaults;
  const GpStringFormat& f = format ? *format : defaults;
  QString text = f.hotkeyPrefix == HotkeyPrefixNone ? raw : gpStripPrefix(raw);
  QFontMetricsF fm(font);
  qreal lineHeight = fm.lineSpacing();
  // A sixth of the em is kept free on each side unless the format is typographic: a 12 pixel font
  // in a box 100 wide leaves 96 for text. The font must be sized in pixels, as ToQFont does, since
  // pixelSize() is -1 for one sized in points.
  qreal margin = f.typographic ? 0 : font.pixelSize() / 6.0;
  bool boundedW = layout.width() > 0, boundedH = layout.height() > 0;
  qreal width = boundedW ? std::max<qreal>(0, layout.width() - 2 * margin) : 0;
  bool wrap = boundedW && !(f.flags & StringFormatFlagsNoWrap);

  // Break into lines: paragraphs at line feeds, wrapped at the layout width.
  struct Piece {
    QString text;
    int start;  // index in `text` of the whole string
  };
  std::vector<Piece> lines;
  int at = 0;
  for (const QString& para : text.split(QLatin1Char('\n'))) {
    QString p = para;
    // Only the local copy loses its carriage return; `at` moves on by the full length of the
    // paragraph, so the start indices still match `text`.
    if (p.endsWith(QLatin1Char('\r'))) p.chop(1);
    // An empty paragraph goes in directly, so that a blank line keeps its height.
    if (!wrap || p.isEmpty()) {
      lines.push_back({p, at});
    } else {
      QTextLayout tl(p, font);
      QTextOption opt;
      // Breaks at words where it can, and inside a word that is wider than the whole line.
      opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      tl.setTextOption(opt);
      tl.beginLayout();
      // Every line needs its width before the next is created, because that width decides where
      // the next one starts. An invalid line means the paragraph is used up.
      for (QTextLine l = tl.createLine(); l.isValid(); l = tl.createLine()) {
        l.setLineWidth(width);
        lines.push_back({p.mid(l.textStart(), l.textLength()), at + l.textStart()});
      }
      tl.endLayout();
    }
    // The extra 1 stands for the line feed that split() removed.
    at += int(para.size()) + 1;
  }

  // How many lines show.
  size_t shown = lines.size();
  if (boundedH) {
    // A box 50 high with lines of 20 holds 2 full lines and 3 when a partial one counts. The 1e-6
    // keeps rounding noise from turning an exact fit, such as 40 over 20, into 1 or 3.
    size_t full = size_t(std::max<qreal>(0, std::floor(layout.height() / lineHeight + 1e-6)));
    size_t partial = size_t(std::ceil(layout.height() / lineHeight - 1e-6));
    // With LineLimit just the full lines show, possibly none. Otherwise at least one line shows,
    // however low the box is.
    shown = std::min(shown, (f.flags & StringFormatFlagsLineLimit) ? full : std::max<size_t>(partial, 1));
  }
  TextLayout out;
  // Reached when LineLimit is set and the box is lower than one line. Leaving here matters, since
  // the code below reads lines[shown - 1] and expects at least one line to replace the starting
  // values of minX and maxX.
  if (shown == 0) {
    out.bounds = QRectF(layout.x(), layout.y(), 0, 0);
    return out;
  }
  bool cut = shown < lines.size();
  // The last line shown carries the rest of the text when lines are cut off.
  if (cut && boundedW && f.trimming != StringTrimmingNone) {
    Piece& last = lines[shown - 1];
    // The hidden text is joined on so that the trimming sees an overflow to mark. If "ab" is the
    // last line shown and "cd" is cut off below it, gpTrimmed receives "ab cd" as a single line.
    QString rest = text.mid(last.start);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    rest.remove(QLatin1Char('\r'));
    last.text = gpTrimmed(rest, fm, width, f.trimming);
  }
  for (size_t i = 0; i < shown; ++i) {
    Piece& l = lines[i];
    // Wrapped lines were already broken to the width, so only unwrapped ones are trimmed here.
    // StringTrimmingNone leaves them too wide, and the clip of DrawString may then cut them.
    if (boundedW && !wrap && fm.horizontalAdvance(l.text) > width) l.text = gpTrimmed(l.text, fm, width, f.trimming);
    // Trailing spaces take no room unless asked for.
    if (!(f.flags & StringFormatFlagsMeasureTrailingSpaces))
      while (l.text.endsWith(QLatin1Char(' '))) l.text.chop(1);
  }

  qreal total = lineHeight * qreal(shown);
  qreal top = layout.y();
  // Inside a box the block is centred or put at the bottom: 40 of text in a height of 100 starts
  // 30 down. Text taller than the box gets a negative offset and overflows evenly above and below
  // when centred. Without a height, y itself is the middle or bottom of the block.
  if (f.lineAlign == StringAlignmentCenter) top += boundedH ? (layout.height() - total) / 2 : -total / 2;
  if (f.lineAlign == StringAlignmentFar) top += boundedH ? layout.height() - total : -total;
  qreal minX = 1e300, maxX = -1e300;
  for (size_t i = 0; i < shown; ++i) {
    qreal w = fm.horizontalAdvance(lines[i].text);
    qreal x = layout.x() + margin;
    if (f.align == StringAlignmentCenter) x = boundedW ? layout.x() + (layout.width() - w) / 2 : layout.x() - w / 2;
    if (f.align == StringAlignmentFar) x = boundedW ? layout.right() - margin - w : layout.x() - margin - w;
    // The stored point lies on the baseline, as QPainter::drawText and QPainterPath::addText
    // expect, hence the ascent added to the top of the line.
    out.lines.push_back({lines[i].text, QPointF(x, top + fm.ascent() + lineHeight * qreal(i)), REAL(w)});
    minX = std::min(minX, x);
    maxX = std::max(maxX, x + w);
    out.fitted += int(lines[i].text.size());
  }
  out.bounds = QRectF(minX - margin, top, maxX - minX + 2 * margin, total);
  if (boundedW && out.bounds.width() > layout.width()) {
    // setX moves the left edge and leaves the right one in place, so it already narrows the box;
    // the width is limited only after that.
    out.bounds.setX(std::max(out.bounds.x(), layout.x()));
    out.bounds.setWidth(std::min(out.bounds.width(), layout.width()));
  }
  return out;
}

}  // namespace Gdiplus

using namespace Gdiplus;

namespace Gdiplus::DllExports {

// ---- families ----
GpStatus WINAPI GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection*, GpFontFamily** family) {
  GP_CHECK(name && family);
  QString f = gpInstalledFamily(QString::fromUtf16(name));
  // No substitute is chosen here: the caller gets a null family and FontFamilyNotFound, unlike the
  // generic families below.
  if (f.isEmpty()) {
    *family = nullptr;
    return FontFamilyNotFound;
  }
  *family = new GpFontFamily{f};
  return Ok;
}
GpStatus WINAPI GdipGetGenericFontFamilySansSerif(GpFontFamily** family) {
  GP_CHECK(family);
  *family = new GpFontFamily{gpFirstInstalled({"DejaVu Sans", "Liberation Sans", "Arial"}, QFontDatabase::GeneralFont)};
  return Ok;
}
GpStatus WINAPI GdipGetGenericFontFamilySerif(GpFontFamily** family) {
  GP_CHECK(family);
  *family = new GpFontFamily{gpFirstInstalled({"DejaVu Serif", "Liberation Serif", "Times New Roman", "DejaVu Sans"},
                                              QFontDatabase::GeneralFont)};
  return Ok;
}
GpStatus WINAPI GdipGetGenericFontFamilyMonospace(GpFontFamily** family) {
  GP_CHECK(family);
  *family = new GpFontFamily{
      gpFirstInstalled({"DejaVu Sans Mono", "Liberation Mono", "Courier New"}, QFontDatabase::FixedFont)};
  return Ok;
}
GpStatus WINAPI GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone) {
  GP_CHECK(family && clone);
  *clone = new GpFontFamily(*family);
  return Ok;
}
GpStatus WINAPI GdipDeleteFontFamily(GpFontFamily* family) {
  GP_CHECK(family);
  delete family;
  return Ok;
}
GpStatus WINAPI GdipGetFamilyName(const GpFontFamily* family, WCHAR name[32], LANGID) {
  GP_CHECK(family && name);
  // Leaves room for the terminator in the 32 units of the caller's buffer. QString counts UTF-16
  // units, so 31 here is 31 places there.
  std::u16string n = family->name.left(31).toStdU16String();
  std::copy(n.begin(), n.end(), name);
  name[n.size()] = 0;
  return Ok;
}
GpStatus WINAPI GdipIsStyleAvailable(const GpFontFamily* family, INT, BOOL* available) {
  GP_CHECK(family && available);
  *available = TRUE;  // Qt synthesises bold and italic where a face lacks them
  return Ok;
}

namespace {

// Metrics in design units of a 2048-unit em.
constexpr int kGpEm = 2048;
// A font set to 2048 pixels per em has metrics whose pixel values are the design units themselves.
// UnitPixel keeps PixelSize from scaling by a DPI.
QFontMetricsF gpDesignMetrics(const GpFontFamily* family, INT style) {
  GpFont f;
  f.family = family->name;
  f.size = kGpEm;
  f.unit = UnitPixel;
  f.style = style;
  return QFontMetricsF(f.ToQFont());
}

}  // namespace

// Callers divide the other metrics by this value, so it must stay the em that gpDesignMetrics
// uses. An ascent of 1900 for a 16 pixel font comes to 1900 * 16 / 2048, about 14.8 pixels.
GpStatus WINAPI GdipGetEmHeight(const GpFontFamily* family, INT, UINT16* v) {
  GP_CHECK(family && v);
  *v = kGpEm;
  return Ok;
}
GpStatus WINAPI GdipGetCellAscent(const GpFontFamily* family, INT style, UINT16* v) {
  GP_CHECK(family && v);
  *v = UINT16(std::lround(gpDesignMetrics(family, style).ascent()));
  return Ok;
}
GpStatus WINAPI GdipGetCellDescent(const GpFontFamily* family, INT style, UINT16* v) {
  GP_CHECK(family && v);
  *v = UINT16(std::lround(gpDesignMetrics(family, style).descent()));
  return Ok;
}
GpStatus WINAPI GdipGetLineSpacing(const GpFontFamily* family, INT style, UINT16* v) {
  GP_CHECK(family && v);
  *v = UINT16(std::lround(gpDesignMetrics(family, style).lineSpacing()));
  return Ok;
}

// ---- fonts ----
GpStatus WINAPI GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font) {
  GP_CHECK(family && font && emSize > 0 && unit != UnitDisplay);
  *font = new GpFont{family->name, emSize, style, unit};
  return Ok;
}
GpStatus WINAPI GdipCreateFontFromDC(HDC hdc, GpFont** font) {
  GP_CHECK(font);
  auto dc = zr::ui::DcOf(hdc);
  GP_CHECK(dc);
  QFont q = dc->fontObject ? dc->fontObject->font : zr::ui::DefaultFont();
  // pixelSize() is -1 for a font sized in points, which is then converted at 96 DPI: 9 points
  // become 12 pixels. The result is stored in UnitPixel, so PixelSize returns it unchanged at any
  // DPI.
  REAL px = q.pixelSize() > 0 ? REAL(q.pixelSize()) : REAL(q.pointSizeF() * 96 / 72);
  INT style = (q.bold() ? FontStyleBold : 0) | (q.italic() ? FontStyleItalic : 0) |
              (q.underline() ? FontStyleUnderline : 0) | (q.strikeOut() ? FontStyleStrikeout : 0);
  *font = new GpFont{q.family(), px, style, UnitPixel};
  return Ok;
}
GpStatus WINAPI GdipCreateFontFromLogfontW(HDC, const LOGFONTW* logfont, GpFont** font) {
  GP_CHECK(logfont && font);
  // A temporary GDI font lets CreateFontIndirectW do the mapping from LOGFONTW. Family, size and
  // style are copied out of it before it is deleted, so the new GpFont does not depend on the
  // handle.
  HFONT made = CreateFontIndirectW(logfont);
  auto f = win32::HandleGet<zr::ui::GdiFont>(made);
  GP_CHECK(f);
  QFont q = f->font;
  REAL px = q.pixelSize() > 0 ? REAL(q.pixelSize()) : REAL(q.pointSizeF() * 96 / 72);
  INT style = (q.bold() ? FontStyleBold : 0) | (q.italic() ? FontStyleItalic : 0) |
              (q.underline() ? FontStyleUnderline : 0) | (q.strikeOut() ? FontStyleStrikeout : 0);
  *font = new GpFont{q.family(), px, style, UnitPixel};
  DeleteObject(made);
  return Ok;
}
GpStatus WINAPI GdipCloneFont(GpFont* font, GpFont** clone) {
  GP_CHECK(font && clone);
  *clone = new GpFont(*font);
  return Ok;
}
GpStatus WINAPI GdipDeleteFont(GpFont* font) {
  GP_CHECK(font);
  delete font;
  return Ok;
}
GpStatus WINAPI GdipGetFamily(GpFont* font, GpFontFamily** family) {
  GP_CHECK(font && family);
  *family = new GpFontFamily{font->family};
  return Ok;
}
GpStatus WINAPI GdipGetFontStyle(GpFont* font, INT* style) {
  GP_CHECK(font && style);
  *style = font->style;
  return Ok;
}
GpStatus WINAPI GdipGetFontSize(GpFont* font, REAL* size) {
  GP_CHECK(font && size);
  *size = font->size;
  return Ok;
}
GpStatus WINAPI GdipGetFontUnit(GpFont* font, Unit* unit) {
  GP_CHECK(font && unit);
  *unit = font->unit;
  return Ok;
}
GpStatus WINAPI GdipGetFontHeightGivenDPI(const GpFont* font, REAL dpi, REAL* height) {
  // The line spacing is measured once at 96 DPI and scaled from there, so a spacing of 20 is
  // reported as 40 for 192 DPI.
  GP_CHECK(font && height);
  *height = REAL(QFontMetricsF(font->ToQFont()).lineSpacing() * dpi / 96);
  return Ok;
}
GpStatus WINAPI GdipGetFontHeight(const GpFont* font, const GpGraphics*, REAL* height) {
  return GdipGetFontHeightGivenDPI(font, 96, height);
}

// ---- string formats ----
GpStatus WINAPI GdipCreateStringFormat(INT flags, LANGID, GpStringFormat** format) {
  GP_CHECK(format);
  *format = new GpStringFormat;
  (*format)->flags = flags;
  return Ok;
}
GpStatus WINAPI GdipStringFormatGetGenericDefault(GpStringFormat** format) {
  return GdipCreateStringFormat(0, 0, format);
}
GpStatus WINAPI GdipStringFormatGetGenericTypographic(GpStringFormat** format) {
  // These settings work in two places: LayoutText drops its side margins, shows full lines only
  // and trims nothing, and GdipDrawString does not clip to the layout box.
  GP_CHECK(format);
  *format = new GpStringFormat;
  (*format)->flags = StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip;
  (*format)->trimming = StringTrimmingNone;
  (*format)->typographic = true;
  return Ok;
}
GpStatus WINAPI GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone) {
  // A null format clones to the defaults, which is also how LayoutText reads a null format.
  GP_CHECK(clone);
  *clone = format ? new GpStringFormat(*format) : new GpStringFormat;
  return Ok;
}
GpStatus WINAPI GdipDeleteStringFormat(GpStringFormat* format) {
  GP_CHECK(format);
  delete format;
  return Ok;
}
// Defines a setter and getter pair for one field. The setter stores the value as given; LayoutText
// and GdipDrawString interpret it when text is next laid out.
#define GP_FORMAT_FIELD(Set, Get, Type, field)                   \
  GpStatus WINAPI Set(GpStringFormat* format, Type value) {      \
    GP_CHECK(format);                                            \
    format->field = value;                                       \
    return Ok;                                                   \
  }                                                              \
  GpStatus WINAPI Get(const GpStringFormat* format, Type* out) { \
    GP_CHECK(format&& out);                                      \
    *out = format->field;                                        \
    return Ok;                                                   \
  }
GP_FORMAT_FIELD(GdipSetStringFormatFlags, GdipGetStringFormatFlags, INT, flags)
GP_FORMAT_FIELD(GdipSetStringFormatAlign, GdipGetStringFormatAlign, StringAlignment, align)
GP_FORMAT_FIELD(GdipSetStringFormatLineAlign, GdipGetStringFormatLineAlign, StringAlignment, lineAlign)
GP_FORMAT_FIELD(GdipSetStringFormatTrimming, GdipGetStringFormatTrimming, StringTrimming, trimming)
GP_FORMAT_FIELD(GdipSetStringFormatHotkeyPrefix, GdipGetStringFormatHotkeyPrefix, INT, hotkeyPrefix)
#undef GP_FORMAT_FIELD

// ---- text on a graphics and in a path ----

namespace {

// The DPI a font's size is measured at on a graphics: the device's where the page is in device
// pixels; elsewhere the page's own scale carries it.
double FontDpi(const GpGraphics* graphics) {
  // On a 144 DPI device a 12 point font is 24 pixels on an unscaled pixel page, and 16 on any
  // other page. Applying the device DPI there as well would count the scale twice.
  const bool devicePage = graphics->s.pageUnit == UnitDisplay || graphics->s.pageUnit == UnitPixel;
  return devicePage && graphics->s.pageScale == 1 ? graphics->Dpi() : 96;
}

}  // namespace

GpStatus WINAPI GdipDrawString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                               const RectF* layoutRect, const GpStringFormat* format, const GpBrush* brush) {
  GP_CHECK(graphics && text && font && layoutRect && brush);
  QFont qf = font->ToQFont(FontDpi(graphics));
  TextRenderingHint hint = graphics->s.textHint;
  bool aliased = hint == TextRenderingHintSingleBitPerPixel || hint == TextRenderingHintSingleBitPerPixelGridFit;
  // Set before LayoutText runs, so that the text is measured with the very font that paints it.
  qf.setStyleStrategy(aliased ? QFont::NoAntialias : QFont::PreferAntialias);
  QRectF layout = QRectOf(*layoutRect);
  TextLayout tl = LayoutText(QStringOf(text, length), qf, layout, format);
  // A box without width or height means unlimited text, and clipping to it would hide everything.
  bool clip = layout.width() > 0 && layout.height() > 0 && !(format && (format->flags & StringFormatFlagsNoClip));
  QBrush b = brush->ToQBrush();
  // The final false tells Setup that this is text, so the pixel centre rule for lines and fills is
  // left out. The layout is done beforehand, and the result of Draw is passed on to the caller.
  return graphics->Draw(
      [&](QPainter& p) {
        p.setRenderHint(QPainter::TextAntialiasing, !aliased);
        // Intersecting keeps the clip that Setup made for the graphics; replacing it would let
        // text out of that region.
        if (clip) p.setClipRect(layout, Qt::IntersectClip);
        p.setFont(qf);
        // drawText colours glyphs with the pen, so the brush is wrapped in one to let gradients
        // and textures fill the letters.
        p.setPen(QPen(b, 0));
        for (const TextLine& l : tl.lines) p.drawText(l.baseline, l.text);
      },
      false);
}

GpStatus WINAPI GdipMeasureString(GpGraphics* graphics, const WCHAR* text, INT length, const GpFont* font,
                                  const RectF* layoutRect, const GpStringFormat* format, RectF* box, INT* fitted,
                                  INT* lines) {
  GP_CHECK(graphics && text && font && layoutRect && box);
  // Uses the same font size rule as GdipDrawString, without painting. The counts are optional and
  // the box is required.
  TextLayout tl = LayoutText(QStringOf(text, length), font->ToQFont(FontDpi(graphics)), QRectOf(*layoutRect), format);
  *box = RectF(REAL(tl.bounds.x()), REAL(tl.bounds.y()), REAL(tl.bounds.width()), REAL(tl.bounds.height()));
  if (fitted) *fitted = tl.fitted;
  if (lines) *lines = INT(tl.lines.size());
  return Ok;
}

GpStatus WINAPI GdipAddPathString(GpPath* path, const WCHAR* text, INT length, const GpFontFamily* family, INT style,
                                  REAL emSize, const RectF* layoutRect, const GpStringFormat* format) {
  GP_CHECK(path && text && family && layoutRect && emSize > 0);
  // The em size is taken as pixels, which here are path units, and ToQFont rounds it: 10.4 gives
  // glyphs of size 10.
  GpFont f{family->name, emSize, style, UnitPixel};
  QFont qf = f.ToQFont();
  TextLayout tl = LayoutText(QStringOf(text, length), qf, QRectOf(*layoutRect), format);
  for (const TextLine& l : tl.lines) path->path.addText(l.baseline, qf, l.text);
  // Glyph outlines are complete figures, so the next segment must start its own instead of being
  // joined to the last letter.
  path->figureOpen = false;
  return Ok;
}

}  // namespace Gdiplus::DllExports
