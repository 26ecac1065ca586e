// Layered windows, as the peers and window pictures see them.
#pragma once

#include <QImage>

#include "win32/types.h"

namespace zr::ui {

// What a window shows of its surface: the surface itself, or for a window with layered
// attributes a copy with their alpha and colour key applied.
QImage LayeredView(HWND hwnd, const QImage& surface);
// True for a top-level layered window (its widget is translucent).
bool IsLayeredWindow(HWND hwnd);
void ForgetLayered(HWND hwnd);

}  // namespace zr::ui
