// CTime (seconds since 1970-01-01 UTC, 64-bit) and CTimeSpan, on the platform clock.
#pragma once

#include <ctime>

#include <afxarchive.h>
#include <afxstr.h>

class CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(__time64_t seconds) : m_timeSpan(seconds) {}
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : m_timeSpan(((LONGLONG(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

  LONGLONG GetDays() const { return m_timeSpan / 86400; }
  LONGLONG GetTotalHours() const { return m_timeSpan / 3600; }
  LONG GetHours() const { return LONG(GetTotalHours() - GetDays() * 24); }
  LONGLONG GetTotalMinutes() const { return m_timeSpan / 60; }
  LONG GetMinutes() const { return LONG(GetTotalMinutes() - GetTotalHours() * 60); }
  LONGLONG GetTotalSeconds() const { return m_timeSpan; }
  LONG GetSeconds() const { return LONG(GetTotalSeconds() - GetTotalMinutes() * 60); }
  __time64_t GetTimeSpan() const { return m_timeSpan; }

  // %D days, %H hours (00-23), %M minutes (00-59), %S seconds (00-59), %% a percent sign.
  CString Format(LPCSTR format) const;

  CTimeSpan operator+(CTimeSpan s) const { return CTimeSpan(m_timeSpan + s.m_timeSpan); }
  CTimeSpan operator-(CTimeSpan s) const { return CTimeSpan(m_timeSpan - s.m_timeSpan); }
  CTimeSpan& operator+=(CTimeSpan s) {
    m_timeSpan += s.m_timeSpan;
    return *this;
  }
  CTimeSpan& operator-=(CTimeSpan s) {
    m_timeSpan -= s.m_timeSpan;
    return *this;
  }
  bool operator==(CTimeSpan s) const { return m_timeSpan == s.m_timeSpan; }
  bool operator!=(CTimeSpan s) const { return m_timeSpan != s.m_timeSpan; }
  bool operator<(CTimeSpan s) const { return m_timeSpan < s.m_timeSpan; }
  bool operator>(CTimeSpan s) const { return m_timeSpan > s.m_timeSpan; }
  bool operator<=(CTimeSpan s) const { return m_timeSpan <= s.m_timeSpan; }
  bool operator>=(CTimeSpan s) const { return m_timeSpan >= s.m_timeSpan; }

 private:
  __time64_t m_timeSpan = 0;
};

class CTime {
 public:
  // Now, from the platform clock (seconds; the fraction dropped).
  static CTime GetCurrentTime();

  CTime() = default;
  CTime(__time64_t time) : m_time(time) {}
  // Local date and time parts; nDST < 0 lets the system decide daylight saving time. Parts out
  // of range (year before 1900, month 1-12, day 1-31, hour 0-23, minute and second 0-59)
  // throw CInvalidArgException.
  CTime(int year, int month, int day, int hour, int minute, int second, int nDST = -1);
  // A local SYSTEMTIME; a year before 1900 gives time 0.
  CTime(const SYSTEMTIME& st, int nDST = -1);
  // A UTC FILETIME, taken to local time and then as a local SYSTEMTIME.
  CTime(const FILETIME& ft, int nDST = -1);

  __time64_t GetTime() const { return m_time; }
  // Null when the time cannot be split.
  struct tm* GetGmtTm(struct tm* out) const;
  struct tm* GetLocalTm(struct tm* out) const;
  bool GetAsSystemTime(SYSTEMTIME& st) const;

  // Parts in local time; GetDayOfWeek answers 1 for Sunday to 7 for Saturday.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;

  // strftime codes as the Windows C library has them (C locale names), '#' dropping leading
  // zeros (%#d, %#H ...) and choosing the long forms of %#c and %#x.
  CString Format(LPCSTR format) const;
  CString FormatGmt(LPCSTR format) const;

  CTimeSpan operator-(CTime t) const { return CTimeSpan(m_time - t.m_time); }
  CTime operator-(CTimeSpan s) const { return CTime(m_time - s.GetTimeSpan()); }
  CTime operator+(CTimeSpan s) const { return CTime(m_time + s.GetTimeSpan()); }
  CTime& operator+=(CTimeSpan s) {
    m_time += s.GetTimeSpan();
    return *this;
  }
  CTime& operator-=(CTimeSpan s) {
    m_time -= s.GetTimeSpan();
    return *this;
  }
  bool operator==(CTime t) const { return m_time == t.m_time; }
  bool operator!=(CTime t) const { return m_time != t.m_time; }
  bool operator<(CTime t) const { return m_time < t.m_time; }
  bool operator>(CTime t) const { return m_time > t.m_time; }
  bool operator<=(CTime t) const { return m_time <= t.m_time; }
  bool operator>=(CTime t) const { return m_time >= t.m_time; }

 private:
  __time64_t m_time = 0;
};

// Archive form: the 64-bit second count, little-endian.
CArchive& operator<<(CArchive& ar, CTime t);
CArchive& operator>>(CArchive& ar, CTime& t);
CArchive& operator<<(CArchive& ar, CTimeSpan s);
CArchive& operator>>(CArchive& ar, CTimeSpan& s);
