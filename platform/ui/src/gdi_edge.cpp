// The classic 3-D look: DrawEdge borders and DrawFrameControl's buttons, arrows and marks.
#include "gdi_internal.h"

using namespace zr::ui;

namespace {

// Looks the system colour up on each call instead of caching it, so every border drawn uses
// whatever GetSysColor returns at that moment.
QColor edgeSysColour(int index) { return ToQColor(GetSysColor(index)); }

// One ring of a border: top-left lines in one colour, bottom-right lines in another.
void edgeRing(QPainter& p, QRect& r, UINT sides, const QColor& topLeft, const QColor& bottomRight) {
  // An area already used up by earlier rings draws nothing and is not shrunk further.
  if (r.width() <= 0 || r.height() <= 0) return;
  if (sides & BF_TOP) p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
  if (sides & BF_LEFT) p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
  // The bottom and right lines are painted after the top and left ones, so they own the shared
  // corner pixels at the bottom left and top right.
  if (sides & BF_BOTTOM) p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
  if (sides & BF_RIGHT) p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
  // Only the sides that were drawn move inwards, so the next ring starts directly inside this one
  // and an omitted side keeps its full extent.
  r.adjust((sides & BF_LEFT) ? 1 : 0, (sides & BF_TOP) ? 1 : 0, (sides & BF_RIGHT) ? -1 : 0,
           (sides & BF_BOTTOM) ? -1 : 0);
}

// Draws the border's rings into r, leaving r as the inside.
void edgeRings(QPainter& p, QRect& r, UINT edgeKind, UINT flags) {
  UINT sides = flags & BF_RECT;
  // BF_MONO is tested before BF_FLAT and returns, so it wins when both are set. In both styles
  // raised and sunken look the same, because each ring has a single colour.
  if (flags & BF_MONO) {
    if (edgeKind & BDR_OUTER) edgeRing(p, r, sides, edgeSysColour(COLOR_WINDOWFRAME), edgeSysColour(COLOR_WINDOWFRAME));
    if (edgeKind & BDR_INNER) edgeRing(p, r, sides, edgeSysColour(COLOR_WINDOW), edgeSysColour(COLOR_WINDOW));
    return;
  }
  if (flags & BF_FLAT) {
    if (edgeKind & BDR_OUTER) edgeRing(p, r, sides, edgeSysColour(COLOR_BTNSHADOW), edgeSysColour(COLOR_BTNSHADOW));
    if (edgeKind & BDR_INNER) edgeRing(p, r, sides, edgeSysColour(COLOR_BTNFACE), edgeSysColour(COLOR_BTNFACE));
    return;
  }
  // BF_SOFT swaps the two tones used for the top-left lines between the outer and inner ring; the
  // bottom-right colours stay the same.
  bool soft = flags & BF_SOFT;
  // The outer ring has to be drawn before the inner one, since each call shrinks r. With
  // EDGE_RAISED and all four sides, pixels 0..99 by 0..19 become 2..97 by 2..17. If both the
  // raised and sunken bits of a ring are set, raised is used.
  if (edgeKind & BDR_RAISEDOUTER)
    edgeRing(p, r, sides, edgeSysColour(soft ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT), edgeSysColour(COLOR_3DDKSHADOW));
  else if (edgeKind & BDR_SUNKENOUTER)
    edgeRing(p, r, sides, edgeSysColour(soft ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW), edgeSysColour(COLOR_BTNHIGHLIGHT));
  if (edgeKind & BDR_RAISEDINNER)
    edgeRing(p, r, sides, edgeSysColour(soft ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT), edgeSysColour(COLOR_BTNSHADOW));
  else if (edgeKind & BDR_SUNKENINNER)
    edgeRing(p, r, sides, edgeSysColour(soft ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW), edgeSysColour(COLOR_3DLIGHT));
}

QRect edgeQRect(const RECT& r) { return RectOf(r.left, r.top, r.right, r.bottom); }
// QRect's right() and bottom() name the last pixel inside, while a RECT's edges lie one past it,
// hence the + 1.
RECT edgeRectOf(const QRect& q) { return RECT{q.left(), q.top(), q.right() + 1, q.bottom() + 1}; }

// Draws the tick as a three-point line in a centred square of side s. A 9 by 9 box gives s = 5 and
// an offset of 2, so the points are (2,4), (3,6) and (6,3) from the box's corner, with a pen 1
// wide.
void frameCheckMark(QPainter& p, const QRect& box, const QColor& c) {
  QPolygon tick;
  int s = std::max(3, std::min(box.width(), box.height()) - 4);
  int x = box.left() + (box.width() - s) / 2, y = box.top() + (box.height() - s) / 2;
  tick << QPoint(x, y + s / 2) << QPoint(x + s / 3, y + s - 1) << QPoint(x + s - 1, y + 1);
  p.setPen(QPen(c, std::max(1, s / 5)));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(tick);
}

// A filled triangle pointing in the scroll arrow's direction.
void scrollArrow(QPainter& p, const QRect& box, UINT which, const QColor& c) {
  // s is half the length of the base, and the tip lies about s from it. A 13 by 13 box gives s =
  // 4, so the up arrow spans 9 pixels across and 5 rows.
  int s = std::max(2, std::min(box.width(), box.height()) / 3);
  QPoint m = box.center();
  QPolygon t;
  switch (which) {
    case DFCS_SCROLLUP: t << QPoint(m.x() - s, m.y() + s / 2) << QPoint(m.x() + s, m.y() + s / 2) << QPoint(m.x(), m.y() - s / 2); break;
    case DFCS_SCROLLDOWN: t << QPoint(m.x() - s, m.y() - s / 2) << QPoint(m.x() + s, m.y() - s / 2) << QPoint(m.x(), m.y() + s / 2); break;
    case DFCS_SCROLLLEFT: t << QPoint(m.x() + s / 2, m.y() - s) << QPoint(m.x() + s / 2, m.y() + s) << QPoint(m.x() - s / 2, m.y()); break;
    default: t << QPoint(m.x() - s / 2, m.y() - s) << QPoint(m.x() - s / 2, m.y() + s) << QPoint(m.x() + s / 2, m.y()); break;
  }
  p.setPen(c);
  p.setBrush(c);
  p.drawPolygon(t);
}

void captionGlyph(QPainter& p, const QRect& box, UINT which, const QColor& c) {
  // Keeps the middle half of the box: a 20 by 20 box leaves a 10 by 10 glyph starting at 5,5.
  QRect g = box.adjusted(box.width() / 4, box.height() / 4, -box.width() / 4, -box.height() / 4);
  p.setPen(QPen(c, 1));
  p.setBrush(Qt::NoBrush);
  switch (which) {
    case DFCS_CAPTIONCLOSE:
      p.drawLine(g.topLeft(), g.bottomRight());
      p.drawLine(g.topRight(), g.bottomLeft());
      break;
    case DFCS_CAPTIONMIN: p.fillRect(QRect(g.left(), g.bottom() - 1, g.width(), 2), c); break;
    case DFCS_CAPTIONMAX: p.drawRect(g); p.fillRect(QRect(g.left(), g.top(), g.width(), 2), c); break;
    // Two overlapping outlines, one shifted right and one shifted down, for values not handled
    // above.
    default: p.drawRect(g.adjusted(2, 0, 0, -2)); p.drawRect(g.adjusted(0, 2, -2, 0)); break;
  }
}

}  // namespace

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edgeKind, UINT flags) {
  auto dc = DcOf(hdc);
  if (!dc || !rect) return FALSE;
  // Works on a copy, so the caller's rectangle changes only when painting succeeds and BF_ADJUST
  // is set.
  QRect inside = edgeQRect(*rect);
  bool ok = dc->Paint([&](QPainter& p) {
    edgeRings(p, inside, edgeKind, flags);
    // The middle is filled after the rings, because only then has inside shrunk to the area they
    // enclose.
    if ((flags & BF_MIDDLE) && inside.isValid())
      p.fillRect(inside, edgeSysColour((flags & BF_MONO) ? COLOR_WINDOW : COLOR_BTNFACE));
  });
  if (ok && (flags & BF_ADJUST)) *rect = edgeRectOf(inside);
  return ok ? TRUE : FALSE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT rect, UINT type, UINT state) {
  auto dc = DcOf(hdc);
  // The kinds are consecutive numbers from DFC_CAPTION to DFC_BUTTON, so two comparisons reject
  // every other type.
  if (!dc || !rect || type < DFC_CAPTION || type > DFC_BUTTON) return FALSE;
  QRect box = edgeQRect(*rect);
  bool pushed = state & DFCS_PUSHED, inactive = state & DFCS_INACTIVE, checked = state & DFCS_CHECKED;
  QColor text = edgeSysColour(inactive ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  QRect content = box;
  bool ok = dc->Paint([&](QPainter& p) {
    // Draws a push button's border and face and leaves r as the face, so callers can place a glyph
    // in it. DFCS_FLAT takes precedence over DFCS_MONO.
    auto button = [&](QRect& r) {
      if (state & DFCS_FLAT)
        edgeRings(p, r, pushed ? EDGE_SUNKEN : BDR_RAISEDINNER, BF_RECT | BF_FLAT);
      else if (state & DFCS_MONO)
        edgeRings(p, r, BDR_OUTER, BF_RECT | BF_MONO);
      else
        edgeRings(p, r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | (pushed ? 0 : BF_SOFT));
      if (r.isValid()) p.fillRect(r, edgeSysColour(COLOR_BTNFACE));
    };
    switch (type) {
      case DFC_BUTTON: {
        if (state & DFCS_BUTTONPUSH) {
          button(content);
          // Shifts the content one pixel down and right so that it follows the pressed look; with
          // DFCS_ADJUSTRECT the caller gets this shifted rectangle for its label.
          if (pushed) content.translate(1, 1);
          break;
        }
        // Check boxes and radio buttons: a square box (or circle) at the left, centred vertically.
        int side = std::min({box.width(), box.height(), 13});
        // A control 21 high gets a mark 13 high, starting 4 pixels below the top.
        QRect mark(box.left(), box.top() + (box.height() - side) / 2, side, side);
        QColor fill = edgeSysColour(pushed || inactive ? COLOR_BTNFACE : COLOR_WINDOW);
        if (state & DFCS_BUTTONRADIO) {
          p.setRenderHint(QPainter::Antialiasing, false);
          p.setPen(edgeSysColour(COLOR_BTNSHADOW));
          p.setBrush(fill);
          // An outline drawn with a one-pixel pen reaches one pixel beyond its rectangle, so the
          // ellipse is made one smaller to stay inside mark.
          p.drawEllipse(mark.adjusted(0, 0, -1, -1));
          if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(text);
            // The dot leaves a third free on each side: 13 / 3 = 4, so it is 5 pixels across.
            p.drawEllipse(mark.adjusted(side / 3, side / 3, -side / 3, -side / 3));
          }
        } else {
          QRect inner = mark;
          edgeRings(p, inner, EDGE_SUNKEN, BF_RECT);
          // A checked three-state box gets the button face as its background, which sets it apart
          // from an ordinary checked box.
          if (inner.isValid()) p.fillRect(inner, (state & DFCS_BUTTON3STATE) && checked ? edgeSysColour(COLOR_BTNFACE) : fill);
          if (checked) frameCheckMark(p, inner, text);
        }
        content = mark;
        break;
      }
      case DFC_SCROLL:
        button(content);
        // The low byte of state selects the arrow; the flags for pushed, inactive and so on lie
        // above it.
        scrollArrow(p, pushed ? content.translated(1, 1) : content, state & 0xFF, text);
        break;
      case DFC_CAPTION:
        button(content);
        captionGlyph(p, pushed ? content.translated(1, 1) : content, state & 0xFF, text);
        break;
      case DFC_MENU:
        // Menu marks are drawn in black whatever the state flags say, and no background is painted
        // behind them.
        if ((state & 0xFF) == DFCS_MENUBULLET) {
          p.setPen(Qt::NoPen);
          p.setBrush(Qt::black);
          int s = std::max(2, std::min(box.width(), box.height()) / 3);
          p.drawEllipse(QRect(box.center().x() - s / 2, box.center().y() - s / 2, s, s));
        } else {
          frameCheckMark(p, box, Qt::black);
        }
        break;
      default:
        break;
    }
  });
  if (ok && (state & DFCS_ADJUSTRECT) && type == DFC_BUTTON && (state & DFCS_BUTTONPUSH)) *rect = edgeRectOf(content);
  return ok ? TRUE : FALSE;
}
