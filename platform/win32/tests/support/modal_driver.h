// Works a modal window from inside its loop: the test gives the owner window ModalDriverProc,
// sets ModalDrive() and posts WM_USER to the owner; once the modal loop runs, the function gets
// the enabled popup shown over the owner.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// The texts of a combo box's rows, in order.
inline std::vector<std::u16string> ComboRows(HWND combo) {
  std::vector<std::u16string> out;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    std::u16string t(size_t(SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(i), 0)) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(t.data()));
    t.resize(t.size() - 1);
    out.push_back(t);
  }
  return out;
}

}  // namespace zrtest
