// The pictures of the thumbnails task list: one process-wide manager that fills a row's picture
// with the first frame of its source, made by the engine's thumbnails factory.
#pragma once

#include <afxwin.h>

#include "core/refcount.h"

class CZRRGBBitmap;
class CZRThumbnailsFactory2;

class CQVCONVJobsThumbnailManager : public CRefCountImpl<IRefCount> {
 public:
  // The factory's failures (no media detector) pass on.
  CQVCONVJobsThumbnailManager();
  // Clears the process-wide slot when it still names this manager.
  ~CQVCONVJobsThumbnailManager() override;

  // Fills the picture with the file's first video frame fitted into size with its proportions.
  // CZRException "Failed to generate thumbnail." for an empty frame; the factory's exceptions
  // (no video stream, a failed detector call) pass on unchanged.
  void MakeThumbnail(LPCSTR path, CZRRGBBitmap* picture, SIZE size);

 protected:
  SmartPtr<CZRThumbnailsFactory2> m_factory;
};

// A new reference to the process-wide manager, made at the first call.
SmartPtr<CQVCONVJobsThumbnailManager> GetJobsThumbnailManager();
// Whether the manager exists, and the release of the process-wide reference (the next request
// makes a new one): IsJobsThumbnailManagerCreated and ReleaseJobsThumbnailManager of app/app.h,
// which this module serves.
