// CAMSchedule: the time-ordered advise requests of a reference clock. One-shot requests set an
// event when due; periodic ones release a semaphore at every period. The schedule's own event
// is set when a new request becomes the earliest, so the clock's thread can wait again.
#pragma once

#include <strmif.h>

#include "combase.h"

class CAMSchedule : private CBaseObject {
 public:
  explicit CAMSchedule(HANDLE ev);
  ~CAMSchedule();

  DWORD GetAdviseCount();
  // MAX_TIME when nothing is scheduled.
  REFERENCE_TIME GetNextAdviseTime();
  // A non-zero cookie; for a periodic request time2 is the period, else it is not used.
  DWORD_PTR AddAdvisePacket(const REFERENCE_TIME& time1, const REFERENCE_TIME& time2, HANDLE h, BOOL periodic);
  // S_OK, or S_FALSE for an unknown cookie.
  HRESULT Unadvise(DWORD_PTR dwAdviseCookie);
  // Fires every request due at rtTime and answers the time of the next one (MAX_TIME: none).
  REFERENCE_TIME Advise(const REFERENCE_TIME& rtTime);
  HANDLE GetEvent() const { return m_ev; }

 private:
  struct Packet {
    REFERENCE_TIME time;
    REFERENCE_TIME period;  // 0 for one-shot
    HANDLE notify;
    DWORD_PTR cookie;
    Packet* next;
  };
  void Insert(Packet* p);

  CCritSec m_Serialize;
  Packet* m_pHead = nullptr;
  DWORD m_dwCount = 0;
  DWORD_PTR m_dwNextCookie = 0;
  const HANDLE m_ev;
};
