// AVX2 forms of the SIMD levels' routines: the 16-bit forward DCTs of still_simd_dct.h built
// for AVX2, and the 16-bit RGB converters, sixteen pixels per register, gathered from the BGR or
// BGRx bytes with byte shuffles. Built with -mavx2; the lane arithmetic is that of the portable
// code.
#include "still_simd.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "still_simd_dct.h"

namespace zrstill {

namespace {

// Shuffle masks: lane i of channel ch takes byte bpp x i + ch of the pixels, found in chunk
// (bpp x i + ch) / 16 of the 16-byte loads; 0x80 clears the lane.
template <int kBpp, int kLanes>
struct GatherMasks {
  alignas(16) uint8_t m[3][kBpp][16];
  constexpr GatherMasks() : m() {
    for (int ch = 0; ch < 3; ++ch) {
      for (int chunk = 0; chunk < kBpp; ++chunk) {
        for (int i = 0; i < 16; ++i) {
          const int s = kBpp * i + ch;
          m[ch][chunk][i] = uint8_t(i < kLanes && s / 16 == chunk ? s % 16 : 0x80);
        }
      }
    }
  }
};

template <int kBpp, int kLanes>
constexpr GatherMasks<kBpp, kLanes> kMasks;

inline __m128i Mask(const uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }

// Channel bytes of kLanes pixels (16, or 8 in the low half) from their chunks.
template <int kBpp, int kLanes>
inline void Gather(const __m128i* chunk, __m128i* channel) {
  const auto& masks = kMasks<kBpp, kLanes>;
  for (int ch = 0; ch < 3; ++ch) {
    __m128i v = _mm_shuffle_epi8(chunk[0], Mask(masks.m[ch][0]));
    for (int c = 1; c < kBpp && c * 16 < kBpp * kLanes; ++c) {
      v = _mm_or_si128(v, _mm_shuffle_epi8(chunk[c], Mask(masks.m[ch][c])));
    }
    channel[ch] = v;
  }
}

// The loads of kLanes pixels: exactly kBpp x kLanes bytes.
template <int kBpp, int kLanes>
inline void LoadChunks(const uint8_t* p, __m128i* chunk) {
  constexpr int kBytes = kBpp * kLanes;
  for (int c = 0; c * 16 < kBytes; ++c) {
    const __m128i* q = reinterpret_cast<const __m128i*>(p + 16 * c);
    chunk[c] = kBytes - 16 * c >= 16 ? _mm_loadu_si128(q) : _mm_loadl_epi64(q);
  }
}

inline __m256i MulHi256(__m256i x, int16_t c) { return _mm256_mulhi_epi16(x, _mm256_set1_epi16(c)); }

// Y and the differences B'/2 - Y, R'/2 - Y of sixteen pixels given as bytes B, G, R.
inline void Pixels16(const __m128i* bgr, __m256i& y, __m256i& db, __m256i& dr) {
  const __m256i bias = _mm256_set1_epi16(128);
  const __m256i b = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(bgr[0]), bias), 8);
  const __m256i g = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(bgr[1]), bias), 8);
  const __m256i r = _mm256_slli_epi16(_mm256_sub_epi16(_mm256_cvtepu8_epi16(bgr[2]), bias), 8);
  y = _mm256_add_epi16(_mm256_add_epi16(MulHi256(r, 9797), MulHi256(g, 19234)), MulHi256(b, 3735));
  db = _mm256_sub_epi16(_mm256_srai_epi16(b, 1), y);
  dr = _mm256_sub_epi16(_mm256_srai_epi16(r, 1), y);
}

// One row of sixteen pixels.
template <int kBpp>
inline void Row16(const uint8_t* p, __m256i& y, __m256i& db, __m256i& dr) {
  __m128i chunk[kBpp], bgr[3];
  LoadChunks<kBpp, 16>(p, chunk);
  Gather<kBpp, 16>(chunk, bgr);
  Pixels16(bgr, y, db, dr);
}

// Pair sums of the high-half products, Cb with cbFactor and Cr with crFactor, in 32 bits and
// narrowed with saturation: the low half holds the eight Cb sums, the high half the Cr sums.
inline __m256i PairSums(__m256i db, __m256i dr, int16_t cbFactor, int16_t crFactor) {
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i cb = _mm256_madd_epi16(MulHi256(db, cbFactor), ones);
  const __m256i cr = _mm256_madd_epi16(MulHi256(dr, crFactor), ones);
  return _mm256_permute4x64_epi64(_mm256_packs_epi32(cb, cr), _MM_SHUFFLE(3, 1, 2, 0));
}

inline void Store128(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store256(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

template <int kBpp>
void Rgb444(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int y = 0; y < 8; y += 2) {
    // rows y and y + 1 side by side: lanes 0..7 and 8..15
    __m128i chunk[kBpp], upper[3], lower[3], bgr[3];
    LoadChunks<kBpp, 8>(rows[y], chunk);
    Gather<kBpp, 8>(chunk, upper);
    LoadChunks<kBpp, 8>(rows[y + 1], chunk);
    Gather<kBpp, 8>(chunk, lower);
    for (int ch = 0; ch < 3; ++ch) bgr[ch] = _mm_unpacklo_epi64(upper[ch], lower[ch]);
    __m256i ly, db, dr;
    Pixels16(bgr, ly, db, dr);
    const __m256i cb = MulHi256(db, 18492), cr = MulHi256(dr, 23372);
    Store256(blk + y * 8, ly);
    Store256(blk + 64 + y * 8, _mm256_add_epi16(cb, cb));
    Store256(blk + 128 + y * 8, _mm256_add_epi16(cr, cr));
  }
}

template <int kBpp>
void Rgb422(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int y = 0; y < 8; ++y) {
    __m256i ly, db, dr;
    Row16<kBpp>(rows[y], ly, db, dr);
    Store128(blk + y * 8, _mm256_castsi256_si128(ly));
    Store128(blk + 64 + y * 8, _mm256_extracti128_si256(ly, 1));
    const __m256i c = PairSums(db, dr, 18492, 23372);
    Store128(blk + 128 + y * 8, _mm256_castsi256_si128(c));
    Store128(blk + 192 + y * 8, _mm256_extracti128_si256(c, 1));
  }
}

template <int kBpp>
void Rgb420(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int k = 0; k < 8; ++k) {
    __m256i c = _mm256_setzero_si256();
    for (int half = 0; half < 2; ++half) {
      const int y = 2 * k + half;
      __m256i ly, db, dr;
      Row16<kBpp>(rows[y], ly, db, dr);
      int16_t* yb = blk + ((y >> 3) * 2) * 64 + (y & 7) * 8;
      Store128(yb, _mm256_castsi256_si128(ly));
      Store128(yb + 64, _mm256_extracti128_si256(ly, 1));
      const __m256i sums = PairSums(db, dr, 9246, 11686);
      c = half ? _mm256_add_epi16(c, sums) : sums;
    }
    Store128(blk + 256 + k * 8, _mm256_castsi256_si128(c));
    Store128(blk + 320 + k * 8, _mm256_extracti128_si256(c, 1));
  }
}

}  // namespace

const SimdKernels& Avx2Kernels() {
  static const SimdKernels kernels = {
      &ForwardDct16<true>,
      &ForwardDct16<false>,
      {{&Rgb422<3>, &Rgb422<4>}, {&Rgb444<3>, &Rgb444<4>}, {&Rgb420<3>, &Rgb420<4>}},
  };
  return kernels;
}

}  // namespace zrstill

#endif
