// The help viewer: HtmlHelp hands a topic to ShellExecute with the verb "help", so the handler
// of win32::SetShellExecuteHandler sees every help request.
#pragma once

#include "win32/shellexec.h"
#include "win32/types.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

// HH_DISPLAY_TOPIC: shows pszFile ("file.chm::/topic.htm" or a page). Answers the caller (or the
// desktop window) when shown, null otherwise; other commands answer null.
HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);
