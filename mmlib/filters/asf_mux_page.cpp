// The ASF multiplexer's property page.
#include "filters/asf_mux_page.h"

#include <commdlg.h>

#include <cstdio>
#include <string>
#include <vector>

#include "server/com_server.h"
#include "win32/text.h"

namespace zrmm {

namespace {

// The profile's name or description (empty when it has none).
template <class Getter>
std::u16string AsfProfileText(IWMProfile* profile, Getter get) {
  // Asks for the length first, then fetches into a buffer of that size. The reported length counts
  // the terminating null, so "LAN" gives n = 4 and the final resize trims the string back to 3
  // characters. A null profile or a failed call yields an empty string, which callers show as it
  // is.
  if (!profile) return {};
  DWORD n = 0;
  if (FAILED((profile->*get)(nullptr, &n)) || n == 0) return {};
  std::u16string text(n, u'\0');
  if (FAILED((profile->*get)(text.data(), &n))) return {};
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return text;
}

// The first open dialog of the process starts at the root folder.
bool g_asfImportedBefore = false;

}  // namespace

// Reads the whole file into memory, reassembles it as little-endian UTF-16 and has the manager
// parse it. On success the caller owns the reference in *profile; on the early failures it stays
// null.
HRESULT LoadProfileFile(IWMProfileManager* manager, const char16_t* path, IWMProfile** profile) {
  if (!profile) return E_POINTER;
  *profile = nullptr;
  if (!manager || !path) return E_POINTER;
  FILE* f = std::fopen(win32::Utf16ToUtf8(path).c_str(), "rb");
  if (!f) return E_FAIL;
  std::vector<char> bytes;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // fread returns 0 both at the end of the file and on an error, so this check keeps a partly read
  // file from being parsed as a profile.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return E_FAIL;
  std::u16string text(bytes.size() / 2, u'\0');
  // Pairs bytes low half first: 3C 00 becomes 0x003C, '<'. The uint8_t casts matter where char is
  // signed, since a byte of 0x80 or more would otherwise sign-extend over the high half. An odd
  // last byte is dropped.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
  return manager->LoadProfileByData(text.c_str(), profile);
}

CASFMuxProperties::CASFMuxProperties(LPUNKNOWN outer, HRESULT* phr)
    : CBasePropertyPage(NAME("ASF Multiplexer Property Page"), outer, kAsfMuxPageDialog, kAsfMuxPageTitle) {
  if (phr) *phr = S_OK;
}

// Covers a page destroyed while still connected; after an earlier disconnect the pointers are null
// and this does nothing.
CASFMuxProperties::~CASFMuxProperties() { OnDisconnect(); }

CUnknown* WINAPI CASFMuxProperties::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
  auto* page = new (std::nothrow) CASFMuxProperties(outer, phr);
  // The constructor never ran in this case, so the error has to be reported here.
  if (!page && phr) *phr = E_OUTOFMEMORY;
  return page;
}

// Drops any earlier connection, then copies the filter's settings into the page. Edits change only
// these copies until OnApplyChanges sends them back.
HRESULT CASFMuxProperties::OnConnect(IUnknown* object) {
  OnDisconnect();
  HRESULT hr = object->QueryInterface(IID_IzrmmAsfMux, reinterpret_cast<void**>(&m_mux));
  if (FAILED(hr)) {
    m_mux = nullptr;
    return hr;
  }
  m_mux->IsRaw(&m_raw);
  m_mux->GetIndexMode(&m_indexMode);
  // -1 marks a custom profile throughout the page; other values are system profile indexes.
  // Starting from -1 means an id that is never filled in is also treated as custom.
  DWORD id = DWORD(-1);
  m_mux->GetCurrentProfileId(&id);
  m_profile = int(id);
  if (m_profile == -1) m_mux->GetCurrentProfile(&m_custom);
  m_bDirty = FALSE;
  return S_OK;
}

HRESULT CASFMuxProperties::OnDisconnect() {
  if (m_custom) m_custom->Release();
  m_custom = nullptr;
  if (m_mux) m_mux->Release();
  m_mux = nullptr;
  return S_OK;
}

HRESULT CASFMuxProperties::OnApplyChanges() {
  if (!m_mux) return E_UNEXPECTED;
  m_mux->SetIndexMode(m_indexMode);
  // A raw multiplexer builds its own profile, so only the index mode is sent to it.
  if (!m_raw) {
    if (m_profile == -1) {
      if (m_custom) m_mux->ConfigureFilterUsingProfile(m_custom);
    } else {
      m_mux->ConfigureFilterUsingProfileId(DWORD(m_profile));
    }
  }
  m_bDirty = FALSE;
  return S_OK;
}

void CASFMuxProperties::MarkDirty() { SetDirty(); }

void CASFMuxProperties::AddCustomEntry() {
  HWND list = GetDlgItem(m_Dlg, kAsfProfileList);
  std::u16string name = AsfProfileText(m_custom, &IWMProfile::GetName) + u" [custom]";
  LRESULT i = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  // The item data, not the list position, identifies an entry; -1 ties this one to m_custom.
  if (i >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(i), LPARAM(-1));
}

void CASFMuxProperties::FillProfileList() {
  HWND list = GetDlgItem(m_Dlg, kAsfProfileList);
  // While this is set, OnReceiveMessage ignores WM_COMMAND, so notifications raised during filling
  // can't alter the settings or mark the page dirty.
  m_filling = true;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  IWMProfileManager* manager = nullptr;
  if (m_mux && SUCCEEDED(m_mux->GetProfileManager(&manager)) && manager) {
    DWORD count = 0;
    manager->GetSystemProfileCount(&count);
    for (DWORD i = 0; i < count; ++i) {
      IWMProfile* p = nullptr;
      // Skipped profiles make positions and indexes diverge: if index 1 of 3 fails to load, the
      // remaining entries carry 0 and 2.
      if (FAILED(manager->LoadSystemProfile(i, &p)) || !p) continue;
      std::u16string name = AsfProfileText(p, &IWMProfile::GetName);
      p->Release();
      LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      if (at >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    manager->Release();
  }
  if (m_custom) AddCustomEntry();
  LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (int(SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0)) == m_profile) {
      SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
      break;
    }
  if (m_raw) {
    EnableWindow(list, FALSE);
    EnableWindow(GetDlgItem(m_Dlg, kAsfImportProfile), FALSE);
  }
  CheckDlgButton(m_Dlg, kAsfIndexCheck, m_indexMode ? BST_CHECKED : BST_UNCHECKED);
  m_filling = false;
  ShowDescription();
}

// Custom text comes from m_custom; a system profile is loaded again by index just for its
// description. If that fails, the empty text clears the old description.
void CASFMuxProperties::ShowDescription() {
  std::u16string text;
  if (m_profile == -1) {
    text = AsfProfileText(m_custom, &IWMProfile::GetDescription);
  } else if (m_mux) {
    IWMProfileManager* manager = nullptr;
    if (SUCCEEDED(m_mux->GetProfileManager(&manager)) && manager) {
      IWMProfile* p = nullptr;
      if (SUCCEEDED(manager->LoadSystemProfile(DWORD(m_profile), &p)) && p) {
        text = AsfProfileText(p, &IWMProfile::GetDescription);
        p->Release();
      }
      manager->Release();
    }
  }
  SetDlgItemTextW(m_Dlg, kAsfProfileDescription, text.c_str());
}

bool CASFMuxProperties::ImportProfileFile(const char16_t* path) {
  if (!m_mux) return false;
  IWMProfileManager* manager = nullptr;
  if (FAILED(m_mux->GetProfileManager(&manager)) || !manager) return false;
  IWMProfile* profile = nullptr;
  HRESULT hr = LoadProfileFile(manager, path, &profile);
  manager->Release();
  if (FAILED(hr) || !profile) return false;
  // The old custom profile is released only once the new one has loaded, so a failed import leaves
  // the page unchanged. m_custom takes over the reference from LoadProfileFile.
  if (m_custom) m_custom->Release();
  m_custom = profile;
  m_profile = -1;
  // Without a dialog there is no list to update; FillProfileList adds the entry when one is
  // created.
  if (m_Dlg) {
    HWND list = GetDlgItem(m_Dlg, kAsfProfileList);
    LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
    // Runs backwards because deleting an item shifts the later ones down.
    for (LRESULT i = n - 1; i >= 0; --i)
      if (int(SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0)) == -1) SendMessageW(list, CB_DELETESTRING, WPARAM(i), 0);
    AddCustomEntry();
    n = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
      if (int(SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0)) == -1) SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the description and dirty state are updated by hand.
    ShowDescription();
  }
  MarkDirty();
  return true;
}

bool CASFMuxProperties::ImportProfile() {
  char16_t path[520] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_Dlg;
  ofn.lpstrFilter = u"Windows Media Encoder Profiles (*.prx)\0*.prx\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = 520;
  ofn.lpstrTitle = u"Import Profile";
  ofn.lpstrDefExt = u"prx";
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY;
  if (!g_asfImportedBefore) ofn.lpstrInitialDir = u"/";
  // Set before the dialog opens, so a cancelled first import counts too.
  g_asfImportedBefore = true;
  if (!GetOpenFileNameW(&ofn)) return false;
  return ImportProfileFile(path);
}

INT_PTR CASFMuxProperties::OnReceiveMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      // FillProfileList finds its controls through m_Dlg, so this must come first.
      m_Dlg = hwnd;
      FillProfileList();
      return TRUE;
    case WM_COMMAND:
      if (m_filling) return TRUE;
      if (LOWORD(wParam) == kAsfProfileList && HIWORD(wParam) == CBN_SELCHANGE) {
        HWND list = GetDlgItem(hwnd, kAsfProfileList);
        LRESULT sel = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // With nothing selected CB_GETCURSEL returns -1, and the previous profile is kept.
        if (sel >= 0) m_profile = int(SendMessageW(list, CB_GETITEMDATA, WPARAM(sel), 0));
        ShowDescription();
        MarkDirty();
      } else if (LOWORD(wParam) == kAsfIndexCheck && HIWORD(wParam) == BN_CLICKED) {
        m_indexMode = IsDlgButtonChecked(hwnd, kAsfIndexCheck) == BST_CHECKED;
        MarkDirty();
      } else if (LOWORD(wParam) == kAsfImportProfile && HIWORD(wParam) == BN_CLICKED) {
        // ImportProfileFile marks the page dirty on success, so cancelling leaves it untouched.
        ImportProfile();
      }
      return TRUE;
    case WM_DESTROY:
      return TRUE;
    default:
      return CBasePropertyPage::OnReceiveMessage(hwnd, msg, wParam, lParam);
  }
}

}  // namespace zrmm

ZRMM_TEMPLATE_CREATOR(zrmm::CLSID_ASFMuxPropertyPage, zrmm::CASFMuxProperties::CreateInstance);
