// The application object started and ended headless on the real model, library and shipped
// profile database: what loads for each stored state, what is kept and what is written at exit,
// the profile database in the data folder, the message box and the controller's operations on
// the real jobs collection.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/app.h"
#include "app/component_registration.h"
#include "app/tests/app_runtime.h"
#include "core/exception.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_format.h"
#include "model/target_info.h"
#include "engine/converters_cache.h"
#include "engine/tests/engine_test_support.h"
#include "model/available_lists.h"
#include "model/tests/record_bytes.h"
#include "storage/registry_blob.h"
#include "win32/system.h"
#include "zr_ui.h"

// Fontconfig keeps its caches of the splash's and the frame's fonts for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

namespace fs = std::filesystem;

using zrtest::ReadFileBytes;
using zrtest::WriteFileBytes;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

const char kStartup[] = "Settings\\App\\Startup";
const char kApp[] = "Settings\\App";

std::string ReadRaw(LPCSTR section, LPCSTR value) {
  CZRRegistryManager manager;
  BYTE* bytes = nullptr;
  UINT count = 0;
  if (!manager.GetProfileBinary(section, value, &bytes, &count)) return std::string();
  std::string raw(reinterpret_cast<char*>(bytes), count);
  delete[] bytes;
  return raw;
}

void WriteRaw(LPCSTR section, LPCSTR value, const std::string& raw) {
  CZRRegistryManager manager;
  ASSERT_TRUE(manager.WriteProfileBinary(section, value, reinterpret_cast<const BYTE*>(raw.data()), UINT(raw.size())));
}

DWORD ReadState(DWORD missing = 0xDEAD) {
  CZRRegistryManager manager;
  HKEY key = manager.GetSectionKey(kStartup);
  DWORD type = 0, value = 0, size = sizeof value;
  const LSTATUS status = RegQueryValueExA(key, "State", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? value : missing;
}

void WriteState(DWORD value) {
  CZRRegistryManager manager;
  HKEY key = manager.GetSectionKey(kStartup);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "State", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value));
  RegCloseKey(key);
}

CFrameWnd* MakeTestFrame() {
  CFrameWnd* frame = new CFrameWnd;
  if (!frame->Create(nullptr, "Qevaline Mobile")) {
    delete frame;
    return nullptr;
  }
  return frame;
}

CFrameWnd* FailFrame() { return nullptr; }

// Counts the controller's messages.
class CtrlWatcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override {
    if (message->GetId() == ZRMSG_APPCTRL_PROFILE_CHANGED) ++changes;
    if (throwText) throw CZRException(throwText);
  }
  int changes = 0;
  const char* throwText = nullptr;
};

// The program's runtime for the whole suite, on a single-threaded apartment as the program's
// application object makes it: a registry of the suite's own with the runtime's filters, the
// library and the outside filters registered as regsvr registers them, the window layer.
class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_.Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(zr::ui::Initialize());
    clips_ = new zrtest::TempDir;
  }

  static void TearDownTestSuite() {
    runtime_.Stop();
    delete clips_;
    clips_ = nullptr;
  }

  static int Pump() { return zrtest::PumpMessages(); }

  static std::string Clip(const std::string& name, const std::string& codecs) {
    const std::string path = clips_->file(name);
    if (!Exists(path)) EXPECT_TRUE(fftest::MakeClip(path, codecs, true, true)) << name;
    return path;
  }

  static apptest::AppRuntime runtime_;
  static zrtest::TempDir* clips_;

  void SetUp() override {
    home_ = std::make_unique<zrtest::HomeScope>();
    ASSERT_EQ(0, mkdir((home_->home() + "/Documents").c_str(), 0755));
    program_ = home_->home() + "/program";
    fs::create_directories(program_);
    fs::copy_file(QV_PROFILES_DB, program_ + "/QevaProfiles.ini");
    data_ = home_->home() + "/.config/Qeva Solutions, Inc./Qevaline Mobile/4.0.0.009";
    CZRRegistryManager::SetAppRegistryNames("Qeva Solutions, Inc.", "Qevaline Mobile (3.0)");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Qeva Solutions, Inc.");
    boxes_.clear();
    previousBox_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT type) {
      boxes_.push_back({text, caption ? caption : "", type});
      return answer_;
    });
    SetMainFrameFactory(&MakeTestFrame);
  }

  void TearDown() override {
    app_.reset();
    SetMainFrameFactory(nullptr);
    win32::SetMessageBoxHandler(previousBox_);
    if (IsAppCtrlCreated()) ReleaseAppCtrl();
    if (IsProfilesStorageCreated()) ReleaseProfilesStorage();
    ReleaseAppSettings();
    ReleaseShutdownAgent();
    SetProductFolderName("Qevaline");
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Qeva Solutions, Inc.");
    Pump();
    home_.reset();
  }

  // A new application object started as the program starts it; the result of InitInstance.
  BOOL Start(bool testMode = false) {
    app_ = std::make_unique<CQVConvApp>();
    app_->SetProgramFileName((program_ + "/Qevaline Mobile").c_str());
    if (testMode) app_->SetTestMode("ZRTestServer");
    const BOOL started = app_->InitInstance();
    Pump();
    return started;
  }

  // The program's end: the main window goes, then ExitInstance.
  void Exit() {
    if (app_->m_pMainWnd != nullptr) {
      app_->m_pMainWnd->DestroyWindow();
      app_->m_pMainWnd = nullptr;
    }
    app_->ExitInstance();
    Pump();
    app_.reset();
    if (IsAppCtrlCreated()) ReleaseAppCtrl();
    ReleaseAppSettings();
  }

  std::string Tasks() const { return data_ + "/Qevaline.ini"; }

  // The stored state of a run that ended cleanly: settings with a marked output folder, a task
  // list of two tasks made from a clip.
  void StoreCleanRun() {
    Start();
    ASSERT_TRUE(app_->IsStarted());
    SmartPtr<CQVConvSettings> settings = GetAppSettings();
    settings->SetOutputFolder("/stored/output");
    settings->SetPlaySound(0);
    SmartPtr<CQVConvAppCtrl> ctrl = GetAppCtrl();
    for (int i = 0; i < 2; ++i) {
      SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(Source().c_str());
      SmartPtr<CQVCONVStandardJob> job = new CQVCONVStandardJob(info, 3);
      ctrl->GetJobsCollection()->AddJob(job);
    }
    ctrl.Reset();
    settings.Reset();
    Exit();
    storedSettings_ = ReadRaw(kApp, "Data");
    storedTasks_ = ReadFileBytes(Tasks());
    ASSERT_FALSE(storedSettings_.empty());
    ASSERT_FALSE(storedTasks_.empty());
  }

  static std::string Source() {
    return Clip("startup_src.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  }
  static std::string AudioSource() {
    const std::string path = clips_->file("startup_audio.wav");
    if (!Exists(path)) EXPECT_TRUE(fftest::MakeClip(path, "-c:a pcm_s16le", false, true));
    return path;
  }

  struct Box {
    std::string text, caption;
    UINT type;
  };

  std::unique_ptr<zrtest::HomeScope> home_;
  std::unique_ptr<CQVConvApp> app_;
  std::string program_, data_;
  std::string storedSettings_, storedTasks_;
  std::vector<Box> boxes_;
  int answer_ = IDOK;  // what the message boxes are answered
  win32::MessageBoxHandler previousBox_;
  DWORD seenContext_ = 0;
};

TEST_F(StartupTest, FirstRunLoadsNothingAndExitWritesVersionSettingsTasksAndCleanMark) {
  ASSERT_TRUE(Start());
  EXPECT_TRUE(app_->IsStarted());
  EXPECT_TRUE(app_->IsProfilesLoaded());
  EXPECT_FALSE(app_->GetLoadResult().versionMatched);
  EXPECT_EQ(1u, ReadState());  // the guard is up from the first run on
  EXPECT_STREQ(data_.c_str(), app_->GetDataFolder());
  EXPECT_STREQ(Tasks().c_str(), app_->GetTasksFilePath());
  EXPECT_STREQ((program_ + "/Help").c_str(), app_->GetHelpFolder());
  EXPECT_STREQ((program_ + "/Help/QevalineMobile.html").c_str(), app_->m_pszHelpFilePath);
  // The shipped database was copied into the data folder and loaded.
  EXPECT_TRUE(Exists(data_ + "/QevaProfiles.ini"));
  EXPECT_LT(0, GetAppCtrl()->GetCurrentProfileName().GetLength());
  EXPECT_STREQ("Qevaline Mobile", GetProductFolderName());
  EXPECT_FALSE(IsITunesIntegrationEnabled());
  EXPECT_TRUE(IsOverwriteOptionsEnabled());
  EXPECT_STREQ((home_->home() + "/Documents/Qevaline Mobile").c_str(), GetAppSettings()->GetOutputFolder());
  EXPECT_TRUE(boxes_.empty());
  Exit();
  CZRRegistryManager manager;
  EXPECT_STREQ("4.0.0.009", manager.GetProfileString(kStartup, "Data", ""));
  EXPECT_EQ(0u, ReadState());
  EXPECT_FALSE(ReadRaw(kApp, "Data").empty());
  EXPECT_EQ(0, ReadFileBytes(Tasks()).compare(0, 19, "\x12qevaline_taskslist"));
  EXPECT_FALSE(IsAppCtrlCreated());
  EXPECT_FALSE(IsProfilesStorageCreated());
  EXPECT_TRUE(boxes_.empty());
}

// What each stored state loads and keeps: the crash guard, the version check, damaged parts.
TEST_F(StartupTest, StoredStateDecidesWhatLoadsAndNothingStoredIsLost) {
  enum Part { Valid, Damaged, Foreign };
  struct Case {
    const char* label;
    const char* version;  // null: missing
    DWORD state;          // 0xDEAD: missing
    Part settings, tasks;
    bool settingsLoad, tasksLoad;
    // At exit: "same" (untouched), "saved" (written anew), and the copy kept beside it.
    const char *settingsAfter, *settingsKept, *tasksAfter, *tasksKept;
  } const cases[] = {
      {"clean exit", "4.0.0.009", 0, Valid, Valid, true, true, "saved", nullptr, "saved", nullptr},
      {"no State", "4.0.0.009", 0xDEAD, Valid, Valid, true, true, "saved", nullptr, "saved", nullptr},
      {"after a crash, not restored", "4.0.0.009", 1, Valid, Valid, false, false, "saved", "Data (kept)", "saved",
       "Qevaline.ini.kept"},
      {"another release", "3.0.0.001", 0, Valid, Valid, false, false, "saved", "Data (kept)", "saved",
       "Qevaline.ini.kept"},
      {"no version", nullptr, 1, Valid, Valid, false, false, "saved", "Data (kept)", "saved", "Qevaline.ini.kept"},
      {"damaged settings", "4.0.0.009", 0, Damaged, Valid, false, true, "saved", "Data (kept)", "saved", nullptr},
      {"damaged tasks", "4.0.0.009", 0, Valid, Damaged, true, false, "saved", nullptr, "saved",
       "Qevaline.ini.damaged"},
      {"foreign tasks", "4.0.0.009", 0, Valid, Foreign, true, false, "saved", nullptr, "saved",
       "Qevaline.ini.damaged"},
  };
  StoreCleanRun();
  ASSERT_FALSE(HasFatalFailure());
  const std::string clean = storedTasks_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Qeva Solutions, Inc.");
    fs::remove_all(data_);
    CZRRegistryManager manager;
    if (c.version) manager.WriteProfileString(kStartup, "Data", c.version);
    if (c.state != 0xDEAD) WriteState(c.state);
    std::string settingsBytes = storedSettings_;
    if (c.settings == Damaged) settingsBytes[settingsBytes.size() / 2] ^= 0x20;
    WriteRaw(kApp, "Data", settingsBytes);
    std::string tasksBytes = clean;
    if (c.tasks == Damaged) tasksBytes.resize(tasksBytes.size() * 2 / 3);
    if (c.tasks == Foreign) tasksBytes[1] = 'Q';  // "Qevaline_taskslist"
    WriteFileBytes(Tasks(), tasksBytes);

    ASSERT_TRUE(Start());
    EXPECT_EQ(c.settingsLoad, app_->GetLoadResult().settingsLoaded);
    EXPECT_EQ(c.tasksLoad, app_->GetLoadResult().tasksLoaded);
    EXPECT_STREQ(c.settingsLoad ? "/stored/output" : (home_->home() + "/Documents/Qevaline Mobile").c_str(),
                 GetAppSettings()->GetOutputFolder());
    EXPECT_EQ(c.tasksLoad ? 2 : 0, GetAppCtrl()->GetJobsCollection()->GetCount());
    // The guard is up while the program runs.
    EXPECT_EQ(1u, ReadState());
    Exit();

    EXPECT_STREQ("4.0.0.009", manager.GetProfileString(kStartup, "Data", ""));
    EXPECT_EQ(0u, ReadState());
    // Only after a run that did not end is the user asked whether to restore.
    const bool unclean = c.state == 1 && c.version != nullptr && CString(c.version) == "4.0.0.009";
    ASSERT_EQ(unclean ? 1u : 0u, boxes_.size());
    if (unclean) EXPECT_EQ(std::string(GetShellMessageText(QVSHELLMSG_RESTORE_AFTER_CRASH)), boxes_[0].text);
    boxes_.clear();
    const std::string settingsNow = ReadRaw(kApp, "Data");
    const std::string tasksNow = ReadFileBytes(Tasks());
    if (std::string(c.settingsAfter) == "same") EXPECT_TRUE(settingsBytes == settingsNow);
    if (std::string(c.tasksAfter) == "same") EXPECT_TRUE(tasksBytes == tasksNow);
    // A saved part is readable again and holds what the run had.
    if (std::string(c.settingsAfter) == "saved") {
      SmartPtr<CQVConvSettings> check = new CQVConvSettings;
      EXPECT_NO_THROW(LoadObjectFromRegistry(kApp, "Data", check, nullptr));
      EXPECT_STREQ(c.settingsLoad ? "/stored/output" : (home_->home() + "/Documents/Qevaline Mobile").c_str(),
                   check->GetOutputFolder());
    }
    if (std::string(c.tasksAfter) == "saved") {
      if (c.tasksLoad) EXPECT_TRUE(clean == tasksNow);
      EXPECT_EQ(0, tasksNow.compare(0, 19, "\x12qevaline_taskslist"));
    }
    // Whatever was stored and not loaded is still there, byte for byte.
    if (c.settingsKept) {
      EXPECT_TRUE(settingsBytes == ReadRaw(kApp, c.settingsKept));
    } else {
      EXPECT_EQ("", ReadRaw(kApp, "Data (kept)"));
    }
    if (c.tasksKept) {
      EXPECT_TRUE(tasksBytes == ReadFileBytes(data_ + "/" + c.tasksKept));
    } else {
      EXPECT_FALSE(Exists(data_ + "/Qevaline.ini.kept"));
      EXPECT_FALSE(Exists(data_ + "/Qevaline.ini.damaged"));
    }
  }
}

// A run that is killed loses nothing: its changes were saved as they happened; the next start
// loads nothing by itself but offers the stored tasks and settings; a run whose user declines
// keeps them beside its own work, and its own work is what the run after it finds.
TEST_F(StartupTest, AKilledRunLosesNothingAndTheNextRunOffersItsTasks) {
  StoreCleanRun();
  ASSERT_FALSE(HasFatalFailure());
  // A run that never ends (killed): a third task and a setting changed, saved as they happen.
  auto kill = [&] {
    app_->m_pMainWnd->DestroyWindow();
    app_->m_pMainWnd = nullptr;
    app_.reset();
    ReleaseAppCtrl();
    ReleaseProfilesStorage();
    ReleaseAppSettings();
  };
  auto addTask = [&] {
    SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(AudioSource().c_str());
    GetAppCtrl()->GetJobsCollection()->AddJob(new CQVCONVStandardJob(info, 3));
  };
  ASSERT_TRUE(Start());
  EXPECT_EQ(2, GetAppCtrl()->GetJobsCollection()->GetCount());
  EXPECT_FALSE(app_->IsStateSavePending());
  addTask();
  EXPECT_TRUE(app_->IsStateSavePending()) << "a change of the list is saved soon";
  GetAppSettings()->SetOutputFolder("/killed/run/output");
  EXPECT_TRUE(app_->SaveChangedState());  // what the timer does a second later
  EXPECT_FALSE(app_->IsStateSavePending());
  const std::string killedTasks = ReadFileBytes(Tasks());
  const std::string killedSettings = ReadRaw(kApp, "Data");
  EXPECT_FALSE(killedTasks == storedTasks_);
  EXPECT_FALSE(killedSettings == storedSettings_);
  // Nothing changed since: nothing is written again.
  const auto written = fs::last_write_time(Tasks());
  EXPECT_TRUE(app_->SaveChangedState());
  EXPECT_EQ(written, fs::last_write_time(Tasks()));
  kill();
  EXPECT_EQ(1u, ReadState());

  // Restored: the three tasks and the setting come back.
  answer_ = IDYES;
  ASSERT_TRUE(Start());
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(std::string(GetShellMessageText(QVSHELLMSG_RESTORE_AFTER_CRASH)), boxes_[0].text);
  EXPECT_EQ(UINT(MB_YESNO), boxes_[0].type & MB_TYPEMASK);
  EXPECT_TRUE(app_->GetLoadResult().tasksLoaded);
  EXPECT_EQ(3, GetAppCtrl()->GetJobsCollection()->GetCount());
  EXPECT_STREQ("/killed/run/output", GetAppSettings()->GetOutputFolder());
  kill();

  // Declined: an empty list; this run's own task is saved, the stored ones kept beside it once.
  boxes_.clear();
  answer_ = IDNO;
  ASSERT_TRUE(Start());
  EXPECT_EQ(1u, boxes_.size());
  EXPECT_EQ(0, GetAppCtrl()->GetJobsCollection()->GetCount());
  EXPECT_TRUE(killedTasks == ReadFileBytes(Tasks())) << "nothing is replaced before this run changes something";
  addTask();
  EXPECT_TRUE(app_->SaveChangedState());
  const std::string keptTasks = data_ + "/Qevaline.ini.kept";
  EXPECT_TRUE(killedTasks == ReadFileBytes(keptTasks));
  addTask();
  EXPECT_TRUE(app_->SaveChangedState());
  Exit();
  EXPECT_FALSE(Exists(keptTasks + ".2")) << "kept once per run";
  EXPECT_TRUE(killedSettings == ReadRaw(kApp, "Data (kept)"));
  EXPECT_EQ("", ReadRaw(kApp, "Data (kept) 2"));
  EXPECT_TRUE(killedTasks == ReadFileBytes(keptTasks));
  EXPECT_EQ(0u, ReadState());

  // The run after a clean end has the declining run's work.
  boxes_.clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(2, GetAppCtrl()->GetJobsCollection()->GetCount());
  Exit();
}

// Temporary files of writers that were killed are removed at start; a living writer's stay.
TEST_F(StartupTest, StaleTemporariesOfGoneProcessesAreRemoved) {
  fs::create_directories(data_);
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = Tasks() + ".tmp-" + std::to_string(gone);
  const std::string living = Tasks() + ".tmp-" + std::to_string(getpid());
  const std::string other = data_ + "/notes.tmp-x1";
  for (const std::string& p : {stale, living, other}) WriteFileBytes(p, "partly written");
  // Half-written targets: a killed run's are removed, a file of the user's it names is not, a
  // living run's stay.
  const std::string out = home_->home() + "/Documents/Qevaline Mobile";
  fs::create_directories(out);
  const std::string left = out + "/~holiday.partial.mp4", users = out + "/holiday.mp4";
  const std::string running = out + "/~other.partial.mp4";
  for (const std::string& p : {left, users, running}) WriteFileBytes(p, "frames");
  WriteFileBytes(data_ + "/partial-" + std::to_string(gone) + ".list", left + "\n" + users + "\n");
  WriteFileBytes(data_ + "/partial-" + std::to_string(getppid()) + ".list", running + "\n");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(Exists(stale));
  EXPECT_TRUE(Exists(living));
  EXPECT_TRUE(Exists(other));
  EXPECT_FALSE(Exists(left));
  EXPECT_FALSE(Exists(data_ + "/partial-" + std::to_string(gone) + ".list"));
  EXPECT_TRUE(Exists(users));
  EXPECT_TRUE(Exists(running));
  Exit();
}

TEST_F(StartupTest, TestModeNeitherLoadsNorSavesButMarksTheCleanExit) {
  StoreCleanRun();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(Start(true));
  EXPECT_EQ(0, GetAppCtrl()->GetJobsCollection()->GetCount());
  EXPECT_EQ(0u, ReadState());  // not even the guard was touched
  WriteState(1);
  Exit();
  EXPECT_TRUE(storedSettings_ == ReadRaw(kApp, "Data"));
  EXPECT_TRUE(storedTasks_ == ReadFileBytes(Tasks()));
  EXPECT_EQ(0u, ReadState());
}

TEST_F(StartupTest, ASaveThatFailsIsToldAndLeavesTheRestSaved) {
  ASSERT_TRUE(Start());
  GetAppSettings()->SetOutputFolder("/new/output");
  // The data folder becomes a file: the tasks file cannot be written.
  fs::remove_all(data_);
  WriteFileBytes(data_, "not a folder");
  Exit();
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(0, boxes_[0].text.find("The tasks list could not be saved.")) << boxes_[0].text;
  EXPECT_NE(std::string::npos, boxes_[0].text.find("Not a directory")) << "the system's reason: " << boxes_[0].text;
  EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), boxes_[0].type & (MB_TYPEMASK | MB_ICONMASK));
  EXPECT_EQ("Qevaline Mobile", boxes_[0].caption);
  SmartPtr<CQVConvSettings> check = new CQVConvSettings;
  EXPECT_NO_THROW(LoadObjectFromRegistry(kApp, "Data", check, nullptr));
  EXPECT_STREQ("/new/output", check->GetOutputFolder());
  EXPECT_EQ("not a folder", ReadFileBytes(data_));
}

TEST_F(StartupTest, ProfileDatabaseInTheDataFolder) {
  // A missing one is copied from the program folder, byte for byte, with the folders made.
  {
    CQVConvApp paths;
    paths.SetProgramFileName((program_ + "/Qevaline Mobile").c_str());
    paths.InitDataPaths();
    EXPECT_TRUE(ReadFileBytes(QV_PROFILES_DB) == ReadFileBytes(data_ + "/QevaProfiles.ini"));
    EXPECT_STREQ((data_ + "/QevaProfiles.ini").c_str(), paths.GetProfilesPath());
  }
  // An existing database is never replaced by the program folder's.
  WriteFileBytes(program_ + "/QevaProfiles.ini", "not a database");
  ASSERT_TRUE(Start());
  EXPECT_NE("not a database", ReadFileBytes(data_ + "/QevaProfiles.ini"));
  Exit();

  // A damaged one ends start-up with the database's message; it is kept beside its place, byte
  // for byte, and nothing of the settings or tasks is written.
  const std::string damaged = "damaged profiles of the user";
  WriteFileBytes(data_ + "/QevaProfiles.ini", damaged);
  const std::string settingsBefore = ReadRaw(kApp, "Data");
  WriteState(0);
  EXPECT_FALSE(Start());
  ASSERT_EQ(1u, boxes_.size());
  const std::string kept = data_ + "/QevaProfiles.ini.damaged";
  EXPECT_EQ(0, boxes_[0].text.find(
                   "Unable to initialize runtime components, please re-install the application\nProfiles database is "
                   "missing or corrupted."))
      << boxes_[0].text;
  EXPECT_NE(std::string::npos, boxes_[0].text.find(kept)) << boxes_[0].text;
  EXPECT_EQ(UINT(MB_ICONERROR), boxes_[0].type & MB_ICONMASK);
  EXPECT_FALSE(Exists(data_ + "/QevaProfiles.ini"));
  EXPECT_EQ(damaged, ReadFileBytes(kept));
  EXPECT_FALSE(app_->IsStarted());
  app_->ExitInstance();
  app_.reset();
  EXPECT_TRUE(settingsBefore == ReadRaw(kApp, "Data"));
  EXPECT_EQ(0u, ReadState());
  ReleaseProfilesStorage();

  // The next start copies a fresh database; the kept copy stays.
  WriteFileBytes(program_ + "/QevaProfiles.ini", ReadFileBytes(QV_PROFILES_DB));
  boxes_.clear();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_NE(damaged, ReadFileBytes(data_ + "/QevaProfiles.ini"));
  EXPECT_EQ(damaged, ReadFileBytes(kept));
  Exit();
  // A second damaged database does not replace the first copy.
  WriteFileBytes(data_ + "/QevaProfiles.ini", "second");
  EXPECT_FALSE(Start());
  app_->ExitInstance();
  app_.reset();
  EXPECT_EQ(damaged, ReadFileBytes(kept));
  EXPECT_EQ("second", ReadFileBytes(kept + ".2"));
}

TEST_F(StartupTest, MainFrameThatFailsEndsStartUpWithAMessage) {
  SetMainFrameFactory(&FailFrame);
  EXPECT_FALSE(Start());
  EXPECT_FALSE(app_->IsStarted());
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(std::string(GetStartupErrorText(0)) + "\nThe main window could not be created.", boxes_[0].text);
  EXPECT_EQ(UINT(MB_OK | MB_ICONERROR), boxes_[0].type);
  app_->ExitInstance();
}

TEST_F(StartupTest, WithoutItsComponentsRegisteredTheProgramRegistersThemOrSaysWhy) {
  // The suite's runtime registered the library: registered, nothing to do.
  EXPECT_TRUE(AreComponentsRegistered());
  EXPECT_NO_THROW(EnsureComponentsRegistered(program_.c_str()));
  // Another user's registry: nothing registered, and a folder without the modules says which.
  zrtest::RegistryScope empty;
  EXPECT_FALSE(AreComponentsRegistered());
  try {
    EnsureComponentsRegistered(program_.c_str());
    ADD_FAILURE() << "no modules, no registration";
  } catch (const CZRException& e) {
    const std::string text = e.GetMessage();
    EXPECT_NE(std::string::npos, text.find(program_)) << text;
    EXPECT_NE(std::string::npos, text.find("libzr_dshow.so is missing")) << text;
    EXPECT_NE(std::string::npos, text.find("scripts/register.sh")) << text;
  }
  EXPECT_FALSE(AreComponentsRegistered());
  // The start shows that in a message box and ends.
  EXPECT_FALSE(Start());
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(0u, boxes_[0].text.rfind(std::string(GetStartupErrorText(0)) + "\nThe program's components in " + program_, 0))
      << boxes_[0].text;
  app_->ExitInstance();
}

TEST_F(StartupTest, FilesFromDDEWaitUntilStartedAndMessageBoxIcons) {
  app_ = std::make_unique<CQVConvApp>();
  app_->AddPendingFile("/media/a.mp4");
  app_->OnIdle(0);
  EXPECT_EQ(1, app_->GetPendingFiles().GetSize());  // not started: kept
  app_.reset();
  ASSERT_TRUE(Start());
  app_->AddPendingFile("/media/a.mp4");
  app_->OnIdle(0);
  EXPECT_EQ(0, app_->GetPendingFiles().GetSize());

  struct Case {
    UINT type, expectedIcon;
  } const cases[] = {
      {MB_OK, MB_ICONEXCLAMATION},       {MB_OKCANCEL, MB_ICONEXCLAMATION},        {MB_YESNO, MB_ICONEXCLAMATION},
      {MB_YESNOCANCEL, MB_ICONEXCLAMATION}, {MB_ABORTRETRYIGNORE, 0},             {MB_RETRYCANCEL, 0},
      {MB_YESNO | MB_ICONQUESTION, MB_ICONQUESTION},
  };
  for (const Case& c : cases) {
    boxes_.clear();
    EXPECT_EQ(IDOK, AfxMessageBox("Question?", c.type));
    ASSERT_EQ(1u, boxes_.size());
    EXPECT_EQ(c.expectedIcon, boxes_[0].type & MB_ICONMASK) << c.type;
    EXPECT_EQ("Qevaline Mobile", boxes_[0].caption);
    EXPECT_EQ("Question?", boxes_[0].text);
  }
  // A prompt id sets the help context while the box is up, and it is restored after.
  EXPECT_EQ(0u, app_->GetPromptContext());
  win32::SetMessageBoxHandler([this](HWND, const char*, const char*, UINT) {
    seenContext_ = app_->GetPromptContext();
    return IDOK;
  });
  app_->DoMessageBox("help", MB_OK, 12);
  EXPECT_EQ(0x30000u + 12, seenContext_);
  EXPECT_EQ(0u, app_->GetPromptContext());
  Exit();
}

TEST_F(StartupTest, TextsOfTheApplication) {
  EXPECT_STREQ("Qevaline.ini", GetAppText(3));
  EXPECT_STREQ("QevaProfiles.ini", GetAppText(4));
  EXPECT_STREQ("QevalineMobile.html", GetAppText(2));
  EXPECT_STREQ("Shut Down", GetShellMessageText(23));
  EXPECT_THROW(GetShellMessageText(1), CZRInvalidArgumentException);
  CString text;
  EXPECT_FALSE(GetShellMessageTable().Lookup(1, text));
  EXPECT_STREQ("An unknown error occurred while starting the application.", GetStartupErrorText(2));
  CZRNoInterfaceException none("zrmmConvert");
  EXPECT_STREQ(
      "Unable to initialize runtime components, please re-install the application\nFailed to instantiate "
      "\"zrmmConvert\" object(s).",
      CQVConvApp::FormatStartupError(&none, true));
  CZRException empty("");
  EXPECT_STREQ("Unable to initialize runtime components, please re-install the application",
               CQVConvApp::FormatStartupError(&empty, false));
  EXPECT_EQ(0, std::string(GetCrashMessageText())
                   .find("The decoders installed on your system are not currently supported by this application."));
  EXPECT_NE(std::string::npos, std::string(GetCrashMessageText()).find(" for more information."));
}

// ---- the controller on the real jobs collection ----

apptest::AppRuntime StartupTest::runtime_;
zrtest::TempDir* StartupTest::clips_ = nullptr;

class ControllerTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    ASSERT_TRUE(Start());
    ctrl_ = GetAppCtrl();
    jobs_ = ctrl_->GetJobsCollection();
    GetAppSettings()->SetOutputFolder((home_->home() + "/out").c_str());
    dispatcher_ = ctrl_->GetJobsDispatcher();
  }
  void TearDown() override {
    if (!app_) return StartupTest::TearDown();
    jobs_->StopAll();
    jobs_.Reset();
    dispatcher_.Reset();
    ctrl_.Reset();
    Exit();
    StartupTest::TearDown();
  }

  SmartPtr<CQVCONVStandardJob> Add(const std::string& source, LONG format) {
    SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(source.c_str());
    SmartPtr<CQVCONVStandardJob> job = new CQVCONVStandardJob(info, 3);
    job->GetTargetFormat()->SetFormatId(format);
    jobs_->AddJob(job);
    return job;
  }

  SmartPtr<CQVConvAppCtrl> ctrl_;
  SmartPtr<CQVCONVJobsCollection> jobs_;
  SmartPtr<CQVCONVJobsDispatcher> dispatcher_;
};

TEST_F(ControllerTest, StartGivesEveryWaitingTaskTheCurrentProfileBeforeTheFirstStarts) {
  ctrl_->SelectProfile("WAVE");
  ASSERT_STREQ("WAVE", ctrl_->GetCurrentProfileName());
  SmartPtr<CQVProfProfile> profile = GetProfilesStorage()->GetProfile("WAVE");
  const LONG formatId = profile->GetTargetFormat()->GetFormatId();
  const INT32 mask = profile->GetProfileInfo()->GetAllowedStreams();
  ASSERT_EQ(1, mask);
  const LONG formats[] = {1005, 20, 22};
  std::vector<SmartPtr<CQVCONVStandardJob>> added;
  for (LONG f : formats) added.push_back(Add(Source(), f));
  dispatcher_->SetEnabled(0);
  GetShutdownAgent()->ClearArmed();
  ctrl_->PrepareConversion();
  for (auto& job : added) {
    EXPECT_EQ(formatId, job->GetTargetFormat()->GetFormatId());
    EXPECT_EQ(mask, job->GetAllowedStreams());
    EXPECT_STREQ((home_->home() + "/out").c_str(), job->GetTargetInfo()->GetFolder());
    EXPECT_EQ(CZRJobStatus::StateQueued, job->GetState());
  }
  EXPECT_EQ(1, dispatcher_->IsEnabled());
  EXPECT_EQ(1, GetShutdownAgent()->IsArmed());
  GetShutdownAgent()->ClearArmed();
}

// Throws once, at the first message of its task after the task took the given format.
class ThrowOnce : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  ThrowOnce(bool framework, CQVCONVStandardJob* job, LONG format) : framework_(framework), job_(job), format_(format) {}
  void OnNotify(ISubject*, IMessage*) override {
    if (thrown_ || job_->GetTargetFormat()->GetFormatId() != format_) return;
    thrown_ = true;
    if (framework_) throw CZRException("The task could not take the profile");
    throw std::runtime_error("not a framework exception");
  }

 private:
  bool framework_;
  CQVCONVStandardJob* job_;
  LONG format_;
  bool thrown_ = false;
};

TEST_F(ControllerTest, ATaskWhoseUpdateFailsIsFailedAndTheOthersAreUpdated) {
  ctrl_->SelectProfile("Phone 3GP");
  const LONG formatId = GetProfilesStorage()->GetProfile("Phone 3GP")->GetTargetFormat()->GetFormatId();
  SmartPtr<CQVCONVStandardJob> first = Add(Source(), 20);
  SmartPtr<CQVCONVStandardJob> framework = Add(Source(), 1005);
  SmartPtr<CQVCONVStandardJob> other = Add(Source(), 1005);
  SmartPtr<CQVCONVStandardJob> last = Add(Source(), 1005);
  SmartPtr<ThrowOnce> a = new ThrowOnce(true, framework, formatId), b = new ThrowOnce(false, other, formatId);
  dispatcher_->SetEnabled(0);
  framework->Attach(a);
  other->Attach(b);
  ctrl_->PrepareConversion();
  framework->Detach(a);
  other->Detach(b);
  EXPECT_EQ(formatId, first->GetTargetFormat()->GetFormatId());
  EXPECT_EQ(formatId, last->GetTargetFormat()->GetFormatId());
  EXPECT_EQ(CZRJobStatus::StateQueued, first->GetState());
  EXPECT_EQ(CZRJobStatus::StateQueued, last->GetState());
  for (CQVCONVStandardJob* failed : {framework.Get(), other.Get()}) {
    EXPECT_EQ(CZRJobStatus::StateCompleted, failed->GetState());
    EXPECT_TRUE(failed->IsUnsuccessful());
  }
  EXPECT_STREQ("The task could not take the profile.", framework->GetErrorText());
  EXPECT_FALSE(other->GetErrorText().IsEmpty());  // the task's own default text
  GetShutdownAgent()->ClearArmed();
}

TEST_F(ControllerTest, StartWhileRunningChangesNothingAndPausedTasksResumeUntouched) {
  ctrl_->SelectProfile("WAVE");
  SmartPtr<CQVCONVStandardJob> a = Add(Source(), 1005);
  SmartPtr<CQVCONVStandardJob> b = Add(Source(), 20);
  a->SetWorking(CZRJobStatus::WorkingRunning);
  ctrl_->PrepareConversion();
  EXPECT_EQ(1005, a->GetTargetFormat()->GetFormatId());
  EXPECT_EQ(20, b->GetTargetFormat()->GetFormatId());
  EXPECT_EQ(CZRJobStatus::StateIdle, b->GetState());
  // Only queued and paused: the paused task resumes, no format changes.
  a->SetQueued(CZRJobStatus::QueuedHeld);
  b->SetQueued(CZRJobStatus::QueuedHeld);
  dispatcher_->SetEnabled(0);
  ctrl_->PrepareConversion();
  EXPECT_EQ(CZRJobStatus::QueuedReady, a->GetQueuedState());
  EXPECT_EQ(CZRJobStatus::QueuedReady, b->GetQueuedState());
  EXPECT_EQ(1005, a->GetTargetFormat()->GetFormatId());
  EXPECT_EQ(20, b->GetTargetFormat()->GetFormatId());
  EXPECT_EQ(1, dispatcher_->IsEnabled());
  GetShutdownAgent()->ClearArmed();
}

TEST_F(ControllerTest, ProfileTheDatabaseLacksStopsTheRunAndKeepsTheFormats) {
  SmartPtr<CQVCONVStandardJob> a = Add(Source(), 1005);
  ctrl_->SelectProfile("WAVE");
  // The stored name of a profile removed since.
  std::vector<BYTE> body = modeltest::Store([&](CArchive& ar) { ctrl_->Serialize(ar); });
  SmartPtr<CQVProfProfileInfo> info = GetProfilesStorage()->GetProfileInfo("WAVE");
  // The controller's current name is kept even when the database forgets it.
  GetProfilesStorage()->RemoveProfile(info);
  dispatcher_->SetEnabled(0);
  EXPECT_THROW(ctrl_->PrepareConversion(), CZRException);
  EXPECT_EQ(1005, a->GetTargetFormat()->GetFormatId());
  EXPECT_FALSE(a->IsActive());
  EXPECT_EQ(0, GetShutdownAgent()->IsArmed());
}

TEST_F(ControllerTest, SelectProfileNotifiesOnlyARealChange) {
  SmartPtr<CtrlWatcher> watcher = new CtrlWatcher;
  ctrl_->Attach(watcher);
  const CString first = ctrl_->GetCurrentProfileName();
  EXPECT_FALSE(first.IsEmpty());  // the database's default
  ctrl_->SelectProfile("");
  ctrl_->SelectProfile("No Such Profile");
  EXPECT_EQ(0, watcher->changes);
  ctrl_->SelectProfile("WAVE");
  EXPECT_EQ(1, watcher->changes);
  ctrl_->SelectProfile("wave");
  EXPECT_EQ(1, watcher->changes);
  EXPECT_STREQ("WAVE", ctrl_->GetCurrentProfileName());
  // An observer's failure is shown, and the profile is current all the same.
  watcher->throwText = "observer failed";
  ctrl_->SelectProfile("MP4 H264");
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("observer failed", boxes_[0].text);
  EXPECT_STREQ("MP4 H264", ctrl_->GetCurrentProfileName());
  ctrl_->Detach(watcher);
}

TEST_F(ControllerTest, TasksFileBodyIsJobsLogAndProfileAndLoadingSelectsTheProfile) {
  Add(Source(), 1005);
  ctrl_->SelectProfile("WAVE");
  GetLogFile()->SetEnabled(1);
  GetLogFile()->SetPath("/logs/QVConvLog.log");
  const std::vector<BYTE> body = modeltest::Store([&](CArchive& ar) { ctrl_->Serialize(ar); });
  const std::vector<BYTE> jobsRecord = modeltest::Store([&](CArchive& ar) { jobs_->Serialize(ar); });
  modeltest::Bytes expected;
  expected.append(jobsRecord).u32(1).str("/logs/QVConvLog.log").str("WAVE");
  EXPECT_EQ(expected.b, body);

  // Loading into a fresh controller: the jobs appended, the log settings, the profile selected.
  GetLogFile()->SetEnabled(0);
  jobs_.Reset();
  dispatcher_.Reset();
  ctrl_.Reset();
  ReleaseAppCtrl();
  ctrl_ = GetAppCtrl();
  jobs_ = ctrl_->GetJobsCollection();
  dispatcher_ = ctrl_->GetJobsDispatcher();
  SmartPtr<CtrlWatcher> watcher = new CtrlWatcher;
  ctrl_->Attach(watcher);
  modeltest::Load(body, [&](CArchive& ar) { ctrl_->Serialize(ar); });
  EXPECT_EQ(1, jobs_->GetCount());
  EXPECT_EQ(1, GetLogFile()->IsEnabled());
  EXPECT_STREQ("/logs/QVConvLog.log", GetLogFile()->GetPath());
  EXPECT_STREQ("WAVE", ctrl_->GetCurrentProfileName());
  EXPECT_EQ(1, watcher->changes);
  ctrl_->Detach(watcher);
  GetLogFile()->SetEnabled(0);
}

}  // namespace
