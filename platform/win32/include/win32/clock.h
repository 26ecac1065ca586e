// The process-wide clock. GetTickCount, timeGetTime, system and local time and the C time
// functions of this platform all read it; tests replace it with a ManualClock so that timers,
// waits with a time-out, cache expiry and watchdogs run without real time passing.
#pragma once

#include <atomic>
#include <ctime>

#include "win32/types.h"

namespace win32 {

class Clock {
 public:
  virtual ~Clock();
  // Milliseconds since an arbitrary start; never goes back.
  virtual uint64_t MonotonicMs() = 0;
  // Microseconds on the same scale (QueryPerformanceCounter); by default MonotonicMs() * 1000.
  virtual uint64_t MonotonicUs() { return MonotonicMs() * 1000; }
  // Wall time as 100-ns units since 1601-01-01 UTC (the FILETIME scale).
  virtual int64_t SystemTime100ns() = 0;
  // Offset of local time from UTC, in minutes, at the given wall time.
  virtual int32_t UtcOffsetMinutes(int64_t systemTime100ns) = 0;
  virtual bool IsManual() const { return false; }
};

// The clock in force (the real one unless a test set another).
Clock& CurrentClock();
// Puts a clock in force; null restores the real clock. The caller keeps ownership.
void SetClock(Clock* clock);

// A clock that moves only when told. Advance wakes every wait and timer that is due.
class ManualClock : public Clock {
 public:
  // Starts at the given wall time (default 2026-01-01 00:00:00 UTC) with a fixed UTC offset.
  explicit ManualClock(int64_t systemTime100ns = 134116992000000000LL, int32_t utcOffsetMinutes = 0);
  uint64_t MonotonicMs() override;
  int64_t SystemTime100ns() override;
  int32_t UtcOffsetMinutes(int64_t) override;
  bool IsManual() const override { return true; }
  // Moves the monotonic and the wall time forward together, then wakes waits and timers.
  void Advance(uint64_t ms);
  // Sets the wall time only (as a user changing the system time would); ticks stay.
  void SetSystemTime100ns(int64_t t);
  void SetUtcOffsetMinutes(int32_t minutes);

 private:
  // Read by waiting threads while the test thread advances it.
  std::atomic<uint64_t> ms_{0};
  std::atomic<int64_t> system_;
  std::atomic<int32_t> offset_;
};

// Wakes waiters and message loops so they re-read the clock (called by ManualClock::Advance
// and SetClock).
void ClockAdvanced();

// 100-ns units between 1601-01-01 and 1970-01-01.
inline constexpr int64_t kUnixEpochAs100ns = 116444736000000000LL;

}  // namespace win32

DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();
void GetSystemTime(LPSYSTEMTIME st);
void GetLocalTime(LPSYSTEMTIME st);
void GetSystemTimeAsFileTime(LPFILETIME ft);
BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft);
BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq);

// The C time functions in their Windows names, on the clock above.
typedef int64_t __time64_t;
__time64_t _time64(__time64_t* t);
int _localtime64_s(struct tm* out, const __time64_t* t);
int _gmtime64_s(struct tm* out, const __time64_t* t);
__time64_t _mktime64(struct tm* local);
__time64_t _mkgmtime64(struct tm* utc);
// Latest time the 64-bit C time functions accept (3001-01-01 07:59:59 UTC).
#define _MAX__TIME64_T 0x793406fffLL
