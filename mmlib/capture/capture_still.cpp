// Stills of the capture object: the next frame that reaches the still graph's snapshot renderer,
// handed out as a picture, a packed DIB in global memory, a BMP file or a compressed still.
#include "capture/capture.h"
#include "filters/dest_filters.h"
#include "server/frame_capture.h"

namespace {

// A wait the caller asks to be endless (any negative time-out) is bounded: a device that stops
// delivering gives an error.
DWORD BoundedTimeOut(LONG timeOut) { return timeOut < 0 ? kCaptureFrameWaitLimitMs : DWORD(timeOut); }

}  // namespace

// Gives both the sample and its media type or neither. On success the caller has to release the
// sample and free the type with DeleteMediaType.
HRESULT CzrmmCapture::GetStillSample(LONG timeOut, IMediaSample** ppSample, AM_MEDIA_TYPE** ppType) {
  *ppSample = nullptr;
  *ppType = nullptr;
  // Frames reach the snapshot renderer only in a running graph that was built for stills, so any
  // other state is refused at once and not waited out.
  if (m_state != zrmmCapture_State_Running || m_graphLevel != CaptureLevel_StillTarget) return VFW_E_WRONG_STATE;
  if (!m_stillGrabber) return E_FAIL;
  HRESULT hr = m_stillGrabber->GetSnapshot(BoundedTimeOut(timeOut), ppSample);
  // Success without a sample is turned into E_FAIL, so callers need to test only FAILED before
  // they use the pointers.
  if (FAILED(hr) || !*ppSample) return FAILED(hr) ? hr : E_FAIL;
  hr = m_stillGrabber->GetConnectedMediaType(ppType);
  if (FAILED(hr) || !*ppType) {
    (*ppSample)->Release();
    *ppSample = nullptr;
    return FAILED(hr) ? hr : E_FAIL;
  }
  return S_OK;
}

STDMETHODIMP CzrmmCapture::GetStillPicture(LONG TimeOut, IPictureDisp** ppPicture) {
  if (!ppPicture) return Error(E_POINTER);
  *ppPicture = nullptr;
  IMediaSample* sample = nullptr;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = GetStillSample(TimeOut, &sample, &type);
  if (FAILED(hr)) return Error(hr);
  hr = SampleToBitmap(type, sample, ppPicture);
  // Type and sample are freed before the result is tested, so the failure path cannot leak them.
  // The other still methods keep the same order.
  DeleteMediaType(type);
  sample->Release();
  if (FAILED(hr)) return Error(hr);
  // Counted only after the conversion has succeeded; a frame that arrived but gave no picture does
  // not count.
  ++m_stillCount;
  return S_OK;
}

STDMETHODIMP CzrmmCapture::GetStillDIB(LONG TimeOut, LONG* phDIB) {
  if (!phDIB) return Error(E_POINTER);
  *phDIB = 0;
  IMediaSample* sample = nullptr;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = GetStillSample(TimeOut, &sample, &type);
  if (FAILED(hr)) return Error(hr);
  HGLOBAL dib = nullptr;
  hr = SampleToDIB(type, sample, &dib);
  DeleteMediaType(type);
  sample->Release();
  if (FAILED(hr)) return Error(hr);
  *phDIB = LONG(reinterpret_cast<intptr_t>(dib));
  ++m_stillCount;
  return S_OK;
}

STDMETHODIMP CzrmmCapture::SaveStillDIB(BSTR FileName, LONG TimeOut) {
  if (!FileName) return Error(E_POINTER);
  IMediaSample* sample = nullptr;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = GetStillSample(TimeOut, &sample, &type);
  if (FAILED(hr)) return Error(hr);
  hr = SaveSampleAsBmp(type, sample, FileName);
  DeleteMediaType(type);
  sample->Release();
  if (FAILED(hr)) return Error(hr);
  ++m_stillCount;
  return S_OK;
}

STDMETHODIMP CzrmmCapture::SaveStillBitmap(BSTR FileName, LONG Format, LONG Quality, LONG Flags, LONG TimeOut) {
  if (!FileName) return Error(E_POINTER);
  IMediaSample* sample = nullptr;
  AM_MEDIA_TYPE* type = nullptr;
  HRESULT hr = GetStillSample(TimeOut, &sample, &type);
  if (FAILED(hr)) return Error(hr);
  hr = SaveSampleAsStill(type, sample, FileName, Format, Quality, Flags);
  DeleteMediaType(type);
  sample->Release();
  // Passes hr on unchanged, so a success code other than S_OK reaches the caller.
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::CaptureDIB(LONG* phDIB) {
  if (!phDIB) return Error(E_POINTER);
  *phDIB = 0;
  HRESULT hr = StartCapture(zrmmCapture_Mode_Still);
  if (FAILED(hr)) return hr;
  // Lets the started graph run for the set delay before a frame is asked for. The calling thread
  // is blocked for that time.
  Sleep(DWORD(m_captureStillDelay));
  // Waits up to five seconds. The value is not negative, so BoundedTimeOut passes it on as it is.
  hr = GetStillDIB(5000, phDIB);
  // Runs whether or not a still came, since the capture was started here. Its result is not kept,
  // so hr still tells how the still went.
  StopCapture();
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmCapture::CapturePicture(IPictureDisp** ppPicture) {
  if (!ppPicture) return Error(E_POINTER);
  *ppPicture = nullptr;
  HRESULT hr = StartCapture(zrmmCapture_Mode_Still);
  if (FAILED(hr)) return hr;
  Sleep(DWORD(m_captureStillDelay));
  hr = GetStillPicture(5000, ppPicture);
  StopCapture();
  return FAILED(hr) ? Error(hr) : hr;
}
