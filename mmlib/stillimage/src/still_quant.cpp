// Quality mapping, the base quantisation tables, their scaling and the quantiser's multipliers.
#include "still_internal.h"

namespace zrstill {

// Turns a caller's quality into the divisors and fixed-point multipliers used to quantise DCT
// coefficients. MapStillQuality picks a factor and a sampling mode, ScaleQuantTable applies a
// non-zero factor to a base table, and BuildQuantMultipliers turns each division into a rounded
// multiplication. Base tables are in natural row-by-row order and scaled ones in zig-zag order, so
// the two index maps join the steps.
const uint8_t kZigZagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Inverse of kZigZagToNatural, so the two must change together: natural index 8 (row 1, column 0)
// is zig-zag position 2, and kZigZagToNatural[2] is 8.
const uint8_t kNaturalToZigZag[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
    3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
    10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
    21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

const uint8_t kLuminanceBase[64] = {
    10, 10, 16, 25, 25, 27, 27, 27,  //
    10, 11, 15, 18, 24, 27, 27, 27,  //
    16, 15, 18, 24, 27, 27, 27, 27,  //
    25, 18, 24, 27, 27, 27, 27, 27,  //
    25, 24, 27, 27, 27, 27, 27, 27,  //
    27, 27, 27, 27, 27, 27, 27, 27,  //
    27, 27, 27, 27, 27, 27, 27, 27,  //
    27, 27, 27, 27, 27, 27, 27, 27,
};

const uint8_t kChrominanceBase[64] = {
    11, 16, 20, 24, 27, 27, 27, 27,  //
    16, 15, 15, 24, 27, 27, 27, 27,  //
    20, 15, 20, 27, 27, 27, 27, 27,  //
    24, 24, 27, 27, 27, 27, 27, 27,  //
    27, 27, 27, 27, 27, 27, 27, 27,  //
    27, 27, 27, 27, 27, 27, 27, 27,  //
    27, 27, 27, 27, 27, 27, 27, 27,  //
    27, 27, 27, 27, 27, 27, 27, 27,
};

namespace {

struct Preset {
  int factor;      // picture taller than 8 rows
  int mode;
  bool field;      // picture taller than 8 rows
  int shortFactor; // picture of at most 8 rows
};

// Indexed by -quality - 1: PQ1, PQ2, QFS, QMS, QS, SQS, SQT, MCQ, MC.
constexpr Preset kPresets[9] = {
    {5, kMode444, false, 5},    {5, kMode422, false, 5},    {15, kMode422, false, 15},
    {30, kMode422, false, 30},  {45, kMode420, false, 45},  {90, kMode420, false, 90},
    {55, kMode422, true, 110},  {93, kMode422, true, 186},  {93, kMode422, true, 186},
};

}  // namespace

// quality: in, the caller's quality; out, the quantisation factor (0 = lossless).
// fieldFlag is given only for pictures taller than 8 rows.
int MapStillQuality(int type, int bits, int* quality, int* mode, int* fieldFlag) {
  // Cleared before the checks, so it is 0 even when an error is returned, whereas quality and mode
  // are written only on success.
  if (fieldFlag) *fieldFlag = 0;
  const int q = *quality;
  int factor = 0;
  int m = kMode422;
  if (type == kTypeCmp) {
    if (q >= -9 && q <= -1) {
      const Preset& p = kPresets[-q - 1];
      m = p.mode;
      // A null fieldFlag also stands for a short picture and selects shortFactor.
      if (fieldFlag) {
        factor = p.factor;
        *fieldFlag = p.field ? 1 : 0;
      } else {
        factor = p.shortFactor;
      }
    } else if (q >= 2 && q <= 100) {
      factor = q + 6;
      // In terms of q, 2 to 7 give 4:4:4, 8 to 48 give 4:2:2, 49 to 94 give 4:2:0, and 95 to 100,
      // whose factor passes 100, go back to 4:2:2.
      m = factor < 14 ? kMode444 : (factor >= 55 && factor <= 100 ? kMode420 : kMode422);
    } else if (q >= 101 && q <= 255) {
      m = kMode422;
      if (fieldFlag) {
        factor = q / 2;
        *fieldFlag = 1;
      } else {
        factor = q;
      }
    } else {
      return kErrQuality;
    }
  } else if (type == kTypeJpeg444 || type == kTypeJpeg411 || type == kTypeJpeg422) {
    if (q == 0) {
      factor = 0;
      m = bits == 8    ? kModeLosslessGrey8
          : bits == 12 ? kModeLosslessGrey12
          : bits == 16 ? kModeLosslessGrey16
                       : kModeLosslessColour;
    } else if (q >= 2 && q <= 255) {
      factor = q;
      m = type == kTypeJpeg444 ? kMode444 : (type == kTypeJpeg411 ? kMode420 : kMode422);
    } else {
      return kErrQuality;
    }
  } else {
    return kErrType;
  }
  // Lossy grey has no chroma to subsample, so the mode chosen above is replaced. With factor 0 the
  // lossless mode must survive.
  if ((bits == 8 || bits == 12 || bits == 16) && factor != 0) m = kModeGrey;
  *quality = factor;
  *mode = m;
  return 0;
}

// dest: 64 entries in zig-zag order.
int ScaleQuantTable(int factor, const uint8_t* base, uint32_t* dest) {
  if (factor < 1 || factor > 255) return kErrFactor;
  for (int i = 0; i < 64; ++i) {
    // Factor 50 reproduces the base entry, and the division truncates: 27 at factor 5 gives 135 /
    // 50 = 2, while 10 gives 1, which the floor below raises to 2.
    uint32_t q = uint32_t(base[kZigZagToNatural[i]]) * uint32_t(factor) / 50u;
    if (q >= 32767) q = 32767;
    if (q <= 2) q = 2;
    dest[i] = q;
  }
  return 0;
}

namespace {

// 30000 x cos(k pi / 16), k = 1..7, with A[0] = A[4].
constexpr uint32_t kA[8] = {21213, 29423, 27716, 24944, 21213, 16667, 11480, 5852};
constexpr uint32_t kS[8] = {0, 2, 1, 2, 0, 2, 1, 2};

uint32_t Multiplier(int r, int c, uint32_t q) {
  const uint32_t t1 = (kA[r] * kA[c] + 15000u) / 30000u;
  // For r = c = 0 and q = 16, t1 is 15000, t2 is 1024 and the result is (1024 + 8) / 16 = 64.
  const uint32_t t2 = ((1u << (kS[r] + kS[c] + 11)) * t1 + 15000u) / 30000u;
  uint32_t m = (t2 + q / 2) / q;
  if (m > 32767) m = 32767;
  return m;
}

}  // namespace

void BuildQuantMultipliers(const uint32_t* scaled, int simdLevel, QuantMultipliers* out) {
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      // With SIMD the natural-order table is kept transposed: entry (r, c) describes the
      // coefficient of row c, column r.
      const int cr = simdLevel ? c : r;
      const int cc = simdLevel ? r : c;
      const uint32_t q = scaled[kNaturalToZigZag[cr * 8 + cc]];
      const uint32_t m = Multiplier(cr, cc, q);
      // The coefficient size at which the product with m reaches 2^14, half a unit at shift 15: m
      // = 64 gives 256. A very large divisor can make m 0, hence the guard.
      const uint32_t threshold = m ? 16384u / m : 0u;
      out->pairs[r * 8 + c] = MakeQuantPair(m, threshold);
    }
  }
  for (int i = 0; i < 64; ++i) {
    const int n = kZigZagToNatural[i];
    // Zig-zag order at every SIMD level, never transposed; Multiplier's limit of 32767 keeps the
    // cast lossless.
    out->zz16[i] = int16_t(Multiplier(n >> 3, n & 7, scaled[i]));
  }
}

}  // namespace zrstill
