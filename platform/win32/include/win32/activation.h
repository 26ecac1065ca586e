// The active window: the one top-level window of the program that the user works in. It changes
// through SetActiveWindow and SetForegroundWindow and whenever the keyboard focus moves into
// another top-level window; a destroyed active window leaves none. The window losing the
// activation gets WM_ACTIVATE (WA_INACTIVE, the new one), the window gaining it WM_ACTIVATE
// (WA_ACTIVE, the old one); DefWindowProc then gives the newly active window the focus when the
// focus is not already inside it (not when the focus itself moved in). The first activation and
// the last deactivation also send WM_ACTIVATEAPP. A button going down over a window sends it
// WM_MOUSEACTIVATE (DefWindowProc asks the parent, else MA_ACTIVATE) and activates its top-level
// window when the answer says so. Showing a top-level window activates it (ShowWindow with SW_SHOW,
// SW_SHOWNORMAL, SW_SHOWDEFAULT, SW_SHOWMAXIMIZED, SW_RESTORE; SetWindowPos with SWP_SHOWWINDOW and
// without SWP_NOACTIVATE); hiding the active window activates its owner, else the window active
// before it, else none.
#pragma once

#include "win32/types.h"

// The active window (made top-level); null deactivates. Answers the window that was active.
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// This program is the only one: the foreground window is its active window.
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
// Activates a top-level window (a child: its top-level window); the Z order is not kept.
BOOL BringWindowToTop(HWND hwnd);
