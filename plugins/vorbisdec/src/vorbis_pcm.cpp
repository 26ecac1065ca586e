/*
 * Turns libvorbis's planar float output into interleaved samples by two routes. ConvertFramedPcm
 * picks the format by wave tag, while WriteMappedFrames places channels through a map and can
 * apply gain; both make 16-bit values with ToPcm16. The caller provides room for n × channels
 * samples.
 */
#include "vorbis_pcm.h"

#include <cstring>

namespace zvorbis {

std::vector<int> ChannelMap(int outputChannels) {
  // Decoded channel 5 (low frequency) goes to output position 3, which moves the rear pair to 4
  // and 5.
  if (outputChannels == 6) return {0, 2, 1, 4, 5, 3};
  std::vector<int> map(size_t(outputChannels > 0 ? outputChannels : 0));
  for (size_t i = 0; i < map.size(); ++i) map[i] = int(i);
  return map;
}

int16_t ToPcm16(float v, float gain) {
  double x = double(v) * 32767.0 * double(gain);
  // Clipping comes before the cast, which is undefined for a value out of range: 1.2 gives 39320.4
  // and becomes 32767.
  if (x >= 32767.0) return 32767;
  if (x <= -32768.0) return -32768;
  if (!(x == x)) return 0;  // NaN
  return int16_t(x);
}

void ConvertFramedPcm(uint8_t* out, float** pcm, int tag, int n, int channels) {
  if (channels != 1 && channels != 2) return;
  if (tag == 1) {
    auto* o = reinterpret_cast<int16_t*>(out);
    for (int f = 0; f < n; ++f)
      for (int c = 0; c < channels; ++c) *o++ = ToPcm16(pcm[c][f], 1.0f);
  } else if (tag == 3) {
    auto* o = reinterpret_cast<float*>(out);
    for (int f = 0; f < n; ++f)
      for (int c = 0; c < channels; ++c) *o++ = pcm[c][f];
  }
}

void WriteMappedFrames(uint8_t* out, float** pcm, int n, int channels, const int* map, bool asFloat,
                       bool gainOn, float gain) {
  float g = gainOn ? gain : 1.0f;
  if (asFloat) {
    auto* o = reinterpret_cast<float*>(out);
    for (int f = 0; f < n; ++f, o += channels)
      for (int c = 0; c < channels; ++c) o[map[c]] = gainOn ? pcm[c][f] * g : pcm[c][f];
  } else {
    auto* o = reinterpret_cast<int16_t*>(out);
    for (int f = 0; f < n; ++f, o += channels)
      for (int c = 0; c < channels; ++c) o[map[c]] = ToPcm16(pcm[c][f], g);
  }
}

}  // namespace zvorbis
