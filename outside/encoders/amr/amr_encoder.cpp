// The Vorn AMR encoder {E2B7DBBF-...}: AMR-NB speech (3GPP TS 26.073) through opencore-amrnb,
// with IZMAMREncoder. The setting's meaning is written in zm_encoders.h.
#include <mmreg.h>
#include <uuids.h>

#include <cstring>

#include "enc_iface.h"
#include "enc_module.h"
#include "audio_encoder.h"
#include "zm_encoders.h"

#include <opencore-amrnb/interf_enc.h>

namespace zmenc {
namespace {

// Codes speech as AMR-NB, one packet per 20 ms. The base class resamples the input to the 8000 Hz
// mono that TargetOf asks for, cuts it into blocks of FrameSize samples and hands them to
// EncodeFrame, which codes a block and sends it on through Emit. OpenCodec copies the mode from
// the settings into mode_, which OutputType and EncodeFrame use, so it has to run before them.
enum { kMode };

// AMR in its storage format: 'samr', with the wave format tag FFmpeg gives AMR-NB.
DEFINE_GUID(kSubtypeSamr, 0x726D6173, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
constexpr WORD kAmrTag = 0x0057;
constexpr int kFrame = 160;
// Bits per second of each mode, indexed by the setting's range of 0 to 7.
const int kModeBits[] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};

class AmrEncoder final : public AudioEncoder, public IZMAMREncoder {
 public:
  explicit AmrEncoder(LPUNKNOWN outer)
      : AudioEncoder(TEXT("Vorn AMR Encoder"), outer, CLSID_ZMAMREncoder, &own_), own_({{7, 0, 7}}) {}
  // The codec is closed here because a base destructor can no longer reach this class's
  // CloseCodec.
  ~AmrEncoder() override { CloseCodec(); }
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMAMREncoder)) return GetInterface(static_cast<IZMAMREncoder*>(this), ppv);
    return AudioEncoder::NonDelegatingQueryInterface(riid, ppv);
  }
  ZM_LONG(SettingA, kMode)
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  Target TargetOf(const std::vector<double>&, const PcmInput&) const override { return {8000, 1}; }

  HRESULT OpenCodec(const std::vector<double>& s, const Target&) override {
    // Opening again first drops the previous state, which would otherwise leak.
    CloseCodec();
    mode_ = int(s[kMode]);
    state_ = Encoder_Interface_init(0);
    return state_ ? S_OK : E_OUTOFMEMORY;
  }
  int FrameSize() const override { return kFrame; }
  // Clearing the pointer makes a second call harmless, such as the destructor's after a stop.
  void CloseCodec() override {
    if (state_) Encoder_Interface_exit(state_);
    state_ = nullptr;
  }
  LONG MaxPacket() const override { return 64; }

  HRESULT OutputType(CMediaType* mt) override {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&kSubtypeSamr);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    mt->SetTemporalCompression(FALSE);
    mt->SetVariableSize();
    auto* w = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (!w) return E_OUTOFMEMORY;
    std::memset(w, 0, sizeof(WAVEFORMATEX));
    w->wFormatTag = kAmrTag;
    w->nChannels = 1;
    w->nSamplesPerSec = 8000;
    // Mode 7 gives 12200 / 8 = 1525 bytes per second; mode 0 gives 593, the fraction being
    // dropped.
    w->nAvgBytesPerSec = DWORD(kModeBits[mode_] / 8);
    w->nBlockAlign = 1;
    return S_OK;
  }

  HRESULT EncodeFrame(const int16_t* pcm, int samples, int64_t pts) override {
    if (!pcm) return S_OK;  // nothing held back
    // The block must not exceed kFrame samples; EncodePending passes 160, or fewer for the rest at
    // the end of the stream.
    int16_t speech[kFrame] = {};
    std::memcpy(speech, pcm, size_t(samples) * 2);  // a short last frame ends in silence
    uint8_t out[64];
    int n = Encoder_Interface_Encode(state_, Mode(mode_), speech, out, 0);
    if (n <= 0) return E_FAIL;
    // The duration is the full 160 samples even for a padded last block, as the decoder will
    // produce that many.
    return Emit(out, n, pts, kFrame);
  }

 private:
  Settings own_;
  void* state_ = nullptr;
  int mode_ = 7;
};

constexpr EncoderModule kModule{ZM_AMR_ENCODER_NAME, &CLSID_ZMAMREncoder, CreateEncoder<AmrEncoder>,
                                &CLSID_AudioCompressorCategory, false,
                                &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &kSubtypeSamr, nullptr};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
