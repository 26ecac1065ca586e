// Turns the computer off when the conversion queue is done, if the user asked for it: armed by a
// start of the queue, it waits on the notification window's slow tick until its client (the main
// frame) is ready, asks for the count-down, has the application save its settings and tasks, and
// shuts the machine down.
#pragma once

#include "core/subject.h"
#include "engine/notification_target_wnd.h"

// Implemented by the main frame.
struct IQVCONVShutdownClient {
  // The jobs collection is idle and the frame is visible and enabled (no modal dialog of its own).
  virtual int IsReadyForShutdown() = 0;
  // The 20-second count-down; 1 when it ran out or was confirmed, 0 when the user aborted.
  virtual int ConfirmShutdown() = 0;
  // Saves the settings and the task list as the application does on exit, before the machine
  // goes down; 0 when they could not be saved (the shut-down is then not made).
  virtual int SaveBeforeShutdown() = 0;
  virtual ~IQVCONVShutdownClient() = default;
};

class CQVCONVShutdownAgent : public CZRGenericNotificationsImpl<CRefCountImpl<CZRSubjectObserver>> {
 public:
  // Subscribes to the shared notification window's ticks.
  CQVCONVShutdownAgent();
  ~CQVCONVShutdownAgent() override = default;

  // Stores the flag and disarms.
  void SetEnabled(int enabled);
  int IsEnabled() const { return m_bEnabled; }
  void SetArmed() { m_bArmed = 1; }
  void ClearArmed() { m_bArmed = 0; }
  int IsArmed() const { return m_bArmed; }
  void SetClient(IQVCONVShutdownClient* client) { m_pClient = client; }

  // Waits while the client is not ready (staying armed); otherwise disarms, asks, saves, shuts
  // the machine down and asks the main window to close.
  void ShutDown();

  DECLARE_ZRNOTIFY_MAP()

 protected:
  // The slow tick: ShutDown while enabled and armed.
  void OnTick(ISubject* subject, IMessage* message);

  INT32 m_bEnabled = 0;
  INT32 m_bArmed = 0;
  IQVCONVShutdownClient* m_pClient = nullptr;
};

// The process-wide agent, made on first call.
SmartPtr<CQVCONVShutdownAgent> GetShutdownAgent();
// Gives the process-wide agent back (program clean-up; tests start afresh with it).
void ReleaseShutdownAgent();
