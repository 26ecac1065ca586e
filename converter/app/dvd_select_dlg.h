// The choice of a DVD to add: the drives that hold DVD-Video, one check box each, refreshed every
// 3 seconds while the dialog is open, or (template 3106) a DVD folder on the hard disk. After
// IDOK, or 100 for "&Select Chapters...", the model holds only the chosen entries.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>

#include "app/dialogs_resource.h"
#include "core/view.h"
#include "engine/drives_media.h"
#include "ui/list_ctrl.h"
#include "ui/small_controls.h"

class CQVCONVEnumDrivesMediaDlg : public CDialog, public CZRSmartModelView<CQVCONVEnumDrivesMedia> {
 public:
  // A help id of 0 keeps the template's id.
  CQVCONVEnumDrivesMediaDlg(LPCSTR title, UINT templateId = IDD_DVD_SELECT, UINT helpId = 0, CWnd* parent = nullptr);
  ~CQVCONVEnumDrivesMediaDlg() override;

  UINT GetTemplateId() const { return m_nTemplateId; }
  BOOL HasFolderChoice() const { return m_nTemplateId == IDD_DVD_SELECT; }
  // Something is chosen: a checked row, or the folder check box with a folder typed.
  BOOL IsSomethingChosen();
  // The list follows the model (which is rebuilt from the drives first); failures are dropped.
  void Refresh();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR nIDEvent);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg void OnRefreshCommand();
  afx_msg void OnListItemChanged(NMHDR* nm, LRESULT* result);
  afx_msg void OnSelectChapters();
  afx_msg void OnFromFolderClicked();
  afx_msg void OnFolderChanged();
  DECLARE_MESSAGE_MAP()

  void UpdateButtons();
  void SyncChoice(int row);
  // OK and "&Select Chapters..." alike: keeps only the chosen entries and ends with the result.
  void Accept(int result);
  void ApplyFolderChoice();

  CZRListCtrl m_list;
  CString m_strTitle;
  UINT m_nTemplateId;
  CButton m_fromFolder;
  CZRMFCBrowseEditCtrl m_folder;
  UINT_PTR m_nTimer = 0;
  BOOL m_bShown = FALSE;
  BOOL m_bBusy = FALSE;
  BOOL m_bSingleChoice = TRUE;
  BOOL m_bFolderChosen = FALSE;
};
