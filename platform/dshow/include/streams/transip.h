// CTransInPlaceFilter: a transform that works on the sample itself. Upstream and downstream
// share one allocator when they can, so samples pass through without copying; otherwise (or
// when upstream's buffers are read-only and the filter modifies data) each sample is copied
// into an output buffer first.
#pragma once

#include "transfrm.h"

class CTransInPlaceFilter;

class CTransInPlaceInputPin : public CTransformInputPin {
 public:
  CTransInPlaceInputPin(const TCHAR* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, LPCWSTR pName);
  // Downstream's types (VFW_E_NOT_CONNECTED while the output is not connected).
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  // The downstream pin's allocator when the output is connected, else our own.
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  BOOL ReadOnly() { return m_bReadOnly; }

 protected:
  CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceOutputPin : public CTransformOutputPin {
 public:
  CTransInPlaceOutputPin(const TCHAR* pObjectName, CTransInPlaceFilter* pFilter, HRESULT* phr, LPCWSTR pName);
  // Upstream's types (VFW_E_NOT_CONNECTED while the input is not connected).
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  // Hands the input's allocator to the downstream pin when it takes it.
  HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) override;
  IMemInputPin* ConnectedIMemInputPin() { return m_pInputPin; }

 protected:
  CTransInPlaceFilter* m_pTIPFilter;
};

class CTransInPlaceFilter : public CTransformFilter {
 public:
  CTransInPlaceFilter(const TCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr, bool bModifiesData = true);

  // Makes both pins on the first request ("Input", "Output").
  CBasePin* GetPin(int n) override;
  HRESULT GetMediaType(int, CMediaType*) override { return E_UNEXPECTED; }
  // Buffers as upstream's allocator has them (one of the connection's sample size otherwise).
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  HRESULT CheckTransform(const CMediaType*, const CMediaType*) override { return S_OK; }
  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample* pSample) override;
  // The in-place transform; S_FALSE drops the sample.
  virtual HRESULT Transform(IMediaSample* pSample) = 0;
  using CTransformFilter::Transform;

 protected:
  // A copy of the sample in an output buffer; null when none can be had.
  IMediaSample* Copy(IMediaSample* pSource);
  CTransInPlaceInputPin* InputPin() const { return static_cast<CTransInPlaceInputPin*>(m_pInput); }
  CTransInPlaceOutputPin* OutputPin() const { return static_cast<CTransInPlaceOutputPin*>(m_pOutput); }
  BOOL TypesMatch();
  bool UsingDifferentAllocators() const;

  friend class CTransInPlaceInputPin;
  friend class CTransInPlaceOutputPin;
  bool m_bModifiesData;
};
