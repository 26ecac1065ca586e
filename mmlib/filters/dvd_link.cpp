// The DVD audio and video link filters.
#include "filters/dvd_link.h"

#include "filters/bitmap_resample.h"

#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

namespace {

// The seeking pass-through over the filter's input pin, made on the first request.
HRESULT QueryPosition(std::unique_ptr<CPosPassThru>& position, CBaseFilter* filter, IPin* input, REFIID riid,
                      void** ppv) {
  // A failed attempt stores nothing, so the next request tries again; after a success every later
  // request is answered by the same object.
  if (!position) {
    HRESULT hr = S_OK;
    // The filter's owner becomes the outer unknown, so references taken on the seeking interfaces
    // count on the filter and keep it alive.
    position.reset(new (std::nothrow) CPosPassThru(NAME("DVD link position"), filter->GetOwner(), &hr, input));
    if (!position) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      position.reset();
      return E_NOINTERFACE;
    }
  }
  // The inner query is needed here: the object's ordinary QueryInterface goes to the owner, which
  // would come back to this function for the same interface.
  return position->NonDelegatingQueryInterface(riid, ppv);
}

bool IsSeeking(REFIID riid) { return IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition); }

// A picture's source (or target) rectangle size, its bitmap header's where the rectangle is empty.
struct PictureLayout {
  const BITMAPINFOHEADER* header = nullptr;
  LONG width = 0, height = 0;
};

// Fills the layout from the format block, or returns false when the format is neither of the two
// video headers, is too short, or gives no positive size. The header pointer points into the
// type's own format block, so the layout must not outlive that type or a change to it.
bool LayoutOf(const CMediaType& mt, bool target, PictureLayout* layout) {
  const RECT* rect = nullptr;
  if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo2) && mt.FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format());
    rect = target ? &v->rcTarget : &v->rcSource;
    layout->header = &v->bmiHeader;
  } else if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo) && mt.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
    rect = target ? &v->rcTarget : &v->rcSource;
    layout->header = &v->bmiHeader;
  } else {
    return false;
  }
  layout->width = rect->right - rect->left;
  layout->height = rect->bottom - rect->top;
  // Each side falls back by itself. An empty rectangle over a header of 720 by -576 gives 720 by
  // 576, the negative height only marking a top-down bitmap.
  if (layout->width == 0) layout->width = layout->header->biWidth;
  if (layout->height == 0) layout->height = layout->header->biHeight < 0 ? -layout->header->biHeight : layout->header->biHeight;
  return layout->width > 0 && layout->height > 0;
}

}  // namespace

// ---- audio ----

CDVDAudioLinkInputPin::CDVDAudioLinkInputPin(const TCHAR* object, CDVDAudioLinkFilter* filter, HRESULT* phr,
                                             LPCWSTR name)
    : CTransInPlaceInputPin(object, filter, phr, name) {}

HRESULT CDVDAudioLinkInputPin::CheckMediaType(const CMediaType* mt) {
  auto* f = static_cast<CDVDAudioLinkFilter*>(m_pTIPFilter);
  CBaseOutputPin* out = f->m_pOutput;
  // While streaming the type flowing on is taken, and a change a sample carries when the next
  // filter takes it as well (the change goes on with the sample).
  if (!IsStopped() && out && out->IsConnected()) {
    if (*mt == out->CurrentMediaType()) return S_OK;
    // QueryAccept refuses with S_FALSE, which is a success code, so the answer is compared with
    // S_OK and a refusal is turned into an error.
    return f->CheckInputType(mt) == S_OK && out->GetConnected()->QueryAccept(mt) == S_OK ? S_OK
                                                                                         : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT hr = f->CheckInputType(mt);
  if (FAILED(hr)) return hr;
  // When stopped, the next filter has the last word, because the audio reaches it in exactly this
  // type.
  if (out && out->IsConnected()) return out->GetConnected()->QueryAccept(mt);
  return S_OK;
}

CDVDAudioLinkOutputPin::CDVDAudioLinkOutputPin(const TCHAR* object, CDVDAudioLinkFilter* filter, HRESULT* phr,
                                               LPCWSTR name)
    : CTransInPlaceOutputPin(object, filter, phr, name) {}

HRESULT CDVDAudioLinkOutputPin::CheckMediaType(const CMediaType* mt) {
  auto* f = static_cast<CDVDAudioLinkFilter*>(m_pTIPFilter);
  // With separate allocators the base class copies each sample into the output's own buffers, so
  // while streaming the output holds to the type it was connected with.
  if (!IsStopped() && f->UsingDifferentAllocators())
    return *mt == CurrentMediaType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = f->CheckInputType(mt);
  if (FAILED(hr)) return hr;
  CBaseInputPin* in = f->m_pInput;
  // The filter converts nothing, so the output type must equal the input's. With no input
  // connected yet, an audio type is enough here and CompleteConnect brings the two sides together
  // later.
  if (in && in->IsConnected() && !(*mt == in->CurrentMediaType())) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CDVDAudioLinkOutputPin::GetMediaType(int position, CMediaType* mt) {
  auto* f = static_cast<CDVDAudioLinkFilter*>(m_pTIPFilter);
  if (position < 0) return E_INVALIDARG;
  if (!f->m_pInput || !f->m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // Position 0 gives the input's type and position 1 already ends the list.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *mt = f->m_pInput->CurrentMediaType();
  return S_OK;
}

// The in-place base class would hand out the upstream pin's enumerator. Going to CBasePin makes
// the enumerator call GetMediaType above, so only the type really flowing is offered.
STDMETHODIMP CDVDAudioLinkOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  return CBasePin::EnumMediaTypes(ppEnum);
}

CUnknown* WINAPI CDVDAudioLinkFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CDVDAudioLinkFilter>(outer, phr);
}

// The last base argument declares that the filter modifies samples, so the base class copies them
// rather than passing on those of a read-only upstream allocator. Transform does write to the
// samples, by setting their media type.
CDVDAudioLinkFilter::CDVDAudioLinkFilter(LPUNKNOWN outer, HRESULT* phr)
    : CTransInPlaceFilter(NAME("ZRMM DVD Audio Link"), outer, CLSID_zrmmDVDAudioLinkFilter, phr, true),
      CFilterInfoImpl(u"ZRMM DVD Audio Link") {}

CDVDAudioLinkFilter::~CDVDAudioLinkFilter() = default;

STDMETHODIMP CDVDAudioLinkFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsSeeking(riid)) return QueryPosition(position_, this, GetPin(0), riid, ppv);
  if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
  if (IsEqualIID(riid, IID_IzrmmDVDAudioLink)) return GetInterface(static_cast<IzrmmDVDAudioLink*>(this), ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CDVDAudioLinkFilter::GetPin(int n) {
  return PinOfPair<CDVDAudioLinkInputPin, CDVDAudioLinkOutputPin>(n, this, NAME("DVD audio link input"), u"Input",
                                                                  NAME("DVD audio link output"), u"Output");
}

// Nothing is recorded when a type is set: StartStreaming reads the types from the pins.
HRESULT CDVDAudioLinkFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CDVDAudioLinkFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CDVDAudioLinkFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }

// Keeps both connections on one type. A new output connection makes the input reconnect with its
// own type, and a new input connection makes the output reconnect only if the types differ. That
// condition ends the exchange: once both types are equal, the input side asks for nothing more.
HRESULT CDVDAudioLinkFilter::CompleteConnect(PIN_DIRECTION dir, IPin*) {
  // ReconnectPin works through the filter graph, so a filter outside one cannot finish a
  // connection.
  if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
  if (dir == PINDIR_OUTPUT && m_pInput->IsConnected())
    return ReconnectPin(m_pInput, &m_pInput->CurrentMediaType());
  if (dir == PINDIR_INPUT && m_pOutput->IsConnected() && !(m_pInput->CurrentMediaType() == m_pOutput->CurrentMediaType()))
    return ReconnectPin(m_pOutput, &m_pInput->CurrentMediaType());
  return S_OK;
}

HRESULT CDVDAudioLinkFilter::CheckInputType(const CMediaType* mt) {
  return IsEqualGUID(*mt->Type(), MEDIATYPE_Audio) ? S_OK : E_FAIL;
}

// The gate in front of samples, flushes, segments and end of stream. It closes when the first end
// of stream is passed on and opens again in StopStreaming.
bool CDVDAudioLinkFilter::Passing() { return m_pOutput && m_pOutput->IsConnected() && !ended_; }

// Leaves the audio data alone and only decides whether the sample carries a media type. It relies
// on StartStreaming having set both remembered types.
HRESULT CDVDAudioLinkFilter::Transform(IMediaSample* sample) {
  AM_MEDIA_TYPE* mt = nullptr;
  if (sample->GetMediaType(&mt) == S_OK && mt) {
    // A type is attached only to the sample where the format changes, so it is remembered for the
    // untyped samples that follow. The attached type is a copy that belongs to the caller and has
    // to be freed.
    current_ = *mt;
    DeleteMediaType(mt);
  }
  // The type travels on only where it differs from the output connection's, or where the
  // stream goes back to the connection's type after a change (downstream still has the other).
  if (m_pOutput && current_ == m_pOutput->CurrentMediaType() && downstream_ == current_) {
    sample->SetMediaType(nullptr);
  } else {
    // With a connection of type A and a sample that switches to B, B is attached, and also to each
    // later B sample because B differs from A. The first sample back in A carries A, since
    // downstream was last told B; the next one carries nothing.
    sample->SetMediaType(&current_);
    downstream_ = current_;
  }
  return S_OK;
}

HRESULT CDVDAudioLinkFilter::StartStreaming() {
  // Both types start from the connections, so where these agree the first samples travel without a
  // type until one brings a change.
  if (m_pInput) current_ = m_pInput->CurrentMediaType();
  if (m_pOutput) downstream_ = m_pOutput->CurrentMediaType();
  return S_OK;
}

HRESULT CDVDAudioLinkFilter::StopStreaming() {
  // Without this the next run would drop everything, as neither a flush nor a new segment clears
  // the flag.
  ended_ = false;
  if (m_pInput) current_ = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CDVDAudioLinkFilter::Receive(IMediaSample* sample) {
  // Dropping the sample with S_OK lets the decoder carry on as if it had been rendered; an error
  // would stop its streaming.
  if (!Passing()) return S_OK;
  return CTransInPlaceFilter::Receive(sample);
}

HRESULT CDVDAudioLinkFilter::EndOfStream() {
  if (!Passing()) return S_OK;
  // Set before delivery, so whatever arrives meanwhile is already held back, and a second end of
  // stream is not delivered.
  ended_ = true;
  return m_pOutput->DeliverEndOfStream();
}

// After the end of stream, or with no output connected, a flush is answered with success and goes
// no further. It does not reopen the gate.
HRESULT CDVDAudioLinkFilter::BeginFlush() { return Passing() ? m_pOutput->DeliverBeginFlush() : S_OK; }

HRESULT CDVDAudioLinkFilter::EndFlush() { return Passing() ? CTransInPlaceFilter::EndFlush() : S_OK; }

HRESULT CDVDAudioLinkFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return Passing() ? CTransInPlaceFilter::NewSegment(start, stop, rate) : S_OK;
}

// ---- video ----

CDVDVideoLinkInputPin::CDVDVideoLinkInputPin(const TCHAR* object, CDVDVideoLinkFilter* filter, HRESULT* phr,
                                             LPCWSTR name)
    : CTransformInputPin(object, filter, phr, name) {}

STDMETHODIMP CDVDVideoLinkInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Each interface sits on a different base class, so the casts choose the right one; GetInterface
  // then adds the reference.
  if (IsEqualIID(riid, IID_IMixerPinConfig)) return GetInterface(static_cast<IMixerPinConfig*>(this), ppv);
  if (IsEqualIID(riid, IID_IVPNotify)) return GetInterface(static_cast<IVPNotify*>(this), ppv);
  if (IsEqualIID(riid, IID_IVMRVideoStreamControl))
    return GetInterface(static_cast<IVMRVideoStreamControl*>(this), ppv);
  if (IsEqualIID(riid, IID_IPinConnection)) return GetInterface(static_cast<IPinConnection*>(this), ppv);
  return CTransformInputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDVDVideoLinkInputPin::Disconnect() {
  // The base class's Disconnect refuses unless the filter is stopped. Its inner step has no such
  // check, but expects the filter lock to be held.
  CAutoLock lock(m_pLock);
  return DisconnectInternal();
}

CDVDVideoLinkOutputPin::CDVDVideoLinkOutputPin(const TCHAR* object, CDVDVideoLinkFilter* filter, HRESULT* phr,
                                               LPCWSTR name)
    : CTransformOutputPin(object, filter, phr, name) {}

CUnknown* WINAPI CDVDVideoLinkFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CDVDVideoLinkFilter>(outer, phr);
}

CDVDVideoLinkFilter::CDVDVideoLinkFilter(LPUNKNOWN outer, HRESULT* phr)
    : CTransformFilter(NAME("ZRMM DVD Video Link"), outer, CLSID_zrmmDVDVideoLinkFilter),
      CFilterInfoImpl(u"ZRMM DVD Video Link") {
  (void)phr;
}

CDVDVideoLinkFilter::~CDVDVideoLinkFilter() = default;

STDMETHODIMP CDVDVideoLinkFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsSeeking(riid)) return QueryPosition(position_, this, GetPin(0), riid, ppv);
  if (IsEqualIID(riid, IID_IzrmmFilterInfo)) return GetInterface(static_cast<IzrmmFilterInfo*>(this), ppv);
  if (IsEqualIID(riid, IID_IzrmmDVDVideoLink)) return GetInterface(static_cast<IzrmmDVDVideoLink*>(this), ppv);
  if (IsEqualIID(riid, IID_IVMRFilterConfig)) return GetInterface(static_cast<IVMRFilterConfig*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CDVDVideoLinkFilter::GetPin(int n) {
  return PinOfPair<CDVDVideoLinkInputPin, CDVDVideoLinkOutputPin>(n, this, NAME("DVD video link input"), u"Input",
                                                                  NAME("DVD video link output"), u"Output");
}

// No type is stored here. The current one is taken in CompleteConnect while streaming, in
// StartStreaming, and from samples in Transform.
HRESULT CDVDVideoLinkFilter::SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
HRESULT CDVDVideoLinkFilter::CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
HRESULT CDVDVideoLinkFilter::BreakConnect(PIN_DIRECTION) { return S_OK; }

// A decoder that connects again with a new format while streaming: the input's buffers take
// the new picture size.
HRESULT CDVDVideoLinkFilter::CompleteConnect(PIN_DIRECTION dir, IPin*) {
  if (!m_pGraph) return VFW_E_NOT_IN_GRAPH;
  // Output connections, and input connections made while stopped, need nothing here: the usual
  // allocator negotiation sets their buffers.
  if (dir != PINDIR_INPUT || IsStopped()) return S_OK;
  const CMediaType& mt = m_pInput->CurrentMediaType();
  PictureLayout in;
  if (!LayoutOf(mt, false, &in)) return E_FAIL;
  LONG stride = BitmapStride(in.header->biWidth, in.header->biBitCount);
  LONG rows = in.header->biHeight < 0 ? -in.header->biHeight : in.header->biHeight;
  // The product is formed in 64 bits because the buffer size is a 32-bit LONG. A stride of 1440
  // with 480 rows gives 691200 bytes, well within it.
  if (stride < 0 || rows <= 0 || LONGLONG(stride) * rows > 0x7FFFFFFF) return E_FAIL;
  IMemAllocator* alloc = nullptr;
  HRESULT hr = m_pInput->GetAllocator(&alloc);
  if (FAILED(hr) || !alloc) return FAILED(hr) ? hr : E_FAIL;
  ALLOCATOR_PROPERTIES want{}, actual{};
  hr = alloc->GetProperties(&want);
  // An allocator takes new properties only while decommitted, hence decommit, set, commit. Just
  // the buffer size is changed; the count, alignment and prefix stay as they were read. Each step
  // runs only if the one before it succeeded.
  if (SUCCEEDED(hr)) hr = alloc->Decommit();
  if (SUCCEEDED(hr)) {
    want.cbBuffer = stride * rows;
    hr = alloc->SetProperties(&want, &actual);
  }
  // An allocator may report success and still grant less than was asked, so the granted values are
  // compared too.
  if (SUCCEEDED(hr) && (actual.cBuffers < want.cBuffers || actual.cbBuffer < want.cbBuffer || actual.cbAlign < want.cbAlign))
    hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = alloc->Commit();
  // Gives back the reference from GetAllocator, on the failing paths as well.
  alloc->Release();
  if (FAILED(hr)) return hr;
  // Samples in the new format need not carry a type, so Transform must find it here.
  current_ = mt;
  return S_OK;
}

HRESULT CDVDVideoLinkFilter::CheckInputType(const CMediaType* mt) {
  static const GUID* const kSubtypes[] = {&MEDIASUBTYPE_RGB8,  &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555,
                                          &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32,  &MEDIASUBTYPE_YUY2};
  static const GUID kZgry = ::zr::detail::ParseGuid("5952475A-0000-0010-8000-00AA00389B71");
  if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Video)) return E_FAIL;
  bool known = IsEqualGUID(*mt->Subtype(), kZgry);
  for (const GUID* g : kSubtypes) known = known || IsEqualGUID(*mt->Subtype(), *g);
  if (!known) return E_FAIL;
  // The length counts as much as the format GUID, because the format block is later read through a
  // cast to the header structure.
  bool format = (IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo2) && mt->FormatLength() >= sizeof(VIDEOINFOHEADER2)) ||
                (IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo) && mt->FormatLength() >= sizeof(VIDEOINFOHEADER));
  return format ? S_OK : E_FAIL;
}

HRESULT CDVDVideoLinkFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  bool same = IsEqualGUID(*in->Type(), *out->Type()) || IsEqualGUID(*in->Subtype(), *out->Subtype());
  bool format = IsEqualGUID(*out->FormatType(), FORMAT_VideoInfo2) || IsEqualGUID(*out->FormatType(), FORMAT_VideoInfo);
  return same && format ? S_OK : E_FAIL;
}

// Starts from a full copy of the input type and then rewrites the copy's format block. The two
// arguments must be different objects, since the input's block is still read after the output's
// has been reallocated.
HRESULT CDVDVideoLinkFilter::OutputTypeOf(const CMediaType& in, CMediaType* out, bool keepAspect) {
  const BYTE* f = in.Format();
  ULONG n = in.FormatLength();
  *out = in;
  if (keepAspect && HasPictureAspect(in)) {
    // VIDEOINFOHEADER2 as it came, with the display aspect.
  } else if (IsEqualGUID(*in.FormatType(), FORMAT_VideoInfo2)) {
    if (!f || n < sizeof(VIDEOINFOHEADER2)) return E_INVALIDARG;
    // The first 48 bytes (rectangles, rates, time per frame) stay; the bitmap header and what
    // follows it move up to byte 48.
    constexpr ULONG kHead = offsetof(VIDEOINFOHEADER, bmiHeader);
    // Whatever follows the bitmap header, such as a palette or colour masks, is kept. The bitmap
    // header sits at byte 72 of the longer structure, so a bare block of 112 bytes has a tail of
    // 40 and becomes one of 88.
    ULONG tail = n - ULONG(offsetof(VIDEOINFOHEADER2, bmiHeader));
    BYTE* g = out->ReallocFormatBuffer(kHead + tail);
    if (!g) return E_OUTOFMEMORY;
    std::memcpy(g, f, kHead);
    std::memcpy(g + kHead, f + offsetof(VIDEOINFOHEADER2, bmiHeader), tail);
    out->SetFormatType(&FORMAT_VideoInfo);
  } else if (!IsEqualGUID(*in.FormatType(), FORMAT_VideoInfo) || !f || n < sizeof(VIDEOINFOHEADER)) {
    return E_INVALIDARG;
  }
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(out->Format());  // the fields both headers start with
  const BITMAPINFOHEADER& b = IsEqualGUID(*out->FormatType(), FORMAT_VideoInfo2)
                                  ? reinterpret_cast<VIDEOINFOHEADER2*>(out->Format())->bmiHeader
                                  : v->bmiHeader;
  // The output picture fills its whole bitmap. A source rectangle of the decoder is dropped from
  // the type because Transform applies its size when it scales.
  v->rcSource = RECT{};
  LONG height = b.biHeight < 0 ? -b.biHeight : b.biHeight;
  v->rcTarget = RECT{0, 0, b.biWidth, height};
  // In units of 100 ns this is about 29.97 pictures a second. It also keeps the division below
  // from meeting a zero.
  if (v->AvgTimePerFrame == 0) v->AvgTimePerFrame = 333667;
  // Bytes times 8 bits times 10,000,000 units a second, over the time per picture: 691200 bytes at
  // 333667 give about 165.7 million bits a second. The product needs 64 bits.
  if (v->dwBitRate == 0)
    v->dwBitRate = DWORD(LONGLONG(out->GetSampleSize()) * 80000000 / v->AvgTimePerFrame);
  return S_OK;
}

HRESULT CDVDVideoLinkFilter::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (!m_pInput || !m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  // Pictures with a display aspect of their own: with it first, then as a VIDEOINFOHEADER.
  const CMediaType& in = m_pInput->CurrentMediaType();
  // With a display aspect, positions 0 and 1 are valid and 2 ends the list; without one, position
  // 1 already ends it.
  if (position > (HasPictureAspect(in) ? 1 : 0)) return VFW_S_NO_MORE_ITEMS;
  return OutputTypeOf(in, mt, position == 0);
}

// Asks for at least 32 output buffers, and more if the upstream allocator has more, each large
// enough for both the upstream buffer size and a picture of the output type. The upstream
// alignment is taken over as well.
HRESULT CDVDVideoLinkFilter::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want{32, 1, 0, 0};
  IMemAllocator* upstream = nullptr;
  if (m_pInput && m_pInput->IsConnected() && SUCCEEDED(m_pInput->GetAllocator(&upstream)) && upstream) {
    ALLOCATOR_PROPERTIES in{};
    if (SUCCEEDED(upstream->GetProperties(&in))) {
      want.cBuffers = in.cBuffers < 32 ? 32 : in.cBuffers;
      want.cbBuffer = in.cbBuffer;
      want.cbAlign = in.cbAlign;
    }
    upstream->Release();
  }
  want.cBuffers = std::max<LONG>(want.cBuffers, 1);
  want.cbBuffer = std::max<LONG>(want.cbBuffer, std::max<LONG>(1, LONG(m_pOutput->CurrentMediaType().GetSampleSize())));
  (void)request;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // Fewer or smaller buffers than requested fail the connection here, before Transform has to
  // write into them.
  if (actual.cBuffers < want.cBuffers || actual.cbBuffer < want.cbBuffer || actual.cbAlign < want.cbAlign)
    return E_FAIL;
  return S_OK;
}

// Scales the source rectangle's size of the current input type into the target rectangle's size of
// the output connection. Its S_FALSE makes the base class skip delivery of that one picture
// without reporting an error upstream.
HRESULT CDVDVideoLinkFilter::Transform(IMediaSample* in, IMediaSample* out) {
  AM_MEDIA_TYPE* attached = nullptr;
  if (in->GetMediaType(&attached) == S_OK && attached) {
    current_ = *attached;
    DeleteMediaType(attached);
  }
  // A format change on the input ends here: the output is always written in the connection's type,
  // so the next filter has nothing to be told.
  out->SetMediaType(nullptr);
  PictureLayout src, dst;
  if (!LayoutOf(current_, false, &src) || !LayoutOf(m_pOutput->CurrentMediaType(), true, &dst)) return E_FAIL;
  LONG srcStride = BitmapStride(src.header->biWidth, src.header->biBitCount);
  LONG dstStride = BitmapStride(dst.header->biWidth, dst.header->biBitCount);
  // All rows of the output bitmap, which can be more than the target rectangle's height.
  LONG dstRows = dst.header->biHeight < 0 ? -dst.header->biHeight : dst.header->biHeight;
  if (srcStride < 0 || dstStride < 0) return E_FAIL;
  BYTE* from = nullptr;
  BYTE* to = nullptr;
  in->GetPointer(&from);
  out->GetPointer(&to);
  if (!from || !to) return E_POINTER;
  // A picture that its buffer does not hold (a decoder's sample shorter than its type says) is
  // not read past its end: it is dropped.
  if (LONGLONG(srcStride) * src.height > in->GetActualDataLength() ||
      LONGLONG(dstStride) * dstRows > out->GetSize() || LONGLONG(BitmapStride(dst.width, dst.header->biBitCount)) * dst.height > out->GetSize())
    return S_FALSE;
  // Reached only when both pictures fit their buffers. An input of 1440 bytes by 480 rows needs
  // 691200 bytes of data, so a sample holding 600000 has already been dropped.
  HRESULT hr = ResampleBitmap(from, src.width, src.height, src.header, srcStride, to, dst.width, dst.height, 0);
  if (FAILED(hr)) return hr;
  // The length covers the whole bitmap, including any rows outside the target rectangle.
  out->SetActualDataLength(dstRows * dstStride);
  return S_OK;
}

HRESULT CDVDVideoLinkFilter::StartStreaming() {
  // Drops a type left over from samples of the previous run.
  if (m_pInput) current_ = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CDVDVideoLinkFilter::StopStreaming() {
  // The only place that lets pictures through again after an end of stream.
  ended_ = false;
  return S_OK;
}

bool CDVDVideoLinkFilter::Passing() { return m_pOutput && m_pOutput->IsConnected() && !ended_; }

HRESULT CDVDVideoLinkFilter::Receive(IMediaSample* sample) {
  // The check comes before the base class, so a held-back picture takes no output buffer and is
  // not scaled.
  if (!Passing()) return S_OK;
  return CTransformFilter::Receive(sample);
}

HRESULT CDVDVideoLinkFilter::EndOfStream() {
  if (!Passing()) return S_OK;
  // Set first, so that a repeated end of stream finds the gate closed.
  ended_ = true;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CDVDVideoLinkFilter::BeginFlush() { return Passing() ? m_pOutput->DeliverBeginFlush() : S_OK; }

HRESULT CDVDVideoLinkFilter::EndFlush() { return Passing() ? CTransformFilter::EndFlush() : S_OK; }

// A segment that arrives after the end of stream is not announced downstream, in step with the
// samples that are held back too.
HRESULT CDVDVideoLinkFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return Passing() ? CTransformFilter::NewSegment(start, stop, rate) : S_OK;
}
