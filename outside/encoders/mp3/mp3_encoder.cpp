// MPEG Layer-3 through LAME, with IZMMP3Encoder: the Vorn encoder in the audio compressors
// (A:{B8D27088-DF5F-...}), the LAME filter in the DirectShow filters (F:{B8D27088-FF5F-...})
// and the codec-manager codec "85MPEG Layer-3" (an ACM-style entry served by the same class).
// The settings' meaning is written in zm_encoders.h.
#include <uuids.h>
#include <zr_encoderdelay.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "audio_encoder.h"
#include "enc_iface.h"
#include "enc_mediatype.h"
#include "enc_module.h"
#include "zm_encoders.h"

#include <lame/lame.h>

namespace zmenc {
namespace {

enum { kBitRate, kChannels, kSampleRate, kQuality };

// LAME's own messages: its errors to the debugger output, the rest dropped (never the terminal).
void LameError(const char* format, va_list args) {
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  OutputDebugStringA(line);
}
void LameQuiet(const char*, va_list) {}

std::vector<SettingRange> Mp3Ranges() {
  return {{128, 0, 0, true, NAN, {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320}},
          {2, 1, 2},
          {44100, 0, 0, true, NAN, {16000, 22050, 24000, 32000, 44100, 48000}},
          {3, 0, 9}};
}

class Mp3Encoder final : public AudioEncoder, public IZMMP3Encoder {
 public:
  template <const CLSID* Clsid>
  static CUnknown* CALLBACK Create(LPUNKNOWN outer, HRESULT* phr) {
    auto* f = new (std::nothrow) Mp3Encoder(outer, *Clsid);
    if (!f && phr) *phr = E_OUTOFMEMORY;
    return f;
  }
  ~Mp3Encoder() override { CloseCodec(); }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMMP3Encoder)) return GetInterface(static_cast<IZMMP3Encoder*>(this), ppv);
    return AudioEncoder::NonDelegatingQueryInterface(riid, ppv);
  }
  ZM_LONG(BitRate, kBitRate)
  ZM_LONG(Channels, kChannels)
  ZM_LONG(SampleRate, kSampleRate)
  ZM_LONG(Quality, kQuality)
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  Target TargetOf(const std::vector<double>& s, const PcmInput&) const override {
    return {int(s[kSampleRate]), int(s[kChannels])};
  }

  HRESULT OpenCodec(const std::vector<double>& s, const Target& t) override {
    CloseCodec();
    gf_ = lame_init();
    if (!gf_) return E_OUTOFMEMORY;
    lame_set_errorf(gf_, LameError);
    lame_set_msgf(gf_, LameQuiet);
    lame_set_debugf(gf_, LameQuiet);
    lame_set_in_samplerate(gf_, t.rate);
    lame_set_out_samplerate(gf_, t.rate);
    lame_set_num_channels(gf_, t.channels);
    lame_set_mode(gf_, t.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(gf_, int(s[kBitRate]));
    lame_set_quality(gf_, int(s[kQuality]));
    lame_set_bWriteVbrTag(gf_, 0);
    if (lame_init_params(gf_) < 0) {
      CloseCodec();
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // What decoders put before the first source sample: LAME's delay and the decoder's own.
    delay_ = lame_get_encoder_delay(gf_) + 529;
    // Into a writer that cannot say the delay (a file's info frame, an edit list) the delay is
    // trimmed: as many source samples are left out at the start, so that the decoded sound starts
    // at the stream's start.
    trim_ = PeerCannotSayDelay();
    toTrim_ = trim_ ? delay_ : 0;
    bitRate_ = int(s[kBitRate]) * 1000;
    stream_.clear();
    framesOut_ = 0;
    return S_OK;
  }
  int FrameSize() const override { return 1152; }
  void CloseCodec() override {
    if (gf_) lame_close(gf_);
    gf_ = nullptr;
  }
  LONG MaxPacket() const override { return 16384; }

  HRESULT OutputType(CMediaType* mt) override {
    AVCodecParameters* par = avcodec_parameters_alloc();
    if (!par) return E_OUTOFMEMORY;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_MP3;
    par->sample_rate = target_.rate;
    av_channel_layout_default(&par->ch_layout, target_.channels);
    par->bit_rate = bitRate_;
    par->frame_size = target_.rate >= 32000 ? 1152 : 576;
    par->initial_padding = delay_;
    HRESULT hr = MediaTypeOfParameters(par, AVRational{0, 1}, mt);
    avcodec_parameters_free(&par);
    return hr;
  }

  // LAME hands out bytes as frames complete; they go out one frame a sample, each with the
  // time of its place in the stream: the first starts the delay before the first source sample,
  // and the frames of the end stop where the source does.
  HRESULT EncodeFrame(const int16_t* pcm, int samples, int64_t pts) override {
    out_.resize(size_t(samples) * 5 / 4 + 7200 + 8192);
    int n;
    if (pcm && toTrim_ > 0) {
      const int drop = std::min(toTrim_, samples);
      toTrim_ -= drop;
      pcm += size_t(drop) * size_t(target_.channels);
      samples -= drop;
      if (samples == 0) return S_OK;
    }
    const int shift = trim_ ? 0 : delay_;  // the decoded stream's lead before the source's start
    if (!pcm)
      n = lame_encode_flush(gf_, out_.data(), int(out_.size()));
    else if (target_.channels == 1)
      n = lame_encode_buffer(gf_, pcm, pcm, samples, out_.data(), int(out_.size()));
    else
      n = lame_encode_buffer_interleaved(gf_, const_cast<short*>(pcm), samples, out_.data(), int(out_.size()));
    if (n < 0) return E_FAIL;
    stream_.insert(stream_.end(), out_.data(), out_.data() + n);
    size_t at = 0;
    HRESULT hr = S_OK;
    while (hr == S_OK) {
      while (at + 4 <= stream_.size() && !(stream_[at] == 0xFF && (stream_[at + 1] & 0xE0) == 0xE0)) ++at;
      if (at + 4 > stream_.size()) break;
      int spf = 0;
      size_t len = FrameLength(&stream_[at], &spf);
      if (!len) {
        ++at;  // not a header after all
        continue;
      }
      if (at + len > stream_.size()) break;
      int64_t duration = spf;
      if (!pcm) duration = std::clamp<int64_t>(pts + shift - framesOut_, 1, spf);
      hr = Emit(&stream_[at], int(len), framesOut_ - shift, duration);
      framesOut_ += spf;
      at += len;
    }
    stream_.erase(stream_.begin(), stream_.begin() + ptrdiff_t(at));
    return hr;
  }

  // The length of the Layer III frame whose header is at p (0 when it is none), and its samples.
  static size_t FrameLength(const uint8_t* p, int* samples) {
    static const int kRates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kRates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int kFreq[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    int version = (p[1] >> 3) & 3;  // 0: 2.5, 2: MPEG-2, 3: MPEG-1
    int layer = (p[1] >> 1) & 3;
    int rateIndex = p[2] >> 4, freqIndex = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
    if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 || freqIndex == 3) return 0;
    bool mpeg1 = version == 3;
    int kbps = mpeg1 ? kRates1[rateIndex] : kRates2[rateIndex];
    int freq = kFreq[version == 0 ? 0 : version == 2 ? 1 : 2][freqIndex];
    *samples = mpeg1 ? 1152 : 576;
    return size_t((mpeg1 ? 144 : 72) * kbps * 1000 / freq + pad);
  }

 private:
  Mp3Encoder(LPUNKNOWN outer, REFCLSID clsid)
      : AudioEncoder(TEXT("Vorn MPEG Layer-3 Encoder"), outer, clsid, &own_), own_(Mp3Ranges()) {}
  Settings own_;
  lame_global_flags* gf_ = nullptr;
  int bitRate_ = 0;
  int delay_ = 0;  // samples
  bool trim_ = false;  // the delay is trimmed from the source rather than said
  int toTrim_ = 0;     // source samples still to leave out
  // Whether the writer downstream cannot say the delay, as its input pin tells (IZrEncoderDelay);
  // looked for through the filters of one input and one output between (the sample corrector in
  // front of the AVI multiplexer).
  bool PeerCannotSayDelay() {
    IPin* peer = m_pOutput ? m_pOutput->GetConnected() : nullptr;
    if (peer) peer->AddRef();
    bool cannot = false;
    for (int hop = 0; peer && hop < 4; ++hop) {
      IZrEncoderDelay* writer = nullptr;
      if (SUCCEEDED(peer->QueryInterface(IID_IZrEncoderDelay, reinterpret_cast<void**>(&writer))) && writer) {
        cannot = writer->StatesEncoderDelay() == S_FALSE;
        writer->Release();
        break;
      }
      PIN_INFO info{};
      HRESULT hr = peer->QueryPinInfo(&info);
      peer->Release();
      peer = nullptr;
      if (FAILED(hr) || !info.pFilter) break;
      // On through the filter's one output.
      IEnumPins* pins = nullptr;
      if (SUCCEEDED(info.pFilter->EnumPins(&pins)) && pins) {
        IPin* pin = nullptr;
        int outputs = 0;
        IPin* next = nullptr;
        while (pins->Next(1, &pin, nullptr) == S_OK) {
          PIN_DIRECTION dir;
          if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) {
            ++outputs;
            if (!next) pin->ConnectedTo(&next);
          }
          pin->Release();
        }
        pins->Release();
        if (outputs == 1) peer = next;
        else if (next) next->Release();
      }
      info.pFilter->Release();
    }
    if (peer) peer->Release();
    return cannot;
  }
  std::vector<unsigned char> out_;
  std::vector<uint8_t> stream_;  // coded bytes not yet a whole frame
  int64_t framesOut_ = 0;        // samples of the frames sent
};

const EncoderPins kPins(&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &MEDIASUBTYPE_MP3);

const FilterEntry kEntries[] = {
    {&CLSID_ZMMP3EncoderA, ZM_MP3_ENCODER_NAME, &CLSID_AudioCompressorCategory, nullptr, MERIT_DO_NOT_USE, kPins.pins, 2},
    {&CLSID_ZMMP3EncoderF, ZM_MP3_LAME_NAME, &CLSID_LegacyAmFilterCategory, nullptr, MERIT_DO_NOT_USE, kPins.pins, 2}};

HRESULT Register(BOOL reg) {
  HRESULT hr = RegisterModule(kEntries, 2, reg);
  if (FAILED(hr) && reg) return hr;
  HRESULT h = RegisterCodecEntry(CLSID_ZMMP3AcmCodec, CLSID_AudioCompressorCategory, ZM_MP3_CODEC_ENTRY,
                                 u"MPEG Layer-3", reg);
  return FAILED(hr) ? hr : h;
}

}  // namespace
}  // namespace zmenc

CFactoryTemplate g_Templates[] = {
    {ZM_MP3_ENCODER_NAME, &CLSID_ZMMP3EncoderA, zmenc::Mp3Encoder::Create<&CLSID_ZMMP3EncoderA>, nullptr, nullptr},
    {ZM_MP3_LAME_NAME, &CLSID_ZMMP3EncoderF, zmenc::Mp3Encoder::Create<&CLSID_ZMMP3EncoderF>, nullptr, nullptr},
    {u"MPEG Layer-3", &CLSID_ZMMP3AcmCodec, zmenc::Mp3Encoder::Create<&CLSID_ZMMP3AcmCodec>, nullptr, nullptr}};
int g_cTemplates = 3;

ZMENC_MODULE_ENTRY(zmenc::Register)
