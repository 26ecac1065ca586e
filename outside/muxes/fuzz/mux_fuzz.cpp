// Fuzz target of the multiplexers: streams described and filled by the input go through a
// multiplexer of the module into a recording sink. The input picks the multiplexer, one video
// and one audio codec with their sizes, rates and private data, then packets:
//   [mux][video codec][audio codec][w/8][h/8][rate][extra len][extra...] then per packet
//   [stream & key][len hi][len lo][bytes...]
// Streams the multiplexer refuses are left out; whatever it accepts must be written or refused
// with an error, never crash. Vorbis comes as the splitters give it: headers in band (the packets
// may be headers), or, with private data of 12 bytes or more, a Matroska splitter's block whose
// header sizes are those 12 bytes and whose packets the rest.
#include <streams.h>
#include <uuids.h>
#include <zr_vorbisformat.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include <zr_vorbisformat.h>

#include "ff_mediatype.h"
#include "muxes.h"
#include "push_sink.h"

namespace {

const AVCodecID kVideo[] = {AV_CODEC_ID_H264, AV_CODEC_ID_MPEG4, AV_CODEC_ID_H263, AV_CODEC_ID_MPEG2VIDEO,
                            AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_FLV1, AV_CODEC_ID_DVVIDEO, AV_CODEC_ID_VP8,
                            AV_CODEC_ID_THEORA, AV_CODEC_ID_HEVC};
const AVCodecID kAudio[] = {AV_CODEC_ID_AAC, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AC3, AV_CODEC_ID_PCM_S16LE,
                            AV_CODEC_ID_VORBIS, AV_CODEC_ID_OPUS, AV_CODEC_ID_FLAC, AV_CODEC_ID_AMR_NB};
const int kRates[] = {8000, 22050, 44100, 48000};

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

// The media type of a stream of `codec`, as the splitter would give it; Vorbis also as its
// encoder gives it (an odd first private byte): a Vorbis2 block, the rest of the private data.
bool TypeOf(AVCodecID codec, int w, int h, int rate, const std::string& extra, CMediaType* mt) {
  if (codec == AV_CODEC_ID_VORBIS && !extra.empty() && (extra[0] & 1)) {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_Vorbis2);
    mt->SetFormatType(&FORMAT_VorbisFormat2);
    return mt->SetFormat(reinterpret_cast<const BYTE*>(extra.data()) + 1, ULONG(extra.size() - 1)) != FALSE;
  }
  AVFormatContext* fmt = avformat_alloc_context();
  AVStream* st = fmt ? avformat_new_stream(fmt, nullptr) : nullptr;
  bool ok = false;
  if (st) {
    AVCodecParameters* par = st->codecpar;
    par->codec_id = codec;
    par->codec_type = avcodec_get_type(codec);
    par->width = w;
    par->height = h;
    par->sample_rate = rate;
    av_channel_layout_default(&par->ch_layout, 2);
    st->avg_frame_rate = AVRational{25, 1};
    if (!extra.empty()) {
      par->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      std::memcpy(par->extradata, extra.data(), extra.size());
      par->extradata_size = int(extra.size());
    }
    ok = SUCCEEDED(zrff::StreamToSplitterType(st, mt));
    if (codec == AV_CODEC_ID_VORBIS && extra.size() >= 12) {
      std::string block(24, '\0');
      block[0] = 2;
      std::memcpy(&block[4], &rate, 4);
      block.replace(12, 12, extra.substr(0, 12));
      block += extra.substr(12);
      mt->InitMediaType();
      mt->SetType(&MEDIATYPE_Audio);
      mt->SetSubtype(&MEDIASUBTYPE_Vorbis);
      mt->SetFormatType(&FORMAT_VorbisFormat);
      ok = mt->SetFormat(reinterpret_cast<const BYTE*>(block.data()), ULONG(block.size()));
    }
  }
  avformat_free_context(fmt);
  return ok;
}

IPin* InputOf(IBaseFilter* f) {
  IEnumPins* e = nullptr;
  f->EnumPins(&e);
  IPin* p = nullptr;
  IPin* found = nullptr;
  while (!found && e->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION d;
    p->QueryDirection(&d);
    IPin* peer = nullptr;
    if (d == PINDIR_INPUT && p->ConnectedTo(&peer) != S_OK) found = p;
    else p->Release();
    if (peer) peer->Release();
  }
  e->Release();
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  size_t count = 0;
  const zmmux::MuxEntry* table = zmmux::MuxTable(&count);
  const zmmux::MuxEntry& entry = table[in.Byte() % count];
  AVCodecID vcodec = kVideo[in.Byte() % (sizeof kVideo / sizeof kVideo[0])];
  AVCodecID acodec = kAudio[in.Byte() % (sizeof kAudio / sizeof kAudio[0])];
  int w = 8 * (1 + in.Byte() % 90), h = 8 * (1 + in.Byte() % 72);
  int rate = kRates[in.Byte() % 4];
  std::string extra;
  for (int n = in.Byte() % 64; n > 0 && in.n; --n) extra += char(in.Byte());

  HRESULT hr = S_OK;
  zmmux::Mux* made = entry.kind == zmmux::Kind::Iso ? new zmmux::IsoMux(nullptr, &hr) : new zmmux::Mux(entry, nullptr, &hr);
  // One thread feeds both inputs here: no queue may fill (the tests cover the waiting).
  made->SetQueueLimit(size_t(1) << 20);
  IBaseFilter* mux = nullptr;
  made->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&mux));
  auto* sink = new dstest::SinkFilter(MEDIATYPE_Stream);
  sink->AddRef();
  IPin* out = nullptr;
  mux->FindPin(u"Output", &out);
  out->Connect(&sink->pin, nullptr);

  dstest::PushSource* sources[2] = {};
  CMediaType types[2];
  bool have[2] = {TypeOf(vcodec, w, h, 0, extra, &types[0]), TypeOf(acodec, 0, 0, rate, extra, &types[1])};
  for (int i = 0; i < 2; ++i) {
    if (!have[i]) continue;
    sources[i] = new dstest::PushSource(types[i], 2, 1 << 16);
    sources[i]->AddRef();
    IPin* to = InputOf(mux);
    if (!to || FAILED(sources[i]->pin.Connect(to, &types[i]))) {
      sources[i]->Release();
      sources[i] = nullptr;
    }
    if (to) to->Release();
  }
  if (SUCCEEDED(sink->Pause()) && SUCCEEDED(mux->Pause())) {
    for (auto* s : sources)
      if (s) s->Pause();
    REFERENCE_TIME t[2] = {0, 0};
    while (in.n >= 3) {
      uint8_t head = in.Byte();
      size_t len = size_t(in.Byte()) << 8;
      len |= in.Byte();
      std::string bytes;
      for (; len > 0 && in.n; --len) bytes += char(in.Byte());
      int i = head & 1;
      if (!sources[i]) continue;
      REFERENCE_TIME start = t[i] + (head & 0x40 ? -400000 : 400000);
      t[i] = start;
      if (FAILED(sources[i]->Push(bytes, start, start + 400000, (head & 2) != 0))) break;
    }
    for (auto* s : sources)
      if (s) s->End();
  }
  sink->Stop();
  mux->Stop();
  for (auto* s : sources)
    if (s) {
      s->Stop();
      s->pin.Disconnect();
      s->Release();
    }
  out->Disconnect();
  sink->pin.Disconnect();
  out->Release();
  for (int n = 1;; ++n) {
    IPin* p = nullptr;
    std::u16string name = u"Input 0" + std::u16string(1, char16_t(u'0' + n));
    if (n > 9 || FAILED(mux->FindPin(name.c_str(), &p))) break;
    p->Disconnect();
    p->Release();
  }
  mux->Release();
  sink->Release();
  return 0;
}
