// The files of a DVD-Video disc image (an ISO 9660 image of a VIDEO_TS folder).
#pragma once

#include <win32/types.h>

#include <string>
#include <vector>

struct DvdImageFile {
  std::string name;       // as the image names it ("VIDEO_TS.IFO")
  ULONGLONG offset = 0;  // bytes into the image
  ULONGLONG size = 0;
};

// The path names an image file (".iso", any case) rather than a folder.
bool DvdIsImagePath(LPCWSTR path);
// The files of the image's VIDEO_TS folder, each inside the image. VFW_E_INVALID_FILE_FORMAT
// when the image has no such folder.
HRESULT DvdListImageFiles(LPCWSTR path, std::vector<DvdImageFile>* files);
