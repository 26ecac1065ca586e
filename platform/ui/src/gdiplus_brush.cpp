// GDI+ brushes (solid, linear and path gradients, textures) and pens, as Qt brushes and pens.
#include <QLinearGradient>
#include <algorithm>
#include <cmath>

#include "gdiplus_internal.h"

namespace Gdiplus {

namespace {

// Keeps GDI+ brushes and pens as GpBrush and GpPen records and builds Qt objects from them when
// ToQBrush or ToQPen is called. The Gdip functions check their arguments, then create, change or
// read these records, so a setter shows its effect at the next conversion. One GpBrush type serves
// solid, gradient and texture brushes, told apart by its type field. Linear gradients become Qt
// gradients with computed stops, while path gradients are painted pixel by pixel into an image.
// Created and cloned objects belong to the caller until deleted, and a pen holds its own copy of a
// brush.
QColor gpMix(const QColor& a, const QColor& b, double t) {
  // Mixes straight, not premultiplied, components: from 10 to 20 at t = 0.25 gives 12.5, rounded
  // to 13.
  auto lerp = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                lerp(a.alpha(), b.alpha()));
}

// Gamma-corrected mixing: the colour channels are mixed in linear light (gamma 2.2).
QColor gpMixLinear(const QColor& a, const QColor& b, double t) {
  auto lin = [](int v) { return std::pow(v / 255.0, 2.2); };
  auto enc = [](double v) { return int(std::lround(std::pow(std::clamp(v, 0.0, 1.0), 1 / 2.2) * 255)); };
  // Decodes to linear light, mixes, and encodes again. Black to white at t = 0.5 gives 186, where
  // gpMix gives 128.
  auto mix = [&](int x, int y) { return enc(lin(x) + (lin(y) - lin(x)) * t); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                int(std::lround(a.alpha() + (b.alpha() - a.alpha()) * t)));
}

// The colour stops of a gradient from `first` (position 0) to `last`, shaped by blend factors or
// replaced by preset colours.
QGradientStops gpStops(const GpBrush& b, const QColor& first, const QColor& last) {
  QGradientStops stops;
  // Preset colours win over blend factors and leave first and last unused, so a setter for factors
  // has to clear the presets to have an effect.
  if (!b.preset.empty()) {
    for (auto& [pos, c] : b.preset) stops.append({std::clamp<double>(pos, 0, 1), c});
  } else if (!b.blend.empty()) {
    // A factor is the share of last at that position: 0 gives first and 1 gives last.
    for (auto& [pos, f] : b.blend) stops.append({std::clamp<double>(pos, 0, 1), gpMix(first, last, f)});
  } else {
    stops.append({0.0, first});
    stops.append({1.0, last});
  }
  // Qt mixes premultiplied colours; GDI+ mixes the components themselves (in linear light with
  // gamma correction). Fine steps between stops of different alpha or with gamma keep its look.
  bool alphaChanges = false;
  for (int i = 0; i + 1 < stops.size(); ++i) alphaChanges |= stops[i].second.alpha() != stops[i + 1].second.alpha();
  if ((b.gamma || alphaChanges) && stops.size() > 1) {
    QGradientStops fine;
    for (int i = 0; i + 1 < stops.size(); ++i) {
      const int kSteps = 16;
      // Each interval gives its start and 15 points inside it, and the final stop is added once
      // after the loop. Two stops become 17 and three become 33. Between stops at 0 and 0.5, step
      // 4 lies at 0.125.
      for (int k = 0; k < kSteps; ++k) {
        double t = double(k) / kSteps;
        const QColor& a = stops[i].second;
        const QColor& c = stops[i + 1].second;
        fine.append({stops[i].first + (stops[i + 1].first - stops[i].first) * t,
                     b.gamma ? gpMixLinear(a, c, t) : gpMix(a, c, t)});
      }
    }
    fine.append(stops.back());
    stops = fine;
  }
  return stops;
}

// Blend factors of a triangular (linear) or bell (sigma) shape peaking at `focus`.
std::vector<std::pair<REAL, REAL>> gpShapedBlend(REAL focus, REAL scale, bool bell) {
  // Pairs of position and factor in rising order, the layout that gpStops and gpBlendAt read.
  std::vector<std::pair<REAL, REAL>> out;
  focus = std::clamp<REAL>(focus, 0, 1);
  scale = std::clamp<REAL>(scale, 0, 1);
  if (!bell) {
    // A focus on either end has no ramp on that side. Focus 0.5 with scale 1 gives (0,0), (0.5,1),
    // (1,0), while focus 0 gives just (0,1), (1,0).
    if (focus > 0) out.push_back({0, 0});
    out.push_back({focus, scale});
    if (focus < 1) out.push_back({1, 0});
    return out;
  }
  // A normal distribution's cumulative curve up to the focus and down after it.
  const int kHalf = 16;
  auto cdf = [](double x) { return 0.5 * (1 + std::erf(x / std::sqrt(2.0))); };
  auto rise = [&](double t) {  // 0 at t = 0, 1 at t = 1
    // The curve is cut at two standard deviations on each side and rescaled, so that it runs from
    // exactly 0 to exactly 1; halfway it is 0.5.
    double lo = cdf(-2), hi = cdf(2);
    return (cdf(-2 + 4 * t) - lo) / (hi - lo);
  };
  // Stops short of the focus, which is added once below; the falling side starts at i = 1 for the
  // same reason. A focus inside the range gives 16 + 1 + 16 points.
  if (focus > 0)
    for (int i = 0; i < kHalf; ++i) {
      double t = double(i) / kHalf;
      out.push_back({REAL(focus * t), REAL(scale * rise(t))});
    }
  out.push_back({focus, scale});
  if (focus < 1)
    for (int i = 1; i <= kHalf; ++i) {
      double t = double(i) / kHalf;
      out.push_back({REAL(focus + (1 - focus) * t), REAL(scale * (1 - rise(t)))});
    }
  return out;
}

// The factor of the centre colour at a position from the outline (0) to the centre (1).
double gpBlendAt(const std::vector<std::pair<REAL, REAL>>& blend, double pos) {
  // Without blend factors the mix is linear, so the position is itself the factor.
  if (blend.empty()) return pos;
  if (pos <= blend.front().first) return blend.front().second;
  for (size_t i = 1; i < blend.size(); ++i) {
    // Looks for the first point at or after pos and interpolates from the one before it. With
    // (0,0), (0.5,1), (1,0), position 0.75 gives t = 0.5 and a factor of 0.5. Positions outside
    // the points take the factor of the nearer end.
    if (pos > blend[i].first) continue;
    double span = blend[i].first - blend[i - 1].first;
    double t = span > 0 ? (pos - blend[i - 1].first) / span : 1;
    return blend[i - 1].second + (blend[i].second - blend[i - 1].second) * t;
  }
  return blend.back().second;
}

// A path gradient as GDI+ paints it: each point mixes the surround and centre colours by how far
// it lies from the centre towards the outline along the ray through it. The picture covers the
// path's bounds and the brush places it there.
QBrush gpPathGradient(const GpBrush& b) {
  QRect area = b.path.boundingRect().toAlignedRect();
  // The work grows with pixels times edges, so an area over 2048 on a side is filled with the
  // centre colour alone. An empty area has no picture to paint.
  if (area.isEmpty() || area.width() > 2048 || area.height() > 2048) return QBrush(b.centerColor);
  std::vector<std::pair<QPointF, QPointF>> edges;
  for (const QPolygonF& poly : b.path.toSubpathPolygons()) {
    for (int i = 0; i + 1 < poly.size(); ++i) edges.push_back({poly[i], poly[i + 1]});
    // A subpath left open gets a closing edge, as otherwise rays through the gap would find no
    // outline.
    if (poly.size() > 2 && poly.front() != poly.back()) edges.push_back({poly.back(), poly.front()});
  }
  QColor edge = b.surround.empty() ? QColor(255, 255, 255) : b.surround.front();
  QImage picture(area.size(), QImage::Format_ARGB32_Premultiplied);
  const QPointF c = b.center;
  for (int y = 0; y < area.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < area.width(); ++x) {
      // Measured at the middle of the pixel, as a vector from the gradient's centre.
      QPointF d = QPointF(area.x() + x + 0.5, area.y() + y + 0.5) - c;
      // The nearest crossing of the outline along the ray c + s * d (s = 1 is this point).
      double hit = 1e300;
      for (auto& [a, e] : edges) {
        QPointF ab = e - a, ca = a - c;
        double den = d.x() * ab.y() - d.y() * ab.x();
        // The ray and the edge are parallel and have no single crossing; dividing by den would
        // give a meaningless or infinite s.
        if (std::fabs(den) < 1e-12) continue;
        // Solves c + s * d = a + u * ab, where s counts lengths of d and u runs from 0 to 1 along
        // the edge. With the centre at (0,0), a pixel at (5,0) and an edge on x = 10, s is 2, so
        // the pixel lies halfway to the outline.
        double s = (ca.x() * ab.y() - ca.y() * ab.x()) / den;
        double u = (ca.x() * d.y() - ca.y() * d.x()) / den;
        // Crossings behind the centre have a negative s and are left out. Where the ray meets
        // several edges the nearest one counts.
        if (s > 1e-9 && u >= 0 && u <= 1) hit = std::min(hit, s);
      }
      // Pixels beyond the outline have s below 1 and are held at 1, the surround colour, as are
      // those whose ray meets no edge.
      double toOutline = hit >= 1e299 ? 1 : std::min(1.0, 1 / hit);  // 0 at the centre, 1 on the outline
      // At the centre itself d is zero and every edge looks parallel, which would give the outline
      // colour, so 0 is set here.
      if (std::fabs(d.x()) < 1e-9 && std::fabs(d.y()) < 1e-9) toOutline = 0;
      // Blend positions run the other way, from 0 on the outline to 1 at the centre, hence 1 -
      // toOutline.
      QColor mixed = gpMix(edge, b.centerColor, gpBlendAt(b.blend, 1 - toOutline));
      row[x] = qPremultiply(mixed.rgba());
    }
  }
  QBrush brush(picture);
  // A Qt image brush starts at the origin, so it is moved to where the path's bounds begin.
  brush.setTransform(QTransform::fromTranslate(area.x(), area.y()));
  return brush;
}

// A linear gradient varies along one axis only, so the three flip modes all come down to
// reflecting. Other modes, WrapModeClamp among them, hold the end colours.
QGradient::Spread gpSpread(WrapMode w) {
  switch (w) {
    case WrapModeTile:
      return QGradient::RepeatSpread;
    case WrapModeTileFlipX:
    case WrapModeTileFlipY:
    case WrapModeTileFlipXY:
      return QGradient::ReflectSpread;
    default:
      return QGradient::PadSpread;
  }
}

}  // namespace

QBrush GpBrush::ToQBrush() const {
  switch (type) {
    case BrushTypeLinearGradient: {
      QLinearGradient g(from, to);
      g.setSpread(gpSpread(wrap));
      g.setStops(gpStops(*this, color1, color2));
      QBrush b(g);
      // gpNewAngled uses this transform to stretch an axis laid out in the unit square to its
      // rectangle.
      b.setTransform(space);
      return b;
    }
    case BrushTypePathGradient: return gpPathGradient(*this);
    case BrushTypeTextureFill: {
      QBrush b(texture);
      b.setTransform(textureTransform);
      return b;
    }
    default:
      return QBrush(color);
  }
}

QPen GpPen::ToQPen() const {
  // A brush, where there is one, wins over the plain colour, so GdipSetPenColor has to remove it.
  QPen p = brush ? QPen(brush->ToQBrush(), width) : QPen(color, width);
  // Width 0 makes a cosmetic pen in Qt, drawn one pixel wide whatever the painter's scale.
  // Negative widths are treated the same.
  if (width <= 0) p.setWidthF(0);
  switch (join) {
    case LineJoinBevel:
      p.setJoinStyle(Qt::BevelJoin);
      break;
    case LineJoinRound:
      p.setJoinStyle(Qt::RoundJoin);
      break;
    case LineJoinMiterClipped:
      p.setJoinStyle(Qt::SvgMiterJoin);
      break;
    default:
      p.setJoinStyle(Qt::MiterJoin);
      break;
  }
  // A QPen has one cap style for the whole line, so the end cap is used unless it is flat, and
  // then the start cap. A round start with a flat end draws both ends round. Caps other than round
  // and square become flat.
  LineCap cap = endCap != LineCapFlat ? endCap : startCap;
  p.setCapStyle(cap == LineCapRound ? Qt::RoundCap : cap == LineCapSquare ? Qt::SquareCap : Qt::FlatCap);
  QList<qreal> pattern;
  switch (dash) {
    case DashStyleDash:
      // Dash and gap lengths are in units of the pen width: at width 2 this is a dash of 6 and a
      // gap of 2.
      pattern = {3, 1};
      break;
    case DashStyleDot:
      pattern = {1, 1};
      break;
    case DashStyleDashDot:
      pattern = {3, 1, 1, 1};
      break;
    case DashStyleDashDotDot:
      pattern = {3, 1, 1, 1, 1, 1};
      break;
    case DashStyleCustom:
      for (REAL d : dashes) pattern.append(d);
      break;
    default:
      break;
  }
  // With fewer than two entries the line stays solid. This covers the solid style and a custom
  // style set before its dash array.
  if (pattern.size() >= 2) p.setDashPattern(pattern);
  return p;
}

}  // namespace Gdiplus

using namespace Gdiplus;

namespace {

// The caller owns the result. The rectangle plays no part in the colours; it is kept for
// GdipGetLineRect to return.
GpBrush* gpNewLinear(QPointF from, QPointF to, ARGB c1, ARGB c2, WrapMode wrap, RectF rect) {
  auto* b = new GpBrush;
  b->type = BrushTypeLinearGradient;
  b->from = from;
  b->to = to;
  b->color1 = QColorOf(c1);
  b->color2 = QColorOf(c2);
  b->wrap = wrap;
  b->rect = rect;
  return b;
}

// The gradient axis for an angle (degrees, clockwise from the x axis) across a rectangle: from
// the corner the colour 1 touches to the one colour 2 touches. A scalable angle is taken in the
// unit square and stretched with the rectangle.
GpBrush* gpNewAngled(const RectF& r, ARGB c1, ARGB c2, REAL angle, bool scalable, WrapMode wrap) {
  double a = angle * M_PI / 180;
  QPointF d(std::cos(a), std::sin(a));
  QRectF box = scalable ? QRectF(0, 0, 1, 1) : QRectOf(r);
  double lo = 1e300, hi = -1e300;
  for (QPointF c : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()}) {
    // Since d has length 1, p is the corner's distance along the gradient direction, and the
    // lowest and highest set where the colours start and end. A 100 by 50 rectangle at the origin
    // gives 0 to 100 at 0 degrees and 0 to 50 at 90.
    double p = c.x() * d.x() + c.y() * d.y();
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  // The axis lies on a line through the origin, not through the rectangle. That is enough, as
  // moving a linear gradient's axis sideways changes no colour.
  GpBrush* b = gpNewLinear(d * lo, d * hi, c1, c2, wrap, r);
  // Qt applies the left factor first, so this scales and then moves. For a 100 by 50 rectangle at
  // (10,20), the 45 degree axis from (0,0) to (1,1) lands on (10,20) and (110,70), and the middle
  // colour runs through the other two corners.
  if (scalable) b->space = QTransform::fromScale(r.Width, r.Height) * QTransform::fromTranslate(r.X, r.Y);
  return b;
}

// Accepts the four tiling modes, which are consecutive enum values, and refuses WrapModeClamp for
// linear gradients.
bool gpGradientWrap(WrapMode w) { return w >= WrapModeTile && w <= WrapModeTileFlipXY; }

}  // namespace

namespace Gdiplus::DllExports {

// ---- brushes ----
GpStatus WINAPI GdipCloneBrush(GpBrush* brush, GpBrush** clone) {
  // The clone shares no later changes with its source and is deleted separately.
  GP_CHECK(brush && clone);
  *clone = new GpBrush(*brush);
  return Ok;
}
GpStatus WINAPI GdipDeleteBrush(GpBrush* brush) {
  GP_CHECK(brush);
  // Pens made from this brush keep working, as they hold copies of it.
  delete brush;
  return Ok;
}
GpStatus WINAPI GdipGetBrushType(GpBrush* brush, BrushType* type) {
  GP_CHECK(brush && type);
  *type = brush->type;
  return Ok;
}
GpStatus WINAPI GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  // The type is not set here, so the default in GpBrush has to be BrushTypeSolidColor for the
  // solid fill calls to accept the new brush.
  GP_CHECK(brush);
  *brush = new GpBrush;
  (*brush)->color = QColorOf(color);
  return Ok;
}
GpStatus WINAPI GdipSetSolidFillColor(GpSolidFill* brush, ARGB color) {
  GP_CHECK(brush && brush->type == BrushTypeSolidColor);
  brush->color = QColorOf(color);
  return Ok;
}
GpStatus WINAPI GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color) {
  GP_CHECK(brush && color && brush->type == BrushTypeSolidColor);
  *color = ArgbOf(brush->color);
  return Ok;
}
GpStatus WINAPI GdipCreateLineBrush(const GpPointF* p1, const GpPointF* p2, ARGB c1, ARGB c2, WrapMode wrap,
                                    GpLineGradient** brush) {
  GP_CHECK(p1 && p2 && brush && gpGradientWrap(wrap));
  if (p1->X == p2->X && p1->Y == p2->Y) return OutOfMemory;  // what GDI+ answers for an empty axis
  // The box spanned by the two points, which has zero height for a level axis and zero width for
  // an upright one.
  RectF r(std::min(p1->X, p2->X), std::min(p1->Y, p2->Y), std::fabs(p2->X - p1->X), std::fabs(p2->Y - p1->Y));
  *brush = gpNewLinear(QPointF(p1->X, p1->Y), QPointF(p2->X, p2->Y), c1, c2, wrap, r);
  return Ok;
}
GpStatus WINAPI GdipCreateLineBrushI(const GpPoint* p1, const GpPoint* p2, ARGB c1, ARGB c2, WrapMode wrap,
                                     GpLineGradient** brush) {
  // Checks only the pointers read here; the float version checks the rest. REAL is a float, so
  // coordinates beyond 16777216 may be rounded.
  GP_CHECK(p1 && p2);
  PointF a(REAL(p1->X), REAL(p1->Y)), b(REAL(p2->X), REAL(p2->Y));
  return GdipCreateLineBrush(&a, &b, c1, c2, wrap, brush);
}
GpStatus WINAPI GdipCreateLineBrushFromRect(const GpRectF* rect, ARGB c1, ARGB c2, LinearGradientMode mode,
                                            WrapMode wrap, GpLineGradient** brush) {
  GP_CHECK(rect && brush && gpGradientWrap(wrap));
  // An empty rectangle has no usable axis and would make the scaling in gpNewAngled collapse. It
  // gets the same status as two equal points in GdipCreateLineBrush.
  if (rect->Width <= 0 || rect->Height <= 0) return OutOfMemory;
  switch (mode) {
    case LinearGradientModeHorizontal:
      *brush = gpNewLinear(QPointF(rect->X, rect->Y), QPointF(rect->GetRight(), rect->Y), c1, c2, wrap, *rect);
      return Ok;
    case LinearGradientModeVertical:
      *brush = gpNewLinear(QPointF(rect->X, rect->Y), QPointF(rect->X, rect->GetBottom()), c1, c2, wrap, *rect);
      return Ok;
    // The diagonals use scalable angles, so the colours run from corner to corner of any rectangle
    // and not at a true 45 degrees.
    case LinearGradientModeForwardDiagonal:
      *brush = gpNewAngled(*rect, c1, c2, 45, true, wrap);
      return Ok;
    case LinearGradientModeBackwardDiagonal:
      *brush = gpNewAngled(*rect, c1, c2, 135, true, wrap);
      return Ok;
  }
  // Reached for a mode outside the four values, with the caller's pointer left unset.
  return InvalidParameter;
}
GpStatus WINAPI GdipCreateLineBrushFromRectI(const GpRect* rect, ARGB c1, ARGB c2, LinearGradientMode mode,
                                             WrapMode wrap, GpLineGradient** brush) {
  GP_CHECK(rect);
  RectF f(REAL(rect->X), REAL(rect->Y), REAL(rect->Width), REAL(rect->Height));
  return GdipCreateLineBrushFromRect(&f, c1, c2, mode, wrap, brush);
}
GpStatus WINAPI GdipCreateLineBrushFromRectWithAngle(const GpRectF* rect, ARGB c1, ARGB c2, REAL angle, BOOL scalable,
                                                     WrapMode wrap, GpLineGradient** brush) {
  GP_CHECK(rect && brush && gpGradientWrap(wrap));
  if (rect->Width <= 0 || rect->Height <= 0) return OutOfMemory;
  *brush = gpNewAngled(*rect, c1, c2, angle, scalable, wrap);
  return Ok;
}
GpStatus WINAPI GdipCreateLineBrushFromRectWithAngleI(const GpRect* rect, ARGB c1, ARGB c2, REAL angle, BOOL scalable,
                                                      WrapMode wrap, GpLineGradient** brush) {
  GP_CHECK(rect);
  RectF f(REAL(rect->X), REAL(rect->Y), REAL(rect->Width), REAL(rect->Height));
  return GdipCreateLineBrushFromRectWithAngle(&f, c1, c2, angle, scalable, wrap, brush);
}

// These two stop a call on a null brush or on one of another kind before its fields are touched.
// They hold a whole GP_CHECK, so they belong only in functions that return a GpStatus.
#define GP_LINEAR(b) GP_CHECK((b) && (b)->type == BrushTypeLinearGradient)
#define GP_RADIAL(b) GP_CHECK((b) && (b)->type == BrushTypePathGradient)

GpStatus WINAPI GdipSetLineColors(GpLineGradient* brush, ARGB c1, ARGB c2) {
  GP_LINEAR(brush);
  brush->color1 = QColorOf(c1);
  brush->color2 = QColorOf(c2);
  return Ok;
}
GpStatus WINAPI GdipGetLineColors(GpLineGradient* brush, ARGB* colors) {
  GP_LINEAR(brush);
  GP_CHECK(colors);
  // The caller's array must have room for two colours, start colour first.
  colors[0] = ArgbOf(brush->color1);
  colors[1] = ArgbOf(brush->color2);
  return Ok;
}
GpStatus WINAPI GdipGetLineRect(GpLineGradient* brush, GpRectF* rect) {
  GP_LINEAR(brush);
  GP_CHECK(rect);
  *rect = brush->rect;
  return Ok;
}
GpStatus WINAPI GdipSetLineBlend(GpLineGradient* brush, const REAL* factors, const REAL* positions, INT count) {
  GP_LINEAR(brush);
  // At least two points are needed, the first exactly at 0 and the last exactly at 1, so the
  // factors cover the whole axis.
  GP_CHECK(factors && positions && count >= 2 && positions[0] == 0 && positions[count - 1] == 1);
  brush->blend.clear();
  // Factors and preset colours replace each other, so the last call made decides the look.
  // Leftover presets would hide the new factors in gpStops.
  brush->preset.clear();
  for (INT i = 0; i < count; ++i) brush->blend.push_back({positions[i], factors[i]});
  return Ok;
}
GpStatus WINAPI GdipSetLinePresetBlend(GpLineGradient* brush, const ARGB* colors, const REAL* positions, INT count) {
  GP_LINEAR(brush);
  GP_CHECK(colors && positions && count >= 2 && positions[0] == 0 && positions[count - 1] == 1);
  brush->blend.clear();
  brush->preset.clear();
  for (INT i = 0; i < count; ++i) brush->preset.push_back({positions[i], QColorOf(colors[i])});
  return Ok;
}
GpStatus WINAPI GdipSetLineSigmaBlend(GpLineGradient* brush, REAL focus, REAL scale) {
  GP_LINEAR(brush);
  GP_CHECK(focus >= 0 && focus <= 1 && scale >= 0 && scale <= 1);
  brush->preset.clear();
  brush->blend = gpShapedBlend(focus, scale, true);
  return Ok;
}
GpStatus WINAPI GdipSetLineLinearBlend(GpLineGradient* brush, REAL focus, REAL scale) {
  GP_LINEAR(brush);
  GP_CHECK(focus >= 0 && focus <= 1 && scale >= 0 && scale <= 1);
  brush->preset.clear();
  // With focus 0.5 and scale 1 the second colour peaks in the middle and both ends have the first.
  // A smaller scale mixes in less of the second colour at the peak.
  brush->blend = gpShapedBlend(focus, scale, false);
  return Ok;
}
GpStatus WINAPI GdipSetLineGammaCorrection(GpLineGradient* brush, BOOL on) {
  GP_LINEAR(brush);
  // Any nonzero BOOL counts as on. The setting changes how gpStops mixes colours between stops.
  brush->gamma = on != FALSE;
  return Ok;
}
GpStatus WINAPI GdipGetLineGammaCorrection(GpLineGradient* brush, BOOL* on) {
  GP_LINEAR(brush);
  GP_CHECK(on);
  *on = brush->gamma;
  return Ok;
}
GpStatus WINAPI GdipSetLineWrapMode(GpLineGradient* brush, WrapMode wrap) {
  GP_LINEAR(brush);
  GP_CHECK(gpGradientWrap(wrap));
  brush->wrap = wrap;
  return Ok;
}
GpStatus WINAPI GdipGetLineWrapMode(GpLineGradient* brush, WrapMode* wrap) {
  GP_LINEAR(brush);
  GP_CHECK(wrap);
  *wrap = brush->wrap;
  return Ok;
}

GpStatus WINAPI GdipCreatePathGradient(const GpPointF* points, INT count, WrapMode wrap, GpPathGradient** brush) {
  GP_CHECK(points && count >= 2 && brush);
  auto* b = new GpBrush;
  b->type = BrushTypePathGradient;
  b->wrap = wrap;
  b->path.moveTo(points[0].X, points[0].Y);
  QPointF sum(points[0].X, points[0].Y);
  for (INT i = 1; i < count; ++i) {
    b->path.lineTo(points[i].X, points[i].Y);
    sum += QPointF(points[i].X, points[i].Y);
  }
  b->path.closeSubpath();
  // The centre starts as the mean of the points: (0,0), (10,0), (10,10), (0,10) give (5,5). The
  // sum begins with the first point, so the loop starts at 1.
  b->center = sum / count;
  b->centerColor = QColor(0, 0, 0);
  b->surround = {QColor(255, 255, 255)};
  *brush = b;
  return Ok;
}
GpStatus WINAPI GdipCreatePathGradientFromPath(const GpPath* path, GpPathGradient** brush) {
  GP_CHECK(path && brush && path->path.elementCount() > 0);
  auto* b = new GpBrush;
  b->type = BrushTypePathGradient;
  b->wrap = WrapModeClamp;
  b->path = path->path;
  // Here the centre is the middle of the path's bounding box, which may differ from the mean of
  // its points used by GdipCreatePathGradient.
  b->center = path->path.boundingRect().center();
  b->centerColor = QColor(0, 0, 0);
  b->surround = {QColor(255, 255, 255)};
  *brush = b;
  return Ok;
}
GpStatus WINAPI GdipSetPathGradientCenterColor(GpPathGradient* brush, ARGB color) {
  GP_RADIAL(brush);
  brush->centerColor = QColorOf(color);
  return Ok;
}
GpStatus WINAPI GdipGetPathGradientCenterColor(GpPathGradient* brush, ARGB* color) {
  GP_RADIAL(brush);
  GP_CHECK(color);
  *color = ArgbOf(brush->centerColor);
  return Ok;
}
GpStatus WINAPI GdipSetPathGradientSurroundColorsWithCount(GpPathGradient* brush, const ARGB* colors, INT* count) {
  GP_RADIAL(brush);
  GP_CHECK(colors && count && *count > 0);
  brush->surround.clear();
  for (INT i = 0; i < *count; ++i) brush->surround.push_back(QColorOf(colors[i]));
  return Ok;
}
GpStatus WINAPI GdipSetPathGradientCenterPoint(GpPathGradient* brush, const GpPointF* point) {
  GP_RADIAL(brush);
  GP_CHECK(point);
  brush->center = QPointF(point->X, point->Y);
  return Ok;
}
GpStatus WINAPI GdipGetPathGradientCenterPoint(GpPathGradient* brush, GpPointF* point) {
  GP_RADIAL(brush);
  GP_CHECK(point);
  *point = PointF(REAL(brush->center.x()), REAL(brush->center.y()));
  return Ok;
}
GpStatus WINAPI GdipSetPathGradientBlend(GpPathGradient* brush, const REAL* factors, const REAL* positions, INT count) {
  GP_RADIAL(brush);
  GP_CHECK(factors && positions && count >= 2 && positions[0] == 0 && positions[count - 1] == 1);
  brush->blend.clear();
  // The factor is the centre colour's share, with position 0 on the outline and 1 at the centre.
  for (INT i = 0; i < count; ++i) brush->blend.push_back({positions[i], factors[i]});
  return Ok;
}
GpStatus WINAPI GdipSetPathGradientLinearBlend(GpPathGradient* brush, REAL focus, REAL scale) {
  GP_RADIAL(brush);
  GP_CHECK(focus >= 0 && focus <= 1 && scale >= 0 && scale <= 1);
  brush->blend = gpShapedBlend(focus, scale, false);
  return Ok;
}
GpStatus WINAPI GdipSetPathGradientSigmaBlend(GpPathGradient* brush, REAL focus, REAL scale) {
  GP_RADIAL(brush);
  GP_CHECK(focus >= 0 && focus <= 1 && scale >= 0 && scale <= 1);
  brush->blend = gpShapedBlend(focus, scale, true);
  return Ok;
}
GpStatus WINAPI GdipCreateTexture(GpImage* image, WrapMode wrap, GpTexture** brush) {
  GP_CHECK(image && !image->Empty() && brush);
  auto* b = new GpBrush;
  b->type = BrushTypeTextureFill;
  // The brush keeps its own converted picture, so later changes to the image, or its deletion, do
  // not affect it.
  b->texture = image->image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  b->wrap = wrap;
  *brush = b;
  return Ok;
}
GpStatus WINAPI GdipSetTextureWrapMode(GpTexture* brush, WrapMode wrap) {
  GP_CHECK(brush && brush->type == BrushTypeTextureFill);
  brush->wrap = wrap;
  return Ok;
}
GpStatus WINAPI GdipTranslateTextureTransform(GpTexture* brush, REAL dx, REAL dy, MatrixOrder order) {
  GP_CHECK(brush && brush->type == BrushTypeTextureFill);
  QTransform t = QTransform::fromTranslate(dx, dy);
  // Qt applies the left factor first, so appending moves after the existing transform and
  // prepending before it. With a scale of 2 in place, a shift of 10 moves the picture by 10 when
  // appended and by 20 when prepended.
  brush->textureTransform = order == MatrixOrderAppend ? brush->textureTransform * t : t * brush->textureTransform;
  return Ok;
}

// ---- pens ----
GpStatus WINAPI GdipCreatePen1(ARGB color, REAL width, Unit unit, GpPen** pen) {
  GP_CHECK(pen);
  *pen = new GpPen;
  (*pen)->color = QColorOf(color);
  (*pen)->width = width;
  (*pen)->unit = unit;
  return Ok;
}
GpStatus WINAPI GdipCreatePen2(GpBrush* brush, REAL width, Unit unit, GpPen** pen) {
  GP_CHECK(brush && pen);
  *pen = new GpPen;
  (*pen)->color = brush->type == BrushTypeSolidColor ? brush->color : QColor(0, 0, 0);
  (*pen)->brush = std::make_unique<GpBrush>(*brush);
  (*pen)->width = width;
  (*pen)->unit = unit;
  return Ok;
}
GpStatus WINAPI GdipClonePen(GpPen* pen, GpPen** clone) {
  GP_CHECK(pen && clone);
  // Copied field by field because the brush is held through a unique_ptr and needs a copy of its
  // own. A field added to GpPen has to be added here too, or clones will lose it.
  auto* c = new GpPen;
  c->color = pen->color;
  if (pen->brush) c->brush = std::make_unique<GpBrush>(*pen->brush);
  c->width = pen->width;
  c->unit = pen->unit;
  c->dash = pen->dash;
  c->dashes = pen->dashes;
  c->join = pen->join;
  c->startCap = pen->startCap;
  c->endCap = pen->endCap;
  c->alignment = pen->alignment;
  *clone = c;
  return Ok;
}
GpStatus WINAPI GdipDeletePen(GpPen* pen) {
  GP_CHECK(pen);
  delete pen;
  return Ok;
}
GpStatus WINAPI GdipSetPenWidth(GpPen* pen, REAL width) {
  GP_CHECK(pen);
  pen->width = width;
  return Ok;
}
GpStatus WINAPI GdipGetPenWidth(GpPen* pen, REAL* width) {
  GP_CHECK(pen && width);
  *width = pen->width;
  return Ok;
}
GpStatus WINAPI GdipSetPenColor(GpPen* pen, ARGB argb) {
  GP_CHECK(pen);
  pen->color = QColorOf(argb);
  // Without this ToQPen would go on using the old brush and the new colour would not show.
  pen->brush.reset();
  return Ok;
}
GpStatus WINAPI GdipGetPenColor(GpPen* pen, ARGB* argb) {
  GP_CHECK(pen && argb);
  *argb = ArgbOf(pen->color);
  return Ok;
}
GpStatus WINAPI GdipSetPenBrushFill(GpPen* pen, GpBrush* brush) {
  GP_CHECK(pen && brush);
  pen->brush = std::make_unique<GpBrush>(*brush);
  // Keeps GdipGetPenColor in step with a solid brush. For other kinds the previous colour stays as
  // the one reported.
  if (brush->type == BrushTypeSolidColor) pen->color = brush->color;
  return Ok;
}
GpStatus WINAPI GdipSetPenDashStyle(GpPen* pen, DashStyle style) {
  GP_CHECK(pen && style >= DashStyleSolid && style <= DashStyleCustom);
  pen->dash = style;
  return Ok;
}
GpStatus WINAPI GdipGetPenDashStyle(GpPen* pen, DashStyle* style) {
  GP_CHECK(pen && style);
  *style = pen->dash;
  return Ok;
}
GpStatus WINAPI GdipSetPenDashArray(GpPen* pen, const REAL* dash, INT count) {
  GP_CHECK(pen && dash && count > 0);
  pen->dashes.assign(dash, dash + count);
  for (REAL d : pen->dashes) GP_CHECK(d > 0);
  // Qt wants dash and gap in pairs, so an odd list repeats its last entry: 3, 1, 2 becomes 3, 1,
  // 2, 2.
  if (pen->dashes.size() % 2) pen->dashes.push_back(pen->dashes.back());
  // Giving an array selects the custom style by itself, with no call to GdipSetPenDashStyle
  // needed.
  pen->dash = DashStyleCustom;
  return Ok;
}
GpStatus WINAPI GdipSetPenLineJoin(GpPen* pen, LineJoin join) {
  GP_CHECK(pen);
  pen->join = join;
  return Ok;
}
GpStatus WINAPI GdipGetPenLineJoin(GpPen* pen, LineJoin* join) {
  GP_CHECK(pen && join);
  *join = pen->join;
  return Ok;
}
GpStatus WINAPI GdipSetPenStartCap(GpPen* pen, LineCap cap) {
  GP_CHECK(pen);
  // Shows only while the end cap is flat, as ToQPen lets any other end cap decide for both ends.
  pen->startCap = cap;
  return Ok;
}
GpStatus WINAPI GdipSetPenEndCap(GpPen* pen, LineCap cap) {
  GP_CHECK(pen);
  pen->endCap = cap;
  return Ok;
}
GpStatus WINAPI GdipSetPenMode(GpPen* pen, PenAlignment mode) {
  GP_CHECK(pen);
  pen->alignment = mode;
  return Ok;
}

}  // namespace Gdiplus::DllExports
