// A last chance before an automatic action: the time that remains, counted down once a second;
// the dialog closes by itself when the time is up.
#pragma once

#include <afxwin.h>

class CZRCountDownDlg : public CDialog {
  DECLARE_DYNAMIC(CZRCountDownDlg)

 public:
  CZRCountDownDlg(LPCSTR title, CWnd* pParent = nullptr);
  ~CZRCountDownDlg() override;

  void SetDuration(LONGLONG seconds) { m_nDuration = seconds; }
  // 0 when the time ran out or on OK (Enter); 1 on Abort, Escape or closing.
  using CDialog::DoModal;

  const CString& GetRemainingText() const { return m_strRemaining; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override { EndDialog(0); }
  void OnCancel() override { EndDialog(1); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  DECLARE_MESSAGE_MAP()

  void Update();

  CString m_strTitle;
  LONGLONG m_nDuration = 0;
  LONGLONG m_nStart = 0;
  CString m_strRemaining;
  UINT_PTR m_nTimer = 0;
};
