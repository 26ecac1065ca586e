// The libavformat writing core of the multiplexers.
#include "ff_mux.h"

#include <evcode.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <win32/files.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "h264_sps.h"

extern "C" {
#include <libavcodec/vorbis_parser.h>
}


namespace zrdshow {

namespace {

// Copies the samples of every connected input into packets, queues them per stream and feeds them
// in decode-time order to libavformat, whose bytes come back through WritePacket and Emit to the
// downstream pin. Pause builds the context and writes the header if it can, ReceiveOn queues and
// drains, EndOn or Stop writes the trailer, and CloseFile frees it all. The queues, the context
// and the state flags are shared by the producers' threads under m_, and libavformat's callbacks
// run with that mutex already held. The first failure is kept in error_ and answers later calls
// until the next start from the stopped state.
constexpr int kIoBuffer = 256 * 1024;
const AVRational kRefTime{1, 10000000};

// Frames a picture of the codec may be decoded ahead of its display (B-frames), so that decode
// times can be made from the display times the samples carry.
int ReorderDelay(const zrff::CodecSetup& c) {
  // A larger delay than the stream needs only moves decode times earlier, while one too small
  // would give a B-frame a decode time behind its predecessor's.
  switch (c.codec) {
    case AV_CODEC_ID_H264: {
      // As the stream says; else baseline and constrained baseline have no B-frames.
      const std::vector<uint8_t>& x = c.extradata;
      const int reorder = H264ReorderFrames(x.data(), x.size());
      if (reorder >= 0) return reorder;
      int profile = -1;
      // A first byte of 1 marks an avcC record, with the profile in its second byte. Otherwise the
      // loop below looks for a sequence parameter set after a start code: in 00 00 01 67 42, 0x67
      // & 0x1F is 7 and the profile is 0x42 = 66, so the delay is 0. Its bound i + 4 < size keeps
      // the profile byte inside the data.
      if (x.size() > 1 && x[0] == 1) profile = x[1];
      for (size_t i = 0; profile < 0 && i + 4 < x.size(); ++i)
        if (x[i] == 0 && x[i + 1] == 0 && x[i + 2] == 1 && (x[i + 3] & 0x1F) == 7) profile = x[i + 4];
      // With no parameter set found, profile is still -1 and the cautious answer 2 is given.
      return profile == 66 ? 0 : 2;
    }
    case AV_CODEC_ID_HEVC: return 2;
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return 1;
    default: return 0;
  }
}

// A libavformat failure as an HRESULT: system errors keep their meaning.
HRESULT ResultOf(int err) {
  // AVERROR(errno) values are small negatives, such as -5 for EIO on Windows. FFmpeg's own codes,
  // such as AVERROR_EOF, are four-character tags far below -4096 and become E_FAIL.
  if (err < 0 && err > -4096) return HRESULT_FROM_WIN32(win32::ErrorFromErrno(AVUNERROR(err)));
  return E_FAIL;
}

// A null list holds nothing, so a format without video or audio may leave that list null.
bool Listed(const AVCodecID* list, AVCodecID id) {
  for (; list && *list != AV_CODEC_ID_NONE; ++list)
    if (*list == id) return true;
  return false;
}

// Reading back what was written, through the downstream pin's IStream.
struct ReadBack {
  // Holds one reference on the stream, taken in IoOpen and released in IoClose.
  IStream* stream = nullptr;
  int64_t pos = 0;
};

int ReadPacket(void* opaque, uint8_t* buf, int size) {
  auto* r = static_cast<ReadBack*>(opaque);
  LARGE_INTEGER at;
  // Seeking before every read makes `pos` the one position that counts, wherever other users of
  // the same stream have left its pointer.
  at.QuadPart = r->pos;
  if (FAILED(r->stream->Seek(at, STREAM_SEEK_SET, nullptr))) return AVERROR(EIO);
  ULONG got = 0;
  if (FAILED(r->stream->Read(buf, ULONG(size), &got))) return AVERROR(EIO);
  // libavformat expects AVERROR_EOF at the end, not a count of 0. A short read is passed on as it
  // is.
  if (got == 0) return AVERROR_EOF;
  r->pos += got;
  return int(got);
}

int64_t SeekBack(void* opaque, int64_t offset, int whence) {
  auto* r = static_cast<ReadBack*>(opaque);
  // A size query must leave `pos` alone. The other cases just record the new position, which
  // ReadPacket applies. Seeking from the end is refused.
  if (whence == AVSEEK_SIZE) {
    STATSTG st{};
    if (FAILED(r->stream->Stat(&st, STATFLAG_NONAME))) return -1;
    return int64_t(st.cbSize.QuadPart);
  }
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_SET) r->pos = offset;
  else if (whence == SEEK_CUR) r->pos += offset;
  else return -1;
  return r->pos;
}

}  // namespace

// ---- filter ----

FFMux::FFMux(LPCTSTR name, LPUNKNOWN pUnk, const CLSID& clsid, const MuxFormat& format, HRESULT* phr)
    : CBaseFilter(name, pUnk, &lock_, clsid), format_(format), output_(this, phr), out_(&output_) {
  inputs_.reserve(size_t(format_.maxInputs));
  inputs_.push_back(std::make_unique<FFMuxInput>(this, 0, u"Input 01", phr));
  // Seeking and position requests go upstream through the first input, which exists for the
  // filter's whole life.
  passThru_ = new (std::nothrow) CRendererPosPassThru(NAME("Mux position"), GetOwner(), phr, inputs_[0].get());
  if (!passThru_ && phr) *phr = E_OUTOFMEMORY;
}

FFMux::~FFMux() {
  {
    std::lock_guard<std::mutex> lk(m_);
    CloseFile();
  }
  // The pass-through is a plain pointer owned here, and it refers to inputs_[0], so it goes before
  // the members are destroyed.
  delete passThru_;
}

STDMETHODIMP FFMux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  // A framed output does not raise EC_COMPLETE itself (see EndOn), so it must not present itself
  // as a renderer; the filter graph would wait for an event that does not come.
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags) && !format_.framed)
    return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  if ((IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition)) && passThru_)
    return passThru_->NonDelegatingQueryInterface(riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int FFMux::GetPinCount() {
  CAutoLock lock(&lock_);
  return 1 + int(inputs_.size());
}

CBasePin* FFMux::GetPin(int n) {
  CAutoLock lock(&lock_);
  if (n == 0) return &output_;
  // Pin n is inputs_[n - 1], so n may equal the number of inputs.
  if (n < 0 || size_t(n) > inputs_.size()) return nullptr;
  return inputs_[size_t(n - 1)].get();
}

STDMETHODIMP_(ULONG) FFMux::GetMiscFlags() { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

void FFMux::SetQueueLimit(size_t packets) {
  std::lock_guard<std::mutex> lk(m_);
  queueLimit_ = std::max<size_t>(packets, 1);
  // Producers blocked in ReceiveOn check the new limit at once.
  cv_.notify_all();
}

size_t FFMux::QueueHighWater() const {
  std::lock_guard<std::mutex> lk(m_);
  return highWater_;
}

HRESULT FFMux::AcceptCodec(const zrff::CodecSetup& c) {
  // Whatever is not video is looked up among the audio codecs, so other kinds fail there.
  const AVCodecID* list = c.kind == AVMEDIA_TYPE_VIDEO ? format_.video : format_.audio;
  return Listed(list, c.codec) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT FFMux::CheckInput(const CMediaType* pmt, int index) {
  zrff::CodecSetup c;
  if (FAILED(zrff::MediaTypeToCodec(pmt, &c))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (FAILED(AcceptCodec(c))) return VFW_E_TYPE_NOT_ACCEPTED;
  // A framed format holds one stream of each kind.
  if (format_.framed) {
    // The pin being asked is skipped by its index, or its own current type would refuse it a new
    // one of the same kind.
    for (auto& p : inputs_)
      if (p->index() != index && p->IsConnected() &&
          IsEqualGUID(*p->CurrentMediaType().Type(), *pmt->Type()))
        return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

void FFMux::InputConnected() {
  CAutoLock lock(&lock_);
  // A new pin appears only when no free one is left, so a failed or repeated connection does not
  // add a second free pin.
  for (auto& p : inputs_)
    if (!p->IsConnected()) return;
  if (inputs_.size() >= size_t(format_.maxInputs)) return;
  HRESULT hr = S_OK;
  size_t n = inputs_.size() + 1;
  char16_t name[] = u"Input 00";
  // Pin numbers start at 1 while indexes start at 0: the second pin has index 1 and the name
  // "Input 02".
  name[6] = char16_t(u'0' + (n / 10) % 10);
  name[7] = char16_t(u'0' + n % 10);
  auto pin = std::make_unique<FFMuxInput>(this, int(inputs_.size()), name, &hr);
  if (FAILED(hr)) return;
  inputs_.push_back(std::move(pin));
  // Pin enumerators compare this version, and without the change they would go on listing the old
  // set of pins.
  IncrementPinVersion();
}

bool FFMux::DownstreamIs(const CLSID& clsid) {
  IPin* to = output_.GetConnected();
  PIN_INFO info{};
  if (!to || FAILED(to->QueryPinInfo(&info)) || !info.pFilter) return false;
  CLSID c{};
  bool same = SUCCEEDED(info.pFilter->GetClassID(&c)) && IsEqualGUID(c, clsid);
  // QueryPinInfo returns the filter with a reference added, which has to be given back.
  info.pFilter->Release();
  return same;
}

// ---- state ----

STDMETHODIMP FFMux::Pause() {
  CAutoLock lock(&lock_);
  // Going from running to paused keeps the file as it is; a new one begins only from the stopped
  // state.
  if (m_State != State_Stopped) return CBaseFilter::Pause();
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lk(m_);
  // CloseFile and ClearQueues walk streams_ to free its raw FFmpeg pointers, so both must run
  // before streams_.clear(); Stream has no destructor to do it.
  CloseFile();
  ClearQueues();
  streams_.clear();
  started_ = headerDone_ = finished_ = completed_ = stopping_ = false;
  error_ = S_OK;
  errorReported_ = false;
  highWater_ = 0;
  maxPosition_ = 0;
  pos_ = end_ = 0;
  frame_.clear();
  frameSize_ = 0;
  frames_ = 0;
  if (passThru_) passThru_->ResetMediaTime();
  out_.SetStreaming(true);
  // The header may be written in here, so the output must already be streaming and the positions
  // be back at 0.
  hr = StartFile();
  if (FAILED(hr)) {
    CloseFile();
    streams_.clear();
    CBaseFilter::Stop();
  }
  return hr;
}

STDMETHODIMP FFMux::Run(REFERENCE_TIME tStart) {
  HRESULT hr = CBaseFilter::Run(tStart);
  if (FAILED(hr)) return hr;
  bool nothing;
  {
    std::lock_guard<std::mutex> lk(m_);
    // With no stream there is no input whose end could complete the run, so it completes here.
    // completed_ keeps a second Run after a pause from reporting it again.
    nothing = streams_.empty() && !completed_ && !format_.framed;
    if (nothing) completed_ = true;
  }
  if (nothing) NotifyEvent(EC_COMPLETE, S_OK, 0);
  return hr;
}

STDMETHODIMP FFMux::Stop() {
  HRESULT hr;
  {
    CAutoLock lock(&lock_);
    hr = CBaseFilter::Stop();
  }
  // lock_ is released before m_ is taken. A producer still waiting in ReceiveOn is woken by
  // stopping_ and returns S_FALSE.
  std::unique_lock<std::mutex> lk(m_);
  stopping_ = true;
  cv_.notify_all();
  // The writer downstream has stopped first: what is left goes through its stream.
  out_.SetStreaming(false);
  // Stopped before every input ended: the queued packets and the trailer are still written, so
  // that the file can be played up to this point. A framed format has no trailer to save, and its
  // output pin no longer hands out buffers once stopped.
  if (started_ && writing_ && headerDone_ && !finished_ && SUCCEEDED(error_) && !format_.framed) {
    HRESULT f = Drain(true);
    if (SUCCEEDED(f)) f = Finish();
    out_.Commit();
  }
  CloseFile();
  ClearQueues();
  streams_.clear();
  started_ = false;
  return hr;
}

void FFMux::ClearQueues() {
  for (Stream& s : streams_) {
    for (Packet& p : s.queue) av_packet_free(&p.pkt);
    s.queue.clear();
  }
}

void FFMux::CloseFile() {
  // Each pointer is null after it is freed, so the function may be called again, or on a file that
  // was only partly set up.
  for (Stream& s : streams_) {
    av_bsf_free(&s.bsf);
    av_vorbis_parse_free(&s.vorbisParser);
  }
  if (ctx_) {
    avformat_free_context(ctx_);
    ctx_ = nullptr;
  }
  if (pb_) {
    // The buffer is freed through the context because libavformat may have replaced the one
    // allocated in StartFile. avio_context_free leaves the buffer alone, and avformat_free_context
    // leaves a custom pb alone.
    av_freep(&pb_->buffer);
    avio_context_free(&pb_);
  }
}

HRESULT FFMux::StartFile() {
  // codecs, setups and streams_ run in parallel: entry i of each describes the same stream, so all
  // three are inserted at the same place.
  std::vector<AVCodecID> codecs;
  std::vector<zrff::CodecSetup> setups;
  for (auto& p : inputs_) {
    if (!p->IsConnected()) continue;
    zrff::CodecSetup c;
    if (FAILED(zrff::MediaTypeToCodec(&p->CurrentMediaType(), &c))) return VFW_E_TYPE_NOT_ACCEPTED;
    Stream s;
    s.pin = p.get();
    s.video = c.kind == AVMEDIA_TYPE_VIDEO;
    s.delay = s.video ? ReorderDelay(c) : 0;
    s.frameTime = c.avgTimePerFrame;
    s.vorbis = c.codec == AV_CODEC_ID_VORBIS;
    // Pictures ahead of the rest where the format leads with them.
    size_t at = streams_.size();
    // Steps back over non-video streams only, which keeps the pictures in pin order: audio, video
    // 1, video 2 become video 1, video 2, audio.
    if (VideoLeads() && s.video)
      while (at > 0 && !streams_[at - 1].video) --at;
    streams_.insert(streams_.begin() + ptrdiff_t(at), s);
    codecs.insert(codecs.begin() + ptrdiff_t(at), c.codec);
    setups.insert(setups.begin() + ptrdiff_t(at), std::move(c));
  }
  started_ = true;
  wroteAny_ = false;
  // Without a connected output the run still counts as started: ReceiveOn accepts and drops the
  // samples, and EndOn still completes the run.
  writing_ = output_.IsConnected() && !streams_.empty();
  if (!writing_) return S_OK;

  const char* muxer = MuxerFor(codecs);
  if (avformat_alloc_output_context2(&ctx_, nullptr, muxer, nullptr) < 0 || !ctx_) return E_OUTOFMEMORY;
  // A muxer that reads its output back reopens it by this name. IoOpen ignores the name and goes
  // by the flags.
  ctx_->url = av_strdup("zrmux:");
  bool psH264 = std::strcmp(muxer, "mpeg") == 0 || std::strcmp(muxer, "vob") == 0 || std::strcmp(muxer, "dvd") == 0;
  for (size_t i = 0; i < streams_.size(); ++i) {
    Stream& s = streams_[i];
    const zrff::CodecSetup& c = setups[i];
    AVStream* st = avformat_new_stream(ctx_, nullptr);
    if (!st) return E_OUTOFMEMORY;
    s.index = st->index;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = c.kind;
    par->codec_id = c.codec;
    par->bit_rate = c.bitRate;
    if (s.video) {
      par->width = c.width;
      par->height = c.height;
      par->video_delay = s.delay;
      par->format = AV_PIX_FMT_YUV420P;
      // The display aspect the pictures came with (MP4 pasp, Matroska display size, ...).
      par->sample_aspect_ratio = zrff::PixelAspect(c.aspectX, c.aspectY, c.width, c.height);
      st->sample_aspect_ratio = par->sample_aspect_ratio;
      // This is a wish: avformat_write_header may choose another time base, which is why WriteOne
      // reads it from the stream again for every packet.
      st->time_base = AVRational{1, 90000};
      if (c.avgTimePerFrame > 0) st->avg_frame_rate = zrff::FrameRateOfDuration(c.avgTimePerFrame);
    } else {
      par->sample_rate = c.sampleRate;
      av_channel_layout_default(&par->ch_layout, c.channels);
      par->bits_per_coded_sample = c.bitsPerSample;
      par->block_align = c.blockAlign;
      if (c.codec == AV_CODEC_ID_AAC) par->frame_size = 1024;
      if (c.codec == AV_CODEC_ID_MP2 || c.codec == AV_CODEC_ID_MP3) par->frame_size = 1152;
      if (c.codec == AV_CODEC_ID_PCM_S16LE) par->format = AV_SAMPLE_FMT_S16;
      st->time_base = AVRational{1, c.sampleRate};
    }
    if (!c.extradata.empty()) {
      // libavformat frees this block with the stream, so it must come from av_malloc's family. The
      // zeroed padding lets FFmpeg's bit readers run past the end.
      par->extradata = static_cast<uint8_t*>(av_mallocz(c.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!par->extradata) return E_OUTOFMEMORY;
      std::memcpy(par->extradata, c.extradata.data(), c.extradata.size());
      par->extradata_size = int(c.extradata.size());
    }
    // Program streams carry H.264 with start codes.
    if (psH264 && c.codec == AV_CODEC_ID_H264 && !c.extradata.empty() && c.extradata[0] == 1) {
      const AVBitStreamFilter* f = av_bsf_get_by_name("h264_mp4toannexb");
      if (!f || av_bsf_alloc(f, &s.bsf) < 0) return E_OUTOFMEMORY;
      // The filter needs its input parameters and time base before av_bsf_init. Its output
      // parameters then replace the stream's, so the header describes the start-code form that the
      // packets will have.
      avcodec_parameters_copy(s.bsf->par_in, par);
      s.bsf->time_base_in = st->time_base;
      if (av_bsf_init(s.bsf) < 0) return VFW_E_TYPE_NOT_ACCEPTED;
      avcodec_parameters_copy(par, s.bsf->par_out);
    }
  }

  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (!buffer) return E_OUTOFMEMORY;
  // The flag 1 makes it a write context. A framed output gets no seek callback, since delivered
  // samples cannot be rewritten.
  pb_ = avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, WritePacket, format_.framed ? nullptr : SeekOut);
  if (!pb_) {
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  pb_->seekable = format_.framed ? 0 : AVIO_SEEKABLE_NORMAL;
  ctx_->pb = pb_;
  ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
  ctx_->opaque = this;
  ctx_->io_open = IoOpen;
  ctx_->io_close2 = IoClose;

  readBack_ = false;
  if (!format_.framed) {
    IStream* peer = nullptr;
    IPin* to = output_.GetConnected();
    // This only asks whether the writer can be read. The reference is given back at once because
    // IoOpen takes its own.
    if (to && SUCCEEDED(to->QueryInterface(IID_IStream, reinterpret_cast<void**>(&peer))) && peer) {
      readBack_ = true;
      peer->Release();
    }
  }
  // S_FALSE means that Vorbis headers are still to come. That is no failure to start;
  // TakeVorbisHeader writes the file's header later.
  HRESULT hr = WriteHeader(false);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT FFMux::WriteHeader(bool anyway) {
  if (headerDone_ || !ctx_) return S_OK;
  // Without `anyway`, one Vorbis stream lacking private data holds back the header for all
  // streams. EndOn passes true, as nothing more can arrive then.
  if (!anyway)
    for (const Stream& s : streams_)
      if (s.vorbis && ctx_->streams[s.index]->codecpar->extradata_size == 0) return S_FALSE;
  AVDictionary* options = nullptr;
  Configure(ctx_, &options, readBack_);
  int r = avformat_write_header(ctx_, &options);
  // libavformat leaves the options it did not use in the dictionary, so it is freed on success and
  // failure alike.
  av_dict_free(&options);
  if (r < 0) return FAILED(error_) ? error_ : VFW_E_TYPE_NOT_ACCEPTED;
  headerDone_ = true;
  // Output is buffered, so a failed write can show in the context though the call itself
  // succeeded. error_ is preferred because WritePacket keeps the writer's own HRESULT there.
  if (pb_->error < 0) return FAILED(error_) ? error_ : ResultOf(pb_->error);
  return S_OK;
}

HRESULT FFMux::TakeVorbisHeader(Stream& s, const uint8_t* data, size_t size, int which) {
  AVCodecParameters* par = ctx_ ? ctx_->streams[s.index]->codecpar : nullptr;
  // Headers sent again, after a seek for instance, are accepted and ignored once the stream has
  // its private data.
  if (!par || headerDone_ || par->extradata_size > 0) return S_OK;
  // An identification header starts the set again.
  if (which == 0)
    for (std::vector<uint8_t>& h : s.vorbisHeaders) h.clear();
  s.vorbisHeaders[which].assign(data, data + size);
  const uint8_t* packets[3];
  size_t sizes[3];
  for (int i = 0; i < 3; ++i) {
    // An incomplete set is a success; the packets seen so far wait for the others.
    if (s.vorbisHeaders[i].empty()) return S_OK;
    packets[i] = s.vorbisHeaders[i].data();
    sizes[i] = s.vorbisHeaders[i].size();
  }
  const std::vector<uint8_t> extra = zrff::JoinVorbisHeaders(packets, sizes);
  if (extra.size() > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return VFW_E_TYPE_NOT_ACCEPTED;
  par->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return E_OUTOFMEMORY;
  std::memcpy(par->extradata, extra.data(), extra.size());
  par->extradata_size = int(extra.size());
  // Assigning empty vectors releases their memory, which clear() would keep.
  for (std::vector<uint8_t>& h : s.vorbisHeaders) h = std::vector<uint8_t>();
  // Another Vorbis stream may still lack its headers; the S_FALSE from this call counts as success
  // in ReceiveOn.
  return WriteHeader(false);
}

REFERENCE_TIME FFMux::VorbisDuration(Stream& s, const BYTE* data, LONG length, REFERENCE_TIME given) {
  const AVCodecParameters* par = ctx_ ? ctx_->streams[s.index]->codecpar : nullptr;
  // Created with the first audio packet after the private data has come. Until then the sample's
  // own duration is used.
  if (!s.vorbisParser && par && par->extradata_size > 0)
    s.vorbisParser = av_vorbis_parse_init(par->extradata, par->extradata_size);
  if (!s.vorbisParser || !par || par->sample_rate <= 0 || length <= 0) return given;
  // A Vorbis packet's length depends on the block before it too, and the parser remembers that
  // block, so every packet must pass here once and in order.
  const int samples = av_vorbis_parse_frame(s.vorbisParser, data, int(length));
  if (samples <= 0) return given;
  // For example, 1024 samples at 48000 Hz give 213333 units. A sample stating 100000 keeps 100000,
  // while one stating 0 or 300000 gets 213333.
  const REFERENCE_TIME coded = av_rescale(samples, UNITS, par->sample_rate);
  // Shorter than coded: the stream's last packet, trimmed.
  return given > 0 && given < coded ? given : coded;
}

// ---- output ----

int FFMux::WritePacket(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<FFMux*>(opaque);
  HRESULT hr = self->Emit(buf, size_t(size));
  if (FAILED(hr)) {
    // libavformat is told just EIO. The first HRESULT is kept here so that Receive and
    // EC_ERRORABORT can report the real cause.
    if (SUCCEEDED(self->error_)) self->error_ = hr;
    return AVERROR(EIO);
  }
  return size;
}

HRESULT FFMux::Emit(const uint8_t* buf, size_t size) {
  if (!format_.framed) {
    HRESULT hr = out_.WriteAt(pos_, buf, size);
    if (FAILED(hr)) return hr;
    // SeekOut may have moved pos_ back to patch earlier bytes, so the size grows only when a write
    // passes the old end.
    pos_ += int64_t(size);
    end_ = std::max(end_, pos_);
    return S_OK;
  }
  // The bytes arrive in pieces of the I/O buffer's size, not of a frame's, so they are collected
  // and cut again. With a frameSize_ of 144000 and 262144 bytes collected, one sample goes out and
  // 118144 bytes stay for the next call.
  frame_.insert(frame_.end(), buf, buf + size);
  while (frameSize_ > 0 && frame_.size() >= frameSize_) {
    IMediaSample* sample = nullptr;
    HRESULT hr = output_.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    if (sample->GetSize() < LONG(frameSize_)) {
      sample->Release();
      return VFW_E_BUFFER_OVERFLOW;
    }
    std::memcpy(data, frame_.data(), frameSize_);
    sample->SetActualDataLength(LONG(frameSize_));
    // Times come from the count of frames, not from the input: at 400000 units a frame, the third
    // runs from 800000 to 1200000.
    REFERENCE_TIME start = frames_ * frameTime_, stop = start + frameTime_;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    ++frames_;
    hr = output_.Deliver(sample);
    sample->Release();
    frame_.erase(frame_.begin(), frame_.begin() + ptrdiff_t(frameSize_));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

int64_t FFMux::SeekOut(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<FFMux*>(opaque);
  // Answers the size without moving. The other cases only set the position for the next Emit;
  // nothing is sent downstream by a seek.
  if (whence == AVSEEK_SIZE) return self->end_;
  whence &= ~AVSEEK_FORCE;
  int64_t pos;
  if (whence == SEEK_SET) pos = offset;
  else if (whence == SEEK_CUR) pos = self->pos_ + offset;
  else if (whence == SEEK_END) pos = self->end_ + offset;
  else return -1;
  if (pos < 0) return -1;
  self->pos_ = pos;
  return pos;
}

int FFMux::IoOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options) {
  (void)url, (void)options;
  auto* self = static_cast<FFMux*>(s->opaque);
  *pb = nullptr;
  // Only reading back is served. A request to write, or to read and write, is refused, since all
  // output goes through pb_.
  if (!(flags & AVIO_FLAG_READ) || (flags & AVIO_FLAG_WRITE) || !self) return AVERROR(ENOSYS);
  IPin* to = self->output_.GetConnected();
  auto* r = new (std::nothrow) ReadBack;
  if (!r) return AVERROR(ENOMEM);
  if (!to || FAILED(to->QueryInterface(IID_IStream, reinterpret_cast<void**>(&r->stream))) || !r->stream) {
    delete r;
    return AVERROR(ENOSYS);
  }
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  AVIOContext* ctx = buffer ? avio_alloc_context(buffer, kIoBuffer, 0, r, ReadPacket, nullptr, SeekBack) : nullptr;
  if (!ctx) {
    // av_free accepts null, so this covers a failed buffer as well as a failed context.
    av_free(buffer);
    r->stream->Release();
    delete r;
    return AVERROR(ENOMEM);
  }
  ctx->seekable = AVIO_SEEKABLE_NORMAL;
  *pb = ctx;
  return 0;
}

int FFMux::IoClose(AVFormatContext* s, AVIOContext* pb) {
  (void)s;
  if (!pb) return 0;
  // The context is freed before the ReadBack it points to, so `r` is saved first.
  auto* r = static_cast<ReadBack*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  if (r) {
    r->stream->Release();
    delete r;
  }
  return 0;
}

// ---- receiving ----

HRESULT FFMux::ReceiveOn(FFMuxInput* pin, IMediaSample* sample) {
  std::unique_lock<std::mutex> lk(m_);
  // Samples after the end of the file are accepted and dropped, so a late producer sees no error.
  if (!started_ || finished_) return S_OK;
  if (FAILED(error_)) return error_;
  Stream* sp = nullptr;
  for (Stream& s : streams_)
    if (s.pin == pin) sp = &s;
  if (!sp || !writing_) return S_OK;  // connected after the start: not in this file
  Stream& s = *sp;
  // The producer blocks when its queue is full and none of the exceptions holds. The wait releases
  // m_, so the other inputs can go on, and each of them wakes this one after draining.
  cv_.wait(lk, [&] {
    return stopping_ || s.flushing || FAILED(error_) || s.queue.size() < queueLimit_ || WaitsTooLong(s) ||
           AwaitsFirstPackets(s) || AwaitsHeader(s);
  });
  // S_FALSE tells the producer to stop sending without its being an error.
  if (stopping_ || s.flushing) return S_FALSE;
  if (FAILED(error_)) return error_;

  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG length = sample->GetActualDataLength();
  if (length < 0 || (length > 0 && !data)) return E_INVALIDARG;
  const int header = s.vorbis ? zrff::VorbisHeaderIndex(data, size_t(length)) : -1;
  // A header packet is neither queued nor timed, so it leaves s.next and the decode times
  // untouched.
  if (header >= 0) {
    HRESULT hr = TakeVorbisHeader(s, data, size_t(length), header);
    if (SUCCEEDED(hr)) return S_OK;
    if (SUCCEEDED(error_)) error_ = hr;
    cv_.notify_all();
    // Fail locks m_ itself, and std::mutex is not recursive, so the lock has to be released first.
    lk.unlock();
    Fail(hr);
    return hr;
  }
  Packet p;
  p.pkt = av_packet_alloc();
  if (!p.pkt || av_new_packet(p.pkt, int(length)) < 0) {
    av_packet_free(&p.pkt);
    return E_OUTOFMEMORY;
  }
  // The packet has its own copy, since the sample goes back to its allocator when Receive returns
  // while the packet may wait in the queue.
  if (length) std::memcpy(p.pkt->data, data, size_t(length));
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT th = sample->GetTime(&start, &stop);
  REFERENCE_TIME duration = 0;
  if (SUCCEEDED(th)) {
    p.time = start;
    // GetTime can succeed with a start time only (VFW_S_NO_STOP_TIME), in which case the stop time
    // means nothing.
    if (th == S_OK && stop > start) duration = stop - start;
  } else {
    p.time = s.next;
  }
  if (duration == 0 && s.video) duration = s.frameTime;
  if (s.vorbis) duration = VorbisDuration(s, data, length, duration);
  // Set before the check for an empty sample, so a timed empty sample still moves the time given
  // to the next untimed one.
  s.next = p.time + duration;
  // An empty sample carries nothing to write (and MPEG program streams loop on empty packets).
  if (length == 0) {
    av_packet_free(&p.pkt);
    return S_OK;
  }
  p.pkt->duration = duration;  // in 100-ns units until written
  p.decode = p.time;
  if (s.delay > 0) {
    // A picture's decode time is the earliest display time among it and the `delay` pictures
    // before it; the first ones count back by their duration.
    if (s.reorder.empty())
      for (int i = s.delay; i >= 1; --i) s.reorder.push_back(p.time - i * std::max<REFERENCE_TIME>(duration, 1));
    // The list stays sorted and holds `delay` times between packets. With a delay of 1 and 400000
    // units a frame, pictures displayed at 0, 800000, 400000 get decode times -400000, 0, 400000:
    // rising, and none later than its display.
    s.reorder.insert(std::upper_bound(s.reorder.begin(), s.reorder.end(), p.time), p.time);
    p.decode = s.reorder.front();
    s.reorder.erase(s.reorder.begin());
  }
  // Every audio packet counts as a key packet; a picture does only when its sample is a sync
  // point.
  if (!s.video || sample->IsSyncPoint() == S_OK) p.pkt->flags |= AV_PKT_FLAG_KEY;
  // From here the queue owns the AVPacket, until Drain, ClearQueues or FlushOn frees it.
  s.queue.push_back(p);
  s.delivered = true;
  highWater_ = std::max(highWater_, s.queue.size());

  // Sample times count from the start of the segment, so its start is added to get a media
  // position. Only a later end is registered, which keeps the position from jumping back at
  // B-frames.
  REFERENCE_TIME end = (duration > 0 ? p.time + duration : p.time) + pin->CurrentStartTime();
  if (passThru_ && end > maxPosition_) {
    maxPosition_ = end;
    passThru_->RegisterMediaTime(end, end);
  }
  // Writes what is ready in all streams, not just this input's packet: its arrival may be what the
  // others were waiting for.
  HRESULT hr = Drain(false);
  // Over the limit only when another input has had nothing for a second of this one's media: its
  // producer may depend on this thread going on (one splitter thread for all streams, an encoder
  // holding pictures back), so waiting could last forever. The earliest packets go out without it.
  while (SUCCEEDED(hr) && headerDone_ && s.queue.size() > queueLimit_ && !AwaitsFirstPackets(s)) hr = Drain(true, 1);
  // Private data that has not come with the first ten seconds will not come.
  if (SUCCEEDED(hr) && !headerDone_ && !AwaitsHeader(s)) hr = error_ = VFW_E_TYPE_NOT_ACCEPTED;
  cv_.notify_all();
  if (FAILED(hr)) {
    lk.unlock();
    Fail(hr);
  }
  return hr;
}

bool FFMux::WaitsTooLong(const Stream& self) const {
  // A second of one input's media is as far as a starved partner is waited for.
  constexpr REFERENCE_TIME kMostAhead = 10000000;
  // The span is measured between the first and last queued decode times: 64 pictures at 25 per
  // second span 63 * 400000 = 25200000 units, so a full queue of them no longer waits.
  if (self.queue.empty() || self.queue.back().decode - self.queue.front().decode < kMostAhead) return false;
  for (const Stream& s : streams_)
    if (&s != &self && s.queue.empty() && !s.ended && !s.flushing) return true;
  return false;
}

bool FFMux::AwaitsHeader(const Stream& self) const {
  constexpr REFERENCE_TIME kHeaderWait = 100000000;
  // An empty queue also counts as waiting. Once the span reaches ten seconds this turns false, and
  // ReceiveOn fails the run if the header is still not written.
  return writing_ && !headerDone_ &&
         (self.queue.empty() || self.queue.back().decode - self.queue.front().decode < kHeaderWait);
}

bool FFMux::AwaitsFirstPackets(const Stream& self) const {
  constexpr REFERENCE_TIME kFirstWait = 100000000;
  // After the first packet is written the order is settled and this stays false for the run. It
  // asks for `delivered`, not for a filled queue, so an input counts from its first packet on.
  if (!(FirstPacketIsEarliest() || VideoLeads()) || wroteAny_ || (!self.queue.empty() && self.queue.back().decode - self.queue.front().decode >= kFirstWait))
    return false;
  for (const Stream& s : streams_)
    if (&s != &self && !s.delivered && !s.ended && !s.flushing) return true;
  return false;
}

HRESULT FFMux::Drain(bool all, size_t most) {
  if (!headerDone_) return S_OK;  // packets wait for the header
  for (; most > 0; --most) {
    Stream* best = nullptr;
    bool ready = true;
    for (Stream& s : streams_) {
      if (s.queue.empty()) {
        // An empty input holds the others back, because its next packet might be earlier than
        // theirs. One that has ended or is being flushed does not.
        if (!s.ended && !s.flushing) ready = false;
        continue;
      }
      // Say the video queue starts at 400000 and the audio queue at 213333: the audio packet goes
      // first. On equal times the stream that comes first in the file wins.
      if (!best || s.queue.front().decode < best->queue.front().decode) best = &s;
    }
    if (!best || (!ready && !all)) return S_OK;
    // A picture first; other packets go first only when forced and no picture has come.
    if (!wroteAny_ && VideoLeads() && !best->video) {
      Stream* picture = nullptr;
      for (Stream& s : streams_)
        if (s.video && !s.queue.empty()) picture = &s;
      if (picture) best = picture;
      else if (!all) return S_OK;
    }
    Packet p = best->queue.front();
    // Removed before the write, so the packet is freed exactly once whether the write succeeds or
    // fails.
    best->queue.pop_front();
    wroteAny_ = true;
    HRESULT hr = WriteOne(*best, p);
    av_packet_free(&p.pkt);
    if (FAILED(hr)) {
      if (SUCCEEDED(error_)) error_ = hr;
      return hr;
    }
  }
  return S_OK;
}

HRESULT FFMux::WriteOne(Stream& s, Packet& p) {
  if (!headerDone_ || finished_) return S_OK;
  AVStream* st = ctx_->streams[s.index];
  AVPacket* pkt = p.pkt;
  pkt->stream_index = s.index;
  // In a 1/90000 time base, a time of 400000 becomes 3600.
  pkt->pts = av_rescale_q(p.time, kRefTime, st->time_base);
  pkt->duration = av_rescale_q(pkt->duration, kRefTime, st->time_base);
  pkt->dts = av_rescale_q(p.decode, kRefTime, st->time_base);
  // Muxers want rising decode times, but rounding or overlapping samples can repeat one: a second
  // 3600 becomes 3601. The display time is then raised as well, as it may not lie before the
  // decode time.
  if (s.lastDts != AV_NOPTS_VALUE && pkt->dts <= s.lastDts) pkt->dts = s.lastDts + 1;
  if (pkt->pts < pkt->dts) pkt->pts = pkt->dts;
  s.lastDts = pkt->dts;
  // The first picture sets the frame size for the run. It must be known before Write, because Emit
  // cuts samples only once it is set.
  if (format_.framed && s.video && frameSize_ == 0) {
    frameSize_ = size_t(pkt->size);
    frameTime_ = s.frameTime > 0 ? s.frameTime : av_rescale_q(pkt->duration, st->time_base, kRefTime);
  }
  int r;
  if (s.bsf) {
    // Sending moves the data out of pkt, which leaves it free to receive the results. One packet
    // in may give none or several out, so the loop runs until the filter asks for more input
    // (EAGAIN), which is no error.
    r = av_bsf_send_packet(s.bsf, pkt);
    while (r >= 0) {
      r = av_bsf_receive_packet(s.bsf, pkt);
      if (r < 0) break;
      r = Write(pkt);
      av_packet_unref(pkt);
    }
    if (r == AVERROR(EAGAIN)) r = 0;
  } else {
    r = Write(pkt);
  }
  // Checked first, since `r` would say no more than EIO for a failed write downstream.
  if (FAILED(error_)) return error_;
  if (r < 0) return ResultOf(r);
  if (pb_->error < 0) return ResultOf(pb_->error);
  return S_OK;
}

int FFMux::Write(AVPacket* pkt) {
  // The interleaver takes over the packet's data and may write it later, while av_write_frame
  // leaves it with the caller. Drain's av_packet_free is right after either.
  return PlacesByOrder() ? av_interleaved_write_frame(ctx_, pkt) : av_write_frame(ctx_, pkt);
}

HRESULT FFMux::Finish() {
  if (!headerDone_ || finished_) return S_OK;
  // Set before the trailer is written, so that a failed attempt is not repeated by Stop.
  finished_ = true;
  int r = av_write_trailer(ctx_);
  // The last bytes may still be in the I/O buffer. Flushing sends them through WritePacket, so the
  // errors are looked at afterwards.
  avio_flush(pb_);
  if (FAILED(error_)) return error_;
  if (r < 0 || pb_->error < 0) return error_ = ResultOf(r < 0 ? r : pb_->error);
  return S_OK;
}

void FFMux::Fail(HRESULT hr) {
  {
    // Must be called with m_ released. Several inputs can meet the same error, and the flag lets
    // the first one report it; the event itself is sent outside the lock.
    std::lock_guard<std::mutex> lk(m_);
    if (errorReported_) return;
    errorReported_ = true;
  }
  NotifyEvent(EC_ERRORABORT, hr, 0);
}

HRESULT FFMux::EndOn(FFMuxInput* pin) {
  std::unique_lock<std::mutex> lk(m_);
  if (!started_ || completed_) return S_OK;
  if (FAILED(error_)) return error_;
  bool all = true;
  for (Stream& s : streams_) {
    if (s.pin == pin) s.ended = true;
    if (!s.ended) all = false;
  }
  // A stream whose private data never came fails here.
  HRESULT hr = all && writing_ ? WriteHeader(true) : S_OK;
  // Even when other inputs go on, this end can free packets: the queues no longer wait for this
  // stream. With the last end, everything left is written.
  if (SUCCEEDED(hr)) hr = Drain(all);
  if (SUCCEEDED(hr) && all && writing_) hr = Finish();
  cv_.notify_all();
  if (FAILED(hr)) {
    lk.unlock();
    Fail(hr);
    return hr;
  }
  if (!all) return S_OK;
  // Set while still locked, so a repeated end of stream cannot complete the run twice.
  completed_ = true;
  lk.unlock();
  if (output_.IsConnected()) {
    // The end goes downstream with m_ released and before EC_COMPLETE, so that the application
    // hears of completion after the writer has taken the end of the stream.
    hr = output_.DeliverEndOfStream();
    if (FAILED(hr)) return hr;  // the writer reported its own failure
  }
  if (passThru_) passThru_->EOS();
  if (!format_.framed) NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

void FFMux::FlushOn(FFMuxInput* pin, bool begin) {
  std::lock_guard<std::mutex> lk(m_);
  for (Stream& s : streams_) {
    if (s.pin != pin) continue;
    // While this is set, the input's blocked producer returns S_FALSE and the other inputs do not
    // wait for it.
    s.flushing = begin;
    // The next packet will not follow the last one parsed, so the remembered block size must be
    // forgotten.
    if (begin && s.vorbisParser) av_vorbis_parse_reset(s.vorbisParser);
    if (begin) {
      for (Packet& p : s.queue) av_packet_free(&p.pkt);
      s.queue.clear();
    } else if (!completed_) {
      // After a flush the producer may send again, so the stream is waited for once more, unless
      // the run has already completed.
      s.ended = false;
    }
  }
  cv_.notify_all();
}

}  // namespace zrdshow
