// The picture resize engine: a context is built once for a pair of sizes, pixel size, strides,
// pixel layout and mode; frames are then resized through it any number of times. Results are
// 1 (success), -1 (out of memory), -13 (invalid parameter) and -814 (bad pointer or a context
// that cannot resize).
//
// Modes: 0 nearest (1, 4, 8, 16, 24 and 32 bits per pixel); 1 fast (whole-byte pixels of 1, 3
// or 4 bytes, each byte a channel; 16-bit pixels as 5-6-5 (format 3), single samples (format 11)
// or 5-5-5 (any other format); 12-bit samples packed two in three bytes (format 10); YUY2 pairs
// (format 12)); 2 smooth (1, 3 or 4 bytes per pixel, each byte a channel): linear interpolation
// on an enlarging axis, the mean of the covered samples on a reducing one. Other modes and
// layouts give -13.
#pragma once

#include <cstdint>

struct ResizeContext;

// Format codes the engine knows.
enum : int {
  kResizeFormatPacked = 0,     // pixels of whole bytes, each byte a channel (16-bit: 5-5-5)
  kResizeFormatRgb565 = 3,
  kResizeFormat8Bit = 4,       // one plane of 8-bit samples
  kResizeFormatPacked12 = 10,  // 12-bit samples, two in three bytes; rows of (width * 3 + 1) / 2 bytes
  kResizeFormatWord16 = 11,    // 16-bit single samples
  kResizeFormatYuy2 = 12,      // Y0 U Y1 V pairs; widths even
  kResizeFormatEven16 = 13,    // 16-bit pixels as 5-5-5; widths even
};

int CreateResizeContext(ResizeContext** context, int dstWidth, int dstHeight, int bitsPerPixel, int srcWidth,
                        int srcHeight, int srcStride, int dstStride, int format, int mode);
// Reads srcHeight rows of the source at srcStride and writes dstHeight rows at dstStride.
int ResizeFrame(uint8_t* dst, const uint8_t* src, ResizeContext* context);
int FreeResizeContext(ResizeContext* context);
