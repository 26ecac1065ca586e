// Fuzz target: the animation control's AVI reader and frame decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "controls_avi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zr::ui::controls::AviClip clip;
  if (!zr::ui::controls::ReadAviClip(std::vector<uint8_t>(data, data + size), &clip)) return 0;
  std::vector<uint32_t> pixels;
  for (size_t i = 0; i < clip.frames.size() && i < 8; ++i) zr::ui::controls::DecodeAviFrame(clip, i, &pixels);
  return 0;
}
