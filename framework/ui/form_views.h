// Form views the main views derive from: context help by the dialog template's id, views whose
// click does not activate the parent frame, and views that run command-update handlers for the
// popup menus they show.
#pragma once

#include <afxwin.h>

class CZRHelpFormView : public CFormView {
 public:
  explicit CZRHelpFormView(UINT nIDTemplate) : CFormView(nIDTemplate) {}
  explicit CZRHelpFormView(LPCTSTR lpszTemplateName) : CFormView(lpszTemplateName) {}

 protected:
  // The template's numeric id (0 for a template named by a string).
  UINT GetTemplateId() const;
  // HID_BASE_RESOURCE + the template id; 0 without a numeric id.
  afx_msg LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
  // The application's help for the context given, else for the template; 0 without either.
  afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class CZRHelpFormNoActivateParentView : public CZRHelpFormView {
 public:
  using CZRHelpFormView::CZRHelpFormView;

 protected:
  // Default window handling: the frame is neither activated nor given this view as active view.
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  DECLARE_MESSAGE_MAP()
};

class CZRPopupMenuCmdUIFormView : public CZRHelpFormView {
 public:
  using CZRHelpFormView::CZRHelpFormView;

 protected:
  // Runs this view's update handlers for every item of a popup (not the system menu); items
  // without a handler are disabled.
  afx_msg void OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu);
  DECLARE_MESSAGE_MAP()
};

class CZRPopupMenuCmdUINoActivateParentFormView : public CZRPopupMenuCmdUIFormView {
 public:
  using CZRPopupMenuCmdUIFormView::CZRPopupMenuCmdUIFormView;

 protected:
  afx_msg int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
  DECLARE_MESSAGE_MAP()
};
