/*
 * Asks what to do with an existing file and ends with one answer bit, plus the apply-to-all bit in
 * the standard mode. SetTexts and SetMode have to come before DoModal, because OnInitDialog reads
 * them once to pick the buttons and lay out the window. The question's size comes back through
 * WindowProc, which catches the rich edit's EN_REQUESTRESIZE while the text is being fitted. The
 * button handlers turn the mode into the answer and leave through End.
 */
#include "ui/overwrite_dlg.h"

#include <richedit.h>

#include <algorithm>

#include "ui/dialog_support.h"
#include "ui/guarded_wnd.h"
#include "ui/ui_resource.h"

BEGIN_MESSAGE_MAP(CZROverwriteDlg, CDialog)
  ON_BN_CLICKED(IDC_ZR_OVERWRITE_REPLACE, OnReplace)
  ON_BN_CLICKED(IDC_ZR_OVERWRITE_SKIP, OnSkip)
  ON_BN_CLICKED(IDC_ZR_OVERWRITE_RENAME, OnRename)
  ON_BN_CLICKED(IDC_ZR_OVERWRITE_ABORT, OnAbort)
END_MESSAGE_MAP()

CZROverwriteDlg::CZROverwriteDlg(CWnd* pParent) : CDialog(IDD_ZR_OVERWRITE, pParent) {
  m_lpDialogTemplate = ZRGetUIDialogTemplate(IDD_ZR_OVERWRITE);
}

void CZROverwriteDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // These members get their windows during CDialog::OnInitDialog, so none can be used before that
  // call. m_text is absent because it is created in code and not by the template.
  DDX_Control(pDX, IDC_ZR_OVERWRITE_ICON, m_icon);
  DDX_Control(pDX, IDC_ZR_OVERWRITE_REPLACE, m_replace);
  DDX_Control(pDX, IDC_ZR_OVERWRITE_SKIP, m_skip);
  DDX_Control(pDX, IDC_ZR_OVERWRITE_RENAME, m_rename);
  DDX_Control(pDX, IDC_ZR_OVERWRITE_ABORT, m_abort);
  DDX_Control(pDX, IDC_ZR_OVERWRITE_SEPARATOR, m_separator);
  DDX_Control(pDX, IDC_ZR_OVERWRITE_APPLY_ALL, m_applyToAll);
}

LRESULT CZROverwriteDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && lParam != 0) {
    const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Until the text control exists its handle is null, and a notification must not be matched
    // against that.
    if (m_text.m_hWnd != nullptr && hdr->hwndFrom == m_text.m_hWnd && hdr->code == EN_REQUESTRESIZE) {
      const REQRESIZE* rr = reinterpret_cast<const REQRESIZE*>(lParam);
      m_nTextWidth = rr->rc.right - rr->rc.left;
      m_nTextHeight = rr->rc.bottom - rr->rc.top;
      return 0;
    }
  }
  ZR_GUARDED_WINDOWPROC(CDialog, message, wParam, lParam)
}

BOOL CZROverwriteDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strCaption);
  m_scale = ZRGetDialogScale(*this);
  m_icon.SetIcon(::LoadIcon(nullptr, IDI_QUESTION));

  ZRCreateMessageText(m_text, this, m_strQuestion);
  ZRFitMessageText(m_text, m_nTextHeight);

  const int left = ZRScaleX(m_nLeftMargin, m_scale), right = ZRScaleX(m_nRightMargin, m_scale);
  const int top = ZRScaleY(m_nTopMargin, m_scale), gap = ZRScaleY(m_nVerticalGap, m_scale);
  const int buttonGap = ZRScaleX(m_nButtonGap, m_scale);
  CRect iconRect;
  m_icon.GetWindowRect(&iconRect);
  ScreenToClient(&iconRect);
  // The icon keeps its size from the template and is moved to the margins; textX follows from its
  // right edge.
  iconRect.MoveToXY(left, top);
  m_icon.MoveWindow(&iconRect);
  const int textX = iconRect.right + ZRScaleX(m_nIconGap, m_scale);
  const int textWidth = m_nTextWidth + 2;
  m_text.SetWindowPos(nullptr, textX, top, textWidth, m_nTextHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  CRect format(0, 0, textWidth, m_nTextHeight);
  m_text.SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));

  CRect client;
  GetClientRect(&client);
  // The template's client width is the lower limit. A client of 400 with textX 62, text 302 and
  // margin 20 needs 384, so it stays 400.
  const int width = std::max<int>(client.Width(), textX + textWidth + right);

  // The buttons of the mode, equal in size, centred in one row.
  std::vector<CButton*> row = {&m_replace, &m_skip, &m_rename, &m_abort};
  if (m_nMode == ModeNoSkip) {
    m_skip.ShowWindow(SW_HIDE);
    // Index 1 is Skip in the list above; changing that order would drop another button.
    row.erase(row.begin() + 1);
  } else if (m_nMode == ModeReuse) {
    m_skip.SetWindowText("Re&use");
  }
  CRect buttonRect;
  m_replace.GetWindowRect(&buttonRect);
  const int n = static_cast<int>(row.size());
  // The Replace button's size serves the whole row. Four buttons of 90 with gaps of 12 take 396
  // pixels, so in a width of 420 the row starts at x = 12.
  const int rowWidth = n * buttonRect.Width() + (n - 1) * buttonGap;
  const int buttonsY = std::max<int>(iconRect.bottom, top + m_nTextHeight) + gap;
  int x = (width - rowWidth) / 2;
  for (CButton* b : row) {
    b->SetWindowPos(nullptr, x, buttonsY, buttonRect.Width(), buttonRect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    x += buttonRect.Width() + buttonGap;
  }
  int height = buttonsY + buttonRect.Height() + gap;
  if (m_nMode == ModeStandard) {
    m_separator.SetWindowPos(nullptr, 0, height, width, 2, SWP_NOZORDER | SWP_NOACTIVATE);
    CRect check;
    m_applyToAll.GetWindowRect(&check);
    // Below the two-pixel separator comes half a gap on either side of the check box: height 150
    // and gap 12 put it at 150 + 2 + 6 = 158.
    const int checkY = height + 2 + gap / 2;
    m_applyToAll.SetWindowPos(nullptr, left, checkY, check.Width(), check.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    height = checkY + check.Height() + gap / 2;
  } else {
    m_separator.ShowWindow(SW_HIDE);
    m_applyToAll.ShowWindow(SW_HIDE);
  }
  CRect frame(0, 0, width, height);
  ::AdjustWindowRectEx(&frame, GetStyle(), FALSE, GetExStyle());
  SetWindowPos(nullptr, 0, 0, frame.Width(), frame.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  CenterWindow();
  return TRUE;
}

void CZROverwriteDlg::End(int answer) {
  // The check box is read before EndDialog, while its window still exists. Skip for all files
  // gives 2 | 0x100 = 0x102, so callers have to test bits instead of comparing the whole value.
  if (m_nMode == ModeStandard && m_applyToAll.m_hWnd != nullptr && m_applyToAll.GetCheck() == BST_CHECKED)
    answer |= ZR_OVERWRITE_APPLY_TO_ALL;
  EndDialog(answer);
}

void CZROverwriteDlg::OnReplace() { End(m_nMode == ModeReuse ? ZR_OVERWRITE_REPLACE_REUSE : ZR_OVERWRITE_REPLACE); }
void CZROverwriteDlg::OnSkip() {
  // Hiding the button does not stop its command from arriving, so a mode without Skip ignores it
  // here.
  if (m_nMode == ModeNoSkip) return;
  End(m_nMode == ModeReuse ? ZR_OVERWRITE_REUSE : ZR_OVERWRITE_SKIP);
}
void CZROverwriteDlg::OnRename() { End(ZR_OVERWRITE_RENAME); }
void CZROverwriteDlg::OnAbort() { End(ZR_OVERWRITE_ABORT); }
