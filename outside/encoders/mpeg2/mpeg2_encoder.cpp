// "Vorn MPEG2 Encoder (3.0)": MPEG-2 video through libavcodec's mpeg2video, with
// IZMMPG2Encoder. The settings' meaning is written in zm_encoders.h.
#include <uuids.h>

#include <algorithm>
#include <cmath>

#include "enc_iface.h"
#include "enc_module.h"
#include "video_encoder.h"
#include "zm_encoders.h"

namespace zmenc {
namespace {

enum {
  kVideoType, kProfile, kLevel, kFrameRate, kRateControl, kBitRate, kIFrames, kPFrames, kVBRQuality, kVideoFormat,
  kShowWarnings, kDefaultMode
};

std::vector<SettingRange> Mpeg2Ranges() {
  return {
      {4, 4, 4},                      // VideoType: DVD
      {1, 0, 2},                      // Profile
      {1, 0, 3},                      // Level
      {-1, 0, 4, true, -1},           // FrameRate code; -1 the source's
      {0, 0, 0, true, NAN, {0, 2}},   // RateControl: variable or constant
      {5500000, 100000, 8800000},     // BitRate
      {15, 1, 32},                    // IFrames
      {3, 1, 16},                     // PFrames
      {4, 1, 31},                     // VBRQuality
      {5, 0, 5},                      // VideoFormat
      {0, 0, 1},                      // ShowWarnings
      {0, 0, 2},                      // DefaultMode
  };
}

// The rates of the FrameRate codes, then MPEG-2's others.
const AVRational kRates[] = {{24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
// Largest picture of each level (Low, Main, High-1440, High).
const int kLevelSize[][2] = {{352, 288}, {720, 576}, {1440, 1152}, {1920, 1152}};
// The DVD buffer (VBV) of 224 KB.
constexpr int kVbvBits = 1835008;

// The stream's rate: the code's, or with -1 the input's when MPEG-2 has it, else the next higher
// one MPEG-2 has (pictures repeated to fill it), 60 above that, 29.97 when the input gives none.
AVRational RateOf(double code, AVRational input) {
  if (code >= 0) return kRates[int(code)];
  if (input.num <= 0 || input.den <= 0) return kRates[3];
  const double in = av_q2d(input);
  AVRational best{0, 1};
  for (AVRational r : kRates) {
    const double off = std::fabs(in / av_q2d(r) - 1.0);
    if (off < 0.0005 && (best.num == 0 || off < std::fabs(in / av_q2d(best) - 1.0))) best = r;
  }
  if (best.num) return best;
  for (AVRational r : kRates)
    if (av_q2d(r) > in && (best.num == 0 || av_q2d(r) < av_q2d(best))) best = r;
  return best.num ? best : AVRational{60, 1};
}

// The lowest level from the one set that holds the picture; -1 when none does.
int LevelFor(double level, int w, int h) {
  for (int l = int(level); l < 4; ++l)
    if (w <= kLevelSize[l][0] && h <= kLevelSize[l][1]) return l;
  return -1;
}

class Mpeg2Encoder final : public VideoEncoder, public IZMMPG2Encoder {
 public:
  explicit Mpeg2Encoder(LPUNKNOWN outer)
      : VideoEncoder(TEXT("Vorn MPEG2 Encoder"), outer, CLSID_ZMMPG2Encoder, &own_), own_(Mpeg2Ranges()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMMPG2Encoder)) return GetInterface(static_cast<IZMMPG2Encoder*>(this), ppv);
    return VideoEncoder::NonDelegatingQueryInterface(riid, ppv);
  }

  ZM_LONG(VideoType, kVideoType)
  ZM_LONG(Profile, kProfile)
  ZM_LONG(Level, kLevel)
  ZM_LONG(FrameRate, kFrameRate)
  ZM_LONG(RateControl, kRateControl)
  ZM_LONG(BitRate, kBitRate)
  ZM_LONG(IFrames, kIFrames)
  ZM_LONG(PFrames, kPFrames)
  ZM_LONG(VBRQuality, kVBRQuality)
  ZM_LONG(VideoFormat, kVideoFormat)
  ZM_BOOL(ShowWarnings, kShowWarnings)
  ZM_GET_LONG(DefaultMode, kDefaultMode)

  STDMETHODIMP put_DefaultMode(LONG v) override {
    if (!own_.Valid(kDefaultMode, v)) return E_INVALIDARG;
    if (v == 1 || v == 2) {
      // DVD: NTSC at 29.97 with a GOP of 15, PAL at 25 with 12; variable rate up to 5.5 Mbit/s.
      own_.Put(kFrameRate, v == 1 ? 3 : 2);
      own_.Put(kRateControl, 0);
      own_.Put(kBitRate, 5500000);
      own_.Put(kIFrames, v == 1 ? 15 : 12);
      own_.Put(kPFrames, 3);
    }
    return own_.Put(kDefaultMode, v);
  }

  STDMETHODIMP get_EstimatedBitRate(LONG* v) override {
    if (!v) return E_POINTER;
    std::vector<double> s = own_.Snapshot();
    double rate = s[kBitRate];
    if (s[kRateControl] == 0) {
      int w = 720, h = 480;
      {
        CAutoLock l(&m_csFilter);
        VideoInput in;
        if (m_pInput && m_pInput->IsConnected() && SUCCEEDED(ParseVideoInput(&m_pInput->CurrentMediaType(), &in))) {
          w = in.width;
          h = in.height;
        }
      }
      // About 0.9 bits a pixel at quantizer 1, falling with the quantizer.
      double estimate = double(w) * h * av_q2d(RateOf(s[kFrameRate], AVRational{0, 1})) * 0.9 / s[kVBRQuality];
      rate = std::min(rate, estimate);
    }
    *v = LONG(rate);
    return S_OK;
  }

  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  const char* EncoderName(const std::vector<double>&) const override { return "mpeg2video"; }

  AVRational StreamRate(const std::vector<double>& s, AVRational input) const override {
    return RateOf(s[kFrameRate], input);
  }

  bool RepeatsPictures() const override { return true; }

  // A picture larger than the level set takes the next level that holds it.
  HRESULT CheckSize(const std::vector<double>& s, int w, int h) const override {
    return (w & 1) || (h & 1) || LevelFor(s[kLevel], w, h) < 0 ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
  }

  HRESULT Configure(const std::vector<double>& s, const VideoInput& in, AVCodecContext* ctx,
                    AVDictionary** opts) const override {
    static const int kProfiles[] = {FF_PROFILE_MPEG2_SIMPLE, FF_PROFILE_MPEG2_MAIN, FF_PROFILE_MPEG2_HIGH};
    static const int kLevels[] = {10, 8, 6, 4};
    ctx->profile = kProfiles[int(s[kProfile])];
    int level = LevelFor(s[kLevel], in.width, in.height);
    ctx->level = kLevels[level < 0 ? int(s[kLevel]) : level];
    ctx->gop_size = int(s[kIFrames]);
    // Simple profile has no B-frames.
    ctx->max_b_frames = s[kProfile] == 0 ? 0 : int(s[kPFrames]) - 1;
    int64_t rate = int64_t(s[kBitRate]);
    ctx->rc_max_rate = rate;
    ctx->rc_buffer_size = kVbvBits;
    if (s[kRateControl] == 2) {
      ctx->bit_rate = rate;
      ctx->rc_min_rate = rate;
    } else {
      ctx->flags |= AV_CODEC_FLAG_QSCALE;
      ctx->global_quality = int(s[kVBRQuality]) * FF_QP2LAMBDA;
      ctx->bit_rate = rate;
    }
    // Slices coded side by side, as many threads as the picture's height gives.
    ctx->thread_count = SliceThreads(in.height);
    av_dict_set_int(opts, "video_format", int64_t(s[kVideoFormat]), 0);
    return S_OK;
  }

 private:
  Settings own_;
};

constexpr EncoderModule kModule{ZM_MPG2_ENCODER_NAME, &CLSID_ZMMPG2Encoder, CreateEncoder<Mpeg2Encoder>,
                                &CLSID_VideoCompressorCategory, true,
                                &MEDIATYPE_Video, &GUID_NULL, &MEDIASUBTYPE_MPEG2_VIDEO, nullptr};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
