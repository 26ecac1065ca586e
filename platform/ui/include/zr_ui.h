// The user-interface layer: shown windows get Qt widgets, drawing goes through backing stores,
// and the calling thread's Win32 message loops drive Qt.
#pragma once

#include "win32/types.h"

namespace zr::ui {

// Starts the layer on the calling thread, which becomes the user-interface thread: makes the
// QApplication when there is none (the offscreen platform when no display is set), attaches the
// window observer and this thread's event-loop bridge. Windows of other threads stay without
// widgets. Calling it again on the same thread does nothing; false on another thread.
bool Initialize();
// Detaches the layer, deletes every widget and the QApplication it made.
void Shutdown();
// Saves the window's client area, its visible child windows drawn over it, as a PNG file.
bool SaveWindowImage(HWND hwnd, const char* pngPath);

}  // namespace zr::ui
