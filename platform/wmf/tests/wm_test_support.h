// Helpers of the Windows Media runtime tests: counted pointers, ffprobe, and pictures and sound made
// in memory.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "wmsdk.h"

namespace wmtest {

template <class T>
struct Ptr {
  T* p = nullptr;
  Ptr() = default;
  Ptr(const Ptr&) = delete;
  ~Ptr() { reset(); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  operator T*() const { return p; }
};

inline std::string Run(const std::string& cmd) {
  std::string out;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  return out;
}

// ffprobe's "key=value" lines of the streams (codec_name, width, height, sample_rate, channels) and
// the format (duration, format_name, TAG:title), in order.
inline std::string Probe(const std::string& path) {
  return Run("ffprobe -v error -show_entries stream=codec_name,width,height,sample_rate,channels:format=duration,"
             "format_name:format_tags=title -of default=nw=1 '" + path + "' 2>&1");
}

inline double ProbeDuration(const std::string& path) {
  std::string t = Run("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'");
  return t.empty() ? NAN : std::atof(t.c_str());
}

// Decoded frames of the first video stream, as ffprobe counts them.
inline int ProbeFrames(const std::string& path) {
  std::string t = Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of "
                      "csv=p=0 '" + path + "'");
  return t.empty() ? -1 : std::atoi(t.c_str());
}

// An I420 picture whose pattern moves with the frame number.
inline std::vector<BYTE> I420Frame(int w, int h, int n) {
  std::vector<BYTE> f(size_t(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f[size_t(y) * w + x] = BYTE((x + y + n * 4) & 0xFF);
  for (size_t i = size_t(w) * h; i < f.size(); ++i) f[i] = BYTE(128 + (n % 20));
  return f;
}

// 16-bit PCM of a sine tone.
inline std::vector<BYTE> Tone(int rate, int channels, int samples, int start) {
  std::vector<BYTE> out(size_t(samples) * channels * 2);
  auto* s = reinterpret_cast<int16_t*>(out.data());
  for (int i = 0; i < samples; ++i)
    for (int c = 0; c < channels; ++c)
      s[i * channels + c] = int16_t(8000 * std::sin(2 * M_PI * 440 * (start + i) / rate));
  return out;
}

}  // namespace wmtest
