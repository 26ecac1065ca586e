// DV Mux over libavformat's DV muxer.
#include "dvmux.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <new>

#include "dshow_server.h"

namespace zrdshow {

namespace {

// Sets up the shared FFMux base class to write DV: kDV names the libavformat muxer and lists the
// codecs for it, each list ending in AV_CODEC_ID_NONE. AcceptCodec narrows these to the picture
// sizes and sound formats handled here, and Configure fills in the video stream's parameters.
const AVCodecID kVideo[] = {AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_NONE};
const AVCodecID kAudio[] = {AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_NONE};
const MuxFormat kDV = {"dv", &MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd, kVideo, kAudio, 2, true};

SystemFilterPins DVMuxPins() {
  static const REGPINTYPES kIn[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd}, {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
  static const REGPINTYPES kOut = {&MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd};
  static const REGFILTERPINS2 kPins[] = {{REG_PINFLAG_B_MANY, 1, 2, kIn, 0, nullptr, &GUID_NULL},
                                         {REG_PINFLAG_B_OUTPUT, 1, 1, &kOut, 0, nullptr, &GUID_NULL}};
  return {kPins, 2};
}

const SystemClass g_dvMux(CLSID_DVMux, u"DV Muxer", CreateObject<DVMux::CreateInstance>, MERIT_DO_NOT_USE, DVMuxPins);

}  // namespace

CUnknown* WINAPI DVMux::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
  DVMux* f = new (std::nothrow) DVMux(pUnk, phr);
  if (!f && phr) *phr = E_OUTOFMEMORY;
  return f;
}

DVMux::DVMux(LPUNKNOWN pUnk, HRESULT* phr) : FFMux(NAME("DV Muxer"), pUnk, CLSID_DVMux, kDV, phr) {}

HRESULT DVMux::AcceptCodec(const zrff::CodecSetup& c) {
  // The base class's own checks come first, and their failure code is passed on unchanged.
  HRESULT hr = FFMux::AcceptCodec(c);
  if (FAILED(hr)) return hr;
  if (c.kind == AVMEDIA_TYPE_VIDEO) return c.width == 720 && (c.height == 480 || c.height == 576) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  // Whatever is not video is judged as audio here: 48000 Hz stereo passes, 48000 Hz mono does not.
  bool rate = c.sampleRate == 48000 || c.sampleRate == 44100 || c.sampleRate == 32000;
  return rate && c.channels == 2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

void DVMux::Configure(AVFormatContext* ctx, AVDictionary**, bool) {
  // The DV profile is found from the picture's size, sampling and frame period.
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    // Any height but 480 is treated as PAL, which relies on AcceptCodec letting in just 480 and
    // 576.
    bool ntsc = st->codecpar->height == 480;
    st->codecpar->format = ntsc ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV420P;
    st->time_base = ntsc ? AVRational{1001, 30000} : AVRational{1, 25};
  }
}

}  // namespace zrdshow
