// The conversion queue headless on the real library. The tasks file: the collection record's
// bytes for standard and DVD jobs, a save and load that gives the same jobs, damaged files, the
// import of paths into jobs, and a queue killed with SIGKILL in the middle of a conversion (a
// second process of this program), after which the file still loads whole. The queue: ten tasks
// with different device profiles, queued at once and started one after another by the
// dispatcher's one-second tick on the manual clock; every task passes through queued, working and
// completed, the outputs are checked with ffprobe and the conversion log record by record; a
// source that cannot be read fails alone and the queue goes on; pausing, resuming and stopping act
// on the working and the queued tasks.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "core/exception.h"
#include "engine/dvd_struct.h"
#include "engine/notification_target_wnd.h"
#include "model/dvd_job.h"
#include "model/jobs_collection.h"
#include "model/jobs_dispatcher.h"
#include "model/overwrite_settings.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_info.h"
#include "model/tests/model_runtime.h"
#include "model/tests/registered_runtime.h"
#include "storage/archive_file.h"
#include "storage/log_file.h"
#include "text/value_format.h"
#include "win32/system.h"

namespace {

using modeltest::Bytes;

const char kStandardId[] = "{8FA63E85-0607-41CB-8E4E-6E6EBB7979FA}";
const char kDVDId[] = "{AF66AC64-5BDD-4765-90F8-057BC4786EE7}";

template <class T>
std::vector<BYTE> Record(T* object) {
  return modeltest::Store([&](CArchive& ar) { object->Serialize(ar); });
}

Bytes& Append(Bytes& bytes, const std::vector<BYTE>& more) {
  bytes.b.insert(bytes.b.end(), more.begin(), more.end());
  return bytes;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Strings : CStringArray {
  Strings(std::initializer_list<std::string> values) {
    for (const std::string& v : values) Add(v.c_str());
  }
};

// Loads the bytes into the collection; the text of the framework exception, "archive" for an
// archive exception, or "" when it loaded.
std::string LoadError(CQVCONVJobsCollection* jobs, const std::vector<BYTE>& bytes) {
  try {
    modeltest::Load(bytes, [&](CArchive& ar) { jobs->Serialize(ar); });
  } catch (const CZRException& e) {
    return e.GetMessage();
  } catch (CException* e) {
    e->Delete();
    return "archive";
  }
  return "";
}

class QueueRunTest : public modeltest::ModelRuntimeTest {
 protected:
  void SetUp() override {
    GetJobOverwriteSettings()->SetMode(0);
    previousBox_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    win32::SetMessageBoxHandler(previousBox_);
    ModelRuntimeTest::TearDown();
  }

  static std::string AV(const char* name) {
    return Clip(name, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  }
  static SmartPtr<CQVCONVStandardJob> Standard(const std::string& path) {
    SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo(path.c_str());
    return new CQVCONVStandardJob(source, 3);
  }
  // A DVD job of a folder (that need not exist) with an empty structure; its source is what a
  // DVD's source info stores: the DVD flag, audio and video, 720 x 576.
  static SmartPtr<CQVCONVDVDConversionJob> DVD(const std::string& folder) {
    SmartPtr<CQVCONVSourceInfo> source = new CQVCONVSourceInfo;
    modeltest::Load(Bytes().str(folder).u32(1).f64(0).u32(1).u32(1).u32(1).u32(1).u32(1).u32(720).u32(576).u32(0)
                        .str("").str("").u64(0).b,
                    [&](CArchive& ar) { source->Serialize(ar); });
    SmartPtr<CQVCONVDVDStructRoot> root = new CQVCONVDVDStructRootDummy;
    return new CQVCONVDVDConversionJob(source, root);
  }

  // A second of 160 x 120 video at 10 frames a second (or none) and a tone.
  static std::string Clip160(const std::string& name, bool video) {
    const std::string path = Out(name);
    std::string cmd = "ffmpeg -nostdin -v error -y ";
    if (video) cmd += "-f lavfi -i testsrc=size=160x120:rate=10:duration=1 ";
    cmd += "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 ";
    cmd += video ? "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest " : "-c:a aac ";
    EXPECT_TRUE(fftest::Run(cmd + "'" + path + "' 2>&1 && echo ok").find("ok") != std::string::npos) << name;
    return path;
  }

  std::vector<std::string> boxes_;
  win32::MessageBoxHandler previousBox_;
};

TEST_F(QueueRunTest, RecordFramesEachJobsRecordsInListOrder) {
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  EXPECT_EQ(Bytes().str("qevaline_taskslist").u32(0).b, Record(jobs.Get()));

  SmartPtr<CQVCONVStandardJob> standard = Standard(AV("a.mp4"));
  standard->GetTargetFormat()->SetFormatId(1005);
  standard->SetCompleted(CZRJobStatus::ResultFailed, 0);
  jobs->AddJob(standard);
  SmartPtr<CQVCONVDVDConversionJob> dvd = DVD(Out("disc"));
  jobs->AddJob(dvd);

  Bytes expected;
  expected.str("qevaline_taskslist").u32(jobs->GetCount()).str(kStandardId);
  Append(expected, Record(standard->GetSourceInfo().Get()));
  Append(expected, Record(standard.Get()));
  expected.str(kDVDId);
  Append(expected, Record(dvd->GetSourceInfo().Get()));
  Append(expected, Record(dvd->GetSourceDVD().Get()));
  Append(expected, Record(dvd.Get()));
  const std::vector<BYTE> bytes = Record(jobs.Get());
  EXPECT_EQ(expected.b, bytes);
  // The fuzz target's seed (fuzz/seeds/qv_tasks_file_fuzz) is this file.
  if (const char* seed = std::getenv("QV_TASKS_FILE_SEED")) std::ofstream(seed, std::ios::binary).write(
      reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  // Loaded back: the same kinds in the same order, storing the same bytes; the failed job is
  // completed again, with its result.
  SmartPtr<CQVCONVJobsCollection> copy = new CQVCONVJobsCollection;
  EXPECT_EQ("", LoadError(copy, bytes));
  ASSERT_EQ(jobs->GetCount(), copy->GetCount());
  EXPECT_TRUE(IsStandardJob(copy->GetJob(0)));
  EXPECT_FALSE(IsDVDConversionJob(copy->GetJob(0)));
  EXPECT_EQ(kStandardId, GetJobTypeIdString(copy->GetJob(0)));
  EXPECT_TRUE(IsDVDConversionJob(copy->GetJob(1)));
  EXPECT_EQ(kDVDId, GetJobTypeIdString(copy->GetJob(1)));
  EXPECT_THROW(GetStandardJob(copy->GetJob(1)), CZRNoInterfaceException);
  EXPECT_EQ(CZRJobStatus::StateCompleted, copy->GetJob(0)->GetState());
  EXPECT_EQ(CZRJobStatus::ResultFailed, copy->GetJob(0)->GetResult());
  EXPECT_EQ(1005, copy->GetJob(0)->GetTargetFormat()->GetFormatId());
  EXPECT_EQ(bytes, Record(copy.Get()));
}

TEST_F(QueueRunTest, DamagedFilesAreRefusedAndTakeOnlyTheirOwnJobsBack) {
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) jobs->AddJob(Standard(AV(name)));
  const std::vector<BYTE> good = Record(jobs.Get());
  const std::vector<BYTE> entry(good.begin() + 23, good.begin() + 23 + (good.size() - 23) / 3);

  struct Case {
    const char* label;
    std::vector<BYTE> bytes;
    const char* error;
  };
  std::vector<Case> cases;
  cases.push_back({"signature in another case", Bytes().str("Qevaline_TasksList").u32(0).b,
                   "Specified file is invalid"});
  {
    Bytes b;
    b.str("qevaline_taskslist").u32(3);
    Append(Append(b, entry), entry).str("{00000000-0000-0000-0000-000000000000}");
    Append(b, std::vector<BYTE>(entry.begin() + 1 + 38, entry.end()));
    cases.push_back({"unknown type in the third entry", b.b, "Invalid argument specified"});
  }
  for (size_t cut : {size_t(10), size_t(23), size_t(23 + 39 + 5), good.size() - 3})
    cases.push_back({"truncated", std::vector<BYTE>(good.begin(), good.begin() + cut), "archive"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SmartPtr<CQVCONVJobsCollection> fresh = new CQVCONVJobsCollection;
    EXPECT_EQ(c.error, LoadError(fresh, c.bytes));
    EXPECT_EQ(0, fresh->GetCount());
    // A list that held a task keeps it.
    SmartPtr<CQVCONVJobsCollection> held = new CQVCONVJobsCollection;
    SmartPtr<CQVCONVStandardJob> mine = Standard(AV("a.mp4"));
    held->AddJob(mine);
    EXPECT_EQ(c.error, LoadError(held, c.bytes));
    ASSERT_EQ(1, held->GetCount());
    EXPECT_EQ(static_cast<CQVCONVJob*>(mine.Get()), held->GetJob(0).Get());
  }
}

TEST_F(QueueRunTest, SaveReplacesTheFileWholeAndLeavesItAloneOnFailure) {
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  jobs->AddJob(Standard(AV("a.mp4")));
  const std::string path = Out("Qevaline.ini");
  SaveArchiveFile(path.c_str(), [&](CArchive& ar) { jobs->Serialize(ar); });
  const std::string saved = ReadAll(path);
  const std::vector<BYTE> record = Record(jobs.Get());
  EXPECT_EQ(std::string(record.begin(), record.end()), saved);
  // A record that fails halfway leaves the old file and no temporary file.
  EXPECT_THROW(SaveArchiveFile(path.c_str(),
                               [&](CArchive& ar) {
                                 jobs->Serialize(ar);
                                 throw CZRException("disk full");
                               }),
               CZRException);
  EXPECT_EQ(saved, ReadAll(path));
  // A folder that cannot take the temporary file: the error names the file; nothing changes.
  const std::string locked = Out("locked");
  mkdir(locked.c_str(), 0500);
  try {
    SaveArchiveFile((locked + "/Qevaline.ini").c_str(), [&](CArchive& ar) { jobs->Serialize(ar); });
    if (geteuid() != 0) ADD_FAILURE() << "saved into a read-only folder";
  } catch (const CZRException& e) {
    EXPECT_NE(nullptr, strstr(e.GetMessage(), "Qevaline.ini"));
  }
  SmartPtr<CQVCONVJobsCollection> copy = new CQVCONVJobsCollection;
  LoadArchiveFile(path.c_str(), [&](CArchive& ar) { copy->Serialize(ar); });
  EXPECT_EQ(1, copy->GetCount());
  EXPECT_THROW(LoadArchiveFile(Out("missing.ini").c_str(), [&](CArchive&) {}), CZRException);
}

TEST_F(QueueRunTest, ImportAddsSelectsAndNamesWhatFailed) {
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  jobs->Import(CStringArray(), -1, nullptr, FALSE);  // nothing, no message
  EXPECT_EQ(0, jobs->GetCount());
  EXPECT_TRUE(boxes_.empty());

  const std::string a = AV("a.mp4"), b = AV("b.mp4");
  jobs->Import(Strings({Out("x1.mp4"), a, Out("x2.mp4"), Out("x3.mp4"), Out("x4.mp4")}), -1, nullptr, FALSE);
  ASSERT_EQ(1, jobs->GetCount());
  EXPECT_EQ(1, jobs->GetSelectedCount());
  EXPECT_EQ(a.c_str(), jobs->GetJob(0)->GetSourceInfo()->m_strPath);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("One or more files couldn't be imported:\n- x1.mp4\n- x2.mp4\n- x3.mp4\n...\n", boxes_[0]);

  // Inserted at an index, in path order, and the only selected items.
  jobs->Import(Strings({a, b}), 0, nullptr, FALSE);
  ASSERT_EQ(3, jobs->GetCount());
  EXPECT_EQ(b.c_str(), jobs->GetJob(1)->GetSourceInfo()->m_strPath);
  CZRIntArray selected;
  jobs->GetSelectedIndexes(selected);
  ASSERT_EQ(2, selected.GetSize());
  EXPECT_EQ(0, selected[0]);
  EXPECT_EQ(1, selected[1]);
  // The imported jobs report their changes through the collection.
  struct Counter : CRefCountImpl<CZRObserverDispatcher> {
    int n = 0;
    void OnNotify(ISubject*, IMessage* m) override { n += m->GetId() == ZRMSG_JOBS_CHANGED; }
  };
  SmartPtr<Counter> counter = new Counter;
  jobs->Attach(counter);
  jobs->GetJob(1)->SetQueued(CZRJobStatus::QueuedReady);
  EXPECT_EQ(1, counter->n);
  jobs->Detach(counter);
}


// ---- killed in the middle of a queue ----

// The child: loads the tasks file of the folder, queues every task and runs the queue on the
// dispatcher, saving the tasks file at every change of a task as a program that keeps its list
// current would; it reports "start <index>" and "progress <index>" on its output.
int RunQueueChild(const std::string& folder) {
  // The parent's registry (inherited through the environment) already holds the library and the
  // filters; only the runtime's own classes are served again in this process.
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  qvruntime::Require(RegisterSystemFilters(TRUE) == S_OK, "system filters");
  for (REFCLSID clsid : {CLSID_FilterMapper2, CLSID_SystemDeviceEnum, CLSID_MediaDet}) {
    IClassFactory* factory = nullptr;
    DWORD cookie = 0;
    qvruntime::Require(DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK, "class");
    CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
  }
  const std::string file = folder + "/Qevaline.ini";
  GetJobOverwriteSettings()->SetMode(0);
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  LoadArchiveFile(file.c_str(), [&](CArchive& ar) { jobs->Serialize(ar); });
  SmartPtr<CQVCONVJobsDispatcher> dispatcher = new CQVCONVJobsDispatcher;
  dispatcher->SetHost(jobs);
  // One reporter per task, knowing its index.
  struct Reporter : CRefCountImpl<CZRObserverDispatcher> {
    CQVCONVJobsCollection* jobs;
    std::string file;
    int index;
    void OnNotify(ISubject*, IMessage* m) override {
      if (m->GetId() == CQVCONVJob::JobStateChanging && static_cast<CZRGeneralMessage*>(m)->Param2 == 2)
        std::printf("start %d\n", index);
      if (m->GetId() == CQVCONVJob::JobProgress) std::printf("progress %d\n", index);
      std::fflush(stdout);
      if (m->GetId() == CQVCONVJob::JobChanged)
        SaveArchiveFile(file.c_str(), [&](CArchive& ar) { jobs->Serialize(ar); });
    }
  };
  std::vector<SmartPtr<Reporter>> reporters;
  for (int i = 0; i < jobs->GetCount(); ++i) {
    SmartPtr<Reporter> reporter = new Reporter;
    reporter->jobs = jobs;
    reporter->file = file;
    reporter->index = i;
    jobs->GetJob(i)->Attach(reporter);
    reporters.push_back(reporter);
  }
  jobs->QueueAll();
  for (int spins = 0; spins < 100000 && !jobs->IsIdle(); ++spins) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    enginetest::Pump();
  }
  std::printf("done\n");
  std::fflush(stdout);
  return 0;
}

int RunQueueChildReporting(const std::string& folder) {
  try {
    return RunQueueChild(folder);
  } catch (const CZRException& e) {
    std::printf("error %s\n", e.GetMessage());
  }
  return 1;
}

// The child runs once every static message number of the program has been drawn, before any
// test.
class QueueChildEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* folder = std::getenv("QV_TASKS_KILL_CHILD")) {
      const int code = RunQueueChildReporting(folder);
      std::fflush(stdout);
      _exit(code);
    }
  }
};
[[maybe_unused]] ::testing::Environment* const g_queueChild =
    ::testing::AddGlobalTestEnvironment(new QueueChildEnvironment);

TEST_F(QueueRunTest, AQueueKilledMidConversionLeavesEveryTaskAndNoHalfTarget) {
  const std::string folder = Out("killed");
  mkdir(folder.c_str(), 0700);
  const std::string out = folder + "/out";
  mkdir(out.c_str(), 0700);
  std::vector<std::string> sources;
  SmartPtr<CQVCONVJobsCollection> jobs = new CQVCONVJobsCollection;
  for (int i = 0; i < 3; ++i) {
    const std::string src = folder + "/src" + std::to_string(i) + ".mp4";
    ASSERT_TRUE(fftest::MakeClip(src, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest", true,
                                 true, 2.0));
    sources.push_back(ReadAll(src));
    SmartPtr<CQVCONVStandardJob> job = Standard(src);
    job->GetTargetFormat()->SetFormatId(1005);
    job->SetTargetFolder(out.c_str());
    jobs->AddJob(job);
  }
  const std::string file = folder + "/Qevaline.ini";
  SaveArchiveFile(file.c_str(), [&](CArchive& ar) { jobs->Serialize(ar); });

  {
    zrtest::ChildProcess child("QV_TASKS_KILL_CHILD", folder);
    // The second task is converting: kill the child there.
    bool secondConverting = false;
    for (std::string line = child.Line(); !line.empty(); line = child.Line()) {
      if (line == "progress 1") {
        secondConverting = true;
        break;
      }
    }
    ASSERT_TRUE(secondConverting);
    kill(child.pid(), SIGKILL);
    EXPECT_EQ(-1, child.Wait());
  }

  SmartPtr<CQVCONVJobsCollection> loaded = new CQVCONVJobsCollection;
  LoadArchiveFile(file.c_str(), [&](CArchive& ar) { loaded->Serialize(ar); });
  ASSERT_EQ(3, loaded->GetCount());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sources[i], ReadAll(folder + "/src" + std::to_string(i) + ".mp4"));
    SmartPtr<CQVCONVStandardJob> job = GetStandardJob(loaded->GetJob(i));
    const std::string target(job->GetTargetInfo()->GetTargetPath());
    // Under its final name a target is whole (ffprobe reads its full length) or absent.
    if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      std::map<std::string, std::string> p = enginetest::Probe(target);
      EXPECT_NEAR(2.0, atof(p["format.duration"].c_str()), 0.3) << target;
    } else {
      EXPECT_NE(0, i) << "the first task had finished";
    }
  }
  EXPECT_TRUE(loaded->GetJob(0)->IsSucceeded());
}

// ---- the queue ----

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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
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
    // The library's threads convert in real time; the job's own ticks follow on the manual
    // clock, slowly enough that its no-response watchdog never takes a busy machine for a hang.
    clock.Advance(100);
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
