// VP8 packets into the decoder and its pictures into delivery buffers of fuzzed layouts.
// Input: 4 bytes of layout (pitch, height, YV12 flag), then packets, each a 16-bit little-endian
// length and its bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vp8_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  LONG pitch = 1 + (data[0] | ((data[1] & 0x01) << 8));  // 1..512
  LONG height = 1 + (data[2] | ((data[3] & 0x01) << 8));
  bool yv12 = data[3] & 0x80;
  if (data[3] & 0x40) height = -height;
  size_t pos = 4;
  zvp8::Decoder decoder;
  if (decoder.Open() != VPX_CODEC_OK) return 0;
  std::vector<BYTE> buffer(zvp8::BufferSize(pitch, height));
  while (pos + 2 <= size) {
    size_t n = size_t(data[pos]) | (size_t(data[pos + 1]) << 8);
    pos += 2;
    if (n > size - pos) n = size - pos;
    if (decoder.Decode(data + pos, n) == VPX_CODEC_OK) {
      if (vpx_image_t* img = decoder.Picture()) {
        zvp8::CopyPicture(*img, pitch, height, yv12, buffer.data(), buffer.size());
        // A buffer one byte short is refused, never overrun.
        if (!buffer.empty()) zvp8::CopyPicture(*img, pitch, height, yv12, buffer.data(), buffer.size() - 1);
      }
    }
    pos += n;
  }
  return 0;
}
