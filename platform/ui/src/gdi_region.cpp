// Regions, the clip of DCs and the shapes of windows.
#include <QPainterPath>

#include <map>
#include <mutex>

#include "gdi_internal.h"
#include "peer.h"
#include "win32/errors.h"

using namespace zr::ui;

namespace zr::ui {

// Keeps pixel regions behind HRGN handles and uses them to fill shapes, limit drawing on a DC and
// cut windows to shape. Each call turns its handle into a shared object through RegionOf, which
// sets ERROR_INVALID_HANDLE and returns null for a bad one, then works on the QRegion inside.
// Curved and polygon shapes are first rasterised to pixel rows. Clip calls change the DC's
// appClip, and UpdateClip must run before the DC's clip and clipped are read. Window shapes live
// in one process-wide map under a mutex, and reach the widget only on the UI thread.
std::shared_ptr<GdiRegion> RegionOf(HRGN h) {
  auto r = win32::HandleGet<GdiRegion>(h);
  if (!r) SetLastError(ERROR_INVALID_HANDLE);
  return r;
}

HRGN NewRegion(QRegion r) {
  auto o = std::make_shared<GdiRegion>();
  o->region = std::move(r);
  return win32::HandleNew<HRGN>(std::move(o));
}

// An empty region has to be tested first, because it has no rectangles and would otherwise count
// as complex.
int RegionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace zr::ui

namespace {

// Accepts corners in either order: (10, 0, 5, 8) becomes left 5, right 10. Right and bottom are
// exclusive, so equal edges hold no pixels and give an empty region.
QRegion gdiRectRegion(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  if (r == l || b == t) return QRegion();
  return QRegion(RectOf(l, t, r, b));
}

// The pixels a filled path covers (pixel centres inside), as a region.
QRegion gdiRegionOfPath(const QPainterPath& path) {
  // The box is rounded outwards to whole pixels, so the mask has room for partly covered edge
  // pixels.
  QRect box = path.boundingRect().toAlignedRect();
  if (box.isEmpty()) return QRegion();
  QImage mask(box.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(0);
  {
    // The painter lives in its own scope so that it has finished with the mask before the rows are
    // read. The shift by the box's corner puts the path at the mask's (0, 0), and without a pen no
    // outline widens the shape.
    QPainter p(&mask);
    p.translate(-box.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(path);
  }
  QRegion out;
  for (int y = 0; y < mask.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    int start = -1;
    // Runs one step past the last column, where in is false, so that a run touching the right edge
    // is closed too. With pixels 3 to 5 covered, start is 3 and the run closes at x = 6, adding a
    // rectangle 3 wide.
    for (int x = 0; x <= mask.width(); ++x) {
      bool in = x < mask.width() && qAlpha(row[x]) >= 128;
      if (in && start < 0) start = x;
      if (!in && start >= 0) {
        out += QRect(box.x() + start, box.y() + y, x - start, 1);
        start = -1;
      }
    }
  }
  return out;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) { return NewRegion(gdiRectRegion(left, top, right, bottom)); }

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  QPainterPath path;
  QRectF box(left, top, right - left, bottom - top);
  // The ellipse sizes are whole diameters, limited to the box and then halved into radii. A box 20
  // wide with ellipseWidth 30 uses 20 / 2 = 10.
  path.addRoundedRect(box, std::min(std::abs(ellipseWidth), right - left) / 2.0,
                      std::min(std::abs(ellipseHeight), bottom - top) / 2.0);
  return NewRegion(gdiRegionOfPath(path));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  QPainterPath path;
  path.addEllipse(QRectF(left, top, right - left, bottom - top));
  return NewRegion(gdiRegionOfPath(path));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  if (!points || count < 0 || (fillMode != ALTERNATE && fillMode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Fewer than three points enclose no area. That is not an error: the caller gets a valid handle
  // to an empty region.
  if (count < 3) return NewRegion(QRegion());
  QPolygonF poly;
  for (int i = 0; i < count; ++i) poly << QPointF(points[i].x, points[i].y);
  QPainterPath path;
  // The rule matters where the outline crosses itself: odd-even leaves the middle of a
  // five-pointed star open, winding fills it.
  path.setFillRule(fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  path.addPolygon(poly);
  path.closeSubpath();
  return NewRegion(gdiRegionOfPath(path));
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  auto d = RegionOf(dest);
  auto ra = RegionOf(a);
  if (!d || !ra) return ERROR;
  // A copy reads only the first source, so b may be null or invalid in this mode.
  if (mode == RGN_COPY) {
    d->region = ra->region;
    return RegionKind(d->region);
  }
  auto rb = RegionOf(b);
  if (!rb) return ERROR;
  // Each result is computed in full before it is assigned, so dest may be the same handle as a or
  // b. An unknown mode leaves dest unchanged.
  switch (mode) {
    case RGN_AND: d->region = ra->region & rb->region; break;
    case RGN_OR: d->region = ra->region | rb->region; break;
    case RGN_XOR: d->region = ra->region ^ rb->region; break;
    case RGN_DIFF: d->region = ra->region - rb->region; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return ERROR;
  }
  return RegionKind(d->region);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto r = RegionOf(rgn);
  if (!r) return ERROR;
  r->region.translate(dx, dy);
  return RegionKind(r->region);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  auto r = RegionOf(rgn);
  if (!r) return FALSE;
  r->region = gdiRectRegion(left, top, right, bottom);
  return TRUE;
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto r = RegionOf(rgn);
  return r && r->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  auto r = RegionOf(rgn);
  if (!r || !rect) return FALSE;
  QRegion box = gdiRectRegion(rect->left, rect->top, rect->right, rect->bottom);
  return r->region.intersects(box) ? TRUE : FALSE;
}

int GetRgnBox(HRGN rgn, LPRECT box) {
  auto r = RegionOf(rgn);
  if (!r || !box) return ERROR;
  // QRect's right() and bottom() name the last pixel inside, while a RECT's edges are exclusive,
  // hence the + 1 below. A box from x = 2 that is 3 wide has right() 4 and is reported as 5.
  QRect b = r->region.boundingRect();
  *box = r->region.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return RegionKind(r->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = RegionOf(a), rb = RegionOf(b);
  if (!ra || !rb) return ERROR;
  return ra->region == rb->region ? TRUE : FALSE;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  auto dc = DcOf(hdc);
  auto r = RegionOf(rgn);
  auto b = BrushOfHandle(brush);
  if (!dc || !r || !b) return FALSE;
  // A hollow brush paints nothing, and that counts as success.
  if (b->hollow) return TRUE;
  QBrush q = dc->BrushFor(*b);
  return dc->Paint([&](QPainter& p) {
    for (const QRect& box : r->region) {
      // A hatch brush leaves the gaps between its lines untouched, so in OPAQUE mode the
      // background colour has to go down first.
      if (b->style == BS_HATCHED && dc->bkMode == OPAQUE) p.fillRect(box, ToQColor(dc->bkColor));
      p.fillRect(box, q);
    }
  }) ? TRUE : FALSE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  return FillRgn(hdc, rgn, dc->brush);
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
  auto dc = DcOf(hdc);
  auto r = RegionOf(rgn);
  auto b = BrushOfHandle(brush);
  if (!dc || !r || !b || width < 1 || height < 1) return FALSE;
  if (b->hollow) return TRUE;
  // The frame: the region less the region shrunk by width and height on each side.
  QRegion inner = r->region;
  // A pixel stays in inner only if its neighbours up to width away on both sides are in the region
  // too. For columns 0 to 9 and width 2, inner keeps 2 to 7 and the frame is 0, 1, 8 and 9. The
  // next loop does the same vertically, and the number of region operations grows with width and
  // height.
  for (int dx = -width; dx <= width; ++dx) inner &= r->region.translated(dx, 0);
  for (int dy = -height; dy <= height; ++dy) inner &= r->region.translated(0, dy);
  QRegion frame = r->region - inner;
  QBrush q = dc->BrushFor(*b);
  return dc->Paint([&](QPainter& p) {
    for (const QRect& box : frame) p.fillRect(box, q);
  }) ? TRUE : FALSE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  auto dc = DcOf(hdc);
  auto r = RegionOf(rgn);
  if (!dc || !r) return FALSE;
  return dc->Paint([&](QPainter& p) {
    // This mode flips what is already there and ignores the source, so the black below has no
    // effect. The region's rectangles do not overlap, so no pixel is flipped back by a second one.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const QRect& box : r->region) p.fillRect(box, Qt::black);
  }) ? TRUE : FALSE;
}

// ---- clipping ----

namespace {

// The whole target, in device units (the clip when nothing limits it).
QRegion dcWholeTarget(DeviceContext& dc) {
  // A DC without a target image yields an empty region, which the callers report as NULLREGION.
  QImage* t = dc.Target();
  return t ? QRegion(t->rect()) : QRegion();
}

int dcClipKind(DeviceContext& dc) {
  // Must come first: clipped and clip are only read after UpdateClip has had its chance to renew
  // them from the changed appClip.
  dc.UpdateClip();
  return RegionKind(dc.clipped ? dc.clip : dcWholeTarget(dc));
}

}  // namespace

int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode) {
  auto dc = DcOf(hdc);
  if (!dc) return ERROR;
  // A null region means "no clip" and makes sense only as a copy. It removes appClip altogether,
  // which differs from setting an empty region that would hide everything.
  if (!rgn) {
    if (mode != RGN_COPY) return ERROR;
    dc->appClip.reset();
    return dcClipKind(*dc);
  }
  auto r = RegionOf(rgn);
  if (!r) return ERROR;
  // With no clip set, the combining modes start from the whole target, so RGN_DIFF on a fresh DC
  // leaves the target less the region. The region is taken in device units, without adding the
  // DC's origin, and is copied, so the caller may change or delete it afterwards.
  QRegion current = dc->appClip ? *dc->appClip : dcWholeTarget(*dc);
  switch (mode) {
    case RGN_COPY: dc->appClip = r->region; break;
    case RGN_AND: dc->appClip = current & r->region; break;
    case RGN_OR: dc->appClip = current | r->region; break;
    case RGN_XOR: dc->appClip = current ^ r->region; break;
    case RGN_DIFF: dc->appClip = current - r->region; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return ERROR;
  }
  return dcClipKind(*dc);
}

int SelectClipRgn(HDC hdc, HRGN rgn) { return ExtSelectClipRgn(hdc, rgn, RGN_COPY); }

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DcOf(hdc);
  if (!dc) return ERROR;
  // The rectangle comes in logical units, and adding the origin makes it device units like
  // appClip. With the origin at (10, 10), the rectangle 0, 0, 5, 5 covers device pixels 10 to 14
  // each way.
  QRegion box = gdiRectRegion(left, top, right, bottom).translated(dc->origin);
  dc->appClip = (dc->appClip ? *dc->appClip : dcWholeTarget(*dc)) & box;
  return dcClipKind(*dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = DcOf(hdc);
  if (!dc) return ERROR;
  QRegion box = gdiRectRegion(left, top, right, bottom).translated(dc->origin);
  // Taking a box away needs something to take it from, so a DC without a clip gets the whole
  // target as its explicit clip here.
  dc->appClip = (dc->appClip ? *dc->appClip : dcWholeTarget(*dc)) - box;
  return dcClipKind(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
  auto dc = DcOf(hdc);
  if (!dc) return ERROR;
  // Without an application clip there is nothing to move. The target's own bounds stay where they
  // are.
  if (dc->appClip) dc->appClip->translate(dx, dy);
  return dcClipKind(*dc);
}

int GetClipBox(HDC hdc, LPRECT rect) {
  auto dc = DcOf(hdc);
  if (!dc || !rect) return ERROR;
  dc->UpdateClip();
  QRegion visible = dcWholeTarget(*dc);
  // The clip may reach past the target, so the two are intersected. The box is then moved back by
  // the origin into the caller's logical units.
  if (dc->clipped) visible &= dc->clip;
  QRect b = visible.boundingRect().translated(-dc->origin);
  *rect = visible.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return RegionKind(visible);
}

int GetClipRgn(HDC hdc, HRGN rgn) {
  auto dc = DcOf(hdc);
  auto r = RegionOf(rgn);
  // Three results: -1 for a bad handle, 0 when no application clip is set (rgn is left as it was),
  // and 1 when it was copied. Only appClip is reported, not the DC's combined clip.
  if (!dc || !r) return -1;
  if (!dc->appClip) return 0;
  r->region = *dc->appClip;
  return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
  auto dc = DcOf(hdc);
  if (!dc) return FALSE;
  dc->UpdateClip();
  QPoint at = QPoint(x, y) + dc->origin;
  // The target's bounds are tested as well as the clip, since a DC that is not clipped still ends
  // at its image.
  return dcWholeTarget(*dc).contains(at) && (!dc->clipped || dc->clip.contains(at)) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
  auto dc = DcOf(hdc);
  if (!dc || !rect) return FALSE;
  dc->UpdateClip();
  QRegion box = gdiRectRegion(rect->left, rect->top, rect->right, rect->bottom).translated(dc->origin);
  QRegion visible = dcWholeTarget(*dc);
  if (dc->clipped) visible &= dc->clip;
  // One shared pixel is enough, and an empty rectangle is never visible.
  return visible.intersects(box) ? TRUE : FALSE;
}

// ---- window shapes ----

namespace {

// The shapes set by SetWindowRgn, in window coordinates. A window without an entry has no shape,
// and lock must be held for every access to the map.
struct WindowShapes {
  std::mutex lock;
  std::map<HWND, QRegion> shapes;
};

WindowShapes& windowShapes() {
  static WindowShapes* w = new WindowShapes;  // lives as long as the process
  return *w;
}

// The peer shows the client area: the shape moves by the client area's place in the window.
void applyWindowShape(HWND hwnd, const std::optional<QRegion>& shape) {
  // Widgets may be touched only on the UI thread. On another thread, or before the peer exists,
  // nothing happens here. The shape stays in the map, and a later ApplyWindowShape on the UI
  // thread can set it.
  if (Screen::Get().uiThread != GetCurrentThreadId()) return;
  QWidget* w = Screen::Get().PeerOf(hwnd);
  if (!w) return;
  if (!shape) {
    w->clearMask();
    return;
  }
  RECT window;
  POINT client{0, 0};
  GetWindowRect(hwnd, &window);
  ClientToScreen(hwnd, &client);
  // With the window at (100, 100) and its client area at (104, 130), the shape moves by (-4, -30),
  // so its point (4, 30) lands on the widget's (0, 0).
  w->setMask(shape->translated(window.left - client.x, window.top - client.y));
}

}  // namespace

namespace zr::ui {

// Drops only the stored shape and leaves the widget's mask alone. A window without a shape is
// fine.
void ForgetWindowShape(HWND hwnd) {
  WindowShapes& w = windowShapes();
  std::lock_guard<std::mutex> g(w.lock);
  w.shapes.erase(hwnd);
}

void ApplyWindowShape(HWND hwnd) {
  std::optional<QRegion> shape;
  {
    WindowShapes& w = windowShapes();
    std::lock_guard<std::mutex> g(w.lock);
    auto it = w.shapes.find(hwnd);
    if (it == w.shapes.end()) return;
    // Copied out so that the lock is released before the window and widget calls below.
    shape = it->second;
  }
  applyWindowShape(hwnd, shape);
}

}  // namespace zr::ui

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::optional<QRegion> shape;
  if (rgn) {
    auto r = RegionOf(rgn);
    if (!r) return 0;
    // The shape is copied before the handle is deleted. After this the caller must not use rgn
    // again, but when an earlier check returns 0 the handle is still the caller's.
    shape = r->region;
    DeleteObject(rgn);  // the window owns it now
  }
  {
    WindowShapes& w = windowShapes();
    std::lock_guard<std::mutex> g(w.lock);
    if (shape)
      w.shapes[hwnd] = *shape;
    else
      w.shapes.erase(hwnd);
  }
  applyWindowShape(hwnd, shape);
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  auto r = RegionOf(rgn);
  if (!r || !IsWindow(hwnd)) return ERROR;
  WindowShapes& w = windowShapes();
  std::lock_guard<std::mutex> g(w.lock);
  auto it = w.shapes.find(hwnd);
  // A window without a shape gives ERROR, and rgn keeps its contents.
  if (it == w.shapes.end()) return ERROR;
  r->region = it->second;
  return RegionKind(r->region);
}
