// The DVD audio and video link filters.
#include "filters/dvd_link.h"

#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

namespace {

// The seeking pass-through over the filter's input pin, made on the first request.
HRESULT QueryPosition(std::unique_ptr<CPosPassThru>& position, CBaseFilter* filter, IPin* input, REFIID riid,
                      void** ppv) {
  if (!position) {
    HRESULT hr = S_OK;
    position.reset(new (std::nothrow) CPosPassThru(NAME("DVD link position"), filter->GetOwner(), &hr, input));
    if (!position) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      position.reset();
      return E_NOINTERFACE;
    }
  }
  return position->NonDelegatingQueryInterface(riid, ppv);
}

bool IsSeeking(REFIID riid) { return IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition); }

}  // namespace

// ---- audio ----

CUnknown* WINAPI CDVDAudioLinkFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  return CreateFilterObject<CDVDAudioLinkFilter>(outer, phr);
}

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

HRESULT CDVDAudioLinkFilter::CheckInputType(const CMediaType* mt) {
  return IsEqualGUID(*mt->Type(), MEDIATYPE_Audio) ? S_OK : E_FAIL;
}

bool CDVDAudioLinkFilter::Passing() { return m_pOutput && m_pOutput->IsConnected() && !ended_; }

HRESULT CDVDAudioLinkFilter::Transform(IMediaSample* sample) {
  AM_MEDIA_TYPE* mt = nullptr;
  if (sample->GetMediaType(&mt) == S_OK && mt) {
    current_ = *mt;
    DeleteMediaType(mt);
  }
  // The type travels on only where it differs from the output connection's.
  if (m_pOutput && current_ == m_pOutput->CurrentMediaType()) sample->SetMediaType(nullptr);
  else sample->SetMediaType(&current_);
  return S_OK;
}

HRESULT CDVDAudioLinkFilter::StartStreaming() {
  if (m_pInput) current_ = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CDVDAudioLinkFilter::StopStreaming() {
  ended_ = false;
  if (m_pInput) current_ = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CDVDAudioLinkFilter::Receive(IMediaSample* sample) {
  if (!Passing()) return S_OK;
  return CTransInPlaceFilter::Receive(sample);
}

HRESULT CDVDAudioLinkFilter::EndOfStream() {
  if (!Passing()) return S_OK;
  ended_ = true;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CDVDAudioLinkFilter::BeginFlush() {
  return m_pOutput && m_pOutput->IsConnected() ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CDVDAudioLinkFilter::EndFlush() { return Passing() ? CTransInPlaceFilter::EndFlush() : S_OK; }

HRESULT CDVDAudioLinkFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return Passing() ? CTransInPlaceFilter::NewSegment(start, stop, rate) : S_OK;
}

// ---- video ----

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
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDVDVideoLinkFilter::CheckInputType(const CMediaType* mt) {
  static const GUID* const kSubtypes[] = {&MEDIASUBTYPE_RGB8,  &MEDIASUBTYPE_RGB565, &MEDIASUBTYPE_RGB555,
                                          &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32,  &MEDIASUBTYPE_YUY2};
  static const GUID kZgry = ::zr::detail::ParseGuid("5952475A-0000-0010-8000-00AA00389B71");
  if (!IsEqualGUID(*mt->Type(), MEDIATYPE_Video)) return E_FAIL;
  bool known = IsEqualGUID(*mt->Subtype(), kZgry);
  for (const GUID* g : kSubtypes) known = known || IsEqualGUID(*mt->Subtype(), *g);
  if (!known) return E_FAIL;
  bool format = (IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo2) && mt->FormatLength() >= sizeof(VIDEOINFOHEADER2)) ||
                (IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo) && mt->FormatLength() >= sizeof(VIDEOINFOHEADER));
  return format ? S_OK : E_FAIL;
}

HRESULT CDVDVideoLinkFilter::CheckTransform(const CMediaType* in, const CMediaType* out) {
  bool same = IsEqualGUID(*in->Type(), *out->Type()) || IsEqualGUID(*in->Subtype(), *out->Subtype());
  bool format = IsEqualGUID(*out->FormatType(), FORMAT_VideoInfo2) || IsEqualGUID(*out->FormatType(), FORMAT_VideoInfo);
  return same && format ? S_OK : E_FAIL;
}

HRESULT CDVDVideoLinkFilter::OutputTypeOf(const CMediaType& in, CMediaType* out) {
  const BYTE* f = in.Format();
  ULONG n = in.FormatLength();
  *out = in;
  if (IsEqualGUID(*in.FormatType(), FORMAT_VideoInfo2)) {
    if (!f || n < sizeof(VIDEOINFOHEADER2)) return E_INVALIDARG;
    // The first 48 bytes (rectangles, rates, time per frame) stay; the bitmap header and what
    // follows it move up to byte 48.
    constexpr ULONG kHead = offsetof(VIDEOINFOHEADER, bmiHeader);
    ULONG tail = n - ULONG(offsetof(VIDEOINFOHEADER2, bmiHeader));
    BYTE* g = out->ReallocFormatBuffer(kHead + tail);
    if (!g) return E_OUTOFMEMORY;
    std::memcpy(g, f, kHead);
    std::memcpy(g + kHead, f + offsetof(VIDEOINFOHEADER2, bmiHeader), tail);
    out->SetFormatType(&FORMAT_VideoInfo);
  } else if (!IsEqualGUID(*in.FormatType(), FORMAT_VideoInfo) || !f || n < sizeof(VIDEOINFOHEADER)) {
    return E_INVALIDARG;
  }
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(out->Format());
  v->rcSource = RECT{};
  LONG height = v->bmiHeader.biHeight < 0 ? -v->bmiHeader.biHeight : v->bmiHeader.biHeight;
  v->rcTarget = RECT{0, 0, v->bmiHeader.biWidth, height};
  if (v->AvgTimePerFrame == 0) v->AvgTimePerFrame = 333667;
  if (v->dwBitRate == 0)
    v->dwBitRate = DWORD(LONGLONG(out->GetSampleSize()) * 80000000 / v->AvgTimePerFrame);
  return S_OK;
}

HRESULT CDVDVideoLinkFilter::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pInput || !m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  return OutputTypeOf(m_pInput->CurrentMediaType(), mt);
}

HRESULT CDVDVideoLinkFilter::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want{32, 1, 0, 0};
  IMemAllocator* upstream = nullptr;
  if (m_pInput && m_pInput->IsConnected() && SUCCEEDED(m_pInput->GetAllocator(&upstream)) && upstream) {
    ALLOCATOR_PROPERTIES in{};
    if (SUCCEEDED(upstream->GetProperties(&in))) {
      want.cBuffers = std::max<LONG>(in.cBuffers, 32);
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
  if (actual.cBuffers < want.cBuffers || actual.cbBuffer < want.cbBuffer || actual.cbAlign < want.cbAlign)
    return E_FAIL;
  return S_OK;
}

HRESULT CDVDVideoLinkFilter::Transform(IMediaSample* in, IMediaSample* out) {
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  in->GetPointer(&src);
  out->GetPointer(&dst);
  if (!src || !dst) return E_POINTER;
  // Both types share the bitmap header: the picture's bytes are the same.
  LONG n = std::min(in->GetActualDataLength(), out->GetSize());
  if (n > 0) std::memcpy(dst, src, size_t(n));
  out->SetActualDataLength(std::max<LONG>(n, 0));
  return S_OK;
}

HRESULT CDVDVideoLinkFilter::StartStreaming() {
  if (m_pInput) current_ = m_pInput->CurrentMediaType();
  return S_OK;
}

HRESULT CDVDVideoLinkFilter::StopStreaming() {
  ended_ = false;
  return S_OK;
}

bool CDVDVideoLinkFilter::Passing() { return m_pOutput && m_pOutput->IsConnected() && !ended_; }

HRESULT CDVDVideoLinkFilter::Receive(IMediaSample* sample) {
  if (!Passing()) return S_OK;
  return CTransformFilter::Receive(sample);
}

HRESULT CDVDVideoLinkFilter::EndOfStream() {
  if (!Passing()) return S_OK;
  ended_ = true;
  return m_pOutput->DeliverEndOfStream();
}

HRESULT CDVDVideoLinkFilter::BeginFlush() {
  return m_pOutput && m_pOutput->IsConnected() ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CDVDVideoLinkFilter::EndFlush() { return Passing() ? CTransformFilter::EndFlush() : S_OK; }

HRESULT CDVDVideoLinkFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return Passing() ? CTransformFilter::NewSegment(start, stop, rate) : S_OK;
}
