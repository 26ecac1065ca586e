// The system reference clock (CLSID_SystemClock): time from the platform clock in force, and
// advise requests served by one thread that waits on that clock (a manual clock in tests).
#include <algorithm>

#include "graph.h"

namespace zrgraph {

// Serves reference time in 100-ns units and signals events or semaphores at requested times. An
// advise call adds a record to a list shared under one mutex, starts the worker thread if there is
// none and sets the wake event. The worker signals what is due, works out how long the nearest
// remaining request can wait and sleeps on that event for so long. Removing a request or
// destroying the clock wakes it as well.
SystemClock::SystemClock() { wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr); }

SystemClock::~SystemClock() {
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> g(lock_);
    quit_ = true;
    thread = thread_;
    thread_ = nullptr;
  }
  SetEvent(wake_);
  // The wait is outside lock_, which the thread needs in order to see quit_. wake_ is closed last
  // because the thread sleeps on it.
  if (thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  CloseHandle(wake_);
}

STDMETHODIMP SystemClock::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IReferenceClock) {
    *ppv = static_cast<IReferenceClock*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) SystemClock::AddRef() { return ULONG(InterlockedIncrement(&refs_)); }

STDMETHODIMP_(ULONG) SystemClock::Release() {
  LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return ULONG(n);
}

// Microseconds to 100-ns units: 1 ms is 1000 us and gives 10000.
REFERENCE_TIME SystemClock::Now() { return REFERENCE_TIME(win32::CurrentClock().MonotonicUs()) * 10; }

STDMETHODIMP SystemClock::GetTime(REFERENCE_TIME* pTime) {
  if (!pTime) return E_POINTER;
  std::lock_guard<std::mutex> g(lock_);
  REFERENCE_TIME now = Now();
  // Never backwards; S_FALSE when the time has not moved since the last call.
  HRESULT hr = now > last_ ? S_OK : S_FALSE;
  if (now > last_) last_ = now;
  *pTime = last_;
  return hr;
}

STDMETHODIMP SystemClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                     DWORD_PTR* pdwAdviseCookie) {
  if (!pdwAdviseCookie) return E_POINTER;
  *pdwAdviseCookie = 0;
  if (!hEvent) return E_INVALIDARG;
  if (baseTime + streamTime < baseTime && streamTime > 0) return E_INVALIDARG;  // overflow
  std::lock_guard<std::mutex> g(lock_);
  // Cookies count from 1, so the 0 stored on failure does not name a request.
  DWORD_PTR cookie = nextCookie_++;
  advises_.push_back(Advise{cookie, baseTime + streamTime, 0, reinterpret_cast<HANDLE>(hEvent)});
  *pdwAdviseCookie = cookie;
  EnsureThread();
  SetEvent(wake_);
  return S_OK;
}

STDMETHODIMP SystemClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                         DWORD_PTR* pdwAdviseCookie) {
  if (!pdwAdviseCookie) return E_POINTER;
  *pdwAdviseCookie = 0;
  // A period of 0 marks a one-shot request in the list, and ThreadMain divides by the period.
  if (!hSemaphore || periodTime <= 0 || startTime < 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  DWORD_PTR cookie = nextCookie_++;
  advises_.push_back(Advise{cookie, startTime, periodTime, reinterpret_cast<HANDLE>(hSemaphore)});
  *pdwAdviseCookie = cookie;
  EnsureThread();
  SetEvent(wake_);
  return S_OK;
}

STDMETHODIMP SystemClock::Unadvise(DWORD_PTR dwAdviseCookie) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = std::find_if(advises_.begin(), advises_.end(), [&](const Advise& a) { return a.cookie == dwAdviseCookie; });
  // A one-shot request that has fired is already off the list and also gives S_FALSE.
  if (it == advises_.end()) return S_FALSE;
  advises_.erase(it);
  SetEvent(wake_);
  return S_OK;
}

// Call with lock_ held, so that two advise calls cannot each start a thread. If creation fails,
// thread_ stays null and the next advise call tries again.
void SystemClock::EnsureThread() {
  if (thread_) return;
  thread_ = CreateThread(
      nullptr, 0,
      [](LPVOID self) -> DWORD {
        static_cast<SystemClock*>(self)->ThreadMain();
        return 0;
      },
      this, 0, nullptr);
}

void SystemClock::ThreadMain() {
  for (;;) {
    DWORD wait = INFINITE;
    {
      std::lock_guard<std::mutex> g(lock_);
      if (quit_) return;
      REFERENCE_TIME now = Now();
      for (auto it = advises_.begin(); it != advises_.end();) {
        if (it->due <= now) {
          if (it->period) {
            ReleaseSemaphore(it->handle, 1, nullptr);
            // Periods missed while nobody looked are not made up one by one.
            REFERENCE_TIME late = now - it->due;
            // Moves to the first due time after now on the original grid: due 1000, period 300,
            // now 1700 gives late 700, 3 periods, due 1900.
            it->due += (late / it->period + 1) * it->period;
          } else {
            SetEvent(it->handle);
            it = advises_.erase(it);
            continue;
          }
        }
        REFERENCE_TIME left = it->due - now;
        // Rounded up to whole milliseconds: 1 unit left waits 1 ms, where rounding down would give
        // 0 and spin. The cap stays below INFINITE.
        DWORD ms = DWORD(std::min<REFERENCE_TIME>((left + 9999) / 10000, 0x7FFFFFFF));
        wait = std::min(wait, ms);
        ++it;
      }
    }
    // The event is auto-reset and stays set until a wait takes it, so a request added after the
    // lock was released still ends this wait.
    WaitForSingleObject(wake_, wait);
  }
}

}  // namespace zrgraph
