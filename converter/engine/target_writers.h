// Wrappers of the convert object's target filter when it is the still-image writer or the ISO
// multiplexer.
#pragma once

#include "engine/filter_wrapper.h"
#include "zm_muxes.h"
#include "zrstlimgwrt.h"

// The still options of a target format.
struct CQVCONVStillOptions {
  INT32 useDefaults = 1;  // non-zero: the writer keeps its own settings
  INT32 format = 0;
  INT32 subFormat = 0;
  INT32 qualityFactor = 0;
  INT32 multiPage = 0;
  INT32 numberingDigits = 0;
  INT32 promptOverwrite = 0;
};

class CQVCONVConverterStillWriter : public CQVCONVConverterTargetFilterWrapper<IZRStlImgWrt> {
 public:
  CQVCONVConverterStillWriter();
  // No prompt before overwriting.
  void ApplySettings() override;

  INT32 GetFormat();
  void SetFormat(INT32 format);
  INT32 GetSubFormatCount(INT32 format);
  void SetSubFormat(INT32 subFormat);
  bool SupportsQualityFactor();
  void SetQualityFactor(INT32 quality);
  bool SupportsMultiPage();
  void SetMultiPage(bool on);
  void SetPromptOverwrite(bool on);
  void SetNumberingDigits(INT32 digits);
  void ApplyStillOptions(const CQVCONVStillOptions& options);
  // The format's file extension without its leading dots.
  CString GetExtension(INT32 format);
};

class CQVCONVConverterISOWriter : public CQVCONVConverterTargetFilterWrapper<IZMIsoMux> {
 public:
  CQVCONVConverterISOWriter();
  void SetTitle(LPCSTR title);
  // The mode for portable players.
  void ConfigureMultiplexer();
};
