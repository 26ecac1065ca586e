// Null Renderer and Sample Grabber.
#include "ff_renderers.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

namespace zrff {

// ---- Null Renderer ----

CUnknown* CALLBACK NullRenderer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  // The nothrow form yields null when memory runs out, which is reported through phr; an exception
  // must not cross the COM boundary.
  auto* r = new (std::nothrow) NullRenderer(outer, phr);
  if (!r && phr) *phr = E_OUTOFMEMORY;
  return r;
}

NullRenderer::NullRenderer(LPUNKNOWN outer, HRESULT* phr) : CBaseRenderer(CLSID_NullRenderer, "Null Renderer", outer, phr) {}

// ---- Sample Grabber ----

CUnknown* CALLBACK SampleGrabber::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* g = new (std::nothrow) SampleGrabber(outer, phr);
  if (!g && phr) *phr = E_OUTOFMEMORY;
  return g;
}

// The final false tells the base class that Transform does not alter the data, so it need not copy
// samples to make them writable.
SampleGrabber::SampleGrabber(LPUNKNOWN outer, HRESULT* phr)
    : CTransInPlaceFilter("SampleGrabber", outer, CLSID_SampleGrabber, phr, false) {}

SampleGrabber::~SampleGrabber() {
  // Gives back the reference that SetCallback took.
  if (callback_) callback_->Release();
}

STDMETHODIMP SampleGrabber::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_ISampleGrabber)) return GetInterface(static_cast<ISampleGrabber*>(this), ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP SampleGrabber::SetOneShot(BOOL oneShot) {
  CAutoLock l(&grabLock_);
  oneShot_ = oneShot != FALSE;
  // Setting the mode again also rearms it, even while streaming.
  shotTaken_ = false;
  return S_OK;
}

STDMETHODIMP SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* pType) {
  CAutoLock l(&grabLock_);
  if (!pType) {
    // An empty type has null GUIDs throughout, which makes CheckInputType accept everything again.
    wanted_ = CMediaType();
    return S_OK;
  }
  wanted_ = *pType;
  return S_OK;
}

STDMETHODIMP SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* pType) {
  CheckPointer(pType, E_POINTER);
  // The connection belongs to the filter's state, so the filter lock is taken here and not
  // grabLock_.
  CAutoLock l(&m_csFilter);
  if (!m_pInput || !m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // The copy has its own format block, which the caller must free.
  return CopyMediaType(pType, &m_pInput->CurrentMediaType());
}

STDMETHODIMP SampleGrabber::SetBufferSamples(BOOL bufferThem) {
  CAutoLock l(&grabLock_);
  buffer_ = bufferThem != FALSE;
  return S_OK;
}

STDMETHODIMP SampleGrabber::GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) {
  CheckPointer(pBufferSize, E_POINTER);
  CAutoLock l(&grabLock_);
  if (!buffer_ || !haveLast_) return VFW_E_WRONG_STATE;
  LONG size = LONG(last_.size());
  // A null buffer asks only for the size. The lock is dropped between that call and the next, so a
  // larger sample may have come in and the size is tested again below.
  if (!pBuffer) {
    *pBufferSize = size;
    return S_OK;
  }
  // The caller's buffer holds *pBufferSize bytes; a smaller one than the sample is refused
  // rather than overrun.
  if (*pBufferSize < size) return E_OUTOFMEMORY;
  std::memcpy(pBuffer, last_.data(), size_t(size));
  *pBufferSize = size;
  return S_OK;
}

STDMETHODIMP SampleGrabber::GetCurrentSample(IMediaSample** ppSample) {
  CheckPointer(ppSample, E_POINTER);
  *ppSample = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP SampleGrabber::SetCallback(ISampleGrabberCB* callback, LONG which) {
  if (which != 0 && which != 1) return E_INVALIDARG;
  CAutoLock l(&grabLock_);
  // The new callback is referenced before the old one is released, so passing the same object
  // again cannot destroy it in between.
  if (callback) callback->AddRef();
  if (callback_) callback_->Release();
  callback_ = callback;
  which_ = which;
  return S_OK;
}

HRESULT SampleGrabber::CheckInputType(const CMediaType* mtIn) {
  CAutoLock l(&grabLock_);
  // Only the parts that were set are compared, and the format block not at all: a wanted type with
  // just the video major type accepts video of any subtype.
  if (!IsEqualGUID(wanted_.majortype, GUID_NULL) && !IsEqualGUID(wanted_.majortype, mtIn->majortype))
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(wanted_.subtype, GUID_NULL) && !IsEqualGUID(wanted_.subtype, mtIn->subtype))
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(wanted_.formattype, GUID_NULL) && !IsEqualGUID(wanted_.formattype, mtIn->formattype))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT SampleGrabber::StartStreaming() {
  CAutoLock l(&grabLock_);
  // A new run may take its one shot again.
  shotTaken_ = false;
  return CTransInPlaceFilter::StartStreaming();
}

HRESULT SampleGrabber::Transform(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG n = sample->GetActualDataLength();
  REFERENCE_TIME start = 0, stop = 0;
  // Sample times count from the segment's start, so that start is added before converting to
  // seconds: 5,000,000 in a segment starting at 20,000,000 gives 2.5. A sample without a time
  // reports 0.
  double t = SUCCEEDED(sample->GetTime(&start, &stop)) ? double(start + m_pInput->CurrentStartTime()) / UNITS : 0;
  ISampleGrabberCB* cb = nullptr;
  LONG which = 0;
  {
    CAutoLock l(&grabLock_);
    if (buffer_ && n >= 0) {
      // The buffer keeps its capacity: no allocation once it has the sample size.
      last_.resize(size_t(n));
      if (n) std::memcpy(last_.data(), data, size_t(n));
      haveLast_ = true;
    }
    cb = callback_;
    // The callback runs after the lock is released, so it may use the grabber's own methods; this
    // extra reference keeps it alive if SetCallback replaces it meanwhile.
    if (cb) cb->AddRef();
    which = which_;
  }
  if (cb) {
    // The callback's result is not looked at, so it cannot stop the stream.
    if (which == 0)
      cb->SampleCB(t, sample);
    else
      cb->BufferCB(t, data, n);
    cb->Release();
  }
  return S_OK;
}

HRESULT SampleGrabber::Receive(IMediaSample* sample) {
  {
    CAutoLock l(&grabLock_);
    // S_FALSE tells the upstream filter to send no more.
    if (oneShot_ && shotTaken_) return S_FALSE;
  }
  // Called without grabLock_, so a slow downstream filter does not hold up the application's
  // calls.
  HRESULT hr = CTransInPlaceFilter::Receive(sample);
  CAutoLock l(&grabLock_);
  if (oneShot_ && !shotTaken_) {
    // One sample is all that is wanted: the stream ends here.
    shotTaken_ = true;
    if (m_pOutput && m_pOutput->IsConnected()) m_pOutput->DeliverEndOfStream();
    // A failed delivery keeps its error code; otherwise even the sample that was wanted ends with
    // S_FALSE.
    return FAILED(hr) ? hr : S_FALSE;
  }
  return hr;
}

HRESULT SampleGrabber::EndOfStream() {
  {
    CAutoLock l(&grabLock_);
    // Receive has already sent the end downstream, and a second one must not follow.
    if (oneShot_ && shotTaken_) return S_OK;  // ended already
  }
  return CTransInPlaceFilter::EndOfStream();
}

}  // namespace zrff
