/*
 * Gives the Win32 and C runtime time functions their time through one replaceable clock. The
 * public functions read CurrentClock(), which is the clock last passed to SetClock or else the
 * system's, and convert between 100-ns units since 1601, seconds since 1970 and calendar fields
 * with the helpers in the middle. SetClock also notes the old and new monotonic times under the
 * swaps lock, so that RebaseMs can carry a due time across the change. A due time therefore has to
 * be kept with the epoch that ReadClock gave along with it. Changing the clock, or a manual
 * clock's time, ends with a call to ClockAdvanced.
 */
#include "win32/clock.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

#include "sync_internal.h"
#include "win32/errors.h"

namespace win32 {

Clock::~Clock() = default;

namespace {

// The real clock: CLOCK_MONOTONIC for ticks, CLOCK_REALTIME for the wall, the local offset of
// the system's time zone.
class RealClock : public Clock {
 public:
  // Derived from the microsecond reading, so the two can never disagree about the source.
  uint64_t MonotonicMs() override { return MonotonicUs() / 1000; }
  uint64_t MonotonicUs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
  }
  int64_t SystemTime100ns() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + kUnixEpochAs100ns;
  }
  // Takes the moment in question because the offset of a time zone can change with the date, as
  // with daylight saving.
  int32_t UtcOffsetMinutes(int64_t t) override {
    time_t secs = time_t((t - kUnixEpochAs100ns) / 10000000);
    struct tm local;
    if (!localtime_r(&secs, &local)) return 0;
    // tm_gmtoff is in seconds, positive east of Greenwich: 19800 gives 330 minutes.
    return int32_t(local.tm_gmtoff / 60);
  }
};

RealClock& realClock() {
  static RealClock* c = new RealClock;  // never destroyed: used by static destructors too
  return *c;
}

// Null stands for the real clock. The pointer is stored bare and nothing here deletes it, so the
// caller must keep a clock alive for as long as it is set.
std::atomic<Clock*> g_clock{nullptr};

// Each change of clock: the old clock's and the new clock's monotonic time at the change.
// Epoch n is the time after n changes.
struct Swap {
  uint64_t oldNow, newNow;
};

struct Swaps {
  std::mutex lock;
  std::vector<Swap> list;
};

Swaps& swaps() {
  static Swaps* s = new Swaps;  // never destroyed
  return *s;
}

}  // namespace

// Both values are read under the lock that SetClock holds during a change. Without it, a change in
// between could pair the old epoch with the new clock's time.
void detail::ReadClock(uint64_t* epoch, uint64_t* nowMs) {
  Swaps& s = swaps();
  std::lock_guard<std::mutex> g(s.lock);
  *epoch = s.list.size();
  *nowMs = CurrentClock().MonotonicMs();
}

// Carries a due time over the changes between two epochs, keeping the time left. With due 1500 and
// a change from 1000 to 50, 500 ms are left and the result is 550. A time already past becomes the
// new clock's present moment. With equal epochs the value comes back unchanged.
uint64_t detail::RebaseMs(uint64_t due, uint64_t fromEpoch, uint64_t toEpoch) {
  Swaps& s = swaps();
  std::lock_guard<std::mutex> g(s.lock);
  for (uint64_t e = fromEpoch; e < toEpoch && e < s.list.size(); ++e) {
    const Swap& w = s.list[e];
    uint64_t left = due > w.oldNow ? due - w.oldNow : 0;
    due = w.newNow + left;
  }
  return due;
}

Clock& CurrentClock() {
  // Acquire pairs with the release store in SetClock, so a thread that sees the new pointer also
  // sees the clock object as it was set up before.
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : realClock();
}

void SetClock(Clock* clock) {
  {
    // The inner scope ends before ClockAdvanced is called. The mutex is not recursive, so code run
    // from there that reads the clock through ReadClock would otherwise block.
    Swaps& s = swaps();
    std::lock_guard<std::mutex> g(s.lock);
    // Has to be read before the store below, while CurrentClock() still gives the old clock.
    uint64_t oldNow = CurrentClock().MonotonicMs();
    uint64_t newNow = (clock ? *clock : static_cast<Clock&>(realClock())).MonotonicMs();
    g_clock.store(clock, std::memory_order_release);
    s.list.push_back({oldNow, newNow});
  }
  ClockAdvanced();
}

ManualClock::ManualClock(int64_t systemTime100ns, int32_t utcOffsetMinutes)
    : system_(systemTime100ns), offset_(utcOffsetMinutes) {}

uint64_t ManualClock::MonotonicMs() { return ms_.load(); }
int64_t ManualClock::SystemTime100ns() { return system_.load(); }
int32_t ManualClock::UtcOffsetMinutes(int64_t) { return offset_.load(); }

void ManualClock::Advance(uint64_t ms) {
  ms_.fetch_add(ms);
  // One millisecond is 10000 units of 100 ns. Wall time and ticks advance by the same amount, and
  // both are in place before ClockAdvanced runs.
  system_.fetch_add(int64_t(ms) * 10000);
  ClockAdvanced();
}

// Moves the wall time alone; the ticks stay, so intervals measured with them are not disturbed.
void ManualClock::SetSystemTime100ns(int64_t t) {
  system_.store(t);
  ClockAdvanced();
}

void ManualClock::SetUtcOffsetMinutes(int32_t minutes) { offset_.store(minutes); }

}  // namespace win32

// ---------------------------------------------------------------------------------------------
// Calendar arithmetic on a proleptic Gregorian calendar, days counted from 1970-01-01.

namespace {

using win32::CurrentClock;
using win32::kUnixEpochAs100ns;

// Counts years from 1 March, so that the leap day is the last day of a year, and in eras of 400
// years, which have 146097 days. For 1970-01-01 the year becomes 1969, era 4, year 369 of it and
// day 306, hence day 135080 of the era; 4 * 146097 + 135080 - 719468 = 0.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted first to round down; the year of
  // the era then stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, with the same March years and eras.
void civilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days passed so far in the era, so that dividing by 365 gives the right year
  // on its last day too.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March. Day 306 gives 1532 / 153 = 10, which is January, and the day of the
  // month comes out as 306 - 306 + 1 = 1.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

// Rounds toward minus infinity. One second before 1970 gives day -1 with 86399 seconds left, where
// plain division would give day 0 and a negative rest.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table.
unsigned daysInMonth(int64_t y, unsigned m) {
  static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Weekday of a day count (0 = Sunday); 1970-01-01 was a Thursday.
unsigned weekday(int64_t days) { return unsigned(((days % 7) + 11) % 7); }

uint64_t fromFileTime(const FILETIME* ft) { return (uint64_t(ft->dwHighDateTime) << 32) | ft->dwLowDateTime; }

void toFileTime(uint64_t v, FILETIME* ft) {
  ft->dwLowDateTime = DWORD(v);
  ft->dwHighDateTime = DWORD(v >> 32);
}

// 100-ns units since 1601 into a SYSTEMTIME; the value must not be negative.
void splitTime(int64_t t, SYSTEMTIME* st) {
  // Becomes negative for dates before 1970, which is why the days are split off with floorDiv.
  int64_t secs = t / 10000000 - kUnixEpochAs100ns / 10000000;
  int64_t days = floorDiv(secs, 86400);
  int64_t rest = secs - days * 86400;
  int64_t y;
  unsigned m, d;
  civilFromDays(days, &y, &m, &d);
  st->wYear = WORD(y);
  st->wMonth = WORD(m);
  st->wDay = WORD(d);
  st->wDayOfWeek = WORD(weekday(days));
  st->wHour = WORD(rest / 3600);
  st->wMinute = WORD(rest / 60 % 60);
  st->wSecond = WORD(rest % 60);
  st->wMilliseconds = WORD(t / 10000 % 1000);
}

// Converts to 100-ns units since 1601; false for fields out of range.
bool joinTime(const SYSTEMTIME* st, int64_t* out) {
  // The order of the tests matters: the month is known to be in range before daysInMonth uses it
  // as an index. wDayOfWeek is ignored.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > daysInMonth(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999)
    return false;
  int64_t days = daysFromCivil(st->wYear, st->wMonth, st->wDay);
  int64_t secs = days * 86400 + st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  *out = secs * 10000000 + int64_t(st->wMilliseconds) * 10000 + kUnixEpochAs100ns;
  return true;
}

// The offset applied by the local conversions of file times: the one in force now.
int64_t currentBias100ns() {
  // One reference serves both calls, so the offset and the moment it is asked for come from the
  // same clock.
  win32::Clock& c = CurrentClock();
  return int64_t(c.UtcOffsetMinutes(c.SystemTime100ns())) * 60 * 10000000;
}

// Seconds since 1970 into a struct tm; yday, wday filled; isdst left to the caller.
void splitSeconds(int64_t secs, struct tm* out) {
  int64_t days = floorDiv(secs, 86400);
  int64_t rest = secs - days * 86400;
  int64_t y;
  unsigned m, d;
  civilFromDays(days, &y, &m, &d);
  *out = {};
  out->tm_year = int(y - 1900);
  out->tm_mon = int(m) - 1;
  out->tm_mday = int(d);
  out->tm_hour = int(rest / 3600);
  out->tm_min = int(rest / 60 % 60);
  out->tm_sec = int(rest % 60);
  out->tm_wday = int(weekday(days));
  // Counted from zero, so 1 January gives 0.
  out->tm_yday = int(days - daysFromCivil(y, 1, 1));
}

// The fields of a struct tm as seconds since 1970, each field allowed out of its range.
bool joinSeconds(const struct tm* in, int64_t* out) {
  int64_t mon = in->tm_mon;
  // Months outside 0 to 11 carry into the year. A tm_mon of -1 gives the year before and month 11;
  // 14 gives the year after and month 2.
  int64_t year = int64_t(in->tm_year) + 1900 + floorDiv(mon, 12);
  mon -= floorDiv(mon, 12) * 12;
  if (year < 0 || year > 400000) return false;
  // The day is simply added to the first of the month, so 32 January comes out as 1 February and
  // day 0 as the last day of the month before.
  int64_t days = daysFromCivil(year, unsigned(mon + 1), 1) + int64_t(in->tm_mday) - 1;
  *out = days * 86400 + int64_t(in->tm_hour) * 3600 + int64_t(in->tm_min) * 60 + in->tm_sec;
  return true;
}

void setInvalid(struct tm* out) {
  out->tm_sec = out->tm_min = out->tm_hour = out->tm_mday = out->tm_mon = out->tm_year = -1;
  out->tm_wday = out->tm_yday = out->tm_isdst = -1;
}

bool isDst(win32::Clock& c, int64_t secs) {
  // A manual clock has just an offset and no time zone rules to take a daylight flag from.
  if (c.IsManual()) return false;
  time_t t = time_t(secs);
  struct tm local;
  return localtime_r(&t, &local) && local.tm_isdst > 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

DWORD GetTickCount() { return DWORD(CurrentClock().MonotonicMs()); }
ULONGLONG GetTickCount64() { return CurrentClock().MonotonicMs(); }
// The cast keeps the low 32 bits, so the count returns to zero after 2^32 ms, about 49.7 days;
// GetTickCount64 does not wrap there.
DWORD timeGetTime() { return DWORD(CurrentClock().MonotonicMs()); }

void GetSystemTime(LPSYSTEMTIME st) {
  if (st) splitTime(CurrentClock().SystemTime100ns(), st);
}

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  win32::Clock& c = CurrentClock();
  int64_t now = c.SystemTime100ns();
  splitTime(now + int64_t(c.UtcOffsetMinutes(now)) * 60 * 10000000, st);
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (ft) toFileTime(uint64_t(CurrentClock().SystemTime100ns()), ft);
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  // With the top bit set, the value would be negative as a signed number, which splitTime does not
  // accept.
  if (!ft || !st || (ft->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  splitTime(int64_t(fromFileTime(ft)), st);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  int64_t t;
  // joinTime runs after both pointers have been found not null, and sets t whenever it returns
  // true.
  if (!st || !ft || !joinTime(st, &t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  toFileTime(uint64_t(t), ft);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A negative offset becomes a large unsigned number, and the sum modulo 2^64 is then the right
  // difference.
  toFileTime(fromFileTime(ft) + uint64_t(currentBias100ns()), local);
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, LPFILETIME ft) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Uses the offset in force now, as the opposite conversion does, so a round trip restores the
  // value as long as the offset has not changed in between.
  toFileTime(fromFileTime(local) - uint64_t(currentBias100ns()), ft);
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = fromFileTime(a), y = fromFileTime(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = LONGLONG(CurrentClock().MonotonicUs());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) return FALSE;
  // Has to match QueryPerformanceCounter, which counts microseconds.
  freq->QuadPart = 1000000;
  return TRUE;
}

__time64_t _time64(__time64_t* t) {
  // Rounds down for a wall time before 1970 as well, so half a second before it gives -1 and not
  // 0.
  __time64_t now = floorDiv(CurrentClock().SystemTime100ns() - kUnixEpochAs100ns, 10000000);
  if (t) *t = now;
  return now;
}

int _gmtime64_s(struct tm* out, const __time64_t* t) {
  if (!out) return EINVAL;
  // A bad time still leaves a defined result: every field that setInvalid knows is set to -1.
  if (!t || *t < 0 || *t > _MAX__TIME64_T) {
    setInvalid(out);
    return EINVAL;
  }
  splitSeconds(*t, out);
  return 0;
}

int _localtime64_s(struct tm* out, const __time64_t* t) {
  if (!out) return EINVAL;
  if (!t || *t < 0 || *t > _MAX__TIME64_T) {
    setInvalid(out);
    return EINVAL;
  }
  win32::Clock& c = CurrentClock();
  // The offset belongs to the moment being converted, not to the present one.
  int64_t offset = int64_t(c.UtcOffsetMinutes(*t * 10000000 + kUnixEpochAs100ns)) * 60;
  splitSeconds(*t + offset, out);
  // Asked with the UTC seconds, not with the shifted ones used for the fields.
  out->tm_isdst = isDst(c, *t) ? 1 : 0;
  return 0;
}

__time64_t _mkgmtime64(struct tm* utc) {
  int64_t secs;
  if (!utc || !joinSeconds(utc, &secs) || secs < 0 || secs > _MAX__TIME64_T) return -1;
  // Writes the fields back in their normal ranges, with the day of the week and of the year filled
  // in and tm_isdst zero.
  splitSeconds(secs, utc);
  return secs;
}

__time64_t _mktime64(struct tm* local) {
  if (!local) return -1;
  win32::Clock& c = CurrentClock();
  int64_t secs;
  if (c.IsManual()) {
    int64_t wall;
    if (!joinSeconds(local, &wall)) return -1;
    auto offsetAt = [&](int64_t s) { return int64_t(c.UtcOffsetMinutes(s * 10000000 + kUnixEpochAs100ns)) * 60; };
    // The offset depends on the UTC time, which is not known yet, so the wall time is used to look
    // it up. The fields below are then made with the offset at the UTC time found.
    secs = wall - offsetAt(wall);
    if (secs < 0 || secs > _MAX__TIME64_T) return -1;
    splitSeconds(secs + offsetAt(secs), local);
    local->tm_isdst = 0;
    return secs;
  }
  // The real clock follows the system's time zone rules, daylight flag included.
  struct tm copy = *local;
  // Works on a copy, because mktime rewrites its argument; when the result is refused, the
  // caller's struct is unchanged. A failure shows as -1 and is caught by the range test.
  secs = mktime(&copy);
  if (secs < 0 || secs > _MAX__TIME64_T) return -1;
  *local = copy;
  return secs;
}
