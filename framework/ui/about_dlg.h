// The About box: the program's icon, its name and version, a line with the year and a link to
// the product's web address.
#pragma once

#include <afxwin.h>
#include <XTHyperLink.h>

class CZRAboutDlg : public CDialog {
 public:
  CZRAboutDlg(LPCSTR productName, LPCSTR version, int year, LPCSTR linkAddress, LPCSTR linkText, HICON icon,
              CWnd* pParent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  CString m_strProductName;
  CString m_strVersion;
  int m_nYear;
  CString m_strLinkAddress;
  CString m_strLinkText;
  HICON m_hIcon;
  CStatic m_icon;
  CStatic m_versionLine;
  CStatic m_yearLine;
  CXTHyperLink m_link;
};
