// User and computer names, the operating-system version this platform reports, processor and
// memory information.
#pragma once

#include "win32/types.h"

// ---- names ----
#define MAX_COMPUTERNAME_LENGTH 15
#define UNLEN 256

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer);
// The computer's NetBIOS-style name: the host name's first label, at most 15 characters.
BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);

// ---- environment ----
// Copies the text with every %NAME% replaced by the variable's value; a name that is not set,
// and a lone '%', stay as they are. Answers the characters the result needs with its
// terminator; the result is copied only when nSize holds them (else lpDst is left alone).
DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
inline DWORD ExpandEnvironmentStrings(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
  return ExpandEnvironmentStringsA(lpSrc, lpDst, nSize);
}
inline BOOL GetUserName(LPSTR lpBuffer, LPDWORD pcbBuffer) { return GetUserNameA(lpBuffer, pcbBuffer); }
inline BOOL GetComputerName(LPSTR lpBuffer, LPDWORD nSize) { return GetComputerNameA(lpBuffer, nSize); }

// ---- version ----
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003
#define VER_SUITE_SINGLEUSERTS 0x00000100
#define VER_SUITE_PERSONAL 0x00000200

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;

typedef struct _OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156, "version record");
static_assert(sizeof(OSVERSIONINFOW) == 276 && sizeof(OSVERSIONINFOEXW) == 284, "version record");

typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;
typedef OSVERSIONINFOEXA OSVERSIONINFOEX;
typedef LPOSVERSIONINFOEXA LPOSVERSIONINFOEX;

// Low byte: major version; next byte: minor version; high word: build (bit 31 clear on NT).
DWORD GetVersion();
// The record's size must be that of OSVERSIONINFO(EX) of its character width; otherwise
// ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
BOOL GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);
inline BOOL GetVersionEx(LPOSVERSIONINFOA lpVersionInformation) { return GetVersionExA(lpVersionInformation); }

namespace win32 {

// The version reported by GetVersion and GetVersionEx. By default a current NT system
// (10.0 build 19045, NT platform, workstation), so that the code takes its modern paths.
struct ReportedOsVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 19045;
  DWORD platform = VER_PLATFORM_WIN32_NT;
  const char* servicePack = "";  // at most 127 characters are reported
  WORD servicePackMajor = 0;
  WORD servicePackMinor = 0;
  WORD suiteMask = VER_SUITE_SINGLEUSERTS;
  BYTE productType = VER_NT_WORKSTATION;
};

// Replaces the reported version (tests of version-dependent code); null restores the default.
// The record is copied; servicePack must stay valid while it is in force.
void SetReportedOsVersion(const ReportedOsVersion* version);

}  // namespace win32

// ---- processors ----
#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_IA64 6
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_AMD_X8664 8664
#define PROCESSOR_ARM 0

typedef struct _SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);
void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo);

// ---- memory ----
typedef struct _MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

typedef struct _MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

static_assert(sizeof(MEMORYSTATUSEX) == 64, "memory status record");

// Physical memory and swap from /proc/meminfo ("page file" = memory plus swap, as the commit
// limit), virtual space of this process's address range.
void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
// dwLength must be sizeof(MEMORYSTATUSEX); otherwise ERROR_INVALID_PARAMETER.
BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer);

// ---- locale texts ----
typedef DWORD LCTYPE;
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_SENGLANGUAGE 0x00001001
#define LOCALE_SISO639LANGNAME 0x00000059
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

// The language's name (LOCALE_SLANGUAGE: with the country for the sub-languages this platform
// knows, LOCALE_SENGLANGUAGE: the language alone, LOCALE_SISO639LANGNAME: its two-letter code) of
// a locale identifier; texts are English. Answers the characters written with the terminator (the
// size needed when cchData is 0), 0 with ERROR_INVALID_PARAMETER for an unknown locale or type and
// ERROR_INSUFFICIENT_BUFFER when the buffer is too small.
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);
inline int GetLocaleInfo(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  return GetLocaleInfoA(Locale, LCType, lpLCData, cchData);
}
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();
