// Decoded Vorbis frames (planar float) into interleaved output samples.
#pragma once

#include <cstdint>
#include <vector>

namespace zvorbis {

// Output position of each decoded channel: for 6 channels the Vorbis order (front left, centre,
// front right, rear left, rear right, low frequency) to the wave order; else the identity.
std::vector<int> ChannelMap(int outputChannels);

// v × 32767 (× gain), truncated toward zero, clipped to 16 bits.
int16_t ToPcm16(float v, float gain);

// n frames of `channels` planes to interleaved output of `channels` (1 or 2; any other count
// writes nothing): tag 1 16-bit, tag 3 32-bit float; other tags write nothing. No gain, no map.
void ConvertFramedPcm(uint8_t* out, float** pcm, int tag, int n, int channels);

// n frames of `channels` planes, decoded channel i written at output position map[i] of frames of
// `channels` samples; float or 16-bit, times gain when gainOn.
void WriteMappedFrames(uint8_t* out, float** pcm, int n, int channels, const int* map, bool asFloat,
                       bool gainOn, float gain);

}  // namespace zvorbis
