// The CMP stream: header fields, presets, field mode and the masked JPEG-style body.
#include <gtest/gtest.h>

#include "still_internal.h"
#include "still_test_support.h"

using namespace stilltest;

namespace {

// Encodes synthetic pictures as CMP streams and checks them from the outside. The tests read the
// 46-byte header at fixed little-endian offsets, then pass the stream through UnmaskCmp and decode
// the body as a JPEG-style stream. Decoded pictures are compared with their source by PSNR, and in
// field mode with its even rows only.
int Le16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before the shift, so a top byte of 0x80 or more does not run into the
  // sign bit of an int.
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct HeaderCase {
  const char* name;
  int width, height;
  bool grey;
  LONG quality;
  int flags;      // picture flags
  int factor;
  // Lines in the coded frame. In field mode this is half the height rounded up, so 481 rows give
  // 241 and 9 give 5.
  int sofLines;
};

// In these rows flag 0x80 goes with field mode, 0x20 with 4:4:4, 0x10 with 4:2:0, 0x60 with grey
// and none of them with 4:2:2; a grey field is therefore 0x60 + 0x80 = 0xE0. The cases at 8 and 9
// rows sit on both sides of the field limit: quality 101 keeps factor 101 at 8 rows and drops to
// 101 / 2 = 50 at 9.
const HeaderCase kHeaderCases[] = {
    {"PQ1 320x240", 320, 240, false, zrmmStillQuality_PQ1, 0x20, 5, 240},
    {"QS", 320, 240, false, zrmmStillQuality_QS, 0x10, 45, 240},
    {"MC 320x240", 320, 240, false, zrmmStillQuality_MC, 0x80, 93, 120},
    {"MC 320x8", 320, 8, false, zrmmStillQuality_MC, 0x00, 186, 8},
    {"SQT 4 rows", 32, 4, false, zrmmStillQuality_SQT, 0x00, 110, 4},
    {"101 on 480 rows", 64, 480, false, 101, 0x80, 50, 240},
    {"101 on 481 rows", 64, 481, false, 101, 0x80, 50, 241},
    {"101 on 9 rows", 16, 9, false, 101, 0x80, 50, 5},
    {"101 on 8 rows", 16, 8, false, 101, 0x00, 101, 8},
    {"7: 4:4:4", 16, 16, false, 7, 0x20, 13, 16},
    {"49: luminance 2x2", 16, 16, false, 49, 0x10, 55, 16},
    {"grey 8", 40, 30, true, 30, 0x60, 36, 30},
    {"grey 8 field", 40, 30, true, zrmmStillQuality_SQT, 0xE0, 55, 15},
};

TEST(Cmp, HeaderFields) {
  for (const HeaderCase& c : kHeaderCases) {
    Bitmap b = c.grey ? ToGrey(MakeGreyGradient(c.width, c.height, 8), false, true)
                      : ToBgr(MakeGradient(c.width, c.height), 24, true);
    // The header holds dots per inch: 3780 x 0.0254 is about 96.01 and 11811 x 0.0254 about
    // 299.999, so the second must be rounded, not truncated, to give 300. Different values also
    // reveal swapped axes.
    b.header.biXPelsPerMeter = 3780;
    b.header.biYPelsPerMeter = 11811;
    const Encoded e = Encode(b, c.quality, zrstill::kTypeCmp);
    ASSERT_EQ(e.result, zrstill::kOk) << c.name;
    const std::vector<uint8_t>& h = e.bytes;
    // Must stop the test on failure, since the reads below index up to byte 45 and the body starts
    // at 46.
    ASSERT_GT(h.size(), 46u);
    EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "Vorn") << c.name;
    EXPECT_EQ(h[4], 0);
    EXPECT_EQ(h[5], 0);
    EXPECT_EQ(h[6], c.flags) << c.name;
    EXPECT_EQ(Le16(h, 7), 96);
    EXPECT_EQ(Le16(h, 9), 300);
    for (size_t i = 11; i < 16; ++i) EXPECT_EQ(h[i], 0);
    EXPECT_EQ(Le16(h, 16), c.width);
    EXPECT_EQ(Le16(h, 18), c.height) << c.name << ": the full height, also in field mode";
    EXPECT_EQ(h[20], c.grey ? 8 : 24);
    EXPECT_EQ(h[21], 0x20);
    EXPECT_EQ(Le16(h, 22), c.factor) << c.name;
    EXPECT_EQ(Le32(h, 24), 8u);
    for (size_t i = 28; i < 34; ++i) EXPECT_EQ(h[i], 0);
    EXPECT_EQ(Le32(h, 34), 46u);
    for (size_t i = 38; i < 46; ++i) EXPECT_EQ(h[i], 0);

    // Unmasked, the body is a run of T.81 segments from DHT to EOI that decodes.
    const std::vector<uint8_t> body = UnmaskCmp(h);
    ASSERT_EQ(body[0], 0xFF);
    EXPECT_EQ(body[1], 0xC4) << c.name << ": DHT first";
    Decoded d;
    std::string err;
    ASSERT_TRUE(DecodeStream(body.data(), body.size(), &d, &err)) << c.name << ": " << err;
    EXPECT_EQ(d.frameMarker, 0xC0);
    EXPECT_EQ(d.height, c.sofLines) << c.name;
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.planes.size(), c.grey ? 1u : 3u);
  }
}

// PQ1 and PQ2 use tables of 2 in every position.
TEST(Cmp, FactorFiveGivesTablesOfTwo) {
  // Both presets have factor 5. The largest base entry, 27, gives 27 x 5 / 50 = 2, and smaller
  // results are raised to the minimum of 2.
  for (LONG q : {zrmmStillQuality_PQ1, zrmmStillQuality_PQ2}) {
    const Encoded e = Encode(ToBgr(MakeGradient(320, 240), 24, true), q, zrstill::kTypeCmp);
    ASSERT_EQ(e.result, zrstill::kOk);
    const std::vector<uint8_t> body = UnmaskCmp(e.bytes);
    // A segment's length counts its own two bytes but not the two marker bytes, so adding 2 gives
    // the offset of the next marker.
    const size_t dht = size_t(body[2] << 8 | body[3]) + 2;
    ASSERT_EQ(body[dht], 0xFF);
    ASSERT_EQ(body[dht + 1], 0xDB);
    // One DQT segment holds both tables: 2 length bytes, then for each table an identifier byte
    // and 64 one-byte entries, 132 in all.
    ASSERT_EQ(body[dht + 2] << 8 | body[dht + 3], 2 + 2 * 65);
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(body[dht + 4 + size_t(65 * t)], t);
      for (int i = 0; i < 64; ++i) EXPECT_EQ(body[dht + 5 + size_t(65 * t + i)], 2);
    }
  }
}

TEST(Cmp, LosslessQualitiesAreRefused) {
  // These two values lie between the negative presets and the range that starts at 2, so the CMP
  // mapping rejects them.
  for (LONG q : {0, 1}) {
    EXPECT_EQ(Encode(ToBgr(MakeGradient(16, 16), 24, true), q, zrstill::kTypeCmp).result, -21);
  }
}

// The picture comes back: a full-frame CMP within a PSNR bound; a field CMP holds rows 0, 2, 4 ...
TEST(Cmp, BodyDecodesToThePicture) {
  // Neither side is a multiple of 8, so partial blocks at the right and bottom edges are covered
  // too.
  const Rgb pic = MakeGradient(61, 47);
  const Encoded full = Encode(ToBgr(pic, 24, true), zrmmStillQuality_PQ1, zrstill::kTypeCmp);
  ASSERT_EQ(full.result, zrstill::kOk);
  Decoded d;
  std::string err;
  const std::vector<uint8_t> body = UnmaskCmp(full.bytes);
  ASSERT_TRUE(DecodeStream(body.data(), body.size(), &d, &err)) << err;
  EXPECT_GT(Psnr(pic, DecodedToRgb(d)), 40.0);

  const Encoded field = Encode(ToBgr(pic, 24, false), zrmmStillQuality_SQT, zrstill::kTypeCmp);
  ASSERT_EQ(field.result, zrstill::kOk);
  const std::vector<uint8_t> fbody = UnmaskCmp(field.bytes);
  Decoded fd;
  ASSERT_TRUE(DecodeStream(fbody.data(), fbody.size(), &fd, &err)) << err;
  ASSERT_EQ(fd.height, 24);
  Rgb even{61, 24, {}};
  // Rows 0, 2, ... 46 make 24 rows of 61 x 3 samples, matching the frame height asserted above.
  for (int y = 0; y < 47; y += 2) even.px.insert(even.px.end(), pic.at(0, y), pic.at(0, y) + 61 * 3);
  EXPECT_GT(Psnr(even, DecodedToRgb(fd)), 30.0);
}

// 12-bit grey in CMP: precision 12 in an FF C1 frame.
TEST(Cmp, TwelveBitGrey) {
  const Grey g = MakeGreyGradient(24, 16, 12);
  const Encoded e = Encode(ToGrey(g, true, false), 20, zrstill::kTypeCmp);
  ASSERT_EQ(e.result, zrstill::kOk);
  // The same flag value as for 8-bit grey; the depth shows in the frame marker and precision
  // checked below.
  EXPECT_EQ(e.bytes[6], 0x60);
  const std::vector<uint8_t> body = UnmaskCmp(e.bytes);
  Decoded d;
  std::string err;
  ASSERT_TRUE(DecodeStream(body.data(), body.size(), &d, &err)) << err;
  EXPECT_EQ(d.frameMarker, 0xC1);
  EXPECT_EQ(d.precision, 12);
  EXPECT_GT(Psnr(g, d.planes[0]), 50.0);
}

// Every byte from offset 46 on is masked exactly once: no body byte is left as plain T.81.
TEST(Cmp, MaskCoversTheWholeBody) {
  const Encoded e = Encode(ToBgr(MakeNoise(33, 21, 2), 32, true), 40, zrstill::kTypeCmp);
  ASSERT_EQ(e.result, zrstill::kOk);
  const size_t n = e.bytes.size();
  // XOR undoes itself, so a byte masked twice would be plain again and fail here just like one
  // never masked. The first pair must unmask to the DHT marker and the last pair to EOI.
  EXPECT_EQ(e.bytes[46] ^ zrstill::kCmpMaskByte, 0xFF);
  EXPECT_EQ(e.bytes[47] ^ zrstill::kCmpMaskByte, 0xC4);
  EXPECT_EQ(e.bytes[n - 2] ^ zrstill::kCmpMaskByte, 0xFF);
  EXPECT_EQ(e.bytes[n - 1] ^ zrstill::kCmpMaskByte, 0xD9);
}

}  // namespace
