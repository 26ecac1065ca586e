// The screen saver kept off while a window refuses SC_SCREENSAVE: the desktop's inhibit services
// are stand-ins on a private bus.
#include <windows.h>

#include <gtest/gtest.h>

#include "win32/desktop.h"

#include "private_bus.h"
#include "zr_test.h"

namespace {

// A window procedure is a plain function with no fixture to reach, so the tests steer it and read
// its count through these two globals; SetUp puts both back.
bool g_refuse = false;
int g_asked = 0;

LRESULT CALLBACK BusyProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  // The low four bits of a WM_SYSCOMMAND wParam are the system's own, so they are masked off
  // before comparing: 0xF142 still counts as SC_SCREENSAVE, 0xF140.
  if (m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_SCREENSAVE) {
    ++g_asked;
    // Answering without DefWindowProcA is the refusal. The count goes up first, so g_asked shows a
    // poll whether or not the window refuses.
    if (g_refuse) return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

class ScreenSaverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_refuse = false;
    g_asked = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &BusyProc;
    wc.lpszClassName = "ZrScreenSaverTest";
    // TearDown leaves the class registered, so a later test in the same process finds it there;
    // the result is not checked, and the assertion on the window catches a class that is really
    // missing.
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "ZrScreenSaverTest", "Converter at work", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                              100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    g_refuse = false;
    // This poll comes before the window is destroyed and with the refusal withdrawn, so a hold
    // does not reach the next test.
    win32::PollScreenSaver();  // nothing held after a test
    DestroyWindow(window_);
  }
  HWND window_ = nullptr;
};

zrtest::FakeBusService::Reply Answer(const zrtest::FakeBusService::Call& call) {
  zrtest::FakeBusService::Reply r;
  if (call.member == "Inhibit") {
    // The argument count tells the two services apart: four is logind's Inhibit, otherwise the
    // session's screen saver answers with a number as its cookie. UnInhibit gets the default
    // reply.
    if (call.args.size() == 4) {
      r.type = 'h';  // logind: a lock held while its descriptor is open
    } else {
      r.type = 'u';
      r.number = 4711;
    }
  }
  return r;
}

TEST_F(ScreenSaverTest, TheSessionsScreenSaverIsInhibitedWhileAWindowRefuses) {
  zrtest::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  zrtest::EnvVarScope session("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str());
  zrtest::FakeBusService saver(bus.address(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", &Answer);
  ASSERT_TRUE(saver.ok());

  EXPECT_FALSE(win32::PollScreenSaver()) << "nobody refuses";
  EXPECT_EQ(g_asked, 1);
  EXPECT_TRUE(saver.Calls().empty());

  g_refuse = true;
  EXPECT_TRUE(win32::PollScreenSaver());
  EXPECT_TRUE(win32::PollScreenSaver()) << "still refused: held, not asked for again";
  // The window is asked at each poll, 1 + 2 = 3 times by now, while the bus sees a single Inhibit
  // for the whole hold.
  EXPECT_EQ(g_asked, 3);
  std::vector<zrtest::FakeBusService::Call> calls = saver.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].interface, "org.freedesktop.ScreenSaver");
  EXPECT_EQ(calls[0].member, "Inhibit");
  ASSERT_EQ(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[0], "Converter at work");
  EXPECT_FALSE(calls[0].args[1].empty());

  g_refuse = false;
  EXPECT_FALSE(win32::PollScreenSaver());
  calls = saver.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].member, "UnInhibit");
  EXPECT_EQ(calls[1].args, std::vector<std::string>{"4711"}) << "the cookie Inhibit gave";

  // A hidden window is not asked: nothing refuses.
  g_refuse = true;
  ShowWindow(window_, SW_HIDE);
  EXPECT_FALSE(win32::PollScreenSaver());
  EXPECT_EQ(saver.Calls().size(), 2u);
}

TEST_F(ScreenSaverTest, LogindsIdleLockStandsInWithoutTheSessionsService) {
  zrtest::PrivateBus systemBus;
  ASSERT_FALSE(systemBus.address().empty()) << "dbus-daemon did not start";
  zrtest::EnvVarScope session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zr-session-bus");
  zrtest::EnvVarScope system("DBUS_SYSTEM_BUS_ADDRESS", systemBus.address().c_str());
  zrtest::FakeBusService login1(systemBus.address(), "org.freedesktop.login1", "/org/freedesktop/login1", &Answer);
  ASSERT_TRUE(login1.ok());

  g_refuse = true;
  EXPECT_TRUE(win32::PollScreenSaver());
  std::vector<zrtest::FakeBusService::Call> calls = login1.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].interface, "org.freedesktop.login1.Manager");
  EXPECT_EQ(calls[0].member, "Inhibit");
  ASSERT_EQ(calls[0].args.size(), 4u);
  EXPECT_EQ(calls[0].args[0], "idle");
  EXPECT_EQ(calls[0].args[3], "block");
  // Letting go of logind's lock takes no second bus call: it ends when the descriptor is closed,
  // so the test watches the descriptor.
  EXPECT_FALSE(login1.LastDescriptorReleased(0)) << "the lock is kept";

  g_refuse = false;
  EXPECT_FALSE(win32::PollScreenSaver());
  EXPECT_TRUE(login1.LastDescriptorReleased()) << "the lock is let go";
}

TEST_F(ScreenSaverTest, NoServiceMeansNothingHeld) {
  zrtest::EnvVarScope session("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zr-session-bus");
  zrtest::EnvVarScope system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zr-system-bus");
  g_refuse = true;
  EXPECT_FALSE(win32::PollScreenSaver());
  // FALSE here means that nothing is held, not that nobody refused: the window was asked once.
  EXPECT_EQ(g_asked, 1);
}

}  // namespace
