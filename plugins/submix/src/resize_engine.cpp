// The picture resize engine (see resize_engine.h). Everything that depends only on the sizes is
// worked out when the context is built; resizing a frame allocates nothing.
#include "resize_engine.h"

#include "resize_context.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

void ChooseAxes(ResizeContext* c) {
  // Both enlarge when the destination is at least as large both ways; across only when wider and
  // lower; down only when narrower and taller; otherwise both reduce.
  const bool wider = c->dstWidth >= c->srcWidth, taller = c->dstHeight >= c->srcHeight;
  c->enlargeAcross = (wider && taller) || (c->dstWidth > c->srcWidth);
  c->enlargeDown = (wider && taller) || (c->dstWidth < c->srcWidth && c->dstHeight > c->srcHeight);
}

namespace {

// Source index floor(i * n / m) for every i < m, by quotient and remainder stepping.
void NearestSteps(int n, int m, std::vector<int>& index) {
  const int quotient = n / m, remainder = n % m;
  int source = 0, accumulated = 0;
  for (int i = 0; i < m; ++i) {
    index[size_t(i)] = source;
    source += quotient;
    accumulated += remainder;
    if (accumulated >= m) {
      ++source;
      accumulated -= m;
    }
  }
}

// An enlarging axis of mode 1: the phase runs from 0 and is tested before it advances; from the
// first destination sample of a source interval whose phase reaches m / 2 on, the sample is the
// mean of the current and the next source sample.
void EnlargeSteps(int n, int m, std::vector<int>& index, std::vector<uint8_t>& mean) {
  int source = 0, phase = 0;
  for (int i = 0; i < m; ++i) {
    index[size_t(i)] = source;
    mean[size_t(i)] = phase >= m / 2 ? 1 : 0;
    phase += n;
    if (phase >= m) {
      source = std::min(source + 1, n - 1);
      phase -= m;
    }
  }
}

int BuildFast(ResizeContext* c) {
  const int B = (c->bitsPerPixel + 7) / 8;
  c->bytes = B;
  c->layout = FastLayout::Bytes;
  if (c->format == kResizeFormatYuy2) {
    if (c->bitsPerPixel != 16 || (c->srcWidth & 1) || (c->dstWidth & 1)) return -13;
    c->bytes = 3;
  } else if (c->format == kResizeFormatPacked12) {
    if (c->bitsPerPixel != 12) return -13;
    c->layout = FastLayout::Packed12;
  } else if (c->bitsPerPixel == 16) {
    if (c->format == kResizeFormatWord16)
      c->layout = FastLayout::Word16;
    else if (c->format == kResizeFormatRgb565)
      c->layout = FastLayout::Rgb565;
    else
      c->layout = FastLayout::Rgb555;
    if (c->format == kResizeFormatEven16 && ((c->srcWidth & 1) || (c->dstWidth & 1))) return -13;
  } else if (c->bitsPerPixel != 8 && c->bitsPerPixel != 24 && c->bitsPerPixel != 32) {
    return -13;  // pixels of whole bytes only: a row of narrower ones is shorter than the routines read
  }
  ChooseAxes(c);
  for (int j = 0; j < 511; ++j) c->average[j] = uint8_t(j >> 1);
  try {
    c->srcColumn.assign(size_t(c->dstWidth), 0);
    c->meanColumn.assign(size_t(c->dstWidth), 0);
    c->srcRow.assign(size_t(c->dstHeight), 0);
    c->meanRow.assign(size_t(c->dstHeight), 0);
    if (c->enlargeAcross)
      EnlargeSteps(c->srcWidth, c->dstWidth, c->srcColumn, c->meanColumn);
    else
      NearestSteps(c->srcWidth, c->dstWidth, c->srcColumn);
    if (c->enlargeAcross) c->meanColumn[size_t(c->dstWidth - 1)] = 0;  // the last sample is the source's
    if (c->enlargeDown)
      EnlargeSteps(c->srcHeight, c->dstHeight, c->srcRow, c->meanRow);
    else
      NearestSteps(c->srcHeight, c->dstHeight, c->srcRow);
    const size_t rowBytes = size_t(c->dstWidth) * size_t(c->bytes);
    c->row.assign(rowBytes, 0);
    if (c->enlargeDown) {
      c->rowCurrent.assign(rowBytes, 0);
      c->rowNext.assign(rowBytes, 0);
    }
    if (c->format == kResizeFormatYuy2) c->triples.assign(size_t(c->dstWidth) * 3 + size_t(c->srcWidth) * 3, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

// ---- the 16-bit and 12-bit samples of the fast mode ----

uint16_t Load16(const uint8_t* p, int i) { return uint16_t(p[2 * i] | p[2 * i + 1] << 8); }
void Store16(uint8_t* p, int i, uint16_t v) {
  p[2 * i] = uint8_t(v);
  p[2 * i + 1] = uint8_t(v >> 8);
}

// A 16-bit sample stored little-endian; the RGB layouts differ only in their mean.
struct Word16 {
  static uint16_t Get(const uint8_t* p, int i) { return Load16(p, i); }
  static void Put(uint8_t* p, int i, int, uint16_t v) { Store16(p, i, v); }
  static uint16_t Mean(const ResizeContext*, uint16_t a, uint16_t b) { return uint16_t((unsigned(a) + b) >> 1); }
};

struct Rgb565 : Word16 {
  static uint16_t Mean(const ResizeContext* c, uint16_t a, uint16_t b) {
    const uint8_t* m = c->average;
    return uint16_t(m[(a >> 11) + (b >> 11)] << 11 | m[((a >> 5) & 63) + ((b >> 5) & 63)] << 5 | m[(a & 31) + (b & 31)]);
  }
};

struct Rgb555 : Word16 {
  static uint16_t Mean(const ResizeContext* c, uint16_t a, uint16_t b) {
    const uint8_t* m = c->average;
    return uint16_t((a & 0x8000) | m[((a >> 10) & 31) + ((b >> 10) & 31)] << 10 |
                    m[((a >> 5) & 31) + ((b >> 5) & 31)] << 5 | m[(a & 31) + (b & 31)]);
  }
};

// Two samples in three bytes: the first in byte 0 and the low nibble of byte 1, the second in the
// high nibble of byte 1 and byte 2.
struct Packed12 {
  static uint16_t Get(const uint8_t* p, int i) {
    const uint8_t* q = p + size_t(i / 2) * 3;
    return (i & 1) ? uint16_t(q[1] >> 4 | q[2] << 4) : uint16_t(q[0] | (q[1] & 0x0F) << 8);
  }
  static void Put(uint8_t* p, int i, int width, uint16_t v) {
    uint8_t* q = p + size_t(i / 2) * 3;
    if (i & 1) {
      q[1] = uint8_t((q[1] & 0x0F) | (v & 0x0F) << 4);
      q[2] = uint8_t(v >> 4);
    } else {
      q[0] = uint8_t(v);
      // The last sample of an odd row owns its byte alone.
      q[1] = uint8_t((i + 1 < width ? q[1] & 0xF0 : 0) | (v >> 8));
    }
  }
  static uint16_t Mean(const ResizeContext*, uint16_t a, uint16_t b) { return uint16_t((unsigned(a) + b) >> 1); }
};

template <class L>
void SampleRow(const ResizeContext* c, const uint8_t* in, uint8_t* out) {
  const int last = c->srcWidth - 1;
  for (int i = 0; i < c->dstWidth; ++i) {
    const int s = c->srcColumn[size_t(i)];
    uint16_t v = L::Get(in, s);
    if (c->meanColumn[size_t(i)]) v = L::Mean(c, v, L::Get(in, std::min(s + 1, last)));
    L::Put(out, i, c->dstWidth, v);
  }
}

template <class L>
void SampleRowMean(const ResizeContext* c, const uint8_t* a, const uint8_t* b, uint8_t* out) {
  for (int i = 0; i < c->dstWidth; ++i) L::Put(out, i, c->dstWidth, L::Mean(c, L::Get(a, i), L::Get(b, i)));
}

// One source row resampled across into `out` (destination width x bytes).
void FastRow(const ResizeContext* c, const uint8_t* in, uint8_t* out) {
  const int B = c->bytes;
  const int last = c->srcWidth - 1;
  for (int i = 0; i < c->dstWidth; ++i) {
    const int s = c->srcColumn[size_t(i)];
    const uint8_t* a = in + size_t(s) * B;
    uint8_t* o = out + size_t(i) * B;
    if (c->meanColumn[size_t(i)]) {
      const uint8_t* b = in + size_t(std::min(s + 1, last)) * B;
      for (int k = 0; k < B; ++k) o[k] = c->average[a[k] + b[k]];
    } else {
      for (int k = 0; k < B; ++k) o[k] = a[k];
    }
  }
}

// A YUY2 row: unpacked into (U, Y, V) triples, resampled as 3-byte pixels and packed again with
// the two chroma samples of each output pair averaged.
void Yuy2Row(ResizeContext* c, const uint8_t* in, uint8_t* out) {
  uint8_t* src = c->triples.data() + size_t(c->dstWidth) * 3;
  uint8_t* dst = c->triples.data();
  for (int p = 0; p < c->srcWidth / 2; ++p) {
    const uint8_t* q = in + size_t(p) * 4;
    uint8_t* t = src + size_t(p) * 6;
    t[0] = q[1], t[1] = q[0], t[2] = q[3];
    t[3] = q[1], t[4] = q[2], t[5] = q[3];
  }
  FastRow(c, src, dst);
  for (int p = 0; p < c->dstWidth / 2; ++p) {
    const uint8_t* t = dst + size_t(p) * 6;
    uint8_t* q = out + size_t(p) * 4;
    q[0] = t[1];
    q[1] = uint8_t((t[0] + t[3]) >> 1);
    q[2] = t[4];
    q[3] = uint8_t((t[2] + t[5]) >> 1);
  }
}

size_t DstRowBytes(const ResizeContext* c) {
  if (c->format == kResizeFormatYuy2) return size_t(c->dstWidth) * 2;
  if (c->layout == FastLayout::Packed12) return (size_t(c->dstWidth) * 3 + 1) / 2;
  return size_t(c->dstWidth) * size_t(c->bytes);
}

void ConvertRow(ResizeContext* c, const uint8_t* in, uint8_t* out) {
  switch (c->layout) {
    case FastLayout::Rgb565: return SampleRow<Rgb565>(c, in, out);
    case FastLayout::Rgb555: return SampleRow<Rgb555>(c, in, out);
    case FastLayout::Word16: return SampleRow<Word16>(c, in, out);
    case FastLayout::Packed12: return SampleRow<Packed12>(c, in, out);
    case FastLayout::Bytes: break;
  }
  if (c->format == kResizeFormatYuy2)
    Yuy2Row(c, in, out);
  else
    FastRow(c, in, out);
}

// The mean of two converted rows: bytes through the table, the 16-bit and 12-bit layouts by
// their samples (the RGB ones by component).
void MeanRow(const ResizeContext* c, const uint8_t* a, const uint8_t* b, uint8_t* out, size_t bytes) {
  switch (c->layout) {
    case FastLayout::Rgb565: return SampleRowMean<Rgb565>(c, a, b, out);
    case FastLayout::Rgb555: return SampleRowMean<Rgb555>(c, a, b, out);
    case FastLayout::Word16: return SampleRowMean<Word16>(c, a, b, out);
    case FastLayout::Packed12: return SampleRowMean<Packed12>(c, a, b, out);
    case FastLayout::Bytes: break;
  }
  for (size_t k = 0; k < bytes; ++k) out[k] = c->average[a[k] + b[k]];
}

int FastResizeFrame(uint8_t* dst, const uint8_t* src, ResizeContext* c) {
  const size_t bytes = DstRowBytes(c);
  auto srcRow = [&](int r) { return src + std::ptrdiff_t(r) * c->srcStride; };
  auto dstRow = [&](int r) { return dst + std::ptrdiff_t(r) * c->dstStride; };
  if (!c->enlargeDown) {
    int previous = -1;
    for (int j = 0; j < c->dstHeight; ++j) {
      const int r = c->srcRow[size_t(j)];
      if (r == previous)
        std::memcpy(dstRow(j), dstRow(j - 1), bytes);
      else
        ConvertRow(c, srcRow(r), dstRow(j));
      previous = r;
    }
    return 1;
  }
  // Enlarging down: the current and the next source row, converted across once each.
  const int last = c->srcHeight - 1;
  uint8_t* current = c->rowCurrent.data();
  uint8_t* next = c->rowNext.data();
  int currentRow = -1, nextRow = -1;
  for (int j = 0; j < c->dstHeight; ++j) {
    const int r = c->srcRow[size_t(j)];
    if (r != currentRow) {
      if (r == nextRow) {
        std::swap(current, next);
        nextRow = -1;
      } else {
        ConvertRow(c, srcRow(r), current);
      }
      currentRow = r;
    }
    uint8_t* out = dstRow(j);
    const int following = std::min(r + 1, last);
    if (!c->meanRow[size_t(j)] || following == r) {
      std::memcpy(out, current, bytes);
      continue;
    }
    if (nextRow != following) {
      ConvertRow(c, srcRow(following), next);
      nextRow = following;
    }
    MeanRow(c, current, next, out, bytes);
  }
  return 1;
}

// Mode 0: whole pixels copied, or bits and nibbles picked out and packed again.
int NearestResizeFrame(uint8_t* dst, const uint8_t* src, ResizeContext* c) {
  const int bits = c->bitsPerPixel;
  const size_t dstRowBytes = size_t((int64_t(c->dstWidth) * bits + 7) / 8);
  int previous = -1;
  for (int j = 0; j < c->dstHeight; ++j) {
    uint8_t* out = dst + std::ptrdiff_t(j) * c->dstStride;
    const int r = c->srcRow[size_t(j)];
    if (r == previous) {
      std::memcpy(out, out - c->dstStride, dstRowBytes);
      continue;
    }
    previous = r;
    const uint8_t* in = src + std::ptrdiff_t(r) * c->srcStride;
    if (bits >= 8) {
      const int B = bits / 8;
      for (int i = 0; i < c->dstWidth; ++i)
        std::memcpy(out + size_t(i) * B, in + size_t(c->srcColumn[size_t(i)]) * B, size_t(B));
    } else if (bits == 4) {
      for (int i = 0; i < c->dstWidth; ++i) {
        const int s = c->srcColumn[size_t(i)];
        const uint8_t v = (s & 1) ? (in[s / 2] & 0x0F) : (in[s / 2] >> 4);
        uint8_t& o = out[i / 2];
        o = (i & 1) ? uint8_t((o & 0xF0) | v) : uint8_t((o & 0x0F) | (v << 4));
      }
    } else {
      std::memset(out, 0, size_t(std::abs(c->dstStride)));
      for (int i = 0; i < c->dstWidth; ++i) {
        const int s = c->srcColumn[size_t(i)];
        if (in[s / 8] & (0x80 >> (s % 8))) out[i / 8] |= uint8_t(0x80 >> (i % 8));
      }
    }
  }
  return 1;
}

int BuildNearest(ResizeContext* c) {
  const int bits = c->bitsPerPixel;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return -13;
  try {
    c->srcColumn.assign(size_t(c->dstWidth), 0);
    c->srcRow.assign(size_t(c->dstHeight), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  NearestSteps(c->srcWidth, c->dstWidth, c->srcColumn);
  NearestSteps(c->srcHeight, c->dstHeight, c->srcRow);
  return 1;
}

}  // namespace

int CreateResizeContext(ResizeContext** context, int dstWidth, int dstHeight, int bitsPerPixel, int srcWidth,
                        int srcHeight, int srcStride, int dstStride, int format, int mode) {
  if (!context) return -814;
  *context = nullptr;
  if (dstWidth <= 0 || dstHeight <= 0) return -13;
  if (srcWidth <= 0 || srcHeight <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32) return -13;
  ResizeContext* c = new (std::nothrow) ResizeContext;
  if (!c) return -1;
  c->dstWidth = dstWidth, c->dstHeight = dstHeight, c->bitsPerPixel = bitsPerPixel;
  c->srcWidth = srcWidth, c->srcHeight = srcHeight, c->srcStride = srcStride, c->dstStride = dstStride;
  c->format = format, c->mode = mode;
  *context = c;
  if (srcWidth == dstWidth && srcHeight == dstHeight) {
    c->copyOnly = true;
    c->ready = true;
    return 1;
  }
  int result = mode == 0 ? BuildNearest(c) : mode == 1 ? BuildFast(c) : mode == 2 ? BuildSmooth(c) : -13;
  if (result == 1) c->ready = true;
  return result;
}

int ResizeFrame(uint8_t* dst, const uint8_t* src, ResizeContext* c) {
  if (!dst || !src || !c) return -814;
  if (c->copyOnly) {
    if (c->srcStride > 0 && c->srcStride == c->dstStride) {
      std::memcpy(dst, src, size_t(c->srcHeight) * size_t(c->srcStride));
    } else {
      const size_t n = size_t(std::min(std::abs(c->srcStride), std::abs(c->dstStride)));
      for (int r = 0; r < c->srcHeight; ++r)
        std::memcpy(dst + std::ptrdiff_t(r) * c->dstStride, src + std::ptrdiff_t(r) * c->srcStride, n);
    }
    return 1;
  }
  if (!c->ready) return -814;
  if (c->mode == 0) return NearestResizeFrame(dst, src, c);
  if (c->mode == 1) return FastResizeFrame(dst, src, c);
  if (c->mode == 2) return SmoothResizeFrame(dst, src, c);
  return -13;
}

int FreeResizeContext(ResizeContext* context) {
  if (!context) return -814;
  delete context;
  return 1;
}
