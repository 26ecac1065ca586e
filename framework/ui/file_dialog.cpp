/*
 * Runs an open or save dialog and hands back the chosen paths, their folder and the filter index.
 * In save dialogs the selected filter drives the extension: a filter change rewrites the typed
 * name, and confirming corrects a name whose extension heads none of the filters. Both steps read
 * the filter list and index from m_ofn and swallow exceptions, so a failure does not stop the
 * dialog.
 */
#include "ui/file_dialog.h"

#include <vector>

#include "core/file_filters.h"
#include "core/file_utility.h"

namespace {

constexpr DWORD kOpenFlags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR |
                             OFN_HIDEREADONLY;
constexpr DWORD kSaveFlags = kOpenFlags & ~DWORD(OFN_FILEMUSTEXIST);

// The first extension of a pattern; empty when it has none.
CString FirstExtension(LPCSTR pattern) {
  CStringArray extensions;
  if (!ParseFilterExtensions(pattern, extensions) || extensions.GetSize() == 0) return CString();
  return extensions[0];
}

}  // namespace

CZRFileDialog::CZRFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                             LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd, 0, TRUE) {}

CString CZRFileDialog::GetSelectedFilterExtension() const {
  try {
    CString text, pattern;
    // nFilterIndex counts from 1 while GetMultiSzPair counts from 0, so index 2 reads pair 1.
    // Index 0 selects no pair of the list.
    if (m_ofn.lpstrFilter == nullptr || m_ofn.nFilterIndex == 0 ||
        !GetMultiSzPair(static_cast<int>(m_ofn.nFilterIndex) - 1, m_ofn.lpstrFilter, text, pattern))
      return CString();
    return FirstExtension(pattern);
  } catch (...) {
    return CString();
  }
}

bool CZRFileDialog::IsFilterExtension(LPCSTR extension) const {
  if (m_ofn.lpstrFilter == nullptr) return false;
  CString text, pattern;
  for (int i = 0; GetMultiSzPair(i, m_ofn.lpstrFilter, text, pattern); ++i) {
    const CString first = FirstExtension(pattern);
    // Without the empty check, a filter that has no extension would match a name that has none,
    // and OnFileNameOK would not add the selected one.
    if (!first.IsEmpty() && first == extension) return true;
  }
  return false;
}

void CZRFileDialog::OnInitDone() {
  if (!m_strOKCaption.IsEmpty()) SetControlText(IDOK, m_strOKCaption);
  CFileDialog::OnInitDone();
}

void CZRFileDialog::OnTypeChange() {
  CFileDialog::OnTypeChange();
  if (IsOpenDialog()) return;
  try {
    CString name;
    GetControlText(edt1, name);
    const CString extension = GetSelectedFilterExtension();
    if (name.IsEmpty() || extension.IsEmpty()) return;
    SetControlText(edt1, ReplaceFileExtension(name, extension));
  } catch (...) {
    // The dialog goes on with the name as it is.
  }
}

// FALSE lets the dialog close with the name, so every path accepts it; the only effect is the
// corrected name in the buffer.
BOOL CZRFileDialog::OnFileNameOK() {
  if (IsOpenDialog()) return FALSE;
  try {
    const CString path = GetPathName();
    if (path.IsEmpty()) return FALSE;
    const CString extension = GetSelectedFilterExtension();
    if (extension.IsEmpty()) return FALSE;
    // An extension that heads another filter is kept: a .png name stays while a jpg filter is
    // selected, if the list also has a png filter.
    if (IsFilterExtension(GetFileUtility()->GetExtension(path))) return FALSE;
    const CString replaced = ReplaceFileExtension(path, extension);
    // The 2 leaves room for both closing nulls, as a multi-select buffer is a list ended by an
    // empty string. With 130048 characters the longest path written is 130046; a longer one leaves
    // the buffer as it was.
    if (m_ofn.lpstrFile != nullptr && static_cast<DWORD>(replaced.GetLength()) + 2 <= m_ofn.nMaxFile) {
      memcpy(m_ofn.lpstrFile, static_cast<LPCSTR>(replaced), static_cast<size_t>(replaced.GetLength()));
      m_ofn.lpstrFile[replaced.GetLength()] = '\0';
      m_ofn.lpstrFile[replaced.GetLength() + 1] = '\0';
    }
  } catch (...) {
    // Accepted as chosen.
  }
  return FALSE;
}

int ShowFileDialog(CWnd* parent, CStringArray& paths, CString& folder, LPCSTR filter, LPCSTR defaultExtension,
                   int& filterIndex, BOOL open, DWORD extraFlags, LPCSTR title, LPCSTR okCaption) {
  std::vector<char> names(kZRFileDialogBufferSize, '\0');
  const DWORD flags = (open ? kOpenFlags : kSaveFlags) | extraFlags;
  CZRFileDialog dialog(open, defaultExtension != nullptr && *defaultExtension != '\0' ? defaultExtension : nullptr,
                       "", flags, filter, parent);
  if (okCaption != nullptr && *okCaption != '\0') dialog.SetOKCaption(okCaption);
  // The dialog keeps bare pointers to folder and names, so neither may change or go away before
  // DoModal returns.
  dialog.m_ofn.lpstrInitialDir = folder;
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = kZRFileDialogBufferSize;
  dialog.m_ofn.nFilterIndex = static_cast<DWORD>(filterIndex);
  if (title != nullptr && *title != '\0') dialog.m_ofn.lpstrTitle = title;
  if (dialog.DoModal() != IDOK) return 0;
  filterIndex = static_cast<int>(dialog.m_ofn.nFilterIndex);
  paths.RemoveAll();
  for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;) paths.Add(dialog.GetNextPathName(pos));
  // With several files the buffer holds the folder, a null, then the bare names, so reading it as
  // one string gives the folder. A single file is stored as a full path.
  if (paths.GetSize() > 1) folder = CString(names.data());
  else if (paths.GetSize() == 1) folder = GetFileUtility()->GetPath(paths[0]);
  return 1;
}
