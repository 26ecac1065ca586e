// Conversions through hand-built graphs: file source, splitter, decoders, the encoders (made
// from their device monikers and configured through their interfaces), a mux and a file; ffprobe
// checks codec, size, rate, duration, bit rate and channels, ffmpeg the PSNR against the source.
#include <cmath>
#include <functional>

#include "enc_support.h"
#include "push_sink.h"

namespace enctest {
namespace {

using muxtest::Graph;

struct GraphCase {
  const char* name;
  int width, height, fps;  // 0 width: no video
  bool audio;
  std::u16string videoEncoder, audioEncoder;  // full monikers; empty: none
  std::function<void(IUnknown*)> configVideo, configAudio;
  std::string mux;  // "avi" (the system AVI Mux) or a libavformat muxer
  std::string ext;
  std::string vcodec, acodec;
  double minPsnr;
  double videoBitRate, audioBitRate;  // 0: not checked
  int channels, sampleRate;
  double levelTolerance = 3.0;  // dB of the tone's mean level
  // Seconds of the clip: rates are checked over it, so a constant rate with a buffer of a
  // second needs more than one (the first second may spend the buffer's start).
  double seconds = 1.0;
  // ffmpeg's own encoder with the same settings: the video stream must come out the same size.
  const char* ffmpegVideo = nullptr;
};

void H264(IUnknown* u) {
  IZMH264Encoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMH264Encoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_SettingF(0));
  EXPECT_EQ(S_OK, e->put_BitRate(300000));
  EXPECT_EQ(S_OK, e->put_SettingC(0));  // Baseline
  EXPECT_EQ(S_OK, e->put_SettingE(2));
  e->Release();
}

void Aac(IUnknown* u, LONG kbps, LONG channels, LONG rate, LONG raw) {
  IZMAACEncoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMAACEncoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_BitRate(kbps));
  EXPECT_EQ(S_OK, e->put_Channels(channels));
  EXPECT_EQ(S_OK, e->put_SampleRate(rate));
  EXPECT_EQ(S_OK, e->put_SettingB(raw));
  e->Release();
}

void Mpeg4(IUnknown* u) {
  IZMMP42Encoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMMP42Encoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_UseBitRate(1));
  EXPECT_EQ(S_OK, e->put_BitRate(400000));
  EXPECT_EQ(S_OK, e->put_SettingB(25));
  e->Release();
}

void H263(IUnknown* u) {
  IZMH263Encoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMH263Encoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_BitRate(200000));
  EXPECT_EQ(S_OK, e->put_SettingC(25));
  EXPECT_EQ(S_OK, e->put_SwitchI(VARIANT_TRUE));  // strict constant rate
  e->Release();
}

void Amr(IUnknown* u) {
  IZMAMREncoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMAMREncoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_SettingA(7));
  e->Release();
}

void Mpeg2(IUnknown* u) {
  IZMMPG2Encoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMMPG2Encoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_FrameRate(2));    // 25 fps
  EXPECT_EQ(S_OK, e->put_RateControl(2));  // constant
  EXPECT_EQ(S_OK, e->put_BitRate(1500000));
  EXPECT_EQ(S_OK, e->put_IFrames(12));
  e->Release();
}

void Mp3(IUnknown* u, LONG kbps, LONG channels, LONG rate) {
  IZMMP3Encoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMMP3Encoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_BitRate(kbps));
  EXPECT_EQ(S_OK, e->put_Channels(channels));
  EXPECT_EQ(S_OK, e->put_SampleRate(rate));
  e->Release();
}

void Mpa(IUnknown* u, LONG kbps, LONG channels, LONG rate) {
  IZMMPAEncoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMMPAEncoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_BitRate(kbps));
  EXPECT_EQ(S_OK, e->put_Channels(channels));
  EXPECT_EQ(S_OK, e->put_SampleRate(rate));
  e->Release();
}

void Vorbis(IUnknown* u, LONG kbps, LONG channels) {
  IZMVorbisEncoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMVorbisEncoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_BitRate(kbps));
  EXPECT_EQ(S_OK, e->put_Channels(channels));
  e->Release();
}

void Vp8(IUnknown* u) {
  IZMVP8Encoder* e = nullptr;
  ASSERT_EQ(S_OK, u->QueryInterface(IID_IZMVP8Encoder, reinterpret_cast<void**>(&e)));
  EXPECT_EQ(S_OK, e->put_BitRate(400000));
  EXPECT_EQ(S_OK, e->put_KeyFrames(25));
  e->Release();
}

std::u16string V(const char16_t* name) { return std::u16string(kVideoCat) + name; }
std::u16string A(const char16_t* name) { return std::u16string(kAudioCat) + name; }

const GraphCase kCases[] = {
    {"h264_aac", 176, 144, 25, true, V(ZM_H264_ENCODER_NAME), A(u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}"), H264,
     [](IUnknown* u) { Aac(u, 128, 2, 48000, 1); }, "mp4", "mp4", "h264", "aac", 30, 300000, 128000, 2, 48000},
    {"mpeg4_aac", 176, 144, 25, true, V(ZM_MP42_ENCODER_NAME), A(u"{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}"), Mpeg4,
     [](IUnknown* u) { Aac(u, 64, 1, 44100, 0); }, "avi", "avi", "mpeg4", "aac", 30, 400000, 64000, 1, 44100},
    {"vp8_vorbis", 176, 144, 25, true, V(ZM_VP8_ENCODER_NAME), A(ZM_VORBIS_ENCODER_NAME), Vp8,
     [](IUnknown* u) { Vorbis(u, 96, 2); }, "webm", "webm", "vp8", "vorbis", 30, 400000, 0, 2, 44100},
    {"mpeg2_mp2", 352, 288, 25, true, V(ZM_MPG2_ENCODER_NAME), A(ZM_MPA_ENCODER_NAME), Mpeg2,
     [](IUnknown* u) { Mpa(u, 192, 2, 48000); }, "mpeg", "mpg", "mpeg2video", "mp2", 30, 1500000, 192000, 2, 48000},
    // The new filters' defaults: the source's rate and channels at quality 3; 224 kbit/s at 48 kHz.
    {"vorbis_ogg", 0, 0, 0, true, u"", A(ZM_VORBIS_ENCODER_NAME), nullptr, nullptr, "ogg", "ogg", "", "vorbis", 0, 0,
     0, 2, 44100},
    {"mp2_mpa", 0, 0, 0, true, u"", A(ZM_MPA_ENCODER_NAME), nullptr, nullptr, "mp2", "mp2", "", "mp2", 0, 0, 224000,
     2, 48000},
    // The system's DV encoder, by its compressor name.
    {"dv", 720, 576, 25, false, V(u"DV Video Encoder"), u"", nullptr, nullptr, "avi", "avi", "dvvideo", "", 35, 0, 0,
     0, 0},
#ifdef ZM_MODULE_ZMAMREnc
    {"h263_amr", 176, 144, 25, true, V(ZM_H263_ENCODER_NAME), A(u"{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}"), H263, Amr,
     "3gp", "3gp", "h263", "amr_nb", 28, 200000, 12800, 1, 8000, 8.0,  // a speech codec: tones lose level
     2.0, "-c:v h263 -b:v 200k -bt 200k -minrate 200k -maxrate 200k -bufsize 200k -qmin 1 -qmax 31 -g 25"},
#endif
#ifdef ZM_MODULE_ZMMP3Enc
    {"mpeg2_mp3", 352, 288, 25, true, V(ZM_MPG2_ENCODER_NAME), A(u"{B8D27088-DF5F-4B7C-98DC-0E91A1696286}"), Mpeg2,
     [](IUnknown* u) { Mp3(u, 128, 2, 44100); }, "mpeg", "mpg", "mpeg2video", "mp3", 30, 1500000, 128000, 2, 44100},
    {"mp3_lame", 0, 0, 0, true, u"", u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{B8D27088-FF5F-4B7C-98DC-0E91A1696286}",
     nullptr, [](IUnknown* u) { Mp3(u, 96, 1, 22050); }, "mp3", "mp3", "", "mp3", 0, 0, 96000, 1, 22050},
    {"mp3_codec", 0, 0, 0, true, u"", u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\85MPEG Layer-3", nullptr,
     [](IUnknown* u) { Mp3(u, 128, 2, 44100); }, "avi", "avi", "", "mp3", 0, 0, 128000, 2, 44100},
#endif
};

// The splitter's output pin of a major type.
IPin* SplitterOut(IBaseFilter* splitter, const GUID& major) {
  for (int i = 0;; ++i) {
    IPin* o = Graph::PinOf(splitter, PINDIR_OUTPUT, i);
    if (!o) return nullptr;
    IEnumMediaTypes* e = nullptr;
    o->EnumMediaTypes(&e);
    AM_MEDIA_TYPE* first = nullptr;
    bool match = e->Next(1, &first, nullptr) == S_OK && IsEqualGUID(first->majortype, major);
    if (first) DeleteMediaType(first);
    e->Release();
    if (match) return o;
    o->Release();
  }
}

HRESULT ConnectPins(Graph& g, IPin* out, IBaseFilter* to) {
  IPin* in = Graph::PinOf(to, PINDIR_INPUT);
  HRESULT hr = in ? g.gb->ConnectDirect(out, in, nullptr) : E_FAIL;
  if (in) in->Release();
  return hr;
}

class GraphSuite : public EncoderSuite {
 protected:
  // Converts src to dst through a graph of the case's encoders and mux, to the end.
  static void Convert(const GraphCase& c, const std::string& src, const std::string& dst);
};

void GraphSuite::Convert(const GraphCase& c, const std::string& src, const std::string& dst) {
  Graph g;
  IBaseFilter* reader = nullptr;
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &reader));
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
  g.Add(reader, u"source");
  g.Add(splitter, u"splitter");
  reader->Release();
  splitter->Release();
  IFileSourceFilter* fs = Query<IFileSourceFilter>(reader);
  std::u16string name(src.begin(), src.end());
  ASSERT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
  fs->Release();
  ASSERT_EQ(S_OK, g.Connect(reader, splitter));

  bool video = c.width > 0;
  int streams = (video ? 1 : 0) + (c.audio ? 1 : 0);
  IBaseFilter* mux = nullptr;
  if (c.mux == "avi") {
    mux = muxtest::AddWithWriter(g, CLSID_AviDest, u"AVI Mux", dst);
  } else {
    mux = new LavfMux(dst, c.mux, streams);
    g.Add(mux, u"mux");
  }
  if (video) {
    IBaseFilter* dec = nullptr;
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegVideoDecoder, &dec));
    g.Add(dec, u"video decoder");
    dec->Release();
    IBaseFilter* enc = nullptr;
    ASSERT_EQ(S_OK, FromMoniker(c.videoEncoder, &enc));
    if (c.configVideo) c.configVideo(enc);
    g.Add(enc, u"video encoder");
    enc->Release();
    IPin* out = SplitterOut(splitter, MEDIATYPE_Video);
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(S_OK, ConnectPins(g, out, dec));
    out->Release();
    ASSERT_EQ(S_OK, g.Connect(dec, enc));
    ASSERT_EQ(S_OK, g.Connect(enc, mux));
  }
  if (c.audio) {
    IBaseFilter* enc = nullptr;
    ASSERT_EQ(S_OK, FromMoniker(c.audioEncoder, &enc));
    if (c.configAudio) c.configAudio(enc);
    g.Add(enc, u"audio encoder");
    enc->Release();
    IPin* out = SplitterOut(splitter, MEDIATYPE_Audio);
    ASSERT_NE(nullptr, out);
    ASSERT_EQ(S_OK, ConnectPins(g, out, enc));
    out->Release();
    ASSERT_EQ(S_OK, g.Connect(enc, mux));
  }
  ASSERT_EQ(S_OK, g.control->Run());
  ASSERT_EQ(EC_COMPLETE, g.WaitEnd());
  g.control->Stop();
}

class Graphs : public GraphSuite, public ::testing::WithParamInterface<GraphCase> {};

TEST_P(Graphs, ConvertsWithTheAskedFormat) {
  const GraphCase& c = GetParam();
  const double seconds = c.seconds;
  std::string src = dir_.file("src.avi");
  std::string dst = dir_.file(std::string("out.") + c.ext);
  // One thread: ffmpeg's MPEG-4 slices follow its threads, and the source must not depend on
  // the machine's cores.
  std::string codecs = "-c:v mpeg4 -q:v 1 -threads 1 -c:a pcm_s16le -ac 2";
  std::ostringstream make;
  make << "ffmpeg -nostdin -v error -y";
  bool video = c.width > 0;
  if (video)
    make << " -f lavfi -i testsrc2=size=" << c.width << "x" << c.height << ":rate=" << c.fps
         << ":duration=" << seconds;
  make << " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" << seconds << " " << (video ? codecs : "-c:a pcm_s16le -ac 2")
       << " '" << src << "' && echo ok";
  ASSERT_NE(std::string::npos, fftest::Run(make.str()).find("ok"));

  ASSERT_NO_FATAL_FAILURE(Convert(c, src, dst));

  // One look at the streams and one at the packets.
  std::map<std::string, std::string> info = ProbeStreams(dst);
  std::map<std::string, double> bytes = PacketBytes(dst);
  if (video) {
    EXPECT_EQ(c.vcodec, info["video.codec_name"]);
    EXPECT_EQ(std::to_string(c.width), info["video.width"]);
    EXPECT_EQ(std::to_string(c.height), info["video.height"]);
    EXPECT_EQ(std::to_string(c.fps) + "/1", info["video.r_frame_rate"]);
    EXPECT_EQ(std::to_string(int(seconds * c.fps)), info["video.nb_read_frames"]);
    EXPECT_NEAR(seconds, std::atof(info["format.duration"].c_str()), 1.5 / c.fps);
    EXPECT_GE(Psnr(dst, src, c.width, c.height), c.minPsnr) << c.name;
    if (c.videoBitRate > 0) {
      EXPECT_NEAR(c.videoBitRate, bytes["video"] * 8 / seconds, c.videoBitRate * 0.3);
    }
    if (c.ffmpegVideo) {
      std::string ref = dir_.file("ffmpeg." + c.ext);
      ASSERT_NE(std::string::npos, fftest::Run("ffmpeg -nostdin -v error -y -i '" + src + "' -an " + c.ffmpegVideo +
                                               " -threads 1 '" + ref + "' && echo ok")
                                       .find("ok"));
      double theirs = PacketBytes(ref)["video"];
      EXPECT_NEAR(theirs, bytes["video"], theirs * 0.01);
    }
  } else {
    // All the samples, with at most the coder's delay and the last frame's padding added.
    long samples = fftest::ProbeAudioSamples(dst);
    // Vorbis decoders drop the first half block (128 samples), also of ffmpeg's own encoder.
    const long dropped = c.acodec == "vorbis" ? 128 : 0;
    EXPECT_GE(samples, long(seconds * c.sampleRate) - dropped);
    EXPECT_LE(samples, long(seconds * c.sampleRate) + 3 * 1152);
  }
  if (c.audio) {
    EXPECT_EQ(c.acodec, info["audio.codec_name"]);
    EXPECT_EQ(std::to_string(c.channels), info["audio.channels"]);
    EXPECT_EQ(std::to_string(c.sampleRate), info["audio.sample_rate"]);
    if (c.audioBitRate > 0) {
      EXPECT_NEAR(c.audioBitRate, bytes["audio"] * 8 / seconds, c.audioBitRate * 0.15);
    }
    // The tone's level survives: its mean volume stays near the source's.
    static const double source = MeanVolume(src);
    EXPECT_NEAR(source, MeanVolume(dst), c.levelTolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, Graphs, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GraphCase>& i) { return std::string(i.param.name); });

// A rate ffprobe gives as "num/den", in frames a second.
double RateOf(const std::string& fraction) {
  double num = 0, den = 0;
  return std::sscanf(fraction.c_str(), "%lf/%lf", &num, &den) == 2 && den > 0 ? num / den : 0;
}

struct RateCase {
  const char* name;
  const char* rate;  // as ffmpeg takes it
};

class Mpeg4Rates : public GraphSuite, public ::testing::WithParamInterface<RateCase> {};

// The common frame rates, the NTSC ones among them, whose frame durations are no whole number
// of 100 ns, code at the source's rate with every frame.
TEST_P(Mpeg4Rates, KeepsTheSourceRate) {
  std::string src = dir_.file("src.avi"), dst = dir_.file("out.avi");
  ASSERT_NE(std::string::npos,
            fftest::Run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=") +
                        GetParam().rate + ":duration=1 -c:v mpeg4 -q:v 1 -threads 1 '" + src + "' && echo ok")
                .find("ok"));
  GraphCase c{"mpeg4", 176, 144, 0, false, V(ZM_MP42_ENCODER_NAME), u"", Mpeg4, nullptr, "avi", "avi", "mpeg4", "",
              0, 0, 0, 0, 0};
  ASSERT_NO_FATAL_FAILURE(Convert(c, src, dst));
  std::map<std::string, std::string> in = ProbeStreams(src), out = ProbeStreams(dst);
  ASSERT_EQ("mpeg4", out["video.codec_name"]);
  double rate = RateOf(in["video.r_frame_rate"]);
  ASSERT_GT(rate, 0);
  EXPECT_NEAR(rate, RateOf(out["video.r_frame_rate"]), rate * 1e-5) << out["video.r_frame_rate"];
  EXPECT_NEAR(rate, RateOf(out["video.avg_frame_rate"]), rate * 1e-5) << out["video.avg_frame_rate"];
  EXPECT_EQ(in["video.nb_read_frames"], out["video.nb_read_frames"]);
  // 400 kbit/s codes these rates at 28 dB and more; a frame out of place costs far more.
  EXPECT_GE(Psnr(dst, src, 176, 144), 26);
}

const RateCase kRates[] = {{"ntsc", "30000/1001"}, {"30", "30"},          {"24", "24"},
                           {"film_ntsc", "24000/1001"}, {"15", "15"}, {"25", "25"}};

INSTANTIATE_TEST_SUITE_P(Encoders, Mpeg4Rates, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<RateCase>& i) { return std::string(i.param.name); });

#ifdef ZM_MODULE_ZMMP3Enc
// The MP3 encoder asks the pin it delivers to whether the writer states its delay: into one
// that does (or says nothing) the first frame starts the delay before the source (a negative
// time); into one that cannot, the delay is left out of the source and the frames start at 0.
TEST_F(GraphSuite, Mp3DelayIsTrimmedWhereTheWriterCannotStateIt) {
  CMediaType pcm;
  pcm.InitMediaType();
  pcm.SetType(&MEDIATYPE_Audio);
  pcm.SetSubtype(&MEDIASUBTYPE_PCM);
  pcm.SetFormatType(&FORMAT_WaveFormatEx);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(pcm.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  *w = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
  pcm.SetSampleSize(4);
  const std::string second(44100 * 4, '\0');
  for (HRESULT states : {E_NOINTERFACE, S_OK, S_FALSE}) {
    Graph g;
    auto* source = new muxtest::PushSource(pcm);
    g.Add(source, u"source");
    IBaseFilter* enc = nullptr;
    ASSERT_EQ(S_OK, FromMoniker(u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\"
                                u"{B8D27088-FF5F-4B7C-98DC-0E91A1696286}", &enc));
    Mp3(enc, 128, 2, 44100);
    g.Add(enc, u"encoder");
    enc->Release();
    ASSERT_EQ(S_OK, g.Connect(source, enc));
    auto* sink = new dstest::SinkFilter(MEDIATYPE_Audio);
    sink->statesEncoderDelay = states;
    g.Add(sink, u"writer");
    ASSERT_EQ(S_OK, g.Connect(enc, sink));
    ASSERT_EQ(S_OK, g.control->Run());
    EXPECT_EQ(S_OK, source->Push(second, 0, 10000000));
    EXPECT_EQ(S_OK, source->End());
    ASSERT_TRUE(sink->WaitEnd());
    std::vector<dstest::Received> got = sink->Samples();
    ASSERT_FALSE(got.empty());
    if (states == S_FALSE) {
      EXPECT_EQ(0, got[0].start);
    } else {
      // LAME's delay and the decoder's: over a thousand samples.
      EXPECT_LT(got[0].start, -1000 * 10000000LL / 44100) << std::hex << states;
    }
    EXPECT_EQ(S_OK, g.control->Stop());
  }
}
#endif

}  // namespace
}  // namespace enctest
