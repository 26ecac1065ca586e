/*
 * Answers the Win32 queries for user name, computer name, OS version, processors, memory and
 * environment strings from POSIX calls and /proc. The narrow and wide forms of a name or version
 * query share one helper that gathers the value and one template that checks the caller's size and
 * delivers it. The reported version is the one setting that can change; a lock guards it and
 * SetReportedOsVersion replaces it. Memory and names are read afresh on each call, while the
 * processor identity is read once. The memory figures take their address range from the system
 * information filled in here.
 */
#include "win32/sysinfo.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "shellplat_utf.h"
#include "win32/errors.h"

using win32::shellplat::Utf16ToUtf8;
using win32::shellplat::Utf8ToUtf16;

// ---- names ----

namespace {

// Looks up the effective user. The strings in pw point into buf, so the name is copied out before
// buf goes.
bool CurrentUserName(std::string* out) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 1024);
  for (;;) {
    struct passwd pw;
    struct passwd* result = nullptr;
    int rc = getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result);
    // ERANGE means buf was too small. It doubles, 1024 to 2048 and on, and the search gives up
    // once it holds 1 MiB or more.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (rc != 0 || !result || !result->pw_name) return false;
    *out = result->pw_name;
    return true;
  }
}

// The host name's first label, cut to MAX_COMPUTERNAME_LENGTH characters.
bool CurrentComputerName(std::u16string* out) {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) return false;
  std::string name(host);
  // A name such as "node7.lab" gives "node7"; one that starts with a dot leaves nothing, which the
  // return reports as failure.
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  std::u16string w = Utf8ToUtf16(name);
  if (w.size() > MAX_COMPUTERNAME_LENGTH) {
    size_t n = MAX_COMPUTERNAME_LENGTH;
    // The last unit kept is the first half of a surrogate pair: drop it too, or the name would end
    // in half a character.
    if (w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF) --n;
    w.resize(n);
  }
  *out = w;
  return !w.empty();
}

// GetUserName: on success the size counts the terminating 0; too small a buffer gives
// ERROR_INSUFFICIENT_BUFFER with the size needed.
template <class Ch, class Str>
BOOL ReturnUserName(const Str& name, Ch* buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Counts units of Ch, not characters. For "alice" this is 6: a size of 5 fails and comes back as
  // 6, and a size of 6 succeeds and stays 6.
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(Ch));
  buffer[name.size()] = 0;
  *size = need;
  return TRUE;
}

// GetComputerName: on success the size excludes the terminating 0; too small a buffer gives
// ERROR_BUFFER_OVERFLOW with the size needed including it.
template <class Ch, class Str>
BOOL ReturnComputerName(const Str& name, Ch* buffer, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // For "node7" a failed call leaves 6 in the size and a successful one 5, so the size must be set
  // again before the next call.
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(Ch));
  buffer[name.size()] = 0;
  *size = need - 1;
  return TRUE;
}

}  // namespace

BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  std::string name;
  if (!CurrentUserName(&name)) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return ReturnUserName(name, lpBuffer, pcbBuffer);
}

BOOL GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  std::string name;
  if (!CurrentUserName(&name)) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return ReturnUserName(Utf8ToUtf16(name), lpBuffer, pcbBuffer);
}

BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  std::u16string name;
  if (!CurrentComputerName(&name)) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  // Converted after the cut, so the length limit holds for UTF-16 units; the UTF-8 form may take
  // more bytes.
  return ReturnComputerName(Utf16ToUtf8(name), lpBuffer, nSize);
}

BOOL GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  std::u16string name;
  if (!CurrentComputerName(&name)) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  return ReturnComputerName(name, lpBuffer, nSize);
}

// ---- version ----

namespace {

// Guards g_version. Readers take a copy through CurrentVersion, so the fields they use all belong
// to one setting.
std::mutex g_versionLock;
win32::ReportedOsVersion g_version;

win32::ReportedOsVersion CurrentVersion() {
  std::lock_guard<std::mutex> g(g_versionLock);
  return g_version;
}

// Rec is the short record and Ex the one that begins with the same fields and adds more. fillText
// writes the service pack text in the character type of Rec.
template <class Rec, class Ex, class Fill>
BOOL FillVersion(Rec* rec, Fill fillText) {
  if (!rec) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD size = rec->dwOSVersionInfoSize;
  // The size the caller filled in tells which record it passed; any other value is refused before
  // anything is written.
  if (size != sizeof(Rec) && size != sizeof(Ex)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  win32::ReportedOsVersion v = CurrentVersion();
  rec->dwMajorVersion = v.major;
  rec->dwMinorVersion = v.minor;
  rec->dwBuildNumber = v.build;
  rec->dwPlatformId = v.platform;
  fillText(rec->szCSDVersion, v.servicePack ? v.servicePack : "");
  if (size == sizeof(Ex)) {
    Ex* ex = reinterpret_cast<Ex*>(rec);
    ex->wServicePackMajor = v.servicePackMajor;
    ex->wServicePackMinor = v.servicePackMinor;
    ex->wSuiteMask = v.suiteMask;
    ex->wProductType = v.productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

}  // namespace

void win32::SetReportedOsVersion(const ReportedOsVersion* version) {
  std::lock_guard<std::mutex> g(g_versionLock);
  // Null goes back to the default values of ReportedOsVersion.
  g_version = version ? *version : ReportedOsVersion();
}

DWORD GetVersion() {
  win32::ReportedOsVersion v = CurrentVersion();
  // Major in the lowest byte, minor in the next, build in bits 16 to 30. Major 3, minor 4, build
  // 0x9001 give 0x10010403: the mask drops the build's top bit because bit 31 marks a platform
  // other than NT.
  DWORD value = (v.major & 0xFF) | ((v.minor & 0xFF) << 8) | ((v.build & 0x7FFF) << 16);
  if (v.platform != VER_PLATFORM_WIN32_NT) value |= 0x80000000u;
  return value;
}

BOOL GetVersionExA(LPOSVERSIONINFOA info) {
  return FillVersion<OSVERSIONINFOA, OSVERSIONINFOEXA>(info, [](CHAR* dst, const char* text) {
    // Clears the whole field first, so no old bytes of the caller remain after the text.
    std::memset(dst, 0, 128);
    win32::shellplat::CopyTruncated(std::string_view(text), dst, 128);
  });
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  return FillVersion<OSVERSIONINFOW, OSVERSIONINFOEXW>(info, [](WCHAR* dst, const char* text) {
    std::memset(dst, 0, 128 * sizeof(WCHAR));
    win32::shellplat::CopyTruncated(Utf8ToUtf16(text), dst, 128);
  });
}

// ---- processors ----

namespace {

struct CpuIdentity {
  WORD level = 0;
  WORD revision = 0;
};

// Family, model and stepping of the first processor listed in /proc/cpuinfo (x86 only).
CpuIdentity ReadCpuIdentity() {
  CpuIdentity id;
  FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return id;
  char line[512];
  int family = -1, model = -1, stepping = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '\n') break;  // end of the first processor's block
    const char* colon = std::strchr(line, ':');
    if (!colon) continue;
    int value = std::atoi(colon + 1);
    if (std::strncmp(line, "cpu family", 10) == 0) family = value;
    else if (std::strncmp(line, "model\t", 6) == 0 || std::strncmp(line, "model ", 6) == 0) model = value;
    else if (std::strncmp(line, "stepping", 8) == 0) stepping = value;
  }
  std::fclose(f);
  if (family >= 0) id.level = static_cast<WORD>(family);
  if (model >= 0 && stepping >= 0) id.revision = static_cast<WORD>(((model & 0xFF) << 8) | (stepping & 0xFF));
  return id;
}

void FillSystemInfo(LPSYSTEM_INFO si) {
  if (!si) return;
  std::memset(si, 0, sizeof *si);
#if defined(__x86_64__)
  si->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  si->dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__i386__)
  si->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  si->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#elif defined(__aarch64__)
  si->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
  si->dwProcessorType = PROCESSOR_ARM;
#elif defined(__arm__)
  si->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
  si->dwProcessorType = PROCESSOR_ARM;
#else
  si->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
#endif
  long page = sysconf(_SC_PAGESIZE);
  si->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  si->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
#if UINTPTR_MAX > 0xFFFFFFFFu
  si->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x00007FFFFFFEFFFFull));
#else
  si->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFEFFFFu));
#endif
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n < 1) n = 1;
  si->dwNumberOfProcessors = static_cast<DWORD>(n);
  const long bits = static_cast<long>(sizeof(DWORD_PTR) * 8);
  // One bit per processor: 8 processors give 0xFF. With as many processors as bits, the shift
  // would be undefined, so all bits are set directly.
  si->dwActiveProcessorMask = n >= bits ? ~static_cast<DWORD_PTR>(0) : ((static_cast<DWORD_PTR>(1) << n) - 1);
  si->dwAllocationGranularity = 65536;
  static const CpuIdentity cpu = ReadCpuIdentity();
  si->wProcessorLevel = cpu.level;
  si->wProcessorRevision = cpu.revision;
}

}  // namespace

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) { FillSystemInfo(lpSystemInfo); }
void GetNativeSystemInfo(LPSYSTEM_INFO lpSystemInfo) { FillSystemInfo(lpSystemInfo); }

// ---- memory ----

namespace {

struct MemInfo {
  uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
};

MemInfo ReadMemInfo() {
  MemInfo m;
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return m;
  char line[256];
  bool haveAvailable = false;
  uint64_t freeBytes = 0, buffersBytes = 0, cachedBytes = 0;
  while (std::fgets(line, sizeof line, f)) {
    char key[64];
    unsigned long long kb = 0;
    // Takes the name up to the colon and the number after it, so "MemTotal: 2048 kB" gives 2048,
    // stored as 2097152 bytes. Lines of another form are skipped.
    if (std::sscanf(line, "%63[^:]: %llu", key, &kb) != 2) continue;
    uint64_t bytes = static_cast<uint64_t>(kb) * 1024;
    if (!std::strcmp(key, "MemTotal")) m.total = bytes;
    else if (!std::strcmp(key, "MemAvailable")) { m.available = bytes; haveAvailable = true; }
    else if (!std::strcmp(key, "MemFree")) freeBytes = bytes;
    else if (!std::strcmp(key, "Buffers")) buffersBytes = bytes;
    else if (!std::strcmp(key, "Cached")) cachedBytes = bytes;
    else if (!std::strcmp(key, "SwapTotal")) m.swapTotal = bytes;
    else if (!std::strcmp(key, "SwapFree")) m.swapFree = bytes;
  }
  std::fclose(f);
  if (!haveAvailable) m.available = freeBytes + buffersBytes + cachedBytes;  // kernels before 3.14
  // FillMemoryStatus subtracts available from total in unsigned arithmetic; the clamp keeps that
  // from wrapping.
  if (m.available > m.total) m.available = m.total;
  if (m.swapFree > m.swapTotal) m.swapFree = m.swapTotal;
  return m;
}

// Bytes of address space this process has mapped (first field of /proc/self/statm, in pages).
uint64_t ProcessMappedBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  int got = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  long page = sysconf(_SC_PAGESIZE);
  return got == 1 ? pages * static_cast<uint64_t>(page > 0 ? page : 4096) : 0;
}

void FillMemoryStatus(MEMORYSTATUSEX* ms) {
  MemInfo m = ReadMemInfo();
  ms->ullTotalPhys = m.total;
  ms->ullAvailPhys = m.available;
  // Percent in use, rounded down: 16 GiB with 4 GiB available gives 75. The test avoids a division
  // by 0 after a failed read.
  ms->dwMemoryLoad = m.total ? static_cast<DWORD>((m.total - m.available) * 100 / m.total) : 0;
  ms->ullTotalPageFile = m.total + m.swapTotal;
  ms->ullAvailPageFile = m.available + m.swapFree;
  SYSTEM_INFO si;
  FillSystemInfo(&si);
  // Both ends of the range belong to it, hence the + 1. In a 64-bit build this gives
  // 0x7FFFFFFE0000 bytes.
  uint64_t total = reinterpret_cast<uintptr_t>(si.lpMaximumApplicationAddress) + 1 -
                   reinterpret_cast<uintptr_t>(si.lpMinimumApplicationAddress);
  uint64_t used = ProcessMappedBytes();
  ms->ullTotalVirtual = total;
  ms->ullAvailVirtual = used < total ? total - used : 0;
  ms->ullAvailExtendedVirtual = 0;
}

}  // namespace

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
  if (!lpBuffer) return;
  MEMORYSTATUSEX ex;
  std::memset(&ex, 0, sizeof ex);
  FillMemoryStatus(&ex);
  // The older record holds SIZE_T values. In a 32-bit build 6 GiB becomes 0xFFFFFFFF instead of
  // losing its high bits; in a 64-bit build nothing changes.
  const uint64_t cap = static_cast<uint64_t>(static_cast<SIZE_T>(-1));
  auto clip = [](uint64_t v) { return static_cast<SIZE_T>(v > cap ? cap : v); };
  lpBuffer->dwLength = sizeof(MEMORYSTATUS);
  lpBuffer->dwMemoryLoad = ex.dwMemoryLoad;
  lpBuffer->dwTotalPhys = clip(ex.ullTotalPhys);
  lpBuffer->dwAvailPhys = clip(ex.ullAvailPhys);
  lpBuffer->dwTotalPageFile = clip(ex.ullTotalPageFile);
  lpBuffer->dwAvailPageFile = clip(ex.ullAvailPageFile);
  lpBuffer->dwTotalVirtual = clip(ex.ullTotalVirtual);
  lpBuffer->dwAvailVirtual = clip(ex.ullAvailVirtual);
}

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
  // The caller must set dwLength before the call; FillMemoryStatus leaves it alone.
  if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FillMemoryStatus(lpBuffer);
  return TRUE;
}

// ---- environment ----

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
  if (lpSrc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string out;
  for (const char* p = lpSrc; *p != '\0';) {
    // A '%' without a partner, or the first of "%%", is copied as plain text. In "%%HOME%" the
    // second '%' then starts the name HOME.
    const char* end = *p == '%' ? std::strchr(p + 1, '%') : nullptr;
    if (end != nullptr && end > p + 1) {
      const std::string name(p + 1, end);
      if (const char* value = std::getenv(name.c_str())) {
        out += value;
        p = end + 1;
        continue;
      }
      out.append(p, end + 1);  // not set: kept as it is
      p = end + 1;
      continue;
    }
    out.push_back(*p++);
  }
  const DWORD needed = static_cast<DWORD>(out.size() + 1);
  // Written whole or not at all; the result counts the 0, so a caller can compare it with nSize to
  // see whether the text was stored.
  if (lpDst != nullptr && nSize >= needed) std::memcpy(lpDst, out.c_str(), needed);
  return needed;
}

