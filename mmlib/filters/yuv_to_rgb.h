// Converters of one YUV video frame into 24-bit pixels (blue, green, red), as the frame-to-bitmap
// routine uses them for still pictures: BT.601 limited-range YCbCr in 7-bit fixed point. The
// caller makes the converter for the frame's subtype, sets the chroma planes of a planar format,
// calls Convert once and deletes it.
#pragma once

#include <windows.h>

class CYUVConverter {
 public:
  virtual ~CYUVConverter() {}
  // Converts width x height pixels. Row k of the picture is written at dst + k * dstStride (a
  // negative stride writes bottom-up from dst); packed sources advance by srcStride per row.
  virtual void Convert(const BYTE* src, BYTE* dst, int width, int height, int srcStride, int dstStride) = 0;
};

// The base of the converters; the planar ones read U and V through the plane pointers, which
// the caller sets before Convert and Convert advances.
class CBase_to_RGB24 : public CYUVConverter {
 public:
  CBase_to_RGB24() : m_pU(nullptr), m_pV(nullptr) {}
  void SetPlanes(const BYTE* u, const BYTE* v) {
    m_pU = u;
    m_pV = v;
  }
  const BYTE* UPlane() const { return m_pU; }
  const BYTE* VPlane() const { return m_pV; }

 protected:
  const BYTE* m_pU;
  const BYTE* m_pV;
};

// Packed formats convert whole groups of pixels only (a trailing partial group stays as it is).
#define ZR_YUV_CONVERTER(Name)                                                                  \
  class Name : public CBase_to_RGB24 {                                                          \
   public:                                                                                      \
    void Convert(const BYTE* src, BYTE* dst, int width, int height, int srcStride, int dstStride) override; \
  };
ZR_YUV_CONVERTER(YUY2_to_RGB24)  // Y0 U Y1 V
ZR_YUV_CONVERTER(YVYU_to_RGB24)  // Y0 V Y1 U
ZR_YUV_CONVERTER(UYVY_to_RGB24)  // U Y0 V Y1
ZR_YUV_CONVERTER(IUYV_to_RGB24)  // UYVY, the two fields one after the other
ZR_YUV_CONVERTER(IYU2_to_RGB24)  // U Y V
ZR_YUV_CONVERTER(IYU1_to_RGB24)  // U Y0 Y1 V Y2 Y3
ZR_YUV_CONVERTER(Y41P_to_RGB24)  // U0 Y0 V0 Y1 U4 Y2 V4 Y3 Y4 Y5 Y6 Y7
ZR_YUV_CONVERTER(IY41_to_RGB24)  // Y41P, the two fields one after the other
// Planar: the Y plane at src (srcStride bytes a row), one U and one V sample per 4 x 4 pixels
// (rows of ceil(srcStride / 4) samples). Odd sizes convert every pixel.
ZR_YUV_CONVERTER(YVU9_to_RGB24)
// Planar 4:2:0 (YV12 and I420/IYUV alike; the caller hands each its U and V planes): chroma
// rows of ceil(srcStride / 2) samples, one per two picture rows.
ZR_YUV_CONVERTER(I420_to_RGB24)
#undef ZR_YUV_CONVERTER

class YV12_to_RGB24 : public I420_to_RGB24 {};

// The vector code the 4:2:0 converter may use: the best the processor has (the default), or at
// most the level a test names to check a lower one.
enum class YuvSimd { kNone, kSse2, kAvx2, kBest };
void LimitYuvSimd(YuvSimd level);
