// Cursors: the system shapes as Qt's, WM_SETCURSOR on mouse input with the hit-test code, the
// show counter and the cursor position.
#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QPointer>

#include <atomic>
#include <mutex>

#include "peer.h"
#include "ui_internal.h"
#include "win32/cursor.h"
#include "win32/errors.h"

namespace zr::ui {

namespace {

// Emulates the Win32 cursor and caret-blink calls on top of Qt. One mutex-guarded CursorState
// holds the current handle, the show counter, the last mouse position and the hovered widget.
// Mouse input enters at MouseOverPeer, which records the widget and position, sends WM_NCHITTEST
// and WM_SETCURSOR, and falls back to a default shape; SetCursor and ShowCursor change the state
// directly. These paths lead to ShowCurrentCursor, which turns the state into a Qt cursor on the
// hovered widget. The mutex is not recursive, so it is released before messages are sent or
// ShowCurrentCursor is called.
struct CursorShape {
  WORD id;
  Qt::CursorShape shape;
};

// Each shape's handle is the address of its entry.
const CursorShape kCursorShapes[] = {
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},     {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32516, Qt::UpArrowCursor},   {32642, Qt::SizeFDiagCursor},
    {32643, Qt::SizeBDiagCursor}, {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},
    {32646, Qt::SizeAllCursor},   {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
    {32650, Qt::BusyCursor},      {32651, Qt::WhatsThisCursor},
};

HCURSOR CursorOfId(WORD id) {
  for (const CursorShape& c : kCursorShapes)
    if (c.id == id) return reinterpret_cast<HCURSOR>(const_cast<CursorShape*>(&c));
  return nullptr;
}

// Compares addresses only and never dereferences h, so a stale or foreign handle just gives null.
const CursorShape* CursorShapeOf(HCURSOR h) {
  for (const CursorShape& c : kCursorShapes)
    if (reinterpret_cast<HCURSOR>(const_cast<CursorShape*>(&c)) == h) return &c;
  return nullptr;
}

struct CursorState {
  std::mutex lock;
  HCURSOR current = CursorOfId(32512);
  // Starts at 0, which shows the cursor; below 0 it is hidden. One ShowCursor(FALSE) gives -1, and
  // after two of them it takes two TRUE calls to show it again.
  int showCount = 0;
  POINT pos{0, 0};
  QPointer<WindowPeer> hovered;  // the user-interface thread's
};

// Created on first use and never deleted, so calls made during static destruction still find a
// live mutex.
CursorState& Cursors() {
  static CursorState* s = new CursorState;
  return *s;
}

// The default cursor of a hit-test code (null: leave the cursor as it is).
HCURSOR DefaultCursorOf(HWND hwnd, LRESULT hit) {
  switch (hit) {
    case HTCLIENT: {
      auto h = reinterpret_cast<HCURSOR>(GetClassLongPtrW(hwnd, GCLP_HCURSOR));
      return CursorShapeOf(h) ? h : nullptr;
    }
    case HTLEFT: case HTRIGHT: return CursorOfId(32644);
    case HTTOP: case HTBOTTOM: return CursorOfId(32645);
    case HTTOPLEFT: case HTBOTTOMRIGHT: return CursorOfId(32642);
    case HTTOPRIGHT: case HTBOTTOMLEFT: return CursorOfId(32643);
    case HTERROR: case HTNOWHERE: case HTTRANSPARENT: return nullptr;
    default: return CursorOfId(32512);
  }
}

// Shows the current cursor on the widget under the mouse.
void ShowCurrentCursor() {
  CursorState& s = Cursors();
  QPointer<WindowPeer> widget;
  HCURSOR current;
  int count;
  {
    std::lock_guard<std::mutex> g(s.lock);
    widget = s.hovered;
    current = s.current;
    count = s.showCount;
  }
  // Off the user-interface thread the new state is only stored; the widget picks it up when
  // MouseOverPeer next runs.
  if (!widget || GetCurrentThreadId() != Screen::Get().uiThread) return;
  const CursorShape* shape = CursorShapeOf(current);
  widget->setCursor(count < 0 || !shape ? Qt::BlankCursor : shape->shape);
}

}  // namespace

void MouseOverPeer(WindowPeer* peer, QPoint global, UINT mouseMsg) {
  HWND hwnd = peer->hwnd();
  MouseTrackingOver(hwnd);
  {
    std::lock_guard<std::mutex> g(Cursors().lock);
    Cursors().hovered = peer;
    Cursors().pos = POINT{global.x(), global.y()};
  }
  const WORD gx = WORD(global.x()), gy = WORD(global.y());
  // Each coordinate is cut to 16 bits before packing, so a negative one cannot spill into the
  // other half: x = -5 becomes 0xFFFB in the low word.
  LRESULT hit = SendMessageW(hwnd, WM_NCHITTEST, 0, LPARAM(DWORD(gx) | (DWORD(gy) << 16)));
  LPARAM lp = LPARAM(DWORD(WORD(hit)) | (DWORD(WORD(mouseMsg)) << 16));
  // The window first, then its parents; the default by the hit-test code last.
  bool set = SendMessageW(hwnd, WM_SETCURSOR, WPARAM(hwnd), lp) != 0;
  // A handler may destroy the window, so IsWindow is checked again before each parent is asked and
  // before the class is read.
  for (HWND p = GetParent(hwnd); !set && p && IsWindow(hwnd); p = GetParent(p))
    set = SendMessageW(p, WM_SETCURSOR, WPARAM(hwnd), lp) != 0;
  if (!set && IsWindow(hwnd))
    if (HCURSOR h = DefaultCursorOf(hwnd, hit)) SetCursor(h);
  ShowCurrentCursor();
}

}  // namespace zr::ui

using zr::ui::Cursors;

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  auto id = reinterpret_cast<ULONG_PTR>(name);
  // Only integer ids with a null instance are served; a value above 0xFFFF is a string pointer.
  // The string is never read, which is what lets LoadCursorA forward its narrow name by a cast.
  if (instance || id >> 16) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HCURSOR h = zr::ui::CursorOfId(WORD(id));
  if (!h) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return h;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
  return LoadCursorW(instance, reinterpret_cast<LPCWSTR>(name));
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR before;
  {
    std::lock_guard<std::mutex> g(Cursors().lock);
    before = Cursors().current;
    Cursors().current = cursor;
  }
  if (before != cursor) zr::ui::ShowCurrentCursor();
  return before;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> g(Cursors().lock);
  return Cursors().current;
}

int ShowCursor(BOOL show) {
  int count;
  {
    std::lock_guard<std::mutex> g(Cursors().lock);
    count = Cursors().showCount += show ? 1 : -1;
  }
  zr::ui::ShowCurrentCursor();
  return count;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(Cursors().lock);
  *point = Cursors().pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  {
    std::lock_guard<std::mutex> g(Cursors().lock);
    Cursors().pos = POINT{x, y};
  }
  if (GetCurrentThreadId() == zr::ui::Screen::Get().uiThread) QCursor::setPos(zr::ui::FromDevice(QPoint(x, y)).toPoint());
  return TRUE;
}

namespace {

std::atomic<UINT> g_caretBlink{0};  // 0: the desktop's

}  // namespace

UINT GetCaretBlinkTime() {
  if (UINT ms = g_caretBlink.load()) return ms;
  // Qt's flash time is a whole cycle; 0 means no blinking.
  int flash = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                  ? QGuiApplication::styleHints()->cursorFlashTime()
                  : 1060;
  // The fallback of 1060 gives 530 ms per phase. The lower bound of 1 keeps a flash time of 1 from
  // halving to 0.
  return flash > 0 ? UINT(std::max(flash / 2, 1)) : INFINITE;
}

BOOL SetCaretBlinkTime(UINT ms) {
  if (ms == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  g_caretBlink.store(ms);
  return TRUE;
}
