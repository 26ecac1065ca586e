// The machine's own capture devices through libavdevice: a source filter per device (V4L2
// camera, ALSA input) and the provider that lists them for the device enumerator.
#pragma once

#include <streams.h>

#include <string>
#include <vector>

namespace zrff {

struct CaptureDeviceInfo {
  std::string path;         // what the device filter opens ("/dev/video0", "hw:0,0")
  std::u16string friendlyName;
};

// The devices libavdevice finds for an input format ("video4linux2", "alsa").
std::vector<CaptureDeviceInfo> ListCaptureDevices(const char* format);

// Enters the devices as hardware devices of the category (only the provider's own entries are
// touched: those gone are removed).
HRESULT EnterCaptureDevices(REFCLSID category, const GUID& filterClass, const char* format,
                            const std::vector<CaptureDeviceInfo>& devices);

// A device filter opened on a libavdevice input directly (format and URL as libavformat takes
// them); video comes out as RGB24, audio as 16-bit PCM.
HRESULT CreateCaptureDeviceFilter(bool audio, const char* format, const char* url, IBaseFilter** ppFilter);

}  // namespace zrff
