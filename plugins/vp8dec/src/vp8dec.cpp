// CZDecVP8: media types, buffers, streaming and the decode of each sample.
#include "vp8dec.h"

#include <evcode.h>
#include <streams/fourcc.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Connects VP8 input to YV12 or I420 output in a DirectShow transform filter. The type checks and
// DecideBufferSize settle formats and buffers on connection, StartStreaming opens the decoder, and
// Receive then decodes each sample, copies the picture into a downstream buffer and delivers it.
// The flushing and end-of-stream flags make Receive turn samples away, while damaged_ limits error
// events to one per run of bad packets. The property getters read the connected input type.
constexpr DWORD Fcc(const char (&s)[5]) {
  return DWORD(uint8_t(s[0])) | (DWORD(uint8_t(s[1])) << 8) | (DWORD(uint8_t(s[2])) << 16) |
         (DWORD(uint8_t(s[3])) << 24);
}

// The first letter lands in the lowest byte, as in a FOURCC: "VP80" gives 0x30385056.
constexpr DWORD kVp80 = Fcc("VP80");
constexpr LONG kOutputBuffers = 4;

// The result points into mt's own format block, so it is valid only while that block lives. The
// size test comes before the cast, so a short block is never read as a VIDEOINFOHEADER.
const BITMAPINFOHEADER* VideoInfoBitmap(const AM_MEDIA_TYPE* mt) {
  if (!IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || !mt->pbFormat || mt->cbFormat < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
}

}  // namespace

CUnknown* CALLBACK CZDecVP8::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  auto* f = new (std::nothrow) CZDecVP8(pUnk);
  // The constructor reports no error, so a failed allocation is the only one to pass on here.
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

CZDecVP8::CZDecVP8(LPUNKNOWN pUnk) : CTransformFilter(NAME("Vorn VP8 Decoder"), pUnk, CLSID_ZMVP8Decoder) {}

CZDecVP8::~CZDecVP8() { decoder_.Close(); }

STDMETHODIMP CZDecVP8::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  // IDispatch is answered with the control interface. The casts matter, because each interface is
  // a different base subobject with its own vtable.
  if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IZMVP8Decoder))
    return GetInterface(static_cast<IZMVP8Decoder*>(this), ppv);
  if (IsEqualIID(riid, IID_ISpecifyPropertyPages))
    return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CZDecVP8::GetPin(int n) {
  return PinOfPair<CTransformInputPin, CTransformOutputPin>(n, this, NAME("XForm in"), u"XForm in",
                                                            NAME("XForm out"), u"XForm out");
}

HRESULT CZDecVP8::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn) return E_INVALIDARG;
  if (!IsEqualGUID(*mtIn->Type(), MEDIATYPE_Video) || !IsEqualGUID(*mtIn->Subtype(), MEDIASUBTYPE_VP80))
    return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* bmi = VideoInfoBitmap(mtIn);
  if (!bmi || bmi->biSize != sizeof(BITMAPINFOHEADER) || bmi->biWidth <= 0 || bmi->biHeight <= 0 ||
      bmi->biCompression != kVp80)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// The output size is not compared with the input, because a renderer may ask for a wider pitch and
// CopyPicture crops or pads to fit. A negative height passes too; the copy uses its absolute
// value. biCompression must equal the subtype's first field, which holds the FOURCC.
HRESULT CZDecVP8::CheckTransform(const CMediaType*, const CMediaType* mtOut) {
  if (!mtOut) return E_INVALIDARG;
  if (!IsEqualGUID(*mtOut->Type(), MEDIATYPE_Video)) return VFW_E_TYPE_NOT_ACCEPTED;
  const GUID* sub = mtOut->Subtype();
  if (!IsEqualGUID(*sub, MEDIASUBTYPE_YV12) && !IsEqualGUID(*sub, MEDIASUBTYPE_I420)) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* bmi = VideoInfoBitmap(mtOut);
  if (!bmi || bmi->biSize != sizeof(BITMAPINFOHEADER) || bmi->biWidth <= 0 || bmi->biCompression != sub->Data1)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CZDecVP8::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  // Positions 0 and 1 are YV12 and I420, so YV12 is offered first.
  if (iPosition >= 2) return VFW_S_NO_MORE_ITEMS;
  const CMediaType& in = m_pInput->CurrentMediaType();
  const BITMAPINFOHEADER* inBmi = VideoInfoBitmap(&in);
  if (!inBmi) return E_UNEXPECTED;
  const GUID& sub = iPosition == 0 ? MEDIASUBTYPE_YV12 : MEDIASUBTYPE_I420;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Video);
  pMediaType->SetSubtype(&sub);
  pMediaType->SetSampleSize(0);
  pMediaType->SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  std::memset(vih, 0, sizeof(VIDEOINFOHEADER));
  vih->AvgTimePerFrame = reinterpret_cast<const VIDEOINFOHEADER*>(in.Format())->AvgTimePerFrame;
  BITMAPINFOHEADER& bmi = vih->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = inBmi->biWidth;
  bmi.biHeight = inBmi->biHeight;
  bmi.biPlanes = 1;
  bmi.biBitCount = 12;
  bmi.biCompression = sub.Data1;
  // For 320x240 this is 76800 + 2 * (160 * 241 / 2) = 115360 bytes.
  bmi.biSizeImage = zvp8::BufferSize(bmi.biWidth, bmi.biHeight);
  return S_OK;
}

HRESULT CZDecVP8::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const BITMAPINFOHEADER* bmi = InputBitmap();
  if (!bmi) return E_UNEXPECTED;
  ALLOCATOR_PROPERTIES want{};
  // An input pin that states no requirements leaves all fields zero, to be filled below.
  if (FAILED(m_pInput->GetAllocatorRequirements(&want))) want = ALLOCATOR_PROPERTIES{};
  want.cbBuffer = LONG(zvp8::BufferSize(bmi->biWidth, bmi->biHeight));
  // A picture or two ahead of the one the renderer holds until its time: with a single buffer
  // each decode waits for the previous picture to be shown, and a late one is dropped.
  if (want.cBuffers < kOutputBuffers) want.cBuffers = std::max<LONG>(kOutputBuffers, pprop->cBuffers);
  if (want.cbBuffer <= 0) want.cbBuffer = 1;
  if (want.cbAlign <= 0) want.cbAlign = 1;
  want.cbPrefix = pprop->cbPrefix;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAllocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  // SetProperties can succeed yet grant less than was asked, so the actual values decide.
  if (actual.cBuffers < want.cBuffers || actual.cbBuffer < want.cbBuffer || actual.cbAlign < want.cbAlign)
    return E_FAIL;
  return S_OK;
}

HRESULT CZDecVP8::StartStreaming() {
  // Flags left from an earlier run are cleared first; a stale endOfStream_ would make Receive
  // reject every sample.
  flushing_ = false;
  endOfStream_ = false;
  damaged_ = false;
  HRESULT hr = CTransformFilter::StartStreaming();
  if (FAILED(hr)) return hr;
  vpx_codec_err_t err = decoder_.Open();
  if (err == VPX_CODEC_MEM_ERROR) return E_OUTOFMEMORY;
  return err == VPX_CODEC_OK ? S_OK : E_FAIL;
}

HRESULT CZDecVP8::StopStreaming() {
  decoder_.Close();
  CTransformFilter::StopStreaming();
  return S_OK;
}

HRESULT CZDecVP8::BeginFlush() {
  // Set before the base class passes the flush on, so that samples arriving meanwhile are dropped
  // with S_FALSE.
  flushing_ = true;
  return CTransformFilter::BeginFlush();
}

HRESULT CZDecVP8::EndOfStream() {
  endOfStream_ = true;
  return CTransformFilter::EndOfStream();
}

HRESULT CZDecVP8::EndFlush() {
  flushing_ = false;
  // Samples after a seek are accepted again even if the stream had already ended. The decoder
  // stays open and keeps its reference frames.
  endOfStream_ = false;
  return CTransformFilter::EndFlush();
}

void CZDecVP8::Damaged(vpx_codec_err_t err) {
  // One frame lost is not the end of the stream: the next frames are decoded on what the
  // decoder kept, as libvpx conceals it.
  if (!damaged_) NotifyEvent(EC_STREAM_ERROR_STILLPLAYING, VFW_E_SAMPLE_REJECTED, LONG_PTR(err));
  damaged_ = true;
}

HRESULT CZDecVP8::Receive(IMediaSample* pSample) {
  if (!pSample) return E_INVALIDARG;
  if (IsStopped()) return VFW_E_NOT_RUNNING;
  if (endOfStream_) return VFW_E_SAMPLE_REJECTED_EOS;
  if (flushing_) return S_FALSE;

  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  LONG length = pSample->GetActualDataLength();
  if (length < 0) length = 0;
  vpx_codec_err_t err = decoder_.Decode(data, size_t(length));
  if (err != VPX_CODEC_OK) {
    Damaged(err);
    // Success is returned so that the upstream filter goes on sending.
    return S_OK;
  }
  damaged_ = false;
  // Preroll samples are dropped only after decoding, since later frames are predicted from them.
  if (pSample->IsPreroll() == S_OK) return S_OK;

  IMediaSample* out = nullptr;
  hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  // GetDeliveryBuffer can block until a buffer is free, and the filter may have been stopped in
  // the meantime.
  if (IsStopped()) {
    out->Release();
    return VFW_E_NOT_RUNNING;
  }
  AM_MEDIA_TYPE* changed = nullptr;
  if (out->GetMediaType(&changed) == S_OK && changed) {
    // The downstream filter asks for another layout (a wider pitch, say).
    CMediaType type(*changed);
    // The accepted type stays current for later samples too. This happens before the picture is
    // fetched, so a change attached to this buffer is kept even when there is nothing to show.
    // `type` holds its own copy, so `changed` can be freed.
    if (CheckTransform(&m_pInput->CurrentMediaType(), &type) == S_OK) m_pOutput->CurrentMediaType() = type;
    DeleteMediaType(changed);
  }

  vpx_image_t* img = decoder_.Picture();
  // A VP8 frame may be marked as not shown: it updates the references but yields no picture, which
  // is not an error.
  if (!img) {
    out->Release();
    return S_OK;
  }
  const CMediaType& outType = m_pOutput->CurrentMediaType();
  const BITMAPINFOHEADER* bmi = VideoInfoBitmap(&outType);
  BYTE* dst = nullptr;
  size_t written = 0;
  if (bmi && SUCCEEDED(out->GetPointer(&dst)))
    written = zvp8::CopyPicture(*img, bmi->biWidth, bmi->biHeight, IsEqualGUID(*outType.Subtype(), MEDIASUBTYPE_YV12),
                                dst, size_t(out->GetSize() > 0 ? out->GetSize() : 0));
  // Zero means no usable format or pointer, or a layout larger than the buffer; nothing was
  // written, so nothing is delivered.
  if (written == 0) {
    out->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }

  REFERENCE_TIME start = 0, stop = 0;
  HRESULT times = pSample->GetTime(&start, &stop);
  // S_OK means both times are set and VFW_S_NO_STOP_TIME only the start. Otherwise the times are
  // cleared, because a reused buffer may still carry old ones.
  if (times == S_OK)
    out->SetTime(&start, &stop);
  else if (times == VFW_S_NO_STOP_TIME)
    out->SetTime(&start, nullptr);
  else
    out->SetTime(nullptr, nullptr);
  out->SetMediaTime(nullptr, nullptr);
  // Each output picture is complete in itself, whether or not its packet was a key frame.
  out->SetSyncPoint(TRUE);
  out->SetPreroll(FALSE);
  out->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK);
  // This is the layout's size, which can be below the buffer's: 115200 of 115360 bytes for
  // 320x240.
  out->SetActualDataLength(LONG(written));
  hr = m_pOutput->Deliver(out);
  out->Release();
  return hr;
}

STDMETHODIMP CZDecVP8::GetPages(CAUUID* pPages) {
  CheckPointer(pPages, E_POINTER);
  // The count stays 0 until the array exists, so a failed allocation leaves an empty list. The
  // caller frees the array with CoTaskMemFree.
  pPages->cElems = 0;
  pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pPages->pElems) return E_OUTOFMEMORY;
  pPages->pElems[0] = CLSID_ZMVP8DecoderAbout;
  pPages->cElems = 1;
  return S_OK;
}

const BITMAPINFOHEADER* CZDecVP8::InputBitmap() const {
  if (!m_pInput || !m_pInput->IsConnected()) return nullptr;
  return VideoInfoBitmap(&m_pInput->CurrentMediaType());
}

STDMETHODIMP CZDecVP8::get_IsVornInputPinConnected(LONG, VARIANT_BOOL* pVal) {
  // Without an input pin, *pVal is left untouched and S_FALSE tells the caller so.
  if (!m_pInput) return S_FALSE;
  CheckPointer(pVal, E_POINTER);
  *pVal = m_pInput->IsConnected() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// With no connected input the width is reported as -1 and the call still succeeds, so callers must
// test the value; get_InHeight does the same.
STDMETHODIMP CZDecVP8::get_InWidth(LONG, LONG* pVal) {
  CheckPointer(pVal, E_POINTER);
  const BITMAPINFOHEADER* bmi = InputBitmap();
  *pVal = bmi ? bmi->biWidth : -1;
  return S_OK;
}

STDMETHODIMP CZDecVP8::get_InHeight(LONG, LONG* pVal) {
  CheckPointer(pVal, E_POINTER);
  const BITMAPINFOHEADER* bmi = InputBitmap();
  *pVal = bmi ? bmi->biHeight : -1;
  return S_OK;
}
