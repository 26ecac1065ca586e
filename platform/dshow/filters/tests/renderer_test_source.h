// A push source for the renderer tests, a helper that connects it to a renderer in a graph,
// and one that runs a graph on the manual clock. The source gives `count` samples of one media
// type, filled by a callback, each `duration` long from stream time 0 (or at the start times
// given). It has one buffer, so sample k + 1 is filled only once the renderer has let go of
// sample k: the manual time of each fill tells when the previous sample was consumed.
#pragma once

#include <gtest/gtest.h>
#include <streams.h>
#include <streams/source.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "win32/clock.h"
#include "win32/sync.h"
#include "zr_test.h"

namespace rendertest {

DEFINE_GUID(CLSID_RenderTestSource, 0x73fd9a0b, 0xf437, 0x4222, 0xa6, 0x28, 0x08, 0xf8, 0x3a, 0xd2, 0xf9, 0x54);

struct SourceConfig {
  CMediaType type;
  LONG sampleBytes = 0;
  int count = 0;
  REFERENCE_TIME duration = 0;
  std::vector<REFERENCE_TIME> starts;           // optional: each sample's start
  std::function<void(int, BYTE*, LONG)> fill;  // optional: the sample's bytes
  HANDLE gate = nullptr;                        // optional: sample gateAt waits for it
  int gateAt = -1;
};

class TestStream final : public CSourceStream {
 public:
  TestStream(HRESULT* phr, CSource* filter, SourceConfig config)
      : CSourceStream(NAME("Render test stream"), phr, filter, u"Out"), config_(std::move(config)) {}

  int Filled() {
    std::lock_guard<std::mutex> g(lock_);
    return int(fillTimes_.size());
  }
  // Manual-clock milliseconds at which each sample was filled.
  std::vector<uint64_t> FillTimes() {
    std::lock_guard<std::mutex> g(lock_);
    return fillTimes_;
  }
  // Waits (real time, a safety net only) until n samples have been filled.
  bool WaitFilled(int n) {
    std::unique_lock<std::mutex> l(lock_);
    return cv_.wait_for(l, zrtest::kHangGuard, [&] { return int(fillTimes_.size()) >= n; });
  }

 protected:
  HRESULT GetMediaType(CMediaType* pmt) override {
    *pmt = config_.type;
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
    ALLOCATOR_PROPERTIES want = *request, actual;
    want.cBuffers = 1;
    want.cbBuffer = config_.sampleBytes;
    if (want.cbAlign <= 0) want.cbAlign = 1;
    HRESULT hr = alloc->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= config_.sampleBytes ? S_OK : E_FAIL;
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    int index = next_;
    if (index >= config_.count) return S_FALSE;
    if (index == config_.gateAt && config_.gate) WaitForSingleObject(config_.gate, INFINITE);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (config_.fill)
      config_.fill(index, data, config_.sampleBytes);
    else
      std::memset(data, 0, size_t(config_.sampleBytes));
    sample->SetActualDataLength(config_.sampleBytes);
    REFERENCE_TIME start = index < int(config_.starts.size()) ? config_.starts[size_t(index)]
                                                              : index * config_.duration;
    REFERENCE_TIME stop = start + config_.duration;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++next_;
    {
      std::lock_guard<std::mutex> g(lock_);
      fillTimes_.push_back(GetTickCount64());
    }
    cv_.notify_all();
    return S_OK;
  }

 private:
  SourceConfig config_;
  int next_ = 0;
  std::mutex lock_;
  std::condition_variable cv_;
  std::vector<uint64_t> fillTimes_;
};

class TestSourceFilter final : public CSource {
 public:
  explicit TestSourceFilter(SourceConfig config, HRESULT* phr)
      : CSource(NAME("Render test source"), nullptr, CLSID_RenderTestSource) {
    stream = new TestStream(phr, this, std::move(config));
  }
  TestStream* stream;
};

// Adds a new source of `config` and `renderer` (as `rendererName`) to `graph` and connects the
// source's stream straight to the renderer's input. The source comes back with a reference.
inline void AddSourceAndRenderer(IGraphBuilder* graph, IBaseFilter* renderer, const char16_t* rendererName,
                                 SourceConfig config, IBaseFilter** source, TestStream** stream) {
  HRESULT hr = S_OK;
  auto* s = new TestSourceFilter(std::move(config), &hr);
  ASSERT_EQ(S_OK, hr);
  s->AddRef();
  *source = s;
  *stream = s->stream;
  ASSERT_EQ(S_OK, graph->AddFilter(*source, u"Source"));
  ASSERT_EQ(S_OK, graph->AddFilter(renderer, rendererName));
  IPin* in = nullptr;
  ASSERT_EQ(S_OK, renderer->FindPin(u"In", &in));
  EXPECT_EQ(S_OK, graph->ConnectDirect(*stream, in, nullptr));
  in->Release();
}

// A reference clock on the manual clock whose advises fire from Advance, on the test's thread.
// It has no thread of its own, so after an Advance exactly the advises then due have fired;
// one asked for a time already reached fires at once. Lives on the test's stack.
class StepClock final : public IReferenceClock {
 public:
  explicit StepClock(zrtest::ManualClockScope& clock) : clock_(clock) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IReferenceClock)) {
      *ppv = static_cast<IReferenceClock*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --refs_; }
  STDMETHODIMP GetTime(REFERENCE_TIME* t) override {
    *t = Now();
    return S_OK;
  }
  STDMETHODIMP AdviseTime(REFERENCE_TIME base, REFERENCE_TIME stream, HEVENT ev, DWORD_PTR* cookie) override {
    std::lock_guard<std::mutex> g(lock_);
    *cookie = ++next_;
    HANDLE h = reinterpret_cast<HANDLE>(ev);
    if (base + stream <= Now())
      SetEvent(h);
    else
      advises_.push_back({*cookie, base + stream, h});
    return S_OK;
  }
  STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR* cookie) override {
    *cookie = 0;
    return E_NOTIMPL;
  }
  STDMETHODIMP Unadvise(DWORD_PTR cookie) override {
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < advises_.size(); ++i) {
      if (advises_[i].cookie == cookie) {
        advises_.erase(advises_.begin() + long(i));
        return S_OK;
      }
    }
    return S_FALSE;
  }
  // Moves the manual clock on and fires what is due.
  void Advance(uint64_t ms) {
    clock_.Advance(ms);
    std::lock_guard<std::mutex> g(lock_);
    REFERENCE_TIME now = Now();
    for (size_t i = 0; i < advises_.size();) {
      if (advises_[i].due <= now) {
        SetEvent(advises_[i].event);
        advises_.erase(advises_.begin() + long(i));
      } else {
        ++i;
      }
    }
  }
  size_t Pending() {
    std::lock_guard<std::mutex> g(lock_);
    return advises_.size();
  }

 private:
  static REFERENCE_TIME Now() { return REFERENCE_TIME(GetTickCount64()) * 10000; }
  struct Advise {
    DWORD_PTR cookie;
    REFERENCE_TIME due;
    HANDLE event;
  };
  zrtest::ManualClockScope& clock_;
  std::mutex lock_;
  std::vector<Advise> advises_;
  DWORD_PTR next_ = 0;
  std::atomic<ULONG> refs_{1};
};

// Drains the graph's events; true when EC_COMPLETE was among them.
inline bool TakeComplete(IMediaEvent* events) {
  bool complete = false;
  LONG code;
  LONG_PTR p1, p2;
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
    if (code == EC_COMPLETE) complete = true;
    events->FreeEventParams(code, p1, p2);
  }
  return complete;
}

// Moves the manual clock on in steps until the graph reports EC_COMPLETE; the manual
// milliseconds that took, or -1 when it has not come within 30 s of real time. A step waits
// (briefly) for some thread to wait on the clock first; a thread that has been woken but has
// not run yet still counts as waiting, so the steps may run ahead of the streaming threads:
// use it where the exact times do not matter.
inline long long StepUntilComplete(zrtest::ManualClockScope& clock, IMediaEvent* events, int stepMs) {
  long long elapsed = 0;
  auto giveUp = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  for (;;) {
    if (TakeComplete(events)) return elapsed;
    // Once everything has completed nobody waits on the clock any more: the short real-time
    // limit only bounds that last look.
    win32::WaitForTimedWaiters(1, 100);
    if (TakeComplete(events)) return elapsed;
    if (std::chrono::steady_clock::now() > giveUp) return -1;
    clock.Advance(uint64_t(stepMs));
    elapsed += stepMs;
  }
}

}  // namespace rendertest
