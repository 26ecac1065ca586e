// The portable media type: a media type as a flat little-endian byte form that can be stored or
// sent. Reading checks every size against the bytes given (the form comes from outside).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zrmm {

// Offsets of the fields; the format block follows the header.
constexpr size_t kPortableMajorType = 0;
constexpr size_t kPortableSubtype = 16;
constexpr size_t kPortableFixedSize = 32;
constexpr size_t kPortableTemporal = 36;
constexpr size_t kPortableSampleSize = 40;
constexpr size_t kPortableFormatType = 44;
constexpr size_t kPortableReserved = 60;
constexpr size_t kPortableFormatSize = 64;
constexpr size_t kPortableHeaderSize = 68;

struct PortableMediaType {
  uint8_t majorType[16] = {};  // GUIDs as their 16 bytes in the byte form's order
  uint8_t subtype[16] = {};
  uint32_t fixedSizeSamples = 0;
  uint32_t temporalCompression = 0;
  uint32_t sampleSize = 0;
  uint8_t formatType[16] = {};
  uint32_t formatSize = 0;
  const uint8_t* format = nullptr;  // formatSize bytes (inside the bytes read, or the writer's)
};

// Parses size bytes; false when they are fewer than the header or than the header plus the
// format size they give. The type's format then points into data.
bool ReadPortableMediaType(const uint8_t* data, size_t size, PortableMediaType* type);

// The bytes the type needs (header and format block).
inline uint64_t PortableMediaTypeSize(const PortableMediaType& type) {
  return kPortableHeaderSize + uint64_t(type.formatSize);
}

// Writes the type into out (PortableMediaTypeSize bytes); the reserved field is written as 0.
void WritePortableMediaType(const PortableMediaType& type, uint8_t* out);

}  // namespace zrmm
