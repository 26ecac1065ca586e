/*
 * Turns the flat byte form into a PortableMediaType and back, field by field at the header's fixed
 * offsets, so neither struct padding nor the machine's byte order matters. Reading borrows the
 * format block from the input, while writing copies it out.
 */
#include "media/portable_media_type.h"

#include <cstring>

namespace zrmm {

namespace {

// Each byte is widened to 32 bits before its shift; left as a promoted int, a top byte of 0x80 or
// more would not fit.
uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

bool ReadPortableMediaType(const uint8_t* data, size_t size, PortableMediaType* type) {
  if (!data || !type || size < kPortableHeaderSize) return false;
  // Reading here relies on the 68-byte check above. With size 100, a format block of up to 32
  // bytes is accepted.
  uint32_t formatSize = ReadLe32(data + kPortableFormatSize);
  // Against the bytes after the header: the sum could wrap.
  if (formatSize > size - kPortableHeaderSize) return false;
  // Nothing in type is written before both size checks have passed, so refused input leaves it as
  // it was.
  std::memcpy(type->majorType, data + kPortableMajorType, 16);
  std::memcpy(type->subtype, data + kPortableSubtype, 16);
  type->fixedSizeSamples = ReadLe32(data + kPortableFixedSize);
  type->temporalCompression = ReadLe32(data + kPortableTemporal);
  type->sampleSize = ReadLe32(data + kPortableSampleSize);
  std::memcpy(type->formatType, data + kPortableFormatType, 16);
  type->formatSize = formatSize;
  type->format = formatSize ? data + kPortableHeaderSize : nullptr;
  return true;
}

void WritePortableMediaType(const PortableMediaType& type, uint8_t* out) {
  std::memcpy(out + kPortableMajorType, type.majorType, 16);
  std::memcpy(out + kPortableSubtype, type.subtype, 16);
  WriteLe32(out + kPortableFixedSize, type.fixedSizeSamples);
  WriteLe32(out + kPortableTemporal, type.temporalCompression);
  WriteLe32(out + kPortableSampleSize, type.sampleSize);
  std::memcpy(out + kPortableFormatType, type.formatType, 16);
  WriteLe32(out + kPortableReserved, 0);
  WriteLe32(out + kPortableFormatSize, type.formatSize);
  if (type.formatSize && type.format) std::memcpy(out + kPortableHeaderSize, type.format, type.formatSize);
}

}  // namespace zrmm
