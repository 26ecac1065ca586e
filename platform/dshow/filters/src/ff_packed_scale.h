// swscale into one packed plane whose rows may be tight. swscale's x86 YUV-to-RGB converters
// write a row in whole blocks of pixels: at a stride without room for the last block they leave
// the row's last pixels unwritten (a DIB 180 pixels wide lost its last 4 columns) or write past
// the row's end, into the next row or past the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

namespace zrff {

// The smallest stride at which swscale writes every pixel of a packed row.
inline int PackedScalePitch(int width, int bytesPerPixel) { return ((width + 15) & ~15) * bytesPerPixel; }

// Scales a whole picture into `dst`, the top row of a packed `width` x `height` picture (a negative
// stride walks upwards); rows too tight for swscale go through `scratch` and are copied.
inline void ScaleToPacked(SwsContext* c, const uint8_t* const src[4], const int srcStride[4], int srcRows,
                          uint8_t* dst, int dstStride, int width, int height, int bytesPerPixel,
                          std::vector<uint8_t>* scratch) {
  const int pitch = PackedScalePitch(width, bytesPerPixel);
  if (std::abs(dstStride) >= pitch) {
    uint8_t* planes[4] = {dst};
    int strides[4] = {dstStride};
    sws_scale(c, src, srcStride, 0, srcRows, planes, strides);
    return;
  }
  size_t need = size_t(pitch) * size_t(height) + 64;
  if (scratch->size() < need) scratch->resize(need);
  uint8_t* planes[4] = {scratch->data()};
  int strides[4] = {pitch};
  sws_scale(c, src, srcStride, 0, srcRows, planes, strides);
  for (int y = 0; y < height; ++y)
    std::memcpy(dst + std::ptrdiff_t(y) * dstStride, scratch->data() + size_t(y) * size_t(pitch),
                size_t(width) * size_t(bytesPerPixel));
}

}  // namespace zrff
