// FFmpeg decoder filters.
#include "ff_decoders.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <zr_sysfilters.h>

#include <algorithm>
#include <atomic>
#include <cstring>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "ff_packed_scale.h"

namespace zrff {

namespace {
std::atomic<int> g_videoThreads{0};

// The threads FFmpeg picks for a video decoder left to choose: the processors this process may
// run on, and one more.
// The processors and one, at most four: each frame thread keeps packets and pictures, and with
// more of them a paused graph of a splitter's pools could wait for its first picture forever.
int AutoVideoThreads() { return std::clamp(av_cpu_count() + 1, 1, 4); }
}  // namespace

void SetVideoDecoderThreads(int threads) { g_videoThreads = threads < 0 ? 0 : threads; }

// ---- common ----

DecoderBase::DecoderBase(const TCHAR* name, REFCLSID clsid) : CTransformFilter(name, nullptr, clsid) {
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
}

DecoderBase::~DecoderBase() {
  avcodec_free_context(&ctx_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

HRESULT DecoderBase::CheckCodec(const CMediaType* mt, CodecSetup* setup) const {
  HRESULT hr = MediaTypeToCodec(mt, setup);
  if (FAILED(hr)) return hr;
  if (!Supports(setup->codec) || !avcodec_find_decoder(setup->codec) || (setup->packed && !TakesPacks()))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT DecoderBase::StartStreaming() {
  if (!frame_ || !packet_) return E_OUTOFMEMORY;
  CodecSetup s;
  HRESULT hr = CheckCodec(&m_pInput->CurrentMediaType(), &s);
  if (SUCCEEDED(hr)) hr = OpenCodec(s);
  if (FAILED(hr)) return hr;
  MarkDiscontinuity();
  typeChanged_ = false;
  failed_ = S_OK;
  damageTold_ = false;
  lastStart_ = AV_NOPTS_VALUE;
  packOffset_ = AV_NOPTS_VALUE;
  leading_ = false;
  preroll_.clear();
  return S_OK;
}

HRESULT DecoderBase::OpenCodec(const CodecSetup& s) {
  const AVCodec* codec = avcodec_find_decoder(s.codec);
  avcodec_free_context(&ctx_);
  if (!codec) return VFW_E_TYPE_NOT_ACCEPTED;
  ctx_ = avcodec_alloc_context3(codec);
  if (!ctx_) return E_OUTOFMEMORY;
  ctx_->codec_tag = s.codecTag;
  ctx_->width = s.width;
  ctx_->height = s.height;
  ctx_->sample_rate = s.sampleRate;
  if (s.channels > 0) av_channel_layout_default(&ctx_->ch_layout, s.channels);
  ctx_->bits_per_coded_sample = s.bitsPerSample;
  ctx_->block_align = s.blockAlign;
  ctx_->bit_rate = s.bitRate;
  ctx_->pkt_timebase = AVRational{1, UNITS};
  int videoThreads = g_videoThreads.load();
  ctx_->thread_count = s.kind != AVMEDIA_TYPE_VIDEO ? 1 : videoThreads > 0 ? videoThreads : AutoVideoThreads();
  if (!s.extradata.empty()) {
    ctx_->extradata = static_cast<uint8_t*>(av_mallocz(s.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!ctx_->extradata) return E_OUTOFMEMORY;
    std::memcpy(ctx_->extradata, s.extradata.data(), s.extradata.size());
    ctx_->extradata_size = int(s.extradata.size());
  }
  PrepareContext(ctx_);
  if (avcodec_open2(ctx_, codec, nullptr) < 0) {
    avcodec_free_context(&ctx_);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  packed_ = s.packed;
  splitter_.Reset(s.packed ? s.codec : 0);
  ForgetLost();
  return S_OK;
}

namespace {

// Makes the output allocator's buffers at least `need` bytes: in place when every buffer is
// back in its pool, else with a pool of our own that the peer is told about.
HRESULT GrowOutputBuffers(CBaseOutputPin* pin, LONG need) {
  IMemAllocator* alloc = pin->m_pAllocator;
  if (!alloc || !pin->m_pInputPin) return VFW_E_NO_ALLOCATOR;
  ALLOCATOR_PROPERTIES props{}, actual{};
  HRESULT hr = alloc->GetProperties(&props);
  if (FAILED(hr)) return hr;
  if (props.cbBuffer >= need) return S_OK;
  props.cbBuffer = need;
  alloc->Decommit();
  hr = alloc->SetProperties(&props, &actual);
  if (SUCCEEDED(hr) && actual.cbBuffer >= need) return alloc->Commit();
  alloc->Commit();  // calls the decommit off: the samples out stay valid
  IMemAllocator* fresh = nullptr;
  hr = CreateMemoryAllocator(&fresh);
  if (FAILED(hr)) return hr;
  hr = fresh->SetProperties(&props, &actual);
  if (SUCCEEDED(hr) && actual.cbBuffer < need) hr = VFW_E_BUFFER_OVERFLOW;
  if (SUCCEEDED(hr)) hr = pin->m_pInputPin->NotifyAllocator(fresh, FALSE);
  if (SUCCEEDED(hr)) hr = fresh->Commit();
  if (FAILED(hr)) {
    fresh->Release();
    return hr;
  }
  // The old pool goes when its last sample comes back.
  alloc->Decommit();
  alloc->Release();
  pin->m_pAllocator = fresh;
  return S_OK;
}

}  // namespace

HRESULT DecoderBase::ChangeOutputType(const CMediaType& mt, LONG bufferSize) {
  IPin* peer = m_pOutput->GetConnected();
  if (!peer) return VFW_E_NOT_CONNECTED;
  if (peer->QueryAccept(&mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  HRESULT hr = GrowOutputBuffers(m_pOutput, bufferSize);
  if (FAILED(hr)) return hr;
  hr = m_pOutput->SetMediaType(&mt);
  if (FAILED(hr)) return hr;
  typeChanged_ = true;
  return S_OK;
}

void DecoderBase::MarkTypeChange(IMediaSample* out) {
  if (!typeChanged_) return;
  CMediaType mt(m_pOutput->CurrentMediaType());
  if (SUCCEEDED(out->SetMediaType(&mt))) typeChanged_ = false;
}

HRESULT DecoderBase::Abort(HRESULT hr) {
  if (failed_ == S_OK) {
    failed_ = hr;
    NotifyEvent(EC_ERRORABORT, hr, 0);
    m_pOutput->DeliverEndOfStream();
  }
  return hr;
}

bool DecoderBase::TakePreroll(int64_t t) {
  if (t == AV_NOPTS_VALUE) return false;
  auto it = std::find(preroll_.begin(), preroll_.end(), t);
  if (it == preroll_.end()) return false;
  preroll_.erase(it);
  return true;
}

HRESULT DecoderBase::StopStreaming() {
  avcodec_free_context(&ctx_);
  return S_OK;
}

// Damage the stream goes on after is told to the graph once a run, and only once a whole frame
// has come out since the start or a flush: a stream entered between key frames or recovery
// points starts with frames that lack their references.
void DecoderBase::NoteDamage() {
  if (!cleanFrame_ || damageTold_) return;
  damageTold_ = true;
  NotifyEvent(EC_STREAM_ERROR_STILLPLAYING, VFW_E_INVALID_FILE_FORMAT, 0);
}

HRESULT DecoderBase::DeliverDecoded() {
  if (frame_->decode_error_flags || (frame_->flags & AV_FRAME_FLAG_CORRUPT))
    NoteDamage();
  else
    cleanFrame_ = true;
  HRESULT hr = DeliverFrame(frame_);
  av_frame_unref(frame_);
  return hr;
}

HRESULT DecoderBase::SendAndDeliver(const AVPacket* pkt) {
  int err = avcodec_send_packet(ctx_, pkt);
  if (pkt && err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_EOF) {
    NoteDamage();
    HRESULT hr = DeliverLost(pkt);
    if (hr != S_OK) return hr;
  }
  for (;;) {
    int r = avcodec_receive_frame(ctx_, frame_);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
    if (r < 0) {
      NoteDamage();
      break;  // a damaged frame: the stream goes on
    }
    HRESULT hr = DeliverDecoded();
    if (hr != S_OK) return hr;
  }
  if (err == AVERROR(EAGAIN)) {
    // Frames were pending; with them delivered the packet goes in now.
    avcodec_send_packet(ctx_, pkt);
    for (;;) {
      int r = avcodec_receive_frame(ctx_, frame_);
      if (r < 0) break;
      HRESULT hr = DeliverDecoded();
      if (hr != S_OK) return hr;
    }
  }
  return S_OK;
}

HRESULT DecoderBase::Receive(IMediaSample* sample) {
  if (!ctx_) return VFW_E_WRONG_STATE;
  if (failed_ != S_OK) return failed_;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG n = sample->GetActualDataLength();
  if (n < 0) return E_UNEXPECTED;
  if (packed_) return ReceivePack(sample, data, n);
  PacketFromSample(sample, data, n);
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT t = sample->GetTime(&start, &stop);
  packet_->pts = SUCCEEDED(t) ? start : AV_NOPTS_VALUE;
  packet_->dts = AV_NOPTS_VALUE;
  packet_->duration = t == S_OK && stop > start ? stop - start : 0;
  packet_->flags = sample->IsSyncPoint() == S_OK ? AV_PKT_FLAG_KEY : 0;
  // The encoder's delay and padding as the splitter passed them on: libavcodec leaves them out.
  IZrSampleSideData* side = nullptr;
  if (SUCCEEDED(sample->QueryInterface(IID_IZrSampleSideData, reinterpret_cast<void**>(&side))) && side) {
    const BYTE* skip = nullptr;
    DWORD skipSize = 0;
    if (side->GetSideData(ZR_SIDEDATA_SkipSamples, &skip, &skipSize) == S_OK)
      if (uint8_t* d = av_packet_new_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, skipSize))
        std::memcpy(d, skip, skipSize);
    side->Release();
  }
  if (sample->IsDiscontinuity() == S_OK) MarkDiscontinuity();
  if (n == 0) {
    av_packet_unref(packet_);
    return S_OK;
  }
  // Video frames the source marks preroll are decoded as references, and not shown. A frame that
  // starts before the segment but is not preroll holds the segment's start: it is shown.
  const bool before = SUCCEEDED(t) && sample->IsPreroll() == S_OK;
  if (ctx_->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (before) {
      // A decoder holds a few frames at most: older entries belong to frames that never came.
      if (preroll_.size() >= 64) preroll_.erase(preroll_.begin());
      preroll_.push_back(start);
    }
    // Of the frames not shown only those that others refer to are decoded: after a seek the
    // pictures from the key frame on come sooner, and every picture shown stays the same. Only
    // codecs whose streams mark the frames nothing refers to.
    const AVCodecID c = ctx_->codec_id;
    if (c == AV_CODEC_ID_H264 || c == AV_CODEC_ID_HEVC || c == AV_CODEC_ID_MPEG1VIDEO || c == AV_CODEC_ID_MPEG2VIDEO)
      ctx_->skip_frame = before ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  }
  HRESULT hr = SendAndDeliver(packet_);
  av_packet_unref(packet_);
  return hr;
}

HRESULT DecoderBase::ReceivePack(IMediaSample* sample, const BYTE* data, LONG n) {
  const bool video = ctx_->codec_type == AVMEDIA_TYPE_VIDEO;
  // A type on the sample that names another codec (another audio format after a title change):
  // what the old one holds goes out, then the new one takes over.
  AVCodecID wanted = ctx_->codec_id;
  AM_MEDIA_TYPE* attached = nullptr;
  if (sample->GetMediaType(&attached) == S_OK && attached) {
    CodecSetup s;
    const CMediaType type(*attached);
    if (SUCCEEDED(CheckCodec(&type, &s)) && s.packed &&
        (s.kind == AVMEDIA_TYPE_VIDEO) == video)
      wanted = s.codec;
    DeleteMediaType(attached);
  }
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  if (sample->IsDiscontinuity() == S_OK) {
    MarkDiscontinuity();
    splitter_.Restart();
    packOffset_ = AV_NOPTS_VALUE;
    leading_ = false;
  }
  payloads_.clear();
  if (data && n > 0) zrdvd::ParsePack(data, size_t(n), &payloads_);  // a damaged pack gives what came before
  bool first = true;
  for (const zrdvd::PackPayload& p : payloads_) {
    const bool mine = video ? p.kind == zrdvd::PackStream::Video
                            : p.kind != zrdvd::PackStream::Video && p.kind != zrdvd::PackStream::Subpicture;
    if (!mine) continue;
    // Without a type the payload itself tells the audio format.
    if (!video && wanted == ctx_->codec_id) wanted = AVCodecID(zrdvd::CodecOfStream(p.kind));
    if (wanted != ctx_->codec_id) {
      HRESULT hr = DrainSplitter();
      if (hr == S_OK) hr = SendAndDeliver(nullptr);
      if (FAILED(hr)) return hr;
      CodecSetup s;
      MediaTypeToCodec(&m_pInput->CurrentMediaType(), &s);
      s.codec = wanted;
      s.extradata.clear();
      if (!Supports(wanted) || FAILED(OpenCodec(s))) return Abort(VFW_E_TYPE_NOT_ACCEPTED);
    }
    int64_t pts = AV_NOPTS_VALUE;
    if (p.hasPts) {
      const int64_t t = p.pts * 1000 / 9;
      // The sample's time is that of the first packet of its pack.
      if (timed && first) packOffset_ = start - t;
      if (packOffset_ != AV_NOPTS_VALUE) pts = t + packOffset_;
    }
    first = false;
    HRESULT hr = splitter_.Feed(
        p.data, p.size, pts, [this](const uint8_t* d, size_t size, int64_t t) { return DecodeFrame(d, size, t); },
        p.unit);
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

HRESULT DecoderBase::DecodeFrame(const uint8_t* data, size_t size, int64_t pts) {
  av_packet_unref(packet_);
  if (av_new_packet(packet_, int(size)) < 0) return E_OUTOFMEMORY;
  std::memcpy(packet_->data, data, size);
  packet_->pts = pts;
  packet_->dts = AV_NOPTS_VALUE;
  // Frames before the segment are decoded as references, not shown. A picture without a time
  // after one of them is timed a frame after it, and is one of them while that is before the
  // segment too.
  if (ctx_->codec_type == AVMEDIA_TYPE_VIDEO) {
    if (pts != AV_NOPTS_VALUE) {
      leading_ = pts < 0;
      leadTime_ = pts;
    } else if (leading_ && leadTime_ != AV_NOPTS_VALUE) {
      const AVRational r = ctx_->framerate;
      leadTime_ += r.num > 0 && r.den > 0 ? av_rescale(UNITS, r.den, r.num) : UNITS / 25;
      leading_ = leadTime_ < 0;
      packet_->pts = pts = leading_ ? leadTime_ : AV_NOPTS_VALUE;
    }
  }
  if (ctx_->codec_type == AVMEDIA_TYPE_VIDEO && pts != AV_NOPTS_VALUE && pts < 0) {
    if (preroll_.size() >= 64) preroll_.erase(preroll_.begin());
    preroll_.push_back(pts);
  }
  HRESULT hr = SendAndDeliver(packet_);
  av_packet_unref(packet_);
  return hr;
}

HRESULT DecoderBase::DrainSplitter() {
  if (!packed_ || !ctx_) return S_OK;
  return splitter_.Feed(nullptr, 0, AV_NOPTS_VALUE,
                        [this](const uint8_t* d, size_t size, int64_t t) { return DecodeFrame(d, size, t); });
}

namespace {
void ReleaseSample(void* opaque, uint8_t*) { static_cast<IMediaSample*>(opaque)->Release(); }
}  // namespace

void DecoderBase::PacketFromSample(IMediaSample* sample, BYTE* data, LONG n) {
  av_packet_unref(packet_);
  // A decoder on N threads keeps up to N packets: the upstream pool must have more than that
  // for the source to go on filling buffers.
  IMemAllocator* upstream = m_pInput->PeekAllocator();
  ALLOCATOR_PROPERTIES props{};
  if (data && !m_pInput->IsReadOnly() && upstream && SUCCEEDED(upstream->GetProperties(&props)) &&
      props.cBuffers >= std::max(ctx_->thread_count, 1) + 3 &&
      sample->GetSize() - n >= LONG(AV_INPUT_BUFFER_PADDING_SIZE)) {
    AVBufferRef* ref =
        av_buffer_create(data, size_t(n) + AV_INPUT_BUFFER_PADDING_SIZE, ReleaseSample, sample, AV_BUFFER_FLAG_READONLY);
    if (ref) {
      sample->AddRef();
      std::memset(data + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
      packet_->buf = ref;
      packet_->data = data;
      packet_->size = n;
      return;
    }
  }
  if (buffer_.size() < size_t(n) + AV_INPUT_BUFFER_PADDING_SIZE) buffer_.resize(size_t(n) + AV_INPUT_BUFFER_PADDING_SIZE);
  if (n) std::memcpy(buffer_.data(), data, size_t(n));
  std::memset(buffer_.data() + n, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  packet_->data = buffer_.data();
  packet_->size = n;
}

HRESULT DecoderBase::EndOfStream() {
  {
    CAutoLock l(&m_csReceive);
    if (failed_ != S_OK) return S_OK;  // the end went downstream with the error
    if (ctx_) {
      // Drain what the decoder holds, then make it ready for more.
      DrainSplitter();
      SendAndDeliver(nullptr);
      avcodec_flush_buffers(ctx_);
      splitter_.Restart();
      leading_ = false;
      preroll_.clear();
      lost_.clear();  // nothing follows them
    }
  }
  return CTransformFilter::EndOfStream();
}

HRESULT DecoderBase::EndFlush() {
  {
    CAutoLock l(&m_csReceive);
    if (ctx_) avcodec_flush_buffers(ctx_);
    splitter_.Restart();
    packOffset_ = AV_NOPTS_VALUE;
    MarkDiscontinuity();
    lastStart_ = AV_NOPTS_VALUE;
    preroll_.clear();
    ForgetLost();
  }
  return CTransformFilter::EndFlush();
}

// ---- video ----

namespace {

struct OutputFormat {
  const GUID* subtype;
  DWORD compression;
  int bits;
};

const OutputFormat kVideoOutputs[] = {
    {&MEDIASUBTYPE_I420, 0x30323449, 12},
    {&MEDIASUBTYPE_YUY2, 0x32595559, 16},
    {&MEDIASUBTYPE_RGB32, 0, 32},
    {&MEDIASUBTYPE_RGB24, 0, 24},
};

// Decoding in place: plane alignment, and the bytes past the picture FFmpeg may read.
constexpr LONG kDirectAlign = 64;
LONG DirectTail(LONG width) { return 4 * std::max<LONG>(width, 64) + 256; }

DWORD ImageSize(const GUID& subtype, int w, int h) {
  int bits = BitsOfSubtype(subtype);
  if (IsEqualGUID(subtype, MEDIASUBTYPE_RGB24) || IsEqualGUID(subtype, MEDIASUBTYPE_RGB32))
    return DWORD(((w * bits + 31) & ~31) / 8 * h);
  if (IsEqualGUID(subtype, MEDIASUBTYPE_I420)) return DWORD(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2));
  return DWORD(int64_t(w) * h * bits / 8);
}

const BITMAPINFOHEADER* VideoHeader(const CMediaType* mt, REFERENCE_TIME* avg) {
  if (IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo) && mt->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(mt->Format());
    if (avg) *avg = v->AvgTimePerFrame;
    return &v->bmiHeader;
  }
  if (IsEqualGUID(*mt->FormatType(), FORMAT_VideoInfo2) && mt->FormatLength() >= sizeof(VIDEOINFOHEADER2)) {
    auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(mt->Format());
    if (avg) *avg = v->AvgTimePerFrame;
    return &v->bmiHeader;
  }
  return nullptr;
}

}  // namespace

CUnknown* CALLBACK VideoDecoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (outer) {
    if (phr) *phr = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  auto* d = new (std::nothrow) VideoDecoder("ZR FFmpeg Video Decoder", CLSID_ZrFFmpegVideoDecoder);
  if (!d && phr) *phr = E_OUTOFMEMORY;
  return d;
}

VideoDecoder::VideoDecoder(const TCHAR* name, REFCLSID clsid) : DecoderBase(name, clsid) {}

VideoDecoder::~VideoDecoder() {
  sws_freeContext(sws_);
  avcodec_free_context(&ctx_);  // before the pool its pictures may come from
  av_buffer_pool_uninit(&pool_);
}

bool VideoDecoder::Supports(AVCodecID c) const {
  switch (c) {
    case AV_CODEC_ID_H264: case AV_CODEC_ID_HEVC: case AV_CODEC_ID_MPEG4: case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2: case AV_CODEC_ID_MSMPEG4V3: case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: case AV_CODEC_ID_MJPEG: case AV_CODEC_ID_H263: case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_FLV1: case AV_CODEC_ID_WMV1: case AV_CODEC_ID_WMV2: case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_VC1: case AV_CODEC_ID_DVVIDEO: case AV_CODEC_ID_VP9:
      return true;
    default:
      return false;  // VP8 is the plug-in's
  }
}

HRESULT VideoDecoder::CheckInputType(const CMediaType* mtIn) {
  CodecSetup s;
  HRESULT hr = CheckCodec(mtIn, &s);
  if (FAILED(hr)) return hr;
  return s.kind == AVMEDIA_TYPE_VIDEO ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoDecoder::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  CodecSetup s;
  if (!m_pInput || FAILED(MediaTypeToCodec(&m_pInput->CurrentMediaType(), &s))) return E_UNEXPECTED;
  // Pictures whose pixels are not square are offered with their display aspect first.
  constexpr int kFormats = int(sizeof kVideoOutputs / sizeof kVideoOutputs[0]);
  const bool aspect = PixelAspect(s.aspectX, s.aspectY, s.width, s.height).num != 0;
  if (iPosition >= (aspect ? 2 : 1) * kFormats) return VFW_S_NO_MORE_ITEMS;
  const bool info2 = aspect && iPosition < kFormats;
  const OutputFormat& f = kVideoOutputs[iPosition % kFormats];
  BYTE* block = pmt->AllocFormatBuffer(info2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER));
  if (!block) return E_OUTOFMEMORY;
  std::memset(block, 0, info2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER));
  // The two headers share their first 48 bytes.
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(block);
  BITMAPINFOHEADER* b = info2 ? &reinterpret_cast<VIDEOINFOHEADER2*>(block)->bmiHeader : &v->bmiHeader;
  if (info2) {
    reinterpret_cast<VIDEOINFOHEADER2*>(block)->dwPictAspectRatioX = DWORD(s.aspectX);
    reinterpret_cast<VIDEOINFOHEADER2*>(block)->dwPictAspectRatioY = DWORD(s.aspectY);
  }
  v->rcSource = RECT{0, 0, s.width, s.height};
  v->rcTarget = v->rcSource;
  v->AvgTimePerFrame = s.avgTimePerFrame;
  b->biSize = sizeof(BITMAPINFOHEADER);
  b->biWidth = s.width;
  b->biHeight = s.height;  // RGB bottom-up; YUV top-down whatever the sign
  b->biPlanes = 1;
  b->biBitCount = WORD(f.bits);
  b->biCompression = f.compression;
  b->biSizeImage = ImageSize(*f.subtype, s.width, s.height);
  v->dwBitRate = DWORD(std::min<int64_t>(int64_t(b->biSizeImage) * 8 *
                                             (s.avgTimePerFrame > 0 ? UNITS / s.avgTimePerFrame : 25),
                                         0xFFFFFFFFLL));
  pmt->SetType(&MEDIATYPE_Video);
  pmt->SetSubtype(f.subtype);
  pmt->SetFormatType(info2 ? &FORMAT_VideoInfo2 : &FORMAT_VideoInfo);
  pmt->SetTemporalCompression(FALSE);
  pmt->SetSampleSize(b->biSizeImage);
  return S_OK;
}

HRESULT VideoDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  CodecSetup s;
  if (FAILED(CheckCodec(mtIn, &s))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(*mtOut->Type(), MEDIATYPE_Video)) return VFW_E_TYPE_NOT_ACCEPTED;
  bool known = false;
  for (const OutputFormat& f : kVideoOutputs) known = known || IsEqualGUID(*mtOut->Subtype(), *f.subtype);
  if (!known) return VFW_E_TYPE_NOT_ACCEPTED;
  const BITMAPINFOHEADER* b = VideoHeader(mtOut, nullptr);
  if (!b) return VFW_E_TYPE_NOT_ACCEPTED;
  int h = b->biHeight < 0 ? -b->biHeight : b->biHeight;
  if (b->biWidth != s.width || h != s.height) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT VideoDecoder::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  const CMediaType& mt = m_pOutput->CurrentMediaType();
  const BITMAPINFOHEADER* b = VideoHeader(&mt, nullptr);
  if (!b) return E_UNEXPECTED;
  int h = b->biHeight < 0 ? -b->biHeight : b->biHeight;
  LONG need = LONG(ImageSize(*mt.Subtype(), b->biWidth, h));
  // Room for pictures decoded in place: FFmpeg's reads past the last row, aligned planes, and
  // buffers for the pictures the decoder keeps as references besides those in flight.
  LONG want = need + DirectTail(b->biWidth);
  int threads = g_videoThreads.load();
  if (threads <= 0) threads = AutoVideoThreads();
  if (prop->cbBuffer < want) prop->cbBuffer = want;
  if (prop->cBuffers < 10 + threads) prop->cBuffers = 10 + threads;
  if (prop->cbAlign < kDirectAlign) prop->cbAlign = kDirectAlign;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(prop, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < need ? E_FAIL : S_OK;
}

HRESULT VideoDecoder::StartStreaming() {
  UpdateDirectLayout();
  refusedWidth_ = refusedHeight_ = 0;
  return DecoderBase::StartStreaming();
}

HRESULT VideoDecoder::StopStreaming() {
  sws_freeContext(sws_);
  sws_ = nullptr;
  return DecoderBase::StopStreaming();
}

void VideoDecoder::PrepareContext(AVCodecContext* ctx) {
  if (!(ctx->codec->capabilities & AV_CODEC_CAP_DR1)) return;
  ctx->opaque = this;
  ctx->get_buffer2 = GetBuffer;
#if FF_API_THREAD_SAFE_CALLBACKS
  // Decoding threads call GetBuffer themselves: it takes its own lock.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  ctx->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

void VideoDecoder::UpdateDirectLayout() {
  const CMediaType& mt = m_pOutput->CurrentMediaType();
  const BITMAPINFOHEADER* b = VideoHeader(&mt, nullptr);
  std::lock_guard<std::mutex> l(directLock_);
  directOn_ = b && IsEqualGUID(*mt.Subtype(), MEDIASUBTYPE_I420);
  directWidth_ = b ? b->biWidth : 0;
  directHeight_ = b ? (b->biHeight < 0 ? -b->biHeight : b->biHeight) : 0;
}

int VideoDecoder::GetBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
  auto* self = static_cast<VideoDecoder*>(ctx->opaque);
  if (self && self->GetDirectBuffer(ctx, frame)) return 0;
  return avcodec_default_get_buffer2(ctx, frame, flags);
}

void VideoDecoder::FreeBuffer(void* opaque, uint8_t*) {
  auto* d = static_cast<DirectBuffer*>(opaque);
  {
    std::lock_guard<std::mutex> l(d->owner->directLock_);
    d->owner->directOut_.erase(d);
  }
  d->sample->Release();
  delete d;
}

namespace {

void FreeAligned(void*, uint8_t* data) { std::free(data); }

AVBufferRef* AllocAligned(size_t size) {
  void* p = nullptr;
  if (posix_memalign(&p, kDirectAlign, size) != 0) return nullptr;
  AVBufferRef* ref = av_buffer_create(static_cast<uint8_t*>(p), size, FreeAligned, nullptr, 0);
  if (!ref) std::free(p);
  return ref;
}

}  // namespace

bool VideoDecoder::GetDirectBuffer(AVCodecContext* ctx, AVFrame* frame) {
  if (frame->format != AV_PIX_FMT_YUV420P) return false;
  // Pictures as they are decoded with even sides and rows meeting FFmpeg's alignment are laid
  // out as I420 in one buffer: in an output sample when one is free, the output is I420 of that
  // size and the decoder writes no row below the picture; else in a buffer with the rows FFmpeg's
  // own buffers have (the decoder predicts from earlier pictures with the current picture's
  // strides, so strides never change).
  int w = frame->width, h = frame->height;
  if (w <= 0 || h <= 0 || (w | h) & 1) return false;
  int aw = w, ah = h;
  int align[AV_NUM_DATA_POINTERS] = {};
  avcodec_align_dimensions2(ctx, &aw, &ah, align);
  if (aw != w || ah < h || ah & 1) return false;
  int cw = w / 2;
  for (int i = 0; i < 3; ++i)
    if (align[i] <= 0 || (i ? cw : w) % align[i] != 0) return false;
  // H.264 and HEVC ask for their coded size and write inside it; the others ask for the picture's
  // size and write whole blocks of 16 rows, 32 for interlaced pictures, below it. The row H.264
  // reads past its picture comes from the next plane or the tail.
  bool coded = ctx->codec_id == AV_CODEC_ID_H264 || ctx->codec_id == AV_CODEC_ID_HEVC;
  bool inPlace = coded || h % 32 == 0;
  int rows = inPlace ? h : ah;
  size_t luma = size_t(w) * size_t(rows), chroma = size_t(cw) * size_t(rows / 2);
  if (luma % kDirectAlign || chroma % kDirectAlign) return false;
  size_t need = luma + 2 * chroma + size_t(DirectTail(w));
  AVBufferRef* ref = nullptr;
  {
    std::lock_guard<std::mutex> l(directLock_);
    IMediaSample* sample = nullptr;
    // Only a free sample: the decoder keeps references, and waiting could wait for itself.
    if (inPlace && directOn_ && w == directWidth_ && h == directHeight_ &&
        m_pOutput->GetDeliveryBuffer(&sample, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK && sample) {
      BYTE* p = nullptr;
      sample->GetPointer(&p);
      auto* d = new (std::nothrow) DirectBuffer{this, sample};
      if (p && reinterpret_cast<uintptr_t>(p) % kDirectAlign == 0 && size_t(sample->GetSize()) >= need && d)
        ref = av_buffer_create(p, need, FreeBuffer, d, 0);
      if (ref) {
        directOut_.insert(d);
      } else {
        delete d;
        sample->Release();
      }
    }
    if (!ref) {
      if (!pool_ || poolSize_ != need) {
        av_buffer_pool_uninit(&pool_);  // buffers out keep it until they come back
        pool_ = av_buffer_pool_init(need, AllocAligned);
        poolSize_ = need;
      }
      if (pool_) ref = av_buffer_pool_get(pool_);
    }
  }
  if (!ref) return false;
  frame->buf[0] = ref;
  frame->data[0] = ref->data;
  frame->data[1] = ref->data + luma;
  frame->data[2] = ref->data + luma + chroma;
  frame->linesize[0] = w;
  frame->linesize[1] = frame->linesize[2] = cw;
  frame->extended_data = frame->data;
  return true;
}

IMediaSample* VideoDecoder::DirectSample(const AVFrame* frame) {
  if (!frame->buf[0] || frame->buf[1]) return nullptr;
  auto* d = static_cast<DirectBuffer*>(av_buffer_get_opaque(frame->buf[0]));
  std::lock_guard<std::mutex> l(directLock_);
  if (!directOut_.count(d)) return nullptr;
  d->sample->AddRef();
  return d->sample;
}

HRESULT VideoDecoder::ChangeSize(int width, int height) {
  CMediaType mt(m_pOutput->CurrentMediaType());
  auto* b = const_cast<BITMAPINFOHEADER*>(VideoHeader(&mt, nullptr));
  if (!b) return E_UNEXPECTED;
  auto* v = reinterpret_cast<VIDEOINFOHEADER*>(mt.Format());  // the fields both headers start with
  DWORD size = ImageSize(*mt.Subtype(), width, height);
  v->rcSource = RECT{0, 0, width, height};
  v->rcTarget = v->rcSource;
  b->biWidth = width;
  b->biHeight = b->biHeight < 0 ? -height : height;
  b->biSizeImage = size;
  REFERENCE_TIME avg = v->AvgTimePerFrame;
  v->dwBitRate = DWORD(std::min<int64_t>(int64_t(size) * 8 * (avg > 0 ? UNITS / avg : 25), 0xFFFFFFFFLL));
  mt.SetSampleSize(size);
  HRESULT hr;
  {
    // No sample is taken for decoding in place while the pool may change.
    std::lock_guard<std::mutex> l(directLock_);
    directOn_ = false;
    hr = ChangeOutputType(mt, LONG(size) + DirectTail(width));
  }
  if (SUCCEEDED(hr)) UpdateDirectLayout();
  return hr;
}

bool VideoDecoder::HoldsSegmentStart(const AVFrame* frame, REFERENCE_TIME avg) {
  if (!packed_ || frame->pts == AV_NOPTS_VALUE || frame->pts >= 0) return false;
  // The frame's length as its sample gives it; a repeated field shows it half a frame longer.
  REFERENCE_TIME length = frame->pkt_duration > 0 ? frame->pkt_duration : avg;
  if (length <= 0) {
    const AVRational r = ctx_->framerate;
    if (r.num <= 0 || r.den <= 0) return false;
    length = av_rescale(UNITS, r.den, r.num);
  }
  length += length * frame->repeat_pict / 2;
  const double rate = m_pInput->CurrentRate();
  if (rate > 0 && rate != 1.0) length = REFERENCE_TIME(double(length) / rate);
  return frame->pts + length > 0;
}

HRESULT VideoDecoder::DeliverFrame(AVFrame* frame) {
  const bool preroll = TakePreroll(frame->pts);
  const CMediaType* mt = &m_pOutput->CurrentMediaType();
  REFERENCE_TIME avg = 0;
  const BITMAPINFOHEADER* b = VideoHeader(mt, &avg);
  if (preroll && !HoldsSegmentStart(frame, avg)) {
    lastStart_ = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    return S_OK;
  }
  if (!b) return E_UNEXPECTED;
  int w = b->biWidth, h = b->biHeight < 0 ? -b->biHeight : b->biHeight;
  if ((frame->width != w || frame->height != h) &&
      !(frame->width == refusedWidth_ && frame->height == refusedHeight_)) {
    // The picture size changed mid-stream: the new size goes downstream, or the stream stops.
    // DVD packs tell their size only with the pictures: when the peer keeps to the size it
    // connected with, the pictures are scaled to it.
    HRESULT hr = ChangeSize(frame->width, frame->height);
    if (SUCCEEDED(hr)) {
      mt = &m_pOutput->CurrentMediaType();
      b = VideoHeader(mt, &avg);
      w = frame->width;
      h = frame->height;
    } else if (packed_ && hr == VFW_E_TYPE_NOT_ACCEPTED) {
      refusedWidth_ = frame->width;
      refusedHeight_ = frame->height;
    } else {
      return Abort(hr);
    }
  }
  const bool scaled = frame->width != w || frame->height != h;
  AVPixelFormat dst = PixelFormatOfSubtype(*mt->Subtype());
  // 4:2:0 video-range planes out as they came: a plain copy. Full-range (JPEG) pictures go
  // through swscale like every other format, which maps them to video range; bicubic, as
  // ffmpeg's own conversions, so that pictures equal its decode. 4:2:0 to YUY2 repeats each
  // chroma row instead: swscale's direct path, many times faster than filtering, and a later
  // return to 4:2:0 gets the decoded chroma back exactly.
  bool copy = dst == AV_PIX_FMT_YUV420P && frame->format == AV_PIX_FMT_YUV420P && !scaled;
  if (!copy) {
    const bool repeatChroma = dst == AV_PIX_FMT_YUYV422 && !scaled &&
                              (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P);
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, AVPixelFormat(frame->format), w, h, dst,
                                repeatChroma ? SWS_POINT : SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws_) return E_OUTOFMEMORY;
  }
  const GUID& subtype = *mt->Subtype();
  LONG size = LONG(ImageSize(subtype, w, h));
  // A picture decoded in an output sample goes as it is.
  IMediaSample* out = copy ? DirectSample(frame) : nullptr;
  bool direct = out != nullptr;
  HRESULT hr = S_OK;
  if (!out) hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* p = nullptr;
  out->GetPointer(&p);
  if (out->GetSize() < size) {
    out->Release();
    return VFW_E_BUFFER_OVERFLOW;
  }
  uint8_t* planes[4] = {};
  int strides[4] = {};
  int pixelBytes = 0;  // of an RGB output
  if (dst == AV_PIX_FMT_YUV420P) {
    int cw = (w + 1) / 2, ch = (h + 1) / 2;
    planes[0] = p;
    planes[1] = p + w * h;
    planes[2] = planes[1] + cw * ch;
    strides[0] = w;
    strides[1] = strides[2] = cw;
  } else {
    if (!IsEqualGUID(subtype, MEDIASUBTYPE_YUY2)) pixelBytes = BitsOfSubtype(subtype) / 8;
    int stride = IsEqualGUID(subtype, MEDIASUBTYPE_YUY2) ? w * 2 : ((w * BitsOfSubtype(subtype) + 31) & ~31) / 8;
    if (b->biHeight > 0 && b->biCompression == 0) {
      // Bottom-up bitmap: write from the last row upwards.
      planes[0] = p + size_t(stride) * size_t(h - 1);
      strides[0] = -stride;
    } else {
      planes[0] = p;
      strides[0] = stride;
    }
  }
  if (direct) {
    // In place already.
  } else if (copy) {
    for (int i = 0; i < 3; ++i)
      av_image_copy_plane(planes[i], strides[i], frame->data[i], frame->linesize[i], i ? (w + 1) / 2 : w,
                          i ? (h + 1) / 2 : h);
  } else if (pixelBytes) {
    zrff::ScaleToPacked(sws_, frame->data, frame->linesize, frame->height, planes[0], strides[0], w, h, pixelBytes,
                        &packedRows_);
  } else {
    sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides);
  }
  out->SetActualDataLength(size);
  int64_t ts = frame->best_effort_timestamp;
  REFERENCE_TIME dur = frame->pkt_duration > 0 ? frame->pkt_duration : avg;
  // Sample times run at the segment's rate: so does a frame's length.
  const double rate = m_pInput->CurrentRate();
  if (rate > 0 && rate != 1.0) dur = REFERENCE_TIME(double(dur) / rate);
  if (dur <= 0) dur = 1;
  // Frames without a time, or with one that does not move on, follow the last one.
  if (lastStart_ != AV_NOPTS_VALUE && (ts == AV_NOPTS_VALUE || ts <= lastStart_)) ts = lastStart_ + dur;
  if (ts != AV_NOPTS_VALUE) {
    REFERENCE_TIME start = ts;
    REFERENCE_TIME stop = start + dur;
    out->SetTime(&start, &stop);
    lastStart_ = ts;
  } else {
    out->SetTime(nullptr, nullptr);
  }
  out->SetSyncPoint(TRUE);
  out->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
  out->SetPreroll(FALSE);
  MarkTypeChange(out);
  discontinuity_ = false;
  hr = m_pOutput->Deliver(out);
  out->Release();
  return hr;
}

// ---- audio ----

CUnknown* CALLBACK AudioDecoder::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  if (outer) {
    if (phr) *phr = CLASS_E_NOAGGREGATION;
    return nullptr;
  }
  auto* d = new (std::nothrow) AudioDecoder();
  if (!d && phr) *phr = E_OUTOFMEMORY;
  return d;
}

AudioDecoder::AudioDecoder() : DecoderBase("ZR FFmpeg Audio Decoder", CLSID_ZrFFmpegAudioDecoder) {}

AudioDecoder::~AudioDecoder() {
  swr_free(&swr_);
  av_channel_layout_uninit(&swrInLayout_);
}

bool AudioDecoder::Supports(AVCodecID c) const {
  switch (c) {
    case AV_CODEC_ID_AAC: case AV_CODEC_ID_AAC_LATM: case AV_CODEC_ID_MP3: case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP1: case AV_CODEC_ID_AC3: case AV_CODEC_ID_EAC3: case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2: case AV_CODEC_ID_PCM_U8: case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F64LE: case AV_CODEC_ID_PCM_ALAW:
    case AV_CODEC_ID_PCM_MULAW: case AV_CODEC_ID_ADPCM_IMA_WAV: case AV_CODEC_ID_ADPCM_MS: case AV_CODEC_ID_GSM_MS:
    case AV_CODEC_ID_PCM_DVD: case AV_CODEC_ID_DTS:
      return true;
    default:
      return false;  // Vorbis and AMR are the plug-ins'
  }
}

HRESULT AudioDecoder::CheckInputType(const CMediaType* mtIn) {
  CodecSetup s;
  HRESULT hr = CheckCodec(mtIn, &s);
  if (FAILED(hr)) return hr;
  return s.kind == AVMEDIA_TYPE_AUDIO ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT AudioDecoder::GetMediaType(int iPosition, CMediaType* pmt) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  CodecSetup s;
  if (!m_pInput || FAILED(MediaTypeToCodec(&m_pInput->CurrentMediaType(), &s))) return E_UNEXPECTED;
  return PcmType(s.channels, s.sampleRate, pmt);
}

HRESULT AudioDecoder::PcmType(int channels, int rate, CMediaType* pmt) {
  WAVEFORMATEX w{};
  w.wFormatTag = WAVE_FORMAT_PCM;
  w.nChannels = WORD(channels);
  w.nSamplesPerSec = DWORD(rate);
  w.wBitsPerSample = 16;
  w.nBlockAlign = WORD(2 * channels);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  return CreateAudioMediaType(&w, pmt, TRUE);
}

HRESULT AudioDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  CodecSetup s;
  if (FAILED(CheckCodec(mtIn, &s))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (!IsEqualGUID(*mtOut->Type(), MEDIATYPE_Audio) || !IsEqualGUID(*mtOut->Subtype(), MEDIASUBTYPE_PCM) ||
      !IsEqualGUID(*mtOut->FormatType(), FORMAT_WaveFormatEx) || mtOut->FormatLength() < sizeof(WAVEFORMATEX))
    return VFW_E_TYPE_NOT_ACCEPTED;
  auto* w = reinterpret_cast<const WAVEFORMATEX*>(mtOut->Format());
  if (w->wFormatTag != WAVE_FORMAT_PCM || w->wBitsPerSample != 16 || w->nChannels == 0 || w->nSamplesPerSec == 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  // DVD packs: any layout and rate, the stream's own or one it is converted to.
  if (!s.packed && (w->nChannels != s.channels || int(w->nSamplesPerSec) != s.sampleRate))
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT AudioDecoder::DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* prop) {
  auto* w = reinterpret_cast<const WAVEFORMATEX*>(m_pOutput->CurrentMediaType().Format());
  if (!w) return E_UNEXPECTED;
  // A quarter of a second per buffer; longer frames are split.
  LONG need = LONG(w->nAvgBytesPerSec / 4);
  need -= need % (w->nBlockAlign ? w->nBlockAlign : 1);
  if (need < 4096) need = 4096 - 4096 % (w->nBlockAlign ? w->nBlockAlign : 1);
  if (prop->cbBuffer < need) prop->cbBuffer = need;
  if (prop->cBuffers < 8) prop->cBuffers = 8;
  if (prop->cbAlign <= 0) prop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = alloc->SetProperties(prop, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < need ? E_FAIL : S_OK;
}

HRESULT AudioDecoder::StopStreaming() {
  swr_free(&swr_);
  av_channel_layout_uninit(&swrInLayout_);
  swrInFormat_ = -1;
  swrInRate_ = swrOutRate_ = swrOutChannels_ = 0;
  return DecoderBase::StopStreaming();
}

// A packet that does not decode is as long in silence, in the format of the frames around it:
// the sound keeps its place beside the pictures, rather than closing up and pulling them along.
// It waits for the next frame: one in another format is a join of two streams, not damage.
HRESULT AudioDecoder::DeliverLost(const AVPacket* pkt) {
  if (swrInFormat_ >= 0 && pkt->pts != AV_NOPTS_VALUE && pkt->duration > 0 && lost_.size() < 64)
    lost_.push_back({pkt->pts, pkt->duration});
  return S_OK;
}

HRESULT AudioDecoder::DeliverSilence(const AVFrame* like, int64_t pts, int64_t duration) {
  const int64_t samples = av_rescale(duration, like->sample_rate, UNITS);
  if (samples <= 0 || samples > like->sample_rate) return S_OK;  // a second at most: no packet is longer
  AVFrame* silence = av_frame_alloc();
  if (!silence) return E_OUTOFMEMORY;
  silence->format = like->format;
  silence->sample_rate = like->sample_rate;
  silence->nb_samples = int(samples);
  HRESULT hr = S_OK;
  if (av_channel_layout_copy(&silence->ch_layout, &like->ch_layout) < 0 || av_frame_get_buffer(silence, 0) < 0)
    hr = E_OUTOFMEMORY;
  if (hr == S_OK) {
    av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                           AVSampleFormat(silence->format));
    silence->pts = silence->best_effort_timestamp = pts;
    hr = DeliverFrame(silence);
  }
  av_frame_free(&silence);
  return hr;
}

HRESULT AudioDecoder::DeliverFrame(AVFrame* frame) {
  auto* w = reinterpret_cast<const WAVEFORMATEX*>(m_pOutput->CurrentMediaType().Format());
  if (!w || frame->nb_samples <= 0) return S_OK;
  if (!lost_.empty()) {
    // Those before this frame go now; a decoder that holds frames back gives them later.
    std::vector<std::pair<int64_t, int64_t>> lost, later;
    const int64_t at = frame->best_effort_timestamp;
    for (const auto& l : lost_) (at == AV_NOPTS_VALUE || l.first < at ? lost : later).push_back(l);
    lost_.swap(later);
    if (frame->format == swrInFormat_ && frame->sample_rate == swrInRate_ &&
        av_channel_layout_compare(&frame->ch_layout, &swrInLayout_) == 0)
      for (const auto& [pts, duration] : lost) {
        HRESULT hr = DeliverSilence(frame, pts, duration);
        if (hr != S_OK) return hr;
      }
    else
      lost_.clear();
  }
  if (frame->ch_layout.nb_channels != w->nChannels || frame->sample_rate != int(w->nSamplesPerSec)) {
    // The rate or channel count changed mid-stream: the new format goes downstream, or the
    // stream stops. DVD packs tell their format only with the stream: when the peer keeps to
    // the format it connected with, the samples are converted to it.
    if (frame->ch_layout.nb_channels <= 0 || frame->ch_layout.nb_channels > 0xFFFF || frame->sample_rate <= 0)
      return Abort(VFW_E_INVALIDMEDIATYPE);
    const bool tried = packed_ && frame->ch_layout.nb_channels == swrInLayout_.nb_channels &&
                       frame->sample_rate == swrInRate_ && swrOutChannels_ == w->nChannels;
    CMediaType mt;
    HRESULT hr = tried ? VFW_E_TYPE_NOT_ACCEPTED : PcmType(frame->ch_layout.nb_channels, frame->sample_rate, &mt);
    if (SUCCEEDED(hr)) hr = ChangeOutputType(mt, 0);
    if (FAILED(hr) && !(packed_ && hr == VFW_E_TYPE_NOT_ACCEPTED)) return Abort(hr);
    w = reinterpret_cast<const WAVEFORMATEX*>(m_pOutput->CurrentMediaType().Format());
  }
  const int outRate = int(w->nSamplesPerSec), outChannels = w->nChannels;
  if (!swr_ || swrInFormat_ != frame->format || swrInRate_ != frame->sample_rate ||
      av_channel_layout_compare(&swrInLayout_, &frame->ch_layout) != 0 || swrOutRate_ != outRate ||
      swrOutChannels_ != outChannels) {
    swr_free(&swr_);
    av_channel_layout_uninit(&swrInLayout_);
    av_channel_layout_copy(&swrInLayout_, &frame->ch_layout);
    AVChannelLayout outLayout{};
    if (outChannels == frame->ch_layout.nb_channels)
      av_channel_layout_copy(&outLayout, &frame->ch_layout);
    else
      av_channel_layout_default(&outLayout, outChannels);
    int rc = swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, outRate, &frame->ch_layout,
                                 AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (rc < 0 || swr_init(swr_) < 0) {
      swr_free(&swr_);
      return E_FAIL;
    }
    swrInFormat_ = frame->format;
    swrInRate_ = frame->sample_rate;
    swrOutRate_ = outRate;
    swrOutChannels_ = outChannels;
  }
  const int room = swr_get_out_samples(swr_, frame->nb_samples);
  if (room <= 0) return S_OK;
  size_t bytes = size_t(room) * w->nBlockAlign;
  if (pcm_.size() < bytes) pcm_.resize(bytes);
  uint8_t* outPlanes[1] = {pcm_.data()};
  int got = swr_convert(swr_, outPlanes, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  if (got <= 0) return S_OK;
  bytes = size_t(got) * w->nBlockAlign;
  int64_t ts = frame->best_effort_timestamp;
  // A frame without a time follows the frames before it: a DVD packet times only the first frame
  // that starts in it. So does one timed within a frame of where they end: MPEG program streams
  // time some packets by the frame beside them, which would leave a gap and an overlap.
  if (frame->sample_rate != audioRate_) audioTime_ = AV_NOPTS_VALUE;
  int64_t next = AV_NOPTS_VALUE, length = int64_t(frame->nb_samples) * UNITS / frame->sample_rate;
  if (audioTime_ != AV_NOPTS_VALUE) {
    next = audioTime_ + audioSamples_ * UNITS / frame->sample_rate;
    // Sample times run at the segment's rate.
    const double rate = m_pInput->CurrentRate();
    if (rate > 0 && rate != 1.0) {
      next = audioTime_ + REFERENCE_TIME(double(next - audioTime_) / rate);
      length = REFERENCE_TIME(double(length) / rate);
    }
  }
  if (ts != AV_NOPTS_VALUE && (next == AV_NOPTS_VALUE || ts - next > length || next - ts > length)) {
    audioTime_ = ts;
    audioSamples_ = 0;
  } else {
    ts = next;
  }
  audioSamples_ += frame->nb_samples;
  audioRate_ = frame->sample_rate;
  size_t done = 0;
  if (ts != AV_NOPTS_VALUE && ts < 0) {
    // Samples before the start of the segment (encoder priming, pre-roll after a seek) are
    // not played: leave them out.
    int64_t skip = (-ts * int64_t(w->nSamplesPerSec) + UNITS / 2) / UNITS;
    if (skip >= got) return S_OK;
    done = size_t(skip) * w->nBlockAlign;
  }
  while (done < bytes) {
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* p = nullptr;
    out->GetPointer(&p);
    size_t room = size_t(out->GetSize()) - size_t(out->GetSize()) % w->nBlockAlign;
    size_t n = std::min(room, bytes - done);
    if (n == 0) {
      out->Release();
      return VFW_E_BUFFER_OVERFLOW;
    }
    std::memcpy(p, pcm_.data() + done, n);
    out->SetActualDataLength(LONG(n));
    if (ts != AV_NOPTS_VALUE) {
      REFERENCE_TIME start = ts + REFERENCE_TIME(done / w->nBlockAlign) * UNITS / w->nSamplesPerSec;
      REFERENCE_TIME stop = ts + REFERENCE_TIME((done + n) / w->nBlockAlign) * UNITS / w->nSamplesPerSec;
      out->SetTime(&start, &stop);
    } else {
      out->SetTime(nullptr, nullptr);
    }
    out->SetSyncPoint(TRUE);
    out->SetDiscontinuity(discontinuity_ ? TRUE : FALSE);
    out->SetPreroll(FALSE);
    MarkTypeChange(out);
    discontinuity_ = false;
    hr = m_pOutput->Deliver(out);
    out->Release();
    if (hr != S_OK) return hr;
    done += n;
  }
  return S_OK;
}

}  // namespace zrff
