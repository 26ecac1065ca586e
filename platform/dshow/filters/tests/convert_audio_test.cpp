// ACM Wrapper: a table of rate, channel and format conversions of a tone (sample counts, time
// stamps continuous to the sample, the tone's frequency kept), flushing and gaps, the types
// offered and refused, and intelligent connect putting it in front of a sink that wants another
// PCM format.
#include <gtest/gtest.h>

#include <dshow.h>
#include <ksmedia.h>
#include <streams.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "convert_audio.h"
#include "ff_filters.h"
#include "ff_support.h"
#include "push_sink.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Pcm {
  int rate, channels, bits;
  bool floating = false;
  bool extensible = false;
  DWORD mask = 0;
  int block() const { return channels * bits / 8; }
};

CMediaType AudioType(const Pcm& p) {
  CMediaType mt;
  bool ext = p.extensible;
  ULONG size = ext ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
  auto* w = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(size));
  std::memset(w, 0, size);
  w->wFormatTag = ext ? WAVE_FORMAT_EXTENSIBLE : p.floating ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  w->nChannels = WORD(p.channels);
  w->nSamplesPerSec = DWORD(p.rate);
  w->wBitsPerSample = WORD(p.bits);
  w->nBlockAlign = WORD(p.block());
  w->nAvgBytesPerSec = w->nBlockAlign * w->nSamplesPerSec;
  if (ext) {
    auto* x = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(w);
    w->cbSize = 22;
    x->Samples.wValidBitsPerSample = WORD(p.bits);
    x->dwChannelMask = p.mask;
    x->SubFormat = p.floating ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
  }
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(p.floating ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  mt.SetSampleSize(ULONG(p.block()));
  return mt;
}

// One sample value (-1..1) in the format's bytes.
void PutSample(const Pcm& p, double v, BYTE* at) {
  if (p.floating) {
    float f = float(v);
    std::memcpy(at, &f, 4);
    return;
  }
  switch (p.bits) {
    case 8: at[0] = BYTE(std::lround(128 + v * 127)); break;
    case 16: {
      int16_t s = int16_t(std::lround(v * 32767));
      std::memcpy(at, &s, 2);
      break;
    }
    case 24: {
      int32_t s = int32_t(std::lround(v * 8388607));
      at[0] = BYTE(s), at[1] = BYTE(s >> 8), at[2] = BYTE(s >> 16);
      break;
    }
    default: {
      int32_t s = int32_t(std::lround(v * 2147483647.0 * 0.999999));
      std::memcpy(at, &s, 4);
    }
  }
}

double GetSample(const Pcm& p, const BYTE* at) {
  if (p.floating) {
    float f;
    std::memcpy(&f, at, 4);
    return f;
  }
  switch (p.bits) {
    case 8: return (at[0] - 128) / 128.0;
    case 16: {
      int16_t s;
      std::memcpy(&s, at, 2);
      return s / 32768.0;
    }
    case 24: return int32_t(uint32_t(at[0]) << 8 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 24) / 2147483648.0;
    default: {
      int32_t s;
      std::memcpy(&s, at, 4);
      return s / 2147483648.0;
    }
  }
}

// Frames [first, first + count) of a tone of `hz` at half scale, on the channels whose bit is in
// `onChannels` (all when 0).
std::vector<BYTE> Tone(const Pcm& p, double hz, int64_t first, int count, unsigned onChannels = 0) {
  std::vector<BYTE> out(size_t(count) * p.block());
  for (int i = 0; i < count; ++i) {
    double v = 0.5 * std::sin(2 * kPi * hz * double(first + i) / p.rate);
    for (int c = 0; c < p.channels; ++c) {
      bool on = onChannels == 0 || (onChannels >> c & 1);
      PutSample(p, on ? v : 0.0, out.data() + size_t(i) * p.block() + size_t(c) * (p.bits / 8));
    }
  }
  return out;
}

// ---- filters around the converter ----

using dstest::PushSource;
using dstest::Received;
using dstest::SinkFilter;

// Takes audio (only the exact type wanted when one is set), keeps the samples' bytes.
SinkFilter* NewSink() {
  auto* sink = new SinkFilter(MEDIATYPE_Audio);
  sink->keepBytes = true;
  return sink;
}

struct Chain {
  explicit Chain(const CMediaType& in) : source(new PushSource(in)), sink(NewSink()) {
    source->NonDelegatingAddRef();
    sink->NonDelegatingAddRef();
    EXPECT_EQ(S_OK, CreateSystemFilter(CLSID_ACMWrapper, &conv));
    conv->FindPin(u"In", &convIn);
    conv->FindPin(u"Out", &convOut);
  }
  ~Chain() {
    Stop();
    convOut->Disconnect();
    sink->pin.Disconnect();
    source->pin.Disconnect();
    convIn->Disconnect();
    convIn->Release();
    convOut->Release();
    conv->Release();
    source->NonDelegatingRelease();
    sink->NonDelegatingRelease();
  }
  HRESULT Connect(const AM_MEDIA_TYPE* out) {
    HRESULT hr = source->pin.Connect(convIn, nullptr);
    if (FAILED(hr)) return hr;
    return convOut->Connect(&sink->pin, out);
  }
  void Pause() {
    sink->Pause();
    conv->Pause();
    source->Pause();
  }
  void Stop() {
    source->Stop();
    conv->Stop();
    sink->Stop();
  }
  // Pushes `frames` of a tone in chunks, each stamped from the running input count.
  void PushTone(const Pcm& in, double hz, int64_t first, int64_t frames, int chunk, REFERENCE_TIME base = 0,
                unsigned on = 0) {
    for (int64_t at = 0; at < frames; at += chunk) {
      int n = int(std::min<int64_t>(chunk, frames - at));
      REFERENCE_TIME start = base + (first + at) * UNITS / in.rate;
      REFERENCE_TIME stop = base + (first + at + n) * UNITS / in.rate;
      ASSERT_EQ(S_OK, source->pin.Push(Tone(in, hz, first + at, n, on), &start, &stop));
    }
  }
  PushSource* source;
  SinkFilter* sink;
  IBaseFilter* conv = nullptr;
  IPin* convIn = nullptr;
  IPin* convOut = nullptr;
};

// Channel c of every frame received, as -1..1.
std::vector<double> Channel(const SinkFilter& sink, const Pcm& out, int c, size_t from = 0) {
  std::vector<double> v;
  for (size_t i = from; i < sink.samples.size(); ++i) {
    const Received& g = sink.samples[i];
    for (size_t f = 0; f + size_t(out.block()) <= g.bytes.size(); f += size_t(out.block()))
      v.push_back(GetSample(out, g.bytes.data() + f + size_t(c) * (out.bits / 8)));
  }
  return v;
}

int ZeroCrossings(const std::vector<double>& v, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 1; i < to && i < v.size(); ++i)
    if ((v[i - 1] < 0) != (v[i] < 0)) ++n;
  return n;
}

double Peak(const std::vector<double>& v, size_t from, size_t to) {
  double p = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

// Every sample's times follow from the running output count: start = count / rate, each start
// the previous stop, none missing.
void ExpectContinuousTimes(const SinkFilter& sink, const Pcm& out, REFERENCE_TIME base, size_t from = 0,
                           size_t to = SIZE_MAX) {
  int64_t count = 0;
  for (size_t i = from; i < sink.samples.size() && i < to; ++i) {
    const Received& g = sink.samples[i];
    ASSERT_TRUE(g.timed);
    int64_t n = int64_t(g.bytes.size()) / out.block();
    ASSERT_EQ(0u, g.bytes.size() % size_t(out.block()));
    ASSERT_EQ(base + count * UNITS / out.rate, g.start) << "sample " << i;
    ASSERT_EQ(base + (count + n) * UNITS / out.rate, g.stop) << "sample " << i;
    count += n;
  }
}

// ---- the conversion table ----

struct ConvCase {
  const char* name;
  Pcm in, out;
  unsigned toneChannels;  // input channels carrying the tone (0: all)
  double peakLow, peakHigh;  // channel 0's level out
};

constexpr DWORD k51 = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
                      SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;

const ConvCase kCases[] = {
    {"s16_44k_stereo_to_48k", {44100, 2, 16}, {48000, 2, 16}, 0, 0.45, 0.55},
    {"u8_48k_mono_to_22k_stereo", {48000, 1, 8}, {22050, 2, 16}, 0, 0.42, 0.58},
    {"s24_22k_stereo_to_44k_mono_float", {22050, 2, 24}, {44100, 1, 32, true}, 0, 0.45, 0.55},
    {"float_ext_stereo_to_s16", {44100, 2, 32, true, true, KSAUDIO_SPEAKER_STEREO}, {44100, 2, 16}, 0, 0.45, 0.55},
    {"s32_ext_51_96k_to_48k_stereo", {96000, 6, 32, false, true, k51}, {48000, 2, 16}, 0x1, 0.15, 0.55},
    {"s16_8k_mono_passes", {8000, 1, 16}, {8000, 1, 16}, 0, 0.45, 0.55},
    {"s16_left_only_to_mono_averages", {44100, 2, 16}, {44100, 1, 16}, 0x1, 0.23, 0.27},
    {"s16_44k_mono_to_11k_u8", {44100, 1, 16}, {11025, 1, 8}, 0, 0.42, 0.58},
    {"s16_32k_stereo_to_44k_s24_ext", {32000, 2, 16}, {44100, 2, 24, false, true, KSAUDIO_SPEAKER_STEREO}, 0, 0.45, 0.55},
};

class Conversions : public ::testing::TestWithParam<ConvCase> {};

// A second of a 500 Hz tone in 1000-frame chunks: as many frames out as the rates ask, times
// from the running count, the tone's frequency and level kept.
TEST_P(Conversions, ToneComesOutRight) {
  const ConvCase& c = GetParam();
  Chain chain(AudioType(c.in));
  CMediaType outType = AudioType(c.out);
  ASSERT_EQ(S_OK, chain.Connect(&outType));
  chain.Pause();
  const int64_t frames = c.in.rate;  // one second
  chain.PushTone(c.in, 500, 0, frames, 1000, 0, c.toneChannels);
  ASSERT_EQ(S_OK, chain.convIn->EndOfStream());
  ASSERT_EQ(1, chain.sink->ends);
  int64_t expected = (frames * c.out.rate + c.in.rate / 2) / c.in.rate;
  int64_t got = chain.sink->Frames(c.out.block());
  EXPECT_LE(std::llabs(got - expected), 2) << "got " << got << " want " << expected;
  ExpectContinuousTimes(*chain.sink, c.out, 0);
  EXPECT_TRUE(chain.sink->samples.front().discontinuity);
  std::vector<double> ch0 = Channel(*chain.sink, c.out, 0);
  // 500 Hz over a second: 1000 sign changes (the first few hundredths left out for the
  // resampler's start).
  size_t skip = size_t(c.out.rate / 50);
  int crossings = ZeroCrossings(ch0, skip, ch0.size() - skip);
  EXPECT_NEAR(1000 * 0.96, crossings, 3);
  double peak = Peak(ch0, skip, ch0.size() - skip);
  EXPECT_GE(peak, c.peakLow);
  EXPECT_LE(peak, c.peakHigh);
  if (c.out.channels == 2) {
    std::vector<double> ch1 = Channel(*chain.sink, c.out, 1);
    EXPECT_NEAR(Peak(ch1, skip, ch1.size() - skip), c.toneChannels ? 0.0 : peak, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(All, Conversions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ConvCase>& i) { return std::string(i.param.name); });

// Over many small chunks at an awkward ratio the times never drift from the count.
TEST(AcmWrapper, TimesStayOnTheSampleCountOverLongRuns) {
  Pcm in{44100, 1, 16}, out{48000, 1, 16};
  Chain chain(AudioType(in));
  CMediaType outType = AudioType(out);
  ASSERT_EQ(S_OK, chain.Connect(&outType));
  chain.Pause();
  const REFERENCE_TIME base = 5 * UNITS;
  chain.PushTone(in, 440, 0, int64_t(in.rate) * 10, 441, base);
  ASSERT_EQ(S_OK, chain.convIn->EndOfStream());
  ExpectContinuousTimes(*chain.sink, out, base);
  int64_t got = chain.sink->Frames(out.block());
  EXPECT_LE(std::llabs(got - int64_t(out.rate) * 10), 2);
  EXPECT_LE(std::llabs(chain.sink->samples.back().stop - (base + 10 * UNITS)), UNITS / out.rate + 1);
}

// A flush in the middle: nothing from before it comes after it, the new run starts at its own
// time with a discontinuity.
TEST(AcmWrapper, FlushInTheMiddleStartsAfresh) {
  Pcm in{44100, 2, 16}, out{48000, 2, 16};
  Chain chain(AudioType(in));
  CMediaType outType = AudioType(out);
  ASSERT_EQ(S_OK, chain.Connect(&outType));
  chain.Pause();
  chain.PushTone(in, 500, 0, in.rate / 2, 1024);
  ASSERT_EQ(S_OK, chain.convIn->BeginFlush());
  ASSERT_EQ(S_OK, chain.convIn->EndFlush());
  EXPECT_EQ(1, chain.sink->flushes);
  ASSERT_EQ(S_OK, chain.convIn->NewSegment(UNITS, MAX_TIME, 1.0));
  size_t after = chain.sink->samples.size();
  const REFERENCE_TIME restart = 0;
  chain.PushTone(in, 500, 0, in.rate / 2, 1024, restart);
  ASSERT_EQ(S_OK, chain.convIn->EndOfStream());
  ASSERT_GT(chain.sink->samples.size(), after);
  EXPECT_TRUE(chain.sink->samples[after].discontinuity);
  ExpectContinuousTimes(*chain.sink, out, restart, after);
  int64_t n = 0;
  for (size_t i = after; i < chain.sink->samples.size(); ++i) n += int64_t(chain.sink->samples[i].bytes.size()) / out.block();
  EXPECT_LE(std::llabs(n - out.rate / 2), 2);
}

// A jump in the input's times starts a new time line at the new time; small jitter does not.
TEST(AcmWrapper, GapStartsANewTimeLine) {
  Pcm in{22050, 1, 16}, out{44100, 1, 16};
  Chain chain(AudioType(in));
  CMediaType outType = AudioType(out);
  ASSERT_EQ(S_OK, chain.Connect(&outType));
  chain.Pause();
  chain.PushTone(in, 300, 0, 11025, 2205);
  // 2 ms late: jitter, the time line goes on.
  REFERENCE_TIME s = UNITS / 2 + 20000, e = s + UNITS / 10;
  ASSERT_EQ(S_OK, chain.source->pin.Push(Tone(in, 300, 11025, 2205), &s, &e));
  // 200 ms of nothing, then half a second more.
  const REFERENCE_TIME later = UNITS / 2 + UNITS / 10 + 2 * UNITS / 10;
  chain.PushTone(in, 300, 0, 11025, 2205, later);
  ASSERT_EQ(S_OK, chain.convIn->EndOfStream());
  const auto& got = chain.sink->samples;
  size_t k = 1;
  while (k < got.size() && !got[k].discontinuity) ++k;
  ASSERT_LT(k, got.size());
  ExpectContinuousTimes(*chain.sink, out, 0, 0, k);
  ExpectContinuousTimes(*chain.sink, out, later, k);
  int64_t first = 0, second = 0;
  for (size_t i = 0; i < got.size(); ++i) (i < k ? first : second) += int64_t(got[i].bytes.size()) / out.block();
  EXPECT_LE(std::llabs(first - 2 * (11025 + 2205)), 2);
  EXPECT_LE(std::llabs(second - 2 * 11025), 2);
}

// ---- types ----

TEST(AcmWrapper, OffersSixteenBitAtTheInputRateFirst) {
  Pcm in{22050, 1, 32, true};
  Chain chain(AudioType(in));
  ASSERT_EQ(S_OK, chain.source->pin.Connect(chain.convIn, nullptr));
  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(S_OK, chain.convOut->EnumMediaTypes(&e));
  std::vector<zrconv::PcmFormat> offered;
  AM_MEDIA_TYPE* mt = nullptr;
  ULONG n = 0;
  while (e->Next(1, &mt, &n) == S_OK && n == 1) {
    zrconv::PcmFormat f;
    EXPECT_TRUE(zrconv::PcmFormatOfType(mt, &f));
    EXPECT_EQ(S_OK, chain.convOut->QueryAccept(mt));
    offered.push_back(f);
    DeleteMediaType(mt);
  }
  e->Release();
  ASSERT_GE(offered.size(), 4u);
  EXPECT_EQ(22050, offered[0].rate);
  EXPECT_EQ(1, offered[0].channels);
  EXPECT_EQ(2, offered[0].bytes);
  EXPECT_EQ(2, offered[1].channels);  // then stereo at the same rate
  EXPECT_TRUE(offered[2].floating);   // then the input itself
  bool has8k = false;
  for (const auto& f : offered) has8k = has8k || (f.rate == 8000 && f.channels == 1 && f.bytes == 1);
  EXPECT_TRUE(has8k);
  // The first 48 kHz offer keeps the input's channels (a writer that takes 48 kHz alone).
  auto at48k = std::find_if(offered.begin(), offered.end(), [](const zrconv::PcmFormat& f) { return f.rate == 48000; });
  ASSERT_NE(offered.end(), at48k);
  EXPECT_EQ(1, at48k->channels);
  EXPECT_EQ(2, at48k->bytes);
  // A sink with no wishes of its own gets the first.
  ASSERT_EQ(S_OK, chain.convOut->Connect(&chain.sink->pin, nullptr));
  AM_MEDIA_TYPE now{};
  ASSERT_EQ(S_OK, chain.convOut->ConnectionMediaType(&now));
  zrconv::PcmFormat f;
  ASSERT_TRUE(zrconv::PcmFormatOfType(&now, &f));
  EXPECT_EQ(22050, f.rate);
  EXPECT_EQ(2, f.bytes);
  FreeMediaType(now);
}

// What the downstream pin proposes is taken, and the output type stays put while running.
TEST(AcmWrapper, TakesTheFormatDownstreamProposes) {
  Pcm in{44100, 2, 16}, want{16000, 1, 24, false, true, KSAUDIO_SPEAKER_MONO};
  Chain chain(AudioType(in));
  chain.sink->proposals.push_back(AudioType(want));
  ASSERT_EQ(S_OK, chain.Connect(nullptr));
  AM_MEDIA_TYPE now{};
  ASSERT_EQ(S_OK, chain.convOut->ConnectionMediaType(&now));
  EXPECT_TRUE(CMediaType(now) == AudioType(want));
  FreeMediaType(now);
  chain.Pause();
  CMediaType other = AudioType(Pcm{44100, 2, 16});
  EXPECT_EQ(S_FALSE, chain.convOut->QueryAccept(&other));
}

TEST(AcmWrapper, RefusesWhatIsNotPcm) {
  IBaseFilter* f = nullptr;
  ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_ACMWrapper, &f));
  IPin* in = nullptr;
  ASSERT_EQ(S_OK, f->FindPin(u"In", &in));
  CMediaType good = AudioType(Pcm{44100, 2, 16});
  EXPECT_EQ(S_OK, in->QueryAccept(&good));
  auto edited = [&](void (*edit)(WAVEFORMATEX*)) {
    CMediaType mt = good;
    edit(reinterpret_cast<WAVEFORMATEX*>(mt.Format()));
    return in->QueryAccept(&mt);
  };
  EXPECT_EQ(S_FALSE, edited([](WAVEFORMATEX* w) { w->wFormatTag = WAVE_FORMAT_MPEGLAYER3; }));
  EXPECT_EQ(S_FALSE, edited([](WAVEFORMATEX* w) { w->nBlockAlign = 3; }));
  EXPECT_EQ(S_FALSE, edited([](WAVEFORMATEX* w) { w->nChannels = 0; }));
  EXPECT_EQ(S_FALSE, edited([](WAVEFORMATEX* w) { w->nChannels = 9, w->nBlockAlign = 18; }));
  EXPECT_EQ(S_FALSE, edited([](WAVEFORMATEX* w) { w->nSamplesPerSec = 0; }));
  EXPECT_EQ(S_FALSE, edited([](WAVEFORMATEX* w) { w->wBitsPerSample = 12, w->nBlockAlign = 3; }));
  CMediaType cut = good;
  cut.ReallocFormatBuffer(14);
  EXPECT_EQ(S_FALSE, in->QueryAccept(&cut));
  CMediaType ext = AudioType(Pcm{44100, 2, 16, false, true, KSAUDIO_SPEAKER_STEREO});
  EXPECT_EQ(S_OK, in->QueryAccept(&ext));
  ext.ReallocFormatBuffer(30);  // the extension cut short
  EXPECT_EQ(S_FALSE, in->QueryAccept(&ext));
  CMediaType mp3 = good;
  mp3.SetSubtype(&MEDIASUBTYPE_MPEG1Audio);
  EXPECT_EQ(S_FALSE, in->QueryAccept(&mp3));
  CMediaType video(&MEDIATYPE_Video);
  EXPECT_EQ(S_FALSE, in->QueryAccept(&video));
  in->Release();
  f->Release();
}

// A sample carrying a new input format: what came before is finished in the old one, the rest
// converted from the new one, on one time line.
TEST(AcmWrapper, FollowsAnInputFormatChange) {
  Pcm a{44100, 2, 16}, b{22050, 1, 16}, out{48000, 2, 16};
  Chain chain(AudioType(a));
  CMediaType outType = AudioType(out);
  ASSERT_EQ(S_OK, chain.Connect(&outType));
  chain.Pause();
  chain.PushTone(a, 500, 0, 44100 / 2, 4410);
  CMediaType changed = AudioType(b);
  REFERENCE_TIME s = UNITS / 2, e = UNITS / 2 + UNITS / 10;
  ASSERT_EQ(S_OK, chain.source->pin.Push(Tone(b, 500, 11025, 2205), &s, &e, &changed));
  chain.PushTone(b, 500, 11025 + 2205, 22050 / 2 - 2205, 2205);
  ASSERT_EQ(S_OK, chain.convIn->EndOfStream());
  int64_t got = chain.sink->Frames(out.block());
  EXPECT_LE(std::llabs(got - 48000), 4);
  std::vector<double> ch0 = Channel(*chain.sink, out, 0);
  EXPECT_NEAR(1000, ZeroCrossings(ch0, 0, ch0.size()), 6);
  AM_MEDIA_TYPE now{};
  ASSERT_EQ(S_OK, chain.convIn->ConnectionMediaType(&now));
  EXPECT_TRUE(CMediaType(now) == changed);
  FreeMediaType(now);
}

// ---- in a graph ----

class GraphTest : public dshowtest::RegisteredFiltersTest {};

// A sink that takes only 8 kHz mono 8-bit PCM, fed from a 44.1 kHz WAV file: the graph puts the
// ACM Wrapper in front of it, and the whole file arrives at the new rate.
TEST_F(GraphTest, IntelligentConnectInsertsTheConverter) {
  zrtest::TempDir dir;
  std::string clip = dir.file("tone.wav");
  ASSERT_TRUE(fftest::MakeClip(clip, "-c:a pcm_s16le", false, true, 2.0));
  long samples = fftest::ProbeAudioSamples(clip);
  ASSERT_GT(samples, 0);
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
  IBaseFilter* source = nullptr;
  std::u16string name(clip.begin(), clip.end());
  ASSERT_EQ(S_OK, graph->AddSourceFilter(name.c_str(), u"source", &source));
  auto* sink = NewSink();
  sink->NonDelegatingAddRef();
  Pcm want{8000, 1, 8};
  CMediaType wantType = AudioType(want);
  sink->exact = &wantType;
  ASSERT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
  IPin* out = nullptr;
  ASSERT_EQ(S_OK, source->FindPin(u"Output", &out));
  ASSERT_EQ(S_OK, graph->Connect(out, &sink->pin));
  out->Release();
  IPin* up = nullptr;
  ASSERT_EQ(S_OK, sink->pin.ConnectedTo(&up));
  PIN_INFO info{};
  up->QueryPinInfo(&info);
  CLSID id{};
  info.pFilter->GetClassID(&id);
  EXPECT_EQ(CLSID_ACMWrapper, id);
  info.pFilter->Release();
  up->Release();
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  mf->SetSyncSource(nullptr);
  mf->Release();
  IMediaControl* mc = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
  ASSERT_TRUE(SUCCEEDED(mc->Run()));
  ASSERT_TRUE(sink->WaitEnd());
  mc->Stop();
  int64_t got = sink->Frames(want.block());
  int64_t expected = (int64_t(samples) * 8000 + 22050) / 44100;
  EXPECT_LE(std::llabs(got - expected), 2) << got << " vs " << expected;
  ExpectContinuousTimes(*sink, want, sink->samples.front().start);
  mc->Release();
  source->Release();
  graph->RemoveFilter(sink);
  graph->Release();
  sink->NonDelegatingRelease();
}

// The PCM codec the callers select among the audio compressors binds to this filter, and the
// codec listing of the enumerator holds it; removal takes it away again.
TEST_F(GraphTest, PcmCodecOfTheAudioCompressorsIsThisFilter) {
  IBindCtx* ctx = nullptr;
  ASSERT_EQ(S_OK, CreateBindCtx(0, &ctx));
  IMoniker* m = nullptr;
  ULONG eaten = 0;
  ASSERT_EQ(S_OK, MkParseDisplayName(ctx, u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM", &eaten, &m));
  IBaseFilter* f = nullptr;
  ASSERT_EQ(S_OK, m->BindToObject(ctx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
  CLSID id{};
  f->GetClassID(&id);
  EXPECT_EQ(CLSID_ACMWrapper, id);
  f->Release();
  IPropertyBag* bag = nullptr;
  ASSERT_EQ(S_OK, m->BindToStorage(ctx, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)));
  VARIANT v;
  VariantInit(&v);
  ASSERT_EQ(S_OK, bag->Read(u"FriendlyName", &v, nullptr));
  EXPECT_EQ(std::u16string(u"PCM"), std::u16string(v.bstrVal));
  VariantClear(&v);
  bag->Release();
  m->Release();
  ctx->Release();

  ICreateDevEnum* devenum = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_SystemDeviceEnum, IID_ICreateDevEnum,
                                                reinterpret_cast<void**>(&devenum)));
  auto codecNames = [&] {
    std::vector<std::u16string> names;
    IEnumMoniker* e = nullptr;
    if (devenum->CreateClassEnumerator(CLSID_AudioCompressorCategory, &e, CDEF_DEVMON_CMGR_DEVICE) != S_OK) return names;
    IMoniker* mk = nullptr;
    while (e->Next(1, &mk, nullptr) == S_OK) {
      LPOLESTR text = nullptr;
      if (SUCCEEDED(mk->GetDisplayName(nullptr, nullptr, &text))) names.push_back(text);
      CoTaskMemFree(text);
      mk->Release();
    }
    e->Release();
    return names;
  };
  std::vector<std::u16string> names = codecNames();
  ASSERT_EQ(1u, names.size());
  EXPECT_EQ(std::u16string(u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM"), names[0]);
  ASSERT_EQ(S_OK, RegisterSystemFilters(FALSE));
  EXPECT_TRUE(codecNames().empty());
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  devenum->Release();
}

}  // namespace
