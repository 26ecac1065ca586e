// The video-format entries of a capture device's format collection: one media type with its
// picture size each, linked into the collection's doubly linked list; and the library's short
// readable names of media subtypes.
#pragma once

#include <atlbase.h>
#include <atlcom.h>
#include <streams.h>

#include <utility>

#include "capture/capture_entry_list.h"
#include "capture/capture_format_interfaces.h"
#include "server/error_text.h"

class CzrmmVideoFormat;

// The list fields of the collection that holds the entries (its first and last entry and its
// count); the entries maintain them.
struct CzrmmVideoFormatList : CCaptureEntryList<CzrmmVideoFormat> {};

// One entry, also the automation object a client reads (IzrmmVideoFormat).
class CzrmmVideoFormat : public CCaptureListEntry<CzrmmVideoFormat>,
                         public IDispatchImpl<IzrmmVideoFormat>,
                         public ISupportErrorInfo,
                         public CzrmmError<CLSID_zrmmVideoFormat, IID_IzrmmVideoFormat> {
 public:
  // A new entry with one reference, no size, no list, and a fresh media type.
  CzrmmVideoFormat();

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  // IzrmmVideoFormat
  STDMETHODIMP get_Selected(VARIANT_BOOL* pSelected) override;
  STDMETHODIMP put_Selected(VARIANT_BOOL selected) override;
  STDMETHODIMP get_SubTypeName(BSTR* pName) override;
  STDMETHODIMP get_SubTypeFriendlyName(BSTR* pName) override;
  STDMETHODIMP get_Width(LONG* pValue) override;
  STDMETHODIMP get_Height(LONG* pValue) override;
  STDMETHODIMP get_Compression(LONG* pValue) override;
  STDMETHODIMP get_BitCount(LONG* pValue) override;
  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

  bool Matches(REFGUID subtype, LONG width, LONG height) const;
  std::pair<LONG, LONG> GetSize() const { return {m_width, m_height}; }
  void SetSize(LONG width, LONG height) {
    m_width = width;
    m_height = height;
  }
  GUID GetSubtype() const { return m_mediaType.subtype; }
  const AM_MEDIA_TYPE& MediaType() const { return m_mediaType; }
  // The entry's media type becomes a copy (format block copied, format object referenced).
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
  // A new copy in task memory (DeleteMediaType), null when memory runs out.
  AM_MEDIA_TYPE* CopyMediaType() const;

 protected:
  virtual ~CzrmmVideoFormat();

 private:
  LONG m_ref = 1;
  LONG m_width = 0;
  LONG m_height = 0;
  AM_MEDIA_TYPE m_mediaType;
};

// A short readable name of a media subtype: a four-character code, a name of the table of
// uncompressed and MPEG subtypes, else the braced class-identifier text.
HRESULT GetSubtypeFriendlyName(REFGUID subtype, BSTR* pName);
