// The sample target filter: each input pin holds one received sample until the application takes
// it; the upstream streaming thread waits meanwhile.
#include <amvideo.h>
#include <mmreg.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filters/sample_filters.h"

namespace {

// How often a waiting Receive looks at the streaming state again.
constexpr DWORD kReceivePollMs = 10;
// WaitForSample waits on every stream and the filter event at once.
constexpr LONG kMaxStreams = MAXIMUM_WAIT_OBJECTS - 1;

class CSampleTargetFilter;

// Seeking for the filter, over the upstream of stream 0; the position is that of the last sample
// stream 0 received.
class CSampleTargetPosPassThru : public CRendererPosPassThru {
 public:
  CSampleTargetPosPassThru(LPUNKNOWN owner, HRESULT* phr, IPin* pin)
      : CRendererPosPassThru(NAME("Sample target seeking"), owner, phr, pin) {}
  // The pass-through keeps a bare pointer without a reference, so it must be moved whenever pin 0
  // is replaced or deleted.
  void Rebind(IPin* pin) { m_pPin = pin; }
  IPin* Pin() const { return m_pPin; }
  // A rate of zero is refused here and doesn't travel upstream.
  STDMETHODIMP SetRate(double rate) override { return rate == 0.0 ? E_INVALIDARG : CPosPassThru::SetRate(rate); }
  STDMETHODIMP put_Rate(double rate) override { return rate == 0.0 ? E_INVALIDARG : CPosPassThru::put_Rate(rate); }
};

// One stream. Receive puts the sample in slot_, signals available_ and blocks until GetSample has
// emptied the slot or streaming ends, so the application sets the pace of the upstream thread.
// Where both locks are held, the filter lock is taken before pinLock_; the opposite order could
// deadlock.
class CSampleInputPin : public CBaseInputPin {
 public:
  CSampleInputPin(CSampleTargetFilter* filter, CCritSec* filterLock, HRESULT* phr, LPCWSTR name, int index);
  ~CSampleInputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int position, CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  // No wishes of its own: the upstream pin chooses the buffers.
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT Active() override;
  HRESULT Inactive() override;

  HRESULT SetAccepted(const AM_MEDIA_TYPE* pmt);
  HRESULT GetAccepted(AM_MEDIA_TYPE** ppmt);
  HRESULT GetConnected(AM_MEDIA_TYPE** ppmt);
  HRESULT GetSample(DWORD timeout, IMediaSample** ppSample);
  bool Ended() {
    CAutoLock lock(&pinLock_);
    return ended_;
  }
  HANDLE AvailableEvent() const { return available_; }
  // Wakes a Receive that waits for the application.
  void Wake() { taken_.Set(); }

 private:
  // False while the filter is stopped, during a flush and after a run-time error.
  bool Streaming() { return CheckStreaming() == S_OK; }
  bool FormatsMatch(const CMediaType& offered) const;

  CSampleTargetFilter* filter_;
  // The position in the filter's list. Stream 0 alone feeds the seeking position.
  int index_;
  // A pattern rather than a full type: a GUID_NULL field accepts anything.
  CMediaType accepted_;
  CCritSec pinLock_;
  // Holds a reference, which passes to the application in GetSample or is released when streaming
  // ends.
  IMediaSample* slot_ = nullptr;
  bool ended_ = false;
  // Manual-reset, because WaitForSample must see the signal without using it up for the GetSample
  // that follows. Set exactly when the slot is filled, and reset when it is emptied.
  CAMEvent available_{TRUE};
  // Wakes a blocked Receive when the slot is emptied, on a flush and on a stop.
  CAMEvent taken_;
};

// Owns the pins and what they share. WaitForSample tells the application which stream has a sample
// and GetSample fetches it; the pins report their start and end through OnActivate and
// CheckAllEnded, which keep the events that wake those waits.
class CSampleTargetFilter : public CBaseFilter, public IzrmmSampleTargetFilter, public CFilterInfoImpl {
 public:
  CSampleTargetFilter(LPUNKNOWN outer, HRESULT* phr);
  ~CSampleTargetFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  STDMETHODIMP Stop() override;

  STDMETHODIMP GetStreamCount(LONG* pCount) override;
  STDMETHODIMP SetStreamCount(LONG count) override;
  STDMETHODIMP SetAcceptedMediaType(LONG stream, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetAcceptedMediaType(LONG stream, AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP GetConnectedMediaType(LONG stream, AM_MEDIA_TYPE** ppmt) override;
  STDMETHODIMP GetSample(LONG stream, DWORD timeout, IMediaSample** ppSample) override;
  STDMETHODIMP WaitForSample(DWORD timeout, LONG* pStream) override;

  // Called by the pins (the filter lock held where noted).
  void OnActivate();                     // lock held
  void CheckAllEnded();                  // lock held
  bool AllEnded() const { return allEnded_; }
  // Set while the filter is stopped or every stream has ended.
  HANDLE StateEvent() const { return stateEvent_; }
  CSampleTargetPosPassThru* PassThru() const { return passThru_; }  // lock held
  CCritSec* FilterLock() { return &filterLock_; }

 private:
  CSampleInputPin* Stream(LONG stream);

  // Also the base class's lock, so state changes and changes to the pin list exclude each other.
  CCritSec filterLock_;
  std::vector<CSampleInputPin*> pins_;
  // WaitForSample starts looking at the stream after this one.
  LONG lastReturned_ = 0;
  // Atomic because GetSample reads it without the filter lock.
  std::atomic<bool> allEnded_{false};
  // Auto-reset: makes a WaitForSample look at the filter's state again.
  CAMEvent filterEvent_;
  CAMEvent stateEvent_{TRUE};
  // Created when seeking is first asked for, then kept until the filter is destroyed.
  CSampleTargetPosPassThru* passThru_ = nullptr;
};

// ---- input pin ----

CSampleInputPin::CSampleInputPin(CSampleTargetFilter* filter, CCritSec* filterLock, HRESULT* phr, LPCWSTR name,
                                 int index)
    : CBaseInputPin(NAME("Sample input"), filter, filterLock, phr, name), filter_(filter), index_(index) {
  // A new CMediaType has a sample size of 1 and is marked as fixed-size; zeroing makes the pattern
  // blank in those fields too. There is no format block yet that could be lost.
  std::memset(static_cast<AM_MEDIA_TYPE*>(&accepted_), 0, sizeof(AM_MEDIA_TYPE));
}

CSampleInputPin::~CSampleInputPin() {
  if (slot_) slot_->Release();
}

// Called once the format types are known to agree and the pattern has a format block. Equal bytes
// match at once; otherwise audio may differ in derived fields and video in the frame duration.
bool CSampleInputPin::FormatsMatch(const CMediaType& offered) const {
  ULONG n = accepted_.cbFormat;
  if (!offered.pbFormat || offered.cbFormat != n) return false;
  const BYTE* a = accepted_.pbFormat;
  const BYTE* b = offered.pbFormat;
  if (std::memcmp(a, b, n) == 0) return true;
  if (offered.majortype != MEDIATYPE_Video) {
    if (offered.formattype != FORMAT_WaveFormatEx || n < sizeof(WAVEFORMATEX)) return false;
    const auto* x = reinterpret_cast<const WAVEFORMATEX*>(a);
    const auto* y = reinterpret_cast<const WAVEFORMATEX*>(b);
    // The byte rate and block alignment may differ.
    return x->wFormatTag == y->wFormatTag && x->nChannels == y->nChannels && x->nSamplesPerSec == y->nSamplesPerSec &&
           x->wBitsPerSample == y->wBitsPerSample && x->cbSize == y->cbSize;
  }
  if ((offered.formattype != FORMAT_VideoInfo && offered.formattype != FORMAT_VideoInfo2) || n < 48) return false;
  // Everything but bytes 40 to 47 must be equal. Both video headers keep the average time per
  // frame there.
  if (std::memcmp(a, b, 40) != 0 || std::memcmp(a + 48, b + 48, n - 48) != 0) return false;
  LONGLONG da, db;
  // Copied out, since a format block is plain bytes. In units of 100 ns, 333333 and 333667 (30 and
  // 29.97 frames a second) differ by 334 and match; 333333 and 400000 don't.
  std::memcpy(&da, a + 40, 8);
  std::memcpy(&db, b + 40, 8);
  return std::llabs(da - db) <= 1000;  // frame durations a little apart
}

HRESULT CSampleInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(&pinLock_);
  // MPEG audio of layer 4 does not exist: such a type is damaged.
  if (pmt->majortype == MEDIATYPE_Audio && pmt->formattype == FORMAT_WaveFormatEx &&
      (pmt->subtype == MEDIASUBTYPE_MPEG1AudioPayload || pmt->subtype == MEDIASUBTYPE_MPEG1Payload) &&
      pmt->pbFormat && pmt->cbFormat >= 20) {
    WORD layer = WORD(pmt->pbFormat[18] | (pmt->pbFormat[19] << 8));
    if (layer == 4) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Each field set in the pattern must agree. A pattern with just MEDIATYPE_Video takes any video
  // subtype, provided the offer names a format type; a format type without a block takes any block
  // of that type.
  const CMediaType& acc = accepted_;
  bool ok = (acc.majortype == GUID_NULL || acc.majortype == pmt->majortype) &&
            (acc.subtype == GUID_NULL || acc.subtype == pmt->subtype) && pmt->formattype != GUID_NULL &&
            (acc.formattype == GUID_NULL ||
             (acc.formattype == pmt->formattype && pmt->cbFormat >= acc.cbFormat &&
              (acc.cbFormat == 0 || !acc.pbFormat || FormatsMatch(*pmt))));
  return ok ? S_OK : VFW_E_INVALID_MEDIA_TYPE;
}

HRESULT CSampleInputPin::GetMediaType(int position, CMediaType* pmt) {
  if (position < 0) return E_INVALIDARG;
  CAutoLock lock(&pinLock_);
  // A blank pattern can't be proposed as a type, so the upstream pin has to make the offer.
  if (position > 0 || !accepted_.IsValid()) return VFW_S_NO_MORE_ITEMS;
  *pmt = accepted_;
  return S_OK;
}

STDMETHODIMP CSampleInputPin::Receive(IMediaSample* sample) {
  {
    CAutoLock lock(&pinLock_);
    // Samples after the end are dropped, with success, so that upstream doesn't take it for an
    // error.
    if (ended_) return S_OK;
  }
  HRESULT hr = CBaseInputPin::Receive(sample);
  // The base class checks the state first; S_FALSE during a flush goes back upstream unchanged.
  if (hr != S_OK) return hr;
  if (index_ == 0) {
    // The filter lock is needed because a query for seeking may create the pass-through at any
    // moment.
    CAutoLock lock(filter_->FilterLock());
    if (filter_->PassThru()) filter_->PassThru()->RegisterMediaTime(sample);
  }
  if (!Streaming()) return S_OK;
  // A Receive leaves only after its sample is out of the slot, so this waits just when another
  // call is still inside.
  for (;;) {
    {
      CAutoLock lock(&pinLock_);
      if (!slot_) break;
    }
    taken_.Wait(kReceivePollMs);
    if (!Streaming()) return S_OK;
  }
  {
    CAutoLock lock(&pinLock_);
    // Upstream keeps its own reference; this one belongs to the slot.
    sample->AddRef();
    slot_ = sample;
    available_.Set();
    // Drops an old wake. GetSample can't have taken this sample yet, as it needs the same lock.
    taken_.Reset();
  }
  for (;;) {
    // The short wait matters on a stop: the base class calls Inactive, which wakes this thread,
    // before it marks the filter as stopped. The next look, about 10 ms later, sees it.
    taken_.Wait(kReceivePollMs);
    CAutoLock lock(&pinLock_);
    // The upstream caller still holds the sample, so its address can't have been reused for
    // another one.
    if (slot_ != sample) return S_OK;
    // Stopped or flushing: the sample is withdrawn and its signal cleared, so the application
    // doesn't get old data afterwards.
    if (!Streaming()) {
      slot_->Release();
      slot_ = nullptr;
      available_.Reset();
      taken_.Set();
      return S_OK;
    }
  }
}

STDMETHODIMP CSampleInputPin::EndOfStream() {
  CAutoLock lock(filter_->FilterLock());
  if (index_ == 0 && filter_->PassThru()) filter_->PassThru()->EOS();
  {
    CAutoLock pin(&pinLock_);
    // A repeated end changes nothing.
    if (ended_) return S_OK;
    ended_ = true;
  }
  filter_->CheckAllEnded();
  return S_OK;
}

STDMETHODIMP CSampleInputPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  // After the base class has marked the flush, so that the woken Receive sees it and drops its
  // sample.
  Wake();
  return SUCCEEDED(hr) ? S_OK : hr;
}

STDMETHODIMP CSampleInputPin::EndFlush() {
  if (index_ == 0) {
    CAutoLock lock(filter_->FilterLock());
    // The position of samples from before the flush no longer counts.
    if (filter_->PassThru()) filter_->PassThru()->ResetMediaTime();
  }
  return CBaseInputPin::EndFlush();
}

HRESULT CSampleInputPin::Active() {
  {
    CAutoLock lock(filter_->FilterLock());
    // Each connected pin calls this as the filter leaves the stopped state; repeating it is
    // harmless, as no stream has delivered yet.
    filter_->OnActivate();
  }
  {
    CAutoLock lock(&pinLock_);
    ended_ = false;
  }
  return CBaseInputPin::Active();
}

HRESULT CSampleInputPin::Inactive() {
  if (index_ == 0 && filter_->PassThru()) filter_->PassThru()->ResetMediaTime();
  Wake();
  return CBaseInputPin::Inactive();
}

HRESULT CSampleInputPin::SetAccepted(const AM_MEDIA_TYPE* pmt) {
  CAutoLock lock(&pinLock_);
  if (!pmt) {
    // The assignment frees the old format block; zeroing alone would leak it.
    accepted_ = CMediaType();
    std::memset(static_cast<AM_MEDIA_TYPE*>(&accepted_), 0, sizeof(AM_MEDIA_TYPE));
    return S_OK;
  }
  return accepted_.Set(*pmt);
}

HRESULT CSampleInputPin::GetAccepted(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  CAutoLock lock(&pinLock_);
  *ppmt = CreateMediaType(&accepted_);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSampleInputPin::GetConnected(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  *ppmt = nullptr;
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  AM_MEDIA_TYPE* copy = CreateMediaType(&m_mt);
  if (!copy) return E_OUTOFMEMORY;
  ALLOCATOR_PROPERTIES props = {};
  // The sample size is raised to the allocator's buffer size, so the application learns how large
  // a sample can get: a type with size 1 and buffers of 65536 bytes reports 65536, not fixed.
  if (m_pAllocator && SUCCEEDED(m_pAllocator->GetProperties(&props)) && props.cbBuffer > 0 &&
      ULONG(props.cbBuffer) > copy->lSampleSize) {
    copy->lSampleSize = ULONG(props.cbBuffer);
    copy->bFixedSizeSamples = FALSE;
  }
  *ppmt = copy;
  return S_OK;
}

HRESULT CSampleInputPin::GetSample(DWORD timeout, IMediaSample** ppSample) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  if (!Streaming()) return VFW_E_WRONG_STATE;
  if (filter_->AllEnded()) return VFW_E_SAMPLE_REJECTED_EOS;
  // The end of every stream and a stop wake the wait too: no sample comes after them.
  HANDLE events[2] = {available_, filter_->StateEvent()};
  // The result isn't used, since the slot decides: a sample that arrives just as the time runs out
  // is still returned.
  WaitForMultipleObjects(2, events, FALSE, timeout);
  CAutoLock lock(&pinLock_);
  if (!slot_) {
    if (filter_->AllEnded()) return VFW_E_SAMPLE_REJECTED_EOS;
    // Also reached when another caller took the sample first, so VFW_E_TIMEOUT can come before the
    // time is up.
    return Streaming() ? VFW_E_TIMEOUT : VFW_E_WRONG_STATE;
  }
  available_.Reset();
  *ppSample = slot_;  // the reference passes to the caller
  slot_ = nullptr;
  // Lets the blocked Receive return, and upstream can send the next sample.
  taken_.Set();
  return S_OK;
}

// ---- filter ----

CSampleTargetFilter::CSampleTargetFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(NAME("ZRMM Sample Target"), outer, &filterLock_, CLSID_zrmmSampleTargetFilter),
      CFilterInfoImpl(u"ZRMM Sample Target") {
  // The filter starts out stopped, and the event has to say so.
  stateEvent_.Set();
  HRESULT hr = SetStreamCount(1);
  if (FAILED(hr) && phr) *phr = hr;
}

CSampleTargetFilter::~CSampleTargetFilter() {
  // Deleted before the pins, as it points at pin 0.
  if (passThru_) delete passThru_;
  for (CSampleInputPin* pin : pins_) delete pin;
}

STDMETHODIMP CSampleTargetFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
    CAutoLock lock(&filterLock_);
    if (!passThru_) {
      HRESULT hr = S_OK;
      // Made with the filter's owner as its outer object, so references to the seeking interfaces
      // keep the filter alive.
      passThru_ = new (std::nothrow) CSampleTargetPosPassThru(GetOwner(), &hr, pins_.empty() ? nullptr : pins_[0]);
      if (!passThru_) return E_OUTOFMEMORY;
      if (FAILED(hr)) {
        delete passThru_;
        passThru_ = nullptr;
        return hr;
      }
    }
    // The non-delegating query is needed: the ordinary one would go to the owner and come back
    // here without end.
    return passThru_->NonDelegatingQueryInterface(riid, ppv);
  }
  if (riid == IID_IzrmmSampleTargetFilter) return GetInterface(static_cast<IzrmmSampleTargetFilter*>(this), ppv);
  if (riid == IID_IzrmmFilterInfo) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CSampleTargetFilter::GetPinCount() {
  CAutoLock lock(&filterLock_);
  return int(pins_.size());
}

CBasePin* CSampleTargetFilter::GetPin(int n) {
  CAutoLock lock(&filterLock_);
  return n >= 0 && size_t(n) < pins_.size() ? pins_[size_t(n)] : nullptr;
}

STDMETHODIMP CSampleTargetFilter::Stop() {
  HRESULT hr = CBaseFilter::Stop();
  // Signalled after the base class has changed the state; a thread woken earlier could still see a
  // running filter and wait again.
  stateEvent_.Set();
  filterEvent_.Set();
  return hr;
}

void CSampleTargetFilter::OnActivate() {
  // Makes the search start at stream 0: with 3 streams this is 2, and (2 + 1) % 3 is 0.
  lastReturned_ = LONG(pins_.size()) - 1;
  allEnded_ = false;
  stateEvent_.Reset();
}

// Unconnected streams don't count. The flag lets EC_COMPLETE go out once per run, and it is set
// before the events so that woken threads find it.
void CSampleTargetFilter::CheckAllEnded() {
  if (allEnded_) return;
  for (CSampleInputPin* pin : pins_)
    if (pin->IsConnected() && !pin->Ended()) return;
  allEnded_ = true;
  stateEvent_.Set();
  filterEvent_.Set();
  NotifyEvent(EC_COMPLETE, S_OK, LONG_PTR(static_cast<IBaseFilter*>(this)));
}

CSampleInputPin* CSampleTargetFilter::Stream(LONG stream) {
  return stream >= 0 && size_t(stream) < pins_.size() ? pins_[size_t(stream)] : nullptr;
}


STDMETHODIMP CSampleTargetFilter::GetStreamCount(LONG* pCount) {
  if (!pCount) return E_POINTER;
  CAutoLock lock(&filterLock_);
  *pCount = LONG(pins_.size());
  return S_OK;
}

STDMETHODIMP CSampleTargetFilter::SetStreamCount(LONG count) {
  // With MAXIMUM_WAIT_OBJECTS at 64 this allows 63 streams, which leaves one place for the filter
  // event.
  if (count < 0 || count > kMaxStreams) return E_INVALIDARG;
  // The streams that go are disconnected first, outside the filter lock.
  HRESULT hr = DisconnectOutsideLock<CSampleInputPin>(this, &filterLock_, [&](std::vector<CSampleInputPin*>* going) {
    // A streaming thread may be inside a pin's Receive until the filter stops.
    if (size_t(count) < pins_.size() && !IsStopped()) return VFW_E_NOT_STOPPED;
    // The minimum makes the range empty when streams are being added.
    going->assign(pins_.begin() + std::min(size_t(count), pins_.size()), pins_.end());
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  CAutoLock lock(&filterLock_);
  size_t now = pins_.size();
  if (size_t(count) == now) return S_OK;
  // Checked again, as the lock was released while pins were disconnected.
  if (size_t(count) < now && !IsStopped()) return VFW_E_NOT_STOPPED;
  // A stream connected again meanwhile stays.
  for (size_t i = size_t(count); i < now; ++i)
    if (pins_[i]->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  // New pins are collected here first, so a failure deletes them and leaves the filter as it was.
  std::vector<CSampleInputPin*> made;
  for (size_t i = now; i < size_t(count); ++i) {
    hr = S_OK;
    std::u16string name = SampleStreamName(int(i));
    auto* pin = new (std::nothrow) CSampleInputPin(this, &filterLock_, &hr, name.c_str(), int(i));
    if (!pin || FAILED(hr)) {
      delete pin;
      for (CSampleInputPin* p : made) delete p;
      return pin ? hr : E_OUTOFMEMORY;
    }
    made.push_back(pin);
  }
  // Removed from the back, so the remaining pins keep the places their index_ names.
  while (pins_.size() > size_t(count)) {
    CSampleInputPin* pin = pins_.back();
    pins_.pop_back();
    delete pin;
  }
  pins_.insert(pins_.end(), made.begin(), made.end());
  lastReturned_ = count - 1;
  // Pin 0 may have just been deleted or created.
  if (passThru_) passThru_->Rebind(pins_.empty() ? nullptr : pins_[0]);
  IncrementPinVersion();
  return S_OK;
}

STDMETHODIMP CSampleTargetFilter::SetAcceptedMediaType(LONG stream, const AM_MEDIA_TYPE* pmt) {
  CAutoLock lock(&filterLock_);
  CSampleInputPin* pin = Stream(stream);
  return pin ? pin->SetAccepted(pmt) : E_INVALIDARG;
}

STDMETHODIMP CSampleTargetFilter::GetAcceptedMediaType(LONG stream, AM_MEDIA_TYPE** ppmt) {
  if (ppmt) *ppmt = nullptr;
  CAutoLock lock(&filterLock_);
  CSampleInputPin* pin = Stream(stream);
  return pin ? pin->GetAccepted(ppmt) : E_INVALIDARG;
}

STDMETHODIMP CSampleTargetFilter::GetConnectedMediaType(LONG stream, AM_MEDIA_TYPE** ppmt) {
  if (ppmt) *ppmt = nullptr;
  CAutoLock lock(&filterLock_);
  CSampleInputPin* pin = Stream(stream);
  return pin ? pin->GetConnected(ppmt) : E_INVALIDARG;
}

STDMETHODIMP CSampleTargetFilter::GetSample(LONG stream, DWORD timeout, IMediaSample** ppSample) {
  if (!ppSample) return E_POINTER;
  *ppSample = nullptr;
  CSampleInputPin* pin;
  {
    CAutoLock lock(&filterLock_);
    pin = Stream(stream);
    if (!pin) return E_INVALIDARG;
  }
  // Without the filter lock: EndOfStream and Stop need it to wake this wait.
  return pin->GetSample(timeout, ppSample);
}

// Reports a stream with a sample but leaves the sample in place, so the same stream can be
// reported again until GetSample takes it.
STDMETHODIMP CSampleTargetFilter::WaitForSample(DWORD timeout, LONG* pStream) {
  if (!pStream) return E_POINTER;
  for (;;) {
    std::vector<HANDLE> events;
    std::vector<LONG> streams;
    {
      CAutoLock lock(&filterLock_);
      *pStream = -1;
      if (IsStopped() || allEnded_) return VFW_E_WRONG_STATE;
      LONG n = LONG(pins_.size());
      for (LONG k = 1; k <= n; ++k) {
        // The wait reports the lowest signalled index, so the order is rotated to keep a busy
        // stream from shutting out the others. After stream 0 of 3 the order is 1, 2, 0.
        LONG i = (lastReturned_ + k) % n;
        events.push_back(pins_[size_t(i)]->AvailableEvent());
        streams.push_back(i);
      }
      // Last in the list, so its index equals the number of streams.
      events.push_back(filterEvent_);
    }
    // Each pass gets the full timeout again, so a call woken by the filter event can last longer
    // than asked.
    DWORD which = WaitForMultipleObjects(DWORD(events.size()), events.data(), FALSE, timeout);
    if (which == WAIT_TIMEOUT) return VFW_E_TIMEOUT;
    size_t k = which - WAIT_OBJECT_0;
    // A failed wait gives a very large number and ends here.
    if (k >= events.size()) return E_FAIL;
    if (k == streams.size()) continue;  // the filter's state changed: look again
    CAutoLock lock(&filterLock_);
    *pStream = streams[k];
    lastReturned_ = streams[k];
    return S_OK;
  }
}

}  // namespace

CUnknown* WINAPI CreateSampleTargetFilter(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CSampleTargetFilter>(outer, phr);
}
