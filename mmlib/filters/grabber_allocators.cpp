// The copy allocator, the allocator wrapper and the sample wrapper of the sample grabber.
#include "filters/grabber_allocators.h"

#include <cstddef>
#include <cstring>

namespace {

// Releases on scope exit.
template <class T>
struct Held {
  // Meant for one use: out() exposes the bare slot, and filling it a second time would lose the
  // first reference.
  T* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
  T** out() { return &p; }
};

// An interface pointer a wrapper holds, read and replaced under its lock.
template <class T>
HRESULT GetHeld(CCritSec& lock, T* held, T** out) {
  // The reference is taken under the lock, so a SetHeld on another thread can't release the object
  // between the read and the AddRef.
  if (!out) return E_POINTER;
  CAutoLock guard(&lock);
  *out = held;
  if (held) held->AddRef();
  return S_OK;
}
template <class T>
HRESULT SetHeld(CCritSec& lock, T*& held, T* value) {
  CAutoLock guard(&lock);
  // The new value is referenced before the old one is released, so setting the same object again
  // can't destroy it. A null value just empties the slot.
  if (value) value->AddRef();
  if (held) held->Release();
  held = value;
  return S_OK;
}

// ---- the sample handed upstream ----

class CMediaSampleWrapper final : public IMediaSample2, public IzrmmMediaSampleWrapper {
 public:
  // Stands in for a downstream sample. With a callback, the upstream filter works on a
  // copy-allocator buffer (main_) while the real sample waits in downstream_; without one, main_
  // is the real sample itself. The creator owns the first reference.
  explicit CMediaSampleWrapper(IzrmmMemCopyAllocator* callback) : callback_(callback) {
    if (callback_) callback_->AddRef();
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Both bases bring their own IUnknown. Going through IMediaSample2 each time gives one fixed
    // pointer, which COM needs to tell whether two interfaces belong to the same object.
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
      *ppv = static_cast<IMediaSample*>(static_cast<IMediaSample2*>(this));
    } else if (riid == IID_IMediaSample2) {
      CAutoLock lock(&lock_);
      // IMediaSample2 is offered only while the main sample has it too, since its methods are
      // passed on to that sample.
      if (!main2_) return E_NOINTERFACE;
      *ppv = static_cast<IMediaSample2*>(this);
    } else if (riid == IID_IzrmmMediaSampleWrapper) {
      *ppv = static_cast<IzrmmMediaSampleWrapper*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }

  // IzrmmMediaSampleWrapper
  STDMETHODIMP GetMainSample(IMediaSample** sample) override { return Hand(main_, sample); }
  // Null empties the wrapper. Everything that can fail is done before Clear, so after an error the
  // former samples are still in place.
  STDMETHODIMP SetSample(IMediaSample* sample) override {
    CAutoLock lock(&lock_);
    IMediaSample* main = nullptr;
    IMediaSample* downstream = nullptr;
    if (sample && callback_) {
      // FALSE copies the properties but not the bytes: the upstream filter is about to fill the
      // buffer. The data goes the other way in GetDownstreamSample.
      HRESULT hr = callback_->CreateCopy(sample, &main, FALSE);
      if (FAILED(hr)) return hr;
      downstream = sample;
      downstream->AddRef();
    } else if (sample) {
      main = sample;
      main->AddRef();
    }
    // The new references are already taken, so passing the sample that is held now doesn't free
    // it.
    Clear();
    main_ = main;
    downstream_ = downstream;
    // If the main sample lacks the interface, main2_ stays null; GetProperties and SetProperties
    // then return E_UNEXPECTED.
    if (main_) main_->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&main2_));
    return S_OK;
  }
  STDMETHODIMP CopyMainSample(IMediaSample** copy) override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    CAutoLock lock(&lock_);
    // With nothing to copy this is still S_OK with a null result, so callers must check the
    // pointer and not only the HRESULT.
    if (!callback_ || !main_) return S_OK;
    return callback_->CreateCopy(main_, copy, TRUE);
  }
  STDMETHODIMP GetDownstreamSample(IMediaSample** sample) override {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    CAutoLock lock(&lock_);
    // Without a callback the main sample is the downstream one and needs no copying. Hand takes
    // the lock again, which the same thread may do with a critical section.
    if (!callback_) return Hand(main_, sample);
    if (!downstream_ || !main_) return S_OK;
    // Brings what upstream wrote, both bytes and properties, into the downstream buffer. Each call
    // copies again, so it belongs after the upstream filter has finished with the sample.
    HRESULT hr = callback_->CopySample(main_, downstream_, TRUE);
    if (FAILED(hr)) return hr;
    *sample = downstream_;
    downstream_->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetCopyCallback(IzrmmMemCopyAllocator** callback) override {
    return GetHeld(lock_, callback_, callback);
  }
  STDMETHODIMP SetCopyCallback(IzrmmMemCopyAllocator* callback) override {
    return SetHeld(lock_, callback_, callback);
  }

  // IMediaSample, on the main sample.
  STDMETHODIMP GetPointer(BYTE** p) override { return Main([&](IMediaSample* s) { return s->GetPointer(p); }); }
  STDMETHODIMP_(LONG) GetSize() override {
    CAutoLock lock(&lock_);
    // The return value is a plain length with no room for an error code, so a wrapper without a
    // sample reports 0.
    return main_ ? main_->GetSize() : 0;
  }
  STDMETHODIMP GetTime(REFERENCE_TIME* a, REFERENCE_TIME* b) override {
    return Main([&](IMediaSample* s) { return s->GetTime(a, b); });
  }
  STDMETHODIMP SetTime(REFERENCE_TIME* a, REFERENCE_TIME* b) override {
    return Main([&](IMediaSample* s) { return s->SetTime(a, b); });
  }
  STDMETHODIMP IsSyncPoint() override { return Main([&](IMediaSample* s) { return s->IsSyncPoint(); }); }
  STDMETHODIMP SetSyncPoint(BOOL v) override { return Main([&](IMediaSample* s) { return s->SetSyncPoint(v); }); }
  STDMETHODIMP IsPreroll() override { return Main([&](IMediaSample* s) { return s->IsPreroll(); }); }
  STDMETHODIMP SetPreroll(BOOL v) override { return Main([&](IMediaSample* s) { return s->SetPreroll(v); }); }
  STDMETHODIMP_(LONG) GetActualDataLength() override {
    CAutoLock lock(&lock_);
    return main_ ? main_->GetActualDataLength() : 0;
  }
  STDMETHODIMP SetActualDataLength(LONG n) override {
    return Main([&](IMediaSample* s) { return s->SetActualDataLength(n); });
  }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** t) override { return Main([&](IMediaSample* s) { return s->GetMediaType(t); }); }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* t) override { return Main([&](IMediaSample* s) { return s->SetMediaType(t); }); }
  STDMETHODIMP IsDiscontinuity() override { return Main([&](IMediaSample* s) { return s->IsDiscontinuity(); }); }
  STDMETHODIMP SetDiscontinuity(BOOL v) override {
    return Main([&](IMediaSample* s) { return s->SetDiscontinuity(v); });
  }
  STDMETHODIMP GetMediaTime(LONGLONG* a, LONGLONG* b) override {
    return Main([&](IMediaSample* s) { return s->GetMediaTime(a, b); });
  }
  STDMETHODIMP SetMediaTime(LONGLONG* a, LONGLONG* b) override {
    return Main([&](IMediaSample* s) { return s->SetMediaTime(a, b); });
  }
  // IMediaSample2, on the main sample's.
  STDMETHODIMP GetProperties(DWORD cb, BYTE* p) override {
    CAutoLock lock(&lock_);
    return main2_ ? main2_->GetProperties(cb, p) : E_UNEXPECTED;
  }
  STDMETHODIMP SetProperties(DWORD cb, const BYTE* p) override {
    CAutoLock lock(&lock_);
    return main2_ ? main2_->SetProperties(cb, p) : E_UNEXPECTED;
  }

 private:
  ~CMediaSampleWrapper() {
    Clear();
    if (callback_) callback_->Release();
  }
  // Takes no lock itself: SetSample calls it with the lock held, and the destructor runs when no
  // reference is left.
  void Clear() {
    if (main2_) main2_->Release();
    if (main_) main_->Release();
    if (downstream_) downstream_->Release();
    main2_ = nullptr;
    main_ = downstream_ = nullptr;
  }
  // Runs the call with the lock held, so SetSample can't release the main sample in the middle of
  // it.
  template <class F>
  HRESULT Main(F f) {
    CAutoLock lock(&lock_);
    return main_ ? f(main_) : E_UNEXPECTED;
  }
  HRESULT Hand(IMediaSample* s, IMediaSample** out) {
    if (!out) return E_POINTER;
    CAutoLock lock(&lock_);
    *out = s;
    if (s) s->AddRef();
    return S_OK;
  }

  LONG refs_ = 1;
  CCritSec lock_;
  IMediaSample* main_ = nullptr;
  IMediaSample2* main2_ = nullptr;
  IMediaSample* downstream_ = nullptr;
  IzrmmMemCopyAllocator* callback_ = nullptr;
};

// ---- the allocator handed upstream ----

class CMemAllocatorWrapper final : public IMemAllocator, public IzrmmMemAllocatorWrapper {
 public:
  // Presents the downstream allocator to the upstream filter. Calls go through to inner_, while
  // GetBuffer also notes media types attached to samples and wraps the samples when a callback is
  // set.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IMemAllocator) *ppv = static_cast<IMemAllocator*>(this);
    else if (riid == IID_IzrmmMemAllocatorWrapper) *ppv = static_cast<IzrmmMemAllocatorWrapper*>(this);
    else return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return ULONG(n);
  }

  // IzrmmMemAllocatorWrapper
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override { return GetHeld(lock_, inner_, allocator); }
  STDMETHODIMP SetAllocator(IMemAllocator* allocator) override { return SetHeld(lock_, inner_, allocator); }
  // Hands the noted type over once: a second call gives S_FALSE and null until GetBuffer notes
  // another. The caller frees the result with DeleteMediaType. When the copy fails for lack of
  // memory, the note is kept for a later call.
  STDMETHODIMP GetNotedMediaType(AM_MEDIA_TYPE** type) override {
    if (!type) return E_POINTER;
    CAutoLock lock(&lock_);
    *type = nullptr;
    if (!noted_) return S_FALSE;
    *type = CreateMediaType(noted_);
    if (!*type) return E_OUTOFMEMORY;
    DeleteMediaType(noted_);
    noted_ = nullptr;
    return S_OK;
  }
  STDMETHODIMP GetCopyCallback(IzrmmMemCopyAllocator** callback) override {
    return GetHeld(lock_, callback_, callback);
  }
  STDMETHODIMP SetCopyCallback(IzrmmMemCopyAllocator* callback) override {
    return SetHeld(lock_, callback_, callback);
  }
  STDMETHODIMP IsWrapping(IMemAllocator* allocator) override {
    CAutoLock lock(&lock_);
    return allocator && allocator == inner_ ? S_OK : S_FALSE;
  }

  // IMemAllocator
  STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
    Held<IMemAllocator> inner;
    if (!Inner(inner.out())) return E_UNEXPECTED;
    HRESULT hr = inner.p->SetProperties(request, actual);
    // The caller is told the buffer count it asked for, whatever the inner allocator granted: a
    // request for 4 answered with 3 is reported as 4. Size and alignment stay as granted.
    if (SUCCEEDED(hr) && request && actual) actual->cBuffers = request->cBuffers;
    return hr;
  }
  STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* props) override {
    Held<IMemAllocator> inner;
    if (!Inner(inner.out())) return E_UNEXPECTED;
    return inner.p->GetProperties(props);
  }
  STDMETHODIMP Commit() override {
    Held<IMemAllocator> inner;
    if (!Inner(inner.out())) return E_UNEXPECTED;
    return inner.p->Commit();
  }
  STDMETHODIMP Decommit() override {
    Held<IMemAllocator> inner;
    if (!Inner(inner.out())) return E_UNEXPECTED;
    HRESULT hr = inner.p->Decommit();
    if (SUCCEEDED(hr)) {
      CAutoLock lock(&lock_);
      // A type noted before the decommit belongs to the streaming that just ended, so it must not
      // turn up in the next.
      if (noted_) DeleteMediaType(noted_);
      noted_ = nullptr;
    }
    return hr;
  }
  STDMETHODIMP GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) override {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    Held<IMemAllocator> inner;
    if (!Inner(inner.out())) return E_UNEXPECTED;
    IMediaSample* got = nullptr;
    // May block until a buffer is free, so it runs without lock_; other threads can still use the
    // wrapper meanwhile.
    HRESULT hr = inner.p->GetBuffer(&got, start, stop, flags);
    if (FAILED(hr)) return hr;
    IzrmmMemCopyAllocator* callback = nullptr;
    {
      CAutoLock lock(&lock_);
      AM_MEDIA_TYPE* type = nullptr;
      // A type on a fresh buffer is how a downstream filter asks for a format change. GetMediaType
      // returns an allocated copy, which noted_ takes over; an older note nobody fetched is
      // replaced.
      if (got->GetMediaType(&type) == S_OK && type) {
        if (noted_) DeleteMediaType(noted_);
        noted_ = type;
      }
      callback = callback_;
      // Referenced under the lock because it is used after the lock is released, when
      // SetCopyCallback may already have replaced it.
      if (callback) callback->AddRef();
    }
    if (!callback) {
      *sample = got;
      return hr;
    }
    auto* wrapper = new (std::nothrow) CMediaSampleWrapper(callback);
    // The wrapper's constructor took its own reference, so this one is given back whether or not
    // the allocation succeeded.
    callback->Release();
    if (!wrapper) {
      got->Release();
      return E_OUTOFMEMORY;
    }
    HRESULT set = wrapper->SetSample(got);
    got->Release();  // the wrapper holds it
    if (FAILED(set)) {
      // Drops the only reference, which deletes the wrapper and with it its hold on the callback.
      wrapper->Release();
      return set;
    }
    *sample = wrapper;
    return hr;
  }
  STDMETHODIMP ReleaseBuffer(IMediaSample* sample) override {
    Held<IMemAllocator> inner;
    if (!Inner(inner.out())) return E_UNEXPECTED;
    return inner.p->ReleaseBuffer(sample);
  }

 private:
  ~CMemAllocatorWrapper() {
    if (inner_) inner_->Release();
    if (callback_) callback_->Release();
    if (noted_) DeleteMediaType(noted_);
  }
  // Gives a referenced inner allocator, so the caller can use it outside the lock even if
  // SetAllocator swaps it meanwhile. False means that none is set.
  bool Inner(IMemAllocator** out) {
    CAutoLock lock(&lock_);
    *out = inner_;
    if (inner_) inner_->AddRef();
    return inner_ != nullptr;
  }

  LONG refs_ = 1;
  CCritSec lock_;
  IMemAllocator* inner_ = nullptr;
  IzrmmMemCopyAllocator* callback_ = nullptr;
  AM_MEDIA_TYPE* noted_ = nullptr;
};

}  // namespace

// ---- the copy allocator ----

STDMETHODIMP CCopyAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IzrmmMemCopyAllocator) return GetInterface(static_cast<IzrmmMemCopyAllocator*>(this), ppv);
  return CMemAllocator::NonDelegatingQueryInterface(riid, ppv);
}

// Copies properties, and the bytes when copyData is set. The length is the smallest of the
// source's data length, the source's size and the destination's size: 1000 bytes going into a
// buffer of 768 are cut to 768, and the call still succeeds.
STDMETHODIMP CCopyAllocator::CopySample(IMediaSample* source, IMediaSample* destination, BOOL copyData) {
  if (!source || !destination) return E_POINTER;
  LONG length = source->GetActualDataLength();
  if (length > source->GetSize()) length = source->GetSize();
  if (length > destination->GetSize()) length = destination->GetSize();
  if (length < 0) length = 0;
  Held<IMediaSample2> from, to;
  source->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(from.out()));
  destination->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(to.out()));
  // The short way needs IMediaSample2 on both sides; if either lacks it, the properties are copied
  // one by one below.
  if (from.p && to.p) {
    // Everything before the buffer pointer and size, in one go.
    AM_SAMPLE2_PROPERTIES props{};
    HRESULT hr = from.p->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props));
    if (FAILED(hr)) return hr;
    // The byte count tells SetProperties which fields to take. Stopping before pbBuffer keeps the
    // source's buffer address and size away from the destination, which has its own memory.
    props.cbData = offsetof(AM_SAMPLE2_PROPERTIES, pbBuffer);
    // The length read from the source may exceed the destination's buffer, so the clamped one
    // replaces it.
    props.lActual = length;
    hr = to.p->SetProperties(props.cbData, reinterpret_cast<const BYTE*>(&props));
    if (FAILED(hr)) return hr;
  } else {
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT t = source->GetTime(&start, &stop);
    // S_OK means both times are valid; another success code means a start without a stop; a
    // failure means no times, and they are cleared.
    if (t == S_OK) destination->SetTime(&start, &stop);
    else if (SUCCEEDED(t)) destination->SetTime(&start, nullptr);
    else destination->SetTime(nullptr, nullptr);
    destination->SetSyncPoint(source->IsSyncPoint() == S_OK);
    destination->SetDiscontinuity(source->IsDiscontinuity() == S_OK);
    destination->SetPreroll(source->IsPreroll() == S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    if (source->GetMediaType(&type) == S_OK && type) {
      destination->SetMediaType(type);
      DeleteMediaType(type);
    } else {
      // Buffers are reused, so a type left by an earlier sample must be removed or it would look
      // like a new format change.
      destination->SetMediaType(nullptr);
    }
  }
  // Media times are not part of AM_SAMPLE2_PROPERTIES, so both ways need this step.
  LONGLONG mstart = 0, mstop = 0;
  if (source->GetMediaTime(&mstart, &mstop) == S_OK) destination->SetMediaTime(&mstart, &mstop);
  else destination->SetMediaTime(nullptr, nullptr);
  HRESULT hr = destination->SetActualDataLength(length);
  if (FAILED(hr)) return hr;
  if (copyData && length > 0) {
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    if (FAILED(source->GetPointer(&src)) || FAILED(destination->GetPointer(&dst)) || !src || !dst) return E_POINTER;
    std::memcpy(dst, src, size_t(length));
  }
  return S_OK;
}

// Returns a buffer of this allocator, with one reference for the caller, that has room for the
// source's whole buffer and not just its present data. An upstream filter can thus fill it beyond
// the current length.
STDMETHODIMP CCopyAllocator::CreateCopy(IMediaSample* source, IMediaSample** copy, BOOL copyData) {
  if (!source || !copy) return E_POINTER;
  *copy = nullptr;
  LONG needed = source->GetSize();
  if (source->GetActualDataLength() > needed) needed = source->GetActualDataLength();
  // A source of size 0 still asks for one byte, so the allocator is not asked for empty buffers.
  if (needed < 1) needed = 1;
  {
    CAutoLock lock(&sizeLock_);
    ALLOCATOR_PROPERTIES now{};
    HRESULT hr = GetProperties(&now);
    if (FAILED(hr)) return hr;
    // Buffers grow but don't shrink: with 768 bytes now, a need of 1024 sets up six buffers of
    // 1024, and a later need of 768 uses those.
    if (now.cbBuffer < needed || now.cBuffers < 1) {
      // SetProperties refuses a committed allocator, so this comes first. It also refuses while
      // buffers are still out; that error goes back to the caller.
      Decommit();
      ALLOCATOR_PROPERTIES want{6, needed, 1, 0}, got{};
      hr = SetProperties(&want, &got);
      if (FAILED(hr)) return hr;
      if (got.cBuffers < want.cBuffers || got.cbBuffer < want.cbBuffer || got.cbAlign < want.cbAlign) return E_FAIL;
    }
    // Needed even without a resize, as GetBuffer fails on an allocator that is not committed.
    // Committing again does no harm.
    hr = Commit();
    if (FAILED(hr)) return hr;
  }
  IMediaSample* buffer = nullptr;
  // Waits while all buffers are out, so it is called after sizeLock_ is released.
  HRESULT hr = GetBuffer(&buffer, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  hr = CopySample(source, buffer, copyData);
  if (FAILED(hr)) {
    buffer->Release();
    return hr;
  }
  *copy = buffer;
  return S_OK;
}

// `inner` and `callback` may be null. Without an inner allocator the IMemAllocator calls return
// E_UNEXPECTED; without a callback the samples pass through unwrapped.
HRESULT CreateAllocatorWrapper(IMemAllocator* inner, IzrmmMemCopyAllocator* callback, IMemAllocator** wrapper) {
  if (!wrapper) return E_POINTER;
  *wrapper = nullptr;
  auto* w = new (std::nothrow) CMemAllocatorWrapper;
  if (!w) return E_OUTOFMEMORY;
  w->SetAllocator(inner);
  w->SetCopyCallback(callback);
  *wrapper = w;
  return S_OK;
}

// Removes one layer of wrapping. The result is null for a null argument or a wrapper with nothing
// inside; otherwise the caller must release it.
IMemAllocator* InnerAllocator(IMemAllocator* allocator) {
  if (!allocator) return nullptr;
  IzrmmMemAllocatorWrapper* w = nullptr;
  if (SUCCEEDED(allocator->QueryInterface(IID_IzrmmMemAllocatorWrapper, reinterpret_cast<void**>(&w))) && w) {
    IMemAllocator* inner = nullptr;
    w->GetAllocator(&inner);
    w->Release();
    return inner;
  }
  allocator->AddRef();
  return allocator;
}
