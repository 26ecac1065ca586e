// CMediaType and the AM_MEDIA_TYPE helpers.
#include <streams/mtype.h>

#include <amvideo.h>
#include <uuids.h>

#include <climits>
#include <cstring>

#include <streams/fourcc.h>

// ---- AM_MEDIA_TYPE helpers ----

void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt) {
  // CoTaskMemFree accepts null, so a size without a pointer is simply cleared. Both fields are
  // reset, which makes a second call on the same structure harmless.
  if (mt.cbFormat != 0 || mt.pbFormat) {
    CoTaskMemFree(mt.pbFormat);
    mt.cbFormat = 0;
    mt.pbFormat = nullptr;
  }
  if (mt.pUnk) {
    mt.pUnk->Release();
    mt.pUnk = nullptr;
  }
}

// Frees the structure as well as its contents, so it is for types allocated with CoTaskMemAlloc,
// as CreateMediaType does. For a type on the stack or inside an object, use FreeMediaType.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

// Makes a deep copy: the format block is duplicated and pUnk gets its own reference. The target is
// overwritten without being freed, so it must not own anything beforehand.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource) {
  CheckPointer(pmtTarget, E_POINTER);
  CheckPointer(pmtSource, E_POINTER);
  *pmtTarget = *pmtSource;
  // After the structure copy the target still points at the source's format block. Both branches
  // replace that pointer, otherwise the two types would free the same memory.
  if (pmtSource->cbFormat != 0 && pmtSource->pbFormat) {
    pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
    if (!pmtTarget->pbFormat) {
      pmtTarget->cbFormat = 0;
      // No reference has been added yet, so the pointer is dropped; a later FreeMediaType would
      // otherwise release one the target does not hold.
      pmtTarget->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
  } else {
    // A size without a block, or a block without a size, is copied as no format at all.
    pmtTarget->cbFormat = 0;
    pmtTarget->pbFormat = nullptr;
  }
  if (pmtTarget->pUnk) pmtTarget->pUnk->AddRef();
  return S_OK;
}

// Returns null both for a null source and when memory runs out. The caller frees the result with
// DeleteMediaType.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc) {
  if (!pSrc) return nullptr;
  AM_MEDIA_TYPE* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!pmt) return nullptr;
  if (FAILED(CopyMediaType(pmt, pSrc))) {
    // A failed CopyMediaType leaves the target owning nothing, so only the structure itself has to
    // be freed.
    CoTaskMemFree(pmt);
    return nullptr;
  }
  return pmt;
}

// Fills pmt from scratch without freeing its old contents. Without bSetFormat the type describes
// the audio but carries no format block.
HRESULT WINAPI CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat) {
  CheckPointer(pwfx, E_POINTER);
  CheckPointer(pmt, E_POINTER);
  std::memset(pmt, 0, sizeof(*pmt));
  pmt->majortype = MEDIATYPE_Audio;
  // SubFormat lies in the 22 bytes by which WAVEFORMATEXTENSIBLE (40) exceeds WAVEFORMATEX (18),
  // so it is read only if cbSize says those bytes are there.
  if (pwfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE && pwfx->cbSize >= 22)
    pmt->subtype = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(pwfx)->SubFormat;
  else
    pmt->subtype = FOURCCMap(pwfx->wFormatTag);
  pmt->formattype = FORMAT_WaveFormatEx;
  pmt->bFixedSizeSamples = TRUE;
  pmt->bTemporalCompression = FALSE;
  pmt->lSampleSize = pwfx->nBlockAlign;
  if (bSetFormat) {
    // A PCM caller may pass the shorter structure that ends before cbSize. For PCM, 18 bytes are
    // therefore allocated, 16 copied and cbSize set to 0 without reading the source's. Other
    // formats take 18 plus cbSize bytes, such as 40 for an extensible one.
    ULONG size = pwfx->wFormatTag == WAVE_FORMAT_PCM ? sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEX) + pwfx->cbSize;
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!pmt->pbFormat) return E_OUTOFMEMORY;
    std::memcpy(pmt->pbFormat, pwfx, size - (pwfx->wFormatTag == WAVE_FORMAT_PCM ? 2 : 0));
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM) reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat)->cbSize = 0;
    pmt->cbFormat = size;
  }
  return S_OK;
}

// ---- CMediaType ----

CMediaType::CMediaType() { InitMediaType(); }

// The GUID is read without a check, so type must not be null.
CMediaType::CMediaType(const GUID* type) {
  InitMediaType();
  majortype = *type;
}

// If the copy fails, the object becomes an empty type that can still be destroyed normally, and
// phr gets the error. On success phr is left as it was.
CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) {
  HRESULT hr = CopyMediaType(this, &mt);
  if (FAILED(hr)) {
    InitMediaType();
    if (phr) *phr = hr;
  }
}

// The cast picks the AM_MEDIA_TYPE constructor; without it this one would delegate to itself.
CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt), phr) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

// Overwrites the pointers without freeing them, so it is only for fields that own nothing yet. An
// empty type has fixed-size samples of one byte.
void CMediaType::InitMediaType() {
  std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
  lSampleSize = 1;
  bFixedSizeSamples = TRUE;
}

// The operators return only the object. Code that must know whether the copy succeeded calls Set
// and looks at its HRESULT.
CMediaType& CMediaType::operator=(const CMediaType& mt) {
  Set(mt);
  return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  Set(mt);
  return *this;
}

// The cast selects the overload below, which does the work; without it the call would recurse.
HRESULT CMediaType::Set(const CMediaType& rt) { return Set(static_cast<const AM_MEDIA_TYPE&>(rt)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& rt) {
  if (&rt == static_cast<AM_MEDIA_TYPE*>(this)) return S_OK;
  AM_MEDIA_TYPE copy;
  HRESULT hr = CopyMediaType(&copy, &rt);
  // The copy is made before the old contents are freed, so running out of memory leaves this type
  // unchanged. The plain assignment below then hands the copy's block and reference over to this
  // object.
  if (FAILED(hr)) return hr;
  FreeMediaType(*this);
  *static_cast<AM_MEDIA_TYPE*>(this) = copy;
  return S_OK;
}

// Compares the three GUIDs and the bytes of the format block. Sample size, the two flags and pUnk
// do not take part, so types differing only there are equal.
BOOL CMediaType::operator==(const CMediaType& rt) const {
  return IsEqualGUID(majortype, rt.majortype) && IsEqualGUID(subtype, rt.subtype) &&
         IsEqualGUID(formattype, rt.formattype) && cbFormat == rt.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, rt.pbFormat, cbFormat) == 0);
}

void CMediaType::SetSampleSize(ULONG sz) {
  if (sz == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = sz;
  }
}

// pformat must not point into this type's own block, which AllocFormatBuffer clears or frees
// before the bytes are copied. If allocation fails, the old format stays.
BOOL CMediaType::SetFormat(const BYTE* pformat, ULONG cb) {
  if (cb == 0) {
    ResetFormatBuffer();
    return TRUE;
  }
  BYTE* p = AllocFormatBuffer(cb);
  if (!p) return FALSE;
  std::memcpy(p, pformat, cb);
  return TRUE;
}

void CMediaType::ResetFormatBuffer() {
  CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

// Gives a zeroed block of the wanted length, reusing the present one when the length is the same.
// The old contents are lost; ReallocFormatBuffer keeps them.
BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (cbFormat == length && pbFormat) {
    std::memset(pbFormat, 0, length);
    return pbFormat;
  }
  // At least one byte is allocated, so a null result means a failure and not a length of zero.
  BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!p) return nullptr;
  std::memset(p, 0, length);
  CoTaskMemFree(pbFormat);
  pbFormat = p;
  cbFormat = length;
  return p;
}

// Keeps as much of the old format as fits and zeroes the rest: growing from 40 to 88 bytes keeps
// 40 and adds 48 zeros, shrinking to 24 keeps the first 24. On failure the old block stays in
// place.
BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  BYTE* p = static_cast<BYTE*>(CoTaskMemAlloc(length ? length : 1));
  if (!p) return nullptr;
  std::memset(p, 0, length);
  if (pbFormat) std::memcpy(p, pbFormat, cbFormat < length ? cbFormat : length);
  CoTaskMemFree(pbFormat);
  pbFormat = p;
  cbFormat = length;
  return p;
}

// GUID_NULL in the partial type matches anything, and a null format type also leaves the format
// block uncompared. Null GUIDs in this type are no wildcards.
BOOL CMediaType::MatchesPartial(const CMediaType* ppartial) const {
  if (!IsEqualGUID(ppartial->majortype, GUID_NULL) && !IsEqualGUID(majortype, ppartial->majortype)) return FALSE;
  if (!IsEqualGUID(ppartial->subtype, GUID_NULL) && !IsEqualGUID(subtype, ppartial->subtype)) return FALSE;
  if (!IsEqualGUID(ppartial->formattype, GUID_NULL)) {
    if (!IsEqualGUID(formattype, ppartial->formattype)) return FALSE;
    if (cbFormat != ppartial->cbFormat) return FALSE;
    if (cbFormat != 0 && std::memcmp(pbFormat, ppartial->pbFormat, cbFormat) != 0) return FALSE;
  }
  return TRUE;
}

// A missing subtype alone does not make a type partial.
BOOL CMediaType::IsPartiallySpecified() const {
  return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// ---- uncompressed video helpers ----

const GUID WINAPI GetBitmapSubtype(const BITMAPINFOHEADER* pHeader) {
  if (!pHeader) return GUID_NULL;
  switch (pHeader->biCompression) {
    case BI_RGB:
      switch (pHeader->biBitCount) {
        case 1: return MEDIASUBTYPE_RGB1;
        case 4: return MEDIASUBTYPE_RGB4;
        case 8: return MEDIASUBTYPE_RGB8;
        case 16: return MEDIASUBTYPE_RGB555;
        case 24: return MEDIASUBTYPE_RGB24;
        case 32: return MEDIASUBTYPE_RGB32;
        default: return GUID_NULL;
      }
    case BI_BITFIELDS: {
      if (pHeader->biBitCount == 32) return MEDIASUBTYPE_RGB32;
      if (pHeader->biBitCount != 16) return GUID_NULL;
      // The three masks follow the header.
      const DWORD* masks = reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(pHeader) + pHeader->biSize);
      // Only the red mask is looked at: 0xF800 is the top five bits, which leaves room for six
      // green ones. Any other mask is taken as 5-5-5.
      return masks[0] == 0xF800 ? MEDIASUBTYPE_RGB565 : MEDIASUBTYPE_RGB555;
    }
    default:
      // Other compression codes are FOURCCs, and the subtype GUID is built from the code itself.
      return FOURCCMap(pHeader->biCompression);
  }
}

namespace {

struct SubtypeInfo {
  const GUID* subtype;
  // Average bits per pixel over all planes: NV12 has 8 of luma and 4 of shared chroma, so 12; YVU9
  // has 8 and 1, so 9.
  WORD bits;
  const char* name;
};

const SubtypeInfo kSubtypes[] = {
    {&MEDIASUBTYPE_RGB1, 1, "RGB1"},         {&MEDIASUBTYPE_RGB4, 4, "RGB4"},
    {&MEDIASUBTYPE_RGB8, 8, "RGB8"},         {&MEDIASUBTYPE_RGB565, 16, "RGB565"},
    {&MEDIASUBTYPE_RGB555, 16, "RGB555"},    {&MEDIASUBTYPE_RGB24, 24, "RGB24"},
    {&MEDIASUBTYPE_RGB32, 32, "RGB32"},      {&MEDIASUBTYPE_ARGB32, 32, "ARGB32"},
    {&MEDIASUBTYPE_ARGB1555, 16, "ARGB1555"}, {&MEDIASUBTYPE_ARGB4444, 16, "ARGB4444"},
    {&MEDIASUBTYPE_YUY2, 16, "YUY2"},        {&MEDIASUBTYPE_UYVY, 16, "UYVY"},
    {&MEDIASUBTYPE_YVYU, 16, "YVYU"},        {&MEDIASUBTYPE_YUYV, 16, "YUYV"},
    {&MEDIASUBTYPE_YV12, 12, "YV12"},        {&MEDIASUBTYPE_I420, 12, "I420"},
    {&MEDIASUBTYPE_IYUV, 12, "IYUV"},        {&MEDIASUBTYPE_NV12, 12, "NV12"},
    {&MEDIASUBTYPE_YVU9, 9, "YVU9"},         {&MEDIASUBTYPE_Y411, 12, "Y411"},
    {&MEDIASUBTYPE_Y41P, 12, "Y41P"},        {&MEDIASUBTYPE_AYUV, 32, "AYUV"},
};

}  // namespace

// Null and unlisted subtypes give USHRT_MAX, not 0, so callers must test for 65535 before
// computing an image size.
WORD WINAPI GetBitCount(const GUID* pSubtype) {
  if (pSubtype)
    for (const SubtypeInfo& s : kSubtypes)
      if (IsEqualGUID(*s.subtype, *pSubtype)) return s.bits;
  return USHRT_MAX;
}

// The result is a constant string, never null and not to be freed.
const char* WINAPI GetSubtypeName(const GUID* pSubtype) {
  if (pSubtype)
    for (const SubtypeInfo& s : kSubtypes)
      if (IsEqualGUID(*s.subtype, *pSubtype)) return s.name;
  return "UNKNOWN";
}
