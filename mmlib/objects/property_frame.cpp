// The library's property frame.
#include "objects/property_frame.h"

#include "win32/module.h"

namespace zrmm {

INT_PTR RunPropertyFrame(zr::ui::PropertyFrame* frame, HWND owner) {
  return frame->DoModal(win32::ThisModule(), MAKEINTRESOURCEA(kPropertyFrameDialog), owner);
}

}  // namespace zrmm
