// libjpeg-turbo's library as the benchmark's peer, kept apart from the platform headers (both
// declare INT32).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class TurboEncoder {
 public:
  // Quantisation tables in natural order, used as they are.
  TurboEncoder(const uint32_t* luminance, const uint32_t* chrominance);
  ~TurboEncoder();
  // A BGR picture with bottom-up rows of `stride` bytes, to memory; luminance factors h x v,
  // chroma 1 x 1. Result: the stream's size.
  size_t Encode(const uint8_t* pixels, size_t stride, int width, int height, int h, int v);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
