// Video encoder filters' common part.
#include "video_encoder.h"

#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

#include "enc_mediatype.h"
#include "ff_mediatype.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace zmenc {
namespace {

// Describes how an input subtype lies in memory. rgb selects rows padded to 4 bytes and allows
// bottom-up pictures; swapUV marks a V plane stored before the U plane.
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

// Row alignment of the pooled pictures, and the pictures queued for the codec thread at most.
constexpr int kEncoderPictureAlign = 32;
// Receive blocks in Queue once this many pictures wait, which also bounds the upstream samples
// that queued frames hold.
constexpr size_t kEncoderQueueDepth = 3;

}  // namespace

// Reads the size, time and aspect fields from either video header, then derives the buffer layout
// from the subtype's table row. On failure the output may be partly filled and must not be used.
HRESULT ParseVideoInput(const AM_MEDIA_TYPE* mt, VideoInput* in) {
  if (!mt || !in) return E_POINTER;
  *in = VideoInput();
  if (!IsEqualGUID(mt->majortype, MEDIATYPE_Video) || !mt->pbFormat) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* bmi = nullptr;
  RECT src{};
  REFERENCE_TIME avg = 0;
  int aspectX = 0, aspectY = 0;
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
    if (v->dwPictAspectRatioX <= 0x7FFFFFFF && v->dwPictAspectRatioY <= 0x7FFFFFFF) {
      aspectX = int(v->dwPictAspectRatioX);
      aspectY = int(v->dwPictAspectRatioY);
    }
  } else {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const RawFormat* raw = nullptr;
  for (const RawFormat& r : kRawFormats)
    if (IsEqualGUID(mt->subtype, *r.subtype)) raw = &r;
  if (!raw) return VFW_E_TYPE_NOT_ACCEPTED;
  // The height is widened before it is negated, since the most negative 32-bit value has no
  // positive counterpart. The limit of 8192 then keeps the stride and size products within int
  // range.
  int64_t bw = bmi->biWidth, bh = bmi->biHeight < 0 ? -int64_t(bmi->biHeight) : bmi->biHeight;
  if (bw <= 0 || bh <= 0 || bw > 8192 || bh > 8192) return VFW_E_TYPE_NOT_ACCEPTED;
  // A bit count of 0 is accepted. The 4:2:0 formats must say 12, because the table's 8 counts the
  // luma row alone.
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
  // RGB with a positive height is stored last row first. The sign is ignored for YUV, which is
  // always read top-down.
  in->bottomUp = raw->rgb && bmi->biHeight > 0;
  // RGB rows are rounded up to 4 bytes: a 1366-pixel RGB24 row has 4098 bytes of pixels and a
  // stride of 4100. YUV rows are taken without padding.
  in->stride = raw->rgb ? int(((bw * raw->bits + 31) & ~31) / 8) : int(bw * raw->bits / 8);
  if (raw->format == AV_PIX_FMT_YUV420P || raw->format == AV_PIX_FMT_NV12) {
    // Chroma has half the width and height, so odd buffer sizes cannot be laid out. A 1920x1080
    // buffer takes 1920 * 1080 * 3 / 2 = 3110400 bytes.
    if ((bw & 1) || (bh & 1)) return VFW_E_TYPE_NOT_ACCEPTED;
    in->imageSize = size_t(bw * bh * 3 / 2);
  } else {
    in->imageSize = size_t(in->stride) * size_t(bh);
  }
  in->rate = zrff::FrameRateOfDuration(avg);
  in->aspect = zrff::PixelAspect(aspectX, aspectY, in->width, in->height);
  return S_OK;
}

// One thread for each 8 full rows of 16-line macroblocks, from 1 to 8: height 480 gives 30 rows
// and 3 threads, 1080 gives 68 rows and 8.
int SliceThreads(int height) { return std::clamp((height + 15) / 16 / 8, 1, 8); }

VideoEncoder::VideoEncoder(const TCHAR* name, LPUNKNOWN outer, REFCLSID clsid, Settings* settings)
    : EncoderFilter(name, outer, clsid, settings) {}

// The codec thread is joined first because it uses ctx_ and packet_.
VideoEncoder::~VideoEncoder() {
  StopCodecThread();
  av_frame_free(&held_);
  avcodec_free_context(&ctx_);
  av_packet_free(&packet_);
  sws_freeContext(sws_);
  av_buffer_pool_uninit(&pool_);
}

// The codec is fed 4:2:0 pictures, so both sides must be even unless a subclass decides otherwise.
HRESULT VideoEncoder::CheckSize(const std::vector<double>&, int width, int height) const {
  return (width & 1) || (height & 1) ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

// An input without a usable rate is coded as 25 pictures a second.
AVRational VideoEncoder::StreamRate(const std::vector<double>&, AVRational input) const {
  return input.num > 0 ? input : AVRational{25, 1};
}

HRESULT VideoEncoder::CheckInputType(const CMediaType* mtIn) {
  VideoInput in;
  HRESULT hr = ParseVideoInput(mtIn, &in);
  if (FAILED(hr)) return hr;
  return CheckSize(settings_->Snapshot(), in.width, in.height);
}

// Makes a new opened context that the caller owns; on failure *out stays null. It touches no
// member state, so it serves both the trial open for the output type and the real one for
// streaming.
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
  // One tick is one picture period (1/25 s at 25 pictures a second), so a pts is a picture number.
  ctx->time_base = av_inv_q(rate);
  ctx->framerate = rate;
  ctx->sample_aspect_ratio = in.aspect;  // a setting of the encoder may change it
  // Puts the stream headers in the context's extradata, where OutputType can pick them up before
  // any picture is coded.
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

// Opens a codec just to learn its headers and closes it again, leaving ctx_ alone.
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

// For 1920x1080 this asks for 1920 * 1080 * 3 + 65536 = 6286336 bytes a buffer. DeliverPacket
// fails the stream on a packet larger than its buffer.
HRESULT VideoEncoder::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  VideoInput in;
  HRESULT hr = ParseVideoInput(&m_pInput->CurrentMediaType(), &in);
  if (FAILED(hr)) return hr;
  // A coded picture stays well under three bytes a pixel.
  return SetBuffers(alloc, prop, LONG(size_t(in.width) * size_t(in.height) * 3 + 65536), 4);
}

// Opens the codec, settles the output type with the peer and creates the picture pool before the
// thread starts, since the thread uses them from its first picture.
HRESULT VideoEncoder::StartStreaming() {
  CAutoLock l(&m_csReceive);
  StopCodecThread();
  failed_ = S_OK;
  lastPts_ = AV_NOPTS_VALUE;
  av_frame_unref(held_);
  discontinuity_ = true;
  typeChanged_ = false;
  HRESULT hr = ParseVideoInput(&m_pInput->CurrentMediaType(), &in_);
  if (FAILED(hr)) return hr;
  std::vector<double> s = settings_->Snapshot();
  uint64_t gen = settings_->Generation();
  avcodec_free_context(&ctx_);
  hr = Open(in_, s, &ctx_);
  if (FAILED(hr)) return hr;
  // Both are read back from the open codec, because Configure may have changed what Open set.
  rate_ = ctx_->framerate;
  timeBase_ = ctx_->time_base;
  CMediaType now;
  hr = OutputType(ctx_, &now);
  if (FAILED(hr)) return hr;
  if (!(now == m_pOutput->CurrentMediaType())) {
    // Settings written since the connection changed the stream headers.
    IPin* peer = m_pOutput->GetConnected();
    if (!peer || peer->QueryAccept(&now) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    hr = m_pOutput->SetMediaType(&now);
    if (FAILED(hr)) return hr;
    // Makes DeliverPacket attach the new type to the next sample, so the peer sees the change in
    // the stream.
    typeChanged_ = true;
  }
  KeepOutputType(now, gen);
  if (!packet_) packet_ = av_packet_alloc();
  av_buffer_pool_uninit(&pool_);
  // The size must use the same alignment as the av_image_fill_arrays calls on these buffers, or
  // the planes would not fit.
  int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, in_.width, in_.height, kEncoderPictureAlign);
  if (bytes > 0) pool_ = av_buffer_pool_init(size_t(bytes), nullptr);
  if (!packet_ || !pool_) return E_OUTOFMEMORY;
  {
    // Clears what the last run left behind. A quit_ still set would end the new thread as soon as
    // it found the queue empty.
    std::lock_guard<std::mutex> q(queueLock_);
    quit_ = discard_ = refused_ = busy_ = false;
  }
  try {
    thread_ = std::thread(&VideoEncoder::CodecThread, this);
  } catch (const std::system_error&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The thread is joined before the codec is freed, as it may be inside an encode call.
HRESULT VideoEncoder::StopStreaming() {
  CAutoLock l(&m_csReceive);
  StopCodecThread();
  avcodec_free_context(&ctx_);
  sws_freeContext(sws_);
  sws_ = nullptr;
  // Buffers still referenced elsewhere keep the pool until they come back.
  av_buffer_pool_uninit(&pool_);
  return S_OK;
}

STDMETHODIMP VideoEncoder::Stop() {
  // An upstream thread waiting for room in the queue, and the codec thread, let go at once.
  Discard();
  HRESULT hr = EncoderFilter::Stop();
  // Discarding must last until the base class has stopped streaming; cleared sooner, Receive could
  // queue pictures again.
  Resume();
  return hr;
}

// discard_ stays set until EndFlush calls Resume, so pictures arriving during the flush are
// dropped.
HRESULT VideoEncoder::BeginFlush() {
  Discard();
  return EncoderFilter::BeginFlush();
}

// Empties the queue and wakes both kinds of waiter on taken_: Queue, which then gives up, and
// WaitIdle. Frames are freed outside the lock because freeing one can release an upstream sample.
void VideoEncoder::Discard() {
  std::deque<AVFrame*> dropped;
  {
    std::lock_guard<std::mutex> q(queueLock_);
    discard_ = true;
    dropped.swap(queue_);
  }
  taken_.notify_all();
  for (AVFrame* f : dropped) av_frame_free(&f);
}

void VideoEncoder::Resume() {
  std::lock_guard<std::mutex> q(queueLock_);
  discard_ = refused_ = false;
}

// busy_ is needed beside the empty queue, since a picture being coded has already left it. On
// return the caller can use ctx_, provided it holds m_csReceive so that nothing new is queued.
void VideoEncoder::WaitIdle() {
  std::unique_lock<std::mutex> q(queueLock_);
  taken_.wait(q, [this] { return queue_.empty() && !busy_; });
}

// Must be called without queueLock_, which the thread needs to finish. Pictures still queued are
// coded first, unless they are being discarded or the stream has failed.
void VideoEncoder::StopCodecThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> q(queueLock_);
    quit_ = true;
  }
  queued_.notify_all();
  thread_.join();
  std::lock_guard<std::mutex> q(queueLock_);
  for (AVFrame* f : queue_) av_frame_free(&f);
  queue_.clear();
}

// Takes pictures in order and codes them with the lock released, so Receive can queue more
// meanwhile. After a fault or a refusal it keeps taking and freeing pictures, so nobody waits
// forever for room.
void VideoEncoder::CodecThread() {
  std::unique_lock<std::mutex> q(queueLock_);
  for (;;) {
    queued_.wait(q, [this] { return quit_ || !queue_.empty(); });
    if (queue_.empty()) return;  // quit with nothing left
    AVFrame* frame = queue_.front();
    queue_.pop_front();
    busy_ = true;
    bool drop = discard_ || refused_;
    q.unlock();
    taken_.notify_all();
    HRESULT hr = drop || failed_ != S_OK ? S_OK : EncodeAndDeliver(frame);
    av_frame_free(&frame);
    q.lock();
    // A delivery refused because the graph is stopping or flushing is no fault.
    if (FAILED(hr) && !discard_) {
      q.unlock();
      // Abort calls downstream and so runs without the lock. busy_ is still set, which makes
      // WaitIdle wait until the failure is recorded and the end of stream sent.
      Abort(hr);
      q.lock();
    }
    // Downstream wants no more: later pictures are dropped and Receive answers S_FALSE until
    // Resume or a new start.
    if (hr == S_FALSE) refused_ = true;
    busy_ = false;
    taken_.notify_all();
  }
}

namespace {

// Free callback of a buffer that wraps a sample; gives back the reference FillFrame took.
void ReleaseQueuedSample(void* sample, uint8_t*) { static_cast<IMediaSample*>(sample)->Release(); }

}  // namespace

// Planar 4:2:0 input is wrapped without copying; other formats are converted into a pooled buffer.
// A failed call leaves a partly filled frame for the caller to free.
HRESULT VideoEncoder::FillFrame(IMediaSample* sample, BYTE* data, AVFrame* frame) {
  frame->width = in_.width;
  frame->height = in_.height;
  frame->format = AV_PIX_FMT_YUV420P;
  const uint8_t* src[4] = {};
  int lines[4] = {};
  if (in_.format == AV_PIX_FMT_YUV420P) {
    // Planes of the buffer's width; the picture may be narrower. The codec copies what it
    // keeps, so the frame refers to the sample, held until the codec is done with it.
    int cw = in_.stride / 2;
    size_t ysize = size_t(in_.stride) * size_t(in_.rows);
    frame->buf[0] = av_buffer_create(data, ysize * 3 / 2, ReleaseQueuedSample, sample, AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) return E_OUTOFMEMORY;
    // Taken after the buffer exists, so a failed av_buffer_create leaves the sample's count
    // unchanged.
    sample->AddRef();
    src[0] = data;
    src[1] = data + ysize;
    src[2] = src[1] + ysize / 4;
    // Puts U before V for the codec by swapping pointers, with no pixels moved.
    if (in_.swapUV) std::swap(src[1], src[2]);
    lines[0] = in_.stride;
    lines[1] = lines[2] = cw;
    for (int i = 0; i < 3; ++i) {
      frame->data[i] = const_cast<uint8_t*>(src[i]);
      frame->linesize[i] = lines[i];
    }
    return S_OK;
  }
  if (in_.format == AV_PIX_FMT_NV12) {
    // The chroma plane starts after all the buffer's rows, not after the picture's, which may be
    // fewer.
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
  // Pooled buffers: no fresh pages for every picture.
  frame->buf[0] = av_buffer_pool_get(pool_);
  if (!frame->buf[0]) return E_OUTOFMEMORY;
  if (av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, AV_PIX_FMT_YUV420P, in_.width,
                           in_.height, kEncoderPictureAlign) < 0)
    return E_FAIL;
  // The converter is kept between pictures; Receive frees it when the input format changes, so it
  // is made again here.
  if (!sws_) {
    sws_ = sws_getContext(in_.width, in_.height, in_.format, in_.width, in_.height, AV_PIX_FMT_YUV420P,
                          SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws_) return E_OUTOFMEMORY;
  }
  sws_scale(sws_, src, lines, 0, in_.height, frame->data, frame->linesize);
  return S_OK;
}

// Turns a sample into a numbered picture and queues it for the codec thread. Times are rounded to
// the nearest picture period, pictures whose period is taken are dropped, and gaps can be filled
// with repeats. An error in a sample ends the stream through Abort.
HRESULT VideoEncoder::Receive(IMediaSample* sample) {
  if (!ctx_) return VFW_E_WRONG_STATE;
  if (failed_ != S_OK) return failed_;
  {
    std::lock_guard<std::mutex> q(queueLock_);
    if (refused_) return S_FALSE;
  }
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    // A new format of the same picture size is followed; any other change ends the stream.
    VideoInput next;
    HRESULT hr = ParseVideoInput(changed, &next);
    DeleteMediaType(changed);
    if (FAILED(hr) || next.width != in_.width || next.height != in_.height) return Abort(VFW_E_TYPE_NOT_ACCEPTED);
    // The open codec keeps its time base, so the rate from the start is kept too and EndFlush
    // reopens with it.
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
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  // With a time base of 1/25, a start of 410000 is 1.025 periods and gives pts 1. An untimed
  // sample takes the period after the last one.
  if (timed)
    pts = av_rescale_q_rnd(start, AVRational{1, 10000000}, timeBase_, AV_ROUND_NEAR_INF);
  else
    pts = lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + 1;
  // At 25 pictures a second, samples at 0, 200000 and 400000 give 0, 1 and 1, so the third is
  // dropped. The codec thus gets strictly rising times.
  if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) return S_OK;  // its place is taken
  // Remembers what rounding took from the first time: 410000 rounds to period 1, or 400000,
  // leaving 10000. DeliverPacket adds it back, so the output starts where the input did.
  if (lastPts_ == AV_NOPTS_VALUE)
    phase_ = timed ? start - av_rescale_q(pts, timeBase_, AVRational{1, 10000000}) : 0;
  // Saved before lastPts_ moves on, because the repeat loop below needs the old position.
  const int64_t previous = lastPts_;
  lastPts_ = pts;
  AVFrame* frame = av_frame_alloc();
  if (!frame) return Abort(E_OUTOFMEMORY);
  HRESULT hr = FillFrame(sample, data, frame);
  if (FAILED(hr)) {
    av_frame_free(&frame);
    return Abort(hr);
  }
  frame->pts = pts;
  // A fixed quantiser is read from each picture, not from the context.
  if (ctx_->flags & AV_CODEC_FLAG_QSCALE) frame->quality = ctx_->global_quality;
  if (RepeatsPictures()) {
    // The picture before fills the periods up to this one (a lower source rate, a dropped frame);
    // a longer gap than this is a break in the source and stays one.
    constexpr int64_t kMostRepeats = 300;
    if (held_ && held_->buf[0] && previous != AV_NOPTS_VALUE && pts - previous - 1 <= kMostRepeats) {
      // With the last picture at 4 and this one at 7, copies go out at 5 and 6. A clone shares the
      // pixels by reference, so a repeat costs no picture copy.
      for (int64_t p = previous + 1; p < pts; ++p) {
        AVFrame* copy = av_frame_clone(held_);
        if (!copy) {
          av_frame_free(&frame);
          return Abort(E_OUTOFMEMORY);
        }
        copy->pts = p;
        // Queue has already freed the copy when it refuses, so just the new frame is left to free.
        if (Queue(copy) != S_OK) {
          av_frame_free(&frame);
          return S_FALSE;
        }
      }
    }
    if (!held_) held_ = av_frame_alloc();
    // Done after the repeats, which need the older picture, and before Queue, which takes the
    // frame away. A failure here costs later repeats, not the stream.
    if (held_ && HoldPicture(frame) != S_OK) av_frame_unref(held_);
  }
  return Queue(frame);
}

// The picture is kept for repeats by reference when it is in a pooled buffer, or in an upstream
// sample whose allocator has buffers to spare for it; else it gets a pooled copy of its own, since
// the sample goes back to an allocator that may have no other.
HRESULT VideoEncoder::HoldPicture(const AVFrame* frame) {
  av_frame_unref(held_);
  if (av_frame_ref(held_, frame) < 0) return E_OUTOFMEMORY;
  if (in_.format != AV_PIX_FMT_YUV420P) return S_OK;
  ALLOCATOR_PROPERTIES props{};
  IMemAllocator* upstream = m_pInput->PeekAllocator();
  // With a queue depth of 3 this asks for at least 7 upstream buffers before one is kept out of
  // circulation.
  if (upstream && SUCCEEDED(upstream->GetProperties(&props)) && props.cBuffers >= LONG(kEncoderQueueDepth) + 4)
    return S_OK;
  AVBufferRef* copy = av_buffer_pool_get(pool_);
  if (!copy) return E_OUTOFMEMORY;
  uint8_t* data[4] = {};
  int lines[4] = {};
  if (av_image_fill_arrays(data, lines, copy->data, AV_PIX_FMT_YUV420P, in_.width, in_.height,
                           kEncoderPictureAlign) < 0) {
    av_buffer_unref(&copy);
    return E_FAIL;
  }
  av_image_copy(data, lines, const_cast<const uint8_t**>(frame->data), frame->linesize, AV_PIX_FMT_YUV420P,
                in_.width, in_.height);
  // Drops the reference to the upstream sample now that its pixels are copied; held_ then owns the
  // pooled buffer.
  av_frame_unref(held_);
  held_->buf[0] = copy;
  for (int i = 0; i < 4; ++i) {
    held_->data[i] = data[i];
    held_->linesize[i] = lines[i];
  }
  held_->width = in_.width;
  held_->height = in_.height;
  held_->format = AV_PIX_FMT_YUV420P;
  held_->quality = frame->quality;
  held_->pts = frame->pts;
  return S_OK;
}

// Takes ownership of the frame whether it is queued or refused, so callers must not touch it
// afterwards. Waits while the queue is full, until the codec thread takes a picture or Discard is
// called.
HRESULT VideoEncoder::Queue(AVFrame* frame) {
  std::unique_lock<std::mutex> q(queueLock_);
  taken_.wait(q, [this] { return queue_.size() < kEncoderQueueDepth || discard_; });
  if (discard_) {
    q.unlock();
    av_frame_free(&frame);
    return S_FALSE;
  }
  queue_.push_back(frame);
  q.unlock();
  queued_.notify_one();
  return S_OK;
}

// Sends one picture, or null to drain, then delivers all the packets that are ready; one picture
// may yield none or several. The caller must be the sole user of ctx_: the codec thread, or
// EndOfStream once that thread is idle.
HRESULT VideoEncoder::EncodeAndDeliver(const AVFrame* frame) {
  int err = avcodec_send_frame(ctx_, frame);
  // EOF means the codec was drained before, which is harmless at a second end of stream.
  if (err < 0 && err != AVERROR_EOF) return E_FAIL;
  for (;;) {
    int r = avcodec_receive_packet(ctx_, packet_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) return E_FAIL;
    HRESULT hr = DeliverPacket(packet_);
    av_packet_unref(packet_);
    if (hr != S_OK) return hr;  // a fault, or downstream wants no more
  }
  return S_OK;
}

HRESULT VideoEncoder::DeliverPacket(const AVPacket* pkt) {
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* dst = nullptr;
  out->GetPointer(&dst);
  // Checked before copying, as the delivery buffer has a fixed size.
  if (pkt->size > out->GetSize()) {
    out->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  std::memcpy(dst, pkt->data, size_t(pkt->size));
  out->SetActualDataLength(pkt->size);
  int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
  REFERENCE_TIME start = av_rescale_q(ts, timeBase_, AVRational{1, 10000000}) + phase_;
  int64_t dur = pkt->duration > 0 ? pkt->duration : 1;
  // Computed from the next tick rather than from start plus a rounded length, so neighbouring
  // pictures meet exactly: at 1/30 s, picture 1 ends at 666667, where picture 2 begins.
  REFERENCE_TIME stop = av_rescale_q(ts + dur, timeBase_, AVRational{1, 10000000}) + phase_;
  out->SetTime(&start, &stop);
  out->SetSyncPoint((pkt->flags & AV_PKT_FLAG_KEY) ? TRUE : FALSE);
  out->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
  out->SetPreroll(FALSE);
  discontinuity_ = false;
  if (typeChanged_) {
    CMediaType mt(m_pOutput->CurrentMediaType());
    // The flag is cleared only when the type was attached; otherwise the next sample tries again.
    if (SUCCEEDED(out->SetMediaType(&mt))) typeChanged_ = false;
  }
  hr = m_pOutput->Deliver(out);
  out->Release();
  return hr;
}

// Waits for the queued pictures, drains the codec on this thread and then passes the end on. After
// a fault it does not pass it on, because Abort has already sent one downstream.
HRESULT VideoEncoder::EndOfStream() {
  {
    CAutoLock l(&m_csReceive);
    WaitIdle();
    if (failed_ != S_OK) return S_OK;  // the end went downstream with the error
    if (ctx_) {
      HRESULT hr = EncodeAndDeliver(nullptr);
      if (FAILED(hr)) {
        Abort(hr);
        return S_OK;
      }
    }
  }
  return CTransformFilter::EndOfStream();
}

HRESULT VideoEncoder::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  // The pictures queued before the segment go downstream before it, and the codec thread is not
  // delivering while it does.
  {
    CAutoLock l(&m_csReceive);
    WaitIdle();
  }
  return CTransformFilter::NewSegment(start, stop, rate);
}

// Waits for the codec thread before replacing the codec under it, and lifts the discard that
// BeginFlush set. Clearing lastPts_ lets times start lower again and makes Receive work out a new
// phase_.
HRESULT VideoEncoder::EndFlush() {
  {
    CAutoLock l(&m_csReceive);
    WaitIdle();
    Resume();
    if (ctx_) {
      // Encoders keep no state worth saving across a seek: a fresh one starts with a key frame.
      avcodec_free_context(&ctx_);
      if (FAILED(Open(in_, settings_->Snapshot(), &ctx_))) Abort(E_FAIL);
    }
    lastPts_ = AV_NOPTS_VALUE;
    av_frame_unref(held_);
    discontinuity_ = true;
  }
  return CTransformFilter::EndFlush();
}

}  // namespace zmenc
