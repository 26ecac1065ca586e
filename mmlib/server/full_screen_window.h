// The library's own full-screen video window and the list of display monitors it picks from.
#pragma once

#include <windows.h>

#include <vector>

#include "core/refcount.h"

// What the full-screen window tells its owner.
class IFullScreenWndNotifications {
 public:
  // The window is being destroyed.
  virtual void OnFullScreenClosed() = 0;
  // The display settings changed while the window exists.
  virtual void OnDisplayChange() = 0;

 protected:
  virtual ~IFullScreenWndNotifications() = default;
};

// One display monitor: its rectangle in virtual-screen coordinates and its handle.
class CZRMonitorData : public CRefCountImpl<IRefCount> {
 public:
  CZRMonitorData(const RECT& rect, HMONITOR monitor)
      : m_left(rect.left), m_top(rect.top), m_right(rect.right), m_bottom(rect.bottom), m_hMonitor(monitor) {}
  LONG m_left, m_top, m_right, m_bottom;
  HMONITOR m_hMonitor;
};

// The display monitors in the order the system enumerates them; one list per process. The list
// follows the system: a monitor added, removed or moved since the last look is seen.
class CZRMonitorsData : public CRefCountImpl<IRefCount> {
 public:
  ~CZRMonitorsData() override;
  // The entry of the monitor the window is on (counted for the caller): no window, a window on
  // no monitor or on one missing from the list gives the first entry; null when there is none.
  CZRMonitorData* FindMonitor(HWND window);
  // Enumerates the monitors again when they changed.
  void Refresh();
  size_t GetCount() const { return m_monitors.size(); }
  CZRMonitorData* GetAt(size_t i) const { return m_monitors[i]; }

 private:
  static BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT rect, LPARAM self);
  void Clear();
  std::vector<CZRMonitorData*> m_monitors;  // counted
};

// The process-wide monitor list, counted for the caller; made on the first call.
CZRMonitorsData* GetMonitorsData();

// A black borderless window covering one whole monitor. Esc, a left click or WM_CLOSE end it;
// the owner hears OnFullScreenClosed once, and the object deletes itself after its window's
// last message.
class CZRFullScreenWnd {
 public:
  CZRFullScreenWnd() = default;
  CZRFullScreenWnd(const CZRFullScreenWnd&) = delete;
  CZRFullScreenWnd& operator=(const CZRFullScreenWnd&) = delete;

  // Creates the window owned by `window` on the monitor's rectangle, shown and focused; false
  // when there is no monitor entry or a step fails.
  bool Show(HWND window, CZRMonitorData* monitor, IFullScreenWndNotifications* target);
  HWND GetHwnd() const { return m_hWnd; }
  // The owner goes away: it is told nothing more.
  void DetachTarget() { m_target = nullptr; }
  void OnPaint(HDC hdc);
  LRESULT OnCancelKey(WPARAM key, BOOL* handled);
  LRESULT OnClick();

 private:
  ~CZRFullScreenWnd() = default;  // after the window's last message
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled);

  HWND m_hWnd = nullptr;
  HWND m_hWndParent = nullptr;
  IFullScreenWndNotifications* m_target = nullptr;  // not counted
  friend struct FullScreenWndDeleter;
};

// A new full-screen window on the monitor of `window`, or null when none can be made.
CZRFullScreenWnd* CreateFullScreenWindow(HWND window, IFullScreenWndNotifications* target);
