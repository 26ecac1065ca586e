// The encoder wrappers and their device presets: each preset writes a fixed sequence of values
// into its encoder's settings, fetching the encoder's interface anew for every write.
#pragma once

#include "engine/filter_wrapper.h"
#include "zm_encoders.h"

// Quality levels of the device formats: 0 "Ultra High - TV", 1 "High", 2 "Medium", 3 "Low";
// a preset treats other values like 3.
struct CQVCONVAACSettings {
  INT32 BitRate = 128;
  INT32 SettingA = 0;
  INT32 SettingB = 1;
  INT32 SettingC = 0;
  INT32 Channels = 2;
  INT32 SampleRate = 48000;
  INT32 SettingD = 1;
  INT32 SettingE = 0;
  INT32 SwitchA = 0;
  INT32 SwitchB = 0;
  INT32 SwitchC = 0;
  INT32 SwitchD = 0;
};

struct CQVCONVH263Settings {
  INT32 SwitchA = 0;
  INT32 SwitchB = 0;
  INT32 BitRate = 64000;
  INT32 SwitchC = 0;
  INT32 SwitchD = 0;
  INT32 SwitchE = 0;
  INT32 SwitchF = 0;
  INT32 SwitchG = 0;
  INT32 SwitchH = 0;
  INT32 SettingA = -1;  // written as a float
  INT32 SwitchI = 0;
  INT32 SwitchJ = 0;
  INT32 SettingB = 1;
  INT32 SettingC = 60;
  INT32 SettingD = 0;
};

struct CQVCONVAMRSettings {
  INT32 SettingA = 7;
};

class CQVCONVConverterCompressorH264 : public CQVCONVConverterVideoCompressorWrapper<IZMH264Encoder> {
 public:
  CQVCONVConverterCompressorH264();
  virtual void ApplyIPodSettings(INT32 quality, INT32 width, INT32 height);
  virtual void ApplyIPadSettings(INT32 quality, INT32 width, INT32 height);
  virtual void ApplyPSPSettings(INT32 quality, INT32 width, INT32 height);

  // width x height x k / 76800 (the pixel count of 320 x 240), in 64 bits, the low 32 bits.
  static LONG ScaledBitRate(INT32 width, INT32 height, UINT32 k);

 private:
  enum Device { kIPod, kIPad, kPSP };
  void ApplyPreset(Device device, INT32 quality, INT32 width, INT32 height);
};

class CQVCONVConverterCompressorMPEG4 : public CQVCONVConverterVideoCompressorWrapper<IZMMP42Encoder> {
 public:
  CQVCONVConverterCompressorMPEG4();
  virtual void ApplyIPodSettings(INT32 quality, INT32 width, INT32 height);
  virtual void ApplyIPadSettings(INT32 quality, INT32 width, INT32 height);
  virtual void ApplyPSPSettings(INT32 quality);
  virtual void ApplyZENSettings(INT32 quality);
  virtual void ApplySmartPhoneSettings(INT32 quality);

 private:
  void ApplyAppleSettings(bool ipod, INT32 quality, INT32 width);
  void ApplySmallDeviceSettings(const INT32 q[4], INT32 g, const INT32 h[4], INT32 j, INT32 quality);
};

class CQVCONVConverterCompressorAAC : public CQVCONVConverterAudioCompressorWrapper<IZMAACEncoder> {
 public:
  CQVCONVConverterCompressorAAC();
  virtual void ApplyCodecSettings(const CQVCONVAACSettings& settings);
};

class CQVCONVConverterCompressorH263 : public CQVCONVConverterVideoCompressorWrapper<IZMH263Encoder> {
 public:
  CQVCONVConverterCompressorH263();
  virtual void ApplyCodecSettings(const CQVCONVH263Settings& settings);
};

class CQVCONVConverterCompressorAMR : public CQVCONVConverterAudioCompressorWrapper<IZMAMREncoder> {
 public:
  CQVCONVConverterCompressorAMR();
  virtual void ApplyCodecSettings(const CQVCONVAMRSettings& settings);
};
