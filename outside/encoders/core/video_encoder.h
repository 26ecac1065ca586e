// The common part of the video encoder filters: uncompressed video in (I420, IYUV, YV12, NV12,
// YUY2, UYVY, RGB24, RGB32), one libavcodec encoder, compressed video out with the media type
// the system's FFmpeg mapping gives the codec's parameters.
//
// The codec opens when the output type is asked for (so the type carries the stream headers)
// and again when streaming starts, with the settings of that moment; if the headers changed the
// peer is asked to take the new type, which travels with the first sample.
// Frames are placed by their start times on the grid of the stream's frame rate; a frame whose
// place is already taken is dropped. A sample too short for its picture, or a format change to
// a picture of another size or an unknown format, stops the stream with EC_ERRORABORT.
//
// The codec runs on a thread of its own: Receive makes the encoder's picture (a pooled buffer,
// or the sample itself when it is already planar 4:2:0) and queues it, so the upstream thread
// goes on with the next picture while the codec works. End of stream, a new segment, flushes and
// stops wait for the queue; a flush or a stop drops what is queued.
#pragma once

#include <streams.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "enc_settings.h"
#include "encoder_filter.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

struct SwsContext;

namespace zmenc {

// The picture an input media type describes.
struct VideoInput {
  int width = 0, height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  bool swapUV = false;    // YV12: V plane before U
  bool bottomUp = false;  // RGB with a positive height
  int stride = 0;         // bytes of a row of the first plane
  int rows = 0;           // rows of the buffer (the picture may use fewer)
  size_t imageSize = 0;   // bytes of one picture
  AVRational rate{0, 1};  // frames per second from AvgTimePerFrame; 0 when not given
  AVRational aspect{0, 1};  // the pixels' aspect from a VIDEOINFOHEADER2's picture aspect; 0: square
};

// The picture of an uncompressed video type; VFW_E_TYPE_NOT_ACCEPTED for any other.
HRESULT ParseVideoInput(const AM_MEDIA_TYPE* mt, VideoInput* in);

// Threads of a slice-threaded encoder (MPEG-1/2, MPEG-4 part 2) left to choose: each codes slices
// of its own, so the count shapes the stream. It follows the picture's height (one thread per
// eight macroblock rows, at most eight), never the machine's cores, and a clip codes to the same
// stream everywhere.
int SliceThreads(int height);

class VideoEncoder : public EncoderFilter {
 public:
  ~VideoEncoder() override;
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT EndFlush() override;
  HRESULT BeginFlush() override;
  STDMETHODIMP Stop() override;
  HRESULT MakeOutputType(CMediaType* mt) override;

 protected:
  VideoEncoder(const TCHAR* name, LPUNKNOWN outer, REFCLSID clsid, Settings* settings);
  // The libavcodec encoder's name.
  virtual const char* EncoderName(const std::vector<double>& s) const = 0;
  // S_OK when the encoder can code this picture size with these settings.
  virtual HRESULT CheckSize(const std::vector<double>& s, int width, int height) const;
  // The stream's frame rate for an input rate (0/1 when the input gives none).
  virtual AVRational StreamRate(const std::vector<double>& s, AVRational input) const;
  // True when the stream has a picture in every frame period: a gap in the input's times repeats
  // the picture before it.
  virtual bool RepeatsPictures() const { return false; }
  // Codec context fields and private options from the settings.
  virtual HRESULT Configure(const std::vector<double>& s, const VideoInput& in, AVCodecContext* ctx,
                            AVDictionary** opts) const = 0;
  // The codec id the output type is made for (an encoder variant may be carried as its family).
  virtual AVCodecID OutputCodec(AVCodecID encoded) const { return encoded; }

 private:
  // A codec opened for `in` with the settings `s`.
  HRESULT Open(const VideoInput& in, const std::vector<double>& s, AVCodecContext** out) const;
  HRESULT OutputType(const AVCodecContext* ctx, CMediaType* mt) const;
  // Sends a picture (null: the end) to the codec and delivers what comes out; S_FALSE when
  // downstream wants no more.
  HRESULT EncodeAndDeliver(const AVFrame* frame);
  HRESULT DeliverPacket(const AVPacket* pkt);
  // The encoder's picture of a sample, in `frame`.
  HRESULT FillFrame(IMediaSample* sample, BYTE* data, AVFrame* frame);
  // Hands a picture to the codec thread (taken); S_FALSE when it is not wanted.
  HRESULT Queue(AVFrame* frame);
  // Keeps `frame` in held_ for repeats.
  HRESULT HoldPicture(const AVFrame* frame);
  void CodecThread();
  void StopCodecThread();
  // Drops the queued pictures and makes the codec thread drop what it takes until Resume.
  void Discard();
  void Resume();
  // Waits until the codec thread has nothing queued or in hand.
  void WaitIdle();

  // Streaming state, under m_csReceive.
  VideoInput in_;
  AVCodecContext* ctx_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVBufferPool* pool_ = nullptr;  // planar 4:2:0 pictures of the input's size
  AVRational timeBase_{1, 25};
  SwsContext* sws_ = nullptr;
  AVRational rate_{25, 1};
  int64_t lastPts_ = AV_NOPTS_VALUE;
  // How far the first picture's time lies off the codec's frame grid: the coded pictures keep it,
  // so that a stream that starts within a frame period stays beside the sound.
  REFERENCE_TIME phase_ = 0;
  AVFrame* held_ = nullptr;  // the last picture (no buffer when none), when gaps repeat it
  bool discontinuity_ = true;
  bool typeChanged_ = false;
  // The codec thread and its queue, under queueLock_.
  std::thread thread_;
  std::mutex queueLock_;
  std::condition_variable queued_, taken_;
  std::deque<AVFrame*> queue_;
  bool busy_ = false;      // the codec thread holds a picture
  bool quit_ = false;
  bool discard_ = false;   // flushing or stopping
  bool refused_ = false;   // downstream wants no more
};

}  // namespace zmenc
