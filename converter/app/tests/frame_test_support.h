// What the main frame's and the commands' tests share: the real library and outside encoders,
// the shipped profile database, a fresh controller and settings per test, the main frame made
// offscreen on the manual clock, command routing through the frame as menus reach it, answers
// for the dialogs, captured message boxes, and queues run to their end.
#pragma once

#include <afxcontrolbars.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/command_handler.h"
#include "app/frame_resource.h"
#include "app/main_frame.h"
#include "engine/player.h"
#include "model/jobs_collection.h"
#include "model/overwrite_settings.h"
#include "model/profiles/profiles_storage.h"
#include "model/shutdown_agent.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/dvd_job.h"
#include "model/target_info.h"
#include "model/tests/model_runtime.h"
#include "zr_ui.h"

namespace frametest {

// The test program's application object (the program's own is not linked into tests).
class CFrameTestApp : public CWinAppEx {
 public:
  CFrameTestApp() { m_bSaveState = FALSE; }
  // The help requests, kept when asked for (the program's own help is its application object's).
  void WinHelp(DWORD_PTR data, UINT command) override {
    if (keepHelp) helps.push_back({data, command});
    else CWinAppEx::WinHelp(data, command);
  }
  bool keepHelp = false;
  std::vector<std::pair<DWORD_PTR, UINT>> helps;
};

// Asks the routing of the frame whether a command is enabled, as a menu does.
class EnabledProbe : public CCmdUI {
 public:
  void Enable(BOOL on) override { enabled = on; }
  void SetCheck(int check) override { checked = check; }
  void SetRadio(BOOL on) override { checked = on ? 1 : 0; }
  void SetText(LPCTSTR) override {}
  BOOL enabled = TRUE;
  int checked = -1;
};

class FrameFixture : public modeltest::ModelRuntimeTest {
 protected:
  static void SetUpTestSuite() {
    ModelRuntimeTest::SetUpTestSuite();
    if (HasFatalFailure()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    CWinAppEx* app = static_cast<CWinAppEx*>(AfxGetApp());
    app->InitContextMenuManager();
    app->InitTooltipManager();
    app->InitShellManager();
    std::filesystem::copy_file(QV_PROFILES_DB, Out("QevaProfiles.ini"),
                               std::filesystem::copy_options::overwrite_existing);
    SmartPtr<CQVProfProfilesStorage> storage = GetProfilesStorage();
    storage->SetDatabasePath(Out("QevaProfiles.ini").c_str());
    storage->SetApplicationIdentity(kProfilesApplicationIdentity);
    storage->Load();
  }
  static void TearDownTestSuite() {
    ReleaseProfilesStorage();
    ReleasePreviewPlayer();
    ReleaseShutdownAgent();
    CMFCVisualManager::DestroyInstance();
    zr::ui::Shutdown();
    ModelRuntimeTest::TearDownTestSuite();
  }

  void SetUp() override {
    clock_ = std::make_unique<zrtest::ManualClockScope>();
    previousBox_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
      boxes_.push_back(text);
      return boxAnswer_;
    });
    ResetCommandUI();
    GetCommandUI().askWithCheckBox = [this](LPCSTR text, BOOL* dontShow, CWnd*) {
      boxes_.push_back(text);
      *dontShow = checkDontShow_;
      return askAnswer_;
    };
    GetCommandUI().openAddress = [this](LPCSTR address) { opened_.push_back(address); };
    ReleaseAppCtrl();
    ReleaseAppSettings();
    SetEditionSwitches(FALSE, TRUE);
    output_ = Out("output_" + std::to_string(++counter_));
    GetAppSettings()->SetOutputFolder(output_.c_str());
    GetAppSettings()->SetPlaySound(0);
    GetAppSettings()->GetOverwriteSettings()->SetMode(CQVCONVJobOverwriteSettings::ModeReplace);
    GetShutdownAgent()->SetEnabled(0);
    frame_ = static_cast<CQVConvMainFrame*>(CreateMainFrame());
    ASSERT_NE(nullptr, frame_);
    AfxGetApp()->m_pMainWnd = frame_;
    frame_->ShowWindow(SW_SHOW);
    Pump();
  }

  void TearDown() override {
    GetShutdownAgent()->SetEnabled(0);
    SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
    if (jobs->HasActiveJob()) {
      jobs->StopAll();
      RunUntil([&] { return jobs->IsIdle() != 0; }, 30);
    }
    jobs = nullptr;
    if (frame_ != nullptr) frame_->DestroyWindow();
    frame_ = nullptr;
    AfxGetApp()->m_pMainWnd = nullptr;
    Pump();
    ReleaseCommandHandler();
    ReleaseAppCtrl();
    ReleaseAppSettings();
    ResetCommandUI();
    win32::SetMessageBoxHandler(previousBox_);
    clock_.reset();
    ModelRuntimeTest::TearDown();
  }

  // ---- routing ----
  bool Enabled(UINT id, int* checked = nullptr) {
    EnabledProbe probe;
    probe.m_nID = id;
    frame_->OnCmdMsg(id, static_cast<int>(CN_UPDATE_COMMAND_UI), &probe, nullptr);
    if (checked != nullptr) *checked = probe.checked;
    return probe.enabled != 0;
  }
  // A menu item or accelerator command: through the enabling gate.
  void Command(UINT id) {
    frame_->SendMessage(WM_COMMAND, id, 0);
    Pump();
  }

  // ---- the model ----
  static SmartPtr<CQVCONVStandardJob> Standard(const std::string& path) {
    SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo(path.c_str());
    return new CQVCONVStandardJob(source, 3);
  }
  // A second of 160 x 120 video at 10 frames a second and a tone (made once per suite).
  static std::string SmallClip(const std::string& name) {
    return Clip(name, "-s 160x120 -r 10 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  }
  void Select(std::initializer_list<int> indexes) {
    SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
    jobs->UnselectAll();
    CZRIntArray chosen;
    for (int i : indexes) chosen.Add(i);
    jobs->SetSelection(chosen, TRUE);
  }

  // Advances the manual clock (while there is one) in small steps while the library converts in
  // real time, until done() (false after `seconds` of real time).
  bool RunUntil(const std::function<bool()>& done, int seconds = 120) { return PumpUntil(done, seconds, false); }
  // As RunUntil, but done() is asked after every message and the rest stay queued: a passing
  // state is caught, such as a task that starts and, on a loaded machine, completes while one
  // queue of messages is handled.
  bool RunUntilFirst(const std::function<bool()>& done, int seconds = 120) { return PumpUntil(done, seconds, true); }
  bool PumpUntil(const std::function<bool()>& done, int seconds, bool eachMessage) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (clock_) clock_->Advance(100);
      if (!eachMessage) {
        Pump();
      } else {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
          TranslateMessage(&msg);
          DispatchMessage(&msg);
          if (done()) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  std::unique_ptr<zrtest::ManualClockScope> clock_;
  CQVConvMainFrame* frame_ = nullptr;
  std::string output_;
  std::vector<std::string> boxes_;
  std::vector<std::string> opened_;
  int boxAnswer_ = IDOK;
  int askAnswer_ = 100;
  BOOL checkDontShow_ = FALSE;
  win32::MessageBoxHandler previousBox_;
  static inline int counter_ = 0;
};

}  // namespace frametest
