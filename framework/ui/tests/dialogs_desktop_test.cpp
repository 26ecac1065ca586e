// The dialogs on a desktop: under xvfb-run with a window manager (openbox, started here) and
// real X input (xdotool). Skipped elsewhere.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ui/file_dialog.h"
#include "ui/message_box_ex.h"
#include "desktop_test_support.h"
#include "dialog_test_support.h"
#include "zr_test.h"
#include "zr_ui.h"
#include "zr_uipeer.h"

// Fontconfig keeps its parsed configuration.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

using namespace fwtest;

CWinApp theApp("Qevaline Mobile");

using desktoptest::Activate;
using desktoptest::WaitFor;
using desktoptest::Xdotool;

class FwDialogsDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    wm_.Start();
  }
  static void TearDownTestSuite() {
    wm_.Stop();
    zr::ui::Shutdown();
  }
  void SetUp() override {
    if (!wm_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), "owner",
                                WS_OVERLAPPEDWINDOW, CRect(20, 20, 520, 420), nullptr, 0));
    owner_.ShowWindow(SW_SHOWNORMAL);
    Pump();
    ASSERT_TRUE(desktoptest::Exposed(owner_.m_hWnd));
  }
  void TearDown() override {
    if (owner_.m_hWnd != nullptr) owner_.DestroyWindow();
    Pump();
  }
  CDriverWnd owner_;
  static inline desktoptest::WindowManager wm_;
};

// The box is modal for its owner, and its own buttons are pressed from the keyboard.
TEST_F(FwDialogsDesktop, X11MessageBoxIsModalAndAnswersTheButtonChosenByKeyboard) {
  bool ownerDisabled = false, boxActive = false, clickStayed = false;
  owner_.During([&] {
    HWND box = ::GetActiveWindow();
    ASSERT_TRUE(WaitFor([&] {
      box = ::GetActiveWindow();
      return box != nullptr && box != owner_.m_hWnd && zr::ui::PeerOf(box) != nullptr;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zr::ui::PeerOf(box)->windowHandle(), 30000));
    ownerDisabled = !::IsWindowEnabled(owner_.m_hWnd);
    // A click on the owner leaves the box in front.
    CRect r;
    owner_.GetWindowRect(&r);
    Xdotool({"mousemove", "--sync", std::to_string(r.right - 10), std::to_string(r.bottom - 10), "click", "1"});
    Pump();
    clickStayed = ::IsWindowVisible(box) != FALSE;
    Activate(box);
    boxActive = WaitFor([&] { return ::GetActiveWindow() == box; });
    // From Yes (the default) to No, to Cancel; Enter presses the focused button.
    Xdotool({"key", "--delay", "50", "Tab", "Tab", "Return"});
  });
  BOOL dontShow = FALSE;
  EXPECT_EQ(ShowMessageBoxEx("Stop every running conversion?", &dontShow, TRUE, &owner_, 0, TRUE), 102);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(clickStayed);
  EXPECT_TRUE(boxActive);
  EXPECT_TRUE(::IsWindowEnabled(owner_.m_hWnd));
}

// A name typed into the file dialog comes back as the chosen path.
TEST_F(FwDialogsDesktop, X11FileDialogTypedInto) {
  zrtest::TempDir dir;
  for (const char* name : {"a.mp4", "b.mp4"}) std::ofstream(dir.file(name)) << name;
  owner_.During([&] {
    QFileDialog* q = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) q = d;
      return q != nullptr;
    }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(q->windowHandle(), 30000));
    Activate(q->winId());
    WaitFor([&] { return q->isActiveWindow(); });
    Xdotool({"type", "--delay", "20", "\"a.mp4\" \"b.mp4\""});
    Xdotool({"key", "Return"});
  });
  CStringArray paths;
  CString folder = dir.path().c_str();
  int index = 1;
  ASSERT_EQ(ShowFileDialog(&owner_, paths, folder, "Video|*.mp4||", "", index, TRUE, 0, "Insert File(s)", "Insert"), 1);
  ASSERT_EQ(paths.GetSize(), 2);
  EXPECT_EQ(std::string(paths[0]), dir.file("a.mp4"));
  EXPECT_EQ(std::string(paths[1]), dir.file("b.mp4"));
  EXPECT_EQ(std::string(folder), dir.path());
}

}  // namespace
