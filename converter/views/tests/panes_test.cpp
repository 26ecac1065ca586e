// The output settings, conversion information and profile panes on the real settings record,
// controller, shipped profile database and library: the output folder typed, shown and opened;
// the information pane's texts through a real conversion of clips made by ffmpeg; the profile
// menu built from the shipped database, stepping through it and the controller's
// current-profile-changed message. The X11 cases (run by xvfb-run) click the profile menu open and
// choose a profile, and type an output folder, with real X input.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "ui/tests/desktop_test_support.h"
#include "child_process.h"
#include "engine/converter.h"
#include "engine/converters_cache.h"
#include "frame_test_support.h"
#include "model/profiles/profile_queries.h"
#include "object_test_modules.h"
#include "model/target_format.h"
#include "model/target_meta_options.h"
#include "text/value_format.h"
#include "views/info_pane.h"
#include "views/output_pane.h"
#include "views/profile_pane.h"
#include "win32/keyboard.h"
#include "win32/menu.h"
#include "win32/shellexec.h"
#include "zr_uipeer.h"

// Drives the panes inside a real parent window and compares their texts, menus and visibility with
// the settings record, the task collection and the profile database. The fixtures make the parent,
// replace the shell handler with a recording one and create the pane under test; a test then
// changes something by message, by direct call or through the controller, and usually pumps
// messages before it checks. The settings, controller and profile storage are shared, so tests
// that alter a stored profile put it back. The desktop cases replace sent messages with real mouse
// and key input and wait in real time.
frametest::CFrameTestApp theApp;

namespace {

using frametest::FrameFixture;

// An overlapped window holding the panes, as the main view does.
class CPaneHost : public CWnd {
 public:
  bool Make(const CRect& rect) {
    // The style has no WS_VISIBLE, so the window must be shown separately. IsWindowVisible on a
    // pane or its controls is true only while their parents are visible too, and many checks below
    // rest on that.
    if (!CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), "panes",
                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, rect, nullptr, 0))
      return false;
    ShowWindow(SW_SHOWNORMAL);
    return true;
  }
  // Virtual key codes of the WM_KEYDOWN messages that reached this window, in order of arrival;
  // the Ctrl+Tab test reads them.
  std::vector<WPARAM> keys;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_KEYDOWN) keys.push_back(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// One item of a menu tree.
struct MenuEntry {
  UINT id;
  CString text;
  UINT state;
  CString parent;  // the submenu's title, empty at the top
};

// Flattens a menu depth first, so entries come out in the order a user would read them. A submenu
// gives no entry of its own: its title becomes the parent of the items directly inside it. Entries
// are appended, so the caller passes an empty vector for a fresh list.
void Walk(HMENU menu, const CString& parent, std::vector<MenuEntry>& out) {
  const int n = ::GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    CMenu* m = CMenu::FromHandle(menu);
    CString text;
    m->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    // Submenus are dealt with before the state is read, because for a submenu the state's high
    // byte holds an item count and its bits cannot be tested as flags.
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      Walk(sub, text, out);
      continue;
    }
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    if (state & MF_SEPARATOR) continue;
    out.push_back({::GetMenuItemID(menu, i), text, state, parent});
  }
}

// The top level: submenu titles, and "-" for separators.
std::vector<std::string> TopLevel(HMENU menu) {
  std::vector<std::string> out;
  for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
    CString text;
    CMenu::FromHandle(menu)->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
    // The submenu test guards against a false separator. GetMenuState puts a submenu's item count
    // in the high byte, so one with 8 items yields 0x800, which is the value of MF_SEPARATOR.
    out.push_back((state & MF_SEPARATOR) && ::GetSubMenu(menu, i) == nullptr ? std::string("-")
                                                                              : std::string(text));
  }
  return out;
}

// Base fixture for all the panes. It owns the host window and stands between the panes and the
// shell: opening a folder is recorded in shell_ and answered with shellAnswer_, so no file manager
// starts unless a test removes the handler.
class PanesTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    // A failed ASSERT in the base set-up returns from that function alone, so the failure has to
    // be looked for here before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(host_.Make(CRect(30, 30, 30 + 760, 30 + 260)));
    // The handler is global and captures this, so it must be taken out again before the fixture is
    // destroyed; TearDown does that. The operation, file and directory are turned into
    // std::string, which requires all three to be non-null.
    previousShell_ = win32::SetShellExecuteHandler(
        [this](HWND, const char* operation, const char* file, const char*, const char* directory, int) -> INT_PTR {
          shell_.push_back({operation, file, directory});
          return shellAnswer_;
        });
    Pump();
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed or skipped the test, so the host may not exist.
    // Destroying it destroys the child panes with it, and that happens while the recording handler
    // is still in place.
    if (host_.m_hWnd != nullptr) host_.DestroyWindow();
    Pump();
    win32::SetShellExecuteHandler(previousShell_);
    FrameFixture::TearDown();
  }

  // Creates a pane as a child of the host and brings it to the state it has in the main window. A
  // failure is recorded and null returned, so callers check the result before using it. The tests
  // do not delete the pane; it goes with its window.
  template <class View>
  View* Make(const CRect& rect) {
    auto* view = new View;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, rect, &host_, AFX_IDW_PANE_FIRST, nullptr)) {
      ADD_FAILURE() << "the pane was not created";
      return nullptr;
    }
    // A frame normally sends this message to its views. The host is a plain window, so it has to
    // be sent by hand, and without it the pane would miss its initial update.
    view->SendMessage(WM_INITIALUPDATE);
    Pump();
    return view;
  }
  CQVConvSettingsView* MakeSettings() { return Make<CQVConvSettingsView>(CRect(0, 0, 700, 220)); }
  // The profile pane is not created on its own: it lives inside the settings pane, so the whole
  // settings pane is made and its child returned. Null means that the settings pane could not be
  // made.
  CQVCONVProfileView* MakeProfile() {
    CQVConvSettingsView* settings = MakeSettings();
    return settings != nullptr ? settings->GetProfileView() : nullptr;
  }

  static SmartPtr<CQVProfProfilesStorage> Profiles() { return GetProfilesStorage(); }
  // Reads the list from the storage at each call, so it reflects profiles saved in the meantime. A
  // list kept from an earlier call does not.
  static std::vector<SmartPtr<CQVProfProfileInfo>> Infos() {
    std::vector<SmartPtr<CQVProfProfileInfo>> infos;
    Profiles()->GetProfileInfos(infos);
    return infos;
  }
  static CString Current() { return GetAppCtrl()->GetCurrentProfileName(); }

  CPaneHost host_;
  struct ShellCall {
    std::string operation, file, directory;
  };
  std::vector<ShellCall> shell_;
  // ShellExecute reports success by a value above 32, so 42 stands for a folder that opened. A
  // test sets a smaller value to play a failure.
  INT_PTR shellAnswer_ = 42;
  win32::ShellExecuteHandler previousShell_;
};

// ---- output settings pane ----

TEST_F(PanesTest, SettingsPaneShowsTheFolderHoldsTheProfilePaneAndTheConvertBar) {
  CQVConvSettingsView* pane = MakeSettings();
  ASSERT_NE(nullptr, pane);
  CString text;
  pane->GetFolderEdit().GetWindowText(text);
  // The pane must have picked up the folder by itself during creation, as nothing in the test
  // hands it one.
  EXPECT_EQ(output_, std::string(text));
  EXPECT_EQ(7004u, ::GetWindowContextHelpId(pane->GetFolderEdit().m_hWnd));
  EXPECT_EQ(0u, ::GetWindowContextHelpId(pane->m_hWnd)) << "the pane's other controls show no folder tip";

  // The profile pane sits at placeholder 1051 with the controller as its model.
  CQVCONVProfileView* profile = pane->GetProfileView();
  ASSERT_NE(nullptr, profile);
  ASSERT_NE(nullptr, profile->GetSafeHwnd());
  CRect place, at;
  pane->GetDlgItem(IDC_QV_SETTINGS_PROFILE_PLACE)->GetWindowRect(&place);
  profile->GetWindowRect(&at);
  EXPECT_EQ(place.TopLeft(), at.TopLeft());
  EXPECT_EQ(place.Size(), at.Size());
  EXPECT_TRUE(profile->IsWindowVisible());
  EXPECT_EQ(GetAppCtrl().Get(), profile->GetModel().Get());

  // The Convert bar: one button of command 31025, at placeholder 1053 and 5 pixels larger, its
  // commands going to the main window, without gripper or borders.
  CMFCToolBar& bar = pane->GetConvertBar();
  ASSERT_EQ(1, bar.GetCount());
  EXPECT_EQ(static_cast<UINT>(ID_QVCONV_CONVERT), bar.GetItemID(0));
  EXPECT_EQ(static_cast<CWnd*>(frame_), bar.GetCommandTarget());
  EXPECT_EQ(0u, bar.GetPaneStyle() & (CBRS_GRIPPER | CBRS_BORDER_ANY));
  EXPECT_TRUE(bar.IsLocked());
  EXPECT_TRUE(bar.IsWindowVisible());
  CRect convertPlace, barRect;
  pane->GetDlgItem(IDC_QV_SETTINGS_CONVERT_PLACE)->GetWindowRect(&convertPlace);
  bar.GetWindowRect(&barRect);
  EXPECT_EQ(convertPlace.TopLeft(), barRect.TopLeft());
  EXPECT_EQ(convertPlace.Width() + 5, barRect.Width());
  EXPECT_EQ(convertPlace.Height() + 5, barRect.Height());
  EXPECT_EQ(std::string("Open output folder"), std::string(pane->GetOpenLink().GetTipText()));
}

TEST_F(PanesTest, EveryKeystrokeInTheFolderBoxGoesIntoTheSettings) {
  CQVConvSettingsView* pane = MakeSettings();
  ASSERT_NE(nullptr, pane);
  CZRMFCBrowseEditCtrl& edit = pane->GetFolderEdit();
  edit.SetFocus();
  edit.SetSel(0, -1);
  // With the whole text selected, one Backspace empties the box. The empty string must reach the
  // settings as well, and the loop below then starts from nothing.
  edit.SendMessage(WM_CHAR, VK_BACK, 0);
  EXPECT_EQ(std::string(""), std::string(GetAppSettings()->GetOutputFolder()));
  // Intermediate paths that do not exist are stored as they are.
  const std::string typed = "/no/such/place";
  for (size_t i = 0; i < typed.size(); ++i) {
    edit.SendMessage(WM_CHAR, static_cast<WPARAM>(typed[i]), 0);
    // Compared after every character, not just at the end: after the third one the settings must
    // hold "/no". ASSERT stops at the first mismatch, since the later ones would only repeat it.
    ASSERT_EQ(typed.substr(0, i + 1), std::string(GetAppSettings()->GetOutputFolder())) << i;
  }
  // Folders that do not exist are accepted silently while typing; the complaint comes when the
  // folder is opened.
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(PanesTest, ShowingThePaneAndShowOutputFolderReadTheSettings) {
  CQVConvSettingsView* pane = MakeSettings();
  ASSERT_NE(nullptr, pane);
  GetAppSettings()->SetOutputFolder("/first/folder");
  // Changing the settings record is not expected to update the box by itself. Hiding and showing
  // the pane is one way to make it read the folder again, and the direct call further down is the
  // other.
  pane->ShowWindow(SW_HIDE);
  pane->ShowWindow(SW_SHOW);
  CString text;
  pane->GetFolderEdit().GetWindowText(text);
  EXPECT_EQ(std::string("/first/folder"), std::string(text));
  GetAppSettings()->SetOutputFolder("/second");
  pane->ShowOutputFolder();
  pane->GetFolderEdit().GetWindowText(text);
  EXPECT_EQ(std::string("/second"), std::string(text));
}

TEST_F(PanesTest, OpenShowsAnExistingFolderAndRefusesOthers) {
  const std::string existing = Out("open_me");
  std::filesystem::create_directories(existing);
  // The first three folders must be refused before the shell is reached: an empty path, a missing
  // one and a plain file, which exists but is not a folder. The last two reach the shell, where 42
  // counts as success and SE_ERR_ACCESSDENIED, which is 5, as failure.
  struct Case {
    std::string folder;
    INT_PTR shellAnswer;
    const char* box;  // null: none
    bool shellCalled;
  } cases[] = {
      {"", 42, "The current output folder does not exist", false},
      {Out("missing/folder"), 42, "The current output folder does not exist", false},
      {Out("a_file"), 42, "The current output folder does not exist", false},
      {existing, 42, nullptr, true},
      {existing, SE_ERR_ACCESSDENIED, "Failed to open the specified output folder", true},
  };
  { std::FILE* f = std::fopen(Out("a_file").c_str(), "w"); if (f) std::fclose(f); }
  CQVConvSettingsView* pane = MakeSettings();
  ASSERT_NE(nullptr, pane);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Both records are emptied for each case, so the counts checked below belong to this click
    // alone.
    boxes_.clear();
    shell_.clear();
    shellAnswer_ = c.shellAnswer;
    GetAppSettings()->SetOutputFolder(c.folder.c_str());
    // A click on the link.
    pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QV_SETTINGS_OPEN, STN_CLICKED),
                      reinterpret_cast<LPARAM>(pane->GetOpenLink().m_hWnd));
    Pump();
    if (c.box != nullptr) {
      ASSERT_EQ(1u, boxes_.size());
      EXPECT_EQ(c.box, boxes_[0]);
    } else {
      EXPECT_TRUE(boxes_.empty());
    }
    ASSERT_EQ(c.shellCalled ? 1u : 0u, shell_.size());
    if (c.shellCalled) {
      EXPECT_EQ("open", shell_[0].operation);
      EXPECT_EQ(c.folder, shell_[0].file);
      // The working directory: the path up to and including its last separator.
      EXPECT_EQ(c.folder.substr(0, c.folder.rfind('/') + 1), shell_[0].directory);
    }
  }
}

TEST_F(PanesTest, OpenWithoutTheDesktopsOpenerSaysWhatIsMissing) {
  const std::string existing = Out("open_without_opener");
  std::filesystem::create_directories(existing);
  CQVConvSettingsView* pane = MakeSettings();
  ASSERT_NE(nullptr, pane);
  // The platform's own ShellExecute, whose opener does not start.
  win32::SetShellExecuteHandler({});
  std::vector<std::vector<std::string>> started;
  // This starter notes the command line and reports that the program did not start. The default
  // shell code then runs up to the point of launching, without anything being launched.
  win32::ProgramStarter previous = win32::SetProgramStarter([&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return false;
  });
  GetAppSettings()->SetOutputFolder(existing.c_str());
  pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QV_SETTINGS_OPEN, STN_CLICKED),
                    reinterpret_cast<LPARAM>(pane->GetOpenLink().m_hWnd));
  Pump();
  // Put back before the first check. The lambda refers to the local vector above, and a failing
  // ASSERT would leave the function with the lambda still installed.
  win32::SetProgramStarter(previous);
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", existing}}));
  ASSERT_EQ(1u, boxes_.size());
  // rfind with position 0 can match at the very start only, so a result of 0 means the text begins
  // with this message and a blank line. The explanation that follows may be worded freely as long
  // as it names the package.
  EXPECT_EQ(0u, boxes_[0].rfind("Failed to open the specified output folder\n\n", 0)) << boxes_[0];
  EXPECT_NE(std::string::npos, boxes_[0].find("xdg-utils")) << boxes_[0];
}

TEST_F(PanesTest, CtrlTabGoesToTheParentWindow) {
  CQVConvSettingsView* pane = MakeSettings();
  ASSERT_NE(nullptr, pane);
  MSG msg{};
  // The message is built by hand and given straight to PreTranslateMessage, so no real key event
  // is involved. Its window is the folder box, the control that would otherwise receive the Tab.
  msg.hwnd = pane->GetFolderEdit().m_hWnd;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_TAB;
  // A key message does not carry the state of Ctrl, so it is set separately, and released right
  // after the call so that later tests do not see it held down.
  win32::SetKeyDown(VK_CONTROL, true);
  const BOOL eaten = pane->PreTranslateMessage(&msg);
  win32::SetKeyDown(VK_CONTROL, false);
  EXPECT_TRUE(eaten);
  // The host must have received exactly one key, the Tab. The pane also reports the message as
  // handled, so it is not passed on to the folder box a second time.
  EXPECT_EQ(std::vector<WPARAM>{VK_TAB}, host_.keys);
}

// ---- conversion information pane ----

class InfoPaneTest : public PanesTest {
 protected:
  // Passing null for the collection leaves the pane without a model, a state that one test
  // examines. With a collection, SetModel comes after the initial update, and the extra Pump lets
  // the pane settle on it.
  CQVConvConvertingInfoView* MakeInfo(CQVCONVJobsCollection* jobs) {
    auto* pane = Make<CQVConvConvertingInfoView>(CRect(0, 0, 700, 220));
    if (pane != nullptr && jobs != nullptr) pane->SetModel(jobs);
    Pump();
    return pane;
  }
  static bool Visible(CQVConvConvertingInfoView* pane, int id) { return pane->GetDlgItem(id)->IsWindowVisible(); }
  std::string Text(CQVConvConvertingInfoView* pane, int id) { return std::string(pane->GetItemText(id)); }
  // A job of a plain list, in a given state.
  static SmartPtr<CQVCONVStandardJob> InState(const std::string& clip, int state, int detail) {
    // The meaning of detail depends on state: a result for a completed task, a working or queued
    // sub-state otherwise. With any other state the task stays as Standard made it.
    SmartPtr<CQVCONVStandardJob> job = Standard(clip);
    if (state == CZRJobStatus::StateCompleted) job->SetCompleted(detail, 0);
    if (state == CZRJobStatus::StateWorking) job->SetWorking(detail);
    if (state == CZRJobStatus::StateQueued) job->SetQueued(detail);
    return job;
  }
};

TEST_F(InfoPaneTest, ConstructingThePaneTellsTheConverterThatAPreviewPaneExists) {
  // The flag outlives a pane, so an earlier test may have left it set. Clearing it first means
  // that a true value below comes from making this pane.
  SetConversionInfoViewExists(FALSE);
  auto* pane = MakeInfo(nullptr);
  ASSERT_NE(nullptr, pane);
  EXPECT_TRUE(ConversionInfoViewExists());
  // Without a model: Stop alone, empty statistics.
  EXPECT_TRUE(pane->GetStopBar().IsWindowVisible());
  EXPECT_FALSE(pane->GetPauseBar().IsWindowVisible());
  EXPECT_FALSE(pane->GetResumeBar().IsWindowVisible());
  EXPECT_EQ(static_cast<UINT>(ID_QVCONV_STOP), pane->GetStopBar().GetItemID(0));
  EXPECT_EQ(static_cast<UINT>(ID_QVCONV_PAUSE), pane->GetPauseBar().GetItemID(0));
  EXPECT_EQ(static_cast<UINT>(ID_QVCONV_RESUME), pane->GetResumeBar().GetItemID(0));
  for (CMFCToolBar* bar : {&pane->GetStopBar(), &pane->GetPauseBar(), &pane->GetResumeBar()})
    EXPECT_EQ(static_cast<CWnd*>(frame_), bar->GetCommandTarget());
  EXPECT_EQ("", Text(pane, IDC_QV_INFO_ELAPSED));
}

TEST_F(InfoPaneTest, QueueBlockFollowsTheTaskCount) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->AddJob(Standard(SmallClip("one.mp4")).Get());
  auto* pane = MakeInfo(jobs.Get());
  ASSERT_NE(nullptr, pane);
  // With a single task the queue statistics would only repeat those of the file, so the pane hides
  // them and uses the shorter header. Adding a second task must reverse both without the pane
  // being made again.
  EXPECT_TRUE(pane->IsSingleFile());
  EXPECT_EQ("Statistics", Text(pane, IDC_QV_INFO_CURRENT_HEADER));
  EXPECT_FALSE(Visible(pane, IDC_QV_INFO_FILE));
  EXPECT_FALSE(Visible(pane, IDC_QV_INFO_QUEUE_HEADER));
  // A second task arrives: the pane follows the collection's message.
  jobs->AddJob(Standard(SmallClip("two.mp4")).Get());
  Pump();
  EXPECT_FALSE(pane->IsSingleFile());
  EXPECT_EQ("Current File Statistics", Text(pane, IDC_QV_INFO_CURRENT_HEADER));
  for (int id : {IDC_QV_INFO_FILE, IDC_QV_INFO_SUCCEEDED, IDC_QV_INFO_FAILED, IDC_QV_INFO_QUEUE_ETA,
                 IDC_QV_INFO_QUEUE_HEADER, IDC_QV_INFO_FILE_LABEL})
    EXPECT_TRUE(Visible(pane, id)) << id;
  // Nothing queued: the last of the list.
  EXPECT_EQ("2 Of 2 ", Text(pane, IDC_QV_INFO_FILE));
  EXPECT_EQ("0 Files", Text(pane, IDC_QV_INFO_SUCCEEDED));
}

TEST_F(InfoPaneTest, QueueStatusCountsTheTasksByState) {
  const std::string clip = SmallClip("state.mp4");
  using S = CZRJobStatus;
  // The file number is that of the working task, or of the last task when none is working. In the
  // first case two are completed and the third works, giving "3 Of 5 ". A stopped task counts as
  // failed, so the second case has three successes and two failures: one stopped, one failed.
  struct Case {
    const char* label;
    std::vector<std::pair<int, int>> states;
    const char* file;
    const char* succeeded;
    const char* failed;
  } cases[] = {
      {"two done, one failed, third working",
       {{S::StateCompleted, S::ResultSucceeded}, {S::StateCompleted, S::ResultFailed}, {S::StateWorking, S::WorkingRunning},
        {S::StateQueued, S::QueuedReady}, {S::StateQueued, S::QueuedReady}},
       "3 Of 5 ", "1 Files", "1 Files"},
      {"all done",
       {{S::StateCompleted, S::ResultSucceeded}, {S::StateCompleted, S::ResultStopped}, {S::StateCompleted, S::ResultSucceeded},
        {S::StateCompleted, S::ResultSucceeded}, {S::StateCompleted, S::ResultFailed}},
       "5 Of 5 ", "3 Files", "2 Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A collection of its own for each case, rather than the shared one, keeps the counts free of
    // other tasks.
    SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
    for (auto [state, detail] : c.states) jobs->AddJob(InState(clip, state, detail).Get());
    auto* pane = MakeInfo(jobs.Get());
    ASSERT_NE(nullptr, pane);
    EXPECT_EQ(c.file, Text(pane, IDC_QV_INFO_FILE));
    EXPECT_EQ(c.succeeded, Text(pane, IDC_QV_INFO_SUCCEEDED));
    EXPECT_EQ(c.failed, Text(pane, IDC_QV_INFO_FAILED));
    // The next case puts a new pane in the same place on the host, so this one is removed while
    // its collection is still alive.
    pane->DestroyWindow();
    Pump();
  }
}

TEST_F(InfoPaneTest, CurrentPercentAndQueueEstimate) {
  const std::string clip = SmallClip("percent.mp4");
  using S = CZRJobStatus;
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  jobs->AddJob(InState(clip, S::StateCompleted, S::ResultSucceeded).Get());
  SmartPtr<CQVCONVStandardJob> current = InState(clip, S::StateWorking, S::WorkingRunning);
  jobs->AddJob(current.Get());
  jobs->AddJob(InState(clip, S::StateQueued, S::QueuedReady).Get());
  auto* pane = MakeInfo(jobs.Get());
  ASSERT_NE(nullptr, pane);
  // The percentage can be stored as text, a real number or an integer, and the pane must turn each
  // into a whole number from 0 to 100. So 150 is cut to 100 and -5 raised to 0, 42.9 loses its
  // fraction, "37 percent" gives its leading number and "none" gives 0. The 50 must stay last,
  // because the queue estimate below builds on it.
  struct Case {
    std::function<void()> set;
    int percent;
  } cases[] = {
      {[&] { current->AddString("percentage", "150"); }, 100},
      {[&] { current->AddString("percentage", "37 percent"); }, 37},
      {[&] { current->AddDouble("percentage", 42.9); }, 42},
      {[&] { current->AddInt("percentage", -5); }, 0},
      {[&] { current->AddString("percentage", "none"); }, 0},
      {[&] { current->AddInt("percentage", 50); }, 50},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_EQ(c.percent, pane->GetCurrentPercent());
  }
  // One of three completed, the current one at 50 %: 33 + 17. Ten seconds for half the queue:
  // ten more to go.
  pane->UpdateQueueEta();
  // The clock is moved by hand, so exactly 10,000 milliseconds pass between the two updates and
  // the estimate does not depend on how fast the test runs.
  clock_->Advance(10000);
  pane->UpdateQueueEta();
  EXPECT_EQ(50, pane->GetEstimator().GetPercent());
  EXPECT_EQ(std::string(FormatDurationSecs(10)), Text(pane, IDC_QV_INFO_QUEUE_ETA));
  // The queue paused (the working task paused, the waiting one held) blanks the estimate and
  // shows Resume instead of Pause.
  current->SetWorking(S::WorkingPaused);
  static_cast<CQVCONVJob*>(jobs->GetJob(2).Get())->SetQueued(S::QueuedHeld);
  // Refreshed by a direct call, so the checks below see the new states without waiting for
  // messages.
  pane->RefreshAll();
  EXPECT_EQ("", Text(pane, IDC_QV_INFO_QUEUE_ETA));
  EXPECT_FALSE(pane->GetPauseBar().IsWindowVisible());
  EXPECT_TRUE(pane->GetResumeBar().IsWindowVisible());
}

TEST_F(InfoPaneTest, AnAudioOnlyTaskHasNoPreview) {
  const std::string audio = Clip("tone.m4a", "-c:a aac", false, true);
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  jobs->AddJob(InState(audio, CZRJobStatus::StateQueued, CZRJobStatus::QueuedReady).Get());
  auto* pane = MakeInfo(jobs.Get());
  ASSERT_NE(nullptr, pane);
  EXPECT_EQ("Preview not available.", Text(pane, IDC_QV_INFO_PREVIEW));
}

TEST_F(InfoPaneTest, TextsFollowARealConversionOfTwoClips) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  auto* pane = MakeInfo(jobs.Get());
  ASSERT_NE(nullptr, pane);
  SmartPtr<CQVCONVStandardJob> first = Standard(SmallClip("run1.mp4"));
  SmartPtr<CQVCONVStandardJob> second = Standard(SmallClip("run2.mp4"));
  jobs->AddJob(first.Get());
  jobs->AddJob(second.Get());
  Pump();
  const HWND preview = pane->GetPreview().m_hWnd;
  // The texts change while the conversion runs, and some are shown only briefly. The sets gather
  // every value seen at a sampling, which shows afterwards that a text appeared, though not when.
  std::set<std::string> files, elapsed, sizes, rates;
  // These flags are set once and not cleared, so a condition needs to hold at just one sampling to
  // count.
  bool previewBound = false, pauseShown = false, previewText = false;
  GetAppCtrl()->PrepareConversion();
  // The condition does two jobs: each time it is evaluated it samples the pane, and its result
  // tells whether both tasks have completed. Completed includes failed, so success is checked
  // separately afterwards.
  ASSERT_TRUE(RunUntil([&] {
    files.insert(Text(pane, IDC_QV_INFO_FILE));
    elapsed.insert(Text(pane, IDC_QV_INFO_ELAPSED));
    sizes.insert(Text(pane, IDC_QV_INFO_SIZE));
    rates.insert(Text(pane, IDC_QV_INFO_BITRATE));
    for (CQVCONVStandardJob* job : {first.Get(), second.Get()})
      if (job->IsActive() && job->GetPreviewWindow() == preview) previewBound = true;
    if (pane->GetPauseBar().IsWindowVisible()) pauseShown = true;
    // An empty text counts only while a task is active, since it is then that the area has to be
    // free for the picture.
    if (jobs->HasActiveJob() && Text(pane, IDC_QV_INFO_PREVIEW).empty()) previewText = true;
    return jobs->GetCompletedCount() == 2;
  }));
  Pump();
  EXPECT_TRUE(first->IsSucceeded());
  EXPECT_TRUE(second->IsSucceeded());
  EXPECT_TRUE(ConversionInfoViewExists());
  EXPECT_TRUE(previewBound) << "the working task got the preview area's window";
  EXPECT_TRUE(previewText) << "the preview area's text is cleared for a video task";
  EXPECT_TRUE(pauseShown);
  // Each bar's one button fits its bar.
  for (CMFCToolBar* bar : {&pane->GetStopBar(), &pane->GetPauseBar(), &pane->GetResumeBar()})
    EXPECT_FALSE(bar->GetButton(0)->IsHidden());
  EXPECT_TRUE(files.count("1 Of 2 ")) << "first file";
  EXPECT_TRUE(files.count("2 Of 2 "));
  EXPECT_EQ("2 Of 2 ", Text(pane, IDC_QV_INFO_FILE));
  EXPECT_EQ("2 Files", Text(pane, IDC_QV_INFO_SUCCEEDED));
  EXPECT_EQ("0 Files", Text(pane, IDC_QV_INFO_FAILED));
  // The working task's own statistics were shown as it kept them.
  auto any = [](const std::set<std::string>& seen, const std::function<bool(const std::string&)>& pred) {
    return std::any_of(seen.begin(), seen.end(), pred);
  };
  EXPECT_TRUE(any(elapsed, [](const std::string& s) { return !s.empty(); }));
  EXPECT_TRUE(any(sizes, [](const std::string& s) { return !s.empty(); }));
  // The check after this one looks for the unwanted rate in its printed form: 2147483647 bits
  // divided by 1000 is 2147483.647, which six significant digits turn into 2.14748e+06.
  EXPECT_TRUE(any(rates, [](const std::string& s) { return s.find(" Kb/second") != std::string::npos; }));
  // Before any time passed there is no rate: never the library's 2147483647 bits a second.
  EXPECT_FALSE(any(rates, [](const std::string& s) { return s.find("2.14748e+06") != std::string::npos; }));
  // Nothing runs: neither Pause nor Resume.
  EXPECT_FALSE(pane->GetPauseBar().IsWindowVisible());
  EXPECT_FALSE(pane->GetResumeBar().IsWindowVisible());
  // Destroying the pane leaves the tasks unobserved.
  pane->DestroyWindow();
  Pump();
  // Nothing is compared here. The line changes a task after its pane is gone, and the test passes
  // if that change does not reach the destroyed pane.
  jobs->GetJob(0)->SetIdle();
}

// The preview area shows the picture of the source being converted, for sources that are slow
// to start (1080p) and phone clips (3GP): the middle of the drawn picture has the colour of
// ffmpeg's decode of the clip's frame, not the black of an empty preview.
TEST_F(InfoPaneTest, ThePreviewShowsTheSourcesPicture) {
  // The two sources differ in size, codec and colour. The colours are strong in opposite channels,
  // blue in the first and red in the second, so the second clip cannot pass on a picture left over
  // from the first.
  struct Case {
    const char* name;
    const char* input;
    const char* codecs;
  };
  const Case cases[] = {
      {"hd.mp4", "color=c=0x3070D0:size=1920x1080:rate=25:duration=1",
       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
      {"phone.3gp", "color=c=0xD07030:size=176x144:rate=15:duration=2", "-c:v h263 -c:a aac -ac 1 -ar 8000"},
  };
  // The library renders the preview pin through the capture graph builder, as installed.
  std::vector<DWORD> cookies;
  for (const CLSID* clsid : {&CLSID_CaptureGraphBuilder, &CLSID_CaptureGraphBuilder2}) {
    DWORD cookie = 0;
    // The cookie is needed to withdraw the class again at the end. It starts at zero, so a
    // registration that did not happen is caught by the check that follows.
    objtest::ServeRuntimeClass(*clsid, &cookie);
    ASSERT_NE(0u, cookie);
    cookies.push_back(cookie);
  }
  // Converters made by earlier tests found no capture graph builder: fresh ones.
  CQVCONVConvertersCache::ReleaseInstance();
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  auto* pane = MakeInfo(jobs.Get());
  ASSERT_NE(nullptr, pane);
  const HWND preview = pane->GetPreview().m_hWnd;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string clip = Out(c.name);
    // The ffmpeg command prints nothing when it works, so "echo ok" supplies the output that marks
    // success; after a failure the && suppresses it. The sound lasts two seconds for every clip,
    // and -shortest cuts it to the length of the picture.
    ASSERT_NE("", fftest::Run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i ") + c.input +
                              " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 " + c.codecs +
                              " -shortest '" + clip + "' && echo ok"));
    // ffmpeg's mean colour of the first frame.
    const std::string mean = fftest::Run("ffmpeg -nostdin -v error -i '" + clip +
                                         "' -frames:v 1 -vf scale=1:1:flags=area -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(3u, mean.size());
    // The bytes arrive as char, which may be signed: 0xD0 would then read as -48. The cast to BYTE
    // restores 208.
    const QRgb want = qRgb(BYTE(mean[0]), BYTE(mean[1]), BYTE(mean[2]));
    SmartPtr<CQVCONVStandardJob> job = Standard(clip);
    jobs->AddJob(job.Get());
    Pump();
    QRgb seen = qRgb(0, 0, 0);
    bool shown = false;
    GetAppCtrl()->PrepareConversion();
    ASSERT_TRUE(RunUntil([&] {
      // The renderer's window inside the preview area; the middle of the picture.
      if (HWND video = ::GetWindow(preview, GW_CHILD); video != nullptr && !shown) {
        const QImage got = zr::ui::BackingStore(video);
        // The sample reaches five pixels either side of the centre, so a picture larger than 20 by
        // 20 holds it completely. Smaller ones are passed over until the renderer's window has its
        // size.
        if (got.width() > 20 && got.height() > 20) {
          int r = 0, g = 0, b = 0, n = 0;
          for (int y = got.height() / 2 - 5; y < got.height() / 2 + 5; ++y)
            for (int x = got.width() / 2 - 5; x < got.width() / 2 + 5; ++x, ++n) {
              const QRgb p = got.pixel(x, y);
              r += qRed(p);
              g += qGreen(p);
              b += qBlue(p);
            }
          // The loops cover 10 by 10 pixels, so n is 100 and each channel is the mean of that
          // block.
          seen = qRgb(r / n, g / n, b / n);
          // The colour goes through YUV, lossy coding and scaling, so it need not match exactly. A
          // difference of up to 23 in each channel is accepted: 48 allows 25 to 71. A black
          // preview still fails, because each clip has one channel near 208. Once a sample
          // matches, shown stays true and no further samples are taken.
          shown = std::abs(qRed(seen) - qRed(want)) < 24 && std::abs(qGreen(seen) - qGreen(want)) < 24 &&
                  std::abs(qBlue(seen) - qBlue(want)) < 24;
        }
      }
      // Failure ends the wait as well, so a broken conversion is reported at once by the check
      // below and not by running into the time limit.
      return job->IsSucceeded() || job->IsUnsuccessful();
    }));
    EXPECT_TRUE(job->IsSucceeded());
    EXPECT_TRUE(shown) << "preview " << std::hex << seen << ", ffmpeg " << want;
    Pump();
  }
  pane->DestroyWindow();
  Pump();
  // The converters made here found the capture graph builders. They are dropped before the
  // builders are withdrawn, so later tests get converters that match what is registered then.
  CQVCONVConvertersCache::ReleaseInstance();
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
}

// ---- profile pane ----

class ProfilePaneTest : public PanesTest {};

TEST_F(ProfilePaneTest, TheMenuOffersEveryProfileOfTheShippedDatabaseOnce) {
  CQVCONVProfileView* pane = MakeProfile();
  ASSERT_NE(nullptr, pane);
  const auto infos = Infos();
  ASSERT_GT(infos.size(), 30u);
  std::vector<MenuEntry> items;
  Walk(pane->GetProfileMenu(), "", items);
  ASSERT_EQ(infos.size(), items.size());
  std::set<UINT> ids;
  std::map<std::string, MenuEntry> byName;
  for (const MenuEntry& e : items) {
    ids.insert(e.id);
    // Keyed by the profile name behind the command, as the visible text is a display name with a
    // description and may not identify the profile.
    byName[std::string(pane->GetProfileNameOfCommand(e.id))] = e;
  }
  // Ids 13003 on, one per profile.
  EXPECT_EQ(infos.size(), ids.size());
  EXPECT_EQ(13003u, *ids.begin());
  // Together these checks leave no gaps: as many distinct ids as profiles, the smallest 13003 and
  // the largest 13002 plus the count. With 40 profiles they would have to be 13003 to 13042.
  EXPECT_EQ(13002u + infos.size(), *ids.rbegin());
  for (const auto& info : infos) {
    SCOPED_TRACE(std::string(info->GetName()));
    auto it = byName.find(std::string(info->GetName()));
    ASSERT_NE(byName.end(), it);
    // "display - description" up to the first line break, in the category's submenu.
    CString expected = info->GetDisplayName();
    if (!info->GetDescription().IsEmpty()) expected += " - " + info->GetDescription();
    if (expected.Find('\n') >= 0) expected = expected.Left(expected.Find('\n'));
    EXPECT_EQ(std::string(expected), std::string(it->second.text));
    // Compared without regard to case, because a submenu's title may be written differently from
    // the category stored in the profile, as "IPAD" is in the expected list below.
    EXPECT_EQ(0, it->second.parent.CompareNoCase(info->GetCategory())) << it->second.parent;
    EXPECT_EQ(0u, it->second.state & MF_GRAYED);
  }
  // The template's device families first, in its order and groups; then the other categories.
  CStringArray categories;
  ListCategories(infos, categories);
  std::vector<std::string> expected = {"IPAD", "IPOD", "-", "IPHONE", "-", "PSP", "-", "ZEN", "-", "Zune", "-",
                                       "Windows Phone", "-"};
  const std::set<std::string> families = {"ipad", "ipod", "iphone", "psp", "zen", "zune", "windows phone"};
  for (INT_PTR i = 0; i < categories.GetSize(); ++i) {
    // Lower case lets a stored category match the family list however it is written; those that
    // match already have their place above and must not be added again.
    CString lower = categories[i];
    lower.MakeLower();
    if (!families.count(std::string(lower))) expected.push_back(std::string(categories[i]));
  }
  EXPECT_EQ(expected, TopLevel(pane->GetProfileMenu()));
  // A family keeps the template's order: the iPad's H264 Ultra before its H264 High.
  EXPECT_EQ(byName["iPad H264 Ultra"].id + 1, byName["iPad H264 High"].id);
  // The current profile's item is the default (bold) one, and only it.
  int defaults = 0;
  for (const MenuEntry& e : items)
    if (e.state & MFS_DEFAULT) {
      ++defaults;
      EXPECT_EQ(0, pane->GetProfileNameOfCommand(e.id).CompareNoCase(Current()));
    }
  EXPECT_EQ(1, defaults);
}

// While the window is still hidden (the program starting) the pane leaves reading the current
// profile, which asks the library about compressors, to the message loop, which at start-up runs
// once the window has been shown.
TEST_F(ProfilePaneTest, CurrentProfileIsReadFromTheMessageLoopWhileTheWindowIsHidden) {
  GetAppCtrl()->SelectProfile("iPad H264 High");
  Pump();
  host_.ShowWindow(SW_HIDE);
  // Created here step by step and not through Make, because Make pumps messages at the end. That
  // would carry out the delayed reading before the pending state could be checked.
  auto* settings = new CQVConvSettingsView;
  ASSERT_TRUE(settings->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 700, 220), &host_,
                               AFX_IDW_PANE_FIRST, nullptr));
  settings->SendMessage(WM_INITIALUPDATE);
  CQVCONVProfileView* pane = settings->GetProfileView();
  ASSERT_NE(nullptr, pane);
  // The name is already there because it needs no more than the profile's short information. The
  // profile itself is still null and the size list empty until the message loop has run.
  EXPECT_EQ(std::string("iPad"), std::string(pane->GetNameLabel().GetText()));
  EXPECT_TRUE(pane->IsProfileLoadPending());
  EXPECT_TRUE(pane->GetCurrentProfile().IsNull());
  EXPECT_EQ(0, pane->GetSizeCombo().GetCount());
  host_.ShowWindow(SW_SHOW);
  Pump();
  EXPECT_FALSE(pane->IsProfileLoadPending());
  EXPECT_FALSE(pane->GetCurrentProfile().IsNull());
  EXPECT_TRUE(pane->GetSizeCombo().IsWindowVisible());
  EXPECT_GT(pane->GetSizeCombo().GetCount(), 1);
}

TEST_F(ProfilePaneTest, ChoosingAMenuItemGoesThroughTheControllerAndTheMessageReachesThePane) {
  CQVCONVProfileView* pane = MakeProfile();
  ASSERT_NE(nullptr, pane);
  // A result of 0 means the menu has no command for that name; sending it would test nothing, so
  // the check comes first.
  const UINT id = pane->GetProfileCommandId("PSP");
  ASSERT_NE(0u, id);
  // The menu button's popup sends its command to the pane.
  pane->SendMessage(WM_COMMAND, id, 0);
  Pump();
  EXPECT_EQ(std::string("PSP"), std::string(Current()));
  EXPECT_EQ(std::string("PSP"), std::string(pane->GetNameLabel().GetText()));
  SmartPtr<CQVProfProfileInfo> psp = Profiles()->GetProfileInfo("PSP");
  EXPECT_EQ(std::string(psp->GetDescription()), std::string(pane->GetNameLabel().GetSecondText()));
  // The menu was rebuilt with PSP as its default item.
  std::vector<MenuEntry> items;
  Walk(pane->GetProfileMenu(), "", items);
  // The comparison works both ways: PSP must be marked as default and no other item may be, so the
  // previous default has to have lost its mark.
  for (const MenuEntry& e : items)
    EXPECT_EQ(pane->GetProfileNameOfCommand(e.id) == "PSP", (e.state & MFS_DEFAULT) != 0) << e.text;

  // A choice made elsewhere reaches the pane as the controller's message.
  GetAppCtrl()->SelectProfile("iPad H264 High");
  Pump();
  EXPECT_EQ(std::string("iPad"), std::string(pane->GetNameLabel().GetText()));
  // A device profile with size options shows its size choice.
  EXPECT_TRUE(pane->GetSizeCombo().IsWindowVisible());
  EXPECT_GT(pane->GetSizeCombo().GetCount(), 1);
  EXPECT_FALSE(pane->GetCurrentProfile().IsNull());
  // One without: no size choice.
  GetAppCtrl()->SelectProfile("MP3");
  Pump();
  EXPECT_FALSE(pane->GetSizeCombo().IsWindowVisible());
  EXPECT_EQ(0, pane->GetSizeCombo().GetCount());
  // A profile without a picture shows the default picture.
  SmartPtr<CQVProfProfileInfo> mp3 = Profiles()->GetProfileInfo("MP3");
  // Whether MP3 has a picture depends on the database, so the comparison is made only when it has
  // none. The default picture itself must have content in either case.
  if (mp3->GetImage().IsNull() || mp3->GetImage()->IsEmpty())
    EXPECT_EQ(pane->GetDefaultPicture(), pane->GetPicture().GetPicture().Get());
  EXPECT_FALSE(pane->GetDefaultPicture()->IsEmpty());
}

TEST_F(ProfilePaneTest, NextAndPreviousStepThroughTheMenuInACircle) {
  CQVCONVProfileView* pane = MakeProfile();
  ASSERT_NE(nullptr, pane);
  // Ids run from 13003 to 13002 + n, so these three names are the first, second and last stops of
  // the circle. The steps below go first, second, first, last, first, and the Right key ends on
  // second.
  const int n = pane->GetProfileCommandCount();
  const CString first = pane->GetProfileNameOfCommand(13003);
  const CString second = pane->GetProfileNameOfCommand(13004);
  const CString last = pane->GetProfileNameOfCommand(13002 + n);
  GetAppCtrl()->SelectProfile(first);
  Pump();
  // This step goes through the button's click message, which covers the connection between button
  // and handler. The later ones call the handlers directly.
  pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QV_PROFILE_NEXT, BN_CLICKED),
                    reinterpret_cast<LPARAM>(pane->GetNextButton().m_hWnd));
  Pump();
  EXPECT_EQ(std::string(second), std::string(Current()));
  pane->OnPreviousProfile();
  Pump();
  EXPECT_EQ(std::string(first), std::string(Current()));
  pane->OnPreviousProfile();
  Pump();
  EXPECT_EQ(std::string(last), std::string(Current())) << "wraps to the last";
  pane->OnNextProfile();
  Pump();
  EXPECT_EQ(std::string(first), std::string(Current())) << "wraps to the first";
  // The Right key steps as the Next button does.
  MSG key{};
  key.hwnd = pane->GetNextButton().m_hWnd;
  key.message = WM_KEYDOWN;
  key.wParam = VK_RIGHT;
  pane->PreTranslateMessage(&key);
  Pump();
  EXPECT_EQ(std::string(second), std::string(Current()));
}

TEST_F(ProfilePaneTest, AProfileThatTakesNoSourceIsGreyedSkippedAndNotChosen) {
  CQVCONVProfileView* pane = MakeProfile();
  ASSERT_NE(nullptr, pane);
  // The third item is taken so that it has a neighbour on each side, 13004 and 13006, and the
  // steps below do not depend on wrapping round.
  const CString victim = pane->GetProfileNameOfCommand(13005);
  SmartPtr<CQVProfProfile> profile = Profiles()->GetProfile(victim);
  SmartPtr<CQVProfProfileInfo> info = profile->GetProfileInfo();
  // The three capabilities are kept to be written back at the end; the change is saved into the
  // database and would otherwise outlast this test.
  const BOOL av = info->GetAudioVideo(), video = info->GetVideoOnly(), audio = info->GetAudioOnly();
  info->SetCapabilities(FALSE, FALSE, FALSE);
  Profiles()->SaveProfile(profile.Get());  // the database's message rebuilds the menu
  Pump();
  // Looked up again by name, because the menu has been rebuilt since and the earlier number need
  // not still belong to this profile.
  const UINT id = pane->GetProfileCommandId(victim);
  ASSERT_NE(0u, id);
  std::vector<MenuEntry> items;
  Walk(pane->GetProfileMenu(), "", items);
  for (const MenuEntry& e : items) EXPECT_EQ(e.id == id, (e.state & MF_GRAYED) != 0) << e.text;
  // Chosen from the menu: refused.
  const CString current = Current();
  // A user cannot pick a greyed item, but a command can still arrive by message. The handler has
  // to refuse it by itself.
  pane->SendMessage(WM_COMMAND, id, 0);
  Pump();
  EXPECT_EQ(std::string(current), std::string(Current()));
  // Stepping passes over it both ways.
  GetAppCtrl()->SelectProfile(pane->GetProfileNameOfCommand(id - 1));
  Pump();
  pane->OnNextProfile();
  Pump();
  EXPECT_EQ(std::string(pane->GetProfileNameOfCommand(id + 1)), std::string(Current()));
  pane->OnPreviousProfile();
  Pump();
  EXPECT_EQ(std::string(pane->GetProfileNameOfCommand(id - 1)), std::string(Current()));
  info->SetCapabilities(av, video, audio);
  Profiles()->SaveProfile(profile.Get());
}

TEST_F(ProfilePaneTest, ChoosingASizeStoresItInTheProfile) {
  // Chosen before the pane exists, so the pane opens on this profile and reads its sizes while
  // being made.
  GetAppCtrl()->SelectProfile("iPhone H264 High");
  CQVCONVProfileView* pane = MakeProfile();
  ASSERT_NE(nullptr, pane);
  CZRComboBox& combo = pane->GetSizeCombo();
  ASSERT_TRUE(combo.IsWindowVisible());
  ASSERT_GT(combo.GetCount(), 1);
  IZREnumeration<int>* sizes = pane->GetSizeList();
  const int selected = combo.GetCurSel();
  // Any row other than the selected one will do. The count was checked to be above 1, so row 1
  // exists when row 0 is selected.
  const int other = selected == 0 ? 1 : 0;
  combo.SetCurSel(other);
  // Setting the selection from code does not send a notification, so the message a user's choice
  // would cause is sent explicitly.
  pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QV_PROFILE_SIZE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo.m_hWnd));
  Pump();
  // The row's item data is an index into the size list, not the size code itself. The code is
  // therefore found in two steps: from row to index, then from index to value.
  const int code = sizes->GetValue(static_cast<int>(combo.GetItemData(other)));
  SmartPtr<CQVProfProfile> stored = Profiles()->GetProfile("iPhone H264 High");
  EXPECT_EQ(code, stored->GetTargetFormat()->GetMetaOptions()->GetSize());
  EXPECT_EQ(other, combo.GetCurSel());
  // The drop-down list is wide enough for its longest label.
  EXPECT_EQ(CZRComboBox::DroppedWidthFor(combo), static_cast<int>(combo.SendMessage(CB_GETDROPPEDWIDTH)));
  // Back as it was.
  combo.SetCurSel(selected);
  pane->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QV_PROFILE_SIZE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo.m_hWnd));
  Pump();
}

// ---- under a real X server ----

using desktoptest::Xdotool;
using desktoptest::Xid;

// Adds what real input needs: a window manager for the whole suite and a settings pane whose host
// is exposed and active before the test begins.
class PanesDesktopTest : public PanesTest {
 protected:
  static void SetUpTestSuite() {
    PanesTest::SetUpTestSuite();
    // The suite runs on a manual clock: the manager is waited for in real time.
    wm_.Start([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  }
  static void TearDownTestSuite() {
    wm_.Stop();
    PanesTest::TearDownTestSuite();
  }
  void SetUp() override {
    // Checked before the base set-up, so without a window manager no host window is made and the
    // test is reported as skipped.
    if (!wm_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
    PanesTest::SetUp();
    if (HasFatalFailure()) return;
    pane_ = MakeSettings();
    ASSERT_NE(nullptr, pane_);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zr::ui::PeerOf(host_.m_hWnd)->windowHandle(), 30000));
    // Typed keys go to the active window. The window must be on screen before it can be activated,
    // hence the wait for exposure first and the wait for the activation to arrive afterwards.
    Xdotool({"windowactivate", "--sync", std::to_string(Xid(host_.m_hWnd))});
    WaitReal([&] { return ::GetActiveWindow() == host_.m_hWnd; });
  }
  static bool WaitReal(const std::function<bool()>& done) { return desktoptest::WaitReal(done); }
  void ClickAt(CWnd& wnd, CPoint at) {
    // xdotool takes screen coordinates. The point is passed by value, so converting it here does
    // not change the caller's copy.
    wnd.ClientToScreen(&at);
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click", "1"}));
  }

  CQVConvSettingsView* pane_ = nullptr;
  static inline desktoptest::WindowManager wm_;
};

TEST_F(PanesDesktopTest, X11AClickOpensTheProfileMenuAndTheKeysChooseAProfile) {
  CQVCONVProfileView* profile = pane_->GetProfileView();
  ASSERT_NE(nullptr, profile);
  GetAppCtrl()->SelectProfile("MP3");
  WaitReal([] { return true; });
  CZRMenuButton& button = profile->GetMenuButton();
  ASSERT_TRUE(button.IsWindowVisible());
  CRect rect;
  button.GetClientRect(&rect);
  // The menu runs its own loop: the keys come from a process of their own once it is open. The
  // first family's first profile: into the first submenu, then its first item.
  const pid_t keys = fork();
  // The child replaces itself with a shell. Should that fail, _exit ends it at once without the
  // exit handlers it shares with the test program, which would otherwise run twice.
  if (keys == 0) {
    // The first pause leaves 1.5 seconds for the click to open the menu. Down and Right then enter
    // the first submenu, and after another half second Return takes its first item, the profile
    // with id 13003.
    execlp("sh", "sh", "-c", "sleep 1.5; xdotool key --delay 150 Down Right; sleep 0.5; xdotool key Return",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The click follows the fork, since the open menu holds this process in its own loop and it
  // could not send the keys itself.
  ClickAt(button, rect.CenterPoint());
  const CString expected = profile->GetProfileNameOfCommand(13003);
  const bool chosen = WaitReal([&] { return Current() == expected; });
  // The child is collected before the result is asserted, so it does not remain as a zombie when
  // no profile was chosen.
  waitpid(keys, nullptr, 0);
  ASSERT_TRUE(chosen) << Current();
  EXPECT_TRUE(WaitReal([&] { return profile->GetNameLabel().GetText() == Profiles()->GetProfileInfo(expected)->GetDisplayName(); }));
}

TEST_F(PanesDesktopTest, X11TypingAnOutputFolder) {
  CZRMFCBrowseEditCtrl& edit = pane_->GetFolderEdit();
  CRect rect;
  edit.GetClientRect(&rect);
  ClickAt(edit, CPoint(rect.left + 20, rect.CenterPoint().y));
  // Keys reach whichever control has the focus, so typing has to wait until the click has moved it
  // to the folder box.
  ASSERT_TRUE(WaitReal([&] { return ::GetFocus() == edit.m_hWnd; }));
  // The box starts with the current folder in it. It is selected and deleted first, as the typed
  // path would otherwise be inserted into the old text.
  ASSERT_TRUE(Xdotool({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(Xdotool({"type", "--delay", "20", "/srv/videos/out"}));
  // The keys arrive through the X server some time after xdotool has sent them, so the settings
  // are polled until the last character is in.
  EXPECT_TRUE(WaitReal([] { return std::string(GetAppSettings()->GetOutputFolder()) == "/srv/videos/out"; }))
      << GetAppSettings()->GetOutputFolder();
}

}  // namespace
