/*
 * Fills the About box from values handed to the constructor, which are kept as members until the
 * dialog's window exists. OnInitDialog then writes them into the controls that DoDataExchange has
 * bound to the dialog's items.
 */
#include "ui/about_dlg.h"

#include "ui/guarded_wnd.h"
#include "ui/ui_resource.h"

CZRAboutDlg::CZRAboutDlg(LPCSTR productName, LPCSTR version, int year, LPCSTR linkAddress, LPCSTR linkText,
                         HICON icon, CWnd* pParent)
    : CDialog(IDD_ZR_ABOUT, pParent),
      m_strProductName(productName),
      m_strVersion(version),
      m_nYear(year),
      m_strLinkAddress(linkAddress),
      m_strLinkText(linkText),
      m_hIcon(icon) {
  m_lpDialogTemplate = ZRGetUIDialogTemplate(IDD_ZR_ABOUT);
}

void CZRAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ZR_ABOUT_ICON, m_icon);
  DDX_Control(pDX, IDC_ZR_ABOUT_VERSION, m_versionLine);
  DDX_Control(pDX, IDC_ZR_ABOUT_LINE, m_yearLine);
  DDX_Control(pDX, IDC_ZR_ABOUT_LINK, m_link);
}

LRESULT CZRAboutDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  ZR_GUARDED_WINDOWPROC(CDialog, message, wParam, lParam)
}

BOOL CZRAboutDlg::OnInitDialog() {
  // Must come first: the base class runs DoDataExchange, and before that the control members have
  // no windows to act on.
  CDialog::OnInitDialog();
  if (m_hIcon != nullptr) m_icon.SetIcon(m_hIcon);
  CString text;
  text.Format("About %s", static_cast<LPCSTR>(m_strProductName));
  SetWindowText(text);
  m_link.SetUnderline(true);
  m_link.SetURL(m_strLinkAddress);
  m_link.SetWindowText(m_strLinkText);
  text.Format("%s version %s", static_cast<LPCSTR>(m_strProductName), static_cast<LPCSTR>(m_strVersion));
  m_versionLine.SetWindowText(text);
  text.Format("Copyright \xC2\xA9 %d. All rights reserved.", m_nYear);
  m_yearLine.SetWindowText(text);
  // TRUE leaves the initial focus to the dialog manager.
  return TRUE;
}
