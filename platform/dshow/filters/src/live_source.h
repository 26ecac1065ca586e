// The base of the virtual live devices: a source whose samples leave when the graph's clock
// reaches their time (none while paused; at once without a clock), as a live device's do.
#pragma once

#include <streams.h>
#include <streams/source.h>

#include <algorithm>

namespace zrff {

// A source whose samples leave when the graph's clock reaches their time, as a live device's do.
class LiveSource : public CSource {
 public:
  LiveSource(const TCHAR* name, LPUNKNOWN outer, REFCLSID clsid, HRESULT* phr) : CSource(name, outer, clsid, phr) {}
  ~LiveSource() override {
    if (clock_) clock_->Release();
  }
  // The graph's clock (counted; none without one), the state and the stream's start time. The
  // streaming threads read them under a lock of their own: a stop holds the state lock while it
  // waits for those threads.
  IReferenceClock* Clock(FILTER_STATE* state, REFERENCE_TIME* base) {
    CAutoLock lock(&timingLock_);
    *state = m_State;
    *base = runStart_;
    if (clock_) clock_->AddRef();
    return clock_;
  }
  STDMETHODIMP Run(REFERENCE_TIME start) override {
    {
      CAutoLock lock(&timingLock_);
      runStart_ = start;
    }
    return CSource::Run(start);
  }
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override {
    HRESULT hr = CSource::SetSyncSource(clock);
    if (SUCCEEDED(hr)) {
      CAutoLock lock(&timingLock_);
      if (clock) clock->AddRef();
      if (clock_) clock_->Release();
      clock_ = clock;
    }
    return hr;
  }

 private:
  CCritSec timingLock_;
  IReferenceClock* clock_ = nullptr;
  REFERENCE_TIME runStart_ = 0;
};

// A stream of a live source: WaitForSampleTime returns when the clock reaches the stream time
// given, at once without a clock, and when the thread is asked to stop or pause.
class LiveStream : public CSourceStream {
 public:
  LiveStream(const TCHAR* name, HRESULT* phr, LiveSource* source, LPCWSTR pinName)
      : CSourceStream(name, phr, source, pinName), source_(source) {}

 protected:
  void WaitForSampleTime(REFERENCE_TIME start);
  // The stream time while running; false without a clock or when not running.
  bool StreamTime(REFERENCE_TIME* now);
  LiveSource* source_;
};

inline bool LiveStream::StreamTime(REFERENCE_TIME* now) {
  FILTER_STATE state;
  REFERENCE_TIME base = 0;
  IReferenceClock* clock = source_->Clock(&state, &base);
  if (!clock) return false;
  HRESULT hr = clock->GetTime(now);
  clock->Release();
  *now -= base;
  return SUCCEEDED(hr) && state == State_Running;
}

inline void LiveStream::WaitForSampleTime(REFERENCE_TIME start) {
  for (;;) {
    if (CheckRequest(nullptr)) return;  // a stop or pause waits for the thread
    FILTER_STATE state;
    REFERENCE_TIME base = 0, now = 0;
    IReferenceClock* clock = source_->Clock(&state, &base);
    if (!clock) return;
    HRESULT hr = clock->GetTime(&now);
    clock->Release();
    if (FAILED(hr)) return;
    if (state == State_Running && now >= base + start) return;
    REFERENCE_TIME wait = state == State_Running ? base + start - now : 50000;
    Sleep(DWORD(std::min<REFERENCE_TIME>(wait / 10000 + 1, 10)));
  }
}

}  // namespace zrff
