// The version checker's dialogs, icon and strings.
#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "resource.h"

namespace {

// Describes the program's two dialogs, draws its icon in memory and declares them as resources
// together with the About item's text. The numbers from resource.h tie each template and control
// to the dialog code that uses the same number. MakeIcon runs during static initialisation, and
// kResources then takes the address and size of its bytes, so g_icon must stay above kResources
// and must not change later.
const DLGITEMTEMPLATE kMainItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS, .x = 7, .y = 28,
     .cx = 370, .cy = 180, .id = IDC_LIST_PRODUCTS, .windowClass = WC_LISTVIEWA, .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 111, .y = 215, .cx = 92, .cy = 19,
     .id = IDC_DOWNLOAD_LATEST, .windowClass = "Button", .title = "Download Latest"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 7, .y = 215, .cx = 92, .cy = 19,
     .id = IDC_EXIT, .windowClass = "Button", .title = "Exit"},
};
// cdit repeats the number of entries in kMainItems; adding or removing a control means changing
// both.
const DLGTEMPLATE kMain = {.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
                                    DS_SETFONT,
                           .cdit = 3, .cx = 396, .cy = 241, .title = "Verprobe", .pointsize = 8,
                           .typeface = "MS Shell Dlg", .items = kMainItems};

// The first title is a resource number and not a text: it names the icon to show.
const DLGITEMTEMPLATE kAboutItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_ICON, .x = 11, .y = 17, .cx = 20, .cy = 20, .id = 0xFFFF,
     .windowClass = "Static", .title = MAKEINTRESOURCEA(IDR_MAINFRAME)},
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, .x = 40, .y = 10, .cx = 119, .cy = 8, .id = 0xFFFF,
     .windowClass = "Static", .title = "Verprobe Version 1.0"},
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT, .x = 40, .y = 25, .cx = 119, .cy = 8, .id = 0xFFFF,
     .windowClass = "Static", .title = "Copyright (C) Qeva Solutions, Inc."},
    {.style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, .x = 178, .y = 7, .cx = 50, .cy = 16,
     .id = IDOK, .windowClass = "Button", .title = "OK"},
};
const DLGTEMPLATE kAbout = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, .cdit = 4,
                            .cx = 235, .cy = 55, .title = "About Verprobe", .pointsize = 8,
                            .typeface = "MS Shell Dlg", .items = kAboutItems};

// A 32 x 32 icon: a green disc with a white upward arrow (a newer version), transparent around.
std::vector<BYTE> MakeIcon() {
  const int n = 32;
  // 32 * 32 * 4 = 4096 bytes of colour; the mask has one bit a pixel, so 4 bytes a row and 128 in
  // all. With the 40-byte header the image takes 4264 bytes.
  const DWORD colourBytes = n * n * 4, maskBytes = n * 4;
  const DWORD imageBytes = 40 + colourBytes + maskBytes;
  std::vector<BYTE> ico;
  // Appends the low bytes of v, lowest first: put(22, 4) gives 22, 0, 0, 0.
  auto put = [&ico](DWORD v, int bytes) {
    for (int i = 0; i < bytes; ++i) ico.push_back(BYTE(v >> (8 * i)));
  };
  put(0, 2), put(1, 2), put(1, 2);                                   // icon directory, one image
  // The image starts at byte 22, after the 6-byte directory and this 16-byte entry.
  put(n, 1), put(n, 1), put(0, 2), put(1, 2), put(32, 2), put(imageBytes, 4), put(22, 4);
  // An icon's header counts the colour rows and the mask rows together, hence the doubled height
  // of 64.
  put(40, 4), put(n, 4), put(2 * n, 4), put(1, 2), put(32, 2);      // its bitmap header
  put(0, 4), put(colourBytes + maskBytes, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);
  std::vector<BYTE> mask(maskBytes, 0);
  for (int row = 0; row < n; ++row) {  // bottom-up
    const int y = n - 1 - row;
    for (int x = 0; x < n; ++x) {
      // Doubled coordinates keep the centre, 15.5, a whole number. At y = 15, x = 0 gives 961 + 1
      // = 962, just over the limit of 961, and x = 1 gives 842, inside.
      const int dx = 2 * x - (n - 1), dy = 2 * y - (n - 1);
      const bool inside = dx * dx + dy * dy <= (n - 1) * (n - 1);
      const bool shaft = x >= 13 && x <= 18 && y >= 13 && y <= 25;
      // Widens by one pixel a side with each row down: x 14 to 17 at y = 5, x 6 to 25 at y = 13.
      const bool head = y >= 5 && y < 14 && x - 15 >= -(y - 4) && x - 16 <= y - 4;
      BYTE r = 30, g = 150, b = 60, a = 255;
      if (!inside) r = g = b = a = 0;
      else if (shaft || head) r = g = b = 255;
      ico.push_back(b), ico.push_back(g), ico.push_back(r), ico.push_back(a);
      // A set bit means transparent, and the leftmost pixel is the highest bit: x = 10 sets 0x20
      // in the row's second byte.
      if (!inside) mask[size_t(row * 4 + x / 8)] |= BYTE(0x80 >> (x % 8));
    }
  }
  ico.insert(ico.end(), mask.begin(), mask.end());
  return ico;
}
const std::vector<BYTE> g_icon = MakeIcon();

const win32::ResourceItem kResources[] = {
    win32::DialogResource(IDD_VERPROBE_DIALOG, kMain), win32::DialogResource(IDD_ABOUTBOX, kAbout),
    win32::IconResource(IDR_MAINFRAME, g_icon.data(), DWORD(g_icon.size()))};
const win32::StringItem kStrings[] = {{IDS_ABOUTBOX, "&About Verprobe..."}};
ZR_DECLARE_RESOURCES(kResources, kStrings);

}  // namespace
