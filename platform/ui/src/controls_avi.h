// The clips of the animation control: a reader of AVI files holding one video stream of
// uncompressed (8, 16, 24 or 32 bits per pixel) or RLE8 frames, without Qt so that it can be
// fuzzed on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zr::ui::controls {

struct AviClip {
  uint32_t width = 0, height = 0;
  uint32_t microsPerFrame = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;          // 0: BI_RGB, 1: BI_RLE8
  bool topDown = false;              // uncompressed rows stored top row first (negative height)
  std::vector<uint32_t> palette;     // 0xAARRGGBB, for 8 bits per pixel
  std::vector<std::pair<size_t, size_t>> frames;  // offset and size of each frame's data
  std::vector<uint8_t> data;         // the file
};

// Reads the clip's layout; false for anything it cannot show (sizes are checked against the
// bytes present, pictures are at most 4096 x 4096).
bool ReadAviClip(std::vector<uint8_t> file, AviClip* clip);
// Decodes frame `index` onto `pixels` (width x height, 0xAARRGGBB, top row first); an RLE frame
// draws over what is there (delta frames), so frames are decoded in order from a key frame.
bool DecodeAviFrame(const AviClip& clip, size_t index, std::vector<uint32_t>* pixels);

}  // namespace zr::ui::controls
