// Test filters shared by the DirectShow tests: a source the test thread pushes samples through,
// and a sink that records what it receives and signals the end of the stream.
#pragma once

#include <streams.h>
#include <vfwmsgs.h>
#include <zr_encoderdelay.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>
#include "zr_test.h"

namespace dstest {

class PushSource;

class PushPin final : public CBaseOutputPin {
 public:
  PushPin(PushSource* f, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;

  // One sample of `n` bytes. Null start: no time; a type given travels with the sample.
  HRESULT Push(const void* data, size_t n, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
               const AM_MEDIA_TYPE* type = nullptr, bool sync = true);
  HRESULT Push(const std::vector<BYTE>& bytes, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
               const AM_MEDIA_TYPE* type = nullptr) {
    return Push(bytes.data(), bytes.size(), start, stop, type);
  }
  // One frame of bytes from `start`, lasting the source's frame length.
  HRESULT PushFrame(const std::vector<BYTE>& bytes, REFERENCE_TIME start, const AM_MEDIA_TYPE* type = nullptr);

  PushSource* owner;
};

// Offers and accepts exactly the type given; pushes on the caller's thread.
class PushSource : public CBaseFilter {
 public:
  explicit PushSource(const CMediaType& mt, LONG buffers = 2, LONG bufferSize = 1 << 20)
      : CBaseFilter("push source", nullptr, &lock_, GUID_NULL), pin(this, &lock_, &hr_), type(mt),
        buffers(buffers), bufferSize(bufferSize) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }

  // Start/stop times when start >= 0; no time otherwise. Negative stop: start only.
  HRESULT Push(const std::string& bytes, REFERENCE_TIME start, REFERENCE_TIME stop, bool sync = true) {
    return pin.Push(bytes.data(), bytes.size(), start >= 0 ? &start : nullptr,
                    start >= 0 && stop >= 0 ? &stop : nullptr, nullptr, sync);
  }
  HRESULT End() { return pin.DeliverEndOfStream(); }

  PushPin pin;
  CMediaType type;
  LONG buffers, bufferSize;  // least the allocator is asked for
  REFERENCE_TIME frameLength = UNITS / 10;

 private:
  CCritSec lock_;
  HRESULT hr_ = S_OK;
};

inline PushPin::PushPin(PushSource* f, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("push pin", f, lock, phr, u"Out"), owner(f) {}

inline HRESULT PushPin::CheckMediaType(const CMediaType* mt) {
  return *mt == owner->type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

inline HRESULT PushPin::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *mt = owner->type;
  return S_OK;
}

inline HRESULT PushPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  prop->cBuffers = std::max<LONG>(prop->cBuffers, owner->buffers);
  prop->cbBuffer = std::max<LONG>(prop->cbBuffer, owner->bufferSize);
  if (prop->cbAlign < 1) prop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  return alloc->SetProperties(prop, &actual);
}

inline HRESULT PushPin::Push(const void* data, size_t n, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                             const AM_MEDIA_TYPE* type, bool sync) {
  IMediaSample* s = nullptr;
  HRESULT hr = GetDeliveryBuffer(&s, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* p = nullptr;
  s->GetPointer(&p);
  if (n > size_t(s->GetSize())) {
    s->Release();
    return E_FAIL;
  }
  if (n) std::memcpy(p, data, n);
  s->SetActualDataLength(LONG(n));
  s->SetTime(const_cast<REFERENCE_TIME*>(start), start ? const_cast<REFERENCE_TIME*>(stop) : nullptr);
  s->SetSyncPoint(sync ? TRUE : FALSE);
  if (type) s->SetMediaType(const_cast<AM_MEDIA_TYPE*>(type));
  hr = Deliver(s);
  s->Release();
  return hr;
}

inline HRESULT PushPin::PushFrame(const std::vector<BYTE>& bytes, REFERENCE_TIME start, const AM_MEDIA_TYPE* type) {
  REFERENCE_TIME stop = start + owner->frameLength;
  return Push(bytes.data(), bytes.size(), &start, &stop, type);
}

// What the sink was given with one sample.
struct Received {
  REFERENCE_TIME start = 0, stop = 0;
  bool timed = false, hasStop = false, sync = false, discontinuity = false, preroll = false;
  LONG size = 0;
  std::vector<BYTE> bytes;  // when the sink keeps bytes
  CMediaType type;          // the type in force for it, when the sink follows types
};

struct Segment {
  REFERENCE_TIME start, stop;
  double rate;
  size_t samplesBefore = 0;  // samples received before it
};

class SinkFilter;

class SinkPin final : public CBaseInputPin, public IZrEncoderDelay {
 public:
  SinkPin(SinkFilter* f, CCritSec* lock, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP StatesEncoderDelay() override;
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  STDMETHODIMP GetAllocator(IMemAllocator** alloc) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  SinkFilter* owner;
};

// Accepts the major type given (any with GUID_NULL), narrowed by `subtype` or `exact` when set;
// proposes `proposals`; records samples, segments, ends and flushes.
class SinkFilter final : public CBaseFilter {
 public:
  explicit SinkFilter(const GUID& major = GUID_NULL)
      : CBaseFilter("test sink", nullptr, &lock_, GUID_NULL), pin(this, &lock_, &hr_), major_(major) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }

  // Waits (up to 20 s) until end of stream came `count` times in all.
  bool WaitEnd(int count = 1) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, zrtest::kHangGuard, [&] { return ends >= count; });
  }
  std::vector<Received> Samples() {
    std::lock_guard<std::mutex> l(m_);
    return samples;
  }
  void Clear() {
    std::lock_guard<std::mutex> l(m_);
    samples.clear();
  }
  // Whole blocks of `block` bytes kept in all.
  int64_t Frames(int block) {
    std::lock_guard<std::mutex> l(m_);
    int64_t n = 0;
    for (const Received& r : samples) n += int64_t(r.bytes.size()) / block;
    return n;
  }

  SinkPin pin;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Received> samples;
  std::vector<Segment> segments;
  int ends = 0, flushes = 0;
  const GUID major_;
  GUID subtype = GUID_NULL;               // the only subtype accepted, when set
  const AM_MEDIA_TYPE* exact = nullptr;   // the only type accepted, when set
  std::vector<CMediaType> proposals;      // offered by the input pin, in order
  bool keepBytes = false;                 // copy each sample's bytes
  bool followTypes = false;               // take a type a sample carries, and record it
  LONG minBuffer = 0;                     // allocator requirement, when set
  IMemAllocator* allocator = nullptr;     // offered to the output pin, when set
  bool holdSamples = false;               // keep a reference to each sample until ReleaseHeld
  HRESULT statesEncoderDelay = E_NOINTERFACE;  // the pin's IZrEncoderDelay answer; none by default
  // Lets go of the first `count` samples kept (all by default).
  void ReleaseHeld(size_t count = SIZE_MAX) {
    std::lock_guard<std::mutex> l(m_);
    count = std::min(count, held.size());
    for (size_t i = 0; i < count; ++i) held[i]->Release();
    held.erase(held.begin(), held.begin() + std::ptrdiff_t(count));
  }
  ~SinkFilter() override { ReleaseHeld(); }
  std::vector<IMediaSample*> held;
  std::function<void()> onBeginFlush;  // called once the pin flushes, on the flushing thread
  std::function<void()> onNewSegment;  // called as a segment comes, on its thread, before it is kept
  std::function<void()> onStop;        // called once the filter has stopped
  STDMETHODIMP Stop() override {
    HRESULT hr = CBaseFilter::Stop();
    if (onStop) onStop();
    return hr;
  }

 private:
  CCritSec lock_;
  HRESULT hr_ = S_OK;
};

inline SinkPin::SinkPin(SinkFilter* f, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("test sink pin", f, lock, phr, u"In"), owner(f) {}

inline STDMETHODIMP SinkPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IZrEncoderDelay) && owner->statesEncoderDelay != E_NOINTERFACE)
    return GetInterface(static_cast<IZrEncoderDelay*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

inline STDMETHODIMP SinkPin::StatesEncoderDelay() { return owner->statesEncoderDelay; }

inline HRESULT SinkPin::CheckMediaType(const CMediaType* pmt) {
  if (!IsEqualGUID(owner->major_, GUID_NULL) && !IsEqualGUID(*pmt->Type(), owner->major_)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(owner->subtype, GUID_NULL) && !IsEqualGUID(*pmt->Subtype(), owner->subtype))
    return VFW_E_TYPE_NOT_ACCEPTED;
  if (owner->exact && *pmt != CMediaType(*owner->exact)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

inline HRESULT SinkPin::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (size_t(position) >= owner->proposals.size()) return VFW_S_NO_MORE_ITEMS;
  *mt = owner->proposals[size_t(position)];
  return S_OK;
}

inline STDMETHODIMP SinkPin::GetAllocator(IMemAllocator** alloc) {
  if (!owner->allocator) return CBaseInputPin::GetAllocator(alloc);
  owner->allocator->AddRef();
  *alloc = owner->allocator;
  return S_OK;
}

inline STDMETHODIMP SinkPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
  if (!owner->minBuffer) return E_NOTIMPL;
  std::memset(props, 0, sizeof *props);
  props->cbBuffer = owner->minBuffer;
  props->cBuffers = 2;
  props->cbAlign = 1;
  return S_OK;
}

inline STDMETHODIMP SinkPin::Receive(IMediaSample* s) {
  HRESULT hr = CBaseInputPin::Receive(s);
  if (hr != S_OK) return hr;
  Received r;
  if (owner->followTypes) {
    AM_MEDIA_TYPE* t = nullptr;
    if (s->GetMediaType(&t) == S_OK && t) {
      CMediaType changed(*t);
      SetMediaType(&changed);
      DeleteMediaType(t);
    }
    r.type = m_mt;
  }
  HRESULT t = s->GetTime(&r.start, &r.stop);
  r.timed = SUCCEEDED(t);
  r.hasStop = t == S_OK;
  r.sync = s->IsSyncPoint() == S_OK;
  r.discontinuity = s->IsDiscontinuity() == S_OK;
  r.preroll = s->IsPreroll() == S_OK;
  r.size = s->GetActualDataLength();
  if (owner->keepBytes) {
    BYTE* p = nullptr;
    s->GetPointer(&p);
    r.bytes.assign(p, p + r.size);
  }
  std::lock_guard<std::mutex> l(owner->m_);
  owner->samples.push_back(std::move(r));
  if (owner->holdSamples) {
    s->AddRef();
    owner->held.push_back(s);
  }
  return S_OK;
}

inline STDMETHODIMP SinkPin::EndOfStream() {
  std::lock_guard<std::mutex> l(owner->m_);
  ++owner->ends;
  owner->cv_.notify_all();
  return S_OK;
}

inline STDMETHODIMP SinkPin::BeginFlush() {
  {
    std::lock_guard<std::mutex> l(owner->m_);
    ++owner->flushes;
  }
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (owner->onBeginFlush) owner->onBeginFlush();
  return hr;
}

inline STDMETHODIMP SinkPin::EndFlush() { return CBaseInputPin::EndFlush(); }

inline STDMETHODIMP SinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (owner->onNewSegment) owner->onNewSegment();
  {
    std::lock_guard<std::mutex> l(owner->m_);
    owner->segments.push_back({start, stop, rate, owner->samples.size()});
  }
  return CBasePin::NewSegment(start, stop, rate);
}

}  // namespace dstest
