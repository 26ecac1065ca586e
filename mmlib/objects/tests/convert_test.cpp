// The conversion object as a client drives it: created by ProgID, given a source clip made by the
// ffmpeg program, a target format of the table and compressors by moniker, started, and watched
// through the notifications on a window of the test while the message loop runs. Outputs are
// checked with ffprobe and, for video, PSNR against the source.
#include <gtest/gtest.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <edevdefs.h>
#include <zr_virtualcapture.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <commctrl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "modal_driver.h"
#include "object_test_modules.h"
#include "object_test_probe.h"
#include "object_test_text.h"
#include "dvd_disc.h"
#include "ff_support.h"
#include "../../filters/tests/dvd_cells.h"
#include "filters/asf_mux_page.h"
#include "graph/property_frames.h"
#include "capture/vcr_control.h"
#include "objects/convert_ctrl.h"
#include "win32/handles.h"
#include "zr_propframe.h"
#include "zr_ui.h"
#include "objects/convert_interfaces.h"
#include "objects/dvd_control.h"
#include "server/error_text.h"
#include "system_objects.h"
#include "zm_encoders.h"
#include "zmvproc.h"
#include "zr_test.h"

namespace {

constexpr UINT kNotifyMessage = WM_APP + 17;

const char16_t kH264[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H264 Encoder (4.0)";
const char16_t kMpeg4[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG4 Encoder (2.0)";
const char16_t kAac[] = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DD70-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kResize[] = u"@device:sw:{E526D606-22E7-494C-B81E-AC0A94BFE603}\\{E2B7DCA5-38C5-11D5-91F6-00104BDB8FF9}";

using objtest::ErrorInfoText;
using objtest::Narrow;
using objtest::Wide;

// The library's text of an HRESULT.
std::string ErrorText(HRESULT hr) {
  BSTR text = zrmmGetErrorText(hr);
  std::string s = Narrow(text);
  SysFreeString(text);
  return s;
}

// ---- the client window ----

struct Note {
  LONG code = 0;
  LPARAM value = 0;
  LONG event = 0;     // MediaEvent records
  std::string error;  // ErrorAbort: the error information's text
};

std::vector<Note> g_notes;
std::function<void(const Note&)> g_onNote;

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kNotifyMessage) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Note n;
  n.code = LONG(wParam);
  n.value = lParam;
  if (n.code == zrmmConvert_Notify_MediaEvent) n.event = reinterpret_cast<zrmmMediaEvent*>(lParam)->lEventCode;
  if (n.code == zrmmConvert_Notify_ErrorAbort || n.code == zrmmConvert_Notify_Complete) {
    n.error = ErrorInfoText();
  }
  g_notes.push_back(n);
  if (g_onNote) g_onNote(n);
  return 0;
}

// ---- the suite: registry, modules, clips ----

struct Clip {
  const char* name;
  const char* codecs;
  bool video, audio;
  double seconds = 1.0;
};
const Clip kClips[] = {
    {"h264aac.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest", true, true},
    {"mpeg2.mpg", "-c:v mpeg2video -c:a mp2 -f vob -shortest", true, true},
    {"mpeg4pcm.avi", "-c:v mpeg4 -c:a pcm_s16le -shortest", true, true},
    {"tone.wav", "-c:a pcm_s16le", false, true},
    {"tone.mp3", "-c:a libmp3lame -b:a 64k", false, true},
    {"vp8vorbis.webm", "-c:v libvpx -c:a libvorbis -shortest", true, true},
    // Longer than the streaming buffers of the chain between source and writer.
    {"long.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest", true, true, 5.0},
    {"h264aac2s.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest", true, true, 2.0},
};

double ClipSeconds(const std::string& name) {
  for (const Clip& c : kClips)
    if (name == c.name) return c.seconds;
  return 0;
}

// ffprobe's view of a file in one run: "format.<key>" and, for the first stream of each type,
// "video.<key>" and "audio.<key>".
std::map<std::string, std::string> Probe(const std::string& path) {
  return objtest::Probe(path, "format=format_name,duration,start_time:stream=codec_type,codec_name,width,height,"
                              "r_frame_rate,sample_rate,channels");
}

// Average luma-and-chroma PSNR of the output against the source, both scaled to the source size.
double Psnr(const std::string& out, const std::string& src, const std::string& size = "64:48") {
  std::string t = fftest::Run("ffmpeg -nostdin -v info -i '" + out + "' -i '" + src + "' -lavfi '[0:v]scale=" + size +
                              ",format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr' -f null - 2>&1");
  size_t p = t.find("average:");
  if (p == std::string::npos) return -1;
  std::string v = t.substr(p + 8, t.find(' ', p + 8) - p - 8);
  return v == "inf" ? 99 : std::atof(v.c_str());
}

class ConvertTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpRuntime(true); }

  // The registry, the modules, the temporary folder and the client window's class; the suite's
  // clips unless told otherwise.
  static void SetUpRuntime(bool clips) {
    {
      zrtest::EnvVarScope tmp("TMPDIR", "/dev/shm");
      dshowtest::RegisterForSuite(registry_, mapperCookie_);
    }
    objtest::ServeRuntimeDeviceEnumerator(&devenumCookie_);
    if (HasFatalFailure()) return;
    objtest::RegisterModules({ZRMM17_PATH, ZMMUX_PATH, ZMVPROC_PATH, ZMH264ENC_PATH, ZMMP4ENC_PATH, ZMMPG2ENC_PATH,
                              ZMAACENC_PATH, ZMH263ENC_PATH, ZMMP3ENC_PATH, ZMAMRENC_PATH, ZMMKVDMX_PATH, ZDECVP8_PATH,
                              ZDECVORBIS_PATH, ZRSTILLWRITER_PATH, ZMVSUBMIX_PATH, ZMMPAENC_PATH, ZMVORBISENC_PATH,
                              ZMVP8ENC_PATH},
                             &modules_);
    if (HasFatalFailure()) return;
    dir_ = new zrtest::TempDir;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = u"ConvertTestClient";
    RegisterClassW(&wc);
    if (!clips) return;
    for (const Clip& c : kClips) {
      std::string path = dir_->file(c.name);
      ASSERT_TRUE(fftest::MakeClip(path, c.codecs, c.video, c.audio, c.seconds)) << c.name;
    }
    // Above the main level of MPEG-2, at 25 frames a second.
    ASSERT_TRUE(fftest::MakeFile(dir_->file("h264aac720p25.mp4"),
                                 "-f lavfi -i testsrc=size=1280x720:rate=25:duration=1 -f lavfi "
                                 "-i sine=frequency=440:sample_rate=48000:duration=1 -c:v libx264 -preset ultrafast "
                                 "-pix_fmt yuv420p -c:a aac -shortest"));
    // 25 frames a second for two seconds, audio as long.
    ASSERT_TRUE(fftest::MakeFile(dir_->file("h264aac25.mp4"),
                                 "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi "
                                 "-i sine=frequency=440:sample_rate=44100:duration=2 -c:v libx264 -preset ultrafast "
                                 "-pix_fmt yuv420p -c:a aac -shortest"));
  }

  static void TearDownTestSuite() {
    objtest::UnregisterModules(&modules_);
    delete dir_;
    dir_ = nullptr;
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }

  void SetUp() override {
    g_notes.clear();
    g_onNote = nullptr;
    window_ = CreateWindowW(u"ConvertTestClient", u"client", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window_);
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmConvert", &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmConvert),
                                     reinterpret_cast<void**>(&convert_)));
    ASSERT_EQ(S_OK, convert_->SetNotifyWindow(LONG(reinterpret_cast<intptr_t>(window_)), kNotifyMessage));
  }

  void TearDown() override {
    g_onNote = nullptr;
    if (convert_) convert_->Release();
    convert_ = nullptr;
    Pump();
    if (window_) DestroyWindow(window_);
  }

  static std::string ClipPath(const char* name) { return dir_->file(name); }
  std::string OutPath(const std::string& name) { return dir_->file(name); }

  // Dispatches what waits for this thread.
  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // Runs the message loop until Complete, ErrorAbort or UserAbort arrives; false when the watchdog
  // (20 s) ran out first.
  bool WaitForEnd() {
    auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const Note& n : g_notes)
        if (n.code == zrmmConvert_Notify_Complete || n.code == zrmmConvert_Notify_ErrorAbort ||
            n.code == zrmmConvert_Notify_UserAbort)
          return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      Pump();
    }
    return false;
  }

  static int Count(LONG code) {
    int n = 0;
    for (const Note& note : g_notes) n += note.code == code;
    return n;
  }

  // The notifications received so far, one a line (progress left out), and the conversion's
  // error: what a failed conversion reports, to print before the source is reset.
  std::string NotesText() const {
    std::ostringstream s;
    int progress = 0;
    for (const Note& n : g_notes) {
      if (n.code == zrmmConvert_Notify_Progress) {
        ++progress;
        continue;
      }
      s << "notify " << n.code;
      if (n.code == zrmmConvert_Notify_MediaEvent) s << " event 0x" << std::hex << n.event << std::dec;
      else s << " value 0x" << std::hex << n.value << std::dec;
      if (!n.error.empty()) s << " \"" << n.error << "\"";
      s << "\n";
    }
    LONG error = 0;
    if (convert_ && convert_->get_ConvertError(&error) == S_OK)
      s << progress << " progress notes, ConvertError 0x" << std::hex << ULONG(error) << std::dec << " \""
        << ErrorText(HRESULT(error)) << "\", error info \"" << ErrorInfoText() << "\"";
    return s.str();
  }

  void SelectCompressor(bool video, const char16_t* moniker, IzrmmConvert* on = nullptr) {
    IzrmmConvert* convert = on ? on : convert_;
    CComPtr<IzrmmCompressors> list;
    ASSERT_EQ(S_OK, video ? convert->get_VideoCompressors(&list) : convert->get_AudioCompressors(&list));
    LONG index = -1;
    ASSERT_EQ(S_OK, list->Find(CComBSTR(moniker), &index));
    ASSERT_GE(index, 0) << Narrow(moniker);
    ASSERT_EQ(S_OK, list->put_Selection(index));
  }

  // Turns a target format's filter cache on; its cached filter of one kind.
  void CachedFilter(LONG row, LONG object, CComPtr<IzrmmTargetFormat>& format, CComPtr<IUnknown>& filter) {
    CComPtr<IzrmmTargetFormats> formats;
    ASSERT_EQ(S_OK, convert_->get_TargetFormats(&formats));
    ASSERT_EQ(S_OK, formats->Item(row, &format));
    ASSERT_EQ(S_OK, format->put_UseFilterCache(VARIANT_TRUE));
    ASSERT_EQ(S_OK, format->GetCacheObject(object, &filter));
    ASSERT_TRUE(filter);
  }

  void SetSource(const std::string& path) { ASSERT_EQ(S_OK, convert_->put_sourcefile(CComBSTR(Wide(path).c_str()))); }
  void SetTarget(const std::string& path) { ASSERT_EQ(S_OK, convert_->put_TargetFile(CComBSTR(Wide(path).c_str()))); }

  // The resize processor at the end of the video chain, bicubic to width x height: stretched, or
  // with `keepAspect` fitted inside at the picture's shape.
  void Resize(int width, int height, bool keepAspect = false) {
    CComPtr<IzrmmProcessors> all, chain;
    ASSERT_EQ(S_OK, convert_->get_VideoProcessors(&all));
    LONG index = -1;
    ASSERT_EQ(S_OK, all->Find(CComBSTR(kResize), &index));
    CComPtr<IzrmmProcessor> item;
    ASSERT_EQ(S_OK, all->Item(index, &item));
    ASSERT_EQ(S_OK, convert_->get_SelectedVideoProcessors(&chain));
    ASSERT_EQ(S_OK, chain->Add(item, -1));
    CComPtr<IUnknown> filter;
    ASSERT_EQ(S_OK, convert_->GetSubObject(zrmmConvert_Object_SelVideoProcessor, &filter));
    CComQIPtr<IZMVResize> resize(filter);
    ASSERT_TRUE(resize);
    ASSERT_EQ(S_OK, resize->put_Enabled(VARIANT_TRUE));
    ASSERT_EQ(S_OK, resize->put_OutputWidth(width));
    ASSERT_EQ(S_OK, resize->put_OutputHeight(height));
    ASSERT_EQ(S_OK, resize->put_ResizeMode(4));
    ASSERT_EQ(S_OK, resize->put_SettingA(keepAspect ? 1 : 0));
  }

  // Sets up a table case (source clip, target format, compressors, audio only without a video
  // codec) and starts it; the caller checks the answer.
  template <class C>
  void StartCase(const C& c, const std::string& src, const std::string& out, HRESULT* hr) {
    SetSource(src);
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(c.format));
    if (c.video) SelectCompressor(true, c.video);
    if (c.audio) SelectCompressor(false, c.audio);
    SetTarget(out);
    if (!c.videoCodec) {
      ASSERT_EQ(S_OK, convert_->put_AllowedStreams(zrmmConvert_Stream_Audio));
    }
    g_notes.clear();
    *hr = convert_->StartConvert();
  }

  static zrtest::RegistryScope* registry_;
  static DWORD mapperCookie_;
  static std::vector<HMODULE> modules_;
  static DWORD devenumCookie_;
  static zrtest::TempDir* dir_;
  HWND window_ = nullptr;
  IzrmmConvert* convert_ = nullptr;
};

zrtest::RegistryScope* ConvertTest::registry_ = nullptr;
DWORD ConvertTest::mapperCookie_ = 0;
std::vector<HMODULE> ConvertTest::modules_;
DWORD ConvertTest::devenumCookie_ = 0;
zrtest::TempDir* ConvertTest::dir_ = nullptr;

// ---- conversions over the table ----

struct Case {
  const char* label;
  const char* source;
  LONG format;
  const char16_t* video;  // compressor monikers, null for none
  const char16_t* audio;
  const char* container;  // ffprobe's format_name
  const char* videoCodec;  // null: no video stream expected
  const char* audioCodec;
};

const Case kCases[] = {
    {"Mp4ToIsoH264Aac", "h264aac.mp4", zrmmConvert_TargetFormat_ISO, kH264, kAac, "mov,mp4,m4a,3gp,3g2,mj2", "h264",
     "aac"},
    {"MpegPsToAviMpeg4", "mpeg2.mpg", zrmmConvert_TargetFormat_Avi, kMpeg4, nullptr, "avi", "mpeg4", nullptr},
    {"AviToIsoMpeg4Aac", "mpeg4pcm.avi", zrmmConvert_TargetFormat_ISO, kMpeg4, kAac, "mov,mp4,m4a,3gp,3g2,mj2",
     "mpeg4", "aac"},
    {"Mp4ToFlvFixedCodecs", "h264aac.mp4", zrmmConvert_TargetFormat_FLV_H264_2, nullptr, nullptr, "flv", "h264",
     "aac"},
    {"WavToIsoAac", "tone.wav", zrmmConvert_TargetFormat_ISO, nullptr, kAac, "mov,mp4,m4a,3gp,3g2,mj2", nullptr,
     "aac"},
    {"Mp3ToIsoAac", "tone.mp3", zrmmConvert_TargetFormat_ISO, nullptr, kAac, "mov,mp4,m4a,3gp,3g2,mj2", nullptr,
     "aac"},
    {"WavToWave", "tone.wav", zrmmConvert_TargetFormat_WAVE, nullptr, nullptr, "wav", nullptr, "pcm_s16le"},
    {"Mp3ToMpeg1Audio", "tone.mp3", zrmmConvert_TargetFormat_MPEG1Audio, nullptr, nullptr, "mp3", nullptr, "mp3"},
    {"LongMp4ToIsoH264Aac", "long.mp4", zrmmConvert_TargetFormat_ISO, kH264, kAac, "mov,mp4,m4a,3gp,3g2,mj2", "h264",
     "aac"},
};

class ConvertCaseTest : public ConvertTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ConvertCaseTest, ConvertsAndNotifies) {
  const Case& c = GetParam();
  std::string src = ClipPath(c.source);
  std::string out = OutPath(std::string(c.label) + ".out");
  HRESULT hr = E_FAIL;
  ASSERT_NO_FATAL_FAILURE(StartCase(c, src, out, &hr));
  ASSERT_EQ(S_OK, hr) << ErrorText(hr);
  ASSERT_TRUE(WaitForEnd()) << "watchdog";
  EXPECT_EQ(1, Count(zrmmConvert_Notify_Started));
  EXPECT_EQ(1, Count(zrmmConvert_Notify_Complete));
  EXPECT_EQ(0, Count(zrmmConvert_Notify_ErrorAbort));
  // Progress only grows, ends at 100 right before Complete.
  LONG last = -1;
  for (size_t i = 0; i < g_notes.size(); ++i) {
    if (g_notes[i].code != zrmmConvert_Notify_Progress) continue;
    EXPECT_GE(LONG(g_notes[i].value), last);
    last = LONG(g_notes[i].value);
  }
  EXPECT_EQ(100, last);
  ASSERT_GE(g_notes.size(), 2u);
  EXPECT_EQ(zrmmConvert_Notify_Complete, g_notes.back().code);
  LONG state = -1;
  convert_->get_State(&state);
  EXPECT_EQ(zrmmConvert_State_Stopped, state);
  Pump();

  std::map<std::string, std::string> p = Probe(out);
  const double seconds = ClipSeconds(c.source);
  EXPECT_EQ(c.container, p["format.format_name"]);
  // The content's span: some containers start their timestamps late.
  double duration = std::atof(p["format.duration"].c_str()) - std::max(0.0, std::atof(p["format.start_time"].c_str()));
  if (c.videoCodec) {
    EXPECT_EQ(c.videoCodec, p["video.codec_name"]);
    EXPECT_EQ("64", p["video.width"]);
    EXPECT_EQ("48", p["video.height"]);
    EXPECT_EQ("10/1", p["video.r_frame_rate"]);
    EXPECT_NEAR(seconds, duration, 0.1 + 0.05);  // a frame and the containers' rounding
    EXPECT_GT(Psnr(out, src), 25.0);
  } else {
    EXPECT_EQ(0u, p.count("video.codec_name"));
  }
  if (c.audioCodec) {
    EXPECT_EQ(c.audioCodec, p["audio.codec_name"]);
    double rate = std::atof(p["audio.sample_rate"].c_str());
    ASSERT_GT(rate, 0);
    EXPECT_NEAR(seconds, double(fftest::ProbeAudioSamples(out)) / rate, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ConvertCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.label); });

// A file conversion runs as fast as its filters allow: its graph clock is the audio synchroniser's,
// which moves on to the time the streams wait for. With the system's clock standing still the
// whole clip is still converted, so no synchroniser or renderer of the graph waited for real time.
TEST_F(ConvertTest, AFileConversionIsNotHeldToRealTime) {
  const std::string src = ClipPath("long.mp4");
  const std::string out = OutPath("unpaced.mp4");
  zrtest::ManualClockScope frozen;  // never advanced
  SetSource(src);
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  SetTarget(out);
  g_notes.clear();
  ASSERT_EQ(S_OK, convert_->StartConvert());
  auto ended = [] {
    return Count(zrmmConvert_Notify_Complete) + Count(zrmmConvert_Notify_ErrorAbort) +
           Count(zrmmConvert_Notify_UserAbort);
  };
  // Timed waits would stand still with the clock: the loop polls on the real one.
  const auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  while (!ended() && std::chrono::steady_clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete)) << "the conversion waited for the clock";
  EXPECT_EQ(0, Count(zrmmConvert_Notify_ErrorAbort));
  Pump();

  // Every frame and every audio sample of the source is in the target.
  EXPECT_EQ(fftest::ProbeFrames(src, "v:0"), fftest::ProbeFrames(out, "v:0"));
  EXPECT_EQ(50, fftest::ProbeFrames(out, "v:0"));
  const double rate = std::atof(Probe(out)["audio.sample_rate"].c_str());
  ASSERT_GT(rate, 0);
  EXPECT_NEAR(ClipSeconds("long.mp4"), double(fftest::ProbeAudioSamples(out)) / rate, 0.1);
}

// ---- object behaviour ----

TEST_F(ConvertTest, NewObjectDefaults) {
  LONG v = 0;
  EXPECT_EQ(S_OK, convert_->get_State(&v));
  EXPECT_EQ(zrmmConvert_State_NotReady, v);
  EXPECT_EQ(S_OK, convert_->get_TargetFormat(&v));
  EXPECT_EQ(0, v);
  EXPECT_EQ(S_OK, convert_->get_AllowedStreams(&v));
  EXPECT_EQ(-1, v);
  EXPECT_EQ(S_OK, convert_->get_InterleaveMode(&v));
  EXPECT_EQ(3, v);
  EXPECT_EQ(S_OK, convert_->get_PercentCompleteScalar(&v));
  EXPECT_EQ(1, v);
  EXPECT_EQ(S_OK, convert_->get_StillCaptureLimit(&v));
  EXPECT_EQ(1000, v);
  VARIANT_BOOL b = 0;
  EXPECT_EQ(S_OK, convert_->get_IndexMode(&b));
  EXPECT_EQ(VARIANT_TRUE, b);
  EXPECT_EQ(S_OK, convert_->get_PreviewVisible(&b));
  EXPECT_EQ(VARIANT_TRUE, b);
  double end = 0;
  EXPECT_EQ(E_NOTIMPL, convert_->get_SelectionEnd(&end));  // no source: neither stop position nor duration
  // Every version of the interface answers.
  for (const IID* iid : {&__uuidof(IzrmmConvert1), &__uuidof(IzrmmConvert5), &__uuidof(IzrmmConvert13)}) {
    CComPtr<IUnknown> p;
    EXPECT_EQ(S_OK, convert_->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
  }
  // The type library answers by name (DISPIDs of the table).
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"GetPreferredFilter")};
  EXPECT_EQ(S_OK, convert_->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(84, id);
  names[0] = const_cast<LPOLESTR>(u"TargetFormat");
  EXPECT_EQ(S_OK, convert_->GetIDsOfNames(IID_NULL, names, 1, 0, &id));
  EXPECT_EQ(9, id);
}

TEST_F(ConvertTest, SourceAndTargetErrors) {
  // An empty name: no source filter.
  EXPECT_EQ(E_FAIL, convert_->put_sourcefile(CComBSTR(u"")));
  // A damaged source: nothing can be built from it, and the start fails with the library's text.
  std::string damaged = OutPath("damaged.mp4");
  fftest::WriteFile(damaged, std::string(4096, '\x5A'));
  convert_->put_sourcefile(CComBSTR(Wide(damaged).c_str()));
  SetTarget(OutPath("from_damaged.avi"));
  HRESULT hr = convert_->StartConvert();
  EXPECT_TRUE(FAILED(hr));
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  CComBSTR text;
  info->GetDescription(&text);
  EXPECT_EQ(0u, Narrow(text).rfind("ZRMM Error: The source cannot be read", 0)) << Narrow(text);
  convert_->ResetTarget();
  // A source without a target: nothing to start.
  SetSource(ClipPath("h264aac.mp4"));
  LONG state = -1;
  convert_->get_State(&state);
  EXPECT_EQ(zrmmConvert_State_NotReady, state);
  EXPECT_EQ(VFW_E_WRONG_STATE, convert_->StartConvert());
  // A source array of the wrong type.
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  EXPECT_EQ(E_INVALIDARG, convert_->put_SourceArray(v));
  LONG kind = 0;
  convert_->get_SourceType(&kind);
  EXPECT_EQ(zrmmConvert_Source_File, kind);
  EXPECT_EQ(S_OK, convert_->StopConvert());
  CComPtr<IUnknown> none;
  EXPECT_EQ(E_NOINTERFACE, convert_->GetSubObject(300, &none));
}

// The titles and chapters of the two-title DVD fixture through a DVD control.
void ExpectFixtureTitles(IzrmmDVDControl* dvd) {
  LONG titles = 0, chapters = 0;
  EXPECT_EQ(S_OK, dvd->get_TitlesAvailable(&titles));
  EXPECT_EQ(2, titles);
  EXPECT_EQ(S_OK, dvd->GetNumberOfChapters(2, &chapters));
  EXPECT_EQ(3, chapters);
}

// A DVD folder as the source: the conversion object hands out a DVD control over the navigator
// (what the converter reads titles and chapters with), and takes it back with the source.
TEST_F(ConvertTest, DvdFolderSourceGivesADvdControl) {
  CComPtr<IDispatch> none;
  EXPECT_EQ(S_OK, convert_->get_DVDControl(&none));
  EXPECT_FALSE(none);
  std::string folder = dvdtest::MakeDvdFolder(dir_->path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  SetSource(folder + "/VIDEO_TS.IFO");
  CComPtr<IDispatch> disp;
  ASSERT_EQ(S_OK, convert_->get_DVDControl(&disp));
  CComQIPtr<IzrmmDVDControl> dvd(disp);
  ASSERT_TRUE(dvd);
  ExpectFixtureTitles(dvd);
  EXPECT_EQ(S_OK, convert_->ResetSource());
  CComPtr<IDispatch> after;
  EXPECT_EQ(S_OK, convert_->get_DVDControl(&after));
  EXPECT_FALSE(after);
  LONG titles = 0;
  EXPECT_EQ(E_NOINTERFACE, dvd->get_TitlesAvailable(&titles));
}

// A disc image (made by genisoimage from a folder) is opened as the disc it holds, not as one
// program stream: its titles and chapters through the DVD control, with either DVD source
// setting (the library's own source and the navigator both read images).
TEST_F(ConvertTest, DvdImageSourceOpensAsTheDisc) {
  zrtest::TempDir made;  // a folder of its own: dvdauthor adds to a folder it made before
  std::string folder = dvdtest::MakeDvdFolder(made.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const std::string iso = made.file("disc.iso");
  ASSERT_TRUE(dvdtest::MakeDvdImage(folder, iso));
  ASSERT_EQ(S_OK, convert_->put_UseDVDSource(VARIANT_FALSE));
  SetSource(iso);
  CComPtr<IDispatch> disp;
  ASSERT_EQ(S_OK, convert_->get_DVDControl(&disp));
  CComQIPtr<IzrmmDVDControl> dvd(disp);
  ASSERT_TRUE(dvd);
  ExpectFixtureTitles(dvd);
  EXPECT_EQ(S_OK, convert_->ResetSource());

  // The library's own source reads the same titles from it.
  ASSERT_EQ(S_OK, convert_->put_UseDVDSource(VARIANT_TRUE));
  SetSource(iso);
  CComPtr<IUnknown> object;
  ASSERT_EQ(S_OK, convert_->GetSubObject(zrmmConvert_Object_SourceFilter, &object));
  CComQIPtr<IzrmmDVDSource> own(object);
  ASSERT_TRUE(own);
  LONG titles = 0, chapters = 0;
  EXPECT_EQ(S_OK, own->get_TitleCount(&titles));
  EXPECT_EQ(2, titles);
  CComPtr<IzrmmDVDTitle> second;
  ASSERT_EQ(S_OK, own->GetTitle(1, &second));
  EXPECT_EQ(S_OK, second->get_ChapterCount(&chapters));
  EXPECT_EQ(3, chapters);
  EXPECT_EQ(S_OK, convert_->ResetSource());
}

// Damaged copies of a DVD folder as the source (a control file cut with its backup), through the
// navigator (the default) and the library's own DVD source: each is refused, and the error says
// which file and what in it. The
// navigation library never sees them (it would fault on the first: a manager cut to its first
// sector).
TEST_F(ConvertTest, DamagedDvdSourcesAreRefusedWithWhatIsWrong) {
  zrtest::TempDir made;
  std::string folder = dvdtest::MakeDvdFolder(made.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const struct {
    const char* label;
    const char* file;
    long size;
    const char* cause;
  } cases[] = {
      {"manager cut to its first sector", "VIDEO_TS.IFO", 2048, "VIDEO_TS.IFO: the title table reaches past the end"},
      {"title set cut", "VTS_01_0.IFO", 2048, "VTS_01_0.IFO: the program chain table reaches past the end"},
  };
  for (VARIANT_BOOL own : {VARIANT_FALSE, VARIANT_TRUE}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (own ? " (own source)" : " (navigator)"));
      zrtest::TempDir copy;
      ASSERT_TRUE(dvdtest::CopyDvdFolder(folder, copy.path()));
      const std::string file = c.file;
      for (const std::string& name : {file, file.substr(0, file.size() - 3) + "BUP"})
        ASSERT_TRUE(dvdtest::Truncate(copy.file(name), c.size));
      ASSERT_EQ(S_OK, convert_->put_UseDVDSource(own));
      SetErrorInfo(0, nullptr);
      EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, convert_->put_sourcefile(CComBSTR(Wide(copy.file("VIDEO_TS.IFO")).c_str())));
      const std::string text = ErrorInfoText();
      EXPECT_NE(std::string::npos, text.find("The disc is damaged: ")) << text;
      EXPECT_NE(std::string::npos, text.find(c.cause)) << text;
      // Starting says the same.
      SetTarget(OutPath("damaged.mp4"));
      EXPECT_TRUE(FAILED(convert_->StartConvert()));
      EXPECT_NE(std::string::npos, ErrorInfoText().find(c.cause)) << ErrorInfoText();
      EXPECT_EQ(S_OK, convert_->ResetSource());
    }
  }
}

// Titles the disc would give short (no cell tables, no chain table, a cell whose first sector is
// above its last), damaged in both copies: both paths refuse them with the cause; none converts a
// shorter title and calls it complete.
TEST_F(ConvertTest, DvdTitlesCutShortAreRefusedOnEveryPath) {
  zrtest::TempDir made;
  std::string folder = dvdtest::MakeDvdFolder(made.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const std::string vts = zrtest::ReadFileBytes(folder + "/VTS_01_0.IFO");
  auto be = [&](size_t at, int n) {
    unsigned long v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | (unsigned char)vts[at + size_t(i)];
    return long(v);
  };
  const long pgci = be(0xCC, 4) * 2048, chain = pgci + be(size_t(pgci) + 12, 4);
  const long cell = chain + be(size_t(chain) + 0xE8, 2);
  const struct {
    const char* label;
    long at;
    std::string bytes;
    const char* cause;
  } cases[] = {
      {"no cell tables", chain + 0xE8, std::string(2, '\0'), "has cells without a program map or cell tables"},
      {"chain table at 0xFFFFFFFF", 0xCC, std::string(4, '\xFF'), "the program chain table reaches past the end"},
      {"first sector above the last", cell + 8, std::string("\x00\xFF\xFF\xFF", 4), "has its sectors out of order"},
  };
  for (VARIANT_BOOL own : {VARIANT_FALSE, VARIANT_TRUE}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (own ? " (own source)" : " (navigator)"));
      zrtest::TempDir copy;
      ASSERT_TRUE(dvdtest::CopyDvdFolder(folder, copy.path()));
      for (const char* name : {"VTS_01_0.IFO", "VTS_01_0.BUP"}) ASSERT_TRUE(dvdtest::PatchFile(copy.file(name), c.at, c.bytes));
      ASSERT_EQ(S_OK, convert_->put_UseDVDSource(own));
      SetErrorInfo(0, nullptr);
      EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, convert_->put_sourcefile(CComBSTR(Wide(copy.file("VIDEO_TS.IFO")).c_str())));
      const std::string text = ErrorInfoText();
      EXPECT_NE(std::string::npos, text.find("The disc is damaged: VTS_01_0.IFO: ")) << text;
      EXPECT_NE(std::string::npos, text.find(c.cause)) << text;
      EXPECT_EQ(S_OK, convert_->ResetSource());
    }
  }
}

TEST_F(ConvertTest, BuildsAndUnbuildsWithMediaEvents) {
  SetSource(ClipPath("h264aac.mp4"));
  g_notes.clear();
  SetTarget(OutPath("built.avi"));
  bool built = false, unbuilt = false;
  for (const Note& n : g_notes) {
    built |= n.event == zrmmEC_BUILT;
    unbuilt |= n.event == zrmmEC_UNBUILT;
  }
  EXPECT_TRUE(built);
  EXPECT_TRUE(unbuilt);
  LONG rendered = 0;
  convert_->get_RenderedStreams(&rendered);
  EXPECT_EQ(zrmmConvert_Stream_Audio | zrmmConvert_Stream_Video, rendered);
  LONG fourcc = 0;
  convert_->get_SourceVideoFOURCC(&fourcc);
  EXPECT_NE(0, fourcc);
  // The selection end before any explicit end is the stop position of the source.
  double end = 0, again = 0;
  EXPECT_EQ(S_OK, convert_->get_SelectionEnd(&end));
  EXPECT_EQ(S_OK, convert_->get_SelectionEnd(&again));
  EXPECT_NEAR(1.0, end, 0.1);
  EXPECT_EQ(end, again);
}

// A user abort from inside the Started notification: UserAbort once, no Complete, the partial
// target file stays for the caller to keep or delete, and the graph has stopped; a processor
// chosen meanwhile is refused.
TEST_F(ConvertTest, UserAbortKeepsThePartialTarget) {
  std::string out = OutPath("aborted.mp4");
  SetSource(ClipPath("h264aac.mp4"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  SetTarget(out);
  CComPtr<IzrmmProcessors> all, chain;
  ASSERT_EQ(S_OK, convert_->get_VideoProcessors(&all));
  ASSERT_EQ(S_OK, convert_->get_SelectedVideoProcessors(&chain));
  CComPtr<IzrmmProcessor> resize;
  ASSERT_EQ(S_OK, all->Item(0, &resize));
  HRESULT stop = E_UNEXPECTED, added = E_UNEXPECTED;
  g_onNote = [&](const Note& n) {
    if (n.code != zrmmConvert_Notify_Started) return;
    // The running graph is not taken apart for a new processor.
    added = chain->Add(resize, -1);
    stop = convert_->StopConvert();
  };
  ASSERT_EQ(S_OK, convert_->StartConvert());
  g_onNote = nullptr;
  EXPECT_EQ(S_OK, stop);
  EXPECT_EQ(VFW_E_WRONG_STATE, added);
  LONG chained = -1;
  chain->get_Count(&chained);
  EXPECT_EQ(0, chained);
  Pump();
  EXPECT_EQ(1, Count(zrmmConvert_Notify_UserAbort));
  EXPECT_EQ(0, Count(zrmmConvert_Notify_Complete));
  LONG error = 0, state = -1;
  convert_->get_ConvertError(&error);
  convert_->get_State(&state);
  EXPECT_EQ(E_ABORT, error);
  EXPECT_EQ(zrmmConvert_State_Stopped, state);
  EXPECT_EQ(0, access(out.c_str(), F_OK)) << "the partial target is kept";
  // The graph has stopped: its streaming threads have ended.
  CComPtr<IUnknown> graph;
  ASSERT_EQ(S_OK, convert_->GetSubObject(zrmmConvert_Object_FilterGraph, &graph));
  CComQIPtr<IMediaControl> control(graph);
  OAFilterState graphState = State_Running;
  EXPECT_EQ(S_OK, control->GetState(0, &graphState));
  EXPECT_EQ(State_Stopped, graphState);
}

// A write that fails (a full device) ends in ErrorAbort with the library's text.
TEST_F(ConvertTest, FailingWriteIsErrorAbort) {
  SetSource(ClipPath("mpeg4pcm.avi"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_Avi));
  SetTarget("/dev/full");
  ASSERT_EQ(S_OK, convert_->StartConvert());
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(1, Count(zrmmConvert_Notify_ErrorAbort));
  EXPECT_EQ(0, Count(zrmmConvert_Notify_Complete));
  const Note* abort = nullptr;
  for (const Note& n : g_notes)
    if (n.code == zrmmConvert_Notify_ErrorAbort) abort = &n;
  EXPECT_TRUE(FAILED(HRESULT(abort->value)));
  EXPECT_EQ(0u, abort->error.rfind("ZRMM Error: ", 0)) << abort->error;
  // The system's own words for a full disk.
  EXPECT_EQ(std::string::npos, abort->error.find("Internal error")) << abort->error;
  LONG error = 0;
  convert_->get_ConvertError(&error);
  EXPECT_EQ(HRESULT(abort->value), error);
  EXPECT_EQ(0, access("/dev/full", W_OK)) << "a device is no target file to remove";
  // A file that runs out of room (a size limit of 4 KiB, the same for the writer as a full disk)
  // is removed: what was written of it is no media file.
  const std::string partial = OutPath("partial.avi");
  SetTarget(partial);
  g_notes.clear();
  struct rlimit was{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &was));
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = was;
  small.rlim_cur = 4096;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  const HRESULT started = convert_->StartConvert();
  const bool ended = SUCCEEDED(started) && WaitForEnd();
  setrlimit(RLIMIT_FSIZE, &was);
  signal(SIGXFSZ, previous);
  ASSERT_EQ(S_OK, started) << ErrorInfoText();
  ASSERT_TRUE(ended) << "watchdog";
  ASSERT_EQ(1, Count(zrmmConvert_Notify_ErrorAbort));
  EXPECT_NE(0, access(partial.c_str(), F_OK)) << "the partial file was left";
}

// A symbolic link at the target's name is never written through: the conversion fails with the
// system's words for it and the file the link names stays as it was.
TEST_F(ConvertTest, ALinkAtTheTargetIsNeverWrittenThrough) {
  struct LinkCase {
    const char* label;
    LONG format;  // the file writer's and the Windows Media writer's targets
  };
  for (const LinkCase& c : {LinkCase{"Avi", zrmmConvert_TargetFormat_Avi}, LinkCase{"Wmv", zrmmConvert_TargetFormat_WMV}}) {
    SCOPED_TRACE(c.label);
    const std::string victim = OutPath(std::string(c.label) + "-victim.txt"), link = OutPath(std::string(c.label) + "-link.out");
    { std::ofstream(victim) << "keep"; }
    ASSERT_EQ(0, symlink(victim.c_str(), link.c_str()));
    SetSource(ClipPath("mpeg4pcm.avi"));
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(c.format));
    SetTarget(link);
    g_notes.clear();
    const HRESULT hr = convert_->StartConvert();
    HRESULT error = hr;
    if (SUCCEEDED(hr)) {
      ASSERT_TRUE(WaitForEnd());
      EXPECT_EQ(0, Count(zrmmConvert_Notify_Complete));
      ASSERT_EQ(1, Count(zrmmConvert_Notify_ErrorAbort));
      for (const Note& n : g_notes)
        if (n.code == zrmmConvert_Notify_ErrorAbort) error = HRESULT(n.value);
    }
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CANT_RESOLVE_FILENAME), error) << ErrorText(error);
    EXPECT_NE(std::string::npos, ErrorText(error).find("symbolic link")) << ErrorText(error);
    std::ifstream in(victim);
    EXPECT_EQ("keep", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// A stream that a filter stops with an error (a video decoder that lost the rest of its video)
// ends the conversion in ErrorAbort with that error, never in Complete.
TEST_F(ConvertTest, StreamStoppedByAnErrorIsErrorAbort) {
  SetSource(ClipPath("long.mp4"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  SetTarget(OutPath("stopped.mp4"));
  HRESULT notified = E_UNEXPECTED;
  g_onNote = [&](const Note& n) {
    if (n.code != zrmmConvert_Notify_Started) return;
    CComPtr<IUnknown> graph;
    if (FAILED(convert_->GetSubObject(zrmmConvert_Object_FilterGraph, &graph))) return;
    CComQIPtr<IMediaEventSink> sink(graph);
    if (sink) notified = sink->Notify(EC_STREAM_ERROR_STOPPED, VFW_E_SAMPLE_REJECTED, 0);
  };
  ASSERT_EQ(S_OK, convert_->StartConvert());
  g_onNote = nullptr;
  ASSERT_EQ(S_OK, notified);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(1, Count(zrmmConvert_Notify_ErrorAbort));
  EXPECT_EQ(0, Count(zrmmConvert_Notify_Complete));
  LONG error = 0;
  convert_->get_ConvertError(&error);
  EXPECT_EQ(VFW_E_SAMPLE_REJECTED, HRESULT(error));
}

// ---- settings text ----

std::string Bytes(IStream* stream) {
  STATSTG st{};
  stream->Stat(&st, STATFLAG_NONAME);
  std::string s(size_t(st.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(s.data(), ULONG(s.size()), &read);
  return s;
}

std::string Utf16(const std::string& ascii) {
  std::string s;
  for (char c : ascii) {
    s.push_back(c);
    s.push_back('\0');
  }
  return s;
}

CComPtr<IStream> NewStream(const std::string& bytes = "") {
  CComPtr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  ULONG written = 0;
  if (!bytes.empty()) s->Write(bytes.data(), ULONG(bytes.size()), &written);
  return s;
}

TEST_F(ConvertTest, SettingsTextGoldenBytes) {
  CComPtr<IStream> s = NewStream();
  ASSERT_EQ(S_OK, convert_->SaveSettingsToStream(s, zrmmConvert_Settings_MiscControls));
  std::string want = "<ZRMMCONVERT version=\"2\">\r\n" +
                     Utf16("<PARAM name=\"InterleaveMode\" value=\"3\"/>\r\n"
                           "<PARAM name=\"AllowedStreams\" value=\"-1\"/>\r\n"
                           "<PARAM name=\"TargetFormat\" value=\"0\"/>\r\n"
                           "</ZRMMCONVERT>\r\n");
  EXPECT_EQ(want, Bytes(s));
  // Nothing selected: only the root lines.
  CComPtr<IStream> empty = NewStream();
  ASSERT_EQ(S_OK, convert_->SaveSettingsToStream(empty, zrmmConvert_Settings_AudioCompressors));
  EXPECT_EQ("<ZRMMCONVERT version=\"2\">\r\n" + Utf16("</ZRMMCONVERT>\r\n"), Bytes(empty));
}

TEST_F(ConvertTest, SettingsTextLoadsBothVersions) {
  const LONG all = zrmmConvert_Settings_MiscControls | zrmmConvert_Settings_Rewind;
  struct Text {
    const char* label;
    std::string bytes;
  };
  const std::string body = "<PARAM name=\"InterleaveMode\" value=\"0x1\"/>\r\n"
                           "<PARAM name=\"AllowedStreams\" value=\"2\"/>\r\n"
                           "<PARAM name=\"TargetFormat\" value=\"20\"/>\r\n"
                           "</ZRMMCONVERT>\r\n";
  const Text texts[] = {{"version 1", "<ZRMMCONVERT version=\"1\">\r\n" + body},
                        {"version 2", "<ZRMMCONVERT version=\"2\">\r\n" + Utf16(body)}};
  for (const Text& t : texts) {
    CComPtr<IStream> in = NewStream(t.bytes);  // positioned at its end: Rewind reads it whole
    ASSERT_EQ(S_OK, convert_->LoadSettingsFromStream(in, all)) << t.label;
    LONG v = 0;
    convert_->get_InterleaveMode(&v);
    EXPECT_EQ(1, v) << t.label;
    convert_->get_AllowedStreams(&v);
    EXPECT_EQ(2, v) << t.label;
    convert_->get_TargetFormat(&v);
    EXPECT_EQ(20, v) << t.label;
    // save -> load -> save gives the same bytes.
    CComPtr<IStream> first = NewStream(), second = NewStream();
    ASSERT_EQ(S_OK, convert_->SaveSettingsToStream(first, all));
    ASSERT_EQ(S_OK, convert_->LoadSettingsFromStream(first, all));
    ASSERT_EQ(S_OK, convert_->SaveSettingsToStream(second, all));
    EXPECT_EQ(Bytes(first), Bytes(second)) << t.label;
  }
  // A newer version is ignored: only the resets apply.
  CComPtr<IStream> newer = NewStream("<ZRMMCONVERT version=\"3\">\r\n" + Utf16(body));
  ASSERT_EQ(S_OK, convert_->LoadSettingsFromStream(newer, all));
  LONG v = 0;
  convert_->get_TargetFormat(&v);
  EXPECT_EQ(0, v);
  convert_->get_InterleaveMode(&v);
  EXPECT_EQ(3, v);
  // A target format beyond the table ends the reading with the collection's refusal.
  CComPtr<IStream> bad = NewStream("<ZRMMCONVERT version=\"1\">\r\n<PARAM name=\"AllowedStreams\" value=\"1\"/>\r\n"
                                   "<PARAM name=\"TargetFormat\" value=\"99\"/>\r\n</ZRMMCONVERT>\r\n");
  EXPECT_EQ(DISP_E_BADINDEX, convert_->LoadSettingsFromStream(bad, all));
  convert_->get_TargetFormat(&v);
  EXPECT_EQ(0, v);
  convert_->get_AllowedStreams(&v);
  EXPECT_EQ(1, v);
}

TEST_F(ConvertTest, SettingsTextCompressorsRoundTrip) {
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  const LONG flags = zrmmConvert_Settings_AudioCompressors | zrmmConvert_Settings_VideoCompressors |
                     zrmmConvert_Settings_Rewind;
  CComPtr<IStream> first = NewStream(), second = NewStream();
  ASSERT_EQ(S_OK, convert_->SaveSettingsToStream(first, flags));
  std::string text = Bytes(first);
  EXPECT_NE(std::string::npos, text.find(Utf16("<VIDEOCOMPRESSOR")));
  EXPECT_NE(std::string::npos, text.find(Utf16("<AUDIOCOMPRESSOR")));
  // A fresh object takes the same selection from the text.
  CLSID clsid{};
  ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmConvert", &clsid));
  CComPtr<IzrmmConvert> other;
  ASSERT_EQ(S_OK, other.CoCreateInstance(clsid));
  ASSERT_EQ(S_OK, other->LoadSettingsFromStream(first, flags));
  ASSERT_EQ(S_OK, other->SaveSettingsToStream(second, flags));
  EXPECT_EQ(text, Bytes(second));
  CComPtr<IzrmmCompressors> list;
  other->get_VideoCompressors(&list);
  LONG selection = -1, wanted = -2;
  list->get_Selection(&selection);
  list->Find(CComBSTR(kH264), &wanted);
  EXPECT_EQ(wanted, selection);
}

// Still capture: the build places the grabber in the video chain; without one there is no still.
TEST_F(ConvertTest, StillCaptureBuildsTheGrabber) {
  CComBSTR still(Wide(OutPath("still.bmp")).c_str());
  EXPECT_EQ(E_NOTIMPL, convert_->SaveStillBitmap(still, zrmmConvert_StillFormat_BMP, 0, 0, 0));
  EXPECT_EQ(E_POINTER, convert_->SaveStillBitmap(nullptr, zrmmConvert_StillFormat_BMP, 0, 0, 0));
  SetSource(ClipPath("h264aac.mp4"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_Avi));
  SelectCompressor(true, kMpeg4);
  SetTarget(OutPath("still.avi"));
  ASSERT_EQ(S_OK, convert_->put_EnableStillCapture(VARIANT_TRUE));
  LONG state = 0;
  convert_->get_State(&state);
  ASSERT_EQ(zrmmConvert_State_Stopped, state);
  CComPtr<IUnknown> graph;
  ASSERT_EQ(S_OK, convert_->GetSubObject(zrmmConvert_Object_FilterGraph, &graph));
  CComQIPtr<IFilterGraph> filters(graph);
  CComPtr<IBaseFilter> grabber;
  EXPECT_EQ(S_OK, filters->FindFilterByName(u"ZRMM Sample Grabber", &grabber));
  // Without still capture the grabber leaves the graph at the next build.
  ASSERT_EQ(S_OK, convert_->put_EnableStillCapture(VARIANT_FALSE));
  grabber.Release();
  EXPECT_NE(S_OK, filters->FindFilterByName(u"ZRMM Sample Grabber", &grabber));
}

// ---- a queue of conversions ----

// Threads of this process.
int ThreadCount() {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.exists();
  return n;
}

// Resident size of this process in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// A queue of conversions, each by a new object, leaves nothing behind: once both kinds have run,
// the threads, the live objects of the filter base classes and (without the sanitizer's
// allocator) the resident memory stay as they were, with pictures large enough for kept picture
// buffers to show.
TEST_F(ConvertTest, AQueueOfConversionsLeavesNothingBehind) {
  constexpr int kRuns = 12;
#if defined(ZR_ASAN)
  const std::string size = "320x180";  // the memory is not checked there
#else
  const std::string size = "1280x720";
#endif
  std::string src = OutPath("queue.mp4");
  ASSERT_NE(std::string::npos,
            fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + size + ":rate=10:duration=0.5 -f lavfi "
                        "-i sine=frequency=440:sample_rate=44100:duration=0.5 -c:v libx264 -preset ultrafast "
                        "-pix_fmt yuv420p -c:a aac -b:a 64k -shortest '" + src + "' 2>&1 && echo ok")
                .find("ok"));
  convert_->Release();
  convert_ = nullptr;
  CLSID clsid{};
  ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmConvert", &clsid));
  int threads = 0, mostThreads = 0;
  LONG objects = 0;
  long resident = 0, mostResident = 0;
  for (int i = 0; i < kRuns; ++i) {
    CComPtr<IzrmmConvert> convert;
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmConvert),
                                     reinterpret_cast<void**>(&convert)));
    ASSERT_EQ(S_OK, convert->SetNotifyWindow(LONG(reinterpret_cast<intptr_t>(window_)), kNotifyMessage));
    ASSERT_EQ(S_OK, convert->put_sourcefile(CComBSTR(Wide(src).c_str())));
    // MP4 and FLV: both are clocked by the audio synchroniser.
    const bool iso = i % 2 == 0;
    ASSERT_EQ(S_OK, convert->put_TargetFormat(iso ? zrmmConvert_TargetFormat_ISO : zrmmConvert_TargetFormat_FLV_H264_2));
    if (iso) {
      SelectCompressor(true, kH264, convert);
      SelectCompressor(false, kAac, convert);
    }
    ASSERT_EQ(S_OK, convert->put_TargetFile(CComBSTR(Wide(OutPath(iso ? "queue.out.mp4" : "queue.out.flv")).c_str())));
    g_notes.clear();
    HRESULT hr = convert->StartConvert();
    ASSERT_EQ(S_OK, hr) << ErrorText(hr);
    ASSERT_TRUE(WaitForEnd()) << "watchdog";
    ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete)) << "run " << i;
    convert.Release();
    Pump();
    if (i == 1) {
      threads = ThreadCount();
      objects = CBaseObject::ObjectsActive();
      resident = ResidentKb();
    } else if (i > 1) {
      ASSERT_EQ(objects, CBaseObject::ObjectsActive()) << "run " << i;
      mostThreads = std::max(mostThreads, ThreadCount());
      mostResident = std::max(mostResident, ResidentKb());
    }
  }
  // A thread of a pool may come and go between runs; one per conversion would be ten.
  EXPECT_LE(mostThreads, threads + 2);
#if !defined(ZR_ASAN)
  EXPECT_LT(mostResident - resident, 16 * 1024) << resident << " kB after two runs";
#else
  (void)mostResident;
  (void)resident;
#endif
}

// ---- still capture while converting ----

// Pictures as 24-bit RGB rows, decoded by the ffmpeg program; empty when it fails.
std::string Rgb24(const std::string& input, int frames = 1) {
  return fftest::Run("ffmpeg -nostdin -v error -i '" + input + "' -frames:v " + std::to_string(frames) +
                     " -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
}

// Mean absolute difference of two pictures of the same size; -1 when the sizes differ.
double MeanDifference(const std::string& a, const std::string& b) {
  if (a.empty() || a.size() != b.size()) return -1;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
  return sum / double(a.size());
}

// A conversion with still capture on completes; the kept still is the source's picture at the
// capture limit, at the conversion's picture size.
TEST_F(ConvertTest, StillCaptureKeepsThePictureAtTheLimit) {
  const std::string clip = ClipPath("h264aac.mp4");
  SetSource(clip);
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_Avi));
  SelectCompressor(true, kMpeg4);
  SetTarget(OutPath("stillrun.avi"));
  ASSERT_EQ(S_OK, convert_->put_EnableStillCapture(VARIANT_TRUE));
  ASSERT_EQ(S_OK, convert_->put_StillCaptureLimit(500));  // picture 5 of 10 per second starts at 500 ms
  g_notes.clear();
  HRESULT hr = convert_->StartConvert();
  ASSERT_EQ(S_OK, hr) << ErrorText(hr);
  ASSERT_TRUE(WaitForEnd()) << "watchdog";
  EXPECT_EQ(1, Count(zrmmConvert_Notify_Complete));
  EXPECT_EQ(0, Count(zrmmConvert_Notify_ErrorAbort));

  const std::string still = OutPath("stillrun.bmp");
  ASSERT_EQ(S_OK, convert_->SaveStillBitmap(CComBSTR(Wide(still).c_str()), zrmmConvert_StillFormat_BMP, 0, 0, 1000));
  std::map<std::string, std::string> q = Probe(still);
  EXPECT_EQ("64", q["video.width"]);
  EXPECT_EQ("48", q["video.height"]);
  const std::string got = Rgb24(still);
  // Against every picture of the source as ffmpeg decodes it: picture 5 is the nearest, within
  // the colour conversion's rounding.
  const std::string frames = Rgb24(clip, 10);
  ASSERT_EQ(10 * got.size(), frames.size());
  std::vector<double> diff;
  for (size_t i = 0; i < 10; ++i) diff.push_back(MeanDifference(got, frames.substr(i * got.size(), got.size())));
  EXPECT_EQ(5, std::min_element(diff.begin(), diff.end()) - diff.begin());
  EXPECT_GE(diff[5], 0);
  EXPECT_LT(diff[5], 6.0);
}

// A still can be read while the conversion runs, and stopping the run then returns and leaves
// the object stopped with its partial target.
TEST_F(ConvertTest, StillCaptureReadAndStopDuringTheRun) {
  const std::string out = OutPath("stillstop.mp4");
  SetSource(ClipPath("long.mp4"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  SetTarget(out);
  ASSERT_EQ(S_OK, convert_->put_EnableStillCapture(VARIANT_TRUE));
  const std::string still = OutPath("stillstop.bmp");
  HRESULT saved = E_PENDING, stop = E_PENDING;
  g_onNote = [&](const Note& n) {
    if (n.code != zrmmConvert_Notify_Started) return;
    saved = convert_->SaveStillBitmap(CComBSTR(Wide(still).c_str()), zrmmConvert_StillFormat_BMP, 0, 0, 5000);
    stop = convert_->StopConvert();
  };
  g_notes.clear();
  ASSERT_EQ(S_OK, convert_->StartConvert());
  g_onNote = nullptr;
  EXPECT_EQ(S_OK, saved);
  EXPECT_EQ(S_OK, stop);
  Pump();
  EXPECT_EQ(1, Count(zrmmConvert_Notify_UserAbort));
  EXPECT_EQ(0, Count(zrmmConvert_Notify_Complete));
  LONG state = -1;
  convert_->get_State(&state);
  EXPECT_EQ(zrmmConvert_State_Stopped, state);
  EXPECT_EQ(0, access(out.c_str(), F_OK));
  std::map<std::string, std::string> q = Probe(still);
  EXPECT_EQ("64", q["video.width"]);
  EXPECT_EQ("48", q["video.height"]);
}

// ---- what users meet: the source kept, rows that write right files, causes in words ----

const char16_t kMpeg2[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn MPEG2 Encoder (3.0)";
const char16_t kH263[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn H263 Encoder (2.0)";
const char16_t kMp3Acm[] = u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\85MPEG Layer-3";

// A target that is the source file, however it is spelled, is refused before anything is written.
TEST_F(ConvertTest, TargetThatIsTheSourceIsRefused) {
  const std::string src = OutPath("keep.avi");
  ASSERT_EQ(0, system(("cp '" + ClipPath("mpeg4pcm.avi") + "' '" + src + "'").c_str()));
  const std::string bytes = fftest::ReadFile(src);
  const std::string dir = src.substr(0, src.rfind('/'));
  ASSERT_EQ(0, symlink(src.c_str(), OutPath("keep_link.avi").c_str()));
  const std::string mp3 = OutPath("keep.mp3");
  ASSERT_EQ(0, system(("cp '" + ClipPath("tone.mp3") + "' '" + mp3 + "'").c_str()));
  const std::string mp3Bytes = fftest::ReadFile(mp3);
  ASSERT_EQ(0, link(mp3.c_str(), OutPath("keep_hard.mp3").c_str()));
  struct Spelling {
    const char* label;
    std::string source, target;
    LONG format;
  };
  const Spelling spellings[] = {
      {"same", src, src, zrmmConvert_TargetFormat_Avi},
      {"dotted", src, dir + "/./" + "keep.avi", zrmmConvert_TargetFormat_Avi},
      {"symlink", src, OutPath("keep_link.avi"), zrmmConvert_TargetFormat_Avi},
      {"hard link", mp3, OutPath("keep_hard.mp3"), zrmmConvert_TargetFormat_MPEG1Audio},
  };
  for (const Spelling& sp : spellings) {
    SCOPED_TRACE(sp.label);
    SetSource(sp.source);
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(sp.format));
    SetTarget(sp.target);
    g_notes.clear();
    EXPECT_EQ(E_INVALIDARG, convert_->StartConvert());
    EXPECT_NE(std::string::npos, ErrorInfoText().find("target file is the source file")) << ErrorInfoText();
    LONG error = 0;
    convert_->get_ConvertError(&error);
    EXPECT_EQ(E_INVALIDARG, error);
    EXPECT_EQ(0, Count(zrmmConvert_Notify_Started));
    EXPECT_EQ(bytes, fftest::ReadFile(src));
    EXPECT_EQ(mp3Bytes, fftest::ReadFile(mp3));
  }
  // Another file of the same folder converts.
  SetSource(src);
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_Avi));
  SetTarget(OutPath("keep_copy.avi"));
  ASSERT_EQ(S_OK, convert_->StartConvert());
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(1, Count(zrmmConvert_Notify_Complete));
}

// Why a conversion cannot start, in words, with the real cause in ConvertError; the start itself
// answers VFW_E_WRONG_STATE (no graph).
struct CauseCase {
  const char* label;
  const char* source;  // a clip, or a name under the temporary folder that does not exist
  LONG format;
  HRESULT convertError;  // 0: any failure
  const char* words;
  HRESULT start = VFW_E_WRONG_STATE;  // a graph that would leave a stream out is built, not started
  const char16_t* video = nullptr;     // a video compressor
};

const CauseCase kCauses[] = {
    {"MissingSource", "missing.mp4", zrmmConvert_TargetFormat_Avi, HRESULT(0x80070002), "could not be found"},
    {"DamagedSource", "damaged.mp4", zrmmConvert_TargetFormat_Avi, 0, "The source cannot be read"},
    // A WebM file cut before its first cluster: its header and no media.
    {"HeaderOnly", "header_only.webm", zrmmConvert_TargetFormat_Avi, VFW_E_FILE_TOO_SHORT,
     "The source holds no media"},
    {"Mpeg2IntoFlv", "mpeg2.mpg", zrmmConvert_TargetFormat_FLV, VFW_E_CANNOT_RENDER,
     "This format cannot hold MPEG2_VIDEO video without recompression; select a video compressor.",
     VFW_E_CANNOT_RENDER},
    // A folder named as the source.
    {"FolderSource", "folder.mp4", zrmmConvert_TargetFormat_Avi, 0, "The source is a folder"},
    // AAC named as such when Ogg cannot hold it.
    {"AacIntoOgg", "h264aac.mp4", zrmmConvert_TargetFormat_OGG, VFW_E_CANNOT_RENDER, "cannot hold AAC audio"},
    // A picture DV cannot hold: the size is the cause, not the codec.
    {"Dv1080p", "h264_1080p.mp4", zrmmConvert_TargetFormat_dvsd_Avi, VFW_E_CANNOT_RENDER,
     "The picture size of the source (1920x1080) cannot be coded as DV"},
    // Raw Stream takes one stream: the cause says which setting makes it work.
    {"RawStreamOfTwo", "h264aac.mp4", zrmmConvert_TargetFormat_Stream, 0,
     "allow only the video or only the audio stream of this source (AllowedStreams)"},
    // The DV rows whose writers cannot hold the DV multiplexer's stream say so.
    {"DvsdOgg", "h264aac.mp4", zrmmConvert_TargetFormat_dvsd_OGG, 0,
     "\"DVSD-OGG\" cannot be used: its writer cannot hold the DV stream"},
    {"DvsdMxf", "mpeg4pcm.avi", zrmmConvert_TargetFormat_dvsd_MXF, 0,
     "\"DVSD-MXF\" cannot be used: its writer cannot hold the DV stream"},
    {"Dicom", "mpeg4pcm.avi", zrmmConvert_TargetFormat_DICOM, 0, "\"DICOM\" is not available"},
    {"Mpeg2Dicom", "mpeg4pcm.avi", zrmmConvert_TargetFormat_MPEG2_DICOM, 0, "\"MPEG2-DICOM\" is not available"},
};

class ConvertCauseTest : public ConvertTest, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(ConvertCauseTest, SaysWhy) {
  const CauseCase& c = GetParam();
  std::string src = ClipPath(c.source);
  if (std::string(c.source) == "damaged.mp4") fftest::WriteFile(src, std::string(4096, '\x5A'));
  if (std::string(c.source) == "folder.mp4") std::filesystem::create_directories(src);
  if (std::string(c.source) == "header_only.webm") {
    const std::string webm = fftest::ReadFile(ClipPath("vp8vorbis.webm"));
    const size_t cluster = webm.find("\x1F\x43\xB6\x75");
    ASSERT_NE(std::string::npos, cluster);
    fftest::WriteFile(src, webm.substr(0, cluster));
  }
  if (std::string(c.source) == "h264_1080p.mp4")
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1920x1080:rate=2:duration=1 "
                              "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + src + "' && echo ok"));
  if (FAILED(convert_->put_sourcefile(CComBSTR(Wide(src).c_str())))) {
    // The source's own cause already, as the start gives it.
    const std::string said = ErrorInfoText();
    EXPECT_NE(std::string::npos, said.find(c.words)) << said;
  }
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(c.format));
  if (c.video) SelectCompressor(true, c.video);
  SetTarget(OutPath(std::string(c.label) + ".out"));
  g_notes.clear();
  EXPECT_EQ(c.start, convert_->StartConvert());
  EXPECT_EQ(0, Count(zrmmConvert_Notify_Started));
  std::string text = ErrorInfoText();
  EXPECT_EQ(0u, text.rfind("ZRMM Error: ", 0)) << text;
  EXPECT_NE(std::string::npos, text.find(c.words)) << text;
  EXPECT_EQ(std::string::npos, text.find("Internal error")) << text;
  LONG error = 0;
  convert_->get_ConvertError(&error);
  if (c.convertError) {
    EXPECT_EQ(c.convertError, HRESULT(error));
  } else {
    EXPECT_TRUE(FAILED(HRESULT(error))) << std::hex << error;
  }
}

INSTANTIATE_TEST_SUITE_P(Causes, ConvertCauseTest, ::testing::ValuesIn(kCauses),
                         [](const ::testing::TestParamInfo<CauseCase>& i) { return std::string(i.param.label); });

// Rows and set-ups that wrote wrong files or none: each converts and is checked with ffprobe
// (container, codecs, rate, frames within one of the source's, duration) and PSNR.
struct RowCase {
  const char* label;
  const char* source;
  LONG format;
  const char16_t* video;  // compressor monikers, null for none
  const char16_t* audio;
  const char* container;
  const char* videoCodec;  // null: no video expected
  const char* audioCodec;  // null: no audio expected
  const char* rate;        // ffprobe's r_frame_rate of the video
  bool countSamples = true;  // decode the audio to count its samples
};

const RowCase kRows[] = {
    // Fixed H.264 and AAC encoders into FLV, longer than a second.
    {"FlvH264", "h264aac2s.mp4", zrmmConvert_TargetFormat_FLV_H264_2, nullptr, nullptr, "flv", "h264", "aac", "10/1"},
    // The fixed H.263 encoder set to Flash's Sorenson H.263, MP3 at 44.1 kHz.
    {"FlvH263", "h264aac2s.mp4", zrmmConvert_TargetFormat_FLV_H263, nullptr, nullptr, "flv", "flv1", "mp3", "10/1"},
    // A picture above 720x576 at 25 frames a second keeps its video and its rate.
    {"Mpeg2Program720p25", "h264aac720p25.mp4", zrmmConvert_TargetFormat_MPEG2_PROGRAM, kMpeg2, kMp3Acm, "mpeg",
     "mpeg2video", "mp3", "25/1"},
    // The fixed H.264 and AAC encoders into FLV from a program stream and from WebM.
    {"FlvH264FromMpegPs", "mpeg2.mpg", zrmmConvert_TargetFormat_FLV_H264_2, nullptr, nullptr, "flv", "h264", "aac",
     "10/1"},
    {"FlvH264FromWebm", "vp8vorbis.webm", zrmmConvert_TargetFormat_FLV_H264_2, nullptr, nullptr, "flv", "h264", "aac",
     "10/1"},
    // MPEG-4 and MP3 into AVI keep the source's 25 frames a second (the audio master stream runs
    // longer by the MP3 encoder's delay and the source's last AAC frame).
    {"AviMpeg4Mp3At25", "h264aac25.mp4", zrmmConvert_TargetFormat_Avi, kMpeg4, kMp3Acm, "avi", "mpeg4", "mp3", "25/1"},
    // H.264 without B-frames into FLV starts at once: as long as the source.
    {"FlvH264At25", "h264aac25.mp4", zrmmConvert_TargetFormat_FLV_H264_2, nullptr, nullptr, "flv", "h264", "aac",
     "25/1"},
    // The Flash row with the compressors it recommends, selected by the client: the H.263 encoder
    // is set to Flash's Sorenson H.263 as the format's own would be.
    {"FlashWithH263", "mpeg2.mpg", zrmmConvert_TargetFormat_FLV, kH263, kMp3Acm, "flv", "flv1", "mp3", "10/1"},
    {"FlashWithH263FromMp4", "h264aac2s.mp4", zrmmConvert_TargetFormat_FLV, kH263, kMp3Acm, "flv", "flv1", "mp3",
     "10/1"},
    // AAC in a wave file (readers do not split its raw frames: the chunks are checked instead).
    {"WaveAac", "tone.wav", zrmmConvert_TargetFormat_WAVE, nullptr, kAac, "wav", nullptr, "aac", nullptr, false},
};

uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

// The RIFF size covers the file, every chunk starts at an even offset, and the data chunk ends
// the file (with its pad byte when odd).
void ExpectRiffChunksWhole(const std::string& b) {
  ASSERT_GE(b.size(), 12u);
  EXPECT_EQ("RIFF", b.substr(0, 4));
  EXPECT_EQ(b.size() - 8, Le32(b, 4));
  size_t at = 12;
  bool data = false;
  while (at + 8 <= b.size()) {
    EXPECT_EQ(0u, at & 1) << "chunk at an odd offset";
    const std::string id = b.substr(at, 4);
    const size_t size = Le32(b, at + 4);
    if (id == "data") {
      data = true;
      EXPECT_EQ(b.size(), at + 8 + size + (size & 1));
      break;
    }
    at += 8 + size + (size & 1);
  }
  EXPECT_TRUE(data);
}

class ConvertRowTest : public ConvertTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(ConvertRowTest, WritesARightFile) {
  const RowCase& c = GetParam();
  const std::string src = ClipPath(c.source);
  const std::string out = OutPath(std::string(c.label) + ".out");
  HRESULT hr = E_FAIL;
  ASSERT_NO_FATAL_FAILURE(StartCase(c, src, out, &hr));
  ASSERT_EQ(S_OK, hr) << ErrorInfoText();
  ASSERT_TRUE(WaitForEnd()) << "watchdog";
  for (const Note& n : g_notes)
    EXPECT_NE(zrmmConvert_Notify_ErrorAbort, n.code) << std::hex << n.value << " " << n.error;
  ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete));
  Pump();

  std::map<std::string, std::string> p = Probe(out);
  std::map<std::string, std::string> q = Probe(src);
  EXPECT_EQ(c.container, p["format.format_name"]);
  const double seconds = std::atof(q["format.duration"].c_str());
  if (c.videoCodec) {
    EXPECT_EQ(c.videoCodec, p["video.codec_name"]);
    EXPECT_EQ(q["video.width"], p["video.width"]);
    EXPECT_EQ(q["video.height"], p["video.height"]);
    EXPECT_EQ(c.rate, p["video.r_frame_rate"]);
    const int frames = fftest::ProbeFrames(out, "v:0"), sourceFrames = fftest::ProbeFrames(src, "v:0");
    EXPECT_NEAR(sourceFrames, frames, 1);
    // As long as the source within a frame, and the audio codec's frames and delay.
    int num = 0, den = 1;
    ASSERT_EQ(2, std::sscanf(c.rate, "%d/%d", &num, &den));
    EXPECT_NEAR(seconds, std::atof(p["format.duration"].c_str()), double(den) / num + 0.05);
    EXPECT_GT(Psnr(out, src, q["video.width"] + ":" + q["video.height"]), 25.0);
  } else {
    EXPECT_EQ(0u, p.count("video.codec_name"));
  }
  if (c.audioCodec) {
    EXPECT_EQ(c.audioCodec, p["audio.codec_name"]);
    double rate = std::atof(p["audio.sample_rate"].c_str());
    ASSERT_GT(rate, 0);
    if (c.countSamples) {
      EXPECT_NEAR(seconds, double(fftest::ProbeAudioSamples(out)) / rate, 0.1);
    }
  }
  if (std::string(c.container) == "wav") ExpectRiffChunksWhole(fftest::ReadFile(out));
}

INSTANTIATE_TEST_SUITE_P(Rows, ConvertRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RowCase>& i) { return std::string(i.param.label); });

// The MPEG-2 encoder keeps a source rate that MPEG-2 has, and takes the next higher one for any
// other, repeating pictures: never a frame dropped, never a gap.
struct Mpeg2RateCase {
  const char* label;
  const char* rate;     // the source's, as ffmpeg takes it
  const char* stream;   // ffprobe's r_frame_rate of the target
  double frames;        // frames of one second at that rate
};

const Mpeg2RateCase kMpeg2Rates[] = {
    {"At24", "24", "24/1", 24},           {"At25", "25", "25/1", 25},
    {"At30", "30", "30/1", 30},           {"At2997", "30000/1001", "30000/1001", 30},
    {"At50", "50", "50/1", 50},           {"At5994", "60000/1001", "60000/1001", 60},
    {"At15", "15", "24000/1001", 24},
};

class ConvertMpeg2RateTest : public ConvertTest, public ::testing::WithParamInterface<Mpeg2RateCase> {};

TEST_P(ConvertMpeg2RateTest, KeepsOrRaisesTheRate) {
  const Mpeg2RateCase& c = GetParam();
  const std::string src = OutPath(std::string("rate") + c.label + ".mp4");
  const std::string out = OutPath(std::string("rate") + c.label + ".mpg");
  ASSERT_NE("", fftest::Run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=") + c.rate +
                            ":duration=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + src + "' && echo ok"));
  SetSource(src);
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_MPEG2_PROGRAM));
  SelectCompressor(true, kMpeg2);
  SetTarget(out);
  g_notes.clear();
  ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
  ASSERT_TRUE(WaitForEnd()) << "watchdog";
  ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete));
  Pump();
  std::map<std::string, std::string> p = Probe(out);
  EXPECT_EQ("mpeg2video", p["video.codec_name"]);
  EXPECT_EQ(c.stream, p["video.r_frame_rate"]);
  const int sourceFrames = fftest::ProbeFrames(src, "v:0");
  const int frames = fftest::ProbeFrames(out, "v:0");
  EXPECT_NEAR(c.frames, frames, 1);
  EXPECT_GE(frames, sourceFrames - 1);
  // One picture every period, none missing.
  int num = 0, den = 1;
  ASSERT_EQ(2, std::sscanf(c.stream, "%d/%d", &num, &den));
  const double period = double(den) / num;
  std::istringstream times(fftest::Run("ffprobe -v error -select_streams v:0 -show_entries "
                                       "frame=best_effort_timestamp_time -of csv=p=0 '" + out + "'"));
  double last = -1;
  int gaps = 0;
  for (std::string line; std::getline(times, line);) {
    if (line.empty() || line[0] == 'N') continue;
    const double t = std::atof(line.c_str());
    if (last >= 0 && std::fabs(t - last - period) > period / 2) ++gaps;
    last = t;
  }
  EXPECT_EQ(0, gaps);
}

INSTANTIATE_TEST_SUITE_P(Mpeg2Rates, ConvertMpeg2RateTest, ::testing::ValuesIn(kMpeg2Rates),
                         [](const ::testing::TestParamInfo<Mpeg2RateCase>& i) { return std::string(i.param.label); });

// Raw Stream writes one stream in its elementary form: H.264 with start codes and its parameter
// sets, AAC with ADTS headers; ffprobe reads both as the source's stream.
TEST_F(ConvertTest, RawStreamWritesElementaryStreams) {
  struct RawCase {
    LONG allowed;
    const char* format;
    const char* stream;
  };
  const std::string src = ClipPath("h264aac.mp4");
  for (const RawCase& c : {RawCase{zrmmConvert_Stream_Video, "h264", "v:0"}, RawCase{zrmmConvert_Stream_Audio, "aac", "a:0"}}) {
    SCOPED_TRACE(c.format);
    const std::string out = OutPath(std::string("raw.") + c.format);
    SetSource(src);
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_Stream));
    ASSERT_EQ(S_OK, convert_->put_AllowedStreams(c.allowed));
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd()) << "watchdog";
    ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete));
    Pump();
    std::map<std::string, std::string> p = Probe(out);
    EXPECT_EQ(c.format, p["format.format_name"]);
    if (c.allowed == zrmmConvert_Stream_Video) {
      EXPECT_EQ("h264", p["video.codec_name"]);
      EXPECT_EQ(fftest::ProbeFrames(src, "v:0"), fftest::ProbeFrames(out, "v:0"));
      EXPECT_GT(Psnr(out, src), 40.0);
    } else {
      EXPECT_EQ("aac", p["audio.codec_name"]);
      EXPECT_EQ(Probe(src)["audio.sample_rate"], p["audio.sample_rate"]);
      EXPECT_NEAR(double(fftest::ProbeAudioSamples(src)), double(fftest::ProbeAudioSamples(out)), 2048);
    }
  }
}

// MP3 targets carry the encoder's delay and padding in an info frame ahead of the audio, so they
// decode to as many samples as the source does.
TEST_F(ConvertTest, Mp3TargetsPlayAsLongAsTheSource) {
  struct Mp3Case {
    LONG format;
    const char* source;
  };
  for (const Mp3Case& c : {Mp3Case{zrmmConvert_TargetFormat_MP3_DEFAULT, "tone.wav"},
                           Mp3Case{zrmmConvert_TargetFormat_MP3_LAME, "tone.wav"},
                           Mp3Case{zrmmConvert_TargetFormat_MP3, "h264aac2s.mp4"}}) {
    SCOPED_TRACE(c.source);
    const std::string src = ClipPath(c.source);
    const std::string out = OutPath("gapless" + std::to_string(c.format) + ".mp3");
    SetSource(src);
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(c.format));
    ASSERT_EQ(S_OK, convert_->put_AllowedStreams(zrmmConvert_Stream_Audio));
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd()) << "watchdog";
    ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete));
    Pump();
    EXPECT_EQ("mp3", Probe(out)["audio.codec_name"]);
    EXPECT_EQ(fftest::ProbeAudioSamples(src), fftest::ProbeAudioSamples(out));
    // The info frame: LAME's delay of 576 samples.
    const std::string b = fftest::ReadFile(out);
    const size_t lame = b.find("LAME");
    ASSERT_NE(std::string::npos, lame);
    ASSERT_LT(lame + 24, 200u);
    EXPECT_NE(std::string::npos, b.substr(0, lame).find("Info"));
    EXPECT_EQ(576, (uint8_t(b[lame + 21]) << 4) | (uint8_t(b[lame + 22]) >> 4));
  }
}

// The Flash H.264 rows set their fixed H.264 encoder for Flash players (cached, so the test can
// read the setting back), and convert.
TEST_F(ConvertTest, FlashH264RowsSetTheEncoderForFlash) {
  for (LONG row : {zrmmConvert_TargetFormat_FLV_H264_2, zrmmConvert_TargetFormat_FLV_H264}) {
    SCOPED_TRACE(row);
    CComPtr<IzrmmTargetFormat> format;
    CComPtr<IUnknown> encoder;
    ASSERT_NO_FATAL_FAILURE(CachedFilter(row, zrmmTargetFormat_Object_VideoCompressor, format, encoder));
    CComQIPtr<IZMH264Encoder> h264(encoder);
    ASSERT_TRUE(h264);
    LONG flash = -1;
    ASSERT_EQ(S_OK, h264->get_SettingJ(&flash));
    EXPECT_EQ(0, flash);
    SetSource(ClipPath("h264aac.mp4"));
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(row));
    const std::string out = OutPath("flash" + std::to_string(row) + ".out");
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd()) << "watchdog";
    EXPECT_EQ(1, Count(zrmmConvert_Notify_Complete));
    ASSERT_EQ(S_OK, h264->get_SettingJ(&flash));
    EXPECT_EQ(1, flash);
    EXPECT_EQ("h264", Probe(out)["video.codec_name"]);
    EXPECT_EQ(S_OK, format->put_UseFilterCache(VARIANT_FALSE));
  }
}

// ---- the matrix: every source kind into the common set-ups ----

const char16_t kAmr[] = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\{E2B7DBBF-38C5-11D5-91F6-00104BDB8FF9}";
const char16_t kPcmAcm[] = u"@device:cm:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\1PCM";
const char16_t kVp8[] = u"@device:sw:{33D9A760-90C8-11D0-BD43-00A0C911CE86}\\Vorn VP8 Encoder";
const char16_t kVorbis[] = u"@device:sw:{33D9A761-90C8-11D0-BD43-00A0C911CE86}\\Vorn Vorbis Encoder";

// A source of `seconds` made by ffmpeg: a test pattern of `size` at `rate` (none without a size)
// and a 440 Hz tone (none without audio), coded with `args`.
struct MatrixSource {
  const char* name;
  const char* size = nullptr;
  const char* rate = nullptr;
  const char* args;
  bool audio = true;
  int seconds = 1;
  const char* damage = nullptr;  // a command that damages the made file ("%s": its path)
  HRESULT warning = S_OK;        // ConvertError of the completed conversion of a damaged file (0: either)
  bool reordered = false;  // pictures coded out of the order shown (B-frames)
  bool kept = false;       // a damaged source whose output keeps every picture ffmpeg decodes in its place
};

// An MP4 with its index first, cut at half; and with 64 KiB of noise (the same every run) in
// the middle.
const char kCutAtHalf[] = "truncate -s $(( $(stat -c %%s '%s') / 2 )) '%s'";
const char kNoiseInTheMiddle[] =
    "ffmpeg -nostdin -v error -f lavfi -i anoisesrc=seed=7:d=1 -f s16le - | head -c 65536 | dd of='%s' bs=65536 "
    "count=1 iflag=fullblock oflag=seek_bytes conv=notrunc status=none seek=$(( $(stat -c %%s '%s') / 2 ))";
const MatrixSource kMatrixSources[] = {
    {.name = "m25.mp4", .size = "320x180", .rate = "25", .args = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
    {.name = "m25.mpg", .size = "320x180", .rate = "25", .args = "-c:v mpeg2video -q:v 2 -c:a mp2 -f vob"},
    {.name = "m30.webm", .size = "320x180", .rate = "30000/1001", .args = "-c:v libvpx -b:v 2M -c:a libvorbis"},
    {.name = "m30.avi", .size = "320x180", .rate = "30000/1001", .args = "-c:v mjpeg -q:v 2 -c:a pcm_s16le"},
    {.name = "p25.dv", .size = "720x576", .rate = "25",
     .args = "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ar 48000 -ac 2 -f dv"},
    {.name = "n30dv.avi", .size = "720x480", .rate = "30000/1001",
     .args = "-c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ar 48000"},
    {.name = "w24.wmv", .size = "320x180", .rate = "24000/1001", .args = "-c:v wmv2 -q:v 2 -c:a wmav2 -f asf"},
    {.name = "h15.3gp", .size = "176x144", .rate = "15", .args = "-c:v h263 -q:v 2 -c:a aac"},
    {.name = "s15.flv", .size = "320x180", .rate = "15", .args = "-c:v flv -q:v 2 -c:a libmp3lame"},
    {.name = "q24.mov", .size = "1920x1080", .rate = "24000/1001",
     .args = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le"},
    {.name = "t30.ts", .size = "320x180", .rate = "30000/1001",
     .args = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -f mpegts"},
    {.name = "a.wav", .args = "-c:a pcm_s16le"},
    {.name = "a.mp3", .args = "-c:a libmp3lame -b:a 128k"},
    {.name = "a.wma", .args = "-c:a wmav2"},
    {.name = "e25.264", .size = "320x180", .rate = "25",
     .args = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264", .audio = false},
    {.name = "b25.264", .size = "320x180", .rate = "25",
     .args = "-c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p -f h264", .audio = false, .reordered = true},
    {.name = "e30.m2v", .size = "320x180", .rate = "30000/1001", .args = "-c:v mpeg2video -q:v 2 -f mpeg2video",
     .audio = false},
    {.name = "m30.mkv", .size = "320x180", .rate = "30000/1001", .args = "-c:v libvpx -b:v 2M -c:a libvorbis -f matroska"},
    {.name = "m30.ogg", .size = "320x180", .rate = "30000/1001", .args = "-c:v libvpx -b:v 2M -c:a libvorbis -f ogg"},
    {.name = "n8k.avi", .size = "320x240", .rate = "25", .args = "-c:v mjpeg -q:v 2 -c:a pcm_s16le -ar 8000"},
    // Four seconds with B-frames: the pictures start later than the sound.
    {.name = "h25.mp4", .size = "640x480", .rate = "25", .args = "-c:v libx264 -pix_fmt yuv420p -c:a aac", .seconds = 4},
    // Damaged: coded on one thread, so that the damage falls on the same pictures on every machine.
    {.name = "cut.mp4", .size = "320x240", .rate = "25",
     .args = "-threads 1 -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac -movflags +faststart",
     .seconds = 4, .damage = kCutAtHalf, .warning = VFW_E_FILE_TOO_SHORT, .kept = true},
    {.name = "noise.mp4", .size = "320x240", .rate = "25",
     .args = "-threads 1 -c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac -movflags +faststart",
     .seconds = 4, .damage = kNoiseInTheMiddle, .warning = VFW_E_INVALID_FILE_FORMAT, .kept = true},
    // The other containers, cut and with noise: said so whatever the container.
    {.name = "noise.webm", .size = "320x180", .rate = "25", .args = "-threads 1 -c:v libvpx -b:v 2M -c:a libvorbis",
     .damage = kNoiseInTheMiddle, .warning = 0},
    {.name = "cut.mpg", .size = "320x180", .rate = "25", .args = "-c:v mpeg2video -q:v 2 -c:a mp2 -f vob",
     .damage = kCutAtHalf, .warning = 0},
    {.name = "noise.mpg", .size = "320x180", .rate = "25", .args = "-c:v mpeg2video -q:v 2 -c:a mp2 -f vob",
     .damage = kNoiseInTheMiddle, .warning = VFW_E_INVALID_FILE_FORMAT},
    {.name = "cut.avi", .size = "320x180", .rate = "25", .args = "-c:v mjpeg -q:v 2 -c:a pcm_s16le",
     .damage = kCutAtHalf, .warning = VFW_E_FILE_TOO_SHORT},
    {.name = "noise.avi", .size = "320x180", .rate = "25", .args = "-c:v mjpeg -q:v 2 -c:a pcm_s16le",
     .damage = kNoiseInTheMiddle, .warning = VFW_E_INVALID_FILE_FORMAT},
    {.name = "cut.ts", .size = "320x180", .rate = "25",
     .args = "-threads 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -f mpegts", .damage = kCutAtHalf,
     .warning = 0},
    {.name = "noise.ts", .size = "320x180", .rate = "25",
     .args = "-threads 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -f mpegts",
     .damage = kNoiseInTheMiddle, .warning = 0},
    {.name = "cut.flv", .size = "320x180", .rate = "25", .args = "-c:v flv -q:v 2 -c:a libmp3lame",
     .damage = kCutAtHalf, .warning = VFW_E_FILE_TOO_SHORT},
    {.name = "noise.3gp", .size = "176x144", .rate = "25", .args = "-c:v h263 -q:v 2 -c:a aac -movflags +faststart",
     .damage = kNoiseInTheMiddle, .warning = VFW_E_INVALID_FILE_FORMAT},
};

struct MatrixTarget {
  const char* label;
  LONG format;
  const char16_t* video = nullptr;  // compressor monikers, null for the row's own
  const char16_t* audio = nullptr;
  const char* container;
  const char* videoCodec = nullptr;  // null: audio only
  const char* audioCodec = nullptr;  // null: video only
  int width = 0, height = 0;  // the pictures' size; 0: the source's
  bool resize = false;        // by the resize processor (else by the row's profile)
  bool recommended = false;   // the format's recommended compressors, which it must find valid
  bool copies = false;        // the streams go in as they are (no compressor)
  int audioRate = 0;          // the one sample rate the writer takes; 0: any
};
const MatrixTarget kMatrixTargets[] = {
    {.label = "Mp4", .format = zrmmConvert_TargetFormat_ISO, .video = kH264, .audio = kAac,
     .container = "mov,mp4,m4a,3gp,3g2,mj2", .videoCodec = "h264", .audioCodec = "aac"},
    {.label = "AviMp3", .format = zrmmConvert_TargetFormat_Avi, .video = kMpeg4, .audio = kMp3Acm, .container = "avi",
     .videoCodec = "mpeg4", .audioCodec = "mp3"},
    {.label = "Flv", .format = zrmmConvert_TargetFormat_FLV_H264_2, .container = "flv", .videoCodec = "h264",
     .audioCodec = "aac"},
    {.label = "Mkv", .format = zrmmConvert_TargetFormat_MKV, .video = kH264, .audio = kAac, .container = "matroska,webm",
     .videoCodec = "h264", .audioCodec = "aac"},
    {.label = "Mp3", .format = zrmmConvert_TargetFormat_MP3_DEFAULT, .container = "mp3", .audioCodec = "mp3"},
    {.label = "3gp", .format = zrmmConvert_TargetFormat_ISO, .video = kH263, .audio = kAmr,
     .container = "mov,mp4,m4a,3gp,3g2,mj2", .videoCodec = "h263", .audioCodec = "amr_nb", .width = 176, .height = 144,
     .resize = true},
    // The row's system profile: 320x240.
    {.label = "Wmv", .format = zrmmConvert_TargetFormat_WMV, .container = "asf", .videoCodec = "wmv2",
     .audioCodec = "wmav2", .width = 320, .height = 240},
    {.label = "Mpeg2Ps", .format = zrmmConvert_TargetFormat_MPEG2_PROGRAM, .video = kMpeg2, .audio = kMp3Acm,
     .container = "mpeg", .videoCodec = "mpeg2video", .audioCodec = "mp3", .width = 720, .height = 576, .resize = true},
    {.label = "Wave", .format = zrmmConvert_TargetFormat_WAVE, .audio = kPcmAcm, .container = "wav",
     .audioCodec = "pcm_s16le"},
    {.label = "Still", .format = zrmmConvert_TargetFormat_Still_Image, .container = "image2", .videoCodec = "mjpeg"},
    {.label = "Mpeg1Rec", .format = zrmmConvert_TargetFormat_MPEG1System, .container = "mpeg",
     .videoCodec = "mpeg2video", .audioCodec = "mp2", .recommended = true},
    {.label = "TsRec", .format = zrmmConvert_TargetFormat_MPEG2_TRANSPORT, .container = "mpegts",
     .videoCodec = "mpeg2video", .audioCodec = "mp2", .recommended = true},
    {.label = "MpaRec", .format = zrmmConvert_TargetFormat_MPEG1Audio, .container = "mp3", .audioCodec = "mp2",
     .recommended = true},
    {.label = "MkvRec", .format = zrmmConvert_TargetFormat_MKV, .container = "matroska,webm", .videoCodec = "vp8",
     .audioCodec = "vorbis", .recommended = true},
    // Ogg recommends nothing: VP8 and Vorbis chosen.
    {.label = "Ogg", .format = zrmmConvert_TargetFormat_OGG, .video = kVp8, .audio = kVorbis, .container = "ogg",
     .videoCodec = "vp8", .audioCodec = "vorbis"},
    // No compressor: VP8 and Vorbis copied.
    {.label = "OggCopy", .format = zrmmConvert_TargetFormat_OGG, .container = "ogg", .videoCodec = "vp8",
     .audioCodec = "vorbis", .copies = true},
    {.label = "MkvCopy", .format = zrmmConvert_TargetFormat_MKV, .container = "matroska,webm", .videoCodec = "vp8",
     .audioCodec = "vorbis", .copies = true},
    {.label = "NetCopy", .format = zrmmConvert_TargetFormat_NET, .container = "matroska,webm", .videoCodec = "vp8",
     .audioCodec = "vorbis", .copies = true},
    // The MPEG-2 program rows with the compressors they recommend: MPEG-2 video and MPEG audio.
    {.label = "Mpeg2PsRec", .format = zrmmConvert_TargetFormat_MPEG2_PROGRAM, .container = "mpeg",
     .videoCodec = "mpeg2video", .audioCodec = "mp2", .recommended = true},
    {.label = "DvdRec", .format = zrmmConvert_TargetFormat_DVD, .container = "mpeg", .videoCodec = "mpeg2video",
     .audioCodec = "mp2", .recommended = true},
    {.label = "Mpeg2DicomRec", .format = zrmmConvert_TargetFormat_MPEG2_DICOM, .container = "mpeg",
     .videoCodec = "mpeg2video", .audioCodec = "mp2", .recommended = true},
    {.label = "DvrPsRec", .format = zrmmConvert_TargetFormat_DVR_PROGRAM, .container = "mpeg",
     .videoCodec = "mpeg2video", .audioCodec = "mp2", .recommended = true},
    {.label = "DvrTsRec", .format = zrmmConvert_TargetFormat_DVR_TRANSPORT, .container = "mpegts",
     .videoCodec = "mpeg2video", .audioCodec = "mp2", .recommended = true},
    // Sound at 48 kHz only: resampled on the way.
    {.label = "Mxf", .format = zrmmConvert_TargetFormat_MXF, .video = kMpeg2, .audio = kPcmAcm, .container = "mxf",
     .videoCodec = "mpeg2video", .audioCodec = "pcm_s16le", .audioRate = 48000},
};

const char kNoStream[] = "The source has no stream that this target format can hold.";

// The cells: every source kind into two set-ups or more (the MXF and damaged sources into one),
// every set-up from three sources or more (MXF from two), every frame rate and both heights (1080
// in two cells). A cell with `fails` must end with that text.
struct MatrixCell {
  const char* source;
  const char* target;
  const char* fails = nullptr;
  const char* offBy = nullptr;  // why the sound is not yet beside the pictures (no A/V check)
};
const MatrixCell kMatrixCells[] = {
    {"m25.mp4", "Mp4"},       {"m25.mp4", "3gp"},       {"q24.mov", "Wmv"},      {"m25.mpg", "AviMp3"},
    {"m25.mpg", "Mpeg2Ps"},   {"m30.webm", "Flv"},      {"m30.webm", "Mkv"},     {"m30.avi", "AviMp3"},
    {"m30.avi", "Mp3"},       {"m30.avi", "Still"},     {"p25.dv", "Mp4"},       {"p25.dv", "Mpeg2Ps"},
    {"n30dv.avi", "AviMp3"},  {"n30dv.avi", "Wmv"},     {"w24.wmv", "Mkv"},      {"w24.wmv", "Mp3"},
    {"h15.3gp", "AviMp3"},    {"h15.3gp", "3gp"},       {"s15.flv", "Mkv"},
    {"s15.flv", "Wave"},      {"q24.mov", "3gp"},       {"t30.ts", "Flv"},       {"t30.ts", "Still"},
    {"s15.flv", "3gp"},
    {"a.wav", "Wave"},        {"a.wav", "Mp4"},         {"a.mp3", "Mp3"},        {"a.mp3", "Wave"},
    {"a.mp3", "Mkv"},         {"e25.264", "Wmv"},       {"e25.264", "Still"},    {"e30.m2v", "Mpeg2Ps"},
    {"e30.m2v", "Flv"},       {"e30.m2v", "Mp4"},       {"m25.mp4", "Mpeg1Rec"}, {"t30.ts", "TsRec"},
    {"a.mp3", "MpaRec"},      {"m30.webm", "MkvRec"},   {"m25.mpg", "Ogg"},      {"a.wav", "Ogg"},
    {"m30.webm", "OggCopy"},  {"m30.mkv", "MkvCopy"},   {"m30.ogg", "OggCopy"},  {"m30.webm", "NetCopy"},
    {"n8k.avi", "Mxf"},       {"cut.mp4", "Mp4"},       {"noise.mp4", "Mp4"},
    {"h25.mp4", "Mxf"},
    {"b25.264", "Mp4"},       {"a.wma", "Wave"},        {"a.wma", "Mkv"},
    {"noise.webm", "Mp4"},    {"cut.mpg", "Mp4"},       {"noise.mpg", "Mp4"},    {"cut.avi", "Mp4"},
    {"noise.avi", "Mp4"},     {"cut.ts", "Mp4"},        {"noise.ts", "Mp4"},     {"cut.flv", "Mp4"},
    {"noise.3gp", "Mp4"},
    {"m25.mp4", "Mpeg2PsRec"}, {"p25.dv", "DvdRec"},    {"t30.ts", "DvrPsRec"},  {"m25.mpg", "DvrTsRec"},
    // Nothing that the set-up can hold: said so before anything is written.
    {"a.wav", "Still", kNoStream},
    {"e30.m2v", "Mp3", kNoStream},
    // The DICOM writer is not installed here: the set-up says so.
    {"m25.mpg", "Mpeg2DicomRec",
     "The target format \"MPEG2-DICOM\" is not available: a filter it needs is not installed."},
};

void PrintTo(const MatrixCell& c, std::ostream* os) { *os << c.source << " into " << c.target; }

const MatrixSource& FindSource(const std::string& name) {
  for (const MatrixSource& s : kMatrixSources)
    if (name == s.name) return s;
  std::abort();
}

const MatrixTarget& FindTarget(const std::string& label) {
  for (const MatrixTarget& t : kMatrixTargets)
    if (label == t.label) return t;
  std::abort();
}

// ffprobe's view of a file in one run that decodes it: Probe's keys and the first streams'
// nb_read_frames, "audio.samples" (the first audio stream's decoded samples), "audio.first" (the
// time of its first decoded frame), "audio.frame" (its samples), "video.first" and "video.last"
// (its first and last picture's).
std::map<std::string, std::string> ProbeDecoded(const std::string& path) {
  const std::string t = fftest::Run(
      "ffprobe -v error -count_frames -show_entries format=format_name,duration,start_time:stream=index,codec_type,"
      "codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_frames:frame=stream_index,nb_samples,pts_time:"
      "packet=stream_index,pts_time -of flat '" + path + "'");
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(t);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    lines.emplace_back(line.substr(0, eq), value);
  }
  std::map<std::string, std::string> out;
  const std::string type = ".codec_type", streams = "streams.stream.";
  for (const auto& [key, value] : lines) {
    if (key.rfind("format.", 0) == 0) out[key] = value;
    if (key.rfind(streams, 0) != 0 || key.size() <= type.size() ||
        key.compare(key.size() - type.size(), type.size(), type) != 0 || out.count(value + type))
      continue;
    const std::string prefix = key.substr(0, key.size() - type.size() + 1);  // "streams.stream.N."
    for (const auto& [k, v] : lines)
      if (k.rfind(prefix, 0) == 0) out[value + "." + k.substr(prefix.size())] = v;
  }
  // Packets and frames in file order, each with its stream first.
  const std::string audio = out.count("audio.index") ? out["audio.index"] : "";
  const std::string video = out.count("video.index") ? out["video.index"] : "";
  long samples = 0;
  std::string stream;
  for (const auto& [key, value] : lines) {
    if (key.rfind("packets_and_frames.", 0) != 0) continue;
    const std::string field = key.substr(key.rfind('.') + 1);
    const bool frame = key.find(".frame.") != std::string::npos;
    if (field == "stream_index") stream = value;
    if (stream == audio && field == "nb_samples") {
      samples += std::atol(value.c_str());
      if (!out.count("audio.frame")) out["audio.frame"] = value;
    }
    if (stream == audio && field == "pts_time" && frame && value != "N/A" && !out.count("audio.first"))
      out["audio.first"] = value;
    // The first and last decoded pictures' times.
    if (stream == video && field == "pts_time" && frame && value != "N/A") {
      if (!out.count("video.first")) out["video.first"] = value;
      out["video.last"] = value;
    }
  }
  if (!audio.empty()) out["audio.samples"] = std::to_string(samples);
  return out;
}

// The markers of a file as ffmpeg decodes it, in its times: "marker.flash" (the first bright
// picture's time), "marker.beep" (where the sound's first silence ends), "marker.dark" (how many
// dark pictures) and "marker.darkFirst" (1 when the first picture is dark).
std::map<std::string, std::string> FindMarkers(const std::string& path) {
  std::istringstream in(fftest::Run("ffmpeg -nostdin -v info -i '" + path + "' -vf 'signalstats,metadata=print:key="
                                    "lavfi.signalstats.YAVG' -af silencedetect=n=-30dB:d=0.05 -f null - 2>&1"));
  std::map<std::string, std::string> out;
  std::string line, time;
  int pictures = 0, dark = 0;
  while (std::getline(in, line)) {
    size_t p = line.find("pts_time:");
    if (p != std::string::npos) time = line.substr(p + 9, line.find_first_of(" \t", p + 9) - p - 9);
    p = line.find("lavfi.signalstats.YAVG=");
    if (p != std::string::npos) {
      const double y = std::atof(line.c_str() + p + 23);
      if (y < 40 && ++dark == 1) out["marker.darkFirst"] = pictures == 0 ? "1" : "0";
      if (y > 200 && !out.count("marker.flash")) out["marker.flash"] = time;
      ++pictures;
    }
    p = line.find("silence_end: ");
    if (p != std::string::npos && !out.count("marker.beep")) out["marker.beep"] = line.substr(p + 13, line.find(' ', p + 13) - p - 13);
  }
  if (pictures) out["marker.dark"] = std::to_string(dark);
  return out;
}

// Per-plane PSNR (Y, U, V) of the output (ffmpeg's input options) against the source scaled to
// the output's size as ffmpeg's bicubic scaler does, picture by picture in their order.
std::vector<double> PlanePsnr(const std::string& out, const std::string& src, const std::string& size) {
  std::string t = fftest::Run("ffmpeg -nostdin -v info " + out + " -i '" + src + "' -lavfi '[0:v]settb=AVTB,setpts=N,"
                              "format=yuv420p[a];[1:v]settb=AVTB,setpts=N,scale=" + size +
                              ":flags=bicubic,format=yuv420p[b];[a][b]psnr' -f null - 2>&1");
  std::vector<double> planes;
  for (const char* key : {" y:", " u:", " v:"}) {
    size_t p = t.rfind(key);
    if (p == std::string::npos) return {};
    std::string v = t.substr(p + 3, t.find(' ', p + 3) - p - 3);
    planes.push_back(v == "inf" ? 99 : std::atof(v.c_str()));
  }
  return planes;
}

class ConvertMatrixTest : public ConvertTest, public ::testing::WithParamInterface<MatrixCell> {
 public:
  // The cells make their own sources.
  static void SetUpTestSuite() { SetUpRuntime(false); }
  static void TearDownTestSuite() {
    sources_.clear();
    ConvertTest::TearDownTestSuite();
  }

 protected:
  // ffprobe's view of a source, which is made on its first use.
  struct SourceView {
    std::map<std::string, std::string> probe;
    int frames = 0;
    long samples = 0;
    double seconds = 0;    // raw streams have no duration: their frames'
    double audioLead = 0;  // the audio's first decoded time after the file's start (kept as silence)
  };
  // The sources are made in the suite's folder, each with ffprobe's view of it beside it; both are
  // shared with the other programs of a run (see fftest::SharedFile).
  static std::string SourcePath(const char* name) { return dir_->file(name); }

  static const SourceView& Made(const MatrixSource& s) {
    auto found = sources_.find(s.name);
    if (found != sources_.end()) return found->second;
    const std::string path = SourcePath(s.name);
    const std::string duration = std::to_string(s.seconds);
    std::string args;
    // Markers (but in the damaged sources): the first picture dark, the picture at half a second
    // bright, and the tone from that picture's time on (from half a second without pictures).
    int num = 0, den = 1;
    if (s.size) std::sscanf(s.rate, "%d/%d", &num, &den);
    const long flash = num > 0 ? std::lround(0.5 * num / den) : 0;
    const std::string at = num > 0 ? std::to_string(flash) + "*" + std::to_string(den) + "/" + std::to_string(num) : "0.5";
    if (s.size) {
      args += std::string("-f lavfi -i \"testsrc=size=") + s.size + ":rate=" + s.rate + ":duration=" + duration;
      if (!s.damage)
        args += ",drawbox=c=black:t=fill:enable='eq(n,0)',drawbox=c=white:t=fill:enable='eq(n," +
                std::to_string(flash) + ")'";
      args += "\" ";
    }
    if (s.audio && s.damage) args += "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + duration + " ";
    if (s.audio && !s.damage)
      args += "-f lavfi -i \"aevalsrc='if(gte(t," + at + "),sin(2*PI*440*t)/8,0)':s=44100:d=" + duration + "\" ";
    args += s.args + std::string(" -shortest");
    const std::string key = args + "\n" + (s.damage ? s.damage : "");
    EXPECT_TRUE(fftest::SharedFile(path, key, [&](const std::string& out) {
      if (!fftest::MakeFile(out, args)) return false;
      if (!s.damage) return true;
      char damage[512];
      std::snprintf(damage, sizeof damage, s.damage, out.c_str(), out.c_str());
      return fftest::Run(damage + std::string(" && echo ok")).find("ok") != std::string::npos;
    })) << s.name;
    const std::string viewPath = path + ".view";
    EXPECT_TRUE(fftest::SharedFile(viewPath, "view\n" + key, [&](const std::string& out) {
      std::string text;
      std::map<std::string, std::string> probe = ProbeDecoded(path);
      if (!s.damage) probe.merge(FindMarkers(path));
      for (const auto& [name, value] : probe) text += name + "\t" + value + "\n";
      return !text.empty() && fftest::WriteFile(out, text);
    })) << s.name;
    SourceView& v = sources_[s.name];
    std::istringstream kept(fftest::ReadFile(viewPath));
    std::string line;
    while (std::getline(kept, line)) {
      const size_t tab = line.find('\t');
      if (tab != std::string::npos) v.probe[line.substr(0, tab)] = line.substr(tab + 1);
    }
    if (s.size) v.frames = std::atoi(v.probe["video.nb_read_frames"].c_str());
    if (s.audio) v.samples = std::atol(v.probe["audio.samples"].c_str());
    v.seconds = std::atof(v.probe["format.duration"].c_str());
    if (v.seconds <= 0 && std::sscanf(v.probe["video.r_frame_rate"].c_str(), "%d/%d", &num, &den) == 2 && num > 0)
      v.seconds = v.frames * double(den) / num;
    // A decoder that gives its first frame some packets in (WMA: two) times it as ffmpeg does: that
    // is lead, kept beside the pictures.
    if (s.audio)
      v.audioLead = std::max(0.0, std::atof(v.probe["audio.first"].c_str()) -
                                      std::atof(v.probe["format.start_time"].c_str()));
    return v;
  }

  static std::map<std::string, SourceView> sources_;
};

std::map<std::string, ConvertMatrixTest::SourceView> ConvertMatrixTest::sources_;

// One MD5 a packet of a stream ("v:0", "a:0"), as ffmpeg copies it out of the file.
std::vector<std::string> PacketHashes(const std::string& path, const char* stream) {
  std::istringstream in(fftest::Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:" + stream +
                                    " -c copy -f framemd5 - 2>/dev/null"));
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(',') + 1));
  return out;
}

// ffmpeg's decode of the first audio stream as 16-bit samples, channels interleaved.
std::vector<int16_t> DecodedAudio(const std::string& path) {
  const std::string raw =
      fftest::Run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -f s16le -c:a pcm_s16le - 2>/dev/null");
  std::vector<int16_t> out(raw.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), raw.data(), out.size() * 2);
  return out;
}

// A copied stream decodes as the source's: the same coded pictures, the same sound within one
// LSB and one packet's length; the file is no bigger than the source and a tenth.
void ExpectCopied(const std::string& out, const std::string& src, bool video, int channels) {
  struct stat a{}, b{};
  ASSERT_EQ(0, stat(src.c_str(), &a));
  ASSERT_EQ(0, stat(out.c_str(), &b));
  EXPECT_LE(double(b.st_size), 1.1 * double(a.st_size)) << "the stream was not copied";
  if (video) {
    const std::vector<std::string> in = PacketHashes(src, "v:0"), got = PacketHashes(out, "v:0");
    EXPECT_FALSE(in.empty());
    EXPECT_EQ(in, got);
  }
  const std::vector<int16_t> in = DecodedAudio(src), got = DecodedAudio(out);
  ASSERT_FALSE(in.empty());
  ASSERT_GT(channels, 0);
  // A Vorbis packet is at most 4096 samples long (half a long block decoded).
  EXPECT_LE(std::abs(long(in.size()) - long(got.size())), 4096L * channels);
  size_t worst = 0, differ = 0;
  for (size_t i = 0; i < std::min(in.size(), got.size()); ++i) {
    const size_t d = size_t(std::abs(int(in[i]) - int(got[i])));
    worst = std::max(worst, d);
    if (d > 1) ++differ;
  }
  EXPECT_LE(worst, 1u) << differ << " samples differ";
}

// Each cell converts and is as the source by ffprobe: container and codecs, the picture size (or
// the set-up's), the frame rate, the frames within one, the duration within a frame and the audio
// codec's delay, the audio's length; and each picture plane above 30 dB. A stream the source lacks
// or the set-up leaves out is not there.
TEST_P(ConvertMatrixTest, ConvertsAsTheSource) {
  const MatrixSource& source = FindSource(GetParam().source);
  const MatrixTarget& t = FindTarget(GetParam().target);
  const SourceView& view = Made(source);
  ASSERT_FALSE(HasFailure());
  const std::string src = SourcePath(source.name);
  const bool still = t.format == zrmmConvert_TargetFormat_Still_Image;
  const std::string out = OutPath(std::string(source.name) + "." + t.label + (still ? ".jpg" : ""));
  SetSource(src);
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(t.format));
  if (t.video) SelectCompressor(true, t.video);
  if (t.audio) SelectCompressor(false, t.audio);
  if (t.recommended) {
    CComPtr<IzrmmTargetFormats> formats;
    ASSERT_EQ(S_OK, convert_->get_TargetFormats(&formats));
    CComPtr<IzrmmTargetFormat> format;
    ASSERT_EQ(S_OK, formats->Item(t.format, &format));
    for (bool video : {true, false}) {
      CComBSTR moniker;
      ASSERT_EQ(S_OK, video ? format->get_RecommendedVideoCompressor(&moniker)
                            : format->get_RecommendedAudioCompressor(&moniker));
      ASSERT_EQ(video ? t.videoCodec != nullptr : true, moniker.Length() > 0);
      if (!moniker.Length()) continue;
      // MPEG-1 System's check lists the MPEG-1 video forms only, and the MPEG-2 encoder gives MPEG-2
      // video, which its multiplexer takes all the same.
      LONG valid = -1;
      ASSERT_EQ(S_OK, format->IsValidCompressor(moniker, &valid));
      if (!video || t.format != zrmmConvert_TargetFormat_MPEG1System)
        EXPECT_EQ(zrmmTargetFormat_Compressor_Valid, valid) << Narrow(moniker.m_str);
      ASSERT_NO_FATAL_FAILURE(SelectCompressor(video, moniker.m_str));
    }
  }
  if (!t.videoCodec) {
    ASSERT_EQ(S_OK, convert_->put_AllowedStreams(zrmmConvert_Stream_Audio));
  }
  if (t.resize) {
    ASSERT_NO_FATAL_FAILURE(Resize(t.width, t.height));
  }
  SetTarget(out);
  g_notes.clear();
  const HRESULT hr = convert_->StartConvert();
  if (GetParam().fails) {
    std::string text = ErrorInfoText();
    if (SUCCEEDED(hr)) {
      ASSERT_TRUE(WaitForEnd()) << "watchdog";
      EXPECT_EQ(0, Count(zrmmConvert_Notify_Complete));
      for (const Note& n : g_notes)
        if (n.code == zrmmConvert_Notify_ErrorAbort) text = n.error;
    }
    EXPECT_NE(std::string::npos, text.find(GetParam().fails)) << text;
    EXPECT_EQ(0, Count(zrmmConvert_Notify_Started));
    EXPECT_NE(0, access(out.c_str(), F_OK)) << "a target was written";
    return;
  }
  ASSERT_EQ(S_OK, hr) << ErrorInfoText();
  ASSERT_TRUE(WaitForEnd()) << "watchdog";
  for (const Note& n : g_notes)
    EXPECT_NE(zrmmConvert_Notify_ErrorAbort, n.code) << std::hex << n.value << " " << n.error;
  ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete));
  Pump();
  LONG error = 0;
  ASSERT_EQ(S_OK, convert_->get_ConvertError(&error));
  if (source.damage) {
    // Told: an event while converting, then ConvertError and its text as Complete arrives.
    int warnings = 0;
    std::string told;
    for (const Note& n : g_notes) {
      warnings += n.code == zrmmConvert_Notify_MediaEvent && n.event == EC_STREAM_ERROR_STILLPLAYING;
      if (n.code == zrmmConvert_Notify_Complete) told = n.error;
    }
    EXPECT_GE(warnings, 1);
    if (source.warning) {
      EXPECT_EQ(source.warning, HRESULT(error));
    } else {
      EXPECT_TRUE(HRESULT(error) == VFW_E_FILE_TOO_SHORT || HRESULT(error) == VFW_E_INVALID_FILE_FORMAT)
          << std::hex << error;
    }
    EXPECT_NE(std::string::npos, told.find(HRESULT(error) == VFW_E_FILE_TOO_SHORT ? "The source is incomplete"
                                                                                    : "The source is damaged"))
        << told;
    if (!source.kept) return;
    // Kept, as far as the data goes, in its place in time: a picture for every frame period from
    // the first to the last picture ffmpeg decodes of the source (one lost to the damage as the
    // picture before it), back to back, and the sound as long (a packet lost as silence); the
    // same on every run.
    std::map<std::string, std::string> p = ProbeDecoded(out);
    EXPECT_EQ(t.container, p["format.format_name"]);
    EXPECT_EQ(t.videoCodec, p["video.codec_name"]);
    EXPECT_EQ(t.audioCodec, p["audio.codec_name"]);
    const int frames = std::atoi(p["video.nb_read_frames"].c_str());
    const double first = std::atof(view.probe.at("video.first").c_str());
    const double last = std::atof(view.probe.at("video.last").c_str());
    EXPECT_EQ(std::lround((last - first) / 0.04) + 1, frames) << view.frames << " decoded by ffmpeg";
    EXPECT_NEAR(frames * 0.04, std::atof(p["format.duration"].c_str()), 0.15);
    EXPECT_NEAR(frames * 0.04, std::atof(p["audio.samples"].c_str()) / std::atof(p["audio.sample_rate"].c_str()),
                0.1);
    return;
  }
  EXPECT_EQ(0, error) << std::hex << error;
  // The device and filter-graph libraries (and the dozens under them) stay out of a conversion,
  // even through the processors' module.
  if (t.resize) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
      EXPECT_TRUE(line.find("libavdevice") == std::string::npos && line.find("libavfilter") == std::string::npos)
          << line;
  }

  // A still target is a picture file a frame, numbered from 1.
  const std::string pictures = out.substr(0, out.size() - 4) + "%03d.jpg";
  // (The second picture of a still target: the first, dark, is no JPEG that ffprobe names by its file.)
  const std::string probed = still ? out.substr(0, out.size() - 4) + "002.jpg" : out;
  std::map<std::string, std::string> p = ProbeDecoded(probed);
  const std::map<std::string, std::string>& q = view.probe;
  EXPECT_EQ(t.container, p["format.format_name"]);
  const double seconds = view.seconds;
  double frame = 0.04;
  std::map<std::string, std::string> marks;  // the output's markers, when the source has them
  if (t.videoCodec && source.size) {
    EXPECT_EQ(t.videoCodec, p["video.codec_name"]);
    const std::string width = t.width ? std::to_string(t.width) : q.at("video.width");
    const std::string height = t.height ? std::to_string(t.height) : q.at("video.height");
    EXPECT_EQ(width, p["video.width"]);
    EXPECT_EQ(height, p["video.height"]);
    int num = 0, den = 1;
    ASSERT_EQ(2, std::sscanf(q.at("video.r_frame_rate").c_str(), "%d/%d", &num, &den));
    frame = double(den) / num;
    int frames = 0;
    if (still) {
      char name[16];
      for (;; ++frames) {
        std::snprintf(name, sizeof name, "%03d.jpg", frames + 1);
        if (access((out.substr(0, out.size() - 4) + name).c_str(), F_OK) != 0) break;
      }
    } else {
      EXPECT_EQ(q.at("video.r_frame_rate"), p["video.r_frame_rate"]);
      frames = std::atoi(p["video.nb_read_frames"].c_str());
    }
    EXPECT_EQ(view.frames, frames);
    if (!still && q.count("marker.dark")) {
      // The source's first picture comes first, and once.
      marks = FindMarkers(out);
      EXPECT_EQ("1", marks["marker.darkFirst"]);
      EXPECT_EQ("1", marks["marker.dark"]);
    }
    if (source.reordered && !still) {
      // Every picture once, at its place in the order shown: the times step by a frame.
      EXPECT_EQ(view.frames, frames);
      std::istringstream times(fftest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time "
                                           "-of csv=p=0 '" + out + "'"));
      std::string line;
      double first = -1;
      for (int i = 0; std::getline(times, line);) {
        if (line.empty()) continue;  // after a frame's side data
        if (i == 0) first = std::atof(line.c_str());
        EXPECT_NEAR(first + i * frame, std::atof(line.c_str()), 0.002) << "frame " << i;
        ++i;
      }
      EXPECT_NEAR(0, first, 0.002);
    }
    const std::string input = still ? "-framerate " + q.at("video.r_frame_rate") + " -i '" + pictures + "'"
                                    : "-i '" + out + "'";
    const std::vector<double> psnr = PlanePsnr(input, src, width + ":" + height);
    ASSERT_EQ(3u, psnr.size());
    for (double db : psnr) EXPECT_GT(db, 30.0);
  } else {
    EXPECT_EQ(0u, p.count("video.codec_name"));
  }
  if (still) return;
  // A live stream states no duration.
  if (t.format != zrmmConvert_TargetFormat_NET) EXPECT_NEAR(seconds, std::atof(p["format.duration"].c_str()), frame + 0.05);
  if (!t.audioCodec || !source.audio) {
    EXPECT_EQ(0u, p.count("audio.codec_name"));
    return;
  }
  EXPECT_EQ(t.audioCodec, p["audio.codec_name"]);
  const double rate = std::atof(p["audio.sample_rate"].c_str());
  const double sourceRate = std::atof(q.at("audio.sample_rate").c_str());
  ASSERT_GT(rate, 0);
  ASSERT_GT(sourceRate, 0);
  if (t.audioRate) EXPECT_EQ(t.audioRate, rate);
  // MP3 outside its own files keeps the encoder's delay and padding: up to two frames.
  const long samples = std::atol(p["audio.samples"].c_str());
  EXPECT_NEAR(view.audioLead + double(view.samples) / sourceRate, double(samples) / rate, 0.06);
  // Samples as they are: as many as ffmpeg decodes, after the lead.
  if (t.format == zrmmConvert_TargetFormat_WAVE && rate == sourceRate)
    EXPECT_NEAR(std::lround(view.audioLead * rate) + view.samples, samples, 1);
  // The sound beside the pictures as in the source, within one of the target's audio frames.
  if (q.count("marker.flash") && q.count("marker.beep") && t.videoCodec && !GetParam().offBy) {
    ASSERT_TRUE(marks.count("marker.flash") && marks.count("marker.beep")) << "no markers found";
    // Flash minus beep: how far the sound runs ahead of the pictures.
    const double ahead = std::atof(marks["marker.flash"].c_str()) - std::atof(marks["marker.beep"].c_str());
    // One audio frame: the longer of the source's and the target's.
    const double frameSeconds = std::max(std::atof(p["audio.frame"].c_str()) / rate,
                                         std::atof(q.at("audio.frame").c_str()) / sourceRate);
    EXPECT_NEAR(std::atof(q.at("marker.flash").c_str()) - std::atof(q.at("marker.beep").c_str()), ahead,
                frameSeconds > 0 ? frameSeconds : 0.03)
        << "the sound runs ahead of the pictures by this much";
  }
  if (t.copies) ExpectCopied(out, src, t.videoCodec && source.size, std::atoi(q.at("audio.channels").c_str()));
}

INSTANTIATE_TEST_SUITE_P(Matrix, ConvertMatrixTest, ::testing::ValuesIn(kMatrixCells),
                         [](const ::testing::TestParamInfo<MatrixCell>& i) {
                           std::string name = std::string(i.param.source) + "_" + i.param.target;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// ffprobe's display aspect of the first video stream ("16:9"); for a stream that states no pixel
// shape (square pixels), its size's, reduced.
std::string DisplayAspectOf(const std::string& path) {
  std::string t = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries stream=display_aspect_ratio,"
                              "width,height -of default=nw=1:nk=1 '" + path + "'");
  std::istringstream in(t);
  long w = 0, h = 0;
  std::string aspect;
  in >> w >> h >> aspect;
  if (aspect != "N/A" && aspect != "0:1") return aspect;
  const long g = std::gcd(w, h);
  return g ? std::to_string(w / g) + ":" + std::to_string(h / g) : aspect;
}

// A source whose pixels are not square (PAL 16:9, 720 x 576 at 64:45) fitted into a fixed size
// by the resize processor fills it by the shape it shows at, not by its stored size: the picture
// (ffmpeg's cropdetect) and the output's display aspect.
TEST_F(ConvertTest, AnamorphicSourceFitsByItsDisplayAspect) {
  const std::string src = ClipPath("pal-wide.mp4");
  ASSERT_TRUE(fftest::MakeFile(src, "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.4 -vf setsar=64/45 "
                                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"));
  ASSERT_EQ("16:9", DisplayAspectOf(src));
  const struct {
    int width, height;
    const char* picture;  // cropdetect's W:H:X:Y
    const char* aspect;
  } cases[] = {{640, 360, "640:360:0:0", "16:9"}, {640, 480, "640:360:0:60", "4:3"}};
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size);
    SetSource(src);
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
    SelectCompressor(true, kH264);
    ASSERT_EQ(S_OK, convert_->put_AllowedStreams(zrmmConvert_Stream_Video));
    ASSERT_NO_FATAL_FAILURE(Resize(c.width, c.height, true));
    const std::string out = OutPath("pal-wide-" + size + ".mp4");
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd()) << "watchdog";
    ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete)) << ErrorInfoText();
    auto p = Probe(out);
    EXPECT_EQ(std::to_string(c.width), p["video.width"]);
    EXPECT_EQ(std::to_string(c.height), p["video.height"]);
    EXPECT_EQ(c.picture, fftest::ActivePicture(out));
    EXPECT_EQ(c.aspect, DisplayAspectOf(out));
    EXPECT_EQ(S_OK, convert_->ResetSource());
  }
}

// A 16:9 source (PAL, pixels of 64:45) keeps its display aspect in the targets that state one in
// their own way: Windows Media (the row's system profile, 320 x 240, through the writer filter and
// through the own multiplexer, whose file is indexed afterwards: the ASF aspect-ratio metadata)
// and DV (its frames' 16:9 flag).
TEST_F(ConvertTest, WideSourceKeepsItsDisplayAspectInWindowsMediaAndDv) {
  const std::string src = ClipPath("pal-wide.mp4");
  ASSERT_TRUE(fftest::MakeFile(src, "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.4 -vf setsar=64/45 "
                                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"));
  const struct {
    const char* label;
    LONG format;
    const char* codec;
    const char* width;
  } cases[] = {{"wmv", zrmmConvert_TargetFormat_WMV, "wmv2", "320"},
               {"wmv-mux", zrmmConvert_TargetFormat_WMV_Mux, "wmv2", "320"},
               {"dv", zrmmConvert_TargetFormat_dvsd_Avi, "dvvideo", "720"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetSource(src);
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(c.format));
    ASSERT_EQ(S_OK, convert_->put_AllowedStreams(zrmmConvert_Stream_Video));
    const std::string out = OutPath(std::string("pal-wide.") + c.label);
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd()) << "watchdog";
    ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete)) << ErrorInfoText();
    auto p = Probe(out);
    EXPECT_EQ(c.codec, p["video.codec_name"]);
    EXPECT_EQ(c.width, p["video.width"]);
    EXPECT_EQ("16:9", DisplayAspectOf(out));
    EXPECT_EQ(S_OK, convert_->ResetSource());
  }
}

// What the process writes to its standard error while it lives: fd 2 goes into a file.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 2);
      close(fd);
    }
  }
  ~StderrCapture() { Restore(); }
  // Ends the capture; what was written.
  std::string Text() {
    Restore();
    return fftest::ReadFile(path_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

// A conversion writes nothing on the terminal of the program that runs it: neither FFmpeg's nor
// the encoders' own messages (x264's statistics, LAME's notes, the decoder's complaints about a
// damaged picture), unless debug output is asked for.
TEST_F(ConvertTest, ConversionsWriteNothingOnTheTerminal) {
  zrtest::EnvVarScope quiet("ZR_DEBUG_OUTPUT", "0");
  // H.264 with 64 KiB of noise in the middle: the decoder meets broken slices.
  const std::string damaged = ClipPath("noisy.mp4");
  const char kNoisy[] = "noisy.mp4: h264 qp 0, aac, 2 s, index first, noise at half";
  ASSERT_TRUE(fftest::SharedFile(damaged, kNoisy, [](const std::string& out) {
    return fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi "
                       "-i sine=frequency=440:sample_rate=44100:duration=2 -threads 1 -c:v libx264 -preset ultrafast "
                       "-qp 0 -pix_fmt yuv420p -c:a aac -movflags +faststart -shortest '" + out + "' && "
                       "ffmpeg -nostdin -v quiet -f lavfi -i anoisesrc=seed=7:d=1 -f s16le - | head -c 65536 | "
                       "dd of='" + out + "' bs=65536 count=1 iflag=fullblock oflag=seek_bytes conv=notrunc "
                       "status=none seek=$(( $(stat -c %s '" + out + "') / 2 )) && echo ok")
               .find("ok") != std::string::npos;
  }));
  const struct {
    const char* label;
    std::string source;
    LONG format;
    const char16_t* video;
    const char16_t* audio;
  } cases[] = {{"h264-aac.mp4", ClipPath("h264aac.mp4"), zrmmConvert_TargetFormat_ISO, kH264, kAac},
               {"damaged.mp4", damaged, zrmmConvert_TargetFormat_ISO, kH264, kAac},
               {"lame.mp3", ClipPath("h264aac.mp4"), zrmmConvert_TargetFormat_MP3_DEFAULT, nullptr, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SetSource(c.source);
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(c.format));
    if (c.video) SelectCompressor(true, c.video);
    if (c.audio) SelectCompressor(false, c.audio);
    if (!c.video) ASSERT_EQ(S_OK, convert_->put_AllowedStreams(zrmmConvert_Stream_Audio));
    SetTarget(OutPath(std::string("quiet-") + c.label));
    g_notes.clear();
    StderrCapture capture(OutPath(std::string("quiet-") + c.label + ".stderr"));
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd()) << "watchdog";
    EXPECT_EQ(1, Count(zrmmConvert_Notify_Complete)) << ErrorInfoText();
    EXPECT_EQ(S_OK, convert_->ResetSource());
    EXPECT_EQ("", capture.Text());
  }
}

// Raw Stream without compressors copies a stream that the source pushes; a file's bytes, read on
// demand, are refused at once with the cause (before, the conversion never ended).
TEST_F(ConvertTest, RawStreamWithoutCompressorsSaysWhy) {
  SetSource(ClipPath("mpeg2.mpg"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_Stream));
  SetTarget(OutPath("raw.out"));
  g_notes.clear();
  EXPECT_EQ(VFW_E_WRONG_STATE, convert_->StartConvert());
  EXPECT_NE(std::string::npos, ErrorInfoText().find("Raw Stream holds a single stream and cannot copy this source")) << ErrorInfoText();
  LONG error = 0;
  convert_->get_ConvertError(&error);
  EXPECT_EQ(VFW_E_CANNOT_RENDER, error);
  EXPECT_EQ(0, Count(zrmmConvert_Notify_Started));
  // With a compressor the stream is written: the coded video, raw.
  SelectCompressor(true, kMpeg2);
  ASSERT_EQ(S_OK, convert_->put_AllowedStreams(zrmmConvert_Stream_Video));
  ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
  ASSERT_TRUE(WaitForEnd()) << "watchdog";
  ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete));
  Pump();
  EXPECT_EQ("mpeg2video", fftest::Run("ffprobe -v error -f mpegvideo -show_entries stream=codec_name -of csv=p=0 '" +
                                      OutPath("raw.out") + "'").substr(0, 10));
  // H.264 and MPEG-4 keep their headers in the type: the stream starts with them, and every
  // picture decodes.
  const int frames = std::atoi(fftest::Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                           "stream=nb_read_frames -of csv=p=0 '" + ClipPath("mpeg2.mpg") + "'").c_str());
  ASSERT_GT(frames, 0);
  for (const auto& [moniker, format] : {std::pair{kH264, "h264"}, std::pair{kMpeg4, "m4v"}}) {
    SCOPED_TRACE(format);
    SelectCompressor(true, moniker);
    const std::string out = OutPath(std::string("raw.") + format);
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd()) << "watchdog";
    ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete));
    Pump();
    const std::string errors = fftest::Run(std::string("ffmpeg -nostdin -v error -f ") + format + " -i '" + out +
                                           "' -f null - 2>&1; echo end");
    EXPECT_EQ("end\n", errors) << out;
    EXPECT_EQ(frames, std::atoi(fftest::Run(std::string("ffprobe -v error -f ") + format + " -count_frames -show_entries "
                                            "stream=nb_read_frames -of csv=p=0 '" + out + "'").c_str()))
        << out;
  }
}

// ---- the conversion control ----

// What a container gives the control: an event sink (noting the error text current at each) and,
// as client site, the ambient UserMode.
class ControlSink : public IDispatch, public IOleClientSite {
 public:
  struct Event {
    DISPID id;
    std::vector<LONG> args;  // in call order
    std::string error;
  };
  std::vector<Event> events;
  VARIANT userMode{};  // VT_EMPTY: the site does not answer
  std::function<void()> onEvent;

  virtual ~ControlSink() = default;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__IzrmmConvertCtrlEvents)
      *ppv = static_cast<IDispatch*>(this);
    else if (riid == IID_IOleClientSite)
      *ppv = static_cast<IOleClientSite*>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* dp, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (flags & DISPATCH_PROPERTYGET) {
      if (id != DISPID_AMBIENT_USERMODE || userMode.vt == VT_EMPTY) return DISP_E_MEMBERNOTFOUND;
      return VariantCopy(result, &userMode);
    }
    EXPECT_EQ(lcid, LCID(0x0400));
    EXPECT_EQ(flags, WORD(DISPATCH_METHOD));
    Event e{id, {}, {}};
    for (UINT i = dp->cArgs; i-- > 0;) {
      EXPECT_EQ(dp->rgvarg[i].vt, VT_I4);
      e.args.push_back(dp->rgvarg[i].lVal);
    }
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
      BSTR text = nullptr;
      info->GetDescription(&text);
      e.error = Narrow(text);
      SysFreeString(text);
      SetErrorInfo(0, info);  // left in place for the test
      info->Release();
    }
    events.push_back(e);
    if (onEvent) onEvent();
    return S_OK;
  }
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  int Count(DISPID id) const {
    int n = 0;
    for (const Event& e : events) n += e.id == id;
    return n;
  }
};

class ConvertCtrlTest : public ConvertTest {
 protected:
  static void SetUpTestSuite() {
    ConvertTest::SetUpTestSuite();
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
  }
  static void TearDownTestSuite() {
    zr::ui::Shutdown();
    ConvertTest::TearDownTestSuite();
  }
  void SetUp() override {
    ConvertTest::SetUp();
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmConvertCtrl", &clsid));
    EXPECT_EQ(clsid, CLSID_zrmmConvertCtrl);
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IzrmmConvertCtrl),
                                     reinterpret_cast<void**>(&ctrl_)));
    CComPtr<IConnectionPointContainer> cpc;
    ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&cpc)));
    ASSERT_EQ(S_OK, cpc->FindConnectionPoint(DIID__IzrmmConvertCtrlEvents, &point_));
    ASSERT_EQ(S_OK, point_->Advise(static_cast<IDispatch*>(&sink_), &cookie_));
  }
  void TearDown() override {
    if (point_) point_->Unadvise(cookie_);
    point_.Release();
    if (ctrl_) {
      CComPtr<IOleObject> ole;
      ctrl_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole));
      if (ole) ole->SetClientSite(nullptr);
      ole.Release();
      ctrl_->Release();
    }
    ctrl_ = nullptr;
    ConvertTest::TearDown();
  }
  // The object behind the interface (the library is loaded in this process).
  CzrmmConvertCtrl* Object() { return static_cast<CzrmmConvertCtrl*>(ctrl_); }
  void SetSite(VARIANT userMode) {
    sink_.userMode = userMode;
    CComPtr<IOleObject> ole;
    ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)));
    ASSERT_EQ(S_OK, ole->SetClientSite(&sink_));
  }
  bool WaitForEndEvent() {
    auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
      if (sink_.Count(DISPID_zrmmConvertCtrl_Complete) || sink_.Count(DISPID_zrmmConvertCtrl_ErrorAbort) ||
          sink_.Count(DISPID_zrmmConvertCtrl_UserAbort))
        return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      Pump();
    }
    return false;
  }

  IzrmmConvertCtrl* ctrl_ = nullptr;
  ControlSink sink_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

TEST_F(ConvertCtrlTest, DrivesARealConversionAndFiresItsEvents) {
  std::string out = OutPath("control.mp4");
  ASSERT_EQ(S_OK, ctrl_->put_sourcefile(CComBSTR(Wide(ClipPath("h264aac.mp4")).c_str())));
  ASSERT_EQ(S_OK, ctrl_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  for (bool video : {true, false}) {
    CComPtr<IzrmmCompressors> list;
    ASSERT_EQ(S_OK, video ? ctrl_->get_VideoCompressors(&list) : ctrl_->get_AudioCompressors(&list));
    LONG index = -1;
    ASSERT_EQ(S_OK, list->Find(CComBSTR(video ? kH264 : kAac), &index));
    ASSERT_EQ(S_OK, list->put_Selection(index));
  }
  ASSERT_EQ(S_OK, ctrl_->put_TargetFile(CComBSTR(Wide(out).c_str())));
  HRESULT hr = ctrl_->StartConvert();
  ASSERT_EQ(S_OK, hr) << ErrorText(hr);
  ASSERT_TRUE(WaitForEndEvent()) << "watchdog";
  EXPECT_EQ(1, sink_.Count(DISPID_zrmmConvertCtrl_Started));
  EXPECT_EQ(1, sink_.Count(DISPID_zrmmConvertCtrl_Complete));
  EXPECT_EQ(0, sink_.Count(DISPID_zrmmConvertCtrl_ErrorAbort));
  LONG last = -1;
  for (const auto& e : sink_.events) {
    if (e.id != DISPID_zrmmConvertCtrl_Progress) continue;
    ASSERT_EQ(1u, e.args.size());
    EXPECT_GE(e.args[0], last);
    last = e.args[0];
  }
  EXPECT_EQ(100, last);
  EXPECT_EQ(DISPID_zrmmConvertCtrl_Complete, sink_.events.back().id);
  LONG state = -1;
  EXPECT_EQ(S_OK, ctrl_->get_State(&state));
  EXPECT_EQ(zrmmConvert_State_Stopped, state);
  auto q = Probe(out);
  EXPECT_EQ("mov,mp4,m4a,3gp,3g2,mj2", q["format.format_name"]);
  EXPECT_EQ("h264", q["video.codec_name"]);
  EXPECT_EQ("aac", q["audio.codec_name"]);
  EXPECT_GT(Psnr(out, ClipPath("h264aac.mp4")), 25.0);
  // The wrapped object is the one that converted.
  CComPtr<IUnknown> inner;
  CComPtr<IzrmmObjectWrapper> wrapper;
  ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_IzrmmObjectWrapper, reinterpret_cast<void**>(&wrapper)));
  ASSERT_EQ(S_OK, wrapper->GetWrappedObject(&inner));
  CComQIPtr<IzrmmConvert> convert(inner);
  ASSERT_TRUE(convert);
  BSTR target = nullptr;
  convert->get_TargetFile(&target);
  EXPECT_EQ(Narrow(target), out);
  SysFreeString(target);
}

TEST_F(ConvertCtrlTest, DesignModeRefusesReadsButForwardsTheRest) {
  LONG state = -1;
  EXPECT_EQ(S_OK, ctrl_->get_State(&state)) << "no client site: run mode";
  VARIANT design{};
  design.vt = VT_BOOL;
  design.boolVal = VARIANT_FALSE;
  SetSite(design);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(CTL_E_GETNOTSUPPORTED, ctrl_->get_State(&state));
  CComPtr<IErrorInfo> info;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
  BSTR text = nullptr, source = nullptr;
  GUID iid{};
  info->GetDescription(&text);
  info->GetSource(&source);
  info->GetGUID(&iid);
  EXPECT_EQ(Narrow(text), ErrorText(CTL_E_GETNOTSUPPORTED));
  EXPECT_EQ(Narrow(source), "ZRMM.zrmmConvertCtrl.170");
  EXPECT_EQ(iid, __uuidof(IzrmmConvertCtrl));
  SysFreeString(text);
  SysFreeString(source);
  CComBSTR filter;
  EXPECT_EQ(CTL_E_GETNOTSUPPORTED, ctrl_->GetPreferredFilter(0, &filter));
  // Writes and methods reach the object: its own answers come back.
  EXPECT_EQ(S_OK, ctrl_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  HRESULT started = ctrl_->StartConvert();
  EXPECT_TRUE(FAILED(started));
  EXPECT_NE(CTL_E_GETNOTSUPPORTED, started);
  // Run mode, and a container without a Boolean answer, read through.
  VARIANT run{};
  run.vt = VT_BOOL;
  run.boolVal = VARIANT_TRUE;
  SetSite(run);
  EXPECT_EQ(S_OK, ctrl_->get_State(&state));
  VARIANT odd{};
  odd.vt = VT_I4;
  odd.lVal = 0;
  SetSite(odd);
  LONG format = 0;
  EXPECT_EQ(S_OK, ctrl_->get_TargetFormat(&format));
  EXPECT_EQ(zrmmConvert_TargetFormat_ISO, format);
}

TEST_F(ConvertCtrlTest, NotificationsBecomeEvents) {
  HWND hidden = Object()->m_eventSink->m_hWnd;
  ASSERT_TRUE(IsWindow(hidden));
  EXPECT_EQ(nullptr, GetParent(hidden));
  EXPECT_EQ(0, GetWindowLongW(hidden, GWL_STYLE));
  RECT r{};
  GetWindowRect(hidden, &r);
  EXPECT_EQ(0, r.right - r.left);
  zrmmMediaEvent record{zrmmEC_BUILT, 7, -8};
  struct Row {
    WPARAM code;
    LPARAM param;
    DISPID fired;  // 0: nothing
    std::vector<LONG> args;
  };
  const Row rows[] = {
      {0, 0, DISPID_zrmmConvertCtrl_Started, {}},
      {1, 0, DISPID_zrmmConvertCtrl_Complete, {}},
      {2, LPARAM(LONG(E_FAIL)), DISPID_zrmmConvertCtrl_ErrorAbort, {LONG(E_FAIL)}},
      {3, 0, DISPID_zrmmConvertCtrl_UserAbort, {}},
      {4, 42, DISPID_zrmmConvertCtrl_Progress, {42}},
      {5, reinterpret_cast<LPARAM>(&record), DISPID_zrmmConvertCtrl_MediaEvent, {zrmmEC_BUILT, 7, -8}},
      {5, 0, 0, {}},
      {9, 0, 0, {}},
  };
  for (const Row& row : rows) {
    sink_.events.clear();
    EXPECT_EQ(0, SendMessageW(hidden, 2024, row.code, row.param));
    if (!row.fired) {
      EXPECT_TRUE(sink_.events.empty()) << row.code;
      continue;
    }
    ASSERT_EQ(1u, sink_.events.size()) << row.code;
    EXPECT_EQ(row.fired, sink_.events[0].id);
    EXPECT_EQ(row.args, sink_.events[0].args);
  }
  // ErrorAbort: a failure sets the error information before the event; a success code leaves it.
  sink_.events.clear();
  SetErrorInfo(0, nullptr);
  SendMessageW(hidden, 2024, 2, LPARAM(LONG(E_FAIL)));
  ASSERT_EQ(1u, sink_.events.size());
  EXPECT_EQ(ErrorText(E_FAIL), sink_.events[0].error);
  sink_.events.clear();
  SetErrorInfo(0, nullptr);
  SendMessageW(hidden, 2024, 2, 0);
  ASSERT_EQ(1u, sink_.events.size());
  EXPECT_EQ(std::vector<LONG>{0}, sink_.events[0].args);
  EXPECT_EQ("", sink_.events[0].error);
  // Other messages go to the default procedure.
  EXPECT_EQ(0, SendMessageW(hidden, WM_USER + 5, 0, 0));
}

TEST_F(ConvertCtrlTest, InterfacesExtentAndIdentifiers) {
  const IID* answered[] = {&__uuidof(IzrmmConvertCtrl), &IID_IDispatch, &IID_IViewObjectEx, &IID_IViewObject2,
                           &IID_IViewObject, &IID_IOleInPlaceObjectWindowless, &IID_IOleInPlaceObject,
                           &IID_IOleWindow, &IID_IOleInPlaceActiveObject, &IID_IOleControl, &IID_IOleObject,
                           &IID_IPersistStreamInit, &IID_IPersist, &IID_IConnectionPointContainer,
                           &IID_ISpecifyPropertyPages, &IID_IQuickActivate, &IID_IPersistStorage, &IID_IDataObject,
                           &IID_IProvideClassInfo, &IID_IProvideClassInfo2, &IID_IPersistPropertyBag, &IID_IOleLink,
                           &IID_IRunnableObject, &IID_ISupportErrorInfo, &IID_IzrmmObjectWrapper,
                           &__uuidof(IzrmmConvertCtrl1), &__uuidof(IzrmmConvertCtrl13)};
  for (const IID* iid : answered) {
    CComPtr<IUnknown> p;
    EXPECT_EQ(S_OK, ctrl_->QueryInterface(*iid, reinterpret_cast<void**>(&p)));
  }
  CComPtr<ISupportErrorInfo> sei;
  ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)));
  EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(__uuidof(IzrmmConvertCtrl)));
  EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(__uuidof(IzrmmConvertCtrl12)));
  EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(__uuidof(IzrmmConvertCtrl13)));
  EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(IID_IDispatch));

  CComPtr<IzrmmObjectWrapper> wrapper;
  ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_IzrmmObjectWrapper, reinterpret_cast<void**>(&wrapper)));
  EXPECT_EQ(E_POINTER, wrapper->GetWrappedObject(nullptr));
  EXPECT_EQ(E_NOTIMPL, wrapper->SetWrappedObject(nullptr));

  // Dispatch identifiers: the object's, without SetNotifyWindow.
  const std::pair<const char16_t*, DISPID> ids[] = {{u"StartConvert", 7},    {u"TargetFormat", 9},
                                                    {u"StopConvert", 10},    {u"UsingDVDecoder", 47},
                                                    {u"InterleaveMode", 49}, {u"GetPreferredFilter", 84}};
  for (const auto& [name, want] : ids) {
    DISPID got = 0;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    EXPECT_EQ(S_OK, ctrl_->GetIDsOfNames(IID_NULL, &n, 1, 0, &got)) << Narrow(name);
    EXPECT_EQ(want, got) << Narrow(name);
  }
  DISPID none = 0;
  LPOLESTR setNotify = const_cast<LPOLESTR>(u"SetNotifyWindow");
  EXPECT_NE(S_OK, ctrl_->GetIDsOfNames(IID_NULL, &setNotify, 1, 0, &none));
  CComVariant state;
  CComDispatchDriver driver(ctrl_);
  EXPECT_EQ(S_OK, driver.GetProperty(11, &state));
  EXPECT_EQ(LONG(zrmmConvert_State_NotReady), state.lVal);

  // The extent stays 32 x 32 pixels.
  CComPtr<IOleObject> ole;
  ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)));
  HDC screen = GetDC(nullptr);
  int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  SIZEL extent{};
  ASSERT_EQ(S_OK, ole->GetExtent(DVASPECT_CONTENT, &extent));
  EXPECT_EQ((32 * 2540 + dpiX / 2) / dpiX, extent.cx);
  EXPECT_EQ((32 * 2540 + dpiY / 2) / dpiY, extent.cy);
  SIZEL bigger{extent.cx * 2, extent.cy};
  EXPECT_EQ(E_FAIL, ole->SetExtent(DVASPECT_CONTENT, &bigger));
  EXPECT_EQ(S_OK, ole->SetExtent(DVASPECT_CONTENT, &extent));
  DWORD misc = 0;
  EXPECT_EQ(S_OK, ole->GetMiscStatus(DVASPECT_CONTENT, &misc));
  EXPECT_EQ(0x20591u, misc);
  CComPtr<ISpecifyPropertyPages> pages;
  ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pages)));
  CAUUID list{};
  EXPECT_EQ(S_OK, pages->GetPages(&list));
  EXPECT_EQ(0u, list.cElems);
  CComPtr<IProvideClassInfo2> pci;
  ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_IProvideClassInfo2, reinterpret_cast<void**>(&pci)));
  GUID events{};
  EXPECT_EQ(S_OK, pci->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events));
  EXPECT_EQ(DIID__IzrmmConvertCtrlEvents, events);
  CComPtr<ITypeInfo> classInfo;
  EXPECT_EQ(S_OK, pci->GetClassInfo(&classInfo));
}

TEST_F(ConvertCtrlTest, DrawsItsPictureOnAButtonAndLeavesNothingBehind) {
  HDC screen = GetDC(nullptr);
  HDC target = CreateCompatibleDC(screen);
  HBITMAP surface = CreateCompatibleBitmap(screen, 41, 37);
  HGDIOBJ old = SelectObject(target, surface);
  CComPtr<IViewObject> view;
  ASSERT_EQ(S_OK, ctrl_->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)));
  RECTL bounds{1, 1, 41, 37};
  size_t handles = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(S_OK, view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, target, &bounds, nullptr, nullptr, 0));
    if (i == 0) handles = win32::HandleCount();
  }
  EXPECT_EQ(handles, win32::HandleCount());
  // The picture's top-left corner at ((1 + 41 - 16) / 2, (1 + 37 - 16) / 2) = (13, 11): its
  // red arrow at (9, 7), its button-face grey mapped to the 3-D face colour.
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(target, 13 + 9, 11 + 7));
  EXPECT_EQ(COLORREF(GetSysColor(COLOR_3DFACE)), GetPixel(target, 13 + 15, 11 + 0));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(target, 13 + 2, 11 + 2));
  // The push-button frame: its outer edge is not the picture.
  EXPECT_NE(RGB(255, 0, 0), GetPixel(target, 1, 1));
  SelectObject(target, old);
  DeleteObject(surface);
  DeleteDC(target);
  ReleaseDC(nullptr, screen);
}

TEST_F(ConvertCtrlTest, AHandlerMayReleaseTheControl) {
  HWND hidden = Object()->m_eventSink->m_hWnd;
  point_.Release();  // the connection stays; only the test's last reference holds the control
  sink_.onEvent = [this] {
    if (ctrl_) ctrl_->Release();
    ctrl_ = nullptr;
  };
  EXPECT_EQ(0, SendMessageW(hidden, 2024, zrmmConvert_Notify_Progress, 5));
  EXPECT_EQ(nullptr, ctrl_);
  // The conversion object's own teardown may still report (its graph taken down) before the
  // window goes.
  ASSERT_GE(sink_.events.size(), 1u);
  EXPECT_EQ(DISPID_zrmmConvertCtrl_Progress, sink_.events[0].id);
  EXPECT_FALSE(IsWindow(hidden)) << "the control went with its window";
  Pump();
}

// ---- the interface chains ----

// The vtable offset in bytes of a virtual member function (Itanium C++ ABI: the pointer holds
// one plus the offset); -1 for anything else.
template <class M>
ptrdiff_t VtableOffset(M member) {
  struct {
    uintptr_t ptr;
    ptrdiff_t adjust;
  } raw;
  static_assert(sizeof(M) == sizeof(raw));
  std::memcpy(&raw, &member, sizeof(raw));
  return (raw.ptr & 1) ? ptrdiff_t(raw.ptr - 1) : -1;
}

struct ChainMember {
  int version;  // 14: the unnumbered last version
  std::u16string name;
  INVOKEKIND kind;
  DISPID objectId;
  DISPID ctrlId;                      // 0: not on the control
  std::vector<std::u16string> names;  // the named parameters (a property put's value is not)
  ptrdiff_t objectSlot;
  ptrdiff_t ctrlSlot;
};

std::u16string DisplayName(const char* member) {
  std::u16string s = Wide(member);
  return s.starts_with(u"get_") || s.starts_with(u"put_") ? s.substr(4) : s;
}

constexpr INVOKEKIND GET = INVOKE_PROPERTYGET, PUT = INVOKE_PROPERTYPUT, CALL = INVOKE_FUNC;

// Both chains in slot order: version, member, kind, DISPID on the object and on the control.
#define ROW(v, member, kind, objectId, ctrlId, ...)                                                    \
  ChainMember{v, DisplayName(#member), kind, objectId, ctrlId, {__VA_ARGS__},                          \
              VtableOffset(&IzrmmConvert::member), VtableOffset(&IzrmmConvertCtrl::member)}
#define OBJECT_ROW(v, member, kind, objectId, ctrlId, ...) \
  ChainMember{v, DisplayName(#member), kind, objectId, ctrlId, {__VA_ARGS__}, VtableOffset(&IzrmmConvert::member), -1}
const std::vector<ChainMember>& ChainMembers() {
  static const std::vector<ChainMember> rows = {
    ROW(1, get_sourcefile, GET, 1, 1),
    ROW(1, put_sourcefile, PUT, 1, 1),
    ROW(1, get_TargetFile, GET, 2, 2),
    ROW(1, put_TargetFile, PUT, 2, 2),
    ROW(1, get_AudioCompressors, GET, 3, 3),
    ROW(1, get_VideoCompressors, GET, 4, 4),
    ROW(1, HasDialog, CALL, 5, 5, u"Dialog"),
    ROW(1, ShowDialog, CALL, 6, 6, u"Dialog", u"hWnd"),
    ROW(1, StartConvert, CALL, 7, 7),
    ROW(1, get_TargetFormat, GET, 9, 9),
    ROW(1, put_TargetFormat, PUT, 9, 9),
    OBJECT_ROW(1, SetNotifyWindow, CALL, 10, 0, u"hWnd", u"Msg"),
    ROW(1, StopConvert, CALL, 11, 10),
    ROW(1, get_State, GET, 12, 11),
    ROW(1, get_PercentComplete, GET, 13, 12),
    ROW(1, get_SourceHGlobal, GET, 14, 13),
    ROW(1, put_SourceHGlobal, PUT, 14, 13),
    ROW(1, get_AudioProcessors, GET, 15, 14),
    ROW(1, get_VideoProcessors, GET, 16, 15),
    ROW(1, get_SelectedAudioProcessors, GET, 17, 16),
    ROW(1, get_SelectedVideoProcessors, GET, 18, 17),
    ROW(1, get_SourceType, GET, 19, 18),
    ROW(1, get_SourceArray, GET, 20, 19),
    ROW(1, put_SourceArray, PUT, 20, 19),
    ROW(1, get_TargetType, GET, 21, 20),
    ROW(1, put_TargetType, PUT, 21, 20),
    ROW(1, get_TargetArray, GET, 22, 21),
    ROW(1, put_TargetArray, PUT, 22, 21),
    ROW(1, get_SourceObject, GET, 23, 22),
    ROW(1, put_SourceObject, PUT, 23, 22),
    ROW(1, get_TargetObject, GET, 24, 23),
    ROW(1, put_TargetObject, PUT, 24, 23),
    ROW(1, ResetSource, CALL, 25, 24),
    ROW(1, ResetTarget, CALL, 26, 25),
    ROW(1, get_ConvertError, GET, 27, 26),
    ROW(2, GetSubObject, CALL, 28, 27, u"ObjType"),
    ROW(2, EditGraph, CALL, 29, 28),
    ROW(3, get_TargetDevices, GET, 30, 29),
    ROW(3, get_TargetVCRControl, GET, 31, 30),
    ROW(3, get_TargetFormats, GET, 32, 31),
    ROW(3, get_Duration, GET, 33, 32),
    ROW(3, get_SelectionStart, GET, 34, 33),
    ROW(3, put_SelectionStart, PUT, 34, 33),
    ROW(3, get_SelectionEnd, GET, 35, 34),
    ROW(3, put_SelectionEnd, PUT, 35, 34),
    ROW(3, get_RenderedStreams, GET, 36, 35),
    ROW(3, get_UnrenderedStreams, GET, 37, 36),
    ROW(4, get_SourceVideoType, GET, 38, 37),
    ROW(4, get_SourceAudioType, GET, 39, 38),
    ROW(4, get_SourceVideoFOURCC, GET, 40, 39),
    ROW(4, get_SourceAudioFormat, GET, 41, 40),
    ROW(4, get_AllowedStreams, GET, 42, 41),
    ROW(4, put_AllowedStreams, PUT, 42, 41),
    ROW(4, GetSubObjectDispatch, CALL, 43, 42, u"ObjType"),
    ROW(4, get_WMProfile, GET, 44, 43),
    ROW(4, put_WMProfile, PUT, 44, 43),
    ROW(4, get_DVDecoderResolution, GET, 45, 44),
    ROW(4, put_DVDecoderResolution, PUT, 45, 44),
    ROW(4, get_sourcestream, GET, 46, 45),
    ROW(4, put_sourcestream, PUT, 46, 45),
    ROW(4, get_TargetStream, GET, 47, 46),
    ROW(4, put_TargetStream, PUT, 47, 46),
    ROW(4, get_UsingDVDecoder, GET, 48, 47),
    ROW(5, get_InterleaveMode, GET, 49, 49),
    ROW(5, put_InterleaveMode, PUT, 49, 49),
    ROW(5, SaveSettingsToStream, CALL, 50, 50, u"pStream", u"Flags"),
    ROW(5, SaveSettingsToFile, CALL, 51, 51, u"FileName", u"Flags"),
    ROW(5, LoadSettingsFromStream, CALL, 52, 52, u"pStream", u"Flags"),
    ROW(5, LoadSettingsFromFile, CALL, 53, 53, u"FileName", u"Flags"),
    ROW(5, CanSaveObjectSettings, CALL, 54, 54, u"Flags"),
    ROW(6, get_DVDControl, GET, 55, 55),
    ROW(6, get_PercentCompleteScalar, GET, 56, 56),
    ROW(6, put_PercentCompleteScalar, PUT, 56, 56),
    ROW(7, get_PreferredMPEG2Splitter, GET, 57, 57),
    ROW(7, put_PreferredMPEG2Splitter, PUT, 57, 57),
    ROW(8, EstimateOutputSize, CALL, 58, 58, u"Duration"),
    ROW(8, EstimateOutputBitRate, CALL, 59, 59),
    ROW(9, PauseConvert, CALL, 60, 60),
    ROW(9, RunConvert, CALL, 61, 61),
    ROW(10, get_VideoWindowFrame, GET, 62, 62),
    ROW(10, put_VideoWindowFrame, PUT, 62, 62),
    ROW(10, get_VideoWindowSizeMode, GET, 63, 63),
    ROW(10, put_VideoWindowSizeMode, PUT, 63, 63),
    ROW(10, get_FullScreenMode, GET, 64, 64),
    ROW(10, put_FullScreenMode, PUT, 64, 64),
    ROW(10, ToggleFullScreenMode, CALL, 65, 65),
    ROW(10, get_VideoWindowWidth, GET, 66, 66),
    ROW(10, get_VideoWindowHeight, GET, 67, 67),
    ROW(10, get_VideoWidth, GET, 68, 68),
    ROW(10, get_VideoHeight, GET, 69, 69),
    ROW(10, get_VideoWindowLeft, GET, 70, 70),
    ROW(10, get_VideoWindowTop, GET, 71, 71),
    ROW(10, SetVideoWindowPos, CALL, 72, 72, u"Left", u"Top", u"Width", u"Height"),
    ROW(10, get_VideoWindowHandle, GET, 73, 73),
    ROW(10, get_EnableStillCapture, GET, 74, 74),
    ROW(10, put_EnableStillCapture, PUT, 74, 74),
    ROW(10, get_StillCaptureLimit, GET, 75, 75),
    ROW(10, put_StillCaptureLimit, PUT, 75, 75),
    ROW(10, SaveStillBitmap, CALL, 76, 76, u"FileName", u"Format", u"Quality", u"Flags", u"TimeOut"),
    ROW(10, get_Preview, GET, 77, 77),
    ROW(10, put_Preview, PUT, 77, 77),
    ROW(10, get_PreviewVisible, GET, 78, 78),
    ROW(10, put_PreviewVisible, PUT, 78, 78),
    ROW(11, OpenLogFile, CALL, 79, 79, u"FileName", u"Flags"),
    ROW(11, CloseLogFile, CALL, 80, 80),
    ROW(12, get_UseDVDSource, GET, 81, 81),
    ROW(12, put_UseDVDSource, PUT, 81, 81),
    ROW(13, get_IndexMode, GET, 82, 82),
    ROW(13, put_IndexMode, PUT, 82, 82),
    ROW(14, SetPreferredFilter, CALL, 83, 83, u"FilterType", u"Val"),
    ROW(14, GetPreferredFilter, CALL, 84, 84, u"FilterType"),
  };
  return rows;
}
#undef ROW
#undef OBJECT_ROW

std::u16string Str(BSTR b) {
  std::u16string s = b ? b : u"";
  SysFreeString(b);
  return s;
}

// Every interface of both chains: its type information (name, base, each function's name, DISPID,
// invoke kind, parameters and vtable offset) against the C++ vtables and the table above.
TEST_F(ConvertCtrlTest, TypeInformationFollowsTheVtables) {
  CComPtr<ITypeInfo> top;
  ASSERT_EQ(S_OK, ctrl_->GetTypeInfo(0, 0, &top));
  CComPtr<ITypeLib> lib;
  ASSERT_EQ(S_OK, top->GetContainingTypeLib(&lib, nullptr));

  const IID* objectIids[] = {&__uuidof(IzrmmConvert1),  &__uuidof(IzrmmConvert2),  &__uuidof(IzrmmConvert3),
                             &__uuidof(IzrmmConvert4),  &__uuidof(IzrmmConvert5),  &__uuidof(IzrmmConvert6),
                             &__uuidof(IzrmmConvert7),  &__uuidof(IzrmmConvert8),  &__uuidof(IzrmmConvert9),
                             &__uuidof(IzrmmConvert10), &__uuidof(IzrmmConvert11), &__uuidof(IzrmmConvert12),
                             &__uuidof(IzrmmConvert13), &__uuidof(IzrmmConvert)};
  const IID* ctrlIids[] = {&__uuidof(IzrmmConvertCtrl1),  &__uuidof(IzrmmConvertCtrl2),
                           &__uuidof(IzrmmConvertCtrl3),  &__uuidof(IzrmmConvertCtrl4),
                           &__uuidof(IzrmmConvertCtrl5),  &__uuidof(IzrmmConvertCtrl6),
                           &__uuidof(IzrmmConvertCtrl7),  &__uuidof(IzrmmConvertCtrl8),
                           &__uuidof(IzrmmConvertCtrl9),  &__uuidof(IzrmmConvertCtrl10),
                           &__uuidof(IzrmmConvertCtrl11), &__uuidof(IzrmmConvertCtrl12),
                           &__uuidof(IzrmmConvertCtrl13), &__uuidof(IzrmmConvertCtrl)};
  // The parameter and result types of each function of the last version, to compare the chains.
  std::map<std::pair<DISPID, INVOKEKIND>, std::string> objectTypes;

  for (bool ctrl : {false, true}) {
    std::u16string prefix = ctrl ? u"IzrmmConvertCtrl" : u"IzrmmConvert";
    std::vector<const ChainMember*> members;
    for (const ChainMember& m : ChainMembers())
      if (!ctrl || m.ctrlId) members.push_back(&m);
    // The C++ vtables: the members follow IDispatch's seven slots in table order.
    for (size_t i = 0; i < members.size(); ++i)
      EXPECT_EQ(ptrdiff_t((7 + i) * sizeof(void*)), ctrl ? members[i]->ctrlSlot : members[i]->objectSlot)
          << Narrow(members[i]->name.c_str());

    for (int version = 1; version <= 14; ++version) {
      std::u16string name = prefix + (version < 14 ? Wide(std::to_string(version)) : u"");
      SCOPED_TRACE(Narrow(name.c_str()));
      CComPtr<ITypeInfo> info;
      ASSERT_EQ(S_OK, lib->GetTypeInfoOfGuid(*(ctrl ? ctrlIids : objectIids)[version - 1], &info));
      BSTR n = nullptr, doc = nullptr;
      ASSERT_EQ(S_OK, info->GetDocumentation(MEMBERID_NIL, &n, &doc, nullptr, nullptr));
      EXPECT_EQ(name, Str(n));
      EXPECT_EQ(name + u" Interface", Str(doc));
      HREFTYPE baseRef = 0;
      if (version == 1) {
        EXPECT_NE(S_OK, info->GetRefTypeOfImplType(0, &baseRef));
      } else {
        ASSERT_EQ(S_OK, info->GetRefTypeOfImplType(0, &baseRef));
        CComPtr<ITypeInfo> base;
        ASSERT_EQ(S_OK, info->GetRefTypeInfo(baseRef, &base));
        ASSERT_EQ(S_OK, base->GetDocumentation(MEMBERID_NIL, &n, nullptr, nullptr, nullptr));
        EXPECT_EQ(prefix + Wide(std::to_string(version - 1)), Str(n));
      }
      TYPEATTR* attr = nullptr;
      ASSERT_EQ(S_OK, info->GetTypeAttr(&attr));
      EXPECT_EQ(TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION, attr->wTypeFlags);
      size_t count = 0;
      while (count < members.size() && members[count]->version <= version) ++count;
      EXPECT_EQ(count, attr->cFuncs);
      info->ReleaseTypeAttr(attr);

      for (UINT i = 0; i < count; ++i) {
        const ChainMember& m = *members[i];
        SCOPED_TRACE(Narrow(m.name.c_str()));
        FUNCDESC* f = nullptr;
        ASSERT_EQ(S_OK, info->GetFuncDesc(i, &f));
        DISPID id = ctrl ? m.ctrlId : m.objectId;
        EXPECT_EQ(id, f->memid);
        EXPECT_EQ(m.kind, f->invkind);
        EXPECT_EQ(ctrl ? m.ctrlSlot : m.objectSlot, f->oVft);
        EXPECT_EQ(SHORT(m.names.size() + (m.kind == PUT ? 1 : 0)), f->cParams);
        std::string types = std::to_string(f->elemdescFunc.tdesc.vt);
        for (SHORT p = 0; p < f->cParams; ++p) {
          const ELEMDESC& e = f->lprgelemdescParam[p];
          types += " " + std::to_string(e.tdesc.vt) + "/" + std::to_string(e.paramdesc.wParamFlags);
          if (e.tdesc.vt == VT_PTR) types += "/" + std::to_string(e.tdesc.lptdesc->vt);
        }
        INVOKEKIND kind = f->invkind;
        info->ReleaseFuncDesc(f);
        if (version == 14) {
          auto key = std::make_pair(m.objectId, kind);
          if (!ctrl) objectTypes[key] = types;
          else EXPECT_EQ(objectTypes[key], types);
        }
        ASSERT_EQ(S_OK, info->GetDocumentation(id, &n, nullptr, nullptr, nullptr));
        EXPECT_EQ(m.name, Str(n));
        if (m.kind != CALL) continue;
        BSTR names[8] = {};
        UINT got = 0;
        ASSERT_EQ(S_OK, info->GetNames(id, names, 8, &got));
        std::vector<std::u16string> have;
        for (UINT k = 0; k < got; ++k) have.push_back(Str(names[k]));
        std::vector<std::u16string> want{m.name};
        want.insert(want.end(), m.names.begin(), m.names.end());
        EXPECT_EQ(want, have);
      }
    }
  }
}

// ---- sources held in memory ----

// A clip handed over as a memory block, a byte array or a stream converts as from its file. The
// caller spoils and frees its block or array right after the put: the object reads its own copy.
struct MemorySource {
  const char* label;
  LONG kind;  // zrmmConvert_Source_...
};
const MemorySource kMemorySources[] = {{"HGlobal", zrmmConvert_Source_HGlobal},
                                       {"Array", zrmmConvert_Source_Array},
                                       {"Stream", zrmmConvert_Source_Stream}};

class ConvertMemoryTest : public ConvertTest, public ::testing::WithParamInterface<MemorySource> {};

TEST_P(ConvertMemoryTest, ConvertsAClipHeldInMemory) {
  const MemorySource& m = GetParam();
  const std::string src = ClipPath("h264aac.mp4");
  const std::string bytes = fftest::ReadFile(src);
  ASSERT_FALSE(bytes.empty());
  if (m.kind == zrmmConvert_Source_HGlobal) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    ASSERT_NE(nullptr, h);
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    const LONG handle = LONG(reinterpret_cast<intptr_t>(h));
    ASSERT_EQ(S_OK, convert_->put_SourceHGlobal(handle));
    LONG got = 0;
    EXPECT_EQ(S_OK, convert_->get_SourceHGlobal(&got));
    EXPECT_EQ(handle, got);
    std::memset(GlobalLock(h), 0x5A, bytes.size());
    GlobalUnlock(h);
    GlobalFree(h);
  } else if (m.kind == zrmmConvert_Source_Array) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    ASSERT_NE(nullptr, v.parray);
    void* data = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(v.parray, &data));
    std::memcpy(data, bytes.data(), bytes.size());
    SafeArrayUnaccessData(v.parray);
    ASSERT_EQ(S_OK, convert_->put_SourceArray(v));
    // The getter hands out the bytes in an array of the caller's own.
    VARIANT got;
    VariantInit(&got);
    ASSERT_EQ(S_OK, convert_->get_SourceArray(&got));
    ASSERT_EQ(VT_ARRAY | VT_UI1, got.vt);
    ASSERT_NE(nullptr, got.parray);
    EXPECT_NE(v.parray, got.parray);
    ASSERT_EQ(S_OK, SafeArrayAccessData(got.parray, &data));
    EXPECT_EQ(bytes, std::string(static_cast<const char*>(data), got.parray->rgsabound[0].cElements));
    SafeArrayUnaccessData(got.parray);
    VariantClear(&got);
    SafeArrayAccessData(v.parray, &data);
    std::memset(data, 0x5A, bytes.size());
    SafeArrayUnaccessData(v.parray);
    VariantClear(&v);
  } else {
    CComPtr<IStream> stream = NewStream(bytes);  // positioned at its end
    ASSERT_EQ(S_OK, convert_->put_sourcestream(stream));
    CComPtr<IUnknown> got;
    EXPECT_EQ(S_OK, convert_->get_sourcestream(&got));
    EXPECT_TRUE(got.IsEqualObject(stream));
  }
  LONG kind = 0;
  convert_->get_SourceType(&kind);
  EXPECT_EQ(m.kind, kind);
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  const std::string out = OutPath(std::string("memory_") + m.label + ".mp4");
  SetTarget(out);
  LONG rendered = 0;
  convert_->get_RenderedStreams(&rendered);
  EXPECT_EQ(zrmmConvert_Stream_Audio | zrmmConvert_Stream_Video, rendered);
  g_notes.clear();
  HRESULT hr = convert_->StartConvert();
  ASSERT_EQ(S_OK, hr) << ErrorText(hr);
  ASSERT_TRUE(WaitForEnd()) << "watchdog";
  EXPECT_EQ(1, Count(zrmmConvert_Notify_Complete));
  EXPECT_EQ(0, Count(zrmmConvert_Notify_ErrorAbort));
  Pump();
  std::map<std::string, std::string> p = Probe(out);
  EXPECT_EQ("mov,mp4,m4a,3gp,3g2,mj2", p["format.format_name"]);
  EXPECT_EQ("h264", p["video.codec_name"]);
  EXPECT_EQ("64", p["video.width"]);
  EXPECT_EQ("48", p["video.height"]);
  EXPECT_EQ("aac", p["audio.codec_name"]);
  double duration = std::atof(p["format.duration"].c_str()) - std::max(0.0, std::atof(p["format.start_time"].c_str()));
  EXPECT_NEAR(1.0, duration, 0.15);
  EXPECT_GT(Psnr(out, src), 25.0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertMemoryTest, ::testing::ValuesIn(kMemorySources),
                         [](const ::testing::TestParamInfo<MemorySource>& i) { return std::string(i.param.label); });

// Memory that holds no media opens as a source, but nothing can be built from it; a stream put
// without a stream is no source.
TEST_F(ConvertTest, MemoryWithoutMediaBuildsNothing) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4096);
  std::memset(GlobalLock(h), 0x5A, 4096);
  GlobalUnlock(h);
  EXPECT_EQ(S_OK, convert_->put_SourceHGlobal(LONG(reinterpret_cast<intptr_t>(h))));
  GlobalFree(h);
  SetTarget(OutPath("from_noise.avi"));
  CComPtr<IUnknown> source;
  EXPECT_EQ(S_OK, convert_->GetSubObject(zrmmConvert_Object_SourceFilter, &source));
  LONG rendered = -1, state = -1;
  convert_->get_RenderedStreams(&rendered);
  convert_->get_State(&state);
  EXPECT_EQ(0, rendered);
  EXPECT_EQ(zrmmConvert_State_NotReady, state);
  EXPECT_TRUE(FAILED(convert_->StartConvert()));
  EXPECT_EQ(E_FAIL, convert_->put_sourcestream(nullptr));
  source.Release();
  EXPECT_EQ(E_NOINTERFACE, convert_->GetSubObject(zrmmConvert_Object_SourceFilter, &source));
}

// ---- dialogs ----

// Works the frames from inside their modal loops (WM_USER posted to their owner).
std::function<void(HWND)>& g_drive = zrtest::ModalDrive();

// What a frame showed.
struct Frame {
  int shown = 0;
  std::u16string title;
  int tabs = -1;
};

// The page dialog on show in a frame.
HWND ShownPage(HWND frame) {
  for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    WCHAR cls[16] = {};
    GetClassNameW(c, cls, 16);
    if (std::u16string(cls) == u"#32770" && IsWindowVisible(c)) return c;
  }
  return nullptr;
}

class ConvertDialogTest : public ConvertTest {
 protected:
  static void SetUpTestSuite() {
    ConvertTest::SetUpTestSuite();
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    WNDCLASSW wc{};
    wc.lpfnWndProc = zrtest::ModalDriverProc;
    wc.lpszClassName = u"ConvertDialogOwner";
    RegisterClassW(&wc);
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"ConvertDialogOwner", nullptr);
    zr::ui::Shutdown();
    ConvertTest::TearDownTestSuite();
  }
  void SetUp() override {
    ConvertTest::SetUp();
    owner_ = CreateWindowExW(0, u"ConvertDialogOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, owner_);
  }
  void TearDown() override {
    g_drive = nullptr;
    if (owner_) DestroyWindow(owner_);
    ConvertTest::TearDown();
  }
  // The next frame shown over the owner is noted, edited and closed with the button.
  void CloseNextFrame(Frame* seen, int button = IDCANCEL, std::function<void(HWND)> edit = nullptr) {
    g_drive = [seen, button, edit](HWND frame) {
      ++seen->shown;
      WCHAR text[256] = {};
      GetWindowTextW(frame, text, 256);
      seen->title = text;
      seen->tabs = int(SendMessageW(GetDlgItem(frame, zr::ui::PropertyFrame::kTab), TCM_GETITEMCOUNT, 0, 0));
      if (edit) edit(frame);
      SendMessageW(frame, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), LPARAM(GetDlgItem(frame, button)));
    };
    PostMessageW(owner_, WM_USER, 0, 0);
  }
  LONG Owner() const { return LONG(reinterpret_cast<intptr_t>(owner_)); }

  HWND owner_ = nullptr;
};

// The target format's pages: the multiplexer's and the writer's in one frame; what the pages
// changed (here the index mode) is the object's afterwards.
TEST_F(ConvertDialogTest, TargetFormatPagesAndWhatTheyChanged) {
  SetSource(ClipPath("h264aac.mp4"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_WMV_Mux));
  const std::string out = OutPath("pages.wmv");
  SetTarget(out);
  VARIANT_BOOL has = VARIANT_FALSE, index = VARIANT_FALSE;
  ASSERT_EQ(S_OK, convert_->HasDialog(zrmmConvert_Dlg_TargetFormat, &has));
  EXPECT_EQ(VARIANT_TRUE, has);
  ASSERT_EQ(S_OK, convert_->get_IndexMode(&index));
  ASSERT_EQ(VARIANT_TRUE, index);
  Frame seen;
  bool checkbox = false;
  CloseNextFrame(&seen, IDOK, [&](HWND frame) {
    HWND box = GetDlgItem(ShownPage(frame), zrmm::kAsfIndexCheck);
    checkbox = box != nullptr;
    SendMessageW(box, BM_CLICK, 0, 0);
  });
  EXPECT_EQ(S_OK, convert_->ShowDialog(zrmmConvert_Dlg_TargetFormat, Owner()));
  EXPECT_EQ(1, seen.shown);
  EXPECT_EQ(u"Target Format", seen.title);
  EXPECT_EQ(1, seen.tabs);
  EXPECT_TRUE(checkbox);
  ASSERT_EQ(S_OK, convert_->get_IndexMode(&index));
  EXPECT_EQ(VARIANT_FALSE, index);
  CComBSTR target;
  ASSERT_EQ(S_OK, convert_->get_TargetFile(&target));
  EXPECT_EQ(out, Narrow(target));
  // Cancel changes nothing.
  CloseNextFrame(&seen, IDCANCEL, [](HWND frame) {
    SendMessageW(GetDlgItem(ShownPage(frame), zrmm::kAsfIndexCheck), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(S_OK, convert_->ShowDialog(zrmmConvert_Dlg_TargetFormat, Owner()));
  EXPECT_EQ(2, seen.shown);
  ASSERT_EQ(S_OK, convert_->get_IndexMode(&index));
  EXPECT_EQ(VARIANT_FALSE, index);
}

// A format's cached filters show their pages: the multiplexer titled with its name; an entry the
// format does not hold shows nothing.
TEST_F(ConvertDialogTest, CachedFilterPages) {
  CComPtr<IzrmmTargetFormat> format;
  CComPtr<IUnknown> mux;
  ASSERT_NO_FATAL_FAILURE(CachedFilter(zrmmConvert_TargetFormat_WMV_Mux, zrmmTargetFormat_Object_Mux, format, mux));
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(S_OK, format->HasCacheDialog(zrmmTargetFormat_Object_Mux, &has));
  EXPECT_EQ(VARIANT_TRUE, has);
  Frame seen;
  CloseNextFrame(&seen);
  EXPECT_EQ(S_OK, format->ShowCacheDialog(zrmmTargetFormat_Object_Mux, Owner()));
  EXPECT_EQ(1, seen.shown);
  EXPECT_EQ(PropertyFrameTitle(mux, u"Mux"), seen.title);
  EXPECT_FALSE(seen.title.empty());
  EXPECT_EQ(1, seen.tabs);
  // No sink entry: nothing shown.
  ASSERT_EQ(S_OK, format->HasCacheDialog(zrmmTargetFormat_Object_Sink, &has));
  EXPECT_EQ(VARIANT_FALSE, has);
  EXPECT_EQ(S_OK, format->ShowCacheDialog(zrmmTargetFormat_Object_Sink, Owner()));
  EXPECT_EQ(1, seen.shown);
  EXPECT_EQ(S_OK, format->put_UseFilterCache(VARIANT_FALSE));
}


// The pages of the source's filters: the video decoder's frame titled with its name; the graph
// is built again afterwards (not for the source), and a decoder or splitter the build left out
// is gone from it. The splitter and the source have no pages; the Vorbis decoder is not taken for
// an audio decompressor.
TEST_F(ConvertDialogTest, SourceFilterPagesAndTheRebuild) {
  SetSource(ClipPath("vp8vorbis.webm"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  SetTarget(OutPath("pages.mp4"));
  struct Row {
    const char* label;
    LONG dialog, object;
    bool found;
    const char16_t* fallback;  // null: no pages
  };
  const Row rows[] = {
      {"video decoder", zrmmConvert_Dlg_VideoDecompressor, zrmmConvert_Object_VideoDecompressor, true,
       u"Video Decompressor"},
      {"audio decoder", zrmmConvert_Dlg_AudioDecompressor, zrmmConvert_Object_AudioDecompressor, false, nullptr},
      {"splitter", zrmmConvert_Dlg_Splitter, zrmmConvert_Object_Splitter, true, nullptr},
      {"source", zrmmConvert_Dlg_Source, zrmmConvert_Object_SourceFilter, true, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CComPtr<IUnknown> before;
    EXPECT_EQ(row.found ? S_OK : E_NOINTERFACE, convert_->GetSubObject(row.object, &before));
    VARIANT_BOOL has = VARIANT_TRUE;
    ASSERT_EQ(S_OK, convert_->HasDialog(row.dialog, &has));
    EXPECT_EQ(row.fallback ? VARIANT_TRUE : VARIANT_FALSE, has);
    Frame seen;
    if (row.fallback) {
      CloseNextFrame(&seen, IDOK);
      EXPECT_EQ(S_OK, convert_->ShowDialog(row.dialog, Owner()));
      EXPECT_EQ(1, seen.shown);
      EXPECT_EQ(PropertyFrameTitle(before, row.fallback), seen.title);
      EXPECT_NE(std::u16string(row.fallback), seen.title) << "a decoder has a name";
      EXPECT_EQ(1, seen.tabs);
    } else if (row.found) {
      EXPECT_TRUE(FAILED(convert_->ShowDialog(row.dialog, Owner())));
    } else {
      EXPECT_EQ(S_OK, convert_->ShowDialog(row.dialog, Owner()));
    }
    LONG state = 0, rendered = 0;
    convert_->get_State(&state);
    convert_->get_RenderedStreams(&rendered);
    EXPECT_EQ(zrmmConvert_State_Stopped, state);
    EXPECT_EQ(zrmmConvert_Stream_Audio | zrmmConvert_Stream_Video, rendered);
    if (!row.found) continue;
    CComPtr<IUnknown> after;
    ASSERT_EQ(S_OK, convert_->GetSubObject(row.object, &after));
    FILTER_INFO info{};
    ASSERT_EQ(S_OK, CComQIPtr<IBaseFilter>(before)->QueryFilterInfo(&info));
    const bool inGraph = info.pGraph != nullptr;
    if (info.pGraph) info.pGraph->Release();
    EXPECT_EQ(inGraph, after.IsEqualObject(before)) << "a filter the build left out is gone";
    if (row.dialog == zrmmConvert_Dlg_Source) {
      EXPECT_TRUE(inGraph) << "no rebuild";
    }
  }
  // Built again, the graph still converts.
  g_notes.clear();
  HRESULT hr = convert_->StartConvert();
  ASSERT_EQ(S_OK, hr) << ErrorText(hr);
  ASSERT_TRUE(WaitForEnd()) << "watchdog";
  EXPECT_EQ(1, Count(zrmmConvert_Notify_Complete));
  // A number without a dialog shows nothing.
  EXPECT_EQ(S_OK, convert_->ShowDialog(9, Owner()));
}

// A selected processor's pages, through the object and through the item; an item of the full list
// has none. The VP8 decoder stands in for a processor with pages.
TEST_F(ConvertDialogTest, SelectedProcessorPages) {
  const CLSID kVp8Decoder = {0xD2660AC1, 0xC95D, 0x4CCB, {0x84, 0xD7, 0x26, 0x90, 0x89, 0x47, 0xF7, 0x1E}};
  const CLSID kVideoProcessors = {0xE526D606, 0x22E7, 0x494C, {0xB8, 0x1E, 0xAC, 0x0A, 0x94, 0xBF, 0xE6, 0x03}};
  CComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   reinterpret_cast<void**>(&mapper)));
  REGFILTER2 rf{};
  rf.dwVersion = 1;
  rf.dwMerit = MERIT_DO_NOT_USE;
  ASSERT_EQ(S_OK, mapper->RegisterFilter(kVp8Decoder, u"Paged Processor", nullptr, &kVideoProcessors, nullptr, &rf));
  CComPtr<IzrmmProcessors> all, chain;
  ASSERT_EQ(S_OK, convert_->get_VideoProcessors(&all));
  ASSERT_EQ(S_OK, convert_->get_SelectedVideoProcessors(&chain));
  ASSERT_EQ(S_OK, all->Refresh());
  CComPtr<IzrmmProcessor> paged;
  LONG count = 0;
  all->get_Count(&count);
  for (LONG i = 0; i < count && !paged; ++i) {
    CComPtr<IzrmmProcessor> item;
    CComBSTR name;
    if (SUCCEEDED(all->Item(i, &item)) && SUCCEEDED(item->get_FriendlyName(&name)) && name &&
        Narrow(name) == "Paged Processor")
      paged = item;
  }
  ASSERT_TRUE(paged);
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(S_OK, paged->HasDialog(0, &has));
  EXPECT_EQ(VARIANT_FALSE, has) << "not selected";
  EXPECT_TRUE(FAILED(paged->ShowDialog(0, Owner())));
  ASSERT_EQ(S_OK, chain->Add(paged, -1));
  ASSERT_EQ(S_OK, convert_->HasDialog(zrmmConvert_Dlg_SelVideoProcessor, &has));
  EXPECT_EQ(VARIANT_TRUE, has);
  Frame seen;
  CloseNextFrame(&seen);
  EXPECT_EQ(S_OK, convert_->ShowDialog(zrmmConvert_Dlg_SelVideoProcessor, Owner()));
  EXPECT_EQ(1, seen.shown);
  EXPECT_EQ(1, seen.tabs);
  CComPtr<IzrmmProcessor> selected;
  ASSERT_EQ(S_OK, chain->Item(0, &selected));
  CloseNextFrame(&seen);
  EXPECT_EQ(S_OK, selected->ShowDialog(0, Owner()));
  EXPECT_EQ(2, seen.shown);
  // Past the end of the chain: nothing.
  EXPECT_EQ(S_OK, convert_->ShowDialog(zrmmConvert_Dlg_SelVideoProcessor + 1, Owner()));
  EXPECT_EQ(2, seen.shown);
  chain->Remove(0);
  EXPECT_EQ(S_OK, mapper->UnregisterFilter(&kVideoProcessors, nullptr, kVp8Decoder));
}

}  // namespace

namespace {

// ---- the target's tape transport ----

// The conversion's TargetVCRControl acts on its target, here the DV deck stand-in: the device
// type and transport commands reach the deck, the DV tape target's encoder takes the deck's own
// system (PAL at 25 frames a second, NTSC otherwise), and without a target there is no device.
TEST_F(ConvertTest, TargetVcrControlDrivesTheDeckTarget) {
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, convert_->get_TargetVCRControl(&dispatch));
  CComQIPtr<IzrmmVCRControl> vcr(dispatch);
  ASSERT_TRUE(vcr);
  LONG type = -1;
  EXPECT_EQ(S_OK, vcr->get_DeviceType(&type));
  EXPECT_EQ(zrmmVCRControl_DeviceType_NotPresent, type);
  // The same control every time.
  CComPtr<IDispatch> again;
  ASSERT_EQ(S_OK, convert_->get_TargetVCRControl(&again));
  EXPECT_TRUE(again.IsEqualObject(dispatch));
  // The target's DV encoder as it is set: video format, DV format, resolution.
  struct DvSetting {
    int format = 0, dvFormat = 0, resolution = 0;
  };
  auto encoderSetting = [&](DvSetting* s) {
    CComPtr<IUnknown> encoder;
    ASSERT_EQ(S_OK, convert_->GetSubObject(zrmmConvert_Object_TargetVideoCompressor, &encoder));
    CComQIPtr<IDVEnc> dv(encoder);
    ASSERT_TRUE(dv);
    ASSERT_EQ(S_OK, dv->get_IFormatResolution(&s->format, &s->dvFormat, &s->resolution, FALSE, nullptr));
  };

  struct DeckCase {
    LONG signal;
    int system;
  };
  for (const DeckCase& c : {DeckCase{ED_TRANSBASIC_SIGNAL_625_50_SD, DVENCODERVIDEOFORMAT_PAL},
                            DeckCase{ED_TRANSBASIC_SIGNAL_525_60_SD, DVENCODERVIDEOFORMAT_NTSC}}) {
    SCOPED_TRACE(c.system);
    CComPtr<IBaseFilter> deck;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrVirtualTapeDeck, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&deck)));
    CComQIPtr<IZrVirtualTapeDeck> model(deck);
    ASSERT_TRUE(model);
    ASSERT_EQ(S_OK, model->SetTape(ED_MEDIA_DVC, c.signal, ED_DEVTYPE_VCR, 0));
    SetSource(ClipPath("h264aac.mp4"));
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(5));  // DV
    ASSERT_EQ(S_OK, convert_->put_TargetObject(deck));
    EXPECT_EQ(S_OK, vcr->get_DeviceType(&type));
    EXPECT_EQ(zrmmVCRControl_DeviceType_VCR, type);
    // The deck takes no stream: the tape rebuild ran and set the encoder to the deck's system.
    DvSetting set;
    ASSERT_NO_FATAL_FAILURE(encoderSetting(&set));
    EXPECT_EQ(c.system, set.format);
    EXPECT_EQ(DVENCODERFORMAT_DVSD, set.dvFormat);
    EXPECT_EQ(DVENCODERRESOLUTION_720x480, set.resolution);
    // Transport commands move the deck.
    CComQIPtr<IAMExtTransport> transport(deck);
    LONG mode = 0;
    ASSERT_EQ(S_OK, vcr->Play());
    transport->get_Mode(&mode);
    EXPECT_EQ(ED_MODE_PLAY, mode);
    EXPECT_EQ(S_OK, vcr->get_Mode(&mode));
    EXPECT_EQ(zrmmVCRControl_Mode_Play, mode);
    ASSERT_EQ(S_OK, vcr->Stop());
    transport->get_Mode(&mode);
    EXPECT_EQ(ED_MODE_STOP, mode);
    // Released with the target.
    ASSERT_EQ(S_OK, convert_->ResetTarget());
    EXPECT_EQ(S_OK, vcr->get_DeviceType(&type));
    EXPECT_EQ(zrmmVCRControl_DeviceType_NotPresent, type);
  }

  // A camcorder is a tape too, but only a VCR gets its encoder set.
  CComPtr<IBaseFilter> camera;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrVirtualTapeDeck, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&camera)));
  CComQIPtr<IZrVirtualTapeDeck>(camera)->SetTape(ED_MEDIA_DVC, ED_TRANSBASIC_SIGNAL_625_50_SD, ED_DEVTYPE_CAMERA, 0);
  SetSource(ClipPath("h264aac.mp4"));
  ASSERT_EQ(S_OK, convert_->put_TargetObject(camera));
  EXPECT_EQ(S_OK, vcr->get_DeviceType(&type));
  EXPECT_EQ(zrmmVCRControl_DeviceType_Camera, type);
  DvSetting set;
  ASSERT_NO_FATAL_FAILURE(encoderSetting(&set));
  EXPECT_EQ(DVENCODERVIDEOFORMAT_NTSC, set.format);  // its unset default
  convert_->ResetTarget();
}


// DVD folders converted through the library's own DVD source and the platform's DVD decoders.
class DvdConvertTest : public ConvertTest {
 protected:
  // Opens the folder with the own source and hands out the source filter.
  CComPtr<IBaseFilter> OpenDvd(const std::string& folder) {
    EXPECT_EQ(S_OK, convert_->put_UseDVDSource(VARIANT_TRUE));
    SetSource(folder + "/VIDEO_TS.IFO");
    CComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, convert_->GetSubObject(zrmmConvert_Object_SourceFilter, &object));
    CComQIPtr<IBaseFilter> filter(object);
    return filter;
  }
  // Converts to MP4 (H.264 and AAC); true when it completed.
  bool ConvertToMp4(const std::string& out) {
    EXPECT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
    SelectCompressor(true, kH264);
    SelectCompressor(false, kAac);
    SetTarget(out);
    g_notes.clear();
    HRESULT hr = convert_->StartConvert();
    EXPECT_EQ(S_OK, hr) << ErrorInfoText();
    if (hr != S_OK || !WaitForEnd()) return false;
    return Count(zrmmConvert_Notify_Complete) == 1;
  }
  // ffprobe's pictures of the cells from the first packet of the audio stream (by its codec)
  // that follows the first picture in the file: the source holds audio back until video flows,
  // and the conversion starts with its audio.
  static int PicturesFromFirstAudio(const std::string& cells, const std::string& codec) {
    std::istringstream streams(fftest::Run("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" +
                                           cells + "'"));
    int video = -1, audio = -1;
    std::string line;
    while (std::getline(streams, line)) {
      const int index = std::atoi(line.c_str());
      std::string name = line.substr(line.find(',') + 1);
      name = name.substr(0, name.find(','));
      if (name == "mpeg2video") video = index;
      if (name == codec) audio = index;
    }
    double first = -1;
    bool pictures = false;
    for (const fftest::ProbePacket& p : fftest::ProbePackets(cells)) {
      pictures = pictures || p.stream == video;
      if (pictures && p.stream == audio && p.hasPts) {
        first = p.pts;
        break;
      }
    }
    std::istringstream times(fftest::Run("ffprobe -v error -select_streams v:0 -show_entries "
                                         "frame=best_effort_timestamp_time -of csv=p=0 '" + cells + "'"));
    int n = 0;
    while (std::getline(times, line)) n += !line.empty() && std::atof(line.c_str()) >= first - 0.02;
    return n;
  }
  // The frequency of the first audio stream's tone in the middle of the file, by zero crossings.
  static double ToneOf(const std::string& path, double from, double to) {
    std::string raw = path + ".pcm";
    fftest::Run("ffmpeg -nostdin -v error -y -ss " + std::to_string(from) + " -t " + std::to_string(to - from) +
                " -i '" + path + "' -map 0:a:0 -ac 1 -ar 48000 -f s16le '" + raw + "'");
    std::string pcm = fftest::ReadFile(raw);
    size_t n = pcm.size() / 2;
    if (n < 4800) return 0;
    int crossings = 0;
    int16_t last = 0;
    for (size_t i = 0; i < n; ++i) {
      int16_t v = int16_t(uint8_t(pcm[2 * i]) | (uint8_t(pcm[2 * i + 1]) << 8));
      if (i && ((last < 0) != (v < 0))) ++crossings;
      last = v;
    }
    return crossings / 2.0 / (double(n) / 48000);
  }
};

// A disc image converts through the own source as its folder does: the same pictures.
TEST_F(DvdConvertTest, ADiscImageConvertsAsItsFolder) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const std::string iso = dir.file("disc.iso");
  ASSERT_TRUE(dvdtest::MakeDvdImage(folder, iso)) << "genisoimage failed";
  ASSERT_TRUE(OpenDvd(folder));
  ASSERT_TRUE(ConvertToMp4(dir.file("folder.mp4")));
  EXPECT_EQ(S_OK, convert_->ResetSource());
  SetSource(iso);
  ASSERT_TRUE(ConvertToMp4(dir.file("image.mp4")));
  const int pictures = fftest::ProbeFrames(dir.file("folder.mp4"), "v:0");
  EXPECT_GT(pictures, 50);
  EXPECT_EQ(pictures, fftest::ProbeFrames(dir.file("image.mp4"), "v:0"));
  EXPECT_GT(fftest::ProbeFrames(dir.file("image.mp4"), "a:0"), 0);
}

// A title and a chapter range, each with a chosen audio stream of its own tone: the MP4 holds the
// pictures and the duration ffprobe finds in the same cells of the video object file, and the
// chosen stream's tone.
TEST_F(DvdConvertTest, TitleAndChapterRangeConvertWithTheChosenAudio) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeMultiStreamDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg, spumux or dvdauthor failed";
  struct Case {
    const char* label;
    LONG firstChapter;  // chapters from here on are converted
    LONG audio;
    const char* codec;
    double tone;
  } const cases[] = {{"title, MPEG audio", 0, 1, "mp2", 660},
                     {"second chapter, LPCM", 1, 2, "pcm_dvd", 880},
                     {"title, AC-3", 0, 0, "ac3", 440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CComPtr<IBaseFilter> source = OpenDvd(folder);
    ASSERT_TRUE(source);
    CComQIPtr<IzrmmDVDSource> dvd(source);
    ASSERT_TRUE(dvd);
    CComPtr<IzrmmDVDTitle> title;
    ASSERT_EQ(S_OK, dvd->GetTitle(0, &title));
    ASSERT_EQ(S_OK, title->put_SelectedAudioStream(c.audio));
    for (LONG i = 0; i < c.firstChapter; ++i) {
      CComPtr<IzrmmDVDChapter> chapter;
      ASSERT_EQ(S_OK, title->GetChapter(i, &chapter));
      ASSERT_EQ(S_OK, chapter->put_Selected(VARIANT_FALSE));
    }
    const std::string cells = dir.path() + "/cells.mpg", out = dir.path() + "/dvd.mp4";
    dvdtest::WriteSelectedCells(static_cast<CzrmmDVDSourceFilter*>(source.p), folder, cells);
    source.Release();
    ASSERT_TRUE(ConvertToMp4(out)) << ErrorInfoText();
    auto probed = Probe(out);
    EXPECT_EQ("h264", probed["video.codec_name"]);
    EXPECT_EQ("aac", probed["audio.codec_name"]);
    EXPECT_EQ("352", probed["video.width"]);
    EXPECT_EQ("288", probed["video.height"]);
    const int pictures = fftest::ProbeFrames(cells, "v:0");
    EXPECT_EQ(pictures, fftest::ProbeFrames(out, "v:0"));
    EXPECT_NEAR(pictures / 25.0, std::atof(probed["format.duration"].c_str()), 0.1);
    const double seconds = std::atof(probed["format.duration"].c_str());
    EXPECT_NEAR(c.tone, ToneOf(out, 0.1, seconds - 0.1), c.tone * 0.03);
    ASSERT_EQ(S_OK, convert_->ResetSource());
  }
}

// A title whose audio is DTS converts with its pictures and its tone.
TEST_F(DvdConvertTest, DtsAudioConverts) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeDtsDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  CComPtr<IBaseFilter> source = OpenDvd(folder);
  ASSERT_TRUE(source);
  const std::string cells = dir.path() + "/cells.mpg", out = dir.path() + "/dts.mp4";
  dvdtest::WriteSelectedCells(static_cast<CzrmmDVDSourceFilter*>(source.p), folder, cells);
  source.Release();
  ASSERT_TRUE(ConvertToMp4(out)) << ErrorInfoText();
  auto probed = Probe(out);
  EXPECT_EQ("h264", probed["video.codec_name"]);
  EXPECT_EQ("aac", probed["audio.codec_name"]);
  EXPECT_NEAR(PicturesFromFirstAudio(cells, "dts"), fftest::ProbeFrames(out, "v:0"), 1);
  const double seconds = std::atof(probed["format.duration"].c_str());
  EXPECT_NEAR(500, ToneOf(out, 0.1, seconds - 0.1), 15);
}

// The sound of a title and of a chapter range runs from the range's first picture to the end of
// the chosen stream, sample for sample, and every picture of the range is converted: the audio
// packets that start a little before the first picture are kept (what comes before it is left
// out), and the first frame of a packet that starts within a frame gets the packet's time. PCM in
// Matroska, against ffprobe's decode of the same cells.
TEST_F(DvdConvertTest, TheSoundRunsFromTheFirstPictureToTheEndOfTheStream) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeMultiStreamDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg, spumux or dvdauthor failed";
  struct Case {
    const char* label;
    LONG firstChapter;
    LONG audio;
    const char* codec;
  } const cases[] = {{"title, MPEG audio", 0, 1, "mp2"},
                     {"second chapter, AC-3", 1, 0, "ac3"},
                     {"second chapter, MPEG audio", 1, 1, "mp2"}};
  // The earliest time of a stream's decoded frames.
  auto first = [](const std::string& path, const std::string& stream) {
    std::istringstream times(fftest::Run("ffprobe -v error -select_streams " + stream +
                                         " -show_entries frame=best_effort_timestamp_time -of csv=p=0 '" + path + "'"));
    double t = 1e9;
    for (std::string line; std::getline(times, line);)
      if (!line.empty() && line[0] != 'N') t = std::min(t, std::atof(line.c_str()));
    return t;
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CComPtr<IBaseFilter> source = OpenDvd(folder);
    ASSERT_TRUE(source);
    CComQIPtr<IzrmmDVDSource> dvd(source);
    CComPtr<IzrmmDVDTitle> title;
    ASSERT_EQ(S_OK, dvd->GetTitle(0, &title));
    ASSERT_EQ(S_OK, title->put_SelectedAudioStream(c.audio));
    for (LONG i = 0; i < c.firstChapter; ++i) {
      CComPtr<IzrmmDVDChapter> chapter;
      ASSERT_EQ(S_OK, title->GetChapter(i, &chapter));
      ASSERT_EQ(S_OK, chapter->put_Selected(VARIANT_FALSE));
    }
    const std::string cells = dir.file("cells" + std::to_string(++n) + ".mpg");
    const std::string out = dir.file("sound" + std::to_string(n) + ".mkv");
    dvdtest::WriteSelectedCells(static_cast<CzrmmDVDSourceFilter*>(source.p), folder, cells);
    source.Release();
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_MKV));
    SelectCompressor(true, kH264);
    SelectCompressor(false, kPcmAcm);
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete)) << ErrorInfoText();
    ASSERT_EQ(S_OK, convert_->ResetSource());
    // The chosen stream's samples from the first picture to the end of its last frame.
    std::string stream;
    std::istringstream streams(fftest::Run("ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 '" +
                                           cells + "'"));
    for (std::string line; std::getline(streams, line);)
      if (line.find(std::string(",") + c.codec) != std::string::npos) stream = line.substr(0, line.find(','));
    ASSERT_FALSE(stream.empty());
    double end = 0;
    std::istringstream frames(fftest::Run("ffprobe -v error -select_streams " + stream +
                                          " -show_entries frame=best_effort_timestamp_time,nb_samples -of csv=p=0 '" +
                                          cells + "'"));
    for (std::string line; std::getline(frames, line);)
      if (!line.empty() && line[0] != 'N' && line.find(',') != std::string::npos)
        end = std::max(end, std::atof(line.c_str()) + std::atof(line.c_str() + line.find(',') + 1) / 48000);
    const long samples = std::lround((end - first(cells, "v:0")) * 48000);
    EXPECT_EQ(fftest::ProbeFrames(cells, "v:0"), fftest::ProbeFrames(out, "v:0"));
    EXPECT_NEAR(samples, fftest::ProbeAudioSamples(out), 48);
  }
}

// The chosen subpicture stream is mixed into the converted pictures: the subtitle's white box is
// there while it is due and nowhere else.
TEST_F(DvdConvertTest, ChosenSubpicturesShowInTheConvertedPicture) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeSubtitledDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg, spumux or dvdauthor failed";
  CComPtr<IBaseFilter> source = OpenDvd(folder);
  ASSERT_TRUE(source);
  CComQIPtr<IzrmmDVDSource> dvd(source);
  CComPtr<IzrmmDVDTitle> title;
  ASSERT_EQ(S_OK, dvd->GetTitle(0, &title));
  ASSERT_EQ(S_OK, title->put_SelectedSubpictureStream(0));
  const std::string cells = dir.path() + "/cells.mpg";
  dvdtest::WriteSelectedCells(static_cast<CzrmmDVDSourceFilter*>(source.p), folder, cells);
  source.Release();
  // The output starts with the audio: its times are the title's less the pictures before it.
  const double skipped = (fftest::ProbeFrames(cells, "v:0") - PicturesFromFirstAudio(cells, "ac3")) / 25.0;
  const std::string out = dir.path() + "/sub.mp4";
  ASSERT_TRUE(ConvertToMp4(out)) << ErrorInfoText();
  // Luma planes of the output's pictures in order, with their times.
  const std::string raw = dir.path() + "/sub.gray";
  fftest::Run("ffmpeg -nostdin -v error -y -i '" + out + "' -vf format=gray -f rawvideo '" + raw + "'");
  std::istringstream times(fftest::Run("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
                                       "-of csv=p=0 '" + out + "'"));
  const std::string luma = fftest::ReadFile(raw);
  const size_t frameBytes = 352 * 288;
  ASSERT_GT(luma.size(), 0u);
  ASSERT_EQ(0u, luma.size() % frameBytes);
  int withBox = 0;
  std::string line;
  for (size_t f = 0; f < luma.size() / frameBytes && std::getline(times, line); ++f) {
    const double t = std::atof(line.c_str()) + skipped;
    const unsigned char* y = reinterpret_cast<const unsigned char*>(luma.data()) + f * frameBytes;
    int lit = 0, litOutside = 0;
    for (int row = 0; row < 288; ++row)
      for (int x = 0; x < 352; ++x) {
        const bool box = x >= dvdtest::kBoxX && x < dvdtest::kBoxX + dvdtest::kBoxWidth && row >= dvdtest::kBoxY &&
                         row < dvdtest::kBoxY + dvdtest::kBoxHeight;
        const bool near = x >= dvdtest::kBoxX - 4 && x < dvdtest::kBoxX + dvdtest::kBoxWidth + 4 &&
                          row >= dvdtest::kBoxY - 4 && row < dvdtest::kBoxY + dvdtest::kBoxHeight + 4;
        const bool bright = y[row * 352 + x] > 128;
        lit += box && bright;
        litOutside += !near && bright;
      }
    EXPECT_EQ(0, litOutside) << t;
    if (t < dvdtest::kBoxFrom - 0.05 || t > dvdtest::kBoxTo + 0.05) {
      EXPECT_EQ(0, lit) << t;
    }
    if (t > dvdtest::kBoxFrom + 0.5 && t < dvdtest::kBoxTo - 0.05) {
      EXPECT_GT(lit, dvdtest::kBoxWidth * dvdtest::kBoxHeight * 9 / 10) << t;
    }
    withBox += lit > 0;
  }
  EXPECT_GT(withBox, 35);
}

// One-title folders (720x576, 1.2 s) through the navigator (the default) and the library's own
// DVD source.
class DvdTitleConvertTest : public DvdConvertTest {
 protected:
  // Converts `folder` on the default path to an H.264 + AAC MP4 at `out` and expects the end that
  // a disc which reaches no title has: an error abort with VFW_E_DVD_INVALIDDOMAIN, never Complete.
  void ExpectNoTitleReached(const std::string& folder, const std::string& out) {
    ASSERT_EQ(S_OK, convert_->put_UseDVDSource(VARIANT_FALSE));
    SetSource(folder + "/VIDEO_TS.IFO");
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
    SelectCompressor(true, kH264);
    SelectCompressor(false, kAac);
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(1, Count(zrmmConvert_Notify_ErrorAbort));
    EXPECT_EQ(0, Count(zrmmConvert_Notify_Complete));
    LONG error = 0;
    EXPECT_EQ(S_OK, convert_->get_ConvertError(&error));
    EXPECT_EQ(VFW_E_DVD_INVALIDDOMAIN, HRESULT(error));
    EXPECT_EQ(S_OK, convert_->ResetSource());
  }

  // Converts `folder`'s title with the path chosen by `own` into `out`: `format` with the video
  // and audio compressors given; true when it completed.
  // With a `width` x `height`, the resize processor fits the pictures into that size.
  bool Convert(const std::string& folder, VARIANT_BOOL own, LONG format, const char16_t* video,
               const char16_t* audio, const std::string& out, int width = 0, int height = 0) {
    EXPECT_EQ(S_OK, convert_->put_UseDVDSource(own));
    SetSource(folder + "/VIDEO_TS.IFO");
    EXPECT_EQ(S_OK, convert_->put_TargetFormat(format));
    SelectCompressor(true, video);
    SelectCompressor(false, audio);
    if (width) Resize(width, height, true);
    SetTarget(out);
    g_notes.clear();
    HRESULT hr = convert_->StartConvert();
    EXPECT_EQ(S_OK, hr) << ErrorInfoText();
    const bool ended = hr == S_OK && WaitForEnd();
    const bool done = ended && Count(zrmmConvert_Notify_Complete) == 1;
    if (hr == S_OK && !done) ADD_FAILURE() << (ended ? "ended" : "watchdog ran out") << " without Complete:\n" << NotesText();
    EXPECT_EQ(S_OK, convert_->ResetSource());
    return done;
  }
};

// The whole title is converted, up to its last picture, on either path: every picture ffmpeg
// decodes from the title's video object. A 4:3 title stays 4:3.
TEST_F(DvdTitleConvertTest, EveryPictureOfTheTitleIsConverted) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeTitleDvdFolder(dir.path(), "whole", "4:3");
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const std::string vob = folder + "/VTS_01_1.VOB";
  const int all = fftest::ProbeFrames(vob, "v:0");
  ASSERT_EQ(30, all);
  for (VARIANT_BOOL own : {VARIANT_FALSE, VARIANT_TRUE}) {
    SCOPED_TRACE(own ? "own source" : "navigator");
    const std::string out = dir.file(own ? "own.mp4" : "nav.mp4");
    ASSERT_TRUE(Convert(folder, own, zrmmConvert_TargetFormat_ISO, kH264, kAac, out)) << ErrorInfoText();
    EXPECT_NEAR(all, fftest::ProbeFrames(out, "v:0"), own ? 0 : 1);
    EXPECT_EQ("4:3", DisplayAspectOf(out));
  }
}

// Through the navigator a subtitle stream shows only when the disc or the user turns it on: one
// the disc leaves switched off is not mixed into the pictures.
TEST_F(DvdTitleConvertTest, SubtitlesShowOnlyWhenTurnedOn) {
  zrtest::TempDir dir;
  const std::string hidden = dvdtest::MakeTitleDvdFolder(dir.path(), "hidden", "4:3", dvdtest::Subtitle::Hidden);
  const std::string shown = dvdtest::MakeTitleDvdFolder(dir.path(), "shown", "4:3", dvdtest::Subtitle::Shown);
  ASSERT_FALSE(hidden.empty() || shown.empty()) << "ffmpeg, spumux or dvdauthor failed";
  // Mean luma difference in the box of picture 15 (0.6 s, within the subtitle's time) between the
  // output and ffmpeg's decode of the title.
  auto boxDifference = [&](const std::string& out, const std::string& folder) {
    auto luma = [&](const std::string& path) {
      const std::string raw = path + ".y";
      fftest::Run("ffmpeg -nostdin -v error -y -i '" + path + "' -map 0:v:0 -vf 'select=eq(n\\,15),format=gray' "
                  "-frames:v 1 -f rawvideo '" + raw + "'");
      return fftest::ReadFile(raw);
    };
    const std::string a = luma(out), b = luma(folder + "/VTS_01_1.VOB");
    if (a.size() != 720u * 576 || b.size() != a.size()) return -1.0;
    double sum = 0;
    for (int y = dvdtest::kBoxY; y < dvdtest::kBoxY + dvdtest::kBoxHeight; ++y)
      for (int x = dvdtest::kBoxX; x < dvdtest::kBoxX + dvdtest::kBoxWidth; ++x)
        sum += std::abs(int(uint8_t(a[size_t(y) * 720 + x])) - int(uint8_t(b[size_t(y) * 720 + x])));
    return sum / (dvdtest::kBoxWidth * dvdtest::kBoxHeight);
  };
  const struct {
    const char* label;
    const std::string& folder;
    bool userOn;
    bool box;
  } cases[] = {{"switched off by the disc", hidden, false, false},
               {"turned on by the disc", shown, false, true},
               {"switched off by the disc, turned on by the user", hidden, true, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(S_OK, convert_->put_UseDVDSource(VARIANT_FALSE));
    SetSource(c.folder + "/VIDEO_TS.IFO");
    if (c.userOn) {
      CComPtr<IDispatch> disp;
      ASSERT_EQ(S_OK, convert_->get_DVDControl(&disp));
      CComQIPtr<IzrmmDVDControl> control(disp);
      ASSERT_TRUE(control);
      ASSERT_EQ(S_OK, control->put_SubpictureOn(VARIANT_TRUE));
    }
    ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
    SelectCompressor(true, kH264);
    SelectCompressor(false, kAac);
    const std::string out = dir.file("sub" + std::to_string(++n) + ".mp4");
    SetTarget(out);
    g_notes.clear();
    ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
    ASSERT_TRUE(WaitForEnd());
    ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete)) << ErrorInfoText();
    EXPECT_EQ(S_OK, convert_->ResetSource());
    const double difference = boxDifference(out, c.folder);
    ASSERT_GE(difference, 0);
    if (c.box) EXPECT_GT(difference, 40);
    else EXPECT_LT(difference, 8);
  }
}

// A 16:9 title's display aspect reaches every target that can hold it: MP4 and Matroska (H.264)
// and MPEG-2 program streams. MP4 on either path; the others share the encoders and the
// multiplexer behind the decoder, one path each. The title's program stream as a plain source
// keeps it as well. Fitted into 640 x 360 (either path) it fills that size.
TEST_F(DvdTitleConvertTest, TheDisplayAspectIsKept) {
  zrtest::TempDir dir;
  const struct {
    const char* label;
    LONG format;
    const char16_t* video;
    const char16_t* audio;
    const char* extension;
    VARIANT_BOOL own;
    int width = 0, height = 0;
  } targets[] = {{"MP4", zrmmConvert_TargetFormat_ISO, kH264, kAac, ".mp4", VARIANT_FALSE},
                 {"MP4", zrmmConvert_TargetFormat_ISO, kH264, kAac, ".mp4", VARIANT_TRUE},
                 {"Matroska", zrmmConvert_TargetFormat_MKV, kH264, kAac, ".mkv", VARIANT_FALSE},
                 {"MPEG-2 PS", zrmmConvert_TargetFormat_MPEG2_PROGRAM, kMpeg2, kMp3Acm, ".mpg", VARIANT_TRUE},
                 {"MP4 640x360", zrmmConvert_TargetFormat_ISO, kH264, kAac, ".mp4", VARIANT_FALSE, 640, 360},
                 {"MP4 640x360", zrmmConvert_TargetFormat_ISO, kH264, kAac, ".mp4", VARIANT_TRUE, 640, 360}};
  const std::string folder = dvdtest::MakeTitleDvdFolder(dir.path(), "wide", "16:9");
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  ASSERT_EQ("16:9", DisplayAspectOf(folder + "/VTS_01_1.VOB"));
  // The title's program stream as a plain file keeps it too.
  SetSource(dir.file("wide.mpg"));
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  const std::string plainOut = dir.file("plain.mp4");
  SetTarget(plainOut);
  g_notes.clear();
  ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete)) << ErrorInfoText();
  EXPECT_EQ("16:9", DisplayAspectOf(plainOut));
  EXPECT_EQ(S_OK, convert_->ResetSource());
  int n = 0;
  for (const auto& t : targets) {
    SCOPED_TRACE(std::string(t.label) + (t.own ? " own source" : " navigator"));
    const std::string out = dir.file("out" + std::to_string(++n) + t.extension);
    ASSERT_TRUE(Convert(folder, t.own, t.format, t.video, t.audio, out, t.width, t.height)) << ErrorInfoText();
    EXPECT_EQ("16:9", DisplayAspectOf(out));
    if (t.width) EXPECT_EQ("640:360:0:0", fftest::ActivePicture(out));
  }
}

// The navigator reads ahead of the streams: a client whose loop is busy until the navigator has
// left the title (stopped at the disc's end) still gets the title converted and Complete, not an
// error that no title played.
TEST_F(DvdTitleConvertTest, ATitleLeftBeforeItsEventsAreHandledCompletes) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeTitleDvdFolder(dir.path(), "late", "4:3");
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  ASSERT_EQ(S_OK, convert_->put_UseDVDSource(VARIANT_FALSE));
  SetSource(folder + "/VIDEO_TS.IFO");
  ASSERT_EQ(S_OK, convert_->put_TargetFormat(zrmmConvert_TargetFormat_ISO));
  SelectCompressor(true, kH264);
  SelectCompressor(false, kAac);
  const std::string out = dir.file("late.mp4");
  SetTarget(out);
  g_notes.clear();
  ASSERT_EQ(S_OK, convert_->StartConvert()) << ErrorInfoText();
  CComPtr<IDispatch> disp;
  ASSERT_EQ(S_OK, convert_->get_DVDControl(&disp));
  CComQIPtr<IzrmmDVDControl> control(disp);
  ASSERT_TRUE(control);
  // No message is handled until the navigator is at the disc's stop.
  const auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  LONG domain = 0;
  while ((control->get_CurrentDomain(&domain), domain != 5) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(5, domain);
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(1, Count(zrmmConvert_Notify_Complete)) << NotesText();
  EXPECT_EQ(S_OK, convert_->ResetSource());
  EXPECT_NEAR(30, fftest::ProbeFrames(out, "v:0"), 1);
}

// The same object converts a title to an MPEG-2 program stream and then to MP4, the client
// choosing the format before its compressors (the build that fails in between is no reason to
// refuse the start once the set-up is complete).
TEST_F(DvdTitleConvertTest, OneObjectConvertsToProgramStreamThenMp4) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeTitleDvdFolder(dir.path(), "again", "4:3");
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const struct {
    LONG format;
    const char16_t* video;
    const char16_t* audio;
    const char* out;
    const char* videoCodec;
    const char* audioCodec;
  } steps[] = {{zrmmConvert_TargetFormat_MPEG2_PROGRAM, kMpeg2, kMp3Acm, "first.mpg", "mpeg2video", "mp3"},
               {zrmmConvert_TargetFormat_ISO, kH264, kAac, "second.mp4", "h264", "aac"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.out);
    const std::string out = dir.file(s.out);
    ASSERT_TRUE(Convert(folder, VARIANT_FALSE, s.format, s.video, s.audio, out)) << ErrorInfoText();
    auto probed = Probe(out);
    EXPECT_EQ(s.videoCodec, probed["video.codec_name"]);
    EXPECT_EQ(s.audioCodec, probed["audio.codec_name"]);
    EXPECT_NEAR(30, fftest::ProbeFrames(out, "v:0"), 1);
  }
}

// A disc with a button menu, converted on the default path (the navigator): the menu is walked
// through by its button, and the target holds the title alone, its video and its audio as long as
// the title within a frame, though the title calls the menu again at its end.
TEST_F(DvdTitleConvertTest, AMenuDiscGivesTheTitleAlone) {
  zrtest::TempDir dir;
  const double seconds = 3.0;
  const std::string folder = dvdtest::MakeButtonMenuDvdFolder(dir.path(), seconds);
  ASSERT_FALSE(folder.empty()) << "ffmpeg, spumux or dvdauthor failed";
  const std::string out = dir.file("menu.mp4");
  ASSERT_TRUE(Convert(folder, VARIANT_FALSE, zrmmConvert_TargetFormat_ISO, kH264, kAac, out)) << ErrorInfoText();
  auto duration = [&](const char* stream) {
    return std::atof(fftest::Run("ffprobe -v error -select_streams " + std::string(stream) +
                                 " -show_entries stream=duration -of csv=p=0 '" + out + "'").c_str());
  };
  EXPECT_EQ(int(seconds * 25), fftest::ProbeFrames(out, "v:0"));
  EXPECT_NEAR(seconds, duration("v:0"), 0.04);
  EXPECT_NEAR(seconds, duration("a:0"), 0.04);
  // Only the title's tone: no silence of the menu, no second pass of the title.
  EXPECT_NEAR(440, ToneOf(out, 0.1, seconds - 0.1), 15);
}

// Menus whose only buttons lead to each other: the conversion on the default path ends with an
// error that says so once it has pressed more buttons than the disc's two menus can take, rather
// than pressing on for ever; nothing completes.
TEST_F(DvdTitleConvertTest, MenusThatLeadOnlyToEachOtherEndWithAnError) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeMenuCircleDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg, spumux or dvdauthor failed";
  ExpectNoTitleReached(folder, dir.file("menus.mp4"));
}

// A disc whose first play enters a menu that plays and stops the disc (its jump to the title made
// an exit, in both copies): no title plays, and the conversion ends with an error saying so, not
// complete with an empty target.
TEST_F(DvdTitleConvertTest, ADiscThatStopsBeforeAnyTitleEndsWithAnError) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeTitleMenuDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const std::string vmg = zrtest::ReadFileBytes(folder + "/VIDEO_TS.IFO");
  const size_t jump = vmg.find(std::string("\x30\x02\x00\x00\x00\x01\x00\x00", 8));  // JumpTT 1
  ASSERT_NE(std::string::npos, jump);
  for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP"})
    ASSERT_TRUE(dvdtest::PatchFile(folder + "/" + name, long(jump), std::string("\x30\x01\x00\x00\x00\x00\x00\x00", 8)));
  ExpectNoTitleReached(folder, dir.file("nothing.mp4"));
}

// Titles that play in a circle: the conversion ends where the first title comes again, as at the
// end of a disc: both titles whole, up to the last picture of the second, and nothing of the
// first title's second pass.
TEST_F(DvdTitleConvertTest, ATitleComingAgainEndsTheConversionWithAllBefore) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeCircleDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const std::string out = dir.file("circle.mp4");
  ASSERT_TRUE(Convert(folder, VARIANT_FALSE, zrmmConvert_TargetFormat_ISO, kH264, kAac, out)) << ErrorInfoText();
  EXPECT_EQ(60, fftest::ProbeFrames(out, "v:0"));
  const double seconds = std::atof(Probe(out)["format.duration"].c_str());
  EXPECT_NEAR(2.4, seconds, 0.05);
  EXPECT_NEAR(440, ToneOf(out, 0.1, 1.1), 15);
  EXPECT_NEAR(880, ToneOf(out, 1.3, seconds - 0.1), 25);
}

}  // namespace
