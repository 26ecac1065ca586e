// Quality mapping, table scaling and the quantiser's multipliers.
#include <gtest/gtest.h>

#include <algorithm>

#include "still_internal.h"

using namespace zrstill;

namespace {

// These tests pin the arithmetic between a caller's quality number and the multipliers of the
// quantiser. MapStillQuality turns type, bit depth and quality into a factor, a coding mode and a
// field flag; ScaleQuantTable turns the factor into 64 steps in zig-zag order;
// BuildQuantMultipliers turns the steps into packed multiplier and threshold pairs. The mapping is
// driven by a table of these rows, and the later tests feed the output of ScaleQuantTable, or a
// made-up step table, into the next stage.
struct MapCase {
  LONG type;
  int bits;
  int quality;
  bool tall;  // picture taller than 8 rows: the field flag address is given
  int result;
  int factor;
  int mode;
  int field;
};

// CMP numbers 2 to 100 give factor quality + 6, with mode changes between 7 and 8, 48 and 49, 94
// and 95. From 101 up a tall picture switches to field mode with half the number (255 gives 127),
// a short one keeps the number. The last row has a wrong type and a wrong quality: the type error
// wins. In rows that expect an error, factor and mode are fillers.
const MapCase kMapCases[] = {
    // CMP presets, tall and short pictures
    {kTypeCmp, 24, zrmmStillQuality_PQ1, true, 0, 5, kMode444, 0},
    {kTypeCmp, 24, zrmmStillQuality_PQ2, true, 0, 5, kMode422, 0},
    {kTypeCmp, 24, zrmmStillQuality_QFS, true, 0, 15, kMode422, 0},
    {kTypeCmp, 24, zrmmStillQuality_QMS, true, 0, 30, kMode422, 0},
    {kTypeCmp, 24, zrmmStillQuality_QS, true, 0, 45, kMode420, 0},
    {kTypeCmp, 24, zrmmStillQuality_SQS, true, 0, 90, kMode420, 0},
    {kTypeCmp, 24, zrmmStillQuality_SQT, true, 0, 55, kMode422, 1},
    {kTypeCmp, 24, zrmmStillQuality_MCQ, true, 0, 93, kMode422, 1},
    {kTypeCmp, 24, zrmmStillQuality_MC, true, 0, 93, kMode422, 1},
    {kTypeCmp, 24, zrmmStillQuality_PQ1, false, 0, 5, kMode444, 0},
    {kTypeCmp, 24, zrmmStillQuality_SQT, false, 0, 110, kMode422, 0},
    {kTypeCmp, 24, zrmmStillQuality_MCQ, false, 0, 186, kMode422, 0},
    {kTypeCmp, 24, zrmmStillQuality_MC, false, 0, 186, kMode422, 0},
    // CMP numbers
    {kTypeCmp, 24, 2, true, 0, 8, kMode444, 0},
    {kTypeCmp, 24, 7, true, 0, 13, kMode444, 0},
    {kTypeCmp, 24, 8, true, 0, 14, kMode422, 0},
    {kTypeCmp, 24, 48, true, 0, 54, kMode422, 0},
    {kTypeCmp, 24, 49, true, 0, 55, kMode420, 0},
    {kTypeCmp, 24, 94, true, 0, 100, kMode420, 0},
    {kTypeCmp, 24, 95, true, 0, 101, kMode422, 0},
    {kTypeCmp, 24, 100, true, 0, 106, kMode422, 0},
    {kTypeCmp, 24, 101, true, 0, 50, kMode422, 1},
    {kTypeCmp, 24, 101, false, 0, 101, kMode422, 0},
    {kTypeCmp, 24, 255, true, 0, 127, kMode422, 1},
    {kTypeCmp, 24, 255, false, 0, 255, kMode422, 0},
    {kTypeCmp, 8, 50, true, 0, 56, kModeGrey, 0},
    {kTypeCmp, 12, zrmmStillQuality_QS, true, 0, 45, kModeGrey, 0},
    {kTypeCmp, 24, 0, true, kErrQuality, 0, 0, 0},
    {kTypeCmp, 24, 1, true, kErrQuality, 0, 0, 0},
    {kTypeCmp, 24, -10, true, kErrQuality, 0, 0, 0},
    {kTypeCmp, 24, 256, true, kErrQuality, 0, 0, 0},
    // JPEG types
    {kTypeJpeg444, 24, 2, true, 0, 2, kMode444, 0},
    {kTypeJpeg411, 32, 50, true, 0, 50, kMode420, 0},
    {kTypeJpeg422, 24, 255, true, 0, 255, kMode422, 0},
    {kTypeJpeg422, 8, 50, true, 0, 50, kModeGrey, 0},
    {kTypeJpeg411, 12, 50, false, 0, 50, kModeGrey, 0},
    {kTypeJpeg444, 8, 0, true, 0, 0, kModeLosslessGrey8, 0},
    {kTypeJpeg444, 12, 0, true, 0, 0, kModeLosslessGrey12, 0},
    {kTypeJpeg444, 16, 0, true, 0, 0, kModeLosslessGrey16, 0},
    {kTypeJpeg422, 24, 0, true, 0, 0, kModeLosslessColour, 0},
    {kTypeJpeg411, 32, 0, true, 0, 0, kModeLosslessColour, 0},
    {kTypeJpeg444, 24, 1, true, kErrQuality, 0, 0, 0},
    {kTypeJpeg444, 24, -1, true, kErrQuality, 0, 0, 0},
    {kTypeJpeg444, 24, 256, true, kErrQuality, 0, 0, 0},
    // other types
    {0, 24, 50, true, kErrType, 0, 0, 0},
    {6, 24, 50, true, kErrType, 0, 0, 0},
    {22, 24, 50, true, kErrType, 0, 0, 0},
    {24, 24, -1, true, kErrType, 0, 0, 0},
};

TEST(MapStillQuality, FactorModeAndFieldFlag) {
  for (const MapCase& c : kMapCases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << " bits " << c.bits << " quality "
                                      << c.quality << (c.tall ? " tall" : " short"));
    // The start values -1 and 7 appear in no row, so an output left unwritten shows up. q is both
    // input and output.
    int q = c.quality, mode = -1, field = 7;
    // A null field address is how a caller rules out field mode, as for pictures of at most 8
    // rows.
    const int rc = MapStillQuality(c.type, c.bits, &q, &mode, c.tall ? &field : nullptr);
    EXPECT_EQ(rc, c.result);
    if (c.tall) {
      // The flag has to be 0 after an error as well, although it started as 7.
      EXPECT_EQ(field, c.result == 0 ? c.field : 0);  // cleared first
    }
    // After an error the factor and mode carry no meaning and are not compared.
    if (rc != 0) continue;
    EXPECT_EQ(q, c.factor);
    EXPECT_EQ(mode, c.mode);
  }
}

// Entry i of the result is the base value at natural position kZigZagToNatural[i], times factor /
// 50, rounded down and at least 2.
TEST(ScaleQuantTable, ZigZagOrderScaledAndClamped) {
  uint32_t q[64];
  ASSERT_EQ(ScaleQuantTable(50, kLuminanceBase, q), 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(q[i], kLuminanceBase[kZigZagToNatural[i]]);
  EXPECT_EQ(q[2], 10u);  // natural 8: row 1, column 0
  EXPECT_EQ(q[3], 16u);  // natural 16

  ASSERT_EQ(ScaleQuantTable(25, kLuminanceBase, q), 0);
  EXPECT_EQ(q[0], 5u);
  EXPECT_EQ(q[63], 13u);  // 27 x 25 / 50 rounded down

  for (const uint8_t* base : {kLuminanceBase, kChrominanceBase}) {
    ASSERT_EQ(ScaleQuantTable(5, base, q), 0);
    for (uint32_t v : q) EXPECT_EQ(v, 2u);  // 1 and 2 both raised to 2
  }

  // The largest base value, 27, gives 27 x 255 / 50 = 137.7, cut to 137, so even the top factor
  // fits an 8-bit table entry.
  ASSERT_EQ(ScaleQuantTable(255, kLuminanceBase, q), 0);
  EXPECT_EQ(*std::max_element(q, q + 64), 137u);

  // The values just outside 1 to 255 return an error; 0 is the quality that selects lossless
  // coding, which has no table.
  EXPECT_EQ(ScaleQuantTable(0, kLuminanceBase, q), kErrFactor);
  EXPECT_EQ(ScaleQuantTable(256, kLuminanceBase, q), kErrFactor);
}

// The loop alone would also pass with the two tables swapped; the single entries fix which is
// which. Natural 8 is row 1, column 0, and comes third in the scan.
TEST(ZigZag, TablesAreInverse) {
  for (int i = 0; i < 64; ++i) EXPECT_EQ(kNaturalToZigZag[kZigZagToNatural[i]], i);
  EXPECT_EQ(kNaturalToZigZag[1], 1);
  EXPECT_EQ(kNaturalToZigZag[8], 2);
  EXPECT_EQ(kZigZagToNatural[4], 9);
}

// A pair holds the multiplier in the high 16 bits and the threshold 16384 / multiplier in the low
// ones. For DC with step 10, 1024 / 10 gives 102 and 16384 / 102 gives 160: 160 x 102 = 16320 is
// still below 16384, half of 32768, while 161 x 102 is above it.
TEST(BuildQuantMultipliers, ThresholdsAndMultipliers) {
  uint32_t q[64];
  ASSERT_EQ(ScaleQuantTable(50, kLuminanceBase, q), 0);
  QuantMultipliers m{};
  BuildQuantMultipliers(q, 0, &m);
  // DC, Q = 10: t1 15000, t2 1024, m 102, threshold 160
  EXPECT_EQ(m.pairs[0], (102u << 16) | 160u);
  // (0, 1), Q = 10: t1 20805, t2 5681, m 568, threshold 28
  EXPECT_EQ(m.pairs[1], (568u << 16) | 28u);

  // Baseline DC step 16 gives the multiplier 64.
  uint32_t sixteen[64];
  // 1024 / 16 divides evenly, so this entry has no rounding in either half: 64 and 256.
  std::fill(sixteen, sixteen + 64, 16u);
  BuildQuantMultipliers(sixteen, 0, &m);
  EXPECT_EQ(m.pairs[0] >> 16, 64u);
  EXPECT_EQ(m.pairs[0] & 0xFFFF, 16384u / 64u);
}

TEST(BuildQuantMultipliers, SimdTableIsTransposedWithZigZagMultipliers) {
  // A table that is not symmetric, so that the transposition shows.
  uint32_t q[64];
  // Steps run from 2 to 191 in zig-zag order: natural position 1 gets 5 and position 8 gets 8.
  for (int i = 0; i < 64; ++i) q[i] = 2 + uint32_t(i) * 3;
  QuantMultipliers plain{}, simd{};
  BuildQuantMultipliers(q, 0, &plain);
  // Level 2 asks for the SIMD layout, level 0 for the plain one in natural order.
  BuildQuantMultipliers(q, 2, &simd);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_EQ(simd.pairs[r * 8 + c], plain.pairs[c * 8 + r]);
  }
  for (int i = 0; i < 64; ++i) {
    // zz16 repeats the multipliers without thresholds, in zig-zag order and not transposed.
    EXPECT_EQ(uint32_t(simd.zz16[i]), plain.pairs[kZigZagToNatural[i]] >> 16) << i;
  }
  // Every multiplier fits 15 bits and no threshold is below what the rounding needs.
  for (uint32_t p : plain.pairs) {
    const uint32_t mul = p >> 16;
    // Fatal on purpose: a multiplier of 0 would make the division below undefined.
    ASSERT_GT(mul, 0u);
    // Up to 32767 the multiplier stays positive as a signed 16-bit number.
    EXPECT_LE(mul, 32767u);
    EXPECT_EQ(p & 0xFFFF, 16384u / mul);
  }
}

}  // namespace
