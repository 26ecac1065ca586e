// The media-type builders and the frame durations on outside CodecPrivate bytes: the first bytes
// pick the CodecID and the track's sizes, the rest is the private data (and, split, the frames).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mkv_framedur.h"
#include "mkv_mediatype.h"

namespace {

const char* const kIds[] = {
    "V_MS/VFW/FOURCC", "V_REAL/RV40", "V_SNOW", "V_VP8", "V_MPEG1", "V_MPEG2", "V_THEORA", "V_MPEG4/ISO/ASP",
    "V_MPEG4/ISO/AVC", "A_AC3", "A_MPEG/L2", "A_FLAC", "A_AAC", "A_VORBIS", "A_VORBIS2", "A_MS/ACM",
    "A_REAL/COOK", "A_AAC/MPEG2/LC/SBR", "S_TEXT/ASCII", "S_TEXT/UTF8", "S_VOBSUB", "S_OTHER",
};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];

uint64_t Take(const uint8_t*& p, size_t& n, size_t bytes) {
  uint64_t v = 0;
  for (size_t i = 0; i < bytes && n; ++i, ++p, --n) v = v << 8 | *p;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  size_t n = size;
  zmkv::TrackFields t;
  const char* id = kIds[Take(p, n, 1) % kIdCount];
  t.codecId = id;
  t.trackType = id[0] == 'V' ? zmkv::kTrackVideo : id[0] == 'A' ? zmkv::kTrackAudio : zmkv::kTrackSubtitle;
  t.pixelWidth = Take(p, n, 3);
  t.pixelHeight = Take(p, n, 3);
  t.displayWidth = Take(p, n, 1);
  t.displayHeight = Take(p, n, 1);
  t.samplingFrequency = double(Take(p, n, 3));
  t.channels = Take(p, n, 1);
  t.bitDepth = Take(p, n, 1);
  t.defaultDuration = Take(p, n, 4);
  t.language.assign(reinterpret_cast<const char*>(p), n < 2 ? n : 2);
  t.codecPrivate.assign(p, p + n);
  zmkv::TrackMediaType out;
  if (zmkv::BuildTrackMediaType(t, &out) == S_OK) {
    std::vector<std::vector<BYTE>> packets;
    zmkv::VorbisHeaderPackets(out.mt.Format(), out.mt.FormatLength(), &packets);
    CMediaType alt;
    zmkv::BuildVorbisAlternative(t, &alt);
  }
  std::vector<std::vector<BYTE>> packets;
  zmkv::SplitXiphPackets(p, n, &packets);
  // The same track as the file model holds it, its frames' durations over the packets.
  CMkvTrackEntry track;
  track.TrackType.Set(t.trackType);
  track.CodecID.assign(id, id + std::strlen(id));
  track.Audio.SamplingFrequency.Set(t.samplingFrequency);
  track.Audio.Channels.Set(t.channels);
  track.Audio.BitDepth.Set(t.bitDepth);
  if (t.defaultDuration & 1) track.DefaultDuration.Set(t.defaultDuration);
  zmkv::CFrameDurations durations;
  durations.Init(track, t.codecPrivate);
  for (const auto& packet : packets) durations.Duration(CMkvBytes(packet.begin(), packet.end()));
  durations.Reset(false);
  durations.Duration(t.codecPrivate);
  return 0;
}
