/*
 * Exercises a Win32 dialog layer that draws with Qt: templates, controls, keyboard handling,
 * resources, menus, message boxes and file dialogs. The tables at the top are the program's own
 * resources, which the tests load back through a null module handle. A modal call does not return
 * until its window closes, so a test first stores a function in g_drive, posts WM_USER to a driver
 * window and then makes the call; the modal loop delivers the message and driverProc runs the
 * function against the Qt widget on screen. Dialog tests pass a DialogRun through the dialog's
 * user data, where formProc reads instructions and records commands.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <commdlg.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <functional>

#include <map>
#include <string>
#include <vector>

#include "zr_test.h"
#include "zr_ui.h"

namespace {

// ---- the program's resources ----
constexpr WORD kIdName = 101, kIdNameLabel = 100, kIdCount = 102, kIdApply = 103, kIdRadio1 = 110,
               kIdRadio2 = 111, kIdRadio3 = 112, kIdPageEdit = 200;
// The kind of a button sits in the low four bits of its style, so testControlProc compares style &
// 0xF with these values and ignores flags such as WS_VISIBLE.
constexpr DWORD kPush = 0x0, kDefPush = 0x1, kAutoRadio = 0x9;

// The order of the entries is the order of the child windows and so the tab order. A group runs
// from one WS_GROUP up to the next: the three radio buttons form one, ended by OK. Just the first
// of them has WS_TABSTOP, so Tab stops once there. The label has to stay directly before the name
// edit, because its mnemonic moves the focus to the control that follows it.
const DLGITEMTEMPLATE kFormItems[] = {
    {.style = WS_VISIBLE, .x = 7, .y = 9, .cx = 40, .cy = 8, .id = kIdNameLabel, .windowClass = "DlgTestStatic",
     .title = "&Name:"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP, .x = 50, .y = 7, .cx = 100, .cy = 12, .id = kIdName,
     .windowClass = "DlgTestEdit", .title = "abc"},
    {.style = WS_VISIBLE | WS_TABSTOP, .x = 50, .y = 24, .cx = 40, .cy = 12, .id = kIdCount,
     .windowClass = "DlgTestEdit", .title = "12"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | kAutoRadio, .x = 7, .y = 40, .cx = 50, .cy = 10, .id = kIdRadio1,
     .windowClass = "DlgTestButton", .title = "One"},
    {.style = WS_VISIBLE | kAutoRadio, .x = 7, .y = 52, .cx = 50, .cy = 10, .id = kIdRadio2,
     .windowClass = "DlgTestButton", .title = "Two"},
    {.style = WS_VISIBLE | kAutoRadio, .x = 7, .y = 64, .cx = 50, .cy = 10, .id = kIdRadio3,
     .windowClass = "DlgTestButton", .title = "Three"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | kDefPush, .x = 60, .y = 80, .cx = 50, .cy = 14, .id = IDOK,
     .windowClass = "DlgTestButton", .title = "OK"},
    {.style = WS_VISIBLE | WS_TABSTOP | kPush, .x = 114, .y = 80, .cx = 50, .cy = 14, .id = IDCANCEL,
     .windowClass = "DlgTestButton", .title = "Cancel"},
    {.style = WS_VISIBLE | WS_TABSTOP | kPush, .x = 168, .y = 80, .cx = 50, .cy = 14, .id = kIdApply,
     .windowClass = "DlgTestButton", .title = "&Apply"},
};

// There is no WS_VISIBLE here, so a modeless dialog made from this template stays hidden, which
// the first test checks. DS_SETFONT is what makes pointsize and typeface count. The item count
// comes from the array, so adding a control needs no second edit here.
const DLGTEMPLATE kForm = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                           .cdit = std::size(kFormItems),
                           .x = 10,
                           .y = 10,
                           .cx = 225,
                           .cy = 100,
                           .title = "Form",
                           .pointsize = 8,
                           .typeface = "MS Shell Dlg",
                           .items = kFormItems};

const DLGITEMTEMPLATE kPageItems[] = {
    {.style = WS_VISIBLE | WS_TABSTOP, .x = 4, .y = 4, .cx = 60, .cy = 12, .id = kIdPageEdit,
     .windowClass = "DlgTestEdit", .title = "page"},
};
// A page to be placed inside another dialog. ChildDialogsJoinTheTabOrderOfTheirParent expects
// DS_CONTROL to give the window WS_EX_CONTROLPARENT, which lets Tab go into its controls. The
// position is left out and so is zero.
const DLGTEMPLATE kPage = {.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT | DS_3DLOOK,
                           .cdit = 1,
                           .cx = 80,
                           .cy = 30,
                           .pointsize = 8,
                           .typeface = "MS Shell Dlg",
                           .items = kPageItems};

// The class is given as the predefined atom 0x80 instead of a string. The window can be made just
// when a class called "Button" exists, which SetUpTestSuite sees to.
const DLGITEMTEMPLATE kHostItems[] = {
    {.style = WS_VISIBLE | WS_TABSTOP | kDefPush, .x = 4, .y = 40, .cx = 40, .cy = 14, .id = IDOK,
     .windowClass = MAKEINTRESOURCEA(0x80) /* "Button" */, .title = "OK"},
};
// No font: the default user-interface font.
const DLGTEMPLATE kHost = {.style = WS_POPUP | DS_CENTER, .cdit = 1, .cx = 100, .cy = 60, .title = "Host",
                           .items = kHostItems};

// A flat list in depth-first order: the items of an MF_POPUP entry follow it directly, and MF_END
// marks the last item of a level. Here 1002 closes File. View carries MF_END itself because it is
// the last top-level entry, and its own items follow: 1101, then Zoom as the last, holding the
// single item 1201.
const MENUITEMTEMPLATE kMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {0, 1001, "&Open"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_GRAYED | MF_END, 1002, "E&xit"},
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_CHECKED, 1101, "&Toolbar"},
    {MF_POPUP | MF_END, 0, "&Zoom"},
    {MF_END, 1201, "100%"},
};
const MENUTEMPLATE kMenu = {kMenuItems, std::size(kMenuItems)};

// Entries with FVIRTKEY are matched against key-down messages, while the '+' entry has no such
// flag and is matched against WM_CHAR. Modifiers have to agree exactly: F5 with Shift held is not
// translated.
const ACCEL kKeys[] = {{FVIRTKEY | FCONTROL, 'O', 1001}, {FVIRTKEY, VK_F5, 1300}, {0, '+', 1400},
                       {FVIRTKEY | FALT, VK_RETURN, 1500}};
const win32::AcceleratorTable kKeyTable = {kKeys, std::size(kKeys)};

const unsigned char kBlob[] = {1, 2, 3, 4, 5};

// Entries are found by type together with a number or a name, and names match without regard to
// case: the tests ask for "formbyname", "BLOB" and "png". The two binary entries share kBlob but
// state 5 and 3 bytes, so a wrong size lookup shows.
const win32::ResourceItem kResources[] = {
    win32::DialogResource(300, kForm),
    {RT_DIALOG, "FORMBYNAME", &kForm, sizeof kForm},
    win32::MenuResource(400, kMenu),
    win32::AcceleratorResource(500, kKeyTable),
    {"PNG", MAKEINTRESOURCEA(600), kBlob, sizeof kBlob},
    {RT_RCDATA, "Blob", kBlob, 3},
};
// An id belongs to block id / 16 + 1, so these ids lie on both sides of a block boundary: 15 is
// the last of block 1, 16 and 17 open block 2, and 4000 is alone in block 251. "Grüße" is five
// UTF-16 units but seven UTF-8 bytes, which tells the narrow length from the wide one.
const win32::StringItem kStrings[] = {{1, "one"}, {15, "fifteen"}, {16, "sixteen"}, {17, "Grüße"}, {4000, "far"}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

// ---- test controls: state in properties, the dialog codes of real controls ----
std::vector<std::string> g_log;

// One procedure serves the three test classes, and "Button" too when the fixture registers it; it
// tells them apart by class name. A class that is neither the static nor the edit one is treated
// as a button. Font and check mark are kept as window properties, so no memory has to be allocated
// for each control.
LRESULT CALLBACK testControlProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  char cls[32];
  GetClassNameA(h, cls, sizeof cls);
  std::string kind = cls;
  LONG style = GetWindowLongW(h, GWL_STYLE);
  switch (m) {
    case WM_GETDLGCODE:
      if (kind == "DlgTestStatic") return DLGC_STATIC;
      // These flags decide what the dialog does with the edit control: DLGC_WANTCHARS sends it
      // plain characters before mnemonics are tried, DLGC_WANTARROWS leaves it the arrow keys, and
      // DLGC_HASSETSEL makes the dialog select its text when it gets the focus.
      if (kind == "DlgTestEdit") return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if ((style & 0xF) == kAutoRadio) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      // The dialog finds and restyles its default push button through these two codes, so the
      // answer has to follow the current style, which BM_SETSTYLE may have changed.
      return DLGC_BUTTON | ((style & 0xF) == kDefPush ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_SETFONT:
      SetPropA(h, "font", reinterpret_cast<HANDLE>(w));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(GetPropA(h, "font"));
    case 0x00B1:  // EM_SETSEL
      // The log records which control was told to select its text, for example "select 101" for
      // the name edit.
      g_log.push_back("select " + std::to_string(GetDlgCtrlID(h)));
      return 0;
    case 0x00F0:  // BM_GETCHECK
      return reinterpret_cast<LRESULT>(GetPropA(h, "check"));
    case 0x00F1:  // BM_SETCHECK
      SetPropA(h, "check", reinterpret_cast<HANDLE>(w));
      return 0;
    case 0x00F4:  // BM_SETSTYLE
      // Replaces the button kind and keeps the other style bits: 0x50010001 with w = 0 becomes
      // 0x50010000.
      SetWindowLongW(h, GWL_STYLE, (style & ~0xF) | LONG(w & 0xF));
      return 0;
    case 0x00F5:  // BM_CLICK
      if ((style & 0xF) == kAutoRadio) {
        HWND dlg = GetParent(h);
        // An automatic radio button checks itself and clears its neighbours before the parent
        // hears of the click. The id range is that of kForm, so a template with other radio ids
        // would need its own range.
        CheckRadioButton(dlg, kIdRadio1, kIdRadio3, GetDlgCtrlID(h));
      }
      // The notification code in the high word is 0, a plain click, which formProc counts as a
      // command.
      SendMessageW(GetParent(h), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), 0), reinterpret_cast<LPARAM>(h));
      return 0;
    case WM_NCDESTROY:
      // Window properties have to be removed before the window is gone, and WM_NCDESTROY is the
      // last message it gets. The break then passes the message on to DefWindowProcW.
      RemovePropA(h, "font");
      RemovePropA(h, "check");
      break;
    default:
      break;
  }
  return DefWindowProcW(h, m, w, l);
}

// Runs g_drive when WM_USER comes: the test's hand inside a modal loop.
std::function<void()> g_drive;
// Copies of the menu and command messages the driver window received, in order of arrival. Tests
// look at them after the modal call has returned.
std::vector<MSG> g_driverSeen;

LRESULT CALLBACK driverProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    // The function is taken out of g_drive and the variable cleared before it runs. That allows a
    // running function to store the next one, as the save dialog test does for the message box,
    // and makes a further WM_USER with nothing stored do nothing. The explicit null is needed
    // because a moved-from std::function has no specified content.
    auto f = std::move(g_drive);
    g_drive = nullptr;
    if (f) f();
    return 0;
  }
  // The messages are noted and then still get their default handling, so recording does not change
  // how the window behaves.
  if (m == WM_INITMENUPOPUP || m == WM_MENUSELECT || m == WM_COMMAND || m == WM_ENTERMENULOOP ||
      m == WM_EXITMENULOOP)
    g_driverSeen.push_back(MSG{h, m, w, l, 0, {0, 0}, 0});
  return DefWindowProcW(h, m, w, l);
}

// Finds the first visible top-level widget of type W, or null. It is the fallback for when Qt
// names no active popup or modal widget of the wanted kind.
template <class W>
W* VisibleWidget() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
  return nullptr;
}

// Instructions for one dialog and the record of what happened in it. The test fills in keys,
// defId, quit and owner beforehand; formProc writes initFocus, commands, codes and ownerDisabled.
struct DialogRun {
  std::vector<UINT> keys;  // posted to the focused control after WM_INITDIALOG
  // The raw wParam of WM_INITDIALOG: the handle of the control about to get the focus.
  WPARAM initFocus = 0;
  std::vector<int> commands;
  std::vector<int> codes;  // HIWORD of each recorded command
  // Zero keeps the default button of the template.
  WORD defId = 0;
  bool quit = false;
  bool ownerDisabled = false;
  HWND owner = nullptr;
};

// The dialog procedure shared by most tests. The DialogRun arrives as the creation parameter and
// is kept in DWLP_USER. Until WM_INITDIALOG, and in dialogs created without one, the pointer is
// null, so WM_COMMAND tests it before recording.
INT_PTR CALLBACK formProc(HWND dlg, UINT m, WPARAM w, LPARAM l) {
  auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (m) {
    case WM_INITDIALOG:
      run = reinterpret_cast<DialogRun*>(l);
      SetWindowLongPtrW(dlg, DWLP_USER, l);
      // TRUE leaves it to the dialog manager to put the focus on the control named in wParam.
      if (!run) return TRUE;
      run->initFocus = w;
      if (run->defId) SendMessageW(dlg, DM_SETDEFID, run->defId, 0);
      if (run->owner) run->ownerDisabled = !IsWindowEnabled(run->owner);
      // The keys are posted, not sent: they wait in the queue until the dialog's own loop takes
      // them, after initialization is done. Each is addressed to the first focused control, even
      // when an earlier Tab has moved the focus by then.
      for (UINT k : run->keys) PostMessageW(reinterpret_cast<HWND>(w), WM_KEYDOWN, k, 0);
      // The quit code 7 has to reach the caller's queue unchanged; EnterAndEscapeEndAModalDialog
      // reads it there.
      if (run->quit) PostQuitMessage(7);
      return TRUE;
    case WM_COMMAND:
      // Clicks and menus have code 0 and accelerators 1. Higher codes, such as the change
      // notifications of an edit control, stay out of the record.
      if (run && HIWORD(w) <= 1) {  // clicks, menus and accelerators
        run->commands.push_back(LOWORD(w));
        run->codes.push_back(HIWORD(w));
      }
      // Apply ends the dialog as well, so a test that makes it the default button sees its id as
      // the dialog's result.
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL || LOWORD(w) == kIdApply) EndDialog(dlg, LOWORD(w));
      return TRUE;
    default:
      return FALSE;
  }
}

// Handles what is already queued and returns when the queue is empty, without waiting. Tests call
// it after a modal call to receive what was posted during it, such as the WM_COMMAND of a menu.
void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Delivers a key to the focused control the way a dialog's loop does.
void key(HWND dlg, UINT msg, WPARAM vk) {
  MSG m{GetFocus(), msg, vk, 0, 0, {0, 0}, 0};
  IsDialogMessageW(dlg, &m);
}

// Converts dialog units to pixels, rounded to the nearest: a horizontal unit is a quarter of the
// base width bx, a vertical one an eighth of the base height by. With bx = 6 and by = 13 the name
// edit at 50, 7 sized 100 by 12 gives x = 302 / 4 = 75, y = 95 / 8 = 11, width 602 / 4 = 150 and
// height 160 / 8 = 20.
QRect PixelRect(int x, int y, int cx, int cy, int bx, int by) {
  auto sx = [&](int v) { return (v * bx + 2) / 4; };
  auto sy = [&](int v) { return (v * by + 4) / 8; };
  return QRect(sx(x), sy(y), sx(cx), sy(cy));
}

// Starts COM, the layer and the window classes once for the suite and undoes them in the opposite
// order. Around each test it empties the logs, resets the keyboard state and destroys the windows
// listed in made, so a test that creates a window adds it there.
class UiDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // In an apartment before the layer starts: the item dialogs become class objects.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(zr::ui::Initialize());
    for (const char16_t* name : {u"DlgTestStatic", u"DlgTestEdit", u"DlgTestButton"}) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = testControlProc;
      wc.lpszClassName = name;
      ASSERT_NE(RegisterClassW(&wc), 0);
    }
    WNDCLASSW driver = {};
    driver.lpfnWndProc = driverProc;
    driver.lpszClassName = u"DlgTestDriver";
    ASSERT_NE(RegisterClassW(&driver), 0);
    // The predefined "Button" atom of templates needs a class of that name.
    if (!GetClassInfoExA(nullptr, "Button", &existingButton_)) {
      // Registered just when no "Button" class exists yet, so that a real button class is not
      // replaced. The flag tells TearDownTestSuite whether there is a class of the fixture's own
      // to remove.
      WNDCLASSW wc = {};
      wc.lpfnWndProc = testControlProc;
      wc.lpszClassName = u"Button";
      ASSERT_NE(RegisterClassW(&wc), 0);
      registeredButton_ = true;
    }
  }
  static void TearDownTestSuite() {
    // The classes go before the layer is shut down. Their windows are gone by then, because
    // TearDown destroys them after each test; a class that still has windows cannot be
    // unregistered.
    for (const char16_t* name : {u"DlgTestStatic", u"DlgTestEdit", u"DlgTestButton", u"DlgTestDriver"})
      UnregisterClassW(name, nullptr);
    if (registeredButton_) UnregisterClassA("Button", nullptr);
    zr::ui::Shutdown();
    CoUninitialize();
  }
  void SetUp() override {
    g_log.clear();
    g_driverSeen.clear();
    // A Shift key left down by a test that stopped early would turn the next test's Tab around.
    win32::ResetKeyboardState();
  }
  void TearDown() override {
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    // Empties the queue, so that messages left from this test do not turn up in the next one.
    pump();
    win32::ResetKeyboardState();
  }
  // Makes the form modeless, so the call returns at once, with WM_INITDIALOG already handled. Keys
  // for it are then fed in by hand through key(). Without a run the dialog works but records
  // nothing.
  HWND form(DialogRun* run = nullptr) {
    HWND dlg = CreateDialogIndirectParamW(nullptr, &kForm, nullptr, formProc, reinterpret_cast<LPARAM>(run));
    EXPECT_NE(dlg, nullptr);
    made.push_back(dlg);
    return dlg;
  }
  // A shown top-level window that runs g_drive on WM_USER.
  HWND driver() {
    HWND h = CreateWindowExW(0, u"DlgTestDriver", u"driver", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    made.push_back(h);
    return h;
  }
  std::vector<HWND> made;
  static inline WNDCLASSEXA existingButton_{};
  static inline bool registeredButton_ = false;
};

// Checks each control against its template entry: class, id, position, font and title. The
// expected rectangles come from PixelRect and do not rely on the layer's own conversion.
TEST_F(UiDialogs, ATemplateMakesItsControlsInDialogUnitsWithTheDialogFont) {
  DialogRun run;
  HWND dlg = form(&run);
  // The base units the template was laid out for: those of MS Shell Dlg at 8 points, 96 dpi.
  const int bx = 6, by = 13;
  // Four horizontal and eight vertical units make exactly one base unit, so the mapped rectangle
  // yields bx and by directly.
  RECT r{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dlg, &r));
  EXPECT_EQ(r.right, bx);
  EXPECT_EQ(r.bottom, by);

  HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  // The font describes itself, so that a copy of it (an underlined or bold variant) keeps its size.
  LOGFONTA lf{};
  ASSERT_EQ(GetObjectA(font, sizeof lf, &lf), int(sizeof lf));
  // 8 points at 96 dots to the inch are 8 * 96 / 72 = 10.67 pixels, rounded to 11. The minus sign
  // means character height without internal leading.
  EXPECT_EQ(lf.lfHeight, -11) << "8 points at 96 dpi";
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_NE(lf.lfFaceName[0], '\0');
  lf.lfUnderline = 1;
  HFONT copy = CreateFontIndirectA(&lf);
  HDC dc = GetDC(dlg);
  SIZE original{}, copied{};
  HGDIOBJ old = SelectObject(dc, font);
  GetTextExtentPoint32A(dc, "Dialog text", 11, &original);
  SelectObject(dc, copy);
  GetTextExtentPoint32A(dc, "Dialog text", 11, &copied);
  // The former font goes back into the device context before the copy is deleted, since an object
  // that is still selected must not be deleted. The dialog's own font is left alone: the controls
  // are still using it.
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  DeleteObject(copy);
  EXPECT_EQ(copied.cx, original.cx);
  EXPECT_EQ(copied.cy, original.cy);
  ASSERT_EQ(GetWindow(dlg, GW_CHILD) != nullptr, true);
  size_t i = 0;
  for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++i) {
    // Stops the test before it would read past the template if the dialog had more children than
    // entries; the check of i after the loop catches too few.
    ASSERT_LT(i, std::size(kFormItems));
    const DLGITEMTEMPLATE& it = kFormItems[i];
    char cls[32];
    GetClassNameA(c, cls, sizeof cls);
    EXPECT_STREQ(cls, it.windowClass);
    EXPECT_EQ(GetDlgCtrlID(c), it.id);
    EXPECT_EQ(GetDlgItem(dlg, it.id), c);
    RECT wr;
    GetWindowRect(c, &wr);
    POINT o{0, 0};
    ClientToScreen(dlg, &o);
    // GetWindowRect answers in screen coordinates. Subtracting the screen position of the dialog's
    // client origin gives the client coordinates in which the template is laid out.
    EXPECT_EQ(QRect(wr.left - o.x, wr.top - o.y, wr.right - wr.left, wr.bottom - wr.top),
              PixelRect(it.x, it.y, it.cx, it.cy, bx, by))
        << it.id;
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)), font) << it.id;
    char text[32];
    GetWindowTextA(c, text, sizeof text);
    EXPECT_STREQ(text, it.title);
  }
  EXPECT_EQ(i, std::size(kFormItems));
  RECT client;
  GetClientRect(dlg, &client);
  // The template's size is that of the client area, with the frame added outside: (225 * 6 + 2) /
  // 4 = 338 by (100 * 13 + 4) / 8 = 163 pixels.
  EXPECT_EQ(client.right, (225 * bx + 2) / 4);
  EXPECT_EQ(client.bottom, (100 * by + 4) / 8);
  // WM_INITDIALOG names the first tab stop, which gets the focus with its text selected.
  EXPECT_EQ(reinterpret_cast<HWND>(run.initFocus), GetDlgItem(dlg, kIdName));
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kIdName));
  EXPECT_EQ(g_log, std::vector<std::string>{"select 101"});
  // The answer holds the id of the default button in its low word and DC_HASDEFID in its high
  // word.
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
  EXPECT_FALSE(IsWindowVisible(dlg)) << "the template has no WS_VISIBLE";
}

// Compares the metrics of the usual dialog faces with the base units, then builds a dialog without
// a font and checks its size, class and centred position.
TEST_F(UiDialogs, BaseUnitsOfTheDefaultFontAndDialogsWithoutAFont) {
  LONG units = GetDialogBaseUnits();
  EXPECT_EQ(LOWORD(units), 6);
  EXPECT_EQ(HIWORD(units), 13);
  // The faces of dialog templates are drawn with a family of about their average character width
  // (the letters' average of MS Shell Dlg and Tahoma at 8 points is close to 6 pixels).
  for (std::u16string face : {u"MS Shell Dlg", u"MS Sans Serif", u"Tahoma"}) {
    LOGFONTW lf{};
    lf.lfHeight = -11;
    // At most LF_FACESIZE - 1 characters are copied into a zeroed structure, so the name stays
    // terminated.
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &size));
    // The average over the 52 letters may be off by a quarter pixel, so the whole text has to
    // measure between 299 and 325 pixels.
    EXPECT_NEAR(size.cx / 52.0, 6.0, 0.25) << QString::fromStdU16String(face).toStdString();
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    EXPECT_EQ(tm.tmHeight, 13);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
  }
  HWND host = CreateDialogIndirectParamW(nullptr, &kHost, nullptr, formProc, 0);
  ASSERT_NE(host, nullptr);
  made.push_back(host);
  EXPECT_EQ(SendMessageW(host, WM_GETFONT, 0, 0), 0) << "no DS_SETFONT: no dialog font";
  RECT r{0, 0, 100, 60};
  // The client size is compared with what the dialog itself maps 100 by 60 units to, so no pixel
  // numbers are assumed for the default font.
  MapDialogRect(host, &r);
  RECT client;
  GetClientRect(host, &client);
  EXPECT_EQ(client.right, r.right);
  EXPECT_EQ(client.bottom, r.bottom);
  char cls[32];
  GetClassNameA(GetDlgItem(host, IDOK), cls, sizeof cls);
  EXPECT_STREQ(cls, "Button");
  GetClassNameA(host, cls, sizeof cls);
  EXPECT_STREQ(cls, "#32770");
  RECT bad{};
  EXPECT_FALSE(MapDialogRect(GetDlgItem(host, IDOK), &bad)) << "not a dialog";
  // DS_CENTER without an owner: the middle of the screen.
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  RECT wr;
  GetWindowRect(host, &wr);
  EXPECT_EQ(wr.left, screen.x() + (screen.width() - (wr.right - wr.left)) / 2);
  EXPECT_EQ(wr.top, screen.y() + (screen.height() - (wr.bottom - wr.top)) / 2);
}

// Feeds keys through key(), which uses the window that has the focus at that moment, and reads the
// new focus after each.
TEST_F(UiDialogs, TabAndArrowKeysWalkTheTabOrderAndGroups) {
  HWND dlg = form();
  auto focusId = [] { return GetDlgCtrlID(GetFocus()); };
  ASSERT_EQ(focusId(), kIdName);
  std::vector<int> seen;
  // The form has six tab stops. Starting at the name edit, the sixth Tab returns there and the
  // seventh reaches the count edit again, which shows the wrap.
  for (int i = 0; i < 7; ++i) {
    key(dlg, WM_KEYDOWN, VK_TAB);
    seen.push_back(focusId());
  }
  // The radio group has one tab stop; the order wraps around.
  EXPECT_EQ(seen, (std::vector<int>{kIdCount, kIdRadio1, IDOK, IDCANCEL, kIdApply, kIdName, kIdCount}));
  // The key message says nothing about modifiers, so Shift has to be set in the keyboard state and
  // released again afterwards.
  win32::SetKeyDown(VK_SHIFT, true);
  key(dlg, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(focusId(), kIdName);
  key(dlg, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(focusId(), kIdApply) << "Shift+Tab wraps backwards";
  win32::SetKeyDown(VK_SHIFT, false);

  // Arrow keys move inside the radio group and check the radio button they reach.
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kIdRadio1)), TRUE);
  ASSERT_EQ(focusId(), kIdRadio1);
  key(dlg, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(focusId(), kIdRadio2);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kIdRadio2), 1u);
  // From the second button one step reaches the third and the next wraps to the first.
  key(dlg, WM_KEYDOWN, VK_DOWN);
  key(dlg, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(focusId(), kIdRadio1) << "the group wraps";
  key(dlg, WM_KEYDOWN, VK_UP);
  EXPECT_EQ(focusId(), kIdRadio3);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kIdRadio3), 1u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kIdRadio1), 0u);
  // A disabled control is skipped.
  EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
  EXPECT_EQ(GetNextDlgTabItem(dlg, GetDlgItem(dlg, IDOK), FALSE), GetDlgItem(dlg, kIdApply));
  // Without a starting control, going backwards begins at the end, so the last tab stop is found.
  EXPECT_EQ(GetNextDlgTabItem(dlg, nullptr, TRUE), GetDlgItem(dlg, kIdApply));
  // The edit control keeps its arrow keys.
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, kIdCount)), TRUE);
  // This control answers DLGC_WANTARROWS, so the dialog passes the key on and leaves the focus in
  // place.
  key(dlg, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(focusId(), kIdCount);
}

TEST_F(UiDialogs, MnemonicsPressButtonsAndLabelsFocusTheirControl) {
  DialogRun run;
  HWND dlg = form(&run);
  // The focus starts away from the edit controls, so the move caused by the label's mnemonic can
  // be seen.
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
  key(dlg, WM_SYSCHAR, 'n');
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kIdName)) << "the label's control gets the focus";
  // The letter is also the mnemonic of "&Apply". Without Alt, and with an edit control focused
  // that answers DLGC_WANTCHARS, it has to stay a character.
  key(dlg, WM_CHAR, 'a');
  EXPECT_TRUE(run.commands.empty()) << "an edit control takes its characters";
  // WM_SYSCHAR is the character typed with Alt held, so the same letter now presses Apply even
  // though an edit control has the focus.
  key(dlg, WM_SYSCHAR, 'A');
  EXPECT_EQ(run.commands, std::vector<int>{kIdApply});
}

// The keys to press, the default button to set (0 keeps OK) and the value the modal call is to
// return.
struct EndCase {
  std::vector<UINT> keys;
  WORD defId;
  INT_PTR result;
};

TEST_F(UiDialogs, EnterAndEscapeEndAModalDialog) {
  // In the last case four Tabs lead from the name edit over the count edit, the radio group and OK
  // to Cancel. Return then presses the focused push button and not the default one.
  const EndCase cases[] = {
      {{VK_RETURN}, 0, IDOK},
      {{VK_ESCAPE}, 0, IDCANCEL},
      {{VK_RETURN}, kIdApply, kIdApply},
      {{VK_TAB, VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, 0, IDCANCEL},  // the focused push button
  };
  HWND owner = CreateDialogIndirectParamW(nullptr, &kHost, nullptr, formProc, 0);
  made.push_back(owner);
  ShowWindow(owner, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), owner) << "shown, it is activated";
  for (const EndCase& c : cases) {
    DialogRun run;
    run.keys = c.keys;
    run.defId = c.defId;
    run.owner = owner;
    // Runs until formProc calls EndDialog. The keys it posted during WM_INITDIALOG are handled by
    // this call's own loop, so no driver window is needed.
    INT_PTR r = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(300), owner, formProc, reinterpret_cast<LPARAM>(&run));
    EXPECT_EQ(r, c.result) << c.keys.size();
    EXPECT_TRUE(run.ownerDisabled) << "the owner is disabled while the dialog runs";
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner) << "the dialog gone, its owner is active again";
  }
  // By name, and a WM_QUIT that ends the loop comes back to the caller's loop.
  DialogRun quitting;
  quitting.quit = true;
  // The lower-case name finds the "FORMBYNAME" entry. A loop ended by WM_QUIT makes the call
  // return 0, which is none of the button ids.
  EXPECT_EQ(DialogBoxParamW(nullptr, u"formbyname", owner, formProc, reinterpret_cast<LPARAM>(&quitting)), 0);
  MSG m;
  // The message has to be in the queue again for the caller's loop. Taking it out here also keeps
  // it from ending the modal loops of later calls.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 7u);
  // A template that cannot be found answers -1, distinct from the 0 of an interrupted dialog.
  EXPECT_EQ(DialogBoxParamA(nullptr, "missing", owner, formProc, 0), -1);
}

// Between them the two dialogs have two tab stops, the button and the edit on the page, so a step
// in either direction from one reaches the other.
TEST_F(UiDialogs, ChildDialogsJoinTheTabOrderOfTheirParent) {
  HWND host = CreateDialogIndirectParamW(nullptr, &kHost, nullptr, formProc, 0);
  made.push_back(host);
  HWND page = CreateDialogIndirectParamW(nullptr, &kPage, host, formProc, 0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetParent(page), host);
  EXPECT_TRUE(GetWindowLongW(page, GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
  EXPECT_FALSE(GetWindowLongW(page, GWL_STYLE) & WS_CAPTION);
  HWND ok = GetDlgItem(host, IDOK), edit = GetDlgItem(page, kIdPageEdit);
  // The page was made after the button: it follows it in the tab order.
  EXPECT_EQ(GetNextDlgTabItem(host, ok, FALSE), edit);
  EXPECT_EQ(GetNextDlgTabItem(host, edit, FALSE), ok);
  EXPECT_EQ(GetNextDlgTabItem(host, ok, TRUE), edit);
}

struct IntCase {
  const char* text;
  BOOL isSigned;
  BOOL ok;
  UINT value;
};

TEST_F(UiDialogs, NumbersInControls) {
  HWND dlg = form();
  // The cases include both ends of the range: 4294967295 is the largest unsigned value and one
  // more fails; -2147483648 is accepted as signed while 2147483648 is not. Blanks around a number
  // are allowed, letters after it are not, and a minus sign fails when an unsigned number is asked
  // for.
  const IntCase cases[] = {
      {"42", FALSE, TRUE, 42},           {" -7 ", TRUE, TRUE, UINT(-7)},      {"-7", FALSE, FALSE, 0},
      {"abc", TRUE, FALSE, 0},           {"", TRUE, FALSE, 0},                {"4294967295", FALSE, TRUE, 4294967295u},
      {"4294967296", FALSE, FALSE, 0},   {"-2147483648", TRUE, TRUE, 0x80000000u}, {"2147483648", TRUE, FALSE, 0},
      {"12x", FALSE, FALSE, 0},          {"-", TRUE, FALSE, 0},
  };
  for (const IntCase& c : cases) {
    SetDlgItemTextA(dlg, kIdCount, c.text);
    // Neither TRUE nor FALSE, so a call that leaves the flag untouched fails the comparison.
    BOOL ok = -1;
    EXPECT_EQ(GetDlgItemInt(dlg, kIdCount, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  SetDlgItemInt(dlg, kIdCount, UINT(-15), TRUE);
  char text[16];
  GetDlgItemTextA(dlg, kIdCount, text, sizeof text);
  EXPECT_STREQ(text, "-15");
  // The bits are the same as in the call before; the last argument alone decides whether they are
  // written as -15 or as 4294967281.
  SetDlgItemInt(dlg, kIdCount, UINT(-15), FALSE);
  GetDlgItemTextA(dlg, kIdCount, text, sizeof text);
  EXPECT_STREQ(text, "4294967281");
  CheckRadioButton(dlg, kIdRadio1, kIdRadio3, kIdRadio2);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kIdRadio1), 0u);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kIdRadio2), 1u);
  CheckDlgButton(dlg, kIdRadio1, 1);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kIdRadio1), 1u);
  BOOL ok = TRUE;
  // A control that does not exist gives 0 with the flag cleared, so the flag is what tells this
  // from a real 0.
  EXPECT_EQ(GetDlgItemInt(dlg, 9999, &ok, FALSE), 0u);
  EXPECT_FALSE(ok);
}

TEST_F(UiDialogs, StringTablesInBlocksOfSixteen) {
  char buf[32];
  const std::pair<UINT, const char*> found[] = {{1, "one"}, {15, "fifteen"}, {16, "sixteen"}, {17, "Grüße"},
                                                {4000, "far"}};
  for (auto [id, text] : found) {
    // The narrow call counts bytes: 7 for "Grüße", where the wide call further down answers 5.
    EXPECT_EQ(LoadStringA(nullptr, id, buf, sizeof buf), int(strlen(text))) << id;
    EXPECT_STREQ(buf, text);
  }
  // Id 2 lies in block 1, which exists because of ids 1 and 15 but has no string at that place. Id
  // 33 would be in block 3, which holds none of the strings.
  EXPECT_EQ(LoadStringA(nullptr, 2, buf, sizeof buf), 0) << "a hole in a block";
  EXPECT_EQ(LoadStringA(nullptr, 33, buf, sizeof buf), 0) << "no such block";
  // A buffer of four takes three characters and the terminating zero, and the answer counts the
  // characters copied.
  EXPECT_EQ(LoadStringA(nullptr, 15, buf, 4), 3);
  EXPECT_STREQ(buf, "fif");
  // Read-only pointer form.
  const WCHAR* p = nullptr;
  // With a buffer size of 0 the call writes the address of the stored string into the pointer and
  // copies nothing. Stored strings are counted, not terminated, so the returned length has to be
  // used, as in the comparison below.
  EXPECT_EQ(LoadStringW(nullptr, 17, reinterpret_cast<LPWSTR>(&p), 0), 5);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string(p, 5), u"Grüße");
  WCHAR wbuf[4];
  EXPECT_EQ(LoadStringW(GetModuleHandleA(nullptr), 16, wbuf, 4), 3);
  EXPECT_EQ(std::u16string(wbuf), u"six");
  // The block as the system keeps it: 16 counted strings.
  HRSRC block = FindResourceA(nullptr, MAKEINTRESOURCEA(2), RT_STRING);
  ASSERT_NE(block, nullptr);
  // Each string is stored as a length followed by its characters. Id 16 takes word 0 for the
  // length 7 and words 1 to 7 for the text, so the length of id 17 is in word 8.
  auto* words = static_cast<const char16_t*>(LockResource(LoadResource(nullptr, block)));
  EXPECT_EQ(words[0], 7);  // id 16: "sixteen"
  EXPECT_EQ(std::u16string(words + 1, 7), u"sixteen");
  EXPECT_EQ(words[8], 5);  // id 17
  // 16 length words, of which 14 are zero, plus 7 and 5 characters make 28 words or 56 bytes.
  EXPECT_EQ(SizeofResource(nullptr, block), DWORD((16 + 7 + 5) * 2));
}

// Id 1 is in the tables of both the program and the loaded module with different texts, so a
// lookup in the wrong one shows.
TEST_F(UiDialogs, EachModuleFindsItsOwnTables) {
  HMODULE module = LoadLibraryA(ZR_DLGRES_MODULE_PATH);
  ASSERT_NE(module, nullptr) << win32::LastModuleError();
  char buf[32];
  EXPECT_EQ(LoadStringA(module, 1, buf, sizeof buf), 15);
  EXPECT_STREQ(buf, "from the module");
  EXPECT_EQ(LoadStringA(module, 18, buf, sizeof buf), 12);
  EXPECT_EQ(LoadStringA(nullptr, 1, buf, sizeof buf), 3) << "the program keeps its own";
  EXPECT_STREQ(buf, "one");
  // The program has a string 15 and the module does not: a lookup in the module does not fall back
  // to the program. The RCDATA entry 7 shows the same in the other direction.
  EXPECT_EQ(LoadStringA(module, 15, buf, sizeof buf), 0);
  HRSRC data = FindResourceA(module, MAKEINTRESOURCEA(7), RT_RCDATA);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(SizeofResource(module, data), 3u);
  EXPECT_EQ(static_cast<const BYTE*>(LockResource(LoadResource(module, data)))[0], 9);
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(7), RT_RCDATA), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(FindResourceA(module, MAKEINTRESOURCEA(7), RT_RCDATA), nullptr) << "gone with the module";
}

TEST_F(UiDialogs, ResourcesByIdAndNameWithTheirData) {
  HRSRC png = FindResourceA(nullptr, MAKEINTRESOURCEA(600), "png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, png), 5u);
  EXPECT_EQ(static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, png)))[4], 5);
  // A name made of "#" and digits stands for the number, so this finds the same entry as
  // MAKEINTRESOURCEA(600).
  EXPECT_NE(FindResourceA(nullptr, "#600", "PNG"), nullptr);
  // 10 is the number behind RT_RCDATA, given here as a wide resource type.
  HRSRC blob = FindResourceW(nullptr, u"BLOB", MAKEINTRESOURCEW(10));
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(SizeofResource(nullptr, blob), 3u);
  EXPECT_EQ(FindResourceA(nullptr, "nothing", RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(600), RT_RCDATA), nullptr) << "the type counts";
}

TEST_F(UiDialogs, MenuTemplatesBecomeMenus) {
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(400));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  char text[32];
  GetMenuStringA(menu, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&File");
  HMENU file = GetSubMenu(menu, 0);
  ASSERT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 1001u);
  // The separator is looked up by position, since its id is 0.
  EXPECT_TRUE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(GetMenuState(file, 1002, MF_BYCOMMAND) & MF_GRAYED);
  HMENU view = GetSubMenu(menu, 1);
  ASSERT_EQ(GetMenuItemCount(view), 2);
  EXPECT_TRUE(GetMenuState(view, 1101, MF_BYCOMMAND) & MF_CHECKED);
  HMENU zoom = GetSubMenu(view, 1);
  ASSERT_NE(zoom, nullptr);
  EXPECT_EQ(GetMenuItemID(zoom, 0), 1201u);
  // Destroying the top menu destroys its submenus too, so file, view and zoom must not be used
  // after this.
  DestroyMenu(menu);
  // A template without its MF_END marks ends with its items.
  const MENUITEMTEMPLATE open[] = {{MF_POPUP, 0, "A"}, {0, 1, "B"}};
  const MENUTEMPLATE openTemplate{open, 2};
  HMENU cut = LoadMenuIndirectA(&openTemplate);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(cut, 0)), 1);
  DestroyMenu(cut);
}

TEST_F(UiDialogs, AcceleratorsSendCommands) {
  HACCEL keys = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(500));
  ASSERT_NE(keys, nullptr);
  // Loading the same table again gives the same handle, not a second copy.
  EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(500)), keys);
  // Without a destination the call copies nothing and returns the number of entries.
  EXPECT_EQ(CopyAcceleratorTableA(keys, nullptr, 0), 4);
  HWND dlg = form();
  // One key message, the modifier held down during it (0 for none), and the command it is to give.
  struct KeyCase {
    UINT msg;
    WPARAM key;
    UINT modifier;
    int command;  // 0: not translated
  };
  const KeyCase cases[] = {
      {WM_KEYDOWN, 'O', VK_CONTROL, 1001}, {WM_KEYDOWN, 'O', 0, 0},          {WM_KEYDOWN, VK_F5, 0, 1300},
      {WM_KEYDOWN, VK_F5, VK_SHIFT, 0},    {WM_CHAR, '+', 0, 1400},          {WM_KEYDOWN, '+', 0, 0},
      {WM_SYSKEYDOWN, VK_RETURN, VK_MENU, 1500}, {WM_KEYUP, VK_F5, 0, 0},
  };
  for (const KeyCase& c : cases) {
    DialogRun run;
    // The dialog already exists, so each case puts its own record into the user data instead of
    // passing it at creation. It is taken out again at the end of the loop body, where the
    // record's lifetime ends.
    SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&run));
    if (c.modifier) win32::SetKeyDown(c.modifier, true);
    MSG m{dlg, c.msg, c.key, 0, 0, {0, 0}, 0};
    EXPECT_EQ(TranslateAcceleratorA(dlg, keys, &m), c.command ? 1 : 0) << c.key;
    if (c.modifier) win32::SetKeyDown(c.modifier, false);
    EXPECT_EQ(run.commands, c.command ? std::vector<int>{c.command} : std::vector<int>{}) << c.key;
    EXPECT_EQ(run.codes, c.command ? std::vector<int>{1} : std::vector<int>{}) << "HIWORD 1: an accelerator";
    SetWindowLongPtrW(dlg, DWLP_USER, 0);
  }
  ACCEL own[] = {{FVIRTKEY, VK_F1, 9}};
  HACCEL made = CreateAcceleratorTableA(own, 1);
  ACCEL back{};
  EXPECT_EQ(CopyAcceleratorTableA(made, &back, 1), 1);
  EXPECT_EQ(back.cmd, 9);
  EXPECT_TRUE(DestroyAcceleratorTable(made));
  // The first call made the handle invalid, so destroying it again has to fail.
  EXPECT_FALSE(DestroyAcceleratorTable(made));
}

// Shows the File menu three times: with the choice as the return value, with the choice posted to
// the owner, and cancelled with notifications turned off.
TEST_F(UiDialogs, APopupMenuShownWithQtAnswersTheChosenCommand) {
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(400));
  HMENU file = GetSubMenu(menu, 0);
  HWND owner = driver();
  struct MenuCase {
    UINT flags;
    const char* pick;  // null: Escape
    BOOL answer;
    UINT posted;  // WM_COMMAND to the owner
  };
  // With TPM_RETURNCMD the call returns the chosen id and posts nothing. Without it the call
  // returns TRUE and the owner finds a WM_COMMAND in its queue. Escape chooses nothing and gives
  // 0.
  const MenuCase cases[] = {
      {TPM_RETURNCMD | TPM_RIGHTALIGN, "&Open", 1001, 0},
      {TPM_RIGHTALIGN, "&Open", TRUE, 1001},
      {TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTALIGN, nullptr, 0, 0},
  };
  for (const MenuCase& c : cases) {
    g_driverSeen.clear();
    QStringList texts;
    std::vector<bool> enabled;
    int rightEdge = 0;
    g_drive = [&] {
      QMenu* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!m) m = VisibleWidget<QMenu>();
      ASSERT_NE(m, nullptr);
      // QRect::right() is the last column inside the rectangle, left + width - 1, so one is added
      // to get the edge that is compared with the x of 200.
      rightEdge = m->geometry().right() + 1;
      QAction* pick = nullptr;
      for (QAction* a : m->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        enabled.push_back(a->isEnabled());
        if (c.pick && a->text() == QString::fromUtf8(c.pick)) pick = a;
      }
      if (pick) {
        // Making the entry active first is what gives the owner its WM_MENUSELECT; Return then
        // chooses it.
        m->setActiveAction(pick);
        QTest::keyClick(m, Qt::Key_Return);
      } else {
        QTest::keyClick(m, Qt::Key_Escape);
      }
    };
    // Posted before the blocking call, so that the menu's own loop delivers it once the menu is
    // up.
    PostMessageW(owner, WM_USER, 0, 0);
    EXPECT_EQ(TrackPopupMenu(file, c.flags, 200, 100, 0, owner, nullptr), c.answer);
    EXPECT_EQ(texts, (QStringList{"&Open", "-", "E&xit"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(rightEdge, 200) << "TPM_RIGHTALIGN";
    bool notified = !(c.flags & TPM_NONOTIFY);
    bool sawInit = false, sawSelect = false;
    for (const MSG& m : g_driverSeen) {
      if (m.message == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(m.wParam) == file) sawInit = true;
      if (m.message == WM_MENUSELECT && LOWORD(m.wParam) == 1001) sawSelect = true;
    }
    EXPECT_EQ(sawInit, notified);
    EXPECT_EQ(sawSelect, notified && c.pick != nullptr);
    // Cleared before pumping, so that what is found afterwards was still waiting in the queue when
    // the menu call returned.
    g_driverSeen.clear();
    pump();
    UINT posted = 0;
    for (const MSG& m : g_driverSeen)
      if (m.message == WM_COMMAND) posted = LOWORD(m.wParam);
    EXPECT_EQ(posted, c.posted);
  }
  DestroyMenu(menu);
}

// Opens View, then Zoom inside it, and checks that the owner got one WM_INITMENUPOPUP for each
// menu, the outer one first.
TEST_F(UiDialogs, SubMenusAnnounceThemselvesWhenTheyOpen) {
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(400));
  HMENU view = GetSubMenu(menu, 1), zoom = GetSubMenu(view, 1);
  HWND owner = driver();
  g_drive = [&] {
    QMenu* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(m, nullptr);
    // value() gives null for an index that is out of range, so a menu with too few entries fails
    // the check below.
    QAction* toolbar = m->actions().value(0);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(toolbar->isChecked());
    QAction* sub = m->actions().value(1);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->menu(), nullptr);
    m->setActiveAction(sub);
    QTest::keyClick(m, Qt::Key_Right);
    // Once the submenu is open it is the active popup, which is how the inner menu is told from
    // the outer one.
    QMenu* inner = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(inner, m);
    inner->setActiveAction(inner->actions().value(0));
    QTest::keyClick(inner, Qt::Key_Return);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  EXPECT_EQ(TrackPopupMenu(view, TPM_RETURNCMD, 20, 20, 0, owner, nullptr), 1201);
  std::vector<HMENU> opened;
  for (const MSG& m : g_driverSeen)
    if (m.message == WM_INITMENUPOPUP) opened.push_back(reinterpret_cast<HMENU>(m.wParam));
  EXPECT_EQ(opened, (std::vector<HMENU>{view, zoom}));
  DestroyMenu(menu);
}

// What lies under an open menu is the menu, not the window below it (a tooltip that asks which
// window is under the cursor finds none).
TEST_F(UiDialogs, WindowFromPointFindsNoWindowUnderAnOpenMenu) {
  HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(400));
  HMENU file = GetSubMenu(menu, 0);
  HWND owner = driver();
  RECT r;
  ASSERT_TRUE(GetWindowRect(owner, &r));
  // A point well inside the driver window. The menu opens here, so before and after it the same
  // point has to belong to the owner.
  const POINT inside{r.left + 40, r.top + 60};
  ASSERT_EQ(GetAncestor(WindowFromPoint(inside), GA_ROOT), owner);
  // Both start with the opposite of the expected answer, so the test fails if the function in
  // g_drive does not run.
  HWND underMenu = owner, besideMenu = nullptr;
  g_drive = [&] {
    QMenu* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(m, nullptr);
    const QRect g = m->geometry();
    // Both points are looked up while the menu is still open; the Escape that closes it comes
    // last.
    underMenu = WindowFromPoint(POINT{g.center().x(), g.center().y()});
    besideMenu = WindowFromPoint(POINT{r.right - 5, r.bottom - 5});
    QTest::keyClick(m, Qt::Key_Escape);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  TrackPopupMenu(file, TPM_RETURNCMD, inside.x, inside.y, 0, owner, nullptr);
  EXPECT_EQ(underMenu, nullptr);
  EXPECT_EQ(GetAncestor(besideMenu, GA_ROOT), owner) << "beside the menu the window is found";
  EXPECT_EQ(GetAncestor(WindowFromPoint(inside), GA_ROOT), owner) << "the menu closed";
  DestroyMenu(menu);
}

TEST_F(UiDialogs, MessageBoxesShowWithQtAndAnswerTheButtonPressed) {
  HWND owner = driver();
  // One message box: its flags, the icon and default button to expect, what the test does to it,
  // and the answer. The button is given as a function because it cannot be looked up before the
  // box exists.
  struct BoxCase {
    UINT type;
    QMessageBox::Icon icon;
    std::function<QAbstractButton*(QMessageBox*)> expectedDefault;
    std::function<void(QMessageBox*)> act;
    int answer;
  };
  auto standard = [](QMessageBox::StandardButton b) { return [b](QMessageBox* box) -> QAbstractButton* { return box->button(b); }; };
  // Looks a button up by its text, ampersand included, for the Continue button, which the cases do
  // not name by a standard button.
  auto byText = [](const char* t) {
    return [t](QMessageBox* box) -> QAbstractButton* {
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QString::fromUtf8(t)) return b;
      return nullptr;
    };
  };
  auto click = [](QMessageBox::StandardButton b) { return [b](QMessageBox* box) { box->button(b)->click(); }; };
  auto press = [](Qt::Key k) { return [k](QMessageBox* box) { QTest::keyClick(box, k); }; };
  // MB_DEFBUTTON2 and MB_DEFBUTTON3 count the buttons from the left, so No is the second of Yes,
  // No, Cancel. A box with OK alone answers IDOK to Escape, while one with a Cancel button answers
  // IDCANCEL.
  const BoxCase cases[] = {
      {MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION, QMessageBox::Question, standard(QMessageBox::No),
       click(QMessageBox::Yes), IDYES},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, QMessageBox::NoIcon, standard(QMessageBox::No), press(Qt::Key_Return), IDNO},
      {MB_OKCANCEL | MB_ICONHAND, QMessageBox::Critical, standard(QMessageBox::Ok), press(Qt::Key_Escape), IDCANCEL},
      {MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST, QMessageBox::Warning, standard(QMessageBox::Ok),
       press(Qt::Key_Escape), IDOK},
      {MB_ABORTRETRYIGNORE | MB_ICONASTERISK | MB_DEFBUTTON3, QMessageBox::Information,
       standard(QMessageBox::Ignore), click(QMessageBox::Retry), IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, QMessageBox::NoIcon, byText("&Continue"), press(Qt::Key_Return),
       IDCONTINUE},
  };
  for (const BoxCase& c : cases) {
    // Shows after the call that the function reached the box, since its checks prove nothing if
    // they were never run.
    bool checked = false;
    g_drive = [&] {
      QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) box = VisibleWidget<QMessageBox>();
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->text(), QStringLiteral("Save the changes?"));
      EXPECT_EQ(box->textFormat(), Qt::PlainText) << "a text with '<' is not markup";
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Converter"));
      EXPECT_EQ(box->icon(), c.icon);
      EXPECT_EQ(box->defaultButton(), c.expectedDefault(box));
      EXPECT_EQ(bool(box->windowFlags() & Qt::WindowStaysOnTopHint), bool(c.type & MB_TOPMOST));
      EXPECT_FALSE(box->windowFlags() & Qt::WindowMaximizeButtonHint) << "never maximised";
      EXPECT_EQ(box->minimumSize(), box->maximumSize()) << "never resized";
      EXPECT_EQ(box->size(), box->minimumSize());
      EXPECT_FALSE(IsWindowEnabled(owner)) << "the owner waits";
      checked = true;
      c.act(box);
    };
    PostMessageW(owner, WM_USER, 0, 0);
    EXPECT_EQ(MessageBoxA(owner, "Save the changes?", "Converter", c.type), c.answer) << c.type;
    EXPECT_TRUE(checked);
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
}

// Answers in the ways a dialog procedure can: through DWLP_MSGRESULT with TRUE, with a direct
// value for a colour message, with TRUE and no result set, and with FALSE for default handling.
INT_PTR CALLBACK answeringProc(HWND dlg, UINT m, WPARAM, LPARAM) {
  switch (m) {
    case WM_NOTIFY:
      SetWindowLongPtrW(dlg, DWLP_MSGRESULT, 42);
      return TRUE;
    case WM_CTLCOLORSTATIC:
      return 77;  // returned as it is
    case WM_USER + 9:
      return TRUE;  // handled: the result is DWLP_MSGRESULT, reset to 0
    default:
      return FALSE;
  }
}

INT_PTR CALLBACK replacedProc(HWND, UINT m, WPARAM, LPARAM) { return m == WM_USER + 9 ? 5 : FALSE; }

TEST_F(UiDialogs, TheDialogProcedureAnswersThroughItsWindowData) {
  HWND dlg = CreateDialogIndirectParamW(nullptr, &kHost, nullptr, answeringProc, 0);
  ASSERT_NE(dlg, nullptr);
  made.push_back(dlg);
  NMHDR hdr{GetDlgItem(dlg, IDOK), IDOK, 0};
  EXPECT_EQ(SendMessageW(dlg, WM_NOTIFY, IDOK, reinterpret_cast<LPARAM>(&hdr)), 42);
  EXPECT_EQ(SendMessageW(dlg, WM_CTLCOLORSTATIC, 0, 0), 77);
  // The 42 that WM_NOTIFY left behind must not leak into this answer.
  EXPECT_EQ(SendMessageW(dlg, WM_USER + 9, 0, 0), 0);
  SetWindowLongPtrW(dlg, DWLP_USER, 1234);
  EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_USER), 1234);
  EXPECT_EQ(GetWindowLongPtrW(dlg, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(answeringProc));
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(replacedProc));
  EXPECT_EQ(SendMessageW(dlg, WM_USER + 9, 0, 0), 0) << "TRUE-like 5 still answers DWLP_MSGRESULT";
  EXPECT_EQ(SendMessageW(dlg, WM_NOTIFY, IDOK, reinterpret_cast<LPARAM>(&hdr)), 0) << "the new procedure runs";
  // WM_CLOSE asks for IDCANCEL.
  DialogRun run;
  // formProc is put in place of the test procedure, together with a record, so that the command
  // caused by WM_CLOSE can be seen.
  SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(formProc));
  SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&run));
  SendMessageW(dlg, WM_CLOSE, 0, 0);
  // Delivers the command in case it was posted and not sent directly.
  pump();
  EXPECT_EQ(run.commands, std::vector<int>{IDCANCEL});
}

// The same keyboard rules with the standard controls.
const DLGITEMTEMPLATE kRealItems[] = {
    {.style = WS_VISIBLE | SS_LEFT, .x = 7, .y = 9, .cx = 40, .cy = 8, .id = 10, .windowClass = "Static",
     .title = "&Count:"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, .x = 50, .y = 7, .cx = 60, .cy = 12, .id = 11,
     .windowClass = "Edit", .title = "5"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, .x = 7, .y = 24, .cx = 50, .cy = 10, .id = 12,
     .windowClass = "Button", .title = "&Low"},
    {.style = WS_VISIBLE | BS_AUTORADIOBUTTON, .x = 7, .y = 36, .cx = 50, .cy = 10, .id = 13, .windowClass = "Button",
     .title = "&High"},
    {.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, .x = 60, .y = 50, .cx = 50, .cy = 14, .id = IDOK,
     .windowClass = "Button", .title = "OK"},
    {.style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 114, .y = 50, .cx = 50, .cy = 14, .id = IDCANCEL,
     .windowClass = "Button", .title = "Cancel"},
};
// DS_SHELLFONT contains the DS_SETFONT bit, so the point size and the face apply here too.
const DLGTEMPLATE kReal = {.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SHELLFONT | DS_CENTER,
                           .cdit = std::size(kRealItems),
                           .cx = 170,
                           .cy = 70,
                           .title = "Standard controls",
                           .pointsize = 8,
                           .typeface = "MS Shell Dlg",
                           .items = kRealItems};

// The ids are those of kRealItems: 10 is the label, 11 the edit and 12 and 13 the radio buttons.
// The form is modeless and the keys go in through key().
TEST_F(UiDialogs, StandardControlsFollowTheDialogKeys) {
  HWND dlg = CreateDialogIndirectParamW(nullptr, &kReal, nullptr, formProc, 0);
  ASSERT_NE(dlg, nullptr);
  made.push_back(dlg);
  EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID)) << "the BS_DEFPUSHBUTTON";
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11));
  BOOL ok = FALSE;
  EXPECT_EQ(GetDlgItemInt(dlg, 11, &ok, TRUE), 5u);
  EXPECT_TRUE(ok);
  SetDlgItemInt(dlg, 11, UINT(-12), TRUE);
  EXPECT_EQ(int(GetDlgItemInt(dlg, 11, &ok, TRUE)), -12);
  CheckRadioButton(dlg, 12, 13, 12);  // the checked radio button is its group's tab stop
  key(dlg, WM_KEYDOWN, VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 12));
  key(dlg, WM_KEYDOWN, VK_DOWN);
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 13));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 13), UINT(BST_CHECKED)) << "an arrow key checks the radio button it reaches";
  CheckRadioButton(dlg, 12, 13, 12);
  EXPECT_EQ(IsDlgButtonChecked(dlg, 12), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg, 13), UINT(BST_UNCHECKED));
  key(dlg, WM_SYSCHAR, 'c');
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 11)) << "the label's mnemonic";
  // The mnemonic of a radio button does more than move the focus: it checks the button.
  key(dlg, WM_SYSCHAR, 'h');
  EXPECT_EQ(IsDlgButtonChecked(dlg, 13), UINT(BST_CHECKED));
  // Moving the default to Cancel restyles both buttons.
  SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0);
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(GetDlgItem(dlg, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  // The focused push button looks like the default one while it has the focus.
  auto kind = [&](int id) { return GetWindowLongW(GetDlgItem(dlg, id), GWL_STYLE) & BS_TYPEMASK; };
  // Cancel is the default at this point. Focusing OK gives it the default look, and moving on to
  // the edit control hands the look back to Cancel, so Return there has to give IDCANCEL.
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDOK)), TRUE);
  EXPECT_EQ(kind(IDOK), BS_DEFPUSHBUTTON);
  EXPECT_EQ(kind(IDCANCEL), BS_PUSHBUTTON);
  DialogRun run;
  SetWindowLongPtrW(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&run));
  SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, 11)), TRUE);
  EXPECT_EQ(kind(IDOK), BS_PUSHBUTTON);
  EXPECT_EQ(kind(IDCANCEL), BS_DEFPUSHBUTTON);
  key(dlg, WM_KEYDOWN, VK_RETURN);
  EXPECT_EQ(run.commands, std::vector<int>{IDCANCEL});
}

// ---- file dialogs ----

// Records the item dialog's events; its answers are set by the test.
class EventRecorder final : public IFileDialogEvents {
 public:
  // The events in order, with repeats directly after each other kept once.
  std::vector<std::string> seen;
  std::vector<HRESULT> fileOkAnswers;  // in turn; S_OK once they are used up
  FDE_OVERWRITE_RESPONSE overwrite = FDEOR_DEFAULT;
  // Optional; run after the type change has been noted, with the dialog as its argument.
  std::function<void(IFileDialog*)> onTypeChange;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IFileDialogEvents) {
      *ppv = static_cast<IFileDialogEvents*>(this);
      // A pointer handed out counts as a reference, which the receiver gives back with Release.
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Only counts: the recorder is a local variable of the test, so it must not delete itself when
  // the count falls.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnFileOk(IFileDialog*) override {
    Note("FileOk");
    if (fileOkAnswers.empty()) return S_OK;
    HRESULT hr = fileOkAnswers.front();
    fileOkAnswers.erase(fileOkAnswers.begin());
    return hr;
  }
  STDMETHODIMP OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
  STDMETHODIMP OnFolderChange(IFileDialog*) override {
    Note("FolderChange");
    return S_OK;
  }
  STDMETHODIMP OnSelectionChange(IFileDialog*) override {
    Note("SelectionChange");
    return S_OK;
  }
  STDMETHODIMP OnShareViolation(IFileDialog*, IShellItem*, FDE_SHAREVIOLATION_RESPONSE*) override { return S_OK; }
  STDMETHODIMP OnTypeChange(IFileDialog* d) override {
    // The dialog counts file types from one, so "TypeChange 1" is the first filter.
    UINT index = 0;
    d->GetFileTypeIndex(&index);
    Note("TypeChange " + std::to_string(index));
    if (onTypeChange) onTypeChange(d);
    return S_OK;
  }
  STDMETHODIMP OnOverwrite(IFileDialog*, IShellItem* item, FDE_OVERWRITE_RESPONSE* r) override {
    LPWSTR name = nullptr;
    item->GetDisplayName(SIGDN_NORMALDISPLAY, &name);
    Note("Overwrite " + QString::fromUtf16(name).toStdString());
    // The name was allocated for the caller, who frees it once the text is copied into the log.
    CoTaskMemFree(name);
    *r = overwrite;
    return S_OK;
  }
  // Starts at one for the test's own reference, so a value of 1 after Unadvise shows that the
  // dialog holds none.
  ULONG refs = 1;

 private:
  void Note(const std::string& e) {
    if (seen.empty() || seen.back() != e) seen.push_back(e);  // typing gives one change per key
  }
};

QFileDialog* ShownFileDialog() {
  auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
  return d ? d : VisibleWidget<QFileDialog>();
}

// The dialog's OK (accept is a protected slot).
void Accept(QFileDialog* d) { QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection); }

// Clears the name box and types into it key by key, so the dialog sees the changes a user would
// cause. The box is found by its object name, as is the type list elsewhere.
void TypeName(QFileDialog* d, const char* text) {
  QLineEdit* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->clear();
  QTest::keyClicks(edit, QString::fromUtf8(text));
}

// Gives each test a temporary folder with three small files and a folder "sub". The dialog tests
// rely on exactly these: c.txt exists, while a.txt, new.txt and d.mp4 do not.
class UiFileDialogs : public UiDialogs {
 protected:
  void SetUp() override {
    UiDialogs::SetUp();
    for (const char* name : {"a.mp4", "b.mp4", "c.txt"}) std::ofstream(dir.file(name)) << name;
    QDir().mkpath(QString::fromStdString(dir.file("sub")));
  }
  // The returned item carries a reference that the caller has to release.
  IShellItem* Folder(const std::string& path) {
    IShellItem* item = nullptr;
    EXPECT_EQ(SHCreateItemFromParsingName(QString::fromStdString(path).toStdU16String().c_str(), nullptr,
                                          IID_PPV_ARGS(&item)),
              S_OK);
    return item;
  }
  zrtest::TempDir dir;
};

TEST_F(UiFileDialogs, OpenDialogEventsInOrderAndAMultipleSelection) {
  IFileOpenDialog* d = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&d)), S_OK);
  const COMDLG_FILTERSPEC types[] = {{u"Video", u"*.mp4;*.avi"}, {u"Text", u"*.txt"}};
  ASSERT_EQ(d->SetFileTypes(2, types), S_OK);
  d->SetFileTypeIndex(1);
  FILEOPENDIALOGOPTIONS options = 0;
  d->GetOptions(&options);
  // The flag is added to the options read just before, so the dialog's defaults stay in force.
  d->SetOptions(options | FOS_ALLOWMULTISELECT);
  IShellItem* folder = Folder(dir.path());
  d->SetFolder(folder);
  folder->Release();
  d->SetTitle(u"Insert File(s)");
  d->SetOkButtonLabel(u"Insert");
  EventRecorder events;
  events.fileOkAnswers = {S_FALSE};  // the first OK is refused: the dialog stays
  DWORD cookie = 0;
  ASSERT_EQ(d->Advise(&events, &cookie), S_OK);
  HWND owner = driver();
  bool stayed = false;
  g_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->windowTitle(), QStringLiteral("Insert File(s)"));
    EXPECT_EQ(q->labelText(QFileDialog::Accept), QStringLiteral("Insert"));
    // The semicolons between Win32 patterns become the spaces that Qt filters use, and the
    // patterns are added to the description.
    EXPECT_EQ(q->nameFilters(), (QStringList{"Video (*.mp4 *.avi)", "Text (*.txt)"}));
    EXPECT_EQ(q->directory().absolutePath(), QString::fromStdString(dir.path()));
    EXPECT_EQ(q->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_FALSE(IsWindowEnabled(owner));
    QComboBox* typesBox = q->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(typesBox, nullptr);
    // Going to the second type and back gives the events "TypeChange 2" and "TypeChange 1". The
    // first "TypeChange 1" in the expected list comes from opening the dialog.
    typesBox->setCurrentIndex(1);
    typesBox->setCurrentIndex(0);
    // Several names are typed in quotes, separated by blanks.
    TypeName(q, "\"a.mp4\" \"b.mp4\"");
    // This acceptance meets the prepared S_FALSE. The second one finds the list of answers used
    // up, gets S_OK and closes the dialog. The recorder notes the two as one "FileOk" because
    // nothing comes between them.
    Accept(q);
    stayed = q->isVisible();
    Accept(q);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  EXPECT_EQ(d->Show(owner), S_OK);
  EXPECT_TRUE(stayed) << "OnFileOk answering S_FALSE keeps the dialog";
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(events.seen, (std::vector<std::string>{"FolderChange", "TypeChange 1", "TypeChange 2", "TypeChange 1",
                                                   "SelectionChange", "FileOk"}));
  IShellItemArray* results = nullptr;
  ASSERT_EQ(d->GetResults(&results), S_OK);
  DWORD count = 0;
  results->GetCount(&count);
  ASSERT_EQ(count, 2u);
  std::vector<std::string> paths;
  for (DWORD i = 0; i < count; ++i) {
    IShellItem* item = nullptr;
    results->GetItemAt(i, &item);
    LPWSTR path = nullptr;
    item->GetDisplayName(SIGDN_FILESYSPATH, &path);
    paths.push_back(QString::fromUtf16(path).toStdString());
    CoTaskMemFree(path);
    item->Release();
  }
  results->Release();
  EXPECT_EQ(paths, (std::vector<std::string>{dir.file("a.mp4"), dir.file("b.mp4")}));
  UINT index = 0;
  d->GetFileTypeIndex(&index);
  EXPECT_EQ(index, 1u);
  // The recorder is a local variable, so the dialog has to let go of it before the test ends.
  EXPECT_EQ(d->Unadvise(cookie), S_OK);
  EXPECT_EQ(events.refs, 1u) << "the dialog let go of the sink";
  d->Release();
}

TEST_F(UiFileDialogs, SaveDialogKeepsTheNameInStepAndAsksBeforeReplacing) {
  // What is typed, how the event sink answers an overwrite, the button for the question box, and
  // the result of Show with the file expected from it (null for none).
  struct SaveCase {
    const char* typed;
    FDE_OVERWRITE_RESPONSE overwrite;
    int boxAnswer;  // 0: no box expected
    HRESULT shown;
    const char* result;
  };
  const SaveCase cases[] = {
      {"new", FDEOR_DEFAULT, 0, S_OK, "new.txt"},             // the type change put ".txt" on the name
      {"a.mp4", FDEOR_DEFAULT, 0, S_OK, "a.txt"},             // nothing there: the renamed file is new
      {"c", FDEOR_DEFAULT, IDYES, S_OK, "c.txt"},             // c.txt exists: the user agrees
      {"c", FDEOR_ACCEPT, 0, S_OK, "c.txt"},                  // the sink agrees: no question
      {"c", FDEOR_REFUSE, 0, HRESULT_FROM_WIN32(ERROR_CANCELLED), nullptr},
  };
  HWND owner = driver();
  for (const SaveCase& c : cases) {
    IFileSaveDialog* d = nullptr;
    ASSERT_EQ(zr::ui::CreateFileDialog(CLSID_FileSaveDialog, IID_PPV_ARGS(&d)), S_OK);
    const COMDLG_FILTERSPEC types[] = {{u"Video", u"*.mp4"}, {u"Text", u"*.txt"}};
    d->SetFileTypes(2, types);
    IShellItem* folder = Folder(dir.path());
    d->SetFolder(folder);
    folder->Release();
    EventRecorder events;
    events.overwrite = c.overwrite;
    // As the converter's save dialog does: the typed name takes the extension of the new type.
    events.onTypeChange = [](IFileDialog* fd) {
      UINT index = 0;
      fd->GetFileTypeIndex(&index);
      LPWSTR name = nullptr;
      fd->GetFileName(&name);
      QString n = QString::fromUtf16(name);
      CoTaskMemFree(name);
      // The type change reported with the first type, or with an empty name box, leaves the name
      // alone.
      if (n.isEmpty() || index != 2) return;
      int dot = int(n.lastIndexOf(QLatin1Char('.')));
      // Cuts at the last dot, so "a.mp4" becomes "a.txt" and "new" becomes "new.txt". A dot in
      // first place does not count as the start of an extension.
      fd->SetFileName(((dot > 0 ? n.left(dot) : n) + QStringLiteral(".txt")).toStdU16String().c_str());
    };
    DWORD cookie = 0;
    d->Advise(&events, &cookie);
    bool boxSeen = false;
    QString nameAfterType;
    g_drive = [&] {
      QFileDialog* q = ShownFileDialog();
      ASSERT_NE(q, nullptr);
      EXPECT_EQ(q->acceptMode(), QFileDialog::AcceptSave);
      TypeName(q, c.typed);
      // Qt counts from zero, so entry 1 is file type 2. The switch has to come after the typing,
      // because the event handler renames what is in the box at that moment.
      q->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->setCurrentIndex(1);
      nameAfterType = q->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      if (c.boxAnswer) {
        // The question box runs its own loop inside Accept, so its function is stored and WM_USER
        // posted beforehand. Storing it while the outer function is running works because
        // driverProc has already moved that one out of g_drive.
        g_drive = [&] {
          QMessageBox* box = VisibleWidget<QMessageBox>();
          ASSERT_NE(box, nullptr);
          boxSeen = true;
          box->button(c.boxAnswer == IDYES ? QMessageBox::Yes : QMessageBox::No)->click();
        };
        PostMessageW(owner, WM_USER, 0, 0);
      }
      Accept(q);
      // After a refused overwrite the dialog stays open; rejecting it lets Show return with
      // ERROR_CANCELLED.
      if (q->isVisible()) q->reject();
    };
    PostMessageW(owner, WM_USER, 0, 0);
    EXPECT_EQ(d->Show(owner), c.shown) << c.typed;
    std::string expectedName = QString::fromUtf8(c.typed).section(QLatin1Char('.'), 0, 0).toStdString() + ".txt";
    EXPECT_EQ(nameAfterType.toStdString(), expectedName);
    bool exists = QFileInfo::exists(QString::fromStdString(dir.file(expectedName)));
    // The user is asked just when the file exists and the sink leaves the decision open.
    EXPECT_EQ(boxSeen, exists && c.overwrite == FDEOR_DEFAULT) << c.typed;
    if (exists) {
      // The overwrite question comes before OnFileOk. So it is the entry before a final "FileOk",
      // or the last entry itself when the overwrite was refused.
      EXPECT_EQ(events.seen.back() == "FileOk" ? events.seen[events.seen.size() - 2] : events.seen.back(),
                "Overwrite " + expectedName);
    }
    IShellItem* result = nullptr;
    if (c.result) {
      ASSERT_EQ(d->GetResult(&result), S_OK);
      LPWSTR path = nullptr;
      result->GetDisplayName(SIGDN_FILESYSPATH, &path);
      EXPECT_EQ(QString::fromUtf16(path).toStdString(), dir.file(c.result));
      CoTaskMemFree(path);
      result->Release();
    } else {
      EXPECT_EQ(d->GetResult(&result), E_UNEXPECTED);
    }
    d->Unadvise(cookie);
    d->Release();
  }
}

TEST_F(UiFileDialogs, CloseFromAnEventEndsShowWithItsResult) {
  IFileOpenDialog* d = nullptr;
  ASSERT_EQ(zr::ui::CreateFileDialog(CLSID_FileOpenDialog, IID_PPV_ARGS(&d)), S_OK);
  EventRecorder events;
  // The type change is reported while the dialog opens, so Close is called from inside Show and
  // nothing has to be posted to end it.
  events.onTypeChange = [](IFileDialog* fd) { fd->Close(E_ABORT); };
  DWORD cookie = 0;
  d->Advise(&events, &cookie);
  EXPECT_EQ(d->Show(nullptr), E_ABORT);
  d->Unadvise(cookie);
  d->Release();
  IShellItem* none = nullptr;
  // A path that does not exist gives an error and leaves the out pointer null, so there is nothing
  // to release.
  EXPECT_EQ(SHCreateItemFromParsingName(u"/no/such/file", nullptr, IID_PPV_ARGS(&none)),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(none, nullptr);
}

TEST_F(UiFileDialogs, OpenFileNameFillsTheBufferAsTheSystemDoes) {
  HWND owner = driver();
  // Pairs of description and pattern, each ended by a zero. The literal's own terminator supplies
  // the second zero that ends the list.
  const char filter[] = "Video\0*.mp4;*.avi\0Text\0*.txt\0";
  char buffer[512] = {};
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 2;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  std::string folder = dir.path();
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  g_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->selectedNameFilter(), QStringLiteral("Text (*.txt)"));
    q->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->setCurrentIndex(0);
    TypeName(q, "\"a.mp4\" \"b.mp4\"");
    Accept(q);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  // With several files the buffer holds the folder and then the names, each ended by a zero, with
  // one more zero at the end. The length 14 is given because the text contains zeros: 6 for each
  // name with its leading zero and 2 at the end.
  std::string expected = folder + std::string("\0a.mp4\0b.mp4\0\0", 14);
  EXPECT_EQ(std::string(buffer, expected.size()), expected);
  // The offset points at the first name, just past the folder and its zero.
  EXPECT_EQ(ofn.nFileOffset, folder.size() + 1);
  EXPECT_EQ(ofn.nFilterIndex, 1u);

  // One file, wide: the path, the offsets of its name and extension, its title.
  WCHAR wide[512] = u"d";
  WCHAR title[64];
  OPENFILENAMEW w = {};
  w.lStructSize = sizeof w;
  w.lpstrFile = wide;
  w.nMaxFile = 512;
  w.lpstrFileTitle = title;
  w.nMaxFileTitle = 64;
  std::u16string wfolder = QString::fromStdString(folder).toStdU16String();
  w.lpstrInitialDir = wfolder.c_str();
  w.lpstrDefExt = u"mp4";
  w.Flags = OFN_OVERWRITEPROMPT;
  g_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(), QStringLiteral("d"));
    Accept(q);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  ASSERT_TRUE(GetSaveFileNameW(&w));
  std::u16string path = QString::fromStdString(dir.file("d.mp4")).toStdU16String();
  EXPECT_EQ(std::u16string(wide), path) << "the default extension was added";
  // "d.mp4" is the last 5 characters of the path and its extension, without the dot, the last 3.
  EXPECT_EQ(w.nFileOffset, path.size() - 5);
  EXPECT_EQ(w.nFileExtension, path.size() - 3);
  EXPECT_EQ(std::u16string(title), u"d.mp4");

  // Too small a buffer: the size needed in its first two bytes.
  char small[8] = {};
  ofn.lpstrFile = small;
  ofn.nMaxFile = sizeof small;
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
  g_drive = [&] {
    TypeName(ShownFileDialog(), "c.txt");
    Accept(ShownFileDialog());
  };
  PostMessageW(owner, WM_USER, 0, 0);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
  // The low byte comes first. The needed size is the length of the path plus 2, so a path of 40
  // characters would give the bytes 42 and 0.
  EXPECT_EQ(size_t(BYTE(small[0]) | BYTE(small[1]) << 8), dir.file("c.txt").size() + 2);
  // Cancelled: FALSE without an error.
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  g_drive = [&] { ShownFileDialog()->reject(); };
  PostMessageW(owner, WM_USER, 0, 0);
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  // The error left by the failed call before has to be cleared, since a zero is how a caller tells
  // a cancelled dialog from a failed one.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// The name box's completion list comes up once the folder typed is read, however late: a dialog
// that has finished leaves its name box without completion, so that no list comes up over the
// window beneath and takes its next click or key.
TEST_F(UiFileDialogs, AFinishedDialogsNameBoxCompletesNoMore) {
  HWND owner = driver();
  char buffer[512] = {};
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = sizeof buffer;
  std::string folder = dir.path();
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST;
  // Both start with the opposite of what is expected, so a function or a signal that does not run
  // makes the test fail.
  bool completing = false, completed = true;
  g_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    QLineEdit* edit = q->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    completing = edit->completer() != nullptr;
    // Looks at the name box at the moment the dialog reports that it is finished, while the box
    // still exists.
    QObject::connect(q, &QDialog::finished, q, [&completed, edit] { completed = edit->completer() != nullptr; });
    TypeName(q, "a.mp4");
    Accept(q);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  ASSERT_TRUE(GetOpenFileNameA(&ofn));
  EXPECT_EQ(std::string(buffer), dir.file("a.mp4"));
  EXPECT_TRUE(completing) << "the name box completes while the dialog is up";
  EXPECT_FALSE(completed);
}

// Where the browser is to start, and the messages its callback received. It reaches the callback
// through the lParam of BROWSEINFOA.
struct BrowseLog {
  std::vector<std::string> seen;
  std::string start;
};

int CALLBACK browseCallback(HWND hwnd, UINT msg, LPARAM l, LPARAM data) {
  auto* log = reinterpret_cast<BrowseLog*>(data);
  if (msg == BFFM_INITIALIZED) {
    log->seen.push_back("initialized");
    // TRUE in wParam means that lParam is a path and not an item list. Sending this during
    // initialization is what makes the browser open at the wanted place.
    SendMessageW(hwnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(log->start.c_str()));
  } else if (msg == BFFM_SELCHANGED) {
    char path[MAX_PATH];
    SHGetPathFromIDListA(reinterpret_cast<PCIDLIST_ABSOLUTE>(l), path);
    log->seen.push_back(std::string("selchanged ") + path);
  }
  return 0;
}

TEST_F(UiFileDialogs, TheFolderBrowserStartsWhereItsCallbackSays) {
  HWND owner = driver();
  BrowseLog log;
  log.start = dir.file("sub");
  char name[MAX_PATH] = {};
  BROWSEINFOA bi = {};
  bi.hwndOwner = owner;
  bi.pszDisplayName = name;
  bi.lpszTitle = "Output folder";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  bi.lpfn = browseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  g_drive = [&] {
    QFileDialog* q = ShownFileDialog();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(q->directory().absolutePath(), QString::fromStdString(log.start));
    Accept(q);
  };
  PostMessageW(owner, WM_USER, 0, 0);
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&bi);
  ASSERT_NE(pidl, nullptr);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
  EXPECT_EQ(std::string(path), log.start);
  // The display name is the last part of the path, without its folder.
  EXPECT_STREQ(name, "sub");
  // Further selection messages may come in between, so just the first and the last entries are
  // checked.
  ASSERT_GE(log.seen.size(), 2u);
  EXPECT_EQ(log.seen[0], "initialized");
  EXPECT_EQ(log.seen.back(), "selchanged " + log.start);
  // The returned list belongs to the caller, who frees it.
  CoTaskMemFree(pidl);
  // Cancelled: no list.
  g_drive = [&] { ShownFileDialog()->reject(); };
  PostMessageW(owner, WM_USER, 0, 0);
  bi.lpfn = nullptr;
  EXPECT_EQ(SHBrowseForFolderA(&bi), nullptr);
}

// With BIF_BROWSEINCLUDEFILES the browser shows files: a file or a folder may be chosen, and a
// file to start at is selected in its folder.
TEST_F(UiFileDialogs, TheFolderBrowserWithFilesChoosesAFileOrAFolder) {
  HWND owner = driver();
  BrowseLog log;
  log.start = dir.file("b.mp4");
  char name[MAX_PATH] = {};
  BROWSEINFOA bi = {};
  bi.hwndOwner = owner;
  bi.pszDisplayName = name;
  bi.lpszTitle = "Disc";
  bi.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_BROWSEINCLUDEFILES;
  bi.lpfn = browseCallback;
  bi.lParam = reinterpret_cast<LPARAM>(&log);
  // What is typed into the name box and the full path that is to come back.
  struct Case {
    const char* typed;  // nullptr: the selection the callback made
    std::string chosen;
  };
  const Case cases[] = {{nullptr, dir.file("b.mp4")}, {"c.txt", dir.file("c.txt")}, {"sub", dir.file("sub")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "(selected)");
    g_drive = [&] {
      QFileDialog* q = ShownFileDialog();
      ASSERT_NE(q, nullptr);
      // A start path that names a file opens the folder holding it. The file itself is then the
      // selection, which the case without typing accepts as it is.
      EXPECT_EQ(q->directory().absolutePath(), QString::fromStdString(dir.path()));
      if (c.typed) TypeName(q, c.typed);
      else EXPECT_EQ(q->selectedFiles(), QStringList{QString::fromStdString(log.start)});
      Accept(q);
    };
    PostMessageW(owner, WM_USER, 0, 0);
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderA(&bi);
    ASSERT_NE(pidl, nullptr);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(pidl, path));
    EXPECT_EQ(std::string(path), c.chosen);
    // Here too the display name is the bare name, for a file as well as for a folder.
    EXPECT_EQ(std::string(name), QFileInfo(QString::fromStdString(c.chosen)).fileName().toStdString());
    CoTaskMemFree(pidl);
  }
}

}  // namespace
