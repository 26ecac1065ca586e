// The DV Splitter reads the sound of whatever frames a device delivers. The first byte chooses
// between a frame taken as it is and one built around the input: a header that names the DV
// system (its frame size and DIF sequences as libavcodec's profiles give them), and the input's
// 80-byte blocks put where each sequence keeps its audio blocks (the AAUX packs and the samples).
// FFmpeg's reader is not instrumented: a frame of the right size and layout is what lets damaged
// sound packs and samples reach it at all.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/dv_profile.h>
#include <libavutil/log.h>
}

#include "dv_frame_audio.h"

namespace {

constexpr size_t kBlock = 80, kBlocksPerSequence = 150;

// A frame from the system byte (DSF in bit 7, the video source type below), the APT byte and the
// audio blocks; empty when libavcodec knows no such system.
std::vector<BYTE> BuildFrame(const uint8_t* data, size_t size) {
  if (size < 2) return {};
  std::vector<BYTE> head(6 * kBlock, 0);
  const BYTE id[] = {0x1F, 0x07, 0x00, BYTE(0x3F | (data[0] & 0x80)), BYTE(data[1])};
  std::memcpy(head.data(), id, sizeof id);
  head[5 * kBlock + 48 + 3] = data[0] & 0x1F;
  const AVDVProfile* profile = av_dv_frame_profile(nullptr, head.data(), unsigned(head.size()));
  if (!profile || size_t(profile->frame_size) < head.size()) return {};
  std::vector<BYTE> frame(size_t(profile->frame_size), 0);
  const size_t sequences = size_t(profile->difseg_size) * size_t(profile->n_difchan);
  data += 2;
  size -= 2;
  for (size_t s = 0; s < sequences; ++s) {
    BYTE* sequence = frame.data() + s * kBlocksPerSequence * kBlock;
    if (sequence + kBlocksPerSequence * kBlock > frame.data() + frame.size()) break;
    std::memcpy(sequence, head.data(), head.size());  // each sequence's header, subcode and VAUX
    for (size_t a = 0; a < 9 && size > 0; ++a) {
      const size_t n = size < kBlock ? size : kBlock;
      std::memcpy(sequence + (6 + 16 * a) * kBlock, data, n);
      data += n;
      size -= n;
    }
  }
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<BYTE> pcm;
  if (data[0] & 1) {
    const std::vector<BYTE> frame = BuildFrame(data + 1, size - 1);
    if (!frame.empty()) zrff::ReadDvFrameAudio(frame.data(), frame.size(), pcm);
  } else {
    zrff::ReadDvFrameAudio(data + 1, size - 1, pcm);
  }
  return 0;
}
