// Types shared by the conversion and playback objects' automation faces: the DV decoder
// resolutions, the video size modes and the MediaEvent notification record with the library's
// own event codes.
#pragma once

#include <oaidl.h>

enum zrmmDVResolution : LONG {
  zrmmDVResolution_Default = 0,
  zrmmDVResolution_Full = 1000,
  zrmmDVResolution_Half = 1001,
  zrmmDVResolution_Quarter = 1002,
  zrmmDVResolution_DC = 1003,
};

enum zrmmSizeMode : LONG {
  zrmmFit = 0,
  zrmmStretch = 1,
  zrmmNormal = 2,
  zrmmThreeQuarter = 3,
  zrmmHalf = 4,
  zrmmDouble = 5,
};

// Library event codes of MediaEvent records besides DirectShow's own.
enum zrmmMediaEventCode : LONG {
  zrmmEC_BUILT = 768,
  zrmmEC_UNBUILT = 769,
};

// The record a MediaEvent notification points at; valid only while the notification is handled.
struct zrmmMediaEvent {
  LONG lEventCode;
  LONG lParam1;
  LONG lParam2;
};
