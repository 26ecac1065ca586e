// UTF-8 / UTF-16 conversion and simple case folding shared by the drive, atom, menu, DDE and
// system-information sources. Private to the win32 module.
#pragma once

#include <string>
#include <string_view>

#include "win32/types.h"

namespace win32::shellplat {

// Invalid sequences become U+FFFD, as the A functions do without strict flags.
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

inline std::u16string_view WideView(LPCWSTR s) { return s ? std::u16string_view(s) : std::u16string_view(); }
inline std::string_view NarrowView(LPCSTR s) { return s ? std::string_view(s) : std::string_view(); }

// Upper-case form of one UTF-16 unit for comparisons without regard to case (ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic).
char16_t FoldUpper(char16_t c);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

// Copies text into a caller's buffer of `size` units: at most size-1 units and a terminating 0.
// Does not cut a UTF-8 sequence or a surrogate pair in two. Returns the units copied (without
// the 0); nothing is written when size is 0.
size_t CopyTruncated(std::string_view text, LPSTR buffer, size_t size);
size_t CopyTruncated(std::u16string_view text, LPWSTR buffer, size_t size);

}  // namespace win32::shellplat
