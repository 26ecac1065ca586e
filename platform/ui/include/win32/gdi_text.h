// Drawing text: ExtTextOut with its alignment, DrawText with its layout flags.
#pragma once

#include "win32/types.h"

// SetTextAlign
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define GDI_ERROR 0xFFFFFFFFL

// ExtTextOut
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// DrawText
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000

typedef struct tagDRAWTEXTPARAMS {
  UINT cbSize;
  int iTabLength;
  int iLeftMargin;
  int iRightMargin;
  UINT uiLengthDrawn;
} DRAWTEXTPARAMS, *LPDRAWTEXTPARAMS;

UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
// Text at (x, y) placed by the text alignment; options ETO_OPAQUE (fills rect with the background
// colour) and ETO_CLIPPED (clips to rect); dx, when given, holds each character's advance.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const INT* dx);
BOOL ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx);
inline BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                       const INT* dx) {
  return ExtTextOutA(hdc, x, y, options, rect, text, length, dx);
}
// Formatted text in rect (length -1: up to the terminator). Answers the height of the text drawn
// (measured from the top of rect; with DT_VCENTER or DT_BOTTOM, from the top of the text block
// to the bottom of rect), 0 on failure. DT_CALCRECT only measures, widening or narrowing rect to
// the text. DT_MODIFYSTRING writes the shortened text back (the buffer needs length + 4 places).
int DrawTextW(HDC hdc, LPCWSTR text, int length, LPRECT rect, UINT format);
int DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format);
int DrawTextExW(HDC hdc, LPWSTR text, int length, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params);
int DrawTextExA(HDC hdc, LPSTR text, int length, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params);
inline int DrawText(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
  return DrawTextA(hdc, text, length, rect, format);
}
inline int DrawTextEx(HDC hdc, LPSTR text, int length, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params) {
  return DrawTextExA(hdc, text, length, rect, format, params);
}

// Text with tabs at (x, y) (the DC's text alignment; TA_UPDATECP starts at and moves the current
// position). Tab stops: none given (count 0), every 8 average character widths; one, every that
// many units; more, at those positions (ascending; a negative one right-aligns the text after the
// tab at its absolute value), then every 8 average character widths. Stops are measured from
// tabOrigin. Answers MAKELONG(width, height) of the text, 0 on failure.
LONG TabbedTextOutW(HDC hdc, int x, int y, LPCWSTR text, int length, int tabCount, const INT* tabStops, int tabOrigin);
LONG TabbedTextOutA(HDC hdc, int x, int y, LPCSTR text, int length, int tabCount, const INT* tabStops, int tabOrigin);
inline LONG TabbedTextOut(HDC hdc, int x, int y, LPCSTR text, int length, int tabCount, const INT* tabStops,
                          int tabOrigin) {
  return TabbedTextOutA(hdc, x, y, text, length, tabCount, tabStops, tabOrigin);
}
// The size TabbedTextOut takes for the text with the tab stops measured from 0: MAKELONG(width,
// height), 0 on failure.
DWORD GetTabbedTextExtentW(HDC hdc, LPCWSTR text, int length, int tabCount, const INT* tabStops);
DWORD GetTabbedTextExtentA(HDC hdc, LPCSTR text, int length, int tabCount, const INT* tabStops);
inline DWORD GetTabbedTextExtent(HDC hdc, LPCSTR text, int length, int tabCount, const INT* tabStops) {
  return GetTabbedTextExtentA(hdc, text, length, tabCount, tabStops);
}
