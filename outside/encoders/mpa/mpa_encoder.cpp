// "Vorn MPEG Audio Encoder (2.0)": MPEG-1 Layer II through libavcodec's mp2, with IZMMPAEncoder.
// The settings' meaning is written in zm_encoders.h.
#include <uuids.h>

#include "enc_iface.h"
#include "enc_module.h"
#include "ff_audio_encoder.h"
#include "zm_encoders.h"

namespace zmenc {
namespace {

enum { kBitRate, kChannels, kSampleRate };

std::vector<SettingRange> MpaRanges() {
  return {{224, 0, 0, true, NAN, {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}},
          {2, 1, 2},
          {48000, 0, 0, true, NAN, {16000, 22050, 24000, 32000, 44100, 48000}}};
}

class MpaEncoder final : public FfAudioEncoder, public IZMMPAEncoder {
 public:
  explicit MpaEncoder(LPUNKNOWN outer)
      : FfAudioEncoder(TEXT("Vorn MPEG Audio Encoder"), outer, CLSID_ZMMPAEncoder, &own_), own_(MpaRanges()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMMPAEncoder)) return GetInterface(static_cast<IZMMPAEncoder*>(this), ppv);
    return FfAudioEncoder::NonDelegatingQueryInterface(riid, ppv);
  }

  ZM_LONG(BitRate, kBitRate)
  ZM_LONG(Channels, kChannels)
  ZM_LONG(SampleRate, kSampleRate)
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  const char* EncoderName() const override { return "mp2"; }

  Target TargetOf(const std::vector<double>& s, const PcmInput&) const override {
    return {int(s[kSampleRate]), int(s[kChannels])};
  }

  // The codec refuses a rate its sample rate has none of (above 160 kbit/s at half rates).
  HRESULT Configure(const std::vector<double>& s, AVCodecContext* ctx, AVDictionary**) const override {
    ctx->bit_rate = int64_t(s[kBitRate]) * 1000;
    // Layer II frames stand alone: no global header.
    ctx->flags &= ~AV_CODEC_FLAG_GLOBAL_HEADER;
    return S_OK;
  }

 private:
  Settings own_;
};

constexpr EncoderModule kModule{ZM_MPA_ENCODER_NAME, &CLSID_ZMMPAEncoder, CreateEncoder<MpaEncoder>,
                                &CLSID_AudioCompressorCategory, true,
                                &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &MEDIASUBTYPE_MPEG1AudioPayload, nullptr};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
