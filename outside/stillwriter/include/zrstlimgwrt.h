// The still-image writer: a video renderer that saves the pictures it receives as image files.
// The target name comes through IFileSinkFilter; the format and its options through IZRStlImgWrt.
//
// Formats (id, extension, sub-formats, quality factor, multi-page):
//   0 BMP   ".bmp"  0 24-bit, 1 32-bit                       no   no
//   1 JPEG  ".jpg"  0 4:2:0 (default), 1 4:2:2, 2 4:4:4       yes  no
//   2 PNG   ".png"  0 colour, 1 grey                          no   no
//   3 TIFF  ".tif"  0 uncompressed, 1 LZW (default), 2 Deflate no  yes
//   4 GIF   ".gif"  none                                      no   yes (animated)
// Quality factor 1..100 (default 75). Numbering digits 1..9 (default 3).
//
// Files: with MultiPage on (a format that has pages) every picture goes into the target file.
// Otherwise picture n (from 1) goes to the target's name with n appended in NumberingDigits
// digits ("shot.jpg" -> "shot001.jpg", "shot002.jpg", ...), so that pictures never overwrite one
// another; a target without an extension gets the format's. An existing file is replaced, unless
// PromptOverwrite is on: then it is left alone and the stream stops with
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) (EC_ERRORABORT), for the caller to ask the user.
//
// Every put_ checks its value (E_INVALIDARG, nothing changed): a format id, a sub-format of the
// current format, multi-page on for a format without pages, a quality factor for a format that
// takes none. Changing the format resets the sub-format to the format's default and multi-page
// to off where the new format has no pages. Reset returns the defaults (JPEG, 4:2:0, 75, single
// pages, 3 digits, no prompt).
#pragma once

#include <ole2.h>

DEFINE_GUID(CLSID_ZRStillImageWriter, 0xE2B7DD85, 0x38C5, 0x11D5, 0x91, 0xF6, 0x00, 0x10, 0x4B, 0xDB, 0x8F, 0xF9);

enum ZRStillFormat { ZRStill_BMP = 0, ZRStill_JPEG = 1, ZRStill_PNG = 2, ZRStill_TIFF = 3, ZRStill_GIF = 4 };

ZR_INTERFACE(IZRStlImgWrt, "E2B7DD86-38C5-11D5-91F6-00104BDB8FF9") : public IUnknown {
  STDMETHOD(GetExtension)(LONG format, BSTR * pExtension) PURE;
  STDMETHOD(GetSubFormatCount)(LONG format, LONG * pCount) PURE;
  STDMETHOD(get_Format)(LONG * pVal) PURE;
  STDMETHOD(put_Format)(LONG val) PURE;
  STDMETHOD(put_SubFormat)(LONG val) PURE;
  STDMETHOD(put_MultiPage)(VARIANT_BOOL val) PURE;
  STDMETHOD(get_SupportsQualityFactor)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_QualityFactor)(LONG val) PURE;
  STDMETHOD(get_SupportsMultiPage)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(put_NumberingDigits)(LONG val) PURE;
  STDMETHOD(put_PromptOverwrite)(VARIANT_BOOL val) PURE;
  STDMETHOD(get_SubFormat)(LONG * pVal) PURE;
  STDMETHOD(get_MultiPage)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(get_QualityFactor)(LONG * pVal) PURE;
  STDMETHOD(get_NumberingDigits)(LONG * pVal) PURE;
  STDMETHOD(get_PromptOverwrite)(VARIANT_BOOL * pVal) PURE;
  STDMETHOD(Reset)() PURE;
};
