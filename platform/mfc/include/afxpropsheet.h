// Property sheets: CPropertySheet, a dialog of pages under a tab control with OK, Cancel, Apply
// and Help (or Back, Next and Finish as a wizard), and CPropertyPage, a child dialog made from
// its template when it is first shown. The sheet calls the pages' overridables itself: leaving a
// page asks OnKillActive (FALSE keeps it), entering one OnSetActive; OK and Apply run OnApply on
// every page made so far, Cancel OnQueryCancel then OnReset. A page's SetModified (PSM_CHANGED)
// enables Apply.
#pragma once

#include <afxcmn.h>
#include <afxdialog.h>
#include <commctrl.h>

#include <vector>

class CPropertySheet;

class CPropertyPage : public CDialog {
  DECLARE_DYNAMIC(CPropertyPage)

 public:
  CPropertyPage() = default;
  explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
  explicit CPropertyPage(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);
  void Construct(UINT nIDTemplate, UINT nIDCaption = 0);
  void Construct(LPCTSTR lpszTemplateName, UINT nIDCaption = 0);

  // Tells the sheet that the page holds changes to apply (or none).
  void SetModified(BOOL bChanged = TRUE);
  BOOL IsModified() const { return m_bModified; }
  // The sheet's Cancel button becomes Close after a change that cannot be undone.
  void CancelToClose();

  // Becoming the shown page: loads the controls from the members (not the first time, when
  // OnInitDialog did). FALSE: do not show it.
  virtual BOOL OnSetActive();
  // Leaving the page: saves and checks the controls' values (UpdateData(TRUE)).
  virtual BOOL OnKillActive();
  // OK or Apply: the base calls OnOK and answers TRUE; FALSE keeps the sheet on this page.
  virtual BOOL OnApply();
  // Cancel: OnQueryCancel may refuse; OnReset (the base calls OnCancel) on each page made.
  virtual void OnReset();
  virtual BOOL OnQueryCancel();
  void OnOK() override {}
  void OnCancel() override {}
  // Wizard buttons: 0 goes to the next (previous) page, -1 stays, else the template id of the
  // page to go to. OnWizardFinish answers FALSE to keep the wizard open.
  virtual LRESULT OnWizardBack();
  virtual LRESULT OnWizardNext();
  virtual BOOL OnWizardFinish();
  // The sheet's keys are the sheet's (Enter, Escape and Tab go to it).
  BOOL PreTranslateMessage(MSG*) override { return FALSE; }

  // The tab text: the caption string when given, else the template's title.
  CString GetCaption() const;
  // The page area this template asks for, in the sheet's dialog units turned into pixels.
  SIZE TemplateSize(HWND sheet) const;

  CString m_strCaption;

 protected:
  friend class CPropertySheet;
  // Makes the page's window as a child of the sheet.
  BOOL CreatePage(HWND sheet);

  BOOL m_bFirstSetActive = TRUE;
  BOOL m_bModified = FALSE;
  UINT m_nIDCaption = 0;
};

class CPropertySheet : public CDialog {
  DECLARE_DYNAMIC(CPropertySheet)

 public:
  CPropertySheet() { Construct(static_cast<LPCTSTR>(nullptr)); }
  explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  ~CPropertySheet() override;
  void Construct(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
  void Construct(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

  // IDOK, IDCANCEL (ID_WIZFINISH for a finished wizard), -1 when the sheet could not be made.
  INT_PTR DoModal() override;
  // Modeless, without OK, Cancel and Apply; closed with DestroyWindow.
  virtual BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1), DWORD dwExStyle = 0);

  void AddPage(CPropertyPage* pPage);
  void RemovePage(CPropertyPage* pPage);
  void RemovePage(int nPage);
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }
  CPropertyPage* GetPage(int nPage) const;
  int GetPageIndex(CPropertyPage* pPage) const;
  CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const;
  // Leaves the shown page (which may refuse) and shows another; before the sheet is made, chooses
  // the first page shown.
  BOOL SetActivePage(int nPage);
  BOOL SetActivePage(CPropertyPage* pPage);
  void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
  CTabCtrl* GetTabControl() const;
  BOOL PressButton(int nButton);
  void EndDialog(int nEndID);

  void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
  BOOL IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
  void SetWizardButtons(DWORD dwFlags);
  void SetFinishText(LPCTSTR lpszText);

  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

  PROPSHEETHEADER m_psh;

 protected:
  afx_msg LRESULT OnPageChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPageUnchanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnCancelToClose(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSetCurSel(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSetWizButtons(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPressButton(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetTabControl(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnGetCurrentPage(WPARAM wParam, LPARAM lParam);

  // Leaving the shown page; FALSE when it refuses.
  BOOL LeaveActivePage();
  // Makes the page when needed and shows it in the page area.
  void EnterPage(int nPage);
  // OK and Apply: leave the shown page, apply every page made; FALSE when one refuses.
  BOOL ApplyPages();
  void ResetPages();
  void UpdateApplyButton();
  void PlaceButtons();
  void InsertTab(int nIndex, CPropertyPage* pPage);

  std::vector<CPropertyPage*> m_pages;
  CString m_strCaption;
  CString m_strFinishText;
  CTabCtrl m_tab;
  RECT m_rectPage{};
  int m_nActive = -1;
  DWORD m_dwWizButtons = PSWIZB_BACK | PSWIZB_NEXT;
  BOOL m_bModeless = FALSE;
  DLGTEMPLATE m_modelessTemplate{};
  DECLARE_MESSAGE_MAP()
};
