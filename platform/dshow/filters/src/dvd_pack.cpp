// Program-stream packs of a DVD: the pack header, then PES packets, each length checked against
// the bytes left.
#include "dvd_pack.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zrdvd {
namespace {

int64_t ReadPts(const uint8_t* p) {
  return (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14) |
         (int64_t(p[3]) << 7) | (int64_t(p[4]) >> 1);
}

bool StartCode(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

// Whether a frame the parser gave out starts with its codec's sync: what comes before the first
// sync after a jump (the tail of a frame) is given out as a frame too, and is no access unit.
bool StartsUnit(int codec, const uint8_t* p, size_t n) {
  switch (codec) {
    case AV_CODEC_ID_AC3: return n >= 2 && p[0] == 0x0B && p[1] == 0x77;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3: return n >= 2 && p[0] == 0xFF && (p[1] & 0xE0) == 0xE0;
    case AV_CODEC_ID_DTS: return n >= 4 && p[0] == 0x7F && p[1] == 0xFE && p[2] == 0x80 && p[3] == 0x01;
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return n >= 3 && StartCode(p);
    default: return true;
  }
}

// Where the first MPEG audio frame header in the bytes is: a sync with a valid layer, bit rate
// and sampling rate, followed by another one where the frame ends when it ends in the bytes;
// -1 for none.
int64_t FindMpegAudioFrame(const uint8_t* p, size_t n) {
  static const int kKbits[2][3][16] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
  static const int kRates[3] = {44100, 48000, 32000};
  // The frame's length in bytes, 0 when the four bytes are no header.
  auto length = [&](const uint8_t* h) -> size_t {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || (h[1] & 0x18) == 0x08) return 0;
    const int layer = 4 - ((h[1] >> 1) & 3), rateIndex = (h[2] >> 2) & 3, bitIndex = h[2] >> 4;
    if (layer == 4 || rateIndex == 3 || bitIndex == 0 || bitIndex == 15) return 0;
    const bool mpeg1 = h[1] & 0x08;
    const int shift = mpeg1 ? 0 : (h[1] & 0x10) ? 1 : 2;
    const int rate = kRates[rateIndex] >> shift;
    const int kbits = kKbits[mpeg1 ? 0 : 1][layer - 1][bitIndex];
    const int padding = (h[2] >> 1) & 1;
    if (layer == 1) return size_t((12 * kbits * 1000 / rate + padding) * 4);
    return size_t((layer == 3 && !mpeg1 ? 72 : 144) * kbits * 1000 / rate + padding);
  };
  for (size_t i = 0; i + 4 <= n; ++i) {
    const size_t l = length(p + i);
    if (!l) continue;
    if (i + l + 4 <= n && !length(p + i + l)) continue;
    return int64_t(i);
  }
  return -1;
}

}  // namespace

bool PackClock(const uint8_t* pack, size_t size, int64_t* scr) {
  if (size < 14 || !StartCode(pack) || pack[3] != 0xBA || (pack[4] & 0xC0) != 0x40) return false;
  const uint8_t* b = pack + 4;
  *scr = (int64_t(b[0] & 0x38) << 27) | (int64_t(b[0] & 0x03) << 28) | (int64_t(b[1]) << 20) |
         (int64_t(b[2] & 0xF8) << 12) | (int64_t(b[2] & 0x03) << 13) | (int64_t(b[3]) << 5) | (b[4] >> 3);
  return true;
}

bool ParsePack(const uint8_t* pack, size_t size, std::vector<PackPayload>* out) {
  if (size < 12 || !StartCode(pack) || pack[3] != 0xBA) return false;
  size_t at;
  if ((pack[4] & 0xC0) == 0x40) {
    if (size < 14) return false;
    at = 14 + (pack[13] & 7);
  } else if ((pack[4] & 0xF0) == 0x20) {
    at = 12;  // MPEG-1 pack header
  } else {
    return false;
  }
  while (at + 6 <= size) {
    const uint8_t* p = pack + at;
    if (!StartCode(p)) return false;
    uint8_t id = p[3];
    if (id == 0xB9) return true;  // program end
    size_t length = (size_t(p[4]) << 8) | p[5];
    if (length > size - at - 6) return false;
    size_t next = at + 6 + length;
    bool video = id >= 0xE0 && id <= 0xEF;
    bool mpegAudio = id >= 0xC0 && id <= 0xDF;
    if (!video && !mpegAudio && id != 0xBD) {  // padding, navigation, system header, others
      at = next;
      continue;
    }
    // MPEG-2 PES header: flags, header length, PTS when flagged.
    const uint8_t* body = p + 6;
    if (length < 3 || (body[0] & 0xC0) != 0x80) return false;
    size_t header = 3 + size_t(body[2]);
    if (header > length) return false;
    PackPayload payload;
    if (body[1] & 0x80) {
      if (body[2] < 5) return false;
      payload.hasPts = true;
      payload.pts = ReadPts(body + 3);
    }
    const uint8_t* data = body + header;
    size_t n = length - header;
    if (video) {
      payload.kind = PackStream::Video;
      payload.index = id - 0xE0;
    } else if (mpegAudio) {
      payload.kind = PackStream::Mpeg;
      payload.index = id - 0xC0;
      if (payload.hasPts) payload.unit = FindMpegAudioFrame(data, n);
    } else {
      if (n < 1) return false;
      uint8_t sub = data[0];
      size_t skip = 4;  // stream byte, frame count, first access unit
      if (sub >= 0x20 && sub <= 0x3F) {
        payload.kind = PackStream::Subpicture;
        payload.index = sub & 0x1F;
        skip = 1;
      } else if (sub >= 0x80 && sub <= 0x87) {
        payload.kind = PackStream::Ac3;
        payload.index = sub & 7;
      } else if (sub >= 0x88 && sub <= 0x8F) {
        payload.kind = PackStream::Dts;
        payload.index = sub & 7;
      } else if (sub >= 0xA0 && sub <= 0xA7) {
        payload.kind = PackStream::Lpcm;
        payload.index = sub & 7;
      } else {
        at = next;
        continue;
      }
      if (n < skip) return false;
      // The first access unit pointer counts from its own last byte.
      if (skip == 4 && payload.kind != PackStream::Lpcm && data[1] > 0) {
        const size_t pointer = (size_t(data[2]) << 8) | data[3];
        if (pointer >= 1 && pointer - 1 < n - skip) payload.unit = int64_t(pointer - 1);
      }
      data += skip;
      n -= skip;
    }
    payload.data = data;
    payload.size = n;
    if (n) out->push_back(payload);
    at = next;
  }
  return true;
}

bool FindSequenceSize(const uint8_t* data, size_t size, int* width, int* height) {
  for (size_t i = 0; i + 7 <= size; ++i) {
    if (!StartCode(data + i) || data[i + 3] != 0xB3) continue;
    int w = (data[i + 4] << 4) | (data[i + 5] >> 4);
    int h = ((data[i + 5] & 0x0F) << 8) | data[i + 6];
    if (w > 0 && h > 0) {
      *width = w;
      *height = h;
      return true;
    }
  }
  return false;
}

int CodecOfStream(PackStream kind) {
  switch (kind) {
    case PackStream::Video: return AV_CODEC_ID_MPEG2VIDEO;
    case PackStream::Ac3: return AV_CODEC_ID_AC3;
    case PackStream::Mpeg: return AV_CODEC_ID_MP2;
    case PackStream::Lpcm: return AV_CODEC_ID_PCM_DVD;
    case PackStream::Dts: return AV_CODEC_ID_DTS;
    case PackStream::Subpicture: return AV_CODEC_ID_DVD_SUBTITLE;
  }
  return AV_CODEC_ID_NONE;
}

static_assert(FrameSplitter::kNoTime == AV_NOPTS_VALUE);

FrameSplitter::~FrameSplitter() { Reset(0); }

void FrameSplitter::Reset(int codec) {
  if (parser_) av_parser_close(parser_);
  parser_ = nullptr;
  avcodec_free_context(&context_);
  timed_.clear();
  fed_ = out_ = 0;
  codec_ = codec;
  if (!codec) return;
  parser_ = av_parser_init(codec);
  context_ = parser_ ? avcodec_alloc_context3(nullptr) : nullptr;
  if (!context_ && parser_) {
    av_parser_close(parser_);
    parser_ = nullptr;
  }
}

int64_t FrameSplitter::LastDuration90() const {
  if (!parser_ || !context_ || parser_->duration <= 0 || context_->sample_rate <= 0) return 0;
  return int64_t(parser_->duration) * 90000 / context_->sample_rate;
}

int32_t FrameSplitter::Feed(const uint8_t* data, size_t size, int64_t pts, const FrameFn& frame, int64_t unit) {
  if (!parser_) return data && size ? frame(data, size, pts) : 0;
  if (size > 0x7FFFFFFF - AV_INPUT_BUFFER_PADDING_SIZE) return 0;
  if (data && size) {
    padded_.assign(data, data + size);
    padded_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    data = padded_.data();
    if (pts != kNoTime) {
      // A decoder keeps a few frames: times of payloads no frame started in go.
      if (timed_.size() >= 64) timed_.pop_front();
      const bool exact = unit >= 0 && unit < int64_t(size);
      timed_.push_back({fed_ + (exact ? unit : 0), fed_ + int64_t(size), pts, exact});
    }
    fed_ += int64_t(size);
  }
  int left = data ? int(size) : 0;
  // A call with no bytes drains the parser's last frame.
  const bool drain = left == 0;
  while (left > 0 || drain) {
    uint8_t* out = nullptr;
    int outSize = 0;
    int used = av_parser_parse2(parser_, context_, &out, &outSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) return 0;
    data += used;
    left -= used;
    if (outSize > 0) {
      // The frames are the bytes fed, one after the other: this one starts where the last ended.
      const int64_t start = out_;
      out_ += outSize;
      // After a jump the parser may give out the tail of the frame before with the first whole
      // frame: the tail is left out.
      int64_t skip = 0;
      if (!timed_.empty() && timed_.front().exact && timed_.front().start > start &&
          timed_.front().start < out_ && !StartsUnit(codec_, out, size_t(outSize)) &&
          StartsUnit(codec_, out + (timed_.front().start - start), size_t(out_ - timed_.front().start)))
        skip = timed_.front().start - start;
      // A time whose frame was not given out on its own goes.
      while (!timed_.empty() &&
             (timed_.front().end <= start + skip || (timed_.front().exact && timed_.front().start < start + skip)))
        timed_.pop_front();
      int64_t t = kNoTime;
      if (!timed_.empty() && timed_.front().start <= start + skip &&
          StartsUnit(codec_, out + skip, size_t(outSize - skip)) &&
          (!timed_.front().exact || timed_.front().start == start + skip)) {
        t = timed_.front().pts;
        timed_.pop_front();
      }
      int32_t rc = frame(out + skip, size_t(outSize - skip), t);
      if (rc != 0) return rc;
    }
    if (drain || (used == 0 && outSize == 0)) break;
  }
  return 0;
}

}  // namespace zrdvd
