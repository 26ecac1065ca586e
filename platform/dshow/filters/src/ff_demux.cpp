// Demuxing through FFmpeg over an IAsyncReader.
#include "ff_demux.h"

#include "ff_mediatype.h"

#include <vfwmsgs.h>

#include <algorithm>
#include <cstring>

namespace zrff {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
// Packets kept at most from the key frame a seek looks for on (or read from where the seek
// lands to it), and their bytes.
constexpr size_t kMaxPending = 10000;
constexpr size_t kMaxPendingBytes = 64 << 20;
// A jump ahead in a sound stream's times beyond this (AV_TIME_BASE units) is lost data.
constexpr int64_t kMostAudioGap = AV_TIME_BASE / 2;

// The containers the splitter serves (FFmpeg's short names).
const char* const kAllowed[] = {"mov,mp4,m4a,3gp,3g2,mj2", "avi", "mpeg", "mpegts", "asf", "wav", "mp3", "flv", "ogg",
                                "dv", "mpegvideo", "h264"};

bool Allowed(const char* name) {
  for (const char* a : kAllowed)
    if (std::strcmp(name, a) == 0) return true;
  return false;
}

}  // namespace

Demuxer::~Demuxer() { Close(); }

void Demuxer::Close() {
  ClearPending();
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
  damage_ = S_OK;
  damageAt_ = 0;
  if (!pending_.empty()) {
    AVPacket* p = pending_.front();
    pending_.pop_front();
    av_packet_move_ref(pkt, p);
    av_packet_free(&p);
    CheckPacket(pkt);
    return S_OK;
  }
  int err = av_read_frame(fmt_, pkt);
  if (err >= 0) {
    CheckPacket(pkt);
    return S_OK;
  }
  if (FAILED(readError_)) return readError_;
  if (err == AVERROR_EOF || avio_feof(fmt_->pb)) {
    CheckEnd();
    return S_FALSE;
  }
  return VFW_E_INVALID_FILE_FORMAT;
}

bool Demuxer::IsMov() const { return std::strcmp(fmt_->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") == 0; }

void Demuxer::CheckPacket(const AVPacket* pkt) {
  if (pkt->stream_index < 0 || unsigned(pkt->stream_index) >= fmt_->nb_streams) return;
  const AVStream* st = fmt_->streams[pkt->stream_index];
  // Fewer bytes than the container gives the packet: the data ends in it when it is at the end
  // (or the index lists it), else it is damaged.
  if (pkt->flags & AV_PKT_FLAG_CORRUPT) {
    const bool cut = IsMov() || avio_feof(fmt_->pb) || (pkt->pos >= 0 && pkt->pos + pkt->size >= length_);
    damage_ = cut ? VFW_E_FILE_TOO_SHORT : VFW_E_INVALID_FILE_FORMAT;
    damageAt_ = cut ? length_ : pkt->pos;
    return;
  }
  const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (ts != AV_NOPTS_VALUE) {
    const int64_t end = av_rescale_q(ts + std::max<int64_t>(pkt->duration, 0), st->time_base, AV_TIME_BASE_Q);
    reachedEnd_ = reachedEnd_ == AV_NOPTS_VALUE ? end : std::max(reachedEnd_, end);
    // Sound runs on without a break: a jump ahead in it is data the demuxer skipped over.
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      if (audioNext_.size() < fmt_->nb_streams) audioNext_.resize(fmt_->nb_streams, AV_NOPTS_VALUE);
      int64_t& next = audioNext_[size_t(pkt->stream_index)];
      const int64_t at = av_rescale_q(ts, st->time_base, AV_TIME_BASE_Q);
      if (next != AV_NOPTS_VALUE && at - next > kMostAudioGap) {
        damage_ = VFW_E_INVALID_FILE_FORMAT;
        damageAt_ = pkt->pos;
      }
      if (pkt->duration > 0) next = std::max(next == AV_NOPTS_VALUE ? end : next, end);
    }
  }
  if (!IsMov()) return;
  // H.264 as MP4 holds it: NAL units each after its length, filling the packet exactly.
  const AVCodecParameters* par = fmt_->streams[pkt->stream_index]->codecpar;
  if (par->codec_id != AV_CODEC_ID_H264 || par->extradata_size < 7 || par->extradata[0] != 1) return;
  const int lengthSize = (par->extradata[4] & 3) + 1;
  if (lengthSize == 3) return;
  const uint8_t* p = pkt->data;
  int64_t left = pkt->size;
  bool sound = true;
  while (left > 0) {
    if (left < lengthSize) {
      sound = false;
      break;
    }
    uint32_t n = 0;
    for (int i = 0; i < lengthSize; ++i) n = n << 8 | p[i];
    p += lengthSize;
    left -= lengthSize;
    // A unit's header starts with a zero bit.
    if (n > uint64_t(left) || (n > 0 && (p[0] & 0x80))) {
      sound = false;
      break;
    }
    p += n;
    left -= n;
  }
  if (!sound) {
    damage_ = VFW_E_INVALID_FILE_FORMAT;
    damageAt_ = pkt->pos;
  }
}

void Demuxer::CheckEnd() {
  if (!IsMov()) {
    // A transport stream that ends inside a packet was cut.
    if (FormatName() == "mpegts" && length_ % 188 != 0 && length_ % 192 != 0 && length_ % 204 != 0) {
      damage_ = VFW_E_FILE_TOO_SHORT;
      damageAt_ = length_;
      return;
    }
    // The container's header gives a duration the packets fall well short of: the file was cut.
    if (fmt_->duration_estimation_method != AVFMT_DURATION_FROM_STREAM || fmt_->duration <= 0 ||
        reachedEnd_ == AV_NOPTS_VALUE)
      return;
    const int64_t start = fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0;
    const int64_t shortBy = fmt_->duration - (reachedEnd_ - start);
    if (shortBy > std::max<int64_t>(AV_TIME_BASE, fmt_->duration / 10)) {
      damage_ = VFW_E_FILE_TOO_SHORT;
      damageAt_ = length_;
    }
    return;
  }
  // The index lists samples beyond the data: the file was cut.
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    AVStream* st = fmt_->streams[i];
    const int count = avformat_index_get_entries_count(st);
    const AVIndexEntry* last = count > 0 ? avformat_index_get_entry(st, count - 1) : nullptr;
    if (last && last->pos + last->size > length_) {
      damage_ = VFW_E_FILE_TOO_SHORT;
      damageAt_ = length_;
      return;
    }
  }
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

bool Demuxer::SeeksByBytes() const {
  std::string name = FormatName();
  return name == "mpeg" || name == "mpegts";
}

int Demuxer::Rewind() {
  if (SeeksByBytes() &&
      avformat_seek_file(fmt_, -1, dataStart_, dataStart_, dataStart_, AVSEEK_FLAG_BYTE) >= 0)
    return 0;
  int64_t start = fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0;
  return SeekStream(start, start);
}

int Demuxer::VideoStream() const {
  auto usable = [&](int i) {
    const AVStream* st = fmt_->streams[i];
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->discard < AVDISCARD_ALL &&
           !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
  };
  int best = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (best >= 0 && usable(best)) return best;
  for (unsigned i = 0; i < fmt_->nb_streams; ++i)
    if (usable(int(i))) return int(i);
  return -1;
}

void Demuxer::ClearPending() {
  for (AVPacket* p : pending_) av_packet_free(&p);
  pending_.clear();
}

bool Demuxer::Aborted() const { return abort_ && abort_->load(); }

HRESULT Demuxer::FindKeyFrame(int video, REFERENCE_TIME t, bool bytes, KeyFrame* key) {
  HRESULT hr = S_FALSE;
  // By bytes, what is kept starts at the key frame; by index, where the seek landed (the other
  // streams start there, as a seek to the key frame would start them), as long as the first key
  // frame read is the one sought.
  bool keeping = !bytes;
  size_t keptBytes = 0;
  // Frames that start inside a PES packet have no position of their own: the one before does.
  int64_t lastPos = avio_tell(fmt_->pb);
  const REFERENCE_TIME by = t + kFrameSlack;
  for (;;) {
    if (Aborted()) break;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return E_OUTOFMEMORY;
    if (av_read_frame(fmt_, pkt) < 0) {
      av_packet_free(&pkt);
      break;
    }
    bool past = false, drop = false;
    if (pkt->stream_index == video) {
      REFERENCE_TIME shown = SampleTime(video, pkt->pts);
      REFERENCE_TIME decoded = SampleTime(video, pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts);
      // Decoded after t: so is every packet after it, and a key frame shown by t is decoded by t.
      // A key frame within the slack after t is the picture sought by frame: it starts there,
      // where the one before would cost decoding a whole group of pictures.
      past = decoded != AV_NOPTS_VALUE && decoded > by;
      // Only a key frame with a time of its own: FFmpeg guesses the others' from the frames
      // before, differently after each seek.
      if (!past && (pkt->flags & AV_PKT_FLAG_KEY) && shown != AV_NOPTS_VALUE && shown <= by) {
        *key = KeyFrame{pkt->dts, pkt->pts, pkt->pos >= 0 ? pkt->pos : lastPos};
        if (bytes || hr == S_OK) {
          // A later key frame: by index, the packets before it are of no use.
          ClearPending();
          keeping = bytes;
          keptBytes = 0;
        }
        hr = S_OK;
      }
      // Video before the first key frame cannot be decoded.
      drop = hr != S_OK;
      if (pkt->pos >= 0) lastPos = pkt->pos;
    }
    if (drop) {
      av_packet_free(&pkt);
    } else if (keeping && pending_.size() < kMaxPending && keptBytes + size_t(pkt->size) <= kMaxPendingBytes) {
      keptBytes += size_t(pkt->size);
      pending_.push_back(pkt);
    } else {
      if (keeping) ClearPending();  // too much to keep: SeekToKeyFrame reads it again
      keeping = false;
      av_packet_free(&pkt);
    }
    if (past) break;
  }
  if (hr != S_OK || !keeping) ClearPending();
  if (FAILED(readError_)) return readError_;
  return Aborted() ? E_ABORT : hr;
}

HRESULT Demuxer::SeekToKeyFrame(int video, const KeyFrame& key) {
  const bool bytes = SeeksByBytes();
  int err;
  if (bytes && key.from >= 0)
    err = avformat_seek_file(fmt_, -1, key.from, key.from, key.from, AVSEEK_FLAG_BYTE);
  else
    err = av_seek_frame(fmt_, video, key.dts != AV_NOPTS_VALUE ? key.dts : key.pts, AVSEEK_FLAG_BACKWARD);
  if (err < 0) return S_FALSE;
  // A seek by index may land on an earlier key frame (an index with an entry a second), one by
  // bytes on frames before it: read on to this one. Its times name it (several frames may share
  // a file position); read again from a byte position, a frame inside a PES packet may come
  // without them, and gets them back.
  auto same = [&](const AVPacket* p) {
    if (!(p->flags & AV_PKT_FLAG_KEY)) return false;
    if (bytes && p->pts == AV_NOPTS_VALUE) return true;
    return key.pts != AV_NOPTS_VALUE ? p->pts == key.pts : p->dts == key.dts;
  };
  for (size_t n = 0; n < kMaxPending && !Aborted(); ++n) {
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return E_OUTOFMEMORY;
    if (av_read_frame(fmt_, pkt) < 0) {
      av_packet_free(&pkt);
      break;
    }
    if (pkt->stream_index != video || same(pkt)) {
      bool found = pkt->stream_index == video;
      if (found) {
        pkt->pts = key.pts;
        pkt->dts = key.dts;
      }
      pending_.push_back(pkt);
      if (found) return S_OK;
    } else {
      av_packet_free(&pkt);  // video before the key frame
    }
  }
  ClearPending();
  if (FAILED(readError_)) return readError_;
  return Aborted() ? E_ABORT : S_FALSE;
}

HRESULT Demuxer::Seek(REFERENCE_TIME t) {
  if (!fmt_) return VFW_E_NOT_CONNECTED;
  // Beyond any stream (a thousand years), and far from overflowing with the start offset.
  t = std::clamp<REFERENCE_TIME>(t, 0, REFERENCE_TIME(UNITS) * 3600 * 24 * 365 * 1000);
  readError_ = S_OK;
  // Nothing read yet: the demuxer stands at the start already.
  if (fresh_ && t == 0) return S_OK;
  fresh_ = false;
  ClearPending();
  reachedEnd_ = AV_NOPTS_VALUE;
  audioNext_.clear();
  const int64_t start = fmt_->start_time != AV_NOPTS_VALUE ? fmt_->start_time : 0;
  int64_t at100ns = 0;
  if (__builtin_add_overflow(t, startOffset_, &at100ns)) at100ns = startOffset_ < 0 ? INT64_MIN : INT64_MAX;
  const int64_t ts = av_rescale_q(at100ns, AVRational{1, UNITS}, AV_TIME_BASE_Q);
  // How far t is from the start (0 when at or before it).
  const uint64_t span = ts > start ? uint64_t(ts) - uint64_t(start) : 0;
  const int video = VideoStream();
  if (video < 0) {
    // Every audio packet starts a frame of its own.
    int err = span == 0 ? Rewind() : SeekStream(ts, ts);
    if (FAILED(readError_)) return readError_;
    return err < 0 ? E_FAIL : S_OK;
  }
  // Where a seek by timestamp lands is checked by reading on: the last key frame at or before
  // t must be found between there and t, or the seek goes further back. Where FFmpeg seeks by
  // bytes, what is read from that key frame on is kept (read again, frames inside PES packets
  // would lose their times); where it seeks by index, what is read from where it landed is kept
  // when that key frame is the first one there (read once, not twice), else the seek is made
  // again to the key frame, and the other streams start at its time.
  const bool bytes = SeeksByBytes();
  const int64_t slack = av_rescale_q(kFrameSlack, AVRational{1, UNITS}, AV_TIME_BASE_Q);
  KeyFrame key;
  HRESULT found = S_FALSE;
  for (uint64_t back = 0;; back = back >= span / 2 ? span : back ? back * 2 : AV_TIME_BASE) {
    if (Aborted()) return E_ABORT;
    bool atStart = back >= span;
    // First to the last key frame by the slack after t (FindKeyFrame takes one there): a seek to
    // t itself would land a whole group of pictures before one just after t.
    int64_t at = atStart ? start : back ? int64_t(uint64_t(ts) - back) : ts + slack;
    int err = atStart ? Rewind() : SeekStream(at, at);
    if (FAILED(readError_)) return readError_;
    if (err >= 0) {
      found = FindKeyFrame(video, t, bytes, &key);
      if (FAILED(found)) return found;
    }
    if (found == S_OK || atStart) break;
  }
  if (found == S_OK && !pending_.empty()) return S_OK;
  HRESULT hr = found == S_OK ? SeekToKeyFrame(video, key) : S_FALSE;
  if (FAILED(hr)) return hr;
  if (hr == S_OK) return S_OK;
  // No key frame at or before t: from the first packet. A key frame that could not be reached
  // again: where FFmpeg's seek lands.
  int err = found == S_OK ? SeekStream(ts, ts) : Rewind();
  if (FAILED(readError_)) return readError_;
  return err < 0 ? E_FAIL : S_OK;
}

int64_t Demuxer::SampleTime(int stream, int64_t ts) const {
  if (ts == AV_NOPTS_VALUE || !fmt_ || stream < 0 || unsigned(stream) >= fmt_->nb_streams) return AV_NOPTS_VALUE;
  int64_t t = ToRefTime(ts, fmt_->streams[stream]->time_base), out = 0;
  // Timestamps of a damaged file may lie anywhere.
  if (t == AV_NOPTS_VALUE || __builtin_sub_overflow(t, startOffset_, &out) || out == AV_NOPTS_VALUE)
    return AV_NOPTS_VALUE;
  return out;
}

}  // namespace zrff
