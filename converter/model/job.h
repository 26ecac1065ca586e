// What every conversion task shares: its status (state, sub-state, result, progress), the job
// base with its notifications, running-time accounting and held notices, the two job type ids,
// the process-wide named locks and the job text tables.
#pragma once

#include <afx.h>
#include <afxcoll.h>

#include <vector>

#include "core/message.h"
#include "core/property.h"
#include "core/subject.h"
#include "model/job_events_listener.h"

class CQVCONVSourceInfo;
class CQVCONVTargetFormat;
class CQVCONVJob;
class CQVCONVStandardJob;
class CQVCONVDVDConversionJob;

// The job type ids, stored as GUID text in the tasks file.
extern const GUID IID_CQVCONVStandardJob;       // {8FA63E85-0607-41CB-8E4E-6E6EBB7979FA}
extern const GUID IID_CQVCONVDVDConversionJob;  // {AF66AC64-5BDD-4765-90F8-057BC4786EE7}

// State, sub-states, result and progress of a job.
class CZRJobStatus {
 public:
  enum { StateIdle = 0, StateQueued = 1, StateWorking = 2, StateCompleted = 3 };
  enum { QueuedReady = 0, QueuedHeld = 1 };
  enum { WorkingRunning = 0, WorkingPaused = 1, WorkingPreparing = 2, WorkingWaiting = 3 };
  enum { ResultSucceeded = 0, ResultStopped = 1, ResultFailed = 2 };
  enum { DetailNone = 0, DetailSkipped = 1 };

  CZRJobStatus() = default;
  virtual ~CZRJobStatus() = default;

  virtual int GetState() const { return m_nState; }
  virtual int GetWorkingState() const { return m_nWorkingState; }
  virtual int GetQueuedState() const { return m_nQueuedState; }
  virtual int GetResult() const { return m_nResult; }
  virtual int GetResultDetail() const { return m_nResultDetail; }
  virtual void SetStatusText(LPCSTR text);
  virtual CString GetStatusText() const { return m_strStatusText; }
  virtual void SetQueued(int subState);
  virtual void SetIdle();
  // 100 × items done / item count + progress / item count, each rounded as MulDiv rounds.
  virtual int GetPercent() const;
  // Ignored below the highest value since the last reset; stored clamped to 0..100.
  virtual void UpdateProgress(int value);
  virtual void SetWorking(int subState);
  virtual void SetCompleted(int result, int detail);

  // Hooks, called while the old values are still in place.
  virtual void OnStateChanging(int /*newState*/) {}
  virtual void OnWorkingStateChanging(int /*newSubState*/) {}
  virtual void OnCompleting(int /*result*/, int /*detail*/) {}
  // After every change; resets the highest progress here.
  virtual void OnStatusChanged() { m_nHighestProgress = 0; }
  virtual void OnStatusTextChanged() {}

  int GetProgress() const { return m_nProgress; }
  int GetItemCount() const { return m_nItemCount; }
  int GetItemsDone() const { return m_nItemsDone; }
  int GetHighestProgress() const { return m_nHighestProgress; }
  void SetItemCount(int count) { m_nItemCount = count; }
  void SetItemsDone(int done) { m_nItemsDone = done; }
  void SetHighestProgress(int value) { m_nHighestProgress = value; }
  // Highest progress 0, one item, none done (a new conversion).
  void ResetProgressCount();

 protected:
  int m_nState = StateIdle;
  int m_nQueuedState = QueuedReady;
  int m_nWorkingState = WorkingRunning;
  int m_nResult = ResultSucceeded;
  int m_nResultDetail = DetailNone;
  CString m_strStatusText;
  int m_nProgress = 0;
  int m_nItemCount = 1;
  int m_nItemsDone = 0;
  int m_nHighestProgress = 0;
};

// Texts of the status tables, by value; empty for a value outside a table.
CString GetJobStateText(int state);
CString GetJobWorkingStateText(int subState);
CString GetJobResultText(int result);
// The job message texts (0 to 8) and the progress texts of a starting job (0 "Preparing...",
// 1 "Converting...").
CString GetJobMessageText(int index);
CString GetJobProgressText(int index);

// What the dispatcher and the lists run a job through.
struct IZRJobExec {
  virtual void Reserved() = 0;
  // 1 when the job may start now.
  virtual BOOL CheckReady() = 0;
  virtual void Start() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual void Fail(LPCSTR text) = 0;
  virtual CString GetErrorText() = 0;
  virtual BOOL IsWatchdogEnabled() = 0;
  virtual BOOL HasConverter() = 0;
  virtual BOOL SetProgress(int percent) = 0;
  virtual BOOL NotifyChanged() = 0;
  virtual ~IZRJobExec() = default;
};

// Told after every status change of a job (the jobs collection).
struct IQVCONVJobCB {
  virtual void NotifyJobsChanged() = 0;
  virtual ~IQVCONVJobCB() = default;
};

// The drawer of one task row of the thumbnails list. The views supply the real one through
// SetJobItemDrawFactory; without a factory a job gets this plain one, which draws nothing.
class CZRConvJobItemDrawImpl : public CZRCustomListItem {
 public:
  // Called after every status change of the job.
  virtual void Refresh() {}
  // Called after every change notice of the job.
  virtual void OnJobChanged(CQVCONVJob* /*job*/) {}
};
typedef SmartPtr<CZRConvJobItemDrawImpl> (*ZRJobItemDrawFactory)(CQVCONVJob* job);
void SetJobItemDrawFactory(ZRJobItemDrawFactory factory);

// The process-wide named locks: an integer property per lock, taken while it is not 0.
class CZRJobLocks : public CRefCountImpl<IRefCount>, public CZRPropertyBag {
 public:
  void Take(LPCSTR name) { AddInt(name, 1); }
  // The lock's value; 0 when absent or not an integer.
  INT32 Test(LPCSTR name);
  // Every lock at once.
  void ReleaseAll() { RemoveAll(); }
};
SmartPtr<CZRJobLocks> GetJobLocks();

extern const char g_szMP3FormatCodecLock[];  // "mp3_format_codec_lock"
extern const char g_szAudioCDTracksLock[];   // "audio_cd_tracks_lock"
extern const char g_szDVDConversionLock[];   // "dvd_conversion_lock"

// Per property key, how the task lists show the value: 0 drawn by the list itself, 1 and 3 text,
// 4 progress bar.
class CQVCONVJobPropertiesFormats : public CZREnumeratedItemPropertiesFormats {
 public:
  // 0 when the key has no entry or its value is not an integer.
  INT32 GetFormat(LPCSTR key) override;
};

typedef CRefCountImpl2<CZREnumeratedItem, CZRSafeSubject<CZRSubjectObserver>> CQVCONVJobItemBase;

class CQVCONVJob : public IZRJobExec,
                   public CZRJobStatus,
                   public IQVCONVJobEventsListenerClient,
                   public CQVCONVJobItemBase {
 public:
  // Messages to the job's observers (sent with no sender).
  static int JobChanged;             // plain, hold-aware
  static int JobStateChanging;       // CZRGeneralMessage, Param2: the new state
  static int JobProgress;            // CZRGeneralMessage, Param2: the percent
  static int JobNotify;              // plain
  static int PreviewSettingChanged;  // plain, hold-aware
  static int JobReset;               // plain, hold-aware
  static int JobPropertiesChanged;   // plain

  // The job property ids and their keys.
  enum ENUM_PROPERTY {
    PropName = 0,
    PropTarget,
    PropContents,
    PropPercentage,
    PropSrcSize,
    PropTargetSize,
    PropBitrate,
    PropTimeLeft,
    PropTimeElapsed,
    PropNotes,
    PropStatus,
    PropErrorDesc,
    PropErrorCode,
    PropTypeIndex,
    PropStatusIndex,
    PropCount
  };

  CQVCONVJob();
  ~CQVCONVJob() override;

  // ---- IZRJobExec (the base part) ----
  void Reserved() override {}
  BOOL CheckReady() override { return TRUE; }
  BOOL IsWatchdogEnabled() override { return TRUE; }
  // Sends JobNotify.
  BOOL NotifyChanged() override;
  // Sends JobProgress with GetPercent.
  BOOL SetProgress(int percent) override;

  // ---- the job table ----
  virtual SmartPtr<CQVCONVSourceInfo> GetSourceInfo() = 0;
  virtual SmartPtr<CQVCONVTargetFormat> GetTargetFormat() = 0;
  virtual BOOL CanPreview() { return FALSE; }
  virtual void SetPreviewEnabled(BOOL enabled);
  virtual void SetPreviewWindow(HWND window);
  // Sends JobReset (also to the process-wide job subject); a completed job becomes idle.
  virtual void Reset();
  virtual SmartPtr<CZRJobLocks> GetJobLocks();

  // ---- the enumerated item ----
  // The item's own notice, then the drawer's OnJobChanged.
  void NotifyChanged(SmartPtr<IZRProperty> property) override;
  // True and a new reference when the id is the class's own.
  virtual bool QueryJobType(REFGUID typeId, void** job) = 0;
  virtual GUID GetJobTypeId() = 0;
  SmartPtr<CZRConvJobItemDrawImpl> GetItemDrawImpl() { return m_itemDraw; }
  SmartPtr<IZRCustomListItem> GetCustomListItem() override { return m_itemDraw.Get(); }

  // ---- status predicates ----
  BOOL IsActive() const { return m_nState == StateQueued || m_nState == StateWorking; }
  BOOL IsNotActive() const { return m_nState == StateIdle || m_nState == StateCompleted; }
  BOOL IsPaused() const { return m_nState == StateWorking && m_nWorkingState == WorkingPaused; }
  BOOL IsSucceeded() const { return m_nState == StateCompleted && m_nResult == ResultSucceeded; }
  BOOL IsUnsuccessful() const { return m_nState == StateCompleted && m_nResult != ResultSucceeded; }

  BOOL IsPreviewEnabled() const { return m_bPreviewEnabled; }
  HWND GetPreviewWindow() const { return m_hPreviewWindow; }
  // A callback of none leaves the old one.
  void SetChangeCallback(IQVCONVJobCB* callback);
  IQVCONVJobCB* GetChangeCallback() const { return m_pChangeCallback; }
  // Held notices are kept in order and sent by EndHold.
  void BeginHold();
  void EndHold();
  BOOL IsHolding() const { return m_bHolding; }

  // Running seconds: earlier seconds + (now or the pause moment) - start of the running period.
  LONGLONG GetElapsedSeconds();
  __time64_t GetRunStartTime() const { return m_tRunStart; }
  __time64_t GetRunEndTime() const { return m_tRunEnd; }
  __time64_t GetPauseTime() const { return m_tPause; }
  LONGLONG GetEarlierRunningSeconds() const { return m_nEarlierSeconds; }

  // Property keys and display formats (the job's formats object).
  static CString GetJobPropertyName(int id);
  bool IsPropertyTextFormat(int id);
  bool IsPropertyProgressFormat(int id);
  UINT GetPropertyPercent(int id);
  CString GetPropertyText(int id);

  // The stored base record: state word (3 completed, else 0), result, preview flag.
  void Serialize(CArchive& ar) override;

  // One count for the item and the subject parts.
  LONG AddRef() override { return CQVCONVJobItemBase::AddRef(); }
  // Deleted through the job's own pointer: the counting part is not at the job's start.
  LONG Release() override {
    LONG n = DropReference();
    if (n == 0) delete this;
    return n;
  }
  bool QueryGuid(REFGUID guid, void** ppv) override { return ZRQueryGuidNone(guid, ppv); }

  // ---- status hooks ----
  void OnStateChanging(int newState) override;
  void OnWorkingStateChanging(int newSubState) override;
  void OnStatusChanged() override;

 protected:
  // Sends a plain message, or keeps its id while notices are held.
  void SendHoldAware(int messageId);
  void SendMessage(IMessage* message);

  std::vector<UINT> m_heldMessages;
  INT32 m_bHolding = 0;
  SmartPtr<CZRConvJobItemDrawImpl> m_itemDraw;
  __time64_t m_tRunStart = 0;
  __time64_t m_tRunEnd = 0;
  __time64_t m_tPause = 0;
  LONGLONG m_nEarlierSeconds = 0;
  IQVCONVJobCB* m_pChangeCallback = nullptr;
  CQVCONVJobEventsListener m_eventsListener;
  INT32 m_bPreviewEnabled = 1;
  HWND m_hPreviewWindow = nullptr;
};

// Typed access by job type; CZRNoInterfaceException "standard job" when the job does not answer.
SmartPtr<CQVCONVStandardJob> GetStandardJob(CQVCONVJob* job);
SmartPtr<CQVCONVDVDConversionJob> GetDVDConversionJob(CQVCONVJob* job);
