// A small EBML writer for hand-made test inputs: elements with minimal or forced size fields,
// open-ended elements and raw bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "../mkv_memreader.h"
#include "mkv_file.h"

namespace mkvtest {

typedef std::vector<uint8_t> Bytes;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Id(uint32_t id) {
  Bytes b;
  for (int s = 24; s >= 0; s -= 8)
    if ((id >> s) || s == 0) b.push_back(uint8_t(id >> s));
  return b;
}

// A size field of `width` bytes (0: the smallest that holds the value).
inline Bytes Size(uint64_t v, int width = 0) {
  if (width == 0) {
    width = 1;
    while (width < 8 && v >= (uint64_t(1) << (7 * width)) - 1) ++width;
  }
  Bytes b(static_cast<size_t>(width), 0);
  for (int i = width - 1; i >= 0; --i, v >>= 8) b[size_t(i)] = uint8_t(v);
  b[0] |= uint8_t(0x80 >> (width - 1));
  return b;
}

inline Bytes El(uint32_t id, const Bytes& payload) { return Cat({Id(id), Size(payload.size()), payload}); }
inline Bytes El(uint32_t id, std::initializer_list<Bytes> children) { return El(id, Cat(children)); }
// An element whose size field is the reserved all-ones value.
inline Bytes OpenEl(uint32_t id, const Bytes& payload) { return Cat({Id(id), Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, payload}); }
inline Bytes OpenEl(uint32_t id, std::initializer_list<Bytes> children) { return OpenEl(id, Cat(children)); }

inline Bytes UInt(uint32_t id, uint64_t v) {
  Bytes p;
  do {
    p.insert(p.begin(), uint8_t(v));
    v >>= 8;
  } while (v);
  return El(id, p);
}

inline Bytes Str(uint32_t id, const std::string& s) { return El(id, Bytes(s.begin(), s.end())); }

inline Bytes Header(const std::string& docType = "webm", int readVersion = 2) {
  return El(mkvid::EBML, {UInt(mkvid::EBMLVersion, 1), Str(mkvid::DocType, docType),
                          UInt(mkvid::DocTypeReadVersion, uint64_t(readVersion))});
}

inline Bytes Track(uint64_t number, uint64_t type, const std::string& codec) {
  return El(mkvid::TrackEntry, {UInt(mkvid::TrackNumber, number), UInt(mkvid::TrackType, type), Str(mkvid::CodecID, codec)});
}

// A SimpleBlock of track 1 (a one-byte track number field).
inline Bytes SimpleBlock(int16_t timecode, uint8_t flags, const Bytes& rest) {
  return El(mkvid::SimpleBlock, Cat({Bytes{0x81, uint8_t(uint16_t(timecode) >> 8), uint8_t(timecode), flags}, rest}));
}

// A file object over the bytes; the reader is released with the object.
struct MemFile {
  explicit MemFile(const Bytes& b, bool follow = true) : reader(new CMkvMemoryReader(b)), file(reader, follow) {
    reader->Release();
  }
  CMkvMemoryReader* reader;
  CMkvFile file;
};

}  // namespace mkvtest
