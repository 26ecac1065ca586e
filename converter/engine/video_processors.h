// Wrappers of the video processors of a conversion: resize, crop, de-interlace and frame-rate
// control, each selected in the convert object by its moniker. A missing interface makes every
// operation here do nothing (reads give their defaults); a refused call throws.
#pragma once

#include "engine/filter_wrapper.h"
#include "zmvproc.h"

#define QVCONV_RESIZE_MONIKER \
  "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DCA5-38C5-11D5-91F6-00104BDB8FF9}"
#define QVCONV_CROP_MONIKER \
  "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DE2B-38C5-11D5-91F6-00104BDB8FF9}"
#define QVCONV_DEINTERLACE_MONIKER \
  "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DD90-38C5-11D5-91F6-00104BDB8FF9}"
#define QVCONV_FRAMERATE_MONIKER \
  "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DD97-38C5-11D5-91F6-00104BDB8FF9}"

class CQVCONVConverterFilterResize : public CQVCONVConverterVideoFilterWrapper<IZMVResize> {
 public:
  explicit CQVCONVConverterFilterResize(bool releaseOnDestroy = false);
  // Reset, then resize off.
  void ApplySettings() override;

  // Enabled with a width and height above 0: the sizes (each at least 8) and the mode in one
  // update, the picture fitted inside keeping its shape (black bars) or stretched to fill it;
  // otherwise resize off.
  void ApplySize(bool enabled, INT32 width, INT32 height, INT32 settingB, bool keepAspect, INT32 resizeMode);
  // (0, 0) without the interface.
  void GetOutputSize(INT32& width, INT32& height);
  void SetResizeMode(INT32 mode);
  // 1 without the interface.
  INT32 GetResizeMode();
};

class CQVCONVConverterFilterCrop : public CQVCONVConverterVideoFilterWrapper_NoReset<IZMVCrop> {
 public:
  explicit CQVCONVConverterFilterCrop(bool releaseOnDestroy = false);
  // Crop off.
  void ApplySettings() override;
  // Enabled: the rectangle (each side at least 8), then crop on; otherwise crop off.
  void ApplyCrop(bool enabled, INT32 left, INT32 top, INT32 width, INT32 height);
};

class CQVCONVConverterFilterDeInterlace : public CQVCONVConverterVideoFilterWrapper<IZMVDeinterlace> {
 public:
  explicit CQVCONVConverterFilterDeInterlace(bool releaseOnDestroy = false);
  void ApplySettings() override;
  void ApplyDeInterlace(bool on);
  void SelectMode(bool on);
};

class CQVCONVConverterFilterFrameRateCtrl : public CQVCONVConverterVideoFilterWrapper2<IZMVFrameRateCtrl> {
 public:
  explicit CQVCONVConverterFilterFrameRateCtrl(bool releaseOnDestroy = false);
  void ApplySettings() override;
  void SetFrameRate(double rate);
  // -1.0 without the interface.
  double GetFrameRate();
  void SetModeFlag(bool flag);
};
