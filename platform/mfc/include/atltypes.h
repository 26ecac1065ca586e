// Points, sizes and rectangles as value classes over POINT, SIZE and RECT.
#pragma once

#include <windows.h>

#include <algorithm>
#include <utility>

// Gives SIZE, POINT and RECT constructors, operators and geometry without adding data members, so
// the objects can be passed wherever the plain structs are expected. Sizes act as displacements: a
// point plus a size is a point, while a point minus a point is a size. Right and bottom edges are
// exclusive. Nothing forces left <= right or top <= bottom; a reversed rectangle counts as empty
// until NormalizeRect swaps its edges.
class CSize : public tagSIZE {
 public:
  CSize() noexcept { cx = cy = 0; }
  CSize(int x, int y) noexcept { cx = x; cy = y; }
  CSize(SIZE s) noexcept { cx = s.cx; cy = s.cy; }
  CSize(POINT p) noexcept { cx = p.x; cy = p.y; }
  bool operator==(SIZE s) const noexcept { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const noexcept { return !(*this == s); }
  // Two CSizes match exactly here, so that C++20's reversed forms of the SIZE ones never compete.
  bool operator==(const CSize& s) const noexcept { return *this == static_cast<const SIZE&>(s); }
  bool operator!=(const CSize& s) const noexcept { return !(*this == s); }
  CSize operator+(SIZE s) const noexcept { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const noexcept { return CSize(cx - s.cx, cy - s.cy); }
  CSize operator-() const noexcept { return CSize(-cx, -cy); }
  void operator+=(SIZE s) noexcept { cx += s.cx; cy += s.cy; }
  void operator-=(SIZE s) noexcept { cx -= s.cx; cy -= s.cy; }
};

class CPoint : public tagPOINT {
 public:
  CPoint() noexcept { x = y = 0; }
  CPoint(int px, int py) noexcept { x = px; y = py; }
  CPoint(POINT p) noexcept { x = p.x; y = p.y; }
  CPoint(SIZE s) noexcept { x = s.cx; y = s.cy; }
  // From a mouse message's lParam: signed 16-bit x in the low word, y in the high word.
  explicit CPoint(LPARAM lParam) noexcept { x = GET_X_LPARAM(lParam); y = GET_Y_LPARAM(lParam); }
  void Offset(int dx, int dy) noexcept { x += dx; y += dy; }
  void SetPoint(int px, int py) noexcept { x = px; y = py; }
  bool operator==(POINT p) const noexcept { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const noexcept { return !(*this == p); }
  CPoint operator+(SIZE s) const noexcept { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const noexcept { return CPoint(x - s.cx, y - s.cy); }
  CSize operator-(POINT p) const noexcept { return CSize(x - p.x, y - p.y); }
  CPoint operator-() const noexcept { return CPoint(-x, -y); }
  void operator+=(SIZE s) noexcept { x += s.cx; y += s.cy; }
  void operator-=(SIZE s) noexcept { x -= s.cx; y -= s.cy; }
};

class CRect : public tagRECT {
 public:
  CRect() noexcept { left = top = right = bottom = 0; }
  CRect(int l, int t, int r, int b) noexcept { SetRect(l, t, r, b); }
  CRect(const RECT& r) noexcept { SetRect(r.left, r.top, r.right, r.bottom); }
  CRect(LPCRECT r) noexcept { SetRect(r->left, r->top, r->right, r->bottom); }
  CRect(POINT p, SIZE s) noexcept { SetRect(p.x, p.y, p.x + s.cx, p.y + s.cy); }
  CRect(POINT topLeft, POINT bottomRight) noexcept { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }

  int Width() const noexcept { return right - left; }
  int Height() const noexcept { return bottom - top; }
  CSize Size() const noexcept { return CSize(Width(), Height()); }
  // Views left and top in place as a point, so writing through the reference moves that corner of
  // the rectangle. This relies on RECT holding left, top, right, bottom in that order and on
  // CPoint adding no data or virtual functions to POINT.
  CPoint& TopLeft() noexcept { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() noexcept { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const noexcept { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const noexcept { return *reinterpret_cast<const CPoint*>(&right); }
  // Integer division rounds toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const noexcept { return CPoint((left + right) / 2, (top + bottom) / 2); }
  operator LPRECT() noexcept { return this; }
  operator LPCRECT() const noexcept { return this; }

  // Reversed edges count as empty, as does zero width or height. IsRectNull is narrower and needs
  // all four edges to be zero: (5,5,5,5) is empty but not null.
  BOOL IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
  BOOL IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Left and top are inside, right and bottom outside: edges 0 and 10 hold x = 0 to 9, so two
  // rectangles that share an edge do not both contain a point on it.
  BOOL PtInRect(POINT p) const noexcept { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) noexcept { left = l; top = t; right = r; bottom = b; }
  void SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }
  void CopyRect(LPCRECT r) noexcept { *this = *r; }
  BOOL EqualRect(LPCRECT r) const noexcept { return *this == *r; }
  void InflateRect(int dx, int dy) noexcept { left -= dx; top -= dy; right += dx; bottom += dy; }
  void InflateRect(SIZE s) noexcept { InflateRect(s.cx, s.cy); }
  void InflateRect(int l, int t, int r, int b) noexcept { left -= l; top -= t; right += r; bottom += b; }
  // Nothing stops the edges from crossing: deflating edges 0 and 10 by 6 gives 6 and 4, which
  // IsRectEmpty reports as empty.
  void DeflateRect(int dx, int dy) noexcept { InflateRect(-dx, -dy); }
  void DeflateRect(SIZE s) noexcept { InflateRect(-s.cx, -s.cy); }
  void DeflateRect(int l, int t, int r, int b) noexcept { InflateRect(-l, -t, -r, -b); }
  void OffsetRect(int dx, int dy) noexcept { left += dx; right += dx; top += dy; bottom += dy; }
  void OffsetRect(POINT p) noexcept { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) noexcept { OffsetRect(s.cx, s.cy); }
  // right has to be set first, because Width() still needs the old left: for edges 10 and 30,
  // MoveToX(5) sets right to 25, then left to 5.
  void MoveToX(int x) noexcept { right = x + Width(); left = x; }
  void MoveToY(int y) noexcept { bottom = y + Height(); top = y; }
  void MoveToXY(int x, int y) noexcept { MoveToX(x); MoveToY(y); }
  void NormalizeRect() noexcept {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // Empty (all zero) when the two do not overlap; answers whether they do.
  BOOL IntersectRect(LPCRECT a, LPCRECT b) noexcept {
    // Built in a local so that a or b may point at this rectangle. The larger left and top and the
    // smaller right and bottom bound the overlap: 0..10 with 5..20 gives 5..10, while 0..10 with
    // 10..20 gives 10..10, which is empty.
    CRect r(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom));
    if (r.IsRectEmpty()) r.SetRectEmpty();
    *this = r;
    return !IsRectEmpty();
  }
  BOOL UnionRect(LPCRECT a, LPCRECT b) noexcept {
    const CRect ra(a), rb(b);
    // An empty input is left out, so that its coordinates cannot stretch the result: (0,0,0,0)
    // with (50,50,60,60) gives the second rectangle, not one starting at the origin.
    if (ra.IsRectEmpty()) *this = rb;
    else if (rb.IsRectEmpty()) *this = ra;
    else SetRect(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom));
    return !IsRectEmpty();
  }

  bool operator==(const RECT& r) const noexcept {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const RECT& r) const noexcept { return !(*this == r); }
  // The cast selects the RECT overload; without it this operator would call itself without end.
  bool operator==(const CRect& r) const noexcept { return *this == static_cast<const RECT&>(r); }
  bool operator!=(const CRect& r) const noexcept { return !(*this == r); }
  void operator+=(POINT p) noexcept { OffsetRect(p); }
  void operator-=(POINT p) noexcept { OffsetRect(-p.x, -p.y); }
  CRect operator+(POINT p) const noexcept { CRect r(*this); r.OffsetRect(p); return r; }
  CRect operator-(POINT p) const noexcept { CRect r(*this); r.OffsetRect(-p.x, -p.y); return r; }
  CRect operator&(const RECT& o) const noexcept { CRect r; r.IntersectRect(this, &o); return r; }
  CRect operator|(const RECT& o) const noexcept { CRect r; r.UnionRect(this, &o); return r; }
};
