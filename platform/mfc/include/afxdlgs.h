// The file dialog as an object: the class library's filter text ("desc|*.a;*.b||"), options as
// OPENFILENAME flags, and the common item dialog underneath, whose events come to the overridables
// OnInitDone, OnFileNameOK and OnTypeChange. The chosen names are kept in m_ofn.lpstrFile the way
// the explorer-style dialog leaves them (one path, or the folder and then each name).
#pragma once

#include <afxwin.h>
#include <commdlg.h>
#include <shobjidl.h>

#include <string>
#include <vector>

class CFileDialog : public CDialog {
  DECLARE_DYNAMIC(CFileDialog)

 public:
  explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                       DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                       CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
  ~CFileDialog() override;

  // IDOK when the user chose, IDCANCEL otherwise, also when the choice does not fit into a
  // buffer given in m_ofn (its first two bytes then hold the size needed; IsBufferTooSmall).
  INT_PTR DoModal() override;
  bool IsBufferTooSmall() const { return m_bBufferTooSmall; }

  // The chosen path (while the dialog runs: the folder and the name typed so far).
  CString GetPathName() const;
  CString GetFileName() const;
  CString GetFileExt() const;
  CString GetFolderPath() const;
  // The chosen paths one after the other.
  POSITION GetStartPosition() const;
  CString GetNextPathName(POSITION& pos) const;
  // While the dialog runs: IDOK sets the OK button's caption, edt1 the file name.
  void SetControlText(int nID, LPCTSTR lpszText);
  // While the dialog runs: edt1 the file name as typed; empty for other controls or afterwards.
  void GetControlText(int nID, CString& strText) const;
  BOOL IsOpenDialog() const { return m_bOpenFileDialog; }

  // The dialog is up.
  virtual void OnInitDone() {}
  // The user pressed OK with a name; nonzero keeps the dialog open.
  virtual BOOL OnFileNameOK() { return FALSE; }
  // Another filter was chosen (m_ofn.nFilterIndex tells which).
  virtual void OnTypeChange() {}
  virtual void OnFolderChange() {}

  OPENFILENAME m_ofn{};

 protected:
  class CEvents;
  friend class CEvents;
  // Fills m_ofn.lpstrFile (and the offsets) from the item dialog's current choice.
  bool TakeResults(IFileDialog* dialog);
  void StorePaths(const std::vector<CString>& paths);
  // The names in the buffer, each with its NUL.
  std::string NamesBlock() const;

  BOOL m_bOpenFileDialog;
  BOOL m_bVistaStyle;
  std::vector<char> m_fileBuffer;
  CString m_strFilter;  // pairs separated by NULs
  CString m_strDefExt;
  CString m_strOkLabel;
  IFileDialog* m_pIFileDialog = nullptr;
  bool m_bInitDone = false;
  bool m_bNamesEdited = false;
  bool m_bBufferTooSmall = false;
};

// Property sheets and their pages.
#include <afxpropsheet.h>
