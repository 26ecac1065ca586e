// DV Video Decoder (CLSID_DVVideoCodec): DV25 ('dvsd', 720x480 or 720x576) to bottom-up RGB24
// with libavcodec's dvvideo, at the display resolution set through IIPDVDec: full (720 wide),
// half (360), quarter (180) or DC (88 x 60 / 88 x 72), half by default. A new resolution takes
// effect when the output pin next connects. Made by class; never picked by intelligent connect.
#include <dshow.h>
#include <streams.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <vector>

#include "dshow_server.h"
#include "ff_packed_scale.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace zrff {
namespace {

// Turns compressed DV frames into uncompressed pictures inside the DirectShow transform base
// class. While pins connect, InputSize vets the input type and OutputSize combines its height with
// display_ to give the one picture size that GetMediaType offers and CheckTransform accepts.
// StartStreaming then opens the decoder and copies the connected output size into outW_ and outH_,
// and Transform works from those, not from display_. The FFmpeg objects live from StartStreaming
// to Close, which also runs on stop, on a failed start and on destruction.
class DvDecoder final : public CTransformFilter, public IIPDVDec {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    DvDecoder* f = new (std::nothrow) DvDecoder(outer);
    if (!f && phr) *phr = E_OUTOFMEMORY;
    return f;
  }
  ~DvDecoder() override { Close(); }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IIPDVDec)) return GetInterface(static_cast<IIPDVDec*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
  }

  // IIPDVDec
  STDMETHODIMP get_IPDisplay(int* display) override {
    if (!display) return E_POINTER;
    CAutoLock lock(&m_csFilter);
    *display = display_;
    return S_OK;
  }
  STDMETHODIMP put_IPDisplay(int display) override {
    // The DVRESOLUTION constants are consecutive, from full through half and quarter to DC, so a
    // range test covers the four valid values.
    if (display < DVRESOLUTION_FULL || display > DVRESOLUTION_DC) return E_INVALIDARG;
    CAutoLock lock(&m_csFilter);
    // Stored without touching a live connection: OutputSize reads it at the next type negotiation,
    // while a running Transform keeps the size fixed in StartStreaming.
    display_ = display;
    return S_OK;
  }

  HRESULT CheckInputType(const CMediaType* mt) override {
    LONG w, h;
    return InputSize(mt, &w, &h) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, CMediaType* mt) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
    LONG w, h;
    if (!InputSize(&m_pInput->CurrentMediaType(), &w, &h)) return VFW_E_TYPE_NOT_ACCEPTED;
    // The height goes in by value, so h can serve as both input and result: 480 at half resolution
    // comes back as 360 x 240.
    OutputSize(h, &w, &h);
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!v) return E_OUTOFMEMORY;
    std::memset(v, 0, sizeof *v);
    v->AvgTimePerFrame = reinterpret_cast<const VIDEOINFOHEADER*>(m_pInput->CurrentMediaType().Format())->AvgTimePerFrame;
    v->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    v->bmiHeader.biWidth = w;
    v->bmiHeader.biHeight = h;
    v->bmiHeader.biPlanes = 1;
    v->bmiHeader.biBitCount = 24;
    v->bmiHeader.biCompression = BI_RGB;
    v->bmiHeader.biSizeImage = DWORD(Stride(w) * h);
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSubtype(&MEDIASUBTYPE_RGB24);
    mt->SetFormatType(&FORMAT_VideoInfo);
    mt->SetTemporalCompression(FALSE);
    mt->SetSampleSize(v->bmiHeader.biSizeImage);
    return S_OK;
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    LONG w, h;
    if (!InputSize(in, &w, &h)) return VFW_E_TYPE_NOT_ACCEPTED;
    OutputSize(h, &w, &h);
    if (!IsEqualGUID(*out->Type(), MEDIATYPE_Video) || !IsEqualGUID(*out->Subtype(), MEDIASUBTYPE_RGB24) ||
        !IsEqualGUID(*out->FormatType(), FORMAT_VideoInfo) || out->FormatLength() < sizeof(VIDEOINFOHEADER))
      return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& b = reinterpret_cast<const VIDEOINFOHEADER*>(out->Format())->bmiHeader;
    // A negative height fails here, so a top-down output is refused; Transform writes its rows
    // bottom-up without looking at a sign.
    return b.biWidth == w && b.biHeight == h && b.biBitCount == 24 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override {
    const BITMAPINFOHEADER& b = reinterpret_cast<const VIDEOINFOHEADER*>(m_pOutput->CurrentMediaType().Format())->bmiHeader;
    LONG need = LONG(b.biSizeImage);
    if (prop->cbBuffer < need) prop->cbBuffer = need;
    if (prop->cBuffers < 2) prop->cBuffers = 2;
    ALLOCATOR_PROPERTIES actual;
    HRESULT hr = alloc->SetProperties(prop, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= need ? S_OK : E_FAIL;
  }
  HRESULT StartStreaming() override {
    Close();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    ctx_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (ctx_) {
      // A picture out for each in: slices of it on the machine's processors, never whole frames
      // in flight.
      ctx_->thread_type = FF_THREAD_SLICE;
      ctx_->thread_count = 0;
    }
    if (!ctx_ || !frame_ || !packet_ || avcodec_open2(ctx_, codec, nullptr) < 0) {
      Close();
      return E_FAIL;
    }
    const BITMAPINFOHEADER& b = reinterpret_cast<const VIDEOINFOHEADER*>(m_pOutput->CurrentMediaType().Format())->bmiHeader;
    outW_ = b.biWidth;
    outH_ = b.biHeight;
    return S_OK;
  }
  HRESULT StopStreaming() override {
    Close();
    return S_OK;
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    if (FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst)) || !ctx_) return E_FAIL;
    LONG length = in->GetActualDataLength();
    // S_FALSE makes the base class drop the output sample and carry on, so an empty input costs
    // one picture and not the stream.
    if (length <= 0) return S_FALSE;
    // The copy gives the decoder the zeroed padding that av_new_packet adds past the data; a
    // sample's own buffer promises no such bytes.
    if (av_new_packet(packet_, length) < 0) return E_OUTOFMEMORY;
    std::memcpy(packet_->data, src, size_t(length));
    int rc = avcodec_send_packet(ctx_, packet_);
    av_packet_unref(packet_);
    if (rc < 0 || avcodec_receive_frame(ctx_, frame_) < 0) return S_FALSE;  // a damaged frame is skipped
    // The scaler is made here because the source pixel format is known once a picture is decoded.
    // The call returns the same context while size and format stay the same, and replaces it when
    // they change.
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, AVPixelFormat(frame_->format), outW_, outH_,
                                AV_PIX_FMT_BGR24, SWS_AREA, nullptr, nullptr, nullptr);
    if (!sws_) return E_FAIL;
    // Bottom-up into the DIB, through the scratch picture where its rows are too tight.
    LONG stride = Stride(outW_);
    // The start is the last row and the step is negative, so the picture's top row lands at the
    // end of the buffer. At 360 x 240 it goes to offset 1080 * 239 = 258120, and the bottom row to
    // 0.
    zrff::ScaleToPacked(sws_, frame_->data, frame_->linesize, frame_->height, dst + size_t(stride) * size_t(outH_ - 1),
                        -int(stride), outW_, outH_, 3, &picture_);
    av_frame_unref(frame_);
    out->SetActualDataLength(stride * outH_);
    out->SetSyncPoint(TRUE);
    return S_OK;
  }

 private:
  explicit DvDecoder(LPUNKNOWN outer) : CTransformFilter(TEXT("DV Video Decoder"), outer, CLSID_DVVideoCodec) {}
  // Rows of a DIB are padded to four bytes. The four output widths come out aligned already: 720
  // gives 2160, 360 gives 1080, 180 gives 540 and 88 gives 264.
  static LONG Stride(LONG w) { return (w * 3 + 3) & ~3; }
  // The GUID and length tests come first because they make the cast valid. Callers must not use w
  // and h after false: they may be unset or hold a refused size.
  static bool InputSize(const AM_MEDIA_TYPE* mt, LONG* w, LONG* h) {
    if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !IsEqualGUID(mt->subtype, MEDIASUBTYPE_dvsd) ||
        !IsEqualGUID(mt->formattype, FORMAT_VideoInfo) || !mt->pbFormat || mt->cbFormat < sizeof(VIDEOINFOHEADER))
      return false;
    const BITMAPINFOHEADER& b = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
    *w = b.biWidth;
    *h = b.biHeight < 0 ? -b.biHeight : b.biHeight;
    return *w == 720 && (*h == 480 || *h == 576);
  }
  // The picture at the current display resolution.
  void OutputSize(LONG inHeight, LONG* w, LONG* h) {
    // Keeps put_IPDisplay on another thread out. CCritSec can be entered again by the thread that
    // owns it, so a caller already holding the filter lock does not block.
    CAutoLock lock(&m_csFilter);
    switch (display_) {
      case DVRESOLUTION_FULL: *w = 720, *h = inHeight; break;
      case DVRESOLUTION_QUARTER: *w = 180, *h = inHeight / 4; break;
      // The height is one eighth, 480 / 8 = 60 or 576 / 8 = 72, but the width is 88 where an
      // eighth would be 90.
      case DVRESOLUTION_DC: *w = 88, *h = inHeight == 480 ? 60 : 72; break;
      default: *w = 360, *h = inHeight / 2; break;
    }
  }
  // May be called repeatedly and on a partly built set. The three libavcodec calls accept null and
  // clear their pointers; sws_freeContext does not clear, so sws_ is reset by hand, or
  // sws_getCachedContext would be handed a freed context.
  void Close() {
    avcodec_free_context(&ctx_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    sws_freeContext(sws_);
    sws_ = nullptr;
  }

  int display_ = DVRESOLUTION_HALF;
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* sws_ = nullptr;
  LONG outW_ = 0, outH_ = 0;
  std::vector<uint8_t> picture_;
};

zrdshow::SystemFilterPins DvDecoderPins() {
  static const REGPINTYPES kIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd}};
  static const REGPINTYPES kOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
  static const REGFILTERPINS2 kPins[] = {{0, 1, 1, kIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, kOut, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

const zrdshow::SystemClass g_dvDecoder(CLSID_DVVideoCodec, u"DV Video Decoder",
                                       zrdshow::CreateObject<DvDecoder::CreateInstance>, MERIT_DO_NOT_USE,
                                       DvDecoderPins);

}  // namespace
}  // namespace zrff
