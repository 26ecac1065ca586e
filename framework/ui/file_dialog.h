// The application's file dialog: explorer style, multi-select, an OK caption of its own and, in
// save dialogs, the typed name's extension kept in step with the selected filter.
#pragma once

#include <afxwin.h>
#include <afxdlgs.h>

// The size of the name buffer of ShowFileDialog.
constexpr DWORD kZRFileDialogBufferSize = 130048;

class CZRFileDialog : public CFileDialog {
 public:
  // lpszFilter: "description|pattern|...||"; a pattern may hold masks separated by ';'.
  CZRFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                CWnd* pParentWnd = nullptr);

  virtual CString GetOKCaption() const { return m_strOKCaption; }
  // Empty: the dialog's own caption.
  virtual void SetOKCaption(LPCSTR caption) { m_strOKCaption = caption; }

  // The first extension of the selected filter's pattern; empty when there is none.
  CString GetSelectedFilterExtension() const;
  // Whether the extension is exactly (case-sensitively) the first extension of a filter pair.
  bool IsFilterExtension(LPCSTR extension) const;

 protected:
  void OnInitDone() override;
  BOOL OnFileNameOK() override;
  void OnTypeChange() override;

  CString m_strOKCaption;
};

// Runs the dialog. On OK (answers 1): paths holds every chosen path, folder the folder of the
// selection and filterIndex the 1-based filter chosen. Otherwise answers 0 and leaves the
// outputs alone. extraFlags are added to the fixed OFN_ flags; empty title and OK caption keep
// the dialog's own.
int ShowFileDialog(CWnd* parent, CStringArray& paths, CString& folder, LPCSTR filter, LPCSTR defaultExtension,
                   int& filterIndex, BOOL open, DWORD extraFlags, LPCSTR title, LPCSTR okCaption);
