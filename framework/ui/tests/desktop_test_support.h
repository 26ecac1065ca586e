// What the desktop cases share: a window manager (openbox, started here) on the real X server of
// xvfb-run, real X input through xdotool, waiting on the loops and finding a window's X id.
// Include as "ui/tests/desktop_test_support.h" from outside the framework.
#pragma once

#include <afxwin.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "message_pump.h"
#include "zr_ui.h"
#include "zr_test.h"
#include "zr_uipeer.h"

extern char** environ;

namespace desktoptest {

inline bool Have(const char* program) {
  return zrtest::RunProgram({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}) == 0;
}

inline bool Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return zrtest::RunProgram(args) == 0;
}

inline void PumpMessages() { zrtest::PumpMessages(); }

// The program's loop: keys pass the windows' PreTranslateMessage first.
inline void PumpTranslating() {
  MSG m;
  while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (AfxGetApp() != nullptr && AfxGetApp()->PreTranslateMessage(&m)) continue;
    ::TranslateMessage(&m);
    ::DispatchMessage(&m);
  }
}

// One step of waiting: up to 20 ms for input, then the loop.
inline void WaitAndPump() {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  PumpMessages();
}
inline void WaitAndPumpTranslating() {
  ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  PumpTranslating();
}

// Takes steps until the condition holds; false after that many seconds of real time (by default
// only a hang runs out).
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step = WaitAndPump,
                    int seconds = static_cast<int>(zrtest::kHangGuard.count())) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    step();
  }
  return true;
}

// For a test on a manual clock, whose time-outs would not run out: 20 ms of real sleep, then the
// program's loop; WaitReal waits so.
inline void SleepAndPumpTranslating() {
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  PumpTranslating();
}
inline bool WaitReal(const std::function<bool()>& done) { return WaitFor(done, SleepAndPumpTranslating); }

inline unsigned long Xid(HWND h) { return static_cast<unsigned long>(zr::ui::PeerOf(h)->winId()); }

inline bool HasWindowManager();

// Openbox reads the events that come during its start-up into a queue of its own and then waits
// for the server: a window mapped in that time is managed (and shown) only once another event
// reaches it. A property changed on the root window is such an event.
inline void NudgeWindowManager() {
  static int count = 0;
  zrtest::RunProgram({"xprop", "-root", "-f", "_ZR_TEST_NUDGE", "32c", "-set", "_ZR_TEST_NUDGE", std::to_string(++count)});
}

// Whether the window came on screen within 30 s (the window manager nudged every second); when
// not, what the X server and the window manager had of it.
inline ::testing::AssertionResult Exposed(HWND h) {
  QWidget* peer = zr::ui::PeerOf(h);
  if (peer == nullptr) return ::testing::AssertionFailure() << "no window";
  for (int second = 0; second < 30; ++second) {
    if (QTest::qWaitForWindowExposed(peer->windowHandle(), 1000)) return ::testing::AssertionSuccess();
    NudgeWindowManager();
  }
  const std::string xid = std::to_string(Xid(h));
  std::string info, state, clients;
  zrtest::RunProgram({"xwininfo", "-id", xid}, &info);
  const size_t map = info.find("Map State:");
  zrtest::RunProgram({"xprop", "-id", xid, "WM_STATE"}, &state);
  zrtest::RunProgram({"xprop", "-root", "_NET_CLIENT_LIST"}, &clients);
  return ::testing::AssertionFailure()
         << "window " << xid << " not exposed in 30 s; widget visible " << peer->isVisible() << ", "
         << (map == std::string::npos ? info : info.substr(map, info.find('\n', map) - map)) << "; " << state
         << "; window manager " << (HasWindowManager() ? "up" : "gone") << ", " << clients;
}

inline bool Activate(unsigned long xid) { return Xdotool({"windowactivate", "--sync", std::to_string(xid)}); }
inline bool Activate(HWND h) { return Activate(Xid(h)); }

// The screen point at (x, y) of a window's client area.
inline CPoint ScreenPoint(HWND h, int x, int y) {
  CPoint p(x, y);
  ::ClientToScreen(h, &p);
  return p;
}

inline bool MoveTo(HWND h, int x, int y) {
  const CPoint p = ScreenPoint(h, x, y);
  return Xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)});
}

// A click at a client point, with the keys named (xdotool's names: "shift", "ctrl") held down.
inline bool Click(HWND h, int x, int y, const std::string& keys = "") {
  const CPoint p = ScreenPoint(h, x, y);
  std::vector<std::string> args{"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)};
  if (!keys.empty()) args.insert(args.end(), {"keydown", keys});
  args.insert(args.end(), {"click", "1"});
  if (!keys.empty()) args.insert(args.end(), {"keyup", keys});
  return Xdotool(args);
}

// Presses at one client point, moves in steps to another and releases there.
inline bool Drag(HWND h, CPoint from, CPoint to, const std::function<void()>& pump = PumpMessages) {
  const CPoint a = ScreenPoint(h, from.x, from.y), b = ScreenPoint(h, to.x, to.y);
  bool ok = Xdotool({"mousemove", "--sync", std::to_string(a.x), std::to_string(a.y), "mousedown", "1"});
  pump();
  for (int i = 1; i <= 4; ++i) {
    const int x = a.x + (b.x - a.x) * i / 4, y = a.y + (b.y - a.y) * i / 4;
    ok = ok && Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    pump();
  }
  return ok && Xdotool({"mouseup", "1"});
}

inline bool HasWindowManager() {
  std::string out;
  zrtest::RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out);
  return out.find('#') != std::string::npos;
}

// The manager publishes its (maybe empty) list of managed windows on the root once its start-up
// is over; a window mapped before that may never be shown.
inline bool HasClientList() {
  std::string out;
  zrtest::RunProgram({"xprop", "-root", "_NET_CLIENT_LIST"}, &out);
  return out.find("not found") == std::string::npos && !out.empty();
}

// A window manager for the suite when it runs on a real X server with openbox, xdotool and
// xprop at hand; one already there serves as well.
class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { Stop(); }
  // step: one wait of the loop while the manager comes up (by default up to 20 ms for input, then
  // the loop; a test on a manual clock passes one that sleeps in real time).
  bool Start(const std::function<void()>& step = WaitAndPump) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !Have("openbox") || !Have("xdotool") ||
        !Have("xprop"))
      return false;
    if (!HasWindowManager()) {
      char arg0[] = "openbox", arg1[] = "--sm-disable";
      char* argv[] = {arg0, arg1, nullptr};
      if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
      if (pid_ <= 0) return false;
      // Up once it names its check window on the root and has published its client list.
      WaitFor(HasWindowManager, step);
      WaitFor(HasClientList, step);
    }
    running_ = true;
    return true;
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = 0;
    running_ = false;
  }
  bool Running() const { return running_; }

 private:
  pid_t pid_ = 0;
  bool running_ = false;
};

}  // namespace desktoptest
