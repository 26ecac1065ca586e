// The stream synchronisers: in graphs fed by a push source (exact times and flags) and in a real
// graph over a clip made by ffmpeg with the audio synchroniser as the graph clock on the manual
// clock; the clock itself; the media types they refuse; the graph builder's sync calls on them;
// and the bitmap resampler.
#include <gtest/gtest.h>

#include <dvdmedia.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "filters/bitmap_resample.h"
#include "filters/sync_filters.h"
#include "graph/graph_builder.h"
#include "push_sink.h"
#include "server/utility.h"
#include "system_objects.h"
#include "zr_test.h"

namespace {

using dstest::PushSource;
using dstest::Received;
using dstest::SinkFilter;

constexpr LONGLONG kSec = 10000000;
constexpr LONGLONG kNoTime = LLONG_MIN;

// ---- media types ----

CMediaType PcmType(WORD channels, DWORD rate, WORD bits) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  WAVEFORMATEX wf{};
  wf.wFormatTag = WAVE_FORMAT_PCM;
  wf.nChannels = channels;
  wf.nSamplesPerSec = rate;
  wf.wBitsPerSample = bits;
  wf.nBlockAlign = WORD(channels * bits / 8);
  wf.nAvgBytesPerSec = rate * wf.nBlockAlign;
  mt.SetFormat(reinterpret_cast<BYTE*>(&wf), sizeof wf);
  mt.SetSampleSize(wf.nBlockAlign);
  return mt;
}

CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bits, REFERENCE_TIME frame = 400000,
                     RECT source = {}, RECT target = {}) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER vi{};
  vi.rcSource = source;
  vi.rcTarget = target;
  vi.AvgTimePerFrame = frame;
  vi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vi.bmiHeader.biWidth = width;
  vi.bmiHeader.biHeight = height;
  vi.bmiHeader.biPlanes = 1;
  vi.bmiHeader.biBitCount = bits;
  vi.bmiHeader.biCompression = subtype == MEDIASUBTYPE_YUY2 ? MAKEFOURCC('Y', 'U', 'Y', '2') : BI_RGB;
  vi.bmiHeader.biSizeImage = DWORD(int64_t(BitmapStride(width, bits)) * (height < 0 ? -height : height));
  mt.SetFormat(reinterpret_cast<BYTE*>(&vi), sizeof vi);
  mt.SetSampleSize(vi.bmiHeader.biSizeImage);
  mt.SetTemporalCompression(FALSE);
  return mt;
}

// The same picture as a VIDEOINFOHEADER2 that states the display aspect x : y.
CMediaType VideoType2(const GUID& subtype, LONG width, LONG height, WORD bits, DWORD x, DWORD y) {
  CMediaType plain = VideoType(subtype, width, height, bits);
  VIDEOINFOHEADER2 v2{};
  const auto* vi = reinterpret_cast<const VIDEOINFOHEADER*>(plain.Format());
  v2.AvgTimePerFrame = vi->AvgTimePerFrame;
  v2.bmiHeader = vi->bmiHeader;
  v2.dwPictAspectRatioX = x;
  v2.dwPictAspectRatioY = y;
  CMediaType mt = plain;
  mt.SetFormatType(&FORMAT_VideoInfo2);
  mt.SetFormat(reinterpret_cast<BYTE*>(&v2), sizeof v2);
  return mt;
}

// ---- a push source -> synchroniser -> sink chain in a real filter graph ----

struct Flags {
  bool sync = true, discontinuity = false, preroll = false;
};

class Chain {
 public:
  Chain(LPFNNewCOMObject create, const CMediaType& in, const CMediaType* out = nullptr, IGraphBuilder* graph = nullptr,
        IMemAllocator* sinkAllocator = nullptr, LONG sourceBuffers = 4) {
    if (graph) {
      graph_ = graph;
      graph_->AddRef();
    } else {
      EXPECT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder,
                                                    reinterpret_cast<void**>(&graph_)));
    }
    IMediaFilter* mf = nullptr;
    graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);
    mf->Release();
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
    source = new PushSource(in, sourceBuffers, 1 << 20);
    source->AddRef();
    sink = new SinkFilter;
    sink->AddRef();
    sink->keepBytes = true;
    sink->allocator = sinkAllocator;
    EXPECT_EQ(S_OK, CreateInternalFilter(create, IID_IBaseFilter, reinterpret_cast<void**>(&sync)));
    EXPECT_EQ(S_OK, graph_->AddFilter(source, u"source"));
    EXPECT_EQ(S_OK, graph_->AddFilter(sync, nullptr));
    EXPECT_EQ(S_OK, graph_->AddFilter(sink, u"sink"));
    connected = graph_->ConnectDirect(&source->pin, Pin(0), &in);
    if (connected == S_OK) connected = graph_->ConnectDirect(Pin(1), &sink->pin, out);
  }
  ~Chain() {
    if (control_) {
      control_->Stop();
      control_->Release();
    }
    if (sync) sync->Release();
    graph_->Release();
    source->Release();
    sink->Release();
  }
  IPin* Pin(int n) {
    IEnumPins* e = nullptr;
    sync->EnumPins(&e);
    IPin* pins[2] = {};
    ULONG got = 0;
    e->Next(2, pins, &got);
    e->Release();
    for (ULONG i = 0; i < got; ++i) pins[i]->Release();  // the filter keeps its pins
    return pins[n];
  }
  HRESULT Pause() { return control_->Pause(); }
  HRESULT Stop() { return control_->Stop(); }
  template <class I>
  I* Query(REFIID iid) {
    I* p = nullptr;
    sync->QueryInterface(iid, reinterpret_cast<void**>(&p));
    if (p) p->Release();  // the chain keeps the filter
    return p;
  }
  // One sample; start kNoTime: no times.
  HRESULT Push(const std::vector<BYTE>& bytes, REFERENCE_TIME start, REFERENCE_TIME stop, Flags f = {},
               const AM_MEDIA_TYPE* type = nullptr, const LONGLONG* mediaTimes = nullptr) {
    IMediaSample* s = nullptr;
    HRESULT hr = source->pin.GetDeliveryBuffer(&s, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    s->GetPointer(&p);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    s->SetActualDataLength(LONG(bytes.size()));
    if (start != kNoTime) s->SetTime(&start, &stop);
    s->SetSyncPoint(f.sync);
    s->SetDiscontinuity(f.discontinuity);
    s->SetPreroll(f.preroll);
    if (type) s->SetMediaType(const_cast<AM_MEDIA_TYPE*>(type));
    if (mediaTimes) s->SetMediaTime(const_cast<LONGLONG*>(&mediaTimes[0]), const_cast<LONGLONG*>(&mediaTimes[1]));
    hr = source->pin.Deliver(s);
    s->Release();
    return hr;
  }

  // How many of the source's buffers are free (taken without waiting, then given back).
  int FreeSourceBuffers() {
    std::vector<IMediaSample*> taken;
    IMediaSample* s = nullptr;
    while (source->pin.GetDeliveryBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK && s) taken.push_back(s);
    for (IMediaSample* t : taken) t->Release();
    return int(taken.size());
  }

  PushSource* source = nullptr;
  SinkFilter* sink = nullptr;
  IBaseFilter* sync = nullptr;
  HRESULT connected = E_FAIL;

 private:
  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
};

class SyncFilters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dshowtest::RegisterForSuite(registry_, mapperCookie_); }
  static void TearDownTestSuite() { dshowtest::UnregisterForSuite(registry_, mapperCookie_); }
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
};

// ---- every synchroniser: creation, name, class, interfaces, pins ----

TEST_F(SyncFilters, EachFilterFollowsTheConventions) {
  struct Case {
    LPFNNewCOMObject create;
    const char16_t* name;
    CLSID clsid;
    const IID* own;
  };
  const Case cases[] = {
      {CreateGenericSyncFilter, u"ZRMM Generic Synchronization Filter", CLSID_zrmmGenericSyncFilter, &IID_IzrmmGenericSync},
      {CreateCloseCaptionSyncFilter, u"ZRMM CC Synchronization Filter", CLSID_zrmmCloseCaptionSyncFilter,
       &IID_IzrmmCloseCaptionSync},
      {CreateAudioSyncFilter, u"ZRMM Audio Synchronization Filter", CLSID_zrmmAudioSyncFilter, &IID_IzrmmAudioSync},
      {CreateVideoSyncFilter, u"ZRMM Video Synchronization Filter", CLSID_zrmmOverlayMixerClass, &IID_IzrmmVideoSync},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    IBaseFilter* f = nullptr;
    ASSERT_EQ(S_OK, CreateInternalFilter(c.create, IID_IBaseFilter, reinterpret_cast<void**>(&f)));
    IzrmmFilterInfo* info = nullptr;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IzrmmFilterInfo, reinterpret_cast<void**>(&info)));
    LPWSTR name = nullptr;
    ASSERT_EQ(S_OK, info->GetName(&name));
    EXPECT_EQ(std::u16string(c.name), std::u16string(name));
    CoTaskMemFree(name);
    info->Release();
    CLSID clsid{};
    EXPECT_EQ(S_OK, f->GetClassID(&clsid));
    EXPECT_EQ(c.clsid, clsid);
    for (const IID* iid : {c.own, &IID_IzrmmBaseSync, &IID_IMediaSeeking, &IID_IMediaPosition}) {
      IUnknown* u = nullptr;
      EXPECT_EQ(S_OK, f->QueryInterface(*iid, reinterpret_cast<void**>(&u)));
      if (u) u->Release();
    }
    const bool clock = c.create == CreateAudioSyncFilter;
    IUnknown* u = nullptr;
    EXPECT_EQ(clock ? S_OK : E_NOINTERFACE, f->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&u)));
    if (u) u->Release();
    std::vector<std::u16string> pins;
    IEnumPins* e = nullptr;
    ASSERT_EQ(S_OK, f->EnumPins(&e));
    IPin* p = nullptr;
    while (e->Next(1, &p, nullptr) == S_OK) {
      PIN_INFO pi{};
      p->QueryPinInfo(&pi);
      pins.push_back(pi.achName);
      if (pi.pFilter) pi.pFilter->Release();
      p->Release();
    }
    e->Release();
    EXPECT_EQ((std::vector<std::u16string>{u"Input", u"Output"}), pins);
    IzrmmBaseSync* sync = nullptr;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IzrmmBaseSync, reinterpret_cast<void**>(&sync)));
    EXPECT_EQ(S_OK, sync->Close());  // unconnected: nothing
    LONGLONG t = 0;
    EXPECT_EQ(S_OK, sync->GetStopTime(&t));
    EXPECT_EQ(-1, t);
    EXPECT_EQ(E_POINTER, sync->GetStartTime(nullptr));
    sync->Release();
    EXPECT_EQ(0u, f->Release());
  }
}

// ---- types refused ----

TEST_F(SyncFilters, GenericAndCaptionTypeChecks) {
  CMediaType small = VideoType(MEDIASUBTYPE_RGB32, 8, 8, 32);
  CMediaType big = small;
  big.ReallocFormatBuffer(10001);
  CMediaType edge = small;
  edge.ReallocFormatBuffer(10000);
  Chain generic(CreateGenericSyncFilter, big);
  EXPECT_EQ(S_FALSE, generic.Pin(0)->QueryAccept(&big));
  EXPECT_EQ(S_OK, generic.Pin(0)->QueryAccept(&edge));
  generic.Query<IzrmmGenericSync>(IID_IzrmmGenericSync)->SetVideoFormatCheck(FALSE);
  EXPECT_EQ(S_OK, generic.Pin(0)->QueryAccept(&big));

  CMediaType line21;
  line21.SetType(&MEDIATYPE_AUXLine21Data);
  Chain caption(CreateCloseCaptionSyncFilter, line21);
  EXPECT_EQ(S_OK, caption.connected);
  EXPECT_EQ(S_FALSE, caption.Pin(0)->QueryAccept(&small));
}

TEST_F(SyncFilters, AudioRefusesWaveFormatsItCannotTime) {
  struct Case {
    const char* what;
    WORD channels;
    DWORD rate;
    WORD bits;
    int blockDelta;
    ULONG formatSize;
    HRESULT expected;
  };
  const Case cases[] = {
      {"mono", 1, 8000, 8, 0, 18, S_OK},
      {"stereo", 2, 44100, 16, 0, 18, S_OK},
      {"six channels", 6, 48000, 16, 0, 18, S_OK},
      {"no channels", 0, 44100, 16, 0, 18, S_FALSE},
      {"no rate", 2, 0, 16, 0, 18, S_FALSE},
      {"no bits", 2, 44100, 0, 0, 18, S_FALSE},
      {"12 bits", 2, 44100, 12, 0, 18, S_FALSE},
      {"block size", 2, 44100, 16, 2, 18, S_FALSE},
      {"short format", 2, 44100, 16, 0, 17, S_FALSE},
  };
  Chain chain(CreateAudioSyncFilter, PcmType(2, 44100, 16));
  for (const Case& c : cases) {
    CMediaType mt = PcmType(c.channels, c.rate, c.bits);
    auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat);
    wf->nBlockAlign = WORD(wf->nBlockAlign + c.blockDelta);
    mt.cbFormat = c.formatSize;
    EXPECT_EQ(c.expected, chain.Pin(0)->QueryAccept(&mt)) << c.what;
  }
  // With the system MPEG-2 audio decoder in the graph only mono and stereo pass.
  class Mpeg2Decoder : public CBaseFilter {
   public:
    Mpeg2Decoder()
        : CBaseFilter(NAME("mpeg2 audio"), nullptr, &lock_,
                      ::zr::detail::ParseGuid("E1F1A0B8-BEEE-490D-BA7C-066C40B5E2B9")) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
    CCritSec lock_;
  };
  FILTER_INFO fi{};
  chain.sync->QueryFilterInfo(&fi);
  auto* decoder = new Mpeg2Decoder;
  decoder->AddRef();
  ASSERT_EQ(S_OK, fi.pGraph->AddFilter(decoder, u"decoder"));
  CMediaType six = PcmType(6, 48000, 16);
  EXPECT_EQ(S_FALSE, chain.Pin(0)->QueryAccept(&six));
  CMediaType two = PcmType(2, 48000, 16);
  EXPECT_EQ(S_OK, chain.Pin(0)->QueryAccept(&two));
  fi.pGraph->RemoveFilter(decoder);
  fi.pGraph->Release();
  decoder->Release();
}

TEST_F(SyncFilters, AudioRefusesABadTypeChangeInTheStream) {
  CMediaType pcm = PcmType(2, 44100, 16);
  Chain chain(CreateAudioSyncFilter, pcm);
  ASSERT_EQ(S_OK, chain.connected);
  ASSERT_EQ(S_OK, chain.Pause());
  CMediaType bad = PcmType(0, 44100, 16);
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, chain.Push(std::vector<BYTE>(400), 0, kSec / 100, {}, &bad));
  EXPECT_TRUE(chain.sink->Samples().empty());
}

// ---- the audio time line ----

TEST_F(SyncFilters, AudioTimeLineClosesSmallHolesAndFillsLargeOnes) {
  struct Case {
    WORD bits;
    BYTE silence;
  };
  for (Case c : {Case{16, 0}, Case{8, 128}}) {
    SCOPED_TRACE(c.bits);
    CMediaType pcm = PcmType(1, 10000, c.bits);
    const LONG block = c.bits / 8;
    Chain chain(CreateAudioSyncFilter, pcm);
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.Pause());
    IzrmmBaseSyncClock* clock = chain.Query<IzrmmBaseSyncClock>(IID_IzrmmBaseSyncClock);
    auto tenth = [&](BYTE v) { return std::vector<BYTE>(size_t(1000 * block), v); };  // 0.1 s
    LONGLONG offset = 0;
    // First at 0.5 s: 0.5 s of silence first.
    ASSERT_EQ(S_OK, chain.Push(tenth(7), kSec / 2, kSec / 2 + kSec / 10));
    // A hole of 0.4 s is closed.
    ASSERT_EQ(S_OK, chain.Push(tenth(7), kSec, kSec + kSec / 10));
    clock->GetTimeOffset(&offset);
    EXPECT_EQ(4 * kSec / 10, offset);
    // A hole of 1.5 s stays, filled with silence.
    ASSERT_EQ(S_OK, chain.Push(tenth(7), 26 * kSec / 10, 27 * kSec / 10));
    // An overlap of 0.05 s is moved behind its predecessor; a sample without times follows.
    ASSERT_EQ(S_OK, chain.Push(tenth(7), 265 * kSec / 100, 275 * kSec / 100));
    ASSERT_EQ(S_OK, chain.Push(tenth(7), kNoTime, kNoTime));

    std::vector<Received> got = chain.sink->Samples();
    ASSERT_FALSE(got.empty());
    LONGLONG at = 0, silent = 0;
    std::vector<LONGLONG> realStarts;
    for (const Received& r : got) {
      EXPECT_EQ(at, r.start);  // continuous from 0
      EXPECT_EQ(r.start + LONGLONG(r.size / block) * kSec / 10000, r.stop);
      at = r.stop;
      if (r.bytes[0] == 7) {
        realStarts.push_back(r.start);
      } else {
        EXPECT_LE(r.size, 1000 * block);  // no larger than the sample it fills for
        for (BYTE b : r.bytes) ASSERT_EQ(c.silence, b);
        silent += r.stop - r.start;
      }
    }
    EXPECT_EQ((std::vector<LONGLONG>{5 * kSec / 10, 6 * kSec / 10, 22 * kSec / 10, 23 * kSec / 10, 24 * kSec / 10}),
              realStarts);
    EXPECT_EQ(5 * kSec / 10 + 15 * kSec / 10, silent);
    EXPECT_TRUE(got[0].discontinuity);
  }
}

// ---- the clock ----

// Whether the (auto-reset) event is signalled within a few seconds of real time: the clock's
// thread sets it.
bool Signalled(HANDLE event) {
  for (int i = 0; i < 5000; ++i) {
    if (WaitForSingleObject(event, 0) == WAIT_OBJECT_0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(SyncFilters, AudioClockRunsJumpsAndAdvises) {
  zrtest::ManualClockScope manual;
  IReferenceClock* clock = nullptr;
  ASSERT_EQ(S_OK, CreateInternalFilter(CreateAudioSyncFilter, IID_IReferenceClock, reinterpret_cast<void**>(&clock)));
  IzrmmBaseSyncClock* sync = nullptr;
  ASSERT_EQ(S_OK, clock->QueryInterface(IID_IzrmmBaseSyncClock, reinterpret_cast<void**>(&sync)));
  REFERENCE_TIME t0 = 0, t1 = 0, t2 = 0;
  clock->GetTime(&t0);
  EXPECT_EQ(S_FALSE, clock->GetTime(&t1));  // the same millisecond
  EXPECT_EQ(t0, t1);
  manual.Advance(10);
  EXPECT_EQ(S_OK, clock->GetTime(&t2));
  EXPECT_EQ(t0 + 100000, t2);

  // While a sample is processed the clock stands still.
  sync->BeginSample();
  manual.Advance(10);
  clock->GetTime(&t1);
  EXPECT_EQ(t2, t1);
  sync->EndSample();

  // A stream that waits for nothing (busy upstream, held downstream or ended) does not hold the
  // clock to real time: one stream waiting 3 s ahead moves it there at once.
  HSYNCSTREAM a = nullptr, b = nullptr, idle = nullptr;
  ASSERT_EQ(S_OK, sync->RegisterStream(&idle));
  ASSERT_EQ(S_OK, sync->RegisterStream(&a));
  ASSERT_EQ(S_OK, sync->RegisterStream(&b));
  ASSERT_EQ(S_OK, sync->ReportSampleTime(a, t2, 3 * kSec));
  clock->GetTime(&t1);
  EXPECT_EQ(t2 + 3 * kSec, t1);

  // Two streams waiting 7 s and 5 s ahead while a sample is processed: the clock stands until the
  // sample is done, then jumps to the nearer, and on to the other when that one has passed.
  sync->BeginSample();
  ASSERT_EQ(S_OK, sync->ReportSampleTime(a, t2, 7 * kSec));
  ASSERT_EQ(S_OK, sync->ReportSampleTime(b, t2, 5 * kSec));
  clock->GetTime(&t1);
  EXPECT_EQ(t2 + 3 * kSec, t1);
  CAMEvent due;
  DWORD_PTR cookie = 0;
  ASSERT_EQ(S_OK, clock->AdviseTime(t2, 5 * kSec, reinterpret_cast<HEVENT>(HANDLE(due)), &cookie));
  sync->EndSample();
  clock->GetTime(&t1);
  EXPECT_EQ(t2 + 5 * kSec, t1);
  LONGLONG offset = -1;
  sync->GetTimeOffset(&offset);
  EXPECT_EQ(0, offset);  // real time jumped with it
  EXPECT_TRUE(Signalled(due));
  clock->Unadvise(cookie);
  sync->BeginSample();
  sync->EndSample();
  clock->GetTime(&t1);
  EXPECT_EQ(t2 + 7 * kSec, t1);
  ASSERT_EQ(S_OK, sync->UnregisterStream(idle));

  // An advise fires when the manual clock reaches it.
  ASSERT_EQ(S_OK, sync->UnregisterStream(a));
  ASSERT_EQ(S_OK, sync->UnregisterStream(b));
  EXPECT_EQ(E_INVALIDARG, sync->UnregisterStream(nullptr));
  ASSERT_EQ(S_OK, clock->AdviseTime(t1, 20 * 10000, reinterpret_cast<HEVENT>(HANDLE(due)), &cookie));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(due, 0));
  manual.Advance(20);
  EXPECT_TRUE(Signalled(due));

  EXPECT_EQ(E_INVALIDARG, clock->AdviseTime(0, 0, reinterpret_cast<HEVENT>(HANDLE(due)), &cookie));
  EXPECT_EQ(E_INVALIDARG, clock->AdviseTime(0, MAX_TIME, reinterpret_cast<HEVENT>(HANDLE(due)), &cookie));
  EXPECT_EQ(E_POINTER, clock->AdviseTime(1, 1, reinterpret_cast<HEVENT>(HANDLE(due)), nullptr));
  EXPECT_EQ(E_INVALIDARG, clock->AdvisePeriodic(1, 0, 0, &cookie));
  EXPECT_EQ(E_POINTER, sync->GetTimeOffset(nullptr));
  sync->Release();
  EXPECT_EQ(0u, clock->Release());
}

// A sample held downstream (a multiplexer waiting for the other streams) does not stop the
// clock: it runs in real time until the sample is back, and a stream that waits gets released.
TEST_F(SyncFilters, AudioClockRunsWhileASampleIsHeldDownstream) {
  zrtest::ManualClockScope manual;
  IReferenceClock* clock = nullptr;
  ASSERT_EQ(S_OK, CreateInternalFilter(CreateAudioSyncFilter, IID_IReferenceClock, reinterpret_cast<void**>(&clock)));
  IzrmmBaseSyncClock* sync = nullptr;
  ASSERT_EQ(S_OK, clock->QueryInterface(IID_IzrmmBaseSyncClock, reinterpret_cast<void**>(&sync)));
  REFERENCE_TIME t0 = 0, t1 = 0;
  clock->GetTime(&t0);
  CAMEvent due;
  DWORD_PTR cookie = 0;
  ASSERT_EQ(S_OK, clock->AdviseTime(t0, 20 * 10000, reinterpret_cast<HEVENT>(HANDLE(due)), &cookie));
  sync->BeginSample();
  ASSERT_EQ(S_OK, sync->BeginDelivery());
  manual.Advance(20);
  clock->GetTime(&t1);
  EXPECT_EQ(t0 + 200000, t1);
  EXPECT_TRUE(Signalled(due));
  clock->Unadvise(cookie);
  ASSERT_EQ(S_OK, sync->EndDelivery());
  manual.Advance(10);
  clock->GetTime(&t0);
  EXPECT_EQ(t1, t0);  // back in the sample: the clock stands again
  sync->EndSample();
  manual.Advance(10);
  clock->GetTime(&t0);
  EXPECT_EQ(t1 + 100000, t0);  // the time in the sample is not added
  sync->Release();
  EXPECT_EQ(0u, clock->Release());
}

// A sample waits until the clock reaches its time: the clock jumps to it unless a sample is in
// processing, and stopping the graph releases a sample still waiting.
TEST_F(SyncFilters, SampleWaitsForTheClockAndStopReleasesIt) {
  zrtest::ManualClockScope manual;
  manual.Advance(1000);
  CMediaType pcm = PcmType(1, 10000, 16);
  Chain chain(CreateGenericSyncFilter, pcm);
  ASSERT_EQ(S_OK, chain.connected);
  FILTER_INFO fi{};
  chain.sync->QueryFilterInfo(&fi);
  IBaseFilter* audio = nullptr;
  ASSERT_EQ(S_OK, CreateInternalFilter(CreateAudioSyncFilter, IID_IBaseFilter, reinterpret_cast<void**>(&audio)));
  ASSERT_EQ(S_OK, fi.pGraph->AddFilter(audio, nullptr));
  IReferenceClock* clock = nullptr;
  IzrmmBaseSyncClock* sync = nullptr;
  audio->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock));
  audio->QueryInterface(IID_IzrmmBaseSyncClock, reinterpret_cast<void**>(&sync));
  IMediaFilter* mf = nullptr;
  fi.pGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  ASSERT_EQ(S_OK, mf->SetSyncSource(clock));
  // Another stream that has not reported a time does not hold the clock back: the sample passes
  // with no real time spent.
  HSYNCSTREAM other = nullptr;
  ASSERT_EQ(S_OK, sync->RegisterStream(&other));
  ASSERT_EQ(S_OK, chain.Pause());
  EXPECT_EQ(S_OK, chain.Push(std::vector<BYTE>(200), 2 * kSec, 3 * kSec));
  EXPECT_EQ(1u, chain.sink->Samples().size());

  // A sample of another stream in processing holds the clock: the sample waits until it is done.
  HRESULT pushed = E_PENDING;
  sync->BeginSample();
  std::thread first([&] { pushed = chain.Push(std::vector<BYTE>(200), 5 * kSec, 6 * kSec); });
  ASSERT_TRUE(manual.WaitForWaiters(2));  // the sample's wait and the clock's thread
  EXPECT_EQ(1u, chain.sink->Samples().size());
  sync->EndSample();
  first.join();
  EXPECT_EQ(S_OK, pushed);
  EXPECT_EQ(2u, chain.sink->Samples().size());

  pushed = E_PENDING;
  sync->BeginSample();
  std::thread second([&] { pushed = chain.Push(std::vector<BYTE>(200), 60 * kSec, 61 * kSec); });
  ASSERT_TRUE(manual.WaitForWaiters(2));
  IMediaControl* control = nullptr;
  fi.pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  EXPECT_EQ(S_OK, control->Stop());
  second.join();
  EXPECT_EQ(VFW_E_STATE_CHANGED, pushed);
  EXPECT_EQ(2u, chain.sink->Samples().size());
  sync->EndSample();

  sync->UnregisterStream(other);
  mf->SetSyncSource(nullptr);
  control->Release();
  mf->Release();
  sync->Release();
  clock->Release();
  fi.pGraph->RemoveFilter(audio);
  audio->Release();
  fi.pGraph->Release();
}

// ---- the key-frame and stop rules ----

TEST_F(SyncFilters, KeyFrameAndStopRules) {
  CMediaType compressed = VideoType(MEDIASUBTYPE_RGB32, 8, 8, 32);
  compressed.SetTemporalCompression(TRUE);
  Chain chain(CreateGenericSyncFilter, compressed);
  ASSERT_EQ(S_OK, chain.connected);
  IzrmmBaseSync* sync = chain.Query<IzrmmBaseSync>(IID_IzrmmBaseSync);
  sync->SetStartTime(2 * kSec);
  sync->SetStopTime(10 * kSec);
  ASSERT_EQ(S_OK, chain.Pause());
  auto frame = [](BYTE tag) { return std::vector<BYTE>(256, tag); };
  const LONGLONG f = kSec / 10;
  chain.Push(frame(1), 0, f, {.sync = true, .preroll = true});     // preroll first: dropped
  chain.Push(frame(2), -f, 0, {.sync = true});                     // negative first: dropped
  chain.Push(frame(3), f, 2 * f, {.sync = false});                 // a delta while pending: dropped
  chain.Push(frame(4), 2 * f, 3 * f, {.sync = true});              // key frame: passes, discontinuity
  chain.Push(frame(5), 3 * f, 4 * f, {.sync = false});             // passes
  chain.Push(frame(6), 4 * f, 5 * f, {.sync = false, .discontinuity = true});  // dropped
  chain.Push(frame(7), 5 * f, 6 * f, {.sync = false});             // dropped
  chain.Push(frame(8), 6 * f, 7 * f, {.sync = true});              // passes, discontinuity
  chain.Push(frame(9), 7999 * kSec / 1000, 8 * kSec, {.sync = true});  // before 10 - 2: passes
  chain.Push(frame(10), 8 * kSec, 9 * kSec, {.sync = true});       // ends the stream
  chain.Push(frame(11), 9 * kSec, 10 * kSec, {.sync = true});      // after the end
  chain.source->End();
  std::vector<Received> got = chain.sink->Samples();
  std::vector<int> tags;
  std::vector<bool> discontinuities;
  for (const Received& r : got) {
    tags.push_back(r.bytes[0]);
    discontinuities.push_back(r.discontinuity);
  }
  EXPECT_EQ((std::vector<int>{4, 5, 8, 9}), tags);
  EXPECT_EQ((std::vector<bool>{true, false, true, false}), discontinuities);
  EXPECT_EQ(1, chain.sink->ends);  // the upstream end after the stop time is not passed on
}

TEST_F(SyncFilters, PcmWithoutTimesIsTimedFromMediaTimes) {
  CMediaType pcm = PcmType(1, 44100, 8);
  Chain chain(CreateGenericSyncFilter, pcm);
  ASSERT_EQ(S_OK, chain.connected);
  ASSERT_EQ(S_OK, chain.Pause());
  const LONGLONG media[2] = {44100, 88200};
  ASSERT_EQ(S_OK, chain.Push(std::vector<BYTE>(100), kNoTime, kNoTime, {}, nullptr, media));
  std::vector<Received> got = chain.sink->Samples();
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(kSec, got[0].start);
  EXPECT_EQ(2 * kSec, got[0].stop);
  EXPECT_TRUE(got[0].sync);
}

// ---- the video synchroniser ----

// A picture of w x h RGB32 pixels, each the value of its column and row.
std::vector<BYTE> Picture(LONG w, LONG h, BYTE tag) {
  std::vector<BYTE> p(size_t(w * h * 4));
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) {
      BYTE* px = &p[size_t((y * w + x) * 4)];
      px[0] = BYTE(x);
      px[1] = BYTE(y);
      px[2] = tag;
      px[3] = 0xFF;
    }
  return p;
}

TEST_F(SyncFilters, VideoDeliversAConstantFrameRate) {
  struct Case {
    const char* what;
    double inputFps;
    int inputFrames;
    REFERENCE_TIME outputFrame;  // in the output type
    REFERENCE_TIME runFrame;     // what the filter runs at
    double firstAt;              // seconds
  };
  const Case cases[] = {
      {"25 into 29.97", 25, 25, 333667, 333667, 0},
      {"60 into 29.97", 60, 60, 333667, 333667, 0},
      {"100 fps type runs at 60", 25, 10, 100000, 166667, 0},
      {"first picture at 1 s", 25, 10, 333667, 333667, 1.0},
      // Within the black lead of the start (as behind sound that starts first): the output starts
      // with it, each picture once.
      {"first picture 46 ms in", 24, 10, 416667, 416667, 0.046},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMediaType in = VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32, LONGLONG(kSec / c.inputFps));
    CMediaType out = VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32, c.outputFrame);
    Chain chain(CreateVideoSyncFilter, in, &out);
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.Pause());
    const LONGLONG first = LONGLONG(c.firstAt * kSec);
    for (int i = 0; i < c.inputFrames; ++i) {
      const LONGLONG s = first + LONGLONG(i * kSec / c.inputFps), e = first + LONGLONG((i + 1) * kSec / c.inputFps);
      ASSERT_EQ(S_OK, chain.Push(Picture(16, 12, BYTE(i + 1)), s, e));
    }
    // The same start again: dropped.
    const LONGLONG last = first + LONGLONG((c.inputFrames - 1) * kSec / c.inputFps);
    ASSERT_EQ(S_OK, chain.Push(Picture(16, 12, 0xEE), last, last + 1));
    chain.source->End();
    std::vector<Received> got = chain.sink->Samples();
    const LONGLONG end = first + LONGLONG(c.inputFrames * kSec / c.inputFps);
    ASSERT_FALSE(got.empty());
    const bool opens = first > 0 && first < 2000000;
    LONGLONG at = opens ? first : 0;
    if (opens) EXPECT_EQ(size_t(c.inputFrames), got.size());
    int black = 0;
    for (const Received& r : got) {
      EXPECT_EQ(at, r.start);
      EXPECT_NEAR(double(c.runFrame), double(r.stop - r.start), 1.0);
      at = r.stop;
      ASSERT_EQ(16 * 12 * 4, r.size);
      EXPECT_NE(0xEE, r.bytes[2]);
      if (r.bytes[3] == 0) ++black;
      // The picture shown is the one whose time covers the frame's start (after the black lead).
      if (r.bytes[3] != 0 && r.bytes[2] > 1) {
        const int shown = r.bytes[2] - 1;
        const LONGLONG shownStart = first + LONGLONG(shown * kSec / c.inputFps);
        EXPECT_LE(shownStart - c.runFrame, r.start) << shown;
      }
    }
    EXPECT_NEAR(double(end), double(at), double(c.runFrame));
    // The first picture opens the output unless it was too short to be shown.
    if (c.inputFps <= 30) {
      EXPECT_TRUE(got[0].discontinuity);
    }
    // Black frames only before 0.2 s ahead of the first picture.
    const int expectBlack = first && !opens ? int((first - 2000000 + c.runFrame - 1) / c.runFrame) : 0;
    EXPECT_EQ(expectBlack, black);
  }
}

// The output allocator, counting the buffers handed out.
class CountingAllocator : public CMemAllocator {
 public:
  explicit CountingAllocator(HRESULT* phr) : CMemAllocator(NAME("counting allocator"), nullptr, phr) {}
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override {
    ++taken;
    return CMemAllocator::GetBuffer(sample, start, stop, flags);
  }
  std::atomic<int> taken{0};
};

// A picture that fills the output frame as it is waits in the source's own buffer when the
// source's pool can spare one, else in a copy; a picture shown more than once goes out in copies
// but the last time. Either way the same frames go out, also while downstream keeps them.
TEST_F(SyncFilters, VideoHoldsAWholePictureInTheSourceBuffer) {
  struct Case {
    const char* what;
    double inputFps;  // into 25 frames per second
    LONG sourceBuffers;
    bool sinkHolds;
    int freeWhileHeld;
    int outputBuffers;  // one per input sample (the base's), and one per copy
  };
  const Case cases[] = {
      {"25 fps, pool of 4: held in place", 25, 4, false, 3, 8},
      {"25 fps, pool of 2: copied", 25, 2, false, 2, 8},
      // 18 frames of 8 pictures: 10 copies.
      {"10 fps repeated, pool of 6: held in place", 10, 6, false, 5, 18},
      {"10 fps repeated, pool of 2: copied", 10, 2, false, 2, 18},
      {"10 fps repeated, kept downstream, pool of 10: held in place", 10, 10, true, -1, 18},
      {"25 fps, kept downstream, pool of 2: copied", 25, 2, true, 2, 8},
  };
  std::vector<Received> reference[2];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HRESULT hr = S_OK;
    auto* counter = new CountingAllocator(&hr);
    counter->NonDelegatingAddRef();
    struct Drop {
      CountingAllocator* a;
      ~Drop() { a->NonDelegatingRelease(); }
    } drop{counter};  // after the chain
    CMediaType type = VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32, 400000);
    Chain chain(CreateVideoSyncFilter, type, &type, nullptr, counter, c.sourceBuffers);
    chain.sink->holdSamples = c.sinkHolds;
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.Pause());
    for (int i = 0; i < 8; ++i) {
      const LONGLONG s = LONGLONG(i * kSec / c.inputFps), e = LONGLONG((i + 1) * kSec / c.inputFps);
      ASSERT_EQ(S_OK, chain.Push(Picture(16, 12, BYTE(i + 1)), s, e, Flags{true, i == 0, false}));
      if (c.freeWhileHeld >= 0) {
        EXPECT_EQ(c.freeWhileHeld, chain.FreeSourceBuffers()) << i;
      }
    }
    chain.source->End();
    EXPECT_EQ(c.outputBuffers, counter->taken.load());
    chain.sink->ReleaseHeld();
    EXPECT_EQ(c.sourceBuffers, chain.FreeSourceBuffers());
    std::vector<Received> got = chain.sink->Samples();
    ASSERT_EQ(c.inputFps == 25 ? 8u : 18u, got.size());
    BYTE last = 1;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(LONGLONG(i) * 400000, got[i].start) << i;
      EXPECT_EQ(LONGLONG(i + 1) * 400000, got[i].stop) << i;
      EXPECT_EQ(i == 0, got[i].discontinuity) << i;
      // Whole pictures in their order, each shown until the next, the last one closing.
      ASSERT_EQ(16u * 12 * 4, got[i].bytes.size());
      const BYTE tag = got[i].bytes[2];
      EXPECT_TRUE(tag == last || tag == last + 1) << i;
      last = tag;
      EXPECT_EQ(Picture(16, 12, tag), got[i].bytes) << i;
    }
    EXPECT_EQ(8, last);
    // Held in place or copied, the same frames.
    std::vector<Received>& ref = reference[c.inputFps == 25 ? 0 : 1];
    if (ref.empty()) {
      ref = got;
    } else {
      ASSERT_EQ(ref.size(), got.size());
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(ref[i].bytes, got[i].bytes) << i;
        EXPECT_EQ(ref[i].sync, got[i].sync) << i;
        EXPECT_EQ(ref[i].preroll, got[i].preroll) << i;
      }
    }
  }
}

// The sink's allocator: while shut, a GetBuffer call reports that it came and waits until the
// gate opens or the allocator is decommitted.
class GateAllocator : public CMemAllocator {
 public:
  explicit GateAllocator(HRESULT* phr) : CMemAllocator(NAME("gate allocator"), nullptr, phr) {}
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override {
    if (shut) {
      entered.Set();
      open.Wait();
    }
    return CMemAllocator::GetBuffer(sample, start, stop, flags);
  }
  STDMETHODIMP Decommit() override {
    HRESULT hr = CMemAllocator::Decommit();
    open.Set();
    return hr;
  }
  std::atomic<bool> shut{false};
  CAMEvent entered, open{TRUE};
};

// Close while the streaming thread waits for a downstream buffer returns at once; the stream
// then ends when that thread gets its buffer, or the stop releases it.
TEST_F(SyncFilters, CloseDoesNotWaitForAStreamWaitingDownstream) {
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "buffer freed");
    HRESULT hr = S_OK;
    auto* gate = new GateAllocator(&hr);
    gate->NonDelegatingAddRef();
    {
      CMediaType type = VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32);
      Chain chain(CreateVideoSyncFilter, type, &type, nullptr, gate);
      ASSERT_EQ(S_OK, chain.connected);
      ASSERT_EQ(S_OK, chain.Pause());
      gate->shut = true;
      HRESULT pushed = E_PENDING;
      std::thread streaming([&] { pushed = chain.Push(Picture(16, 12, 7), 0, 400000); });
      ASSERT_TRUE(gate->entered.Wait(zrtest::kHangGuardMs));
      // Close on a thread of its own, watched: a Close that waits would hang the test.
      CAMEvent closed(TRUE);
      HRESULT closing = E_PENDING;
      std::thread closer([&] {
        closing = chain.Query<IzrmmBaseSync>(IID_IzrmmBaseSync)->Close();
        closed.Set();
      });
      const bool returned = closed.Wait(zrtest::kHangGuardMs);
      EXPECT_TRUE(returned);
      {
        std::lock_guard<std::mutex> l(chain.sink->m_);
        EXPECT_EQ(0, chain.sink->ends);
      }
      if (stop) {
        EXPECT_EQ(S_OK, chain.Stop());
      } else {
        gate->open.Set();
        EXPECT_TRUE(chain.sink->WaitEnd(1));
      }
      gate->open.Set();
      closer.join();
      streaming.join();
      EXPECT_EQ(S_OK, closing);
      EXPECT_EQ(stop ? VFW_E_NOT_COMMITTED : S_OK, pushed);
    }
    gate->NonDelegatingRelease();
  }
}

// Close while a new segment goes downstream leaves the end of the stream to the thread that
// delivers the segment: the end comes after it, never beside it.
TEST_F(SyncFilters, CloseDuringANewSegmentEndsTheStreamAfterIt) {
  CMediaType type = VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32);
  Chain chain(CreateVideoSyncFilter, type, &type);
  ASSERT_EQ(S_OK, chain.connected);
  ASSERT_EQ(S_OK, chain.Pause());
  CAMEvent entered(TRUE), proceed(TRUE);
  chain.sink->onNewSegment = [&] {
    entered.Set();
    proceed.Wait();
  };
  HRESULT delivered = E_PENDING;
  std::thread streaming([&] { delivered = chain.source->pin.DeliverNewSegment(0, kSec, 1.0); });
  const bool inSegment = entered.Wait(zrtest::kHangGuardMs);
  EXPECT_TRUE(inSegment);
  if (inSegment) {
    EXPECT_EQ(S_OK, chain.Query<IzrmmBaseSync>(IID_IzrmmBaseSync)->Close());
    std::lock_guard<std::mutex> l(chain.sink->m_);
    EXPECT_EQ(0, chain.sink->ends);
  }
  proceed.Set();
  streaming.join();
  EXPECT_EQ(S_OK, delivered);
  EXPECT_TRUE(chain.sink->WaitEnd(1));
  std::lock_guard<std::mutex> l(chain.sink->m_);
  EXPECT_EQ(1, chain.sink->ends);
  EXPECT_EQ(1u, chain.sink->segments.size());
}

TEST_F(SyncFilters, VideoKeepsTheAspectWithCentredBars) {
  // 4:3 YUY2 into a 16:9 frame: bars left and right, offsets even.
  CMediaType in = VideoType(MEDIASUBTYPE_YUY2, 40, 30, 16, 400000);
  CMediaType out = VideoType(MEDIASUBTYPE_YUY2, 64, 36, 16, 400000);
  Chain chain(CreateVideoSyncFilter, in, &out);
  ASSERT_EQ(S_OK, chain.connected);
  ASSERT_EQ(S_OK, chain.Pause());
  std::vector<BYTE> white(size_t(40 * 30 * 2), 0xC8);
  ASSERT_EQ(S_OK, chain.Push(white, 0, 400000));
  chain.source->End();
  std::vector<Received> got = chain.sink->Samples();
  ASSERT_EQ(1u, got.size());
  const std::vector<BYTE>& p = got[0].bytes;
  // Fitted 48 x 36 at x = 8.
  for (LONG y = 0; y < 36; ++y)
    for (LONG x = 0; x < 64; ++x) {
      const BYTE* px = &p[size_t(y * 128 + x * 2)];
      const bool inside = x >= 8 && x < 56;
      if (inside) {
        ASSERT_EQ(0xC8, px[0]) << x << "," << y;
      } else {
        ASSERT_EQ(0x00, px[0]) << x << "," << y;
        ASSERT_EQ(0x80, px[1]) << x << "," << y;
      }
    }
}

// A picture is fitted by the shape it shows at, which a VIDEOINFOHEADER2 may state apart from its
// size (pixels that are not square): a 40 x 30 picture shown at 16:9 fills a 64 x 36 frame, a
// 64 x 36 one shown at 4:3 is 48 wide in it; and into a frame that is itself shown at 16:9 with
// 40 x 30 pixels, a 4:3 picture is 30 wide.
TEST_F(SyncFilters, VideoFitsByTheDisplayAspect) {
  const struct {
    const char* what;
    CMediaType in, out;
    LONG x0, fitW;
  } cases[] = {
      {"16:9 in 40 x 30", VideoType2(MEDIASUBTYPE_YUY2, 40, 30, 16, 16, 9), VideoType(MEDIASUBTYPE_YUY2, 64, 36, 16), 0,
       64},
      {"4:3 in 64 x 36", VideoType2(MEDIASUBTYPE_YUY2, 64, 36, 16, 4, 3), VideoType(MEDIASUBTYPE_YUY2, 64, 36, 16), 8,
       48},
      {"4:3 into 16:9 of 40 x 30", VideoType(MEDIASUBTYPE_YUY2, 40, 30, 16),
       VideoType2(MEDIASUBTYPE_YUY2, 40, 30, 16, 16, 9), 4, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto header = [](const CMediaType& mt) -> const BITMAPINFOHEADER& {
      return mt.formattype == FORMAT_VideoInfo2 ? reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format())->bmiHeader
                                                : reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
    };
    const LONG inW = header(c.in).biWidth, inH = header(c.in).biHeight;
    const LONG outW = header(c.out).biWidth, outH = header(c.out).biHeight;
    Chain chain(CreateVideoSyncFilter, c.in, &c.out);
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.Pause());
    ASSERT_EQ(S_OK, chain.Push(std::vector<BYTE>(size_t(inW * inH * 2), 0xC8), 0, 400000));
    chain.source->End();
    std::vector<Received> got = chain.sink->Samples();
    ASSERT_EQ(1u, got.size());
    const std::vector<BYTE>& p = got[0].bytes;
    ASSERT_EQ(size_t(outW * outH * 2), p.size());
    for (LONG y = 0; y < outH; ++y)
      for (LONG x = 0; x < outW; ++x)
        ASSERT_EQ(x >= c.x0 && x < c.x0 + c.fitW ? 0xC8 : 0x00, p[size_t((y * outW + x) * 2)]) << x << "," << y;
  }
}

// 4:2:0 planes as decoders give them: a picture that fills the frame goes on unchanged, one of
// another shape is fitted plane by plane with even offsets, and the black lead is black in
// every plane (zero luma, chroma 0x80).
TEST_F(SyncFilters, VideoTakesPlanar420Pictures) {
  // A 4:2:0 picture of w x h: luma 0x10 + row, U 0x40 + column, V 0xA0 + row.
  auto planes = [](LONG w, LONG h) {
    std::vector<BYTE> p(size_t(w * h + 2 * (w / 2) * (h / 2)));
    for (LONG y = 0; y < h; ++y)
      for (LONG x = 0; x < w; ++x) p[size_t(y * w + x)] = BYTE(0x10 + y);
    BYTE* u = p.data() + w * h;
    BYTE* v = u + (w / 2) * (h / 2);
    for (LONG y = 0; y < h / 2; ++y)
      for (LONG x = 0; x < w / 2; ++x) {
        u[y * (w / 2) + x] = BYTE(0x40 + x);
        v[y * (w / 2) + x] = BYTE(0xA0 + y);
      }
    return p;
  };
  struct Case {
    const char* what;
    const GUID* subtype;
    LONG inW, inH, outW, outH;
  };
  const Case cases[] = {
      {"I420 whole", &MEDIASUBTYPE_I420, 16, 12, 16, 12},
      {"YV12 whole", &MEDIASUBTYPE_YV12, 16, 12, 16, 12},
      {"I420 4:3 into 16:9", &MEDIASUBTYPE_I420, 40, 30, 64, 36},
      {"IYUV 16:9 into 4:3", &MEDIASUBTYPE_IYUV, 64, 36, 32, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMediaType in = VideoType(*c.subtype, c.inW, c.inH, 12, 400000);
    CMediaType out = VideoType(*c.subtype, c.outW, c.outH, 12, 400000);
    Chain chain(CreateVideoSyncFilter, in, &out);
    ASSERT_EQ(S_OK, chain.connected);
    ASSERT_EQ(S_OK, chain.Pause());
    const std::vector<BYTE> picture = planes(c.inW, c.inH);
    // The first picture at 0.24 s: one black frame, then the picture until 0.28 s.
    ASSERT_EQ(S_OK, chain.Push(picture, 2400000, 2800000));
    chain.source->End();
    std::vector<Received> got = chain.sink->Samples();
    ASSERT_EQ(7u, got.size());
    const size_t luma = size_t(c.outW * c.outH), chroma = size_t(c.outW / 2 * (c.outH / 2));
    ASSERT_EQ(luma + 2 * chroma, got[0].bytes.size());
    for (size_t i = 0; i < got[0].bytes.size(); ++i) ASSERT_EQ(i < luma ? 0x00 : 0x80, got[0].bytes[i]) << i;
    const std::vector<BYTE>& p = got[1].bytes;
    for (size_t i = 2; i < got.size(); ++i) EXPECT_EQ(p, got[i].bytes) << i;
    if (c.inW == c.outW) {
      EXPECT_EQ(picture, p);
      continue;
    }
    // Fitted: 48 x 36 at x 8 (bars left and right), or 32 x 18 at y 2 (rounded down to even; bars
    // above and below).
    const bool wide = c.outW * c.inH > c.inW * c.outH;
    const LONG fitW = wide ? 48 : 32, fitH = wide ? 36 : 18, x0 = wide ? 8 : 0, y0 = wide ? 0 : 2;
    ASSERT_EQ(luma + 2 * chroma, p.size());
    for (LONG y = 0; y < c.outH; ++y)
      for (LONG x = 0; x < c.outW; ++x) {
        const bool inside = x >= x0 && x < x0 + fitW && y >= y0 && y < y0 + fitH;
        const BYTE want = inside ? BYTE(0x10 + (y - y0) * c.inH / fitH) : 0x00;
        ASSERT_EQ(want, p[size_t(y * c.outW + x)]) << x << "," << y;
      }
    const BYTE* u = p.data() + luma;
    const BYTE* v = u + chroma;
    for (LONG y = 0; y < c.outH / 2; ++y)
      for (LONG x = 0; x < c.outW / 2; ++x) {
        const bool inside = x >= x0 / 2 && x < (x0 + fitW) / 2 && y >= y0 / 2 && y < (y0 + fitH) / 2;
        const LONG at = y * (c.outW / 2) + x;
        ASSERT_EQ(inside ? BYTE(0x40 + (x - x0 / 2) * (c.inW / 2) / (fitW / 2)) : 0x80, u[at]) << x << "," << y;
        ASSERT_EQ(inside ? BYTE(0xA0 + (y - y0 / 2) * (c.inH / 2) / (fitH / 2)) : 0x80, v[at]) << x << "," << y;
      }
  }
}

TEST_F(SyncFilters, VideoRefusesTypesAndSamplesThatDoNotFit) {
  CMediaType good = VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32);
  Chain chain(CreateVideoSyncFilter, good, &good);
  ASSERT_EQ(S_OK, chain.connected);
  struct Case {
    const char* what;
    CMediaType type;
  };
  std::vector<Case> cases = {
      {"NV12", VideoType(MEDIASUBTYPE_NV12, 16, 12, 12)},
      {"I420 bits", VideoType(MEDIASUBTYPE_I420, 16, 12, 16)},
      {"I420 size overflow", VideoType(MEDIASUBTYPE_I420, 0x7FFFFFFF, 1, 12)},
      {"I420 planes overflow", VideoType(MEDIASUBTYPE_I420, 0x8000, 0xAAAB, 12)},
      {"no width", VideoType(MEDIASUBTYPE_RGB32, 0, 12, 32)},
      {"no height", VideoType(MEDIASUBTYPE_RGB32, 16, 0, 32)},
      {"bits against subtype", VideoType(MEDIASUBTYPE_RGB32, 16, 12, 24)},
      {"source rectangle beyond the picture", VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32, 400000, RECT{0, 0, 32, 12})},
      {"size overflow", VideoType(MEDIASUBTYPE_RGB32, 0x10000, 0x10000, 32)},
      {"short format block", good},
  };
  cases.back().type.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
  IPin* input = chain.Pin(0);
  IPin* output = chain.Pin(1);
  for (const Case& c : cases) EXPECT_NE(S_OK, input->QueryAccept(&c.type)) << c.what;
  // The output type must have the input's pixel size and a target within its picture.
  CMediaType wideTarget = VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32, 400000, {}, RECT{0, 0, 17, 12});
  EXPECT_NE(S_OK, output->QueryAccept(&wideTarget));

  ASSERT_EQ(S_OK, chain.Pause());
  // A sample shorter than its picture is refused; so is a type change to a bad type.
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, chain.Push(std::vector<BYTE>(100), 0, 400000));
  CMediaType larger = VideoType(MEDIASUBTYPE_RGB32, 64, 48, 32);
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, chain.Push(Picture(16, 12, 1), 0, 400000, {}, &larger));
  CMediaType bad = VideoType(MEDIASUBTYPE_RGB32, 16, 12, 32, 400000, RECT{0, 0, 32, 24});
  EXPECT_EQ(VFW_E_INVALIDMEDIATYPE, chain.Push(Picture(16, 12, 1), 0, 400000, {}, &bad));
  chain.source->End();
  EXPECT_TRUE(chain.sink->Samples().empty());
}

// ---- the graph builder's sync calls on the real filters ----

TEST_F(SyncFilters, GraphBuilderDrivesTheSynchronisers) {
  auto* created = new CGraphBuilder;
  created->AddRef();
  CGraphBuilder& builder = *created;
  ASSERT_EQ(S_OK, builder.CreateGraph());
  CMediaType pcm = PcmType(1, 10000, 16);
  Chain chain(CreateGenericSyncFilter, pcm, nullptr, builder.GetGraph());
  ASSERT_EQ(S_OK, chain.connected);
  IBaseFilter* audio = nullptr;
  ASSERT_EQ(S_OK, builder.AddInternalFilter(CreateAudioSyncFilter, nullptr, &audio));
  ASSERT_EQ(S_OK, builder.SetSyncStartTime(1.0));
  ASSERT_EQ(S_OK, builder.SetSyncStopTime(3.5));
  double stop = 0;
  ASSERT_EQ(S_OK, builder.GetSyncStopTime(&stop));
  EXPECT_DOUBLE_EQ(3.5, stop);
  LONGLONG t = 0;
  chain.Query<IzrmmBaseSync>(IID_IzrmmBaseSync)->GetStartTime(&t);
  EXPECT_EQ(kSec, t);
  ASSERT_EQ(S_OK, chain.Pause());
  ASSERT_EQ(S_OK, chain.Push(std::vector<BYTE>(200), 0, kSec / 100));
  EXPECT_EQ(S_OK, builder.CloseSyncFilters());
  EXPECT_EQ(1, chain.sink->ends);
  EXPECT_EQ(1u, chain.sink->Samples().size());
  audio->Release();
  builder.Stop();
  builder.ReleaseGraph();
  created->Release();
}

// ---- a real graph: a clip through both synchronisers, clocked by the audio one ----

TEST_F(SyncFilters, ClipPlaysThroughSynchronisersOnTheAudioClock) {
  zrtest::TempDir dir;
  const std::string clip = dir.file("clip.mp4");
  ASSERT_TRUE(e2e::MakeClip(clip, "-c:v libx264 -pix_fmt yuv420p -c:a aac", true, true, 1.0));
  zrtest::ManualClockScope manual;
  manual.Advance(1000);  // the clock's times are all after 0
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(S_OK, dshowtest::CreateSystemObject(CLSID_FilterGraph, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
  IBaseFilter* source = nullptr;
  std::u16string name(clip.begin(), clip.end());
  ASSERT_EQ(S_OK, graph->AddSourceFilter(name.c_str(), u"source", &source));
  IBaseFilter* videoSync = nullptr;
  IBaseFilter* audioSync = nullptr;
  ASSERT_EQ(S_OK, CreateInternalFilter(CreateVideoSyncFilter, IID_IBaseFilter, reinterpret_cast<void**>(&videoSync)));
  ASSERT_EQ(S_OK, CreateInternalFilter(CreateAudioSyncFilter, IID_IBaseFilter, reinterpret_cast<void**>(&audioSync)));
  auto* videoSink = new SinkFilter(MEDIATYPE_Video);
  auto* audioSink = new SinkFilter(MEDIATYPE_Audio);
  videoSink->AddRef();
  audioSink->AddRef();
  ASSERT_EQ(S_OK, graph->AddFilter(videoSync, nullptr));
  ASSERT_EQ(S_OK, graph->AddFilter(audioSync, nullptr));
  ASSERT_EQ(S_OK, graph->AddFilter(videoSink, u"video sink"));
  ASSERT_EQ(S_OK, graph->AddFilter(audioSink, u"audio sink"));
  auto pinOf = [](IBaseFilter* f, PIN_DIRECTION dir) {
    IEnumPins* e = nullptr;
    f->EnumPins(&e);
    IPin* p = nullptr;
    IPin* found = nullptr;
    while (!found && e->Next(1, &p, nullptr) == S_OK) {
      PIN_DIRECTION d;
      p->QueryDirection(&d);
      if (d == dir) found = p;
      else p->Release();
    }
    e->Release();
    return found;
  };
  // The source's streams into the synchronisers (decoders come in between), then to the sinks.
  IPin* videoIn = pinOf(videoSync, PINDIR_INPUT);
  IPin* audioIn = pinOf(audioSync, PINDIR_INPUT);
  // Each free output of the source side goes to a synchroniser whose input is still free; the
  // first connection brings the splitter in, whose other stream comes next.
  for (int round = 0; round < 4; ++round) {
    IEnumFilters* filters = nullptr;
    graph->EnumFilters(&filters);
    IBaseFilter* f = nullptr;
    std::vector<IPin*> free;
    while (filters->Next(1, &f, nullptr) == S_OK) {
      if (f != videoSync && f != audioSync && f != videoSink && f != audioSink)
        for (IPin* p : fftest::Pins(f)) {
          PIN_DIRECTION d;
          p->QueryDirection(&d);
          IPin* peer = nullptr;
          if (d == PINDIR_OUTPUT && p->ConnectedTo(&peer) != S_OK) free.push_back(p);
          else p->Release();
          if (peer) peer->Release();
        }
      f->Release();
    }
    filters->Release();
    for (IPin* out : free) {
      for (IPin* in : {videoIn, audioIn}) {
        IPin* peer = nullptr;
        const bool taken = in->ConnectedTo(&peer) == S_OK;
        if (peer) peer->Release();
        if (!taken && SUCCEEDED(graph->Connect(out, in))) break;
      }
      out->Release();
    }
  }
  IPin* videoOut = pinOf(videoSync, PINDIR_OUTPUT);
  IPin* audioOut = pinOf(audioSync, PINDIR_OUTPUT);
  ASSERT_EQ(S_OK, graph->ConnectDirect(videoOut, &videoSink->pin, nullptr));
  ASSERT_EQ(S_OK, graph->ConnectDirect(audioOut, &audioSink->pin, nullptr));
  for (IPin* p : {videoIn, audioIn, videoOut, audioOut}) p->Release();

  IReferenceClock* clock = nullptr;
  ASSERT_EQ(S_OK, audioSync->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&clock)));
  IMediaFilter* mf = nullptr;
  graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
  ASSERT_EQ(S_OK, mf->SetSyncSource(clock));
  IMediaControl* control = nullptr;
  graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // The clock jumps to whichever stream waits, also after the other stream has ended: the clip
  // goes through with the manual clock standing still.
  auto ended = [](dstest::SinkFilter* sink) {
    std::lock_guard<std::mutex> l(sink->m_);
    return sink->ends >= 1;
  };
  for (int i = 0; i < 20000 && (!ended(videoSink) || !ended(audioSink)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  control->Stop();
  EXPECT_EQ(1, videoSink->ends);
  EXPECT_EQ(1, audioSink->ends);

  // Video: frames of one length back to back from 0, covering the clip.
  const double videoDuration = e2e::ProbeStreamValue(clip, "v:0", "duration");
  std::vector<Received> video = videoSink->Samples();
  ASSERT_GT(video.size(), 5u);
  LONGLONG at = 0;
  for (const Received& r : video) {
    EXPECT_EQ(at, r.start);
    EXPECT_NEAR(400000.0, double(r.stop - r.start), 1.0);
    at = r.stop;
  }
  EXPECT_NEAR(videoDuration, double(at) / kSec, 0.081);
  // Audio: continuous from 0, as long as the decoded stream.
  const double audioDuration = e2e::ProbeStreamValue(clip, "a:0", "duration");
  std::vector<Received> audio = audioSink->Samples();
  ASSERT_FALSE(audio.empty());
  at = 0;
  for (const Received& r : audio) {
    EXPECT_EQ(at, r.start);
    at = r.stop;
  }
  EXPECT_NEAR(audioDuration, double(at) / kSec, 0.05);

  mf->Release();
  control->Release();
  clock->Release();
  videoSync->Release();
  audioSync->Release();
  source->Release();
  graph->Release();
  videoSink->Release();
  audioSink->Release();
}

// ---- the bitmap resampler ----

TEST(BitmapResample, NearestPixelTakesTheFlooredSourcePosition) {
  struct Case {
    int bits;
    LONG sw, sh, dw, dh;
  };
  const Case cases[] = {{32, 7, 5, 13, 9}, {32, 13, 9, 7, 5}, {24, 9, 4, 5, 11}, {16, 6, 6, 6, 6},
                        {8, 11, 3, 4, 7},  {4, 7, 5, 9, 3},   {1, 17, 2, 5, 4},  {12, 6, 3, 9, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const LONG ss = BitmapStride(c.sw, c.bits), ds = BitmapStride(c.dw, c.bits);
    std::vector<BYTE> src(size_t(ss * c.sh));
    for (size_t i = 0; i < src.size(); ++i) src[i] = BYTE(i * 37 + 11);
    std::vector<BYTE> dst(size_t(ds * c.dh), 0xAB);
    BITMAPINFOHEADER h{};
    h.biBitCount = WORD(c.bits);
    ASSERT_EQ(S_OK, ResampleBitmap(src.data(), c.sw, c.sh, &h, ss, dst.data(), c.dw, c.dh, RESAMPLE_NEAREST));
    // Pixel (x, y) of the destination is pixel (x * sw / dw, y * sh / dh) of the source.
    auto pixel = [&](const std::vector<BYTE>& p, LONG stride, LONG x, LONG y) {
      const BYTE* row = &p[size_t(y * stride)];
      uint32_t v = 0;
      const int64_t bit = int64_t(x) * c.bits;
      for (int b = 0; b < c.bits; ++b) {
        const int64_t at = bit + b;
        v = (v << 1) | ((row[at / 8] >> (7 - at % 8)) & 1);
      }
      return v;
    };
    for (LONG y = 0; y < c.dh; ++y)
      for (LONG x = 0; x < c.dw; ++x)
        ASSERT_EQ(pixel(src, ss, x * c.sw / c.dw, y * c.sh / c.dh), pixel(dst, ds, x, y)) << x << "," << y;
  }
}

TEST(BitmapResample, SmoothPath) {
  BITMAPINFOHEADER h{};
  h.biBitCount = 8;
  BYTE src[16] = {}, dst[16] = {};
  EXPECT_EQ(E_NOTIMPL, ResampleBitmap(src, 4, 4, &h, 4, dst, 2, 2, RESAMPLE_SMOOTH));
  // Reducing 32-bit 4x2 to 2x1 averages each 2x2 block; enlarging a flat picture keeps it flat.
  h.biBitCount = 32;
  const BYTE quad[32] = {0, 10, 20, 30, 4, 14, 24, 34, 100, 0, 0, 0, 200, 0, 0, 0,
                         8, 18, 28, 38, 12, 22, 32, 42, 100, 0, 0, 0, 0, 0, 0, 0};
  BYTE out[8] = {};
  ASSERT_EQ(S_OK, ResampleBitmap(quad, 4, 2, &h, 16, out, 2, 1, RESAMPLE_SMOOTH));
  EXPECT_EQ((std::vector<BYTE>{6, 16, 26, 36, 100, 0, 0, 0}), std::vector<BYTE>(out, out + 8));
  std::vector<BYTE> flat(3 * 3 * 4, 77), big(10 * 7 * 4, 0);
  ASSERT_EQ(S_OK, ResampleBitmap(flat.data(), 3, 3, &h, 12, big.data(), 10, 7, RESAMPLE_SMOOTH));
  for (BYTE b : big) ASSERT_EQ(77, b);
  EXPECT_EQ(E_INVALIDARG, ResampleBitmap(flat.data(), 3, 3, &h, 4, big.data(), 10, 7, RESAMPLE_SMOOTH));
}

}  // namespace
