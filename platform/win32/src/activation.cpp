// The active top-level window and the WM_ACTIVATE pairs of its changes.
#include <algorithm>
#include <mutex>
#include <vector>

#include "window_internal.h"
#include "win32/activation.h"
#include "win32/errors.h"
#include "win32/window.h"

namespace {

struct ActivationState {
  std::mutex lock;
  HWND active = nullptr;
  std::vector<HWND> recent;  // windows activated before, most recent last
};

// The state is allocated once and never deleted, so it outlives static destruction and late
// callers can still lock it.
ActivationState& Activation() {
  static ActivationState* s = new ActivationState;
  return *s;
}

// Nonzero while ActivateForFocus is sending messages on this thread. It is a count, so nested
// activations unwind correctly.
thread_local int t_activatingForFocus = 0;

// The lock covers only the state change. Messages go out after it is released, because a handler
// may call GetActiveWindow, which takes the same non-recursive mutex. Activating the window that
// is already active sends nothing.
HWND ChangeActiveWindow(HWND root) {
  HWND old;
  {
    ActivationState& s = Activation();
    std::lock_guard<std::mutex> g(s.lock);
    old = s.active;
    if (old == root) return old;
    s.active = root;
    if (root) {
      // Removing the old entry first keeps each window in the list once: with A, B, C stored,
      // activating A leaves B, C, A.
      s.recent.erase(std::remove(s.recent.begin(), s.recent.end(), root), s.recent.end());
      s.recent.push_back(root);
    }
  }
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), LPARAM(root));
    // WM_ACTIVATEAPP marks only a change to or from no active window; a switch from A to B sends
    // just the WM_ACTIVATE pair.
    if (!root) SendMessageW(old, WM_ACTIVATEAPP, FALSE, 0);
  } else {
    old = nullptr;
  }
  if (root && IsWindow(root)) {
    if (!old) SendMessageW(root, WM_ACTIVATEAPP, TRUE, 0);
    SendMessageW(root, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(root) ? 1 : 0), LPARAM(old));
  }
  return old;
}

}  // namespace

namespace win32::detail {

void ActivateForFocus(HWND hwnd) {
  if (!hwnd) return;
  HWND root = GetAncestor(hwnd, GA_ROOT);
  if (!root || root == GetActiveWindow()) return;
  ++t_activatingForFocus;
  ChangeActiveWindow(root);
  --t_activatingForFocus;
}

void DefaultActivate(HWND hwnd, WPARAM wParam) {
  // The high word is the minimized flag set by ChangeActiveWindow. During ActivateForFocus the
  // focus is already on its way to a chosen window, so setting it here would compete with that.
  if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam) != 0 || t_activatingForFocus > 0) return;
  HWND focus = GetFocus();
  // Focus already inside the window stays on its current child.
  if (focus == hwnd || (focus && IsChild(hwnd, focus))) return;
  SetFocus(hwnd);
}

void ForgetActiveWindow(HWND hwnd) {
  ActivationState& s = Activation();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.active == hwnd) s.active = nullptr;
  s.recent.erase(std::remove(s.recent.begin(), s.recent.end(), hwnd), s.recent.end());
}

void ActivateOnShow(HWND hwnd, int cmd, bool shown) {
  if (!IsWindow(hwnd) || (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) return;
  if (shown) {
    const bool activates = cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE;
    if (activates && !(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) ChangeActiveWindow(hwnd);
    return;
  }
  if (GetActiveWindow() != hwnd) return;
  // The owner takes over, else the window active before that can still be.
  auto canTake = [hwnd](HWND w) { return w && w != hwnd && IsWindow(w) && IsWindowVisible(w) && IsWindowEnabled(w); };
  HWND next = GetWindow(hwnd, GW_OWNER);
  if (!canTake(next)) {
    next = nullptr;
    std::vector<HWND> recent;
    {
      ActivationState& s = Activation();
      std::lock_guard<std::mutex> g(s.lock);
      // Working on a copy lets canTake query windows without holding the lock.
      recent = s.recent;
    }
    for (auto it = recent.rbegin(); it != recent.rend() && !next; ++it)
      if (canTake(*it)) next = *it;
  }
  // Read before the activation change, whose message handlers may move the focus.
  HWND focus = GetFocus();
  ChangeActiveWindow(next);
  // With no successor, nothing else would take the focus out of the hidden window.
  if (!next && focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
}

}  // namespace win32::detail

HWND SetActiveWindow(HWND hwnd) {
  HWND root = nullptr;
  if (hwnd) {
    if (!IsWindow(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A child handle activates its top-level window.
    root = GetAncestor(hwnd, GA_ROOT);
  }
  return ChangeActiveWindow(root);
}

HWND GetActiveWindow() {
  ActivationState& s = Activation();
  std::lock_guard<std::mutex> g(s.lock);
  return s.active && IsWindow(s.active) ? s.active : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return FALSE;
  SetActiveWindow(hwnd);
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }

BOOL BringWindowToTop(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  SetActiveWindow(hwnd);
  return TRUE;
}
