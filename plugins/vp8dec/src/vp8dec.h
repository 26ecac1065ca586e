// CZDecVP8: VP8 video, one compressed frame per sample, decoded by libvpx into YV12 or I420.
#pragma once

#include <ocidl.h>
#include <streams.h>

#include <atomic>

#include "vp8_picture.h"
#include "zm_vp8dec.h"
#include "zr_cmnimp.h"

class CZDecVP8 final : public CTransformFilter,
                       public CZDAVCmnImp,
                       public CFilterDispatchImpl<IZMVP8Decoder>,
                       public ISpecifyPropertyPages {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
  explicit CZDecVP8(LPUNKNOWN pUnk);
  ~CZDecVP8() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // CTransformFilter
  CBasePin* GetPin(int n) override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // ISpecifyPropertyPages
  STDMETHODIMP GetPages(CAUUID* pPages) override;

  // IZMMCommon: the members this filter answers; the rest answer E_NOTIMPL.
  STDMETHODIMP get_FilterName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputPinsCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputPinsCount(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputPinName(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputPinName(LONG, BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_IsVornInputPinConnected(LONG, VARIANT_BOOL* pVal) override;
  STDMETHODIMP get_IsVornOutputPinConnected(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InputPinStreamType(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_OutputPinStreamType(LONG, LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP get_InWidth(LONG, LONG* pVal) override;
  STDMETHODIMP get_InHeight(LONG, LONG* pVal) override;

 private:
  // The connected input format's bitmap header, or null.
  const BITMAPINFOHEADER* InputBitmap() const;
  // A frame that did not decode: reported once for each run of such frames.
  void Damaged(vpx_codec_err_t err);

  zvp8::Decoder decoder_;
  std::atomic<bool> flushing_{false};
  std::atomic<bool> endOfStream_{false};
  bool damaged_ = false;  // the last frame did not decode (streaming thread only)
};
