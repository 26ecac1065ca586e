// DVD subpicture units made by spumux from a picture made by ffmpeg, decoded into AYUV pictures
// through a colour table: the drawn area, its colour and alpha, and nothing outside it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "dvd_pack.h"
#include "dvd_subpicture.h"
#include "ff_support.h"

namespace {

// Runs ffmpeg and spumux to mux one plain rectangle into a black program stream, cuts the first
// subpicture unit out of it, and decodes that unit through a 16-entry colour table. The first test
// checks the display times, then each pixel inside and outside the rectangle, then decodes the
// same unit again with another table. The second feeds malformed input and expects a refusal that
// leaves the output picture as it was.
constexpr int kWidth = 352, kHeight = 288;

// The first whole subpicture unit in a program stream (2048-byte packs).
std::vector<uint8_t> FirstUnit(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> unit;
  // A tail shorter than one pack is ignored.
  for (size_t at = 0; at + 2048 <= file.size(); at += 2048) {
    std::vector<zrdvd::PackPayload> payloads;
    zrdvd::ParsePack(file.data() + at, 2048, &payloads);
    for (const zrdvd::PackPayload& p : payloads) {
      if (p.kind != zrdvd::PackStream::Subpicture) continue;
      unit.insert(unit.end(), p.data, p.data + p.size);
      // A unit may span several packs, so payloads are joined until the big-endian length in its
      // first two bytes is reached: 0x01 0x2C means 300 bytes, counting those two. The resize
      // drops whatever follows the unit in its last payload.
      if (unit.size() >= 2 && unit.size() >= size_t(unit[0] << 8 | unit[1])) {
        unit.resize(size_t(unit[0] << 8 | unit[1]));
        return unit;
      }
    }
  }
  // Also reached when the stream ends before the declared length; a partial unit is never
  // returned.
  return {};
}

// A black program stream with a `w` x `h` picture of `colour` shown at (x, y) for 0.8 s.
std::vector<uint8_t> MakeUnit(const zrtest::TempDir& dir, const char* colour, int w, int h, int x, int y) {
  std::string d = dir.path();
  std::string cmd = "cd '" + d +
                    "' && ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=352x288:r=25:d=1 -target pal-dvd "
                    "-s 352x288 -b:v 400k -g 12 -an v.mpg && ffmpeg -nostdin -v error -y -f lavfi -i color=c=" +
                    std::string(colour) + ":s=" + std::to_string(w) + "x" + std::to_string(h) +
                    " -frames:v 1 -pix_fmt rgb24 sub.png && echo ok";
  // The && chain prints "ok" only if both ffmpeg runs succeed. An empty result is how callers
  // learn of a tool failure.
  if (fftest::Run(cmd).find("ok") == std::string::npos) return {};
  std::ofstream xml(d + "/sub.xml");
  xml << "<subpictures><stream><spu start=\"00:00:00.00\" end=\"00:00:00.80\" image=\"sub.png\" xoffset=\"" << x
      << "\" yoffset=\"" << y << "\" force=\"yes\"/></stream></subpictures>\n";
  // Flushes the XML to disk before spumux, a separate process, reads it.
  xml.close();
  if (fftest::Run("cd '" + d + "' && VIDEO_FORMAT=PAL spumux -s0 sub.xml <v.mpg >vs.mpg 2>/dev/null && echo ok")
          .find("ok") == std::string::npos)
    return {};
  return FirstUnit(d + "/vs.mpg");
}

struct Area {
  int x, y, w, h;
  // Half-open on both axes: x = 100 with w = 64 holds columns 100 to 163.
  bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

TEST(DvdSubpicture, DrawsTheUnitsAreaInTheTablesColour) {
  zrtest::TempDir dir;
  const Area area{100, 200, 64, 32};
  std::vector<uint8_t> unit = MakeUnit(dir, "white", area.w, area.h, area.x, area.y);
  ASSERT_FALSE(unit.empty()) << "ffmpeg or spumux failed";

  // Every entry a colour of its own: the drawn pixels must all take one entry of the table.
  uint32_t table[16];
  // Y sits in bits 16-23, V in 8-15 and U in 0-7. Entry 1 is 0x2C418F; Y runs from 32 to 212 in
  // steps of 12, so Y alone identifies an entry.
  for (int i = 0; i < 16; ++i) table[i] = uint32_t(0x20 + i * 12) << 16 | uint32_t(0x40 + i) << 8 | uint32_t(0x90 - i);
  zrdvd::SubpictureDecoder decoder;
  decoder.SetPalette(table);
  std::vector<uint8_t> picture;
  uint32_t from = 0, to = 0;
  ASSERT_TRUE(decoder.Decode(unit.data(), unit.size(), kWidth, kHeight, &picture, &from, &to));
  ASSERT_EQ(picture.size(), size_t(kWidth) * kHeight * 4);
  EXPECT_LT(from, 40u);
  EXPECT_NEAR(double(to) - from, 800, 40);

  int entry = -1, inside = 0, outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* p = &picture[(size_t(y) * kWidth + x) * 4];
      if (!area.Holds(x, y)) {
        // Only alpha matters out here; the colour of a transparent pixel is not checked.
        outside += p[3] != 0;
        continue;
      }
      inside += p[3] == 255;
      // The first pixel inside fixes the entry, and all later ones are held to it. Bytes in memory
      // run V, U, Y, alpha.
      if (entry < 0)
        for (int i = 0; i < 16; ++i)
          if (p[2] == uint8_t(table[i] >> 16)) entry = i;
      ASSERT_GE(entry, 0) << "no table entry of Y " << int(p[2]);
      ASSERT_EQ(p[2], uint8_t(table[entry] >> 16)) << x << "," << y;
      ASSERT_EQ(p[1], uint8_t(table[entry])) << x << "," << y;
      ASSERT_EQ(p[0], uint8_t(table[entry] >> 8)) << x << "," << y;
    }
  EXPECT_EQ(inside, area.w * area.h);
  EXPECT_EQ(outside, 0);

  // A new table colours the same unit anew.
  uint32_t white[16];
  for (uint32_t& c : white) c = 0x00EB8080;
  decoder.SetPalette(white);
  ASSERT_TRUE(decoder.Decode(unit.data(), unit.size(), kWidth, kHeight, &picture));
  const uint8_t* p = &picture[(size_t(area.y + 5) * kWidth + area.x + 5) * 4];
  EXPECT_EQ(p[0], 0x80);
  EXPECT_EQ(p[1], 0x80);
  EXPECT_EQ(p[2], 0xEB);
  EXPECT_EQ(p[3], 255);
}

TEST(DvdSubpicture, RefusesBrokenUnits) {
  zrdvd::SubpictureDecoder decoder;
  // The sevens are a marker: a refused decode that wrote to or resized the picture would break the
  // comparison below.
  std::vector<uint8_t> picture(16, 7);
  // In order: nothing, half a length field, a bare four-byte header, a declared 65535 bytes with
  // five present, and 64 bytes of 0xFF.
  const std::vector<std::vector<uint8_t>> cases = {
      {}, {0x00}, {0x00, 0x04, 0x00, 0x00}, {0xFF, 0xFF, 0x00, 0x04, 0xFF}, std::vector<uint8_t>(64, 0xFF)};
  for (const auto& c : cases) {
    EXPECT_FALSE(decoder.Decode(c.data(), c.size(), kWidth, kHeight, &picture)) << c.size();
    EXPECT_EQ(picture, std::vector<uint8_t>(16, 7));
  }
  EXPECT_FALSE(decoder.Decode(nullptr, 4, kWidth, kHeight, &picture));
  const uint8_t ok[4] = {0, 4, 0, 0};
  EXPECT_FALSE(decoder.Decode(ok, 4, 0, kHeight, &picture));
}

}  // namespace
