// The edit box with a browse button.
#include <afxeditbrowsectrl.h>

#include <algorithm>

// Puts a push button at the right end of an edit box and fills the box from a folder or file
// chooser. The Enable methods set the mode and its options, then PlaceButton creates, moves or
// destroys the button to match. A click goes through OnButtonClicked to OnBrowse, which runs the
// chooser for the mode and writes the choice into the box.
IMPLEMENT_DYNAMIC(CMFCEditBrowseCtrl, CEdit)

namespace {

// The button is a child of the edit box, so its click arrives here as a notification with this ID;
// the message map and the button's creation must use the same one.
const UINT kEditBrowseButtonId = 1;

// The folder browser starts at the folder in the box.
int CALLBACK EditBrowseStartAt(HWND hwnd, UINT msg, LPARAM, LPARAM data) {
  const char* start = reinterpret_cast<const char*>(data);
  // The selection can be set once the browser has its window, which this message announces. TRUE
  // says that the last argument is a path string and not an item list.
  if (msg == BFFM_INITIALIZED && start != nullptr && *start != '\0')
    ::SendMessage(hwnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(start));
  return 0;
}

}  // namespace

BEGIN_MESSAGE_MAP(CMFCEditBrowseCtrl, CEdit)
  ON_WM_SIZE()
  ON_BN_CLICKED(kEditBrowseButtonId, OnButtonClicked)
END_MESSAGE_MAP()

void CMFCEditBrowseCtrl::EnableBrowseButton(BOOL bEnable, LPCTSTR szLabel) {
  m_Mode = bEnable ? BrowseMode_Default : BrowseMode_None;
  m_strLabel = szLabel != nullptr ? szLabel : "...";
  PlaceButton();
}

void CMFCEditBrowseCtrl::EnableFolderBrowseButton(LPCTSTR szFolder, UINT ulFlags) {
  m_Mode = BrowseMode_Folder;
  m_strBrowseFolderTitle = szFolder != nullptr ? szFolder : "";
  m_ulBrowseFolderFlags = ulFlags;
  PlaceButton();
}

void CMFCEditBrowseCtrl::EnableFileBrowseButton(LPCTSTR lpszDefExt, LPCTSTR lpszFilter, DWORD dwFlags) {
  m_Mode = BrowseMode_File;
  m_strDefFileExt = lpszDefExt != nullptr ? lpszDefExt : "";
  m_strFileFilter = lpszFilter != nullptr ? lpszFilter : "";
  m_dwFileDialogFlags = dwFlags;
  PlaceButton();
}

void CMFCEditBrowseCtrl::PlaceButton() {
  // Without a window just the settings are kept. OnSize moves an existing button but creates none,
  // so an Enable method has to run with the window present.
  if (m_hWnd == nullptr) return;
  if (m_Mode == BrowseMode_None) {
    if (m_button.m_hWnd != nullptr) m_button.DestroyWindow();
    return;
  }
  CRect client;
  GetClientRect(&client);
  // Slightly wider than high, but no wider than the box: a client area of 200 by 20 gives a width
  // of 24 and a left edge at 176.
  const int width = std::min(client.Height() + 4, client.Width());
  const CRect place(client.right - width, 0, client.right, client.bottom);
  if (m_button.m_hWnd == nullptr) {
    m_button.Create(m_strLabel, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, place, this, kEditBrowseButtonId);
    m_button.SetFont(GetFont(), FALSE);
  } else {
    m_button.SetWindowText(m_strLabel);
    m_button.MoveWindow(&place);
  }
}

void CMFCEditBrowseCtrl::OnSize(UINT nType, int cx, int cy) {
  CEdit::OnSize(nType, cx, cy);
  if (m_button.m_hWnd != nullptr) PlaceButton();
}

void CMFCEditBrowseCtrl::OnButtonClicked() { OnBrowse(); }

void CMFCEditBrowseCtrl::OnBrowse() {
  CString current;
  GetWindowText(current);
  if (m_Mode == BrowseMode_Folder) {
    char name[MAX_PATH] = {};
    BROWSEINFOA bi{};
    bi.hwndOwner = ::GetAncestor(m_hWnd, GA_ROOT);
    bi.pszDisplayName = name;
    bi.lpszTitle = m_strBrowseFolderTitle.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strBrowseFolderTitle);
    bi.ulFlags = m_ulBrowseFolderFlags;
    bi.lpfn = &EditBrowseStartAt;
    // The callback reads this pointer while the browser runs, so current must stay alive and
    // unchanged until SHBrowseForFolder returns.
    bi.lParam = reinterpret_cast<LPARAM>(static_cast<LPCTSTR>(current));
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolder(&bi);
    // Null means that the user cancelled; the text and the modified flag stay as they were.
    if (chosen == nullptr) return;
    char path[MAX_PATH * 4] = {};
    const BOOL ok = ::SHGetPathFromIDList(chosen, path);
    ::CoTaskMemFree(chosen);
    if (!ok) return;
    SetWindowText(path);
  } else if (m_Mode == BrowseMode_File) {
    CFileDialog dlg(TRUE, m_strDefFileExt.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strDefFileExt),
                    current.IsEmpty() ? nullptr : static_cast<LPCTSTR>(current), m_dwFileDialogFlags,
                    m_strFileFilter.IsEmpty() ? nullptr : static_cast<LPCTSTR>(m_strFileFilter), GetParent());
    if (dlg.DoModal() != IDOK) return;
    SetWindowText(dlg.GetPathName());
  } else {
    // The default mode has no chooser, so the box is left alone and OnAfterUpdate is not called.
    return;
  }
  // Text set by code does not count as a user's edit, so the flag is raised by hand, after the
  // text is in and before OnAfterUpdate can look at it.
  SetModify(TRUE);
  OnAfterUpdate();
  SetFocus();
}
