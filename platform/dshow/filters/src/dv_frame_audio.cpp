// The sound of one DV frame through libavformat's DV reader over the frame's bytes.
#include "dv_frame_audio.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

namespace zrff {
namespace {

// The read position over the caller's bytes, which are not copied. Both callbacks keep pos at or
// below size, so size - pos cannot wrap.
struct Memory {
  const BYTE* data;
  size_t size, pos;
};

int ReadPacket(void* opaque, uint8_t* buf, int want) {
  auto* m = static_cast<Memory*>(opaque);
  // Short reads are normal: a 5000-byte frame asked for in 4096s gives 4096, then 904, then
  // AVERROR_EOF.
  size_t n = std::min(size_t(want), m->size - m->pos);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buf, m->data + m->pos, n);
  m->pos += n;
  return int(n);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<Memory*>(opaque);
  // A query for the length, which must leave pos where it is.
  if (whence == AVSEEK_SIZE) return int64_t(m->size);
  int64_t base = whence == SEEK_CUR ? int64_t(m->pos) : whence == SEEK_END ? int64_t(m->size) : 0;
  int64_t at = base + offset;
  // Landing exactly on size is allowed; the next read then reports the end.
  if (at < 0 || at > int64_t(m->size)) return -1;
  m->pos = size_t(at);
  return at;
}

}  // namespace

bool ReadDvFrameAudio(const BYTE* frame, size_t size, std::vector<BYTE>& pcm) {
  if (!frame || !size) return false;
  Memory m{frame, size, 0};
  const size_t kBuffer = 4096;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  if (!buffer) return false;
  AVIOContext* io = avio_alloc_context(buffer, int(kBuffer), 0, &m, &ReadPacket, nullptr, &Seek);
  if (!io) {
    av_free(buffer);
    return false;
  }
  AVFormatContext* fc = avformat_alloc_context();
  bool ok = false;
  if (fc) {
    fc->pb = io;
    // Keeps avformat_close_input from closing io, which is released below on every path.
    fc->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure the context is freed by the call.
    if (avformat_open_input(&fc, nullptr, av_find_input_format("dv"), nullptr) == 0) {
      AVPacket* packet = av_packet_alloc();
      while (packet && av_read_frame(fc, packet) >= 0) {
        AVStream* st = packet->stream_index >= 0 && unsigned(packet->stream_index) < fc->nb_streams
                           ? fc->streams[packet->stream_index]
                           : nullptr;
        if (st && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && packet->data && packet->size > 0) {
          // Packets of all audio streams are appended in reading order, after whatever pcm already
          // held.
          pcm.insert(pcm.end(), packet->data, packet->data + packet->size);
          ok = true;
        }
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
      avformat_close_input(&fc);
    }
  }
  // Freed through io, since libavformat may have replaced the buffer allocated above;
  // avio_context_free does not release it.
  av_freep(&io->buffer);
  avio_context_free(&io);
  return ok;
}

}  // namespace zrff
