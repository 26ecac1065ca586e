// Visual styles (the theme API): theme handles for control classes, parts and states drawn in our
// own look with Qt's widget style, theme metrics and colours. The library is also reachable as
// the provided module "UXTHEME.DLL" (LoadLibrary + GetProcAddress by name).
#pragma once

#include "win32/gdi.h"
#include "win32/types.h"

typedef struct _MARGINS {
  int cxLeftWidth;
  int cxRightWidth;
  int cyTopHeight;
  int cyBottomHeight;
} MARGINS, *PMARGINS;

typedef struct _DTBGOPTS {
  DWORD dwSize;
  DWORD dwFlags;
  RECT rcClip;
} DTBGOPTS, *PDTBGOPTS;

#define DTBG_CLIPRECT 0x00000001
#define DTBG_DRAWSOLID 0x00000002
#define DTBG_OMITBORDER 0x00000004
#define DTBG_OMITCONTENT 0x00000008

enum THEMESIZE { TS_MIN = 0, TS_TRUE = 1, TS_DRAW = 2 };

// Theme application properties
#define STAP_ALLOW_NONCLIENT 0x00000001
#define STAP_ALLOW_CONTROLS 0x00000002
#define STAP_ALLOW_WEBCONTENT 0x00000004

// ---- handles ----
// A theme for the first class of a ';'-separated list that we draw ("BUTTON", "PROGRESS",
// "COMBOBOX", "TOOLTIP", "EDIT", case ignored); null when none is, or when theming was turned off
// for the window with SetWindowTheme(hwnd, L"", L"").
HTHEME OpenThemeData(HWND hwnd, LPCWSTR classList);
HRESULT CloseThemeData(HTHEME theme);
HTHEME GetWindowTheme(HWND hwnd);
HRESULT SetWindowTheme(HWND hwnd, LPCWSTR subAppName, LPCWSTR subIdList);
BOOL IsThemeActive(void);
BOOL IsAppThemed(void);
DWORD GetThemeAppProperties(void);
void SetThemeAppProperties(DWORD flags);
HRESULT EnableTheming(BOOL enable);
BOOL IsThemePartDefined(HTHEME theme, int part, int state);

// ---- drawing ----
HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int part, int state, LPCRECT rect, LPCRECT clip);
HRESULT DrawThemeBackgroundEx(HTHEME theme, HDC hdc, int part, int state, LPCRECT rect, const DTBGOPTS* options);
// Text in the part's text colour; flags are DrawText's (DT_CENTER, DT_VCENTER, DT_SINGLELINE,
// DT_RIGHT, DT_BOTTOM, DT_WORDBREAK, DT_END_ELLIPSIS, DT_NOPREFIX, DT_CALCRECT is refused).
HRESULT DrawThemeText(HTHEME theme, HDC hdc, int part, int state, LPCWSTR text, int length, DWORD flags, DWORD flags2,
                      LPCRECT rect);
// An edge as DrawEdge draws it (BDR_*/EDGE_* and BF_* values), in the theme's colours.
HRESULT DrawThemeEdge(HTHEME theme, HDC hdc, int part, int state, LPCRECT destRect, UINT edge, UINT flags,
                      LPRECT contentRect);
// Paints, under a child window, what its parent shows there (WM_ERASEBKGND and WM_PRINTCLIENT).
HRESULT DrawThemeParentBackground(HWND hwnd, HDC hdc, const RECT* rect);
BOOL IsThemeBackgroundPartiallyTransparent(HTHEME theme, int part, int state);

// ---- metrics ----
HRESULT GetThemePartSize(HTHEME theme, HDC hdc, int part, int state, LPCRECT rect, enum THEMESIZE size, SIZE* out);
HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC hdc, int part, int state, LPCRECT bounding, LPRECT content);
HRESULT GetThemeBackgroundExtent(HTHEME theme, HDC hdc, int part, int state, LPCRECT content, LPRECT extent);
HRESULT GetThemeColor(HTHEME theme, int part, int state, int propId, COLORREF* color);
HRESULT GetThemeInt(HTHEME theme, int part, int state, int propId, int* value);
HRESULT GetThemeMargins(HTHEME theme, HDC hdc, int part, int state, int propId, LPCRECT rect, MARGINS* margins);
COLORREF GetThemeSysColor(HTHEME theme, int colorId);
