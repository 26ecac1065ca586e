// Seeking in the splitter, container by container: after every seek the first video sample is
// the key frame at or before the asked time. Its time is checked against ffprobe's key frames,
// its picture (decoded here on its own) against ffmpeg's decode of the whole file.
#include <gtest/gtest.h>

#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include "e2e_support.h"
#include "ff_mediatype.h"

namespace {

using fftest::SinkFilter;

constexpr int kWidth = 64, kHeight = 48;  // fftest::MakeClip's picture
constexpr size_t kPicture = kWidth * kHeight * 3 / 2;
constexpr REFERENCE_TIME kMs = 10000;

// File source -> splitter -> one recording sink per output (the video sink keeps bytes).
class SeekChain {
 public:
  explicit SeekChain(const std::string& path) {
    EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &source_));
    EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter_));
    if (!source_ || !splitter_) return;
    source_->JoinFilterGraph(&graph_, u"source");
    splitter_->JoinFilterGraph(&graph_, u"splitter");
    IFileSourceFilter* fs = nullptr;
    EXPECT_EQ(S_OK, source_->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs)));
    std::u16string name(path.begin(), path.end());
    EXPECT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
    fs->Release();
    std::vector<IPin*> in = fftest::Pins(splitter_);
    std::vector<IPin*> out = fftest::Pins(source_);
    connected = out[0]->Connect(in[0], nullptr);
    for (IPin* p : in) p->Release();
    for (IPin* p : out) p->Release();
    if (FAILED(connected)) return;
    std::vector<IPin*> pins = fftest::Pins(splitter_);
    pins[0]->Release();
    for (size_t i = 1; i < pins.size(); ++i) {
      auto* sink = new SinkFilter();
      sink->NonDelegatingAddRef();
      sink->JoinFilterGraph(&graph_, u"sink");
      EXPECT_EQ(S_OK, pins[i]->Connect(&sink->pin, nullptr));
      AM_MEDIA_TYPE mt{};
      pins[i]->ConnectionMediaType(&mt);
      if (IsEqualGUID(mt.majortype, MEDIATYPE_Video)) {
        video = sink;
        sink->keepBytes = true;
        videoType = mt;
      }
      FreeMediaType(mt);
      outputs_.push_back(pins[i]);
      sinks_.push_back(sink);
    }
  }
  ~SeekChain() {
    for (SinkFilter* s : sinks_) s->Stop();
    if (splitter_) splitter_->Stop();
    if (source_) source_->Stop();
    for (IPin* p : outputs_) {
      p->Disconnect();
      p->Release();
    }
    for (SinkFilter* s : sinks_) {
      s->pin.Disconnect();
      s->JoinFilterGraph(nullptr, nullptr);
      s->NonDelegatingRelease();
    }
    if (source_ && splitter_) {
      for (IBaseFilter* f : {splitter_, source_})
        for (IPin* p : fftest::Pins(f)) {
          p->Disconnect();
          p->Release();
        }
    }
    for (IBaseFilter* f : {splitter_, source_})
      if (f) {
        f->JoinFilterGraph(nullptr, nullptr);
        f->Release();
      }
  }
  void Run() {
    for (SinkFilter* s : sinks_) s->Pause();
    splitter_->Pause();
    source_->Pause();
    for (SinkFilter* s : sinks_) s->Run(0);
    splitter_->Run(0);
    source_->Run(0);
  }
  bool WaitEnd(int count) {
    for (SinkFilter* s : sinks_)
      if (!s->WaitEnd(count)) return false;
    return true;
  }
  // One request handed to every output pin, as the graph does.
  void SeekTo(REFERENCE_TIME t) {
    for (SinkFilter* s : sinks_) s->Clear();
    for (IPin* p : outputs_) {
      IMediaSeeking* ms = nullptr;
      ASSERT_EQ(S_OK, p->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)));
      LONGLONG pos = t;
      EXPECT_EQ(S_OK, ms->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
      ms->Release();
    }
  }

  HRESULT connected = E_FAIL;
  SinkFilter* video = nullptr;
  CMediaType videoType;

 private:
  fftest::EventGraph graph_;
  IBaseFilter* source_ = nullptr;
  IBaseFilter* splitter_ = nullptr;
  std::vector<IPin*> outputs_;
  std::vector<SinkFilter*> sinks_;
};

// The picture of one compressed frame decoded on its own, as I420 bytes hashed; 0 when it gives
// no picture.
uint64_t DecodeAlone(const AM_MEDIA_TYPE& mt, const std::vector<BYTE>& bytes) {
  zrff::CodecSetup s;
  if (FAILED(zrff::MediaTypeToCodec(&mt, &s))) return 0;
  const AVCodec* codec = avcodec_find_decoder(s.codec);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!ctx) return 0;
  ctx->codec_tag = s.codecTag;
  ctx->width = s.width;
  ctx->height = s.height;
  if (!s.extradata.empty()) {
    ctx->extradata = static_cast<uint8_t*>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(ctx->extradata, s.extradata.data(), s.extradata.size());
    ctx->extradata_size = int(s.extradata.size());
  }
  uint64_t hash = 0;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (avcodec_open2(ctx, codec, nullptr) == 0 && av_new_packet(pkt, int(bytes.size())) == 0) {
    std::memcpy(pkt->data, bytes.data(), bytes.size());
    pkt->flags = AV_PKT_FLAG_KEY;
    avcodec_send_packet(ctx, pkt);
    avcodec_send_packet(ctx, nullptr);
    if (avcodec_receive_frame(ctx, frame) == 0 && frame->width == kWidth && frame->height == kHeight) {
      std::vector<uint8_t> i420(kPicture);
      uint8_t* y = i420.data();
      uint8_t* planes[4] = {y, y + kWidth * kHeight, y + kWidth * kHeight * 5 / 4, nullptr};
      int strides[4] = {kWidth, kWidth / 2, kWidth / 2, 0};
      SwsContext* sws = sws_getContext(kWidth, kHeight, AVPixelFormat(frame->format), kWidth, kHeight,
                                       AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
      if (sws) {
        sws_scale(sws, frame->data, frame->linesize, 0, kHeight, planes, strides);
        sws_freeContext(sws);
        hash = e2e::Hash(i420.data(), i420.size());
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return hash;
}

struct SeekClip {
  const char* name;
  const char* codecs;
};

// Key frames every 0.5 s (10 fps), B-frames where the codec has them; "single" has one key
// frame, at the start.
const SeekClip kClips[] = {
    {"h264.ts", "-c:v libx264 -pix_fmt yuv420p -g 5 -keyint_min 5 -sc_threshold 0 -bf 2 -c:a aac"},
    {"single.ts", "-c:v libx264 -pix_fmt yuv420p -x264-params keyint=1000:scenecut=0 -c:a aac"},
    {"mpeg2.ts", "-c:v mpeg2video -g 5 -c:a mp2"},
    {"mpeg2.mpg", "-c:v mpeg2video -g 5 -c:a mp2 -f vob"},
    {"h264.mp4", "-c:v libx264 -pix_fmt yuv420p -g 5 -keyint_min 5 -sc_threshold 0 -bf 2 -c:a aac"},
    {"mpeg4.avi", "-c:v mpeg4 -g 5 -c:a libmp3lame"},
    {"wmv2.asf", "-c:v wmv2 -g 5 -c:a wmav2"},
    {"flv1.flv", "-c:v flv1 -g 5 -c:a libmp3lame"},
};

class FFSeek : public ::testing::TestWithParam<SeekClip> {
 protected:
  zrtest::TempDir dir_;
};

TEST_P(FFSeek, FirstVideoSampleIsTheKeyFrameAtOrBeforeTheTime) {
  const SeekClip& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(fftest::MakeClip(path, c.codecs, true, true, 2.0));
  double fileStart = e2e::ProbeStart(path);
  std::vector<double> keys = e2e::ProbeKeyTimes(path);
  std::vector<double> frames = e2e::ProbeFrameTimes(path, "v:0");
  std::vector<uint64_t> pictures = e2e::ProbePictureHashes(path, kPicture);
  ASSERT_FALSE(keys.empty());
  ASSERT_EQ(20u, frames.size());
  ASSERT_EQ(frames.size(), pictures.size());
  if (std::string(c.name) == "single.ts") {
    ASSERT_EQ(1u, keys.size());
  }

  SeekChain chain(path);
  ASSERT_EQ(S_OK, chain.connected);
  ASSERT_NE(nullptr, chain.video);
  chain.Run();
  ASSERT_TRUE(chain.WaitEnd(1));

  // In this order: the start after reading to the end, mid-GOP, on a key frame, back to the
  // start, just after a key frame, before the first key frame's time, near the end.
  const double targets[] = {0.0, 1.25, 1.0, 0.0, 0.55, 0.3, 1.0, 0.01, 1.95};
  int runs = 1;
  for (double target : targets) {
    std::string what = std::string(c.name) + " at " + std::to_string(target);
    chain.SeekTo(e2e::Units(target));
    ASSERT_TRUE(chain.WaitEnd(++runs)) << what;
    std::vector<fftest::Received> got = chain.video->Samples();
    ASSERT_FALSE(got.empty()) << what;
    const fftest::Received& first = got.front();
    // The key frame at or before the time; the first one when none is.
    double key = keys.front();
    for (double k : keys)
      if (k <= target + 1e-4) key = k;
    EXPECT_TRUE(first.sync) << what;
    EXPECT_TRUE(first.discontinuity) << what;
    ASSERT_TRUE(first.timed) << what;
    EXPECT_NEAR(e2e::Units(key - target), first.start, kMs) << what;
    size_t index = frames.size();
    for (size_t i = 0; i < frames.size(); ++i)
      if (std::fabs(frames[i] - fileStart - key) < 1e-3) index = i;
    ASSERT_LT(index, frames.size()) << what;
    EXPECT_EQ(pictures[index], DecodeAlone(chain.videoType, first.bytes)) << what;
    // Nothing is left out after it: every frame from the key frame to the end comes.
    size_t shown = 0;
    for (double f : frames)
      if (f - fileStart >= key - 1e-4) ++shown;
    EXPECT_EQ(shown, got.size()) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, FFSeek, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<SeekClip>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return n;
                         });

}  // namespace
