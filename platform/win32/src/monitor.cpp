// Display monitors: the process-wide list the user-interface layer keeps current, the lookups
// over it and the screen metrics derived from it.
#include "win32/monitor.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "win32/errors.h"
#include "win32/text.h"
#include "win32/window.h"

namespace {

// Rectangle arithmetic of this file (the GDI-side helpers live in the user-interface layer).
bool monitorRectsMeet(RECT* out, const RECT& a, const RECT& b) {
  // The overlap runs from the larger left and top to the smaller right and bottom. Rectangles that
  // only touch do not meet: 0..100 and 100..200 give left 100 and right 100, which returns false
  // and leaves out unwritten.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return false;
  if (out) *out = r;
  return true;
}

// The right and bottom edges are exclusive, so x = 1024 belongs to a monitor that starts at 1024
// and not to one that ends there.
bool monitorHolds(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool monitorSameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct MonitorEntry {
  win32::DisplayMonitor desc;
  HMONITOR handle;
};

struct MonitorList {
  std::mutex lock;
  std::vector<MonitorEntry> entries;
  // Entries are not erased here, so a monitor that goes away and comes back under the same name
  // gets its old handle again.
  std::map<std::u16string, HMONITOR> handles;  // by device name, kept across changes
  uintptr_t nextHandle = 0x10001;
};

// Allocated once and not destroyed, so code that still runs during process exit can use the list
// and its mutex.
MonitorList& monitorList() {
  static MonitorList* list = new MonitorList;
  return *list;
}

win32::DisplayMonitor monitorDefault() {
  win32::DisplayMonitor m;
  m.rect = RECT{0, 0, 1024, 768};
  m.work = m.rect;
  m.name = u"\\\\.\\DISPLAY1";
  m.primary = true;
  return m;
}

// Under the list's lock.
void monitorAssign(MonitorList& l, const std::vector<win32::DisplayMonitor>& monitors) {
  l.entries.clear();
  // An empty input becomes the default monitor, so entries is not empty after this call; the
  // lookups depend on that when they take front().
  std::vector<win32::DisplayMonitor> all = monitors.empty() ? std::vector{monitorDefault()} : monitors;
  // The primary goes first; there is always one.
  auto primary = std::find_if(all.begin(), all.end(), [](const auto& m) { return m.primary; });
  // With no primary marked, the first monitor is promoted. Otherwise the rotation moves the
  // primary to the front and shifts the ones before it by one, keeping their order: A, B, P, C
  // becomes P, A, B, C.
  if (primary == all.end()) all.front().primary = true;
  else std::rotate(all.begin(), primary, primary + 1);
  for (auto& m : all) {
    // The map inserts a null handle for a name it has not seen, which is how a new monitor is told
    // from a known one. Counting from a nonzero value keeps real handles apart from that null.
    HMONITOR& h = l.handles[m.name];
    if (!h) h = reinterpret_cast<HMONITOR>(l.nextHandle++);
    l.entries.push_back({m, h});
  }
}

// Hands out a copy, so callers walk it and run callbacks without holding the mutex. The mutex is
// not recursive: a callback that asked for monitor data while it was held would block on itself.
// The list is filled on first use.
std::vector<MonitorEntry> monitorSnapshot() {
  MonitorList& l = monitorList();
  std::lock_guard<std::mutex> g(l.lock);
  if (l.entries.empty()) monitorAssign(l, {});
  return l.entries;
}

// Compares position by position, so a different order counts as a change. Handles need no check
// because they follow from the names, and dpi takes no part in the result.
bool monitorListsEqual(const std::vector<MonitorEntry>& a, const std::vector<MonitorEntry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto &x = a[i].desc, &y = b[i].desc;
    if (!monitorSameRect(x.rect, y.rect) || !monitorSameRect(x.work, y.work) || x.name != y.name || x.primary != y.primary ||
        x.bitsPerPixel != y.bitsPerPixel)
      return false;
  }
  return true;
}

LONG monitorArea(const RECT& a, const RECT& b) {
  RECT r;
  if (!monitorRectsMeet(&r, a, b)) return 0;
  return (r.right - r.left) * (r.bottom - r.top);
}

// Squared distance from a point to a rectangle (0 inside).
long long monitorDistance(const RECT& r, POINT p) {
  // The added 1 accounts for the exclusive right edge: with right = 1024, x = 1023 gives 0 and x =
  // 1024 gives 1, so only points that monitorHolds accepts have distance 0.
  long long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
  long long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
  return dx * dx + dy * dy;
}

// Needs a non-empty list with the primary first, as monitorAssign leaves it. The strict comparison
// keeps the earlier entry on a tie, so the primary wins when it is equally near. Flags other than
// the two tested give null.
HMONITOR monitorFallback(const std::vector<MonitorEntry>& all, DWORD flags, POINT near) {
  if (flags == MONITOR_DEFAULTTOPRIMARY) return all.front().handle;
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  const MonitorEntry* best = &all.front();
  for (const auto& e : all)
    if (monitorDistance(e.desc.rect, near) < monitorDistance(best->desc.rect, near)) best = &e;
  return best->handle;
}

BOOL CALLBACK monitorPostDisplayChange(HWND hwnd, LPARAM lParam) {
  // The pair lives on the stack of SetDisplayMonitors, which is still running while the windows
  // are enumerated. Only its two values go into the message, not its address.
  auto* args = reinterpret_cast<std::pair<WPARAM, LPARAM>*>(lParam);
  SendNotifyMessageW(hwnd, WM_DISPLAYCHANGE, args->first, args->second);
  return TRUE;
}

}  // namespace

namespace win32 {

void SetDisplayMonitors(const std::vector<DisplayMonitor>& monitors) {
  MonitorList& l = monitorList();
  std::pair<WPARAM, LPARAM> args;
  {
    std::lock_guard<std::mutex> g(l.lock);
    // Fills in the default first, so that a first call describing exactly that monitor compares
    // equal and sends nothing.
    if (l.entries.empty()) monitorAssign(l, {});
    std::vector<MonitorEntry> before = l.entries;
    monitorAssign(l, monitors);
    if (monitorListsEqual(before, l.entries)) return;
    const DisplayMonitor& p = l.entries.front().desc;
    // The message carries the primary's colour depth and its size, width in the low word and
    // height in the high one: 1024 by 768 packs to 0x03000400.
    args = {WPARAM(p.bitsPerPixel), MAKELPARAM(WORD(p.rect.right - p.rect.left), WORD(p.rect.bottom - p.rect.top))};
  }
  // Runs after the lock is released, because a window procedure handling the message may well
  // query the monitors again.
  EnumWindows(monitorPostDisplayChange, reinterpret_cast<LPARAM>(&args));
}

std::vector<DisplayMonitor> GetDisplayMonitors() {
  std::vector<DisplayMonitor> out;
  for (auto& e : monitorSnapshot()) out.push_back(e.desc);
  return out;
}

}  // namespace win32

BOOL EnumDisplayMonitors(HDC, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (const auto& e : monitorSnapshot()) {
    // The callback gets a pointer to this local copy, cut down to the part inside clip when there
    // is one; monitors wholly outside clip are skipped.
    RECT r = e.desc.rect;
    if (clip && !monitorRectsMeet(&r, e.desc.rect, *clip)) continue;
    if (!proc(e.handle, nullptr, &r, data)) break;
  }
  return TRUE;
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  auto all = monitorSnapshot();
  // Where monitors overlap, the first match wins, and the primary is tried first.
  for (const auto& e : all)
    if (monitorHolds(e.desc.rect, pt)) return e.handle;
  return monitorFallback(all, flags, pt);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto all = monitorSnapshot();
  const MonitorEntry* best = nullptr;
  LONG bestArea = 0;
  for (const auto& e : all) {
    LONG a = monitorArea(e.desc.rect, *rect);
    // Starting from 0 with a strict test means that a monitor without overlap is not chosen, and
    // that equal areas go to the earlier entry.
    if (a > bestArea) {
      best = &e;
      bestArea = a;
    }
  }
  if (best) return best->handle;
  // Without any overlap, distance is measured from the centre. Adding half the width to left
  // avoids summing two large coordinates.
  POINT centre{rect->left + (rect->right - rect->left) / 2, rect->top + (rect->bottom - rect->top) / 2};
  return monitorFallback(all, flags, centre);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  // Without a window rectangle there is nothing to measure from, so each flag except
  // MONITOR_DEFAULTTONULL yields the primary.
  if (!hwnd || !GetWindowRect(hwnd, &r)) {
    auto all = monitorSnapshot();
    return flags == MONITOR_DEFAULTTONULL ? nullptr : all.front().handle;
  }
  // An empty window counts by its corner.
  if (r.right <= r.left || r.bottom <= r.top) return MonitorFromPoint(POINT{r.left, r.top}, flags);
  return MonitorFromRect(&r, flags);
}

namespace {

// Fills the fields both structure sizes share and leaves the device name to the callers. The
// result points into all, so the caller's snapshot has to outlive it.
const MonitorEntry* monitorFind(const std::vector<MonitorEntry>& all, HMONITOR monitor, LPMONITORINFO info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  for (const auto& e : all)
    if (e.handle == monitor) {
      info->rcMonitor = e.desc.rect;
      info->rcWork = e.desc.work;
      info->dwFlags = e.desc.primary ? MONITORINFOF_PRIMARY : 0;
      return &e;
    }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

}  // namespace

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  // The size tells which structure the caller passed. A null info goes on to monitorFind, which
  // sets the error.
  if (info && info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA)) return FALSE;
  auto all = monitorSnapshot();
  const MonitorEntry* e = monitorFind(all, monitor, info);
  if (!e) return FALSE;
  if (info->cbSize == sizeof(MONITORINFOEXA)) {
    auto* ex = static_cast<MONITORINFOEXA*>(info);
    std::string name = win32::Utf16ToUtf8(e->desc.name);
    size_t n = std::min(name.size(), size_t(CCHDEVICENAME - 1));
    std::memcpy(ex->szDevice, name.data(), n);
    ex->szDevice[n] = 0;
  }
  return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  if (info && info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW)) return FALSE;
  auto all = monitorSnapshot();
  const MonitorEntry* e = monitorFind(all, monitor, info);
  if (!e) return FALSE;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    auto* ex = static_cast<MONITORINFOEXW*>(info);
    // Counted in UTF-16 units, with one kept for the terminator; the copy below needs bytes, hence
    // the multiplication.
    size_t n = std::min(e->desc.name.size(), size_t(CCHDEVICENAME - 1));
    std::memcpy(ex->szDevice, e->desc.name.data(), n * sizeof(WCHAR));
    ex->szDevice[n] = 0;
  }
  return TRUE;
}

int GetSystemMetrics(int index) {
  auto all = monitorSnapshot();
  const RECT& p = all.front().desc.rect;
  // Grows from the primary's rectangle to cover all monitors. With a primary at 0..1024 and
  // another at -1280..0, the left edge is -1280 and the width 2304.
  RECT virt = p;
  for (const auto& e : all) {
    virt.left = std::min(virt.left, e.desc.rect.left);
    virt.top = std::min(virt.top, e.desc.rect.top);
    virt.right = std::max(virt.right, e.desc.rect.right);
    virt.bottom = std::max(virt.bottom, e.desc.rect.bottom);
  }
  // Sizes of the user interface, in device pixels of the primary's scale.
  const int dpi = std::max(all.front().desc.dpi, 1);
  // Scales from 96 dpi and rounds to nearest: 17 at 144 dpi is (2448 + 48) / 96 = 26. The lower
  // bound of 1 on dpi keeps an unset or negative value from producing negative sizes.
  auto px = [dpi](int v) { return (v * dpi + 48) / 96; };
  switch (index) {
    case SM_CXSCREEN: return p.right - p.left;
    case SM_CYSCREEN: return p.bottom - p.top;
    case SM_CXFULLSCREEN: return all.front().desc.work.right - all.front().desc.work.left;
    // The work area less a caption of the same height as SM_CYCAPTION: a work height of 768 at 96
    // dpi gives 745.
    case SM_CYFULLSCREEN: return all.front().desc.work.bottom - all.front().desc.work.top - px(23);
    case SM_CXMAXIMIZED: return all.front().desc.work.right - all.front().desc.work.left + px(8);
    case SM_CYMAXIMIZED: return all.front().desc.work.bottom - all.front().desc.work.top + px(8);
    case SM_XVIRTUALSCREEN: return virt.left;
    case SM_YVIRTUALSCREEN: return virt.top;
    case SM_CXVIRTUALSCREEN: return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN: return virt.bottom - virt.top;
    case SM_CMONITORS: return int(all.size());
    case SM_SAMEDISPLAYFORMAT: {
      for (const auto& e : all)
        if (e.desc.bitsPerPixel != all.front().desc.bitsPerPixel) return 0;
      return 1;
    }
    case SM_MOUSEPRESENT: return 1;
    default: break;
  }
  switch (index) {
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL: return px(17);
    case SM_CYVTHUMB: case SM_CXHTHUMB: return px(17);
    case SM_CYCAPTION: return px(23);
    case SM_CXBORDER: case SM_CYBORDER: return px(1);
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return px(3);
    case SM_CXFRAME: case SM_CYFRAME: return px(4);
    case SM_CXEDGE: case SM_CYEDGE: return px(2);
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return px(32);
    case SM_CXSMICON: case SM_CYSMICON: return px(16);
    case SM_CYMENU: return px(20);
    case SM_CXMIN: return px(136);
    case SM_CYMIN: return px(39);
    case SM_CXSIZE: case SM_CYSIZE: return px(22);
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return px(4);
    case SM_CXDRAG: case SM_CYDRAG: return px(4);
    // Zero can also be a real answer, such as SM_XVIRTUALSCREEN with the primary leftmost, so an
    // unknown index sets the last error as well.
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}
