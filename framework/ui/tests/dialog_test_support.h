// What the framework's dialog tests share: pumping messages, running code from inside a modal
// loop, texts of windows, error boxes captured, a fixture with an owner window, pictures for
// scripts/screens.sh and the Qt file dialog on screen.
#pragma once

#include <afxwin.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "zr_ui.h"
#include "message_pump.h"

namespace fwtest {

inline void Pump() { zrtest::PumpMessages(); }

// A window that runs a function from inside the next modal loop.
class CDriverWnd : public CWnd {
 public:
  static constexpr UINT kDriveMessage = WM_USER + 500;  // clear of what hosted controls send
  void During(std::function<void()> f) {
    m_drive = std::move(f);
    PostMessage(kDriveMessage);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kDriveMessage) {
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

// A shown owner window, a hidden driver for the modal loops, and the texts of the message
// boxes shown meanwhile (each answered OK).
class DialogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                CRect(0, 0, 400, 300), nullptr, 0));
    ASSERT_TRUE(driver_.CreateEx(0, AfxRegisterWndClass(0), "driver", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
  }
  void TearDown() override {
    driver_.DestroyWindow();
    owner_.DestroyWindow();
    Pump();
  }

  CWnd owner_;
  CDriverWnd driver_;
  BoxCapture boxCapture_;
  std::vector<std::string>& boxes_ = boxCapture_.texts;
};

// A picture of the window, painted anew, when asked for (ZR_SCREENS_DIR=folder).
inline bool Picture(HWND h, const char* name) {
  const char* folder = getenv("ZR_SCREENS_DIR");
  if (folder == nullptr || *folder == 0) return true;
  ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  return zr::ui::SaveWindowImage(h, (std::string(folder) + "/" + name + ".png").c_str());
}

// The visible Qt file dialog, if any.
inline QFileDialog* ShownFileDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QFileDialog*>(w); d != nullptr && d->isVisible()) return d;
  return nullptr;
}

}  // namespace fwtest
