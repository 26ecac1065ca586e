// Resources as C++ tables: each module (shared object or program) declares the resources it owns
// in tables compiled into it, and the resource API finds them through the module's handle.
//
// How a module declares its resources (in one .cpp file of that module):
//
//   static const DLGITEMTEMPLATE kAboutItems[] = {
//       {.style = SS_LEFT, .x = 7, .y = 7, .cx = 120, .cy = 8, .id = IDC_STATIC,
//        .windowClass = "Static", .title = "Version 1.0"},
//       {.style = BS_DEFPUSHBUTTON | WS_TABSTOP, .x = 70, .y = 24, .cx = 50, .cy = 14, .id = IDOK,
//        .windowClass = "Button", .title = "OK"}};
//   static const DLGTEMPLATE kAbout = {.style = DS_MODALFRAME | DS_SETFONT | WS_CAPTION, .cdit = 2,
//       .cx = 130, .cy = 44, .title = "About", .pointsize = 8, .typeface = "MS Shell Dlg",
//       .items = kAboutItems};
//   static const win32::ResourceItem kResources[] = {
//       win32::DialogResource(IDD_ABOUT, kAbout),
//       win32::MenuResource(IDR_MAIN, kMainMenu),
//       win32::AcceleratorResource(IDR_MAIN, kMainKeys),
//       {"PNG", MAKEINTRESOURCEA(IDB_LOGO), kLogoPng, sizeof kLogoPng}};
//   static const win32::StringItem kStrings[] = {{IDS_TITLE, "Converter"}};
//   ZR_DECLARE_RESOURCES(kResources, kStrings);
//
// The registration object made by ZR_DECLARE_RESOURCES belongs to the module it is compiled
// into: FindResource and the Load functions find the tables with that module's handle
// (GetModuleHandle of its file, the instance given to DllMain, or NULL for the program). Texts
// are UTF-8. Names that are strings compare without regard to case; "#123" is the id 123.
#pragma once

#include <cstddef>

#include "win32/types.h"
#include "win32/window.h"

#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCEW(i) ((LPWSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

// ---- dialog templates ----
// The table form of a dialog template: the fields of the binary DLGTEMPLATEEX and
// DLGITEMTEMPLATEEX, with the variable-length parts as pointers. Coordinates are dialog units.
// windowClass: a class name, or MAKEINTRESOURCEA(0x0080...0x0085) for "Button", "Edit",
// "Static", "ListBox", "ScrollBar", "ComboBox". title: UTF-8 text (null: none), or
// MAKEINTRESOURCEA(id) for a static control's icon or bitmap (the control is made without text;
// the window layer's dialog manager loads the picture of an SS_ICON or SS_BITMAP static from the
// dialog's module and frees it with the dialog).
typedef struct DLGITEMTEMPLATE {
  DWORD style = 0;
  DWORD dwExtendedStyle = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  WORD id = 0;
  LPCSTR windowClass = nullptr;
  LPCSTR title = nullptr;
  DWORD helpID = 0;
  const void* creationData = nullptr;  // passed as the control's WM_CREATE parameter
} DLGITEMTEMPLATE, *PDLGITEMTEMPLATE, *LPDLGITEMTEMPLATE;

// style: the window styles and DS_ styles. menu: a menu resource of the dialog's module (kept
// for the template's readers; dialogs here show no menu bar). windowClass: null for the dialog class. The font (pointsize, weight, italic, typeface)
// is read with DS_SETFONT or DS_SHELLFONT. items: cdit entries.
typedef struct DLGTEMPLATE {
  DWORD style = 0;
  DWORD dwExtendedStyle = 0;
  WORD cdit = 0;
  short x = 0;
  short y = 0;
  short cx = 0;
  short cy = 0;
  LPCSTR menu = nullptr;
  LPCSTR windowClass = nullptr;
  LPCSTR title = nullptr;
  WORD pointsize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 0;
  LPCSTR typeface = nullptr;
  const DLGITEMTEMPLATE* items = nullptr;
  DWORD helpID = 0;
} DLGTEMPLATE, *LPDLGTEMPLATEA, *LPDLGTEMPLATEW, *LPDLGTEMPLATE;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEA;
typedef const DLGTEMPLATE* LPCDLGTEMPLATEW;
typedef const DLGTEMPLATE* LPCDLGTEMPLATE;
typedef DLGTEMPLATE DLGTEMPLATEEX;
typedef DLGITEMTEMPLATE DLGITEMTEMPLATEEX;

// ---- menu templates ----
// Items in order; MF_POPUP opens a sub-menu made of the items that follow, up to and including
// the one marked MF_END; MF_END also marks the last item of the top level. Other options:
// MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_MENUBARBREAK, MF_MENUBREAK, MF_HELP.
typedef struct MENUITEMTEMPLATE {
  WORD mtOption;
  WORD mtID;
  LPCSTR mtString;
} MENUITEMTEMPLATE, *PMENUITEMTEMPLATE;
typedef struct MENUTEMPLATE {
  const MENUITEMTEMPLATE* items;
  UINT count;
} MENUTEMPLATE, MENUTEMPLATEA, MENUTEMPLATEW, *LPMENUTEMPLATEA, *LPMENUTEMPLATEW, *LPMENUTEMPLATE;

// ---- accelerators ----
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

typedef struct tagACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
} ACCEL, *LPACCEL;

// ---- finding and loading ----
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// The data stay where the module keeps them: LoadResource answers a handle that LockResource
// turns into the pointer; nothing needs freeing.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);

// String tables are kept as the system keeps them: blocks of 16 counted UTF-16 strings, block n
// (RT_STRING, MAKEINTRESOURCE(n)) holding the ids (n - 1) * 16 ... n * 16 - 1. The count of
// characters copied (without the terminator), 0 when there is no such string. LoadStringW with
// cchBufferMax 0 stores a read-only pointer to the string (not terminated) in *lpBuffer.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// A new menu from a template (DestroyMenu frees it).
HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName);
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
HMENU LoadMenuIndirectA(const MENUTEMPLATEA* lpMenuTemplate);
HMENU LoadMenuIndirectW(const MENUTEMPLATEW* lpMenuTemplate);

// The same table for the same resource each time; it lives with the module's resources.
HACCEL LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName);
HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName);
HACCEL CreateAcceleratorTableA(LPACCEL paccel, int cAccel);
HACCEL CreateAcceleratorTableW(LPACCEL paccel, int cAccel);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
int CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
int CopyAcceleratorTableW(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries);
// A key message (WM_KEYDOWN, WM_SYSKEYDOWN: FVIRTKEY entries with the shift, control and alt
// state; WM_CHAR, WM_SYSCHAR: character entries) that matches an entry is sent to hWnd as
// WM_COMMAND with HIWORD(wParam) 1 and the entry's command: TRUE.
int TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);

inline HRSRC FindResource(HMODULE m, LPCSTR name, LPCSTR type) { return FindResourceA(m, name, type); }
inline HRSRC FindResourceEx(HMODULE m, LPCSTR type, LPCSTR name, WORD lang) {
  return FindResourceExA(m, type, name, lang);
}
inline int LoadString(HINSTANCE h, UINT id, LPSTR buffer, int size) { return LoadStringA(h, id, buffer, size); }
inline HMENU LoadMenu(HINSTANCE h, LPCSTR name) { return LoadMenuA(h, name); }
inline HMENU LoadMenuIndirect(const MENUTEMPLATE* t) { return LoadMenuIndirectA(t); }
inline HACCEL LoadAccelerators(HINSTANCE h, LPCSTR name) { return LoadAcceleratorsA(h, name); }
inline HACCEL CreateAcceleratorTable(LPACCEL a, int n) { return CreateAcceleratorTableA(a, n); }
inline int CopyAcceleratorTable(HACCEL h, LPACCEL a, int n) { return CopyAcceleratorTableA(h, a, n); }
inline int TranslateAccelerator(HWND h, HACCEL a, LPMSG m) { return TranslateAcceleratorA(h, a, m); }

namespace win32 {

// One resource of a module's table. type: RT_ value or a name ("PNG", "WAVE"); name:
// MAKEINTRESOURCEA(id) or a name. data and size: what LockResource and SizeofResource answer.
struct ResourceItem {
  LPCSTR type;
  LPCSTR name;
  const void* data;
  DWORD size;
};

// One string of a string table (UTF-8).
struct StringItem {
  UINT id;
  const char* text;
};

// An accelerator table resource: the entries and their count.
struct AcceleratorTable {
  const ACCEL* entries;
  UINT count;
};

inline ResourceItem DialogResource(UINT id, const DLGTEMPLATE& t) {
  return {RT_DIALOG, MAKEINTRESOURCEA(id), &t, sizeof(DLGTEMPLATE)};
}
inline ResourceItem MenuResource(UINT id, const MENUTEMPLATE& t) {
  return {RT_MENU, MAKEINTRESOURCEA(id), &t, sizeof(MENUTEMPLATE)};
}
inline ResourceItem AcceleratorResource(UINT id, const AcceleratorTable& t) {
  return {RT_ACCELERATOR, MAKEINTRESOURCEA(id), &t, sizeof(AcceleratorTable)};
}

// A bitmap: a packed DIB (BITMAPINFOHEADER, colours, pixels) or the bytes of a .bmp file.
inline ResourceItem BitmapResource(UINT id, const void* dib, DWORD size) {
  return {RT_BITMAP, MAKEINTRESOURCEA(id), dib, size};
}
// An icon: the bytes of an .ico file (all its sizes; LoadImage picks the nearest).
inline ResourceItem IconResource(UINT id, const void* ico, DWORD size) {
  return {RT_GROUP_ICON, MAKEINTRESOURCEA(id), ico, size};
}

// Registers tables for the module that holds `anchor` (an object of that module) for the life
// of the object. The tables must outlive it.
class ResourceRegistration {
 public:
  ResourceRegistration(const void* anchor, const ResourceItem* items, size_t count, const StringItem* strings,
                       size_t stringCount);
  ~ResourceRegistration();
  ResourceRegistration(const ResourceRegistration&) = delete;
  ResourceRegistration& operator=(const ResourceRegistration&) = delete;

 private:
  unsigned id_;
};

}  // namespace win32

#define ZR_DECLARE_RESOURCES(items, strings)                                                          \
  static const win32::ResourceRegistration zr_resources_of_module(&zr_resources_of_module, items,    \
                                                                   sizeof(items) / sizeof(items[0]), \
                                                                   strings, sizeof(strings) / sizeof(strings[0]))
#define ZR_DECLARE_RESOURCE_ITEMS(items)                                                            \
  static const win32::ResourceRegistration zr_resources_of_module(&zr_resources_of_module, items,  \
                                                                   sizeof(items) / sizeof(items[0]), \
                                                                   nullptr, 0)
