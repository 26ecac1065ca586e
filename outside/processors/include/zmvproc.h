// The makers' video processors: resize, crop, de-interlace and frame-rate control. Each is a
// transform filter in the video-processor category, selected by the moniker
// "@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\{class id}", configured through its own
// interface and, for saving and restoring its settings, through IZMMCommon (memory image).
//
// Every put_ checks its value: a value out of range answers E_INVALIDARG and changes nothing.
// Settings take effect when the filter next connects and streams. Booleans are VARIANT_BOOL.
// A disabled processor passes every sample through unchanged.
#pragma once

#include <ole2.h>

DEFINE_GUID(CLSID_ZMVProcessorCategory, 0xE526D606, 0x22E7, 0x494C, 0xB8, 0x1E, 0xAC, 0x0A, 0x94, 0xBF, 0xE6, 0x03);
DEFINE_GUID(CLSID_ZMVResize, 0xE2B7DCA5, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMVCrop, 0xE2B7DE2B, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMVDeinterlace, 0xE2B7DD90, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);
DEFINE_GUID(CLSID_ZMVFrameRateCtrl, 0xE2B7DD97, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);

// Resize: the picture is scaled to the output size and placed in a frame of the frame size.
//   Enabled        off (default)
//   OutputWidth/Height  size of the scaled picture; 0 (default) = the source size; else 8..8192
//   FrameWidth/Height   size of the frame around it; 0 (default) = the output size; else 8..8192
//   ResizeMode     scaling method: 0 Normal (nearest pixel), 1 Bresenham (fast bilinear, default),
//                  2 Resample (Lanczos, best), 4 Bicubic
//   SettingA       aspect: 0 stretch to the output size (default), 1 keep the source's aspect
//                  ratio inside it (bars in the border colour)
//   SettingB       border colour 0xRRGGBB (default 0, black)
//   SettingC       placement in the frame: 0 top left, 1 centred (default)
//   SettingD       size alignment in pixels: 1, 2 (default), 4, 8 or 16; sizes round down to it
//   SettingE       Lanczos taps of the Resample method: 1..10 (default 3)
//   SettingF       accuracy: 0 fast (default), 1 accurate rounding, 2 full chroma
//                  interpolation, 3 both
//   SettingG       enlarging: 1 allowed (default), 0 a smaller source keeps its size
// BeginUpdate ... EndUpdate(0) applies a group of writes at once (EndUpdate(non-zero) drops
// them); GetOutputWidth/Height give the frame size that comes out (0 before a connection when
// it follows the source).
ZR_INTERFACE(IZMVResize, "E2B7DF67-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(get_Enabled)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_Enabled)(VARIANT_BOOL val) PURE;
  STDMETHOD(put_SettingA)(LONG val) PURE;
  STDMETHOD(put_OutputWidth)(LONG val) PURE;
  STDMETHOD(put_OutputHeight)(LONG val) PURE;
  STDMETHOD(get_ResizeMode)(LONG * pVal) PURE;
  STDMETHOD(put_ResizeMode)(LONG val) PURE;
  STDMETHOD(GetOutputWidth)(LONG * pVal) PURE;
  STDMETHOD(GetOutputHeight)(LONG * pVal) PURE;
  STDMETHOD(put_SettingB)(LONG val) PURE;
  STDMETHOD(BeginUpdate)() PURE;
  STDMETHOD(EndUpdate)(LONG discard) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(put_SettingC)(LONG val) PURE;
  STDMETHOD(put_SettingD)(LONG val) PURE;
  STDMETHOD(put_FrameWidth)(LONG val) PURE;
  STDMETHOD(put_FrameHeight)(LONG val) PURE;
  STDMETHOD(put_SettingE)(LONG val) PURE;
  STDMETHOD(put_SettingF)(LONG val) PURE;
  STDMETHOD(put_SettingG)(LONG val) PURE;
  STDMETHOD(get_SettingA)(LONG * pVal) PURE;
  STDMETHOD(get_OutputWidth)(LONG * pVal) PURE;
  STDMETHOD(get_OutputHeight)(LONG * pVal) PURE;
  STDMETHOD(get_SettingB)(LONG * pVal) PURE;
  STDMETHOD(get_SettingC)(LONG * pVal) PURE;
  STDMETHOD(get_SettingD)(LONG * pVal) PURE;
  STDMETHOD(get_FrameWidth)(LONG * pVal) PURE;
  STDMETHOD(get_FrameHeight)(LONG * pVal) PURE;
  STDMETHOD(get_SettingE)(LONG * pVal) PURE;
  STDMETHOD(get_SettingF)(LONG * pVal) PURE;
  STDMETHOD(get_SettingG)(LONG * pVal) PURE;
};

// Crop: the rectangle [Left, Right) x [Top, Bottom) of the source, in pixels (each 0..16384;
// default all 0). Clipped to the picture; 4:2:x pictures crop at even positions. An enabled crop
// whose rectangle holds no pixel of the source refuses the connection.
ZR_INTERFACE(IZMVCrop, "E2B7DE2E-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(get_Enabled)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_Enabled)(VARIANT_BOOL val) PURE;
  STDMETHOD(put_Left)(LONG val) PURE;
  STDMETHOD(put_Top)(LONG val) PURE;
  STDMETHOD(put_Right)(LONG val) PURE;
  STDMETHOD(put_Bottom)(LONG val) PURE;
  STDMETHOD(get_Left)(LONG * pVal) PURE;
  STDMETHOD(get_Top)(LONG * pVal) PURE;
  STDMETHOD(get_Right)(LONG * pVal) PURE;
  STDMETHOD(get_Bottom)(LONG * pVal) PURE;
  STDMETHOD(Reset)() PURE;
};

// De-interlace (4:2:0 pictures), top field first unless the format says otherwise:
//   SettingA  output rate: 0 one frame per frame (default), 1 one frame per field (double rate)
//   SettingB  method: 0 edge-directed temporal (yadif, default), 1 bob-weave (bwdif)
ZR_INTERFACE(IZMVDeinterlace, "E2B7DF60-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(get_Enabled)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_Enabled)(VARIANT_BOOL val) PURE;
  STDMETHOD(put_SettingA)(LONG val) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(put_SettingB)(LONG val) PURE;
  STDMETHOD(get_SettingA)(LONG * pVal) PURE;
  STDMETHOD(get_SettingB)(LONG * pVal) PURE;
};

// Frame-rate control: frames are dropped or repeated so that the output runs at FrameRate
// (frames per second, 1..120; default 25), each frame at the slot nearest its time.
//   SettingA  off (default): exactly FrameRate; on: at most FrameRate, frames are dropped but
//             never repeated
ZR_INTERFACE(IZMVFrameRateCtrl, "E2B7DD9B-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(get_Enabled)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_Enabled)(VARIANT_BOOL val) PURE;
  STDMETHOD(put_FrameRate)(double val) PURE;
  STDMETHOD(get_FrameRate)(double* pVal) PURE;
  STDMETHOD(put_SettingA)(VARIANT_BOOL val) PURE;
  STDMETHOD(Reset)() PURE;
  STDMETHOD(get_SettingA)(VARIANT_BOOL * pVal) PURE;
};
