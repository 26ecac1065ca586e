// What the framework's dialog tests share: pumping messages, running code from inside a modal
// loop, texts of windows, pictures for scripts/screens.sh and the Qt file dialog on screen.
#pragma once

#include <afxwin.h>

#include <QApplication>
#include <QFileDialog>

#include <cstdlib>
#include <functional>
#include <string>

#include "zr_ui.h"
#include "message_pump.h"

namespace fwtest {

inline void Pump() { zrtest::PumpMessages(); }

// A hidden window that runs a function from inside the next modal loop.
class CDriverWnd : public CWnd {
 public:
  void During(std::function<void()> f) {
    m_drive = std::move(f);
    PostMessage(WM_USER);
  }

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_USER) {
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

// A picture of the window, painted anew, when asked for (ZR_SCREENS_DIR=folder).
inline bool Picture(HWND h, const char* name) {
  const char* folder = getenv("ZR_SCREENS_DIR");
  if (folder == nullptr) return true;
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
