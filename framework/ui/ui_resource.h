// Resource ids of the framework's own dialogs and texts, and the module that holds them.
#pragma once

#include <afxwin.h>

// The job-progress dialog.
#define IDD_ZR_JOBCTRL 709
#define IDC_ZR_JOBCTRL_PROGRESS 1010
#define IDC_ZR_JOBCTRL_ANIMATION 1015
#define IDC_ZR_JOBCTRL_SEPARATOR 1016
#define IDC_ZR_JOBCTRL_NOTE 1017

// The overwrite question.
#define IDD_ZR_OVERWRITE 1229
#define IDC_ZR_OVERWRITE_REPLACE 1201
#define IDC_ZR_OVERWRITE_SKIP 1202
#define IDC_ZR_OVERWRITE_RENAME 1203
#define IDC_ZR_OVERWRITE_ABORT 1204
#define IDC_ZR_OVERWRITE_APPLY_ALL 1205
#define IDC_ZR_OVERWRITE_SEPARATOR 1207
#define IDC_ZR_OVERWRITE_ICON 1209

// The About box.
#define IDD_ZR_ABOUT 2531
#define IDC_ZR_ABOUT_VERSION 100
#define IDC_ZR_ABOUT_LINE 101
#define IDC_ZR_ABOUT_LINK 102
#define IDC_ZR_ABOUT_ICON 103

// The "Please Wait..." box.
#define IDD_ZR_WAIT 3101

// The count-down before an automatic action.
#define IDD_ZR_COUNTDOWN 9601
#define IDC_ZR_COUNTDOWN_REMAINING 9601

// Button captions of the message box.
#define IDS_ZR_MSGBOX_YES 100
#define IDS_ZR_MSGBOX_NO 101
#define IDS_ZR_MSGBOX_CANCEL 102
#define IDS_ZR_MSGBOX_OK 103

// The module whose tables hold the resources above.
HINSTANCE ZRGetUIResourceHandle();
// A dialog template of that module; null when it has none of that id.
LPCDLGTEMPLATE ZRGetUIDialogTemplate(UINT id);
// A text of that module's string table; empty when it has none.
CString ZRLoadUIString(UINT id);
