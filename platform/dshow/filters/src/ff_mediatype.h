// Mapping between FFmpeg's codec parameters and DirectShow media types, both ways.
#pragma once

#include <streams/mtype.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace zrff {

// What a decoder needs to open a stream: the codec, its parameters and private data.
struct CodecSetup {
  AVMediaType kind = AVMEDIA_TYPE_UNKNOWN;
  AVCodecID codec = AV_CODEC_ID_NONE;
  uint32_t codecTag = 0;
  int width = 0, height = 0;
  int sampleRate = 0, channels = 0, bitsPerSample = 0, blockAlign = 0;
  int64_t bitRate = 0;
  REFERENCE_TIME avgTimePerFrame = 0;
  // The picture's display aspect (VIDEOINFOHEADER2, MPEG2VIDEOINFO); 0 when the type has none.
  int aspectX = 0, aspectY = 0;
  // The samples are DVD packs (MEDIATYPE_DVD_ENCRYPTED_PACK, MEDIATYPE_MPEG2_PES): whole
  // program-stream packs in which the decoder finds its payloads.
  bool packed = false;
  // Annex-B H.264 with start codes (false: NAL units prefixed by their length).
  std::vector<uint8_t> extradata;
};

// The media type of a demuxed stream: MEDIATYPE_Video / Audio, the subtype of the codec and
// the format block (VIDEOINFOHEADER, VIDEOINFOHEADER2, MPEG1VIDEOINFO, MPEG2VIDEOINFO or
// WAVEFORMATEX) carrying the codec's private data. VFW_E_UNSUPPORTED_STREAM for streams with
// no DirectShow form (subtitles, data, codecs without a tag).
HRESULT StreamToMediaType(const AVStream* st, CMediaType* pmt);

// The type the splitter gives a stream: Vorbis as MEDIASUBTYPE_Vorbis with its headers sent in
// band (for the Vorbis decoder), everything else as StreamToMediaType.
HRESULT StreamToSplitterType(const AVStream* st, CMediaType* pmt);

// The three Vorbis header packets of FFmpeg's private data (Xiph lacing), each checked against
// the data's size; false when it holds no such three.
bool SplitVorbisHeaders(const uint8_t* extra, size_t size, const uint8_t* packets[3], size_t sizes[3]);
// The reverse: FFmpeg's private data (Xiph lacing) of the three Vorbis header packets.
std::vector<uint8_t> JoinVorbisHeaders(const uint8_t* const packets[3], const size_t sizes[3]);
// A Vorbis header packet (identification 1, comment 3, setup 5): its place 0..2 among the three;
// -1 for an audio packet or anything else.
int VorbisHeaderIndex(const uint8_t* data, size_t size);
// The codec of a compressed or PCM media type; VFW_E_TYPE_NOT_ACCEPTED when unknown or when the
// format block is missing or malformed. DVD pack types (MPEG-2 video, AC-3, DTS, LPCM, MPEG
// audio) give the codec of their subtype, marked packed. Length-prefixed H.264 (AVC1) comes back with an avcC
// record as private data, ready for FFmpeg's decoder. Vorbis2 (FORMAT_VorbisFormat2) gives its
// header packets as FFmpeg's Xiph-laced private data; so does the splitters' Vorbis type when its
// format block holds them (the Matroska splitter's; the system splitter's sends them in band only).
HRESULT MediaTypeToCodec(const AM_MEDIA_TYPE* pmt, CodecSetup* out);

// The uncompressed video subtypes the decoders produce, and their FFmpeg pixel formats.
AVPixelFormat PixelFormatOfSubtype(const GUID& subtype);
// Bits per pixel of those subtypes (12 for I420/YV12/NV12), 0 when unknown.
int BitsOfSubtype(const GUID& subtype);

// 100-ns units of a timestamp in time base tb (AV_NOPTS_VALUE stays as it is).
int64_t ToRefTime(int64_t ts, AVRational tb);
// The reverse, rounded down.
int64_t FromRefTime(REFERENCE_TIME rt, AVRational tb);

// The frame rate a frame duration in 100-ns units stands for: whole rates and the NTSC rates
// (30000/1001, 24000/1001, ...) exactly, though the duration was rounded to 100 ns; any other
// rate as the nearest fraction whose terms fit 16 bits. 0/1 for no duration.
AVRational FrameRateOfDuration(REFERENCE_TIME duration);

// The pixel aspect of a `width` x `height` picture shown at `aspectX` : `aspectY`; 0/1 when
// there is no aspect or the pixels are square.
AVRational PixelAspect(int aspectX, int aspectY, int width, int height);

}  // namespace zrff
