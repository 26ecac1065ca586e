// The Qt side of windows, for the layers built on this one (controls, dialogs) and for tests.
#pragma once

#include <QImage>
#include <QWidget>

#include "win32/types.h"

namespace zr::ui {

// The widget showing a window, or null (never shown, another thread, destroyed).
QWidget* PeerOf(HWND hwnd);
// The window a peer widget shows, or null.
HWND WindowOfPeer(const QWidget* widget);
// A copy of the window's backing store (null image when it has none).
QImage BackingStore(HWND hwnd);

}  // namespace zr::ui
