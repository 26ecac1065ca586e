// Test filters for the FFmpeg filter tests: a sink that records what it receives, and a
// stand-in graph that collects the filters' events.
#pragma once

#include <streams.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ff_support.h"

namespace fftest {

struct Received {
  REFERENCE_TIME start = 0, stop = 0;
  bool timed = false, hasStop = false, sync = false, discontinuity = false, preroll = false;
  LONG size = 0;
};

struct Segment {
  REFERENCE_TIME start, stop;
  double rate;
};

class SinkFilter;

class SinkPin final : public CBaseInputPin {
 public:
  SinkPin(SinkFilter* f, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  // Not counted: the pin is a member of this filter and so cannot outlive it.
  SinkFilter* owner;
};

// Accepts the major type given (any with GUID_NULL); records samples, ends and flushes.
class SinkFilter final : public CBaseFilter {
 public:
  explicit SinkFilter(const GUID& major = GUID_NULL)
      : CBaseFilter("test sink", nullptr, &lock_, GUID_NULL), pin(this, &lock_, &hr_), major_(major) {}
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &pin : nullptr; }

  // Waits (up to 20 s) until end of stream came `count` times in all.
  bool WaitEnd(int count = 1) {
    std::unique_lock<std::mutex> l(m_);
    // The predicate is checked before sleeping, so an end that came earlier also counts. Nothing
    // resets ends: after a first run that ended once, the second run needs count 2.
    return cv_.wait_for(l, std::chrono::seconds(20), [&] { return ends >= count; });
  }
  // Returns a copy, so the test can walk it while further samples arrive.
  std::vector<Received> Samples() {
    std::lock_guard<std::mutex> l(m_);
    return samples;
  }
  // Drops the samples only; ends, flushes and segments keep what they hold.
  void Clear() {
    std::lock_guard<std::mutex> l(m_);
    samples.clear();
  }

  SinkPin pin;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Received> samples;
  std::vector<Segment> segments;
  int ends = 0, flushes = 0;
  const GUID major_;
  GUID subtype = GUID_NULL;  // the only subtype accepted, when set

 private:
  CCritSec lock_;
  HRESULT hr_ = S_OK;
};

inline SinkPin::SinkPin(SinkFilter* f, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("test sink pin", f, lock, phr, u"In"), owner(f) {}

inline HRESULT SinkPin::CheckMediaType(const CMediaType* pmt) {
  // GUID_NULL works as a wildcard for both checks, so a sink built with the defaults takes any
  // type. A test sets subtype before connecting to narrow the choice.
  if (!IsEqualGUID(owner->major_, GUID_NULL) && !IsEqualGUID(*pmt->Type(), owner->major_)) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(owner->subtype, GUID_NULL) && !IsEqualGUID(*pmt->Subtype(), owner->subtype))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

inline STDMETHODIMP SinkPin::Receive(IMediaSample* s) {
  // The base class checks the pin's state first. Anything but S_OK, such as S_FALSE during a
  // flush, goes back to the sender and the sample is not recorded.
  HRESULT hr = CBaseInputPin::Receive(s);
  if (hr != S_OK) return hr;
  Received r;
  // GetTime has two successes: S_OK when both times are set and VFW_S_NO_STOP_TIME when only the
  // start is. Hence timed accepts either, while hasStop needs S_OK exactly; a sample without times
  // fails the call and leaves both false.
  HRESULT t = s->GetTime(&r.start, &r.stop);
  r.timed = SUCCEEDED(t);
  r.hasStop = t == S_OK;
  r.sync = s->IsSyncPoint() == S_OK;
  r.discontinuity = s->IsDiscontinuity() == S_OK;
  r.preroll = s->IsPreroll() == S_OK;
  r.size = s->GetActualDataLength();
  std::lock_guard<std::mutex> l(owner->m_);
  owner->samples.push_back(r);
  return S_OK;
}

inline STDMETHODIMP SinkPin::EndOfStream() {
  // Counting under the lock that WaitEnd checks with means no end can slip in between its check
  // and its sleep.
  std::lock_guard<std::mutex> l(owner->m_);
  ++owner->ends;
  owner->cv_.notify_all();
  return S_OK;
}

inline STDMETHODIMP SinkPin::BeginFlush() {
  {
    // The inner block gives m_ back before the base class runs, so the flush is already counted
    // when the pin starts to refuse samples.
    std::lock_guard<std::mutex> l(owner->m_);
    ++owner->flushes;
  }
  return CBaseInputPin::BeginFlush();
}

inline STDMETHODIMP SinkPin::EndFlush() { return CBaseInputPin::EndFlush(); }

inline STDMETHODIMP SinkPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  std::lock_guard<std::mutex> l(owner->m_);
  owner->segments.push_back({start, stop, rate});
  return CBasePin::NewSegment(start, stop, rate);
}

// Just enough of a graph for filters to report events to.
class EventGraph final : public IFilterGraph, public IMediaEventSink {
 public:
  // Hands out pointers without counting them, which fits the fixed results of AddRef and Release
  // below.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph)) {
      *ppv = static_cast<IFilterGraph*>(this);
    } else if (IsEqualIID(riid, IID_IMediaEventSink)) {
      *ppv = static_cast<IMediaEventSink*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
  // Keeps the code and the first parameter; the second is dropped.
  STDMETHODIMP Notify(LONG code, LONG_PTR p1, LONG_PTR) override {
    std::lock_guard<std::mutex> l(m_);
    events.push_back({code, p1});
    cv_.notify_all();
    return S_OK;
  }
  // Searches all events since the object was made, and none is removed, so a second wait for the
  // same code returns at once. On a time-out the result is false and *p1 stays untouched.
  bool WaitEvent(LONG code, LONG_PTR* p1 = nullptr) {
    std::unique_lock<std::mutex> l(m_);
    bool ok = cv_.wait_for(l, std::chrono::seconds(20), [&] {
      for (auto& e : events)
        if (e.first == code) return true;
      return false;
    });
    // The loop runs on to the end, so with several events of this code *p1 gets the parameter of
    // the latest.
    if (ok && p1)
      for (auto& e : events)
        if (e.first == code) *p1 = e.second;
    return ok;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::pair<LONG, LONG_PTR>> events;
};

// An output pin that serves IAsyncReader from a MemReader; only what a pulling input pin asks
// is answered.
class ReaderPin final : public IPin, public IAsyncReader {
 public:
  // Takes over the caller's reference to the reader without adding one; the destructor releases
  // it.
  explicit ReaderPin(MemReader* r) : r_(r) {}
  ~ReaderPin() { r_->Release(); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPin)) {
      *ppv = static_cast<IPin*>(this);
    } else if (IsEqualIID(riid, IID_IAsyncReader)) {
      *ppv = static_cast<IAsyncReader*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect() override { return S_OK; }
  STDMETHODIMP ConnectedTo(IPin** p) override {
    *p = nullptr;
    return VFW_E_NOT_CONNECTED;
  }
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE*) override { return VFW_E_NOT_CONNECTED; }
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
    *info = PIN_INFO{};
    // pFilter stays null from the clearing above, so a caller has no filter to release.
    info->dir = PINDIR_OUTPUT;
    return S_OK;
  }
  STDMETHODIMP QueryDirection(PIN_DIRECTION* d) override {
    *d = PINDIR_OUTPUT;
    return S_OK;
  }
  STDMETHODIMP QueryId(LPWSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes**) override { return E_NOTIMPL; }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }
  STDMETHODIMP RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  // Reads and length queries go straight to the MemReader and its result returns unchanged. The
  // queued calls above answer E_NOTIMPL, so a pulling pin has to read through SyncRead.
  STDMETHODIMP SyncRead(LONGLONG pos, LONG len, BYTE* buf) override { return r_->SyncRead(pos, len, buf); }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* avail) override { return r_->Length(total, avail); }

 private:
  MemReader* r_;
};

// The pins of a filter, in order (each with a reference).
inline std::vector<IPin*> Pins(IBaseFilter* f) {
  std::vector<IPin*> out;
  IEnumPins* e = nullptr;
  // A failure gives an empty list, the same as a filter without pins.
  if (FAILED(f->EnumPins(&e))) return out;
  IPin* p = nullptr;
  while (e->Next(1, &p, nullptr) == S_OK) out.push_back(p);
  e->Release();
  return out;
}

inline std::u16string PinName(IPin* p) {
  PIN_INFO info{};
  p->QueryPinInfo(&info);
  // QueryPinInfo adds a reference to the filter it reports, which would leak here; a ReaderPin
  // reports none.
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

}  // namespace fftest
