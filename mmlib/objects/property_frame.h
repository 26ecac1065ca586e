// The library's modal property sheet: a property frame on the library's dialog 201, the site of
// the pages of every properties dialog the library shows.
#pragma once

#include <windows.h>

#include "zr_propframe.h"

namespace zrmm {

inline constexpr int kPropertyFrameDialog = 201;

// Runs the frame on dialog 201 with the owner: IDOK, IDCANCEL, -1 on failure.
INT_PTR RunPropertyFrame(zr::ui::PropertyFrame* frame, HWND owner);

}  // namespace zrmm
