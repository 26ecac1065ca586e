// The user-interface thread's shared heartbeat: a hidden window with three window timers
// (100, 500 and 5000 ms) that sends a framework message to its subscribers at every tick, and
// the mix-in through which objects subscribe. The window lives while somebody holds it: the
// process-wide reference, a subscriber, or another holder.
#pragma once

#include <windows.h>

#include <vector>

#include "core/message.h"
#include "core/observer.h"
#include "core/refcount.h"

// Plain CZRMessage, sent at each tick of timer 1 (100 ms), 2 (500 ms) and 3 (5000 ms).
extern int ZRMSG_TICK_100MS;
extern int ZRMSG_TICK_500MS;
extern int ZRMSG_TICK_5000MS;

// The window class of the shared window.
extern const char g_szBasicNotificationWndClass[];

// A counted hidden window: the release that brings the count to 0 destroys the window (when it
// still exists) and deletes the object.
class CZRBasicNotificationWnd : public IRefCount {
 public:
  LONG AddRef() override;
  LONG Release() override;

  // Registers the class (an existing registration is fine), creates the hidden window and
  // starts the timers 3, 2 and 1. False when the window cannot be created.
  BOOL Create(LPCSTR className = g_szBasicNotificationWndClass);

  // Once per observer; each subscription holds one reference of the window (the observer's
  // own count is not touched).
  void Subscribe(IObserver* observer);
  // Gives back the subscription's reference, which may destroy the window.
  void Unsubscribe(IObserver* observer);
  // OnNotify (null subject, message) on every subscriber, over a counted copy of the list.
  void Broadcast(IMessage* message);

  HWND GetSafeHwnd() const { return m_hWnd; }
  LONG GetRefCount() const { return m_nRefCount; }
  int GetSubscriberCount() const { return static_cast<int>(m_subscribers.size()); }
  UINT_PTR GetTimerId(int index) const { return m_timers[index]; }

 protected:
  CZRBasicNotificationWnd() = default;
  virtual ~CZRBasicNotificationWnd();
  CZRBasicNotificationWnd(const CZRBasicNotificationWnd&) = delete;
  CZRBasicNotificationWnd& operator=(const CZRBasicNotificationWnd&) = delete;

  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Timers 1, 2, 3 broadcast their message; every timer message then gets the default
  // processing.
  virtual LRESULT OnTimer(UINT_PTR timerId);
  // Kills the three timers.
  virtual void OnDestroy();

  static LRESULT CALLBACK StaticWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  friend SmartPtr<CZRBasicNotificationWnd> CreateBasicNotificationWnd();

  LONG m_nRefCount = 0;
  std::vector<IObserver*> m_subscribers;  // not counted
  UINT_PTR m_timers[3] = {0, 0, 0};       // timers 1, 2, 3
  HWND m_hWnd = nullptr;
  bool m_bDying = false;
};

// A new created window (one reference), or null when it cannot be created.
SmartPtr<CZRBasicNotificationWnd> CreateBasicNotificationWnd();
// A new reference to the shared window, created on first use; null when it cannot be created
// (a later call tries again).
SmartPtr<CZRBasicNotificationWnd> GetBasicNotificationWnd();
// Gives back the process-wide reference (done at the program's clean-up; tests call it to
// start afresh).
void ReleaseBasicNotificationWnd();

// Subscription to the shared window for an observer class (Base: a counted
// CZRObserverDispatcher).
template <class Base>
class CZRBasicNotificationsImpl : public Base {
 public:
  CZRBasicNotificationsImpl() = default;
  ~CZRBasicNotificationsImpl() override {
    if (!m_wnd.IsNull()) {
      m_wnd->Unsubscribe(static_cast<IObserver*>(this));
      m_wnd.Reset();
    }
  }

  // On: subscribes, obtaining the window first when none is held (without a window there are
  // no ticks). Off: unsubscribes; the window reference stays held.
  void EnableNotifications(BOOL enable) {
    if (enable) {
      if (m_wnd.IsNull()) m_wnd = GetBasicNotificationWnd();
      if (!m_wnd.IsNull()) m_wnd->Subscribe(static_cast<IObserver*>(this));
    } else if (!m_wnd.IsNull()) {
      m_wnd->Unsubscribe(static_cast<IObserver*>(this));
    }
  }

  CZRBasicNotificationWnd* GetNotificationWnd() const { return m_wnd.Get(); }

 protected:
  SmartPtr<CZRBasicNotificationWnd> m_wnd;
};
