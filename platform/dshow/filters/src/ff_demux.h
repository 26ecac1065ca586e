// An FFmpeg demuxer that reads its bytes from an IAsyncReader through a custom AVIOContext, so
// that it works on any asynchronous source.
#pragma once

#include <strmif.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zrff {

// A frame position becomes a media time this much (0.1 ms) before the frame's own time, so that a
// picture whose time came out a few units early (rounded from the container's base, or derived
// from its decode time) still starts there; a seek's key frame may lie as far after its target.
constexpr REFERENCE_TIME kFrameSlack = 1000;

class Demuxer {
 public:
  Demuxer() = default;
  ~Demuxer();
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  // Probes and opens the container behind the reader (held with a reference until Close).
  // Only the containers the splitter serves are accepted: MP4/MOV/3GP, AVI, MPEG-PS/TS, ASF,
  // WAV, MP3, FLV, Ogg, raw DV, MPEG-1/2 video and H.264 elementary streams.
  // VFW_E_FILE_TOO_SHORT for an empty source, VFW_E_UNSUPPORTED_STREAM for another container,
  // VFW_E_INVALID_FILE_FORMAT when nothing can be read from it.
  HRESULT Open(IAsyncReader* reader);
  void Close();
  bool IsOpen() const { return fmt_ != nullptr; }

  AVFormatContext* Context() const { return fmt_; }
  // The short name of the container ("mov,mp4,m4a,3gp,3g2,mj2", "avi", ...).
  std::string FormatName() const;
  // The stream time that becomes 0 in sample times (the container's first timestamp).
  REFERENCE_TIME StartOffset() const { return startOffset_; }
  // The duration in 100-ns units; 0 when unknown.
  REFERENCE_TIME Duration() const;

  // The next packet into pkt (unreferenced first). S_OK; S_FALSE at the end; an error when the
  // source fails (its code, or VFW_E_INVALID_FILE_FORMAT for data FFmpeg rejects).
  HRESULT ReadPacket(AVPacket* pkt);
  // Damage of the source that the last ReadPacket came upon, the source going on (S_OK: none):
  // VFW_E_FILE_TOO_SHORT when the data ended before what the index or header lists, or in a
  // packet (a cut file), VFW_E_INVALID_FILE_FORMAT for a packet whose bytes are not what its
  // stream holds (or cut short inside the file) and for sound the demuxer skipped over. `at` is
  // the byte position: where the data ends, or the damaged packet's.
  HRESULT Damage(int64_t* at) const {
    *at = damageAt_;
    return damage_;
  }
  // Seeks so that the next video packet is the last video key frame at or before t (a time in
  // sample terms), or the first key frame when none is; the other streams go on from about
  // there. E_ABORT when the abort flag ended it.
  HRESULT Seek(REFERENCE_TIME t);
  // A flag that, once set, ends reading and seeking at the next read (none: never).
  void SetAbortFlag(const std::atomic<bool>* flag) { abort_ = flag; }

  // Sample time of a timestamp of stream index (AV_NOPTS_VALUE when ts is).
  int64_t SampleTime(int stream, int64_t ts) const;

 private:
  // A video key frame as read: decode and presentation times (stream units), and a file
  // position at or before its first byte from which reading comes to it (-1: none known).
  struct KeyFrame {
    int64_t dts = AV_NOPTS_VALUE, pts = AV_NOPTS_VALUE, from = -1;
  };
  // MPEG program and transport streams: FFmpeg seeks them by timestamp to anywhere in a group
  // of pictures, and back to a key frame by byte position.
  bool SeeksByBytes() const;
  int SeekStream(int64_t ts, int64_t maxTs);
  // Back to the first packet.
  int Rewind();
  // Reads on from where a seek landed up to time t of the video stream: the last key frame at
  // or before t (or within kFrameSlack after it) there (S_FALSE when there is none). The packets
  // read are kept for ReadPacket, unless they are too many: by bytes from that key frame on, by
  // index from where the seek landed when that key frame is the first one read there.
  HRESULT FindKeyFrame(int video, REFERENCE_TIME t, bool bytes, KeyFrame* key);
  // Positions the demuxer on a key frame found by FindKeyFrame: the video packets before it
  // are dropped, the others read meanwhile are kept for ReadPacket.
  HRESULT SeekToKeyFrame(int video, const KeyFrame& key);
  void ClearPending();
  // The checks behind Damage, on a packet returned and at the end of the data.
  void CheckPacket(const AVPacket* pkt);
  void CheckEnd();
  bool IsMov() const;
  // The video stream whose key frames seeks look for; -1 when there is none.
  int VideoStream() const;
  bool Aborted() const;

  static int ReadCb(void* opaque, uint8_t* buf, int size);
  static int64_t SeekCb(void* opaque, int64_t offset, int whence);
  static int InterruptCb(void* opaque);

  IAsyncReader* reader_ = nullptr;
  AVFormatContext* fmt_ = nullptr;
  AVIOContext* io_ = nullptr;
  int64_t pos_ = 0;
  int64_t length_ = 0;
  HRESULT readError_ = S_OK;
  REFERENCE_TIME startOffset_ = 0;
  int64_t dataStart_ = 0;  // byte position of the first packet
  bool fresh_ = false;     // opened, nothing read or sought since
  const std::atomic<bool>* abort_ = nullptr;
  std::deque<AVPacket*> pending_;  // read while seeking, returned before reading on
  HRESULT damage_ = S_OK;
  int64_t damageAt_ = 0;
  // Since the open or the last seek: the latest packet end (AV_TIME_BASE units), and where each
  // sound stream's next packet should start.
  int64_t reachedEnd_ = AV_NOPTS_VALUE;
  std::vector<int64_t> audioNext_;
};

}  // namespace zrff
