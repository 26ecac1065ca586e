// VariantChangeType(Ex) and the variant-time functions.
//
// Exact values (integers, currency, decimal, numbers in text) travel as a decimal digit string
// with a power-of-ten exponent, so that rounding (half to even, as Automation does) and range
// checks are exact; R4, R8 and DATE travel as double.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "com_internal.h"
#include "variant_internal.h"

namespace {

// Converts a VARIANT from one type to another and translates between DATE values and calendar
// fields. VariantChangeTypeEx resolves a reference, lets Convert build the result in a fresh
// local, and replaces the destination only when that has succeeded. Convert settles empty, null,
// same-type and object cases itself and hands the rest to ToText or ToNumeric, which read most
// sources through NumberOf as either an Exact or a double. The helpers write to uninitialised
// output, so they call VariantInit on it and never VariantClear. The calendar functions also serve
// the two system-time functions at the end.
typedef __int128 i128;
typedef unsigned __int128 u128;

// ---- exact decimal values ----

struct Exact {
  bool neg = false;
  std::string digits;  // no leading zeros; empty for zero
  // The form is not unique: 12.5 may be digits 125 with exp -1 or digits 1250 with exp -2. Zero
  // has exp 0 and no sign.
  int exp = 0;         // value = digits * 10^exp
};

// Gives zero a single form, so that an empty digit string is a sufficient test for it: "-0.00"
// loses its digits, its sign and its exponent.
void Normalize(Exact& e) {
  size_t k = e.digits.find_first_not_of('0');
  e.digits = k == std::string::npos ? std::string() : e.digits.substr(k);
  if (e.digits.empty()) {
    e.neg = false;
    e.exp = 0;
  }
}

Exact FromU128(u128 v, bool neg) {
  Exact e;
  while (v) {
    // Digits come out lowest first, so each one is put in front; zero yields no digits at all.
    e.digits.insert(e.digits.begin(), char('0' + int(v % 10)));
    v /= 10;
  }
  e.neg = neg && !e.digits.empty();
  return e;
}

// Adding 1 before negating avoids overflow at the lowest i128, which has no positive counterpart.
// For -5 this gives -(-4) = 4, then 4 + 1 = 5.
Exact FromInt(i128 v) { return v < 0 ? FromU128(u128(-(v + 1)) + 1, true) : FromU128(u128(v), false); }

// The integer digits of d with its last `drop` digits rounded off (half to even).
std::string RoundOff(const std::string& d, size_t drop) {
  if (drop == 0) return d;
  std::string head, tail;
  if (drop >= d.size()) {
    // When every digit is dropped, the tail is padded to its true place value: "7" with drop 3
    // becomes "007", whose leading 0 rounds down. The empty result stands for zero.
    tail = std::string(drop - d.size(), '0') + d;
  } else {
    head = d.substr(0, d.size() - drop);
    tail = d.substr(d.size() - drop);
  }
  bool up = false;
  if (tail[0] > '5') {
    up = true;
  } else if (tail[0] == '5') {
    // A 5 followed by any non-zero digit is above the half and rounds up whatever the head is.
    up = tail.find_first_not_of('0', 1) != std::string::npos;
    // "25" with drop 1 stays at "2", while "35" goes to "4". An empty head counts as zero, which
    // is even.
    if (!up) up = !head.empty() && ((head.back() - '0') & 1);  // a tie goes to the even neighbour
  }
  if (up) {
    // The carry runs left through the nines: "999" with drop 1 has head "99", which turns into
    // "00" and then gets a leading 1 to make "100".
    int i = int(head.size()) - 1;
    while (i >= 0 && head[size_t(i)] == '9') head[size_t(i--)] = '0';
    if (i < 0)
      head.insert(head.begin(), '1');
    else
      ++head[size_t(i)];
  }
  return head;
}

// The integer nearest to e (ties to even), if it lies in [lo, hi].
bool ToInteger(const Exact& e, i128 lo, i128 hi, i128* out) {
  std::string d;
  if (e.digits.empty()) {
    d = "";
  } else if (e.exp >= 0) {
    // Stops a huge exponent such as 1e100000 from building an enormous string; the result could
    // not fit anyway.
    if (e.digits.size() + size_t(e.exp) > 40) return false;
    d = e.digits + std::string(size_t(e.exp), '0');
  } else {
    d = RoundOff(e.digits, size_t(-e.exp));
  }
  size_t k = d.find_first_not_of('0');
  d = k == std::string::npos ? std::string() : d.substr(k);
  // 2^64 has 20 digits, so a longer number is out of range, and 20 digits can't overflow the
  // 128-bit sum below.
  if (d.size() > 20) return false;
  u128 mag = 0;
  for (char c : d) mag = mag * 10 + u128(c - '0');
  if (mag > (u128(1) << 64)) return false;
  i128 v = e.neg ? -i128(mag) : i128(mag);
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

double ToDouble(const Exact& e) {
  if (e.digits.empty()) return 0.0;
  // The text has no decimal point, so strtod reads it alike in every locale. A value too large
  // comes back as infinity, which callers must check for.
  std::string text = (e.neg ? "-" : "") + e.digits + "e" + std::to_string(e.exp);
  return std::strtod(text.c_str(), nullptr);
}

// Up to `sig` significant digits of a finite double.
Exact FromDouble(double x, int sig) {
  char buf[64];
  // The precision counts digits after the point, hence sig - 1. For 1.5 and sig 7 the text is
  // "1.500000e+00": digits 1500000 with exp -6, stripped below to 15 with exp -1.
  std::snprintf(buf, sizeof buf, "%.*e", sig - 1, x);
  Exact e;
  const char* p = buf;
  if (*p == '-') {
    e.neg = true;
    ++p;
  }
  int fraction = 0;
  bool afterPoint = false;
  for (; *p && *p != 'e'; ++p) {
    if (*p == '.') {
      afterPoint = true;
    } else {
      e.digits += *p;
      if (afterPoint) ++fraction;
    }
  }
  e.exp = (*p == 'e' ? std::atoi(p + 1) : 0) - fraction;
  while (e.digits.size() > 1 && e.digits.back() == '0') {  // no false precision
    e.digits.pop_back();
    ++e.exp;
  }
  Normalize(e);
  return e;
}

bool ToDecimal(const Exact& in, DECIMAL* out) {
  std::string d = in.digits;
  // Fractional digits map straight to the scale, trailing zeros included: "12.50" is stored as
  // 1250 with scale 2. A positive exponent is written out as zeros instead, since a scale can't be
  // negative.
  int scale = -in.exp;
  if (scale < 0) {
    if (d.size() + size_t(-scale) > 40) return false;
    d += std::string(size_t(-scale), '0');
    scale = 0;
  }
  if (scale > 28) {
    d = RoundOff(d, size_t(scale - 28));
    scale = 28;
  }
  const u128 max96 = (u128(1) << 96) - 1;
  for (;;) {
    size_t k = d.find_first_not_of('0');
    d = k == std::string::npos ? std::string() : d.substr(k);
    // The largest 96-bit number has 29 digits; testing the length first keeps the sum below from
    // overflowing.
    bool fits = d.size() <= 29;
    u128 mag = 0;
    if (fits) {
      for (char c : d) mag = mag * 10 + u128(c - '0');
      fits = mag <= max96;
    }
    if (fits) {
      DECIMAL r{};
      r.Lo64 = uint64_t(mag);
      r.Hi32 = ULONG(mag >> 64);
      r.scale = BYTE(scale);
      // A negative value that was rounded away to zero loses its sign.
      r.sign = in.neg && mag ? DECIMAL_NEG : 0;
      *out = r;
      return true;
    }
    // With no fractional digits left to give up, the whole part itself is too large.
    if (scale == 0) return false;
    d = RoundOff(d, 1);
    --scale;
  }
}

bool FromDecimal(const DECIMAL& d, Exact* out) {
  if (d.scale > 28) return false;
  u128 mag = (u128(d.Hi32) << 64) | u128(d.Lo64);
  *out = FromU128(mag, (d.sign & DECIMAL_NEG) != 0);
  // Zero must keep exp 0, as Normalize would leave it.
  if (!out->digits.empty()) out->exp = -int(d.scale);
  return true;
}

// Widens char by char, which is enough because the text passed in is ASCII produced by the
// formatters here.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Plain decimal notation, no exponent, no trailing fractional zeros.
std::string FormatExact(const Exact& e) {
  if (e.digits.empty()) return "0";
  std::string s;
  if (e.exp >= 0) {
    s = e.digits + std::string(size_t(e.exp), '0');
  } else {
    size_t k = size_t(-e.exp);
    // Leading zeros guarantee at least one digit before the point: digits 5 with exp -3 become
    // "0005", split into "0" and "005", giving "0.005".
    std::string d = e.digits.size() <= k ? std::string(k - e.digits.size() + 1, '0') + e.digits : e.digits;
    std::string whole = d.substr(0, d.size() - k), frac = d.substr(d.size() - k);
    size_t last = frac.find_last_not_of('0');
    s = whole + (last == std::string::npos ? "" : "." + frac.substr(0, last + 1));
  }
  return (e.neg ? "-" : "") + s;
}

// The C %G form with `sig` significant digits and an exponent of at least two digits.
std::string FormatDouble(double x, int sig) {
  if (std::isnan(x)) return "1.#QNAN";
  if (std::isinf(x)) return x < 0 ? "-1.#INF" : "1.#INF";
  // Also catches negative zero, which is printed without a sign.
  if (x == 0) return "0";
  Exact e = FromDouble(x, sig);
  // Taken after FromDouble has rounded, so a value that rounds up to the next power of ten is
  // judged by its new size: 9999999.6 with 7 digits becomes 1 with exp 7 and prints as "1E+07".
  int point = int(e.digits.size()) + e.exp - 1;  // decimal exponent of the first digit
  // Plain notation covers exponents from -4 up to sig - 1: 0.0001 stays plain, while 0.00001
  // becomes "1E-05".
  if (point < -5 + 1 || point >= sig) {
    std::string m = e.digits.substr(0, 1);
    std::string rest = e.digits.substr(1);
    size_t last = rest.find_last_not_of('0');
    if (last != std::string::npos) m += "." + rest.substr(0, last + 1);
    char ex[16];
    std::snprintf(ex, sizeof ex, "E%c%02d", point < 0 ? '-' : '+', point < 0 ? -point : point);
    return (e.neg ? "-" : "") + m + ex;
  }
  return FormatExact(e);
}

bool IsSpace(OLECHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0; }

// Narrows the caller's pointer and length without copying; a null pointer is fine as long as n is
// 0.
void Trim(const OLECHAR*& s, size_t& n) {
  while (n && IsSpace(*s)) {
    ++s;
    --n;
  }
  while (n && IsSpace(s[n - 1])) --n;
}

// A number in the invariant form: [+|-] digits [, digits...] [. digits] [(e|E|d|D) [+|-] digits].
bool ParseNumber(const OLECHAR* s, size_t n, Exact* out) {
  Trim(s, n);
  size_t i = 0;
  Exact e;
  if (i < n && (s[i] == '+' || s[i] == '-')) e.neg = s[i++] == '-';
  bool any = false;
  // A comma counts only after a digit and directly before another; group sizes are not checked, so
  // "1,2" reads as 12.
  for (; i < n; ++i) {
    if (s[i] >= '0' && s[i] <= '9') {
      e.digits += char(s[i]);
      any = true;
    } else if (s[i] == ',' && any && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9') {
      // a thousands separator
    } else {
      break;
    }
  }
  if (i < n && s[i] == '.') {
    for (++i; i < n && s[i] >= '0' && s[i] <= '9'; ++i) {
      e.digits += char(s[i]);
      // Each fractional digit joins the same digit string and lowers the exponent by one, so
      // nothing is rounded while reading.
      --e.exp;
      any = true;
    }
  }
  // Needs a digit on one side of the point: "5." and ".5" pass, "." does not.
  if (!any) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    ++i;
    bool negExp = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    if (i >= n || s[i] < '0' || s[i] > '9') return false;
    long x = 0;
    // The cap keeps a long run of exponent digits from overflowing; 100000 is already far beyond
    // every target type.
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) x = std::min(x * 10 + (s[i] - '0'), 100000L);
    e.exp += int(negExp ? -x : x);
  }
  if (i != n) return false;
  Normalize(e);
  *out = e;
  return true;
}

// ---- calendar ----

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and the leap
  // day falls at the very end.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down to the right
  // 400-year block.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Days from 1 March to the given date. For 1 April the month index is 1 and (153 + 2) / 5 = 31,
  // the length of March.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the number of days in 400 years, and the last term moves day 0 to 1970-01-01. That
  // date has era 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, working with the same 400-year blocks and March-based years; the last
// step adds the year back for January and February.
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The extra terms take out the leap days before dividing, so the last day of a leap cycle is not
  // pushed into the next year.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = int(yoe + era * 400 + (*m <= 2));
}

// Day 0 of the DATE type, which is -25569 on the 1970 scale.
const int64_t kDateEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be in 1 to 12, as it indexes the table; PartsToDate tests that earlier in
// the same condition.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool PartsToDate(int y, int mo, int d, int h, int mi, int s, DATE* out) {
  if (y < 100 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return false;
  // A whole number of days, negative before 1899-12-30. For 1899-12-29 18:00 it is -1 and the time
  // is 0.75, stored as -1.75.
  double days = double(DaysFromCivil(y, mo, d) - kDateEpoch);
  double time = (h * 3600 + mi * 60 + s) / 86400.0;
  // Before the epoch the day counts down while the time of day still counts up.
  *out = days >= 0 ? days + time : days - time;
  return true;
}

bool DateToParts(DATE v, SYSTEMTIME* st) {
  // Written as a negated range test so that NaN is refused too. The open bounds leave room for the
  // time of day on the first and last allowed dates.
  if (!(v > -657435.0 && v < 2958466.0)) return false;
  double days = std::trunc(v);
  // The fraction counts forward even for negative dates, so its absolute value is the time: -1.75
  // is day -1 at 18:00.
  int64_t secs = std::llround(std::fabs(v - days) * 86400.0);
  int64_t day = int64_t(days);
  // Rounding to whole seconds can reach a full day, as with 23:59:59.7; that is midnight of the
  // next day.
  if (secs >= 86400) {
    secs -= 86400;
    ++day;
  }
  int y, m, d;
  CivilFromDays(day + kDateEpoch, &y, &m, &d);
  // Needed after the carry above, which can push the last moment of 9999 into year 10000.
  if (y < 100 || y > 9999) return false;
  st->wYear = WORD(y);
  st->wMonth = WORD(m);
  st->wDay = WORD(d);
  st->wHour = WORD(secs / 3600);
  st->wMinute = WORD(secs / 60 % 60);
  st->wSecond = WORD(secs % 60);
  st->wMilliseconds = 0;
  int64_t z = day + kDateEpoch;  // 1970-01-01 was a Thursday
  // The remainder is negative before 1970, so 7 is added first. For day 0 of DATE, -25569 % 7 is
  // -5, and (-5 + 7 + 4) % 7 = 6, a Saturday.
  st->wDayOfWeek = WORD(((z % 7) + 7 + 4) % 7);
  return true;
}

// "MM/DD/YYYY", "HH:MM:SS" or both; the date is left out on day 0, the time at midnight.
bool FormatDate(DATE v, std::string* out) {
  SYSTEMTIME st;
  if (!DateToParts(v, &st)) return false;
  char date[32], time[32];
  std::snprintf(date, sizeof date, "%02u/%02u/%04u", st.wMonth, st.wDay, st.wYear);
  std::snprintf(time, sizeof time, "%02u:%02u:%02u", st.wHour, st.wMinute, st.wSecond);
  bool dayZero = st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30;
  bool midnight = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
  // Tested before midnight, so 0.0 prints as "00:00:00" rather than as a date.
  if (dayZero)
    *out = time;
  else if (midnight)
    *out = date;
  else
    *out = std::string(date) + " " + time;
  return true;
}

struct Scanner {
  const OLECHAR* s;
  size_t n, i = 0;
  bool Digits(int* v, int* count) {
    *v = 0;
    *count = 0;
    // Five digits at most, so the int can't overflow; further digits stay unread and make the
    // caller's next check fail. The count lets callers tell "0029" from "29".
    while (i < n && s[i] >= '0' && s[i] <= '9' && *count < 5) {
      *v = *v * 10 + (s[i++] - '0');
      ++*count;
    }
    return *count > 0;
  }
  bool Char(OLECHAR c) {
    if (i < n && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  void Spaces() {
    while (i < n && IsSpace(s[i])) ++i;
  }
  // Only the text is folded, so w must be lower case. This matches a prefix and moves i only on a
  // full match; callers check what follows.
  bool Word(const char* w) {  // without regard to case
    size_t k = 0;
    while (w[k] && i + k < n && (s[i + k] | 0x20) == w[k]) ++k;
    if (w[k]) return false;
    i += k;
    return true;
  }
};

// Dates "M/D/YYYY" or "YYYY-MM-DD", times "H:MM[:SS[.fff]]" with an optional AM/PM, or both
// (separated by blanks or 'T').
bool ParseDate(const OLECHAR* text, size_t len, DATE* out) {
  Trim(text, len);
  Scanner sc{text, len};
  // The defaults are day 0 at midnight, so a time alone yields just its fraction: "18:00" gives
  // 0.75.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, se = 0;
  bool haveDate = false, haveTime = false;
  size_t start = sc.i;
  int a, b, c, na, nb, nc;
  // A number not followed by a date separator may be an hour, so the scanner goes back to the
  // start and reads it again as a time.
  if (sc.Digits(&a, &na) && (sc.Char('/') || sc.Char('-'))) {
    OLECHAR sep = text[sc.i - 1];
    if (!sc.Digits(&b, &nb) || !sc.Char(sep) || !sc.Digits(&c, &nc)) return false;
    // Year first is accepted only with dashes and a four-digit year, month first only with
    // slashes; the second separator must equal the first.
    if (sep == '-' && na == 4) {
      y = a, mo = b, d = c;
    } else if (sep == '/') {
      mo = a, d = b, y = c;
      // Years of one or two digits get a century: 29 becomes 2029 and 30 becomes 1930.
      if (nc <= 2) y += y < 30 ? 2000 : 1900;
    } else {
      return false;
    }
    haveDate = true;
    if (sc.i < len && (text[sc.i] == 'T' || text[sc.i] == 't')) {
      ++sc.i;
    } else {
      size_t before = sc.i;
      sc.Spaces();
      // A date must be followed by a blank, a T or the end of the text, so trailing junk is
      // refused.
      if (sc.i == before && sc.i < len) return false;
    }
  } else {
    sc.i = start;
  }
  if (sc.i < len) {
    // Minutes, and seconds below, need exactly two digits; their ranges are left to PartsToDate.
    if (!sc.Digits(&h, &na) || !sc.Char(':') || !sc.Digits(&mi, &nb) || nb != 2) return false;
    if (sc.Char(':')) {
      if (!sc.Digits(&se, &nc) || nc != 2) return false;
      // Fractions of a second are read past and dropped, not rounded.
      if (sc.Char('.'))
        while (sc.i < len && text[sc.i] >= '0' && text[sc.i] <= '9') ++sc.i;
    }
    sc.Spaces();
    // The longer word comes first, as "a" alone would match "am" and leave the "m" unread.
    if (sc.Word("am") || sc.Word("a")) {
      if (h < 1 || h > 12) return false;
      // 12 AM becomes hour 0; in the PM branch 12 stays 12 and 3 becomes 15.
      h %= 12;
    } else if (sc.Word("pm") || sc.Word("p")) {
      if (h < 1 || h > 12) return false;
      h = h % 12 + 12;
    }
    sc.Spaces();
    if (sc.i != len) return false;
    haveTime = true;
  }
  if (!haveDate && !haveTime) return false;
  return PartsToDate(y, mo, d, h, mi, se, out);
}

// ---- conversion ----

bool IsIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Both bounds are i128 because no 64-bit type holds INT64_MIN and UINT64_MAX together. The default
// case serves VT_UI8, so callers must pass an integer type. ToNumeric reads a lower bound of 0 as
// unsigned.
void IntegerRange(VARTYPE vt, i128* lo, i128* hi) {
  switch (vt) {
    case VT_I1: *lo = INT8_MIN, *hi = INT8_MAX; break;
    case VT_I2: *lo = INT16_MIN, *hi = INT16_MAX; break;
    case VT_I4:
    case VT_INT: *lo = INT32_MIN, *hi = INT32_MAX; break;
    case VT_I8: *lo = INT64_MIN, *hi = INT64_MAX; break;
    case VT_UI1: *lo = 0, *hi = UINT8_MAX; break;
    case VT_UI2: *lo = 0, *hi = UINT16_MAX; break;
    case VT_UI4:
    case VT_UINT: *lo = 0, *hi = UINT32_MAX; break;
    default: *lo = 0, *hi = UINT64_MAX; break;
  }
}

i128 IntegerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_I8: return v.llVal;
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    case VT_UI8: return v.ullVal;
    default: return 0;
  }
}

// The casts don't check anything, so x must already lie in the range of vt.
void StoreInteger(VARIANT* out, VARTYPE vt, i128 x) {
  VariantInit(out);
  out->vt = vt;
  switch (vt) {
    case VT_I1: out->cVal = CHAR(x); break;
    case VT_I2: out->iVal = SHORT(x); break;
    case VT_I4: out->lVal = LONG(x); break;
    case VT_INT: out->intVal = INT(x); break;
    case VT_I8: out->llVal = LONGLONG(x); break;
    case VT_UI1: out->bVal = BYTE(x); break;
    case VT_UI2: out->uiVal = USHORT(x); break;
    case VT_UI4: out->ulVal = ULONG(x); break;
    case VT_UINT: out->uintVal = UINT(x); break;
    default: out->ullVal = ULONGLONG(x); break;
  }
}

HRESULT StoreText(VARIANT* out, const std::string& text) {
  std::u16string w = Ascii(text);
  // The string is allocated before out is touched, so running out of memory leaves out alone.
  BSTR b = SysAllocStringLen(w.data(), UINT(w.size()));
  if (!b) return E_OUTOFMEMORY;
  VariantInit(out);
  out->vt = VT_BSTR;
  out->bstrVal = b;
  return S_OK;
}

bool IsBoolWord(const OLECHAR* s, size_t n, bool* value) {
  Trim(s, n);
  Scanner sc{s, n};
  if (sc.Word("true") && sc.i == n) return *value = true, true;
  // Word may have moved past "true" in a text such as "truex", so the position is reset.
  sc.i = 0;
  if (sc.Word("false") && sc.i == n) return *value = false, true;
  return false;
}

// A numeric source: an exact value, or a double for R4, R8 and DATE.
struct Number {
  bool isDouble = false;
  double d = 0;
  Exact e;
  // Remembers that the source was a boolean, because True becomes all bits set in an unsigned
  // target while the exact value is -1.
  bool isBool = false;
  bool boolValue = false;
};

HRESULT NumberOf(const VARIANT& s, Number* n) {
  switch (s.vt) {
    // The default Number is an exact zero, so an empty source converts as 0.
    case VT_EMPTY:
      return S_OK;
    case VT_BOOL:
      n->isBool = true;
      n->boolValue = s.boolVal != VARIANT_FALSE;
      n->e = FromInt(n->boolValue ? -1 : 0);
      return S_OK;
    case VT_R4:
      n->isDouble = true;
      n->d = s.fltVal;
      return S_OK;
    case VT_R8:
      n->isDouble = true;
      n->d = s.dblVal;
      return S_OK;
    case VT_DATE:
      n->isDouble = true;
      n->d = s.date;
      return S_OK;
    case VT_CY:
      // Currency is an integer counting ten-thousandths: 12500 with exp -4 is 1.25.
      n->e = FromInt(s.cyVal.int64);
      if (!n->e.digits.empty()) n->e.exp = -4;
      return S_OK;
    case VT_DECIMAL:
      return FromDecimal(s.decVal, &n->e) ? S_OK : E_INVALIDARG;
    case VT_BSTR: {
      bool b;
      // The words true and false are tried before the number syntax, and a null string has length
      // 0 and fails both.
      if (IsBoolWord(s.bstrVal, SysStringLen(s.bstrVal), &b)) {
        n->isBool = true;
        n->boolValue = b;
        n->e = FromInt(b ? -1 : 0);
        return S_OK;
      }
      return ParseNumber(s.bstrVal, SysStringLen(s.bstrVal), &n->e) ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default:
      if (IsIntegerType(s.vt)) {
        n->e = FromInt(IntegerOf(s));
        return S_OK;
      }
      return DISP_E_TYPEMISMATCH;
  }
}

HRESULT ToText(VARIANT* out, const VARIANT& s, USHORT flags) {
  switch (s.vt) {
    case VT_EMPTY:
      return StoreText(out, "");
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        return StoreText(out, s.boolVal != VARIANT_FALSE ? "True" : "False");
      return StoreText(out, s.boolVal != VARIANT_FALSE ? "-1" : "0");
    case VT_R4:
      // 7 digits for a float and 15 for a double are what the types hold reliably, so 0.1 prints
      // as "0.1".
      return StoreText(out, FormatDouble(s.fltVal, 7));
    case VT_R8:
      return StoreText(out, FormatDouble(s.dblVal, 15));
    case VT_DATE: {
      std::string text;
      if (!FormatDate(s.date, &text)) return DISP_E_OVERFLOW;
      return StoreText(out, text);
    }
    default: {
      Number n;
      HRESULT hr = NumberOf(s, &n);
      if (FAILED(hr)) return hr;
      return StoreText(out, FormatExact(n.e));
    }
  }
}

HRESULT ToNumeric(VARIANT* out, const VARIANT& s, VARTYPE vt) {
  // Text meant for a date goes to ParseDate alone, never through the number parser.
  if (vt == VT_DATE && s.vt == VT_BSTR) {
    DATE d;
    if (!ParseDate(s.bstrVal, SysStringLen(s.bstrVal), &d)) return DISP_E_TYPEMISMATCH;
    VariantInit(out);
    out->vt = VT_DATE;
    out->date = d;
    return S_OK;
  }
  Number n;
  HRESULT hr = NumberOf(s, &n);
  if (FAILED(hr)) return hr;
  // Infinity and NaN have no counterpart in the other targets, and the integer casts below would
  // be undefined for them.
  if (n.isDouble && !std::isfinite(n.d) && vt != VT_R8 && vt != VT_R4 && vt != VT_BOOL) return DISP_E_OVERFLOW;

  if (vt == VT_BOOL) {
    bool b = n.isBool ? n.boolValue : n.isDouble ? n.d != 0.0 : !n.e.digits.empty();
    VariantInit(out);
    out->vt = VT_BOOL;
    out->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  if (IsIntegerType(vt)) {
    i128 lo, hi, x;
    IntegerRange(vt, &lo, &hi);
    // A signed target takes the exact -1 through ToInteger instead; for VT_UI1 True is 255.
    if (n.isBool && lo == 0) {
      x = n.boolValue ? hi : 0;  // True is all bits set
    } else if (n.isDouble) {
      double r = std::nearbyint(n.d);  // ties to even
      // Plain double would round INT64_MAX up to 2^63 and let 2^63 itself pass; a long double with
      // a 64-bit mantissa holds the bounds exactly.
      if (static_cast<long double>(r) < static_cast<long double>(lo) ||
          static_cast<long double>(r) > static_cast<long double>(hi))
        return DISP_E_OVERFLOW;
      // The magnitude is cast as unsigned because it can reach 2^63 for INT64_MIN and go beyond
      // the signed range for VT_UI8.
      x = r < 0 ? -i128(static_cast<unsigned long long>(-r)) : i128(static_cast<unsigned long long>(r));
    } else if (!ToInteger(n.e, lo, hi, &x)) {
      return DISP_E_OVERFLOW;
    }
    StoreInteger(out, vt, x);
    return S_OK;
  }
  if (vt == VT_R4 || vt == VT_R8 || vt == VT_DATE) {
    double d = n.isDouble ? n.d : ToDouble(n.e);
    // Here infinity means that a finite number in exact form was too large; an infinity that came
    // from a double source is passed on.
    if (vt == VT_R8 && std::isinf(d) && !n.isDouble) return DISP_E_OVERFLOW;
    if (vt == VT_R4 && std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
    if (vt == VT_DATE && !(d > -657435.0 && d < 2958466.0)) return DISP_E_OVERFLOW;
    VariantInit(out);
    out->vt = vt;
    if (vt == VT_R4)
      out->fltVal = float(d);
    else if (vt == VT_R8)
      out->dblVal = d;
    else
      out->date = d;
    return S_OK;
  }
  if (vt == VT_CY) {
    i128 x;
    if (n.isDouble) {
      long double scaled = std::nearbyint(static_cast<long double>(n.d) * 10000.0L);
      if (scaled < static_cast<long double>(INT64_MIN) || scaled > static_cast<long double>(INT64_MAX))
        return DISP_E_OVERFLOW;
      x = i128(static_cast<long long>(scaled));
    } else {
      Exact e = n.e;
      // Shifts the value to ten-thousandths before rounding: 1.23445 becomes 12344.5, and the tie
      // goes to 12344.
      if (!e.digits.empty()) e.exp += 4;
      if (!ToInteger(e, INT64_MIN, INT64_MAX, &x)) return DISP_E_OVERFLOW;
    }
    VariantInit(out);
    out->vt = VT_CY;
    out->cyVal.int64 = LONGLONG(x);
    return S_OK;
  }
  if (vt == VT_DECIMAL) {
    // Limiting a double to 15 digits turns 0.1 into exactly 0.1 instead of its long binary
    // expansion.
    Exact e = n.isDouble ? FromDouble(n.d, 15) : n.e;
    DECIMAL dec;
    if (!ToDecimal(e, &dec)) return DISP_E_OVERFLOW;
    VariantInit(out);
    out->decVal = dec;
    // Set last, because decVal covers vt as well.
    out->vt = VT_DECIMAL;
    return S_OK;
  }
  return DISP_E_TYPEMISMATCH;
}

bool IsTargetType(VARTYPE vt) {
  if (vt & VT_BYREF) return false;
  if (vt & VT_ARRAY) return zrcom::IsValidVariantType(vt);
  return zrcom::IsValidVariantType(vt) && vt != VT_VARIANT;
}

// Expects a source without VT_BYREF and an uninitialised out. On failure out holds nothing to
// release, and the caller must not clear it.
HRESULT Convert(VARIANT* out, const VARIANT& s, LCID lcid, USHORT flags, VARTYPE vt, int depth) {
  if (vt == VT_EMPTY) {
    VariantInit(out);
    return S_OK;
  }
  if (vt == VT_NULL) {
    if (s.vt != VT_NULL && s.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    VariantInit(out);
    out->vt = VT_NULL;
    return S_OK;
  }
  // Arrays, error codes and records can only be copied to their own type; for them each other
  // target except VT_EMPTY fails below.
  if (s.vt == vt) return zrcom::CopyValue(out, &s);
  if ((vt & VT_ARRAY) || (s.vt & VT_ARRAY) || s.vt == VT_NULL) return DISP_E_TYPEMISMATCH;

  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (s.vt != VT_UNKNOWN && s.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    VariantInit(out);
    out->vt = vt;
    if (!s.punkVal) return S_OK;
    // A successful query hands out its own reference, which then belongs to out; the source keeps
    // the one it had.
    HRESULT hr = s.punkVal->QueryInterface(vt == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch,
                                           reinterpret_cast<void**>(&out->punkVal));
    if (FAILED(hr)) {
      VariantInit(out);
      return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
  }
  if (s.vt == VT_DISPATCH) {
    // The object's value property, then that value converted.
    if ((flags & VARIANT_NOVALUEPROP) || !s.pdispVal || depth > 0) return DISP_E_TYPEMISMATCH;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = s.pdispVal->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                                    nullptr);
    if (FAILED(hr)) {
      // The call may have filled in part of the value before failing, so it is cleared here as
      // well.
      VariantClear(&value);
      return DISP_E_TYPEMISMATCH;
    }
    VARIANT direct;
    VariantInit(&direct);
    // The property may return a reference, so it is resolved into direct before value, which may
    // own the target, is cleared.
    hr = VariantCopyInd(&direct, &value);
    VariantClear(&value);
    if (FAILED(hr)) return hr;
    // The raised depth stops an object whose value is another object from being followed further.
    hr = Convert(out, direct, lcid, flags, vt, depth + 1);
    VariantClear(&direct);
    return hr;
  }
  if (s.vt == VT_UNKNOWN || s.vt == VT_ERROR || s.vt == VT_RECORD || vt == VT_ERROR || vt == VT_RECORD)
    return DISP_E_TYPEMISMATCH;
  if (vt == VT_BSTR) return ToText(out, s, flags);
  return ToNumeric(out, s, vt);
}

}  // namespace

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags, VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!zrcom::IsValidVariantType(pvarSrc->vt) || !IsTargetType(vt)) return DISP_E_BADVARTYPE;
  VARIANT direct;
  VariantInit(&direct);
  const VARIANT* s = pvarSrc;
  if (pvarSrc->vt & VT_BYREF) {
    HRESULT hr = zrcom::CopyIndirect(&direct, pvarSrc);
    if (FAILED(hr)) return hr;
    s = &direct;
  }
  VARIANT result;
  // The result is finished before the destination is cleared, so source and destination may be the
  // same variant, and a failed conversion leaves it unchanged.
  HRESULT hr = Convert(&result, *s, lcid, wFlags, vt, 0);
  // Released before the result is checked, so both paths free it; without a reference it is still
  // empty and this does nothing.
  VariantClear(&direct);
  if (FAILED(hr)) return hr;
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  // The locale matters only when an object is asked for its value property.
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}

INT SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime) {
  if (!lpSystemTime || !pvtime) return FALSE;
  const SYSTEMTIME& st = *lpSystemTime;
  DATE d;
  // Milliseconds and the day of the week are ignored; fields out of range return FALSE with the
  // output untouched.
  if (!PartsToDate(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, &d)) return FALSE;
  *pvtime = d;
  return TRUE;
}

INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return FALSE;
  // Filled locally because DateToParts can fail, and the caller's structure should change only on
  // success.
  SYSTEMTIME st;
  if (!DateToParts(vtime, &st)) return FALSE;
  *lpSystemTime = st;
  return TRUE;
}
