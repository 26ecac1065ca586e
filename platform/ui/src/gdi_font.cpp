// Fonts: LOGFONT to QFont, text metrics and extents, system font metrics, run-time fonts.
#include <QFontDatabase>
#include <QGuiApplication>
#include <QFontInfo>
#include <QFontMetrics>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "gdi_internal.h"
#include "win32/errors.h"
#include "win32/module.h"
#include "win32/module.h"
#include "win32/text.h"

using namespace zr::ui;

namespace {

// The sans face is also the last resort of faceFamilyOf when neither the name nor the pitch and
// family bits decide.
const char16_t kSansFace[] = u"DejaVu Sans";
const char16_t kMonoFace[] = u"DejaVu Sans Mono";
const char16_t kSerifFace[] = u"DejaVu Serif";

// Common face names of other systems and the installed family drawn for them.
struct FaceAlias {
  // Compared with the whole requested name, ignoring case.
  const char16_t* name;
  const char16_t* family;
};
const FaceAlias kFaceAliases[] = {
    {u"MS Shell Dlg", kDialogFace},   {u"MS Shell Dlg 2", kDialogFace}, {u"MS Sans Serif", kDialogFace},
    {u"Microsoft Sans Serif", kDialogFace}, {u"Tahoma", kDialogFace}, {u"Segoe UI", kDialogFace},
    {u"Arial", kSansFace},            {u"Verdana", kSansFace},        {u"Helvetica", kSansFace},
    {u"System", kSansFace},           {u"Courier New", kMonoFace},    {u"Courier", kMonoFace},
    {u"Consolas", kMonoFace},         {u"Lucida Console", kMonoFace}, {u"Fixedsys", kMonoFace},
    {u"Terminal", kMonoFace},         {u"Times New Roman", kSerifFace}, {u"Times", kSerifFace},
    {u"Georgia", kSerifFace},
};

// Picks a family in three steps: the requested name if installed, then its alias, then the pitch
// and family bits. An unknown name with FF_ROMAN therefore ends as DejaVu Serif.
QString faceFamilyOf(const LOGFONTW& lf) {
  // The name may fill all LF_FACESIZE units without a terminator, so the scan is bounded by the
  // array as well as by a zero.
  size_t n = 0;
  while (n < LF_FACESIZE && lf.lfFaceName[n]) ++n;
  QString face = QString::fromUtf16(lf.lfFaceName, qsizetype(n));
  if (!face.isEmpty()) {
    if (FontsAvailable() && QFontDatabase::hasFamily(face)) return face;
    for (const FaceAlias& a : kFaceAliases)
      if (face.compare(QString::fromUtf16(a.name), Qt::CaseInsensitive) == 0) return QString::fromUtf16(a.family);
  }
  // The high four bits hold the family and the low two the pitch; they are masked apart because
  // both share one byte.
  int family = lf.lfPitchAndFamily & 0xF0;
  if ((lf.lfPitchAndFamily & 3) == FIXED_PITCH || family == FF_MODERN) return QString::fromUtf16(kMonoFace);
  if (family == FF_ROMAN) return QString::fromUtf16(kSerifFace);
  return QString::fromUtf16(kSansFace);
}

// out must have room for LF_FACESIZE units. The name is cut to one less and the whole buffer is
// cleared first, so the result is always terminated and has no stale data after it.
void copyFace(const QString& face, WCHAR* out) {
  std::u16string f = face.left(LF_FACESIZE - 1).toStdU16String();
  std::memset(out, 0, LF_FACESIZE * sizeof(WCHAR));
  std::memcpy(out, f.data(), f.size() * sizeof(WCHAR));
}

LOGFONTW wideOf(const LOGFONTA& a) {
  LOGFONTW w{};
  // The fields before the face name have the same types and layout in both structures, so they can
  // be copied as one block; only the name needs converting.
  std::memcpy(&w, &a, offsetof(LOGFONTA, lfFaceName));
  size_t n = 0;
  while (n < LF_FACESIZE && a.lfFaceName[n]) ++n;
  copyFace(QString::fromLocal8Bit(a.lfFaceName, qsizetype(n)), w.lfFaceName);
  return w;
}

LOGFONTA narrowOf(const LOGFONTW& w) {
  LOGFONTA a{};
  std::memcpy(&a, &w, offsetof(LOGFONTW, lfFaceName));
  size_t n = 0;
  while (n < LF_FACESIZE && w.lfFaceName[n]) ++n;
  // The limit counts bytes here, so the cut comes after the conversion. The structure starts
  // zeroed, which supplies the terminator.
  QByteArray face = QString::fromUtf16(w.lfFaceName, qsizetype(n)).toLocal8Bit().left(LF_FACESIZE - 1);
  std::memcpy(a.lfFaceName, face.constData(), size_t(face.size()));
  return a;
}

TEXTMETRICA narrowOf(const TEXTMETRICW& w) {
  TEXTMETRICA a{};
  // Everything before tmFirstChar is laid out alike in both forms. From there on the character
  // fields shrink from two bytes to one, so they are copied one by one.
  std::memcpy(&a, &w, offsetof(TEXTMETRICW, tmFirstChar));
  a.tmFirstChar = BYTE(w.tmFirstChar);
  // Set outright, because narrowing the wide value 0xFFFC would give 0xFC.
  a.tmLastChar = 0xFF;
  a.tmDefaultChar = BYTE(w.tmDefaultChar);
  a.tmBreakChar = BYTE(w.tmBreakChar);
  a.tmItalic = w.tmItalic;
  a.tmUnderlined = w.tmUnderlined;
  a.tmStruckOut = w.tmStruckOut;
  a.tmPitchAndFamily = w.tmPitchAndFamily;
  a.tmCharSet = w.tmCharSet;
  return a;
}

// A device context with no font selected measures with the default font.
QFont fontOfDc(const DeviceContext& dc) { return dc.fontObject ? dc.fontObject->font : DefaultFont(); }

QString fontTextOf(LPCSTR text, int length) { return QString::fromLocal8Bit(text, length); }

}  // namespace

namespace zr::ui {

// Qt's font classes need a QGuiApplication. The cast gives null both when there is no application
// object and when it is a plain QCoreApplication, and callers then fail with ERROR_NOT_READY as
// the last error.
bool FontsAvailable() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  SetLastError(ERROR_NOT_READY);
  return false;
}

// Turns a logical font into a QFont. A negative lfHeight is the em size in pixels, a positive one
// is the height of the whole cell, and zero means a cell of 13. Sizes are capped at 4096 pixels.
QFont FontOfLogFont(const LOGFONTW& lf) {
  QFont f(faceFamilyOf(lf));
  f.setHintingPreference(QFont::PreferFullHinting);  // whole-pixel advances, as GDI measures
  if (lf.lfHeight < 0) {
    f.setPixelSize(int(std::min<LONG>(-lf.lfHeight, 4096)));
  } else {
    // A cell height: the largest em whose ascent + descent fits in it.
    int cell = lf.lfHeight == 0 ? 13 : int(std::min<LONG>(lf.lfHeight, 4096));
    if (!FontsAvailable()) {
      f.setPixelSize(std::max(1, cell * 100 / 117));  // DejaVu Sans's cell is about 1.17 em
      return f;
    }
    // Measures at 100 pixels to learn the ratio of cell to em with little rounding error. If the
    // height there is 117, a cell of 13 gives 13 / 1.17 = 11.1, so an em of 11. Rounding can still
    // make the real height exceed the cell, so the loop below steps the em down until it fits or
    // reaches 1.
    f.setPixelSize(100);
    double ratio = double(QFontMetrics(f).height()) / 100.0;
    int em = std::max(1, int(std::lround(cell / (ratio > 0 ? ratio : 1.0))));
    f.setPixelSize(em);
    while (em > 1 && QFontMetrics(f).height() > cell) f.setPixelSize(--em);
  }
  // A weight of zero means no preference and keeps Qt's normal weight; others are held to the 1 to
  // 1000 range that QFont::Weight accepts.
  if (lf.lfWeight > 0) f.setWeight(QFont::Weight(std::clamp<LONG>(lf.lfWeight, 1, 1000)));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  // Runs after size, weight and slant are set, since the average width depends on them. Stretch is
  // a percentage: asking for 9 where the average is 6 gives 150.
  if (lf.lfWidth > 0 && FontsAvailable()) {
    int average = QFontMetrics(f).averageCharWidth();
    if (average > 0) f.setStretch(std::clamp(int(lf.lfWidth * 100 / average), 1, 4000));
  }
  if (lf.lfQuality == NONANTIALIASED_QUALITY || lf.lfQuality == DRAFT_QUALITY)
    f.setStyleStrategy(QFont::NoAntialias);
  return f;
}

// The reverse of FontOfLogFont, for fonts that did not come from a LOGFONT. The height is stored
// as a negative number, so it is read back as an em size and not as a cell height.
LOGFONTW LogFontOf(const QFont& font) {
  LOGFONTW lf{};
  // pixelSize() is -1 for a font sized in points; the lower limit of 1 keeps lfHeight negative
  // even then.
  lf.lfHeight = -std::max(font.pixelSize(), 1);
  lf.lfWeight = font.weight() == QFont::Normal ? FW_NORMAL : LONG(font.weight());
  lf.lfItalic = font.italic() ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = font.styleStrategy() & QFont::NoAntialias ? NONANTIALIASED_QUALITY : ANTIALIASED_QUALITY;
  copyFace(font.family(), lf.lfFaceName);
  return lf;
}

LOGFONTW LogFontOfDefault() { return LogFontOf(DefaultFont()); }

// Returns the logical font exactly as it was requested, not the family or size that was chosen for
// it. A null pv asks for the size needed, and a smaller buffer gets only the leading bytes that
// fit.
int GdiFont::Describe(int cb, void* pv) {
  if (!pv) return int(sizeof(LOGFONTW));
  int n = std::min(cb, int(sizeof(LOGFONTW)));
  if (n <= 0) return 0;
  std::memcpy(pv, &logFont, size_t(n));
  return n;
}

}  // namespace zr::ui

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The object holds both the request and the QFont made from it: text is measured with the QFont,
  // while Describe, GetObjectA and parts of GetTextMetricsW read the request.
  auto f = std::make_shared<GdiFont>();
  f->logFont = *lf;
  f->font = FontOfLogFont(*lf);
  return win32::HandleNew<HFONT>(std::move(f));
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // From here the narrow form shares the wide path, so both create the same kind of object.
  LOGFONTW w = wideOf(*lf);
  return CreateFontIndirectW(&w);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCWSTR face) {
  // The values are matched to LOGFONTW's members by position, so their order must follow the
  // structure's declaration.
  LOGFONTW lf{height, width, escapement, orientation, weight, BYTE(italic), BYTE(underline), BYTE(strikeOut),
              BYTE(charSet), BYTE(outPrecision), BYTE(clipPrecision), BYTE(quality), BYTE(pitchAndFamily), {}};
  // Stops one short of the array, and the zeroed last unit terminates a name that was too long. A
  // null face leaves the name empty.
  for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&lf);
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR face) {
  // The converted name lives in w until CreateFontW returns, and a null face is passed on as null.
  std::u16string w = face ? QString::fromLocal8Bit(face).toStdU16String() : std::u16string();
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                     outPrecision, clipPrecision, quality, pitchAndFamily, face ? w.c_str() : nullptr);
}

// Fills the metrics from two sources: sizes and styles come from the QFont in use, while weight,
// character set and family come from the logical font.
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW tm) {
  auto dc = DcOf(hdc);
  if (!dc || !tm) return FALSE;
  if (!FontsAvailable()) return FALSE;
  QFont font = fontOfDc(*dc);
  QFontMetrics fm(font);
  LOGFONTW lf = dc->fontObject ? dc->fontObject->logFont : LogFontOfDefault();
  *tm = TEXTMETRICW{};
  tm->tmAscent = fm.ascent();
  tm->tmDescent = fm.descent();
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  // The internal leading is the part of the cell beyond the em: ascent 11 and descent 3 with an em
  // of 12 leave 2. Without a pixel size the line height stands in for the em.
  int em = font.pixelSize() > 0 ? font.pixelSize() : fm.height();
  tm->tmInternalLeading = std::max<LONG>(0, tm->tmHeight - em);
  tm->tmExternalLeading = std::max(0, fm.leading());
  tm->tmAveCharWidth = fm.averageCharWidth();
  tm->tmMaxCharWidth = fm.maxWidth();
  tm->tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = font.italic() ? 1 : 0;
  tm->tmUnderlined = font.underline() ? 1 : 0;
  tm->tmStruckOut = font.strikeOut() ? 1 : 0;
  // The low bit set means a variable pitch.
  bool fixed = QFontInfo(font).fixedPitch();
  // A fixed-pitch font is reported as FF_MODERN whatever was requested. Others report the
  // requested family, or FF_SWISS when none was given.
  tm->tmPitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                              (fixed ? FF_MODERN : (lf.lfPitchAndFamily & 0xF0) ? (lf.lfPitchAndFamily & 0xF0)
                                                                                  : FF_SWISS));
  tm->tmCharSet = lf.lfCharSet;
  return TRUE;
}

BOOL GetTextMetricsA(HDC hdc, LPTEXTMETRICA tm) {
  TEXTMETRICW w;
  // tm is checked first, so a null pointer fails before anything is measured; the caller's
  // structure is written only on success.
  if (!tm || !GetTextMetricsW(hdc, &w)) return FALSE;
  *tm = narrowOf(w);
  return TRUE;
}

int GetTextFaceW(HDC hdc, int count, LPWSTR face) {
  auto dc = DcOf(hdc);
  if (!dc) return 0;
  if (!FontsAvailable()) return 0;
  // QFontInfo names the family actually matched, which can differ from the one requested.
  std::u16string name = QFontInfo(fontOfDc(*dc)).family().toStdU16String();
  // The size query counts the terminator but the copy below does not: for "DejaVu Sans" a null
  // face returns 12, and a large enough buffer returns 11.
  if (!face) return int(name.size()) + 1;
  if (count <= 0) return 0;
  // Leaves room for the terminator, so a short buffer gets a cut but terminated name.
  size_t n = std::min(name.size(), size_t(count - 1));
  std::memcpy(face, name.data(), n * sizeof(WCHAR));
  face[n] = 0;
  return int(n);
}

int GetTextFaceA(HDC hdc, int count, LPSTR face) {
  auto dc = DcOf(hdc);
  if (!dc) return 0;
  if (!FontsAvailable()) return 0;
  // Converted before measuring, so both the size query and the cut count bytes, not characters.
  QByteArray name = QFontInfo(fontOfDc(*dc)).family().toLocal8Bit();
  if (!face) return int(name.size()) + 1;
  if (count <= 0) return 0;
  size_t n = std::min(size_t(name.size()), size_t(count - 1));
  std::memcpy(face, name.constData(), n);
  face[n] = 0;
  return int(n);
}

// Measures text and reports how many leading characters fit in maxExtent. fit and dx are optional,
// size is required, and null text is accepted only with a length of zero.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR text, int length, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  auto dc = DcOf(hdc);
  if (!dc || length < 0 || (!text && length > 0) || !size) return FALSE;
  if (!FontsAvailable()) return FALSE;
  QString s = QString::fromUtf16(text, length);
  QFontMetrics fm(fontOfDc(*dc));
  int fits = 0;
  for (int i = 0; i < length; ++i) {
    // Measures the whole prefix each time instead of adding up single characters, so kerning and
    // shaping are included. The cost grows with the square of the length.
    int extent = fm.horizontalAdvance(s.left(i + 1));
    if (dx) dx[i] = extent;
    // The count grows only while every shorter prefix has fitted too. Extents of 7, 14 and 21 with
    // a limit of 15 give 2.
    if (extent <= maxExtent && fits == i) fits = i + 1;
    // Once the limit is passed the rest matters only to dx, which needs an entry for every
    // character.
    if (!dx && extent > maxExtent) break;
  }
  if (fit) *fit = fits;
  // The size covers the whole string, even if the loop stopped early or only part of it fits.
  size->cx = fm.horizontalAdvance(s);
  size->cy = fm.height();
  return TRUE;
}

// Measures through the wide version and then translates its results from UTF-16 units back to the
// caller's bytes.
BOOL GetTextExtentExPointA(HDC hdc, LPCSTR text, int length, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  if (length < 0 || (!text && length > 0)) return FALSE;
  std::u16string w = fontTextOf(text, length).toStdU16String();
  // dx has one entry per byte; a character made of several bytes repeats its extent.
  std::vector<int> wide(w.size());
  int wideFit = 0;
  if (!GetTextExtentExPointW(hdc, w.c_str(), int(w.size()), maxExtent, &wideFit, wide.data(), size)) return FALSE;
  // The wide count is turned into bytes by converting the fitting part back: two characters of two
  // bytes each give 4.
  if (fit) *fit = int(QString::fromUtf16(w.data(), wideFit).toLocal8Bit().size());
  if (dx) {
    int at = 0;
    // Spreads each wide extent over the bytes of its character. In a UTF-8 locale, an "é" with an
    // extent of 7 fills two entries with 7. The bound on at keeps writes within the caller's
    // length entries, and entries left over get the full width.
    for (size_t i = 0; i < w.size(); ++i) {
      int bytes = int(QString(QChar(w[i])).toLocal8Bit().size());
      for (int b = 0; b < std::max(bytes, 1) && at < length; ++b) dx[at++] = wide[i];
    }
    while (at < length) dx[at++] = size->cx;
  }
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int length, LPSIZE size) {
  // With a limit of 0 and no dx, the loop ends at the first character that has any width, so
  // little more than the total is measured.
  return GetTextExtentExPointW(hdc, text, length, 0, nullptr, nullptr, size);
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size) {
  if (length < 0 || (!text && length > 0)) return FALSE;
  std::u16string w = fontTextOf(text, length).toStdU16String();
  return GetTextExtentPoint32W(hdc, w.c_str(), int(w.size()), size);
}

// widths needs last - first + 1 entries, as both ends are included. Each value is one Unicode code
// point measured on its own, without kerning.
BOOL GetCharWidth32W(HDC hdc, UINT first, UINT last, LPINT widths) {
  auto dc = DcOf(hdc);
  if (!dc || !widths || last < first || last > 0x10FFFF) return FALSE;
  if (!FontsAvailable()) return FALSE;
  QFontMetrics fm(fontOfDc(*dc));
  for (UINT c = first; c <= last; ++c) {
    char32_t cp = char32_t(c);
    widths[c - first] = fm.horizontalAdvance(QString::fromUcs4(&cp, 1));
  }
  return TRUE;
}

// Takes each value as a single byte in the local 8-bit encoding, hence the limit of 0xFF.
BOOL GetCharWidth32A(HDC hdc, UINT first, UINT last, LPINT widths) {
  auto dc = DcOf(hdc);
  if (!dc || !widths || last < first || last > 0xFF) return FALSE;
  if (!FontsAvailable()) return FALSE;
  QFontMetrics fm(fontOfDc(*dc));
  for (UINT c = first; c <= last; ++c) {
    char b = char(c);
    widths[c - first] = fm.horizontalAdvance(QString::fromLocal8Bit(&b, 1));
  }
  return TRUE;
}

// Only fonts are converted here, since their description contains text; handles of other kinds go
// to GetObjectW unchanged.
int GetObjectA(HANDLE h, int c, LPVOID pv) {
  auto font = win32::HandleGet<GdiFont>(h);
  if (!font) return GetObjectW(h, c, pv);
  if (!pv) return int(sizeof(LOGFONTA));
  LOGFONTA a = narrowOf(font->logFont);
  int n = std::min(c, int(sizeof(LOGFONTA)));
  if (n <= 0) return 0;
  std::memcpy(pv, &a, size_t(n));
  return n;
}

// ---- system font metrics ----

namespace {

// Starts from the default font's face and fixes the em at 12 pixels, whatever size the default
// font has.
LOGFONTW systemLogFont(bool bold) {
  LOGFONTW lf = LogFontOfDefault();
  lf.lfHeight = -12;
  lf.lfQuality = DEFAULT_QUALITY;
  if (bold) lf.lfWeight = FW_BOLD;
  return lf;
}

// Builds the full structure with fixed sizes in pixels. Callers that were given the older, shorter
// form set cbSize again and copy only that much.
NONCLIENTMETRICSW nonClientMetrics() {
  NONCLIENTMETRICSW m{};
  m.cbSize = sizeof m;
  m.iBorderWidth = 1;
  m.iScrollWidth = 17;
  m.iScrollHeight = 17;
  m.iCaptionWidth = 36;
  m.iCaptionHeight = 22;
  m.lfCaptionFont = systemLogFont(false);
  m.iSmCaptionWidth = 22;
  m.iSmCaptionHeight = 22;
  m.lfSmCaptionFont = systemLogFont(false);
  m.iMenuWidth = 19;
  m.iMenuHeight = 19;
  m.lfMenuFont = systemLogFont(false);
  m.lfStatusFont = systemLogFont(false);
  m.lfMessageFont = systemLogFont(false);
  m.iPaddedBorderWidth = 4;
  return m;
}

}  // namespace

BOOL SystemParametersInfoW(UINT action, UINT param, PVOID data, UINT) {
  if (!data) return FALSE;
  switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
      auto* out = static_cast<NONCLIENTMETRICSW*>(data);
      // The size comes from the structure itself, or from param when cbSize was left at zero.
      UINT size = out->cbSize ? out->cbSize : param;
      // The older form lacks the padded border.
      if (size != sizeof(NONCLIENTMETRICSW) && size != offsetof(NONCLIENTMETRICSW, iPaddedBorderWidth)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      NONCLIENTMETRICSW m = nonClientMetrics();
      // The caller's own size is written back, and only that many bytes are copied, so the older
      // form is not written past its end.
      m.cbSize = size;
      std::memcpy(out, &m, size);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      *static_cast<LOGFONTW*>(data) = systemLogFont(false);
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni) {
  if (!data) return FALSE;
  switch (action) {
    case SPI_GETNONCLIENTMETRICS: {
      auto* out = static_cast<NONCLIENTMETRICSA*>(data);
      UINT size = out->cbSize ? out->cbSize : param;
      if (size != sizeof(NONCLIENTMETRICSA) && size != offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      // Asks the wide version for the full structure whatever form the caller uses; the caller's
      // size matters only for the final copy.
      NONCLIENTMETRICSW w{};
      w.cbSize = sizeof w;
      SystemParametersInfoW(action, 0, &w, winIni);
      NONCLIENTMETRICSA a{};
      // Copied field by field, because the embedded narrow fonts are smaller and shift every field
      // after them.
      a.cbSize = size;
      a.iBorderWidth = w.iBorderWidth;
      a.iScrollWidth = w.iScrollWidth;
      a.iScrollHeight = w.iScrollHeight;
      a.iCaptionWidth = w.iCaptionWidth;
      a.iCaptionHeight = w.iCaptionHeight;
      a.lfCaptionFont = narrowOf(w.lfCaptionFont);
      a.iSmCaptionWidth = w.iSmCaptionWidth;
      a.iSmCaptionHeight = w.iSmCaptionHeight;
      a.lfSmCaptionFont = narrowOf(w.lfSmCaptionFont);
      a.iMenuWidth = w.iMenuWidth;
      a.iMenuHeight = w.iMenuHeight;
      a.lfMenuFont = narrowOf(w.lfMenuFont);
      a.lfStatusFont = narrowOf(w.lfStatusFont);
      a.lfMessageFont = narrowOf(w.lfMessageFont);
      a.iPaddedBorderWidth = w.iPaddedBorderWidth;
      std::memcpy(out, &a, size);
      return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
      *static_cast<LOGFONTA*>(data) = narrowOf(systemLogFont(false));
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

// ---- fonts added at run time ----

namespace {

// Ties a font loaded from memory to its handle: the font is unregistered when the last reference
// to this object goes.
class MemoryFonts final : public win32::HandleObject {
 public:
  // -1 means nothing is registered, so the destructor has nothing to remove.
  int id = -1;  // the application font of QFontDatabase
  ~MemoryFonts() override {
    if (id >= 0) QFontDatabase::removeApplicationFont(id);
  }
};

// The lock guards byPath. A multimap is used because the same file can be added more than once,
// and each addition has its own id that must be removed separately.
struct FileFonts {
  std::mutex lock;
  std::multimap<std::string, int> byPath;  // an added file and its application font
};

// The object is never deleted, so the map and its lock remain usable even while other static
// objects are being destroyed at exit.
FileFonts& fileFonts() {
  static FileFonts* f = new FileFonts;  // lives as long as the process
  return *f;
}

}  // namespace

HANDLE AddFontMemResourceEx(PVOID data, DWORD size, PVOID reserved, DWORD* fonts) {
  // The reserved argument must be null, and fonts is required because the number of families is
  // returned through it.
  if (!data || size == 0 || reserved || !fonts) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!FontsAvailable()) return nullptr;
  // The QByteArray constructor copies the bytes, so the caller may free data as soon as this
  // returns.
  int id = QFontDatabase::addApplicationFontFromData(QByteArray(static_cast<const char*>(data), qsizetype(size)));
  if (id < 0) return nullptr;
  auto f = std::make_shared<MemoryFonts>();
  // From here the object owns the registration, and its destructor will undo it.
  f->id = id;
  *fonts = DWORD(QFontDatabase::applicationFontFamilies(id).size());
  return win32::HandleNew<HANDLE>(std::move(f));
}

BOOL RemoveFontMemResourceEx(HANDLE font) {
  // Checks the handle's type first, so that a handle to some other kind of object is refused and
  // not closed.
  if (!win32::HandleGet<MemoryFonts>(font)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return win32::HandleRemove(win32::HandleValue(font)) ? TRUE : FALSE;
}

int AddFontResourceExW(LPCWSTR name, DWORD flags, PVOID reserved) {
  // Only private fonts are accepted: without FR_PRIVATE the call fails, as it does with a non-null
  // reserved argument.
  if (!name || reserved || !(flags & FR_PRIVATE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!FontsAvailable()) return 0;
  // Uses forward slashes both for opening the file and as the map key. RemoveFontResourceExW
  // converts the same way, so "a\b.ttf" and "a/b.ttf" name the same entry.
  QString path = QString::fromUtf16(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
  int id = QFontDatabase::addApplicationFont(path);
  if (id < 0) return 0;
  FileFonts& f = fileFonts();
  // Taken only after the font has loaded, so reading the file does not hold up other threads.
  std::lock_guard<std::mutex> g(f.lock);
  f.byPath.emplace(path.toStdString(), id);
  return int(QFontDatabase::applicationFontFamilies(id).size());
}

int AddFontResourceExA(LPCSTR name, DWORD flags, PVOID reserved) {
  // Null is passed on so that the wide version reports the error in one place.
  if (!name) return AddFontResourceExW(nullptr, flags, reserved);
  std::u16string w = QString::fromLocal8Bit(name).toStdU16String();
  return AddFontResourceExW(w.c_str(), flags, reserved);
}

// Undoes one earlier addition of the same path. The comparison is exact apart from the slashes, so
// a different case or a relative form of the path is not found.
BOOL RemoveFontResourceExW(LPCWSTR name, DWORD flags, PVOID reserved) {
  if (!name || reserved || !(flags & FR_PRIVATE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = QString::fromUtf16(name).replace(QLatin1Char('\\'), QLatin1Char('/')).toStdString();
  FileFonts& f = fileFonts();
  // Held over the search, the removal and the erase, so two threads cannot both remove the same
  // entry.
  std::lock_guard<std::mutex> g(f.lock);
  auto it = f.byPath.find(path);
  if (it == f.byPath.end()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // A file added twice has two entries; one call removes one of them, and the file's other
  // registration stays until the next call.
  QFontDatabase::removeApplicationFont(it->second);
  f.byPath.erase(it);
  return TRUE;
}

BOOL RemoveFontResourceExA(LPCSTR name, DWORD flags, PVOID reserved) {
  if (!name) return RemoveFontResourceExW(nullptr, flags, reserved);
  std::u16string w = QString::fromLocal8Bit(name).toStdU16String();
  return RemoveFontResourceExW(w.c_str(), flags, reserved);
}

// The same, for modules that reach them by name through GetProcAddress of "gdi32.dll".
namespace {
// The constructor of the global object below registers the functions during static initialisation,
// so no explicit setup call is needed.
struct GdiFontModuleExports {
  GdiFontModuleExports() {
    win32::AddProvidedModuleExport("GDI32.DLL", "AddFontMemResourceEx", reinterpret_cast<FARPROC>(&AddFontMemResourceEx));
    win32::AddProvidedModuleExport("GDI32.DLL", "RemoveFontMemResourceEx",
                                   reinterpret_cast<FARPROC>(&RemoveFontMemResourceEx));
    win32::AddProvidedModuleExport("GDI32.DLL", "AddFontResourceExA", reinterpret_cast<FARPROC>(&AddFontResourceExA));
    win32::AddProvidedModuleExport("GDI32.DLL", "RemoveFontResourceExA",
                                   reinterpret_cast<FARPROC>(&RemoveFontResourceExA));
  }
} g_gdiFontModuleExports;
}  // namespace
