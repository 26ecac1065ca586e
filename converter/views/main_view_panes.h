// The main view's two bottom panes (output settings and conversion information), made at the
// place given; null when a window cannot be made.
#pragma once

#include <afxwin.h>

class CQVCONVJobsCollection;

CWnd* CreateMainViewSettingsPane(CWnd* parent, const CRect& place);
CWnd* CreateMainViewInfoPane(CWnd* parent, const CRect& place, CQVCONVJobsCollection* jobs);
void ShowMainViewOutputFolder(CWnd* settingsPane, const CString& folder);
