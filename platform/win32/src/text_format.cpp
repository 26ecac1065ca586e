// printf-style formatting with Windows rules: one engine for both character widths; every
// entry point (wsprintf, _snprintf, _scprintf and their wide and va_list forms) builds on it.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "text_internal.h"
#include "win32/text.h"

using namespace win32::text;

namespace {

// Expands a printf-style format into a growing string, then hands that string out under several
// truncation and return rules. Engine walks the format once, parses each directive into a Spec,
// reads the matching argument and passes both to Integer, Floating, Text or Character, which
// append to the same output. FormatV wraps Engine; the outer functions copy its finished string
// with CopyCounted or CopyWsprintf, or just measure it. The whole text exists before any copying,
// so a small caller's buffer does not shorten the work. Arguments must be read in format order and
// with their promoted types, or later directives get wrong values.
enum class Size { None, hh, h, l, ll, L, I32, I64, Ptr, w };

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  // Negative means no precision was given, which differs from 0: %d of zero prints 0, while %.0d
  // of zero prints nothing.
  int prec = -1;
  Size size = Size::None;
  char conv = 0;
};

template <class C>
void Pad(std::basic_string<C>& out, size_t n, C c) {
  out.append(n, c);
}

// Places body (already converted to the output width) into a field of the spec's width.
template <class C>
void Field(std::basic_string<C>& out, const Spec& s, const std::basic_string<C>& body) {
  // Width counts units of the output string, not characters, so a two-byte UTF-8 letter uses up
  // two of it in narrow output. Padding here is spaces only; Integer puts in its own zeros
  // beforehand.
  size_t w = s.width > 0 ? size_t(s.width) : 0;
  size_t pad = w > body.size() ? w - body.size() : 0;
  if (!s.left) Pad(out, pad, C(' '));
  out += body;
  if (s.left) Pad(out, pad, C(' '));
}

template <class C>
std::basic_string<C> Widen(const std::string& ascii) {
  // Copies unit by unit, which is a true widening for ASCII alone.
  return std::basic_string<C>(ascii.begin(), ascii.end());
}

template <class C>
void Integer(std::basic_string<C>& out, const Spec& s, uint64_t mag, bool neg) {
  const char* digitsSet = s.conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  unsigned base = (s.conv == 'o') ? 8 : (s.conv == 'x' || s.conv == 'X') ? 16 : 10;
  std::string digits;
  // Zero produces no digits in this loop. The next line then supplies a 0 unless a precision was
  // given, and a precision above 0 fills up with zeros instead.
  for (uint64_t m = mag; m; m /= base) digits.insert(digits.begin(), digitsSet[m % base]);
  if (s.prec < 0 && digits.empty()) digits = "0";
  if (s.prec > 0 && digits.size() < size_t(s.prec)) digits.insert(0, size_t(s.prec) - digits.size(), '0');
  std::string prefix;
  bool isSigned = s.conv == 'd' || s.conv == 'i';
  if (isSigned) {
    if (neg) prefix = "-";
    else if (s.plus) prefix = "+";
    else if (s.space) prefix = " ";
  }
  if (s.alt) {
    // Adds an octal zero only if none leads already: %#o of 8 gives 010, and %#.3o of 8 is 010
    // before this line and stays so.
    if (s.conv == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    if ((s.conv == 'x' || s.conv == 'X') && mag != 0) prefix += s.conv == 'X' ? "0X" : "0x";
  }
  // Zero fill goes between prefix and digits: for %05d of -42 the two take 3 units, so two zeros
  // are added and -0042 results. Left alignment or an explicit precision switches the zero flag
  // off.
  if (s.zero && !s.left && s.prec < 0 && s.width > 0) {
    size_t have = prefix.size() + digits.size();
    if (have < size_t(s.width)) digits.insert(0, size_t(s.width) - have, '0');
  }
  Field(out, s, Widen<C>(prefix + digits));
}

// Rebuilds the directive as a narrow format and leaves rounding, flags and width to the C library,
// so the result is appended directly and not through Field. isLong decides both the L in the
// format and the type passed, and the two must agree.
template <class C>
void Floating(std::basic_string<C>& out, const Spec& s, long double v, bool isLong) {
  std::string f = "%";
  if (s.left) f += '-';
  if (s.plus) f += '+';
  if (s.space) f += ' ';
  if (s.alt) f += '#';
  if (s.zero) f += '0';
  if (s.width > 0) f += std::to_string(s.width);
  if (s.prec >= 0) f += "." + std::to_string(s.prec);
  if (isLong) f += 'L';
  f += s.conv;
  std::vector<char> buf(64);
  int n = isLong ? std::snprintf(buf.data(), buf.size(), f.c_str(), v)
                 : std::snprintf(buf.data(), buf.size(), f.c_str(), double(v));
  if (n < 0) return;
  // snprintf reports the length it needed without the terminator, so a result that did not fit is
  // formatted again into n + 1 bytes. %.100f of 1.0 needs 102, so the buffer grows to 103.
  if (size_t(n) >= buf.size()) {
    buf.resize(size_t(n) + 1);
    isLong ? std::snprintf(buf.data(), buf.size(), f.c_str(), v)
           : std::snprintf(buf.data(), buf.size(), f.c_str(), double(v));
  }
  out += Widen<C>(std::string(buf.data(), size_t(n)));
}

// Converts text of the argument's width into the output width.
void Convert(std::string& out, const char* s, size_t n) { out.assign(s, n); }
void Convert(std::u16string& out, const char16_t* s, size_t n) { out.assign(s, n); }
void Convert(std::string& out, const char16_t* s, size_t n) { out = win32::Utf16ToUtf8(std::u16string_view(s, n)); }
void Convert(std::u16string& out, const char* s, size_t n) { out = win32::Utf8ToUtf16(std::string_view(s, n)); }

template <class A>
size_t BoundedLength(const A* s, int prec) {
  size_t n = 0;
  // The limit is tested before s[n] is read, so a text given with a precision needs no terminator
  // within that many units.
  size_t max = prec < 0 ? SIZE_MAX : size_t(prec);
  while (n < max && s[n]) ++n;
  return n;
}

template <class C, class A>
void Text(std::basic_string<C>& out, const Spec& s, const A* p) {
  // A null pointer prints as (null), and the precision cuts this text too: %.3s gives (nu.
  static const A kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (!p) p = kNull;
  std::basic_string<C> body;
  // The precision counts units of the argument before conversion. Two UTF-16 units can therefore
  // become six bytes of UTF-8, and the width is then measured against those six.
  Convert(body, p, BoundedLength(p, s.prec));
  Field(out, s, body);
}

template <class C>
void Character(std::basic_string<C>& out, const Spec& s, unsigned value, bool wideArg) {
  std::basic_string<C> body;
  if (wideArg) {
    char16_t u = char16_t(value);
    if constexpr (std::is_same_v<C, char16_t>) {
      body.push_back(u);
    } else {
      // The argument is a single UTF-16 unit, so half of a surrogate pair has no UTF-8 form of its
      // own.
      if (u >= 0xD800 && u <= 0xDFFF) body = "?";
      else AppendUtf8(body, u);
    }
  } else {
    unsigned char b = static_cast<unsigned char>(value);
    // A lone byte from 0x80 up is not a whole UTF-8 character, so wide output shows U+FFFD, while
    // narrow output passes the byte through unchanged.
    if constexpr (std::is_same_v<C, char16_t>) body.push_back(b < 0x80 ? char16_t(b) : char16_t(kReplacement));
    else body.push_back(char(b));
  }
  Field(out, s, body);
}

template <class C>
bool IsDigit(C c) {
  return c >= '0' && c <= '9';
}

template <class C>
void Engine(std::basic_string<C>& out, const C* f, va_list args) {
  constexpr bool kWide = std::is_same_v<C, char16_t>;
  va_list ap;
  // Reads from a copy, so the caller's args is not advanced. Each way out of the loop has to reach
  // the va_end below.
  va_copy(ap, args);
  while (*f) {
    if (*f != '%') {
      out.push_back(*f++);
      continue;
    }
    ++f;
    if (*f == '%') {
      out.push_back(*f++);
      continue;
    }
    Spec s;
    // Flags may come in any order and repeat. A leading 0 is taken here, so %08d sets the zero
    // flag and leaves 8 as the width.
    for (;; ++f) {
      if (*f == '-') s.left = true;
      else if (*f == '+') s.plus = true;
      else if (*f == ' ') s.space = true;
      else if (*f == '#') s.alt = true;
      else if (*f == '0') s.zero = true;
      else break;
    }
    if (*f == '*') {
      int w = va_arg(ap, int);
      if (w < 0) {
        s.left = true;
        // A negative * width means left alignment in its absolute value. INT_MIN has no positive
        // counterpart, and negating it would overflow, so INT_MAX stands in.
        w = w == INT_MIN ? INT_MAX : -w;
      }
      s.width = w;
      ++f;
    } else {
      while (IsDigit(*f)) {
        // From 100000000 on, further digits are skipped but still consumed. The largest value is
        // thus 99999999 * 10 + 9 = 999999999, which fits an int.
        if (s.width < 100000000) s.width = s.width * 10 + int(*f - '0');
        ++f;
      }
    }
    if (*f == '.') {
      ++f;
      // A dot without digits means precision 0. A negative * precision counts as none given.
      s.prec = 0;
      if (*f == '*') {
        int p = va_arg(ap, int);
        s.prec = p < 0 ? -1 : p;
        ++f;
      } else {
        while (IsDigit(*f)) {
          if (s.prec < 100000000) s.prec = s.prec * 10 + int(*f - '0');
          ++f;
        }
      }
    }
    switch (*f) {
      case 'h':
        if (f[1] == 'h') {
          s.size = Size::hh;
          f += 2;
        } else {
          s.size = Size::h;
          ++f;
        }
        break;
      case 'l':
        if (f[1] == 'l') {
          s.size = Size::ll;
          f += 2;
        } else {
          s.size = Size::l;
          ++f;
        }
        break;
      case 'L':
        s.size = Size::L;
        ++f;
        break;
      case 'w':
        s.size = Size::w;
        ++f;
        break;
      case 'j':
        s.size = Size::ll;
        ++f;
        break;
      case 'z':
      case 't':
        s.size = Size::Ptr;
        ++f;
        break;
      case 'I':
        if (f[1] == '6' && f[2] == '4') {
          s.size = Size::I64;
          f += 3;
        } else if (f[1] == '3' && f[2] == '2') {
          s.size = Size::I32;
          f += 3;
        } else {
          s.size = Size::Ptr;
          ++f;
        }
        break;
      default:
        break;
    }
    // The format ended inside a directive, which then prints nothing. This break leaves the while
    // loop, as the switch above is already closed.
    if (!*f) break;
    C conv = *f++;
    // A wide unit beyond ASCII becomes ? instead of being cut to its low byte, which could look
    // like a real conversion letter.
    s.conv = conv < 0x80 ? char(conv) : '?';
    switch (conv) {
      case 'd':
      case 'i': {
        int64_t v;
        // Small types arrive promoted to int and are cut back, so %hhd of 300 prints 44. A plain l
        // falls to the default and reads an int, because long has 32 bits on Windows.
        switch (s.size) {
          case Size::hh: v = static_cast<signed char>(va_arg(ap, int)); break;
          case Size::h: v = static_cast<short>(va_arg(ap, int)); break;
          case Size::ll:
          case Size::L:
          case Size::I64: v = va_arg(ap, long long); break;
          case Size::Ptr: v = va_arg(ap, intptr_t); break;
          default: v = va_arg(ap, int); break;
        }
        // Negating in unsigned arithmetic gives INT64_MIN its proper magnitude, 2^63, where a
        // signed negation would overflow.
        Integer(out, s, v < 0 ? uint64_t(0) - uint64_t(v) : uint64_t(v), v < 0);
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v;
        switch (s.size) {
          case Size::hh: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
          case Size::h: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
          case Size::ll:
          case Size::L:
          case Size::I64: v = va_arg(ap, unsigned long long); break;
          case Size::Ptr: v = va_arg(ap, uintptr_t); break;
          default: v = va_arg(ap, unsigned); break;
        }
        Integer(out, s, v, false);
        break;
      }
      case 'c':
      case 'C': {
        // c takes a character of the format's own width and C one of the other width. An h prefix
        // then forces narrow, and l or w forces wide.
        bool wideArg = (conv == 'c') == kWide;
        if (s.size == Size::h || s.size == Size::hh) wideArg = false;
        if (s.size == Size::l || s.size == Size::w) wideArg = true;
        Character(out, s, va_arg(ap, unsigned), wideArg);
        break;
      }
      case 's':
      case 'S': {
        // Same choice as for characters: %S in a wide format reads 8-bit text, and in a narrow
        // format UTF-16. The pointer type read must match what the caller passed.
        bool wideArg = (conv == 's') == kWide;
        if (s.size == Size::h || s.size == Size::hh) wideArg = false;
        if (s.size == Size::l || s.size == Size::w) wideArg = true;
        if (wideArg) Text(out, s, va_arg(ap, const char16_t*));
        else Text(out, s, va_arg(ap, const char*));
        break;
      }
      case 'p': {
        uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        Spec ps = s;
        ps.conv = 'X';
        // Two hex digits per byte make pointers full width: with 8-byte pointers, 0x1234 prints as
        // 0000000000001234. Width and left alignment from the directive still apply.
        ps.prec = int(sizeof(void*) * 2);
        ps.alt = ps.plus = ps.space = ps.zero = false;
        Integer(out, ps, uint64_t(v), false);
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (s.size == Size::L) Floating(out, s, va_arg(ap, long double), true);
        else Floating(out, s, va_arg(ap, double), false);
        break;
      case 'n':
        // Writing through %n is refused, as the Windows C library does by default.
        (void)va_arg(ap, void*);
        break;
      default:
        // An unknown letter is printed alone, without padding, and takes no argument, so %y gives
        // y. %5% also ends here and prints one percent sign.
        out.push_back(conv);
        break;
    }
  }
  va_end(ap);
}

// Copies a formatted text into a caller's buffer with _snprintf's conventions.
template <class C>
int CopyCounted(C* buf, size_t count, const std::basic_string<C>& text) {
  size_t len = text.size();
  if (len > size_t(INT_MAX)) return -1;
  // A null buffer with count 0 asks for the length alone.
  if (!buf) return count == 0 ? int(len) : -1;
  if (len < count) {
    std::memcpy(buf, text.data(), len * sizeof(C));
    buf[len] = 0;
    return int(len);
  }
  // No terminator is written on this path. With count 3, abc is copied and returns 3, while abcd
  // leaves abc in the buffer and returns -1.
  std::memcpy(buf, text.data(), count * sizeof(C));
  return len == count ? int(len) : -1;
}

template <class C>
int CopyWsprintf(C* buf, const std::basic_string<C>& text) {
  if (!buf) return 0;
  // The caller passes no size, so buf needs room for up to 1024 units: 1023 of text and the
  // terminator. Longer text is cut silently and the cut length returned.
  size_t len = text.size() < 1023 ? text.size() : 1023;
  std::memcpy(buf, text.data(), len * sizeof(C));
  buf[len] = 0;
  return int(len);
}

}  // namespace

namespace win32 {

std::string FormatV(const char* fmt, va_list args) {
  std::string out;
  // A null format gives an empty string.
  if (fmt) Engine(out, fmt, args);
  return out;
}

std::u16string FormatV(const char16_t* fmt, va_list args) {
  std::u16string out;
  if (fmt) Engine(out, fmt, args);
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string r = FormatV(fmt, ap);
  va_end(ap);
  return r;
}

std::u16string Format(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string r = FormatV(fmt, ap);
  va_end(ap);
  return r;
}

}  // namespace win32

int wvsprintfA(LPSTR buf, LPCSTR fmt, va_list args) { return CopyWsprintf(buf, win32::FormatV(fmt, args)); }
int wvsprintfW(LPWSTR buf, LPCWSTR fmt, va_list args) { return CopyWsprintf(buf, win32::FormatV(fmt, args)); }

int wsprintfA(LPSTR buf, LPCSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = wvsprintfA(buf, fmt, ap);
  va_end(ap);
  return r;
}

int wsprintfW(LPWSTR buf, LPCWSTR fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = wvsprintfW(buf, fmt, ap);
  va_end(ap);
  return r;
}

int _vsnprintf(char* buf, size_t count, const char* fmt, va_list args) {
  return CopyCounted(buf, count, win32::FormatV(fmt, args));
}
int _vsnwprintf(char16_t* buf, size_t count, const char16_t* fmt, va_list args) {
  return CopyCounted(buf, count, win32::FormatV(fmt, args));
}

int _snprintf(char* buf, size_t count, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = _vsnprintf(buf, count, fmt, ap);
  va_end(ap);
  return r;
}

int _snwprintf(char16_t* buf, size_t count, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = _vsnwprintf(buf, count, fmt, ap);
  va_end(ap);
  return r;
}

int _vscprintf(const char* fmt, va_list args) {
  // Formats everything just to measure it. The terminator is not counted, so a buffer needs one
  // unit more. As Engine reads a copy of args, the same va_list can still be given to _vsnprintf
  // afterwards.
  size_t n = win32::FormatV(fmt, args).size();
  return n > size_t(INT_MAX) ? -1 : int(n);
}
int _vscwprintf(const char16_t* fmt, va_list args) {
  size_t n = win32::FormatV(fmt, args).size();
  return n > size_t(INT_MAX) ? -1 : int(n);
}

int _scprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = _vscprintf(fmt, ap);
  va_end(ap);
  return r;
}

int _scwprintf(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = _vscwprintf(fmt, ap);
  va_end(ap);
  return r;
}
