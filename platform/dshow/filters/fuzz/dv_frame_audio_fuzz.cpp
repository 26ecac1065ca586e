// The DV Splitter reads the sound of whatever frames a device delivers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dv_frame_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> pcm;
  zrff::ReadDvFrameAudio(data, size, pcm);
  return 0;
}
