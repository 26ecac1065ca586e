// Test helpers of the still-image encoder: pictures made at test time in every input layout, the
// call of the entry, decoding (libjpeg for baseline streams, a small decoder of our own for the
// 12-bit, lossless and CMP streams) and picture comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stillimage/still_image.h"

namespace stilltest {

// An RGB picture, 3 bytes per pixel in the order R, G, B, rows top to bottom.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> px;
  uint8_t* at(int x, int y) { return &px[(size_t(y) * width + x) * 3]; }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * width + x) * 3]; }
};

// A grey picture, one sample (8, 12 or 16 bits) per pixel, rows top to bottom.
struct Grey {
  int width = 0;
  int height = 0;
  int bits = 8;
  std::vector<int> px;
  int at(int x, int y) const { return px[size_t(y) * width + x]; }
};

Rgb MakeGradient(int width, int height);
Rgb MakeEdges(int width, int height);  // hard-edged bars and a checkerboard
Rgb MakeNoise(int width, int height, uint32_t seed);
Rgb MakeFlat(int width, int height, uint8_t r, uint8_t g, uint8_t b);
Grey MakeGreyGradient(int width, int height, int bits);
Grey MakeGreyNoise(int width, int height, int bits, uint32_t seed);

// A pixel array with its header, as the still saver hands it to the encoder.
struct Bitmap {
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> data;
};

// BGR (24) or BGRx (32), bottom-up (positive height) or top-down.
Bitmap ToBgr(const Rgb& rgb, int bitCount, bool bottomUp);
// Grey 8, 12 or 16 bits; compression BI_RGB (bottom-up when bottomUp) or 'ZGRY' (top-down
// when the height is positive, so bottomUp gives a negative height).
Bitmap ToGrey(const Grey& grey, bool zgry, bool bottomUp);
// Packed 4:2:2 YUV from per-pixel Y and per-pair U, V (those of the pair's first pixel; an odd
// last pixel keeps its own); top-down unless bottomUp.
Bitmap ToPackedYuv(const Rgb& yuvPerPixel, uint32_t fourcc, bool bottomUp);

// The row stride of the encoder's input.
size_t Stride(int width, int bitCount);

// Calls CompressStillImage with a buffer of `capacity` bytes (when 0: 8 per pixel and 4096
// more, room for the headers of tiny pictures). result -1000: a byte past the capacity changed.
struct Encoded {
  LONG result = 0;
  DWORD size = 0;
  std::vector<uint8_t> bytes;  // the first `size` bytes on success
};
Encoded Encode(const Bitmap& bmp, LONG quality, LONG type, size_t capacity = 0);

// libjpeg: decodes a baseline stream into RGB (colour) or grey samples; false on error.
bool LibjpegDecode(const std::vector<uint8_t>& jpeg, Rgb* rgb, Grey* grey, std::string* error);

// libjpeg: the Y, Cb, Cr planes of a colour stream, chroma replicated (no smoothing).
bool LibjpegDecodeYcc(const std::vector<uint8_t>& jpeg, std::vector<std::vector<int>>* planes,
                      std::string* error);
// The picture's Y, Cb, Cr planes (JFIF), chroma averaged over cells of h x v pixels with the
// last column and row repeated at the edges, as the encoder pads partial MCUs.
std::vector<std::vector<double>> ReferenceYcc(const Rgb& rgb, int h, int v);
double PlanePsnr(const std::vector<std::vector<double>>& ref, const std::vector<std::vector<int>>& got);

// Our decoder: Huffman sequential (8 or 12 bits) and lossless streams, with or without SOI.
struct Decoded {
  int width = 0;
  int height = 0;
  int precision = 0;
  int frameMarker = 0;
  bool lossless = false;
  std::vector<std::vector<int>> planes;  // per component, full size (chroma replicated)
};
bool DecodeStream(const uint8_t* data, size_t size, Decoded* out, std::string* error);
// YCbCr planes of an 8-bit decode to RGB.
Rgb DecodedToRgb(const Decoded& d);

// CMP: strip the 46-byte header and undo the mask.
std::vector<uint8_t> UnmaskCmp(const std::vector<uint8_t>& cmp);

double Psnr(const Rgb& a, const Rgb& b);
double Psnr(const Grey& a, const std::vector<int>& b);

std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const std::vector<uint8_t>& bytes);

}  // namespace stilltest
