// GDI+ wrapper classes of the drawing objects: matrices, brushes, pens, paths, regions, fonts and
// string formats. Each holds its native object and remembers the status of its last failing call.
#pragma once

#include <vector>

#include "win32/gdiplus_flat.h"

namespace Gdiplus {

// Gives the flat GDI+ drawing functions an object form in which a constructor creates a native
// handle, methods pass it on, and the destructor deletes it. Results run through SetStatus in the
// shared base, so an error can be read from the return value or later from GetLastStatus.
// Constructors cannot return a status, so a failed one leaves an object whose error must be asked
// for. Wrappers given as pointer arguments are unwrapped to their handles, with a null wrapper
// passed on as a null handle. GDI+ must be started before objects are made and shut down only
// after they are destroyed.
class Graphics;
class Image;

// Status memory shared by the wrappers. It has no virtual destructor, so objects must not be
// deleted through a GdiplusBase pointer.
class GdiplusBase {
 protected:
  // Stores failures only, so a later success does not hide an earlier error. If one call gives
  // InvalidParameter and the next gives Ok, lastResult is still InvalidParameter. It is const so
  // that const getters can record errors too.
  Status SetStatus(Status s) const {
    if (s != Ok) lastResult = s;
    return s;
  }

 public:
  // Reading clears the stored error: after one failure the first call returns it and a second call
  // returns Ok. Keep the value if it is needed twice.
  Status GetLastStatus() const {
    Status s = lastResult;
    lastResult = Ok;
    return s;
  }

 protected:
  // Mutable because const methods both record errors here and clear them. There is no locking, so
  // even const calls on one object from two threads need outside synchronisation.
  mutable Status lastResult = Ok;
};

// Affine transform of six numbers. Points are row vectors: x' = x*m11 + y*m21 + dx and y' = x*m12
// + y*m22 + dy.
class Matrix : public GdiplusBase {
 public:
  Matrix() { SetStatus(GdipCreateMatrix(&native)); }
  Matrix(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
    SetStatus(GdipCreateMatrix2(m11, m12, m21, m22, dx, dy, &native));
  }
  ~Matrix() { GdipDeleteMatrix(native); }
  // Two wrappers holding one handle would delete it twice, so copying is blocked here and in the
  // other handle classes. Clone gives an independent native object.
  Matrix(const Matrix&) = delete;
  Matrix& operator=(const Matrix&) = delete;
  // The caller owns the result. On failure it is null and the reason is stored in this source
  // object. The other Clone methods follow this pattern except the one of StringFormat.
  Matrix* Clone() const {
    GpMatrix* c = nullptr;
    if (SetStatus(GdipCloneMatrix(native, &c)) != Ok) return nullptr;
    return new Matrix(c);
  }
  // The caller's array must have room for six values, in the order m11, m12, m21, m22, dx, dy.
  Status GetElements(REAL* m) const { return SetStatus(GdipGetMatrixElements(native, m)); }
  Status SetElements(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
    return SetStatus(GdipSetMatrixElements(native, m11, m12, m21, m22, dx, dy));
  }
  REAL OffsetX() const {
    // Zeroed so that a failed call yields an offset of 0 and not an undefined value.
    REAL m[6] = {};
    GetElements(m);
    return m[4];
  }
  REAL OffsetY() const {
    REAL m[6] = {};
    GetElements(m);
    return m[5];
  }
  // Sets the identity: unit scale, no shear, no offset.
  Status Reset() { return SetElements(1, 0, 0, 1, 0, 0); }
  Status Multiply(const Matrix* m, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipMultiplyMatrix(native, m ? m->native : nullptr, order));
  }
  // Prepend applies the new step before the existing ones. After Translate(10, 0), a prepended
  // Scale(2, 2) takes point (1, 1) to (2, 2) and then (12, 2). Appended, it takes (1, 1) to (11,
  // 1) and then (22, 2).
  Status Translate(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipTranslateMatrix(native, dx, dy, order));
  }
  Status Scale(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipScaleMatrix(native, sx, sy, order));
  }
  // The angle is in degrees, and a positive one turns clockwise while the y axis points down.
  Status Rotate(REAL angle, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipRotateMatrix(native, angle, order));
  }
  // Replaces this matrix by its inverse. A singular matrix has none, for example after Scale(0,
  // 1), so IsInvertible can be asked first.
  Status Invert() { return SetStatus(GdipInvertMatrix(native)); }
  // Overwrites the points in place. The default count suits the address of a single PointF; for an
  // array the count must be given.
  Status TransformPoints(PointF* pts, INT count = 1) const {
    return SetStatus(GdipTransformMatrixPoints(native, pts, count));
  }
  BOOL IsIdentity() const {
    // FALSE is also the answer when the call fails; only the status tells the two cases apart.
    BOOL r = FALSE;
    SetStatus(GdipIsMatrixIdentity(native, &r));
    return r;
  }
  BOOL IsInvertible() const {
    BOOL r = FALSE;
    SetStatus(GdipIsMatrixInvertible(native, &r));
    return r;
  }
  GpMatrix* native = nullptr;

 private:
  // Takes ownership: the destructor will delete this handle, so no other owner may delete it. The
  // private handle constructors of the other classes work the same way.
  explicit Matrix(GpMatrix* m) : native(m) {}
};

// ---- brushes ----
class Brush : public GdiplusBase {
 public:
  // Virtual because the kinds of brush are held and deleted through Brush pointers. The derived
  // classes rely on it to release their handle.
  virtual ~Brush() { GdipDeleteBrush(native); }
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  // The copy is a plain Brush object whatever the class of the source, while its native handle
  // keeps the real kind. Ask GetType for the kind, and do not cast the result to SolidBrush or
  // another derived class.
  virtual Brush* Clone() const {
    GpBrush* c = nullptr;
    if (SetStatus(GdipCloneBrush(native, &c)) != Ok) return nullptr;
    Brush* b = new Brush;
    b->native = c;
    return b;
  }
  BrushType GetType() const {
    BrushType t = BrushTypeSolidColor;
    SetStatus(GdipGetBrushType(native, &t));
    return t;
  }
  GpBrush* native = nullptr;

 protected:
  // Leaves native null for a derived constructor to fill. It must be declared because the deleted
  // copy constructor suppresses the implicit default one.
  Brush() = default;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& c) { SetStatus(GdipCreateSolidFill(c.GetValue(), &native)); }
  Status GetColor(Color* c) const {
    ARGB v = 0;
    Status s = SetStatus(GdipGetSolidFillColor(native, &v));
    // Written even when the call fails; the colour then comes from the start value 0, which is
    // transparent black. The other colour getters in this header do the same, so check the status
    // before using the colour.
    if (c) c->SetValue(v);
    return s;
  }
  Status SetColor(const Color& c) { return SetStatus(GdipSetSolidFillColor(native, c.GetValue())); }
};

// Blends colours along a line. The constructors all use WrapModeTile, so the gradient repeats
// beyond its line or rectangle until SetWrapMode changes that.
class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2) {
    SetStatus(GdipCreateLineBrush(&p1, &p2, c1.GetValue(), c2.GetValue(), WrapModeTile, &native));
  }
  LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2) {
    SetStatus(GdipCreateLineBrushI(&p1, &p2, c1.GetValue(), c2.GetValue(), WrapModeTile, &native));
  }
  LinearGradientBrush(const RectF& r, const Color& c1, const Color& c2, LinearGradientMode mode) {
    SetStatus(GdipCreateLineBrushFromRect(&r, c1.GetValue(), c2.GetValue(), mode, WrapModeTile, &native));
  }
  LinearGradientBrush(const Rect& r, const Color& c1, const Color& c2, LinearGradientMode mode) {
    SetStatus(GdipCreateLineBrushFromRectI(&r, c1.GetValue(), c2.GetValue(), mode, WrapModeTile, &native));
  }
  // The argument type picks the overload: a LinearGradientMode value takes the one above, while a
  // plain number such as 90 converts to REAL and is an angle in degrees.
  LinearGradientBrush(const RectF& r, const Color& c1, const Color& c2, REAL angle, BOOL isAngleScalable = FALSE) {
    SetStatus(GdipCreateLineBrushFromRectWithAngle(&r, c1.GetValue(), c2.GetValue(), angle, isAngleScalable,
                                                   WrapModeTile, &native));
  }
  LinearGradientBrush(const Rect& r, const Color& c1, const Color& c2, REAL angle, BOOL isAngleScalable = FALSE) {
    SetStatus(GdipCreateLineBrushFromRectWithAngleI(&r, c1.GetValue(), c2.GetValue(), angle, isAngleScalable,
                                                    WrapModeTile, &native));
  }
  Status SetLinearColors(const Color& c1, const Color& c2) {
    return SetStatus(GdipSetLineColors(native, c1.GetValue(), c2.GetValue()));
  }
  // The array must have room for two colours, start and end; both are written even on failure.
  Status GetLinearColors(Color* colors) const {
    ARGB v[2] = {};
    Status s = SetStatus(GdipGetLineColors(native, v));
    if (colors) {
      colors[0].SetValue(v[0]);
      colors[1].SetValue(v[1]);
    }
    return s;
  }
  Status GetRectangle(RectF* r) const { return SetStatus(GdipGetLineRect(native, r)); }
  // Factors and positions are parallel arrays of count entries. A factor is the share of the
  // second colour at that position: factors 0, 1, 0 at positions 0, 0.5, 1 run from the first
  // colour to the second and back.
  Status SetBlend(const REAL* factors, const REAL* positions, INT count) {
    return SetStatus(GdipSetLineBlend(native, factors, positions, count));
  }
  Status SetInterpolationColors(const Color* colors, const REAL* positions, INT count) {
    // Checked here because the loop reads colors and a negative count would become a huge vector
    // size. The positions pointer is passed on without a check.
    if (!colors || count <= 0) return SetStatus(InvalidParameter);
    std::vector<ARGB> v(static_cast<size_t>(count));
    // The flat function wants packed ARGB values, so the Color objects are unpacked into a
    // temporary array that lives until the call returns.
    for (INT i = 0; i < count; ++i) v[size_t(i)] = colors[i].GetValue();
    return SetStatus(GdipSetLinePresetBlend(native, v.data(), positions, count));
  }
  // The focus is the place from 0 to 1 where the second colour peaks, and scale is how much of it
  // is reached there. Focus 0.5 with scale 1 gives a full peak in the middle, falling off on both
  // sides.
  Status SetBlendBellShape(REAL focus, REAL scale = 1.0f) {
    return SetStatus(GdipSetLineSigmaBlend(native, focus, scale));
  }
  Status SetBlendTriangularShape(REAL focus, REAL scale = 1.0f) {
    return SetStatus(GdipSetLineLinearBlend(native, focus, scale));
  }
  Status SetGammaCorrection(BOOL on) { return SetStatus(GdipSetLineGammaCorrection(native, on)); }
  BOOL GetGammaCorrection() const {
    BOOL on = FALSE;
    SetStatus(GdipGetLineGammaCorrection(native, &on));
    return on;
  }
  Status SetWrapMode(WrapMode mode) { return SetStatus(GdipSetLineWrapMode(native, mode)); }
  WrapMode GetWrapMode() const {
    WrapMode m = WrapModeTile;
    SetStatus(GdipGetLineWrapMode(native, &m));
    return m;
  }
};

class GraphicsPath;

class PathGradientBrush : public Brush {
 public:
  PathGradientBrush(const PointF* points, INT count, WrapMode wrap = WrapModeClamp) {
    SetStatus(GdipCreatePathGradient(points, count, wrap, &native));
  }
  // Only declared here: the body reads path->native, which needs the full GraphicsPath class
  // further down.
  explicit PathGradientBrush(const GraphicsPath* path);
  Status SetCenterColor(const Color& c) { return SetStatus(GdipSetPathGradientCenterColor(native, c.GetValue())); }
  Status GetCenterColor(Color* c) const {
    ARGB v = 0;
    Status s = SetStatus(GdipGetPathGradientCenterColor(native, &v));
    if (c) c->SetValue(v);
    return s;
  }
  // The count goes both ways: it gives the number of colours on entry, and GDI+ may change it to
  // the number used. Pass a variable that may be overwritten, and set it again before a repeated
  // call.
  Status SetSurroundColors(const Color* colors, INT* count) {
    if (!colors || !count || *count <= 0) return SetStatus(InvalidParameter);
    std::vector<ARGB> v(static_cast<size_t>(*count));
    // Reads *count as the caller set it, so this loop has to finish before the flat call, which
    // may change the value.
    for (INT i = 0; i < *count; ++i) v[size_t(i)] = colors[i].GetValue();
    return SetStatus(GdipSetPathGradientSurroundColorsWithCount(native, v.data(), count));
  }
  Status SetCenterPoint(const PointF& p) { return SetStatus(GdipSetPathGradientCenterPoint(native, &p)); }
  Status GetCenterPoint(PointF* p) const { return SetStatus(GdipGetPathGradientCenterPoint(native, p)); }
  Status SetBlend(const REAL* factors, const REAL* positions, INT count) {
    return SetStatus(GdipSetPathGradientBlend(native, factors, positions, count));
  }
  Status SetBlendTriangularShape(REAL focus, REAL scale = 1.0f) {
    return SetStatus(GdipSetPathGradientLinearBlend(native, focus, scale));
  }
  Status SetBlendBellShape(REAL focus, REAL scale = 1.0f) {
    return SetStatus(GdipSetPathGradientSigmaBlend(native, focus, scale));
  }
};

// ---- pens ----
class Pen : public GdiplusBase {
 public:
  // UnitWorld makes the width follow the world transform: a pen of width 2 drawn under a scale of
  // 3 is 6 units wide.
  explicit Pen(const Color& c, REAL width = 1.0f) {
    SetStatus(GdipCreatePen1(c.GetValue(), width, UnitWorld, &native));
  }
  explicit Pen(const Brush* b, REAL width = 1.0f) {
    SetStatus(GdipCreatePen2(b ? b->native : nullptr, width, UnitWorld, &native));
  }
  ~Pen() { GdipDeletePen(native); }
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  Pen* Clone() const {
    GpPen* c = nullptr;
    if (SetStatus(GdipClonePen(native, &c)) != Ok) return nullptr;
    return new Pen(c);
  }
  Status SetWidth(REAL w) { return SetStatus(GdipSetPenWidth(native, w)); }
  REAL GetWidth() const {
    REAL w = 0;
    SetStatus(GdipGetPenWidth(native, &w));
    return w;
  }
  Status SetColor(const Color& c) { return SetStatus(GdipSetPenColor(native, c.GetValue())); }
  Status GetColor(Color* c) const {
    ARGB v = 0;
    Status s = SetStatus(GdipGetPenColor(native, &v));
    if (c) c->SetValue(v);
    return s;
  }
  Status SetBrush(const Brush* b) { return SetStatus(GdipSetPenBrushFill(native, b ? b->native : nullptr)); }
  Status SetDashStyle(DashStyle d) { return SetStatus(GdipSetPenDashStyle(native, d)); }
  DashStyle GetDashStyle() const {
    DashStyle d = DashStyleSolid;
    SetStatus(GdipGetPenDashStyle(native, &d));
    return d;
  }
  // Dash and gap lengths are multiples of the pen width. With width 2, the pattern {3, 1} draws
  // dashes of 6 units and gaps of 2.
  Status SetDashPattern(const REAL* dashes, INT count) { return SetStatus(GdipSetPenDashArray(native, dashes, count)); }
  Status SetLineJoin(LineJoin j) { return SetStatus(GdipSetPenLineJoin(native, j)); }
  LineJoin GetLineJoin() const {
    LineJoin j = LineJoinMiter;
    SetStatus(GdipGetPenLineJoin(native, &j));
    return j;
  }
  Status SetStartCap(LineCap c) { return SetStatus(GdipSetPenStartCap(native, c)); }
  Status SetEndCap(LineCap c) { return SetStatus(GdipSetPenEndCap(native, c)); }
  Status SetAlignment(PenAlignment a) { return SetStatus(GdipSetPenMode(native, a)); }
  GpPen* native = nullptr;

 private:
  explicit Pen(GpPen* p) : native(p) {}
};

// ---- fonts ----
class FontCollection;

class FontFamily : public GdiplusBase {
 public:
  // An empty family, used as the target for Font::GetFamily and as the shell that Clone and
  // Generic fill.
  FontFamily() = default;
  FontFamily(const WCHAR* name, const FontCollection* collection = nullptr) {
    (void)collection;
    SetStatus(GdipCreateFontFamilyFromName(name, nullptr, &native));
  }
  ~FontFamily() { GdipDeleteFontFamily(native); }
  FontFamily(const FontFamily&) = delete;
  FontFamily& operator=(const FontFamily&) = delete;
  // The generic families live as long as the process, like the ones GDI+ hands out.
  static const FontFamily* GenericSansSerif() {
    // A function-local static runs Generic once, and later calls return the same pointer. The
    // first outcome is kept, so GDI+ must be running by then. Callers must not delete the shared
    // object.
    static const FontFamily* f = Generic(GdipGetGenericFontFamilySansSerif);
    return f;
  }
  static const FontFamily* GenericSerif() {
    static const FontFamily* f = Generic(GdipGetGenericFontFamilySerif);
    return f;
  }
  static const FontFamily* GenericMonospace() {
    static const FontFamily* f = Generic(GdipGetGenericFontFamilyMonospace);
    return f;
  }
  FontFamily* Clone() const {
    GpFontFamily* c = nullptr;
    if (SetStatus(GdipCloneFontFamily(native, &c)) != Ok) return nullptr;
    FontFamily* f = new FontFamily;
    f->native = c;
    return f;
  }
  // The bound in the parameter is not enforced, since an array parameter is a pointer. The caller
  // must provide 32 characters, including the terminating zero.
  Status GetFamilyName(WCHAR name[32], LANGID language = 0) const {
    return SetStatus(GdipGetFamilyName(native, name, language));
  }
  // Tells whether the handle exists, without a native call and without clearing the stored status.
  BOOL IsAvailable() const { return native != nullptr; }
  BOOL IsStyleAvailable(INT style) const {
    BOOL r = FALSE;
    SetStatus(GdipIsStyleAvailable(native, style, &r));
    return r;
  }
  // The metrics from here to GetLineSpacing are in font design units and become real sizes through
  // the em height. With em height 2048, ascent 1854 and a size of 16 pixels, the ascent is 1854 *
  // 16 / 2048, about 14.5 pixels. Failure gives 0, so test the em height before dividing by it.
  UINT16 GetEmHeight(INT style) const {
    UINT16 v = 0;
    SetStatus(GdipGetEmHeight(native, style, &v));
    return v;
  }
  UINT16 GetCellAscent(INT style) const {
    UINT16 v = 0;
    SetStatus(GdipGetCellAscent(native, style, &v));
    return v;
  }
  UINT16 GetCellDescent(INT style) const {
    UINT16 v = 0;
    SetStatus(GdipGetCellDescent(native, style, &v));
    return v;
  }
  UINT16 GetLineSpacing(INT style) const {
    UINT16 v = 0;
    SetStatus(GdipGetLineSpacing(native, style, &v));
    return v;
  }
  GpFontFamily* native = nullptr;

 private:
  static const FontFamily* Generic(GpStatus(WINAPI* make)(GpFontFamily**)) {
    FontFamily* f = new FontFamily;
    // The status is not kept; if the call leaves no handle, IsAvailable on the result is FALSE.
    make(&f->native);
    return f;
  }
};

class Font : public GdiplusBase {
 public:
  explicit Font(HDC hdc) { SetStatus(GdipCreateFontFromDC(hdc, &native)); }
  Font(HDC hdc, const LOGFONTW* logfont) { SetStatus(GdipCreateFontFromLogfontW(hdc, logfont, &native)); }
  // The size is read in the given unit: 12 with UnitPoint is 12 / 72 inch, or 16 pixels at 96 dpi.
  // There is no fallback here, unlike in the constructor that takes a name.
  Font(const FontFamily* family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint) {
    SetStatus(GdipCreateFont(family ? family->native : nullptr, emSize, style, unit, &native));
  }
  Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
       const FontCollection* collection = nullptr) {
    (void)collection;
    GpFontFamily* family = nullptr;
    // An unknown name falls back to the generic sans serif family. The failed lookup is not
    // recorded, so Ok does not prove that the requested face is in use; GetFamily shows which one
    // is.
    if (GdipCreateFontFamilyFromName(familyName, nullptr, &family) != Ok) GdipGetGenericFontFamilySansSerif(&family);
    SetStatus(GdipCreateFont(family, emSize, style, unit, &native));
    // The family handle belongs to this constructor, so it is released whether or not the font
    // could be made.
    GdipDeleteFontFamily(family);
  }
  ~Font() { GdipDeleteFont(native); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  Font* Clone() const {
    GpFont* c = nullptr;
    if (SetStatus(GdipCloneFont(native, &c)) != Ok) return nullptr;
    return new Font(c);
  }
  BOOL IsAvailable() const { return native != nullptr; }
  REAL GetSize() const {
    REAL v = 0;
    SetStatus(GdipGetFontSize(native, &v));
    return v;
  }
  INT GetStyle() const {
    INT v = 0;
    SetStatus(GdipGetFontStyle(native, &v));
    return v;
  }
  Unit GetUnit() const {
    Unit u = UnitPoint;
    SetStatus(GdipGetFontUnit(native, &u));
    return u;
  }
  // Replaces the contents of the caller's family object. The status is recorded in this font, not
  // in the family.
  Status GetFamily(FontFamily* family) const {
    if (!family) return SetStatus(InvalidParameter);
    GdipDeleteFontFamily(family->native);
    // Cleared before the next call so that a failure cannot leave the deleted handle in place for
    // the family's destructor to delete again.
    family->native = nullptr;
    return SetStatus(GdipGetFamily(native, &family->native));
  }
  REAL GetHeight(const Graphics* graphics) const;
  // Gives the line spacing in pixels at this resolution, without needing a Graphics object.
  REAL GetHeight(REAL dpi) const {
    REAL h = 0;
    SetStatus(GdipGetFontHeightGivenDPI(native, dpi, &h));
    return h;
  }
  GpFont* native = nullptr;

 private:
  explicit Font(GpFont* f) : native(f) {}
};

class StringFormat : public GdiplusBase {
 public:
  explicit StringFormat(INT flags = 0, LANGID language = 0) {
    SetStatus(GdipCreateStringFormat(flags, language, &native));
  }
  // Copies through a pointer because the copy constructor is deleted. Clone relies on this
  // overload.
  StringFormat(const StringFormat* format) {
    SetStatus(GdipCloneStringFormat(format ? format->native : nullptr, &native));
  }
  ~StringFormat() { GdipDeleteStringFormat(native); }
  StringFormat(const StringFormat&) = delete;
  StringFormat& operator=(const StringFormat&) = delete;
  static const StringFormat* GenericDefault() {
    static StringFormat* f = [] {
      // The cast selects the private handle constructor, which makes no native call. A bare
      // nullptr would fit both pointer constructors and not compile. The next call then fills the
      // handle.
      auto* s = new StringFormat(static_cast<GpStringFormat*>(nullptr));
      GdipStringFormatGetGenericDefault(&s->native);
      return s;
    }();
    // Shared by all callers and never deleted. It is const for that reason: Clone it and change
    // the copy.
    return f;
  }
  static const StringFormat* GenericTypographic() {
    static StringFormat* f = [] {
      auto* s = new StringFormat(static_cast<GpStringFormat*>(nullptr));
      GdipStringFormatGetGenericTypographic(&s->native);
      return s;
    }();
    return f;
  }
  // Returns an object even when copying fails. The error is then stored in the new object, so call
  // GetLastStatus on the result instead of testing for null.
  StringFormat* Clone() const { return new StringFormat(this); }
  Status SetFormatFlags(INT flags) { return SetStatus(GdipSetStringFormatFlags(native, flags)); }
  INT GetFormatFlags() const {
    INT v = 0;
    SetStatus(GdipGetStringFormatFlags(native, &v));
    return v;
  }
  Status SetAlignment(StringAlignment a) { return SetStatus(GdipSetStringFormatAlign(native, a)); }
  StringAlignment GetAlignment() const {
    StringAlignment a = StringAlignmentNear;
    SetStatus(GdipGetStringFormatAlign(native, &a));
    return a;
  }
  Status SetLineAlignment(StringAlignment a) { return SetStatus(GdipSetStringFormatLineAlign(native, a)); }
  StringAlignment GetLineAlignment() const {
    StringAlignment a = StringAlignmentNear;
    SetStatus(GdipGetStringFormatLineAlign(native, &a));
    return a;
  }
  Status SetTrimming(StringTrimming t) { return SetStatus(GdipSetStringFormatTrimming(native, t)); }
  StringTrimming GetTrimming() const {
    StringTrimming t = StringTrimmingNone;
    SetStatus(GdipGetStringFormatTrimming(native, &t));
    return t;
  }
  // The flat function takes a plain INT, hence the cast.
  Status SetHotkeyPrefix(HotkeyPrefix p) { return SetStatus(GdipSetStringFormatHotkeyPrefix(native, INT(p))); }
  GpStringFormat* native = nullptr;

 private:
  explicit StringFormat(GpStringFormat* f) : native(f) {}
};

// ---- paths and regions ----
class GraphicsPath : public GdiplusBase {
 public:
  explicit GraphicsPath(FillMode mode = FillModeAlternate) { SetStatus(GdipCreatePath(mode, &native)); }
  ~GraphicsPath() { GdipDeletePath(native); }
  GraphicsPath(const GraphicsPath&) = delete;
  GraphicsPath& operator=(const GraphicsPath&) = delete;
  GraphicsPath* Clone() const {
    GpPath* c = nullptr;
    if (SetStatus(GdipClonePath(native, &c)) != Ok) return nullptr;
    return new GraphicsPath(c);
  }
  // Empties the path and sets the fill mode back to alternate, so a winding path needs SetFillMode
  // again.
  Status Reset() { return SetStatus(GdipResetPath(native)); }
  FillMode GetFillMode() const {
    FillMode m = FillModeAlternate;
    SetStatus(GdipGetPathFillMode(native, &m));
    return m;
  }
  Status SetFillMode(FillMode m) { return SetStatus(GdipSetPathFillMode(native, m)); }
  INT GetPointCount() const {
    INT n = 0;
    SetStatus(GdipGetPointCount(native, &n));
    return n;
  }
  Status StartFigure() { return SetStatus(GdipStartPathFigure(native)); }
  // Joins the last point to the first. After AddLine(0,0, 10,0) and AddLine(10,10, 0,10), the side
  // from (10,0) to (10,10) is already there, and closing adds the one from (0,10) to (0,0).
  Status CloseFigure() { return SetStatus(GdipClosePathFigure(native)); }
  Status CloseAllFigures() { return SetStatus(GdipClosePathFigures(native)); }
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2) { return SetStatus(GdipAddPathLine(native, x1, y1, x2, y2)); }
  // Coordinates must be all INT or all REAL; a mixed call matches neither overload better and does
  // not compile.
  Status AddLine(INT x1, INT y1, INT x2, INT y2) { return SetStatus(GdipAddPathLineI(native, x1, y1, x2, y2)); }
  Status AddLine(const PointF& a, const PointF& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
  Status AddLine(const Point& a, const Point& b) { return AddLine(a.X, a.Y, b.X, b.Y); }
  Status AddLines(const PointF* points, INT count) { return SetStatus(GdipAddPathLine2(native, points, count)); }
  // The rectangle bounds the whole ellipse, and angles are degrees clockwise from the positive x
  // axis. AddArc(0, 0, 20, 20, 180, 90) runs from (0, 10) to (10, 0), the upper left corner of a
  // rounded box.
  Status AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
    return SetStatus(GdipAddPathArc(native, x, y, w, h, start, sweep));
  }
  Status AddArc(INT x, INT y, INT w, INT h, REAL start, REAL sweep) {
    return SetStatus(GdipAddPathArcI(native, x, y, w, h, start, sweep));
  }
  Status AddArc(const RectF& r, REAL start, REAL sweep) { return AddArc(r.X, r.Y, r.Width, r.Height, start, sweep); }
  Status AddArc(const Rect& r, REAL start, REAL sweep) { return AddArc(r.X, r.Y, r.Width, r.Height, start, sweep); }
  Status AddBezier(REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4, REAL y4) {
    return SetStatus(GdipAddPathBezier(native, x1, y1, x2, y2, x3, y3, x4, y4));
  }
  Status AddBezier(const PointF& a, const PointF& b, const PointF& c, const PointF& d) {
    return AddBezier(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y);
  }
  Status AddRectangle(const RectF& r) { return SetStatus(GdipAddPathRectangle(native, r.X, r.Y, r.Width, r.Height)); }
  Status AddRectangle(const Rect& r) { return SetStatus(GdipAddPathRectangleI(native, r.X, r.Y, r.Width, r.Height)); }
  Status AddEllipse(REAL x, REAL y, REAL w, REAL h) { return SetStatus(GdipAddPathEllipse(native, x, y, w, h)); }
  Status AddEllipse(INT x, INT y, INT w, INT h) { return SetStatus(GdipAddPathEllipseI(native, x, y, w, h)); }
  Status AddEllipse(const RectF& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
  Status AddEllipse(const Rect& r) { return AddEllipse(r.X, r.Y, r.Width, r.Height); }
  Status AddPolygon(const PointF* points, INT count) { return SetStatus(GdipAddPathPolygon(native, points, count)); }
  // With connect TRUE, the first figure of the added path continues the last open figure here;
  // otherwise it starts a new one.
  Status AddPath(const GraphicsPath* path, BOOL connect) {
    return SetStatus(GdipAddPathPath(native, path ? path->native : nullptr, connect));
  }
  // Adds glyph outlines. A length of -1 means the text ends at its terminating zero. The em size
  // is in the units of the path, not in points.
  Status AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize, const RectF& layout,
                   const StringFormat* format) {
    return SetStatus(GdipAddPathString(native, text, length, family ? family->native : nullptr, style, emSize, &layout,
                                       format ? format->native : nullptr));
  }
  Status AddString(const WCHAR* text, INT length, const FontFamily* family, INT style, REAL emSize,
                   const PointF& origin, const StringFormat* format) {
    // Zero width and height set no limits, so the text is placed at the origin without wrapping.
    RectF layout(origin.X, origin.Y, 0, 0);
    return AddString(text, length, family, style, emSize, layout, format);
  }
  Status GetBounds(RectF* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const {
    return SetStatus(
        GdipGetPathWorldBounds(native, bounds, matrix ? matrix->native : nullptr, pen ? pen->native : nullptr));
  }
  Status GetBounds(Rect* bounds, const Matrix* matrix = nullptr, const Pen* pen = nullptr) const {
    RectF f;
    Status s = GetBounds(&f, matrix, pen);
    // The casts cut toward zero, and only the sizes are rounded. Bounds of (10.7, 3.2, 20.6, 5.4)
    // become (10, 3, 21, 5). Use the RectF overload where the exact edges matter.
    if (bounds) *bounds = Rect(INT(f.X), INT(f.Y), INT(f.Width + 0.5f), INT(f.Height + 0.5f));
    return s;
  }
  Status Transform(const Matrix* matrix) {
    return SetStatus(GdipTransformPath(native, matrix ? matrix->native : nullptr));
  }
  // Replaces the path by the outline of its stroke with this pen, so Clone it first if the
  // original is still needed. A smaller flatness follows curves more closely with more points.
  Status Widen(const Pen* pen, const Matrix* matrix = nullptr, REAL flatness = 0.25f) {
    return SetStatus(GdipWidenPath(native, pen ? pen->native : nullptr, matrix ? matrix->native : nullptr, flatness));
  }
  BOOL IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const {
    (void)g;
    BOOL r = FALSE;
    SetStatus(GdipIsVisiblePathPoint(native, x, y, nullptr, &r));
    return r;
  }
  BOOL IsVisible(INT x, INT y, const Graphics* g = nullptr) const { return IsVisible(REAL(x), REAL(y), g); }
  GpPath* native = nullptr;

 private:
  explicit GraphicsPath(GpPath* p) : native(p) {}
};

// Placed after GraphicsPath, whose native field it reads; inline allows the header to be included
// in several source files.
inline PathGradientBrush::PathGradientBrush(const GraphicsPath* path) {
  SetStatus(GdipCreatePathGradientFromPath(path ? path->native : nullptr, &native));
}

class Region : public GdiplusBase {
 public:
  // A new region is infinite, not empty. To collect shapes with Union, call MakeEmpty first,
  // because an infinite region stays infinite under Union.
  Region() { SetStatus(GdipCreateRegion(&native)); }
  explicit Region(const RectF& r) { SetStatus(GdipCreateRegionRect(&r, &native)); }
  explicit Region(const Rect& r) { SetStatus(GdipCreateRegionRectI(&r, &native)); }
  explicit Region(const GraphicsPath* path) { SetStatus(GdipCreateRegionPath(path ? path->native : nullptr, &native)); }
  // The HRGN is only read to build the region and stays with the caller.
  explicit Region(HRGN hrgn) { SetStatus(GdipCreateRegionHrgn(hrgn, &native)); }
  static Region* FromHRGN(HRGN hrgn) { return new Region(hrgn); }
  ~Region() { GdipDeleteRegion(native); }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  Region* Clone() const {
    GpRegion* c = nullptr;
    if (SetStatus(GdipCloneRegion(native, &c)) != Ok) return nullptr;
    Region* r = new Region(c);
    return r;
  }
  Status MakeInfinite() { return SetStatus(GdipSetInfinite(native)); }
  Status MakeEmpty() { return SetStatus(GdipSetEmpty(native)); }
  // The combine methods store the result in this region and leave the operand as it is. Integer
  // and float rectangles go straight to the flat functions, while paths and regions share the two
  // private helpers below.
  Status Intersect(const Rect& r) { return SetStatus(GdipCombineRegionRectI(native, &r, CombineModeIntersect)); }
  Status Intersect(const RectF& r) { return SetStatus(GdipCombineRegionRect(native, &r, CombineModeIntersect)); }
  Status Intersect(const GraphicsPath* p) { return CombinePath(p, CombineModeIntersect); }
  Status Intersect(const Region* r) { return CombineRegion(r, CombineModeIntersect); }
  Status Union(const Rect& r) { return SetStatus(GdipCombineRegionRectI(native, &r, CombineModeUnion)); }
  Status Union(const RectF& r) { return SetStatus(GdipCombineRegionRect(native, &r, CombineModeUnion)); }
  Status Union(const GraphicsPath* p) { return CombinePath(p, CombineModeUnion); }
  Status Union(const Region* r) { return CombineRegion(r, CombineModeUnion); }
  Status Xor(const Rect& r) { return SetStatus(GdipCombineRegionRectI(native, &r, CombineModeXor)); }
  Status Xor(const RectF& r) { return SetStatus(GdipCombineRegionRect(native, &r, CombineModeXor)); }
  Status Xor(const GraphicsPath* p) { return CombinePath(p, CombineModeXor); }
  Status Xor(const Region* r) { return CombineRegion(r, CombineModeXor); }
  // Keeps what lies in this region but not in the operand; Complement keeps the reverse. If this
  // region spans x from 0 to 10 and the operand 5 to 15, Exclude leaves 0 to 5, Complement leaves
  // 10 to 15, and Xor leaves both pieces.
  Status Exclude(const Rect& r) { return SetStatus(GdipCombineRegionRectI(native, &r, CombineModeExclude)); }
  Status Exclude(const RectF& r) { return SetStatus(GdipCombineRegionRect(native, &r, CombineModeExclude)); }
  Status Exclude(const GraphicsPath* p) { return CombinePath(p, CombineModeExclude); }
  Status Exclude(const Region* r) { return CombineRegion(r, CombineModeExclude); }
  Status Complement(const Rect& r) { return SetStatus(GdipCombineRegionRectI(native, &r, CombineModeComplement)); }
  Status Complement(const RectF& r) { return SetStatus(GdipCombineRegionRect(native, &r, CombineModeComplement)); }
  Status Complement(const GraphicsPath* p) { return CombinePath(p, CombineModeComplement); }
  Status Complement(const Region* r) { return CombineRegion(r, CombineModeComplement); }
  Status Translate(REAL dx, REAL dy) { return SetStatus(GdipTranslateRegion(native, dx, dy)); }
  Status Translate(INT dx, INT dy) { return SetStatus(GdipTranslateRegionI(native, dx, dy)); }
  Status Transform(const Matrix* m) { return SetStatus(GdipTransformRegion(native, m ? m->native : nullptr)); }
  // Graphics is only forward declared in this header, so the methods that need its handle have no
  // body here.
  Status GetBounds(RectF* r, const Graphics* g) const;
  Status GetBounds(Rect* r, const Graphics* g) const;
  BOOL IsEmpty(const Graphics* g) const;
  // The returned HRGN belongs to the caller, who frees it with DeleteObject.
  HRGN GetHRGN(const Graphics* g) const;
  BOOL IsInfinite(const Graphics* g) const;
  BOOL IsVisible(REAL x, REAL y, const Graphics* g = nullptr) const;
  // The integer and point forms all end in the REAL overload; a Point passes through this one on
  // the way.
  BOOL IsVisible(INT x, INT y, const Graphics* g = nullptr) const { return IsVisible(REAL(x), REAL(y), g); }
  BOOL IsVisible(const Point& p, const Graphics* g = nullptr) const { return IsVisible(p.X, p.Y, g); }
  BOOL IsVisible(const PointF& p, const Graphics* g = nullptr) const { return IsVisible(p.X, p.Y, g); }
  BOOL Equals(const Region* r, const Graphics* g) const;
  GpRegion* native = nullptr;

 private:
  explicit Region(GpRegion* r) : native(r) {}
  // Shared by the path overloads of the five combine methods, so the null handling and status
  // recording stay in one place.
  Status CombinePath(const GraphicsPath* p, CombineMode m) {
    return SetStatus(GdipCombineRegionPath(native, p ? p->native : nullptr, m));
  }
  Status CombineRegion(const Region* r, CombineMode m) {
    return SetStatus(GdipCombineRegionRegion(native, r ? r->native : nullptr, m));
  }
};

}  // namespace Gdiplus
