// FFmpeg decoder filters: video (to I420, YUY2, RGB32 or RGB24 through swscale) and audio (to
// 16-bit interleaved PCM through swresample).
#pragma once

#include <streams.h>

#include <vector>

#include "ff_mediatype.h"

struct SwsContext;
struct SwrContext;

namespace zrff {

// The threads a video decoder decodes with, taken when it starts streaming: 1 unless set; 0 lets
// FFmpeg pick for the machine. Process-wide; the benchmark sets it.
void SetVideoDecoderThreads(int threads);

// The common part: a codec context opened from the input type when streaming starts, and the
// packet/frame loop with draining at the end of the stream.
class DecoderBase : public CTransformFilter {
 public:
  ~DecoderBase() override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;

 protected:
  DecoderBase(const TCHAR* name, REFCLSID clsid);
  // The codecs this filter takes (the plug-ins' codecs are left to them).
  virtual bool Supports(AVCodecID codec) const = 0;
  HRESULT CheckCodec(const CMediaType* mt, CodecSetup* setup) const;
  // Delivers one decoded frame downstream.
  virtual HRESULT DeliverFrame(AVFrame* frame) = 0;
  HRESULT SendAndDeliver(const AVPacket* pkt);

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<uint8_t> buffer_;  // the packet with FFmpeg's padding, reused
  bool discontinuity_ = true;
  int64_t lastStart_ = AV_NOPTS_VALUE;  // the last video frame's start time
  // Start times of video preroll samples: their frames are decoded but not delivered.
  std::vector<REFERENCE_TIME> preroll_;
  // True (and forgotten) when a frame of this time came from a preroll sample.
  bool TakePreroll(int64_t t);
};

class VideoDecoder final : public DecoderBase {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~VideoDecoder() override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT StopStreaming() override;

 private:
  VideoDecoder();
  bool Supports(AVCodecID codec) const override;
  HRESULT DeliverFrame(AVFrame* frame) override;
  SwsContext* sws_ = nullptr;
};

class AudioDecoder final : public DecoderBase {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~AudioDecoder() override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT StopStreaming() override;

 private:
  AudioDecoder();
  bool Supports(AVCodecID codec) const override;
  HRESULT DeliverFrame(AVFrame* frame) override;
  SwrContext* swr_ = nullptr;
  AVChannelLayout swrInLayout_{};
  int swrInRate_ = 0, swrInFormat_ = -1;
  std::vector<uint8_t> pcm_;  // converted samples, reused
};

}  // namespace zrff
