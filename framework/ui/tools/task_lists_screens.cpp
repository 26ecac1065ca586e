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
#include "zr_ui.h"

namespace {

class CScreensApp : public CWinApp {
 public:
  CScreensApp() : CWinApp("TaskListsScreens") {}
};
CScreensApp theApp;

int Px(int n) { return MulDiv(n, static_cast<int>(GetDpiForSystem()), 96); }

struct State {
  const char* name;
  const char* text;
  COLORREF color;
  int percent;  // -1: no bar
};
const State kStates[] = {
    {"queued", "Queued", RGB(96, 106, 116), -1},
    {"working", "Converting", RGB(0, 110, 200), 0},
    {"done", "Completed", RGB(30, 140, 60), -1},
    {"failed", "Failed: the source has no video stream", RGB(196, 40, 40), -1},
    {"skipped", "Skipped", RGB(170, 110, 0), -1},
};

void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

HFONT Font(int points, bool bold) {
  return ::CreateFontA(-MulDiv(points, static_cast<int>(GetDpiForSystem()), 72), 0, 0, 0, bold ? FW_SEMIBOLD : FW_NORMAL,
                       0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, "Sans");
}

// A task row as the converter draws it: a thumbnail, the title and target, the state, a bar
// while converting and two small buttons.
class DemoDrawer : public CZRCustomListItem {
 public:
  DemoDrawer(int id, const State& state, int percent, const char* name, bool selected)
      : m_id(id), m_state(state), m_percent(percent), m_name(name), m_selected(selected), m_progress(new CZRProgress(0, 0)) {}

  void Draw(HDC hdc, const RECT& rc) override {
    CDC* dc = CDC::FromHandle(hdc);
    const CRect row(rc);
    dc->FillSolidRect(&row, m_selected ? RGB(214, 232, 250) : RGB(255, 255, 255));
    dc->FillSolidRect(row.left, row.bottom - 1, row.Width(), 1, RGB(222, 226, 230));
    // Thumbnail: a frame of a clip with the strip's holes.
    const CRect thumb(row.left + Px(6), row.top + Px(5), row.left + Px(6) + Px(64), row.bottom - Px(5));
    TRIVERTEX v[2] = {{thumb.left, thumb.top, static_cast<COLOR16>(0x2000 + 0x900 * (m_id % 7)), 0x4800, 0x8000, 0},
                      {thumb.right, thumb.bottom, 0x1000, 0x2000, static_cast<COLOR16>(0x3000 + 0x800 * (m_id % 5)), 0}};
    GRADIENT_RECT g = {0, 1};
    ::GradientFill(hdc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
    for (int x = thumb.left + Px(3); x + Px(4) < thumb.right; x += Px(8)) {
      dc->FillSolidRect(x, thumb.top + Px(2), Px(4), Px(3), RGB(240, 240, 240));
      dc->FillSolidRect(x, thumb.bottom - Px(5), Px(4), Px(3), RGB(240, 240, 240));
    }
    dc->SetBkMode(TRANSPARENT);
    HFONT title = Font(9, true), small = Font(8, false);
    HGDIOBJ old = ::SelectObject(hdc, title);
    dc->SetTextColor(RGB(32, 36, 40));
    CRect text(thumb.right + Px(10), row.top + Px(5), row.right - Px(200), row.top + Px(24));
    dc->DrawText(m_name.c_str(), -1, &text, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    ::SelectObject(hdc, small);
    dc->SetTextColor(RGB(100, 108, 116));
    CString target;
    target.Format("to %s  \xC2\xB7  MP4, 640x360, 1.2 Mbit/s", m_name.substr(0, m_name.find('.')).append(".mp4").c_str());
    text.OffsetRect(0, Px(18));
    dc->DrawText(target, &text, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // State, or the bar while converting.
    CRect right(row.right - Px(190), row.top + Px(8), row.right - Px(52), row.bottom - Px(8));
    if (m_state.percent >= 0) {
      m_progress->SetPos(m_percent);
      m_progress->SetTextSize(8);
      m_progress->SetBounds(right.left, right.top + Px(4), right.Width(), right.Height() - Px(8));
      m_progress->Draw(dc);
    } else {
      dc->SetTextColor(m_state.color);
      dc->DrawText(m_state.text, -1, &right, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_END_ELLIPSIS);
    }
    // Two round buttons: information and remove.
    for (int k = 0; k < 2; ++k) {
      const int cx = row.right - Px(38) + k * Px(20), cy = row.top + row.Height() / 2, r = Px(8);
      HBRUSH fill = ::CreateSolidBrush(k == 0 ? RGB(228, 236, 245) : RGB(248, 228, 228));
      HPEN pen = ::CreatePen(PS_SOLID, Px(1), k == 0 ? RGB(90, 120, 160) : RGB(180, 70, 70));
      HGDIOBJ ob = ::SelectObject(hdc, fill), op = ::SelectObject(hdc, pen);
      ::Ellipse(hdc, cx - r, cy - r, cx + r, cy + r);
      if (k == 0) {
        ::MoveToEx(hdc, cx, cy - Px(1), nullptr);
        ::LineTo(hdc, cx, cy + Px(4));
        ::MoveToEx(hdc, cx, cy - Px(4), nullptr);
        ::LineTo(hdc, cx, cy - Px(3));
      } else {
        ::MoveToEx(hdc, cx - Px(3), cy - Px(3), nullptr);
        ::LineTo(hdc, cx + Px(4), cy + Px(4));
        ::MoveToEx(hdc, cx + Px(3), cy - Px(3), nullptr);
        ::LineTo(hdc, cx - Px(4), cy + Px(4));
      }
      ::SelectObject(hdc, ob);
      ::SelectObject(hdc, op);
      ::DeleteObject(fill);
      ::DeleteObject(pen);
    }
    ::SelectObject(hdc, old);
    ::DeleteObject(title);
    ::DeleteObject(small);
  }

  int m_id;
  State m_state;
  int m_percent;
  std::string m_name;
  bool m_selected;
  SmartPtr<CZRProgress> m_progress;
};

class DemoTask : public CZREnumeratedItem {
 public:
  DemoTask(int id, const State& state, bool selected) {
    char name[64];
    static const char* kClips[] = {"Holiday in the mountains", "Birthday party", "Lecture 3 - recording",
                                   "Interview with the band", "Concert encore", "Garden timelapse"};
    std::snprintf(name, sizeof name, "%s %02d.avi", kClips[id % 6], id + 1);
    const int percent = state.percent >= 0 ? (id * 37) % 100 : state.text[0] == 'C' ? 100 : 0;
    m_drawer = new DemoDrawer(id, state, percent, name, selected);
    AddString("name", name);
    std::string target = name;
    target = target.substr(0, target.find('.')) + ".mp4";
    AddString("target", target.c_str());
    AddInt("percentage", percent);
    AddString("timeleft", state.percent >= 0 ? "00:01:12" : "");
    AddString("notes", state.text);
    AddInt("type_index", 0);
    AddInt("status_index", 1);
    SmartPtr<CZREnumeratedItemPropertiesFormats> formats = GetPropertiesFormats();
    for (const char* key : {"name", "target", "timeleft", "notes"}) formats->AddInt(key, 1);
    formats->AddInt("percentage", state.percent >= 0 ? 4 : 0);
    m_bSelected = selected;
  }
  SmartPtr<IZRCustomListItem> GetCustomListItem() override { return m_drawer.Get(); }
  SmartPtr<DemoDrawer> m_drawer;
};
typedef CRefCountImpl2<DemoTask, CZRSafeSubject<CZRSubjectObserver>> DemoItem;

class DemoCollection : public CZREnumeratedItemsCollection {
 public:
  void Serialize(CArchive&) override {}
};

SmartPtr<DemoCollection> MakeTasks(int state) {
  SmartPtr<DemoCollection> tasks = new DemoCollection;
  for (int i = 0; i < 20; ++i) {
    const State& s = kStates[state >= 0 ? state : i % 5];
    tasks->Add(new DemoItem(i, s, i == 1 || i == 2));
  }
  return tasks;
}

bool Save(CWnd& wnd, const std::string& path) {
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
    details.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS, client, &frame, 300);
    details.SetExtendedStyle(LVS_EX_FULLROWSELECT);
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
    ok = Save(frame, dir + "/task_list_details_" + suffix + ".png") && ok;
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
  return dlg.m_ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  if (!zr::ui::Initialize()) return 2;
  InitCommonControls();
  bool ok = true;
  for (int state = -1; state < 5; ++state) ok = Lists(dir, state) && ok;
  ok = ColumnsDialog(dir) && ok;
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
