// Blocks: SimpleBlock and BlockGroup records, frame sizes by lacing, content encodings.
#include <zlib.h>

#include <algorithm>

#include "mkv_read.h"

using mkvread::Walk;

namespace {

// Frame sizes of a laced block, the byte source standing after the flags byte. Every size is
// checked against the bytes the element has left, so that no buffer is made from a damaged size.
HRESULT LaceSizes(CMkvElement* e, int lacing, std::vector<uint64_t>& sizes) {
  CMkvFile* f = e->m_pFile;
  uint64_t end = e->End();
  // Recomputed from the file position at each call, so it shrinks as size bytes are consumed. Past
  // the end it gives 0 instead of wrapping round.
  auto rest = [&]() -> uint64_t { return f->GetPosition() < end ? end - f->GetPosition() : 0; };
  if (lacing == 0) {
    sizes.push_back(rest());
    return S_OK;
  }
  uint8_t count;
  if (f->GetPosition() >= end || f->Read(&count, 1) != S_OK) return E_FAIL;
  // The byte holds the frame count minus one: 0 means 1 frame, 255 means 256. The count is
  // therefore never 0 and can be divided by.
  unsigned frames = unsigned(count) + 1;
  if (lacing == 2) {
    uint64_t each = rest() / frames;
    sizes.assign(frames, each);
    return S_OK;
  }
  uint64_t sum = 0;
  if (lacing == 1) {
    for (unsigned i = 0; i + 1 < frames; ++i) {
      uint64_t size = 0;
      uint8_t b;
      // A size is the sum of its bytes up to the first one below 255: 255, 255, 10 gives 520. An
      // exact multiple needs a closing zero, so 255, 0 gives 255.
      do {
        if (f->GetPosition() >= end || f->Read(&b, 1) != S_OK) return E_FAIL;
        size += b;
      } while (b == 255);
      sum += size;
      if (sum > rest()) return E_FAIL;
      sizes.push_back(size);
    }
  } else if (frames > 1) {
    // EBML lacing: the first size, then signed differences.
    CMkvSignedLength first;
    if (f->GetPosition() >= end || FAILED(first.Read(e))) return E_FAIL;
    int64_t size = int64_t(first.Value());
    // Stores frames - 1 sizes. With 3 frames, i = 0 stores the first size and reads one
    // difference, then i = 1 stores the second and leaves.
    for (unsigned i = 0;; ++i) {
      sum += uint64_t(size);
      if (sum > rest()) return E_FAIL;
      sizes.push_back(uint64_t(size));
      if (i + 2 >= frames) break;
      CMkvSignedLength diff;
      if (f->GetPosition() >= end || FAILED(diff.Read(e))) return E_FAIL;
      // Each difference applies to the size before it. First byte 0x8A gives 10; then 0xC1 holds
      // 65, less the bias 63 is +2, so the next size is 12.
      size += diff.Signed();
      if (size < 0) return E_FAIL;
    }
  }
  // The checks in the loops ran while size bytes were still unread. This one counts pure frame
  // data and keeps the subtraction below from wrapping.
  if (sum > rest()) return E_FAIL;
  // The last frame has no stored size and takes what is left. With a frame count of 1 it is the
  // only one and gets everything.
  sizes.push_back(rest() - sum);
  return S_OK;
}

}  // namespace

// Reads the block header and, with readFrames, the frames. The fields must be read in stream
// order, and the lace sizes follow directly after the flags byte.
HRESULT CMkvFile::ReadBlock(CMkvElement* pBlock, CMkvBlock* pRecord, bool readFrames) {
  SetPosition(pBlock->m_PayloadPos);
  pRecord->Frames.clear();
  CMkvShort timecode;
  CMkvByte flags;
  if (FAILED(pRecord->TrackNumber.Read(pBlock)) || FAILED(timecode.Read(pBlock)) || FAILED(flags.Read(pBlock)))
    return E_FAIL;
  pRecord->Timecode = timecode.Value();
  pRecord->Flags = flags.Value();
  // A SimpleBlock has no ReferenceBlock child. When its keyframe bit 0x80 is clear, a reference of
  // 0 is recorded in its place.
  if (pBlock->m_ID.Value() == mkvid::SimpleBlock && !(pRecord->Flags & 0x80)) pRecord->ReferenceBlock.Set(0);
  // A header-only read ends before the size checks, so S_OK here does not promise that the payload
  // is complete.
  if (!readFrames) return S_OK;

  // A block that is not wholly in the stream, or whose lacing does not add up, is dropped.
  if (pBlock->m_PayloadPos > m_End || pBlock->m_Size.Value() > m_End - pBlock->m_PayloadPos) return E_FAIL;
  std::vector<uint64_t> sizes;
  if (FAILED(LaceSizes(pBlock, pRecord->Lacing(), sizes))) return E_FAIL;
  // Collected locally and swapped in at the end, so a failure halfway leaves the record with no
  // frames rather than some of them.
  std::vector<CMkvBytes> frames;
  frames.reserve(sizes.size());
  for (uint64_t size : sizes) {
    // Tested before the size is narrowed to size_t and a buffer is made from it.
    if (size > kMkvMaxPayload) return E_FAIL;
    CMkvBytes data(static_cast<size_t>(size));
    if (size && Read(data.data(), size) != S_OK) return E_FAIL;
    frames.push_back(std::move(data));
  }
  pRecord->Frames.swap(frames);
  return S_OK;
}

HRESULT CMkvFile::ReadBlockGroup(CMkvElement* pGroup, CMkvBlock* pRecord, bool readFrames) {
  using namespace mkvid;
  // Stays E_FAIL when the group has no Block child. Results of the other children do not change
  // it.
  HRESULT block = E_FAIL;
  Walk(pGroup, [&](CMkvElement* c) {
    switch (c->m_ID.Value()) {
      case Block: block = ReadBlock(c, pRecord, readFrames); break;
      case BlockDuration: mkvread::Value(c, pRecord->BlockDuration); break;
      case ReferencePriority: mkvread::Value(c, pRecord->ReferencePriority); break;
      case ReferenceBlock: mkvread::Value(c, pRecord->ReferenceBlock); break;
      case ReferenceVirtual: mkvread::Value(c, pRecord->ReferenceVirtual); break;
      case CodecState: mkvread::Value(c, pRecord->CodecState); break;
      case TimeSlice: {
        CMkvTimeSlice s;
        Walk(c, [&](CMkvElement* d) {
          switch (d->m_ID.Value()) {
            case LaceNumber: mkvread::Value(d, s.LaceNumber); break;
            case FrameNumber: mkvread::Value(d, s.FrameNumber); break;
            case Delay: mkvread::Value(d, s.Delay); break;
            case SliceDuration: mkvread::Value(d, s.SliceDuration); break;
          }
          return true;
        });
        // Appended, as BlockMores is below, while ReadBlock clears only Frames: pass a record that
        // holds no entries of an earlier group.
        pRecord->TimeSlices.push_back(s);
        break;
      }
      case BlockAdditions:
        if (!readFrames) break;
        Walk(c, [&](CMkvElement* d) {
          if (d->m_ID.Value() == BlockMore) {
            CMkvBlockMore m;
            Walk(d, [&](CMkvElement* x) {
              switch (x->m_ID.Value()) {
                case BlockAddID: mkvread::Value(x, m.BlockAddID); break;
                case BlockAdditional: mkvread::Value(x, m.BlockAdditional); break;
              }
              return true;
            });
            pRecord->BlockMores.push_back(std::move(m));
          }
          return true;
        });
        break;
    }
    return true;
  });
  return block;
}

namespace {

// zlib data inflated into `out`, at most maxSize bytes; false for damaged or larger data.
bool Inflate(const CMkvBytes& in, CMkvBytes& out, size_t maxSize) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  // Starts at four times the input but at least 4096 bytes, within maxSize: 1000 bytes in give
  // 4096, 10000 give 40000.
  CMkvBytes result(std::min<size_t>(maxSize, std::max<size_t>(in.size() * 4, 4096)));
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  int rc = Z_OK;
  for (;;) {
    // Set anew each round because resize may move the buffer; total_out is the offset where output
    // continues.
    z.next_out = result.data() + z.total_out;
    z.avail_out = uInt(result.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END || rc != Z_OK) break;
    if (z.avail_out > 0) {
      // Input used up before the stream's end.
      rc = Z_DATA_ERROR;
      break;
    }
    // Full at the limit with the stream unfinished: rc is still Z_OK, which the test after the
    // loop rejects.
    if (result.size() >= maxSize) break;
    result.resize(std::min<size_t>(maxSize, result.size() * 2));
  }
  size_t produced = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return false;
  result.resize(produced);
  out.swap(result);
  return true;
}

// The track's encodings in decoding order: from the highest ContentEncodingOrder down.
std::vector<const CMkvContentEncoding*> DecodingOrder(const CMkvTrackEntry& track) {
  std::vector<const CMkvContentEncoding*> order;
  for (const auto& e : track.ContentEncodings) order.push_back(&e);
  // Stable sort plus reverse puts encodings of equal order last first: A(0), B(1), C(1) become C,
  // B, A. The pointers refer into the track, which must outlive the list.
  std::stable_sort(order.begin(), order.end(), [](const CMkvContentEncoding* a, const CMkvContentEncoding* b) {
    return a->ContentEncodingOrder.Value() < b->ContentEncodingOrder.Value();
  });
  std::reverse(order.begin(), order.end());
  return order;
}

}  // namespace

// Undoes the encodings in scope on data in place, outermost first. The result tells where it
// stopped; kMkvContentPlain also covers a track with no encoding in scope.
MkvContent CMkvFile::DecodeContent(const CMkvTrackEntry& track, CMkvBytes& data, uint64_t scope, size_t maxSize) {
  for (const CMkvContentEncoding* e : DecodingOrder(track)) {
    // Scope is a bit mask: an encoding with scope 3 matches a request for 1 or for 2.
    if (!(e->ContentEncodingScope.Value() & scope)) continue;
    uint64_t type = e->ContentEncodingType.Value();
    if (type == 0) {
      uint64_t algo = e->ContentCompAlgo.Value();
      if (algo == 0) {
        // zlib: undone, and the next encoding in scope follows.
        CMkvBytes plain;
        // The failing step leaves data as it was, but layers undone before it stay undone.
        if (!Inflate(data, plain, maxSize)) return kMkvContentDamaged;
        data.swap(plain);
        continue;
      }
      if (algo == 3) {
        // The settings hold the bytes that were removed from the front of the data, so they are
        // put back there.
        data.insert(data.begin(), e->ContentCompSettings.begin(), e->ContentCompSettings.end());
        return kMkvContentStripped;
      }
      return kMkvContentStored;
    }
    if (type == 1) return kMkvContentStored;
  }
  return kMkvContentPlain;
}

// Follows the same order and tests as DecodeContent without touching data, so a change to the
// handled types or algorithms belongs in both. True does not rule out damaged data.
bool CMkvFile::CanDecodeContent(const CMkvTrackEntry& track, uint64_t scope) {
  for (const CMkvContentEncoding* e : DecodingOrder(track)) {
    if (!(e->ContentEncodingScope.Value() & scope)) continue;
    uint64_t type = e->ContentEncodingType.Value();
    if (type == 1) return false;
    if (type != 0) continue;
    uint64_t algo = e->ContentCompAlgo.Value();
    if (algo == 3) return true;  // the last one applied
    if (algo != 0) return false;
  }
  return true;
}

bool CMkvFile::ApplyContentEncodings(const CMkvTrackEntry& track, CMkvBytes& data, uint64_t scope) {
  // After false, data may already be changed by layers that were undone before decoding stopped.
  return DecodeContent(track, data, scope, kMkvMaxPayload) == kMkvContentPlain;
}
