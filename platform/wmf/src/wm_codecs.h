// The codecs of our Windows Media runtime and the stream formats they offer, and the FFmpeg
// encoder behind each. FFmpeg's Windows Media Audio encoder needs at least kMinWmaBitrate; a stream
// asking less is encoded at that rate.
#pragma once

#include <string>
#include <vector>

#include "wm_profile.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace zrwmf {

constexpr DWORD kMinWmaBitrate = 24000;

struct CodecFormat {
  StreamData stream;
  std::u16string description;
};

struct CodecEntry {
  std::u16string name;
  std::vector<CodecFormat> formats;
};

// The codecs of a major type (empty for other types).
const std::vector<CodecEntry>& Codecs(REFGUID type);

// An audio stream of Windows Media Audio (tag 0x161) at a bit rate, sample rate and channel count,
// its format block as the encoder makes it.
StreamData AudioStream(DWORD bitrate, int rate, int channels);
// A video stream of a Windows Media Video codec; width/height 0 take the input's size.
StreamData VideoStream(REFGUID subtype, DWORD bitrate, int width, int height, int fps);
void SetVideoCodec(StreamData* s, REFGUID subtype);

// The encoder that writes a stream's subtype; AV_CODEC_ID_NONE when we have none. WMV3 is
// written with the WMV2 encoder (and stored as WMV2).
AVCodecID EncoderFor(const AM_MEDIA_TYPE& mt);

}  // namespace zrwmf
