// The vector forms of the SIMD levels' routines give, bit for bit, the results of the portable
// code of the same level: the 16-bit DCTs with their quantiser, the 16-bit RGB converters and
// whole streams, on random and extreme inputs, for every form the processor runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "still_simd.h"
#include "still_test_support.h"

using namespace zrstill;

namespace {

// Indexed with int(impl) in the failure messages, so the order has to follow the values of
// SimdImpl.
const char* const kImplNames[] = {"portable", "sse2", "avx2"};

// The vector forms this processor runs (the portable one is the reference).
std::vector<SimdImpl> VectorImpls() {
  std::vector<SimdImpl> impls;
  // Starts at 1 to leave out the portable form. A null kernel table marks a form that cannot run
  // here; if that holds for both vector forms the list is empty and the comparison loops below
  // have nothing to do.
  for (int i = 1; i < kSimdImplCount; ++i) {
    if (SimdKernelsOf(SimdImpl(i))) impls.push_back(SimdImpl(i));
  }
  return impls;
}

// Linear congruential generator modulo 2^32 with fixed seeds, so a failing block or round comes
// back on the next run. The low bits of such a generator repeat quickly, which is why Next drops
// eight of them; Any16 returns bits 12 to 27 of the seed.
struct Random {
  uint32_t seed;
  uint32_t Next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
  int16_t Any16() { return int16_t(Next() >> 4); }
};

// Blocks: random in the full 16-bit range, random on the samples' scale, and extremes.
std::vector<std::vector<int16_t>> DctBlocks() {
  std::vector<std::vector<int16_t>> blocks;
  Random rnd{7};
  for (int n = 0; n < 300; ++n) {
    std::vector<int16_t> b(64);
    // Odd blocks take any 16-bit value. Even ones take a byte centred on zero and scaled by 128,
    // so they run from -16384 (byte 0) to 16256 (byte 255).
    for (auto& v : b) v = n % 2 ? rnd.Any16() : int16_t((int(rnd.Next() % 256) - 128) * 128);
    blocks.push_back(b);
  }
  // Flat blocks put everything into the DC term. The values are zero, the two limits of int16_t
  // and the two ends of the sample scale above.
  for (int16_t fill : {int16_t(0), int16_t(32767), int16_t(-32768), int16_t(16256), int16_t(-16384)}) {
    blocks.emplace_back(64, fill);
  }
  for (int pattern = 0; pattern < 6; ++pattern) {
    std::vector<int16_t> b(64);
    for (int i = 0; i < 64; ++i) {
      // Patterns in order: checkerboard, alternate rows, alternate columns, left half, top half,
      // opposite quadrants. With pattern 5, i = 12 is row 1, column 4, so exactly one of the two
      // tests holds and the sample is 32767.
      const int r = i / 8, c = i % 8;
      const bool on = pattern == 0 ? (r + c) % 2 : pattern == 1 ? r % 2 : pattern == 2 ? c % 2
                      : pattern == 3 ? c < 4 : pattern == 4 ? r < 4 : (r < 4) != (c < 4);
      b[size_t(i)] = on ? int16_t(32767) : int16_t(-32768);
    }
    blocks.push_back(b);
  }
  return blocks;
}

std::vector<QuantMultipliers> Multipliers() {
  std::vector<QuantMultipliers> tables;
  Random rnd{11};
  for (int n = 0; n < 4; ++n) {
    QuantMultipliers m{};
    for (int i = 0; i < 64; ++i) {
      // Table 0 has the largest multiplier throughout, table 1 random ones up to 32767, table 2
      // all ones, table 3 random ones below 600. Both pairs and zz16 are set from the same v.
      const uint32_t v = n == 0 ? 32767u : n == 1 ? rnd.Next() % 32768u : n == 2 ? 1u : rnd.Next() % 600u;
      m.pairs[i] = MakeQuantPair(v, 0);
      m.zz16[i] = int16_t(v);
    }
    tables.push_back(m);
  }
  uint32_t scaled[64];
  // These tables come from the encoder's own scaling and building functions, so realistic
  // multipliers are covered beside the synthetic ones.
  for (int factor : {2, 50, 255}) {
    ScaleQuantTable(factor, kLuminanceBase, scaled);
    QuantMultipliers m{};
    BuildQuantMultipliers(scaled, 2, &m);
    tables.push_back(m);
  }
  return tables;
}

TEST(SimdKernels, ForwardDctsMatchThePortableCodeBitForBit) {
  const SimdKernels* ref = SimdKernelsOf(SimdImpl::kPortable);
  ASSERT_NE(ref, nullptr);
  const auto blocks = DctBlocks();
  const auto tables = Multipliers();
  for (SimdImpl impl : VectorImpls()) {
    const SimdKernels* k = SimdKernelsOf(impl);
    for (int level = 1; level <= 2; ++level) {
      const ForwardDct16Fn want = level == 1 ? ref->dctMmx : ref->dctSse;
      const ForwardDct16Fn got = level == 1 ? k->dctMmx : k->dctSse;
      for (size_t t = 0; t < tables.size(); ++t) {
        for (size_t n = 0; n < blocks.size(); ++n) {
          for (bool twelve : {false, true}) {
            // Each routine gets its own copy of the block, because the parameter is writable and
            // one routine's scratch use must not reach the other. The 32-byte alignment suits
            // aligned AVX2 loads and stores.
            alignas(32) int16_t a[64], b[64], ca[64], cb[64];
            std::memcpy(a, blocks[n].data(), sizeof(a));
            std::memcpy(b, blocks[n].data(), sizeof(b));
            want(tables[t], a, ca, twelve);
            got(tables[t], b, cb, twelve);
            for (int i = 0; i < 64; ++i) {
              // ASSERT stops at the first difference; with 311 blocks, 7 tables, 2 levels and both
              // values of twelve, one mistake could otherwise print a flood of messages.
              ASSERT_EQ(cb[i], ca[i]) << kImplNames[int(impl)] << " level " << level << " table " << t
                                      << " block " << n << " twelve " << twelve << " coefficient " << i;
            }
          }
        }
      }
    }
  }
}

// An MCU of source rows filled with random bytes or one of the extreme values.
void FillRows(std::vector<std::vector<uint8_t>>& rows, int kind, Random& rnd) {
  for (auto& row : rows) {
    for (auto& b : row) {
      // Kind 3 chooses 0 or 255 for each byte separately, which gives the strongest jumps between
      // neighbouring samples.
      b = kind == 0 ? uint8_t(rnd.Next()) : kind == 1 ? 0 : kind == 2 ? 255 : uint8_t(rnd.Next() & 1 ? 255 : 0);
    }
  }
}

TEST(SimdKernels, RgbConvertersMatchThePortableCodeBitForBit) {
  const SimdKernels* ref = SimdKernelsOf(SimdImpl::kPortable);
  StillEncoderState state{};
  Random rnd{5};
  for (SimdImpl impl : VectorImpls()) {
    const SimdKernels* k = SimdKernelsOf(impl);
    for (int mode : {kMode422, kMode444, kMode420}) {
      // Blocks per MCU: three for 4:4:4, two luminance and two chrominance for 4:2:2, four and two
      // for 4:2:0.
      const int blocks = mode == kMode444 ? 3 : (mode == kMode422 ? 4 : 6);
      for (int bpp : {3, 4}) {
        for (int round = 0; round < 40; ++round) {
          // rows exactly one MCU wide, so that a read past the MCU shows under AddressSanitizer
          const int width = mode == kMode444 ? 8 : 16;
          std::vector<std::vector<uint8_t>> rows(16, std::vector<uint8_t>(size_t(width * bpp)));
          FillRows(rows, round % 4, rnd);
          const uint8_t* ptrs[16];
          for (int i = 0; i < 16; ++i) ptrs[i] = rows[size_t(i)].data();
          alignas(32) int16_t want[6 * 64], got[6 * 64];
          // Both buffers start with the same filler, so a sample written by just one of the
          // converters shows up as a difference.
          std::memset(want, 0x55, sizeof(want));
          std::memset(got, 0x55, sizeof(got));
          // The index relies on the three modes being consecutive with kMode422 first; bpp - 3
          // selects 0 for 24-bit and 1 for 32-bit rows.
          ref->rgb[mode - kMode422][bpp - 3](state, ptrs, want);
          k->rgb[mode - kMode422][bpp - 3](state, ptrs, got);
          for (int i = 0; i < blocks * 64; ++i) {
            ASSERT_EQ(got[i], want[i]) << kImplNames[int(impl)] << " mode " << mode << " bpp " << bpp
                                       << " round " << round << " sample " << i;
          }
        }
      }
    }
  }
}

// Whole streams at SIMD levels 1 and 2: every vector form writes the portable form's bytes.
TEST(SimdKernels, StreamsMatchThePortableCodeByteForByte) {
  using namespace stilltest;
  // 45 x 37 is a multiple of 8 in neither direction, so the streams include partly filled blocks
  // at the right and bottom edges.
  const Rgb noise = MakeNoise(45, 37, 3), edges = MakeEdges(64, 40);
  struct Case {
    const Rgb* picture;
    int bits;
    LONG quality, type;
  };
  const Case cases[] = {{&noise, 24, 2, kTypeJpeg411}, {&noise, 32, 30, kTypeJpeg422},
                        {&edges, 24, 90, kTypeJpeg444}, {&edges, 32, 2, kTypeJpeg444},
                        {&noise, 24, zrmmStillQuality_QS, kTypeCmp}, {&edges, 24, 255, kTypeJpeg411}};
  for (int level : {1, 2}) {
    OverrideSimdLevel(level);
    for (const Case& c : cases) {
      const Bitmap bmp = ToBgr(*c.picture, c.bits, true);
      // The reference is encoded anew for each level and case, since the forms are compared within
      // one level and not across levels.
      OverrideSimdImpl(int(SimdImpl::kPortable));
      const Encoded want = Encode(bmp, c.quality, c.type);
      ASSERT_EQ(want.result, kOk);
      for (SimdImpl impl : VectorImpls()) {
        OverrideSimdImpl(int(impl));
        const Encoded got = Encode(bmp, c.quality, c.type);
        ASSERT_EQ(got.result, kOk);
        EXPECT_EQ(ToHex(got.bytes), ToHex(want.bytes))
            << kImplNames[int(impl)] << " level " << level << " quality " << c.quality << " type " << c.type;
      }
    }
  }
  // The overrides belong to no object and would carry over into later tests, so both are set back
  // to -1.
  OverrideSimdImpl(-1);
  OverrideSimdLevel(-1);
}

TEST(SimdKernels, PortableFormIsAlwaysThereAndForcingFallsBackToIt) {
  EXPECT_NE(SimdKernelsOf(SimdImpl::kPortable), nullptr);
  for (int i = 0; i < kSimdImplCount; ++i) {
    OverrideSimdImpl(i);
    const SimdImpl active = ActiveSimdImpl();
    // Forcing a form the processor lacks must select the portable one and no other: without AVX2,
    // forcing index 2 may not end up at sse2.
    EXPECT_TRUE(active == SimdImpl(i) || (active == SimdImpl::kPortable && !SimdKernelsOf(SimdImpl(i))));
  }
  OverrideSimdImpl(-1);
  EXPECT_NE(SimdKernelsOf(ActiveSimdImpl()), nullptr);
}

}  // namespace
