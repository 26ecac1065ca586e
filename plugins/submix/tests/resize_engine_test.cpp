// The resize engine's pixel layouts in the fast and the smooth mode, each against FFmpeg's
// scaler with the nearest filter: every component of a smooth picture is scaled on its own by
// swscale (as 16-bit grey, stretched to the full range) and the engine's result, unpacked, must
// come within a PSNR of it. The phases of the components differ, so that a component written to
// another's place fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "resize_engine.h"

namespace {

// A layout: its pixel size and format code, and its components (bit width each).
struct Layout {
  const char* name;
  int bits;
  int format;
  std::vector<int> components;  // bits of each component
  double allowance = 0;         // dB less than a case asks, for the rounding of narrow components
};

// Component values of one pixel to its bytes and back. 5-6-5 and 5-5-5 hold the first component
// in the top bits; 12-bit samples go two in three bytes, the first in byte 0 and the low nibble of
// byte 1.
void PackRow(const Layout& l, const std::vector<std::vector<int>>& comps, int width, int y, uint8_t* row) {
  auto c = [&](size_t k, int x) { return comps[k][size_t(y) * size_t(width) + size_t(x)]; };
  for (int x = 0; x < width; ++x) {
    if (l.format == kResizeFormatPacked12) {
      uint8_t* q = row + size_t(x / 2) * 3;
      const int v = c(0, x);
      if (x & 1) {
        q[1] = uint8_t((q[1] & 0x0F) | (v & 0x0F) << 4);
        q[2] = uint8_t(v >> 4);
      } else {
        q[0] = uint8_t(v);
        q[1] = uint8_t(v >> 8);
      }
    } else if (l.bits == 16) {
      int v = 0;
      if (l.components.size() == 1)
        v = c(0, x);
      else if (l.components[1] == 6)
        v = c(0, x) << 11 | c(1, x) << 5 | c(2, x);
      else
        v = c(0, x) << 10 | c(1, x) << 5 | c(2, x);
      row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8);
    } else {
      for (size_t k = 0; k < l.components.size(); ++k) row[size_t(x) * l.components.size() + k] = uint8_t(c(k, x));
    }
  }
}

void UnpackRow(const Layout& l, const uint8_t* row, int width, int y, std::vector<std::vector<int>>& comps) {
  auto put = [&](size_t k, int x, int v) { comps[k][size_t(y) * size_t(width) + size_t(x)] = v; };
  for (int x = 0; x < width; ++x) {
    if (l.format == kResizeFormatPacked12) {
      const uint8_t* q = row + size_t(x / 2) * 3;
      put(0, x, (x & 1) ? (q[1] >> 4 | q[2] << 4) : (q[0] | (q[1] & 0x0F) << 8));
    } else if (l.bits == 16) {
      const int v = row[2 * x] | row[2 * x + 1] << 8;
      if (l.components.size() == 1) {
        put(0, x, v);
      } else if (l.components[1] == 6) {
        put(0, x, v >> 11), put(1, x, (v >> 5) & 63), put(2, x, v & 31);
      } else {
        put(0, x, (v >> 10) & 31), put(1, x, (v >> 5) & 31), put(2, x, v & 31);
      }
    } else {
      for (size_t k = 0; k < l.components.size(); ++k) put(k, x, row[size_t(x) * l.components.size() + k]);
    }
  }
}

size_t RowBytes(const Layout& l, int width) {
  return l.format == kResizeFormatPacked12 ? (size_t(width) * 3 + 1) / 2 : size_t(width) * size_t((l.bits + 7) / 8);
}

// One component plane scaled by swscale as 16-bit grey stretched from 0..peak to 0..65535.
std::vector<int> Reference(const std::vector<int>& plane, int peak, int sw, int sh, int dw, int dh, int flags) {
  std::vector<uint16_t> in(plane.size()), out(size_t(dw) * size_t(dh));
  for (size_t i = 0; i < plane.size(); ++i) in[i] = uint16_t((int64_t(plane[i]) * 65535 + peak / 2) / peak);
  SwsContext* sws =
      sws_getContext(sw, sh, AV_PIX_FMT_GRAY16LE, dw, dh, AV_PIX_FMT_GRAY16LE, flags | SWS_ACCURATE_RND, nullptr,
                     nullptr, nullptr);
  EXPECT_NE(nullptr, sws);
  if (!sws) return {};
  const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(in.data())};
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.data())};
  const int srcStride[4] = {sw * 2}, dstStride[4] = {dw * 2};
  sws_scale(sws, src, srcStride, 0, sh, dst, dstStride);
  sws_freeContext(sws);
  std::vector<int> result(out.size());
  for (size_t i = 0; i < out.size(); ++i) result[i] = int((int64_t(out[i]) * peak + 32767) / 65535);
  return result;
}

struct Case {
  const char* what;
  int sw, sh, dw, dh;
  int mode;
  int flags;           // the swscale filter of the reference
  double minimumPsnr;  // dB
};

// The PSNR of the engine's result against the reference over every component, each against its
// own peak.
double ResizedPsnr(const Layout& l, const Case& k) {
  const size_t nc = l.components.size();
  // A smooth picture, its components out of phase.
  std::vector<std::vector<int>> src(nc, std::vector<int>(size_t(k.sw) * size_t(k.sh)));
  for (size_t c = 0; c < nc; ++c) {
    const int peak = (1 << l.components[c]) - 1;
    for (int y = 0; y < k.sh; ++y)
      for (int x = 0; x < k.sw; ++x) {
        const double u = double(x) / k.sw, v = double(y) / k.sh, phase = 2.1 * double(c);
        const double f = 0.5 + 0.22 * std::sin(16.0 * u + phase) + 0.2 * std::cos(13.0 * v + 0.7 * phase);
        src[c][size_t(y) * size_t(k.sw) + size_t(x)] = int(std::lround(f * peak));
      }
  }
  // Rows with a few bytes of padding, as strides may have.
  const int srcStride = int(RowBytes(l, k.sw)) + 6, dstStride = int(RowBytes(l, k.dw)) + 10;
  std::vector<uint8_t> in(size_t(srcStride) * size_t(k.sh), 0), out(size_t(dstStride) * size_t(k.dh), 0xCD);
  for (int y = 0; y < k.sh; ++y) PackRow(l, src, k.sw, y, in.data() + size_t(y) * size_t(srcStride));
  ResizeContext* ctx = nullptr;
  const int built = CreateResizeContext(&ctx, k.dw, k.dh, l.bits, k.sw, k.sh, srcStride, dstStride, l.format, k.mode);
  EXPECT_EQ(1, built);
  const int resized = built == 1 ? ResizeFrame(out.data(), in.data(), ctx) : 0;
  if (ctx) FreeResizeContext(ctx);
  EXPECT_EQ(1, resized);
  if (resized != 1) return 0;
  std::vector<std::vector<int>> got(nc, std::vector<int>(size_t(k.dw) * size_t(k.dh)));
  for (int y = 0; y < k.dh; ++y) UnpackRow(l, out.data() + size_t(y) * size_t(dstStride), k.dw, y, got);
  // The padding after each row is left alone.
  for (int y = 0; y < k.dh; ++y)
    for (size_t b = RowBytes(l, k.dw); b < size_t(dstStride); ++b)
      EXPECT_EQ(0xCD, out[size_t(y) * size_t(dstStride) + b]) << "row " << y;
  double error = 0;
  size_t samples = 0;
  for (size_t c = 0; c < nc; ++c) {
    const int peak = (1 << l.components[c]) - 1;
    const std::vector<int> ref = Reference(src[c], peak, k.sw, k.sh, k.dw, k.dh, k.flags);
    if (ref.size() != got[c].size()) return 0;
    for (size_t i = 0; i < ref.size(); ++i) {
      const double d = double(got[c][i] - ref[i]) / peak;
      error += d * d;
      ++samples;
    }
  }
  const double mse = error / double(samples);
  return mse == 0 ? 99 : 10 * std::log10(1 / mse);
}

const Layout kFastLayouts[] = {
    {"5-6-5", 16, kResizeFormatRgb565, {5, 6, 5}, 5},
    {"5-5-5", 16, kResizeFormatPacked, {5, 5, 5}, 5},
    {"5-5-5, even widths", 16, kResizeFormatEven16, {5, 5, 5}, 5},
    {"16-bit samples", 16, kResizeFormatWord16, {16}},
    {"12-bit packed samples", 12, kResizeFormatPacked12, {12}},
    {"8-bit samples", 8, kResizeFormatPacked, {8}},
    {"24-bit pixels", 24, kResizeFormatPacked, {8, 8, 8}},
    {"AYUV", 32, kResizeFormatPacked, {8, 8, 8, 8}},
};

const Layout kSmoothLayouts[] = {
    {"8-bit samples", 8, kResizeFormat8Bit, {8}},
    {"24-bit pixels", 24, kResizeFormatPacked, {8, 8, 8}},
    {"AYUV", 32, kResizeFormatPacked, {8, 8, 8, 8}},
};

// Fast: the nearest sample on a reducing axis, the mean of neighbours past the middle of an
// enlarging one; swscale's point and bilinear filters are the nearest. The bounds of both tables
// sit 1 to 3 dB under what the engine reaches.
const Case kFastCases[] = {
    {"enlarged both ways", 64, 48, 150, 110, 1, SWS_BILINEAR, 39},
    {"reduced both ways", 160, 120, 70, 50, 1, SWS_POINT, 30},
    {"wider and lower", 80, 60, 150, 40, 1, SWS_BILINEAR, 32.5},
    {"narrower and taller", 120, 40, 60, 90, 1, SWS_BILINEAR, 35.5},
};

// Smooth: linear interpolation enlarging, the mean of the covered samples reducing (area). With
// nearest samples in place of its interpolation it falls 5 to 11 dB under these bounds.
const Case kSmoothCases[] = {
    {"enlarged both ways", 64, 48, 150, 110, 2, SWS_BILINEAR, 38.5},
    {"halved and more", 160, 120, 64, 40, 2, SWS_AREA, 45},
    {"reduced by less than half", 160, 120, 110, 90, 2, SWS_AREA, 40.5},
    {"halved across, reduced by less down", 160, 120, 50, 100, 2, SWS_AREA, 39.5},
    {"wider and lower", 80, 60, 150, 40, 2, SWS_BILINEAR, 39.5},
    {"narrower and taller", 120, 40, 60, 90, 2, SWS_BILINEAR, 39.5},
};

TEST(ResizeEngineLayouts, FastModeComesNearTheScaler) {
  for (const Layout& l : kFastLayouts)
    for (const Case& k : kFastCases) {
      const bool evenOnly = l.format == kResizeFormatEven16;
      if (evenOnly && ((k.sw | k.dw) & 1)) continue;
      const double psnr = ResizedPsnr(l, k);
      EXPECT_GE(psnr, k.minimumPsnr - l.allowance) << l.name << ", " << k.what;
    }
}

TEST(ResizeEngineLayouts, SmoothModeComesNearTheScaler) {
  for (const Layout& l : kSmoothLayouts)
    for (const Case& k : kSmoothCases) {
      const double psnr = ResizedPsnr(l, k);
      EXPECT_GE(psnr, k.minimumPsnr - l.allowance) << l.name << ", " << k.what;
    }
}

TEST(ResizeEngineLayouts, FastMeansOfSixteenAndTwelveBitSamples) {
  // One row a, b enlarged to four: a, mean, b, b; 5-6-5 by component.
  struct Row {
    const char* name;
    int bits, format;
    uint16_t a, b, mean;
  } rows[] = {
      {"5-6-5", 16, kResizeFormatRgb565, uint16_t(10 << 11 | 40 << 5 | 3), uint16_t(21 << 11 | 61 << 5 | 30),
       uint16_t(15 << 11 | 50 << 5 | 16)},
      {"5-5-5", 16, kResizeFormatPacked, uint16_t(0x8000 | 10 << 10 | 20 << 5 | 3), uint16_t(21 << 10 | 31 << 5 | 30),
       uint16_t(0x8000 | 15 << 10 | 25 << 5 | 16)},
      {"16-bit samples", 16, kResizeFormatWord16, 1000, 65535, 33267},
  };
  for (const Row& r : rows) {
    const uint8_t src[4] = {uint8_t(r.a), uint8_t(r.a >> 8), uint8_t(r.b), uint8_t(r.b >> 8)};
    uint8_t dst[8] = {};
    ResizeContext* c = nullptr;
    ASSERT_EQ(1, CreateResizeContext(&c, 4, 1, r.bits, 2, 1, 4, 8, r.format, 1)) << r.name;
    ASSERT_EQ(1, ResizeFrame(dst, src, c));
    FreeResizeContext(c);
    const uint16_t want[4] = {r.a, r.mean, r.b, r.b};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(want[i], dst[2 * i] | dst[2 * i + 1] << 8) << r.name << " " << i;
  }
  // 12-bit: 0x123 and 0xABC to four samples, packed two in three bytes.
  const uint8_t packed[3] = {0x23, 0xC1, 0xAB};
  uint8_t out[6] = {};
  ResizeContext* c = nullptr;
  ASSERT_EQ(1, CreateResizeContext(&c, 4, 1, 12, 2, 1, 3, 6, kResizeFormatPacked12, 1));
  ASSERT_EQ(1, ResizeFrame(out, packed, c));
  FreeResizeContext(c);
  const int mean = (0x123 + 0xABC) >> 1;  // 0x5EF
  const uint8_t want[6] = {0x23, uint8_t(0x01 | (mean & 0xF) << 4), uint8_t(mean >> 4), 0xBC, 0xCA, 0xAB};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(want[i], out[i]) << i;
}

TEST(ResizeEngineLayouts, SmoothHalvingRoundsTheMeanOfEachBlock) {
  // 4 x 2 to 2 x 1: blocks 1 1 / 2 2 and 1 1 / 1 2 give 2 (a half rounds up) and 1.
  const uint8_t src[8] = {1, 1, 1, 1, 2, 2, 1, 2};
  uint8_t dst[2] = {};
  ResizeContext* c = nullptr;
  ASSERT_EQ(1, CreateResizeContext(&c, 2, 1, 8, 4, 2, 4, 2, kResizeFormat8Bit, 2));
  ASSERT_EQ(1, ResizeFrame(dst, src, c));
  FreeResizeContext(c);
  EXPECT_EQ(2, dst[0]);
  EXPECT_EQ(1, dst[1]);
  // Enlarging interpolates between the corners: 0 and 90 over four samples give 0, 30, 60, 90.
  const uint8_t two[2] = {0, 90};
  uint8_t four[4] = {};
  ASSERT_EQ(1, CreateResizeContext(&c, 4, 1, 8, 2, 1, 2, 4, kResizeFormat8Bit, 2));
  ASSERT_EQ(1, ResizeFrame(four, two, c));
  FreeResizeContext(c);
  EXPECT_EQ(0, four[0]);
  EXPECT_NEAR(30, four[1], 1);
  EXPECT_NEAR(60, four[2], 1);
  EXPECT_EQ(90, four[3]);
}

TEST(ResizeEngineLayouts, RefusedLayouts) {
  struct Row {
    int bits, format, mode, sw, dw;
  } rows[] = {
      {16, kResizeFormatPacked, 2, 8, 4},   // 16-bit pixels in the smooth mode
      {12, kResizeFormatPacked12, 2, 8, 4},
      {12, kResizeFormatPacked, 1, 8, 4},   // 12 bits only packed
      {16, kResizeFormatPacked12, 1, 8, 4},
      {16, kResizeFormatEven16, 1, 7, 4},   // odd width
      {16, kResizeFormatYuy2, 1, 8, 5},
  };
  for (const Row& r : rows) {
    ResizeContext* c = nullptr;
    EXPECT_EQ(-13, CreateResizeContext(&c, r.dw, 4, r.bits, r.sw, 8, 64, 64, r.format, r.mode))
        << r.bits << " " << r.format << " " << r.mode;
    uint8_t buffer[1024] = {};
    if (c) {
      EXPECT_EQ(-814, ResizeFrame(buffer, buffer, c));
    }
    FreeResizeContext(c);
  }
}

}  // namespace
