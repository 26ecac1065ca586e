// TrackMouseEvent: the one tracked window, its leave and hover requests, and the mouse moves and
// leaves of the peers that end them; a button going down activates its window (WM_MOUSEACTIVATE).
#include <mutex>

#include "peer.h"
#include "ui_internal.h"
#include "win32/activation.h"
#include "win32/cursor.h"
#include "win32/errors.h"
#include "win32/keyboard.h"
#include "win32/module.h"
#include "win32/rect.h"
#include "win32/window.h"

namespace zr::ui {

namespace {

// Keeps one process-wide record of the window being tracked for mouse leave and hover, guarded by
// its lock. TrackMouseEvent fills, queries or cancels that record, and the peers' reports end it
// through MouseMovedOver, which posts WM_MOUSELEAVE or restarts the hover timer. The timer
// callback posts WM_MOUSEHOVER once and drops the hover request. Throughout, a record with no
// flags left also has a null window. MouseActivate stands apart and uses none of this state.
constexpr UINT_PTR kMouseHoverTimer = 0x5A4D4F56;  // the tracked window's hover timer
constexpr DWORD kMouseHoverDefaultMs = 400;

struct MouseTracking {
  std::mutex lock;
  HWND hwnd = nullptr;
  DWORD flags = 0;  // TME_LEAVE | TME_HOVER
  DWORD hoverMs = kMouseHoverDefaultMs;
};

// The record is allocated once and never freed, so a timer or mouse move arriving during process
// exit still finds a live lock.
MouseTracking& Tracking() {
  static MouseTracking* t = new MouseTracking;
  return *t;
}

WPARAM MouseKeyState() {
  WPARAM keys = 0;
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  return keys;
}

// Hover is one-shot: the timer is killed first and the flag cleared, so another hover needs a new
// TrackMouseEvent call.
void CALLBACK MouseHoverElapsed(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  {
    MouseTracking& t = Tracking();
    std::lock_guard<std::mutex> g(t.lock);
    // A tick can arrive after tracking was cancelled or moved to another window, so the record is
    // checked again under the lock.
    if (t.hwnd != hwnd || !(t.flags & TME_HOVER)) return;
    t.flags &= ~DWORD(TME_HOVER);
    if (t.flags == 0) t.hwnd = nullptr;
  }
  POINT p{0, 0};
  GetCursorPos(&p);
  ScreenToClient(hwnd, &p);
  PostMessageW(hwnd, WM_MOUSEHOVER, MouseKeyState(), MAKELPARAM(WORD(p.x), WORD(p.y)));
}

// Ends the leave tracking of the tracked window unless the mouse is over over (null: none of
// ours); restarts its hover time when it is.
void MouseMovedOver(HWND over) {
  HWND left = nullptr;
  HWND rest = nullptr;
  DWORD hoverMs = 0;
  {
    MouseTracking& t = Tracking();
    std::lock_guard<std::mutex> g(t.lock);
    if (t.hwnd == nullptr) return;
    // The mouse is elsewhere, so both requests end together, but only a leave request produces a
    // message.
    if (t.hwnd != over) {
      left = (t.flags & TME_LEAVE) ? t.hwnd : nullptr;
      if (t.flags & TME_HOVER) KillTimer(t.hwnd, kMouseHoverTimer);
      t.hwnd = nullptr;
      t.flags = 0;
    } else if (t.flags & TME_HOVER) {
      rest = t.hwnd;
      hoverMs = t.hoverMs;
    }
  }
  // Messages and timers are issued from copies after the lock is released; setting the same timer
  // id again restarts the full hover time.
  if (left != nullptr) PostMessageW(left, WM_MOUSELEAVE, 0, 0);
  if (rest != nullptr) SetTimer(rest, kMouseHoverTimer, hoverMs, MouseHoverElapsed);
}

}  // namespace

// Returns whether the button press should still be delivered: only the two "eat" answers make it
// false, and a window without a root returns true.
bool MouseActivate(HWND hwnd, QPoint global, UINT mouseMsg) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) return true;
  // Each coordinate is cut to 16 bits, so x = -5 travels as 0xFFFB and reads back as -5 through
  // GET_X_LPARAM.
  const LPARAM at = LPARAM(DWORD(WORD(global.x())) | (DWORD(WORD(global.y())) << 16));
  const LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, at);
  const LRESULT answer = SendMessageW(hwnd, WM_MOUSEACTIVATE, WPARAM(top), MAKELPARAM(WORD(hit), WORD(mouseMsg)));
  // The handler may have destroyed the root window while answering, hence the IsWindow test.
  if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) && IsWindow(top) && GetActiveWindow() != top)
    SetActiveWindow(top);
  return answer != MA_ACTIVATEANDEAT && answer != MA_NOACTIVATEANDEAT;
}

void MouseTrackingOver(HWND hwnd) { MouseMovedOver(hwnd); }
void MouseTrackingLeft(HWND hwnd) {
  HWND tracked;
  {
    MouseTracking& t = Tracking();
    std::lock_guard<std::mutex> g(t.lock);
    tracked = t.hwnd;
  }
  // Leaving a window leaves its children too.
  if (tracked != nullptr && (tracked == hwnd || IsChild(hwnd, tracked))) MouseMovedOver(nullptr);
}

}  // namespace zr::ui

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
  using zr::ui::Tracking;
  if (lpEventTrack == nullptr || lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  zr::ui::MouseTracking& t = Tracking();
  const DWORD flags = lpEventTrack->dwFlags;
  // A query overwrites the caller's structure and starts nothing.
  if (flags & TME_QUERY) {
    std::lock_guard<std::mutex> g(t.lock);
    lpEventTrack->hwndTrack = t.hwnd;
    lpEventTrack->dwFlags = t.flags;
    lpEventTrack->dwHoverTime = t.hoverMs;
    return TRUE;
  }
  HWND hwnd = lpEventTrack->hwndTrack;
  if (!IsWindow(hwnd) || (flags & TME_NONCLIENT)) {
    SetLastError(IsWindow(hwnd) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const DWORD asked = flags & (TME_LEAVE | TME_HOVER);
  if (flags & TME_CANCEL) {
    std::lock_guard<std::mutex> g(t.lock);
    if (t.hwnd == hwnd) {
      // The timer is killed only if hover is both being cancelled and in force; cancelling leave
      // alone keeps it running.
      if (asked & t.flags & TME_HOVER) KillTimer(hwnd, zr::ui::kMouseHoverTimer);
      t.flags &= ~asked;
      if (t.flags == 0) t.hwnd = nullptr;
    }
    return TRUE;
  }
  // The mouse must be over the window now, else a leave is due at once.
  POINT p{0, 0};
  GetCursorPos(&p);
  const bool over = WindowFromPoint(p) == hwnd;
  if (!over) {
    if (asked & TME_LEAVE) PostMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  DWORD hoverMs = 0;
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (t.hwnd != hwnd) {
      // A new window silently replaces the old one: its timer stops and no WM_MOUSELEAVE is posted
      // to it.
      if (t.hwnd != nullptr && (t.flags & TME_HOVER)) KillTimer(t.hwnd, zr::ui::kMouseHoverTimer);
      t.flags = 0;
    }
    t.hwnd = hwnd;
    // Flags add up for the same window, so asking for leave and later for hover keeps both.
    t.flags |= asked;
    if (asked & TME_HOVER) {
      t.hoverMs = lpEventTrack->dwHoverTime == HOVER_DEFAULT ? zr::ui::kMouseHoverDefaultMs : lpEventTrack->dwHoverTime;
      hoverMs = t.hoverMs;
    }
    // A call asking for neither request on a new window must not leave it recorded with no flags.
    if (t.flags == 0) t.hwnd = nullptr;
  }
  if (asked & TME_HOVER) SetTimer(hwnd, zr::ui::kMouseHoverTimer, hoverMs, zr::ui::MouseHoverElapsed);
  return TRUE;
}

namespace {

// Programs bind it by name from the user library.
struct TrackMouseEventExport {
  TrackMouseEventExport() {
    win32::AddProvidedModuleExport("USER32.DLL", "TrackMouseEvent", reinterpret_cast<FARPROC>(&TrackMouseEvent));
  }
} g_trackMouseEventExport;

}  // namespace
