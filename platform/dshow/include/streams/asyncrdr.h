// CAsyncReader: a pull-mode source filter over a CAsyncStream. Its output pin offers
// IAsyncReader; the downstream pin (a parser) pulls the bytes it wants.
#pragma once

#include "amfilter.h"
#include "asyncio.h"

class CAsyncReader;

class CAsyncOutputPin : public IAsyncReader, public CBasePin {
 public:
  CAsyncOutputPin(HRESULT* phr, CAsyncReader* pReader, CAsyncIo* pIo, CCritSec* pLock);
  ~CAsyncOutputPin();

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
  // The reader's type at position 0.
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  // The reader's major type and subtype (any subtype when the reader's is GUID_NULL).
  HRESULT CheckMediaType(const CMediaType* pType) override;
  HRESULT CheckConnect(IPin* pPin) override;
  // A downstream pin that did not ask for IAsyncReader cannot pull: VFW_E_NO_TRANSPORT.
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;

  // IAsyncReader. Sample times carry byte positions (position * UNITS).
  STDMETHODIMP RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                IMemAllocator** ppActual) override;
  STDMETHODIMP Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  STDMETHODIMP WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  STDMETHODIMP SyncReadAligned(IMediaSample* pSample) override;
  STDMETHODIMP SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  STDMETHODIMP Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  // IAsyncReader's flush (IPin's flush does not reach an output pin).
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;

 protected:
  HRESULT InitAllocator(IMemAllocator** ppAlloc);

  CAsyncReader* m_pReader;
  CAsyncIo* m_pIo;
  BOOL m_bQueriedForAsyncReader = FALSE;
};

class CAsyncReader : public CBaseFilter {
 public:
  CAsyncReader(const TCHAR* pName, LPUNKNOWN pUnk, CAsyncStream* pStream, HRESULT* phr, REFCLSID clsid = GUID_NULL);
  ~CAsyncReader();

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  // The type the output pin offers; set it before connecting.
  const CMediaType* LoadType() const { return &m_mt; }
  virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    return m_OutputPin.CBasePin::Connect(pReceivePin, pmt);
  }

 protected:
  CCritSec m_csFilter;
  CAsyncIo m_Io;
  CAsyncOutputPin m_OutputPin;
  CMediaType m_mt;
};
