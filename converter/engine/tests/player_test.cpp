// The preview player, the DVD source wrappers and the DVD structure tree against the real library,
// reached through COM as the program reaches it: the player's commands in every state on clips
// made by ffmpeg, on the manual clock (it moves only while the test's thread waits); opening a file
// twice; the play notifications; a DVD title chosen and played through the wrappers; the tree
// read from DVD-Video folders made by dvdauthor, compared with what libdvdread reads; its stored
// record's bytes, round trip and damaged copies; and the tree written back into the disc.
#include <gtest/gtest.h>

#include <atlbase.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/state_depository.h"
#include "core/tests/archive_util.h"
#include "dvd_disc.h"
#include "dvd_libdvdread_ref.h"
#include "engine/converters_cache.h"
#include "engine/dvd_source_wrappers.h"
#include "engine/dvd_struct.h"
#include "engine/player.h"
#include "engine_test_support.h"
#include "fake_drives.h"
#include "filters/dvd_source.h"
#include "object_test_ticker.h"
#include "objects/dvd_objects.h"
#include "objects/play_interfaces.h"
#include "server/utility.h"
#include "win32/drives.h"

namespace {

using enginetest::Pump;
using enginetest::ThrownText;
using fwtest::FromHex;
using fwtest::LoadBytes;
using fwtest::StoreBytes;
using fwtest::ThrowsMfc;

// The messages a player sends.
class PlayerWatcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override {
    ids.push_back(message->GetId());
    if (message->GetId() == ZRMSG_PLAYER_ERROR) {
      auto* error = static_cast<CZRErrorMessage*>(message);
      errorCode = error->Code;
      errorText = error->Text;
    }
    if (throwing) throw CZRException("observer failed");
  }
  int Count(int id) const {
    int n = 0;
    for (int i : ids) n += i == id;
    return n;
  }

  std::vector<int> ids;
  INT32 errorCode = 0;
  std::string errorText;
  bool throwing = false;
};

class PlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_.SetUp({ZRMM17_PATH});
    if (HasFatalFailure()) return;
    // The player renders a DVD source's pins through the capture graph builder.
    for (const CLSID* clsid : {&CLSID_CaptureGraphBuilder, &CLSID_CaptureGraphBuilder2}) {
      DWORD cookie = 0;
      objtest::ServeRuntimeClass(*clsid, &cookie);
      if (HasFatalFailure()) return;
      cookies_.push_back(cookie);
    }
    dir_ = new zrtest::TempDir;
    ASSERT_TRUE(fftest::MakeClip(dir_->file("clip.mp4"),
                                 "-s 320x240 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 5 -c:a aac -shortest",
                                 true, true, 2));
    // Audio only: nothing to cue on every stop, so the table of states runs quickly.
    ASSERT_TRUE(fftest::MakeClip(dir_->file("tone.wav"), "-c:a pcm_s16le", false, true, 1));
    ASSERT_TRUE(fftest::MakeClip(dir_->file("other.wav"), "-c:a pcm_s16le -ac 1", false, true, 1));
    // A camera's 1080p clip and a phone's 3GP clip.
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=1 -f lavfi "
                              "-i sine=frequency=440:sample_rate=48000:duration=1 -c:v libx264 -preset ultrafast "
                              "-pix_fmt yuv420p -c:a aac -ac 2 -shortest '" + dir_->file("hd.mp4") + "' && echo ok"));
    ASSERT_NE("", fftest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=176x144:rate=15:duration=1 -f lavfi "
                              "-i sine=frequency=440:sample_rate=8000:duration=1 -c:v h263 -c:a aac -ac 1 -shortest '" +
                              dir_->file("phone.3gp") + "' && echo ok"));
    dvd_ = dvdtest::MakeDvdFolder(dir_->path());
    ASSERT_FALSE(dvd_.empty()) << "ffmpeg or dvdauthor failed";
    multi_ = dvdtest::MakeMultiStreamDvdFolder(dir_->path());
    ASSERT_FALSE(multi_.empty()) << "ffmpeg, spumux or dvdauthor failed";
  }
  static void TearDownTestSuite() {
    enginetest::ReleaseEngineObjects();
    delete dir_;
    dir_ = nullptr;
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
    runtime_.TearDown();
  }
  void SetUp() override { ticker_ = std::make_unique<objtest::Ticker>(clock_, GetCurrentThreadId()); }
  void TearDown() override {
    Pump();
    ticker_.reset();
  }

  static std::string Clip(const char* name) { return dir_->file(name); }

  static enginetest::Runtime runtime_;
  static std::vector<DWORD> cookies_;
  static zrtest::TempDir* dir_;
  static std::string dvd_, multi_;
  // The clock moves only while the test's thread waits: a running clip stays near its start.
  zrtest::ManualClockScope clock_;
  std::unique_ptr<objtest::Ticker> ticker_;
};

enginetest::Runtime PlayerTest::runtime_;
std::vector<DWORD> PlayerTest::cookies_;
zrtest::TempDir* PlayerTest::dir_ = nullptr;
std::string PlayerTest::dvd_, PlayerTest::multi_;

// ---- the player ----

TEST_F(PlayerTest, NewPlayerIsSetUpAndRegistered) {
  SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
  CComPtr<IzrmmPlay8> play;
  play.Attach(player->GetPlayObject());
  VARIANT_BOOL on = VARIANT_FALSE;
  ASSERT_EQ(S_OK, play->get_UseDVDSource(&on));
  EXPECT_EQ(VARIANT_TRUE, on);
  ASSERT_EQ(S_OK, play->get_CloseCaptioning(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  ASSERT_EQ(S_OK, play->get_AutoStart(&on));
  EXPECT_EQ(VARIANT_FALSE, on);
  LONG tap = 0;
  ASSERT_EQ(S_OK, play->get_StillTap(&tap));
  EXPECT_EQ(zrmmPlay_StillTap_None, tap);
  // Its number in the play range, bound to the player.
  CZRNotificationTargetWnd* window = player->GetNotifyWnd();
  ASSERT_NE(nullptr, window);
  EXPECT_GE(player->GetNotifyMessage(), ZR_NTW_PLAY_BASE);
  EXPECT_LT(player->GetNotifyMessage(), ZR_NTW_PLAY_BASE + ZR_NTW_RANGE_SIZE);
  EXPECT_EQ(static_cast<IObserver*>(static_cast<CZRObserverDispatcher*>(player.Get())),
            window->GetTarget(player->GetNotifyMessage()));
  EXPECT_EQ(player.Get(), player->GetStates()->GetHost());
  EXPECT_EQ(player.Get(), player->GetCtrl()->GetHost());
  EXPECT_FALSE(player->HasSource());
  EXPECT_EQ(zrmmPlay_State_NotReady, player->GetState());
  // A second player takes a number of its own; each gives its number back.
  UINT number = player->GetNotifyMessage();
  int targets = window->GetTargetCount();
  {
    SmartPtr<CQVCONVPlayer> second(new CQVCONVPlayer);
    EXPECT_NE(number, second->GetNotifyMessage());
    EXPECT_EQ(targets + 1, window->GetTargetCount());
  }
  EXPECT_EQ(targets, window->GetTargetCount());
  player.Reset();
  SmartPtr<CZRNotificationTargetWnd> shared = CZRNotificationTargetWnd::GetShared();
  EXPECT_EQ(nullptr, shared->GetTarget(number));
}

// The library is loaded when the play object is first needed: before that the player answers as
// the new play object it then makes answers, and hands it the settings it was given meanwhile.
TEST_F(PlayerTest, PlayObjectIsMadeOnFirstNeedAndAnswersAsBefore) {
  struct Answers {
    int state;
    bool opening, source, muted;
    int volume, frame;
    std::string file;
    bool operator==(const Answers&) const = default;
  };
  auto answers = [](CQVCONVPlayer* p) {
    return Answers{p->GetState(), p->IsOpening(),           p->HasSource(),
                   p->IsMuted(),  p->GetVolume(),           p->GetVideoWindowFrame(),
                   std::string(p->GetSourceFile())};
  };
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "QVTestPlayerFrame";
  RegisterClassExA(&wc);
  HWND window = CreateWindowExA(0, "QVTestPlayerFrame", "", WS_POPUP, 0, 0, 32, 24, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
  player->SetVideoWindowFrame(static_cast<int>(reinterpret_cast<INT_PTR>(window)));
  // Queries, the states and closing a player that never opened anything leave it unmade.
  const Answers before = answers(player.Get());
  EXPECT_TRUE(player->GetStates()->CanPlay());
  EXPECT_FALSE(player->GetStates()->CanStop());
  player->GetCtrl()->Close();
  EXPECT_FALSE(player->HasPlayObject());

  CComPtr<IzrmmPlay8> play;
  play.Attach(player->GetPlayObject());
  ASSERT_TRUE(player->HasPlayObject());
  EXPECT_EQ(before, answers(player.Get()));
  EXPECT_EQ(zrmmPlay_State_NotReady, before.state);
  LONG frame = 0;
  ASSERT_EQ(S_OK, play->get_VideoWindowFrame(&frame));
  EXPECT_EQ(reinterpret_cast<INT_PTR>(window), frame);
  player->SetVideoWindowFrame(0);
  play.Release();
  player.Reset();
  DestroyWindow(window);
}

// Every control command in every state: what the library's state and source are afterwards, and
// which commands the states extension allows before it (on sound files: the video clip does the
// same in the tests below, at the cost of a cued picture on every stop).
TEST_F(PlayerTest, CommandsInEveryState) {
  enum Command { kPlay, kStop, kTogglePause, kClose, kOpenOther };
  struct Case {
    int state;
    Command command;
    int after;           // the library's state afterwards; -1: the command throws
    const char* source;  // "tone", "other" or "" afterwards
  };
  const Case cases[] = {
      {zrmmPlay_State_NotReady, kPlay, zrmmPlay_State_Running, ""},  // an empty graph runs
      {zrmmPlay_State_NotReady, kStop, zrmmPlay_State_NotReady, ""},
      {zrmmPlay_State_NotReady, kTogglePause, zrmmPlay_State_NotReady, ""},
      {zrmmPlay_State_NotReady, kClose, zrmmPlay_State_NotReady, ""},
      {zrmmPlay_State_NotReady, kOpenOther, zrmmPlay_State_Stopped, "other"},
      {zrmmPlay_State_Stopped, kPlay, zrmmPlay_State_Running, "tone"},
      {zrmmPlay_State_Stopped, kStop, zrmmPlay_State_Stopped, "tone"},
      {zrmmPlay_State_Stopped, kTogglePause, zrmmPlay_State_Stopped, "tone"},
      {zrmmPlay_State_Stopped, kClose, zrmmPlay_State_NotReady, ""},
      {zrmmPlay_State_Stopped, kOpenOther, zrmmPlay_State_Stopped, "other"},
      {zrmmPlay_State_Paused, kPlay, zrmmPlay_State_Running, "tone"},
      {zrmmPlay_State_Paused, kStop, zrmmPlay_State_Stopped, "tone"},
      {zrmmPlay_State_Paused, kTogglePause, zrmmPlay_State_Running, "tone"},
      {zrmmPlay_State_Paused, kClose, zrmmPlay_State_NotReady, ""},
      {zrmmPlay_State_Paused, kOpenOther, zrmmPlay_State_Stopped, "other"},
      {zrmmPlay_State_Running, kPlay, zrmmPlay_State_Running, "tone"},
      {zrmmPlay_State_Running, kStop, zrmmPlay_State_Stopped, "tone"},
      {zrmmPlay_State_Running, kTogglePause, zrmmPlay_State_Paused, "tone"},
      {zrmmPlay_State_Running, kClose, zrmmPlay_State_NotReady, ""},
      {zrmmPlay_State_Running, kOpenOther, zrmmPlay_State_Stopped, "other"},
  };
  // CanPlay, CanPause, CanStop in each state.
  const std::map<int, std::vector<bool>> allowed = {{zrmmPlay_State_NotReady, {true, false, false}},
                                                    {zrmmPlay_State_Stopped, {true, false, false}},
                                                    {zrmmPlay_State_Paused, {true, false, true}},
                                                    {zrmmPlay_State_Running, {false, true, true}}};
  SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
  SmartPtr<CQVCONVPlayerCtrl> ctrl = player->GetCtrl();
  SmartPtr<CQVCONVPlayerStates> states = player->GetStates();
  const std::string clip = Clip("tone.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.state << ", command " << c.command);
    // Into the case's state by the shortest way: the clip is opened again only when it is not
    // the source.
    if (c.state == zrmmPlay_State_NotReady) {
      ctrl->Close();
    } else if (std::string(player->GetSourceFile()) != clip) {
      ctrl->Close();
      ENGINE_ASSERT_NO_THROW(ctrl->OpenFile(clip.c_str()));
    }
    if (c.state == zrmmPlay_State_Stopped) player->Stop();
    if (c.state == zrmmPlay_State_Paused) player->Pause();
    if (c.state == zrmmPlay_State_Running) player->Run();
    ASSERT_EQ(c.state, player->GetState());
    const std::vector<bool>& can = allowed.at(c.state);
    EXPECT_EQ(can[0], states->CanPlay());
    EXPECT_EQ(can[1], states->CanPause());
    EXPECT_EQ(can[2], states->CanStop());
    EXPECT_EQ(c.state == zrmmPlay_State_Running, states->IsRunning());
    EXPECT_EQ(c.state == zrmmPlay_State_Paused, states->IsPaused());
    EXPECT_EQ(c.state <= zrmmPlay_State_Stopped, states->IsStopped());
    states->SetEnabled(false);
    EXPECT_FALSE(states->CanPlay() || states->CanPause() || states->CanStop());
    states->SetEnabled(true);

    bool threw = false;
    try {
      switch (c.command) {
        case kPlay: ctrl->Play(); break;
        case kStop: ctrl->Stop(); break;
        case kTogglePause: ctrl->TogglePause(); break;
        case kClose: ctrl->Close(); break;
        case kOpenOther: ctrl->OpenFile(Clip("other.wav").c_str()); break;
      }
    } catch (const CZRException&) {
      threw = true;
    }
    EXPECT_EQ(c.after == -1, threw);
    if (c.after != -1) EXPECT_EQ(c.after, player->GetState());
    std::string source = std::string(c.source).empty() ? "" : Clip(*c.source == 't' ? "tone.wav" : "other.wav");
    EXPECT_EQ(source, std::string(player->GetSourceFile()));
    EXPECT_EQ(!source.empty(), ctrl->HasSource());
  }
  ctrl->Close();
}

TEST_F(PlayerTest, OpeningTheSameFileTwiceChangesNothing) {
  SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
  SmartPtr<CQVCONVPlayerCtrl> ctrl = player->GetCtrl();
  SmartPtr<PlayerWatcher> watcher(new PlayerWatcher);
  player->Attach(watcher);
  const std::string clip = Clip("clip.mp4");
  ctrl->OpenFile(clip.c_str());
  ctrl->Play();
  Pump();
  ASSERT_EQ(zrmmPlay_State_Running, player->GetState());
  // The same name, and the same name in capitals: no stop, no reset.
  std::string upper = clip;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  watcher->ids.clear();
  for (const std::string& name : {clip, upper}) {
    ctrl->OpenFile(name.c_str());
    Pump();
    EXPECT_EQ(zrmmPlay_State_Running, player->GetState()) << name;
    EXPECT_EQ(clip, std::string(player->GetSourceFile()));
  }
  EXPECT_EQ(0, watcher->Count(ZRMSG_PLAYER_STATE_CHANGED));

  // Another name is tested only after the playing file was closed: an empty or missing name
  // leaves the player without source.
  const std::string cantPlay = "Can't play file, the selected file is invalid or doesn't exist.";
  for (const std::string& name : {std::string(), Clip("missing.mp4")}) {
    ctrl->OpenFile(Clip("tone.wav").c_str());
    ctrl->Play();
    EXPECT_EQ(cantPlay, ThrownText<CZRItemNotFoundException>([&] { ctrl->OpenFile(name.c_str()); })) << name;
    EXPECT_FALSE(player->HasSource());
    EXPECT_TRUE(player->GetStates()->IsStopped());
  }
  player->Detach(watcher);
}

// Opening a clip leaves the graph cueing instead of waiting for the first picture on the caller's
// (the user interface's) thread; the picture still comes while the player stands stopped, and
// Play runs the graph at once.
TEST_F(PlayerTest, OpeningWaitsForNoPictureAndPlayStartsAtOnce) {
  struct Case {
    const char* name;
    LONG width, height;
  };
  for (const Case& c : {Case{"hd.mp4", 1920, 1080}, Case{"phone.3gp", 176, 144}}) {
    SCOPED_TRACE(c.name);
    SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
    SmartPtr<CQVCONVPlayerCtrl> ctrl = player->GetCtrl();
    CComPtr<IzrmmPlay8> play;
    play.Attach(player->GetPlayObject());
    CComQIPtr<IzrmmObjectWrapper> wrapper(play);
    ASSERT_TRUE(wrapper);
    ENGINE_ASSERT_NO_THROW(ctrl->OpenFile(Clip(c.name).c_str()));
    EXPECT_EQ(zrmmPlay_State_Stopped, player->GetState());
    CComPtr<IUnknown> graph;
    ASSERT_EQ(S_OK, wrapper->GetWrappedObject(&graph));
    CComQIPtr<IMediaControl> control(graph);
    ASSERT_TRUE(control);
    OAFilterState state = State_Stopped;
    EXPECT_TRUE(SUCCEEDED(control->GetState(0, &state)));
    EXPECT_EQ(State_Paused, state) << "the open returned with the graph cueing";
    // The first picture comes without anyone waiting for it.
    CComPtr<IUnknown> renderer;
    ASSERT_EQ(S_OK, play->GetSubObject(zrmmPlay_Object_VideoRenderer, &renderer));
    CComQIPtr<IBasicVideo> video(renderer);
    ASSERT_TRUE(video);
    std::vector<BYTE> image;
    for (int i = 0; i < 3000 && image.empty(); ++i) {
      LONG size = 0;
      if (SUCCEEDED(video->GetCurrentImage(&size, nullptr)) && size > LONG(sizeof(BITMAPINFOHEADER))) {
        image.resize(size_t(size));
        if (FAILED(video->GetCurrentImage(&size, reinterpret_cast<LONG*>(image.data())))) image.clear();
      }
      if (image.empty()) {
        Pump();
        Sleep(10);
      }
    }
    ASSERT_FALSE(image.empty()) << "no first picture";
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
    EXPECT_EQ(c.width, header->biWidth);
    EXPECT_EQ(c.height, std::abs(header->biHeight));
    EXPECT_EQ(zrmmPlay_State_Stopped, player->GetState());
    ctrl->Play();
    EXPECT_EQ(zrmmPlay_State_Running, player->GetState());
    EXPECT_TRUE(SUCCEEDED(control->GetState(0, &state)));
    EXPECT_EQ(State_Running, state);
    // Stopping rewinds to a cueing graph as well; closing stops it.
    ctrl->Stop();
    EXPECT_EQ(zrmmPlay_State_Stopped, player->GetState());
    ctrl->Close();
    EXPECT_TRUE(SUCCEEDED(control->GetState(0, &state)));
    EXPECT_EQ(State_Stopped, state);
    Pump();
  }
}

// Library notifications as the shared window receives them, turned into the player's messages;
// tracking-selection and media-event notices make none, and a throwing observer fails nothing.
TEST_F(PlayerTest, PlayNotificationsBecomePlayerMessages) {
  SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
  SmartPtr<PlayerWatcher> watcher(new PlayerWatcher);
  player->Attach(watcher);
  CZRNotificationTargetWnd* window = player->GetNotifyWnd();
  const UINT number = player->GetNotifyMessage();

  // The library's own: a state change when the player runs.
  player->GetCtrl()->OpenFile(Clip("tone.wav").c_str());
  watcher->ids.clear();
  player->Run();
  Pump();
  EXPECT_GE(watcher->Count(ZRMSG_PLAYER_STATE_CHANGED), 1);
  player->Stop();
  Pump();

  struct Case {
    WPARAM code;
    LPARAM value;
    int* message;  // null: none
  };
  zrmmMediaEvent event{};
  const Case cases[] = {
      {zrmmPlay_Notify_StateChanged, (1 << 16) | 3, &ZRMSG_PLAYER_STATE_CHANGED},
      {zrmmPlay_Notify_Error, static_cast<LPARAM>(VFW_E_NOT_FOUND), &ZRMSG_PLAYER_ERROR},
      {zrmmPlay_Notify_TrackingPositionChanged, 5000, &ZRMSG_PLAYER_POSITION_CHANGED},
      {zrmmPlay_Notify_TrackingSelectionChanged, 0, nullptr},
      {zrmmPlay_Notify_MediaEvent, reinterpret_cast<LPARAM>(&event), nullptr},
  };
  for (const Case& c : cases) {
    watcher->ids.clear();
    SendMessage(window->GetSafeHwnd(), number, c.code, c.value);
    if (c.message) {
      EXPECT_EQ(std::vector<int>{*c.message}, watcher->ids) << c.code;
    } else {
      EXPECT_TRUE(watcher->ids.empty()) << c.code;
    }
  }
  EXPECT_EQ(static_cast<INT32>(VFW_E_NOT_FOUND), watcher->errorCode);
  EXPECT_EQ("Error occurred while playing file.", watcher->errorText);
  watcher->throwing = true;
  EXPECT_NO_THROW(SendMessage(window->GetSafeHwnd(), number, zrmmPlay_Notify_Error, E_FAIL));
  EXPECT_NO_THROW(SendMessage(window->GetSafeHwnd(), number, zrmmPlay_Notify_StateChanged, 0));
  watcher->throwing = false;

  // Audio changes are told once the library took the value.
  watcher->ids.clear();
  player->SetVolume(-2000);
  EXPECT_EQ(-2000, player->GetVolume());
  player->SetMute(true);
  EXPECT_TRUE(player->IsMuted());
  player->SetMute(false);
  EXPECT_FALSE(player->IsMuted());
  EXPECT_EQ(3, watcher->Count(ZRMSG_PLAYER_AUDIO_CHANGED));
  EXPECT_THROW(player->SetVolume(100), CZRHRFailedException);
  EXPECT_EQ(3, watcher->Count(ZRMSG_PLAYER_AUDIO_CHANGED));
  player->Detach(watcher);
}

// The wrappers' failures: texts and HRESULTs as the player reports them.
TEST_F(PlayerTest, WrapperFailuresAndPassThroughs) {
  SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
  // A file the library cannot open: the HRESULT's own text. Stop and Pause raise nothing.
  EXPECT_THROW(player->SetSourceFile(Clip("missing.mp4").c_str()), CZRHRFailedException);
  EXPECT_NO_THROW(player->Stop());
  EXPECT_NO_THROW(player->Pause());
  try {
    player->GetSourceFilter();
    ADD_FAILURE() << "a source filter without source";
  } catch (const CZRHRFailedException& e) {
    EXPECT_EQ(0, std::string(e.GetMessage()).find("Failed to get source filter's interface. Details: "))
        << e.GetMessage();
  }
  try {
    player->GetSubObject(77);
    ADD_FAILURE() << "an unknown sub-object";
  } catch (const CZRHRFailedException& e) {
    EXPECT_EQ(0, std::string(e.GetMessage()).find("Player: Error occurred while trying to get sub object. Details: "))
        << e.GetMessage();
  }
  player->GetCtrl()->OpenFile(Clip("tone.wav").c_str());
  EXPECT_NEAR(1.0, player->GetDuration(), 0.05);
  player->SetCurrentPosition(0.5);
  EXPECT_NEAR(0.5, player->GetCurrentPosition(), 0.05);
  CComPtr<IUnknown> filter;
  filter.Attach(player->GetSourceFilter());
  EXPECT_TRUE(filter);
  // The video window: none until one is set; 0 detaches.
  EXPECT_EQ(0, player->GetVideoWindowFrame());
  HWND video = CreateWindowA("STATIC", "video", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  player->SetVideoWindowFrame(static_cast<int>(reinterpret_cast<INT_PTR>(video)));
  EXPECT_EQ(static_cast<int>(reinterpret_cast<INT_PTR>(video)), player->GetVideoWindowFrame());
  player->SetVideoWindowFrame(0);
  EXPECT_EQ(0, player->GetVideoWindowFrame());
  DestroyWindow(video);
  // The extensions need a host.
  SmartPtr<CQVCONVPlayerCtrl> lone(new CQVCONVPlayerCtrl);
  EXPECT_EQ("Internal Error (model not available)", ThrownText([&] { lone->Play(); }));
  SmartPtr<CQVCONVPlayerStates> loneStates(new CQVCONVPlayerStates);
  EXPECT_EQ("Internal Error (model not available)", ThrownText([&] { loneStates->CanPlay(); }));
}

// ---- DVD source wrappers ----

// A DVD title chosen through the wrappers on the player's own DVD source, then played.
TEST_F(PlayerTest, DvdTitlePlayedThroughTheWrappers) {
  SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
  ENGINE_ASSERT_NO_THROW(player->GetCtrl()->OpenFile((dvd_ + "/VIDEO_TS.IFO").c_str()));
  CComPtr<IUnknown> filter;
  filter.Attach(player->GetSourceFilter());
  ASSERT_TRUE(filter);
  SmartPtr<CQVCONVIzrmmDVDSourceWrapper> source;
  ENGINE_ASSERT_NO_THROW(source = new CQVCONVIzrmmDVDSourceWrapper(filter));
  ASSERT_EQ(2, source->GetTitleCount());
  // Only the second title's chapters 1 and 3.
  source->SetSelected(zrmmDVDSource_Unselected);
  EXPECT_EQ(-1, source->FindSelectedTitle());
  SmartPtr<CQVCONVIzrmmDVDTitleWrapper> title = source->GetTitle(1);
  ASSERT_EQ(3, title->GetChapterCount());
  title->GetChapter(0)->SetSelected(true);
  title->GetChapter(2)->SetSelected(true);
  // Partially selected titles never count as the selected one.
  EXPECT_EQ(zrmmDVDTitleSelected_Some, title->GetSelectedState());
  EXPECT_EQ(-1, source->FindSelectedTitle());
  title->GetChapter(1)->SetSelected(true);
  EXPECT_EQ(1, source->FindSelectedTitle());
  title->GetChapter(1)->SetSelected(false);
  EXPECT_FALSE(title->GetChapter(1)->IsSelected());
  const double expected = title->GetChapter(0)->GetDuration() + title->GetChapter(2)->GetDuration();
  EXPECT_LT(expected, dvdtest::kTitleSeconds - 0.3);
  // Two wrappers of one library title: a choice through one is seen through the other.
  SmartPtr<CQVCONVIzrmmDVDTitleWrapper> again = source->GetTitle(1);
  EXPECT_NE(title.Get(), again.Get());
  ASSERT_EQ(1, again->GetAudioStreamCount());
  again->SetSelectedAudioStream(0);
  EXPECT_EQ(0, title->GetSelectedAudioStream());
  // A bad index is the library's HRESULT.
  EXPECT_THROW(source->GetTitle(2), CZRHRFailedException);
  EXPECT_THROW(title->GetChapter(-1), CZRHRFailedException);

  // The player plays what was chosen.
  EXPECT_NEAR(expected, player->GetDuration(), 0.1);
  player->GetCtrl()->Play();
  EXPECT_EQ(zrmmPlay_State_Running, player->GetState());
  player->GetCtrl()->TogglePause();
  EXPECT_EQ(zrmmPlay_State_Paused, player->GetState());
  player->GetCtrl()->Close();
  EXPECT_FALSE(player->HasSource());
  // The wrapper keeps its interface; the source it stood for is gone from the player.
  EXPECT_TRUE(source->IsBound());
  SmartPtr<CQVCONVIzrmmDVDSourceWrapper> unbound(new CQVCONVIzrmmDVDSourceWrapper);
  EXPECT_EQ("DVD Source Filter", ThrownText<CZRNoInterfaceException>([&] { unbound->GetTitleCount(); }));
}

// ---- DVD structure tree ----

// Windows primary language ids of the fixtures' languages.
LONG LanguageId(const std::string& letters) {
  static const std::map<std::string, LONG> ids = {{"en", 0x09}, {"fr", 0x0C}, {"de", 0x07}};
  auto it = ids.find(letters);
  return it == ids.end() ? 0 : it->second;
}

TEST_F(PlayerTest, DvdTreeEqualsWhatLibdvdreadReads) {
  for (const std::string& folder : {dvd_, multi_}) {
    SCOPED_TRACE(folder);
    SmartPtr<CQVCONVDVDStructRoot> root;
    ENGINE_ASSERT_NO_THROW(root = new CQVCONVDVDStructRoot(CString((folder + "/VIDEO_TS.IFO").c_str())));
    std::vector<dvdref::RefTitle> ref = dvdref::ReadWithLibdvdread(folder);
    ASSERT_EQ(static_cast<int>(ref.size()), root->GetTitleCount());
    double total = 0;
    for (int t = 0; t < root->GetTitleCount(); ++t) {
      SmartPtr<CQVCONVDVDStructTitle> title = root->GetTitle(t);
      ASSERT_EQ(static_cast<int>(ref[t].chapters.size()), title->GetChapterCount());
      for (int c = 0; c < title->GetChapterCount(); ++c) {
        LONGLONG duration = 0;
        for (const dvdref::RefCell& cell : ref[t].chapters[c].cells) duration += cell.duration;
        EXPECT_NEAR(duration / 1e7, title->GetChapter(c)->GetDuration(), 1e-6) << t << "." << c;
        total += duration / 1e7;
      }
      ASSERT_EQ(static_cast<int>(ref[t].audio.size()), title->GetAudioTrackCount());
      for (int a = 0; a < title->GetAudioTrackCount(); ++a) {
        EXPECT_EQ(LanguageId(ref[t].audio[a].language), title->GetAudioTrack(a)->m_nLanguage) << a;
        EXPECT_EQ(ref[t].audio[a].channels, title->GetAudioTrack(a)->m_nChannels) << a;
      }
      ASSERT_EQ(static_cast<int>(ref[t].subpictures.size()), title->GetSubtitlesCount());
      for (int s = 0; s < title->GetSubtitlesCount(); ++s)
        EXPECT_EQ(LanguageId(ref[t].subpictures[s].language), title->GetSubtitles(s)->m_nLanguage) << s;
    }
    EXPECT_NEAR(total, root->GetDuration(), 1e-6);
    EXPECT_EQ("Unknown DVD", std::string(root->GetDiscName()));
    EXPECT_FALSE(root->IsFromDrive());
    EXPECT_EQ(folder + "/VIDEO_TS.IFO", std::string(root->GetSourcePath()));
    // The library's main title is the current one; the model does not choose on its own.
    EXPECT_TRUE(root->HasCurrentTitle());
  }
  // The fixture's languages, as the library names them.
  SmartPtr<CQVCONVDVDStructRoot> multi(new CQVCONVDVDStructRoot(CString((multi_ + "/VIDEO_TS.IFO").c_str())));
  SmartPtr<CQVCONVDVDStructTitle> title = multi->GetTitle(0);
  ASSERT_EQ(3, title->GetAudioTrackCount());
  EXPECT_EQ(0x09, title->GetAudioTrack(0)->m_nLanguage);
  EXPECT_EQ(0x0C, title->GetAudioTrack(1)->m_nLanguage);
  EXPECT_EQ(0x07, title->GetAudioTrack(2)->m_nLanguage);
  EXPECT_EQ(zrmmDVD_AudioFormat_AC3, title->GetAudioTrack(0)->m_nAudioFormat);
  EXPECT_EQ(zrmmDVD_AudioFormat_LPCM, title->GetAudioTrack(2)->m_nAudioFormat);
  ASSERT_EQ(2, title->GetSubtitlesCount());
  EXPECT_EQ(0x0C, title->GetSubtitles(1)->m_nLanguage);
}

// A disc in an optical drive is named by its volume label, "Untitled" without one.
TEST_F(PlayerTest, DvdTreeFromADrive) {
  const std::string disc = dvd_.substr(0, dvd_.rfind('/'));  // the folder holding VIDEO_TS
  for (const char* label : {"", "HOLIDAY_2026"}) {
    zrtest::FakeDrives drives;
    win32::Volume volume;
    volume.root = disc + "/";
    volume.device = "/dev/sr0";
    volume.fsType = "udf";
    volume.label = label;
    volume.driveType = DRIVE_CDROM;
    drives.volumes.push_back(volume);
    SmartPtr<CQVCONVDVDStructRoot> root;
    {
      zrtest::DriveScope scope(&drives);
      try {
        root = new CQVCONVDVDStructRoot(CString((dvd_ + "/VIDEO_TS.IFO").c_str()));
      } catch (const CZRException& e) {
        ADD_FAILURE() << e.GetMessage();
      }
    }
    ASSERT_FALSE(root.IsNull());
    EXPECT_TRUE(root->IsFromDrive());
    EXPECT_EQ(*label ? label : "Untitled", std::string(root->GetDiscName()));
    EXPECT_EQ(2, root->GetTitleCount());
    // A copy filled from the record is not from a drive.
    SmartPtr<CQVCONVDVDStructRoot> copy(new CQVCONVDVDStructRootDummy);
    CopySerializableState(copy, root);
    EXPECT_FALSE(copy->IsFromDrive());
    EXPECT_EQ(std::string(root->GetDiscName()), std::string(copy->GetDiscName()));
  }
}

TEST_F(PlayerTest, DvdTreeFromBadPaths) {
  EXPECT_EQ("Invalid or empty file name", ThrownText([] { CQVCONVDVDStructRoot root(CString("")); }));
  EXPECT_EQ("Invalid or empty file name",
            ThrownText([] { CQVCONVDVDStructRoot root(CString(("/" + std::string(300, 'a')).c_str())); }));
  // A clip opens in the converter, but its source is no DVD source.
  EXPECT_EQ("DVD Source Filter", ThrownText<CZRNoInterfaceException>([] {
              CQVCONVDVDStructRoot root(CString(Clip("clip.mp4").c_str()));
            }));
  EXPECT_NE("(no exception)",
            ThrownText([] { CQVCONVDVDStructRoot root(CString(Clip("missing/VIDEO_TS.IFO").c_str())); }));
  // The borrowed converter is back at its defaults after each failure.
  SmartPtr<CQVCONVCacheableConverterRef> entry = CQVCONVConvertersCache::GetInstance()->GetConverterRef();
  EXPECT_EQ(0, entry->GetConverter()->GetRenderedStreams());
}

// The tree written back into the disc: choices by index, as far as the disc goes.
TEST_F(PlayerTest, DvdTreeAppliedToTheSource) {
  SmartPtr<CQVCONVDVDStructRoot> root(new CQVCONVDVDStructRoot(CString((dvd_ + "/VIDEO_TS.IFO").c_str())));
  root->SelectAllChapters(false);
  root->GetTitle(1)->GetChapter(1)->SetSelected(1);
  // A copy through the state depository, with one title more than the disc has.
  SmartPtr<CQVCONVDVDStructRoot> copy(new CQVCONVDVDStructRootDummy);
  CopySerializableState(copy, root);
  SmartPtr<CQVCONVDVDStructTitle> extra = copy->AddTitle();
  extra->AddChapter();
  copy->GetTitle(1)->AddChapter();

  SmartPtr<CQVCONVPlayer> player(new CQVCONVPlayer);
  player->GetCtrl()->OpenFile((dvd_ + "/VIDEO_TS.IFO").c_str());
  CComPtr<IUnknown> filter;
  filter.Attach(player->GetSourceFilter());
  SmartPtr<CQVCONVIzrmmDVDSourceWrapper> source(new CQVCONVIzrmmDVDSourceWrapper(filter));
  ENGINE_ASSERT_NO_THROW(copy->ApplyToSource(source));
  for (int t = 0; t < 2; ++t) {
    SmartPtr<CQVCONVIzrmmDVDTitleWrapper> title = source->GetTitle(t);
    for (int c = 0; c < title->GetChapterCount(); ++c)
      EXPECT_EQ(t == 1 && c == 1, title->GetChapter(c)->IsSelected()) << t << "." << c;
  }
  EXPECT_NEAR(root->GetSelectedDuration(), player->GetDuration(), 0.1);
  // Read back, the disc gives the same choices.
  SmartPtr<CQVCONVDVDStructRoot> back(new CQVCONVDVDStructRootDummy);
  back->ReadFromSource(source);
  int title = 0, chapter = 0;
  back->FindLastSelectedChapter(title, chapter);
  EXPECT_EQ(2, title);
  EXPECT_EQ(2, chapter);
}

// ---- the stored record ----

// Titles with the given chapters (selected, seconds), tracks and subtitles.
SmartPtr<CQVCONVDVDStructRoot> MakeTree(const std::vector<std::vector<std::pair<int, double>>>& titles) {
  SmartPtr<CQVCONVDVDStructRoot> root(new CQVCONVDVDStructRootDummy);
  for (const auto& chapters : titles) {
    SmartPtr<CQVCONVDVDStructTitle> title = root->AddTitle();
    for (const auto& [selected, seconds] : chapters) {
      SmartPtr<CQVCONVDVDStructChapter> chapter = title->AddChapter();
      chapter->SetSelected(selected);
      chapter->SetDuration(seconds);
    }
  }
  return root;
}

SmartPtr<CQVCONVDVDAudioTrack> Track(int format, int language, int extension, int channels) {
  SmartPtr<CQVCONVDVDAudioTrack> t(new CQVCONVDVDAudioTrack);
  t->m_nAudioFormat = format;
  t->m_nLanguage = language;
  t->m_nLanguageExtension = extension;
  t->m_nChannels = channels;
  return t;
}

SmartPtr<CQVCONVDVDSubtitles> Subtitles(int language, int extension) {
  SmartPtr<CQVCONVDVDSubtitles> s(new CQVCONVDVDSubtitles);
  s->m_nLanguage = language;
  s->m_nLanguageExtension = extension;
  return s;
}

const char kGolden[] =
    "01000000 00000000 04 2F647664 04 44697363"         // 1 title, current 0, "/dvd", "Disc"
    "02000000 01000000 01000000"                        // 2 chapters, 1 track, 1 subtitles
    "01000000 000000000000F83F 00000000 0000000000000240"  // (1, 1.5 s), (0, 2.25 s)
    "00000000 09000000 00000000 02000000 00000000"      // AC-3 English stereo, selected
    "0C000000 00000000 FFFFFFFF";                       // French subtitles, none selected

// A root loaded from the golden bytes (the record of a dummy filled by hand).
SmartPtr<CQVCONVDVDStructRoot> LoadGolden(const std::vector<BYTE>& bytes) {
  SmartPtr<CQVCONVDVDStructRoot> root(new CQVCONVDVDStructRootDummy);
  LoadBytes(*root, bytes);
  return root;
}

TEST(DvdStructRecordTest, GoldenBytesAndRoundTrip) {
  SmartPtr<CQVCONVDVDStructRoot> root = LoadGolden(FromHex(kGolden));
  ASSERT_EQ(1, root->GetTitleCount());
  EXPECT_EQ(0, root->GetCurrentTitle());
  EXPECT_EQ("/dvd", std::string(root->GetSourcePath()));
  EXPECT_EQ("Disc", std::string(root->GetDiscName()));
  EXPECT_FALSE(root->IsFromDrive());
  SmartPtr<CQVCONVDVDStructTitle> title = root->GetTitle(0);
  ASSERT_EQ(2, title->GetChapterCount());
  EXPECT_TRUE(title->GetChapter(0)->IsSelected());
  EXPECT_FALSE(title->GetChapter(1)->IsSelected());
  EXPECT_EQ(3.75, root->GetDuration());
  EXPECT_EQ(1.5, root->GetSelectedDuration());
  EXPECT_EQ(9, title->GetAudioTrack(0)->m_nLanguage);
  EXPECT_EQ(2, title->GetAudioTrack(0)->m_nChannels);
  EXPECT_EQ(0, title->GetSelectedAudioTrack());
  EXPECT_EQ(12, title->GetSubtitles(0)->m_nLanguage);
  EXPECT_FALSE(title->HasSubtitlesSelected());

  // Built by hand, the same bytes.
  SmartPtr<CQVCONVDVDStructRoot> built = MakeTree({{{1, 1.5}, {0, 2.25}}});
  built->GetTitle(0)->AddAudioTrack(Track(0, 9, 0, 2));
  built->GetTitle(0)->SelectAudioTrack(0);
  built->GetTitle(0)->AddSubtitles(Subtitles(12, 0));
  LoadBytes(*built, StoreBytes(*root));  // loading replaces what was there
  EXPECT_EQ(fwtest::ToHex(FromHex(kGolden)), fwtest::ToHex(StoreBytes(*built)));

  // Round trip of a bigger tree: every field, and a long path (16-bit text length).
  SmartPtr<CQVCONVDVDStructRoot> big = MakeTree({{{1, 10}, {0, 20.5}}, {}, {{0, 1}, {1, 2}, {1, 3}}});
  big->GetTitle(2)->AddAudioTrack(Track(0, 9, 0, 2));
  big->GetTitle(2)->AddAudioTrack(Track(5, 7, 1, 6));
  big->GetTitle(2)->SelectAudioTrack(1);
  big->GetTitle(2)->AddSubtitles(Subtitles(9, 0));
  big->GetTitle(2)->AddSubtitles(Subtitles(12, 3));
  big->GetTitle(2)->SelectSubtitles(1);
  std::vector<BYTE> bytes = StoreBytes(*big);
  SmartPtr<CQVCONVDVDStructRoot> loaded = LoadGolden(bytes);
  EXPECT_EQ(bytes, StoreBytes(*loaded));
  EXPECT_EQ(3, loaded->GetTitleCount());
  EXPECT_EQ(1, loaded->GetTitle(2)->GetSelectedAudioTrack());
  EXPECT_EQ(1, loaded->GetTitle(2)->GetSelectedSubtitles());
  EXPECT_EQ(6, loaded->GetTitle(2)->GetAudioTrack(1)->m_nChannels);
  EXPECT_EQ(-1, loaded->GetCurrentTitle());
}

// Damaged records are refused with the archive's exception, never read past their end, and
// selections outside their lists load as none.
TEST(DvdStructRecordTest, DamagedRecords) {
  const std::vector<BYTE> golden = FromHex(kGolden);
  for (size_t n = 0; n < golden.size(); ++n) {
    SmartPtr<CQVCONVDVDStructRoot> root(new CQVCONVDVDStructRootDummy);
    EXPECT_TRUE(ThrowsMfc<CArchiveException>([&] { LoadBytes(*root, {golden.begin(), golden.begin() + n}); })) << n;
  }
  struct Case {
    const char* what;
    size_t at;  // the int32 replaced
    const char* value;
  };
  const Case refused[] = {
      {"huge title count", 0, "FFFFFF7F"},  {"negative title count", 0, "FFFFFFFF"},
      {"huge chapter count", 18, "FFFFFF7F"}, {"negative audio count", 22, "00000080"},
      {"huge subtitles count", 26, "FFFFFF7F"},
  };
  for (const Case& c : refused) {
    std::vector<BYTE> bytes = golden;
    std::vector<BYTE> value = FromHex(c.value);
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(c.at));
    SmartPtr<CQVCONVDVDStructRoot> root(new CQVCONVDVDStructRootDummy);
    EXPECT_TRUE(ThrowsMfc<CArchiveException>([&] { LoadBytes(*root, bytes); })) << c.what;
  }
  // Selections beyond the lists (current title 5, audio track 1 of 1, subtitles -7).
  const Case bounded[] = {{"current title", 4, "05000000"}, {"audio track", 70, "01000000"},
                          {"subtitles", 82, "F9FFFFFF"}};
  for (const Case& c : bounded) {
    std::vector<BYTE> bytes = golden;
    std::vector<BYTE> value = FromHex(c.value);
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(c.at));
    SmartPtr<CQVCONVDVDStructRoot> root;
    ASSERT_NO_THROW(root = LoadGolden(bytes)) << c.what;
    EXPECT_EQ(c.at == 4 ? -1 : 0, root->GetCurrentTitle()) << c.what;
    EXPECT_EQ(c.at == 70 ? -1 : 0, root->GetTitle(0)->GetSelectedAudioTrack()) << c.what;
    EXPECT_EQ(-1, root->GetTitle(0)->GetSelectedSubtitles()) << c.what;
  }
}

// ---- editing ----

TEST(DvdStructEditTest, ChaptersAndDurations) {
  // Chapters 2 and 5 of title 1 and chapter 1 of title 3: the last is (3, 1).
  SmartPtr<CQVCONVDVDStructRoot> root =
      MakeTree({{{0, 1}, {1, 2}, {0, 3}, {0, 4}, {1, 5}}, {{0, 6}}, {{1, 7}, {0, 8}}});
  int title = 0, chapter = 0;
  root->FindLastSelectedChapter(title, chapter);
  EXPECT_EQ(3, title);
  EXPECT_EQ(1, chapter);
  EXPECT_EQ(36, root->GetDuration());
  EXPECT_EQ(14, root->GetSelectedDuration());
  EXPECT_TRUE(root->HasSelectedChapters());
  EXPECT_FALSE(root->AreAllChaptersSelected());
  root->SelectAllChapters(true);
  EXPECT_TRUE(root->AreAllChaptersSelected());
  root->SelectAllChapters(false);
  EXPECT_FALSE(root->HasSelectedChapters());
  root->FindLastSelectedChapter(title, chapter);
  EXPECT_EQ(-1, title);
  EXPECT_EQ(-1, chapter);
  EXPECT_TRUE(ThrowsMfc<CInvalidArgException>([&] { root->GetTitle(3); }));
  EXPECT_TRUE(ThrowsMfc<CInvalidArgException>([&] { root->GetTitle(-1); }));
  EXPECT_EQ(root.Get(), root->GetTitle(0)->GetParent());
  EXPECT_EQ(root->GetTitle(0).Get(), root->GetTitle(0)->GetChapter(0)->GetParent());

  SmartPtr<CQVCONVDVDStructRoot> empty(new CQVCONVDVDStructRootDummy);
  EXPECT_EQ(0, empty->GetDuration());
  EXPECT_TRUE(empty->AreAllChaptersSelected());
  EXPECT_FALSE(empty->HasSelectedChapters());
  empty->FindLastSelectedChapter(title, chapter);
  EXPECT_EQ(-1, title);
  EXPECT_EQ(-1, chapter);
  EXPECT_FALSE(empty->HasCurrentTitle());
}

TEST(DvdStructEditTest, TracksAndSubtitlesFollowTheCurrentTitle) {
  // Title 0 (current): en stereo, fr stereo; title 1: fr 5.1, en stereo; title 2: fr stereo.
  SmartPtr<CQVCONVDVDStructRoot> root = MakeTree({{{1, 1}}, {{1, 1}}, {{1, 1}}});
  std::vector<BYTE> record = StoreBytes(*root);
  std::fill(record.begin() + 4, record.begin() + 8, BYTE(0));  // current title 0
  LoadBytes(*root, record);
  auto add = [&](int t, std::vector<SmartPtr<CQVCONVDVDAudioTrack>> tracks, std::vector<SmartPtr<CQVCONVDVDSubtitles>> subs) {
    for (auto& a : tracks) root->GetTitle(t)->AddAudioTrack(a);
    for (auto& s : subs) root->GetTitle(t)->AddSubtitles(s);
  };
  add(0, {Track(0, 9, 0, 2), Track(0, 12, 0, 2)}, {Subtitles(9, 0), Subtitles(12, 0)});
  add(1, {Track(0, 12, 0, 6), Track(0, 9, 0, 2)}, {Subtitles(12, 0)});
  add(2, {Track(0, 12, 0, 2)}, {});
  ASSERT_EQ(0, root->GetCurrentTitle());

  // The French track of title 0: title 1's French has other channels and keeps its choice.
  root->SelectAudioTrack(1);
  EXPECT_EQ(1, root->GetTitle(0)->GetSelectedAudioTrack());
  EXPECT_EQ(-1, root->GetTitle(1)->GetSelectedAudioTrack());
  EXPECT_EQ(0, root->GetTitle(2)->GetSelectedAudioTrack());
  root->SelectAudioTrack(0);
  EXPECT_EQ(1, root->GetTitle(1)->GetSelectedAudioTrack());
  EXPECT_EQ(0, root->GetTitle(2)->GetSelectedAudioTrack());
  EXPECT_TRUE(ThrowsMfc<CInvalidArgException>([&] { root->SelectAudioTrack(5); }));

  root->SelectSubtitles(1);
  EXPECT_EQ(1, root->GetTitle(0)->GetSelectedSubtitles());
  EXPECT_EQ(0, root->GetTitle(1)->GetSelectedSubtitles());
  EXPECT_EQ(-1, root->GetTitle(2)->GetSelectedSubtitles());
  // -1 clears the current title's choice, then fails looking entry -1 up.
  EXPECT_TRUE(ThrowsMfc<CInvalidArgException>([&] { root->SelectSubtitles(-1); }));
  EXPECT_EQ(-1, root->GetTitle(0)->GetSelectedSubtitles());
  EXPECT_EQ(0, root->GetTitle(1)->GetSelectedSubtitles());
  root->EnableSubtitles(true);
  EXPECT_EQ(0, root->GetTitle(0)->GetSelectedSubtitles());
  EXPECT_EQ(0, root->GetTitle(1)->GetSelectedSubtitles());
  EXPECT_EQ(-1, root->GetTitle(2)->GetSelectedSubtitles());  // it has none
  root->EnableSubtitles(false);
  for (int t = 0; t < 3; ++t) EXPECT_FALSE(root->GetTitle(t)->HasSubtitlesSelected());

  // A title's own rules: indexes not below the count are ignored.
  SmartPtr<CQVCONVDVDStructTitle> title = root->GetTitle(0);
  title->SelectAudioTrack(2);
  EXPECT_EQ(0, title->GetSelectedAudioTrack());
  EXPECT_TRUE(ThrowsMfc<CInvalidArgException>([&] { title->GetSubtitles(2); }));

  // Without a current title the root's choices change nothing.
  SmartPtr<CQVCONVDVDStructRoot> none = MakeTree({{{1, 1}}});
  none->GetTitle(0)->AddAudioTrack(Track(0, 9, 0, 2));
  none->SelectAudioTrack(0);
  none->EnableSubtitles(true);
  EXPECT_EQ(-1, none->GetTitle(0)->GetSelectedAudioTrack());
}

}  // namespace
