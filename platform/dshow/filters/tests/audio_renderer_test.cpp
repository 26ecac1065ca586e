// The audio renderer: silent pacing on the manual clock, its reference clock, pause, stop,
// IBasicAudio, the formats it takes, and playing through a device (a stand-in driven by the
// manual clock) with volume and balance applied.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <zr_sysfilters.h>

#include "audio_out_alsa.h"
#include "renderer_test_source.h"
#include "system_objects.h"

namespace {

using rendertest::SourceConfig;
using rendertest::TestSourceFilter;

constexpr REFERENCE_TIME kMs = 10000;

// Interleaved integer or float PCM, as a media type.
CMediaType PcmType(WORD tag, WORD channels, DWORD rate, WORD bits, WORD validBits = 0, bool extensibleFloat = false) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(tag == WAVE_FORMAT_IEEE_FLOAT || extensibleFloat ? &MEDIASUBTYPE_IEEE_FLOAT : &MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  WAVEFORMATEXTENSIBLE w{};
  w.Format.wFormatTag = tag;
  w.Format.nChannels = channels;
  w.Format.nSamplesPerSec = rate;
  w.Format.wBitsPerSample = bits;
  w.Format.nBlockAlign = WORD(channels * bits / 8);
  w.Format.nAvgBytesPerSec = rate * w.Format.nBlockAlign;
  ULONG size = sizeof(WAVEFORMATEX);
  if (tag == WAVE_FORMAT_EXTENSIBLE) {
    w.Format.cbSize = 22;
    w.Samples.wValidBitsPerSample = validBits ? validBits : bits;
    w.dwChannelMask = channels == 2 ? 3 : 4;
    w.SubFormat = extensibleFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
    size = sizeof(WAVEFORMATEXTENSIBLE);
  }
  mt.SetFormat(reinterpret_cast<BYTE*>(&w), size);
  mt.SetSampleSize(w.Format.nBlockAlign);
  return mt;
}

// 16-bit stereo at 44.1 kHz, `count` samples of `ms` each, every value `level`.
SourceConfig Stereo16(int count, int ms, int16_t level = 1000) {
  SourceConfig c;
  c.type = PcmType(WAVE_FORMAT_PCM, 2, 44100, 16);
  c.count = count;
  c.duration = ms * kMs;
  c.sampleBytes = LONG(44100 * ms / 1000 * 4);
  c.fill = [level](int, BYTE* p, LONG n) {
    for (LONG i = 0; i + 1 < n; i += 2) std::memcpy(p + i, &level, 2);
  };
  return c;
}

// ---- a device stand-in ----

// What the stand-in device was given (it lives as long as the renderer's run).
struct DeviceLog {
  std::mutex lock;
  zraudio::PcmFormat format;
  std::vector<BYTE> bytes;
  int opened = 0;
};
std::shared_ptr<DeviceLog> g_log;
bool g_instant = false;  // the device plays everything at once (no clock in the test)

// Plays at its rate on the manual clock from its first write; never full.
class FakeDevice final : public zraudio::AudioOutput {
 public:
  explicit FakeDevice(const zraudio::PcmFormat& f) : format_(f), log_(g_log) {
    std::lock_guard<std::mutex> g(log_->lock);
    log_->format = f;
    ++log_->opened;
  }
  DWORD Write(const BYTE* data, DWORD frames) override {
    std::lock_guard<std::mutex> g(log_->lock);
    if (!started_) {
      started_ = true;
      firstWrite_ = GetTickCount64();
    }
    log_->bytes.insert(log_->bytes.end(), data, data + size_t(frames) * format_.FrameBytes());
    written_ += frames;
    return frames;
  }
  bool WaitForRoom(DWORD) override { return true; }
  DWORD Delay() override {
    std::lock_guard<std::mutex> g(log_->lock);
    if (g_instant || !started_) return 0;
    uint64_t played = (GetTickCount64() - firstWrite_) * format_.rate / 1000;
    return played >= written_ ? 0 : DWORD(written_ - played);
  }
  void SetPaused(bool) override {}
  void Reset() override {}
  DWORD BufferFrames() const override { return format_.rate; }

 private:
  zraudio::PcmFormat format_;
  std::shared_ptr<DeviceLog> log_;
  bool started_ = false;
  uint64_t firstWrite_ = 0;
  uint64_t written_ = 0;
};

std::unique_ptr<zraudio::AudioOutput> OpenFake(const zraudio::PcmFormat& f) {
  return std::unique_ptr<zraudio::AudioOutput>(new FakeDevice(f));
}

// ---- fixture: a graph with the test source and an audio renderer ----

class AudioRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder,
                                                  reinterpret_cast<void**>(&graph_)));
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
    graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events_));
    graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&filter_));
    ASSERT_EQ(S_OK, CreateSystemFilter(CLSID_DSoundRender, &renderer_));
  }
  void TearDown() override {
    if (control_) control_->Stop();
    if (control_) control_->Release();
    if (events_) events_->Release();
    if (filter_) filter_->Release();
    if (graph_) graph_->Release();
    if (source_) source_->Release();
    if (renderer_) renderer_->Release();
    zraudio::SetAudioOutputOpener(nullptr);
    g_instant = false;
    CoUninitialize();
  }

  // Adds the source and the renderer and connects them.
  void Build(SourceConfig config) {
    rendertest::AddSourceAndRenderer(graph_, renderer_, u"Audio Renderer", std::move(config), &source_, &stream_);
  }

  zrtest::EnvVarScope silent_{"ZR_AUDIO_SILENT", "1"};  // never a sound from a test
  zrtest::ManualClockScope clock_;
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEvent* events_ = nullptr;
  IMediaFilter* filter_ = nullptr;
  IBaseFilter* renderer_ = nullptr;
  IBaseFilter* source_ = nullptr;
  rendertest::TestStream* stream_ = nullptr;
};

// Ten samples of 100 ms, taken as a device's half-second buffer would take them: the first
// five at stream time 0 (10 ms after Run), then each once the clock is 500 ms before its end;
// EC_COMPLETE once the whole second has passed.
TEST_F(AudioRendererTest, SilentlyConsumesOneSecondInOneSecondOfClockTime) {
  Build(Stereo16(10, 100));
  uint64_t t0 = GetTickCount64();
  ASSERT_EQ(S_OK, control_->Run());
  ASSERT_TRUE(stream_->WaitFilled(1));
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(9);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_EQ(1, stream_->Filled());  // stream time 0 has not come
  clock_.Advance(1);
  ASSERT_TRUE(stream_->WaitFilled(6));  // the sixth (500-600) waits for room
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_EQ(6, stream_->Filled());
  for (int k = 6; k < 10; ++k) {
    clock_.Advance(99);
    ASSERT_TRUE(clock_.WaitForWaiters(1));
    EXPECT_EQ(k, stream_->Filled());
    clock_.Advance(1);
    ASSERT_TRUE(stream_->WaitFilled(k + 1));
    ASSERT_TRUE(clock_.WaitForWaiters(1));
    EXPECT_EQ(k + 1, stream_->Filled());
  }
  // 410 ms: everything is in the buffer, which plays until 1010 ms.
  clock_.Advance(599);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_FALSE(rendertest::TakeComplete(events_));
  clock_.Advance(1);
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ(1010u, GetTickCount64() - t0);
  std::vector<uint64_t> fills = stream_->FillTimes();
  ASSERT_EQ(10u, fills.size());
  for (size_t k = 1; k < fills.size(); ++k) EXPECT_EQ(10 + 100 * std::max<size_t>(k, 5) - 500, fills[k] - t0) << k;
  // Nothing came after its time.
  IAMAudioRendererStats* stats = nullptr;
  ASSERT_EQ(S_OK, renderer_->QueryInterface(IID_IAMAudioRendererStats, reinterpret_cast<void**>(&stats)));
  DWORD breaks = 1, unused = 1;
  EXPECT_EQ(S_OK, stats->GetStatParam(AM_AUDREND_STAT_PARAM_BREAK_COUNT, &breaks, &unused));
  EXPECT_EQ(0u, breaks);
  stats->Release();
}

// The source stalls before the third of four 100 ms samples until the clock stands at a stream
// time: every sample that comes after its start time is counted as a break, one that comes just
// at it is not.
struct LateAudioCase {
  const char* name;
  int stallTo;  // stream time (ms) at which the third and fourth samples come
  DWORD breaks;
};

class AudioRendererLateTest : public AudioRendererTest, public ::testing::WithParamInterface<LateAudioCase> {};

TEST_P(AudioRendererLateTest, CountsTheSamplesThatComeAfterTheirTime) {
  const LateAudioCase& lc = GetParam();
  SourceConfig c = Stereo16(4, 100);
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  c.gate = gate;
  c.gateAt = 2;
  Build(c);
  ASSERT_EQ(S_OK, control_->Run());
  ASSERT_TRUE(stream_->WaitFilled(1));
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(10);  // stream time 0: the first two are taken at once
  ASSERT_TRUE(stream_->WaitFilled(2));
  // The second has been taken and the source waits at the gate before the clock moves on.
  ASSERT_TRUE(zrtest::WaitForProcessIdle(zrtest::kHangGuardMs));
  clock_.Advance(uint64_t(lc.stallTo));
  SetEvent(gate);
  // The last two have come and the renderer waits before the clock moves on to the end.
  ASSERT_TRUE(stream_->WaitFilled(4));
  ASSERT_TRUE(zrtest::WaitForProcessIdle(zrtest::kHangGuardMs));
  EXPECT_LE(0, rendertest::StepUntilComplete(clock_, events_, 10));
  IAMAudioRendererStats* stats = nullptr;
  ASSERT_EQ(S_OK, renderer_->QueryInterface(IID_IAMAudioRendererStats, reinterpret_cast<void**>(&stats)));
  DWORD breaks = ~0u, unused = 0;
  EXPECT_EQ(S_OK, stats->GetStatParam(AM_AUDREND_STAT_PARAM_BREAK_COUNT, &breaks, &unused));
  EXPECT_EQ(lc.breaks, breaks) << lc.name;
  stats->Release();
  EXPECT_EQ(S_OK, control_->Stop());
  CloseHandle(gate);
}

const LateAudioCase kLateAudioCases[] = {
    {"AtItsStart", 200, 0},
    {"AMillisecondLate", 201, 1},
    {"BothLate", 450, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, AudioRendererLateTest, ::testing::ValuesIn(kLateAudioCases),
                         [](const ::testing::TestParamInfo<LateAudioCase>& i) { return std::string(i.param.name); });

TEST_F(AudioRendererTest, IsTheGraphsClockAndMovesWithTheManualClock) {
  Build(Stereo16(3, 100));
  IReferenceClock* own = nullptr;
  ASSERT_EQ(S_OK, renderer_->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&own)));
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  IReferenceClock* chosen = nullptr;
  ASSERT_EQ(S_OK, filter_->GetSyncSource(&chosen));
  EXPECT_EQ(own, chosen);
  if (chosen) chosen->Release();
  // The clock answers the filter's identity.
  IBaseFilter* back = nullptr;
  ASSERT_EQ(S_OK, own->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&back)));
  EXPECT_EQ(renderer_, back);
  back->Release();

  REFERENCE_TIME a = 0, b = 0;
  own->GetTime(&a);
  clock_.Advance(250);
  own->GetTime(&b);
  EXPECT_EQ(250 * kMs, b - a);
  // An advise on it fires when the manual clock gets there.
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD_PTR cookie = 0;
  ASSERT_EQ(S_OK, own->AdviseTime(b, 40 * kMs, HEVENT(reinterpret_cast<uintptr_t>(ev)), &cookie));
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(ev, 0));
  clock_.Advance(40);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ev, INFINITE));
  CloseHandle(ev);
  own->Release();
  EXPECT_EQ(S_OK, control_->Stop());
}

// Paused, nothing more is consumed however long the clock runs; running again, the rest takes
// exactly its own length. (On a clock that fires from the test's thread: a pause leaves the
// renderer's own clock thread waking late, which a test cannot see.)
TEST_F(AudioRendererTest, PauseHoldsTheStreamAndRunGoesOn) {
  rendertest::StepClock step(clock_);
  Build(Stereo16(10, 100));
  ASSERT_EQ(S_OK, filter_->SetSyncSource(&step));
  ASSERT_EQ(S_OK, control_->Run());
  ASSERT_TRUE(stream_->WaitFilled(1));
  step.Advance(310);
  ASSERT_TRUE(stream_->WaitFilled(9));  // by stream time 300 the buffer took up to 700-800
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  OAFilterState st;
  ASSERT_EQ(S_OK, control_->GetState(INFINITE, &st));  // the next sample is held
  step.Advance(1000);
  EXPECT_EQ(9, stream_->Filled());
  EXPECT_FALSE(rendertest::TakeComplete(events_));
  uint64_t resumed = GetTickCount64();
  ASSERT_EQ(S_OK, control_->Run());
  // Stream time 300 is 10 ms after Run; the held sample (800-900) is taken at 400, 110 ms after.
  step.Advance(109);
  EXPECT_EQ(9, stream_->Filled());
  step.Advance(1);
  ASSERT_TRUE(stream_->WaitFilled(10));
  // The last one is taken at 500; the buffer plays until 1000, 710 ms after Run.
  step.Advance(599);
  EXPECT_FALSE(rendertest::TakeComplete(events_));
  step.Advance(1);
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  EXPECT_EQ(710u, GetTickCount64() - resumed);
  control_->Stop();
  filter_->SetSyncSource(nullptr);
}

TEST_F(AudioRendererTest, StopWhileASampleWaitsReturnsAndTheGraphRunsAgain) {
  Build(Stereo16(10, 100));
  ASSERT_EQ(S_OK, control_->Run());
  ASSERT_TRUE(stream_->WaitFilled(1));
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(150);
  ASSERT_TRUE(stream_->WaitFilled(2));
  EXPECT_EQ(S_OK, control_->Stop());
  EXPECT_FALSE(rendertest::TakeComplete(events_));
  ASSERT_EQ(S_OK, control_->Run());
  EXPECT_LT(0, rendertest::StepUntilComplete(clock_, events_, 10));
}

TEST_F(AudioRendererTest, BasicAudioKeepsVolumeAndBalanceInRange) {
  IBasicAudio* audio = nullptr;
  ASSERT_EQ(S_OK, renderer_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)));
  LONG v = 1;
  EXPECT_EQ(S_OK, audio->get_Volume(&v));
  EXPECT_EQ(0, v);
  EXPECT_EQ(S_OK, audio->get_Balance(&v));
  EXPECT_EQ(0, v);
  struct Case {
    bool volume;
    LONG value;
    HRESULT hr;
  };
  const Case cases[] = {{true, -10000, S_OK}, {true, 0, S_OK},          {true, -2500, S_OK},
                        {true, 1, E_INVALIDARG}, {true, -10001, E_INVALIDARG}, {false, -10000, S_OK},
                        {false, 10000, S_OK},  {false, 321, S_OK},       {false, 10001, E_INVALIDARG},
                        {false, -10001, E_INVALIDARG}};
  LONG volume = 0, balance = 0;
  for (const Case& c : cases) {
    HRESULT hr = c.volume ? audio->put_Volume(c.value) : audio->put_Balance(c.value);
    EXPECT_EQ(c.hr, hr) << c.volume << " " << c.value;
    if (hr == S_OK) (c.volume ? volume : balance) = c.value;
    LONG got = 0;
    EXPECT_EQ(S_OK, c.volume ? audio->get_Volume(&got) : audio->get_Balance(&got));
    EXPECT_EQ(c.volume ? volume : balance, got);
  }
  EXPECT_EQ(E_POINTER, audio->get_Volume(nullptr));
  // The graph hands IBasicAudio on to the renderer.
  Build(Stereo16(1, 100));
  IBasicAudio* graphAudio = nullptr;
  ASSERT_EQ(S_OK, graph_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&graphAudio)));
  EXPECT_EQ(S_OK, graphAudio->put_Volume(-700));
  EXPECT_EQ(S_OK, audio->get_Volume(&v));
  EXPECT_EQ(-700, v);
  graphAudio->Release();
  audio->Release();
}

TEST_F(AudioRendererTest, TakesPcmAndFloatAndRefusesTheRest) {
  IPin* in = nullptr;
  ASSERT_EQ(S_OK, renderer_->FindPin(u"In", &in));
  struct Case {
    const char* name;
    CMediaType type;
    HRESULT accept;
  };
  CMediaType mp3 = PcmType(WAVE_FORMAT_PCM, 2, 44100, 16);
  reinterpret_cast<WAVEFORMATEX*>(mp3.Format())->wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  CMediaType badAlign = PcmType(WAVE_FORMAT_PCM, 2, 44100, 16);
  reinterpret_cast<WAVEFORMATEX*>(badAlign.Format())->nBlockAlign = 3;
  CMediaType shortFormat = PcmType(WAVE_FORMAT_PCM, 2, 44100, 16);
  shortFormat.cbFormat = 10;
  CMediaType video = PcmType(WAVE_FORMAT_PCM, 2, 44100, 16);
  video.SetType(&MEDIATYPE_Video);
  CMediaType shortExtensible = PcmType(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 24);
  shortExtensible.cbFormat = sizeof(WAVEFORMATEX);
  const Case cases[] = {
      {"8-bit", PcmType(WAVE_FORMAT_PCM, 1, 8000, 8), S_OK},
      {"16-bit", PcmType(WAVE_FORMAT_PCM, 2, 44100, 16), S_OK},
      {"24-bit", PcmType(WAVE_FORMAT_PCM, 2, 48000, 24), S_OK},
      {"32-bit", PcmType(WAVE_FORMAT_PCM, 6, 48000, 32), S_OK},
      {"float", PcmType(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32), S_OK},
      {"extensible 24 in 32", PcmType(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 24), S_OK},
      {"extensible float", PcmType(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 32, 32, true), S_OK},
      {"12-bit", PcmType(WAVE_FORMAT_PCM, 2, 44100, 12), S_FALSE},
      {"16-bit float", PcmType(WAVE_FORMAT_IEEE_FLOAT, 2, 44100, 16), S_FALSE},
      {"no channels", PcmType(WAVE_FORMAT_PCM, 0, 44100, 16), S_FALSE},
      {"rate 0", PcmType(WAVE_FORMAT_PCM, 2, 0, 16), S_FALSE},
      {"valid bits over the container", PcmType(WAVE_FORMAT_EXTENSIBLE, 2, 48000, 16, 24), S_FALSE},
      {"mp3", mp3, S_FALSE},
      {"block align", badAlign, S_FALSE},
      {"short format", shortFormat, S_FALSE},
      {"short extensible", shortExtensible, S_FALSE},
      {"video", video, S_FALSE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.accept, in->QueryAccept(&c.type)) << c.name;
  in->Release();
}

TEST(AudioOutput, TheSilentSwitchKeepsEveryDeviceClosed) {
  zraudio::PcmFormat f;
  f.rate = 44100;
  f.channels = 2;
  f.containerBits = f.validBits = 16;
  {
    zrtest::EnvVarScope silent("ZR_AUDIO_SILENT", "1");
    EXPECT_TRUE(zraudio::SilenceForced());
    EXPECT_EQ(nullptr, zraudio::OpenAudioOutput(f));
  }
  {
    zrtest::EnvVarScope silent("ZR_AUDIO_SILENT", "0");
    EXPECT_FALSE(zraudio::SilenceForced());
  }
  {
    zrtest::EnvVarScope silent("ZR_AUDIO_SILENT", nullptr);
    EXPECT_FALSE(zraudio::SilenceForced());
  }
}

// With a device: the samples reach it ahead of their time with volume and balance applied,
// the clock follows what the device has played, and EC_COMPLETE waits until it has played all.
TEST_F(AudioRendererTest, PlaysThroughTheDeviceWithVolumeAndBalance) {
  g_log = std::make_shared<DeviceLog>();
  zraudio::SetAudioOutputOpener(OpenFake);
  Build(Stereo16(10, 100, 10000));
  IBasicAudio* audio = nullptr;
  ASSERT_EQ(S_OK, renderer_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)));
  EXPECT_EQ(S_OK, audio->put_Volume(-600));   // half the amplitude
  EXPECT_EQ(S_OK, audio->put_Balance(10000));  // left silent
  audio->Release();
  uint64_t t0 = GetTickCount64();
  ASSERT_EQ(S_OK, control_->Run());
  // Each sample goes to the device 200 ms before its time: the first three at stream time 0
  // (10 ms after Run), then one every 100 ms.
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(10);
  ASSERT_TRUE(stream_->WaitFilled(4));
  IReferenceClock* own = nullptr;
  ASSERT_EQ(S_OK, renderer_->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&own)));
  for (int k = 3; k < 9; ++k) {
    ASSERT_TRUE(clock_.WaitForWaiters(1));
    clock_.Advance(100);
    ASSERT_TRUE(stream_->WaitFilled(k + 2));
    // The clock is where the device is (written less what it still holds), which here is
    // where the manual clock is.
    REFERENCE_TIME now = 0;
    own->GetTime(&now);
    EXPECT_EQ(REFERENCE_TIME(GetTickCount64()) * kMs, now) << k;
  }
  own->Release();
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(100);  // 710: the last sample goes to the device
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  clock_.Advance(299);
  ASSERT_TRUE(clock_.WaitForWaiters(1));
  EXPECT_FALSE(rendertest::TakeComplete(events_));  // 1 ms still to play
  clock_.Advance(1);
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  EXPECT_EQ(1010u, GetTickCount64() - t0);
  std::lock_guard<std::mutex> g(g_log->lock);
  EXPECT_EQ(1, g_log->opened);
  EXPECT_EQ(44100u, g_log->format.rate);
  ASSERT_EQ(size_t(44100 * 4), g_log->bytes.size());
  int wrong = 0;
  for (size_t i = 0; i < g_log->bytes.size(); i += 4) {
    int16_t l, r;
    std::memcpy(&l, &g_log->bytes[i], 2);
    std::memcpy(&r, &g_log->bytes[i + 2], 2);
    if (l != 0 || r != 5012) ++wrong;
  }
  EXPECT_EQ(0, wrong);
}

// Volume on every sample format the device takes: -600 (a factor of 0.501187).
TEST_F(AudioRendererTest, VolumeScalesEverySampleFormat) {
  g_log = std::make_shared<DeviceLog>();
  g_instant = true;
  zraudio::SetAudioOutputOpener(OpenFake);
  struct Case {
    const char* name;
    CMediaType type;
    std::vector<BYTE> in, out;  // one mono sample
  };
  auto le = [](int64_t v, int bytes) {
    std::vector<BYTE> b;
    for (int i = 0; i < bytes; ++i) b.push_back(BYTE(uint64_t(v) >> (8 * i)));
    return b;
  };
  float fin = 0.5f, fout = float(0.5 * std::pow(10.0, -0.3));
  std::vector<BYTE> fi(4), fo(4);
  std::memcpy(fi.data(), &fin, 4);
  std::memcpy(fo.data(), &fout, 4);
  const Case cases[] = {
      {"8-bit", PcmType(WAVE_FORMAT_PCM, 1, 8000, 8), {228}, {178}},
      {"16-bit", PcmType(WAVE_FORMAT_PCM, 1, 8000, 16), le(-10000, 2), le(-5012, 2)},
      {"24-bit", PcmType(WAVE_FORMAT_PCM, 1, 8000, 24), le(1000000, 3), le(501187, 3)},
      {"32-bit", PcmType(WAVE_FORMAT_PCM, 1, 8000, 32), le(100000000, 4), le(50118723, 4)},
      {"float", PcmType(WAVE_FORMAT_IEEE_FLOAT, 1, 8000, 32), fi, fo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (source_) {
      control_->Stop();
      graph_->RemoveFilter(source_);
      graph_->RemoveFilter(renderer_);
      source_->Release();
      source_ = nullptr;
    }
    {
      std::lock_guard<std::mutex> g(g_log->lock);
      g_log->bytes.clear();
    }
    SourceConfig config;
    config.type = c.type;
    config.count = 1;
    config.duration = 10 * kMs;
    config.sampleBytes = LONG(c.in.size() * 80);  // 80 frames: 10 ms at 8 kHz
    std::vector<BYTE> in = c.in;
    config.fill = [in](int, BYTE* p, LONG n) {
      for (LONG i = 0; i < n; i += LONG(in.size())) std::memcpy(p + i, in.data(), in.size());
    };
    Build(config);
    IBasicAudio* audio = nullptr;
    ASSERT_EQ(S_OK, renderer_->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio)));
    audio->put_Volume(-600);
    audio->Release();
    ASSERT_EQ(S_OK, filter_->SetSyncSource(nullptr));  // render at once
    ASSERT_EQ(S_OK, control_->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
    std::lock_guard<std::mutex> g(g_log->lock);
    ASSERT_EQ(size_t(config.sampleBytes), g_log->bytes.size());
    EXPECT_EQ(c.out, std::vector<BYTE>(g_log->bytes.begin(), g_log->bytes.begin() + long(c.out.size())));
  }
}

}  // namespace
