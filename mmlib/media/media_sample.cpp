/*
 * Gives script code access to one IMediaSample held in m_sample. SetWrappedObject has to supply
 * the sample first: until then, and again after it is passed null, the scripting methods answer
 * valid arguments with E_NOINTERFACE. Flags, lengths and times go straight to the sample and
 * nothing is cached here, while buffers and media types cross as copies. Failures of the scripting
 * methods are returned through Error, which adds error information. The tables at the end describe
 * the interface and register the class.
 */
#include "media/media_sample.h"

#include <cstring>

namespace {

// Joins two 32-bit halves into a signed 64-bit time. Both go through ULONG so that a negative low
// half is not sign-extended over the high one: hi 0, lo -1 gives 4294967295, not -1.
REFERENCE_TIME Join(LONG hi, LONG lo) { return REFERENCE_TIME(ULONGLONG(ULONG(hi)) << 32 | ULONG(lo)); }

// The inverse of Join: 5000000000 (500 seconds in 100 ns units) splits into hi 1, lo 705032704.
// The low half can come out negative, so whoever rebuilds the value has to treat it as unsigned.
void Split(REFERENCE_TIME t, LONG* hi, LONG* lo) {
  *hi = LONG(ULONG(ULONGLONG(t) >> 32));
  *lo = LONG(ULONG(ULONGLONG(t)));
}

}  // namespace

// ---- IzrmmObjectWrapper ----

STDMETHODIMP CzrmmMediaSample::GetWrappedObject(IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!m_sample) return E_NOINTERFACE;
  // The caller gets a reference of its own and must release it.
  return m_sample->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppObject));
}

STDMETHODIMP CzrmmMediaSample::SetWrappedObject(IUnknown* pObject) {
  if (!pObject) {
    m_sample.Release();
    return S_OK;
  }
  // Queried into a local first, so an object that is no media sample leaves the one already
  // wrapped in place. On success the assignment releases the old sample and takes a reference on
  // the new one.
  CComPtr<IMediaSample> sample;
  HRESULT hr = pObject->QueryInterface(IID_IMediaSample, reinterpret_cast<void**>(&sample));
  if (FAILED(hr)) return hr;
  m_sample = sample;
  return S_OK;
}

// ---- IzrmmMediaSampleDisp ----

STDMETHODIMP CzrmmMediaSample::get_SyncPoint(VARIANT_BOOL* pVal) {
  // The sample is checked before the pointer, so an empty wrapper answers E_NOINTERFACE even for a
  // null pVal.
  if (!m_sample) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = m_sample->IsSyncPoint() == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmMediaSample::put_SyncPoint(VARIANT_BOOL newVal) {
  if (!m_sample) return Error(E_NOINTERFACE);
  // VARIANT_TRUE is -1, so the value is turned into the 1 of BOOL rather than passed on as it is.
  HRESULT hr = m_sample->SetSyncPoint(newVal ? TRUE : FALSE);
  return FAILED(hr) ? Error(hr) : hr;
}

// IsPreroll answers S_OK for yes and S_FALSE for no, both success codes, so the flag getters
// compare with S_OK instead of using SUCCEEDED. An error code reads as VARIANT_FALSE.
STDMETHODIMP CzrmmMediaSample::get_Preroll(VARIANT_BOOL* pVal) {
  if (!m_sample) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = m_sample->IsPreroll() == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmMediaSample::put_Preroll(VARIANT_BOOL newVal) {
  if (!m_sample) return Error(E_NOINTERFACE);
  HRESULT hr = m_sample->SetPreroll(newVal ? TRUE : FALSE);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaSample::get_ActualDataLength(LONG* pVal) {
  if (!m_sample) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = m_sample->GetActualDataLength();
  return S_OK;
}

STDMETHODIMP CzrmmMediaSample::put_ActualDataLength(LONG newVal) {
  if (!m_sample) return Error(E_NOINTERFACE);
  HRESULT hr = m_sample->SetActualDataLength(newVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaSample::get_Discontinuity(VARIANT_BOOL* pVal) {
  if (!m_sample) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = m_sample->IsDiscontinuity() == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmMediaSample::put_Discontinuity(VARIANT_BOOL newVal) {
  if (!m_sample) return Error(E_NOINTERFACE);
  HRESULT hr = m_sample->SetDiscontinuity(newVal ? TRUE : FALSE);
  return FAILED(hr) ? Error(hr) : hr;
}

// The capacity of the buffer, as opposed to the count of valid bytes in ActualDataLength. It has
// no setter, and SetData and GetData clamp to it.
STDMETHODIMP CzrmmMediaSample::get_BufferSize(LONG* pVal) {
  if (!m_sample) return Error(E_NOINTERFACE);
  if (!pVal) return Error(E_POINTER);
  *pVal = m_sample->GetSize();
  return S_OK;
}

STDMETHODIMP CzrmmMediaSample::GetMediaType(IzrmmMediaTypeDisp** ppType) {
  if (!m_sample) return Error(E_NOINTERFACE);
  if (!ppType) return Error(E_POINTER);
  *ppType = nullptr;
  AM_MEDIA_TYPE* pmt = nullptr;
  HRESULT hr = m_sample->GetMediaType(&pmt);
  if (FAILED(hr)) return Error(hr);
  if (!pmt) return S_OK;  // no type change
  CComObject<CzrmmMediaType>* type = nullptr;
  hr = CComObject<CzrmmMediaType>::CreateInstance(&type);
  if (SUCCEEDED(hr)) {
    // CreateInstance returns the object with a reference count of 0. This reference keeps it alive
    // through the next two calls; after Release only the one from QueryInterface remains, or the
    // object is destroyed if a call failed.
    type->AddRef();
    hr = type->SetMediaType(pmt);
    if (SUCCEEDED(hr)) hr = type->QueryInterface(IID_IzrmmMediaTypeDisp, reinterpret_cast<void**>(ppType));
    type->Release();
  }
  // The sample handed out an allocated copy and the new object made its own, so this one is freed
  // on success and failure alike.
  DeleteMediaType(pmt);
  return FAILED(hr) ? Error(hr) : S_OK;
}

STDMETHODIMP CzrmmMediaSample::SetMediaType(IzrmmMediaTypeDisp* pType) {
  if (!m_sample) return Error(E_NOINTERFACE);
  AM_MEDIA_TYPE* pmt = nullptr;
  // A null pType leaves pmt null, which removes the type change from the sample. Otherwise any
  // object offering IzrmmMediaType will do, as only that interface is used.
  if (pType) {
    CComPtr<IzrmmMediaType> type;
    HRESULT hr = pType->QueryInterface(IID_IzrmmMediaType, reinterpret_cast<void**>(&type));
    if (SUCCEEDED(hr)) hr = type->GetMediaType(&pmt);
    if (FAILED(hr)) return Error(hr);
  }
  HRESULT hr = m_sample->SetMediaType(pmt);
  if (pmt) DeleteMediaType(pmt);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaSample::SetData(LONG DataSize, VARIANT Data) {
  if (!m_sample) return Error(E_NOINTERFACE);
  const BYTE* data = nullptr;
  ULONG count = 0;
  HRESULT hr = ByteArrayOf(Data, &data, &count);
  if (FAILED(hr)) return Error(hr);
  BYTE* buffer = nullptr;
  hr = m_sample->GetPointer(&buffer);
  if (FAILED(hr)) return Error(hr);
  // The smallest of three sizes is copied: the one asked for, the array's and the buffer's.
  // DataSize 100 with a 60-byte array and a 4096-byte buffer gives 60. A negative DataSize becomes
  // a huge unsigned value, so the other two decide.
  ULONG n = ULONG(DataSize);
  if (count < n) n = count;
  if (ULONG(m_sample->GetSize()) < n) n = ULONG(m_sample->GetSize());
  if (n) std::memcpy(buffer, data, n);
  // The valid length follows what was copied, so an empty array marks the sample as holding no
  // data.
  hr = m_sample->SetActualDataLength(LONG(n));
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaSample::GetData(LONG DataSize, VARIANT* pData) {
  if (!pData) return Error(E_POINTER);
  // Done before the other checks, so the caller finds VT_EMPTY after any later failure.
  VariantInit(pData);
  if (!m_sample) return Error(E_NOINTERFACE);
  BYTE* buffer = nullptr;
  HRESULT hr = m_sample->GetPointer(&buffer);
  if (FAILED(hr)) return Error(hr);
  // Unlike in SetData, a negative size is refused here instead of meaning as much as there is.
  if (DataSize < 0) return Error(E_OUTOFMEMORY);
  LONG size = m_sample->GetSize();
  LONG n = DataSize < size ? DataSize : size;
  hr = CreateByteArrayVariant(buffer, ULONG(n < 0 ? 0 : n), pData);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaSample::SetTime(LONG StartHi, LONG StartLo, LONG StopHi, LONG StopLo) {
  if (!m_sample) return Error(E_NOINTERFACE);
  REFERENCE_TIME start = Join(StartHi, StartLo), stop = Join(StopHi, StopLo);
  HRESULT hr = m_sample->SetTime(&start, &stop);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaSample::GetTime(LONG* StartHi, LONG* StartLo, LONG* StopHi, LONG* StopLo) {
  if (!m_sample) return Error(E_NOINTERFACE);
  if (!StartHi || !StartLo || !StopHi || !StopLo) return Error(E_POINTER);
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = m_sample->GetTime(&start, &stop);
  // None of the four outputs is written unless the sample delivered its times.
  if (FAILED(hr)) return Error(hr);
  Split(start, StartHi, StartLo);
  Split(stop, StopHi, StopLo);
  // The sample's own success code is kept: VFW_S_NO_STOP_TIME, for one, tells the caller that only
  // the start time was set.
  return hr;
}

STDMETHODIMP CzrmmMediaSample::SetMediaTime(LONG StartHi, LONG StartLo, LONG StopHi, LONG StopLo) {
  if (!m_sample) return Error(E_NOINTERFACE);
  LONGLONG start = Join(StartHi, StartLo), stop = Join(StopHi, StopLo);
  HRESULT hr = m_sample->SetMediaTime(&start, &stop);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaSample::GetMediaTime(LONG* StartHi, LONG* StartLo, LONG* StopHi, LONG* StopLo) {
  if (!m_sample) return Error(E_NOINTERFACE);
  if (!StartHi || !StartLo || !StopHi || !StopLo) return Error(E_POINTER);
  LONGLONG start = 0, stop = 0;
  HRESULT hr = m_sample->GetMediaTime(&start, &stop);
  if (FAILED(hr)) return Error(hr);
  Split(start, StartHi, StartLo);
  Split(stop, StopHi, StopLo);
  return hr;
}

STDMETHODIMP CzrmmMediaSample::ResetTime() {
  if (!m_sample) return Error(E_NOINTERFACE);
  // Null pointers take the time stamps off the sample, which is not the same as setting both to 0.
  HRESULT hr = m_sample->SetTime(nullptr, nullptr);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaSample::ResetMediaTime() {
  if (!m_sample) return Error(E_NOINTERFACE);
  HRESULT hr = m_sample->SetMediaTime(nullptr, nullptr);
  return FAILED(hr) ? Error(hr) : hr;
}

// A copy of the whole buffer: what a script holds must stay valid after the sample has gone
// back to its allocator.
STDMETHODIMP CzrmmMediaSample::get_Buffer(VARIANT* pVal) {
  if (!pVal) return Error(E_POINTER);
  VariantInit(pVal);
  if (!m_sample) return Error(E_NOINTERFACE);
  BYTE* buffer = nullptr;
  HRESULT hr = m_sample->GetPointer(&buffer);
  if (FAILED(hr)) return Error(hr);
  // The size is the capacity, so the array can be longer than ActualDataLength.
  LONG size = m_sample->GetSize();
  hr = CreateByteArrayVariant(buffer, ULONG(size < 0 ? 0 : size), pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- type information and class entry ----

HRESULT CzrmmMediaSample::CreateObject(REFIID riid, void** ppv) {
  return _CreatorClass::CreateInstance(nullptr, riid, ppv);
}


namespace {

namespace ti = zr::typeinfo;

// Getter and setter of a property share one dispatch identifier, and the entries follow the order
// of the interface declaration. VARIANT_BOOL is a typedef of short, which a C++ signature cannot
// tell from a plain 16-bit integer, so VT_BOOL is spelled out for the flags.
ZRMM_TYPE(kIzrmmMediaSampleDisp) {
  return ti::Dual<IzrmmMediaSampleDisp>(u"IzrmmMediaSampleDisp")
      .PropGet<&IzrmmMediaSampleDisp::get_SyncPoint>(1, u"SyncPoint", {ti::Ret(VT_BOOL)})
      .PropPut<&IzrmmMediaSampleDisp::put_SyncPoint>(1, u"SyncPoint", {ti::Arg(u"pVal", VT_BOOL)})
      .PropGet<&IzrmmMediaSampleDisp::get_Preroll>(2, u"Preroll", {ti::Ret(VT_BOOL)})
      .PropPut<&IzrmmMediaSampleDisp::put_Preroll>(2, u"Preroll", {ti::Arg(u"pVal", VT_BOOL)})
      .PropGet<&IzrmmMediaSampleDisp::get_ActualDataLength>(3, u"ActualDataLength")
      .PropPut<&IzrmmMediaSampleDisp::put_ActualDataLength>(3, u"ActualDataLength", {u"pVal"})
      .PropGet<&IzrmmMediaSampleDisp::get_Discontinuity>(4, u"Discontinuity", {ti::Ret(VT_BOOL)})
      .PropPut<&IzrmmMediaSampleDisp::put_Discontinuity>(4, u"Discontinuity", {ti::Arg(u"pVal", VT_BOOL)})
      .PropGet<&IzrmmMediaSampleDisp::get_BufferSize>(5, u"BufferSize")
      .Method<&IzrmmMediaSampleDisp::GetMediaType>(6, u"GetMediaType")
      .Method<&IzrmmMediaSampleDisp::SetMediaType>(7, u"SetMediaType", {u"Type"})
      .Method<&IzrmmMediaSampleDisp::SetData>(8, u"SetData", {u"DataSize", u"Data"})
      .Method<&IzrmmMediaSampleDisp::GetData>(9, u"GetData", {u"DataSize"})
      .Method<&IzrmmMediaSampleDisp::SetTime>(10, u"SetTime", {u"StartHi", u"StartLo", u"StopHi", u"StopLo"})
      .Method<&IzrmmMediaSampleDisp::GetTime>(11, u"GetTime", {u"StartHi", u"StartLo", u"StopHi", u"StopLo"})
      .Method<&IzrmmMediaSampleDisp::SetMediaTime>(12, u"SetMediaTime", {u"StartHi", u"StartLo", u"StopHi", u"StopLo"})
      .Method<&IzrmmMediaSampleDisp::GetMediaTime>(13, u"GetMediaTime", {u"StartHi", u"StartLo", u"StopHi", u"StopLo"})
      .Method<&IzrmmMediaSampleDisp::ResetTime>(14, u"ResetTime")
      .Method<&IzrmmMediaSampleDisp::ResetMediaTime>(15, u"ResetMediaTime")
      .PropGet<&IzrmmMediaSampleDisp::get_Buffer>(16, u"Buffer");
}

ZRMM_TYPE(kzrmmMediaSample) {
  return ti::CoClass(u"zrmmMediaSample", CLSID_zrmmMediaSample)
      .Implements(IID_IzrmmMediaSampleDisp, IMPLTYPEFLAG_FDEFAULT);
}

}  // namespace

// Enters the class in the module's ATL object map, through which class factories are found.
OBJECT_ENTRY_AUTO(CLSID_zrmmMediaSample, CzrmmMediaSample);
