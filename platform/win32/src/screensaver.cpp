// The screen saver kept off while a window refuses SC_SCREENSAVE.
#include <cerrno>
#include <string>
#include <vector>

#include "desktop_bus.h"
#include "window_internal.h"
#include "win32/desktop.h"
#include "win32/window.h"

namespace {

// Carries the answer from NoteScreenSaverAllowed back to PollScreenSaver, on the thread that sends
// the message.
thread_local bool t_screenSaverAllowed = false;

BOOL CALLBACK CollectVisible(HWND hwnd, LPARAM lParam) {
  if (IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hwnd);
  return TRUE;
}

}  // namespace

void win32::detail::NoteScreenSaverAllowed() { t_screenSaverAllowed = true; }

bool win32::PollScreenSaver() {
  // The windows are collected first because a handler may destroy some of them; hence also the
  // IsWindow checks before and after each message.
  std::vector<HWND> windows;
  EnumThreadWindows(GetCurrentThreadId(), &CollectVisible, reinterpret_cast<LPARAM>(&windows));
  HWND refusing = nullptr;
  for (HWND hwnd : windows) {
    if (!IsWindow(hwnd)) continue;
    // Cleared for each window, so one window's consent does not count for the next. The first
    // refusal ends the search.
    t_screenSaverAllowed = false;
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0);
    if (!t_screenSaverAllowed && IsWindow(hwnd)) {
      refusing = hwnd;
      break;
    }
  }
  std::string application = program_invocation_short_name;
  if (refusing) {
    char title[256] = {};
    // An untitled window leaves the program's name in place.
    if (GetWindowTextA(refusing, title, int(sizeof title)) > 0) application = title;
  }
  return internal::HoldScreenSaverInhibit(refusing != nullptr, application.c_str(), "The program is at work");
}
