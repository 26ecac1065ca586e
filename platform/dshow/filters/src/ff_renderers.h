// The Null Renderer (takes any type, renders nothing) and the Sample Grabber (an in-place
// filter that hands each sample to the application).
#pragma once

#include <streams.h>
#include <qedit.h>

#include <vector>

namespace zrff {

// Ends a stream without using it, or watches one on its way through. The renderer accepts every
// type and sample and leaves state and timing to its base class. The grabber's Receive applies the
// one-shot limit around the base class, which calls Transform to copy the sample and call the
// application. Its settings are shared by application and streaming threads under grabLock_.
class NullRenderer final : public CBaseRenderer {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

 private:
  NullRenderer(LPUNKNOWN outer, HRESULT* phr);
};

class SampleGrabber final : public CTransInPlaceFilter, public ISampleGrabber {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~SampleGrabber() override;
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // ISampleGrabber.
  STDMETHODIMP SetOneShot(BOOL oneShot) override;
  STDMETHODIMP SetMediaType(const AM_MEDIA_TYPE* pType) override;
  STDMETHODIMP GetConnectedMediaType(AM_MEDIA_TYPE* pType) override;
  STDMETHODIMP SetBufferSamples(BOOL bufferThem) override;
  STDMETHODIMP GetCurrentBuffer(LONG* pBufferSize, LONG* pBuffer) override;
  STDMETHODIMP GetCurrentSample(IMediaSample** ppSample) override;
  STDMETHODIMP SetCallback(ISampleGrabberCB* callback, LONG which) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT Transform(IMediaSample* sample) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT StartStreaming() override;

 private:
  SampleGrabber(LPUNKNOWN outer, HRESULT* phr);
  CCritSec grabLock_;
  CMediaType wanted_;  // the partial type accepted (GUID_NULL parts match anything)
  // A counted reference, or null when no callback is set.
  ISampleGrabberCB* callback_ = nullptr;
  // Chooses the callback method: 0 for SampleCB, 1 for BufferCB.
  LONG which_ = 0;
  bool buffer_ = false, oneShot_ = false, shotTaken_ = false;
  std::vector<BYTE> last_;
  // Kept apart from last_, because an empty sample is also a valid one to report.
  bool haveLast_ = false;
};

}  // namespace zrff
