// The DDE target window: initiate, execute and terminate inside one process, and an open
// command that reaches the window of a second process through the DDE bridge.
#include "core/dde_wnd.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "dde_client.h"
#include "zr_test.h"

namespace {

const char kService[] = "QEVALINEMOBILE";
const char kTopic[] = "system";
const char kCommand[] = "[open(\"/media/clip one.avi\")]";
const char kDialogCommand[] = "[options()]";  // opens a dialog

// The application object's part: its atoms and its command handler.
struct Owner : IZRDDEOwner {
  ATOM app = 0, topic = 0;
  BOOL accept = TRUE;
  std::vector<std::string> commands;
  HWND client = nullptr;         // when set: whether its acknowledgement was waiting for it
  std::vector<bool> ackWaiting;  // when each command ran
  bool print = false;            // the child process reports each command on its output
  Owner() : app(GlobalAddAtom(kService)), topic(GlobalAddAtom(kTopic)) {}
  ~Owner() override {
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(topic);
  }
  ATOM GetDDEApplicationAtom() override { return app; }
  ATOM GetDDETopicAtom() override { return topic; }
  BOOL OnDDECommand(LPSTR command) override {
    commands.push_back(command);
    if (client) {
      MSG m;
      ackWaiting.push_back(PeekMessage(&m, client, WM_DDE_ACK, WM_DDE_ACK, PM_NOREMOVE) != FALSE);
    }
    if (print) {
      std::printf("got:%s\n", command);
      std::fflush(stdout);
    }
    if (std::string(command) == kDialogCommand) RunDialog();
    return accept;
  }
  // Stands for a modal dialog: a loop of its own until the thread is told to quit (here: when
  // the conversation ends), which it passes on to the loop outside.
  static void RunDialog() {
    MSG m;
    BOOL r;
    while ((r = GetMessage(&m, nullptr, 0, 0)) > 0) DispatchMessage(&m);
    if (r == 0) PostQuitMessage(static_cast<int>(m.wParam));
    std::printf("dialog closed\n");
    std::fflush(stdout);
  }
};

using zrtest::DdeCommandBlock;
using zrtest::DdeInitiate;
using zrtest::DdePumpUntil;
using zrtest::DdeReceived;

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
  ChildSwitch() { zrtest::ChildMode("ZR_DDEWND_CHILD", [](const std::string&) { return RunChild(); }); }
} g_childSwitch;

class Child : public zrtest::ChildProcess {
 public:
  Child() : zrtest::ChildProcess("ZR_DDEWND_CHILD", "1") {}
};

class DDEWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zrtest::g_ddeClientLog = &got_;
    WNDCLASSEX wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &zrtest::DdeClientProc;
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
    zrtest::g_ddeClientLog = nullptr;
    win32::DdeStopBridge();
  }

  // Posts an execute to the window and waits for its acknowledgement; the status word.
  UINT_PTR Execute(HWND server, const char* text) {
    got_.clear();
    HGLOBAL cmd = DdeCommandBlock(text);
    EXPECT_TRUE(PostMessage(server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client_),
                            PackDDElParam(WM_DDE_EXECUTE, 0, reinterpret_cast<UINT_PTR>(cmd))));
    EXPECT_TRUE(DdePumpUntil(got_, WM_DDE_ACK));
    UINT_PTR status = got_.empty() ? 0xFFFF : got_.back().lo;
    EXPECT_EQ(server, got_.empty() ? nullptr : got_.back().from);
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(cmd), got_.empty() ? 0 : got_.back().hi);  // the client's memory back
    EXPECT_EQ(nullptr, GlobalFree(cmd));
    return status;
  }

  zrtest::TempDir runtime_;
  zrtest::EnvVarScope runtimeScope_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  std::vector<DdeReceived> got_;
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
    DdeInitiate(client_, c.service, c.topic);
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

TEST_F(DDEWndTest, ExecuteIsAcknowledgedBeforeTheCommandRuns) {
  Owner owner;
  owner.client = client_;
  SmartPtr<CZRDDEWnd> wnd(new CZRDDEWnd);
  ASSERT_TRUE(wnd->Create(&owner));
  HWND server = wnd->GetSafeHwnd();

  struct Case {
    const char* command;
    bool enabled;
    BOOL accept;            // the owner's answer, which does not reach the client
    UINT_PTR status;        // of the acknowledgement
    bool reachesOwner;
  };
  const Case cases[] = {
      {kCommand, true, TRUE, DDE_FACK, true},
      {"[bad()]", true, FALSE, DDE_FACK, true},
      {"[open(\"b.avi\")]", false, TRUE, 0, false},  // disabled: nobody gets it, the client hears so
      {"[open(\"c.avi\")]", true, TRUE, DDE_FACK, true},
  };
  size_t delivered = 0;
  for (const Case& c : cases) {
    EnableWindow(server, c.enabled ? TRUE : FALSE);
    owner.accept = c.accept;
    EXPECT_EQ(c.status, Execute(server, c.command)) << c.command;
    if (!c.reachesOwner) {
      EXPECT_EQ(delivered, owner.commands.size()) << c.command;
      continue;
    }
    ASSERT_EQ(++delivered, owner.commands.size()) << c.command;
    EXPECT_EQ(c.command, owner.commands.back());
    EXPECT_TRUE(owner.ackWaiting.back()) << c.command;  // posted before the command ran
  }

  // Every terminate is echoed.
  for (int i = 0; i < 2; ++i) {
    got_.clear();
    PostMessage(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client_), 0);
    ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_TERMINATE));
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
  DdeInitiate(client_, kService, kTopic);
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
  DdeInitiate(client_, kService, kTopic);
  ASSERT_EQ(1u, got_.size());
  HWND server = got_[0].from;
  EXPECT_TRUE(IsWindow(server));
  EXPECT_EQ(kService, got_[0].app);
  EXPECT_EQ(kTopic, got_[0].topic);
  EXPECT_EQ(0, GlobalFindAtom(kService));  // every reference taken on the way was released

  got_.clear();
  HGLOBAL cmd = DdeCommandBlock(kCommand);
  ASSERT_TRUE(PostMessage(server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client_), reinterpret_cast<LPARAM>(cmd)));
  ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_ACK));
  EXPECT_EQ(server, got_.back().from);
  EXPECT_EQ(static_cast<UINT_PTR>(DDE_FACK), got_.back().lo & DDE_FACK);
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(cmd), got_.back().hi);
  EXPECT_EQ(nullptr, GlobalFree(cmd));
  EXPECT_EQ(std::string("got:") + kCommand, child.Line());

  got_.clear();
  PostMessage(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client_), 0);
  ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_TERMINATE));
  EXPECT_EQ(server, got_.back().from);
  EXPECT_EQ("done", child.Line());
  EXPECT_EQ(0, child.Wait());
  EXPECT_EQ(packedBefore_, win32::DdePackedParamCount());
}

TEST_F(DDEWndTest, ACommandThatOpensADialogDoesNotHoldTheClient) {
  ASSERT_TRUE(win32::DdeStartBridge());
  Child child;
  ASSERT_GT(child.pid(), 0);
  ASSERT_EQ("ready " + std::to_string(child.pid()), child.Line());
  DdeInitiate(client_, kService, kTopic);
  ASSERT_EQ(1u, got_.size());
  HWND server = got_[0].from;

  // The acknowledgement comes while the other instance still shows its dialog.
  got_.clear();
  HGLOBAL cmd = DdeCommandBlock(kDialogCommand);
  ASSERT_TRUE(PostMessage(server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client_), reinterpret_cast<LPARAM>(cmd)));
  ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_ACK));
  EXPECT_EQ(static_cast<UINT_PTR>(DDE_FACK), got_.back().lo & DDE_FACK);
  EXPECT_EQ(nullptr, GlobalFree(cmd));
  EXPECT_EQ(std::string("got:") + kDialogCommand, child.Line());

  // The dialog's loop still answers the conversation; its end closes the dialog.
  got_.clear();
  PostMessage(server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client_), 0);
  ASSERT_TRUE(DdePumpUntil(got_, WM_DDE_TERMINATE));
  EXPECT_EQ("dialog closed", child.Line());
  EXPECT_EQ("done", child.Line());
  EXPECT_EQ(0, child.Wait());
}

}  // namespace
