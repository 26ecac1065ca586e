/*
 * Turns three window timers into framework messages for a list of observers. Create hands the
 * object to CreateWindowEx, StaticWndProc stores it with the window at WM_NCCREATE, and later
 * messages reach WindowProc, where a WM_TIMER becomes a Broadcast. One reference count covers
 * outside holders, subscriptions and the message handler now running; when it reaches 0, Release
 * destroys the window and then the object.
 */
#include "core/notification_wnd.h"

#include <algorithm>

#include "core/subject.h"

int ZRMSG_TICK_100MS = NextMessageId();
int ZRMSG_TICK_500MS = NextMessageId();
int ZRMSG_TICK_5000MS = NextMessageId();

const char g_szBasicNotificationWndClass[] = "ZRBASICNOTIFICATIONTARGETWND";

namespace {

SmartPtr<CZRBasicNotificationWnd> g_basicNotificationWnd;

struct TimerSpec {
  UINT_PTR id;
  UINT periodMs;
  // Kept as an address and read at the tick, because the numbers come from NextMessageId at
  // start-up.
  int* message;
};
// In the order they are started.
const TimerSpec kTimers[] = {
    {3, 5000, &ZRMSG_TICK_5000MS},
    {2, 500, &ZRMSG_TICK_500MS},
    {1, 100, &ZRMSG_TICK_100MS},
};

}  // namespace

CZRBasicNotificationWnd::~CZRBasicNotificationWnd() = default;

LONG CZRBasicNotificationWnd::AddRef() { return ++m_nRefCount; }

LONG CZRBasicNotificationWnd::Release() {
  LONG n = --m_nRefCount;
  if (n == 0) {
    // Set before DestroyWindow, which sends WM_DESTROY and WM_NCDESTROY to StaticWndProc while it
    // runs: without the flag the hold there would raise the count to 1 and, on its way back to 0,
    // delete the object a second time.
    m_bDying = true;
    if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
    delete this;
  }
  return n;
}

BOOL CZRBasicNotificationWnd::Create(LPCSTR className) {
  HINSTANCE instance = GetModuleHandle(nullptr);
  WNDCLASSEX wc{};
  wc.cbSize = sizeof(WNDCLASSEX);
  wc.lpfnWndProc = &CZRBasicNotificationWnd::StaticWndProc;
  wc.hInstance = instance;
  wc.lpszClassName = className;
  RegisterClassEx(&wc);  // an existing registration is not an error

  HWND hwnd = CreateWindowEx(WS_EX_APPWINDOW, className, "", WS_POPUP, 0, 0, 1, 1, nullptr,
                             nullptr, instance, this);
  if (!hwnd) return FALSE;
  m_hWnd = hwnd;
  // The window is never shown, so its place in the Z order does not matter here.
  for (const TimerSpec& t : kTimers) {
    // Timer ids start at 1 and array slots at 0: timer 3 goes to m_timers[2].
    int slot = static_cast<int>(t.id) - 1;
    m_timers[slot] = SetTimer(m_hWnd, t.id, t.periodMs, nullptr);
  }
  return TRUE;
}

void CZRBasicNotificationWnd::Subscribe(IObserver* observer) {
  if (!observer) return;
  // A repeated call must not add a second reference, since Unsubscribe gives back just one.
  if (std::find(m_subscribers.begin(), m_subscribers.end(), observer) != m_subscribers.end()) return;
  m_subscribers.push_back(observer);
  AddRef();
}

void CZRBasicNotificationWnd::Unsubscribe(IObserver* observer) {
  auto it = std::find(m_subscribers.begin(), m_subscribers.end(), observer);
  if (it == m_subscribers.end()) return;
  // Erased first, because Release may delete the object that owns the list.
  m_subscribers.erase(it);
  Release();  // may delete this
}

void CZRBasicNotificationWnd::Broadcast(IMessage* message) {
  zr_detail::SafeNotify(nullptr, m_subscribers, nullptr, message);
}

LRESULT CZRBasicNotificationWnd::OnTimer(UINT_PTR timerId) {
  for (const TimerSpec& t : kTimers) {
    if (t.id != timerId) continue;
    CZRMessage message(*t.message);
    Broadcast(&message);
    break;
  }
  return DefWindowProc(m_hWnd, WM_TIMER, timerId, 0);
}

void CZRBasicNotificationWnd::OnDestroy() {
  for (UINT_PTR& id : m_timers) {
    if (id) KillTimer(m_hWnd, id);
    id = 0;
  }
}

LRESULT CZRBasicNotificationWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      return OnTimer(wParam);
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_NCDESTROY:
      // The window's last message: from here on neither the object may be found through the window
      // nor the handle be used by Release. Default processing still needs the handle, hence the
      // copy.
      SetWindowLongPtr(m_hWnd, GWLP_USERDATA, 0);
      {
        HWND hwnd = m_hWnd;
        m_hWnd = nullptr;
        return DefWindowProc(hwnd, msg, wParam, lParam);
      }
    default:
      break;
  }
  return DefWindowProc(m_hWnd, msg, wParam, lParam);
}

LRESULT CALLBACK CZRBasicNotificationWnd::StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CZRBasicNotificationWnd*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Messages sent before WM_NCCREATE find no stored pointer and get default processing. m_hWnd is
  // set here because WindowProc needs it before CreateWindowEx has returned.
  if (msg == WM_NCCREATE) {
    self = static_cast<CZRBasicNotificationWnd*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
    if (self) {
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->m_hWnd = hwnd;
    }
  }
  if (!self) return DefWindowProc(hwnd, msg, wParam, lParam);
  // A handler may drop the last outside reference (a subscriber leaving during a tick): the
  // object stays alive until the handler has returned.
  struct Hold {
    CZRBasicNotificationWnd* p;
    ~Hold() {
      if (p) p->Release();
    }
  } hold{self->m_bDying ? nullptr : self};
  if (hold.p) hold.p->AddRef();
  return self->WindowProc(msg, wParam, lParam);
}

SmartPtr<CZRBasicNotificationWnd> CreateBasicNotificationWnd() {
  SmartPtr<CZRBasicNotificationWnd> wnd(new CZRBasicNotificationWnd);
  if (!wnd->Create()) return nullptr;
  return wnd;
}

SmartPtr<CZRBasicNotificationWnd> GetBasicNotificationWnd() {
  if (g_basicNotificationWnd.IsNull()) g_basicNotificationWnd = CreateBasicNotificationWnd();
  return g_basicNotificationWnd;
}

void ReleaseBasicNotificationWnd() { g_basicNotificationWnd.Reset(); }
