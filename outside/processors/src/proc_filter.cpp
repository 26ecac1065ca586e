// ProcFilter: negotiation, pass-through, IZMMCommon pin queries and sample delivery.
#include "proc_filter.h"

#include <dvdmedia.h>

#include <cstring>
#include <numeric>

namespace zmv {

// Negotiates one video input against one video output and moves samples between them, leaving the
// picture work to virtual hooks. While connecting, CheckInputType, GetMediaType and CheckTransform
// all ask OutputFor, so they agree on what the output looks like. StartStreaming caches both
// layouts and the pass-through choice, and Receive and DeliverPicture rely on them until the next
// start. Receive then either copies the sample or wraps it as a Picture for ProcessPicture, which
// sends results on through DeliverPicture. Property queries read the pins' current types instead
// of the cached layouts, so they also answer before streaming.
ProcFilter::ProcFilter(const TCHAR* objectName, LPUNKNOWN outer, REFCLSID clsid, const char16_t* filterName)
    : CTransformFilter(objectName, outer, clsid), CZDAVCmnImp(nullptr), filterName_(filterName) {}

// The processor's own interface is tried before the base class; any answer other than S_OK falls
// through to it. IDispatch is answered through IZMMCommon.
STDMETHODIMP ProcFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IZMMCommon || riid == IID_IZMMCommon1 || riid == IID_IDispatch)
    return GetInterface(static_cast<IZMMCommon*>(this), ppv);
  if (QueryProcessorInterface(riid, ppv) == S_OK) return S_OK;
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- IZMMCommon ----

STDMETHODIMP ProcFilter::get_FilterName(BSTR* pName) {
  if (!pName) return E_POINTER;
  *pName = SysAllocString(filterName_);
  return *pName ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP ProcFilter::get_FilterState(LONG* pVal) {
  // Checked first, as in the other getters, so a null pointer gives E_POINTER whatever the
  // filter's condition.
  if (!pVal) return E_POINTER;
  *pVal = LONG(m_State.load());
  return S_OK;
}

STDMETHODIMP ProcFilter::get_InputPinsCount(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 1;
  return S_OK;
}

// One input and one output, so both counts share one implementation.
STDMETHODIMP ProcFilter::get_OutputPinsCount(LONG* pVal) { return get_InputPinsCount(pVal); }

namespace {

// Index 0 is the only valid one. The result is cleared first, so a failure leaves null and not a
// stale pointer; on success the caller frees the string.
HRESULT PinName(CBasePin* pin, LONG index, BSTR* pName) {
  if (!pName) return E_POINTER;
  *pName = nullptr;
  if (index != 0 || !pin) return E_INVALIDARG;
  *pName = SysAllocString(pin->Name());
  return *pName ? S_OK : E_OUTOFMEMORY;
}

HRESULT PinConnected(CBasePin* pin, LONG index, VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  if (index != 0 || !pin) return E_INVALIDARG;
  *pVal = pin->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

}  // namespace

STDMETHODIMP ProcFilter::get_InputPinName(LONG nPinIndex, BSTR* pName) {
  // CTransformFilter creates both pins on the first GetPin call; without it m_pInput could still
  // be null here.
  GetPin(0);
  return PinName(m_pInput, nPinIndex, pName);
}
STDMETHODIMP ProcFilter::get_OutputPinName(LONG nPinIndex, BSTR* pName) {
  GetPin(0);
  return PinName(m_pOutput, nPinIndex, pName);
}
STDMETHODIMP ProcFilter::get_IsVornInputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) {
  GetPin(0);
  return PinConnected(m_pInput, nPinIndex, pVal);
}
STDMETHODIMP ProcFilter::get_IsVornOutputPinConnected(LONG nPinIndex, VARIANT_BOOL* pVal) {
  GetPin(0);
  return PinConnected(m_pOutput, nPinIndex, pVal);
}

STDMETHODIMP ProcFilter::get_InputPinStreamType(LONG nPinIndex, LONG* pVal) {
  VARIANT_BOOL c;
  HRESULT hr = get_IsVornInputPinConnected(nPinIndex, &c);
  // A null pVal wins over a bad index, and c is read only after the query succeeded.
  if (FAILED(hr) || !pVal) return pVal ? hr : E_POINTER;
  *pVal = c ? 1 : 0;
  return S_OK;
}
STDMETHODIMP ProcFilter::get_OutputPinStreamType(LONG nPinIndex, LONG* pVal) {
  VARIANT_BOOL c;
  HRESULT hr = get_IsVornOutputPinConnected(nPinIndex, &c);
  if (FAILED(hr) || !pVal) return pVal ? hr : E_POINTER;
  *pVal = c ? 1 : 0;
  return S_OK;
}

// Tells a bad index (E_INVALIDARG) from an unconnected pin (VFW_E_NOT_CONNECTED). The filter lock
// keeps the connection from changing while the type is read.
HRESULT ProcFilter::InputLayout(LONG pin, VideoLayout* l) {
  CAutoLock lock(&m_csFilter);
  GetPin(0);
  if (pin != 0 || !m_pInput) return E_INVALIDARG;
  if (!m_pInput->IsConnected()) return VFW_E_NOT_CONNECTED;
  return LayoutOfType(&m_pInput->CurrentMediaType(), l);
}
HRESULT ProcFilter::OutputLayout(LONG pin, VideoLayout* l) {
  CAutoLock lock(&m_csFilter);
  GetPin(0);
  if (pin != 0 || !m_pOutput) return E_INVALIDARG;
  if (!m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
  return LayoutOfType(&m_pOutput->CurrentMediaType(), l);
}

// Each getter derives the whole layout afresh and picks one field; on failure *pVal is not
// written.
#define ZMV_LAYOUT_GETTER(name, which, field)            \
  STDMETHODIMP ProcFilter::name(LONG nPinIndex, LONG* pVal) { \
    if (!pVal) return E_POINTER;                         \
    VideoLayout l;                                       \
    HRESULT hr = which(nPinIndex, &l);                   \
    if (FAILED(hr)) return hr;                           \
    *pVal = l.field;                                     \
    return S_OK;                                         \
  }
ZMV_LAYOUT_GETTER(get_InWidth, InputLayout, width)
ZMV_LAYOUT_GETTER(get_InHeight, InputLayout, height)
ZMV_LAYOUT_GETTER(get_InBits, InputLayout, bits)
ZMV_LAYOUT_GETTER(get_OutWidth, OutputLayout, width)
ZMV_LAYOUT_GETTER(get_OutHeight, OutputLayout, height)
ZMV_LAYOUT_GETTER(get_OutBits, OutputLayout, bits)
#undef ZMV_LAYOUT_GETTER

STDMETHODIMP ProcFilter::get_InputAspectRatioX(LONG nPinIndex, LONG* pVal) {
  if (!pVal) return E_POINTER;
  VideoLayout l;
  HRESULT hr = InputLayout(nPinIndex, &l);
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_csFilter);
  const CMediaType& mt = m_pInput->CurrentMediaType();
  if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo2)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format());
    // InputLayout has already checked that the format block is large enough for this cast. An
    // aspect with a zero part counts as not stated, and the frame size is reduced instead:
    // 1920x1080 has gcd 120, so X is 16.
    if (v->dwPictAspectRatioX && v->dwPictAspectRatioY) {
      *pVal = LONG(v->dwPictAspectRatioX);
      return S_OK;
    }
  }
  *pVal = l.width / std::gcd(l.width, l.height);
  return S_OK;
}

STDMETHODIMP ProcFilter::get_InputAspectRatioY(LONG nPinIndex, LONG* pVal) {
  if (!pVal) return E_POINTER;
  VideoLayout l;
  HRESULT hr = InputLayout(nPinIndex, &l);
  if (FAILED(hr)) return hr;
  CAutoLock lock(&m_csFilter);
  const CMediaType& mt = m_pInput->CurrentMediaType();
  if (IsEqualGUID(*mt.FormatType(), FORMAT_VideoInfo2)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.Format());
    // The same test as for X, so both values come from the same source; 1920x1080 without a stated
    // aspect gives 9.
    if (v->dwPictAspectRatioX && v->dwPictAspectRatioY) {
      *pVal = LONG(v->dwPictAspectRatioY);
      return S_OK;
    }
  }
  *pVal = l.height / std::gcd(l.width, l.height);
  return S_OK;
}

STDMETHODIMP ProcFilter::get_InputPinStreamSubType(LONG nPinIndex, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  VideoLayout l;
  HRESULT hr = InputLayout(nPinIndex, &l);
  if (FAILED(hr)) return hr;
  // A GUID in text form takes 38 characters and the terminator, so 40 is enough.
  OLECHAR text[40];
  if (!StringFromGUID2(l.subtype, text, 40)) return E_FAIL;
  *pVal = SysAllocString(text);
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

// ---- negotiation ----

HRESULT ProcFilter::CheckInputType(const CMediaType* mtIn) {
  VideoLayout in, out;
  HRESULT hr = LayoutOfType(mtIn, &in);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME outTime = 0;
  // Asking for the output already here refuses an input the processor cannot handle before any
  // output pin is involved. Whatever the failure code, the peer sees a refused type and can offer
  // another.
  hr = OutputFor(in, FrameTimeOfType(mtIn), &out, &outTime);
  if (FAILED(hr)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT ProcFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // The output types derive from the connected input, so the input has to be connected first.
  const CMediaType& inType = m_pInput->CurrentMediaType();
  VideoLayout in, out;
  HRESULT hr = LayoutOfType(&inType, &in);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME outTime = 0;
  hr = OutputFor(in, FrameTimeOfType(&inType), &out, &outTime);
  if (FAILED(hr)) return hr;
  // Off: exactly the input's type.
  if (out.width == in.width && out.height == in.height && outTime == FrameTimeOfType(&inType) &&
      out.pixelX == in.pixelX && out.pixelY == in.pixelY)
    return iPosition == 0 ? pMediaType->Set(inType) : VFW_S_NO_MORE_ITEMS;
  // Pixels that are not square: the type that states the display aspect first, then the plain
  // one for peers that take no other.
  const bool aspect = out.pixelX > 0 && out.pixelY > 0;
  // With non-square pixels positions 0 and 1 are valid, otherwise only 0.
  if (iPosition > (aspect ? 1 : 0)) return VFW_S_NO_MORE_ITEMS;
  return MakeVideoType(&inType, out, outTime, pMediaType, aspect && iPosition == 0);
}

HRESULT ProcFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  VideoLayout in, want, got;
  HRESULT hr = LayoutOfType(mtIn, &in);
  if (FAILED(hr)) return hr;
  // The processors do not convert formats: the output subtype must equal the input's.
  if (FAILED(LayoutOfType(mtOut, &got)) || !IsEqualGUID(got.subtype, in.subtype)) return VFW_E_TYPE_NOT_ACCEPTED;
  REFERENCE_TIME outTime = 0;
  if (FAILED(OutputFor(in, FrameTimeOfType(mtIn), &want, &outTime))) return VFW_E_TYPE_NOT_ACCEPTED;
  // Only the size is compared. Frame time and pixel shape are left out, since the plain type
  // offered at position 1 cannot state the shape and would otherwise be refused.
  if (got.width != want.width || got.height != want.height) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT ProcFilter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  VideoLayout out;
  HRESULT hr = LayoutOfType(&m_pOutput->CurrentMediaType(), &out);
  if (FAILED(hr)) return hr;
  // The values are raised, never lowered, so larger requests from the downstream peer survive.
  if (pprop->cBuffers < 2) pprop->cBuffers = 2;
  if (pprop->cbBuffer < LONG(out.imageSize)) pprop->cbBuffer = LONG(out.imageSize);
  if (pprop->cbAlign < 1) pprop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  // An allocator may succeed and still grant less than asked; buffers too small for one picture
  // fail the connection.
  return actual.cbBuffer < LONG(out.imageSize) ? E_FAIL : S_OK;
}

// ---- streaming ----

HRESULT ProcFilter::StartStreaming() {
  // Both layouts are taken anew at each start, because the pins may have been reconnected since
  // the last one.
  HRESULT hr = LayoutOfType(&m_pInput->CurrentMediaType(), &in_);
  if (SUCCEEDED(hr)) hr = LayoutOfType(&m_pOutput->CurrentMediaType(), &out_);
  if (FAILED(hr)) return hr;
  // Comes before BeginStream, so nothing held back from an earlier run reaches the new one and
  // nothing BeginStream sets up is wiped.
  ResetStream();
  hr = BeginStream(in_, out_);
  if (FAILED(hr)) return hr;
  // Off, and the types equal: every sample goes on as it came.
  passThrough_ = hr == S_FALSE;
  // PassThrough copies bytes as they are, which is right only if both pins carry the same type.
  if (passThrough_ && !(m_pInput->CurrentMediaType() == m_pOutput->CurrentMediaType())) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT ProcFilter::StopStreaming() {
  ResetStream();
  return S_OK;
}

HRESULT ProcFilter::EndFlush() {
  {
    // The input pin holds this lock during Receive, so the reset waits until the picture in
    // progress is finished.
    CAutoLock lock(&m_csReceive);
    ResetStream();
  }
  // Passed on only after the reset, so held pictures from before the flush cannot follow it
  // downstream.
  return CTransformFilter::EndFlush();
}

HRESULT ProcFilter::EndOfStream() {
  // Held pictures must go out before the base class sends the end of stream. In pass-through the
  // processor has seen no pictures, so there is nothing to drain.
  if (!passThrough_) {
    HRESULT hr = DrainStream();
    if (FAILED(hr)) {
      // Reports the failure to the graph, so the application learns of it even if the upstream
      // filter ignores the return value.
      NotifyEvent(EC_ERRORABORT, hr, 0);
      return hr;
    }
  }
  return CTransformFilter::EndOfStream();
}

HRESULT ProcFilter::PassThrough(IMediaSample* in) {
  IMediaSample* out = nullptr;
  // Gets a buffer from the output pin and carries over the times and flags of the input sample, so
  // only the data is left to copy.
  HRESULT hr = InitializeOutputSample(in, &out);
  if (FAILED(hr)) return hr;
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  in->GetPointer(&src);
  out->GetPointer(&dst);
  LONG n = in->GetActualDataLength();
  // The two pins can use different allocators, so the input's length is checked against this
  // buffer before the copy.
  if (n < 0 || n > out->GetSize()) {
    out->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  if (n > 0) std::memcpy(dst, src, size_t(n));
  out->SetActualDataLength(n);
  hr = m_pOutput->Deliver(out);
  out->Release();
  return hr;
}

HRESULT ProcFilter::Receive(IMediaSample* pSample) {
  const AM_SAMPLE2_PROPERTIES* props = m_pInput->SampleProps();
  // Samples of other streams carry control data, not pictures, and go on unchanged.
  if (props->dwStreamId != AM_STREAM_MEDIA) return m_pOutput->Deliver(pSample);
  // A format change in the stream: only a change to what was negotiated is followed.
  if ((props->dwSampleFlags & AM_SAMPLE_TYPECHANGED) && props->pMediaType) {
    // Size and subtype are compared with the layout cached at the start, since the processor was
    // set up for it.
    VideoLayout now;
    if (FAILED(LayoutOfType(props->pMediaType, &now)) || now.width != in_.width || now.height != in_.height ||
        !IsEqualGUID(now.subtype, in_.subtype))
      return VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (passThrough_) return PassThrough(pSample);
  BYTE* src = nullptr;
  pSample->GetPointer(&src);
  // A sample shorter than one picture is damaged: the stream stops with an error.
  if (!src || pSample->GetActualDataLength() < LONG(in_.imageSize)) return VFW_E_INVALIDMEDIATYPE;
  SampleTimes t;
  // The time fields mean something only when their flag is set, so the flags travel along and
  // DeliverPicture looks at them first.
  t.hasStart = (props->dwSampleFlags & AM_SAMPLE_TIMEVALID) != 0;
  t.hasStop = (props->dwSampleFlags & AM_SAMPLE_STOPVALID) != 0;
  t.start = props->tStart;
  t.stop = props->tStop;
  t.sync = (props->dwSampleFlags & AM_SAMPLE_SPLICEPOINT) != 0;
  t.discontinuity = (props->dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) != 0;
  t.preroll = (props->dwSampleFlags & AM_SAMPLE_PREROLL) != 0;
  // The picture points straight into the sample's buffer and takes no reference on it. A processor
  // that holds a picture back beyond this call must copy the pixels.
  return ProcessPicture(MapPicture(in_, src), t);
}

// Lets the processor write directly into the output buffer, which saves a copy. A processor may
// call it several times or not at all for one input picture.
HRESULT ProcFilter::DeliverPicture(const std::function<HRESULT(const Picture&)>& fill, const SampleTimes& t) {
  // Local copies, because GetDeliveryBuffer and SetTime take pointers to non-const times.
  REFERENCE_TIME start = t.start, stop = t.stop;
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, t.hasStart ? &start : nullptr, t.hasStop ? &stop : nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* dst = nullptr;
  out->GetPointer(&dst);
  // Checked before mapping, since fill receives bare pointers and writes a full picture of the
  // output layout.
  if (!dst || out->GetSize() < LONG(out_.imageSize)) {
    out->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  // If fill fails, the sample is released undelivered and the error goes back to the caller.
  hr = fill(MapPicture(out_, dst));
  if (SUCCEEDED(hr)) {
    out->SetActualDataLength(LONG(out_.imageSize));
    if (t.hasStart)
      out->SetTime(&start, t.hasStop ? &stop : nullptr);
    else
      out->SetTime(nullptr, nullptr);
    // An uncompressed picture depends on no other, so each one is a sync point.
    out->SetSyncPoint(TRUE);
    out->SetDiscontinuity(t.discontinuity ? TRUE : FALSE);
    out->SetPreroll(t.preroll ? TRUE : FALSE);
    hr = m_pOutput->Deliver(out);
  }
  // Drops the reference from GetDeliveryBuffer whether or not the sample was delivered; a missed
  // release would in time drain the allocator and block the stream.
  out->Release();
  return hr;
}

}  // namespace zmv
