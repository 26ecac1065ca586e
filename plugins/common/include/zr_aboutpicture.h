// The About pages' pictures, drawn in code and kept as resources of the filter module: a bitmap
// (a packed 24-bit device-independent bitmap) and an icon (an icon file holding one 32-bit
// image with its mask). The dialog templates' picture statics name them.
#pragma once

#include <windows.h>

inline constexpr int kAboutBitmapSize = 48;  // square, pixels
inline constexpr int kAboutIconSize = 32;

// An item of the module's resource table: RT_BITMAP id.
win32::ResourceItem AboutBitmapResource(UINT id);
// An item of the module's resource table: RT_GROUP_ICON id.
win32::ResourceItem AboutIconResource(UINT id);
