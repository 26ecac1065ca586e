// Drawing speed of the task lists: a details list of 10,000 tasks scrolled a page at a time, and
// a thumbnails list of 1,000 tasks painting a whole screen, in a shown window on the offscreen
// platform. Prints the drawing time of every frame, then the median and the 90th percentile.
//   task_lists_bench [frames] [window width] [window height]
#include <afxwin.h>
#include <afxcmn.h>

#include <cstdio>
#include <cstdlib>

#include "ui/drawing_items_list.h"
#include "ui/items_list_ctrl.h"
#include "ui/bench/frame_timing.h"
#include "ui/tools/demo_tasks.h"
#include "ui/theme_support.h"
#include "zr_ui.h"

namespace {

class CBenchApp : public CWinApp {
 public:
  CBenchApp() : CWinApp("TaskListsBench") {}
};
CBenchApp theApp;

using benchui::Frames;
using benchui::Pump;

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int width = argc > 2 ? std::atoi(argv[2]) : 1280;
  const int height = argc > 3 ? std::atoi(argv[3]) : 800;
  if (!zr::ui::Initialize()) return 1;
  InitCommonControls();
  // As the program does at start-up.
  DetectCommonControls6();
  BindThemeLibrary();
  CWnd frame;
  frame.CreateEx(0, AfxRegisterWndClass(0), "Tasks", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, width, height),
                 nullptr, 0);
  theApp.m_pMainWnd = &frame;
  CRect client;
  frame.GetClientRect(&client);

  {
    SmartPtr<demo::DemoCollection> tasks = demo::MakeTasks(-1, 10000);
    CZRStandardItemsListCtrl details;
    details.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, client, &frame, 300);
    const char* keys[][2] = {{"name", "Source"},   {"target", "Target"},   {"percentage", "Status"},
                             {"timeleft", "Time Left"}, {"notes", "Notes"}};
    for (auto& k : keys) details.AddColumn(k[0], k[1], FALSE, TRUE, 200);
    details.SetModel(tasks.Get());
    details.UpdateWindow();
    Pump();
    std::printf("details list: %d tasks, %d rows a page\n", details.GetItemCount(), details.GetCountPerPage());
    Frames("details page scroll", frames, [&](int i) {
      details.SendMessage(WM_VSCROLL, i % 100 == 99 ? SB_TOP : SB_PAGEDOWN, 0);
      details.UpdateWindow();
    }, 16);
    details.DestroyWindow();
    details.SetModel(nullptr);
  }
  {
    SmartPtr<demo::DemoCollection> tasks = demo::MakeTasks(-1, 1000);
    CZRDrawingItemsListCtrl thumbs;
    thumbs.CreateList(&frame, client, 400);
    thumbs.SetModel(tasks.Get());
    thumbs.UpdateWindow();
    Pump();
    std::printf("thumbnails list: %d tasks, %d rows a screen\n", thumbs.GetItemCount(),
                client.Height() / thumbs.GetRowHeight() + 1);
    Frames("thumbnails screen paint", frames, [&](int i) {
      // A screen further down every frame, painted whole.
      thumbs.ScrollToPosition(CPoint(0, (i * client.Height()) % (1000 * thumbs.GetRowHeight())));
      thumbs.Invalidate(FALSE);
      thumbs.UpdateWindow();
    }, 16);
    thumbs.DestroyWindow();
    thumbs.SetModel(nullptr);
  }
  theApp.m_pMainWnd = nullptr;
  frame.DestroyWindow();
  zr::ui::Shutdown();
  return 0;
}
