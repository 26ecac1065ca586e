// The Vorn AAC encoder {E2B7DD70-...}: AAC through libavcodec's aac, with IZMAACEncoder. The
// settings' meaning is written in zm_encoders.h.
#include <uuids.h>

#include "enc_iface.h"
#include "enc_module.h"
#include "ff_audio_encoder.h"
#include "zm_encoders.h"

namespace zmenc {
namespace {

// Offers libavcodec's AAC encoder as a filter: the COM setters fill own_, and the base class
// passes the values to the overrides here as a vector indexed by this enum. TargetOf picks the
// sample rate and channel count, Configure turns the other settings into codec fields and options,
// and Frame shapes each finished packet. Configure also notes in adts_ whether packets get ADTS
// headers. Frame and AdjustParameters read that flag, so Configure has to run before them.
enum { kBitRate, kChannels, kSwC, kSetE, kSetC, kSetB, kSetD, kSwD, kSetA, kSampleRate, kSwA, kSwB };

// The position in this table is the frequency index written into ADTS headers (48000 is 3, 44100
// is 4), so the order must stay.
const int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};

// One range per enum value, in the same order, because the overrides index the settings with the
// enum. The first number is the default: 128 kbit/s, stereo, 48000 Hz.
std::vector<SettingRange> AacRanges() {
  SettingRange sw{0, 0, 1};
  SettingRange rates{48000, 0, 0};
  for (int r : kAacRates) rates.list.push_back(r);
  return {{128, 8, 512}, {2, 1, 2}, sw, {0, 4000, 20000, true, 0}, {0, 0, 5}, {1, 0, 1}, {1, 0, 2}, sw,
          {0, 0, 2}, rates, sw, sw};
}

class AacEncoder final : public FfAudioEncoder, public IZMAACEncoder {
 public:
  // The base receives the address of own_ before own_ is constructed, so the base constructors may
  // keep the pointer but not use it.
  explicit AacEncoder(LPUNKNOWN outer)
      : FfAudioEncoder(TEXT("Vorn AAC Encoder"), outer, CLSID_ZMAACEncoder, &own_), own_(AacRanges()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMAACEncoder)) return GetInterface(static_cast<IZMAACEncoder*>(this), ppv);
    return FfAudioEncoder::NonDelegatingQueryInterface(riid, ppv);
  }

  ZM_LONG(BitRate, kBitRate)
  ZM_LONG(Channels, kChannels)
  ZM_BOOL(SwitchC, kSwC)
  ZM_LONG(SettingE, kSetE)
  ZM_LONG(SettingC, kSetC)
  ZM_LONG(SettingB, kSetB)
  ZM_LONG(SettingD, kSetD)
  ZM_BOOL(SwitchD, kSwD)
  ZM_LONG(SettingA, kSetA)
  ZM_LONG(SampleRate, kSampleRate)
  ZM_BOOL(SwitchA, kSwA)
  ZM_BOOL(SwitchB, kSwB)
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  const char* EncoderName() const override { return "aac"; }

  Target TargetOf(const std::vector<double>& s, const PcmInput&) const override {
    return {int(s[kSampleRate]), int(s[kChannels])};
  }

  HRESULT Configure(const std::vector<double>& s, AVCodecContext* ctx, AVDictionary** opts) const override {
    static const int kProfiles[] = {FF_PROFILE_AAC_LOW, FF_PROFILE_AAC_MAIN, FF_PROFILE_AAC_LTP};
    ctx->profile = kProfiles[int(s[kSetA])];
    // A positive quality selects variable bit rate and leaves the bit rate setting unused. At 0
    // the kbit/s value is scaled to bit/s, 128 becoming 128000.
    if (s[kSetC] > 0) {
      // Quality 1 to 5 as the encoder's lambda 40 to 200 (120, its default, at 3).
      ctx->flags |= AV_CODEC_FLAG_QSCALE;
      ctx->global_quality = int(s[kSetC]) * 40;
    } else {
      ctx->bit_rate = int64_t(s[kBitRate]) * 1000;
    }
    ctx->cutoff = int(s[kSetE]);
    av_dict_set(opts, "aac_coder", s[kSetD] == 2 ? "fast" : "twoloop", 0);
    av_dict_set_int(opts, "aac_pns", s[kSwA] != 0, 0);
    av_dict_set_int(opts, "aac_is", s[kSwB] != 0, 0);
    av_dict_set_int(opts, "aac_ms", s[kSwC] != 0, 0);
    av_dict_set_int(opts, "aac_tns", s[kSwD] != 0, 0);
    adts_ = s[kSetB] == 0;
    return S_OK;
  }

  // ADTS: a 7-byte header without CRC before each raw frame.
  void Frame(const AVPacket* pkt, std::vector<uint8_t>* out) const override {
    if (!adts_) return FfAudioEncoder::Frame(pkt, out);
    int rateIndex = 0;
    for (int i = 0; i < 12; ++i)
      if (kAacRates[i] == ctx_->sample_rate) rateIndex = i;
    int object = ctx_->profile + 1;
    int ch = ctx_->ch_layout.nb_channels;
    size_t len = size_t(pkt->size) + 7;
    // The length counts the header too and is split over three bytes. A 200-byte LC packet at
    // 48000 Hz stereo has len 207 and gets FF F1 4C 80 19 FF FC.
    out->assign({0xFF, 0xF1, uint8_t(((object - 1) << 6) | (rateIndex << 2) | (ch >> 2)),
                 uint8_t(((ch & 3) << 6) | (len >> 11)), uint8_t((len >> 3) & 0xFF), uint8_t(((len & 7) << 5) | 0x1F),
                 0xFC});
    out->insert(out->end(), pkt->data, pkt->data + pkt->size);
  }

  void AdjustParameters(AVCodecParameters* par) const override {
    // Raw frames keep the extradata, since a decoder has no other source for their configuration.
    if (!adts_) return;
    // The ADTS type carries no configuration: each frame has it.
    av_freep(&par->extradata);
    par->extradata_size = 0;
  }

 private:
  Settings own_;
  mutable bool adts_ = false;
};

// The 'mp4a' form the ISO multiplexer stores the stream in.
DEFINE_GUID(kIsoSubtype, 0x6134706D, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
// Listed under its class id: "@device:sw:{audio compressors}\{E2B7DD70-...}".
constexpr EncoderModule kModule{ZM_AAC_ENCODER_NAME, &CLSID_ZMAACEncoder, CreateEncoder<AacEncoder>,
                                &CLSID_AudioCompressorCategory, false,
                                &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &MEDIASUBTYPE_RAW_AAC1, &kIsoSubtype};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
