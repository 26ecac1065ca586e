// RedrawWindow: invalidating, validating and painting a window's area (and its children's) in one
// call.
#pragma once

#include "win32/types.h"

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// The area is update (client coordinates of hwnd), else the box of region (also client
// coordinates), else the whole client area. RDW_INVALIDATE adds it to the update area (erasing
// with RDW_ERASE), RDW_VALIDATE takes it away; children get the part over them with
// RDW_ALLCHILDREN, or unless RDW_NOCHILDREN when hwnd lacks WS_CLIPCHILDREN. RDW_UPDATENOW paints
// what is invalid at once (hwnd, then the children included). Windows have no frame, so RDW_FRAME
// changes nothing. A null hwnd stands for the desktop: every top-level window, the area in screen
// coordinates.
BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags);
