// The virtual capture devices that stand in for hardware: a video camera drawing colour bars
// and a microphone giving a sine tone. They are listed in the video and audio capture source
// categories of the device enumerator.
//
//   ZR Virtual Video Capture  CLSID_ZrVirtualVideoCapture  pins "Capture" (PIN_CATEGORY_CAPTURE)
//                             and "Preview" (PIN_CATEGORY_PREVIEW), the same picture on both
//   ZR Virtual Audio Capture  CLSID_ZrVirtualAudioCapture  pin "Capture" (PIN_CATEGORY_CAPTURE),
//                             16-bit PCM
//
// The picture: eight vertical bars, left to right white, yellow, cyan, green, magenta, red, blue,
// black (75% amplitude: 191 for the lit components), the same in every frame. The tone: 1000 Hz
// at half amplitude. Samples carry times on the device's own grid from 0 at each run; like a
// real device the stream has no end unless a frame limit is set, and a running graph with a clock
// gets each sample when the clock reaches its time (none while paused).
#pragma once

#include <strmif.h>

DEFINE_GUID(CLSID_ZrVirtualVideoCapture, 0x3c1d4f2a, 0x6e0b, 0x4a57, 0x9d, 0x21, 0x7b, 0x04, 0x5e, 0x8a, 0x11, 0xc0);
DEFINE_GUID(CLSID_ZrVirtualAudioCapture, 0x3c1d4f2b, 0x6e0b, 0x4a57, 0x9d, 0x21, 0x7b, 0x04, 0x5e, 0x8a, 0x11, 0xc0);

// Settings of a virtual device, taken while its pins are not connected.
ZR_INTERFACE(IZrVirtualCapture, "3C1D4F2C-6E0B-4A57-9D21-7B045E8A11C0") : public IUnknown {
  // Video: the output subtype (RGB24, RGB32, RGB565, RGB555, YUY2, UYVY, YVYU, I420, IYUV,
  // YV12, YVU9), the picture size (width a multiple of 4, both 16..4096) and the frame time;
  // default RGB24 160 x 120 at 333333 (30 frames/s). Audio: the subtype is MEDIASUBTYPE_PCM,
  // width is the sample rate and height the channel count, the frame time the length of one
  // buffer; default 44100 Hz stereo, 100 ms. E_INVALIDARG for other values,
  // VFW_E_ALREADY_CONNECTED while connected.
  STDMETHOD(SetFormat)(REFGUID subtype, LONG width, LONG height, LONGLONG frameTime) PURE;
  // The number of frames (buffers) each pin delivers before its end of stream; 0: no end.
  STDMETHOD(SetFrameLimit)(LONG frames) PURE;
};

// The tuner and tape-deck models, made by class (not listed in any device category):
//
//   ZR Virtual TV Tuner       CLSID_ZrVirtualTVTuner       an analog tuner (IAMTVTuner): channels
//                             2..69 of country 1, cable input, TV mode, NTSC_M; a signal on the
//                             channels set with SetSignal; its own auto-tune is E_NOTIMPL.
//   ZR Virtual Digital Tuner  CLSID_ZrVirtualDigitalTuner  a digital receiver: a network provider
//                             (IScanningTuner over the system's ATSC tuning spaces) with a source
//                             pin "MPEG2 Transport" (MEDIATYPE_Stream, BDA MPEG-2 transport) that
//                             plays the transport stream file of the tuned physical channel as a
//                             broadcast: looping, its samples leaving when the graph's clock
//                             reaches them (at once without a clock); nothing without a file.
//   ZR Virtual DV Deck        CLSID_ZrVirtualTapeDeck      a DV tape deck (IAMExtTransport,
//                             IAMExtDevice, IAMTimecodeReader) that answers the AV/C absolute
//                             track number command by moving its tape there.
DEFINE_GUID(CLSID_ZrVirtualTVTuner, 0x3c1d4f31, 0x6e0b, 0x4a57, 0x9d, 0x21, 0x7b, 0x04, 0x5e, 0x8a, 0x11, 0xc0);
DEFINE_GUID(CLSID_ZrVirtualDigitalTuner, 0x3c1d4f32, 0x6e0b, 0x4a57, 0x9d, 0x21, 0x7b, 0x04, 0x5e, 0x8a, 0x11, 0xc0);
DEFINE_GUID(CLSID_ZrVirtualTapeDeck, 0x3c1d4f33, 0x6e0b, 0x4a57, 0x9d, 0x21, 0x7b, 0x04, 0x5e, 0x8a, 0x11, 0xc0);

ZR_INTERFACE(IZrVirtualTuner, "3C1D4F34-6E0B-4A57-9D21-7B045E8A11C0") : public IUnknown {
  // Analog: whether the channel has a signal. Digital: the transport stream file broadcast on
  // the physical channel (none: no signal there); the file is read when the channel is tuned.
  STDMETHOD(SetSignal)(LONG channel, BOOL present) PURE;
  STDMETHOD(SetChannelFile)(LONG physicalChannel, LPCWSTR path) PURE;
  // Digital: the number of packets each sample carries (default 348), and the number of times
  // the file plays before the end of stream (0: for ever).
  STDMETHOD(SetSamplePackets)(LONG packets) PURE;
  STDMETHOD(SetPlayCount)(LONG count) PURE;
};

ZR_INTERFACE(IZrVirtualTapeDeck, "3C1D4F35-6E0B-4A57-9D21-7B045E8A11C0") : public IUnknown {
  // The tape (ED_MEDIA_DVC, ED_MEDIA_VHS, ED_MEDIA_NOT_PRESENT), the input signal
  // (ED_TRANSBASIC_SIGNAL_525_60_SD, ED_TRANSBASIC_SIGNAL_625_50_SD, ...), the device type
  // (ED_DEVTYPE_VCR, ED_DEVTYPE_CAMERA, ...) and the position in frames; forgets the last command.
  STDMETHOD(SetTape)(LONG media, LONG signal, LONG deviceType, LONG frame) PURE;
  // The last raw command the deck was sent (up to `size` bytes) and its length; 0 when none.
  STDMETHOD(GetLastCommand)(BYTE * bytes, LONG size, LONG * length) PURE;
};

// The machine's own capture devices: V4L2 cameras and ALSA sound inputs, read through
// libavdevice. Before it lists a capture category's hardware devices, the device enumerator asks
// every provider registered under HKLM\Software\ZR\DirectShow\DeviceProviders (one subkey per
// class identifier) to bring the category up to date; the device provider enters each device as
// a hardware device of its category (FriendlyName, CLSID, DevicePath), removes those that are
// gone, and the device's filter opens the device named by DevicePath when its moniker binds.
//
//   ZR Video Capture Device  CLSID_ZrVideoCaptureDevice  pin "Capture" (PIN_CATEGORY_CAPTURE),
//                            RGB24 at the device's size and rate
//   ZR Audio Capture Device  CLSID_ZrAudioCaptureDevice  pin "Capture" (PIN_CATEGORY_CAPTURE),
//                            16-bit PCM at the device's rate and channels
DEFINE_GUID(CLSID_ZrVideoCaptureDevice, 0x3c1d4f2d, 0x6e0b, 0x4a57, 0x9d, 0x21, 0x7b, 0x04, 0x5e, 0x8a, 0x11, 0xc0);
DEFINE_GUID(CLSID_ZrAudioCaptureDevice, 0x3c1d4f2e, 0x6e0b, 0x4a57, 0x9d, 0x21, 0x7b, 0x04, 0x5e, 0x8a, 0x11, 0xc0);
DEFINE_GUID(CLSID_ZrCaptureDeviceProvider, 0x3c1d4f2f, 0x6e0b, 0x4a57, 0x9d, 0x21, 0x7b, 0x04, 0x5e, 0x8a, 0x11,
            0xc0);

ZR_INTERFACE(IZrDeviceProvider, "3C1D4F30-6E0B-4A57-9D21-7B045E8A11C0") : public IUnknown {
  // Brings the category's hardware devices of this provider up to date; S_FALSE for a category
  // the provider does not serve.
  STDMETHOD(Refresh)(REFCLSID category) PURE;
};
