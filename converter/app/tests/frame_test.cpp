// The main frame offscreen on the real model: its fixed size and bars, the routing order, the
// queue's overall progress, the end-of-queue message in the status bar, the Convert/Resume swap
// of popup menus, closing while tasks run, device removal, the shut-down client; with the main
// view: the preview's idle icon, the help of the window with the keyboard (F1) and of the window
// clicked in the "What's This" mode (Shift+F1). Under a real X
// server with a window manager (the X11 cases, run by xvfb-run): the frame shows, its menu opens
// from a real click and its command runs, and a file added through the frame's command converts
// after the real Ctrl+Shift+S, its output checked with ffprobe.
#include <dbt.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <map>

#include "dvd_disc.h"
#include "frame_test_support.h"
#include "ui/tests/desktop_test_support.h"
#include "views/main_view.h"
#include "views/mainview_resource.h"
#include "views/output_pane.h"
#include "views/panes_resource.h"
#include "views/player_ctrls.h"
#include "views/profile_pane.h"
#include "win32/menu.h"
#include "win32/resource.h"
#include "zr_uipeer.h"

namespace {

using frametest::FrameFixture;

frametest::CFrameTestApp theApp;

// A context menu like the task list's: Convert, iTunes, Stop.
constexpr UINT kTestContextMenu = 9001;
const MENUITEMTEMPLATE kContextItems[] = {
    {MF_POPUP | MF_END, 0, "Tasks"},
    {MF_STRING, ID_QVCONV_CONVERT, "&Convert\tCtrl+Shift+S"},
    {MF_STRING, ID_QVCONV_INSERT_COMPLETED_ITUNES, "&Insert to iTunes..."},
    {MF_STRING | MF_END, ID_QVCONV_STOP, "S&top\tCtrl+Shift+T"},
};
const MENUTEMPLATE kContext = {kContextItems, 4};
const win32::ResourceItem kResources[] = {win32::MenuResource(kTestContextMenu, kContext)};
const win32::StringItem kStrings[] = {{40901, "Body text\nTitle"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

struct Paths : CStringArray {
  Paths(std::initializer_list<std::string> paths) {
    for (const std::string& p : paths) Add(p.c_str());
  }
};

// A routed view: logs the commands it gets.
class CLoggingTarget : public CCmdTarget {
 public:
  std::vector<std::string> log;

 protected:
  afx_msg void OnPlayTarget() { log.push_back("play target"); }
  afx_msg void OnStop() { log.push_back("stop"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLoggingTarget, CCmdTarget)
  ON_COMMAND(ID_QVCONV_PLAY_TARGET, OnPlayTarget)
  ON_COMMAND(ID_QVCONV_STOP, OnStop)
END_MESSAGE_MAP()

// The frame with the placeholder client: the main view's own routing and commands are its tests'.
class FrameTest : public FrameFixture {
 protected:
  void SetUp() override {
    InstallMainViewFactory(nullptr);
    FrameFixture::SetUp();
  }
};

TEST_F(FrameTest, ShowsAtItsFixedSizeWithMenuAndStatusBars) {
  CString title;
  frame_->GetWindowText(title);
  EXPECT_EQ("Qevaline Mobile", std::string(title));
  CRect r;
  frame_->GetWindowRect(&r);
  const CSize fixed = CQVConvMainFrame::GetFixedFrameSize();
  EXPECT_EQ(fixed.cx, r.Width());
  EXPECT_EQ(fixed.cy, r.Height());
  EXPECT_GE(fixed.cx, 810);
  EXPECT_EQ(0u, frame_->GetStyle() & WS_MAXIMIZEBOX);
  EXPECT_NE(0u, frame_->GetStyle() & WS_CLIPCHILDREN);
  MINMAXINFO mmi{};
  frame_->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(fixed.cx, mmi.ptMinTrackSize.x);
  EXPECT_EQ(fixed.cx, mmi.ptMaxTrackSize.x);
  EXPECT_EQ(fixed.cy, mmi.ptMaxSize.y);
  // The menu bar shows menu 128's four menus; iTunes is in the Tasks menu of the resource.
  HMENU menu = frame_->GetMenuBar().GetHMenu();
  ASSERT_NE(nullptr, menu);
  ASSERT_EQ(4, ::GetMenuItemCount(menu));
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    CString text;
    CMenu::FromHandle(menu)->GetMenuString(i, text, MF_BYPOSITION);
    names.push_back(std::string(text));
  }
  EXPECT_EQ((std::vector<std::string>{"&File", "&View", "&Tasks", "&Help"}), names);
  // Two panes: the message and the 250-pixel progress pane 102.
  __CMFCStatusBar& bar = frame_->GetStatusBar();
  ASSERT_EQ(2, bar.GetCount());
  EXPECT_EQ(static_cast<UINT>(ID_QVCONV_PROGRESS_PANE), bar.GetItemID(1));
  EXPECT_EQ(250, bar.GetPaneWidth(1));
  EXPECT_FALSE(bar.HasSizeGrip());
  // The border hit tests keep the arrow.
  EXPECT_TRUE(frame_->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(frame_->m_hWnd), MAKELPARAM(HTLEFT, WM_MOUSEMOVE)));
}

TEST_F(FrameTest, RoutesToTheHandlerThenTheViewsThenTheFrame) {
  CLoggingTarget view;
  frame_->AddRoutedView(nullptr);  // ignored
  frame_->AddRoutedView(&view);
  int count = 0;
  POSITION pos = frame_->GetFirstRoutedViewPosition();
  while (frame_->GetNextRoutedView(pos) != nullptr) ++count;
  EXPECT_EQ(2, count) << "the placeholder view and this one";
  // A command only the view has reaches it; one the command handler has stays there.
  Command(ID_QVCONV_PLAY_TARGET);
  QVGetJobs()->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  QVGetJobs()->QueueAll();
  askAnswer_ = 101;
  Command(ID_QVCONV_STOP);
  EXPECT_EQ((std::vector<std::string>{"play target"}), view.log);
  EXPECT_EQ(1u, boxes_.size()) << "the handler asked";
  QVGetJobs()->StopAll();
  frame_->RemoveRoutedView(&view);
  frame_->RemoveRoutedView(&view);  // not there: ignored
  Command(ID_QVCONV_PLAY_TARGET);
  EXPECT_EQ(1u, view.log.size());
}

TEST_F(FrameTest, OverallProgressCountsCompletedTasksAndTheCurrentOne) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  EXPECT_EQ(0, frame_->GetOverallPercent());
  jobs->Import(Paths({SmallClip("a.mp4"), SmallClip("b.mp4"), SmallClip("a.mp4")}), -1, nullptr, FALSE);
  EXPECT_EQ(0, frame_->GetOverallPercent()) << "idle";
  jobs->GetJob(0)->SetCompleted(CZRJobStatus::ResultSucceeded, 0);
  jobs->GetJob(1)->SetQueued(CZRJobStatus::QueuedReady);
  jobs->GetJob(1)->SetWorking(CZRJobStatus::WorkingRunning);
  jobs->GetJob(1)->UpdateProgress(50);
  jobs->GetJob(2)->SetQueued(CZRJobStatus::QueuedReady);
  EXPECT_EQ(::MulDiv(100, 1, 3) + ::MulDiv(1, 50, 3), frame_->GetOverallPercent());
  EXPECT_EQ(50, frame_->GetOverallPercent());
  // At the bar's idle update the progress pane switches on and follows.
  theApp.OnIdle(0);
  frame_->UpdateStatusProgress();
  EXPECT_EQ(100, frame_->GetStatusBar().GetPaneProgressTotal(1));
  EXPECT_EQ(50, frame_->GetStatusBar().GetPaneProgress(1));
  jobs->GetJob(1)->SetCompleted(CZRJobStatus::ResultStopped, 0);
  jobs->GetJob(2)->SetIdle();
  theApp.OnIdle(0);
  EXPECT_GE(0, frame_->GetStatusBar().GetPaneProgressTotal(1));
}

TEST_F(FrameTest, TheResultMessageShowsAfterTheQueueUntilTheListChanges) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  // One source that is no media: its task fails.
  const std::string broken = Out("broken.mp4");
  FILE* f = fopen(broken.c_str(), "wb");
  fputs("not a media file", f);
  fclose(f);
  jobs->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  SmartPtr<CQVCONVStandardJob> bad = Standard(SmallClip("b.mp4"));
  jobs->AddJob(bad);
  std::filesystem::copy_file(broken, Out("b.mp4"), std::filesystem::copy_options::overwrite_existing);
  Command(ID_QVCONV_CONVERT);
  EXPECT_TRUE(frame_->WasConverting());
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  std::filesystem::remove(Out("b.mp4"));  // the next suite's clip is made anew
  EXPECT_FALSE(frame_->WasConverting());
  EXPECT_TRUE(frame_->IsResultReady());
  // With the failed task's name and why it failed.
  const std::string expected = "Last conversion state: One or more items in the tasks list are not completed "
                               "successfully: b.mp4 - " + std::string(bad->GetErrorText());
  EXPECT_FALSE(std::string(bad->GetErrorText()).empty());
  EXPECT_EQ(expected, std::string(frame_->GetPendingResultText()));
  __CMFCStatusBar& bar = frame_->GetStatusBar();
  bar.SetPaneText(0, "");
  clock_->Advance(30);
  Pump();
  EXPECT_EQ(expected, std::string(bar.GetPaneText(0)));
  EXPECT_EQ(RGB(255, 170, 170), bar.GetPaneTextColor(0));
  EXPECT_GT(bar.GetPane(0)->cxIcon, 0) << "bitmap 32842";
  // A menu prompt replaces it; it does not come back when the prompt goes.
  bar.SetPaneText(0, "Start files conversion");
  clock_->Advance(30);
  Pump();
  EXPECT_EQ("Start files conversion", std::string(bar.GetPaneText(0)));
  EXPECT_EQ(0, bar.GetPane(0)->cxIcon);
  EXPECT_EQ(static_cast<COLORREF>(-1), bar.GetPaneTextColor(0));
  bar.SetPaneText(0, "");
  clock_->Advance(30);
  Pump();
  EXPECT_EQ("", std::string(bar.GetPaneText(0)));
  // Shown again after the next queue; adding a file takes it down at the next tick.
  frame_->ShowQueueResult();
  clock_->Advance(30);
  Pump();
  EXPECT_EQ(expected, std::string(bar.GetPaneText(0)));
  jobs->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  clock_->Advance(30);
  Pump();
  EXPECT_EQ("", std::string(bar.GetPaneText(0)));
  EXPECT_EQ(0, bar.GetPane(0)->cxIcon);
  EXPECT_TRUE(frame_->GetShownResultText().IsEmpty());
}

TEST_F(FrameTest, PopupMenusSwapConvertForResumeWhilePausedAndDropITunes) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    if (paused) {
      jobs->QueueAll();
      jobs->PauseAll();
    }
    std::vector<std::string> texts;
    int openDuring = -1;
    win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) -> UINT {
      for (int i = 0; i < ::GetMenuItemCount(r.menu); ++i) {
        CString text;
        CMenu::FromHandle(r.menu)->GetMenuString(i, text, MF_BYPOSITION);
        texts.push_back(std::string(text));
      }
      openDuring = frame_->GetOpenPopupMenus();
      return 0;
    });
    theApp.ShowPopupMenu(kTestContextMenu, CPoint(30, 40), frame_);
    win32::SetTrackPopupMenuHook(nullptr);
    const std::vector<std::string> expected{paused ? "&Resume" : "&Convert\tCtrl+Shift+S", "S&top\tCtrl+Shift+T"};
    EXPECT_EQ(expected, texts);
    EXPECT_EQ(1, openDuring);
    EXPECT_EQ(0, frame_->GetOpenPopupMenus());
  }
  jobs->StopAll();
}

TEST_F(FrameTest, ClosingWhileConvertingAsksAndStopsTheTasks) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  jobs->QueueAll();
  // The File menu's Exit: shell message 24; No keeps the frame.
  boxAnswer_ = IDNO;
  frame_->SendMessage(WM_CLOSE);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(std::string(GetShellMessageText(24)), boxes_[0]);
  EXPECT_TRUE(::IsWindow(frame_->m_hWnd));
  EXPECT_FALSE(frame_->IsClosing());
  // The system menu's Close: shell message 25; No keeps everything.
  askAnswer_ = 101;
  frame_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  ASSERT_EQ(2u, boxes_.size());
  EXPECT_EQ(std::string(GetShellMessageText(25)), boxes_[1]);
  EXPECT_EQ(1, jobs->HasActiveJob());
  EXPECT_FALSE(frame_->IsClosing());
  EXPECT_FALSE(frame_->CanShutDown()) << "a task is queued";
  // Yes with "Don't show this dialog again": the tasks stop and the frame closes.
  askAnswer_ = 100;
  checkDontShow_ = TRUE;
  HWND hwnd = frame_->m_hWnd;
  frame_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  Pump();
  EXPECT_EQ(1, jobs->IsIdle());
  EXPECT_EQ(0, GetAppSettings()->GetShowWarnings());
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(0, GetAppCtrl()->GetJobsDispatcher()->IsEnabled()) << "no further task starts";
  frame_ = nullptr;
  AfxGetApp()->m_pMainWnd = nullptr;
}

TEST_F(FrameTest, FilesHandedOverFromTheShellAreExpandedAndAppended) {
  const std::string folder = Out("handed");
  std::filesystem::create_directories(folder + "/sub");
  std::filesystem::copy_file(SmallClip("a.mp4"), folder + "/one.mp4", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(SmallClip("b.mp4"), folder + "/sub/two.mp4",
                             std::filesystem::copy_options::overwrite_existing);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  GetAppSettings()->SetIncludeSubFolders(0);
  MainFrameAddFiles(frame_, Paths({folder}));
  ASSERT_EQ(2, jobs->GetCount());
  EXPECT_EQ((folder + "/one.mp4").c_str(), jobs->GetJob(1)->GetSourceInfo()->m_strPath);
  GetAppSettings()->SetIncludeSubFolders(1);
  MainFrameAddFiles(frame_, Paths({folder, SmallClip("b.mp4")}));
  EXPECT_EQ(5, jobs->GetCount());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(FrameTest, TheViewsToolbarIsNeverWiderThan158) {
  __CMFCToolBar bar;
  ASSERT_TRUE(bar.Create(frame_, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE900 + 60));
  bar.SetWindowPos(nullptr, 10, 20, 300, 30, SWP_NOZORDER);
  CRect r;
  bar.GetWindowRect(&r);
  frame_->ScreenToClient(&r);
  EXPECT_EQ(158, r.Width());
  EXPECT_EQ(30, r.Height());
  EXPECT_EQ(10, r.left);
  bar.SetWindowPos(nullptr, 0, 0, 120, 30, SWP_NOZORDER | SWP_NOMOVE);
  bar.GetWindowRect(&r);
  EXPECT_EQ(120, r.Width());
  bar.DestroyWindow();
}

TEST_F(FrameTest, TheShutdownClientRefusesWhileHiddenOrDisabled) {
  EXPECT_TRUE(frame_->CanShutDown());
  frame_->EnableWindow(FALSE);
  EXPECT_FALSE(frame_->CanShutDown()) << "a modal dialog is open";
  frame_->EnableWindow(TRUE);
  frame_->ShowWindow(SW_HIDE);
  EXPECT_FALSE(frame_->CanShutDown());
}

TEST_F(FrameTest, RemovingADiscTakesAwayTheDVDTasksWhoseSourceIsGone) {
  const std::string folder = dvdtest::MakeDvdFolder(Out(""));
  ASSERT_FALSE(folder.empty()) << "ffmpeg or dvdauthor failed";
  const std::string gone = Out("gone");
  std::filesystem::create_directories(gone);
  std::filesystem::copy(folder, gone + "/VIDEO_TS", std::filesystem::copy_options::recursive);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({SmallClip("a.mp4"), folder + "/VIDEO_TS.IFO", gone + "/VIDEO_TS/VIDEO_TS.IFO"}), -1, nullptr,
               FALSE);
  ASSERT_EQ(3, jobs->GetCount());
  std::filesystem::remove_all(gone);
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = 1u << 3;
  volume.dbcv_flags = 0;  // not media: nothing
  frame_->SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume));
  EXPECT_EQ(3, jobs->GetCount());
  volume.dbcv_flags = DBTF_MEDIA;
  GetAppSettings()->SetAutoRespondToDVD(0);  // switched off: nothing
  frame_->SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume));
  EXPECT_EQ(3, jobs->GetCount());
  GetAppSettings()->SetAutoRespondToDVD(1);
  frame_->SendMessage(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(&volume));
  ASSERT_EQ(2, jobs->GetCount());
  EXPECT_FALSE(IsDVDConversionJob(jobs->GetJob(0)));
  EXPECT_TRUE(IsDVDConversionJob(jobs->GetJob(1)));
}

TEST_F(FrameTest, AFrameWhoseViewFailsIsGoneWithoutATrace) {
  // Its window is made, fails to create and goes, and the frame with it: nothing of it is used
  // again (ASan), and the controller it may have reached lets go as usual.
  InstallMainViewFactory([](CQVConvMainFrame*, CCreateContext*) -> IQVConvFrameClient* { return nullptr; });
  EXPECT_EQ(nullptr, CreateMainFrame());
  InstallMainViewFactory(nullptr);
  Pump();
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->AddJob(Standard(SmallClip("gone.mp4")));
  jobs = nullptr;
  ReleaseAppCtrl();
}

TEST_F(FrameTest, TooltipsComeFromTheHelpIdUnderTheCursor) {
  CRect r;
  frame_->GetStatusBar().GetWindowRect(&r);
  ::SetWindowContextHelpId(frame_->GetStatusBar().m_hWnd, 40901);
  ::SetCursorPos(r.left + 20, r.top + r.Height() / 2);
  if (::WindowFromPoint(CPoint(r.left + 20, r.top + r.Height() / 2)) != frame_->GetStatusBar().m_hWnd)
    GTEST_SKIP() << "no pointer here";
  frame_->UpdateToolTip();
  EXPECT_EQ(40901u, frame_->GetLastToolTipId());
  EXPECT_EQ("Title", std::string(frame_->GetToolTip().GetTitle()));
  EXPECT_EQ("Body text", std::string(frame_->GetToolTip().GetText()));
  ::SetWindowContextHelpId(frame_->GetStatusBar().m_hWnd, 0);
  frame_->UpdateToolTip();
  EXPECT_EQ(0u, frame_->GetLastToolTipId());
}

// The frame with the program's main view.
class FrameViewTest : public FrameFixture {
 protected:
  void SetUp() override {
    InstallMainView();
    FrameFixture::SetUp();
    ASSERT_NE(nullptr, View());
    theApp.keepHelp = true;
    theApp.helps.clear();
  }
  void TearDown() override {
    theApp.keepHelp = false;
    FrameFixture::TearDown();
    InstallMainViewFactory(nullptr);
  }
  CQVConvMainView* View() { return dynamic_cast<CQVConvMainView*>(frame_->GetMainView()); }
};

TEST_F(FrameViewTest, ThePreviewShowsTheProgramsIconWhileNothingPlays) {
  CQVCONVPlayerVideoWnd& video = View()->GetVideoWnd();
  ASSERT_NE(nullptr, video.GetIdleIcon());
  ::RedrawWindow(video.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  const QImage shot = zr::ui::BackingStore(video.m_hWnd);
  CRect client;
  video.GetClientRect(&client);
  ASSERT_GT(client.Width(), 48);
  ASSERT_GT(client.Height(), 48);
  // The icon's 48 x 48 in the middle holds colour; the corners are black.
  int coloured = 0;
  const CPoint centre = client.CenterPoint();
  for (int y = centre.y - 24; y < centre.y + 24; ++y)
    for (int x = centre.x - 24; x < centre.x + 24; ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) != 0) ++coloured;
  EXPECT_GT(coloured, 48 * 48 / 4);
  EXPECT_EQ(0u, shot.pixel(2, 2) & 0xFFFFFF);
  EXPECT_EQ(0u, shot.pixel(client.right - 3, client.bottom - 3) & 0xFFFFFF);
}

TEST_F(FrameViewTest, F1AsksForTheHelpOfTheWindowWithTheKeyboard) {
  auto* settings = dynamic_cast<CQVConvSettingsView*>(View()->GetSettingsPane());
  ASSERT_NE(nullptr, settings);
  settings->GetFolderEdit().SetFocus();
  Command(ID_QVCONV_HELP);
  EXPECT_EQ((std::vector<std::pair<DWORD_PTR, UINT>>{{HID_BASE_RESOURCE + IDD_QV_SETTINGS_PANE, HELP_CONTEXT}}),
            theApp.helps);
  // The keyboard on the frame itself: the contents.
  theApp.helps.clear();
  frame_->SetFocus();
  Command(ID_QVCONV_HELP);
  EXPECT_EQ((std::vector<std::pair<DWORD_PTR, UINT>>{{0, HELP_FINDER}}), theApp.helps);
  // Contents from the menu.
  theApp.helps.clear();
  Command(ID_QVCONV_HELP_CONTENTS);
  EXPECT_EQ((std::vector<std::pair<DWORD_PTR, UINT>>{{0, HELP_FINDER}}), theApp.helps);
}

TEST_F(FrameViewTest, WhatsThisGivesTheHelpOfTheWindowClickedAndAKeyEndsIt) {
  auto* settings = dynamic_cast<CQVConvSettingsView*>(View()->GetSettingsPane());
  ASSERT_NE(nullptr, settings);
  CWnd* profile = settings->GetProfileView();
  ASSERT_NE(nullptr, profile);
  // A point in the profile pane (a control there, or the pane itself).
  CRect pane;
  profile->GetWindowRect(&pane);
  CPoint at(pane.left + 2, pane.top + 2);
  const HWND under = ::WindowFromPoint(at);
  ASSERT_TRUE(under == profile->m_hWnd || ::IsChild(profile->m_hWnd, under)) << under;
  // The click comes to the frame, which holds the mouse while the mode lasts.
  CPoint client = at;
  frame_->ScreenToClient(&client);
  frame_->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  Command(ID_QVCONV_CONTEXT_HELP);
  EXPECT_EQ((std::vector<std::pair<DWORD_PTR, UINT>>{{HID_BASE_RESOURCE + IDD_QV_PROFILE_PANE, HELP_CONTEXT}}),
            theApp.helps);
  EXPECT_EQ(nullptr, ::GetCapture());
  // Escape ends the mode without help; the click after it is an ordinary one.
  theApp.helps.clear();
  frame_->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
  Command(ID_QVCONV_CONTEXT_HELP);
  EXPECT_TRUE(theApp.helps.empty());
  EXPECT_EQ(nullptr, ::GetCapture());
}

// ---- under a real X server ----

using desktoptest::Xdotool;
using desktoptest::Xid;

class FrameDesktopTest : public FrameFixture {
 protected:
  static void SetUpTestSuite() {
    FrameFixture::SetUpTestSuite();
    wm_.Start(desktoptest::SleepAndPumpTranslating);
  }
  static void TearDownTestSuite() {
    wm_.Stop();
    FrameFixture::TearDownTestSuite();
  }
  void SetUp() override {
    if (!wm_.Running()) GTEST_SKIP() << "needs a real X server, openbox and xdotool: runs under xvfb-run";
    FrameFixture::SetUp();
    ASSERT_TRUE(desktoptest::Exposed(frame_->m_hWnd));
    desktoptest::Activate(frame_->m_hWnd);
    WaitReal([&] { return ::GetActiveWindow() == frame_->m_hWnd; });
  }
  void TearDown() override {
    if (!wm_.Running()) return;
    win32::SetTrackPopupMenuHook(nullptr);
    FrameFixture::TearDown();
  }
  static bool WaitReal(const std::function<bool()>& done) { return desktoptest::WaitReal(done); }
  static inline desktoptest::WindowManager wm_;
};

TEST_F(FrameDesktopTest, X11TheFrameShowsAndKeepsItsSize) {
  EXPECT_TRUE(frame_->IsWindowVisible());
  CRect before;
  frame_->GetWindowRect(&before);
  Xdotool({"windowsize", std::to_string(Xid(frame_->m_hWnd)), "400", "300"});
  const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  WaitReal([&] { return std::chrono::steady_clock::now() > settle; });
  CRect after;
  frame_->GetWindowRect(&after);
  EXPECT_EQ(before.Width(), after.Width());
  EXPECT_EQ(before.Height(), after.Height());
}

TEST_F(FrameDesktopTest, X11AClickOnTheMenuBarOpensTheTasksMenuAndRunsItsCommand) {
  std::vector<UINT> shown;
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) -> UINT {
    for (int i = 0; i < ::GetMenuItemCount(r.menu); ++i) shown.push_back(::GetMenuItemID(r.menu, i));
    return ID_QVCONV_TURN_OFF_WHEN_DONE;
  });
  CMFCMenuBar& bar = frame_->GetMenuBar();
  CRect item;
  bar.GetItemRect(2, &item);  // "&Tasks"
  bar.ClientToScreen(&item);
  CRect barRect;
  bar.GetWindowRect(&barRect);
  ASSERT_GT(item.Width(), 0) << bar.GetCount() << " buttons, bar " << barRect.left << "," << barRect.top << " " << barRect.right << "," << barRect.bottom  << " item " << item.left << "," << item.top << " " << item.right << "," << item.bottom;
  Xdotool({"mousemove", "--sync", std::to_string(item.CenterPoint().x), std::to_string(item.CenterPoint().y), "click",
           "1"});
  ASSERT_TRUE(WaitReal([&] { return !shown.empty(); })) << "the menu did not open";
  // Convert, Stop, Pause, the iTunes item taken out, Scheduled Conversion, Turn Off.
  EXPECT_EQ(ID_QVCONV_CONVERT, shown.front());
  EXPECT_EQ(shown.end(), std::find(shown.begin(), shown.end(), ID_QVCONV_INSERT_COMPLETED_ITUNES));
  EXPECT_TRUE(WaitReal([] { return GetShutdownAgent()->IsEnabled() != 0; })) << "the chosen command ran";
  GetShutdownAgent()->SetEnabled(0);
}

TEST_F(FrameDesktopTest, X11AFileAddedThroughTheFrameConvertsAfterCtrlShiftS) {
  const std::string clip = SmallClip("x11.mp4");
  GetCommandUI().chooseFiles = [&](CWnd*, CStringArray& paths, CString& folder, LPCSTR, int&, LPCSTR, LPCSTR) -> BOOL {
    paths.Add(clip.c_str());
    folder = Out("").c_str();
    return TRUE;
  };
  Command(ID_QVCONV_ADD_FILES);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  ASSERT_EQ(1, jobs->GetCount());
  Xdotool({"key", "--window", std::to_string(Xid(frame_->m_hWnd)), "ctrl+shift+s"});
  ASSERT_TRUE(WaitReal([&] { return jobs->HasActiveJob() != 0; })) << "the accelerator did not start the queue";
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  SmartPtr<CQVCONVJob> job = jobs->GetJob(0);
  EXPECT_TRUE(frame_->IsResultReady());
  EXPECT_TRUE(job->IsSucceeded()) << job->GetErrorText();
  const std::string target(GetStandardJob(job)->GetTargetInfo()->GetTargetPath());
  std::map<std::string, std::string> p = enginetest::Probe(target);
  EXPECT_FALSE(p["video.codec_name"].empty()) << target;
  EXPECT_NEAR(1.0, atof(p["format.duration"].c_str()), 0.3);
}

}  // namespace
