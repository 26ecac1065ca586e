// Infinite Pin Tee and Smart Tee.
#include "tee.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "dshow_server.h"

namespace zrtee {

// ---- input ----

TeeInput::TeeInput(Tee* tee, HRESULT* phr) : CBaseInputPin(NAME("Tee input"), tee, tee->filterLock(), phr, u"Input"), tee_(tee) {}

HRESULT TeeInput::CheckMediaType(const CMediaType* pmt) {
  // A new input type must suit every connected output.
  for (TeeOutput* o : tee_->outputs()) {
    IPin* peer = o->GetConnected();
    if (peer && peer->QueryAccept(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

// The base class stores the allocator first, then connected branch and capture outputs pass it on,
// because they send the very samples it makes. The preview copies into its own pool and is left
// out.
STDMETHODIMP TeeInput::NotifyAllocator(IMemAllocator* alloc, BOOL readOnly) {
  CAutoLock lock(m_pLock);
  HRESULT hr = CBaseInputPin::NotifyAllocator(alloc, readOnly);
  if (FAILED(hr)) return hr;
  for (TeeOutput* o : tee_->outputs())
    if (o->IsConnected() && o->role() != TeeOutput::Role::Preview) {
      hr = o->ShareAllocator(alloc);
      if (FAILED(hr)) return hr;
    }
  return S_OK;
}

STDMETHODIMP TeeInput::Receive(IMediaSample* sample) {
  // Held for the whole delivery, so that EndOfStream waits its turn and EndFlush can tell when the
  // delivery is over. The filter lock is not taken here, since a downstream Receive may block for
  // long.
  CAutoLock lock(&receiveLock_);
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  // Infinite tee: accepted while one output takes samples. Smart tee: the capture pin decides.
  HRESULT result = S_OK;
  bool anyTaken = false, anyTried = false;
  for (TeeOutput* o : tee_->outputs()) {
    if (!o->IsConnected()) continue;
    HRESULT r = o->Send(sample);
    // A dropped preview sample must not stop the source, so its result is not counted. Example:
    // branches answering S_FALSE and S_OK give S_OK, while S_FALSE and then E_FAIL give E_FAIL,
    // the last refusal. With no output tried, the sample counts as taken.
    if (o->role() == TeeOutput::Role::Preview) continue;
    anyTried = true;
    if (r == S_OK) anyTaken = true;
    else result = r;
  }
  return (!anyTried || anyTaken) ? S_OK : result;
}

STDMETHODIMP TeeInput::EndOfStream() {
  CAutoLock lock(&receiveLock_);
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  for (TeeOutput* o : tee_->outputs())
    if (o->IsConnected()) o->SendEndOfStream();
  return S_OK;
}

// Takes no receiveLock_: a Receive blocked downstream may hold it, and this flush is what frees
// it. The base class marks the input as flushing first, so new samples are refused before the
// outputs are told.
STDMETHODIMP TeeInput::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (FAILED(hr)) return hr;
  for (TeeOutput* o : tee_->outputs())
    if (o->IsConnected()) o->SendBeginFlush();
  return S_OK;
}

STDMETHODIMP TeeInput::EndFlush() {
  {
    // Waits for a Receive in progress to leave.
    CAutoLock lock(&receiveLock_);
  }
  // The outputs end their flush before the base class clears the input's flushing state, so no new
  // sample reaches a peer that is still flushing.
  for (TeeOutput* o : tee_->outputs())
    if (o->IsConnected()) o->SendEndFlush();
  return CBaseInputPin::EndFlush();
}

STDMETHODIMP TeeInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBasePin::NewSegment(start, stop, rate);
  for (TeeOutput* o : tee_->outputs())
    if (o->IsConnected()) o->SendNewSegment(start, stop, rate);
  return S_OK;
}

// ---- outputs ----

TeeOutput::TeeOutput(Tee* tee, Role role, LPCWSTR name, HRESULT* phr)
    : CBaseOutputPin(NAME("Tee output"), tee, tee->filterLock(), phr, name), tee_(tee), role_(role) {}

TeeOutput::~TeeOutput() { delete queue_; }

STDMETHODIMP_(ULONG) TeeOutput::NonDelegatingRelease() {
  // Both pointers are read before the count drops, since PruneFreeOutputs may delete this pin. The
  // filter is released last because that may destroy the tee itself.
  CBaseFilter* filter = m_pFilter;
  Tee* tee = tee_;
  // The last reference to a free spare output of the infinite tee removes it.
  if (InterlockedDecrement(&m_cRef) == 0 && !tee->smart()) tee->PruneFreeOutputs();  // may delete this
  return filter->Release();
}

HRESULT TeeOutput::CheckMediaType(const CMediaType* pmt) {
  TeeInput* in = tee_->input();
  if (!in->IsConnected()) return VFW_E_NOT_CONNECTED;
  return *pmt == in->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT TeeOutput::GetMediaType(int position, CMediaType* pmt) {
  TeeInput* in = tee_->input();
  if (position < 0) return E_INVALIDARG;
  if (!in->IsConnected()) return VFW_E_NOT_CONNECTED;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *pmt = in->CurrentMediaType();
  return S_OK;
}

HRESULT TeeOutput::DecideAllocator(IMemInputPin* pin, IMemAllocator** alloc) {
  if (role_ == Role::Preview) return CBaseOutputPin::DecideAllocator(pin, alloc);
  // The same samples go to every output: downstream gets the input's allocator, read-only.
  *alloc = nullptr;
  IMemAllocator* shared = tee_->input()->PeekAllocator();
  if (!shared) return VFW_E_NO_ALLOCATOR;
  HRESULT hr = pin->NotifyAllocator(shared, TRUE);
  if (FAILED(hr)) return hr;
  // This reference is the one kept in m_pAllocator; BreakConnect or ShareAllocator releases it.
  shared->AddRef();
  *alloc = shared;
  return S_OK;
}

HRESULT TeeOutput::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) {
  // The preview pool: as large as the input's buffers, and no more of them than the input has.
  ALLOCATOR_PROPERTIES in{};
  if (IMemAllocator* a = tee_->input()->PeekAllocator()) a->GetProperties(&in);
  ALLOCATOR_PROPERTIES want = *props, actual{};
  // Each value is the largest of the peer's wish, the input's value and 1. Example: a peer asking
  // for 2 buffers of 1000 bytes and an input with 4 of 600 (sample size 600) give 4 of 1000.
  want.cBuffers = std::max<LONG>({props->cBuffers, in.cBuffers, 1});
  want.cbBuffer = std::max<LONG>({props->cbBuffer, in.cbBuffer, LONG(tee_->input()->CurrentMediaType().GetSampleSize()), 1});
  want.cbAlign = std::max<LONG>(props->cbAlign, 1);
  HRESULT hr = alloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= want.cbBuffer ? S_OK : E_FAIL;
}

HRESULT TeeOutput::CompleteConnect(IPin* receivePin) {
  HRESULT hr = CBaseOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  // This pin already counts as connected here, so a new output is added if it was the last free
  // one. The smart tee keeps its two fixed outputs.
  if (!tee_->smart()) tee_->EnsureFreeOutput();
  return S_OK;
}

HRESULT TeeOutput::BreakConnect() {
  if (role_ != Role::Preview && m_pAllocator) {
    // The shared allocator belongs upstream: released, never decommitted here.
    m_pAllocator->Release();
    // With a null pointer here, the base class skips its own decommit and release.
    m_pAllocator = nullptr;
  }
  return CBaseOutputPin::BreakConnect();
}

HRESULT TeeOutput::Active() {
  if (role_ != Role::Preview) return S_OK;  // the upstream pin commits the shared allocator
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  CAutoLock lock(&queueLock_);
  if (!queue_ && GetConnected()) {
    hr = S_OK;
    queue_ = new COutputQueue(GetConnected(), &hr, FALSE, TRUE);
    if (FAILED(hr)) {
      delete queue_;
      queue_ = nullptr;
      return hr;
    }
  }
  return S_OK;
}

HRESULT TeeOutput::Inactive() {
  if (role_ != Role::Preview) return S_OK;
  // The pool is decommitted first, so Send gets no more buffers. Deleting the queue under
  // queueLock_ then ends its thread while no Send can be using it.
  HRESULT hr = CBaseOutputPin::Inactive();
  CAutoLock lock(&queueLock_);
  delete queue_;
  queue_ = nullptr;
  return hr;
}

// Branch and capture outputs hand on the same sample and may block in the peer. The preview holds
// queueLock_ throughout, so that Inactive cannot delete the queue midway; without a queue the
// sample is passed over with S_OK.
HRESULT TeeOutput::Send(IMediaSample* sample) {
  if (role_ != Role::Preview) return Deliver(sample);
  CAutoLock lock(&queueLock_);
  if (!queue_) return S_OK;
  IMediaSample* out = nullptr;
  // Never waits: with the whole preview pool downstream, the sample is dropped.
  if (FAILED(GetDeliveryBuffer(&out, nullptr, nullptr, AM_GBF_NOWAIT)) || !out) {
    InterlockedIncrement(&dropped_);
    return S_FALSE;
  }
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  sample->GetPointer(&src);
  out->GetPointer(&dst);
  // A sample larger than the pool's buffer is cut: of 1200 bytes, a 1000-byte buffer takes 1000.
  LONG n = std::min(sample->GetActualDataLength(), out->GetSize());
  if (n > 0 && src && dst) std::memcpy(dst, src, size_t(n));
  out->SetActualDataLength(std::max<LONG>(n, 0));
  out->SetTime(nullptr, nullptr);
  out->SetMediaTime(nullptr, nullptr);
  out->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  out->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  out->SetPreroll(FALSE);
  AM_MEDIA_TYPE* mt = nullptr;
  // A type change travels with the sample, so the copy must carry it too. GetMediaType hands out
  // an allocated type, which is freed here.
  if (sample->GetMediaType(&mt) == S_OK && mt) {
    out->SetMediaType(mt);
    DeleteMediaType(mt);
  }
  return queue_->Receive(out);  // takes our reference
}

// Uses the queue so that end of stream stays behind the samples waiting there; without one it goes
// straight to the peer. The flush and segment methods below choose the same way.
void TeeOutput::SendEndOfStream() {
  if (role_ == Role::Preview) {
    CAutoLock lock(&queueLock_);
    if (queue_) {
      queue_->EOS();
      return;
    }
  }
  DeliverEndOfStream();
}

void TeeOutput::SendBeginFlush() {
  if (role_ == Role::Preview) {
    CAutoLock lock(&queueLock_);
    if (queue_) {
      queue_->BeginFlush();
      return;
    }
  }
  DeliverBeginFlush();
}

void TeeOutput::SendEndFlush() {
  if (role_ == Role::Preview) {
    CAutoLock lock(&queueLock_);
    if (queue_) {
      queue_->EndFlush();
      return;
    }
  }
  DeliverEndFlush();
}

void TeeOutput::SendNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  if (role_ == Role::Preview) {
    CAutoLock lock(&queueLock_);
    if (queue_) {
      queue_->NewSegment(start, stop, rate);
      return;
    }
  }
  DeliverNewSegment(start, stop, rate);
}

// The new allocator is stored only after the peer has taken it, so a refusal leaves the previous
// one in place.
HRESULT TeeOutput::ShareAllocator(IMemAllocator* alloc) {
  if (!m_pInputPin || alloc == m_pAllocator) return S_OK;
  HRESULT hr = m_pInputPin->NotifyAllocator(alloc, TRUE);
  if (FAILED(hr)) return hr;
  alloc->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = alloc;
  return S_OK;
}

// ---- filter ----

Tee::Tee(bool smart, HRESULT* phr)
    : CBaseFilter(smart ? NAME("Smart Tee") : NAME("Infinite Pin Tee"), nullptr, &lock_,
                  smart ? CLSID_SmartTee : CLSID_InfTee),
      smart_(smart) {
  // The tee owns its pins by plain pointer and deletes them itself. Capture is added first, so it
  // is GetPin(1) and gets each sample before the preview copy is made.
  input_ = new TeeInput(this, phr);
  if (smart) {
    outputs_.push_back(new TeeOutput(this, TeeOutput::Role::Capture, u"Capture", phr));
    outputs_.push_back(new TeeOutput(this, TeeOutput::Role::Preview, u"Preview", phr));
  } else {
    EnsureFreeOutput();
  }
}

Tee::~Tee() {
  // Makes PruneFreeOutputs return at once, should deleting a pin release another one while
  // outputs_ is being walked.
  destroying_ = true;
  for (TeeOutput* o : outputs_) delete o;
  outputs_.clear();
  delete input_;
}

int Tee::GetPinCount() {
  CAutoLock lock(&lock_);
  return 1 + int(outputs_.size());
}

CBasePin* Tee::GetPin(int n) {
  CAutoLock lock(&lock_);
  if (n == 0) return input_;
  if (n < 0 || size_t(n) > outputs_.size()) return nullptr;
  return outputs_[size_t(n - 1)];
}

STDMETHODIMP Tee::Stop() {
  HRESULT hr = CBaseFilter::Stop();
  // Prunes asked for while the filter ran did nothing; m_State is stopped now, so they are made up
  // for here.
  if (!smart_) PruneFreeOutputs();
  return hr;
}

void Tee::EnsureFreeOutput() {
  CAutoLock lock(&lock_);
  for (TeeOutput* o : outputs_)
    if (!o->IsConnected()) return;
  // Numbers are not reused: after Output1 and Output2 comes Output3, even if Output1 is gone. The
  // name is plain ASCII, so each char widens directly to UTF-16.
  std::string n = "Output" + std::to_string(nextNumber_++);
  std::u16string name(n.begin(), n.end());
  HRESULT hr = S_OK;
  outputs_.push_back(new TeeOutput(this, TeeOutput::Role::Branch, name.c_str(), &hr));
  IncrementPinVersion();
}

void Tee::PruneFreeOutputs() {
  CAutoLock lock(&lock_);
  // The streaming thread walks the outputs: they change only while stopped.
  if (destroying_ || m_State != State_Stopped) return;
  TeeOutput* keep = nullptr;
  for (TeeOutput* o : outputs_)
    if (!o->IsConnected()) keep = o;  // the last free output stays
  bool changed = false;
  for (auto it = outputs_.begin(); it != outputs_.end();) {
    TeeOutput* o = *it;
    // Example: with Output1 and Output3 free and unheld and Output2 connected, keep is Output3 and
    // Output1 is deleted. A free pin that is still referenced stays until a later prune.
    if (o != keep && !o->IsConnected() && o->refs() == 0) {
      it = outputs_.erase(it);
      delete o;
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) IncrementPinVersion();
}

namespace {

HRESULT Create(bool smart, IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  HRESULT hr = S_OK;
  Tee* tee = new (std::nothrow) Tee(smart, &hr);
  if (!tee) return E_OUTOFMEMORY;
  // The object starts with a count of 0. This reference keeps it alive through the query, and the
  // release below destroys it if the constructor or the query failed.
  tee->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = tee->NonDelegatingQueryInterface(riid, ppv);
  tee->NonDelegatingRelease();
  return hr;
}

// Made by class when wanted, never by intelligent connect.
const zrdshow::SystemClass g_infTee(CLSID_InfTee, u"Infinite Pin Tee Filter", CreateInfTee, MERIT_DO_NOT_USE,
                                    zrdshow::AnyInAnyOutPins);
const zrdshow::SystemClass g_smartTee(CLSID_SmartTee, u"Smart Tee", CreateSmartTee, MERIT_DO_NOT_USE,
                                      zrdshow::AnyInAnyOutPins);

}  // namespace

HRESULT CreateInfTee(IUnknown* outer, REFIID riid, void** ppv) { return Create(false, outer, riid, ppv); }
HRESULT CreateSmartTee(IUnknown* outer, REFIID riid, void** ppv) { return Create(true, outer, riid, ppv); }

}  // namespace zrtee
