// Starts the conversion queue at a set time: on the notification window's slow tick, inside a
// one-minute window beginning at the start time, on an enabled weekday, it has its host (the
// application controller) start the conversion once.
#pragma once

#include <afx.h>
#include <afxtime.h>

#include <vector>

#include "core/serializable.h"
#include "engine/notification_target_wnd.h"
#include "model/extension_observer.h"

class CQVCONVJobsCollection;

// Sent (plain CZRMessage, no sender) to the host's observers when the scheduler is switched on or
// off.
extern int ZRMSG_SCHEDULER_CHANGED;

// What the scheduler needs of the application controller, which derives from it (its subject
// part is the controller's).
class IQVCONVConversionHost : public ISubjectImpl {
 public:
  // The task list (not a new reference).
  virtual CQVCONVJobsCollection* GetJobsCollection() = 0;
  // The controller's start of conversion: brings the waiting tasks up to date, arms the shut-down
  // agent, queues or resumes the tasks and switches the dispatcher on.
  virtual void StartConversion() = 0;
};

class CQVCONVJobsScheduler
    : public CZRGenericNotificationsImpl<CRefCountImpl<CZRExtensionObserverImpl<IQVCONVConversionHost>>>,
      public IZRSerializable {
 public:
  // Disabled, starting now (seconds dropped), every weekday on.
  CQVCONVJobsScheduler();
  ~CQVCONVJobsScheduler() override = default;

  // No change for the same truth; else stores it and sends ZRMSG_SCHEDULER_CHANGED through the
  // host (text 125 without one).
  void SetEnabled(int enabled);
  int IsEnabled() const { return m_bEnabled; }
  // The local minute of the time, seconds 0; the window ends 60 s later; a new start is due.
  void SetStartTime(const CTime& time);
  CTime GetStartTime() const { return m_startTime; }
  CTime GetWindowEnd() const { return m_windowEnd; }
  // Entry 0 Sunday ... 6 Saturday.
  void SetWeekdayEnabled(int day, int enabled);
  int IsWeekdayEnabled(int day) const;
  int IsTodayEnabled() const;
  int IsInStartWindow() const;
  int IsPastStartWindow() const;
  int IsStarted() const { return m_bStarted; }
  // The check of every slow tick.
  void OnTimer();
  // "Not Scheduled", "at <local long date and time>" or "in less than a minute...".
  CString GetScheduleText() const;

  void Serialize(CArchive& ar) override;

  DECLARE_ZRNOTIFY_MAP()

 protected:
  void OnHostChanged() override;
  void OnHostChanging(IQVCONVConversionHost* newHost) override;
  void OnTick(ISubject* subject, IMessage* message);

  INT32 m_bEnabled = 0;
  CTime m_startTime;
  CTime m_windowEnd;
  std::vector<INT32> m_weekdays;
  INT32 m_bStarted = 0;
};
