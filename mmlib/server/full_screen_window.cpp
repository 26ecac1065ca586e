// The full-screen window and the monitor list.
#include "server/full_screen_window.h"

namespace {

// Opens a black popup over one whole monitor and keeps the process's list of monitors up to date.
// CreateFullScreenWindow takes the shared list, looks up the monitor of the given window and
// passes its rectangle to Show, which creates the window and only then ties it to the object. From
// there WindowProc routes messages to OnMessage, where Esc, a click and WM_CLOSE all end in one
// posted IDCANCEL command. That command destroys the window, WM_DESTROY tells the target, and
// WM_NCDESTROY deletes the object.
const WCHAR kFullScreenClass[] = u"ZRFullScreenWnd";

bool RegisterFullScreenClass() {
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;  // the procedure is set per window at creation
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kFullScreenClass;
    // An existing class of this name counts as success. The static keeps the first result, so a
    // failed registration is not tried again.
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

// Same handles and rectangles in the same order.
bool SameMonitorList(const std::vector<CZRMonitorData*>& a, const std::vector<CZRMonitorData*>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i]->m_hMonitor != b[i]->m_hMonitor || a[i]->m_left != b[i]->m_left || a[i]->m_top != b[i]->m_top ||
        a[i]->m_right != b[i]->m_right || a[i]->m_bottom != b[i]->m_bottom)
      return false;
  return true;
}

}  // namespace

// ---- monitors ----

CZRMonitorsData::~CZRMonitorsData() { Clear(); }

void CZRMonitorsData::Clear() {
  for (CZRMonitorData* m : m_monitors) m->Release();
  m_monitors.clear();
}

BOOL CALLBACK CZRMonitorsData::AddMonitor(HMONITOR monitor, HDC, LPRECT rect, LPARAM self) {
  auto* list = reinterpret_cast<std::vector<CZRMonitorData*>*>(self);
  if (rect) {
    // The reference added here belongs to the vector, so whoever drops an entry from it must call
    // Release, as Refresh and Clear do.
    auto* m = new CZRMonitorData(*rect, monitor);
    m->AddRef();
    list->push_back(m);
  }
  return TRUE;  // the enumeration always continues
}

void CZRMonitorsData::Refresh() {
  std::vector<CZRMonitorData*> now;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&now));
  // An unchanged list keeps its old entry objects, and only the fresh duplicates are released.
  if (SameMonitorList(now, m_monitors)) {
    for (CZRMonitorData* m : now) m->Release();
    return;
  }
  // Entries handed out before stay valid: they are counted by their holders.
  Clear();
  m_monitors = std::move(now);
}

CZRMonitorData* CZRMonitorsData::FindMonitor(HWND window) {
  Refresh();
  if (m_monitors.empty()) return nullptr;
  CZRMonitorData* found = m_monitors.front();
  if (window) {
    // MONITOR_DEFAULTTONULL yields null for a window that is off every monitor, so `found` stays
    // at the first entry instead of moving to the nearest one.
    if (HMONITOR h = MonitorFromWindow(window, MONITOR_DEFAULTTONULL))
      for (CZRMonitorData* m : m_monitors)
        if (m->m_hMonitor == h) {
          found = m;
          break;
        }
  }
  found->AddRef();
  return found;
}

CZRMonitorsData* GetMonitorsData() {
  static CZRMonitorsData* data = [] {
    auto* d = new CZRMonitorsData;
    d->AddRef();  // the process's own reference
    d->Refresh();
    return d;
  }();
  data->AddRef();
  return data;
}

// ---- the window ----

struct FullScreenWndDeleter {
  static void Delete(CZRFullScreenWnd* w) { delete w; }
};

bool CZRFullScreenWnd::Show(HWND window, CZRMonitorData* monitor, IFullScreenWndNotifications* target) {
  if (!monitor || !RegisterFullScreenClass()) return false;
  m_target = target;
  m_hWndParent = window;
  // A popup with a system menu and no caption, as the dialog it stands for.
  HWND hwnd = CreateWindowExW(0, kFullScreenClass, u"", WS_POPUP | WS_SYSMENU, 0, 0, 150, 100, window, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return false;
  m_hWnd = hwnd;
  // The object pointer goes in before the procedure is swapped, so WindowProc finds it from its
  // first message on. Messages sent during CreateWindowExW still went to DefWindowProcW.
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CZRFullScreenWnd::WindowProc));
  BOOL handled = FALSE;
  OnMessage(WM_INITDIALOG, 0, 0, &handled);
  // The entry holds edges, not sizes: left 1920 and right 3840 give a width of 1920 at x 1920.
  if (!MoveWindow(hwnd, monitor->m_left, monitor->m_top, monitor->m_right - monitor->m_left,
                  monitor->m_bottom - monitor->m_top, TRUE)) {
    m_target = nullptr;  // the owner is not told of a window it never had
    return false;
  }
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetFocus(hwnd);
  return true;
}

void CZRFullScreenWnd::OnPaint(HDC hdc) {
  RECT r{};
  GetClientRect(m_hWnd, &r);
  BitBlt(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, 0, 0, BLACKNESS);
}

LRESULT CZRFullScreenWnd::OnCancelKey(WPARAM key, BOOL* handled) {
  if (key != VK_ESCAPE) {
    *handled = FALSE;
    return 0;
  }
  PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
  *handled = TRUE;
  return 0;
}

LRESULT CZRFullScreenWnd::OnClick() {
  PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
  return 0;
}

LRESULT CALLBACK CZRFullScreenWnd::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CZRFullScreenWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // Clearing the pointer first sends any later message for this handle to DefWindowProcW instead
    // of the deleted object.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
    self->m_hWnd = nullptr;
    FullScreenWndDeleter::Delete(self);
    return r;
  }
  BOOL handled = FALSE;
  LRESULT r = self->OnMessage(msg, wParam, lParam, &handled);
  return handled ? r : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CZRFullScreenWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM, BOOL* handled) {
  *handled = TRUE;
  switch (msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_DESTROY:
      // The call is made while the object still exists; it is deleted soon after, in WM_NCDESTROY,
      // so the target must drop its pointer here.
      if (m_target) m_target->OnFullScreenClosed();
      return 0;
    case WM_ERASEBKGND:
      // The window class has no background brush, so the black fill happens here, and returning 1
      // reports the background as erased.
      OnPaint(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_DISPLAYCHANGE:
      if (m_target) m_target->OnDisplayChange();
      *handled = FALSE;
      return 0;
    case WM_KEYDOWN:
      return OnCancelKey(wParam, handled);
    case WM_LBUTTONDOWN:
      return OnClick();
    case WM_CLOSE:
      // As a dialog's Esc: the cancel command.
      PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        // DestroyWindow runs WM_NCDESTROY before it returns, so the object is already deleted
        // afterwards and no member may be touched. `handled` is still valid because it lives on
        // WindowProc's stack.
        DestroyWindow(m_hWnd);
        return 0;
      }
      *handled = FALSE;
      return 0;
    default:
      *handled = FALSE;
      return 0;
  }
}

CZRFullScreenWnd* CreateFullScreenWindow(HWND window, IFullScreenWndNotifications* target) {
  auto* w = new CZRFullScreenWnd;
  CZRMonitorsData* list = GetMonitorsData();
  CZRMonitorData* monitor = list->FindMonitor(window);
  bool shown = w->Show(window, monitor, target);
  if (monitor) monitor->Release();
  list->Release();
  if (shown) return w;
  // A handle means that Show failed after creating the window, so the object must go through
  // WM_NCDESTROY; deleting it directly as well would free it twice.
  if (HWND h = w->GetHwnd()) {
    DestroyWindow(h);  // its final message deletes the object
  } else {
    FullScreenWndDeleter::Delete(w);
  }
  return nullptr;
}
