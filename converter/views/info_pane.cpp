// The conversion information pane: preview, current task statistics, queue state and the Stop,
// Pause and Resume bars, all refreshed from the model's messages.
#include "views/info_pane.h"

#include <algorithm>
#include <cstdlib>

#include "app/main_frame.h"
#include "engine/converter.h"
#include "model/dvd_job.h"
#include "model/jobs_collection.h"
#include "model/standard_job.h"
#include "text/value_format.h"
#include "views/output_pane.h"

// Messages from the model and its jobs pass through the notify map to handlers, which call small
// Update methods. Those read the model afresh and write the result into the dialog's controls, so
// little is kept between messages beyond the single-file flag, the time estimator and the flag for
// observing jobs. UpdateFileMode has to run before UpdateLayout and UpdateQueueStatus, because
// both act on the flag it sets. The Update methods can be called before the window, its controls
// or a model exist; they then skip the part that is lacking. The toolbars are made in OnCreate but
// get their final places in OnInitialUpdate, when the dialog's placeholders can be measured.
IMPLEMENT_DYNCREATE(CQVConvConvertingInfoView, CFormView)

BEGIN_MESSAGE_MAP(CQVConvConvertingInfoView, CZRHelpFormNoActivateParentView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_CTLCOLOR()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BEGIN_ZRNOTIFY_MAP(CQVConvConvertingInfoView)
ZRNOTIFY_HANDLER(ZRMSG_JOBS_CHANGED, OnJobStateChanged)
ZRNOTIFY_HANDLER(ZRMSG_COLLECTION_CHANGED, OnTasksChanged)
ZRNOTIFY_HANDLER(CQVCONVJob::JobChanged, OnJobStateChanged)
ZRNOTIFY_HANDLER(CQVCONVJob::JobProgress, OnJobProgress)
ZRNOTIFY_HANDLER(CQVCONVJob::PreviewSettingChanged, OnJobPreviewChanged)
ZRNOTIFY_HANDLER(CQVCONVJob::JobPropertiesChanged, OnJobPropertiesChanged)
END_ZRNOTIFY_MAP()

namespace {

// Together with the labels below, these controls are shown only when the model holds more than one
// task; UpdateLayout switches both tables.
constexpr int kQueueValues[] = {IDC_QV_INFO_FILE, IDC_QV_INFO_SUCCEEDED, IDC_QV_INFO_FAILED, IDC_QV_INFO_QUEUE_ETA};
constexpr int kQueueTexts[] = {IDC_QV_INFO_QUEUE_HEADER, IDC_QV_INFO_FILE_LABEL, IDC_QV_INFO_SUCCEEDED_LABEL,
                               IDC_QV_INFO_FAILED_LABEL, IDC_QV_INFO_QUEUE_ETA_LABEL};
// Identifiers looked up by OnCtlColor to choose a row's background. A control in neither table
// that is also not the preview or a header gets the base class's colours.
constexpr int kDarkRows[] = {1033, 1035, 1043, 1046, 1048, 1049, 1052, 1053};
constexpr int kLightRows[] = {1034, 1036, 1042, 1044, 1047, 1051, 1057, 1058};

// The range is half open: last points one past the final element, as std::end gives it.
bool Contains(const int* first, const int* last, int id) {
  for (; first != last; ++first)
    if (*first == id) return true;
  return false;
}

// Does nothing for a control that has no window yet, which lets the Update methods run early.
// Equal text is not written again, so frequent progress messages do not repaint unchanged fields.
void SetText(CWnd& wnd, LPCSTR text) {
  if (wnd.GetSafeHwnd() == nullptr) return;
  CString old;
  wnd.GetWindowText(old);
  if (old != text) wnd.SetWindowText(text);
}

}  // namespace

// The brushes are members because OnCtlColor hands out their handles and Windows paints with them
// after the handler has returned; they must live as long as the view.
CQVConvConvertingInfoView::CQVConvConvertingInfoView() : CZRHelpFormNoActivateParentView(IDD_QV_INFO_PANE) {
  m_darkBrush.CreateSolidBrush(RGB(207, 210, 214));
  m_lightBrush.CreateSolidBrush(RGB(247, 250, 254));
  m_headerBrush.CreateSolidBrush(RGB(83, 83, 83));
  SetConversionInfoViewExists(TRUE);
}

// OnDestroy drops the model too; the repeat here covers a view that is deleted without its window
// having been destroyed through that handler.
CQVConvConvertingInfoView::~CQVConvConvertingInfoView() {
  SetModel(nullptr);
  SetConversionInfoViewExists(FALSE);
}

// ---- creation ----

int CQVConvConvertingInfoView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CZRHelpFormNoActivateParentView::OnCreate(lpCreateStruct) == -1) return -1;
  struct Bar {
    CMFCToolBar& bar;
    UINT id, resource, hot;
  } bars[] = {{m_stopBar, IDW_QV_STOP_BAR, IDR_QV_STOP_BAR, IDR_QV_STOP_BAR_HOT},
              {m_resumeBar, IDW_QV_RESUME_BAR, IDR_QV_RESUME_BAR, IDR_QV_RESUME_BAR_HOT},
              {m_pauseBar, IDW_QV_PAUSE_BAR, IDR_QV_PAUSE_BAR, IDR_QV_PAUSE_BAR_HOT}};
  for (Bar& b : bars) {
    // The style lacks WS_VISIBLE, so a bar stays hidden until it is shown explicitly. A bar that
    // cannot be created or loaded makes OnCreate return -1, which fails the creation of the whole
    // view.
    if (!b.bar.CreateEx(this, TBSTYLE_TRANSPARENT,
                        WS_CHILD | CBRS_ALIGN_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                        CRect(1, 1, 1, 1), b.id))
      return -1;
    if (!b.bar.LoadToolBar(b.resource, 0, 0, TRUE, 0, 0, b.hot)) return -1;
  }
  // Stop's style is stripped first because the two lines below copy the result from it.
  m_stopBar.SetPaneStyle(m_stopBar.GetPaneStyle() & ~(CBRS_GRIPPER | CBRS_BORDER_ANY));
  m_resumeBar.SetPaneStyle(m_stopBar.GetPaneStyle());
  m_pauseBar.SetPaneStyle(m_stopBar.GetPaneStyle());
  // The one place of Pause and Resume is as large as Stop's: without borders their button fits.
  for (CMFCToolBar* bar : {&m_stopBar, &m_resumeBar, &m_pauseBar}) bar->SetBorders(0, 0, 0, 0);
  // Measured only after the borders are set to zero, since they are part of the size the layout
  // reports.
  const CSize size = m_stopBar.CalcFixedLayout(FALSE, TRUE);
  m_stopBar.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Their commands go to the frame around the pane (not yet the main window while it is made),
  // or to the main window.
  CWnd* main = GetTopLevelFrame();
  if (main == nullptr) main = AfxGetMainWnd();
  // A toolbar sends its commands to its owner; without this they would go to the pane that is its
  // parent.
  m_stopBar.SetOwner(main);
  m_resumeBar.SetOwner(main);
  m_pauseBar.SetOwner(main);
  m_stopBar.ShowWindow(SW_SHOW);
  m_pauseBar.Invalidate();
  // Without a model this hides both Pause and Resume and leaves Stop visible.
  UpdateBars();
  return 0;
}

void CQVConvConvertingInfoView::DoDataExchange(CDataExchange* pDX) {
  CZRHelpFormNoActivateParentView::DoDataExchange(pDX);
  // The exchange can run many times, but the members are bound to their controls on the first pass
  // only.
  if (m_bBound) return;
  m_bBound = true;
  DDX_Control(pDX, IDC_QV_INFO_PREVIEW, m_preview);
  DDX_Control(pDX, IDC_QV_INFO_FILE, m_file);
  DDX_Control(pDX, IDC_QV_INFO_SUCCEEDED, m_succeeded);
  DDX_Control(pDX, IDC_QV_INFO_FAILED, m_failed);
  DDX_Control(pDX, IDC_QV_INFO_QUEUE_ETA, m_queueEta);
  DDX_Control(pDX, IDC_QV_INFO_CURRENT_HEADER, m_currentHeader);
  DDX_Control(pDX, IDC_QV_INFO_ELAPSED, m_elapsed);
  DDX_Control(pDX, IDC_QV_INFO_SIZE, m_size);
  DDX_Control(pDX, IDC_QV_INFO_BITRATE, m_bitrate);
  DDX_Control(pDX, IDC_QV_INFO_ETA, m_eta);
}

void CQVConvConvertingInfoView::OnInitialUpdate() {
  // CFormView's initial update runs a data exchange, which binds the control members. It has to
  // come first, as SetText ignores a member without a window.
  CZRHelpFormNoActivateParentView::OnInitialUpdate();
  SetText(m_queueEta, "");
  m_estimator.Reset();
  UpdateFileMode();
  UpdateLayout();
  UpdateQueueEta();
  UpdateQueueStatus();
  UpdateCurrentStats();
  struct Place {
    CMFCToolBar& bar;
    int placeholder;
  } places[] = {{m_stopBar, IDC_QV_INFO_STOP_PLACE},
                {m_pauseBar, IDC_QV_INFO_PAUSE_PLACE},
                {m_resumeBar, IDC_QV_INFO_PAUSE_PLACE}};
  // Pause and Resume share one placeholder, which works because UpdateBars shows at most one of
  // them at a time.
  for (Place& p : places) {
    CWnd* placeholder = GetDlgItem(p.placeholder);
    if (placeholder == nullptr || p.bar.GetSafeHwnd() == nullptr) continue;
    CRect rect;
    placeholder->GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates, while a child window is positioned in its parent's
    // client coordinates.
    ScreenToClient(&rect);
    // Never narrower than the bar's own button: a button the bar cuts is hidden (not drawn and
    // not clickable), as the dialog units of a scaled screen can make the place a little small.
    const CSize needed = p.bar.CalcFixedLayout(FALSE, TRUE);
    // The larger of the padded place and the bar's own need wins. With a place 30 wide, a margin
    // of 5 and a button needing 38, max(35, 38) makes the bar 38 wide.
    p.bar.SetWindowPos(nullptr, rect.left, rect.top, std::max<int>(rect.Width() + QVScreenPixels(5), needed.cx),
                       std::max<int>(rect.Height() + QVScreenPixels(5), needed.cy), SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void CQVConvConvertingInfoView::OnDestroy() {
  // Dropped before the base class handles the message, while the child controls still have their
  // windows.
  SetModel(nullptr);
  CZRHelpFormNoActivateParentView::OnDestroy();
}

void CQVConvConvertingInfoView::OnSize(UINT nType, int cx, int cy) {
  CZRHelpFormNoActivateParentView::OnSize(nType, cx, cy);
}

BOOL CQVConvConvertingInfoView::OnEraseBkgnd(CDC* pDC) { return QVPaneEraseBackground(this, pDC); }

// Returns the brush for a control's background and sets its text colour. The transparent mode
// matters: otherwise the text would be drawn on a box of the device context's own background
// colour instead of the brush.
HBRUSH CQVConvConvertingInfoView::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  const int id = pWnd != nullptr ? pWnd->GetDlgCtrlID() : 0;
  if (id == IDC_QV_INFO_PREVIEW) {
    pDC->SetTextColor(RGB(255, 255, 255));
    pDC->SetBkMode(TRANSPARENT);
    // A stock brush is owned by the system and must not be deleted, so it needs no member.
    return static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  }
  if (Contains(std::begin(kDarkRows), std::end(kDarkRows), id)) {
    pDC->SetTextColor(::GetSysColor(COLOR_INFOTEXT));
    pDC->SetBkMode(TRANSPARENT);
    return m_darkBrush;
  }
  if (Contains(std::begin(kLightRows), std::end(kLightRows), id)) {
    pDC->SetTextColor(::GetSysColor(COLOR_INFOTEXT));
    pDC->SetBkMode(TRANSPARENT);
    return m_lightBrush;
  }
  if (id == IDC_QV_INFO_CURRENT_HEADER || id == IDC_QV_INFO_QUEUE_HEADER) {
    pDC->SetTextColor(::GetSysColor(COLOR_CAPTIONTEXT));
    pDC->SetBkMode(TRANSPARENT);
    return m_headerBrush;
  }
  return CZRHelpFormNoActivateParentView::OnCtlColor(pDC, pWnd, nCtlColor);
}

// ---- the model ----

void CQVConvConvertingInfoView::OnModelAttached() {
  // The mode is settled first, since the layout and the queue status below depend on it.
  UpdateFileMode();
  UpdateLayout();
  UpdateBars();
  if (HasModel()) {
    m_model->AttachObserverToJobs(this);
    // Remembers that there is an attachment to undo, which OnModelChanging checks.
    m_bObservingJobs = true;
  }
  UpdateQueueEta();
  UpdateQueueStatus();
  BindPreviewWindow();
  UpdatePreviewText();
}

// Has to run while m_model still refers to the outgoing model, because the detaching goes through
// it.
void CQVConvConvertingInfoView::OnModelChanging() {
  if (HasModel() && m_bObservingJobs) m_model->DetachObserverFromJobs(this);
  m_bObservingJobs = false;
}

void CQVConvConvertingInfoView::OnTasksChanged(ISubject*, IMessage*) {
  if (HasModel()) {
    // Detaching before attaching gives jobs added by the change an observer without attaching
    // twice to those that were there already.
    m_model->DetachObserverFromJobs(this);
    m_model->AttachObserverToJobs(this);
    m_bObservingJobs = true;
  }
  UpdateFileMode();
  UpdateLayout();
  UpdateCurrentStats();
  UpdateQueueStatus();
}

void CQVConvConvertingInfoView::OnJobPropertiesChanged(ISubject*, IMessage*) {
  UpdateQueueEta();
  UpdateCurrentStats();
}

// The result is null without a model and can be null with one, so callers test it before use.
SmartPtr<CQVCONVJob> CQVConvConvertingInfoView::CurrentJob() {
  if (!HasModel()) return SmartPtr<CQVCONVJob>();
  return m_model->GetCurrentJob();
}

// Brings the whole pane up to date and paints it at once, for a caller that cannot wait for the
// message loop to do so.
void CQVConvConvertingInfoView::RefreshAll() {
  BindPreviewWindow();
  UpdatePreviewText();
  UpdateQueueEta();
  UpdateQueueStatus();
  UpdateCurrentStats();
  UpdateBars();
  CFrameWnd* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
  // Asks for the button states now instead of at the next idle time; TRUE disables buttons whose
  // command has no handler.
  for (CMFCToolBar* bar : {&m_stopBar, &m_pauseBar, &m_resumeBar})
    if (bar->GetSafeHwnd() != nullptr) bar->OnUpdateCmdUI(main, TRUE);
  if (m_hWnd == nullptr) return;
  UpdateWindow();
  for (CWnd* wnd : {static_cast<CWnd*>(&m_file), static_cast<CWnd*>(&m_succeeded), static_cast<CWnd*>(&m_failed),
                    static_cast<CWnd*>(&m_currentHeader), static_cast<CWnd*>(&m_elapsed),
                    static_cast<CWnd*>(&m_size), static_cast<CWnd*>(&m_bitrate), static_cast<CWnd*>(&m_eta),
                    static_cast<CWnd*>(&m_stopBar), static_cast<CWnd*>(&m_pauseBar),
                    static_cast<CWnd*>(&m_resumeBar)})
    if (wnd->GetSafeHwnd() != nullptr) wnd->UpdateWindow();
}

// No model, an empty one and one task all count as single-file mode; two tasks or more do not.
void CQVConvConvertingInfoView::UpdateFileMode() {
  m_bSingleFile = TRUE;
  if (HasModel() && m_model->GetCount() > 1) m_bSingleFile = FALSE;
}

void CQVConvConvertingInfoView::UpdateLayout() {
  if (m_hWnd == nullptr) return;
  const int show = m_bSingleFile ? SW_HIDE : SW_SHOW;
  for (int id : kQueueValues)
    if (CWnd* wnd = GetDlgItem(id)) wnd->ShowWindow(show);
  for (int id : kQueueTexts)
    if (CWnd* wnd = GetDlgItem(id)) wnd->ShowWindow(show);
  SetText(m_currentHeader, m_bSingleFile ? "Statistics" : "Current File Statistics");
}

// Pause takes precedence: with one job running and another paused, only Pause is shown. Resume
// appears once no job is running unpaused and at least one is paused.
void CQVConvConvertingInfoView::UpdateBars() {
  bool pause = false, resume = false;
  if (HasModel()) {
    pause = m_model->HasRunningUnpausedJob() != 0;
    resume = !pause && m_model->HasPausedJob() != 0;
  }
  if (m_pauseBar.GetSafeHwnd() != nullptr) m_pauseBar.ShowWindow(pause ? SW_SHOW : SW_HIDE);
  if (m_resumeBar.GetSafeHwnd() != nullptr) m_resumeBar.ShowWindow(resume ? SW_SHOW : SW_HIDE);
  if (m_stopBar.GetSafeHwnd() != nullptr) m_stopBar.ShowWindow(SW_SHOW);
}

void CQVConvConvertingInfoView::UpdateQueueStatus() {
  if (!HasModel()) return;
  // These fields are hidden in this mode; emptying them keeps old counts from reappearing when the
  // queue rows are shown again.
  if (m_bSingleFile) {
    SetText(m_file, "");
    SetText(m_succeeded, "");
    SetText(m_failed, "");
    return;
  }
  const int n = m_model->GetCount();
  // The flag may be older than the count, so an empty model is still handled here.
  if (n < 1) {
    SetText(m_file, "");
    SetText(m_succeeded, "");
    SetText(m_failed, "");
    return;
  }
  CString text;
  // The file in work comes after the completed ones: with 2 of 5 completed and a job active the
  // text is "3 Of 5 ", and with none active it is "5 Of 5 ".
  if (m_model->HasActiveJob())
    text.Format("%d Of %d ", m_model->GetCompletedCount() + 1, n);
  else
    text.Format("%d Of %d ", n, n);
  SetText(m_file, text);
  text.Format("%d Files", m_model->GetSucceededCount());
  SetText(m_succeeded, text);
  text.Format("%d Files", m_model->GetUnsuccessfulCount());
  SetText(m_failed, text);
}

// A null job gives empty text, which is how the statistics go blank when there is no current job.
CString CQVConvConvertingInfoView::JobPropertyText(CQVCONVJob* job, int id) {
  return job != nullptr ? job->GetPropertyText(id) : CString();
}

void CQVConvConvertingInfoView::UpdateCurrentStats() {
  SmartPtr<CQVCONVJob> job = CurrentJob();
  SetText(m_elapsed, JobPropertyText(job.Get(), 8 /* timeelapsed */));
  SetText(m_size, JobPropertyText(job.Get(), 5 /* target_size */));
  SetText(m_bitrate, JobPropertyText(job.Get(), 6 /* bitrate */));
  SetText(m_eta, JobPropertyText(job.Get(), 7 /* timeleft */));
}

// The percentage is a property whose type may be text, integer or floating point. Each is brought
// to a whole number and limited to 0..100; a missing job, a missing property or another type
// counts as 0.
int CQVConvConvertingInfoView::GetCurrentPercent() {
  SmartPtr<CQVCONVJob> job = CurrentJob();
  if (job.IsNull()) return 0;
  const int index = job->Find("percentage");
  if (index < 0) return 0;
  SmartPtr<IZRProperty> property = job->GetAt(index);
  long long value = 0;
  switch (property->GetType()) {
    case VT_BSTR: {
      CString text;
      property->GetString(text);
      // Reads the leading digits and stops at the first other character, so "42%" gives 42 and
      // text without a number gives 0.
      value = std::strtoll(text, nullptr, 10);
      break;
    }
    case VT_INT:
    case VT_I4: {
      INT32 v = 0;
      property->GetInt(v);
      value = v;
      break;
    }
    case VT_R8: {
      double v = 0;
      property->GetDouble(v);
      // Only NaN differs from itself; converting it to an integer would be undefined.
      if (v != v) return 0;
      // Limited before the cast, because converting a double outside the integer's range is
      // undefined. The fraction is cut off: 57.9 becomes 57.
      value = v >= 1e9 ? 1000000000LL : v <= -1e9 ? -1000000000LL : static_cast<long long>(v);
      break;
    }
    default:
      return 0;
  }
  return static_cast<int>(value < 0 ? 0 : value > 100 ? 100 : value);
}

void CQVConvConvertingInfoView::UpdateQueueEta() {
  // A pause discards the estimate, so the time spent paused does not distort the one made after
  // resuming.
  if (!HasModel() || m_model->HasPausedJob()) {
    m_estimator.Reset();
    SetText(m_queueEta, "");
    return;
  }
  // With no job active the text on display is left as it is.
  if (!m_model->HasActiveJob()) return;
  const int n = m_model->GetCount();
  if (n <= 0) {
    m_estimator.Reset();
    SetText(m_queueEta, "");
    return;
  }
  // Completed files count in full and the current one by its share. With 4 files, 1 completed and
  // the current at 50 percent, this is 25 + 13 = 38, as MulDiv rounds 12.5 up.
  const int percent = ::MulDiv(100, m_model->GetCompletedCount(), n) + ::MulDiv(1, GetCurrentPercent(), n);
  m_estimator.Update(percent);
  LONGLONG remaining = m_estimator.GetRemaining();
  // The queue does not end before the file it converts (whose estimate starts sooner and counts
  // every percent, where the queue's counts a share).
  if (SmartPtr<CQVCONVJob> job = CurrentJob(); !job.IsNull() && job->IsActive()) {
    // Stays null for a job that is neither kind below, and the queue's own estimate then stands.
    SmartPtr<CQVCONVStandardJob> standard;
    if (IsDVDConversionJob(job.Get()))
      standard = GetDVDConversionJob(job.Get());
    else if (IsStandardJob(job.Get()))
      standard = GetStandardJob(job.Get());
    // If the queue's estimate is 40 seconds and the file's is 90, 90 is shown.
    if (!standard.IsNull()) remaining = std::max(remaining, standard->GetTimeEstimator().GetRemaining());
  }
  CString text;
  if (remaining > 0) text = FormatDurationSecs(remaining);
  // Reached with no time remaining, or with a time that formats to nothing; the estimator then
  // starts again.
  if (text.IsEmpty()) {
    m_estimator.Reset();
    SetText(m_queueEta, "");
  } else {
    SetText(m_queueEta, text);
  }
}

void CQVConvConvertingInfoView::BindPreviewWindow() {
  SmartPtr<CQVCONVJob> job = CurrentJob();
  if (job.IsNull()) return;
  // An inactive job gives up the window, and an active one gets it only if it holds a different
  // one, so repeated calls do not set the same window again.
  if (job->IsNotActive()) {
    job->SetPreviewWindow(nullptr);
  } else if (job->GetPreviewWindow() != m_preview.GetSafeHwnd()) {
    job->SetPreviewWindow(m_preview.GetSafeHwnd());
  }
}

void CQVConvConvertingInfoView::UpdatePreviewText() {
  SmartPtr<CQVCONVJob> job = CurrentJob();
  if (job.IsNull()) return;
  // The notice is cleared before the preview is enabled, as both use the same control.
  if (job->CanPreview()) {
    SetText(m_preview, "");
    job->SetPreviewEnabled(TRUE);
  } else {
    SetText(m_preview, "Preview not available.");
  }
}

CString CQVConvConvertingInfoView::GetItemText(int id) {
  CString text;
  // The window is checked first because GetDlgItem needs one; a missing window or control gives
  // empty text.
  if (CWnd* wnd = m_hWnd != nullptr ? GetDlgItem(id) : nullptr) wnd->GetWindowText(text);
  return text;
}
