/*
 * Tests DDE at two levels: how message parameters are packed, and whole conversations of initiate,
 * execute and terminate between a client and a server window. The server window lives in this
 * process or in a child, which is the same test program started again to run RunChild. DdeTest
 * points XDG_RUNTIME_DIR at a temporary folder, where the bridges of parent and child meet. The
 * child reports on its standard output and the parent reads those lines in order, so the prints in
 * RunChild and the expectations in the tests must change together.
 */
#include "win32/dde.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "win32/atoms.h"
#include "win32/errors.h"
#include "win32/memory.h"
#include "win32/window.h"
#include "child_process.h"
#include "dde_client.h"
#include "zr_test.h"

namespace {

const char kService[] = "QEVALINEMOBILE";
const char kTopic[] = "system";
const char kCommand[] = "[open(\"/media/clip one.avi\")]";

// ---- a DDE server window as the application's hidden DDE window answers ----

struct ServerState {
  ATOM app = 0, topic = 0;
  // When false, a command is still acknowledged but not recorded.
  bool enabled = true;
  std::vector<std::string> commands;
  int terminates = 0;
  // Set in the child, whose message loop has to end once the conversation is over.
  bool quitAfterTerminate = false;
};
// Lets the window procedure reach the state of the current test or child. It points to a local
// variable there and is not owned; while it is null, initiates get no answer.
ServerState* g_server = nullptr;

LRESULT CALLBACK ServerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND client = reinterpret_cast<HWND>(wParam);
  switch (msg) {
    case WM_DDE_INITIATE: {
      ATOM a = LOWORD(lParam), t = HIWORD(lParam);
      // A zero atom is a wildcard and gets no answer. Comparing atoms is enough to compare names,
      // as names differing only in case share one atom.
      if (!g_server || !a || !t || a != g_server->app || t != g_server->topic) return 0;
      char name[256];
      GlobalGetAtomNameA(a, name, sizeof name);
      // Adding the name again yields the same atom with one more reference. That reference travels
      // with the answer and the client releases it.
      ATOM ra = GlobalAddAtomA(name);
      GlobalGetAtomNameA(t, name, sizeof name);
      ATOM rt = GlobalAddAtomA(name);
      // Sent, not posted, so the client hears the answer while its own broadcast is still running
      // and Initiate can count it on return.
      SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(ra, rt));
      return 0;
    }
    case WM_DDE_EXECUTE: {
      UINT_PTR lo = 0, hi = 0;
      UnpackDDElParam(WM_DDE_EXECUTE, lParam, &lo, &hi);
      HGLOBAL h = reinterpret_cast<HGLOBAL>(hi);
      std::string text;
      if (const char* p = static_cast<const char*>(GlobalLock(h))) {
        // The text is copied before the acknowledgement is posted, because the client may free the
        // memory once it has the answer.
        text = p;
        GlobalUnlock(h);
      }
      // The execute carried a bare handle, so the reuse makes a new packed parameter: the positive
      // flag in the low value and the client's own handle in the high one.
      PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(hwnd),
                   ReuseDDElParam(lParam, WM_DDE_EXECUTE, WM_DDE_ACK, DDE_FACK, hi));
      if (g_server && g_server->enabled) g_server->commands.push_back(text);
      return 0;
    }
    case WM_DDE_TERMINATE:
      // The echo is posted before the quit, so it is on its way before the child's loop ends.
      PostMessageA(client, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hwnd), lParam);
      if (g_server) {
        ++g_server->terminates;
        if (g_server->quitAfterTerminate) PostQuitMessage(0);
      }
      return 0;
    case WM_TIMER:  // fail-safe of a child process: give up
      // Code 3 tells the time-out apart from a normal end with 0 and from RunChild's own codes 10,
      // 11 and 12.
      PostQuitMessage(3);
      return 0;
    case WM_APP + 1:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

HWND MakeWindow(const char* cls, WNDPROC proc) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = cls;
  // The result is not checked: each DdeTest registers the same client class again, and the window
  // can use the class that already exists.
  RegisterClassExA(&wc);
  // A popup without a parent is a top-level window, which HWND_BROADCAST reaches.
  return CreateWindowExA(0, cls, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

using zrtest::DdeCommandBlock;
using zrtest::DdePumpUntil;
using zrtest::DdeReceived;

// Broadcasts an initiate for the service and topic; the number of answers heard so far.
size_t Initiate(HWND client, std::vector<DdeReceived>& got) {
  zrtest::DdeInitiate(client, kService, kTopic);
  // got must be the vector that g_ddeClientLog points to. It is not cleared here, so a caller that
  // wants the answers to this broadcast alone clears it first.
  return got.size();
}

// ---- the child process: a running instance with a DDE server window ----

int RunChild(const std::string& mode) {
  if (!win32::DdeStartBridge()) return 10;
  // Filled in and published through g_server before the window exists, so the first initiate
  // already finds the atoms to compare.
  ServerState state;
  state.app = GlobalAddAtomA(kService);
  state.topic = GlobalAddAtomA(kTopic);
  state.quitAfterTerminate = true;
  g_server = &state;
  HWND server = MakeWindow("ZrTestDdeServer", &ServerProc);
  if (!server) return 11;
  if (mode == "refuse") {
    win32::SetDdePeerCheck([server](const win32::DdePeer& peer) {
      std::printf("refused %u\n", peer.pid);
      std::fflush(stdout);
      // PostQuitMessage ends only the loop of the thread that calls it. Going through the server
      // window works whichever thread runs this check.
      PostMessageA(server, WM_APP + 1, 0, 0);
      return false;
    });
  }
  SetTimer(server, 1, 20000, nullptr);  // never stay behind for long
  // Printed once the window and the check are in place; the parent waits for this line before it
  // broadcasts. The flush is needed because output to a pipe is otherwise held back in a buffer.
  std::printf("ready %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  MSG m;
  int code = 0;
  for (;;) {
    BOOL r = GetMessageA(&m, nullptr, 0, 0);
    if (r <= 0) {
      // GetMessageA answers 0 for the quit message, whose wParam is the exit code, and -1 for an
      // error.
      code = r == 0 ? static_cast<int>(m.wParam) : 12;
      break;
    }
    DispatchMessageA(&m);
  }
  // Written only after the loop has ended: first the commands, then the number of terminates,
  // which is the order the parent reads.
  for (const std::string& c : state.commands) std::printf("got:%s\n", c.c_str());
  std::printf("terminates:%d\n", state.terminates);
  std::fflush(stdout);
  DestroyWindow(server);
  win32::DdeStopBridge();
  return code;
}

// Runs as the child when started so, before any test.
struct ChildSwitch {
  // g_childSwitch is a global object, so this constructor runs during static initialisation, ahead
  // of main.
  ChildSwitch() { zrtest::ChildMode("ZR_DDE_CHILD", &RunChild); }
} g_childSwitch;

// Passes the mode under the same variable name that ChildSwitch looks for; the two names must stay
// equal.
class Child : public zrtest::ChildProcess {
 public:
  explicit Child(const std::string& mode) : zrtest::ChildProcess("ZR_DDE_CHILD", mode) {}
};

// ---- packed parameters ----

TEST(DdeParamTest, AckAndDataArePackedExecuteIsTheHandle) {
  // The count covers the whole process, so the checks compare it with this starting value to find
  // leaked parameters.
  size_t before = win32::DdePackedParamCount();
  LPARAM lp = PackDDElParam(WM_DDE_ACK, DDE_FACK, 0x12345678u);
  EXPECT_EQ(before + 1, win32::DdePackedParamCount());
  UINT_PTR lo = 0, hi = 0;
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi));
  EXPECT_EQ(static_cast<UINT_PTR>(DDE_FACK), lo);
  // The high value comes back with all its 32 bits, which is why an acknowledgement needs a packed
  // parameter and not two 16-bit words.
  EXPECT_EQ(0x12345678u, hi);
  // Reused for another packed message: the same parameter with new values.
  EXPECT_EQ(lp, ReuseDDElParam(lp, WM_DDE_ACK, WM_DDE_DATA, 7, 8));
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_DATA, lp, &lo, &hi));
  EXPECT_EQ(7u, lo);
  EXPECT_EQ(8u, hi);
  ASSERT_TRUE(FreeDDElParam(WM_DDE_DATA, lp));
  EXPECT_EQ(before, win32::DdePackedParamCount());
  SetLastError(0);
  // A freed parameter is recognised as stale by both calls, so neither a late read nor a second
  // free succeeds.
  EXPECT_FALSE(UnpackDDElParam(WM_DDE_ACK, lp, &lo, &hi));
  EXPECT_FALSE(FreeDDElParam(WM_DDE_ACK, lp));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());

  // Execute: the command memory itself; the low value is 0.
  LPARAM ex = PackDDElParam(WM_DDE_EXECUTE, 0, 0x7777);
  EXPECT_EQ(0x7777, ex);
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_EXECUTE, ex, &lo, &hi));
  EXPECT_EQ(0u, lo);
  EXPECT_EQ(0x7777u, hi);
  EXPECT_TRUE(FreeDDElParam(WM_DDE_EXECUTE, ex));
  // Its answer: a new packed acknowledgement.
  LPARAM ack = ReuseDDElParam(ex, WM_DDE_EXECUTE, WM_DDE_ACK, DDE_FACK, 0x7777);
  EXPECT_EQ(before + 1, win32::DdePackedParamCount());
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_ACK, ack, &lo, &hi));
  EXPECT_EQ(static_cast<UINT_PTR>(DDE_FACK), lo);
  EXPECT_EQ(0x7777u, hi);
  // A packed parameter reused for an unpacked message is freed.
  LPARAM term = ReuseDDElParam(ack, WM_DDE_ACK, WM_DDE_TERMINATE, 0, 0);
  EXPECT_EQ(0, term);
  EXPECT_EQ(before, win32::DdePackedParamCount());

  // Initiate, terminate, request: two 16-bit words.
  LPARAM init = PackDDElParam(WM_DDE_INITIATE, 0xC001, 0xC002);
  EXPECT_EQ(static_cast<LPARAM>(0xC002C001u), init);
  ASSERT_TRUE(UnpackDDElParam(WM_DDE_INITIATE, init, &lo, &hi));
  // The first value sits in the low word and the second in the high word: 0xC001 and 0xC002 make
  // 0xC002C001.
  EXPECT_EQ(0xC001u, lo);
  EXPECT_EQ(0xC002u, hi);
}

TEST(DdeParamTest, AckBitsHaveTheirDocumentedValues) {
  // One field is set at a time and the structure is read back as a 16-bit word, which shows where
  // the compiler puts the bit-fields. A return code of 0x12 must land in the low byte and give
  // 0x0012.
  struct Case {
    int field;
    uint16_t word;
  } cases[] = {{0, 0x8000}, {1, 0x4000}, {2, 0x0012}};
  for (const Case& c : cases) {
    DDEACK a = {};
    if (c.field == 0) a.fAck = 1;
    if (c.field == 1) a.fBusy = 1;
    if (c.field == 2) a.bAppReturnCode = 0x12;
    uint16_t w = 0;
    std::memcpy(&w, &a, sizeof w);
    EXPECT_EQ(c.word, w) << c.field;
  }
  EXPECT_EQ(0x8000, DDE_FACK);
  EXPECT_EQ(0x4000, DDE_FBUSY);
  EXPECT_EQ(0x03E0, WM_DDE_INITIATE);
  EXPECT_EQ(0x03E4, WM_DDE_ACK);
  EXPECT_EQ(0x03E8, WM_DDE_EXECUTE);
}

TEST(DdePeerTest, OnlyTheSameUserMayConnect) {
  win32::DdePeer same{42, static_cast<uint32_t>(geteuid()), static_cast<uint32_t>(getegid())};
  EXPECT_TRUE(win32::DdePeerAllowed(same));
  win32::DdePeer other = same;
  other.uid = same.uid + 1;
  EXPECT_FALSE(win32::DdePeerAllowed(other));
  other.uid = 65534;
  // Written as a comparison because the test may itself run as user 65534, who is then the same
  // user.
  EXPECT_EQ(same.uid == 65534, win32::DdePeerAllowed(other));
}

// ---- conversations ----

class DdeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since the setenv below may invalidate the pointer from getenv.
    oldRuntime_ = old ? old : "";
    // Keeps an unset variable apart from an empty one, so TearDown can unset it again.
    hadRuntime_ = old != nullptr;
    // Has to come before a test starts the bridge, which takes its folder from this variable.
    setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
    packedBefore_ = win32::DdePackedParamCount();
    zrtest::g_ddeClientLog = &got_;
    client_ = MakeWindow("ZrTestDdeClient", &zrtest::DdeClientProc);
    ASSERT_NE(nullptr, client_);
    SetTimer(client_, 1, 15000, nullptr);  // fail-safe of the waits below
  }
  void TearDown() override {
    KillTimer(client_, 1);
    DestroyWindow(client_);
    // The log pointer refers to a member of this fixture and must not outlive it.
    zrtest::g_ddeClientLog = nullptr;
    g_server = nullptr;
    win32::DdeStopBridge();
    // The peer check and the time-out are settings of the whole process; resetting them keeps one
    // test's choice out of the next.
    win32::SetDdePeerCheck(nullptr);
    win32::DdeSetRemoteTimeout(5000);
    if (hadRuntime_) setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
  }

  // Members live from before SetUp until after TearDown, so the folder still exists when the
  // bridge is stopped.
  zrtest::TempDir runtime_;
  std::string oldRuntime_;
  bool hadRuntime_ = false;
  size_t packedBefore_ = 0;
  std::vector<DdeReceived> got_;
  HWND client_ = nullptr;
};

TEST_F(DdeTest, InsideOneProcess) {
  ServerState state;
  state.app = GlobalAddAtomA(kService);
  state.topic = GlobalAddAtomA(kTopic);
  g_server = &state;
  HWND server = MakeWindow("ZrTestDdeServer", &ServerProc);
  ASSERT_NE(nullptr, server);
  ASSERT_TRUE(win32::DdeStartBridge());  // with no other process it adds nothing

  ASSERT_EQ(1u, Initiate(client_, got_));
  EXPECT_EQ(server, got_[0].from);
  EXPECT_EQ(kService, got_[0].app);
  EXPECT_EQ(kTopic, got_[0].topic);
  // The server added one reference to each atom and the client released it again.
  EXPECT_EQ(1, win32::GlobalAtomRefCount(state.app));
  // One reference is left, the test's own from GlobalAddAtomA.
  EXPECT_EQ(1, win32::GlobalAtomRefCount(state.topic));

  got_.clear();
  HGLOBAL cmd = DdeCommandBlock(kCommand);
  ASSERT_TRUE(PostMessageA(server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client_),
                           PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(cmd))));
  // The server window belongs to this thread, so the posted command is handled only while the
  // messages are pumped here.
  ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_ACK));
  ASSERT_EQ(1u, got_.size());
  EXPECT_EQ(server, got_[0].from);
  EXPECT_EQ(static_cast<UINT_PTR>(DDE_FACK), got_[0].lo);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(cmd), got_[0].hi);
  // The acknowledgement gives the memory back to the client, which frees it; GlobalFree answers
  // null on success.
  EXPECT_EQ(nullptr, GlobalFree(cmd));
  ASSERT_EQ(1u, state.commands.size());
  EXPECT_EQ(kCommand, state.commands[0]);

  got_.clear();
  PostMessageA(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client_), 0);
  ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_TERMINATE));
  EXPECT_EQ(server, got_.back().from);
  EXPECT_EQ(packedBefore_, win32::DdePackedParamCount());

  // Another topic, or wildcards, are not answered.
  got_.clear();
  ATOM a = GlobalAddAtomA(kService);
  ATOM other = GlobalAddAtomA("other");
  // These broadcasts go out directly, because Initiate always uses the fixed service and topic, so
  // the flag is raised and lowered by hand.
  zrtest::g_ddeInitiating = true;
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client_), MAKELPARAM(a, other));
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client_), 0);
  zrtest::g_ddeInitiating = false;
  EXPECT_TRUE(got_.empty());
  GlobalDeleteAtom(a);
  GlobalDeleteAtom(other);
  DestroyWindow(server);
  GlobalDeleteAtom(state.app);
  GlobalDeleteAtom(state.topic);
}

TEST_F(DdeTest, OpenReachesARunningInstanceInAnotherProcess) {
  ASSERT_TRUE(win32::DdeStartBridge());
  // "/zr-dde/s-" has 10 characters; whatever follows it in the folder name is left out of the
  // comparison.
  EXPECT_EQ(runtime_.path() + "/zr-dde/s-", win32::DdeRuntimeFolder().substr(0, runtime_.path().size() + 10));
  Child child("serve");
  ASSERT_GT(child.pid(), 0);
  // Waiting for this line makes sure the child's server window exists before the broadcast.
  ASSERT_EQ("ready " + std::to_string(child.pid()), child.Line());

  // The broadcast: exactly one answer, from a window here that stands for the remote one.
  ASSERT_EQ(1u, Initiate(client_, got_));
  HWND server = got_[0].from;
  EXPECT_TRUE(IsWindow(server));
  DWORD pid = 0;
  GetWindowThreadProcessId(server, &pid);
  EXPECT_EQ(static_cast<DWORD>(getpid()), pid);
  EXPECT_EQ(kService, got_[0].app);
  EXPECT_EQ(kTopic, got_[0].topic);
  EXPECT_EQ(0, GlobalFindAtomA(kService));  // every reference taken on the way was released

  // The command: a positive answer that hands our own memory back.
  got_.clear();
  HGLOBAL cmd = DdeCommandBlock(kCommand);
  // An execute parameter is the bare handle, so passing it directly equals PackDDElParam with a
  // low value of 0.
  ASSERT_TRUE(PostMessageA(server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client_), reinterpret_cast<LPARAM>(cmd)));
  ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_ACK));
  const DdeReceived& ack = got_.back();
  EXPECT_EQ(server, ack.from);
  // Only the positive flag is compared, so other bits of the status word may differ.
  EXPECT_EQ(static_cast<UINT_PTR>(DDE_FACK), ack.lo & DDE_FACK);
  // A memory handle means nothing in the other process, so the answer must carry the one given
  // here.
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(cmd), ack.hi);
  EXPECT_EQ(nullptr, GlobalFree(cmd));

  // Terminate: echoed by the server, through the proxy.
  got_.clear();
  PostMessageA(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client_), 0);
  ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_TERMINATE));
  EXPECT_EQ(server, got_.back().from);

  EXPECT_EQ(std::string("got:") + kCommand, child.Line());
  EXPECT_EQ("terminates:1", child.Line());
  // The child leaves its loop through quitAfterTerminate, so 0 also shows that its 20-second timer
  // did not end it.
  EXPECT_EQ(0, child.Wait());
  EXPECT_EQ(packedBefore_, win32::DdePackedParamCount());
}

// A running instance answers only in its own session: the same display (any screen of it), data
// folder and registry folder.
TEST_F(DdeTest, OnlyTheSameSessionIsReached) {
  // Set before the bridge starts, together with the registry folder, so this process has a known
  // session to compare the children with.
  zrtest::EnvVarScope display("DISPLAY", ":7");
  zrtest::TempDir registry;
  zrtest::EnvVarScope registryDir("ZR_REGISTRY_DIR", registry.path().c_str());
  ASSERT_TRUE(win32::DdeStartBridge());
  zrtest::TempDir otherRegistry, otherConfig;
  struct Case {
    const char* name;
    const char* variable;
    std::string value;
    size_t answers;
  };
  const Case cases[] = {
      {"same display, another screen", "DISPLAY", ":7.0", 1},
      {"another display", "DISPLAY", ":8", 0},
      {"another registry", "ZR_REGISTRY_DIR", otherRegistry.path(), 0},
      {"another data folder", "XDG_CONFIG_HOME", otherConfig.path(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A pointer, so the child can be started in the inner scope and live on after the variable is
    // restored.
    std::unique_ptr<Child> child;
    {
      // The child inherits the changed variable when it starts. The parent has its own value back
      // before the broadcast, so just one side differs.
      zrtest::EnvVarScope changed(c.variable, c.value.c_str());
      child = std::make_unique<Child>("serve");
    }
    ASSERT_EQ("ready " + std::to_string(child->pid()), child->Line());
    got_.clear();
    EXPECT_EQ(c.answers, Initiate(client_, got_));
  }
}

TEST_F(DdeTest, ConnectionsOfAnotherUserAreRefused) {
  ASSERT_TRUE(win32::DdeStartBridge());
  Child child("refuse");  // the child's check refuses everyone, as it would another user
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ("ready " + std::to_string(child.pid()), child.Line());
  EXPECT_EQ(0u, Initiate(client_, got_));
  // The child names the process it refused, which must be this one.
  EXPECT_EQ("refused " + std::to_string(getpid()), child.Line());
  // No "got:" line comes first and the count is 0, so neither a command nor a terminate reached
  // the server window.
  EXPECT_EQ("terminates:0", child.Line());
  EXPECT_EQ(0, child.Wait());
}

TEST_F(DdeTest, OurOwnCheckRefusesTheServer) {
  ASSERT_TRUE(win32::DdeStartBridge());
  Child child("serve");
  ASSERT_EQ("ready " + std::to_string(child.pid()), child.Line());
  // The counter belongs to the whole process, so only the increase is compared.
  size_t refusedBefore = win32::DdeRefusedConnections();
  // Here the child would accept; the refusal comes from this side when it looks at who is
  // answering. TearDown removes the check.
  win32::SetDdePeerCheck([](const win32::DdePeer&) { return false; });
  EXPECT_EQ(0u, Initiate(client_, got_));
  EXPECT_EQ(refusedBefore + 1, win32::DdeRefusedConnections());
}

TEST_F(DdeTest, SilentPeersAndLeftoverSocketsDoNotHoldTheInitiate) {
  ASSERT_TRUE(win32::DdeStartBridge());
  std::string folder = win32::DdeRuntimeFolder();
  // Creates the socket file and returns the descriptor, which the caller closes. The zeroed
  // address and the copy of one byte less than its size keep the path terminated.
  auto bindAt = [](const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
    return fd;
  };
  // A socket whose process has gone: removed on the way.
  pid_t gone = fork();
  // _exit skips the exit handlers and buffered output copied from the parent. After waitpid the
  // process is fully gone and its number names no running process.
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  std::string stale = folder + "/" + std::to_string(gone) + ".sock";
  // Closing the descriptor leaves the socket file on disk, as a crashed process would.
  close(bindAt(stale));
  // A process that listens and never answers: given up after the time-out.
  std::string silentPath = folder + "/1.sock";
  int silent = bindAt(silentPath);
  // The queue of listen lets a connection succeed without an accept, so the caller connects and
  // then hears nothing.
  ASSERT_EQ(0, listen(silent, 4));
  win32::DdeSetRemoteTimeout(300);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0u, Initiate(client_, got_));
  auto took = std::chrono::steady_clock::now() - start;
  // Well above the 300 ms set here to allow for a slow machine, yet below the 5000 ms that
  // TearDown puts back.
  EXPECT_LT(took, std::chrono::seconds(3));
  EXPECT_NE(0, access(stale.c_str(), F_OK));
  close(silent);
  unlink(silentPath.c_str());
}

TEST_F(DdeTest, RuntimeFolderIsPrivate) {
  ASSERT_TRUE(win32::DdeStartBridge());
  struct stat st;
  ASSERT_EQ(0, stat(win32::DdeRuntimeFolder().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // The socket is named after the process number, the same pattern the leftover and silent sockets
  // above imitate.
  std::string sock = win32::DdeRuntimeFolder() + "/" + std::to_string(getpid()) + ".sock";
  ASSERT_EQ(0, stat(sock.c_str(), &st));
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  win32::DdeStopBridge();
  EXPECT_NE(0, access(sock.c_str(), F_OK));
  // A folder that others can enter is not used.
  win32::DdeStopBridge();
  std::string open = runtime_.path() + "/open";
  mkdir(open.c_str(), 0755);
  setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  mkdir((open + "/zr-dde").c_str(), 0755);
  // mkdir applies the umask, which could already have removed the rights of others; chmod sets
  // 0755 exactly.
  chmod((open + "/zr-dde").c_str(), 0755);
  EXPECT_FALSE(win32::DdeStartBridge());
}

// Without a runtime folder the bridge uses the user's own configuration folder, which nobody else
// can take first (a name in /tmp can be).
TEST_F(DdeTest, WithoutARuntimeFolderTheUsersConfigurationFolderIsUsed) {
  zrtest::HomeScope home;
  unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(win32::DdeStartBridge());
  const std::string base = home.home() + "/.config/zr-dde";
  // The 3 extra characters are "/s-".
  EXPECT_EQ(base + "/s-", win32::DdeRuntimeFolder().substr(0, base.size() + 3));
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link to a private folder would not pass for
  // one.
  ASSERT_EQ(0, lstat(base.c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  // home ends with this function, before TearDown runs, so the bridge is stopped while its folder
  // still exists.
  win32::DdeStopBridge();
}

}  // namespace
