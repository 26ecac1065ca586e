// Speed of the still-image encoder beside libjpeg-turbo's library, both in memory: the same BGR
// frame (bottom-up rows, handed to libjpeg-turbo as row pointers into the same bytes), the same
// quantisation tables, the same sampling, the standard Huffman tables, output to memory
// (jpeg_mem_dest). Each iteration encodes the frame once with each, one after the other; the
// counters give the median of the per-iteration times and of their ratio:
//   still_bench [--benchmark_filter=...] [--benchmark_min_time=...]
// BM_Paired/<sampling>/<width>/<height>: sampling 0 = 4:2:0, 1 = 4:2:2, 2 = 4:4:4.
// BM_Level/<sampling>/<level>: the encoder alone at SIMD level 0, 1 or 2 on a 1920 x 1080 frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "still_internal.h"
#include "stillimage/still_image.h"
#include "turbo_encoder.h"

namespace {

constexpr int kQuality = 50;  // factor 50: the base tables as they are

// A frame with smooth areas, hard edges and some texture: BGR, bottom-up, DWORD-aligned rows.
struct Dib {
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> pixels;
  size_t stride = 0;
};

const Dib& Frame(int width, int height) {
  static std::map<std::pair<int, int>, Dib> frames;
  Dib& d = frames[{width, height}];
  if (!d.pixels.empty()) return d;
  d.header.biSize = sizeof(BITMAPINFOHEADER);
  d.header.biWidth = width;
  d.header.biHeight = height;
  d.header.biPlanes = 1;
  d.header.biBitCount = 24;
  d.header.biCompression = BI_RGB;
  d.stride = (size_t(width) * 3 + 3) / 4 * 4;
  d.pixels.assign(d.stride * size_t(height), 0);
  uint32_t seed = 2024;
  const int cx = width / 2, cy = height / 2, radius = std::min(width, height) * 5 / 18;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &d.pixels[size_t(height - 1 - y) * d.stride];
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = int(seed >> 28) - 8;
      int r = x * 255 / width, g = y * 255 / height, b = 128 + ((x / 64 + y / 64) % 2) * 60;
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < radius * radius) r = 255 - r, b = 40;
      if (x % 240 < 4 || y % 180 < 4) r = g = b = 16;
      row[3 * x] = uint8_t(std::clamp(b + noise, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(g + noise, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(r + noise, 0, 255));
    }
  }
  return d;
}

constexpr LONG kTypes[3] = {zrstill::kTypeJpeg411, zrstill::kTypeJpeg422, zrstill::kTypeJpeg444};
constexpr int kLumaH[3] = {2, 2, 1};
constexpr int kLumaV[3] = {2, 1, 1};

size_t EncodeOurs(const Dib& dib, int sampling, std::vector<uint8_t>& out) {
  DWORD size = DWORD(out.size());
  const LONG rc = CompressStillImage(dib.pixels.data(), &dib.header, out.data(), &size, kQuality, 0,
                                     kTypes[sampling], nullptr, 0);
  return rc == zrstill::kOk ? size_t(size) : 0;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_Paired(benchmark::State& state) {
  const int sampling = int(state.range(0));
  const Dib& dib = Frame(int(state.range(1)), int(state.range(2)));
  std::vector<uint8_t> out(dib.pixels.size() * 3 + 65536);
  uint32_t tables[2][64];
  for (int t = 0; t < 2; ++t) {
    uint32_t zz[64];
    zrstill::ScaleQuantTable(kQuality, t == 0 ? zrstill::kLuminanceBase : zrstill::kChrominanceBase, zz);
    for (int n = 0; n < 64; ++n) tables[t][n] = zz[zrstill::kNaturalToZigZag[n]];
  }
  TurboEncoder turbo(tables[0], tables[1]);
  std::vector<double> ours, theirs, ratio;
  size_t oursBytes = 0, theirBytes = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    oursBytes = EncodeOurs(dib, sampling, out);
    const auto t1 = std::chrono::steady_clock::now();
    theirBytes = turbo.Encode(dib.pixels.data(), dib.stride, int(dib.header.biWidth), int(dib.header.biHeight),
                                kLumaH[sampling], kLumaV[sampling]);
    const auto t2 = std::chrono::steady_clock::now();
    if (!oursBytes) {
      state.SkipWithError("CompressStillImage failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
    ours.push_back(Seconds(t0, t1));
    theirs.push_back(Seconds(t1, t2));
    ratio.push_back(ours.back() / theirs.back());
  }
  state.counters["ours_ms"] = Median(ours) * 1e3;
  state.counters["turbo_ms"] = Median(theirs) * 1e3;
  state.counters["ratio"] = Median(ratio);
  state.counters["ours_bytes"] = double(oursBytes);
  state.counters["turbo_bytes"] = double(theirBytes);
}

void BM_Level(benchmark::State& state) {
  const int sampling = int(state.range(0));
  zrstill::OverrideSimdLevel(int(state.range(1)));
  const Dib& dib = Frame(1920, 1080);
  std::vector<uint8_t> out(dib.pixels.size() * 3 + 65536);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = EncodeOurs(dib, sampling, out);
    if (!bytes) {
      state.SkipWithError("CompressStillImage failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  zrstill::OverrideSimdLevel(-1);
  state.counters["bytes"] = double(bytes);
  state.counters["MPix/s"] =
      benchmark::Counter(1920.0 * 1080.0 * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Paired)
    ->ArgsProduct({{0, 1, 2}, {640}, {480}})
    ->ArgsProduct({{0, 1, 2}, {1280}, {720}})
    ->ArgsProduct({{0, 1, 2}, {1920}, {1080}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Level)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
