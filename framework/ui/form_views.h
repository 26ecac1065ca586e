// Form views the main views derive from: context help by the dialog template's id, views whose
// click does not activate the parent frame, and views that run command-update handlers for the
// popup menus they show.
#pragma once

#include <afxwin.h>

#include "core/focus_watcher.h"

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

// A form view watched by the process's focus watcher: before the view's own pre-translation, a
// key may tell the watcher's observers that the focus should leave the view for the next pane.
// The view's first and last tab stops are found once, on the first message.
template <class View>
class CZRFocusWatcherWnd : public View {
 public:
  using View::View;

  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (!m_bTabStopsKnown && this->m_hWnd != nullptr) {
      m_hFirst = ::GetNextDlgTabItem(this->m_hWnd, nullptr, FALSE);
      m_hLast = m_hFirst != nullptr ? ::GetNextDlgTabItem(this->m_hWnd, m_hFirst, TRUE) : nullptr;
      m_bTabStopsKnown = true;
    }
    if (this->m_hWnd != nullptr) GetFocusWatcher()->HandleKey(this->m_hWnd, m_hFirst, m_hLast, pMsg);
    return View::PreTranslateMessage(pMsg);
  }
  HWND GetFirstTabStop() const { return m_hFirst; }
  HWND GetLastTabStop() const { return m_hLast; }

 protected:
  bool m_bTabStopsKnown = false;
  HWND m_hFirst = nullptr;
  HWND m_hLast = nullptr;
};
