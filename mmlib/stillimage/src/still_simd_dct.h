// The 16-bit forward DCTs of the SIMD levels with their fused quantiser on 128-bit registers
// (eight columns, then eight rows, per register), included by the SSE2 and AVX2 forms and built
// with each one's instruction set. With SSSE3 the quantiser rounds with one instruction.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include "still_simd.h"

namespace zrstill {
namespace {

constexpr int16_t kC4 = 23170;
constexpr int16_t kC6 = 12540;
constexpr int16_t kC2 = 30274;

inline __m128i Half(__m128i a) { return _mm_srai_epi16(a, 1); }
inline __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i MulHi(__m128i x, int16_t c) { return _mm_mulhi_epi16(x, _mm_set1_epi16(c)); }
// floor(x c / 32768): x biased by 32768 times 2c as unsigned numbers, high half, less c.
inline __m128i Floor15(__m128i x, int16_t c) {
  const __m128i biased = _mm_xor_si128(x, _mm_set1_epi16(int16_t(0x8000)));
  const __m128i hi = _mm_mulhi_epu16(biased, _mm_set1_epi16(int16_t(uint16_t(2 * c))));
  return _mm_sub_epi16(hi, _mm_set1_epi16(c));
}

// One butterfly stage on eight vectors (lane i of v[k] is sample k of line i); kMmx and
// kSecond as in the portable Stage16.
template <bool kMmx, bool kSecond>
inline void Stage(__m128i* v) {
  const __m128i s07 = Half(Add(v[0], v[7])), d07 = Half(Sub(v[0], v[7]));
  const __m128i s16 = Half(Add(v[1], v[6])), d16 = Half(Sub(v[1], v[6]));
  const __m128i s25 = Half(Add(v[2], v[5])), d25 = Half(Sub(v[2], v[5]));
  const __m128i s34 = Half(Add(v[3], v[4])), d34 = Half(Sub(v[3], v[4]));
  const __m128i t0 = Half(Add(s07, s34)), t3 = Half(Sub(s07, s34));
  const __m128i t1 = Half(Add(s16, s25)), t2 = Half(Sub(s16, s25));
  if (kMmx && !kSecond) {
    v[0] = Half(Add(t0, t1));
    v[4] = Half(Sub(t0, t1));
    const __m128i m = MulHi(t2, kC4);
    const __m128i even = Half(Half(Sub(t3, t2)));
    v[2] = Add(even, m);
    v[6] = Sub(even, m);
    const __m128i e = MulHi(d34, kC4), f = MulHi(d25, kC4);
    const __m128i ad = Half(Half(Sub(d16, d25))), cd = Half(Half(Sub(d07, d34)));
    const __m128i a = Sub(ad, e), b = Add(ad, e), c = Sub(cd, f), d = Add(cd, f);
    const __m128i g = MulHi(a, kC6);
    const __m128i odd1 = Half(Half(Sub(c, a)));
    v[3] = Add(odd1, g);
    v[5] = Sub(odd1, g);
    const __m128i k = MulHi(b, kC2);
    const __m128i odd2 = Half(Half(Sub(d, b)));
    v[1] = Add(odd2, k);
    v[7] = Sub(odd2, k);
  } else {
    auto mul = [](__m128i x, int16_t c) {
      if (kMmx) {
        const __m128i h = MulHi(x, c);
        return Add(h, h);
      }
      return Floor15(x, c);
    };
    // The second pass doubles h(a): a with its lowest bit cleared.
    auto out = [](__m128i a) {
      return kSecond ? _mm_and_si128(a, _mm_set1_epi16(int16_t(0xFFFE))) : Half(a);
    };
    v[0] = out(Add(t0, t1));
    v[4] = out(Sub(t0, t1));
    const __m128i m = mul(t2, kC4);
    const __m128i even = Half(Sub(t3, t2));
    v[2] = out(Add(even, m));
    v[6] = out(Sub(even, m));
    const __m128i e = mul(d34, kC4), f = mul(d25, kC4);
    const __m128i ad = Half(Sub(d16, d25)), cd = Half(Sub(d07, d34));
    const __m128i a = Half(Sub(ad, e)), b = Half(Add(ad, e));
    const __m128i c = Half(Sub(cd, f)), d = Half(Add(cd, f));
    const __m128i g = mul(a, kC6);
    const __m128i odd1 = Half(Sub(c, a));
    v[3] = out(Add(odd1, g));
    v[5] = out(Sub(odd1, g));
    const __m128i k = mul(b, kC2);
    const __m128i odd2 = Half(Sub(d, b));
    v[1] = out(Add(odd2, k));
    v[7] = out(Sub(odd2, k));
  }
}

inline void Transpose(__m128i* v) {
  const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
  const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  v[0] = _mm_unpacklo_epi64(b0, b4);
  v[1] = _mm_unpackhi_epi64(b0, b4);
  v[2] = _mm_unpacklo_epi64(b1, b5);
  v[3] = _mm_unpackhi_epi64(b1, b5);
  v[4] = _mm_unpacklo_epi64(b2, b6);
  v[5] = _mm_unpackhi_epi64(b2, b6);
  v[6] = _mm_unpacklo_epi64(b3, b7);
  v[7] = _mm_unpackhi_epi64(b3, b7);
}

// Zig-zag position i -> index in the transposed layout (coefficient (r, c) at c x 8 + r).
struct TransposedZigZag {
  uint8_t index[64];
  constexpr TransposedZigZag() : index() {
    constexpr uint8_t kNatural[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    };
    for (int i = 0; i < 64; ++i) index[i] = uint8_t((kNatural[i] & 7) * 8 + (kNatural[i] >> 3));
  }
};
constexpr TransposedZigZag kTransposedZigZag;

// (x m + 2^(shift-1)) >> shift, narrowed to its low 16 bits: the portable quantiser's
// ((x m >> (shift-1)) + 1) >> 1.
template <int kShift>
inline __m128i Quantize8(__m128i x, __m128i m) {
  const __m128i lo = _mm_mullo_epi16(x, m), hi = _mm_mulhi_epi16(x, m);
  const __m128i round = _mm_set1_epi32(1 << (kShift - 1));
  __m128i p0 = _mm_srai_epi32(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), round), kShift);
  __m128i p1 = _mm_srai_epi32(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), round), kShift);
  p0 = _mm_srai_epi32(_mm_slli_epi32(p0, 16), 16);
  p1 = _mm_srai_epi32(_mm_slli_epi32(p1, 16), 16);
  return _mm_packs_epi32(p0, p1);
}

template <bool kMmx>
void ForwardDct16(const QuantMultipliers& m, int16_t* block, int16_t* coefs, bool twelveBit) {
  __m128i v[8];
  for (int k = 0; k < 8; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * k));
  Stage<kMmx, false>(v);  // lane c of v[k]: row k, column c
  Transpose(v);           // lane r of v[c]: row r, column c
  Stage<kMmx, true>(v);   // lane r of v[c]: coefficient (r, c)
  for (int k = 0; k < 8; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * k), v[k]);
  alignas(16) int16_t zz[64];
  for (int i = 0; i < 64; ++i) zz[i] = block[kTransposedZigZag.index[i]];
  for (int k = 0; k < 64; k += 8) {
    const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(zz + k));
    const __m128i mul = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.zz16 + k));
#if defined(__SSSE3__)
    // ((x m >> 14) + 1) >> 1 in one: the quantiser's rounding at shift 15
    const __m128i q = twelveBit ? Quantize8<11>(x, mul) : _mm_mulhrs_epi16(x, mul);
#else
    const __m128i q = twelveBit ? Quantize8<11>(x, mul) : Quantize8<15>(x, mul);
#endif
    _mm_storeu_si128(reinterpret_cast<__m128i*>(coefs + k), q);
  }
}

}  // namespace
}  // namespace zrstill

#endif
