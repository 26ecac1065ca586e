// The AVX2 kernel of the planar 4:2:0 converter: 32 pixels of two rows a step. Compiled with
// -mavx2; run only where the processor has it.
#include <immintrin.h>

#include "filters/yuv_to_rgb_simd.h"

namespace zryuv {

namespace {

// Chroma terms of one half of a step, one 16-bit lane per pixel. For each channel p and n are the
// positive and negative parts of the same difference, so at most one of them is nonzero in a lane;
// Channel relies on that to add one and subtract the other without caring which applies.
struct Terms {
  __m256i pb, nb, pg, ng, pr, nr;
};

// One channel of 16 pixels from their 149 Y and chroma terms.
inline __m256i Channel(__m256i yt, __m256i p, __m256i n) {
  // The add must come before the subtract, because yt - n alone could stop at 0 only when p is 0
  // anyway, while a sum past 65535 has n = 0 and just stays at the top. With Y = 255 and U = 255
  // blue is 37995 + 30001, held at 65535; the shift gives 511, which the later pack turns into
  // 255.
  return _mm256_srli_epi16(_mm256_subs_epu16(_mm256_adds_epu16(yt, p), n), 7);
}

// Bytes of b, g and r of 16 pixels (each 128-bit lane on its own) as 48 bytes.
inline void Store(__m256i b, __m256i g, __m256i r, BYTE* d) {
  // which source byte lands at each output byte; -1 leaves zero
  const __m256i b0 = _mm256_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5, 0, -1, -1, 1, -1, -1,
                                      2, -1, -1, 3, -1, -1, 4, -1, -1, 5);
  // Output byte 3k + c holds channel c of pixel k, so pixel 5 straddles the first two 16-byte
  // pieces: its blue is byte 15, its green and red are bytes 16 and 17. That is why g1 and r1
  // start again at 5 while b1 starts at 6; pixel 10 is split the same way before its red.
  const __m256i g0 = _mm256_setr_epi8(-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, -1, 0, -1, -1, 1, -1,
                                      -1, 2, -1, -1, 3, -1, -1, 4, -1, -1);
  const __m256i r0 = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, -1, 0, -1, -1, 1,
                                      -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m256i b1 = _mm256_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1, -1, -1, 6, -1, -1, 7,
                                      -1, -1, 8, -1, -1, 9, -1, -1, 10, -1);
  const __m256i g1 = _mm256_setr_epi8(5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, 5, -1, -1, 6, -1, -1,
                                      7, -1, -1, 8, -1, -1, 9, -1, -1, 10);
  const __m256i r1 = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, -1, 5, -1, -1, 6, -1,
                                      -1, 7, -1, -1, 8, -1, -1, 9, -1, -1);
  const __m256i b2 = _mm256_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1, -1, 11, -1, -1,
                                      12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1);
  const __m256i g2 = _mm256_setr_epi8(-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1, -1, 11, -1,
                                      -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1);
  const __m256i r2 = _mm256_setr_epi8(10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, 10, -1, -1, 11,
                                      -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15);
  // The three masks of a piece fill disjoint bytes and zero the others, so OR merges them without
  // loss.
  const __m256i o0 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, b0), _mm256_shuffle_epi8(g, g0)),
                                     _mm256_shuffle_epi8(r, r0));
  const __m256i o1 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, b1), _mm256_shuffle_epi8(g, g1)),
                                     _mm256_shuffle_epi8(r, r1));
  const __m256i o2 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, b2), _mm256_shuffle_epi8(g, g2)),
                                     _mm256_shuffle_epi8(r, r2));
  // low lanes: pixels 0-15, high lanes: pixels 16-31
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(o0, o1, 0x20));
  // The wanted order is o0, o1, o2 of the low lanes, then o0, o1, o2 of the high lanes. This
  // middle store therefore joins the low lane of o2 with the high lane of o0.
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(o2, o0, 0x30));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 64), _mm256_permute2x128_si256(o1, o2, 0x31));
}

// 32 pixels of one row: packs of 16-bit lanes come out as quarters 0 2 1 3, put back in order.
inline void Row32(const BYTE* y, const Terms& lo, const Terms& hi, BYTE* d) {
  const __m256i k149 = _mm256_set1_epi16(149);
  // 149 * 255 = 37995 is above the signed 16-bit range but fits the unsigned one, and the low half
  // of the product is the same for both, so mullo serves as long as later steps treat the lanes as
  // unsigned.
  const __m256i ylo = _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y))), k149);
  const __m256i yhi =
      _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16))), k149);
  // The pack works within 128-bit lanes and yields pixels 0-7, 16-23, 8-15, 24-31; selector 0xD8
  // swaps the two middle quarters. Its inputs are read as signed, which is harmless because
  // Channel returns at most 511.
  auto bytes = [](__m256i a, __m256i b) { return _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8); };
  const __m256i b = bytes(Channel(ylo, lo.pb, lo.nb), Channel(yhi, hi.pb, hi.nb));
  const __m256i g = bytes(Channel(ylo, lo.pg, lo.ng), Channel(yhi, hi.pg, hi.ng));
  const __m256i r = bytes(Channel(ylo, lo.pr, lo.nr), Channel(yhi, hi.pr, hi.nr));
  Store(b, g, r, d);
}

}  // namespace

// Handles only whole steps of 32 pixels, so loads and stores stay within the converted pixels:
// width 70 returns 64 and leaves 6 to the caller, a width below 32 returns 0 with nothing written.
// A null d1 converts the first row alone, and y1 is then not read.
int PairRowsAvx2(const BYTE* y0, const BYTE* y1, const BYTE* u, const BYTE* v, BYTE* d0, BYTE* d1, int width) {
  // The blue bias, 35024, does not fit a short; the cast keeps its bit pattern, which the unsigned
  // saturating operations read back as 35024.
  const __m256i blueBias = _mm256_set1_epi16(short(kBlueBias)), greenBias = _mm256_set1_epi16(short(kGreenBias)),
                redBias = _mm256_set1_epi16(short(kRedBias));
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    // 16 chroma samples as 16-bit lanes in quarters 0 2 1 3, so that the in-lane unpacks below
    // give pixels 0-15 and 16-31 in order
    const __m256i uu = _mm256_permute4x64_epi64(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2))), 0xD8);
    const __m256i vv = _mm256_permute4x64_epi64(
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2))), 0xD8);
    // The chroma products also fit unsigned lanes: at most 65025 for blue, 50 * 255 + 104 * 255 =
    // 39270 for green and 52020 for red.
    const __m256i ub = _mm256_mullo_epi16(uu, _mm256_set1_epi16(255));
    const __m256i gs = _mm256_add_epi16(_mm256_mullo_epi16(uu, _mm256_set1_epi16(50)),
                                        _mm256_mullo_epi16(vv, _mm256_set1_epi16(104)));
    const __m256i vr = _mm256_mullo_epi16(vv, _mm256_set1_epi16(204));
    // Subtracting both ways with saturation splits the signed difference. U = 128 gives 32640, so
    // pb is 0 and nb is 2384; with Y = 16 the luma product is also 2384 and blue comes out as 0.
    const __m256i pb = _mm256_subs_epu16(ub, blueBias), nb = _mm256_subs_epu16(blueBias, ub);
    const __m256i pg = _mm256_subs_epu16(greenBias, gs), ng = _mm256_subs_epu16(gs, greenBias);
    const __m256i pr = _mm256_subs_epu16(vr, redBias), nr = _mm256_subs_epu16(redBias, vr);
    // each chroma sample for two pixels
    const Terms lo = {_mm256_unpacklo_epi16(pb, pb), _mm256_unpacklo_epi16(nb, nb), _mm256_unpacklo_epi16(pg, pg),
                      _mm256_unpacklo_epi16(ng, ng), _mm256_unpacklo_epi16(pr, pr), _mm256_unpacklo_epi16(nr, nr)};
    const Terms hi = {_mm256_unpackhi_epi16(pb, pb), _mm256_unpackhi_epi16(nb, nb), _mm256_unpackhi_epi16(pg, pg),
                      _mm256_unpackhi_epi16(ng, ng), _mm256_unpackhi_epi16(pr, pr), _mm256_unpackhi_epi16(nr, nr)};
    Row32(y0 + x, lo, hi, d0 + x * 3);
    if (d1) Row32(y1 + x, lo, hi, d1 + x * 3);
  }
  return x;
}

}  // namespace zryuv
