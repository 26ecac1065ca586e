// Opening documents and links (ShellExecute) and the help viewer (HtmlHelp). Both go through one
// replaceable handler, which by default hands the target to the desktop (QDesktopServices).
#pragma once

#include <functional>
#include <string>

#include "win32/types.h"
#include "win32/window.h"

#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

// Above 32 when the target was handed on; SE_ERR_FNF for no target, SE_ERR_NOASSOC when the
// handler refused it.
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd);
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd);

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012
// HH_DISPLAY_TOPIC: shows pszFile ("file.chm::/topic.htm" or a page); the handler gets the verb
// "help". The caller (or the desktop window) when shown, null otherwise.
HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);

namespace zr::ui {

// verb ("open", "help", ...) and target as given; true when it was opened. Returns the handler
// it replaces; an empty handler restores the default.
using ShellOpenHandler = std::function<bool(const std::u16string& verb, const std::u16string& target)>;
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);

}  // namespace zr::ui
