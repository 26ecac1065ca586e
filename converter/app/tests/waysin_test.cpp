// The converter's ways in: the command line, the shell's DDE open command (parsing, the
// application's pending files, a second start handing its files to a running instance in another
// process), the AutoPlay hook, help with and without a help file, About's address text, the
// tooltip's icon size, and the update check against a loopback HTTP server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <objbase.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/cmd_line_info.h"
#include "app/dde_commands.h"
#include "app/dialogs_resource.h"
#include "app/frame_resource.h"
#include "app/help_update.h"
#include "app/hook_autorun.h"
#include "child_process.h"
#include "core/dde_wnd.h"
#include "engine/converter.h"
#include "loopback_http.h"
#include "views/mainview_resource.h"
#include "views/panes_resource.h"
#include "win32/dde.h"
#include "win32/shellexec.h"
#include "win32/system.h"
#include "zr_test.h"
#include "zr_ui.h"

#include <afxtoolbarbutton.h>

// The one application object of this test program. Its list of pending files is not emptied
// between tests, so the tests count from the size they find.
CQVConvApp theApp;

namespace {

// ---- command line ----

struct CmdCase {
  // The arguments after the program's name, which the loop puts in front.
  std::vector<const char*> args;
  bool logging;
  const char* folder;  // null: unchanged
  INT32 flags;         // -1: unchanged
  // Tells a switch that is absent from one given without a value, since both have an empty
  // debugValue.
  bool debug;
  const char* debugValue;
};

// The log folder and flags take effect only together with the logging switch. Flags are read as
// leading digits: "12abc" gives 12, "abc" or a missing value gives 0, and a number too large for
// 32 bits stops at 2147483647. Switches are matched without regard to case and may begin with "-"
// or "/", yet a path such as "/home/user/clip.avi" is not taken for one.
TEST(WaysInCommandLineTest, SwitchesTable) {
  const CmdCase cases[] = {
      {{"/Logging", "-logfolder", "c:\\logs"}, true, "c:\\logs", -1, false, ""},
      {{"-logfolder", "c:\\logs"}, false, nullptr, -1, false, ""},
      {{"-logging", "-logflags", "12abc"}, true, nullptr, 12, false, ""},
      {{"-LOGGING", "-LogFlags", "abc"}, true, nullptr, 0, false, ""},
      {{"-logging", "-logflags"}, true, nullptr, 0, false, ""},
      {{"-logging", "-logflags", "99999999999"}, true, nullptr, 2147483647, false, ""},
      {{"-logflags", "7"}, false, nullptr, -1, false, ""},
      {{"-debug", "!QvTestServer"}, false, nullptr, -1, true, "!QvTestServer"},
      {{"/DEBUG"}, false, nullptr, -1, true, ""},
      {{"/home/user/clip.avi", "-logging"}, true, nullptr, -1, false, ""},
      {{"-logging", "-logfolder", "$(rm -rf ~);`x`"}, true, "$(rm -rf ~);`x`", -1, false, ""},
  };
  for (const CmdCase& c : cases) {
    std::vector<const char*> argv{"Qevaline Mobile"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string label;
    for (const char* a : c.args) label += std::string(a) + " ";
    SCOPED_TRACE(label);
    // Back to the defaults before they are read, so that a row which changed them does not set the
    // expectation for the next.
    ResetLoggingSettings();
    const CString defaultFolder = GetLogFolder();
    const INT32 defaultFlags = GetLogFlags();
    CQVConvCmdLineInfo info;
    ParseCommandLineInfo(info, int(argv.size()), argv.data());
    ApplyCommandLineSwitches(info);
    EXPECT_EQ(c.logging, IsLoggingOn() != FALSE);
    EXPECT_STREQ(c.folder ? c.folder : static_cast<LPCSTR>(defaultFolder), GetLogFolder());
    EXPECT_EQ(c.flags >= 0 ? c.flags : defaultFlags, GetLogFlags());
    EXPECT_EQ(c.debug, info.HasSwitch(g_szSwitchDebug));
    EXPECT_STREQ(c.debugValue, info.GetSwitchValue(g_szSwitchDebug));

    // The same arguments once more by the other route, the program's own command line, which the
    // debug functions consult.
    SetCommandLineForTesting(int(argv.size()), argv.data());
    EXPECT_EQ(c.debug, IsDebugSwitchGiven() != FALSE);
    EXPECT_STREQ(c.debugValue, GetDebugSwitchValue());
  }
  ResetLoggingSettings();
  // Drops the cached command line, so later tests do not see the arguments of the last row.
  ResetCommandLineCache();
}

// Eight arguments go in and four files come out, in their order. A relative name is joined to the
// working directory, and a file address is unescaped when it names no host or localhost. A name
// with a quote or line break, an address on another host and an empty argument are left out.
TEST(WaysInCommandLineTest, PlainArgumentsBecomeAbsoluteFilesToHandOver) {
  // With a null buffer getcwd allocates the text itself, so it is freed once it has been copied.
  char* here = getcwd(nullptr, 0);
  const std::string cwd = here;
  free(here);
  CStringArray args;
  for (const char* a : {"clip one.avi", "/media/disc/VIDEO_TS", "file:///home/u/a%20b.mp4", "file://localhost/tmp/x.mkv",
                        "bad\"name.avi", "line\nfeed.avi", "file://otherhost/x.avi", ""})
    args.Add(a);
  const std::vector<CString> files = GetFilesToHandOver(args);
  ASSERT_EQ(4u, files.size());
  EXPECT_EQ(cwd + "/clip one.avi", std::string(files[0]));
  EXPECT_STREQ("/media/disc/VIDEO_TS", files[1]);
  EXPECT_STREQ("/home/u/a b.mp4", files[2]);
  EXPECT_STREQ("/tmp/x.mkv", files[3]);
}

// ---- DDE command ----

TEST(WaysInDDETest, OpenCommandTable) {
  // The command must match exactly: lower-case open, one quoted path that is not empty, and
  // nothing before or after. Quotes, tabs and line breaks inside the path refuse it, while
  // backslashes and UTF-8 bytes pass through unchanged.
  struct Case {
    const char* command;
    const char* file;  // null: not handled
  } cases[] = {
      {"[open(\"/media/clip one.avi\")]", "/media/clip one.avi"},
      {"[open(\"C:\\Videos\\a.wmv\")]", "C:\\Videos\\a.wmv"},
      {"[open(\"/x/\xC3\xA9t\xC3\xA9.mp4\")]", "/x/\xC3\xA9t\xC3\xA9.mp4"},
      {"[OPEN(\"/media/a.avi\")]", nullptr},
      {"[open(\"/media/a.avi)]", nullptr},
      {"[open(\"/media/a.avi", nullptr},
      {"[open(\"\")]", nullptr},
      {"[open(\"", nullptr},
      {"[open(", nullptr},
      {"", nullptr},
      {"[open(\"/a.avi\")][open(\"/b.avi\")]", nullptr},
      {"[open(\"/a.avi\")] ; rm -rf ~", nullptr},
      {"[open(\"/a\".avi\")]", nullptr},
      {"[open(\"/a\tb.avi\")]", nullptr},
      {"[open(\"/a\nb.avi\")]", nullptr},
      {" [open(\"/a.avi\")]", nullptr},
      {"[print(\"/a.avi\")]", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CString file;
    EXPECT_EQ(c.file != nullptr, ParseShellOpenCommand(c.command, file));
    if (c.file) {
      EXPECT_STREQ(c.file, file);
      CString command;
      // The way back: the command made from the parsed file must be the original text, so the two
      // functions agree on one form.
      ASSERT_TRUE(MakeShellOpenCommand(file, command));
      EXPECT_STREQ(c.command, command);
    }
  }
  CString command;
  // A null command is refused, and so is making a command for an empty path or one with a quote,
  // which the parser would not take back.
  EXPECT_FALSE(ParseShellOpenCommand(nullptr, command));
  EXPECT_FALSE(MakeShellOpenCommand("a\"b", command));
  EXPECT_FALSE(MakeShellOpenCommand("", command));
}

TEST(WaysInDDETest, OpensBeforeTheNextIdlePassWaitTogetherInArrivalOrder) {
  // Other tests in this process may have left files waiting, so the new ones are looked up from
  // this index on.
  const INT_PTR before = theApp.GetPendingFiles().GetSize();
  // Writable arrays, because OnDDECommand takes a non-const string.
  char open1[] = "[open(\"/v/one.avi\")]";
  char open2[] = "[open(\"/v/two.avi\")]";
  char bad[] = "[OPEN(\"/v/three.avi\")]";
  EXPECT_TRUE(theApp.OnDDECommand(open1));
  EXPECT_FALSE(theApp.OnDDECommand(bad));
  // The refused command in between adds nothing, so the two files end up next to each other.
  EXPECT_TRUE(theApp.OnDDECommand(open2));
  ASSERT_EQ(before + 2, theApp.GetPendingFiles().GetSize());
  EXPECT_STREQ("/v/one.avi", theApp.GetPendingFiles()[before]);
  EXPECT_STREQ("/v/two.avi", theApp.GetPendingFiles()[before + 1]);
  EXPECT_EQ(-1, theApp.m_nCmdShow);
}

// The hidden DDE window of a running instance, handing its commands to the application.
struct AppOwner : IZRDDEOwner {
  // Global atoms are counted, so each one added here is deleted once in the destructor.
  ATOM app = GlobalAddAtomA(g_szDDEService);
  ATOM topic = GlobalAddAtomA(g_szDDETopic);
  // Keeps the raw text of each command before the application judges it, so a test can see what
  // arrived over DDE.
  std::vector<std::string> commands;
  bool quitOnTerminate = false;
  ~AppOwner() override {
    GlobalDeleteAtom(app);
    GlobalDeleteAtom(topic);
  }
  ATOM GetDDEApplicationAtom() override { return app; }
  ATOM GetDDETopicAtom() override { return topic; }
  BOOL OnDDECommand(LPSTR command) override {
    commands.push_back(command);
    return HandleShellDDECommand(theApp, command);
  }
};

// Ends the message loop once the client has closed its conversation, which is how the instance
// process knows that it may report and exit.
class TerminateAwareDDEWnd : public CZRDDEWnd {
 public:
  bool quitOnTerminate = false;

 protected:
  void OnDDETerminate(HWND client, LPARAM lParam) override {
    // The base class finishes the conversation first, and only then is the quit message posted.
    CZRDDEWnd::OnDDETerminate(client, lParam);
    if (quitOnTerminate) PostQuitMessage(0);
  }
};

// A second process: a running instance that prints what it was handed.
int RunInstance(const std::string&) {
  // The exit code tells where the process stopped: 10 for the bridge, 11 for the window, 12 for a
  // failed GetMessage, 3 for the timeout below. The quit posted at the end of a conversation gives
  // 0.
  if (!win32::DdeStartBridge()) return 10;
  AppOwner owner;
  SmartPtr<TerminateAwareDDEWnd> wnd = new TerminateAwareDDEWnd;
  wnd->quitOnTerminate = true;
  if (!wnd->Create(&owner)) return 11;
  // If no client ever comes, the process quits after 20 seconds and does not outlive its test.
  SetTimer(wnd->GetSafeHwnd(), 1, 20000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(3); });
  // Printed once the window can answer. The parent waits for this line before it sends, and the
  // flush is needed because output to a pipe is buffered.
  std::printf("ready\n");
  std::fflush(stdout);
  MSG m;
  int code = 0;
  for (;;) {
    // GetMessage gives 0 for the quit message, whose wParam holds the exit code, and a negative
    // value for an error.
    const BOOL r = GetMessageA(&m, nullptr, 0, 0);
    if (r <= 0) {
      code = r == 0 ? int(m.wParam) : 12;
      break;
    }
    DispatchMessageA(&m);
  }
  // Reported after the loop has ended, when the client has closed its conversation, so the list
  // holds what that client sent.
  for (INT_PTR i = 0; i < theApp.GetPendingFiles().GetSize(); ++i)
    std::printf("pending:%s\n", static_cast<LPCSTR>(theApp.GetPendingFiles()[i]));
  std::printf("end\n");
  std::fflush(stdout);
  // The window goes before the bridge is stopped and before its owner, which was declared earlier
  // and is destroyed at the end of the function.
  wnd = nullptr;
  win32::DdeStopBridge();
  return code;
}

// A start of the program with files on its command line, as the desktop makes it: the files go to
// a running instance and this start ends at once, or they wait here.
int RunStart(const std::string&) {
  // When a running instance takes the files, the process ends inside this call and the line below
  // is not printed. The parent test reads that as an empty line.
  CString server;
  const BOOL debug = ParseAppCommandLine(theApp, server);
  std::printf("kept %d debug %d\n", int(theApp.GetPendingFiles().GetSize()), int(debug));
  std::fflush(stdout);
  win32::DdeStopBridge();
  return 0;
}

// A global's constructor runs before main, so both roles are known before any test starts. The
// names must match those the tests pass to ChildProcess.
struct InstanceSwitch {
  InstanceSwitch() {
    zrtest::ChildMode("QV_WAYSIN_INSTANCE", &RunInstance);
    zrtest::ChildMode("QV_WAYSIN_START", &RunStart);
  }
} g_instanceSwitch;

class WaysInSecondStartTest : public ::testing::Test {
 protected:
  // Declared before the variable that uses its path, since members are built in the order of
  // declaration. The directory also outlives the variable's scope.
  zrtest::TempDir runtime_;
  zrtest::EnvVarScope xdg_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
  // Runs before the members are destroyed, so the bridge is stopped while the runtime directory
  // still exists.
  void TearDown() override { win32::DdeStopBridge(); }
};

// The result counts the commands that were taken, here both. The instance prints its list and ends
// without being told to, because the end of the conversation posts its quit message.
TEST_F(WaysInSecondStartTest, FilesGoToTheRunningInstanceInAnotherProcess) {
  zrtest::ChildProcess instance("QV_WAYSIN_INSTANCE", "serve");
  ASSERT_GT(instance.pid(), 0);
  ASSERT_EQ("ready", instance.Line());
  const std::vector<CString> files = {"/media/clip one.avi", "/media/b.mp4"};
  EXPECT_EQ(2, SendShellOpenCommands(files, 5000));
  EXPECT_EQ("pending:/media/clip one.avi", instance.Line());
  EXPECT_EQ("pending:/media/b.mp4", instance.Line());
  EXPECT_EQ("end", instance.Line());
  EXPECT_EQ(0, instance.Wait());
}

TEST_F(WaysInSecondStartTest, ASecondStartHandsItsFilesOverAndEnds) {
  zrtest::ChildProcess instance("QV_WAYSIN_INSTANCE", "serve");
  ASSERT_EQ("ready", instance.Line());
  // This process runs ParseAppCommandLine on a real command line; the blank in the second name
  // shows that a path stays one argument on its way.
  zrtest::ChildProcess second("QV_WAYSIN_START", "files", {"/media/one.avi", "/media/two words.mkv"});
  EXPECT_EQ("", second.Line());  // ended before it would say what it kept
  EXPECT_EQ(0, second.Wait());
  EXPECT_EQ("pending:/media/one.avi", instance.Line());
  EXPECT_EQ("pending:/media/two words.mkv", instance.Line());
  EXPECT_EQ("end", instance.Line());
  EXPECT_EQ(0, instance.Wait());

  // Alone, the start keeps its files; with the debug switch it hands nothing over.
  zrtest::ChildProcess alone("QV_WAYSIN_START", "files", {"/media/one.avi"});
  // The first instance has already exited by now, so nobody answers and the file waits in the new
  // process.
  EXPECT_EQ("kept 1 debug 0", alone.Line());
  EXPECT_EQ(0, alone.Wait());
  zrtest::ChildProcess test("QV_WAYSIN_START", "files", {"/media/one.avi", "-debug", "!Server"});
  // With the debug switch the file is neither handed over nor kept.
  EXPECT_EQ("kept 0 debug 1", test.Line());
  EXPECT_EQ(0, test.Wait());
}

// FALSE tells the caller that no other instance took the files and that this start has to go on.
TEST_F(WaysInSecondStartTest, WithoutARunningInstanceTheFilesWaitInThisOne) {
  CStringArray args;
  args.Add("/media/alone.avi");
  const INT_PTR before = theApp.GetPendingFiles().GetSize();
  EXPECT_FALSE(HandOverFilesOrKeep(theApp, args));
  ASSERT_EQ(before + 1, theApp.GetPendingFiles().GetSize());
  EXPECT_STREQ("/media/alone.avi", theApp.GetPendingFiles()[before]);
}

TEST_F(WaysInSecondStartTest, AnInstanceInThisProcessAnswersButNeverItsOwnWindow) {
  // Declared before the window that points to it, so it is destroyed after the window.
  AppOwner owner;
  SmartPtr<CZRDDEWnd> wnd = new CZRDDEWnd;
  ASSERT_TRUE(wnd->Create(&owner));
  // Its own window is not another instance.
  EXPECT_EQ(-1, SendShellOpenCommands({"/media/self.avi"}, 1000, wnd->GetSafeHwnd()));
  // The result of -1 means that no instance was found, which differs from a count of 0, and the
  // window must not have received a command.
  EXPECT_TRUE(owner.commands.empty());
  // This time no window is excluded, so the one in this process answers. Only one of the two files
  // counts, because no command can be made for a name with a quote.
  EXPECT_EQ(1, SendShellOpenCommands({"/media/here.avi", "bad\"one"}, 1000));
  ASSERT_EQ(1u, owner.commands.size());
  EXPECT_EQ("[open(\"/media/here.avi\")]", owner.commands[0]);
  EXPECT_STREQ("/media/here.avi", theApp.GetPendingFiles()[theApp.GetPendingFiles().GetSize() - 1]);
}

// ---- AutoPlay hook ----

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The default procedure gives 0 for the AutoPlay message, so an answer of 1 has to come from the
  // hook.
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// What a sender in another thread gets back for QueryCancelAutoPlay.
LRESULT AskFromAnotherThread(HWND window) {
  // Real answers are 0 or 1, so -1 can stand for none yet.
  std::atomic<LRESULT> answer{-1};
  // SendMessage to a window of another thread blocks until that window's thread handles messages.
  // This thread therefore has to keep its queue moving and may join the sender only after the
  // answer has come.
  std::thread sender([&] { answer = SendMessageA(window, GetQueryCancelAutoPlayMessage(), 0, 0); });
  while (answer == -1) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    // Wakes for a sent message or after 5 milliseconds, so the answer is noticed soon without a
    // busy loop.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT | QS_SENDMESSAGE);
  }
  sender.join();
  return answer;
}

TEST(WaysInAutoPlayTest, TheHookCancelsAutoPlayOnlyWhileItIsSet) {
  zrtest::RegistryScope registry;
  ASSERT_NE(0u, GetQueryCancelAutoPlayMessage());
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &PlainProc;
  wc.lpszClassName = "QvWaysInAutoPlayTarget";
  RegisterClassExA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);

  // The answer before any hook is set, against which the later ones are compared.
  EXPECT_EQ(0, AskFromAnotherThread(window));
  SmartPtr<CZRHookAutoRun> hook = GetHookAutoRun();
  EXPECT_EQ(hook.Get(), GetHookAutoRun().Get());  // one per process
  // The settings' flag off: no hook, the desktop's AutoPlay runs as usual.
  GetAppSettings()->SetAutoRespondToDVD(0);
  InstallAutoPlayHook();
  EXPECT_FALSE(hook->IsInstalled());
  EXPECT_EQ(0, AskFromAnotherThread(window));

  GetAppSettings()->SetAutoRespondToDVD(1);
  InstallAutoPlayHook();
  // With the flag on, the same call that did nothing before sets the hook.
  ASSERT_TRUE(hook->IsInstalled());
  // A second Install must keep this handle. A second hook would replace it, and one Uninstall
  // could then not remove both.
  const HHOOK handle = hook->GetHookHandle();
  hook->Install();  // set once
  EXPECT_EQ(handle, hook->GetHookHandle());
  EXPECT_EQ(1, AskFromAnotherThread(window));
  // Other messages pass untouched.
  EXPECT_EQ(0, SendMessageA(window, WM_USER + 5, 0, 0));

  hook->Uninstall();
  EXPECT_FALSE(hook->IsInstalled());
  EXPECT_EQ(0, AskFromAnotherThread(window));
  // Uninstalling a hook that is not set must do no harm.
  hook->Uninstall();
  DestroyWindow(window);
  // Lets go of the settings object whose flag was changed, so later tests do not work with it.
  ReleaseAppSettings();
}

// ---- help, About, tooltips ----

class WaysInHelpTest : public ::testing::Test {
 protected:
  // Puts recorders in place of the shell and the message box, so no program or window opens and
  // the tests can read what was asked for. The previous handlers are kept for TearDown.
  void SetUp() override {
    previousShell_ = win32::SetShellExecuteHandler(
        [this](HWND, const char* verb, const char* file, const char*, const char*, int) -> INT_PTR {
          // Stored as verb, blank, file, for example "help /tmp/x.html".
          opened_.push_back(std::string(verb ? verb : "") + " " + (file ? file : ""));
          // ShellExecute reports success with a value above 32, so 42 stands for success. A file
          // that does not exist gives the same error code the shell would.
          return GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES ? SE_ERR_FNF : 42;
        });
    previousBox_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT type) {
      boxes_.push_back(text);
      // A nonzero answer_ wins. Otherwise a Yes/No box is answered with Yes and other boxes with
      // OK; the low four bits of the type hold the set of buttons.
      return answer_ ? answer_ : ((type & 0xF) == MB_YESNO ? IDYES : IDOK);
    });
  }
  void TearDown() override {
    win32::SetShellExecuteHandler(previousShell_);
    win32::SetMessageBoxHandler(previousBox_);
    // The tests set this to the text of a local string, so it must not be left pointing there.
    theApp.m_pszHelpFilePath = nullptr;
  }
  zrtest::TempDir dir_;
  std::vector<std::string> opened_, boxes_;
  int answer_ = 0;
  win32::ShellExecuteHandler previousShell_;
  win32::MessageBoxHandler previousBox_;
};

TEST_F(WaysInHelpTest, EveryRequestOpensTheHelpFileAtItsContents) {
  const std::string help = dir_.file("QevalineMobile.html");
  std::ofstream(help) << "help";
  theApp.m_pszHelpFilePath = help.c_str();
  // The context 0x30001 has no section in the manual, so each of these commands falls back to the
  // contents. Six calls here and one through HtmlHelp make the seven.
  for (UINT command : {UINT(HELP_CONTEXT), UINT(HELP_INDEX), UINT(HELP_FINDER), UINT(HELP_CONTEXTMENU),
                       UINT(HELP_WM_HELP), UINT(0x20000 + 1710)})
    theApp.WinHelp(0x30001, command);
  theApp.HtmlHelp(0x20001, HH_HELP_CONTEXT);
  ASSERT_EQ(7u, opened_.size());
  for (const std::string& o : opened_) EXPECT_EQ("help " + help, o);
  EXPECT_TRUE(boxes_.empty());
  theApp.WinHelp(0, HELP_QUIT);  // nothing opens at exit
  EXPECT_EQ(7u, opened_.size());

  // The WinHelp command on the left and the HtmlHelp command it becomes. Index and finder both
  // lead to the table of contents, and a context popup is treated like a plain context.
  struct {
    UINT win, html;
  } map[] = {{HELP_INDEX, HH_DISPLAY_TOC},          {HELP_FINDER, HH_DISPLAY_TOC},
             {HELP_CONTEXTMENU, HH_TP_HELP_CONTEXTMENU}, {HELP_WM_HELP, HH_TP_HELP_WM_HELP},
             {HELP_CONTEXT, HH_HELP_CONTEXT},       {HELP_CONTEXTPOPUP, HH_HELP_CONTEXT}};
  for (auto m : map) EXPECT_EQ(m.html, MapWinHelpCommand(m.win)) << m.win;
}

TEST_F(WaysInHelpTest, AWindowsOrACommandsHelpOpensItsSectionOfTheManual) {
  // The folder's name has a blank, so a section's address must carry it as "%20", while the
  // contents are still opened by the plain path.
  const std::string help = dir_.file("Help dir/QevalineMobile.html");
  std::filesystem::create_directories(dir_.file("Help dir"));
  std::ofstream(help) << "help";
  theApp.m_pszHelpFilePath = help.c_str();
  // Replaces the recorder from SetUp, which looks the file up on disk and would report an address
  // with a "#" section as not found. TearDown still restores the handler saved in SetUp.
  win32::SetShellExecuteHandler([this](HWND, const char* verb, const char* file, const char*, const char*, int) -> INT_PTR {
    opened_.push_back(std::string(verb ? verb : "") + " " + (file ? file : ""));
    return 42;
  });
  const std::string url = "file://" + std::string(dir_.file("Help%20dir/QevalineMobile.html"));
  // A context is a base for its kind plus a resource or command number. Known ones open an address
  // ending in a section; the others open the file itself with the "help" verb.
  struct {
    DWORD_PTR context;
    UINT command;
    std::string opened;
  } cases[] = {
      {HID_BASE_RESOURCE + IDD_QV_SETTINGS_PANE, HELP_CONTEXT, "open " + url + "#output"},
      {HID_BASE_RESOURCE + IDD_QV_MAIN_VIEW, HELP_CONTEXT, "open " + url + "#window"},
      {HID_BASE_RESOURCE + IDD_QV_INFO_PANE, HELP_CONTEXT, "open " + url + "#converting"},
      {HID_BASE_RESOURCE + IDD_PREFERENCES, HELP_CONTEXT, "open " + url + "#preferences"},
      {HID_BASE_RESOURCE + IDD_SCHEDULE, HELP_CONTEXT, "open " + url + "#schedule"},
      {HID_BASE_COMMAND + ID_QVCONV_CONVERT, HELP_CONTEXT, "open " + url + "#menus"},
      // Contents: asked for, or a context the manual has no section for.
      {HID_BASE_RESOURCE + IDD_QV_SETTINGS_PANE, HELP_FINDER, "help " + help},
      {HID_BASE_RESOURCE + 1, HELP_CONTEXT, "help " + help},
      {HID_BASE_PROMPT + 7, HELP_CONTEXT, "help " + help},
      {0, HELP_CONTEXT, "help " + help},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.context);
    // Each row must open exactly one thing, so what the row before recorded is cleared.
    opened_.clear();
    theApp.WinHelp(c.context, c.command);
    EXPECT_EQ(std::vector<std::string>{c.opened}, opened_);
  }
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(WaysInHelpTest, AMissingHelpFileIsReported) {
  // The file is never created, so the recorder answers "file not found" and the application has to
  // tell the user.
  const std::string help = dir_.file("Help/QevalineMobile.html");
  theApp.m_pszHelpFilePath = help.c_str();
  theApp.WinHelp(0, HELP_FINDER);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("The help file " + help + " could not be opened.", boxes_[0]);
}

// The scheme and a lone slash at the end are dropped. A real path stays, and an address without a
// scheme is shown as it is.
TEST(WaysInAboutTest, WebAddressDisplayText) {
  EXPECT_STREQ("www.qevasolutions.example", GetWebAddressDisplayText("https://www.qevasolutions.example/"));
  EXPECT_STREQ("qeva.example/mobile", GetWebAddressDisplayText("http://qeva.example/mobile"));
  EXPECT_STREQ("plain.example", GetWebAddressDisplayText("plain.example"));
}

class WaysInToolTipTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
  }
  static void TearDownTestSuite() { zr::ui::Shutdown(); }
};

TEST_F(WaysInToolTipTest, IconsOnlyForSmallToolbarImages) {
  CZRIconSizedToolTip tip;
  EXPECT_EQ(CSize(0, 0), tip.GetIconSize());
  CMFCToolBarButton button(32015, 0, "Updates");
  // The icon that LoadIcon gives is shared and must not be destroyed, so the tooltip gets a copy.
  tip.SetHotButton(&button, CSize(16, 16), CopyIcon(LoadIcon(nullptr, IDI_APPLICATION)));
  EXPECT_EQ(CSize(16, 16), tip.GetIconSize());
  // The larger image gives no icon size, although an icon is passed just as before.
  tip.SetHotButton(&button, CSize(24, 24), CopyIcon(LoadIcon(nullptr, IDI_APPLICATION)));
  EXPECT_EQ(CSize(0, 0), tip.GetIconSize());
  tip.SetHotButton(nullptr);
  // Makes the tooltip by its runtime class, from the class information alone, and checks that it
  // can stand in for the standard one. The object belongs to the caller.
  CObject* made = RUNTIME_CLASS(CZRIconSizedToolTip)->CreateObject();
  ASSERT_NE(nullptr, made);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CMFCToolTipCtrl)));
  delete made;
}

// ---- the desktop entry ----

// The program and arguments of a desktop entry's Exec value, unescaped as desktops read it.
std::vector<std::string> ExecArguments(const std::string& value) {
  std::string text;  // the string-level escapes first
  // A backslash is unescaped twice, here and again inside quotes: four in the file become two
  // after this pass and one in the finished argument. A letter with no special meaning stands for
  // itself.
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char n = value[++i];
      text += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n;
    } else {
      text += value[i];
    }
  }
  std::vector<std::string> args;
  std::string current;
  // Remembers that quotes were seen, so that "" counts as an empty argument and is not lost.
  bool quoted = false, any = false;
  // Blanks separate arguments only outside quotes, and a backslash inside quotes takes the next
  // character literally.
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (quoted) {
      if (ch == '\\' && i + 1 < text.size()) current += text[++i];
      else if (ch == '"') quoted = false;
      else current += ch;
    } else if (ch == '"') {
      quoted = any = true;
    } else if (ch == ' ') {
      // Several blanks in a row add nothing, because the current argument is empty after the
      // first.
      if (any || !current.empty()) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += ch;
    }
  }
  // The last argument has no blank after it and is added here.
  if (any || !current.empty()) args.push_back(current);
  return args;
}

TEST(WaysInDesktopEntryTest, InstalledForTheUserOpensFilesAndVideoDVDs) {
  zrtest::TempDir data;
  // Points the user's data directory at a temporary one, where the script's entry is then looked
  // for.
  zrtest::EnvVarScope xdg("XDG_DATA_HOME", data.path().c_str());
  // The path holds the characters that need care in an Exec value: a blank, a quote, a dollar
  // sign, a backquote, a backslash and a percent sign.
  const std::string program = "/opt/Qeva tools/a\"b$c`d\\e%f/Qevaline Mobile";
  const std::string script = std::string(QV_DESKTOP_DIR) + "/install-desktop-entry.sh";
  std::string out;
  ASSERT_EQ(0, zrtest::RunProgram({"bash", script, program}, &out));
  EXPECT_NE(std::string::npos, out.find("installed"));
  std::ifstream in(data.file("applications/qevaline-mobile.desktop"));
  ASSERT_TRUE(in.good());
  std::map<std::string, std::string> entry;
  std::string first, line;
  std::getline(in, first);
  EXPECT_EQ("[Desktop Entry]", first);
  // Splits at the first "=", so a value may contain more of them. Lines without one are skipped.
  while (std::getline(in, line))
    if (size_t eq = line.find('='); eq != std::string::npos) entry[line.substr(0, eq)] = line.substr(eq + 1);
  EXPECT_EQ("Application", entry["Type"]);
  EXPECT_EQ("Qevaline Mobile", entry["Name"]);
  EXPECT_EQ(program, entry["TryExec"]);
  // The program is one argument, the desktop's files follow it; "%%" is a literal percent sign.
  std::vector<std::string> args = ExecArguments(entry["Exec"]);
  ASSERT_EQ(2u, args.size()) << entry["Exec"];
  // Each pass turns one doubled sign into a single one, so "%%f" becomes "%f" and the loop ends
  // when no pair is left.
  size_t percent;
  while ((percent = args[0].find("%%")) != std::string::npos) args[0].replace(percent, 2, "%");
  EXPECT_EQ(program, args[0]);
  EXPECT_EQ("%F", args[1]);
  // The semicolon in front lets the first type match in the same form as the others, with one on
  // either side.
  const std::string types = ";" + entry["MimeType"];
  for (const char* type : {";x-content/video-dvd;", ";video/mp4;", ";video/x-msvideo;", ";video/x-matroska;"})
    EXPECT_NE(std::string::npos, types.find(type)) << type;

  // Again: nothing to do.
  out.clear();
  // The second run must succeed and print nothing, which shows that installing again is harmless.
  ASSERT_EQ(0, zrtest::RunProgram({"bash", script, program}, &out));
  EXPECT_EQ("", out);
}

// ---- update check ----

const char kProduct[] = "{3D256750-26A0-4c16-8A11-25DF38D8DDEA}";

// Builds a manifest with two products. The first belongs to someone else and has the higher
// version 9.9, so a check that took the first or the newest entry and not the one with the right
// identifier would show up at once.
std::string Manifest(const std::string& id, const std::string& link) {
  return "<?xml version=\"1.0\"?>\n<updates>\n  <product id=\"{00000000-0000-0000-0000-000000000000}\" "
         "version=\"9.9\" link=\"https://other.example/\"/>\n  <product id=\"" +
         id + "\" version=\"4.1.0.002\" link=\"" + link + "\">Faster conversions.</product>\n</updates>\n";
}

// Takes the recorders of the help fixture and adds the update component and a local server. The
// component is loaded from its library and registered for this process by hand, so the application
// finds it through COM as usual.
class WaysInUpdateTest : public WaysInHelpTest {
 protected:
  void SetUp() override {
    WaysInHelpTest::SetUp();
    // COM has to be started on this thread before a class object can be registered.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    module_ = dlopen(ZRUPDATECHECK_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, module_) << dlerror();
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(module_, "DllGetClassObject"));
    ASSERT_NE(nullptr, get);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, get(CLSID_ZRUpdateCheck, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_ZRUpdateCheck, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
    // COM holds its own reference after the registration, so this one can go.
    factory->Release();
    SetUpdateManifestAddress(server_.Url("/Updates.xml").c_str());
  }
  void TearDown() override {
    // A cookie of 0 means that the test has already revoked the class object. Revoking must come
    // before CoUninitialize.
    if (cookie_) CoRevokeClassObject(cookie_);
    CoUninitialize();
    WaysInHelpTest::TearDown();
  }
  zrtest::RegistryScope registry_;
  zrtest::LoopbackHttpServer server_;
  void* module_ = nullptr;
  DWORD cookie_ = 0;
};

TEST_F(WaysInUpdateTest, RegisteredAsRegsvrRegistersIt) {
  // With the class object from SetUp gone, CoCreateInstance can succeed only through what
  // DllRegisterServer registers. The cookie is cleared so that TearDown does not revoke it again.
  CoRevokeClassObject(cookie_);
  cookie_ = 0;
  auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module_, "DllRegisterServer"));
  ASSERT_NE(nullptr, reg);
  ASSERT_EQ(S_OK, reg());
  IZRUpdateCheck* check = nullptr;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZRUpdateCheck, nullptr, CLSCTX_INPROC_SERVER, IID_IZRUpdateCheck,
                                   reinterpret_cast<void**>(&check)));
  server_.Put("/Updates.xml", Manifest("{11111111-0000-0000-0000-000000000000}", "https://a.example/"), true);
  BSTR id = SysAllocString(u"{3D256750-26A0-4c16-8A11-25DF38D8DDEA}");
  BSTR manifest = CStringW(CString(server_.Url("/Updates.xml").c_str())).AllocSysString();
  // Having no update is a normal result, S_OK with a message. Called directly like this, the
  // component speaks of "the product"; the application's own check names Qevaline Mobile.
  EXPECT_EQ(S_OK, check->CheckForUpdates(id, manifest, nullptr, nullptr, 0, 0));
  SysFreeString(id);
  SysFreeString(manifest);
  check->Release();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("No updates are available for the product.", boxes_[0]);
}

TEST_F(WaysInUpdateTest, TheManifestAddressIsASetting) {
  EXPECT_EQ(server_.Url("/Updates.xml"), std::string(GetUpdateManifestAddress()));
}

// A link opens only when its scheme is http or https, in any case of letters, and a host follows.
// An empty host, a blank inside the address or another scheme refuses it.
TEST_F(WaysInUpdateTest, LinksOpenOnlyForWebAddresses) {
  struct Case {
    const char* link;
    bool opens;
  } cases[] = {
      {"https://www.qevasolutions.example/download", true},
      {"HTTP://www.qevasolutions.example/get?x=1", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/usr/bin/xterm", false},
      {"https://", false},
      {"https:///path", false},
      {"https://a.example/ x", false},
      {"smb://share/setup.exe", false},
      {"ftp://files.example/setup", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    server_.Put("/Updates.xml", Manifest(kProduct, c.link), true, "application/xml");
    opened_.clear();
    boxes_.clear();
    CheckForUpdates();
    // One box either way: the update is announced even when its link is refused, and the same text
    // then gives the reason.
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_NE(std::string::npos, boxes_[0].find("Qevaline Mobile 4.1.0.002 is available.\n\nFaster conversions."));
    if (c.opens) {
      // The recorder answers Yes by default, so an accepted link is opened with the "open" verb
      // exactly as the manifest gives it.
      ASSERT_EQ(1u, opened_.size());
      EXPECT_EQ(std::string("open ") + c.link, opened_[0]);
    } else {
      EXPECT_TRUE(opened_.empty());
      EXPECT_NE(std::string::npos, boxes_[0].find("is not a web address and is not opened"));
    }
  }
}

TEST_F(WaysInUpdateTest, AnswersAndFailures) {
  // The user declines: E_ABORT, nothing more is shown.
  server_.Put("/Updates.xml", Manifest(kProduct, "https://a.example/"), true, "application/xml");
  // Makes the recorder answer No for this check; the 0 set afterwards brings back the default
  // answers.
  answer_ = IDNO;
  CheckForUpdates();
  EXPECT_EQ(1u, boxes_.size());
  EXPECT_TRUE(opened_.empty());
  answer_ = 0;

  // The identifier compares without regard to case; another product's entry is not ours.
  boxes_.clear();
  // The same identifier with other letters in upper and lower case still finds the product's
  // entry.
  server_.Put("/Updates.xml", Manifest("{3d256750-26a0-4C16-8a11-25df38d8ddea}", "https://a.example/"), true);
  CheckForUpdates();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_NE(std::string::npos, boxes_[0].find("4.1.0.002"));
  boxes_.clear();
  server_.Put("/Updates.xml", Manifest("{11111111-0000-0000-0000-000000000000}", "https://a.example/"), true);
  CheckForUpdates();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("No updates are available for Qevaline Mobile.", boxes_[0]);

  // Failures are reported with their text; nothing opens.
  opened_.clear();
  // A page that does not exist, a scheme that is not for the web, and an answer that is not XML.
  // The last is treated like a manifest without the product.
  for (const std::string& address :
       {server_.Url("/missing.xml"), std::string("file:///etc/passwd"), server_.Url("/garbage.xml")}) {
    SCOPED_TRACE(address);
    // The length is given because the text begins with a zero byte and would otherwise be empty:
    // two bytes and the eight of "<updates" make 10.
    server_.Put("/garbage.xml", std::string("\x00\xff<updates", 10), true);
    SetUpdateManifestAddress(address.c_str());
    boxes_.clear();
    CheckForUpdates();
    ASSERT_EQ(1u, boxes_.size());
    if (address.find("garbage") != std::string::npos)
      EXPECT_EQ("No updates are available for Qevaline Mobile.", boxes_[0]);
    else
      EXPECT_FALSE(boxes_[0].empty());
  }
  EXPECT_TRUE(opened_.empty());

  // Without the component: reported, not thrown.
  CoRevokeClassObject(cookie_);
  // Cleared so that TearDown does not revoke the class object a second time.
  cookie_ = 0;
  boxes_.clear();
  CheckForUpdates();
  EXPECT_EQ(1u, boxes_.size());
}

// An https manifest address is followed only to https addresses: a plain http answer is never believed.
TEST_F(WaysInUpdateTest, RedirectionsFromHttpsStayHttps) {
  // From an http address the way up to https stays open, and an upper-case scheme counts as the
  // same.
  const std::pair<const char*, const char*> cases[] = {{"https://updates.example/Updates.xml", "https"},
                                                       {"HTTPS://updates.example/", "https"},
                                                       {"http://updates.example/Updates.xml", "http,https"}};
  // The function is found by name in the component's library, so its signature here must match the
  // exported one.
  auto redirectProtocols = reinterpret_cast<const char* (*)(const char*)>(dlsym(module_, "ZRRedirectProtocols"));
  ASSERT_NE(nullptr, redirectProtocols);
  for (const auto& [address, protocols] : cases) EXPECT_STREQ(protocols, redirectProtocols(address)) << address;
}

LRESULT CALLBACK QuitOnPost(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The lParam carries the address of the test's flag. Setting it proves that the message was
  // dispatched, and the quit code 7 is looked for later.
  if (msg == WM_APP) {
    *reinterpret_cast<bool*>(lp) = true;
    PostQuitMessage(7);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// A server that takes the request and never answers: the window's messages go on being dispatched
// while the check waits, and the program's quitting ends the wait at once, with nothing shown.
TEST_F(WaysInUpdateTest, AServerThatNeverAnswersHoldsNoWindow) {
  // A bare socket and not the loopback server, because that one would answer.
  const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, listen(silent, 4));  // connections wait in the backlog, unanswered
  socklen_t len = sizeof a;
  // The port was left at 0, so the system chose a free one at bind; its number is read back here
  // for the address.
  getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
  SetUpdateManifestAddress(("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/Updates.xml").c_str());

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &QuitOnPost;
  wc.lpszClassName = "QvWaysInUpdateWindow";
  RegisterClassExA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  bool dispatched = false;
  // Queued before the check begins. Nothing in this test runs a message loop, so only the wait
  // inside CheckForUpdates can dispatch it.
  PostMessageA(window, WM_APP, 0, reinterpret_cast<LPARAM>(&dispatched));
  CheckForUpdates();
  EXPECT_TRUE(dispatched);
  EXPECT_TRUE(boxes_.empty());
  MSG msg;
  // The wait must pass the quit message on, or the program's main loop would never learn of it.
  // Taking it out here also keeps it from ending a loop in a later test.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));  // left for the caller's loop
  EXPECT_EQ(7u, msg.wParam);
  DestroyWindow(window);
  close(silent);
}

}  // namespace
