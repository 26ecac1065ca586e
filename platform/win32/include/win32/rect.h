// Rectangle helpers of the window manager. Rectangles hold their left and top edges and exclude
// their right and bottom ones; a rectangle whose right <= left or bottom <= top is empty.
#pragma once

#include "win32/types.h"

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
// dst = the common part (empty, all zero, and FALSE when there is none).
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
// dst = the smallest rectangle holding both (an empty one counts for nothing).
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
// dst = a less b when b covers a whole side of a; otherwise a. FALSE when dst is empty.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);

// The window under a screen point: the visible top-level window holding it (topmost ones first,
// then the most recently made), then down through its visible, enabled children, the first child
// holding the point each time. Null over none of this program's windows.
HWND WindowFromPoint(POINT point);
// The child of parent under a point in parent's client coordinates: the first child holding it
// (hidden and disabled ones too), parent itself when none does, null when parent does not hold it.
HWND ChildWindowFromPoint(HWND parent, POINT point);
