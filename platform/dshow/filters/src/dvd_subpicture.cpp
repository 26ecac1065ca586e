/*
 * Turns one DVD subpicture unit into an AYUV picture the size of the video. FFmpeg decodes the
 * unit to palettised rectangles, but its colours serve only as tags: the constructor gives it a
 * table in which each colour names its own entry, and Decode looks that entry up in palette_ for
 * the real one. A palette set between two units therefore needs no new decoder, and applies from
 * the next Decode on.
 */
#include "dvd_subpicture.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace zrdvd {

namespace {

// The decoder colours through an RGB table: entry i is given as red = i, so the red of each
// colour it hands back is the entry's number in the disc's table.
std::string TagPalette() {
  // Six hex digits per entry, joined by commas as the decoder's "palette" option takes them: entry
  // 10 becomes "0a0000", red 10 with green and blue zero.
  std::string s;
  char entry[8];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(entry, sizeof entry, "%02x0000", i);
    if (i) s += ',';
    s += entry;
  }
  return s;
}

}  // namespace

SubpictureDecoder::SubpictureDecoder() {
  // Black as a neutral default until the disc's table comes.
  for (uint32_t& p : palette_) p = 0x00108080;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
  if (!codec) return;
  ctx_ = avcodec_alloc_context3(codec);
  if (!ctx_) return;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "palette", TagPalette().c_str(), 0);
  // On failure the context is freed and ctx_ becomes null, which Decode checks, so a decoder that
  // could not open refuses every unit.
  if (avcodec_open2(ctx_, codec, &options) < 0) avcodec_free_context(&ctx_);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
  // not the open worked.
  av_dict_free(&options);
}

SubpictureDecoder::~SubpictureDecoder() { avcodec_free_context(&ctx_); }

void SubpictureDecoder::SetPalette(const uint32_t yuv[16]) { std::memcpy(palette_, yuv, sizeof palette_); }

bool SubpictureDecoder::Decode(const uint8_t* unit, size_t size, int width, int height,
                               std::vector<uint8_t>* picture, uint32_t* fromMs, uint32_t* toMs, bool* forced) {
  if (fromMs) *fromMs = 0;
  if (toMs) *toMs = 0;
  if (forced) *forced = false;
  // A subpicture unit states its own length in 16 bits, so nothing above 0xFFFF can be one.
  if (!ctx_ || !unit || !picture || width <= 0 || height <= 0 || size == 0 || size > 0xFFFF) return false;
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return false;
  // The unit is copied because FFmpeg reads past the end of its input; av_new_packet adds the
  // zeroed padding for that.
  bool ok = av_new_packet(pkt, int(size)) == 0;
  if (ok) std::memcpy(pkt->data, unit, size);
  AVSubtitle sub{};
  int got = 0;
  ok = ok && avcodec_decode_subtitle2(ctx_, &sub, &got, pkt) >= 0 && got;
  av_packet_free(&pkt);
  // Leaves before `picture` is touched, which keeps the caller's old picture on failure.
  if (!ok) return false;

  picture->assign(size_t(width) * size_t(height) * 4, 0);
  for (unsigned r = 0; r < sub.num_rects; ++r) {
    const AVSubtitleRect* rect = sub.rects[r];
    if (!rect || rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
    if (forced && (rect->flags & AV_SUBTITLE_FLAG_FORCED)) *forced = true;
    const uint32_t* rgba = reinterpret_cast<const uint32_t*>(rect->data[1]);
    const int colours = std::clamp(rect->nb_colors, 0, 256);
    // The rectangle is clipped to the picture, with 64-bit sums so that x + w cannot overflow. In
    // a 720-wide picture, x = 700 and w = 40 draws columns 700 to 719; with x = -4 drawing starts
    // at column 0 from source byte 4.
    const int x0 = std::max(rect->x, 0), y0 = std::max(rect->y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(rect->x) + rect->w, width));
    const int y1 = int(std::min<int64_t>(int64_t(rect->y) + rect->h, height));
    for (int y = y0; y < y1; ++y) {
      const uint8_t* src = rect->data[0] + size_t(y - rect->y) * size_t(rect->linesize[0]);
      uint8_t* dst = picture->data() + (size_t(y) * size_t(width) + size_t(x0)) * 4;
      for (int x = x0; x < x1; ++x, dst += 4) {
        const int index = src[x - rect->x];
        if (index >= colours) continue;
        const uint32_t c = rgba[index];
        // A colour of 0xFF050000 is entry 5 of the disc's table at full opacity: the number is in
        // the red byte, the alpha is the unit's own.
        const uint32_t yuv = palette_[(c >> 16) & 0x0F];
        dst[0] = uint8_t(yuv >> 8);   // V (Cr)
        dst[1] = uint8_t(yuv);        // U (Cb)
        dst[2] = uint8_t(yuv >> 16);  // Y
        dst[3] = uint8_t(c >> 24);    // alpha
      }
    }
  }
  if (fromMs) *fromMs = sub.start_display_time;
  // An end that is not after the start, or is UINT32_MAX, counts as no end and leaves `toMs` at 0.
  if (toMs && sub.end_display_time > sub.start_display_time && sub.end_display_time != UINT32_MAX)
    *toMs = sub.end_display_time;
  avsubtitle_free(&sub);
  return true;
}

}  // namespace zrdvd
