// CTransformFilter: one input, one output, each input sample transformed into a new output
// sample from the output allocator.
#pragma once

#include <new>

#include "amfilter.h"

class CTransformFilter;

class CTransformInputPin : public CBaseInputPin {
  friend class CTransformFilter;

 public:
  CTransformInputPin(const TCHAR* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
  STDMETHODIMP QueryId(LPWSTR* Id) override { return AMGetWideString(u"In", Id); }

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  // The filter's CheckInputType; with the output connected also CheckTransform.
  HRESULT CheckMediaType(const CMediaType* mtIn) override;
  HRESULT SetMediaType(const CMediaType* mt) override;

  // Under the filter's receive lock.
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT CheckStreaming() override;

  CMediaType& CurrentMediaType() { return m_mt; }

 protected:
  CTransformFilter* m_pTransformFilter;
};

class CTransformOutputPin : public CBaseOutputPin {
  friend class CTransformFilter;

 public:
  CTransformOutputPin(const TCHAR* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
  ~CTransformOutputPin();
  STDMETHODIMP QueryId(LPWSTR* Id) override { return AMGetWideString(u"Out", Id); }
  // IMediaSeeking and IMediaPosition through a pass-through over the input pin.
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The input must be connected first.
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT CheckMediaType(const CMediaType* mtOut) override;
  HRESULT SetMediaType(const CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  // The filter's GetMediaType once the input is connected; none before.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  // AlterQuality, else passed upstream.
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

  CMediaType& CurrentMediaType() { return m_mt; }

 protected:
  CTransformFilter* m_pTransformFilter;
  IUnknown* m_pPosition = nullptr;
};

class CTransformFilter : public CBaseFilter {
 public:
  CTransformFilter(const TCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid);
  virtual ~CTransformFilter();

  int GetPinCount() override;
  // Makes both pins on the first request ("XForm In", "XForm Out").
  CBasePin* GetPin(int n) override;
  // "In" and "Out".
  STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
  STDMETHODIMP Stop() override;
  STDMETHODIMP Pause() override;

  // The transform: fill pOut from pIn. S_FALSE drops the sample (EC_QUALITY_CHANGE once).
  virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
  virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
  virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
  virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
  virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;
  virtual HRESULT StartStreaming();
  virtual HRESULT StopStreaming();
  virtual HRESULT AlterQuality(Quality q);
  virtual HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt);
  virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pPin);
  virtual HRESULT BreakConnect(PIN_DIRECTION dir);
  virtual HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin);
  virtual HRESULT Receive(IMediaSample* pSample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

  CCritSec* pStateLock() { return &m_csFilter; }

 protected:
  // An output buffer with the input sample's times and flags.
  HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);

  // Pin n of the pair, making both pins on first use (both or neither): `filter` is this
  // filter as the pins' constructors want it.
  template <class InPin, class OutPin, class Filter>
  CBasePin* PinOfPair(int n, Filter* filter, const TCHAR* inObject, LPCWSTR inName, const TCHAR* outObject,
                      LPCWSTR outName) {
    if (!m_pInput) {
      HRESULT hr = S_OK;
      InPin* in = new (std::nothrow) InPin(inObject, filter, &hr, inName);
      OutPin* out = in && SUCCEEDED(hr) ? new (std::nothrow) OutPin(outObject, filter, &hr, outName) : nullptr;
      if (!out || FAILED(hr)) {
        delete out;
        delete in;
        return nullptr;
      }
      m_pInput = in;
      m_pOutput = out;
    }
    if (n == 0) return m_pInput;
    if (n == 1) return m_pOutput;
    return nullptr;
  }

  friend class CTransformInputPin;
  friend class CTransformOutputPin;

  BOOL m_bEOSDelivered = FALSE;
  // Streaming state, under m_csReceive.
  BOOL m_bSampleSkipped = FALSE;
  BOOL m_bQualityChanged = FALSE;
  CCritSec m_csFilter;   // state and connections
  CCritSec m_csReceive;  // streaming
  CTransformInputPin* m_pInput = nullptr;
  CTransformOutputPin* m_pOutput = nullptr;
};
