// HtmlHelp over ShellExecute's "help" verb.
#include "htmlhelp.h"

#include <string>

#include "win32/text.h"
#include "win32/window.h"

HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR) {
  // The viewer is given the file: its topic, contents, index or search page alike.
  bool opens = uCommand == HH_DISPLAY_TOPIC || uCommand == HH_DISPLAY_TOC || uCommand == HH_DISPLAY_INDEX ||
               uCommand == HH_DISPLAY_SEARCH || uCommand == HH_HELP_CONTEXT;
  if (!opens || !pszFile || !*pszFile) return nullptr;
  INT_PTR r = reinterpret_cast<INT_PTR>(ShellExecuteW(hwndCaller, u"help", pszFile, nullptr, nullptr, SW_SHOWNORMAL));
  if (r <= 32) return nullptr;
  return hwndCaller ? hwndCaller : GetDesktopWindow();
}

HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  std::u16string file = pszFile ? win32::Utf8ToUtf16(pszFile) : std::u16string();
  return HtmlHelpW(hwndCaller, pszFile ? file.c_str() : nullptr, uCommand, dwData);
}
