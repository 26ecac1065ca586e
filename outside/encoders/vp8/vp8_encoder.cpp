// "Vorn VP8 Encoder": VP8 through libvpx (libavcodec's binding), with IZMVP8Encoder. The
// settings' meaning is written in zm_encoders.h.
#include <uuids.h>

#include <algorithm>

#include "enc_iface.h"
#include "enc_module.h"
#include "video_encoder.h"
#include "zm_encoders.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace zmenc {
namespace {

enum { kBitRate, kQuality, kKeyFrames, kSpeed, kThreads };

std::vector<SettingRange> Vp8Ranges() {
  return {
      {2000000, 10000, 100000000},  // BitRate
      {-1, 4, 63, true, -1},        // Quality: crf
      {120, 1, 1000},               // KeyFrames
      {8, 0, 16},                   // Speed: cpu-used
      {0, 0, 16},                   // Threads
  };
}

// The four-character code of the output, as the type's subtype.
DEFINE_GUID(kVp8Subtype, 0x30385056, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

class Vp8Encoder final : public VideoEncoder, public IZMVP8Encoder {
 public:
  explicit Vp8Encoder(LPUNKNOWN outer)
      : VideoEncoder(TEXT("Vorn VP8 Encoder"), outer, CLSID_ZMVP8Encoder, &own_), own_(Vp8Ranges()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMVP8Encoder)) return GetInterface(static_cast<IZMVP8Encoder*>(this), ppv);
    return VideoEncoder::NonDelegatingQueryInterface(riid, ppv);
  }

  ZM_LONG(BitRate, kBitRate)
  ZM_LONG(Quality, kQuality)
  ZM_LONG(KeyFrames, kKeyFrames)
  ZM_LONG(Speed, kSpeed)
  ZM_LONG(Threads, kThreads)
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  const char* EncoderName(const std::vector<double>&) const override { return "libvpx"; }

  HRESULT Configure(const std::vector<double>& s, const VideoInput& in, AVCodecContext* ctx,
                    AVDictionary** opts) const override {
    ctx->bit_rate = int64_t(s[kBitRate]);
    if (s[kQuality] >= 0) {
      // Constrained quality: the level, with the bit rate as the cap.
      av_dict_set_int(opts, "crf", int64_t(s[kQuality]), 0);
      ctx->qmin = 0;
      ctx->qmax = 63;
    }
    ctx->gop_size = int(s[kKeyFrames]);
    av_dict_set(opts, "deadline", "good", 0);
    av_dict_set_int(opts, "cpu-used", int64_t(s[kSpeed]), 0);
    // Every frame shown: no hidden alternate reference frames, which some containers cannot hold.
    av_dict_set_int(opts, "auto-alt-ref", 0, 0);
    ctx->thread_count = s[kThreads] > 0 ? int(s[kThreads]) : std::clamp((in.width + 639) / 640, 1, 4);
    return S_OK;
  }

 private:
  Settings own_;
};

constexpr EncoderModule kModule{ZM_VP8_ENCODER_NAME, &CLSID_ZMVP8Encoder, CreateEncoder<Vp8Encoder>,
                                &CLSID_VideoCompressorCategory, true,
                                &MEDIATYPE_Video, &GUID_NULL, &kVp8Subtype, nullptr};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
