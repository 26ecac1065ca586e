#include "shellplat_utf.h"

#include "win32/text.h"

namespace win32::shellplat {

std::u16string Utf8ToUtf16(std::string_view s) { return win32::Utf8ToUtf16(s); }
std::string Utf16ToUtf8(std::u16string_view s) { return win32::Utf16ToUtf8(s); }



char16_t FoldUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  // Latin-1: à..þ except ÷; ÿ has its capital in Latin Extended-A.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  // Latin Extended-A: pairs (even upper, odd lower) except the ranges paired the other way.
  if (c >= 0x100 && c <= 0x137) return static_cast<char16_t>(c & ~1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c : static_cast<char16_t>(c - 1);
  if (c >= 0x14A && c <= 0x177) return static_cast<char16_t>(c & ~1u);
  // Greek: α..ω (ς is a final sigma), and the accented small letters.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<char16_t>(c - 37);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<char16_t>(c - 63);
  // Cyrillic: а..я, ѐ..џ, and the pairs from Ѡ to ҁ and from Ҋ to ҿ.
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return static_cast<char16_t>(c & ~1u);
  // Full-width Latin letters.
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 32);
  return c;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldUpper(a[i]) != FoldUpper(b[i])) return false;
  return true;
}

size_t CopyTruncated(std::string_view text, LPSTR buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  size_t n = text.size() < size ? text.size() : size - 1;
  if (n < text.size()) {
    // Step back over continuation bytes so that no character is cut.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  if (n) std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n;
}

size_t CopyTruncated(std::u16string_view text, LPWSTR buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  size_t n = text.size() < size ? text.size() : size - 1;
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  if (n) std::memcpy(buffer, text.data(), n * sizeof(char16_t));  // an empty view may have no data
  buffer[n] = 0;
  return n;
}

}  // namespace win32::shellplat
