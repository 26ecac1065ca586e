// The elementary-stream payloads of one DVD pack: a 2048-byte MPEG-2 program-stream pack as the
// navigation library hands it out, split into its PES packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zrdvd {

enum class PackStream { Video, Ac3, Mpeg, Lpcm, Dts, Subpicture };

struct PackPayload {
  PackStream kind = PackStream::Video;
  int index = 0;        // audio or subpicture stream number on the disc (0-based)
  bool hasPts = false;
  int64_t pts = 0;      // 90 kHz
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The payloads of the pack's audio, video and subpicture packets, in order. Navigation, padding
// and system-header packets are passed over. False at the first malformed header: the payloads
// before it stay in `out`. Audio payloads start after their private-stream header (AC-3 and DTS
// at the frame data, LPCM at its 3-byte audio header), subpicture payloads after the stream byte.
bool ParsePack(const uint8_t* pack, size_t size, std::vector<PackPayload>* out);

// The picture size of the first MPEG video sequence header in the bytes; false when there is
// none whole.
bool FindSequenceSize(const uint8_t* data, size_t size, int* width, int* height);

}  // namespace zrdvd
