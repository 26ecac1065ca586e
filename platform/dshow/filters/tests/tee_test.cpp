// Infinite Pin Tee and Smart Tee between a test source and test renderers, pin to pin.
#include <gtest/gtest.h>

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <string>
#include <vector>

#include "test_filters.h"
#include "zr_test.h"

namespace {

using namespace dshowtest;

// Tests the two tees by linking filters pin to pin by name, with no graph manager: each filter
// joins a `CompletionGraph`, which serves to collect events. A streaming test builds source, tee
// and renderers, links them from the source down, pauses and runs them from the renderers up,
// waits for the completions, stops everything and only then compares what the renderers recorded.
// Flush, segment and end of stream are tested without streaming, by calling the tee's input pin
// and reading counters in `RecordingSink`. The fixture owns one reference on each filter and
// breaks all connections before letting go of them.
constexpr int kSamples = 30;

// Signals once every renderer has reported EC_COMPLETE.
class CompletionGraph : public TestGraph {
 public:
  // The event is manual-reset and starts unsignalled, so `WaitAll` also succeeds when the last
  // completion came before the wait began.
  explicit CompletionGraph(int renderers) : want_(renderers) { done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~CompletionGraph() { CloseHandle(done_); }
  STDMETHODIMP Notify(LONG code, LONG_PTR p1, LONG_PTR p2) override {
    TestGraph::Notify(code, p1, p2);
    // The atomic increment lets renderers report from different threads: just one call sees the
    // count reach `want_`. With three renderers the third EC_COMPLETE sets the event. A surplus
    // one would not set it again but would still show in `completes()`.
    if (code == EC_COMPLETE && ++completes_ == want_) SetEvent(done_);
    return S_OK;
  }
  // False after the time-out, so a lost end of stream fails the test instead of hanging it.
  bool WaitAll() { return WaitForSingleObject(done_, zrtest::kHangGuardMs) == WAIT_OBJECT_0; }
  int completes() const { return completes_; }

 private:
  int want_;
  std::atomic<int> completes_{0};
  HANDLE done_;
};

// Counts the samples it renders that carry no time stamps.
class UntimedRenderer : public TestRenderer {
 public:
  explicit UntimedRenderer(HRESULT* phr) : TestRenderer(phr) {}
  // Looks at the time stamps before the base class handles the sample. Only the "time not set"
  // answer counts; a sample with a start but no stop is still a timed one.
  HRESULT DoRenderSample(IMediaSample* sample) override {
    REFERENCE_TIME a = 0, b = 0;
    if (sample->GetTime(&a, &b) == VFW_E_SAMPLE_TIME_NOT_SET) ++untimed;
    return TestRenderer::DoRenderSample(sample);
  }
  std::atomic<int> untimed{0};
};

// A sink that records the stream notifications it gets.
DEFINE_GUID(CLSID_TeeTestSink, 0x5a52d020, 0x1111, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x66);
class RecordingSink : public CBaseFilter {
 public:
  // Each override counts or stores first and then calls the base class, so the pin's own flushing
  // and segment state stays correct. `EndOfStream` is the exception: it only counts and sends no
  // EC_COMPLETE, so `WaitAll` cannot be used to wait for this sink.
  class Pin : public CBaseInputPin {
   public:
    Pin(RecordingSink* f, HRESULT* phr) : CBaseInputPin(NAME("Sink pin"), f, &f->lock_, phr, u"In") {}
    HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
    STDMETHODIMP BeginFlush() override {
      ++beginFlushes;
      return CBaseInputPin::BeginFlush();
    }
    STDMETHODIMP EndFlush() override {
      ++endFlushes;
      return CBaseInputPin::EndFlush();
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME a, REFERENCE_TIME b, double rate) override {
      segmentStart = a;
      segmentRate = rate;
      return CBaseInputPin::NewSegment(a, b, rate);
    }
    STDMETHODIMP EndOfStream() override {
      ++eos;
      return S_OK;
    }
    int beginFlushes = 0, endFlushes = 0, eos = 0;
    // Neither this nor the zero rate is a value the test sends, so a segment that never arrives
    // shows up as a mismatch.
    REFERENCE_TIME segmentStart = -1;
    double segmentRate = 0;
  };
  explicit RecordingSink(HRESULT* phr) : CBaseFilter(NAME("Sink"), nullptr, &lock_, CLSID_TeeTestSink), pin(this, phr) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }
  // Declared before `pin`, which keeps its address: the lock is constructed first and destroyed
  // last.
  CCritSec lock_;
  Pin pin;
};

// Each step runs only if the one before succeeded, and the first failure is returned. The
// references from `FindPin` are dropped on every path, as the connected pins hold their own. The
// null media type leaves the two pins to agree on one.
HRESULT Link(IBaseFilter* from, const char16_t* out, IBaseFilter* to, const char16_t* in) {
  IPin* po = nullptr;
  IPin* pi = nullptr;
  HRESULT hr = from->FindPin(out, &po);
  if (SUCCEEDED(hr)) hr = to->FindPin(in, &pi);
  if (SUCCEEDED(hr)) hr = po->Connect(pi, nullptr);
  if (po) po->Release();
  if (pi) pi->Release();
  return hr;
}

// `IPin::Disconnect` acts on one end only, so both the peer and the output have to be
// disconnected. The reference in `po` keeps the output alive until its own call has returned;
// after the last release the infinite tee may drop the pin, so `po` must not be used past that
// point.
HRESULT Unlink(IBaseFilter* from, const char16_t* out) {
  IPin* po = nullptr;
  HRESULT hr = from->FindPin(out, &po);
  if (FAILED(hr)) return hr;
  IPin* peer = nullptr;
  if (SUCCEEDED(po->ConnectedTo(&peer))) {
    peer->Disconnect();
    peer->Release();
  }
  hr = po->Disconnect();
  po->Release();
  return hr;
}

std::vector<std::u16string> PinNames(IBaseFilter* f) {
  std::vector<std::u16string> names;
  IEnumPins* e = nullptr;
  if (FAILED(f->EnumPins(&e))) return names;
  IPin* p = nullptr;
  while (e->Next(1, &p, nullptr) == S_OK) {
    PIN_INFO info{};
    p->QueryPinInfo(&info);
    names.push_back(info.achName);
    // `QueryPinInfo` adds a reference to the filter it returns; without this release the filter
    // would never be destroyed.
    if (info.pFilter) info.pFilter->Release();
    p->Release();
  }
  e->Release();
  return names;
}

// `filters_` holds one reference for each filter, the tee included. The graph is a local of the
// test body and is gone by the time `TearDown` runs, so streaming has to be stopped within the
// test itself.
class TeeTest : public ::testing::Test {
 protected:
  void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
  void TearDown() override {
    // Connections hold references on the filters: break them first.
    for (IBaseFilter* f : filters_) {
      IEnumPins* e = nullptr;
      if (FAILED(f->EnumPins(&e))) continue;
      // The pins are collected before any is disconnected, because disconnecting can change a
      // tee's pin list and put the enumerator out of step. The references held here keep each pin
      // valid until its turn.
      std::vector<IPin*> pins;
      IPin* p = nullptr;
      while (e->Next(1, &p, nullptr) == S_OK) pins.push_back(p);
      e->Release();
      for (IPin* pin : pins) {
        // This breaks one side only; the peer's side is broken when the loop reaches the filter
        // that owns it.
        pin->Disconnect();
        pin->Release();
      }
    }
    for (IBaseFilter* f : filters_) f->Release();
    CoUninitialize();
  }
  // For filters made with `new`, whose reference count starts at zero: this `AddRef` is the
  // reference that `TearDown` releases.
  IBaseFilter* Keep(IBaseFilter* f, TestGraph* graph, const char16_t* name) {
    f->AddRef();
    f->JoinFilterGraph(graph, name);
    filters_.push_back(f);
    return f;
  }
  // `CreateSystemFilter` already hands back a reference, so it goes into `filters_` without
  // another `AddRef`, unlike in `Keep`.
  IBaseFilter* MakeTee(const CLSID& clsid, TestGraph* graph) {
    IBaseFilter* f = nullptr;
    EXPECT_EQ(S_OK, CreateSystemFilter(clsid, &f));
    f->JoinFilterGraph(graph, u"Tee");
    filters_.push_back(f);
    return f;
  }
  std::vector<IBaseFilter*> filters_;
};

TEST_F(TeeTest, InfiniteTeeGrowsAPinPerConnectionAndFeedsEveryOutput) {
  CompletionGraph graph(3);
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(kSamples, &hr);
  TestRenderer* r[3] = {new TestRenderer(&hr), new TestRenderer(&hr), new TestRenderer(&hr)};
  ASSERT_EQ(hr, S_OK);
  Keep(source, &graph, u"Source");
  for (TestRenderer* x : r) Keep(x, &graph, u"Renderer");
  IBaseFilter* tee = MakeTee(CLSID_InfTee, &graph);
  CLSID clsid{};
  tee->GetClassID(&clsid);
  EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_InfTee));

  EXPECT_EQ(PinNames(tee), (std::vector<std::u16string>{u"Input", u"Output1"}));
  // An output has no type before the input is connected.
  EXPECT_TRUE(FAILED(Link(tee, u"Output1", r[0], u"In")));
  ASSERT_EQ(S_OK, Link(source, u"Out", tee, u"Input"));
  const char16_t* outs[3] = {u"Output1", u"Output2", u"Output3"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(S_OK, Link(tee, outs[i], r[i], u"In")) << i;
    // With i = 0 the pins are Input, the connected Output1 and the new Output2, which makes 3;
    // after the third link there are 5.
    EXPECT_EQ(PinNames(tee).size(), size_t(i + 3));  // a new free output each time
  }
  EXPECT_EQ(PinNames(tee).back(), u"Output4");
  AM_MEDIA_TYPE mt;
  // The last output to grow must carry the source's subtype too. The call copies the format block
  // into `mt`, hence `FreeMediaType`.
  ASSERT_EQ(S_OK, r[2]->GetPin(0)->ConnectionMediaType(&mt));
  EXPECT_TRUE(IsEqualGUID(mt.subtype, MEDIASUBTYPE_TestBytes));
  FreeMediaType(mt);

  // Started from the downstream end, so each filter is ready before the one above it delivers. A
  // renderer's `Pause` may return S_FALSE while it waits for its first sample, so any success code
  // is accepted.
  for (TestRenderer* x : r) ASSERT_TRUE(SUCCEEDED(x->Pause()));
  ASSERT_TRUE(SUCCEEDED(tee->Pause()));
  ASSERT_TRUE(SUCCEEDED(source->Pause()));
  for (TestRenderer* x : r) ASSERT_EQ(S_OK, x->Run(0));
  ASSERT_EQ(S_OK, tee->Run(0));
  ASSERT_EQ(S_OK, source->Run(0));
  ASSERT_TRUE(graph.WaitAll());  // end of stream reached every output
  for (TestRenderer* x : r) EXPECT_EQ(S_OK, x->Stop());
  EXPECT_EQ(S_OK, tee->Stop());
  EXPECT_EQ(S_OK, source->Stop());

  EXPECT_EQ(graph.completes(), 3);
  for (int i = 0; i < 3; ++i) {
    // An assertion, because the loop below indexes the recorded samples up to `kSamples`.
    ASSERT_EQ(r[i]->count, kSamples) << i;
    for (int s = 0; s < kSamples; ++s) {
      EXPECT_EQ(r[i]->starts[s], s * kSampleTime);
      for (LONG b = 0; b < kPayload; ++b) ASSERT_EQ(r[i]->payloads[s][b], BYTE(s + b));
      // The same sample object went to every output.
      EXPECT_EQ(r[i]->samples[s], r[0]->samples[s]);
    }
  }
}

TEST_F(TeeTest, InfiniteTeeDropsSparePinsWhenAnOutputIsDisconnected) {
  CompletionGraph graph(1);
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(1, &hr);
  TestRenderer* r[2] = {new TestRenderer(&hr), new TestRenderer(&hr)};
  Keep(source, &graph, u"Source");
  for (TestRenderer* x : r) Keep(x, &graph, u"Renderer");
  IBaseFilter* tee = MakeTee(CLSID_InfTee, &graph);
  ASSERT_EQ(S_OK, Link(source, u"Out", tee, u"Input"));
  ASSERT_EQ(S_OK, Link(tee, u"Output1", r[0], u"In"));
  ASSERT_EQ(S_OK, Link(tee, u"Output2", r[1], u"In"));
  EXPECT_EQ(PinNames(tee), (std::vector<std::u16string>{u"Input", u"Output1", u"Output2", u"Output3"}));

  // Output1 goes once released; one free output (Output3) stays.
  ASSERT_EQ(S_OK, Unlink(tee, u"Output1"));
  EXPECT_EQ(PinNames(tee), (std::vector<std::u16string>{u"Input", u"Output2", u"Output3"}));
  IPin* gone = nullptr;
  EXPECT_EQ(VFW_E_NOT_FOUND, tee->FindPin(u"Output1", &gone));

  // A held free pin stays until its last reference goes.
  IPin* held = nullptr;
  ASSERT_EQ(S_OK, tee->FindPin(u"Output2", &held));
  ASSERT_EQ(S_OK, Unlink(tee, u"Output2"));
  // Output2 is disconnected, but `held` still refers to it, so the pins are Input, Output2 and
  // Output3, with two outputs free at once.
  EXPECT_EQ(PinNames(tee).size(), 3u);
  held->Release();
  EXPECT_EQ(PinNames(tee), (std::vector<std::u16string>{u"Input", u"Output3"}));

  // The remaining free output still connects and grows the tee again.
  ASSERT_EQ(S_OK, Link(tee, u"Output3", r[0], u"In"));
  // Numbering goes on from the highest name: the new pin is Output4, although Output1 and Output2
  // are free again.
  EXPECT_EQ(PinNames(tee), (std::vector<std::u16string>{u"Input", u"Output3", u"Output4"}));
}

TEST_F(TeeTest, InfiniteTeePassesFlushSegmentAndEndOfStreamToEveryConnectedOutput) {
  CompletionGraph graph(1);
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(1, &hr);
  RecordingSink* sinks[3] = {new RecordingSink(&hr), new RecordingSink(&hr), new RecordingSink(&hr)};
  ASSERT_EQ(hr, S_OK);
  Keep(source, &graph, u"Source");
  for (RecordingSink* s : sinks) Keep(s, &graph, u"Sink");
  IBaseFilter* tee = MakeTee(CLSID_InfTee, &graph);
  ASSERT_EQ(S_OK, Link(source, u"Out", tee, u"Input"));
  ASSERT_EQ(S_OK, Link(tee, u"Output1", sinks[0], u"In"));
  ASSERT_EQ(S_OK, Link(tee, u"Output2", sinks[1], u"In"));
  ASSERT_EQ(S_OK, Link(tee, u"Output3", sinks[2], u"In"));
  for (RecordingSink* s : sinks) ASSERT_TRUE(SUCCEEDED(s->Pause()));
  ASSERT_TRUE(SUCCEEDED(tee->Pause()));

  // The source is never started, so the calls made by hand here are the only notifications the
  // sinks can count. End of stream comes after the flush, which would discard one sent earlier.
  IPin* in = nullptr;
  ASSERT_EQ(S_OK, tee->FindPin(u"Input", &in));
  EXPECT_EQ(S_OK, in->NewSegment(5 * kSampleTime, MAX_TIME, 2.0));
  EXPECT_EQ(S_OK, in->BeginFlush());
  EXPECT_EQ(S_OK, in->EndFlush());
  EXPECT_EQ(S_OK, in->EndOfStream());
  in->Release();
  // There is no wait before these checks: every call above must have reached all the sinks by the
  // time it returned.
  for (RecordingSink* s : sinks) {
    EXPECT_EQ(s->pin.segmentStart, 5 * kSampleTime);
    EXPECT_EQ(s->pin.segmentRate, 2.0);
    EXPECT_EQ(s->pin.beginFlushes, 1);
    EXPECT_EQ(s->pin.endFlushes, 1);
    EXPECT_EQ(s->pin.eos, 1);
  }
  EXPECT_EQ(S_OK, tee->Stop());
  for (RecordingSink* s : sinks) EXPECT_EQ(S_OK, s->Stop());
}

TEST_F(TeeTest, SmartTeeCaptureGetsEverySamplePreviewGetsThemUntimed) {
  CompletionGraph graph(2);
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(kSamples, &hr);
  TestRenderer* capture = new TestRenderer(&hr);
  UntimedRenderer* preview = new UntimedRenderer(&hr);
  ASSERT_EQ(hr, S_OK);
  Keep(source, &graph, u"Source");
  Keep(capture, &graph, u"Capture");
  Keep(preview, &graph, u"Preview");
  IBaseFilter* tee = MakeTee(CLSID_SmartTee, &graph);
  EXPECT_EQ(PinNames(tee), (std::vector<std::u16string>{u"Input", u"Capture", u"Preview"}));
  ASSERT_EQ(S_OK, Link(source, u"Out", tee, u"Input"));
  ASSERT_EQ(S_OK, Link(tee, u"Capture", capture, u"In"));
  ASSERT_EQ(S_OK, Link(tee, u"Preview", preview, u"In"));
  EXPECT_EQ(PinNames(tee).size(), 3u);  // no pins grow on the smart tee

  CBaseFilter* order[] = {capture, preview};
  for (CBaseFilter* f : order) ASSERT_TRUE(SUCCEEDED(f->Pause()));
  ASSERT_TRUE(SUCCEEDED(tee->Pause()));
  ASSERT_TRUE(SUCCEEDED(source->Pause()));
  for (CBaseFilter* f : order) ASSERT_EQ(S_OK, f->Run(0));
  ASSERT_EQ(S_OK, tee->Run(0));
  ASSERT_EQ(S_OK, source->Run(0));
  ASSERT_TRUE(graph.WaitAll());  // both outputs saw the end of stream
  for (CBaseFilter* f : order) EXPECT_EQ(S_OK, f->Stop());
  EXPECT_EQ(S_OK, tee->Stop());
  EXPECT_EQ(S_OK, source->Stop());

  ASSERT_EQ(capture->count, kSamples);
  for (int s = 0; s < kSamples; ++s) {
    EXPECT_EQ(capture->starts[s], s * kSampleTime);
    for (LONG b = 0; b < kPayload; ++b) ASSERT_EQ(capture->payloads[s][b], BYTE(s + b));
  }
  // The preview may drop samples, never reorders or alters them, and carries no times.
  ASSERT_GE(preview->count, 1);
  ASSERT_LE(preview->count, kSamples);
  EXPECT_EQ(preview->untimed.load(), preview->count);
  // Starts below the first index, so sample 0 passes. The first payload byte is the sample's
  // index, since 30 samples cannot wrap a byte. Indexes 0, 1, 4 pass as dropped samples; 0, 4, 4
  // or 4, 1 fail.
  int last = -1;
  for (int s = 0; s < preview->count; ++s) {
    int index = preview->payloads[s][0];
    EXPECT_GT(index, last);
    last = index;
    for (LONG b = 0; b < kPayload; ++b) ASSERT_EQ(preview->payloads[s][b], BYTE(index + b));
    EXPECT_NE(preview->samples[s], capture->samples[0]);  // a copy, not the capture sample
  }
}

TEST_F(TeeTest, SmartTeePreviewDropsRatherThanBlockTheCapture) {
  // One completion is expected, the capture's: the preview is never run, so it cannot report its
  // own.
  CompletionGraph graph(1);
  HRESULT hr = S_OK;
  TestSource* source = new TestSource(kSamples, &hr);
  TestRenderer* capture = new TestRenderer(&hr);
  TestRenderer* preview = new TestRenderer(&hr);
  Keep(source, &graph, u"Source");
  Keep(capture, &graph, u"Capture");
  Keep(preview, &graph, u"Preview");
  IBaseFilter* tee = MakeTee(CLSID_SmartTee, &graph);
  ASSERT_EQ(S_OK, Link(source, u"Out", tee, u"Input"));
  ASSERT_EQ(S_OK, Link(tee, u"Capture", capture, u"In"));
  ASSERT_EQ(S_OK, Link(tee, u"Preview", preview, u"In"));

  // The preview renderer stays paused: it holds the first sample it gets and blocks.
  ASSERT_TRUE(SUCCEEDED(preview->Pause()));
  ASSERT_TRUE(SUCCEEDED(capture->Pause()));
  ASSERT_TRUE(SUCCEEDED(tee->Pause()));
  ASSERT_TRUE(SUCCEEDED(source->Pause()));
  ASSERT_EQ(S_OK, capture->Run(0));
  ASSERT_EQ(S_OK, tee->Run(0));
  ASSERT_EQ(S_OK, source->Run(0));
  // Succeeds only if the capture got its end of stream while the preview was still blocked.
  ASSERT_TRUE(graph.WaitAll());
  EXPECT_EQ(capture->count, kSamples);
  EXPECT_EQ(preview->count, 0);
  // The preview stops before the tee: its `Stop` frees a delivery blocked in the renderer, which
  // the tee might otherwise have to wait for.
  EXPECT_EQ(S_OK, preview->Stop());
  EXPECT_EQ(S_OK, capture->Stop());
  EXPECT_EQ(S_OK, tee->Stop());
  EXPECT_EQ(S_OK, source->Stop());
}

// Creates both tees directly through `CreateSystemFilter`, then the smart tee through COM.
TEST_F(TeeTest, TeesAreInTheClassTable) {
  for (const CLSID* c : {&CLSID_InfTee, &CLSID_SmartTee}) {
    IBaseFilter* f = nullptr;
    ASSERT_EQ(S_OK, CreateSystemFilter(*c, &f));
    IPin* in = nullptr;
    EXPECT_EQ(S_OK, f->FindPin(u"Input", &in));
    if (in) in->Release();
    f->Release();
  }
  IBaseFilter* f = nullptr;
  zrtest::RegistryScope reg;
  // `CoCreateInstance` finds the class by its registration, so this has to come before it.
  ASSERT_EQ(S_OK, RegisterSystemFilters(TRUE));
  f = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&f)));
  f->Release();
  EXPECT_EQ(S_OK, RegisterSystemFilters(FALSE));
}

}  // namespace
