// The portable media type reader over any bytes: a form it accepts must lie inside the input and
// read back the same after writing it out again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/portable_media_type.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zrmm::PortableMediaType type;
  if (!zrmm::ReadPortableMediaType(data, size, &type)) return 0;
  if (size < zrmm::kPortableHeaderSize || type.formatSize > size - zrmm::kPortableHeaderSize) abort();
  if (type.formatSize && (type.format < data || type.format + type.formatSize > data + size)) abort();
  std::vector<uint8_t> out(size_t(zrmm::PortableMediaTypeSize(type)));
  zrmm::WritePortableMediaType(type, out.data());
  // Everything but the reserved field is the input's.
  if (std::memcmp(out.data(), data, zrmm::kPortableReserved) != 0) abort();
  const size_t tail = out.size() - zrmm::kPortableFormatSize;
  if (std::memcmp(out.data() + zrmm::kPortableFormatSize, data + zrmm::kPortableFormatSize, tail) != 0) abort();
  zrmm::PortableMediaType again;
  if (!zrmm::ReadPortableMediaType(out.data(), out.size(), &again) || again.formatSize != type.formatSize) abort();
  return 0;
}
