// Helpers of the FFmpeg filter tests: clips made by the ffmpeg program, ffprobe's view of them,
// and a plain IAsyncReader over a file.
#pragma once

#include <strmif.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mem_reader.h"
#include "zr_test.h"

namespace fftest {

// True when all the bytes reached the file.
inline bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

inline std::string ReadFile(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return s;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Output of a shell command; empty when it fails.
inline std::string Run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (pclose(p) != 0) out.clear();
  return out;
}

// Makes the file at `path` with `make` (told where to make it; true when it did). The programs of
// a test run share the folder ZR_CLIP_CACHE names when it is set: a file of the same `key` and
// extension is made there once (under a lock) and copied from there.
inline bool SharedFile(const std::string& path, const std::string& key,
                       const std::function<bool(const std::string&)>& make) {
  const char* cache = std::getenv("ZR_CLIP_CACHE");
  if (cache == nullptr || *cache == '\0') return make(path);
  const size_t slash = path.rfind('/'), dot = path.rfind('.');
  const std::string ext = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot) : "";
  const std::string whole = key + "\n" + ext;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : whole) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(hash));
  const std::string shared = cache + std::string(name) + ext;
  std::error_code ec;
  std::filesystem::create_directories(cache, ec);
  const int lock = open((shared + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0) return make(path);
  flock(lock, LOCK_EX);
  // The key is kept beside the file once it is whole.
  bool ready = ReadFile(shared + ".key") == whole;
  if (!ready) ready = make(shared) && WriteFile(shared + ".key", whole);
  close(lock);
  if (!ready) return make(path);
  return std::filesystem::copy_file(shared, path, std::filesystem::copy_options::overwrite_existing, ec) || make(path);
}

// Makes a file with the ffmpeg program: `args` are its inputs and options, the file's name (its
// extension) picks the container unless they name one. True when it made the file; shared as
// SharedFile shares.
inline bool MakeFile(const std::string& path, const std::string& args) {
  return SharedFile(path, args, [&](const std::string& out) {
    return Run("ffmpeg -nostdin -v error -y " + args + " '" + out + "' 2>&1 && echo ok").find("ok") != std::string::npos;
  });
}

// Makes a clip with the ffmpeg program: a 64x48 test pattern at 10 fps and/or a sine tone,
// `seconds` long, with the codec options given. True when the file exists.
inline bool MakeClip(const std::string& path, const std::string& codecs, bool video, bool audio,
                     double seconds = 1.0) {
  std::ostringstream args;
  if (video) args << " -f lavfi -i testsrc=size=64x48:rate=10:duration=" << seconds;
  if (audio) args << " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" << seconds;
  args << " " << codecs;
  return MakeFile(path, args.str());
}

struct ProbePacket {
  int stream = 0;
  double pts = 0, duration = 0;
  bool hasPts = false, key = false;
};

// ffprobe's packets of a file, in file order.
inline std::vector<ProbePacket> ProbePackets(const std::string& path) {
  std::vector<ProbePacket> out;
  std::string text = Run("ffprobe -v error -show_entries packet=stream_index,pts_time,duration_time,flags -of csv=p=0 '" +
                         path + "'");
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream ls(line);
    std::string x;
    while (std::getline(ls, x, ',')) f.push_back(x);
    if (f.size() < 4) continue;
    ProbePacket p;
    p.stream = std::atoi(f[0].c_str());
    p.hasPts = f[1] != "N/A";
    p.pts = p.hasPts ? std::atof(f[1].c_str()) : 0;
    p.duration = f[2] == "N/A" ? 0 : std::atof(f[2].c_str());
    p.key = f[3].find('K') != std::string::npos;
    out.push_back(p);
  }
  return out;
}

// ffprobe's view of a file in one run: "format.<key>" and, for the first stream of each type,
// "video.<key>" and "audio.<key>". entries: ffprobe's -show_entries; options go before them.
inline std::map<std::string, std::string> Probe(const std::string& path, const std::string& entries,
                                                const std::string& options = "") {
  std::string t = Run("ffprobe -v error " + options + " -show_entries " + entries + " -of flat '" + path + "'");
  std::map<std::string, std::string> flat, out;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t end = t.find('\n', pos);
    if (end == std::string::npos) end = t.size();
    std::string line = t.substr(pos, end - pos);
    pos = end + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    flat[line.substr(0, eq)] = value;
  }
  for (auto& [key, value] : flat) {
    if (key.rfind("format.", 0) == 0) out[key] = value;
    if (key.rfind("streams.stream.", 0) != 0 || key.find(".codec_type") == std::string::npos) continue;
    std::string prefix = key.substr(0, key.size() - std::string(".codec_type").size());  // "streams.stream.N"
    if (out.count(value + ".codec_type")) continue;
    for (auto& [k2, v2] : flat)
      if (k2.rfind(prefix + ".", 0) == 0) out[value + k2.substr(prefix.size())] = v2;
  }
  return out;
}

// Packets per stream index.
inline std::map<int, int> CountByStream(const std::vector<ProbePacket>& v) {
  std::map<int, int> m;
  for (auto& p : v) ++m[p.stream];
  return m;
}

// ffprobe's count of decoded frames of one stream ("v:0", "a:0").
inline int ProbeFrames(const std::string& path, const std::string& stream) {
  std::string t = Run("ffprobe -v error -count_frames -select_streams " + stream +
                      " -show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'");
  return t.empty() ? -1 : std::atoi(t.c_str());
}

// The picture area of the first video stream that is not black bars, as ffmpeg's cropdetect
// finds it over the first frames: "W:H:X:Y"; empty when it finds none.
inline std::string ActivePicture(const std::string& path) {
  const std::string t = Run("ffmpeg -nostdin -i '" + path + "' -map 0:v:0 -frames:v 10 -vf cropdetect=round=2 "
                            "-f null - 2>&1");
  const size_t at = t.rfind("crop=");
  if (at == std::string::npos) return {};
  const size_t end = t.find_first_not_of("0123456789:", at + 5);
  return t.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

// ffprobe's decoded audio samples of the first audio stream.
inline long ProbeAudioSamples(const std::string& path) {
  std::string t = Run("ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples -of csv=p=0 '" + path + "'");
  std::istringstream in(t);
  long total = 0;
  std::string line;
  while (std::getline(in, line)) total += std::atol(line.c_str());
  return total;
}

// PSNR (dB) of the B, G and R bytes of two pictures of `pixelBytes` per pixel over columns
// [x0, x1), rows from the top `stride` bytes apart (negative: bottom-up); 99 when equal.
inline double Psnr(const unsigned char* a, std::ptrdiff_t strideA, const unsigned char* b, std::ptrdiff_t strideB,
                   int rows, int x0, int x1, int pixelBytes) {
  double sum = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) {
        double d = double(a[y * strideA + x * pixelBytes + c]) - double(b[y * strideB + x * pixelBytes + c]);
        sum += d * d;
      }
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * rows * (x1 - x0) * 3 / sum);
}

}  // namespace fftest
