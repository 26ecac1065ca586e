// Audio encoder filters over libavcodec.
#include "ff_audio_encoder.h"

#include <vfwmsgs.h>

#include <cstring>

#include "enc_mediatype.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace zmenc {

// The codec is closed here because a base class destructor can no longer reach this class's
// override.
FfAudioEncoder::~FfAudioEncoder() { CloseCodec(); }

// The FFmpeg free functions accept null and reset the pointers, so closing twice, or after a
// partly failed open, does no harm.
void FfAudioEncoder::CloseCodec() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

HRESULT FfAudioEncoder::OpenCodec(const std::vector<double>& s, const Target& t) {
  CloseCodec();
  const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName());
  if (!codec) return VFW_E_NO_TRANSPORT;
  ctx_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!ctx_ || !frame_ || !packet_) return E_OUTOFMEMORY;
  ctx_->sample_rate = t.rate;
  av_channel_layout_default(&ctx_->ch_layout, t.channels);
  ctx_->time_base = AVRational{1, t.rate};
  // The codec's first listed sample format is the default. Configure runs after these fields are
  // set and can replace them.
  ctx_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  ctx_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  HRESULT hr = Configure(s, ctx_, &opts);
  if (SUCCEEDED(hr) && avcodec_open2(ctx_, codec, &opts) < 0) hr = VFW_E_TYPE_NOT_ACCEPTED;
  av_dict_free(&opts);
  if (FAILED(hr)) CloseCodec();
  return hr;
}

// libavcodec reports a frame size of 0 for codecs that take frames of any length; those, and a
// closed codec, get 1152 samples.
int FfAudioEncoder::FrameSize() const { return ctx_ && ctx_->frame_size > 0 ? ctx_->frame_size : 1152; }

HRESULT FfAudioEncoder::OutputType(CMediaType* mt) {
  if (!ctx_) return E_UNEXPECTED;
  AVCodecParameters* par = avcodec_parameters_alloc();
  if (!par) return E_OUTOFMEMORY;
  HRESULT hr = avcodec_parameters_from_context(par, ctx_) < 0 ? E_OUTOFMEMORY : S_OK;
  if (SUCCEEDED(hr)) {
    AdjustParameters(par);
    hr = MediaTypeOfParameters(par, AVRational{0, 1}, mt);
  }
  avcodec_parameters_free(&par);
  return hr;
}

void FfAudioEncoder::Frame(const AVPacket* pkt, std::vector<uint8_t>* out) const {
  out->assign(pkt->data, pkt->data + pkt->size);
}

// Takes packets until the codec wants more input (EAGAIN) or is fully drained (EOF). S_FALSE from
// Emit also ends the loop and goes back to the caller, since downstream wants no more.
HRESULT FfAudioEncoder::Drain() {
  for (;;) {
    int r = avcodec_receive_packet(ctx_, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return S_OK;
    if (r < 0) return E_FAIL;
    Frame(packet_, &framed_);
    HRESULT hr = Emit(framed_.data(), int(framed_.size()), packet_->pts, packet_->duration);
    av_packet_unref(packet_);
    if (hr != S_OK) return hr;
  }
}

// Copies the interleaved samples into a new frame buffer on each call, because the codec may still
// hold a reference to the last one. A null pcm puts the codec into draining, after which it takes
// no more frames until it is opened again.
HRESULT FfAudioEncoder::EncodeFrame(const int16_t* pcm, int samples, int64_t pts) {
  if (!pcm) {
    if (avcodec_send_frame(ctx_, nullptr) < 0) return S_OK;  // drained before
    return Drain();
  }
  av_frame_unref(frame_);
  frame_->nb_samples = samples;
  frame_->format = ctx_->sample_fmt;
  frame_->sample_rate = ctx_->sample_rate;
  if (av_channel_layout_copy(&frame_->ch_layout, &ctx_->ch_layout) < 0) return E_OUTOFMEMORY;
  if (av_frame_get_buffer(frame_, 0) < 0) return E_OUTOFMEMORY;
  int ch = ctx_->ch_layout.nb_channels;
  switch (ctx_->sample_fmt) {
    case AV_SAMPLE_FMT_S16:
      std::memcpy(frame_->data[0], pcm, size_t(samples) * size_t(ch) * 2);
      break;
    case AV_SAMPLE_FMT_FLTP:
      // Splits the channels and scales to floats from -1 up to just below 1: -32768 becomes -1.0
      // and 16384 becomes 0.5. In stereo, sample 2 of channel 1 is pcm[2 * 2 + 1] = pcm[5].
      for (int c = 0; c < ch; ++c) {
        float* d = reinterpret_cast<float*>(frame_->extended_data[c]);
        for (int i = 0; i < samples; ++i) d[i] = float(pcm[i * ch + c]) / 32768.0f;
      }
      break;
    case AV_SAMPLE_FMT_S16P:
      for (int c = 0; c < ch; ++c) {
        int16_t* d = reinterpret_cast<int16_t*>(frame_->extended_data[c]);
        for (int i = 0; i < samples; ++i) d[i] = pcm[i * ch + c];
      }
      break;
    default:
      // Codecs with other sample formats open without complaint but are refused here at their
      // first frame.
      return VFW_E_TYPE_NOT_ACCEPTED;
  }
  frame_->pts = pts;
  if (avcodec_send_frame(ctx_, frame_) < 0) return E_FAIL;
  return Drain();
}

}  // namespace zmenc
