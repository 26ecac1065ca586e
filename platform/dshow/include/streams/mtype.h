// CMediaType: an AM_MEDIA_TYPE that owns its format block, and the media-type helpers.
#pragma once

#include <mmreg.h>
#include <strmif.h>

#include "wxutil.h"

class CMediaType : public _AMMediaType {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majortype);
  CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
  ~CMediaType();

  CMediaType& operator=(const CMediaType& mt);
  CMediaType& operator=(const AM_MEDIA_TYPE& mt);
  // Same major type, subtype, format type and format bytes.
  BOOL operator==(const CMediaType& mt) const;
  BOOL operator!=(const CMediaType& mt) const { return !(*this == mt); }

  HRESULT Set(const CMediaType& rt);
  HRESULT Set(const AM_MEDIA_TYPE& rt);

  BOOL IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }
  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* ptype) { majortype = *ptype; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* ptype) { subtype = *ptype; }
  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
  // A size of 0 makes the samples variable-sized.
  void SetSampleSize(ULONG sz);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL bCompressed) { bTemporalCompression = bCompressed; }

  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* pformattype) { formattype = *pformattype; }
  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block with a copy of the bytes; FALSE when out of memory.
  BOOL SetFormat(const BYTE* pFormat, ULONG length);
  void ResetFormatBuffer();
  // A zeroed format block of the length (kept when it has that length already); null when out
  // of memory.
  BYTE* AllocFormatBuffer(ULONG length);
  // Changes the block's length keeping its bytes (new bytes are zero); null when out of memory.
  BYTE* ReallocFormatBuffer(ULONG length);

  void InitMediaType();
  // True when this type is matched by the partial type: every GUID of the partial type that is
  // not GUID_NULL must be equal; with a format type given, the format blocks must be equal.
  BOOL MatchesPartial(const CMediaType* ppartial) const;
  // True when the major type or the format type is GUID_NULL.
  BOOL IsPartiallySpecified() const;
};

// ---- AM_MEDIA_TYPE helpers (format blocks live in task memory) ----
// A copy in task memory (free with DeleteMediaType); null when out of memory.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Frees the format block and the record.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* pmt);
// A deep copy into pmtTarget (whose old contents are not freed); E_OUTOFMEMORY.
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// Frees the format block and the held IUnknown, leaving the record empty.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& mt);
// Audio type for a WAVEFORMATEX, with its format block when bSetFormat.
HRESULT WINAPI CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat);

// ---- uncompressed video helpers ----
// The subtype of a bitmap header (RGB of the bit depth, bit fields or FOURCC); GUID_NULL when
// unknown.
const GUID WINAPI GetBitmapSubtype(const BITMAPINFOHEADER* pHeader);
// Bits per pixel of an uncompressed subtype; USHRT_MAX when unknown.
WORD WINAPI GetBitCount(const GUID* pSubtype);
// A short name of a subtype ("RGB24", "YUY2", ...), or "UNKNOWN".
const char* WINAPI GetSubtypeName(const GUID* pSubtype);
