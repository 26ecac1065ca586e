// CAMRDecode: the AMR-NB decoder filter, AMR frames in, 16-bit mono PCM out, one output sample
// per frame.
#pragma once

#include <ocidl.h>
#include <streams.h>

#include "amr_frames.h"
#include "zm_amrdec.h"
#include "zr_cmnimp.h"
#include "zr_seekpass.h"

// Joins a DirectShow transform filter to the AMR frame decoder, with an input pin that can switch
// types in mid-stream. The filter inherits the decoder and implements its three output hooks, so
// decoded frames go straight into samples from the output pin. Samples enter through the pin,
// which holds the filter's receive lock while it calls AcceptInputTypeChange and Receive.
// StartStreaming has to come before the first sample, and StopStreaming frees the decoder.
class CAMRDecode;

// The input pin: a sample carrying a new type rebuilds the decoder for it.
class CAMRTransformInputPin final : public CTransformInputPin {
 public:
  CAMRTransformInputPin(const TCHAR* pObjectName, CAMRDecode* pFilter, HRESULT* phr, LPCWSTR pName);
  STDMETHODIMP Receive(IMediaSample* pSample) override;

 private:
  // The same object as the filter given to the base pin, kept with its full type to reach
  // ReceiveLock and AcceptInputTypeChange. It holds no reference, since a counted one would form a
  // cycle.
  CAMRDecode* decoder_;
};

class CAMRDecode final : public CTransformFilter,
                         public ISpecifyPropertyPages,
                         public CPersistStream,
                         public IZMAVBase,
                         public CZDAVCmnImp,
                         public CBaseAMRDecoder {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  CAMRDecode(LPUNKNOWN pUnk, HRESULT* phr);
  ~CAMRDecode() override;

  // Several bases bring their own IUnknown; this gives them one shared set of methods that
  // forwards to the owner.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP GetClassID(CLSID* pClsID) override;

  // CTransformFilter
  CBasePin* GetPin(int n) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  // Expects the caller to hold ReceiveLock, as the input pin does.
  HRESULT Receive(IMediaSample* pSample) override;

  // The base filter's own streaming lock, exposed for the input pin.
  CCritSec* ReceiveLock() { return &m_csReceive; }
  // A new input type in mid-stream: S_OK when the decoder was rebuilt for it.
  HRESULT AcceptInputTypeChange(const AM_MEDIA_TYPE* mt);

  // ISpecifyPropertyPages, IZMAVBase
  STDMETHODIMP GetPages(CAUUID* pPages) override;
  STDMETHODIMP GetName(BSTR* name) override;

  // IZMMCommon
  STDMETHODIMP get_FilterName(BSTR* pName) override { return GetName(pName); }
  STDMETHODIMP get_FilterState(LONG* pVal) override;
  STDMETHODIMP get_InputPinsCount(LONG* pVal) override;
  STDMETHODIMP get_OutputPinsCount(LONG* pVal) override;
  STDMETHODIMP get_InputPinName(LONG nPinIndex, BSTR* pName) override;
  STDMETHODIMP get_OutputPinName(LONG nPinIndex, BSTR* pName) override;
  STDMETHODIMP get_IsVornInputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) override;
  STDMETHODIMP get_IsVornOutputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) override;
  STDMETHODIMP get_InputPinStreamType(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_OutputPinStreamType(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_InChannels(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_OutChannels(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_InBitsPerSample(LONG nPinIndex, LONG* pVal) override;
  STDMETHODIMP get_OutBitsPerSample(LONG nPinIndex, LONG* pVal) override;

 protected:
  // On success the frame's token owns a reference to the output sample, which DeliverFrame or
  // ReleaseFrame gives up.
  HRESULT GetOutputFrame(OutputFrame* frame) override;
  HRESULT DeliverFrame(OutputFrame& frame, LONG bytes, REFERENCE_TIME start, REFERENCE_TIME stop) override;
  void ReleaseFrame(OutputFrame& frame) override;

 private:
  static bool CheckInputSubtype(const AM_MEDIA_TYPE* mt);
  static bool CheckOutputType(const AM_MEDIA_TYPE* mt);
  // False picks pin 0, the input; true picks pin 1, the output. The three helpers below use the
  // same flag.
  CBasePin* PinAt(bool output);
  HRESULT PinName(bool output, LONG index, BSTR* pName);
  HRESULT PinConnected(bool output, LONG index, VARIANT_BOOL* pVal);
  HRESULT PinWaveField(bool output, LONG index, bool bits, LONG* pVal);

  CSeekingPassThruSlot seeking_;
  // Not counted: the caller of Receive keeps the sample alive. GetOutputFrame fails while this is
  // null.
  IMediaSample* input_ = nullptr;  // the sample being decoded, during Receive
};
