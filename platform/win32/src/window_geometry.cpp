// Window rectangles, client areas and the mapping between client and screen coordinates.
#include <algorithm>

#include "window_internal.h"

using namespace win32::detail;

namespace {

// The screen position of the window's client origin.
POINT ClientOrigin(const WindowObject& w) {
  POINT p{0, 0};
  for (const WindowObject* at = &w; at; at = at->parent) {
    p.x += at->rect.left;
    p.y += at->rect.top;
  }
  return p;
}

// The window's rectangle and screen origin, read under the windows lock.
bool Geometry(HWND hwnd, RECT* rect, POINT* origin) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  if (rect) *rect = w->rect;
  if (origin) *origin = ClientOrigin(*w);
  return true;
}

}  // namespace

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  RECT r;
  POINT o;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Geometry(hwnd, &r, &o)) return FALSE;
  *rect = RECT{o.x, o.y, o.x + (r.right - r.left), o.y + (r.bottom - r.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  RECT r;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Geometry(hwnd, &r, nullptr)) return FALSE;
  *rect = RECT{0, 0, r.right - r.left, r.bottom - r.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  POINT o;
  if (!point || !Geometry(hwnd, nullptr, &o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  POINT o;
  if (!point || !Geometry(hwnd, nullptr, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool moved = false, sized = false;
  RECT now;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // A child goes to the bottom of its siblings, or right below the sibling named.
    if (!(flags & SWP_NOZORDER) && w->parent && insertAfter && insertAfter != HWND_TOPMOST &&
        insertAfter != HWND_NOTOPMOST && insertAfter != hwnd) {
      auto& siblings = w->parent->children;
      auto self = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c.get() == w.get(); });
      bool known = insertAfter == HWND_BOTTOM ||
                   std::any_of(siblings.begin(), siblings.end(), [&](const auto& c) { return c->hwnd == insertAfter; });
      if (self != siblings.end() && known) {
        std::shared_ptr<WindowObject> keep = *self;
        siblings.erase(self);
        auto at = siblings.end();
        if (insertAfter != HWND_BOTTOM)
          at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& c) { return c->hwnd == insertAfter; }) + 1;
        siblings.insert(at, keep);
      }
    }
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      moved = x != r.left || y != r.top;
      r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      if (cx < 0) cx = 0;
      if (cy < 0) cy = 0;
      sized = cx != r.right - r.left || cy != r.bottom - r.top;
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    w->rect = now = r;
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
  if (sized) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.right - now.left, now.bottom - now.top));
  if (moved || sized)
    if (win32::WindowObserver* o = Observer()) o->OnGeometryChanged(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}
