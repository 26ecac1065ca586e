// The picture resize engine: a context is built once for a pair of sizes, pixel size, strides,
// pixel layout and mode; frames are then resized through it any number of times. Results are
// 1 (success), -1 (out of memory), -13 (invalid parameter) and -814 (bad pointer or a context
// that cannot resize).
//
// Modes: 0 nearest (1, 4, 8, 16, 24 and 32 bits per pixel), 1 fast (whole-byte pixels of 1, 3
// or 4 bytes, and YUY2 pairs with format 12). Other modes and layouts give -13.
#pragma once

#include <cstdint>

struct ResizeContext;

// Format codes the engine knows.
enum : int {
  kResizeFormatPacked = 0,  // pixels of whole bytes, each byte a channel
  kResizeFormatRgb565 = 3,
  kResizeFormat8Bit = 4,    // one plane of 8-bit samples
  kResizeFormatYuy2 = 12,   // Y0 U Y1 V pairs; widths even
};

int CreateResizeContext(ResizeContext** context, int dstWidth, int dstHeight, int bitsPerPixel, int srcWidth,
                        int srcHeight, int srcStride, int dstStride, int format, int mode);
// Reads srcHeight rows of the source at srcStride and writes dstHeight rows at dstStride.
int ResizeFrame(uint8_t* dst, const uint8_t* src, ResizeContext* context);
int FreeResizeContext(ResizeContext* context);
