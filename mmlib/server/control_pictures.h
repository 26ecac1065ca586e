// The library's pictures for its controls (toolbox bitmaps, resource numbers as registered) and
// their loading.
#pragma once

#include <windows.h>

namespace zrmm {

enum : UINT {
  kConvertCtrlBitmap = 2,  // 16 x 15, 16 colours
  kPlayCtrlBitmap = 3,     // likewise
  kCaptureCtrlBitmap = 1,  // likewise
};

// The conversion control's picture as an item of the library's resource table.
win32::ResourceItem ConvertCtrlPictureResource();
// The capture control's.
win32::ResourceItem CaptureCtrlPictureResource();
// The playback control's.
win32::ResourceItem PlayCtrlPictureResource();

// A bitmap resource of the library as a 32-bit DIB section with the 3-D colours mapped: its
// dark grey, grey and light grey become the system's 3-D shadow, face and light colours. Null
// when the resource is missing or unreadable.
HBITMAP LoadLibraryBitmap3D(UINT id);

}  // namespace zrmm
