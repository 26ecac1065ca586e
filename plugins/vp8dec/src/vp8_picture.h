// VP8 decoding through libvpx and the copy of its pictures into planar 4:2:0 delivery buffers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

namespace zvp8 {

// The buffer size of a w x |h| picture: w*|h| + 2*floor(floor((w+1)/2) * (|h|+1) / 2); 0 when
// w or h is 0 or the size does not fit 32 bits.
DWORD BufferSize(LONG width, LONG height);

// The layout of a picture in a delivery buffer: `pitch` bytes per luma row, (pitch+1)/2 per chroma
// row, |height| luma rows and (|height|+1)/2 rows per chroma plane, planes back to back, V before
// U for YV12. The picture is cropped to the layout; parts of the layout that the picture does not
// cover are black. Returns the bytes written, or 0 when the layout is empty or does not fit in
// `size` bytes.
size_t CopyPicture(const vpx_image_t& img, LONG pitch, LONG height, bool yv12, BYTE* dst, size_t size);

// A libvpx VP8 decoder context.
class Decoder {
 public:
  Decoder() = default;
  ~Decoder() { Close(); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  vpx_codec_err_t Open();
  void Close();
  bool IsOpen() const { return open_; }
  vpx_codec_err_t Decode(const BYTE* data, size_t size);
  // The picture of the last decode, or null.
  vpx_image_t* Picture();

 private:
  vpx_codec_ctx_t ctx_{};
  bool open_ = false;
};

}  // namespace zvp8
