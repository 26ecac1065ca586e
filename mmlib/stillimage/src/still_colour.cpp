// Colour conversion of one MCU into level-shifted sample blocks, with the chroma sub-sampling of
// the sampling mode. Plain converters write 32-bit samples, the SIMD-level ones 16-bit samples.
// Block k of an MCU holds samples 64k..64k+63 in natural order.
#include <cstring>

#include "still_simd.h"

namespace zrstill {

namespace {

// Contribution coefficients in millionths: rows red, green, blue; columns Y, Cb, Cr.
constexpr int64_t kCoef[3][3] = {
    {299000, -168736, 500000},
    {587000, -331264, -418688},
    {114000, 500000, -81312},
};

// Rows of s.t are red, green and blue, so a pixel's Y, Cb and Cr are each the sum of three
// entries, one per row. Being constexpr, the table is built in 64-bit integers without any
// floating point at run time.
constexpr YCbCrTableSet MakeTables() {
  YCbCrTableSet s{};
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      // coefficient x (v - 128) x 128, truncated toward zero as integer division does
      const int64_t x = int64_t(v - 128) * 128;
      // Results fit int16_t: the largest magnitude is 500000 x -16384 / 1000000 = -8192. Each
      // entry is truncated separately, so white sums to 4860 + 9542 + 1853 = 16255, one less than
      // the 16256 that Level8 gives for 255.
      s.t[c][v] = YCbCrEntry{int16_t(kCoef[c][0] * x / 1000000), int16_t(kCoef[c][1] * x / 1000000),
                             int16_t(kCoef[c][2] * x / 1000000), 0};
    }
  }
  return s;
}

}  // namespace

// The initialiser is a constant expression, so the table is ready before any dynamic initialiser
// runs.
const YCbCrTableSet YCbCrTables = MakeTables();

namespace {

// Keeps seven fractional bits: 0 becomes -16384, 128 becomes 0 and 255 becomes 16256, so the
// result also fits a 16-bit sample.
inline int32_t Level8(int v) { return (v - 128) * 128; }

// ---- grey ----
template <typename Sample>
void Grey8(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  // Sample has to agree with the writes16 flag given out by SelectColourConverter, because the
  // caller sees the area as untyped memory.
  Sample* b = static_cast<Sample*>(out);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = rows[y];
    for (int x = 0; x < 8; ++x) b[y * 8 + x] = Sample(Level8(p[x]));
  }
}

void Grey12Plain(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int32_t* b = static_cast<int32_t*>(out);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = rows[y];
    // The factor 8 puts 12-bit samples on the scale of the 8-bit ones: 0 becomes -16384 and 4095
    // becomes 16376. These values also fit 16 bits, so PackMcuTo16 can narrow them without loss.
    for (int x = 0; x < 8; ++x) b[y * 8 + x] = (Grey12Sample(p, x) - 2048) * 8;
  }
}

// ---- plain RGB through the contribution tables ----
inline void Lookup(const uint8_t* p, const YCbCrEntry*& r, const YCbCrEntry*& g,
                   const YCbCrEntry*& b) {
  // Pixels are stored blue, green, red, hence p[2] for the red row of the table.
  r = &YCbCrTables.t[0][p[2]];
  g = &YCbCrTables.t[1][p[1]];
  b = &YCbCrTables.t[2][p[0]];
}

// kBpp is the step between pixels, 3 or 4; with 4 the last byte of each pixel is skipped. Blocks
// 0, 1 and 2 receive Y, Cb and Cr.
template <int kBpp>
void Rgb444Plain(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int32_t* blk = static_cast<int32_t*>(out);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = rows[y];
    for (int x = 0; x < 8; ++x, p += kBpp) {
      const YCbCrEntry *r, *g, *b;
      Lookup(p, r, g, b);
      const int i = y * 8 + x;
      blk[i] = r->y + g->y + b->y;
      blk[64 + i] = r->cb + g->cb + b->cb;
      blk[128 + i] = r->cr + g->cr + b->cr;
    }
  }
}

// Sixteen by eight pixels become two Y blocks side by side (0 and 1), then Cb in block 2 and Cr in
// block 3.
template <int kBpp>
void Rgb422Plain(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int32_t* blk = static_cast<int32_t*>(out);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = rows[y];
    for (int j = 0; j < 8; ++j) {
      int32_t cb = 0, cr = 0;
      for (int k = 0; k < 2; ++k, p += kBpp) {
        const YCbCrEntry *r, *g, *b;
        Lookup(p, r, g, b);
        const int x = 2 * j + k;
        // x >> 3 picks the left or right Y block and x & 7 the column in it: x = 11, y = 2 lands
        // at 64 + 16 + 3 = 83.
        blk[(x >> 3) * 64 + y * 8 + (x & 7)] = r->y + g->y + b->y;
        // Each contribution is halved before it is added, so the sum over the pair is its mean.
        // The shift rounds down term by term, and a mean taken after the summing could differ in
        // the last bits.
        cb += (r->cb >> 1) + (g->cb >> 1) + (b->cb >> 1);
        cr += (r->cr >> 1) + (g->cr >> 1) + (b->cr >> 1);
      }
      blk[128 + y * 8 + j] = cb;
      blk[192 + y * 8 + j] = cr;
    }
  }
}

template <int kBpp>
void Rgb420Plain(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int32_t* blk = static_cast<int32_t*>(out);
  // Chroma is accumulated with += over four pixels, and the block area still holds the previous
  // MCU, so blocks 4 (Cb) and 5 (Cr) must start at zero.
  for (int i = 0; i < 128; ++i) blk[256 + i] = 0;
  for (int y = 0; y < 16; ++y) {
    const uint8_t* p = rows[y];
    // The four Y blocks lie left to right, then top to bottom. Row y = 9 starts at 2 x 64 + 8 =
    // 136, which is row 1 of block 2; x >> 3 below moves on to block 3.
    int32_t* yb = blk + ((y >> 3) * 2) * 64 + (y & 7) * 8;
    int32_t* cb = blk + 256 + (y >> 1) * 8;
    int32_t* cr = blk + 320 + (y >> 1) * 8;
    for (int x = 0; x < 16; ++x, p += kBpp) {
      const YCbCrEntry *r, *g, *b;
      Lookup(p, r, g, b);
      yb[(x >> 3) * 64 + (x & 7)] = r->y + g->y + b->y;
      // A quarter of each of the 2 x 2 pixels makes up the mean; rows 2k and 2k + 1 share chroma
      // row k through y >> 1.
      cb[x >> 1] += (r->cb >> 2) + (g->cb >> 2) + (b->cb >> 2);
      cr[x >> 1] += (r->cr >> 2) + (g->cr >> 2) + (b->cr >> 2);
    }
  }
}

// ---- SIMD RGB: the arithmetic of 16-bit lanes, the portable form of still_simd_*.cpp ----
inline int16_t Sat16(int32_t a) { return int16_t(a > 32767 ? 32767 : (a < -32768 ? -32768 : a)); }

// Luminance of one pixel and the differences blue minus Y and red minus Y, in units of 1/128
// level.
struct Simd {
  int16_t y, db, dr;
};

inline Simd SimdPixel(const uint8_t* p) {
  const int16_t r = int16_t((p[2] - 128) * 256);
  const int16_t g = int16_t((p[1] - 128) * 256);
  const int16_t b = int16_t((p[0] - 128) * 256);
  // The weights are 0.299, 0.587 and 0.114 times 32768. Against inputs scaled by 256, a high-half
  // product brings the result to the scale of 128 per level that the plain converters use.
  const int16_t y = int16_t(Hi(r, 9797) + Hi(g, 19234) + Hi(b, 3735));
  // Halving b and r brings them to the scale of y. The differences stay inside 16 bits: pure blue
  // gives about 16256 + 12662 = 28918.
  return Simd{y, int16_t((b >> 1) - y), int16_t((r >> 1) - y)};
}

template <int kBpp>
void Rgb444Simd(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = rows[y];
    for (int x = 0; x < 8; ++x, p += kBpp) {
      const Simd s = SimdPixel(p);
      const int i = y * 8 + x;
      blk[i] = s.y;
      // 2 x 18492 / 65536 is 0.5 / (1 - 0.114), and 23372 below likewise stands for 0.5 / (1 -
      // 0.299), which turns the differences into Cb and Cr.
      blk[64 + i] = int16_t(2 * Hi(s.db, 18492));
      blk[128 + i] = int16_t(2 * Hi(s.dr, 23372));
    }
  }
}

template <int kBpp>
void Rgb422Simd(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = rows[y];
    for (int j = 0; j < 8; ++j, p += 2 * kBpp) {
      const Simd a = SimdPixel(p), b = SimdPixel(p + kBpp);
      const int x = 2 * j;
      blk[(x >> 3) * 64 + y * 8 + (x & 7)] = a.y;
      blk[(x >> 3) * 64 + y * 8 + (x & 7) + 1] = b.y;
      // Without the doubling of the 4:4:4 form each term is half a pixel's chroma, so the two add
      // up to the mean of the pair.
      blk[128 + y * 8 + j] = Sat16(Hi(a.db, 18492) + Hi(b.db, 18492));
      blk[192 + y * 8 + j] = Sat16(Hi(a.dr, 23372) + Hi(b.dr, 23372));
    }
  }
}

template <int kBpp>
void Rgb420Simd(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  int16_t* blk = static_cast<int16_t*>(out);
  for (int y = 0; y < 16; ++y) {
    const uint8_t* p = rows[y];
    int16_t* yb = blk + ((y >> 3) * 2) * 64 + (y & 7) * 8;
    int16_t* cb = blk + 256 + (y >> 1) * 8;
    int16_t* cr = blk + 320 + (y >> 1) * 8;
    for (int j = 0; j < 8; ++j, p += 2 * kBpp) {
      const Simd a = SimdPixel(p), b = SimdPixel(p + kBpp);
      const int x = 2 * j;
      yb[(x >> 3) * 64 + (x & 7)] = a.y;
      yb[(x >> 3) * 64 + (x & 7) + 1] = b.y;
      // 9246 and 11686 are half the 4:2:2 factors, giving a quarter of the chroma per pixel.
      const int16_t sb = Sat16(Hi(a.db, 9246) + Hi(b.db, 9246));
      const int16_t sr = Sat16(Hi(a.dr, 11686) + Hi(b.dr, 11686));
      // The even row stores and the odd row adds, which saves clearing the chroma blocks but
      // relies on the rows being visited in ascending order.
      if ((y & 1) == 0) {
        cb[j] = sb;
        cr[j] = sr;
      } else {
        cb[j] = int16_t(cb[j] + sb);
        cr[j] = int16_t(cr[j] + sr);
      }
    }
  }
}

// ---- packed YUV: the source's Y, U, V taken as Y, Cb, Cr ----
// Byte offsets inside a pixel pair.
struct Yuy2Layout {
  static constexpr int kY0 = 0, kU = 1, kY1 = 2, kV = 3;
};
struct UyvyLayout {
  static constexpr int kU = 0, kY0 = 1, kV = 2, kY1 = 3;
};

// The source already has one U and one V per pixel pair, so they are copied to the chroma blocks
// without averaging.
template <typename Sample, typename L>
void Yuv422(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  Sample* blk = static_cast<Sample*>(out);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = rows[y];
    for (int j = 0; j < 8; ++j, p += 4) {
      const int x = 2 * j;
      Sample* yb = blk + (x >> 3) * 64 + y * 8 + (x & 7);
      yb[0] = Sample(Level8(p[L::kY0]));
      yb[1] = Sample(Level8(p[L::kY1]));
      blk[128 + y * 8 + j] = Sample(Level8(p[L::kU]));
      blk[192 + y * 8 + j] = Sample(Level8(p[L::kV]));
    }
  }
}

// The MCU is 8 pixels wide here, which is four pairs; both pixels of a pair get the same U and V.
template <typename Sample, typename L>
void Yuv444(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  Sample* blk = static_cast<Sample*>(out);
  for (int y = 0; y < 8; ++y) {
    const uint8_t* p = rows[y];
    for (int j = 0; j < 4; ++j, p += 4) {
      const int i = y * 8 + 2 * j;
      blk[i] = Sample(Level8(p[L::kY0]));
      blk[i + 1] = Sample(Level8(p[L::kY1]));
      blk[64 + i] = blk[64 + i + 1] = Sample(Level8(p[L::kU]));
      blk[128 + i] = blk[128 + i + 1] = Sample(Level8(p[L::kV]));
    }
  }
}

template <typename Sample, typename L>
void Yuv420(const StillEncoderState&, const uint8_t* const* rows, void* out) {
  Sample* blk = static_cast<Sample*>(out);
  for (int y = 0; y < 16; ++y) {
    const uint8_t* p = rows[y];
    Sample* yb = blk + ((y >> 3) * 2) * 64 + (y & 7) * 8;
    for (int j = 0; j < 8; ++j, p += 4) {
      const int x = 2 * j;
      yb[(x >> 3) * 64 + (x & 7)] = Sample(Level8(p[L::kY0]));
      yb[(x >> 3) * 64 + (x & 7) + 1] = Sample(Level8(p[L::kY1]));
    }
  }
  // Chroma takes a second pass because each output row needs two source rows at once; horizontally
  // the source is already halved.
  for (int k = 0; k < 8; ++k) {
    const uint8_t* a = rows[2 * k];
    const uint8_t* b = rows[2 * k + 1];
    for (int j = 0; j < 8; ++j) {
      // Mean of the two level-shifted values with its half kept: 200 and 101 give 45 x 64 = 2880,
      // which is 22.5 x 128.
      blk[256 + k * 8 + j] = Sample((a[4 * j + L::kU] + b[4 * j + L::kU] - 256) * 64);
      blk[320 + k * 8 + j] = Sample((a[4 * j + L::kV] + b[4 * j + L::kV] - 256) * 64);
    }
  }
}

template <typename Sample, typename L>
ConvertRowsToYCbCrFn YuvConverter(int mode) {
  switch (mode) {
    case kMode422:
      return &Yuv422<Sample, L>;
    case kMode444:
      return &Yuv444<Sample, L>;
    case kMode420:
      return &Yuv420<Sample, L>;
    default:
      return nullptr;
  }
}

template <int kBpp>
ConvertRowsToYCbCrFn PlainRgb(int mode) {
  switch (mode) {
    case kMode422:
      return &Rgb422Plain<kBpp>;
    case kMode444:
      return &Rgb444Plain<kBpp>;
    case kMode420:
      return &Rgb420Plain<kBpp>;
    default:
      return nullptr;
  }
}

template <int kBpp>
ConvertRowsToYCbCrFn SimdRgb(int mode) {
  switch (mode) {
    case kMode422:
      return &Rgb422Simd<kBpp>;
    case kMode444:
      return &Rgb444Simd<kBpp>;
    case kMode420:
      return &Rgb420Simd<kBpp>;
    default:
      return nullptr;
  }
}

}  // namespace

// Any bpp other than 3 is taken as 4 bytes per pixel.
ConvertRowsToYCbCrFn PortableSimdRgb(int mode, int bpp) { return bpp == 3 ? SimdRgb<3>(mode) : SimdRgb<4>(mode); }

// The converter for a sampling mode (after the 12-bit grey turn), input format and SIMD level;
// null when the combination does not exist. writes16: the converter writes 16-bit samples.
ConvertRowsToYCbCrFn SelectColourConverter(int mode, int format, int simdLevel, bool* writes16,
                                           const SimdKernels* kernels) {
  *writes16 = false;
  if (mode == kModeGrey) {
    if (format != kFormatGrey8) return nullptr;
    if (simdLevel) {
      *writes16 = true;
      return &Grey8<int16_t>;
    }
    return &Grey8<int32_t>;
  }
  // writes16 stays false here at every SIMD level, so EncodeMcuRow must run PackMcuTo16 before a
  // 16-bit transform.
  if (mode == kModeGrey12) return format == kFormatGrey12 ? &Grey12Plain : nullptr;
  // Besides refusing other modes, this keeps mode - kMode422 a valid index for the kernel table
  // below.
  if (mode != kMode422 && mode != kMode444 && mode != kMode420) return nullptr;
  switch (format) {
    case kFormatBgr:
    case kFormatBgrx: {
      const int bpp = format == kFormatBgr ? 3 : 4;
      if (simdLevel) {
        *writes16 = true;
        if (kernels) return kernels->rgb[mode - kMode422][bpp - 3];
        return PortableSimdRgb(mode, bpp);
      }
      return bpp == 3 ? PlainRgb<3>(mode) : PlainRgb<4>(mode);
    }
    case kFormatYuy2:
      if (simdLevel) {
        *writes16 = true;
        // Packed YUV has no entry in the kernel table; the same template serves all levels and
        // merely changes its sample type.
        return YuvConverter<int16_t, Yuy2Layout>(mode);
      }
      return YuvConverter<int32_t, Yuy2Layout>(mode);
    case kFormatUyvy:
      if (simdLevel) {
        *writes16 = true;
        return YuvConverter<int16_t, UyvyLayout>(mode);
      }
      return YuvConverter<int32_t, UyvyLayout>(mode);
    default:
      return nullptr;
  }
}

void PackMcuTo16(void* blocks, int sampleCount) {
  uint8_t* area = static_cast<uint8_t*>(blocks);
  // In place and front to back: 32-bit sample i is read before the 16-bit writes reach it.
  for (int i = 0; i < sampleCount; ++i) {
    int32_t v;
    // memcpy avoids reading and writing the area through two incompatible pointer types.
    std::memcpy(&v, area + 4 * i, 4);
    const int16_t n = int16_t(v);
    std::memcpy(area + 2 * i, &n, 2);
  }
}

}  // namespace zrstill
