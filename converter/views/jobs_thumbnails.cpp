// The thumbnails task list's pictures.
#include "views/jobs_thumbnails.h"

#include <memory>

#include "app/app.h"
#include "core/exception.h"
#include "engine/thumbnails_factory.h"
#include "storage/rgb_bitmap.h"

namespace qv_jobs_thumbnails {

CQVCONVJobsThumbnailManager* g_thumbnailManager = nullptr;  // counted: the slot's reference

bool ManagerCreated() { return g_thumbnailManager != nullptr; }

// The slot is emptied before the reference is given up, so the destructor finds it no longer
// naming this manager, and a request from then on makes a new one.
void ReleaseManager() {
  CQVCONVJobsThumbnailManager* held = g_thumbnailManager;
  g_thumbnailManager = nullptr;
  if (held != nullptr) held->Release();
}

// The application asks and releases the manager at exit through its own two functions.
const bool g_releaseInstalled = (InstallJobsThumbnailManagerRelease(&ManagerCreated, &ReleaseManager), true);

}  // namespace qv_jobs_thumbnails

using namespace qv_jobs_thumbnails;

CQVCONVJobsThumbnailManager::CQVCONVJobsThumbnailManager() : m_factory(new CZRThumbnailsFactory2) {
  (void)g_releaseInstalled;
}

CQVCONVJobsThumbnailManager::~CQVCONVJobsThumbnailManager() {
  m_factory.Reset();
  if (g_thumbnailManager == this) g_thumbnailManager = nullptr;
}

// The local smart pointer keeps the picture referenced for the whole call. The factory hands back
// one block, a BITMAPINFOHEADER with the pixels directly after it, which is freed here on the
// failure path too.
void CQVCONVJobsThumbnailManager::MakeThumbnail(LPCSTR path, CZRRGBBitmap* picture, SIZE size) {
  SmartPtr<CZRRGBBitmap> target(picture);
  BYTE* raw = nullptr;
  m_factory->MakeThumbnail(path, size.cx, size.cy, &raw);
  std::unique_ptr<BYTE[]> block(raw);
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(block.get());
  if (header == nullptr || header->biWidth <= 0 || header->biHeight <= 0)
    throw CZRException("Failed to generate thumbnail.");
  target->SetPixels(header->biWidth, header->biHeight, block.get() + sizeof(BITMAPINFOHEADER), 0);
}

// If the constructor throws, the slot stays null and the next call tries again. The explicit
// AddRef is the slot's own reference, the one ReleaseManager gives back; the returned pointer
// holds another.
SmartPtr<CQVCONVJobsThumbnailManager> GetJobsThumbnailManager() {
  if (g_thumbnailManager == nullptr) {
    CQVCONVJobsThumbnailManager* made = new CQVCONVJobsThumbnailManager;
    made->AddRef();
    g_thumbnailManager = made;
  }
  return SmartPtr<CQVCONVJobsThumbnailManager>(g_thumbnailManager);
}
