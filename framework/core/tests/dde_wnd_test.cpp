// The DDE target window: initiate, execute and terminate inside one process, and an open
// command that reaches the window of a second process through the DDE bridge.
#include "core/dde_wnd.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zr_test.h"

extern char** environ;

namespace {

const char kService[] = "QEVALINEMOBILE";
const char kTopic[] = "system";
const char kCommand[] = "[open(\"/media/clip one.avi\")]";

// The application object's part: its atoms and its command handler.
struct Owner : IZRDDEOwner {
  ATOM app = 0, topic = 0;
  BOOL accept = TRUE;
  std::vector<std::string> commands;
  bool print = false;  // the child process reports each command on its output
  Owner() : app(GlobalAddAtom(kService)), topic(GlobalAddAtom(kTopic)) {}
  ~Owner() override {
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(topic);
  }
  ATOM GetDDEApplicationAtom() override { return app; }
  ATOM GetDDETopicAtom() override { return topic; }
  BOOL OnDDECommand(LPSTR command) override {
    commands.push_back(command);
    if (print) {
      std::printf("got:%s\n", command);
      std::fflush(stdout);
    }
    return accept;
  }
};

// ---- a client window that records what it is told ----

struct Received {
  UINT msg;
  HWND from;
  UINT_PTR lo, hi;
  std::string app, topic;  // names of an initiate answer
};
std::vector<Received>* g_client = nullptr;
bool g_initiating = false;

LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND from = reinterpret_cast<HWND>(wParam);
  if (msg == WM_DDE_ACK && g_initiating) {
    Received r{msg, from, LOWORD(lParam), HIWORD(lParam), "", ""};
    char name[256];
    r.app.assign(name, GlobalGetAtomName(static_cast<ATOM>(r.lo), name, sizeof name));
    r.topic.assign(name, GlobalGetAtomName(static_cast<ATOM>(r.hi), name, sizeof name));
    GlobalDeleteAtom(static_cast<ATOM>(r.lo));
    GlobalDeleteAtom(static_cast<ATOM>(r.hi));
    if (g_client) g_client->push_back(r);
    return 0;
  }
  if (msg == WM_DDE_ACK) {
    Received r{msg, from, 0, 0, "", ""};
    UnpackDDElParam(WM_DDE_ACK, lParam, &r.lo, &r.hi);
    FreeDDElParam(WM_DDE_ACK, lParam);
    if (g_client) g_client->push_back(r);
    return 0;
  }
  if (msg == WM_DDE_TERMINATE || msg == WM_TIMER) {
    if (g_client) g_client->push_back(Received{msg, from, 0, 0, "", ""});
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Runs the thread's messages until the client has heard `msg` (false when its fail-safe timer
// fired first).
bool PumpUntil(std::vector<Received>& got, UINT msg) {
  MSG m;
  for (;;) {
    for (const Received& r : got) {
      if (r.msg == msg) return true;
      if (r.msg == WM_TIMER) return false;
    }
    if (GetMessage(&m, nullptr, 0, 0) <= 0) return false;
    DispatchMessage(&m);
  }
}

// Broadcasts an initiate for the two names; the answers are in `got`.
void Initiate(HWND client, const char* service, const char* topic) {
  ATOM a = service ? GlobalAddAtom(service) : 0;
  ATOM t = topic ? GlobalAddAtom(topic) : 0;
  g_initiating = true;
  SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client), MAKELPARAM(a, t));
  g_initiating = false;
  if (a) GlobalDeleteAtom(a);
  if (t) GlobalDeleteAtom(t);
}

HGLOBAL CommandBlock(const char* text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, std::strlen(text) + 1);
  std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
  GlobalUnlock(h);
  return h;
}

// ---- the second process: a running instance with its DDE window ----

// Quits the message loop when the conversation ends.
class ChildDDEWnd : public CZRDDEWnd {
 protected:
  void OnDDETerminate(HWND client, LPARAM lParam) override {
    CZRDDEWnd::OnDDETerminate(client, lParam);
    PostQuitMessage(0);
  }
};

int RunChild() {
  alarm(30);  // never stay behind
  if (!win32::DdeStartBridge()) return 10;
  int code = 0;
  {
    Owner owner;
    owner.print = true;
    SmartPtr<CZRDDEWnd> wnd(new ChildDDEWnd);
    if (!wnd->Create(&owner)) return 11;
    std::printf("ready %d\n", static_cast<int>(getpid()));
    std::fflush(stdout);
    MSG m;
    for (;;) {
      BOOL r = GetMessage(&m, nullptr, 0, 0);
      if (r <= 0) {
        code = r == 0 ? static_cast<int>(m.wParam) : 12;
        break;
      }
      DispatchMessage(&m);
    }
    std::printf("done\n");
    std::fflush(stdout);
  }
  win32::DdeStopBridge();
  return code;
}

// Runs as the second process when started so, before any test.
struct ChildSwitch {
  ChildSwitch() {
    if (std::getenv("ZR_DDEWND_CHILD")) {
      std::fflush(stdout);
      _exit(RunChild());
    }
  }
} g_childSwitch;

class Child {
 public:
  Child() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back("ZR_DDEWND_CHILD=1");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    if (posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  // The next line of the child's output; empty at its end or after the time limit.
  std::string Line(int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p = {out_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::string();
      char chunk[512];
      ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::string();
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  int Wait() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buf_;
};

class DDEWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_client = &got_;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ClientProc;
    wc.lpszClassName = "ZrTestDdeWndClient";
    RegisterClassEx(&wc);
    client_ = CreateWindowEx(0, "ZrTestDdeWndClient", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, client_);
    SetTimer(client_, 1, 15000, nullptr);  // fail-safe of the waits below
    packedBefore_ = win32::DdePackedParamCount();
  }
  void TearDown() override {
    KillTimer(client_, 1);
    DestroyWindow(client_);
    g_client = nullptr;
    win32::DdeStopBridge();
  }

  // Posts an execute to the window and waits for its acknowledgement; the status word.
  UINT_PTR Execute(HWND server, const char* text) {
    got_.clear();
    HGLOBAL cmd = CommandBlock(text);
    EXPECT_TRUE(PostMessage(server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client_),
                            PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(cmd))));
    EXPECT_TRUE(PumpUntil(got_, WM_DDE_ACK));
    UINT_PTR status = got_.empty() ? 0xFFFF : got_.back().lo;
    EXPECT_EQ(server, got_.empty() ? nullptr : got_.back().from);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(cmd), got_.empty() ? 0 : got_.back().hi);  // the client's memory back
    EXPECT_EQ(nullptr, GlobalFree(cmd));
    return status;
  }

  zrtest::TempDir runtime_;
  zrtest::EnvVarScope runtimeScope_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  std::vector<Received> got_;
  HWND client_ = nullptr;
  size_t packedBefore_ = 0;
};

TEST_F(DDEWndTest, AnswersItsServiceAndTopicOnly) {
  Owner owner;
  SmartPtr<CZRDDEWnd> wnd(new CZRDDEWnd);
  ASSERT_TRUE(wnd->Create(&owner));
  HWND server = wnd->GetSafeHwnd();
  ASSERT_TRUE(IsWindow(server));
  EXPECT_FALSE(IsWindowVisible(server));
  char cls[64];
  GetClassName(server, cls, sizeof cls);
  EXPECT_STREQ("QVSCRCAPDDETARGETWND", cls);

  struct Case {
    const char* service;
    const char* topic;
    bool answered;
  };
  const Case cases[] = {
      {kService, kTopic, true},
      {"qevalinemobile", "SYSTEM", true},  // atoms compare without case
      {kService, "other", false},
      {"OTHERAPP", kTopic, false},
      {kService, nullptr, false},
      {nullptr, kTopic, false},
      {nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    got_.clear();
    Initiate(client_, c.service, c.topic);
    ASSERT_EQ(c.answered ? 1u : 0u, got_.size()) << (c.service ? c.service : "0") << "/" << (c.topic ? c.topic : "0");
    if (!c.answered) continue;
    EXPECT_EQ(server, got_[0].from);
    EXPECT_EQ(kService, got_[0].app);
    EXPECT_EQ(kTopic, got_[0].topic);
    // The window added a reference to each atom for the client, which released it again.
    EXPECT_EQ(1, win32::GlobalAtomRefCount(owner.app));
    EXPECT_EQ(1, win32::GlobalAtomRefCount(owner.topic));
  }
  EXPECT_TRUE(owner.commands.empty());
}

TEST_F(DDEWndTest, ExecuteAcknowledgesWhetherTheCommandWasTaken) {
  Owner owner;
  SmartPtr<CZRDDEWnd> wnd(new CZRDDEWnd);
  ASSERT_TRUE(wnd->Create(&owner));
  HWND server = wnd->GetSafeHwnd();

  EXPECT_EQ(static_cast<UINT_PTR>(DDE_FACK), Execute(server, kCommand));
  ASSERT_EQ(1u, owner.commands.size());
  EXPECT_EQ(kCommand, owner.commands[0]);

  // Disabled: nobody gets the command, and the client hears so.
  EnableWindow(server, FALSE);
  EXPECT_EQ(0u, Execute(server, "[open(\"b.avi\")]"));
  EXPECT_EQ(1u, owner.commands.size());
  EnableWindow(server, TRUE);

  // The owner refuses it.
  owner.accept = FALSE;
  EXPECT_EQ(0u, Execute(server, "[bad()]"));
  ASSERT_EQ(2u, owner.commands.size());
  EXPECT_EQ("[bad()]", owner.commands[1]);

  // Every terminate is echoed.
  for (int i = 0; i < 2; ++i) {
    got_.clear();
    PostMessage(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client_), 0);
    ASSERT_TRUE(PumpUntil(got_, WM_DDE_TERMINATE));
    EXPECT_EQ(server, got_.back().from);
  }
  EXPECT_EQ(packedBefore_, win32::DdePackedParamCount());

  // The last release destroys the window.
  wnd.Reset();
  EXPECT_FALSE(IsWindow(server));
}

TEST_F(DDEWndTest, WithoutOwnerNothingIsAnsweredOrTaken) {
  SmartPtr<CZRDDEWnd> wnd(new CZRDDEWnd);
  EXPECT_EQ(nullptr, wnd->GetSafeHwnd());
  EXPECT_EQ(nullptr, wnd->GetOwner());
  ASSERT_TRUE(wnd->Create(nullptr));
  Initiate(client_, kService, kTopic);
  EXPECT_TRUE(got_.empty());
  EXPECT_EQ(0u, Execute(wnd->GetSafeHwnd(), kCommand));
  EXPECT_EQ(packedBefore_, win32::DdePackedParamCount());
}

TEST_F(DDEWndTest, OpenReachesTheWindowOfARunningInstance) {
  ASSERT_TRUE(win32::DdeStartBridge());
  Child child;
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ("ready " + std::to_string(child.pid()), child.Line());

  // One answer, from the window here that stands for the other process's window.
  Initiate(client_, kService, kTopic);
  ASSERT_EQ(1u, got_.size());
  HWND server = got_[0].from;
  EXPECT_TRUE(IsWindow(server));
  EXPECT_EQ(kService, got_[0].app);
  EXPECT_EQ(kTopic, got_[0].topic);
  EXPECT_EQ(0, GlobalFindAtom(kService));  // every reference taken on the way was released

  got_.clear();
  HGLOBAL cmd = CommandBlock(kCommand);
  ASSERT_TRUE(PostMessage(server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client_), reinterpret_cast<LPARAM>(cmd)));
  ASSERT_TRUE(PumpUntil(got_, WM_DDE_ACK));
  EXPECT_EQ(server, got_.back().from);
  EXPECT_EQ(static_cast<UINT_PTR>(DDE_FACK), got_.back().lo & DDE_FACK);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(cmd), got_.back().hi);
  EXPECT_EQ(nullptr, GlobalFree(cmd));
  EXPECT_EQ(std::string("got:") + kCommand, child.Line());

  got_.clear();
  PostMessage(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client_), 0);
  ASSERT_TRUE(PumpUntil(got_, WM_DDE_TERMINATE));
  EXPECT_EQ(server, got_.back().from);
  EXPECT_EQ("done", child.Line());
  EXPECT_EQ(0, child.Wait());
  EXPECT_EQ(packedBefore_, win32::DdePackedParamCount());
}

}  // namespace
