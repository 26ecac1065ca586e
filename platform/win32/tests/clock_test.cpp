/*
 * Checks the time functions against a manual clock that moves only on request, and against the
 * real clock where the system's time zone matters. A ManualClockScope replaces the current clock
 * for one block, so ticks, wall time, performance counter and C time can be compared with exact
 * numbers. FILETIME values count 100 ns units from 1601 and C times count seconds from 1970; ft
 * and value convert between a FILETIME and a plain 64-bit number. Tests on the real clock need
 * every manual scope to have ended and allow for time passing between two reads.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "zr_test.h"

namespace {

// 2026-01-01 00:00:00 UTC, the manual clock's default start.
constexpr int64_t kStart100ns = 134116992000000000LL;
// The same moment in Unix seconds: (134116992000000000 - 116444736000000000) / 10000000 =
// 1767225600.
constexpr __time64_t kStartSecs = 1767225600;

// The casts keep 32 bits each: 0x100000000 becomes low 0 and high 1.
FILETIME ft(uint64_t v) {
  FILETIME f;
  f.dwLowDateTime = DWORD(v);
  f.dwHighDateTime = DWORD(v >> 32);
  return f;
}

// Widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t value(const FILETIME& f) { return (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

// Sets TZ for a scope (a POSIX rule, so no time zone database is needed).
class TzScope {
 public:
  // env_ is initialised before the body runs, so this tzset already reads the new TZ.
  explicit TzScope(const char* tz) : env_("TZ", tz) { tzset(); }
  ~TzScope() { tzset(); }  // runs before env_ puts the old value back; tzset again below

 private:
  // Members are destroyed in reverse order, so env_ restores TZ first and this destructor then
  // makes the C library read the old value. Swapping the two members would leave the test's zone
  // active.
  struct Reset {
    ~Reset() { tzset(); }
  } reset_;
  zrtest::EnvVarScope env_;
};

TEST(ManualClock, TicksAndWallTimeMoveTogetherOnlyWhenAdvanced) {
  zrtest::ManualClockScope clock;
  EXPECT_TRUE(win32::CurrentClock().IsManual());
  DWORD t0 = GetTickCount();
  ULONGLONG t64 = GetTickCount64();
  FILETIME f0;
  GetSystemTimeAsFileTime(&f0);
  EXPECT_EQ(value(f0), uint64_t(kStart100ns));
  // A second read gives the same tick, as nothing has advanced the clock.
  EXPECT_EQ(GetTickCount(), t0);

  clock.Advance(1500);
  EXPECT_EQ(GetTickCount() - t0, 1500u);
  EXPECT_EQ(timeGetTime() - t0, 1500u);
  EXPECT_EQ(GetTickCount64() - t64, 1500u);
  FILETIME f1;
  GetSystemTimeAsFileTime(&f1);
  // One millisecond is 10,000 units of 100 ns, so 1500 ms add 15,000,000.
  EXPECT_EQ(value(f1) - value(f0), 1500u * 10000u);

  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(st.wYear, 2026);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
  EXPECT_EQ(st.wHour, 0);
  EXPECT_EQ(st.wSecond, 1);
  EXPECT_EQ(st.wMilliseconds, 500);

  // Setting the wall time leaves the ticks alone.
  clock.clock().SetSystemTime100ns(kStart100ns + 36000000000LL);
  EXPECT_EQ(GetTickCount() - t0, 1500u);
  GetSystemTime(&st);
  // The new wall time is absolute: 36,000,000,000 units are 3600 seconds after the start, so the
  // 1.5 seconds advanced before do not count.
  EXPECT_EQ(st.wHour, 1);
}

TEST(ManualClock, ScopeRestoresTheRealClock) {
  {
    zrtest::ManualClockScope clock;
    EXPECT_TRUE(win32::CurrentClock().IsManual());
  }
  EXPECT_FALSE(win32::CurrentClock().IsManual());
  FILETIME f;
  GetSystemTimeAsFileTime(&f);
  int64_t secs = (int64_t(value(f)) - win32::kUnixEpochAs100ns) / 10000000;
  // The two clocks are read one after the other and cut to whole seconds, so a small difference is
  // allowed.
  EXPECT_LE(std::llabs(secs - int64_t(time(nullptr))), 2);
}

TEST(ManualClock, LocalTimeUsesTheOffset) {
  // The second argument is the offset in minutes east of UTC: 90 turns midnight into 01:30.
  zrtest::ManualClockScope clock(kStart100ns, 90);
  SYSTEMTIME st;
  GetLocalTime(&st);
  EXPECT_EQ(st.wHour, 1);
  EXPECT_EQ(st.wMinute, 30);
  // Five hours west of UTC, midnight on Thursday 1 January 2026 is 19:00 on Wednesday 31 December
  // 2025.
  clock.clock().SetUtcOffsetMinutes(-300);
  GetLocalTime(&st);
  EXPECT_EQ(st.wYear, 2025);
  EXPECT_EQ(st.wMonth, 12);
  EXPECT_EQ(st.wDay, 31);
  EXPECT_EQ(st.wHour, 19);
  EXPECT_EQ(st.wDayOfWeek, 3);

  FILETIME utc = ft(kStart100ns), local, back;
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  // The LL matters: 300 * 60 * 10000000 is 180,000,000,000, too large for a 32-bit int.
  EXPECT_EQ(int64_t(value(local)), kStart100ns - 300LL * 60 * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
  EXPECT_EQ(value(back), value(utc));
}

// The fields follow the order of SYSTEMTIME, with the weekday (0 is Sunday) between month and day.
struct TimeCase {
  uint64_t fileTime;
  WORD year, month, dayOfWeek, day, hour, minute, second, ms;
};

TEST(FileTimes, ConvertBothWays) {
  const TimeCase cases[] = {
      {0ULL, 1601, 1, 1, 1, 0, 0, 0, 0},
      {116444736000000000ULL, 1970, 1, 4, 1, 0, 0, 0, 0},
      {125911584000000000ULL, 2000, 1, 6, 1, 0, 0, 0, 0},
      {125963012967890000ULL, 2000, 2, 2, 29, 12, 34, 56, 789},
      {uint64_t(kStart100ns), 2026, 1, 4, 1, 0, 0, 0, 0},
      {9223149887999990000ULL, 30827, 12, 5, 31, 23, 59, 59, 999},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.year);
    FILETIME f = ft(c.fileTime);
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(&f, &st));
    EXPECT_EQ(st.wYear, c.year);
    EXPECT_EQ(st.wMonth, c.month);
    EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek);
    EXPECT_EQ(st.wDay, c.day);
    EXPECT_EQ(st.wHour, c.hour);
    EXPECT_EQ(st.wMinute, c.minute);
    EXPECT_EQ(st.wSecond, c.second);
    EXPECT_EQ(st.wMilliseconds, c.ms);
    st.wDayOfWeek = 6;  // ignored on the way back
    FILETIME back;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
    // The round trip is exact because each value in the table is a multiple of 10,000; SYSTEMTIME
    // holds nothing finer than a millisecond.
    EXPECT_EQ(value(back), c.fileTime);
  }
}

TEST(FileTimes, RejectInvalidValues) {
  // The last millisecond of February 2023 is still valid, which sets the limit for the 29 February
  // row below.
  SYSTEMTIME good = {2023, 2, 0, 28, 23, 59, 59, 999};
  FILETIME f;
  EXPECT_TRUE(SystemTimeToFileTime(&good, &f));
  const SYSTEMTIME bad[] = {
      {2023, 2, 0, 29, 0, 0, 0, 0},    // not a leap year
      {2023, 13, 0, 1, 0, 0, 0, 0},    // month
      {2023, 0, 0, 1, 0, 0, 0, 0},     // month
      {2023, 4, 0, 31, 0, 0, 0, 0},    // April has 30 days
      {2023, 1, 0, 1, 24, 0, 0, 0},    // hour
      {2023, 1, 0, 1, 0, 60, 0, 0},    // minute
      {2023, 1, 0, 1, 0, 0, 60, 0},    // second
      {2023, 1, 0, 1, 0, 0, 0, 1000},  // milliseconds
      {1600, 12, 0, 31, 0, 0, 0, 0},   // before 1601
  };
  for (const SYSTEMTIME& st : bad) {
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &f)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  SYSTEMTIME st;
  // The top bit is set, so the value is negative when read as a signed 64-bit number.
  FILETIME negative = ft(0x8000000000000000ULL);
  EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
}

TEST(FileTimes, Compare) {
  // The low half of b is 0 and its high half 1, so a comparison that began with the low halves
  // would put a after b.
  FILETIME a = ft(5), b = ft(0x100000000ULL), c = ft(5);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &c), 0);
}

TEST(PerformanceCounter, CountsMicrosecondsOfTheClock) {
  LARGE_INTEGER freq, c0, c1;
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  EXPECT_EQ(freq.QuadPart, 1000000);
  zrtest::ManualClockScope clock;
  QueryPerformanceCounter(&c0);
  clock.Advance(5);
  QueryPerformanceCounter(&c1);
  // At 1,000,000 counts a second, 5 ms are 5000 counts.
  EXPECT_EQ(c1.QuadPart - c0.QuadPart, 5000);
}

TEST(PerformanceCounter, RealClockNeverGoesBack) {
  LARGE_INTEGER a, b;
  QueryPerformanceCounter(&a);
  QueryPerformanceCounter(&b);
  // Two quick reads may be equal, so only a step back is a failure.
  EXPECT_GE(b.QuadPart, a.QuadPart);
  ULONGLONG t0 = GetTickCount64();
  EXPECT_GE(GetTickCount64(), t0);
}

TEST(CTime, TimeAndBrokenDownTimeOnTheManualClock) {
  zrtest::ManualClockScope clock(kStart100ns, 120);
  __time64_t t = 0;
  EXPECT_EQ(_time64(&t), kStartSecs);
  EXPECT_EQ(t, kStartSecs);
  EXPECT_EQ(_time64(nullptr), kStartSecs);

  struct tm g, l;
  ASSERT_EQ(_gmtime64_s(&g, &t), 0);
  // tm_year counts from 1900 and tm_mon from 0, so January 2026 is 126 and 0.
  EXPECT_EQ(g.tm_year, 126);
  EXPECT_EQ(g.tm_mon, 0);
  EXPECT_EQ(g.tm_mday, 1);
  EXPECT_EQ(g.tm_hour, 0);
  EXPECT_EQ(g.tm_wday, 4);
  EXPECT_EQ(g.tm_yday, 0);
  ASSERT_EQ(_localtime64_s(&l, &t), 0);
  // The manual clock's 120 minutes move midnight to 02:00. It is a plain offset, so no daylight
  // saving is reported.
  EXPECT_EQ(l.tm_hour, 2);
  EXPECT_EQ(l.tm_isdst, 0);

  // Back again: local time with the offset, and UTC.
  EXPECT_EQ(_mktime64(&l), kStartSecs);
  EXPECT_EQ(_mkgmtime64(&g), kStartSecs);

  clock.Advance(86400 * 1000);
  EXPECT_EQ(_time64(nullptr), kStartSecs + 86400);
}

TEST(CTime, NormalisesOutOfRangeFields) {
  struct tm in = {};
  in.tm_year = 124;
  in.tm_mon = 1;
  in.tm_mday = 30;  // 2024-02-30 is 2024-03-01
  in.tm_hour = 25;  // ... plus a day and an hour
  __time64_t t = _mkgmtime64(&in);
  // 1709254800 is 2024-03-01 01:00 UTC, and the 24 extra hours add a day. The call also rewrites
  // the fields: Saturday 2 March, day 31 + 29 + 1 = 61 counted from 0.
  EXPECT_EQ(t, 1709254800 + 86400);
  EXPECT_EQ(in.tm_mon, 2);
  EXPECT_EQ(in.tm_mday, 2);
  EXPECT_EQ(in.tm_hour, 1);
  EXPECT_EQ(in.tm_wday, 6);
  EXPECT_EQ(in.tm_yday, 61);
}

TEST(CTime, RejectsTimesOutsideTheRange) {
  struct tm out;
  __time64_t negative = -1, tooLate = _MAX__TIME64_T + 1, last = _MAX__TIME64_T;
  EXPECT_EQ(_gmtime64_s(&out, &negative), EINVAL);
  // A refused time still writes the output, with -1 in its fields.
  EXPECT_EQ(out.tm_year, -1);
  EXPECT_EQ(out.tm_mday, -1);
  EXPECT_EQ(_localtime64_s(&out, &tooLate), EINVAL);
  EXPECT_EQ(_gmtime64_s(nullptr, &last), EINVAL);
  ASSERT_EQ(_gmtime64_s(&out, &last), 0);
  // 3001-01-01 07:59:59 UTC
  EXPECT_EQ(out.tm_year, 1101);
  EXPECT_EQ(out.tm_mon, 0);
  EXPECT_EQ(out.tm_mday, 1);
  EXPECT_EQ(out.tm_hour, 7);
  EXPECT_EQ(out.tm_sec, 59);
  struct tm early = {};
  // 1969 lies before the epoch, so the conversion answers -1.
  early.tm_year = 69;
  early.tm_mday = 1;
  EXPECT_EQ(_mkgmtime64(&early), -1);
}

TEST(RealClock, FollowsTheSystemTimeZone) {
  // POSIX offsets count westward, so CET-1 is one hour ahead of UTC. Summer time runs from the
  // last Sunday of March to the last Sunday of October, ending at 03:00.
  TzScope tz("CET-1CEST,M3.5.0,M10.5.0/3");
  ASSERT_FALSE(win32::CurrentClock().IsManual());
  // Winter: +60 minutes; summer: +120.
  const int64_t winter = 1736942400;  // 2025-01-15 12:00 UTC
  const int64_t summer = 1752580800;  // 2025-07-15 12:00 UTC
  auto at = [](int64_t secs) { return secs * 10000000 + win32::kUnixEpochAs100ns; };
  EXPECT_EQ(win32::CurrentClock().UtcOffsetMinutes(at(winter)), 60);
  EXPECT_EQ(win32::CurrentClock().UtcOffsetMinutes(at(summer)), 120);

  struct tm l;
  __time64_t t = summer;
  ASSERT_EQ(_localtime64_s(&l, &t), 0);
  EXPECT_EQ(l.tm_hour, 14);
  EXPECT_EQ(l.tm_isdst, 1);
  // With -1 _mktime64 has to find out for itself whether summer time applies.
  l.tm_isdst = -1;
  EXPECT_EQ(_mktime64(&l), summer);
  t = winter;
  ASSERT_EQ(_localtime64_s(&l, &t), 0);
  EXPECT_EQ(l.tm_hour, 13);
  EXPECT_EQ(l.tm_isdst, 0);

  SYSTEMTIME st, utc;
  GetLocalTime(&st);
  GetSystemTime(&utc);
  // Adding 24 handles the change of day: 00 local and 23 UTC give (0 - 23 + 24) % 24 = 1. Either 1
  // or 2 is right, depending on the season of the run.
  int diff = (st.wHour - utc.wHour + 24) % 24;
  EXPECT_TRUE(diff == 1 || diff == 2) << diff;
}

}  // namespace
