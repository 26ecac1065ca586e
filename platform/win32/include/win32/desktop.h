// The desktop's services behind Win32 calls: the screen saver (SC_SCREENSAVE).
#pragma once

namespace win32 {

// ---- the screen saver ----

// Asks this thread's visible top-level windows, by WM_SYSCOMMAND SC_SCREENSAVE, whether the screen
// saver may start; a window refuses by not passing the command to DefWindowProc. While one
// refuses, the desktop's screen-saver inhibit is held (the session's org.freedesktop.ScreenSaver,
// else logind's idle lock); once none does, it is released. The window layer asks once a minute.
// Returns whether the inhibit is held.
bool PollScreenSaver();

}  // namespace win32
