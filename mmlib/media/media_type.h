// The media type object: one DirectShow media type, for native callers as IzrmmMediaType (raw
// structures) and for scripting as the dual IzrmmMediaTypeDisp (GUID texts and byte arrays),
// convertible to and from the portable byte form.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include "server/com_module.h"
#include "server/class_registration.h"
#include "server/error_text.h"
#include "server/utility.h"

ZR_INTERFACE(IzrmmMediaTypeDisp, "0017100B-B1BA-11CE-ABC6-F5B2E79D9E3F") : public IDispatch {
  STDMETHOD(get_Type)(BSTR * pVal) PURE;
  STDMETHOD(put_Type)(BSTR newVal) PURE;
  STDMETHOD(get_SubType)(BSTR * pVal) PURE;
  STDMETHOD(put_SubType)(BSTR newVal) PURE;
  STDMETHOD(get_FixedSizeSamples)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_FixedSizeSamples)(VARIANT_BOOL newVal) PURE;
  STDMETHOD(get_TemporalCompression)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_TemporalCompression)(VARIANT_BOOL newVal) PURE;
  STDMETHOD(get_SampleSize)(LONG * pVal) PURE;
  STDMETHOD(put_SampleSize)(LONG newVal) PURE;
  STDMETHOD(get_formattype)(BSTR * pVal) PURE;
  STDMETHOD(put_formattype)(BSTR newVal) PURE;
  STDMETHOD(get_Format)(VARIANT * pVal) PURE;
  STDMETHOD(get_FormatSize)(LONG * pVal) PURE;
  STDMETHOD(put_FormatSize)(LONG newVal) PURE;
  STDMETHOD(GetPortableType)(VARIANT * pType) PURE;
  STDMETHOD(SetPortableType)(VARIANT Type) PURE;
  STDMETHOD(ResetMediaType)() PURE;
  STDMETHOD(ResetFormat)() PURE;
  STDMETHOD(SetFormatData)(LONG DataSize, VARIANT Data) PURE;
  STDMETHOD(GetFormatData)(LONG DataSize, VARIANT * pData) PURE;
};

// A new VT_ARRAY | VT_UI1 array holding a copy of n bytes, into out (emptied first).
HRESULT CreateByteArrayVariant(const BYTE* data, ULONG n, VARIANT* out);
// The data and element count of a one-dimensional byte array VARIANT; E_INVALIDARG for any
// other VARIANT. The bytes stay the VARIANT's.
HRESULT ByteArrayOf(const VARIANT& v, const BYTE** data, ULONG* count);

class ATL_NO_VTABLE CzrmmMediaType : public CComObjectRootEx<CComSingleThreadModel>,
                                     public CComCoClass<CzrmmMediaType, &CLSID_zrmmMediaType>,
                                     public IDispatchImpl<IzrmmMediaTypeDisp>,
                                     public IzrmmMediaType,
                                     public ISupportErrorInfoImpl<&IID_IzrmmMediaTypeDisp>,
                                     public CzrmmError<CLSID_zrmmMediaType, IID_IzrmmMediaTypeDisp> {
 public:
  // Failures of the scripting interface report their error information.
  using CzrmmError<CLSID_zrmmMediaType, IID_IzrmmMediaTypeDisp>::Error;

  CzrmmMediaType();
  ~CzrmmMediaType();

  DECLARE_ZRMM_REGISTRY(zrmmMediaType)

  BEGIN_COM_MAP(CzrmmMediaType)
  COM_INTERFACE_ENTRY(IzrmmMediaTypeDisp)
  COM_INTERFACE_ENTRY(IDispatch)
  COM_INTERFACE_ENTRY(IzrmmMediaType)
  COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()

  // A new object made inside the library (whose ATL module it counts in), queried for riid.
  static HRESULT CreateObject(REFIID riid, void** ppv);

  // IzrmmMediaType
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP SetMediaType(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetType(GUID* pGuid) override;
  STDMETHODIMP SetType(const GUID* pGuid) override;
  STDMETHODIMP GetSubtype(GUID* pGuid) override;
  STDMETHODIMP SetSubtype(const GUID* pGuid) override;
  STDMETHODIMP IsFixedSize() override;
  STDMETHODIMP SetFixedSize(BOOL bFixed) override;
  STDMETHODIMP IsTemporalCompressed() override;
  STDMETHODIMP SetTemporalCompression(BOOL bCompressed) override;
  STDMETHODIMP GetSampleSize(ULONG* pSize) override;
  STDMETHODIMP SetSampleSize(ULONG size) override;
  STDMETHODIMP GetFormatType(GUID* pGuid) override;
  STDMETHODIMP SetFormatType(const GUID* pGuid) override;
  STDMETHODIMP GetFormatSize(ULONG* pSize) override;
  STDMETHODIMP SetFormatSize(ULONG size) override;
  STDMETHODIMP GetFormat(BYTE* pBuffer, ULONG* pSize) override;
  STDMETHODIMP SetFormat(const BYTE* pBuffer, ULONG size) override;
  STDMETHODIMP ResetFormat() override;  // both interfaces
  STDMETHODIMP GetPortableMediaType(BYTE* pBuffer, ULONG* pSize) override;
  STDMETHODIMP SetPortableMediaType(const BYTE* pBuffer, ULONG size) override;
  STDMETHODIMP ResetMediaType() override;  // both interfaces
  STDMETHODIMP GetFormatPointer(BYTE** ppFormat) override;

  // IzrmmMediaTypeDisp
  STDMETHODIMP get_Type(BSTR* pVal) override;
  STDMETHODIMP put_Type(BSTR newVal) override;
  STDMETHODIMP get_SubType(BSTR* pVal) override;
  STDMETHODIMP put_SubType(BSTR newVal) override;
  STDMETHODIMP get_FixedSizeSamples(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_FixedSizeSamples(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_TemporalCompression(VARIANT_BOOL* pVal) override;
  STDMETHODIMP put_TemporalCompression(VARIANT_BOOL newVal) override;
  STDMETHODIMP get_SampleSize(LONG* pVal) override;
  STDMETHODIMP put_SampleSize(LONG newVal) override;
  STDMETHODIMP get_formattype(BSTR* pVal) override;
  STDMETHODIMP put_formattype(BSTR newVal) override;
  STDMETHODIMP get_Format(VARIANT* pVal) override;
  STDMETHODIMP get_FormatSize(LONG* pVal) override;
  STDMETHODIMP put_FormatSize(LONG newVal) override;
  STDMETHODIMP GetPortableType(VARIANT* pType) override;
  STDMETHODIMP SetPortableType(VARIANT Type) override;
  STDMETHODIMP SetFormatData(LONG DataSize, VARIANT Data) override;
  STDMETHODIMP GetFormatData(LONG DataSize, VARIANT* pData) override;

 private:
  void FreeFormat();
  HRESULT GuidText(const GUID& guid, BSTR* pVal);
  HRESULT ParseGuidText(BSTR text, GUID* guid);

  AM_MEDIA_TYPE m_mt;
};
