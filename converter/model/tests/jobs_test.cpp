// Conversion jobs on the real library: a standard job started, followed through its states and
// progress by the notification window on the manual clock, checked with ffprobe and in the
// conversion log; failing sources; the overwrite modes against real files; pause, resume and the
// no-response watchdog.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/file_utility.h"
#include "engine/media_info.h"
#include "model/overwrite_settings.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_meta_options.h"
#include "model/tests/model_runtime.h"
#include "storage/log_file.h"
#include "text/value_format.h"
#include "win32/clock.h"
#include "zr_test.h"

namespace {

using modeltest::ModelRuntimeTest;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// What a job tells its observers.
class JobWatcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override {
    const int id = message->GetId();
    if (id == CQVCONVJob::JobStateChanging) states.push_back(int(static_cast<CZRGeneralMessage*>(message)->Param2));
    if (id == CQVCONVJob::JobProgress) progress.push_back(int(static_cast<CZRGeneralMessage*>(message)->Param2));
    if (id == CQVCONVJob::JobNotify) ++notices;
  }
  std::vector<int> states, progress;
  int notices = 0;
};

class JobsTest : public ModelRuntimeTest {
 protected:
  void SetUp() override {
    // The converters and the notification window are made afresh on the manual clock.
    CQVCONVConvertersCache::ReleaseInstance();
    CZRNotificationTargetWnd::ReleaseShared();
    Pump();
    settings_ = GetJobOverwriteSettings();
    settings_->SetMode(CQVCONVJobOverwriteSettings::ModeReplace);
    settings_->ResetAnswer();
    GetJobLocks()->ReleaseAll();
    folder_ = Out(::testing::UnitTest::GetInstance()->current_test_info()->name());
    GetFileUtility()->MakePath(folder_.c_str());
  }

  void TearDown() override {
    for (auto& job : jobs_) job->Detach(watcher_);
    jobs_.clear();
    settings_->SetMode(CQVCONVJobOverwriteSettings::ModeAsk);
    GetLogFile()->SetEnabled(0);
    CQVCONVConvertersCache::ReleaseInstance();
    CZRNotificationTargetWnd::ReleaseShared();
    Pump();
    clock_.reset();
  }

  static std::string Source() {
    return Clip("job_src.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  }

  static std::string AudioSource() { return Clip("job_audio.wav", "-c:a pcm_s16le", false, true); }

  // A job writing into the test's folder, preview off: by default for the iPod (MPEG-4 and AAC in
  // MP4); audio sources to MP3 (22), the cheapest conversion.
  SmartPtr<CQVCONVStandardJob> MakeJob(const std::string& source, LONG format = 1005) {
    SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo(source.c_str());
    SmartPtr<CQVCONVStandardJob> job = new CQVCONVStandardJob(info, 3);
    job->GetTargetFormat()->SetFormatId(format);
    job->SetTargetFolder((folder_ + "/").c_str());
    job->SetPreviewEnabled(FALSE);
    job->Attach(watcher_);
    jobs_.push_back(job);
    return job;
  }

  std::string Target(CQVCONVStandardJob* job) { return std::string(job->GetTargetInfo()->GetTargetPath()); }

  // The conversions' own threads wait on the clock, so they run on the real one; the tests of
  // ticks and times put the manual clock in force before anything is made.
  void UseManualClock() { clock_ = std::make_unique<zrtest::ManualClockScope>(); }

  // The message loop until the job leaves Working.
  bool RunToEnd(CQVCONVStandardJob* job) {
    const auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
    while (job->GetState() == CZRJobStatus::StateWorking && std::chrono::steady_clock::now() < deadline) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      Pump();
    }
    Pump();
    return job->GetState() != CZRJobStatus::StateWorking;
  }

  // Queues and starts the job; false when Start threw.
  bool StartJob(CQVCONVStandardJob* job) {
    job->SetQueued(CZRJobStatus::QueuedReady);
    try {
      job->Start();
    } catch (const CZRException&) {
      return false;
    }
    return true;
  }

  // The files of the test's folder, sorted.
  std::vector<std::string> Files() {
    CStringArray found;
    ListFilesMatching(found, (folder_ + "/*").c_str());
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < found.GetSize(); ++i) names.push_back(std::string(ExtractFileName(found[i])));
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<zrtest::ManualClockScope> clock_;
  SmartPtr<CQVCONVJobOverwriteSettings> settings_;
  SmartPtr<JobWatcher> watcher_ = new JobWatcher;
  std::vector<SmartPtr<CQVCONVStandardJob>> jobs_;
  std::string folder_;
};

TEST_F(JobsTest, ConvertsThroughItsStatesWithProgressAndLogRecord) {
  const std::string log = folder_ + "/conversion.log";
  GetLogFile()->SetPath(log.c_str());
  GetLogFile()->SetEnabled(1);
  SmartPtr<CQVCONVStandardJob> job = MakeJob(Source());
  const std::string target = Target(job);

  job->SetQueued(CZRJobStatus::QueuedReady);
  EXPECT_EQ(CString("Preparing..."), job->GetPropertyText(CQVCONVJob::PropStatus));
  job->Start();
  EXPECT_EQ(CZRJobStatus::StateWorking, job->GetState());
  EXPECT_EQ(CString("Converting..."), job->GetProgressText());
  EXPECT_TRUE(job->HasConverter());
  // While it runs, the target's name is not yet taken: the run writes beside it.
  EXPECT_FALSE(Exists(target));
  ASSERT_TRUE(RunToEnd(job));

  EXPECT_EQ(CZRJobStatus::StateCompleted, job->GetState());
  EXPECT_EQ(CZRJobStatus::ResultSucceeded, job->GetResult()) << job->GetErrorText();
  EXPECT_EQ((std::vector<int>{1, 2, 2, 3}), watcher_->states);
  ASSERT_FALSE(watcher_->progress.empty());
  EXPECT_TRUE(std::is_sorted(watcher_->progress.begin(), watcher_->progress.end()));
  EXPECT_LE(watcher_->progress.back(), 100);
  EXPECT_FALSE(job->HasConverter());
  EXPECT_EQ(0, GetJobLocks()->GetCount());
  EXPECT_EQ(CString("Succeeded"), job->GetPropertyText(CQVCONVJob::PropPercentage));
  EXPECT_EQ(CString("Succeeded"), job->GetPropertyText(CQVCONVJob::PropStatus));
  EXPECT_EQ(CString("6"), job->GetPropertyText(CQVCONVJob::PropStatusIndex));
  EXPECT_FALSE(job->IsPropertyProgressFormat(CQVCONVJob::PropPercentage));

  std::map<std::string, std::string> p = enginetest::Probe(target);
  EXPECT_NE(std::string::npos, p["format.format_name"].find("mp4"));
  EXPECT_EQ("mpeg4", p["video.codec_name"]);
  EXPECT_EQ("aac", p["audio.codec_name"]);
  const CSize frame = job->GetTargetFormat()->GetMetaOptions()->GetFrameSize(64, 48);
  EXPECT_EQ(std::to_string(frame.cx), p["video.width"]);
  EXPECT_EQ(std::to_string(frame.cy), p["video.height"]);
  EXPECT_EQ((std::vector<std::string>{"conversion.log", "job_src.mp4"}), Files());

  // The record, byte for byte: its end time is the job's end of run.
  SmartPtr<CZRMediaInfo> info = new CZRMediaInfo(TRUE);
  info->SetSourceFile(target.c_str());
  char rate[64];
  std::snprintf(rate, sizeof rate, "%g", info->GetTotalBitRate() / 1000.0);  // kilobits, not kibibytes
  const __time64_t start = job->GetConversionStartTime(), end = job->GetRunEndTime();
  std::string expected = std::string(CZRLogFile::MakeHeader("Qevaline Pro")) + "Source File Name: " + Source() +
                         "\nTarget File Name: " + target + "\nStatus: Succeeded\nBit-Rate = " + rate +
                         " Kb/second\nStart Time: " + std::string(CTime(start).Format("%I:%M:%S %p")) +
                         "\nEnd Time: " + std::string(CTime(end).Format("%I:%M:%S %p")) +
                         "\nTotal Conversion Time = " + std::string(FormatElapsedMs((end - start) * 1000)) + "\n";
  std::string crlf;
  for (char c : expected) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(crlf, ReadFile(log));

  // A second run of the finished task, stopped before it starts: its first output stays.
  const std::string before = ReadFile(target);
  job->SetQueued(CZRJobStatus::QueuedReady);
  job->Stop();
  EXPECT_EQ(CZRJobStatus::ResultStopped, job->GetResult());
  EXPECT_EQ(before, ReadFile(target));
  EXPECT_EQ(crlf + "\r\n\r\nSource File Name: " + Source() + "\r\nTarget File Name: " + target +
                "\r\nStatus: Stopped\r\n",
            ReadFile(log));
}

TEST_F(JobsTest, AFailingSourceFailsAndLeavesNothingBehind) {
  const std::string log = folder_ + "/conversion.log";
  GetLogFile()->SetPath(log.c_str());
  GetLogFile()->SetEnabled(1);
  const std::string source = folder_ + "/broken.mp4";
  WriteFile(source, ReadFile(Source()));
  SmartPtr<CQVCONVStandardJob> job = MakeJob(source);
  WriteFile(source, std::string(4096, 'x'));  // damaged after the task was made

  EXPECT_FALSE(StartJob(job));
  EXPECT_EQ(CZRJobStatus::StateCompleted, job->GetState());
  EXPECT_EQ(CZRJobStatus::ResultFailed, job->GetResult());
  const std::string error(job->GetErrorText());
  ASSERT_FALSE(error.empty());
  EXPECT_EQ('.', error.back());
  EXPECT_EQ(E_FAIL, job->GetErrorCode());
  EXPECT_EQ(CString("Failed"), job->GetPropertyText(CQVCONVJob::PropStatus));
  EXPECT_EQ(CString(error.c_str()), job->GetPropertyText(CQVCONVJob::PropErrorDesc));
  EXPECT_EQ(CString("7"), job->GetPropertyText(CQVCONVJob::PropStatusIndex));
  EXPECT_FALSE(job->HasConverter());
  // Neither the target nor the file the run began is left.
  EXPECT_EQ((std::vector<std::string>{"broken.mp4", "conversion.log"}), Files());
  const std::string record = ReadFile(log);
  EXPECT_NE(std::string::npos, record.find("Status: Failed\r\nDescription: " + error + "\r\n")) << record;

  // Start on a finished job is refused and recorded as its failure.
  EXPECT_THROW(job->Start(), CZRException);
  EXPECT_EQ(CString("Not ready yet."), job->GetErrorText());
  EXPECT_EQ(CZRJobStatus::ResultFailed, job->GetResult());
}

// The first start's default set-up (the iPhone format at its top quality with H.264, the size
// chosen for the source) on a PAL 16:9 source, whose pixels are not square: the size is chosen
// and the picture fitted by the shape it shows at, so it fills a 16:9 frame of square pixels.
TEST_F(JobsTest, TheDefaultDeviceFormatFitsAWideSourceByItsShape) {
  const std::string source = Out("pal-wide.mp4");
  ASSERT_TRUE(fftest::MakeFile(source, "-f lavfi -i testsrc=size=720x576:rate=25:duration=0.4 -f lavfi "
                                       "-i sine=frequency=440:sample_rate=44100:duration=0.4 -vf setsar=64/45 "
                                       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest"));
  SmartPtr<CQVCONVStandardJob> job = MakeJob(source, 1008);
  job->GetTargetFormat()->SetVideoCompressor(g_strH264EncoderMoniker);
  job->GetTargetFormat()->GetMetaOptions()->SetQuality(3);
  const std::string target = Target(job);
  ASSERT_TRUE(StartJob(job)) << job->GetErrorText();
  ASSERT_TRUE(RunToEnd(job));
  ASSERT_EQ(CZRJobStatus::ResultSucceeded, job->GetResult()) << job->GetErrorText();
  std::map<std::string, std::string> p = enginetest::Probe(target);
  EXPECT_EQ("h264", p["video.codec_name"]);
  EXPECT_EQ("640", p["video.width"]);
  EXPECT_EQ("360", p["video.height"]);
  EXPECT_EQ("640:360:0:0", fftest::ActivePicture(target));
  // Square pixels: stated so, or not stated.
  const std::string pixels = fftest::Run("ffprobe -v error -select_streams v:0 -show_entries "
                                         "stream=sample_aspect_ratio -of csv=p=0 '" + target + "'");
  EXPECT_TRUE(pixels.rfind("1:1", 0) == 0 || pixels.rfind("N/A", 0) == 0) << pixels;
}

// A source cut short converts as far as its data goes: the task succeeds, its notes say the
// source is damaged, and the target stays.
TEST_F(JobsTest, ADamagedSourceSucceedsWithANote) {
  const std::string whole = Clip("job_long.mp4", "-c:v libx264 -preset ultrafast -qp 0 -pix_fmt yuv420p -c:a aac "
                                                 "-movflags +faststart -shortest");
  const std::string bytes = ReadFile(whole);
  const std::string source = folder_ + "/cut.mp4";
  WriteFile(source, bytes.substr(0, bytes.size() / 2));
  SmartPtr<CQVCONVStandardJob> job = MakeJob(source, 22);
  ASSERT_TRUE(StartJob(job));
  ASSERT_TRUE(RunToEnd(job));
  EXPECT_EQ(CZRJobStatus::ResultSucceeded, job->GetResult()) << job->GetErrorText();
  const std::string notes(job->GetPropertyText(CQVCONVJob::PropNotes));
  EXPECT_EQ(0u, notes.find("The source file is damaged; the target holds what could be read of it. Details: "))
      << notes;
  EXPECT_EQ(notes, std::string(job->GetErrorText()));
  EXPECT_EQ(VFW_E_FILE_TOO_SHORT, job->GetErrorCode());
  const std::string target = Target(job);
  EXPECT_EQ("mp3", enginetest::Probe(target)["audio.codec_name"]);
  // About half the sound: as far as the data goes.
  const double seconds = double(fftest::ProbeAudioSamples(target)) / 44100;
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 0.8);
}

// The overwrite modes against an existing target, with a good and a broken source.
struct OverwriteCase {
  const char* label;
  int mode;
  bool brokenSource;
  bool started;                         // Start did not throw
  int result, detail;                   // the completed status
  std::vector<std::string> files;       // the folder afterwards ("T" the target's name)
  bool oldKept;                         // the earlier file is unchanged
  bool existing = true;                 // a file stands at the target's name before the run
};

const OverwriteCase kOverwriteCases[] = {
    {"replace", CQVCONVJobOverwriteSettings::ModeReplace, false, true, 0, 0, {"T", "src.wav"}, false},
    {"replace_failing", CQVCONVJobOverwriteSettings::ModeReplace, true, false, 2, 0, {"T", "src.wav"}, true},
    {"skip", CQVCONVJobOverwriteSettings::ModeSkip, false, false, 1, 1, {"T", "src.wav"}, true},
    {"abort", CQVCONVJobOverwriteSettings::ModeAbort, false, false, 1, 1, {"T", "src.wav"}, true},
    {"rename", CQVCONVJobOverwriteSettings::ModeRename, false, true, 0, 0, {"T", "out_0.mp3", "src.wav"}, true},
    {"rename_failing", CQVCONVJobOverwriteSettings::ModeRename, true, false, 2, 0, {"T", "src.wav"}, true},
    // Nothing at the target's name: whatever the mode, a failed run leaves no file behind.
    {"ask_failing_new", CQVCONVJobOverwriteSettings::ModeAsk, true, false, 2, 0, {"src.wav"}, false, false},
    {"skip_failing_new", CQVCONVJobOverwriteSettings::ModeSkip, true, false, 2, 0, {"src.wav"}, false, false},
    {"abort_failing_new", CQVCONVJobOverwriteSettings::ModeAbort, true, false, 2, 0, {"src.wav"}, false, false},
};

TEST_F(JobsTest, OverwriteModesKeepWhatExisted) {
  for (const OverwriteCase& c : kOverwriteCases) {
    SCOPED_TRACE(c.label);
    const std::string dir = folder_ + "/" + c.label;
    GetFileUtility()->MakePath(dir.c_str());
    const std::string source = dir + "/src.wav";
    WriteFile(source, ReadFile(AudioSource()));
    settings_->SetMode(c.mode);
    settings_->ResetAnswer();
    SmartPtr<CQVCONVStandardJob> job = MakeJob(source, 22);
    job->SetTargetFolder((dir + "/").c_str());
    job->GetTargetInfo()->SetFileName("out.mp3", TRUE);
    const std::string target = Target(job);
    if (c.existing) WriteFile(target, "OLD");
    if (c.brokenSource) WriteFile(source, std::string(4096, 'x'));

    EXPECT_EQ(c.started, StartJob(job));
    if (c.started) ASSERT_TRUE(RunToEnd(job));
    EXPECT_EQ(CZRJobStatus::StateCompleted, job->GetState());
    EXPECT_EQ(c.result, job->GetResult()) << job->GetErrorText();
    EXPECT_EQ(c.detail, job->GetResultDetail());
    CStringArray found;
    ListFilesMatching(found, (dir + "/*").c_str());
    std::vector<std::string> names;
    for (INT_PTR i = 0; i < found.GetSize(); ++i) {
      std::string name(ExtractFileName(found[i]));
      names.push_back(name == "out.mp3" ? "T" : name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(c.files, names);
    EXPECT_EQ(c.oldKept, ReadFile(target) == "OLD");
    if (c.result == 0) {
      const std::string written = c.mode == CQVCONVJobOverwriteSettings::ModeRename ? dir + "/out_0.mp3" : target;
      EXPECT_EQ("mp3", enginetest::Probe(written)["audio.codec_name"]);
      EXPECT_EQ(written, Target(job));
    }
    if (c.detail == 1)
      EXPECT_EQ(std::string(GetJobMessageText(4)), std::string(job->GetErrorText()));
  }
  // After Abort the queue drains: a queued job completes as Skipped when asked whether it is ready.
  settings_->SetMode(CQVCONVJobOverwriteSettings::ModeAbort);
  CString target = CombinePath((folder_ + "/abort").c_str(), "out.mp3");
  EXPECT_EQ(0, settings_->CheckTarget(target));
  SmartPtr<CQVCONVStandardJob> queued = MakeJob(AudioSource(), 22);
  queued->SetQueued(CZRJobStatus::QueuedReady);
  EXPECT_FALSE(queued->CheckReady());
  EXPECT_EQ(CZRJobStatus::ResultStopped, queued->GetResult());
  EXPECT_EQ(CZRJobStatus::DetailSkipped, queued->GetResultDetail());
}

TEST_F(JobsTest, ATargetThatIsTheSourceByAnotherNameIsRefused) {
  const std::string source = folder_ + "/clip.mp4";
  WriteFile(source, ReadFile(Source()));
  const std::string original = ReadFile(source);
  const std::string link = folder_ + "/link";
  ASSERT_EQ(0, symlink(folder_.c_str(), link.c_str()));
  for (const std::string& path : {link + "/clip.mp4", folder_ + "/../" + ExtractLastPathElement(folder_.c_str()).GetString() + "/clip.mp4"}) {
    SCOPED_TRACE(path);
    SmartPtr<CQVCONVStandardJob> job = MakeJob(source);
    job->GetTargetInfo()->SetTargetPath(path.c_str(), TRUE);
    EXPECT_FALSE(StartJob(job));
    EXPECT_EQ(CZRJobStatus::ResultFailed, job->GetResult());
    EXPECT_EQ(std::string(GetJobMessageText(1)), std::string(job->GetErrorText()));
    EXPECT_EQ(original, ReadFile(source));
  }
}

// While it lives, this thread is held to the files' permissions even as root (capabilities are
// the thread's own); ok() tells whether that took.
class FilePermissionsHeld {
 public:
  FilePermissionsHeld() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    ok_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~FilePermissionsHeld() {
    if (ok_) syscall(SYS_capset, &header_, saved_);
  }
  bool ok() const { return ok_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool ok_ = false;
};

// A task converted again starts its run without the size and bit rate its earlier run left
// (shown as the new queue's first statistics otherwise); pausing and resuming keeps them.
TEST_F(JobsTest, ANewRunStartsWithoutTheStatisticsOfAnEarlierOne) {
  SmartPtr<CQVCONVStandardJob> job = MakeJob(AudioSource(), 22);
  job->AddString("target_size", "9 MB");
  job->AddString("bitrate", "128 Kb/second");
  job->SetQueued(CZRJobStatus::QueuedReady);
  job->SetWorking(CZRJobStatus::WorkingRunning);
  EXPECT_EQ("", std::string(job->GetPropertyText(CQVCONVJob::PropTargetSize)));
  EXPECT_EQ("", std::string(job->GetPropertyText(CQVCONVJob::PropBitrate)));
  job->AddString("target_size", "1 MB");
  job->SetWorking(CZRJobStatus::WorkingPaused);
  job->SetWorking(CZRJobStatus::WorkingRunning);
  EXPECT_EQ("1 MB", std::string(job->GetPropertyText(CQVCONVJob::PropTargetSize)));
  job->SetIdle();
}

// An output folder that takes no new file: the task fails saying which folder and why.
TEST_F(JobsTest, AReadOnlyOutputFolderIsNamedInTheReason) {
  const std::string folder = folder_ + "/read-only";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0555));
  FilePermissionsHeld held;
  const std::string probe = folder + "/probe";
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    close(fd);
    unlink(probe.c_str());
    GTEST_SKIP() << "this thread may write anywhere";
  }
  SmartPtr<CQVCONVStandardJob> job = MakeJob(AudioSource(), 22);
  job->SetTargetFolder((folder + "/").c_str());
  EXPECT_FALSE(StartJob(job));
  EXPECT_EQ(CZRJobStatus::ResultFailed, job->GetResult());
  const std::string reason = std::string(job->GetErrorText());
  EXPECT_EQ(0u, reason.find("The output folder \"" + folder + "\" cannot be written to: it is read-only. ")) << reason;
  EXPECT_NE(std::string::npos, reason.find("denied")) << reason;
  EXPECT_EQ(reason, std::string(job->GetPropertyText(9)));
  CStringArray found;
  ListFilesMatching(found, (folder + "/*").c_str());
  EXPECT_EQ(0, found.GetSize());
}

TEST_F(JobsTest, PauseResumeAndTheNoResponseWatchdog) {
  UseManualClock();
  // Long enough to be caught running: 5 seconds.
  const std::string source = Out("job_long.mp4");
  if (!Exists(source))
    ASSERT_TRUE(fftest::MakeClip(source, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest", true,
                                 true, 5.0));
  SmartPtr<CQVCONVStandardJob> job = MakeJob(source);
  job->SetQueued(CZRJobStatus::QueuedReady);
  bool paused = false;
  // Pause as soon as the library reports the run started.
  const auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
  job->Start();
  while (!paused && job->GetState() == CZRJobStatus::StateWorking && std::chrono::steady_clock::now() < deadline) {
    Pump();
    if (job->GetWorkingState() == CZRJobStatus::WorkingRunning) {
      job->Pause();
      paused = job->IsPaused();
    }
    std::this_thread::yield();
  }
  if (!paused) GTEST_SKIP() << "the conversion ended before it could be paused";
  EXPECT_EQ(CString("Paused"), job->GetPropertyText(CQVCONVJob::PropStatus));
  EXPECT_EQ(CString("8"), job->GetPropertyText(CQVCONVJob::PropStatusIndex));
  // A paused job's elapsed time stands still while the clock moves; the 5-second tick refreshes it.
  const LONGLONG elapsed = job->GetElapsedSeconds();
  const int notices = watcher_->notices;
  clock_->Advance(5000);
  Pump();
  EXPECT_EQ(elapsed, job->GetElapsedSeconds());
  EXPECT_EQ(notices + 1, watcher_->notices);
  EXPECT_EQ(CString(FormatDurationSecs(elapsed)), job->GetPropertyText(CQVCONVJob::PropTimeElapsed));

  // Start on a paused job resumes it and records nothing; the running time goes on from there.
  job->Start();
  EXPECT_EQ(CZRJobStatus::WorkingRunning, job->GetWorkingState());
  EXPECT_EQ(CString(), job->GetErrorText());
  clock_->Advance(2000);
  EXPECT_EQ(elapsed + 2, job->GetElapsedSeconds());
  job->Pause();
  ASSERT_TRUE(job->IsPaused());
  // What the library said before the pause is handled first.
  Pump();
  Pump();

  // A library that says nothing for 15 minutes while the job counts as running fails the job.
  job->SetWorking(CZRJobStatus::WorkingRunning);
  EXPECT_EQ(900, job->SecondsToTimeout() + static_cast<int>((GetTickCount() - job->GetConverter()->GetLastActivity()) / 1000));
  clock_->Advance(901000);
  Pump();
  Pump();
  EXPECT_EQ(CZRJobStatus::StateCompleted, job->GetState());
  EXPECT_EQ(CZRJobStatus::ResultFailed, job->GetResult());
  EXPECT_EQ(std::string(GetJobMessageText(5)), std::string(job->GetErrorText()));
  EXPECT_FALSE(job->HasConverter());
  // Nothing of the stopped run is left in the folder.
  EXPECT_EQ((std::vector<std::string>{}), Files());
}

}  // namespace
