// Still pictures of media files from the system's media detector.
#include "engine/thumbnails_factory.h"

#include <atlbase.h>
#include <streams.h>
#include <qedit.h>
#include <uuids.h>

#include "core/exception.h"
#include "core/utility.h"

namespace {

// Failure becomes CZRHRFailedException carrying the HRESULT. Success codes other than S_OK pass,
// since only FAILED is tested.
void DetectorCheck(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException(hr);
}

// One reference for the call; the factory without its detector answers as if it had none.
CComPtr<IMediaDet> Detector(IMediaDet* det) {
  if (!det) throw CZRNoInterfaceException("Media Detector");
  // This CComPtr constructor adds a reference, so the detector outlives the call even if m_pDet is
  // released meanwhile.
  return CComPtr<IMediaDet>(det);
}

}  // namespace

CZRThumbnailsFactory2::CZRThumbnailsFactory2() {
  HRESULT hr = CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                                reinterpret_cast<void**>(&m_pDet));
  if (FAILED(hr) || !m_pDet) {
    // The destructor does not run when a constructor throws, so nothing may be left held here.
    m_pDet = nullptr;
    throw CZRNoInterfaceException("Media Detector");
  }
}

CZRThumbnailsFactory2::~CZRThumbnailsFactory2() {
  try {
    ReleaseDetector();
  } catch (...) {
  }
  if (m_pDet) m_pDet->Release();
}

void CZRThumbnailsFactory2::SetFileName(LPCSTR path) {
  CComPtr<IMediaDet> det = Detector(m_pDet);
  DetectorCheck(det->put_Filename(CComBSTR(path)));
}

SIZE CZRThumbnailsFactory2::GetVideoSize() {
  CComPtr<IMediaDet> det = Detector(m_pDet);
  LONG count = 0;
  DetectorCheck(det->get_OutputStreams(&count));
  for (LONG i = 0; i < count; ++i) {
    // get_StreamMediaType describes the current stream, so each stream has to be selected before
    // its type is read.
    DetectorCheck(det->put_CurrentStream(i));
    AM_MEDIA_TYPE mt{};
    DetectorCheck(det->get_StreamMediaType(&mt));
    bool video = false;
    SIZE size{};
    if (IsEqualGUID(mt.majortype, MEDIATYPE_Video)) {
      video = true;
      // The block is the detector's: only a video-info header of the full length is read.
      if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const BITMAPINFOHEADER& bih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
        size.cx = bih.biWidth;
        size.cy = bih.biHeight;
      }
    }
    // Frees the format block that bih pointed into. The size was copied out before, and this runs
    // ahead of the return so that neither path leaks it.
    FreeMediaType(mt);
    if (video) return size;
  }
  throw CZRException("No Video Stream");
}

void CZRThumbnailsFactory2::MakeThumbnail(LPCSTR path, int width, int height, BYTE** bits) {
  *bits = nullptr;
  try {
    SetFileName(path);
    const SIZE video = GetVideoSize();
    SIZE fitted = {width, height};
    FitSizeToAspect(fitted, video);
    CComPtr<IMediaDet> det = Detector(m_pDet);
    LONG bytes = 0;
    // The first call passes no buffer and only asks for the byte count at the fitted size; the
    // second, with the same time and size, fills the buffer.
    DetectorCheck(det->GetBitmapBits(0.0, &bytes, nullptr, fitted.cx, fitted.cy));
    if (bytes < LONG(sizeof(BITMAPINFOHEADER))) throw CZRHRFailedException(E_UNEXPECTED);
    *bits = new BYTE[size_t(bytes)];
    DetectorCheck(det->GetBitmapBits(0.0, nullptr, reinterpret_cast<char*>(*bits), fitted.cx, fitted.cy));
  } catch (...) {
    delete[] *bits;
    *bits = nullptr;
    // Closing comes before the rethrow so that the detector does not keep the file open after a
    // failed picture.
    CloseFile();
    throw;
  }
  CloseFile();
}

void CZRThumbnailsFactory2::CloseFile() {
  if (m_pDet) m_pDet->put_Filename(CComBSTR(""));
}

void CZRThumbnailsFactory2::ReleaseDetector() {
  IMediaDet* det = m_pDet;
  // The member is cleared before Release, so a second call, or the destructor after this one,
  // finds null and releases nothing twice.
  m_pDet = nullptr;
  if (det) det->Release();
}
