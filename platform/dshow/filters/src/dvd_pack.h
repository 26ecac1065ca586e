// The elementary-stream payloads of one DVD pack: a 2048-byte MPEG-2 program-stream pack as the
// navigation library hands it out, split into its PES packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

struct AVCodecParserContext;
struct AVCodecContext;

namespace zrdvd {

enum class PackStream { Video, Ac3, Mpeg, Lpcm, Dts, Subpicture };

struct PackPayload {
  PackStream kind = PackStream::Video;
  int index = 0;        // audio or subpicture stream number on the disc (0-based)
  bool hasPts = false;
  int64_t pts = 0;      // 90 kHz
  const uint8_t* data = nullptr;
  size_t size = 0;
  // Where in `data` the first audio frame starts, when the packet tells it (the private
  // stream's first access unit pointer) or an MPEG audio header is found; -1 when not known.
  int64_t unit = -1;
};

// The payloads of the pack's audio, video and subpicture packets, in order. Navigation, padding
// and system-header packets are passed over. False at the first malformed header: the payloads
// before it stay in `out`. Audio payloads start after their private-stream header (AC-3 and DTS
// at the frame data, LPCM at its 3-byte audio header), subpicture payloads after the stream byte.
bool ParsePack(const uint8_t* pack, size_t size, std::vector<PackPayload>* out);

// The system clock reference of an MPEG-2 pack header (90 kHz; its 27 MHz extension dropped);
// false when the bytes do not start with one.
bool PackClock(const uint8_t* pack, size_t size, int64_t* scr);

// The picture size of the first MPEG video sequence header in the bytes; false when there is
// none whole.
bool FindSequenceSize(const uint8_t* data, size_t size, int* width, int* height);

// The FFmpeg codec of a pack stream (AVCodecID).
int CodecOfStream(PackStream kind);

// Whole frames of one elementary stream out of its pack payloads: FFmpeg's parser of the codec
// joins and splits them (MPEG video, AC-3, MPEG audio, DTS, subpicture units); a codec without
// a parser (LPCM) has each payload as one frame. A frame starting in a payload with a time
// gets that time; the other frames have none (the time of a payload belongs to the first frame
// that starts in it).
class FrameSplitter {
 public:
  FrameSplitter() = default;
  ~FrameSplitter();
  FrameSplitter(const FrameSplitter&) = delete;
  FrameSplitter& operator=(const FrameSplitter&) = delete;

  // Starts over for a codec (AVCodecID; 0 passes payloads through as they are).
  void Reset(int codec);
  // Forgets the partial frame (after a jump).
  void Restart() { Reset(codec_); }
  int Codec() const { return codec_; }

  // Takes a payload (`pts` 90 kHz, or `kNoTime`); null or empty drains the last frame. Calls
  // `frame` for every frame completed and stops at its first non-zero answer, which it returns.
  // With `unit` (where the payload's first frame starts) the time goes to the frame starting
  // there only.
  static constexpr int64_t kNoTime = INT64_MIN;
  using FrameFn = std::function<int32_t(const uint8_t* data, size_t size, int64_t pts)>;
  int32_t Feed(const uint8_t* data, size_t size, int64_t pts, const FrameFn& frame, int64_t unit = -1);
  // How long the last sound frame given out plays (90 kHz), as its parser read it; 0 when not known.
  int64_t LastDuration90() const;

 private:
  int codec_ = 0;
  AVCodecParserContext* parser_ = nullptr;
  AVCodecContext* context_ = nullptr;
  // The payload with the zeroed tail FFmpeg's parsers read past the end of their input.
  std::vector<uint8_t> padded_;
  // Where the timed payloads lie in the stream of bytes fed (their times are matched to the
  // frames here: the parser's own matching gives a frame the time of a payload it did not
  // start in when a payload completes more than one frame).
  struct Timed {
    int64_t start, end, pts;
    bool exact;  // start is where the frame starts, not only the payload
  };
  std::deque<Timed> timed_;
  int64_t fed_ = 0;  // bytes fed since the reset
  int64_t out_ = 0;  // bytes of the frames given out since the reset
};

}  // namespace zrdvd
