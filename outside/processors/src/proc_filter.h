// ProcFilter: the transform filter under every video processor. It negotiates uncompressed
// video, answers IZMMCommon (settings through the processor's Serialize), passes samples through
// untouched while the processor is off, and hands each picture to the processor otherwise.
#pragma once

#include <streams.h>

#include <functional>

#include "picture.h"
#include "zr_cmnimp.h"

namespace zmv {

// Times and flags of one input sample.
struct SampleTimes {
  bool hasStart = false, hasStop = false;
  REFERENCE_TIME start = 0, stop = 0;
  bool sync = true, discontinuity = false, preroll = false;
};

class ProcFilter : public CTransformFilter, public CZDAVCmnImp {
 public:
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IZMMCommon: name, state, the two pins and their video formats.
  STDMETHODIMP get_FilterName(BSTR* pName) override;
  STDMETHODIMP get_FilterState(LONG* pVal) override;
  STDMETHODIMP get_InputPinsCount(LONG* pVal) override;
  STDMETHODIMP get_OutputPinsCount(LONG* pVal) override;
  STDMETHODIMP get_InputPinName(LONG nPinIndex, BSTR* pName) override;
  STDMETHODIMP get_OutputPinName(LONG nPinIndex, BSTR* pName) override;
  STDMETHODIMP get_IsVornInputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) override;
  STDMETHODIMP get_IsVornOutputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) override;
  // 1 video, 0 not connected.
  STDMETHODIMP get_InputPinStreamType(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_OutputPinStreamType(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_InWidth(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_InHeight(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_OutWidth(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_OutHeight(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_InBits(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_OutBits(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_InputAspectRatioX(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_InputAspectRatioY(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_InputPinStreamSubType(LONG nPinIndex, BSTR* pVal) override;

  // CTransformFilter.
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;

 protected:
  ProcFilter(const TCHAR* objectName, LPUNKNOWN outer, REFCLSID clsid, const char16_t* filterName);

  // The processor's own interface.
  virtual HRESULT QueryProcessorInterface(REFIID riid, void** ppv) = 0;
  // Formats the processor can work on when it is on.
  virtual bool Accepts(const VideoLayout&) const { return true; }
  // The output for an input with the current settings; the input itself when the processor is
  // off. A failure refuses the connection.
  virtual HRESULT OutputFor(const VideoLayout& in, REFERENCE_TIME inFrameTime, VideoLayout* out,
                            REFERENCE_TIME* outFrameTime) = 0;
  // Streaming starts between these layouts: the processor takes its settings; S_FALSE passes
  // every sample through.
  virtual HRESULT BeginStream(const VideoLayout& in, const VideoLayout& out) = 0;
  // One input picture; deliver with DeliverPicture.
  virtual HRESULT ProcessPicture(const Picture& in, const SampleTimes& t) = 0;
  // End of stream: deliver what is held back.
  virtual HRESULT DrainStream() { return S_OK; }
  // A flush or a stop: forget what is held back.
  virtual void ResetStream() {}

  // One output sample of the output layout, filled by `fill`, with the given times and flags.
  HRESULT DeliverPicture(const std::function<HRESULT(const Picture&)>& fill, const SampleTimes& t);

  // Guards the processor's settings (interface calls come from any thread).
  CCritSec m_csSettings;

 private:
  HRESULT PassThrough(IMediaSample* in);
  HRESULT InputLayout(LONG pin, VideoLayout* l);
  HRESULT OutputLayout(LONG pin, VideoLayout* l);

  const char16_t* filterName_;
  bool passThrough_ = true;
  VideoLayout in_, out_;
};

}  // namespace zmv
