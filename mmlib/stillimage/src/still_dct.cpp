// Forward DCT with quantisation: the plain 32-bit transform and the two 16-bit transforms of the
// SIMD levels. The portable 16-bit transforms have the exact lane arithmetic (16-bit wrapping
// sums, high-half products) of the vector forms in still_simd_*.cpp.
#include "still_simd.h"

namespace zrstill {

namespace {

constexpr int32_t kC4 = 23170;  // cos(pi/4) x 32768
constexpr int32_t kC6 = 12540;  // sin(pi/8) x 32768
constexpr int32_t kC2 = 30274;  // cos(pi/8) x 32768

inline int32_t H(int32_t a) { return a >> 1; }
inline int32_t R(int32_t x, int32_t c) { return int32_t((int64_t(x) * c + 16384) >> 15); }

// One row of the plain transform, in place (stride 1) or one column (stride 8).
inline void RowStage(int32_t* p) {
  const int32_t x0 = p[0], x1 = p[1], x2 = p[2], x3 = p[3];
  const int32_t x4 = p[4], x5 = p[5], x6 = p[6], x7 = p[7];
  const int32_t s07 = H(x0 + x7), d07 = s07 - x7;
  const int32_t s16 = H(x1 + x6), d16 = s16 - x6;
  const int32_t s25 = H(x2 + x5), d25 = s25 - x5;
  const int32_t s34 = H(x3 + x4), d34 = s34 - x4;
  const int32_t t0 = H(s07 + s34), t3 = t0 - s34;
  const int32_t t1 = H(s16 + s25), t2 = t1 - s25;
  p[0] = H(t0 + t1);
  p[4] = p[0] - t1;
  const int32_t m = R(t2, kC4);
  p[2] = H(H(t3 - t2) + m);
  p[6] = p[2] - m;
  const int32_t e = R(d34, kC4), f = R(d25, kC4);
  const int32_t u = H(H(d16 - d25) + e), pp = u - e;
  const int32_t v = H(f + H(d07 - d34)), q = v - f;
  const int32_t g = R(pp, kC6);
  p[3] = H(H(q - pp) + g);
  p[5] = p[3] - g;
  const int32_t k = R(u, kC2);
  p[1] = H(H(v - u) + k);
  p[7] = p[1] - k;
}

inline void ColumnStage(int32_t* p) {
  const int32_t r0 = p[0], r1 = p[8], r2 = p[16], r3 = p[24];
  const int32_t r4 = p[32], r5 = p[40], r6 = p[48], r7 = p[56];
  const int32_t s07 = H(r0 + r7), d07 = H(r0 - r7);
  const int32_t s16 = H(r1 + r6), d16 = H(r1 - r6);
  const int32_t s25 = H(r2 + r5), d25 = H(r2 - r5);
  const int32_t s34 = H(r3 + r4), d34 = H(r3 - r4);
  const int32_t t0 = H(s07 + s34), t3 = H(s07 - s34);
  const int32_t t1 = H(s16 + s25), t2 = H(s16 - s25);
  p[0] = 2 * H(t0 + t1);
  p[32] = 2 * H(t0 - t1);
  const int32_t m = R(t2, kC4);
  const int32_t even = H(t3 - t2);
  p[16] = 2 * H(even + m);
  p[48] = 2 * H(even - m);
  const int32_t e = R(d34, kC4), f = R(d25, kC4);
  const int32_t a = H(H(d16 - d25) - e), b = H(H(d16 - d25) + e);
  const int32_t c = H(H(d07 - d34) - f), d = H(H(d07 - d34) + f);
  const int32_t g = R(a, kC6);
  p[24] = 2 * H(H(c - a) + g);
  p[40] = 2 * H(H(c - a) - g);
  const int32_t k = R(b, kC2);
  p[8] = 2 * H(H(d - b) + k);
  p[56] = 2 * H(H(d - b) - k);
}

// ---- 16-bit lanes: every sum wraps to 16 bits as the vector registers do ----
inline int16_t W(int32_t a) { return int16_t(a); }
inline int16_t H16(int32_t a) { return int16_t(int16_t(a) >> 1); }
// The signed high half of the 16-bit product.
// floor(x c / 32768): the SSE form (biased unsigned product, less c).
inline int16_t Floor15(int16_t x, int32_t c) {
  const uint32_t biased = uint32_t(uint16_t(x ^ 0x8000));
  const uint32_t hi = (biased * uint32_t(2 * c)) >> 16;
  return int16_t(hi - uint32_t(c));
}

// The column stage on 16-bit values at p[0], p[stride] ... p[7 stride].
// kMmx: the product is the high half; the first pass halves the companion terms once more
// and the second doubles the product. kSse: floor(x c / 32768) in both passes.
template <bool kMmx, bool kSecond>
inline void Stage16(int16_t* p, int stride) {
  const int16_t r0 = p[0], r1 = p[stride], r2 = p[2 * stride], r3 = p[3 * stride];
  const int16_t r4 = p[4 * stride], r5 = p[5 * stride], r6 = p[6 * stride], r7 = p[7 * stride];
  const int16_t s07 = H16(r0 + r7), d07 = H16(r0 - r7);
  const int16_t s16 = H16(r1 + r6), d16 = H16(r1 - r6);
  const int16_t s25 = H16(r2 + r5), d25 = H16(r2 - r5);
  const int16_t s34 = H16(r3 + r4), d34 = H16(r3 - r4);
  const int16_t t0 = H16(s07 + s34), t3 = H16(s07 - s34);
  const int16_t t1 = H16(s16 + s25), t2 = H16(s16 - s25);
  int16_t y0, y1, y2, y3, y4, y5, y6, y7;
  if (kMmx && !kSecond) {
    y0 = H16(t0 + t1);
    y4 = H16(t0 - t1);
    const int16_t m = Hi(t2, kC4);
    const int16_t even = H16(H16(t3 - t2));
    y2 = W(even + m);
    y6 = W(even - m);
    const int16_t e = Hi(d34, kC4), f = Hi(d25, kC4);
    const int16_t ad = H16(H16(d16 - d25)), cd = H16(H16(d07 - d34));
    const int16_t a = W(ad - e), b = W(ad + e), c = W(cd - f), d = W(cd + f);
    const int16_t g = Hi(a, kC6);
    const int16_t odd1 = H16(H16(c - a));
    y3 = W(odd1 + g);
    y5 = W(odd1 - g);
    const int16_t k = Hi(b, kC2);
    const int16_t odd2 = H16(H16(d - b));
    y1 = W(odd2 + k);
    y7 = W(odd2 - k);
  } else {
    auto mul = [](int16_t x, int32_t c) -> int16_t {
      return kMmx ? W(2 * Hi(x, c)) : Floor15(x, c);
    };
    auto out = [](int32_t a) -> int16_t { return kSecond ? W(2 * H16(a)) : H16(a); };
    y0 = out(t0 + t1);
    y4 = out(t0 - t1);
    const int16_t m = mul(t2, kC4);
    const int16_t even = H16(t3 - t2);
    y2 = out(even + m);
    y6 = out(even - m);
    const int16_t e = mul(d34, kC4), f = mul(d25, kC4);
    const int16_t a = H16(H16(d16 - d25) - e), b = H16(H16(d16 - d25) + e);
    const int16_t c = H16(H16(d07 - d34) - f), d = H16(H16(d07 - d34) + f);
    const int16_t g = mul(a, kC6);
    y3 = out(H16(c - a) + g);
    y5 = out(H16(c - a) - g);
    const int16_t k = mul(b, kC2);
    y1 = out(H16(d - b) + k);
    y7 = out(H16(d - b) - k);
  }
  p[0] = y0;
  p[stride] = y1;
  p[2 * stride] = y2;
  p[3 * stride] = y3;
  p[4 * stride] = y4;
  p[5 * stride] = y5;
  p[6 * stride] = y6;
  p[7 * stride] = y7;
}

// The fused quantiser of the 16-bit transforms: no threshold; the rounding adds one to the
// last dropped bit and halves.
inline void Quantize16(const int16_t* block, const QuantMultipliers& m, int16_t* coefs,
                       bool twelveBit) {
  const int shift = twelveBit ? 10 : 14;
  for (int i = 0; i < 64; ++i) {
    const int32_t p = int32_t(block[kZigZagToNatural[i]]) * m.zz16[i];
    coefs[i] = int16_t(((p >> shift) + 1) >> 1);
  }
}

template <bool kMmx>
void ForwardDct16(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit) {
  for (int c = 0; c < 8; ++c) Stage16<kMmx, false>(block + c, 8);
  for (int r = 0; r < 8; ++r) Stage16<kMmx, true>(block + 8 * r, 1);
  Quantize16(block, m, coefs, twelveBit);
}

}  // namespace

void QuantizeBlock(const int32_t* work, const QuantMultipliers& m, int32_t* coefs) {
  for (int k = 0; k < 64; ++k) {
    const int32_t x = work[k];
    const uint32_t pair = m.pairs[k];
    const int32_t threshold = int32_t(pair & 0xFFFF);
    const int32_t mul = int32_t(pair >> 16);
    const int32_t ax = x < 0 ? -x : x;
    coefs[kNaturalToZigZag[k]] = ax < threshold ? 0 : int32_t((int64_t(x) * mul + 16384) >> 15);
  }
}

void QuantizeBlock12(const int32_t* work, const QuantMultipliers& m, int32_t* coefs) {
  for (int k = 0; k < 64; ++k) {
    const int32_t mul = int32_t(m.pairs[k] >> 16);
    coefs[kNaturalToZigZag[k]] = int32_t((int64_t(work[k]) * mul + 1024) >> 11);
  }
}

void ForwardDct(const QuantMultipliers& m, const int32_t* block, int32_t* coefs, bool twelveBit) {
  alignas(32) int32_t work[64];
  for (int i = 0; i < 64; ++i) work[i] = block[i];
  for (int r = 0; r < 8; ++r) RowStage(work + 8 * r);
  for (int c = 0; c < 8; ++c) ColumnStage(work + c);
  if (twelveBit) {
    QuantizeBlock12(work, m, coefs);
  } else {
    QuantizeBlock(work, m, coefs);
  }
}

void ForwardDctMmxPortable(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit) {
  ForwardDct16<true>(m, block, coefs, twelveBit);
}

void ForwardDctSsePortable(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit) {
  ForwardDct16<false>(m, block, coefs, twelveBit);
}

// The routines of the SIMD levels, in the vector form the processor runs.
void ForwardDctMmx(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit) {
  SimdKernelsOf(ActiveSimdImpl())->dctMmx(m, block, coefs, twelveBit);
}

void ForwardDctSse(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit) {
  SimdKernelsOf(ActiveSimdImpl())->dctSse(m, block, coefs, twelveBit);
}

}  // namespace zrstill
