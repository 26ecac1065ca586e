// Helpers of the encoder tests: the system filters and the encoder modules registered in a
// registry of the suite's own, encoders made from their device monikers, graphs of file source,
// splitter, decoders, encoders and a mux, and ffprobe's view of the results.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "enc_modules.h"
#include "ff_support.h"
#include "lavf_mux.h"
#include "mux_support.h"
#include "system_objects.h"
#include "zm_encoders.h"
#include "zr_test.h"

namespace enctest {

const char16_t kVideoCat[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\";
const char16_t kAudioCat[] = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\";

// Every test of a suite of this fixture runs with the system filters and the encoder modules
// registered (as regsvr does) in the suite's registry.
class EncoderSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEncoderModules(modules_); }
  static void TearDownTestSuite() { UnregisterEncoderModules(modules_); }

  // The filter a device moniker names, bound as the converter binds it.
  static HRESULT FromMoniker(const std::u16string& name, IBaseFilter** f) {
    *f = nullptr;
    IBindCtx* ctx = nullptr;
    HRESULT hr = CreateBindCtx(0, &ctx);
    if (FAILED(hr)) return hr;
    IMoniker* m = nullptr;
    ULONG eaten = 0;
    hr = MkParseDisplayName(ctx, name.c_str(), &eaten, &m);
    if (SUCCEEDED(hr)) {
      hr = m->BindToObject(ctx, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(f));
      m->Release();
    }
    ctx->Release();
    return hr;
  }
  template <class I>
  static I* Query(IUnknown* u) {
    I* i = nullptr;
    u->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&i));
    return i;
  }

  zrtest::TempDir dir_;

 private:
  static inline EncoderModules modules_;
};

// ffprobe's view of the streams (with their decoded frames counted) and the format, as
// "video.codec_name", "audio.channels", "format.duration", ... (the first stream of a kind).
inline std::map<std::string, std::string> ProbeStreams(const std::string& path) {
  std::string t = fftest::Run("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,"
                              "r_frame_rate,avg_frame_rate,channels,sample_rate,nb_read_frames:format=duration -of flat '" +
                              path + "'");
  std::map<std::string, std::string> out;
  std::map<std::string, std::string> kindOf;  // "streams.stream.N" -> "video"
  std::istringstream in(t);
  std::string line;
  std::vector<std::pair<std::string, std::string>> fields;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    size_t dot = key.rfind('.');
    std::string owner = key.substr(0, dot), field = key.substr(dot + 1);
    if (field == "codec_type") kindOf[owner] = value;
    fields.emplace_back(key, value);
  }
  for (auto& [key, value] : fields) {
    size_t dot = key.rfind('.');
    std::string owner = key.substr(0, dot), field = key.substr(dot + 1);
    if (owner == "format") {
      out["format." + field] = value;
    } else if (kindOf.count(owner)) {
      std::string k = kindOf[owner] + "." + field;
      if (!out.count(k)) out[k] = value;
    }
  }
  return out;
}

// The bytes of the packets of each kind of stream ("video", "audio").
inline std::map<std::string, double> PacketBytes(const std::string& path) {
  std::string kinds = fftest::Run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + path + "'");
  std::vector<std::string> kindOf;
  std::istringstream ks(kinds);
  std::string line;
  while (std::getline(ks, line)) {
    line = line.substr(0, line.find(','));  // side data may follow
    if (!line.empty()) kindOf.push_back(line);
  }
  std::string t =
      fftest::Run("ffprobe -v error -show_entries packet=stream_index,size -of csv=p=0 '" + path + "'");
  std::map<std::string, double> out;
  std::istringstream in(t);
  while (std::getline(in, line)) {
    int index = 0;
    double size = 0;
    if (std::sscanf(line.c_str(), "%d,%lf", &index, &size) == 2 && index >= 0 && size_t(index) < kindOf.size())
      out[kindOf[size_t(index)]] += size;
  }
  return out;
}

// The mean volume (dB) of a file's first audio stream as ffmpeg measures it.
inline double MeanVolume(const std::string& path) {
  std::string t = fftest::Run("ffmpeg -nostdin -v info -i '" + path + "' -map 0:a:0 -af volumedetect -f null - 2>&1");
  size_t at = t.find("mean_volume:");
  return at == std::string::npos ? 999.0 : std::atof(t.c_str() + at + 12);
}

// The average PSNR (dB) of a video against a reference, both decoded by ffmpeg; -1 when it fails.
inline double Psnr(const std::string& path, const std::string& reference, int width, int height) {
  std::string cmd = "ffmpeg -nostdin -v info -i '" + path + "' -i '" + reference +
                    "' -lavfi \"[0:v]scale=" + std::to_string(width) + ":" + std::to_string(height) +
                    "[a];[a][1:v]psnr\" -f null - 2>&1";
  std::string t = fftest::Run(cmd);
  size_t at = t.find("average:");
  return at == std::string::npos ? -1 : std::atof(t.c_str() + at + 8);
}

}  // namespace enctest
