// The one hidden window that receives the library's notifications for the whole process. Each
// library object that reports to it gets a message number of its own, bound to one observer; the
// window turns code and value into a framework message and hands it to that observer. Its three
// timers tick its subscribers (the jobs, the scheduler, the shut-down agent).
#pragma once

#include <windows.h>

#include <map>

#include "core/message.h"
#include "core/notification_wnd.h"
#include "core/observer.h"
#include "core/refcount.h"

// Messages made from the library's notifications (plain CZRMessage unless noted).
extern int ZRMSG_NTW_CAPTURE_STARTED;
extern int ZRMSG_NTW_CAPTURE_COMPLETE;
extern int ZRMSG_NTW_CAPTURE_PROGRESS;
extern int ZRMSG_NTW_CAPTURE_ERROR;         // CZRErrorMessage
extern int ZRMSG_NTW_CONVERT_STARTED;
extern int ZRMSG_NTW_CONVERT_COMPLETE;
extern int ZRMSG_NTW_CONVERT_USER_ABORT;
extern int ZRMSG_NTW_CONVERT_ERROR;         // CZRErrorMessage (HRESULT, text)
extern int ZRMSG_NTW_CONVERT_PROGRESS;      // CZRProgressMessage (0..100)
extern int ZRMSG_NTW_CONVERT_MEDIA_EVENT;   // CZRGeneralMessage, Param2: the media-event record
extern int ZRMSG_NTW_PLAY_STATE_CHANGED;    // CZRGeneralMessage
extern int ZRMSG_NTW_PLAY_ERROR;            // CZRGeneralMessage, Param2: lParam
extern int ZRMSG_NTW_PLAY_TRACKING_POSITION_CHANGED;
extern int ZRMSG_NTW_PLAY_TRACKING_SELECTION_CHANGED;
extern int ZRMSG_NTW_PLAY_MEDIA_EVENT;
// The ticks are the framework's ZRMSG_TICK_100MS, ZRMSG_TICK_500MS and ZRMSG_TICK_5000MS.

// First numbers of the three ranges of 255 message numbers.
constexpr UINT ZR_NTW_CAPTURE_BASE = 1024;
constexpr UINT ZR_NTW_CONVERT_BASE = 1279;
constexpr UINT ZR_NTW_PLAY_BASE = 1534;
constexpr UINT ZR_NTW_RANGE_SIZE = 255;

// The library's media-event record (lParam of a convert media event): valid only while it is
// delivered.
struct ZRLibraryMediaEvent {
  LONG code;
  LONG param1;
};

extern const char g_szNotificationTargetWndClass[];

// The window. Uses (its reference count): one per subscriber, one per reserved number, one per
// counted reference; the last one gone destroys the window and deletes the object.
class CZRNotificationTargetWnd : public CZRBasicNotificationWnd {
 public:
  // A new reference to the process-wide window, created on first use; null when it cannot be
  // created (the next call tries again).
  static SmartPtr<CZRNotificationTargetWnd> GetShared();
  // Gives back the process-wide reference (program clean-up; tests start afresh with it).
  static void ReleaseShared();

  // Reserves a free number in the range that starts at base and binds it to the target (not
  // counted); CZRInternalException after 510 tries.
  UINT RegisterTarget(IObserver* target, UINT base);
  // Removes a binding; an unbound number changes nothing.
  void UnregisterTarget(UINT number);
  // The target bound to a number, or null.
  IObserver* GetTarget(UINT number) const;
  int GetTargetCount() const { return static_cast<int>(m_targets.size()); }
  int GetNextOffset() const { return m_nNextOffset; }

  // Turns one library notification (as it arrives by SendMessage) into a framework message and
  // delivers it; a number outside the ranges does nothing.
  void HandleLibraryMessage(UINT message, WPARAM wParam, LPARAM lParam);

 protected:
  CZRNotificationTargetWnd() = default;
  ~CZRNotificationTargetWnd() override;

  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  void OnCaptureNotify(LONG code, LPARAM value, IObserver* target);
  void OnConvertNotify(LONG code, LPARAM value, IObserver* target);
  void OnPlayNotify(LONG code, LPARAM value, IObserver* target);
  // To the target, or to every subscriber when there is none.
  void Deliver(IObserver* target, IMessage* message);

  std::map<UINT, IObserver*> m_targets;  // not counted
  int m_nNextOffset = 0;
};

// Subject base of the objects that reserve a number (the converter, the player): the window
// reference and the reserved number, both given back by the destructor.
template <class Base>
class CZRNotificationsSubscribeImpl : public Base {
 public:
  CZRNotificationsSubscribeImpl() = default;
  ~CZRNotificationsSubscribeImpl() override {
    if (m_nNotifyMessage != 0 && !m_notifyWnd.IsNull()) m_notifyWnd->UnregisterTarget(m_nNotifyMessage);
    m_nNotifyMessage = 0;
    m_notifyWnd.Reset();
  }

  CZRNotificationTargetWnd* GetNotifyWnd() const { return m_notifyWnd.Get(); }
  UINT GetNotifyMessage() const { return m_nNotifyMessage; }

 protected:
  SmartPtr<CZRNotificationTargetWnd> m_notifyWnd;
  UINT m_nNotifyMessage = 0;
};

// Subscription of an observer class to the ticks of the shared notification window (the jobs,
// the scheduler and the shut-down agent). Subscribing takes the window on first use;
// unsubscribing keeps the window reference; destruction unsubscribes and gives it back.
template <class Base>
class CZRGenericNotificationsImpl : public Base {
 public:
  CZRGenericNotificationsImpl() = default;
  ~CZRGenericNotificationsImpl() override {
    if (!m_notifyWnd.IsNull()) {
      m_notifyWnd->Unsubscribe(static_cast<IObserver*>(this));
      m_notifyWnd.Reset();
    }
  }

  void SubscribeNotifications() {
    if (m_notifyWnd.IsNull()) m_notifyWnd = CZRNotificationTargetWnd::GetShared();
    if (!m_notifyWnd.IsNull()) m_notifyWnd->Subscribe(static_cast<IObserver*>(this));
  }
  void UnsubscribeNotifications() {
    if (!m_notifyWnd.IsNull()) m_notifyWnd->Unsubscribe(static_cast<IObserver*>(this));
  }

 protected:
  SmartPtr<CZRNotificationTargetWnd> m_notifyWnd;
};
