// The conversion queue headless on the real library: ten tasks with different device profiles,
// queued at once and started one after another by the dispatcher's one-second tick on the manual
// clock. Every task passes through queued, working and completed; the outputs are checked with
// ffprobe and the conversion log record by record. A source that cannot be read fails alone and
// the queue goes on; pausing, resuming and stopping act on the working and the queued tasks.
#include <chrono>
#include <regex>
#include <thread>

#include "core/utility.h"
#include "model/jobs_collection.h"
#include "model/jobs_dispatcher.h"
#include "model/overwrite_settings.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_info.h"
#include "model/tests/model_runtime.h"
#include "storage/log_file.h"
#include "text/value_format.h"

namespace {

struct Task {
  LONG format;
  const char* container;  // in ffprobe's format_name
  const char* video;      // null: audio only
  const char* audio;
};

const Task kTasks[10] = {
    {1005, "mp4", "mpeg4", "aac"},      {1009, "mp4", "mpeg4", "aac"}, {1016, "mp4", "h264", "aac"},
    {1004, "3gp", "h263", "amr_nb"},    {1003, "mp4", "mpeg4", "aac"}, {1005, "mp4", "mpeg4", "aac"},
    {1013, "asf", "wmv2", "wmav2"},     {22, "mp3", nullptr, "mp3"},   {1002, "mp4", "mpeg4", "aac"},
    {1016, "mp4", "h264", "aac"},
};
constexpr int kBroken = 5;   // its source is damaged after the task was made
constexpr int kPaused = 1;   // paused and resumed while it converts
constexpr int kStopped = 8;  // stopped while queued, when task 7 converts
constexpr int kLast = 9;     // stopped while it converts

// What one task went through.
class TaskWatcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  TaskWatcher(int index, std::vector<int>* completions) : index_(index), completions_(completions) {}
  void OnNotify(ISubject*, IMessage* m) override {
    if (m->GetId() == CQVCONVJob::JobStateChanging) {
      const int state = static_cast<int>(static_cast<CZRGeneralMessage*>(m)->Param2);
      // A change of sub-state is announced with its state again.
      if (states.empty() || states.back() != state) states.push_back(state);
      if (state == CZRJobStatus::StateWorking && started == 0) {
        started = CTime::GetCurrentTime().GetTime();
        startedTick = GetTickCount();
      }
      if (state == CZRJobStatus::StateCompleted) {
        ended = CTime::GetCurrentTime().GetTime();
        endedTick = GetTickCount();
        completions_->push_back(index_);
      }
    }
    if (m->GetId() == CQVCONVJob::JobProgress) progress.push_back(static_cast<int>(static_cast<CZRGeneralMessage*>(m)->Param2));
  }
  std::vector<int> states;
  std::vector<int> progress;
  __time64_t started = 0, ended = 0;
  DWORD startedTick = 0, endedTick = 0;

 private:
  int index_;
  std::vector<int>* completions_;
};

class QueueRunTest : public modeltest::ModelRuntimeTest {
 protected:
  static std::string Clip160(const std::string& name, bool video) {
    const std::string path = Out(name);
    std::string cmd = "ffmpeg -nostdin -v error -y ";
    if (video) cmd += "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 ";
    cmd += "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 ";
    cmd += video ? "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " : "-c:a aac ";
    EXPECT_TRUE(fftest::Run(cmd + "'" + path + "' 2>&1 && echo ok").find("ok") != std::string::npos) << name;
    return path;
  }
};

TEST_F(QueueRunTest, TenTasksConvertOneAfterAnotherOnTheDispatchersTick) {
  zrtest::ManualClockScope clock;
  GetJobOverwriteSettings()->SetMode(0);
  const std::string log = Out("conversion.log");
  SmartPtr<CZRLogFile> logFile = GetLogFile();
  logFile->SetPath(log.c_str());
  logFile->SetEnabled(1);

  const std::string av = Clip160("av.mp4", true), broken = Clip160("broken.mp4", true);
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  SmartPtr<CQVCONVJobsDispatcher> dispatcher = new CQVCONVJobsDispatcher;
  dispatcher->SetHost(jobs);
  std::vector<SmartPtr<TaskWatcher>> watchers;
  std::vector<int> completions;
  for (int i = 0; i < 10; ++i) {
    SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo((i == kBroken ? broken : av).c_str());
    SmartPtr<CQVCONVStandardJob> job = new CQVCONVStandardJob(source, 3);
    job->GetTargetFormat()->SetFormatId(kTasks[i].format);
    const std::string folder = Out("out" + std::to_string(i));
    CreateDirectoryA(folder.c_str(), nullptr);
    job->SetTargetFolder(folder.c_str());
    SmartPtr<TaskWatcher> watcher = new TaskWatcher(i, &completions);
    job->Attach(watcher);
    watchers.push_back(watcher);
    jobs->AddJob(job);
  }
  // The broken source: the file the task was made from no longer holds media.
  {
    FILE* f = fopen(broken.c_str(), "wb");
    fputs("not a media file", f);
    fclose(f);
  }

  jobs->QueueAll();
  EXPECT_EQ(1, jobs->AreAllJobsActive());
  // Nothing starts before the dispatcher's first tick.
  clock.Advance(999);
  Pump();
  EXPECT_EQ(-1, jobs->GetWorkingJobIndex());

  bool pausedOnce = false, stoppedQueued = false, stoppedLast = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!jobs->IsIdle() && std::chrono::steady_clock::now() < deadline) {
    const int working = jobs->GetWorkingJobIndex();
    if (working < 0) {
      // One tick of the dispatcher starts the next task, and only one.
      clock.Advance(100);
      Pump();
      int nowWorking = 0;
      for (int i = 0; i < jobs->GetCount(); ++i) nowWorking += jobs->GetJob(i)->GetState() == CZRJobStatus::StateWorking;
      EXPECT_LE(nowWorking, 1);
      continue;
    }
    SmartPtr<CQVCONVJob> job = jobs->GetJob(working);
    const bool converting = !watchers[working]->progress.empty();
    if (working == kPaused && converting && !pausedOnce) {
      pausedOnce = true;
      jobs->PauseAll();
      EXPECT_TRUE(job->IsPaused());
      EXPECT_EQ(1, jobs->HasPausedJob());
      EXPECT_EQ(0, jobs->HasRunningUnpausedJob());
      EXPECT_EQ(CZRJobStatus::QueuedHeld, jobs->GetJob(kPaused + 1)->GetQueuedState());
      clock.Advance(3000);  // the dispatcher is off and a paused task still counts
      Pump();
      EXPECT_TRUE(job->IsPaused());
      EXPECT_EQ(CZRJobStatus::StateQueued, jobs->GetJob(kPaused + 1)->GetState());
      jobs->ResumeAll();
      EXPECT_EQ(CZRJobStatus::WorkingRunning, job->GetWorkingState());
      EXPECT_EQ(CZRJobStatus::QueuedReady, jobs->GetJob(kPaused + 1)->GetQueuedState());
    }
    if (working == kStopped - 1 && !stoppedQueued) {
      stoppedQueued = true;
      jobs->GetJob(kStopped)->Stop();
    }
    if (working == kLast && converting && !stoppedLast) {
      stoppedLast = true;
      jobs->StopAll();
    }
    clock.Advance(100);
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the library's threads convert
  }
  ASSERT_EQ(1, jobs->IsIdle()) << "watchdog";
  EXPECT_TRUE(pausedOnce);
  EXPECT_TRUE(stoppedLast);

  const std::vector<int> ran{CZRJobStatus::StateQueued, CZRJobStatus::StateWorking, CZRJobStatus::StateCompleted};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    SmartPtr<CQVCONVStandardJob> job = GetStandardJob(jobs->GetJob(i));
    const std::string target(job->GetTargetInfo()->GetTargetPath());
    const std::vector<int>& progress = watchers[i]->progress;
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    if (i == kStopped) {
      EXPECT_EQ((std::vector<int>{CZRJobStatus::StateQueued, CZRJobStatus::StateCompleted}), watchers[i]->states);
      EXPECT_EQ(CZRJobStatus::ResultStopped, job->GetResult());
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(target.c_str()));
      continue;
    }
    EXPECT_EQ(ran, watchers[i]->states);
    if (i == kBroken) {
      EXPECT_EQ(CZRJobStatus::ResultFailed, job->GetResult());
      EXPECT_FALSE(job->GetErrorText().IsEmpty());
      continue;
    }
    if (i == kLast) {
      EXPECT_EQ(CZRJobStatus::ResultStopped, job->GetResult());
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(target.c_str())) << "the partial target is deleted";
      continue;
    }
    EXPECT_EQ(CZRJobStatus::ResultSucceeded, job->GetResult()) << job->GetErrorText();
    EXPECT_EQ(100, job->GetPercent());
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.back(), 100);
    std::map<std::string, std::string> p = enginetest::Probe(target);
    EXPECT_NE(std::string::npos, p["format.format_name"].find(kTasks[i].container)) << p["format.format_name"];
    if (kTasks[i].video) EXPECT_EQ(kTasks[i].video, p["video.codec_name"]);
    EXPECT_EQ(kTasks[i].audio, p["audio.codec_name"]);
    EXPECT_NEAR(1.0, atof(p["format.duration"].c_str()), 0.25);
  }
  // Between the end of one task and the start of the next the queue adds at most the
  // dispatcher's tick.
  for (size_t k = 1; k < completions.size(); ++k) {
    const int next = completions[k];
    if (next == kStopped) continue;
    const int previous = completions[k - 1] == kStopped ? completions[k - 2] : completions[k - 1];
    EXPECT_LE(watchers[next]->startedTick - watchers[previous]->endedTick, 1000u) << next;
  }

  // The conversion log: one record per completed task, in the order they completed.
  const std::string text = fftest::Run("cat '" + log + "'");
  std::string expected = std::string(CZRLogFile::MakeHeader("Qevaline Pro"));
  std::vector<std::string> records;
  ASSERT_EQ(10u, completions.size());
  for (int i : completions) {
    SmartPtr<CQVCONVStandardJob> job = GetStandardJob(jobs->GetJob(i));
    CString head;
    head.Format("Source File Name: %s\nTarget File Name: %s\nStatus: %s\n",
                job->GetSourceInfo()->m_strPath.GetString(), job->GetTargetInfo()->GetTargetPath().GetString(),
                i == kBroken ? "Failed" : (i == kStopped || i == kLast) ? "Stopped" : "Succeeded");
    std::string record(head);
    if (i == kBroken) {
      record += "Description: " + std::string(job->GetErrorText()) + "\n";
    } else if (i != kStopped && i != kLast) {
      record += "Bit-Rate = @\n";
      record += std::string(CTime(watchers[i]->started).Format("Start Time: %I:%M:%S %p\n"));
      record += std::string(CTime(watchers[i]->ended).Format("End Time: %I:%M:%S %p\n"));
      record += "Total Conversion Time = " +
                std::string(FormatElapsedMs((watchers[i]->ended - watchers[i]->started) * 1000)) + "\n";
    }
    records.push_back(record);
  }
  // The bit rate is the library's measure of the output: any positive number.
  std::string pattern;
  for (size_t k = 0; k < records.size(); ++k) {
    std::string r = records[k];
    for (char& c : r)
      if (c == '\n') c = '\x01';
    std::string escaped;
    for (char c : r) {
      if (c == '@') escaped += "[0-9.e+]+ Kb/second";
      else if (c == '\x01') escaped += "\r\n";
      else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += std::string("\\") + c;
      else escaped += c;
    }
    pattern += (k == 0 ? "" : "\r\n\r\n") + escaped;
  }
  std::string headerEscaped;
  for (char c : expected) {
    if (c == '\n') headerEscaped += "\r\n";
    else if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) headerEscaped += std::string("\\") + c;
    else headerEscaped += c;
  }
  EXPECT_TRUE(std::regex_match(text, std::regex(headerEscaped + "(\r\n)?" + pattern))) << text;

  for (int i = 0; i < 10; ++i) jobs->GetJob(i)->Detach(watchers[i]);
  logFile->SetEnabled(0);
  dispatcher->SetHost(nullptr);
}

}  // namespace
