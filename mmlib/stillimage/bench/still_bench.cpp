// Encodes one 1920 x 1080 BGR frame at 4:2:0 (type 21) and 4:2:2 (type 23), and runs cjpeg as a
// subprocess on the same frame written as a PPM, with the same quantisation tables (passed
// through -qtables at -quality 50, which keeps them as they are), the same sampling and the
// standard Huffman tables, so that the two times can be compared in one run:
//   still_bench [--benchmark_filter=...]
// cjpeg's time includes starting the process and reading the PPM, as a caller of it would pay.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "still_internal.h"
#include "stillimage/still_image.h"

extern char** environ;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuality = 50;  // factor 50: the base tables as they are

// A frame with smooth areas, hard edges and some texture, rows top to bottom as R, G, B.
const std::vector<uint8_t>& Frame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> f(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 2024;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = int(seed >> 28) - 8;
        int r = x * 255 / kWidth, g = y * 255 / kHeight, b = 128 + ((x / 64 + y / 64) % 2) * 60;
        if ((x - 960) * (x - 960) + (y - 540) * (y - 540) < 300 * 300) r = 255 - r, b = 40;
        if (x % 240 < 4 || y % 180 < 4) r = g = b = 16;
        uint8_t* p = &f[(size_t(y) * kWidth + x) * 3];
        p[0] = uint8_t(std::clamp(r + noise, 0, 255));
        p[1] = uint8_t(std::clamp(g + noise, 0, 255));
        p[2] = uint8_t(std::clamp(b + noise, 0, 255));
      }
    }
    return f;
  }();
  return frame;
}

// The frame as the still saver hands it over: BGR, bottom-up, DWORD-aligned rows.
struct Dib {
  BITMAPINFOHEADER header{};
  std::vector<uint8_t> pixels;
};
const Dib& FrameDib() {
  static const Dib dib = [] {
    Dib d;
    d.header.biSize = sizeof(BITMAPINFOHEADER);
    d.header.biWidth = kWidth;
    d.header.biHeight = kHeight;
    d.header.biPlanes = 1;
    d.header.biBitCount = 24;
    d.header.biCompression = BI_RGB;
    const size_t stride = size_t(kWidth) * 3;
    d.pixels.resize(stride * kHeight);
    const std::vector<uint8_t>& f = Frame();
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* src = &f[size_t(y) * stride];
      uint8_t* dst = &d.pixels[size_t(kHeight - 1 - y) * stride];
      for (int x = 0; x < kWidth; ++x) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
    }
    return d;
  }();
  return dib;
}

void EncodeFrame(benchmark::State& state, LONG type, int simd) {
  zrstill::OverrideSimdLevel(simd);
  const Dib& dib = FrameDib();
  std::vector<uint8_t> out(size_t(kWidth) * kHeight * 8);
  DWORD size = 0;
  for (auto _ : state) {
    size = DWORD(out.size());
    const LONG rc = CompressStillImage(dib.pixels.data(), &dib.header, out.data(), &size, kQuality, 0,
                                       type, nullptr, 0);
    if (rc != zrstill::kOk) {
      state.SkipWithError("CompressStillImage failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  zrstill::OverrideSimdLevel(-1);
  state.counters["bytes"] = double(size);
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_Encode420(benchmark::State& state) { EncodeFrame(state, zrstill::kTypeJpeg411, -1); }
void BM_Encode422(benchmark::State& state) { EncodeFrame(state, zrstill::kTypeJpeg422, -1); }
void BM_Encode420Plain(benchmark::State& state) { EncodeFrame(state, zrstill::kTypeJpeg411, 0); }
void BM_Encode422Plain(benchmark::State& state) { EncodeFrame(state, zrstill::kTypeJpeg422, 0); }

// ---- cjpeg ----
struct CjpegFiles {
  std::filesystem::path dir, ppm, tables, out;
  CjpegFiles() {
    char tmpl[] = "/tmp/still_bench_XXXXXX";
    dir = mkdtemp(tmpl);
    ppm = dir / "frame.ppm";
    tables = dir / "tables.txt";
    out = dir / "frame.jpg";
    if (FILE* f = std::fopen(ppm.c_str(), "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
      std::fwrite(Frame().data(), 1, Frame().size(), f);
      std::fclose(f);
    }
    // The encoder's two tables at this factor, in natural order.
    if (FILE* f = std::fopen(tables.c_str(), "w")) {
      for (const uint8_t* base : {zrstill::kLuminanceBase, zrstill::kChrominanceBase}) {
        uint32_t zz[64];
        zrstill::ScaleQuantTable(kQuality, base, zz);
        for (int n = 0; n < 64; ++n) {
          std::fprintf(f, "%u%c", zz[zrstill::kNaturalToZigZag[n]], n % 8 == 7 ? '\n' : ' ');
        }
        std::fprintf(f, "\n");
      }
      std::fclose(f);
    }
  }
  ~CjpegFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void RunCjpeg(benchmark::State& state, const char* sampling) {
  static CjpegFiles files;
  const std::string tables = files.tables.string(), out = files.out.string(), ppm = files.ppm.string();
  std::vector<std::string> args = {"cjpeg", "-quality", "50", "-qtables", tables, "-sample", sampling,
                                   "-outfile", out, ppm};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "cjpeg", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cjpeg could not be started");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("cjpeg failed");
      break;
    }
  }
  std::error_code ec;
  state.counters["bytes"] = double(std::filesystem::file_size(files.out, ec));
  state.counters["MPix/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_Cjpeg420(benchmark::State& state) { RunCjpeg(state, "2x2"); }
void BM_Cjpeg422(benchmark::State& state) { RunCjpeg(state, "2x1"); }

}  // namespace

BENCHMARK(BM_Encode420)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cjpeg420)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode422)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cjpeg422)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode420Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Encode422Plain)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
