// libFuzzer target of the wave reader: any bytes are read without reading past them, and what is
// read is whole frames of a format that can be played.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "win32/desktop.h"
#include "win32/system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  win32::WaveSound sound;
  if (!win32::ParseWave(data, size, &sound)) return 0;
  const size_t frame = size_t(sound.channels) * (sound.bitsPerSample / 8);
  if (frame == 0 || sound.data.size() % frame != 0 || sound.data.size() > size) std::abort();
  if (sound.isFloat && sound.bitsPerSample != 32) std::abort();
  return 0;
}
