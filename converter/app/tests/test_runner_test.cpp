// The built-in conversion test runner against the test server stand-in registered in the running
// object table: clips made by ffmpeg converted on the real library with several profiles and a
// device format, every result reported to the server and checked with ffprobe; unusable sources,
// empty test types, an abort asked by the server, a missing server, a start that fails (the case
// fails and the run goes on), and no debug switch at all.
#include <dlfcn.h>
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/cmd_line_info.h"
#include "app/test_dlg.h"
#include "core/file_utility.h"
#include "model/job.h"
#include "model/overwrite_settings.h"
#include "model/profiles/profile.h"
#include "model/profiles/profiles_storage.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_format.h"
#include "model/target_meta_options.h"
#include "model/target_info.h"
#include "model/tests/model_runtime.h"
#include "zr_test.h"
#include "zr_test_server.h"
#include "zr_ui.h"



namespace {

// Takes the length from the BSTR itself, not from a terminator, and turns null into an empty
// string. The BSTR still belongs to the caller, who frees it afterwards.
std::string Narrow(BSTR b) { return b ? std::string(CString(CStringW(b, int(SysStringLen(b))))) : std::string(); }

// Cuts at the last dot, so "x.y.mp4" gives "x.y". A name whose only dot comes first, or that has
// none, is returned whole.
CString StripTestName(const CString& name) {
  const int dot = name.ReverseFind('.');
  return dot > 0 ? name.Left(dot) : name;
}

// Returns a newly allocated BSTR, which the caller must release with SysFreeString once the server
// call has returned.
BSTR Wide(const std::string& s) { return CStringW(CString(s.c_str())).AllocSysString(); }

// The loaded module and its two entry points serve the whole suite, while the server, its
// definition and its results are made anew for each test. A test describes its run through the
// definition, drives the dialog, then reads from the results what the server heard.
class TestRunnerTest : public modeltest::ModelRuntimeTest {
 protected:
  static void SetUpTestSuite() {
    ModelRuntimeTest::SetUpTestSuite();
    // The last argument 0 leaves a Qt platform that is already set in the environment as it is.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(zr::ui::Initialize());
    module_ = dlopen(ZRTESTSERVER_PATH, RTLD_NOW);
    ASSERT_NE(nullptr, module_) << dlerror();
    start_ = reinterpret_cast<decltype(start_)>(dlsym(module_, "ZRTestServerStart"));
    stop_ = reinterpret_cast<decltype(stop_)>(dlsym(module_, "ZRTestServerStop"));
    ASSERT_TRUE(start_ && stop_);
  }
  static void TearDownTestSuite() {
    zr::ui::Shutdown();
    ModelRuntimeTest::TearDownTestSuite();
  }

  // The order matters: the server must be running before its definition and results can be opened,
  // and both are opened for the path of the test application. The command line is set last and
  // names the same server the dialog is to look for.
  void SetUp() override {
    GetJobOverwriteSettings()->SetMode(2);
    ASSERT_EQ(S_OK, start_(u"QvTestServer", &server_, &cookie_));
    BSTR app = Wide(std::string(GetTestApplicationPath()));
    ASSERT_EQ(S_OK, server_->OpenDefinition(app, &definition_));
    ASSERT_EQ(S_OK, server_->OpenResults(app, &results_));
    SysFreeString(app);
    // The counter is static and raised before use, so no two tests share a results folder.
    // UseProfiles names its database with the same number.
    out_ = Out("results-" + std::to_string(++run_));
    std::filesystem::create_directories(out_);
    BSTR folder = Wide(out_);
    definition_->SetOutputFolder(folder);
    SysFreeString(folder);
    // The server was started as "QvTestServer", and the switch value needs the leading "!".
    // Without it the dialog does not connect, as ServerFailures shows.
    UseCommandLine({"-debug", "!QvTestServer"});
  }
  // Gives back the results and the definition before the server they came from, and only then
  // stops it by its cookie. The fixture's own reference to the profile storage is dropped before
  // the shared storage is released.
  void TearDown() override {
    results_->Release();
    definition_->Release();
    server_->Release();
    stop_(cookie_);
    ResetCommandLineCache();
    storage_ = nullptr;
    ReleaseProfilesStorage();
    ModelRuntimeTest::TearDown();
  }

  // Puts the program's name in front, because the first element of an argument vector is not a
  // switch.
  static void UseCommandLine(std::vector<const char*> args) {
    args.insert(args.begin(), "Qevaline Mobile");
    SetCommandLineForTesting(int(args.size()), args.data());
  }

  // Replaces the whole definition. The old files are cleared first, so a test that calls this in a
  // loop does not collect the sources of earlier passes.
  void Define(LONG type, LONG variant, const std::vector<std::string>& files) {
    definition_->SetTestType(type);
    definition_->SetTestVariant(variant);
    definition_->ClearFiles();
    for (const std::string& f : files) {
      BSTR b = Wide(f);
      definition_->AddFile(b);
      SysFreeString(b);
    }
  }

  // A profile database holding the first `count` shipped profiles that take audio and video.
  void UseProfiles(size_t count) {
    // Works on a copy, so the removals below do not touch the shipped database.
    const std::string path = Out("profiles-" + std::to_string(run_) + ".ini");
    std::filesystem::copy_file(QV_PROFILES_DB, path, std::filesystem::copy_options::overwrite_existing);
    storage_ = GetProfilesStorage();
    storage_->SetDatabasePath(path.c_str());
    storage_->SetApplicationIdentity(kProfilesApplicationIdentity);
    std::vector<SmartPtr<CQVProfProfileInfo>> infos;
    storage_->GetProfileInfos(infos);
    size_t kept = 0;
    for (SmartPtr<CQVProfProfileInfo>& info : infos) {
      // The count is tested first: with a count of 3, the fourth profile that takes audio and
      // video is removed just like one that does not. Removal is done while walking the vector
      // fetched above, not the storage's own list.
      if (kept < count && info->GetAudioVideo()) {
        ++kept;
        continue;
      }
      storage_->RemoveProfile(info);
    }
    // Read again from the storage, so the check also fails when the shipped database has fewer
    // suitable profiles than asked for.
    storage_->GetProfileInfos(infos);
    ASSERT_EQ(count, infos.size());
  }

  std::string RunLog() {
    BSTR log = nullptr;
    results_->GetRunLog(&log);
    std::string text = Narrow(log);
    SysFreeString(log);
    return text;
  }
  // Starts from -1, so a call that leaves the value alone cannot pass for a real state. The tests
  // expect 2 for a case that succeeded and 3 for one that failed.
  LONG State(LONG i) {
    LONG s = -1;
    results_->GetCaseState(i, &s);
    return s;
  }
  // A property that is missing or not a string reads as empty. The text is copied out before
  // VariantClear frees the string inside the variant.
  std::string Property(LONG i, const char* name) {
    BSTR n = Wide(name);
    VARIANT v;
    VariantInit(&v);
    results_->GetCaseProperty(i, n, &v);
    SysFreeString(n);
    std::string text = v.vt == VT_BSTR ? Narrow(v.bstrVal) : "";
    VariantClear(&v);
    return text;
  }

  // Ticks the runner as its one-second timer would, letting each started case convert in between.
  static void RunToEnd(CZRTestDlg& dlg) {
    // A steady clock is not moved by changes of the system time. After 120 seconds both loops give
    // up and the check at the end reports the watchdog, so a stuck conversion fails the test and
    // does not hang it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // A step counter above 5 means that the run is over, whether it completed, was aborted or
    // never found its server.
    while (dlg.GetStepCounter() <= 5 && std::chrono::steady_clock::now() < deadline) {
      dlg.Tick();
      for (;;) {
        // The current case is fetched on each pass. The inner loop ends when there is no such
        // case, when its job is no longer active or when the deadline has passed, and the runner
        // then gets its next tick.
        SmartPtr<CQVCONVJob> job = dlg.GetCase(dlg.GetCurrentIndex());
        if (!job || !job->IsActive() || std::chrono::steady_clock::now() > deadline) break;
        // Waits at most 20 milliseconds for a message, so the loop does not spin while the job
        // converts and still comes back to look at its state.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        Pump();
      }
      Pump();
    }
    // A failed ASSERT leaves only this helper. The calling test goes on, and its own checks then
    // fail as well.
    ASSERT_GT(dlg.GetStepCounter(), 5) << "watchdog";
  }

  // The real dialog with one planned failure: the chosen query throws, and the queries before and
  // after it reach the real server.
  struct Runner : CZRTestDlg {
    // The results query that fails once, counted from the dialog's creation (0: none).
    int failingResultsQuery = 0;
    // Raised before the comparison, so the first query is number 1 and a planned number of 0 never
    // matches.
    int resultsQueries = 0;
    IZRTestResults* QueryTestResults() override {
      if (++resultsQueries == failingResultsQuery) throw CZRException("The test server did not answer");
      return CZRTestDlg::QueryTestResults();
    }
  };

  // Opens the dialog without its closing wait, so that the tests can tick it by hand. It uses
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<Runner> Open() {
    auto dlg = std::make_unique<Runner>();
    dlg->SetEndWait(0);
    EXPECT_TRUE(dlg->Create(IDD_QV_TESTRUN, nullptr));
    return dlg;
  }

  // Small frames, ten a second and the fastest preset keep the encoding short, while the clip
  // still has both a video and an audio stream.
  static std::string Clip(const std::string& name) {
    return ModelRuntimeTest::Clip(name, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -s 160x120 -r 10 -c:a aac");
  }

  static inline void* module_ = nullptr;
  static inline HRESULT (*start_)(LPCOLESTR, IZRTestServer**, DWORD*) = nullptr;
  static inline HRESULT (*stop_)(DWORD) = nullptr;
  static inline int run_ = 0;
  IZRTestServer* server_ = nullptr;
  IZRTestDefinition* definition_ = nullptr;
  IZRTestResults* results_ = nullptr;
  DWORD cookie_ = 0;
  std::string out_;
  SmartPtr<CQVProfProfilesStorage> storage_;
};

// Two usable clips with three profiles make six cases. The text file makes none, but the server
// still hears of it under the next free index, 6.
TEST_F(TestRunnerTest, ConvertsEveryClipWithEveryProfileAndReportsEveryResult) {
  UseProfiles(3);
  const std::string bad = Out("notes.txt");
  std::ofstream(bad) << "not a video";
  Define(1, 1, {Clip("first.mp4"), bad, Clip("second.mp4")});
  auto dlg = Open();
  RunToEnd(*dlg);

  ASSERT_EQ(6, dlg->GetCaseCount());
  std::string expected = "Acquiring Test...Total tests = 6\r\nTest Started...\r\n";
  for (int i = 0; i < 6; ++i) expected += "Executing Test Case (" + std::to_string(i) + ")...Succeeded\r\n";
  expected += "Completed\r\n";
  EXPECT_EQ(expected, std::string(dlg->GetLogText()));

  // The server heard the count (with the unusable file), every case's name and target, each start
  // and result in order, and the unusable file as a failed case of its own.
  const std::string log = RunLog();
  // Position 0 makes the count the first thing the server hears. It is 7, while the dialog's own
  // log speaks of 6 cases to run.
  EXPECT_EQ(0u, log.find("SetCaseCount 7\n"));
  std::istringstream lines(log);
  std::vector<std::string> events;
  // Lines such as "SetCaseCount" and "SetCaseProperty" begin with "Set" and drop out here, which
  // leaves the events of the run.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Case", 0) == 0) events.push_back(line);
  // One failed source and, for each of the six cases, a start and a result: 1 + 6 * 2 = 13.
  ASSERT_EQ(13u, events.size());
  EXPECT_EQ("CaseFailed 6 Invalid Source File", events[0]);
  // The failed source comes first, so case i has its start at 1 + 2i and its result at 2 + 2i.
  // Case 2, for example, is found at 5 and 6.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ("CaseStarted " + std::to_string(i), events[1 + 2 * i]);
    EXPECT_EQ("CaseSucceeded " + std::to_string(i), events[2 + 2 * i]);
  }
  EXPECT_EQ(bad, Property(6, "name"));
  EXPECT_EQ(3, State(6));

  std::vector<SmartPtr<CQVProfProfileInfo>> infos;
  storage_->GetProfileInfos(infos);
  // The cases take the profiles in turn for the first clip and then again for the second, so i % 3
  // finds the profile: case 4 is the second clip with infos[1].
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(2, State(i));
    SmartPtr<CQVCONVStandardJob> job = GetStandardJob(dlg->GetCase(i));
    EXPECT_EQ(std::string(job->GetPropertyText(0)), Property(i, "name"));
    EXPECT_EQ(std::string(job->GetPropertyText(1)), Property(i, "target"));
    // One sub-folder of the output folder per category; the name carries the profile's texts.
    const SmartPtr<CQVProfProfileInfo>& info = infos[size_t(i % 3)];
    EXPECT_STREQ(CombinePath(out_.c_str(), MakeTestCaseName(info->GetCategory(), true)) + "/", job->GetTargetFolder());
    EXPECT_EQ(info->GetAllowedStreams(), job->GetAllowedStreams());
    const std::string target(job->GetTargetInfo()->GetTargetPath());
    EXPECT_NE(std::string::npos, target.find(std::string(MakeTestCaseName(info->GetDisplayName(), true))));
    // The written file is read by ffprobe, so a case that reports success without a playable
    // result is caught here.
    const auto probe = enginetest::Probe(target);
    ASSERT_FALSE(probe.empty()) << target;
    EXPECT_GT(std::stod(probe.at("format.duration")), 0.5) << target;
    // The key is counted before it is read, because at() throws on a missing key. A file without
    // video then fails with a readable comparison.
    EXPECT_EQ("video", probe.count("video.codec_type") ? probe.at("video.codec_type") : "") << target;
  }
}

TEST_F(TestRunnerTest, AFailingStartFailsTheCaseAndTheRunGoesOn) {
  const std::string a = Clip("a.mp4"), c = Clip("c.mp4");
  // A copy under its own name, so that it can be deleted during the test while the clips of the
  // other two cases stay in place.
  const std::string b = Out("b.mp4");
  std::filesystem::copy_file(a, b, std::filesystem::copy_options::overwrite_existing);
  Define(22, 2, {a, b, c});  // one case per source, format 1003
  auto dlg = Open();
  // The acquisition asks once; the first case's step asks (abort check) and then fails as it
  // reports the start, so the case is never started.
  dlg->failingResultsQuery = 3;
  // This tick only acquires the test. The three jobs exist afterwards and none has started, which
  // leaves time to take away the second source.
  dlg->Tick();
  ASSERT_EQ(3, dlg->GetCaseCount());
  // The second case's source is gone by the time it starts.
  std::filesystem::remove(b);
  RunToEnd(*dlg);
  EXPECT_EQ("Acquiring Test...Total tests = 3\r\nTest Started...\r\n"
            "Executing Test Case (0)...Failed\r\nExecuting Test Case (1)...Failed\r\n"
            "Executing Test Case (2)...Succeeded\r\nCompleted\r\n",
            std::string(dlg->GetLogText()));
  EXPECT_EQ(3, State(0));
  EXPECT_EQ(3, State(1));
  EXPECT_EQ(2, State(2));
  // The server gets the text of the exception with a full stop added.
  BSTR error = nullptr;
  results_->GetCaseError(0, &error);
  EXPECT_EQ("The test server did not answer.", Narrow(error));
  SysFreeString(error);
  // The blank after the index keeps an index such as 10 from matching. The error text itself is
  // left open.
  EXPECT_NE(std::string::npos, RunLog().find("CaseFailed 1 "));
  // The job of a case that failed before its start still ends in the completed state; the failure
  // shows in the server's state 3.
  EXPECT_EQ(CZRJobStatus::StateCompleted, dlg->GetCase(0)->GetState());
}

// Types 26 and 31 have no format, as the table in TypesAndNames shows, and -1 is not a test type.
// The run still goes through its steps to the end, with nothing to execute.
TEST_F(TestRunnerTest, DefinitionsThatYieldNoCase) {
  for (LONG type : {26, 31, -1}) {
    SCOPED_TRACE(type);
    // The log is compared from its first character, so the entries of the previous type have to go
    // first.
    results_->Reset();
    const std::string bad = Out("bad.txt");
    std::ofstream(bad) << "x";
    Define(type, 2, {Clip("a.mp4"), bad});
    auto dlg = Open();
    RunToEnd(*dlg);
    EXPECT_EQ("Acquiring Test...Total tests = 0\r\nTest Started...\r\nCompleted\r\n", std::string(dlg->GetLogText()));
    // The good clip yields no case, yet the unusable file is still counted and reported. With no
    // cases before it, it gets index 0 and the count is 1.
    EXPECT_EQ(0u, RunLog().find("SetCaseCount 1\nSetCaseProperty 0 name " + bad + "\nCaseFailed 0 Invalid Source File\n"))
        << RunLog();
  }
}

TEST_F(TestRunnerTest, AnAbortAskedByTheServerEndsTheRun) {
  Define(22, 2, {Clip("a.mp4"), Clip("c.mp4")});
  auto dlg = Open();
  dlg->Tick();  // acquired
  dlg->Tick();  // started
  // Asked after the start but before a case has run, so the next tick finds the request and ends
  // the run at once.
  results_->RequestAbort(VARIANT_TRUE);
  dlg->Tick();
  EXPECT_GT(dlg->GetStepCounter(), 5);
  EXPECT_EQ("Acquiring Test...Total tests = 2\r\nTest Started...\r\nOperation Aborted\r\n",
            std::string(dlg->GetLogText()));
  EXPECT_EQ(std::string::npos, RunLog().find("CaseStarted"));
  // Abort from the dialog: the server hears AbortRun(-1).
  results_->RequestAbort(VARIANT_FALSE);
  // VARIANT_TRUE is itself -1, so the server's request is withdrawn before this dialog is
  // cancelled and the -1 read below comes from the dialog.
  auto second = Open();
  second->SendMessage(WM_COMMAND, IDCANCEL);
  LONG value = 0;
  results_->GetAbortValue(&value);
  EXPECT_EQ(-1, value);
}

// In order: a name nobody registered, the right name without its "!", a server that refuses the
// definition, and one whose abort check fails after the test was acquired.
TEST_F(TestRunnerTest, ServerFailures) {
  struct Case {
    const char* server;
    HRESULT definitionFailure;
    HRESULT abortFailure;
    const char* log;
  } cases[] = {
      {"!Nobody", S_OK, S_OK, "Acquiring Test...Couldn't connect to test server\r\n"},
      {"QvTestServer", S_OK, S_OK, "Acquiring Test...Couldn't connect to test server\r\n"},
      {"!QvTestServer", E_ACCESSDENIED, S_OK, "Acquiring Test...No test is associated with application"},
      {"!QvTestServer", S_OK, E_UNEXPECTED, "Acquiring Test...Total tests = 1\r\nTest Started...\r\n"},
  };
  Define(22, 2, {Clip("a.mp4")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    UseCommandLine({"-debug", c.server});
    server_->SetDefinitionFailure(c.definitionFailure);
    results_->SetAbortCheckFailure(c.abortFailure);
    auto dlg = Open();
    RunToEnd(*dlg);
    // Only the beginning is compared, because a failure text may follow it.
    EXPECT_EQ(0, std::string(dlg->GetLogText()).find(c.log)) << dlg->GetLogText();
    if (FAILED(c.abortFailure)) EXPECT_EQ(std::string::npos, RunLog().find("CaseStarted"));
    // The server lives on through all rows, so each planned failure is taken back before the next
    // row begins.
    server_->SetDefinitionFailure(S_OK);
    results_->SetAbortCheckFailure(S_OK);
  }
}

// The dialog on its own: modal, one step a second from its timer, the last line kept up for two
// seconds (on the manual clock, which a helper thread moves on).
TEST_F(TestRunnerTest, RunsModallyFromItsOwnTimer) {
  // Declared before the thread that moves it, and the thread is joined before the scope ends, so
  // the helper never touches a clock that is gone.
  zrtest::ManualClockScope clock;
  Define(26, 2, {});
  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done) {
      // Small steps let the timer's one-second ticks and the closing wait pass quickly without
      // skipping over them in one leap.
      clock.Advance(50);
      std::this_thread::yield();
    }
  });
  // The plain dialog, not the Runner, and without SetEndWait, so the default closing wait is part
  // of what runs here.
  CZRTestDlg dlg;
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  done = true;
  mover.join();
  EXPECT_EQ("Acquiring Test...Total tests = 0\r\nTest Started...\r\nCompleted\r\n", std::string(dlg.GetLogText()));
  EXPECT_EQ(0u, RunLog().find("SetCaseCount 0\n"));
}

// The dialog closes by itself before its first step. The server is running and would have noted a
// question, so its empty log and the count of 0 show that none was asked.
TEST_F(TestRunnerTest, WithoutTheDebugSwitchNothingIsAsked) {
  UseCommandLine({"-logging"});
  CZRTestDlg dlg;
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(0, dlg.GetStepCounter());
  EXPECT_EQ("", RunLog());
  LONG checks = -1;
  results_->GetAbortCheckCount(&checks);
  EXPECT_EQ(0, checks);
}

// The cases a definition makes, before any of them runs: every offered format, the full option
// matrix of a device format, and the makers' own compressors only.
TEST_F(TestRunnerTest, CasesOfFormatsAndVariants) {
  // The expected numbers are worked out from the lists the library offers, not written down, so
  // the test holds when a build has more or fewer compressors.
  const std::string clip = Clip("a.mp4");
  SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(clip.c_str());
  SmartPtr<CQVCONVStandardJob> probe = new CQVCONVStandardJob(info, 3);
  CStringArray formats;
  probe->GetTargetFormat()->GetFormatsContainer()->GetLabels(formats);
  ASSERT_GT(formats.GetSize(), 3);
  // The format is chosen before the lists are read, because compressors, qualities and sizes
  // belong to the selected format. 1003 is the format of test type 22.
  probe->GetTargetFormat()->SetFormatId(1003);
  CStringArray audio, video;
  probe->GetTargetFormat()->GetAudioCompressors()->GetLabels(audio);
  probe->GetTargetFormat()->GetVideoCompressors()->GetLabels(video);
  CZREnumeration<INT32> qualities, sizes;
  probe->GetTargetFormat()->GetMetaOptions()->FillQualities(qualities);
  probe->GetTargetFormat()->GetMetaOptions()->FillSizes(sizes);
  // An empty list counts as one choice, so that it does not bring the product to zero. A list with
  // labels but no match does count as 0, and then no case is expected.
  auto count = [](const CStringArray& labels, bool vornOnly) {
    INT_PTR n = 0;
    for (INT_PTR i = 0; i < labels.GetSize(); ++i) {
      CString lower = labels[i];
      lower.MakeLower();
      if (!vornOnly || lower.Find("vorn") >= 0) ++n;
    }
    return labels.GetSize() == 0 ? 1 : n;
  };
  // For example, 2 audio and 3 video compressors, no qualities and 4 sizes give 2 * 3 * 1 * 4 = 24
  // cases.
  const INT_PTR matrix = count(audio, false) * count(video, false) * std::max(1, qualities.GetCount()) *
                         std::max(1, sizes.GetCount());
  const INT_PTR vorn = count(audio, true) * count(video, true) * std::max(1, qualities.GetCount()) *
                       std::max(1, sizes.GetCount());

  // For type 22, variant 0 takes the full matrix, 1 only the "vorn" compressors and 2 a single
  // case. Type 0 takes each offered format once.
  struct Case {
    LONG type, variant;
    INT_PTR cases;
  } cases[] = {{0, 2, formats.GetSize()}, {22, 0, matrix}, {22, 1, vorn}, {22, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.variant));
    Define(c.type, c.variant, {clip});
    auto dlg = Open();
    // One tick acquires the test and starts nothing, so the jobs below must still be idle.
    dlg->Tick();
    EXPECT_EQ(c.cases, dlg->GetCaseCount());
    for (INT_PTR i = 0; i < dlg->GetCaseCount(); ++i) {
      SmartPtr<CQVCONVStandardJob> job = GetStandardJob(dlg->GetCase(i));
      EXPECT_EQ(CZRJobStatus::StateIdle, job->GetState());
      // These cases write straight into the output folder, while the cases made from profiles get
      // a sub-folder for their category.
      EXPECT_EQ(out_, std::string(job->GetTargetFolder()));
      const CString name = job->GetTargetInfo()->GetFileName();
      // Find gives a negative index when the character is absent, so none of these may appear in a
      // file name.
      for (char bad : {'"', '\\', '/', '|', '<', '>'}) EXPECT_LT(name.Find(bad), 0) << name;
    }
    if (c.type == 22 && c.variant == 2) {
      // The format's label, then the compressors', quality's and size's, joined by "_".
      SmartPtr<CQVCONVTargetFormat> f = GetStandardJob(dlg->GetCase(0))->GetTargetFormat();
      CStringArray labels;
      f->GetFormatsContainer()->GetLabels(labels);
      const CString title = StripTestName(GetStandardJob(dlg->GetCase(0))->GetTargetInfo()->GetFileName());
      EXPECT_EQ(0, title.Find(MakeTestCaseName(labels[f->GetFormatsContainer()->GetSelectedIndex()]))) << title;
    }
    dlg->DestroyWindow();
  }
}

// Each pair holds a test type and the format it stands for, with -1 for a type that has none.
TEST(TestRunnerNamesTest, TypesAndNames) {
  const std::pair<LONG, LONG> table[] = {{3, 0},     {4, 7},     {5, 12},    {6, 13},    {7, 9},     {8, 8},
                                         {9, 1},     {10, 2},    {11, 6},    {12, 22},   {13, 4},    {14, 14},
                                         {15, 15},   {16, 10},   {17, 20},   {18, 24},   {19, 11},   {20, 1001},
                                         {21, 1002}, {22, 1003}, {23, 1004}, {24, 1011}, {25, 1005}, {26, -1},
                                         {27, 1008}, {28, 1012}, {29, 1013}, {30, 1014}, {31, -1},   {2, -1}};
  for (auto [type, format] : table) EXPECT_EQ(format, GetTestTypeFormatId(type)) << type;
  // The device formats come in rising order, not in the order of their types: type 24 gives 1011
  // and type 25 gives 1005, yet 1005 is listed first.
  EXPECT_EQ((std::vector<LONG>{1001, 1002, 1003, 1004, 1005, 1008, 1011, 1012, 1013, 1014}), GetTestDeviceFormats());
  // Bars, slashes, backslashes, quotes and dots become "_", and angle brackets become round ones.
  // A line break is turned into a space only when the second argument is true.
  EXPECT_STREQ("MP4_AAC_(H_264)_v1_0", MakeTestCaseName("MP4|AAC/<H.264>\\v1\"0"));
  EXPECT_STREQ("a\nb", MakeTestCaseName("a\nb"));
  EXPECT_STREQ("a b", MakeTestCaseName("a\nb", true));
}

}  // namespace
