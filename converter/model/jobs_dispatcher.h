// The engine of the conversion queue: an extension of the jobs collection that wakes once a
// second and starts queued jobs, in list order, while no job is working. The user (or the
// scheduler) only queues jobs and switches the dispatcher on; the dispatcher does the starting.
#pragma once

#include "core/timer.h"
#include "model/extension_observer.h"
#include "model/jobs_collection.h"

class CQVCONVJobsDispatcher : public CRefCountImpl<CZRExtensionObserverImpl<CQVCONVJobsCollection>> {
 public:
  // Enabled, no timer (the first host makes it).
  CQVCONVJobsDispatcher() = default;
  // Leaves the timer, which goes with the dispatcher.
  ~CQVCONVJobsDispatcher() override;

  // Moves the observer part and the collection's dispatcher link to the new host.
  void SetHost(CQVCONVJobsCollection* host) override;

  // The dispatcher's own timer (1000 ms), made on first use, with the observer part attached.
  void EnsureTimer();
  // Leaves the timer while a host is set.
  virtual void StopTimer();
  CZRTimer* GetTimer() const { return m_timer.Get(); }

  void SetEnabled(int enabled) { m_bEnabled = enabled; }
  int IsEnabled() const { return m_bEnabled; }
  // Jobs of the host in state 2 (paused ones too).
  int GetRunningCount();
  int CanStartJob(int index);
  void StartJob(int index);
  // One pass: starts the first ready queued jobs while fewer than one works.
  void Dispatch();

  DECLARE_ZRNOTIFY_MAP()

 protected:
  void OnHostChanged() override;
  void OnHostChanging(CQVCONVJobsCollection* newHost) override;
  void OnTick(ISubject* subject, IMessage* message);

  INT32 m_bEnabled = 1;
  SmartPtr<CZRTimer> m_timer;
};
