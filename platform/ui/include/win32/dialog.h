// The dialog manager: dialogs made from templates (win32/resource.h), modal and modeless, the
// dialog procedure and DefDlgProc, keyboard navigation (IsDialogMessage) and the helpers that
// address controls by id.
//
// Units: a dialog's base units come from its font (DS_SETFONT/DS_SHELLFONT: the template's; else
// the default user-interface font): horizontal = the average width of "A".."Z" "a".."z"
// (total / 52, rounded), vertical = the font's height. x dialog units are x * horizontal / 4
// pixels, y units y * vertical / 8.
#pragma once

#include "win32/resource.h"
#include "win32/types.h"
#include "win32/window.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// ---- dialog styles ----
#define DS_ABSALIGN 0x0001L
#define DS_SYSMODAL 0x0002L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_LOCALEDIT 0x0020L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_NOIDLEMSG 0x0100L
#define DS_SETFOREGROUND 0x0200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// ---- dialog messages and window data ----
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
#define DC_HASDEFID 0x534B

#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC (DWLP_MSGRESULT + (int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
#define DLGWINDOWEXTRA 30

// ---- what a control answers to WM_GETDLGCODE ----
#ifndef DLGC_WANTARROWS
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
#endif

// ---- making dialogs ----
// Modeless: the dialog is made hidden, its controls created with the dialog font (WM_SETFONT),
// WM_INITDIALOG sent (wParam: the first tab stop; lParam: initParam; TRUE moves the focus
// there), and shown when the template has WS_VISIBLE. NULL on failure.
HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
HWND CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Modal: the owner (the top-level window of hWndParent) is disabled while the dialog runs its
// own message loop with IsDialogMessage; EndDialog's result is answered, -1 when the dialog
// could not be made. A WM_QUIT ends the loop and is posted again.
INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam);
INT_PTR DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Ends a modal dialog's loop with the result (the dialog is hidden, destroyed when the loop
// ends); for a modeless dialog, only hides it.
BOOL EndDialog(HWND hDlg, INT_PTR nResult);

// The dialog class's procedure: calls the dialog procedure first and does the default handling
// when it answers FALSE. Classes named in a template call it instead of DefWindowProc.
LRESULT DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
LRESULT DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);

// ---- keyboard ----
// Handles the message for the dialog when it is for the dialog or one of its controls: Tab and
// Shift+Tab, arrow keys inside a group, Enter (the focused push button, else the default id,
// else IDOK), Escape (IDCANCEL), mnemonics (WM_SYSCHAR, and WM_CHAR to a control that does not
// want characters); anything else is translated and dispatched. TRUE: the message was used.
BOOL IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg);
// Controls in tab order: visible, enabled, WS_TABSTOP, looking into WS_EX_CONTROLPARENT
// children; wraps around. hCtl null: from the start (or the end, with bPrevious).
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
// The next (previous) visible, enabled control of hCtl's group (WS_GROUP starts a group).
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

// ---- units ----
BOOL MapDialogRect(HWND hDlg, LPRECT lpRect);
// LOWORD: horizontal, HIWORD: vertical base units of the default user-interface font.
LONG GetDialogBaseUnits();

// ---- controls by id ----
BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
// Leading blanks, an optional '-' (bSigned), digits, trailing blanks; 0 with *lpTranslated FALSE
// when the text is anything else or out of range.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

inline HWND CreateDialogParam(HINSTANCE h, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateDialogParamA(h, name, parent, proc, param);
}
inline HWND CreateDialogA(HINSTANCE h, LPCSTR name, HWND parent, DLGPROC proc) {
  return CreateDialogParamA(h, name, parent, proc, 0);
}
inline HWND CreateDialogW(HINSTANCE h, LPCWSTR name, HWND parent, DLGPROC proc) {
  return CreateDialogParamW(h, name, parent, proc, 0);
}
inline HWND CreateDialog(HINSTANCE h, LPCSTR name, HWND parent, DLGPROC proc) {
  return CreateDialogParamA(h, name, parent, proc, 0);
}
inline HWND CreateDialogIndirectParam(HINSTANCE h, LPCDLGTEMPLATE t, HWND parent, DLGPROC proc, LPARAM param) {
  return CreateDialogIndirectParamA(h, t, parent, proc, param);
}
inline HWND CreateDialogIndirect(HINSTANCE h, LPCDLGTEMPLATE t, HWND parent, DLGPROC proc) {
  return CreateDialogIndirectParamA(h, t, parent, proc, 0);
}
inline INT_PTR DialogBoxParam(HINSTANCE h, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return DialogBoxParamA(h, name, parent, proc, param);
}
inline INT_PTR DialogBoxA(HINSTANCE h, LPCSTR name, HWND parent, DLGPROC proc) {
  return DialogBoxParamA(h, name, parent, proc, 0);
}
inline INT_PTR DialogBoxW(HINSTANCE h, LPCWSTR name, HWND parent, DLGPROC proc) {
  return DialogBoxParamW(h, name, parent, proc, 0);
}
inline INT_PTR DialogBox(HINSTANCE h, LPCSTR name, HWND parent, DLGPROC proc) {
  return DialogBoxParamA(h, name, parent, proc, 0);
}
inline INT_PTR DialogBoxIndirectParam(HINSTANCE h, LPCDLGTEMPLATE t, HWND parent, DLGPROC proc, LPARAM param) {
  return DialogBoxIndirectParamA(h, t, parent, proc, param);
}
inline INT_PTR DialogBoxIndirect(HINSTANCE h, LPCDLGTEMPLATE t, HWND parent, DLGPROC proc) {
  return DialogBoxIndirectParamA(h, t, parent, proc, 0);
}
inline LRESULT DefDlgProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProcA(h, m, w, l); }
inline BOOL IsDialogMessage(HWND h, LPMSG m) { return IsDialogMessageA(h, m); }
