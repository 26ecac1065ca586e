// CPropertyFrame: the library's modal property sheet on its dialog 201, the site of the pages of
// every properties dialog the library shows.
#pragma once

#include <windows.h>

#include "zr_propframe.h"

namespace zrmm {

inline constexpr int kPropertyFrameDialog = 201;

class CPropertyFrame : public zr::ui::PropertyFrame {
 public:
  // Runs the frame on the library's dialog 201 with the owner: IDOK, IDCANCEL, -1 on failure.
  INT_PTR DoModal(HWND owner);
};

}  // namespace zrmm
