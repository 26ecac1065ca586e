// Durations of a track's frames as its codec gives them: the times of laced frames come from
// these, since a block carries the time of its first frame only.
#pragma once

#include <vorbis/codec.h>

#include <cstdint>
#include <vector>

#include "mkv_file.h"

namespace zmkv {

class CFrameDurations {
 public:
  CFrameDurations() = default;
  ~CFrameDurations();
  CFrameDurations(const CFrameDurations&) = delete;
  CFrameDurations& operator=(const CFrameDurations&) = delete;

  // The track and its CodecPrivate with the content encodings undone.
  void Init(const CMkvTrackEntry& track, const CMkvBytes& codecPrivate);
  // A new start of delivery: at the track's first frame, or after frames not read (a seek).
  void Reset(bool trackStart);
  // Whether the next frame's duration is a guess (a Vorbis frame after frames not read).
  bool NextIsGuessed() const { return m_Kind == Kind::kVorbis && m_PrevBlock == 0 && !m_TrackStart; }
  // The frame's duration in 100-ns units; -1 when the codec does not tell it. Frames must come
  // in stream order: a Vorbis frame's length depends on the one before.
  int64_t Duration(const CMkvBytes& frame);

 private:
  enum class Kind { kUnknown, kFixed, kVorbis, kPcm, kMpegAudio };
  int64_t Samples(int64_t samples) const;

  Kind m_Kind = Kind::kUnknown;
  int64_t m_Fixed = 0;  // 100-ns units
  double m_Rate = 0;
  uint64_t m_BytesPerSample = 0;  // PCM: all channels
  bool m_VorbisOpen = false;
  vorbis_info m_Vorbis{};
  long m_PrevBlock = 0;
  bool m_TrackStart = true;
};

}  // namespace zmkv
