// CSampleGrabberFilter: passes video on unchanged and keeps a copy of the latest frame that the
// downstream filter accepted, for the application to read at any time. The upstream filter
// writes into copy-allocator buffers handed out through a wrapper of the downstream allocator,
// so that keeping a frame never holds up a downstream buffer.
#include <dvdmedia.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "filters/convert_filters.h"
#include "filters/dest_filters.h"
#include "filters/grabber_allocators.h"

namespace {

// Carries each frame from the input pin to Grab, which bypasses the base filter's own Receive.
// Grab stores a copy in pending_, delivers the frame and moves pending_ to current_ once delivery
// returned S_OK; GetCurrentSample hands out current_ or waits on frameEvent_. lock_ guards both
// samples and is not held during delivery. The pins work together on allocators: GetAllocator and
// NotifyAllocator of the input and DecideAllocator of the output aim at one allocator shared by
// both sides, since Grab has to copy each frame once more when they differ.
constexpr DWORD kEveryFrame = 0xFFFFFFFF;

// The bitmap header of a VIDEOINFOHEADER or VIDEOINFOHEADER2 type, when its block holds one.
const BITMAPINFOHEADER* BitmapHeader(const CMediaType& mt) {
  if (!mt.Format()) return nullptr;
  if (*mt.FormatType() == FORMAT_VideoInfo && mt.FormatLength() >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
  if (*mt.FormatType() == FORMAT_VideoInfo2 && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format())->bmiHeader;
  return nullptr;
}

// |height| x stride of the picture; 0 when the header's numbers make no sensible buffer size.
LONGLONG PictureBytes(const BITMAPINFOHEADER& h) {
  // LONGLONG keeps the negation of the smallest LONG from overflowing. Lines are padded to 4
  // bytes: 10 pixels of 24 bits give (240 + 31) / 32 * 4 = 32 bytes, and a height of -4 then makes
  // 128.
  const LONGLONG width = h.biWidth, height = h.biHeight < 0 ? -LONGLONG(h.biHeight) : LONGLONG(h.biHeight);
  const LONGLONG stride = (LONGLONG(h.biBitCount) * width + 31) / 32 * 4;
  // The division tests that height * stride stays within a LONG, to which DecideBufferSize casts
  // the result. A height of 0 passes and gives 0 bytes.
  if (width < 0 || stride <= 0 || stride > 0x7FFFFFFF || height > 0x7FFFFFFF / stride) return 0;
  return height * stride;
}

class CSampleGrabberFilter;

class CSampleGrabberInputPin : public CTransInPlaceInputPin, public CNoMixerPinConfig, public IPinConnection {
 public:
  CSampleGrabberInputPin(const TCHAR* object, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR name)
      : CTransInPlaceInputPin(object, filter, phr, name) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetAllocator(IMemAllocator** allocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  STDMETHODIMP Receive(IMediaSample* sample) override;
  STDMETHODIMP EndOfStream() override;
  HRESULT CheckMediaType(const CMediaType* mt) override;

  // IPinConnection
  STDMETHODIMP DynamicQueryAccept(const AM_MEDIA_TYPE* pmt) override { return QueryAccept(pmt); }
  STDMETHODIMP NotifyEndOfStream(HANDLE event) override {
    endEvent_ = event;  // borrowed from the caller
    return S_OK;
  }
  STDMETHODIMP IsEndPin() override { return E_NOTIMPL; }
  STDMETHODIMP DynamicDisconnect() override { return Disconnect(); }

 private:
  CSampleGrabberFilter* Grabber() const;
  std::atomic<HANDLE> endEvent_{nullptr};  // read on the streaming thread, which takes no filter lock
};

class CSampleGrabberOutputPin : public CTransInPlaceOutputPin {
 public:
  CSampleGrabberOutputPin(const TCHAR* object, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR name)
      : CTransInPlaceOutputPin(object, filter, phr, name) {}
  HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAlloc) override;
  // Takes `allocator` (a reference of its own) as the pin's allocator.
  void Adopt(IMemAllocator* allocator) {
    // AddRef comes before Release because both pointers may name the same object, which could
    // otherwise be destroyed in between.
    if (allocator) allocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = allocator;
  }
  IMemAllocator* PeekAllocator() const { return m_pAllocator; }
  // After a type change while streaming: decide the buffers again on the allocator in use.
  HRESULT Renegotiate() {
    if (!m_pInputPin || !m_pAllocator) return VFW_E_NOT_CONNECTED;
    ALLOCATOR_PROPERTIES props{};
    m_pInputPin->GetAllocatorRequirements(&props);
    if (props.cbAlign == 0) props.cbAlign = 1;
    // An allocator refuses new properties while committed, so it is decommitted, resized and
    // committed again. Downstream is then told of the inner allocator, not of the wrapper.
    HRESULT hr = m_pAllocator->Decommit();
    if (SUCCEEDED(hr)) hr = DecideBufferSize(m_pAllocator, &props);
    if (SUCCEEDED(hr)) hr = m_pAllocator->Commit();
    if (SUCCEEDED(hr)) {
      IMemAllocator* inner = InnerAllocator(m_pAllocator);
      hr = m_pInputPin->NotifyAllocator(inner, FALSE);
      if (inner) inner->Release();
    }
    return hr;
  }
};

class CSampleGrabberFilter : public CTransInPlaceFilter,
                             public IzrmmSampleGrabber,
                             public CNoVMRFilterConfig,
                             public CFilterInfoImpl {
 public:
  CSampleGrabberFilter(LPUNKNOWN outer, HRESULT* phr, bool planar = false)
      : CTransInPlaceFilter(NAME("Sample grabber"), outer, CLSID_zrmmSampleGrabberFilter, phr, false),
        CFilterInfoImpl(u"ZRMM Sample Grabber"),
        frameEvent_(FALSE, phr),
        planar_(planar) {
    HRESULT hr = S_OK;
    auto* copies = new (std::nothrow) CCopyAllocator(nullptr, &hr);
    if (!copies) {
      if (phr) *phr = E_OUTOFMEMORY;
      return;
    }
    // CUnknown objects start with a count of zero; this reference is the filter's own and ends in
    // the destructor. On failure copies_ stays null, which the destructor checks for.
    copies->NonDelegatingAddRef();
    if (FAILED(hr)) {
      copies->NonDelegatingRelease();
      if (phr) *phr = hr;
      return;
    }
    copies_ = copies;
  }
  ~CSampleGrabberFilter() override {
    // The kept frames go back before copies_ is decommitted, as their buffers may belong to it.
    if (pending_) pending_->Release();
    if (current_) current_->Release();
    seeking_.reset();
    if (copies_) {
      copies_->Decommit();
      copies_->NonDelegatingRelease();
    }
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
      CAutoLock lock(&m_csFilter);
      return QuerySeekingPassThrough(seeking_, GetOwner(), GetPin(0), riid, ppv);
    }
    if (riid == IID_IzrmmSampleGrabber) return GetInterface(static_cast<IzrmmSampleGrabber*>(this), ppv);
    if (riid == IID_IzrmmFilterInfo) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    if (riid == IID_IVMRFilterConfig) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  CBasePin* GetPin(int n) override {
    return PinOfPair<CSampleGrabberInputPin, CSampleGrabberOutputPin>(n, static_cast<CTransInPlaceFilter*>(this),
                                                                      NAME("Grabber input"), u"XForm In",
                                                                      NAME("Grabber output"), u"XForm Out");
  }

  // Required by the base class. Frames do not come through here, since the input pin calls Grab
  // instead of the filter's Receive.
  HRESULT Transform(IMediaSample*) override { return S_OK; }

  HRESULT CheckInputType(const CMediaType* mt) override {
    if (!mt || *mt->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
    const GUID& s = *mt->Subtype();
    const bool planar = s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_YV12;
    if (s != MEDIASUBTYPE_RGB32 && s != MEDIASUBTYPE_RGB24 && s != MEDIASUBTYPE_RGB565 && s != MEDIASUBTYPE_RGB555 &&
        s != MEDIASUBTYPE_RGB8 && s != MEDIASUBTYPE_YUY2 && !(planar_ && planar))
      return VFW_E_TYPE_NOT_ACCEPTED;
    // the picture size decides the buffers: the block must hold a usable bitmap header
    const BITMAPINFOHEADER* h = BitmapHeader(*mt);
    // A height of 0 is let through although its size is 0; DecideBufferSize then asks for one
    // byte.
    if (!h || h->biWidth <= 0 || (h->biHeight != 0 && PictureBytes(*h) == 0)) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
  }

  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    if (!alloc || !props) return E_POINTER;
    const BITMAPINFOHEADER* h = m_pOutput ? BitmapHeader(m_pOutput->CurrentMediaType()) : nullptr;
    LONGLONG bytes = h ? PictureBytes(*h) : 0;
    ALLOCATOR_PROPERTIES want{1, LONG(bytes > 0 ? bytes : 1), 1, 0}, got{};
    // The upstream filter may already have sized this allocator through the wrapper, and may hold
    // some of its buffers (a synchroniser keeps a frame back): never take buffers away from it,
    // nor give downstream fewer than it asks for.
    ALLOCATOR_PROPERTIES now{};
    if (SUCCEEDED(alloc->GetProperties(&now)) && now.cBuffers > want.cBuffers) want.cBuffers = now.cBuffers;
    if (props->cBuffers > want.cBuffers) want.cBuffers = props->cBuffers;
    HRESULT hr = alloc->SetProperties(&want, &got);
    if (FAILED(hr)) return hr;
    if (got.cBuffers < want.cBuffers || got.cbBuffer < want.cbBuffer || got.cbAlign < want.cbAlign) return E_FAIL;
    return S_OK;
  }

  HRESULT StartStreaming() override {
    CAutoLock lock(&lock_);
    // Frames of the previous run are dropped here and not in StopStreaming, so the last one can
    // still be read while stopped.
    Drop(pending_);
    Drop(current_);
    return S_OK;
  }

  HRESULT StopStreaming() override {
    CAutoLock lock(&lock_);
    // Wakes a reader blocked in GetCurrentSample; it finds no frame and gets VFW_E_TIMEOUT without
    // waiting out its time.
    if (waiting_) {
      waiting_ = false;
      frameEvent_.Set();
    }
    return S_OK;
  }

  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) override {
    if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
    if (dir == PINDIR_OUTPUT) {
      // An in-place filter needs one type on both sides, so a newly connected output makes the
      // input reconnect with the output's type.
      if (m_pInput->IsConnected()) return ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
      return S_OK;
    }
    HRESULT hr = S_OK;
    if (m_pOutput && m_pOutput->IsConnected() && !TypesMatch()) {
      const CMediaType& type = m_pInput->CurrentMediaType();
      // When stopped, the graph can redo the output connection. Otherwise the downstream pin is
      // offered the new type on the live connection, then the output pin takes it, and Renegotiate
      // comes last because DecideBufferSize computes the size from the output pin's type.
      if (m_State == State_Stopped) {
        hr = ReconnectPin(m_pOutput, &type);
      } else {
        // the type change goes downstream at once
        hr = m_pOutput->GetConnected()->ReceiveConnection(m_pOutput, &type);
        if (SUCCEEDED(hr)) hr = m_pOutput->SetMediaType(&type);
        if (SUCCEEDED(hr)) hr = static_cast<CSampleGrabberOutputPin*>(m_pOutput)->Renegotiate();
      }
    }
    (void)receivePin;
    if (SUCCEEDED(hr)) {
      CAutoLock lock(&lock_);
      currentType_ = m_pInput->CurrentMediaType();
    }
    return hr;
  }

  // The streaming path, on the upstream thread without the receive lock.
  HRESULT Grab(IMediaSample* sample);

  bool OutputConnected() const { return m_pOutput && m_pOutput->IsConnected(); }
  CSampleGrabberOutputPin* Output() const { return static_cast<CSampleGrabberOutputPin*>(m_pOutput); }
  IMemAllocator* InputAllocator() const { return InputPin()->PeekAllocator(); }
  bool Planar() const { return planar_; }
  IzrmmMemCopyAllocator* CopyCallback() const { return copies_; }
  CCritSec* FilterLock() { return &m_csFilter; }

  // IzrmmSampleGrabber
  STDMETHODIMP GetCurrentSample(DWORD timeout, IMediaSample** sample) override {
    if (!sample) return E_POINTER;
    *sample = nullptr;
    {
      CAutoLock lock(&lock_);
      // A frame already kept is returned at once and stays current_, so repeated calls can give
      // the same one. The caller owns a reference and has to release it.
      if (current_) return Hand(sample);
      waiting_ = true;
    }
    // The wait happens without lock_, which Grab needs to store the frame and set the event. The
    // outcome is then read from current_, not from the wait.
    frameEvent_.Wait(timeout);
    CAutoLock lock(&lock_);
    waiting_ = false;
    return current_ ? Hand(sample) : VFW_E_TIMEOUT;
  }
  STDMETHODIMP SetGrabTime(DWORD ms) override {
    CAutoLock lock(&lock_);
    grabTime_ = ms;
    return S_OK;
  }
  STDMETHODIMP GetGrabTime(DWORD* ms) override {
    if (!ms) return E_POINTER;
    CAutoLock lock(&lock_);
    *ms = grabTime_;
    return S_OK;
  }

 private:
  static void Drop(IMediaSample*& s) {
    if (s) s->Release();
    s = nullptr;
  }
  HRESULT Hand(IMediaSample** sample) {
    current_->AddRef();
    *sample = current_;
    return S_OK;
  }

  CCritSec lock_;  // the samples, the current type, the waiting flag and the grab time
  CMediaType currentType_;
  IMediaSample* pending_ = nullptr;
  IMediaSample* current_ = nullptr;
  bool waiting_ = false;
  CAMEvent frameEvent_;
  const bool planar_;  // 4:2:0 planar frames taken too
  DWORD grabTime_ = kEveryFrame;
  CCopyAllocator* copies_ = nullptr;
  std::unique_ptr<CPosPassThru> seeking_;
};

HRESULT CSampleGrabberFilter::Grab(IMediaSample* sample) {
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(sample);
  IMediaSample* working = sample;
  IMediaSample* copied = nullptr;
  // When the pins ended up with different allocators, Copy moves the frame into a buffer of the
  // output's allocator. That reference is released after delivery.
  if (UsingDifferentAllocators()) {
    copied = Copy(sample);
    if (!copied) return E_UNEXPECTED;
    working = copied;
  }
  bool keep = false;
  {
    CAutoLock lock(&lock_);
    IzrmmMemAllocatorWrapper* wrapper = nullptr;
    IMemAllocator* in = InputPin()->PeekAllocator();
    // Two sources can bring a new type: the allocator wrapper and the sample itself. The sample is
    // read second and wins. Assigning to a CMediaType copies the format block, so the returned
    // structures still have to be freed here.
    if (in && SUCCEEDED(in->QueryInterface(IID_IzrmmMemAllocatorWrapper, reinterpret_cast<void**>(&wrapper)))) {
      AM_MEDIA_TYPE* noted = nullptr;
      if (wrapper->GetNotedMediaType(&noted) == S_OK && noted) {
        currentType_ = *noted;
        DeleteMediaType(noted);
      }
      wrapper->Release();
    }
    AM_MEDIA_TYPE* carried = nullptr;
    if (working->GetMediaType(&carried) == S_OK && carried) {
      currentType_ = *carried;
      DeleteMediaType(carried);
    }
    // Frames without times count as early ones.
    REFERENCE_TIME start = 0, stop = 0;
    const bool timed = SUCCEEDED(working->GetTime(&start, &stop));
    // With grabTime_ at 2000, a start of 20000000 is 2000 ms and replaces the kept frame; 20400000
    // is 2040 ms and is kept only while current_ is empty. The reader thus ends up with the last
    // frame up to the grab time, or else the first later one.
    keep = grabTime_ == kEveryFrame || !timed || start < 0 || start / 10000 <= LONGLONG(grabTime_) || !current_;
  }
  IzrmmMediaSampleWrapper* wrapped = nullptr;
  working->QueryInterface(IID_IzrmmMediaSampleWrapper, reinterpret_cast<void**>(&wrapped));
  IMediaSample* copy = nullptr;
  // The copy is made before delivery, because downstream could change the buffer. When copy stays
  // null the frame is delivered all the same and just not kept.
  if (keep) {
    if (wrapped) wrapped->CopyMainSample(&copy);
    else copies_->CreateCopy(working, &copy, TRUE);
    if (copy) {
      // A copy without a type is given currentType_, so that a reader can interpret the frame even
      // after the stream has changed format.
      AM_MEDIA_TYPE* own = nullptr;
      if (copy->GetMediaType(&own) == S_OK && own) {
        DeleteMediaType(own);
      } else {
        CAutoLock lock(&lock_);
        copy->SetMediaType(&currentType_);
      }
    }
  }
  {
    CAutoLock lock(&lock_);
    Drop(pending_);
    // Takes over the copy's reference. It is null when the frame is not kept, and current_ then
    // stays as it is.
    pending_ = copy;
  }
  HRESULT hr = S_OK;
  if (wrapped) {
    IMediaSample* downstream = nullptr;
    hr = wrapped->GetDownstreamSample(&downstream);
    if (SUCCEEDED(hr)) hr = downstream ? m_pOutput->Deliver(downstream) : E_UNEXPECTED;
    if (downstream) downstream->Release();
    wrapped->Release();
  } else {
    hr = m_pOutput->Deliver(working);
  }
  if (copied) copied->Release();
  // A frame becomes readable once downstream has taken it; a waiting reader is woken then.
  CAutoLock lock(&lock_);
  // S_FALSE is no acceptance either; a downstream pin answers it while flushing, for instance.
  if (hr != S_OK) Drop(pending_);
  if (pending_) {
    Drop(current_);
    current_ = pending_;
    pending_ = nullptr;
    // The event is set only for a waiter: being auto-reset, it would otherwise stay signalled and
    // end a later wait early.
    if (waiting_) {
      waiting_ = false;
      frameEvent_.Set();
    }
  }
  return hr;
}

// ---- input pin ----

CSampleGrabberFilter* CSampleGrabberInputPin::Grabber() const { return static_cast<CSampleGrabberFilter*>(m_pTIPFilter); }

STDMETHODIMP CSampleGrabberInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IMixerPinConfig) return GetInterface(static_cast<IMixerPinConfig*>(this), ppv);
  if (riid == IID_IVPNotify) return GetInterface(static_cast<IVPNotify*>(this), ppv);
  if (riid == IID_IPinConnection) {
    CSampleGrabberFilter* f = Grabber();
    // With a connected output the interface is offered only if the downstream pin has it too,
    // since a type change during streaming has to be followed there. The reference is just a probe
    // and is released at once.
    if (f->OutputConnected()) {
      IPinConnection* down = nullptr;
      if (FAILED(f->Output()->GetConnected()->QueryInterface(IID_IPinConnection, reinterpret_cast<void**>(&down))))
        return E_NOINTERFACE;
      down->Release();
    }
    return GetInterface(static_cast<IPinConnection*>(this), ppv);
  }
  return CTransInPlaceInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// A first connection, or a new type from the pin already connected (while streaming too).
STDMETHODIMP CSampleGrabberInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
  if (!connector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The base class refuses a pin that is already connected, so the exchange is done here. A
  // further call from the same connector counts as a change of type.
  const bool change = m_Connected != nullptr;
  if (change && m_Connected != connector) return VFW_E_ALREADY_CONNECTED;
  // A failed first connection is undone with BreakConnect; a failed change must not break the
  // existing connection.
  auto fail = [&](HRESULT hr) {
    if (!change) BreakConnect();
    return hr;
  };
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) return fail(hr);
  CMediaType type;
  hr = type.Set(*pmt);
  if (FAILED(hr)) return fail(hr);
  hr = CheckMediaType(&type);
  if (hr != S_OK) return fail(SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG ? VFW_E_TYPE_NOT_ACCEPTED : hr);
  if (!change) {
    m_Connected = connector;
    m_Connected->AddRef();
  }
  hr = SetMediaType(&type);
  // Leads to the filter's CompleteConnect, which reads the type just set on this pin and passes a
  // difference on to the output side.
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (FAILED(hr) && !change) {
    m_Connected->Release();
    m_Connected = nullptr;
    BreakConnect();
  }
  return hr;
}

HRESULT CSampleGrabberInputPin::CheckMediaType(const CMediaType* mt) {
  HRESULT hr = m_pTIPFilter->CheckInputType(mt);
  if (hr != S_OK) return hr;
  CSampleGrabberFilter* f = Grabber();
  // A type equal to the output's needs no question downstream. For a different one the downstream
  // pin decides, since CompleteConnect would have to pass it on.
  if (f->OutputConnected() && !(*mt == f->Output()->CurrentMediaType()))
    return f->Output()->GetConnected()->QueryAccept(mt);
  return S_OK;
}

STDMETHODIMP CSampleGrabberInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  *allocator = nullptr;
  CSampleGrabberFilter* f = Grabber();
  CAutoLock lock(f->FilterLock());
  IMemInputPin* down = f->OutputConnected() ? f->Output()->ConnectedIMemInputPin() : nullptr;
  if (!down) return CBaseInputPin::GetAllocator(allocator);
  IMemAllocator* downstream = nullptr;
  HRESULT hr = down->GetAllocator(&downstream);
  if (FAILED(hr)) return hr;
  IMemAllocator* wrapper = nullptr;
  hr = CreateAllocatorWrapper(downstream, f->CopyCallback(), &wrapper);
  downstream->Release();
  if (FAILED(hr)) return hr;
  // The output pin adopts the same wrapper that upstream is offered. Equal allocators on both pins
  // spare Grab the extra Copy.
  f->Output()->Adopt(wrapper);
  *allocator = wrapper;
  return S_OK;
}

STDMETHODIMP CSampleGrabberInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
  if (!allocator) return E_POINTER;
  CSampleGrabberFilter* f = Grabber();
  CAutoLock lock(f->FilterLock());
  IMemInputPin* down = f->OutputConnected() ? f->Output()->ConnectedIMemInputPin() : nullptr;
  if (!down) return CTransInPlaceInputPin::NotifyAllocator(allocator, readOnly);
  IMemAllocator* inner = InnerAllocator(allocator);
  // Downstream is asked first: when it refuses, both pins keep the allocators they had.
  HRESULT hr = down->NotifyAllocator(inner, readOnly);
  if (inner) inner->Release();
  if (FAILED(hr)) return hr;
  f->Output()->Adopt(allocator);
  allocator->AddRef();
  if (m_pAllocator) m_pAllocator->Release();
  m_pAllocator = allocator;
  m_bReadOnly = BYTE(readOnly ? TRUE : FALSE);
  return S_OK;
}

STDMETHODIMP CSampleGrabberInputPin::Receive(IMediaSample* sample) {
  // The base call checks the streaming state and fills the properties that Grab reads through
  // SampleProps. On any answer but S_OK, such as S_FALSE during a flush, nothing is grabbed.
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return Grabber()->Grab(sample);
}

STDMETHODIMP CSampleGrabberInputPin::EndOfStream() {
  // With an event registered the end of stream stops here: the event is signalled and downstream
  // is not told. Registering null brings back the normal path.
  if (HANDLE event = endEvent_.load()) {
    SetEvent(event);
    return S_OK;
  }
  return CTransInPlaceInputPin::EndOfStream();
}

// ---- output pin ----

HRESULT CSampleGrabberOutputPin::DecideAllocator(IMemInputPin* pin, IMemAllocator** ppAlloc) {
  // When the slot already holds the pin's allocator, its reference moves into held and the slot is
  // cleared; held is released further down.
  IMemAllocator* held = m_pAllocator == *ppAlloc ? *ppAlloc : nullptr;  // ppAlloc may be &m_pAllocator
  *ppAlloc = nullptr;
  auto* f = static_cast<CSampleGrabberFilter*>(m_pTIPFilter);
  if (!held && f->Planar()) {
    // The input reconnected while this connection completed and holds a wrapper already: it
    // stays, so that upstream writes into the very buffers that go downstream (different
    // allocators would copy every frame once more).
    IMemAllocator* in = f->InputAllocator();
    IzrmmMemAllocatorWrapper* wrapper = nullptr;
    if (in && SUCCEEDED(in->QueryInterface(IID_IzrmmMemAllocatorWrapper, reinterpret_cast<void**>(&wrapper)))) {
      wrapper->Release();
      held = in;
      held->AddRef();
    }
  }
  ALLOCATOR_PROPERTIES props{};
  pin->GetAllocatorRequirements(&props);
  if (props.cbAlign == 0) props.cbAlign = 1;
  IMemAllocator* downstream = nullptr;
  IMemAllocator* chosen = nullptr;
  HRESULT hr = pin->GetAllocator(&downstream);
  if (SUCCEEDED(hr) && downstream) {
    IzrmmMemAllocatorWrapper* wrapper = nullptr;
    if (held && SUCCEEDED(held->QueryInterface(IID_IzrmmMemAllocatorWrapper, reinterpret_cast<void**>(&wrapper)))) {
      // A held wrapper is reused only if it wraps the allocator that downstream offers now;
      // otherwise a new wrapper is made below.
      if (wrapper->IsWrapping(downstream) == S_OK) {
        chosen = held;
        chosen->AddRef();
      }
      wrapper->Release();
    } else if (held) {
      // When the held allocator is no wrapper, downstream's allocator is used directly.
      chosen = downstream;
      chosen->AddRef();
    }
    if (!chosen) hr = CreateAllocatorWrapper(downstream, f->CopyCallback(), &chosen);
    if (SUCCEEDED(hr)) hr = DecideBufferSize(chosen, &props);
    if (SUCCEEDED(hr)) {
      IMemAllocator* inner = InnerAllocator(chosen);
      hr = pin->NotifyAllocator(inner, FALSE);
      if (inner) inner->Release();
    }
  }
  if (downstream) downstream->Release();
  if (held) held->Release();
  if (SUCCEEDED(hr) && chosen) {
    *ppAlloc = chosen;
    return S_OK;
  }
  // Any failure above ends here: the chosen allocator is given up and one of the pin's own is
  // sized and announced the same way, without a wrapper.
  if (chosen) chosen->Release();
  // an allocator of the pin's own
  hr = InitAllocator(ppAlloc);
  if (SUCCEEDED(hr)) hr = DecideBufferSize(*ppAlloc, &props);
  if (SUCCEEDED(hr)) hr = pin->NotifyAllocator(*ppAlloc, FALSE);
  if (FAILED(hr) && *ppAlloc) {
    (*ppAlloc)->Release();
    *ppAlloc = nullptr;
  }
  return hr;
}

}  // namespace

CUnknown* WINAPI CreateSampleGrabberFilter(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CSampleGrabberFilter>(outer, phr);
}

// Unlike the plain grabber, this one accepts the 4:2:0 planar subtypes and lets DecideAllocator
// take over a wrapper from the input pin.
CUnknown* WINAPI CreatePlanarSampleGrabberFilter(LPUNKNOWN outer, HRESULT* phr) {
  return new (std::nothrow) CSampleGrabberFilter(outer, phr, true);
}
