/*
 * Turns timer ticks into job starts. A tick that finds a host runs one Dispatch pass, which counts
 * the working jobs and starts ready queued ones until the limit is reached. Setting a host links
 * the collection back to this dispatcher and attaches it to the timer, so the ticks begin with the
 * first host. The enabled flag only holds back new starts; working jobs go on.
 */
#include "model/jobs_dispatcher.h"

namespace {

// At most this many jobs work at a time.
constexpr int kMaxWorkingJobs = 1;

}  // namespace

BEGIN_ZRNOTIFY_MAP(CQVCONVJobsDispatcher)
  ZRNOTIFY_HANDLER(ZRMSG_TIMER_TICK, OnTick)
END_ZRNOTIFY_MAP()

CQVCONVJobsDispatcher::~CQVCONVJobsDispatcher() {
  if (!m_timer.IsNull()) m_timer->Detach(static_cast<IObserver*>(this));
  m_timer.Reset();
}

void CQVCONVJobsDispatcher::SetHost(CQVCONVJobsCollection* host) {
  CZRExtensionObserverImpl<CQVCONVJobsCollection>::SetHost(host);
}

void CQVCONVJobsDispatcher::OnHostChanging(CQVCONVJobsCollection*) {
  // The link is cleared only while it still points here, so a dispatcher that has since taken over
  // the collection keeps its own.
  if (m_pHost && m_pHost->GetDispatcher() == this) m_pHost->SetDispatcher(nullptr);
}

void CQVCONVJobsDispatcher::OnHostChanged() {
  if (!m_pHost) return;
  m_pHost->SetDispatcher(this);
  EnsureTimer();
}

void CQVCONVJobsDispatcher::EnsureTimer() {
  if (m_timer.IsNull()) m_timer = new CZRTimer;
  m_timer->Attach(static_cast<IObserver*>(this));
}

void CQVCONVJobsDispatcher::StopTimer() {
  if (m_pHost && !m_timer.IsNull()) m_timer->Detach(static_cast<IObserver*>(this));
}

int CQVCONVJobsDispatcher::GetRunningCount() {
  CQVCONVJobsCollection* jobs = GetHost();
  int count = 0;
  const int n = jobs->GetCount();
  for (int i = 0; i < n; ++i) count += jobs->GetJob(i)->GetState() == CZRJobStatus::StateWorking;
  return count;
}

int CQVCONVJobsDispatcher::CanStartJob(int index) { return GetHost()->GetJob(index)->CheckReady() ? 1 : 0; }

void CQVCONVJobsDispatcher::StartJob(int index) { GetHost()->GetJob(index)->Start(); }

void CQVCONVJobsDispatcher::Dispatch() {
  if (!IsEnabled()) return;
  // With one job working, 1 - 1 leaves 0 and the loop never runs.
  int budget = kMaxWorkingJobs - GetRunningCount();
  CQVCONVJobsCollection* jobs = GetHost();
  const int n = jobs->GetCount();
  for (int i = 0; i < n && budget > 0; ++i) {
    if (jobs->GetJob(i)->GetState() != CZRJobStatus::StateQueued) continue;
    try {
      if (CanStartJob(i)) {
        StartJob(i);
        // Reached only when StartJob returned, so a job that throws uses up no place and the next
        // queued one gets its chance.
        --budget;
      }
    } catch (...) {
      // The job stays as the call left it; the next ones are still tried.
    }
  }
}

void CQVCONVJobsDispatcher::OnTick(ISubject*, IMessage*) {
  if (HasHost()) Dispatch();
}
