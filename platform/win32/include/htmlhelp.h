// <htmlhelp.h>: the HTML Help commands. No help viewer is part of this platform: HtmlHelp hands a
// topic to ShellExecute with the verb "help", so the handler of win32::SetShellExecuteHandler sees
// every help request.
#pragma once

#include "win32/shellexec.h"
#include "win32/types.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_CLOSE_ALL 0x0012
#define HH_HELP_CONTEXT 0x000F
#define HH_TP_HELP_CONTEXTMENU 0x0010
#define HH_TP_HELP_WM_HELP 0x0011
#define HID_BASE_RESOURCE 0x00020000UL
#define HID_BASE_COMMAND 0x00010000UL
#define HID_BASE_PROMPT 0x00030000UL
#define HID_BASE_CONTROL 0x00050000UL

// HH_DISPLAY_TOPIC, HH_DISPLAY_TOC, HH_DISPLAY_INDEX, HH_DISPLAY_SEARCH and HH_HELP_CONTEXT show
// pszFile ("file.chm::/topic.htm" or a page; the viewer opens the file). Answers the caller (or
// the desktop window) when shown, null otherwise (no such file among them); other commands answer
// null.
HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);
