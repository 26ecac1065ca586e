// Frame durations by codec.
#include "mkv_framedur.h"

#include <cmath>
#include <string>

#include "mkv_mediatype.h"

namespace zmkv {

// Works out how long a frame plays from its codec, in 100-ns units. Init picks one of a few
// methods for the track: a fixed length, a PCM byte count, the MPEG audio header or the Vorbis
// window sizes. Duration then applies that method to each frame and gives -1 where it cannot tell.
// Only Vorbis carries state from frame to frame, in m_PrevBlock, which Reset clears when delivery
// starts anew.
CFrameDurations::~CFrameDurations() {
  if (m_VorbisOpen) vorbis_info_clear(&m_Vorbis);
}

void CFrameDurations::Init(const CMkvTrackEntry& track, const CMkvBytes& codecPrivate) {
  // Init may run again for another track, so the earlier Vorbis setup is freed first.
  if (m_VorbisOpen) vorbis_info_clear(&m_Vorbis);
  m_VorbisOpen = false;
  m_Kind = Kind::kUnknown;
  m_PrevBlock = 0;
  double rate = track.Audio.SamplingFrequency.Value();
  m_Rate = std::isfinite(rate) && rate >= 1 && rate < 1e7 ? rate : 0;
  std::string id = track.CodecIdText();
  for (char& ch : id)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  if (id == "A_VORBIS" || id == "A_VORBIS2") {
    std::vector<std::vector<BYTE>> packets;
    if (!SplitXiphPackets(codecPrivate.data(), codecPrivate.size(), &packets) || packets.size() != 3) return;
    vorbis_info_init(&m_Vorbis);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    // The comment header does not matter here: an empty one stands for it.
    static unsigned char emptyComment[] = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    unsigned char* data[3] = {packets[0].data(), emptyComment, packets[2].data()};
    long sizes[3] = {long(packets[0].size()), long(sizeof emptyComment), long(packets[2].size())};
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
      ogg_packet op{};
      op.packet = data[i];
      op.bytes = sizes[i];
      // libvorbis wants the identification, comment and setup headers in this order, with the
      // first one marked as the beginning of the stream.
      op.b_o_s = i == 0;
      op.packetno = i;
      ok = vorbis_synthesis_headerin(&m_Vorbis, &vc, &op) == 0;
    }
    vorbis_comment_clear(&vc);
    if (!ok || m_Vorbis.rate <= 0) {
      vorbis_info_clear(&m_Vorbis);
      return;
    }
    m_VorbisOpen = true;
    // The rate in the Vorbis header replaces the one given by the track.
    m_Rate = double(m_Vorbis.rate);
    m_Kind = Kind::kVorbis;
    return;
  }
  // Comes after the Vorbis branch, so a Vorbis track keeps its window lengths even if it has a
  // DefaultDuration.
  if (track.DefaultDuration.Value() > 0 && track.DefaultDuration.Value() < uint64_t(INT64_MAX)) {
    m_Kind = Kind::kFixed;
    m_Fixed = int64_t(track.DefaultDuration.Value() / 100);
    return;
  }
  if (track.TrackType.Value() != kTrackAudio || m_Rate == 0) return;
  int64_t samples = 0;
  if (id == "A_AAC" || id.compare(0, 6, "A_AAC/") == 0) samples = 1024;
  else if (id == "A_AC3") samples = 1536;
  if (samples) {
    m_Kind = Kind::kFixed;
    m_Fixed = Samples(samples);
    return;
  }
  if (id == "A_MPEG/L1" || id == "A_MPEG/L2" || id == "A_MPEG/L3") {
    m_Kind = Kind::kMpegAudio;
    return;
  }
  if (id == "A_PCM/INT/LIT" || id == "A_PCM/INT/BIG" || id == "A_PCM/FLOAT/IEEE") {
    // The bit depth is rounded up to whole bytes: two channels of 20 bits take 2 * 3 = 6 bytes.
    uint64_t bytes = track.Audio.Channels.Value() * ((track.Audio.BitDepth.Value() + 7) / 8);
    if (bytes > 0 && bytes < 65536) {
      m_BytesPerSample = bytes;
      m_Kind = Kind::kPcm;
    }
  }
}

void CFrameDurations::Reset(bool trackStart) {
  m_PrevBlock = 0;
  m_TrackStart = trackStart;
}

int64_t CFrameDurations::Samples(int64_t samples) const {
  // 1024 samples at 48000 Hz give 213333; without a usable rate the result is -1.
  return m_Rate > 0 ? int64_t(std::llround(double(samples) * 1e7 / m_Rate)) : -1;
}

int64_t CFrameDurations::Duration(const CMkvBytes& frame) {
  switch (m_Kind) {
    case Kind::kFixed:
      // A DefaultDuration below 100 ns divides down to 0 and so counts as not known.
      return m_Fixed > 0 ? m_Fixed : -1;
    case Kind::kVorbis: {
      if (frame.empty()) return -1;
      ogg_packet op{};
      op.packet = const_cast<unsigned char*>(frame.data());
      op.bytes = long(frame.size());
      long block = vorbis_packet_blocksize(&m_Vorbis, &op);
      if (block <= 0) return -1;
      // A packet completes the overlap of its window with the one before; the track's first one
      // is taken to follow a short window (after a seek that is a guess: NextIsGuessed).
      long prev = m_PrevBlock ? m_PrevBlock : vorbis_info_blocksize(&m_Vorbis, 0);
      m_PrevBlock = block;
      // A quarter of each window: 256 after 2048 gives 2304 / 4 = 576 samples.
      return Samples((prev + block) / 4);
    }
    case Kind::kPcm:
      return Samples(int64_t(frame.size() / m_BytesPerSample));
    case Kind::kMpegAudio: {
      // A frame must begin with the eleven set bits of the MPEG audio sync word; the reserved
      // version and layer codes are refused below.
      if (frame.size() < 4 || frame[0] != 0xFF || (frame[1] & 0xE0) != 0xE0) return -1;
      int version = (frame[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
      int layer = (frame[1] >> 1) & 3;    // 3 layer I, 2 layer II, 1 layer III
      if (version == 1 || layer == 0) return -1;
      int64_t samples = layer == 3 ? 384 : (layer == 1 && version != 3) ? 576 : 1152;
      return Samples(samples);
    }
    case Kind::kUnknown:
      break;
  }
  return -1;
}

}  // namespace zmkv
