// The resize engine's smooth mode: linear interpolation along an enlarging axis, the mean of the
// covered source samples along a reducing one. Weights are fractions of 1024; every product of a
// sample and a weight is looked up in a table made when the context is built.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "resize_context.h"
#include "resize_engine.h"

namespace {

// Interpolation along n source samples to m destination samples: source sample k sits at
// P(k) = k * step, step = (m - 1) / (n - 1), the last one at m - 1; destination sample i between
// P(k - 1) and P(k) takes the left one plus (right - left) * w >> 10, w = (i - P(k - 1)) * 1024 / step.
void BuildInterpolation(int n, int m, SmoothAxis& axis) {
  axis.kind = SmoothAxis::Kind::Interpolate;
  axis.left.assign(size_t(m), 0);
  axis.increments.assign(size_t(m) * 511, 0);
  const double step = n == 1 ? 1.0 : double(m - 1) / double(n - 1);
  std::vector<double> position(static_cast<size_t>(n));
  double p = 0;
  for (int k = 0; k < n; ++k, p += step) position[size_t(k)] = p;
  if (n > 1) position[size_t(n - 1)] = m - 1;
  int k = 1;
  for (int i = 0; i < m; ++i) {
    int w = 0, left = 0;
    if (n > 1) {
      while (k < n - 1 && position[size_t(k)] < i) ++k;
      left = k - 1;
      w = std::clamp(int((i - position[size_t(left)]) * 1024 / step), 0, 1024);
    }
    axis.left[size_t(i)] = left;
    int16_t* t = &axis.increments[size_t(i) * 511 + 255];
    for (int d = 0; d <= 255; ++d) {
      t[d] = int16_t(d * w >> 10);
      t[-d] = int16_t(-t[d]);
    }
  }
}

// Reduction by 2 or more: destination sample k covers the source samples up to
// (k + 1) * n / m - 1, the last one up to n - 1.
void BuildSpans(int n, int m, SmoothAxis& axis) {
  axis.kind = SmoothAxis::Kind::Spans;
  axis.first.assign(size_t(m), 0);
  axis.last.assign(size_t(m), 0);
  int next = 0;
  for (int k = 0; k < m; ++k) {
    const int end = k == m - 1 ? n - 1 : int((int64_t(k) + 1) * n / m - 1);
    axis.first[size_t(k)] = next;
    axis.last[size_t(k)] = std::max(end, next);
    next = axis.last[size_t(k)] + 1;
  }
}

// Reduction by less than 2: each source sample is m / n destination samples wide; destination
// sample k sums the covered part of each source sample it meets, weighted by that part x 1024.
void BuildFractions(int n, int m, SmoothAxis& axis) {
  axis.kind = SmoothAxis::Kind::Fractions;
  constexpr int kParts = SmoothAxis::kParts;
  axis.fractionFirst.assign(size_t(m), 0);
  axis.fractionCount.assign(size_t(m), 0);
  axis.products.assign(size_t(m) * kParts * 256, 0);
  const double width = double(m) / double(n);
  // A source sample's edge in destination units; within 1/10,000 of a whole sample it is one.
  auto edge = [&](int s) {
    const double e = s * width;
    const double whole = std::round(e);
    return std::abs(e - whole) < 1e-4 ? whole : e;
  };
  for (int k = 0; k < m; ++k) {
    const int first = int(int64_t(k) * n / m);
    axis.fractionFirst[size_t(k)] = first;
    int parts = 0;
    for (int s = first; s < n && parts < kParts && edge(s) < k + 1; ++s) {
      const double covered = std::min<double>(k + 1, edge(s + 1)) - std::max<double>(k, edge(s));
      const int w = std::clamp(int(covered * 1024), 0, 1024);
      uint16_t* t = &axis.products[(size_t(k) * kParts + size_t(parts)) * 256];
      for (int v = 0; v < 256; ++v) t[v] = uint16_t(v * w >> 10);
      ++parts;
    }
    axis.fractionCount[size_t(k)] = uint8_t(parts);
  }
}

void BuildReduction(int n, int m, SmoothAxis& axis) {
  if (n >= 2 * m)
    BuildSpans(n, m, axis);
  else
    BuildFractions(n, m, axis);
}

uint8_t RoundedMean(uint64_t sum, uint64_t count) { return uint8_t((sum * 1024 / count + 512) >> 10); }

// ---- rows ----

// A row of `in` width samples interpolated to the destination width.
void InterpolateAcross(const ResizeContext* c, const uint8_t* in, uint8_t* out) {
  const int B = c->bytes, last = c->srcWidth - 1;
  const SmoothAxis& a = c->across;
  for (int i = 0; i < c->dstWidth; ++i) {
    const int l = a.left[size_t(i)], r = std::min(l + 1, last);
    const int16_t* t = &a.increments[size_t(i) * 511 + 255];
    const uint8_t* p = in + size_t(l) * B;
    const uint8_t* q = in + size_t(r) * B;
    uint8_t* o = out + size_t(i) * B;
    for (int k = 0; k < B; ++k) o[k] = uint8_t(p[k] + t[q[k] - p[k]]);
  }
}

// Destination row j interpolated between two rows of destination width.
void InterpolateDown(const ResizeContext* c, int j, const uint8_t* top, const uint8_t* bottom, uint8_t* out) {
  const int16_t* t = &c->down.increments[size_t(j) * 511 + 255];
  const size_t bytes = size_t(c->dstWidth) * size_t(c->bytes);
  for (size_t k = 0; k < bytes; ++k) out[k] = uint8_t(top[k] + t[bottom[k] - top[k]]);
}

// Adds, for each destination column of a reducing axis, the sum of its span (Spans) to `sums`.
void AddSpansAcross(const ResizeContext* c, const uint8_t* in, uint32_t* sums) {
  const int B = c->bytes;
  for (int i = 0; i < c->dstWidth; ++i) {
    uint32_t* o = sums + size_t(i) * B;
    for (int s = c->across.first[size_t(i)]; s <= c->across.last[size_t(i)]; ++s)
      for (int k = 0; k < B; ++k) o[k] += in[size_t(s) * B + size_t(k)];
  }
}

// A source row reduced across to the destination width.
void ReduceAcross(const ResizeContext* c, const uint8_t* in, uint8_t* out, uint32_t* sums) {
  const int B = c->bytes;
  const SmoothAxis& a = c->across;
  if (a.kind == SmoothAxis::Kind::Spans) {
    std::fill(sums, sums + size_t(c->dstWidth) * B, 0u);
    AddSpansAcross(c, in, sums);
    for (int i = 0; i < c->dstWidth; ++i) {
      const uint64_t count = uint64_t(a.last[size_t(i)] - a.first[size_t(i)] + 1);
      for (int k = 0; k < B; ++k) out[size_t(i) * B + k] = RoundedMean(sums[size_t(i) * B + k], count);
    }
    return;
  }
  for (int i = 0; i < c->dstWidth; ++i) {
    uint8_t* o = out + size_t(i) * B;
    const int first = a.fractionFirst[size_t(i)];
    for (int k = 0; k < B; ++k) {
      unsigned v = 0;
      for (int p = 0; p < a.fractionCount[size_t(i)]; ++p)
        v += a.products[(size_t(i) * SmoothAxis::kParts + size_t(p)) * 256 + in[size_t(first + p) * B + size_t(k)]];
      o[k] = uint8_t(std::min(v, 255u));
    }
  }
}

// Destination row j of a reducing vertical axis from rows of `bytes` bytes that `row` makes
// (row(r) answers source row r as it is to be averaged).
template <class Row>
void ReduceDown(const ResizeContext* c, int j, size_t bytes, Row row, uint8_t* out, uint32_t* sums) {
  const SmoothAxis& d = c->down;
  std::fill(sums, sums + bytes, 0u);
  if (d.kind == SmoothAxis::Kind::Spans) {
    for (int r = d.first[size_t(j)]; r <= d.last[size_t(j)]; ++r) {
      const uint8_t* in = row(r);
      for (size_t k = 0; k < bytes; ++k) sums[k] += in[k];
    }
    const uint64_t count = uint64_t(d.last[size_t(j)] - d.first[size_t(j)] + 1);
    for (size_t k = 0; k < bytes; ++k) out[k] = RoundedMean(sums[k], count);
    return;
  }
  const int first = d.fractionFirst[size_t(j)];
  for (int p = 0; p < d.fractionCount[size_t(j)]; ++p) {
    const uint16_t* t = &d.products[(size_t(j) * SmoothAxis::kParts + size_t(p)) * 256];
    const uint8_t* in = row(first + p);
    for (size_t k = 0; k < bytes; ++k) sums[k] += t[in[k]];
  }
  for (size_t k = 0; k < bytes; ++k) out[k] = uint8_t(std::min(sums[k], 255u));
}

}  // namespace

int BuildSmooth(ResizeContext* c) {
  if (c->bitsPerPixel != 8 && c->bitsPerPixel != 24 && c->bitsPerPixel != 32) return -13;
  c->bytes = c->bitsPerPixel / 8;
  ChooseAxes(c);
  try {
    if (c->enlargeAcross)
      BuildInterpolation(c->srcWidth, c->dstWidth, c->across);
    else
      BuildReduction(c->srcWidth, c->dstWidth, c->across);
    if (c->enlargeDown)
      BuildInterpolation(c->srcHeight, c->dstHeight, c->down);
    else
      BuildReduction(c->srcHeight, c->dstHeight, c->down);
    const size_t wide = size_t(std::max(c->srcWidth, c->dstWidth)) * size_t(c->bytes);
    c->smoothRowA.assign(wide, 0);
    c->smoothRowB.assign(wide, 0);
    c->sums.assign(wide * 2, 0);  // a row's sums down, and across within it
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

int SmoothResizeFrame(uint8_t* dst, const uint8_t* src, ResizeContext* c) {
  auto srcRow = [&](int r) { return src + std::ptrdiff_t(r) * c->srcStride; };
  auto dstRow = [&](int r) { return dst + std::ptrdiff_t(r) * c->dstStride; };
  const size_t srcBytes = size_t(c->srcWidth) * size_t(c->bytes);
  const size_t dstBytes = size_t(c->dstWidth) * size_t(c->bytes);
  uint32_t* sums = c->sums.data();

  if (c->enlargeDown) {
    // Rows made across (interpolated or reduced), two at a time, interpolated down.
    auto across = [&](int r, uint8_t* out) {
      if (c->enlargeAcross)
        InterpolateAcross(c, srcRow(r), out);
      else
        ReduceAcross(c, srcRow(r), out, sums);
    };
    uint8_t* top = c->smoothRowA.data();
    uint8_t* bottom = c->smoothRowB.data();
    int topRow = -1, bottomRow = -1;
    const int last = c->srcHeight - 1;
    for (int j = 0; j < c->dstHeight; ++j) {
      const int l = c->down.left[size_t(j)], r = std::min(l + 1, last);
      if (topRow != l) {
        if (bottomRow == l) {
          std::swap(top, bottom);
          bottomRow = -1;
        } else {
          across(l, top);
        }
        topRow = l;
      }
      if (r == l) {
        std::memcpy(dstRow(j), top, dstBytes);
        continue;
      }
      if (bottomRow != r) {
        across(r, bottom);
        bottomRow = r;
      }
      InterpolateDown(c, j, top, bottom, dstRow(j));
    }
    return 1;
  }

  if (c->enlargeAcross) {
    // Source rows averaged down, then interpolated across.
    uint8_t* reduced = c->smoothRowA.data();
    for (int j = 0; j < c->dstHeight; ++j) {
      ReduceDown(c, j, srcBytes, srcRow, reduced, sums);
      InterpolateAcross(c, reduced, dstRow(j));
    }
    return 1;
  }

  if (c->across.kind == SmoothAxis::Kind::Spans && c->down.kind == SmoothAxis::Kind::Spans) {
    // Whole blocks: one mean of every covered sample.
    for (int j = 0; j < c->dstHeight; ++j) {
      std::fill(sums, sums + dstBytes, 0u);
      for (int r = c->down.first[size_t(j)]; r <= c->down.last[size_t(j)]; ++r) AddSpansAcross(c, srcRow(r), sums);
      const uint64_t rows = uint64_t(c->down.last[size_t(j)] - c->down.first[size_t(j)] + 1);
      uint8_t* out = dstRow(j);
      for (int i = 0; i < c->dstWidth; ++i) {
        const uint64_t count = rows * uint64_t(c->across.last[size_t(i)] - c->across.first[size_t(i)] + 1);
        for (int k = 0; k < c->bytes; ++k) {
          const size_t at = size_t(i) * size_t(c->bytes) + size_t(k);
          out[at] = RoundedMean(sums[at], count);
        }
      }
    }
    return 1;
  }

  // Rows reduced across, then down.
  uint8_t* reduced = c->smoothRowA.data();
  for (int j = 0; j < c->dstHeight; ++j) {
    ReduceDown(
        c, j, dstBytes,
        [&](int r) {
          ReduceAcross(c, srcRow(r), reduced, sums + dstBytes);
          return static_cast<const uint8_t*>(reduced);
        },
        dstRow(j), sums);
  }
  return 1;
}
