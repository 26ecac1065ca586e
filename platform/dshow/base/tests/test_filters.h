// Small filters on the base classes for the tests: a counting source, a transform that adds one
// to every byte, an in-place filter that inverts the bytes, a renderer that records what it
// renders, and a stand-in graph that collects events.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include <streams.h>
#include <streams/renbase.h>
#include <streams/source.h>
#include <streams/transfrm.h>
#include <streams/transip.h>

namespace dshowtest {

// A media type only these filters use.
DEFINE_GUID(MEDIATYPE_Test, 0x5a52d000, 0x1111, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
DEFINE_GUID(MEDIASUBTYPE_TestBytes, 0x5a52d001, 0x1111, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
DEFINE_GUID(CLSID_TestSource, 0x5a52d010, 0x1111, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
DEFINE_GUID(CLSID_TestTransform, 0x5a52d011, 0x1111, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
DEFINE_GUID(CLSID_TestRenderer, 0x5a52d012, 0x1111, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55);
DEFINE_GUID(CLSID_TestInPlace, 0x5a52d013, 0x1111, 0x4c2b, 0x9a, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55);

constexpr LONG kPayload = 16;  // bytes per sample
// In the base classes MILLISECONDS is the number of milliseconds in a second, 1000, so this is
// 10,000 reference-time units of 100 ns: each sample lasts 1 ms.
constexpr REFERENCE_TIME kSampleTime = 10 * MILLISECONDS;

inline CMediaType TestType() {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Test);
  mt.SetSubtype(&MEDIASUBTYPE_TestBytes);
  mt.SetFormatType(&FORMAT_None);
  mt.SetSampleSize(kPayload);
  return mt;
}

// Called on the streaming thread for each sample the source fills (index from 0).
using FillHook = void (*)(int index);

// Fills count_ samples, then FillBuffer's S_FALSE makes the base class's loop send end of stream.
// next_ is not reset here, so a second run goes on from where the first stopped.
class TestSourceStream : public CSourceStream {
 public:
  TestSourceStream(HRESULT* phr, CSource* filter, int count)
      : CSourceStream(NAME("Test stream"), phr, filter, u"Out"), count_(count) {}
  // Read on the streaming thread without a lock, so set it before the graph runs. A null hook is
  // skipped.
  FillHook hook = nullptr;
  int filled() const { return next_; }

 protected:
  HRESULT GetMediaType(CMediaType* pmt) override {
    *pmt = TestType();
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  // Raises the downstream request rather than replacing it: a request for 1 buffer of 8 bytes
  // becomes 2 of 16, while 4 of 64 stays. An allocator may grant less than it was asked for, hence
  // the check of actual.
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
    ALLOCATOR_PROPERTIES want = *request, actual;
    if (want.cBuffers < 2) want.cBuffers = 2;
    if (want.cbBuffer < kPayload) want.cbBuffer = kPayload;
    HRESULT hr = alloc->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= kPayload ? S_OK : E_FAIL;
  }
  // The index sets both contents and time: sample 3 holds bytes 3 to 18 and runs from 3 to 4 times
  // kSampleTime. Byte values wrap at 256, so sample 250 has 0 at offset 6.
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (next_ >= count_) return S_FALSE;
    if (hook) hook(next_);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (LONG i = 0; i < kPayload; ++i) data[i] = BYTE(next_ + i);
    sample->SetActualDataLength(kPayload);
    REFERENCE_TIME start = next_ * kSampleTime, stop = start + kSampleTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    // Counted last, so during the hook filled() still equals the index being filled. It is atomic
    // because a test may read it from another thread.
    ++next_;
    return S_OK;
  }

 private:
  int count_;
  std::atomic<int> next_{0};
};

class TestSource : public CSource {
 public:
  TestSource(int count, HRESULT* phr) : CSource(NAME("Test source"), nullptr, CLSID_TestSource) {
    // The CSourceStream constructor adds the pin to this filter, and CSource deletes its pins when
    // destroyed, so stream is a borrowed pointer: don't delete it or use it after the filter is
    // gone.
    stream = new TestSourceStream(phr, this, count);
  }
  TestSourceStream* stream;
};

class TestTransform : public CTransformFilter {
 public:
  TestTransform() : CTransformFilter(NAME("Test transform"), nullptr, CLSID_TestTransform) {}
  HRESULT CheckInputType(const CMediaType* mt) override {
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Test) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    return *in == *out ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Position 0 offers the input pin's connected type unchanged, which is the one output type
  // CheckTransform accepts for it.
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_pInput->CurrentMediaType();
    return S_OK;
  }
  // Replaces the request, unlike the source. Transform writes as many bytes as it reads, so
  // kPayload bytes hold the result of one test sample.
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
    ALLOCATOR_PROPERTIES want = *request, actual;
    want.cBuffers = 2;
    want.cbBuffer = kPayload;
    return alloc->SetProperties(&want, &actual);
  }
  // Adds one modulo 256, so 255 becomes 0. The output length is set to the input's, since the
  // buffer itself may be larger than the data.
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    BYTE *src = nullptr, *dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    LONG n = in->GetActualDataLength();
    for (LONG i = 0; i < n; ++i) dst[i] = BYTE(src[i] + 1);
    out->SetActualDataLength(n);
    return S_OK;
  }
};

class TestInPlace : public CTransInPlaceFilter {
 public:
  explicit TestInPlace(HRESULT* phr) : CTransInPlaceFilter(NAME("Test in-place"), nullptr, CLSID_TestInPlace, phr) {}
  HRESULT CheckInputType(const CMediaType* mt) override {
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Test) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT Transform(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The ~ works on int, so the cast takes the low byte back: 0x03 gives 0xFC. A second pass
    // restores the data.
    for (LONG i = 0; i < sample->GetActualDataLength(); ++i) data[i] = BYTE(~data[i]);
    return S_OK;
  }
  using CTransInPlaceFilter::Transform;
  bool DifferentAllocators() const { return UsingDifferentAllocators(); }
};

class TestRenderer : public CBaseRenderer {
 public:
  explicit TestRenderer(HRESULT* phr) : CBaseRenderer(CLSID_TestRenderer, NAME("Test renderer"), nullptr, phr) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return IsEqualGUID(*mt->Type(), MEDIATYPE_Test) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    // Recorded without allocating: the streaming thread is watched for allocations.
    std::lock_guard<std::mutex> g(lock);
    // Samples past the 256th are left out of the record but still answered with S_OK, so the
    // stream runs on to its end.
    if (count >= kMaxRecorded) return S_OK;
    LONG n = sample->GetActualDataLength();
    lengths[count] = n;
    for (LONG i = 0; i < n && i < kPayload; ++i) payloads[count][i] = data[i];
    // These addresses serve to compare which buffers and samples came through. No reference is
    // held, so they must not be dereferenced after this call.
    buffers[count] = data;
    samples[count] = sample;
    starts[count] = start;
    ++count;
    return S_OK;
  }
  void OnReceiveFirstSample(IMediaSample*) override { ++firstSamples; }

  static constexpr int kMaxRecorded = 256;
  // Guards count and the arrays; a test that reads them while the graph runs must hold it.
  // firstSamples is changed outside it and so is atomic.
  std::mutex lock;
  int count = 0;
  LONG lengths[kMaxRecorded] = {};
  BYTE payloads[kMaxRecorded][kPayload] = {};
  BYTE* buffers[kMaxRecorded] = {};
  IMediaSample* samples[kMaxRecorded] = {};
  REFERENCE_TIME starts[kMaxRecorded] = {};
  std::atomic<int> firstSamples{0};
};

// Stands in for the filter graph: collects the events filters send.
class TestGraph : public IFilterGraph, public IMediaEventSink {
 public:
  // Manual reset: once an EC_COMPLETE arrives the event stays set, so a later WaitComplete returns
  // at once.
  TestGraph() { event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
  ~TestGraph() { CloseHandle(event_); }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // IUnknown goes by way of IFilterGraph because the class inherits it twice; one fixed choice
    // keeps the object's COM identity the same.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph)) {
      *ppv = static_cast<IFilterGraph*>(this);
    } else if (IsEqualIID(riid, IID_IMediaEventSink)) {
      *ppv = static_cast<IMediaEventSink*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++ref_; }
  STDMETHODIMP_(ULONG) Release() override { return --ref_; }  // lives on the test's stack
  STDMETHODIMP AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  STDMETHODIMP ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  STDMETHODIMP Reconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP Disconnect(IPin*) override { return E_NOTIMPL; }
  STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }
  STDMETHODIMP Notify(LONG code, LONG_PTR p1, LONG_PTR p2) override {
    std::lock_guard<std::mutex> g(lock_);
    events.push_back({code, p1, p2});
    // Set after the push and under the lock, so a thread woken by WaitComplete finds the
    // EC_COMPLETE in Events().
    if (code == EC_COMPLETE) SetEvent(event_);
    return S_OK;
  }
  // Waits (real time, as a safety net) for an EC_COMPLETE.
  bool WaitComplete(DWORD ms = 10000) { return WaitForSingleObject(event_, ms) == WAIT_OBJECT_0; }
  struct Event {
    LONG code;
    LONG_PTR p1, p2;
  };
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> g(lock_);
    return events;
  }

 private:
  std::atomic<ULONG> ref_{1};
  HANDLE event_;
  std::mutex lock_;
  std::vector<Event> events;
};

}  // namespace dshowtest
