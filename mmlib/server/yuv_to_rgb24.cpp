// The YUV-to-RGB24 converters: per format, where each pixel's Y, Cb and Cr lie.
#include "server/yuv_to_rgb24.h"

namespace {

// A bare cast to BYTE would wrap: Y 255 with Cr 255 gives a red of 481, which would become 225
// instead of 255.
inline BYTE Clamp(int v) { return BYTE(v < 0 ? 0 : v > 255 ? 255 : v); }

// Row y of an interlaced source: the even lines first, then the odd ones.
inline LONG InterlacedRow(LONG y, LONG height) { return (y & 1) ? (height + 1) / 2 + y / 2 : y / 2; }

// Packed 4:2:2 with the byte positions of Y0, Cb, Y1, Cr in each 4-byte pair.
void Packed422(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride, int y0, int cb,
               int y1, int cr, bool interlaced, void (*put)(BYTE*, int, int, int)) {
  for (LONG y = 0; y < height; ++y) {
    // With height 5, an interlaced source is read in the row order 0, 3, 1, 4, 2, since its even
    // lines fill the first (5 + 1) / 2 = 3 rows. The cast makes the product pointer-sized, so a
    // large frame does not overflow LONG on 64-bit builds.
    const BYTE* s = src + LONG_PTR(interlaced ? InterlacedRow(y, height) : y) * srcStride;
    BYTE* d = dst + LONG_PTR(y) * dstStride;
    for (LONG x = 0; x < width; ++x, d += 3) {
      // Both pixels of a pair share its Cb and Cr: x = 5 uses the pair at byte 8 and, being odd,
      // its y1 position. With an odd width the last pixel still reads chroma from its pair, so the
      // row must hold that pair whole.
      const BYTE* pair = s + (x / 2) * 4;
      put(d, pair[(x & 1) ? y1 : y0], pair[cb] - 128, pair[cr] - 128);
    }
  }
}

// Y41P: 12 bytes per 8 pixels: U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7.
void Packed41P(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride, bool interlaced,
               void (*put)(BYTE*, int, int, int)) {
  static const int kY[8] = {1, 3, 5, 7, 8, 9, 10, 11};
  for (LONG y = 0; y < height; ++y) {
    const BYTE* s = src + LONG_PTR(interlaced ? InterlacedRow(y, height) : y) * srcStride;
    BYTE* d = dst + LONG_PTR(y) * dstStride;
    for (LONG x = 0; x < width; ++x, d += 3) {
      const BYTE* group = s + (x / 8) * 12;
      // Four neighbouring pixels share one Cb and Cr. For x = 13 the group starts at byte 12 and
      // the index is 5, so Y is at byte 21, Cb at 16 and Cr at 18.
      int half = (x & 7) < 4 ? 0 : 4;
      put(d, group[kY[x & 7]], group[half] - 128, group[half + 2] - 128);
    }
  }
}

// Planar: a Y plane of srcStride bytes a row and chroma planes subsampled by sx, sy.
void Planar(const BYTE* src, const BYTE* cbPlane, const BYTE* crPlane, BYTE* dst, LONG width, LONG height,
            LONG srcStride, LONG dstStride, int sx, int sy, void (*put)(BYTE*, int, int, int)) {
  // Without both chroma planes nothing is written and dst keeps its old contents.
  if (!cbPlane || !crPlane) return;
  // The chroma row length is derived, not passed in: a luma stride of 320 with sx = 4 means chroma
  // rows 80 bytes apart, and the planes must be laid out that way.
  LONG chromaStride = srcStride / sx;
  for (LONG y = 0; y < height; ++y) {
    const BYTE* s = src + LONG_PTR(y) * srcStride;
    // Chroma is repeated, not interpolated: with sx = sy = 2, the pixel at x = 7, y = 5 takes
    // sample 3 of chroma row 2.
    const BYTE* u = cbPlane + LONG_PTR(y / sy) * chromaStride;
    const BYTE* v = crPlane + LONG_PTR(y / sy) * chromaStride;
    BYTE* d = dst + LONG_PTR(y) * dstStride;
    for (LONG x = 0; x < width; ++x, d += 3) put(d, s[x], u[x / sx] - 128, v[x / sx] - 128);
  }
}

}  // namespace

// Fixed point with 7 fraction bits: 149 / 128 stretches luma 16..235 to 0..255, and the 64 rounds
// to nearest. Callers subtract 128 from the chroma first. Y 81, Cb 90, Cr 240 arrives as 81, -38,
// 112 and gives blue 0, green 0, red 254.
void CBase_to_RGB24::Put(BYTE* out, int y, int cb, int cr) {
  int c = (y - 16) * 149;
  out[0] = Clamp((c + cb * 255 + 64) >> 7);
  out[1] = Clamp((c - cb * 50 - cr * 104 + 64) >> 7);
  out[2] = Clamp((c + cr * 204 + 64) >> 7);
}

void YUY2_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  Packed422(src, dst, width, height, srcStride, dstStride, 0, 1, 2, 3, false, Put);
}

void YVYU_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  Packed422(src, dst, width, height, srcStride, dstStride, 0, 3, 2, 1, false, Put);
}

void UYVY_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  Packed422(src, dst, width, height, srcStride, dstStride, 1, 0, 3, 2, false, Put);
}

void IUYV_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  // The byte positions are those of UYVY; only the row order differs.
  Packed422(src, dst, width, height, srcStride, dstStride, 1, 0, 3, 2, true, Put);
}

// IYU2: U Y V for every pixel.
void IYU2_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  for (LONG y = 0; y < height; ++y) {
    const BYTE* s = src + LONG_PTR(y) * srcStride;
    BYTE* d = dst + LONG_PTR(y) * dstStride;
    for (LONG x = 0; x < width; ++x, d += 3, s += 3) Put(d, s[1], s[0] - 128, s[2] - 128);
  }
}

// IYU1: 6 bytes per 4 pixels: U Y0 Y1 V Y2 Y3.
void IYU1_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  static const int kY[4] = {1, 2, 4, 5};
  for (LONG y = 0; y < height; ++y) {
    const BYTE* s = src + LONG_PTR(y) * srcStride;
    BYTE* d = dst + LONG_PTR(y) * dstStride;
    for (LONG x = 0; x < width; ++x, d += 3) {
      // For x = 6 the group starts at byte 6, so Y is at byte 10, Cb at 6 and Cr at 9.
      const BYTE* group = s + (x / 4) * 6;
      Put(d, group[kY[x & 3]], group[0] - 128, group[3] - 128);
    }
  }
}

void Y41P_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  Packed41P(src, dst, width, height, srcStride, dstStride, false, Put);
}

void IY41_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  Packed41P(src, dst, width, height, srcStride, dstStride, true, Put);
}

void YVU9_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  Planar(src, m_cb, m_cr, dst, width, height, srcStride, dstStride, 4, 4, Put);
}

void YV12_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  Planar(src, m_cb, m_cr, dst, width, height, srcStride, dstStride, 2, 2, Put);
}

void I420_to_RGB24::Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) {
  // The arguments match YV12's because the order of the planes in memory plays no part here: m_cb
  // and m_cr already tell them apart, and must be set before the call.
  Planar(src, m_cb, m_cr, dst, width, height, srcStride, dstStride, 2, 2, Put);
}
