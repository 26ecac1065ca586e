// The forward DCT and quantiser: the plain 32-bit transform and the two 16-bit transforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "still_internal.h"

using namespace zrstill;

namespace {

enum Variant { kPlain, kMmx, kSse };
const Variant kVariants[] = {kPlain, kMmx, kSse};
const char* const kVariantNames[] = {"plain", "mmx", "sse"};

// Runs one variant; the 16-bit variants take the block narrowed to 16 bits.
void RunDct(Variant v, const QuantMultipliers& m, const int32_t* block, int32_t* out, bool twelve) {
  if (v == kPlain) {
    ForwardDct(m, block, out, twelve);
    return;
  }
  alignas(32) int16_t b16[64];
  alignas(32) int16_t c16[64];
  for (int i = 0; i < 64; ++i) b16[i] = int16_t(block[i]);
  if (v == kMmx) ForwardDctMmx(m, b16, c16, twelve);
  else ForwardDctSse(m, b16, c16, twelve);
  for (int i = 0; i < 64; ++i) out[i] = c16[i];
}

// Multipliers of about 1.0 (32767 / 32768) and no threshold: the quantised output is the
// transform's output, give or take one unit.
QuantMultipliers Unity() {
  QuantMultipliers m{};
  for (int i = 0; i < 64; ++i) {
    m.pairs[i] = 32767u << 16;
    m.zz16[i] = 32767;
  }
  return m;
}

QuantMultipliers FromScaled(uint32_t value0, uint32_t rest, int simd) {
  uint32_t q[64];
  std::fill(q, q + 64, rest);
  q[0] = value0;
  QuantMultipliers m{};
  BuildQuantMultipliers(q, simd, &m);
  return m;
}

// X(r, c) w(r) w(c) / 32 of the block, by the cosine sums.
void Reference(const int32_t* block, double* out) {
  const int s[8] = {0, 2, 1, 2, 0, 2, 1, 2};
  double w[8];
  w[0] = 1;
  for (int k = 1; k < 8; ++k) w[k] = 1.0 / (std::pow(2.0, s[k]) * std::cos(k * M_PI / 16));
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      double x = 0;
      for (int y = 0; y < 8; ++y) {
        for (int xx = 0; xx < 8; ++xx) {
          x += block[y * 8 + xx] * std::cos((2 * xx + 1) * c * M_PI / 16) *
               std::cos((2 * y + 1) * r * M_PI / 16);
        }
      }
      out[r * 8 + c] = x * w[r] * w[c] / 32;
    }
  }
}

uint32_t g_seed = 12345;
int Random8() {
  g_seed = g_seed * 1103515245u + 12345u;
  return int((g_seed >> 16) & 0xFF);
}

TEST(ForwardDct, EveryVariantComputesTheScaledTransform) {
  const QuantMultipliers m = Unity();
  for (Variant v : kVariants) {
    SCOPED_TRACE(kVariantNames[v]);
    double worst = 0;
    for (int t = 0; t < 300; ++t) {
      int32_t block[64];
      const int kind = t % 3;
      for (int i = 0; i < 64; ++i) {
        int value = Random8();
        if (kind == 1) value = value < 128 ? 0 : 255;                 // extremes
        if (kind == 2) value = ((i & 7) * 32 + (i >> 3) * 3) & 255;  // ramp
        block[i] = (value - 128) * 128;
      }
      double ref[64];
      Reference(block, ref);
      int32_t out[64];
      RunDct(v, m, block, out, false);
      for (int k = 0; k < 64; ++k) {
        const int zz = kNaturalToZigZag[k];
        worst = std::max(worst, std::abs(out[zz] - ref[k]));
      }
    }
    // Rounding of the fixed-point network: a few units on a scale of 32768.
    EXPECT_LT(worst, 8.0);
  }
}

TEST(ForwardDct, WhiteBlockGivesOnlyTheDc) {
  int32_t white[64];
  std::fill(white, white + 64, 16256);
  const QuantMultipliers unity = Unity();
  for (Variant v : kVariants) {
    SCOPED_TRACE(kVariantNames[v]);
    // DC 32512 (as 32512 x 32767 / 32768 rounded), nothing else
    int32_t out[64];
    RunDct(v, unity, white, out, false);
    EXPECT_EQ(out[0], 32511);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(out[i], 0) << i;
    // With the baseline luminance DC step 16 (multiplier 64) the quantised DC is 64.
    const QuantMultipliers m = FromScaled(16, 16, v == kPlain ? 0 : 2);
    RunDct(v, m, white, out, false);
    EXPECT_EQ(out[0], 64);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(out[i], 0) << i;
  }
}

TEST(ForwardDct, ZeroBlockGivesZeros) {
  int32_t zero[64] = {};
  const QuantMultipliers m = FromScaled(2, 2, 0);
  for (Variant v : kVariants) {
    for (bool twelve : {false, true}) {
      int32_t out[64];
      RunDct(v, m, zero, out, twelve);
      for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 0);
    }
  }
}

// Extreme patterns (each cosine's sign pattern at full swing) stay inside 16 bits: the 16-bit
// variants agree with the 32-bit one to a few units.
TEST(ForwardDct, SixteenBitVariantsDoNotWrapOnExtremePatterns) {
  const QuantMultipliers m = Unity();
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      for (int sign : {1, -1}) {
        int32_t block[64];
        for (int y = 0; y < 8; ++y) {
          for (int x = 0; x < 8; ++x) {
            const double b = std::cos((2 * x + 1) * c * M_PI / 16) * std::cos((2 * y + 1) * r * M_PI / 16);
            block[y * 8 + x] = sign * b >= 0 ? 16256 : -16384;
          }
        }
        int32_t plain[64], mmx[64], sse[64];
        RunDct(kPlain, m, block, plain, false);
        RunDct(kMmx, m, block, mmx, false);
        RunDct(kSse, m, block, sse, false);
        for (int i = 0; i < 64; ++i) {
          EXPECT_NEAR(mmx[i], plain[i], 8) << r << "," << c << " coefficient " << i;
          EXPECT_NEAR(sse[i], plain[i], 8) << r << "," << c << " coefficient " << i;
        }
      }
    }
  }
}

TEST(QuantizeBlock, RoundsHalfUpAndUsesTheThreshold) {
  struct Case {
    int32_t x;
    uint32_t mul;
    int32_t expected;
  };
  // x m = -16384 -> 0, -16385 -> -1, 16383 -> 0, 16384 -> 1
  const Case cases[] = {{-1, 16384, 0}, {-16385, 1, -1}, {16383, 1, 0}, {16384, 1, 1},
                        {-2, 16384, -1}, {3, 16384, 2}, {32512, 64, 64}};
  for (const Case& c : cases) {
    QuantMultipliers m{};
    for (auto& p : m.pairs) p = (c.mul << 16) | (16384u / c.mul);
    int32_t work[64] = {};
    work[0] = c.x;
    int32_t out[64];
    QuantizeBlock(work, m, out);
    EXPECT_EQ(out[0], c.expected) << c.x << " x " << c.mul;
  }
}

TEST(QuantizeBlock, ScattersToZigZagPositions) {
  QuantMultipliers m{};
  for (auto& p : m.pairs) p = (32767u << 16) | 0u;
  int32_t work[64] = {};
  work[1] = 1000;  // row 0, column 1 -> zig-zag 1
  work[8] = 2000;  // row 1, column 0 -> zig-zag 2
  work[63] = 3000;
  int32_t out[64];
  QuantizeBlock(work, m, out);
  EXPECT_EQ(out[1], 1000);
  EXPECT_EQ(out[2], 2000);
  EXPECT_EQ(out[63], 3000);
  EXPECT_EQ(out[0], 0);
}

TEST(QuantizeBlock12, ShiftsByElevenWithoutThreshold) {
  QuantMultipliers m{};
  for (auto& p : m.pairs) p = (1024u << 16) | 16u;  // the threshold 16 must not apply
  int32_t work[64] = {};
  work[0] = 1;     // 1 x 1024 -> 1
  work[1] = -1;    // -1024 + 1024 -> 0
  work[8] = 3;     // 3072 -> 2 (rounded half up)
  int32_t out[64];
  QuantizeBlock12(work, m, out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 2);
}

// The fused quantiser of the 16-bit variants: a flat block of x gives the DC 2x exactly, so
// the DC products can be placed on the rounding edges.
TEST(ForwardDct16, FusedQuantiserRounding) {
  struct Case {
    int32_t sample;
    int16_t mul;
    bool twelve;
    int32_t expected;
  };
  const Case cases[] = {
      {1, 8191, false, 0},    // 16382
      {1, 8192, false, 1},    // 16384
      {-1, 8192, false, 0},   // -16384
      {-1, 8193, false, -1},  // -16386
      {1, 512, true, 1},      // 1024 with the twelve-bit flag
      {-1, 512, true, 0},     // -1024
  };
  for (Variant v : {kMmx, kSse}) {
    for (const Case& c : cases) {
      QuantMultipliers m{};
      m.zz16[0] = c.mul;
      int32_t block[64];
      std::fill(block, block + 64, c.sample);
      int32_t out[64];
      RunDct(v, m, block, out, c.twelve);
      EXPECT_EQ(out[0], c.expected) << kVariantNames[v] << " sample " << c.sample << " x " << c.mul;
    }
  }
}

// The twelve-bit flag makes the coefficients 16 times larger.
TEST(ForwardDct, TwelveBitScale) {
  uint32_t q[64];
  ASSERT_EQ(ScaleQuantTable(50, kLuminanceBase, q), 0);
  for (Variant v : kVariants) {
    QuantMultipliers m{};
    BuildQuantMultipliers(q, v == kPlain ? 0 : 2, &m);
    int32_t block[64];
    for (int i = 0; i < 64; ++i) block[i] = ((i * 37) % 4096 - 2048) * 8;
    int32_t out12[64], out8[64];
    RunDct(v, m, block, out12, true);
    RunDct(v, m, block, out8, false);
    for (int i = 0; i < 64; ++i) EXPECT_NEAR(out12[i], 16 * out8[i], 9) << kVariantNames[v] << " " << i;
  }
}

}  // namespace
