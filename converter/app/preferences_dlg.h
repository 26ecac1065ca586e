// The "Preferences" dialog: the settings record's preferences, the conversion log, the resize
// quality and the overwrite policy, and the AutoPlay hook. It writes what it edits itself: the
// log switch and the warnings reset at once, everything else on OK.
#pragma once

#include <afxeditbrowsectrl.h>
#include <afxwin.h>

#include "app/dialogs_resource.h"

class CQVCONVPreferencesDlg : public CDialog {
 public:
  // Picks the template by the edition switches: 210 without overwrite options, else 207 with
  // iTunes integration and 209 without.
  explicit CQVCONVPreferencesDlg(CWnd* parent = nullptr);
  ~CQVCONVPreferencesDlg() override;

  UINT GetTemplateId() const { return m_nTemplateId; }

  // The outside program that shows the log file; it gets the path as its one argument.
  static const char* const kLogViewer;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnSaveLogClicked();
  afx_msg void OnResetWarnings();
  afx_msg void OnViewLog();
  DECLARE_MESSAGE_MAP()

  void RefreshWarnings();
  void RefreshLogGroup();
  // Opens the stored log file; CZRException when it is missing or nothing could show it.
  void ViewLog();

  BOOL HasITunes() const { return m_nTemplateId == IDD_PREFERENCES_ITUNES; }
  BOOL HasOverwriteOptions() const { return m_nTemplateId != IDD_PREFERENCES_SHORT; }

  UINT m_nTemplateId;
  CButton m_includeSubFolders;
  CButton m_autoDvd;
  CButton m_playSound;
  CButton m_iTunesInsert;
  CButton m_ask;
  CButton m_overwrite;
  CButton m_rename;
  CStatic m_warnings;
  CButton m_resetWarnings;
  CMFCEditBrowseCtrl m_logPath;
  CButton m_saveLog;
  CButton m_viewLog;
  CButton m_noScreenSaver;
  CButton m_ultraResize;
};
