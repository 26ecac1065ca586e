// "Select DVD Chapters": the titles, chapters, audio track and subtitles of one DVD source,
// chosen and previewed in an embedded DVD source view. The structure is the caller's and is
// changed live; OK needs at least one selected chapter.
#pragma once

#include <afxwin.h>

#include "core/view.h"
#include "engine/dvd_struct.h"
#include "views/dvd_views.h"

class CQVCONVEditDVDFeaturesDlg : public CDialog, public CZRSmartModelView<CQVCONVDVDStructRoot> {
 public:
  // splitOption: offer "&Put each chapter in a separate file".
  explicit CQVCONVEditDVDFeaturesDlg(BOOL splitOption = FALSE, CWnd* parent = nullptr);
  ~CQVCONVEditDVDFeaturesDlg() override;

  // The check box's state after OK.
  BOOL IsSplitChosen() const { return m_bSplitChosen; }
  CQVCONVDVDSourceView* GetSourceView() const { return m_pView; }

  // Also hands the structure to the view once it exists.
  void OnModelChanged() override;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CString m_strTitle;
  BOOL m_bSplitOption;
  BOOL m_bSplitChosen = FALSE;
  CQVCONVDVDSourceView* m_pView = nullptr;
};

// The dialog run modally for the shell's DVD commands: mode 1 when a disc is added (the split
// option offered), 0 when a task's playlist is edited; structure may be null. perChapter: the
// split box after the dialog. IDOK or IDCANCEL.
int RunDVDFeaturesDialog(CWnd* parent, int mode, CQVCONVDVDStructRoot* structure, BOOL& perChapter);
