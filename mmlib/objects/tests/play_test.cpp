// The playback object as a client drives it: created by ProgID and called by name through
// IDispatch as a script would, given clips made by the ffmpeg program, and watched through its
// notifications on a window of the test. Time is the manual clock: a helper thread moves it on
// whenever the test's thread waits, so every wait of the object and of the graph ends in manual
// time. Stills are compared with ffmpeg's own pictures of the clip.
#include <gtest/gtest.h>
#include <evcode.h>
#include <vfwmsgs.h>
#include <zr_videosurface.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio_out_alsa.h"
#include "dvd_disc.h"
#include "dvd_test_filters.h"
#include "ff_support.h"
#include "modal_driver.h"
#include "object_test_modules.h"
#include "object_test_probe.h"
#include "object_test_text.h"
#include "object_test_ticker.h"
#include "graph/graph_builder.h"
#include "objects/dvd_control.h"
#include "objects/media_object_helpers.h"
#include "objects/play.h"
#include "objects/play_interfaces.h"
#include "server/error_text.h"
#include "system_objects.h"
#include "win32/sync.h"
#include "zr_test.h"
#include "zr_ui.h"

namespace {

constexpr UINT kNotifyMessage = WM_APP + 23;

using objtest::ErrorInfoText;
using objtest::Narrow;
using objtest::Wide;

// ---- the client window ----

struct Note {
  LONG code = 0;
  LPARAM value = 0;
  zrmmMediaEvent event{};  // MediaEvent: the record, copied while it is valid
  std::string error;       // Error: the error information's text
};

std::vector<Note> g_notes;

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kNotifyMessage) return DefWindowProcW(hwnd, msg, wParam, lParam);
  Note n;
  n.code = LONG(wParam);
  n.value = lParam;
  if (n.code == zrmmPlay_Notify_MediaEvent) n.event = *reinterpret_cast<zrmmMediaEvent*>(lParam);
  if (n.code == zrmmPlay_Notify_Error) {
    n.error = ErrorInfoText();
  }
  g_notes.push_back(n);
  return 0;
}

using objtest::Ticker;

// A VARIANT of the kinds the tests pass.
CComVariant Str(const std::string& s) { return CComVariant(Wide(s).c_str()); }

struct Clip {
  const char* name;
  const char* codecs;
  bool video, audio;
  double seconds;
};
const Clip kClips[] = {
    {"h264aac.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 5 -c:a aac -b:a 64k -shortest", true, true, 2},
    {"mpeg2.mpg", "-c:v mpeg2video -c:a mp2 -f vob -shortest", true, true, 2},
    {"vp8vorbis.webm", "-c:v libvpx -c:a libvorbis -shortest", true, true, 2},
    {"tone.mp3", "-c:a libmp3lame -b:a 64k", false, true, 2},
    {"tone.wav", "-c:a pcm_s16le", false, true, 2},
    {"xvid.avi", "-c:v mpeg4 -vtag XVID -c:a pcm_s16le -shortest", true, true, 2},
};

class PlayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_.Start({ZRMM17_PATH, ZMMKVDMX_PATH, ZDECVP8_PATH, ZDECVORBIS_PATH});
    if (HasFatalFailure()) return;
    dir_ = new zrtest::TempDir;
    for (const Clip& c : kClips)
      ASSERT_TRUE(fftest::MakeClip(dir_->file(c.name), c.codecs, c.video, c.audio, c.seconds)) << c.name;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ClientProc;
    wc.lpszClassName = u"PlayTestClient";
    RegisterClassW(&wc);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(zr::ui::Initialize());
    wc.lpfnWndProc = zrtest::ModalDriverProc;
    wc.lpszClassName = u"PlayTestOwner";
    RegisterClassW(&wc);
  }

  static void TearDownTestSuite() {
    zr::ui::Shutdown();
    delete dir_;
    dir_ = nullptr;
    runtime_.Stop();
  }

  void SetUp() override {
    g_notes.clear();
    window_ = CreateWindowW(u"PlayTestClient", u"client", WS_OVERLAPPEDWINDOW, 0, 0, 160, 120, nullptr, nullptr,
                            nullptr, nullptr);
    ASSERT_NE(nullptr, window_);
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"ZRMM.zrmmPlay", &clsid));
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                     reinterpret_cast<void**>(&disp_.p)));
    ASSERT_EQ(S_OK, disp_->QueryInterface(__uuidof(IzrmmPlay), reinterpret_cast<void**>(&play_)));
    Call(u"SetNotifyWindow", {CComVariant(LONG(reinterpret_cast<intptr_t>(window_))), CComVariant(LONG(kNotifyMessage))});
    Put(u"VideoWindowFrame", CComVariant(LONG(reinterpret_cast<intptr_t>(window_))));
    ticker_ = std::make_unique<Ticker>(clock_, GetCurrentThreadId());
  }

  void TearDown() override {
    if (play_) play_->Release();
    play_ = nullptr;
    disp_.Release();
    Pump();
    ticker_.reset();
    if (window_) DestroyWindow(window_);
  }

  // ---- the script's calls ----
  CComVariant Get(const char16_t* name, HRESULT expect = S_OK) {
    CComVariant v;
    EXPECT_EQ(expect, disp_.GetPropertyByName(name, &v)) << Narrow(name);
    return v;
  }
  LONG GetLong(const char16_t* name) {
    CComVariant v = Get(name);
    v.ChangeType(VT_I4);
    return v.lVal;
  }
  double GetDouble(const char16_t* name) {
    CComVariant v = Get(name);
    v.ChangeType(VT_R8);
    return v.dblVal;
  }
  HRESULT Put(const char16_t* name, CComVariant v) { return disp_.PutPropertyByName(name, &v); }
  HRESULT Call(const char16_t* name, std::vector<CComVariant> args = {}, CComVariant* result = nullptr) {
    return disp_.InvokeN(name, args.data(), int(args.size()), result);
  }
  std::string ClipPath(const char* name) { return dir_->file(name); }
  // Opens a clip with auto start off: S_OK and state Stopped expected by the caller.
  HRESULT Open(const std::string& path) {
    EXPECT_EQ(S_OK, Put(u"AutoStart", CComVariant(false)));
    return Put(u"sourcefile", Str(path));
  }

  static void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Runs the message loop until the condition holds; false after the hang guard.
  bool RunUntil(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    while (std::chrono::steady_clock::now() < deadline) {
      Pump();
      if (done()) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return false;
  }
  static int CountState(LONG from, LONG to) {
    int n = 0;
    for (const Note& note : g_notes)
      n += note.code == zrmmPlay_Notify_StateChanged && note.value == LPARAM((from << 16) | to);
    return n;
  }
  static int CountEvent(LONG code) {
    int n = 0;
    for (const Note& note : g_notes) n += note.code == zrmmPlay_Notify_MediaEvent && note.event.lEventCode == code;
    return n;
  }
  static int Count(LONG code) {
    int n = 0;
    for (const Note& note : g_notes) n += note.code == code;
    return n;
  }
  void DvdRateChange(bool ownSource);
  void DvdSeekWithinPictures(bool ownSource, bool ntsc);
  bool WaitStopped() {
    return RunUntil([&] { return play_->get_State(&state_) == S_OK && state_ == zrmmPlay_State_Stopped; });
  }

  static objtest::SuiteRuntime runtime_;
  static zrtest::TempDir* dir_;
  zrtest::EnvVarScope silent_{"ZR_AUDIO_SILENT", "1"};
  zrtest::ManualClockScope clock_;
  std::unique_ptr<Ticker> ticker_;
  HWND window_ = nullptr;
  CComDispatchDriver disp_;
  IzrmmPlay* play_ = nullptr;
  LONG state_ = -1;
};

objtest::SuiteRuntime PlayTest::runtime_;
zrtest::TempDir* PlayTest::dir_ = nullptr;

// ---- a new object ----

TEST_F(PlayTest, NewObjectDefaultsAndTypeLibrary) {
  struct Value {
    const char16_t* name;
    LONG value;
  } values[] = {{u"State", 0},          {u"SourceType", 0},       {u"Volume", -600},    {u"Balance", 0},
                {u"Mute", 0},           {u"AutoStart", -1},       {u"AutoRewind", -1},  {u"PlayCount", 1},
                {u"CloseCaptioning", -1}, {u"StillTap", 1},       {u"AllowedStreams", -1}, {u"VideoWindowSizeMode", 0},
                {u"RenderedStreams", 0}};
  for (const Value& v : values) EXPECT_EQ(v.value, GetLong(v.name)) << Narrow(v.name);
  EXPECT_EQ(0.0, GetDouble(u"SelectionStart"));
  // The names a script uses map to the object's identifiers.
  struct Id {
    const char16_t* name;
    DISPID id;
  } ids[] = {{u"sourcefile", 1}, {u"SetNotifyWindow", 0x16}, {u"AutoSize", 0x3b}, {u"GetStillDIB", 0x40},
             {u"sourcestream", 0x4f}, {u"UseDVDSource", 0x5c}, {u"GetPreferredFilter", 0x5e}};
  for (const Id& i : ids) {
    DISPID got = 0;
    EXPECT_EQ(S_OK, disp_.GetIDOfName(i.name, &got)) << Narrow(i.name);
    EXPECT_EQ(i.id, got) << Narrow(i.name);
  }
  CComQIPtr<ISupportErrorInfo> support(play_);
  ASSERT_TRUE(support);
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(__uuidof(IzrmmPlay7)));
  EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(__uuidof(IzrmmPlay8)));
  // The graph is there from the start, and the empty one is a sub-object.
  CComVariant graph;
  EXPECT_EQ(S_OK, Call(u"GetSubObject", {CComVariant(LONG(0))}, &graph));
  EXPECT_EQ(VT_UNKNOWN, graph.vt);
  // Range checks of the setters, and a still without a graph.
  EXPECT_EQ(E_INVALIDARG, play_->put_Balance(10001));
  EXPECT_EQ(E_INVALIDARG, play_->put_Volume(1));
  EXPECT_EQ(E_INVALIDARG, play_->put_StillTap(2));
  EXPECT_EQ(E_INVALIDARG, play_->put_VideoWindowSizeMode(zrmmSizeMode(6)));
  LONG dib = 0;
  EXPECT_EQ(VFW_E_WRONG_STATE, play_->GetStillDIB(10, &dib));
  VARIANT_BOOL has = 0;
  EXPECT_EQ(S_OK, play_->HasDialog(zrmmPlay_Dlg_AudioProcessors, &has));
  EXPECT_EQ(VARIANT_TRUE, has);
  EXPECT_EQ(S_OK, play_->HasDialog(300, &has));
  EXPECT_EQ(VARIANT_FALSE, has);
  // An empty name: kind File, no name, E_FAIL.
  EXPECT_EQ(E_FAIL, Put(u"sourcefile", CComVariant(u"")));
  EXPECT_EQ(zrmmPlay_Source_File, GetLong(u"SourceType"));
  EXPECT_EQ(VT_BSTR, Get(u"sourcefile").vt);
  // An array of another element type is refused before anything changes.
  VARIANT ints;
  VariantInit(&ints);
  ints.vt = VT_ARRAY | VT_I4;
  ints.parray = nullptr;
  EXPECT_EQ(E_INVALIDARG, play_->put_SourceArray(ints));
  EXPECT_EQ(zrmmPlay_Source_File, GetLong(u"SourceType"));
}

// ---- every clip plays through, with the notifications in order ----

class PlayClipTest : public PlayTest, public ::testing::WithParamInterface<Clip> {};

TEST_P(PlayClipTest, BuildsPlaysToTheEndAndRewinds) {
  const Clip& c = GetParam();
  g_notes.clear();
  ASSERT_EQ(S_OK, Open(ClipPath(c.name)));
  EXPECT_EQ(zrmmPlay_State_Stopped, GetLong(u"State"));
  // The build: StateChanged 0 to 1, the tracking reports, MediaEvent 768 last.
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(1, CountState(0, 1));
  EXPECT_EQ(1, CountEvent(zrmmEC_BUILT));
  EXPECT_EQ(zrmmPlay_Notify_MediaEvent, g_notes.back().code);
  EXPECT_EQ(zrmmEC_BUILT, g_notes.back().event.lEventCode);
  LONG streams = GetLong(u"RenderedStreams");
  EXPECT_EQ(c.video, (streams & zrmmPlay_Stream_Video) != 0) << streams;
  EXPECT_EQ(c.audio, (streams & zrmmPlay_Stream_Audio) != 0) << streams;
  EXPECT_NEAR(c.seconds, GetDouble(u"Duration"), 0.15);
  EXPECT_NEAR(c.seconds, GetDouble(u"SelectionEnd"), 0.15);

  g_notes.clear();
  ASSERT_EQ(S_OK, Call(u"Run"));
  EXPECT_EQ(zrmmPlay_State_Running, GetLong(u"State"));
  EXPECT_EQ(1, CountState(1, 3));
  ASSERT_TRUE(WaitStopped()) << "watchdog";
  EXPECT_EQ(1, CountEvent(EC_COMPLETE));
  EXPECT_EQ(1, CountState(3, 1));
  EXPECT_EQ(0, Count(zrmmPlay_Notify_Error));
  // The tracking reports grow while playing, within the clip; the stop's rewind report comes
  // last, before its StateChanged. (How many come during play depends on how the position timer
  // falls against the clip's few seconds: on a loaded machine none may.)
  std::vector<LONG> tracking;
  for (const Note& n : g_notes) {
    if (n.code == zrmmPlay_Notify_StateChanged && n.value == 0x00030001) break;
    if (n.code == zrmmPlay_Notify_TrackingPositionChanged) tracking.push_back(LONG(n.value));
  }
  ASSERT_GE(tracking.size(), 2u);
  tracking.pop_back();
  EXPECT_TRUE(std::is_sorted(tracking.begin(), tracking.end()));
  EXPECT_LE(tracking.back(), 10000);
  // Auto rewind: back at the selection start, where the picture is cued. A graph counting frames
  // starts at frame 0, the first picture, where ffprobe has it.
  double first = 0;
  LONG frames = 0;
  if (c.video && SUCCEEDED(play_->get_FrameDuration(&frames))) {
    auto start = [&](const std::string& entries) {
      return std::atof(fftest::Run("ffprobe -v error " + entries + " -of csv=p=0 '" + ClipPath(c.name) + "'").c_str());
    };
    first = start("-select_streams v:0 -show_entries stream=start_time") - start("-show_entries format=start_time");
  }
  EXPECT_NEAR(first, GetDouble(u"CurrentPosition"), 0.001);
  EXPECT_NEAR(first * 10000 / GetDouble(u"Duration"), GetLong(u"CurrentTrackingPosition"), 1);
}

INSTANTIATE_TEST_SUITE_P(Clips, PlayClipTest, ::testing::ValuesIn(kClips), [](const ::testing::TestParamInfo<Clip>& i) {
  std::string n = i.param.name;
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// ---- the sound a device gets ----

std::mutex g_heardLock;
std::vector<int16_t> g_heard;
zraudio::PcmFormat g_heardFormat;

// A sound device that takes everything at once and keeps it (16-bit samples).
class CaptureDevice final : public zraudio::AudioOutput {
 public:
  explicit CaptureDevice(const zraudio::PcmFormat& f) : format_(f) {
    std::lock_guard<std::mutex> g(g_heardLock);
    g_heardFormat = f;
  }
  DWORD Write(const BYTE* data, DWORD frames) override {
    std::lock_guard<std::mutex> g(g_heardLock);
    const size_t at = g_heard.size(), values = size_t(frames) * format_.channels;
    g_heard.resize(at + values);
    std::memcpy(g_heard.data() + at, data, values * 2);
    return frames;
  }
  bool WaitForRoom(DWORD) override { return true; }
  DWORD Delay() override { return 0; }
  void SetPaused(bool) override {}
  void Reset() override {}
  DWORD BufferFrames() const override { return format_.rate; }

 private:
  zraudio::PcmFormat format_;
};

std::unique_ptr<zraudio::AudioOutput> OpenCapture(const zraudio::PcmFormat& f) {
  return std::unique_ptr<zraudio::AudioOutput>(new CaptureDevice(f));
}

// An MPEG program stream whose sound starts before its first picture (by 11 ms here), played to
// the end through a sound device: the device gets the sound from its first sample on (ffmpeg's
// decode of it), though the graph counts frames and the play starts at frame 0.
TEST_F(PlayTest, TheDeviceGetsTheSoundFromItsFirstSample) {
  const Clip& c = kClips[1];
  ASSERT_EQ(std::string("mpeg2.mpg"), c.name);
  {
    std::lock_guard<std::mutex> g(g_heardLock);
    g_heard.clear();
  }
  zraudio::SetAudioOutputOpener(OpenCapture);
  ASSERT_EQ(S_OK, Open(ClipPath(c.name)));
  ASSERT_EQ(S_OK, Put(u"AutoRewind", CComVariant(false)));
  ASSERT_EQ(S_OK, Put(u"Volume", CComVariant(LONG(0))));  // the samples as they are
  ASSERT_EQ(S_OK, Call(u"Run"));
  const bool stopped = WaitStopped();
  zraudio::SetAudioOutputOpener(nullptr);
  ASSERT_TRUE(stopped) << "watchdog";
  std::lock_guard<std::mutex> g(g_heardLock);
  const zraudio::PcmFormat f = g_heardFormat;
  ASSERT_EQ(16, f.containerBits);
  ASSERT_GT(f.channels, 0);
  const std::string raw = fftest::Run("ffmpeg -nostdin -v error -i '" + ClipPath(c.name) + "' -vn -f s16le -ac " +
                                      std::to_string(f.channels) + " -ar " + std::to_string(f.rate) + " -");
  std::vector<int16_t> decoded(raw.size() / 2);
  std::memcpy(decoded.data(), raw.data(), decoded.size() * 2);
  // Where in ffmpeg's sound the device's first 10 ms are.
  const size_t span = size_t(f.rate / 100) * f.channels;
  ASSERT_GE(g_heard.size(), span) << c.name;
  long at = -1;
  for (size_t shift = 0; shift + span <= decoded.size() && at < 0; shift += f.channels) {
    bool same = true;
    for (size_t i = 0; i < span && same; ++i) same = std::abs(int(g_heard[i]) - int(decoded[shift + i])) <= 64;
    if (same) at = long(shift / f.channels);
  }
  EXPECT_EQ(0, at) << c.name << ": the device's sound starts " << at * 1000.0 / f.rate << " ms into the clip's";
  EXPECT_NEAR(double(decoded.size()), double(g_heard.size()), 2.0 * 1152 * f.channels) << c.name;
}

// ---- source changes ----

TEST_F(PlayTest, AutoStartAndSecondSourceWhileRunning) {
  ASSERT_EQ(S_OK, Put(u"sourcefile", Str(ClipPath("h264aac.mp4"))));
  EXPECT_EQ(zrmmPlay_State_Running, GetLong(u"State"));
  EXPECT_EQ(1, CountState(0, 1));
  EXPECT_EQ(1, CountState(1, 3));
  g_notes.clear();
  ASSERT_EQ(S_OK, Put(u"sourcefile", Str(ClipPath("tone.mp3"))));
  // The old graph: 3 to 1, 1 to 0, MediaEvent 769; then the new build and run.
  std::vector<LPARAM> states;
  for (const Note& n : g_notes)
    if (n.code == zrmmPlay_Notify_StateChanged) states.push_back(n.value);
  EXPECT_EQ((std::vector<LPARAM>{0x00030001, 0x00010000, 0x00000001, 0x00010003}), states);
  EXPECT_EQ(1, CountEvent(zrmmEC_UNBUILT));
  // The MP3's audio subtype carries the wave format tag 0x55.
  EXPECT_EQ(0x55, GetLong(u"SourceAudioFormat"));
  EXPECT_EQ(S_OK, Call(u"ResetSource"));
  EXPECT_EQ(zrmmPlay_State_NotReady, GetLong(u"State"));
  EXPECT_EQ(zrmmPlay_Source_None, GetLong(u"SourceType"));
}

// A file opened in the background: the call returns before the graph is built, the caller's
// thread goes on handling its messages while the build is held, Run asks for play once built,
// and the build ends on the caller's thread with the open's notifications and the play.
TEST_F(PlayTest, BackgroundOpenLeavesTheThreadFreeAndPlaysWhenBuilt) {
  CComQIPtr<IzrmmPlayOpening> opening(play_);
  ASSERT_TRUE(opening);
  ASSERT_EQ(S_OK, opening->put_OpenInBackground(VARIANT_TRUE));
  // With a still tap the build may need a second render: it builds in the background without.
  ASSERT_EQ(S_OK, Put(u"StillTap", CComVariant(LONG(zrmmPlay_StillTap_None))));
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  zrmmHoldPlayBuilds(gate);
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
  VARIANT_BOOL busy = VARIANT_FALSE;
  EXPECT_EQ(S_OK, opening->get_Opening(&busy));
  EXPECT_EQ(VARIANT_TRUE, busy);
  EXPECT_EQ(zrmmPlay_State_NotReady, GetLong(u"State"));
  EXPECT_EQ(ClipPath("h264aac.mp4"), Narrow(Get(u"sourcefile").bstrVal));
  // The thread's own messages are handled while the build waits.
  const UINT kPing = WM_APP + 77;
  HWND pinged = CreateWindowW(u"PlayTestClient", u"pinged", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(PostMessageW(pinged, kPing, 0, 0));
  bool answered = false;
  MSG msg;
  while (!answered && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    answered = msg.hwnd == pinged && msg.message == kPing;
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(S_OK, opening->get_Opening(&busy));
  EXPECT_EQ(VARIANT_TRUE, busy) << "the build went on without its gate";
  EXPECT_EQ(S_OK, Call(u"Run"));
  EXPECT_EQ(zrmmPlay_State_NotReady, GetLong(u"State"));
  EXPECT_EQ(0, CountState(0, 1)) << "built while held";
  SetEvent(gate);
  EXPECT_TRUE(RunUntil([&] { return opening->get_Opening(&busy) == S_OK && busy == VARIANT_FALSE; }));
  EXPECT_EQ(zrmmPlay_State_Running, GetLong(u"State"));
  EXPECT_EQ(1, CountState(0, 1));
  EXPECT_EQ(1, CountState(1, 3));
  EXPECT_EQ(1, CountEvent(zrmmEC_BUILT));
  EXPECT_EQ(zrmmPlay_Stream_Video | zrmmPlay_Stream_Audio, GetLong(u"RenderedStreams"));
  EXPECT_EQ(0, Count(zrmmPlay_Notify_Error));
  EXPECT_EQ(S_OK, Call(u"Stop"));
  zrmmHoldPlayBuilds(nullptr);
  CloseHandle(gate);
  DestroyWindow(pinged);
}

// Sizes the video windows of this thread are given, and whether each was in a frame then.
struct VideoWindowSize {
  HWND parent;
  int width, height;
};
std::vector<VideoWindowSize> g_videoSizes;

LRESULT CALLBACK RecordVideoSizes(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  WCHAR name[64] = {};
  if (code == HC_ACTION && sent->message == WM_SIZE && GetClassNameW(sent->hwnd, name, 64) > 0 &&
      std::u16string_view(name) == std::u16string_view(ZR_VIDEO_WINDOW_CLASS))
    g_videoSizes.push_back({GetParent(sent->hwnd), LOWORD(sent->lParam), HIWORD(sent->lParam)});
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A file opened in the background: its video window is sized in its frame only. Sized to the video
// while the render goes on (as a connection would size it), it would cost this thread a window of
// the video's size, and the first picture the time, before the build could end.
TEST_F(PlayTest, BackgroundOpenSizesTheVideoWindowOnlyInItsFrame) {
  CComQIPtr<IzrmmPlayOpening> opening(play_);
  ASSERT_TRUE(opening);
  ASSERT_EQ(S_OK, opening->put_OpenInBackground(VARIANT_TRUE));
  ASSERT_EQ(S_OK, Put(u"StillTap", CComVariant(LONG(zrmmPlay_StillTap_None))));
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  zrmmHoldPlayBuilds(gate);
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
  Pump();  // the new window's own start
  g_videoSizes.clear();
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordVideoSizes, nullptr, GetCurrentThreadId());
  ASSERT_NE(nullptr, hook);
  SetEvent(gate);
  VARIANT_BOOL busy = VARIANT_TRUE;
  EXPECT_TRUE(RunUntil([&] { return opening->get_Opening(&busy) == S_OK && busy == VARIANT_FALSE; }));
  // Placed in the frame once built.
  auto inFrame = [&](const VideoWindowSize& s) { return s.parent == window_; };
  EXPECT_TRUE(RunUntil([&] { return std::any_of(g_videoSizes.begin(), g_videoSizes.end(), inFrame); }));
  UnhookWindowsHookEx(hook);
  for (const VideoWindowSize& s : g_videoSizes)
    EXPECT_EQ(window_, s.parent) << "sized " << s.width << " x " << s.height << " outside the frame";
  EXPECT_EQ(zrmmPlay_State_Stopped, GetLong(u"State"));
  zrmmHoldPlayBuilds(nullptr);
  CloseHandle(gate);
}

// Stop during the build takes back a Run asked for meanwhile; a call that needs the graph waits
// for the build; a new source or ResetSource during a build leave no trace of it.
TEST_F(PlayTest, BackgroundOpenAnswersStopNewSourcesAndReset) {
  CComQIPtr<IzrmmPlayOpening> opening(play_);
  ASSERT_TRUE(opening);
  ASSERT_EQ(S_OK, opening->put_OpenInBackground(VARIANT_TRUE));
  // With a still tap the build may need a second render: it builds in the background without.
  ASSERT_EQ(S_OK, Put(u"StillTap", CComVariant(LONG(zrmmPlay_StillTap_None))));
  VARIANT_BOOL busy = VARIANT_FALSE;
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
  EXPECT_EQ(S_OK, Call(u"Run"));
  EXPECT_EQ(S_OK, Call(u"Stop"));
  // The duration needs the graph: the call ends the build first.
  EXPECT_NEAR(2.0, GetDouble(u"Duration"), 0.2);
  EXPECT_EQ(S_OK, opening->get_Opening(&busy));
  EXPECT_EQ(VARIANT_FALSE, busy);
  EXPECT_EQ(zrmmPlay_State_Stopped, GetLong(u"State"));
  EXPECT_EQ(0, CountState(1, 3)) << "Stop took back the play";

  // A second source while the first builds, then a reset while that one builds.
  ASSERT_EQ(S_OK, Open(ClipPath("xvid.avi")));
  ASSERT_EQ(S_OK, Open(ClipPath("tone.mp3")));
  EXPECT_EQ(ClipPath("tone.mp3"), Narrow(Get(u"sourcefile").bstrVal));
  EXPECT_TRUE(RunUntil([&] { return opening->get_Opening(&busy) == S_OK && busy == VARIANT_FALSE; }));
  EXPECT_EQ(zrmmPlay_State_Stopped, GetLong(u"State"));
  EXPECT_EQ(0x55, GetLong(u"SourceAudioFormat"));
  EXPECT_EQ(zrmmPlay_Stream_Audio, GetLong(u"RenderedStreams"));
  ASSERT_EQ(S_OK, Open(ClipPath("mpeg2.mpg")));
  EXPECT_EQ(S_OK, Call(u"ResetSource"));
  EXPECT_EQ(S_OK, opening->get_Opening(&busy));
  EXPECT_EQ(VARIANT_FALSE, busy);
  EXPECT_EQ(zrmmPlay_State_NotReady, GetLong(u"State"));
  EXPECT_EQ(zrmmPlay_Source_None, GetLong(u"SourceType"));
  Pump();
  EXPECT_EQ(zrmmPlay_State_NotReady, GetLong(u"State"));
  EXPECT_EQ(0, Count(zrmmPlay_Notify_Error));

  // A file the graph cannot be built for: the failure comes as an Error notification.
  const std::string text = ClipPath("not_media.mp4");
  { std::ofstream(text) << "not a video at all, only text"; }
  g_notes.clear();
  HRESULT hr = Open(text);
  if (SUCCEEDED(hr)) {
    EXPECT_TRUE(RunUntil([&] { return opening->get_Opening(&busy) == S_OK && busy == VARIANT_FALSE; }));
    EXPECT_EQ(1, Count(zrmmPlay_Notify_Error));
  }
  EXPECT_NE(zrmmPlay_State_Running, GetLong(u"State"));
  // The object goes with a build under way.
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
}

TEST_F(PlayTest, TransportStatesAndTheirNotifications) {
  ASSERT_EQ(S_OK, Open(ClipPath("tone.wav")));
  g_notes.clear();
  EXPECT_EQ(S_OK, Call(u"Stop"));
  EXPECT_TRUE(g_notes.empty()) << "stopped already";
  ASSERT_EQ(S_OK, Call(u"Pause"));
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_EQ(S_OK, Call(u"Stop"));
  std::vector<LPARAM> states;
  for (const Note& n : g_notes)
    if (n.code == zrmmPlay_Notify_StateChanged) states.push_back(n.value);
  EXPECT_EQ((std::vector<LPARAM>{0x00010002, 0x00020003, 0x00030001}), states);
  // A new notify window gets the tracking position at once, even an unchanged one.
  g_notes.clear();
  HWND other = CreateWindowW(u"PlayTestClient", u"other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(S_OK, Call(u"SetNotifyWindow", {CComVariant(LONG(reinterpret_cast<intptr_t>(other))), CComVariant(LONG(kNotifyMessage))}));
  EXPECT_EQ(1, Count(zrmmPlay_Notify_TrackingPositionChanged));
  // The same window again with another message: nothing changes.
  ASSERT_EQ(S_OK, Call(u"SetNotifyWindow", {CComVariant(LONG(reinterpret_cast<intptr_t>(other))), CComVariant(LONG(kNotifyMessage + 1))}));
  g_notes.clear();
  ASSERT_EQ(S_OK, Call(u"Pause"));
  EXPECT_EQ(1, CountState(1, 2));
  DestroyWindow(other);
  // A destroyed window receives nothing, and nothing breaks.
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_EQ(S_OK, Call(u"Stop"));
}

// Memory sources are copies: the caller's array and block may go right after the put.
TEST_F(PlayTest, MemorySourcesAreCopied) {
  std::ifstream in(ClipPath("tone.wav"), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 1000u);
  ASSERT_EQ(S_OK, Put(u"AutoStart", CComVariant(false)));
  {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    std::memcpy(array->pvData, bytes.data(), bytes.size());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    ASSERT_EQ(S_OK, play_->put_SourceArray(v));
    std::memset(array->pvData, 0, bytes.size());
    SafeArrayDestroy(array);
  }
  EXPECT_EQ(zrmmPlay_Source_Array, GetLong(u"SourceType"));
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(1, CountEvent(EC_COMPLETE));
  EXPECT_EQ(0, Count(zrmmPlay_Notify_Error));

  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  ASSERT_EQ(S_OK, Put(u"SourceHGlobal", CComVariant(LONG(reinterpret_cast<intptr_t>(block)))));
  GlobalFree(block);
  g_notes.clear();
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(1, CountEvent(EC_COMPLETE));
}

// ---- positions, selection, loops, rate, frames ----

TEST_F(PlayTest, SelectionLoopsByPlayCount) {
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
  ASSERT_EQ(S_OK, Put(u"SelectionStart", CComVariant(0.5)));
  ASSERT_EQ(S_OK, Put(u"SelectionEnd", CComVariant(1.0)));
  EXPECT_EQ(2500, GetLong(u"TrackingSelectionStart"));
  EXPECT_EQ(5000, GetLong(u"TrackingSelectionEnd"));
  // The selection went out as one report: end in the high word, start in the low.
  bool reported = false;
  for (const Note& n : g_notes) reported |= n.code == zrmmPlay_Notify_TrackingSelectionChanged && n.value == ((5000 << 16) | 2500);
  EXPECT_TRUE(reported);
  ASSERT_EQ(S_OK, Put(u"PlayCount", CComVariant(LONG(2))));
  g_notes.clear();
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_TRUE(WaitStopped());
  // Two passes: the first loops back to the selection start, the second stops and rewinds.
  EXPECT_EQ(2, CountEvent(EC_COMPLETE));
  EXPECT_EQ(1, CountState(3, 1));
  EXPECT_NEAR(0.5, GetDouble(u"CurrentPosition"), 0.001);
  for (const Note& n : g_notes)
    if (n.code == zrmmPlay_Notify_TrackingPositionChanged) {
      EXPECT_GE(LONG(n.value), 2500 - 1);
      EXPECT_LE(LONG(n.value), 5000 + 1);
    }

  // Tracking against the end: 25 % of 2 s is 0.5 s; a put sends nothing for itself.
  g_notes.clear();
  ASSERT_EQ(S_OK, Put(u"CurrentTrackingPosition", CComVariant(LONG(7500))));
  EXPECT_NEAR(1.5, GetDouble(u"CurrentPosition"), 0.01);
  EXPECT_EQ(0, Count(zrmmPlay_Notify_TrackingPositionChanged));
  ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant(1.0)));
  EXPECT_EQ(5000, GetLong(u"CurrentTrackingPosition"));
  EXPECT_EQ(1, Count(zrmmPlay_Notify_TrackingPositionChanged));
}

TEST_F(PlayTest, RateFramesAndSeekingCapabilities) {
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
  ASSERT_EQ(S_OK, Put(u"Rate", CComVariant(2.0)));
  EXPECT_EQ(2.0, GetDouble(u"Rate"));
  CComVariant ok;
  ASSERT_EQ(S_OK, Call(u"IsRateSupported", {CComVariant(0.5)}, &ok));
  EXPECT_EQ(VARIANT_TRUE, ok.boolVal);
  EXPECT_EQ(2.0, GetDouble(u"Rate")) << "the rate in use stays";
  // Twice as fast: the 2 s clip ends after about 1 s of clock.
  g_notes.clear();
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_TRUE(WaitStopped());
  EXPECT_EQ(1, CountEvent(EC_COMPLETE));
  ASSERT_EQ(S_OK, Put(u"Rate", CComVariant(1.0)));

  // Frames: 20 of 0.1 s; a step moves by one picture either way.
  LONG frames = -1;
  EXPECT_EQ(S_OK, play_->get_FrameDuration(&frames));
  EXPECT_EQ(20, frames);
  ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant(1.0)));
  EXPECT_EQ(10, GetLong(u"CurrentFramePosition"));
  ASSERT_EQ(S_OK, Call(u"NextFrame"));
  EXPECT_EQ(11, GetLong(u"CurrentFramePosition"));
  EXPECT_NEAR(1.1, GetDouble(u"CurrentPosition"), 0.001);
  ASSERT_EQ(S_OK, Call(u"PreviousFrame"));
  ASSERT_EQ(S_OK, Call(u"PreviousFrame"));
  EXPECT_EQ(9, GetLong(u"CurrentFramePosition"));
  EXPECT_NEAR(0.9, GetDouble(u"CurrentPosition"), 0.001);
  CComVariant caps;
  ASSERT_EQ(S_OK, Call(u"CheckSeekingCapabilities", {CComVariant(LONG(15))}, &caps));
  EXPECT_EQ(zrmmPlay_Seeking_Forward | zrmmPlay_Seeking_Backward | zrmmPlay_Seeking_FrameForward |
                zrmmPlay_Seeking_FrameBackward,
            caps.lVal);
  ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant(2.0)));
  ASSERT_EQ(S_OK, Call(u"CheckSeekingCapabilities", {CComVariant(LONG(15))}, &caps));
  EXPECT_EQ(zrmmPlay_Seeking_Backward | zrmmPlay_Seeking_FrameBackward, caps.lVal) << "nothing forwards at the end";

  // An audio-only clip has no frames.
  ASSERT_EQ(S_OK, Open(ClipPath("tone.mp3")));
  EXPECT_EQ(E_NOTIMPL, Call(u"NextFrame"));
  EXPECT_EQ(E_NOTIMPL, Call(u"PreviousFrame"));
  EXPECT_EQ(E_NOTIMPL, play_->get_FrameDuration(&frames));
  ASSERT_EQ(S_OK, Call(u"CheckSeekingCapabilities", {CComVariant(LONG(15))}, &caps));
  EXPECT_EQ(zrmmPlay_Seeking_Forward, caps.lVal);
}

// Without a sound card the audio renderer paces silently: the file plays to its end.
TEST_F(PlayTest, WithoutASoundCardPlaysToTheEnd) {
  zrtest::EnvVarScope loud("ZR_AUDIO_SILENT", "0");
  zrtest::EnvVarScope device("ZR_AUDIO_DEVICE", "zr_no_such_card");
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
  EXPECT_EQ(zrmmPlay_Stream_Audio | zrmmPlay_Stream_Video, GetLong(u"RenderedStreams"));
  g_notes.clear();
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_TRUE(WaitStopped()) << "watchdog";
  EXPECT_EQ(1, CountEvent(EC_COMPLETE));
  EXPECT_EQ(0, Count(zrmmPlay_Notify_Error));
}

// ---- presentation ----

TEST_F(PlayTest, VolumeBalanceAndMuteReachTheAudioRenderer) {
  ASSERT_EQ(S_OK, Open(ClipPath("tone.wav")));
  CComVariant renderer;
  ASSERT_EQ(S_OK, Call(u"GetSubObject", {CComVariant(LONG(zrmmPlay_Object_AudioRenderer))}, &renderer));
  CComQIPtr<IBasicAudio> audio(renderer.punkVal);
  ASSERT_TRUE(audio);
  LONG volume = 0, balance = 0;
  EXPECT_EQ(S_OK, audio->get_Volume(&volume));
  EXPECT_EQ(-600, volume);
  ASSERT_EQ(S_OK, Put(u"Balance", CComVariant(LONG(-2500))));
  EXPECT_EQ(S_OK, audio->get_Balance(&balance));
  EXPECT_EQ(-2500, balance);
  // Muted, a volume change is stored only; unmuted it arrives.
  ASSERT_EQ(S_OK, Put(u"Mute", CComVariant(true)));
  EXPECT_EQ(S_OK, audio->get_Volume(&volume));
  EXPECT_EQ(-10000, volume);
  ASSERT_EQ(S_OK, Put(u"Volume", CComVariant(LONG(-2000))));
  EXPECT_EQ(S_OK, audio->get_Volume(&volume));
  EXPECT_EQ(-10000, volume);
  EXPECT_EQ(-2000, GetLong(u"Volume"));
  ASSERT_EQ(S_OK, Put(u"Mute", CComVariant(false)));
  EXPECT_EQ(S_OK, audio->get_Volume(&volume));
  EXPECT_EQ(-2000, volume);
}

TEST_F(PlayTest, SizeModeAndStreamsRebuild) {
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
  ASSERT_EQ(S_OK, Put(u"VideoWindowSizeMode", CComVariant(LONG(zrmmThreeQuarter))));
  EXPECT_EQ(zrmmThreeQuarter, GetLong(u"VideoWindowSizeMode"));
  EXPECT_EQ(64, GetLong(u"VideoWidth"));
  EXPECT_EQ(48, GetLong(u"VideoHeight"));
  // Audio only: NotReady, then Stopped again with audio alone.
  g_notes.clear();
  ASSERT_EQ(S_OK, Put(u"AllowedStreams", CComVariant(LONG(zrmmPlay_Stream_Audio))));
  EXPECT_EQ(1, CountState(1, 0));
  EXPECT_EQ(1, CountState(0, 1));
  EXPECT_EQ(zrmmPlay_Stream_Audio, GetLong(u"RenderedStreams"));
  // Nothing allowed: the rebuild fails, and the setter says so.
  HRESULT hr = Put(u"AllowedStreams", CComVariant(LONG(0)));
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_EQ(zrmmPlay_State_NotReady, GetLong(u"State"));
}

// The processor chain dialogs of both kinds, over the caller's window.
TEST_F(PlayTest, ProcessorDialogs) {
  HWND owner = CreateWindowExW(0, u"PlayTestOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, owner);
  for (auto [dialog, caption] : {std::pair{zrmmPlay_Dlg_AudioProcessors, u"Audio Processors"},
                                 std::pair{zrmmPlay_Dlg_VideoProcessors, u"Video Processors"}}) {
    int shown = 0;
    std::u16string title;
    zrtest::ModalDrive() = [&](HWND dlg) {
      ++shown;
      WCHAR text[64] = {};
      GetWindowTextW(dlg, text, 64);
      title = text;
      SendMessageW(dlg, WM_COMMAND, IDOK, 0);
    };
    PostMessageW(owner, WM_USER, 0, 0);
    EXPECT_EQ(S_OK, Call(u"ShowDialog", {CComVariant(LONG(dialog)), CComVariant(LONG(reinterpret_cast<intptr_t>(owner)))}));
    zrtest::ModalDrive() = nullptr;
    EXPECT_EQ(1, shown);
    EXPECT_EQ(std::u16string(caption), title);
  }
  DestroyWindow(owner);
}

// ---- stills ----

// The clip's frames as ffmpeg decodes them, 64x48 RGB24 each.
std::vector<std::string> SplitFrames(const std::string& raw);
std::vector<std::string> ReferenceFrames(const std::string& path) {
  return SplitFrames(fftest::Run("ffmpeg -nostdin -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -"));
}

// 64x48 RGB24 pictures one after the other, split.
std::vector<std::string> SplitFrames(const std::string& raw) {
  std::vector<std::string> frames;
  const size_t size = 64 * 48 * 3;
  for (size_t at = 0; at + size <= raw.size(); at += size) frames.push_back(raw.substr(at, size));
  return frames;
}

// PSNR of a packed 24-bit bottom-up DIB against a top-down RGB24 frame.
double DibPsnr(const BYTE* dib, const std::string& frame) {
  auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  if (h->biWidth != 64 || std::abs(h->biHeight) != 48 || h->biBitCount != 24) return -1;
  const BYTE* bits = dib + h->biSize;
  const int stride = (64 * 3 + 3) & ~3;
  double sum = 0;
  for (int y = 0; y < 48; ++y) {
    const BYTE* row = bits + stride * (h->biHeight > 0 ? 47 - y : y);
    for (int x = 0; x < 64; ++x)
      for (int c = 0; c < 3; ++c) {
        double d = double(row[x * 3 + c]) - double(BYTE(frame[size_t((y * 64 + x) * 3 + (2 - c))]));
        sum += d * d;
      }
  }
  double mse = sum / (64 * 48 * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(PlayTest, StillsDuringPlayAreTheClipsPictures) {
  std::string clip = ClipPath("h264aac.mp4");
  std::vector<std::string> frames = ReferenceFrames(clip);
  ASSERT_EQ(20u, frames.size());
  ASSERT_EQ(S_OK, Open(clip));
  ASSERT_EQ(S_OK, Call(u"Run"));
  int taken = 0, firstBest = -1, lastBest = -1;
  for (int i = 0; i < 3; ++i) {
    CComVariant dib;
    HRESULT hr = Call(u"GetStillDIB", {CComVariant(LONG(2000))}, &dib);
    double after = GetDouble(u"CurrentPosition");
    // On a busy machine the play may reach its last picture while the call waits for the next.
    if (hr != S_OK && taken > 0 && (after > GetDouble(u"Duration") - 0.3 || GetLong(u"State") != zrmmPlay_State_Running))
      break;
    ASSERT_EQ(S_OK, hr);
    HGLOBAL block = reinterpret_cast<HGLOBAL>(intptr_t(dib.lVal));
    ASSERT_NE(nullptr, block);
    const BYTE* bits = static_cast<const BYTE*>(GlobalLock(block));
    // The frame that matches best is the one shown around the time of the call.
    int best = -1;
    double bestPsnr = -1;
    for (size_t f = 0; f < frames.size(); ++f) {
      double p = DibPsnr(bits, frames[f]);
      if (p > bestPsnr) bestPsnr = p, best = int(f);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_GT(bestPsnr, 30.0);
    // Never a picture of the future; on a busy machine the one shown may lag the clock, but the
    // stills follow the play.
    EXPECT_LE(best, int(after * 10) + 3);
    EXPECT_GE(best, lastBest);
    if (firstBest < 0) firstBest = best;
    lastBest = best;
    ++taken;
    RunUntil([&] { return GetDouble(u"CurrentPosition") > after + 0.3 || GetLong(u"State") != zrmmPlay_State_Running; });
    if (GetLong(u"State") != zrmmPlay_State_Running) break;
  }
  EXPECT_GE(taken, 2);
  EXPECT_GT(lastBest, firstBest);
  ASSERT_EQ(S_OK, Call(u"Stop"));
  // Without the still tap there is no still.
  ASSERT_EQ(S_OK, Put(u"StillTap", CComVariant(LONG(zrmmPlay_StillTap_None))));
  CComVariant none;
  EXPECT_EQ(E_NOTIMPL, Call(u"GetStillDIB", {CComVariant(LONG(10))}, &none));
}

// Seeking to frame n and stepping from there show ffmpeg's pictures n and n + 1 (stills of the
// cued picture).
TEST_F(PlayTest, FramePositionsShowTheClipsPictures) {
  struct FrameClip {
    const char* name;
    const char* rate;
    const char* codecs;
  } clips[] = {
      {"h264_25.mp4", "25", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 12"},
      {"h264_2997.mp4", "30000/1001", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 12"},
      {"mpeg2_25.mpg", "25", "-c:v mpeg2video -f vob"},
      {"mpeg2_2997.mpg", "30000/1001", "-c:v mpeg2video -f vob"},
      {"mpeg4_25.avi", "25", "-c:v mpeg4 -vtag XVID"},
      {"mpeg4_2997.avi", "30000/1001", "-c:v mpeg4 -vtag XVID"},
  };
  zrtest::TempDir dir;
  // One run of the ffmpeg program makes the clips, another decodes them (each run costs a start).
  std::string make = "ffmpeg -nostdin -v error -y", decode = "ffmpeg -nostdin -v error -y";
  for (const FrameClip& c : clips) {
    make += " -f lavfi -i testsrc=size=64x48:rate=" + std::string(c.rate) + ":duration=2";
    decode += " -i '" + dir.file(c.name) + "'";
  }
  for (size_t i = 0; i < std::size(clips); ++i) {
    const std::string path = dir.file(clips[i].name), input = std::to_string(i);
    make += " -map " + input + " " + clips[i].codecs + " '" + path + "'";
    decode += " -map " + input + ":v -f rawvideo -pix_fmt rgb24 '" + path + ".rgb'";
  }
  ASSERT_NE(std::string::npos, fftest::Run(make + " 2>&1 && echo ok").find("ok"));
  ASSERT_NE(std::string::npos, fftest::Run(decode + " 2>&1 && echo ok").find("ok"));
  for (const FrameClip& c : clips) {
    SCOPED_TRACE(c.name);
    std::string path = dir.file(c.name);
    std::vector<std::string> frames = SplitFrames(fftest::ReadFile(path + ".rgb"));
    ASSERT_GT(frames.size(), 40u);
    ASSERT_EQ(S_OK, Open(path));
    LONG count = 0;
    EXPECT_EQ(S_OK, play_->get_FrameDuration(&count));
    EXPECT_EQ(LONG(frames.size()), count);
    // The still that matches best, and how well.
    auto shown = [&](double* psnr) {
      CComVariant dib;
      EXPECT_EQ(S_OK, Call(u"GetStillDIB", {CComVariant(LONG(2000))}, &dib));
      HGLOBAL block = reinterpret_cast<HGLOBAL>(intptr_t(dib.lVal));
      if (!block) return -1;
      const BYTE* bits = static_cast<const BYTE*>(GlobalLock(block));
      int best = -1;
      *psnr = -1;
      for (size_t f = 0; f < frames.size(); ++f) {
        double p = DibPsnr(bits, frames[f]);
        if (p > *psnr) *psnr = p, best = int(f);
      }
      GlobalUnlock(block);
      GlobalFree(block);
      return best;
    };
    for (LONG n : {LONG(7), LONG(frames.size() / 2)}) {
      ASSERT_EQ(S_OK, Put(u"CurrentFramePosition", CComVariant(n)));
      EXPECT_EQ(n, GetLong(u"CurrentFramePosition"));
      double psnr = 0;
      EXPECT_EQ(n, shown(&psnr));
      EXPECT_GT(psnr, 30.0);
      ASSERT_EQ(S_OK, Call(u"NextFrame"));
      EXPECT_EQ(n + 1, GetLong(u"CurrentFramePosition"));
      EXPECT_EQ(n + 1, shown(&psnr));
      EXPECT_GT(psnr, 30.0);
    }
  }
}

// A rate change while playing goes on from the position it was at, and the pictures follow the
// position at the new rate; back at the normal rate they keep coming (no freeze).
TEST_F(PlayTest, RateChangeKeepsThePositionAndThePictures) {
  std::string clip = dir_->file("rate.mpg");
  ASSERT_NE(std::string::npos, fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=25:duration=4 "
                                           "-c:v mpeg2video -g 12 -f vob '" + clip + "' 2>&1 && echo ok").find("ok"));
  std::vector<std::string> frames = ReferenceFrames(clip);
  ASSERT_EQ(100u, frames.size());
  ASSERT_EQ(S_OK, Open(clip));
  ASSERT_EQ(S_OK, Call(u"Run"));
  auto playing = [&] { return GetLong(u"State") == zrmmPlay_State_Running; };
  // The picture taken now against the position: within a few frames of it.
  auto expectShown = [&](const char* when) {
    const double at = GetDouble(u"CurrentPosition");
    CComVariant dib;
    ASSERT_EQ(S_OK, Call(u"GetStillDIB", {CComVariant(LONG(2000))}, &dib)) << when;
    HGLOBAL block = reinterpret_cast<HGLOBAL>(intptr_t(dib.lVal));
    ASSERT_NE(nullptr, block);
    const BYTE* bits = static_cast<const BYTE*>(GlobalLock(block));
    int best = -1;
    double bestPsnr = -1;
    for (size_t f = 0; f < frames.size(); ++f) {
      double p = DibPsnr(bits, frames[f]);
      if (p > bestPsnr) bestPsnr = p, best = int(f);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_GT(bestPsnr, 30.0) << when;
    EXPECT_NEAR(at * 25, best, 3) << when << " at " << at;
  };
  for (double rate : {2.0, 1.0}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(RunUntil([&] { return GetDouble(u"CurrentPosition") >= (rate == 2.0 ? 1.0 : 2.2) || !playing(); }));
    ASSERT_TRUE(playing());
    const double before = GetDouble(u"CurrentPosition");
    ASSERT_EQ(S_OK, Put(u"Rate", CComVariant(rate)));
    EXPECT_EQ(rate, GetDouble(u"Rate"));
    const double after = GetDouble(u"CurrentPosition");
    // At most the frame it was in.
    EXPECT_LE(after, before + 0.001);
    EXPECT_GE(after, before - 0.041);
    ASSERT_TRUE(RunUntil([&] { return GetDouble(u"CurrentPosition") >= after + 0.6 || !playing(); }));
    ASSERT_TRUE(playing());
    expectShown("after the change");
  }
  ASSERT_EQ(S_OK, Call(u"Stop"));
}

// ---- damaged and hostile sources ----

TEST_F(PlayTest, DamagedSourcesEndInAClearErrorWithoutHanging) {
  std::ifstream in(ClipPath("h264aac.mp4"), std::ios::binary);
  std::string mp4((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string corrupt = mp4;
  for (size_t i = corrupt.size() / 3; i < corrupt.size() * 2 / 3; i += 7) corrupt[i] = char(corrupt[i] ^ 0x5A);
  struct Damaged {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut.mp4", mp4.substr(0, mp4.size() / 2)},
      {"corrupt.mp4", corrupt},
      {"empty.mp4", ""},
      {"text.mp4", std::string(4096, 'Z')},
      // A wave file without samples: a medium of no length.
      {"nothing.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x88\x58\x01\0\x02\0\x10\0data\0\0\0\0", 44)},
  };
  for (const Damaged& d : cases) {
    SCOPED_TRACE(d.name);
    std::string path = dir_->file(d.name);
    fftest::WriteFile(path, d.bytes);
    g_notes.clear();
    HRESULT hr = Put(u"sourcefile", Str(path));  // auto start on
    if (std::string(d.name) == "nothing.wav") {
      // A medium of no length builds, and its tracking values are 0, not a division by it.
      ASSERT_EQ(S_OK, hr);
      EXPECT_EQ(0.0, GetDouble(u"Duration"));
      EXPECT_EQ(0, GetLong(u"CurrentTrackingPosition"));
      EXPECT_EQ(0, GetLong(u"TrackingSelectionEnd"));
    }
    if (FAILED(hr)) {
      // Nothing to play: the failure with the library's text, the object back to no source.
      CComPtr<IErrorInfo> info;
      ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
      CComBSTR text;
      info->GetDescription(&text);
      EXPECT_NE(std::string::npos, Narrow(text).find("ZRMM Error")) << Narrow(text);
      EXPECT_EQ(zrmmPlay_State_NotReady, GetLong(u"State"));
      continue;
    }
    // It plays what it can and ends: complete, or an Error with its text, then Stopped.
    ASSERT_TRUE(WaitStopped()) << "watchdog";
    for (const Note& n : g_notes)
      if (n.code == zrmmPlay_Notify_Error) {
        EXPECT_NE(std::string::npos, n.error.find("ZRMM Error")) << n.error;
      }
    EXPECT_EQ(1, CountEvent(EC_COMPLETE) + Count(zrmmPlay_Notify_Error));
  }
}

// A format error is the end of an AVI only for the system AVI splitter's DivX and XviD video; this
// runtime reads AVI files with its own splitter, so the error stays an error, even at the end.
TEST_F(PlayTest, AviFormatErrorStaysAnErrorWithoutTheSystemSplitter) {
  CGraphBuilder* builder = new CGraphBuilder;
  builder->AddRef();
  ASSERT_EQ(S_OK, builder->CreateGraph());
  ASSERT_TRUE(SUCCEEDED(builder->GetGraph()->RenderFile(Wide(ClipPath("xvid.avi")).c_str(), nullptr)));
  EXPECT_EQ(S_FALSE, builder->IsAviDivXSource());
  for (double at : {1.0, 2.0}) {
    ASSERT_EQ(S_OK, builder->SetCurrentPosition(at));
    EXPECT_FALSE(zrmm::IsAviEndFormatError(builder, EC_ERRORABORT, VFW_E_INVALID_FILE_FORMAT)) << at;
  }
  EXPECT_FALSE(zrmm::IsAviEndFormatError(builder, EC_COMPLETE, 0));
  builder->ReleaseGraph();
  builder->Release();
}

// ---- settings text ----

std::string StreamBytes(IStream* stream) {
  HGLOBAL h = nullptr;
  GetHGlobalFromStream(stream, &h);
  STATSTG st{};
  stream->Stat(&st, STATFLAG_NONAME);
  const char* p = static_cast<const char*>(GlobalLock(h));
  std::string s(p, size_t(st.cbSize.QuadPart));
  GlobalUnlock(h);
  return s;
}

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

CComPtr<IStream> TextStream(const std::string& bytes) {
  CComPtr<IStream> s;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  ULONG written = 0;
  if (!bytes.empty()) s->Write(bytes.data(), ULONG(bytes.size()), &written);
  return s;
}

TEST_F(PlayTest, SettingsTextIsExactAndReadsBack) {
  constexpr LONG kMiscRewind = zrmmPlay_Settings_MiscControls | zrmmPlay_Settings_Rewind;
  CComPtr<IStream> empty = TextStream("");
  ASSERT_EQ(S_OK, play_->SaveSettingsToStream(empty, 0));
  EXPECT_EQ("<ZRMMPLAY version=\"2\">\r\n" + Utf16("</ZRMMPLAY>\r\n"), StreamBytes(empty));

  CComPtr<IStream> out = TextStream("");
  ASSERT_EQ(S_OK, play_->SaveSettingsToStream(out, zrmmPlay_Settings_MiscControls));
  const char* params[][2] = {{"AutoStart", "true"},        {"AutoRewind", "true"}, {"PlayCount", "1"},
                             {"VideoWindowSizeMode", "0"}, {"CloseCaptioning", "true"}, {"StillTap", "1"},
                             {"AllowedStreams", "-1"},     {"Volume", "-600"},     {"Balance", "0"},
                             {"Mute", "false"},            {"DVDecoderResolution", "0"}};
  std::string expect = "<ZRMMPLAY version=\"2\">\r\n";
  for (auto& p : params)
    expect += Utf16(std::string("<PARAM name=\"") + p[0] + "\" value=\"" + p[1] + "\"/>\r\n");
  expect += Utf16("</ZRMMPLAY>\r\n");
  EXPECT_EQ(expect, StreamBytes(out));

  // Changed values read back after a save; a load resets first, so the saved ones return.
  ASSERT_EQ(S_OK, play_->put_Volume(-1500));
  ASSERT_EQ(S_OK, play_->put_PlayCount(3));
  ASSERT_EQ(S_OK, play_->put_AutoRewind(VARIANT_FALSE));
  CComPtr<IStream> saved = TextStream("");
  ASSERT_EQ(S_OK, play_->SaveSettingsToStream(saved, zrmmPlay_Settings_MiscControls));
  ASSERT_EQ(S_OK, play_->put_Volume(-100));
  ASSERT_EQ(S_OK, play_->put_PlayCount(7));
  ASSERT_EQ(S_OK, play_->LoadSettingsFromStream(saved, kMiscRewind));
  EXPECT_EQ(-1500, GetLong(u"Volume"));
  EXPECT_EQ(3, GetLong(u"PlayCount"));
  EXPECT_EQ(0, GetLong(u"AutoRewind"));

  struct Text {
    const char* label;
    std::string text;
    LONG volume, balance, autoStart, sizeMode, stillTap;
  } texts[] = {
      {"names without regard to case", Utf16("<param name=\"volume\" value=\"-1200\"/><PARAM name=\"AutoStart\" value=\"no\"/>"), -1200, 0, 0, 0, 1},
      {"On reads true", Utf16("<PARAM name=\"AutoStart\" value=\"On\"/>"), -600, 0, -1, 0, 1},
      {"a number reads true", Utf16("<PARAM name=\"AutoStart\" value=\"2\"/>"), -600, 0, -1, 0, 1},
      // Values the setters refuse are refused here too; the others load.
      {"out of range", Utf16("<PARAM name=\"Volume\" value=\"500\"/><PARAM name=\"Balance\" value=\"0x1000\"/>"
                             "<PARAM name=\"VideoWindowSizeMode\" value=\"9\"/><PARAM name=\"StillTap\" value=\"-5\"/>"),
       -600, 4096, -1, 0, 1},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.label);
    CComPtr<IStream> s = TextStream("<ZRMMPLAY version=\"2\">\r\n" + t.text + Utf16("</ZRMMPLAY>"));
    ASSERT_EQ(S_OK, play_->LoadSettingsFromStream(s, kMiscRewind));
    EXPECT_EQ(t.volume, GetLong(u"Volume"));
    EXPECT_EQ(t.balance, GetLong(u"Balance"));
    EXPECT_EQ(t.autoStart, GetLong(u"AutoStart"));
    EXPECT_EQ(t.sizeMode, GetLong(u"VideoWindowSizeMode"));
    EXPECT_EQ(t.stillTap, GetLong(u"StillTap"));
  }
  // A newer version, or none: nothing is read, the values are the construction ones.
  for (const char* root : {"<ZRMMPLAY version=\"3\">\r\n", "<ZRMMPLAY>\r\n"}) {
    ASSERT_EQ(S_OK, play_->put_Volume(-3000));
    CComPtr<IStream> s = TextStream(root + Utf16("<PARAM name=\"Volume\" value=\"-1\"/></ZRMMPLAY>"));
    EXPECT_EQ(S_OK, play_->LoadSettingsFromStream(s, kMiscRewind));
    EXPECT_EQ(-600, GetLong(u"Volume")) << root;
  }
  // A missing file: the storage facility's code, nothing changed.
  ASSERT_EQ(S_OK, play_->put_Volume(-3000));
  EXPECT_EQ(HRESULT(0x80030002),
            play_->LoadSettingsFromFile(CComBSTR(Wide(dir_->file("missing.txt")).c_str()), zrmmPlay_Settings_MiscControls));
  EXPECT_EQ(-3000, GetLong(u"Volume"));
}

// A load of a playing object builds once, at its end.
TEST_F(PlayTest, SettingsLoadRebuildsOnce) {
  ASSERT_EQ(S_OK, Open(ClipPath("h264aac.mp4")));
  CComPtr<IStream> s = TextStream("<ZRMMPLAY version=\"2\">\r\n" +
                                  Utf16("<PARAM name=\"AllowedStreams\" value=\"1\"/></ZRMMPLAY>"));
  g_notes.clear();
  ASSERT_EQ(S_OK, play_->LoadSettingsFromStream(s, zrmmPlay_Settings_MiscControls | zrmmPlay_Settings_Rewind));
  EXPECT_EQ(1, CountEvent(zrmmEC_UNBUILT));
  EXPECT_EQ(1, CountEvent(zrmmEC_BUILT));
  EXPECT_EQ(zrmmPlay_Stream_Audio, GetLong(u"RenderedStreams"));
  EXPECT_EQ(zrmmPlay_State_Stopped, GetLong(u"State"));
}

// ---- DVD control ----

// Calls a DVD control object by name, as a script would.
struct DvdScript {
  CComDispatchDriver disp;
  LONG Long(const char16_t* name, HRESULT expect = S_OK) {
    CComVariant v;
    EXPECT_EQ(expect, disp.GetPropertyByName(name, &v)) << Narrow(name);
    v.ChangeType(VT_I4);
    return v.lVal;
  }
  std::string Text(const char16_t* name) {
    CComVariant v;
    EXPECT_EQ(S_OK, disp.GetPropertyByName(name, &v)) << Narrow(name);
    return v.vt == VT_BSTR ? Narrow(v.bstrVal) : "";
  }
  HRESULT Call(const char16_t* name, std::vector<CComVariant> args = {}, CComVariant* result = nullptr) {
    return disp.InvokeN(name, args.data(), int(args.size()), result);
  }
  LONG CallLong(const char16_t* name, std::vector<CComVariant> args, HRESULT expect = S_OK) {
    CComVariant v;
    EXPECT_EQ(expect, Call(name, std::move(args), &v)) << Narrow(name);
    v.ChangeType(VT_I4);
    return v.lVal;
  }
};

TEST_F(PlayTest, DvdControlTurnsValuesBetweenScriptAndNavigator) {
  auto* nav = new graphtest::FakeNavigator(GUID_NULL);
  nav->AddRef();
  graphtest::FakeDvd& fake = nav->dvd;
  CzrmmDVDControl* raw = nullptr;
  ASSERT_EQ(S_OK, CzrmmDVDControl::Create(static_cast<IBaseFilter*>(nav), &raw));
  CComPtr<IzrmmDVDControl> control(static_cast<IzrmmDVDControl*>(raw));
  static_cast<IzrmmDVDControl*>(raw)->Release();
  DvdScript dvd{CComDispatchDriver(control.p)};

  // Timecodes: 1 h 2 min 3 s 4 frames is 0x04030201 both ways.
  ASSERT_EQ(S_OK, dvd.Call(u"PlayAtTime", {CComVariant(LONG(0x04030201))}));
  ASSERT_EQ(S_OK, dvd.Call(u"PlayAtTimeInTitle", {CComVariant(LONG(2)), CComVariant(LONG(0x04030201))}));
  EXPECT_EQ((std::vector<std::string>{"PlayAtTime 1:2:3:4 0", "PlayAtTimeInTitle 2 1:2:3:4 0"}), fake.calls);
  fake.location = {2, 3, {1, 2, 3, 4}, DVD_TC_FLAG_25fps};
  fake.total = {0, 40, 0, 12};
  EXPECT_EQ(0x04030201, dvd.Long(u"CurrentTime"));
  EXPECT_EQ(2, dvd.Long(u"CurrentTitle"));
  EXPECT_EQ(3, dvd.Long(u"CurrentChapter"));
  EXPECT_EQ(0x0C002800, dvd.Long(u"TotalTitleTime"));
  EXPECT_EQ(DVD_TC_FLAG_25fps, dvd.Long(u"TitleTimecodeFlags"));

  // One button rectangle gives all four numbers; the position's success code comes back as is.
  struct Part {
    const char16_t* name;
    LONG value;
  } parts[] = {{u"GetButtonTop", 20}, {u"GetButtonLeft", 10}, {u"GetButtonWidth", 100}, {u"GetButtonHeight", 50}};
  for (const Part& p : parts) EXPECT_EQ(p.value, dvd.CallLong(p.name, {CComVariant(LONG(1))})) << Narrow(p.name);
  fake.buttonAtResult = S_FALSE;
  LONG button = 0;
  EXPECT_EQ(S_FALSE, control->GetButtonAtPosition(3, 4, &button));
  EXPECT_EQ(7, button);
  EXPECT_EQ(2, dvd.Long(u"CurrentButton"));
  EXPECT_EQ(3, dvd.Long(u"ButtonsAvailable"));

  // Country code, disc identifier, subpicture state, the notification option, DVD text.
  fake.country[0] = 'U';
  fake.country[1] = 'S';
  EXPECT_EQ(0x5355, dvd.Long(u"PlayerParentalCountry"));
  EXPECT_EQ(8, dvd.Long(u"PlayerParentalLevel"));
  for (auto [id, text] : {std::pair{0x0123456789ABCDEFull, "0123456789ABCDEF"}, std::pair{0x1Full, "000000000000001F"},
                          std::pair{0xFEDCBA9876543210ull, "FEDCBA9876543210"}}) {
    fake.discId = id;
    EXPECT_EQ(text, dvd.Text(u"DVDUniqueID"));
  }
  EXPECT_EQ(-1, dvd.Long(u"SubpictureOn"));
  fake.calls.clear();
  CComVariant off(false);
  ASSERT_EQ(S_OK, dvd.disp.PutPropertyByName(u"SubpictureOn", &off));
  EXPECT_EQ(0, dvd.Long(u"SubpictureOn"));
  ASSERT_EQ(S_OK, dvd.Call(u"NotifyParentalLevelChange", {CComVariant(LONG(-1))}));
  ASSERT_EQ(S_OK, dvd.Call(u"NotifyParentalLevelChange", {CComVariant(LONG(0))}));
  EXPECT_EQ((std::vector<std::string>{"SetSubpictureState 0", "SetOption 2 1", "SetOption 2 0"}), fake.calls);
  CComVariant text;
  ASSERT_EQ(S_OK, dvd.Call(u"GetDVDTextString", {CComVariant(LONG(0)), CComVariant(LONG(0))}, &text));
  EXPECT_EQ("Main feature", Narrow(text.bstrVal));
  EXPECT_EQ(DVD_Title_Movie, dvd.CallLong(u"GetDVDTextStringType", {CComVariant(LONG(0)), CComVariant(LONG(0))}));

  // Register indexes outside the 16 general and 24 system registers are refused before the
  // navigator is asked; the navigator's own refusal comes back with its text.
  for (auto [name, index] : {std::pair<const char16_t*, LONG>{u"GetGPRM", 16}, {u"GetGPRM", -1}, {u"GetSPRM", 24},
                             {u"GetSPRM", LONG(0x80000000)}}) {
    dvd.CallLong(name, {CComVariant(LONG(index))}, E_INVALIDARG);
    EXPECT_FALSE(ErrorInfoText().empty());
  }
  dvd.CallLong(u"GetGPRM", {CComVariant(LONG(0))}, E_NOTIMPL);

  // Parental changes need a stored login; none is built in.
  fake.calls.clear();
  CComBSTR user(u"parent"), right(u"a long secret"), wrong(u"a long secreT");
  ASSERT_EQ(S_OK, zrmm::parental::RemoveLogin(user));
  EXPECT_EQ(E_ACCESSDENIED, control->SelectParentalLevel(3, user, right));
  EXPECT_EQ(E_ACCESSDENIED, control->SelectParentalLevel(3, nullptr, nullptr));
  ASSERT_EQ(S_OK, zrmm::parental::SetLogin(user, right));
  EXPECT_EQ(E_ACCESSDENIED, control->SelectParentalLevel(3, user, wrong));
  EXPECT_EQ(E_ACCESSDENIED, control->SelectParentalCountry(0x5355, CComBSTR(u"other"), right));
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(S_OK, control->SelectParentalLevel(3, user, right));
  EXPECT_EQ(S_OK, dvd.Call(u"SelectParentalCountry", {CComVariant(LONG(0x5355)), CComVariant(user), CComVariant(right)}));
  EXPECT_EQ((std::vector<std::string>{"SelectParentalLevel 3", "SelectParentalCountry US"}), fake.calls);
  // The store holds no clear text.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\ZRMM\\DVD\\ParentalLogins", 0, KEY_READ, &key));
  BYTE stored[256] = {};
  DWORD type = 0, size = sizeof stored;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, user, nullptr, &type, stored, &size));
  RegCloseKey(key);
  EXPECT_EQ(DWORD(REG_BINARY), type);
  std::string bytes(reinterpret_cast<char*>(stored), size);
  EXPECT_EQ(std::string::npos, bytes.find("secret"));
  EXPECT_EQ(std::string::npos, bytes.find(std::string(reinterpret_cast<const char*>(right.m_str), 8)));
  ASSERT_EQ(S_OK, zrmm::parental::RemoveLogin(user));
  EXPECT_EQ(E_ACCESSDENIED, control->SelectParentalLevel(3, user, right));

  CComQIPtr<ISupportErrorInfo> support(control);
  ASSERT_TRUE(support);
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(__uuidof(IzrmmDVDControl)));
  EXPECT_EQ(S_FALSE, support->InterfaceSupportsErrorInfo(IID_IDispatch));

  // Without a navigator every member answers E_NOINTERFACE, before looking at its out pointer.
  CComQIPtr<IzrmmObjectWrapper> wrapper(control);
  ASSERT_TRUE(wrapper);
  CComPtr<IUnknown> wrapped;
  EXPECT_EQ(S_OK, wrapper->GetWrappedObject(&wrapped));
  EXPECT_TRUE(wrapped.IsEqualObject(static_cast<IBaseFilter*>(nav)));
  wrapped.Release();
  EXPECT_EQ(S_OK, wrapper->SetWrappedObject(nullptr));
  nav->Release();
  EXPECT_EQ(E_NOINTERFACE, wrapper->GetWrappedObject(&wrapped));
  EXPECT_EQ(E_NOINTERFACE, control->get_CurrentTitle(nullptr));
  EXPECT_EQ(E_NOINTERFACE, control->GetGPRM(99, nullptr));
  EXPECT_EQ(E_NOINTERFACE, control->PlayTitle(1));
  EXPECT_EQ(E_NOINTERFACE, control->put_SubpictureOn(VARIANT_TRUE));
  EXPECT_EQ(E_NOINTERFACE, dvd.Call(u"Stop"));
}

// A folder made by dvdauthor, played through the playback object: its DVD control navigates
// titles and chapters, selects streams and reads registers as a script would, and the DVD
// events come as MediaEvent notifications in the order the navigator reaches the places.
TEST_F(PlayTest, DvdFolderNavigatesThroughTheDvdControl) {
  std::string folder = dvdtest::MakeDvdFolder(dir_->path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  // Without a source, or with a plain file, there is no DVD control.
  EXPECT_EQ(nullptr, Get(u"DVDControl").pdispVal);
  ASSERT_EQ(S_OK, Open(ClipPath("tone.wav")));
  EXPECT_EQ(nullptr, Get(u"DVDControl").pdispVal);
  g_notes.clear();
  HRESULT built = Open(folder + "/VIDEO_TS.IFO");
  CComVariant v = Get(u"DVDControl");
  ASSERT_EQ(VT_DISPATCH, v.vt);
  ASSERT_NE(nullptr, v.pdispVal) << std::hex << built;
  CComQIPtr<IzrmmDVDControl> control(v.pdispVal);
  ASSERT_TRUE(control);
  DvdScript dvd{CComDispatchDriver(v.pdispVal)};

  EXPECT_EQ(2, dvd.Long(u"TitlesAvailable"));
  EXPECT_EQ(1, dvd.Long(u"VolumesAvailable"));
  EXPECT_EQ(2, dvd.CallLong(u"GetNumberOfChapters", {CComVariant(LONG(1))}));
  EXPECT_EQ(3, dvd.CallLong(u"GetNumberOfChapters", {CComVariant(LONG(2))}));
  dvd.CallLong(u"GetNumberOfChapters", {CComVariant(LONG(3))}, E_INVALIDARG);
  EXPECT_EQ(folder, dvd.Text(u"DVDDirectory"));
  std::string id = dvd.Text(u"DVDUniqueID");
  EXPECT_EQ(16u, id.size());
  EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789ABCDEF"));
  EXPECT_EQ(id, dvd.Text(u"DVDUniqueID"));

  // Titles and chapters.
  ASSERT_EQ(S_OK, dvd.Call(u"PlayTitle", {CComVariant(LONG(2))}));
  EXPECT_EQ(DVD_DOMAIN_Title, dvd.Long(u"CurrentDomain"));
  EXPECT_EQ(2, dvd.Long(u"CurrentTitle"));
  EXPECT_EQ(1, dvd.Long(u"CurrentChapter"));
  LONG total = dvd.Long(u"TotalTitleTime");
  EXPECT_EQ(2, (total >> 16) & 0xFF);  // 2.4 s: 0:0:2 and some frames
  EXPECT_EQ(DVD_TC_FLAG_25fps, dvd.Long(u"TitleTimecodeFlags"));
  ASSERT_EQ(S_OK, dvd.Call(u"PlayChapterInTitle", {CComVariant(LONG(2)), CComVariant(LONG(3))}));
  EXPECT_EQ(3, dvd.Long(u"CurrentChapter"));
  EXPECT_TRUE(FAILED(dvd.Call(u"PlayNextChapter")));  // the last one
  EXPECT_FALSE(ErrorInfoText().empty());
  ASSERT_EQ(S_OK, dvd.Call(u"PlayPrevChapter"));
  EXPECT_EQ(2, dvd.Long(u"CurrentChapter"));
  LONG at = dvd.Long(u"CurrentTime");  // chapter 2 starts at 0.8 s (frame 20), on a group of pictures
  EXPECT_EQ(0, (at >> 16) & 0xFF);
  EXPECT_NEAR(20, (at >> 24) & 0xFF, 8);
  ASSERT_EQ(S_OK, dvd.Call(u"PlayChapterInTitle", {CComVariant(LONG(1)), CComVariant(LONG(2))}));
  EXPECT_EQ(1, dvd.Long(u"CurrentTitle"));
  EXPECT_EQ(2, dvd.Long(u"CurrentChapter"));
  EXPECT_TRUE(FAILED(dvd.Call(u"PlayChapterInTitle", {CComVariant(LONG(1)), CComVariant(LONG(3))})));

  // Streams: one AC-3 stream, no subpictures.
  EXPECT_EQ(1, dvd.Long(u"AudioStreamsAvailable"));
  EXPECT_EQ(0, dvd.Long(u"CurrentAudioStream"));
  EXPECT_NE(0, dvd.CallLong(u"IsAudioStreamEnabled", {CComVariant(LONG(0))}));
  EXPECT_EQ(0, dvd.CallLong(u"IsAudioStreamEnabled", {CComVariant(LONG(1))}));
  CComVariant three(LONG(3));
  EXPECT_EQ(E_INVALIDARG, dvd.disp.PutPropertyByName(u"CurrentAudioStream", &three));
  CComVariant zero(LONG(0));
  EXPECT_EQ(S_OK, dvd.disp.PutPropertyByName(u"CurrentAudioStream", &zero));
  EXPECT_EQ(0, dvd.Long(u"SubpictureStreamsAvailable"));
  EXPECT_EQ(0, dvd.Long(u"SubpictureOn"));
  EXPECT_EQ(1, dvd.Long(u"AnglesAvailable"));

  // Registers: the general ones keep 16 bits; the system ones show title and chapter; indexes
  // out of range are refused.
  ASSERT_EQ(S_OK, dvd.Call(u"SetGPRM", {CComVariant(LONG(3)), CComVariant(LONG(0x12345))}));
  EXPECT_EQ(0x2345, dvd.CallLong(u"GetGPRM", {CComVariant(LONG(3))}));
  EXPECT_EQ(0, dvd.CallLong(u"GetGPRM", {CComVariant(LONG(4))}));
  EXPECT_EQ(1, dvd.CallLong(u"GetSPRM", {CComVariant(LONG(4))}));
  EXPECT_EQ(2, dvd.CallLong(u"GetSPRM", {CComVariant(LONG(7))}));
  dvd.CallLong(u"GetGPRM", {CComVariant(LONG(16))}, E_INVALIDARG);
  dvd.CallLong(u"GetSPRM", {CComVariant(LONG(24))}, E_INVALIDARG);
  dvd.CallLong(u"GetSPRM", {CComVariant(LONG(-1))}, E_INVALIDARG);
  EXPECT_TRUE(FAILED(dvd.Call(u"SetGPRM", {CComVariant(LONG(16)), CComVariant(LONG(1))})));

  // Played from the start: the domain, the title and then the chapter are announced, in order.
  if (SUCCEEDED(built)) {
    ASSERT_EQ(S_OK, dvd.Call(u"PlayTitle", {CComVariant(LONG(2))}));
    g_notes.clear();
    ASSERT_EQ(S_OK, Call(u"Run"));
    ASSERT_TRUE(RunUntil([&] { return CountEvent(EC_DVD_CHAPTER_START) > 0; }));
    std::vector<LONG> events;
    for (const Note& n : g_notes)
      if (n.code == zrmmPlay_Notify_MediaEvent && n.event.lEventCode >= EC_DVD_DOMAIN_CHANGE &&
          n.event.lEventCode <= EC_DVD_CHAPTER_START)
        events.push_back(n.event.lEventCode);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ((std::vector<LONG>{EC_DVD_DOMAIN_CHANGE, EC_DVD_TITLE_CHANGE, EC_DVD_CHAPTER_START}),
              std::vector<LONG>(events.begin(), events.begin() + 3));
    ASSERT_EQ(S_OK, dvd.Call(u"PlayChapterInTitle", {CComVariant(LONG(2)), CComVariant(LONG(3))}));
    ASSERT_TRUE(RunUntil([&] {
      for (const Note& n : g_notes)
        if (n.code == zrmmPlay_Notify_MediaEvent && n.event.lEventCode == EC_DVD_CHAPTER_START && n.event.lParam1 == 3)
          return true;
      return false;
    }));
    ASSERT_EQ(S_OK, Call(u"Stop"));
  } else {
    ADD_FAILURE() << "the DVD graph was not built: 0x" << std::hex << built;
  }

  // A new source takes the control's navigator away: the client's reference answers
  // E_NOINTERFACE, and the object hands out none.
  ASSERT_EQ(S_OK, Call(u"ResetSource"));
  EXPECT_EQ(nullptr, Get(u"DVDControl").pdispVal);
  dvd.Long(u"TitlesAvailable", E_NOINTERFACE);
  EXPECT_EQ(E_NOINTERFACE, control->get_TitlesAvailable(nullptr));
  EXPECT_EQ(E_NOINTERFACE, dvd.Call(u"PlayTitle", {CComVariant(LONG(1))}));
}

// The pictures of a clip as ffmpeg decodes them, RGB24 at its own size.
std::vector<std::string> DecodedFrames(const std::string& path, int width, int height) {
  std::string raw = fftest::Run("ffmpeg -nostdin -v error -i '" + path + "' -an -f rawvideo -pix_fmt rgb24 -");
  std::vector<std::string> frames;
  const size_t size = size_t(width) * height * 3;
  for (size_t at = 0; at + size <= raw.size(); at += size) frames.push_back(raw.substr(at, size));
  return frames;
}

// The index of the frame a packed 24- or 32-bit DIB matches best (every third pixel of every
// third row compared), -1 for another size; its PSNR in `psnr`.
int BestFrame(const BYTE* dib, const std::vector<std::string>& frames, int width, int height, double* psnr) {
  auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(dib);
  *psnr = -1;
  if (h->biWidth != width || std::abs(h->biHeight) != height || (h->biBitCount != 24 && h->biBitCount != 32))
    return -1;
  const int bytes = h->biBitCount / 8, stride = (width * bytes + 3) & ~3;
  const BYTE* bits = dib + h->biSize;
  int best = -1;
  for (size_t f = 0; f < frames.size(); ++f) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < height; y += 3) {
      const BYTE* row = bits + stride * (h->biHeight > 0 ? height - 1 - y : y);
      for (int x = 0; x < width; x += 3)
        for (int c = 0; c < 3; ++c, ++n) {
          double d = double(row[x * bytes + c]) - double(BYTE(frames[f][size_t((y * width + x) * 3 + (2 - c))]));
          sum += d * d;
        }
    }
    double p = sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * n / sum);
    if (p > *psnr) *psnr = p, best = int(f);
  }
  return best;
}

// Seeks in a WebM file while paused: the picture shown is the one that holds the time asked for
// (ffmpeg's decode of the file), not one after it.
TEST_F(PlayTest, WebmSeeksWhilePausedShowThePictureAskedFor) {
  const std::string path = ClipPath("vp8vorbis.webm");
  std::vector<std::string> frames = DecodedFrames(path, 64, 48);
  ASSERT_EQ(20u, frames.size());
  ASSERT_EQ(S_OK, Open(path));
  CComPtr<IUnknown> graph;
  ASSERT_EQ(S_OK, play_->GetSubObject(zrmmPlay_Object_FilterGraph, &graph));
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IBasicVideo> video(graph);
  ASSERT_TRUE(control && video);
  ASSERT_EQ(S_OK, Call(u"Pause"));
  for (int n : {5, 13, 8, 17}) {
    SCOPED_TRACE(n);
    // Within the frame, not at its start.
    ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant(n / 10.0 + 0.03)));
    OAFilterState state = 0;
    control->GetState(5000, &state);
    LONG size = 0;
    ASSERT_EQ(S_OK, video->GetCurrentImage(&size, nullptr));
    std::vector<LONG> dib(size_t(size) / sizeof(LONG) + 1);
    ASSERT_EQ(S_OK, video->GetCurrentImage(&size, dib.data()));
    double psnr = 0;
    EXPECT_EQ(n, BestFrame(reinterpret_cast<const BYTE*>(dib.data()), frames, 64, 48, &psnr));
  }
}

// Seeks in H.264 with B-frames (ffmpeg's defaults: B-pyramid, one key frame) in Matroska and
// MP4, with Vorbis sound in Matroska, and in WebM with VP8 and Vorbis, paused and playing, to
// times inside frames: the picture shown first is the one that holds the time asked for
// (ffmpeg's decode of the file), not one after it.
TEST_F(PlayTest, SeeksInsideFramesShowThePictureAskedFor) {
  zrtest::TempDir dir;
  struct SeekClip {
    const char* name;
    const char* codecs;
    bool audio;
  } const clips[] = {
      {"b.mkv", "-c:v libx264 -pix_fmt yuv420p", false},
      {"b.mp4", "-c:v libx264 -pix_fmt yuv420p", false},
      {"bv.mkv", "-c:v libx264 -pix_fmt yuv420p -c:a libvorbis", true},
      {"v.webm", "-c:v libvpx -c:a libvorbis", true},
  };
  for (const SeekClip& c : clips) {
    const char* name = c.name;
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    ASSERT_TRUE(fftest::MakeClip(path, c.codecs, true, c.audio, 3.0));
    std::vector<std::string> frames = DecodedFrames(path, 64, 48);
    ASSERT_EQ(30u, frames.size());
    ASSERT_EQ(S_OK, Open(path));
    CComPtr<IUnknown> graph;
    ASSERT_EQ(S_OK, play_->GetSubObject(zrmmPlay_Object_FilterGraph, &graph));
    CComQIPtr<IMediaControl> control(graph);
    CComQIPtr<IBasicVideo> video(graph);
    ASSERT_TRUE(control && video);
    // The picture the renderer shows once the graph holds one.
    auto shown = [&](double* psnr) {
      OAFilterState state = 0;
      control->GetState(5000, &state);
      LONG size = 0;
      if (video->GetCurrentImage(&size, nullptr) != S_OK || size <= 0) return -2;
      std::vector<LONG> dib(size_t(size) / sizeof(LONG) + 1);
      if (video->GetCurrentImage(&size, dib.data()) != S_OK) return -2;
      return BestFrame(reinterpret_cast<const BYTE*>(dib.data()), frames, 64, 48, psnr);
    };
    struct Seek {
      int frame;
      double into;  // seconds into the frame
      bool playing;
    } const seeks[] = {{13, 0.03, false}, {8, 0.08, false}, {22, 0.05, false}, {5, 0.01, false},
                       {17, 0.03, true},  {9, 0.03, true},  {24, 0.02, true}};
    ASSERT_EQ(S_OK, Call(u"Pause"));
    for (const Seek& s : seeks) {
      SCOPED_TRACE(std::to_string(s.frame) + (s.playing ? " playing" : " paused"));
      if (s.playing && GetLong(u"State") != zrmmPlay_State_Running) {
        ASSERT_EQ(S_OK, Call(u"Run"));
      }
      ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant(s.frame / 10.0 + s.into)));
      double psnr = 0;
      EXPECT_EQ(s.frame, shown(&psnr));
      EXPECT_GT(psnr, 35.0);
    }
    ASSERT_EQ(S_OK, Call(u"Stop"));
  }
}

// Seeks in a DVD title through the library's own DVD source, paused and playing: the picture
// shown first is the one asked for (ffmpeg's decode of the title's stream), not one of the unit
// of pictures it is in, and the position reads the time asked for.
TEST_F(PlayTest, DvdSeeksThroughTheOwnSourceShowThePictureAskedFor) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  std::vector<std::string> frames = DecodedFrames(dir.path() + "/t1.mpg", 352, 288);
  ASSERT_EQ(60u, frames.size());
  ASSERT_EQ(S_OK, Put(u"UseDVDSource", CComVariant(true)));
  ASSERT_EQ(S_OK, Open(folder + "/VIDEO_TS.IFO"));
  CComPtr<IUnknown> graph;
  ASSERT_EQ(S_OK, play_->GetSubObject(zrmmPlay_Object_FilterGraph, &graph));
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IBasicVideo> video(graph);
  ASSERT_TRUE(control && video);
  // The picture the renderer shows once the graph holds one.
  auto shown = [&](double* psnr) {
    OAFilterState state = 0;
    control->GetState(5000, &state);
    LONG size = 0;
    if (video->GetCurrentImage(&size, nullptr) != S_OK || size <= 0) return -2;
    std::vector<LONG> dib(size_t(size) / sizeof(LONG) + 1);
    if (video->GetCurrentImage(&size, dib.data()) != S_OK) return -2;
    return BestFrame(reinterpret_cast<const BYTE*>(dib.data()), frames, 352, 288, psnr);
  };
  ASSERT_EQ(S_OK, Call(u"Pause"));
  // Frames within the first unit of pictures (12 frames each), later ones and a unit's first.
  for (int n : {13, 21, 34, 43, 50, 5, 24}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant(n / 25.0)));
    EXPECT_NEAR(n / 25.0, GetDouble(u"CurrentPosition"), 1e-6);
    double psnr = 0;
    EXPECT_EQ(n, shown(&psnr));
    EXPECT_GT(psnr, 35.0);
  }
  // Playing, the seek starts from the picture asked for; the clock may have moved on by one.
  ASSERT_EQ(S_OK, Call(u"Run"));
  for (int n : {21, 34}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant(n / 25.0)));
    double psnr = 0;
    const int first = shown(&psnr);
    EXPECT_GE(first, n);
    EXPECT_LE(first, n + 1);
    EXPECT_GT(psnr, 35.0);
  }
  ASSERT_EQ(S_OK, Call(u"Stop"));
}

// Seeks to times within pictures (not at their starts) in a DVD title, through the library's own
// DVD source or the DVD navigator, PAL and NTSC: paused, the picture shown is the one that holds
// the time (ffmpeg's decode of the title's stream); playing, that picture or one shortly after it
// comes within 0.3 s of the stream's clock.
void PlayTest::DvdSeekWithinPictures(bool ownSource, bool ntsc) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeDvdFolder(dir.path(), ntsc);
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const int height = ntsc ? 240 : 288;
  const double fps = ntsc ? 30000.0 / 1001 : 25.0;
  std::vector<std::string> frames = DecodedFrames(dir.path() + "/t1.mpg", 352, height);
  ASSERT_EQ(size_t(std::lround(2.4 * fps)), frames.size());
  ASSERT_EQ(S_OK, Put(u"UseDVDSource", CComVariant(ownSource)));
  ASSERT_EQ(S_OK, Open(folder + "/VIDEO_TS.IFO"));
  CComPtr<IUnknown> graph;
  ASSERT_EQ(S_OK, play_->GetSubObject(zrmmPlay_Object_FilterGraph, &graph));
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IBasicVideo> video(graph);
  ASSERT_TRUE(control && video);
  auto shown = [&](double* psnr) {
    OAFilterState state = 0;
    control->GetState(5000, &state);
    LONG size = 0;
    if (video->GetCurrentImage(&size, nullptr) != S_OK || size <= 0) return -2;
    std::vector<LONG> dib(size_t(size) / sizeof(LONG) + 1);
    if (video->GetCurrentImage(&size, dib.data()) != S_OK) return -2;
    return BestFrame(reinterpret_cast<const BYTE*>(dib.data()), frames, 352, height, psnr);
  };
  // The navigator is placed once it plays the title; then it holds like the source.
  if (!ownSource) {
    ASSERT_EQ(S_OK, Call(u"Run"));
    ASSERT_TRUE(RunUntil([&] { return CountEvent(EC_DVD_TITLE_CHANGE) > 0; }));
  }
  ASSERT_EQ(S_OK, Call(u"Pause"));
  // Picture and fraction of it: in the first unit of pictures, later ones, near a picture's end.
  const std::pair<int, double> paused[] = {{13, 0.5}, {21, 0.3}, {34, 0.9}, {43, 0.7}, {50, 0.2},
                                           {5, 0.6},  {24, 0.4}, {17, 0.8}, {38, 0.1}, {9, 0.95}};
  for (auto [n, fraction] : paused) {
    SCOPED_TRACE(n);
    ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant((n + fraction) / fps)));
    double psnr = 0;
    EXPECT_EQ(n, shown(&psnr));
    EXPECT_GT(psnr, 35.0);
  }
  // Playing: seeks back from late in the title, timed on the manual clock.
  ASSERT_EQ(S_OK, Call(u"Run"));
  const int soon = int(0.3 * fps);
  for (auto [picture, fraction] : {std::pair{13, 0.5}, std::pair{22, 0.7}}) {
    const int n = picture;
    SCOPED_TRACE(n);
    ASSERT_TRUE(RunUntil([&] { return GetDouble(u"CurrentPosition") >= 1.6; }));
    ASSERT_EQ(S_OK, Put(u"CurrentPosition", CComVariant((n + fraction) / fps)));
    const uint64_t asked = clock_.clock().MonotonicMs();
    int first = -2;
    double psnr = 0;
    ASSERT_TRUE(RunUntil([&] {
      first = shown(&psnr);
      return (first >= n && first <= n + soon) || clock_.clock().MonotonicMs() - asked > 3000;
    }));
    EXPECT_GE(first, n);
    EXPECT_LE(first, n + soon);
    EXPECT_GT(psnr, 35.0);
    EXPECT_LE(clock_.clock().MonotonicMs() - asked, 300u);
  }
  ASSERT_EQ(S_OK, Call(u"Stop"));
}

TEST_F(PlayTest, DvdSeeksWithinPicturesThroughTheOwnSourcePal) { DvdSeekWithinPictures(true, false); }
TEST_F(PlayTest, DvdSeeksWithinPicturesThroughTheOwnSourceNtsc) { DvdSeekWithinPictures(true, true); }
TEST_F(PlayTest, DvdSeeksWithinPicturesThroughTheNavigatorPal) { DvdSeekWithinPictures(false, false); }
TEST_F(PlayTest, DvdSeeksWithinPicturesThroughTheNavigatorNtsc) { DvdSeekWithinPictures(false, true); }

// A DVD title through the library's own DVD source: the platform's DVD decoders take its packs,
// the title plays to its end on the manual clock and the renderer draws its pictures.
TEST_F(PlayTest, DvdTitlePlaysThroughTheOwnSource) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  ASSERT_EQ(S_OK, Put(u"UseDVDSource", CComVariant(true)));
  ASSERT_EQ(S_OK, Open(folder + "/VIDEO_TS.IFO"));
  EXPECT_EQ(zrmmPlay_Stream_Audio | zrmmPlay_Stream_Video, GetLong(u"RenderedStreams") & 3);
  EXPECT_NEAR(dvdtest::kTitleSeconds, GetDouble(u"Duration"), 0.05);
  CComPtr<IUnknown> graph;
  ASSERT_EQ(S_OK, play_->GetSubObject(zrmmPlay_Object_FilterGraph, &graph));
  CComQIPtr<IFilterGraph> filters(graph);
  ASSERT_TRUE(filters);
  CComPtr<IQualProp> quality;
  CComPtr<IEnumFilters> e;
  ASSERT_EQ(S_OK, filters->EnumFilters(&e));
  for (CComPtr<IBaseFilter> f; !quality && e->Next(1, &f, nullptr) == S_OK; f.Release())
    f->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(&quality));
  ASSERT_TRUE(quality) << "no video renderer";
  // No rewind at the end: cueing the first picture again would start the renderer's counts anew.
  ASSERT_EQ(S_OK, Put(u"AutoRewind", CComVariant(false)));
  g_notes.clear();
  ASSERT_EQ(S_OK, Call(u"Run"));
  ASSERT_TRUE(WaitStopped()) << "watchdog";
  EXPECT_EQ(1, CountEvent(EC_COMPLETE));
  EXPECT_EQ(0, Count(zrmmPlay_Notify_Error));
  int drawn = 0, dropped = 0;
  ASSERT_EQ(S_OK, quality->get_FramesDrawn(&drawn));
  ASSERT_EQ(S_OK, quality->get_FramesDroppedInRenderer(&dropped));
  // Every picture of the title (25 a second) reaches the renderer: the run after the cue starts
  // at the beginning again. How many come in time depends on the machine's speed against the
  // manual clock; the first one and one a second are drawn however late.
  EXPECT_EQ(int(std::lround(dvdtest::kTitleSeconds * 25)), drawn + dropped);
  EXPECT_GE(drawn, 3);
}

// A DVD title whose rate changes while it plays, as a file's: the position goes on from where
// it was, the pictures follow it at the new rate, and back at the normal rate they keep coming.
void PlayTest::DvdRateChange(bool ownSource) {
  zrtest::TempDir dir;
  const std::string folder = dvdtest::MakeDvdFolder(dir.path());
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  std::vector<std::string> frames = DecodedFrames(dir.path() + "/t1.mpg", 352, 288);
  ASSERT_EQ(60u, frames.size());
  ASSERT_EQ(S_OK, Put(u"UseDVDSource", CComVariant(ownSource)));
  ASSERT_EQ(S_OK, Open(folder + "/VIDEO_TS.IFO"));
  g_notes.clear();
  ASSERT_EQ(S_OK, Call(u"Run"));
  // The navigator has a place once it reads the title.
  if (!ownSource) ASSERT_TRUE(RunUntil([&] { return CountEvent(EC_DVD_TITLE_CHANGE) > 0; }));
  auto playing = [&] { return GetLong(u"State") == zrmmPlay_State_Running; };
  // The picture taken now against the position: within a few frames of it.
  auto expectShown = [&](const char* when) {
    const double at = GetDouble(u"CurrentPosition");
    CComVariant dib;
    ASSERT_EQ(S_OK, Call(u"GetStillDIB", {CComVariant(LONG(2000))}, &dib)) << when;
    HGLOBAL block = reinterpret_cast<HGLOBAL>(intptr_t(dib.lVal));
    ASSERT_NE(nullptr, block);
    double psnr = 0;
    const int best = BestFrame(static_cast<const BYTE*>(GlobalLock(block)), frames, 352, 288, &psnr);
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_GT(psnr, 30.0) << when;
    EXPECT_NEAR(at * 25, best, 3) << when << " at " << at;
  };
  for (double rate : {2.0, 1.0}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(RunUntil([&] { return GetDouble(u"CurrentPosition") >= (rate == 2.0 ? 0.4 : 1.2) || !playing(); }));
    ASSERT_TRUE(playing());
    expectShown("before the change");
    const double before = GetDouble(u"CurrentPosition");
    ASSERT_EQ(S_OK, Put(u"Rate", CComVariant(rate)));
    EXPECT_EQ(rate, GetDouble(u"Rate"));
    const double after = GetDouble(u"CurrentPosition");
    std::printf("rate %.1f: position %.3f s before the change, %.3f s after\n", rate, before, after);
    // At most the frame it was in.
    EXPECT_LE(after, before + 0.041);
    EXPECT_GE(after, before - 0.041);
    ASSERT_TRUE(RunUntil([&] { return GetDouble(u"CurrentPosition") >= after + 0.4 || !playing(); }));
    ASSERT_TRUE(playing());
    expectShown("after the change");
  }
  ASSERT_EQ(S_OK, Call(u"Stop"));
}

TEST_F(PlayTest, DvdRateChangeThroughTheOwnSourceKeepsThePositionAndThePictures) { DvdRateChange(true); }
TEST_F(PlayTest, DvdRateChangeThroughTheNavigatorKeepsThePositionAndThePictures) { DvdRateChange(false); }

}  // namespace



