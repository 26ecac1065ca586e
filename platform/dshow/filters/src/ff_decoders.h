// FFmpeg decoder filters: video (to I420, YUY2, RGB32 or RGB24 through swscale) and audio (to
// 16-bit interleaved PCM through swresample).
#pragma once

#include <streams.h>

#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dvd_pack.h"
#include "ff_mediatype.h"

struct SwsContext;
struct SwrContext;

namespace zrff {

// The threads a video decoder decodes with, taken when it starts streaming: 0 (the default) lets
// FFmpeg pick for the machine's processors. Process-wide; tests pin a count with it. The
// pictures are the same whatever the count.
void SetVideoDecoderThreads(int threads);

// The common part: a codec context opened from the input type when streaming starts, and the
// packet/frame loop with draining at the end of the stream. DVD pack input (whole 2048-byte
// program-stream packs) is split into the decoder's elementary stream first; a media type on a
// sample that names another codec reopens the decoder for it.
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
  // Whether DVD pack input is taken.
  virtual bool TakesPacks() const { return false; }
  HRESULT CheckCodec(const CMediaType* mt, CodecSetup* setup) const;
  // Delivers one decoded frame downstream.
  virtual HRESULT DeliverFrame(AVFrame* frame) = 0;
  // Last settings of the codec context before it opens.
  virtual void PrepareContext(AVCodecContext*) {}
  // Stands in for a packet the codec could not decode (damaged data).
  virtual HRESULT DeliverLost(const AVPacket*) { return S_OK; }
  HRESULT SendAndDeliver(const AVPacket* pkt);
  // Opens the codec context for `setup` (the old one goes).
  HRESULT OpenCodec(const CodecSetup& setup);
  // Offers `mt` (the output type with the new format) downstream: when the peer accepts it, it
  // becomes the output type, travels with the next sample and the output buffers grow to
  // `bufferSize`; VFW_E_TYPE_NOT_ACCEPTED when the peer refuses.
  HRESULT ChangeOutputType(const CMediaType& mt, LONG bufferSize);
  // Stops the stream on an error: EC_ERRORABORT with `hr`, end of stream downstream, and every
  // later sample refused with `hr`.
  HRESULT Abort(HRESULT hr);
  // Sets the type a change left pending on the sample about to go out.
  void MarkTypeChange(IMediaSample* out);

  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<uint8_t> buffer_;  // the packet with FFmpeg's padding, reused (when copied)
  // Hands the sample's bytes to the decoder: in place, the sample held while the decoder holds
  // the packet, when the sample has room for FFmpeg's zeroed padding and the upstream pool
  // cannot run dry; else through a copy.
  void PacketFromSample(IMediaSample* sample, BYTE* data, LONG n);
  bool discontinuity_ = true;
  // The stream breaks: the next sample out is a discontinuity, and audio frames without a time
  // no longer follow the ones before.
  void MarkDiscontinuity() {
    discontinuity_ = true;
    audioTime_ = AV_NOPTS_VALUE;
  }
  // The last audio frame with a time, and the samples given out since (at audioRate_).
  int64_t audioTime_ = AV_NOPTS_VALUE, audioSamples_ = 0;
  int audioRate_ = 0;
  bool typeChanged_ = false;  // the next sample carries the output type
  HRESULT failed_ = S_OK;     // the error that stopped the stream
  int64_t lastStart_ = AV_NOPTS_VALUE;  // the last video frame's start time
  // A codec opened or flushed has lost nothing yet, and given no whole frame.
  void ForgetLost() {
    lost_.clear();
    cleanFrame_ = false;
  }
  // Tells the graph of damage (see ff_decoders.cpp); delivers frame_ as decoded.
  void NoteDamage();
  HRESULT DeliverDecoded();
  bool cleanFrame_ = false;   // a frame without errors came out since the codec opened or flushed
  bool damageTold_ = false;   // this run told of damage
  // Packets not decoded since the last frame (time, length), for DeliverLost.
  std::vector<std::pair<int64_t, int64_t>> lost_;
  // Start times of video preroll samples: their frames are decoded but not delivered.
  std::vector<REFERENCE_TIME> preroll_;
  // True (and forgotten) when a frame of this time came from a preroll sample.
  bool TakePreroll(int64_t t);

  // DVD pack input.
  bool packed_ = false;
  HRESULT ReceivePack(IMediaSample* sample, const BYTE* data, LONG n);
  // One whole frame of the stream, its time in 100 ns or AV_NOPTS_VALUE.
  HRESULT DecodeFrame(const uint8_t* data, size_t size, int64_t pts);
  HRESULT DrainSplitter();
  zrdvd::FrameSplitter splitter_;
  std::vector<zrdvd::PackPayload> payloads_;
  int64_t packOffset_ = AV_NOPTS_VALUE;  // sample time less the payload's time (100 ns)
  // Pack input: the last picture went before the segment, and the time given it (100 ns).
  bool leading_ = false;
  int64_t leadTime_ = AV_NOPTS_VALUE;
};

class VideoDecoder : public DecoderBase {
 public:
  static CUnknown* CALLBACK CreateInstance(LPUNKNOWN outer, HRESULT* phr);
  ~VideoDecoder() override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;

 protected:
  VideoDecoder(const TCHAR* name, REFCLSID clsid);
  HRESULT DeliverFrame(AVFrame* frame) override;

 private:
  bool Supports(AVCodecID codec) const override;
  void PrepareContext(AVCodecContext* ctx) override;
  // Pack input: the picture starts before the segment and lasts into it, so it is the one shown
  // at the segment's start (a positioning between two pictures' times).
  // `avg` is the output type's frame length.
  bool HoldsSegmentStart(const AVFrame* frame, REFERENCE_TIME avg);
  // Follows a new picture size (same subtype).
  HRESULT ChangeSize(int width, int height);
  // A picture size the peer refused: pictures of it are scaled to the connected size.
  int refusedWidth_ = 0, refusedHeight_ = 0;
  SwsContext* sws_ = nullptr;
  std::vector<uint8_t> packedRows_;  // RGB pictures too narrow to scale in place

  // Decoding straight into output samples: an I420 output whose planes meet FFmpeg's
  // alignment gets pictures decoded in a free output sample (FFmpeg's get_buffer2); others
  // are decoded into FFmpeg's buffers and copied.
  struct DirectBuffer {
    VideoDecoder* owner;
    IMediaSample* sample;
  };
  static int GetBuffer(AVCodecContext* ctx, AVFrame* frame, int flags);
  static void FreeBuffer(void* opaque, uint8_t* data);
  bool GetDirectBuffer(AVCodecContext* ctx, AVFrame* frame);
  // The output sample a frame was decoded in (with a reference), or null.
  IMediaSample* DirectSample(const AVFrame* frame);
  void UpdateDirectLayout();
  std::mutex directLock_;  // the layout and the buffers out (decoding threads ask too)
  bool directOn_ = false;
  int directWidth_ = 0, directHeight_ = 0;
  std::unordered_set<DirectBuffer*> directOut_;
  AVBufferPool* pool_ = nullptr;  // the same layout when no output sample is free
  size_t poolSize_ = 0;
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
  bool TakesPacks() const override { return true; }
  HRESULT DeliverFrame(AVFrame* frame) override;
  HRESULT DeliverLost(const AVPacket* pkt) override;
  HRESULT DeliverSilence(const AVFrame* like, int64_t pts, int64_t duration);
  // 16-bit PCM of a channel count and rate.
  static HRESULT PcmType(int channels, int rate, CMediaType* pmt);
  SwrContext* swr_ = nullptr;
  AVChannelLayout swrInLayout_{};
  int swrInRate_ = 0, swrInFormat_ = -1;
  int swrOutRate_ = 0, swrOutChannels_ = 0;
  std::vector<uint8_t> pcm_;  // converted samples, reused
};

}  // namespace zrff
