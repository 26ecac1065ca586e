// The DVD source's output pins: one pack per sample through a delivery queue that also carries
// the subpicture palette and composition changes, and IMediaSeeking forwarded to the filter.
#include <dvdmedia.h>

#include <cstring>

#include "filters/dvd_source.h"
#include "graph/internal_filters.h"
#include "graph/trace.h"

namespace {

// Indexed by index_, so the order is fixed: 0 video, 1 audio, 2 subpicture. DeliverPack relies on
// the same numbers.
const char* const kSampleTitles[] = {"video sample", "audio sample", "subpicture sample"};

}  // namespace

// A subpicture property set on the downstream pin from the queue's thread.
class CDVDOutputPin::PropertyControl final : public COutputQueue::Control {
 public:
  // Copies the value because the caller's buffer may be gone when the queue's thread runs Execute,
  // as with the local DWORD of SetSubpictureComposition. The size is not checked here: it must not
  // exceed the 64 bytes of data_. The palette fills them exactly, the composition switch takes 4.
  PropertyControl(DWORD id, const void* data, DWORD size) : id_(id), size_(size) { std::memcpy(data_, data, size); }
  // A downstream pin without IKsPropertySet is skipped silently, and the result of Set is dropped
  // since no caller is waiting for it.
  void Execute(IPin* pin) override {
    IKsPropertySet* set = nullptr;
    if (!pin || FAILED(pin->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&set)))) return;
    set->Set(AM_KSPROPSETID_DvdSubPic, id_, nullptr, 0, data_, size_);
    set->Release();
  }

 private:
  DWORD id_;
  DWORD size_;
  BYTE data_[64];
};

// The audio pin starts on stream 0, the others on -1, the value that stands for no stream in
// PinForPack.
CDVDOutputPin::CDVDOutputPin(CzrmmDVDSourceFilter* filter, CCritSec* lock, HRESULT* phr, int index)
    : CBaseOutputPin(TEXT("DVD source pin"), filter, lock, phr, kDvdSourcePinNames[index]),
      stream(index == 1 ? 0 : -1),
      filter_(filter),
      index_(index) {}

CDVDOutputPin::~CDVDOutputPin() { queue_.reset(); }

STDMETHODIMP CDVDOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDVDOutputPin::CheckMediaType(const CMediaType* mt) { return filter_->CheckPinMediaType(index_, mt); }

HRESULT CDVDOutputPin::GetMediaType(int position, CMediaType* mt) {
  return filter_->GetPinMediaType(index_, position, mt);
}

// Raises the downstream pin's wishes but never lowers them: a request for 1 buffer of 4096 bytes
// becomes 128 buffers of 4096. The minimum size is 2052, a pack and the four zero bytes that
// DeliverPack appends. Samples waiting in the queue keep their buffers, so the count limits how
// far delivery can run ahead.
HRESULT CDVDOutputPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) {
  CheckPointer(alloc, E_POINTER);
  CheckPointer(props, E_POINTER);
  props->cBuffers = std::max<LONG>(props->cBuffers, 128);
  props->cbBuffer = std::max<LONG>(props->cbBuffer, LONG(kDVDPackBytes + 4));
  props->cbAlign = std::max<LONG>(props->cbAlign, 1);
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(props, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties may succeed and still grant less than was asked for, so the granted values
  // decide.
  if (actual.cBuffers < props->cBuffers || actual.cbBuffer < props->cbBuffer || actual.cbAlign < props->cbAlign)
    return E_FAIL;
  return S_OK;
}

HRESULT CDVDOutputPin::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CDVDOutputPin::BreakConnect() {
  filter_->ForgetSeekingPin();
  return CBaseOutputPin::BreakConnect();
}

HRESULT CDVDOutputPin::Active() {
  // Only a connected pin gets a queue, and one that already exists is kept.
  if (IsConnected() && !queue_) {
    HRESULT hr = S_OK;
    // FALSE, TRUE asks for a worker thread outright instead of letting the queue choose by the
    // downstream pin; the batch size of 1 passes each sample on without waiting for more.
    queue_.reset(new (std::nothrow) COutputQueue(GetConnected(), &hr, FALSE, TRUE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL));
    if (!queue_) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      // A queue that failed to start is dropped, because the delivery methods take a non-null
      // queue_ as usable.
      queue_.reset();
      return hr;
    }
  }
  MarkDiscontinuity();
  return CBaseOutputPin::Active();
}

HRESULT CDVDOutputPin::Inactive() {
  // The queue goes first, ending its thread and letting go of waiting samples before the base
  // class decommits the allocator. From here on the delivery methods use their direct paths.
  queue_.reset();
  return CBaseOutputPin::Inactive();
}

// Forgetting the last type makes the next typed pack carry its media type again, even if it has
// not changed.
void CDVDOutputPin::MarkDiscontinuity() {
  discontinuity_ = true;
  lastType_.InitMediaType();
}

HRESULT CDVDOutputPin::Deliver(IMediaSample* sample) {
  if (!queue_) return IsConnected() ? CBaseOutputPin::Deliver(sample) : VFW_E_NOT_CONNECTED;
  sample->AddRef();  // the queue takes this reference
  return queue_->Receive(sample);
}

HRESULT CDVDOutputPin::DeliverEndOfStream() {
  if (!queue_) return CBaseOutputPin::DeliverEndOfStream();
  // Goes through the queue to stay behind the packs already waiting there; a direct call could
  // overtake them.
  queue_->EOS();
  return S_OK;
}

HRESULT CDVDOutputPin::DeliverBeginFlush() {
  if (!queue_) return CBaseOutputPin::DeliverBeginFlush();
  queue_->BeginFlush();
  return S_OK;
}

HRESULT CDVDOutputPin::DeliverEndFlush() {
  if (!queue_) return CBaseOutputPin::DeliverEndFlush();
  queue_->EndFlush();
  return S_OK;
}

HRESULT CDVDOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (!queue_) return IsConnected() ? CBaseOutputPin::DeliverNewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
  queue_->NewSegment(start, stop, rate);
  return S_OK;
}

// Returns S_FALSE when unconnected, but S_OK for a pack discarded after a discontinuity, so the
// caller can't tell that one from a delivered pack.
HRESULT CDVDOutputPin::DeliverPack(const BYTE* pack, const REFERENCE_TIME* time, const CMediaType* type) {
  if (!IsConnected()) return S_FALSE;
  if (discontinuity_) {
    bool typed = type && !IsEqualGUID(type->majortype, GUID_NULL);
    // After a discontinuity delivery resumes only at a pack with a time and, for video and audio,
    // a known type. An audio pack with a time but no type is dropped; a subpicture pack needs the
    // time alone, as DetectPackMediaType gives no type for it.
    if (!time || (index_ != 2 && !typed)) {
      Trace("\nDeliverPack: Discontinuity! Discard packet %s(%c)",
            time ? FormatMilliseconds(LONG(*time / 10000)) : "NO TIME", Letter());
      return S_OK;
    }
  }
  IMediaSample* sample = nullptr;
  HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  sample->SetPreroll(FALSE);
  sample->SetDiscontinuity(discontinuity_);
  sample->SetMediaTime(nullptr, nullptr);
  if (time) {
    // Only the start is known, so the sample gets the shortest span, one 100-ns unit.
    REFERENCE_TIME start = *time, end = *time + 1;
    sample->SetTime(&start, &end);
    sample->SetSyncPoint(TRUE);
  } else {
    sample->SetTime(nullptr, nullptr);
    sample->SetSyncPoint(FALSE);
  }
  // The type is attached only when it differs from the last one sent; a major type of GUID_NULL
  // counts as none.
  if (type && !IsEqualGUID(type->majortype, GUID_NULL) && !(*type == lastType_)) {
    lastType_ = *type;
    sample->SetMediaType(const_cast<CMediaType*>(type));
  } else {
    sample->SetMediaType(nullptr);
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (!data || sample->GetSize() < LONG(kDVDPackBytes + 4)) {
    sample->Release();
    return E_UNEXPECTED;
  }
  std::memcpy(data, pack, kDVDPackBytes);
  std::memset(data + kDVDPackBytes, 0, 4);
  // The four zero bytes lie beyond the reported length of 2048.
  sample->SetActualDataLength(LONG(kDVDPackBytes));
  // Cleared only once the sample is filled: every return above leaves the flag set for the next
  // pack.
  discontinuity_ = false;
  if (IzrmmLogFile* log = filter_->Log()) {
    LONG flags = 0;
    if (SUCCEEDED(log->Lock(&flags))) {
      if (flags & (zrmmLogFile_SourceInfo | zrmmLogFile_SourceData)) {
        char title[96];
        std::snprintf(title, sizeof title, "DVD Source Filter (0x%.8X) %s", unsigned(uintptr_t(filter_)),
                      kSampleTitles[index_]);
        std::u16string label(title, title + std::strlen(title));
        if (flags & zrmmLogFile_SourceData)
          log->WriteSampleData(label.c_str(), sample);
        else
          log->WriteSampleHeader(label.c_str(), sample);
      }
      log->Unlock();
    }
  }
  // With a queue, Deliver adds a reference for it, so the Release below gives up only this
  // method's own. Logging comes before, while the sample is still held here alone.
  hr = Deliver(sample);
  sample->Release();
  return hr;
}

HRESULT CDVDOutputPin::SetSubpictureProperty(DWORD id, const void* data, DWORD size) {
  // A queued change takes effect after the packs queued before it; without a queue it is set at
  // once. Only the direct path can report a failure of Set.
  if (queue_) {
    if (FAILED(queue_->LastError())) return S_OK;
    queue_->QueueControl(new PropertyControl(id, data, size));
    return S_OK;
  }
  IPin* peer = GetConnected();
  IKsPropertySet* set = nullptr;
  if (!peer || FAILED(peer->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&set)))) return S_OK;
  HRESULT hr = set->Set(AM_KSPROPSETID_DvdSubPic, id, nullptr, 0, const_cast<void*>(data), size);
  set->Release();
  return hr;
}

HRESULT CDVDOutputPin::SetSubpicturePalette(const BYTE palette[64]) {
  return SetSubpictureProperty(AM_PROPERTY_DVDSUBPIC_PALETTE, palette, 64);
}

HRESULT CDVDOutputPin::SetSubpictureComposition(bool on) {
  DWORD value = on ? 1 : 0;
  return SetSubpictureProperty(AM_PROPERTY_DVDSUBPIC_COMPOSIT_ON, &value, sizeof value);
}

// ---- IMediaSeeking: the filter's ----

STDMETHODIMP CDVDOutputPin::GetCapabilities(DWORD* caps) { return filter_->GetCapabilities(caps); }
STDMETHODIMP CDVDOutputPin::CheckCapabilities(DWORD* caps) { return filter_->CheckCapabilities(caps); }
STDMETHODIMP CDVDOutputPin::IsFormatSupported(const GUID* format) { return filter_->IsFormatSupported(format); }
STDMETHODIMP CDVDOutputPin::QueryPreferredFormat(GUID* format) { return filter_->QueryPreferredFormat(format); }
STDMETHODIMP CDVDOutputPin::GetTimeFormat(GUID* format) { return filter_->GetTimeFormat(format); }
STDMETHODIMP CDVDOutputPin::IsUsingTimeFormat(const GUID* format) { return filter_->IsUsingTimeFormat(format); }
STDMETHODIMP CDVDOutputPin::SetTimeFormat(const GUID* format) { return filter_->SetTimeFormat(format); }
STDMETHODIMP CDVDOutputPin::GetDuration(LONGLONG* duration) { return filter_->GetDuration(duration); }
STDMETHODIMP CDVDOutputPin::GetStopPosition(LONGLONG* stop) { return filter_->GetStopPosition(stop); }
STDMETHODIMP CDVDOutputPin::GetCurrentPosition(LONGLONG* current) { return filter_->GetCurrentPosition(current); }
STDMETHODIMP CDVDOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                              const GUID* sourceFormat) {
  return filter_->ConvertTimeFormat(target, targetFormat, source, sourceFormat);
}
// The one seeking call that passes the pin's index, so the filter can tell which pin asked.
// BreakConnect makes it forget the seeking pin.
STDMETHODIMP CDVDOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  return filter_->SetPositions(index_, current, currentFlags, stop, stopFlags);
}
STDMETHODIMP CDVDOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
  return filter_->GetPositions(current, stop);
}
STDMETHODIMP CDVDOutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  return filter_->GetAvailable(earliest, latest);
}
STDMETHODIMP CDVDOutputPin::SetRate(double rate) { return filter_->SetRate(rate); }
STDMETHODIMP CDVDOutputPin::GetRate(double* rate) { return filter_->GetRate(rate); }
STDMETHODIMP CDVDOutputPin::GetPreroll(LONGLONG* preroll) { return filter_->GetPreroll(preroll); }
