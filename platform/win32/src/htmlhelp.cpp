// HtmlHelp over ShellExecute's "help" verb.
#include "htmlhelp.h"

#include <string>

#include "win32/text.h"
#include "win32/window.h"

HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR) {
  if (uCommand != HH_DISPLAY_TOPIC || !pszFile || !*pszFile) return nullptr;
  INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteW(hwndCaller, u"help", pszFile, nullptr, nullptr, SW_SHOWNORMAL));
  if (r <= 32) return nullptr;
  return hwndCaller ? hwndCaller : GetDesktopWindow();
}

HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  std::u16string file = pszFile ? win32::Utf8ToUtf16(pszFile) : std::u16string();
  return HtmlHelpW(hwndCaller, pszFile ? file.c_str() : nullptr, uCommand, dwData);
}
