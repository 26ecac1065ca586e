// DVD subpicture units to pictures: FFmpeg's DVD subtitle decoder reads a unit, the program
// chain's colour table colours it. The picture is AYUV (bytes V U Y A per pixel, rows top down)
// of the video's size, transparent where the unit draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;

namespace zrdvd {

class SubpictureDecoder {
 public:
  SubpictureDecoder();
  ~SubpictureDecoder();
  SubpictureDecoder(const SubpictureDecoder&) = delete;
  SubpictureDecoder& operator=(const SubpictureDecoder&) = delete;

  // The colour table: 16 entries 0x00YYCrCb as the disc stores them.
  void SetPalette(const uint32_t yuv[16]);
  // Decodes one whole unit into `picture` (width x height x 4 bytes). False when the unit does
  // not decode; the picture is then left as it was. `fromMs` and `toMs` get the times it shows
  // from and to, in milliseconds after the unit's own time; `toMs` is 0 when it gives no end.
  // `forced` tells whether the unit is shown even with subpictures switched off.
  bool Decode(const uint8_t* unit, size_t size, int width, int height, std::vector<uint8_t>* picture,
              uint32_t* fromMs = nullptr, uint32_t* toMs = nullptr, bool* forced = nullptr);

 private:
  AVCodecContext* ctx_ = nullptr;
  uint32_t palette_[16];
};

}  // namespace zrdvd
