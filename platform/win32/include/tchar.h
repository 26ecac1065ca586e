// Generic-text names. TCHAR is char on this platform, so each maps to its 8-bit function.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/text.h"

#ifndef _T
// Expands to its argument untouched, so _T("a") stays a plain char literal; the guard lets a
// definition made earlier stand.
#define _T(x) x
#endif
#ifndef _TEXT
#define _TEXT(x) x
#endif

typedef char _TCHAR;
typedef unsigned char _TUCHAR;
typedef char _TSCHAR;
typedef int _TINT;
#define _TEOF EOF

#define _tcslen strlen
#define _tcsnlen strnlen
#define _tcscpy strcpy
#define _tcsncpy strncpy
#define _tcscat strcat
#define _tcsncat strncat
#define _tcscmp strcmp
#define _tcsncmp strncmp
#define _tcsicmp _stricmp
#define _tcsnicmp _strnicmp
#define _tcscoll strcoll
// Folds case through _stricmp, so unlike _tcscoll it does not go through strcoll's locale order.
#define _tcsicoll _stricmp
#define _tcschr strchr
#define _tcsrchr strrchr
#define _tcsstr strstr
#define _tcspbrk strpbrk
#define _tcsspn strspn
#define _tcscspn strcspn
#define _tcstok strtok
#define _tcsdup _strdup
#define _tcsupr _strupr
#define _tcslwr _strlwr
#define _tcsinc CharNextA
#define _tcsdec CharPrevA

#define _ttoi atoi
#define _tstoi atoi
// The cast makes the result a LONG, not the C long that atol would return. Being function-like,
// the name cannot be passed as a function pointer, as _ttoi can.
#define _ttol(s) ((LONG)atoi(s))
#define _tstol(s) ((LONG)atoi(s))
#define _ttoi64 _atoi64
#define _tstoi64 _atoi64
#define _tcstod strtod
#define _ttof atof
#define _itot _itoa
#define _ltot _ltoa
#define _ultot _ultoa
#define _i64tot _i64toa
#define _ui64tot _ui64toa

#define _stprintf sprintf
#define _sntprintf _snprintf
#define _vsntprintf _vsnprintf
#define _vstprintf vsprintf
#define _sctprintf _scprintf
#define _vsctprintf _vscprintf
#define _tprintf printf
#define _ftprintf fprintf
#define _stscanf sscanf

// These take an int that must be EOF or an unsigned char value, so cast a _TCHAR to _TUCHAR first:
// where char is signed, byte 0xE9 would arrive as -23, not 233.
#define _istalpha isalpha
#define _istdigit isdigit
#define _istalnum isalnum
#define _istspace isspace
#define _istupper isupper
#define _istlower islower
#define _istxdigit isxdigit
#define _istpunct ispunct
#define _totupper toupper
#define _totlower tolower

#define _tfopen fopen
#define _tgetenv getenv
#define _tremove remove
#define _trename rename
