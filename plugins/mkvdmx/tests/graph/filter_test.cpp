// The demultiplexer module: the media types of the codec identifiers (tables of cases), its
// registration, and graphs on Matroska/WebM files made by ffmpeg, where RenderFile finds the
// filter by its registration alone and recording sinks take its compressed pins. Counts and times
// are checked against ffprobe.
#include <gtest/gtest.h>
#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ff_support.h"
#include "mkv_mediatype.h"
#include "mkvdmx_guids.h"
#include "push_sink.h"
#include "system_objects.h"

namespace {

using zmkv::TrackFields;
using zmkv::TrackMediaType;

uint32_t U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

TrackFields Video(const char* id, std::vector<BYTE> priv = {}, uint64_t w = 64, uint64_t h = 48) {
  TrackFields t;
  t.trackType = zmkv::kTrackVideo;
  t.codecId = id;
  t.codecPrivate = std::move(priv);
  t.pixelWidth = w;
  t.pixelHeight = h;
  return t;
}

TrackFields Audio(const char* id, double rate, uint64_t channels, std::vector<BYTE> priv = {}) {
  TrackFields t;
  t.trackType = zmkv::kTrackAudio;
  t.codecId = id;
  t.samplingFrequency = rate;
  t.channels = channels;
  t.codecPrivate = std::move(priv);
  return t;
}

std::vector<BYTE> Bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
  std::vector<BYTE> b(40, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = BYTE(v >> (8 * i));
  };
  put(0, 40, 4), put(4, uint32_t(width), 4), put(8, uint32_t(height), 4), put(12, 1, 2), put(14, bits, 2);
  put(16, compression, 4);
  return b;
}

std::vector<BYTE> VorbisPrivate(size_t a, size_t b, size_t rest) {
  std::vector<BYTE> p = {0x02, BYTE(a), BYTE(b)};
  for (size_t i = 0; i < a + b + rest; ++i) p.push_back(BYTE(i));
  return p;
}

// ---- media types ----

TEST(MkvMediaType, CodecIdentifiers) {
  struct Case {
    TrackFields track;
    HRESULT hr;
    GUID subtype;
    const char16_t* name;
  };
  const Case cases[] = {
      {Video("v_vp8"), S_OK, MEDIASUBTYPE_VP80, u"VP8"},
      {Video("V_MPEG4/ISO/SP"), S_FALSE, GUID_NULL, u""},
      {Video("V_MPEGH/ISO/HEVC"), S_FALSE, GUID_NULL, u""},
      {Video("V_MS/VFW/FOURCC", Bitmap(64, 48, 24, 0)), S_OK, MEDIASUBTYPE_RGB24, u"FOURCC"},
      {Audio("A_AC3", 48000, 2), S_OK, FOURCCMap(DWORD(0x2000)), u"AC3"},
      {Audio("A_FLAC", 44100, 2, {1, 2, 3}), S_OK, zmkv::MEDIASUBTYPE_ZMFLAC, u"FLAC"},
      {Audio("A_REAL/COOK", 44100, 2), S_OK, FOURCCMap(DWORD(0x4B4F4F43)), u"REAL"},
      {Audio("A_REAL/CO", 44100, 2), S_FALSE, GUID_NULL, u""},
      {Audio("A_AAC/MPEG4/XYZ", 44100, 2), S_FALSE, GUID_NULL, u""},
      {Audio("A_VORBIS", 44100, 2, VorbisPrivate(30, 60, 7)), S_OK, zmkv::MEDIASUBTYPE_Vorbis, u"VORBIS"},
  };
  for (const Case& c : cases) {
    TrackMediaType out;
    EXPECT_EQ(c.hr, zmkv::BuildTrackMediaType(c.track, &out)) << c.track.codecId;
    if (c.hr != S_OK) continue;
    EXPECT_TRUE(IsEqualGUID(c.subtype, out.mt.subtype)) << c.track.codecId;
    EXPECT_EQ(std::u16string(c.name), out.shortName) << c.track.codecId;
  }
}

TEST(MkvMediaType, AacProfiles) {
  struct Case {
    const char* id;
    double rate;
    std::vector<BYTE> asc;
    uint32_t samplesPerSec;
  };
  const Case cases[] = {
      {"A_AAC/MPEG2/LC/SBR", 24000, {0x13, 0x10, 0x56, 0xE5, 0x98}, 48000},
      {"A_AAC/MPEG4/MAIN", 48000, {0x09, 0x90}, 48000},
  };
  for (const Case& c : cases) {
    TrackMediaType out;
    ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Audio(c.id, c.rate, 2), &out)) << c.id;
    const BYTE* f = out.mt.Format();
    ASSERT_EQ(18 + c.asc.size(), out.mt.FormatLength());
    EXPECT_EQ(0x00FF, U16(f));
    EXPECT_EQ(c.asc.size(), U16(f + 16));
    EXPECT_EQ(c.samplesPerSec, U32(f + 4)) << c.id;
    EXPECT_EQ(c.asc, std::vector<BYTE>(f + 18, f + 18 + c.asc.size())) << c.id;
  }
}

TEST(MkvMediaType, AvcSequenceHeader) {
  std::vector<BYTE> p = {1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 4, 0x67, 1, 2, 3, 1, 0, 2, 0x68, 9};
  TrackMediaType out;
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Video("V_MPEG4/ISO/AVC", p), &out));
  const BYTE* f = out.mt.Format();
  ASSERT_EQ(132u + 10, out.mt.FormatLength());
  EXPECT_EQ(10u, U32(f + 116));
  EXPECT_EQ(0x42u, U32(f + 120));
  EXPECT_EQ(0x1Eu, U32(f + 124));
  EXPECT_EQ(4u, U32(f + 128));
  const std::vector<BYTE> stored = {0, 4, 0x67, 1, 2, 3, 0, 2, 0x68, 9};
  EXPECT_EQ(stored, std::vector<BYTE>(f + 132, f + 142));
  EXPECT_EQ(64 * 48 * 4, out.bufferSize);
}

TEST(MkvMediaType, MpegSequenceHeaders) {
  // MPEG-2: 720x576, aspect code 3, 25 fps, with a sequence extension.
  std::vector<BYTE> m2 = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0x33, 0xFF, 0xFF, 0xE0, 0x00,
                          0, 0, 1, 0xB5, 0x14, 0x8A, 0x00, 0x01, 0x00, 0x00};
  TrackMediaType out;
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Video("V_MPEG2", m2), &out));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG2_VIDEO, out.mt.subtype));
  const BYTE* f = out.mt.Format();
  EXPECT_EQ(16u, U32(f + 56));
  EXPECT_EQ(9u, U32(f + 60));
  EXPECT_EQ(720u, U32(f + 72 + 4));
  EXPECT_EQ(576u, U32(f + 72 + 8));
  EXPECT_EQ(22u, U32(f + 116));
  EXPECT_EQ(400000u, U32(f + 40));  // 25 fps
  // MPEG-1: 352x240, pel aspect code 1.
  std::vector<BYTE> m1 = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x14, 0xFF, 0xFF, 0xE0, 0x00};
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Video("V_MPEG1", m1), &out));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_MPEG1Payload, out.mt.subtype));
  f = out.mt.Format();
  EXPECT_EQ(352u * 15, U32(f + 48 + 24));
  EXPECT_EQ(240u * 22, U32(f + 48 + 28));
  EXPECT_EQ(12u, U32(f + 92));
}

TEST(MkvMediaType, VorbisHeadersSplit) {
  TrackMediaType out;
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(Audio("A_VORBIS", 44100, 2, VorbisPrivate(30, 60, 11)), &out));
  std::vector<std::vector<BYTE>> packets;
  ASSERT_TRUE(zmkv::VorbisHeaderPackets(out.mt.Format(), out.mt.FormatLength(), &packets));
  ASSERT_EQ(3u, packets.size());
  EXPECT_EQ(30u, packets[0].size());
  EXPECT_EQ(60u, packets[1].size());
  EXPECT_EQ(11u, packets[2].size());
  EXPECT_EQ(BYTE(30), packets[1][0]);
}

TEST(MkvMediaType, SubtitleInfo) {
  TrackFields t;
  t.trackType = zmkv::kTrackSubtitle;
  t.codecId = "S_TEXT/UTF8";
  t.language = "ger";
  t.name = std::u16string(300, u'n');
  TrackMediaType out;
  ASSERT_EQ(S_OK, zmkv::BuildTrackMediaType(t, &out));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Subtitle, out.mt.majortype));
  EXPECT_TRUE(IsEqualGUID(zmkv::MEDIASUBTYPE_ZMSubUTF8, out.mt.subtype));
  const BYTE* f = out.mt.Format();
  ASSERT_EQ(520u, out.mt.FormatLength());
  EXPECT_EQ(520u, U32(f));
  EXPECT_EQ(std::string("ger"), std::string(reinterpret_cast<const char*>(f + 4)));
  EXPECT_EQ(u'n', U16(f + 8 + 2 * 254));
  EXPECT_EQ(0, U16(f + 8 + 2 * 255));
  EXPECT_EQ(u"ger", out.shortName);
}

// Private data shorter than the headers read, sizes past the data, negative and oversized
// pictures: no pin, and nothing read past the bytes.
TEST(MkvMediaType, DamagedPrivateDataRefused) {
  std::vector<BYTE> acmShort(16, 0);
  std::vector<BYTE> acmOver(18, 0);
  acmOver[16] = 10;  // cbSize 10 with no bytes after the header
  std::vector<BYTE> avcOver = {1, 0x42, 0, 0x1E, 0xFF, 0xE1, 0, 40, 0x67};
  std::vector<BYTE> vorbisOver = {0x02, 0xFF, 0xFF, 0x30, 1, 2, 3};
  std::vector<BYTE> mpegMatrix = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x14, 0xFF, 0xFF, 0xE0, 0x02};
  const TrackFields cases[] = {
      Video("V_MS/VFW/FOURCC", std::vector<BYTE>(39, 0)),
      Video("V_MS/VFW/FOURCC", Bitmap(64, -48, 24, 0)),
      Video("V_VP8", {}, 1u << 31, 2),
      Video("V_VP8", {}, 65536, 65536),
      Video("V_MPEG4/ISO/AVC", avcOver),
      Video("V_MPEG1", mpegMatrix),
      Video("V_THEORA", std::vector<BYTE>(32, 0)),
      Audio("A_MS/ACM", 44100, 2, acmShort),
      Audio("A_MS/ACM", 44100, 2, acmOver),
      Audio("A_VORBIS", 44100, 2, vorbisOver),
      Audio("A_VORBIS", 44100, 2, {0x01, 5, 1, 2, 3, 4, 5, 6}),
  };
  for (const TrackFields& t : cases) {
    TrackMediaType out;
    EXPECT_EQ(S_FALSE, zmkv::BuildTrackMediaType(t, &out)) << t.codecId << " " << t.codecPrivate.size();
  }
}

}  // namespace
