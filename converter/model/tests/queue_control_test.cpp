// The queue's control without conversions: the jobs collection's queries and whole-queue
// commands, the dispatcher on its one-second timer, the scheduler's window and weekdays, the
// shut-down agent, the job events listener and the upload to iTunes against an automation server
// of the test. Jobs here follow a script; the queue test converts real files.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/notification_wnd.h"
#include "engine/notification_target_wnd.h"
#include "model/job_events_listener.h"
#include "model/jobs_collection.h"
#include "model/jobs_dispatcher.h"
#include "model/jobs_scheduler.h"
#include "model/overwrite_settings.h"
#include "model/source_info.h"
#include "model/shutdown_agent.h"
#include "model/tests/record_bytes.h"
#include "model/upload_itunes_job.h"
#include "win32/keyboard.h"
#include "win32/security.h"
#include "win32/sync.h"
#include "win32/system.h"
#include "zr_test.h"
#include "message_pump.h"

namespace {

// Arrays from lists (the array classes cannot be copied).
struct Ints : CZRIntArray {
  // Takes a brace list so that a test can pass an index list as a temporary, as in Ints({0, 1}).
  Ints(std::initializer_list<int> values) {
    for (int v : values) Add(v);
  }
};

struct Strings : CStringArray {
  Strings(std::initializer_list<std::string> values) {
    for (const std::string& v : values) Add(v.c_str());
  }
};

// A job whose commands follow the script of the test.
class ScriptedJob : public CQVCONVJob {
 public:
  // The log is borrowed and may be null, in which case the commands leave no trace. A log that is
  // given has to outlive the job's last command.
  explicit ScriptedJob(std::vector<std::string>* log = nullptr, const char* name = "") : log_(log), name_(name) {}

  // The test changes this answer through the ready field. While it is FALSE the dispatcher passes
  // the job over without calling Start, so the log holds no start entry for it.
  BOOL CheckReady() override { return ready; }
  // The call is noted before the throw, so a failed start still appears in the log. The throw
  // comes before SetWorking, so the job keeps the state it had, queued in the dispatcher test.
  void Start() override {
    Note("start");
    if (throwOnStart) throw CZRException("start failed");
    SetWorking(WorkingRunning);
  }
  // Only a working job changes here; any other state just gets a log entry. The change from queued
  // to held that PauseAll is expected to make therefore does not come from this method.
  void Pause() override {
    Note("pause");
    if (GetState() == StateWorking) SetWorking(WorkingPaused);
  }
  // A job that is not active keeps its state and its earlier result, so stopping a succeeded job
  // does not turn it into a stopped one.
  void Stop() override {
    Note("stop");
    if (IsActive()) SetCompleted(ResultStopped, DetailNone);
  }
  void Fail(LPCSTR) override {}
  CString GetErrorText() override { return ""; }
  BOOL HasConverter() override { return FALSE; }
  SmartPtr<CQVCONVSourceInfo> GetSourceInfo() override { return source; }
  SmartPtr<CQVCONVTargetFormat> GetTargetFormat() override { return nullptr; }
  // A job with a source answers as a DVD job of that folder.
  bool QueryJobType(REFGUID typeId, void** job) override {
    // The source decides the answer: a job without one is not a DVD job, whatever type is asked
    // for. On false the out pointer is left untouched, so the caller may read it only after true.
    if (source.IsNull() || !IsEqualGUID(typeId, IID_CQVCONVDVDConversionJob)) return false;
    // The returned pointer carries its own reference, which the caller has to release.
    AddRef();
    *job = static_cast<CQVCONVJob*>(this);
    return true;
  }
  GUID GetJobTypeId() override { return GUID_NULL; }
  void OnJobEvent(ISubject*, IMessage*) override {}

  void Note(const char* what) {
    if (log_) log_->push_back(name_ + ":" + what);
  }

  BOOL ready = TRUE;
  bool throwOnStart = false;
  SmartPtr<CQVCONVSourceInfo> source;

 private:
  // Not owned; it points to the log of the test or fixture that made the job.
  std::vector<std::string>* log_;
  std::string name_;
};

// A job in a given state: 'i' idle, 'q' queued, 'h' queued and held, 'r' running, 'p' paused,
// 's' succeeded, 'x' stopped, 'f' failed.
SmartPtr<ScriptedJob> MakeJob(char state, std::vector<std::string>* log = nullptr, const char* name = "") {
  // A letter without a case, 'i' among them, leaves the job as it was constructed, which is idle.
  SmartPtr<ScriptedJob> job = new ScriptedJob(log, name);
  switch (state) {
    case 'q': job->SetQueued(CZRJobStatus::QueuedReady); break;
    case 'h': job->SetQueued(CZRJobStatus::QueuedHeld); break;
    case 'r': job->SetWorking(CZRJobStatus::WorkingRunning); break;
    case 'p': job->SetWorking(CZRJobStatus::WorkingPaused); break;
    case 's': job->SetCompleted(CZRJobStatus::ResultSucceeded, 0); break;
    case 'x': job->SetCompleted(CZRJobStatus::ResultStopped, 0); break;
    case 'f': job->SetCompleted(CZRJobStatus::ResultFailed, 0); break;
  }
  return job;
}

// One letter per job, as MakeJob takes them.
std::string States(CQVCONVJobsCollection* jobs) {
  // The letters stand in collection order, so a whole queue compares with one short string: a
  // succeeded, a ready and a running job read "sqr".
  std::string s;
  for (int i = 0; i < jobs->GetCount(); ++i) {
    SmartPtr<CQVCONVJob> job = jobs->GetJob(i);
    switch (job->GetState()) {
      case CZRJobStatus::StateIdle: s += 'i'; break;
      // Any queued state other than zero reads as held, so this relies on QueuedReady being zero.
      case CZRJobStatus::StateQueued: s += job->GetQueuedState() ? 'h' : 'q'; break;
      case CZRJobStatus::StateWorking: s += job->GetWorkingState() == CZRJobStatus::WorkingPaused ? 'p' : 'r'; break;
      // Every remaining state is taken as completed, and the result is used as an index into the
      // letters: 0 gives 's', 1 gives 'x', 2 gives 'f'. The order of the string has to follow the
      // values of the result constants.
      default: s += "sxf"[job->GetResult()]; break;
    }
  }
  return s;
}

// Keeps the id of every message it receives in order of arrival. Clearing ids between steps limits
// a later Count to the messages of one command.
class MessageCounter : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* message) override { ids.push_back(message->GetId()); }
  int Count(int id) const {
    int n = 0;
    // The comparison yields 0 or 1, so the sum is the number of matches.
    for (int i : ids) n += i == id;
    return n;
  }
  std::vector<int> ids;
};

// Gives each test an empty collection with a dispatcher on it and a clock that moves only when the
// test moves it. Nothing is started between ticks, so a test can look at the states before and
// after a chosen second.
class QueueControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jobs_ = new CQVCONVJobsCollection;
    dispatcher_ = new CQVCONVJobsDispatcher;
    dispatcher_->SetHost(jobs_);
    zrtest::PumpMessages();
  }
  // The dispatcher lets go of its host before either object is released, so that it does not hold
  // on to a collection that is going away. The final pump delivers messages still waiting, so they
  // do not reach the next test.
  void TearDown() override {
    dispatcher_->SetHost(nullptr);
    dispatcher_.Reset();
    jobs_.Reset();
    zrtest::PumpMessages();
  }

  // The returned pointer is a second reference beside the collection's, so a test can go on
  // changing the job's state or readiness after adding it.
  SmartPtr<ScriptedJob> Add(char state, const char* name = "") {
    SmartPtr<ScriptedJob> job = MakeJob(state, &log_, name);
    jobs_->AddJob(job);
    return job;
  }
  // Names the jobs by position, starting at "a". With "qq" the second job is "b", and its start is
  // logged as "b:start".
  void Fill(const char* states) {
    for (const char* p = states; *p; ++p) Add(*p, std::string(1, char('a' + (p - states))).c_str());
  }
  // One second of the dispatcher's timer.
  void Tick() {
    // Moving the clock only makes the timer due; the pump then delivers its message. Without the
    // pump the dispatcher would not run.
    clock_.Advance(1000);
    zrtest::PumpMessages();
  }

  // Declared first, so it is constructed before the collection and the dispatcher and destroyed
  // after them; the dispatcher's timer lives entirely under the manual clock.
  zrtest::ManualClockScope clock_;
  SmartPtr<CQVCONVJobsCollection> jobs_;
  SmartPtr<CQVCONVJobsDispatcher> dispatcher_;
  std::vector<std::string> log_;
};

// ---- the collection's queries ----

TEST_F(QueueControlTest, QueriesFollowTheJobStates) {
  // Each row gives the queue and the expected answers in the order of the checks below. In "hq"
  // the held job makes the queue startable and paused, while the ready one makes it running. In
  // "isxf" three jobs are completed, one succeeded and two not. An empty queue counts as idle and
  // as all active, and a working index of -1 means that no job is working.
  struct Case {
    const char* states;
    int startable, runningUnpaused, paused, converting, idle, allActive, working, completed, succeeded, unsuccessful;
  } const cases[] = {
      {"", 0, 0, 0, 0, 1, 1, -1, 0, 0, 0},
      {"p", 1, 0, 1, 1, 0, 1, 0, 0, 0, 0},
      {"r", 0, 1, 0, 1, 0, 1, 0, 0, 0, 0},
      {"qq", 0, 1, 0, 1, 0, 1, -1, 0, 0, 0},
      {"hq", 1, 1, 1, 1, 0, 1, -1, 0, 0, 0},
      {"isxf", 1, 0, 0, 0, 1, 0, -1, 3, 1, 2},
      {"sqr", 1, 1, 0, 1, 0, 0, 2, 1, 1, 0},
  };
  for (const Case& c : cases) {
    jobs_->RemoveAll();
    Fill(c.states);
    SCOPED_TRACE(c.states);
    EXPECT_EQ(c.startable, jobs_->HasStartableJob());
    EXPECT_EQ(c.runningUnpaused, jobs_->HasRunningUnpausedJob());
    EXPECT_EQ(c.paused, jobs_->HasPausedJob());
    EXPECT_EQ(c.converting, jobs_->IsConverting());
    // Compared with the same column as IsConverting: a queued, held or paused job is enough for
    // both, not only a running one.
    EXPECT_EQ(c.converting, jobs_->HasActiveJob());
    EXPECT_EQ(c.idle, jobs_->IsIdle());
    EXPECT_EQ(c.allActive, jobs_->AreAllJobsActive());
    EXPECT_EQ(c.working, jobs_->GetWorkingJobIndex());
    EXPECT_EQ(c.completed, jobs_->GetCompletedCount());
    EXPECT_EQ(c.succeeded, jobs_->GetSucceededCount());
    EXPECT_EQ(c.unsuccessful, jobs_->GetUnsuccessfulCount());
  }
  jobs_->RemoveAll();
  Fill("isq");
  // With no job working, the current job is the queued one at index 2, not the first in the list.
  EXPECT_EQ(jobs_->GetJob(2).Get(), jobs_->GetCurrentJob().Get());
  // Index 1 is the succeeded job. The next check replaces it with the queued job at index 2, so
  // the answer must depend on the given indexes and not on the whole queue.
  EXPECT_EQ(1, jobs_->HasSucceededJobAmong(Ints({0, 1})));
  EXPECT_EQ(0, jobs_->HasSucceededJobAmong(Ints({0, 2})));
  // The queue has three jobs, so 3 is the first index past the end.
  EXPECT_THROW(jobs_->GetJob(3), CZRException);
}

// ---- whole-queue commands, per state ----

TEST_F(QueueControlTest, WholeQueueCommandsChangeEachStateAsTheQueueExpects) {
  // Each letter in before turns into the letter at the same place in after. For "pause", q becomes
  // h and r becomes p, while idle, held, paused and stopped jobs stay as they are. "queue" takes
  // idle and completed jobs but leaves a held one held. dispatcherOn is the switch expected after
  // the command.
  struct Case {
    const char* command;
    const char* before;
    const char* after;
    int dispatcherOn;
  } const cases[] = {
      {"queue", "isxfqhrp", "qqqqqhrp", 1},
      {"pause", "iqhrpx", "ihhppx", 0},
      {"resume", "iqhrpx", "iqqrrx", 1},
      {"stop", "iqhrpsf", "ixxxxsf", 1},
      {"reset", "iqrsxf", "iqriii", 1},
  };
  SmartPtr<MessageCounter> counter = new MessageCounter;
  jobs_->Attach(counter);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.before);
    jobs_->RemoveAll();
    Fill(c.before);
    dispatcher_->SetEnabled(1);
    // Cleared after the queue is filled, so that only messages caused by the command are counted.
    counter->ids.clear();
    const std::string command = c.command;
    if (command == "queue") jobs_->QueueAll();
    if (command == "pause") jobs_->PauseAll();
    if (command == "resume") {
      // Switched off first, so that finding it on afterwards proves that ResumeAll did it.
      dispatcher_->SetEnabled(0);
      jobs_->ResumeAll();
    }
    if (command == "stop") jobs_->StopAll();
    if (command == "reset") jobs_->ResetFinishedJobs();
    EXPECT_EQ(c.after, States(jobs_));
    EXPECT_EQ(c.dispatcherOn, dispatcher_->IsEnabled());
    // Two jobs change state in this case, yet the collection's observers get a single message for
    // the whole command.
    if (command == "pause") EXPECT_EQ(1, counter->Count(ZRMSG_JOBS_CHANGED));
  }
  jobs_->Detach(counter);
}

TEST_F(QueueControlTest, QueueAllClearsTheRememberedOverwriteAnswer) {
  // QueueAll works on this same settings object, which is why its effect can be read back through
  // the pointer held here.
  SmartPtr<CQVCONVJobOverwriteSettings> settings = GetJobOverwriteSettings();
  settings->SetMode(3);  // Abort
  zrtest::TempDir dir;
  // The target has to exist for the overwrite question to arise. CheckTarget then answers 0 and
  // the abort is remembered.
  CFile(dir.file("t.mp4").c_str(), CFile::modeCreate | CFile::modeWrite).Close();
  CString path = dir.file("t.mp4").c_str();
  EXPECT_EQ(0, settings->CheckTarget(path));
  EXPECT_TRUE(settings->IsAborted());
  Fill("i");
  jobs_->QueueAll();
  EXPECT_FALSE(settings->IsAborted());
  // Takes the settings out of mode 3 again, since the object is shared with code outside this
  // test.
  settings->SetMode(4);
}

TEST_F(QueueControlTest, StopAllHoldsTheJobsMessagesUntilEveryJobIsStopped) {
  Fill("qq");
  std::vector<std::string> seen;
  // Takes a picture of the whole queue each time a job reports a change, which shows when the
  // messages are delivered and not only that they are.
  struct Watcher : CRefCountImpl<CZRObserverDispatcher> {
    CQVCONVJobsCollection* jobs;
    std::vector<std::string>* seen;
    void OnNotify(ISubject*, IMessage* m) override {
      // If the first job's message went out straight away, the picture would read "xq", as the
      // second job would still be queued.
      if (m->GetId() == CQVCONVJob::JobChanged) seen->push_back(States(jobs));
    }
  };
  SmartPtr<Watcher> watcher = new Watcher;
  watcher->jobs = jobs_;
  watcher->seen = &seen;
  jobs_->AttachObserverToJobs(watcher);
  jobs_->StopAll();
  // The watcher holds plain pointers to the collection and to a local vector, so it is detached
  // before the test returns.
  jobs_->DetachObserverFromJobs(watcher);
  // Both changes arrive after both jobs stopped.
  EXPECT_EQ((std::vector<std::string>{"xx", "xx"}), seen);
}

TEST_F(QueueControlTest, VanishedDiscsTakeTheirJobsButNeverAWorkingOne) {
  zrtest::TempDir dir;
  // Makes a job that answers as a DVD job: the source gives it that type, and the folder created
  // here stands for the disc. Removing the folder later plays the disc's removal.
  auto disc = [&](const char* name, char state) {
    SmartPtr<ScriptedJob> job = Add(state, name);
    job->source = new CQVCONVSourceInfo;
    job->source->m_strPath = dir.file(name).c_str();
    CreateDirectoryA(dir.file(name).c_str(), nullptr);
    return job;
  };
  disc("a", 'i');
  Add('q', "b");  // not a DVD job
  SmartPtr<ScriptedJob> working = disc("c", 'r');
  disc("d", 'q');
  disc("e", 's');
  // All the folders still exist, so the first call must take nothing away.
  jobs_->RemoveVanishedDVDJobs();
  EXPECT_EQ(5, jobs_->GetCount());
  for (const char* name : {"a", "c", "d"}) RemoveDirectoryA(dir.file(name).c_str());
  jobs_->RemoveVanishedDVDJobs();
  // The idle a and the queued d are gone with their folders. Left are b, which has no disc, the
  // running c, although its folder is gone too, and e, whose folder still exists.
  EXPECT_EQ("qrs", States(jobs_));
  EXPECT_EQ(static_cast<CQVCONVJob*>(working.Get()), jobs_->GetJob(1).Get());
  // Once it has finished it goes too.
  working->SetCompleted(CZRJobStatus::ResultFailed, 0);
  jobs_->RemoveVanishedDVDJobs();
  EXPECT_EQ("qs", States(jobs_));
}

// ---- the dispatcher ----

TEST_F(QueueControlTest, DispatcherStartsOneQueuedJobAtATimeOnItsTick) {
  SmartPtr<ScriptedJob> a = Add('q', "a");
  SmartPtr<ScriptedJob> b = Add('q', "b");
  // One millisecond short of the interval: queuing a job does not start it, only the tick does.
  clock_.Advance(999);
  zrtest::PumpMessages();
  EXPECT_EQ("qq", States(jobs_));
  Tick();
  EXPECT_EQ("rq", States(jobs_));
  Tick();
  EXPECT_EQ("rq", States(jobs_));
  a->SetWorking(CZRJobStatus::WorkingPaused);  // a paused job still counts
  Tick();
  EXPECT_EQ("pq", States(jobs_));
  a->SetCompleted(CZRJobStatus::ResultSucceeded, 0);
  // The end of a job does not itself start the next one; b stays queued until the following tick.
  EXPECT_EQ("sq", States(jobs_));
  Tick();
  EXPECT_EQ("sr", States(jobs_));
  EXPECT_EQ((std::vector<std::string>{"a:start", "b:start"}), log_);
}

TEST_F(QueueControlTest, DispatcherPassesOverJobsThatAreNotReadyOrFailToStart) {
  SmartPtr<ScriptedJob> a = Add('q', "a");
  SmartPtr<ScriptedJob> b = Add('q', "b");
  SmartPtr<ScriptedJob> c = Add('q', "c");
  a->ready = FALSE;
  b->throwOnStart = true;
  Tick();
  // One tick goes past both a and b and still starts c. The job whose start threw stays queued
  // instead of being marked as failed.
  EXPECT_EQ("qqr", States(jobs_));
  // No "a:start" here: readiness is asked before Start is called.
  EXPECT_EQ((std::vector<std::string>{"b:start", "c:start"}), log_);
  c->SetCompleted(CZRJobStatus::ResultSucceeded, 0);
  a->ready = TRUE;
  Tick();
  // The next tick looks from the front again, so a, which is now ready, starts before b. With a
  // running, b is not tried.
  EXPECT_EQ("rqs", States(jobs_));
}

TEST_F(QueueControlTest, DispatcherSwitchedOffStartsNothingUntilSwitchedOn) {
  Fill("q");
  dispatcher_->SetEnabled(0);
  Tick();
  Tick();
  EXPECT_EQ("q", States(jobs_));
  // ResumeAll also switches the dispatcher on, so no SetEnabled call is needed before the next
  // tick.
  jobs_->ResumeAll();
  Tick();
  EXPECT_EQ("r", States(jobs_));
  EXPECT_EQ(1, dispatcher_->GetRunningCount());
}

TEST_F(QueueControlTest, DispatcherWithoutHostReportsTheModelText) {
  SmartPtr<CQVCONVJobsDispatcher> lone = new CQVCONVJobsDispatcher;
  EXPECT_FALSE(lone->HasHost());
  try {
    lone->GetHost();
    // Reached only if GetHost returns instead of throwing.
    FAIL();
  } catch (const CZRException& e) {
    EXPECT_STREQ("Internal Error (model not available)", e.GetMessage());
  }
  // The timer comes with the host, so a dispatcher without one has none.
  EXPECT_EQ(nullptr, lone->GetTimer());
  // SetHost in SetUp linked both ways: the collection knows its dispatcher too.
  EXPECT_EQ(dispatcher_.Get(), jobs_->GetDispatcher());
}

// ---- the scheduler ----

class TestController : public CRefCountImpl<IQVCONVConversionHost> {
 public:
  CQVCONVJobsCollection* GetJobsCollection() override { return jobs; }
  // Queues the tasks as well as counting the start, so the test can see the start in the job
  // states.
  void StartConversion() override {
    ++starts;
    jobs->QueueAll();
  }
  // Borrowed, and has to be set before a start can happen, since StartConversion uses it
  // unchecked.
  CQVCONVJobsCollection* jobs = nullptr;
  int starts = 0;
};

TEST_F(QueueControlTest, SchedulerStartsOnceInsideItsWindowOnEnabledDays) {
  // The clock starts at Thursday 2026-01-01 00:00:00 (UTC, offset 0).
  dispatcher_->SetHost(nullptr);  // the tasks stay queued: only the start is looked at
  SmartPtr<TestController> ctrl = new TestController;
  ctrl->jobs = jobs_;
  SmartPtr<MessageCounter> counter = new MessageCounter;
  // The counter sits on the host, not on the scheduler, so the scheduler's change messages must
  // pass through the host to be counted.
  ctrl->Attach(counter);
  SmartPtr<CQVCONVJobsScheduler> scheduler = new CQVCONVJobsScheduler;
  EXPECT_EQ(CTime::GetCurrentTime(), scheduler->GetStartTime());
  EXPECT_STREQ("Not Scheduled", scheduler->GetScheduleText());
  EXPECT_THROW(scheduler->SetEnabled(1), CZRException);  // no host
  scheduler->SetHost(ctrl);
  // 3 * 60 + 42 is 222 seconds past midnight. The scheduler drops the seconds, so the start
  // becomes 00:03:00 and the window ends one minute later.
  scheduler->SetStartTime(CTime(CTime::GetCurrentTime().GetTime() + 3 * 60 + 42));  // 00:03:42
  EXPECT_EQ(CTime(2026, 1, 1, 0, 3, 0), scheduler->GetStartTime());
  EXPECT_EQ(CTime(2026, 1, 1, 0, 4, 0), scheduler->GetWindowEnd());
  scheduler->SetEnabled(1);
  scheduler->SetEnabled(TRUE + 1);  // the same truth: no message
  EXPECT_EQ(1, counter->Count(ZRMSG_SCHEDULER_CHANGED));
  EXPECT_EQ(CString("at ") + scheduler->GetStartTime().Format("%#c"), scheduler->GetScheduleText());

  // An empty list never starts; then one idle task.
  scheduler->OnTimer();
  Fill("i");
  // The slow ticks of the shared window until the start: the first inside the window starts.
  SmartPtr<CZRNotificationTargetWnd> wnd = CZRNotificationTargetWnd::GetShared();
  // 35 ticks of 5 seconds are 175 seconds, which stops one tick before the window opens.
  for (int t = 0; t < 35; ++t) {  // to 00:02:55
    clock_.Advance(5000);
    zrtest::PumpMessages();
  }
  EXPECT_EQ(0, ctrl->starts);
  EXPECT_STREQ("in less than a minute...", scheduler->GetScheduleText());
  // This tick falls on 00:03:00 exactly, so the start of the window belongs to it.
  clock_.Advance(5000);
  zrtest::PumpMessages();
  EXPECT_EQ(1, ctrl->starts);
  EXPECT_EQ("q", States(jobs_));
  EXPECT_EQ(1, scheduler->IsStarted());
  // 21 ticks add 105 seconds. Those still inside the window must not start a second time, and
  // those after it clear the started flag.
  for (int t = 0; t < 21; ++t) {  // to 00:04:45, past the window
    clock_.Advance(5000);
    zrtest::PumpMessages();
  }
  EXPECT_EQ(1, ctrl->starts);
  EXPECT_EQ(0, scheduler->IsStarted());

  // Today's weekday off: nothing starts in a new window.
  jobs_->GetJob(0)->SetIdle();
  // It is 00:04:45, so the window becomes 00:04 to 00:05 and the present moment already lies in
  // it.
  scheduler->SetStartTime(CTime::GetCurrentTime());
  // Weekdays count from 0 for Sunday, which makes Thursday 4.
  scheduler->SetWeekdayEnabled(4, 0);  // Thursday
  EXPECT_EQ(0, scheduler->IsTodayEnabled());
  scheduler->OnTimer();
  EXPECT_EQ(1, ctrl->starts);
  // Back on, but the queue is already converting: the start is taken, nothing new happens.
  scheduler->SetWeekdayEnabled(4, 1);
  jobs_->QueueAll();
  scheduler->OnTimer();
  EXPECT_EQ(1, scheduler->IsStarted());
  EXPECT_EQ(1, ctrl->starts);

  scheduler->SetEnabled(0);
  scheduler->SetHost(nullptr);
  ctrl->Detach(counter);
  // The test's own reference goes first, then the scheduler, and the shared window is released
  // last, when neither needs its ticks.
  wnd.Reset();
  scheduler.Reset();
  CZRNotificationTargetWnd::ReleaseShared();
}

TEST_F(QueueControlTest, SchedulerRecordIsItsFlagTimesAndCountedWeekdays) {
  SmartPtr<CQVCONVJobsScheduler> scheduler = new CQVCONVJobsScheduler;
  scheduler->SetStartTime(CTime(2026, 1, 2, 10, 30, 15));
  scheduler->SetWeekdayEnabled(0, 0);
  const std::vector<BYTE> bytes = modeltest::Store([&](CArchive& ar) { scheduler->Serialize(ar); });
  // The 15 seconds set above do not reach the record, as the start time is kept in whole minutes.
  const LONGLONG start = CTime(2026, 1, 2, 10, 30, 0).GetTime();
  modeltest::Bytes expected;
  // The record is a 4-byte flag, two 8-byte times, a 2-byte count of weekdays and then 4 bytes per
  // day: 4 + 8 + 8 + 2 + 28 = 50 bytes. The day switched off comes first as 0, the other six
  // follow as 1.
  expected.u32(0).u64(start).u64(start + 60).u16(7).u32(0);
  for (int d = 1; d < 7; ++d) expected.u32(1);
  EXPECT_EQ(expected.b, bytes);
  SmartPtr<CQVCONVJobsScheduler> copy = new CQVCONVJobsScheduler;
  modeltest::Load(bytes, [&](CArchive& ar) { copy->Serialize(ar); });
  EXPECT_EQ(scheduler->GetStartTime(), copy->GetStartTime());
  EXPECT_EQ(scheduler->GetWindowEnd(), copy->GetWindowEnd());
  EXPECT_EQ(0, copy->IsWeekdayEnabled(0));
  EXPECT_EQ(1, copy->IsWeekdayEnabled(6));
  // A truncated record leaves the scheduler as it was.
  std::vector<BYTE> cut(bytes.begin(), bytes.begin() + 20);
  // The cut keeps 20 bytes, the flag and both times, so reading breaks off at the weekday count.
  try {
    modeltest::Load(cut, [&](CArchive& ar) { copy->Serialize(ar); });
    ADD_FAILURE() << "a truncated record loaded";
  } catch (CException* e) {
    // MFC exceptions are thrown by pointer, and the handler that ends one has to delete it.
    e->Delete();
  }
  EXPECT_EQ(0, copy->IsWeekdayEnabled(0));
}

// ---- the shut-down agent ----

std::vector<UINT> g_shutdownRequests;
BOOL g_shutdownAnswer = TRUE;
// Takes the place of the system call, so no machine is turned off. The error is set only on
// refusal, because the agent's message is expected to explain that very error.
BOOL RecordShutdown(UINT flags, DWORD) {
  g_shutdownRequests.push_back(flags);
  if (!g_shutdownAnswer) SetLastError(ERROR_ACCESS_DENIED);
  return g_shutdownAnswer;
}

// Logs the agent's questions in order and answers from its fields, so a test can break the chain
// at any step and see that the later ones are not asked.
class TestShutdownClient : public IQVCONVShutdownClient {
 public:
  int IsReadyForShutdown() override {
    calls.push_back("ready");
    return ready;
  }
  int ConfirmShutdown() override {
    calls.push_back("confirm");
    return confirm;
  }
  int SaveBeforeShutdown() override {
    calls.push_back("save");
    // Nothing may have been asked of the machine before the tasks are saved.
    savedBeforeRequest = g_shutdownRequests.empty();
    return save;
  }
  int ready = 1, confirm = 1, save = 1;
  bool savedBeforeRequest = false;
  std::vector<std::string> calls;
};

TEST_F(QueueControlTest, ShutdownAgentTurnsOffOnlyWhenArmedReadyConfirmedAndSaved) {
  // The handler is process-wide, so the earlier one is kept and put back at the end.
  win32::ShutdownHandler previous = win32::SetShutdownHandler(&RecordShutdown);
  win32::ResetTokenPrivileges();
  g_shutdownRequests.clear();
  SmartPtr<CQVCONVShutdownAgent> agent = GetShutdownAgent();
  EXPECT_EQ(agent.Get(), GetShutdownAgent().Get());
  TestShutdownClient client;
  agent->SetClient(&client);
  // Sends the slow tick straight to the shared window's observers, so the test need not move the
  // clock by five seconds.
  auto slowTick = [&] {
    CZRMessage tick(ZRMSG_TICK_5000MS);
    CZRNotificationTargetWnd::GetShared()->Broadcast(&tick);
  };

  // Enabled but never armed: nothing.
  agent->SetEnabled(1);
  slowTick();
  EXPECT_TRUE(client.calls.empty());
  // Armed while the queue runs: waits, staying armed.
  agent->SetArmed();
  client.ready = 0;
  slowTick();
  EXPECT_EQ(1, agent->IsArmed());
  // Aborted count-down: disarmed, no shut-down now or at later ticks.
  client.ready = 1;
  client.confirm = 0;
  slowTick();
  slowTick();
  // Three ticks gave these calls: the first found the queue busy, the second asked and was
  // refused, and the third asked nothing because the refusal had disarmed the agent.
  EXPECT_EQ((std::vector<std::string>{"ready", "ready", "confirm"}), client.calls);
  EXPECT_EQ(0, agent->IsArmed());
  EXPECT_TRUE(g_shutdownRequests.empty());
  // Saving fails: the machine stays on.
  client.calls.clear();
  client.confirm = 1;
  client.save = 0;
  agent->SetArmed();
  slowTick();
  EXPECT_EQ((std::vector<std::string>{"ready", "confirm", "save"}), client.calls);
  EXPECT_TRUE(g_shutdownRequests.empty());
  // Confirmed and saved: one plain shut-down request, after the save.
  client.save = 1;
  agent->SetArmed();
  slowTick();
  EXPECT_TRUE(client.savedBeforeRequest);
  // The vector still holds requests from the start of the test, so one entry also proves that none
  // of the earlier rounds asked for a shut-down.
  EXPECT_EQ((std::vector<UINT>{EWX_SHUTDOWN}), g_shutdownRequests);
  // The power service refuses: the user is told why, and the program goes on.
  std::vector<std::string> boxes;
  win32::MessageBoxHandler previousBoxes =
      win32::SetMessageBoxHandler([&](HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
      });
  g_shutdownAnswer = FALSE;
  agent->SetArmed();
  slowTick();
  g_shutdownAnswer = TRUE;
  win32::SetMessageBoxHandler(previousBoxes);
  EXPECT_EQ((std::vector<UINT>{EWX_SHUTDOWN, EWX_SHUTDOWN}), g_shutdownRequests);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("could not be turned off"), std::string::npos) << boxes[0];
  char reason[256] = {};
  // The expected reason is fetched from the system instead of being written out, so the check
  // holds in any display language. The line breaks that Windows appends are cut off before the
  // search.
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, reason, sizeof reason, nullptr);
  std::string why = reason;
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
  EXPECT_NE(boxes[0].find(why), std::string::npos) << boxes[0];
  // Switched off and on again while idle: not armed.
  agent->SetArmed();
  agent->SetEnabled(0);
  agent->SetEnabled(1);
  EXPECT_EQ(0, agent->IsArmed());

  // The client is a local object, so the agent must forget it before the test returns.
  agent->SetClient(nullptr);
  agent.Reset();
  ReleaseShutdownAgent();
  CZRNotificationTargetWnd::ReleaseShared();
  win32::SetShutdownHandler(previous);
  win32::ResetTokenPrivileges();
}

// ---- the job events listener ----

TEST_F(QueueControlTest, EventsListenerForwardsEverythingToItsClientOnly) {
  struct Client : IQVCONVJobEventsListenerClient {
    void OnJobEvent(ISubject* subject, IMessage* message) override { seen.emplace_back(subject, message->GetId()); }
    std::vector<std::pair<ISubject*, int>> seen;
  } client;
  SmartPtr<CRefCountImpl<ISubjectImpl>> option = new CRefCountImpl<ISubjectImpl>;
  {
    // The listener is a plain local, not counted by references, so it has to be detached before
    // this block ends.
    CQVCONVJobEventsListener listener;
    option->Attach(&listener);
    CZRMessage first(NextMessageId());
    option->Notify(nullptr, &first);  // no client yet: swallowed
    listener.SetClient(&client);
    CZRMessage second(NextMessageId());
    option->Notify(nullptr, &second);
    CZRMessage third(NextMessageId());
    CZRHookableSubjectLink::GetInstance()->Notify(nullptr, &third);  // reaches nobody
    // Three messages were sent and one arrived: the first came before the client was set, and the
    // third came from a subject the listener is not attached to.
    ASSERT_EQ(1u, client.seen.size());
    EXPECT_EQ(static_cast<ISubject*>(option.Get()), client.seen[0].first);
    EXPECT_EQ(second.GetId(), client.seen[0].second);
    option->Detach(&listener);
  }
}

// ---- the upload to iTunes, against an automation server of the test ----

// IDispatch answering the three identifiers the job calls.
class FakeDispatch : public IDispatch {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied because the member cannot be read once the object has deleted itself.
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Names cannot be looked up, so a caller gets through only with the fixed identifiers that the
  // derived classes check in Invoke.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  virtual ~FakeDispatch() = default;

 private:
  // Starts at zero, so whoever creates an object must add the first reference before handing it
  // on.
  ULONG refs_ = 0;
};

struct FakeITunes {
  std::vector<std::string> added;
  int pollsInProgress = 2;  // answers "in progress" this many times per addition
  int polls = 0;
  // Raised and lowered by the constructors and destructors of the fakes. TearDown expects zero, so
  // a reference that the job forgets to release fails the test.
  std::atomic<int> objects{0};
};
// Points to the fixture's own record. The fakes use it in constructors and destructors, so it must
// be set for as long as any of them lives.
FakeITunes* g_itunes = nullptr;

class FakeStatus : public FakeDispatch {
 public:
  FakeStatus() { ++g_itunes->objects; }
  ~FakeStatus() override { --g_itunes->objects; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id != QVDISPID_ITUNES_IN_PROGRESS || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_BOOL;
    // The count is compared before it is lowered: with 2 the answers are true, true, false, so one
    // file takes three polls.
    result->boolVal = left_-- > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    ++g_itunes->polls;
    return S_OK;
  }
  int left_ = g_itunes->pollsInProgress;
};

class FakePlaylist : public FakeDispatch {
 public:
  FakePlaylist() { ++g_itunes->objects; }
  ~FakePlaylist() override { --g_itunes->objects; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) override {
    if (id != QVDISPID_ITUNES_ADD_FILE || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
    g_itunes->added.push_back(std::string(CString(params->rgvarg[0].bstrVal)));
    result->vt = VT_DISPATCH;
    result->pdispVal = new FakeStatus;
    // This reference belongs to the caller, who gives it back by clearing the returned variant.
    result->pdispVal->AddRef();
    return S_OK;
  }
};

class FakeApp : public FakeDispatch {
 public:
  FakeApp() { ++g_itunes->objects; }
  ~FakeApp() override { --g_itunes->objects; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    if (id != QVDISPID_ITUNES_LIBRARY_PLAYLIST || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_DISPATCH;
    result->pdispVal = new FakePlaylist;
    result->pdispVal->AddRef();
    return S_OK;
  }
};

class FakeAppFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The factory is a member of the fixture and is not freed through COM, so the counts are fixed
  // and no call deletes it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    FakeApp* app = new FakeApp;
    // The reference protects the object during the query. On success the count goes 1, 2, 1 and
    // the caller holds the last one; on failure the Release below deletes the object.
    app->AddRef();
    HRESULT hr = app->QueryInterface(riid, ppv);
    app->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

class UploadToiTunesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    g_itunes = &itunes_;
    // A failed attempt to reach iTunes is remembered across runs, so the answer is cleared here to
    // keep one test from deciding the next.
    ResetITunesAvailable();
    previousBox_ = win32::SetMessageBoxHandler([this](HWND, const char* text, const char*, UINT) {
      boxes_.push_back(text);
      return IDOK;
    });
  }
  void TearDown() override {
    // The class object is revoked while COM is still initialized and the factory still exists.
    Unregister();
    win32::SetMessageBoxHandler(previousBox_);
    win32::ResetKeyboardState();
    ResetITunesAvailable();
    EXPECT_EQ(0, itunes_.objects.load());
    // Cleared only after the count of live objects was checked, because the destructors of the
    // fakes go through this pointer.
    g_itunes = nullptr;
    CoUninitialize();
  }
  void Register() {
    ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_QVCONViTunesApp, &factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                          &cookie_));
  }
  void Unregister() {
    // A cookie of zero means that nothing is registered, so this also suits tests that did not
    // call Register.
    if (cookie_) CoRevokeClassObject(cookie_);
    cookie_ = 0;
  }
  std::string File(const char* name) {
    const std::string path = dir_.file(name);
    CFile(path.c_str(), CFile::modeCreate | CFile::modeWrite).Close();
    return path;
  }
  // Runs the job while a helper thread moves the manual clock through its 100 ms polls.
  void RunWithClock(CQVCONVUploadToiTunesJob* job, const CStringArray& files) {
    std::atomic<bool> done{false};
    std::thread mover([&] {
      while (!done)
        if (win32::WaitForTimedWaiters(1, 50)) clock_.Advance(100);
    });
    job->Run(files);
    done = true;
    mover.join();
  }

  zrtest::ManualClockScope clock_;
  zrtest::RegistryScope registry_;
  zrtest::TempDir dir_;
  FakeITunes itunes_;
  FakeAppFactory factory_;
  DWORD cookie_ = 0;
  std::vector<std::string> boxes_;
  win32::MessageBoxHandler previousBox_;
};

TEST_F(UploadToiTunesTest, AddsEveryFileWaitingForEachAndNamesTheMissingOnes) {
  Register();
  SmartPtr<CQVCONVUploadToiTunesJob> job = new CQVCONVUploadToiTunesJob;
  SmartPtr<MessageCounter> counter = new MessageCounter;
  job->Attach(counter);
  EXPECT_EQ(1, job->IsIdle());
  // An empty list ends before any message is sent, not even started and finished.
  job->Run(CStringArray());  // nothing at all
  EXPECT_TRUE(counter->ids.empty());

  const std::string a = File("a.mp4"), b = File("b.mp4");
  // Absent files stand between and after the existing ones, so an upload that gave up at the first
  // absent file would not reach b.
  Strings files({a, dir_.file("gone1.mp4"), b, dir_.file("gone2.mp4"), dir_.file("gone3.mp4"),
                 dir_.file("gone4.mp4")});
  RunWithClock(job, files);
  EXPECT_EQ((std::vector<std::string>{a, b}), itunes_.added);
  EXPECT_EQ(6, itunes_.polls);  // two "in progress" answers and the final one, per file
  EXPECT_EQ(1, counter->Count(ZRMSG_JOB_STARTED));
  EXPECT_EQ(1, counter->Count(ZRMSG_JOB_FINISHED));
  // Six names were given but only two files exist, and the progress messages match the files
  // added.
  EXPECT_EQ(2, counter->Count(ZRMSG_JOB_PROGRESS));
  EXPECT_EQ(1, job->IsIdle());
  ASSERT_EQ(1u, boxes_.size());
  // Four files are absent; the message names the first three without their folder and ends with
  // dots for the rest.
  EXPECT_EQ("One or more files couldn't be uploaded to iTunes:\n- gone1.mp4\n- gone2.mp4\n- gone3.mp4\n...\n",
            boxes_[0]);
  job->Detach(counter);
}

TEST_F(UploadToiTunesTest, EscapeEndsTheUploadAfterTheCurrentFileWithoutAMessage) {
  Register();
  SmartPtr<CQVCONVUploadToiTunesJob> job = new CQVCONVUploadToiTunesJob;
  win32::SetKeyDown(VK_ESCAPE, true);
  Strings files({File("a.mp4"), File("b.mp4")});
  job->Run(files);  // no sleep: the first poll finds Escape down
  // The file already handed over stays added; the abort only keeps b from being sent.
  EXPECT_EQ(1u, itunes_.added.size());
  EXPECT_TRUE(job->IsAbortRequested());
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(UploadToiTunesTest, WithoutITunesTheUserLearnsWhichFilesWereNotAdded) {
  SmartPtr<CQVCONVUploadToiTunesJob> job = new CQVCONVUploadToiTunesJob;
  Strings files({File("a.mp4"), File("b.mp4")});
  job->Run(files);
  EXPECT_FALSE(IsITunesAvailable());
  EXPECT_EQ(1, job->IsIdle());
  ASSERT_EQ(1u, boxes_.size());
  // Both names fit within the limit of three, so there is no line of dots.
  EXPECT_EQ("One or more files couldn't be uploaded to iTunes:\n- a.mp4\n- b.mp4\n", boxes_[0]);
  // Later runs do not try again, even once a server is there.
  Register();
  job->Run(files);
  // The server could answer now, but the remembered failure is used instead, and the user gets a
  // second message.
  EXPECT_TRUE(itunes_.added.empty());
  EXPECT_EQ(2u, boxes_.size());
}

}  // namespace
