// An edit box with a browse button at its right end: the button chooses a folder (the shell's
// folder browser) or a file (the open dialog) and puts it into the box, or runs OnBrowse of a
// derived class.
#pragma once

#include <afxwin.h>
#include <afxdlgs.h>

#include "win32/folderbrowse.h"

class CMFCEditBrowseCtrl : public CEdit {
  DECLARE_DYNAMIC(CMFCEditBrowseCtrl)

 public:
  enum BrowseMode { BrowseMode_None, BrowseMode_Default, BrowseMode_Folder, BrowseMode_File };

  // A button that calls OnBrowse.
  void EnableBrowseButton(BOOL bEnable = TRUE, LPCTSTR szLabel = "...");
  // The button chooses a folder: szFolder is the browser's title, ulFlags its BIF_ flags.
  void EnableFolderBrowseButton(LPCTSTR szFolder = nullptr, UINT ulFlags = BIF_RETURNONLYFSDIRS);
  // The button chooses an existing file with the filter ("desc|*.x||").
  void EnableFileBrowseButton(LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFilter = nullptr,
                              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
  BrowseMode GetMode() const { return m_Mode; }
  CWnd* GetBrowseButton() { return &m_button; }

  // The button was pressed; the base chooses a folder or a file by the mode.
  virtual void OnBrowse();
  // After the box took a chosen name.
  virtual void OnAfterUpdate() {}

 protected:
  // The button's place: the right end of the box, as high as the box.
  void PlaceButton();
  afx_msg void OnSize(UINT nType, int cx, int cy);
  afx_msg void OnButtonClicked();

  BrowseMode m_Mode = BrowseMode_None;
  CButton m_button;
  CString m_strLabel = "...";
  CString m_strBrowseFolderTitle;
  UINT m_ulBrowseFolderFlags = BIF_RETURNONLYFSDIRS;
  CString m_strDefFileExt;
  CString m_strFileFilter;
  DWORD m_dwFileDialogFlags = 0;
  DECLARE_MESSAGE_MAP()
};
