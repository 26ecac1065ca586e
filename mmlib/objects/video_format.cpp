// Video-format entries and the library's subtype names.
#include "objects/video_format.h"

#include <cstring>

#include "server/utility.h"
#include "graph/graph_walk.h"

using graphwalk::FourCCSubtype;

namespace {

// Zeroing leaves the format block and format object pointers null, so FreeMediaType can run on an
// entry that never got a media type.
void FreshMediaType(AM_MEDIA_TYPE* type) {
  std::memset(type, 0, sizeof(*type));
  type->bFixedSizeSamples = TRUE;
  type->lSampleSize = 1;
}


struct SubtypeName {
  GUID subtype;
  const char16_t* name;
};

// Searched only after the four-character test has failed; the identifiers are distinct, so the row
// order does not affect the result.
const SubtypeName kSubtypeNames[] = {
    {{0xE436EB78, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"RGB1"},
    {{0xE436EB79, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"RGB4"},
    {{0xE436EB7A, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"RGB8"},
    {{0xE436EB7B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"RGB565"},
    {{0xE436EB7C, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"RGB555"},
    {{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"RGB24"},
    {{0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"RGB32"},
    {{0x297C55AF, 0xE209, 0x4CB3, {0xB7, 0x57, 0xC7, 0x6D, 0x6B, 0x9C, 0x88, 0xA8}}, u"ARGB1555"},
    {{0x6E6415E6, 0x5C24, 0x425F, {0x93, 0xCD, 0x80, 0x10, 0x2B, 0x3D, 0x1C, 0xCA}}, u"ARGB4444"},
    {{0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}}, u"ARGB32"},
    {{0xE436EB7F, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"Overlay"},
    {{0xE06D8022, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}}, u"MPEG2 Program"},
    {{0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}}, u"MPEG2 Video"},
    {{0xE436EB81, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}, u"MPEG1 Payload"},
};

}  // namespace

CzrmmVideoFormat::CzrmmVideoFormat() { FreshMediaType(&m_mediaType); }

CzrmmVideoFormat::~CzrmmVideoFormat() { FreeMediaType(m_mediaType); }

STDMETHODIMP_(ULONG) CzrmmVideoFormat::AddRef() { return ULONG(++m_ref); }

STDMETHODIMP_(ULONG) CzrmmVideoFormat::Release() {
  // The new count is kept in a local because m_ref is gone once the object deletes itself.
  LONG ref = --m_ref;
  if (ref == 0) delete this;
  return ULONG(ref);
}

// The size compared is the one given to SetSize; it is not read from the media type's format
// block.
bool CzrmmVideoFormat::Matches(REFGUID subtype, LONG width, LONG height) const {
  return IsEqualGUID(m_mediaType.subtype, subtype) && m_width == width && m_height == height;
}

HRESULT CzrmmVideoFormat::SetMediaType(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (type == &m_mediaType) return S_OK;
  AM_MEDIA_TYPE copy;
  // The copy is made first, so a failure leaves the entry's old media type intact. The :: is
  // needed because the member CopyMediaType hides the library function.
  HRESULT hr = ::CopyMediaType(&copy, type);
  if (FAILED(hr)) return hr;
  FreeMediaType(m_mediaType);
  // The plain assignment hands the copy's format block and format object reference to the entry,
  // so the local must not be freed.
  m_mediaType = copy;
  return S_OK;
}

AM_MEDIA_TYPE* CzrmmVideoFormat::CopyMediaType() const { return CreateMediaType(&m_mediaType); }

HRESULT GetSubtypeFriendlyName(REFGUID subtype, BSTR* pName) {
  if (!pName) return E_POINTER;
  *pName = nullptr;
  // Rebuilding the identifier from Data1 alone and comparing shows whether the rest is the common
  // four-character-code pattern.
  if (IsEqualGUID(subtype, FourCCSubtype(subtype.Data1))) {
    char16_t text[5] = {};
    for (int i = 0; i < 4; ++i) {
      // The lowest byte is the first character: 0x32595559 gives 59, 55, 59, 32 and so "YUY2". A
      // zero byte ends a shorter code, and the fifth element keeps the text terminated.
      char16_t c = char16_t((subtype.Data1 >> (8 * i)) & 0xFF);
      if (!c) break;
      text[i] = c;
    }
    *pName = SysAllocString(text);
    return S_OK;
  }
  for (const SubtypeName& row : kSubtypeNames) {
    if (IsEqualGUID(subtype, row.subtype)) {
      *pName = SysAllocString(row.name);
      return S_OK;
    }
  }
  return GuidToBstr(subtype, pName);
}
