// The media sample object: wraps one DirectShow media sample for scripting (flags, times as
// 32-bit halves, media type, data as byte arrays) through the dual IzrmmMediaSampleDisp.
#pragma once

#include "media/media_type.h"
#include "server/class_registration.h"

// Derives from IDispatch, so the methods are reachable by vtable slot as well as by name. The
// order of the declarations is the binary layout compiled clients depend on: moving a member or
// changing a signature breaks them under the same interface identifier. A change here also needs
// its entry in the type description in media_sample.cpp.
ZR_INTERFACE(IzrmmMediaSampleDisp, "0017100C-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_SyncPoint)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_SyncPoint)(VARIANT_BOOL newVal) PURE;
  STDMETHOD(get_Preroll)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_Preroll)(VARIANT_BOOL newVal) PURE;
  STDMETHOD(get_ActualDataLength)(LONG * pVal) PURE;
  STDMETHOD(put_ActualDataLength)(LONG newVal) PURE;
  STDMETHOD(get_Discontinuity)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_Discontinuity)(VARIANT_BOOL newVal) PURE;
  STDMETHOD(get_BufferSize)(LONG * pVal) PURE;
  STDMETHOD(GetMediaType)(IzrmmMediaTypeDisp * *ppType) PURE;
  STDMETHOD(SetMediaType)(IzrmmMediaTypeDisp * pType) PURE;
  STDMETHOD(SetData)(LONG DataSize, VARIANT Data) PURE;
  STDMETHOD(GetData)(LONG DataSize, VARIANT * pData) PURE;
  STDMETHOD(SetTime)(LONG StartHi, LONG StartLo, LONG StopHi, LONG StopLo) PURE;
  STDMETHOD(GetTime)(LONG * StartHi, LONG * StartLo, LONG * StopHi, LONG * StopLo) PURE;
  STDMETHOD(SetMediaTime)(LONG StartHi, LONG StartLo, LONG StopHi, LONG StopLo) PURE;
  STDMETHOD(GetMediaTime)(LONG * StartHi, LONG * StartLo, LONG * StopHi, LONG * StopLo) PURE;
  STDMETHOD(ResetTime)() PURE;
  STDMETHOD(ResetMediaTime)() PURE;
  STDMETHOD(get_Buffer)(VARIANT * pVal) PURE;
};

// One object holds one sample at a time and can be given another later. IzrmmObjectWrapper,
// reached by QueryInterface, puts the sample in; the dual interface then works on it.
// CComSingleThreadModel counts references without interlocking, so the object must stay in one
// apartment. CComCoClass brings Error overloads of its own, so the using-declaration below is what
// makes the unqualified name resolve to CzrmmError's.
class ATL_NO_VTABLE CzrmmMediaSample : public CComObjectRootEx<CComSingleThreadModel>,
                                       public CComCoClass<CzrmmMediaSample, &CLSID_zrmmMediaSample>,
                                       public IDispatchImpl<IzrmmMediaSampleDisp>,
                                       public IzrmmObjectWrapper,
                                       public ISupportErrorInfoImpl<&IID_IzrmmMediaSampleDisp>,
                                       public CzrmmError<CLSID_zrmmMediaSample, IID_IzrmmMediaSampleDisp> {
 public:
  // Failures of the scripting interface report their error information.
  using CzrmmError<CLSID_zrmmMediaSample, IID_IzrmmMediaSampleDisp>::Error;

  DECLARE_ZRMM_REGISTRY(zrmmMediaSample)

  BEGIN_COM_MAP(CzrmmMediaSample)
  COM_INTERFACE_ENTRY(IzrmmMediaSampleDisp)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IzrmmObjectWrapper)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // A new object made inside the library (whose ATL module it counts in), queried for riid.
  static HRESULT CreateObject(REFIID riid, void** ppv);

  // IzrmmObjectWrapper
  STDMETHODIMP GetWrappedObject(IUnknown** ppObject) override;
  // The reference taken here keeps the sample from going back to its allocator until null or
  // another sample is passed in, or this object ends.
  STDMETHODIMP SetWrappedObject(IUnknown* pObject) override;

  // IzrmmMediaSampleDisp
  STDMETHODIMP get_SyncPoint(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_SyncPoint(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_Preroll(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_Preroll(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_ActualDataLength(LONG* pVal) override;
  STDMETHODIMP put_ActualDataLength(LONG newVal) override;
  STDMETHODIMP get_Discontinuity(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_Discontinuity(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_BufferSize(LONG* pVal) override;
  // Succeeds with a null *ppType when the sample carries no type change, so callers must test the
  // pointer as well as the result.
  STDMETHODIMP GetMediaType(IzrmmMediaTypeDisp** ppType) override;
  STDMETHODIMP SetMediaType(IzrmmMediaTypeDisp* pType) override;
  // Sets the actual data length to the number of bytes copied, which can be less than DataSize.
  STDMETHODIMP SetData(LONG DataSize, VARIANT Data) override;
  STDMETHODIMP GetData(LONG DataSize, VARIANT* pData) override;
  STDMETHODIMP SetTime(LONG StartHi, LONG StartLo, LONG StopHi, LONG StopLo) override;
  STDMETHODIMP GetTime(LONG* StartHi, LONG* StartLo, LONG* StopHi, LONG* StopLo) override;
  STDMETHODIMP SetMediaTime(LONG StartHi, LONG StartLo, LONG StopHi, LONG StopLo) override;
  STDMETHODIMP GetMediaTime(LONG* StartHi, LONG* StartLo, LONG* StopHi, LONG* StopLo) override;
  STDMETHODIMP ResetTime() override;
  STDMETHODIMP ResetMediaTime() override;
  STDMETHODIMP get_Buffer(VARIANT* pVal) override;

 private:
  // Null until SetWrappedObject succeeds, which is why the scripting methods test it before use.
  CComPtr<IMediaSample> m_sample;
};
