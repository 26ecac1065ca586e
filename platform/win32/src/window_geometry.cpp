// Window rectangles, client areas and the mapping between client and screen coordinates.
#include <algorithm>

#include "window_internal.h"

using namespace win32::detail;

namespace {

// The screen position of the window's client origin (null: the screen's).
POINT ClientOrigin(const WindowObject* w) {
  // Each window's rectangle is relative to its parent's client area, so the walk adds both offsets
  // at every level. A child at 10, 10 with no frame, in a top-level window at 100, 100 whose
  // client area starts at 4, 27, has its origin at 114, 137. The caller holds the windows lock,
  // which guards the parent links.
  POINT p{0, 0};
  for (const WindowObject* at = w; at; at = at->parent) {
    p.x += at->rect.left + at->client.left;
    p.y += at->rect.top + at->client.top;
  }
  return p;
}

// The window's rectangle, client area and the screen origins of its parent's and its own client
// area, read under the windows lock.
bool Geometry(HWND hwnd, RECT* rect, RECT* client, POINT* parentOrigin, POINT* origin) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  // Callers pass null for what they don't need. One lock covers all four reads, so the values
  // belong to the same moment.
  if (rect) *rect = w->rect;
  if (client) *client = w->client;
  if (parentOrigin) *parentOrigin = ClientOrigin(w->parent);
  if (origin) *origin = ClientOrigin(w.get());
  return true;
}

SIZE clientSizeOfRect(const RECT& c) { return SIZE{c.right - c.left, c.bottom - c.top}; }

}  // namespace

// Takes the lock only to copy the rectangles and later to store the answer. It must not be held
// across the send, because the window procedure may end in DefaultNcCalcSize, which locks it
// again.
bool win32::detail::RecalcClientArea(HWND hwnd, WINDOWPOS* pos) {
  auto w = WindowOf(hwnd);
  if (!w) return false;
  RECT rect, before;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    rect = w->rect;
    before = w->client;
  }
  RECT answer;
  if (pos) {
    NCCALCSIZE_PARAMS params{};
    // The first rectangle is both question and answer: it goes in as the window rectangle and
    // comes back as the client area, in the same coordinates. The message's return value is not
    // used.
    params.rgrc[0] = rect;
    params.rgrc[1] = rect;
    params.rgrc[2] = RECT{rect.left + before.left, rect.top + before.top, rect.left + before.right,
                          rect.top + before.bottom};
    params.lppos = pos;
    SendInternal(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params), true);
    answer = params.rgrc[0];
  } else {
    answer = rect;
    SendInternal(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&answer), true);
  }
  // The client area stays inside the window.
  LONG width = rect.right - rect.left, height = rect.bottom - rect.top;
  RECT c{answer.left - rect.left, answer.top - rect.top, answer.right - rect.left, answer.bottom - rect.top};
  // Left is clamped before right because it is right's lower bound, which also keeps that bound
  // within the width as std::clamp requires. At width 100, an answer of -5 to 120 becomes 0 to
  // 100, and 60 to 40 becomes an empty 60 to 60.
  c.left = std::clamp<LONG>(c.left, 0, width);
  c.top = std::clamp<LONG>(c.top, 0, height);
  c.right = std::clamp<LONG>(c.right, c.left, width);
  c.bottom = std::clamp<LONG>(c.bottom, c.top, height);
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    w->client = c;
  }
  SIZE a = clientSizeOfRect(before), b = clientSizeOfRect(c);
  // Only the size counts: a client area that merely shifts inside the window is stored but answers
  // false.
  return a.cx != b.cx || a.cy != b.cy;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  RECT r;
  POINT o;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The origin asked for is the parent's, since the rectangle is relative to it. A top-level
  // window has no parent, so its origin is 0, 0 and its rectangle is already in screen
  // coordinates.
  if (!Geometry(hwnd, &r, nullptr, &o, nullptr)) return FALSE;
  *rect = RECT{o.x + r.left, o.y + r.top, o.x + r.right, o.y + r.bottom};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  RECT c;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!Geometry(hwnd, nullptr, &c, nullptr, nullptr)) return FALSE;
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  POINT o;
  if (!point || !Geometry(hwnd, nullptr, nullptr, nullptr, &o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  POINT o;
  if (!point || !Geometry(hwnd, nullptr, nullptr, nullptr, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // A null window keeps 0, 0, so it stands for the screen on either side.
  POINT a{0, 0}, b{0, 0};
  if ((from && !Geometry(from, nullptr, nullptr, nullptr, &a)) || (to && !Geometry(to, nullptr, nullptr, nullptr, &b)))
    return 0;
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Zero is also a valid answer when both origins coincide, so the last error is cleared to let
  // callers tell success from an invalid window.
  SetLastError(ERROR_SUCCESS);
  // Packs the low 16 bits of each offset, x in the low word: a dx of -5 is stored as 0xFFFB. The
  // points themselves were moved by the full offsets.
  return int((DWORD(WORD(dx)) | (DWORD(WORD(dy)) << 16)));
}

// Changes sibling order and rectangle under the lock, then releases it before anything that sends
// messages. The order after that matters: the client area is recalculated first, so the later
// WM_MOVE, WM_SIZE and observer call describe the new geometry.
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
      // Checked before the erase, so the search afterwards is sure to find the named sibling and
      // its + 1 stays within the list.
      bool known = insertAfter == HWND_BOTTOM ||
                   std::any_of(siblings.begin(), siblings.end(), [&](const auto& c) { return c->hwnd == insertAfter; });
      if (self != siblings.end() && known) {
        // Erasing invalidates the iterators, so the pointer is copied first and the target looked
        // up afterwards. Moving A below B in A, B, C erases to B, C and inserts at index 1, giving
        // B, A, C.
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
      // The move above keeps width and height, so this still compares against the old size. From
      // 10, 10, 110, 60, moving to x = 30 with a 50 by 50 size gives 30, 10, 80, 60.
      sized = cx != r.right - r.left || cy != r.bottom - r.top;
      r.right = r.left + cx;
      r.bottom = r.top + cy;
    }
    // Must be stored before RecalcClientArea runs, which reads the window rectangle from the
    // object.
    w->rect = now = r;
  }
  // HWND_TOPMOST and HWND_NOTOPMOST move a top-level window into or out of the topmost band.
  if (!(flags & SWP_NOZORDER) && !w->parent && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
    LONG ex = GetWindowLongW(hwnd, GWL_EXSTYLE);
    LONG want = insertAfter == HWND_TOPMOST ? (ex | WS_EX_TOPMOST) : (ex & ~WS_EX_TOPMOST);
    if (want != ex) SetWindowLongW(hwnd, GWL_EXSTYLE, want);
  }
  bool clientSized = false;
  // A pure move skips this because the client area is kept relative to the window's corner.
  // SWP_FRAMECHANGED forces it at an unchanged size, for instance after a style change.
  if (sized || (flags & SWP_FRAMECHANGED)) {
    WINDOWPOS pos{hwnd, insertAfter, now.left, now.top, now.right - now.left, now.bottom - now.top, flags};
    clientSized = RecalcClientArea(hwnd, &pos);
  }
  RECT client;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // Read again because the recalculation may have replaced it.
    client = w->client;
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // WM_MOVE and WM_SIZE tell where the client area is and how large.
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(now.left + client.left, now.top + client.top));
  // A frame change can resize the client area while the window keeps its size, so either one sends
  // WM_SIZE.
  if (sized || clientSized)
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
  if (moved || sized || (flags & SWP_FRAMECHANGED))
    if (win32::WindowObserver* o = Observer()) o->OnGeometryChanged(hwnd);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // SWP_NOZORDER makes the null insertAfter irrelevant, so the window keeps its place among its
  // siblings.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}
