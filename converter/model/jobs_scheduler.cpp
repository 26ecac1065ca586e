/*
 * Compares the clock with the start window on each slow tick and passes at most one start request
 * to the host while m_bStarted is set. That flag is the memory between ticks: the first tick in
 * the window that finds jobs sets it, and a tick after the window or a new start time clears it.
 * The tick subscription follows the host, being taken when one is set and given up before it
 * changes.
 */
#include "model/jobs_scheduler.h"

#include "core/notification_wnd.h"
#include "model/jobs_collection.h"

int ZRMSG_SCHEDULER_CHANGED = NextMessageId();

namespace {

constexpr __time64_t kStartWindowSeconds = 60;

// Rebuilds the time from its local fields, so 14:30:45 becomes 14:30:00 and the window runs to
// 14:31:00.
CTime DropSeconds(const CTime& t) {
  return CTime(t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), 0);
}

}  // namespace

BEGIN_ZRNOTIFY_MAP(CQVCONVJobsScheduler)
  ZRNOTIFY_HANDLER(ZRMSG_TICK_5000MS, OnTick)
END_ZRNOTIFY_MAP()

CQVCONVJobsScheduler::CQVCONVJobsScheduler()
    : m_startTime(DropSeconds(CTime::GetCurrentTime())),
      m_windowEnd(m_startTime.GetTime() + kStartWindowSeconds),
      m_weekdays(7, 1) {}

void CQVCONVJobsScheduler::SetEnabled(int enabled) {
  if ((enabled != 0) == (m_bEnabled != 0)) return;
  GetHost();  // without a host nothing changes
  m_bEnabled = enabled;
  NotifyThroughHost(ZRMSG_SCHEDULER_CHANGED);
}

void CQVCONVJobsScheduler::SetStartTime(const CTime& time) {
  m_startTime = DropSeconds(time);
  m_windowEnd = CTime(m_startTime.GetTime() + kStartWindowSeconds);
  m_bStarted = 0;
}

void CQVCONVJobsScheduler::SetWeekdayEnabled(int day, int enabled) {
  // The size is tested rather than 7, because Serialize takes the number of entries from the
  // archive.
  if (day >= 0 && day < static_cast<int>(m_weekdays.size())) m_weekdays[day] = enabled;
}

int CQVCONVJobsScheduler::IsWeekdayEnabled(int day) const {
  return day >= 0 && day < static_cast<int>(m_weekdays.size()) ? m_weekdays[day] : 0;
}

int CQVCONVJobsScheduler::IsTodayEnabled() const {
  // GetDayOfWeek counts from 1 for Sunday, so Wednesday, 4, reads entry 3.
  return IsWeekdayEnabled(CTime::GetCurrentTime().GetDayOfWeek() - 1);
}

int CQVCONVJobsScheduler::IsInStartWindow() const {
  const CTime now = CTime::GetCurrentTime();
  return m_startTime <= now && now <= m_windowEnd;
}

// At the exact end second this and IsInStartWindow both hold; OnTimer tests the window first, so
// that second still counts as inside.
int CQVCONVJobsScheduler::IsPastStartWindow() const { return CTime::GetCurrentTime() >= m_windowEnd; }

void CQVCONVJobsScheduler::OnTimer() {
  if (!m_bEnabled || !IsTodayEnabled()) return;
  IQVCONVConversionHost* host = GetHost();
  CQVCONVJobsCollection* jobs = host->GetJobsCollection();
  if (!jobs || jobs->GetCount() == 0) return;
  if (IsInStartWindow()) {
    if (m_bStarted) return;
    // Set before the jobs are examined and the host is called: a window without a startable job,
    // or with a start that throws, is used up and not tried again on the next tick. An empty list
    // returns earlier and leaves the window open.
    m_bStarted = 1;
    if (jobs->HasStartableJob()) host->StartConversion();
  } else if (IsPastStartWindow()) {
    m_bStarted = 0;
  }
}

void CQVCONVJobsScheduler::OnTick(ISubject*, IMessage*) {
  if (HasHost()) OnTimer();
}

CString CQVCONVJobsScheduler::GetScheduleText() const {
  if (!m_bEnabled) return "Not Scheduled";
  if (m_startTime.GetTime() - CTime::GetCurrentTime().GetTime() > kStartWindowSeconds)
    return m_startTime.Format("at %#c");
  return "in less than a minute...";
}

void CQVCONVJobsScheduler::OnHostChanged() {
  if (m_pHost) SubscribeNotifications();
}

void CQVCONVJobsScheduler::OnHostChanging(IQVCONVConversionHost*) {
  if (m_pHost) UnsubscribeNotifications();
}

void CQVCONVJobsScheduler::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_bEnabled << static_cast<LONGLONG>(m_startTime.GetTime()) << static_cast<LONGLONG>(m_windowEnd.GetTime());
    ar.WriteCount(m_weekdays.size());
    for (INT32 flag : m_weekdays) ar << flag;
  } else {
    // Everything is read into locals first, so an archive exception leaves the current schedule
    // whole.
    LONGLONG start = 0, end = 0;
    INT32 enabled = 0;
    ar >> enabled >> start >> end;
    std::vector<INT32> weekdays;
    for (DWORD_PTR n = ar.ReadCount(); n > 0; --n) {
      INT32 flag = 0;
      ar >> flag;
      weekdays.push_back(flag);
    }
    m_bEnabled = enabled;
    m_startTime = CTime(start);
    m_windowEnd = CTime(end);
    m_weekdays = std::move(weekdays);
  }
}
