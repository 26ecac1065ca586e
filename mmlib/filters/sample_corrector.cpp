// The sample corrector: stream times that strictly follow each other, and a media type a
// multiplexer takes (byte-granular MPEG audio, VIDEOINFOHEADER instead of VIDEOINFOHEADER2).
#include <dvdmedia.h>

#include <cstring>

#include "filters/convert_filters.h"

// Passes samples through in place, moving their times so that none starts before the previous one
// stopped, and offers downstream a rewritten media type. CheckCorrectable decides which types are
// taken and Corrected derives the output type from the input's; both pins and the filter rest on
// these two. Connecting the output makes a connected input reconnect, and an input that connects
// with a new type makes the output reconnect until the two types agree. Seeking queries go to a
// pass-through object, made on first use and kept in the caller's holder.
HRESULT QuerySeekingPassThrough(std::unique_ptr<CPosPassThru>& holder, LPUNKNOWN owner, IPin* input, REFIID riid,
                                void** ppv) {
  if (!holder) {
    if (!input) return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    holder.reset(new (std::nothrow) CPosPassThru(NAME("Seeking pass-through"), owner, &hr, input));
    if (!holder) return E_OUTOFMEMORY;
    // A half-made object is dropped, so that a later query tries again instead of using it.
    if (FAILED(hr)) {
      holder.reset();
      return E_NOINTERFACE;
    }
  }
  // The object's ordinary QueryInterface delegates to the owner, which would lead straight back
  // here.
  return holder->NonDelegatingQueryInterface(riid, ppv);
}

namespace {

// Both sizes are the offset of the BITMAPINFOHEADER in its format block; the 24 bytes between them
// are the fields that only VIDEOINFOHEADER2 has.
constexpr ULONG kVideoInfo2Head = 72;  // rectangles, rates, frame time, interlace and aspect fields
constexpr ULONG kVideoInfoHead = 48;   // rectangles, rates, frame time

bool IsMpegAudio(const CMediaType& mt) {
  const GUID& s = *mt.Subtype();
  return s == MEDIASUBTYPE_MPEG1AudioPayload || s == MEDIASUBTYPE_MPEG1Payload || s == MEDIASUBTYPE_MPEG2_AUDIO;
}

// Checks the block lengths as well as the types, because Corrected writes into the wave header
// without measuring it again.
HRESULT CheckCorrectable(const CMediaType* mt) {
  if (!mt) return E_POINTER;
  const GUID& major = *mt->Type();
  const GUID& format = *mt->FormatType();
  // These types are taken without a look at their format block, and Corrected copies them
  // unchanged.
  if (major == MEDIATYPE_AUXLine21Data || major == MEDIATYPE_Midi) return S_OK;
  if (major == MEDIATYPE_Audio && format == FORMAT_WaveFormatEx) {
    // the wave header, and the MPEG-1 layer field at byte 18, must lie inside the format block
    if (mt->FormatLength() < sizeof(WAVEFORMATEX) || !mt->Format()) return VFW_E_TYPE_NOT_ACCEPTED;
    if (*mt->Subtype() == MEDIASUBTYPE_MPEG1AudioPayload || *mt->Subtype() == MEDIASUBTYPE_MPEG1Payload) {
      // The two-byte field starts right after the 18 bytes of WAVEFORMATEX, so the block needs 20.
      if (mt->FormatLength() < 20) return VFW_E_TYPE_NOT_ACCEPTED;
      WORD layer = 0;
      std::memcpy(&layer, mt->Format() + 18, sizeof layer);
      if (layer == 4) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
  }
  // Y41P video skips this branch and is refused at the end, whatever its format.
  if (major == MEDIATYPE_Video && *mt->Subtype() != MEDIASUBTYPE_Y41P) {
    if (format == FORMAT_VideoInfo) return mt->FormatLength() >= sizeof(VIDEOINFOHEADER) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if (format == FORMAT_VideoInfo2)
      return mt->FormatLength() >= sizeof(VIDEOINFOHEADER2) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if (format == FORMAT_DvInfo) return S_OK;
  }
  if (major == MEDIATYPE_Interleaved && format == FORMAT_DvInfo) return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

// The output type for an input type that passed CheckCorrectable.
HRESULT Corrected(const CMediaType& in, CMediaType* out) {
  *out = in;
  if (*in.Type() == MEDIATYPE_Audio && *in.FormatType() == FORMAT_WaveFormatEx) {
    WAVEFORMATEX* wf = reinterpret_cast<WAVEFORMATEX*>(out->Format());
    if (wf && (IsMpegAudio(in) || wf->wFormatTag == 0x0055)) {
      // With one-byte samples and a block alignment of 1, a buffer of any length holds whole
      // blocks, which compressed frames of varying size need.
      out->SetSampleSize(1);
      wf->nBlockAlign = 1;
    }
  } else if (*in.Type() == MEDIATYPE_Video && *in.FormatType() == FORMAT_VideoInfo2) {
    const ULONG length = in.FormatLength();
    if (length < kVideoInfo2Head) return E_INVALIDARG;
    // A plain 112-byte block (72 + 40) becomes 88 bytes (48 + 40).
    BYTE* block = out->ReallocFormatBuffer(length - (kVideoInfo2Head - kVideoInfoHead));
    if (!block) return E_OUTOFMEMORY;
    // Both copies read from the input type, since the output's own block has just been resized.
    std::memcpy(block, in.Format(), kVideoInfoHead);
    // Moves the bitmap header up, together with whatever follows it, such as a palette or colour
    // masks.
    std::memcpy(block + kVideoInfoHead, in.Format() + kVideoInfo2Head, length - kVideoInfo2Head);
    out->SetFormatType(&FORMAT_VideoInfo);
  }
  return S_OK;
}

class CSampleCorrectorFilter;

class CCorrectorInputPin : public CTransInPlaceInputPin {
 public:
  CCorrectorInputPin(const TCHAR* name, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR pinName)
      : CTransInPlaceInputPin(name, filter, phr, pinName) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    HRESULT hr = CheckCorrectable(mt);
    if (hr != S_OK) return hr;
    // A connected output would have to change its type along with the input, so the peer
    // downstream is asked first whether it takes the corrected type. Without this, the input could
    // connect with a type the output cannot follow.
    CBasePin* out = m_pTransformFilter->GetPin(1);
    if (out && out->IsConnected()) {
      CMediaType corrected;
      hr = Corrected(*mt, &corrected);
      if (FAILED(hr)) return hr;
      return out->GetConnected()->QueryAccept(&corrected);
    }
    return S_OK;
  }
};

class CCorrectorOutputPin : public CTransInPlaceOutputPin {
 public:
  CCorrectorOutputPin(const TCHAR* name, CTransInPlaceFilter* filter, HRESULT* phr, LPCWSTR pinName)
      : CTransInPlaceOutputPin(name, filter, phr, pinName) {}
  // Its own type, not upstream's.
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override { return CBasePin::EnumMediaTypes(ppEnum); }
  HRESULT GetMediaType(int position, CMediaType* mt) override;
  // This and CompleteConnect are defined after the filter class, because they cast to it and call
  // its members.
  HRESULT CheckMediaType(const CMediaType* mt) override;
  HRESULT CompleteConnect(IPin* receivePin) override;
};

class CSampleCorrectorFilter : public CTransInPlaceFilter, public CFilterInfoImpl {
 public:
  // The false tells the base class that the sample data is not modified; only the time stamps
  // change.
  CSampleCorrectorFilter(LPUNKNOWN outer, HRESULT* phr)
      : CTransInPlaceFilter(NAME("Sample corrector"), outer, CLSID_zrmmSampleCorrectorFilter, phr, false),
        CFilterInfoImpl(u"ZRMM Sample Corrector") {}

  DECLARE_IUNKNOWN

  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) {
      // Keeps two threads from both making the pass-through object at the first query.
      CAutoLock lock(&m_csFilter);
      return QuerySeekingPassThrough(seeking_, GetOwner(), GetPin(0), riid, ppv);
    }
    if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  CBasePin* GetPin(int n) override {
    return PinOfPair<CCorrectorInputPin, CCorrectorOutputPin>(n, static_cast<CTransInPlaceFilter*>(this),
                                                              NAME("Corrector input"), u"Input",
                                                              NAME("Corrector output"), u"Output");
  }

  HRESULT Transform(IMediaSample* sample) override {
    REFERENCE_TIME start = 0, stop = 0;
    // A sample with a start but no stop time gives a success code other than S_OK, and so it also
    // lands here.
    if (sample->GetTime(&start, &stop) != S_OK) {
      // no full times: the previous stop for both
      sample->SetTime(&prevStop_, &prevStop_);
      // The sample gets no length, so prevStop_ stays as it is.
      prevStart_ = prevStop_;
    } else if (seen_ && start < prevStop_) {
      // After a sample 0 to 10, one at 8 to 20 becomes 10 to 20, and a following 12 to 15 becomes
      // 20 to 20. Gaps are left alone: 25 to 30 would pass unchanged.
      start = prevStop_;
      if (stop < prevStop_) stop = prevStop_;
      sample->SetTime(&start, &stop);
      prevStart_ = start;
      prevStop_ = stop;
    } else {
      prevStart_ = start;
      prevStop_ = stop;
    }
    // Until this is set, a first sample with a negative start, such as -5, keeps its times,
    // although prevStop_ is 0.
    seen_ = true;
    return S_OK;
  }

  HRESULT CheckInputType(const CMediaType* mt) override { return CheckCorrectable(mt); }

  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    if (!alloc || !props) return E_POINTER;
    // One buffer of one byte is the request while no input is connected; ReconnectInput follows
    // once both sides are.
    ALLOCATOR_PROPERTIES request{1, 1, 1, 0};
    // PeekAllocator adds no reference, so there is nothing to release.
    IMemAllocator* upstream = InputPin()->PeekAllocator();
    if (InputPin()->IsConnected() && upstream) {
      ALLOCATOR_PROPERTIES in{};
      HRESULT hr = upstream->GetProperties(&in);
      if (FAILED(hr)) return hr;
      // The same buffer count, size and alignment as upstream, so a sample copied between two
      // allocators fits.
      request = in;
      if (request.cBuffers < 1) request.cBuffers = 1;
    }
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = alloc->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    // SetProperties can succeed and still grant less than was asked.
    if (actual.cBuffers < request.cBuffers || actual.cbBuffer < request.cbBuffer || actual.cbAlign < request.cbAlign)
      return E_FAIL;
    return S_OK;
  }

  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (!mt) return E_POINTER;
    if (!InputPin() || !InputPin()->IsConnected()) return VFW_E_NOT_CONNECTED;
    if (position < 0) return E_INVALIDARG;
    // One type only is offered, the corrected form of the input's.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return Corrected(InputPin()->CurrentMediaType(), mt);
  }

  HRESULT StartStreaming() override {
    // A new run may start at earlier times than the last one ended, and the old stop time would
    // push all its samples forward.
    seen_ = false;
    prevStart_ = prevStop_ = 0;
    return S_OK;
  }

  HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) override {
    // Reconnecting a pin is done through the graph.
    if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
    if (dir == PINDIR_OUTPUT) return S_OK;  // the input follows once the output has its allocator
    if (m_pOutput && m_pOutput->IsConnected()) {
      CMediaType corrected;
      HRESULT hr = Corrected(m_pInput->CurrentMediaType(), &corrected);
      if (FAILED(hr)) return hr;
      // If the input changes to type B, the output reconnects with the corrected B, and its
      // CompleteConnect makes the input reconnect with B. This time the types are equal, which
      // ends the exchange; without the comparison the two pins would go on reconnecting each
      // other.
      if (!(corrected == m_pOutput->CurrentMediaType())) return ReconnectPin(m_pOutput, &corrected);
    }
    (void)receivePin;
    return S_OK;
  }

  // After the output completed (its allocator decided): a connected input connects again with
  // its own type, so that upstream can take the allocator downstream chose.
  HRESULT ReconnectInput() {
    if (m_pInput->IsConnected()) return ReconnectPin(m_pInput, &m_pInput->CurrentMediaType());
    return S_OK;
  }

  // The output's check.
  HRESULT CheckOutputType(const CMediaType* mt) {
    HRESULT hr = CheckCorrectable(mt);
    if (hr != S_OK) return hr;
    // While the filter is running or paused with a separate allocator on each side, only the type
    // already in use is accepted.
    if (m_State != State_Stopped && m_pOutput->IsConnected() && UsingDifferentAllocators())
      return *mt == m_pOutput->CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    // Before the input is connected, any correctable type will do; afterwards it must equal the
    // corrected input type exactly.
    if (InputPin()->IsConnected()) {
      CMediaType corrected;
      hr = Corrected(InputPin()->CurrentMediaType(), &corrected);
      if (FAILED(hr)) return hr;
      if (!(corrected == *mt)) return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
  }

 private:
  bool seen_ = false;
  // prevStop_ is the earliest start the next sample may have.
  REFERENCE_TIME prevStart_ = 0, prevStop_ = 0;
  std::unique_ptr<CPosPassThru> seeking_;
};

HRESULT CCorrectorOutputPin::GetMediaType(int position, CMediaType* mt) {
  return m_pTransformFilter->GetMediaType(position, mt);
}

HRESULT CCorrectorOutputPin::CompleteConnect(IPin* receivePin) {
  // The base class must finish first, because it settles the allocator that the input's
  // reconnection then offers upstream.
  HRESULT hr = CTransInPlaceOutputPin::CompleteConnect(receivePin);
  if (FAILED(hr)) return hr;
  return static_cast<CSampleCorrectorFilter*>(m_pTIPFilter)->ReconnectInput();
}

HRESULT CCorrectorOutputPin::CheckMediaType(const CMediaType* mt) {
  return static_cast<CSampleCorrectorFilter*>(m_pTIPFilter)->CheckOutputType(mt);
}

}  // namespace

CUnknown* WINAPI CreateSampleCorrectorFilter(LPUNKNOWN pUnk, HRESULT* phr) {
  return CreateFilterObject<CSampleCorrectorFilter>(pUnk, phr);
}
