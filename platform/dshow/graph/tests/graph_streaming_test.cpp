// The filter graph manager running filters built on the base classes: a source pushing N
// samples on its streaming thread, an in-place transform and a renderer that reports
// EC_COMPLETE; without a clock, and on the system clock under the manual clock.
#include <mutex>
#include <vector>

#include <gtest/gtest.h>
#include <streams.h>
#include <streams/renbase.h>
#include <streams/source.h>
#include <streams/transip.h>

#include "graph_testfilters.h"
#include "zr_test.h"

namespace {

// Runs a three-filter graph with a real streaming thread and compares the bytes that come out with
// those that went in. CountStream numbers its samples, Invert flips the bits of that number in
// place, and Sink stores the result under a lock and signals an event. Build connects the three
// and the fixture's control, event and filter interfaces drive them. One test removes the clock
// and checks pause, run and completion; the other steps a manual clock and checks when samples are
// let through.
const GUID kSub = gt::TestGuid(0x55);
// REFERENCE_TIME counts units of 100 ns, so 400000 / 10000 gives the 40 ms.
constexpr REFERENCE_TIME kFrame = 400000;  // 40 ms

class CountStream : public CSourceStream {
 public:
  CountStream(HRESULT* phr, CSource* filter, int count) : CSourceStream("Count", phr, filter, u"Out"), count_(count) {}

 protected:
  HRESULT GetMediaType(CMediaType* mt) override {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&kSub);
    mt->SetFormatType(&FORMAT_None);
    mt->SetSampleSize(4);
    return S_OK;
  }
  // Asks for two buffers, so a second sample can be filled while one is still held downstream. An
  // alignment below 1 is raised to 1, which puts no constraint on the address.
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* req) override {
    req->cBuffers = 2;
    req->cbBuffer = 4;
    if (req->cbAlign < 1) req->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return alloc->SetProperties(req, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // S_FALSE makes the base class deliver end of stream and leave its loop. With a count of 5,
    // samples 0 to 4 are sent and the sixth call ends the stream.
    if (sent_ == count_) return S_FALSE;  // end of stream
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    p[0] = BYTE(sent_);
    sample->SetActualDataLength(1);
    // Samples follow each other without gaps: sample 1 runs from 400000 to 800000, that is from 40
    // ms to 80 ms.
    REFERENCE_TIME start = sent_ * kFrame, stop = start + kFrame;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++sent_;
    return S_OK;
  }

 private:
  int count_;
  // Not reset when the graph stops, so a later run would carry on from here and not from sample 0.
  int sent_ = 0;
};

class CountSource : public CSource {
 public:
  CountSource(int count, HRESULT* phr) : CSource("CountSource", nullptr, GUID_NULL, phr) {
    // The base constructor adds the new pin to the source's list, which is why the pointer isn't
    // kept here.
    new CountStream(phr, this, count);  // the source owns its pins
  }
};

class Invert : public CTransInPlaceFilter {
 public:
  explicit Invert(HRESULT* phr) : CTransInPlaceFilter("Invert", nullptr, GUID_NULL, phr) {}
  HRESULT CheckInputType(const CMediaType* mt) override {
    return *mt->Type() == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT Transform(IMediaSample* sample) override {
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    // Turns sample number 0 into 0xFF and 1 into 0xFE, so a value that reaches the sink also
    // proves that the transform ran.
    p[0] ^= 0xFF;
    return S_OK;
  }
};

class Sink : public CBaseRenderer {
 public:
  explicit Sink(HRESULT* phr) : CBaseRenderer(GUID_NULL, "Sink", nullptr, phr) {
    // An auto-reset event: one successful wait consumes the signal, and the next wait needs
    // another sample.
    rendered_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~Sink() override { CloseHandle(rendered_); }
  // Set at every sample rendered.
  HANDLE rendered() const { return rendered_; }
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return *mt->Type() == MEDIATYPE_Video && *mt->Subtype() == kSub ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Runs on the source's streaming thread while the test thread reads through Values, hence the
  // lock. The value is stored before the event is set, so a woken test finds it.
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    std::lock_guard<std::mutex> g(lock_);
    values_.push_back(p[0]);
    SetEvent(rendered_);
    return S_OK;
  }
  std::vector<int> Values() {
    std::lock_guard<std::mutex> g(lock_);
    return values_;
  }

 private:
  std::mutex lock_;
  std::vector<int> values_;
  HANDLE rendered_;
};

template <class T>
IBaseFilter* Hold(T* object) {
  // Base-class objects start with a reference count of zero. This AddRef is the first reference,
  // and TearDown releases it through held_.
  IBaseFilter* f = static_cast<IBaseFilter*>(object);
  f->AddRef();
  return f;
}

// GetPin returns a borrowed pointer. On the transform, pin 0 is the input and pin 1 the output.
IPin* PinOf(CBaseFilter* f, int n) { return f->GetPin(n); }

class GraphStreaming : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IUnknown* probe = nullptr;
    ASSERT_EQ(S_OK, gt::GraphClassFromLibrary(CLSID_FilterGraph, IID_IUnknown, reinterpret_cast<void**>(&probe)));
    probe->Release();
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                     reinterpret_cast<void**>(&graph_)));
    graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_));
    graph_->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&events_));
    graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&filter_));
  }
  void TearDown() override {
    // Stopping ends the streaming thread before any filter or interface is released.
    if (control_) control_->Stop();
    for (IBaseFilter* f : held_) f->Release();
    if (filter_) filter_->Release();
    if (events_) events_->Release();
    if (control_) control_->Release();
    if (graph_) graph_->Release();
    CoUninitialize();
  }
  // source -> invert -> sink, connected; the source sends `count` samples.
  void Build(int count) {
    // The base-class constructors write to hr only on failure, so it must start as S_OK, and one
    // check afterwards covers all three filters.
    HRESULT hr = S_OK;
    source_ = new CountSource(count, &hr);
    invert_ = new Invert(&hr);
    sink_ = new Sink(&hr);
    ASSERT_EQ(S_OK, hr);
    held_ = {Hold(source_), Hold(invert_), Hold(sink_)};
    ASSERT_EQ(S_OK, graph_->AddFilter(held_[0], u"Source"));
    ASSERT_EQ(S_OK, graph_->AddFilter(held_[1], u"Invert"));
    ASSERT_EQ(S_OK, graph_->AddFilter(held_[2], u"Sink"));
    ASSERT_EQ(S_OK, graph_->ConnectDirect(PinOf(source_, 0), PinOf(invert_, 0), nullptr));
    ASSERT_EQ(S_OK, graph_->Connect(PinOf(invert_, 1), PinOf(sink_, 0)));
  }
  // Drains the queue; true when the graph's EC_COMPLETE was among the events.
  bool SawComplete() {
    bool seen = false;
    LONG code;
    LONG_PTR p1, p2;
    while (events_->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      // A filter's own EC_COMPLETE carries the filter's pointer in p2, while the graph's carries
      // 0. The timeout of 0 above ends the loop as soon as the queue is empty.
      if (code == EC_COMPLETE && p2 == 0) seen = true;
      events_->FreeEventParams(code, p1, p2);
    }
    return seen;
  }

  IGraphBuilder* graph_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEventEx* events_ = nullptr;
  IMediaFilter* filter_ = nullptr;
  CountSource* source_ = nullptr;
  Invert* invert_ = nullptr;
  Sink* sink_ = nullptr;
  std::vector<IBaseFilter*> held_;
};

TEST_F(GraphStreaming, SamplesFlowToTheRendererAndTheGraphCompletes) {
  Build(5);
  ASSERT_EQ(S_OK, filter_->SetSyncSource(nullptr));  // render as soon as samples arrive
  // Pause may answer S_FALSE while the renderer still waits for data, so any success code is
  // accepted and GetState does the waiting.
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  OAFilterState st = -1;
  EXPECT_EQ(S_OK, control_->GetState(INFINITE, &st));  // the renderer holds the first sample
  EXPECT_EQ(State_Paused, st);
  ASSERT_EQ(S_OK, control_->Run());
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ((std::vector<int>{0xFF, 0xFE, 0xFD, 0xFC, 0xFB}), sink_->Values());
  // Relies on WaitForCompletion leaving the completion event in the queue.
  EXPECT_TRUE(SawComplete());
  EXPECT_EQ(S_OK, control_->Stop());
}

class GraphStreamingClocked : public GraphStreaming {
 protected:
  // A member is constructed before SetUp and destroyed after TearDown, so manual time is in force
  // for the whole life of the graph.
  zrtest::ManualClockScope clock;
};

TEST_F(GraphStreamingClocked, OnTheSystemClockSamplesWaitForTheirTime) {
  Build(3);
  IReferenceClock* ref = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                                   reinterpret_cast<void**>(&ref)));
  ASSERT_EQ(S_OK, filter_->SetSyncSource(ref));
  ref->Release();
  ASSERT_EQ(S_OK, control_->Run());
  // Nothing is due before stream time 0 (10 ms after Run): the first sample waits.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  EXPECT_TRUE(sink_->Values().empty());
  clock.Advance(10);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(sink_->rendered(), INFINITE));
  // The clock waits for the next sample (due at 40 ms) before time moves on.
  ASSERT_TRUE(clock.WaitForWaiters(1));
  EXPECT_EQ((std::vector<int>{0xFF}), sink_->Values());
  // Stream time goes from 0 to 200 ms, past the start of the last sample at 80 ms and its end at
  // 120 ms, so nothing is left to wait for.
  clock.Advance(200);
  LONG code = 0;
  ASSERT_EQ(S_OK, events_->WaitForCompletion(INFINITE, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  EXPECT_EQ((std::vector<int>{0xFF, 0xFE, 0xFD}), sink_->Values());
  EXPECT_EQ(S_OK, control_->Stop());
}

}  // namespace
