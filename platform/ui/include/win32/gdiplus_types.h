// GDI+ value types: status codes, enumerations, geometry, colours, pixel formats, codec and
// encoder descriptions, startup records.
#pragma once

#include "win32/types.h"

namespace Gdiplus {

// Single precision: whole numbers above 16777216 (2^24) are no longer held exactly, which matters
// to the edge sums in RectF.
typedef float REAL;
typedef DWORD ARGB;
// A plain INT, so any integer converts to it unchecked. BitmapData has a member of the same name
// and must therefore spell the type ::Gdiplus::PixelFormat.
typedef INT PixelFormat;
typedef UINT GraphicsState;
typedef UINT GraphicsContainer;

// Ok is zero, so a Status used as a condition is true on failure: if (status) is the error branch.
// The numbers are part of the GDI+ interface and must keep their values.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

// Numbered by position from 0, so inserting or reordering a name would silently shift the values
// after it.
enum Unit { UnitWorld, UnitDisplay, UnitPixel, UnitPoint, UnitInch, UnitDocument, UnitMillimeter };

enum QualityMode { QualityModeInvalid = -1, QualityModeDefault = 0, QualityModeLow = 1, QualityModeHigh = 2 };

enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
  // Shares the value 4 with SmoothingModeAntiAlias, so a switch cannot have a case for both names.
  SmoothingModeAntiAlias8x4 = 4,
  SmoothingModeAntiAlias8x8 = 5,
};

enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};

enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };

enum CompositingQuality {
  CompositingQualityInvalid = -1,
  CompositingQualityDefault = 0,
  CompositingQualityHighSpeed = 1,
  CompositingQualityHighQuality = 2,
  CompositingQualityGammaCorrected = 3,
  CompositingQualityAssumeLinear = 4,
};

enum PixelOffsetMode {
  PixelOffsetModeInvalid = -1,
  PixelOffsetModeDefault = 0,
  PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4,
};

enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5,
};

// Bits, not a sequence: bold 1 | italic 2 gives BoldItalic 3, and bold with strikeout is 1 | 8 =
// 9, a value without a name here. OR-ing two enumerators yields an int, so the result needs a cast
// back to FontStyle.
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8,
};

enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };

enum StringTrimming {
  StringTrimmingNone = 0,
  StringTrimmingCharacter = 1,
  StringTrimmingWord = 2,
  StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4,
  StringTrimmingEllipsisPath = 5,
};

// Bits to be OR-ed; NoWrap | LineLimit is 0x3000, for example. The values have gaps, so they
// cannot be derived from the position in the list.
enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x0001,
  StringFormatFlagsDirectionVertical = 0x0002,
  StringFormatFlagsNoFitBlackBox = 0x0004,
  StringFormatFlagsDisplayFormatControl = 0x0020,
  StringFormatFlagsNoFontFallback = 0x0400,
  StringFormatFlagsMeasureTrailingSpaces = 0x0800,
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsLineLimit = 0x2000,
  StringFormatFlagsNoClip = 0x4000,
};

enum HotkeyPrefix { HotkeyPrefixNone = 0, HotkeyPrefixShow = 1, HotkeyPrefixHide = 2 };

enum DashStyle { DashStyleSolid, DashStyleDash, DashStyleDot, DashStyleDashDot, DashStyleDashDotDot, DashStyleCustom };
enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };
enum LineCap { LineCapFlat = 0, LineCapSquare = 1, LineCapRound = 2, LineCapTriangle = 3 };
enum PenAlignment { PenAlignmentCenter = 0, PenAlignmentInset = 1 };

enum WrapMode { WrapModeTile, WrapModeTileFlipX, WrapModeTileFlipY, WrapModeTileFlipXY, WrapModeClamp };

enum LinearGradientMode {
  LinearGradientModeHorizontal,
  LinearGradientModeVertical,
  LinearGradientModeForwardDiagonal,
  LinearGradientModeBackwardDiagonal,
};

enum BrushType {
  BrushTypeSolidColor = 0,
  BrushTypeHatchFill = 1,
  BrushTypeTextureFill = 2,
  BrushTypePathGradient = 3,
  BrushTypeLinearGradient = 4,
};

enum CombineMode {
  CombineModeReplace,
  CombineModeIntersect,
  CombineModeUnion,
  CombineModeXor,
  CombineModeExclude,
  CombineModeComplement,
};

enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum FillMode { FillModeAlternate, FillModeWinding };

enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1, ColorMatrixFlagsAltGray = 2 };

enum ColorAdjustType {
  ColorAdjustTypeDefault,
  ColorAdjustTypeBitmap,
  ColorAdjustTypeBrush,
  ColorAdjustTypePen,
  ColorAdjustTypeText,
  // Equals the number of the real categories before it (0 to 4, so 5). A new category must go
  // above this line; an array of this size has no slot for ColorAdjustTypeAny, which is 6.
  ColorAdjustTypeCount,
  ColorAdjustTypeAny,
};

// Bits: read and write access together is 1 | 2 = 3.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum ImageType { ImageTypeUnknown, ImageTypeBitmap, ImageTypeMetafile };
enum GenericFontFamily { GenericFontFamilySerif, GenericFontFamilySansSerif, GenericFontFamilyMonospace };
enum FlushIntention { FlushIntentionFlush = 0, FlushIntentionSync = 1 };
enum DebugEventLevel { DebugEventLevelFatal, DebugEventLevelWarning };

// The values of EncoderParameter::Type. They tell how the untyped Value pointer has to be read, so
// a wrong one makes the reader take the wrong number of bytes.
enum EncoderParameterValueType {
  EncoderParameterValueTypeByte = 1,
  EncoderParameterValueTypeASCII = 2,
  EncoderParameterValueTypeShort = 3,
  EncoderParameterValueTypeLong = 4,
  EncoderParameterValueTypeRational = 5,
  EncoderParameterValueTypeLongRange = 6,
  EncoderParameterValueTypeUndefined = 7,
  EncoderParameterValueTypeRationalRange = 8,
};

enum ImageCodecFlags {
  ImageCodecFlagsEncoder = 0x00000001,
  ImageCodecFlagsDecoder = 0x00000002,
  ImageCodecFlagsSupportBitmap = 0x00000004,
  ImageCodecFlagsBuiltin = 0x00010000,
};

// ---- pixel formats ----
#define PixelFormatIndexed 0x00010000
// The format values are packed: the low byte is a running index, the next byte the bits per pixel,
// and the bits from 0x00010000 up are properties such as this one. The index keeps formats of
// equal depth and properties distinct.
#define PixelFormatGDI 0x00020000
#define PixelFormatAlpha 0x00040000
#define PixelFormatPAlpha 0x00080000
#define PixelFormatExtended 0x00100000
#define PixelFormatCanonical 0x00200000
#define PixelFormatUndefined 0
// The same zero as PixelFormatUndefined, so the two cannot be told apart by value; the context
// decides. GetPixelFormatSize answers 0 for it, so check before dividing by the depth.
#define PixelFormatDontCare 0
// 1 | 0x100 | 0x10000 | 0x20000 = 0x30101. The indexed bit means that pixels are palette
// positions, not colours.
#define PixelFormat1bppIndexed (1 | (1 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat4bppIndexed (2 | (4 << 8) | PixelFormatIndexed | PixelFormatGDI)
#define PixelFormat8bppIndexed (3 | (8 << 8) | PixelFormatIndexed | PixelFormatGDI)
// The depth counts storage bits, 16, although five bits for each of three channels use 15.
#define PixelFormat16bppRGB555 (5 | (16 << 8) | PixelFormatGDI)
#define PixelFormat16bppRGB565 (6 | (16 << 8) | PixelFormatGDI)
#define PixelFormat24bppRGB (8 | (24 << 8) | PixelFormatGDI)
#define PixelFormat32bppRGB (9 | (32 << 8) | PixelFormatGDI)
// 0x0A | 0x2000 | 0x40000 | 0x20000 | 0x200000 = 0x26200A. Colour is stored independently of
// alpha, unlike in PixelFormat32bppPARGB.
#define PixelFormat32bppARGB (10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical)
// Premultiplied: the colour channels are already scaled by alpha, so half-transparent pure red
// holds about 128 in red, not 255. Reading such pixels as PixelFormat32bppARGB would darken their
// translucent parts.
#define PixelFormat32bppPARGB (11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI)

// Takes bits, not bytes, from the second byte of the format: 0x26200A >> 8 is 0x2620, and & 0xFF
// leaves 0x20 = 32. For depths below 8 a row's byte count has to be rounded up.
inline UINT GetPixelFormatSize(PixelFormat f) { return UINT((f >> 8) & 0xFF); }
// True for straight and premultiplied alpha alike, since both formats carry PixelFormatAlpha;
// PixelFormat32bppRGB has the same depth but answers FALSE.
inline BOOL IsAlphaPixelFormat(PixelFormat f) { return (f & PixelFormatAlpha) != 0; }

// ---- geometry ----
class SizeF;
class PointF;

class Point {
 public:
  Point() : X(0), Y(0) {}
  Point(INT x, INT y) : X(x), Y(y) {}
  Point operator+(const Point& o) const { return Point(X + o.X, Y + o.Y); }
  Point operator-(const Point& o) const { return Point(X - o.X, Y - o.Y); }
  BOOL Equals(const Point& o) const { return X == o.X && Y == o.Y; }
  INT X, Y;
};

class PointF {
 public:
  PointF() : X(0), Y(0) {}
  PointF(REAL x, REAL y) : X(x), Y(y) {}
  PointF operator+(const PointF& o) const { return PointF(X + o.X, Y + o.Y); }
  PointF operator-(const PointF& o) const { return PointF(X - o.X, Y - o.Y); }
  // Exact comparison without a tolerance: results of different calculations may differ in the last
  // bit, and a NaN coordinate is not even equal to itself.
  BOOL Equals(const PointF& o) const { return X == o.X && Y == o.Y; }
  REAL X, Y;
};

class Size {
 public:
  Size() : Width(0), Height(0) {}
  Size(INT w, INT h) : Width(w), Height(h) {}
  // Both sides must be zero, so Size(0, 10) is not empty. Rect::IsEmptyArea is broader and accepts
  // one side at or below zero.
  BOOL Empty() const { return Width == 0 && Height == 0; }
  INT Width, Height;
};

class SizeF {
 public:
  SizeF() : Width(0), Height(0) {}
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
  BOOL Empty() const { return Width == 0 && Height == 0; }
  REAL Width, Height;
};

// An integer rectangle kept as corner plus size, so moving the corner moves the far edges too.
// Right and bottom are computed and lie just outside: Rect(10, 20, 30, 40) has right 40 and bottom
// 60, and its last pixel is (39, 59). Width and height may become negative; nothing here
// normalises them.
class Rect {
 public:
  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  Rect(const Point& at, const Size& s) : X(at.X), Y(at.Y), Width(s.Width), Height(s.Height) {}
  // The copy comes from new and belongs to the caller, who must delete it.
  Rect* Clone() const { return new Rect(*this); }
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
  // The output pointers of this and the next two methods are written without a check and must not
  // be null.
  void GetLocation(Point* p) const { *p = Point(X, Y); }
  void GetSize(Size* s) const { *s = Size(Width, Height); }
  void GetBounds(Rect* r) const { *r = *this; }
  BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
  BOOL Equals(const Rect& r) const { return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height; }
  // The near edges belong to the rectangle, the far ones do not, so adjacent rectangles share no
  // point. With a width or height of zero or less no point qualifies.
  BOOL Contains(INT x, INT y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
  BOOL Contains(const Point& p) const { return Contains(p.X, p.Y); }
  BOOL Contains(const Rect& r) const {
    // Far edges are compared with <= because both are exclusive: a rectangle contains itself.
    return X <= r.X && r.GetRight() <= GetRight() && Y <= r.Y && r.GetBottom() <= GetBottom();
  }
  // Moves each edge outwards by the amount, so the size grows by twice that and the centre stays:
  // Rect(10, 10, 20, 20) inflated by 5, 5 becomes (5, 5, 30, 30). Negative amounts shrink, without
  // a stop at zero: -15 would leave a width of -10.
  void Inflate(INT dx, INT dy) {
    X -= dx;
    Y -= dy;
    Width += 2 * dx;
    Height += 2 * dy;
  }
  void Offset(INT dx, INT dy) {
    X += dx;
    Y += dy;
  }
  // Passes itself as both target and first operand. That works because the static overload
  // computes its edges into locals before it writes the target. On FALSE this rectangle has been
  // overwritten as well, so keep a copy if the old one is needed.
  BOOL Intersect(const Rect& r) { return Intersect(*this, *this, r); }
  // Takes the larger of the near edges and the smaller of the far ones. (0, 0, 10, 10) with (5, 5,
  // 10, 10) gives (5, 5, 5, 5) and TRUE. With (20, 0, 5, 10) instead, left is 20 and right 10, so
  // c receives a width of -10 and the answer is FALSE; c must not be used as an area then.
  static BOOL Intersect(Rect& c, const Rect& a, const Rect& b) {
    INT l = a.X > b.X ? a.X : b.X, t = a.Y > b.Y ? a.Y : b.Y;
    INT r = a.GetRight() < b.GetRight() ? a.GetRight() : b.GetRight();
    INT bo = a.GetBottom() < b.GetBottom() ? a.GetBottom() : b.GetBottom();
    c = Rect(l, t, r - l, bo - t);
    return !c.IsEmptyArea();
  }
  // Tests without computing the overlap. The strict comparisons mean that rectangles which merely
  // touch do not intersect: right 10 against left 10 fails.
  BOOL IntersectsWith(const Rect& r) const {
    return GetLeft() < r.GetRight() && GetTop() < r.GetBottom() && GetRight() > r.GetLeft() && GetBottom() > r.GetTop();
  }
  INT X, Y, Width, Height;
};

// The REAL counterpart of Rect, with the same corner-plus-size form and exclusive far edges. Its
// sums round: with X 16777216 and Width 1, GetRight answers 16777216 again.
class RectF {
 public:
  RectF() : X(0), Y(0), Width(0), Height(0) {}
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  RectF(const PointF& at, const SizeF& s) : X(at.X), Y(at.Y), Width(s.Width), Height(s.Height) {}
  RectF* Clone() const { return new RectF(*this); }
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
  void GetLocation(PointF* p) const { *p = PointF(X, Y); }
  void GetSize(SizeF* s) const { *s = SizeF(Width, Height); }
  void GetBounds(RectF* r) const { *r = *this; }
  BOOL IsEmptyArea() const { return Width <= 0 || Height <= 0; }
  BOOL Equals(const RectF& r) const { return X == r.X && Y == r.Y && Width == r.Width && Height == r.Height; }
  BOOL Contains(REAL x, REAL y) const { return x >= X && x < X + Width && y >= Y && y < Y + Height; }
  BOOL Contains(const PointF& p) const { return Contains(p.X, p.Y); }
  void Inflate(REAL dx, REAL dy) {
    X -= dx;
    Y -= dy;
    Width += 2 * dx;
    Height += 2 * dy;
  }
  void Offset(REAL dx, REAL dy) {
    X += dx;
    Y += dy;
  }
  BOOL Intersect(const RectF& r) { return Intersect(*this, *this, r); }
  // As in Rect, the edges are complete before c is written, so c may be one of the operands, and c
  // is written on FALSE too.
  static BOOL Intersect(RectF& c, const RectF& a, const RectF& b) {
    REAL l = a.X > b.X ? a.X : b.X, t = a.Y > b.Y ? a.Y : b.Y;
    REAL r = a.GetRight() < b.GetRight() ? a.GetRight() : b.GetRight();
    REAL bo = a.GetBottom() < b.GetBottom() ? a.GetBottom() : b.GetBottom();
    c = RectF(l, t, r - l, bo - t);
    return !c.IsEmptyArea();
  }
  REAL X, Y, Width, Height;
};

// ---- colours ----
class Color {
 public:
  // The underlying type is fixed to ARGB because values such as 0xFF000000 do not fit a signed
  // 32-bit int. The enumerators convert through the ARGB constructor, so Color::Red can be passed
  // where a Color is expected.
  enum : ARGB {
    Black = 0xFF000000,
    White = 0xFFFFFFFF,
    Red = 0xFFFF0000,
    // Half intensity, as in the web colour names; the full 0x00FF00 green is Lime.
    Green = 0xFF008000,
    Lime = 0xFF00FF00,
    Blue = 0xFF0000FF,
    Yellow = 0xFFFFFF00,
    Gray = 0xFF808080,
    DarkGray = 0xFFA9A9A9,
    LightGray = 0xFFD3D3D3,
    Gold = 0xFFFFD700,
    OrangeRed = 0xFFFF4500,
    // White with zero alpha, not zero: code that drops the alpha, such as ToCOLORREF, turns it
    // into opaque white.
    Transparent = 0x00FFFFFF,
  };
  enum { AlphaShift = 24, RedShift = 16, GreenShift = 8, BlueShift = 0 };
  // A default colour is opaque black, not transparent.
  Color() : Argb(Black) {}
  Color(BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(255, r, g, b)) {}
  // Alpha comes first, so adding an opacity to a three-value call means putting it in front, not
  // at the end.
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(a, r, g, b)) {}
  // Deliberately usable as an implicit conversion. A COLORREF is also a 32-bit number but has red
  // in the low byte and no alpha, so it must go through SetFromCOLORREF.
  Color(ARGB argb) : Argb(argb) {}
  BYTE GetA() const { return BYTE(Argb >> AlphaShift); }
  BYTE GetAlpha() const { return GetA(); }
  BYTE GetR() const { return BYTE(Argb >> RedShift); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetG() const { return BYTE(Argb >> GreenShift); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetB() const { return BYTE(Argb >> BlueShift); }
  BYTE GetBlue() const { return GetB(); }
  ARGB GetValue() const { return Argb; }
  void SetValue(ARGB argb) { Argb = argb; }
  // COLORREF is laid out as 0x00BBGGRR: 0x000045FF gives red 0xFF, green 0x45 and blue 0, stored
  // as 0xFFFF4500. Alpha becomes 255 whatever it was before.
  void SetFromCOLORREF(COLORREF c) { Argb = MakeARGB(255, BYTE(c), BYTE(c >> 8), BYTE(c >> 16)); }
  // Alpha is lost, so going to COLORREF and back makes a translucent colour opaque.
  COLORREF ToCOLORREF() const { return COLORREF(GetR()) | (COLORREF(GetG()) << 8) | (COLORREF(GetB()) << 16); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // Widening to ARGB before the shift matters: a BYTE would be promoted to signed int, and 255
    // << 24 would reach the sign bit.
    return (ARGB(a) << AlphaShift) | (ARGB(r) << RedShift) | (ARGB(g) << GreenShift) | (ARGB(b) << BlueShift);
  }

 protected:
  ARGB Argb;
};

// Multiplies the row vector (R, G, B, A, 1) with channels scaled to 0..1, so the fifth row holds
// offsets added to the channels. There is no initialiser: a matrix that leaves colours unchanged
// needs ones on the diagonal and zeros elsewhere.
struct ColorMatrix {
  REAL m[5][5];
};

// ---- images ----
class BitmapData {
 public:
  UINT Width;
  UINT Height;
  // Bytes from one row to the next, padding included, so it may exceed the pixels' bytes. It is
  // signed because bottom-up pictures use a negative step; row y starts at (BYTE*)Scan0 + y *
  // Stride, with y signed.
  INT Stride;
  ::Gdiplus::PixelFormat PixelFormat;
  void* Scan0;
  UINT_PTR Reserved;
};

class ImageCodecInfo {
 public:
  // Identifies the codec itself and is what saving an image asks for; FormatID names the file
  // format and is not interchangeable with it.
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  // SigCount patterns of SigSize bytes one after another, with SigMask laid out alike to select
  // the bits compared.
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

// One setting for an encoder. Value is a bare pointer without ownership, so its target must
// outlive the save call. For the JPEG quality, Guid is EncoderQuality, Type is
// EncoderParameterValueTypeLong, NumberOfValues is 1 and Value points to a ULONG from 0 to 100.
class EncoderParameter {
 public:
  GUID Guid;
  // Counts elements of Type, not bytes.
  ULONG NumberOfValues;
  ULONG Type;
  void* Value;
};

class EncoderParameters {
 public:
  UINT Count;
  // Declared with one entry but used as a run of Count entries. More than one needs a larger
  // block: sizeof(EncoderParameters) + (Count - 1) * sizeof(EncoderParameter).
  EncoderParameter Parameter[1];
};

// Format identifiers of images and the parameter of the JPEG quality (public values).
constexpr GUID ImageFormatMemoryBMP = {0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
// These format identifiers differ in the last byte of the first field alone, so compare that field
// at least, not the shared tail.
constexpr GUID ImageFormatBMP = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID ImageFormatJPEG = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID ImageFormatPNG = {0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID ImageFormatGIF = {0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
constexpr GUID EncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

// ---- startup ----
typedef void(WINAPI* DebugEventProc)(DebugEventLevel level, CHAR* message);
// Hands out a token that the matching NotificationUnhookProc call needs, so the caller must keep
// it.
typedef Status(WINAPI* NotificationHookProc)(ULONG_PTR* token);
typedef void(WINAPI* NotificationUnhookProc)(ULONG_PTR token);

// The default arguments let a plain declaration serve as the usual startup record: version 1, no
// debug callback, background thread and external codecs allowed.
struct GdiplusStartupInput {
  UINT32 GdiplusVersion;
  DebugEventProc DebugEventCallback;
  // With TRUE the caller takes over the background thread's work: startup then needs a
  // GdiplusStartupOutput, whose two hooks must be called around the program's message loop.
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
  GdiplusStartupInput(DebugEventProc callback = nullptr, BOOL suppressBackgroundThread = FALSE,
                      BOOL suppressExternalCodecs = FALSE)
      : GdiplusVersion(1),
        DebugEventCallback(callback),
        SuppressBackgroundThread(suppressBackgroundThread),
        SuppressExternalCodecs(suppressExternalCodecs) {}
};

struct GdiplusStartupOutput {
  NotificationHookProc NotificationHook;
  NotificationUnhookProc NotificationUnhook;
};

}  // namespace Gdiplus
