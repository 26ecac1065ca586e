// Media types of demuxed streams, and the codec setup read back from a media type.
#include <gtest/gtest.h>

#include <dvdmedia.h>
#include <streams/fourcc.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_vorbisformat.h>

#include <cstring>

#include "ff_demux.h"
#include "ff_mediatype.h"
#include "ff_support.h"
#include "h264_sps.h"

namespace {

// One row: how to make the clip and what its streams must map to. The flags video and audio decide
// how many streams are expected; a null videoSubtype just skips the subtype comparison, as in the
// g.flv row, which still has a video stream.
struct ClipCase {
  const char* name;
  const char* codecs;
  bool video, audio;
  const GUID* videoSubtype;  // null: no video stream expected
  const GUID* videoFormat;
  AVCodecID videoCodec;
  WORD audioTag;  // 0: no audio stream expected
  AVCodecID audioCodec;
  REFERENCE_TIME frameTime = 1000000;  // 10 frames a second
};

// Read low byte first, as AVI stores it: 0x46 'F', 0x4D 'M', 0x50 'P', 0x34 '4'.
const DWORD kFMP4 = 0x34504D46;  // "FMP4", FFmpeg's AVI tag of MPEG-4 part 2
// FOURCCMap puts the tag into the first field of the common media subtype GUID. It is a named
// object because kClips stores its address.
const FOURCCMap kFmp4Subtype(kFMP4);

// Rows without a last value expect 1000000 units of 100 ns, that is 10 frames a second. The MPEG-1
// row asks for 25, since that format codes a fixed list of rates without 10, and so expects
// 10000000 / 25 = 400000.
const ClipCase kClips[] = {
    {"a.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true, &MEDIASUBTYPE_AVC1, &FORMAT_MPEG2Video,
     AV_CODEC_ID_H264, WAVE_FORMAT_RAW_AAC1, AV_CODEC_ID_AAC},
    {"b.avi", "-c:v mpeg4 -c:a libmp3lame", true, true, &kFmp4Subtype, &FORMAT_VideoInfo, AV_CODEC_ID_MPEG4,
     WAVE_FORMAT_MPEGLAYER3, AV_CODEC_ID_MP3},
    {"c.mpg", "-c:v mpeg2video -c:a mp2 -f vob", true, true, &MEDIASUBTYPE_MPEG2_VIDEO, &FORMAT_MPEG2Video,
     AV_CODEC_ID_MPEG2VIDEO, WAVE_FORMAT_MPEG, AV_CODEC_ID_MP2},
    {"d.mpg", "-c:v mpeg1video -r 25 -f mpeg", true, false, &MEDIASUBTYPE_MPEG1Payload, &FORMAT_MPEGVideo,
     AV_CODEC_ID_MPEG1VIDEO, 0, AV_CODEC_ID_NONE, 400000},
    {"e.wav", "-c:a pcm_s16le", false, true, nullptr, nullptr, AV_CODEC_ID_NONE, WAVE_FORMAT_PCM,
     AV_CODEC_ID_PCM_S16LE},
    {"f.mp3", "-c:a libmp3lame", false, true, nullptr, nullptr, AV_CODEC_ID_NONE, WAVE_FORMAT_MPEGLAYER3,
     AV_CODEC_ID_MP3},
    {"g.flv", "-c:v flv1 -c:a libmp3lame -ar 44100", true, true, nullptr, &FORMAT_VideoInfo, AV_CODEC_ID_FLV1,
     WAVE_FORMAT_MPEGLAYER3, AV_CODEC_ID_MP3},
    {"h.asf", "-c:v wmv2 -c:a wmav2", true, true, &MEDIASUBTYPE_WMV2, &FORMAT_VideoInfo, AV_CODEC_ID_WMV2,
     WAVE_FORMAT_WMAUDIO2, AV_CODEC_ID_WMAV2},
};

class FFMediaTypeClips : public ::testing::TestWithParam<ClipCase> {
 protected:
  zrtest::TempDir dir_;
};

// Takes each stream through both directions: FFmpeg's parameters to a media type, then that type
// back to a codec setup. Checking the type and the setup separately shows which direction lost a
// value.
TEST_P(FFMediaTypeClips, StreamsMapAndReadBack) {
  const ClipCase& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(fftest::MakeClip(path, c.codecs, c.video, c.audio));
  auto* reader = new fftest::MemReader(fftest::ReadFile(path));
  zrff::Demuxer dmx;
  ASSERT_EQ(S_OK, dmx.Open(reader));
  // The demuxer is used long after this, so from here it depends on the reference it holds itself.
  reader->Release();
  int videos = 0, audios = 0;
  AVFormatContext* fc = dmx.Context();
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVStream* st = fc->streams[i];
    CMediaType mt;
    ASSERT_EQ(S_OK, zrff::StreamToMediaType(st, &mt)) << c.name << " stream " << i;
    zrff::CodecSetup setup;
    ASSERT_EQ(S_OK, zrff::MediaTypeToCodec(&mt, &setup)) << c.name << " stream " << i;
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      ++videos;
      EXPECT_TRUE(IsEqualGUID(*mt.Type(), MEDIATYPE_Video));
      // The expectations carry on after a mismatch, so one run shows every differing field of a
      // stream; the assertions guard steps that would be meaningless or read out of bounds.
      if (c.videoSubtype) {
        EXPECT_TRUE(IsEqualGUID(*mt.Subtype(), *c.videoSubtype)) << c.name;
      }
      EXPECT_TRUE(IsEqualGUID(*mt.FormatType(), *c.videoFormat)) << c.name;
      EXPECT_EQ(c.videoCodec, setup.codec) << c.name;
      EXPECT_EQ(64, setup.width);
      EXPECT_EQ(48, setup.height);
      EXPECT_EQ(c.frameTime, setup.avgTimePerFrame) << c.name;
      EXPECT_TRUE(mt.IsTemporalCompressed());
      // The private data survives the trip (for AVC1 as an avcC record with the same parameter
      // sets, without the high profiles' trailing fields, which decoders do not need).
      std::vector<uint8_t> ex(st->codecpar->extradata, st->codecpar->extradata + st->codecpar->extradata_size);
      if (c.videoCodec == AV_CODEC_ID_H264) {
        // Has to come before the resize: growing the vector would append zeros and blur the
        // comparison. With 50 source bytes and 46 read back, the first 46 are compared.
        ASSERT_GE(ex.size(), setup.extradata.size());
        // In an avcC record the first SPS starts at byte 8, so a record of 8 bytes or fewer could
        // hold no parameter set.
        ASSERT_GT(setup.extradata.size(), 8u);
        ex.resize(setup.extradata.size());
      }
      EXPECT_EQ(ex, setup.extradata) << c.name;
    } else {
      ++audios;
      EXPECT_TRUE(IsEqualGUID(*mt.Type(), MEDIATYPE_Audio));
      EXPECT_TRUE(IsEqualGUID(*mt.FormatType(), FORMAT_WaveFormatEx));
      // Points into the format block of mt, so it is valid just as long as mt keeps that block.
      auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
      EXPECT_EQ(c.audioTag, w->wFormatTag) << c.name;
      // Audio subtypes are the wave tag in the first field of the same base GUID: WAVE_FORMAT_PCM,
      // 1, gives MEDIASUBTYPE_PCM. Tag and subtype must therefore agree.
      EXPECT_EQ(FOURCCMap(c.audioTag), *mt.Subtype()) << c.name;
      EXPECT_EQ(44100u, w->nSamplesPerSec);
      EXPECT_EQ(1, w->nChannels);
      // The block must end exactly where cbSize says. For PCM, with cbSize 0, that is the 18 bytes
      // of WAVEFORMATEX.
      EXPECT_EQ(mt.FormatLength(), sizeof(WAVEFORMATEX) + w->cbSize);
      EXPECT_EQ(c.audioCodec, setup.codec) << c.name;
      EXPECT_EQ(44100, setup.sampleRate);
      EXPECT_EQ(1, setup.channels);
      // One channel of 16 bits makes 2 bytes a sample frame, and 2 x 44100 = 88200 bytes a second.
      // Uncompressed audio also has a fixed sample size, equal to the block alignment.
      if (c.audioTag == WAVE_FORMAT_PCM) {
        EXPECT_EQ(16, w->wBitsPerSample);
        EXPECT_EQ(2, w->nBlockAlign);
        EXPECT_EQ(88200u, w->nAvgBytesPerSec);
        EXPECT_TRUE(mt.IsFixedSize());
        EXPECT_EQ(2u, mt.GetSampleSize());
      }
      if (c.audioTag == WAVE_FORMAT_MPEGLAYER3) {
        // MPEGLAYER3WAVEFORMAT begins with a WAVEFORMATEX, so the same block can be read as the
        // longer record; cbSize counts the fields it adds.
        auto* m = reinterpret_cast<const MPEGLAYER3WAVEFORMAT*>(w);
        EXPECT_EQ(MPEGLAYER3_WFX_EXTRA_BYTES, w->cbSize);
        EXPECT_EQ(MPEGLAYER3_ID_MPEG, m->wID);
      }
      if (c.audioTag == WAVE_FORMAT_RAW_AAC1 || c.audioTag == WAVE_FORMAT_WMAUDIO2) {
        // The codec's private data follows the record.
        ASSERT_EQ(st->codecpar->extradata_size, w->cbSize);
        // The length comes from cbSize, which the assertion before has matched to the stream's own
        // size, so the comparison stays within both buffers.
        EXPECT_EQ(0, std::memcmp(mt.Format() + sizeof(WAVEFORMATEX), st->codecpar->extradata, w->cbSize));
      }
    }
  }
  // Without these counts a clip whose streams were not found would pass, as the loop would have
  // checked nothing.
  EXPECT_EQ(c.video ? 1 : 0, videos);
  EXPECT_EQ(c.audio ? 1 : 0, audios);
}

INSTANTIATE_TEST_SUITE_P(Clips, FFMediaTypeClips, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& i) {
                           std::string n = i.param.name;
                           // Test names may hold letters, digits and underscores, so a.mp4 becomes
                           // a_mp4. Index 1 is the dot because each name in kClips has one letter
                           // before it.
                           n[1] = '_';
                           return n;
                         });

// An avcC record (one SPS, one PPS, 4-byte lengths) and the AVC1 sequence header it becomes.
const uint8_t kAvcC[] = {0x01, 0x64, 0x00, 0x0A, 0xFF, 0xE1, 0x00, 0x04, 0x67, 0x64, 0x00, 0x0A,
                         0x01, 0x00, 0x03, 0x68, 0xEE, 0x3C};
// Each parameter set keeps its 2-byte length, while the record's six leading bytes and the PPS
// count 0x01 drop out: 18 - 6 - 1 = 11 bytes.
const uint8_t kAvc1Sequence[] = {0x00, 0x04, 0x67, 0x64, 0x00, 0x0A, 0x00, 0x03, 0x68, 0xEE, 0x3C};

// Builds the stream by hand instead of encoding a clip, so that the bytes do not depend on an
// encoder. The context owns the stream and its parameters, and freeing it at the end frees both.
TEST(FFMediaType, Avc1SequenceHeaderGoldenBytes) {
  AVFormatContext* fc = avformat_alloc_context();
  AVStream* st = avformat_new_stream(fc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_H264;
  st->codecpar->width = 320;
  st->codecpar->height = 240;
  // FFmpeg frees this buffer itself, so it must come from its own allocator. The zeroed padding is
  // required because FFmpeg's bit readers may read past the end of the data.
  st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(sizeof kAvcC + AV_INPUT_BUFFER_PADDING_SIZE));
  std::memcpy(st->codecpar->extradata, kAvcC, sizeof kAvcC);
  st->codecpar->extradata_size = sizeof kAvcC;
  st->avg_frame_rate = AVRational{25, 1};
  CMediaType mt;
  ASSERT_EQ(S_OK, zrff::StreamToMediaType(st, &mt));
  EXPECT_TRUE(IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_AVC1));
  auto* v = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.Format());
  // An assertion, since the comparison after it reads that many bytes from the header.
  ASSERT_EQ(sizeof kAvc1Sequence, v->cbSequenceHeader);
  EXPECT_EQ(0, std::memcmp(v->dwSequenceHeader, kAvc1Sequence, sizeof kAvc1Sequence));
  // The low two bits of the record's fifth byte hold the length size less one: 0xFF & 3 = 3, so 4.
  EXPECT_EQ(4u, v->dwFlags);  // NAL unit length size
  // The record's second byte, 0x64, is the profile 100, and its fourth, 0x0A, is the level 10.
  EXPECT_EQ(100u, v->dwProfile);
  EXPECT_EQ(10u, v->dwLevel);
  // 25 frames a second: 10000000 / 25 = 400000 units of 100 ns.
  EXPECT_EQ(400000, v->hdr.AvgTimePerFrame);
  // The bytes 41 56 43 31 in memory, which spell AVC1.
  EXPECT_EQ(0x31435641u, v->hdr.bmiHeader.biCompression);
  // Counted from the offset of dwSequenceHeader and not from sizeof, because the structure already
  // includes one DWORD of that array; sizeof plus 11 would be too long.
  EXPECT_EQ(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + sizeof kAvc1Sequence, mt.FormatLength());
  zrff::CodecSetup setup;
  ASSERT_EQ(S_OK, zrff::MediaTypeToCodec(&mt, &setup));
  // The way back must restore the seven bytes that the sequence header leaves out, so the record
  // has to match in full.
  EXPECT_EQ(std::vector<uint8_t>(kAvcC, kAvcC + sizeof kAvcC), setup.extradata);
  avformat_free_context(fc);
}

// Each refusal differs in little from a block that is accepted nearby, so the result can be put
// down to the changed field and not to some other part of the type.
TEST(FFMediaType, MalformedFormatBlocksAreRefused) {
  // A sequence header longer than the block.
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  mt.SetFormatType(&FORMAT_MPEG2Video);
  // The pointer stays good for the edits below because mt gets no new format block in between.
  auto* v = reinterpret_cast<MPEG2VIDEOINFO*>(mt.AllocFormatBuffer(sizeof(MPEG2VIDEOINFO)));
  v->hdr.bmiHeader.biWidth = 16;
  v->hdr.bmiHeader.biHeight = 16;
  // sizeof(MPEG2VIDEOINFO) has room for a single DWORD of sequence header, so 1000 bytes would run
  // past the block, while the 4 set next fit exactly.
  v->cbSequenceHeader = 1000;
  zrff::CodecSetup setup;
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, zrff::MediaTypeToCodec(&mt, &setup));
  v->cbSequenceHeader = 4;
  EXPECT_EQ(S_OK, zrff::MediaTypeToCodec(&mt, &setup));
  EXPECT_EQ(AV_CODEC_ID_MPEG2VIDEO, setup.codec);
  // The sequence header is valid by now; a width of zero alone must be enough for a refusal.
  v->hdr.bmiHeader.biWidth = 0;
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, zrff::MediaTypeToCodec(&mt, &setup));

  // Audio: a block shorter than WAVEFORMATEX, a wrong format type, an unknown tag.
  CMediaType a;
  a.SetType(&MEDIATYPE_Audio);
  a.SetSubtype(&MEDIASUBTYPE_PCM);
  a.SetFormatType(&FORMAT_WaveFormatEx);
  // WAVEFORMATEX takes 18 bytes, so a block of 10 ends in the middle of its fields.
  a.AllocFormatBuffer(10);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, zrff::MediaTypeToCodec(&a, &setup));
  // Replaces the short block with a consistent one: 2 channels x 16 bits = 4 bytes a frame, and 4
  // x 48000 = 192000 bytes a second.
  auto* w = reinterpret_cast<WAVEFORMATEX*>(a.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  *w = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
  EXPECT_EQ(S_OK, zrff::MediaTypeToCodec(&a, &setup));
  EXPECT_EQ(AV_CODEC_ID_PCM_S16LE, setup.codec);
  w->nBlockAlign = 3;  // inconsistent with 2 x 16 bits
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, zrff::MediaTypeToCodec(&a, &setup));
  // Put back, so that the next refusal comes from the format type alone.
  w->nBlockAlign = 4;
  a.SetFormatType(&FORMAT_VideoInfo);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, zrff::MediaTypeToCodec(&a, &setup));
  a.SetFormatType(&FORMAT_WaveFormatEx);
  // Subtype and wave tag both get the unknown value, so that neither of them can still name a
  // codec.
  FOURCCMap unknown(0x7A7A);
  a.SetSubtype(&unknown);
  w->wFormatTag = 0x7A7A;
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, zrff::MediaTypeToCodec(&a, &setup));
  // AC-3 under its DVD subtype.
  a.SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
  EXPECT_EQ(S_OK, zrff::MediaTypeToCodec(&a, &setup));
  EXPECT_EQ(AV_CODEC_ID_AC3, setup.codec);
}

// Vorbis2 carries the three header packets after their sizes; read back they are FFmpeg's
// private data as its own Ogg demuxer gives it. Sizes beyond the block are refused.
TEST(FFMediaType, Vorbis2HeadersBecomeTheCodecsPrivateData) {
  zrtest::TempDir dir;
  const std::string path = dir.file("v.ogg");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:a libvorbis -ac 2 -ar 22050", false, true));
  auto* reader = new fftest::MemReader(fftest::ReadFile(path));
  zrff::Demuxer dmx;
  ASSERT_EQ(S_OK, dmx.Open(reader));
  reader->Release();
  // Owned by the demuxer's context, so dmx has to outlive every use of p.
  const AVCodecParameters* p = dmx.Context()->streams[0]->codecpar;
  ASSERT_EQ(AV_CODEC_ID_VORBIS, p->codec_id);
  const uint8_t* packets[3];
  size_t sizes[3];
  ASSERT_TRUE(zrff::SplitVorbisHeaders(p->extradata, size_t(p->extradata_size), packets, sizes));
  ASSERT_GT(sizes[2], 255u);  // the setup header: a size of more than one lacing byte

  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_Vorbis2);
  mt.SetFormatType(&FORMAT_VorbisFormat2);
  // The fixed part is six DWORDs, 24 bytes: channels, rate, bits per sample and the three header
  // sizes. The packets follow without gaps.
  std::vector<uint8_t> block(sizeof(VORBISFORMAT2));
  VORBISFORMAT2 head = {2, 22050, 0, {DWORD(sizes[0]), DWORD(sizes[1]), DWORD(sizes[2])}};
  std::memcpy(block.data(), &head, sizeof head);
  for (int i = 0; i < 3; ++i) block.insert(block.end(), packets[i], packets[i] + sizes[i]);
  ASSERT_TRUE(mt.SetFormat(block.data(), ULONG(block.size())));
  zrff::CodecSetup setup;
  ASSERT_EQ(S_OK, zrff::MediaTypeToCodec(&mt, &setup));
  EXPECT_EQ(AVMEDIA_TYPE_AUDIO, setup.kind);
  EXPECT_EQ(AV_CODEC_ID_VORBIS, setup.codec);
  EXPECT_EQ(2, setup.channels);
  EXPECT_EQ(22050, setup.sampleRate);
  // Equality with FFmpeg's own data covers the packets' order and the way their sizes are coded,
  // which a comparison of lengths would miss.
  EXPECT_EQ(std::vector<uint8_t>(p->extradata, p->extradata + p->extradata_size), setup.extradata);

  // One way to spoil the good block: other sizes in its head, a shorter end, or both.
  struct Bad {
    DWORD sizes[3];
    ULONG cut;  // bytes taken off the block's end
  };
  const DWORD all = DWORD(sizes[0] + sizes[1] + sizes[2]);
  // In turn: a last packet one byte short; an empty first packet; a first size past the block,
  // where adding 0xFFFFFFFF in 32 bits wraps back to exactly all; sizes whose 32-bit sum wraps to
  // 1 and would seem to fit; and a block cut to 10 bytes, less than its fixed part.
  const Bad bad[] = {{{DWORD(sizes[0]), DWORD(sizes[1]), DWORD(sizes[2])}, 1},
                     {{0, DWORD(sizes[1]), DWORD(sizes[2])}, 0},
                     {{all + 1, 0xFFFFFFFF, 1}, 0},
                     {{1, 1, 0xFFFFFFFF}, 0},
                     {{DWORD(sizes[0]), DWORD(sizes[1]), DWORD(sizes[2])}, ULONG(block.size() - 10)}};
  for (const Bad& b : bad) {
    std::vector<uint8_t> copy = block;
    // The sizes start after three DWORDs, at byte 12. They are written before the cut because the
    // last row leaves 10 bytes, too few to write there.
    std::memcpy(copy.data() + 12, b.sizes, sizeof b.sizes);
    copy.resize(copy.size() - b.cut);
    ASSERT_TRUE(mt.SetFormat(copy.data(), ULONG(copy.size())));
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, zrff::MediaTypeToCodec(&mt, &setup)) << b.sizes[0] << " " << b.cut;
  }
}

TEST(FFMediaType, UncompressedSubtypes) {
  // DirectShow's RGB types store blue first, so they match FFmpeg's BGR layouts and not its RGB
  // ones.
  EXPECT_EQ(AV_PIX_FMT_BGR24, zrff::PixelFormatOfSubtype(MEDIASUBTYPE_RGB24));
  EXPECT_EQ(AV_PIX_FMT_BGRA, zrff::PixelFormatOfSubtype(MEDIASUBTYPE_RGB32));
  EXPECT_EQ(AV_PIX_FMT_YUYV422, zrff::PixelFormatOfSubtype(MEDIASUBTYPE_YUY2));
  EXPECT_EQ(AV_PIX_FMT_YUV420P, zrff::PixelFormatOfSubtype(MEDIASUBTYPE_I420));
  // A compressed subtype has no pixel layout; NONE here and 0 bits below are how the lookups say
  // so.
  EXPECT_EQ(AV_PIX_FMT_NONE, zrff::PixelFormatOfSubtype(MEDIASUBTYPE_H264));
  // I420 has 8 bits of luma a pixel and two chroma planes at quarter size: 8 + 2 + 2 = 12. YUY2
  // stores two pixels in 4 bytes, hence 16.
  EXPECT_EQ(12, zrff::BitsOfSubtype(MEDIASUBTYPE_I420));
  EXPECT_EQ(16, zrff::BitsOfSubtype(MEDIASUBTYPE_YUY2));
  EXPECT_EQ(0, zrff::BitsOfSubtype(MEDIASUBTYPE_MP4V));
}

}  // namespace

// Frame durations rounded to 100 ns come back as the rate they were made from; others as the
// nearest fraction of 16-bit terms (what MPEG-4 part 2 and H.263 can code).
// The pixel aspect of a picture shown at a display aspect, and the display aspect of a stream's
// type read back into its codec set-up.
TEST(FFMediaType, PixelAspectOfTheDisplayAspect) {
  // The pixel aspect is x * height : y * width, reduced: for 16:9 at 720x576, 9216 : 6480 = 64 :
  // 45. Square pixels, as with 4:3 at 640x480, give 0/1, the same answer as a zero or negative
  // term, so callers cannot tell the two apart.
  const struct {
    int x, y, width, height, num, den;
  } kCases[] = {
      {16, 9, 720, 576, 64, 45}, {4, 3, 720, 576, 16, 15}, {16, 9, 720, 480, 32, 27}, {4, 3, 352, 288, 12, 11},
      {4, 3, 640, 480, 0, 1},    {0, 3, 720, 576, 0, 1},   {16, 9, 0, 576, 0, 1},     {-4, 3, 720, 576, 0, 1},
  };
  for (const auto& c : kCases) {
    const AVRational sar = zrff::PixelAspect(c.x, c.y, c.width, c.height);
    EXPECT_EQ(c.num, sar.num) << c.x << ":" << c.y << " " << c.width << "x" << c.height;
    EXPECT_EQ(c.den, sar.den) << c.x << ":" << c.y << " " << c.width << "x" << c.height;
  }
  AVFormatContext* fc = avformat_alloc_context();
  AVStream* st = avformat_new_stream(fc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
  st->codecpar->width = 720;
  st->codecpar->height = 576;
  // The display aspect follows from the picture size: 720 x 64 : 576 x 45 = 46080 : 25920 = 16 :
  // 9.
  st->codecpar->sample_aspect_ratio = AVRational{64, 45};
  CMediaType mt;
  ASSERT_EQ(S_OK, zrff::StreamToMediaType(st, &mt));
  zrff::CodecSetup setup;
  ASSERT_EQ(S_OK, zrff::MediaTypeToCodec(&mt, &setup));
  EXPECT_EQ(16, setup.aspectX);
  EXPECT_EQ(9, setup.aspectY);
  avformat_free_context(fc);
}

TEST(FFMediaType, FrameRateOfDuration) {
  struct Case {
    REFERENCE_TIME duration;
    int num, den;
  };
  // A frame at 30000/1001 lasts 333666.67 units, so both neighbours, cut and rounded, must find
  // that rate, while 333333 and 333334 belong to 30. Durations of zero or less give 0/1, a rate
  // that is not known.
  const Case kCases[] = {
      {333667, 30000, 1001}, {333666, 30000, 1001}, {417083, 24000, 1001}, {417084, 24000, 1001},
      {166833, 60000, 1001}, {333333, 30, 1},       {333334, 30, 1},       {416667, 24, 1},
      {400000, 25, 1},       {666667, 15, 1},       {666666, 15, 1},       {200000, 50, 1},
      {800000, 25, 2},       {10000000, 1, 1},      {0, 0, 1},             {-5, 0, 1},
  };
  for (const Case& c : kCases) {
    AVRational r = zrff::FrameRateOfDuration(c.duration);
    EXPECT_EQ(c.num, r.num) << c.duration;
    EXPECT_EQ(c.den, r.den) << c.duration;
  }
  // No known rate: a fraction within 16 bits, near the duration's.
  for (REFERENCE_TIME d : {REFERENCE_TIME(333), REFERENCE_TIME(123457), REFERENCE_TIME(36000000000LL) * 2}) {
    // The three durations stand for about 30030 frames a second, about 81, and one frame in two
    // hours, or 1/7200. Both extremes must still fit 16-bit terms.
    AVRational r = zrff::FrameRateOfDuration(d);
    EXPECT_GT(r.num, 0);
    EXPECT_LE(r.num, 65535);
    EXPECT_LE(r.den, 65535);
    // The tolerance is relative, a thousandth of the rate; a fixed one would be too strict for the
    // fast case or meaningless for the slow one.
    EXPECT_NEAR(1e7 / double(d), av_q2d(r), 1e7 / double(d) * 1e-3) << d;
  }
}

namespace {

// The first stream's private data of a clip made by ffmpeg.
std::vector<uint8_t> Extradata(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  std::vector<uint8_t> out;
  // On failure FFmpeg leaves fmt null, so there is nothing to close. The streams are not probed
  // afterwards, so only private data known from opening the file is seen; a file without any gives
  // the same empty result as a failure.
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return out;
  if (fmt->nb_streams > 0 && fmt->streams[0]->codecpar->extradata)
    out.assign(fmt->streams[0]->codecpar->extradata,
               fmt->streams[0]->codecpar->extradata + fmt->streams[0]->codecpar->extradata_size);
  // The bytes have been copied by now; closing frees the streams and their private data.
  avformat_close_input(&fmt);
  return out;
}

// The pictures a decoder holds back, as x264 states them: in avcC form and with start codes; a
// cut or missing parameter set says nothing.
TEST(FFMediaType, H264ReorderFramesAsTheStreamSays) {
  zrtest::TempDir dir;
  struct Case {
    const char* options;
    int reorder;
  };
  // Without B-frames nothing is held back, which also covers baseline. Plain B-frames need one
  // later picture decoded first, and a pyramid, where B-frames serve as references, needs two.
  for (const Case& c : {Case{"-profile:v main -bf 0", 0}, Case{"-profile:v high -bf 2 -b-pyramid none", 1},
                        Case{"-profile:v high -bf 3 -b-pyramid normal", 2}, Case{"-profile:v baseline", 0}}) {
    SCOPED_TRACE(c.options);
    const std::string path = dir.file("reorder.mp4");
    ASSERT_TRUE(fftest::MakeClip(path, std::string("-c:v libx264 -pix_fmt yuv420p ") + c.options, true, false));
    const std::vector<uint8_t> avcc = Extradata(path);
    // Bytes 6 and 7 and the start of the SPS are read below, so the record must reach past byte 8.
    ASSERT_GT(avcc.size(), 8u);
    // The version byte, 1, tells an avcC record from data with start codes, which begins with
    // zeros.
    ASSERT_EQ(1, avcc[0]);
    EXPECT_EQ(c.reorder, zrdshow::H264ReorderFrames(avcc.data(), avcc.size()));
    // The length of the first SPS, high byte first: 0x00 0x19 would be 25 bytes. The SPS itself
    // starts at byte 8.
    const size_t spsLength = size_t(avcc[6]) << 8 | avcc[7];
    // The same SPS behind a start code, without the PPS, must give the same answer.
    std::vector<uint8_t> annexB = {0, 0, 0, 1};
    annexB.insert(annexB.end(), avcc.begin() + 8, avcc.begin() + 8 + ptrdiff_t(spsLength));
    EXPECT_EQ(c.reorder, zrdshow::H264ReorderFrames(annexB.data(), annexB.size()));
    // Tries every third shorter length. Some cuts may leave enough to answer from, so the check
    // accepts any count as well as -1; cut + 1 on the left avoids subtracting from an unsigned
    // size.
    for (size_t cut = 0; cut + 1 < annexB.size(); cut += 3)
      EXPECT_GE(zrdshow::H264ReorderFrames(annexB.data(), cut), -1);
    // Leaves 8 bytes of the SPS after the start code: its NAL header, three bytes of profile and
    // level, and four more, which is too few to state a reorder count.
    EXPECT_EQ(-1, zrdshow::H264ReorderFrames(annexB.data(), 12));
  }
  EXPECT_EQ(-1, zrdshow::H264ReorderFrames(nullptr, 0));
}

}  // namespace

// Vorbis as the splitters give it: the system splitter's short block (headers in band) and the
// Matroska splitter's block holding the three headers, which become FFmpeg's private data.
TEST(FFMediaType, VorbisBlocksGiveTheCodecAndTheirHeaders) {
  zrtest::TempDir dir;
  const std::string path = dir.file("v.ogg");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:a libvorbis -ac 2", false, true, 0.2));
  AVFormatContext* fc = nullptr;
  ASSERT_EQ(0, avformat_open_input(&fc, path.c_str(), nullptr, nullptr));
  ASSERT_EQ(0, avformat_find_stream_info(fc, nullptr));
  const AVCodecParameters* par = fc->streams[0]->codecpar;
  // A copy of the private data, which is split here and is the expected result further down. It
  // has to outlive packets.
  const std::vector<uint8_t> extra(par->extradata, par->extradata + par->extradata_size);
  const uint8_t* packets[3];
  size_t sizes[3];
  ASSERT_TRUE(zrff::SplitVorbisHeaders(extra.data(), extra.size(), packets, sizes));
  // Header packets begin with the type bytes 1, 3 and 5, which the function turns into 0, 1 and 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(i, zrff::VorbisHeaderIndex(packets[i], sizes[i]));
  // The letters are right and the type byte is not: an audio packet has its lowest bit clear. A
  // match on the letters alone would take it for a header.
  const uint8_t audio[8] = {0x00, 'v', 'o', 'r', 'b', 'i', 's', 0};
  EXPECT_EQ(-1, zrff::VorbisHeaderIndex(audio, sizeof audio));
  // The prefix is seven bytes, the type and six letters, so six are too few even of a real header.
  EXPECT_EQ(-1, zrff::VorbisHeaderIndex(packets[0], 6));
  // Joining must undo the split byte for byte.
  EXPECT_EQ(extra, zrff::JoinVorbisHeaders(packets, sizes));

  // The system splitter's type: the codec, no private data.
  CMediaType mt;
  ASSERT_EQ(S_OK, zrff::StreamToSplitterType(fc->streams[0], &mt));
  zrff::CodecSetup setup;
  ASSERT_EQ(S_OK, zrff::MediaTypeToCodec(&mt, &setup));
  EXPECT_EQ(AV_CODEC_ID_VORBIS, setup.codec);
  EXPECT_EQ(AVMEDIA_TYPE_AUDIO, setup.kind);
  EXPECT_EQ(2, setup.channels);
  EXPECT_EQ(44100, setup.sampleRate);
  EXPECT_TRUE(setup.extradata.empty());

  // The Matroska splitter's: sizes at 12, 16 and 20, the packets from 24.
  auto block = [&](const size_t (&lengths)[3], size_t extraBytes) {
    std::vector<uint8_t> b(24, 0);
    b[0] = 2;
    // 44100 is 0xAC44, stored low byte first; the upper two bytes stay zero.
    b[4] = 0x44, b[5] = 0xAC;  // 44100
    // Writes the sizes the caller claims, low byte first: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 4; ++k) b[size_t(12 + 4 * i + k)] = uint8_t(lengths[i] >> (8 * k));
    // The packets go in at their true sizes whatever lengths says, so a bad row differs in its
    // claims and not in its data.
    for (int i = 0; i < 3; ++i) b.insert(b.end(), packets[i], packets[i] + sizes[i]);
    b.resize(b.size() + extraBytes);
    return b;
  };
  auto read = [&](const std::vector<uint8_t>& b, zrff::CodecSetup* s) {
    // Replaces the format block alone. The major type, subtype and format type stay as
    // StreamToSplitterType set them, so both kinds of block are read under the same type.
    mt.SetFormat(b.data(), ULONG(b.size()));
    return zrff::MediaTypeToCodec(&mt, s);
  };
  const size_t whole[3] = {sizes[0], sizes[1], sizes[2]};
  ASSERT_EQ(S_OK, read(block(whole, 0), &setup));
  EXPECT_EQ(extra, setup.extradata);

  // Blocks whose headers do not add up carry none (the headers come in band); blocks without
  // channels, a rate or their 24 bytes are refused.
  struct Bad {
    size_t lengths[3];
    size_t extraBytes;
  };
  // The third and fourth rows still add up to the packets' true length, so the sum cannot expose
  // them; the empty packet and the order of the header types must be noticed separately.
  const Bad kNoHeaders[] = {
      {{sizes[0], sizes[1], sizes[2]}, 1},           // bytes after the packets
      {{sizes[0], sizes[1], sizes[2] + 1}, 0},       // the last runs past the block
      {{sizes[0] + sizes[1], 0, sizes[2]}, 0},       // an empty packet
      {{sizes[1], sizes[0], sizes[2]}, 0},           // out of order
      {{size_t(0xFFFFFFFF), sizes[1], sizes[2]}, 0}, // far past the block
  };
  for (const Bad& b : kNoHeaders) {
    EXPECT_EQ(S_OK, read(block(b.lengths, b.extraBytes), &setup)) << b.lengths[0];
    // setup still held the headers from the good block before the first row, so this also shows
    // that each call clears what an earlier one left.
    EXPECT_TRUE(setup.extradata.empty()) << b.lengths[0];
  }
  std::vector<uint8_t> b = block(whole, 0);
  b[0] = 0;
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, read(b, &setup));
  // Built afresh to bring the channels back, which leaves the zero rate as the reason for the
  // refusal.
  b = block(whole, 0);
  b[4] = b[5] = 0;
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, read(b, &setup));
  b.resize(23);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, read(b, &setup));
  // The block is whole again; the format type alone no longer fits the subtype.
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, read(block(whole, 0), &setup));
  avformat_close_input(&fc);
}
