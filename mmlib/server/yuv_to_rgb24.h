// Converters from the YUV video formats to 24-bit B, G, R rows (ITU-R BT.601, limited range).
#pragma once

#include <windows.h>

class CYUVConverter {
 public:
  virtual ~CYUVConverter() = default;
  // Converts width x height pixels; destination rows lie |dstStride| bytes apart, bottom-up when
  // dstStride is negative.
  virtual void Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) = 0;

  // Selects the accelerated path (none is built: the plain path serves both).
  BOOL m_accelerated = FALSE;
  // Chroma plane starts of the planar formats.
  const BYTE* m_cb = nullptr;
  const BYTE* m_cr = nullptr;
};

class CBase_to_RGB : public CYUVConverter {};

class CBase_to_RGB24 : public CBase_to_RGB {
 protected:
  // One pixel from luma and centred chroma.
  static void Put(BYTE* out, int y, int cb, int cr);
  static BYTE* Row(BYTE* dst, LONG y, LONG dstStride) { return dst + LONG_PTR(y) * dstStride; }
};

#define ZR_YUV_CONVERTER(name)                                                                              \
  class name : public CBase_to_RGB24 {                                                                      \
   public:                                                                                                  \
    void Convert(const BYTE* src, BYTE* dst, LONG width, LONG height, LONG srcStride, LONG dstStride) override; \
  };

ZR_YUV_CONVERTER(YUY2_to_RGB24)
ZR_YUV_CONVERTER(YVYU_to_RGB24)
ZR_YUV_CONVERTER(IYU2_to_RGB24)
ZR_YUV_CONVERTER(IYU1_to_RGB24)
ZR_YUV_CONVERTER(UYVY_to_RGB24)
ZR_YUV_CONVERTER(Y41P_to_RGB24)
ZR_YUV_CONVERTER(YVU9_to_RGB24)
ZR_YUV_CONVERTER(IY41_to_RGB24)
ZR_YUV_CONVERTER(IUYV_to_RGB24)
ZR_YUV_CONVERTER(YV12_to_RGB24)
ZR_YUV_CONVERTER(I420_to_RGB24)

#undef ZR_YUV_CONVERTER
