// The application's own commands and help plumbing: help requests open the manual at the section
// of the window or command asked about, else at its contents; About shows the About box, the
// update check hands the product's identity to the update-check component, and
// CZRIconSizedToolTip is the frame's tooltip class (icons only for toolbars with small images).
#pragma once

#include <afxwin.h>
#include <afxtooltipctrl.h>
#include <oaidl.h>

#include <string>

// The update-check component (CLSID_ZRUpdateCheck, IZRUpdateCheck): outside this program.
#include "zr_update_check.h"

// Update-check parameters.
extern const char g_szUpdateProductId[];  // "{3D256750-26A0-4c16-8A11-25DF38D8DDEA}"
extern const char g_szUpdateProductTitle[];  // "Qevaline Mobile"
// The manifest address: the value "Manifest" under the application's "Settings\Update" key, else
// the makers' address; any other path than "/Updates.xml" is the setting's business.
CString GetUpdateManifestAddress();
void SetUpdateManifestAddress(LPCSTR address);
// The product web address and the form the About box shows of it (no scheme, no final slash).
CString GetProductWebAddress();
CString GetWebAddressDisplayText(LPCSTR address);


// The HTML Help command a WinHelp command stands for: HELP_INDEX and HELP_FINDER the contents,
// HELP_CONTEXTMENU and HELP_WM_HELP the pop-up forms, any other the context command.
UINT MapWinHelpCommand(UINT winHelpCommand);

// The manual's section (the anchor in QevalineMobile.html) of a help context: a window's
// (HID_BASE_RESOURCE + its template) or a command's (HID_BASE_COMMAND + its id); null when the
// manual has none for it (its contents then).
const char* ManualSection(DWORD_PTR context);

// The "file:" URL of an absolute path, every byte but letters, digits and "/-._~" percent-encoded.
std::string FileUrl(const std::string& path);

// Runs the update check; failures are reported to the user except a cancel (E_ABORT).
void CheckForUpdates();

class CZRIconSizedToolTip : public CMFCToolTipCtrl {
  DECLARE_DYNCREATE(CZRIconSizedToolTip)

 public:
  CZRIconSizedToolTip() = default;
  // The base's size for a toolbar button of at most 16 x 16; otherwise no icon.
  CSize GetIconSize() override;
};
