// Payload readers and the record readers of the Segment's children (SeekHead, Info, Tracks, Cues,
// Attachments, Chapters).
#include <cstdlib>
#include <vector>

#include <win32/text.h>

#include "mkv_read.h"

namespace mkvread {

namespace {

// Chapter atoms nest in themselves; deeper nesting than this is not read.
constexpr int kMaxChapterDepth = 32;

// Reads into a local buffer and swaps it into the target only at the end, so an early return
// leaves the caller's bytes as they were. The size check must come before the allocation, because
// the size is taken from the file and would otherwise decide how much memory is requested.
HRESULT Payload(CMkvElement* e, std::vector<uint8_t>& out) {
  if (!PayloadFits(e)) return E_FAIL;
  std::vector<uint8_t> buf(size_t(e->m_Size.Value()));
  e->m_pFile->SetPosition(e->m_PayloadPos);
  // An empty payload skips the read and succeeds with an empty result, replacing whatever the
  // target held before.
  if (!buf.empty()) {
    HRESULT hr = e->m_pFile->Read(buf.data(), buf.size());
    // Anything but S_OK counts as a failure, including success codes such as S_FALSE, so a partly
    // filled buffer is not handed on.
    if (hr != S_OK) return E_FAIL;
  }
  out.swap(buf);
  return S_OK;
}

// Shared body of the number and ID overloads of Value. It only positions the byte source; T's own
// Read decodes the payload and gets the element to find its size.
template <class T>
HRESULT Number(CMkvElement* e, T& v) {
  e->m_pFile->SetPosition(e->m_PayloadPos);
  return v.Read(e);
}

}  // namespace

bool PayloadFits(CMkvElement* e) {
  uint64_t size = e->m_Size.Value();
  CMkvFile* f = e->m_pFile;
  if (size > kMkvMaxPayload) return false;
  // The bounds test subtracts instead of adding, since position plus a huge size could wrap past
  // 64 bits and seem to fit. The position is compared first, so the subtraction can't go below
  // zero. With the end at 1000 and the payload at 900, a size of 100 fits and 101 does not.
  if (e->m_PayloadPos > f->GetEnd() || size > f->GetEnd() - e->m_PayloadPos) return false;
  return true;
}

// The type of the record field selects the overload, so the switches below can call Value for
// every kind of field. Changing a field's type in a record also changes how its payload is
// decoded.
HRESULT Value(CMkvElement* e, CMkvUInt& v) { return Number(e, v); }
HRESULT Value(CMkvElement* e, CMkvInt& v) { return Number(e, v); }
HRESULT Value(CMkvElement* e, CMkvFloat& v) { return Number(e, v); }
HRESULT Value(CMkvElement* e, CMkvID& v) { return Number(e, v); }
HRESULT Value(CMkvElement* e, CMkvBytes& v) { return Payload(e, v); }

// Takes every payload byte, embedded or trailing NULs included, unlike the wide string overload
// below, which stops at the first NUL.
HRESULT Value(CMkvElement* e, std::string& v) {
  std::vector<uint8_t> buf;
  HRESULT hr = Payload(e, buf);
  if (SUCCEEDED(hr)) v.assign(buf.begin(), buf.end());
  return hr;
}

// Converts UTF-8 to UTF-16 in two passes: the first call only counts the units, the second fills a
// string of that size. For the bytes 41 C3 A9 00 42, n is 3 and len is 2, giving two characters.
// The result is built aside and swapped in last, so a failure keeps the old text.
HRESULT Value(CMkvElement* e, CMkvWString& v) {
  std::vector<uint8_t> buf;
  if (FAILED(Payload(e, buf))) return E_FAIL;
  // Up to the first NUL, as a terminated buffer would be read.
  size_t n = 0;
  while (n < buf.size() && buf[n]) ++n;
  // MultiByteToWideChar returns 0 for a zero length, which would look like a failure below. Empty
  // text is a valid value here and clears any default.
  if (n == 0) {
    v.clear();
    return S_OK;
  }
  int len = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(buf.data()), int(n), nullptr, 0);
  if (len <= 0) return E_FAIL;
  CMkvWString w(size_t(len), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<LPCSTR>(buf.data()), int(n), reinterpret_cast<LPWSTR>(w.data()), len);
  v.swap(w);
  return S_OK;
}

// Seek entries are appended in file order. The results of Value are ignored, so an entry with a
// missing or unreadable child is still added, with that field as the record was constructed.
void ReadSeekHead(CMkvElement* e, std::vector<CMkvSeek>& list) {
  Walk(e, [&](CMkvElement* c) {
    if (c->m_ID.Value() == mkvid::Seek) {
      CMkvSeek s;
      Walk(c, [&](CMkvElement* f) {
        switch (f->m_ID.Value()) {
          case mkvid::SeekID: Value(f, s.SeekID); break;
          case mkvid::SeekPosition: Value(f, s.SeekPosition); break;
        }
        return true;
      });
      list.push_back(s);
    }
    return true;
  });
}

// Fills a single record in place rather than a list. Children may come in any order, unknown IDs
// are skipped, and when an ID is repeated the last successful read wins.
void ReadInfo(CMkvElement* e, CMkvInfo& info) {
  using namespace mkvid;
  Walk(e, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case SegmentUID: Value(c, info.SegmentUID); break;
      case PrevUID: Value(c, info.PrevUID); break;
      case NextUID: Value(c, info.NextUID); break;
      case SegmentFilename: Value(c, info.SegmentFilename); break;
      case PrevFilename: Value(c, info.PrevFilename); break;
      case NextFilename: Value(c, info.NextFilename); break;
      case TimecodeScale: Value(c, info.TimecodeScale); break;
      case Duration: Value(c, info.Duration); break;
      case DateUTC: Value(c, info.DateUTC); break;
      case Title: Value(c, info.Title); break;
      case MuxingApp: Value(c, info.MuxingApp); break;
      case WritingApp: Value(c, info.WritingApp); break;
    }
    return true;
  });
}

namespace {

// Fields whose element is absent or unreadable keep the value they had on entry, so the defaults
// of the record show through.
void ReadVideo(CMkvElement* e, CMkvVideo& v) {
  using namespace mkvid;
  Walk(e, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case FlagInterlaced: Value(c, v.FlagInterlaced); break;
      case StereoMode: Value(c, v.StereoMode); break;
      case PixelWidth: Value(c, v.PixelWidth); break;
      case PixelHeight: Value(c, v.PixelHeight); break;
      case DisplayWidth: Value(c, v.DisplayWidth); break;
      case DisplayHeight: Value(c, v.DisplayHeight); break;
      case DisplayUnit: Value(c, v.DisplayUnit); break;
      case AspectRatioType: Value(c, v.AspectRatioType); break;
      case ColourSpace: Value(c, v.ColourSpace); break;
      case GammaValue: Value(c, v.GammaValue); break;
      case FrameRate: Value(c, v.FrameRate); break;
    }
    return true;
  });
}

void ReadAudio(CMkvElement* e, CMkvAudio& a) {
  using namespace mkvid;
  Walk(e, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case SamplingFrequency: Value(c, a.SamplingFrequency); break;
      case OutputSamplingFrequency: Value(c, a.OutputSamplingFrequency); break;
      case Channels: Value(c, a.Channels); break;
      case ChannelPositions: Value(c, a.ChannelPositions); break;
      case BitDepth: Value(c, a.BitDepth); break;
    }
    return true;
  });
}

// Flattens the compression and encryption sub-elements into one record. Both groups are stored
// whatever ContentEncodingType says, so code using the record has to look at the type to know
// which group applies.
void ReadContentEncoding(CMkvElement* e, CMkvContentEncoding& r) {
  using namespace mkvid;
  Walk(e, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case ContentEncodingOrder: Value(c, r.ContentEncodingOrder); break;
      case ContentEncodingScope: Value(c, r.ContentEncodingScope); break;
      case ContentEncodingType: Value(c, r.ContentEncodingType); break;
      case ContentCompression:
        Walk(c, [&](CMkvElement* d) {
          switch (d->m_ID.Value()) {
            case ContentCompAlgo: Value(d, r.ContentCompAlgo); break;
            case ContentCompSettings: Value(d, r.ContentCompSettings); break;
          }
          return true;
        });
        break;
      case ContentEncryption:
        Walk(c, [&](CMkvElement* d) {
          switch (d->m_ID.Value()) {
            case ContentEncAlgo: Value(d, r.ContentEncAlgo); break;
            case ContentEncKeyID: Value(d, r.ContentEncKeyID); break;
            case ContentSignature: Value(d, r.ContentSignature); break;
            case ContentSigKeyID: Value(d, r.ContentSigKeyID); break;
            case ContentSigAlgo: Value(d, r.ContentSigAlgo); break;
            case ContentSigHashAlgo: Value(d, r.ContentSigHashAlgo); break;
          }
          return true;
        });
        break;
    }
    return true;
  });
}

// Video and Audio are read whenever they are present, without looking at TrackType, which may come
// later among the children. A repeated Video or Audio is merged into the same sub-record field by
// field.
void ReadTrackEntry(CMkvElement* e, CMkvTrackEntry& t) {
  using namespace mkvid;
  Walk(e, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case TrackNumber: Value(c, t.TrackNumber); break;
      case TrackUID: Value(c, t.TrackUID); break;
      case TrackType: Value(c, t.TrackType); break;
      case FlagEnabled: Value(c, t.FlagEnabled); break;
      case FlagDefault: Value(c, t.FlagDefault); break;
      case FlagLacing: Value(c, t.FlagLacing); break;
      case MinCache: Value(c, t.MinCache); break;
      case MaxCache: Value(c, t.MaxCache); break;
      case DefaultDuration:
      case FrameRate:  // the older ID, met directly in a TrackEntry
        Value(c, t.DefaultDuration);
        break;
      case TrackTimecodeScale: Value(c, t.TrackTimecodeScale); break;
      case Name: Value(c, t.Name); break;
      case Language: Value(c, t.Language); break;
      case CodecID: Value(c, t.CodecID); break;
      case CodecPrivate: Value(c, t.CodecPrivate); break;
      case CodecName: Value(c, t.CodecName); break;
      case CodecSettings: Value(c, t.CodecSettings); break;
      case CodecInfoURL: Value(c, t.CodecInfoURL); break;
      case CodecDownloadURL: Value(c, t.CodecDownloadURL); break;
      case CodecDecodeAll: Value(c, t.CodecDecodeAll); break;
      case TrackOverlay: Value(c, t.TrackOverlay); break;
      case Video: ReadVideo(c, t.Video); break;
      case Audio: ReadAudio(c, t.Audio); break;
      // The encodings are kept in file order, not sorted by ContentEncodingOrder. Code that
      // depends on that order has to use the field.
      case ContentEncodings:
        Walk(c, [&](CMkvElement* d) {
          if (d->m_ID.Value() == ContentEncoding) {
            CMkvContentEncoding r;
            ReadContentEncoding(d, r);
            t.ContentEncodings.push_back(std::move(r));
          }
          return true;
        });
        break;
    }
    return true;
  });
}

void ReadCueTrackPositions(CMkvElement* e, CMkvCueTrackPositions& p) {
  using namespace mkvid;
  Walk(e, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case CueTrack: Value(c, p.CueTrack); break;
      case CueClusterPosition: Value(c, p.CueClusterPosition); break;
      case CueBlockNumber: Value(c, p.CueBlockNumber); break;
      case CueCodecState: Value(c, p.CueCodecState); break;
      // A cue position can carry several references, so each one gets a fresh record and is
      // appended, while the plain fields above are overwritten if repeated.
      case CueReference: {
        CMkvCueReference r;
        Walk(c, [&](CMkvElement* d) {
          switch (d->m_ID.Value()) {
            case CueRefTime: Value(d, r.CueRefTime); break;
            case CueRefCluster: Value(d, r.CueRefCluster); break;
            case CueRefNumber: Value(d, r.CueRefNumber); break;
            case CueRefCodecState: Value(d, r.CueRefCodecState); break;
          }
          return true;
        });
        p.CueReferences.push_back(r);
        break;
      }
    }
    return true;
  });
}

// Calls itself for nested atoms. Depth is the level of the atom being read, 1 for those directly
// under an edition.
void ReadChapterAtom(CMkvElement* e, CMkvChapterAtom& a, int depth) {
  using namespace mkvid;
  Walk(e, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case ChapterUID: Value(c, a.ChapterUID); break;
      case ChapterTimeStart: Value(c, a.ChapterTimeStart); break;
      case ChapterTimeEnd: Value(c, a.ChapterTimeEnd); break;
      case ChapterFlagHidden: Value(c, a.ChapterFlagHidden); break;
      case ChapterFlagEnabled: Value(c, a.ChapterFlagEnabled); break;
      case ChapterDisplay: {
        CMkvChapterDisplay d;
        Walk(c, [&](CMkvElement* x) {
          switch (x->m_ID.Value()) {
            case ChapString: Value(x, d.ChapString); break;
            case ChapLanguage: Value(x, d.ChapLanguage); break;
            case ChapCountry: Value(x, d.ChapCountry); break;
          }
          return true;
        });
        a.ChapterDisplays.push_back(std::move(d));
        break;
      }
      case ChapterAtom:
        // Bounds the recursion, and so the stack, on deeply nested input. An atom at level 31
        // still reads its children as level 32; children of a level 32 atom are skipped, but its
        // other fields and the siblings after them are still read.
        if (depth < kMaxChapterDepth) {
          CMkvChapterAtom n;
          // A stand-by UID for atoms that have no readable ChapterUID. It has to be set before the
          // atom is read, so that a UID from the file replaces it and not the other way round.
          n.ChapterUID.Reset(uint64_t(std::rand()));
          ReadChapterAtom(c, n, depth + 1);
          a.ChapterAtoms.push_back(std::move(n));
        }
        break;
    }
    return true;
  });
}

}  // namespace

// Each TrackEntry becomes one list element in file order, even if none of its fields could be
// read. Other children are passed over.
void ReadTracks(CMkvElement* e, std::vector<CMkvTrackEntry>& list) {
  Walk(e, [&](CMkvElement* c) {
    if (c->m_ID.Value() == mkvid::TrackEntry) {
      CMkvTrackEntry t;
      ReadTrackEntry(c, t);
      list.push_back(std::move(t));
    }
    return true;
  });
}

// Cue points are appended as stored, with no sorting by CueTime. One point may hold positions for
// several tracks.
void ReadCues(CMkvElement* e, std::vector<CMkvCuePoint>& list) {
  Walk(e, [&](CMkvElement* c) {
    if (c->m_ID.Value() == mkvid::CuePoint) {
      CMkvCuePoint p;
      Walk(c, [&](CMkvElement* d) {
        switch (d->m_ID.Value()) {
          case mkvid::CueTime: Value(d, p.CueTime); break;
          case mkvid::CueTrackPositions: {
            CMkvCueTrackPositions t;
            ReadCueTrackPositions(d, t);
            p.CueTrackPositions.push_back(std::move(t));
            break;
          }
        }
        return true;
      });
      list.push_back(std::move(p));
    }
    return true;
  });
}

// Loads the names, type and UID of each file but only the location of its contents, so a large
// attachment costs no memory here and kMkvMaxPayload doesn't limit it.
void ReadAttachments(CMkvElement* e, std::vector<CMkvAttachedFile>& list) {
  using namespace mkvid;
  Walk(e, [&](CMkvElement* c) {
    if (c->m_ID.Value() == AttachedFile) {
      CMkvAttachedFile a;
      Walk(c, [&](CMkvElement* d) {
        switch (d->m_ID.Value()) {
          case FileName: Value(d, a.FileName); break;
          case FileMimeType: Value(d, a.FileMimeType); break;
          case FileDescription: Value(d, a.FileDescription); break;
          case FileUID: Value(d, a.FileUID); break;
          case FileData:
            // Kept only when the data lies inside the stream; it is read when needed.
            if (d->m_PayloadPos <= d->m_pFile->GetEnd() && d->m_Size.Value() <= d->m_pFile->GetEnd() - d->m_PayloadPos) {
              // Position and size are set together or not at all. With the stream ending at 1000
              // and data at 600, a size of 400 is recorded, while 401 leaves both fields at their
              // initial values.
              a.FileDataPos = d->m_PayloadPos;
              a.FileDataSize = d->m_Size.Value();
            }
            break;
        }
        return true;
      });
      // Added even when the data range was rejected, so the list can contain entries that have a
      // name but no recorded data.
      list.push_back(std::move(a));
    }
    return true;
  });
}

// From an edition only its chapter atoms are read; its other children are ignored. An edition
// without atoms still gives an entry with an empty atom list.
void ReadChapters(CMkvElement* e, std::vector<CMkvEditionEntry>& list) {
  Walk(e, [&](CMkvElement* c) {
    if (c->m_ID.Value() == mkvid::EditionEntry) {
      CMkvEditionEntry ed;
      Walk(c, [&](CMkvElement* d) {
        if (d->m_ID.Value() == mkvid::ChapterAtom) {
          CMkvChapterAtom a;
          // As for nested atoms, the random UID goes in first and gives way to one read from the
          // file.
          a.ChapterUID.Reset(uint64_t(std::rand()));
          ReadChapterAtom(d, a, 1);
          ed.ChapterAtoms.push_back(std::move(a));
        }
        return true;
      });
      list.push_back(std::move(ed));
    }
    return true;
  });
}

}  // namespace mkvread
