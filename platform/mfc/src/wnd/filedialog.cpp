// The file dialog over the common item dialog: options and filters from OPENFILENAME, events to
// the overridables, and the chosen names in the explorer-style name buffer.
#include <afxdlgs.h>

#include <string>

// Runs the system's item dialog behind an interface built on OPENFILENAME. DoModal copies the
// flags, filters and names from m_ofn into the dialog, hooks up CEvents and shows it. On
// acceptance TakeResults collects the chosen paths and StorePaths writes them as NUL-separated
// text into m_ofn.lpstrFile, from which GetStartPosition and GetNextPathName read them back. While
// the dialog is up m_pIFileDialog is set, and GetPathName and the control text methods ask the
// dialog instead of the buffer.
IMPLEMENT_DYNAMIC(CFileDialog, CDialog)

namespace {

// UTF-8 to UTF-16. The length -1 makes the count include the terminator, so "ab" gives n = 3 and
// the string is cut back to 2. Null or failed conversion gives an empty string.
std::u16string FileDlgWide(const char* s) {
  if (s == nullptr) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  if (n <= 0) return {};
  std::u16string w(static_cast<size_t>(n), u'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

// The way back, with the same handling of the terminator and of failure. The caller still owns the
// text passed in.
CString FileDlgNarrow(const char16_t* w) {
  if (w == nullptr) return CString();
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return CString();
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return CString(s.c_str());
}

// Gives the file system path of an item, or an empty string when it has none. The path's memory is
// freed here, while the item stays the caller's to release.
CString FileDlgItemPath(IShellItem* item) {
  LPWSTR path = nullptr;
  if (item == nullptr || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return CString();
  CString s = FileDlgNarrow(path);
  ::CoTaskMemFree(path);
  return s;
}

// Gives -1 when there is no slash. Callers rely on that: adding 1 yields 0, the whole text as the
// name, and a folder length is clamped to 0.
int FileDlgLastSlash(const CString& path) { return path.ReverseFind('/'); }

}  // namespace

// The dialog's events, passed to the object's overridables.
class CFileDialog::CEvents : public IFileDialogEvents {
 public:
  explicit CEvents(CFileDialog* owner) : owner_(owner) {}
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IFileDialogEvents))) {
      *ppv = static_cast<IFileDialogEvents*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the stack of DoModal, longer than the dialog's hold on it.
  STDMETHOD_(ULONG, AddRef)() override { return 2; }
  STDMETHOD_(ULONG, Release)() override { return 1; }
  STDMETHOD(OnFileOk)(IFileDialog* pfd) override {
    // The names go into the buffer first, so that OnFileNameOK can walk the selection and change
    // it.
    owner_->TakeResults(pfd);
    const std::string before = owner_->NamesBlock();
    const BOOL refuse = owner_->OnFileNameOK();
    // Found by comparing the whole list of names before and after the call. DoModal then leaves an
    // edited buffer alone instead of storing the dialog's choice over it.
    owner_->m_bNamesEdited = owner_->NamesBlock() != before;
    // S_FALSE keeps the dialog open, matching a nonzero answer from OnFileNameOK.
    return refuse ? S_FALSE : S_OK;
  }
  STDMETHOD(OnFolderChanging)(IFileDialog*, IShellItem*) override { return S_OK; }
  STDMETHOD(OnFolderChange)(IFileDialog*) override {
    if (!owner_->m_bInitDone) {
      owner_->m_bInitDone = true;  // the first event comes as the dialog shows
      owner_->OnInitDone();
    }
    owner_->OnFolderChange();
    return S_OK;
  }
  STDMETHOD(OnSelectionChange)(IFileDialog*) override { return S_OK; }
  STDMETHOD(OnShareViolation)(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override { return S_OK; }
  STDMETHOD(OnTypeChange)(IFileDialog* pfd) override {
    UINT index = 0;
    // Updated before the overridable is called, so that it sees the new filter. Both indexes count
    // from 1.
    if (SUCCEEDED(pfd->GetFileTypeIndex(&index))) owner_->m_ofn.nFilterIndex = index;
    owner_->OnTypeChange();
    return S_OK;
  }
  STDMETHOD(OnOverwrite)(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override { return S_OK; }

 private:
  CFileDialog* owner_;
};

// m_ofn holds plain pointers into m_strDefExt, m_strFilter and m_fileBuffer, so these members must
// not be reassigned without setting the pointers again.
CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL bVistaStyle)
    : m_bOpenFileDialog(bOpenFileDialog), m_bVistaStyle(bVistaStyle), m_fileBuffer(MAX_PATH, '\0') {
  m_pParentWnd = pParentWnd;
  m_ofn.lStructSize = sizeof m_ofn;
  m_ofn.Flags = dwFlags | OFN_EXPLORER;
  if (lpszDefExt != nullptr) {
    m_strDefExt = lpszDefExt;
    m_ofn.lpstrDefExt = m_strDefExt;
  }
  if (lpszFileName != nullptr) {
    CString name(lpszFileName);
    // At most MAX_PATH - 1 characters are copied; the buffer starts filled with NULs, so the last
    // one stays as the terminator.
    const size_t n = std::min(static_cast<size_t>(name.GetLength()), m_fileBuffer.size() - 1);
    std::copy_n(static_cast<LPCTSTR>(name), n, m_fileBuffer.begin());
  }
  m_ofn.lpstrFile = m_fileBuffer.data();
  m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
  m_ofn.nFilterIndex = 1;
  if (lpszFilter != nullptr) {
    // "desc|pattern|desc|pattern||" becomes NUL-separated pairs.
    m_strFilter = lpszFilter;
    // "Text|*.txt||" becomes "Text", "*.txt" and an empty string that ends the list for the loop
    // in DoModal.
    m_strFilter.Replace('|', '\0');
    m_ofn.lpstrFilter = m_strFilter;
  }
}

CFileDialog::~CFileDialog() = default;

// Returns IDOK for an accepted choice that fitted the buffer and IDCANCEL for the rest, including
// a dialog that could not be created. Settings in m_ofn must be made before the call, as they are
// read once before the dialog is shown.
INT_PTR CFileDialog::DoModal() {
  IFileDialog* dialog = nullptr;
  const CLSID& clsid = m_bOpenFileDialog ? CLSID_FileOpenDialog : CLSID_FileSaveDialog;
  if (FAILED(zr::ui::CreateFileDialog(clsid, __uuidof(IFileDialog), reinterpret_cast<void**>(&dialog))))
    return IDCANCEL;
  // Options.
  FILEOPENDIALOGOPTIONS options = 0;
  // Starts from the dialog's own defaults, so options without a counterpart below keep their
  // values.
  dialog->GetOptions(&options);
  const DWORD flags = m_ofn.Flags;
  // Clears as well as sets. A save dialog asks before overwriting by default, and without
  // OFN_OVERWRITEPROMPT that has to be switched off.
  auto option = [&](DWORD ofn, FILEOPENDIALOGOPTIONS fos) {
    if (flags & ofn) options |= fos;
    else options &= ~fos;
  };
  option(OFN_ALLOWMULTISELECT, FOS_ALLOWMULTISELECT);
  option(OFN_FILEMUSTEXIST, FOS_FILEMUSTEXIST);
  option(OFN_PATHMUSTEXIST, FOS_PATHMUSTEXIST);
  option(OFN_OVERWRITEPROMPT, FOS_OVERWRITEPROMPT);
  option(OFN_NOCHANGEDIR, FOS_NOCHANGEDIR);
  option(OFN_CREATEPROMPT, FOS_CREATEPROMPT);
  option(OFN_NOVALIDATE, FOS_NOVALIDATE);
  dialog->SetOptions(options);
  // Filters: pairs of a NUL-separated list ending in an empty string.
  std::vector<std::u16string> texts;
  if (m_ofn.lpstrFilter != nullptr) {
    // Each step skips one string and its NUL; an empty string ends the list.
    for (LPCSTR p = m_ofn.lpstrFilter; *p != '\0';) {
      texts.push_back(FileDlgWide(p));
      p += std::char_traits<char>::length(p) + 1;
    }
  }
  std::vector<COMDLG_FILTERSPEC> fileTypes;
  // The specs point into texts, so texts must be complete before this loop and live until
  // SetFileTypes returns. A description left without a pattern is dropped.
  for (size_t i = 0; i + 1 < texts.size(); i += 2) fileTypes.push_back({texts[i].c_str(), texts[i + 1].c_str()});
  if (!fileTypes.empty()) {
    dialog->SetFileTypes(static_cast<UINT>(fileTypes.size()), fileTypes.data());
    dialog->SetFileTypeIndex(m_ofn.nFilterIndex == 0 ? 1 : m_ofn.nFilterIndex);
  }
  if (m_ofn.lpstrInitialDir != nullptr && *m_ofn.lpstrInitialDir != '\0') {
    IShellItem* folder = nullptr;
    // A folder that cannot be resolved is ignored, and the dialog opens where it would by itself.
    if (SUCCEEDED(::SHCreateItemFromParsingName(FileDlgWide(m_ofn.lpstrInitialDir).c_str(), nullptr,
                                                 __uuidof(IShellItem), reinterpret_cast<void**>(&folder)))) {
      dialog->SetFolder(folder);
      folder->Release();
    }
  }
  if (m_ofn.lpstrTitle != nullptr) dialog->SetTitle(FileDlgWide(m_ofn.lpstrTitle).c_str());
  if (m_ofn.lpstrDefExt != nullptr) dialog->SetDefaultExtension(FileDlgWide(m_ofn.lpstrDefExt).c_str());
  if (m_ofn.lpstrFile != nullptr && m_ofn.lpstrFile[0] != '\0') dialog->SetFileName(FileDlgWide(m_ofn.lpstrFile).c_str());
  if (!m_strOkLabel.IsEmpty()) dialog->SetOkButtonLabel(FileDlgWide(m_strOkLabel).c_str());

  CEvents events(this);
  DWORD cookie = 0;
  dialog->Advise(&events, &cookie);
  // From here until Show returns, GetPathName and the control text methods work on the live
  // dialog. The flags below are reset for each run, since the object can be shown again.
  m_pIFileDialog = dialog;
  m_bInitDone = false;
  m_bNamesEdited = false;
  m_bBufferTooSmall = false;
  HWND owner = PreModal();
  const HRESULT hr = dialog->Show(owner);
  // Cleared before the results are read, so the getters go back to the name buffer.
  m_pIFileDialog = nullptr;
  dialog->Unadvise(cookie);
  if (hr == S_OK) {
    UINT index = 0;
    if (SUCCEEDED(dialog->GetFileTypeIndex(&index))) m_ofn.nFilterIndex = index;
    // The dialog's final choice, unless OnFileNameOK wrote names of its own.
    if (!m_bNamesEdited) TakeResults(dialog);
  }
  dialog->Release();
  // An accepted choice too big for a caller's buffer also ends as IDCANCEL; m_bBufferTooSmall
  // tells the two apart.
  return hr == S_OK && !m_bBufferTooSmall ? IDOK : IDCANCEL;
}

// Reads the selection and hands it to StorePaths. Without a path it returns false and leaves the
// buffer as it was.
bool CFileDialog::TakeResults(IFileDialog* dialog) {
  std::vector<CString> paths;
  IFileOpenDialog* open = nullptr;
  // Several results can be had from the open dialog's interface alone; a save dialog goes straight
  // to the single result below.
  if (m_bOpenFileDialog &&
      SUCCEEDED(dialog->QueryInterface(__uuidof(IFileOpenDialog), reinterpret_cast<void**>(&open)))) {
    IShellItemArray* items = nullptr;
    if (SUCCEEDED(open->GetResults(&items)) && items != nullptr) {
      DWORD count = 0;
      items->GetCount(&count);
      for (DWORD i = 0; i < count; ++i) {
        IShellItem* item = nullptr;
        if (SUCCEEDED(items->GetItemAt(i, &item))) {
          paths.push_back(FileDlgItemPath(item));
          item->Release();
        }
      }
      items->Release();
    }
    open->Release();
  }
  // Also the fallback when the list of results could not be had.
  if (paths.empty()) {
    IShellItem* item = nullptr;
    if (SUCCEEDED(dialog->GetResult(&item)) && item != nullptr) {
      paths.push_back(FileDlgItemPath(item));
      item->Release();
    }
  }
  if (paths.empty()) return false;
  StorePaths(paths);
  return true;
}

// Needs at least one path. "/a/b.txt" alone is stored whole with nFileOffset 3. With "/a/c.txt" as
// well, the block is "/a", "b.txt", "c.txt", each ended by a NUL, and the offset is again 3, the
// start of the first name. The folder is taken from the first path and stands for all of them.
void CFileDialog::StorePaths(const std::vector<CString>& paths) {
  // One path as it is; several as the folder and then each name, as the explorer dialog does.
  std::string block;
  if (paths.size() == 1) {
    block = static_cast<LPCTSTR>(paths[0]);
    block.push_back('\0');
    const int slash = FileDlgLastSlash(paths[0]);
    m_ofn.nFileOffset = static_cast<WORD>(slash + 1);
  } else {
    const CString folder = paths[0].Left(std::max(FileDlgLastSlash(paths[0]), 0));
    block = static_cast<LPCTSTR>(folder);
    block.push_back('\0');
    m_ofn.nFileOffset = static_cast<WORD>(block.size());
    for (const CString& p : paths) {
      block += static_cast<LPCTSTR>(p.Mid(FileDlgLastSlash(p) + 1));
      block.push_back('\0');
    }
  }
  // A second NUL ends the list; GetNextPathName needs it to tell one path from several.
  block.push_back('\0');
  // The object's own buffer may grow; one supplied by the caller may not.
  const bool ownBuffer = m_ofn.lpstrFile == nullptr || m_ofn.lpstrFile == m_fileBuffer.data();
  if (block.size() > m_ofn.nMaxFile && !ownBuffer) {
    // A caller's buffer too small for the choice: the size needed in its first two bytes, as
    // the explorer dialog reports it, and no names.
    m_bBufferTooSmall = true;
    if (m_ofn.nMaxFile >= 2) {
      // Low byte first: a block of 300 bytes is reported as 44 and 1, since 1 * 256 + 44 = 300.
      m_ofn.lpstrFile[0] = static_cast<char>(block.size() & 0xFF);
      m_ofn.lpstrFile[1] = static_cast<char>((block.size() >> 8) & 0xFF);
    }
  } else if (block.size() > m_ofn.nMaxFile) {
    // Growing can move the storage, so pointer and size are set anew. A POSITION taken earlier
    // points into the old storage and must not be used after this.
    m_fileBuffer.assign(block.begin(), block.end());
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = static_cast<DWORD>(m_fileBuffer.size());
  } else {
    std::copy(block.begin(), block.end(), m_ofn.lpstrFile);
  }
}

// Copies the names with their NULs, so that a comparison covers the whole list and not just the
// first string.
std::string CFileDialog::NamesBlock() const {
  std::string block;
  if (m_ofn.lpstrFile == nullptr) return block;
  for (LPCSTR p = m_ofn.lpstrFile; *p != '\0' && p < m_ofn.lpstrFile + m_ofn.nMaxFile;) {
    const size_t n = std::char_traits<char>::length(p);
    block.append(p, n + 1);
    p += n + 1;
  }
  return block;
}

POSITION CFileDialog::GetStartPosition() const {
  if (m_ofn.lpstrFile == nullptr || m_ofn.lpstrFile[0] == '\0') return nullptr;
  // A POSITION is the address of a string inside the name buffer, valid while that buffer stays
  // unchanged.
  return reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

// For "/a", "b.txt", "c.txt" the first call returns "/a/b.txt" and moves pos to "c.txt"; the
// second returns "/a/c.txt" and sets pos to null, as an empty string follows.
CString CFileDialog::GetNextPathName(POSITION& pos) const {
  LPCSTR buffer = m_ofn.lpstrFile;
  LPCSTR p = reinterpret_cast<LPCSTR>(pos);
  if (buffer == nullptr || p == nullptr) return CString();
  const size_t firstLen = std::char_traits<char>::length(buffer);
  // A character right after the first NUL means that the first string is a folder with names
  // behind it.
  const bool several = buffer[firstLen + 1] != '\0';
  if (!several) {
    pos = nullptr;
    return CString(buffer);
  }
  if (p == buffer) p = buffer + firstLen + 1;  // past the folder
  CString path(buffer);
  path += '/';
  path += p;
  LPCSTR next = p + std::char_traits<char>::length(p) + 1;
  pos = *next != '\0' ? reinterpret_cast<POSITION>(const_cast<LPSTR>(next)) : nullptr;
  return path;
}

CString CFileDialog::GetPathName() const {
  if (m_pIFileDialog != nullptr) {
    // While the dialog runs: its folder and the name typed so far.
    CString folder;
    IShellItem* item = nullptr;
    if (SUCCEEDED(m_pIFileDialog->GetFolder(&item)) && item != nullptr) {
      folder = FileDlgItemPath(item);
      item->Release();
    }
    LPWSTR name = nullptr;
    CString typed;
    if (SUCCEEDED(m_pIFileDialog->GetFileName(&name)) && name != nullptr) {
      typed = FileDlgNarrow(name);
      ::CoTaskMemFree(name);
    }
    // An absolute name stands by itself; joining it to the folder would give a wrong path.
    if (typed.IsEmpty() || typed[0] == '/' || folder.IsEmpty()) return typed;
    return folder + "/" + typed;
  }
  // After the dialog this is the first path of the selection; the others need GetNextPathName.
  POSITION pos = GetStartPosition();
  return pos != nullptr ? GetNextPathName(pos) : CString();
}

CString CFileDialog::GetFileName() const {
  const CString path = GetPathName();
  return path.Mid(FileDlgLastSlash(path) + 1);
}

CString CFileDialog::GetFileExt() const {
  const CString name = GetFileName();
  // The last dot counts: "a.tar.gz" gives "gz", and a name without a dot gives an empty extension.
  const int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFolderPath() const {
  const CString path = GetPathName();
  return path.Left(std::max(FileDlgLastSlash(path), 0));
}

// The OK label is remembered, so it can be set before DoModal. The file name goes to a running
// dialog and is ignored otherwise, as are other control IDs.
void CFileDialog::SetControlText(int nID, LPCTSTR lpszText) {
  if (nID == IDOK) {
    m_strOkLabel = lpszText;
    if (m_pIFileDialog != nullptr) m_pIFileDialog->SetOkButtonLabel(FileDlgWide(lpszText).c_str());
  } else if (nID == edt1 && m_pIFileDialog != nullptr) {
    m_pIFileDialog->SetFileName(FileDlgWide(lpszText).c_str());
  }
}

void CFileDialog::GetControlText(int nID, CString& strText) const {
  strText.Empty();
  LPWSTR name = nullptr;
  // The text is already emptied, so each of these failures leaves the caller with an empty string.
  if (nID != edt1 || m_pIFileDialog == nullptr || FAILED(m_pIFileDialog->GetFileName(&name)) || name == nullptr) return;
  strText = FileDlgNarrow(name);
  ::CoTaskMemFree(name);
}
