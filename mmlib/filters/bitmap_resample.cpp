// Nearest-pixel and smooth bitmap resampling.
#include "filters/bitmap_resample.h"

#include <dvdmedia.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Source positions of each destination position by integer stepping: step = src / dst and an
// accumulator that gains src % dst per position and moves one further when it reaches dst.
void StepPositions(LONG srcSize, LONG dstSize, LONG* out) {
  LONG step = srcSize / dstSize;
  LONG rem = srcSize % dstSize;
  // This holds for equal sizes. A step of 0 with a remainder of dstSize makes the accumulator
  // overflow at every position, so the source still moves on by one each time.
  if (dstSize >= srcSize && rem == 0) {
    step = 0;
    rem = dstSize;
  }
  // Position i comes out as i * srcSize / dstSize rounded down, which stays below srcSize. From 5
  // to 3, step is 1 and rem is 2, giving 0, 1, 3; from 2 to 3, step is 0 and rem is 2, giving 0,
  // 0, 1.
  LONG pos = 0, acc = 0;
  for (LONG i = 0; i < dstSize; ++i) {
    out[i] = pos;
    pos += step;
    acc += rem;
    if (acc >= dstSize) {
      ++pos;
      acc -= dstSize;
    }
  }
}

// Nibble n of a row: the high half of its byte first.
inline unsigned GetNibble(const BYTE* row, LONG n) { return (n & 1) ? row[n >> 1] & 0x0F : row[n >> 1] >> 4; }
// Only sets bits, so the row must be zeroed beforehand.
inline void OrNibble(BYTE* row, LONG n, unsigned v) { row[n >> 1] |= BYTE((n & 1) ? v : v << 4); }

// Builds one destination row by fetching, for each x, source pixel cols[x]. Rows of whole-byte
// pixels are simply overwritten; the 12, 4 and 1 bit cases assemble shared bytes with OR and
// therefore clear the row first.
void ScaleRow(const BYTE* src, BYTE* dst, const LONG* cols, LONG width, int bits) {
  switch (bits) {
    case 32: {
      auto* d = reinterpret_cast<uint32_t*>(dst);
      for (LONG x = 0; x < width; ++x) std::memcpy(d + x, src + size_t(cols[x]) * 4, 4);
      break;
    }
    case 24:
      for (LONG x = 0; x < width; ++x) {
        const BYTE* s = src + size_t(cols[x]) * 3;
        dst[3 * x] = s[0];
        dst[3 * x + 1] = s[1];
        dst[3 * x + 2] = s[2];
      }
      break;
    case 16:
      for (LONG x = 0; x < width; ++x) std::memcpy(dst + 2 * x, src + size_t(cols[x]) * 2, 2);
      break;
    case 8:
      for (LONG x = 0; x < width; ++x) dst[x] = src[cols[x]];
      break;
    // A pixel is three nibbles, so odd pixels start in the middle of a byte: pixel 1 takes nibbles
    // 3 to 5, the low half of byte 1 and all of byte 2.
    case 12:
      std::memset(dst, 0, size_t((width * 12 + 7) / 8));
      for (LONG x = 0; x < width; ++x)
        for (LONG k = 0; k < 3; ++k) OrNibble(dst, 3 * x + k, GetNibble(src, 3 * cols[x] + k));
      break;
    case 4:
      std::memset(dst, 0, size_t((width + 1) / 2));
      for (LONG x = 0; x < width; ++x) OrNibble(dst, x, GetNibble(src, cols[x]));
      break;
    case 1:
      std::memset(dst, 0, size_t((width + 7) / 8));
      for (LONG x = 0; x < width; ++x) {
        // The leftmost pixel is the highest bit: column 10 is in byte 1 under mask 0x20.
        const LONG c = cols[x];
        if (src[c >> 3] & (0x80 >> (c & 7))) dst[x >> 3] |= BYTE(0x80 >> (x & 7));
      }
      break;
  }
}

// Rounds up to whole bytes without row padding: 3 pixels of 12 bits are 36 bits, hence 5 bytes.
size_t RowBytes(LONG width, int bits) { return size_t((int64_t(width) * bits + 7) / 8); }

// -- smooth path: bytes of a pixel as independent channels --

// One row of `channels`-byte pixels from srcWidth to dstWidth.
void SmoothRow(const BYTE* src, LONG srcWidth, BYTE* dst, LONG dstWidth, int channels) {
  if (dstWidth >= srcWidth) {
    // Linear interpolation in 16.16 fixed point; the first half step repeats the first pixel.
    const int64_t step = (int64_t(srcWidth) << 16) / dstWidth;
    // Lines up pixel centres instead of left edges. From 2 to 4 pixels the step is 0.5 and the
    // positions are -0.25, 0.25, 0.75 and 1.25, which gives a, 3/4 a + 1/4 b, 1/4 a + 3/4 b, b.
    int64_t pos = step / 2 - (1 << 15);
    for (LONG x = 0; x < dstWidth; ++x, pos += step) {
      int64_t p = pos < 0 ? 0 : pos;
      LONG i = LONG(p >> 16);
      // The last pixel has no right neighbour, so it is repeated instead of reading past the row.
      if (i >= srcWidth - 1) {
        std::memcpy(dst + size_t(x) * channels, src + size_t(srcWidth - 1) * channels, size_t(channels));
        continue;
      }
      const int f = int(p & 0xFFFF);
      const BYTE* a = src + size_t(i) * channels;
      const BYTE* b = a + channels;
      for (int c = 0; c < channels; ++c) dst[size_t(x) * channels + c] = BYTE((a[c] * (65536 - f) + b[c] * f) >> 16);
    }
  } else {
    // The average of the source pixels that fall on each destination pixel.
    for (LONG x = 0; x < dstWidth; ++x) {
      // Neighbouring ranges meet without gap or overlap, as one's end is the next one's start.
      // From 5 to 2 pixels they are 0 to 1 and 2 to 4, averaging two and three pixels.
      LONG from = LONG(int64_t(x) * srcWidth / dstWidth);
      LONG to = LONG(int64_t(x + 1) * srcWidth / dstWidth);
      if (to <= from) to = from + 1;
      for (int c = 0; c < channels; ++c) {
        unsigned sum = 0;
        for (LONG i = from; i < to; ++i) sum += src[size_t(i) * channels + c];
        dst[size_t(x) * channels + c] = BYTE(sum / unsigned(to - from));
      }
    }
  }
}

// Scales rows with SmoothRow and then blends or averages the results vertically. Height picks the
// branch here and width picks it in SmoothRow, so a picture can grow one way and shrink the other.
// The buffers are allocated before anything is written, so E_OUTOFMEMORY leaves dst untouched.
HRESULT Smooth(const BYTE* src, LONG srcWidth, LONG srcHeight, LONG srcStride, BYTE* dst, LONG dstWidth,
               LONG dstHeight, LONG dstStride, int channels) {
  const size_t rowBytes = size_t(dstWidth) * channels;
  std::unique_ptr<BYTE[]> a(new (std::nothrow) BYTE[rowBytes]);
  std::unique_ptr<BYTE[]> b(new (std::nothrow) BYTE[rowBytes]);
  std::unique_ptr<unsigned[]> sums(new (std::nothrow) unsigned[rowBytes]);
  if (!a || !b || !sums) return E_OUTOFMEMORY;
  if (dstHeight >= srcHeight) {
    const int64_t step = (int64_t(srcHeight) << 16) / dstHeight;
    int64_t pos = step / 2 - (1 << 15);
    // The source rows now held, already scaled to dstWidth, in a and b; -1 means none.
    LONG haveA = -1, haveB = -1;
    for (LONG y = 0; y < dstHeight; ++y, pos += step) {
      int64_t p = pos < 0 ? 0 : pos;
      LONG i = LONG(p >> 16);
      if (i > srcHeight - 1) i = srcHeight - 1;
      const LONG j = i + 1 < srcHeight ? i + 1 : i;
      if (haveA != i) {
        // Moving down one source row turns the lower row into the upper one, so the buffers are
        // swapped instead of scaling it again. b then holds the outdated row and is marked empty.
        if (haveB == i) {
          a.swap(b);
          haveA = i;
          haveB = -1;
        } else {
          SmoothRow(src + size_t(i) * srcStride, srcWidth, a.get(), dstWidth, channels);
          haveA = i;
        }
      }
      if (haveB != j) {
        SmoothRow(src + size_t(j) * srcStride, srcWidth, b.get(), dstWidth, channels);
        haveB = j;
      }
      // On the last source row both neighbours are the same row, and the weight goes entirely to
      // a.
      const int f = i == j ? 0 : int(p & 0xFFFF);
      BYTE* d = dst + size_t(y) * dstStride;
      for (size_t k = 0; k < rowBytes; ++k) d[k] = BYTE((a[k] * (65536 - f) + b[k] * f) >> 16);
    }
  } else {
    for (LONG y = 0; y < dstHeight; ++y) {
      LONG from = LONG(int64_t(y) * srcHeight / dstHeight);
      LONG to = LONG(int64_t(y + 1) * srcHeight / dstHeight);
      if (to <= from) to = from + 1;
      std::memset(sums.get(), 0, rowBytes * sizeof(unsigned));
      // Each source row is narrowed or widened first and then summed, so the sums need only one
      // destination row of counters.
      for (LONG i = from; i < to; ++i) {
        SmoothRow(src + size_t(i) * srcStride, srcWidth, a.get(), dstWidth, channels);
        for (size_t k = 0; k < rowBytes; ++k) sums[k] += a[k];
      }
      BYTE* d = dst + size_t(y) * dstStride;
      for (size_t k = 0; k < rowBytes; ++k) d[k] = BYTE(sums[k] / unsigned(to - from));
    }
  }
  return S_OK;
}

bool Supported(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 12 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// Rounds a row up to a multiple of four bytes: 854 pixels of 24 bits need 2562 bytes and get 2564.
// Returns -1 for a negative width, a depth of zero or less, or a result too large for LONG.
LONG BitmapStride(LONG width, int bitsPerPixel) {
  if (width < 0 || bitsPerPixel <= 0) return -1;
  const int64_t stride = (int64_t(width) * bitsPerPixel + 31) / 32 * 4;
  return stride > 0x7FFFFFFF ? -1 : LONG(stride);
}

// Works out the source column and row of every destination position once, then builds the rows
// from the first to the last. A negative stride is accepted and walks backwards through memory
// from the given pointer.
HRESULT ResampleNearest(const BYTE* src, LONG srcWidth, LONG srcHeight, LONG srcStride, BYTE* dst, LONG dstWidth,
                        LONG dstHeight, LONG dstStride, int bitsPerPixel, bool yuy2) {
  if (!src || !dst) return E_POINTER;
  if (!Supported(bitsPerPixel) || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0)
    return E_INVALIDARG;
  if (yuy2) {
    // Two pixels to a 32-bit unit.
    srcWidth /= 2;
    // Halving drops the last pixel of an odd width. Treating the pair as one unit keeps its two
    // luma bytes with the chroma they share.
    dstWidth /= 2;
    bitsPerPixel = 32;
    if (srcWidth <= 0 || dstWidth <= 0) return E_INVALIDARG;
  }
  // Compares magnitudes, widened to 64 bits before negation so that the lowest LONG does not
  // overflow.
  if (size_t(srcStride < 0 ? -int64_t(srcStride) : srcStride) < RowBytes(srcWidth, bitsPerPixel) ||
      size_t(dstStride < 0 ? -int64_t(dstStride) : dstStride) < RowBytes(dstWidth, bitsPerPixel))
    return E_INVALIDARG;
  std::vector<LONG> cols, rows;
  try {
    cols.resize(size_t(dstWidth));
    rows.resize(size_t(dstHeight));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  StepPositions(srcWidth, dstWidth, cols.data());
  StepPositions(srcHeight, dstHeight, rows.data());
  const size_t rowBytes = RowBytes(dstWidth, bitsPerPixel);
  // Whole-byte pixels at the same width: every row is the source row as it stands.
  const bool sameWidth = srcWidth == dstWidth && bitsPerPixel % 8 == 0;
  for (LONG y = 0; y < dstHeight; ++y) {
    BYTE* d = dst + ptrdiff_t(y) * dstStride;
    const BYTE* s = src + ptrdiff_t(rows[size_t(y)]) * srcStride;
    // When enlarging, a repeated source row is copied from the destination row just finished. This
    // relies on rows being written in order: 540 to 1080 scales every second row and copies the
    // others.
    if (y > 0 && rows[size_t(y)] == rows[size_t(y) - 1])
      std::memcpy(d, d - dstStride, rowBytes);
    else if (sameWidth)
      std::memcpy(d, s, rowBytes);
    else
      ScaleRow(s, d, cols.data(), dstWidth, bitsPerPixel);
  }
  return S_OK;
}

// Takes depth and compression from srcHeader but the sizes from the arguments. The destination
// must hold dstHeight rows of BitmapStride(dstWidth, bits) bytes.
HRESULT ResampleBitmap(const BYTE* src, LONG srcWidth, LONG srcHeight, const BITMAPINFOHEADER* srcHeader,
                       LONG srcStride, BYTE* dst, LONG dstWidth, LONG dstHeight, int kind) {
  if (!src || !dst || !srcHeader) return E_POINTER;
  const int bits = srcHeader->biBitCount;
  // Only the sizes count: rows keep their memory order, so opposite signs do not flip the picture.
  if (srcHeight < 0) srcHeight = -srcHeight;
  if (dstHeight < 0) dstHeight = -dstHeight;
  const LONG dstStride = BitmapStride(dstWidth, bits);
  if (dstStride < 0) return E_INVALIDARG;
  const bool yuy2 = srcHeader->biCompression == MAKEFOURCC('Y', 'U', 'Y', '2');
  if (kind == RESAMPLE_SMOOTH && !yuy2) {
    // Refused outright, whereas 1, 4, 12 and 16 bits fall through to the nearest pixel.
    if (bits == 8) return E_NOTIMPL;
    if (bits == 24 || bits == 32) {
      if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return E_INVALIDARG;
      // This also turns away negative strides, which ResampleNearest would take.
      if (srcStride < LONG(RowBytes(srcWidth, bits))) return E_INVALIDARG;
      return Smooth(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, bits / 8);
    }
    // Other depths take the nearest pixel.
  }
  return ResampleNearest(src, srcWidth, srcHeight, srcStride, dst, dstWidth, dstHeight, dstStride, bits, yuy2);
}

// True when the declared picture ratio differs from the ratio of the pixel counts.
// Cross-multiplying avoids rounding: 720x576 at 4:3 compares 2304 with 2160 and is true, 1920x1080
// at 16:9 compares 17280 with 17280 and is false.
bool HasPictureAspect(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_VideoInfo2 || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER2)) return false;
  const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
  const uint64_t width = uint64_t(std::abs(int64_t(v->bmiHeader.biWidth)));
  const uint64_t height = uint64_t(std::abs(int64_t(v->bmiHeader.biHeight)));
  return v->dwPictAspectRatioX && v->dwPictAspectRatioY && width && height &&
         v->dwPictAspectRatioX * height != v->dwPictAspectRatioY * width;
}

// Starts from the absolute pixel sizes and replaces them with the declared ratio only if both of
// its parts are nonzero and fit in 31 bits. The pair is not reduced, so 1920:1080 and 16:9 are
// both possible results for the same shape.
void PictureShape(const AM_MEDIA_TYPE& mt, LONG width, LONG height, int64_t* x, int64_t* y) {
  *x = width < 0 ? -int64_t(width) : width;
  *y = height < 0 ? -int64_t(height) : height;
  if (mt.formattype != FORMAT_VideoInfo2 || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER2)) return;
  const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
  if (!v->dwPictAspectRatioX || !v->dwPictAspectRatioY || v->dwPictAspectRatioX > 0x7FFFFFFF ||
      v->dwPictAspectRatioY > 0x7FFFFFFF)
    return;
  *x = v->dwPictAspectRatioX;
  *y = v->dwPictAspectRatioY;
}
