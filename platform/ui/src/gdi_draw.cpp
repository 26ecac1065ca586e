// Coordinates and saved states of DCs, pens and brushes, mixing modes and shapes.
#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>

#include <cmath>
#include <cstring>

#include "gdi_internal.h"
#include "win32/errors.h"

using namespace zr::ui;

namespace zr::ui {

// A snapshot of what SaveDC keeps. Objects are held by shared pointer beside their handles, so
// they outlive the handle if it is deleted before RestoreDC. SaveDC fills the struct by position,
// so the order of the fields must match its list. The system clip is left out on purpose of
// restoring: only the application's part is kept.
struct DeviceContext::Saved {
  HPEN pen;
  std::shared_ptr<GdiPen> penObject;
  HBRUSH brush;
  std::shared_ptr<GdiBrush> brushObject;
  HFONT font;
  std::shared_ptr<GdiFont> fontObject;
  HBITMAP bitmap;
  std::shared_ptr<GdiBitmap> bitmapObject;
  QPoint origin, windowOrg, position, brushOrg;
  std::optional<QRegion> appClip;
  COLORREF textColor, bkColor, dcBrushColor, dcPenColor;
  int bkMode, rop2, stretchMode, polyFillMode;
  UINT textAlign;
};

// Must run after either part of the clip changes, as in RestoreDC. The clipped flag separates two
// cases that an empty region can't: clipped with an empty region lets nothing be drawn, while not
// clipped means there is no limit at all.
void DeviceContext::UpdateClip() {
  if (systemClip && appClip) {
    clip = *systemClip & *appClip;
  } else if (systemClip || appClip) {
    clip = systemClip ? *systemClip : *appClip;
  } else {
    clipped = false;
    clip = QRegion();
    return;
  }
  clipped = true;
}

// Returns false when nothing should be drawn (R2_NOP), and callers then leave at once. R2_COPYPEN
// keeps the painter's default mode. In the names MASK is "and", MERGE is "or", and the place of
// NOT matters: R2_MASKNOTPEN is ~pen & destination, R2_MASKPENNOT is pen & ~destination.
bool DeviceContext::MixPensAndBrushes(QPainter& p) const {
  switch (rop2) {
    case R2_COPYPEN: return true;
    case R2_NOP: return false;
    case R2_BLACK: p.setCompositionMode(QPainter::RasterOp_ClearDestination); return true;
    case R2_WHITE: p.setCompositionMode(QPainter::RasterOp_SetDestination); return true;
    case R2_NOT: p.setCompositionMode(QPainter::RasterOp_NotDestination); return true;
    case R2_XORPEN: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); return true;
    case R2_NOTXORPEN: p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination); return true;
    case R2_MASKPEN: p.setCompositionMode(QPainter::RasterOp_SourceAndDestination); return true;
    case R2_MERGEPEN: p.setCompositionMode(QPainter::RasterOp_SourceOrDestination); return true;
    case R2_NOTCOPYPEN: p.setCompositionMode(QPainter::RasterOp_NotSource); return true;
    case R2_NOTMERGEPEN: p.setCompositionMode(QPainter::RasterOp_NotSourceAndNotDestination); return true;
    case R2_NOTMASKPEN: p.setCompositionMode(QPainter::RasterOp_NotSourceOrNotDestination); return true;
    case R2_MASKNOTPEN: p.setCompositionMode(QPainter::RasterOp_NotSourceAndDestination); return true;
    case R2_MERGENOTPEN: p.setCompositionMode(QPainter::RasterOp_NotSourceOrDestination); return true;
    case R2_MASKPENNOT: p.setCompositionMode(QPainter::RasterOp_SourceAndNotDestination); return true;
    case R2_MERGEPENNOT: p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination); return true;
    default: return true;
  }
}

QPen DeviceContext::PenFor(const GdiPen& pen) const {
  QPen q = pen.ToQPen();
  // A pen marked dcColor takes its colour from the DC at drawing time, so SetDCPenColor affects a
  // pen that is already selected, and one pen can differ between DCs.
  if (pen.dcColor && q.style() != Qt::NoPen) q.setColor(ToQColor(dcPenColor));
  return q;
}

}  // namespace zr::ui

// ---- coordinates ----

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  // The DC stores no viewport origin; it follows from origin = viewport - window. With viewport
  // (10, 20) and window (3, 5) the origin is (7, 15), so logical (3, 5) lands on device (10, 20).
  // The old value has to be worked out before origin is overwritten.
  QPoint viewport = dc->origin + dc->windowOrg;
  if (previous) *previous = POINT{viewport.x(), viewport.y()};
  dc->origin = QPoint(x, y) - dc->windowOrg;
  return TRUE;
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT origin) {
  auto dc = DcOf(hdc);
  if (!dc || !origin) return FALSE;
  QPoint viewport = dc->origin + dc->windowOrg;
  *origin = POINT{viewport.x(), viewport.y()};
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
  POINT at;
  // The old origin is read into a local first, so previous may be null.
  if (!GetViewportOrgEx(hdc, &at)) return FALSE;
  if (previous) *previous = at;
  return SetViewportOrgEx(hdc, at.x + dx, at.y + dy, nullptr);
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = POINT{dc->windowOrg.x(), dc->windowOrg.y()};
  // The viewport origin must be worked out before windowOrg changes, since it is the sum of the
  // two old values. Recomputing origin from it keeps the viewport where it was while the logical
  // coordinates shift.
  QPoint viewport = dc->origin + dc->windowOrg;
  dc->windowOrg = QPoint(x, y);
  dc->origin = viewport - dc->windowOrg;
  return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT origin) {
  auto dc = DcOf(hdc);
  if (!dc || !origin) return FALSE;
  *origin = POINT{dc->windowOrg.x(), dc->windowOrg.y()};
  return TRUE;
}

BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
  POINT at;
  if (!GetWindowOrgEx(hdc, &at)) return FALSE;
  if (previous) *previous = at;
  return SetWindowOrgEx(hdc, at.x + dx, at.y + dy, nullptr);
}

// Only MM_TEXT is supported, so one logical unit is one pixel and the previous mode returned is
// MM_TEXT too. The coordinate conversions rely on this: they add or subtract an origin and never
// scale.
int SetMapMode(HDC hdc, int mode) {
  if (!DcOf(hdc)) return 0;
  if (mode != MM_TEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return MM_TEXT;
}

int GetMapMode(HDC hdc) { return DcOf(hdc) ? MM_TEXT : 0; }

BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  auto dc = DcOf(hdc);
  // Null points are accepted when there is nothing to convert; a count of zero or less succeeds
  // without touching memory.
  if (!dc || (!points && count > 0)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = POINT{points[i].x + dc->origin.x(), points[i].y + dc->origin.y()};
  return TRUE;
}

BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  auto dc = DcOf(hdc);
  if (!dc || (!points && count > 0)) return FALSE;
  // The exact inverse of LPtoDP: with origin (7, 15), device (10, 20) becomes logical (3, 5).
  for (int i = 0; i < count; ++i) points[i] = POINT{points[i].x - dc->origin.x(), points[i].y - dc->origin.y()};
  return TRUE;
}

int SaveDC(HDC hdc) {
  auto dc = DcOf(hdc);
  if (!dc) return 0;
  // The values are matched to the fields by position only. Several neighbours share a type, such
  // as the colours and the modes, so swapping two of them would still compile and restore the
  // wrong settings.
  auto s = std::make_shared<DeviceContext::Saved>(DeviceContext::Saved{
      dc->pen, dc->penObject, dc->brush, dc->brushObject, dc->font, dc->fontObject, dc->bitmap, dc->bitmapObject,
      dc->origin, dc->windowOrg, dc->position, dc->brushOrg, dc->appClip, dc->textColor, dc->bkColor,
      dc->dcBrushColor, dc->dcPenColor, dc->bkMode, dc->rop2, dc->stretchMode, dc->polyFillMode, dc->textAlign});
  dc->saved.push_back(std::move(s));
  // The new depth is also the level that RestoreDC takes to return to this state; the first save
  // gives 1.
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  int depth = int(dc->saved.size());
  // A positive level names a saved state, a negative one counts back from the latest. With three
  // states saved, -1 gives 3 and -3 gives 1; -4 gives 0 and is refused, as is level 0.
  int index = level > 0 ? level : depth + level + 1;  // 1-based
  if (level == 0 || index < 1 || index > depth) return FALSE;
  // Copied before the resize, which drops this entry together with every later one.
  DeviceContext::Saved s = *dc->saved[size_t(index - 1)];
  dc->saved.resize(size_t(index - 1));
  dc->pen = s.pen;
  dc->penObject = s.penObject;
  dc->brush = s.brush;
  dc->brushObject = s.brushObject;
  dc->font = s.font;
  dc->fontObject = s.fontObject;
  // Only a memory DC takes its bitmap back; other kinds keep what they have.
  if (dc->kind == DeviceContext::kMemory) {
    dc->bitmap = s.bitmap;
    dc->bitmapObject = s.bitmapObject;
  }
  dc->origin = s.origin;
  dc->windowOrg = s.windowOrg;
  dc->position = s.position;
  dc->brushOrg = s.brushOrg;
  dc->appClip = s.appClip;
  // The clip is rebuilt instead of being saved, so a system clip that changed since SaveDC stays
  // in force and is combined with the restored application clip.
  dc->UpdateClip();
  dc->textColor = s.textColor;
  dc->bkColor = s.bkColor;
  dc->dcBrushColor = s.dcBrushColor;
  dc->dcPenColor = s.dcPenColor;
  dc->bkMode = s.bkMode;
  dc->rop2 = s.rop2;
  dc->stretchMode = s.stretchMode;
  dc->polyFillMode = s.polyFillMode;
  dc->textAlign = s.textAlign;
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  auto dc = DcOf(hdc);
  if (!dc) return 0;
  bool mono = dc->kind == DeviceContext::kMemory && dc->bitmapObject && dc->bitmapObject->monochrome;
  // A process may have no application object, or one without a GUI; the cast is then null and no
  // screen is asked for. The sizes below become 0 in that case.
  QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen()
                                                                                 : nullptr;
  switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY: return ScreenDpi();
    case BITSPIXEL: return mono ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return mono ? 2 : -1;
    case HORZRES: return screen ? screen->geometry().width() : 0;
    case VERTRES: return screen ? screen->geometry().height() : 0;
    default: return 0;
  }
}

UINT GetDpiForSystem() { return UINT(ScreenDpi()); }

// The handle is checked, but each valid window gets the same system value.
UINT GetDpiForWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return UINT(ScreenDpi());
}

// ---- pens and brushes ----

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  int kind = int(style & PS_STYLE_MASK);
  bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
  // Styles above PS_INSIDEFRAME are refused, so no pen is built from the styles array; it is only
  // checked for being present when a count is given. A pen that isn't geometric must have width 1,
  // and the brush must be solid or null.
  if (!brush || kind > PS_INSIDEFRAME || (styleCount && !styles) || (!geometric && width != 1) ||
      (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto p = std::make_shared<GdiPen>();
  // A null brush makes the pen invisible whatever line style was asked for.
  p->style = brush->lbStyle == BS_NULL ? PS_NULL : kind;
  // The limits are applied while the value is still unsigned, so a huge width can't turn negative:
  // 0 becomes 1 and 40000 becomes 32767.
  p->width = int(std::min<DWORD>(std::max<DWORD>(width, 1), 32767));
  p->color = ToQColor(brush->lbColor);
  p->extended = true;
  // The line style already sits in style, so only the type, end cap and join bits are kept here.
  // The extended flag is what makes GetObjectType answer OBJ_EXTPEN.
  p->extStyle = style & (PS_TYPE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK);
  return win32::HandleNew<HPEN>(std::move(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen) return nullptr;
  // Only the x part of the width point is used.
  return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

// The brush carries only the colour of its lines. The colour of the gaps comes from the DC when it
// draws, in drawGdiShape and transferPixels.
HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<GdiBrush>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = ToQColor(color);
  return win32::HandleNew<HBRUSH>(std::move(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto bm = BitmapOf(bitmap);
  QImage* pixels = bm ? bm->Pixels() : nullptr;
  if (!pixels || pixels->isNull()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto b = std::make_shared<GdiBrush>();
  b->style = BS_PATTERN;
  b->pattern = pixels->convertToFormat(QImage::Format_RGB32);
  // Kept separately because the pixels are now RGB32 and no longer show that the bitmap was
  // monochrome.
  b->monoPattern = bm->monochrome;
  return win32::HandleNew<HBRUSH>(std::move(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    // A null brush is a real object with its own handle; the hollow flag tells the drawing code to
    // skip the fill.
    case BS_NULL: {
      auto b = std::make_shared<GdiBrush>();
      b->style = BS_NULL;
      b->hollow = true;
      return win32::HandleNew<HBRUSH>(std::move(b));
    }
    case BS_HATCHED: return CreateHatchBrush(int(brush->lbHatch), brush->lbColor);
    // lbHatch has two meanings: a hatch index for BS_HATCHED, a bitmap handle for BS_PATTERN.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  if (previous) *previous = POINT{dc->brushOrg.x(), dc->brushOrg.y()};
  // The origin counts in device pixels, since transferPixels subtracts a device position from it.
  // Moving the viewport or window origin therefore doesn't move it.
  dc->brushOrg = QPoint(x, y);
  return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT origin) {
  auto dc = DcOf(hdc);
  if (!dc || !origin) return FALSE;
  *origin = POINT{dc->brushOrg.x(), dc->brushOrg.y()};
  return TRUE;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = DcOf(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
    case OBJ_EXTPEN: return dc->pen;
    case OBJ_BRUSH: return dc->brush;
    case OBJ_FONT: return dc->font;
    // Other kinds of DC report no bitmap.
    case OBJ_BITMAP: return dc->kind == DeviceContext::kMemory ? dc->bitmap : nullptr;
    default: return nullptr;
  }
}

DWORD GetObjectType(HGDIOBJ h) {
  // The kind is found by trying each class in turn, with bitmaps looked up last through BitmapOf.
  // A handle that leads to no object gives 0.
  auto o = win32::HandleGet<win32::GdiObject>(h);
  if (!o) return 0;
  if (auto p = std::dynamic_pointer_cast<GdiPen>(o)) return p->extended ? OBJ_EXTPEN : OBJ_PEN;
  if (std::dynamic_pointer_cast<GdiBrush>(o)) return OBJ_BRUSH;
  if (std::dynamic_pointer_cast<GdiFont>(o)) return OBJ_FONT;
  if (std::dynamic_pointer_cast<GdiRegion>(o)) return OBJ_REGION;
  if (auto dc = std::dynamic_pointer_cast<DeviceContext>(o)) return dc->kind == DeviceContext::kMemory ? OBJ_MEMDC : OBJ_DC;
  if (BitmapOf(h)) return OBJ_BITMAP;
  return 0;
}

COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  auto dc = DcOf(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->dcBrushColor;
  // With the top byte cleared, a stored colour can never equal CLR_INVALID when it is later
  // returned as the old value.
  dc->dcBrushColor = color & 0xFFFFFF;
  return old;
}

COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  auto dc = DcOf(hdc);
  if (!dc) return CLR_INVALID;
  COLORREF old = dc->dcPenColor;
  dc->dcPenColor = color & 0xFFFFFF;
  return old;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

int SetROP2(HDC hdc, int mode) {
  auto dc = DcOf(hdc);
  // The accepted range is exactly the sixteen modes that MixPensAndBrushes has cases for. Zero
  // lies outside it and so can report failure.
  if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
  int old = dc->rop2;
  dc->rop2 = mode;
  return old;
}

int GetROP2(HDC hdc) {
  auto dc = DcOf(hdc);
  return dc ? dc->rop2 : 0;
}

// Read by Polygon and PolyPolygon when they draw. In a five-pointed star drawn with one line,
// WINDING fills the middle and ALTERNATE leaves it open.
int SetPolyFillMode(HDC hdc, int mode) {
  auto dc = DcOf(hdc);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->polyFillMode;
  dc->polyFillMode = mode;
  return old;
}

int GetPolyFillMode(HDC hdc) {
  auto dc = DcOf(hdc);
  return dc ? dc->polyFillMode : 0;
}

// ---- shapes ----

namespace {

// Runs draw with the DC's pen, brush and mixing set; outline and fill as GDI does them.
template <class F>
BOOL drawGdiShape(HDC hdc, F&& draw) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  return dc->Paint([&](QPainter& p) {
    // With R2_NOP nothing is drawn, yet the call still returns whatever Paint reports.
    if (!dc->MixPensAndBrushes(p)) return;
    QPen pen = dc->penObject ? dc->PenFor(*dc->penObject) : QPen(Qt::NoPen);
    const GdiBrush* b = dc->brushObject.get();
    bool fill = b && !b->hollow;
    // The first pass fills without an outline, so the pen is mixed in only once, by the second
    // pass. Under R2_XORPEN an outline drawn twice would cancel itself.
    if (fill && b->style == BS_HATCHED && dc->bkMode == OPAQUE) {
      // The hatch's gaps take the background colour.
      p.setPen(Qt::NoPen);
      p.setBrush(ToQColor(dc->bkColor));
      draw(p);
    }
    p.setPen(pen);
    p.setBrush(fill ? dc->BrushFor(*b) : QBrush(Qt::NoBrush));
    draw(p);
  }) ? TRUE : FALSE;
}

// The box of a shape: right and bottom excluded, so the outline's last pixels are right - 1 and bottom - 1.
QRect gdiShapeBox(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  // Qt puts a thin outline on x and on x + width, so the size is one less than the difference.
  // Left 0 and right 10 give width 9, with the outline on pixels 0 and 9. Equal edges would give
  // -1 and are held at 0.
  return QRect(left, top, std::max(0, right - left - 1), std::max(0, bottom - top - 1));
}

// count must not be negative, since the cast would make it a huge size; the callers refuse counts
// below 2.
std::vector<QPoint> gdiPointsOf(const POINT* points, int count) {
  std::vector<QPoint> out;
  out.reserve(size_t(count));
  for (int i = 0; i < count; ++i) out.emplace_back(points[i].x, points[i].y);
  return out;
}

// The angle Qt draws an arc at (sixteenths of a degree, parametric on the ellipse) for the
// radial from the box's centre through (x, y).
int gdiArcAngle(const QRect& box, int x, int y) {
  double cx = box.x() + box.width() / 2.0, cy = box.y() + box.height() / 2.0;
  // The half axes are kept at 0.5 or more, so a flat box still yields a direction instead of
  // losing one coordinate to a factor of zero.
  double a = std::max(box.width() / 2.0, 0.5), b = std::max(box.height() / 2.0, 0.5);
  // Scaling by the opposite axis turns the radial's real angle into the ellipse's parameter; y is
  // reversed because it grows downwards. For a = 10, b = 5 and a 45 degree radial through (+5, -5)
  // from the centre, atan2(50, 25) is 63.43 degrees, which gives 1015.
  double t = std::atan2(a * (cy - y), b * (x - cx));
  return int(std::lround(t * 180.0 / M_PI * 16.0));
}

// Start and span of a counter-clockwise arc from the first radial to the second.
std::pair<int, int> gdiArcSpan(const QRect& box, int xs, int ys, int xe, int ye) {
  int start = gdiArcAngle(box, xs, ys), end = gdiArcAngle(box, xe, ye);
  // The span ends up above 0 and at most a full turn of 5760. From 90 degrees (1440) to 0 it is
  // -1440 + 5760 = 4320, or 270 degrees. Equal radials give a whole ellipse.
  int span = end - start;
  while (span <= 0) span += 360 * 16;
  return {start, span};
}

}  // namespace

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  QRect box = gdiShapeBox(left, top, right, bottom);
  return drawGdiShape(hdc, [&](QPainter& p) { p.drawEllipse(box); });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  QRect box = gdiShapeBox(left, top, right, bottom);
  // The arguments are full diameters of the corner ellipse, so they are halved. Limiting them to
  // half the box keeps opposite corners from overlapping.
  double rx = std::min(std::abs(ellipseWidth) / 2.0, box.width() / 2.0);
  double ry = std::min(std::abs(ellipseHeight) / 2.0, box.height() / 2.0);
  return drawGdiShape(hdc, [&](QPainter& p) { p.drawRoundedRect(box, rx, ry, Qt::AbsoluteSize); });
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  std::vector<QPoint> q = gdiPointsOf(points, count);
  // The rule is taken from the DC here because drawGdiShape sets only pen, brush and mixing.
  Qt::FillRule rule = dc->polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
  return drawGdiShape(hdc, [&](QPainter& p) { p.drawPolygon(q.data(), int(q.size()), rule); });
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  std::vector<QPoint> q = gdiPointsOf(points, count);
  return dc->Paint([&](QPainter& p) {
    // Without a pen there is nothing to draw, since an open line has no fill. This still counts as
    // success if Paint does.
    if (!dc->MixPensAndBrushes(p) || !dc->penObject) return;
    p.setPen(dc->PenFor(*dc->penObject));
    p.drawPolyline(q.data(), int(q.size()));
  }) ? TRUE : FALSE;
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
  auto dc = DcOf(hdc);
  if (!dc || !points || !counts || polygons < 1) return FALSE;
  // All the polygons go into one path, so the fill rule applies across them: with ALTERNATE a
  // polygon inside another cuts a hole. Separate drawing would fill both.
  QPainterPath path;
  path.setFillRule(dc->polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  const POINT* at = points;
  for (int i = 0; i < polygons; ++i) {
    // Each count is checked while the path is built, so a bad one returns before anything is
    // drawn.
    if (counts[i] < 2) return FALSE;
    std::vector<QPoint> q = gdiPointsOf(at, counts[i]);
    path.addPolygon(QPolygonF(QPolygon(QList<QPoint>(q.begin(), q.end()))));
    // addPolygon doesn't close the figure, and without this the outline would lack its last side.
    path.closeSubpath();
    at += counts[i];
  }
  return drawGdiShape(hdc, [&](QPainter& p) { p.drawPath(path); });
}

BOOL PolyPolyline(HDC hdc, const POINT* points, const DWORD* counts, DWORD polylines) {
  if (!points || !counts || polylines < 1) return FALSE;
  const POINT* at = points;
  for (DWORD i = 0; i < polylines; ++i) {
    // Each line is drawn on its own through Polyline, so when a later count is refused the earlier
    // lines are already on the target.
    if (counts[i] < 2 || counts[i] > 0x7FFFFFFF || !Polyline(hdc, at, int(counts[i]))) return FALSE;
    at += counts[i];
  }
  return TRUE;
}

// The arc runs counter-clockwise from the first radial to the second and uses only the pen. The
// points (xs, ys) and (xe, ye) give directions from the centre and need not lie on the ellipse.
BOOL Arc(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  QRect box = gdiShapeBox(left, top, right, bottom);
  const std::pair<int, int> arc = gdiArcSpan(box, xs, ys, xe, ye);
  return dc->Paint([&](QPainter& p) {
    if (!dc->MixPensAndBrushes(p) || !dc->penObject) return;
    p.setPen(dc->PenFor(*dc->penObject));
    p.drawArc(box, arc.first, arc.second);
  }) ? TRUE : FALSE;
}

BOOL Pie(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  QRect box = gdiShapeBox(left, top, right, bottom);
  const std::pair<int, int> arc = gdiArcSpan(box, xs, ys, xe, ye);
  // The same arc as Arc draws, but joined to the centre and filled.
  return drawGdiShape(hdc, [&](QPainter& p) { p.drawPie(box, arc.first, arc.second); });
}

BOOL Chord(HDC hdc, int left, int top, int right, int bottom, int xs, int ys, int xe, int ye) {
  QRect box = gdiShapeBox(left, top, right, bottom);
  const std::pair<int, int> arc = gdiArcSpan(box, xs, ys, xe, ye);
  // Here the ends of the arc are joined by a straight line, and the area between is filled.
  return drawGdiShape(hdc, [&](QPainter& p) { p.drawChord(box, arc.first, arc.second); });
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = DcOf(hdc);
  // The brush comes from the argument, not from the DC, and the DC's mixing mode is not applied.
  auto b = BrushOfHandle(brush);
  if (!dc || !rect || !b) return 0;
  // A hollow brush or an empty rectangle is a success with nothing to draw.
  if (b->hollow || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  QRect r = RectOf(rect->left, rect->top, rect->right, rect->bottom);
  QBrush q = dc->BrushFor(*b);
  return dc->Paint([&](QPainter& p) {
    // Four strips one pixel thick. QRect's bottom and right are the last row and column inside it,
    // so the frame stays within the rectangle.
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), q);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), q);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), q);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), q);
  }) ? 1 : 0;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  auto dc = DcOf(hdc);
  if (!dc || !rect) return FALSE;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
  return dc->Paint([&](QPainter& p) {
    // This mode reads only the destination, so the black passed below has no effect on the result.
    // Inverting the same rectangle again brings the old pixels back.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(RectOf(rect->left, rect->top, rect->right, rect->bottom), Qt::black);
  }) ? TRUE : FALSE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  // Negative sizes are turned into a rectangle with positive ones before the test for emptiness.
  QRect r = QRect(x, y, width, height).normalized();
  if (r.isEmpty()) return TRUE;
  const GdiBrush* b = dc->brushObject.get();
  return dc->Paint([&](QPainter& p) {
    // Only these five operations draw. Any other code paints nothing, and the test after Paint
    // makes the method return FALSE for it.
    switch (rop) {
      case PATCOPY:
        if (b && !b->hollow) p.fillRect(r, dc->BrushFor(*b));
        break;
      case PATINVERT:
        // A hollow brush leaves the pixels alone but still reports success, as for PATCOPY.
        if (b && !b->hollow) {
          p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
          p.fillRect(r, dc->BrushFor(*b));
        }
        break;
      case DSTINVERT:
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(r, Qt::black);
        break;
      case BLACKNESS: p.fillRect(r, Qt::black); break;
      case WHITENESS: p.fillRect(r, Qt::white); break;
      default: break;
    }
  }) && (rop == PATCOPY || rop == PATINVERT || rop == DSTINVERT || rop == BLACKNESS || rop == WHITENESS)
             ? TRUE
             : FALSE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  auto dc = DcOf(hdc);
  if (!dc || !rect) return FALSE;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
  // Every other pixel of the border, inverted: drawing it twice takes it away.
  std::vector<QPoint> dots;
  // r and b are the last column and row inside the rectangle.
  int l = rect->left, t = rect->top, r = rect->right - 1, b = rect->bottom - 1;
  auto dot = [&](int x, int y) {
    // The parity counts from the rectangle's own corner, so the same rectangle always yields the
    // same dots, which a second call needs to undo the first.
    if (((x - l) + (y - t)) % 2 == 0) dots.emplace_back(x, y);
  };
  for (int x = l; x <= r; ++x) {
    dot(x, t);
    // In a rectangle one row high the top and bottom edges coincide. Adding the dots twice would
    // invert them twice and nothing would show; the test for columns below has the same purpose.
    if (b != t) dot(x, b);
  }
  // Starts below the top row and stops above the bottom one, because the first loop has already
  // covered the corners.
  for (int y = t + 1; y < b; ++y) {
    dot(l, y);
    if (r != l) dot(r, y);
  }
  return dc->Paint([&](QPainter& p) {
    // Exclusive or with white flips every colour bit, so the dots show on dark and light pixels,
    // and a second pass restores them.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 0));
    p.drawPoints(dots.data(), int(dots.size()));
  }) ? TRUE : FALSE;
}
