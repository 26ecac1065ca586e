// File Source (Async) -> FFmpeg splitter -> recording sinks, connected pin to pin.
#include <gtest/gtest.h>

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>
#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <memory>

#include "dshow_internal.h"
#include "ff_filters.h"

namespace {

using fftest::SinkFilter;

// A source, a splitter and one sink per splitter output.
struct Chain {
  // The filters and sinks are joined to this graph without it being reference counted by them, so
  // the destructor takes each one out of it before the member goes away. Tests read its event list
  // to tell a normal end from a reported error.
  fftest::EventGraph graph;
  IBaseFilter* source = nullptr;
  IBaseFilter* splitter = nullptr;
  // Each pin carries the reference that fftest::Pins handed out, given back in the destructor.
  // outputs[i] is connected to sinks[i], so one index serves both lists.
  std::vector<IPin*> outputs;  // the splitter's output pins
  std::vector<SinkFilter*> sinks;
  // Stays E_FAIL until the source and the splitter have tried to connect. Tests must check it
  // first: after a failure outputs and sinks are empty.
  HRESULT connectResult = E_FAIL;

  explicit Chain(const std::string& path) {
    EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &source));
    EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
    source->JoinFilterGraph(&graph, u"source");
    splitter->JoinFilterGraph(&graph, u"splitter");
    IFileSourceFilter* fs = nullptr;
    EXPECT_EQ(S_OK, source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs)));
    // Each byte becomes one UTF-16 unit, so the path has to be plain ASCII to name the same file.
    std::u16string name(path.begin(), path.end());
    EXPECT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
    fs->Release();
    IPin* out = nullptr;
    IPin* in = nullptr;
    EXPECT_EQ(S_OK, source->FindPin(u"Output", &out));
    EXPECT_EQ(S_OK, splitter->FindPin(u"Input", &in));
    // Connecting the input is what makes the splitter examine the file and create its output pins.
    // An unusable file therefore shows up in this result, before anything is run.
    connectResult = out->Connect(in, nullptr);
    out->Release();
    in->Release();
    if (FAILED(connectResult)) return;
    std::vector<IPin*> pins = fftest::Pins(splitter);
    // Pin 0 is the input, so the outputs start at 1. Their references move into the outputs list,
    // while the one on pin 0 is dropped after the loop.
    for (size_t i = 1; i < pins.size(); ++i) {
      outputs.push_back(pins[i]);
      auto* sink = new SinkFilter();
      // The chain's own reference on the sink, matched by NonDelegatingRelease in the destructor.
      sink->NonDelegatingAddRef();
      sink->JoinFilterGraph(&graph, u"sink");
      EXPECT_EQ(S_OK, pins[i]->Connect(&sink->pin, nullptr));
      sinks.push_back(sink);
    }
    pins[0]->Release();
  }
  // Takes the chain down in the order DirectShow needs: stop streaming, break the connections,
  // leave the graph, then release. It also works after a failed connection, when both lists are
  // empty and the source's output has no peer.
  ~Chain() {
    Stop();
    for (IPin* p : outputs) {
      // Disconnect clears only the end it is called on, so the sink's pin is disconnected
      // separately in the next loop.
      p->Disconnect();
      p->Release();
    }
    for (SinkFilter* s : sinks) {
      s->pin.Disconnect();
      s->JoinFilterGraph(nullptr, nullptr);
      s->NonDelegatingRelease();
    }
    IPin* out = nullptr;
    if (SUCCEEDED(source->FindPin(u"Output", &out))) {
      IPin* peer = nullptr;
      // The splitter's input pin was not kept, so it is reached through the source's output.
      // Without a connection there is no peer and only the output's own end is cleared.
      if (out->ConnectedTo(&peer) == S_OK) {
        peer->Disconnect();
        peer->Release();
      }
      out->Disconnect();
      out->Release();
    }
    splitter->JoinFilterGraph(nullptr, nullptr);
    source->JoinFilterGraph(nullptr, nullptr);
    splitter->Release();
    source->Release();
  }
  // Downstream first, as the graph does.
  void Run() {
    // Everything is paused before anything runs. The splitter starts delivering as soon as it is
    // paused, as ReadErrorAbortsTheStream relies on, so its sinks have to be ready by then.
    for (SinkFilter* s : sinks) s->Pause();
    splitter->Pause();
    source->Pause();
    for (SinkFilter* s : sinks) s->Run(0);
    splitter->Run(0);
    source->Run(0);
  }
  // Tests call this between runs and the destructor calls it again, so filters that are already
  // stopped, or never ran, get stopped once more.
  void Stop() {
    for (SinkFilter* s : sinks) s->Stop();
    if (splitter) splitter->Stop();
    if (source) source->Stop();
  }
  // The count is the total number of stream ends a sink has seen since it was made. Clear does not
  // reset it, so a second run waits for 2 and a third for 3.
  bool WaitEnd(int count = 1) {
    for (SinkFilter* s : sinks)
      if (!s->WaitEnd(count)) return false;
    return true;
  }
  // Finds an output by the major type it was connected with, the first one if several match, or -1
  // if there is none. The media type is a copy whose format block the caller must free.
  int IndexOf(const GUID& major) {
    for (size_t i = 0; i < outputs.size(); ++i) {
      AM_MEDIA_TYPE mt{};
      outputs[i]->ConnectionMediaType(&mt);
      bool match = IsEqualGUID(mt.majortype, major);
      FreeMediaType(mt);
      if (match) return int(i);
    }
    return -1;
  }
};

// One clip to make and what the splitter should expose for it. The two flags choose the streams
// MakeClip puts in and also give the expected number of output pins.
struct SplitCase {
  const char* name;
  const char* codecs;
  bool video, audio;
};

// A name must be one letter and a dot before the extension, because the test name generator below
// overwrites the character at index 1. Letters have to differ where extensions would otherwise
// clash.
const SplitCase kCases[] = {
    {"a.mp4", "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true},
    {"b.avi", "-c:v mpeg4 -c:a libmp3lame", true, true},
    {"c.mpg", "-c:v mpeg2video -c:a mp2 -f vob", true, true},
    {"d.wav", "-c:a pcm_s16le", false, true},
    {"e.mp3", "-c:a libmp3lame", false, true},
    {"f.flv", "-c:v flv1 -c:a libmp3lame", true, true},
    {"g.asf", "-c:v wmv2 -c:a wmav2", true, true},
    {"h.ts", "-c:v mpeg2video -c:a mp2", true, true},
};

class FFSplitterClips : public ::testing::TestWithParam<SplitCase> {
 protected:
  zrtest::TempDir dir_;
};

// Runs the clip to its end and compares each output with ffprobe's packets of the same stream: how
// many, how many are key frames, and the earliest time. Afterwards it asks an output pin about
// duration and time formats.
TEST_P(FFSplitterClips, DeliversEveryPacketWithItsTimes) {
  const SplitCase& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(fftest::MakeClip(path, c.codecs, c.video, c.audio));
  std::vector<fftest::ProbePacket> probe = fftest::ProbePackets(path);
  std::string startText = fftest::Run("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + path + "'");
  // ffprobe prints N/A when the file has no start time, which counts as 0 here. Splitter times run
  // from the file's start: with a start of 1.4 s, a packet ffprobe puts at 1.5 s is expected at
  // 0.1 s.
  double fileStart = startText.empty() || startText[0] == 'N' ? 0 : std::atof(startText.c_str());

  Chain chain(path);
  ASSERT_EQ(S_OK, chain.connectResult) << c.name;
  // A sound-only clip such as d.wav gives 0 + 1 = 1 output, and one with both streams gives 2.
  ASSERT_EQ(size_t((c.video ? 1 : 0) + (c.audio ? 1 : 0)), chain.outputs.size());
  int vi = chain.IndexOf(MEDIATYPE_Video), ai = chain.IndexOf(MEDIATYPE_Audio);
  EXPECT_EQ(c.video, vi >= 0);
  EXPECT_EQ(c.audio, ai >= 0);
  if (vi >= 0) {
    EXPECT_EQ(u"Video", fftest::PinName(chain.outputs[size_t(vi)]));
  }
  if (ai >= 0) {
    EXPECT_EQ(u"Audio", fftest::PinName(chain.outputs[size_t(ai)]));
  }

  chain.Run();
  ASSERT_TRUE(chain.WaitEnd()) << c.name;

  // ffprobe's streams: video first when both are there in our clips' inputs.
  std::map<int, int> probeCounts = fftest::CountByStream(probe);
  for (size_t i = 0; i < chain.outputs.size(); ++i) {
    std::vector<fftest::Received> got = chain.sinks[i]->Samples();
    // The stream index of this pin: the probe stream with the same kind.
    AM_MEDIA_TYPE mt{};
    chain.outputs[i]->ConnectionMediaType(&mt);
    bool video = IsEqualGUID(mt.majortype, MEDIATYPE_Video);
    FreeMediaType(mt);
    std::string kind = video ? "v:0" : "a:0";
    // atoi stops at the first character that is not a digit, so only the first line of ffprobe's
    // answer counts.
    int stream = std::atoi(fftest::Run("ffprobe -v error -select_streams " + kind +
                                       " -show_entries stream=index -of csv=p=0 '" + path + "'").c_str());
    ASSERT_EQ(probeCounts[stream], int(got.size())) << c.name << (video ? " video" : " audio");
    ASSERT_FALSE(got.empty());
    // The first sample after a start has to carry the discontinuity mark. The loop below checks
    // that no later one does, since nothing is skipped in an undisturbed run.
    EXPECT_TRUE(got[0].discontinuity) << c.name;
    int keys = 0, probeKeys = 0;
    // Starts above any real time so that the minimum works. The minimum is taken rather than the
    // first packet's time because packets come in decode order, where a later packet may be shown
    // earlier.
    double firstProbe = 1e9;
    for (auto& p : probe)
      if (p.stream == stream) {
        probeKeys += p.key;
        if (p.hasPts) firstProbe = std::min(firstProbe, p.pts);
      }
    REFERENCE_TIME first = MAX_TIME;
    for (size_t k = 0; k < got.size(); ++k) {
      keys += got[k].sync;
      if (k > 0) {
        EXPECT_FALSE(got[k].discontinuity);
      }
      if (got[k].timed) first = std::min(first, got[k].start);
      if (got[k].hasStop) {
        EXPECT_GE(got[k].stop, got[k].start);
      }
      EXPECT_GT(got[k].size, 0);
    }
    EXPECT_EQ(probeKeys, keys) << c.name;
    // Both sides are seconds from the file's start. The 2 ms allowance covers rounding in
    // containers with coarse clocks, such as FLV with its whole milliseconds.
    EXPECT_NEAR(firstProbe - fileStart, double(first) / UNITS, 0.002) << c.name;
    // One run without a seek announces exactly one segment. A second one would shift the times of
    // the samples after it.
    EXPECT_EQ(1u, chain.sinks[i]->segments.size());
  }
  EXPECT_TRUE(chain.graph.events.empty());

  // IMediaSeeking on an output pin.
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(S_OK, chain.outputs[0]->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
  LONGLONG duration = 0;
  EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
  // Audio is stored in whole codec frames, 1152 samples each for MP3, so a clip of one second may
  // come out slightly longer.
  EXPECT_NEAR(1.0, double(duration) / UNITS, 0.15) << c.name;
  EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
  // Frames for the clips with video (all at a constant 10 frames a second).
  EXPECT_EQ(c.video ? S_OK : S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_FRAME)) << c.name;
  // The two calls refuse differently: IsFormatSupported says no with S_FALSE, which is still a
  // success code, while setting the same format is an error. A check with SUCCEEDED would not tell
  // the first apart.
  EXPECT_EQ(c.video ? S_OK : E_INVALIDARG, seeking->SetTimeFormat(&TIME_FORMAT_FRAME)) << c.name;
  seeking->Release();
}

INSTANTIATE_TEST_SUITE_P(Clips, FFSplitterClips, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SplitCase>& i) {
                           // gtest accepts only letters, digits and underscores in a parameter
                           // name, so a.mp4 becomes a_mp4.
                           std::string n = i.param.name;
                           n[1] = '_';
                           return n;
                         });

// A raw H.264 stream times none of its packets: they run from the start a frame apart. With
// B-frames that count is in decode order, not the order shown: only the first packet, a key frame
// shown first, is timed, and the decoder times the pictures as it shows them.
class FFSplitterRaw : public ::testing::TestWithParam<int> {};

// The parameter is the number of B-frames given to the encoder. With 0 each packet must carry a
// time, with 2 only the first one may.
TEST_P(FFSplitterRaw, UntimedRawStreamRunsFromTheStart) {
  const int bframes = GetParam();
  zrtest::TempDir dir;
  const std::string path = dir.file("raw.264");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v libx264 -bf " + std::to_string(bframes) + " -pix_fmt yuv420p -f h264",
                               true, false));
  // Checks the clip itself before the splitter: has_b_frames is ffprobe's reorder depth, and the
  // timing rule below depends on it. tr removes the newline so that the text compares equal to a
  // bare digit.
  ASSERT_EQ(bframes ? "2" : "0", fftest::Run("ffprobe -v error -show_entries stream=has_b_frames -of csv=p=0 '" +
                                             path + "' | tr -d '\\n'"));
  Chain chain(path);
  ASSERT_EQ(S_OK, chain.connectResult);
  ASSERT_EQ(1u, chain.outputs.size());
  chain.Run();
  ASSERT_TRUE(chain.WaitEnd());
  std::vector<fftest::Received> got = chain.sinks[0]->Samples();
  ASSERT_EQ(size_t(fftest::ProbeFrames(path, "v:0")), got.size());
  for (size_t k = 0; k < got.size(); ++k) {
    const bool timed = k == 0 || bframes == 0;
    ASSERT_EQ(timed, got[k].timed) << k;
    if (timed) {
      // The clip has 10 frames a second, so packet k starts at k tenths of a second: packet 3 at 3
      // * 10000000 / 10 = 3000000 units, which is 0.3 s.
      EXPECT_EQ(REFERENCE_TIME(k) * UNITS / 10, got[k].start) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BFrames, FFSplitterRaw, ::testing::Values(0, 2));

// Lossless pictures of noise make packets larger than any buffer sized from the stream: each
// still comes whole, byte for byte as ffmpeg reads it, and the stream ends normally.
TEST(FFSplitter, PacketsLargerThanTheBuffersComeWhole) {
  zrtest::TempDir dir;
  std::string path = dir.file("big.mp4");
  // 0.08 s at 25 frames a second gives the two packets expected below. The shell reaches echo only
  // when ffmpeg exits with 0, so finding "ok" stands for success.
  ASSERT_NE(std::string::npos,
            fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=2560x1440:rate=25:duration=0.08,"
                        "noise=alls=100:allf=t -c:v libx264 -preset ultrafast -qp 0 '" + path + "' 2>&1 && echo ok")
                .find("ok"));
  std::string sizes = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries packet=size -of csv=p=0 '" +
                                   path + "'");
  std::vector<LONG> expected;
  // Reads one size per line. When strtol moves nowhere there is no number left, and the break
  // keeps the loop from spinning. Line ends are skipped by hand so that the last one leads to the
  // terminating zero.
  for (const char* p = sizes.c_str(); *p;) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    if (end == p) break;
    expected.push_back(LONG(v));
    p = end;
    while (*p == '\n' || *p == '\r') ++p;
  }
  ASSERT_EQ(2u, expected.size());
  // Guards the premise of the test: without a packet above 4 MiB (4194304 bytes) it would pass
  // without trying the large case.
  ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 4 * 1024 * 1024);
  // Copying to the data format writes the packets' contents back to back with nothing between
  // them, so the received samples joined in order have to equal it.
  std::string data = fftest::Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -c copy -f data -");

  Chain chain(path);
  ASSERT_EQ(S_OK, chain.connectResult);
  ASSERT_EQ(1u, chain.sinks.size());
  // Set before Run so that the first packet's bytes are kept as well.
  chain.sinks[0]->keepBytes = true;
  chain.Run();
  ASSERT_TRUE(chain.WaitEnd());
  EXPECT_TRUE(chain.graph.events.empty());  // no EC_ERRORABORT
  std::vector<fftest::Received> got = chain.sinks[0]->Samples();
  ASSERT_EQ(expected.size(), got.size());
  std::string joined;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(expected[i], got[i].size) << i;
    joined.append(got[i].bytes.begin(), got[i].bytes.end());
  }
  // Compared as a plain bool, because EXPECT_EQ would print megabytes of binary data on a
  // mismatch.
  EXPECT_TRUE(joined == data);
}

// Seeks twice in a chain that stays running: to 1.2 s, between two key frames, and then to the
// range from 0 to 0.5 s. Each seek must restart a stream that had already ended.
TEST(FFSplitter, SeekFlushesAndRestartsFromTheKeyFrameBefore) {
  zrtest::TempDir dir;
  std::string path = dir.file("s.mp4");
  // Key frames every 5 frames (0.5 s), 2 s long.
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v libx264 -pix_fmt yuv420p -g 5 -keyint_min 5 -sc_threshold 0 -c:a aac",
                               true, true, 2.0));
  Chain chain(path);
  ASSERT_EQ(S_OK, chain.connectResult);
  int vi = chain.IndexOf(MEDIATYPE_Video);
  ASSERT_GE(vi, 0);
  chain.Run();
  ASSERT_TRUE(chain.WaitEnd());
  SinkFilter* video = chain.sinks[size_t(vi)];
  size_t all = video->Samples().size();
  EXPECT_EQ(20u, all);

  // Clear drops the samples only as far as these checks go: the segment list and the end count
  // carry on, which is why the seek's segment is number 1 and the next wait is for 2.
  for (SinkFilter* s : chain.sinks) s->Clear();
  // Every output pin passes the same request on, as a graph does; one seek follows.
  for (IPin* p : chain.outputs) {
    IMediaSeeking* ms = nullptr;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)));
    LONGLONG pos = 12000000;  // 1.2 s
    EXPECT_EQ(S_OK, ms->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr,
                                     AM_SEEKING_NoPositioning));
    // With AM_SEEKING_ReturnTime the position is written back. It has to be the time asked for,
    // not the 1.0 s of the key frame where reading resumes.
    EXPECT_EQ(12000000, pos);
    ms->Release();
  }
  ASSERT_TRUE(chain.WaitEnd(2));
  std::vector<fftest::Received> got = video->Samples();
  EXPECT_EQ(1, video->flushes);
  ASSERT_EQ(2u, video->segments.size());
  // The segment begins at the asked time and sample times count from there. The samples leading up
  // to it therefore get negative times.
  EXPECT_EQ(12000000, video->segments[1].start);
  // From the key frame at 1.0 s: 10 frames, the first two before the new start.
  ASSERT_EQ(10u, got.size());
  EXPECT_TRUE(got[0].discontinuity);
  EXPECT_TRUE(got[0].sync);
  REFERENCE_TIME first = MAX_TIME;
  int early = 0;
  for (auto& r : got) {
    first = std::min(first, r.start);
    early += r.start < 0;
  }
  // The key frame at 1.0 s lies 0.2 s before the segment's start of 1.2 s, hence -2000000. The
  // frame at 1.1 s gets -1000000 and the one at 1.2 s gets 0, so two are early.
  EXPECT_EQ(-2000000, first);
  EXPECT_EQ(2, early);

  // A stop position ends the stream early.
  for (SinkFilter* s : chain.sinks) s->Clear();
  IMediaSeeking* ms = nullptr;
  ASSERT_EQ(S_OK, chain.outputs[size_t(vi)]->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)));
  LONGLONG start = 0, stop = 5000000;
  // This request goes through the video pin alone, yet the wait that follows covers the sinks of
  // both streams: a seek on one pin moves the whole splitter.
  EXPECT_EQ(S_OK, ms->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning));
  ASSERT_TRUE(chain.WaitEnd(3));
  // Five frames before the stop; packets decoded before it but shown after it (references of
  // B-frames) come as preroll.
  size_t shown = 0;
  for (const fftest::Received& r : video->Samples()) {
    if (!r.preroll) ++shown;
    // The segment starts at 0, so start is also the time in the file. Frames at 0, 0.1, 0.2, 0.3
    // and 0.4 s are shown, and anything from 0.5 s on may come only as preroll.
    EXPECT_EQ(r.preroll, r.start >= 5000000) << r.start;
  }
  EXPECT_EQ(5u, shown);
  LONGLONG cur = 0, st = 0;
  EXPECT_EQ(S_OK, ms->GetPositions(&cur, &st));
  EXPECT_EQ(5000000, st);
  ms->Release();
}

// Frames as the time format: frame n is the n-th picture, and a seek to it starts the shown
// pictures there.
struct FrameCase {
  const char* name;
  // Text handed to ffmpeg as it is. A fraction such as 30000/1001 keeps the rate exact, which a
  // decimal could not.
  const char* rate;
  const char* codecs;
};
// Each container is tried with a whole and a fractional rate. At 25 a frame lasts exactly 400000
// units, but at 30000/1001 it lasts 333666.67, so frame times have to be rounded.
const FrameCase kFrameCases[] = {
    {"h264_25.mp4", "25", "-c:v libx264 -pix_fmt yuv420p -g 12"},
    {"h264_2997.mp4", "30000/1001", "-c:v libx264 -pix_fmt yuv420p -g 12"},
    {"mpeg2_25.mpg", "25", "-c:v mpeg2video -f vob"},
    {"mpeg2_2997.mpg", "30000/1001", "-c:v mpeg2video -f vob"},
    {"mpeg4_25.avi", "25", "-c:v mpeg4"},
    {"mpeg4_2997.avi", "30000/1001", "-c:v mpeg4"},
};

class FFSplitterFrames : public ::testing::TestWithParam<FrameCase> {
 protected:
  zrtest::TempDir dir_;
};

// Takes ffprobe's list of picture times as the truth, then checks the frame count, conversion in
// both directions, and seeks to a frame number against it.
TEST_P(FFSplitterFrames, CountsAndSeeksInFrames) {
  const FrameCase& c = GetParam();
  std::string path = dir_.file(c.name);
  ASSERT_TRUE(fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=" + std::string(c.rate) +
                          ":duration=2 " + c.codecs + " '" + path + "' 2>&1 && echo ok")
                  .find("ok") != std::string::npos);
  // ffprobe's frame rate, frame count and presentation times (from the file's start).
  std::string rateText = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 '" +
                                     path + "'");
  int num = 0, den = 1;
  // The rate comes as numerator/denominator, for example 30000/1001. Both numbers are needed
  // because den / num is used below as the length of a frame in seconds.
  ASSERT_EQ(2, std::sscanf(rateText.c_str(), "%d/%d", &num, &den)) << rateText;
  int frames = fftest::ProbeFrames(path, "v:0");
  // Two seconds give about 50 or 60 frames. Having more than 40 keeps the two seek targets, 7 and
  // frames - 3, far apart.
  ASSERT_GT(frames, 40);
  std::string startText = fftest::Run("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + path + "'");
  double fileStart = startText.empty() || startText[0] == 'N' ? 0 : std::atof(startText.c_str());
  std::vector<double> pictures;
  std::istringstream times(fftest::Run("ffprobe -v error -select_streams v:0 -show_entries "
                                       "frame=best_effort_timestamp_time -of csv=p=0 '" + path + "'"));
  // MPEG streams time only some pictures: the others follow the one before.
  for (std::string line; std::getline(times, line);) {
    if (line.empty()) continue;
    // An N begins N/A, a picture without a time of its own. It is placed one frame after the
    // picture before it, 0.04 s at 25 frames a second, so the first picture must have a time.
    if (line[0] != 'N') {
      pictures.push_back(std::atof(line.c_str()) - fileStart);
    } else {
      ASSERT_FALSE(pictures.empty());
      pictures.push_back(pictures.back() + double(den) / num);
    }
  }
  ASSERT_EQ(size_t(frames), pictures.size());

  Chain chain(path);
  ASSERT_EQ(S_OK, chain.connectResult);
  ASSERT_EQ(1u, chain.outputs.size());
  IMediaSeeking* ms = nullptr;
  ASSERT_EQ(S_OK, chain.outputs[0]->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&ms)));
  // From here on positions and durations on this interface are frame numbers: GetDuration answers
  // 50 for two seconds at 25 frames a second, not 20000000.
  ASSERT_EQ(S_OK, ms->SetTimeFormat(&TIME_FORMAT_FRAME));
  EXPECT_EQ(S_OK, ms->IsUsingTimeFormat(&TIME_FORMAT_FRAME));
  LONGLONG count = 0;
  EXPECT_EQ(S_OK, ms->GetDuration(&count));
  EXPECT_EQ(frames, count);
  // One frame's length, and frame n at the n-th picture's time.
  LONGLONG t0 = 0, t1 = 0, tn = 0;
  ASSERT_EQ(S_OK, ms->ConvertTimeFormat(&t0, &TIME_FORMAT_MEDIA_TIME, 0, &TIME_FORMAT_FRAME));
  // A null format stands for the current one, frames here. The conversion back below uses that for
  // its target.
  ASSERT_EQ(S_OK, ms->ConvertTimeFormat(&t1, &TIME_FORMAT_MEDIA_TIME, 1, nullptr));
  // Expected length of a frame in 100 ns units: 400000 for 25/1 and 333666.67 for 30000/1001. Both
  // times are whole numbers, so their difference may be off by up to one unit.
  EXPECT_NEAR(1e7 * den / num, double(t1 - t0), 1.0);
  EXPECT_NEAR(pictures[0], double(t0) / UNITS, 1e-4);
  for (LONGLONG n : {LONGLONG(1), LONGLONG(frames / 2), LONGLONG(frames - 1)}) {
    ASSERT_EQ(S_OK, ms->ConvertTimeFormat(&tn, &TIME_FORMAT_MEDIA_TIME, n, &TIME_FORMAT_FRAME));
    EXPECT_NEAR(pictures[size_t(n)], double(tn) / UNITS, 1e-4) << n;
    LONGLONG back = -1;
    // The way back must absorb rounding. If frame 1 at 30000/1001 were stored as 333666 units, it
    // would be 0.999998 of a frame, and cutting off the fraction would give 0 instead of 1.
    ASSERT_EQ(S_OK, ms->ConvertTimeFormat(&back, nullptr, tn, &TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(n, back);
  }

  // A seek to frame n: the first picture shown (not preroll) is ffprobe's picture n.
  int runs = 0;
  // Frame 7 lies inside the first group of pictures, so earlier ones have to come as preroll.
  // Frame frames - 3 leaves just three pictures to show.
  for (LONGLONG n : {LONGLONG(7), LONGLONG(frames - 3)}) {
    // The seek is made while stopped, so the splitter has to remember the position until Run. On
    // the first pass the chain has not run yet.
    chain.Stop();
    chain.sinks[0]->Clear();
    LONGLONG pos = n;
    ASSERT_EQ(S_OK, ms->SetPositions(&pos, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, nullptr,
                                     AM_SEEKING_NoPositioning));
    EXPECT_EQ(n, pos);
    LONGLONG current = -1;
    EXPECT_EQ(S_OK, ms->GetCurrentPosition(&current));
    EXPECT_EQ(n, current);
    chain.Run();
    ASSERT_TRUE(chain.WaitEnd(++runs));
    std::vector<fftest::Received> got = chain.sinks[0]->Samples();
    ASSERT_FALSE(chain.sinks[0]->segments.empty());
    // Segments of earlier runs may still be in the list, so the last one belongs to this run.
    REFERENCE_TIME segment = chain.sinks[0]->segments.back().start;
    REFERENCE_TIME shown = MAX_TIME;
    // Counts the samples to be shown in this run. It hides the outer count, which holds the
    // duration in frames.
    size_t count = 0;
    for (const fftest::Received& r : got)
      if (!r.preroll) shown = std::min(shown, r.start), ++count;
    ASSERT_NE(MAX_TIME, shown);
    // Sample times count from the segment's start, so the sum is the time in the file. For frame 7
    // at 25 frames a second that is 0.28 s, however it is divided between the two.
    EXPECT_NEAR(pictures[size_t(n)], double(segment + shown) / UNITS, 1e-4) << n;
    // Frames n to frames - 1 are shown and no others: a seek to 7 in a clip of 50 shows 43.
    EXPECT_EQ(size_t(frames - n), count) << n;
  }
  ms->Release();
}

INSTANTIATE_TEST_SUITE_P(Clips, FFSplitterFrames, ::testing::ValuesIn(kFrameCases),
                         [](const ::testing::TestParamInfo<FrameCase>& i) {
                           std::string n = i.param.name;
                           // Names here contain both dots and underscores. The cast is needed
                           // because isalnum is undefined for negative char values.
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// One request handed to every output pin seeks once, however far the streaming thread got
// in between; the same request again through a pin that already passed it on seeks again.
TEST(FFSplitter, OneRequestThroughEveryPinSeeksOnce) {
  zrtest::TempDir dir;
  std::string path = dir.file("o.mp4");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:v libx264 -pix_fmt yuv420p -g 5 -keyint_min 5 -sc_threshold 0 -c:a aac",
                               true, true, 2.0));
  Chain chain(path);
  ASSERT_EQ(S_OK, chain.connectResult);
  ASSERT_EQ(2u, chain.outputs.size());
  std::vector<IMediaSeeking*> ms;
  for (IPin* p : chain.outputs) {
    IMediaSeeking* s = nullptr;
    ASSERT_EQ(S_OK, p->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&s)));
    ms.push_back(s);
  }
  // Hands the same request to both pins, as a graph does. Each call gets a fresh copy of the
  // position, since SetPositions takes it by pointer and may write to it.
  auto setAll = [&](LONGLONG pos, DWORD how) {
    for (IMediaSeeking* s : ms) {
      LONGLONG p = pos;
      EXPECT_EQ(S_OK, s->SetPositions(&p, how, nullptr, AM_SEEKING_NoPositioning));
    }
  };
  LONGLONG cur = 0, stop = 0;
  // Stopped: a relative request through both pins moves once.
  setAll(5000000, AM_SEEKING_AbsolutePositioning);
  setAll(5000000, AM_SEEKING_RelativePositioning);
  EXPECT_EQ(S_OK, ms[0]->GetPositions(&cur, &stop));
  // 0.5 s absolute plus one relative move of 0.5 s. Had each pin moved it, the position would be
  // 15000000.
  EXPECT_EQ(10000000, cur);
  // The same relative request again is a new one.
  setAll(5000000, AM_SEEKING_RelativePositioning);
  EXPECT_EQ(S_OK, ms[1]->GetPositions(&cur, &stop));
  // The repeated request adds another 0.5 s. It is read through the other pin this time, so the
  // two pins must share one position.
  EXPECT_EQ(15000000, cur);

  chain.Run();
  ASSERT_TRUE(chain.WaitEnd());
  // Running: each sink sees one flush per request; a repeat through the first pin is a seek.
  struct Step {
    size_t pin;
    LONGLONG pos;
    int flushes;  // flushes each sink has seen after the step
  } const steps[] = {{0, 3000000, 1}, {1, 3000000, 1}, {0, 3000000, 2}, {1, 3000000, 2}, {1, 6000000, 3},
                     {0, 6000000, 3}, {0, 6000000, 4}};
  int ends = 1;
  // In the table pin 0 seeks (1 flush) and pin 1 repeats the request without effect. Pin 0 asks
  // again, a new request (2), and pin 1 follows. Then pin 1 leads with 0.6 s (3), pin 0 follows,
  // and pin 0 asks once more (4).
  for (const Step& st : steps) {
    LONGLONG p = st.pos;
    int before = chain.sinks[0]->flushes;
    EXPECT_EQ(S_OK, ms[st.pin]->SetPositions(&p, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
    // A seek flushes the sinks before SetPositions returns, so a changed count shows at once
    // whether there was one. Only then is another end due: waiting after an ignored request would
    // wait for an end that never comes.
    if (chain.sinks[0]->flushes != before) {
      ++ends;
      ASSERT_TRUE(chain.WaitEnd(ends));  // let the new run reach its end before the next step
    }
    for (SinkFilter* s : chain.sinks) {
      // The sink's own lock, held because its streaming thread may be changing the counts and the
      // list.
      std::lock_guard<std::mutex> l(s->m_);
      EXPECT_EQ(st.flushes, s->flushes) << st.pin << " " << st.pos;
      // One segment from the first start and one more after each flush.
      EXPECT_EQ(size_t(st.flushes + 1), s->segments.size());
    }
  }
  for (IMediaSeeking* s : ms) s->Release();
}

TEST(FFSplitter, RunsAgainFromTheStartAfterAStop) {
  zrtest::TempDir dir;
  // FLV has no index: its rewind goes back to the first packet's byte position.
  const std::pair<const char*, const char*> clips[] = {{"r.wav", "-c:a pcm_s16le"},
                                                       {"r.flv", "-c:a libmp3lame"}};
  for (auto& [name, codecs] : clips) {
    std::string path = dir.file(name);
    ASSERT_TRUE(fftest::MakeClip(path, codecs, false, true));
    Chain chain(path);
    ASSERT_EQ(S_OK, chain.connectResult) << name;
    chain.Run();
    ASSERT_TRUE(chain.WaitEnd()) << name;
    size_t first = chain.sinks[0]->Samples().size();
    EXPECT_GT(first, 0u);
    // No seek follows, so going back to the beginning is up to the splitter when it is started
    // again after having reached the end.
    chain.Stop();
    chain.sinks[0]->Clear();
    chain.Run();
    ASSERT_TRUE(chain.WaitEnd(2)) << name;
    std::vector<fftest::Received> again = chain.sinks[0]->Samples();
    EXPECT_EQ(first, again.size()) << name;
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(0, again[0].start) << name;
    EXPECT_TRUE(again[0].discontinuity);
  }
}

TEST(FFSplitter, BadFilesAreRefusedAtConnection) {
  zrtest::TempDir dir;
  std::string good = dir.file("g.avi");
  ASSERT_TRUE(fftest::MakeClip(good, "-c:v mpeg4 -c:a libmp3lame", true, true));
  std::string bytes = fftest::ReadFile(good);
  std::string garbage(30000, '\0');
  // Bits 11 to 18 of the product become the byte, which gives scattered values that are the same
  // in every run.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 2654435761u) >> 11);
  std::string mkv = dir.file("m.mkv");
  ASSERT_TRUE(fftest::MakeClip(mkv, "-c:v mpeg4", true, false));
  struct Bad {
    const char* name;
    std::string bytes;
    // Each kind of refusal has its own code: no bytes at all is too short, unrecognizable bytes or
    // a header cut after 64 bytes is an invalid format, and a sound Matroska file is an
    // unsupported stream.
    HRESULT expected;
  } const cases[] = {
      {"empty.avi", "", VFW_E_FILE_TOO_SHORT},
      {"garbage.avi", garbage, VFW_E_INVALID_FILE_FORMAT},
      {"head.avi", bytes.substr(0, 64), VFW_E_INVALID_FILE_FORMAT},
      {"x.mkv", fftest::ReadFile(mkv), VFW_E_UNSUPPORTED_STREAM},
  };
  for (const Bad& b : cases) {
    std::string p = dir.file(b.name);
    fftest::WriteFile(p, b.bytes);
    Chain chain(p);
    EXPECT_EQ(b.expected, chain.connectResult) << b.name;
    std::vector<IPin*> pins = fftest::Pins(chain.splitter);
    EXPECT_EQ(1u, pins.size()) << b.name;  // no output pins
    for (IPin* pin : pins) pin->Release();
  }
}

// Cuts the last third off an AVI, and with it the index that AVI keeps at the end. The connection
// must still succeed and the streams must reach their end.
TEST(FFSplitter, TruncatedFilePlaysWhatIsThereAndEnds) {
  zrtest::TempDir dir;
  std::string good = dir.file("g.avi");
  ASSERT_TRUE(fftest::MakeClip(good, "-c:v mpeg4 -c:a libmp3lame", true, true));
  std::string bytes = fftest::ReadFile(good);
  std::string cut = dir.file("cut.avi");
  fftest::WriteFile(cut, bytes.substr(0, bytes.size() * 2 / 3));
  Chain chain(cut);
  ASSERT_EQ(S_OK, chain.connectResult);
  chain.Run();
  ASSERT_TRUE(chain.WaitEnd());
  size_t n = 0;
  for (SinkFilter* s : chain.sinks) n += s->Samples().size();
  EXPECT_GT(n, 0u);
  // Both sides count the packets of all streams together: some must come, but fewer than the whole
  // file holds.
  EXPECT_LT(n, fftest::ProbePackets(good).size());
}

// An MP4 with its index first, whole, cut at half, and with 64 KiB of noise in the middle: the
// damage is told once as a stream error the streams go on after, and every stream ends.
struct Damaged {
  const char* name;
  HRESULT told;  // S_OK: nothing
};
// The expected code tells the kinds of damage apart: data that ends too early, and data that is
// there but makes no sense. The whole file is the control and must report nothing.
const Damaged kDamaged[] = {
    {"whole", S_OK},
    {"cut", VFW_E_FILE_TOO_SHORT},
    {"noise", VFW_E_INVALID_FILE_FORMAT},
};

TEST(FFSplitter, DamagedMp4IsToldAndPlaysOn) {
  zrtest::TempDir dir;
  std::string good = dir.file("g.mp4");
  // faststart puts the index before the media data. Damage from the middle of the file on thus
  // leaves the index readable, and the connection succeeds in all three cases.
  ASSERT_NE(std::string::npos,
            fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x360:rate=25:duration=2 -f lavfi -i "
                        "sine=sample_rate=44100:duration=2 -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p "
                        "-c:a aac -movflags +faststart '" + good + "' 2>&1 && echo ok")
                .find("ok"));
  const std::string bytes = fftest::ReadFile(good);
  // Leaves room for the noise: it begins at half and is 65536 bytes long, so in a file of over
  // 196608 bytes it ends before the file does and the size stays the same.
  ASSERT_GT(bytes.size(), 3u * 65536);
  // Noise the same every run.
  std::string noise;
  uint32_t x = 12345;
  for (int i = 0; i < 65536; ++i) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte, because the low bits of such a generator repeat after a few steps. The
    // unsigned arithmetic wraps in a defined way.
    noise.push_back(char(x >> 24));
  }
  for (const Damaged& d : kDamaged) {
    SCOPED_TRACE(d.name);
    std::string damaged = bytes;
    const size_t half = bytes.size() / 2;
    if (std::string(d.name) == "cut") damaged.resize(half);
    if (std::string(d.name) == "noise") damaged.replace(half, noise.size(), noise);
    std::string path = dir.file(std::string(d.name) + ".mp4");
    fftest::WriteFile(path, damaged);
    Chain chain(path);
    ASSERT_EQ(S_OK, chain.connectResult);
    chain.Run();
    ASSERT_TRUE(chain.WaitEnd());
    std::vector<std::pair<LONG, LONG_PTR>> told;
    {
      // Events are added from the streaming side, so the list is read under the graph's lock.
      std::lock_guard<std::mutex> l(chain.graph.m_);
      for (auto& e : chain.graph.events) {
        EXPECT_NE(EC_ERRORABORT, e.first);
        if (e.first == EC_STREAM_ERROR_STILLPLAYING) told.push_back(e);
      }
    }
    if (d.told == S_OK) {
      EXPECT_TRUE(told.empty());
      continue;
    }
    // Exactly one report, although the damage may hit many packets and both streams.
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(d.told, HRESULT(told[0].second));
  }
}

TEST(FFSplitter, ReadErrorAbortsTheStream) {
  zrtest::TempDir dir;
  std::string good = dir.file("g.avi");
  // Large enough (PCM audio) that the second half is read while streaming.
  ASSERT_TRUE(fftest::MakeClip(good, "-c:v mpeg4 -c:a pcm_s16le", true, true, 3.0));
  std::string bytes = fftest::ReadFile(good);
  // The file must be large enough that its second half is not already read when the splitter
  // connects, since reads there are made to fail only afterwards.
  ASSERT_GT(bytes.size(), 200000u);
  auto* reader = new fftest::MemReader(bytes);
  fftest::ReaderPin source(reader);
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
  fftest::EventGraph graph;
  splitter->JoinFilterGraph(&graph, u"splitter");
  IPin* in = nullptr;
  ASSERT_EQ(S_OK, splitter->FindPin(u"Input", &in));
  CMediaType mt(&MEDIATYPE_Stream);
  // The test plays the part of the output pin and offers the connection itself. This lets its own
  // reader stand in for a file source.
  ASSERT_EQ(S_OK, in->ReceiveConnection(&source, &mt));
  // Reads of the second half fail from now on.
  reader->FailFrom(LONGLONG(bytes.size() / 2));
  std::vector<IPin*> pins = fftest::Pins(splitter);
  std::vector<SinkFilter*> sinks;
  for (size_t i = 1; i < pins.size(); ++i) {
    auto* sink = new SinkFilter();
    sink->NonDelegatingAddRef();
    ASSERT_EQ(S_OK, pins[i]->Connect(&sink->pin, nullptr));
    sinks.push_back(sink);
  }
  for (SinkFilter* s : sinks) s->Pause();
  // Pausing is enough to start streaming, so the error arrives without a call to Run.
  splitter->Pause();
  LONG_PTR hr = 0;
  ASSERT_TRUE(graph.WaitEvent(EC_ERRORABORT, &hr));
  // Event parameters are as wide as a pointer. Casting both sides to HRESULT compares just the 32
  // bits of the code.
  EXPECT_EQ(HRESULT(0x8007001E), HRESULT(hr));
  // After the abort each sink still gets its end of stream, so nothing downstream is left waiting.
  for (SinkFilter* s : sinks) EXPECT_TRUE(s->WaitEnd());
  for (SinkFilter* s : sinks) s->Stop();
  splitter->Stop();
  for (size_t i = 1; i < pins.size(); ++i) {
    pins[i]->Disconnect();
    // pins[0] is the input and has no sink, so the sink of output i is at i - 1.
    sinks[i - 1]->pin.Disconnect();
    sinks[i - 1]->NonDelegatingRelease();
  }
  for (IPin* p : pins) p->Release();
  in->Disconnect();
  in->Release();
  splitter->JoinFilterGraph(nullptr, nullptr);
  splitter->Release();
}

TEST(FFSplitter, RegistrationWritesTheMapperAndMediaTypeKeys) {
  zrtest::RegistryScope reg;
  // CoInitializeEx gives S_FALSE when the thread is already initialized. That counts as success
  // too and needs the same CoUninitialize at the end.
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  IBaseFilter* f = nullptr;
  // Creation goes through COM, not CreateSystemFilter, so it succeeds only if the registration
  // entries for the class are right.
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrFFmpegSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)));
  CLSID id{};
  f->GetClassID(&id);
  EXPECT_TRUE(IsEqualCLSID(CLSID_ZrFFmpegSplitter, id));
  f->Release();
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)));
  f->Release();

  // Check bytes and extensions.
  HKEY key = nullptr;
  // Byte signatures are kept under the major type and then the subtype, here the stream type and
  // AVI.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT,
                                         u"Media Type\\{E436EB83-524F-11CE-9F53-0020AF0BA770}\\"
                                         u"{E436EB88-524F-11CE-9F53-0020AF0BA770}",
                                         0, KEY_READ, &key));
  char16_t buf[256];
  DWORD cb = sizeof buf;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"0", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb));
  // Groups of offset, length, mask and value, where an empty mask compares all bits. Bytes 0 to 3
  // must be 52494646, "RIFF", and bytes 8 to 11 must be 41564920, "AVI ".
  EXPECT_EQ(std::u16string(u"0,4,,52494646,8,4,,41564920"), std::u16string(buf));
  // The call before replaced cb with the length it returned, so the full buffer size has to be set
  // again.
  cb = sizeof buf;
  ASSERT_EQ(ERROR_SUCCESS,
            RegQueryValueExW(key, u"Source Filter", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb));
  EXPECT_EQ(std::u16string(u"{E436EBB5-524F-11CE-9F53-0020AF0BA770}"), std::u16string(buf));
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Media Type\\Extensions\\.mp4", 0, KEY_READ, &key));
  RegCloseKey(key);

  // The mapper finds the splitter for an AVI byte stream.
  IFilterMapper2* mapper = nullptr;
  ASSERT_EQ(S_OK, zrdshow::CreateFilterMapper(IID_IFilterMapper2, reinterpret_cast<void**>(&mapper)));
  // A pair of major type and subtype. The mapper is told the number of pairs, 1, not of GUIDs.
  GUID types[2] = {MEDIATYPE_Stream, MEDIASUBTYPE_Avi};
  IEnumMoniker* e = nullptr;
  // Asks for an exact type match and for a merit above MERIT_DO_NOT_USE, the lowest that automatic
  // graph building considers.
  ASSERT_EQ(S_OK, mapper->EnumMatchingFilters(&e, 0, TRUE, MERIT_DO_NOT_USE + 1, TRUE, 1, types, nullptr, nullptr,
                                              FALSE, FALSE, 0, nullptr, nullptr, nullptr));
  bool found = false;
  IMoniker* m = nullptr;
  while (e->Next(1, &m, nullptr) == S_OK) {
    IPropertyBag* bag = nullptr;
    if (SUCCEEDED(m->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) {
      VARIANT v;
      VariantInit(&v);
      if (SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR)
        found = found || std::u16string(v.bstrVal) == u"ZR FFmpeg Splitter";
      // Frees the string the property bag put into the variant, whether or not the name matched.
      VariantClear(&v);
      bag->Release();
    }
    m->Release();
  }
  e->Release();
  mapper->Release();
  EXPECT_TRUE(found);

  EXPECT_EQ(S_OK, RegisterSystemFilters(FALSE));
  // Unregistering must undo both parts: the extension key is gone, and the class can no longer be
  // created.
  EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Media Type\\Extensions\\.mp4", 0, KEY_READ, &key));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_ZrFFmpegSplitter, nullptr, CLSCTX_INPROC_SERVER,
                                                  IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  CoUninitialize();
}

}  // namespace

namespace {

// Keeps a reference to an output pin while the input is disconnected, which removes that pin from
// the splitter. The pin must still answer calls, and a new connection must not be disturbed by it.
TEST(FFSplitter, OutputPinsHeldByOthersOutliveTheSourceDisconnect) {
  zrtest::TempDir dir;
  std::string path = dir.file("p.wav");
  ASSERT_TRUE(fftest::MakeClip(path, "-c:a pcm_s16le", false, true));
  IBaseFilter* source = nullptr;
  IBaseFilter* splitter = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &source));
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ZrFFmpegSplitter, &splitter));
  IFileSourceFilter* fs = nullptr;
  source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  std::u16string name(path.begin(), path.end());
  ASSERT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
  fs->Release();
  IPin* out = nullptr;
  IPin* in = nullptr;
  source->FindPin(u"Output", &out);
  splitter->FindPin(u"Input", &in);
  ASSERT_EQ(S_OK, out->Connect(in, nullptr));
  IPin* audio = nullptr;
  ASSERT_EQ(S_OK, splitter->FindPin(u"Audio", &audio));
  // Disconnecting the input takes the output pins away; the one held stays usable.
  in->Disconnect();
  out->Disconnect();
  std::vector<IPin*> left = fftest::Pins(splitter);
  EXPECT_EQ(1u, left.size());  // only the input pin is listed
  for (IPin* p : left) p->Release();
  EXPECT_EQ(u"Audio", fftest::PinName(audio));
  audio->Release();
  // Connecting again makes new output pins.
  ASSERT_EQ(S_OK, out->Connect(in, nullptr));
  std::vector<IPin*> pins = fftest::Pins(splitter);
  // The input and one newly made audio output. The old pin does not come back into the list.
  EXPECT_EQ(2u, pins.size());
  for (IPin* p : pins) p->Release();
  in->Disconnect();
  out->Disconnect();
  in->Release();
  out->Release();
  splitter->Release();
  source->Release();
}

}  // namespace

namespace {

TEST(FFFileSource, AsyncReaderReadsRequestsInOrderAndFlushes) {
  zrtest::TempDir dir;
  std::string path = dir.file("bytes.bin");
  std::string bytes(10000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
  fftest::WriteFile(path, bytes);
  IBaseFilter* source = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &source));
  IFileSourceFilter* fs = nullptr;
  source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
  std::u16string name(path.begin(), path.end());
  // A failed load must leave the filter able to load another file, which the next line does.
  EXPECT_NE(S_OK, fs->Load(u"/nonexistent/file.avi", nullptr));
  ASSERT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
  LPOLESTR cur = nullptr;
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(S_OK, fs->GetCurFile(&cur, &mt));
  EXPECT_EQ(name, std::u16string(cur));
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Stream, mt.majortype));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, mt.subtype));  // no known signature
  // The caller owns both the returned name and the format block of the media type.
  CoTaskMemFree(cur);
  FreeMediaType(mt);
  fs->Release();

  IPin* out = nullptr;
  ASSERT_EQ(S_OK, source->FindPin(u"Output", &out));
  IAsyncReader* r = nullptr;
  ASSERT_EQ(S_OK, out->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&r)));
  LONGLONG total = 0, avail = 0;
  ASSERT_EQ(S_OK, r->Length(&total, &avail));
  EXPECT_EQ(10000, total);
  BYTE buf[16];
  EXPECT_EQ(S_OK, r->SyncRead(100, 16, buf));
  EXPECT_EQ(0, std::memcmp(buf, bytes.data() + 100, 16));
  EXPECT_EQ(S_FALSE, r->SyncRead(9990, 16, buf));  // short at the end

  // Four buffers of 4096 bytes, alignment 1, no prefix. Two are held at once below, so GetBuffer
  // does not have to wait for a free one.
  ALLOCATOR_PROPERTIES props{4, 4096, 1, 0};
  IMemAllocator* alloc = nullptr;
  ASSERT_EQ(S_OK, r->RequestAllocator(nullptr, &props, &alloc));
  ASSERT_EQ(S_OK, alloc->Commit());
  // Two requests: byte ranges as sample times (x 10^7); the second runs past the end.
  IMediaSample* s1 = nullptr;
  IMediaSample* s2 = nullptr;
  ASSERT_EQ(S_OK, alloc->GetBuffer(&s1, nullptr, nullptr, 0));
  ASSERT_EQ(S_OK, alloc->GetBuffer(&s2, nullptr, nullptr, 0));
  // Byte positions times UNITS: the first sample asks for bytes 0 to 4096, the second for 8192 to
  // 12288. The file has 10000 bytes, so only 1808 of the second range exist.
  REFERENCE_TIME a = 0, b = 4096LL * UNITS, c = 8192LL * UNITS, d = 12288LL * UNITS;
  s1->SetTime(&a, &b);
  s2->SetTime(&c, &d);
  ASSERT_EQ(S_OK, r->Request(s1, 1));
  ASSERT_EQ(S_OK, r->Request(s2, 2));
  // The queued requests keep the samples alive from here. WaitForNext hands them back with a
  // reference the test releases.
  s1->Release();
  s2->Release();
  IMediaSample* got = nullptr;
  DWORD_PTR user = 0;
  // A timeout of 0 means the data must be there without waiting. The user value given to Request
  // identifies which request has come back, in the order they were made.
  ASSERT_EQ(S_OK, r->WaitForNext(0, &got, &user));
  EXPECT_EQ(1u, user);
  EXPECT_EQ(4096, got->GetActualDataLength());
  got->Release();
  // S_FALSE marks a request that was only partly filled. The sample is still delivered, with its
  // actual length set to what was read.
  ASSERT_EQ(S_FALSE, r->WaitForNext(0, &got, &user));
  EXPECT_EQ(2u, user);
  EXPECT_EQ(10000 - 8192, got->GetActualDataLength());
  BYTE* p = nullptr;
  got->GetPointer(&p);
  EXPECT_EQ(0, std::memcmp(p, bytes.data() + 8192, 10000 - 8192));
  got->Release();
  EXPECT_EQ(VFW_E_TIMEOUT, r->WaitForNext(0, &got, &user));
  // While flushing, waits end at once and requests are refused.
  ASSERT_EQ(S_OK, r->BeginFlush());
  // With INFINITE this call returns only because of the flush, as no request is outstanding.
  EXPECT_EQ(VFW_E_WRONG_STATE, r->WaitForNext(INFINITE, &got, &user));
  ASSERT_EQ(S_OK, alloc->GetBuffer(&s1, nullptr, nullptr, 0));
  s1->SetTime(&a, &b);
  EXPECT_EQ(VFW_E_WRONG_STATE, r->Request(s1, 3));
  s1->Release();
  ASSERT_EQ(S_OK, r->EndFlush());
  // The request refused during the flush was not queued: after EndFlush there is nothing to wait
  // for.
  EXPECT_EQ(VFW_E_TIMEOUT, r->WaitForNext(0, &got, &user));
  alloc->Decommit();
  alloc->Release();
  r->Release();
  out->Release();
  source->Release();
}

TEST(FFFileSource, SubtypeFromTheFirstBytes) {
  struct Sig {
    // Heads that contain zero bytes are built with an explicit length, since a plain literal would
    // end at the first zero. "\x20" and "ftyp" are separate literals because the f would otherwise
    // be read as part of the hex escape.
    std::string head;
    // Some types share their first bytes and differ further on: RIFF files in bytes 8 to 11, MPEG
    // pack headers in the fifth byte, and ftyp files in the brand after it.
    const GUID* subtype;
  } const cases[] = {
      {std::string("RIFF\0\0\0\0AVI ", 12), &MEDIASUBTYPE_Avi},
      {std::string("RIFF\0\0\0\0WAVE", 12), &MEDIASUBTYPE_WAVE},
      {std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8), &MEDIASUBTYPE_Asf},
      {std::string("\0\0\x01\xBA\x44", 5), &MEDIASUBTYPE_MPEG2_PROGRAM},
      {std::string("\0\0\x01\xBA\x21", 5), &MEDIASUBTYPE_MPEG1System},
      {std::string("\0\0\0\x20" "ftypisom", 12), &MEDIASUBTYPE_ZrMP4Stream},
      {std::string("\0\0\0\x14" "ftypqt  ", 12), &MEDIASUBTYPE_QTMovie},
      {"FLV\x01", &MEDIASUBTYPE_ZrFLVStream},
      {std::string("OggS\0\x02", 6), &MEDIASUBTYPE_ZrOggStream},
      {"ID3\x03", &MEDIASUBTYPE_MPEG1Audio},
      {"\xFF\xFB\x90", &MEDIASUBTYPE_MPEG1Audio},
      {std::string("\x1F\x07\x00\xBF", 4), &MEDIASUBTYPE_ZrDVStream},
      {std::string("\0\0\x01\xB3", 4), &MEDIASUBTYPE_ZrMPEGVideoStream},
      {std::string("\0\0\0\x01\x67", 5), &MEDIASUBTYPE_ZrH264Stream},
      {std::string("\0\0\0\x01\x09", 5), &MEDIASUBTYPE_ZrH264Stream},
      {"hello", &GUID_NULL},
  };
  zrtest::TempDir dir;
  for (const Sig& s : cases) {
    // The name has no extension, so the subtype can come only from the contents.
    std::string path = dir.file("f");
    // The filler makes the file longer than its signature and matches none itself, so "hello"
    // still gives GUID_NULL.
    fftest::WriteFile(path, s.head + std::string(400, 'x'));
    IBaseFilter* source = nullptr;
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_AsyncReader, &source));
    IFileSourceFilter* fs = nullptr;
    source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&fs));
    std::u16string name(path.begin(), path.end());
    ASSERT_EQ(S_OK, fs->Load(name.c_str(), nullptr));
    LPOLESTR cur = nullptr;
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(S_OK, fs->GetCurFile(&cur, &mt));
    EXPECT_TRUE(IsEqualGUID(*s.subtype, mt.subtype)) << s.head;
    CoTaskMemFree(cur);
    FreeMediaType(mt);
    fs->Release();
    // Each case uses a new filter, released before the next pass overwrites the same file.
    source->Release();
  }
}

}  // namespace
