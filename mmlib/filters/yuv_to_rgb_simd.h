// Vector kernels of the planar 4:2:0 converter to 24-bit pixels. Each converts the leading
// pixels of two picture rows that share one chroma row, in whole steps of its width, and returns
// how many pixels of each row it converted (the caller converts the rest).
//
// The sums are those of the scalar formula, S = 149 (Y - 16) + chroma term, pixel = clamp(S >> 7),
// kept in unsigned 16-bit lanes: S = 149 Y + P - N with P, N >= 0 and one of them 0 (the -2384 of
// the luma term folded into the chroma term), added and subtracted with saturation. Since
// 255 * 128 + 127 = 32767, every S >= 32768 gives 255 and every S < 0 gives 0, which saturation
// at 65535 and at 0 keeps; (S >> 7) <= 511 then packs to bytes with unsigned saturation.
#pragma once

#include <windows.h>

namespace zryuv {

// P - N of each channel is `bias - k * chroma` (green: bias - (50 U + 104 V)) or its negative:
//   blue  255 U - 35024,  green 17328 - (50 U + 104 V),  red 204 V - 28496.
constexpr int kBlueBias = 255 * 128 + 16 * 149;
constexpr int kGreenBias = (50 + 104) * 128 - 16 * 149;
constexpr int kRedBias = 204 * 128 + 16 * 149;

using PairRowsFn = int (*)(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, BYTE* d0, BYTE* d1,
                           int width);

int PairRowsSse2(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, BYTE* d0, BYTE* d1, int width);
int PairRowsAvx2(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, BYTE* d0, BYTE* d1, int width);

}  // namespace zryuv
