// The commands through the main frame's routing, on the real model and library: a table of list
// states x commands -> enabled; Convert, Stop, Pause, Resume, Scheduled Conversion and Turn Off
// Computer When Done on real tasks on the manual clock (outputs checked with ffprobe); Add
// File(s), Add a Folder and Add a DVD with clips made by ffmpeg and a DVD-Video folder made by
// dvdauthor; the web-address commands.
#include <sys/stat.h>

#include <cstring>
#include <map>

#include "dvd_disc.h"
#include "engine/dvd_struct.h"
#include "frame_test_support.h"

namespace {

using frametest::FrameFixture;

// Constructed during static initialisation, so the application object exists before the first test
// body runs.
frametest::CFrameTestApp theApp;

// Common pattern of the tests: replace the hooks of GetCommandUI() that stand for dialogs, give
// the frame a command, then check the task list, the settings and the texts gathered in boxes_.
// Command() respects a command's enabling rule, while a direct frame_->OnCmdMsg with CN_COMMAND
// reaches the handler past that rule, which is how the handlers' own checks are tested.
class CommandsTest : public FrameFixture {
 protected:
  // A DVD task of the suite's DVD-Video folder.
  static std::string DvdIfo() {
    // Built on the first call and shared by later tests, since authoring a disc is slow work. A
    // failed build leaves the string empty, so the next call tries again; callers check for empty
    // before using the path. Tests that need a second folder copy this one.
    static std::string ifo;
    if (ifo.empty()) {
      const std::string folder = dvdtest::MakeDvdFolder(Out(""));
      if (!folder.empty()) ifo = folder + "/VIDEO_TS.IFO";
    }
    return ifo;
  }
  // Every chapter's selection, title by title.
  static std::vector<int> Chapters(CQVCONVDVDStructRoot* root) {
    // The result is flat. The suite's disc has titles of two and three chapters, so it gives five
    // entries: indexes 0 and 1 belong to the first title, 2 to 4 to the second.
    std::vector<int> out;
    for (int t = 0; t < root->GetTitleCount(); ++t)
      for (int c = 0; c < root->GetTitle(t)->GetChapterCount(); ++c) out.push_back(root->GetTitle(t)->GetChapter(c)->IsSelected());
    return out;
  }
  // Lets a test write the source paths inline as std::string values where Import expects a
  // CStringArray. A temporary Paths lives until the end of the full expression, which covers the
  // Import call it is passed to.
  struct Paths : CStringArray {
    Paths(std::initializer_list<std::string> paths) {
      for (const std::string& p : paths) Add(p.c_str());
    }
  };
};

// ---- the enabling table ----

enum State { Empty, IdleTwo, OneFile, OneDVD, TwoSelected, Queued, Paused, Completed };
// Indexed by State, so the order must match the enum. A new state needs an entry here, a value in
// the enum and one more column in every row of kTable; the loop's upper bound, Completed, moves as
// well if the state goes last.
const char* const kStateNames[] = {"empty", "idle two", "one file", "one DVD", "two selected", "queued", "paused",
                                   "completed"};

// The digits in enabled are separated by single spaces, so the digit of state s is at offset 2 *
// s. Keep each string free of extra spaces or the columns after them shift.
struct Row {
  UINT id;
  const char* name;
  // Enabled in each state, in State order.
  const char* enabled;
};

// The columns differ by queue and by selection. A queued task shuts off adding, converting and
// scheduling; pausing brings Convert and Resume back but not adding. The file and playlist
// commands depend on exactly one selected task of the right kind, so they are off in the idle,
// queued and completed columns, where nothing is selected.
const Row kTable[] = {
    //                                                  E I F D T Q P C
    {ID_QVCONV_ADD_FILES, "Add File(s)", /*            */ "1 1 1 1 1 0 0 1"},
    {ID_QVCONV_ADD_FOLDER, "Add a Folder", /*          */ "1 1 1 1 1 0 0 1"},
    {ID_QVCONV_ADD_DVD, "Add a DVD", /*                */ "1 1 1 1 1 0 0 1"},
    {ID_QVCONV_CONVERT, "Convert", /*                  */ "1 1 1 1 1 0 1 1"},
    {ID_QVCONV_RESUME, "Resume", /*                    */ "1 1 1 1 1 0 1 1"},
    {ID_QVCONV_STOP, "Stop", /*                        */ "0 0 0 0 0 1 1 0"},
    {ID_QVCONV_PAUSE, "Pause", /*                      */ "0 0 0 0 0 1 0 0"},
    {ID_QVCONV_SCHEDULE, "Scheduled Conversion", /*    */ "0 1 1 1 1 0 0 1"},
    {ID_QVCONV_TARGET_INFO, "Target File Information", "0 0 1 1 0 0 0 0"},
    {ID_QVCONV_SOURCE_INFO, "Source File Information", "0 0 1 0 0 0 0 0"},
    {ID_QVCONV_EDIT_DVD_PLAYLIST, "Edit DVD Playlist", "0 0 0 1 0 0 0 0"},
    {ID_QVCONV_TASK_EDIT_DVD, "Edit DVD Playlist (item)", "0 0 0 1 0 0 0 0"},
    {ID_QVCONV_INSERT_COMPLETED_ITUNES, "Insert to iTunes", "0 0 0 0 0 0 0 0"},
    {ID_QVCONV_INSERT_SELECTED_ITUNES, "Insert into iTunes", "0 0 0 0 0 0 0 0"},
    {ID_QVCONV_TASK_ITUNES, "Insert into iTunes (item)", "0 0 0 0 0 0 0 0"},
    {ID_QVCONV_AUTO_INSERT_ITUNES, "automatic iTunes insertion", "0 0 0 0 0 0 0 0"},
    {ID_QVCONV_TURN_OFF_WHEN_DONE, "Turn Off Computer When Done", "1 1 1 1 1 1 1 1"},
    {ID_QVCONV_PREFERENCES, "Preferences", /*          */ "1 1 1 1 1 1 1 1"},
    {ID_QVCONV_LIST_DETAILS, "Details", /*             */ "1 1 1 1 1 1 1 1"},
    {ID_QVCONV_LIST_THUMBNAILS, "Thumbnails", /*       */ "1 1 1 1 1 1 1 1"},
    {ID_QVCONV_VISIT_ONLINE, "Visit Online", /*        */ "1 1 1 1 1 1 1 1"},
    {ID_QVCONV_TASK_PROPERTIES, "task properties", /*  */ "1 1 1 1 1 1 1 1"},
};

// Rebuilds the list from scratch for each state, so no state depends on the one before it, and
// then asks the frame about each row. SCOPED_TRACE adds the state's name to a failure and the row
// adds the command's, which together point to one cell of the table.
TEST_F(CommandsTest, EachStateEnablesExactlyItsCommands) {
  const std::string a = SmallClip("a.mp4"), b = SmallClip("b.mp4");
  ASSERT_FALSE(DvdIfo().empty()) << "ffmpeg or dvdauthor failed";
  for (int state = Empty; state <= Completed; ++state) {
    SCOPED_TRACE(kStateNames[state]);
    SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
    jobs->StopAll();
    jobs->RemoveAll();
    if (state != Empty) {
      // Task 0 is a clip in each non-empty state; task 1 is the DVD in the OneDVD state and the
      // second clip otherwise. That is why OneFile selects 0 and OneDVD selects 1 below.
      jobs->Import(Paths({a, state == OneDVD ? DvdIfo() : b}), -1, nullptr, FALSE);
      ASSERT_EQ(2, jobs->GetCount());
    }
    // Drops any selection the import left behind, so that only the three states with an explicit
    // Select have one.
    jobs->UnselectAll();
    if (state == OneFile) Select({0});
    if (state == OneDVD) Select({1});
    if (state == TwoSelected) Select({0, 1});
    // Paused is built on top of Queued: PauseAll needs queued tasks to act on, so the order of
    // these two lines matters.
    if (state == Queued || state == Paused) jobs->QueueAll();
    if (state == Paused) jobs->PauseAll();
    // Marks the tasks as done without converting them, since the rules look at the recorded result
    // and no output file is needed here.
    if (state == Completed)
      for (int i = 0; i < 2; ++i) jobs->GetJob(i)->SetCompleted(CZRJobStatus::ResultSucceeded, 0);
    for (const Row& row : kTable) {
      // For example Paused is 6, so offset 12 is read: in the Stop row that is '1', in the Pause
      // row '0'.
      const bool expected = row.enabled[2 * state] == '1';
      EXPECT_EQ(expected, Enabled(row.id)) << row.name;
    }
    jobs->StopAll();
  }
}

// A posted WM_COMMAND is handled only when the queue is pumped, and its enabling rule must be
// checked then. The drive hook counts its calls and answers Cancel, so asked shows whether the
// handler was reached without a task being added.
TEST_F(CommandsTest, ACommandTheProgramPostsPassesItsRuleFirst) {
  int asked = 0;
  GetCommandUI().selectDrives = [&](CWnd*, LPCSTR, UINT, CQVConvDriveEntries&) { return ++asked, IDCANCEL; };
  QVGetJobs()->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  QVGetJobs()->QueueAll();
  frame_->PostMessage(WM_COMMAND, ID_QVCONV_ADD_DVD, 0);
  Pump();
  EXPECT_EQ(0, asked) << "a disc arriving while a task is queued starts nothing";
  // The same message is posted again with the list idle, which proves that the zero above came
  // from the rule and not from a message that got lost.
  QVGetJobs()->StopAll();
  frame_->PostMessage(WM_COMMAND, ID_QVCONV_ADD_DVD, 0);
  Pump();
  EXPECT_EQ(1, asked);
}

// Enabled() also reports the command's check mark through its second argument. The value starts at
// -1, which is neither mark, so a rule that sets no mark fails the first comparison.
TEST_F(CommandsTest, MarksFollowTheShutdownAgentAndTheListStyle) {
  int checked = -1;
  Enabled(ID_QVCONV_TURN_OFF_WHEN_DONE, &checked);
  EXPECT_EQ(0, checked);
  Command(ID_QVCONV_TURN_OFF_WHEN_DONE);
  Enabled(ID_QVCONV_TURN_OFF_WHEN_DONE, &checked);
  EXPECT_EQ(1, checked);
  EXPECT_FALSE(GetShutdownAgent()->IsArmed()) << "idle: not armed";
  // While a task is queued, switching it on arms it.
  QVGetJobs()->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  // The switch is still on from the idle part above, so the first command below turns it off and
  // the second turns it on again, this time with a task queued. Being enabled is the user's wish;
  // being armed also needs work in the queue.
  QVGetJobs()->QueueAll();
  Command(ID_QVCONV_TURN_OFF_WHEN_DONE);
  EXPECT_FALSE(GetShutdownAgent()->IsEnabled());
  Command(ID_QVCONV_TURN_OFF_WHEN_DONE);
  EXPECT_TRUE(GetShutdownAgent()->IsEnabled());
  EXPECT_TRUE(GetShutdownAgent()->IsArmed());
  // Switched off before StopAll empties the queue, so the agent is no longer armed when the list
  // goes idle.
  GetShutdownAgent()->SetEnabled(0);
  QVGetJobs()->StopAll();

  // Details and Thumbnails show one setting from two sides: a value of 1 checks Thumbnails and
  // clears Details, and the Details command sets it back to 0.
  GetAppSettings()->SetThumbnailsView(1);
  Enabled(ID_QVCONV_LIST_THUMBNAILS, &checked);
  EXPECT_EQ(1, checked);
  Enabled(ID_QVCONV_LIST_DETAILS, &checked);
  EXPECT_EQ(0, checked);
  Command(ID_QVCONV_LIST_DETAILS);
  EXPECT_EQ(0, GetAppSettings()->GetThumbnailsView());
  Enabled(ID_QVCONV_LIST_DETAILS, &checked);
  EXPECT_EQ(1, checked);
}

// ---- the queue ----

TEST_F(CommandsTest, ConvertRunsEveryTaskToCompleteIntoTheOutputFolder) {
  // The last two levels of the output folder do not exist yet.
  output_ += "/level1/level2";
  // The setting has to be written again after output_ was extended, because Convert takes the
  // folder from the settings.
  GetAppSettings()->SetOutputFolder(output_.c_str());
  QVGetJobs()->Import(Paths({SmallClip("a.mp4"), SmallClip("b.mp4")}), -1, nullptr, FALSE);
  Command(ID_QVCONV_CONVERT);
  // Streaming boxes_.front() is fine here: the streamed part of a gtest assertion is evaluated
  // only when it fails, and this one fails only when boxes_ has an entry.
  EXPECT_TRUE(boxes_.empty()) << boxes_.front();
  struct stat st {};
  EXPECT_EQ(0, stat(output_.c_str(), &st)) << "the output folder is made";
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  EXPECT_EQ(1, jobs->AreAllJobsActive());
  EXPECT_FALSE(Enabled(ID_QVCONV_CONVERT));
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  ASSERT_EQ(2, jobs->GetSucceededCount());
  for (int i = 0; i < 2; ++i) {
    const std::string target(GetStandardJob(jobs->GetJob(i))->GetTargetInfo()->GetTargetPath());
    // A position of 0 means the target path begins with the output folder; a match further in
    // would not do.
    EXPECT_EQ(0u, target.find(output_)) << target;
    std::map<std::string, std::string> p = enginetest::Probe(target);
    EXPECT_FALSE(p["video.codec_name"].empty()) << target;
    // The clip is taken to be about one second long, so 0.7 to 1.3 passes. A missing duration
    // reads as an empty string, which atof turns into 0, and the check fails.
    EXPECT_NEAR(1.0, atof(p["format.duration"].c_str()), 0.3);
  }
  EXPECT_EQ("Last conversion state: All conversions were successful", std::string(frame_->GetPendingResultText()));

  // Every task completed: Convert queues them all again.
  EXPECT_TRUE(Enabled(ID_QVCONV_CONVERT));
  Command(ID_QVCONV_CONVERT);
  EXPECT_EQ(1, jobs->AreAllJobsActive());
  jobs->StopAll();
}

// boxes_ is not cleared between the three parts, so the expected size grows from 1 to 3 and each
// part reads the last entry. The size is asserted first because indexing a shorter vector would be
// undefined.
TEST_F(CommandsTest, ConvertExplainsWhatKeepsItFromStarting) {
  // An empty list: enabled, and it says there is nothing to convert.
  Command(ID_QVCONV_CONVERT);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ(std::string(GetShellMessageText(0)), boxes_[0]);

  // An output folder that cannot be made a full path: the default comes back, nothing starts.
  QVGetJobs()->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  GetAppSettings()->SetOutputFolder(std::string(300, 'x').c_str());
  Command(ID_QVCONV_CONVERT);
  ASSERT_EQ(2u, boxes_.size());
  EXPECT_EQ(std::string(GetShellMessageText(38)), boxes_[1]);
  // A fresh settings object supplies the expected default, so the test does not have to spell out
  // a path that depends on the environment.
  SmartPtr<CQVConvSettings> defaults = new CQVConvSettings;
  defaults->SetDefaultOutputFolder();
  EXPECT_EQ(std::string(defaults->GetOutputFolder()), std::string(GetAppSettings()->GetOutputFolder()));
  EXPECT_EQ(1, QVGetJobs()->IsIdle());

  // Reached past its enabling rule while the task runs: shell message 37.
  GetAppSettings()->SetOutputFolder(output_.c_str());
  QVGetJobs()->QueueAll();
  // Command() would be refused here, as Convert is disabled while tasks are queued. Calling
  // OnCmdMsg directly reaches the handler, which must then refuse by itself and say why.
  frame_->OnCmdMsg(ID_QVCONV_CONVERT, CN_COMMAND, nullptr, nullptr);
  ASSERT_EQ(3u, boxes_.size());
  EXPECT_EQ(std::string(GetShellMessageText(37)), boxes_[2]);
}

TEST_F(CommandsTest, StopAsksOnceThenNeverWhenToldNotTo) {
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  // The list is still empty and Stop is disabled, so the handler is called directly to get its own
  // message.
  frame_->OnCmdMsg(ID_QVCONV_STOP, CN_COMMAND, nullptr, nullptr);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("There are no active items to stop.", boxes_[0]);

  jobs->Import(Paths({SmallClip("a.mp4"), SmallClip("b.mp4")}), -1, nullptr, FALSE);
  Command(ID_QVCONV_CONVERT);
  // No: nothing stops.
  askAnswer_ = 101;
  Command(ID_QVCONV_STOP);
  ASSERT_EQ(2u, boxes_.size());
  EXPECT_EQ(std::string(GetShellMessageText(25)), boxes_[1]);
  // The question was shown but answered with No, so the queue has to be still active.
  EXPECT_EQ(1, jobs->HasActiveJob());
  // Yes with "Don't show this dialog again": they stop, and the next Stop asks nothing.
  askAnswer_ = 100;
  checkDontShow_ = TRUE;
  Command(ID_QVCONV_STOP);
  EXPECT_EQ(1, jobs->IsIdle());
  // The ticked box is kept as a setting, not just for this run, which is what silences the next
  // Stop.
  EXPECT_EQ(0, GetAppSettings()->GetShowWarnings());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(CZRJobStatus::ResultStopped, jobs->GetJob(i)->GetResult());
  Command(ID_QVCONV_CONVERT);
  Command(ID_QVCONV_STOP);
  // Three boxes in all: the "no active items" message, the question answered No and the question
  // answered Yes. The last Stop added none, yet it did stop the tasks.
  EXPECT_EQ(3u, boxes_.size());
  EXPECT_EQ(1, jobs->IsIdle());
}

// Covers both levels of pausing: the task at work is paused itself, while the task waiting behind
// it stays in the queued state but is held, so the dispatcher must not start it.
TEST_F(CommandsTest, PauseHoldsTheQueueAndResumeGoesThroughConvert) {
  // A first clip long enough to be still converting when it is paused.
  const std::string first = Out("eight_seconds.mp4");
  ASSERT_TRUE(fftest::MakeClip(
      first, "-s 160x120 -r 10 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest", true, true, 8.0));
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({first, SmallClip("b.mp4")}), -1, nullptr, FALSE);
  Command(ID_QVCONV_CONVERT);
  // The first task starts converting on the dispatcher's tick: caught at that message, before
  // the library's notices that could complete it are handled.
  ASSERT_TRUE(RunUntilFirst([&] { return jobs->GetWorkingJobIndex() == 0; }));
  Command(ID_QVCONV_PAUSE);
  EXPECT_EQ(1, jobs->HasPausedJob());
  EXPECT_EQ(0, jobs->HasRunningUnpausedJob());
  EXPECT_EQ(CZRJobStatus::QueuedHeld, jobs->GetJob(1)->GetQueuedState());
  EXPECT_TRUE(Enabled(ID_QVCONV_RESUME));
  EXPECT_FALSE(Enabled(ID_QVCONV_PAUSE));
  // Three seconds of manual time with the messages handled give the dispatcher a chance to start
  // the second task, so its staying queued shows that the hold works.
  clock_->Advance(3000);
  Pump();
  EXPECT_EQ(CZRJobStatus::StateQueued, jobs->GetJob(1)->GetState()) << "held while paused";
  // Resume posts Convert, which resumes the paused tasks.
  Command(ID_QVCONV_RESUME);
  EXPECT_EQ(0, jobs->HasPausedJob());
  EXPECT_EQ(CZRJobStatus::QueuedReady, jobs->GetJob(1)->GetQueuedState());
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  EXPECT_EQ(2, jobs->GetSucceededCount());
  // Resume while nothing can start: the posted Convert does not pass its rule.
  jobs->QueueAll();
  boxes_.clear();
  frame_->OnCmdMsg(ID_QVCONV_RESUME, CN_COMMAND, nullptr, nullptr);
  Pump();
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(CommandsTest, ScheduledConversionRestoresTheOverwriteModeWhenItsRunEnds) {
  SmartPtr<CQVCONVJobOverwriteSettings> overwrite = GetAppSettings()->GetOverwriteSettings();
  // Skip is neither of the two modes the schedule dialog can choose, Replace for TRUE and Rename
  // for FALSE. The test can therefore tell a restored mode from one that was left in force.
  overwrite->SetMode(CQVCONVJobOverwriteSettings::ModeSkip);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  EXPECT_TRUE(Enabled(ID_QVCONV_SCHEDULE));
  int askedOverwrite = -1, askedTurnOff = -1;
  bool startedWhileWaiting = false;
  INT32 modeWhileWaiting = -1;
  // The hook stands for the dialog. It first records what the command offers, which is FALSE for
  // replace because the mode is Skip, and then writes the user's choices back through the
  // references. The lambdas capture this test's locals, so they must not be called once it has
  // ended.
  GetCommandUI().schedule = [&](CWnd*, BOOL& replace, BOOL& turnOff, CTime& start) {
    askedOverwrite = replace, askedTurnOff = turnOff;
    replace = FALSE;  // Rename for this run
    start = CTime::GetCurrentTime();
    return IDOK;
  };
  // Called while the command waits for the start time. The list is inspected here because this is
  // the only point where the waiting phase can be seen from the test.
  GetCommandUI().waitForStart = [&](CWnd*, CQVCONVJobsScheduler* scheduler, CQVCONVJobsCollection* list) {
    EXPECT_TRUE(scheduler->IsEnabled());
    startedWhileWaiting = list->HasActiveJob() != 0;
    modeWhileWaiting = overwrite->GetMode();
    return IDOK;
  };
  Command(ID_QVCONV_SCHEDULE);
  EXPECT_EQ(0, askedOverwrite);
  EXPECT_EQ(0, askedTurnOff);
  EXPECT_TRUE(startedWhileWaiting) << "a start time inside this minute starts at once";
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeRename, modeWhileWaiting);
  // The wait has ended but the conversion has not, so the chosen mode must still apply; restoring
  // it here would make the run use the wrong one.
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeRename, overwrite->GetMode()) << "in force for the run";
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  EXPECT_EQ(1, jobs->GetSucceededCount());
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeSkip, overwrite->GetMode()) << "back when the run ended";

  // Cancelled while waiting for a later start: nothing starts and the mode comes back at once.
  GetCommandUI().schedule = [&](CWnd*, BOOL& replace, BOOL&, CTime& start) {
    // Replace differs from the Rename used by the first run, so the mode seen while waiting can
    // only come from this second dialog.
    replace = TRUE;
    // CTimeSpan takes days, hours, minutes and seconds, so the start lies two hours ahead and the
    // wait hook is reached with nothing started.
    start = CTime::GetCurrentTime() + CTimeSpan(0, 2, 0, 0);
    return IDOK;
  };
  GetCommandUI().waitForStart = [&](CWnd*, CQVCONVJobsScheduler* scheduler, CQVCONVJobsCollection* list) {
    EXPECT_FALSE(list->HasActiveJob());
    EXPECT_EQ("at ", std::string(scheduler->GetScheduleText()).substr(0, 3));
    modeWhileWaiting = overwrite->GetMode();
    return IDCANCEL;
  };
  Command(ID_QVCONV_SCHEDULE);
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeReplace, modeWhileWaiting);
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeSkip, overwrite->GetMode());
  EXPECT_EQ(1, jobs->IsIdle());

  // A run stopped by the user also gives the mode back.
  GetCommandUI().schedule = [&](CWnd*, BOOL& replace, BOOL&, CTime& start) {
    replace = FALSE;
    start = CTime::GetCurrentTime();
    return IDOK;
  };
  GetCommandUI().waitForStart = [&](CWnd*, CQVCONVJobsScheduler*, CQVCONVJobsCollection*) { return IDOK; };
  Command(ID_QVCONV_SCHEDULE);
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeRename, overwrite->GetMode());
  // Stopping is the other way a run ends. Pending messages are handled before the mode is checked,
  // so a restore that arrives by message has taken place.
  jobs->StopAll();
  Pump();
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeSkip, overwrite->GetMode());

  // The dialog cancelled: nothing changes.
  GetCommandUI().schedule = [&](CWnd*, BOOL&, BOOL&, CTime&) { return IDCANCEL; };
  Command(ID_QVCONV_SCHEDULE);
  EXPECT_EQ(CQVCONVJobOverwriteSettings::ModeSkip, overwrite->GetMode());
  EXPECT_FALSE(GetShutdownAgent()->IsEnabled());
}

// ---- adding ----

TEST_F(CommandsTest, AddFilesImportsTheChosenFilesAndRemembersFolderAndFilter) {
  const std::string a = SmallClip("a.mp4"), b = SmallClip("b.mp4");
  std::vector<std::string> offeredFolders;
  std::vector<int> offeredFilters;
  std::string filterText;
  // Stands for the file dialog: it notes the folder and filter it is offered, then answers with
  // two files, another folder and filter entry 3. The second run of the command shows whether
  // those answers were kept.
  GetCommandUI().chooseFiles = [&](CWnd*, CStringArray& paths, CString& folder, LPCSTR filter, int& filterIndex,
                                   LPCSTR title, LPCSTR okText) -> BOOL {
    EXPECT_STREQ("Insert File(s)", title);
    EXPECT_STREQ("Insert", okText);
    filterText = filter;
    offeredFolders.push_back(std::string(folder));
    offeredFilters.push_back(filterIndex);
    paths.Add(a.c_str());
    paths.Add(b.c_str());
    folder = Out("").c_str();
    filterIndex = 3;
    return TRUE;
  };
  // The hook only notes this folder and does not open it, so it need not exist.
  GetAppSettings()->SetLastSourceFolder("/nowhere");
  Command(ID_QVCONV_ADD_FILES);
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  ASSERT_EQ(2, jobs->GetCount());
  EXPECT_EQ(a.c_str(), jobs->GetJob(0)->GetSourceInfo()->m_strPath);
  EXPECT_EQ(2, jobs->GetSelectedCount());
  EXPECT_EQ(CQVCONVJob::StateIdle, jobs->GetJob(1)->GetState()) << "adding never converts";
  EXPECT_EQ(Out(""), std::string(GetAppSettings()->GetLastSourceFolder()));
  Command(ID_QVCONV_ADD_FILES);
  ASSERT_EQ(2u, offeredFolders.size());
  EXPECT_EQ("/nowhere", offeredFolders[0]);
  EXPECT_EQ(Out(""), offeredFolders[1]);
  EXPECT_EQ(0, offeredFilters[0]);
  EXPECT_EQ(3, offeredFilters[1]);
  // Thirty format entries and all files, each closed by '|', the text by one more.
  EXPECT_EQ("||", filterText.substr(filterText.size() - 2));
  EXPECT_NE(std::string::npos, filterText.find("*.*|"));
  // Choosing the same two files again adds two more tasks: a source already in the list is not
  // turned away.
  EXPECT_EQ(4, jobs->GetCount());
  // Cancelled: nothing.
  GetCommandUI().chooseFiles = [](CWnd*, CStringArray&, CString&, LPCSTR, int&, LPCSTR, LPCSTR) -> BOOL {
    return FALSE;
  };
  Command(ID_QVCONV_ADD_FILES);
  EXPECT_EQ(4, jobs->GetCount());
  // While a task runs the add commands are refused.
  jobs->QueueAll();
  // The hook fails the test if it is called at all, so the command has to be refused before any
  // dialog opens.
  GetCommandUI().chooseFiles = [](CWnd*, CStringArray&, CString&, LPCSTR, int&, LPCSTR, LPCSTR) -> BOOL {
    ADD_FAILURE() << "not while converting";
    return FALSE;
  };
  Command(ID_QVCONV_ADD_FILES);
}

// A DVD image among the chosen files (the DVD entry of the filter offers it) becomes a DVD task
// of the disc it holds, as its VIDEO_TS folder would.
TEST_F(CommandsTest, AddFilesTakesADiscImageAsTheDvdItHolds) {
  const std::string ifo = DvdIfo();
  ASSERT_FALSE(ifo.empty()) << "ffmpeg or dvdauthor failed";
  const std::string iso = Out("disc.iso");
  // MakeDvdImage gets the folder that holds the IFO, the VIDEO_TS folder itself, not its parent.
  ASSERT_TRUE(dvdtest::MakeDvdImage(std::filesystem::path(ifo).parent_path().string(), iso)) << "genisoimage failed";
  std::string filterText;
  GetCommandUI().chooseFiles = [&](CWnd*, CStringArray& paths, CString&, LPCSTR filter, int&, LPCSTR, LPCSTR) -> BOOL {
    filterText = filter;
    paths.Add(iso.c_str());
    return TRUE;
  };
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  Command(ID_QVCONV_ADD_FILES);
  EXPECT_NE(std::string::npos, filterText.find("DVD Video File (*.ifo;*.iso)|video_ts.ifo;*.iso|"));
  // The box text is streamed only if there is one, because the count can be wrong without any
  // message and front() on an empty vector is undefined.
  ASSERT_EQ(1, jobs->GetCount()) << (boxes_.empty() ? "" : boxes_.front());
  ASSERT_TRUE(IsDVDConversionJob(jobs->GetJob(0)));
  // The task keeps the image's own path as its source, not that of a file inside it.
  EXPECT_EQ(iso, std::string(jobs->GetJob(0)->GetSourceInfo()->m_strPath));
  SmartPtr<CQVCONVDVDStructRoot> root = GetDVDConversionJob(jobs->GetJob(0))->GetSourceDVD();
  ASSERT_EQ(2, root->GetTitleCount());
  EXPECT_EQ(2, root->GetTitle(0)->GetChapterCount());
  EXPECT_EQ(3, root->GetTitle(1)->GetChapterCount());
}

// A disc image's task is named as the disc in a drive would be: by the image's volume label, or
// "Untitled" without one; it is not from a drive. A folder's keeps "Unknown DVD".
TEST_F(CommandsTest, ADiscImageIsNamedByItsVolumeLabel) {
  const std::string ifo = DvdIfo();
  ASSERT_FALSE(ifo.empty()) << "ffmpeg or dvdauthor failed";
  const std::string videoTs = std::filesystem::path(ifo).parent_path().string();
  struct Case {
    const char* label;  // nullptr: the folder itself
    const char* name;
  } const cases[] = {{"Holiday 2026", "Holiday 2026"}, {"", "Untitled"}, {nullptr, "Unknown DVD"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label ? c.label : "(folder)");
    std::string path = ifo;
    if (c.label) {
      // The label's length keeps the file names apart, as with labelled_12.iso for "Holiday 2026".
      // Two labels of equal length would write to the same image, so a new case needs a different
      // length or another naming scheme.
      path = Out("labelled_" + std::to_string(std::strlen(c.label)) + ".iso");
      ASSERT_TRUE(dvdtest::MakeDvdImage(videoTs, path, c.label)) << "genisoimage failed";
    }
    SmartPtr<CQVCONVDVDStructRoot> root = new CQVCONVDVDStructRoot(CString(path.c_str()));
    EXPECT_EQ(c.name, std::string(root->GetDiscName()));
    EXPECT_FALSE(root->IsFromDrive());
    EXPECT_EQ(2, root->GetTitleCount());
  }
}

// An image converts as its folder does: the same frames and sound in the MP4s. The DVD source
// paces itself by the system clock, so this conversion runs on the real one.
TEST_F(CommandsTest, ConvertGivesADiscImageTheFramesAndSoundOfItsFolder) {
  // Drops the fixture's manual clock before anything is queued, so that the whole conversion sees
  // real time.
  clock_.reset();
  const std::string ifo = DvdIfo();
  ASSERT_FALSE(ifo.empty()) << "ffmpeg or dvdauthor failed";
  const std::string iso = Out("converted.iso");
  ASSERT_TRUE(dvdtest::MakeDvdImage(std::filesystem::path(ifo).parent_path().string(), iso)) << "genisoimage failed";
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({ifo, iso}), -1, nullptr, FALSE);
  ASSERT_EQ(2, jobs->GetCount());
  ASSERT_TRUE(IsDVDConversionJob(jobs->GetJob(0)) && IsDVDConversionJob(jobs->GetJob(1)));
  Command(ID_QVCONV_CONVERT);
  ASSERT_TRUE(RunUntil([&] { return jobs->IsIdle() != 0; })) << "watchdog";
  ASSERT_EQ(2, jobs->GetSucceededCount()) << jobs->GetJob(0)->GetErrorText() << jobs->GetJob(1)->GetErrorText();
  std::string targets[2];
  for (int i = 0; i < 2; ++i) targets[i] = GetDVDConversionJob(jobs->GetJob(i))->GetTargetInfo()->GetTargetPath();
  // If both tasks wrote to one file, the comparisons below would compare that file with itself and
  // pass.
  ASSERT_NE(targets[0], targets[1]);
  std::map<std::string, std::string> folder = enginetest::Probe(targets[0]), image = enginetest::Probe(targets[1]);
  EXPECT_NE(std::string::npos, image["format.format_name"].find("mp4")) << image["format.format_name"];
  for (const char* key : {"format.format_name", "video.codec_name", "video.width", "video.height", "audio.codec_name",
                          "audio.sample_rate", "audio.channels"})
    EXPECT_EQ(folder[key], image[key]) << key;
  EXPECT_NEAR(atof(folder["format.duration"].c_str()), atof(image["format.duration"].c_str()), 0.05);
  const int frames = fftest::ProbeFrames(targets[0], "v:0");
  // Needed beside the equality below: two counts that both came back as 0 would otherwise match.
  EXPECT_GT(frames, 0);
  EXPECT_EQ(frames, fftest::ProbeFrames(targets[1], "v:0"));
  EXPECT_EQ(fftest::ProbeFrames(targets[0], "a:0"), fftest::ProbeFrames(targets[1], "a:0"));
}

TEST_F(CommandsTest, AddFolderTakesSubFoldersOnlyWhenAsked) {
  const std::string folder = Out("tree");
  mkdir(folder.c_str(), 0700);
  mkdir((folder + "/sub").c_str(), 0700);
  // The results of mkdir are not checked, so a folder left by an earlier run is accepted. If a
  // folder is really missing, copy_file throws and the test fails here.
  std::filesystem::copy_file(SmallClip("a.mp4"), folder + "/one.mp4", std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(SmallClip("b.mp4"), folder + "/sub/two.mp4",
                             std::filesystem::copy_options::overwrite_existing);
  std::string initial;
  GetCommandUI().browseFolder = [&](CWnd*, CString& chosen, LPCSTR initialFolder, LPCSTR title, UINT flags) -> BOOL {
    EXPECT_STREQ("Select Folder", title);
    EXPECT_EQ(0x50u, flags);
    initial = initialFolder;
    // The separator at the end must be removed before the folder is remembered, as the check
    // against the plain name shows.
    chosen = (folder + "/").c_str();  // with a final separator
    return TRUE;
  };
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  GetAppSettings()->SetIncludeSubFolders(0);
  Command(ID_QVCONV_ADD_FOLDER);
  ASSERT_EQ(1, jobs->GetCount());
  EXPECT_EQ(folder, std::string(GetAppSettings()->GetLastSourceFolder()));
  GetAppSettings()->SetIncludeSubFolders(1);
  Command(ID_QVCONV_ADD_FOLDER);
  EXPECT_EQ(folder, initial);
  // One task from the first run plus two from the second: one.mp4 is added again and sub/two.mp4
  // comes in with the subfolders.
  EXPECT_EQ(3, jobs->GetCount());
  GetCommandUI().browseFolder = [](CWnd*, CString&, LPCSTR, LPCSTR, UINT) -> BOOL { return FALSE; };
  Command(ID_QVCONV_ADD_FOLDER);
  EXPECT_EQ(3, jobs->GetCount());
}

TEST_F(CommandsTest, AddDVDMakesATaskPerDiscOrPerSelectedChapter) {
  const std::string ifo = DvdIfo();
  ASSERT_FALSE(ifo.empty()) << "ffmpeg or dvdauthor failed";
  // Two entries: two tasks, the second entry's first.
  const std::string second = Out("second");
  std::filesystem::create_directories(second);
  std::filesystem::copy(std::filesystem::path(ifo).parent_path(), second + "/VIDEO_TS",
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  // Builds the entry the drive dialog would return for a disc; only its file list is filled in,
  // with the path of the IFO.
  auto entry = [](const std::string& file) {
    SmartPtr<CZRFileUtility::CDriveInfo> info = new CZRFileUtility::CDriveInfo;
    info->m_files.Add(file.c_str());
    return info;
  };
  GetCommandUI().selectDrives = [&](CWnd*, LPCSTR title, UINT templateId, CQVConvDriveEntries& chosen) {
    EXPECT_STREQ("Select DVD Disc(s)", title);
    EXPECT_EQ(3106u, templateId);
    chosen.Add(entry(ifo));
    chosen.Add(entry(second + "/VIDEO_TS/VIDEO_TS.IFO"));
    return IDOK;
  };
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  Command(ID_QVCONV_ADD_DVD);
  ASSERT_EQ(2, jobs->GetCount()) << (boxes_.empty() ? "" : boxes_.front());
  EXPECT_TRUE(IsDVDConversionJob(jobs->GetJob(0)));
  // The entries were given as first, second, yet task 0 comes from the second folder, so the order
  // in the list is the reverse of the order chosen.
  EXPECT_NE(std::string::npos, std::string(jobs->GetJob(0)->GetSourceInfo()->m_strPath).find(second));

  // One disc, Select Chapters, one file per chapter: title 2's chapters 1 and 3.
  jobs->RemoveAll();
  GetCommandUI().selectDrives = [&](CWnd*, LPCSTR, UINT, CQVConvDriveEntries& chosen) {
    chosen.Add(entry(ifo));
    // Returning the button's id instead of IDOK makes the command go on to the chapter dialog,
    // which the next hook stands for.
    return IDC_QVCONV_SELECT_CHAPTERS;
  };
  GetCommandUI().dvdFeatures = [&](CWnd*, int mode, CQVCONVDVDStructRoot* structure, BOOL& perChapter) {
    EXPECT_EQ(1, mode);
    EXPECT_NE(nullptr, structure);
    // EXPECT_NE lets the code go on, and ASSERT_NE cannot be used in a lambda that returns a
    // value, so this return keeps a null structure from being used below.
    if (structure == nullptr) return IDCANCEL;
    EXPECT_EQ(2, structure->GetTitleCount());
    structure->SelectAllChapters(false);
    // Indexes start at 0 while the names count from 1: title 1 with chapters 0 and 2 here becomes
    // "Title 02-Chapter 01" and "Title 02-Chapter 03" in the targets.
    structure->GetTitle(1)->GetChapter(0)->SetSelected(1);
    structure->GetTitle(1)->GetChapter(2)->SetSelected(1);
    perChapter = TRUE;
    return IDOK;
  };
  Command(ID_QVCONV_ADD_DVD);
  ASSERT_EQ(2, jobs->GetCount()) << (boxes_.empty() ? "" : boxes_.front());
  for (int i = 0; i < 2; ++i) {
    SmartPtr<CQVCONVDVDStructRoot> root = GetDVDConversionJob(jobs->GetJob(i))->GetSourceDVD();
    // Counting over the whole disc shows that each task holds a selection of its own with a single
    // chapter, not both of the chosen ones.
    int selected = 0;
    for (int t = 0; t < root->GetTitleCount(); ++t)
      for (int c = 0; c < root->GetTitle(t)->GetChapterCount(); ++c) selected += root->GetTitle(t)->GetChapter(c)->IsSelected();
    EXPECT_EQ(1, selected) << i;
    EXPECT_TRUE(root->GetTitle(1)->GetChapter(i == 0 ? 0 : 2)->IsSelected()) << i;
    EXPECT_NE(std::string::npos, std::string(GetDVDConversionJob(jobs->GetJob(i))->GetTargetInfo()->GetTargetPath())
                                     .find(i == 0 ? "Title 02-Chapter 01" : "Title 02-Chapter 03"));
  }

  // An entry that proves nothing: "Can't find any media for the selected drive(s).".
  GetCommandUI().selectDrives = [&](CWnd*, LPCSTR, UINT, CQVConvDriveEntries& chosen) {
    // This entry has no files at all, so there is nothing to make a task from. The list must keep
    // the two tasks it had.
    chosen.Add(new CZRFileUtility::CDriveInfo);
    return IDOK;
  };
  boxes_.clear();
  Command(ID_QVCONV_ADD_DVD);
  ASSERT_EQ(1u, boxes_.size());
  EXPECT_EQ("Can't find any media for the selected drive(s).", boxes_[0]);
  EXPECT_EQ(2, jobs->GetCount());
}

TEST_F(CommandsTest, EditDVDPlaylistReplacesTheChaptersOnlyOnOK) {
  const std::string ifo = DvdIfo();
  ASSERT_FALSE(ifo.empty());
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({SmallClip("a.mp4"), ifo}), -1, nullptr, FALSE);
  int shown = 0;
  // Starts as true so that the later EXPECT_FALSE also proves that the hook ran and saw the
  // preview player switched off.
  bool playerEnabledDuring = true;
  int answer = IDCANCEL;
  GetCommandUI().dvdFeatures = [&](CWnd*, int mode, CQVCONVDVDStructRoot* structure, BOOL&) {
    ++shown;
    EXPECT_EQ(0, mode);
    playerEnabledDuring = GetPreviewPlayer()->GetStates()->IsEnabled();
    // The hook edits the structure whatever the answer will be, so on Cancel these changes must
    // not reach the task.
    structure->SelectAllChapters(false);
    structure->GetTitle(0)->GetChapter(1)->SetSelected(1);
    return answer;
  };
  const std::vector<int> before = Chapters(GetDVDConversionJob(jobs->GetJob(1))->GetSourceDVD());
  // A file task: nothing.
  Select({0});
  // Called past the rule, which would refuse a file task, so the handler itself has to find that
  // there is no DVD to edit.
  frame_->OnCmdMsg(ID_QVCONV_EDIT_DVD_PLAYLIST, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(0, shown);
  // The DVD task, cancelled: unchanged.
  Select({1});
  Command(ID_QVCONV_TASK_EDIT_DVD);
  EXPECT_EQ(1, shown);
  EXPECT_FALSE(playerEnabledDuring);
  EXPECT_TRUE(GetPreviewPlayer()->GetStates()->IsEnabled());
  SmartPtr<CQVCONVDVDStructRoot> root = GetDVDConversionJob(jobs->GetJob(1))->GetSourceDVD();
  EXPECT_EQ(before, Chapters(root));
  // OK: replaced.
  answer = IDOK;
  Command(ID_QVCONV_EDIT_DVD_PLAYLIST);
  EXPECT_EQ(2, shown);
  // Only index 1 is set, the second chapter of the first title. The root pointer was fetched
  // before this OK, so the new selection is also visible to those who already hold the structure.
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0, 0}), Chapters(root));
}

// The command is enabled in every state of the table, so the choice of what to open, or of doing
// nothing, is left to its handler.
TEST_F(CommandsTest, TaskPropertiesPostsTheCommandOfTheSelectedKind) {
  const std::string ifo = DvdIfo();
  ASSERT_FALSE(ifo.empty());
  SmartPtr<CQVCONVJobsCollection> jobs = QVGetJobs();
  jobs->Import(Paths({SmallClip("a.mp4"), ifo}), -1, nullptr, FALSE);
  int shown = 0;
  GetCommandUI().dvdFeatures = [&](CWnd*, int, CQVCONVDVDStructRoot*, BOOL&) { return ++shown, IDCANCEL; };
  Select({0, 1});
  Command(ID_QVCONV_TASK_PROPERTIES);
  EXPECT_EQ(0, shown) << "two selected: nothing";
  Select({1});
  Command(ID_QVCONV_TASK_PROPERTIES);
  EXPECT_EQ(1, shown) << "a DVD task opens its playlist";
}

TEST_F(CommandsTest, WebCommandsOpenTheirAddressesOnly) {
  Command(ID_QVCONV_VISIT_ONLINE);
  Command(ID_QVCONV_SUPPORT_FORUMS);
  Command(ID_QVCONV_FAQ);
  Command(ID_QVCONV_SUPPORT_TICKET);
  // opened_ keeps the addresses in the order of the commands, one for each, so entries 0 and 1 are
  // those of Visit Online and the forums.
  ASSERT_EQ(4u, opened_.size());
  for (const std::string& address : opened_) EXPECT_EQ(0u, address.find("https://")) << address;
  EXPECT_NE(opened_[0], opened_[1]);
}

TEST_F(CommandsTest, ITunesCommandsStayOffInThisEdition) {
  // One completed and selected task is set up first, so that neither an empty list nor a missing
  // selection can be why the commands do nothing.
  QVGetJobs()->Import(Paths({SmallClip("a.mp4")}), -1, nullptr, FALSE);
  QVGetJobs()->GetJob(0)->SetCompleted(CZRJobStatus::ResultSucceeded, 0);
  Select({0});
  Command(ID_QVCONV_INSERT_COMPLETED_ITUNES);
  Command(ID_QVCONV_AUTO_INSERT_ITUNES);
  // This one goes past its rule, so the handler too must neither show a box nor start the upload
  // task.
  frame_->OnCmdMsg(ID_QVCONV_INSERT_SELECTED_ITUNES, CN_COMMAND, nullptr, nullptr);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(1, GetAppCtrl()->GetUploadToiTunesJob()->IsIdle());
}

}  // namespace
