// The lstr and Char functions, case mapping, the wide C functions on char16_t and Windows'
// 8-bit helper names.
#include <locale.h>
#include <wctype.h>

#include <climits>
#include <cstdint>
#include <string>

#include "text_internal.h"
#include "win32/text.h"

using namespace win32::text;

namespace {

// Case and classes of code points come from the C.UTF-8 locale, built into the C library.
locale_t Utf8Locale() {
  // Created on first use and kept for the life of the process. A failure is kept too: the null
  // result makes the callers below fall back to ASCII rules.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

// Going up and then down makes characters that share a capital equal: final sigma U+03C2 and plain
// sigma U+03C3 both reach U+03A3 and come back as U+03C3. Lowering alone would keep them apart.
char32_t Fold(char32_t c) { return win32::ToLowerChar(win32::ToUpperChar(c)); }

bool IsUpperCp(char32_t c) {
  if (locale_t l = Utf8Locale()) return iswupper_l(wint_t(c), l);
  return c >= 'A' && c <= 'Z';
}
bool IsLowerCp(char32_t c) {
  if (locale_t l = Utf8Locale()) return iswlower_l(wint_t(c), l);
  return c >= 'a' && c <= 'z';
}
bool IsAlphaCp(char32_t c) {
  if (locale_t l = Utf8Locale()) return iswalpha_l(wint_t(c), l);
  // Setting bit 0x20 turns an ASCII capital into its small letter, so one range test covers both
  // cases.
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
bool IsDigitCp(char32_t c) { return c >= '0' && c <= '9'; }

// Maps units [0, n) of a UTF-8 text in place; characters whose mapping would change their
// length, and invalid bytes, stay as they are.
template <class Map>
void MapUtf8(char* s, size_t n, Map map) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  // The loop has no step of its own. DecodeUtf8 moves i on by at least one byte even for an
  // invalid sequence, so the continue statements below cannot stall it.
  for (size_t i = 0; i < n;) {
    size_t start = i;
    bool bad = false;
    char32_t c = DecodeUtf8(u, n, i, &bad);
    if (bad) continue;
    char32_t m = map(c);
    if (m == c || Utf8Length(m) != i - start) continue;
    std::string enc;
    AppendUtf8(enc, m);
    std::memcpy(s + start, enc.data(), enc.size());
  }
}

template <class Map>
void MapUtf16(char16_t* s, size_t n, Map map) {
  for (size_t i = 0; i < n; ++i) {
    char16_t u = s[i];
    // Surrogates are passed over, so characters above U+FFFF keep their case here, although
    // CompareTexts decodes pairs and does fold them.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    char32_t m = map(char32_t(u));
    // The result must fit the one unit being replaced.
    if (m < 0x10000 && !(m >= 0xD800 && m <= 0xDFFF)) s[i] = char16_t(m);
  }
}

char32_t Upper(char32_t c) { return win32::ToUpperChar(c); }
char32_t Lower(char32_t c) { return win32::ToLowerChar(c); }

// Compares two texts code point by code point; fold selects the comparison without case.
// wordSort: equal-without-case texts are then ordered lower case first (as Windows' word sort).
template <class Next>
int CompareTexts(Next nextA, Next nextB, bool noCase, bool wordSort) {
  // Holds the first difference that is one of case only. It counts just when both texts end
  // together: a sorts before A, but ab sorts after AA, because b against a decides first.
  int tie = 0;
  for (;;) {
    char32_t a = 0, b = 0;
    // Both readers have to step in each round, so the two calls are made separately and not joined
    // by a short-circuiting operator.
    bool ea = !nextA(a), eb = !nextB(b);
    if (ea || eb) {
      // The text that ends first sorts first, and this outranks tie: A comes before ab.
      if (ea && eb) return tie;
      return ea ? -1 : 1;
    }
    if (noCase || wordSort) {
      char32_t fa = Fold(a), fb = Fold(b);
      if (fa != fb) return fa < fb ? -1 : 1;
      if (!noCase && tie == 0 && a != b) {
        bool la = IsLowerCp(a), lb = IsLowerCp(b);
        if (la != lb) tie = la ? -1 : 1;
        else tie = a < b ? -1 : 1;
      }
    } else if (a != b) {
      return a < b ? -1 : 1;
    }
  }
}

// Hands out one code point per call and returns false at the end. The position is kept in i, so a
// reader serves for a single pass. Invalid bytes read as U+FFFD, hence different invalid sequences
// can compare equal.
struct Utf8Reader {
  const unsigned char* s;
  size_t n, i = 0;
  bool operator()(char32_t& c) {
    if (i >= n) return false;
    c = DecodeUtf8(s, n, i, nullptr);
    return true;
  }
};
struct Utf16Reader {
  const char16_t* s;
  size_t n, i = 0;
  bool operator()(char32_t& c) {
    if (i >= n) return false;
    c = DecodeUtf16(s, n, i, nullptr);
    return true;
  }
};

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int Compare8(std::string_view a, std::string_view b, bool noCase, bool wordSort) {
  Utf8Reader ra{reinterpret_cast<const unsigned char*>(a.data()), a.size()};
  Utf8Reader rb{reinterpret_cast<const unsigned char*>(b.data()), b.size()};
  // The & in the template argument passes the readers by reference instead of copying them.
  return CompareTexts<Utf8Reader&>(ra, rb, noCase, wordSort);
}
int Compare16(std::u16string_view a, std::u16string_view b, bool noCase, bool wordSort) {
  Utf16Reader ra{a.data(), a.size()};
  Utf16Reader rb{b.data(), b.size()};
  return CompareTexts<Utf16Reader&>(ra, rb, noCase, wordSort);
}

// Null reads as an empty text, so the lstrcmp family treats null and an empty string as equal.
std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view(); }
std::u16string_view View(const char16_t* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// The Char functions accept either a text pointer or a character stored in the pointer's low 16
// bits. Null passes this test as well and is handled as character 0, so it is not dereferenced.
bool IsSingleChar(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// Parses an integer the C library's way (space, sign, base prefix), into a 64-bit magnitude.
template <class C>
const C* ParseInt(const C* s, int base, bool& neg, uint64_t& mag, bool& overflow, bool& any) {
  neg = false;
  mag = 0;
  overflow = false;
  any = false;
  const C* p = s;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '+' || *p == '-') neg = *p++ == '-';
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    auto h = p[2];
    bool hex = (h >= '0' && h <= '9') || ((h | 0x20) >= 'a' && (h | 0x20) <= 'f');
    // The prefix counts only if a hex digit follows. For 0xg the 0 alone is the number and parsing
    // stops at the x.
    if (hex) {
      p += 2;
      base = 16;
    }
  }
  // The leading 0 that selects octal is left unread, so a plain 0 still has a digit to parse.
  if (base == 0) base = (p[0] == '0') ? 8 : 10;
  // An unusable base returns with any still false, which callers see as no number.
  if (base < 2 || base > 36) return s;
  const C* digits = p;
  for (;; ++p) {
    // Bytes from 0x80 up, sign-extended or not, fail both range tests below and end the number.
    char32_t c = char32_t(*p);
    int d;
    if (c >= '0' && c <= '9') d = int(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') d = int((c | 0x20) - 'a') + 10;
    else break;
    if (d >= base) break;
    any = true;
    // Tested before multiplying, so mag cannot wrap. Digits after an overflow are still consumed
    // to put the end pointer behind the whole number, but mag is then meaningless and callers must
    // look at overflow first.
    if (mag > (UINT64_MAX - uint64_t(d)) / uint64_t(base)) overflow = true;
    else mag = mag * uint64_t(base) + uint64_t(d);
  }
  // Without digits the result is the original start, not the place after spaces and sign, so the
  // end pointer shows that nothing was consumed.
  if (p == digits) return s;
  return p;
}

// Clamps to [lo, hi] instead of wrapping. lo has to be negative for the magnitude arithmetic below
// to hold.
template <class C>
int64_t ToSigned(const C* s, C** end, int base, int64_t lo, int64_t hi) {
  bool neg, overflow, any;
  uint64_t mag;
  const C* e = ParseInt(s, base, neg, mag, overflow, any);
  // Set before the early return, so end is valid even when no number was found.
  if (end) *end = const_cast<C*>(e);
  if (!any) return 0;
  if (neg) {
    // -(lo + 1) + 1 forms the magnitude of lo without negating lo itself, which would overflow for
    // INT64_MIN. With a 32-bit lo it is 2147483647 + 1 = 2147483648, so -2147483649 clamps to lo.
    if (overflow || mag > uint64_t(-(lo + 1)) + 1) return lo;
    // A magnitude equal to that of lo returns lo directly, because int64_t cannot hold 2^63 to
    // negate it.
    return mag == uint64_t(-(lo + 1)) + 1 ? lo : -int64_t(mag);
  }
  if (overflow || mag > uint64_t(hi)) return hi;
  return int64_t(mag);
}

// buf must have room for the longest result: 64 binary digits and a terminator for a 64-bit value.
template <class C>
C* ToText(uint64_t mag, bool neg, C* buf, int radix) {
  if (!buf) return buf;
  // A radix outside 2 to 36 gives an empty text, which also keeps 0 away from the division below.
  if (radix < 2 || radix > 36) {
    buf[0] = 0;
    return buf;
  }
  C tmp[72];
  int n = 0;
  // Digits come out last first and are reversed through tmp, whose 72 units hold the 64 of radix
  // 2. The body runs once even for zero, so 0 prints as a digit.
  do {
    int d = int(mag % unsigned(radix));
    tmp[n++] = C(d < 10 ? '0' + d : 'a' + d - 10);
    mag /= unsigned(radix);
  } while (mag);
  C* p = buf;
  if (neg) *p++ = '-';
  while (n) *p++ = tmp[--n];
  *p = 0;
  return buf;
}

// Only decimal shows a minus sign. Other radixes print the two's complement bits cut to the type's
// width: -1 in radix 16 gives ffffffff under a 32-bit mask, where the sign-extended value would
// give sixteen f.
template <class C>
C* SignedToText(int64_t v, uint64_t widthMask, C* buf, int radix) {
  if (radix == 10 && v < 0) return ToText(uint64_t(0) - uint64_t(v), true, buf, radix);
  return ToText(uint64_t(v) & widthMask, false, buf, radix);
}

}  // namespace

namespace win32 {

char32_t ToUpperChar(char32_t c) {
  // ASCII is settled without the locale, so it maps the same way even if the locale could not be
  // created.
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (locale_t l = Utf8Locale()) return char32_t(towupper_l(wint_t(c), l));
  return c;
}

char32_t ToLowerChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (locale_t l = Utf8Locale()) return char32_t(towlower_l(wint_t(c), l));
  return c;
}

int CompareNoCase(std::string_view a, std::string_view b) { return Compare8(a, b, true, false); }
int CompareNoCase(std::u16string_view a, std::u16string_view b) { return Compare16(a, b, true, false); }

std::string ToUpper(std::string_view s) {
  std::string r(s);
  // Editing the copy in place works because the mapping keeps each character's length, so the
  // result is as long as s.
  MapUtf8(r.data(), r.size(), Upper);
  return r;
}
std::string ToLower(std::string_view s) {
  std::string r(s);
  MapUtf8(r.data(), r.size(), Lower);
  return r;
}
std::u16string ToUpper(std::u16string_view s) {
  std::u16string r(s);
  MapUtf16(r.data(), r.size(), Upper);
  return r;
}
std::u16string ToLower(std::u16string_view s) {
  std::u16string r(s);
  MapUtf16(r.data(), r.size(), Lower);
  return r;
}

}  // namespace win32

// ---- lstr ----
int lstrlenA(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }
int lstrlenW(LPCWSTR s) { return s ? int(wcslen(s)) : 0; }

LPSTR lstrcpyA(LPSTR d, LPCSTR s) {
  // With a null on either side nothing is written and null is returned.
  if (!d || !s) return nullptr;
  return std::strcpy(d, s);
}
LPWSTR lstrcpyW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  return wcscpy(d, s);
}

template <class C>
static C* CopyN(C* d, const C* s, int n) {
  if (!d || !s) return nullptr;
  // n counts the terminator: with n = 4, hello becomes hel. For n of 0 or less there is no room
  // even for that, so d stays untouched.
  if (n <= 0) return d;
  int i = 0;
  for (; i < n - 1 && s[i]; ++i) d[i] = s[i];
  d[i] = 0;
  return d;
}
LPSTR lstrcpynA(LPSTR d, LPCSTR s, int n) { return CopyN(d, s, n); }
LPWSTR lstrcpynW(LPWSTR d, LPCWSTR s, int n) { return CopyN(d, s, n); }

LPSTR lstrcatA(LPSTR d, LPCSTR s) {
  if (!d || !s) return nullptr;
  return std::strcat(d, s);
}
LPWSTR lstrcatW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  return wcscat(d, s);
}

// Word sort puts a before A yet keeps both ahead of b, unlike a comparison by byte value, where
// all capitals come first.
int lstrcmpA(LPCSTR a, LPCSTR b) { return Sign(Compare8(View(a), View(b), false, true)); }
int lstrcmpW(LPCWSTR a, LPCWSTR b) { return Sign(Compare16(View(a), View(b), false, true)); }
int lstrcmpiA(LPCSTR a, LPCSTR b) { return Sign(Compare8(View(a), View(b), true, false)); }
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Sign(Compare16(View(a), View(b), true, false)); }

// ---- Char ----
LPSTR CharUpperA(LPSTR s) {
  if (IsSingleChar(s)) {
    unsigned char c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(s));
    // A single byte can be a whole character only in ASCII, so higher values are returned
    // unchanged.
    if (c >= 'a' && c <= 'z') c -= 32;
    return reinterpret_cast<LPSTR>(uintptr_t(c));
  }
  MapUtf8(s, std::strlen(s), Upper);
  return s;
}
LPSTR CharLowerA(LPSTR s) {
  if (IsSingleChar(s)) {
    unsigned char c = static_cast<unsigned char>(reinterpret_cast<uintptr_t>(s));
    if (c >= 'A' && c <= 'Z') c += 32;
    return reinterpret_cast<LPSTR>(uintptr_t(c));
  }
  MapUtf8(s, std::strlen(s), Lower);
  return s;
}
LPWSTR CharUpperW(LPWSTR s) {
  if (IsSingleChar(s)) {
    char16_t c = char16_t(reinterpret_cast<uintptr_t>(s));
    // Treats the character as a one-unit text, so it follows the same rules as whole strings.
    MapUtf16(&c, 1, Upper);
    return reinterpret_cast<LPWSTR>(uintptr_t(c));
  }
  MapUtf16(s, wcslen(s), Upper);
  return s;
}
LPWSTR CharLowerW(LPWSTR s) {
  if (IsSingleChar(s)) {
    char16_t c = char16_t(reinterpret_cast<uintptr_t>(s));
    MapUtf16(&c, 1, Lower);
    return reinterpret_cast<LPWSTR>(uintptr_t(c));
  }
  MapUtf16(s, wcslen(s), Lower);
  return s;
}

DWORD CharUpperBuffA(LPSTR s, DWORD n) {
  if (!s) return 0;
  // n counts bytes and is the only bound: no terminator is needed, and a zero byte does not stop
  // the mapping.
  MapUtf8(s, n, Upper);
  return n;
}
DWORD CharLowerBuffA(LPSTR s, DWORD n) {
  if (!s) return 0;
  MapUtf8(s, n, Lower);
  return n;
}
DWORD CharUpperBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  MapUtf16(s, n, Upper);
  return n;
}
DWORD CharLowerBuffW(LPWSTR s, DWORD n) {
  if (!s) return 0;
  MapUtf16(s, n, Lower);
  return n;
}

LPSTR CharNextA(LPCSTR p) {
  // At the terminator the pointer stays put, so a loop that steps with this function has to test
  // for the end itself.
  if (!p || !*p) return const_cast<LPSTR>(p);
  size_t i = 0;
  // A UTF-8 character has at most four bytes, and strnlen keeps the decoder from reading beyond
  // the terminator.
  DecodeUtf8(reinterpret_cast<const unsigned char*>(p), strnlen(p, 4), i, nullptr);
  return const_cast<LPSTR>(p + i);
}

LPSTR CharPrevA(LPCSTR start, LPCSTR p) {
  if (!start || !p || p <= start) return const_cast<LPSTR>(start);
  // Backs up over at most three continuation bytes to a possible lead byte, then decodes forward
  // to check it. After C3 A9 it reaches C3, which decodes to both bytes; for a followed by a stray
  // A9 the decode covers just the a, so only the A9 is stepped over.
  LPCSTR q = p - 1;
  while (q > start && p - q < 4 && (static_cast<unsigned char>(*q) & 0xC0) == 0x80) --q;
  size_t i = 0;
  DecodeUtf8(reinterpret_cast<const unsigned char*>(q), size_t(p - q), i, nullptr);
  if (q + i != p) q = p - 1;  // not one whole character: step one byte
  return const_cast<LPSTR>(q);
}

LPWSTR CharNextW(LPCWSTR p) {
  if (!p || !*p) return const_cast<LPWSTR>(p);
  // p[0] is not the terminator here, so p[1] can be read. A surrogate without its partner counts
  // as one character.
  if (p[0] >= 0xD800 && p[0] <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) return const_cast<LPWSTR>(p + 2);
  return const_cast<LPWSTR>(p + 1);
}

LPWSTR CharPrevW(LPCWSTR start, LPCWSTR p) {
  if (!start || !p || p <= start) return const_cast<LPWSTR>(start);
  // The distance test comes first, so p[-2] is never read from before start.
  if (p - start >= 2 && p[-1] >= 0xDC00 && p[-1] <= 0xDFFF && p[-2] >= 0xD800 && p[-2] <= 0xDBFF)
    return const_cast<LPWSTR>(p - 2);
  return const_cast<LPWSTR>(p - 1);
}

// A byte from 0x80 up is only a piece of a UTF-8 character and has no class of its own, so the A
// functions answer false for it.
static bool Ascii(CHAR ch) { return static_cast<unsigned char>(ch) < 0x80; }
BOOL IsCharAlphaA(CHAR ch) { return Ascii(ch) && IsAlphaCp(char32_t(ch)); }
BOOL IsCharAlphaW(WCHAR ch) { return IsAlphaCp(ch); }
BOOL IsCharAlphaNumericA(CHAR ch) { return Ascii(ch) && (IsAlphaCp(char32_t(ch)) || IsDigitCp(char32_t(ch))); }
BOOL IsCharAlphaNumericW(WCHAR ch) {
  if (IsAlphaCp(ch) || IsDigitCp(ch)) return TRUE;
  // The locale adds digits and letters beyond the two tests above. Without it, only those tests
  // count.
  locale_t l = Utf8Locale();
  return l && iswalnum_l(wint_t(ch), l);
}
BOOL IsCharUpperA(CHAR ch) { return Ascii(ch) && IsUpperCp(char32_t(ch)); }
BOOL IsCharUpperW(WCHAR ch) { return IsUpperCp(ch); }
BOOL IsCharLowerA(CHAR ch) { return Ascii(ch) && IsLowerCp(char32_t(ch)); }
BOOL IsCharLowerW(WCHAR ch) { return IsLowerCp(ch); }

// ---- wide C functions ----
size_t wcslen(const char16_t* s) {
  const char16_t* p = s;
  while (*p) ++p;
  return size_t(p - s);
}
size_t wcsnlen(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
char16_t* wcscpy(char16_t* d, const char16_t* s) {
  char16_t* r = d;
  while ((*d++ = *s++)) {
  }
  return r;
}
char16_t* wcsncpy(char16_t* d, const char16_t* s, size_t n) {
  size_t i = 0;
  // Units left over are filled with zeros. If s has n or more units, d gets no terminator.
  for (; i < n && s[i]; ++i) d[i] = s[i];
  for (; i < n; ++i) d[i] = 0;
  return d;
}
char16_t* wcscat(char16_t* d, const char16_t* s) {
  wcscpy(d + wcslen(d), s);
  return d;
}
char16_t* wcsncat(char16_t* d, const char16_t* s, size_t n) {
  char16_t* p = d + wcslen(d);
  size_t i = 0;
  // n limits the units taken from s, and the terminator is written in addition, so d needs room
  // for n + 1 units after its present text.
  for (; i < n && s[i]; ++i) p[i] = s[i];
  p[i] = 0;
  return d;
}
int wcscmp(const char16_t* a, const char16_t* b) { return wcsncmp(a, b, SIZE_MAX); }
int wcsncmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Orders by unit value without decoding, so a surrogate pair sorts below U+E000, whereas the
    // comparisons without case order by code point.
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (!a[i]) return 0;
  }
  return 0;
}
int _wcsicmp(const char16_t* a, const char16_t* b) { return _wcsnicmp(a, b, SIZE_MAX); }
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n) {
  // n counts UTF-16 units, not characters. Both pointers must be valid, unlike in lstrcmpiW, which
  // takes null as empty.
  return Sign(Compare16(std::u16string_view(a, wcsnlen(a, n)), std::u16string_view(b, wcsnlen(b, n)), true, false));
}
const char16_t* wcschr(const char16_t* s, char16_t c) {
  for (;; ++s) {
    // The match is tested before the end, so searching for 0 finds the terminator instead of
    // returning null.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
char16_t* wcschr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcschr(static_cast<const char16_t*>(s), c)); }
const char16_t* wcsrchr(const char16_t* s, char16_t c) {
  const char16_t* r = nullptr;
  for (;; ++s) {
    if (*s == c) r = s;
    if (!*s) return r;
  }
}
char16_t* wcsrchr(char16_t* s, char16_t c) { return const_cast<char16_t*>(wcsrchr(static_cast<const char16_t*>(s), c)); }
const char16_t* wcsstr(const char16_t* s, const char16_t* f) {
  std::u16string_view h(s), n(f);
  // An empty f is found at position 0, so s itself is returned.
  size_t k = h.find(n);
  return k == std::u16string_view::npos ? nullptr : s + k;
}
char16_t* wcsstr(char16_t* s, const char16_t* f) { return const_cast<char16_t*>(wcsstr(static_cast<const char16_t*>(s), f)); }
const char16_t* wcspbrk(const char16_t* s, const char16_t* set) {
  // The loop ends at the terminator before wcschr sees it, because wcschr would find a 0 in any
  // set.
  for (; *s; ++s)
    if (wcschr(set, *s)) return s;
  return nullptr;
}
char16_t* wcspbrk(char16_t* s, const char16_t* set) { return const_cast<char16_t*>(wcspbrk(static_cast<const char16_t*>(s), set)); }
size_t wcsspn(const char16_t* s, const char16_t* set) {
  // The test for s[n] in the loop is essential: wcschr finds the terminator in set, so without it
  // the count would run on past the end of s.
  size_t n = 0;
  while (s[n] && wcschr(set, s[n])) ++n;
  return n;
}
size_t wcscspn(const char16_t* s, const char16_t* set) {
  size_t n = 0;
  while (s[n] && !wcschr(set, s[n])) ++n;
  return n;
}

// Out-of-range input saturates: 99999999999 gives 2147483647. Text without a leading number gives
// 0, and so does null.
int _wtoi(const char16_t* s) { return s ? int(ToSigned<char16_t>(s, nullptr, 10, INT_MIN, INT_MAX)) : 0; }
LONG _wtol(const char16_t* s) { return s ? LONG(ToSigned<char16_t>(s, nullptr, 10, INT32_MIN, INT32_MAX)) : 0; }
LONGLONG _wtoi64(const char16_t* s) { return s ? ToSigned<char16_t>(s, nullptr, 10, INT64_MIN, INT64_MAX) : 0; }
LONG wcstol(const char16_t* s, char16_t** end, int base) {
  return LONG(ToSigned<char16_t>(s, end, base, INT32_MIN, INT32_MAX));
}
ULONG wcstoul(const char16_t* s, char16_t** end, int base) {
  bool neg, overflow, any;
  uint64_t mag;
  const char16_t* e = ParseInt(s, base, neg, mag, overflow, any);
  if (end) *end = const_cast<char16_t*>(e);
  if (!any) return 0;
  // The range is checked on the magnitude before the sign is applied, so too large a number gives
  // UINT32_MAX with or without a minus.
  if (overflow || mag > UINT32_MAX) return UINT32_MAX;
  // A minus sign wraps around in 32 bits: -1 gives 4294967295.
  return neg ? ULONG(0u - ULONG(mag)) : ULONG(mag);
}
char16_t* _wcsupr(char16_t* s) {
  if (s) MapUtf16(s, wcslen(s), Upper);
  return s;
}
char16_t* _wcslwr(char16_t* s) {
  if (s) MapUtf16(s, wcslen(s), Lower);
  return s;
}
char16_t* _wcsdup(const char16_t* s) {
  if (!s) return nullptr;
  size_t n = wcslen(s) + 1;
  // The copy comes from malloc, so the caller owns it and must release it with free. The size
  // includes the terminator.
  char16_t* r = static_cast<char16_t*>(std::malloc(n * sizeof(char16_t)));
  if (r) std::memcpy(r, s, n * sizeof(char16_t));
  return r;
}

// ---- 8-bit helpers ----
int _stricmp(const char* a, const char* b) { return Sign(Compare8(a, b, true, false)); }
int _strnicmp(const char* a, const char* b, size_t n) {
  // n counts bytes, and strnlen stops at the terminator or at n, so texts shorter than n are fine.
  return Sign(Compare8(std::string_view(a, strnlen(a, n)), std::string_view(b, strnlen(b, n)), true, false));
}
char* _strupr(char* s) {
  if (s) MapUtf8(s, std::strlen(s), Upper);
  return s;
}
char* _strlwr(char* s) {
  if (s) MapUtf8(s, std::strlen(s), Lower);
  return s;
}
char* _strdup(const char* s) { return s ? strdup(s) : nullptr; }
// The value is widened to 64 bits with its sign, so the mask is needed to bring other radixes back
// to 32 bits.
char* _itoa(int v, char* buf, int radix) { return SignedToText(int64_t(v), 0xFFFFFFFFull, buf, radix); }
char* _ltoa(LONG v, char* buf, int radix) { return SignedToText(int64_t(v), 0xFFFFFFFFull, buf, radix); }
char* _ultoa(ULONG v, char* buf, int radix) { return ToText(uint64_t(v), false, buf, radix); }
// All 64 bits are kept here: -1 in radix 16 gives sixteen f.
char* _i64toa(LONGLONG v, char* buf, int radix) { return SignedToText(int64_t(v), ~0ull, buf, radix); }
char* _ui64toa(ULONGLONG v, char* buf, int radix) { return ToText(uint64_t(v), false, buf, radix); }
LONGLONG _atoi64(const char* s) { return s ? ToSigned<char>(s, nullptr, 10, INT64_MIN, INT64_MAX) : 0; }
