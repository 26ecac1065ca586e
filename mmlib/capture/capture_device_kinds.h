// The kinds of video capture device that the capture graph treats apart (a device that gives its
// video only as a stream, through vendor pins or through a vendor encoder), the outside filters
// those kinds use, and the captions of the capture object's property dialogs.
#pragma once

#include <streams.h>

class CGraphBuilder;

enum CaptureDeviceKind : LONG {
  CaptureDeviceKind_None = 0,
  CaptureDeviceKind_Generic = 1,
  CaptureDeviceKind_TVCard = 2,           // a TV card of the named family without a stream
  CaptureDeviceKind_TVCardStream = 3,     // the same with a stream pin of the capture category
  CaptureDeviceKind_TVCardUsbStream = 4,  // its USB model with a stream pin
  CaptureDeviceKind_EncoderCard = 5,      // video pin of the decoder category {4EF89945-...}
  CaptureDeviceKind_Pin656 = 6,           // a pin named "656"
  CaptureDeviceKind_EncoderPin = 7,       // video pin of the encoder category {598F1381-...}
  CaptureDeviceKind_InterleavedSource = 8,
  CaptureDeviceKind_UsbDvrSource = 9,
  CaptureDeviceKind_DvcSource = 10,       // video pin of category {C4D58D37-...}
  CaptureDeviceKind_BdaReceiver = 11,
};

// Pin categories and component categories that decide a kind.
DEFINE_GUID(kCaptureDecoderPinCategory, 0x4EF89945, 0x4D43, 0x48D7, 0xA4, 0x42, 0xA1, 0xB4, 0xE7, 0x81, 0x30, 0x36);
DEFINE_GUID(kCaptureEncoderPinCategory, 0x598F1381, 0x3DA7, 0x4DEE, 0x85, 0x3D, 0x10, 0x53, 0x32, 0x72, 0x5A, 0x02);
DEFINE_GUID(kCaptureDvcPinCategory, 0xC4D58D37, 0x344C, 0x4DC8, 0xAE, 0x08, 0xE2, 0xAA, 0xC7, 0xA2, 0xE1, 0x9F);
DEFINE_GUID(kCaptureEncoderCategory, 0x19689BF6, 0xC384, 0x48FD, 0xAD, 0x51, 0x90, 0xE5, 0x8C, 0x79, 0xF7, 0x0B);

// The kind of a video device already in the builder's graph. `name` is its friendly name (null:
// no device), `bda` whether it was listed in the BDA receiver category, `capturePinCategory` the
// capture object's pin category before this device (null: none).
LONG ClassifyCaptureDevice(CGraphBuilder* builder, IBaseFilter* device, LPCWSTR name, bool bda,
                           const GUID* capturePinCategory);

// The outside filters of the kinds, by display name.
extern const char16_t kCaptureSplitterInterleaved[];
extern const char16_t kCaptureSplitterStream[];
extern const char16_t kCaptureEncoderCardDecoder[];
extern const char16_t kCapturePreviewDecoder[];
extern const char16_t kCaptureColorSpaceConverter[];
extern const char16_t kCaptureVbiCodec[];
extern const char16_t kCaptureVbiCodecFallback[];
extern const char16_t* const kCaptureHardwareEncoders[2];
extern const char16_t* const kCaptureEncoderNames[2];
extern const char16_t kCaptureTransportInformationFilter[];

// The caption of a capture dialog (zrmmCapture_Dlg_...), null for dialogs without one.
const char16_t* GetCaptureDialogCaption(LONG dialog);
