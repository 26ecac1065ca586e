// ShellExecute and HtmlHelp through the replaceable open handler.
#include "win32/shellexec.h"

#include <QDesktopServices>
#include <QUrl>

#include <mutex>

#include "win32/text.h"

namespace zr::ui {

namespace {

// ShellExecute and HtmlHelp both end in ShellOpen, which passes a verb and target to the installed
// handler, or to DesktopOpen when there is none. The ANSI entry points convert their strings and
// forward to the wide ones. The handler is shared by all threads, and this lock guards its slot.
std::mutex& ShellOpenLock() {
  static std::mutex m;
  return m;
}

// Callers must hold ShellOpenLock while they use the returned reference.
ShellOpenHandler& CurrentShellOpenHandler() {
  static ShellOpenHandler h;
  return h;
}

bool DesktopOpen(const std::u16string&, const std::u16string& target) {
  std::u16string path = target;
  size_t inside = path.find(u"::");
  // "guide.chm::/intro.htm" is cut to "guide.chm"; a "::" at index 0 or 1 is left alone.
  if (inside != path.npos && inside > 1) path.resize(inside);  // the help file of a topic
  QString text = QString::fromUtf16(path.data(), qsizetype(path.size()));
  QUrl url = text.contains(QLatin1String("://")) ? QUrl(text) : QUrl::fromLocalFile(text);
  return QDesktopServices::openUrl(url);
}

bool ShellOpen(const std::u16string& verb, const std::u16string& target) {
  // The handler is copied under the lock but called after it is released, so it may itself call
  // SetShellOpenHandler without deadlock.
  ShellOpenHandler h;
  {
    std::lock_guard<std::mutex> g(ShellOpenLock());
    h = CurrentShellOpenHandler();
  }
  return h ? h(verb, target) : DesktopOpen(verb, target);
}

}  // namespace

// Returns the previous handler so the caller can put it back; setting an empty one restores
// DesktopOpen.
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
  std::lock_guard<std::mutex> g(ShellOpenLock());
  ShellOpenHandler old = std::move(CurrentShellOpenHandler());
  CurrentShellOpenHandler() = std::move(handler);
  return old;
}

}  // namespace zr::ui

HINSTANCE ShellExecuteW(HWND, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR, LPCWSTR, INT) {
  if (!lpFile || !*lpFile) return reinterpret_cast<HINSTANCE>(INT_PTR(SE_ERR_FNF));
  std::u16string verb = lpOperation ? lpOperation : u"open";
  // Callers of ShellExecute treat values above 32 as success, hence 42.
  return reinterpret_cast<HINSTANCE>(INT_PTR(zr::ui::ShellOpen(verb, lpFile) ? 42 : SE_ERR_NOASSOC));
}

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd) {
  auto w = [](LPCSTR s) { return s ? win32::Utf8ToUtf16(s) : std::u16string(); };
  std::u16string op = w(lpOperation), file = w(lpFile), params = w(lpParameters), dir = w(lpDirectory);
  // Null arguments stay null, so a missing operation still becomes "open" in the wide version.
  return ShellExecuteW(hwnd, lpOperation ? op.c_str() : nullptr, lpFile ? file.c_str() : nullptr,
                       lpParameters ? params.c_str() : nullptr, lpDirectory ? dir.c_str() : nullptr, nShowCmd);
}

HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR) {
  if (uCommand != HH_DISPLAY_TOPIC || !pszFile || !*pszFile) return nullptr;
  if (!zr::ui::ShellOpen(u"help", pszFile)) return nullptr;
  // No help window exists here, so a non-null handle merely signals success.
  return hwndCaller ? hwndCaller : GetDesktopWindow();
}

HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  std::u16string file = pszFile ? win32::Utf8ToUtf16(pszFile) : std::u16string();
  return HtmlHelpW(hwndCaller, pszFile ? file.c_str() : nullptr, uCommand, dwData);
}
