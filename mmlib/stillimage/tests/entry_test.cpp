// The entry: argument checks and result codes, row orders, the output capacity, density and
// the padding of partial MCUs.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "still_internal.h"
#include "still_test_support.h"

using namespace stilltest;
using zrstill::kOk;

namespace {

// The bytes after the SOS segment: the entropy-coded data and EOI.
std::vector<uint8_t> ScanData(const std::vector<uint8_t>& s) {
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (s[i] == 0xFF && s[i + 1] == 0xDA) {
      const size_t len = size_t(s[i + 2] << 8 | s[i + 3]);
      return {s.begin() + long(i + 2 + len), s.end()};
    }
  }
  return {};
}

TEST(Entry, NullArgumentsAreRefused) {
  const Bitmap b = ToBgr(MakeGradient(8, 8), 24, true);
  std::vector<uint8_t> out(8192);
  DWORD size = DWORD(out.size());
  EXPECT_EQ(CompressStillImage(nullptr, &b.header, out.data(), &size, 50, 0, 10, nullptr, 0), -13);
  EXPECT_EQ(CompressStillImage(b.data.data(), nullptr, out.data(), &size, 50, 0, 10, nullptr, 0), -13);
  EXPECT_EQ(CompressStillImage(b.data.data(), &b.header, nullptr, &size, 50, 0, 10, nullptr, 0), -13);
  EXPECT_EQ(CompressStillImage(b.data.data(), &b.header, out.data(), nullptr, 50, 0, 10, nullptr, 0), -13);
  EXPECT_EQ(size, out.size());
}

struct CodeCase {
  const char* name;
  int bitCount;
  DWORD compression;
  LONG width;
  LONG height;
  LONG quality;
  LONG type;
  LONG expected;
};

const CodeCase kCodeCases[] = {
    {"16-bit lossy", 16, BI_RGB, 8, 8, 2, 10, -21},
    {"16-bit lossless", 16, BI_RGB, 8, 8, 0, 10, kOk},
    {"16-bit CMP", 16, BI_RGB, 8, 8, 0, 5, -21},
    {"bit count 0", 0, BI_RGB, 8, 8, 50, 10, -27},
    {"bit count 1", 1, BI_RGB, 8, 8, 50, 10, -27},
    {"bit count 4", 4, BI_RGB, 8, 8, 50, 10, -27},
    {"bit count 15", 15, BI_RGB, 8, 8, 50, 10, -27},
    {"bit count 48", 48, BI_RGB, 8, 8, 50, 10, -27},
    {"YUY2 of any bit count", 0, zrstill::kFourccYuy2, 8, 8, 50, 10, kOk},
    {"UYVY lossless refused", 16, zrstill::kFourccUyvy, 8, 8, 0, 10, -21},
    {"YUY2 lossless refused", 16, zrstill::kFourccYuy2, 8, 8, 0, 21, -21},
    {"type 0", 24, BI_RGB, 8, 8, 50, 0, -38},
    {"type 6", 24, BI_RGB, 8, 8, 50, 6, -38},
    {"type 22", 24, BI_RGB, 8, 8, 50, 22, -38},
    {"type -5", 24, BI_RGB, 8, 8, 50, -5, -38},
    {"JPEG quality 1", 24, BI_RGB, 8, 8, 1, 10, -21},
    {"JPEG quality -1", 24, BI_RGB, 8, 8, -1, 23, -21},
    {"JPEG quality 256", 24, BI_RGB, 8, 8, 256, 21, -21},
    {"JPEG lossless colour", 24, BI_RGB, 8, 8, 0, 21, kOk},
    {"CMP quality 0", 24, BI_RGB, 8, 8, 0, 5, -21},
    {"CMP quality 1", 24, BI_RGB, 8, 8, 1, 5, -21},
    {"CMP preset", 24, BI_RGB, 8, 8, -9, 5, kOk},
    {"width 0", 24, BI_RGB, 0, 8, 50, 10, -44},
    {"height 0", 24, BI_RGB, 8, 0, 50, 10, -44},
    {"negative width", 24, BI_RGB, -8, 8, 50, 10, -44},
    {"width 65536", 24, BI_RGB, 65536, 1, 50, 10, -44},
    {"height 65536", 8, BI_RGB, 1, 65536, 50, 10, -44},
    {"height -65536", 8, BI_RGB, 1, -65536, 50, 10, -44},
    {"height INT_MIN", 8, BI_RGB, 1, INT_MIN, 50, 10, -44},
    {"width INT_MAX", 24, BI_RGB, INT_MAX, 1, 50, 10, -44},
    {"width 65535", 24, BI_RGB, 65535, 1, 50, 10, kOk},
    {"height 65535 lossless", 8, zrstill::kFourccGrey, 1, -65535, 0, 10, kOk},
    // the type is checked before the size
    {"bad type and width 0", 24, BI_RGB, 0, 8, 50, 7, -38},
};

TEST(Entry, ResultCodes) {
  for (const CodeCase& c : kCodeCases) {
    Bitmap b;
    b.header.biSize = sizeof(BITMAPINFOHEADER);
    b.header.biWidth = c.width;
    b.header.biHeight = c.height;
    b.header.biBitCount = WORD(c.bitCount);
    b.header.biCompression = c.compression;
    // Pixels only for the sizes that are coded; refused sizes get a small array that must
    // not be read.
    size_t bytes = 64;
    if (c.expected == kOk) {
      const bool yuv = c.compression == zrstill::kFourccYuy2 || c.compression == zrstill::kFourccUyvy;
      const int64_t h = c.height < 0 ? -int64_t(c.height) : c.height;
      bytes = Stride(c.width, yuv ? 16 : c.bitCount) * size_t(h);
    }
    b.data.assign(bytes, 0x40);
    const Encoded e = Encode(b, c.quality, c.type, size_t(1) << 20);
    EXPECT_EQ(e.result, c.expected) << c.name;
    if (c.expected != kOk) {
      EXPECT_EQ(e.size, e.bytes.size()) << c.name << ": the size must stay as it was";
    }
  }
}

// The capacity: a buffer of exactly the stream's size succeeds with the same bytes; one byte
// less fails with -34, leaves the size alone and writes nothing past the end.
TEST(Entry, CapacityIsExact) {
  struct Case {
    const char* name;
    Bitmap bmp;
    LONG quality, type;
  };
  const Case cases[] = {
      {"444", ToBgr(MakeNoise(19, 13, 1), 24, true), 50, 10},
      {"420", ToBgr(MakeEdges(37, 21), 32, false), 20, 21},
      {"grey12", ToGrey(MakeGreyNoise(11, 9, 12, 3), true, false), 30, 23},
      {"lossless colour", ToBgr(MakeNoise(9, 7, 5), 24, true), 0, 10},
      {"lossless 16", ToGrey(MakeGreyNoise(9, 7, 16, 6), false, true), 0, 10},
      {"cmp field", ToBgr(MakeGradient(24, 20), 24, true), -9, 5},
  };
  for (const Case& c : cases) {
    const Encoded full = Encode(c.bmp, c.quality, c.type);
    ASSERT_EQ(full.result, kOk) << c.name;
    const size_t n = full.bytes.size();
    const Encoded exact = Encode(c.bmp, c.quality, c.type, n);
    EXPECT_EQ(exact.result, kOk) << c.name;
    EXPECT_EQ(exact.bytes, full.bytes) << c.name;
    for (size_t cap : {n - 1, n - 2, n - 7, n / 2, size_t(40), size_t(1)}) {
      const Encoded small = Encode(c.bmp, c.quality, c.type, cap);
      EXPECT_EQ(small.result, -34) << c.name << " capacity " << cap;  // -1000: written past
      EXPECT_EQ(small.size, cap) << c.name;
    }
  }
}

TEST(Entry, StillSaverBufferOfATinyPictureIsTooSmall) {
  // 8 x 8 pixels x 8 bytes = 512 bytes: less than the headers.
  const Encoded e = Encode(ToBgr(MakeGradient(8, 8), 24, true), 50, 10, 512);
  EXPECT_EQ(e.result, -34);
  EXPECT_EQ(e.size, 512u);
}

// The same pixels give the same stream whatever the row order.
TEST(Entry, RowOrderDoesNotChangeTheStream) {
  const Rgb rgb = MakeEdges(23, 19);
  const Grey g8 = MakeGreyNoise(21, 11, 8, 4);
  const Grey g12 = MakeGreyNoise(21, 11, 12, 5);
  const Grey g16 = MakeGreyNoise(7, 5, 16, 6);
  struct Case {
    const char* name;
    Bitmap a, b;
    LONG quality, type;
  };
  const Case cases[] = {
      {"bgr", ToBgr(rgb, 24, true), ToBgr(rgb, 24, false), 40, 23},
      {"bgrx", ToBgr(rgb, 32, true), ToBgr(rgb, 32, false), 40, 21},
      {"bgr lossless", ToBgr(rgb, 24, true), ToBgr(rgb, 24, false), 0, 10},
      {"grey8 BI_RGB / ZGRY", ToGrey(g8, false, true), ToGrey(g8, true, false), 30, 10},
      {"grey8 ZGRY both orders", ToGrey(g8, true, true), ToGrey(g8, true, false), 30, 10},
      {"grey12", ToGrey(g12, false, true), ToGrey(g12, true, false), 30, 10},
      {"grey12 lossless", ToGrey(g12, false, false), ToGrey(g12, true, true), 0, 10},
      {"grey16 lossless", ToGrey(g16, false, true), ToGrey(g16, true, false), 0, 10},
      {"yuy2", ToPackedYuv(MakeNoise(22, 9, 3), zrstill::kFourccYuy2, false),
       ToPackedYuv(MakeNoise(22, 9, 3), zrstill::kFourccYuy2, true), 30, 23},
      {"cmp field", ToBgr(rgb, 24, true), ToBgr(rgb, 24, false), -8, 5},
  };
  for (const Case& c : cases) {
    // The two bitmaps really are laid out differently.
    ASSERT_TRUE(c.a.data != c.b.data || c.a.header.biHeight != c.b.header.biHeight) << c.name;
    const Encoded ea = Encode(c.a, c.quality, c.type);
    const Encoded eb = Encode(c.b, c.quality, c.type);
    ASSERT_EQ(ea.result, kOk) << c.name;
    ASSERT_EQ(eb.result, kOk) << c.name;
    EXPECT_EQ(ea.bytes, eb.bytes) << c.name;
  }
}

// The fourth byte of 32-bit pixels is ignored: BGRx and BGR give the same stream.
TEST(Entry, FourthByteOfBgrxIsIgnored) {
  const Rgb rgb = MakeNoise(17, 10, 9);
  for (int simd : {0, 1, 2}) {
    zrstill::OverrideSimdLevel(simd);
    for (LONG q : {0, 2, 60}) {
      for (LONG type : {10, 21, 23, 5}) {
        if (q == 0 && type == 5) continue;
        const Encoded a = Encode(ToBgr(rgb, 24, true), q, type);
        const Encoded b = Encode(ToBgr(rgb, 32, true), q, type);
        ASSERT_EQ(a.result, kOk);
        EXPECT_EQ(a.bytes, b.bytes) << "simd " << simd << " quality " << q << " type " << type;
      }
    }
  }
  zrstill::OverrideSimdLevel(-1);
}

TEST(Entry, OptionsAndAlternativeRowSourceAreIgnored) {
  const Bitmap b = ToBgr(MakeGradient(16, 16), 24, true);
  const Encoded plain = Encode(b, 50, 10);
  std::vector<uint8_t> out(8192);
  DWORD size = DWORD(out.size());
  const BYTE* rows[2] = {b.data.data(), b.data.data()};
  ASSERT_EQ(CompressStillImage(b.data.data(), &b.header, out.data(), &size, 50, 0xFFFFFFFF, 10, rows, 2), kOk);
  out.resize(size);
  EXPECT_EQ(out, plain.bytes);
}

TEST(Entry, DensityInDotsPerInch) {
  struct Case {
    LONG pels;
    int dpi;
  };
  // 0 stays 0; 3780 -> 96; values that the 16-bit field cannot hold are clamped.
  const Case cases[] = {{0, 0}, {3780, 96}, {11811, 300}, {-3780, 0}, {INT_MAX, 65535}, {INT_MIN, 0}};
  for (const Case& c : cases) {
    Bitmap b = ToBgr(MakeGradient(8, 8), 24, true);
    b.header.biXPelsPerMeter = c.pels;
    b.header.biYPelsPerMeter = 3780;
    const Encoded e = Encode(b, 50, 10);
    ASSERT_EQ(e.result, kOk);
    // APP0 follows SOI: units at 13, X density at 14, Y density at 16
    EXPECT_EQ(e.bytes[13], 1);
    EXPECT_EQ(e.bytes[14] << 8 | e.bytes[15], c.dpi) << c.pels;
    EXPECT_EQ(e.bytes[16] << 8 | e.bytes[17], 96);
  }
}

// Partial MCUs at the right and bottom edges repeat the last column and row: the scan data
// equals that of the picture padded by hand to whole MCUs.
TEST(Entry, PartialMcusRepeatTheLastColumnAndRow) {
  struct Case {
    const char* name;
    int w, h, padW, padH;
    int kind;  // 0 BGR, 1 BGRx, 2 grey8, 3 grey12, 4 YUY2, 5 UYVY
    LONG type;
  };
  const Case cases[] = {
      {"bgr 420", 13, 11, 16, 16, 0, 21},  {"bgrx 422", 21, 5, 32, 8, 1, 23},
      {"bgr 444", 9, 9, 16, 16, 0, 10},    {"grey8", 3, 12, 8, 16, 2, 10},
      {"grey12 odd", 13, 3, 16, 8, 3, 10}, {"grey12 one", 1, 1, 8, 8, 3, 21},
      {"yuy2 420", 14, 9, 16, 16, 4, 21},  {"uyvy 422", 18, 7, 32, 8, 5, 23},
      {"bgr 1x1", 1, 1, 16, 16, 0, 21},
  };
  for (int simd : {0, 2}) {
    zrstill::OverrideSimdLevel(simd);
    for (const Case& c : cases) {
      const Rgb small = MakeNoise(c.w, c.h, 77);
      Rgb padded{c.padW, c.padH, std::vector<uint8_t>(size_t(c.padW) * c.padH * 3)};
      for (int y = 0; y < c.padH; ++y) {
        for (int x = 0; x < c.padW; ++x) {
          int sx = std::min(x, c.w - 1);
          const int sy = std::min(y, c.h - 1);
          // packed YUV pads by pairs: the last pair's chroma, the last pixel's luminance
          uint8_t* d = padded.at(x, y);
          const uint8_t* s = small.at(sx, sy);
          std::memcpy(d, s, 3);
          if (c.kind >= 4) {
            const uint8_t* pair = small.at(std::min(sx, c.w - 1) & ~1, sy);
            d[1] = pair[1];
            d[2] = pair[2];
            if (x >= c.w) d[0] = small.at(c.w - 1, sy)[0];
          }
        }
      }
      auto make = [&c](const Rgb& p) {
        if (c.kind <= 1) return ToBgr(p, c.kind == 0 ? 24 : 32, true);
        if (c.kind >= 4) {
          return ToPackedYuv(p, c.kind == 4 ? zrstill::kFourccYuy2 : zrstill::kFourccUyvy, false);
        }
        // grey from the first byte (8 bits) or the first one and a half (12 bits)
        Grey g{p.width, p.height, c.kind == 2 ? 8 : 12, std::vector<int>(size_t(p.width) * p.height)};
        for (size_t i = 0; i < g.px.size(); ++i) {
          g.px[i] = c.kind == 2 ? p.px[3 * i] : (p.px[3 * i] << 4 | p.px[3 * i + 1] >> 4);
        }
        return ToGrey(g, false, true);
      };
      const Encoded a = Encode(make(small), 40, c.type);
      const Encoded b = Encode(make(padded), 40, c.type);
      ASSERT_EQ(a.result, kOk) << c.name;
      ASSERT_EQ(b.result, kOk) << c.name;
      ASSERT_GT(ScanData(a.bytes).size(), 2u) << c.name;
      EXPECT_EQ(ScanData(a.bytes), ScanData(b.bytes)) << c.name << " simd " << simd;
    }
  }
  zrstill::OverrideSimdLevel(-1);
}

// A packed YUV picture of odd width: the last pixel's pair holds its own U and V inside the
// DWORD-aligned row; only its second luminance byte is padding. A red last column after a grey
// body (and a picture red all over) decodes, by libjpeg, to red in the last column.
TEST(Entry, PackedYuvOddWidthKeepsTheLastPixelsChroma) {
  // red in JFIF YCbCr: Y 76, Cb 85, Cr 255
  const uint8_t red[3] = {76, 85, 255};
  struct Case {
    int width;
    bool allRed;
  };
  const Case cases[] = {{1, true}, {9, true}, {17, true}, {9, false}, {17, false}, {3, false}};
  for (int simd : {0, 1, 2}) {
    zrstill::OverrideSimdLevel(simd);
    for (const Case& c : cases) {
      const int height = 10;
      Rgb yuv = MakeFlat(c.width, height, 128, 128, 128);  // Y, U, V per pixel
      for (int y = 0; y < height; ++y) {
        for (int x = c.allRed ? 0 : c.width - 1; x < c.width; ++x) std::memcpy(yuv.at(x, y), red, 3);
      }
      for (uint32_t fourcc : {zrstill::kFourccYuy2, zrstill::kFourccUyvy}) {
        for (LONG type : {10, 23, 21}) {
          const Encoded e = Encode(ToPackedYuv(yuv, fourcc, false), 2, type);
          ASSERT_EQ(e.result, kOk);
          std::vector<std::vector<int>> planes;
          std::string err;
          ASSERT_TRUE(LibjpegDecodeYcc(e.bytes, &planes, &err)) << err;
          for (int y = 0; y < height; ++y) {
            const size_t i = size_t(y) * size_t(c.width) + size_t(c.width - 1);
            for (int k = 0; k < 3; ++k) {
              ASSERT_NEAR(planes[size_t(k)][i], red[k], 3)
                  << "simd " << simd << " width " << c.width << " type " << type << " component " << k
                  << " row " << y << (fourcc == zrstill::kFourccYuy2 ? " yuy2" : " uyvy");
            }
          }
        }
      }
    }
  }
  zrstill::OverrideSimdLevel(-1);
}

TEST(Entry, Quality255WritesTheLargestEntryAs137) {
  const Encoded e = Encode(ToBgr(MakeGradient(8, 8), 24, true), 255, 10);
  ASSERT_EQ(e.result, kOk);
  // DQT: SOI 2 + APP0 18 + COM 33, then FF DB, length, id, 64 entries
  ASSERT_EQ(e.bytes[53], 0xFF);
  ASSERT_EQ(e.bytes[54], 0xDB);
  int largest = 0;
  for (int i = 0; i < 64; ++i) largest = std::max(largest, int(e.bytes[58 + size_t(i)]));
  EXPECT_EQ(largest, 137);
}

}  // namespace
