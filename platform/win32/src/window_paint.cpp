// Update areas and WM_PAINT, keyboard focus and mouse capture.
#include <algorithm>

#include "window_internal.h"

using namespace win32::detail;

namespace {

// Touching edges count as empty, and so do crossed ones, which is what clipping leaves when a
// rectangle lies outside the client area.
bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The window's size moved to the origin: a rect of {10, 20, 110, 70} gives {0, 0, 100, 50}.
RECT clientOf(const WindowObject& w) { return RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top}; }

// Adds or removes the window from its thread's list of windows to paint, waking the thread for
// a new entry.
void notePending(WindowObject& w, bool pending) {
  if (!w.thread) return;
  MessageQueue& q = *w.thread->queue;
  bool added = false;
  {
    std::lock_guard<std::mutex> g(q.lock);
    // A window is listed at most once, so repeated invalidation neither grows the list nor wakes
    // the thread again.
    auto it = std::find(q.paintPending.begin(), q.paintPending.end(), w.hwnd);
    if (pending && it == q.paintPending.end()) {
      q.paintPending.push_back(w.hwnd);
      q.newBits |= QS_PAINT;
      added = true;
    } else if (!pending && it != q.paintPending.end()) {
      q.paintPending.erase(it);
    }
  }
  // Unparked after q.lock is released, so the woken thread can take the lock at once.
  if (added) w.thread->parker.Unpark();
}

// One focus and one capture for the whole process, both guarded by lock; GetFocus and GetCapture
// narrow them to the calling thread.
struct InputState {
  std::mutex lock;
  HWND focus = nullptr;
  HWND capture = nullptr;
};

InputState& input() {
  static InputState* s = new InputState;  // never destroyed
  return *s;
}

// The window when it is alive and belongs to the calling thread.
HWND ofThisThread(HWND hwnd) {
  auto w = WindowOf(hwnd);
  return w && w->threadId == GetCurrentThreadId() ? hwnd : nullptr;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool pending;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    RECT client = clientOf(*w);
    RECT r = rect ? *rect : client;
    // Clips to the client area: {-5, 10, 50, 300} on a 100 x 50 client becomes {0, 10, 50, 50}.
    r.left = std::max(r.left, client.left);
    r.top = std::max(r.top, client.top);
    r.right = std::min(r.right, client.right);
    r.bottom = std::min(r.bottom, client.bottom);
    if (!isEmpty(r)) {
      RECT& u = w->update;
      if (isEmpty(u)) {
        u = r;
      } else {
        // The update area is a single bounding box, not a region: {0, 0, 10, 10} joined with {90,
        // 40, 100, 50} covers {0, 0, 100, 50}.
        u.left = std::min(u.left, r.left);
        u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right);
        u.bottom = std::max(u.bottom, r.bottom);
      }
      // The erase request is sticky: a later call without erase leaves it set until the area is
      // validated or taken.
      if (erase) w->updateErase = true;
    }
    pending = !isEmpty(w->update);
  }
  // Called outside WindowsLock, so that lock and the queue's lock are not nested here.
  if (pending) notePending(*w, true);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool empty;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    const RECT& u = w->update;
    // Only a null rectangle or one covering the whole box clears it. With {0, 0, 100, 50} pending,
    // validating {0, 0, 50, 50} changes nothing.
    if (!rect || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom)) {
      w->update = RECT{0, 0, 0, 0};
      w->updateErase = false;
    }
    empty = isEmpty(w->update);
  }
  if (empty) notePending(*w, false);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only looks: the area, the erase flag and the pending entry stay, unlike in TakeUpdateRect.
  std::lock_guard<std::mutex> g(WindowsLock());
  if (rect) *rect = isEmpty(w->update) ? RECT{0, 0, 0, 0} : w->update;
  return isEmpty(w->update) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool pending;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    pending = !isEmpty(w->update);
  }
  // Sent without the lock, because a WM_PAINT handler may call back into functions here that take
  // WindowsLock.
  if (pending) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// Reads and clears the area under one lock, so an invalidation that comes later starts a fresh
// area instead of being lost in the old one.
bool win32::TakeUpdateRect(HWND hwnd, RECT* rect, BOOL* erase) {
  auto w = WindowOf(hwnd);
  if (!w) return false;
  bool had;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    had = !isEmpty(w->update);
    if (rect) *rect = had ? w->update : RECT{0, 0, 0, 0};
    if (erase) *erase = had && w->updateErase ? TRUE : FALSE;
    w->update = RECT{0, 0, 0, 0};
    w->updateErase = false;
  }
  notePending(*w, false);
  return had;
}

HWND SetFocus(HWND hwnd) {
  // Null is accepted and leaves no window with the focus.
  if (hwnd && !WindowOf(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  win32::detail::ActivateForFocus(hwnd);
  HWND old;
  {
    InputState& s = input();
    std::lock_guard<std::mutex> g(s.lock);
    old = s.focus;
    // Setting the same focus again sends no messages and does not tell the observer.
    if (old == hwnd) return old;
    s.focus = hwnd;
  }
  // Both messages go out without the lock, as a handler may call SetFocus again. IsWindow is asked
  // before each, since the WM_KILLFOCUS handler may destroy either window.
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, WPARAM(old), 0);
  HWND now;
  {
    InputState& s = input();
    std::lock_guard<std::mutex> g(s.lock);
    now = s.focus;
  }
  // A window that passed the focus on in its WM_SETFOCUS (a combo box to its edit): the nested
  // SetFocus has told the observer already; telling it the stale window would start a ping-pong
  // with the toolkit's focus.
  if (win32::WindowObserver* o = Observer())
    if (now == hwnd) o->OnFocusChanged(hwnd);
  return old && IsWindow(old) ? old : nullptr;
}

HWND GetFocus() {
  InputState& s = input();
  HWND h;
  {
    std::lock_guard<std::mutex> g(s.lock);
    h = s.focus;
  }
  return h ? ofThisThread(h) : nullptr;
}

namespace {

HWND changeCapture(HWND hwnd) {
  HWND old;
  {
    InputState& s = input();
    std::lock_guard<std::mutex> g(s.lock);
    old = s.capture;
    // Covers ReleaseCapture with nothing captured: null equals null, so nobody is notified.
    if (old == hwnd) return old;
    s.capture = hwnd;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
  if (win32::WindowObserver* o = Observer()) o->OnCaptureChanged(hwnd);
  return old && IsWindow(old) ? old : nullptr;
}

}  // namespace

HWND SetCapture(HWND hwnd) {
  // A null handle also fails here, as ofThisThread can only answer null for it; ReleaseCapture is
  // the way to clear the capture.
  if (!ofThisThread(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return changeCapture(hwnd);
}

BOOL ReleaseCapture() {
  changeCapture(nullptr);
  return TRUE;
}

HWND GetCapture() {
  InputState& s = input();
  HWND h;
  {
    std::lock_guard<std::mutex> g(s.lock);
    h = s.capture;
  }
  return h ? ofThisThread(h) : nullptr;
}
