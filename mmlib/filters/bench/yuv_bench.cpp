// The planar 4:2:0 and packed 4:2:2 converters to 24-bit pixels on a 1080p frame beside swscale
// doing the same conversion (one thread each). Prints milliseconds per frame (the least of the
// rounds) for each side and their ratio.
//   yuv_bench [frames]
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "filters/yuv_to_rgb.h"

namespace {

// Converts synthetic 1080p frames to 24-bit pixels with the converter classes and with swscale,
// writing both results to one destination buffer without comparing them. The run lambda in main
// does each comparison: it times SetPlanes and Convert, then sws_scale, and prints a row.
// LimitYuvSimd is called between runs and takes no converter, so the order of these calls matters.
double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Gives the mean time per call in the quickest of five rounds; 50 frames mean 250 calls in all.
template <class F>
double Best(int frames, F run) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) run();
    best = std::min(best, Ms(std::chrono::steady_clock::now() - t0) / frames);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 50;
  const int w = 1920, h = 1080, dstStride = w * 3;
  // Each chroma plane has half the width and half the height, 960 x 540 = 518400 bytes, while the
  // packed frame takes two bytes per pixel.
  std::vector<BYTE> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size()), packed(size_t(w) * 2 * h);
  std::vector<BYTE> dst(size_t(dstStride) * h);
  for (size_t i = 0; i < y.size(); ++i) y[i] = BYTE(i * 131 + (i >> 11));
  for (size_t i = 0; i < u.size(); ++i) u[i] = BYTE(i * 17), v[i] = BYTE(i * 29 + 7);
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = BYTE(i * 131 + (i >> 11));
  std::printf("%-28s %12s %12s %8s\n", "conversion", "ours ms", "swscale ms", "ratio");

  auto run = [&](const char* name, CBase_to_RGB24& conv, const BYTE* src, int srcStride, AVPixelFormat format,
                 const uint8_t* const planes[3], const int strides[3]) {
    // Convert receives only one source pointer, so the chroma planes are handed over first. The
    // YUY2 run makes the same call although its chroma lies in src.
    const double ours = Best(frames, [&] {
      conv.SetPlanes(u.data(), v.data());
      conv.Convert(src, dst.data(), w, h, srcStride, dstStride);
    });
    // Equal sizes on both sides leave swscale only the colour conversion.
    SwsContext* sws = sws_getContext(w, h, format, w, h, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* out[4] = {dst.data()};
    const int outStride[4] = {dstStride};
    const double theirs = Best(frames, [&] { sws_scale(sws, planes, strides, 0, h, out, outStride); });
    sws_freeContext(sws);
    std::printf("%-28s %12.3f %12.3f %8.2f\n", name, ours, theirs, ours / theirs);
  };

  I420_to_RGB24 i420;
  const uint8_t* planar[3] = {y.data(), u.data(), v.data()};
  const int planarStrides[3] = {w, w / 2, w / 2};
  run("I420 1920x1080 -> RGB24", i420, y.data(), w, AV_PIX_FMT_YUV420P, planar, planarStrides);
  LimitYuvSimd(YuvSimd::kSse2);
  run("I420 1920x1080 -> RGB24 SSE2", i420, y.data(), w, AV_PIX_FMT_YUV420P, planar, planarStrides);
  // Lifts the SSE2 limit again, so that the YUY2 run is not measured under it.
  LimitYuvSimd(YuvSimd::kBest);
  YUY2_to_RGB24 yuy2;
  // Packed data has a single plane; the other entries stay null.
  const uint8_t* one[3] = {packed.data()};
  const int oneStride[3] = {w * 2};
  run("YUY2 1920x1080 -> RGB24", yuy2, packed.data(), w * 2, AV_PIX_FMT_YUYV422, one, oneStride);
  return 0;
}
