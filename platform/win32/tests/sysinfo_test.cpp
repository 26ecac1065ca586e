/*
 * Checks the Win32 system-information calls against what the POSIX host reports: names come from
 * getpwuid and gethostname, processor and page figures from sysconf, total memory from sysinfo.
 * Size arguments work both ways, so a test passes a capacity in and then checks the count that
 * comes back. The version tests install a replacement through SetReportedOsVersion and pass null
 * at the end, because it stays in force between calls and ReportsWindows10ByDefault expects 10.0.
 */
#include "win32/sysinfo.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "win32/errors.h"

namespace {

// Looks up the effective user id rather than reading an environment variable. A user without a
// passwd entry gives an empty string, which UserNameCountsTheTerminator refuses before comparing.
std::string ExpectedUser() {
  struct passwd* pw = getpwuid(geteuid());
  return pw ? pw->pw_name : "";
}

// Keeps the text before the first dot, then at most 15 characters: "build-server-0123.lan" becomes
// "build-server-01". Without a dot, find returns npos and the whole name is kept.
std::string ExpectedComputer() {
  char host[256] = {};
  // The zeroed array and the length of one less keep the last byte 0, so the string ends even if a
  // long host name is cut without a terminator.
  gethostname(host, sizeof host - 1);
  std::string name(host);
  name = name.substr(0, name.find('.'));
  return name.substr(0, MAX_COMPUTERNAME_LENGTH);
}

TEST(SysInfoTest, UserNameCountsTheTerminator) {
  std::string want = ExpectedUser();
  ASSERT_FALSE(want.empty());
  char buf[UNLEN + 1];
  DWORD size = sizeof buf;
  ASSERT_TRUE(GetUserNameA(buf, &size));
  EXPECT_EQ(want, buf);
  EXPECT_EQ(want.size() + 1, size);

  WCHAR wbuf[UNLEN + 1];
  // Counted in characters, not bytes: sizeof wbuf would claim twice the room there is.
  DWORD wsize = UNLEN + 1;
  ASSERT_TRUE(GetUserNameW(wbuf, &wsize));
  EXPECT_EQ(want.size() + 1, wsize);
  EXPECT_EQ(std::u16string(want.begin(), want.end()), std::u16string(wbuf));
}

TEST(SysInfoTest, UserNameTooSmallBufferAsksForTheSize) {
  std::string want = ExpectedUser();
  char buf[UNLEN + 1];
  DWORD size = static_cast<DWORD>(want.size());  // one short: no room for the 0
  // Clears the last error, so the code checked below can only come from the call under test.
  SetLastError(0);
  EXPECT_FALSE(GetUserNameA(buf, &size));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(want.size() + 1, size);
  EXPECT_FALSE(GetUserNameA(buf, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST(SysInfoTest, ComputerNameIsTheFirstLabelCutTo15) {
  std::string want = ExpectedComputer();
  ASSERT_FALSE(want.empty());
  char buf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = sizeof buf;
  ASSERT_TRUE(GetComputerNameA(buf, &size));
  EXPECT_EQ(want, buf);
  EXPECT_EQ(want.size(), size);  // without the 0
  EXPECT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH));

  WCHAR wbuf[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD wsize = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(GetComputerNameW(wbuf, &wsize));
  EXPECT_EQ(want.size(), wsize);
}

// The two counts differ by one: for a host named "alpha" the failed call reports 6, the room
// needed, and the successful one 5, the length.
TEST(SysInfoTest, ComputerNameOverflowReportsSizeWithTerminator) {
  std::string want = ExpectedComputer();
  char buf[4];
  DWORD size = 0;
  SetLastError(0);
  EXPECT_FALSE(GetComputerNameA(buf, &size));
  EXPECT_EQ(static_cast<DWORD>(ERROR_BUFFER_OVERFLOW), GetLastError());
  EXPECT_EQ(want.size() + 1, size);
  // Exactly the reported size then succeeds.
  std::string big(size, 'x');
  // size still holds the count from the failed call, so it serves as the capacity here.
  EXPECT_TRUE(GetComputerNameA(big.data(), &size));
  EXPECT_EQ(want.size(), size);
}

TEST(SysInfoTest, ReportsWindows10ByDefault) {
  OSVERSIONINFOA v;
  // The filler makes a field that the call leaves unwritten show up as 0x55 bytes instead of a
  // lucky zero.
  std::memset(&v, 0x55, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(10u, v.dwMajorVersion);
  EXPECT_EQ(0u, v.dwMinorVersion);
  EXPECT_EQ(19045u, v.dwBuildNumber);
  EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), v.dwPlatformId);
  EXPECT_STREQ("", v.szCSDVersion);
  EXPECT_EQ(0, v.szCSDVersion[127]);

  OSVERSIONINFOEXW ex;
  std::memset(&ex, 0, sizeof ex);
  ex.dwOSVersionInfoSize = sizeof ex;
  // The longer record travels through a pointer to the shorter type; its size field tells the call
  // which of the two it has.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(10u, ex.dwMajorVersion);
  EXPECT_EQ(static_cast<BYTE>(VER_NT_WORKSTATION), ex.wProductType);

  // 10.0, build 19045 in the high word, bit 31 clear on NT.
  EXPECT_EQ(0x4A65000Au, GetVersion());
}

TEST(SysInfoTest, WrongRecordSizeIsRefused) {
  OSVERSIONINFOA v;
  v.dwOSVersionInfoSize = sizeof v - 1;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExA(&v));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  OSVERSIONINFOW w;
  w.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);  // the 8-bit record's size is not the wide one's
  EXPECT_FALSE(GetVersionExW(&w));
  EXPECT_FALSE(GetVersionExA(nullptr));
}

TEST(SysInfoTest, ReportedVersionCanBeReplaced) {
  struct Case {
    DWORD major, minor, build, platform;
    const char* sp;
    // Expected GetVersion value: major in the low byte, minor in the next, build in the high word,
    // bit 31 set when the platform is not NT. For 4.10 build 2222 that is 0x04, 0x0A and 0x08AE,
    // and bit 31 turns 0x08AE into 0x88AE.
    DWORD version;
  } cases[] = {
      {4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, " A ", 0x88AE0A04u},
      {5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 3", 0x0A280105u},
      {6, 0, 6002, VER_PLATFORM_WIN32_NT, "", 0x17720006u},
  };
  for (const Case& c : cases) {
    win32::ReportedOsVersion r;
    r.major = c.major;
    r.minor = c.minor;
    r.build = c.build;
    r.platform = c.platform;
    r.servicePack = c.sp;
    win32::SetReportedOsVersion(&r);
    OSVERSIONINFOA v;
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(GetVersionExA(&v));
    EXPECT_EQ(c.major, v.dwMajorVersion);
    EXPECT_EQ(c.minor, v.dwMinorVersion);
    EXPECT_EQ(c.platform, v.dwPlatformId);
    EXPECT_STREQ(c.sp, v.szCSDVersion);
    EXPECT_EQ(c.version, GetVersion()) << c.major << "." << c.minor;
  }
  // Null brings the default back; otherwise the 6.0 of the last case would stay.
  win32::SetReportedOsVersion(nullptr);
  OSVERSIONINFOA v;
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(10u, v.dwMajorVersion);
}

TEST(SysInfoTest, LongServicePackTextIsCut) {
  std::string longText(300, 'p');
  win32::ReportedOsVersion r;
  r.servicePack = longText.c_str();
  win32::SetReportedOsVersion(&r);
  OSVERSIONINFOA v;
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExA(&v));
  // The field has 128 characters, so 127 of the 300 remain beside the terminator.
  EXPECT_EQ(127u, std::strlen(v.szCSDVersion));
  win32::SetReportedOsVersion(nullptr);
}

TEST(SysInfoTest, SystemInfoCountsTheProcessors) {
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  EXPECT_EQ(static_cast<DWORD>(sysconf(_SC_NPROCESSORS_ONLN)), si.dwNumberOfProcessors);
  EXPECT_EQ(static_cast<DWORD>(sysconf(_SC_PAGESIZE)), si.dwPageSize);
  // Reservation granularity is 64 KiB, separate from the page size: 16 pages where a page has 4
  // KiB.
  EXPECT_EQ(65536u, si.dwAllocationGranularity);
  EXPECT_NE(0u, si.dwActiveProcessorMask);
  EXPECT_LT(reinterpret_cast<uintptr_t>(si.lpMinimumApplicationAddress),
            reinterpret_cast<uintptr_t>(si.lpMaximumApplicationAddress));
#if defined(__x86_64__)
  EXPECT_EQ(PROCESSOR_ARCHITECTURE_AMD64, si.wProcessorArchitecture);
#endif
  SYSTEM_INFO native;
  GetNativeSystemInfo(&native);
  EXPECT_EQ(si.dwNumberOfProcessors, native.dwNumberOfProcessors);
  EXPECT_EQ(si.wProcessorArchitecture, native.wProcessorArchitecture);
}

TEST(SysInfoTest, MemoryStatusMatchesTheKernel) {
  struct sysinfo k;
  ASSERT_EQ(0, sysinfo(&k));
  // totalram counts blocks of mem_unit bytes; widening before the multiplication keeps the product
  // from overflowing where long has 32 bits.
  uint64_t kernelTotal = static_cast<uint64_t>(k.totalram) * k.mem_unit;

  MEMORYSTATUSEX ms;
  ms.dwLength = sizeof ms;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ms));
  // /proc/meminfo counts in KiB: allow a rounding difference of one page.
  EXPECT_NEAR(static_cast<double>(kernelTotal), static_cast<double>(ms.ullTotalPhys), 4096.0);
  // Free memory changes from one moment to the next, so only its bounds are checked.
  EXPECT_LE(ms.ullAvailPhys, ms.ullTotalPhys);
  EXPECT_GE(ms.ullTotalPageFile, ms.ullTotalPhys);
  EXPECT_LE(ms.ullAvailPageFile, ms.ullTotalPageFile);
  EXPECT_LE(ms.dwMemoryLoad, 100u);
  EXPECT_GT(ms.ullTotalVirtual, ms.ullAvailVirtual);
  EXPECT_GT(ms.ullAvailVirtual, 0u);

  MEMORYSTATUS old;
  // The older call takes no size from the caller; it fills in dwLength itself.
  GlobalMemoryStatus(&old);
  EXPECT_EQ(sizeof(MEMORYSTATUS), old.dwLength);
  EXPECT_EQ(ms.ullTotalPhys, static_cast<DWORDLONG>(old.dwTotalPhys));

  MEMORYSTATUSEX bad;
  bad.dwLength = 0;
  SetLastError(0);
  EXPECT_FALSE(GlobalMemoryStatusEx(&bad));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace

// The result counts the terminator, and a name that is not set stays in the text with both its
// percent signs. In "%%ZR_EXPAND_A%" the first percent is copied and the second opens the name.
// After "%ZR_EXPAND_UNSET%" the closing percent is used up, so the following "ZR_EXPAND_A%" is
// plain text.
TEST(SysInfoTest, ExpandsEnvironmentVariablesInText) {
  setenv("ZR_EXPAND_A", "/home/user", 1);
  setenv("ZR_EXPAND_EMPTY", "", 1);
  unsetenv("ZR_EXPAND_UNSET");
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"%ZR_EXPAND_A%/Videos", "/home/user/Videos"},
      {"a%ZR_EXPAND_EMPTY%b", "ab"},
      {"%ZR_EXPAND_UNSET%/x", "%ZR_EXPAND_UNSET%/x"},
      {"100% sure", "100% sure"},
      {"%%ZR_EXPAND_A%", "%/home/user"},
      {"%ZR_EXPAND_UNSET%ZR_EXPAND_A%", "%ZR_EXPAND_UNSET%ZR_EXPAND_A%"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Refilled for each case, so the empty input passes only if a terminator is really written.
    char buffer[64] = "untouched";
    EXPECT_EQ(ExpandEnvironmentStringsA(c.in, buffer, sizeof buffer), strlen(c.out) + 1) << c.in;
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
  char small[4] = "abc";
  // "/home/user" has 10 characters, 11 with the terminator, and the buffer holds 4.
  EXPECT_EQ(ExpandEnvironmentStringsA("%ZR_EXPAND_A%", small, sizeof small), 11u) << "the size needed";
  EXPECT_STREQ(small, "abc") << "left alone";
}

