// The program as its user meets it: the real "Qevaline Mobile" started as its own process on a
// real X server with a window manager, driven by real keys and clicks.
// - After a crash: files opened with it, killed with SIGKILL and started again; the restore
//   question answered with real keys. Nothing the killed runs did is lost, and what the run after
//   a kill does is kept.
// - As the run script leaves it (registered, the manual beside it, no documents folder yet): its
//   message box answered by a click, a clip handed to it converts to the source's picture shape,
//   frames and sound (ffprobe, cropdetect), F1 opens the manual with the desktop's opener.
// - Started by a user whose registry lacks it: it registers its components and works.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <list>
#include <set>
#include <map>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "ff_support.h"
#include "ui/tests/desktop_test_support.h"
#include "zr_test.h"
#include "zr_ui.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

namespace fs = std::filesystem;

bool Holds(const std::string& path, const std::vector<std::string>& texts) {
  const std::string bytes = zrtest::ReadFileBytes(path);
  for (const std::string& t : texts)
    if (bytes.find(t) == std::string::npos) return false;
  return true;
}

// Waits in real time (the program is another process) up to a limit.
bool WaitUntil(const std::function<bool()>& done, int seconds = 90) {
  return desktoptest::WaitFor(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }, seconds);
}

class KilledJourney : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    wm_.Start();
  }
  static void TearDownTestSuite() {
    wm_.Stop();
    zr::ui::Shutdown();
  }
  void SetUp() override {
    if (!wm_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
  }
  void TearDown() override {
    for (pid_t pid : running_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // The program started with its arguments; its process id.
  pid_t Start(const std::vector<std::string>& files) {
    std::vector<std::string> args{QV_PROGRAM};
    args.insert(args.end(), files.begin(), files.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, QV_PROGRAM, nullptr, nullptr, argv.data(), environ) != 0) return 0;
    running_.push_back(pid);
    return pid;
  }
  void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::erase(running_, pid);
  }
  // A second start with a file: it hands the file to the running program and ends (ended by
  // force when it did not, which fails the test instead of hanging it).
  int Open(const std::string& file) { return zrtest::RunProgram({"timeout", "-s", "KILL", "60", QV_PROGRAM, file}); }

  // The program's first visible window (the restore question comes before the main window).
  static std::string WindowOf(pid_t pid) {
    std::string out;
    for (int i = 0; i < 300 && out.empty(); ++i) {
      zrtest::RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &out);
      if (out.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return out.substr(0, out.find('\n'));
  }
  // That window activated; its id, empty when the program shows none.
  static std::string ActivateWindowOf(pid_t pid) {
    const std::string window = WindowOf(pid);
    if (!window.empty()) desktoptest::Xdotool({"windowactivate", "--sync", window});
    return window;
  }
  // Answers the question of that program with the keys given, then waits for its main window
  // and its loop to take files.
  static bool Answer(pid_t pid, const std::string& keys) {
    const std::string question = ActivateWindowOf(pid);
    if (question.empty()) return false;
    if (!desktoptest::Xdotool({"key", "--clearmodifiers", keys})) return false;
    if (!WaitUntil([&] {
          const std::string now = WindowOf(pid);
          return !now.empty() && now != question;
        }))
      return false;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return true;
  }

  static inline desktoptest::WindowManager wm_;
  std::vector<pid_t> running_;
};

TEST_F(KilledJourney, X11KilledRunsLoseNothingAndTheRunAfterKeepsItsWork) {
  zrtest::TempDir home;
  zrtest::EnvVarScope homeVar("HOME", home.path().c_str());
  zrtest::EnvVarScope config("XDG_CONFIG_HOME", (home.path() + "/.config").c_str());
  zrtest::EnvVarScope registry("ZR_REGISTRY_DIR", (home.path() + "/registry").c_str());
  const std::string runtime = home.path() + "/run";
  ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
  zrtest::EnvVarScope runtimeVar("XDG_RUNTIME_DIR", runtime.c_str());
  zrtest::EnvVarScope asan("ASAN_OPTIONS", "detect_leaks=0");
  ASSERT_EQ(0, zrtest::RunProgram({"bash", QV_REGISTER_SCRIPT, fs::path(QV_PROGRAM).parent_path().string()}));
  fs::create_directories(home.path() + "/Videos");
  std::vector<std::string> clips;
  for (const char* name : {"beach.mp4", "city.mp4", "garden.mp4", "harbour.mp4"}) {
    clips.push_back(home.path() + "/Videos/" + name);
    ASSERT_EQ(0, zrtest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc=size=160x120:rate=10:duration=1", "-pix_fmt", "yuv420p",
                                     clips.back()}));
  }
  const std::string data = home.path() + "/.config/Qeva Solutions, Inc./Qevaline Mobile/4.0.0.009";
  const std::string tasks = data + "/Qevaline.ini";

  // Run 1: two files opened with the program, each on the list on disk soon; then killed.
  const pid_t first = Start({clips[0]});
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitUntil([&] { return Holds(tasks, {clips[0]}); })) << "the first task is saved as it comes";
  ASSERT_EQ(0, Open(clips[1])) << "handed to the running program";
  ASSERT_TRUE(WaitUntil([&] { return Holds(tasks, {clips[0], clips[1]}); }));
  Kill(first);

  // Run 2: asked first; Enter restores. A third file joins the two.
  const pid_t second = Start({});
  ASSERT_GT(second, 0);
  ASSERT_TRUE(Answer(second, "Return"));
  ASSERT_EQ(0, Open(clips[2]));
  ASSERT_TRUE(WaitUntil([&] { return Holds(tasks, {clips[0], clips[1], clips[2]}); }))
      << "restored, nothing lost: " << Holds(tasks, {clips[0]}) << Holds(tasks, {clips[1]}) << Holds(tasks, {clips[2]})
      << " kept " << fs::exists(tasks + ".kept");
  Kill(second);

  // Run 3: declined; its own file is saved, the three of run 2 are kept beside it.
  const pid_t third = Start({});
  ASSERT_GT(third, 0);
  ASSERT_TRUE(Answer(third, "alt+n"));
  ASSERT_EQ(0, Open(clips[3]));
  ASSERT_TRUE(WaitUntil([&] { return Holds(tasks, {clips[3]}); }));
  EXPECT_FALSE(Holds(tasks, {clips[0]}));
  EXPECT_TRUE(Holds(tasks + ".kept", {clips[0], clips[1], clips[2]}));
  // Closed by the window manager's key: a clean end keeps both and leaves no second copy.
  ASSERT_FALSE(ActivateWindowOf(third).empty());
  desktoptest::Xdotool({"key", "--clearmodifiers", "alt+F4"});
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(third, &status, WNOHANG) == third; }));
  std::erase(running_, third);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(Holds(tasks, {clips[3]}));
  EXPECT_TRUE(Holds(tasks + ".kept", {clips[0], clips[1], clips[2]}));
  EXPECT_FALSE(fs::exists(tasks + ".kept.2"));
  // Nothing of the program's own writing is left half-done in the data folder.
  for (const auto& entry : fs::directory_iterator(data))
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp-")) << entry.path();
}

// The program's journeys as a user meets it after scripts/run.sh (or a first start without it).
class ProgramJourney : public KilledJourney {
 protected:
  void SetUp() override {
    KilledJourney::SetUp();
    if (IsSkipped()) return;
    home_ = std::make_unique<zrtest::TempDir>();
    vars_.emplace_back("HOME", home_->path().c_str());
    vars_.emplace_back("XDG_CONFIG_HOME", (home_->path() + "/.config").c_str());
    vars_.emplace_back("ZR_REGISTRY_DIR", (home_->path() + "/registry").c_str());
    const std::string runtime = home_->path() + "/run";
    ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
    vars_.emplace_back("XDG_RUNTIME_DIR", runtime.c_str());
    vars_.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    // The desktop's opener is outside the program: one of the test's own that notes what it opens.
    opened_ = home_->path() + "/opened.txt";
    const std::string bin = home_->path() + "/opener";
    fs::create_directories(bin);
    zrtest::WriteFileBytes(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + opened_ + "'\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const char* path = getenv("PATH");
    vars_.emplace_back("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
  }
  void TearDown() override {
    KilledJourney::TearDown();
    vars_.clear();
    home_.reset();
  }
  std::string Home() const { return home_->path(); }
  static std::string Bin() { return fs::path(QV_PROGRAM).parent_path().string(); }
  static int Register() { return zrtest::RunProgram({"bash", QV_REGISTER_SCRIPT, Bin()}); }

  // The program's main window ("Qevaline Mobile", not the splash before it) activated, once it
  // shows and the program's loop runs; empty when it does not show.
  static std::string MainWindowOf(pid_t pid) {
    std::string main;
    WaitUntil([&] {
      const std::set<std::string> named = NamedWindowsOf(pid);
      main = named.empty() ? std::string() : *named.begin();
      return !main.empty();
    }, 60);
    if (main.empty()) return main;
    desktoptest::Xdotool({"windowactivate", "--sync", main});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return main;
  }
  // The program's visible windows captioned with its name (the main window's, its message boxes),
  // not the splash: it carries the program's name too, and on a busy machine it is still up when
  // the search runs.
  static std::set<std::string> NamedWindowsOf(pid_t pid) {
    std::string out;
    zrtest::RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name",
                        "^Qevaline Mobile$"}, &out);
    std::set<std::string> windows;
    for (size_t at = 0; at < out.size();) {
      const size_t end = std::min(out.find('\n', at), out.size());
      if (end > at && !IsSplash(out.substr(at, end - at))) windows.insert(out.substr(at, end - at));
      at = end + 1;
    }
    return windows;
  }
  static bool IsSplash(const std::string& window) {
    std::string type;
    zrtest::RunProgram({"xprop", "-id", window, "WM_NAME"}, &type);
    return type.find("\"QevaSplashWnd\"") != std::string::npos;
  }
  // A named window of the program that is not among those known (a message box), once one shows.
  static std::string NewWindowOf(pid_t pid, const std::set<std::string>& known) {
    std::string added;
    WaitUntil([&] {
      for (const std::string& w : NamedWindowsOf(pid))
        if (!known.count(w)) added = w;
      return !added.empty();
    }, 60);
    return added;
  }
  // A real click on the button at the lower right of a message box with one button (where the
  // style puts OK), placed by the X server's absolute geometry of the box.
  static bool ClickTheOnlyButton(const std::string& box) {
    std::string info;
    zrtest::RunProgram({"xwininfo", "-id", box}, &info);
    std::map<std::string, int> g;
    for (const char* key : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"}) {
      const size_t at = info.find(key);
      if (at == std::string::npos) return false;
      g[key] = std::atoi(info.c_str() + at + std::strlen(key));
    }
    const int x = g["Absolute upper-left X:"] + g["Width:"] - 50;
    const int y = g["Absolute upper-left Y:"] + g["Height:"] - 26;
    return desktoptest::Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
  }
  // The program's output files under the home folder: the media files named after the source
  // outside its folder, none of them being written.
  std::vector<std::string> Outputs(const std::string& source) const {
    std::vector<std::string> found;
    const std::string stem = fs::path(source).stem().string();
    for (const auto& e : fs::recursive_directory_iterator(Home(), fs::directory_options::skip_permission_denied)) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && e.path() != fs::path(source) && name.rfind(stem + ".", 0) == 0)
        found.push_back(e.path().string());
    }
    return found;
  }

  std::unique_ptr<zrtest::TempDir> home_;
  std::list<zrtest::EnvVarScope> vars_;
  std::string opened_;
};

// The shape of the picture: display width / height, and cropdetect's crop (black bars) of it.
struct Shape {
  double displayAspect = 0;
  int width = 0, height = 0, cropWidth = 0, cropHeight = 0;
};
Shape ShapeOf(const std::string& path) {
  Shape s;
  std::map<std::string, std::string> p = fftest::Probe(path, "stream=codec_type,width,height,sample_aspect_ratio");
  s.width = std::atoi(p["video.width"].c_str());
  s.height = std::atoi(p["video.height"].c_str());
  int sarN = 1, sarD = 1;
  if (std::sscanf(p["video.sample_aspect_ratio"].c_str(), "%d:%d", &sarN, &sarD) != 2 || sarN <= 0 || sarD <= 0)
    sarN = sarD = 1;
  s.displayAspect = s.height > 0 ? double(s.width) * sarN / sarD / s.height : 0;
  const std::string log = fftest::Run("ffmpeg -nostdin -v info -i '" + path +
                                      "' -vf cropdetect=limit=24:round=2:reset=0 -f null - 2>&1");
  const size_t at = log.rfind("crop=");
  if (at != std::string::npos) std::sscanf(log.c_str() + at, "crop=%d:%d", &s.cropWidth, &s.cropHeight);
  return s;
}

// Sound's start less the picture's, in seconds.
double AVOffset(const std::string& path) {
  std::map<std::string, std::string> p = fftest::Probe(path, "stream=codec_type,start_time");
  return std::atof(p["audio.start_time"].c_str()) - std::atof(p["video.start_time"].c_str());
}

TEST_F(ProgramJourney, X11AsTheRunScriptLeavesItAClipConvertsToItsShapeAndF1OpensTheManual) {
  ASSERT_EQ(0, Register());
  fs::create_directories(Home() + "/Videos");
  const std::string clip = Home() + "/Videos/square.mp4";
  ASSERT_EQ(0, zrtest::RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                   "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip}));
  const std::string manual = Bin() + "/Help/QevalineMobile.html";
  ASSERT_TRUE(fs::exists(manual)) << "the manual is built with the program";

  const pid_t program = Start({});
  ASSERT_GT(program, 0);
  const std::string main = MainWindowOf(program);
  ASSERT_FALSE(main.empty()) << "the main window shows";
  const std::string data = Home() + "/.config/Qeva Solutions, Inc./Qevaline Mobile/4.0.0.009";

  // Convert with nothing to convert: the program says so in a box, answered by a click.
  const std::set<std::string> before = NamedWindowsOf(program);
  ASSERT_TRUE(desktoptest::Xdotool({"key", "--clearmodifiers", "ctrl+shift+s"}));
  const std::string box = NewWindowOf(program, before);
  ASSERT_FALSE(box.empty()) << "a message box";
  ASSERT_TRUE(ClickTheOnlyButton(box));
  ASSERT_TRUE(WaitUntil([&] { return NamedWindowsOf(program).count(box) == 0; }, 30)) << "the click answered the box";

  // A clip opened with the program joins the running one and converts after Ctrl+Shift+S.
  ASSERT_EQ(0, Open(clip));
  ASSERT_TRUE(WaitUntil([&] { return Holds(data + "/Qevaline.ini", {clip}); }));
  desktoptest::Xdotool({"windowactivate", "--sync", main});
  ASSERT_TRUE(desktoptest::Xdotool({"key", "--clearmodifiers", "ctrl+shift+s"}));
  std::vector<std::string> outputs;
  ASSERT_TRUE(WaitUntil([&] {
    outputs = Outputs(clip);
    return outputs.size() == 1 && fs::path(outputs[0]).filename().string()[0] != '~';
  }, 120)) << outputs.size() << " outputs";
  const std::string output = outputs[0];
  // The picture's shape, frames and sound against the source's.
  const Shape source = ShapeOf(clip), made = ShapeOf(output);
  EXPECT_NEAR(source.displayAspect, made.displayAspect, 0.02) << made.width << "x" << made.height;
  EXPECT_GE(made.cropWidth, made.width - 4) << "no bars at the sides";
  EXPECT_GE(made.cropHeight, made.height - 4) << "no bars above and below";
  std::map<std::string, std::string> probe = fftest::Probe(output, "format=duration:stream=codec_type,r_frame_rate");
  const double seconds = std::atof(probe["format.duration"].c_str());
  EXPECT_NEAR(2.0, seconds, 0.15);
  int rateN = 0, rateD = 1;
  ASSERT_EQ(2, std::sscanf(probe["video.r_frame_rate"].c_str(), "%d/%d", &rateN, &rateD));
  const double rate = double(rateN) / rateD;
  EXPECT_NEAR(2.0 * rate, fftest::ProbeFrames(output, "v:0"), 1.5) << rate << " frames a second";
  EXPECT_NEAR(AVOffset(clip), AVOffset(output), 1.0 / rate) << "sound and picture together";

  // F1: the manual, by the desktop's opener.
  desktoptest::Xdotool({"windowactivate", "--sync", main});
  ASSERT_TRUE(desktoptest::Xdotool({"key", "--clearmodifiers", "F1"}));
  ASSERT_TRUE(WaitUntil([&] { return !zrtest::ReadFileBytes(opened_).empty(); }, 30)) << "nothing opened";
  const std::string opened = zrtest::ReadFileBytes(opened_);
  EXPECT_TRUE(opened.rfind(manual + "\n", 0) == 0 || opened.rfind("file://" + manual + "#", 0) == 0) << opened;

  // Closed by the window manager's key: a clean end.
  desktoptest::Xdotool({"windowactivate", "--sync", main});
  desktoptest::Xdotool({"key", "--clearmodifiers", "alt+F4"});
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(program, &status, WNOHANG) == program; }));
  std::erase(running_, program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ProgramJourney, X11StartedWithoutItsRegistrationItRegistersItselfAndEndsCleanly) {
  const pid_t program = Start({});
  ASSERT_GT(program, 0);
  ASSERT_FALSE(MainWindowOf(program).empty()) << "the main window shows";
  // What it registered is there for the next start and for scripts.
  std::string out;
  zrtest::RunProgram({"grep", "-rl", "ZRMM.zrmmConvert", Home() + "/registry"}, &out);
  EXPECT_FALSE(out.empty()) << "registered in the user's registry";
  desktoptest::Xdotool({"key", "--clearmodifiers", "alt+F4"});
  int status = 0;
  ASSERT_TRUE(WaitUntil([&] { return waitpid(program, &status, WNOHANG) == program; }));
  std::erase(running_, program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
