// Track to media type: the CodecID picks a builder, which turns CodecPrivate and the track's
// fields into the type a pin offers, the pin's buffer size and the codec's short name.
#pragma once

#include <streams.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zmkv {

enum : uint64_t { kTrackVideo = 1, kTrackAudio = 2, kTrackSubtitle = 0x11 };

// The fields of a TrackEntry the builders read (defaults as the file model gives them).
struct TrackFields {
  uint64_t trackType = 0;
  std::string codecId;
  std::vector<BYTE> codecPrivate;
  uint64_t pixelWidth = 0, pixelHeight = 0, displayWidth = 0, displayHeight = 0;
  double frameRate = 0;
  uint64_t defaultDuration = 0;  // nanoseconds
  double samplingFrequency = 8000.0;
  uint64_t channels = 1, bitDepth = 0;
  std::string language;
  std::u16string name;
};

struct TrackMediaType {
  CMediaType mt;
  LONG bufferSize = 0;
  std::u16string shortName;
};

// S_OK with the type; S_FALSE when the codec or its private data is not handled (no pin);
// E_OUTOFMEMORY when a format block cannot be made.
HRESULT BuildTrackMediaType(const TrackFields& track, TrackMediaType* out);

// The second type of an A_VORBIS2 pin: MEDIASUBTYPE_Vorbis with the short FORMAT_VorbisFormat
// block.
HRESULT BuildVorbisAlternative(const TrackFields& track, CMediaType* mt);

// The three Vorbis header packets kept in a Vorbis format block (sizes at 12, 16, 20, packets
// from 24); false when the block does not hold them.
bool VorbisHeaderPackets(const BYTE* format, ULONG length, std::vector<std::vector<BYTE>>* packets);

// Splits Xiph-laced bytes (count byte, sizes, packets) into packets; false when the sizes run
// past the bytes.
bool SplitXiphPackets(const BYTE* data, size_t length, std::vector<std::vector<BYTE>>* packets);

}  // namespace zmkv
