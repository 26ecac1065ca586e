/*
 * Checks the privilege calls and the shutdown request that depends on them. Privileges belong to
 * the process, not to one token, so the fixture resets them before and after each test and puts a
 * recording agent in place of the real one. A test usually enables the shutdown privilege through
 * Adjust, calls ExitWindowsEx, then looks at the result, the last error and what the agent was
 * told. The last tests switch to the default agent and give it a private bus, or none that
 * answers, in place of the system's.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "private_bus.h"
#include "zr_test.h"

namespace {

// What reached the agent. A count of 0 after a failed ExitWindowsEx shows that the request was
// turned down before the agent was asked.
struct Request {
  int calls = 0;
  UINT flags = 0;
  DWORD reason = 0;
};
Request g_request;

// Accepts what it is given, so a FALSE from ExitWindowsEx while it is installed comes from the
// checks made before it. It also keeps the tests from shutting the machine down.
BOOL acceptingAgent(UINT flags, DWORD reason) {
  ++g_request.calls;
  g_request.flags = flags;
  g_request.reason = reason;
  return TRUE;
}

class SecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ResetTokenPrivileges();
    g_request = Request();
    // The handler is process-wide too; the one replaced is kept so that TearDown can put it back.
    previous_ = win32::SetShutdownHandler(acceptingAgent);
  }
  void TearDown() override {
    win32::SetShutdownHandler(previous_);
    win32::ResetTokenPrivileges();
  }
  // Enables or disables one privilege through a token opened for adjusting.
  static DWORD Adjust(LPCSTR name, DWORD attributes) {
    HANDLE token = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES tp = {};
    tp.PrivilegeCount = 1;
    EXPECT_TRUE(LookupPrivilegeValueA(nullptr, name, &tp.Privileges[0].Luid));
    tp.Privileges[0].Attributes = attributes;
    // A value no test expects: AdjustTokenPrivileges can return TRUE and still have something to
    // say in the last error, so it must set that error on success as well. If it left it alone,
    // 12345 would come back instead of ERROR_SUCCESS.
    SetLastError(12345);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
    // Read before CloseHandle, which may change the last error.
    DWORD error = GetLastError();
    EXPECT_TRUE(CloseHandle(token));
    return error;
  }
  win32::ShutdownHandler previous_ = nullptr;
};

TEST_F(SecurityTest, LooksUpWellKnownPrivileges) {
  struct Case {
    const char* name;
    DWORD luid;
  } cases[] = {{SE_SHUTDOWN_NAME, 19}, {SE_CHANGE_NOTIFY_NAME, 23}, {SE_DEBUG_NAME, 20},
               {SE_BACKUP_NAME, 17}, {"seshutdownprivilege", 19}};
  for (const Case& c : cases) {
    // Both halves start non-zero, so the checks below prove that the lookup wrote each of them.
    // The last case, in lower case, shows that letter case does not matter.
    LUID luid = {7, 7};
    ASSERT_TRUE(LookupPrivilegeValueA(nullptr, c.name, &luid)) << c.name;
    EXPECT_EQ(luid.LowPart, c.luid);
    EXPECT_EQ(luid.HighPart, 0);
  }
  LUID wide = {};
  // An empty system name means the local machine, just as null does; the named host further down
  // is refused.
  ASSERT_TRUE(LookupPrivilegeValueW(u"", u"SeShutdownPrivilege", &wide));
  EXPECT_EQ(wide.LowPart, 19u);
  LUID luid;
  EXPECT_FALSE(LookupPrivilegeValueA(nullptr, "SeNoSuchPrivilege", &luid));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_PRIVILEGE));
  EXPECT_FALSE(LookupPrivilegeValueA("otherhost", SE_SHUTDOWN_NAME, &luid));
}

TEST_F(SecurityTest, ShutdownNeedsTheEnabledPrivilege) {
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRIVILEGE_NOT_HELD));
  EXPECT_EQ(g_request.calls, 0);

  EXPECT_EQ(Adjust(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_FLAG_PLANNED));
  EXPECT_EQ(g_request.calls, 1);
  EXPECT_EQ(g_request.flags, UINT(EWX_REBOOT | EWX_FORCE));
  // SHTDN_REASON_FLAG_PLANNED is 0x80000000 and SHTDN_REASON_MAJOR_APPLICATION is 0x00040000; the
  // agent gets them joined and unchanged.
  EXPECT_EQ(g_request.reason, DWORD(0x80040000));

  EXPECT_EQ(Adjust(SE_SHUTDOWN_NAME, 0), DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(ExitWindowsEx(EWX_POWEROFF, 0));
  EXPECT_EQ(g_request.calls, 1);
}

TEST_F(SecurityTest, PrivilegesAreKeptPerProcessAcrossTokens) {
  EXPECT_EQ(Adjust(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED), DWORD(ERROR_SUCCESS));
  // Another token of the process sees it enabled: disabling reports the previous state.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES tp = {};
  tp.PrivilegeCount = 1;
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid));
  tp.Privileges[0].Attributes = 0;
  TOKEN_PRIVILEGES previous = {};
  DWORD length = 0;
  // The token used by Adjust is already closed, so the enabled state reported here can only have
  // been kept outside that token. The same structure is then fed back to undo the change.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &tp, sizeof(previous), &previous, &length));
  EXPECT_EQ(length, DWORD(sizeof(TOKEN_PRIVILEGES)));
  ASSERT_EQ(previous.PrivilegeCount, 1u);
  EXPECT_EQ(previous.Privileges[0].Luid.LowPart, 19u);
  EXPECT_EQ(previous.Privileges[0].Attributes, DWORD(SE_PRIVILEGE_ENABLED));
  // Restoring the previous state enables it again.
  ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr));
  EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN, 0));
  // Disabling all takes it away.
  ASSERT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
  // With TRUE as its second argument AdjustTokenPrivileges ignores the new state, which is why
  // null was accepted above.
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN, 0));
  EXPECT_TRUE(CloseHandle(token));
}

TEST_F(SecurityTest, AdjustingRefusesWhatTheTokenCannotDo) {
  // A privilege a standard user lacks: TRUE, but not all assigned.
  EXPECT_EQ(Adjust(SE_DEBUG_NAME, SE_PRIVILEGE_ENABLED), DWORD(ERROR_NOT_ALL_ASSIGNED));

  HANDLE queryOnly = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &queryOnly));
  TOKEN_PRIVILEGES tp = {};
  tp.PrivilegeCount = 1;
  // 19 is the shutdown privilege, as the lookup test shows. The request itself is valid, so the
  // refusal comes from the missing TOKEN_ADJUST_PRIVILEGES access.
  tp.Privileges[0].Luid = LUID{19, 0};
  tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  EXPECT_FALSE(AdjustTokenPrivileges(queryOnly, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(CloseHandle(queryOnly));

  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
  TOKEN_PRIVILEGES previous = {};
  DWORD length = 0;
  // Two bytes cannot hold the previous state: the call reports the length needed and must fail
  // before it applies anything. Had tp been applied, the ExitWindowsEx below would succeed.
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &tp, 2, &previous, &length));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(length, DWORD(sizeof(TOKEN_PRIVILEGES)));
  EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN, 0));  // nothing changed
  // No privilege has this number, which is an error. The debug privilege above is known but not
  // held, which is TRUE with ERROR_NOT_ALL_ASSIGNED.
  tp.Privileges[0].Luid = LUID{1000, 0};
  EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_SUCH_PRIVILEGE));
  EXPECT_TRUE(CloseHandle(token));

  HANDLE none = nullptr;
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(intptr_t(0x1234)), TOKEN_QUERY, &none));
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(AdjustTokenPrivileges(nullptr, TRUE, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(SecurityTest, LoggingOffIsNotOffered) {
  // With the privilege enabled, the failure below can only be about logging off itself and not
  // about a missing right.
  EXPECT_EQ(Adjust(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED), DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(ExitWindowsEx(EWX_LOGOFF, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(g_request.calls, 0);
}

// The default agent asks logind on the system bus; here a stand-in on a private bus answers.
TEST_F(SecurityTest, DefaultAgentAsksThePowerServiceAndReportsItsRefusal) {
  zrtest::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  zrtest::EnvVarScope system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
  // Empty lets the service accept; otherwise it is the D-Bus error name to answer with. The
  // service's callback holds a reference to it, so it is declared first and outlives the service.
  std::string refusal;
  zrtest::FakeBusService login1(bus.address(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                [&](const zrtest::FakeBusService::Call&) {
                                  zrtest::FakeBusService::Reply r;
                                  if (!refusal.empty()) {
                                    r.errorName = refusal;
                                    r.errorMessage = "Not for you";
                                  }
                                  return r;
                                });
  ASSERT_TRUE(login1.ok());
  // Null selects the default agent in place of the one SetUp installed.
  win32::SetShutdownHandler(nullptr);
  EXPECT_EQ(Adjust(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(ExitWindowsEx(EWX_SHUTDOWN, 0));
  EXPECT_TRUE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_TRUE(ExitWindowsEx(EWX_POWEROFF | EWX_FORCE, 0));
  std::vector<zrtest::FakeBusService::Call> calls = login1.Calls();
  ASSERT_EQ(calls.size(), 3u);
  // EWX_SHUTDOWN and EWX_POWEROFF both become PowerOff, and EWX_FORCE does not change the call.
  const char* members[] = {"PowerOff", "Reboot", "PowerOff"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].interface, "org.freedesktop.login1.Manager");
    EXPECT_EQ(calls[i].member, members[i]);
    EXPECT_EQ(calls[i].args, std::vector<std::string>{"1"}) << "interactive";
    EXPECT_TRUE(calls[i].interactive);
  }

  struct Case {
    const char* error;
    DWORD expected;
  } cases[] = {{"org.freedesktop.DBus.Error.AccessDenied", ERROR_ACCESS_DENIED},
               {"org.freedesktop.DBus.Error.InteractiveAuthorizationRequired", ERROR_ACCESS_DENIED},
               {"org.freedesktop.DBus.Error.NotSupported", ERROR_NOT_SUPPORTED}};
  for (const Case& c : cases) {
    refusal = c.error;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN, 0)) << c.error;
    // Taken before the captured log is fetched, since that works with files and could change the
    // last error.
    const DWORD error = GetLastError();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, c.expected) << c.error;
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
    EXPECT_NE(log.find("Not for you"), std::string::npos) << log;
  }
}

TEST_F(SecurityTest, DefaultAgentRefusesWithoutAPowerService) {
  zrtest::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  win32::SetShutdownHandler(nullptr);
  EXPECT_EQ(Adjust(SE_SHUTDOWN_NAME, SE_PRIVILEGE_ENABLED), DWORD(ERROR_SUCCESS));
  // Two ways to have no service: a running bus on which nobody owns logind's name, and an address
  // with no bus behind it. Both must end in the same error.
  for (const std::string& address : {bus.address(), std::string("unix:path=") + "/nonexistent/zr-bus"}) {
    zrtest::EnvVarScope system("DBUS_SYSTEM_BUS_ADDRESS", address.c_str());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(ExitWindowsEx(EWX_SHUTDOWN, 0)) << address;
    const DWORD error = GetLastError();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, DWORD(ERROR_NOT_SUPPORTED)) << address;
    EXPECT_NE(log.find("power off"), std::string::npos) << log;
  }
}

}  // namespace
