// Visual styles bound by name: "UXTHEME.DLL" is loaded at start-up and its functions taken by
// name, never linked, so the program runs with and without visual styles. Each wrapper answers
// its fallback when the function is missing. Also two GDI routines drawing small button
// pictures with a transparent key colour.
#pragma once

#include <windows.h>
#include <uxtheme.h>

// Sets the flag "common controls 6 or later" from COMCTL32.DLL's DllGetVersion.
void DetectCommonControls6();
bool IsCommonControls6();
// Binds the table once (both libraries); true in every case.
bool BindThemeLibrary();
// Clears every slot and frees both libraries; true.
bool UnbindThemeLibrary();
// The exported name of each slot of the table, in its order (47), and whether a slot is bound.
int GetThemeFunctionCount();
const char* GetThemeFunctionName(int index);
bool IsThemeFunctionBound(int index);
bool IsTrackMouseEventBound();

HTHEME OpenThemeDataSafe(HWND hwnd, LPCWSTR classList);
HRESULT CloseThemeDataSafe(HTHEME theme);
HRESULT DrawThemeBackgroundSafe(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip);
HRESULT DrawThemeTextSafe(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int length, DWORD flags,
                          DWORD flags2, const RECT* rect);
HRESULT DrawThemeEdgeSafe(HTHEME theme, HDC dc, int part, int state, const RECT* rect, UINT edge, UINT flags,
                          RECT* contentRect);
// False also whenever common controls 6 are not there.
BOOL IsThemeActiveSafe();
BOOL IsAppThemedSafe();

// Copies the source rectangle over the destination, leaving pixels of the key colour untouched;
// bleach: a light picture on a dark background (near white: dark grey, dark: white), lightened.
void DrawTransparentBitmap(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, COLORREF key,
                           BOOL bleach);
// Paints the dark parts of the source picture in the face colour and leaves the rest.
void DrawDisabledBitmap(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, COLORREF key,
                        COLORREF face);
// Adds amount to each of R, G and B, saturating at 255.
COLORREF BrightenColor(COLORREF color, int amount);
