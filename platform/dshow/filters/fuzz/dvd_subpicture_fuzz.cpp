// Subpicture units come from the disc: each is decoded into a picture of a size the first two
// bytes give, and every pixel written stays inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dvd_subpicture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static zrdvd::SubpictureDecoder decoder;
  std::vector<uint8_t> picture;
  uint32_t from = 0, to = 0;
  decoder.Decode(data + 2, size - 2, 1 + data[0] * 3, 1 + data[1] * 3, &picture, &from, &to);
  return 0;
}
