// The video-format entries of a capture device's format collection: one media type with its
// picture size each, linked into the collection's doubly linked list; and the library's short
// readable names of media subtypes.
#pragma once

#include <streams.h>

#include <utility>

class CzrmmVideoFormat;

// The list fields of the collection that holds the entries (its first and last entry and its
// count); the entries maintain them.
struct CzrmmVideoFormatList {
  CzrmmVideoFormat* first = nullptr;
  CzrmmVideoFormat* last = nullptr;
  LONG count = 0;
};

class CzrmmVideoFormat {
 public:
  // A new entry with one reference, no size, no list, and a fresh media type.
  CzrmmVideoFormat();
  CzrmmVideoFormat(const CzrmmVideoFormat&) = delete;
  CzrmmVideoFormat& operator=(const CzrmmVideoFormat&) = delete;

  ULONG AddRef();
  ULONG Release();

  bool Matches(REFGUID subtype, LONG width, LONG height) const;
  std::pair<LONG, LONG> GetSize() const { return {m_width, m_height}; }
  void SetSize(LONG width, LONG height) {
    m_width = width;
    m_height = height;
  }
  CzrmmVideoFormat* GetNext() const { return m_next; }
  CzrmmVideoFormat* GetPrev() const { return m_prev; }
  CzrmmVideoFormatList* GetOwner() const { return m_owner; }
  GUID GetSubtype() const { return m_mediaType.subtype; }
  const AM_MEDIA_TYPE& MediaType() const { return m_mediaType; }
  // The entry's media type becomes a copy (format block copied, format object referenced).
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type);
  // A new copy in task memory (DeleteMediaType), null when memory runs out.
  AM_MEDIA_TYPE* CopyMediaType() const;
  // Links the entry into the owner's list before `before` (null: at the end); an entry in a
  // list moves. The list holds one reference.
  HRESULT Attach(CzrmmVideoFormatList* owner, CzrmmVideoFormat* before);
  // Leaves the list (giving up the list's reference, which may destroy the entry).
  HRESULT Unlink();

 protected:
  virtual ~CzrmmVideoFormat();

 private:
  LONG m_ref = 1;
  LONG m_width = 0;
  LONG m_height = 0;
  AM_MEDIA_TYPE m_mediaType;
  CzrmmVideoFormatList* m_owner = nullptr;
  CzrmmVideoFormat* m_prev = nullptr;
  CzrmmVideoFormat* m_next = nullptr;
};

// A short readable name of a media subtype: a four-character code, a name of the table of
// uncompressed and MPEG subtypes, else the braced class-identifier text.
HRESULT GetSubtypeFriendlyName(REFGUID subtype, BSTR* pName);
