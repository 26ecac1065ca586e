// The jobs' status arithmetic, held notices and running time, their stored records (golden bytes,
// round trips, damaged records), the property texts, the overwrite record and the renaming, and
// the safe file name made from outside text.
#include <gtest/gtest.h>

#include <fstream>

#include "core/file_utility.h"
#include "model/overwrite_settings.h"
#include "model/dvd_job.h"
#include "model/processing_options.h"
#include "model/source_info.h"
#include "model/standard_job.h"
#include "model/target_meta_options.h"
#include "model/tests/model_runtime.h"
#include "win32/clock.h"

namespace {

using modeltest::Bytes;
using modeltest::ModelRuntimeTest;

// ---- status ----

class CountingStatus : public CZRJobStatus {
 public:
  // The three overrides count how often the status announces a change, which lets the test see
  // whether a repeated call is passed on or dropped.
  void OnStateChanging(int) override { ++changing; }
  void OnWorkingStateChanging(int) override { ++working; }
  void OnCompleting(int, int) override { ++completing; }
  int changing = 0, working = 0, completing = 0;
};

// Covers the status object alone, without a job: progress is held between 0 and 100 and does not
// fall, and a finished item counts as a full share of the total.
TEST(JobStatusTest, ProgressNeverGoesBackAndCountsItems) {
  CZRJobStatus s;
  s.UpdateProgress(40);
  s.UpdateProgress(30);
  EXPECT_EQ(40, s.GetProgress());
  s.UpdateProgress(150);
  EXPECT_EQ(100, s.GetProgress());
  s.UpdateProgress(120);
  EXPECT_EQ(100, s.GetProgress());
  CZRJobStatus fresh;
  fresh.UpdateProgress(-5);
  EXPECT_EQ(0, fresh.GetProgress());
  // 4 items, 1 done, 50 % of the current one: 25 + 13 (12.5 rounded up).
  CZRJobStatus items;
  items.SetItemCount(4);
  items.SetItemsDone(1);
  items.UpdateProgress(50);
  EXPECT_EQ(38, items.GetPercent());

  CountingStatus c;
  c.SetWorking(1);
  // Repeating the same working state must not announce anything, so both counters stay at 1.
  c.SetWorking(1);
  EXPECT_EQ(1, c.changing);
  EXPECT_EQ(1, c.working);
  c.SetCompleted(1, 1);
  // Completing again is announced even with the same result, and the later detail replaces the
  // earlier one: two calls, final detail 0.
  c.SetCompleted(1, 0);
  EXPECT_EQ(2, c.completing);
  EXPECT_EQ(0, c.GetResultDetail());
  EXPECT_EQ(CString("Waiting..."), GetJobWorkingStateText(3));
  EXPECT_EQ(CString(), GetJobStateText(0));
}

// ---- jobs without a run ----

class JobWatcher : public CRefCountImpl<CZRObserverDispatcher> {
 public:
  // Keeps just the message ids in order of arrival, so a whole sequence of notices can be compared
  // with one vector.
  void OnNotify(ISubject*, IMessage* message) override { ids.push_back(message->GetId()); }
  std::vector<int> ids;
};

class JobRecordsTest : public ModelRuntimeTest {
 protected:
  // The overwrite settings and the job locks are reached through global getters and outlive a
  // single test, so both are put back to a known state before each one.
  void SetUp() override {
    GetJobOverwriteSettings()->SetMode(CQVCONVJobOverwriteSettings::ModeReplace);
    GetJobOverwriteSettings()->ResetAnswer();
    GetJobLocks()->ReleaseAll();
  }
  static std::string AV() {
    return Clip("records_av.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
  }
  // A clip without video. Jobs made from it have no resize, crop or deinterlace part, which
  // several tests below depend on.
  static std::string Audio() { return Clip("records_a.wav", "-c:a pcm_s16le", false, true); }
  static SmartPtr<CQVCONVStandardJob> Job(const std::string& source, SmartPtr<CQVCONVSourceInfo>* info = nullptr) {
    SmartPtr<CQVCONVSourceInfo> s = new CQVCONVSourceInfo(source.c_str());
    // Hands the source info to callers that want to look at it as well as the job.
    if (info) *info = s;
    return new CQVCONVStandardJob(s, 3);
  }
};

// Shows that a hold delays notices without merging or reordering them: JobReset is expected twice,
// on both sides of JobChanged, just as the calls were made.
TEST_F(JobRecordsTest, HeldNoticesArriveInOrderAfterTheHold) {
  SmartPtr<CQVCONVStandardJob> job = Job(Audio());
  SmartPtr<JobWatcher> watcher = new JobWatcher;
  job->Attach(watcher);
  job->BeginHold();
  job->SetPreviewEnabled(FALSE);
  job->Reset();
  job->SetQueued(0);
  job->Reset();
  // Only the state-changing notice is not held.
  EXPECT_EQ((std::vector<int>{CQVCONVJob::JobStateChanging}), watcher->ids);
  // Emptied so that the next comparison covers only what EndHold releases.
  watcher->ids.clear();
  job->EndHold();
  EXPECT_EQ((std::vector<int>{CQVCONVJob::PreviewSettingChanged, CQVCONVJob::JobReset, CQVCONVJob::JobChanged,
                              CQVCONVJob::JobReset}),
            watcher->ids);
  job->Detach(watcher);
}

// Takes one audio job through its commands in sequence. The steps build on each other, since the
// state left by one is where the next begins, hence the Reset calls in between.
TEST_F(JobRecordsTest, CommandsByStateAndTyping) {
  SmartPtr<CQVCONVStandardJob> job = Job(Audio());
  EXPECT_FALSE(job->HasVideoOptions());
  EXPECT_THROW(job->GetResizeInfo(), CZRNoInterfaceException);
  // The lambda turns the exception into its text. If nothing is thrown it returns an empty string,
  // which fails the comparison.
  EXPECT_EQ(CString("standard job - resize info"), CString([&] {
              try {
                job->GetResizeInfo();
              } catch (const CZRException& e) {
                return CString(e.GetMessage());
              }
              return CString();
            }()));
  // Stop: idle stays idle, queued becomes Stopped.
  job->Stop();
  EXPECT_EQ(CZRJobStatus::StateIdle, job->GetState());
  job->SetQueued(0);
  EXPECT_FALSE(job->CanPreview());  // no video
  job->Stop();
  EXPECT_EQ(CZRJobStatus::ResultStopped, job->GetResult());
  EXPECT_THROW(job->ShowTargetFileInfo(nullptr), CZRItemNotFoundException);
  // Fail without a converter: Stopped (not Skipped) with the unknown-error text.
  job->Reset();
  job->SetQueued(0);
  job->Fail("");
  EXPECT_EQ(CString("Unknown error occurred."), job->GetErrorText());
  EXPECT_EQ(CZRJobStatus::ResultStopped, job->GetResult());
  EXPECT_EQ(CZRJobStatus::DetailNone, job->GetResultDetail());
  // SetError ends the text with a full stop when it has none; the record test below relies on this
  // when "Broken" is stored as "Broken."
  job->SetError("no dot", E_FAIL);
  EXPECT_EQ(CString("no dot."), job->GetErrorText());

  // Compares raw pointers, because the typed getter must return the same object and not another
  // job.
  EXPECT_EQ(job.Get(), GetStandardJob(job).Get());
  try {
    GetDVDConversionJob(job);
    ADD_FAILURE() << "a standard job answered as a DVD job";
  } catch (const CZRNoInterfaceException& e) {
    EXPECT_STREQ("standard job", e.GetMessage());
  }

  // The MP3 lock: a second MP3 job waits while it is taken.
  job->GetTargetFormat()->SetFormatId(6);
  // The job was completed as Stopped above, so it is reset before it can be queued again.
  job->Reset();
  job->SetQueued(0);
  GetJobLocks()->Take(g_szMP3FormatCodecLock);
  // The lock was taken directly and not by this job, so the job counts as locked out and is not
  // ready until ReleaseAll.
  EXPECT_TRUE(job->IsLockedOut());
  EXPECT_FALSE(job->CheckReady());
  GetJobLocks()->ReleaseAll();
  EXPECT_TRUE(job->CheckReady());
}

TEST_F(JobRecordsTest, RunningTimeStopsWhilePaused) {
  // Both shared objects are released before the manual clock starts and again before its scope
  // ends, so that neither is carried over from one clock to the other.
  CQVCONVConvertersCache::ReleaseInstance();
  CZRNotificationTargetWnd::ReleaseShared();
  Pump();
  {
    zrtest::ManualClockScope clock;
    SmartPtr<CQVCONVStandardJob> job = Job(Audio());
    SmartPtr<CQVCONVStandardJob> other = Job(Audio());
    job->SetQueued(0);
    job->SetWorking(CZRJobStatus::WorkingRunning);
    other->SetQueued(0);
    other->SetWorking(CZRJobStatus::WorkingRunning);
    clock.Advance(100000);
    // Two working jobs show the same picture; a second later both move on together.
    const int frame = job->GetStatusIndex();
    EXPECT_EQ(frame, other->GetStatusIndex());
    clock.Advance(1001);
    // The working pictures run from 2 to 5 and wrap around: from 5 the next is (5 - 2 + 1) % 4 + 2
    // = 2.
    EXPECT_EQ((frame - 2 + 1) % 4 + 2, job->GetStatusIndex());
    EXPECT_EQ(job->GetStatusIndex(), other->GetStatusIndex());
    job->SetWorking(CZRJobStatus::WorkingPaused);
    EXPECT_EQ(8, job->GetStatusIndex());
    clock.Advance(50000);
    // 100000 ms and 1001 ms of work make 101 whole seconds; the 50000 ms spent paused are left
    // out. The 10000 ms after resuming bring the total to 111.
    EXPECT_EQ(101, job->GetElapsedSeconds());
    job->SetWorking(CZRJobStatus::WorkingRunning);
    clock.Advance(10000);
    EXPECT_EQ(111, job->GetElapsedSeconds());
    // A new run starts from 0.
    job->SetCompleted(0, 0);
    job->SetQueued(0);
    job->SetWorking(CZRJobStatus::WorkingRunning);
    EXPECT_EQ(0, job->GetElapsedSeconds());
    // Neither job may still be working when the shared objects are released and the clock's scope
    // ends.
    job->SetIdle();
    other->SetIdle();
    CQVCONVConvertersCache::ReleaseInstance();
    CZRNotificationTargetWnd::ReleaseShared();
    Pump();
  }
}

// ---- records ----

std::vector<BYTE> StoredJob(CQVCONVStandardJob* job) {
  // Runs the job's own Serialize against a storing archive and returns the bytes it wrote.
  return modeltest::Store([&](CArchive& ar) { job->Serialize(ar); });
}

// The same for one part of a job. Golden records built from it check the order of the parts and
// the values around them, not the bytes inside a part.
template <class T>
std::vector<BYTE> StoredPart(T* part) {
  return modeltest::Store([&](CArchive& ar) { part->Serialize(ar); });
}

TEST_F(JobRecordsTest, StandardJobRecordGoldenBytesAndRoundTrip) {
  // Both sources are needed because the layout differs: the three video parts are present only for
  // a job with video options.
  for (const std::string& source : {AV(), Audio()}) {
    SCOPED_TRACE(source);
    SmartPtr<CQVCONVStandardJob> job = Job(source);
    job->SetQueued(0);
    job->SetError("Broken", 0x80070070);
    job->SetCompleted(CZRJobStatus::ResultFailed, 0);
    const std::vector<BYTE> bytes = StoredJob(job);

    Bytes golden;
    golden.str("Broken.").u32(0x80070070).append(StoredPart(job->GetTargetFormat().Get()));
    if (job->HasVideoOptions())
      golden.append(StoredPart(job->GetResizeInfo().Get()))
          .append(StoredPart(job->GetCropInfo().Get()))
          .append(StoredPart(job->GetDeInterlaceInfo().Get()));
    // The middle number follows the result: 2 for this failed job, 0 for the succeeded one in the
    // DVD test.
    golden.append(StoredPart(job->GetTargetInfo().Get())).u32(3).u32(2).u32(1);
    EXPECT_EQ(golden.b, bytes);

    SmartPtr<CQVCONVStandardJob> loaded = Job(source);
    modeltest::Load(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
    EXPECT_FALSE(loaded->IsLoading());
    EXPECT_EQ(CZRJobStatus::StateCompleted, loaded->GetState());
    EXPECT_EQ(CZRJobStatus::ResultFailed, loaded->GetResult());
    EXPECT_EQ(CString("Broken."), loaded->GetErrorText());
    EXPECT_EQ(HRESULT(0x80070070), loaded->GetErrorCode());
    EXPECT_EQ(CString("Failed"), loaded->GetPropertyText(CQVCONVJob::PropStatus));
    EXPECT_EQ(CString("Broken."), loaded->GetPropertyText(CQVCONVJob::PropNotes));
    // Storing the loaded job again must give identical bytes, which also covers values that have
    // no check of their own above.
    EXPECT_EQ(bytes, StoredJob(loaded));

    // A queued job comes back idle; Skipped comes back Stopped.
    job->Reset();
    job->SetQueued(0);
    job->SetPreviewEnabled(TRUE);
    // Loads over a job that already holds the failed record, so the load must replace the old
    // state as well as fill in a new one.
    modeltest::Load(StoredJob(job), [&](CArchive& ar) { loaded->Serialize(ar); });
    EXPECT_EQ(CZRJobStatus::StateIdle, loaded->GetState());
    // The detail that tells Skipped from Stopped does not survive the record, so it reads back as
    // DetailNone.
    job->SetCompleted(1, 1);
    modeltest::Load(StoredJob(job), [&](CArchive& ar) { loaded->Serialize(ar); });
    EXPECT_EQ(CZRJobStatus::ResultStopped, loaded->GetResult());
    EXPECT_EQ(CZRJobStatus::DetailNone, loaded->GetResultDetail());

    // A damaged record throws and leaves the job able to load again.
    for (size_t cut : {size_t(0), size_t(3), bytes.size() / 2, bytes.size() - 1}) {
      std::vector<BYTE> damaged(bytes.begin(), bytes.begin() + cut);
      bool threw = false;
      try {
        modeltest::Load(damaged, [&](CArchive& ar) { loaded->Serialize(ar); });
      } catch (CException* e) {
        e->Delete();
        threw = true;
      } catch (const CZRException&) {
        threw = true;
      }
      EXPECT_TRUE(threw) << cut;
      // The loading flag must be cleared even when the load throws; otherwise the next round would
      // start on a job that still believes it is loading.
      EXPECT_FALSE(loaded->IsLoading());
    }
  }
}

TEST_F(JobRecordsTest, OverwriteRecordAndRenaming) {
  SmartPtr<CQVCONVJobOverwriteSettings> settings = new CQVCONVJobOverwriteSettings;
  settings->SetMode(2);
  Bytes golden;
  golden.u32(2).u32(0).u32(1).str("").u32(1).u32(0);         // <NUM>
  golden.u32(0).u32(1).str("").u32(1).u32(0).u32(0).u32(97).u32(122);  // <ALPHA>
  golden.u32(0).u32(1).str("").u32(1).u32(0).u32(0).u32(97).u32(122).u32(48).u32(57);  // <ALPHANUM>
  golden.u32(0).u32(0).u32(0);
  const std::vector<BYTE> bytes = StoredPart(settings.Get());
  EXPECT_EQ(golden.b, bytes);
  SmartPtr<CQVCONVJobOverwriteSettings> loaded = new CQVCONVJobOverwriteSettings;
  modeltest::Load(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
  EXPECT_EQ(2, loaded->GetMode());
  EXPECT_EQ(bytes, StoredPart(loaded.Get()));
  // A date format out of range is refused when the settings are applied.
  std::vector<BYTE> bad = golden.b;
  // The record ends with three 32-bit values, 12 bytes in all, so this offset is the low byte of
  // the first of them and turns it from 0 into 5.
  bad[bad.size() - 12] = 5;
  EXPECT_THROW(modeltest::Load(bad, [&](CArchive& ar) { loaded->Serialize(ar); }), CZRException);
  // The refused load must leave the settings as they were, which storing them again proves.
  EXPECT_EQ(bytes, StoredPart(loaded.Get()));

  // Rename: clip.mp4 exists beside one more mp4, so three names are tried from the counter's start.
  const std::string dir = Out("renaming");
  GetFileUtility()->MakePath(dir.c_str());
  for (const char* name : {"clip.mp4", "other.mp4", "clip_0.mp4"}) std::ofstream(dir + "/" + name) << "x";
  CString path = (dir + "/clip.mp4").c_str();
  // CheckTarget returns 1 to go ahead and rewrites the path it was given: clip_0.mp4 is taken, so
  // clip_1.mp4 comes back.
  EXPECT_EQ(1, settings->CheckTarget(path));
  EXPECT_EQ(CString((dir + "/clip_1.mp4").c_str()), path);
  std::ofstream(dir + "/clip_1.mp4") << "x";
  std::ofstream(dir + "/clip_2.mp4") << "x";
  path = (dir + "/clip.mp4").c_str();
  try {
    // With clip_0, clip_1 and clip_2 all on disk, three attempts find no free name and the call
    // throws.
    settings->MakeUniqueName(path, 3);
    ADD_FAILURE() << "a name was found";
  } catch (const CZRException& e) {
    EXPECT_EQ(GetRenamingMessageText(0), CString(e.GetMessage()));
  }
  // The file name alone has 254 characters before the folder is added, so this call fails for its
  // length and gives the other message.
  CString tooLong = (dir + "/" + std::string(250, 'n') + ".mp4").c_str();
  try {
    settings->MakeUniqueName(tooLong, 1);
    ADD_FAILURE() << "a name was found";
  } catch (const CZRException& e) {
    EXPECT_EQ(GetRenamingMessageText(1), CString(e.GetMessage()));
  }
  // Skip, Abort, a missing target.
  settings->SetMode(1);
  path = (dir + "/clip.mp4").c_str();
  EXPECT_EQ(0, settings->CheckTarget(path));
  CString missing = (dir + "/none.mp4").c_str();
  // A target that does not exist is no conflict, so skip mode lets it through.
  EXPECT_EQ(1, settings->CheckTarget(missing));
  settings->SetMode(3);
  EXPECT_EQ(0, settings->CheckTarget(path));
  EXPECT_EQ(1, settings->IsAborted());
  // Once aborted, even a missing target is refused. ResetAnswer below ends that state.
  EXPECT_EQ(0, settings->CheckTarget(missing));
  settings->ResetAnswer();
  // Ask: an apply-to-all Skip holds for the rest of the run.
  static int asked = 0;
  CQVCONVJobOverwriteSettings::SetAskFunction([](LPCSTR caption, LPCSTR question, int mode) -> UINT {
    ++asked;
    EXPECT_STREQ("Overwrite", caption);
    EXPECT_EQ(0, mode);
    EXPECT_NE(nullptr, std::strstr(question, "\" already exists."));
    // 2 is the Skip answer and 0x100 applies it to the rest of the run, so the second CheckTarget
    // below gets its 0 without asking and the count stays at 1.
    return 2 | 0x100;
  });
  settings->SetMode(4);
  EXPECT_EQ(0, settings->CheckTarget(path));
  EXPECT_EQ(0, settings->CheckTarget(path));
  EXPECT_EQ(1, asked);
  CQVCONVJobOverwriteSettings::SetAskFunction(nullptr);
  // Drops the remembered Skip; with it still in force the next call would return 0 and not reach
  // the missing ask function.
  settings->ResetAnswer();
  EXPECT_THROW(settings->CheckTarget(path), CZRException);  // no answer
}

// ---- properties ----

TEST_F(JobRecordsTest, PropertyTextsAndEdits) {
  SmartPtr<CQVCONVStandardJob> av = Job(AV());
  SmartPtr<CQVCONVStandardJob> audio = Job(Audio());
  EXPECT_EQ(CString("Audio/Video"), av->GetPropertyText(CQVCONVJob::PropContents));
  EXPECT_EQ(CString("Audio"), audio->GetPropertyText(CQVCONVJob::PropContents));
  EXPECT_EQ(2, av->GetTypeIndex());
  EXPECT_EQ(1, audio->GetTypeIndex());
  EXPECT_EQ(CString(AV().c_str()), av->GetPropertyText(CQVCONVJob::PropName));
  EXPECT_TRUE(av->IsPropertyTextFormat(CQVCONVJob::PropName));
  EXPECT_FALSE(av->IsPropertyTextFormat(CQVCONVJob::PropTypeIndex));
  EXPECT_FALSE(av->IsPropertyTextFormat(CQVCONVJob::PropBitrate));  // no format registered yet

  struct Case {
    const char* label;
    std::function<void(CZRPropertyBag&)> set;
    UINT percent;
    const char* text;
  };
  // A double is a fraction of 1 and an integer is already a percentage: 0.505 gives 50, 2.5 gives
  // 250 held to 100, and 130 is held to 100 too. Text counts as 0. The displayed text keeps the
  // stored value without those limits.
  const Case cases[] = {
      {"double", [](CZRPropertyBag& b) { b.AddDouble("percentage", 0.505); }, 50, "0.505000"},
      {"int", [](CZRPropertyBag& b) { b.AddInt("percentage", 130); }, 100, "130"},
      {"negative", [](CZRPropertyBag& b) { b.AddInt("percentage", -4); }, 0, "-4"},
      {"text", [](CZRPropertyBag& b) { b.AddString("percentage", "Working"); }, 0, "Working"},
      {"double text", [](CZRPropertyBag& b) { b.AddDouble("percentage", 2.5); }, 100, "2.500000"},
  };
  for (const Case& c : cases) {
    c.set(*av);
    EXPECT_EQ(c.percent, av->GetPropertyPercent(CQVCONVJob::PropPercentage)) << c.label;
    EXPECT_EQ(CString(c.text), av->GetPropertyText(CQVCONVJob::PropPercentage)) << c.label;
  }
  EXPECT_EQ(CString(), av->GetPropertyText(CQVCONVJob::PropTimeLeft));
  EXPECT_THROW(CQVCONVJob::GetJobPropertyName(15), CZRInvalidArgumentException);

  // Editing the target's text renames the target file and the title tag; a bad name is undone.
  const CString name = av->GetTargetInfo()->GetFileName();
  // Taken from the current name so that the test does not depend on the default format's
  // extension.
  const CString extension = name.Mid(name.ReverseFind('.'));
  av->AddString("target", "movie");
  EXPECT_EQ(CString("movie") + extension, av->GetTargetInfo()->GetFileName());
  EXPECT_EQ(CString("movie"), av->GetTargetFormat()->GetTags()->GetTag(QVTAG_MP4_TITLE));
  // The colon makes the name invalid, so both the property text and the target file name must
  // return to "movie".
  av->AddString("target", "bad:name");
  EXPECT_EQ(CString("movie"), av->GetPropertyText(CQVCONVJob::PropTarget));
  EXPECT_EQ(CString("movie") + extension, av->GetTargetInfo()->GetFileName());
}

// ---- DVD jobs ----

class DVDJobTest : public JobRecordsTest {
 protected:
  // A disc from a folder with one title of two chapters, the first selected or not.
  static SmartPtr<CQVCONVDVDStructRoot> Disc(const std::string& name, bool selected) {
    // Writes the disc structure's record by hand and loads it into a dummy root, so no real disc
    // is needed. Only the first chapter's flag follows the argument; with false, no chapter is
    // selected.
    Bytes record;
    record.u32(1).u32(0).str(Folder() + "/VIDEO_TS").str(name);
    record.u32(2).u32(0).u32(0).u32(selected ? 1 : 0).f64(10.0).u32(0).f64(12.0).u32(0xFFFFFFFF).u32(0xFFFFFFFF);
    SmartPtr<CQVCONVDVDStructRoot> root = new CQVCONVDVDStructRootDummy;
    modeltest::Load(record.b, [&](CArchive& ar) { root->Serialize(ar); });
    return root;
  }
  static std::string Folder() {
    // An empty video_ts.ifo is enough for these tests. Both commands can be repeated, which
    // matters because one DVDJob call comes here twice.
    const std::string dvd = Out("disc/VIDEO_TS");
    std::string command = "mkdir -p '" + dvd + "' && touch '" + dvd + "/video_ts.ifo'";
    EXPECT_EQ(0, system(command.c_str()));
    return Out("disc");
  }
  static SmartPtr<CQVCONVDVDConversionJob> DVDJob(const std::string& name, bool selected = true) {
    SmartPtr<CQVCONVSourceInfo> info = new CQVCONVSourceInfo((Folder() + "/VIDEO_TS/video_ts.ifo").c_str());
    return new CQVCONVDVDConversionJob(info, Disc(name, selected));
  }
};

TEST_F(DVDJobTest, NamesTypingAndRefusal) {
  // The number in the target name comes from a counter shared by all DVD jobs, so it is reset to
  // make the names below start at (00).
  CQVCONVDVDConversionJob::ResetNamingCounter();
  CQVCONVStandardJob::SetUltraHighQualityResize(TRUE);
  SmartPtr<CQVCONVDVDConversionJob> first = DVDJob("HOLIDAY");
  SmartPtr<CQVCONVDVDConversionJob> second = DVDJob("HOLIDAY");
  // A label that would name another folder, or none, stays one name in the target folder.
  SmartPtr<CQVCONVDVDConversionJob> hostile = DVDJob("../x:y");
  SmartPtr<CQVCONVDVDConversionJob> dots = DVDJob("..");
  // Switched off again before the checks. The first job still reports quality 1 further down, so
  // it must have taken the setting when it was created.
  CQVCONVStandardJob::SetUltraHighQualityResize(FALSE);
  const CString extension = first->GetTargetInfo()->GetFileName().Mid(first->GetTargetInfo()->GetFileName().ReverseFind('.'));
  EXPECT_EQ(CString("HOLIDAY (00)") + extension, first->GetTargetInfo()->GetFileName());
  EXPECT_EQ(CString("HOLIDAY (01)") + extension, second->GetTargetInfo()->GetFileName());
  // The slash and the colon become underscores and the leading dots are dropped. The number shows
  // that the counter runs on across different labels.
  EXPECT_EQ(CString("_x_y (02)") + extension, hostile->GetTargetInfo()->GetFileName());
  EXPECT_EQ(CString("DVD (03)") + extension, dots->GetTargetInfo()->GetFileName());
  EXPECT_EQ(first->GetTargetInfo()->GetFolder(), hostile->GetTargetInfo()->GetFolder());
  EXPECT_EQ(CString("HOLIDAY"), first->GetDisplayName());
  EXPECT_EQ(CString("HOLIDAY"), first->GetPropertyText(CQVCONVJob::PropName));
  EXPECT_EQ(CString("HOLIDAY"), first->GetTargetFormat()->GetTags()->GetTag(QVTAG_MP4_TITLE));
  EXPECT_EQ(4, first->GetTypeIndex());
  EXPECT_FALSE(first->IsSourceOnRemovableDrive());
  EXPECT_EQ(1, first->GetResizeQuality());
  EXPECT_EQ(1, first->GetResizeInfo()->GetResizeQuality());

  EXPECT_EQ(first.Get(), GetDVDConversionJob(first).Get());
  EXPECT_THROW(GetStandardJob(first), CZRNoInterfaceException);

  first->BookLocks();
  EXPECT_EQ(1, GetJobLocks()->Test(g_szDVDConversionLock));
  // The job holds the lock itself, and its own lock must not keep it from running.
  EXPECT_FALSE(first->IsLockedOut());
  first->ReleaseLocks();

  // No chapter is selected here, so Start must throw, leave the job failed with its text set and
  // create no converter.
  SmartPtr<CQVCONVDVDConversionJob> none = DVDJob("EMPTY", false);
  none->SetQueued(0);
  EXPECT_THROW(none->Start(), CZRException);
  EXPECT_EQ(CZRJobStatus::ResultFailed, none->GetResult());
  EXPECT_EQ(CString("No chapters selected for conversion."), none->GetErrorText());
  EXPECT_FALSE(none->HasConverter());
}

TEST_F(DVDJobTest, RecordIsTheStandardJobRecord) {
  SmartPtr<CQVCONVDVDConversionJob> job = DVDJob("TRIP");
  job->SetQueued(0);
  job->SetCompleted(CZRJobStatus::ResultSucceeded, 0);
  const std::vector<BYTE> bytes = StoredJob(job);
  Bytes golden;
  // This job has had no error set, and its record then carries E_FAIL as the code beside the empty
  // text.
  golden.str("").u32(E_FAIL).append(StoredPart(job->GetTargetFormat().Get()));
  golden.append(StoredPart(job->GetResizeInfo().Get()))
      .append(StoredPart(job->GetCropInfo().Get()))
      .append(StoredPart(job->GetDeInterlaceInfo().Get()))
      .append(StoredPart(job->GetTargetInfo().Get()))
      .u32(3)
      .u32(0)
      .u32(1);
  EXPECT_EQ(golden.b, bytes);
  // The reader builds the job from the stored structure (taking a new number), then the record
  // puts the stored name back.
  SmartPtr<CQVCONVDVDConversionJob> loaded = DVDJob("TRIP");
  modeltest::Load(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
  // The loaded job was created under a later number, so equal names show that the stored one
  // replaced it.
  EXPECT_EQ(job->GetTargetInfo()->GetFileName(), loaded->GetTargetInfo()->GetFileName());
  EXPECT_EQ(CString("Succeeded"), loaded->GetPropertyText(CQVCONVJob::PropStatus));
  EXPECT_EQ(CString("TRIP"), loaded->GetPropertyText(CQVCONVJob::PropName));
  const std::vector<BYTE> again = StoredJob(loaded);
  EXPECT_EQ(bytes.size(), again.size());
  // Compares byte by byte to report the first position that differs. The shorter length is the
  // limit, so unequal sizes do not read past an end.
  for (size_t i = 0; i < std::min(bytes.size(), again.size()); ++i)
    if (bytes[i] != again[i]) {
      ADD_FAILURE() << "differs at " << i << " of " << bytes.size();
      break;
    }
}

// Separators, colons and control characters turn into underscores, and dots and spaces at the ends
// are removed. A text with nothing left, such as "..", gives the fallback "DVD". In "..\..\etc"
// just the leading dots go, leaving "_.._etc".
TEST(SafeFileNameTest, OutsideTextBecomesOneNameInTheFolder) {
  const struct {
    const char* text;
    const char* name;
  } cases[] = {{"MY DISC", "MY DISC"}, {"a:b/c\\d", "a_b_c_d"}, {"..", "DVD"}, {".", "DVD"},
               {"", "DVD"},            {"  .x. ", "x"},         {"..\\..\\etc", "_.._etc"}, {"t\tab", "t_ab"}};
  for (const auto& c : cases) {
    const CString name = MakeSafeFileName(c.text, "DVD");
    EXPECT_EQ(CString(c.name), name) << c.text;
    EXPECT_TRUE(IsValidFileName(name)) << c.text;
  }
}

}  // namespace
