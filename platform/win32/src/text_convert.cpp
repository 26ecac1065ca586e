// Code pages: UTF-8 (the ANSI code page) and Windows-1252, to and from UTF-16.
#include <climits>
#include <string>

#include "text_internal.h"
#include "win32/text.h"

namespace win32::text {

// Converts text one code point at a time: a decoder reads one from the input and moves the index
// past it, and an encoder appends it to a string. Decoders need an index below the length, and
// they consume at least one unit even on malformed input, so the conversion loops end. Malformed
// input yields kReplacement and sets the flag, which is never cleared here, so callers start it at
// false. The Win32 functions add argument checks, the choice of code page and buffer limits, and
// copy to the caller's buffer only after the whole conversion has succeeded.
char32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i, bool* bad) {
  unsigned char b = s[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of values below 0x80.
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    cp = b & 0x0F;
    // A smaller second byte would encode a value below 0x800, which has a shorter form; the F0
    // limit below does the same for 0x10000.
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    cp = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    // F4 90 would already stand for 0x110000, past the last code point.
    if (b == 0xF4) hi = 0x8F;
  } else {
    ++i;
    if (bad) *bad = true;
    return kReplacement;
  }
  size_t j = i + 1;
  for (size_t k = 0; k < need; ++k, ++j) {
    unsigned char c = j < n ? s[j] : 0;
    unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    if (j >= n || c < l || c > h) {
      // The offending byte is not consumed: E2 82 41 gives one kReplacement for E2 82, and the
      // next call reads 41 as "A".
      i = j;
      if (bad) *bad = true;
      return kReplacement;
    }
    // E2 82 AC runs 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
  }
  i = j;
  return cp;
}

char32_t DecodeUtf16(const char16_t* s, size_t n, size_t& i, bool* bad) {
  char16_t u = s[i++];
  if (u < 0xD800 || u > 0xDFFF) return u;
  if (u <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    char32_t cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i]) - 0xDC00);
    ++i;
    return cp;
  }
  // An unpaired surrogate uses up one unit only, so the unit after it is decoded on its own.
  if (bad) *bad = true;
  return kReplacement;
}

size_t Utf8Length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past the Unicode range have no UTF-8 form.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(char16_t(c));
  } else if (c <= 0x10FFFF) {
    // Leaves 20 bits, ten for each surrogate: 0x1F600 becomes 0xF600, then D83D and DE00.
    c -= 0x10000;
    out.push_back(char16_t(0xD800 + (c >> 10)));
    out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(char16_t(kReplacement));
  }
}

}  // namespace win32::text

using namespace win32::text;

namespace {

// Windows-1252, bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the C1
// control of the same value, as Windows maps them.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char16_t From1252(unsigned char b) { return (b >= 0x80 && b <= 0x9F) ? k1252High[b - 0x80] : char16_t(b); }

// The 1252 byte of a code point, or -1 when it has none.
int To1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
  // Also covers code points 0x80 to 0x9F: 0x81 is in the table and maps to itself, 0x80 is not and
  // gives -1.
  for (int k = 0; k < 32; ++k)
    if (k1252High[k] == c) return 0x80 + k;
  return -1;
}

enum class Cp { Utf8, W1252, Bad };

// The symbolic code pages resolve to UTF-8, in step with GetACP and GetOEMCP.
Cp Resolve(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_OEMCP:
    case CP_THREAD_ACP:
    case CP_UTF8:
      return Cp::Utf8;
    case 1252:
      return Cp::W1252;
    default:
      return Cp::Bad;
  }
}

}  // namespace

UINT GetACP() { return CP_UTF8; }
UINT GetOEMCP() { return CP_UTF8; }
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE b) {
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return FALSE;
  }
}
BOOL IsDBCSLeadByte(BYTE b) { return IsDBCSLeadByteEx(GetACP(), b); }
// The symbolic ids work in conversions but are not code pages themselves, so only CP_UTF8 and 1252
// pass.
BOOL IsValidCodePage(UINT cp) { return cp != CP_ACP && cp != CP_OEMCP && cp != CP_THREAD_ACP && Resolve(cp) != Cp::Bad; }

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR src, int cb, LPWSTR dst, int cch) {
  Cp cp = Resolve(CodePage);
  if (cp == Cp::Bad || !src || cb == 0 || cb < -1 || cch < 0 || (cch > 0 && !dst) ||
      (dst && static_cast<const void*>(src) == static_cast<const void*>(dst))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted too; with an explicit length none is added.
  size_t n = cb == -1 ? std::strlen(src) + 1 : size_t(cb);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  std::u16string out;
  out.reserve(n);
  if (cp == Cp::W1252) {
    for (size_t i = 0; i < n; ++i) out.push_back(From1252(s[i]));
  } else {
    bool bad = false;
    for (size_t i = 0; i < n;) AppendUtf16(out, DecodeUtf8(s, n, i, &bad));
    if (bad && (dwFlags & MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  }
  if (out.size() > size_t(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A zero size asks for the length needed, and dst is not touched.
  if (cch == 0) return int(out.size());
  if (out.size() > size_t(cch)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return int(out.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR src, int cch, LPSTR dst, int cb,
                        LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
  Cp cp = Resolve(CodePage);
  // Only the literal CP_UTF8 refuses the default-char arguments; CP_ACP accepts them although it
  // converts as UTF-8 too.
  if (cp == Cp::Bad || !src || cch == 0 || cch < -1 || cb < 0 || (cb > 0 && !dst) ||
      (dst && static_cast<const void*>(src) == static_cast<const void*>(dst)) ||
      (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = cch == -1 ? wcslen(src) + 1 : size_t(cch);
  std::string out;
  out.reserve(n);
  bool bad = false, usedDefault = false;
  if (cp == Cp::W1252) {
    char def = lpDefaultChar ? *lpDefaultChar : '?';
    for (size_t i = 0; i < n;) {
      // A surrogate pair arrives as one code point, so it costs one default character, not two.
      char32_t c = DecodeUtf16(src, n, i, nullptr);
      int b = To1252(c);
      if (b < 0) {
        usedDefault = true;
        out.push_back(def);
      } else {
        out.push_back(char(b));
      }
    }
  } else {
    for (size_t i = 0; i < n;) AppendUtf8(out, DecodeUtf16(src, n, i, &bad));
    if (bad && (dwFlags & WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    usedDefault = bad;
  }
  if (out.size() > size_t(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before the size checks, so a length query or a too small buffer reports it as well.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
  if (cb == 0) return int(out.size());
  if (out.size() > size_t(cb)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size());
  return int(out.size());
}

namespace win32 {

std::u16string Utf8ToUtf16(std::string_view s, bool* invalid) {
  std::u16string out;
  out.reserve(s.size());
  bool bad = false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) AppendUtf16(out, DecodeUtf8(p, s.size(), i, &bad));
  if (invalid) *invalid = bad;
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s, bool* invalid) {
  std::string out;
  // Only a starting guess; a unit can need three bytes, and the string grows when required.
  out.reserve(s.size() * 3 / 2);
  bool bad = false;
  for (size_t i = 0; i < s.size();) AppendUtf8(out, DecodeUtf16(s.data(), s.size(), i, &bad));
  if (invalid) *invalid = bad;
  return out;
}

}  // namespace win32
