// DV Video Encoder.
#include "dvenc.h"

#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdint>
#include <cstring>

#include "dshow_internal.h"
#include "dshow_server.h"
#include "ff_mediatype.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace zrff {

// Encodes uncompressed frames to DV, with its own Receive in place of the base class's one-in,
// one-out transform. ParseInput turns a media type into an Input, which the type checks,
// GetMediaType and StartStreaming share, and Open builds an encoder from it. While streaming,
// Receive places a frame on the frame grid, converts it with sws_ and feeds ctx_, and Drain
// delivers the packets that come out. StartStreaming has to run first, as Receive refuses samples
// while ctx_ is null. Abort latches an error in failed_, which stops later samples until the next
// start.
CUnknown* CALLBACK DvEncoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  DvEncoder* f = new (std::nothrow) DvEncoder(outer);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

DvEncoder::DvEncoder(LPUNKNOWN outer) : CTransformFilter(TEXT("DV Video Encoder"), outer, CLSID_DVVideoEnc) {}

DvEncoder::~DvEncoder() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(sws_);
}

// Resets the result, then fills it step by step. On false it may be partly filled, so callers must
// test the return value before using it.
bool DvEncoder::ParseInput(const AM_MEDIA_TYPE* mt, Input* in) {
  *in = Input();
  if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !mt->pbFormat) return false;
  const BITMAPINFOHEADER* header = nullptr;
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    header = &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
  } else if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2) && mt->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    // This format block carries a picture aspect; with VIDEOINFOHEADER wide stays false. 16:9
    // gives 32 > 27 and is wide, 4:3 gives 8 > 9 and is not. The products are 64-bit so that large
    // ratios cannot overflow, and a zero Y counts as not wide.
    const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat);
    header = &v->bmiHeader;
    // A picture shown wider than 3:2 is coded as 16:9 (4:3 otherwise).
    in->wide = v->dwPictAspectRatioY && uint64_t(v->dwPictAspectRatioX) * 2 > uint64_t(v->dwPictAspectRatioY) * 3;
  } else {
    return false;
  }
  const BITMAPINFOHEADER& bmi = *header;
  struct Kind {
    const GUID* subtype;
    AVPixelFormat format;
    int bits;
  };
  static const Kind kKinds[] = {{&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 8}, {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, 8},
                                {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16}, {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16},
                                {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24},  {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32}};
  for (const Kind& k : kKinds) {
    if (!IsEqualGUID(mt->subtype, *k.subtype)) continue;
    in->format = k.format;
    in->width = bmi.biWidth;
    in->height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    bool rgb = k.format == AV_PIX_FMT_BGR24 || k.format == AV_PIX_FMT_BGR0;
    in->bottomUp = rgb && bmi.biHeight > 0;
    // RGB rows are rounded up to 32 bits, YUV rows are taken as tightly packed. At 720 wide, RGB24
    // gives 2160 bytes, YUY2 1440 and the luma of I420 720.
    in->stride = rgb ? ((in->width * k.bits + 31) & ~31) / 8 : in->width * k.bits / 8;
    // The least a sample must hold, tested in Receive. At 720x480, I420 needs 345600 * 3 / 2 =
    // 518400 bytes and YUY2 1440 * 480 = 691200.
    in->size = k.format == AV_PIX_FMT_YUV420P ? size_t(in->width) * size_t(in->height) * 3 / 2
                                              : size_t(in->stride) * size_t(in->height);
    return in->width == 720 && (in->height == 480 || in->height == 576);
  }
  return false;
}

HRESULT DvEncoder::CheckInputType(const CMediaType* mtIn) {
  Input in;
  if (!ParseInput(mtIn, &in)) return VFW_E_TYPE_NOT_ACCEPTED;
  int format = videoFormat_;
  if (format == DVENCODERVIDEOFORMAT_PAL && in.height != 576) return VFW_E_TYPE_NOT_ACCEPTED;
  if (format == DVENCODERVIDEOFORMAT_NTSC && in.height != 480) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

STDMETHODIMP DvEncoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IDVEnc)) return GetInterface(static_cast<IDVEnc*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP DvEncoder::get_IFormatResolution(int* VideoFormat, int* DVFormat, int* Resolution, BYTE fDVInfo,
                                              DVINFO* sDVInfo) {
  if (!VideoFormat || !DVFormat || !Resolution || (fDVInfo && !sDVInfo)) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  int format = videoFormat_;
  // With no choice made, the answer follows the connected input: 576 lines report PAL, while 480
  // lines or no connection report NTSC.
  if (!format) {
    Input in;
    bool pal = m_pInput && m_pInput->IsConnected() && ParseInput(&m_pInput->CurrentMediaType(), &in) &&
               in.height == 576;
    format = pal ? DVENCODERVIDEOFORMAT_PAL : DVENCODERVIDEOFORMAT_NTSC;
  }
  *VideoFormat = format;
  *DVFormat = DVENCODERFORMAT_DVSD;
  *Resolution = DVENCODERRESOLUTION_720x480;
  if (fDVInfo) std::memset(sDVInfo, 0, sizeof *sDVInfo);
  return S_OK;
}

STDMETHODIMP DvEncoder::put_IFormatResolution(int VideoFormat, int DVFormat, int Resolution, BYTE fDVInfo,
                                              DVINFO* sDVInfo) {
  if (fDVInfo && !sDVInfo) return E_POINTER;
  if ((VideoFormat != DVENCODERVIDEOFORMAT_NTSC && VideoFormat != DVENCODERVIDEOFORMAT_PAL) ||
      DVFormat != DVENCODERFORMAT_DVSD || Resolution != DVENCODERRESOLUTION_720x480)
    return E_INVALIDARG;
  CAutoLock lock(&m_csFilter);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  videoFormat_ = VideoFormat;
  return S_OK;
}

// On success the caller owns the opened encoder and frees it with avcodec_free_context; on failure
// out stays null. GetMediaType uses it for a short probe and StartStreaming for the real run, so
// the offered type and the stream come from the same settings.
HRESULT DvEncoder::Open(const Input& in, AVCodecContext** out) const {
  *out = nullptr;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
  if (!codec) return VFW_E_NO_TRANSPORT;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return E_OUTOFMEMORY;
  bool ntsc = in.height == 480;
  ctx->width = in.width;
  ctx->height = in.height;
  ctx->pix_fmt = ntsc ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV420P;
  ctx->time_base = ntsc ? AVRational{1001, 30000} : AVRational{1, 25};
  ctx->framerate = av_inv_q(ctx->time_base);
  // The pixel shape of the display aspect the frames state (the encoder sets its 16:9 flag from it).
  if (in.wide)
    ctx->sample_aspect_ratio = ntsc ? AVRational{40, 33} : AVRational{118, 81};
  else
    ctx->sample_aspect_ratio = ntsc ? AVRational{10, 11} : AVRational{59, 54};
  // Opening reads the fields set above, so they must be in place by now. For NTSC the pixel shapes
  // work out as 720 / 480 * 40 / 33, about 1.82, when wide, and 720 / 480 * 10 / 11, about 1.36,
  // otherwise.
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  *out = ctx;
  return S_OK;
}

HRESULT DvEncoder::GetMediaType(int position, CMediaType* mt) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  Input in;
  if (!ParseInput(&m_pInput->CurrentMediaType(), &in)) return VFW_E_TYPE_NOT_ACCEPTED;
  // An encoder is opened here just to learn its stream parameters, and the format context exists
  // because StreamToMediaType takes a stream. The stream belongs to fc and is freed with it; both
  // are released on success and failure alike.
  AVCodecContext* ctx = nullptr;
  HRESULT hr = Open(in, &ctx);
  if (FAILED(hr)) return hr;
  AVFormatContext* fc = avformat_alloc_context();
  AVStream* st = fc ? avformat_new_stream(fc, nullptr) : nullptr;
  hr = st && avcodec_parameters_from_context(st->codecpar, ctx) >= 0 ? S_OK : E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) {
    st->avg_frame_rate = ctx->framerate;
    hr = StreamToMediaType(st, mt);
  }
  avformat_free_context(fc);
  avcodec_free_context(&ctx);
  return hr;
}

HRESULT DvEncoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (FAILED(CheckInputType(mtIn))) return VFW_E_TYPE_NOT_ACCEPTED;
  return IsEqualGUID(*mtOut->Type(), MEDIATYPE_Video) && IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_dvsd)
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT DvEncoder::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  const LONG need = 144000;  // a PAL DV25 frame; NTSC's is 120000
  if (prop->cbBuffer < need) prop->cbBuffer = need;
  if (prop->cBuffers < 4) prop->cBuffers = 4;
  if (prop->cbAlign < 1) prop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual;
  HRESULT hr = alloc->SetProperties(prop, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < need ? E_FAIL : S_OK;
}

HRESULT DvEncoder::StartStreaming() {
  CAutoLock l(&m_csReceive);
  failed_ = S_OK;
  lastPts_ = AV_NOPTS_VALUE;
  if (!ParseInput(&m_pInput->CurrentMediaType(), &in_)) return VFW_E_TYPE_NOT_ACCEPTED;
  avcodec_free_context(&ctx_);
  HRESULT hr = Open(in_, &ctx_);
  if (FAILED(hr)) return hr;
  sws_freeContext(sws_);
  sws_ = sws_getContext(in_.width, in_.height, in_.format, in_.width, in_.height, ctx_->pix_fmt, SWS_BICUBIC, nullptr,
                        nullptr, nullptr);
  if (!frame_) frame_ = av_frame_alloc();
  if (!packet_) packet_ = av_packet_alloc();
  return sws_ && frame_ && packet_ ? S_OK : E_OUTOFMEMORY;
}

HRESULT DvEncoder::StopStreaming() {
  CAutoLock l(&m_csReceive);
  avcodec_free_context(&ctx_);
  sws_freeContext(sws_);
  sws_ = nullptr;
  return S_OK;
}

HRESULT DvEncoder::Abort(HRESULT hr) {
  // Only the first error since the start is announced, so the graph gets one EC_ERRORABORT and one
  // end of stream from here. Later samples get failed_ back from Receive.
  if (failed_ == S_OK) {
    failed_ = hr;
    NotifyEvent(EC_ERRORABORT, hr, 0);
    m_pOutput->DeliverEndOfStream();
  }
  return hr;
}

HRESULT DvEncoder::Drain(bool end) {
  // A null frame tells the encoder that no more input will follow, so the loop can run to
  // AVERROR_EOF. Otherwise it ends at EAGAIN, when the encoder wants another frame.
  if (end) avcodec_send_frame(ctx_, nullptr);
  for (;;) {
    int r = avcodec_receive_packet(ctx_, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
    if (r < 0) return Abort(E_FAIL);
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (SUCCEEDED(hr) && packet_->size > out->GetSize()) {
      out->Release();
      hr = VFW_E_BUFFER_OVERFLOW;
    }
    if (FAILED(hr)) {
      av_packet_unref(packet_);
      return Abort(hr);
    }
    BYTE* dst = nullptr;
    out->GetPointer(&dst);
    std::memcpy(dst, packet_->data, size_t(packet_->size));
    out->SetActualDataLength(packet_->size);
    // Both times are computed from the frame number, not by adding a rounded duration, so they do
    // not drift and consecutive frames meet exactly. In NTSC, pts 1 runs from 333667 to 667333.
    REFERENCE_TIME start = av_rescale_q(packet_->pts, ctx_->time_base, AVRational{1, 10000000});
    REFERENCE_TIME stop = av_rescale_q(packet_->pts + 1, ctx_->time_base, AVRational{1, 10000000});
    out->SetTime(&start, &stop);
    out->SetSyncPoint(TRUE);
    av_packet_unref(packet_);
    hr = m_pOutput->Deliver(out);
    out->Release();
    if (hr != S_OK) return hr;
  }
}

HRESULT DvEncoder::Receive(IMediaSample* sample) {
  if (!ctx_) return VFW_E_WRONG_STATE;
  if (failed_ != S_OK) return failed_;
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    Input next;
    // The encoder was opened for one picture size, so a new type may change the pixel layout but
    // not the size. The converter is then rebuilt and the encoder stays open.
    bool ok = ParseInput(changed, &next) && next.width == in_.width && next.height == in_.height;
    DeleteMediaType(changed);
    if (!ok) return Abort(VFW_E_TYPE_NOT_ACCEPTED);
    in_ = next;
    sws_freeContext(sws_);
    sws_ = sws_getContext(in_.width, in_.height, in_.format, in_.width, in_.height, ctx_->pix_fmt, SWS_BICUBIC,
                          nullptr, nullptr, nullptr);
    if (!sws_) return Abort(E_OUTOFMEMORY);
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG n = sample->GetActualDataLength();
  if (!data || n < 0 || size_t(n) < in_.size) return Abort(VFW_E_BUFFER_UNDERFLOW);
  REFERENCE_TIME start = 0, stop = 0;
  // The start time is rounded to the nearest frame: in NTSC 333667 becomes 1, and 100000, about
  // 0.3 of a frame, becomes 0. A sample without a time takes the place after the last one, or 0 at
  // the start.
  int64_t pts = SUCCEEDED(sample->GetTime(&start, &stop))
                    ? av_rescale_q_rnd(start, AVRational{1, 10000000}, ctx_->time_base, AV_ROUND_NEAR_INF)
                    : (lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + 1);
  // Keeps the timestamps given to the encoder strictly rising. If 0 is taken, a sample starting at
  // 100000 ends here; S_OK lets upstream go on sending.
  if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) return S_OK;
  lastPts_ = pts;
  // Unreferencing also clears the frame's fields, so size and format are set again below. A new
  // buffer is taken because the encoder may still hold a reference to the last one.
  av_frame_unref(frame_);
  frame_->width = in_.width;
  frame_->height = in_.height;
  frame_->format = ctx_->pix_fmt;
  if (av_frame_get_buffer(frame_, 0) < 0) return Abort(E_OUTOFMEMORY);
  const uint8_t* src[4] = {data};
  int lines[4] = {in_.stride};
  if (in_.format == AV_PIX_FMT_YUV420P) {
    // The planes follow one another without gaps. At 720x480 luma takes 345600 bytes, so U starts
    // there and V at 345600 + 86400 = 432000.
    size_t y = size_t(in_.width) * size_t(in_.height);
    src[1] = data + y;
    src[2] = data + y + y / 4;
    lines[1] = lines[2] = in_.width / 2;
  } else if (in_.bottomUp) {
    // The conversion wants the top row first, which is stored last, so it starts there and steps
    // back. RGB24 at 480 lines starts at 2160 * 479 = 1034640.
    src[0] = data + size_t(in_.stride) * size_t(in_.height - 1);
    lines[0] = -in_.stride;
  }
  sws_scale(sws_, src, lines, 0, in_.height, frame_->data, frame_->linesize);
  frame_->pts = pts;
  if (avcodec_send_frame(ctx_, frame_) < 0) return Abort(E_FAIL);
  return Drain(false);
}

HRESULT DvEncoder::EndOfStream() {
  {
    // Waits for a Receive in progress. The scope ends the lock before the base class passes the
    // end of stream on.
    CAutoLock l(&m_csReceive);
    if (failed_ != S_OK) return S_OK;
    if (ctx_) Drain(true);
    // Drain may have failed just now; Abort has then already sent the end of stream, and a second
    // one must not follow.
    if (failed_ != S_OK) return S_OK;
  }
  return CTransformFilter::EndOfStream();
}

// ---- registration ----

namespace {

zrdshow::SystemFilterPins DvPins() {
  static const REGPINTYPES kIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_I420}, {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2},
                                    {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}, {&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
  static const REGPINTYPES kOut[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd}};
  static const REGFILTERPINS2 kPins[] = {{0, 1, 4, kIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, kOut, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

// Never picked by intelligent connect: the converter selects it by its compressor name.
const zrdshow::SystemClass g_dvEncoder(CLSID_DVVideoEnc, u"DV Video Encoder",
                                       zrdshow::CreateObject<DvEncoder::CreateInstance>, MERIT_DO_NOT_USE, DvPins);

// Its entry among the video compressors under its name.
HRESULT RegisterDvCompressor(BOOL reg) {
  std::u16string path = zrdshow::SoftwareCategoryPath(CLSID_VideoCompressorCategory) + u"\\DV Video Encoder";
  if (!reg) {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    return S_OK;
  }
  zrdshow::SystemFilterPins pins = DvPins();
  REGFILTER2 rf2{};
  // Version 2 makes cPins2 and rgPins2 the valid members of the structure's union.
  rf2.dwVersion = 2;
  rf2.dwMerit = MERIT_DO_NOT_USE;
  rf2.cPins2 = pins.count;
  rf2.rgPins2 = pins.pins;
  std::basic_string<BYTE> data;
  HRESULT hr = zrdshow::BuildFilterData(&rf2, &data);
  if (FAILED(hr)) return hr;
  zrdshow::RegKey key;
  // Each step below runs only if those before it succeeded, so err ends up holding the first
  // failure.
  LONG err = key.Create(HKEY_CLASSES_ROOT, path);
  if (err == ERROR_SUCCESS) err = key.WriteString(u"FriendlyName", u"DV Video Encoder");
  if (err == ERROR_SUCCESS) err = key.WriteString(u"CLSID", zrdshow::GuidText(CLSID_DVVideoEnc));
  if (err == ERROR_SUCCESS) err = key.WriteRaw(u"FilterData", REG_BINARY, data.data(), DWORD(data.size()));
  return err == ERROR_SUCCESS ? S_OK : zrdshow::RegResult(err);
}

const zrdshow::SystemRegistration g_dvCompressor(RegisterDvCompressor);

}  // namespace
}  // namespace zrff
