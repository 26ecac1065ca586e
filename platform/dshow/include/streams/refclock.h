// CBaseReferenceClock: IReferenceClock on a private time source (by default the platform's
// monotonic clock, so tests drive it with the manual clock), with a thread that fires the
// advise requests of its CAMSchedule when they are due.
#pragma once

#include <strmif.h>

#include "combase.h"
#include "schedule.h"

class CBaseReferenceClock : public CUnknown, public IReferenceClock, public CCritSec {
 public:
  CBaseReferenceClock(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, CAMSchedule* pSched = nullptr);
  virtual ~CBaseReferenceClock();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Never goes back: S_FALSE when the time has not moved since the last call.
  STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
  // E_INVALIDARG for a time not after 0.
  STDMETHODIMP AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                          DWORD_PTR* pdwAdviseCookie) override;
  // E_INVALIDARG for a start or period not after 0.
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                              DWORD_PTR* pdwAdviseCookie) override;
  STDMETHODIMP Unadvise(DWORD_PTR dwAdviseCookie) override;

  // The time source: 100-ns units of the platform's monotonic clock plus the delta set.
  virtual REFERENCE_TIME GetPrivateTime();
  // Shifts the private time (a clock kept in step with another source).
  STDMETHODIMP SetTimeDelta(const REFERENCE_TIME& TimeDelta);
  CAMSchedule* GetSchedule() const { return m_pSchedule; }
  // Wakes the advise thread to look at the schedule again.
  void TriggerThread() { SetEvent(m_pSchedule->GetEvent()); }
  // Ends the advise thread (started by the first advise request). A class that overrides
  // GetPrivateTime calls it in its destructor, so the thread never calls into a destroyed part.
  void StopAdviseThread();

 protected:
  REFERENCE_TIME m_rtPrivateTime = 0;  // the delta added to the time source
  REFERENCE_TIME m_rtLastGotTime = 0;

 private:
  static DWORD WINAPI AdviseThreadFunction(LPVOID p);
  DWORD AdviseThread();
  HRESULT StartAdviseThread();

  HANDLE m_hThread = nullptr;
  volatile BOOL m_bAbort = FALSE;
  CAMSchedule* m_pSchedule;
  HANDLE m_hScheduleEvent = nullptr;  // owned when the schedule is ours
  bool m_bOwnSchedule;
};
