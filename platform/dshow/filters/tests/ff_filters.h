// Test filters for the FFmpeg filter tests: the shared recording sink, and a stand-in graph that
// collects the filters' events.
#pragma once

#include <streams.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "ff_support.h"
#include "push_sink.h"
#include "zr_test.h"

namespace fftest {

using dstest::Received;
using dstest::Segment;
using dstest::SinkFilter;
using dstest::SinkPin;

// Just enough of a graph for filters to report events to.
class EventGraph final : public IFilterGraph, public IMediaEventSink {
 public:
  // The two bases have separate vtables, so each interface needs its own cast; returning plain
  // this for both would hand out the wrong table for one. IUnknown goes through IFilterGraph,
  // which keeps the identity pointer the same on every query.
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
  // Constant counts: no Release deletes the graph. Its owner's scope decides its life and has to
  // outlast the filters that joined it.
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
  // Filters may call this from their streaming threads, hence the lock. The second parameter is
  // dropped; the code and the first one are kept in order of arrival.
  STDMETHODIMP Notify(LONG code, LONG_PTR p1, LONG_PTR) override {
    std::lock_guard<std::mutex> l(m_);
    events.push_back({code, p1});
    cv_.notify_all();
    return S_OK;
  }
  // Searches the whole history, so an event that came before the call counts too. Nothing is
  // removed: a second wait for the same code returns at once. Gives false when kHangGuard runs
  // out.
  bool WaitEvent(LONG code, LONG_PTR* p1 = nullptr) {
    std::unique_lock<std::mutex> l(m_);
    bool ok = cv_.wait_for(l, zrtest::kHangGuard, [&] {
      for (auto& e : events)
        if (e.first == code) return true;
      return false;
    });
    // The loop does not stop at a match, so the latest event wins: with {code, 5} and {code, 7}
    // recorded, *p1 becomes 7. The lock is still held here.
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
  // Takes over the caller's reference: none is added here, and the destructor gives it back.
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
  // The cleared structure leaves pFilter null, so a caller such as PinName has no filter reference
  // to release.
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override {
    *info = PIN_INFO{};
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
  // Queued reads are refused here and in WaitForNext, which leaves SyncRead as the way to get
  // data.
  STDMETHODIMP Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  STDMETHODIMP WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  STDMETHODIMP SyncRead(LONGLONG pos, LONG len, BYTE* buf) override { return r_->SyncRead(pos, len, buf); }
  STDMETHODIMP Length(LONGLONG* total, LONGLONG* avail) override { return r_->Length(total, avail); }

 private:
  MemReader* r_;
};

// The pins of a filter, in order (each with a reference).
inline std::vector<IPin*> Pins(IBaseFilter* f) {
  std::vector<IPin*> out;
  IEnumPins* e = nullptr;
  // A failed enumeration gives an empty list, the same as a filter without pins.
  if (FAILED(f->EnumPins(&e))) return out;
  IPin* p = nullptr;
  while (e->Next(1, &p, nullptr) == S_OK) out.push_back(p);
  e->Release();
  return out;
}

inline std::u16string PinName(IPin* p) {
  // Cleared first, so a failed query gives an empty name and no filter to release.
  PIN_INFO info{};
  p->QueryPinInfo(&info);
  // QueryPinInfo adds a reference to the owning filter; without this Release every name lookup
  // would keep that filter alive.
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

}  // namespace fftest
