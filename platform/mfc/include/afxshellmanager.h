// The shell manager of a feature-pack application (CWinAppEx::InitShellManager): the shell's
// folders as item lists for the windows that browse them.
#pragma once

#include <afxwin.h>

class CShellManager : public CObject {
 public:
  CShellManager();
  ~CShellManager() override;

  // The shell's folder browser: title over the tree, ulFlags the BIF_ flags, the selection
  // starting at lpszInitialFolder. TRUE with the chosen folder's path in strOutFolder; FALSE
  // (strOutFolder untouched) when nothing was chosen or the choice is not a file-system folder.
  BOOL BrowseForFolder(CString& strOutFolder, CWnd* pWndParent = nullptr, LPCTSTR lplszInitialFolder = nullptr,
                       LPCTSTR lpszTitle = nullptr, UINT ulFlags = 0, LPINT piFolderImage = nullptr);
};

// The application's shell manager, or null.
extern CShellManager* afxShellManager;
