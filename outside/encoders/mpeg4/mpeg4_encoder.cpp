// "Vorn MPEG4 Encoder (2.0)": MPEG-4 part 2 through libavcodec's mpeg4, with IZMMP42Encoder.
// The settings' meaning is written in zm_encoders.h.
#include <uuids.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "enc_iface.h"
#include "enc_module.h"
#include "video_encoder.h"
#include "zm_encoders.h"

namespace zmenc {
namespace {

// Offers MPEG-4 part 2 encoding as a DirectShow filter whose sixteen settings end up as libavcodec
// options. The interface's setters and getters reach the settings in own_ through the indices
// below, and the base class is given a pointer to that same object. Configure receives the values
// as one vector in the same index order and writes them into the codec context and the option
// dictionary.
enum { kA, kB, kC, kD, kE, kQuality, kF, kG, kH, kI, kJ, kK, kUseBitRate, kBitRate, kL, kM };

// The rows must stand in the order of the enum, since a setting is found by its index alone; a
// misplaced row would lend its range to another setting. The -1 of SettingA and BitRate lies
// outside their ranges and means "not set": Configure then leaves the pixel shape alone, or takes
// 1500000 bit/s.
std::vector<SettingRange> Mpeg4Ranges() {
  return {
      {-1, 0.1, 10, false, -1},      // SettingA: display aspect ratio
      {300, 1, 1000},                // SettingB: key-frame interval
      {0, 0, 4},                     // SettingC: B-frames
      {16, 0, 64},                   // SettingD: motion-search range
      {16, 0, 1000},                 // SettingE: shortest key-frame interval
      {4, 1, 31},                    // QualityLevel
      {0, 0, 1},                     // SettingF: interlaced
      {1, 0, 1},                     // SettingG: four motion vectors
      {1, 0, 2},                     // SettingH: macroblock decision
      {0, 0, 1},                     // SettingI: trellis
      {3, 0, 5},                     // SettingJ: level
      {0, 0, 1},                     // SettingK: quarter-pixel
      {1, 0, 1},                     // UseBitRate
      {1500000, 1000, 100000000, true, -1},  // BitRate
      {31, 1, 31},                   // SettingL: worst quantizer
      {0, 0, 16},                    // SettingM: threads
  };
}

class Mpeg4Encoder final : public VideoEncoder, public IZMMP42Encoder {
 public:
  // own_ is constructed after the base class, so the base constructor gets only its address and
  // must not read settings through it.
  explicit Mpeg4Encoder(LPUNKNOWN outer)
      : VideoEncoder(TEXT("Vorn MPEG4 Encoder"), outer, CLSID_ZMMP42Encoder, &own_), own_(Mpeg4Ranges()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMMP42Encoder)) return GetInterface(static_cast<IZMMP42Encoder*>(this), ppv);
    return VideoEncoder::NonDelegatingQueryInterface(riid, ppv);
  }

  ZM_PUT(SettingA, double, kA)
  ZM_LONG(SettingB, kB)
  ZM_LONG(SettingC, kC)
  ZM_LONG(SettingD, kD)
  ZM_LONG(SettingE, kE)
  ZM_LONG(QualityLevel, kQuality)
  ZM_LONG(SettingF, kF)
  ZM_LONG(SettingG, kG)
  ZM_LONG(SettingH, kH)
  ZM_LONG(SettingI, kI)
  ZM_LONG(SettingJ, kJ)
  ZM_LONG(SettingK, kK)
  ZM_LONG(UseBitRate, kUseBitRate)
  ZM_LONG(BitRate, kBitRate)
  ZM_LONG(SettingL, kL)
  ZM_LONG(SettingM, kM)
  ZM_GET_DOUBLE(SettingA, kA)
  STDMETHODIMP PrepareSettings() override {
    own_.Reset();
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  const char* EncoderName(const std::vector<double>&) const override { return "mpeg4"; }

  HRESULT Configure(const std::vector<double>& s, const VideoInput& in, AVCodecContext* ctx,
                    AVDictionary** opts) const override {
    // The codec wants the shape of a pixel, not of the picture: 16:9 at 720x576 gives 1.7778 * 576
    // / 720 = 1.4222, stored as 64/45.
    if (s[kA] > 0) ctx->sample_aspect_ratio = av_d2q(s[kA] * in.height / in.width, 1000);
    ctx->gop_size = int(s[kB]);
    ctx->max_b_frames = int(s[kC]);
    if (s[kD] > 0) ctx->me_range = int(s[kD]);
    ctx->keyint_min = int(s[kE]);
    // Each name keeps its leading plus so that it adds to the flags already set in the context;
    // without it the list would replace them.
    std::string flags;
    if (s[kF] != 0) flags += "+ildct+ilme";
    if (s[kG] != 0) flags += "+mv4";
    if (s[kK] != 0) flags += "+qpel";
    av_dict_set_int(opts, "mbd", int64_t(s[kH]), 0);
    av_dict_set_int(opts, "trellis", int64_t(s[kI]), 0);
    // Simple profile unless quarter-pixel motion or B-frames need Advanced Simple.
    ctx->profile = s[kK] != 0 || s[kC] > 0 ? FF_PROFILE_MPEG4_ADVANCED_SIMPLE : FF_PROFILE_MPEG4_SIMPLE;
    ctx->level = int(s[kJ]);
    ctx->qmax = int(s[kL]);
    // Without a bit rate the quantizer is fixed, and libavcodec wants it in lambda units:
    // QualityLevel 4 becomes 4 * 118 = 472.
    if (s[kUseBitRate] == 0) {
      flags += "+qscale";
      ctx->global_quality = int(s[kQuality]) * FF_QP2LAMBDA;
    } else {
      ctx->bit_rate = s[kBitRate] > 0 ? int64_t(s[kBitRate]) : 1500000;
      // With a bit rate, QualityLevel is the finest quantizer allowed. The minimum keeps it from
      // passing qmax: QualityLevel 10 with SettingL 6 gives 6 for both.
      ctx->qmin = std::min(int(s[kQuality]), int(s[kL]));
    }
    if (!flags.empty()) av_dict_set(opts, "flags", flags.c_str(), 0);
    ctx->thread_count = s[kM] > 0 ? int(s[kM]) : SliceThreads(in.height);
    return S_OK;
  }

 private:
  Settings own_;
};

// The 'mp4v' form the ISO multiplexer stores the stream in.
DEFINE_GUID(kIsoSubtype, 0x7634706D, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
constexpr EncoderModule kModule{ZM_MP42_ENCODER_NAME, &CLSID_ZMMP42Encoder, CreateEncoder<Mpeg4Encoder>,
                                &CLSID_VideoCompressorCategory, true,
                                &MEDIATYPE_Video, &GUID_NULL, &MEDIASUBTYPE_MP4V, &kIsoSubtype};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
