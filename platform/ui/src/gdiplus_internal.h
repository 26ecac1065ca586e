// The native objects behind the GDI+ flat API, over Qt's painter, images, paths and fonts.
#pragma once

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QTransform>
#include <memory>
#include <vector>

#include "gdi_internal.h"
#include "win32/gdiplus_flat.h"

// The flat functions answer InvalidParameter for missing or bad arguments.
#define GP_CHECK(cond) \
  if (!(cond)) return ::Gdiplus::InvalidParameter

namespace Gdiplus {

class GpMatrix {
 public:
  QTransform m;
};

class GpPath {
 public:
  QPainterPath path;
  bool figureOpen = false;  // the next segment continues the current figure
  // Moves to p unless the current figure is open, in which case a line joins it.
  void ContinueAt(QPointF p);
};

// A region: integer rectangles while every operand was one (fast, exact for pixel masks), or a
// path once a curve or fraction took part. Infinite regions are the largest rectangle.
class GpRegion {
 public:
  bool usesPath = false;
  bool infinite = false;
  QRegion rects;
  QPainterPath path;
  QPainterPath AsPath() const;
  void Combine(const GpRegion& other, CombineMode mode);
  void SetRect(const QRectF& r);
  void SetPath(const QPainterPath& p);
  bool IsEmpty() const;
  QRectF Bounds() const;
  bool Contains(QPointF p) const;
  void Transform(const QTransform& t);
};
QRect InfiniteRect();

class GpBrush {
 public:
  BrushType type = BrushTypeSolidColor;
  QColor color;  // solid
  // linear gradient: the axis in the brush's own space, mapped by `space`
  QPointF from, to;
  QTransform space;
  QColor color1, color2;
  RectF rect;
  std::vector<std::pair<REAL, REAL>> blend;     // position, factor of color2 (or of the centre colour)
  std::vector<std::pair<REAL, QColor>> preset;  // position, colour
  bool gamma = false;
  WrapMode wrap = WrapModeTile;
  // path gradient
  QPainterPath path;
  QPointF center;
  QColor centerColor;
  std::vector<QColor> surround;
  // texture
  QImage texture;
  QTransform textureTransform;
  QBrush ToQBrush() const;
};

class GpPen {
 public:
  QColor color;
  std::unique_ptr<GpBrush> brush;  // set by a brush fill
  REAL width = 1;
  Unit unit = UnitWorld;
  DashStyle dash = DashStyleSolid;
  std::vector<REAL> dashes;
  LineJoin join = LineJoinMiter;
  LineCap startCap = LineCapFlat, endCap = LineCapFlat;
  PenAlignment alignment = PenAlignmentCenter;
  QPen ToQPen() const;
};

class GpFontFamily {
 public:
  QString name;
};

class GpFont {
 public:
  QString family;
  REAL size = 0;
  INT style = FontStyleRegular;
  Unit unit = UnitPoint;
  // The em height in pixels of a screen of that DPI (a size in points, inches and such grows with it).
  REAL PixelSize(double dpi = 96) const;
  QFont ToQFont(double dpi = 96) const;
};

class GpStringFormat {
 public:
  INT flags = 0;
  StringAlignment align = StringAlignmentNear;
  StringAlignment lineAlign = StringAlignmentNear;
  StringTrimming trimming = StringTrimmingCharacter;
  INT hotkeyPrefix = HotkeyPrefixNone;
  bool typographic = false;
};

struct ColorAdjust {
  bool matrixOn = false;
  ColorMatrix matrix{};
  ColorMatrixFlags matrixFlags = ColorMatrixFlagsDefault;
  bool keyOn = false;
  ARGB keyLow = 0, keyHigh = 0;
  bool gammaOn = false;
  REAL gamma = 1;
  bool Any() const { return matrixOn || keyOn || gammaOn; }
};

class GpImageAttributes {
 public:
  ColorAdjust adjust[ColorAdjustTypeCount];  // Default, Bitmap, Brush, Pen, Text
  bool set[ColorAdjustTypeCount] = {};
  WrapMode wrap = WrapModeClamp;
  ARGB wrapColor = 0;
  // The adjustments that apply to pictures: the bitmap ones when any were set, else the defaults.
  const ColorAdjust& ForBitmap() const { return set[ColorAdjustTypeBitmap] ? adjust[1] : adjust[0]; }
};

class GpImage {
 public:
  QImage image;  // in the QImage format of `format`
  PixelFormat format = PixelFormat32bppARGB;
  GUID raw = ImageFormatMemoryBMP;
  REAL dpiX = 96, dpiY = 96;
  // An open LockBits: the caller's view of the locked rectangle.
  bool locked = false;
  UINT lockFlags = 0;
  QRect lockRect;
  PixelFormat lockFormat = 0;
  BYTE* lockScan0 = nullptr;  // the rows handed out (the buffer below or the caller's)
  INT lockStride = 0;
  std::vector<BYTE> lockBuffer;
  // No picture (an undecodable file): size 0 x 0.
  bool Empty() const { return image.isNull(); }
};

// The QImage format that holds a pixel format (Invalid: none).
QImage::Format QtFormatOf(PixelFormat f);
// An image object made from a decoded picture, in the pixel format GDI+ gives such a picture.
GpImage* NewImageFromDecoded(QImage decoded, const GUID& raw);
// The picture with the adjustments applied (a copy; the same image when nothing applies).
QImage ApplyColorAdjust(const QImage& source, const ColorAdjust& a);

struct GpState {
  QTransform world;
  bool clipped = false;
  GpRegion clip;
  SmoothingMode smoothing = SmoothingModeNone;
  InterpolationMode interpolation = InterpolationModeBilinear;
  CompositingMode compositing = CompositingModeSourceOver;
  CompositingQuality compositingQuality = CompositingQualityDefault;
  TextRenderingHint textHint = TextRenderingHintSystemDefault;
  PixelOffsetMode pixelOffset = PixelOffsetModeDefault;
  Unit pageUnit = UnitDisplay;
  REAL pageScale = 1;
};

class GpGraphics {
 public:
  ~GpGraphics();
  // Where the drawing goes: a DC, or an image.
  HDC hdc = nullptr;
  HWND ownedDcWindow = nullptr;  // the DC came from GetDC and is released with the graphics
  std::shared_ptr<zr::ui::DeviceContext> dc;
  GpImage* image = nullptr;
  HDC lentDc = nullptr;  // GetHDC of an image graphics: a memory DC over a copy
  GpState s;
  std::vector<std::pair<UINT, GpState>> saved;
  UINT nextState = 1;

  QImage* Target() const;
  // The page transform (unit and scale) followed by nothing: world -> device is world * Page().
  QTransform Page() const;
  // Dots per inch: the screen's for a DC, 96 for an image.
  double Dpi() const;
  QTransform WorldToDevice() const { return s.world * Page(); }
  // Runs f with a painter set up for this graphics (clip, transform, hints). `shape`: lines and
  // fills, whose coordinates name pixel centres unless the pixel offset is half.
  template <class F>
  Status Draw(F&& f, bool shape = true);
  void Setup(QPainter& p, bool shape) const;
};

template <class F>
Status GpGraphics::Draw(F&& f, bool shape) {
  if (dc) {
    bool ok = dc->Paint([&](QPainter& p) {
      Setup(p, shape);
      f(p);
    });
    return ok ? Ok : GenericError;
  }
  QImage* t = Target();
  if (!t || t->isNull()) return InvalidParameter;
  QPainter p(t);
  Setup(p, shape);
  f(p);
  return Ok;
}

inline QColor QColorOf(ARGB c) {
  return QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF), int(c >> 24));
}
inline ARGB ArgbOf(const QColor& c) {
  return Color::MakeARGB(BYTE(c.alpha()), BYTE(c.red()), BYTE(c.green()), BYTE(c.blue()));
}
inline QRectF QRectOf(const RectF& r) { return QRectF(r.X, r.Y, r.Width, r.Height); }
inline QString QStringOf(const WCHAR* text, INT length) {
  if (!text) return QString();
  if (length < 0) return QString::fromUtf16(text);
  return QString::fromUtf16(text, length);
}

// Lays out text as DrawString does; the lines with their positions, and the box they fill.
struct TextLine {
  QString text;
  QPointF baseline;
  REAL width;
};
struct TextLayout {
  std::vector<TextLine> lines;
  QRectF bounds;
  INT fitted = 0;
};
TextLayout LayoutText(const QString& text, const QFont& font, const QRectF& layout, const GpStringFormat* format);

}  // namespace Gdiplus
