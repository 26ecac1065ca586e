// Shared pieces of the text sources: UTF-8 and UTF-16 stepping.
#pragma once

#include <cstddef>
#include <string>

namespace win32::text {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character of s[i..n) and advances i. An invalid sequence yields U+FFFD and
// advances over its maximal invalid part (at least one byte); *bad is set then.
char32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i, bool* bad);
// Decodes one code point of s[i..n) (a pair, or a lone surrogate flagged as bad).
char32_t DecodeUtf16(const char16_t* s, size_t n, size_t& i, bool* bad);
// Appends the UTF-8 form of c (a surrogate code point becomes U+FFFD).
void AppendUtf8(std::string& out, char32_t c);
void AppendUtf16(std::u16string& out, char32_t c);
// Length in bytes of the UTF-8 form of c.
size_t Utf8Length(char32_t c);

}  // namespace win32::text
