// What the player controls' and the DVD views' tests share: the library registered for the
// suite (as the engine's player tests do), the window layer, the manual clock moved on while the
// test's thread waits, error boxes captured, and real X input for the desktop cases.
#pragma once

#include <afxwin.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine_test_support.h"
#include "object_test_ticker.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

// Fontconfig keeps its parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace pdtest {

using enginetest::Pump;

// Registry, COM, the runtime's filters and the library; the capture graph builders the play
// object renders a DVD source's pins with.
class PlayerRuntime {
 public:
  void SetUp() {
    runtime_.SetUp({ZRMM17_PATH});
    for (const CLSID* clsid : {&CLSID_CaptureGraphBuilder, &CLSID_CaptureGraphBuilder2}) {
      DWORD cookie = 0;
      objtest::ServeRuntimeClass(*clsid, &cookie);
      cookies_.push_back(cookie);
    }
  }
  void TearDown() {
    enginetest::ReleaseEngineObjects();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
    runtime_.TearDown();
  }

 private:
  enginetest::Runtime runtime_;
  std::vector<DWORD> cookies_;
};

// Records the message boxes shown while it lives, answering OK.
class BoxCapture {
 public:
  BoxCapture() {
    previous_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
      texts.emplace_back(text ? text : "");
      return IDOK;
    });
  }
  ~BoxCapture() { win32::SetMessageBoxHandler(previous_); }
  std::vector<std::string> texts;

 private:
  win32::MessageBoxHandler previous_;
};

// A top-level window that hosts the controls under test and runs a function from inside the
// next modal loop.
class CHostWnd : public CWnd {
 public:
  bool Make(const CRect& rect, bool show = true) {
    if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), "host",
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect, nullptr, 0))
      return false;
    if (show) ShowWindow(SW_SHOWNORMAL);
    return true;
  }
  void During(std::function<void()> f) {
    m_drive = std::move(f);
    PostMessage(WM_USER + 500);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER + 500) {
      auto f = std::move(m_drive);
      m_drive = nullptr;
      if (f) f();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::function<void()> m_drive;
};

inline std::string TextOf(HWND h) {
  char buffer[1024] = {};
  ::GetWindowText(h, buffer, sizeof buffer);
  return buffer;
}

// Runs the loops (the manual clock moving on while the thread waits) until the condition holds;
// false after ten seconds of real time.
inline bool WaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    Pump();
  }
  return true;
}

// ---- real X input ----

inline bool Have(const char* program) {
  return zrtest::RunProgram({"sh", "-c", std::string("command -v ") + program + " >/dev/null"}) == 0;
}

inline bool Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return zrtest::RunProgram(args) == 0;
}

// A window manager for the suite when it runs on a real X server with xdotool at hand.
class Desktop {
 public:
  bool Start() {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !Have("openbox") || !Have("xdotool") ||
        !Have("xprop"))
      return false;
    wm_ = fork();
    if (wm_ == 0) {
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      _exit(127);
    }
    return WaitFor([] {
      std::string out;
      zrtest::RunProgram({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out);
      return out.find('#') != std::string::npos;
    });
  }
  void Stop() {
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
    }
    wm_ = 0;
  }
  bool Running() const { return wm_ > 0; }

 private:
  pid_t wm_ = 0;
};

// The screen point at (x, y) of a window's client area.
inline CPoint ScreenPoint(HWND h, int x, int y) {
  CPoint p(x, y);
  ::ClientToScreen(h, &p);
  return p;
}

inline bool Click(HWND h, int x, int y) {
  const CPoint p = ScreenPoint(h, x, y);
  return Xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "1"});
}

// Presses at one client point, moves in steps to another and releases there.
inline bool Drag(HWND h, CPoint from, CPoint to) {
  const CPoint a = ScreenPoint(h, from.x, from.y), b = ScreenPoint(h, to.x, to.y);
  bool ok = Xdotool({"mousemove", "--sync", std::to_string(a.x), std::to_string(a.y), "mousedown", "1"});
  Pump();
  for (int i = 1; i <= 4; ++i) {
    const int x = a.x + (b.x - a.x) * i / 4, y = a.y + (b.y - a.y) * i / 4;
    ok = ok && Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    Pump();
  }
  return ok && Xdotool({"mouseup", "1"});
}

// A picture of the window, painted anew, when one is asked for (ZR_SCREENS_DIR=folder).
inline bool Picture(HWND h, const char* name) {
  const char* folder = getenv("ZR_SCREENS_DIR");
  if (folder == nullptr || *folder == 0) return true;
  ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  return zr::ui::SaveWindowImage(h, (std::string(folder) + "/" + name + ".png").c_str());
}

inline bool Exposed(HWND h) {
  QWidget* peer = zr::ui::PeerOf(h);
  return peer != nullptr && QTest::qWaitForWindowExposed(peer->windowHandle(), 10000);
}

}  // namespace pdtest
