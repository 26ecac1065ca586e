/*
 * Checks what a job model reports over its life: its state, its messages, its abort flag and its
 * status text. A second group plays a task together with a view. There the task runs in the
 * calling thread and its messages go straight to the view's handler, which empties the thread's
 * queue and may request an abort. The task's loop notices that request at its next step.
 */
#include "core/job_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef CRefCountImpl<CZRJobModel> Job;

// Records the job messages by name; progress with its percent, notes with their text.
class JobRecorder : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  void OnNotify(ISubject*, IMessage* m) override {
    int id = m->GetId();
    std::string name;
    if (id == ZRMSG_JOB_STATE_CHANGED) name = "state";
    else if (id == ZRMSG_JOB_STARTED) name = "started";
    else if (id == ZRMSG_JOB_FINISHED) name = "finished";
    else if (id == ZRMSG_JOB_EXECUTE) name = "execute";
    else if (id == ZRMSG_JOB_PUMP_MESSAGES) name = "pump";
    else if (id == ZRMSG_JOB_PROGRESS)
      name = "progress " + std::to_string(dynamic_cast<CZRJobModelProgressMessage*>(m)->Progress);
    else if (id == ZRMSG_JOB_NOTE) name = "note " + std::string(dynamic_cast<CZRJobModelNoteMessage*>(m)->Note);
    else name = "?";
    // Stored before the handler runs, so the list keeps the order in which messages were sent even
    // if the handler causes more.
    events.push_back(name);
    if (handler) handler(id);
  }
  std::vector<std::string> Take() {
    std::vector<std::string> r;
    r.swap(events);
    return r;
  }
  std::vector<std::string> events;
  // Optional hook that RunWithView uses to act as the view.
  std::function<void(int)> handler;
};

typedef std::vector<std::string> Names;

class JobModelTest : public testing::Test {
 protected:
  JobModelTest() : job(new Job), rec(new JobRecorder) { job->Attach(rec); }
  ~JobModelTest() override { job->Detach(rec); }
  CString Status() {
    CString s;
    job->GetStatusText(s);
    return s;
  }
  SmartPtr<Job> job;
  SmartPtr<JobRecorder> rec;
};

// Both flags start as true, and changing them sends no message; neither does Hook.
TEST_F(JobModelTest, NewModel) {
  EXPECT_TRUE(job->CanAbort());
  EXPECT_TRUE(job->GetUserFlag());
  EXPECT_FALSE(job->IsAbortRequested());
  EXPECT_EQ(job->GetState(), 0);
  EXPECT_STREQ(Status(), "Initializing...");
  job->SetCanAbort(0);
  job->SetUserFlag(0);
  EXPECT_FALSE(job->CanAbort());
  EXPECT_FALSE(job->GetUserFlag());
  job->Hook();
  EXPECT_TRUE(rec->Take().empty());
}

// SetProgress returns true only when an abort was requested, so it is false throughout. Each call
// sends "state" before its progress. The state goes from 0 in a new model to 1 with progress and 2
// after Finish.
TEST_F(JobModelTest, LifecycleMessages) {
  job->Start();
  EXPECT_EQ(rec->Take(), (Names{"state", "started"}));
  EXPECT_FALSE(job->SetProgress(40));
  EXPECT_EQ(job->GetState(), 1);
  EXPECT_FALSE(job->SetProgress(140));  // passed on as given
  EXPECT_EQ(rec->Take(), (Names{"state", "progress 40", "state", "progress 140"}));
  job->AddNote("copied a.mp4");
  job->PumpMessages();
  job->Execute();
  EXPECT_EQ(rec->Take(), (Names{"note copied a.mp4", "pump", "execute"}));
  job->Finish();
  EXPECT_EQ(job->GetState(), 2);
  EXPECT_EQ(rec->Take(), (Names{"state", "finished"}));
  EXPECT_STREQ(Status(), "Done.");
}

TEST_F(JobModelTest, AbortStopsProgressUntilTheNextStart) {
  job->Start();
  job->RequestAbort();
  rec->Take();
  EXPECT_TRUE(job->IsAbortRequested());
  EXPECT_TRUE(job->SetProgress(10));
  // With an abort pending, the state message is still sent but the progress message is held back.
  EXPECT_EQ(rec->Take(), (Names{"state"}));
  job->Finish();
  // Start clears the abort request, so the same model can run again.
  job->Start();
  EXPECT_FALSE(job->IsAbortRequested());
  rec->Take();
  EXPECT_FALSE(job->SetProgress(10));
  EXPECT_EQ(rec->Take(), (Names{"state", "progress 10"}));
}

TEST_F(JobModelTest, AbortFromAnotherThreadIsSeen) {
  job->Start();
  std::thread other([&] { job->RequestAbort(); });
  // Joining first guarantees that the request was made before the flag is read.
  other.join();
  EXPECT_TRUE(job->IsAbortRequested());
}

// The title takes the place of "Processing..." and is joined to the detail by a dash, while
// without a title the detail follows after a space.
TEST_F(JobModelTest, StatusTexts) {
  struct Case {
    const char* title;
    const char* detail;
    bool processing;
    const char* status;
  } cases[] = {
      {"", "", false, "Initializing..."},
      {"", "", true, "Processing..."},
      {"", "clip.avi", true, "Processing... clip.avi"},
      {"Importing", "", true, "Importing"},
      {"Importing", "clip.avi", true, "Importing - clip.avi"},
  };
  for (const Case& c : cases) {
    SmartPtr<Job> j(new Job);
    j->SetTitle(c.title);
    j->SetDetail(c.detail);
    // Reporting progress is what takes the model out of its initial state.
    if (c.processing) j->SetProgress(1);
    CString s;
    j->GetStatusText(s);
    EXPECT_STREQ(s, c.status);
  }
}

// An empty detail equals the initial one and sends nothing. Of d, d, D the second is dropped but
// the third counts, so the comparison is case-sensitive.
TEST_F(JobModelTest, TitleAlwaysNotifiesDetailOnlyWhenChanged) {
  job->SetTitle("T");
  job->SetTitle("T");
  EXPECT_EQ(rec->Take(), (Names{"state", "state"}));
  job->SetDetail("");
  EXPECT_TRUE(rec->Take().empty());
  job->SetDetail("d");
  job->SetDetail("d");
  job->SetDetail("D");
  EXPECT_EQ(rec->Take(), (Names{"state", "state"}));
}

// A task as the concrete job models do it, and a view as the progress dialog drives it: the
// view pumps the thread's messages on ZRMSG_JOB_PUMP_MESSAGES, and a Cancel click found there
// requests the abort when the model allows it.
class CountingTask : public CZRJobModel {
 public:
  void Execute() override {
    Start();
    for (int step = 1; step <= 10; ++step) {
      // Either sign of an abort ends the loop before the step is counted.
      if (SetProgress(step * 10) || IsAbortRequested()) break;
      ++done;
      SetDetail(std::to_string(step).c_str());
      // Comes after the step was counted, so a cancel found here lets this step stand and stops
      // the next one.
      PumpMessages();
    }
    // Reached after a break too, so an aborted task also ends in state 2.
    Finish();
  }
  int done = 0;
};

// Taken from the range that Windows leaves to applications for private messages.
const UINT kCancelClick = WM_APP + 1;

// The handler runs inside the task's own notifications, on the same thread. The task pumps once
// per step, so counting pumps tells the step after which to cancel. The click is posted to this
// thread's queue and picked up by the loop right below it.
void RunWithView(CZRJobModel* job, JobRecorder* view, int cancelAfterStep, std::vector<CString>* captions) {
  int pumps = 0;
  view->handler = [&](int id) {
    if (id == ZRMSG_JOB_STATE_CHANGED) {
      CString s;
      job->GetStatusText(s);
      captions->push_back(s);
    } else if (id == ZRMSG_JOB_PUMP_MESSAGES) {
      if (++pumps == cancelAfterStep) PostThreadMessage(GetCurrentThreadId(), kCancelClick, 0, 0);
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == kCancelClick && job->CanAbort()) job->RequestAbort();
    }
  };
  job->Execute();
  // The handler refers to local variables of this function, so it must not outlive the call.
  view->handler = nullptr;
}

TEST(JobModelViewTest, CancelStopsTheTask) {
  SmartPtr<CRefCountImpl<CountingTask>> task(new CRefCountImpl<CountingTask>);
  SmartPtr<JobRecorder> view(new JobRecorder);
  task->Attach(view);
  std::vector<CString> captions;
  RunWithView(task, view, 3, &captions);
  // The click arrives during the pump of step 3; step 4 then sees the abort and breaks, leaving
  // three steps done.
  EXPECT_EQ(task->done, 3);
  EXPECT_EQ(task->GetState(), 2);
  EXPECT_EQ(view->events.back(), "finished");
  ASSERT_GE(captions.size(), 3u);
  EXPECT_STREQ(captions.front(), "Initializing...");
  // The last detail set was "3", and it stays behind the final text.
  EXPECT_STREQ(captions.back(), "Done. 3");
  task->Detach(view);
}

// The click is posted and taken from the queue as before, but CanAbort is false, so all ten steps
// run.
TEST(JobModelViewTest, CancelIsIgnoredWhenTheTaskCannotAbort) {
  SmartPtr<CRefCountImpl<CountingTask>> task(new CRefCountImpl<CountingTask>);
  task->SetCanAbort(0);
  SmartPtr<JobRecorder> view(new JobRecorder);
  task->Attach(view);
  std::vector<CString> captions;
  RunWithView(task, view, 3, &captions);
  EXPECT_EQ(task->done, 10);
  EXPECT_FALSE(task->IsAbortRequested());
  task->Detach(view);
}

}  // namespace
