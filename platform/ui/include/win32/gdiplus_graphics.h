// The GDI+ Graphics wrapper: a drawing surface over a DC, a window or an image.
#pragma once

#include "win32/gdiplus_image.h"

namespace Gdiplus {

// Wraps one GDI+ drawing surface: a constructor obtains the native handle from a DC, a window or
// an image, the methods forward to the flat GDI+ functions with that handle, and the destructor
// deletes it. Setters and drawing calls pass the GDI+ result through SetStatus and return it,
// while getters hand it to SetStatus and return the value read, or a preset one if the read fails.
// Smoothing, page unit, transform and clip live in the native object, so each setting affects the
// drawing calls that come after it. GDI+ must be started before an object is built and shut down
// only after it is destroyed.
class Graphics : public GdiplusBase {
 public:
  explicit Graphics(HDC hdc) { SetStatus(GdipCreateFromHDC(hdc, &native)); }
  // icm has no effect: TRUE and FALSE lead to the same call, and the cast to void only quiets the
  // unused parameter warning.
  explicit Graphics(HWND hwnd, BOOL icm = FALSE) {
    (void)icm;
    SetStatus(GdipCreateFromHWND(hwnd, &native));
  }
  // Drawing on this surface changes the image itself. A null image is passed on as a null handle,
  // so the outcome shows in the status and not as a crash here. A literal nullptr argument does
  // not compile, because it fits the DC, window and image constructors equally well.
  explicit Graphics(Image* image) { SetStatus(GdipGetImageGraphicsContext(image ? image->native : nullptr, &native)); }
  ~Graphics() { GdipDeleteGraphics(native); }
  // The destructor deletes native, so a copy holding the same handle would delete it a second
  // time.
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  // The three From functions return a heap object that the caller must delete. They return it even
  // when GDI+ could not create the surface, so a non-null pointer is no proof of success; the
  // status is.
  static Graphics* FromHDC(HDC hdc) { return new Graphics(hdc); }
  static Graphics* FromHWND(HWND hwnd, BOOL icm = FALSE) { return new Graphics(hwnd, icm); }
  static Graphics* FromImage(Image* image) { return new Graphics(image); }

  void Flush(FlushIntention intention = FlushIntentionFlush) { GdipFlush(native, intention); }
  // Until the DC is given back through ReleaseHDC, GDI+ treats the surface as busy and refuses
  // other calls on it. Keep the pair close together, with only plain GDI drawing in between.
  // Returns null if the call fails.
  HDC GetHDC() {
    HDC hdc = nullptr;
    SetStatus(GdipGetDC(native, &hdc));
    return hdc;
  }
  void ReleaseHDC(HDC hdc) { SetStatus(GdipReleaseDC(native, hdc)); }

  // ---- state ----
  Status SetSmoothingMode(SmoothingMode m) { return SetStatus(GdipSetSmoothingMode(native, m)); }
  SmoothingMode GetSmoothingMode() const {
    // Preset to the invalid mode so that a failed read cannot be mistaken for a real setting. The
    // interpolation, compositing quality and pixel offset getters do the same.
    SmoothingMode m = SmoothingModeInvalid;
    SetStatus(GdipGetSmoothingMode(native, &m));
    return m;
  }
  Status SetInterpolationMode(InterpolationMode m) { return SetStatus(GdipSetInterpolationMode(native, m)); }
  InterpolationMode GetInterpolationMode() const {
    InterpolationMode m = InterpolationModeInvalid;
    SetStatus(GdipGetInterpolationMode(native, &m));
    return m;
  }
  Status SetCompositingMode(CompositingMode m) { return SetStatus(GdipSetCompositingMode(native, m)); }
  CompositingMode GetCompositingMode() const {
    // The preset is a real mode here, so a failed read looks like source-over and only the status
    // tells them apart. GetTextRenderingHint has the same property with the system default.
    CompositingMode m = CompositingModeSourceOver;
    SetStatus(GdipGetCompositingMode(native, &m));
    return m;
  }
  Status SetCompositingQuality(CompositingQuality q) { return SetStatus(GdipSetCompositingQuality(native, q)); }
  CompositingQuality GetCompositingQuality() const {
    CompositingQuality q = CompositingQualityInvalid;
    SetStatus(GdipGetCompositingQuality(native, &q));
    return q;
  }
  Status SetTextRenderingHint(TextRenderingHint h) { return SetStatus(GdipSetTextRenderingHint(native, h)); }
  TextRenderingHint GetTextRenderingHint() const {
    TextRenderingHint h = TextRenderingHintSystemDefault;
    SetStatus(GdipGetTextRenderingHint(native, &h));
    return h;
  }
  Status SetPixelOffsetMode(PixelOffsetMode m) { return SetStatus(GdipSetPixelOffsetMode(native, m)); }
  PixelOffsetMode GetPixelOffsetMode() const {
    PixelOffsetMode m = PixelOffsetModeInvalid;
    SetStatus(GdipGetPixelOffsetMode(native, &m));
    return m;
  }
  Status SetPageUnit(Unit u) { return SetStatus(GdipSetPageUnit(native, u)); }
  Unit GetPageUnit() const {
    // World is not a unit the page can be set to, so getting it back points to a failed read.
    Unit u = UnitWorld;
    SetStatus(GdipGetPageUnit(native, &u));
    return u;
  }
  Status SetPageScale(REAL s) { return SetStatus(GdipSetPageScale(native, s)); }
  REAL GetPageScale() const {
    REAL s = 0;
    SetStatus(GdipGetPageScale(native, &s));
    return s;
  }
  REAL GetDpiX() const {
    // Stays 0 if the read fails, as in GetDpiY and GetPageScale, so check the result before
    // dividing by it.
    REAL d = 0;
    SetStatus(GdipGetDpiX(native, &d));
    return d;
  }
  REAL GetDpiY() const {
    REAL d = 0;
    SetStatus(GdipGetDpiY(native, &d));
    return d;
  }
  // Captures the settings, transform and clip together; hand the value to Restore on the same
  // object. Saves nest: after saving a and then b, restoring a also discards b. It is const
  // because the drawing settings themselves do not change.
  GraphicsState Save() const {
    GraphicsState s = 0;
    SetStatus(GdipSaveGraphics(native, &s));
    return s;
  }
  Status Restore(GraphicsState s) { return SetStatus(GdipRestoreGraphics(native, s)); }
  Status Clear(const Color& c) { return SetStatus(GdipGraphicsClear(native, c.GetValue())); }

  // ---- transform ----
  Status SetTransform(const Matrix* m) { return SetStatus(GdipSetWorldTransform(native, m ? m->native : nullptr)); }
  // Fills the matrix the caller supplies instead of creating one, so m must already be a
  // constructed Matrix. GetClip works the same way with its Region.
  Status GetTransform(Matrix* m) const { return SetStatus(GdipGetWorldTransform(native, m ? m->native : nullptr)); }
  Status ResetTransform() { return SetStatus(GdipResetWorldTransform(native)); }
  Status MultiplyTransform(const Matrix* m, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipMultiplyWorldTransform(native, m ? m->native : nullptr, order));
  }
  // With the default prepend order, the step added last acts on the coordinates first. After
  // TranslateTransform(10, 0) and then ScaleTransform(2, 2), starting from the identity, x = 1
  // becomes 1 * 2 + 10 = 12. With append for both it becomes (1 + 10) * 2 = 22.
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipTranslateWorldTransform(native, dx, dy, order));
  }
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipScaleWorldTransform(native, sx, sy, order));
  }
  Status RotateTransform(REAL angle, MatrixOrder order = MatrixOrderPrepend) {
    return SetStatus(GdipRotateWorldTransform(native, angle, order));
  }

  // ---- clip ----
  Status SetClip(const Graphics* g, CombineMode mode = CombineModeReplace) {
    return SetStatus(GdipSetClipGraphics(native, g ? g->native : nullptr, mode));
  }
  Status SetClip(const Rect& r, CombineMode mode = CombineModeReplace) {
    return SetStatus(GdipSetClipRectI(native, r.X, r.Y, r.Width, r.Height, mode));
  }
  Status SetClip(const RectF& r, CombineMode mode = CombineModeReplace) {
    return SetStatus(GdipSetClipRect(native, r.X, r.Y, r.Width, r.Height, mode));
  }
  Status SetClip(const GraphicsPath* p, CombineMode mode = CombineModeReplace) {
    return SetStatus(GdipSetClipPath(native, p ? p->native : nullptr, mode));
  }
  Status SetClip(const Region* r, CombineMode mode = CombineModeReplace) {
    return SetStatus(GdipSetClipRegion(native, r ? r->native : nullptr, mode));
  }
  Status IntersectClip(const Rect& r) { return SetClip(r, CombineModeIntersect); }
  Status IntersectClip(const RectF& r) { return SetClip(r, CombineModeIntersect); }
  Status IntersectClip(const Region* r) { return SetClip(r, CombineModeIntersect); }
  Status ExcludeClip(const Rect& r) { return SetClip(r, CombineModeExclude); }
  Status ExcludeClip(const RectF& r) { return SetClip(r, CombineModeExclude); }
  Status ExcludeClip(const Region* r) { return SetClip(r, CombineModeExclude); }
  Status ResetClip() { return SetStatus(GdipResetClip(native)); }
  Status TranslateClip(REAL dx, REAL dy) { return SetStatus(GdipTranslateClip(native, dx, dy)); }
  // There is no separate integer path: the offsets are converted and go to the same GDI+ call as
  // the REAL overload.
  Status TranslateClip(INT dx, INT dy) { return SetStatus(GdipTranslateClip(native, REAL(dx), REAL(dy))); }
  Status GetClip(Region* r) const { return SetStatus(GdipGetClip(native, r ? r->native : nullptr)); }
  Status GetClipBounds(RectF* r) const { return SetStatus(GdipGetClipBounds(native, r)); }
  BOOL IsClipEmpty() const {
    // A failed query also returns FALSE, so "not empty" is certain only when the status is good.
    BOOL e = FALSE;
    SetStatus(GdipIsClipEmpty(native, &e));
    return e;
  }

  // ---- lines and shapes ----
  Status DrawLine(const Pen* p, REAL x1, REAL y1, REAL x2, REAL y2) {
    return SetStatus(GdipDrawLine(native, PenOf(p), x1, y1, x2, y2));
  }
  // The integer and REAL overloads need arguments of one kind. A mix such as (p, 0, 0, 1.5f, 2)
  // matches neither better and does not compile; the same holds for the rectangle, ellipse and
  // image overloads.
  Status DrawLine(const Pen* p, INT x1, INT y1, INT x2, INT y2) {
    return SetStatus(GdipDrawLineI(native, PenOf(p), x1, y1, x2, y2));
  }
  Status DrawLine(const Pen* p, const PointF& a, const PointF& b) { return DrawLine(p, a.X, a.Y, b.X, b.Y); }
  Status DrawLine(const Pen* p, const Point& a, const Point& b) { return DrawLine(p, a.X, a.Y, b.X, b.Y); }
  // n counts points, not segments: 4 points give 3 joined lines. DrawPolygon also joins the last
  // point to the first, so the same 4 points give 4 edges.
  Status DrawLines(const Pen* p, const PointF* pts, INT n) {
    return SetStatus(GdipDrawLines(native, PenOf(p), pts, n));
  }
  Status DrawLines(const Pen* p, const Point* pts, INT n) {
    return SetStatus(GdipDrawLinesI(native, PenOf(p), pts, n));
  }
  // The box bounds the whole ellipse the arc is cut from, and angles are in degrees, clockwise
  // from the positive x axis. With the box (0, 0, 100, 100), start 0 and sweep 90, the arc runs
  // from (100, 50) to (50, 100).
  Status DrawArc(const Pen* p, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
    return SetStatus(GdipDrawArc(native, PenOf(p), x, y, w, h, start, sweep));
  }
  Status DrawArc(const Pen* p, const RectF& r, REAL start, REAL sweep) {
    return DrawArc(p, r.X, r.Y, r.Width, r.Height, start, sweep);
  }
  // The curve starts at a and ends at d; b and c only pull it and are normally not on it.
  Status DrawBezier(const Pen* p, const PointF& a, const PointF& b, const PointF& c, const PointF& d) {
    return SetStatus(GdipDrawBezier(native, PenOf(p), a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y));
  }
  Status DrawRectangle(const Pen* p, REAL x, REAL y, REAL w, REAL h) {
    return SetStatus(GdipDrawRectangle(native, PenOf(p), x, y, w, h));
  }
  // The outline includes the far edge, the fill does not. With a one-pixel pen and default
  // settings, x = 0 and w = 10 draw columns 0 to 10, while FillRectangle with the same numbers
  // covers 0 to 9.
  Status DrawRectangle(const Pen* p, INT x, INT y, INT w, INT h) {
    return SetStatus(GdipDrawRectangleI(native, PenOf(p), x, y, w, h));
  }
  Status DrawRectangle(const Pen* p, const RectF& r) { return DrawRectangle(p, r.X, r.Y, r.Width, r.Height); }
  Status DrawRectangle(const Pen* p, const Rect& r) { return DrawRectangle(p, r.X, r.Y, r.Width, r.Height); }
  Status DrawEllipse(const Pen* p, REAL x, REAL y, REAL w, REAL h) {
    return SetStatus(GdipDrawEllipse(native, PenOf(p), x, y, w, h));
  }
  Status DrawEllipse(const Pen* p, INT x, INT y, INT w, INT h) {
    return SetStatus(GdipDrawEllipseI(native, PenOf(p), x, y, w, h));
  }
  Status DrawEllipse(const Pen* p, const RectF& r) { return DrawEllipse(p, r.X, r.Y, r.Width, r.Height); }
  Status DrawEllipse(const Pen* p, const Rect& r) { return DrawEllipse(p, r.X, r.Y, r.Width, r.Height); }
  Status DrawPolygon(const Pen* p, const PointF* pts, INT n) {
    return SetStatus(GdipDrawPolygon(native, PenOf(p), pts, n));
  }
  Status DrawPolygon(const Pen* p, const Point* pts, INT n) {
    return SetStatus(GdipDrawPolygonI(native, PenOf(p), pts, n));
  }
  Status DrawPath(const Pen* p, const GraphicsPath* path) {
    return SetStatus(GdipDrawPath(native, PenOf(p), path ? path->native : nullptr));
  }
  Status FillRectangle(const Brush* b, REAL x, REAL y, REAL w, REAL h) {
    return SetStatus(GdipFillRectangle(native, BrushOf(b), x, y, w, h));
  }
  Status FillRectangle(const Brush* b, INT x, INT y, INT w, INT h) {
    return SetStatus(GdipFillRectangleI(native, BrushOf(b), x, y, w, h));
  }
  Status FillRectangle(const Brush* b, const RectF& r) { return FillRectangle(b, r.X, r.Y, r.Width, r.Height); }
  Status FillRectangle(const Brush* b, const Rect& r) { return FillRectangle(b, r.X, r.Y, r.Width, r.Height); }
  Status FillEllipse(const Brush* b, REAL x, REAL y, REAL w, REAL h) {
    return SetStatus(GdipFillEllipse(native, BrushOf(b), x, y, w, h));
  }
  Status FillEllipse(const Brush* b, INT x, INT y, INT w, INT h) {
    return SetStatus(GdipFillEllipseI(native, BrushOf(b), x, y, w, h));
  }
  Status FillEllipse(const Brush* b, const RectF& r) { return FillEllipse(b, r.X, r.Y, r.Width, r.Height); }
  Status FillEllipse(const Brush* b, const Rect& r) { return FillEllipse(b, r.X, r.Y, r.Width, r.Height); }
  // The alternate mode leaves areas enclosed an even number of times unfilled, which shows where a
  // polygon crosses itself. FillPath takes no mode because the path carries its own.
  Status FillPolygon(const Brush* b, const PointF* pts, INT n, FillMode mode = FillModeAlternate) {
    return SetStatus(GdipFillPolygon(native, BrushOf(b), pts, n, mode));
  }
  Status FillPolygon(const Brush* b, const Point* pts, INT n, FillMode mode = FillModeAlternate) {
    return SetStatus(GdipFillPolygonI(native, BrushOf(b), pts, n, mode));
  }
  Status FillPath(const Brush* b, const GraphicsPath* path) {
    return SetStatus(GdipFillPath(native, BrushOf(b), path ? path->native : nullptr));
  }
  Status FillRegion(const Brush* b, const Region* r) {
    return SetStatus(GdipFillRegion(native, BrushOf(b), r ? r->native : nullptr));
  }

  // ---- pictures ----
  Status DrawImage(Image* image, REAL x, REAL y) { return SetStatus(GdipDrawImage(native, ImageOf(image), x, y)); }
  Status DrawImage(Image* image, INT x, INT y) { return SetStatus(GdipDrawImageI(native, ImageOf(image), x, y)); }
  Status DrawImage(Image* image, const PointF& p) { return DrawImage(image, p.X, p.Y); }
  Status DrawImage(Image* image, const Point& p) { return DrawImage(image, p.X, p.Y); }
  Status DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h) {
    return SetStatus(GdipDrawImageRect(native, ImageOf(image), x, y, w, h));
  }
  Status DrawImage(Image* image, INT x, INT y, INT w, INT h) {
    return SetStatus(GdipDrawImageRectI(native, ImageOf(image), x, y, w, h));
  }
  Status DrawImage(Image* image, const RectF& r) { return DrawImage(image, r.X, r.Y, r.Width, r.Height); }
  Status DrawImage(Image* image, const Rect& r) { return DrawImage(image, r.X, r.Y, r.Width, r.Height); }
  // A part of the picture at (x, y) in its own size.
  Status DrawImage(Image* image, REAL x, REAL y, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit) {
    // GDI+ wants the destination rectangle before the source one, and sw and sh serve as the size
    // of both. For x = 5, y = 6 and source (10, 20, 30, 40) the destination is (5, 6, 30, 40). The
    // source is measured in unit, the destination in the page's own units.
    return SetStatus(
        GdipDrawImageRectRect(native, ImageOf(image), x, y, sw, sh, sx, sy, sw, sh, unit, nullptr, nullptr, nullptr));
  }
  Status DrawImage(Image* image, INT x, INT y, INT sx, INT sy, INT sw, INT sh, Unit unit) {
    return SetStatus(
        GdipDrawImageRectRectI(native, ImageOf(image), x, y, sw, sh, sx, sy, sw, sh, unit, nullptr, nullptr, nullptr));
  }
  // The picture is stretched when dst and the source part differ in size. A null attributes
  // pointer means no colour adjustment, and data is handed unchanged to callback, which can stop
  // the drawing.
  Status DrawImage(Image* image, const RectF& dst, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                   const ImageAttributes* attributes = nullptr, DrawImageAbort callback = nullptr,
                   void* data = nullptr) {
    return SetStatus(GdipDrawImageRectRect(native, ImageOf(image), dst.X, dst.Y, dst.Width, dst.Height, sx, sy, sw, sh,
                                           unit, attributes ? attributes->native : nullptr, callback, data));
  }
  Status DrawImage(Image* image, const Rect& dst, INT sx, INT sy, INT sw, INT sh, Unit unit,
                   const ImageAttributes* attributes = nullptr, DrawImageAbort callback = nullptr,
                   void* data = nullptr) {
    return SetStatus(GdipDrawImageRectRectI(native, ImageOf(image), dst.X, dst.Y, dst.Width, dst.Height, sx, sy, sw, sh,
                                            unit, attributes ? attributes->native : nullptr, callback, data));
  }
  Status DrawImage(Image* image, const RectF& dst, const RectF& src, Unit unit,
                   const ImageAttributes* attributes = nullptr) {
    return DrawImage(image, dst, src.X, src.Y, src.Width, src.Height, unit, attributes);
  }

  // ---- text ----
  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                    const Brush* brush) {
    return SetStatus(GdipDrawString(native, text, length, font ? font->native : nullptr, &layout,
                                    format ? format->native : nullptr, BrushOf(brush)));
  }
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush) {
    RectF layout(origin.X, origin.Y, 0, 0);
    return DrawString(text, length, font, layout, nullptr, brush);
  }
  Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const StringFormat* format,
                    const Brush* brush) {
    // A zero width and height mean no limit, so the text is neither wrapped nor clipped to a box.
    // Alignment in format then works around the point itself: centred text is centred on origin.X.
    RectF layout(origin.X, origin.Y, 0, 0);
    return DrawString(text, length, font, layout, format, brush);
  }
  // Use the same font, layout and format as for the DrawString it prepares, or the box will not
  // match the drawn text. The two counters are optional and are passed on as null when not wanted.
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                       RectF* box, INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) const {
    return SetStatus(GdipMeasureString(native, text, length, font ? font->native : nullptr, &layout,
                                       format ? format->native : nullptr, box, codepointsFitted, linesFilled));
  }
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin, RectF* box) const {
    RectF layout(origin.X, origin.Y, 0, 0);
    return MeasureString(text, length, font, layout, nullptr, box);
  }
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                       const StringFormat* format, RectF* box) const {
    RectF layout(origin.X, origin.Y, 0, 0);
    return MeasureString(text, length, font, layout, format, box);
  }
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, RectF* box) const {
    return MeasureString(text, length, font, layout, nullptr, box);
  }

  // Set to null before a constructor body runs, so it has a defined value even if creation fails.
  // It is public because the Bitmap, Font and Region functions below read it; this object owns it,
  // so nobody else may delete it.
  GpGraphics* native = nullptr;

 private:
  // These helpers turn a null wrapper into a null handle, so the drawing methods never dereference
  // a missing pen, brush or image and leave the refusal to GDI+.
  static GpPen* PenOf(const Pen* p) { return p ? p->native : nullptr; }
  static GpBrush* BrushOf(const Brush* b) { return b ? b->native : nullptr; }
  static GpImage* ImageOf(Image* i) { return i ? i->native : nullptr; }
};

// This and the functions below belong to other classes but read Graphics::native, so their bodies
// can only stand after Graphics is complete.
inline Bitmap::Bitmap(INT width, INT height, Graphics* target) {
  SetStatus(GdipCreateBitmapFromGraphics(width, height, target ? target->native : nullptr, &native));
}

inline REAL Font::GetHeight(const Graphics* graphics) const {
  REAL h = 0;
  SetStatus(GdipGetFontHeight(native, graphics ? graphics->native : nullptr, &h));
  return h;
}

// The surface supplies the transform and resolution needed to work out the region's device
// coordinates, so the same region can give different bounds on different surfaces.
inline Status Region::GetBounds(RectF* r, const Graphics* g) const {
  return SetStatus(GdipGetRegionBounds(native, g ? g->native : nullptr, r));
}
inline Status Region::GetBounds(Rect* r, const Graphics* g) const {
  RectF f;
  Status s = GetBounds(&f, g);
  // INT() cuts each field toward zero on its own: (1.5, 2, 3.9, 4) becomes (1, 2, 3, 4). A null r
  // skips the copy, and the status is still returned.
  if (r) *r = Rect(INT(f.X), INT(f.Y), INT(f.Width), INT(f.Height));
  return s;
}
// A GDI region of the same area (null for an infinite region); the caller deletes it.
inline HRGN Region::GetHRGN(const Graphics* g) const {
  HRGN h = nullptr;
  // h also stays null if the call fails, so check the status before reading null as an infinite
  // region.
  SetStatus(GdipGetRegionHRgn(native, g ? g->native : nullptr, &h));
  return h;
}
inline BOOL Region::IsEmpty(const Graphics* g) const {
  // Preset to FALSE, so a failed query answers "no", here and in IsInfinite, IsVisible and Equals.
  // A caller that acts on FALSE should look at the status too.
  BOOL r = FALSE;
  SetStatus(GdipIsEmptyRegion(native, g ? g->native : nullptr, &r));
  return r;
}
inline BOOL Region::IsInfinite(const Graphics* g) const {
  BOOL r = FALSE;
  SetStatus(GdipIsInfiniteRegion(native, g ? g->native : nullptr, &r));
  return r;
}
inline BOOL Region::IsVisible(REAL x, REAL y, const Graphics* g) const {
  BOOL r = FALSE;
  SetStatus(GdipIsVisibleRegionPoint(native, x, y, g ? g->native : nullptr, &r));
  return r;
}
// Compares the areas as they fall on g, not the way the two regions were built.
inline BOOL Region::Equals(const Region* other, const Graphics* g) const {
  BOOL r = FALSE;
  SetStatus(GdipIsEqualRegion(native, other ? other->native : nullptr, g ? g->native : nullptr, &r));
  return r;
}

}  // namespace Gdiplus
