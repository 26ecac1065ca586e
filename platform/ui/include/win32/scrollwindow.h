// Scrolling a window's client area: the pixels move in the backing store and the uncovered
// part is invalidated.
#pragma once

#include "win32/types.h"

#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define SW_SMOOTHSCROLL 0x0010

// Moves the part of the client area inside scroll (null: all of it) and clip (null: no clip)
// by dx, dy; with SW_INVALIDATE the uncovered part is invalidated (SW_ERASE: with erasing), with
// SW_SCROLLCHILDREN the child windows move along (those meeting scroll, or all without it).
// update (may be null) gets the uncovered part's bounds; the region handle is not filled.
// Answers 1 (NULLREGION) when nothing was uncovered, 2 (SIMPLEREGION) or 3 (COMPLEXREGION)
// otherwise, 0 (ERROR) for a bad window.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags);
// ScrollWindowEx with SW_INVALIDATE | SW_ERASE, the children moving along when scroll is null.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
