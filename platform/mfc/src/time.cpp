// CTime and CTimeSpan.
#include <afx.h>

#include <string>

namespace {

// Converts between 64-bit times, calendar fields and text. The SYSTEMTIME and FILETIME
// constructors end in the one that takes calendar fields, which reads them as local time; the
// getters and Format go back through LocalParts, while FormatGmt works in UTC. Both CTime
// formatters fill a struct tm and pass it to Expand, whereas CTimeSpan::Format has a smaller loop
// of its own. Bad arguments mostly end in an exception, but a few conversions report failure by a
// null, a false or a zero time.
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The width is a minimum padded with zeros: 5 at width 2 gives "05", and with trim set just "5".
// Longer values are not cut.
void Number(std::string& out, long long v, int width, bool trim) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%0*lld", trim ? 1 : width, v);
  out += buf;
}

// Expands a strftime-style format; offsetSeconds is the distance of tm from UTC.
std::string Expand(const char* f, const struct tm& t, long long offsetSeconds, bool gmt) {
  std::string out;
  while (*f) {
    if (*f != '%') {
      out.push_back(*f++);
      continue;
    }
    ++f;
    bool alt = false;
    // The # flag drops leading zeros from numbers and selects the long form of %c and %x; codes
    // that ignore it still consume it.
    if (*f == '#') {
      alt = true;
      ++f;
    }
    char c = *f;
    // A percent sign at the very end, with or without #, produces no output.
    if (!c) break;
    ++f;
    // Maps the 24-hour clock to 12 hours: 0 and 12 give 12, 13 gives 1.
    int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    switch (c) {
      case 'a': out.append(kDays[t.tm_wday % 7], 3); break;
      case 'A': out += kDays[t.tm_wday % 7]; break;
      case 'b':
      case 'h': out.append(kMonths[t.tm_mon % 12], 3); break;
      case 'B': out += kMonths[t.tm_mon % 12]; break;
      // Composite codes recurse with the same fields. Their inner formats use simple codes only,
      // so the recursion goes one level deep.
      case 'c': out += alt ? Expand("%A, %B %#d, %Y, %H:%M:%S", t, offsetSeconds, gmt) : Expand("%m/%d/%y %H:%M:%S", t, offsetSeconds, gmt); break;
      case 'x': out += alt ? Expand("%A, %B %#d, %Y", t, offsetSeconds, gmt) : Expand("%m/%d/%y", t, offsetSeconds, gmt); break;
      case 'X':
      case 'T': out += Expand("%H:%M:%S", t, offsetSeconds, gmt); break;
      case 'D': out += Expand("%m/%d/%y", t, offsetSeconds, gmt); break;
      case 'F': out += Expand("%Y-%m-%d", t, offsetSeconds, gmt); break;
      case 'R': out += Expand("%H:%M", t, offsetSeconds, gmt); break;
      case 'd': Number(out, t.tm_mday, 2, alt); break;
      case 'e': {
        char buf[8];
        std::snprintf(buf, sizeof(buf), alt ? "%d" : "%2d", t.tm_mday);
        out += buf;
        break;
      }
      case 'H': Number(out, t.tm_hour, 2, alt); break;
      case 'I': Number(out, hour12, 2, alt); break;
      case 'j': Number(out, t.tm_yday + 1, 3, alt); break;
      case 'm': Number(out, t.tm_mon + 1, 2, alt); break;
      case 'M': Number(out, t.tm_min, 2, alt); break;
      case 'S': Number(out, t.tm_sec, 2, alt); break;
      case 'p': out += t.tm_hour < 12 ? "AM" : "PM"; break;
      // Weeks start on Sunday and days before the first Sunday are week 0. If 1 January is a
      // Wednesday, (0 + 7 - 3) / 7 is 0; the Sunday after it, day 4, gives (4 + 7 - 0) / 7 = 1.
      case 'U': Number(out, (t.tm_yday + 7 - t.tm_wday) / 7, 2, alt); break;
      // The same count with weeks starting on Monday: (tm_wday + 6) % 7 turns Monday into 0 and
      // Sunday into 6.
      case 'W': Number(out, (t.tm_yday + 7 - (t.tm_wday + 6) % 7) / 7, 2, alt); break;
      case 'w': Number(out, t.tm_wday, 1, alt); break;
      case 'u': Number(out, t.tm_wday == 0 ? 7 : t.tm_wday, 1, alt); break;
      case 'y': Number(out, (t.tm_year + 1900) % 100, 2, alt); break;
      case 'Y': Number(out, t.tm_year + 1900, 4, alt); break;
      case 'z':
      case 'Z': {
        // The sign is printed apart from the digits, so hours and minutes are taken from the
        // absolute value: -12600 seconds is -210 minutes and %z prints -0330.
        long long m = offsetSeconds / 60;
        char buf[24];
        if (c == 'Z' && gmt) {
          out += "UTC";
        } else if (c == 'Z') {
          std::snprintf(buf, sizeof(buf), "UTC%c%02lld:%02lld", m < 0 ? '-' : '+', (m < 0 ? -m : m) / 60, (m < 0 ? -m : m) % 60);
          out += buf;
        } else {
          std::snprintf(buf, sizeof(buf), "%c%02lld%02lld", m < 0 ? '-' : '+', (m < 0 ? -m : m) / 60, (m < 0 ? -m : m) % 60);
          out += buf;
        }
        break;
      }
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '%': out.push_back('%'); break;
      default:
        // Unknown codes are copied through with their percent sign, but a # between them is lost.
        out.push_back('%');
        out.push_back(c);
        break;
    }
  }
  return out;
}

}  // namespace

CString CTimeSpan::Format(LPCSTR format) const {
  if (!format) AfxThrowInvalidArgException();
  std::string out;
  for (const char* f = format; *f; ++f) {
    // Unlike Expand, a percent sign that ends the format is copied as it stands.
    if (*f != '%' || !f[1]) {
      out.push_back(*f);
      continue;
    }
    char buf[32];
    switch (*++f) {
      case 'D': std::snprintf(buf, sizeof(buf), "%lld", (long long)GetDays()); out += buf; break;
      case 'H': std::snprintf(buf, sizeof(buf), "%02d", int(GetHours())); out += buf; break;
      case 'M': std::snprintf(buf, sizeof(buf), "%02d", int(GetMinutes())); out += buf; break;
      case 'S': std::snprintf(buf, sizeof(buf), "%02d", int(GetSeconds())); out += buf; break;
      case '%': out.push_back('%'); break;
      default:
        out.push_back('%');
        out.push_back(*f);
        break;
    }
  }
  return CString(out.c_str());
}

CTime CTime::GetCurrentTime() { return CTime(_time64(nullptr)); }

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int nDST) {
  // Only the range of each single field is checked here. A day past the end of its month passes,
  // and _mktime64 carries it over: 31 April becomes 1 May.
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    AfxThrowInvalidArgException();
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative value lets the runtime decide whether daylight saving applies; zero means standard
  // time and a positive value daylight time.
  t.tm_isdst = nDST;
  m_time = _mktime64(&t);
  // _mktime64 reports a time it cannot represent as -1.
  if (m_time == -1) AfxThrowInvalidArgException();
}

CTime::CTime(const SYSTEMTIME& st, int nDST) {
  // A year before 1900, as in a zeroed structure, gives time 0 instead of the exception that other
  // bad fields raise.
  if (st.wYear < 1900) {
    m_time = 0;
    return;
  }
  *this = CTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST);
}

CTime::CTime(const FILETIME& ft, int nDST) {
  FILETIME local;
  SYSTEMTIME st;
  // The file time is moved to local time first because the SYSTEMTIME constructor reads its fields
  // as local.
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) {
    m_time = 0;
    return;
  }
  *this = CTime(st, nDST);
}

struct tm* CTime::GetGmtTm(struct tm* out) const {
  // A null buffer throws, but a time that cannot be converted returns null, so callers have to
  // test the result.
  if (!out) AfxThrowInvalidArgException();
  return _gmtime64_s(out, &m_time) == 0 ? out : nullptr;
}

struct tm* CTime::GetLocalTm(struct tm* out) const {
  if (!out) AfxThrowInvalidArgException();
  return _localtime64_s(out, &m_time) == 0 ? out : nullptr;
}

bool CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  struct tm t;
  // On failure st is left untouched.
  if (!GetLocalTm(&t)) return false;
  st.wYear = WORD(t.tm_year + 1900);
  st.wMonth = WORD(t.tm_mon + 1);
  st.wDayOfWeek = WORD(t.tm_wday);
  st.wDay = WORD(t.tm_mday);
  st.wHour = WORD(t.tm_hour);
  st.wMinute = WORD(t.tm_min);
  st.wSecond = WORD(t.tm_sec);
  st.wMilliseconds = 0;
  return true;
}

namespace {

// Throws where GetLocalTm would return null, so the getters below need no failure value. Each
// getter call converts the time anew.
struct tm LocalParts(__time64_t time) {
  struct tm t;
  if (_localtime64_s(&t, &time) != 0) AfxThrowInvalidArgException();
  return t;
}

}  // namespace

int CTime::GetYear() const { return LocalParts(m_time).tm_year + 1900; }
int CTime::GetMonth() const { return LocalParts(m_time).tm_mon + 1; }
int CTime::GetDay() const { return LocalParts(m_time).tm_mday; }
int CTime::GetHour() const { return LocalParts(m_time).tm_hour; }
int CTime::GetMinute() const { return LocalParts(m_time).tm_min; }
int CTime::GetSecond() const { return LocalParts(m_time).tm_sec; }
// Counts from Sunday = 1 to Saturday = 7, one more than tm_wday.
int CTime::GetDayOfWeek() const { return LocalParts(m_time).tm_wday + 1; }

CString CTime::Format(LPCSTR format) const {
  if (!format) AfxThrowInvalidArgException();
  struct tm t = LocalParts(m_time);
  // _mkgmtime64 may rewrite the structure it is given, so it works on a copy and t stays as Expand
  // needs it.
  struct tm copy = t;
  // Reading the local fields as if they were UTC and subtracting the real time leaves the zone
  // offset, daylight saving included: two hours ahead of UTC gives 7200.
  long long offset = (long long)(_mkgmtime64(&copy) - m_time);
  return CString(Expand(format, t, offset, false).c_str());
}

CString CTime::FormatGmt(LPCSTR format) const {
  if (!format) AfxThrowInvalidArgException();
  struct tm t;
  if (_gmtime64_s(&t, &m_time) != 0) AfxThrowInvalidArgException();
  return CString(Expand(format, t, 0, true).c_str());
}

// Archived as a LONGLONG; the reading operator must use the same type or the data after it would
// be read from the wrong place.
CArchive& operator<<(CArchive& ar, CTime t) { return ar << LONGLONG(t.GetTime()); }
CArchive& operator>>(CArchive& ar, CTime& t) {
  LONGLONG v;
  ar >> v;
  t = CTime(v);
  return ar;
}
CArchive& operator<<(CArchive& ar, CTimeSpan s) { return ar << LONGLONG(s.GetTimeSpan()); }
CArchive& operator>>(CArchive& ar, CTimeSpan& s) {
  LONGLONG v;
  ar >> v;
  s = CTimeSpan(v);
  return ar;
}
