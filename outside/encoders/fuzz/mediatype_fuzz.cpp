// libFuzzer target of the encoders' input-type readers: a media type whose major type, subtype
// and format type come from the first bytes (picked from the ones that matter, or taken raw)
// and whose format block is the rest, exactly as long, so that any read past it is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include <dvdmedia.h>
#include <mmreg.h>
#include <uuids.h>

#include "audio_encoder.h"
#include "video_encoder.h"

namespace {

const GUID* const kSubtypes[] = {&MEDIASUBTYPE_I420, &MEDIASUBTYPE_IYUV, &MEDIASUBTYPE_YV12, &MEDIASUBTYPE_NV12,
                                 &MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32,
                                 &MEDIASUBTYPE_PCM, &MEDIASUBTYPE_IEEE_FLOAT};
const GUID* const kFormats[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_WaveFormatEx, &FORMAT_MPEG2Video};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  AM_MEDIA_TYPE mt{};
  mt.majortype = data[0] & 1 ? MEDIATYPE_Audio : MEDIATYPE_Video;
  mt.subtype = *kSubtypes[data[1] % (sizeof kSubtypes / sizeof kSubtypes[0])];
  mt.formattype = *kFormats[data[2] % (sizeof kFormats / sizeof kFormats[0])];
  std::vector<BYTE> block(data + 3, data + size);
  mt.cbFormat = ULONG(block.size());
  mt.pbFormat = block.empty() ? nullptr : block.data();
  zmenc::VideoInput v;
  if (SUCCEEDED(zmenc::ParseVideoInput(&mt, &v))) {
    // What the encoder relies on: a picture that fits the size it reads per sample.
    if (v.width <= 0 || v.height <= 0 || v.imageSize == 0 || v.stride <= 0) __builtin_trap();
  }
  zmenc::PcmInput a;
  if (SUCCEEDED(zmenc::ParsePcmInput(&mt, &a))) {
    if (a.blockAlign <= 0 || a.channels <= 0 || a.rate <= 0) __builtin_trap();
  }
  return 0;
}
