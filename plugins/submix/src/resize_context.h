// The resize engine's context, shared by its kernels: everything that depends only on the sizes,
// worked out when the context is built.
#pragma once

#include <cstdint>
#include <vector>

// Pixel layouts of the fast mode's row routines.
enum class FastLayout {
  Bytes,     // every byte a channel (1, 3 or 4 bytes; YUY2 as (U, Y, V) triples)
  Rgb565,    // 16-bit 5-6-5, components averaged on their own
  Rgb555,    // 16-bit 5-5-5 (the top bit kept from the first pixel)
  Word16,    // 16-bit single samples
  Packed12,  // 12-bit samples, two in three bytes
};

// One axis of the smooth mode.
struct SmoothAxis {
  enum class Kind { Interpolate, Spans, Fractions } kind = Kind::Interpolate;
  // Interpolate: per destination sample the left source sample, and a table of 511 increments
  // k * w >> 10 (entry 255 + k, k from -255 to 255) for its weight w.
  std::vector<int> left;
  std::vector<int16_t> increments;
  // Spans (reduction by 2 or more): per destination sample its first and last source sample.
  std::vector<int> first, last;
  // Fractions (reduction by less than 2): per destination sample its first source sample and up
  // to three contributions, each with a table of v * w >> 10 for v from 0 to 255.
  static constexpr int kParts = 3;
  std::vector<int> fractionFirst;
  std::vector<uint8_t> fractionCount;
  std::vector<uint16_t> products;  // (destination * kParts + part) * 256 + v
};

struct ResizeContext {
  int dstWidth = 0, dstHeight = 0, bitsPerPixel = 0, srcWidth = 0, srcHeight = 0;
  int srcStride = 0, dstStride = 0, format = 0, mode = 0;
  bool ready = false;
  bool copyOnly = false;  // equal sizes
  int bytes = 0;          // bytes per pixel of the row routines (3 for the YUY2 triples)
  FastLayout layout = FastLayout::Bytes;
  bool enlargeAcross = false, enlargeDown = false;
  // Modes 0 and 1, per destination column and row: the source sample it starts from, and for an
  // enlarging axis of mode 1 whether it takes the mean of that sample and the next.
  std::vector<int> srcColumn, srcRow;
  std::vector<uint8_t> meanColumn, meanRow;
  uint8_t average[511] = {};  // entry a + b: (a + b) >> 1
  std::vector<uint8_t> row, rowCurrent, rowNext;  // destination-width rows
  std::vector<uint8_t> triples;                   // YUY2: destination and source (U, Y, V) triples
  // Mode 2.
  SmoothAxis across, down;
  std::vector<uint8_t> smoothRowA, smoothRowB;  // rows of the wider of the two widths
  std::vector<uint32_t> sums;
};

// Sets which axes enlarge and which reduce, for modes 1 and 2.
void ChooseAxes(ResizeContext* c);

// Mode 2's tables and buffers (1, 3 or 4 bytes per pixel): 1, -1 or -13.
int BuildSmooth(ResizeContext* c);
int SmoothResizeFrame(uint8_t* dst, const uint8_t* src, ResizeContext* c);
