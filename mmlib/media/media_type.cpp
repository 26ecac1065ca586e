/*
 * Holds one AM_MEDIA_TYPE in m_mt and offers it through two interfaces: IzrmmMediaType with raw
 * structures and GUIDs for C++ callers, and IzrmmMediaTypeDisp with strings, LONGs and byte arrays
 * for scripts. The scripting methods convert their arguments, then work on the same fields or call
 * the raw methods. The object owns its format block, which comes from the COM task allocator, and
 * one reference on pUnk. Types go in and out as deep copies, except for GetFormatPointer, which
 * exposes the block itself. The portable form is a flat byte layout of the type without pUnk.
 */
#include "media/media_type.h"

#include <cstring>

#include "media/portable_media_type.h"

namespace {

// Writes the three integer fields low byte first, whatever the machine's own order, and the last
// eight bytes as they stand. {11223344-5566-7788-...} starts as 44 33 22 11 66 55 88 77.
void GuidToBytes(const GUID& g, uint8_t* out) {
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(g.Data1 >> (8 * i));
  out[4] = uint8_t(g.Data2);
  out[5] = uint8_t(g.Data2 >> 8);
  out[6] = uint8_t(g.Data3);
  out[7] = uint8_t(g.Data3 >> 8);
  std::memcpy(out + 8, g.Data4, 8);
}

GUID GuidFromBytes(const uint8_t* in) {
  GUID g{};
  // Each byte is widened to DWORD before shifting; as a promoted int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  g.Data1 = DWORD(in[0]) | DWORD(in[1]) << 8 | DWORD(in[2]) << 16 | DWORD(in[3]) << 24;
  g.Data2 = WORD(in[4] | in[5] << 8);
  g.Data3 = WORD(in[6] | in[7] << 8);
  std::memcpy(g.Data4, in + 8, 8);
  return g;
}

// Overwrites pbFormat and pUnk without releasing them, so the caller must have done that already.
// The defaults, fixed-size samples of 1 byte, are those of DirectShow's own CMediaType.
void ResetFields(AM_MEDIA_TYPE& mt) {
  mt = AM_MEDIA_TYPE{};
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 1;
}

}  // namespace

// Makes a one-dimensional byte array that the caller owns and frees with VariantClear. The
// previous content of out is overwritten, not cleared, so it must not own anything. Failures after
// the null check leave out as VT_EMPTY, since its fields are set only at the end.
HRESULT CreateByteArrayVariant(const BYTE* data, ULONG n, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, n);
  if (!array) return E_OUTOFMEMORY;
  // With n 0 the data pointer is not touched and may be null, as it is for a media type without a
  // format. The result is then an empty array, not VT_EMPTY.
  if (n) {
    void* bytes = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &bytes);
    if (FAILED(hr)) {
      SafeArrayDestroy(array);
      return hr;
    }
    std::memcpy(bytes, data, n);
    SafeArrayUnaccessData(array);
  }
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = array;
  return S_OK;
}

// Lends out the array's own storage without copying or locking, so the pointer is good only while
// the variant lives unchanged. Only a direct VT_ARRAY | VT_UI1 of one dimension passes;
// by-reference variants and arrays of variants, such as VBScript's Array() makes, are refused. An
// empty array may yield a null pointer with a count of 0.
HRESULT ByteArrayOf(const VARIANT& v, const BYTE** data, ULONG* count) {
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray || SafeArrayGetDim(v.parray) != 1) return E_INVALIDARG;
  *data = static_cast<const BYTE*>(v.parray->pvData);
  *count = v.parray->rgsabound[0].cElements;
  if (*count && !*data) return E_INVALIDARG;
  return S_OK;
}

CzrmmMediaType::CzrmmMediaType() { ResetFields(m_mt); }

CzrmmMediaType::~CzrmmMediaType() {
  FreeFormat();
  // The object reference is the client's business; a type copied in holds one reference.
  if (m_mt.pUnk) m_mt.pUnk->Release();
}

// Clears pointer and count together, keeping the rule that a nonzero cbFormat has a block behind
// it. Calling it again does nothing, as CoTaskMemFree accepts null.
void CzrmmMediaType::FreeFormat() {
  CoTaskMemFree(m_mt.pbFormat);
  m_mt.pbFormat = nullptr;
  m_mt.cbFormat = 0;
}

// ---- IzrmmMediaType ----

STDMETHODIMP CzrmmMediaType::GetMediaType(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  *ppmt = nullptr;
  // The structure and its format block are separate task allocations, so the caller can release
  // the whole copy with DeleteMediaType.
  auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!copy) return E_OUTOFMEMORY;
  *copy = m_mt;
  // The structure copy brought along this object's own pointer; it is dropped at once so that the
  // block never has two owners.
  copy->pbFormat = nullptr;
  if (m_mt.cbFormat) {
    copy->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(m_mt.cbFormat));
    if (!copy->pbFormat) {
      CoTaskMemFree(copy);
      return E_OUTOFMEMORY;
    }
    std::memcpy(copy->pbFormat, m_mt.pbFormat, m_mt.cbFormat);
  }
  // Taken after the last step that can fail, so the error paths have no reference to give back.
  if (copy->pUnk) copy->pUnk->AddRef();
  *ppmt = copy;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::SetMediaType(const AM_MEDIA_TYPE* pmt) {
  // Null is accepted and changes nothing; ResetMediaType is the call that clears the type.
  if (!pmt) return S_OK;
  BYTE* format = nullptr;
  // A count without a block is treated as no format, so a malformed source cannot break the
  // pairing of cbFormat and pbFormat.
  ULONG cb = pmt->pbFormat ? pmt->cbFormat : 0;
  if (cb) {
    format = static_cast<BYTE*>(CoTaskMemAlloc(cb));
    if (!format) return E_OUTOFMEMORY;
    std::memcpy(format, pmt->pbFormat, cb);
  }
  // The new reference comes before the old one is released, in case both are the same object and
  // this held the last one. The format was allocated earlier still, so running out of memory
  // leaves the present type whole.
  if (pmt->pUnk) pmt->pUnk->AddRef();
  FreeFormat();
  if (m_mt.pUnk) m_mt.pUnk->Release();
  m_mt = *pmt;
  // The structure copy put the source's format pointer and count into m_mt; they are replaced with
  // the private copy.
  m_mt.cbFormat = cb;
  m_mt.pbFormat = format;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::GetType(GUID* pGuid) {
  if (!pGuid) return E_POINTER;
  *pGuid = m_mt.majortype;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::SetType(const GUID* pGuid) {
  if (!pGuid) return E_POINTER;
  m_mt.majortype = *pGuid;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::GetSubtype(GUID* pGuid) {
  if (!pGuid) return E_POINTER;
  *pGuid = m_mt.subtype;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::SetSubtype(const GUID* pGuid) {
  if (!pGuid) return E_POINTER;
  m_mt.subtype = *pGuid;
  return S_OK;
}

// Both answers are success codes, so callers must compare with S_OK; SUCCEEDED would take S_FALSE
// for yes.
STDMETHODIMP CzrmmMediaType::IsFixedSize() { return m_mt.bFixedSizeSamples ? S_OK : S_FALSE; }

STDMETHODIMP CzrmmMediaType::SetFixedSize(BOOL bFixed) {
  m_mt.bFixedSizeSamples = bFixed;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::IsTemporalCompressed() { return m_mt.bTemporalCompression ? S_OK : S_FALSE; }

STDMETHODIMP CzrmmMediaType::SetTemporalCompression(BOOL bCompressed) {
  m_mt.bTemporalCompression = bCompressed;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::GetSampleSize(ULONG* pSize) {
  if (!pSize) return E_POINTER;
  *pSize = m_mt.lSampleSize;
  return S_OK;
}

// Independent of the fixed-size flag: neither setter adjusts the other's field.
STDMETHODIMP CzrmmMediaType::SetSampleSize(ULONG size) {
  m_mt.lSampleSize = size;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::GetFormatType(GUID* pGuid) {
  if (!pGuid) return E_POINTER;
  *pGuid = m_mt.formattype;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::SetFormatType(const GUID* pGuid) {
  if (!pGuid) return E_POINTER;
  m_mt.formattype = *pGuid;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::GetFormatSize(ULONG* pSize) {
  if (!pSize) return E_POINTER;
  *pSize = m_mt.cbFormat;
  return S_OK;
}

// Resizes the format and keeps what fits: going from 40 to 88 bytes preserves the 40 and zeroes
// the other 48, going back drops the tail. Size 0 frees the block.
STDMETHODIMP CzrmmMediaType::SetFormatSize(ULONG size) {
  if (size == 0) {
    FreeFormat();
    return S_OK;
  }
  // Kept in a local because a failed reallocation returns null and leaves the old block valid and
  // still owned by m_mt. With no block yet, this is a plain allocation.
  auto* format = static_cast<BYTE*>(CoTaskMemRealloc(m_mt.pbFormat, size));
  if (!format) return E_OUTOFMEMORY;
  // The grown part starts zero, not with heap leftovers.
  if (size > m_mt.cbFormat) std::memset(format + m_mt.cbFormat, 0, size - m_mt.cbFormat);
  m_mt.pbFormat = format;
  m_mt.cbFormat = size;
  return S_OK;
}

// Without a buffer it reports the full size. With one, *pSize is the capacity on entry and the
// count copied on return; a short buffer gets a truncated format and still S_OK, so 40 bytes of
// room for an 88-byte format yield 40.
STDMETHODIMP CzrmmMediaType::GetFormat(BYTE* pBuffer, ULONG* pSize) {
  if (!pSize) return E_POINTER;
  if (!pBuffer) {
    *pSize = m_mt.cbFormat;
    return S_OK;
  }
  ULONG n = *pSize < m_mt.cbFormat ? *pSize : m_mt.cbFormat;
  if (n) std::memcpy(pBuffer, m_mt.pbFormat, n);
  *pSize = n;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::SetFormat(const BYTE* pBuffer, ULONG size) {
  if (size == 0) {
    FreeFormat();
    return S_OK;
  }
  if (!pBuffer) return E_POINTER;
  // Copied before the old block is freed, since pBuffer may point into that block, for instance
  // after GetFormatPointer.
  auto* format = static_cast<BYTE*>(CoTaskMemAlloc(size));
  if (!format) return E_OUTOFMEMORY;
  std::memcpy(format, pBuffer, size);
  FreeFormat();
  m_mt.pbFormat = format;
  m_mt.cbFormat = size;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::ResetFormat() {
  FreeFormat();
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::GetPortableMediaType(BYTE* pBuffer, ULONG* pSize) {
  if (!pSize) return E_POINTER;
  // Only a view of m_mt: format is borrowed and stays owned here.
  zrmm::PortableMediaType p;
  GuidToBytes(m_mt.majortype, p.majorType);
  GuidToBytes(m_mt.subtype, p.subtype);
  p.fixedSizeSamples = uint32_t(m_mt.bFixedSizeSamples);
  p.temporalCompression = uint32_t(m_mt.bTemporalCompression);
  p.sampleSize = m_mt.lSampleSize;
  GuidToBytes(m_mt.formattype, p.formatType);
  p.formatSize = m_mt.cbFormat;
  p.format = m_mt.pbFormat;
  uint64_t needed = zrmm::PortableMediaTypeSize(p);
  // The sum is 64 bits wide, so a format size near 4 GB plus the header is caught here instead of
  // wrapping in the ULONG result.
  if (needed > 0xFFFFFFFFu) return E_OUTOFMEMORY;
  if (pBuffer) {
    if (*pSize < needed) {
      *pSize = ULONG(needed);
      return E_INVALIDARG;
    }
    zrmm::WritePortableMediaType(p, pBuffer);
  }
  *pSize = ULONG(needed);
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::SetPortableMediaType(const BYTE* pBuffer, ULONG size) {
  if (!pBuffer) return E_POINTER;
  zrmm::PortableMediaType p;
  if (!zrmm::ReadPortableMediaType(pBuffer, size, &p)) return E_INVALIDARG;
  // The format goes first because it is the only step after parsing that can fail; the other
  // fields are still untouched then. p.format refers to the caller's buffer, and SetFormat copies
  // it. pUnk stays as it was.
  HRESULT hr = SetFormat(p.format, p.formatSize);
  if (FAILED(hr)) return hr;
  m_mt.majortype = GuidFromBytes(p.majorType);
  m_mt.subtype = GuidFromBytes(p.subtype);
  m_mt.bFixedSizeSamples = BOOL(p.fixedSizeSamples);
  m_mt.bTemporalCompression = BOOL(p.temporalCompression);
  m_mt.lSampleSize = p.sampleSize;
  m_mt.formattype = GuidFromBytes(p.formatType);
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::ResetMediaType() {
  FreeFormat();
  if (m_mt.pUnk) m_mt.pUnk->Release();
  // Comes last, as it wipes the pointers the two steps above need.
  ResetFields(m_mt);
  return S_OK;
}

// The pointer is lent, not given: the caller must not free it, and any call that replaces, resizes
// or resets the format invalidates it. It is null when there is no format.
STDMETHODIMP CzrmmMediaType::GetFormatPointer(BYTE** ppFormat) {
  if (!ppFormat) return E_POINTER;
  *ppFormat = m_mt.pbFormat;
  return S_OK;
}

// ---- IzrmmMediaTypeDisp ----

HRESULT CzrmmMediaType::GuidText(const GUID& guid, BSTR* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = GuidToBstr(guid, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

HRESULT CzrmmMediaType::ParseGuidText(BSTR text, GUID* guid) {
  // Parsed into a local, so text that is no valid GUID leaves the field as it was.
  GUID parsed;
  HRESULT hr = CLSIDFromString(text, &parsed);
  if (FAILED(hr)) return Error(hr);
  *guid = parsed;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::get_Type(BSTR* pVal) { return GuidText(m_mt.majortype, pVal); }
STDMETHODIMP CzrmmMediaType::put_Type(BSTR newVal) { return ParseGuidText(newVal, &m_mt.majortype); }
STDMETHODIMP CzrmmMediaType::get_SubType(BSTR* pVal) { return GuidText(m_mt.subtype, pVal); }
STDMETHODIMP CzrmmMediaType::put_SubType(BSTR newVal) { return ParseGuidText(newVal, &m_mt.subtype); }
STDMETHODIMP CzrmmMediaType::get_formattype(BSTR* pVal) { return GuidText(m_mt.formattype, pVal); }
STDMETHODIMP CzrmmMediaType::put_formattype(BSTR newVal) { return ParseGuidText(newVal, &m_mt.formattype); }

STDMETHODIMP CzrmmMediaType::get_FixedSizeSamples(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_mt.bFixedSizeSamples ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::put_FixedSizeSamples(VARIANT_BOOL newVal) {
  // Stored as 1, not as VARIANT_TRUE's -1, so the portable form, which copies the flag as a
  // number, carries a plain 1.
  m_mt.bFixedSizeSamples = newVal ? 1 : 0;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::get_TemporalCompression(VARIANT_BOOL* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = m_mt.bTemporalCompression ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::put_TemporalCompression(VARIANT_BOOL newVal) {
  m_mt.bTemporalCompression = newVal ? 1 : 0;
  return S_OK;
}

// Sizes above 2147483647 appear negative to scripts; the setter's cast reverses this, so
// 4294967295 reads as -1 and writes back the same.
STDMETHODIMP CzrmmMediaType::get_SampleSize(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = LONG(m_mt.lSampleSize);
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::put_SampleSize(LONG newVal) {
  m_mt.lSampleSize = ULONG(newVal);
  return S_OK;
}

// A copy: a script keeps what it reads for as long as it likes, past any change of the format
// or the end of this object.
STDMETHODIMP CzrmmMediaType::get_Format(VARIANT* pVal) {
  if (!pVal) return Error(E_POINTER);
  HRESULT hr = CreateByteArrayVariant(m_mt.pbFormat, m_mt.cbFormat, pVal);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaType::get_FormatSize(LONG* pVal) {
  if (!pVal) return Error(E_POINTER);
  *pVal = LONG(m_mt.cbFormat);
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::put_FormatSize(LONG newVal) {
  HRESULT hr = SetFormatSize(ULONG(newVal));
  return FAILED(hr) ? Error(hr) : hr;
}

// Two passes over GetPortableMediaType: the first, without a buffer, finds the size, the second
// fills an array of exactly that many bytes.
STDMETHODIMP CzrmmMediaType::GetPortableType(VARIANT* pType) {
  if (!pType) return Error(E_POINTER);
  VariantInit(pType);
  ULONG size = 0;
  HRESULT hr = GetPortableMediaType(nullptr, &size);
  if (FAILED(hr)) return Error(hr);
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
  if (!array) return Error(E_OUTOFMEMORY);
  hr = GetPortableMediaType(static_cast<BYTE*>(array->pvData), &size);
  if (FAILED(hr)) {
    SafeArrayDestroy(array);
    return Error(hr);
  }
  pType->vt = VT_ARRAY | VT_UI1;
  pType->parray = array;
  return S_OK;
}

STDMETHODIMP CzrmmMediaType::SetPortableType(VARIANT Type) {
  const BYTE* data = nullptr;
  ULONG count = 0;
  HRESULT hr = ByteArrayOf(Type, &data, &count);
  if (SUCCEEDED(hr)) hr = SetPortableMediaType(data ? data : reinterpret_cast<const BYTE*>(""), count);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaType::SetFormatData(LONG DataSize, VARIANT Data) {
  // An empty variant means no format, whatever DataSize says.
  if (Data.vt == VT_EMPTY) return ResetFormat();
  const BYTE* data = nullptr;
  ULONG count = 0;
  HRESULT hr = ByteArrayOf(Data, &data, &count);
  // A negative DataSize turns into a huge unsigned value, so the whole array is taken; 20 with a
  // 60-byte array takes the first 20. When the result is 0, SetFormat frees the format without
  // looking at the pointer.
  if (SUCCEEDED(hr)) hr = SetFormat(data, ULONG(DataSize) < count ? ULONG(DataSize) : count);
  return FAILED(hr) ? Error(hr) : hr;
}

STDMETHODIMP CzrmmMediaType::GetFormatData(LONG DataSize, VARIANT* pData) {
  if (!pData) return Error(E_POINTER);
  // Same clamping as in SetFormatData: -1 returns the complete format.
  ULONG n = ULONG(DataSize) < m_mt.cbFormat ? ULONG(DataSize) : m_mt.cbFormat;
  HRESULT hr = CreateByteArrayVariant(m_mt.pbFormat, n, pData);
  return FAILED(hr) ? Error(hr) : hr;
}

// ---- type information and class entry ----

HRESULT CzrmmMediaType::CreateObject(REFIID riid, void** ppv) {
  return _CreatorClass::CreateInstance(nullptr, riid, ppv);
}


namespace {

namespace ti = zr::typeinfo;

// Format has a getter only; scripts write the bytes through SetFormatData, while writing
// FormatSize resizes the block. The identifiers pair getters with setters and are what compiled
// IDispatch clients call by, so existing numbers must stay.
ZRMM_TYPE(kIzrmmMediaTypeDisp) {
  return ti::Dual<IzrmmMediaTypeDisp>(u"IzrmmMediaTypeDisp")
      .PropGet<&IzrmmMediaTypeDisp::get_Type>(1, u"Type")
      .PropPut<&IzrmmMediaTypeDisp::put_Type>(1, u"Type", {u"pVal"})
      .PropGet<&IzrmmMediaTypeDisp::get_SubType>(2, u"SubType")
      .PropPut<&IzrmmMediaTypeDisp::put_SubType>(2, u"SubType", {u"pVal"})
      .PropGet<&IzrmmMediaTypeDisp::get_FixedSizeSamples>(3, u"FixedSizeSamples", {ti::Ret(VT_BOOL)})
      .PropPut<&IzrmmMediaTypeDisp::put_FixedSizeSamples>(3, u"FixedSizeSamples", {ti::Arg(u"pVal", VT_BOOL)})
      .PropGet<&IzrmmMediaTypeDisp::get_TemporalCompression>(4, u"TemporalCompression", {ti::Ret(VT_BOOL)})
      .PropPut<&IzrmmMediaTypeDisp::put_TemporalCompression>(4, u"TemporalCompression", {ti::Arg(u"pVal", VT_BOOL)})
      .PropGet<&IzrmmMediaTypeDisp::get_SampleSize>(5, u"SampleSize")
      .PropPut<&IzrmmMediaTypeDisp::put_SampleSize>(5, u"SampleSize", {u"pVal"})
      .PropGet<&IzrmmMediaTypeDisp::get_formattype>(6, u"formattype")
      .PropPut<&IzrmmMediaTypeDisp::put_formattype>(6, u"formattype", {u"pVal"})
      .PropGet<&IzrmmMediaTypeDisp::get_Format>(7, u"Format")
      .PropGet<&IzrmmMediaTypeDisp::get_FormatSize>(8, u"FormatSize")
      .PropPut<&IzrmmMediaTypeDisp::put_FormatSize>(8, u"FormatSize", {u"pVal"})
      .Method<&IzrmmMediaTypeDisp::GetPortableType>(9, u"GetPortableType")
      .Method<&IzrmmMediaTypeDisp::SetPortableType>(10, u"SetPortableType", {u"Type"})
      .Method<&IzrmmMediaTypeDisp::ResetMediaType>(11, u"ResetMediaType")
      .Method<&IzrmmMediaTypeDisp::ResetFormat>(12, u"ResetFormat")
      .Method<&IzrmmMediaTypeDisp::SetFormatData>(13, u"SetFormatData", {u"DataSize", u"Data"})
      .Method<&IzrmmMediaTypeDisp::GetFormatData>(14, u"GetFormatData", {u"DataSize"});
}

// The dual interface is marked as the default, the one a script gets from a new object.
ZRMM_TYPE(kzrmmMediaType) {
  return ti::CoClass(u"zrmmMediaType", CLSID_zrmmMediaType).Implements(IID_IzrmmMediaTypeDisp, IMPLTYPEFLAG_FDEFAULT);
}

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_zrmmMediaType, CzrmmMediaType);
