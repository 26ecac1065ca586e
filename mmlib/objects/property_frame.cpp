// The library's property frame.
#include "objects/property_frame.h"

#include "win32/module.h"

namespace zrmm {

INT_PTR CPropertyFrame::DoModal(HWND owner) {
  return zr::ui::PropertyFrame::DoModal(win32::ThisModule(), MAKEINTRESOURCEA(kPropertyFrameDialog), owner);
}

}  // namespace zrmm
