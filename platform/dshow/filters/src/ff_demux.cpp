// Demuxing through FFmpeg over an IAsyncReader.
#include "ff_demux.h"

#include "ff_mediatype.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

namespace zrff {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

// The containers the splitter serves (FFmpeg's short names).
const char* const kAllowed[] = {"mov,mp4,m4a,3gp,3g2,mj2", "avi", "mpeg", "mpegts", "asf", "wav", "mp3", "flv"};

bool Allowed(const char* name) {
  for (const char* a : kAllowed)
    if (std::strcmp(name, a) == 0) return true;
  return false;
}

}  // namespace

Demuxer::~Demuxer() { Close(); }

void Demuxer::Close() {
  if (fmt_) avformat_close_input(&fmt_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (reader_) {
    reader_->Release();
    reader_ = nullptr;
  }
  pos_ = length_ = 0;
  readError_ = S_OK;
  startOffset_ = 0;
}

int Demuxer::ReadCb(void* opaque, uint8_t* buf, int size) {
  auto* self = static_cast<Demuxer*>(opaque);
  if (FAILED(self->readError_)) return AVERROR(EIO);
  LONGLONG total = 0, avail = 0;
  HRESULT hr = self->reader_->Length(&total, &avail);
  if (FAILED(hr)) {
    self->readError_ = hr;
    return AVERROR(EIO);
  }
  self->length_ = total;
  if (self->pos_ >= total) return AVERROR_EOF;
  int64_t n = total - self->pos_;
  if (n > size) n = size;
  hr = self->reader_->SyncRead(self->pos_, LONG(n), buf);
  if (hr != S_OK) {
    // S_FALSE: fewer bytes than asked although the length said otherwise.
    self->readError_ = FAILED(hr) ? hr : VFW_E_FILE_TOO_SHORT;
    return AVERROR(EIO);
  }
  self->pos_ += n;
  return int(n);
}

int Demuxer::InterruptCb(void* opaque) { return FAILED(static_cast<Demuxer*>(opaque)->readError_) ? 1 : 0; }

int64_t Demuxer::SeekCb(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<Demuxer*>(opaque);
  LONGLONG total = 0, avail = 0;
  if (FAILED(self->reader_->Length(&total, &avail))) return AVERROR(EIO);
  self->length_ = total;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return total;
    case SEEK_SET: break;
    case SEEK_CUR: offset += self->pos_; break;
    case SEEK_END: offset += total; break;
    default: return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  self->pos_ = offset;
  return offset;
}

HRESULT Demuxer::Open(IAsyncReader* reader) {
  if (!reader) return E_POINTER;
  Close();
  LONGLONG total = 0, avail = 0;
  HRESULT hr = reader->Length(&total, &avail);
  if (FAILED(hr)) return hr;
  if (total <= 0) return VFW_E_FILE_TOO_SHORT;
  reader_ = reader;
  reader_->AddRef();
  length_ = total;

  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) {
    Close();
    return E_OUTOFMEMORY;
  }
  io_ = avio_alloc_context(buffer, kIoBufferSize, 0, this, &Demuxer::ReadCb, nullptr, &Demuxer::SeekCb);
  if (!io_) {
    av_free(buffer);
    Close();
    return E_OUTOFMEMORY;
  }
  fmt_ = avformat_alloc_context();
  if (!fmt_) {
    Close();
    return E_OUTOFMEMORY;
  }
  fmt_->pb = io_;
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // A failed read ends FFmpeg's work at once (demuxers would otherwise resynchronise on).
  fmt_->interrupt_callback.callback = &Demuxer::InterruptCb;
  fmt_->interrupt_callback.opaque = this;
  int err = avformat_open_input(&fmt_, nullptr, nullptr, nullptr);
  if (err < 0) {
    // avformat_open_input frees the context on failure.
    fmt_ = nullptr;
    hr = FAILED(readError_) && readError_ != VFW_E_FILE_TOO_SHORT ? readError_ : VFW_E_INVALID_FILE_FORMAT;
    Close();
    return hr;
  }
  dataStart_ = avio_tell(fmt_->pb);
  fresh_ = true;
  if (!Allowed(fmt_->iformat->name)) {
    Close();
    return VFW_E_UNSUPPORTED_STREAM;
  }
  err = avformat_find_stream_info(fmt_, nullptr);
  if (err < 0 || fmt_->nb_streams == 0) {
    hr = FAILED(readError_) ? readError_ : VFW_E_INVALID_FILE_FORMAT;
    Close();
    return hr;
  }
  startOffset_ = fmt_->start_time != AV_NOPTS_VALUE ? ToRefTime(fmt_->start_time, AV_TIME_BASE_Q) : 0;
  return S_OK;
}

std::string Demuxer::FormatName() const { return fmt_ ? fmt_->iformat->name : ""; }

REFERENCE_TIME Demuxer::Duration() const {
  if (!fmt_ || fmt_->duration == AV_NOPTS_VALUE || fmt_->duration <= 0) return 0;
  return ToRefTime(fmt_->duration, AV_TIME_BASE_Q);
}

HRESULT Demuxer::ReadPacket(AVPacket* pkt) {
  if (!fmt_) return VFW_E_NOT_CONNECTED;
  av_packet_unref(pkt);
  fresh_ = false;
  int err = av_read_frame(fmt_, pkt);
  if (err >= 0) return S_OK;
  if (FAILED(readError_)) return readError_;
  if (err == AVERROR_EOF || avio_feof(fmt_->pb)) return S_FALSE;
  return VFW_E_INVALID_FILE_FORMAT;
}

int Demuxer::SeekStream(int64_t ts, int64_t maxTs) {
  int err = avformat_seek_file(fmt_, -1, INT64_MIN, ts, maxTs, 0);
  if (err < 0) err = av_seek_frame(fmt_, -1, ts, AVSEEK_FLAG_BACKWARD);
  if (err < 0) {
    // Containers that cannot seek: start again where the packets begin.
    int64_t at = avio_seek(fmt_->pb, dataStart_, SEEK_SET);
    avformat_flush(fmt_);
    err = at < 0 ? int(at) : 0;
  }
  return err;
}

HRESULT Demuxer::SeekToKeyFrame(REFERENCE_TIME t, int64_t ts) {
  int video = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return S_FALSE;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return E_OUTOFMEMORY;
  const int64_t second = AV_TIME_BASE;
  int64_t back = 0;
  HRESULT hr = S_FALSE;
  for (int tries = 0; tries < 8 && hr == S_FALSE; ++tries) {
    int64_t at = std::max<int64_t>(ts - back, fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0);
    if (SeekStream(at, at) < 0 || FAILED(readError_)) break;
    // The first video key frame from here (a GOP is rarely longer than a few hundred packets).
    int64_t keyPos = -1;
    REFERENCE_TIME keyTime = 0;
    for (int n = 0; n < 4096; ++n) {
      if (av_read_frame(fmt_, pkt) < 0) break;
      bool key = pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY) && pkt->pos >= 0;
      if (key) {
        int64_t stamp = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        keyTime = SampleTime(video, stamp);
        keyPos = pkt->pos;
      }
      av_packet_unref(pkt);
      if (key) break;
    }
    bool atStart = at <= (fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0);
    if (keyPos >= 0 && keyTime != AV_NOPTS_VALUE && (keyTime <= t || atStart)) {
      hr = avformat_seek_file(fmt_, -1, keyPos, keyPos, keyPos, AVSEEK_FLAG_BYTE) < 0 ? S_FALSE : S_OK;
      break;
    }
    if (atStart) break;
    back = back ? back * 2 : second / 2;
  }
  av_packet_free(&pkt);
  return hr;
}

HRESULT Demuxer::Seek(REFERENCE_TIME t) {
  if (!fmt_) return VFW_E_NOT_CONNECTED;
  if (t < 0) t = 0;
  int64_t ts = av_rescale_q(t + startOffset_, AVRational{1, UNITS}, AV_TIME_BASE_Q);
  readError_ = S_OK;
  // Nothing read yet: the demuxer stands at the start already.
  if (fresh_ && t == 0) return S_OK;
  fresh_ = false;
  // MPEG program and transport streams seek by timestamp, landing anywhere in a group of
  // pictures: find the key frame before by reading.
  std::string name = FormatName();
  if (name == "mpeg" || name == "mpegts") {
    HRESULT hr = SeekToKeyFrame(t, ts);
    if (FAILED(readError_)) return readError_;
    if (hr == S_OK) return S_OK;
  }
  int err = SeekStream(ts, ts);
  if (FAILED(readError_)) return readError_;
  return err < 0 ? E_FAIL : S_OK;
}

int64_t Demuxer::SampleTime(int stream, int64_t ts) const {
  if (ts == AV_NOPTS_VALUE || !fmt_ || stream < 0 || unsigned(stream) >= fmt_->nb_streams) return AV_NOPTS_VALUE;
  return ToRefTime(ts, fmt_->streams[stream]->time_base) - startOffset_;
}

}  // namespace zrff
