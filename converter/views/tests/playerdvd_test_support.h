// What the player controls' and the DVD views' tests share: the library registered for the
// suite (as the engine's player tests do), the window layer, the manual clock moved on while the
// test's thread waits, error boxes captured, and real X input for the desktop cases.
#pragma once

#include <afxwin.h>

#include <gtest/gtest.h>

#include <vector>

#include "engine_test_support.h"
#include "object_test_ticker.h"
#include "ui/tests/desktop_test_support.h"
#include "ui/tests/dialog_test_support.h"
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

using fwtest::BoxCapture;
using fwtest::Picture;
using fwtest::TextOf;

// A top-level window that hosts the controls under test and runs a function from inside the
// next modal loop.
class CHostWnd : public fwtest::CDriverWnd {
 public:
  bool Make(const CRect& rect, bool show = true) {
    if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), "host",
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect, nullptr, 0))
      return false;
    if (show) ShowWindow(SW_SHOWNORMAL);
    return true;
  }
};

// Runs the loops (the manual clock moving on while the thread waits) until the condition holds;
// false after ten seconds of real time.
using desktoptest::WaitFor;

// Real X input.
using Desktop = desktoptest::WindowManager;
using desktoptest::Activate;
using desktoptest::Click;
using desktoptest::Drag;
using desktoptest::Exposed;
using desktoptest::Xdotool;

}  // namespace pdtest
