// Writes pictures of windows made with the window classes into a folder: mfc_screens <folder>.
#include <afxwin.h>
#include <afxcmn.h>
#include <afxdlgs.h>
#include <secbtns.h>
#include <XTToolkitPro.h>
#include <afxcontrolbars.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zr_ui.h"

namespace {

const UINT kIddForm = 100;
const UINT kIddOptions = 101;
const UINT kIddAudioPage = 102;
const UINT kIdsFilePage = 103;

// The ids 1000 and 1001 tie these controls to CDemoForm::DoDataExchange, and CFilePage exchanges
// 1000 too because it uses the same template. The label has id 0xFFFF since nothing addresses it.
// Positions and sizes are dialog units, scaled by the dialog font.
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
// cdit must equal the number of entries in kFormItems, here 4. The template has WS_CHILD and no
// border or caption because it is embedded in a frame as a form view and in a sheet as a page.
const DLGTEMPLATE kForm = {.style = WS_CHILD | DS_SETFONT, .cdit = 4, .cx = 200, .cy = 60,
                           .pointsize = 8, .typeface = "MS Shell Dlg", .items = kFormItems};

// WS_GROUP on the first radio button opens the group and WS_GROUP on OK closes it. DDX_Radio walks
// from one to the other, so a further radio button belongs between them without that style.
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
// There is no WS_VISIBLE here, so a dialog created modeless from this template stays hidden until
// ShowWindow is called.
const DLGTEMPLATE kOptions = {.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, .cdit = 4, .cx = 150,
                              .cy = 56, .title = "Options", .pointsize = 8, .typeface = "MS Shell Dlg",
                              .items = kOptionsItems};

const DLGITEMTEMPLATE kAudioPageItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | BS_GROUPBOX, .x = 7, .y = 7, .cx = 186, .cy = 46, .id = 0xFFFF,
     .windowClass = "Button", .title = "Sound"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, .x = 14, .y = 20, .cx = 120, .cy = 10,
     .id = 1200, .windowClass = "Button", .title = "Keep the audio track"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, .x = 14, .y = 34, .cx = 120, .cy = 10,
     .id = 1201, .windowClass = "Button", .title = "Normalise the volume"},
};
// The title "Audio" becomes the tab's label, because PropertySheet builds this page without a
// caption string. kForm has no title, so its page takes the label from kIdsFilePage.
const DLGTEMPLATE kAudioPage = {.style = WS_CHILD | DS_SETFONT, .cdit = 3, .cx = 200, .cy = 60, .title = "Audio",
                                .pointsize = 8, .typeface = "MS Shell Dlg", .items = kAudioPageItems};

// The feature-pack frame: its menu, a toolbar of three coloured images, a button image.
const UINT kIdrFrame = 200;
const UINT kIdbNext = 201;
const UINT kCmdAdd = 32001, kCmdRemove = 32002, kCmdConvert = 32003;
// The entries form a flattened tree: the children of a popup follow it directly, and MF_END marks
// the last entry of a level. "&Help" carries MF_END because it is the last popup of the bar, and
// its own child comes after it.
const MENUITEMTEMPLATE kFrameMenuItems[] = {
    {MF_POPUP, 0, "&File"},      {MF_STRING | MF_END, 57665, "E&xit"},
    {MF_POPUP, 0, "&Tasks"},     {MF_STRING, kCmdAdd, "&Add Files..."},
    {MF_STRING | MF_END, kCmdConvert, "&Convert"}, {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING | MF_END, 57664, "&About..."},
};
const MENUTEMPLATE kFrameMenu = {kFrameMenuItems, 7};
// The layout of a toolbar resource: version, image width, image height, entry count, then the
// command ids. The 0 is a separator; it counts among the 4 entries but uses no image, so the strip
// needs three pictures.
const WORD kFrameToolbar[] = {1, 16, 15, 4, kCmdAdd, kCmdRemove, 0, kCmdConvert};

// A packed 24-bit DIB of images of cx x cy, one colour each.
std::vector<BYTE> ColourStrip(int cx, int cy, const std::vector<COLORREF>& colours) {
  const int width = cx * static_cast<int>(colours.size());
  // Rows of a DIB are padded to a multiple of 4 bytes. Three 16-pixel images give 48 pixels or
  // 1152 bits, so 144 bytes without padding; a 5-pixel row would need 16 bytes instead of 15.
  const int stride = ((width * 24 + 31) / 32) * 4;
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = width;
  // A positive height means the rows are stored bottom-up, so y = 0 is the lowest row. The picture
  // is the same upside down, so the loop need not turn it over.
  bih.biHeight = cy;
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  bih.biCompression = BI_RGB;
  // A bitmap resource is the header followed directly by the pixels. It has no file header, and
  // 24-bit pixels need no colour table.
  std::vector<BYTE> out(sizeof bih + static_cast<size_t>(stride * cy), 0);
  std::memcpy(out.data(), &bih, sizeof bih);
  for (int y = 0; y < cy; y++)
    for (int x = 0; x < width; x++) {
      const int inner = x % cx;
      // A frame of dark pixels around each picture.
      const bool edge = inner < 2 || inner >= cx - 2 || y < 2 || y >= cy - 2;
      // x / cx picks the image and x % cx the column within it: for 16-pixel images, x = 37 is
      // column 5 of image 2.
      const COLORREF c = edge ? RGB(40, 40, 40) : colours[static_cast<size_t>(x / cx)];
      BYTE* p = out.data() + sizeof bih + static_cast<size_t>(y * stride + x * 3);
      // A 24-bit DIB stores blue, green, red, while a COLORREF has red in its lowest byte, so the
      // channels are written one by one.
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return out;
}
// Both vectors must be defined above kResources, which takes their data pointers and sizes during
// static initialisation. Resizing them later would leave those pointers dangling.
const std::vector<BYTE> g_frameStrip = ColourStrip(16, 15, {RGB(60, 170, 60), RGB(200, 60, 60), RGB(60, 90, 210)});
const std::vector<BYTE> g_nextImage = ColourStrip(20, 20, {RGB(250, 160, 30)});

// The frame's menu, toolbar and toolbar bitmap share the id kIdrFrame. LoadFrame and LoadToolBar
// are each given a single id and find the parts by resource type, so these ids must stay equal.
const win32::ResourceItem kResources[] = {
    win32::DialogResource(kIddForm, kForm), win32::DialogResource(kIddOptions, kOptions),
    win32::DialogResource(kIddAudioPage, kAudioPage),
    win32::MenuResource(kIdrFrame, kFrameMenu),
    {RT_TOOLBAR, MAKEINTRESOURCEA(kIdrFrame), kFrameToolbar, sizeof kFrameToolbar},
    {RT_BITMAP, MAKEINTRESOURCEA(kIdrFrame), g_frameStrip.data(), static_cast<DWORD>(g_frameStrip.size())},
    {RT_BITMAP, MAKEINTRESOURCEA(kIdbNext), g_nextImage.data(), static_cast<DWORD>(g_nextImage.size())}};
// For a frame, the text before the newline is the window title, so kIdrFrame yields "Feature-pack
// frame".
const win32::StringItem kStrings[] = {{1, "Screens"}, {kIdrFrame, "Feature-pack frame\nFrame"},
                                      {kIdsFilePage, "File"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

class CScreensApp : public CWinApp {
 public:
  CScreensApp() : CWinApp("Screens") {}
};
// MFC finds the application through this one static object. Its Run is not called: main calls the
// picture functions itself, and they pump messages when they need to.
CScreensApp theApp;

// The frame creates the view from its runtime class, which is why the class needs
// DECLARE_DYNCREATE and a constructor without arguments.
class CDemoForm : public CFormView {
  DECLARE_DYNCREATE(CDemoForm)

 public:
  CDemoForm() : CFormView(kIddForm) {}
  CString m_name = "holiday.avi";
  int m_keep = 1;

 protected:
  // The same code runs in both directions: pDX decides whether the members are written to the
  // controls or read back from them. Each id must exist in the template, or the exchange fails.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 1000, m_name);
    DDX_Check(pDX, 1001, m_keep);
  }
};
IMPLEMENT_DYNCREATE(CDemoForm, CFormView)

class COptionsDlg : public CDialog {
 public:
  COptionsDlg() : CDialog(kIddOptions) {}
  // A zero-based index within the radio group: 1 selects "Smallest file", and -1 would select
  // neither button.
  int m_choice = 1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Radio(pDX, 1100, m_choice); }
};

// Pixels on the screen for n pixels at 96 dots per inch: the windows are laid out at the
// screen's scale.
int Px(int n) { return MulDiv(n, static_cast<int>(GetDpiForSystem()), 96); }
// Each edge is scaled separately, so rectangles that share an edge at 96 dpi still share it at
// other scales. At 144 dpi, (10, 10, 370, 150) becomes (15, 15, 555, 225).
CRect PxRect(int l, int t, int r, int b) { return CRect(Px(l), Px(t), Px(r), Px(b)); }

// Handles what is waiting and returns as soon as the queue is empty, unlike a GetMessage loop,
// which would block. Paint messages come only when nothing else is queued, so returning from here
// means the pending painting has been done.
void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// The last step of every picture function. Pumping first lets the window and its children paint
// before the image is taken, so wnd must already be shown and its content set. A failed write is
// reported here and passed up as false.
bool Save(CWnd* wnd, const std::string& folder, const char* name) {
  Pump();
  const std::string path = folder + "/" + name;
  const bool ok = zr::ui::SaveWindowImage(wnd->m_hWnd, path.c_str());
  std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
  return ok;
}

// A frame whose view is a form made from a dialog template.
bool FrameWithFormView(const std::string& folder) {
  // A CFrameWnd deletes itself when its window is destroyed, so it has to be on the heap and there
  // is no delete below.
  CFrameWnd* frame = new CFrameWnd;
  CCreateContext ctx;
  // Create passes the context on to the frame's client creation, which makes a CDemoForm as the
  // view. It is needed only during that call, so a local is enough.
  ctx.m_pNewViewClass = RUNTIME_CLASS(CDemoForm);
  if (!frame->Create(nullptr, "Form view", WS_OVERLAPPEDWINDOW, PxRect(40, 40, 400, 160), nullptr, nullptr, 0, &ctx))
    return false;
  // Sends the initial update to the view, where the form runs its data exchange; without it the
  // controls would not show m_name and m_keep.
  frame->InitialUpdateFrame(nullptr, TRUE);
  const bool ok = Save(frame, folder, "mfc_formview.png");
  // After this both the frame and its view are gone, so the result has been stored beforehand.
  frame->DestroyWindow();
  return ok;
}

// A dialog with its values loaded by data exchange.
bool DialogWithExchange(const std::string& folder) {
  COptionsDlg dlg;
  // The modeless dialog is initialised inside Create, and that is where DoDataExchange loads
  // m_choice into the radio buttons. A value set after Create would need UpdateData(FALSE) to
  // appear.
  if (!dlg.Create(kIddOptions)) return false;
  dlg.ShowWindow(SW_SHOW);
  const bool ok = Save(&dlg, folder, "mfc_dialog.png");
  // Unlike a frame, the dialog does not delete itself, so it can live on the stack; its window is
  // closed before dlg goes out of scope.
  dlg.DestroyWindow();
  return ok;
}

// A modal property sheet of two pages, pictured from inside its loop.
class CScreenSheet : public CPropertySheet {
 public:
  CScreenSheet(const std::string& folder) : CPropertySheet("Conversion settings"), m_folder(folder) {}
  std::string m_folder;
  bool m_saved = false;

 protected:
  // The modal loop sends WM_KICKIDLE once its queue has run empty, so by then the sheet and its
  // first page are up. FALSE says that there is no more idle work.
  afx_msg LRESULT OnKickIdle(WPARAM, LPARAM) {
    if (!m_saved) {
      // Set before Save, because Save pumps messages and could bring control back here. It records
      // that the picture was tried; m_ok tells whether it was written.
      m_saved = true;
      // Marking the page as changed enables the sheet's Apply button in the picture.
      GetActivePage()->SetModified(TRUE);
      m_ok = Save(this, m_folder, "mfc_propsheet.png");
      // Leaves the modal loop, so DoModal in PropertySheet returns without anyone pressing a
      // button. IDCANCEL carries no meaning here, as the outcome travels in m_ok.
      EndDialog(IDCANCEL);
    }
    return FALSE;
  }
  DECLARE_MESSAGE_MAP()

 public:
  bool m_ok = false;
};

BEGIN_MESSAGE_MAP(CScreenSheet, CPropertySheet)
  ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
END_MESSAGE_MAP()

class CFilePage : public CPropertyPage {
 public:
  // Only the file name is exchanged on this page, so the check box that comes with the shared
  // template starts cleared.
  CFilePage() : CPropertyPage(kIddForm, kIdsFilePage) {}
  CString m_name = "holiday.avi";

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 1000, m_name); }
};

// The sheet keeps pointers to its pages, so the pages are declared first and outlive it. The order
// of AddPage is the order of the tabs, and the first page is the active one when the picture is
// taken.
bool PropertySheet(const std::string& folder) {
  CFilePage file;
  CPropertyPage audio(kIddAudioPage);
  CScreenSheet sheet(folder);
  sheet.AddPage(&file);
  sheet.AddPage(&audio);
  sheet.DoModal();
  return sheet.m_ok;
}

// The toolkit controls: a sorted list with the header's arrow and its own item colours, a link,
// a flat button, a menu button.
bool ToolkitControls(const std::string& folder) {
  // A plain CWnd does not delete itself, so this one needs both DestroyWindow and delete at the
  // end.
  CWnd* host = new CWnd;
  // This overload takes a rectangle with right and bottom edges, so the window is 380 by 260 at 96
  // dpi, not 420 by 300.
  if (!host->CreateEx(0, AfxRegisterWndClass(0, nullptr, ::GetSysColorBrush(COLOR_BTNFACE)), "Toolkit controls",
                      WS_OVERLAPPEDWINDOW, PxRect(40, 40, 420, 300), nullptr, 0))
    return false;
  CXTListCtrl list;
  list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, PxRect(10, 10, 370, 150), host, 100);
  list.InsertColumn(0, "Source", LVCFMT_LEFT, Px(150));
  list.InsertColumn(1, "Status", LVCFMT_LEFT, Px(90));
  const char* rows[][2] = {{"holiday.avi", "Queued"}, {"Birthday.mp4", "Done"}, {"clip.wmv", "Failed"}};
  for (int i = 0; i < 3; ++i) {
    // InsertItem fills column 0 and SetItemText column 1 of the same row. The index i stays valid
    // because sorting waits until all rows are in.
    list.InsertItem(i, rows[i][0]);
    list.SetItemText(i, 1, rows[i][1]);
  }
  // The rows were added out of order so that the sort shows: ascending gives Birthday, clip,
  // holiday, whether or not case counts.
  list.SortByColumn(0, true);
  list.SetColors(RGB(40, 40, 40), RGB(238, 241, 242));
  CXTHyperLink link;
  link.Create("Open output folder", WS_CHILD | WS_VISIBLE, PxRect(10, 160, 200, 180), host, 101);
  link.SetURL("https://example.org/");
  ::CreateWindowExA(0, "Button", "Other Profiles", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, Px(10), Px(190), Px(120),
                    Px(24), host->m_hWnd, reinterpret_cast<HMENU>(102), nullptr, nullptr);
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 500, "First");
  SECMenuButton menuButton;
  // The button with id 102 was made above as an ordinary Button window, and AttachButton is given
  // its id and parent to find it. menu is declared before menuButton and therefore outlives it.
  menuButton.AttachButton(102, host, &menu);
  CXTButton flat;
  flat.Create("Next", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, PxRect(150, 190, 220, 214), host, 103);
  flat.SetXButtonStyle(BS_XT_FLAT | BS_XT_HILITEPRESSED);
  host->ShowWindow(SW_SHOW);
  const bool ok = Save(host, folder, "mfc_toolkit_controls.png");
  // Destroys the child windows too, while the local control objects are still alive, so their
  // destructors find no window left to close.
  host->DestroyWindow();
  delete host;
  return ok;
}

// The toolkit's tip window with a title, two lines, a thick frame and a shadow.
bool ToolkitTip(const std::string& folder) {
  CXTTipWindow tip;
  if (!tip.Create(nullptr)) return false;
  // Margins, spacing, colours and text are all set before ShowTipWindow, so the tip already has
  // them when it first appears.
  tip.SetMargins(CSize(Px(2), Px(2)));
  tip.SetLineSpace(Px(1));
  tip.SetTipColors(RGB(235, 238, 243), RGB(76, 76, 76));
  tip.SetTipText("Convert", "Start converting the queued tasks\nCtrl+R");
  tip.ShowTipWindow(CPoint(Px(60), Px(60)), TWS_XT_THICKBORDER | TWS_XT_DROPSHADOW, 0, 0);
  // There is no DestroyWindow call: the destructor of tip closes the window, after Save has
  // returned.
  return Save(&tip, folder, "mfc_toolkit_tip.png");
}

// A window with date and time pickers, and text and image-list images drawn through CDC.
class CPickerDemoWnd : public CWnd {
 public:
  CImageList m_images;

 protected:
  afx_msg void OnPaint() {
    // CPaintDC validates the window's update region. Without it WM_PAINT would keep coming and
    // Pump would never find the queue empty.
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 128));
    CRect text = PxRect(10, 70, 290, 92);
    dc.DrawText("Conversion starts at 10:16 AM", &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    // Images stand 24 pixels apart, at x = 10, 34 and 58 at 96 dpi, which leaves 4 pixels between
    // pictures 20 wide. ILD_TRANSPARENT lets the window's background show through the masked
    // corners.
    for (int i = 0; i < m_images.GetImageCount(); ++i)
      m_images.Draw(&dc, i, CPoint(Px(10 + i * 24), Px(96)), ILD_TRANSPARENT);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPickerDemoWnd, CWnd)
  ON_WM_PAINT()
END_MESSAGE_MAP()

bool PickersAndImages(const std::string& folder) {
  CPickerDemoWnd wnd;
  // COLOR_BTNFACE + 1 is the Win32 way to name a system colour as a class brush; the 1 is added so
  // that colour 0 differs from a null brush. This overload takes a width and a height, not right
  // and bottom edges.
  if (!wnd.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)), "Pickers",
                    WS_OVERLAPPEDWINDOW | WS_VISIBLE, Px(40), Px(40), Px(300), Px(160), nullptr, nullptr))
    return false;
  CDateTimeCtrl date, time;
  date.Create(WS_CHILD | WS_VISIBLE | DTS_LONGDATEFORMAT, PxRect(10, 10, 250, 32), &wnd, 1137);
  time.Create(WS_CHILD | WS_VISIBLE | DTS_TIMEFORMAT | DTS_UPDOWN, PxRect(10, 38, 150, 60), &wnd, 1136);
  // The quoted parts are literal text, so the time reads 10:16 AM with English day halves,
  // matching the sentence OnPaint draws.
  time.SetFormat("hh':'mm' 'tt");
  // A picker left alone shows the current date and time, which would change the picture from run
  // to run.
  time.SetTime(CTime(2026, 12, 15, 10, 16, 0));
  date.SetTime(CTime(2026, 12, 15, 0, 0, 0));
  // Three 20 x 20 images (at 96 dpi), their corners in the mask colour.
  const int side = Px(20);
  // Room for the three images added below. ILC_MASK is needed for the mask colour given to Add and
  // for transparent drawing.
  wnd.m_images.Create(side, side, ILC_COLOR24 | ILC_MASK, 3, 0);
  const COLORREF colours[3] = {RGB(200, 40, 40), RGB(40, 160, 40), RGB(40, 40, 200)};
  CClientDC screen(&wnd);
  for (COLORREF c : colours) {
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap bm;
    bm.CreateCompatibleBitmap(&screen, side, side);
    CBitmap* old = mem.SelectObject(&bm);
    mem.FillSolidRect(0, 0, side, side, RGB(192, 192, 192));
    // A margin of 3 on each side of a 14-pixel square makes up the 20 pixels. The margin keeps the
    // grey that Add treats as transparent, so the two RGB(192, 192, 192) values must stay equal.
    mem.FillSolidRect(Px(3), Px(3), Px(14), Px(14), c);
    // The bitmap has to leave the device context before the image list reads it and before bm is
    // destroyed, which happens ahead of mem.
    mem.SelectObject(old);
    // The image list copies the pixels, so bm may go at the end of each round.
    wnd.m_images.Add(&bm, RGB(192, 192, 192));
  }
  wnd.Invalidate();
  const bool ok = Save(&wnd, folder, "mfc_pickers.png");
  wnd.DestroyWindow();
  return ok;
}

// ---- a feature-pack frame with its bars ----

const UINT kBarsFrame = 300;
const UINT kBarsToolbar = 301;
const MENUITEMTEMPLATE kBarsMenuItems[] = {
    {MF_POPUP, 0, "&File"}, {MF_END, 57665, "E&xit"}, {MF_POPUP, 0, "&Edit"}, {MF_END, 34001, "Select &All"},
    {MF_POPUP | MF_END, 0, "&Help"}, {MF_END, 57664, "&About"},
};
const MENUTEMPLATE kBarsMenu = {kBarsMenuItems, 6};
// Six entries, of which the 0 is a separator, leave five images, numbered from 0: 34001 has image
// 0, 34003 to 34005 have 1 to 3, and 40001 has 4. OnCreate uses these numbers, so a new button
// here also needs a disc in BarsStrip.
const WORD kBarsButtons[] = {1, 16, 15, 6, 34001, 0, 34003, 34004, 34005, 40001};

// Toolbar images: a coloured disc per button on the transparent grey.
std::vector<BYTE> BarsStrip() {
  const COLORREF colours[] = {RGB(40, 120, 220), RGB(220, 60, 40), RGB(60, 170, 70), RGB(60, 170, 70),
                              RGB(230, 160, 20)};
  const int n = 5, cx = 16 * n, cy = 15, stride = ((cx * 24 + 31) / 32) * 4;
  BITMAPINFOHEADER bih{};
  bih.biSize = sizeof bih;
  bih.biWidth = cx;
  // A negative height stores the rows top-down, so here y = 0 is the top row.
  bih.biHeight = -cy;
  bih.biPlanes = 1;
  bih.biBitCount = 24;
  std::vector<BYTE> out(sizeof bih + static_cast<size_t>(stride * cy));
  std::memcpy(out.data(), &bih, sizeof bih);
  for (int y = 0; y < cy; y++)
    for (int x = 0; x < cx; x++) {
      // The disc has a radius of 6 around column 8 and row 7 of its 16 x 15 cell. For x = 40, y =
      // 7 both distances are 0, so the pixel gets colours[2]; at x = 32, dx is -8 and 64 exceeds
      // 36, so it stays grey.
      const int dx = x % 16 - 8, dy = y - 7;
      const COLORREF c = dx * dx + dy * dy <= 36 ? colours[x / 16] : RGB(192, 192, 192);
      BYTE* p = out.data() + sizeof bih + static_cast<size_t>(y * stride + x * 3);
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return out;
}
// Must be built before kBarsResources, which stores a pointer into it.
const std::vector<BYTE> kBarsStrip = BarsStrip();
const win32::ResourceItem kBarsResources[] = {
    win32::MenuResource(kBarsFrame, kBarsMenu),
    {RT_TOOLBAR, MAKEINTRESOURCEA(kBarsToolbar), kBarsButtons, sizeof kBarsButtons},
    {RT_BITMAP, MAKEINTRESOURCEA(kBarsToolbar), kBarsStrip.data(), static_cast<DWORD>(kBarsStrip.size())},
};
const win32::StringItem kBarsStrings[] = {{kBarsFrame, "Bars"}};

// The bars are members, so they exist before OnCreate makes their windows and go away together
// with the frame.
class CBarsDemoFrame : public CFrameWndEx {
 public:
  CMFCMenuBar m_menuBar;
  CMFCToolBar m_toolBar;
  CMFCStatusBar m_statusBar;
  CMFCCaptionBar m_captionBar;

 protected:
  // Runs inside LoadFrame. Returning -1 makes the window creation fail, and FrameWithBars then
  // returns false.
  afx_msg int OnCreate(LPCREATESTRUCT lpcs) {
    if (CFrameWndEx::OnCreate(lpcs) == -1) return -1;
    // Docking has to be enabled on the frame before the DockPane calls below.
    EnableDocking(CBRS_ALIGN_ANY);
    if (!m_menuBar.Create(this)) return -1;
    if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT, AFX_DEFAULT_TOOLBAR_STYLE | CBRS_TOOLTIPS) ||
        !m_toolBar.LoadToolBar(kBarsToolbar, 0, 0, TRUE))
      return -1;
    HMENU play = ::CreatePopupMenu();
    ::AppendMenuA(play, MF_STRING, 31031, "&Source");
    ::AppendMenuA(play, MF_STRING, 31030, "&Target");
    // The menu button builds its own command list from play, and ReplaceButton stores a copy of
    // the button, so both the menu and the temporary can go at once. Image 4 is the last disc in
    // the strip.
    m_toolBar.ReplaceButton(40001, CMFCToolBarMenuButton(40001, play, 4));
    ::DestroyMenu(play);
    CMFCToolBarButton edit(31022, 2, "Edit DVD...", FALSE, TRUE);
    // A toolbar button shows only its image unless this is set. It must be set before
    // InsertButton, which stores a copy of edit.
    edit.m_bText = TRUE;
    m_toolBar.InsertSeparator();
    m_toolBar.InsertButton(edit);
    if (!m_captionBar.Create(WS_CHILD | WS_VISIBLE | CBRS_TOP, this, AFX_IDW_CAPTIONBAR, -1, TRUE)) return -1;
    m_captionBar.SetText("Two conversions are waiting to start.");
    m_captionBar.SetButton("Start now", 31025, CMFCCaptionBar::ALIGN_RIGHT, FALSE);
    if (!m_statusBar.Create(this)) return -1;
    m_statusBar.ModifyStyle(SBARS_SIZEGRIP, 0);
    // The separator becomes pane 0, which stretches and holds the message; the second entry is
    // pane 1. The pane calls below go by these positions and work only after SetIndicators has
    // made the panes.
    const UINT indicators[] = {ID_SEPARATOR, 102};
    m_statusBar.SetIndicators(indicators, 2);
    m_statusBar.SetPaneWidth(1, Px(150));
    m_statusBar.SetPaneText(0, "Last conversion state: All conversions were successful");
    m_statusBar.SetPaneTextColor(0, RGB(0, 110, 0));
    // The bar runs to 100, so the value 50 fills half of it, and TRUE adds the percentage as text.
    m_statusBar.EnablePaneProgressBar(1, 100, TRUE);
    m_statusBar.SetPaneProgress(1, 50);
    DockPane(&m_menuBar);
    DockPane(&m_toolBar);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBarsDemoFrame, CFrameWndEx)
  ON_WM_CREATE()
END_MESSAGE_MAP()

// A frame with a menu bar, a toolbar (a drop-down button and a text button), a caption bar and
// a status bar with a coloured message and a progress pane.
bool FrameWithBars(const std::string& folder) {
  // Has to come before LoadFrame, which looks up the menu and title under kBarsFrame. The counts 3
  // and 1 must match the two arrays.
  win32::ResourceRegistration resources(&kBarsResources, kBarsResources, 3, kBarsStrings, 1);
  auto* frame = new CBarsDemoFrame;
  if (!frame->LoadFrame(kBarsFrame, WS_OVERLAPPEDWINDOW)) return false;
  frame->SetWindowPos(nullptr, Px(40), Px(40), Px(560), Px(200), SWP_NOZORDER);
  frame->ShowWindow(SW_SHOW);
  frame->RecalcLayout();
  const bool ok = Save(frame, folder, "mfc_bars.png");
  frame->DestroyWindow();
  return ok;
}

// The feature-pack frame in the dark 2007 scheme: menu bar, toolbar and status bar docked
// around a view with a push button.
bool FeaturePackFrame(const std::string& folder) {
  // The visual manager is shared by the whole application, so it is chosen before the frame and
  // bars exist. main calls FrameWithBars earlier, which means that frame is pictured before this
  // scheme is set.
  CMFCVisualManagerOffice2007::SetStyle(CMFCVisualManagerOffice2007::Office2007_ObsidianBlack);
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerOffice2007));
  CFrameWndEx* frame = new CFrameWndEx;
  if (!frame->LoadFrame(kIdrFrame)) return false;
  frame->SetWindowPos(nullptr, Px(40), Px(40), Px(420), Px(220), SWP_NOZORDER);
  frame->EnableDocking(CBRS_ALIGN_ANY);
  auto* view = new CWnd;
  // The frame gives the child with this id the space its bars leave free, so the 10 x 10 rectangle
  // only lasts until the layout is recalculated.
  view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), frame, AFX_IDW_PANE_FIRST);
  auto* button = new CMFCButton;
  button->Create("Next", WS_CHILD | WS_VISIBLE, PxRect(20, 20, 120, 50), view, 1065);
  button->SetImage(kIdbNext);
  button->m_nFlatStyle = CMFCButton::BUTTONSTYLE_SEMIFLAT;
  // Comes after SetImage so that the size covers both picture and text; it replaces the size given
  // to Create.
  button->SizeToContent();
  auto* menu = new CMFCMenuBar;
  auto* tools = new CMFCToolBar;
  auto* status = new CMFCStatusBar;
  const UINT indicators[] = {ID_SEPARATOR, 102};
  // The chain stops at the first step that fails, so no later bar is used before it exists. The
  // frame is still pictured in that case, but the function returns false.
  bool ok = menu->Create(frame) &&
            tools->CreateEx(frame, TBSTYLE_FLAT, AFX_DEFAULT_TOOLBAR_STYLE | CBRS_TOOLTIPS | CBRS_FLYBY) &&
            tools->LoadToolBar(kIdrFrame) && status->Create(frame) && status->SetIndicators(indicators, 2);
  if (ok) {
    status->SetPaneWidth(1, Px(120));
    status->SetPaneText(0, "Ready");
    frame->DockPane(menu);
    frame->DockPane(tools);
  }
  frame->ShowWindow(SW_SHOW);
  frame->RecalcLayout();
  // Save stands on the left of && so that it runs even when ok is already false.
  ok = Save(frame, folder, "mfc_framex.png") && ok;
  frame->DestroyWindow();
  // The frame has deleted itself, but the view, the button and the bars are separate heap objects
  // whose windows are now closed, so they are deleted here.
  delete status;
  delete tools;
  delete menu;
  delete button;
  delete view;
  CMFCVisualManager::DestroyInstance();
  return ok;
}

}  // namespace

// Exits with 2 for wrong usage, 1 if the start-up or any picture failed, and 0 if all were
// written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  if (!zr::ui::Initialize()) return 1;
  const std::string folder = argv[1];
  bool ok = FrameWithFormView(folder);
  // The call comes before && ok, so one failed picture does not keep the later ones from being
  // made.
  ok = DialogWithExchange(folder) && ok;
  ok = ToolkitControls(folder) && ok;
  ok = ToolkitTip(folder) && ok;
  ok = PickersAndImages(folder) && ok;
  ok = FrameWithBars(folder) && ok;
  ok = FeaturePackFrame(folder) && ok;
  ok = PropertySheet(folder) && ok;
  // Handles messages still queued from the closed windows before the shutdown.
  Pump();
  zr::ui::Shutdown();
  return ok ? 0 : 1;
}
