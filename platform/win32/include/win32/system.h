// System services: message texts (FormatMessage), message boxes, the debugger output and beeps.
//
// FormatMessage knows the system's message table of this platform: texts for the Win32 error
// codes and the common COM HRESULTs, each ending in "\r\n" as on Windows. A FACILITY_WIN32
// HRESULT (0x8007xxxx) answers the text of its Win32 code.
//
// Without a display a message box writes its caption and text to standard error and answers
// the default button. The user-interface layer replaces that through SetMessageBoxHandler, and
// so can a test that wants to see the text.
#pragma once

#include <cstdarg>
#include <functional>

#include "win32/errors.h"
#include "win32/types.h"

// ---- FormatMessage ----
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#ifndef MAKELANGID
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#endif
#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#endif

// dwFlags: where the message comes from (FROM_STRING: lpSource is the text; FROM_SYSTEM: the
// system table by dwMessageId; FROM_HMODULE: modules carry no message tables here, so it only
// works together with FROM_SYSTEM), how inserts are treated (IGNORE_INSERTS; ARGUMENT_ARRAY:
// Arguments is really a DWORD_PTR array) and the line width in the low byte (0: line breaks kept;
// 0xFF: line breaks of the text become blanks; n: lines wrapped at n units; %n is always a line
// break). ALLOCATE_BUFFER: lpBuffer receives a LocalAlloc'ed buffer of at least nSize units, to
// be freed with LocalFree. Answers the units written without the terminator, or 0 with the last
// error set: ERROR_MR_MID_NOT_FOUND for an unknown message, ERROR_INSUFFICIENT_BUFFER,
// ERROR_INVALID_PARAMETER, ERROR_RESOURCE_LANG_NOT_FOUND (only English and neutral texts exist),
// ERROR_RESOURCE_TYPE_NOT_FOUND (a module without the system as fallback), ERROR_MORE_DATA (an
// allocated text above 128000 bytes).
// Inserts: %1 .. %99, optionally with a printf format between '!' (default !s!; '*' for width or
// precision takes the following inserts); %0 ends the text; %n line break; %r carriage return;
// %t tab; %b and "% " blank; %. %! %% the character itself. In the 8-bit form %s is 8-bit text
// and %S wide, in the wide form the reverse. Floating-point formats are not supported.
DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, va_list* Arguments);
DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPWSTR lpBuffer,
                     DWORD nSize, va_list* Arguments);
inline DWORD FormatMessage(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                           DWORD nSize, va_list* Arguments) {
  return FormatMessageA(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, Arguments);
}

// ---- message boxes ----
#ifndef MB_OK
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L
#endif

// Button IDs (dialog code may have defined some of them already).
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDABORT
#define IDABORT 3
#endif
#ifndef IDRETRY
#define IDRETRY 4
#endif
#ifndef IDIGNORE
#define IDIGNORE 5
#endif
#ifndef IDYES
#define IDYES 6
#endif
#ifndef IDNO
#define IDNO 7
#endif
#ifndef IDCLOSE
#define IDCLOSE 8
#endif
#ifndef IDHELP
#define IDHELP 9
#endif
#ifndef IDTRYAGAIN
#define IDTRYAGAIN 10
#endif
#ifndef IDCONTINUE
#define IDCONTINUE 11
#endif
#ifndef IDTIMEOUT
#define IDTIMEOUT 32000
#endif

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
int MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD wLanguageId);
int MessageBoxExW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType, WORD wLanguageId);
inline int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  return MessageBoxA(hWnd, lpText, lpCaption, uType);
}
inline int MessageBoxEx(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType, WORD wLanguageId) {
  return MessageBoxExA(hWnd, lpText, lpCaption, uType, wLanguageId);
}

namespace win32 {

// Shows a message box: owner, text and caption (UTF-8; a null caption has become "Error"), the
// MB_ style; answers the ID of the button chosen.
using MessageBoxHandler = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;

// Puts a handler in place and answers the one it replaces; an empty handler restores the
// default (standard error, default button).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Answers the system's text for a message id (ending in "\r\n" as system texts do), or null to
// leave the id to the platform's own table. Lets a test stand for a system whose texts differ.
using SystemMessageSource = std::function<const char*(DWORD id)>;

// Puts a source in front of the system message table and answers the one it replaces; an empty
// source leaves the table alone.
SystemMessageSource SetSystemMessageSource(SystemMessageSource source);

// The ID of the button a box of this style has as its default: the MB_DEFBUTTONn-th of the
// buttons of its MB_ type, the first when there are fewer.
int MessageBoxDefaultButton(UINT type);

}  // namespace win32

// ---- debugger output and beeps ----
// The text goes to standard error when the environment variable ZR_DEBUG_OUTPUT is set to
// anything but "" or "0"; otherwise nowhere.
void OutputDebugStringA(LPCSTR lpOutputString);
void OutputDebugStringW(LPCWSTR lpOutputString);
inline void OutputDebugString(LPCSTR lpOutputString) { OutputDebugStringA(lpOutputString); }

// Plays a short alert of the kind (MB_ICONHAND, MB_ICONEXCLAMATION, MB_ICONASTERISK or
// MB_ICONQUESTION; anything else the default one) the way sndPlaySound plays sounds
// (win32/desktop.h), without waiting; while a sound plays, that sound is left to end and no alert
// is played. Always TRUE.
BOOL MessageBeep(UINT uType);

// ---- arithmetic ----
// number * numerator / denominator with a 64-bit intermediate, rounded half away from zero;
// -1 when the denominator is 0 or the result does not fit an int.
int MulDiv(int nNumber, int nNumerator, int nDenominator);

// ---- sounds ----
#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010

// Plays a wave sound (a file name, or with SND_MEMORY a wave image in memory) on the default
// sound device, silent without one; the rules are in win32/desktop.h.
BOOL sndPlaySoundA(LPCSTR lpszSound, UINT fuSound);
BOOL sndPlaySoundW(LPCWSTR lpszSound, UINT fuSound);
inline BOOL sndPlaySound(LPCSTR lpszSound, UINT fuSound) { return sndPlaySoundA(lpszSound, fuSound); }
