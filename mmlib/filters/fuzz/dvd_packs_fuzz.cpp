// Fuzz target of what the DVD source reads from a pack: the input fills one 2048-byte pack (the
// rest zero), which goes through the header, time, routing and format readers.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/dvd_source_packs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BYTE pack[kDVDPackBytes] = {};
  std::memcpy(pack, data, size < sizeof pack ? size : sizeof pack);
  REFERENCE_TIME clock = 0, end = 0, pts = 0;
  if (dvdpack::ParsePackHeader(pack, &clock, &end) == 0 && end < clock) __builtin_trap();
  dvdpack::ParsePts(pack, &pts);
  dvdpack::IsStreamPack(pack);
  for (int stream = -1; stream < 2; ++stream) dvdpack::PinForPack(pack, stream, stream);
  CMediaType type;
  if (dvdpack::DetectPackMediaType(pack, &type) == 0 && !type.pbFormat) __builtin_trap();
  return 0;
}
