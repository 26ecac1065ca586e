// The tab control (SysTabControl32): a row of tabs over a display area, one selected.
#pragma once

#include "win32/controls.h"
#include "win32/imagelist.h"

// Sets out the styles, records and messages that drive a tab control, with small inline wrappers
// that send the messages through SendMessageA. Item data travels in a TCITEM whose mask names the
// fields in use, and events come back to the parent as codes counted down from TCN_FIRST.
// Unsuffixed names resolve to the ANSI forms, so UTF-16 callers need the W record and the W
// message together.
#define WC_TABCONTROLA "SysTabControl32"
#define WC_TABCONTROLW u"SysTabControl32"
#define WC_TABCONTROL WC_TABCONTROLA

// ---- styles ----
#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
// Same bit as TCS_BOTTOM: TCS_VERTICAL decides the meaning, so 0x0082 puts the tabs on the right
// edge and 0x0002 alone on the bottom.
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
// The zero styles name defaults and cannot be tested with &; check that TCS_BUTTONS is clear
// instead.
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000

#define ODT_TAB 101  // WM_DRAWITEM of TCS_OWNERDRAWFIXED tabs

// ---- items ----
#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002

// cchTextMax matters when text is read, as the size of the caller's pszText buffer; setting text
// relies on the terminator.
typedef struct tagTCITEMA {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMA, *LPTCITEMA;

typedef struct tagTCITEMW {
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
} TCITEMW, *LPTCITEMW;

typedef TCITEMA TCITEM;
typedef LPTCITEMA LPTCITEM;
typedef TCITEMA TC_ITEM;

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
// Covers both hit bits (0x0006), so test it with & rather than equality.
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

typedef struct tagTCHITTESTINFO {
  POINT pt;
  UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;

// ---- messages ----
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_GETITEMA (TCM_FIRST + 5)
// The W forms sit apart from their A twins, at offsets 60 to 62, so one cannot be computed from
// its neighbour.
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCM_INSERTITEM TCM_INSERTITEMA
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_REMOVEIMAGE (TCM_FIRST + 42)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETTOOLTIPS (TCM_FIRST + 45)
#define TCM_SETTOOLTIPS (TCM_FIRST + 46)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETMINTABWIDTH (TCM_FIRST + 49)
#define TCM_DESELECTALL (TCM_FIRST + 50)
#define TCM_HIGHLIGHTITEM (TCM_FIRST + 51)
#define TCM_SETEXTENDEDSTYLE (TCM_FIRST + 52)
#define TCM_GETEXTENDEDSTYLE (TCM_FIRST + 53)

// ---- notifications ----
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
// Sent before the selection moves; a TRUE answer from the parent keeps the current tab.
#define TCN_SELCHANGING (TCN_FIRST - 2)
#define TCN_FOCUSCHANGE (TCN_FIRST - 4)

typedef struct tagTCKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
} NMTCKEYDOWN;

// -1 when no tab is selected, so check before using it as an index.
inline int TabCtrl_GetCurSel(HWND hwnd) { return (int)SendMessageA(hwnd, TCM_GETCURSEL, 0, 0); }
// Answers the previously selected index, or -1. The parent gets no TCN_SELCHANGE for it, so the
// caller must switch pages itself.
inline int TabCtrl_SetCurSel(HWND hwnd, int i) { return (int)SendMessageA(hwnd, TCM_SETCURSEL, (WPARAM)i, 0); }
inline int TabCtrl_GetItemCount(HWND hwnd) { return (int)SendMessageA(hwnd, TCM_GETITEMCOUNT, 0, 0); }
// Converts rect in place: TRUE turns a display area into the window rectangle around it, FALSE
// does the reverse.
inline void TabCtrl_AdjustRect(HWND hwnd, BOOL larger, RECT* rect) {
  SendMessageA(hwnd, TCM_ADJUSTRECT, (WPARAM)larger, (LPARAM)rect);
}
inline BOOL TabCtrl_GetItemRect(HWND hwnd, int i, RECT* rect) {
  return (BOOL)SendMessageA(hwnd, TCM_GETITEMRECT, (WPARAM)i, (LPARAM)rect);
}
