// The panes' templates, the Convert, Stop, Pause and Resume toolbars with their pictures (drawn
// here), the profile pane's arrows and default picture, the profile menu template and texts.
#include <windows.h>
#include <afxtoolbar.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/frame_resource.h"
#include "views/panes_resource.h"
#include "win32/resource.h"

namespace {

#include "views/panes_default_png.inc"

// As a 16-bit value this is -1, the customary id of a static control that is not looked up by id.
constexpr WORD kNoId = 0xFFFF;
// There is no WS_VISIBLE here, so a form starts hidden until it is shown. DS_CONTROL lets it work
// as a child inside another dialog, and DS_SETFONT goes with the point size and typeface that each
// template gives.
constexpr DWORD kForm = WS_CHILD | DS_SETFONT | DS_CONTROL;
// SS_NOPREFIX shows an ampersand in a text as it is; without it the static control would swallow
// it and underline the next letter.
constexpr DWORD kText = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX;
constexpr DWORD kLine = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ;

// ---- output settings pane ----

const DLGITEMTEMPLATE kSettingsItems[] = {
    {.style = kLine, .x = 0, .y = 0, .cx = 488, .cy = 1, .id = IDC_QV_SETTINGS_TOP_LINE, .windowClass = "Static",
     .title = ""},
    {.style = WS_CHILD, .x = 0, .y = 1, .cx = 320, .cy = 96, .id = IDC_QV_SETTINGS_PROFILE_PLACE,
     .windowClass = "Static", .title = ""},
    {.style = kLine, .x = 0, .y = 101, .cx = 503, .cy = 1, .id = kNoId, .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | SS_LEFT, .x = 314, .y = 57, .cx = 101, .cy = 40, .id = IDC_QV_SETTINGS_CONVERT_PLACE,
     .windowClass = "Static", .title = ""},
    {.style = kText, .x = 4, .y = 107, .cx = 47, .cy = 8, .id = IDC_QV_SETTINGS_FOLDER_LABEL,
     .windowClass = "Static", .title = "Output Folder:"},
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, .x = 54, .y = 104, .cx = 342,
     .cy = 14, .id = IDC_QV_SETTINGS_FOLDER, .windowClass = "Edit", .title = ""},
    {.style = kText | SS_NOTIFY, .x = 401, .y = 106, .cx = 19, .cy = 9, .id = IDC_QV_SETTINGS_OPEN,
     .windowClass = "Static", .title = "Open"},
};
// The item count comes from the array itself, so a control can be added without touching this
// line. The two place holders are created without WS_VISIBLE: they only mark rectangles, in dialog
// units.
const DLGTEMPLATE kSettings = {.style = kForm, .cdit = std::size(kSettingsItems), .cx = 424, .cy = 121,
                               .title = "", .pointsize = 8, .typeface = "MS Shell Dlg", .items = kSettingsItems};

// ---- conversion information pane ----

constexpr DLGITEMTEMPLATE Label(WORD id, short y, const char* text) {
  // The label column ends at 145 + 45 = 190, one unit before the value column at 191. Rows are 8
  // units high and the callers step y by 8, so neighbouring rows touch without overlapping.
  return {.style = kText, .x = 145, .y = y, .cx = 45, .cy = 8, .id = id, .windowClass = "Static", .title = text};
}
// The value column ends at 191 + 82 = 273, the same right edge as the centred headers (145 + 128).
// The text starts empty.
constexpr DLGITEMTEMPLATE Value(WORD id, short y) {
  return {.style = kText, .x = 191, .y = y, .cx = 82, .cy = 8, .id = id, .windowClass = "Static", .title = ""};
}
const DLGITEMTEMPLATE kInfoItems[] = {
    {.style = kLine, .x = 0, .y = 0, .cx = 493, .cy = 1, .id = 1050, .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_CENTER | SS_CENTERIMAGE, .x = 2, .y = 13, .cx = 140, .cy = 94,
     .id = IDC_QV_INFO_PREVIEW, .windowClass = "Static", .title = "Static"},
    {.style = WS_CHILD | WS_VISIBLE | SS_CENTER, .x = 145, .y = 13, .cx = 128, .cy = 8,
     .id = IDC_QV_INFO_CURRENT_HEADER, .windowClass = "Static", .title = "Current File Statistics"},
    Label(IDC_QV_INFO_ELAPSED_LABEL, 21, "Elapsed:"),
    Value(IDC_QV_INFO_ELAPSED, 21),
    Label(IDC_QV_INFO_SIZE_LABEL, 29, "Size:"),
    Value(IDC_QV_INFO_SIZE, 29),
    Label(IDC_QV_INFO_BITRATE_LABEL, 37, "Bit-Rate:"),
    Value(IDC_QV_INFO_BITRATE, 37),
    Label(IDC_QV_INFO_ETA_LABEL, 45, "ETA:"),
    Value(IDC_QV_INFO_ETA, 45),
    {.style = WS_CHILD | WS_VISIBLE | SS_CENTER, .x = 145, .y = 67, .cx = 128, .cy = 8,
     .id = IDC_QV_INFO_QUEUE_HEADER, .windowClass = "Static", .title = "Files Status"},
    Label(IDC_QV_INFO_FILE_LABEL, 75, "Current File:"),
    Value(IDC_QV_INFO_FILE, 75),
    Label(IDC_QV_INFO_SUCCEEDED_LABEL, 83, "Succeeded:"),
    Value(IDC_QV_INFO_SUCCEEDED, 83),
    Label(IDC_QV_INFO_FAILED_LABEL, 91, "Failed:"),
    Value(IDC_QV_INFO_FAILED, 91),
    Label(IDC_QV_INFO_QUEUE_ETA_LABEL, 99, "ETA:"),
    Value(IDC_QV_INFO_QUEUE_ETA, 99),
    {.style = WS_CHILD | SS_CENTER, .x = 314, .y = 11, .cx = 101, .cy = 40, .id = IDC_QV_INFO_PAUSE_PLACE,
     .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | SS_CENTER, .x = 314, .y = 57, .cx = 101, .cy = 40, .id = IDC_QV_INFO_STOP_PLACE,
     .windowClass = "Static", .title = ""},
};
// The size equals that of the settings pane, and the Stop place has the same rectangle as the
// Convert place there (314, 57, 101 x 40). Change both templates together to keep the buttons in
// the same spot.
const DLGTEMPLATE kInfo = {.style = kForm, .cdit = std::size(kInfoItems), .cx = 424, .cy = 121, .title = "",
                           .pointsize = 8, .typeface = "MS Shell Dlg", .items = kInfoItems};

// ---- profile pane ----

const DLGITEMTEMPLATE kProfileItems[] = {
    {.style = kText, .x = 107, .y = 0, .cx = 178, .cy = 57, .id = IDC_QV_PROFILE_NAME, .windowClass = "Static",
     .title = "Profile Name"},
    {.style = kText, .x = 27, .y = 0, .cx = 80, .cy = 80, .id = IDC_QV_PROFILE_PICTURE, .windowClass = "Static",
     .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 4, .y = 75, .cx = 20, .cy = 20,
     .id = IDC_QV_PROFILE_PREVIOUS, .windowClass = "Button", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 206, .y = 75, .cx = 20, .cy = 20,
     .id = IDC_QV_PROFILE_NEXT, .windowClass = "Button", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, .x = 37, .y = 84, .cx = 60, .cy = 11,
     .id = IDC_QV_PROFILE_MENU_BUTTON, .windowClass = "Button", .title = "Other Profiles"},
    {.style = WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, .x = 107, .y = 57, .cx = 76, .cy = 62,
     .id = IDC_QV_PROFILE_SIZE, .windowClass = "ComboBox", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 211, .y = 57, .cx = 16, .cy = 12,
     .id = IDC_QV_PROFILE_PREVIOUS_SIZE, .windowClass = "Button", .title = "<"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 227, .y = 57, .cx = 16, .cy = 12,
     .id = IDC_QV_PROFILE_NEXT_SIZE, .windowClass = "Button", .title = ">"},
};
// The height of 96 equals that of the profile place in the settings pane, and the width of 286
// stays below its 320. The size combo starts hidden, and the menu button is BS_OWNERDRAW, so its
// parent has to draw it.
const DLGTEMPLATE kProfile = {.style = kForm, .cdit = std::size(kProfileItems), .cx = 286, .cy = 96, .title = "",
                              .pointsize = 8, .typeface = "MS Shell Dlg", .items = kProfileItems};

// ---- the profile menu template ----

#define QV_LEVEL_ITEMS(prefix) \
  {MF_STRING, 1, prefix "\nHigh"}, {MF_STRING, 1, prefix "\nMedium"}, {MF_STRING, 1, prefix "\nLow"}
// Gives four entries, Ultra to Low, whose texts join the prefix and the level with a line break:
// "H264" becomes "H264\nUltra" and so on. The prefix must be a string literal, because the parts
// are joined by the compiler.
#define QV_QUALITY_ITEMS(prefix) {MF_STRING, 1, prefix "\nUltra"}, QV_LEVEL_ITEMS(prefix)
#define QV_DEVICE_ITEMS QV_QUALITY_ITEMS("H264"), {MF_SEPARATOR, 0, nullptr}, QV_QUALITY_ITEMS("MPEG4")

// The tree is stored flat: an MF_POPUP item opens a level, and the item with MF_END closes the
// level it stands in. The root carries both flags, being the only item at the top. Each device
// popup ends with a separator that holds MF_END, so the entries before it need no flag. The last
// two lines close "Windows Phone" and then the root's level; dropping one MF_END would shift
// everything after it into the wrong level.
const MENUITEMTEMPLATE kMenuTemplateItems[] = {
    {MF_POPUP | MF_END, 0, "(template)"},
    {MF_POPUP, 0, "IPAD"},
    QV_DEVICE_ITEMS,
    {MF_SEPARATOR | MF_END, 0, nullptr},
    {MF_POPUP, 0, "IPOD"},
    QV_DEVICE_ITEMS,
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 1, "Nano\nBest"},
    {MF_STRING, 1, "Nano\nMedium"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 1, "Touch"},
    {MF_SEPARATOR | MF_END, 0, nullptr},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "IPHONE"},
    QV_DEVICE_ITEMS,
    {MF_SEPARATOR | MF_END, 0, nullptr},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "PSP"},
    QV_DEVICE_ITEMS,
    {MF_SEPARATOR | MF_END, 0, nullptr},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "SMART PHONE"},
    QV_LEVEL_ITEMS("3GP"),
    {MF_SEPARATOR, 0, nullptr},
    QV_LEVEL_ITEMS("Large Display"),
    {MF_SEPARATOR, 0, nullptr},
    QV_LEVEL_ITEMS("Small Display"),
    {MF_SEPARATOR, 0, nullptr},
    QV_LEVEL_ITEMS("WMV"),
    {MF_SEPARATOR | MF_END, 0, nullptr},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "ZEN"},
    QV_QUALITY_ITEMS("AVI"),
    {MF_SEPARATOR, 0, nullptr},
    QV_LEVEL_ITEMS("WMV"),
    {MF_SEPARATOR | MF_END, 0, nullptr},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "ZUNE"},
    {MF_STRING, 1, "High"},
    {MF_STRING, 1, "Medium"},
    {MF_STRING, 1, "Low"},
    {MF_SEPARATOR | MF_END, 0, nullptr},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "Windows Phone"},
    QV_QUALITY_ITEMS("H264"),
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 1, "Ultra"},
    {MF_STRING, 1, "High"},
    {MF_STRING, 1, "Medium"},
    {MF_STRING, 1, "Low"},
    {MF_SEPARATOR | MF_END, 0, nullptr},
    {MF_SEPARATOR | MF_END, 0, nullptr},
};
const MENUTEMPLATE kMenuTemplate = {kMenuTemplateItems, static_cast<UINT>(std::size(kMenuTemplateItems))};

// ---- pictures ----

// An image of cx x cy as a bottom-up 24-bit DIB filled with the background; the painter sets
// pixels at (x, y) from the top left.
using Setter = std::function<void(int x, int y, COLORREF c)>;
// The result is a header followed directly by the pixels, the layout of a bitmap resource, with no
// file header and no colour table. The vector starts zeroed, so the header fields not set here and
// the row padding are 0.
std::vector<BYTE> MakeDib(int cx, int cy, COLORREF background, const std::function<void(const Setter&)>& paint) {
  // Rows of a DIB are padded to a multiple of 4 bytes: a width of 150 needs 450 bytes and gets
  // 452, while 24 needs 72 and stays at 72.
  const int stride = (cx * 3 + 3) & ~3;
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + size_t(stride) * size_t(cy));
  auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
  header->biSize = sizeof(BITMAPINFOHEADER);
  header->biWidth = cx;
  header->biHeight = cy;
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = BI_RGB;
  BYTE* bits = dib.data() + sizeof(BITMAPINFOHEADER);
  const Setter put = [&](int x, int y, COLORREF c) {
    // Points outside the image are dropped, so a painter may overshoot; without this test it would
    // write outside the buffer or into a neighbouring row.
    if (x < 0 || x >= cx || y < 0 || y >= cy) return;
    // A positive biHeight means the bottom row comes first. With cy = 60 the top row y = 0 lies at
    // row 59 of the buffer.
    BYTE* p = bits + size_t(cy - 1 - y) * size_t(stride) + size_t(x) * 3;
    // A 24-bit DIB stores blue, green, red, the reverse of the RGB order.
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
  };
  // The background has to be laid down before the painter runs, or it would cover the picture.
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) put(x, y, background);
  paint(put);
  return dib;
}

// The same value as kQVPaneColor in output_pane.h. The two must change together, or the corners
// around the buttons will stand out from the pane.
constexpr COLORREF kPane = RGB(238, 241, 242);

// Adds 40 to each channel for the hot picture and stops at 255, since RGB keeps only the low byte:
// 230 + 40 = 270 would otherwise turn into 14. The Stop colour (196, 52, 44) becomes (236, 92,
// 84).
COLORREF Lighter(COLORREF c, bool hot) {
  if (!hot) return c;
  return RGB(std::min(255, GetRValue(c) + 40), std::min(255, GetGValue(c) + 40), std::min(255, GetBValue(c) + 40));
}

enum class Glyph { Convert, Stop, Pause, Resume };

// A 150 x 60 button: a rounded plate in the glyph's colour with a white glyph on it.
std::vector<BYTE> BigButton(Glyph glyph, bool hot) {
  // Convert and Resume both take the last colour, green.
  COLORREF plate = glyph == Glyph::Stop    ? RGB(196, 52, 44)
                   : glyph == Glyph::Pause ? RGB(214, 150, 30)
                                           : RGB(54, 150, 64);
  plate = Lighter(plate, hot);
  return MakeDib(150, 60, kPane, [&](const Setter& set) {
    // x1 and y1 are exclusive, so the plate is 138 x 48 and leaves a margin of 6 pixels on all
    // four sides.
    const int x0 = 6, y0 = 6, x1 = 144, y1 = 54, r = 12;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        // (cx, cy) is the nearest point of the inner rectangle 18..131 by 18..41, and a pixel
        // belongs to the plate when it lies within r of that point. The edge pixel (6, 30) is 12
        // away and is painted; the corner (6, 6) has 144 + 144 = 288 > 144 and keeps the
        // background.
        const int cx = std::clamp(x, x0 + r, x1 - 1 - r), cy = std::clamp(y, y0 + r, y1 - 1 - r);
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, plate);
      }
    const COLORREF white = RGB(255, 255, 255);
    switch (glyph) {
      case Glyph::Convert:  // an arrow to the right
        // The shaft covers x 50..83 and y 26..33.
        for (int y = 26; y < 34; ++y)
          for (int x = 50; x < 84; ++x) set(x, y, white);
        // The head starts at x = 84 with y 13..47 and loses one pixel above and below per column,
        // down to the single pixel (101, 30).
        for (int x = 84; x < 102; ++x)
          for (int y = 30 - (101 - x); y <= 30 + (101 - x); ++y) set(x, y, white);
        break;
      case Glyph::Stop:
        for (int y = 16; y < 44; ++y)
          for (int x = 61; x < 89; ++x) set(x, y, white);
        break;
      case Glyph::Pause:
        // Two bars, x 62..70 and 79..87, with a gap of 8 columns. The comma joins both calls into
        // the single statement of the loop.
        for (int y = 16; y < 44; ++y)
          for (int x = 0; x < 9; ++x) set(62 + x, y, white), set(79 + x, y, white);
        break;
      case Glyph::Resume:  // a triangle to the right
        // The integer division gives two neighbouring columns the same height: y 17..43 at x = 63,
        // narrowing to y = 30 alone at x = 89 and 90.
        for (int x = 63; x < 91; ++x)
          for (int y = 30 - (90 - x) / 2; y <= 30 + (90 - x) / 2; ++y) set(x, y, white);
        break;
    }
  });
}

// The profile pane's round arrow buttons (24 x 24, on the pane colour).
std::vector<BYTE> Arrow(bool next) {
  // A disc with the arrow on top. The centre 11.5 lies between pixels 11 and 12, which makes the
  // disc symmetrical; it reaches from column 1 to column 22, as even (0, 11) gives 132.5 against
  // the limit of 132.25.
  return MakeDib(24, 24, kPane, [&](const Setter& set) {
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x)
        if ((x - 11.5) * (x - 11.5) + (y - 11.5) * (y - 11.5) <= 11.5 * 11.5) set(x, y, RGB(90, 110, 130));
    // Column i = 0 is 14 pixels high (y 5..18) and each further one is 2 shorter, so the tip is
    // the pair y 11..12 at i = 6 and the range at i = 7 is empty. 9 + i and 14 - i mirror each
    // other about the centre, as 9 + 14 = 23.
    for (int i = 0; i < 8; ++i)
      for (int y = 12 - (7 - i); y <= 11 + (7 - i); ++y) set(next ? 9 + i : 14 - i, y, RGB(255, 255, 255));
  });
}

// The words are the version, the picture width and height, the number of buttons and then their
// command ids. Width and height must match the 150 x 60 pictures of BigButton.
const WORD kConvertBar[] = {1, 150, 60, 1, ID_QVCONV_CONVERT};
const WORD kStopBar[] = {1, 150, 60, 1, ID_QVCONV_STOP};
const WORD kPauseBar[] = {1, 150, 60, 1, ID_QVCONV_PAUSE};
const WORD kResumeBar[] = {1, 150, 60, 1, ID_QVCONV_RESUME};

// The pictures are built during static initialisation, which runs from top to bottom within a
// source file. They must stay above kResources, which takes their addresses and sizes, and must
// not be resized afterwards, as that could move the bytes.
const std::vector<BYTE> g_convert = BigButton(Glyph::Convert, false);
const std::vector<BYTE> g_convertHot = BigButton(Glyph::Convert, true);
const std::vector<BYTE> g_stop = BigButton(Glyph::Stop, false);
const std::vector<BYTE> g_stopHot = BigButton(Glyph::Stop, true);
const std::vector<BYTE> g_pause = BigButton(Glyph::Pause, false);
const std::vector<BYTE> g_pauseHot = BigButton(Glyph::Pause, true);
const std::vector<BYTE> g_resume = BigButton(Glyph::Resume, false);
const std::vector<BYTE> g_resumeHot = BigButton(Glyph::Resume, true);
const std::vector<BYTE> g_next = Arrow(true);
const std::vector<BYTE> g_previous = Arrow(false);

#define QV_BITMAP(id, v) win32::BitmapResource(id, v.data(), DWORD(v.size()))

// A toolbar and its normal picture share one id under different resource types, because MFC loads
// the bitmap of a toolbar by the toolbar's own id. The hot pictures have ids of their own.
const win32::ResourceItem kResources[] = {
    win32::DialogResource(IDD_QV_SETTINGS_PANE, kSettings),
    win32::DialogResource(IDD_QV_INFO_PANE, kInfo),
    win32::DialogResource(IDD_QV_PROFILE_PANE, kProfile),
    win32::MenuResource(IDR_QV_PROFILE_MENU_TEMPLATE, kMenuTemplate),
    {RT_TOOLBAR, MAKEINTRESOURCEA(IDR_QV_CONVERT_BAR), kConvertBar, sizeof kConvertBar},
    {RT_TOOLBAR, MAKEINTRESOURCEA(IDR_QV_STOP_BAR), kStopBar, sizeof kStopBar},
    {RT_TOOLBAR, MAKEINTRESOURCEA(IDR_QV_PAUSE_BAR), kPauseBar, sizeof kPauseBar},
    {RT_TOOLBAR, MAKEINTRESOURCEA(IDR_QV_RESUME_BAR), kResumeBar, sizeof kResumeBar},
    QV_BITMAP(IDR_QV_CONVERT_BAR, g_convert),
    QV_BITMAP(IDR_QV_CONVERT_BAR_HOT, g_convertHot),
    QV_BITMAP(IDR_QV_STOP_BAR, g_stop),
    QV_BITMAP(IDR_QV_STOP_BAR_HOT, g_stopHot),
    QV_BITMAP(IDR_QV_PAUSE_BAR, g_pause),
    QV_BITMAP(IDR_QV_PAUSE_BAR_HOT, g_pauseHot),
    QV_BITMAP(IDR_QV_RESUME_BAR, g_resume),
    QV_BITMAP(IDR_QV_RESUME_BAR_HOT, g_resumeHot),
    QV_BITMAP(IDB_QV_PROFILE_NEXT, g_next),
    QV_BITMAP(IDB_QV_PROFILE_PREVIOUS, g_previous),
    {RT_RCDATA, MAKEINTRESOURCEA(IDP_QV_PROFILE_DEFAULT_PICTURE), kQVProfileDefaultPng, sizeof kQVProfileDefaultPng},
};
// The text has the two parts of an MFC prompt string: the long help first and, after the line
// break, the short tip.
const win32::StringItem kStrings[] = {
    {IDS_QV_SETTINGS_FOLDER_HELP, "Edit the folder where the converted files will be located.\nEdit output folder"},
};
ZR_DECLARE_RESOURCES(kResources, kStrings);

}  // namespace
