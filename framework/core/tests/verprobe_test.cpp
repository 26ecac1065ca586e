/*
 * Checks how the version object classifies a Windows version that the tests substitute for the
 * real one. A VersionScope sets the reported version for as long as it lives, and Probe creates
 * the object under it, so the scope has to be declared first.
 */
#include "core/verprobe.h"

#include <gtest/gtest.h>

#include "win32/sysinfo.h"

namespace {

struct VersionScope {
  VersionScope(DWORD platform, DWORD major, DWORD minor) {
    win32::ReportedOsVersion v;
    v.platform = platform;
    v.major = major;
    v.minor = minor;
    win32::SetReportedOsVersion(&v);
  }
  // Runs also when a failed ASSERT leaves the test early, so the substituted version does not
  // carry over to the next test.
  ~VersionScope() { win32::SetReportedOsVersion(nullptr); }
};

SmartPtr<CZRVerprobe> Probe() {
  CZRVerprobe* raw = nullptr;
  CreateOSVersionObject(&raw);
  SmartPtr<CZRVerprobe> p(raw);
  if (raw) raw->Release();  // the smart pointer keeps the one reference
  return p;
}

TEST(VerprobeTest, Systems) {
  struct Case {
    DWORD platform, major, minor;
    bool win98, xpOrEarlier;
  } cases[] = {
      {1, 4, 10, true, false},  // Windows 98
      {1, 4, 90, false, false},  // Me
      {2, 5, 0, false, true},    // 2000
      {2, 5, 1, false, true},    // XP
      {2, 5, 2, false, false},   // Server 2003
      {2, 6, 0, false, false},   // Vista
      {2, 10, 0, false, false},
      {3, 5, 1, false, true},    // a later platform identifier still counts as NT
      {0, 4, 10, false, false},
  };
  for (const auto& c : cases) {
    VersionScope scope(c.platform, c.major, c.minor);
    SmartPtr<CZRVerprobe> p = Probe();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->IsWin98(), c.win98) << c.major << "." << c.minor;
    EXPECT_EQ(p->IsWinXPOrEarlier(), c.xpOrEarlier) << c.major << "." << c.minor;
  }
}

// The major number decides before the minor one: 4.90 is at most 5.1 although 90 is greater than
// 1, while 5.2 is not.
TEST(VerprobeTest, VersionAtMostAndExact) {
  struct Case {
    DWORD major, minor;
    bool atMost51;
  } cases[] = {{4, 90, true}, {5, 1, true}, {5, 2, false}, {6, 0, false}};
  for (const auto& c : cases) {
    VersionScope scope(2, c.major, c.minor);
    SmartPtr<CZRVerprobe> p = Probe();
    EXPECT_EQ(p->IsVersionAtMost(5, 1), c.atMost51) << c.major << "." << c.minor;
    EXPECT_TRUE(p->IsVersion(c.major, c.minor));
    EXPECT_FALSE(p->IsVersion(c.major, c.minor + 1));
  }
}

TEST(VerprobeTest, RecordTakenOnceAndCounted) {
  SmartPtr<CZRVerprobe> p;
  {
    VersionScope scope(1, 4, 10);
    p = Probe();
  }
  // The system now reports 10.0; the object keeps what it saw.
  EXPECT_TRUE(p->IsWin98());
  // Five 32-bit fields and 128 one-byte characters: 20 + 128 = 148, the ANSI form of the record.
  EXPECT_EQ(p->GetVersionInfo().dwOSVersionInfoSize, 148u);
  CZRVerprobe* raw = nullptr;
  CreateOSVersionObject(&raw);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->AddRef(), 2);
  EXPECT_EQ(raw->Release(), 1);
  // The count reaches zero here, so raw must not be used afterwards.
  EXPECT_EQ(raw->Release(), 0);
}

}  // namespace
