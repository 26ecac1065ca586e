/*
 * Runs a modal countdown against the wall clock. OnInitDialog starts a one-second timer and
 * records the start before the first Update; each tick then calls Update, which shows the
 * remaining time or ends the dialog with 0. SetDuration has to come before DoModal, because with
 * the default of 0 seconds the first Update already ends the dialog.
 */
#include "ui/count_down_dlg.h"

#include <afxtime.h>

#include "text/value_format.h"
#include "ui/dialog_support.h"
#include "ui/guarded_wnd.h"
#include "ui/ui_resource.h"

namespace {
constexpr UINT_PTR kTickTimer = 1;
LONGLONG CountDownNow() { return CTime::GetCurrentTime().GetTime(); }
}  // namespace

IMPLEMENT_DYNAMIC(CZRCountDownDlg, CDialog)

BEGIN_MESSAGE_MAP(CZRCountDownDlg, CDialog)
  ON_WM_DESTROY()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CZRCountDownDlg::CZRCountDownDlg(LPCSTR title, CWnd* pParent)
    : CDialog(IDD_ZR_COUNTDOWN, pParent), m_strTitle(title) {
  m_lpDialogTemplate = ZRGetUIDialogTemplate(IDD_ZR_COUNTDOWN);
}

CZRCountDownDlg::~CZRCountDownDlg() = default;

void CZRCountDownDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_ZR_COUNTDOWN_REMAINING, m_strRemaining);
}

LRESULT CZRCountDownDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CDialog, message, wParam, lParam)
}

BOOL CZRCountDownDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  m_nTimer = SetTimer(kTickTimer, 1000, nullptr);
  m_nStart = CountDownNow();
  Update();
  return TRUE;
}

void CZRCountDownDlg::Update() {
  // Recomputed from the clock, so late or lost ticks add no drift: start 100, duration 10 and now
  // 103 leave 7, passed on as 7000 ms.
  const LONGLONG remaining = m_nStart + m_nDuration - CountDownNow();
  if (remaining > 0) {
    m_strRemaining = FormatElapsedMs(remaining * 1000);
    UpdateData(FALSE);
    return;
  }
  m_strRemaining.Empty();
  UpdateData(FALSE);
  EndDialog(0);
}

void CZRCountDownDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kTickTimer) Update();
  else CDialog::OnTimer(nIDEvent);
}

void CZRCountDownDlg::OnDestroy() {
  if (m_nTimer != 0) KillTimer(m_nTimer);
  m_nTimer = 0;
  CDialog::OnDestroy();
}
