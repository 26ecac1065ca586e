// The SSE2 kernel of the planar 4:2:0 converter: 16 pixels of two rows a step.
#include "filters/yuv_to_rgb_simd.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace zryuv {

namespace {

// Chroma terms for 8 pixels, already doubled so that lane i belongs to pixel i of its half. In
// each lane at least one of a channel's p and n is 0.
struct Terms {
  __m128i pb, nb, pg, ng, pr, nr;
};

// Gives S >> 7 for 8 pixels of one channel, from 0 to 511; the final clamp to 255 is left to the
// pack in Row16.
inline __m128i Channel(__m128i yt, __m128i p, __m128i n) {
  return _mm_srli_epi16(_mm_subs_epu16(_mm_adds_epu16(yt, p), n), 7);
}

// Four pixels as b g r 0 in 32-bit lanes to 12 bytes at the start, the rest zero.
inline __m128i Pack12(__m128i p) {
  // The mask selects the even pixel of each 64-bit lane. The odd one moves down a byte to close
  // the gap, which also moves the even pixel's fourth byte onto its red, so that byte must be 0 on
  // entry.
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  // two pixels of each 64-bit lane as 6 bytes at its start
  const __m128i t = _mm_or_si128(_mm_and_si128(p, first), _mm_srli_epi64(_mm_andnot_si128(first, p), 8));
  // Each half of t now holds 6 bytes followed by 2 zeros; the upper half is brought down and
  // placed at byte 6, making 12 contiguous bytes.
  return _mm_or_si128(_mm_move_epi64(t), _mm_slli_si128(_mm_srli_si128(t, 8), 6));
}

// Bytes of b, g and r of 16 pixels as 48 bytes.
inline void Store16(__m128i b, __m128i g, __m128i r, BYTE* d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
  // Interleaving red with zero supplies the empty fourth byte that Pack12 needs.
  const __m128i rLo = _mm_unpacklo_epi8(r, zero), rHi = _mm_unpackhi_epi8(r, zero);
  const __m128i c0 = Pack12(_mm_unpacklo_epi16(bgLo, rLo)), c1 = Pack12(_mm_unpackhi_epi16(bgLo, rLo));
  const __m128i c2 = Pack12(_mm_unpacklo_epi16(bgHi, rHi)), c3 = Pack12(_mm_unpackhi_epi16(bgHi, rHi));
  // Four 12-byte groups fill three 16-byte stores: c1 is split 4 + 8 and c2 8 + 4. The zero tails
  // left by Pack12 let the shifted pieces be joined with OR.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
}

inline void Row16(const BYTE* y, const Terms& lo, const Terms& hi, BYTE* d) {
  const __m128i zero = _mm_setzero_si128(), k149 = _mm_set1_epi16(149);
  const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  const __m128i ylo = _mm_mullo_epi16(_mm_unpacklo_epi8(yy, zero), k149);
  const __m128i yhi = _mm_mullo_epi16(_mm_unpackhi_epi8(yy, zero), k149);
  // A 128-bit pack puts the low eight pixels before the high eight, so no reordering is needed
  // here.
  const __m128i b = _mm_packus_epi16(Channel(ylo, lo.pb, lo.nb), Channel(yhi, hi.pb, hi.nb));
  const __m128i g = _mm_packus_epi16(Channel(ylo, lo.pg, lo.ng), Channel(yhi, hi.pg, hi.ng));
  const __m128i r = _mm_packus_epi16(Channel(ylo, lo.pr, lo.nr), Channel(yhi, hi.pr, hi.nr));
  Store16(b, g, r, d);
}

}  // namespace

// Takes steps of 16 pixels, reading 8 samples of each chroma row and writing 48 bytes per picture
// row. Width 40 returns 32 and leaves 8 pixels to the caller. When d1 is null only the first row
// is converted and y1 is not read.
int PairRowsSse2(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, BYTE* d0, BYTE* d1, int width) {
  const __m128i zero = _mm_setzero_si128();
  // The casts to short only carry the bits; the lanes are compared and subtracted as unsigned
  // values.
  const __m128i blueBias = _mm_set1_epi16(short(kBlueBias)), greenBias = _mm_set1_epi16(short(kGreenBias)),
                redBias = _mm_set1_epi16(short(kRedBias));
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const __m128i uu = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2)), zero);
    // The 8-byte load takes exactly the samples this step covers, so the last step does not read
    // past the chroma of the converted pixels.
    const __m128i vv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2)), zero);
    const __m128i ub = _mm_mullo_epi16(uu, _mm_set1_epi16(255));
    const __m128i gs = _mm_add_epi16(_mm_mullo_epi16(uu, _mm_set1_epi16(50)), _mm_mullo_epi16(vv, _mm_set1_epi16(104)));
    const __m128i vr = _mm_mullo_epi16(vv, _mm_set1_epi16(204));
    // One of each pair saturates to 0 and the other holds the distance from the bias: V = 255
    // gives 52020 for red, so pr is 23524 and nr is 0.
    const __m128i pb = _mm_subs_epu16(ub, blueBias), nb = _mm_subs_epu16(blueBias, ub);
    const __m128i pg = _mm_subs_epu16(greenBias, gs), ng = _mm_subs_epu16(gs, greenBias);
    const __m128i pr = _mm_subs_epu16(vr, redBias), nr = _mm_subs_epu16(redBias, vr);
    // each chroma sample for two pixels
    const Terms lo = {_mm_unpacklo_epi16(pb, pb), _mm_unpacklo_epi16(nb, nb), _mm_unpacklo_epi16(pg, pg),
                      _mm_unpacklo_epi16(ng, ng), _mm_unpacklo_epi16(pr, pr), _mm_unpacklo_epi16(nr, nr)};
    // The low unpack repeated samples 0-3 for pixels 0-7; this one repeats samples 4-7 for pixels
    // 8-15.
    const Terms hi = {_mm_unpackhi_epi16(pb, pb), _mm_unpackhi_epi16(nb, nb), _mm_unpackhi_epi16(pg, pg),
                      _mm_unpackhi_epi16(ng, ng), _mm_unpackhi_epi16(pr, pr), _mm_unpackhi_epi16(nr, nr)};
    Row16(y0 + x, lo, hi, d0 + x * 3);
    if (d1) Row16(y1 + x, lo, hi, d1 + x * 3);
  }
  return x;
}

}  // namespace zryuv

#endif
