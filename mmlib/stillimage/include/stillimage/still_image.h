// The still-image encoder: one video frame in memory to a JPEG (baseline, 12-bit grey, lossless)
// or CMP stream in the caller's buffer, in one call, keeping no state between calls.
#pragma once

#include "win32/types.h"

namespace zrstill {

// Encoding type codes.
constexpr LONG kTypeCmp = 5;
constexpr LONG kTypeJpeg444 = 10;
constexpr LONG kTypeJpeg411 = 21;  // luminance 2x2, chroma 1x1 (4:2:0)
constexpr LONG kTypeJpeg422 = 23;  // luminance 2x1, chroma 1x1

// Results of CompressStillImage: 1 on success, a negative code on failure.
constexpr LONG kOk = 1;
constexpr LONG kErrMemory = -1;
constexpr LONG kErrCommit = -5;       // a commit would pass the capacity
constexpr LONG kErrNullArgument = -13;
constexpr LONG kErrQuality = -21;     // quality not accepted by the type or the input
constexpr LONG kErrBitCount = -27;
constexpr LONG kErrStarted = -31;
constexpr LONG kErrOutputFull = -34;  // the stream does not fit in the capacity
constexpr LONG kErrFactor = -36;
constexpr LONG kErrType = -38;
constexpr LONG kErrLayout = -41;
constexpr LONG kErrSize = -44;        // width or height 0, negative or above 65535
constexpr LONG kErrFactors = -48;
constexpr LONG kErrNoOutput = -53;
constexpr LONG kErrDcTables = -54;
constexpr LONG kErrAcTables = -55;

// Largest width and height: the frame header holds 16-bit sizes.
constexpr LONG kMaxDimension = 65535;

// biCompression codes besides BI_RGB.
constexpr DWORD kFourccGrey = MAKEFOURCC('Z', 'G', 'R', 'Y');
constexpr DWORD kFourccYuy2 = MAKEFOURCC('Y', 'U', 'Y', '2');
constexpr DWORD kFourccUyvy = MAKEFOURCC('U', 'Y', 'V', 'Y');

// The byte every byte of a CMP stream is combined with from offset 46 on.
constexpr BYTE kCmpMaskByte = 0xA7;

}  // namespace zrstill

// Quality presets, accepted by the CMP type only.
enum zrmmStillQuality : LONG {
  zrmmStillQuality_MC = -9,
  zrmmStillQuality_MCQ = -8,
  zrmmStillQuality_SQT = -7,
  zrmmStillQuality_SQS = -6,
  zrmmStillQuality_QS = -5,
  zrmmStillQuality_QMS = -4,
  zrmmStillQuality_QFS = -3,
  zrmmStillQuality_PQ2 = -2,
  zrmmStillQuality_PQ1 = -1,
};

// Encodes the picture described by `header` from `pixels` into `output`.
//   pixels     first byte of the pixel array as laid out in memory, whatever the row order
//   header     biWidth, biHeight, biBitCount, biCompression, biX/YPelsPerMeter are read
//   output     the output buffer
//   size       in: capacity of `output` in bytes; out (on success only): bytes written
//   quality    a factor 2..255 (0 = lossless for the JPEG types) or a CMP preset
//   options    no option bits are defined; ignored
//   type       5 CMP, 10 JPEG 4:4:4, 21 JPEG 4:2:0, 23 JPEG 4:2:2
//   rowSource, rowCount   an alternative row source; no caller uses one and it is ignored
// Returns 1 on success, else one of the negative codes above; on failure `size` is untouched.
LONG CompressStillImage(const BYTE* pixels, const BITMAPINFOHEADER* header, BYTE* output,
                        DWORD* size, LONG quality, DWORD options, LONG type,
                        const BYTE* const* rowSource, LONG rowCount);
