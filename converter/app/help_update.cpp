/*
 * Answers help, About and update requests for the application. A help context is turned into a
 * section name, which is joined to the manual's file URL and opened by the shell; if that can't be
 * done, the class library's own help opens at its contents. The update check reads its manifest
 * address from the registry and passes it with the product's identity to a COM component; its
 * failures become exceptions that are caught and reported in the same function. About and the
 * update check take the product's web address from one source.
 */
#include "app/help_update.h"
#include "app/main_frame.h"

#include <XTRegistryManager.h>
#include <objbase.h>
#include <oleauto.h>

#include <cctype>
#include <string>

#include "app/app.h"
#include "app/dialogs_resource.h"
#include "core/exception.h"
#include "core/file_utility.h"
#include "ui/about_dlg.h"
#include "ui/ui_resource.h"
#include "views/mainview_resource.h"
#include "views/panes_resource.h"
#include "views/playerdvd_resource.h"

const char g_szUpdateProductId[] = "{3D256750-26A0-4c16-8A11-25DF38D8DDEA}";
const char g_szUpdateProductTitle[] = "Qevaline Mobile";

namespace {

const char kUpdateSection[] = "Settings\\Update";
const char kManifestEntry[] = "Manifest";
const char kDefaultManifest[] = "https://updates.qevasolutions.example/Updates.xml";
const char kUpdateRegistryKey[] = "Qeva Solutions, Inc.";
const char kUpdateProfileName[] = "Qevaline Mobile (3.0)";

// Reading and writing the address both start here, so they use the same key and profile names.
CXTRegistryManager UpdateRegistry() {
  CXTRegistryManager registry;
  registry.SetRegistryKey(kUpdateRegistryKey, kUpdateProfileName);
  return registry;
}

}  // namespace

CString GetUpdateManifestAddress() {
  return UpdateRegistry().GetProfileString(kUpdateSection, kManifestEntry, kDefaultManifest);
}

void SetUpdateManifestAddress(LPCSTR address) { UpdateRegistry().WriteProfileString(kUpdateSection, kManifestEntry, address); }

CString GetProductWebAddress() {
  CQVConvApp* app = GetConvApp();
  return app ? app->GetWebAddress() : GetAppText(0);
}

CString GetWebAddressDisplayText(LPCSTR address) {
  CString text(address);
  const int scheme = text.Find("://");
  if (scheme >= 0) text = text.Mid(scheme + 3);
  while (!text.IsEmpty() && text[text.GetLength() - 1] == '/') text = text.Left(text.GetLength() - 1);
  return text;
}

UINT MapWinHelpCommand(UINT winHelpCommand) {
  switch (winHelpCommand) {
    case HELP_INDEX:
    case HELP_FINDER:
      return HH_DISPLAY_TOC;
    case HELP_CONTEXTMENU:
      return HH_TP_HELP_CONTEXTMENU;
    case HELP_WM_HELP:
      return HH_TP_HELP_WM_HELP;
    default:
      return HH_HELP_CONTEXT;
  }
}

const char* ManualSection(DWORD_PTR context) {
  struct Entry {
    UINT templateId;
    const char* section;
  };
  static const Entry kWindows[] = {
      {IDD_QV_MAIN_VIEW, "window"},          {IDD_QV_SETTINGS_PANE, "output"},     {IDD_QV_PROFILE_PANE, "profiles"},
      {IDD_QV_INFO_PANE, "converting"},      {IDD_ZR_OVERWRITE, "converting"},     {IDD_QV_DVD_CONTENTS, "dvd"},
      {IDD_QV_DVD_FEATURES, "dvd"},          {IDD_QV_DVD_SOURCE, "dvd"},           {IDD_QV_DVD_CHAPTERS, "dvd"},
      {IDD_DVD_SELECT, "adding"},            {IDD_DVD_SELECT_DRIVES, "adding"},    {IDD_PREFERENCES, "preferences"},
      {IDD_PREFERENCES_SHORT, "preferences"}, {IDD_PREFERENCES_ITUNES, "preferences"}, {IDD_SCHEDULE, "schedule"},
      {IDD_SCHEDULE_SHORT, "schedule"},      {IDD_JOBS_START_WAITING, "schedule"}};
  // Each range includes its base and stops before the next. Commands all lead to one section,
  // while a window is looked up by its template id; the range test also keeps the subtraction
  // below from wrapping.
  if (context >= HID_BASE_COMMAND && context < HID_BASE_RESOURCE) return "menus";
  if (context < HID_BASE_RESOURCE || context >= HID_BASE_PROMPT) return nullptr;
  for (const Entry& e : kWindows)
    if (context - HID_BASE_RESOURCE == e.templateId) return e.section;
  return nullptr;
}

std::string FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // Bytes are read as unsigned because isalnum and the kHex index can't take negative values. A
  // space becomes %20, and the UTF-8 pair C3 A9 becomes %C3%A9.
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// A window's or a command's help opens the manual at its section; anything else at its contents.
// A missing file or opener is reported by the class library's help ("The help file ... could not
// be opened.").
void ShowAppHelp(CQVConvApp& app, DWORD_PTR data, UINT command) {
  if (command == HH_CLOSE_ALL) return;
  const char* section = command == HH_HELP_CONTEXT ? ManualSection(data) : nullptr;
  const char* file = app.m_pszHelpFilePath;
  if (section != nullptr && file != nullptr && *file == '/' && FileExists(file)) {
    // The # is added after encoding; FileUrl would turn it into %23 and make it part of the path.
    const std::string url = FileUrl(file) + "#" + section;
    CWnd* main = app.GetMainWnd();
    // ShellExecute reports success with a value above 32; anything else falls through to the
    // contents.
    if (reinterpret_cast<INT_PTR>(::ShellExecuteA(main != nullptr ? main->m_hWnd : nullptr, "open", url.c_str(),
                                                  nullptr, nullptr, SW_SHOWNORMAL)) > 32)
      return;
  }
  // The qualified call skips any override in the application class, so this fallback can't come
  // back here through one.
  app.CWinApp::HtmlHelp(0, HH_DISPLAY_TOC);
}

void ShowAppAbout() {
  const CString address = GetProductWebAddress();
  HICON icon = ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(128));
  CZRAboutDlg dlg(g_szProductName, g_szAppVersion, 2010, address, GetWebAddressDisplayText(address), icon);
  dlg.DoModal();
}

void CheckForUpdates() {
  // The check dispatches the window's messages while it waits: a second request meanwhile is the same.
  static bool checking = false;
  if (checking) return;
  checking = true;
  // The destructor clears the flag on every way out, including an exception not caught below.
  struct Done {
    ~Done() { checking = false; }
  } done;
  try {
    IZRUpdateCheck* check = nullptr;
    HRESULT hr = ::CoCreateInstance(CLSID_ZRUpdateCheck, nullptr, CLSCTX_INPROC_SERVER, IID_IZRUpdateCheck,
                                    reinterpret_cast<void**>(&check));
    // A success code with a null pointer also counts as a failure, as E_NOINTERFACE.
    if (FAILED(hr) || !check) throw CZRHRFailedException(FAILED(hr) ? hr : E_NOINTERFACE);
    BSTR id = CStringW(CString(g_szUpdateProductId)).AllocSysString();
    BSTR manifest = CStringW(GetUpdateManifestAddress()).AllocSysString();
    BSTR title = CStringW(CString(g_szUpdateProductTitle)).AllocSysString();
    BSTR web = CStringW(GetProductWebAddress()).AllocSysString();
    hr = check->CheckForUpdates(id, manifest, title, web, 0, 0);
    // The caller owns the strings it passes in, so they are freed, and the component released,
    // before a failed hr throws.
    SysFreeString(id);
    SysFreeString(manifest);
    SysFreeString(title);
    SysFreeString(web);
    check->Release();
    if (FAILED(hr)) throw CZRHRFailedException(hr);
  } catch (const CZRHRFailedException& e) {
    if (e.GetHResult() != E_ABORT) ReportException(&e);
  } catch (const CZRException& e) {
    ReportException(&e);
  }
}

void RunAppUpdateCheck() { CheckForUpdates(); }

// The definition of GetIconSizedToolTipClass below replaces the weak one in frame_hooks.cpp, which
// returns null.
IMPLEMENT_DYNCREATE(CZRIconSizedToolTip, CMFCToolTipCtrl)

CRuntimeClass* GetIconSizedToolTipClass() { return RUNTIME_CLASS(CZRIconSizedToolTip); }

CSize CZRIconSizedToolTip::GetIconSize() {
  const CSize image = GetImageSize();
  // A 24 x 24 image gets (0, 0), as does a tooltip with no hot button or an empty image.
  if (GetHotButton() && image.cx > 0 && image.cy > 0 && image.cx <= 16 && image.cy <= 16)
    return CMFCToolTipCtrl::GetIconSize();
  return CSize(0, 0);
}
