// The FFmpeg splitter filter.
#include "ff_splitter.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>
#include <zr_vorbisformat.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ff_mediatype.h"

namespace zrff {

// ---- samples for large packets ----

namespace {

// What the samples of large packets may hold at once (one sample larger still goes alone).
constexpr size_t kLargeBudget = 64 * 1024 * 1024;

class LargeSample final : public CMediaSample {
 public:
  LargeSample(std::shared_ptr<LargeSamples> home, std::unique_ptr<BYTE[]> data, LONG size)
      : CMediaSample(NAME("Large packet"), nullptr, nullptr, data.get(), size),
        home_(std::move(home)),
        data_(std::move(data)),
        size_(size_t(size)) {}
  ~LargeSample() override { home_->Returned(size_); }

 private:
  std::shared_ptr<LargeSamples> home_;
  std::unique_ptr<BYTE[]> data_;
  size_t size_;
};

}  // namespace

IMediaSample* LargeSamples::Get(LONG size, const std::atomic<bool>& stop) {
  {
    std::unique_lock<std::mutex> l(lock_);
    returned_.wait(l, [&] { return stop || out_ == 0 || out_ + size_t(size) <= kLargeBudget; });
    if (stop) return nullptr;
    out_ += size_t(size);
  }
  std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[size_t(size)]);
  if (!data) {
    Returned(size_t(size));
    return nullptr;
  }
  IMediaSample* sample = new LargeSample(shared_from_this(), std::move(data), size);
  sample->AddRef();
  return sample;
}

void LargeSamples::Wake() {
  std::lock_guard<std::mutex> l(lock_);
  returned_.notify_all();
}

void LargeSamples::Returned(size_t bytes) {
  std::lock_guard<std::mutex> l(lock_);
  out_ -= bytes;
  returned_.notify_all();
}

// ---- input pin ----

SplitterInputPin::SplitterInputPin(Splitter* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin("FFmpeg splitter input", filter, lock, phr, u"Input", PINDIR_INPUT), splitter_(filter) {}

HRESULT SplitterInputPin::CheckMediaType(const CMediaType* pmt) {
  return IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SplitterInputPin::GetMediaType(int iPosition, CMediaType*) {
  return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT SplitterInputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  IAsyncReader* reader = nullptr;
  if (FAILED(pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader))) || !reader)
    return VFW_E_NO_TRANSPORT;
  reader->Release();
  return S_OK;
}

HRESULT SplitterInputPin::CompleteConnect(IPin* pin) {
  IAsyncReader* reader = nullptr;
  if (FAILED(pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader))) || !reader)
    return VFW_E_NO_TRANSPORT;
  HRESULT hr = splitter_->OpenSource(reader);
  reader->Release();
  if (FAILED(hr)) return hr;
  return CBasePin::CompleteConnect(pin);
}

HRESULT SplitterInputPin::BreakConnect() {
  splitter_->CloseSource();
  return CBasePin::BreakConnect();
}

// ---- output pins ----

SplitterOutputPin::SplitterOutputPin(Splitter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name, int stream,
                                     const CMediaType& mt)
    : CQueuedOutputPin("FFmpeg splitter output", filter, lock, phr, name),
      splitter_(filter),
      stream_(stream),
      type_(mt) {}

STDMETHODIMP SplitterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (IsEqualIID(riid, IID_IMediaSeeking)) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SplitterOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (IsEqualGUID(*pmt->Type(), *type_.Type()) && IsEqualGUID(*pmt->Subtype(), *type_.Subtype()) &&
      IsEqualGUID(*pmt->FormatType(), *type_.FormatType()))
    return S_OK;
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SplitterOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return pmt->Set(type_);
}

HRESULT SplitterOutputPin::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) {
  ALLOCATOR_PROPERTIES want = *request;
  // Video buffers hold a 4:2:0 picture of the stream's size (raw formats their own frame), at
  // least 512 KB and, compressed, at most 4 MB; audio buffers 64 KB; a larger packet gets a
  // sample of its own.
  bool video = IsEqualGUID(*type_.Type(), MEDIATYPE_Video);
  LONG size = video ? 512 * 1024 : 64 * 1024;
  if (video) {
    const AVCodecParameters* par = splitter_->StreamParameters(stream_);
    int64_t pixels = par ? int64_t(par->width) * par->height : 0;
    int64_t frame = par && par->codec_id == AV_CODEC_ID_RAWVIDEO ? pixels * 4 : pixels * 3 / 2;
    int64_t limit = par && par->codec_id == AV_CODEC_ID_RAWVIDEO ? 64 * 1024 * 1024 : 4 * 1024 * 1024;
    if (pixels <= 0) frame = limit;
    size = LONG(std::clamp<int64_t>(frame, size, limit));
  }
  if (want.cbBuffer < size) want.cbBuffer = size;
  // Video streams run ahead of audio by up to a second in some containers: a second of video
  // buffered keeps the audio flowing. Audio of short packets (AMR's 20 ms) likewise needs a second
  // or more buffered while a paused renderer holds its first sample and the video decoder still
  // waits for the packets that complete its first picture.
  LONG count = video ? 32 : 96;
  if (want.cBuffers < count) want.cBuffers = count;
  if (want.cbAlign <= 0) want.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < size || actual.cBuffers < 1 ? E_FAIL : S_OK;
}

STDMETHODIMP SplitterOutputPin::GetCapabilities(DWORD* caps) {
  CheckPointer(caps, E_POINTER);
  *caps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
          AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::CheckCapabilities(DWORD* caps) {
  CheckPointer(caps, E_POINTER);
  DWORD mine = 0;
  GetCapabilities(&mine);
  DWORD asked = *caps;
  *caps &= mine;
  return *caps == asked ? S_OK : *caps ? S_FALSE : E_FAIL;
}

STDMETHODIMP SplitterOutputPin::IsFormatSupported(const GUID* format) {
  CheckPointer(format, E_POINTER);
  if (IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME)) return S_OK;
  return IsEqualGUID(*format, TIME_FORMAT_FRAME) && splitter_->CountsFrames() ? S_OK : S_FALSE;
}

STDMETHODIMP SplitterOutputPin::QueryPreferredFormat(GUID* format) {
  CheckPointer(format, E_POINTER);
  *format = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::GetTimeFormat(GUID* format) {
  CheckPointer(format, E_POINTER);
  *format = splitter_->UsingFrames() ? TIME_FORMAT_FRAME : TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::IsUsingTimeFormat(const GUID* format) {
  CheckPointer(format, E_POINTER);
  GUID mine;
  GetTimeFormat(&mine);
  return IsEqualGUID(*format, mine) ? S_OK : S_FALSE;
}

STDMETHODIMP SplitterOutputPin::SetTimeFormat(const GUID* format) {
  CheckPointer(format, E_POINTER);
  return splitter_->SetTimeFormat(*format);
}

STDMETHODIMP SplitterOutputPin::GetDuration(LONGLONG* duration) {
  CheckPointer(duration, E_POINTER);
  *duration = splitter_->FormatDuration();
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::GetStopPosition(LONGLONG* stop) {
  CheckPointer(stop, E_POINTER);
  splitter_->GetPositions(nullptr, stop);
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::GetCurrentPosition(LONGLONG* current) {
  CheckPointer(current, E_POINTER);
  splitter_->GetPositions(current, nullptr);
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                  const GUID* sourceFormat) {
  CheckPointer(target, E_POINTER);
  return splitter_->Convert(target, targetFormat ? *targetFormat : GUID_NULL, source,
                            sourceFormat ? *sourceFormat : GUID_NULL);
}

STDMETHODIMP SplitterOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                             DWORD stopFlags) {
  return splitter_->SetPositions(this, current, currentFlags, stop, stopFlags);
}

STDMETHODIMP SplitterOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
  splitter_->GetPositions(current, stop);
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  if (earliest) *earliest = 0;
  if (latest) *latest = splitter_->FormatDuration();
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::SetRate(double rate) { return splitter_->SetRate(rate); }

STDMETHODIMP SplitterOutputPin::GetRate(double* rate) {
  CheckPointer(rate, E_POINTER);
  *rate = splitter_->Rate();
  return S_OK;
}

STDMETHODIMP SplitterOutputPin::GetPreroll(LONGLONG* preroll) {
  CheckPointer(preroll, E_POINTER);
  *preroll = 0;
  return S_OK;
}

// ---- the filter ----

CUnknown* CALLBACK Splitter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* s = new (std::nothrow) Splitter(outer, phr);
  if (!s && phr) *phr = E_OUTOFMEMORY;
  return s;
}

Splitter::Splitter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter("ZR FFmpeg Splitter", outer, &lock_, CLSID_ZrFFmpegSplitter, phr), input_(this, &lock_, phr) {
  packet_ = av_packet_alloc();
  if (!packet_ && phr) *phr = E_OUTOFMEMORY;
  // A stop ends a seek that reads far for its key frame.
  demuxer_.SetAbortFlag(&stopRequested_);
}

Splitter::~Splitter() {
  StopThread();
  EndQueues();
  outputs_.clear();
  retired_.clear();
  demuxer_.Close();
  av_packet_free(&packet_);
}

int Splitter::GetPinCount() {
  CAutoLock l(&lock_);
  return 1 + int(outputs_.size());
}

CBasePin* Splitter::GetPin(int n) {
  CAutoLock l(&lock_);
  if (n == 0) return &input_;
  if (n > 0 && size_t(n) <= outputs_.size()) return outputs_[size_t(n - 1)].get();
  return nullptr;
}

HRESULT Splitter::OpenSource(IAsyncReader* reader) {
  CAutoLock l(&lock_);
  HRESULT hr = demuxer_.Open(reader);
  if (FAILED(hr)) return hr;
  AVFormatContext* fc = demuxer_.Context();
  streamToPin_.assign(fc->nb_streams, -1);
  int videos = 0, audios = 0;
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    CMediaType mt;
    if (StreamToSplitterType(fc->streams[i], &mt) != S_OK) {
      fc->streams[i]->discard = AVDISCARD_ALL;
      continue;
    }
    bool video = IsEqualGUID(*mt.Type(), MEDIATYPE_Video);
    int& count = video ? videos : audios;
    std::u16string name = video ? u"Video" : u"Audio";
    if (++count > 1) {
      std::string n = std::to_string(count);
      name += u' ';
      name.append(n.begin(), n.end());
    }
    HRESULT phr = S_OK;
    auto pin = std::make_unique<SplitterOutputPin>(this, &lock_, &phr, name.c_str(), int(i), mt);
    if (FAILED(phr)) continue;
    streamToPin_[i] = int(outputs_.size());
    outputs_.push_back(std::move(pin));
  }
  if (outputs_.empty()) {
    demuxer_.Close();
    streamToPin_.clear();
    return VFW_E_UNSUPPORTED_STREAM;
  }
  // No streaming thread runs while connecting: a stop before it does not end these reads.
  stopRequested_ = false;
  FindFrameRate();
  start_ = 0;
  stopSet_ = false;
  stop_ = 0;
  rate_ = 1.0;
  seekPending_ = false;
  current_ = 0;
  lastRequest_ = SeekRequest{};
  requestSeenBy_.clear();
  IncrementPinVersion();
  return S_OK;
}

void Splitter::CloseSource() {
  StopThread();
  EndQueues();
  CAutoLock l(&lock_);
  for (auto& pin : outputs_) {
    if (IPin* peer = pin->GetConnected()) {
      peer->Disconnect();
      pin->Disconnect();
    }
  }
  for (auto& pin : outputs_) retired_.push_back(std::move(pin));
  outputs_.clear();
  streamToPin_.clear();
  demuxer_.Close();
  frameRate_ = AVRational{0, 1};
  frameCount_ = 0;
  frames_ = false;
  IncrementPinVersion();
}

STDMETHODIMP Splitter::Pause() {
  CAutoLock seek(&seekLock_);
  bool starting;
  HRESULT hr;
  {
    CAutoLock l(&lock_);
    starting = m_State == State_Stopped;
    hr = CBaseFilter::Pause();
  }
  if (SUCCEEDED(hr) && starting && demuxer_.IsOpen()) {
    // Queues keep one pin's slow peer from holding the others; a single connected pin delivers
    // on the reading thread and saves a thread hand-over per packet.
    size_t connected = 0;
    for (auto& pin : outputs_)
      if (pin->IsConnected()) ++connected;
    for (auto& pin : outputs_) {
      if (connected < 2) break;
      HRESULT q = pin->StartQueue();
      if (FAILED(q)) {
        EndQueues();
        return q;
      }
    }
    // Each run from a stop starts where the positions say.
    seekPending_ = true;
    StartThread();
  }
  return hr;
}

STDMETHODIMP Splitter::Stop() {
  CAutoLock seek(&seekLock_);
  stopRequested_ = true;
  HRESULT hr;
  {
    // Decommitting the allocators releases a thread waiting for a buffer.
    CAutoLock l(&lock_);
    hr = CBaseFilter::Stop();
  }
  StopThread();
  EndQueues();
  return hr;
}

void Splitter::EndQueues() {
  for (auto& pin : outputs_) pin->EndQueue();
}

void Splitter::StartThread() {
  if (thread_.joinable()) return;
  stopRequested_ = false;
  for (auto& pin : outputs_) {
    pin->discontinuity = true;
    pin->ended = !pin->IsConnected();
    pin->nextDecode = AV_NOPTS_VALUE;
    pin->ptsLead = 0;
    pin->timedYet = false;
  }
  thread_ = std::thread([this] { ThreadMain(); });
}

void Splitter::StopThread() {
  stopRequested_ = true;
  large_->Wake();
  if (thread_.joinable()) thread_.join();
}

REFERENCE_TIME Splitter::Duration() { return demuxer_.Duration(); }

const AVCodecParameters* Splitter::StreamParameters(int stream) {
  AVFormatContext* fc = demuxer_.Context();
  return fc && stream >= 0 && unsigned(stream) < fc->nb_streams ? fc->streams[stream]->codecpar : nullptr;
}

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;

// The time of frame n from frame 0 (the stream's first picture).
REFERENCE_TIME FrameSpan(int64_t n, AVRational rate) {
  return av_rescale_rnd(n, kUnitsPerSecond * rate.den, rate.num, AV_ROUND_NEAR_INF);
}

}  // namespace

// The time of frame n (the n-th picture of the video stream).
REFERENCE_TIME Splitter::FrameTime(int64_t n) const { return firstFrame_ + FrameSpan(n, frameRate_); }

// The frame shown at media time t (a seek target included); before the first picture, frame 0.
int64_t Splitter::FrameAt(REFERENCE_TIME t) const {
  if (t <= firstFrame_) return 0;
  return av_rescale_rnd(t - firstFrame_ + kFrameSlack + 1, frameRate_.num, kUnitsPerSecond * frameRate_.den,
                        AV_ROUND_DOWN);
}

// The first video stream's frame rate when it is known and constant (the rate of its timestamps
// agrees with its average), where its first picture is, and its frame count: the stream's own,
// else the frames of the file's duration from the first picture.
void Splitter::FindFrameRate() {
  frameRate_ = AVRational{0, 1};
  frameCount_ = 0;
  firstFrame_ = 0;
  frames_ = false;
  AVFormatContext* fc = demuxer_.Context();
  for (unsigned i = 0; i < fc->nb_streams; ++i) {
    const AVStream* st = fc->streams[i];
    if (streamToPin_[i] < 0 || st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
        (st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      continue;
    AVRational r = st->r_frame_rate, avg = st->avg_frame_rate;
    bool known = r.num > 0 && r.den > 0 && av_q2d(r) >= 1 && av_q2d(r) <= 1000;
    if (known && avg.num > 0 && avg.den > 0) known = std::fabs(av_q2d(avg) / av_q2d(r) - 1) < 0.002;
    if (!known) return;
    REFERENCE_TIME first = demuxer_.SampleTime(int(i), st->start_time);
    if (first == AV_NOPTS_VALUE || first < 0 || first > demuxer_.Duration()) first = 0;
    int64_t count = st->nb_frames;
    if (count <= 0) {
      REFERENCE_TIME end = std::max(demuxer_.Duration(), VideoEnd(int(i), FrameSpan(1, r)));
      count = av_rescale_rnd(end - first, r.num, kUnitsPerSecond * r.den, AV_ROUND_NEAR_INF);
    }
    if (count <= 0) return;
    frameRate_ = r;
    frameCount_ = count;
    firstFrame_ = first;
    return;
  }
}

// Where the last picture of a video stream ends, from its packets in the last second of the file
// (containers that do not count frames time only some of them, and the file's duration comes from
// the last timed one); 0 when unknown. The next run seeks to its start.
REFERENCE_TIME Splitter::VideoEnd(int stream, REFERENCE_TIME frame) {
  REFERENCE_TIME length = demuxer_.Duration();
  if (length <= 0 || FAILED(demuxer_.Seek(std::max<REFERENCE_TIME>(0, length - kUnitsPerSecond)))) return 0;
  REFERENCE_TIME end = 0, lead = 0, next = AV_NOPTS_VALUE;
  // Bounded: a damaged index may land far before the end.
  for (int packets = 0; packets < 100000 && demuxer_.ReadPacket(packet_) == S_OK; ++packets) {
    if (packet_->stream_index != stream) continue;
    int64_t pts = demuxer_.SampleTime(stream, packet_->pts), dts = demuxer_.SampleTime(stream, packet_->dts);
    if (pts != AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE) lead = pts - dts;
    // A packet without times follows the one before.
    if (dts == AV_NOPTS_VALUE && pts == AV_NOPTS_VALUE) dts = next;
    next = dts != AV_NOPTS_VALUE ? dts + frame : AV_NOPTS_VALUE;
    int64_t shown = pts != AV_NOPTS_VALUE ? pts : dts != AV_NOPTS_VALUE ? dts + lead : AV_NOPTS_VALUE;
    if (shown != AV_NOPTS_VALUE) end = std::max(end, shown + frame);
  }
  av_packet_unref(packet_);
  return end;
}

HRESULT Splitter::SetTimeFormat(const GUID& format) {
  if (IsEqualGUID(format, TIME_FORMAT_MEDIA_TIME)) {
    frames_ = false;
    return S_OK;
  }
  if (!IsEqualGUID(format, TIME_FORMAT_FRAME) || !CountsFrames()) return E_INVALIDARG;
  frames_ = true;
  return S_OK;
}

HRESULT Splitter::Convert(LONGLONG* target, const GUID& to, LONGLONG source, const GUID& from) {
  const GUID& in_use = frames_ ? TIME_FORMAT_FRAME : TIME_FORMAT_MEDIA_TIME;
  const GUID& t = IsEqualGUID(to, GUID_NULL) ? in_use : to;
  const GUID& f = IsEqualGUID(from, GUID_NULL) ? in_use : from;
  for (const GUID* g : {&t, &f}) {
    bool known = IsEqualGUID(*g, TIME_FORMAT_MEDIA_TIME) || (IsEqualGUID(*g, TIME_FORMAT_FRAME) && CountsFrames());
    if (!known) return E_INVALIDARG;
  }
  if (IsEqualGUID(t, f))
    *target = source;
  else if (IsEqualGUID(t, TIME_FORMAT_FRAME))
    *target = FrameAt(source);
  else
    *target = FrameTime(source);
  return S_OK;
}

LONGLONG Splitter::ToFormat(REFERENCE_TIME t) const { return frames_ ? FrameAt(t) : t; }

LONGLONG Splitter::FormatDuration() { return frames_ ? frameCount_ : Duration(); }

// Without the seek lock: renderers ask from the streaming thread (at the end of the stream)
// while a seek or a stop holding that lock waits for the thread.
void Splitter::GetPositions(LONGLONG* current, LONGLONG* stop) {
  if (current) *current = ToFormat(current_.load());
  if (stop) *stop = stopSet_ ? ToFormat(stop_.load()) : FormatDuration();
}

double Splitter::Rate() { return rate_; }

HRESULT Splitter::SetRate(double rate) {
  if (!(rate > 0)) return E_INVALIDARG;
  CAutoLock l(&seekLock_);
  rate_ = rate;
  return S_OK;
}

HRESULT Splitter::SetPositions(const SplitterOutputPin* from, LONGLONG* current, DWORD currentFlags,
                               LONGLONG* stop, DWORD stopFlags) {
  DWORD curPos = currentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD stopPos = stopFlags & AM_SEEKING_PositioningBitsMask;
  if ((curPos && !current) || (stopPos && !stop)) return E_POINTER;
  if (curPos == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;
  CAutoLock seek(&seekLock_);
  // Frames become media times: an absolute frame its picture's time, a move that many frames.
  // Frame 0 is the stream's start: the sound before the first picture plays too.
  LONGLONG cur = curPos ? *current : 0, end = stopPos ? *stop : 0;
  if (frames_) {
    cur = curPos == AM_SEEKING_AbsolutePositioning
              ? (cur <= 0 ? 0 : std::max<REFERENCE_TIME>(0, FrameTime(cur) - kFrameSlack))
              : FrameSpan(cur, frameRate_);
    end = stopPos == AM_SEEKING_AbsolutePositioning ? std::max<REFERENCE_TIME>(0, FrameTime(end) - kFrameSlack)
                                                    : FrameSpan(end, frameRate_);
  }
  // The same request again through a pin that has not passed it on yet: the graph handing one
  // request to every stream. Decided on the calls alone, never on what the streaming thread did
  // meanwhile.
  SeekRequest request{curPos, stopPos, cur, end};
  bool seen = std::find(requestSeenBy_.begin(), requestSeenBy_.end(), from) != requestSeenBy_.end();
  if (request == lastRequest_ && !seen) {
    requestSeenBy_.push_back(from);
  } else {
    lastRequest_ = request;
    requestSeenBy_.assign(1, from);
    REFERENCE_TIME newStart = start_;
    if (curPos == AM_SEEKING_AbsolutePositioning)
      newStart = cur;
    else if (curPos == AM_SEEKING_RelativePositioning)
      newStart = current_.load() + cur;
    REFERENCE_TIME oldStop = stopSet_ ? stop_.load() : Duration();
    if (stopPos == AM_SEEKING_AbsolutePositioning) {
      stop_ = end;
      stopSet_ = true;
    } else if (stopPos == AM_SEEKING_RelativePositioning) {
      stop_ = oldStop + end;
      stopSet_ = true;
    } else if (stopPos == AM_SEEKING_IncrementalPositioning) {
      stop_ = newStart + end;
      stopSet_ = true;
    }
    if (newStart < 0) newStart = 0;
    if (curPos) {
      // The streaming thread is stopped before the start changes under it.
      bool running = thread_.joinable();
      if (running) {
        for (auto& pin : outputs_)
          if (pin->IsConnected()) pin->DeliverBeginFlush();
        StopThread();
        for (auto& pin : outputs_)
          if (pin->IsConnected()) pin->DeliverEndFlush();
      }
      start_ = newStart;
      current_ = newStart;
      seekPending_ = true;
      if (running) StartThread();
    }
  }
  if (current && (currentFlags & AM_SEEKING_ReturnTime)) *current = ToFormat(start_);
  if (stop && (stopFlags & AM_SEEKING_ReturnTime)) *stop = stopSet_ ? ToFormat(stop_.load()) : FormatDuration();
  return S_OK;
}

namespace {

// The packet's side data that its decoder needs, onto the sample: the encoder's delay and
// padding to leave out of decoded audio.
void CopySideData(const AVPacket* pkt, IMediaSample* sample) {
  size_t size = 0;
  const uint8_t* skip = av_packet_get_side_data(pkt, AV_PKT_DATA_SKIP_SAMPLES, &size);
  if (!skip || size == 0) return;
  IZrSampleSideData* side = nullptr;
  if (FAILED(sample->QueryInterface(IID_IZrSampleSideData, reinterpret_cast<void**>(&side))) || !side) return;
  side->SetSideData(ZR_SIDEDATA_SkipSamples, skip, DWORD(size));
  side->Release();
}

}  // namespace

HRESULT Splitter::DeliverPacket(SplitterOutputPin* pin, const AVPacket* pkt) {
  int64_t pts = demuxer_.SampleTime(pkt->stream_index, pkt->pts);
  int64_t dts = demuxer_.SampleTime(pkt->stream_index, pkt->dts);
  // A stream that times none of its packets (raw elementary streams) runs on from where the run
  // started, a packet's duration at a time.
  bool counted = false;
  if (pts != AV_NOPTS_VALUE || dts != AV_NOPTS_VALUE) {
    pin->timedYet = true;
  } else if (!pin->timedYet && pkt->duration > 0) {
    counted = pin->nextDecode != AV_NOPTS_VALUE;
    dts = counted ? pin->nextDecode : start_;
  }
  // A packet with a decode time only (MPEG streams time some packets so) shows as far after it
  // as the last packet with both.
  if (pts != AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE) pin->ptsLead = pts - dts;
  int64_t t = pts != AV_NOPTS_VALUE ? pts : dts != AV_NOPTS_VALUE ? dts + pin->ptsLead : AV_NOPTS_VALUE;
  // The stop position ends a stream in decode order: a packet decoded at or after it comes
  // after every frame shown before it. One shown at or after the stop but decoded before it
  // may be a reference of frames before the stop: it goes as preroll (decoded, not shown).
  int64_t decodeAt = dts != AV_NOPTS_VALUE ? dts : t;
  // A packet without times (MPEG streams time only some) follows the one before.
  if (decodeAt == AV_NOPTS_VALUE) decodeAt = pin->nextDecode;
  if (decodeAt != AV_NOPTS_VALUE && pkt->duration > 0)
    pin->nextDecode = decodeAt + ToRefTime(pkt->duration, demuxer_.Context()->streams[pkt->stream_index]->time_base);
  else
    pin->nextDecode = AV_NOPTS_VALUE;
  bool stopping = stopSet_;
  REFERENCE_TIME stopAt = stop_;
  if (stopping && decodeAt != AV_NOPTS_VALUE && decodeAt >= stopAt) return S_FALSE;
  bool pastStop = stopping && t != AV_NOPTS_VALUE && t >= stopAt;
  double rate = rate_;
  REFERENCE_TIME start = 0, stop = 0;
  bool timed = t != AV_NOPTS_VALUE;
  // Counted times are decode times: with pictures shown out of that order (B-frames) only the
  // run's first one, a key frame shown first, is timed, and the decoder times the rest in the
  // order it shows them.
  if (counted) {
    const AVCodecParameters* par = StreamParameters(pin->Stream());
    if (par && par->codec_type == AVMEDIA_TYPE_VIDEO && par->video_delay > 0) timed = false;
  }
  bool hasStop = false;
  if (timed) {
    start = REFERENCE_TIME((t - start_) / rate);
    if (pkt->duration > 0) {
      REFERENCE_TIME d = ToRefTime(pkt->duration, demuxer_.Context()->streams[pkt->stream_index]->time_base);
      stop = start + REFERENCE_TIME(d / rate);
      hasStop = true;
    }
  }
  IMediaSample* sample = nullptr;
  HRESULT hr = S_OK;
  ALLOCATOR_PROPERTIES props{};
  if (pin->Allocator() && SUCCEEDED(pin->Allocator()->GetProperties(&props)) && props.cbBuffer >= pkt->size) {
    hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    if (sample->GetSize() < pkt->size) {
      sample->Release();
      return VFW_E_BUFFER_OVERFLOW;
    }
  } else {
    // Larger than the buffers: a sample of its own.
    sample = large_->Get(pkt->size, stopRequested_);
    if (!sample) return stopRequested_ ? S_FALSE : E_OUTOFMEMORY;
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  std::memcpy(data, pkt->data, size_t(pkt->size));
  sample->SetActualDataLength(pkt->size);
  CopySideData(pkt, sample);
  if (timed) sample->SetTime(&start, hasStop ? &stop : nullptr);
  else sample->SetTime(nullptr, nullptr);
  sample->SetSyncPoint((pkt->flags & AV_PKT_FLAG_KEY) ? TRUE : FALSE);
  sample->SetDiscontinuity(pin->discontinuity ? TRUE : FALSE);
  sample->SetPreroll(timed && (start < 0 || pastStop) ? TRUE : FALSE);
  pin->discontinuity = false;
  hr = pin->Deliver(sample);
  sample->Release();
  if (t != AV_NOPTS_VALUE && t > current_.load()) current_ = t;
  return hr;
}

HRESULT Splitter::DeliverVorbisHeaders(SplitterOutputPin* pin) {
  const AVCodecParameters* p = StreamParameters(pin->Stream());
  const uint8_t* packets[3];
  size_t sizes[3];
  if (!p || !SplitVorbisHeaders(p->extradata, size_t(p->extradata_size), packets, sizes)) return E_UNEXPECTED;
  AVPacket* header = av_packet_alloc();
  if (!header) return E_OUTOFMEMORY;
  // Untimed; the stream's first packet after them carries the discontinuity.
  bool discontinuity = pin->discontinuity;
  HRESULT hr = S_OK;
  for (int i = 0; i < 3 && hr == S_OK; ++i) {
    header->data = const_cast<uint8_t*>(packets[i]);
    header->size = int(sizes[i]);
    header->stream_index = pin->Stream();
    header->flags = AV_PKT_FLAG_KEY;
    pin->discontinuity = false;
    hr = DeliverPacket(pin, header);
  }
  header->data = nullptr;
  header->size = 0;
  av_packet_free(&header);
  pin->discontinuity = discontinuity;
  pin->nextDecode = AV_NOPTS_VALUE;
  return hr;
}

void Splitter::EndAll() {
  for (auto& pin : outputs_)
    if (!pin->ended) {
      pin->ended = true;
      pin->DeliverEndOfStream();
    }
}

void Splitter::ThreadMain() {
  if (seekPending_) {
    seekPending_ = false;
    HRESULT hr = demuxer_.Seek(start_);
    if (stopRequested_) return;
    if (FAILED(hr)) {
      NotifyEvent(EC_ERRORABORT, hr, 0);
      EndAll();
      return;
    }
  }
  for (auto& pin : outputs_)
    if (pin->IsConnected()) pin->DeliverNewSegment(start_, stopSet_ ? stop_.load() : Duration(), rate_);
  for (auto& pin : outputs_)
    if (pin->IsConnected() && !pin->ended && IsEqualGUID(*pin->StreamType().Subtype(), MEDIASUBTYPE_Vorbis)) {
      HRESULT h = DeliverVorbisHeaders(pin.get());
      if (h != S_OK) {
        pin->ended = true;
        if (SUCCEEDED(h)) pin->DeliverEndOfStream();
      }
    }
  // Damage the source goes on after is told to the graph once a run of each kind.
  bool cutTold = false, damageTold = false;
  for (;;) {
    if (stopRequested_) return;
    HRESULT hr = demuxer_.ReadPacket(packet_);
    int64_t at = 0;
    const HRESULT damage = demuxer_.Damage(&at);
    bool& told = damage == VFW_E_FILE_TOO_SHORT ? cutTold : damageTold;
    if (FAILED(damage) && !told) {
      told = true;
      NotifyEvent(EC_STREAM_ERROR_STILLPLAYING, damage, LONG_PTR(at));
    }
    if (hr == S_FALSE) break;
    if (FAILED(hr)) {
      if (stopRequested_) return;
      NotifyEvent(EC_ERRORABORT, hr, 0);
      break;
    }
    int index = packet_->stream_index >= 0 && size_t(packet_->stream_index) < streamToPin_.size()
                    ? streamToPin_[size_t(packet_->stream_index)]
                    : -1;
    if (index < 0) continue;
    SplitterOutputPin* pin = outputs_[size_t(index)].get();
    if (pin->ended) continue;
    hr = DeliverPacket(pin, packet_);
    if (stopRequested_) return;
    if (hr == VFW_E_BUFFER_OVERFLOW) {
      NotifyEvent(EC_ERRORABORT, hr, 0);
      break;
    }
    if (hr != S_OK) {
      // The pin takes no more (past the stop time, or downstream refused): its stream ends.
      pin->ended = true;
      if (SUCCEEDED(hr)) pin->DeliverEndOfStream();
      bool all = true;
      for (auto& p : outputs_) all = all && p->ended;
      if (all) break;
    }
  }
  av_packet_unref(packet_);
  if (!stopRequested_) EndAll();
}

}  // namespace zrff
