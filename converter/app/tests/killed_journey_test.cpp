// The program as its user meets it after a crash: the real "Qevaline Mobile" on a real X server
// with a window manager, files opened with it, killed with SIGKILL and started again; the restore
// question answered with real keys. Nothing the killed runs did is lost, and what the run after
// a kill does is kept.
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
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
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

}  // namespace
