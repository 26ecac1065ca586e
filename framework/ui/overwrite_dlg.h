// The question what to do with an existing file: Replace, Skip, Rename or Abort, optionally for
// all further files, answered as bit flags. The dialog sizes itself to the question.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

// Answers (the value the dialog ends with).
#define ZR_OVERWRITE_REPLACE 1
#define ZR_OVERWRITE_SKIP 2
#define ZR_OVERWRITE_RENAME 4
#define ZR_OVERWRITE_ABORT 8
#define ZR_OVERWRITE_REPLACE_REUSE 16  // mode 2's Replace
#define ZR_OVERWRITE_REUSE 32          // mode 2's Skip button, "Re&use"
#define ZR_OVERWRITE_APPLY_TO_ALL 0x100

class CZROverwriteDlg : public CDialog {
 public:
  enum Mode { ModeStandard = 0, ModeNoSkip = 1, ModeReuse = 2 };

  explicit CZROverwriteDlg(CWnd* pParent = nullptr);

  void SetTexts(LPCSTR caption, LPCSTR question) {
    m_strCaption = caption;
    m_strQuestion = question;
  }
  // 0: all four buttons and "Apply to all"; 1: no Skip, no check box; 2: Skip becomes "Re&use",
  // no check box, Replace and Reuse answer 16 and 32.
  void SetMode(int mode) { m_nMode = mode; }
  CSize GetTextSize() const { return CSize(m_nTextWidth, m_nTextHeight); }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnInitDialog() override;
  void OnOK() override { OnReplace(); }
  void OnCancel() override { OnAbort(); }
  afx_msg void OnReplace();
  afx_msg void OnSkip();
  afx_msg void OnRename();
  afx_msg void OnAbort();
  DECLARE_MESSAGE_MAP()

  void End(int answer);

  CStatic m_icon;
  CButton m_replace;
  CButton m_skip;
  CButton m_rename;
  CButton m_abort;
  CStatic m_separator;
  CButton m_applyToAll;
  CRichEditCtrl m_text;
  CString m_strCaption;
  CString m_strQuestion;
  int m_nMode = ModeStandard;
  int m_nTextWidth = 0;
  int m_nTextHeight = 0;
  CSize m_scale;
  // Layout constants, dialog units.
  int m_nLeftMargin = 10;
  int m_nRightMargin = 10;
  int m_nTopMargin = 10;
  int m_nIconGap = 10;
  int m_nVerticalGap = 7;
  int m_nButtonGap = 7;
};
