// The conversion preview tee: the main stream passes in place and unchanged; a "Preview" pin
// shows the latest main-stream frame once every 200 ms from a thread of its own, so that a slow
// preview window never holds up the conversion.
#include <cstring>

#include "filters/convert_filters.h"

namespace {

// Copies some frames of a video stream to a second output without making the stream wait for that
// output. Transform, on the streaming thread, puts a copy into pending_ when that slot is empty; a
// worker thread empties the slot each period and delivers its own copy of what it holds.
// previewLock_ guards the slot. The worker obeys CallWorker requests: one starts its loop, and any
// later one ends it. The input's media type rules both outputs, which are reconnected when it
// changes. Pause commits the allocators before the loop starts, and Stop decommits them before
// waiting for the loop to end.
constexpr DWORD kPreviewPeriodMs = 200;
// Requests to the worker. While the preview loop runs, any of them ends it; ThreadProc then picks
// the request up and answers it.
enum : DWORD { kRunPreview = 0, kEndPreview = 1, kExit = 2 };

const GUID MEDIASUBTYPE_ZGRY = {MAKEFOURCC('Z', 'G', 'R', 'Y'), 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

class CConvertPreviewTeeFilter;

// The main output: once its allocator is decided, the input follows with the output's type.
class CConvertPreviewTeeOutputPin : public CTransInPlaceOutputPin {
 public:
  CConvertPreviewTeeOutputPin(const TCHAR* name, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR pinName)
      : CTransInPlaceOutputPin(name, filter, phr, pinName) {}
  // Overridden to bring the input onto the output's type after the base class has finished the
  // connection.
  HRESULT CompleteConnect(IPin* receivePin) override;
};

class CConvertPreviewTeePreviewPin : public CBaseOutputPin {
 public:
  CConvertPreviewTeePreviewPin(CConvertPreviewTeeFilter* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  HRESULT CheckConnect(IPin* pin) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;
  STDMETHODIMP QueryId(LPWSTR* id) override { return AMGetWideString(u"Preview", id); }
  // Quality messages of the preview's renderer end here, so a slow preview does not make the main
  // stream drop frames.
  STDMETHODIMP Notify(IBaseFilter*, Quality) override { return S_OK; }

 private:
  CConvertPreviewTeeFilter* tee_;
};

class CConvertPreviewTeeFilter : public CTransInPlaceFilter,
                                 public IzrmmConvertPreviewTee,
                                 public CFilterInfoImpl,
                                 public CAMThread {
 public:
  // The final false tells the base class that samples are not modified, so read-only buffers may
  // pass through.
  CConvertPreviewTeeFilter(LPUNKNOWN outer, HRESULT* phr)
      : CTransInPlaceFilter(NAME("Convert preview tee"), outer, CLSID_zrmmConvertPreviewTeeFilter, phr, false),
        CFilterInfoImpl(u"ZRMM Convert Preview Tee"),
        CAMThread(phr) {}

  ~CConvertPreviewTeeFilter() override {
    // The worker uses the pins and the slot, so it must be gone first: kExit breaks its loop, and
    // Close waits for the thread. The seeking object goes before the base class deletes the input
    // pin it was made over. The base class knows only its own two pins, so preview_ is deleted
    // here.
    if (ThreadExists()) {
      CallWorker(kExit);
      Close();
    }
    seeking_.reset();
    delete preview_;
  }

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
      CAutoLock lock(&m_csFilter);
      return QuerySeekingPassThrough(seeking_, GetOwner(), GetPin(0), riid, ppv);
    }
    if (IsEqualIID(riid, IID_IzrmmConvertPreviewTee))
      return GetInterface(static_cast<IzrmmConvertPreviewTee*>(this), ppv);
    if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override {
    // The pins are made on the first request, all three or none: if the preview pin fails, the
    // other two are deleted, and a later call tries again.
    if (!m_pInput) {
      if (!PinOfPair<CTransInPlaceInputPin, CConvertPreviewTeeOutputPin>(
              0, static_cast<CTransInPlaceFilter*>(this), NAME("Tee input"), u"Input", NAME("Tee output"), u"Output"))
        return nullptr;
      HRESULT hr = S_OK;
      preview_ = new (std::nothrow) CConvertPreviewTeePreviewPin(this, &m_csFilter, &hr);
      if (!preview_ || FAILED(hr)) {
        delete preview_;
        preview_ = nullptr;
        delete m_pInput;
        delete m_pOutput;
        m_pInput = nullptr;
        m_pOutput = nullptr;
        return nullptr;
      }
    }
    if (n == 2) return preview_;
    return CTransInPlaceFilter::GetPin(n);
  }

  // ---- the transform ----

  HRESULT Transform(IMediaSample* sample) override {
    // While the worker has not taken the last copy, further frames are not copied. At 25 frames a
    // second about one in five is, so the slot holds the first frame since the last pickup. S_OK
    // is returned even without a copy, so a missing preview buffer does not affect the main
    // stream.
    CAutoLock lock(&previewLock_);
    if (!pending_) pending_ = MakePreviewSample(sample);
    return S_OK;
  }

  HRESULT CheckInputType(const CMediaType* mt) override {
    // S_FALSE refuses too: the base pins take a type on S_OK alone.
    if (!mt || *mt->Type() != MEDIATYPE_Video || *mt->FormatType() != FORMAT_VideoInfo) return S_FALSE;
    const GUID& s = *mt->Subtype();
    const bool known = s == MEDIASUBTYPE_RGB8 || s == MEDIASUBTYPE_RGB565 || s == MEDIASUBTYPE_RGB555 ||
                       s == MEDIASUBTYPE_RGB24 || s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_YUY2 ||
                       s == MEDIASUBTYPE_ZGRY;
    return known ? S_OK : S_FALSE;
  }

  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    if (!alloc || !props) return E_POINTER;
    // Starts from the smallest request and takes the larger of upstream's and the caller's
    // figures. With 3 buffers of 100000 bytes upstream and 1 of 0 asked for, the result is 3 of
    // 100000.
    ALLOCATOR_PROPERTIES request{1, 1, props->cbAlign > 0 ? props->cbAlign : 1, 0};
    IMemAllocator* upstream = InputPin()->PeekAllocator();
    if (InputPin()->IsConnected() && upstream) {
      ALLOCATOR_PROPERTIES in{};
      if (SUCCEEDED(upstream->GetProperties(&in))) {
        request.cBuffers = in.cBuffers;
        request.cbBuffer = in.cbBuffer;
      }
    }
    if (props->cBuffers > request.cBuffers) request.cBuffers = props->cBuffers;
    if (props->cbBuffer > request.cbBuffer) request.cbBuffer = props->cbBuffer;
    if (request.cBuffers < 1) request.cBuffers = 1;
    if (request.cbBuffer < 1) request.cbBuffer = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = alloc->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may succeed and yet grant less than was asked.
    if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer) return E_FAIL;
    return S_OK;
  }

  HRESULT StartStreaming() override {
    if (InputPin()->IsConnected()) {
      // The thread is made once and kept over stops; later starts only send it a new request.
      // CallWorker returns as soon as the worker has answered, before the first preview frame is
      // made.
      if (!ThreadExists() && !Create()) return E_FAIL;
      CallWorker(kRunPreview);
    }
    return S_OK;
  }

  HRESULT StopStreaming() override {
    // Returns once the worker has left its loop and answered, so the slot is no longer in use by
    // it. A frame still there is released to give its buffer back to the preview allocator.
    if (ThreadExists()) CallWorker(kEndPreview);
    CAutoLock lock(&previewLock_);
    if (pending_) {
      pending_->Release();
      pending_ = nullptr;
    }
    return S_OK;
  }

  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) override {
    if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
    if (dir == PINDIR_OUTPUT) return S_OK;  // the input follows once the output has its allocator
    // The input's type has just been settled; an output connected with another one is reconnected
    // to it.
    const CMediaType& in = m_pInput->CurrentMediaType();
    if (preview_ && preview_->IsConnected() && !(preview_->CurrentMediaType() == in)) {
      HRESULT hr = ReconnectPin(preview_, &in);
      if (FAILED(hr)) return hr;
    }
    if (m_pOutput->IsConnected() && !(m_pOutput->CurrentMediaType() == in)) return ReconnectPin(m_pOutput, &in);
    (void)receivePin;
    return S_OK;
  }

  HRESULT EndOfStream() override {
    HRESULT hr = m_pOutput->DeliverEndOfStream();
    if (FAILED(hr)) return hr;
    if (preview_ && preview_->IsConnected()) {
      // The loop must end before the end of the stream is sent: it delivers its last waiting frame
      // on the way out, and a frame may not follow the end.
      if (ThreadExists()) CallWorker(kEndPreview);
      preview_->DeliverEndOfStream();
    }
    return S_OK;
  }

  // The main output only.
  HRESULT EndFlush() override { return m_pOutput->DeliverEndFlush(); }

  STDMETHODIMP Pause() override {
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused) return S_OK;
    if (!m_pInput || !m_pInput->IsConnected()) {
      // With no input no end of stream can arrive from upstream, so the outputs are told here. The
      // flag keeps a repeated Pause from sending it again.
      if (!m_bEOSDelivered) {
        if (m_pOutput && m_pOutput->IsConnected()) m_pOutput->DeliverEndOfStream();
        if (preview_ && preview_->IsConnected()) preview_->DeliverEndOfStream();
        m_bEOSDelivered = TRUE;
      }
      m_State = State_Paused;
    } else if (!m_pOutput->IsConnected()) {
      m_State = State_Paused;
    } else if (m_State == State_Running) {
      // Coming from running, the allocators are committed and the worker already runs, so there is
      // nothing to start.
      hr = CBaseFilter::Pause();
    } else {
      // the pins first: the preview loop's first frame needs a committed allocator
      CAutoLock receive(&m_csReceive);
      hr = CBaseFilter::Pause();
      if (SUCCEEDED(hr)) hr = StartStreaming();
    }
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
  }

  STDMETHODIMP Stop() override {
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped) return S_OK;
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
      m_State = State_Stopped;
      return S_OK;
    }
    // The order matters. Making the input inactive first lets a Receive in progress finish and
    // refuses new ones, so m_csReceive can be had. The preview pin is decommitted before
    // StopStreaming waits for the worker, which then gets no more buffers.
    m_pInput->Inactive();
    CAutoLock receive(&m_csReceive);
    m_pOutput->Inactive();
    if (preview_ && preview_->IsConnected()) preview_->Inactive();
    HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
      m_State = State_Stopped;
      m_bEOSDelivered = FALSE;
    }
    return hr;
  }

  // Called when the main output has connected. Offering the output's type to the input's
  // connection keeps both sides of the in-place path on one type.
  HRESULT ReconnectInput() {
    if (m_pInput->IsConnected()) return ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
    return S_OK;
  }

  // Null without a connected input; the preview pin then offers and accepts no type.
  const CMediaType* InputType() const {
    return m_pInput && m_pInput->IsConnected() ? &m_pInput->CurrentMediaType() : nullptr;
  }
  // 0 when upstream has no allocator yet, which leaves the preview's own request as it is.
  LONG InputBufferSize() {
    IMemAllocator* upstream = InputPin() ? InputPin()->PeekAllocator() : nullptr;
    ALLOCATOR_PROPERTIES in{};
    if (upstream && SUCCEEDED(upstream->GetProperties(&in))) return in.cbBuffer;
    return 0;
  }

 private:
  // A preview buffer holding a copy of `frame`, or black without one; null when the preview pin
  // is unconnected or no buffer can be had.
  IMediaSample* MakePreviewSample(IMediaSample* frame) {
    // Transform passes a main frame, the worker a preview copy it kept, or null. The caller owns
    // the one reference returned. AM_GBF_NOWAIT is what keeps the streaming thread from waiting
    // here when the preview holds all its buffers.
    if (!preview_ || !preview_->IsConnected()) return nullptr;
    IMediaSample* out = nullptr;
    if (FAILED(preview_->GetDeliveryBuffer(&out, nullptr, nullptr, AM_GBF_NOWAIT)) || !out) return nullptr;
    // No times: the renderer draws each one as it comes. Stamped alike, they would all be late
    // against the graph's clock and the renderer would drop every one after the first.
    out->SetTime(nullptr, nullptr);
    out->SetMediaTime(nullptr, nullptr);
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    if (frame) {
      out->SetSyncPoint(frame->IsSyncPoint() == S_OK);
      out->SetDiscontinuity(frame->IsDiscontinuity() == S_OK);
      out->SetPreroll(frame->IsPreroll() == S_OK);
      AM_MEDIA_TYPE* type = nullptr;
      // S_OK means the sample carries a type change. The type is the caller's to delete, and so is
      // freed after it is set.
      if (frame->GetMediaType(&type) == S_OK && type) {
        out->SetMediaType(type);
        DeleteMediaType(type);
      }
      BYTE* src = nullptr;
      frame->GetPointer(&src);
      LONG length = frame->GetActualDataLength();
      if (length > out->GetSize()) length = out->GetSize();  // never past the preview buffer
      if (length < 0) length = 0;
      if (length) std::memcpy(dst, src, size_t(length));
      out->SetActualDataLength(length);
    } else {
      out->SetSyncPoint(TRUE);
      out->SetDiscontinuity(FALSE);
      const LONG size = out->GetSize();
      if (*preview_->CurrentMediaType().Subtype() == MEDIASUBTYPE_YUY2) {
        // YUY2 has luma in the even bytes and chroma in the odd ones. Black needs neutral chroma,
        // 0x80; zeros there would show green.
        for (LONG i = 0; i < size; ++i) dst[i] = (i & 1) ? 0x80 : 0x00;
      } else {
        std::memset(dst, 0, size_t(size));
      }
      out->SetActualDataLength(size);
    }
    return out;
  }

  DWORD ThreadProc() override {
    for (;;) {
      const DWORD request = GetRequest();
      switch (request) {
        case kRunPreview:
          // Answered before the loop starts: CallWorker blocks until the reply, and the loop runs
          // until the next request.
          Reply(S_OK);
          RunPreview();
          break;
        case kEndPreview:
          Reply(S_OK);
          break;
        case kExit:
          Reply(S_OK);
          return 0;
        default:
          Reply(DWORD(E_NOTIMPL));
          break;
      }
    }
  }

  void RunPreview() {
    IMediaSample* kept = nullptr;
    DWORD ignored = 0;
    // CheckRequest only looks. The request stays pending for GetRequest in ThreadProc, which
    // replies to it once this method has returned.
    while (!CheckRequest(&ignored)) {
      IMediaSample* fresh = nullptr;
      {
        // Held for the exchange alone, not for the delivery, so a slow renderer does not block
        // Transform.
        CAutoLock lock(&previewLock_);
        fresh = pending_;
        pending_ = nullptr;
      }
      if (fresh) {
        // kept holds the newest frame taken, with one reference. It is sent again every period
        // while nothing new comes; until the first frame it is null and black goes out.
        if (kept) kept->Release();
        kept = fresh;
      }
      IMediaSample* out = MakePreviewSample(kept);
      if (out) {
        preview_->Deliver(out);
        out->Release();
      }
      // Waits on the request event instead of sleeping, so a stop need not sit out the 200 ms.
      if (WaitForSingleObject(GetRequestHandle(), kPreviewPeriodMs) == WAIT_OBJECT_0) break;
    }
    // Released before the last copy is made, which frees a buffer for it.
    if (kept) kept->Release();
    IMediaSample* last = nullptr;
    {
      CAutoLock lock(&previewLock_);
      last = pending_;
      pending_ = nullptr;
    }
    // A frame that came since the last period is shown before the stream ends: a short
    // conversion would otherwise leave its preview on the black it started with. Once stopped,
    // no buffer is had and nothing goes.
    if (last) {
      if (IMediaSample* out = MakePreviewSample(last)) {
        preview_->Deliver(out);
        out->Release();
      }
      last->Release();
    }
  }

  // Owned by this filter; made in GetPin, deleted in the destructor.
  CConvertPreviewTeePreviewPin* preview_ = nullptr;
  CCritSec previewLock_;
  IMediaSample* pending_ = nullptr;  // one reference
  std::unique_ptr<CPosPassThru> seeking_;
};

HRESULT CConvertPreviewTeeOutputPin::CompleteConnect(IPin* receivePin) {
  // The base class goes first: the allocator must be decided before the input is reconnected.
  HRESULT hr = CTransInPlaceOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  return static_cast<CConvertPreviewTeeFilter*>(m_pTIPFilter)->ReconnectInput();
}

CConvertPreviewTeePreviewPin::CConvertPreviewTeePreviewPin(CConvertPreviewTeeFilter* filter, CCritSec* lock,
                                                           HRESULT* phr)
    : CBaseOutputPin(NAME("Preview pin"), filter, lock, phr, u"Preview"), tee_(filter) {}

// Takes exactly the input's type, since frames are copied byte for byte and not converted.
HRESULT CConvertPreviewTeePreviewPin::CheckMediaType(const CMediaType* mt) {
  const CMediaType* in = tee_->InputType();
  return in && mt && *mt == *in ? S_OK : E_INVALIDARG;
}

HRESULT CConvertPreviewTeePreviewPin::GetMediaType(int position, CMediaType* mt) {
  const CMediaType* in = tee_->InputType();
  if (position < 0) return E_INVALIDARG;
  if (position > 0 || !in) return VFW_S_NO_MORE_ITEMS;
  *mt = *in;
  return S_OK;
}

HRESULT CConvertPreviewTeePreviewPin::CheckConnect(IPin* pin) {
  if (!tee_->InputType()) return VFW_S_NO_MORE_ITEMS;
  return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CConvertPreviewTeePreviewPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) {
  if (!alloc || !props) return E_POINTER;
  ALLOCATOR_PROPERTIES request = *props;
  // Up to four buffers can be in use at once: the waiting frame, the kept one, the copy being
  // delivered and one the renderer still holds. With fewer, GetDeliveryBuffer would more often
  // find none free.
  if (request.cBuffers < 4) request.cBuffers = 4;
  const LONG in = tee_->InputBufferSize();
  // At least the size of an input buffer, so that MakePreviewSample does not have to cut a frame
  // short.
  if (in > request.cbBuffer) request.cbBuffer = in;
  if (request.cbBuffer < 1) request.cbBuffer = 1;
  if (request.cbAlign < 1) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(&request, &actual);
  if (FAILED(hr)) return hr;
  if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer || actual.cbAlign < request.cbAlign)
    return E_FAIL;
  return S_OK;
}

}  // namespace

CUnknown* WINAPI CreateConvertPreviewTeeFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return CreateFilterObject<CConvertPreviewTeeFilter>(pUnk, phr);
}
