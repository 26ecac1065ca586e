// Colour conversion of one MCU: the contribution tables, the plain (32-bit) and SIMD (16-bit)
// converters of every sampling mode and input layout, and the narrowing to 16 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "still_internal.h"

using namespace zrstill;

namespace {

// An MCU of source rows (16 x 16 pixels at most, 4 bytes each) and the block area.
struct Mcu {
  // A row of 64 bytes holds 16 pixels of 4 bytes; layouts with fewer bytes per pixel use only its
  // front.
  std::vector<std::vector<uint8_t>> rows = std::vector<std::vector<uint8_t>>(16, std::vector<uint8_t>(64));
  // Six blocks of 64 samples at 4 bytes, which is a whole 4:2:0 MCU in 32-bit form. A 16-bit
  // converter packs its samples at 2 bytes each and so fills at most the first half.
  alignas(32) uint8_t area[6 * 64 * 4] = {};
  std::unique_ptr<StillEncoderState> state = std::make_unique<StillEncoderState>();

  // Converts with the converter of mode/format/level; returns the samples as 32-bit values.
  std::vector<int32_t> Convert(int mode, int format, int simd, int blocks) {
    bool w16 = false;
    ConvertRowsToYCbCrFn conv = SelectColourConverter(mode, format, simd, &w16);
    EXPECT_NE(conv, nullptr);
    // EXPECT_NE records the failure but lets the function run on, and the ASSERT macros need a
    // void function, so a null converter has to be left here before it is called.
    if (!conv) return {};
    const uint8_t* ptrs[16];
    for (int i = 0; i < 16; ++i) ptrs[i] = rows[size_t(i)].data();
    // The pattern makes a sample that the converter fails to write read back as 0x7777 or
    // 0x77777777. Left at zero, such a gap would pass in the tests that expect zeros.
    std::memset(area, 0x77, sizeof(area));
    conv(*state, ptrs, area);
    std::vector<int32_t> out(size_t(blocks) * 64);
    for (size_t i = 0; i < out.size(); ++i) {
      if (w16) {
        // Reading through int16_t sign-extends the sample, so negative values compare equal to
        // those of the 32-bit converters.
        int16_t v;
        std::memcpy(&v, area + 2 * i, 2);
        out[i] = v;
      } else {
        std::memcpy(&out[i], area + 4 * i, 4);
      }
    }
    return out;
  }
  void FillBgr(int bpp, uint8_t b, uint8_t g, uint8_t r) {
    for (auto& row : rows) {
      for (int x = 0; x < 16; ++x) {
        row[size_t(x * bpp)] = b;
        row[size_t(x * bpp + 1)] = g;
        row[size_t(x * bpp + 2)] = r;
        // The unused fourth byte changes from pixel to pixel (0, 31, 62 and so on, modulo 256), so
        // a converter that let it into the sums would break the uniform result expected of a flat
        // picture.
        if (bpp == 4) row[size_t(x * bpp + 3)] = uint8_t(x * 31);
      }
    }
  }
};

// Luminance blocks plus one Cb and one Cr: 1 + 2 for 4:4:4, 2 + 2 for 4:2:2 and 4 + 2 for 4:2:0.
// Other modes would also get 6, so the grey tests pass their single block themselves.
int BlocksOf(int mode) { return mode == kMode444 ? 3 : (mode == kMode422 ? 4 : 6); }

TEST(YCbCrTables, EntriesAreTruncatedContributions) {
  const YCbCrEntry& r0 = YCbCrTables.t[0][0];
  const YCbCrEntry& g0 = YCbCrTables.t[1][0];
  const YCbCrEntry& b0 = YCbCrTables.t[2][0];
  // The first index is the component in the order R, G, B. For R = 0 the exact value is 0.299 x
  // -128 x 128 = -4898.8, cut to -4898.
  EXPECT_EQ(r0.y, -4898);
  EXPECT_EQ(r0.cb, 2764);
  EXPECT_EQ(r0.cr, -8192);
  EXPECT_EQ(g0.y, -9617);
  EXPECT_EQ(g0.cb, 5427);
  EXPECT_EQ(g0.cr, 6859);
  EXPECT_EQ(b0.y, -1867);
  EXPECT_EQ(b0.cb, -8192);
  EXPECT_EQ(b0.cr, 1332);
  // One row per source component R, G, B; the columns are its weights in Y, Cb and Cr.
  const long double coef[3][3] = {{0.299L, -0.168736L, 0.5L},
                                  {0.587L, -0.331264L, -0.418688L},
                                  {0.114L, 0.5L, -0.081312L}};
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      const YCbCrEntry& e = YCbCrTables.t[c][v];
      const int16_t got[3] = {e.y, e.cb, e.cr};
      EXPECT_EQ(e.zero, 0);
      for (int k = 0; k < 3; ++k) {
        const long double exact = coef[c][k] * (v - 128) * 128;
        // truncated toward zero: never further from zero, less than one away
        EXPECT_LT(std::fabs(double(exact - got[k])), 1.0) << c << " " << v << " " << k;
        // The slack covers products that are whole numbers but come out a hair off, since weights
        // such as 0.299 have no exact binary form.
        EXPECT_LE(std::fabs(double(got[k])), std::fabs(double(exact)) + 1e-6) << c << " " << v;
      }
    }
  }
  // 0.299 x (3 - 128) x 128 is exactly -4784: no floating-point rounding may lose the unit.
  EXPECT_EQ(YCbCrTables.t[0][3].y, -4784);
}

TEST(ColourConverters, BlackAndWhite) {
  struct Case {
    int simd;
    uint8_t v;
    int32_t y, cb, cr;
  };
  // The plain results are sums of three truncated entries. Black gives Y = -4898 - 9617 - 1867 =
  // -16382 rather than -16384, and Cb = 2764 + 5427 - 8192 = -1. The SIMD arithmetic rounds
  // differently, so it has its own expected values, the same at levels 1 and 2.
  const Case cases[] = {{0, 0, -16382, -1, -1}, {0, 255, 16255, 1, 1},
                        {1, 0, -16384, 0, 0},   {1, 255, 16253, 0, 2},
                        {2, 0, -16384, 0, 0},   {2, 255, 16253, 0, 2}};
  for (const Case& c : cases) {
    for (int format : {kFormatBgr, kFormatBgrx}) {
      Mcu m;
      m.FillBgr(format == kFormatBgr ? 3 : 4, c.v, c.v, c.v);
      const std::vector<int32_t> s = m.Convert(kMode444, format, c.simd, 3);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(s[size_t(i)], c.y) << "simd " << c.simd << " v " << int(c.v);
        ASSERT_EQ(s[size_t(64 + i)], c.cb) << "simd " << c.simd << " v " << int(c.v);
        ASSERT_EQ(s[size_t(128 + i)], c.cr) << "simd " << c.simd << " v " << int(c.v);
      }
    }
  }
}

TEST(ColourConverters, MidValueGivesZeroSamplesInEveryLayout) {
  for (int simd : {0, 1, 2}) {
    for (int mode : {kMode422, kMode444, kMode420}) {
      for (int format : {kFormatBgr, kFormatBgrx, kFormatYuy2, kFormatUyvy}) {
        Mcu m;
        // 128 is the zero point of B, G and R as well as of Y, U and V, so one fill suits all four
        // layouts.
        for (auto& row : m.rows) std::fill(row.begin(), row.end(), 128);
        const std::vector<int32_t> s = m.Convert(mode, format, simd, BlocksOf(mode));
        for (size_t i = 0; i < s.size(); ++i) {
          ASSERT_EQ(s[i], 0) << "simd " << simd << " mode " << mode << " format " << format;
        }
      }
    }
    Mcu grey;
    for (auto& row : grey.rows) std::fill(row.begin(), row.end(), 128);
    for (int32_t v : grey.Convert(kModeGrey, kFormatGrey8, simd, 1)) ASSERT_EQ(v, 0);
    // 12-bit: 2048 in every sample (bytes 00 08 80 per pair)
    Mcu g12;
    for (auto& row : g12.rows) {
      // Each triplet unpacks to 0x0800 & 0xFFF = 2048 and 0x8008 >> 4 = 2048. The bound leaves out
      // the 64th byte, which has no full triplet.
      for (size_t i = 0; i + 2 < row.size(); i += 3) {
        row[i] = 0x00;
        row[i + 1] = 0x08;
        row[i + 2] = 0x80;
      }
    }
    for (int32_t v : g12.Convert(kModeGrey12, kFormatGrey12, simd, 1)) ASSERT_EQ(v, 0);
  }
}

TEST(ColourConverters, Grey12UnpacksTwoSamplesFromThreeBytes) {
  Mcu m;
  for (auto& row : m.rows) std::fill(row.begin(), row.end(), 0xFF);
  // 12-bit samples are scaled by 8 where 8-bit ones are scaled by 128, so both span the same
  // range: 2048 x 8 = 128 x 128 = 16384.
  for (int32_t v : m.Convert(kModeGrey12, kFormatGrey12, 0, 1)) ASSERT_EQ(v, (4095 - 2048) * 8);
  // s0 = word at byte 0 & 0xFFF, s1 = word at byte 1 >> 4
  for (auto& row : m.rows) {
    row[0] = 0x34;
    row[1] = 0x12;  // s0 = 0x234
    row[2] = 0xAB;  // s1 = 0xAB1
  }
  const std::vector<int32_t> s = m.Convert(kModeGrey12, kFormatGrey12, 0, 1);
  EXPECT_EQ(s[0], (0x234 - 2048) * 8);
  EXPECT_EQ(s[1], (0xAB1 - 2048) * 8);
}

TEST(ColourConverters, PackedYuv420AveragesTwoRowsOfChroma) {
  for (int simd : {0, 1}) {
    for (int format : {kFormatYuy2, kFormatUyvy}) {
      Mcu m;
      // Byte offsets of U and V in the 4-byte group that two pixels share: Y0 U Y1 V for YUY2, U
      // Y0 V Y1 for UYVY.
      const int u = format == kFormatYuy2 ? 1 : 0, v = format == kFormatYuy2 ? 3 : 2;
      for (int y = 0; y < 16; ++y) {
        auto& row = m.rows[size_t(y)];
        std::fill(row.begin(), row.end(), 128);
        for (int j = 0; j < 8; ++j) {
          // U alternates between the extremes by row, so using one row alone would give -16384 or
          // 16256 instead of the mean, -64.
          row[size_t(4 * j + u)] = (y & 1) ? 255 : 0;
          row[size_t(4 * j + v)] = uint8_t(100 + y);
        }
      }
      const std::vector<int32_t> s = m.Convert(kMode420, format, simd, 6);
      for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 8; ++j) {
          EXPECT_EQ(s[size_t(256 + k * 8 + j)], -64);  // (0 + 255 - 256) x 64
          // Chroma row k comes from source rows 2k and 2k + 1. For k = 0 that is (100 + 101 - 256)
          // x 64 = -3520. Cb is block 4, from sample 256, and Cr is block 5, from 320.
          EXPECT_EQ(s[size_t(320 + k * 8 + j)], (100 + 2 * k + 100 + 2 * k + 1 - 256) * 64);
        }
      }
    }
  }
}

// Luminance of every layout lands in the right block and position.
TEST(ColourConverters, BlockLayoutOfLuminance) {
  struct Case {
    int mode, width, height;
  };
  for (const Case& c : {Case{kMode422, 16, 8}, Case{kMode444, 8, 8}, Case{kMode420, 16, 16}}) {
    for (int format : {kFormatYuy2, kFormatUyvy}) {
      Mcu m;
      const int y0 = format == kFormatYuy2 ? 0 : 1;
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          // y * 16 + x differs for every pixel of the MCU and ends at 255, so a misplaced sample
          // shows up as a wrong value.
          m.rows[size_t(y)][size_t((x / 2) * 4 + y0 + (x & 1) * 2)] = uint8_t(y * 16 + x);
        }
      }
      const std::vector<int32_t> s = m.Convert(c.mode, format, 0, BlocksOf(c.mode));
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
          // Blocks run left to right, then down. In 4:2:0 the pixel x = 9, y = 10 falls in block 3
          // at offset 2 x 8 + 1, which is sample 209.
          const int block = (y / 8) * (c.width / 8) + x / 8;
          EXPECT_EQ(s[size_t(block * 64 + (y % 8) * 8 + x % 8)], (y * 16 + x - 128) * 128)
              << "mode " << c.mode << " x " << x << " y " << y;
        }
      }
    }
  }
}

TEST(ColourConverters, Plain422HalvesEachContribution) {
  Mcu m;
  m.FillBgr(3, 128, 128, 128);
  // pixel 0: B 10, G 200, R 30; pixel 1: B 250, G 5, R 77
  for (auto& row : m.rows) {
    const uint8_t px[6] = {10, 200, 30, 250, 5, 77};
    std::memcpy(row.data(), px, 6);
  }
  const std::vector<int32_t> s = m.Convert(kMode422, kFormatBgr, 0, 4);
  const auto& T = YCbCrTables.t;
  // Each entry is halved before the sum, and the shift drops the low bit of odd entries: the Cb
  // entry of R = 77 is 1101 and counts as 550. Halving the total instead could differ by a few
  // units.
  const int32_t cb = (T[0][30].cb >> 1) + (T[1][200].cb >> 1) + (T[2][10].cb >> 1) +
                     (T[0][77].cb >> 1) + (T[1][5].cb >> 1) + (T[2][250].cb >> 1);
  const int32_t cr = (T[0][30].cr >> 1) + (T[1][200].cr >> 1) + (T[2][10].cr >> 1) +
                     (T[0][77].cr >> 1) + (T[1][5].cr >> 1) + (T[2][250].cr >> 1);
  EXPECT_EQ(s[0], T[0][30].y + T[1][200].y + T[2][10].y);
  EXPECT_EQ(s[1], T[0][77].y + T[1][5].y + T[2][250].y);
  // The two luminance blocks come first, so Cb starts at sample 128 and Cr at 192.
  EXPECT_EQ(s[128], cb);
  EXPECT_EQ(s[192], cr);
}

// The plain and SIMD arithmetic approximate the same conversion.
TEST(ColourConverters, PlainAndSimdAgreeToAFewUnits) {
  uint32_t seed = 99;
  for (int mode : {kMode422, kMode444, kMode420}) {
    for (int format : {kFormatBgr, kFormatBgrx}) {
      Mcu m;
      for (auto& row : m.rows) {
        for (auto& b : row) {
          // The fixed seed makes each run repeat the same bytes. The top byte is taken because the
          // low bits of a generator modulo 2^32 have short periods.
          seed = seed * 1664525u + 1013904223u;
          b = uint8_t(seed >> 24);
        }
      }
      const std::vector<int32_t> plain = m.Convert(mode, format, 0, BlocksOf(mode));
      const std::vector<int32_t> simd = m.Convert(mode, format, 2, BlocksOf(mode));
      for (size_t i = 0; i < plain.size(); ++i) {
        // One 8-bit step is 128 units here, so 12 units is less than a tenth of a step.
        ASSERT_NEAR(plain[i], simd[i], 12) << "mode " << mode << " format " << format << " sample " << i;
      }
    }
  }
}

TEST(PackMcuTo16, KeepsTheLowSixteenBitsInOrder) {
  alignas(32) uint8_t area[6 * 64 * 4];
  for (int i = 0; i < 384; ++i) {
    // Values run from -16320 to 16235, each different and within 16 bits, so the check covers both
    // signs and the order.
    const int32_t v = (i - 192) * 85;
    std::memcpy(area + 4 * i, &v, 4);
  }
  // The narrowing is done in place: sample i moves from byte 4i to byte 2i, so a sample must be
  // read before the packed output reaches it.
  PackMcuTo16(area, 384);
  for (int i = 0; i < 384; ++i) {
    int16_t v;
    std::memcpy(&v, area + 2 * i, 2);
    ASSERT_EQ(v, int16_t((i - 192) * 85)) << i;
  }
}

TEST(SelectColourConverter, OnlyTheCombinationsThatExist) {
  // Starts as true so that the first EXPECT_FALSE cannot pass on the initial value alone.
  bool w16 = true;
  EXPECT_EQ(SelectColourConverter(kModeGrey, kFormatBgr, 0, &w16), nullptr);
  EXPECT_EQ(SelectColourConverter(kMode444, kFormatGrey8, 0, &w16), nullptr);
  EXPECT_EQ(SelectColourConverter(kModeLosslessColour, kFormatBgr, 0, &w16), nullptr);
  ASSERT_NE(SelectColourConverter(kModeGrey12, kFormatGrey12, 2, &w16), nullptr);
  EXPECT_FALSE(w16);  // 12-bit grey is converted plainly at every level, then packed
  ASSERT_NE(SelectColourConverter(kMode420, kFormatBgrx, 1, &w16), nullptr);
  EXPECT_TRUE(w16);
  // Same mode and format as the call before, which left the flag true; only the level differs, so
  // the selector has to write false itself.
  ASSERT_NE(SelectColourConverter(kMode420, kFormatBgrx, 0, &w16), nullptr);
  EXPECT_FALSE(w16);
}

}  // namespace
