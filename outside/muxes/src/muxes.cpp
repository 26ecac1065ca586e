// The multiplexers: which codecs each format holds and how libavformat is set up for it.
#include "muxes.h"

#include <uuids.h>
#include <vfwmsgs.h>
#include <win32/text.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace zmmux {

namespace {

using zrdshow::MuxFormat;

// Ends each codec list below. The lists go into MuxFormat as bare pointers without a length, so a
// list that lacks it would be read past its end.
constexpr AVCodecID kEnd = AV_CODEC_ID_NONE;

// H.263 here and AMR-NB in the audio list are accepted in all modes, but they make
// IsoMux::MuxerFor fall back to 3GP in modes 0, 3 and 4.
const AVCodecID kIsoVideo[] = {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263, kEnd};
const AVCodecID kIsoAudio[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_AMR_NB, kEnd};
const AVCodecID kMpeg1Video[] = {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, kEnd};
const AVCodecID kMpegAudio[] = {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, kEnd};
const AVCodecID kPsVideo[] = {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, kEnd};
const AVCodecID kPsAudio[] = {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3, kEnd};
const AVCodecID kTsVideo[] = {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_H264, AV_CODEC_ID_HEVC,
                              AV_CODEC_ID_MPEG4, kEnd};
const AVCodecID kTsAudio[] = {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AC3, kEnd};
const AVCodecID kFlvVideo[] = {AV_CODEC_ID_FLV1, AV_CODEC_ID_H264, kEnd};
const AVCodecID kFlvAudio[] = {AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_PCM_S16LE, kEnd};
const AVCodecID kMxfVideo[] = {AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_DVVIDEO, kEnd};
// Passing this list is not enough for MXF: Mux::AcceptCodec also demands 48000 Hz.
const AVCodecID kMxfAudio[] = {AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE, kEnd};
// Serves two rows of the table, Mkv and Network, so a codec added here is accepted by both.
const AVCodecID kMkvVideo[] = {AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H264,
                               AV_CODEC_ID_HEVC, AV_CODEC_ID_VP8, AV_CODEC_ID_VP9, AV_CODEC_ID_THEORA,
                               AV_CODEC_ID_MJPEG, AV_CODEC_ID_MSMPEG4V3, AV_CODEC_ID_RV10, AV_CODEC_ID_RV20,
                               AV_CODEC_ID_RV30, AV_CODEC_ID_RV40, AV_CODEC_ID_SNOW, AV_CODEC_ID_FFV1, kEnd};
const AVCodecID kMkvAudio[] = {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AC3,
                               AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_F32LE,
                               AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS, AV_CODEC_ID_FLAC, AV_CODEC_ID_RA_144,
                               AV_CODEC_ID_RA_288, AV_CODEC_ID_ATRAC3, AV_CODEC_ID_COOK, AV_CODEC_ID_SIPR, kEnd};
const AVCodecID kOggVideo[] = {AV_CODEC_ID_THEORA, AV_CODEC_ID_VP8, kEnd};
const AVCodecID kOggAudio[] = {AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS, AV_CODEC_ID_FLAC, AV_CODEC_ID_SPEEX, kEnd};

// Rows live as long as the module, which lets FindMux hand out pointers and Mux keep a reference.
// The muxer name in a row is a default: MuxerFor turns "vob" into "dvd" before a DVD Image sink,
// and IsoMux chooses its own by mode. Mkv and Network both name "matroska" and differ in output
// subtype and in what Configure does for their kind.
const MuxEntry kMuxes[] = {
    {Kind::Iso, &CLSID_ZMIsoMux, u"ISO Multiplexer",
     {"mp4", &MEDIATYPE_Stream, &MEDIASUBTYPE_ZMIso, kIsoVideo, kIsoAudio, 8, false}},
    {Kind::Mpeg1System, &CLSID_ZMMpeg1SystemMux, u"MPEG-1 System Multiplexer",
     {"mpeg", &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG1System, kMpeg1Video, kMpegAudio, 8, false}},
    {Kind::Mpeg2Program, &CLSID_ZMMpeg2ProgramMux, u"MPEG-2 Program Multiplexer",
     {"vob", &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_PROGRAM, kPsVideo, kPsAudio, 8, false}},
    {Kind::Mpeg2Transport, &CLSID_ZMMpeg2TransportMux, u"MPEG-2 Transport Multiplexer",
     {"mpegts", &MEDIATYPE_Stream, &MEDIASUBTYPE_MPEG2_TRANSPORT, kTsVideo, kTsAudio, 8, false}},
    {Kind::Flv, &CLSID_ZMFlvMux, u"Flash FLV Multiplexer",
     {"flv", &MEDIATYPE_Stream, &MEDIASUBTYPE_ZMFlv, kFlvVideo, kFlvAudio, 2, false}},
    {Kind::Mxf, &CLSID_ZMMxfMux, u"MXF Multiplexer",
     {"mxf", &MEDIATYPE_Stream, &MEDIASUBTYPE_ZMMxf, kMxfVideo, kMxfAudio, 8, false}},
    {Kind::Mkv, &CLSID_ZMMkvMux, u"MKV Multiplexer",
     {"matroska", &MEDIATYPE_Stream, &MEDIASUBTYPE_ZMMkv, kMkvVideo, kMkvAudio, 16, false}},
    {Kind::Ogg, &CLSID_ZMOggMux, u"OGG Multiplexer",
     {"ogg", &MEDIATYPE_Stream, &MEDIASUBTYPE_ZMOgg, kOggVideo, kOggAudio, 8, false}},
    {Kind::Network, &CLSID_ZMNetworkMux, u"Vorn Network Multiplexer",
     {"matroska", &MEDIATYPE_Stream, &MEDIASUBTYPE_ZMNetwork, kMkvVideo, kMkvAudio, 16, false}},
};

bool Has(const std::vector<AVCodecID>& codecs, AVCodecID id) {
  return std::find(codecs.begin(), codecs.end(), id) != codecs.end();
}

}  // namespace

// Writes through count without a check, so the caller must pass a valid pointer.
const MuxEntry* MuxTable(size_t* count) {
  *count = sizeof kMuxes / sizeof kMuxes[0];
  return kMuxes;
}

// Gives null for a class outside the table. CreateMux checks for that; the IsoMux constructor
// dereferences at once, relying on the ISO row being present.
const MuxEntry* FindMux(const CLSID& clsid) {
  for (const MuxEntry& e : kMuxes)
    if (IsEqualGUID(*e.clsid, clsid)) return &e;
  return nullptr;
}

// Stores a reference to the row, not a copy, so entry must outlive the filter; rows of kMuxes do.
Mux::Mux(const MuxEntry& entry, LPUNKNOWN pUnk, HRESULT* phr)
    : FFMux(NAME("Multiplexer"), pUnk, *entry.clsid, entry.format, phr), entry_(entry) {}

// The base class judges first and its failure is passed on unchanged. What follows can only narrow
// the answer, and only for audio in MXF and FLV.
HRESULT Mux::AcceptCodec(const zrff::CodecSetup& c) {
  HRESULT hr = FFMux::AcceptCodec(c);
  if (FAILED(hr)) return hr;
  // FLV: Flash players decode 5.5 to 44.1 kHz; MXF carries broadcast audio at 48 kHz.
  if (entry_.kind == Kind::Mxf && c.kind == AVMEDIA_TYPE_AUDIO && c.sampleRate != 48000) return VFW_E_TYPE_NOT_ACCEPTED;
  // AAC is exempt from the rate list: AAC at 48000 Hz connects, while MP3 or PCM at 48000 Hz is
  // refused.
  if (entry_.kind == Kind::Flv && c.kind == AVMEDIA_TYPE_AUDIO && c.codec != AV_CODEC_ID_AAC &&
      c.sampleRate != 44100 && c.sampleRate != 22050 && c.sampleRate != 11025 && c.sampleRate != 5512)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// The choice depends on the filter connected downstream, not on the codecs, so the same
// multiplexer gives "vob" into a file writer and "dvd" into the DVD Image sink.
const char* Mux::MuxerFor(const std::vector<AVCodecID>& codecs) {
  (void)codecs;
  // Into the DVD Image sink: DVD-Video packs with navigation packs at each GOP.
  if (entry_.kind == Kind::Mpeg2Program && DownstreamIs(CLSID_ZMDvdImageSink)) return "dvd";
  return entry_.format.muxer;
}

// Expects the streams and ctx->pb to exist already, since it changes both in place. The read-back
// flag plays no part for these formats.
void Mux::Configure(AVFormatContext* ctx, AVDictionary** options, bool) {
  switch (entry_.kind) {
    case Kind::Mxf:
    case Kind::Ogg:
      // MXF's edit rate is the video frame rate; so is Ogg's for VP8 and Theora, which count
      // pictures in their granule positions.
      for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        // A rate of 25/1 gives a time base of 1/25. Without a known rate (num of 0) the inverse
        // would have a zero denominator, so the stream keeps the time base it has.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->avg_frame_rate.num > 0)
          st->time_base = av_inv_q(st->avg_frame_rate);
      }
      break;
    case Kind::Network:
      // Front to back only: no seeking back for sizes or cues.
      ctx->pb->seekable = 0;
      // Tells the Matroska muxer to write a live stream, which has no duration in its header.
      av_dict_set(options, "live", "1", 0);
      break;
    default: break;
  }
}

// ---- ISO ----

IsoMux::IsoMux(LPUNKNOWN pUnk, HRESULT* phr) : Mux(*FindMux(CLSID_ZMIsoMux), pUnk, phr) {}

// Only the settings interface is answered here; the rest goes to the base. GetInterface adds the
// reference that the caller must release.
STDMETHODIMP IsoMux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  CheckPointer(ppv, E_POINTER);
  if (IsEqualIID(riid, IID_IZMIsoMux)) return GetInterface(static_cast<IZMIsoMux*>(this), ppv);
  return Mux::NonDelegatingQueryInterface(riid, ppv);
}

// Converted to UTF-8, the encoding libavformat expects in metadata. The text is copied, so the
// caller may free its BSTR afterwards. Null clears an earlier title.
STDMETHODIMP IsoMux::put_Title(BSTR title) {
  CAutoLock lock(&lock_);
  title_ = title ? win32::Utf16ToUtf8(std::u16string(title)) : std::string();
  return S_OK;
}

// The range test works because the modes run from 0 to 5 without gaps. A refused value, such as 6
// or -1, leaves the earlier mode in place.
STDMETHODIMP IsoMux::put_SettingA(LONG mode) {
  if (mode < ZMIso_MP4 || mode > ZMIso_MOV) return E_INVALIDARG;
  CAutoLock lock(&lock_);
  mode_ = mode;
  return S_OK;
}

const char* IsoMux::MuxerFor(const std::vector<AVCodecID>& codecs) {
  bool mobileOnly = Has(codecs, AV_CODEC_ID_H263) || Has(codecs, AV_CODEC_ID_AMR_NB);
  switch (mode_) {
    case ZMIso_3GP: return "3gp";
    case ZMIso_3G2: return "3g2";
    case ZMIso_MOV: return "mov";
    case ZMIso_Device: return mobileOnly ? "3gp" : "ipod";
    // The order of the tests counts: H.263 or AMR-NB decides first, then MPEG-4 video, which falls
    // back to "mp4"; what is left goes out as "f4v".
    case ZMIso_F4V: return mobileOnly ? "3gp" : Has(codecs, AV_CODEC_ID_MPEG4) ? "mp4" : "f4v";
    default: return mobileOnly ? "3gp" : "mp4";
  }
}

// With faststart libavformat moves the movie header to the front in a second pass that reads the
// written data again, hence the condition on readBack.
void IsoMux::Configure(AVFormatContext* ctx, AVDictionary** options, bool readBack) {
  if (readBack) av_dict_set(options, "movflags", "+faststart", 0);
  if (!title_.empty()) av_dict_set(&ctx->metadata, "title", title_.c_str(), 0);
}

}  // namespace zmmux
