// Scheduled conversion: the schedule dialog and the wait for the start.
#include "app/schedule_dlg.h"

#include "app/app.h"
#include "core/shell_utils.h"
#include "ui/guarded_wnd.h"

namespace {

constexpr UINT_PTR kWaitingTickTimer = 1;

// The minute of a local date and time: seconds 0, daylight saving left to the system.
CTime ScheduleMinute(int year, int month, int day, int hour, int minute) {
  return CTime(year, month, day, hour, minute, 0, -1);
}

}  // namespace

// ---- schedule ----

CQVCONVScheduleDlg::CQVCONVScheduleDlg(INT32 overwrite, INT32 turnOff, CWnd* parent)
    : CDialog(IsOverwriteOptionsEnabled() ? IDD_SCHEDULE : IDD_SCHEDULE_SHORT, parent),
      m_nTemplateId(IsOverwriteOptionsEnabled() ? IDD_SCHEDULE : IDD_SCHEDULE_SHORT),
      m_startTime(0),
      m_nOverwrite(overwrite),
      m_nTurnOff(turnOff) {}

CQVCONVScheduleDlg::~CQVCONVScheduleDlg() = default;

LRESULT CQVCONVScheduleDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CDialog, message, wParam, lParam)
}

void CQVCONVScheduleDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SCHEDULE_TIME, m_time);
  DDX_Control(pDX, IDC_SCHEDULE_DATE, m_date);
  // OnInitDialog and OnOK use the same test, because without it they would reach for buttons that
  // have no window.
  if (HasOverwriteChoice()) {
    DDX_Control(pDX, IDC_SCHEDULE_OVERWRITE, m_overwrite);
    DDX_Control(pDX, IDC_SCHEDULE_RENAME, m_rename);
  }
  DDX_Control(pDX, IDC_SCHEDULE_TURN_OFF, m_turnOff);
}

BOOL CQVCONVScheduleDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Affects the display only, a 12-hour clock with AM or PM; OnOK still gets the hour as 0 to 23
  // in the SYSTEMTIME.
  m_time.SetFormat("hh':'mm' 'tt");
  // Offers the next minute: opened at 10:15:40 it holds 10:16:40, which OnOK cuts to 10:16:00,
  // still 20 seconds ahead.
  const CTime inAMinute(CTime::GetCurrentTime().GetTime() + 60);
  m_time.SetTime(inAMinute);
  if (HasOverwriteChoice()) {
    // 0 stands for rename and 1 for overwrite; another value leaves both buttons clear.
    if (m_nOverwrite == 0) m_rename.SetCheck(BST_CHECKED);
    else if (m_nOverwrite == 1) m_overwrite.SetCheck(BST_CHECKED);
  }
  m_turnOff.SetCheck(m_nTurnOff ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// Joins the day from one control with the hour and minute from the other; the seconds are dropped.
void CQVCONVScheduleDlg::OnOK() {
  SYSTEMTIME date{}, time{};
  m_date.GetTime(&date);
  m_time.GetTime(&time);
  const CTime start = ScheduleMinute(date.wYear, date.wMonth, date.wDay, time.wHour, time.wMinute);
  const CTime now = CTime::GetCurrentTime();
  // Now is cut to the minute as well, so the current minute is accepted. At 10:15:40 a choice of
  // 10:15 becomes 10:15:00 and equals this value, while 10:14 is refused.
  const CTime thisMinute = ScheduleMinute(now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(), now.GetMinute());
  if (start < thisMinute) {
    ShowErrorMessage("Schedule date/time is invalid, scheduled conversions can only occur after current time.");
    // The dialog stays open for another choice, and the members keep their old values.
    return;
  }
  m_startTime = start;
  if (HasOverwriteChoice()) m_nOverwrite = m_overwrite.GetCheck() == BST_CHECKED ? 1 : 0;
  m_nTurnOff = m_turnOff.GetCheck() == BST_CHECKED ? 1 : 0;
  EndDialog(IDOK);
}

// ---- waiting for the start ----

BEGIN_MESSAGE_MAP(CQVCONVJobsStartWaitingDlg, CDialog)
  ON_WM_TIMER()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVCONVJobsStartWaitingDlg)
  ZRNOTIFY_HANDLER(CQVCONVJob::JobChanged, OnJobChanged)
END_ZRNOTIFY_MAP()

CQVCONVJobsStartWaitingDlg::CQVCONVJobsStartWaitingDlg(CQVCONVJobsScheduler* scheduler, CWnd* parent)
    : CDialog(IDD_JOBS_START_WAITING, parent), m_scheduler(scheduler) {}

// Drops the model while the dialog's own members still exist.
CQVCONVJobsStartWaitingDlg::~CQVCONVJobsStartWaitingDlg() { SetModel(nullptr); }

LRESULT CQVCONVJobsStartWaitingDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CDialog, message, wParam, lParam)
}

void CQVCONVJobsStartWaitingDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_WAITING_TEXT, m_text);
}

CString CQVCONVJobsStartWaitingDlg::GetStartText() const {
  return CString("Conversion starts ") + (m_scheduler.IsNull() ? CString("Not Scheduled") : m_scheduler->GetScheduleText());
}

// Runs on every tick, so the text is set only when it differs, which spares a needless repaint
// each second.
void CQVCONVJobsStartWaitingDlg::ShowStartText() {
  if (m_text.m_hWnd == nullptr) return;
  const CString text = GetStartText();
  CString shown;
  m_text.GetWindowText(shown);
  if (shown != text) m_text.SetWindowText(text);
}

BOOL CQVCONVJobsStartWaitingDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The queue was already running before the window existed, so RequestEnd could only leave a
  // flag. The dialog closes now with the same IDOK, and no timer is started.
  if (m_bEndRequested) {
    EndDialog(IDOK);
    return TRUE;
  }
  ShowStartText();
  // SetTimer gives 0 on failure; the result is kept so that OnDestroy kills only a timer that was
  // really set.
  m_nTimer = SetTimer(kWaitingTickTimer, 1000, nullptr);
  return TRUE;
}

// The tick only refreshes the text. The end of the wait comes from the job notifications, not from
// the clock.
void CQVCONVJobsStartWaitingDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kWaitingTickTimer) ShowStartText();
  else CDialog::OnTimer(nIDEvent);
}

void CQVCONVJobsStartWaitingDlg::OnDestroy() {
  if (m_nTimer != 0) KillTimer(m_nTimer);
  m_nTimer = 0;
  CDialog::OnDestroy();
}

// IDCANCEL tells a wait the user gave up from one ended by the start, which gives IDOK.
void CQVCONVJobsStartWaitingDlg::OnCancel() { EndDialog(IDCANCEL); }

void CQVCONVJobsStartWaitingDlg::OnModelChanged() {
  if (!HasModel()) return;
  SmartPtr<CQVCONVJobsCollection> jobs = GetModel();
  // Observing begins before the idle test, so a queue that starts around this moment is noticed
  // either by the test or by a notification.
  jobs->AttachObserverToJobs(this);
  if (!jobs->IsIdle()) RequestEnd();
}

// Has to run while GetModel still returns the old collection, since that is the one whose jobs
// must let go of the dialog.
void CQVCONVJobsStartWaitingDlg::OnModelChanging() {
  if (HasModel()) GetModel()->DetachObserverFromJobs(this);
}

// A change in a job is only a hint; the wait ends when the queue as a whole is no longer idle.
void CQVCONVJobsStartWaitingDlg::OnJobChanged(ISubject*, IMessage*) {
  if (!HasModel() || GetModel()->IsIdle()) return;
  RequestEnd();
}

// EndDialog needs a window. Before there is one, the request is remembered and OnInitDialog
// carries it out.
void CQVCONVJobsStartWaitingDlg::RequestEnd() {
  if (m_hWnd != nullptr) EndDialog(IDOK);
  else m_bEndRequested = TRUE;
}
