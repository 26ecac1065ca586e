// VP8 decoding through libvpx and the copy of its pictures into delivery buffers.
#include "vp8_picture.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

namespace zvp8 {
namespace {

// Wraps a libvpx context and lays its pictures out as packed 4:2:0. A caller opens the decoder,
// passes a packet to Decode, takes the result from Picture and hands it to CopyPicture, which
// checks the whole layout against the buffer before it writes a byte. The image belongs to the
// decoder, so it must be copied before the next Decode or Close.
uint64_t LayoutBytes(uint64_t pitch, uint64_t rows) {
  uint64_t cpitch = (pitch + 1) / 2;
  return pitch * rows + 2 * cpitch * ((rows + 1) / 2);
}

void CopyPlane(const BYTE* src, int srcStride, size_t srcWidth, size_t srcRows, BYTE* dst, size_t dstPitch,
               size_t dstRows) {
  size_t width = std::min(srcWidth, dstPitch);
  size_t rows = std::min(srcRows, dstRows);
  // The row offset is computed as signed, so a negative stride steps backwards correctly.
  for (size_t y = 0; y < rows; ++y) std::memcpy(dst + y * dstPitch, src + ptrdiff_t(y) * srcStride, width);
}

}  // namespace

DWORD BufferSize(LONG width, LONG height) {
  uint64_t w = uint64_t(width < 0 ? -int64_t(width) : width);
  uint64_t h = uint64_t(height < 0 ? -int64_t(height) : height);
  if (w == 0 || h == 0) return 0;
  // The halving comes after the multiplication, so an even height can give more than LayoutBytes:
  // 4x2 yields 8 + 2 * (2 * 3 / 2) = 14, against 12. A nonzero result is never smaller than the
  // layout.
  uint64_t size = w * h + 2 * (((w + 1) / 2) * (h + 1) / 2);
  return size > 0xFFFFFFFFull ? 0 : DWORD(size);
}

size_t CopyPicture(const vpx_image_t& img, LONG pitch, LONG height, bool yv12, BYTE* dst, size_t size) {
  if (pitch <= 0 || height == 0 || !dst) return 0;
  uint64_t rows = uint64_t(height < 0 ? -int64_t(height) : height);
  // 64-bit arithmetic keeps the largest LONG pitch and height from wrapping past the size check.
  uint64_t need = LayoutBytes(uint64_t(pitch), rows);
  if (need > size) return 0;
  size_t lumaPitch = size_t(pitch), chromaPitch = (lumaPitch + 1) / 2;
  size_t lumaRows = size_t(rows), chromaRows = (lumaRows + 1) / 2;
  size_t dw = img.d_w, dh = img.d_h;
  size_t cw = (dw + 1) / 2, ch = (dh + 1) / 2;
  BYTE* y = dst;
  BYTE* first = y + lumaPitch * lumaRows;
  BYTE* second = first + chromaPitch * chromaRows;
  // Black goes in before the copy, and only if the picture leaves a gap. The chroma planes are
  // adjacent, so one memset covers both.
  if (dw < lumaPitch || dh < lumaRows) {
    std::memset(y, 16, lumaPitch * lumaRows);
    std::memset(first, 128, 2 * chromaPitch * chromaRows);
  }
  CopyPlane(img.planes[VPX_PLANE_Y], img.stride[VPX_PLANE_Y], dw, dh, y, lumaPitch, lumaRows);
  BYTE* u = yv12 ? second : first;
  BYTE* v = yv12 ? first : second;
  CopyPlane(img.planes[VPX_PLANE_U], img.stride[VPX_PLANE_U], cw, ch, u, chromaPitch, chromaRows);
  CopyPlane(img.planes[VPX_PLANE_V], img.stride[VPX_PLANE_V], cw, ch, v, chromaPitch, chromaRows);
  return size_t(need);
}

vpx_codec_err_t Decoder::Open() {
  // Reopening drops the old context first, so it is not leaked.
  Close();
  // Rows of macroblocks on the processors this process may run on: the same pictures, sooner.
  vpx_codec_dec_cfg_t cfg{};
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  int n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  cfg.threads = unsigned(std::clamp(n, 1, 8));
  vpx_codec_err_t err = vpx_codec_dec_init(&ctx_, vpx_codec_vp8_dx(), &cfg, 0);
  open_ = err == VPX_CODEC_OK;
  return err;
}

void Decoder::Close() {
  if (open_) vpx_codec_destroy(&ctx_);
  open_ = false;
}

vpx_codec_err_t Decoder::Decode(const BYTE* data, size_t size) {
  if (!open_) return VPX_CODEC_ERROR;
  if (size > 0xFFFFFFFFu) return VPX_CODEC_CORRUPT_FRAME;
  return vpx_codec_decode(&ctx_, data, unsigned(size), nullptr, 0);
}

vpx_image_t* Decoder::Picture() {
  if (!open_) return nullptr;
  vpx_codec_iter_t iter = nullptr;
  vpx_image_t* img = vpx_codec_get_frame(&ctx_, &iter);
  // libvpx decodes VP8 to 8-bit 4:2:0 only; anything else is not ours to copy.
  if (img && (img->fmt != VPX_IMG_FMT_I420 && img->fmt != VPX_IMG_FMT_YV12)) return nullptr;
  return img;
}

}  // namespace zvp8
