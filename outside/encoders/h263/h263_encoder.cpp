// "Vorn H263 Encoder (2.0)": H.263 through libavcodec's h263 (baseline) and h263p (H.263+),
// with IZMH263Encoder. The settings' meaning is written in zm_encoders.h.
#include <uuids.h>

#include <string>

#include "enc_iface.h"
#include "enc_module.h"
#include "video_encoder.h"
#include "zm_encoders.h"

namespace zmenc {
namespace {

// These are indices into the settings vector `s`, so their order must match the entries of
// H263Ranges one for one. Inserting a value in only one of the two lists shifts every later
// setting onto its neighbour's range.
enum { kSwA, kSwB, kBitRate, kSwC, kSwD, kSwE, kSwF, kSwG, kSwH, kSetA, kSwI, kSwJ, kSetB, kSetC, kSetD, kSetE };

std::vector<SettingRange> H263Ranges() {
  SettingRange sw{0, 0, 1};
  return {sw, sw, {64000, 8000, 4000000}, sw, sw, sw, sw, sw, sw, {-1, 1, 31, false, -1}, sw, sw,
          {1, 1, 31}, {60, 1, 600}, {0, 0, 31}, {0, 0, 1}};
}

// The picture sizes of baseline H.263 (sub-QCIF to 16CIF).
bool BaselineSize(int w, int h) {
  static const int kSizes[][2] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
  // Width and height must match as a pair: 352x288 passes, while 288x352 and 352x240 do not.
  for (auto& s : kSizes)
    if (s[0] == w && s[1] == h) return true;
  return false;
}

class H263Encoder final : public VideoEncoder, public IZMH263Encoder {
 public:
  // The base is constructed before `own_`, so it is handed the address of a member that does not
  // exist yet. The base constructor may keep the pointer but must not read settings through it.
  explicit H263Encoder(LPUNKNOWN outer)
      : VideoEncoder(TEXT("Vorn H263 Encoder"), outer, CLSID_ZMH263Encoder, &own_), own_(H263Ranges()) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IZMH263Encoder)) return GetInterface(static_cast<IZMH263Encoder*>(this), ppv);
    return VideoEncoder::NonDelegatingQueryInterface(riid, ppv);
  }

  ZM_BOOL(SwitchA, kSwA)
  ZM_BOOL(SwitchB, kSwB)
  ZM_LONG(BitRate, kBitRate)
  ZM_BOOL(SwitchC, kSwC)
  ZM_BOOL(SwitchD, kSwD)
  ZM_BOOL(SwitchE, kSwE)
  ZM_BOOL(SwitchF, kSwF)
  ZM_BOOL(SwitchG, kSwG)
  ZM_BOOL(SwitchH, kSwH)
  ZM_PUT(SettingA, float, kSetA)
  ZM_GET_FLOAT(SettingA, kSetA)
  ZM_BOOL(SwitchI, kSwI)
  ZM_BOOL(SwitchJ, kSwJ)
  ZM_LONG(SettingB, kSetB)
  ZM_LONG(SettingC, kSetC)
  ZM_LONG(SettingD, kSetD)
  ZM_LONG(SettingE, kSetE)
#define ZM_UNUSED(n) \
  STDMETHODIMP Unused##n() override { return E_NOTIMPL; }
  ZM_UNUSED(35) ZM_UNUSED(36) ZM_UNUSED(37) ZM_UNUSED(38) ZM_UNUSED(39) ZM_UNUSED(40) ZM_UNUSED(41) ZM_UNUSED(42)
  ZM_UNUSED(43) ZM_UNUSED(44) ZM_UNUSED(45) ZM_UNUSED(46) ZM_UNUSED(47) ZM_UNUSED(48) ZM_UNUSED(49) ZM_UNUSED(50)
  ZM_UNUSED(51)
#undef ZM_UNUSED
  STDMETHODIMP Reset() override {
    own_.Reset();
    return S_OK;
  }

 protected:
  const char* EncoderName(const std::vector<double>& s) const override {
    // kSetE outranks kSwA: with both set the encoder is flv. CheckSize and Configure test them in
    // the same precedence and must stay in step with this line.
    return s[kSetE] != 0 ? "flv" : s[kSwA] != 0 ? "h263p" : "h263";
  }

  HRESULT CheckSize(const std::vector<double>& s, int w, int h) const override {
    if (s[kSetE] != 0)
      return w >= 2 && h >= 2 && w <= 4096 && h <= 4096 && w % 2 == 0 && h % 2 == 0 ? S_OK : ZM_E_H263_SIZE;
    // H.263+ codes custom picture sizes in units of four pixels. 1280x720 passes; 854x480 fails
    // because 854 % 4 is 2, though the flv branch above takes it.
    if (s[kSwA] != 0) return w >= 4 && h >= 4 && w <= 2048 && h <= 1152 && w % 4 == 0 && h % 4 == 0 ? S_OK : ZM_E_H263_SIZE;
    return BaselineSize(w, h) ? S_OK : ZM_E_H263_SIZE;
  }

  AVCodecID OutputCodec(AVCodecID encoded) const override {
    // An h263p stream is also announced as plain H.263, so both variants get the same output type.
    return encoded == AV_CODEC_ID_FLV1 ? AV_CODEC_ID_FLV1 : AV_CODEC_ID_H263;
  }

  HRESULT Configure(const std::vector<double>& s, const VideoInput&, AVCodecContext* ctx,
                    AVDictionary** opts) const override {
    // umv, structured_slices and aiv are private options of h263p, so they are set just when
    // EncoderName picks it.
    bool plus = s[kSwA] != 0 && s[kSetE] == 0;
    std::string flags;
    if (s[kSwC] != 0) flags += "+mv4";
    if (plus) {
      if (s[kSwB] != 0) av_dict_set_int(opts, "umv", 1, 0);
      if (s[kSwD] != 0) flags += "+aic";
      if (s[kSwE] != 0) flags += "+loop";
      if (s[kSwF] != 0) av_dict_set_int(opts, "structured_slices", 1, 0);
      if (s[kSwG] != 0) av_dict_set_int(opts, "aiv", 1, 0);
    }
    if (s[kSwH] != 0) av_dict_set_int(opts, "trellis", 1, 0);
    int64_t rate = int64_t(s[kBitRate]);
    if (s[kSetA] > 0) {
      flags += "+qscale";
      // libavcodec takes the fixed quantiser in lambda units, 118 to a step: a setting of 5 gives
      // 590. The default of -1 fails the test above and leaves the bit rate in charge.
      ctx->global_quality = int(s[kSetA] * FF_QP2LAMBDA);
    } else {
      ctx->bit_rate = rate;
      ctx->bit_rate_tolerance = int(rate);
    }
    if (s[kSwI] != 0) {
      ctx->rc_min_rate = ctx->rc_max_rate = rate;
      // Equal minimum and maximum rates ask for a constant rate, and libavcodec wants a buffer
      // size along with a maximum. The buffer holds one second: 64000 bits at 64000 bits per
      // second.
      ctx->rc_buffer_size = int(rate);
    }
    // A threshold no scene change reaches, so cuts do not force extra intra pictures.
    if (s[kSwJ] != 0) av_dict_set_int(opts, "sc_threshold", 1000000000, 0);
    ctx->qmin = int(s[kSetB]);
    // Zero means no limit was given, and 31 is the coarsest H.263 quantiser.
    ctx->qmax = s[kSetD] > 0 ? int(s[kSetD]) : 31;
    // The minimum wins a conflict: kSetB 10 with kSetD 4 gives 10 for both, since libavcodec
    // refuses a qmax below qmin.
    if (ctx->qmax < ctx->qmin) ctx->qmax = ctx->qmin;
    ctx->gop_size = int(s[kSetC]);
    // Set once from the gathered string, because a second av_dict_set of the same key would
    // replace the first. The leading plus signs add to the context's flags instead of overwriting
    // them.
    if (!flags.empty()) av_dict_set(opts, "flags", flags.c_str(), 0);
    return S_OK;
  }

 private:
  Settings own_;
};

// The 's263' form the ISO multiplexer stores the stream in.
DEFINE_GUID(kIsoSubtype, 0x33363273, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
constexpr EncoderModule kModule{ZM_H263_ENCODER_NAME, &CLSID_ZMH263Encoder, CreateEncoder<H263Encoder>,
                                &CLSID_VideoCompressorCategory, true,
                                &MEDIATYPE_Video, &GUID_NULL, &MEDIASUBTYPE_H263, &kIsoSubtype};

}  // namespace
}  // namespace zmenc

ZMENC_ENCODER_MODULE(zmenc::kModule)
