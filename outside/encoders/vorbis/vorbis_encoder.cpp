// "Vorn Vorbis Encoder": Vorbis through libvorbis (libavcodec's binding), with IZMVorbisEncoder.
// The settings' meaning is written in zm_encoders.h.
#include <uuids.h>
#include <zr_vorbisformat.h>

#include <algorithm>
#include <cstring>

#include "enc_iface.h"
#include "enc_module.h"
#include "ff_audio_encoder.h"
#include "ff_mediatype.h"
#include "zm_encoders.h"

namespace zmenc {
namespace {

// Encodes PCM audio to Vorbis, adding to the shared audio encoder only what is particular to this
// codec. The enumerators index both own_ and the settings vector passed to TargetOf and Configure,
// so their order must match the rows of VorbisRanges. TargetOf settles rate and channels,
// Configure chooses the rate control, and OutputType can run only once the codec context exists,
// because the headers come from its extradata.
enum { kQuality, kBitRate, kChannels, kSampleRate };

// Each row holds the starting value, the least and the greatest, then optionally one extra value
// outside them: the bit rate is 32 to 500, or 0.
std::vector<SettingRange> VorbisRanges() {
  return {{3, -1, 10}, {0, 32, 500, true, 0}, {0, 0, 8}, {0, 8000, 192000, true, 0}};
}

class VorbisEncoder final : public FfAudioEncoder, public IZMVorbisEncoder {
 public:
  // Bases are constructed before members, so own_ does not exist yet when its address is passed;
  // the base may keep the pointer but not read through it there.
  explicit VorbisEncoder(LPUNKNOWN outer)
      : FfAudioEncoder(TEXT("Vorn Vorbis Encoder"), outer, CLSID_ZMVorbisEncoder, &own_), own_(VorbisRanges()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMVorbisEncoder)) return GetInterface(static_cast<IZMVorbisEncoder*>(this), ppv);
    return FfAudioEncoder::NonDelegatingQueryInterface(riid, ppv);
  }

  ZM_LONG(Quality, kQuality)
  ZM_LONG(BitRate, kBitRate)
  ZM_LONG(Channels, kChannels)
  ZM_LONG(SampleRate, kSampleRate)
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  const char* EncoderName() const override { return "libvorbis"; }

  Target TargetOf(const std::vector<double>& s, const PcmInput& in) const override {
    // With the setting at 0, an input of 44100 keeps its rate, while one of 4000 falls outside the
    // range and becomes 48000.
    int rate = s[kSampleRate] > 0 ? int(s[kSampleRate]) : in.rate >= 8000 && in.rate <= 192000 ? in.rate : 48000;
    return {rate, s[kChannels] > 0 ? int(s[kChannels]) : in.channels};
  }

  HRESULT Configure(const std::vector<double>& s, AVCodecContext* ctx, AVDictionary**) const override {
    // A bit rate overrides the quality; 160 becomes 160000 bits per second.
    if (s[kBitRate] > 0) {
      ctx->bit_rate = int64_t(s[kBitRate]) * 1000;
    } else {
      ctx->flags |= AV_CODEC_FLAG_QSCALE;
      ctx->global_quality = int(s[kQuality] * FF_QP2LAMBDA);
    }
    return S_OK;
  }

  // MEDIASUBTYPE_Vorbis2: the three header packets in the format block after their sizes.
  HRESULT OutputType(CMediaType* mt) override {
    if (!ctx_) return E_UNEXPECTED;
    const uint8_t* packets[3];
    size_t sizes[3];
    // The size is a signed int, so it is clamped first; a negative one would turn into a huge
    // size_t.
    if (!zrff::SplitVorbisHeaders(ctx_->extradata, size_t(std::max(ctx_->extradata_size, 0)), packets, sizes))
      return E_FAIL;
    const size_t total = sizeof(VORBISFORMAT2) + sizes[0] + sizes[1] + sizes[2];
    if (total > 0x7FFFFFFF) return E_FAIL;
    BYTE* block = mt->AllocFormatBuffer(ULONG(total));
    if (!block) return E_OUTOFMEMORY;
    VORBISFORMAT2 head = {DWORD(ctx_->ch_layout.nb_channels), DWORD(ctx_->sample_rate), 0,
                          {DWORD(sizes[0]), DWORD(sizes[1]), DWORD(sizes[2])}};
    std::memcpy(block, &head, sizeof head);
    size_t at = sizeof head;
    // The packets lie back to back without separators; a reader finds them by the sizes in the
    // head.
    for (int i = 0; i < 3; ++i) {
      std::memcpy(block + at, packets[i], sizes[i]);
      at += sizes[i];
    }
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_Vorbis2);
    mt->SetFormatType(&FORMAT_VorbisFormat2);
    mt->SetTemporalCompression(FALSE);
    mt->SetVariableSize();
    return S_OK;
  }

 private:
  Settings own_;
};

constexpr EncoderModule kModule{ZM_VORBIS_ENCODER_NAME, &CLSID_ZMVorbisEncoder, CreateEncoder<VorbisEncoder>,
                                &CLSID_AudioCompressorCategory, true,
                                &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &MEDIASUBTYPE_Vorbis2, nullptr};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
