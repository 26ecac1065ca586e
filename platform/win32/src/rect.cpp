// Rectangle helpers.
#include <algorithm>
#include <atomic>
#include <vector>

#include "win32/rect.h"

#include "win32/errors.h"
#include "win32/menu.h"
#include "win32/window.h"

namespace {

// The right and bottom edges lie just outside the rectangle, so left 10 with right 10 is already
// empty, and so are edges in reverse order.
bool RectIsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (dst == nullptr || src == nullptr) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) { return rect == nullptr || RectIsEmpty(*rect); }

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (a == nullptr || b == nullptr) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Left and top belong to the rectangle, right and bottom do not: 0 to 10 holds 0 and 9 but not 10,
// so neighbours that share an edge never both hold a point.
BOOL PtInRect(const RECT* rect, POINT pt) {
  return rect != nullptr && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top && pt.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Negative amounts shrink. Shrinking too far reverses the edges, which counts as empty: 0 to 10
// with dx -6 becomes 6 to 4.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  // Built in a local before dst is written, so dst may be a or b. Rectangles that only touch, such
  // as 0 to 10 and 10 to 20, give left 10 and right 10, hence empty.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (RectIsEmpty(*a) || RectIsEmpty(*b) || RectIsEmpty(r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  const bool emptyA = RectIsEmpty(*a), emptyB = RectIsEmpty(*b);
  if (emptyA && emptyB) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (emptyA) *dst = *b;
  else if (emptyB) *dst = *a;
  else
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  return TRUE;
}

// Cuts b out of a only where one rectangle is left over: the overlap must span a's full width or
// height and reach one of its edges. With a 0,0,10,10 and b 5,0,20,10 the overlap spans the height
// and ends at a's right edge, so right becomes 5. A hole or a corner leaves a unchanged.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (dst == nullptr || a == nullptr || b == nullptr) return FALSE;
  RECT r = *a;
  RECT common;
  if (IntersectRect(&common, a, b)) {
    const bool fullWidth = common.left == a->left && common.right == a->right;
    const bool fullHeight = common.top == a->top && common.bottom == a->bottom;
    if (fullWidth && fullHeight) {
      r = RECT{0, 0, 0, 0};
    } else if (fullWidth) {
      if (common.top == a->top) r.top = common.bottom;
      else if (common.bottom == a->bottom) r.bottom = common.top;
    } else if (fullHeight) {
      if (common.left == a->left) r.left = common.right;
      else if (common.right == a->right) r.right = common.left;
    }
  }
  *dst = r;
  return RectIsEmpty(r) ? FALSE : TRUE;
}

namespace {

bool WindowHoldsScreenPoint(HWND hwnd, POINT pt) {
  RECT r;
  return GetWindowRect(hwnd, &r) && PtInRect(&r, pt);
}

BOOL CALLBACK CollectTopLevelAtPoint(HWND hwnd, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(hwnd);
  return TRUE;
}

std::atomic<win32::CoveredPointQuery> g_covered{nullptr};

}  // namespace

// Returns the query set before, so a caller can put it back. Null turns the check in
// WindowFromPoint off.
win32::CoveredPointQuery win32::SetCoveredPointQuery(CoveredPointQuery query) { return g_covered.exchange(query); }

HWND WindowFromPoint(POINT point) {
  // A menu or another of the window layer's own windows lies above every window here.
  if (win32::CoveredPointQuery covered = g_covered.load(); covered && covered(point)) return nullptr;
  std::vector<HWND> all;
  EnumWindows(CollectTopLevelAtPoint, reinterpret_cast<LPARAM>(&all));
  HWND found = nullptr;
  bool foundTopmost = false;
  for (HWND hwnd : all) {  // made earlier first: a later one lies above
    if (!IsWindowVisible(hwnd) || !WindowHoldsScreenPoint(hwnd, point)) continue;
    const bool topmost = (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    // A topmost window already found is not displaced by an ordinary one made later.
    if (foundTopmost && !topmost) continue;
    found = hwnd;
    foundTopmost = topmost;
  }
  while (found != nullptr) {
    HWND next = nullptr;
    for (HWND child = GetWindow(found, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      // The first match wins. Hidden and disabled children are passed over, so the point can fall
      // to a sibling or to the parent.
      if (IsWindowVisible(child) && IsWindowEnabled(child) && WindowHoldsScreenPoint(child, point)) {
        next = child;
        break;
      }
    }
    if (next == nullptr) break;
    found = next;
  }
  return found;
}

// Takes the point in the parent's client coordinates and looks at direct children only, hidden and
// disabled ones included. Outside the client area the result is null; inside it but over no child,
// it is the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  RECT client;
  if (!GetClientRect(parent, &client) || !PtInRect(&client, point)) return nullptr;
  POINT screen = point;
  ClientToScreen(parent, &screen);
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    if (WindowHoldsScreenPoint(child, screen)) return child;
  return parent;
}
