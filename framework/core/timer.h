// An observable periodic timer on a thread timer of the user-interface thread. Its observers are
// weak: the timer keeps no reference of them, so an observer must detach before it dies.
#pragma once

#include <windows.h>

#include "core/subject.h"

// Plain CZRMessage, no payload.
extern int ZRMSG_TIMER_TICK;
extern int ZRMSG_TIMER_PERIOD_CHANGED;

class CZRTimer : public CRefCountImpl<CZRSafeSubjectNoAddRef<ISubjectImpl>> {
 public:
  // Starts at once with a period of 1000 ms.
  CZRTimer();
  // Stops the thread timer; never fails.
  ~CZRTimer() override;

  // Restarts the timer with the period (the next tick one full period later, also when the
  // period is unchanged) and sends ZRMSG_TIMER_PERIOD_CHANGED to the observers.
  void SetPeriod(UINT periodMs);
  // Sends ZRMSG_TIMER_TICK to every observer.
  void OnTick();
  // The identifier of the running thread timer; 0 when the window system refused to start it.
  UINT GetTimerId() const { return m_nTimerId; }

  // The callback of every timer: finds the timer of the tick and calls its OnTick; a tick of a
  // timer that no longer exists is ignored.
  static void CALLBACK TimerProc(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);

 protected:
  void Stop();

  UINT m_nTimerId = 0;
};
