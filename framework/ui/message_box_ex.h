// A message box built at run time: push buttons with their own ids and captions, an optional
// system icon, the text sized to fit, and an optional "Don't show this dialog again" check box.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

#include <vector>

#define IDC_ZR_MSGBOX_DONT_SHOW 1024

struct BTNDATA {
  int id;
  CString text;
};

class CZRMessageBoxEx : public CDialog {
 public:
  explicit CZRMessageBoxEx(CWnd* pParent);
  ~CZRMessageBoxEx() override;

  // isDefault: the button for Enter; isCancel: the button for Escape and closing.
  void AddButton(int id, BOOL isDefault, BOOL isCancel, LPCSTR text);
  void SetText(LPCSTR text) { m_strText = text; }
  void SetCaption(LPCSTR caption) { m_strCaption = caption; }
  // A system icon (IDI_ number); one that does not load leaves no icon.
  void SetIcon(UINT iconId);
  void SetShowCheckBox(BOOL show) { m_bShowCheckBox = show; }
  int GetCheckBoxResult() const { return m_nCheckBoxResult; }

  // The id of the button that ended the box.
  INT_PTR DoModal() override;

  // The measured size of the text, the button size and the client size (for tests).
  CSize GetTextSize() const { return CSize(m_nTextWidth, m_nTextHeight); }
  CSize GetButtonSize() const { return CSize(m_nButtonWidth, m_nButtonHeight); }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override {}
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

  bool IsOurButton(HWND hWnd) const;

  CWnd* m_pParent;
  // Layout constants, dialog units.
  int m_nLeftMargin = 10;
  int m_nRightMargin = 10;
  int m_nTopMargin = 10;
  int m_nBottomMargin = 7;
  int m_nIconGap = 10;
  int m_nTextButtonsGap = 7;
  int m_nButtonInnerX = 7;
  int m_nButtonInnerY = 4;
  int m_nButtonGap = 7;
  int m_nMinButtonWidth = 40;
  int m_nTextWidth = 0;
  int m_nTextHeight = 0;
  int m_nButtonWidth = 0;
  int m_nButtonHeight = 0;
  int m_nCheckBoxHeight = 0;
  int m_nIconWidth = 0;
  int m_nIconHeight = 0;
  CSize m_scale;  // pixels of 1000 dialog units
  int m_nDefaultId = -1;
  int m_nCancelId = -1;
  CStatic m_icon;
  CRichEditCtrl m_text;
  std::vector<BTNDATA> m_buttons;
  std::vector<CButton*> m_buttonWnds;
  CButton m_checkBox;
  HICON m_hIcon = nullptr;
  CString m_strText;
  CString m_strCaption;
  BOOL m_bShowCheckBox = FALSE;
  int m_nCheckBoxResult = 0;
};

// The application's confirmation and notice box. question: "&Yes" (default), "&No" (cancel) and,
// with withCancel, "&Cancel"; icon IDI_QUESTION. Otherwise "&OK" alone; icon IDI_EXCLAMATION.
// iconId 0 keeps the default. The check box's state goes to dontShowAgain. Answers the button id
// (100 Yes, 101 No, 102 Cancel, 103 OK).
int ShowMessageBoxEx(LPCSTR text, BOOL* dontShowAgain, BOOL question, CWnd* parent = nullptr, UINT iconId = 0,
                     BOOL withCancel = FALSE);
