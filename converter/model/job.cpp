// The job base: status transitions, progress arithmetic, running time, held notices, the stored
// base record, the named locks and the job text tables.
#include "model/job.h"

#include <algorithm>

#include "core/exception.h"
#include "text/string_depository.h"
#include "win32/clock.h"
#include "win32/system.h"

// {8FA63E85-0607-41CB-8E4E-6E6EBB7979FA}
const GUID IID_CQVCONVStandardJob = {0x8FA63E85, 0x0607, 0x41CB, {0x8E, 0x4E, 0x6E, 0x6E, 0xBB, 0x79, 0x79, 0xFA}};
// {AF66AC64-5BDD-4765-90F8-057BC4786EE7}
const GUID IID_CQVCONVDVDConversionJob = {
    0xAF66AC64, 0x5BDD, 0x4765, {0x90, 0xF8, 0x05, 0x7B, 0xC4, 0x78, 0x6E, 0xE7}};

const char g_szMP3FormatCodecLock[] = "mp3_format_codec_lock";
const char g_szAudioCDTracksLock[] = "audio_cd_tracks_lock";
const char g_szDVDConversionLock[] = "dvd_conversion_lock";

// The ids are drawn while the program starts, so they are not compile-time constants: compare them
// with ==, since they cannot be case labels.
int CQVCONVJob::JobChanged = NextMessageId();
int CQVCONVJob::JobStateChanging = NextMessageId();
int CQVCONVJob::JobProgress = NextMessageId();
int CQVCONVJob::JobNotify = NextMessageId();
int CQVCONVJob::PreviewSettingChanged = NextMessageId();
int CQVCONVJob::JobReset = NextMessageId();
int CQVCONVJob::JobPropertiesChanged = NextMessageId();

namespace qv_job_base {

// A static inside a function is built at the first call, so the table is ready even for code that
// runs during static initialization. The other tables below work the same way.
const CZRStringDepository& JobStateTexts() {
  static const CZRStringDepository texts{{0, ""}, {1, "Preparing..."}, {2, "Working"}, {3, "Completed"}};
  return texts;
}

const CZRStringDepository& JobWorkingStateTexts() {
  static const CZRStringDepository texts{{0, "Running"}, {1, "Paused"}, {2, "Preparing..."}, {3, "Waiting..."}};
  return texts;
}

const CZRStringDepository& JobResultTexts() {
  static const CZRStringDepository texts{{0, "Succeeded"}, {1, "Stopped"}, {2, "Failed"}};
  return texts;
}

const CZRStringDepository& JobMessageTexts() {
  static const CZRStringDepository texts{
      {0, "Can't Create Path Name Specified."},
      {1, "Target file name matches source file name."},
      {2, "Unknown error occurred."},
      {3, " (failed to create thumbnail)"},
      {4, "File with the same name were found at the target folder. Please, check \"Overwrite\" options."},
      {5, "Conversion time out reached with no response while converting this item."},
      {6, "File not found."},
      {7, "Target folder has no room for new PSP file. Please remove some files or select another folder."},
      {8, "The PSP file name is too long. Please select another target folder."},
      {9, "The source file is damaged; the target holds what could be read of it"}};
  return texts;
}

const CZRStringDepository& JobProgressTexts() {
  static const CZRStringDepository texts{{0, "Preparing..."}, {1, "Converting..."}};
  return texts;
}

// These strings are the keys under which the properties are stored. OnStateChanging spells out
// four of them (ids 5 to 8) as literals, so both places must change together.
const CZRStringDepository& JobPropertyKeys() {
  static const CZRStringDepository keys{
      {0, "name"},         {1, "target"},       {2, "contents"},   {3, "percentage"}, {4, "src_size"},
      {5, "target_size"},  {6, "bitrate"},      {7, "timeleft"},   {8, "timeelapsed"}, {9, "notes"},
      {10, "status"},      {11, "error_desc"},  {12, "error_code"}, {13, "type_index"}, {14, "status_index"}};
  return keys;
}

CString LookupText(const CZRStringDepository& table, int id) {
  CString text;
  table.Lookup(id, text);
  return text;
}

// Whole seconds of wall-clock time: a change of the system clock during a run shifts the measured
// durations.
__time64_t JobNow() { return _time64(nullptr); }

ZRJobItemDrawFactory g_itemDrawFactory = nullptr;
SmartPtr<CZRJobLocks> g_jobLocks;

}  // namespace qv_job_base

using namespace qv_job_base;

CString GetJobStateText(int state) { return LookupText(JobStateTexts(), state); }
CString GetJobWorkingStateText(int subState) { return LookupText(JobWorkingStateTexts(), subState); }
CString GetJobResultText(int result) { return LookupText(JobResultTexts(), result); }
CString GetJobMessageText(int index) { return LookupText(JobMessageTexts(), index); }
CString GetJobProgressText(int index) { return LookupText(JobProgressTexts(), index); }

// Read once by each job's constructor, so jobs that already exist keep the drawing object they
// have.
void SetJobItemDrawFactory(ZRJobItemDrawFactory factory) { g_itemDrawFactory = factory; }

// ---- status ----

void CZRJobStatus::SetStatusText(LPCSTR text) {
  m_strStatusText = text;
  OnStatusTextChanged();
}

// The setters below follow the same order: return if nothing changes, call OnStateChanging while
// the old state can still be read, write the fields, then call OnStatusChanged. CQVCONVJob depends
// on this to tell a new run from a change within a run.
void CZRJobStatus::SetQueued(int subState) {
  if (m_nState == StateQueued && m_nQueuedState == subState) return;
  OnStateChanging(StateQueued);
  m_nQueuedState = subState;
  m_nState = StateQueued;
  m_nProgress = 0;
  OnStatusChanged();
}

void CZRJobStatus::SetIdle() {
  if (m_nState == StateIdle) return;
  OnStateChanging(StateIdle);
  m_nState = StateIdle;
  OnStatusChanged();
}

void CZRJobStatus::SetWorking(int subState) {
  if (m_nState == StateWorking && m_nWorkingState == subState) return;
  OnStateChanging(StateWorking);
  // Must run before m_nWorkingState is overwritten, because the job compares the old sub-state
  // with the new one to keep the time worked before a pause.
  OnWorkingStateChanging(subState);
  m_nState = StateWorking;
  m_nWorkingState = subState;
  OnStatusChanged();
}

void CZRJobStatus::SetCompleted(int result, int detail) {
  // A different detail alone counts as a change, so completing again with the same result but
  // another detail notifies once more.
  if (m_nState == StateCompleted && m_nResult == result && m_nResultDetail == detail) return;
  OnStateChanging(StateCompleted);
  OnCompleting(result, detail);
  m_nState = StateCompleted;
  m_nResult = result;
  m_nResultDetail = detail;
  OnStatusChanged();
}

// Finished items count in full and the current one by its share: with 2 of 5 items done and the
// current one at 50, the result is 40 + 10 = 50. The item count must not be 0, as MulDiv then
// returns -1.
int CZRJobStatus::GetPercent() const {
  return MulDiv(100, m_nItemsDone, m_nItemCount) + MulDiv(m_nProgress, 1, m_nItemCount);
}

// Progress only moves forward within an item: after 60, a report of 55 is dropped. The mark keeps
// the unclamped value, while m_nProgress stays within 0 to 100.
void CZRJobStatus::UpdateProgress(int value) {
  if (value < m_nHighestProgress) return;
  m_nHighestProgress = value;
  m_nProgress = std::clamp(value, 0, 100);
}

void CZRJobStatus::ResetProgressCount() {
  m_nHighestProgress = 0;
  // With one item and none done, GetPercent equals m_nProgress.
  m_nItemCount = 1;
  m_nItemsDone = 0;
}

// ---- locks ----

INT32 CZRJobLocks::Test(LPCSTR name) {
  const int index = Find(name);
  if (index < 0) return 0;
  SmartPtr<IZRProperty> property = GetAt(index);
  if (property->GetType() != VT_INT) return 0;
  INT32 value = 0;
  property->GetInt(value);
  return value;
}

// The one lock table of the process, created at first use and shared by all jobs.
SmartPtr<CZRJobLocks> GetJobLocks() {
  if (g_jobLocks.IsNull()) g_jobLocks = new CZRJobLocks;
  return g_jobLocks;
}

// ---- properties formats ----

INT32 CQVCONVJobPropertiesFormats::GetFormat(LPCSTR key) {
  const int index = Find(key);
  if (index < 0) return 0;
  SmartPtr<IZRProperty> property = GetAt(index);
  INT32 format = 0;
  try {
    property->GetInt(format);
  } catch (...) {
    return 0;
  }
  return format;
}

// ---- the job ----

CQVCONVJob::CQVCONVJob() {
  m_heldMessages.clear();
  m_bHolding = 0;
  m_itemDraw = g_itemDrawFactory ? g_itemDrawFactory(this) : SmartPtr<CZRConvJobItemDrawImpl>(new CZRConvJobItemDrawImpl);
  // A state change reaches OnStatusChanged, which uses the hold flag and the drawing object, so
  // both are set up before this call.
  SetIdle();
  m_bSelected = 0;
  m_bPreviewEnabled = 1;
  m_hPreviewWindow = nullptr;
  m_tRunStart = m_tRunEnd = m_tPause = JobNow();
  m_eventsListener.SetClient(this);
  m_pChangeCallback = nullptr;
}

CQVCONVJob::~CQVCONVJob() {
  m_itemDraw.Reset();
  // The listener was given this job in the constructor; the link is cut before the object goes
  // away.
  m_eventsListener.SetClient(nullptr);
}

void CQVCONVJob::SendMessage(IMessage* message) { Notify(nullptr, message); }

// Only the id is kept during a hold, so this route suits messages without data. Repeated ids are
// kept too, and are sent as often as they came.
void CQVCONVJob::SendHoldAware(int messageId) {
  if (m_bHolding) {
    m_heldMessages.push_back(static_cast<UINT>(messageId));
    return;
  }
  CZRMessage message(messageId);
  SendMessage(&message);
}

BOOL CQVCONVJob::NotifyChanged() {
  CZRMessage message(JobNotify);
  SendMessage(&message);
  return TRUE;
}

// The argument is not used: observers get the percentage worked out from the item counts, so
// UpdateProgress must be called first for a new value to show.
BOOL CQVCONVJob::SetProgress(int) {
  CZRGeneralMessage message(JobProgress, 0, GetPercent(), 0);
  SendMessage(&message);
  return TRUE;
}

void CQVCONVJob::NotifyChanged(SmartPtr<IZRProperty> property) {
  CZREnumeratedItem::NotifyChanged(property);
  if (!m_itemDraw.IsNull()) m_itemDraw->OnJobChanged(this);
}

void CQVCONVJob::SetPreviewEnabled(BOOL enabled) {
  // Compares truth values, so any two nonzero values count as the same setting and send no
  // message.
  if ((enabled != 0) == (m_bPreviewEnabled != 0)) return;
  m_bPreviewEnabled = enabled ? 1 : 0;
  SendHoldAware(PreviewSettingChanged);
}

void CQVCONVJob::SetPreviewWindow(HWND window) { m_hPreviewWindow = window; }

// Tells the job's own observers, which may be delayed by a hold, and then the process-wide subject
// at once, naming this job as the observer to leave out. Only a completed job returns to idle; a
// queued or working one keeps its state.
void CQVCONVJob::Reset() {
  SendHoldAware(JobReset);
  CZRMessage message(JobReset);
  CZRStandAloneSafeSubject::GetInstance()->Notify(static_cast<IObserver*>(this), &message);
  if (m_nState == StateCompleted) SetIdle();
}

SmartPtr<CZRJobLocks> CQVCONVJob::GetJobLocks() { return ::GetJobLocks(); }

void CQVCONVJob::SetChangeCallback(IQVCONVJobCB* callback) {
  // Null is ignored, so a callback can be replaced but not removed this way.
  if (callback) m_pChangeCallback = callback;
}

// Holds do not nest: a second call keeps the messages gathered so far, and a single EndHold ends
// the hold.
void CQVCONVJob::BeginHold() {
  if (!m_bHolding) m_heldMessages.clear();
  m_bHolding = 1;
}

void CQVCONVJob::EndHold() {
  // Cleared before the loop so that messages raised by observers go out directly; otherwise they
  // would be appended to the vector being walked and could invalidate the iteration.
  m_bHolding = 0;
  try {
    for (UINT id : m_heldMessages) {
      CZRMessage message(static_cast<int>(id));
      SendMessage(&message);
    }
  } catch (...) {
  }
}

// Adds the time of earlier stretches to the current one. Started at 100, paused at 130, resumed at
// 200 and asked at 210, the result is 30 + 10 = 40; during the pause it stays at 30.
LONGLONG CQVCONVJob::GetElapsedSeconds() {
  const __time64_t end = IsPaused() ? m_tPause : JobNow();
  return m_nEarlierSeconds + (end - m_tRunStart);
}

void CQVCONVJob::OnStateChanging(int newState) {
  // Moving between working sub-states, such as resuming from a pause, is not a new run and keeps
  // the seconds and statistics.
  if (newState == StateWorking && m_nState != StateWorking) {
    m_nEarlierSeconds = 0;
    // A new run: the statistics an earlier run left are not this run's.
    for (LPCSTR key : {"target_size", "bitrate", "timeleft", "timeelapsed"})
      if (Find(key) >= 0) AddString(key, CString());
  }
  if (newState == StateCompleted) m_tRunEnd = JobNow();
  CZRGeneralMessage message(JobStateChanging, 0, newState, 0);
  SendMessage(&message);
}

void CQVCONVJob::OnWorkingStateChanging(int newSubState) {
  // Adds the stretch that ended at the pause. This has to happen here, because OnStatusChanged
  // then moves m_tRunStart to the present.
  if (m_nState == StateWorking && m_nWorkingState == WorkingPaused && newSubState == WorkingRunning)
    m_nEarlierSeconds += m_tPause - m_tRunStart;
}

void CQVCONVJob::OnStatusChanged() {
  if (m_nState == StateWorking) {
    if (m_nWorkingState == WorkingPaused) {
      m_tPause = JobNow();
    } else {
      m_tRunStart = JobNow();
      m_tRunEnd = m_tRunStart;
    }
  }
  if (!m_itemDraw.IsNull()) m_itemDraw->Refresh();
  SendHoldAware(JobChanged);
  // The callback is told at once even during a hold; only the message to observers is held back.
  if (m_pChangeCallback) m_pChangeCallback->NotifyJobsChanged();
}

// The record is three INT32 values: state, result and preview. Only completion is kept, so a
// queued or working job loads as idle. A stopped job with preview on is written as 3, 1, 1. The
// result detail is not stored and loads as 0.
void CQVCONVJob::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const INT32 completed = m_nState == StateCompleted;
    ar << static_cast<INT32>(completed ? 3 : 0) << static_cast<INT32>(completed ? m_nResult : 0)
       << static_cast<INT32>(m_bPreviewEnabled ? 1 : 0);
    return;
  }
  INT32 state = 0, result = 0, preview = 0;
  ar >> state >> result >> preview;
  m_bPreviewEnabled = preview;
  if (state == 3)
    SetCompleted(result, 0);
  else
    SetIdle();
}

// ---- properties ----

CString CQVCONVJob::GetJobPropertyName(int id) { return JobPropertyKeys().GetString(id); }

// Formats 1 and 3 are shown as text and 4 as progress; a property with no format reads as 0 and is
// neither.
bool CQVCONVJob::IsPropertyTextFormat(int id) {
  const INT32 format = GetPropertiesFormats()->GetFormat(GetJobPropertyName(id));
  return format == 1 || format == 3;
}

bool CQVCONVJob::IsPropertyProgressFormat(int id) {
  return GetPropertiesFormats()->GetFormat(GetJobPropertyName(id)) == 4;
}

UINT CQVCONVJob::GetPropertyPercent(int id) {
  const int index = Find(GetJobPropertyName(id));
  if (index < 0) return 0;
  SmartPtr<IZRProperty> property = GetAt(index);
  if (property->GetType() == VT_INT) {
    INT32 value = 0;
    property->GetInt(value);
    return static_cast<UINT>(std::clamp(value, 0, 100));
  }
  if (property->GetType() == VT_R8) {
    double value = 0.0;
    property->GetDouble(value);
    return static_cast<UINT>(std::clamp(value * 100.0, 0.0, 100.0));
  }
  return 0;
}

// Strings come back unchanged and numbers in plain printf form, so 1.5 becomes "1.500000". A
// missing property or another type gives an empty text.
CString CQVCONVJob::GetPropertyText(int id) {
  const int index = Find(GetJobPropertyName(id));
  if (index < 0) return CString();
  SmartPtr<IZRProperty> property = GetAt(index);
  CString text;
  switch (property->GetType()) {
    case VT_BSTR:
      property->GetString(text);
      break;
    case VT_INT:
    case VT_I4: {
      INT32 value = 0;
      property->GetInt(value);
      text.Format("%d", value);
      break;
    }
    case VT_R8: {
      double value = 0.0;
      property->GetDouble(value);
      text.Format("%f", value);
      break;
    }
    default:
      break;
  }
  return text;
}
