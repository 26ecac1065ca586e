// Still pictures of media files for the task list's thumbnails, from the system's media detector.
#pragma once

#include <afx.h>

#include "core/refcount.h"

struct IMediaDet;

class CZRThumbnailsFactory2 : public CRefCountImpl<IRefCount> {
 public:
  // CZRNoInterfaceException "Media Detector" when the detector cannot be made.
  CZRThumbnailsFactory2();
  ~CZRThumbnailsFactory2() override;

  void SetFileName(LPCSTR path);
  // The picture size of the file's first video stream; CZRException "No Video Stream".
  SIZE GetVideoSize();
  // The frame at time 0, at the requested size fitted to the video's aspect ratio: a
  // BITMAPINFOHEADER and the pixel rows in *bits, which the caller frees with delete[]. The file
  // is closed again, also on failure (then *bits is null).
  void MakeThumbnail(LPCSTR path, int width, int height, BYTE** bits);
  // Lets the detector go of its file.
  void CloseFile();
  void ReleaseDetector();

 private:
  IMediaDet* m_pDet = nullptr;
};
