// SSE2 forms of the SIMD levels' routines: the two 16-bit forward DCTs with the fused quantiser
// (still_simd_dct.h) and the 16-bit RGB converters (eight pixels per register). Built with
// -msse2; the lane arithmetic is that of the portable code.
#include "still_simd.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "still_simd_dct.h"

namespace zrstill {

namespace {

// ---- RGB to 16-bit YCbCr, eight pixels at a time ----
template <int kBpp>
inline void LoadRgb8(const uint8_t* p, __m128i& r, __m128i& g, __m128i& b) {
  b = _mm_setr_epi16(p[0], p[kBpp], p[2 * kBpp], p[3 * kBpp], p[4 * kBpp], p[5 * kBpp], p[6 * kBpp],
                     p[7 * kBpp]);
  g = _mm_setr_epi16(p[1], p[kBpp + 1], p[2 * kBpp + 1], p[3 * kBpp + 1], p[4 * kBpp + 1],
                     p[5 * kBpp + 1], p[6 * kBpp + 1], p[7 * kBpp + 1]);
  r = _mm_setr_epi16(p[2], p[kBpp + 2], p[2 * kBpp + 2], p[3 * kBpp + 2], p[4 * kBpp + 2],
                     p[5 * kBpp + 2], p[6 * kBpp + 2], p[7 * kBpp + 2]);
}

// Y and the differences B'/2 - Y, R'/2 - Y of eight pixels.
template <int kBpp>
inline void Pixels8(const uint8_t* p, __m128i& y, __m128i& db, __m128i& dr) {
  __m128i r, g, b;
  LoadRgb8<kBpp>(p, r, g, b);
  const __m128i bias = _mm_set1_epi16(128);
  r = _mm_slli_epi16(_mm_sub_epi16(r, bias), 8);
  g = _mm_slli_epi16(_mm_sub_epi16(g, bias), 8);
  b = _mm_slli_epi16(_mm_sub_epi16(b, bias), 8);
  y = _mm_add_epi16(_mm_add_epi16(MulHi(r, 9797), MulHi(g, 19234)), MulHi(b, 3735));
  db = _mm_sub_epi16(_mm_srai_epi16(b, 1), y);
  dr = _mm_sub_epi16(_mm_srai_epi16(r, 1), y);
}

// Pair sums of the high-half products of sixteen values (two registers), in 32 bits, narrowed
// with saturation.
inline __m128i PairSums(__m128i a, __m128i b, int16_t c) {
  const __m128i ones = _mm_set1_epi16(1);
  return _mm_packs_epi32(_mm_madd_epi16(MulHi(a, c), ones), _mm_madd_epi16(MulHi(b, c), ones));
}

inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <int kBpp>
void Rgb444(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int y = 0; y < 8; ++y) {
    __m128i ly, db, dr;
    Pixels8<kBpp>(rows[y], ly, db, dr);
    Store(blk + y * 8, ly);
    const __m128i cb = MulHi(db, 18492), cr = MulHi(dr, 23372);
    Store(blk + 64 + y * 8, _mm_add_epi16(cb, cb));
    Store(blk + 128 + y * 8, _mm_add_epi16(cr, cr));
  }
}

template <int kBpp>
void Rgb422(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int y = 0; y < 8; ++y) {
    __m128i y0, db0, dr0, y1, db1, dr1;
    Pixels8<kBpp>(rows[y], y0, db0, dr0);
    Pixels8<kBpp>(rows[y] + 8 * kBpp, y1, db1, dr1);
    Store(blk + y * 8, y0);
    Store(blk + 64 + y * 8, y1);
    Store(blk + 128 + y * 8, PairSums(db0, db1, 18492));
    Store(blk + 192 + y * 8, PairSums(dr0, dr1, 23372));
  }
}

template <int kBpp>
void Rgb420(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int k = 0; k < 8; ++k) {
    __m128i cb = _mm_setzero_si128(), cr = cb;
    for (int half = 0; half < 2; ++half) {
      const int y = 2 * k + half;
      __m128i y0, db0, dr0, y1, db1, dr1;
      Pixels8<kBpp>(rows[y], y0, db0, dr0);
      Pixels8<kBpp>(rows[y] + 8 * kBpp, y1, db1, dr1);
      int16_t* yb = blk + ((y >> 3) * 2) * 64 + (y & 7) * 8;
      Store(yb, y0);
      Store(yb + 64, y1);
      const __m128i sb = PairSums(db0, db1, 9246), sr = PairSums(dr0, dr1, 11686);
      cb = half ? _mm_add_epi16(cb, sb) : sb;
      cr = half ? _mm_add_epi16(cr, sr) : sr;
    }
    Store(blk + 256 + k * 8, cb);
    Store(blk + 320 + k * 8, cr);
  }
}

const SimdKernels kSse2 = {
    &ForwardDct16<true>,
    &ForwardDct16<false>,
    {{&Rgb422<3>, &Rgb422<4>}, {&Rgb444<3>, &Rgb444<4>}, {&Rgb420<3>, &Rgb420<4>}},
};

}  // namespace

const SimdKernels& Sse2Kernels() { return kSse2; }

}  // namespace zrstill

#endif
