// Video encoder filters' common part.
#include "video_encoder.h"

#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

#include "enc_mediatype.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace zmenc {
namespace {

struct RawFormat {
  const GUID* subtype;
  AVPixelFormat format;
  int bits;  // per pixel of the first plane's row: stride = width * bits / 8
  bool rgb;
  bool swapUV;
};

const RawFormat kRawFormats[] = {
    {&MEDIASUBTYPE_I420, AV_PIX_FMT_YUV420P, 8, false, false},
    {&MEDIASUBTYPE_IYUV, AV_PIX_FMT_YUV420P, 8, false, false},
    {&MEDIASUBTYPE_YV12, AV_PIX_FMT_YUV420P, 8, false, true},
    {&MEDIASUBTYPE_NV12, AV_PIX_FMT_NV12, 8, false, false},
    {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16, false, false},
    {&MEDIASUBTYPE_UYVY, AV_PIX_FMT_UYVY422, 16, false, false},
    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, true, false},
    {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGR0, 32, true, false},
};

}  // namespace

HRESULT ParseVideoInput(const AM_MEDIA_TYPE* mt, VideoInput* in) {
  if (!mt || !in) return E_POINTER;
  *in = VideoInput();
  if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !mt->pbFormat) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* bmi = nullptr;
  RECT src{};
  REFERENCE_TIME avg = 0;
  if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo) && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    bmi = &v->bmiHeader;
    src = v->rcSource;
    avg = v->AvgTimePerFrame;
  } else if (IsEqualGUID(mt->formattype, FORMAT_VideoInfo2) && mt->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat);
    bmi = &v->bmiHeader;
    src = v->rcSource;
    avg = v->AvgTimePerFrame;
  } else {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const RawFormat* raw = nullptr;
  for (const RawFormat& r : kRawFormats)
    if (IsEqualGUID(mt->subtype, *r.subtype)) raw = &r;
  if (!raw) return VFW_E_TYPE_NOT_ACCEPTED;
  int64_t bw = bmi->biWidth, bh = bmi->biHeight < 0 ? -int64_t(bmi->biHeight) : bmi->biHeight;
  if (bw <= 0 || bh <= 0 || bw > 8192 || bh > 8192) return VFW_E_TYPE_NOT_ACCEPTED;
  if (bmi->biBitCount && bmi->biBitCount != (raw->format == AV_PIX_FMT_YUV420P || raw->format == AV_PIX_FMT_NV12
                                                  ? 12 : raw->bits))
    return VFW_E_TYPE_NOT_ACCEPTED;
  in->width = int(bw);
  in->height = int(bh);
  // A source rectangle inside the buffer picks the picture; the rows keep the buffer's width.
  if (src.right > src.left && src.bottom > src.top) {
    if (src.left != 0 || src.top != 0 || src.right > bw || src.bottom > bh) return VFW_E_TYPE_NOT_ACCEPTED;
    in->width = src.right;
    in->height = src.bottom;
  }
  in->rows = int(bh);
  in->format = raw->format;
  in->swapUV = raw->swapUV;
  in->bottomUp = raw->rgb && bmi->biHeight > 0;
  in->stride = raw->rgb ? int(((bw * raw->bits + 31) & ~31) / 8) : int(bw * raw->bits / 8);
  if (raw->format == AV_PIX_FMT_YUV420P || raw->format == AV_PIX_FMT_NV12) {
    if ((bw & 1) || (bh & 1)) return VFW_E_TYPE_NOT_ACCEPTED;
    in->imageSize = size_t(bw * bh * 3 / 2);
  } else {
    in->imageSize = size_t(in->stride) * size_t(bh);
  }
  if (avg > 0) av_reduce(&in->rate.num, &in->rate.den, 10000000, avg, 1 << 30);
  return S_OK;
}

VideoEncoder::VideoEncoder(const TCHAR* name, LPUNKNOWN outer, REFCLSID clsid, Settings* settings)
    : EncoderFilter(name, outer, clsid, settings) {}

VideoEncoder::~VideoEncoder() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  sws_freeContext(sws_);
}

HRESULT VideoEncoder::CheckSize(const std::vector<double>&, int width, int height) const {
  return (width & 1) || (height & 1) ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

AVRational VideoEncoder::StreamRate(const std::vector<double>&, AVRational input) const {
  return input.num > 0 ? input : AVRational{25, 1};
}

HRESULT VideoEncoder::CheckInputType(const CMediaType* mtIn) {
  VideoInput in;
  HRESULT hr = ParseVideoInput(mtIn, &in);
  if (FAILED(hr)) return hr;
  return CheckSize(settings_->Snapshot(), in.width, in.height);
}

HRESULT VideoEncoder::Open(const VideoInput& in, const std::vector<double>& s, AVCodecContext** out) const {
  *out = nullptr;
  HRESULT hr = CheckSize(s, in.width, in.height);
  if (FAILED(hr)) return hr;
  const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(s));
  if (!codec) return VFW_E_NO_TRANSPORT;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return E_OUTOFMEMORY;
  AVRational rate = StreamRate(s, in.rate);
  ctx->width = in.width;
  ctx->height = in.height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = av_inv_q(rate);
  ctx->framerate = rate;
  ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  hr = Configure(s, in, ctx, &opts);
  if (SUCCEEDED(hr) && avcodec_open2(ctx, codec, &opts) < 0) hr = VFW_E_TYPE_NOT_ACCEPTED;
  av_dict_free(&opts);
  if (FAILED(hr)) {
    avcodec_free_context(&ctx);
    return hr;
  }
  *out = ctx;
  return S_OK;
}

HRESULT VideoEncoder::OutputType(const AVCodecContext* ctx, CMediaType* mt) const {
  AVCodecParameters* par = avcodec_parameters_alloc();
  if (!par) return E_OUTOFMEMORY;
  HRESULT hr = avcodec_parameters_from_context(par, ctx) < 0 ? E_OUTOFMEMORY : S_OK;
  if (SUCCEEDED(hr)) {
    par->codec_id = OutputCodec(ctx->codec_id);
    hr = MediaTypeOfParameters(par, ctx->framerate, mt);
  }
  avcodec_parameters_free(&par);
  return hr;
}

HRESULT VideoEncoder::MakeOutputType(CMediaType* mt) {
  VideoInput in;
  HRESULT hr = ParseVideoInput(&m_pInput->CurrentMediaType(), &in);
  if (FAILED(hr)) return hr;
  AVCodecContext* ctx = nullptr;
  hr = Open(in, settings_->Snapshot(), &ctx);
  if (FAILED(hr)) return hr;
  hr = OutputType(ctx, mt);
  avcodec_free_context(&ctx);
  return hr;
}

HRESULT VideoEncoder::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  VideoInput in;
  HRESULT hr = ParseVideoInput(&m_pInput->CurrentMediaType(), &in);
  if (FAILED(hr)) return hr;
  // A coded picture stays well under three bytes a pixel.
  return SetBuffers(alloc, prop, LONG(size_t(in.width) * size_t(in.height) * 3 + 65536), 4);
}

HRESULT VideoEncoder::StartStreaming() {
  CAutoLock l(&m_csReceive);
  failed_ = S_OK;
  lastPts_ = AV_NOPTS_VALUE;
  discontinuity_ = true;
  typeChanged_ = false;
  HRESULT hr = ParseVideoInput(&m_pInput->CurrentMediaType(), &in_);
  if (FAILED(hr)) return hr;
  std::vector<double> s = settings_->Snapshot();
  uint64_t gen = settings_->Generation();
  avcodec_free_context(&ctx_);
  hr = Open(in_, s, &ctx_);
  if (FAILED(hr)) return hr;
  rate_ = ctx_->framerate;
  CMediaType now;
  hr = OutputType(ctx_, &now);
  if (FAILED(hr)) return hr;
  if (!(now == m_pOutput->CurrentMediaType())) {
    // Settings written since the connection changed the stream headers.
    IPin* peer = m_pOutput->GetConnected();
    if (!peer || peer->QueryAccept(&now) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    hr = m_pOutput->SetMediaType(&now);
    if (FAILED(hr)) return hr;
    typeChanged_ = true;
  }
  KeepOutputType(now, gen);
  if (!frame_) frame_ = av_frame_alloc();
  if (!packet_) packet_ = av_packet_alloc();
  if (!frame_ || !packet_) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT VideoEncoder::StopStreaming() {
  CAutoLock l(&m_csReceive);
  avcodec_free_context(&ctx_);
  sws_freeContext(sws_);
  sws_ = nullptr;
  av_frame_free(&frame_);
  return S_OK;
}

HRESULT VideoEncoder::FillFrame(const BYTE* data) {
  av_frame_unref(frame_);
  frame_->width = in_.width;
  frame_->height = in_.height;
  frame_->format = AV_PIX_FMT_YUV420P;
  const uint8_t* src[4] = {};
  int lines[4] = {};
  if (in_.format == AV_PIX_FMT_YUV420P) {
    // Planes of the buffer's width; the picture may be narrower.
    int cw = in_.stride / 2;
    size_t ysize = size_t(in_.stride) * size_t(in_.rows);
    src[0] = data;
    src[1] = data + ysize;
    src[2] = src[1] + ysize / 4;
    if (in_.swapUV) std::swap(src[1], src[2]);
    lines[0] = in_.stride;
    lines[1] = lines[2] = cw;
    // The encoder copies what it keeps: the planes are handed over as they are.
    for (int i = 0; i < 3; ++i) {
      frame_->data[i] = const_cast<uint8_t*>(src[i]);
      frame_->linesize[i] = lines[i];
    }
    return S_OK;
  }
  if (in_.format == AV_PIX_FMT_NV12) {
    size_t ysize = size_t(in_.stride) * size_t(in_.rows);
    src[0] = data;
    src[1] = data + ysize;
    lines[0] = lines[1] = in_.stride;
  } else if (in_.bottomUp) {
    src[0] = data + size_t(in_.stride) * size_t(in_.height - 1);
    lines[0] = -in_.stride;
  } else {
    src[0] = data;
    lines[0] = in_.stride;
  }
  if (av_frame_get_buffer(frame_, 0) < 0) return E_OUTOFMEMORY;
  if (!sws_) {
    sws_ = sws_getContext(in_.width, in_.height, in_.format, in_.width, in_.height, AV_PIX_FMT_YUV420P,
                          SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws_) return E_OUTOFMEMORY;
  }
  sws_scale(sws_, src, lines, 0, in_.height, frame_->data, frame_->linesize);
  return S_OK;
}

HRESULT VideoEncoder::Receive(IMediaSample* sample) {
  if (!ctx_) return VFW_E_WRONG_STATE;
  if (failed_ != S_OK) return failed_;
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    // A new format of the same picture size is followed; any other change ends the stream.
    VideoInput next;
    HRESULT hr = ParseVideoInput(changed, &next);
    DeleteMediaType(changed);
    if (FAILED(hr) || next.width != in_.width || next.height != in_.height) return Abort(VFW_E_TYPE_NOT_ACCEPTED);
    next.rate = in_.rate;
    in_ = next;
    sws_freeContext(sws_);
    sws_ = nullptr;
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG n = sample->GetActualDataLength();
  if (!data || n < 0 || size_t(n) < in_.imageSize) return Abort(VFW_E_BUFFER_UNDERFLOW);
  if (sample->IsDiscontinuity() == S_OK) discontinuity_ = true;
  REFERENCE_TIME start = 0, stop = 0;
  int64_t pts;
  if (SUCCEEDED(sample->GetTime(&start, &stop)))
    pts = av_rescale_q_rnd(start, AVRational{1, 10000000}, ctx_->time_base, AV_ROUND_NEAR_INF);
  else
    pts = lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + 1;
  if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) return S_OK;  // its place is taken
  lastPts_ = pts;
  HRESULT hr = FillFrame(data);
  if (FAILED(hr)) return Abort(hr);
  frame_->pts = pts;
  hr = EncodeAndDeliver(frame_);
  av_frame_unref(frame_);
  return hr;
}

HRESULT VideoEncoder::EncodeAndDeliver(const AVFrame* frame) {
  int err = avcodec_send_frame(ctx_, frame);
  if (err < 0 && err != AVERROR_EOF) return Abort(E_FAIL);
  for (;;) {
    int r = avcodec_receive_packet(ctx_, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) return Abort(E_FAIL);
    HRESULT hr = DeliverPacket(packet_);
    av_packet_unref(packet_);
    if (FAILED(hr)) return Abort(hr);
    if (hr != S_OK) return hr;  // downstream wants no more
  }
  return S_OK;
}

HRESULT VideoEncoder::DeliverPacket(const AVPacket* pkt) {
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* dst = nullptr;
  out->GetPointer(&dst);
  if (pkt->size > out->GetSize()) {
    out->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  std::memcpy(dst, pkt->data, size_t(pkt->size));
  out->SetActualDataLength(pkt->size);
  int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  REFERENCE_TIME start = av_rescale_q(ts, ctx_->time_base, AVRational{1, 10000000});
  int64_t dur = pkt->duration > 0 ? pkt->duration : 1;
  REFERENCE_TIME stop = av_rescale_q(ts + dur, ctx_->time_base, AVRational{1, 10000000});
  out->SetTime(&start, &stop);
  out->SetSyncPoint((pkt->flags & AV_PKT_FLAG_KEY) ? TRUE : FALSE);
  out->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
  out->SetPreroll(FALSE);
  discontinuity_ = false;
  if (typeChanged_) {
    CMediaType mt(m_pOutput->CurrentMediaType());
    if (SUCCEEDED(out->SetMediaType(&mt))) typeChanged_ = false;
  }
  hr = m_pOutput->Deliver(out);
  out->Release();
  return hr;
}

HRESULT VideoEncoder::EndOfStream() {
  {
    CAutoLock l(&m_csReceive);
    if (failed_ != S_OK) return S_OK;  // the end went downstream with the error
    if (ctx_) {
      EncodeAndDeliver(nullptr);
      if (failed_ != S_OK) return S_OK;
    }
  }
  return CTransformFilter::EndOfStream();
}

HRESULT VideoEncoder::EndFlush() {
  {
    CAutoLock l(&m_csReceive);
    if (ctx_) {
      // Encoders keep no state worth saving across a seek: a fresh one starts with a key frame.
      avcodec_free_context(&ctx_);
      if (FAILED(Open(in_, settings_->Snapshot(), &ctx_))) Abort(E_FAIL);
    }
    lastPts_ = AV_NOPTS_VALUE;
    discontinuity_ = true;
  }
  return CTransformFilter::EndFlush();
}

}  // namespace zmenc
