// RedrawWindow over the update areas of the window and its children.
#include <vector>

#include "win32/gdi.h"
#include "win32/monitor.h"
#include "win32/rect.h"
#include "win32/window.h"

namespace {

// RedrawWindow reduces its arguments to one rectangle, has RedrawArea mark it through the window
// tree, then has PaintNow paint that tree if an immediate flag is set. Marking comes first, so the
// paint pass finds the new update areas. A null window goes through RedrawTopLevel, which
// re-enters RedrawWindow for each visible top-level window the rectangle touches. Both tree walks
// use this test: RDW_ALLCHILDREN beats RDW_NOCHILDREN, and with neither, children count unless the
// window clips them.
bool RedrawIncludesChildren(HWND hwnd, UINT flags) {
  if (flags & RDW_ALLCHILDREN) return true;
  if (flags & RDW_NOCHILDREN) return false;
  return (GetWindowLongW(hwnd, GWL_STYLE) & WS_CLIPCHILDREN) == 0;
}

// whole: the window's whole area (area is then its client rectangle).
void RedrawArea(HWND hwnd, const RECT& area, bool whole, UINT flags) {
  // A null rectangle makes the whole client area the target.
  const RECT* target = whole ? nullptr : &area;
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, target, (flags & RDW_ERASE) != 0);
  else if (flags & RDW_VALIDATE) ValidateRect(hwnd, target);
  if (!RedrawIncludesChildren(hwnd, flags)) return;
  // Children inherit the flags, and every level below includes its own children the same way.
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT box;
    GetWindowRect(child, &box);
    // Two points are mapped, so both corners of the screen rectangle become parent client
    // coordinates.
    MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&box), 2);
    RECT part;
    if (!IntersectRect(&part, &area, &box)) continue;
    // For area {0,0,100,100} and box {80,10,140,40}, the overlap {80,10,100,40} becomes
    // {0,0,20,30}, counted from the child's corner.
    OffsetRect(&part, -box.left, -box.top);
    RECT childClient{};
    GetClientRect(child, &childClient);
    RedrawArea(child, part, EqualRect(&part, &childClient) != FALSE, flags);
  }
}

void PaintNow(HWND hwnd, UINT flags) {
  UpdateWindow(hwnd);
  if (!RedrawIncludesChildren(hwnd, flags)) return;
  // Painting runs window procedures that may destroy or reorder siblings, so the handles are
  // collected first and each is checked again before use.
  std::vector<HWND> children;
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  for (HWND child : children)
    if (IsWindow(child)) PaintNow(child, flags);
}

struct DesktopRedraw {
  RECT area;
  UINT flags;
};

BOOL CALLBACK RedrawTopLevel(HWND hwnd, LPARAM data) {
  auto* d = reinterpret_cast<DesktopRedraw*>(data);
  if (!IsWindowVisible(hwnd)) return TRUE;
  RECT box;
  GetWindowRect(hwnd, &box);
  RECT part;
  if (!IntersectRect(&part, &d->area, &box)) return TRUE;
  MapWindowPoints(HWND_DESKTOP, hwnd, reinterpret_cast<POINT*>(&part), 2);
  RedrawWindow(hwnd, &part, nullptr, d->flags);
  return TRUE;
}

}  // namespace

BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN region, UINT flags) {
  RECT area{};
  if (update != nullptr) {
    area = *update;
  } else if (region != nullptr) {
    if (GetRgnBox(region, &area) == ERROR) return FALSE;
  } else if (hwnd != nullptr) {
    if (!GetClientRect(hwnd, &area)) return FALSE;
  } else {
    // The virtual screen can start left of or above zero: origin -1920 with width 3840 gives right
    // 1920.
    area = RECT{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
    area.right = area.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
    area.bottom = area.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
  }
  if (hwnd == nullptr) {
    DesktopRedraw d{area, flags};
    return EnumWindows(RedrawTopLevel, reinterpret_cast<LPARAM>(&d));
  }
  if (!IsWindow(hwnd)) return FALSE;
  // An empty area marks nothing, yet the immediate flags below still paint what was already
  // pending.
  if (!IsRectEmpty(&area)) RedrawArea(hwnd, area, update == nullptr && region == nullptr, flags);
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) PaintNow(hwnd, flags);
  return TRUE;
}
