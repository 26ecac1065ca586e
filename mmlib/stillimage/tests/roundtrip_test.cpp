// Encoded pictures decode back to the input: baseline streams through libjpeg within a PSNR
// bound per quality, sampling mode and picture; 12-bit streams through the decoder kept in the
// tests within a bound; lossless streams bit for bit. Every bound holds at every SIMD level.
#include <gtest/gtest.h>

#include "still_internal.h"
#include "still_test_support.h"

using namespace stilltest;
using zrstill::kOk;

namespace {

class SimdLevels : public ::testing::Test {
 protected:
  void TearDown() override { zrstill::OverrideSimdLevel(-1); }
};

// Pictures with sizes that are no multiple of any MCU.
std::vector<Rgb> ColourPictures() {
  return {MakeGradient(37, 23), MakeEdges(45, 29), MakeNoise(33, 17, 7)};
}
const char* const kPictureNames[] = {"gradient", "edges", "noise"};

struct ColourBound {
  LONG type;
  LONG quality;
  double planes[3];  // Y, Cb, Cr against the input's planes with the mode's chroma averaging
  double rgb[3];     // 4:4:4 only: R, G, B against the input
};

// Measured minimum over the three SIMD levels and both BGR layouts, less 1.5 dB.
const ColourBound kColourBounds[] = {
    {10, 2, {51.0, 52.0, 47.5}, {45.5, 47.5, 42.0}},
    {10, 10, {50.0, 47.0, 43.0}, {45.0, 43.0, 38.0}},
    {10, 30, {45.5, 38.5, 33.5}, {40.5, 34.5, 29.0}},
    {10, 50, {42.5, 33.5, 29.0}, {37.5, 29.5, 25.0}},
    {10, 100, {39.5, 28.5, 23.5}, {35.5, 25.0, 19.5}},
    {10, 200, {34.0, 23.5, 17.5}, {30.0, 19.5, 14.0}},
    {10, 255, {34.0, 21.5, 16.0}, {29.0, 17.5, 12.0}},
    {23, 2, {50.5, 51.0, 47.5}, {}},
    {23, 10, {50.5, 46.5, 43.0}, {}},
    {23, 30, {45.5, 38.0, 34.0}, {}},
    {23, 50, {41.5, 33.5, 29.5}, {}},
    {23, 100, {39.0, 28.5, 23.5}, {}},
    {23, 200, {33.0, 23.0, 18.0}, {}},
    {23, 255, {32.0, 21.5, 16.5}, {}},
    {21, 2, {51.0, 49.5, 47.5}, {}},
    {21, 10, {50.0, 45.5, 43.0}, {}},
    {21, 30, {44.5, 36.5, 33.5}, {}},
    {21, 50, {41.5, 32.0, 29.5}, {}},
    {21, 100, {37.5, 27.0, 23.5}, {}},
    {21, 200, {34.5, 22.5, 19.5}, {}},
    {21, 255, {31.0, 20.5, 18.0}, {}},
};

TEST_F(SimdLevels, BaselineColourDecodesWithLibjpegWithinBounds) {
  const std::vector<Rgb> pictures = ColourPictures();
  for (int simd : {0, 1, 2}) {
    zrstill::OverrideSimdLevel(simd);
    for (const ColourBound& b : kColourBounds) {
      const int h = b.type == 10 ? 1 : 2, v = b.type == 21 ? 2 : 1;
      for (size_t p = 0; p < pictures.size(); ++p) {
        for (int bits : {24, 32}) {
          SCOPED_TRACE(::testing::Message() << "simd " << simd << " type " << b.type << " quality "
                                            << b.quality << " " << kPictureNames[p] << " " << bits
                                            << "-bit");
          const Encoded e = Encode(ToBgr(pictures[p], bits, bits == 24), b.quality, b.type);
          ASSERT_EQ(e.result, kOk);
          std::vector<std::vector<int>> planes;
          std::string err;
          ASSERT_TRUE(LibjpegDecodeYcc(e.bytes, &planes, &err)) << err;
          EXPECT_GE(PlanePsnr(ReferenceYcc(pictures[p], h, v), planes), b.planes[p]);
          if (b.type == 10) {
            Rgb rgb;
            ASSERT_TRUE(LibjpegDecode(e.bytes, &rgb, nullptr, &err)) << err;
            EXPECT_GE(Psnr(pictures[p], rgb), b.rgb[p]);
          }
        }
      }
    }
  }
}

// Finer quality, better picture: the bounds above fall with the factor, and so do the sizes.
TEST(Roundtrip, LargerFactorGivesSmallerStreams) {
  const Rgb pic = MakeEdges(45, 29);
  for (LONG type : {10, 21, 23}) {
    size_t previous = SIZE_MAX;
    for (LONG q : {2, 10, 30, 50, 100, 200, 255}) {
      const Encoded e = Encode(ToBgr(pic, 24, true), q, type);
      ASSERT_EQ(e.result, kOk);
      EXPECT_LT(e.bytes.size(), previous) << "type " << type << " quality " << q;
      previous = e.bytes.size();
    }
  }
}

struct GreyBound {
  LONG quality;
  double psnr[2];  // gradient, noise
};
const GreyBound kGrey8Bounds[] = {{2, {49.5, 47.0}},   {10, {48.0, 42.5}},  {30, {44.5, 34.0}},
                                  {50, {42.0, 29.0}},  {100, {40.5, 23.5}}, {200, {36.0, 17.5}},
                                  {255, {37.0, 15.5}}};
const GreyBound kGrey12Bounds[] = {{2, {55.0, 50.0}},   {10, {55.0, 49.5}},  {30, {54.0, 49.0}},
                                   {50, {52.5, 48.0}},  {100, {52.0, 44.0}}, {200, {45.5, 39.0}},
                                   {255, {48.0, 38.0}}};

TEST_F(SimdLevels, Grey8DecodesWithLibjpegWithinBounds) {
  const Grey pics[2] = {MakeGreyGradient(37, 23, 8), MakeGreyNoise(29, 19, 8, 3)};
  for (int simd : {0, 1, 2}) {
    zrstill::OverrideSimdLevel(simd);
    for (const GreyBound& b : kGrey8Bounds) {
      for (int p = 0; p < 2; ++p) {
        const Encoded e = Encode(ToGrey(pics[p], p == 1, p == 0), b.quality, 23);
        ASSERT_EQ(e.result, kOk);
        Grey d;
        std::string err;
        ASSERT_TRUE(LibjpegDecode(e.bytes, nullptr, &d, &err)) << err;
        EXPECT_GE(Psnr(pics[p], d.px), b.psnr[p]) << "simd " << simd << " quality " << b.quality;
      }
    }
  }
}

TEST_F(SimdLevels, Grey12DecodesWithinBounds) {
  const Grey pics[2] = {MakeGreyGradient(37, 23, 12), MakeGreyNoise(29, 19, 12, 3)};
  for (int simd : {0, 1, 2}) {
    zrstill::OverrideSimdLevel(simd);
    for (const GreyBound& b : kGrey12Bounds) {
      for (int p = 0; p < 2; ++p) {
        const Encoded e = Encode(ToGrey(pics[p], p == 1, p == 0), b.quality, 10);
        ASSERT_EQ(e.result, kOk);
        Decoded d;
        std::string err;
        ASSERT_TRUE(DecodeStream(e.bytes.data(), e.bytes.size(), &d, &err)) << err;
        EXPECT_EQ(d.frameMarker, 0xC1);
        EXPECT_EQ(d.precision, 12);
        EXPECT_GE(Psnr(pics[p], d.planes[0]), b.psnr[p]) << "simd " << simd << " quality " << b.quality;
      }
    }
  }
  // libjpeg built for 8 bits refuses the 12-bit frame rather than misreading it.
  const Encoded e = Encode(ToGrey(pics[0], false, true), 50, 10);
  Grey d;
  std::string err;
  EXPECT_FALSE(LibjpegDecode(e.bytes, nullptr, &d, &err));
}

// Packed YUV: Y, U and V are coded as they are; the planes come back within a bound.
TEST_F(SimdLevels, PackedYuvDecodesToItsPlanes) {
  const Rgb yuv = MakeGradient(38, 22);  // Y, U, V per pixel; chroma shared by pixel pairs
  for (int simd : {0, 2}) {
    zrstill::OverrideSimdLevel(simd);
    for (uint32_t fourcc : {zrstill::kFourccYuy2, zrstill::kFourccUyvy}) {
      for (LONG type : {10, 23, 21}) {
        const Encoded e = Encode(ToPackedYuv(yuv, fourcc, type == 21), 10, type);
        ASSERT_EQ(e.result, kOk);
        Decoded d;
        std::string err;
        ASSERT_TRUE(DecodeStream(e.bytes.data(), e.bytes.size(), &d, &err)) << err;
        std::vector<std::vector<double>> ref(3, std::vector<double>(size_t(38) * 22));
        for (int y = 0; y < 22; ++y) {
          for (int x = 0; x < 38; ++x) {
            const size_t i = size_t(y) * 38 + x;
            ref[0][i] = yuv.at(x, y)[0];
            const int y2 = type == 21 ? y / 2 * 2 : y;
            const int rows = type == 21 ? 2 : 1;
            for (int c = 1; c < 3; ++c) {
              double s = 0;
              for (int k = 0; k < rows; ++k) s += yuv.at(x / 2 * 2, std::min(y2 + k, 21))[c];
              ref[size_t(c)][i] = s / rows;
            }
          }
        }
        EXPECT_GT(PlanePsnr(ref, d.planes), 44.0) << "simd " << simd << " type " << type;
      }
    }
  }
}

// The decoder kept in the tests agrees with libjpeg on baseline streams, so its word on the
// 12-bit and lossless streams counts.
TEST(Roundtrip, TestDecoderAgreesWithLibjpeg) {
  for (LONG type : {10, 21, 23}) {
    const Encoded e = Encode(ToBgr(MakeNoise(29, 21, 4), 24, true), 20, type);
    ASSERT_EQ(e.result, kOk);
    std::vector<std::vector<int>> theirs;
    std::string err;
    ASSERT_TRUE(LibjpegDecodeYcc(e.bytes, &theirs, &err)) << err;
    Decoded ours;
    ASSERT_TRUE(DecodeStream(e.bytes.data(), e.bytes.size(), &ours, &err)) << err;
    ASSERT_EQ(ours.planes.size(), 3u);
    for (int c = 0; c < 3; ++c) {
      for (size_t i = 0; i < theirs[size_t(c)].size(); ++i) {
        ASSERT_NEAR(ours.planes[size_t(c)][i], theirs[size_t(c)][i], 2) << "type " << type << " plane " << c;
      }
    }
  }
}

// Lossless streams give back every sample.
TEST(Roundtrip, LosslessGreyIsBitExact) {
  struct Case {
    int bits, w, h;
    bool zgry, bottomUp;
  };
  const Case cases[] = {{8, 37, 23, false, true}, {8, 1, 9, true, false},   {8, 17, 1, false, false},
                        {12, 31, 7, true, false}, {12, 1, 1, false, true},  {12, 5, 6, true, true},
                        {16, 19, 11, false, true}, {16, 3, 2, true, false}, {16, 1, 4, false, false}};
  for (const Case& c : cases) {
    for (int kind = 0; kind < 2; ++kind) {
      const Grey g = kind ? MakeGreyNoise(c.w, c.h, c.bits, 11) : MakeGreyGradient(c.w, c.h, c.bits);
      const Encoded e = Encode(ToGrey(g, c.zgry, c.bottomUp), 0, 21);
      ASSERT_EQ(e.result, kOk);
      Decoded d;
      std::string err;
      ASSERT_TRUE(DecodeStream(e.bytes.data(), e.bytes.size(), &d, &err)) << err;
      EXPECT_EQ(d.frameMarker, 0xC3);
      EXPECT_EQ(d.precision, c.bits);
      ASSERT_EQ(d.planes.size(), 1u);
      EXPECT_EQ(d.planes[0], g.px) << c.bits << "-bit " << c.w << "x" << c.h;
    }
  }
}

TEST(Roundtrip, LosslessColourIsBitExact) {
  for (int bits : {24, 32}) {
    for (const Rgb& pic : {MakeNoise(23, 13, 8), MakeEdges(40, 9), MakeGradient(1, 1)}) {
      const Encoded e = Encode(ToBgr(pic, bits, bits == 32), 0, 10);
      ASSERT_EQ(e.result, kOk);
      Decoded d;
      std::string err;
      ASSERT_TRUE(DecodeStream(e.bytes.data(), e.bytes.size(), &d, &err)) << err;
      ASSERT_EQ(d.planes.size(), 3u);
      // The components hold R, G, B as they are.
      for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < size_t(pic.width) * pic.height; ++i) {
          ASSERT_EQ(d.planes[size_t(c)][i], pic.px[3 * i + size_t(c)]) << bits << "-bit component " << c;
        }
      }
    }
  }
}

}  // namespace
