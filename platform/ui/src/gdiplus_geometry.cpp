// GDI+ matrices, paths and regions over QTransform, QPainterPath and QRegion.
#include <QPainterPathStroker>
#include <cmath>

#include "gdiplus_internal.h"

namespace Gdiplus {

// ---- paths ----

void GpPath::ContinueAt(QPointF p) {
  // An open figure is joined to p by a straight line, unless it already ends exactly there. After
  // a line from (0,0) to (10,0), continuing at (10,0) adds nothing, while continuing at (12,0)
  // first adds the piece from (10,0) to (12,0).
  if (figureOpen && path.elementCount() > 0) {
    if (path.currentPosition() != p) path.lineTo(p);
  } else {
    path.moveTo(p);
  }
  // The adders that call ContinueAt append their segment straight afterwards, so the current
  // position must be p on return and the figure must count as open.
  figureOpen = true;
}

// ---- regions ----

QRect InfiniteRect() { return QRect(-4194304, -4194304, 8388608, 8388608); }

// Gives either representation as a path, so that mixed regions can be combined. An infinite region
// comes out as the large finite rectangle it stores, so callers that care must look at the
// infinite flag themselves.
QPainterPath GpRegion::AsPath() const {
  if (usesPath) return path;
  QPainterPath p;
  p.addRegion(rects);
  return p;
}

namespace {

// A rectangle with whole-pixel edges, as QRegion holds them.
bool gpWholeRect(const QRectF& r, QRect* out) {
  // A NaN coordinate is unequal to its own floor and is rejected here. On rejection out is left
  // untouched.
  if (r.x() != std::floor(r.x()) || r.y() != std::floor(r.y()) || r.width() != std::floor(r.width()) ||
      r.height() != std::floor(r.height()))
    return false;
  // Keeps the int casts below in range: with 1e8 as the limit for position and size, even the far
  // edge stays within 2e8. Infinities equal their own floor and are only stopped here.
  if (std::fabs(r.x()) > 1e8 || std::fabs(r.y()) > 1e8 || r.width() > 1e8 || r.height() > 1e8) return false;
  *out = QRect(int(r.x()), int(r.y()), int(r.width()), int(r.height()));
  return true;
}

}  // namespace

// Stores the rectangle as pixel rectangles when its edges are whole, otherwise as a path. The
// infinite flag is cleared, so code making an infinite region must set the flag after this call,
// not before it.
void GpRegion::SetRect(const QRectF& r) {
  infinite = false;
  QRect whole;
  // A negative size is turned round first: x 10 with width -4 becomes x 6 with width 4.
  QRectF n = r.normalized();
  // One representation holds the shape and the other is emptied, since readers look at usesPath
  // and then trust the matching member. (0,0,10,10) goes to rects, while (0.5,0,10,10) goes to
  // path.
  if (gpWholeRect(n, &whole)) {
    usesPath = false;
    rects = QRegion(whole);
    path = QPainterPath();
  } else {
    usesPath = true;
    rects = QRegion();
    path = QPainterPath();
    path.addRect(n);
  }
}

// Stays in path form even if p happens to be a whole-pixel rectangle; nothing here converts back
// to rects. The fill rule comes along with the copied path.
void GpRegion::SetPath(const QPainterPath& p) {
  infinite = false;
  usesPath = true;
  rects = QRegion();
  path = p;
}

// Combines in place with this region as the left operand: Exclude is this minus o, Complement is o
// minus this. The infinite cases are settled first, then pairs of pixel regions, then anything
// involving a path.
void GpRegion::Combine(const GpRegion& o, CombineMode mode) {
  if (mode == CombineModeReplace) {
    *this = o;
    return;
  }
  // The flag is cleared up front because the remaining results are finite, apart from the branches
  // below that set or copy it. The old value is kept for those tests.
  bool wasInfinite = infinite;
  infinite = false;
  // Everything intersected with o is o itself, including its infinite flag and its representation.
  if (mode == CombineModeIntersect && wasInfinite) {
    *this = o;
    return;
  }
  // Intersecting with everything changes nothing. An infinite left operand has already returned
  // above, so the value put back here is false.
  if (mode == CombineModeIntersect && o.infinite) {
    infinite = wasInfinite;
    return;
  }
  // Only union is special here. Xor, Exclude and Complement work on the large stored rectangle, so
  // an infinite region minus a small rectangle becomes a finite region with a hole, no longer
  // flagged infinite.
  if (mode == CombineModeUnion && (wasInfinite || o.infinite)) {
    SetRect(InfiniteRect());
    infinite = true;
    return;
  }
  // Two pixel regions are combined exactly and stay in pixel form. (0,0,10,10) Exclude (0,0,4,10)
  // leaves (4,0,6,10), and an unknown mode leaves the region as it was.
  if (!usesPath && !o.usesPath) {
    switch (mode) {
      case CombineModeIntersect:
        rects = rects.intersected(o.rects);
        break;
      case CombineModeUnion:
        rects = rects.united(o.rects);
        break;
      case CombineModeXor:
        rects = rects.xored(o.rects);
        break;
      case CombineModeExclude:
        rects = rects.subtracted(o.rects);
        break;
      case CombineModeComplement:
        rects = o.rects.subtracted(rects);
        break;
      default:
        break;
    }
    return;
  }
  // One path operand is enough to bring both sides here, and the result is then kept as a path.
  QPainterPath a = AsPath(), b = o.AsPath();
  QPainterPath r;
  switch (mode) {
    case CombineModeIntersect:
      r = a.intersected(b);
      break;
    case CombineModeUnion:
      r = a.united(b);
      break;
    case CombineModeXor:
      // QPainterPath has no xor of its own, so it is built from the two one-sided differences,
      // which cannot overlap.
      r = a.subtracted(b).united(b.subtracted(a));
      break;
    case CombineModeExclude:
      r = a.subtracted(b);
      break;
    case CombineModeComplement:
      r = b.subtracted(a);
      break;
    default:
      r = a;
      break;
  }
  SetPath(r);
}

// A path whose bounds have no width or no height also counts as empty, for example a single
// horizontal line, because it encloses no area.
bool GpRegion::IsEmpty() const {
  if (infinite) return false;
  if (!usesPath) return rects.isEmpty();
  QRectF b = path.boundingRect();
  return path.isEmpty() || b.width() <= 0 || b.height() <= 0;
}

// For an infinite region the bounds are those of the large stored rectangle, not a special value.
QRectF GpRegion::Bounds() const {
  if (!usesPath) return QRectF(rects.boundingRect());
  return path.boundingRect();
}

bool GpRegion::Contains(QPointF p) const {
  if (infinite) return true;
  // Pixel regions hold cells, so the point is floored to the cell it lies in. Floor matters below
  // zero: -0.5 belongs to cell -1, while a plain cast would give 0. A region from 0 to 10 contains
  // 9.9 but not 10.
  if (!usesPath) return rects.contains(QPoint(int(std::floor(p.x())), int(std::floor(p.y()))));
  return path.contains(p);
}

// An infinite region stays infinite under any transform. A shift by whole pixels keeps the exact
// pixel form; anything else, even a shift by 0.5, moves the region to path form.
void GpRegion::Transform(const QTransform& t) {
  if (infinite) return;
  if (!usesPath && t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
      t.dy() == std::floor(t.dy())) {
    rects.translate(int(t.dx()), int(t.dy()));
    return;
  }
  SetPath(t.map(AsPath()));
}

}  // namespace Gdiplus

using namespace Gdiplus;

namespace {

// Qt measures angles counter-clockwise, GDI+ clockwise (both with y growing downwards).
void gpAddArc(GpPath* p, QRectF r, REAL start, REAL sweep) {
  // The probe path only works out where on the ellipse the arc begins, so that ContinueAt can join
  // or start the figure there before the arc is added.
  QPainterPath probe;
  probe.arcMoveTo(r, -start);
  p->ContinueAt(probe.currentPosition());
  // Both angles change sign. Start 90 with sweep 90 begins at the bottom of the ellipse and runs
  // clockwise on the screen to its left side.
  p->path.arcTo(r, -start, -sweep);
}

QTransform gpCombined(const QTransform& m, const QTransform& op, MatrixOrder order) {
  // Qt applies the left factor first. With m scaling by 2 and op shifting x by 10, Append takes x
  // = 1 to 2 and then 12, while Prepend takes it to 11 and then 22.
  return order == MatrixOrderAppend ? m * op : op * m;
}

}  // namespace

namespace Gdiplus::DllExports {

// ---- matrices ----
GpStatus WINAPI GdipCreateMatrix(GpMatrix** matrix) {
  GP_CHECK(matrix);
  *matrix = new GpMatrix;
  return Ok;
}
GpStatus WINAPI GdipCreateMatrix2(REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy, GpMatrix** matrix) {
  GP_CHECK(matrix);
  *matrix = new GpMatrix;
  (*matrix)->m = QTransform(m11, m12, m21, m22, dx, dy);
  return Ok;
}
GpStatus WINAPI GdipCloneMatrix(GpMatrix* matrix, GpMatrix** clone) {
  GP_CHECK(matrix && clone);
  *clone = new GpMatrix(*matrix);
  return Ok;
}
GpStatus WINAPI GdipDeleteMatrix(GpMatrix* matrix) {
  // Matrices from the create and clone calls are allocated with new and belong to the caller, who
  // ends them here.
  GP_CHECK(matrix);
  delete matrix;
  return Ok;
}
GpStatus WINAPI GdipSetMatrixElements(GpMatrix* matrix, REAL m11, REAL m12, REAL m21, REAL m22, REAL dx, REAL dy) {
  GP_CHECK(matrix);
  matrix->m = QTransform(m11, m12, m21, m22, dx, dy);
  return Ok;
}
GpStatus WINAPI GdipGetMatrixElements(const GpMatrix* matrix, REAL* out) {
  GP_CHECK(matrix && out);
  // Writes six values in the order GdipCreateMatrix2 takes them, so out needs room for six. A
  // point maps to x' = m11*x + m21*y + dx and y' = m12*x + m22*y + dy.
  const QTransform& t = matrix->m;
  out[0] = REAL(t.m11());
  out[1] = REAL(t.m12());
  out[2] = REAL(t.m21());
  out[3] = REAL(t.m22());
  out[4] = REAL(t.dx());
  out[5] = REAL(t.dy());
  return Ok;
}
GpStatus WINAPI GdipMultiplyMatrix(GpMatrix* matrix, GpMatrix* matrix2, MatrixOrder order) {
  GP_CHECK(matrix && matrix2);
  // The product is complete before it is assigned, so matrix and matrix2 may be the same object.
  matrix->m = gpCombined(matrix->m, matrix2->m, order);
  return Ok;
}
GpStatus WINAPI GdipTranslateMatrix(GpMatrix* matrix, REAL dx, REAL dy, MatrixOrder order) {
  GP_CHECK(matrix);
  matrix->m = gpCombined(matrix->m, QTransform::fromTranslate(dx, dy), order);
  return Ok;
}
GpStatus WINAPI GdipScaleMatrix(GpMatrix* matrix, REAL sx, REAL sy, MatrixOrder order) {
  GP_CHECK(matrix);
  matrix->m = gpCombined(matrix->m, QTransform::fromScale(sx, sy), order);
  return Ok;
}
GpStatus WINAPI GdipRotateMatrix(GpMatrix* matrix, REAL angle, MatrixOrder order) {
  GP_CHECK(matrix);
  // Degrees, with no sign change as for arcs: with y growing downwards a positive angle already
  // turns clockwise, and 90 takes (1,0) to (0,1).
  matrix->m = gpCombined(matrix->m, QTransform().rotate(angle), order);
  return Ok;
}
GpStatus WINAPI GdipInvertMatrix(GpMatrix* matrix) {
  GP_CHECK(matrix);
  bool ok = false;
  QTransform inv = matrix->m.inverted(&ok);
  // A matrix without an inverse, such as a scale by 0, is reported and left as it was.
  if (!ok) return InvalidParameter;
  matrix->m = inv;
  return Ok;
}
GpStatus WINAPI GdipTransformMatrixPoints(GpMatrix* matrix, GpPointF* pts, INT count) {
  GP_CHECK(matrix && pts && count > 0);
  for (INT i = 0; i < count; ++i) {
    // Points are replaced in place; the mapping runs in double precision and is narrowed to REAL
    // at the end.
    QPointF p = matrix->m.map(QPointF(pts[i].X, pts[i].Y));
    pts[i] = PointF(REAL(p.x()), REAL(p.y()));
  }
  return Ok;
}
GpStatus WINAPI GdipIsMatrixIdentity(const GpMatrix* matrix, BOOL* result) {
  GP_CHECK(matrix && result);
  *result = matrix->m.isIdentity();
  return Ok;
}
GpStatus WINAPI GdipIsMatrixInvertible(const GpMatrix* matrix, BOOL* result) {
  GP_CHECK(matrix && result);
  *result = matrix->m.isInvertible();
  return Ok;
}

// ---- paths ----
GpStatus WINAPI GdipCreatePath(FillMode mode, GpPath** path) {
  GP_CHECK(path);
  *path = new GpPath;
  (*path)->path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  return Ok;
}
GpStatus WINAPI GdipClonePath(GpPath* path, GpPath** clone) {
  GP_CHECK(path && clone);
  *clone = new GpPath(*path);
  return Ok;
}
GpStatus WINAPI GdipDeletePath(GpPath* path) {
  GP_CHECK(path);
  delete path;
  return Ok;
}
GpStatus WINAPI GdipResetPath(GpPath* path) {
  GP_CHECK(path);
  // A fresh QPainterPath starts with the odd-even rule, so the rule is carried over the reset.
  Qt::FillRule rule = path->path.fillRule();
  path->path = QPainterPath();
  path->path.setFillRule(rule);
  path->figureOpen = false;
  return Ok;
}
GpStatus WINAPI GdipGetPointCount(GpPath* path, INT* count) {
  // Counts path elements: a move or a line is one and a cubic curve is three, so a lone line
  // counts 2 and a lone Bezier 4.
  GP_CHECK(path && count);
  *count = path->path.elementCount();
  return Ok;
}
GpStatus WINAPI GdipGetPathFillMode(GpPath* path, FillMode* mode) {
  GP_CHECK(path && mode);
  *mode = path->path.fillRule() == Qt::WindingFill ? FillModeWinding : FillModeAlternate;
  return Ok;
}
GpStatus WINAPI GdipSetPathFillMode(GpPath* path, FillMode mode) {
  GP_CHECK(path);
  path->path.setFillRule(mode == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
  return Ok;
}
GpStatus WINAPI GdipStartPathFigure(GpPath* path) {
  GP_CHECK(path);
  // Nothing is added to the path yet; the cleared flag makes the next ContinueAt move instead of
  // drawing a joining line.
  path->figureOpen = false;
  return Ok;
}
GpStatus WINAPI GdipClosePathFigure(GpPath* path) {
  GP_CHECK(path);
  // Only an open figure is closed, so a second call in a row adds nothing. With the flag cleared,
  // the next segment starts a new figure.
  if (path->figureOpen) path->path.closeSubpath();
  path->figureOpen = false;
  return Ok;
}
GpStatus WINAPI GdipClosePathFigures(GpPath* path) { return GdipClosePathFigure(path); }
GpStatus WINAPI GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2) {
  GP_CHECK(path);
  path->ContinueAt(QPointF(x1, y1));
  path->path.lineTo(x2, y2);
  return Ok;
}
GpStatus WINAPI GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2) {
  return GdipAddPathLine(path, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
}
GpStatus WINAPI GdipAddPathLine2(GpPath* path, const GpPointF* points, INT count) {
  GP_CHECK(path && points && count > 0);
  // Only the first point goes through ContinueAt, which joins it to an open figure; the rest
  // follow as plain lines. A single point is allowed and adds no further segment.
  path->ContinueAt(QPointF(points[0].X, points[0].Y));
  for (INT i = 1; i < count; ++i) path->path.lineTo(points[i].X, points[i].Y);
  return Ok;
}
GpStatus WINAPI GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  GP_CHECK(path && w > 0 && h > 0);
  gpAddArc(path, QRectF(x, y, w, h), start, sweep);
  return Ok;
}
GpStatus WINAPI GdipAddPathArcI(GpPath* path, INT x, INT y, INT w, INT h, REAL start, REAL sweep) {
  return GdipAddPathArc(path, REAL(x), REAL(y), REAL(w), REAL(h), start, sweep);
}
GpStatus WINAPI GdipAddPathBezier(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2, REAL x3, REAL y3, REAL x4,
                                  REAL y4) {
  GP_CHECK(path);
  path->ContinueAt(QPointF(x1, y1));
  path->path.cubicTo(x2, y2, x3, y3, x4, y4);
  return Ok;
}
GpStatus WINAPI GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL w, REAL h) {
  GP_CHECK(path);
  path->path.addRect(QRectF(x, y, w, h));
  // A rectangle is a complete figure of its own: it is not joined to an open figure before it, and
  // what follows starts afresh.
  path->figureOpen = false;
  return Ok;
}
GpStatus WINAPI GdipAddPathRectangleI(GpPath* path, INT x, INT y, INT w, INT h) {
  return GdipAddPathRectangle(path, REAL(x), REAL(y), REAL(w), REAL(h));
}
GpStatus WINAPI GdipAddPathEllipse(GpPath* path, REAL x, REAL y, REAL w, REAL h) {
  GP_CHECK(path);
  path->path.addEllipse(QRectF(x, y, w, h));
  path->figureOpen = false;
  return Ok;
}
GpStatus WINAPI GdipAddPathEllipseI(GpPath* path, INT x, INT y, INT w, INT h) {
  return GdipAddPathEllipse(path, REAL(x), REAL(y), REAL(w), REAL(h));
}
GpStatus WINAPI GdipAddPathPolygon(GpPath* path, const GpPointF* points, INT count) {
  GP_CHECK(path && points && count >= 3);
  // Moves directly instead of using ContinueAt, since a polygon must not be tied to the figure
  // before it.
  path->path.moveTo(points[0].X, points[0].Y);
  for (INT i = 1; i < count; ++i) path->path.lineTo(points[i].X, points[i].Y);
  path->path.closeSubpath();
  path->figureOpen = false;
  return Ok;
}
GpStatus WINAPI GdipAddPathPath(GpPath* path, const GpPath* adding, BOOL connect) {
  GP_CHECK(path && adding);
  // connectPath draws a line from the last point here to the first one of the added path, so it
  // needs an open figure and something to add. Otherwise the figures are kept separate.
  if (connect && path->figureOpen && adding->path.elementCount() > 0)
    path->path.connectPath(adding->path);
  else
    path->path.addPath(adding->path);
  path->figureOpen = adding->figureOpen;
  return Ok;
}
GpStatus WINAPI GdipGetPathWorldBounds(GpPath* path, GpRectF* bounds, const GpMatrix* matrix, const GpPen* pen) {
  GP_CHECK(path && bounds);
  QPainterPath p = matrix ? matrix->m.map(path->path) : path->path;
  QRectF r = p.boundingRect();
  // Half the pen width lies on each side of the outline, so a width of 4 grows 10 by 10 bounds to
  // 14 by 14. It is added after the matrix, which therefore does not scale it.
  if (pen) {
    REAL half = pen->width / 2;
    r.adjust(-half, -half, half, half);
  }
  *bounds = RectF(REAL(r.x()), REAL(r.y()), REAL(r.width()), REAL(r.height()));
  return Ok;
}
GpStatus WINAPI GdipTransformPath(GpPath* path, GpMatrix* matrix) {
  GP_CHECK(path);
  if (matrix) path->path = matrix->m.map(path->path);
  return Ok;
}
GpStatus WINAPI GdipWidenPath(GpPath* path, GpPen* pen, GpMatrix* matrix, REAL) {
  GP_CHECK(path && pen);
  QPen q = pen->ToQPen();
  QPainterPathStroker stroker(q);
  // A zero or negative width would leave nothing to outline, so 1 is used. The path is mapped
  // before stroking, so the matrix does not change the pen's width.
  stroker.setWidth(pen->width > 0 ? pen->width : 1);
  QPainterPath outline = stroker.createStroke(matrix ? matrix->m.map(path->path) : path->path);
  // The outline overlaps itself at joins and crossings; under the odd-even rule those overlaps
  // could turn into holes. The path's former fill rule is replaced for good.
  outline.setFillRule(Qt::WindingFill);
  path->path = outline;
  path->figureOpen = false;
  return Ok;
}
GpStatus WINAPI GdipIsVisiblePathPoint(GpPath* path, REAL x, REAL y, GpGraphics*, BOOL* result) {
  // The answer follows the path's fill rule, and the point is taken in the path's own coordinates,
  // since the graphics argument is not used.
  GP_CHECK(path && result);
  *result = path->path.contains(QPointF(x, y));
  return Ok;
}

// ---- regions ----
GpStatus WINAPI GdipCreateRegion(GpRegion** region) {
  GP_CHECK(region);
  *region = new GpRegion;
  (*region)->SetRect(InfiniteRect());
  (*region)->infinite = true;
  return Ok;
}
GpStatus WINAPI GdipCreateRegionRect(const GpRectF* rect, GpRegion** region) {
  GP_CHECK(rect && region);
  *region = new GpRegion;
  (*region)->SetRect(QRectOf(*rect));
  return Ok;
}
GpStatus WINAPI GdipCreateRegionRectI(const GpRect* rect, GpRegion** region) {
  GP_CHECK(rect);
  // REAL has 24 bits of precision, so coordinates are exact up to 16777216 and may be rounded
  // beyond that.
  RectF f(REAL(rect->X), REAL(rect->Y), REAL(rect->Width), REAL(rect->Height));
  return GdipCreateRegionRect(&f, region);
}
GpStatus WINAPI GdipCreateRegionPath(GpPath* path, GpRegion** region) {
  // The region takes its own copy, so later changes to the path do not reach it.
  GP_CHECK(path && region);
  *region = new GpRegion;
  (*region)->SetPath(path->path);
  return Ok;
}
GpStatus WINAPI GdipCloneRegion(GpRegion* region, GpRegion** clone) {
  GP_CHECK(region && clone);
  *clone = new GpRegion(*region);
  return Ok;
}
GpStatus WINAPI GdipDeleteRegion(GpRegion* region) {
  GP_CHECK(region);
  delete region;
  return Ok;
}
GpStatus WINAPI GdipSetInfinite(GpRegion* region) {
  GP_CHECK(region);
  // SetRect clears the infinite flag, so the flag has to be set after it.
  region->SetRect(InfiniteRect());
  region->infinite = true;
  return Ok;
}
GpStatus WINAPI GdipSetEmpty(GpRegion* region) {
  GP_CHECK(region);
  // A null rectangle has whole edges, so the result is an empty pixel region with the infinite
  // flag off.
  region->SetRect(QRectF());
  return Ok;
}
GpStatus WINAPI GdipCombineRegionRect(GpRegion* region, const GpRectF* rect, CombineMode mode) {
  GP_CHECK(region && rect);
  GpRegion other;
  other.SetRect(QRectOf(*rect));
  region->Combine(other, mode);
  return Ok;
}
GpStatus WINAPI GdipCombineRegionRectI(GpRegion* region, const GpRect* rect, CombineMode mode) {
  GP_CHECK(rect);
  RectF f(REAL(rect->X), REAL(rect->Y), REAL(rect->Width), REAL(rect->Height));
  return GdipCombineRegionRect(region, &f, mode);
}
GpStatus WINAPI GdipCombineRegionPath(GpRegion* region, GpPath* path, CombineMode mode) {
  GP_CHECK(region && path);
  GpRegion other;
  other.SetPath(path->path);
  region->Combine(other, mode);
  return Ok;
}
GpStatus WINAPI GdipCombineRegionRegion(GpRegion* region, GpRegion* region2, CombineMode mode) {
  GP_CHECK(region && region2);
  // The copy matters when both arguments are the same region: Combine clears its own infinite flag
  // before reading the operand, which would then have lost its flag too.
  GpRegion other = *region2;
  region->Combine(other, mode);
  return Ok;
}
GpStatus WINAPI GdipTranslateRegion(GpRegion* region, REAL dx, REAL dy) {
  GP_CHECK(region);
  region->Transform(QTransform::fromTranslate(dx, dy));
  return Ok;
}
GpStatus WINAPI GdipTranslateRegionI(GpRegion* region, INT dx, INT dy) {
  return GdipTranslateRegion(region, REAL(dx), REAL(dy));
}
GpStatus WINAPI GdipTransformRegion(GpRegion* region, GpMatrix* matrix) {
  GP_CHECK(region && matrix);
  region->Transform(matrix->m);
  return Ok;
}
GpStatus WINAPI GdipGetRegionBounds(GpRegion* region, GpGraphics*, GpRectF* rect) {
  GP_CHECK(region && rect);
  QRectF b = region->Bounds();
  *rect = RectF(REAL(b.x()), REAL(b.y()), REAL(b.width()), REAL(b.height()));
  return Ok;
}
GpStatus WINAPI GdipIsEmptyRegion(GpRegion* region, GpGraphics*, BOOL* result) {
  GP_CHECK(region && result);
  *result = region->IsEmpty();
  return Ok;
}
GpStatus WINAPI GdipIsInfiniteRegion(GpRegion* region, GpGraphics*, BOOL* result) {
  GP_CHECK(region && result);
  *result = region->infinite;
  return Ok;
}
GpStatus WINAPI GdipIsEqualRegion(GpRegion* region, GpRegion* region2, GpGraphics*, BOOL* result) {
  GP_CHECK(region && region2 && result);
  // Infinite regions equal only each other. Two pixel regions compare directly; if a path is
  // involved, the regions are equal when neither has any area outside the other, so the
  // representation does not decide.
  if (region->infinite || region2->infinite) {
    *result = region->infinite == region2->infinite;
  } else if (!region->usesPath && !region2->usesPath) {
    *result = region->rects == region2->rects;
  } else {
    QPainterPath a = region->AsPath(), b = region2->AsPath();
    *result = a.subtracted(b).isEmpty() && b.subtracted(a).isEmpty();
  }
  return Ok;
}
GpStatus WINAPI GdipIsVisibleRegionPoint(GpRegion* region, REAL x, REAL y, GpGraphics*, BOOL* result) {
  GP_CHECK(region && result);
  *result = region->Contains(QPointF(x, y));
  return Ok;
}

GpStatus WINAPI GdipCreateRegionHrgn(HRGN hrgn, GpRegion** region) {
  GP_CHECK(region);
  auto r = zr::ui::RegionOf(hrgn);
  GP_CHECK(r);
  *region = new GpRegion;
  (*region)->rects = r->region;
  return Ok;
}
// A GDI region of the same pixels; none (null) for an infinite region, as GDI+ answers.
GpStatus WINAPI GdipGetRegionHRgn(GpRegion* region, GpGraphics*, HRGN* hrgn) {
  GP_CHECK(region && hrgn);
  *hrgn = nullptr;
  if (region->infinite) return Ok;
  // In path form rects is empty, so the pixels come entirely from the polygons below, whose
  // corners are rounded to whole coordinates.
  QRegion pixels = region->rects;
  if (region->usesPath)
    for (const QPolygonF& poly : region->path.toFillPolygons())
      pixels += QRegion(poly.toPolygon(), region->path.fillRule());
  *hrgn = zr::ui::NewRegion(pixels);
  // A null handle here means that making the region failed, unlike the null returned with Ok for
  // an infinite region.
  return *hrgn ? Ok : OutOfMemory;
}

}  // namespace Gdiplus::DllExports
