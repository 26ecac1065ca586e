// The renderers that end a stream: the null renderer (swallows what nobody renders), the
// snapshot filter (hands over the next sample with data when asked) and the stream writer (writes
// a byte stream into the caller's IStream at the offsets its samples carry). All three answer
// state queries at once: paused without a sample counts as paused.
#include <cstring>

#include "filters/dest_filters.h"

namespace {

// The input pin "In" of each, made on the first request under the filter lock.
template <class Pin, class Filter>
CBasePin* MakeInputPin(Filter* filter, CRendererInputPin*& pin, CCritSec* lock) {
  // The lock covers both the test and the assignment, so two threads asking for pin 0 at once get
  // the same object instead of each making one.
  CAutoLock guard(lock);
  if (!pin) {
    HRESULT hr = S_OK;
    Pin* made = new (std::nothrow) Pin(filter, &hr);
    // A constructor reports trouble through hr, not by throwing. A half-made pin is deleted here,
    // so `pin` stays null, the caller gets null and the next request tries again.
    if (made && FAILED(hr)) {
      delete made;
      made = nullptr;
    }
    // The slot is the base renderer's own m_pInputPin, so from here on the base class owns the pin
    // and deletes it with the filter.
    pin = made;
  }
  return pin;
}

// GUID_NULL in accepted's subtype or format type matches any.
bool MatchesAccepted(const AM_MEDIA_TYPE& accepted, const CMediaType& offered) {
  // The major type has no wildcard here: a GUID_NULL major type in `accepted` would match only an
  // offered GUID_NULL. Both CheckMediaType callers handle that case before they call.
  if (accepted.majortype != *offered.Type()) return false;
  // An open subtype ends the comparison, so the format type is not looked at even when `accepted`
  // names one. With a subtype given, the format type still has to match unless it is GUID_NULL.
  if (accepted.subtype == GUID_NULL) return true;
  if (accepted.subtype != *offered.Subtype()) return false;
  return accepted.formattype == GUID_NULL || accepted.formattype == *offered.FormatType();
}

// A copy in task memory of type (an empty one when it has no major type).
HRESULT CopyOut(const CMediaType& type, AM_MEDIA_TYPE** ppmt) {
  // On success the caller owns the copy and frees it with DeleteMediaType; on E_OUTOFMEMORY *ppmt
  // is null. The filters call this with their type lock held, so the source cannot change during
  // the copy.
  if (!ppmt) return E_POINTER;
  *ppmt = CreateMediaType(&type);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

// ---- the null renderer ----

class CNullDestFilter;

// The input pin of the null renderer. It adds the mixer configuration interfaces, which
// CNoMixerPinConfig implements, to those of an ordinary renderer pin.
class CNullDestPin : public CRendererInputPin, public CNoMixerPinConfig {
 public:
  CNullDestPin(CBaseRenderer* renderer, HRESULT* phr) : CRendererInputPin(renderer, phr, u"In") {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMixerPinConfig) return GetInterface(static_cast<IMixerPinConfig*>(this), ppv);
    if (riid == IID_IVPNotify) return GetInterface(static_cast<IVPNotify*>(this), ppv);
    return CRendererInputPin::NonDelegatingQueryInterface(riid, ppv);
  }
};

// Accepts a connection according to a list of media types, or nearly any type when acceptAny_ is
// set, and drops each sample. The list, the flag and the connected type share typesLock_, while
// the pin, state and graph pointer are read under the base class's m_InterfaceLock.
class CNullDestFilter : public CBaseRenderer, public IzrmmNullDest, public CNoVMRFilterConfig, public CFilterInfoImpl {
 public:
  CNullDestFilter(LPUNKNOWN outer, HRESULT* phr)
      : CBaseRenderer(CLSID_zrmmNullDestFilter, NAME("Null renderer"), outer, phr),
        CFilterInfoImpl(u"ZRMM Null Renderer") {}

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IzrmmNullDest) return GetInterface(static_cast<IzrmmNullDest*>(this), ppv);
    if (riid == IID_IVMRFilterConfig) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
    if (riid == IID_IzrmmFilterInfo) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }

  CBasePin* GetPin(int n) override {
    return n == 0 ? MakeInputPin<CNullDestPin>(this, m_pInputPin, &m_InterfaceLock) : nullptr;
  }

  // The class id depends on the graph: the splitter variant is reported while a filter of the name
  // looked up below is present, and the ordinary id otherwise, also when the filter is in no
  // graph.
  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_zrmmNullDestFilter;
    // The graph is asked without the filter lock: the graph takes its own lock first.
    IFilterGraph* graph = nullptr;
    {
      CAutoLock lock(&m_InterfaceLock);
      graph = m_pGraph;
      // The base class keeps m_pGraph without a reference of its own, so one is taken while the
      // lock still holds the pointer steady; it keeps the graph alive for the lookup after the
      // lock is gone.
      if (graph) graph->AddRef();
    }
    if (graph) {
      IBaseFilter* splitter = nullptr;
      // Only the splitter's presence matters. The lookup returns a referenced filter, which is
      // released at once.
      if (SUCCEEDED(graph->FindFilterByName(u"Ligos MPEG Splitter", &splitter)) && splitter) {
        *clsid = CLSID_zrmmNullDestForSplitter;
        splitter->Release();
      }
      graph->Release();
    }
    return S_OK;
  }

  // The timeout is ignored. The base class would wait for a first sample and could answer
  // VFW_S_STATE_INTERMEDIATE; this returns the current state with S_OK.
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    if (!state) return E_POINTER;
    CAutoLock lock(&m_InterfaceLock);
    *state = m_State;
    return S_OK;
  }

  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    CAutoLock lock(&typesLock_);
    // A nonzero flag bypasses the list entirely: every major type passes except MEDIATYPE_Stream
    // and the one given by kByteStream2.
    if (acceptAny_) {
      static constexpr GUID kByteStream2 = ::zr::detail::ParseGuid("18056900-C406-11D0-A520-000000000000");
      return *mt->Type() == MEDIATYPE_Stream || *mt->Type() == kByteStream2 ? VFW_E_INVALID_MEDIA_TYPE : S_OK;
    }
    for (int i = 0; i < kTypes; ++i) {
      // The first empty slot ends the list. With slots 0, 1 and 3 set and slot 2 empty, slot 3 is
      // not consulted. An empty slot 0 means no list at all, so every type is accepted.
      if (accepted_[i].majortype == GUID_NULL) return i == 0 ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
      if (MatchesAccepted(accepted_[i], *mt)) return S_OK;
    }
    return VFW_E_INVALID_MEDIA_TYPE;
  }

  HRESULT SetMediaType(const CMediaType* mt) override {
    CAutoLock lock(&typesLock_);
    if (mt) connected_ = *mt;
    else connected_.InitMediaType();
    return S_OK;
  }

  // S_OK tells the base class that the sample was rendered, so the stream keeps flowing although
  // nothing is done with the data.
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }

  // IzrmmNullDest
  STDMETHODIMP SetAcceptedMediaType(LONG index, const AM_MEDIA_TYPE* type) override {
    if (index < 0 || index >= kTypes) return E_INVALIDARG;
    CAutoLock lock(&typesLock_);
    if (type) {
      accepted_[index] = *type;
      // The assignment gives no result code, so a major type that differs afterwards is taken as a
      // copy that failed.
      if (accepted_[index].majortype != type->majortype) return E_OUTOFMEMORY;
    } else {
      // A null type empties the slot. Since CheckMediaType stops at the first empty slot, this
      // also cuts off the slots behind it; emptying slot 0 makes the filter accept everything.
      accepted_[index].InitMediaType();
    }
    return S_OK;
  }
  STDMETHODIMP GetAcceptedMediaType(LONG index, AM_MEDIA_TYPE** type) override {
    if (index < 0 || index >= kTypes) return E_INVALIDARG;
    CAutoLock lock(&typesLock_);
    return CopyOut(accepted_[index], type);
  }
  STDMETHODIMP GetConnectionMediaType(AM_MEDIA_TYPE** type) override {
    CAutoLock lock(&typesLock_);
    return CopyOut(connected_, type);
  }
  STDMETHODIMP SetRefuseByteStream(LONG value) override {
    CAutoLock lock(&typesLock_);
    acceptAny_ = value;
    return S_OK;
  }
  STDMETHODIMP GetRefuseByteStream(LONG* value) override {
    if (!value) return E_OUTOFMEMORY;
    CAutoLock lock(&typesLock_);
    *value = acceptAny_;
    return S_OK;
  }

 private:
  // The valid slot numbers are 0 to 7, which both the setter and the getter check before they
  // touch the array.
  static constexpr int kTypes = 8;
  CCritSec typesLock_;
  CMediaType accepted_[kTypes];
  CMediaType connected_;
  LONG acceptAny_ = 0;
};

// ---- the snapshot filter ----

class CSnapshotFilter : public CBaseRenderer, public IzrmmSnapshot, public CFilterInfoImpl {
 public:
  CSnapshotFilter(LPUNKNOWN outer, HRESULT* phr)
      : CBaseRenderer(CLSID_zrmmSnapshotFilter, NAME("Snapshot filter"), outer, phr),
        CFilterInfoImpl(u"ZRMM Snapshot Filter"),
        kept_event_(FALSE, phr) {}
  ~CSnapshotFilter() override {
    // Releases a sample that was kept but not handed out by GetSnapshot.
    if (kept_) kept_->Release();
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IzrmmSnapshot) return GetInterface(static_cast<IzrmmSnapshot*>(this), ppv);
    if (riid == IID_IzrmmFilterInfo) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }

  CBasePin* GetPin(int n) override {
    return n == 0 ? MakeInputPin<CRendererInputPinNamed>(this, m_pInputPin, &m_InterfaceLock) : nullptr;
  }

  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    if (!state) return E_POINTER;
    CAutoLock lock(&m_InterfaceLock);
    *state = m_State;
    return S_OK;
  }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    CAutoLock lock(&lock_);
    // No accepted type set means no restriction. This test has to come first, because
    // MatchesAccepted does not treat an empty major type as a wildcard.
    if (accepted_.majortype == GUID_NULL) return S_OK;
    return MatchesAccepted(accepted_, *mt) ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
  }

  HRESULT SetMediaType(const CMediaType* mt) override {
    CAutoLock lock(&lock_);
    if (mt) connected_ = *mt;
    else connected_.InitMediaType();
    return S_OK;
  }

  HRESULT DoRenderSample(IMediaSample* sample) override {
    CAutoLock lock(&lock_);
    // Runs on the streaming thread. Samples pass by unused unless GetSnapshot has raised
    // requested_, and an empty sample leaves the request open for the next one.
    if (requested_ && sample->GetActualDataLength() > 0 && sample->GetSize() > 0) {
      if (kept_) kept_->Release();
      kept_ = sample;
      // The extra reference keeps the sample, and with it its buffer, from going back to the
      // allocator once rendering returns. It lasts until the caller of GetSnapshot releases the
      // sample.
      kept_->AddRef();
      // Lowering the flag limits a request to one sample, and also tells GetSnapshot that its
      // request was met.
      requested_ = false;
      kept_event_.Set();
    }
    return S_OK;
  }

  // IzrmmSnapshot
  STDMETHODIMP SetAcceptedMediaType(const AM_MEDIA_TYPE* type) override {
    CAutoLock lock(&lock_);
    if (type) accepted_ = *type;
    else accepted_.InitMediaType();
    return S_OK;
  }
  STDMETHODIMP GetConnectedMediaType(AM_MEDIA_TYPE** type) override {
    CAutoLock lock(&lock_);
    return CopyOut(connected_, type);
  }
  // Raises a request, waits for DoRenderSample to meet it and hands over the sample, which the
  // caller must release. It blocks the calling thread for up to `timeout` and fails with E_FAIL
  // when no sample with data came.
  STDMETHODIMP GetSnapshot(DWORD timeout, IMediaSample** sample) override {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    {
      CAutoLock lock(&lock_);
      requested_ = true;
    }
    // The wait must happen without lock_: DoRenderSample needs that lock to store the sample, so
    // holding it here would block the streaming thread and let the wait run out.
    kept_event_.Wait(timeout);
    CAutoLock lock(&lock_);
    // The flag and the pointer decide, not the result of the wait. A sample stored just after the
    // timeout but before the lock was taken is therefore still delivered.
    if (requested_ || !kept_) {
      // Withdraws the request, so that a later sample is not kept for a caller that has already
      // given up.
      requested_ = false;
      return E_FAIL;
    }
    *sample = kept_;  // the filter's reference passes to the caller
    kept_ = nullptr;
    return S_OK;
  }

 private:
  // Gives the base pin the two-argument constructor that MakeInputPin calls, with the pin name
  // fixed.
  class CRendererInputPinNamed : public CRendererInputPin {
   public:
    CRendererInputPinNamed(CBaseRenderer* renderer, HRESULT* phr) : CRendererInputPin(renderer, phr, u"In") {}
  };

  // Guards the two media types, the kept sample and the request flag, which the application's
  // threads and the streaming thread share.
  CCritSec lock_;
  CMediaType accepted_, connected_;
  IMediaSample* kept_ = nullptr;
  bool requested_ = false;
  // Made auto-reset by the constructor's FALSE, so a wait that succeeds also clears the signal.
  CAMEvent kept_event_;
};

// ---- the stream writer ----

class CStreamWriterFilter;

// The pin hands the target stream to the filter upstream, which may write a header into it.
class CStreamWriterPin : public CRendererInputPin, public IStream {
 public:
  CStreamWriterPin(CBaseRenderer* renderer, HRESULT* phr);
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IStream) return GetInterface(static_cast<IStream*>(this), ppv);
    if (riid == IID_ISequentialStream) return GetInterface(static_cast<ISequentialStream*>(this), ppv);
    return CRendererInputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  // Zero for the count and size states no wish about either; the one demand is that buffers start
  // on a 512-byte boundary.
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override {
    if (!props) return E_POINTER;
    props->cBuffers = 0;
    props->cbBuffer = 0;
    props->cbAlign = 512;
    props->cbPrefix = 0;
    return S_OK;
  }

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override;
  STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  STDMETHODIMP Commit(DWORD flags) override;
  STDMETHODIMP Revert() override;
  STDMETHODIMP LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) override;
  STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override;
  STDMETHODIMP Clone(IStream** clone) override;

 private:
  // Defined further down, once CStreamWriterFilter is complete, because it has to call into that
  // class.
  IStream* Target();  // referenced, or none
};

// Writes samples into the stream given to SetStream. SetStream must come before connecting, since
// CheckMediaType compares against the type it stores, and before pausing, since Active fails
// without a stream. The pin exposes the same stream, so the upstream filter and DoRenderSample
// write to one target.
class CStreamWriterFilter : public CBaseRenderer,
                            public IzrmmStreamWriter,
                            public IAMFilterMiscFlags,
                            public CFilterInfoImpl {
 public:
  CStreamWriterFilter(LPUNKNOWN outer, HRESULT* phr)
      : CBaseRenderer(CLSID_zrmmStreamWriterFilter, NAME("Stream writer"), outer, phr),
        CFilterInfoImpl(u"ZRMM Stream Writer") {}
  ~CStreamWriterFilter() override {
    if (stream_) stream_->Release();
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IzrmmStreamWriter) return GetInterface(static_cast<IzrmmStreamWriter*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    if (riid == IID_IzrmmFilterInfo) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
  }

  CBasePin* GetPin(int n) override {
    return n == 0 ? MakeInputPin<CStreamWriterPin>(this, m_pInputPin, &m_InterfaceLock) : nullptr;
  }

  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    if (!state) return E_POINTER;
    CAutoLock lock(&m_InterfaceLock);
    *state = m_State;
    return S_OK;
  }

  STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  HRESULT CheckMediaType(const CMediaType* mt) override {
    if (!mt) return E_POINTER;
    CAutoLock lock(&lock_);
    // A full comparison, including the format block, with no wildcards as in the other two
    // filters: only exactly the type passed to SetStream connects.
    return *mt == type_ ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }

  // Pausing from stopped: the stream starts again from its first byte.
  HRESULT Active() override {
    IStream* stream = Target();
    if (!stream) return E_UNEXPECTED;
    ULARGE_INTEGER zero{};
    HRESULT hr = stream->SetSize(zero);
    stream->Release();
    // A stream that cannot be emptied stops the pause here, before the base class is activated and
    // before an earlier run's failure is forgotten.
    if (FAILED(hr)) return hr;
    failed_ = S_OK;
    return CBaseRenderer::Active();
  }

  // Each sample goes to the byte offset its start time gives; its length is stop - start, which
  // must lie within the sample's data.
  HRESULT DoRenderSample(IMediaSample* sample) override {
    // After one failure every later sample gets the same error without touching the stream, until
    // Active resets it.
    if (FAILED(failed_)) return failed_;
    IStream* stream = Target();
    if (!stream) return E_UNEXPECTED;
    BYTE* data = nullptr;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = sample->GetPointer(&data);
    if (SUCCEEDED(hr)) hr = sample->GetTime(&start, &stop);
    // Times are byte offsets here. Start 4096 and stop 6144 mean 2048 bytes for offset 4096; with
    // only 2000 bytes of data in the sample this is refused. An empty range (stop equal to start)
    // passes and writes nothing.
    if (SUCCEEDED(hr) && (start < 0 || stop < start || stop - start > sample->GetActualDataLength() ||
                          sample->GetActualDataLength() > sample->GetSize()))
      hr = VFW_E_BUFFER_OVERFLOW;
    if (SUCCEEDED(hr)) {
      LARGE_INTEGER at;
      // Seeking before each write makes the position independent of sample order and of any seek
      // made through the pin in between.
      at.QuadPart = start;
      hr = stream->Seek(at, STREAM_SEEK_SET, nullptr);
    }
    if (SUCCEEDED(hr)) {
      // The cast loses nothing: the check above keeps the difference between 0 and the sample's
      // data length, which is a long.
      const ULONG length = ULONG(stop - start);
      ULONG written = 0;
      hr = stream->Write(data, length, &written);
      // A stream may report success for a short write. It is turned into an error, since the
      // missing bytes would otherwise leave a gap in the output.
      if (SUCCEEDED(hr) && written != length) hr = STG_E_MEDIUMFULL;
    }
    stream->Release();
    if (FAILED(hr)) {
      // Remembers the error for the rest of the run, then reports it to the graph as EC_ERRORABORT
      // so that the application learns that the output is incomplete.
      failed_ = hr;
      SetAbortSignal(TRUE);
      NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    return hr;
  }

  // IzrmmStreamWriter
  STDMETHODIMP SetStream(IStream* stream, const AM_MEDIA_TYPE* type) override {
    CAutoLock lock(&lock_);
    // The new stream is referenced before the old one is released, so setting the same stream
    // again cannot destroy it in between.
    if (stream) stream->AddRef();
    if (stream_) stream_->Release();
    stream_ = stream;
    if (type) type_ = *type;
    else type_.InitMediaType();
    return S_OK;
  }
  // The caller receives a reference to the stream, or null with S_OK when none is set. A `type`
  // that is passed in is overwritten without being freed, and its format block is then the
  // caller's to free.
  STDMETHODIMP GetStream(IStream** stream, AM_MEDIA_TYPE* type) override {
    if (!stream) return E_POINTER;
    CAutoLock lock(&lock_);
    *stream = stream_;
    if (stream_) stream_->AddRef();
    if (type) CopyMediaType(type, &type_);
    return S_OK;
  }

  // The reference is taken under the lock, so a SetStream on another thread cannot free the stream
  // while the caller uses it. The caller works outside the lock and must release the stream
  // afterwards.
  IStream* Target() {
    CAutoLock lock(&lock_);
    if (stream_) stream_->AddRef();
    return stream_;
  }

 private:
  CCritSec lock_;
  IStream* stream_ = nullptr;
  CMediaType type_;
  HRESULT failed_ = S_OK;  // a failed write: nothing more is written this run
};

CStreamWriterPin::CStreamWriterPin(CBaseRenderer* renderer, HRESULT* phr) : CRendererInputPin(renderer, phr, u"In") {}

// The cast holds because this pin is made only in CStreamWriterFilter::GetPin, which passes itself
// as the renderer.
IStream* CStreamWriterPin::Target() { return static_cast<CStreamWriterFilter*>(m_pRenderer)->Target(); }

// Each call goes to the target stream unchanged; E_UNEXPECTED without one.
#define ZR_FORWARD(call)         \
  IStream* s = Target();         \
  if (!s) return E_UNEXPECTED;   \
  HRESULT hr = s->call;          \
  s->Release();                  \
  return hr

STDMETHODIMP CStreamWriterPin::Read(void* pv, ULONG cb, ULONG* pcbRead) { ZR_FORWARD(Read(pv, cb, pcbRead)); }
STDMETHODIMP CStreamWriterPin::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  ZR_FORWARD(Write(pv, cb, pcbWritten));
}
// This moves the one seek pointer that DoRenderSample also uses; rendering sets its own position
// for each sample and so does not depend on it.
STDMETHODIMP CStreamWriterPin::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  ZR_FORWARD(Seek(move, origin, newPosition));
}
STDMETHODIMP CStreamWriterPin::SetSize(ULARGE_INTEGER size) { ZR_FORWARD(SetSize(size)); }
STDMETHODIMP CStreamWriterPin::CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                      ULARGE_INTEGER* written) {
  ZR_FORWARD(CopyTo(target, cb, read, written));
}
STDMETHODIMP CStreamWriterPin::Commit(DWORD flags) { ZR_FORWARD(Commit(flags)); }
STDMETHODIMP CStreamWriterPin::Revert() { ZR_FORWARD(Revert()); }
STDMETHODIMP CStreamWriterPin::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) {
  ZR_FORWARD(LockRegion(offset, cb, type));
}
STDMETHODIMP CStreamWriterPin::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) {
  ZR_FORWARD(UnlockRegion(offset, cb, type));
}
STDMETHODIMP CStreamWriterPin::Stat(STATSTG* stat, DWORD flags) { ZR_FORWARD(Stat(stat, flags)); }
// The result is a clone of the target stream itself, not of this pin, so its calls no longer pass
// through the filter.
STDMETHODIMP CStreamWriterPin::Clone(IStream** clone) { ZR_FORWARD(Clone(clone)); }

#undef ZR_FORWARD

}  // namespace

// The filter classes are local to this file, so other code makes them through these three
// functions.
CUnknown* WINAPI CreateNullDestFilter(LPUNKNOWN outer, HRESULT* phr) { return CreateFilterObject<CNullDestFilter>(outer, phr); }
CUnknown* WINAPI CreateSnapshotFilter(LPUNKNOWN outer, HRESULT* phr) { return CreateFilterObject<CSnapshotFilter>(outer, phr); }
CUnknown* WINAPI CreateStreamWriterFilter(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CStreamWriterFilter>(outer, phr);
}
