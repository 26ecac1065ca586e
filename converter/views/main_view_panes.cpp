// The main view's bottom panes: the output settings pane and the conversion information pane.
#include "views/main_view_panes.h"

#include "core/exception.h"
#include "views/info_pane.h"
#include "views/output_pane.h"

CWnd* CreateMainViewSettingsPane(CWnd* parent, const CRect& place) {
  auto* pane = new CQVConvSettingsView;
  if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, parent, AFX_IDW_PANE_FIRST, nullptr))
    return nullptr;  // a view whose window failed deletes itself
  pane->SendMessage(WM_INITIALUPDATE);
  return pane;
}

CWnd* CreateMainViewInfoPane(CWnd* parent, const CRect& place, CQVCONVJobsCollection* jobs) {
  auto* pane = new CQVConvConvertingInfoView;
  if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, place, parent, AFX_IDW_PANE_FIRST, nullptr))
    return nullptr;
  pane->SendMessage(WM_INITIALUPDATE);
  pane->SetModel(jobs);
  return pane;
}

void ShowMainViewOutputFolder(CWnd* settingsPane, const CString&) {
  if (auto* pane = dynamic_cast<CQVConvSettingsView*>(settingsPane)) pane->ShowOutputFolder();
}
