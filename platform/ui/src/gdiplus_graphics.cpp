// GDI+ start-up and the Graphics object: state, transforms, clipping and drawing with a QPainter
// on a DC's target or on an image.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "gdiplus_internal.h"
#include "zr_ui.h"

namespace Gdiplus {

namespace {
// Atomic, so start-ups on several threads get different tokens. The first one handed out is 1.
std::atomic<ULONG_PTR> g_gpTokens{0};
}  // namespace

Status WINAPI GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3) return UnsupportedGdiplusVersion;
  // A caller who suppresses the background thread expects hook functions back, which needs
  // somewhere to put them.
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  // Fonts and image codecs need the user-interface layer.
  if (!QCoreApplication::instance() && !zr::ui::Initialize()) return GenericError;
  // Both hook pointers are null, so a caller gets no functions to call.
  if (output) *output = GdiplusStartupOutput{nullptr, nullptr};
  *token = ++g_gpTokens;
  return Ok;
}

// Start-up ties no resource to the token, so there is nothing to undo; the user-interface layer
// stays up.
void WINAPI GdiplusShutdown(ULONG_PTR) {}

GpGraphics::~GpGraphics() {
  // Set only for graphics made from a window, whose DC was obtained with GetDC and has to be given
  // back. A DC passed in by the caller is left alone.
  if (ownedDcWindow) ReleaseDC(ownedDcWindow, hdc);
}

QImage* GpGraphics::Target() const {
  // The pixels belong to the image or the DC, not to the graphics. The result can be null, so
  // callers have to check it.
  if (image) return &image->image;
  return dc ? dc->Target() : nullptr;
}

// An image counts as 96 dpi whatever resolution it carries itself; otherwise the screen decides.
double GpGraphics::Dpi() const { return image ? 96 : ScreenDpi(); }

QTransform GpGraphics::Page() const {
  // Works out how many device pixels one page unit covers. At 96 dpi a point is 96/72 = 1.333
  // pixels, a document unit 0.32 and a millimetre about 3.78. Units not listed, such as pixels,
  // stay at 1.
  double k = 1;
  const double dpi = Dpi();
  switch (s.pageUnit) {
    case UnitPoint:
      k = dpi / 72;
      break;
    case UnitInch:
      k = dpi;
      break;
    case UnitDocument:
      k = dpi / 300;
      break;
    case UnitMillimeter:
      k = dpi / 25.4;
      break;
    default:
      break;
  }
  // The page scale applies on top of every unit, pixels included: points at scale 2 and 96 dpi
  // give 2.667 pixels each.
  k *= s.pageScale;
  return QTransform::fromScale(k, k);
}

void GpGraphics::Setup(QPainter& p, bool shape) const {
  // Carries the stored state over to a painter. shape is true for strokes and fills, and false for
  // pictures and clearing, which must not get the half-pixel shift.
  bool smooth = s.smoothing == SmoothingModeAntiAlias || s.smoothing == SmoothingModeHighQuality ||
                s.smoothing == SmoothingModeAntiAlias8x8;
  p.setRenderHint(QPainter::Antialiasing, smooth);
  p.setRenderHint(QPainter::SmoothPixmapTransform, s.interpolation != InterpolationModeNearestNeighbor);
  // Source replaces the pixels, alpha included, where SourceOver blends with what is there.
  p.setCompositionMode(s.compositing == CompositingModeSourceCopy ? QPainter::CompositionMode_Source
                                                                  : QPainter::CompositionMode_SourceOver);
  // The clip is in device coordinates, and Qt reads a clip in the transform in force when it is
  // set, so it has to come before the world and page transform. Intersecting keeps a clip the
  // painter already has.
  if (s.clipped) {
    if (s.clip.usesPath)
      p.setClipPath(s.clip.path, Qt::IntersectClip);
    else
      p.setClipRegion(s.clip.rects, Qt::IntersectClip);
  }
  QTransform t = WorldToDevice();
  // GDI+ puts pixel centres on whole coordinates unless the pixel offset is half; Qt puts edges
  // there, and its aliased rasteriser already covers the pixels GDI+ does.
  if (shape && smooth && s.pixelOffset != PixelOffsetModeHalf && s.pixelOffset != PixelOffsetModeHighQuality)
    t = t * QTransform::fromTranslate(0.5, 0.5);
  // Combines with the transform already on the painter instead of replacing it. The half pixel was
  // multiplied in last, so it is half a device pixel at any scale: scaled by 2, (3,3) lands on
  // (6.5,6.5).
  p.setTransform(t, true);
}

}  // namespace Gdiplus

using namespace Gdiplus;

namespace {

GpStatus gpNewOnDc(HDC hdc, HWND owned, GpGraphics** graphics) {
  auto dc = zr::ui::DcOf(hdc);
  if (!dc) {
    // No graphics exists yet whose destructor could release the window's DC, so it is released
    // here.
    if (owned) ReleaseDC(owned, hdc);
    return OutOfMemory;  // what GDI+ answers for a bad DC
  }
  auto* g = new GpGraphics;
  g->hdc = hdc;
  g->dc = std::move(dc);
  // From here on the destructor releases the DC when owned is set; a null owned means the DC
  // remains the caller's.
  g->ownedDcWindow = owned;
  *graphics = g;
  return Ok;
}

template <class P>
QPolygonF gpPolygon(const P* points, INT count) {
  // Serves both integer and floating points. The first point is not repeated at the end, so
  // callers who want a closed shape close the path themselves.
  QPolygonF poly;
  for (INT i = 0; i < count; ++i) poly << QPointF(points[i].X, points[i].Y);
  return poly;
}

GpStatus gpStroke(GpGraphics* g, GpPen* pen, const QPainterPath& path) {
  // Common end of the outline calls: many of them leave the checks of graphics and pen to this
  // line. The pen is converted once, before the painter starts, and the status is the one Draw
  // gives.
  GP_CHECK(g && pen);
  QPen q = pen->ToQPen();
  return g->Draw([&](QPainter& p) { p.strokePath(path, q); });
}

GpStatus gpFill(GpGraphics* g, GpBrush* brush, const QPainterPath& path) {
  // The counterpart of gpStroke for filled shapes. The path's own fill rule decides what counts as
  // inside, so callers set it before coming here.
  GP_CHECK(g && brush);
  QBrush b = brush->ToQBrush();
  return g->Draw([&](QPainter& p) { p.fillPath(path, b); });
}

QPainterPath gpArcPath(QRectF r, REAL start, REAL sweep) {
  QPainterPath path;
  // Moving to the start point first keeps a line from the origin out of the outline. The angles
  // are negated because Qt counts them the other way round.
  path.arcMoveTo(r, -start);
  path.arcTo(r, -start, -sweep);
  return path;
}

}  // namespace

namespace Gdiplus::DllExports {

// ---- making and ending ----
GpStatus WINAPI GdipCreateFromHDC(HDC hdc, GpGraphics** graphics) {
  GP_CHECK(graphics && hdc);
  return gpNewOnDc(hdc, nullptr, graphics);
}
GpStatus WINAPI GdipCreateFromHWND(HWND hwnd, GpGraphics** graphics) {
  GP_CHECK(graphics);
  HDC hdc = GetDC(hwnd);
  if (!hdc) return OutOfMemory;
  // Responsibility for the DC passes on here: gpNewOnDc releases it on failure, and the graphics
  // does so when it is deleted.
  return gpNewOnDc(hdc, hwnd, graphics);
}
GpStatus WINAPI GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  GP_CHECK(image && graphics && !image->Empty());
  // While the image's bits are locked it cannot be drawn on, and no graphics is made.
  if (image->locked) return WrongState;
  auto* g = new GpGraphics;
  // Only the pointer is kept, so the image has to outlive the graphics.
  g->image = image;
  *graphics = g;
  return Ok;
}
GpStatus WINAPI GdipDeleteGraphics(GpGraphics* graphics) {
  GP_CHECK(graphics);
  // A DC that is still lent out must come back through GdipReleaseDC first, otherwise the copied
  // pixels would have no graphics to be written back to.
  if (graphics->lentDc) return ObjectBusy;
  delete graphics;
  return Ok;
}
GpStatus WINAPI GdipFlush(GpGraphics* graphics, FlushIntention) {
  GP_CHECK(graphics);
  // Only a graphics on a DC has anything to do here; on an image the call just returns Ok.
  if (graphics->dc) graphics->dc->Drawn();
  return Ok;
}

// A DC over the graphics' pixels: the graphics' own DC, or a memory DC over a copy of its image
// that ReleaseDC writes back.
GpStatus WINAPI GdipGetDC(GpGraphics* graphics, HDC* hdc) {
  GP_CHECK(graphics && hdc);
  // One DC at a time: lentDc marks the loan and also blocks deleting the graphics until it is
  // returned.
  if (graphics->lentDc) return ObjectBusy;
  if (graphics->dc) {
    *hdc = graphics->hdc;
    // The graphics' own DC is lent directly, so nothing needs copying back later.
    graphics->lentDc = graphics->hdc;
    return Ok;
  }
  HDC mem = CreateCompatibleDC(nullptr);
  auto bm = std::make_shared<zr::ui::GdiBitmap>();
  // The copy has no alpha, and what GDI draws on it shows in the image only after GdipReleaseDC.
  bm->image = graphics->image->image.convertToFormat(QImage::Format_RGB32);
  HBITMAP hbm = win32::HandleNew<HBITMAP>(std::move(bm));
  SelectObject(mem, hbm);
  graphics->lentDc = mem;
  *hdc = mem;
  return Ok;
}
GpStatus WINAPI GdipReleaseDC(GpGraphics* graphics, HDC hdc) {
  // Only the DC that was lent is accepted, so a second release of the same one is refused once
  // lentDc is cleared.
  GP_CHECK(graphics && hdc && hdc == graphics->lentDc);
  graphics->lentDc = nullptr;
  // The graphics' own DC stays in use and must not be deleted below.
  if (graphics->dc) return Ok;
  auto dc = zr::ui::DcOf(hdc);
  if (dc && dc->bitmapObject) {
    QImage& target = graphics->image->image;
    // Brings the RGB32 copy back to the image's own format, so that drawing through GDI does not
    // change the format.
    QImage back = dc->bitmapObject->image.convertToFormat(target.format());
    if (target.hasAlphaChannel()) {
      // GDI leaves alpha alone: keep the picture's alpha, take the colours.
      for (int y = 0; y < target.height() && y < back.height(); ++y)
        for (int x = 0; x < target.width() && x < back.width(); ++x) {
          // A pixel with alpha 128 that GDI painted red becomes red with alpha 128, and a fully
          // transparent one stays transparent. The loops stop at the smaller of the two sizes.
          QColor c = back.pixelColor(x, y);
          c.setAlpha(target.pixelColor(x, y).alpha());
          target.setPixelColor(x, y, c);
        }
    } else {
      target = back;
    }
  }
  // The handle has to be read while the DC still exists. The DC goes first, because GDI does not
  // delete a bitmap that is still selected into one.
  HGDIOBJ bm = dc ? static_cast<HGDIOBJ>(dc->bitmap) : nullptr;
  DeleteDC(hdc);
  if (bm) DeleteObject(bm);
  return Ok;
}

// ---- state ----
#define GP_STATE(Set, Get, Type, field)                \
  GpStatus WINAPI Set(GpGraphics* graphics, Type v) {  \
    GP_CHECK(graphics);                                \
    graphics->s.field = v;                             \
    return Ok;                                         \
  }                                                    \
  GpStatus WINAPI Get(GpGraphics* graphics, Type* v) { \
    GP_CHECK(graphics&& v);                            \
    *v = graphics->s.field;                            \
    return Ok;                                         \
  }
// Each line makes a setter and a getter for one field of the state s. Values are stored as given,
// and those that Setup and Page read take effect when they next run. Being part of s, they are
// also covered by save and restore.
GP_STATE(GdipSetSmoothingMode, GdipGetSmoothingMode, SmoothingMode, smoothing)
GP_STATE(GdipSetInterpolationMode, GdipGetInterpolationMode, InterpolationMode, interpolation)
GP_STATE(GdipSetCompositingMode, GdipGetCompositingMode, CompositingMode, compositing)
GP_STATE(GdipSetCompositingQuality, GdipGetCompositingQuality, CompositingQuality, compositingQuality)
GP_STATE(GdipSetTextRenderingHint, GdipGetTextRenderingHint, TextRenderingHint, textHint)
GP_STATE(GdipSetPixelOffsetMode, GdipGetPixelOffsetMode, PixelOffsetMode, pixelOffset)
GP_STATE(GdipSetPageUnit, GdipGetPageUnit, Unit, pageUnit)
GP_STATE(GdipSetPageScale, GdipGetPageScale, REAL, pageScale)
#undef GP_STATE

GpStatus WINAPI GdipGetDpiX(GpGraphics* graphics, REAL* dpi) {
  GP_CHECK(graphics && dpi);
  *dpi = REAL(graphics->Dpi());
  return Ok;
}
// Both directions share one resolution.
GpStatus WINAPI GdipGetDpiY(GpGraphics* graphics, REAL* dpi) { return GdipGetDpiX(graphics, dpi); }
GpStatus WINAPI GdipSaveGraphics(GpGraphics* graphics, GraphicsState* state) {
  GP_CHECK(graphics && state);
  *state = graphics->nextState++;
  graphics->saved.push_back({*state, graphics->s});
  return Ok;
}
GpStatus WINAPI GdipRestoreGraphics(GpGraphics* graphics, GraphicsState state) {
  GP_CHECK(graphics);
  auto& v = graphics->saved;
  auto it = std::find_if(v.begin(), v.end(), [state](const auto& e) { return e.first == state; });
  if (it == v.end()) return Ok;  // GDI+ ignores an unknown state
  // Copied before the erase, since the entry lives in the list being shortened.
  graphics->s = it->second;
  // Drops the restored entry and those saved after it. With 1, 2 and 3 saved, restoring 2 leaves
  // only 1, so 2 cannot be restored again.
  v.erase(it, v.end());
  return Ok;
}
GpStatus WINAPI GdipGraphicsClear(GpGraphics* graphics, ARGB color) {
  GP_CHECK(graphics);
  // The target is needed for its size; without one there is nothing to clear.
  QImage* t = graphics->Target();
  GP_CHECK(t);
  QRect all = t->rect();
  QPoint origin = graphics->dc ? graphics->dc->origin : QPoint();
  return graphics->Draw(
      [&](QPainter& p) {
        // Source mode writes the colour as it is, so clearing to a transparent colour really makes
        // the pixels transparent.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        // Replaces the world and page transform, which must not move or scale the cleared area; a
        // clip on the painter still applies. With origin (5,7) the rectangle starts at (-5,-7) and
        // lands on (0,0), covering the whole target.
        p.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
        p.fillRect(all.translated(-origin), QColorOf(color));
      },
      false);
}

// ---- transform ----
GpStatus WINAPI GdipSetWorldTransform(GpGraphics* graphics, GpMatrix* matrix) {
  GP_CHECK(graphics && matrix);
  graphics->s.world = matrix->m;
  return Ok;
}
GpStatus WINAPI GdipGetWorldTransform(GpGraphics* graphics, GpMatrix* matrix) {
  GP_CHECK(graphics && matrix);
  matrix->m = graphics->s.world;
  return Ok;
}
GpStatus WINAPI GdipResetWorldTransform(GpGraphics* graphics) {
  GP_CHECK(graphics);
  graphics->s.world = QTransform();
  return Ok;
}
GpStatus WINAPI GdipMultiplyWorldTransform(GpGraphics* graphics, const GpMatrix* matrix, MatrixOrder order) {
  GP_CHECK(graphics && matrix);
  QTransform& w = graphics->s.world;
  // Append applies the new matrix after the current world transform, any other order before it.
  // The same rule is used for matrix objects.
  w = order == MatrixOrderAppend ? w * matrix->m : matrix->m * w;
  return Ok;
}
GpStatus WINAPI GdipTranslateWorldTransform(GpGraphics* graphics, REAL dx, REAL dy, MatrixOrder order) {
  // The null check on graphics is left to the multiply call, as in the scale and rotate calls
  // below.
  GpMatrix m{QTransform::fromTranslate(dx, dy)};
  return GdipMultiplyWorldTransform(graphics, &m, order);
}
GpStatus WINAPI GdipScaleWorldTransform(GpGraphics* graphics, REAL sx, REAL sy, MatrixOrder order) {
  GpMatrix m{QTransform::fromScale(sx, sy)};
  return GdipMultiplyWorldTransform(graphics, &m, order);
}
GpStatus WINAPI GdipRotateWorldTransform(GpGraphics* graphics, REAL angle, MatrixOrder order) {
  GpMatrix m{QTransform().rotate(angle)};
  return GdipMultiplyWorldTransform(graphics, &m, order);
}

// ---- clip (kept in device coordinates, as GDI+ does) ----
namespace {

// Takes a region in world coordinates by value, so the caller's region is not touched by the
// transform. Since the result is kept in device coordinates, later changes to the world transform
// do not move the clip.
GpStatus gpClipWith(GpGraphics* g, GpRegion world, CombineMode mode) {
  world.Transform(g->WorldToDevice());
  // No clip means everything is visible, so Combine is given an infinite region to start from.
  // Intersecting it with a rectangle then gives just that rectangle.
  if (!g->s.clipped) {
    g->s.clip = GpRegion();
    g->s.clip.SetRect(InfiniteRect());
    g->s.clip.infinite = true;
  }
  g->s.clip.Combine(world, mode);
  // An infinite result is recorded as no clip at all, so that Setup leaves the painter unclipped.
  g->s.clipped = !g->s.clip.infinite;
  return Ok;
}

}  // namespace

GpStatus WINAPI GdipSetClipGraphics(GpGraphics* graphics, GpGraphics* source, CombineMode mode) {
  GP_CHECK(graphics && source);
  // With no clip in force the stored region says nothing, so an infinite one is used in its place.
  GpRegion device = source->s.clip;
  if (!source->s.clipped) {
    device.SetRect(InfiniteRect());
    device.infinite = true;
  }
  // gpClipWith expects world coordinates and maps them to the device, so the source's device clip
  // is first taken back through this graphics' inverse. The two cancel out, and the clip keeps its
  // device position.
  device.Transform(graphics->WorldToDevice().inverted());
  return gpClipWith(graphics, device, mode);
}
GpStatus WINAPI GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, CombineMode mode) {
  GP_CHECK(graphics);
  GpRegion r;
  r.SetRect(QRectF(x, y, width, height));
  return gpClipWith(graphics, r, mode);
}
GpStatus WINAPI GdipSetClipRectI(GpGraphics* graphics, INT x, INT y, INT width, INT height, CombineMode mode) {
  return GdipSetClipRect(graphics, REAL(x), REAL(y), REAL(width), REAL(height), mode);
}
GpStatus WINAPI GdipSetClipPath(GpGraphics* graphics, GpPath* path, CombineMode mode) {
  GP_CHECK(graphics && path);
  GpRegion r;
  r.SetPath(path->path);
  return gpClipWith(graphics, r, mode);
}
GpStatus WINAPI GdipSetClipRegion(GpGraphics* graphics, GpRegion* region, CombineMode mode) {
  GP_CHECK(graphics && region);
  // Passed by value, so the caller's region stays in world coordinates.
  return gpClipWith(graphics, *region, mode);
}
GpStatus WINAPI GdipResetClip(GpGraphics* graphics) {
  GP_CHECK(graphics);
  // Clearing the flag is what lifts the clip; gpClipWith builds a new infinite start when it finds
  // the flag off.
  graphics->s.clipped = false;
  graphics->s.clip = GpRegion();
  return Ok;
}
GpStatus WINAPI GdipTranslateClip(GpGraphics* graphics, REAL dx, REAL dy) {
  GP_CHECK(graphics);
  // Without a clip everything is visible, and shifting that changes nothing.
  if (!graphics->s.clipped) return Ok;
  QTransform t = graphics->WorldToDevice();
  // Subtracting the mapped origin leaves only the distance, without the transform's own shift.
  // With scale 2 and a shift of 100, a dx of 5 maps to 110 - 100 = 10 device pixels.
  QPointF d = t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0));
  graphics->s.clip.Transform(QTransform::fromTranslate(d.x(), d.y()));
  return Ok;
}
GpStatus WINAPI GdipGetClip(GpGraphics* graphics, GpRegion* region) {
  GP_CHECK(graphics && region);
  if (!graphics->s.clipped) {
    region->SetRect(InfiniteRect());
    region->infinite = true;
    return Ok;
  }
  *region = graphics->s.clip;
  // The clip is stored in device coordinates and handed out in world coordinates, so that setting
  // it again under the same transform gives the same area.
  region->Transform(graphics->WorldToDevice().inverted());
  return Ok;
}
GpStatus WINAPI GdipGetClipBounds(GpGraphics* graphics, GpRectF* rect) {
  GP_CHECK(graphics && rect);
  QImage* t = graphics->Target();
  QRectF visible = t ? QRectF(t->rect()) : QRectF();
  // Clip and drawing coordinates count from the DC's origin, so the target is expressed that way
  // too: a 200 by 100 target with origin (10,20) spans (-10,-20) to (190,80).
  if (graphics->dc) visible.translate(-graphics->dc->origin);
  if (graphics->s.clipped) visible = visible.intersected(graphics->s.clip.Bounds());
  // Under a rotation the result is the upright rectangle around the turned area, so it can be
  // larger than what is visible.
  QRectF world = graphics->WorldToDevice().inverted().mapRect(visible);
  *rect = RectF(REAL(world.x()), REAL(world.y()), REAL(world.width()), REAL(world.height()));
  return Ok;
}
GpStatus WINAPI GdipIsClipEmpty(GpGraphics* graphics, BOOL* result) {
  GP_CHECK(graphics && result);
  *result = graphics->s.clipped && graphics->s.clip.IsEmpty();
  return Ok;
}

// ---- lines and shapes ----
GpStatus WINAPI GdipDrawLine(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  QPainterPath path(QPointF(x1, y1));
  path.lineTo(x2, y2);
  return gpStroke(graphics, pen, path);
}
GpStatus WINAPI GdipDrawLineI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2) {
  return GdipDrawLine(graphics, pen, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}
GpStatus WINAPI GdipDrawLines(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count) {
  // One point makes no line. The points are checked here because they are read before gpStroke
  // checks graphics and pen.
  GP_CHECK(points && count >= 2);
  QPainterPath path;
  path.addPolygon(gpPolygon(points, count));
  return gpStroke(graphics, pen, path);
}
GpStatus WINAPI GdipDrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count) {
  GP_CHECK(points && count >= 2);
  QPainterPath path;
  path.addPolygon(gpPolygon(points, count));
  return gpStroke(graphics, pen, path);
}
GpStatus WINAPI GdipDrawArc(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height, REAL start,
                            REAL sweep) {
  // An arc needs an ellipse with a real width and height; the same limit holds for GdipAddPathArc.
  GP_CHECK(width > 0 && height > 0);
  return gpStroke(graphics, pen, gpArcPath(QRectF(x, y, width, height), start, sweep));
}
GpStatus WINAPI GdipDrawBezier(GpGraphics* graphics, GpPen* pen, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3,
                               REAL x4, REAL y4) {
  QPainterPath path(QPointF(x1, y1));
  path.cubicTo(x2, y2, x3, y3, x4, y4);
  return gpStroke(graphics, pen, path);
}
GpStatus WINAPI GdipDrawRectangle(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
  QPainterPath path;
  path.addRect(QRectF(x, y, width, height));
  return gpStroke(graphics, pen, path);
}
GpStatus WINAPI GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height) {
  return GdipDrawRectangle(graphics, pen, REAL(x), REAL(y), REAL(width), REAL(height));
}
GpStatus WINAPI GdipDrawEllipse(GpGraphics* graphics, GpPen* pen, REAL x, REAL y, REAL width, REAL height) {
  QPainterPath path;
  path.addEllipse(QRectF(x, y, width, height));
  return gpStroke(graphics, pen, path);
}
GpStatus WINAPI GdipDrawEllipseI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height) {
  return GdipDrawEllipse(graphics, pen, REAL(x), REAL(y), REAL(width), REAL(height));
}
GpStatus WINAPI GdipDrawPolygon(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count) {
  GP_CHECK(points && count >= 2);
  QPainterPath path;
  path.addPolygon(gpPolygon(points, count));
  // Closing draws the last side and gives the first corner a proper join instead of two loose line
  // ends.
  path.closeSubpath();
  return gpStroke(graphics, pen, path);
}
GpStatus WINAPI GdipDrawPolygonI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count) {
  GP_CHECK(points && count >= 2);
  QPainterPath path;
  path.addPolygon(gpPolygon(points, count));
  path.closeSubpath();
  return gpStroke(graphics, pen, path);
}
GpStatus WINAPI GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
  // The path is read in the call below, before gpStroke does its own checks, so it has to be
  // checked here.
  GP_CHECK(path);
  return gpStroke(graphics, pen, path->path);
}
GpStatus WINAPI GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  QPainterPath path;
  path.addRect(QRectF(x, y, width, height));
  return gpFill(graphics, brush, path);
}
GpStatus WINAPI GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height) {
  return GdipFillRectangle(graphics, brush, REAL(x), REAL(y), REAL(width), REAL(height));
}
GpStatus WINAPI GdipFillEllipse(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  QPainterPath path;
  path.addEllipse(QRectF(x, y, width, height));
  return gpFill(graphics, brush, path);
}
GpStatus WINAPI GdipFillEllipseI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height) {
  return GdipFillEllipse(graphics, brush, REAL(x), REAL(y), REAL(width), REAL(height));
}
GpStatus WINAPI GdipFillPolygon(GpGraphics* graphics, GpBrush* brush, const GpPointF* points, INT count,
                                FillMode mode) {
  // Fewer than three points enclose no area; the outline call accepts two.
  GP_CHECK(points && count >= 3);
  QPainterPath path;
  path.addPolygon(gpPolygon(points, count));
  path.closeSubpath();
  // Matters where the outline crosses itself: for a five-pointed star drawn in one stroke, winding
  // fills the middle and the other mode leaves it empty.
  path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  return gpFill(graphics, brush, path);
}
GpStatus WINAPI GdipFillPolygonI(GpGraphics* graphics, GpBrush* brush, const GpPoint* points, INT count,
                                 FillMode mode) {
  GP_CHECK(points && count >= 3);
  QPainterPath path;
  path.addPolygon(gpPolygon(points, count));
  path.closeSubpath();
  path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  return gpFill(graphics, brush, path);
}
GpStatus WINAPI GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path) {
  GP_CHECK(path);
  return gpFill(graphics, brush, path->path);
}
GpStatus WINAPI GdipFillRegion(GpGraphics* graphics, GpBrush* brush, GpRegion* region) {
  GP_CHECK(region);
  // The region is taken in world coordinates like any other path. An infinite one fills the large
  // rectangle it stores.
  return gpFill(graphics, brush, region->AsPath());
}

// ---- pictures ----
GpStatus WINAPI GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx,
                                      REAL sy, REAL sw, REAL sh, Unit srcUnit, const GpImageAttributes* attributes,
                                      DrawImageAbort, void*) {
  GP_CHECK(graphics && image && !image->Empty());
  // The source rectangle is used directly as pixels, so only units that amount to pixels here are
  // accepted.
  GP_CHECK(srcUnit == UnitPixel || srcUnit == UnitWorld || srcUnit == UnitDisplay);
  if (image->locked) return WrongState;
  QRectF src(sx, sy, sw, sh), dst(dx, dy, dw, dh);
  const QImage* picture = &image->image;
  QImage adjusted;
  if (attributes && attributes->ForBitmap().Any()) {
    // Only the part drawn is adjusted.
    QRect part = src.toAlignedRect().intersected(image->image.rect());
    // Copying just the part keeps the cost down when a small piece of a large picture is drawn.
    adjusted = ApplyColorAdjust(image->image.copy(part), attributes->ForBitmap());
    // The copy starts at its own (0,0), so the source moves with it. A source of (10.5,20,30,30)
    // uses the part (10,20,31,30) and becomes (0.5,0,30,30), keeping its fraction.
    src.translate(-part.topLeft());
    picture = &adjusted;
  }
  // False leaves out the half-pixel shift for shapes, so the picture's edges stay on pixel edges.
  return graphics->Draw([&](QPainter& p) { p.drawImage(dst, *picture, src); }, false);
}
GpStatus WINAPI GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dx, INT dy, INT dw, INT dh, INT sx,
                                       INT sy, INT sw, INT sh, Unit srcUnit, const GpImageAttributes* attributes,
                                       DrawImageAbort callback, void* data) {
  return GdipDrawImageRectRect(graphics, image, REAL(dx), REAL(dy), REAL(dw), REAL(dh), REAL(sx), REAL(sy), REAL(sw),
                               REAL(sh), srcUnit, attributes, callback, data);
}
GpStatus WINAPI GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height) {
  // The image's size is read below, before the full call makes its own checks.
  GP_CHECK(image);
  return GdipDrawImageRectRect(graphics, image, x, y, width, height, 0, 0, REAL(image->image.width()),
                               REAL(image->image.height()), UnitPixel, nullptr, nullptr, nullptr);
}
GpStatus WINAPI GdipDrawImageRectI(GpGraphics* graphics, GpImage* image, INT x, INT y, INT width, INT height) {
  return GdipDrawImageRect(graphics, image, REAL(x), REAL(y), REAL(width), REAL(height));
}
// At the picture's physical size: its pixels scaled by the device's and its own resolution.
GpStatus WINAPI GdipDrawImage(GpGraphics* graphics, GpImage* image, REAL x, REAL y) {
  GP_CHECK(image);
  // A picture 300 pixels wide at 150 dpi is drawn 300 * 96 / 150 = 192 units wide; one at 96 dpi
  // keeps its pixel size.
  return GdipDrawImageRect(graphics, image, x, y, REAL(image->image.width()) * 96 / image->dpiX,
                           REAL(image->image.height()) * 96 / image->dpiY);
}
GpStatus WINAPI GdipDrawImageI(GpGraphics* graphics, GpImage* image, INT x, INT y) {
  return GdipDrawImage(graphics, image, REAL(x), REAL(y));
}

}  // namespace Gdiplus::DllExports
