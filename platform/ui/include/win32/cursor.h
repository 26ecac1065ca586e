// Mouse cursors: the system shapes, the cursor set for the window under the mouse, the show
// counter and the cursor position; the caret's blink time.
#pragma once

#include "win32/types.h"
#include "win32/window.h"

// The system shapes' resource numbers, as the integer resource names LoadCursor takes.
#define ZR_IDC(n) ((LPSTR)(ULONG_PTR)(WORD)(n))

#define IDC_ARROW ZR_IDC(32512)
#define IDC_IBEAM ZR_IDC(32513)
#define IDC_WAIT ZR_IDC(32514)
#define IDC_CROSS ZR_IDC(32515)
#define IDC_UPARROW ZR_IDC(32516)
#define IDC_SIZENWSE ZR_IDC(32642)
#define IDC_SIZENESW ZR_IDC(32643)
#define IDC_SIZEWE ZR_IDC(32644)
#define IDC_SIZENS ZR_IDC(32645)
#define IDC_SIZEALL ZR_IDC(32646)
#define IDC_NO ZR_IDC(32648)
#define IDC_HAND ZR_IDC(32649)
#define IDC_APPSTARTING ZR_IDC(32650)
#define IDC_HELP ZR_IDC(32651)

// The hit-test codes (HT*) that choose the default cursor are in win32/window.h.

// The system shapes (instance null, an IDC_ value); null for anything else.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
inline HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) { return LoadCursorA(instance, name); }
inline HCURSOR LoadCursorW(HINSTANCE instance, LPCSTR id) {
  return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(id));
}
// The cursor shown while the mouse is over this program's windows (null: none shown); answers
// the one it replaces.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display counter: the cursor shows while it is 0 or more. Answers the new count.
int ShowCursor(BOOL show);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
// Milliseconds the caret stays shown, then hidden (INFINITE: it does not blink); at first the
// desktop's cursor flash time.
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);
#include "win32/trackmouse.h"
