// Writes pictures of windows made with the window classes into a folder: mfc_screens <folder>.
#include <afxwin.h>
#include <afxcmn.h>
#include <secbtns.h>
#include <XTToolkitPro.h>

#include <cstdio>
#include <string>

#include "zr_ui.h"

namespace {

const UINT kIddForm = 100;
const UINT kIddOptions = 101;

const DLGITEMTEMPLATE kFormItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT, .x = 7, .y = 7, .cx = 60, .cy = 9, .id = 0xFFFF,
     .windowClass = "Static", .title = "File name:"},
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, .x = 70, .y = 5, .cx = 120, .cy = 12,
     .id = 1000, .windowClass = "Edit", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, .x = 7, .y = 24, .cx = 120, .cy = 10,
     .id = 1001, .windowClass = "Button", .title = "Keep the original size"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 140, .y = 40, .cx = 50, .cy = 14,
     .id = 1002, .windowClass = "Button", .title = "Convert"},
};
const DLGTEMPLATE kForm = {.style = WS_CHILD | DS_SETFONT, .cdit = 4, .cx = 200, .cy = 60,
                           .pointsize = 8, .typeface = "MS Shell Dlg", .items = kFormItems};

const DLGITEMTEMPLATE kOptionsItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, .x = 7, .y = 7, .cx = 90, .cy = 10,
     .id = 1100, .windowClass = "Button", .title = "Best quality"},
    {.style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, .x = 7, .y = 19, .cx = 90, .cy = 10, .id = 1101,
     .windowClass = "Button", .title = "Smallest file"},
    {.style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, .x = 60, .y = 36, .cx = 40, .cy = 14,
     .id = IDOK, .windowClass = "Button", .title = "OK"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP, .x = 104, .y = 36, .cx = 40, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"},
};
const DLGTEMPLATE kOptions = {.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, .cdit = 4, .cx = 150,
                              .cy = 56, .title = "Options", .pointsize = 8, .typeface = "MS Shell Dlg",
                              .items = kOptionsItems};

const win32::ResourceItem kResources[] = {win32::DialogResource(kIddForm, kForm),
                                          win32::DialogResource(kIddOptions, kOptions)};
const win32::StringItem kStrings[] = {{1, "Screens"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

class CScreensApp : public CWinApp {
 public:
  CScreensApp() : CWinApp("Screens") {}
};
CScreensApp theApp;

class CDemoForm : public CFormView {
  DECLARE_DYNCREATE(CDemoForm)

 public:
  CDemoForm() : CFormView(kIddForm) {}
  CString m_name = "holiday.avi";
  int m_keep = 1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 1000, m_name);
    DDX_Check(pDX, 1001, m_keep);
  }
};
IMPLEMENT_DYNCREATE(CDemoForm, CFormView)

class COptionsDlg : public CDialog {
 public:
  COptionsDlg() : CDialog(kIddOptions) {}
  int m_choice = 1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Radio(pDX, 1100, m_choice); }
};

void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

bool Save(CWnd* wnd, const std::string& folder, const char* name) {
  Pump();
  const std::string path = folder + "/" + name;
  const bool ok = zr::ui::SaveWindowImage(wnd->m_hWnd, path.c_str());
  std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
  return ok;
}

// A frame whose view is a form made from a dialog template.
bool FrameWithFormView(const std::string& folder) {
  CFrameWnd* frame = new CFrameWnd;
  CCreateContext ctx;
  ctx.m_pNewViewClass = RUNTIME_CLASS(CDemoForm);
  if (!frame->Create(nullptr, "Form view", WS_OVERLAPPEDWINDOW, CRect(40, 40, 400, 160), nullptr, nullptr, 0, &ctx))
    return false;
  frame->InitialUpdateFrame(nullptr, TRUE);
  const bool ok = Save(frame, folder, "mfc_formview.png");
  frame->DestroyWindow();
  return ok;
}

// A dialog with its values loaded by data exchange.
bool DialogWithExchange(const std::string& folder) {
  COptionsDlg dlg;
  if (!dlg.Create(kIddOptions)) return false;
  dlg.ShowWindow(SW_SHOW);
  const bool ok = Save(&dlg, folder, "mfc_dialog.png");
  dlg.DestroyWindow();
  return ok;
}


// The toolkit controls: a sorted list with the header's arrow and its own item colours, a link,
// a flat button, a menu button.
bool ToolkitControls(const std::string& folder) {
  CWnd* host = new CWnd;
  if (!host->CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), "Toolkit controls",
                      WS_OVERLAPPEDWINDOW, CRect(40, 40, 420, 300), nullptr, 0))
    return false;
  CXTListCtrl list;
  list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, CRect(10, 10, 370, 150), host, 100);
  list.InsertColumn(0, "Source", LVCFMT_LEFT, 150);
  list.InsertColumn(1, "Status", LVCFMT_LEFT, 90);
  const char* rows[][2] = {{"holiday.avi", "Queued"}, {"Birthday.mp4", "Done"}, {"clip.wmv", "Failed"}};
  for (int i = 0; i < 3; ++i) {
    list.InsertItem(i, rows[i][0]);
    list.SetItemText(i, 1, rows[i][1]);
  }
  list.SortByColumn(0, true);
  list.SetColors(RGB(40, 40, 40), RGB(238, 241, 242));
  CXTHyperLink link;
  link.Create("Open output folder", WS_CHILD | WS_VISIBLE, CRect(10, 160, 200, 180), host, 101);
  link.SetURL("https://example.org/");
  ::CreateWindowExA(0, "Button", "Other Profiles", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 190, 120, 24,
                    host->m_hWnd, reinterpret_cast<HMENU>(102), nullptr, nullptr);
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 500, "First");
  SECMenuButton menuButton;
  menuButton.AttachButton(102, host, &menu);
  CXTButton flat;
  flat.Create("Next", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(150, 190, 220, 214), host, 103);
  flat.SetXButtonStyle(BS_XT_FLAT | BS_XT_HILITEPRESSED);
  host->ShowWindow(SW_SHOW);
  const bool ok = Save(host, folder, "mfc_toolkit_controls.png");
  host->DestroyWindow();
  delete host;
  return ok;
}

// The toolkit's tip window with a title, two lines, a thick frame and a shadow.
bool ToolkitTip(const std::string& folder) {
  CXTTipWindow tip;
  if (!tip.Create(nullptr)) return false;
  tip.SetMargins(CSize(2, 2));
  tip.SetLineSpace(1);
  tip.SetTipColors(RGB(235, 238, 243), RGB(76, 76, 76));
  tip.SetTipText("Convert", "Start converting the queued tasks\nCtrl+R");
  tip.ShowTipWindow(CPoint(60, 60), TWS_XT_THICKBORDER | TWS_XT_DROPSHADOW, 0, 0);
  return Save(&tip, folder, "mfc_toolkit_tip.png");
}

// A window with date and time pickers, and text and image-list images drawn through CDC.
class CPickerDemoWnd : public CWnd {
 public:
  CImageList m_images;

 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 128));
    CRect text(10, 70, 290, 92);
    dc.DrawText("Conversion starts at 10:16 AM", &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    for (int i = 0; i < m_images.GetImageCount(); ++i) m_images.Draw(&dc, i, CPoint(10 + i * 24, 96), ILD_TRANSPARENT);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPickerDemoWnd, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

bool PickersAndImages(const std::string& folder) {
  CPickerDemoWnd wnd;
  if (!wnd.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), "Pickers",
                    WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 130, nullptr, nullptr))
    return false;
  CDateTimeCtrl date, time;
  date.Create(WS_CHILD | WS_VISIBLE | DTS_LONGDATEFORMAT, CRect(10, 10, 250, 32), &wnd, 1137);
  time.Create(WS_CHILD | WS_VISIBLE | DTS_TIMEFORMAT | DTS_UPDOWN, CRect(10, 38, 150, 60), &wnd, 1136);
  time.SetFormat("hh':'mm' 'tt");
  time.SetTime(CTime(2026, 12, 15, 10, 16, 0));
  date.SetTime(CTime(2026, 12, 15, 0, 0, 0));
  // Three 20 x 20 images, their corners in the mask colour.
  wnd.m_images.Create(20, 20, ILC_COLOR24 | ILC_MASK, 3, 0);
  const COLORREF colours[3] = {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200)};
  CClientDC screen(&wnd);
  for (COLORREF c : colours) {
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap bm;
    bm.CreateCompatibleBitmap(&screen, 20, 20);
    CBitmap* old = mem.SelectObject(&bm);
    mem.FillSolidRect(0, 0, 20, 20, RGB(192, 192, 192));
    mem.FillSolidRect(3, 3, 14, 14, c);
    mem.SelectObject(old);
    wnd.m_images.Add(&bm, RGB(192, 192, 192));
  }
  wnd.Invalidate();
  const bool ok = Save(&wnd, folder, "mfc_pickers.png");
  wnd.DestroyWindow();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  if (!zr::ui::Initialize()) return 1;
  const std::string folder = argv[1];
  bool ok = FrameWithFormView(folder);
  ok = DialogWithExchange(folder) && ok;
  ok = ToolkitControls(folder) && ok;
  ok = ToolkitTip(folder) && ok;
  ok = PickersAndImages(folder) && ok;
  Pump();
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
