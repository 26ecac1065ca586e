// Works a modal window from inside its loop: the test gives the owner window ModalDriverProc,
// sets ModalDrive() and posts WM_USER to the owner; once the modal loop runs, the function gets
// the enabled popup shown over the owner.
#pragma once

#include <functional>

#include <windows.h>

namespace zrtest {

inline std::function<void(HWND)>& ModalDrive() {
  static std::function<void(HWND)> drive;
  return drive;
}

inline LRESULT CALLBACK ModalDriverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    HWND popup = GetWindow(hwnd, GW_ENABLEDPOPUP);
    if (ModalDrive() && popup) ModalDrive()(popup);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace zrtest
