// The control classes: one table, registered by Initialize (standard classes) and by
// InitCommonControls(Ex) (common classes, by ICC_ group).
#include <mutex>

#include "controls.h"

namespace zr::ui::controls {

namespace {

// Every control class of the layer. A class with icc 0 is standard.
const ControlClass kControlClasses[] = {
    {u"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, COLOR_BTNFACE + 1, 0},
    {u"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
    {u"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
    {u"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
    {u"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
    {u"ComboLBox", ComboListProc, CS_DBLCLKS | CS_SAVEBITS, 0, 0},
    {u"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
    {u"msctls_trackbar32", TrackbarProc, CS_DBLCLKS, 0, ICC_BAR_CLASSES},
    {u"RichEdit20W", RichEditProc, CS_DBLCLKS | CS_GLOBALCLASS, 0, 0},
    {u"RichEdit20A", RichEditProc, CS_DBLCLKS | CS_GLOBALCLASS, 0, 0},
    {u"RICHEDIT50W", RichEditProc, CS_DBLCLKS | CS_GLOBALCLASS, 0, 0},
    {u"tooltips_class32", TooltipProc, CS_DBLCLKS | CS_SAVEBITS, 0, ICC_BAR_CLASSES},
    {u"msctls_updown32", UpDownProc, 0, 0, ICC_UPDOWN_CLASS},
    {u"SysDateTimePick32", DateTimeProc, CS_DBLCLKS, 0, ICC_DATE_CLASSES},
    {u"ZrDateDrop", DateDropProc, CS_SAVEBITS, 0, ICC_DATE_CLASSES},
    {u"SysAnimate32", AnimateProc, CS_DBLCLKS, 0, ICC_ANIMATE_CLASS},
    {u"msctls_progress32", ProgressProc, CS_HREDRAW | CS_VREDRAW, 0, ICC_PROGRESS_CLASS},
    {u"SysListView32", ListViewProc, CS_DBLCLKS, COLOR_WINDOW + 1, ICC_LISTVIEW_CLASSES},
    {u"SysHeader32", HeaderProc, CS_DBLCLKS, COLOR_BTNFACE + 1, ICC_LISTVIEW_CLASSES},
    {u"SysTreeView32", TreeViewProc, CS_DBLCLKS, COLOR_WINDOW + 1, ICC_TREEVIEW_CLASSES},
    {u"SysTabControl32", TabControlProc, CS_DBLCLKS, COLOR_BTNFACE + 1, ICC_TAB_CLASSES},
    {u"msctls_statusbar32", StatusBarProc, CS_DBLCLKS, COLOR_BTNFACE + 1, ICC_BAR_CLASSES},
    {u"ToolbarWindow32", ToolbarProc, CS_DBLCLKS, COLOR_BTNFACE + 1, ICC_BAR_CLASSES},
};

}  // namespace

Control* ControlOfSlot(HWND hwnd);

// A class outside the table may put anything in its extra bytes, so the slot is read only after
// the class procedure matches a row here. A window that is gone, has too few extra bytes or
// belongs to another class gives null.
Control* ControlOf(HWND hwnd) {
  if (!IsWindow(hwnd) || GetClassLongPtrW(hwnd, GCL_CBWNDEXTRA) < LONG_PTR(sizeof(void*))) return nullptr;
  // Only windows of the control classes keep a control in their extra bytes.
  auto proc = reinterpret_cast<WNDPROC>(GetClassLongPtrW(hwnd, GCLP_WNDPROC));
  // The class's procedure is compared, not the window's, so replacing the procedure of a single
  // window does not hide its control.
  for (const ControlClass& c : kControlClasses)
    if (c.proc == proc) return ControlOfSlot(hwnd);
  return nullptr;
}

void RegisterControlClasses(DWORD icc, bool standard) {
  static std::mutex lock;
  // Looking a name up and registering it must be one step, or two threads could both find it
  // absent.
  std::lock_guard<std::mutex> g(lock);
  for (const ControlClass& c : kControlClasses) {
    // A common class needs a shared ICC_ bit, a standard one needs the flag. With ICC_BAR_CLASSES
    // and standard false, the trackbar, tooltip, status bar and toolbar rows pass, while Button is
    // skipped.
    if (c.icc ? !(c.icc & icc) : !standard) continue;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // A name that is already registered is left as it is, so a repeated call changes nothing for
    // it.
    if (GetClassInfoExW(nullptr, reinterpret_cast<LPCWSTR>(c.name), &existing)) continue;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = c.style | CS_GLOBALCLASS;
    wc.lpfnWndProc = c.proc;
    // Room for the one pointer whose size ControlOf checks for.
    wc.cbWndExtra = int(sizeof(void*));
    // The table holds system colour indexes with 1 already added, the form a class brush takes; 0
    // means no background brush.
    wc.hbrBackground = c.background ? reinterpret_cast<HBRUSH>(uintptr_t(c.background)) : nullptr;
    wc.lpszClassName = reinterpret_cast<LPCWSTR>(c.name);
    RegisterClassExW(&wc);
  }
}

}  // namespace zr::ui::controls

// With all bits set, each row that has an ICC_ group matches; the standard classes stay out.
void InitCommonControls() { zr::ui::controls::RegisterControlClasses(~DWORD(0), false); }

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  // A null or undersized structure is refused before its flags are read.
  if (!icc || icc->dwSize < sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  zr::ui::controls::RegisterControlClasses(icc->dwICC, false);
  return TRUE;
}
