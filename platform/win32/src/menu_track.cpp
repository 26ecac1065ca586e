/*
 * Checks a popup-menu request and hands it to one process-wide callback that does the tracking.
 * Both entry points end in Track, which turns the callback's answer into a return value or a
 * posted WM_COMMAND.
 */
#include <mutex>

#include "win32/errors.h"
#include "win32/menu.h"
#include "win32/window.h"

namespace {

std::mutex& HookLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

win32::TrackPopupMenuHook& Hook() {
  static win32::TrackPopupMenuHook* h = new win32::TrackPopupMenuHook;
  return *h;
}

BOOL Track(HMENU menu, UINT flags, int x, int y, HWND owner, const RECT* exclude) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Copied under the lock but called after it is released, so the callback may run long or call
  // SetTrackPopupMenuHook without a deadlock.
  win32::TrackPopupMenuHook hook;
  {
    std::lock_guard<std::mutex> g(HookLock());
    hook = Hook();
  }
  if (!hook) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  UINT chosen = hook(win32::TrackPopupRequest{menu, flags, x, y, owner, exclude});
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // An answer of 0 posts nothing, yet the call still returns TRUE.
  if (chosen && !(flags & TPM_NONOTIFY)) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

}  // namespace

void win32::SetTrackPopupMenuHook(TrackPopupMenuHook hook) {
  std::lock_guard<std::mutex> g(HookLock());
  Hook() = std::move(hook);
}

BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect) {
  (void)nReserved;
  return Track(hMenu, uFlags, x, y, hWnd, prcRect);
}

BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm) {
  // A null lptpm is accepted and means no exclusion rectangle.
  if (lptpm && lptpm->cbSize != sizeof(TPMPARAMS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Track(hMenu, uFlags, x, y, hwnd, lptpm ? &lptpm->rcExclude : nullptr);
}
