// Dialogs over the dialog manager: CDialog (modal and modeless, from a template by id, name or
// table), CDialogEx, and CFormView, a view made from a dialog template.
#pragma once

#include <afxframe.h>
#include <afxwnd.h>

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  CDialog() = default;
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  explicit CDialog(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  ~CDialog() override;

  // Modal: the owner is disabled while the dialog's loop runs (pre-translation, WM_KICKIDLE at
  // idle time); answers EndDialog's result, -1 when the dialog could not be made.
  virtual INT_PTR DoModal();
  BOOL InitModalIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr);
  // Modeless.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
  virtual BOOL Create(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
  virtual BOOL CreateIndirect(LPCDLGTEMPLATE lpDialogTemplate, CWnd* pParentWnd = nullptr);
  // Ends a modal dialog with the result; hides a modeless one.
  void EndDialog(int nResult);
  void NextDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessage(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl != nullptr) ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
  }
  void SetDefID(UINT nID) { ::SendMessage(m_hWnd, DM_SETDEFID, nID, 0); }
  DWORD GetDefID() const { return static_cast<DWORD>(::SendMessage(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }

  // WM_INITDIALOG: the base loads the controls from the members (UpdateData(FALSE)); TRUE lets
  // the dialog manager put the focus on the first control.
  virtual BOOL OnInitDialog();
  // IDOK: UpdateData(TRUE), and EndDialog(IDOK) when the values are good.
  virtual void OnOK();
  virtual void OnCancel();
  // Keyboard navigation of the dialog for its messages.
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  // Commands the dialog does not handle go on to the application (a Help button's ID_HELP).
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

  LPCTSTR m_lpszTemplateName = nullptr;
  UINT m_nIDHelp = 0;
  CWnd* m_pParentWnd = nullptr;

 protected:
  // The template of m_lpszTemplateName (from the resource module) or the table given.
  LPCDLGTEMPLATE FindDialogTemplate() const;
  // Runs until EndDialog; answers the result.
  INT_PTR RunModalLoop();
  // The parent of the dialog: the given window's top-level window, else the main window.
  HWND PreModal();
  BOOL CreateDlgIndirect(LPCDLGTEMPLATE lpDialogTemplate, HWND hWndParent);
  // Keeps a template's name (a copy of a string name); a numeric one is also the help id.
  void SetTemplateName(LPCTSTR lpszTemplateName);
  // WM_COMMANDHELP: the help of the dialog's template (HID_BASE_RESOURCE + m_nIDHelp), or the one
  // asked for; FALSE when it has none.
  afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

  LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
  CString m_strTemplateName;
  BOOL m_bContinueModal = FALSE;
  INT_PTR m_nModalResult = -1;
  BOOL m_bModal = FALSE;
  DECLARE_MESSAGE_MAP()
};

class CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)

 public:
  CDialogEx() = default;
  explicit CDialogEx(UINT nIDTemplate, CWnd* pParentWnd = nullptr) : CDialog(nIDTemplate, pParentWnd) {}
  explicit CDialogEx(LPCTSTR lpszTemplateName, CWnd* pParentWnd = nullptr) : CDialog(lpszTemplateName, pParentWnd) {}
  // The dialog's background colour (and its brush for WM_CTLCOLORDLG).
  void SetBackgroundColor(COLORREF color, BOOL bRepaint = TRUE);

 protected:
  afx_msg HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  CBrush m_brBkgr;
  DECLARE_MESSAGE_MAP()
};

// A view that is a child dialog made from a template, with the template's controls.
class CFormView : public CView {
  DECLARE_DYNAMIC(CFormView)

 public:
  explicit CFormView(UINT nIDTemplate);
  explicit CFormView(LPCTSTR lpszTemplateName);

  BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
              UINT nID, CCreateContext* pContext = nullptr) override;
  void OnInitialUpdate() override;
  void OnDraw(CDC*) override {}
  BOOL PreTranslateMessage(MSG* pMsg) override;

  LPCTSTR m_lpszTemplateName = nullptr;

 protected:
  CString m_strTemplateName;
  CCreateContext* m_pCreateContext = nullptr;
  friend INT_PTR CALLBACK AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
};

// The dialog procedure of the class library's dialogs: WM_INITDIALOG calls OnInitDialog.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
