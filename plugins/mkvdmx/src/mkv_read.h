// Payload readers and the master-element walk shared by the file model's sources.
#pragma once

#include <memory>
#include <string>

#include "mkv_file.h"

namespace mkvread {

// Each reader positions the byte source on the element's payload first. Byte arrays, strings and
// UTF-8 texts refuse payloads larger than kMkvMaxPayload or than the bytes left in the stream;
// a failed read leaves the target unchanged.
HRESULT Value(CMkvElement* e, CMkvUInt& v);
HRESULT Value(CMkvElement* e, CMkvInt& v);
HRESULT Value(CMkvElement* e, CMkvFloat& v);
HRESULT Value(CMkvElement* e, CMkvID& v);
HRESULT Value(CMkvElement* e, CMkvBytes& v);
HRESULT Value(CMkvElement* e, std::string& v);
HRESULT Value(CMkvElement* e, CMkvWString& v);

// True when the payload size fits the stream and the cap.
bool PayloadFits(CMkvElement* e);

// Walks the children of a master element: calls f(child) for each until f answers false or
// there is no next sibling. S_FALSE for an element without children.
template <class F>
HRESULT Walk(CMkvElement* parent, F&& f) {
  std::unique_ptr<CMkvElement> c(parent->FirstChild(0, true));
  if (!c) return S_FALSE;
  do {
    if (!f(c.get())) break;
  } while (c->NextSibling(false));
  return S_OK;
}

// The Segment children's record readers; each appends what it reads.
void ReadSeekHead(CMkvElement* e, std::vector<CMkvSeek>& list);
void ReadInfo(CMkvElement* e, CMkvInfo& info);
void ReadTracks(CMkvElement* e, std::vector<CMkvTrackEntry>& list);
void ReadCues(CMkvElement* e, std::vector<CMkvCuePoint>& list);
void ReadAttachments(CMkvElement* e, std::vector<CMkvAttachedFile>& list);
void ReadChapters(CMkvElement* e, std::vector<CMkvEditionEntry>& list);

}  // namespace mkvread
