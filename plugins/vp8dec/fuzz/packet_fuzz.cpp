// VP8 packets into the decoder and its pictures into delivery buffers of fuzzed layouts.
// Input: 4 bytes of layout (pitch, height, YV12 flag), then packets, each a 16-bit little-endian
// length and its bytes. Key frames declaring pictures above 1024x1024 are skipped: libvpx takes
// seconds over each of those, and the copy is exercised as well with smaller ones.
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
    vpx_codec_stream_info_t info{};
    info.sz = sizeof info;
    bool huge = vpx_codec_peek_stream_info(vpx_codec_vp8_dx(), data + pos, unsigned(n), &info) == VPX_CODEC_OK &&
                info.is_kf && (info.w > 1024 || info.h > 1024);
    if (!huge && decoder.Decode(data + pos, n) == VPX_CODEC_OK) {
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
