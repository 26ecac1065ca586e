// CAMSchedule and CBaseReferenceClock.
#include <new>

#include <streams.h>
#include <streams/refclock.h>
#include <streams/schedule.h>

#include "win32/clock.h"

// ---- CAMSchedule ----

CAMSchedule::CAMSchedule(HANDLE ev) : CBaseObject(NAME("CAMSchedule")), m_ev(ev) {}

// Deletes the remaining requests without signalling them. It takes no lock, so no other thread may
// still be using the schedule.
CAMSchedule::~CAMSchedule() {
  while (m_pHead) {
    Packet* p = m_pHead;
    m_pHead = p->next;
    delete p;
  }
}

DWORD CAMSchedule::GetAdviseCount() {
  CAutoLock lock(&m_Serialize);
  return m_dwCount;
}

REFERENCE_TIME CAMSchedule::GetNextAdviseTime() {
  CAutoLock lock(&m_Serialize);
  return m_pHead ? m_pHead->time : MAX_TIME;
}

// The caller holds m_Serialize. Walking the links rather than the packets lets an insertion at the
// head work like any other.
void CAMSchedule::Insert(Packet* p) {
  Packet** link = &m_pHead;
  // Requests at the same time fire in the order they were made.
  while (*link && (*link)->time <= p->time) link = &(*link)->next;
  p->next = *link;
  *link = p;
}

// A period of 0 marks a one-shot, whose time2 is ignored. Returns the cookie for Unadvise, or 0
// when memory runs out.
DWORD_PTR CAMSchedule::AddAdvisePacket(const REFERENCE_TIME& time1, const REFERENCE_TIME& time2, HANDLE h,
                                       BOOL periodic) {
  Packet* p = new (std::nothrow) Packet{time1, periodic ? time2 : 0, h, 0, nullptr};
  if (!p) return 0;
  bool first;
  DWORD_PTR cookie;
  {
    CAutoLock lock(&m_Serialize);
    // Zero is skipped when the counter wraps, because it means failure to the caller.
    if (++m_dwNextCookie == 0) ++m_dwNextCookie;
    cookie = p->cookie = m_dwNextCookie;
    Insert(p);
    ++m_dwCount;
    first = m_pHead == p;
  }
  // Once inserted the packet belongs to the schedule (a one-shot may fire and go at once).
  // A new earliest request: the clock's thread must wait less.
  if (first && m_ev) SetEvent(m_ev);
  return cookie;
}

// S_FALSE means no such request is waiting, which is also the answer for a one-shot that has
// already fired.
HRESULT CAMSchedule::Unadvise(DWORD_PTR dwAdviseCookie) {
  CAutoLock lock(&m_Serialize);
  for (Packet** link = &m_pHead; *link; link = &(*link)->next) {
    if ((*link)->cookie != dwAdviseCookie) continue;
    Packet* p = *link;
    *link = p->next;
    delete p;
    --m_dwCount;
    return S_OK;
  }
  return S_FALSE;
}

// Fires every request due at rtTime and returns the time of the next one, or MAX_TIME if none is
// left. AdviseThread derives its wait from that.
REFERENCE_TIME CAMSchedule::Advise(const REFERENCE_TIME& rtTime) {
  CAutoLock lock(&m_Serialize);
  while (m_pHead && m_pHead->time <= rtTime) {
    Packet* p = m_pHead;
    m_pHead = p->next;
    if (p->period > 0) {
      ReleaseSemaphore(p->notify, 1, nullptr);
      // The period is added to the due time, not to the present, so lateness does not add up and
      // each missed period still releases the semaphore. With time 100, period 50 and rtTime 210
      // it fires for 100, 150 and 200, and is next due at 250.
      p->time += p->period;
      Insert(p);
    } else {
      SetEvent(p->notify);
      delete p;
      --m_dwCount;
    }
  }
  return m_pHead ? m_pHead->time : MAX_TIME;
}

// ---- CBaseReferenceClock ----

CBaseReferenceClock::CBaseReferenceClock(const TCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, CAMSchedule* pSched)
    : CUnknown(pName, pUnk), m_pSchedule(pSched), m_bOwnSchedule(pSched == nullptr) {
  // Without a schedule from the caller the clock makes its own, with an event to wake the thread.
  // Only then does the destructor delete them.
  if (!m_pSchedule) {
    m_hScheduleEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_pSchedule = m_hScheduleEvent ? new (std::nothrow) CAMSchedule(m_hScheduleEvent) : nullptr;
    if (!m_pSchedule) {
      if (phr) *phr = E_OUTOFMEMORY;
      return;
    }
  }
  m_rtLastGotTime = GetPrivateTime();
}

CBaseReferenceClock::~CBaseReferenceClock() {
  // The thread uses the schedule and its event, so it has to end before either goes.
  StopAdviseThread();
  if (m_bOwnSchedule) {
    delete m_pSchedule;
    if (m_hScheduleEvent) CloseHandle(m_hScheduleEvent);
  }
}

// Called by each advise request, so the thread exists only once somebody needs it. Later calls
// find the handle and do nothing.
HRESULT CBaseReferenceClock::StartAdviseThread() {
  CAutoLock lock(this);
  if (m_hThread) return S_OK;
  m_bAbort = FALSE;
  DWORD id = 0;
  m_hThread = CreateThread(nullptr, 0, AdviseThreadFunction, this, 0, &id);
  return m_hThread ? S_OK : E_FAIL;
}

// Taking the handle under the lock lets just one caller wait for it and close it. The wait is
// outside the lock, because the thread needs that lock in GetPrivateTime and would never finish.
// It must not be called on the advise thread itself.
void CBaseReferenceClock::StopAdviseThread() {
  HANDLE thread;
  {
    CAutoLock lock(this);
    thread = m_hThread;
    m_hThread = nullptr;
    if (!thread) return;
    m_bAbort = TRUE;
  }
  TriggerThread();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

STDMETHODIMP CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IReferenceClock)) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Turns microseconds into units of 100 ns and adds the sum of all SetTimeDelta calls. GetTime
// calls this with the lock held, which works because the critical section can be entered again by
// its owner.
REFERENCE_TIME CBaseReferenceClock::GetPrivateTime() {
  CAutoLock lock(this);
  return REFERENCE_TIME(win32::CurrentClock().MonotonicUs()) * 10 + m_rtPrivateTime;
}

// Never goes backwards. If the last time given was 1000 and a negative delta puts the private time
// at 900, callers get 1000 and S_FALSE until it passes 1000.
STDMETHODIMP CBaseReferenceClock::GetTime(REFERENCE_TIME* pTime) {
  CheckPointer(pTime, E_POINTER);
  CAutoLock lock(this);
  REFERENCE_TIME now = GetPrivateTime();
  HRESULT hr = S_FALSE;
  if (now > m_rtLastGotTime) {
    m_rtLastGotTime = now;
    hr = S_OK;
  }
  *pTime = m_rtLastGotTime;
  return hr;
}

STDMETHODIMP CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                             DWORD_PTR* pdwAdviseCookie) {
  CheckPointer(pdwAdviseCookie, E_POINTER);
  *pdwAdviseCookie = 0;
  REFERENCE_TIME when = baseTime + streamTime;
  // The request is absolute, base plus stream time: 5,000,000 and 10,000,000 are due at
  // 15,000,000, which is 1.5 s. The cookie is already 0, so a refused call leaves none behind.
  if (when <= 0 || streamTime < 0 || !hEvent) return E_INVALIDARG;
  HRESULT hr = StartAdviseThread();
  if (FAILED(hr)) return hr;
  *pdwAdviseCookie = m_pSchedule->AddAdvisePacket(when, 0, reinterpret_cast<HANDLE>(hEvent), FALSE);
  return *pdwAdviseCookie ? S_OK : E_OUTOFMEMORY;
}

// The semaphore is released at startTime and then once per period until Unadvise removes the
// request.
STDMETHODIMP CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                                 HSEMAPHORE hSemaphore, DWORD_PTR* pdwAdviseCookie) {
  CheckPointer(pdwAdviseCookie, E_POINTER);
  *pdwAdviseCookie = 0;
  if (startTime <= 0 || periodTime <= 0 || !hSemaphore) return E_INVALIDARG;
  HRESULT hr = StartAdviseThread();
  if (FAILED(hr)) return hr;
  *pdwAdviseCookie = m_pSchedule->AddAdvisePacket(startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore), TRUE);
  return *pdwAdviseCookie ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseReferenceClock::Unadvise(DWORD_PTR dwAdviseCookie) { return m_pSchedule->Unadvise(dwAdviseCookie); }

STDMETHODIMP CBaseReferenceClock::SetTimeDelta(const REFERENCE_TIME& TimeDelta) {
  {
    CAutoLock lock(this);
    m_rtPrivateTime += TimeDelta;
  }
  // The shift changes how far off each request is, so the thread must wake and work out its wait
  // again.
  TriggerThread();
  return S_OK;
}

DWORD WINAPI CBaseReferenceClock::AdviseThreadFunction(LPVOID p) {
  return static_cast<CBaseReferenceClock*>(p)->AdviseThread();
}

DWORD CBaseReferenceClock::AdviseThread() {
  while (!m_bAbort) {
    REFERENCE_TIME now = GetPrivateTime();
    REFERENCE_TIME next = m_pSchedule->Advise(now);
    DWORD wait = INFINITE;
    if (next != MAX_TIME) {
      // Round up, so that the wait never ends before the request is due.
      REFERENCE_TIME ms = (next - now + MILLISECONDS - 1) / MILLISECONDS;
      // A request already due gives no wait. The cap keeps a distant one from overflowing DWORD or
      // reading as INFINITE; if it runs out early, the loop just computes the rest.
      wait = ms <= 0 ? 0 : (ms > 0x7FFFFFFF ? 0x7FFFFFFF : DWORD(ms));
    }
    // A timeout, an earlier request, a time shift and a stop all end this wait, and the loop
    // handles them alike by testing m_bAbort and reading the clock afresh.
    WaitForSingleObject(m_pSchedule->GetEvent(), wait);
  }
  return 0;
}
