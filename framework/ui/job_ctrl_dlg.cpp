/*
 * Runs a job on the calling thread while a dialog shows its progress. DoModal takes the place of
 * the usual modal loop: it disables the owner, creates the dialog, pumps once and calls RunModel,
 * which executes the job. The job's notices reach the dialog's handlers, which update the controls
 * and mostly pump messages, so painting and the Cancel button respond only as often as the job
 * reports. The wait box is separate and modeless: it is shown and painted at once, without a loop.
 */
#include "ui/job_ctrl_dlg.h"

#include "ui/dialog_support.h"
#include "ui/guarded_wnd.h"
#include "ui/ui_resource.h"

namespace {
constexpr UINT_PTR kWakeTimer = 1;
}  // namespace

BEGIN_MESSAGE_MAP(CZRJobCtrlDlg, CDialog)
  ON_WM_TIMER()
END_MESSAGE_MAP()

CZRJobCtrlDlg::CZRJobCtrlDlg(UINT nIDTemplate, CWnd* pParent) : CDialog(nIDTemplate, pParent) {}

INT_PTR CZRJobCtrlDlg::DoModal() {
  LPCDLGTEMPLATE tmpl = FindDialogTemplate();
  if (tmpl == nullptr) return -1;
  HWND owner = PreModal();
  // Only an owner disabled here is enabled again below; one that was disabled before stays so.
  const bool disabled = owner != nullptr && owner != ::GetDesktopWindow() && ::IsWindowEnabled(owner);
  if (disabled) ::EnableWindow(owner, FALSE);
  m_nModalResult = -1;
  m_bModal = TRUE;
  m_bContinueModal = TRUE;
  try {
    // The second test skips the job when m_bContinueModal was cleared during creation.
    if (CreateDlgIndirect(tmpl, owner) && m_bContinueModal) {
      ShowWindow(SW_SHOWNORMAL);
      UpdateWindow();
      // PumpMessage waits until a message arrives. The timer's messages, whose handler does
      // nothing, end that wait soon, so a job is not held up in PumpMessages while the user is
      // idle.
      SetTimer(kWakeTimer, 1, nullptr);
      MSG msg{};
      PumpMessages(&msg);
      RunModel();
      if (m_hWnd != nullptr) KillTimer(kWakeTimer);
    }
  } catch (CException* e) {
    e->Delete();
    m_nModalResult = -1;
  }
  m_bContinueModal = FALSE;
  if (m_hWnd != nullptr)
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
  // The owner must be enabled before the dialog is destroyed, or Windows would activate some other
  // window instead.
  if (disabled) ::EnableWindow(owner, TRUE);
  if (m_hWnd != nullptr && ::GetActiveWindow() == m_hWnd && owner != nullptr) ::SetActiveWindow(owner);
  if (m_hWnd != nullptr) DestroyWindow();
  m_bModal = FALSE;
  return m_nModalResult;
}

// Handles at least one message and goes on only while the next one belongs to no window. Returns 1
// when more are waiting, and 0 when none are, on WM_QUIT or once m_bContinueModal is cleared.
int CZRJobCtrlDlg::PumpMessages(MSG*) {
  MSG msg{};
  CWinThread* thread = AfxGetThread();
  do {
    BOOL got;
    if (thread != nullptr) {
      got = thread->PumpMessage();
      msg = thread->m_msgCur;
    } else {
      got = ::GetMessage(&msg, nullptr, 0, 0) > 0;
      if (got && !CWnd::WalkPreTranslateTree(m_hWnd, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
    }
    // WM_QUIT has been taken from the queue here; posting it again with its exit code lets the
    // outer loop end too.
    if (!got) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return 0;
    }
    if (!m_bContinueModal) return 0;
  } while (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.hwnd == nullptr);
  return ::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) ? 1 : 0;
}

void CZRJobCtrlDlg::OnTimer(UINT_PTR) {}

// ---- the dialog the jobs use ----

BEGIN_ZRNOTIFY_MAP(CZRJobCtrlDlgImpl)
  ZRNOTIFY_HANDLER(ZRMSG_JOB_STARTED, OnJobStarted)
  ZRNOTIFY_HANDLER(ZRMSG_JOB_PROGRESS, OnJobProgress)
  ZRNOTIFY_HANDLER(ZRMSG_JOB_FINISHED, OnJobFinished)
  ZRNOTIFY_HANDLER(ZRMSG_JOB_PUMP_MESSAGES, OnJobKeepAlive)
  ZRNOTIFY_HANDLER(ZRMSG_JOB_STATE_CHANGED, OnJobStateChanged)
  ZRNOTIFY_HANDLER(ZRMSG_JOB_NOTE, OnJobNote)
END_ZRNOTIFY_MAP()

CZRJobCtrlDlgImpl::CZRJobCtrlDlgImpl(CWnd* pParent) : CZRJobCtrlDlg(IDD_ZR_JOBCTRL, pParent) {
  // The template's progress bar and animation.
  AfxInitCommonControl(ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS);
  m_lpDialogTemplate = ZRGetUIDialogTemplate(IDD_ZR_JOBCTRL);
}

CZRJobCtrlDlgImpl::~CZRJobCtrlDlgImpl() { SetModel(nullptr); }

// The members are attached to their controls during the base class's OnInitDialog. Until then
// their m_hWnd is null, which the job handlers test for.
void CZRJobCtrlDlgImpl::DoDataExchange(CDataExchange* pDX) {
  CZRJobCtrlDlg::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ZR_JOBCTRL_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_ZR_JOBCTRL_ANIMATION, m_animation);
  DDX_Control(pDX, IDC_ZR_JOBCTRL_NOTE, m_note);
}

LRESULT CZRJobCtrlDlgImpl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CZRJobCtrlDlg, message, wParam, lParam)
}

BOOL CZRJobCtrlDlgImpl::OnInitDialog() {
  CZRJobCtrlDlg::OnInitDialog();
  if (CWnd* cancel = GetDlgItem(IDCANCEL)) cancel->EnableWindow(HasModel() && GetModel()->CanAbort());
  if (m_bAnimation) {
    m_progress.ShowWindow(SW_HIDE);
    m_animation.ShowWindow(SW_SHOW);
    m_animation.Open(m_nAnimationId);
  } else {
    m_progress.ShowWindow(SW_SHOW);
    m_animation.ShowWindow(SW_HIDE);
    m_progress.SetRange(0, 100);
    m_progress.SetPos(0);
  }
  if (m_bCompact) {
    ModifyStyle(WS_SYSMENU, 0, SWP_FRAMECHANGED);
    CRect separator, window;
    GetDlgItem(IDC_ZR_JOBCTRL_SEPARATOR)->GetWindowRect(&separator);
    GetWindowRect(&window);
    // Cuts the dialog off at the separator. Both rectangles are in screen coordinates: a window
    // top of 100 and a separator top of 260 give a height of 160.
    SetWindowPos(nullptr, 0, 0, window.Width(), separator.top - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  UpdateCaption();
  return TRUE;
}

int CZRJobCtrlDlgImpl::RunModel() {
  if (!HasModel()) return 0;
  GetModel()->Execute();
  return 0;
}

void CZRJobCtrlDlgImpl::UpdateCaption() {
  if (!HasModel() || m_hWnd == nullptr) return;
  CString status, caption;
  GetModel()->GetStatusText(status);
  GetWindowText(caption);
  // Setting the caption only when it differs avoids needless repainting.
  if (status != caption) SetWindowText(status);
}

void CZRJobCtrlDlgImpl::OnOK() {
  if (HasModel()) GetModel()->RequestAbort();
}

void CZRJobCtrlDlgImpl::OnCancel() {
  if (HasModel() && GetModel()->CanAbort()) GetModel()->RequestAbort();
}

void CZRJobCtrlDlgImpl::OnJobStarted(ISubject*, IMessage*) {
  if (m_progress.m_hWnd != nullptr) m_progress.SetPos(0);
  if (m_note.m_hWnd != nullptr) m_note.SetWindowText("");
  PumpMessages();
}

void CZRJobCtrlDlgImpl::OnJobProgress(ISubject*, IMessage* message) {
  const auto* progress = dynamic_cast<CZRJobModelProgressMessage*>(message);
  if (progress != nullptr && m_progress.m_hWnd != nullptr && m_progress.GetPos() != progress->Progress)
    m_progress.SetPos(progress->Progress);
  // Pumps even when the bar has not moved, as this is the job's chance to let the dialog respond.
  PumpMessages();
}

void CZRJobCtrlDlgImpl::OnJobFinished(ISubject*, IMessage*) { EndDialog(-1); }

void CZRJobCtrlDlgImpl::OnJobKeepAlive(ISubject*, IMessage*) { PumpMessages(); }

void CZRJobCtrlDlgImpl::OnJobStateChanged(ISubject*, IMessage*) { UpdateCaption(); }

void CZRJobCtrlDlgImpl::OnJobNote(ISubject*, IMessage* message) {
  const auto* note = dynamic_cast<CZRJobModelNoteMessage*>(message);
  if (note != nullptr && m_note.m_hWnd != nullptr) {
    CString current;
    m_note.GetWindowText(current);
    if (current != note->Note) m_note.SetWindowText(note->Note);
  }
  PumpMessages();
}

// ---- the wait box ----

CZRWaitDlg::CZRWaitDlg() : CDialog(IDD_ZR_WAIT) { m_lpDialogTemplate = ZRGetUIDialogTemplate(IDD_ZR_WAIT); }

BOOL CZRWaitDlg::ShowModeless(CWnd* pParent, BOOL topmost) {
  // The window is created on the first call only; later calls show it again and ignore pParent.
  if (m_hWnd == nullptr) {
    m_pParentWnd = pParent;
    if (!CreateIndirect(m_lpDialogTemplate, pParent)) return FALSE;
  }
  UINT flags = SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
  if (topmost) ModifyStyleEx(0, WS_EX_TOPMOST);
  else flags |= SWP_NOZORDER;
  ::SetWindowPos(m_hWnd, topmost ? HWND_TOPMOST : nullptr, 0, 0, 0, 0, flags);
  // Paints at once, since the caller may go straight on to work that handles no messages.
  RedrawWindow(nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_UPDATENOW);
  return TRUE;
}
