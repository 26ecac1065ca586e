/*
 * Reports the life of one long task to its observers and carries a request to abort back to it.
 * Start, SetProgress and Finish each announce the new state before their own message, so an
 * observer handling the second already sees the right state. The task calls Start, then
 * SetProgress as it works, ending early when that returns nonzero, then Finish. Aborting is
 * cooperative: RequestAbort only raises a flag, guarded by a mutex, that the next SetProgress
 * reads.
 */
#include "core/job_model.h"

int ZRMSG_JOB_STATE_CHANGED = NextMessageId();
int ZRMSG_JOB_STARTED = NextMessageId();
int ZRMSG_JOB_PROGRESS = NextMessageId();
int ZRMSG_JOB_FINISHED = NextMessageId();
int ZRMSG_JOB_EXECUTE = NextMessageId();
int ZRMSG_JOB_PUMP_MESSAGES = NextMessageId();
int ZRMSG_JOB_NOTE = NextMessageId();

const CZRStringDepository& GetJobStateTexts() {
  static const CZRStringDepository s_texts{
      {CZRJobModel::StateInitializing, "Initializing..."},
      {CZRJobModel::StateProcessing, "Processing..."},
      {CZRJobModel::StateDone, "Done."},
  };
  return s_texts;
}

namespace {

// Holds the mutex for one read or write of the abort flag.
class MutexLock {
 public:
  explicit MutexLock(HANDLE mutex) : m_h(mutex) { WaitForSingleObject(m_h, INFINITE); }
  ~MutexLock() { ReleaseMutex(m_h); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  HANDLE m_h;
};

}  // namespace

CZRJobModel::CZRJobModel() {
  m_hMutex = CreateMutex(nullptr, FALSE, nullptr);
  // CreateMutex reports failure with null, not INVALID_HANDLE_VALUE, so the null test is enough.
  if (!m_hMutex) AfxThrowMemoryException();
}

CZRJobModel::~CZRJobModel() {
  if (m_hMutex) CloseHandle(m_hMutex);
}

void CZRJobModel::Send(int id) {
  CZRMessage message(id);
  Notify(nullptr, &message);
}

void CZRJobModel::SetState(INT32 state) {
  m_nState = state;
  Send(ZRMSG_JOB_STATE_CHANGED);
}

void CZRJobModel::Execute() { Send(ZRMSG_JOB_EXECUTE); }

void CZRJobModel::RequestAbort() {
  MutexLock lock(m_hMutex);
  m_bAbortRequested = 1;
}

BOOL CZRJobModel::IsAbortRequested() {
  MutexLock lock(m_hMutex);
  return m_bAbortRequested;
}

void CZRJobModel::Start() {
  SetState(StateInitializing);
  {
    // The inner block releases the mutex before observers run. A request raised earlier, even
    // during the state message just sent, is forgotten; one raised from ZRMSG_JOB_STARTED on
    // counts.
    MutexLock lock(m_hMutex);
    m_bAbortRequested = 0;
  }
  Send(ZRMSG_JOB_STARTED);
}

BOOL CZRJobModel::SetProgress(INT32 percent) {
  SetState(StateProcessing);
  if (IsAbortRequested()) return TRUE;
  CZRJobModelProgressMessage message(ZRMSG_JOB_PROGRESS, percent);
  Notify(nullptr, &message);
  return FALSE;
}

void CZRJobModel::Finish() {
  SetState(StateDone);
  Send(ZRMSG_JOB_FINISHED);
}

void CZRJobModel::SetTitle(LPCSTR title) {
  m_strTitle = title;
  Send(ZRMSG_JOB_STATE_CHANGED);
}

void CZRJobModel::SetDetail(LPCSTR detail) {
  CString text(detail);
  if (text == m_strDetail) return;
  m_strDetail = text;
  Send(ZRMSG_JOB_STATE_CHANGED);
}

void CZRJobModel::GetStatusText(CString& text) {
  if (!m_strTitle.IsEmpty()) {
    text = m_strTitle;
    if (!m_strDetail.IsEmpty()) text += " - " + m_strDetail;
    return;
  }
  // Without a title the state text leads: state 1 with detail "a.txt" gives "Processing... a.txt".
  CString state;
  GetJobStateTexts().Lookup(m_nState, state);
  text = state;
  if (!m_strDetail.IsEmpty()) text += " " + m_strDetail;
}

void CZRJobModel::PumpMessages() { Send(ZRMSG_JOB_PUMP_MESSAGES); }

void CZRJobModel::AddNote(LPCSTR note) {
  CZRJobModelNoteMessage message(ZRMSG_JOB_NOTE, note);
  Notify(nullptr, &message);
}
