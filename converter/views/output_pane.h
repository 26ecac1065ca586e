// The output settings pane: the strip below the task list with the profile pane, the large
// Convert button and the output folder (an edit box with a folder browser and an "Open" link).
// Every keystroke in the folder box goes straight into the application settings.
#pragma once

#include <XTHyperLink.h>
#include <afxtoolbar.h>
#include <afxwin.h>

#include "ui/form_views.h"
#include "ui/small_controls.h"
#include "views/panes_resource.h"

class CQVCONVProfileView;

// The background of the task lists, the main view's panels and the three panes.
constexpr COLORREF kQVPaneColor = RGB(238, 241, 242);

// Fills the client rectangle with the pane colour (the panes' WM_ERASEBKGND).
BOOL QVPaneEraseBackground(CWnd* wnd, CDC* dc);

class CQVConvSettingsView : public CZRHelpFormNoActivateParentView {
  DECLARE_DYNCREATE(CQVConvSettingsView)

 public:
  CQVConvSettingsView();
  ~CQVConvSettingsView() override;

  // The edit box's text := the settings' output folder (when the box exists).
  void ShowOutputFolder();
  // "Open": the folder in the file manager, or the message why not.
  void OpenOutputFolder();

  CQVCONVProfileView* GetProfileView() const { return m_pProfileView; }
  CZRMFCBrowseEditCtrl& GetFolderEdit() { return m_folder; }
  CMFCToolBar& GetConvertBar() { return m_convertBar; }
  CZRStaticEx& GetFolderLabel() { return m_label; }
  CXTHyperLink& GetOpenLink() { return m_openLink; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void OnInitialUpdate() override;
  void DoDataExchange(CDataExchange* pDX) override;

  afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg void OnFolderUpdate();
  afx_msg void OnOpenFolder();
  DECLARE_MESSAGE_MAP()

  CZRMFCBrowseEditCtrl m_folder;
  CMFCToolBar m_convertBar;
  CZRStaticEx m_label;
  CStatic m_profilePlace;
  CXTHyperLink m_openLink;
  bool m_bBound = false;
  CBrush m_paneBrush;
  // Deletes itself with its window.
  CQVCONVProfileView* m_pProfileView = nullptr;
};
