#include "filters/yuv_to_rgb.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "filters/yuv_to_rgb_simd.h"

namespace {

// The chroma terms of one U, V pair, in 7-bit fixed point.
struct Chroma {
  int b, g, r;
};

struct Tables {
  std::array<int, 256> y{};   // (Y - 16) * 149
  std::array<int, 256> ub{};  // 255 * u
  std::array<int, 256> ug{};  // -50 * u
  std::array<int, 256> vg{};  // -104 * v
  std::array<int, 256> vr{};  // 204 * v
  Tables() {
    for (int i = 0; i < 256; ++i) {
      y[i] = (i - 16) * 149;
      ub[i] = 255 * (i - 128);
      ug[i] = -50 * (i - 128);
      vg[i] = -104 * (i - 128);
      vr[i] = 204 * (i - 128);
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

inline BYTE Clamp(int v) {
  v >>= 7;  // arithmetic: towards minus infinity
  return BYTE(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline Chroma MakeChroma(const Tables& t, BYTE u, BYTE v) { return {t.ub[u], t.ug[u] + t.vg[v], t.vr[v]}; }

inline void Put(const Tables& t, BYTE* d, BYTE yv, const Chroma& c) {
  const int y = t.y[yv];
  d[0] = Clamp(y + c.b);
  d[1] = Clamp(y + c.g);
  d[2] = Clamp(y + c.r);
}

// One layout of a packed group: bytes per group, pixels per group, where each pixel's Y is and
// where the U and V of each pixel are.
struct Yuy2 {
  static constexpr int kBytes = 4, kPixels = 2;
  static constexpr int Y(int i) { return i * 2; }
  static constexpr int U(int) { return 1; }
  static constexpr int V(int) { return 3; }
};
struct Yvyu {
  static constexpr int kBytes = 4, kPixels = 2;
  static constexpr int Y(int i) { return i * 2; }
  static constexpr int U(int) { return 3; }
  static constexpr int V(int) { return 1; }
};
struct Uyvy {
  static constexpr int kBytes = 4, kPixels = 2;
  static constexpr int Y(int i) { return 1 + i * 2; }
  static constexpr int U(int) { return 0; }
  static constexpr int V(int) { return 2; }
};
struct Iyu2 {
  static constexpr int kBytes = 3, kPixels = 1;
  static constexpr int Y(int) { return 1; }
  static constexpr int U(int) { return 0; }
  static constexpr int V(int) { return 2; }
};
struct Iyu1 {
  static constexpr int kBytes = 6, kPixels = 4;
  static constexpr int Y(int i) { return i < 2 ? 1 + i : 2 + i; }  // 1 2 4 5
  static constexpr int U(int) { return 0; }
  static constexpr int V(int) { return 3; }
};
struct Y41p {
  static constexpr int kBytes = 12, kPixels = 8;
  static constexpr int Y(int i) { return i < 4 ? 1 + i * 2 : 4 + i; }  // 1 3 5 7 8 9 10 11
  static constexpr int U(int i) { return i < 4 ? 0 : 4; }
  static constexpr int V(int i) { return i < 4 ? 2 : 6; }
};

template <class L, int I = 0>
inline void PutGroup(const Tables& t, const BYTE* s, BYTE* d) {
  if constexpr (I < L::kPixels) {
    Put(t, d + I * 3, s[L::Y(I)], MakeChroma(t, s[L::U(I)], s[L::V(I)]));
    PutGroup<L, I + 1>(t, s, d);
  }
}

#if defined(__SSE2__)
// Writes eight pixels whose b, g and r bytes are in the low halves of the registers as 24 bytes
// at d, four pixels at a time, in overlapping 8-byte stores: the 2 bytes after the 24 are
// overwritten too, so a pixel must follow in the row.
inline void Store8(__m128i b, __m128i g, __m128i r, BYTE* d) {
  const __m128i bg = _mm_unpacklo_epi8(b, g);
  const __m128i r0 = _mm_unpacklo_epi8(r, _mm_setzero_si128());
  const __m128i low24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  // two pixels of each 64-bit lane as 6 bytes at its start
  auto pack = [low24](__m128i p) {
    return _mm_or_si128(_mm_and_si128(p, low24), _mm_srli_epi64(_mm_andnot_si128(low24, p), 8));
  };
  const __m128i a = pack(_mm_unpacklo_epi16(bg, r0)), c = pack(_mm_unpackhi_epi16(bg, r0));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), a);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 6), _mm_srli_si128(a, 8));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12), c);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 18), _mm_srli_si128(c, 8));
}

// Eight pixels from 16-bit lanes of Y - 16 and of the U - 128 and V - 128 each pixel uses. The
// same integer sums as Put: 16-bit pairs multiplied and added into 32-bit lanes, shifted
// arithmetically, clamped by the saturating packs. `exact`: the row ends with these pixels.
inline void Put8Lanes(__m128i yy, __m128i uu, __m128i vv, BYTE* d, bool exact) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i yuLo = _mm_unpacklo_epi16(yy, uu), yuHi = _mm_unpackhi_epi16(yy, uu);
  const __m128i yvLo = _mm_unpacklo_epi16(yy, vv), yvHi = _mm_unpackhi_epi16(yy, vv);
  const __m128i v0Lo = _mm_unpacklo_epi16(vv, zero), v0Hi = _mm_unpackhi_epi16(vv, zero);
  const __m128i kBlue = _mm_set1_epi32((255 << 16) | 149);
  const __m128i kGreenYU = _mm_set1_epi32(int(uint32_t(uint16_t(-50)) << 16 | 149));
  const __m128i kGreenV = _mm_set1_epi32(int(uint16_t(-104)));
  const __m128i kRed = _mm_set1_epi32((204 << 16) | 149);
  auto lanes = [zero](__m128i lo, __m128i hi) {
    return _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(lo, 7), _mm_srai_epi32(hi, 7)), zero);
  };
  const __m128i b = lanes(_mm_madd_epi16(yuLo, kBlue), _mm_madd_epi16(yuHi, kBlue));
  const __m128i g = lanes(_mm_add_epi32(_mm_madd_epi16(yuLo, kGreenYU), _mm_madd_epi16(v0Lo, kGreenV)),
                          _mm_add_epi32(_mm_madd_epi16(yuHi, kGreenYU), _mm_madd_epi16(v0Hi, kGreenV)));
  const __m128i r = lanes(_mm_madd_epi16(yvLo, kRed), _mm_madd_epi16(yvHi, kRed));
  if (!exact) {
    Store8(b, g, r, d);
    return;
  }
  alignas(16) BYTE out[32];
  Store8(b, g, r, out);
  std::memcpy(d, out, 24);
}

// Eight pixels (16 bytes) of a packed 4:2:2 row in the layout L.
template <class L>
inline void Put8Packed(const BYTE* s, BYTE* d, bool exact) {
  const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i even = _mm_and_si128(px, _mm_set1_epi16(0x00FF)), odd = _mm_srli_epi16(px, 8);
  const __m128i y = L::Y(0) == 0 ? even : odd;
  const __m128i c = L::Y(0) == 0 ? odd : even;  // the two chroma samples of each pixel pair in turn
  const __m128i first = _mm_and_si128(c, _mm_set1_epi32(0xFFFF)), second = _mm_srli_epi32(c, 16);
  __m128i u = L::U(0) < L::V(0) ? first : second;
  __m128i v = L::U(0) < L::V(0) ? second : first;
  u = _mm_or_si128(u, _mm_slli_epi32(u, 16));
  v = _mm_or_si128(v, _mm_slli_epi32(v, 16));
  Put8Lanes(_mm_sub_epi16(y, _mm_set1_epi16(16)), _mm_sub_epi16(u, _mm_set1_epi16(128)),
            _mm_sub_epi16(v, _mm_set1_epi16(128)), d, exact);
}
#endif

template <class L>
void PackedRow(const Tables& t, const BYTE* s, BYTE* d, int width) {
#if defined(__SSE2__)
  if constexpr (L::kBytes == 4 && L::kPixels == 2) {
    for (; width >= 8; width -= 8, s += 16, d += 24) Put8Packed<L>(s, d, width - 8 < L::kPixels);
  }
#endif
  for (int groups = width / L::kPixels; groups > 0; --groups) {
    PutGroup<L>(t, s, d);
    s += L::kBytes;
    d += L::kPixels * 3;
  }
}

template <class L>
void ConvertPacked(const BYTE* src, BYTE* dst, int width, int height, int srcStride, int dstStride) {
  if (!src || !dst || width <= 0 || height <= 0) return;
  const Tables& t = T();
  for (int row = 0; row < height; ++row)
    PackedRow<L>(t, src + ptrdiff_t(row) * srcStride, dst + ptrdiff_t(row) * dstStride, width);
}

// Interlaced: the first ceil(height / 2) source rows hold picture rows 0, 2, 4, ..., the rows
// after them picture rows 1, 3, 5, ...
template <class L>
void ConvertInterlaced(const BYTE* src, BYTE* dst, int width, int height, int srcStride, int dstStride) {
  if (!src || !dst || width <= 0 || height <= 0) return;
  const Tables& t = T();
  const int firstField = (height + 1) / 2;
  for (int row = 0; row < height; ++row) {
    const int sourceRow = (row & 1) ? firstField + row / 2 : row / 2;
    PackedRow<L>(t, src + ptrdiff_t(sourceRow) * srcStride, dst + ptrdiff_t(row) * dstStride, width);
  }
}


std::atomic<int> g_simdLimit{int(YuvSimd::kBest)};

bool Supported(YuvSimd level) {
  switch (level) {
#if defined(__x86_64__) || defined(__i386__)
    case YuvSimd::kSse2:
      return __builtin_cpu_supports("sse2");
    case YuvSimd::kAvx2:
      return __builtin_cpu_supports("avx2");
#endif
    default:
      return level == YuvSimd::kNone;
  }
}

// The 4:2:0 kernel of the highest level the processor has, not above the limit a test set.
zryuv::PairRowsFn ActivePairRows() {
  static const YuvSimd best = Supported(YuvSimd::kAvx2) ? YuvSimd::kAvx2
                              : Supported(YuvSimd::kSse2) ? YuvSimd::kSse2
                                                          : YuvSimd::kNone;
  const YuvSimd level = YuvSimd(std::min(int(best), g_simdLimit.load(std::memory_order_relaxed)));
#if defined(__x86_64__) || defined(__i386__)
  if (level == YuvSimd::kAvx2) return &zryuv::PairRowsAvx2;
#endif
#if defined(__SSE2__)
  if (level >= YuvSimd::kSse2) return &zryuv::PairRowsSse2;
#endif
  return nullptr;
}

// One picture row of a planar format from pixel x on, the chroma samples at pu, pv serving
// kGroup pixels each; the last partial group converts too.
template <int kGroup>
void PlanarRowTail(const Tables& t, const BYTE* y, const BYTE* pu, const BYTE* pv, BYTE* d, int x, int width) {
  for (; x + kGroup <= width; x += kGroup) {
    const Chroma c = MakeChroma(t, *pu++, *pv++);
    for (int i = 0; i < kGroup; ++i, d += 3) Put(t, d, y[x + i], c);
  }
  if (x < width) {
    const Chroma c = MakeChroma(t, *pu, *pv);
    for (; x < width; ++x, d += 3) Put(t, d, y[x], c);
  }
}

// Planar with one chroma sample per (1 << shift) x (1 << shift) pixels. Every pixel converts,
// the last partial group included. 4:2:0 converts the two rows of a chroma row together, their
// leading pixels in the vector kernel.
template <int kShift>
void ConvertPlanar(const BYTE* src, BYTE* dst, int width, int height, int srcStride, int dstStride, const BYTE*& u,
                   const BYTE*& v) {
  if (!src || !dst || !u || !v || width <= 0 || height <= 0) return;
  const Tables& t = T();
  constexpr int kGroup = 1 << kShift;
  const int chromaStride = ((srcStride < 0 ? -srcStride : srcStride) + kGroup - 1) >> kShift;
  const zryuv::PairRowsFn pair = kShift == 1 ? ActivePairRows() : nullptr;
  for (int row = 0; row < height;) {
    const int rows = std::min(pair ? 2 : 1, height - row);
    const BYTE* y0 = src + ptrdiff_t(row) * srcStride;
    BYTE* d0 = dst + ptrdiff_t(row) * dstStride;
    const int done = pair ? pair(y0, rows == 2 ? y0 + srcStride : y0, u, v, d0, rows == 2 ? d0 + dstStride : nullptr, width) : 0;
    for (int k = 0; k < rows; ++k, ++row) {
      PlanarRowTail<kGroup>(t, y0 + ptrdiff_t(k) * srcStride, u + done / kGroup, v + done / kGroup,
                            d0 + ptrdiff_t(k) * dstStride + done * 3, done, width);
      // the chroma row serves kGroup picture rows
      if ((row & (kGroup - 1)) == kGroup - 1) {
        u += chromaStride;
        v += chromaStride;
      }
    }
  }
}

}  // namespace

void YUY2_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) { ConvertPacked<Yuy2>(s, d, w, h, ss, ds); }
void YVYU_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) { ConvertPacked<Yvyu>(s, d, w, h, ss, ds); }
void UYVY_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) { ConvertPacked<Uyvy>(s, d, w, h, ss, ds); }
void IUYV_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) {
  ConvertInterlaced<Uyvy>(s, d, w, h, ss, ds);
}
void IYU2_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) { ConvertPacked<Iyu2>(s, d, w, h, ss, ds); }
void IYU1_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) { ConvertPacked<Iyu1>(s, d, w, h, ss, ds); }
void Y41P_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) { ConvertPacked<Y41p>(s, d, w, h, ss, ds); }
void IY41_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) {
  ConvertInterlaced<Y41p>(s, d, w, h, ss, ds);
}
void YVU9_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) {
  ConvertPlanar<2>(s, d, w, h, ss, ds, m_pU, m_pV);
}
void I420_to_RGB24::Convert(const BYTE* s, BYTE* d, int w, int h, int ss, int ds) {
  ConvertPlanar<1>(s, d, w, h, ss, ds, m_pU, m_pV);
}

void LimitYuvSimd(YuvSimd level) { g_simdLimit.store(int(level), std::memory_order_relaxed); }
