// The encoder wrappers' device presets.
#include "engine/encoder_wrappers.h"

#include <cstdint>

namespace {

const char kMpeg4Failure[] = "Error occurred while applying MPEG4 Settings";  // the H264 presets' too

// Qualities 0 to 2 pick their own slot and any other value, such as -1 or 7, picks slot 3, so each
// table passed in needs four entries.
INT32 ByQuality(INT32 quality, const INT32* values) { return values[quality >= 0 && quality < 3 ? quality : 3]; }

}  // namespace

// ---- H264 ----

CQVCONVConverterCompressorH264::CQVCONVConverterCompressorH264()
    : CQVCONVConverterVideoCompressorWrapper<IZMH264Encoder>("H264 Codec") {}

// Scales k by picture area. A 320 by 240 picture has exactly 76800 pixels and gets k itself; 640
// by 480 has four times as many, so 450000 becomes 1800000.
LONG CQVCONVConverterCompressorH264::ScaledBitRate(INT32 width, INT32 height, UINT32 k) {
  uint32_t pixels = uint32_t(width) * uint32_t(height);
  // The product needs 64 bits: 307200 pixels times 600000 is over 184 billion, far beyond 32 bits.
  // The division drops any fraction.
  return LONG(uint32_t(uint64_t(pixels) * k / 76800));
}

void CQVCONVConverterCompressorH264::ApplyIPodSettings(INT32 quality, INT32 width, INT32 height) {
  ApplyPreset(kIPod, quality, width, height);
}
void CQVCONVConverterCompressorH264::ApplyIPadSettings(INT32 quality, INT32 width, INT32 height) {
  ApplyPreset(kIPad, quality, width, height);
}
void CQVCONVConverterCompressorH264::ApplyPSPSettings(INT32 quality, INT32 width, INT32 height) {
  ApplyPreset(kPSP, quality, width, height);
}

// Writes the base block twice, first with the device's own quality level and a fixed bit rate,
// then with the values for the requested quality. The properties written both times end with the
// second value, so the order of the two passes matters.
void CQVCONVConverterCompressorH264::ApplyPreset(Device device, INT32 quality, INT32 width, INT32 height) {
  qvconv_filters::Guarded(kMpeg4Failure, [&] {
    struct Base {
      LONG g, qualityLevel, a, b, c;
    };
    // Indexed directly by device, so the rows must stay in the order of the Device values, and a
    // new device needs a row here.
    static const Base kBase[] = {{4, 10, 15, 0, 0}, {10, 10, 15, 0, 0}, {5, 18, 10, 2, 1}};
    const Base& base = kBase[device];
    // The first ten writes of the base block, with the quality level and bit rates given.
    auto block = [&](LONG qualityLevel, std::initializer_list<LONG> bitRates) {
      Call([](IZMH264Encoder* e) { return e->put_SettingF(0); });
      Call([&](IZMH264Encoder* e) { return e->put_SettingG(base.g); });
      Call([&](IZMH264Encoder* e) { return e->put_QualityLevel(qualityLevel); });
      Call([&](IZMH264Encoder* e) { return e->put_SettingA(base.a); });
      Call([&](IZMH264Encoder* e) { return e->put_SettingB(base.b); });
      Call([&](IZMH264Encoder* e) { return e->put_SettingC(base.c); });
      Call([](IZMH264Encoder* e) { return e->put_SettingD(-1.0f); });
      Call([](IZMH264Encoder* e) { return e->put_SettingE(-1); });
      // With two rates in the list the property is written twice and the second is the one left
      // standing.
      for (LONG rate : bitRates) Call([&](IZMH264Encoder* e) { return e->put_BitRate(rate); });
      Call([](IZMH264Encoder* e) { return e->put_SettingH(0); });
    };
    block(base.qualityLevel, {600000});
    Call([](IZMH264Encoder* e) { return e->put_SettingI(0); });

    auto scaled = [&](UINT32 k) { return ScaledBitRate(width, height, k); };
    if (device == kPSP) {
      // The PSP branch treats quality 0 like 3 or any unknown value and gives it the last case,
      // while the other devices give 0 an entry of its own. For quality 1 the fixed 1000000 is
      // followed at once by the scaled rate.
      if (quality == 1) block(18, {1000000, scaled(450000)});
      else if (quality == 2) block(26, {scaled(375000)});
      else block(27, {scaled(325000)});
    } else {
      static const INT32 kLevels[4] = {10, 18, 26, 27};
      static const UINT32 kRates[4] = {600000, 450000, 375000, 325000};
      // One index serves both tables, so level and rate stay paired. Quality 0 at 640 by 480 gives
      // level 10 and 600000 times 4, which is 2400000.
      int i = quality >= 0 && quality < 3 ? quality : 3;
      block(kLevels[i], {scaled(kRates[i])});
    }
    Call([](IZMH264Encoder* e) { return e->put_SettingI(0); });
    // Has to come after the blocks, because each of them writes SettingA and SettingB from the
    // base row and would undo these narrow-picture values.
    if (device != kPSP && width <= 320) {
      Call([](IZMH264Encoder* e) { return e->put_SettingA(7); });
      Call([](IZMH264Encoder* e) { return e->put_SettingB(0); });
    }
  });
}

// ---- MPEG4 ----

CQVCONVConverterCompressorMPEG4::CQVCONVConverterCompressorMPEG4()
    : CQVCONVConverterVideoCompressorWrapper<IZMMP42Encoder>("MPEG4 Codec") {}

// The height is accepted but unused: the MPEG4 presets for these devices depend on width and
// quality alone, unlike the H264 ones, which scale by area.
void CQVCONVConverterCompressorMPEG4::ApplyIPodSettings(INT32 quality, INT32 width, INT32) {
  ApplyAppleSettings(true, quality, width);
}
void CQVCONVConverterCompressorMPEG4::ApplyIPadSettings(INT32 quality, INT32 width, INT32) {
  ApplyAppleSettings(false, quality, width);
}

// The two devices share the whole sequence and differ only in SettingB, 300 or 60. After the
// common part the width decides between a preset driven by quality level alone and one that also
// sets a bit rate.
void CQVCONVConverterCompressorMPEG4::ApplyAppleSettings(bool ipod, INT32 quality, INT32 width) {
  qvconv_filters::Guarded(kMpeg4Failure, [&] {
    Call([](IZMMP42Encoder* e) { return e->PrepareSettings(); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingJ(3); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingM(0); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingL(30); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingA(-1.0); });
    Call([&](IZMMP42Encoder* e) { return e->put_SettingB(ipod ? 300 : 60); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingC(0); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingF(0); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingD(16); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingE(16); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingG(1); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingH(1); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingI(1); });
    // Only a width of exactly 320 turns the bit rate off and relies on the quality level; 321
    // already takes the path below.
    if (width == 320) {
      static const INT32 kLevels[4] = {2, 3, 4, 5};
      Call([](IZMMP42Encoder* e) { return e->put_UseBitRate(0); });
      Call([](IZMMP42Encoder* e) { return e->put_BitRate(-1); });
      Call([&](IZMMP42Encoder* e) { return e->put_QualityLevel(ByQuality(quality, kLevels)); });
      // Leaves the lambda, so the bit rate writes below do not replace the values just set.
      return;
    }
    // Width 480 has its own levels, but the rates are common to both tables. Quality 1 at width
    // 480 gives level 4 and 2250000; at width 720 it gives level 6 with the same rate.
    static const INT32 kLevels480[4] = {3, 4, 5, 5};
    static const INT32 kLevelsOther[4] = {5, 6, 6, 7};
    static const INT32 kRates[4] = {2500000, 2250000, 2000000, 1500000};
    Call([](IZMMP42Encoder* e) { return e->put_SettingJ(3); });
    Call([](IZMMP42Encoder* e) { return e->put_UseBitRate(1); });
    Call([&](IZMMP42Encoder* e) {
      return e->put_QualityLevel(ByQuality(quality, width == 480 ? kLevels480 : kLevelsOther));
    });
    Call([&](IZMMP42Encoder* e) { return e->put_BitRate(ByQuality(quality, kRates)); });
  });
}

void CQVCONVConverterCompressorMPEG4::ApplyPSPSettings(INT32 quality) {
  // Slots 0 and 3 are equal, so quality 0 acts like 3 or an unknown value.
  static const INT32 q[4] = {8, 6, 7, 8}, h[4] = {2, 2, 2, 2};
  ApplySmallDeviceSettings(q, 0, h, 0, quality);
}
void CQVCONVConverterCompressorMPEG4::ApplyZENSettings(INT32 quality) {
  // Quality 1 gives level 3 with SettingH 1, while SettingG 1 and SettingJ 2 are the same for all
  // qualities.
  static const INT32 q[4] = {2, 3, 4, 5}, h[4] = {1, 1, 2, 2};
  ApplySmallDeviceSettings(q, 1, h, 2, quality);
}
void CQVCONVConverterCompressorMPEG4::ApplySmartPhoneSettings(INT32 quality) {
  // Only quality 1 differs from the rest, with level 4 and SettingH 1; 0, 2, 3 and unknown values
  // all end with 5 and 2.
  static const INT32 q[4] = {5, 4, 5, 5}, h[4] = {2, 1, 2, 2};
  ApplySmallDeviceSettings(q, 1, h, 0, quality);
}

// The tables q and h vary with quality, while g and j are fixed for the device. Array parameters
// are plain pointers in C++, so the size 4 is not enforced and callers must supply four entries.
void CQVCONVConverterCompressorMPEG4::ApplySmallDeviceSettings(const INT32 q[4], INT32 g, const INT32 h[4], INT32 j,
                                                               INT32 quality) {
  int i = quality >= 0 && quality < 3 ? quality : 3;
  qvconv_filters::Guarded(kMpeg4Failure, [&] {
    // PrepareSettings precedes the property writes, as in ApplyAppleSettings; keep it first when
    // adding a setting.
    Call([](IZMMP42Encoder* e) { return e->PrepareSettings(); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingA(-1.0); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingB(10); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingC(0); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingD(8); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingE(8); });
    Call([&](IZMMP42Encoder* e) { return e->put_QualityLevel(q[i]); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingF(0); });
    Call([&](IZMMP42Encoder* e) { return e->put_SettingG(g); });
    Call([&](IZMMP42Encoder* e) { return e->put_SettingH(h[i]); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingI(0); });
    Call([&](IZMMP42Encoder* e) { return e->put_SettingJ(j); });
    Call([](IZMMP42Encoder* e) { return e->put_SettingK(0); });
  });
}

// ---- AAC ----

CQVCONVConverterCompressorAAC::CQVCONVConverterCompressorAAC()
    : CQVCONVConverterAudioCompressorWrapper<IZMAACEncoder>("AAC Audio Codec") {}

void CQVCONVConverterCompressorAAC::ApplyCodecSettings(const CQVCONVAACSettings& s) {
  qvconv_filters::Guarded("Error occurred while applying AAC Settings", [&] {
    auto write = [&](auto f) {
      HRESULT hr = Call(f);
      // A failed HRESULT becomes an exception that carries the code, so the first failing property
      // stops the sequence. Properties written before it keep their new values, as nothing is
      // rolled back here.
      if (FAILED(hr)) throw CZRHRFailedException(hr, GetMessageText(83));
    };
    write([&](IZMAACEncoder* e) { return e->put_SettingC(s.SettingC); });
    write([&](IZMAACEncoder* e) { return e->put_SettingE(s.SettingE); });
    write([&](IZMAACEncoder* e) { return e->put_SettingB(s.SettingB); });
    write([&](IZMAACEncoder* e) { return e->put_BitRate(s.BitRate); });
    write([&](IZMAACEncoder* e) { return e->put_Channels(s.Channels); });
    write([&](IZMAACEncoder* e) { return e->put_SampleRate(s.SampleRate); });
    write([&](IZMAACEncoder* e) { return e->put_SettingA(s.SettingA); });
    // The comparison turns any nonzero number into on, so the field need not be exactly 1.
    write([&](IZMAACEncoder* e) { return e->put_SwitchA(ZRVariantBool(s.SwitchA != 0)); });
    write([&](IZMAACEncoder* e) { return e->put_SwitchB(ZRVariantBool(s.SwitchB != 0)); });
    write([&](IZMAACEncoder* e) { return e->put_SettingD(s.SettingD); });
    write([&](IZMAACEncoder* e) { return e->put_SwitchC(ZRVariantBool(s.SwitchC != 0)); });
    write([&](IZMAACEncoder* e) { return e->put_SwitchD(ZRVariantBool(s.SwitchD != 0)); });
  });
}

// ---- H263 ----

CQVCONVConverterCompressorH263::CQVCONVConverterCompressorH263()
    : CQVCONVConverterVideoCompressorWrapper<IZMH263Encoder>("H263 Codec") {}

void CQVCONVConverterCompressorH263::ApplyCodecSettings(const CQVCONVH263Settings& s) {
  qvconv_filters::Guarded("Error occurred while applying H263 Settings", [&] {
    // Used for all the switches below, so that any nonzero field counts as on.
    auto b = [](INT32 v) { return ZRVariantBool(v != 0); };
    Call([&](IZMH263Encoder* e) { return e->put_SwitchA(b(s.SwitchA)); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchB(b(s.SwitchB)); });
    Call([&](IZMH263Encoder* e) { return e->put_BitRate(s.BitRate); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchC(b(s.SwitchC)); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchD(b(s.SwitchD)); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchE(b(s.SwitchE)); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchF(b(s.SwitchF)); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchG(b(s.SwitchG)); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchH(b(s.SwitchH)); });
    Call([&](IZMH263Encoder* e) { return e->put_SettingA(float(s.SettingA)); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchI(b(s.SwitchI)); });
    Call([&](IZMH263Encoder* e) { return e->put_SwitchJ(b(s.SwitchJ)); });
    Call([&](IZMH263Encoder* e) { return e->put_SettingB(s.SettingB); });
    Call([&](IZMH263Encoder* e) { return e->put_SettingC(s.SettingC); });
    Call([&](IZMH263Encoder* e) { return e->put_SettingD(s.SettingD); });
  });
}

// ---- AMR ----

CQVCONVConverterCompressorAMR::CQVCONVConverterCompressorAMR()
    : CQVCONVConverterAudioCompressorWrapper<IZMAMREncoder>("AMR Audio Codec") {}

void CQVCONVConverterCompressorAMR::ApplyCodecSettings(const CQVCONVAMRSettings& s) {
  try {
    Call([&](IZMAMREncoder* e) { return e->put_SettingA(s.SettingA); });
  } catch (...) {
    // Whatever the call throws is replaced by this one exception; the original type and text do
    // not reach the caller.
    throw CZRException("Error occurred while applying AMR Settings");
  }
}
