// Writes pictures of the task lists and the columns dialog into a folder:
// task_lists_screens <folder>. For each task state a details list and a thumbnails list of 20
// tasks in that state, one of each with the states mixed, and the columns dialog.
#include <afxwin.h>
#include <afxcmn.h>

#include <cstdio>
#include <string>

#include "core/items_collection.h"
#include "core/property.h"
#include "ui/drawing_items_list.h"
#include "ui/items_list_ctrl.h"
#include "ui/list_details_dlg.h"
#include "ui/progress.h"
#include "ui/task_lists.h"
#include "ui/tools/demo_tasks.h"
#include "ui/theme_support.h"
#include "zr_ui.h"

using namespace demo;

namespace {

// Takes each picture from a real window on the screen. After the UI layer is up, main calls Lists
// for the mixed set and each state; it puts a details list and then a thumbnails list over the
// same tasks into one frame. ColumnsDialog runs a modal dialog that pictures itself and closes.
// All pictures go through Save, and a failed one does not stop the others but turns the exit code
// to 1.
class CScreensApp : public CWinApp {
 public:
  CScreensApp() : CWinApp("TaskListsScreens") {}
};
CScreensApp theApp;

// Handles what is already queued and returns once the queue is empty, where GetMessage would wait.
void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

bool Save(CWnd& wnd, const std::string& path) {
  // RDW_UPDATENOW paints the window and its children before the call returns, so the picture does
  // not depend on a later paint message.
  wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  const bool ok = zr::ui::SaveWindowImage(wnd.m_hWnd, path.c_str());
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
  return ok;
}

bool Lists(const std::string& dir, int state) {
  const std::string suffix = state >= 0 ? kStates[state].name : "mixed";
  bool ok = true;
  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), "Tasks", WS_OVERLAPPEDWINDOW, CRect(0, 0, Px(820), Px(430)), nullptr, 0);
  theApp.m_pMainWnd = &frame;
  frame.ShowWindow(SW_SHOW);
  CRect client;
  frame.GetClientRect(&client);
  SmartPtr<DemoCollection> tasks = MakeTasks(state);
  {
    CZRStandardItemsListCtrl details;
    // With LVS_OWNERDATA the control keeps no rows of its own and asks for them as it paints, so
    // the tasks must outlive it.
    details.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, client, &frame, 300);
    details.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // The columns made visible are just those whose keys DemoTask fills in.
    const struct {
      const char* key;
      const char* title;
      BOOL always, visible;
      int width;
    } columns[] = {{"name", "Source", 1, 1, 197}, {"target", "Target", 1, 1, 151}, {"contents", "Contents", 0, 0, 69},
                   {"percentage", "Status", 0, 1, 90}, {"src_size", "Source Size", 0, 0, 72},
                   {"target_size", "Target Size", 0, 0, 72}, {"bitrate", "Bit-Rate", 0, 0, 106},
                   {"timeleft", "Time Left", 0, 1, 65}, {"timeelapsed", "Time Elapsed", 0, 0, 79},
                   {"notes", "Notes", 0, 1, 330}};
    for (const auto& c : columns) details.AddColumn(c.key, c.title, c.always, c.visible, Px(c.width));
    details.SetEditableColumn(1);
    details.SetModel(tasks.Get());
    // Save stands before the && so that it runs even after an earlier failure.
    ok = Save(frame, dir + "/task_list_details_" + suffix + ".png") && ok;
    // The first list must be gone before the second is made, or both would lie in the same frame
    // area.
    details.DestroyWindow();
    details.SetModel(nullptr);
  }
  {
    CZRDrawingItemsListCtrl thumbs;
    thumbs.CreateList(&frame, client, 400);
    thumbs.SetModel(tasks.Get());
    ok = Save(frame, dir + "/task_list_thumbnails_" + suffix + ".png") && ok;
    thumbs.DestroyWindow();
    thumbs.SetModel(nullptr);
  }
  // The frame is a local object, so the application must not keep pointing at it.
  theApp.m_pMainWnd = nullptr;
  frame.DestroyWindow();
  Pump();
  return ok;
}

// The columns dialog, pictured once it is up, then closed.
class PicturedDetailsDlg : public CQVCONVListViewDetailsDlg {
 public:
  using CQVCONVListViewDetailsDlg::CQVCONVListViewDetailsDlg;
  std::string m_path;
  bool m_ok = false;

 protected:
  BOOL OnInitDialog() override {
    const BOOL r = CQVCONVListViewDetailsDlg::OnInitDialog();
    // Posted rather than sent, so the picture is taken only after OnInitDialog has returned.
    PostMessage(WM_APP);
    return r;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_APP) {
      m_ok = Save(*this, m_path);
      EndDialog(IDCANCEL);
      return 0;
    }
    return CQVCONVListViewDetailsDlg::WindowProc(message, wParam, lParam);
  }
};

// The three arrays run in parallel: index i is the same column in each, in the order of the table
// in Lists.
bool ColumnsDialog(const std::string& dir) {
  CStringArray titles;
  CArray<int, int> visible, always;
  const char* names[] = {"Source", "Target", "Contents", "Status", "Source Size", "Target Size", "Bit-Rate",
                         "Time Left", "Time Elapsed", "Notes"};
  const int shown[] = {1, 1, 0, 1, 0, 0, 0, 1, 0, 1};
  for (int i = 0; i < 10; ++i) {
    titles.Add(names[i]);
    visible.Add(shown[i]);
    always.Add(i < 2 ? 1 : 0);
  }
  PicturedDetailsDlg dlg(titles, visible, always);
  dlg.m_path = dir + "/task_list_columns_dialog.png";
  dlg.DoModal();
  // The dialog always ends with IDCANCEL, so success is read from m_ok, which stays false if no
  // picture was taken.
  return dlg.m_ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  if (!zr::ui::Initialize()) return 2;
  InitCommonControls();
  // As the program does at start-up.
  DetectCommonControls6();
  BindThemeLibrary();
  bool ok = true;
  // Six rounds of two pictures and the dialog make 13 files.
  for (int state = -1; state < 5; ++state) ok = Lists(dir, state) && ok;
  ok = ColumnsDialog(dir) && ok;
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
