// Strings of the Win32-shaped API: the lstr and Char functions, code-page conversion, the C
// library's wide functions on char16_t, Windows' 8-bit helper names, and printf-style formatting
// with Windows semantics for both widths.
//
// 8-bit text is UTF-8 (the ANSI code page of this platform); wide text is UTF-16 on char16_t.
#pragma once

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>

#include "win32/errors.h"
#include "win32/types.h"

// ---- code pages ----
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400

// The ANSI and OEM code pages: both UTF-8 (65001).
UINT GetACP();
UINT GetOEMCP();
// True for the code pages this platform converts: CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8, 1252.
BOOL IsValidCodePage(UINT codePage);
// True when the byte opens a two-byte character of the code page: the East Asian double-byte
// code pages 932, 936, 949 and 950 have lead bytes; the ANSI code page (UTF-8) and 1252 have none.
BOOL IsDBCSLeadByteEx(UINT codePage, BYTE testChar);
BOOL IsDBCSLeadByte(BYTE testChar);

// Documented contract: a length of -1 means NUL-terminated (the terminator is converted and
// counted); an output size of 0 asks for the size needed; a too-small output fails with
// ERROR_INSUFFICIENT_BUFFER; MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS turn invalid input into
// ERROR_NO_UNICODE_TRANSLATION instead of U+FFFD. Code page 1252 maps unmappable characters to
// the default character ('?' unless given) and sets *lpUsedDefaultChar.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar);

// ---- lstr functions (NULL counts as the empty string where Windows tolerates it) ----
int lstrlenA(LPCSTR s);
int lstrlenW(LPCWSTR s);
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
// Copies at most n-1 units and always terminates (n > 0).
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int n);
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int n);
LPSTR lstrcatA(LPSTR dst, LPCSTR src);
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
// Word-sort style comparison: letters compare without regard to case first, then lower case
// sorts before upper case; the result is -1, 0 or 1.
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);

// ---- characters ----
// CharUpper/CharLower take a string, or a single character in the low word of the pointer
// value (high word 0), and then answer the converted character the same way.
LPSTR CharUpperA(LPSTR s);
LPWSTR CharUpperW(LPWSTR s);
LPSTR CharLowerA(LPSTR s);
LPWSTR CharLowerW(LPWSTR s);
// Convert n units in place; UTF-8 characters are mapped whole when the mapping keeps their
// length. Answer the number of units processed.
DWORD CharUpperBuffA(LPSTR s, DWORD n);
DWORD CharUpperBuffW(LPWSTR s, DWORD n);
DWORD CharLowerBuffA(LPSTR s, DWORD n);
DWORD CharLowerBuffW(LPWSTR s, DWORD n);
// Steps over one whole UTF-8 character; never past the terminator or before start.
LPSTR CharNextA(LPCSTR p);
LPSTR CharPrevA(LPCSTR start, LPCSTR p);
LPWSTR CharNextW(LPCWSTR p);
LPWSTR CharPrevW(LPCWSTR start, LPCWSTR p);
// 8-bit forms classify one byte: only ASCII bytes are whole characters in UTF-8.
BOOL IsCharAlphaA(CHAR ch);
BOOL IsCharAlphaW(WCHAR ch);
BOOL IsCharAlphaNumericA(CHAR ch);
BOOL IsCharAlphaNumericW(WCHAR ch);
BOOL IsCharUpperA(CHAR ch);
BOOL IsCharUpperW(WCHAR ch);
BOOL IsCharLowerA(CHAR ch);
BOOL IsCharLowerW(WCHAR ch);

// ---- formatting (Windows rules) ----
// In the 8-bit functions %s/%c take 8-bit text and %S/%C wide; in the wide functions the
// reverse. %hs/%hc are always 8-bit, %ls/%lc/%ws always wide. %ld/%lu/%lx are 32-bit (LONG,
// DWORD), %lld and %I64d 64-bit, %I32d 32-bit, %Id/%Iu pointer-sized; %p prints 16 upper-case
// hex digits; floating point as the C library prints it.
// wsprintf writes at most 1023 units and a terminator and answers the units written.
int wsprintfA(LPSTR buf, LPCSTR fmt, ...);
int wsprintfW(LPWSTR buf, LPCWSTR fmt, ...);
int wvsprintfA(LPSTR buf, LPCSTR fmt, va_list args);
int wvsprintfW(LPWSTR buf, LPCWSTR fmt, va_list args);
// _snprintf: when the text fits with room for the terminator, it is terminated and its length
// answered; when it fills the buffer exactly, no terminator and its length; when it is longer,
// count units, no terminator, and -1. A null buffer with count 0 answers the length needed.
int _snprintf(char* buf, size_t count, const char* fmt, ...);
int _vsnprintf(char* buf, size_t count, const char* fmt, va_list args);
int _snwprintf(char16_t* buf, size_t count, const char16_t* fmt, ...);
int _vsnwprintf(char16_t* buf, size_t count, const char16_t* fmt, va_list args);
// The length the text would have, without terminator.
int _scprintf(const char* fmt, ...);
int _vscprintf(const char* fmt, va_list args);
int _scwprintf(const char16_t* fmt, ...);
int _vscwprintf(const char16_t* fmt, va_list args);

namespace win32 {

// The formatting engine behind every entry point above.
std::string FormatV(const char* fmt, va_list args);
std::u16string FormatV(const char16_t* fmt, va_list args);
std::string Format(const char* fmt, ...);
std::u16string Format(const char16_t* fmt, ...);

// UTF-8 <-> UTF-16. Invalid input becomes U+FFFD; *invalid (when given) tells whether any was met.
std::u16string Utf8ToUtf16(std::string_view s, bool* invalid = nullptr);
std::string Utf16ToUtf8(std::u16string_view s, bool* invalid = nullptr);

// Simple one-to-one case mapping of a code point (no change when there is none).
char32_t ToUpperChar(char32_t c);
char32_t ToLowerChar(char32_t c);
// Compares without regard to case (simple case folding), code point by code point;
// answers <0, 0 or >0.
int CompareNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::u16string_view a, std::u16string_view b);
// Upper or lower case of a whole text.
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);

}  // namespace win32

// ---- the C library's wide functions on char16_t (WCHAR) ----
size_t wcslen(const char16_t* s);
size_t wcsnlen(const char16_t* s, size_t max);
char16_t* wcscpy(char16_t* dst, const char16_t* src);
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n);
char16_t* wcscat(char16_t* dst, const char16_t* src);
char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t n);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t n);
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* find);
char16_t* wcsstr(char16_t* s, const char16_t* find);
const char16_t* wcspbrk(const char16_t* s, const char16_t* set);
char16_t* wcspbrk(char16_t* s, const char16_t* set);
size_t wcsspn(const char16_t* s, const char16_t* set);
size_t wcscspn(const char16_t* s, const char16_t* set);
// Windows long is 32 bits: these saturate at the 32-bit limits.
int _wtoi(const char16_t* s);
LONG _wtol(const char16_t* s);
LONGLONG _wtoi64(const char16_t* s);
LONG wcstol(const char16_t* s, char16_t** end, int base);
ULONG wcstoul(const char16_t* s, char16_t** end, int base);
char16_t* _wcsupr(char16_t* s);
char16_t* _wcslwr(char16_t* s);
// A malloc'ed copy (free with free), or null.
char16_t* _wcsdup(const char16_t* s);

// ---- Windows' names for 8-bit helpers ----
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, size_t n);
char* _strupr(char* s);
char* _strlwr(char* s);
char* _strdup(const char* s);
char* _itoa(int value, char* buf, int radix);
char* _ltoa(LONG value, char* buf, int radix);
char* _ultoa(ULONG value, char* buf, int radix);
char* _i64toa(LONGLONG value, char* buf, int radix);
char* _ui64toa(ULONGLONG value, char* buf, int radix);
LONGLONG _atoi64(const char* s);

// ---- TCHAR names (TCHAR is char) ----
inline int lstrlen(LPCSTR s) { return lstrlenA(s); }
inline LPSTR lstrcpy(LPSTR d, LPCSTR s) { return lstrcpyA(d, s); }
inline LPSTR lstrcpyn(LPSTR d, LPCSTR s, int n) { return lstrcpynA(d, s, n); }
inline LPSTR lstrcat(LPSTR d, LPCSTR s) { return lstrcatA(d, s); }
inline int lstrcmp(LPCSTR a, LPCSTR b) { return lstrcmpA(a, b); }
inline int lstrcmpi(LPCSTR a, LPCSTR b) { return lstrcmpiA(a, b); }
inline LPSTR CharUpper(LPSTR s) { return CharUpperA(s); }
inline LPSTR CharLower(LPSTR s) { return CharLowerA(s); }
inline DWORD CharUpperBuff(LPSTR s, DWORD n) { return CharUpperBuffA(s, n); }
inline DWORD CharLowerBuff(LPSTR s, DWORD n) { return CharLowerBuffA(s, n); }
inline LPSTR CharNext(LPCSTR p) { return CharNextA(p); }
inline LPSTR CharPrev(LPCSTR s, LPCSTR p) { return CharPrevA(s, p); }
inline BOOL IsCharAlpha(CHAR c) { return IsCharAlphaA(c); }
inline BOOL IsCharAlphaNumeric(CHAR c) { return IsCharAlphaNumericA(c); }
inline BOOL IsCharUpper(CHAR c) { return IsCharUpperA(c); }
inline BOOL IsCharLower(CHAR c) { return IsCharLowerA(c); }
inline int wvsprintf(LPSTR buf, LPCSTR fmt, va_list args) { return wvsprintfA(buf, fmt, args); }
#define wsprintf wsprintfA
