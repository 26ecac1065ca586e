// The video synchroniser's picture fitting (nearest-pixel resampling) on a 1080p frame beside
// swscale's nearest-pixel scaler doing the same conversion. Prints milliseconds per frame (the
// least of the rounds) for each side and their ratio.
//   resample_bench [frames]
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "filters/bitmap_resample.h"

namespace {

// Times one scaling job at a time on synthetic frames. For each Case, main fills a source buffer,
// lets Best time ResampleNearest, then lets it time sws_scale on the same buffers and strides, and
// prints one table row. Both sides overwrite the same destination, and the pictures are not
// compared. The bits and format of a Case must describe the same pixel layout, since the strides
// come from one and swscale reads the other.
struct Case {
  const char* name;
  int bits;
  AVPixelFormat format;
  int sw, sh, dw, dh;
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Runs five rounds of frames calls and keeps the quickest, because interruptions by the system can
// only make a round slower.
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
  const Case cases[] = {
      {"RGB32 1920x1080 -> 1280x720", 32, AV_PIX_FMT_BGRA, 1920, 1080, 1280, 720},
      {"RGB24 1920x1080 -> 854x480", 24, AV_PIX_FMT_BGR24, 1920, 1080, 854, 480},
      {"YUY2 1920x1080 -> 1280x720", 16, AV_PIX_FMT_YUYV422, 1920, 1080, 1280, 720},
      {"RGB32 1440x1080 -> 1920x1080", 32, AV_PIX_FMT_BGRA, 1440, 1080, 1920, 1080},
  };
  std::printf("%-32s %12s %12s %8s\n", "conversion", "ours ms", "swscale ms", "ratio");
  for (const Case& c : cases) {
    const LONG ss = BitmapStride(c.sw, c.bits), ds = BitmapStride(c.dw, c.bits);
    std::vector<BYTE> src(size_t(ss) * c.sh), dst(size_t(ds) * c.dh);
    // The shift term changes the pattern every 2048 bytes. Without it the bytes repeat every 256,
    // and 7680-byte RGB32 rows would all be equal.
    for (size_t i = 0; i < src.size(); ++i) src[i] = BYTE(i * 131 + (i >> 11));
    const bool yuy2 = c.format == AV_PIX_FMT_YUYV422;
    const double ours = Best(frames, [&] {
      ResampleNearest(src.data(), c.sw, c.sh, ss, dst.data(), c.dw, c.dh, ds, c.bits, yuy2);
    });
    // The format is the same on both sides, so swscale only scales.
    SwsContext* sws = sws_getContext(c.sw, c.sh, c.format, c.dw, c.dh, c.format, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* in[4] = {src.data()};
    int inStride[4] = {int(ss)};
    uint8_t* out[4] = {dst.data()};
    int outStride[4] = {int(ds)};
    const double theirs = Best(frames, [&] { sws_scale(sws, in, inStride, 0, c.sh, out, outStride); });
    sws_freeContext(sws);
    // A ratio below 1 means ResampleNearest took less time.
    std::printf("%-32s %12.3f %12.3f %8.2f\n", c.name, ours, theirs, ours / theirs);
  }
  return 0;
}
