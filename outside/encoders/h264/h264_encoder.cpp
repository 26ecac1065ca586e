// "Vorn H264 Encoder (4.0)": H.264 through libx264 (libavcodec's binding), with IZMH264Encoder.
// The settings' meaning is written in zm_encoders.h.
#include <uuids.h>

#include <cmath>

#include "enc_iface.h"
#include "enc_module.h"
#include "video_encoder.h"
#include "zm_encoders.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace zmenc {
namespace {

// Exposes libx264 as a DirectShow video encoder filter whose options are set through a COM
// interface. The enumerators index one table of numeric settings: the ranges, the property
// accessors and the encoder setup share this numbering. Property calls work on the settings object
// held by the filter, while Configure receives a plain vector of values and turns them into codec
// context fields and libx264 options. The module record at the end ties the class to its class id,
// name and media types.
enum { kQuality, kA, kB, kC, kD, kE, kBitRate, kF, kG, kH, kI, kJ };

// Rows are matched to the enumerators by position, so a new setting must take the same place in
// both. A row starts with the default, then the lowest and highest value.
std::vector<SettingRange> H264Ranges() {
  return {
      {10, 0, 51},           // QualityLevel
      {16, 4, 64},           // SettingA: motion-search range
      {0, 0, 16},            // SettingB: B-frames
      {1, 0, 2},             // SettingC: profile
      {-1, 0, 60, false, -1},  // SettingD: VBV seconds
      {-1, -1, 64},          // SettingE: threads
      {1000000, 1000, 500000000},  // BitRate
      {0, 0, 2},             // SettingF: rate control
      {10, 0, 60},           // SettingG: key-frame interval, seconds
      {0, 0, 16},            // SettingH: reference frames
      {0, 0, 6},             // SettingI: tuning
      {0, 0, 1},             // SettingJ: for Flash players
  };
}

class H264Encoder final : public VideoEncoder, public IZMH264Encoder {
 public:
  // Bases are constructed before members, so the base gets the address of own_ while it is not yet
  // constructed and may only store it at that point.
  explicit H264Encoder(LPUNKNOWN outer)
      : VideoEncoder(TEXT("Vorn H264 Encoder"), outer, CLSID_ZMH264Encoder, &own_), own_(H264Ranges()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMH264Encoder)) return GetInterface(static_cast<IZMH264Encoder*>(this), ppv);
    return VideoEncoder::NonDelegatingQueryInterface(riid, ppv);
  }

  ZM_PUT(QualityLevel, LONG, kQuality)
  ZM_PUT(SettingA, LONG, kA)
  ZM_PUT(SettingB, LONG, kB)
  ZM_PUT(SettingC, LONG, kC)
  ZM_PUT(SettingD, float, kD)
  ZM_PUT(SettingE, LONG, kE)
  ZM_PUT(BitRate, LONG, kBitRate)
  ZM_PUT(SettingF, LONG, kF)
  ZM_PUT(SettingG, LONG, kG)
  ZM_PUT(SettingH, LONG, kH)
  ZM_PUT(SettingI, LONG, kI)
  ZM_GET_LONG(QualityLevel, kQuality)
  ZM_GET_LONG(SettingA, kA)
  ZM_GET_LONG(SettingB, kB)
  ZM_GET_LONG(SettingC, kC)
  ZM_GET_FLOAT(SettingD, kD)
  ZM_GET_LONG(SettingE, kE)
  ZM_GET_LONG(BitRate, kBitRate)
  ZM_GET_LONG(SettingF, kF)
  ZM_GET_LONG(SettingG, kG)
  ZM_GET_LONG(SettingH, kH)
  ZM_GET_LONG(SettingI, kI)
  ZM_LONG(SettingJ, kJ)
#define ZM_UNUSED(n) \
  STDMETHODIMP Unused##n() override { return E_NOTIMPL; }
  ZM_UNUSED(27) ZM_UNUSED(28) ZM_UNUSED(29) ZM_UNUSED(30) ZM_UNUSED(31) ZM_UNUSED(32)
#undef ZM_UNUSED
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  const char* EncoderName(const std::vector<double>&) const override { return "libx264"; }

  HRESULT Configure(const std::vector<double>& s, const VideoInput&, AVCodecContext* ctx,
                    AVDictionary** opts) const override {
    // Indexed directly by the setting: the 0..2 range in H264Ranges keeps the lookup in bounds, so
    // widen both together.
    static const char* const kProfiles[] = {"baseline", "main", "high"};
    static const char* const kTunes[] = {nullptr, "film", "animation", "grain", "stillimage", "fastdecode",
                                         "zerolatency"};
    av_dict_set(opts, "profile", kProfiles[int(s[kC])], 0);
    if (int(s[kI]) > 0) av_dict_set(opts, "tune", kTunes[int(s[kI])], 0);
    // Both -1 and 0 become 0, libavcodec's value for automatic threading.
    ctx->thread_count = s[kE] > 0 ? int(s[kE]) : 0;
    ctx->max_b_frames = int(s[kB]);
    if (s[kJ] != 0) av_dict_set(opts, "b-pyramid", "none", 0);
    ctx->me_range = int(s[kA]);
    if (s[kH] > 0) ctx->refs = int(s[kH]);
    double fps = av_q2d(ctx->framerate);
    // Seconds become frames: 10 s at 29.97 fps gives 299.7, rounded to 300. The floor of 1 stops a
    // very low frame rate from rounding to 0.
    ctx->gop_size = s[kG] > 0 ? std::max(1, int(std::lround(s[kG] * fps))) : 250;
    int64_t rate = int64_t(s[kBitRate]);
    switch (int(s[kF])) {
      case 0:
        ctx->bit_rate = rate;
        ctx->qmin = int(s[kQuality]);
        break;
      case 1:
        av_dict_set_int(opts, "crf", int64_t(s[kQuality]), 0);
        break;
      default:
        av_dict_set_int(opts, "qp", int64_t(s[kQuality]), 0);
        break;
    }
    if (s[kD] > 0) {
      ctx->rc_max_rate = rate;
      // The product is taken in double and capped to fit an int: 60 s at 500000000 would be 3e10
      // bits, while 2 s at 1000000 gives 2000000.
      ctx->rc_buffer_size = int(std::min(s[kD] * double(rate), 2e9));
    }
    return S_OK;
  }

 private:
  Settings own_;
};

// The 'avc1' form the ISO multiplexer stores the stream in.
DEFINE_GUID(kIsoSubtype, 0x31637661, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
constexpr EncoderModule kModule{ZM_H264_ENCODER_NAME, &CLSID_ZMH264Encoder, CreateEncoder<H264Encoder>,
                                &CLSID_VideoCompressorCategory, true,
                                &MEDIATYPE_Video, &GUID_NULL, &MEDIASUBTYPE_H264, &kIsoSubtype};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
