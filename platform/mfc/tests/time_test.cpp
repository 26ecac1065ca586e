/*
 * Checks CTime and CTimeSpan: conversion to and from calendar parts, formatting, arithmetic and
 * the archived form. Where local time matters, a ManualClockScope fixes the current time and the
 * UTC offset in minutes, so results do not depend on the machine. CTime holds UTC seconds, and the
 * offset comes in when parts are read, built or formatted.
 */
#include <afx.h>

#include <gtest/gtest.h>
#include <zr_test.h>

#include <vector>

namespace {

// 2026-01-01 00:00:00 UTC as a Unix time.
constexpr __time64_t kNewYear2026 = 1767225600;

TEST(Time, NowAndPartsFollowTheClock) {
  // The clock is set as a FILETIME, in 100 ns steps since 1601: 134116992000000000 / 10000000 -
  // 11644473600 = 1767225600, the constant above.
  zrtest::ManualClockScope clock(134116992000000000LL, 60);  // UTC+1
  CTime now = CTime::GetCurrentTime();
  EXPECT_EQ(now.GetTime(), kNewYear2026);
  EXPECT_EQ(now.GetYear(), 2026);
  EXPECT_EQ(now.GetMonth(), 1);
  EXPECT_EQ(now.GetDay(), 1);
  EXPECT_EQ(now.GetHour(), 1);  // local time
  EXPECT_EQ(now.GetMinute(), 0);
  // CTime counts Sunday as 1, whereas wDayOfWeek in SYSTEMTIME counts it as 0; Saturday is
  // therefore 6 in the next test.
  EXPECT_EQ(now.GetDayOfWeek(), 5);  // Thursday
  // The clock advances in milliseconds, so this is 90 seconds.
  clock.Advance(90 * 1000);
  EXPECT_EQ(CTime::GetCurrentTime() - now, CTimeSpan(90));
}

TEST(Time, FromPartsSystemTimeAndFileTime) {
  zrtest::ManualClockScope clock(134116992000000000LL, 120);
  CTime t(2026, 3, 14, 15, 9, 26);
  // 31 + 28 + 13 = 72 whole days have passed since New Year. The parts are local time at UTC+2, so
  // 15:00 is 13:00 UTC.
  EXPECT_EQ(t.GetTime(), kNewYear2026 + (31 + 28 + 13) * 86400LL + (15 - 2) * 3600 + 9 * 60 + 26);
  SYSTEMTIME st;
  ASSERT_TRUE(t.GetAsSystemTime(st));
  EXPECT_EQ(st.wYear, 2026);
  EXPECT_EQ(st.wMonth, 3);
  EXPECT_EQ(st.wDay, 14);
  EXPECT_EQ(st.wHour, 15);
  EXPECT_EQ(st.wDayOfWeek, 6);
  EXPECT_EQ(CTime(st), t);
  // A date in 1601 gives time 0 and does not throw, unlike the month 13 below.
  SYSTEMTIME old = {1601, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(CTime(old).GetTime(), 0);
  // A UTC FILETIME: 2026-01-01 00:00:00 UTC.
  FILETIME ft;
  ft.dwLowDateTime = DWORD(134116992000000000ULL & 0xFFFFFFFF);
  ft.dwHighDateTime = DWORD(134116992000000000ULL >> 32);
  // A FILETIME is UTC, so the two-hour offset must not shift it.
  EXPECT_EQ(CTime(ft).GetTime(), kNewYear2026);

  bool thrown = false;
  try {
    CTime bad(2026, 13, 1, 0, 0, 0);
  } catch (CInvalidArgException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
}

TEST(Time, FormatCodes) {
  zrtest::ManualClockScope clock(134116992000000000LL, 0);
  CTime t(2026, 3, 5, 7, 8, 9);
  // '#' drops leading zeros, or gives the long date with %x. For 5 March, %j is 31 + 28 + 5 = 64,
  // padded to 064.
  struct Row {
    const char* format;
    const char* expected;
  } const rows[] = {
      {"%A, %B %d, %Y", "Thursday, March 05, 2026"},
      {"%a, %b %d, %y", "Thu, Mar 05, 26"},
      {"%#H-%M-%S", "7-08-09"},
      {"%#H-%M", "7-08"},
      {"%#I-%M-%S %p", "7-08-09 AM"},
      {"%#I-%M %p", "7-08 AM"},
      {"%H:%M:%S", "07:08:09"},
      {"%#d.%#m.%Y", "5.3.2026"},
      {"%j %U %W %w", "064 09 09 4"},
      {"%c", "03/05/26 07:08:09"},
      {"%x|%X", "03/05/26|07:08:09"},
      {"%#x", "Thursday, March 5, 2026"},
      {"%I %p", "07 AM"},
      {"100%%", "100%"},
      {"%z", "+0000"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(t.Format(r.format), r.expected) << r.format;
  }
  CTime evening(2026, 12, 31, 23, 0, 0);
  EXPECT_EQ(evening.Format("%#I %p %A"), "11 PM Thursday");
  CTime noon(2026, 1, 1, 12, 0, 0);
  EXPECT_EQ(noon.Format("%I %p"), "12 PM");
}

TEST(Time, FormatGmtAndLocalOffset) {
  zrtest::ManualClockScope clock(134116992000000000LL, -300);  // UTC-5
  CTime t(kNewYear2026);
  EXPECT_EQ(t.FormatGmt("%Y-%m-%d %H:%M %Z"), "2026-01-01 00:00 UTC");
  // Midnight UTC less five hours falls on the evening before, in the old year.
  EXPECT_EQ(t.Format("%Y-%m-%d %H:%M %z"), "2025-12-31 19:00 -0500");
}

TEST(TimeSpan, PartsFormatAndArithmetic) {
  CTimeSpan s(3, 4, 5, 6);
  EXPECT_EQ(s.GetDays(), 3);
  EXPECT_EQ(s.GetHours(), 4);
  EXPECT_EQ(s.GetMinutes(), 5);
  EXPECT_EQ(s.GetSeconds(), 6);
  // The totals count the whole span, 3 * 24 + 4 = 76 hours, while GetHours gives what is left
  // after whole days.
  EXPECT_EQ(s.GetTotalHours(), 76);
  EXPECT_EQ(s.GetTotalMinutes(), 76 * 60 + 5);
  EXPECT_EQ(s.GetTotalSeconds(), (76 * 60 + 5) * 60 + 6);
  EXPECT_EQ(s.Format("%D days %H:%M:%S %%"), "3 days 04:05:06 %");
  CTime t(1000);
  EXPECT_EQ((t + CTimeSpan(60)).GetTime(), 1060);
  EXPECT_EQ((t - CTimeSpan(60)).GetTime(), 940);
  CTime u = t;
  u += CTimeSpan(5);
  EXPECT_TRUE(u > t);
  EXPECT_TRUE(t <= u);
  EXPECT_TRUE(t != u);
  u -= CTimeSpan(5);
  EXPECT_TRUE(u == t);
  EXPECT_TRUE(CTimeSpan(1) < CTimeSpan(2));
}

TEST(Time, ArchiveFormIs64BitSeconds) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar << CTime(kNewYear2026) << CTimeSpan(-1);
  }
  // Two values of 8 bytes each. The archive's scope has ended, so its buffer has been flushed into
  // the file.
  ASSERT_EQ(file.GetLength(), 16u);
  file.SeekToBegin();
  BYTE bytes[16];
  file.Read(bytes, 16);
  // Little-endian: 0x6955B900 is 1767225600, and -1 fills its eight bytes with 0xFF.
  const BYTE expected[16] = {0x00, 0xB9, 0x55, 0x69, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + 16), std::vector<BYTE>(expected, expected + 16));
  file.SeekToBegin();
  CArchive ar(&file, CArchive::load);
  CTime t;
  CTimeSpan s;
  ar >> t >> s;
  EXPECT_EQ(t.GetTime(), kNewYear2026);
  EXPECT_EQ(s.GetTotalSeconds(), -1);
}

}  // namespace
