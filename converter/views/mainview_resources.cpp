// The main view's form, its toolbars and their pictures (drawn here), the task list's type and
// status images, the panel's web-site button, the task list's context menus and the prompts of
// the list's and the player's commands.
#include <windows.h>
#include <afxtoolbar.h>
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "views/picture_strip.h"
#include "app/frame_resource.h"
#include "views/mainview_resource.h"

namespace {

// The PNG goes into the resource table as raw RT_RCDATA bytes whose length comes from sizeof, so a
// new .inc needs no other edit here.
const BYTE kVisitPng[] = {
#include "views/mainview_visit_png.inc"
};

// ---- the form: placeholders whose rectangles place the windows the view makes ----

constexpr DWORD kHidden = WS_CHILD;
// Positions are in dialog units and tile the form: the panel spans x 0 to 110, the list 110 to 362
// and the video column 362 to 537. The list and the thumbnails placeholder share one rectangle,
// and of these items only the list has WS_VISIBLE. Moving an edge means moving its neighbours too:
// the task bar strip ends at 178 + 16 = 194, where the panes begin.
const DLGITEMTEMPLATE kMainItems[] = {
    {.style = kHidden, .x = 0, .y = 0, .cx = 110, .cy = 315, .id = IDC_QV_MAIN_PANEL, .windowClass = "Static",
     .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x1809, .x = 110, .y = 0, .cx = 252, .cy = 179,
     .id = IDC_QV_MAIN_LIST, .windowClass = WC_LISTVIEWA, .title = ""},
    {.style = kHidden, .x = 110, .y = 0, .cx = 252, .cy = 179, .id = IDC_QV_MAIN_THUMBS_PLACE,
     .windowClass = "Static", .title = ""},
    {.style = kHidden, .x = 110, .y = 178, .cx = 427, .cy = 16, .id = IDC_QV_MAIN_TASKBAR_PLACE,
     .windowClass = "Static", .title = ""},
    {.style = kHidden, .x = 110, .y = 194, .cx = 427, .cy = 121, .id = IDC_QV_MAIN_PANES_PLACE,
     .windowClass = "Static", .title = ""},
    {.style = kHidden, .x = 362, .y = 0, .cx = 175, .cy = 134, .id = IDC_QV_MAIN_VIDEO, .windowClass = "Static",
     .title = ""},
    {.style = kHidden | SS_RIGHT, .x = 362, .y = 134, .cx = 175, .cy = 13, .id = IDC_QV_MAIN_TIME,
     .windowClass = "Static", .title = ""},
    {.style = kHidden, .x = 362, .y = 147, .cx = 175, .cy = 15, .id = IDC_QV_MAIN_SEEK_PLACE,
     .windowClass = "Static", .title = ""},
    {.style = kHidden, .x = 362, .y = 161, .cx = 175, .cy = 17, .id = IDC_QV_MAIN_PLAYERBAR_PLACE,
     .windowClass = "Static", .title = ""},
};
// cdit is counted from the array, so an added item is picked up by itself, but the form's size of
// 538 x 315 must be kept in step with the item rectangles by hand.
const DLGTEMPLATE kMain = {.style = WS_CHILD | DS_SETFONT | DS_CONTROL, .cdit = std::size(kMainItems), .cx = 538,
                           .cy = 315, .title = "", .pointsize = 8, .typeface = "MS Shell Dlg", .items = kMainItems};

// ---- toolbars ----

const WORD kTaskBar[] = {1,        16, 16, 11, ID_QV_SELECT_ALL, 0, ID_QV_REMOVE, 0, ID_QV_MOVE_UP, ID_QV_MOVE_DOWN, 0,
                         ID_QV_MOVE_TOP, ID_QV_MOVE_BOTTOM, 0, ID_QVCONV_EDIT_DVD_PLAYLIST};
// Toolbar data is a version, the image width and height, the item count and then the command ids,
// with 0 for a separator. The count includes separators, here 7, while a separator takes no
// picture, so PlayerStrip draws 6 images. Ids and images are matched by order alone, so both must
// be changed together.
const WORD kPlayerBar[] = {1, 16, 20, 7, ID_QV_PLAYER_PLAY, ID_QV_PLAYER_PAUSE, ID_QV_PLAYER_STOP, 0, ID_QV_PLAYER_MUTE,
                           ID_QV_PLAYER_MUTED_IMAGE, ID_QV_PLAYER_VOLUME};
const WORD kSeekBar[] = {1, 16, 16, 1, ID_QV_PLAYER_SEEK};
// Used both in the toolbar data and in LaunchStrip, because the toolbar cuts its bitmap by the
// size stated in its data and the two must agree.
constexpr int kLaunchW = 88, kLaunchH = 56;
const WORD kLaunchFiles[] = {1, kLaunchW, kLaunchH, 1, ID_QVCONV_ADD_FILES};
const WORD kLaunchFolder[] = {1, kLaunchW, kLaunchH, 1, ID_QVCONV_ADD_FOLDER};
const WORD kLaunchDVD[] = {1, kLaunchW, kLaunchH, 1, ID_QVCONV_ADD_DVD};

// ---- pictures ----

using Set = qvviews::SetPixel;
using qvviews::MakeStrip;

// Passed to MakeStrip by the small strips, where the launchers pass the panel's colour instead. No
// glyph is drawn in this grey, so a drawn pixel can be told from the background.
constexpr COLORREF kMask = RGB(192, 192, 192);
constexpr COLORREF kGlyph = RGB(32, 48, 72);
constexpr COLORREF kAccent = RGB(200, 40, 40);
constexpr COLORREF kGreen = RGB(40, 150, 60);

// The right and bottom edges are excluded, so a width is r - l and an empty or reversed range
// draws nothing. There is no clipping here; callers keep their coordinates inside the image.
void Fill(const Set& set, int l, int t, int r, int b, COLORREF c) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) set(x, y, c);
}

// An arrow of the task bar: up (dir -1) or down (dir 1), with a bar at its tip for top/bottom.
void Arrow(const Set& set, int dir, bool bar) {
  // The head starts as one pixel at the tip and widens by one on each side per row. Going up, it
  // runs from row 3 (column 8) to row 7 (columns 4 to 12); going down, from row 12 back to row 8.
  const int tip = dir < 0 ? 3 : 12;
  for (int i = 0; i < 5; ++i) Fill(set, 8 - i, tip - dir * i, 9 + i, tip - dir * i + 1, kGlyph);
  // The shaft is three pixels wide and overlaps the head, so no gap shows between them.
  Fill(set, 7, dir < 0 ? 7 : 5, 10, dir < 0 ? 13 : 10, kGlyph);
  // The bar sits two rows beyond the tip, at row 1 or 14, which leaves one empty row between them.
  if (bar) Fill(set, 3, dir < 0 ? 1 : 14, 14, dir < 0 ? 2 : 15, kGlyph);
}

// Select all, remove, up, down, top, bottom and edit DVD in 16 x 16 images.
std::vector<BYTE> TaskStrip() {
  // The image order must follow the non-separator ids of kTaskBar: its 11 items hold 4 separators,
  // which leaves the 7 images made here.
  return MakeStrip(7, 16, 16, kMask, [](int image, const Set& set) {
    switch (image) {
      case 0:  // three ticked rows
        for (int r = 0; r < 3; ++r) {
          Fill(set, 2, 3 + r * 4, 5, 5 + r * 4, kGreen);
          Fill(set, 7, 3 + r * 4, 14, 5 + r * 4, kGlyph);
        }
        break;
      case 1:  // a red cross
        // Two strokes, each two pixels wide, start at columns 3 and 11 and move towards each other
        // by one column per row. They coincide at i = 4, on columns 7 and 8.
        for (int i = 0; i < 10; ++i) {
          Fill(set, 3 + i, 3 + i, 5 + i, 4 + i, kAccent);
          Fill(set, 11 - i, 3 + i, 13 - i, 4 + i, kAccent);
        }
        break;
      case 2: Arrow(set, -1, false); break;
      case 3: Arrow(set, 1, false); break;
      case 4: Arrow(set, -1, true); break;
      case 5: Arrow(set, 1, true); break;
      default:  // a disc
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 16; ++x) {
            // Squared distance from the centre avoids a square root. A pixel 6 to the side gives
            // 36 and is drawn; one 2 to the side gives 4 and stays background, which makes the
            // hole.
            const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            if (d <= 42 && d > 4) set(x, y, kGlyph);
          }
        break;
    }
  });
}

// Draws the body in columns 1 to 3 and a horn that grows by a row above and below in each of the
// next five columns. With top = 2 the last column covers rows 3 to 16, inside the 20-row image.
void Speaker(const Set& set, int top) {
  Fill(set, 1, top + 5, 4, top + 11, kGlyph);
  for (int i = 0; i < 5; ++i) Fill(set, 4 + i, top + 5 - i, 5 + i, top + 11 + i, kGlyph);
}

// Play, pause, stop, sound, muted and volume in 16 x 20 images.
std::vector<BYTE> PlayerStrip() {
  return MakeStrip(6, 16, 20, kMask, [](int image, const Set& set) {
    switch (image) {
      case 0:
        // The triangle is built from columns: the first covers rows 5 to 14 and the ninth only
        // rows 9 and 10. Integer halving makes the edge step once every two columns.
        for (int x = 0; x < 9; ++x) Fill(set, 4 + x, 5 + x / 2, 5 + x, 15 - x / 2, kGlyph);
        break;
      case 1:
        Fill(set, 4, 5, 7, 15, kGlyph);
        Fill(set, 9, 5, 12, 15, kGlyph);
        break;
      case 2: Fill(set, 4, 6, 12, 14, kGlyph); break;
      case 3:
        Speaker(set, 2);
        Fill(set, 11, 7, 12, 13, kGlyph);
        Fill(set, 13, 5, 14, 15, kGlyph);
        break;
      case 4:
        Speaker(set, 2);
        // A five-pixel cross to the right of the horn; its strokes meet at column 12, row 9.
        for (int i = 0; i < 5; ++i) {
          set(10 + i, 7 + i, kAccent);
          set(14 - i, 7 + i, kAccent);
        }
        break;
      default:
        // A rising wedge, from one row at x = 0 to ten rows at x = 11, where 110 / 12 gives 9. The
        // multiplication has to come first, since 10 / 12 alone is 0 and would flatten it.
        for (int x = 0; x < 12; ++x) Fill(set, 2 + x, 15 - x * 10 / 12, 3 + x, 16, kGlyph);
        break;
    }
  });
}

// One image for the single button of kSeekBar, so the count and size here must match that array.
std::vector<BYTE> SeekStrip() {
  return MakeStrip(1, 16, 16, kMask, [](int, const Set& set) { Fill(set, 1, 7, 15, 9, kGlyph); });
}

// A launcher: a large rounded tile on the panel's colour with a symbol (0 files, 1 folder,
// 2 disc); the hot form is lighter.
std::vector<BYTE> LaunchStrip(int kind, bool hot) {
  const COLORREF panel = RGB(47, 47, 47);
  const COLORREF tile = hot ? RGB(88, 96, 110) : RGB(64, 68, 76);
  const COLORREF mark = hot ? RGB(255, 255, 255) : RGB(220, 224, 230);
  return MakeStrip(1, kLaunchW, kLaunchH, panel, [&](int, const Set& set) {
    for (int y = 2; y < kLaunchH - 2; ++y)
      for (int x = 2; x < kLaunchW - 2; ++x) {
        // cx and cy measure how far a pixel lies inside the corner zone and are 0 along the
        // straight edges, so a single circle test rounds all four corners. At (2, 2) both are 6
        // and 72 > 36 leaves the panel colour; at (4, 4) 32 passes; at (2, 8) the sum is exactly
        // 36 and the edge is drawn.
        const int cx = x < 8 ? 8 - x : (x >= kLaunchW - 8 ? x - (kLaunchW - 9) : 0);
        const int cy = y < 8 ? 8 - y : (y >= kLaunchH - 8 ? y - (kLaunchH - 9) : 0);
        if (cx * cx + cy * cy <= 36) set(x, y, tile);
      }
    const int mx = kLaunchW / 2, my = kLaunchH / 2;
    if (kind == 0) {  // a sheet with a folded corner and a plus
      Fill(set, mx - 12, my - 16, mx + 8, my + 16, mark);
      // Painting the inside again in the tile colour turns the solid sheet into a two-pixel
      // outline, so this must come before the plus is drawn.
      Fill(set, mx - 10, my - 14, mx + 6, my + 14, tile);
      Fill(set, mx - 2, my - 6, mx + 1, my + 7, mark);
      Fill(set, mx - 7, my - 1, mx + 6, my + 2, mark);
    } else if (kind == 1) {  // a folder
      // The tab lies directly on the body, and the inner fill starts four rows below the body's
      // top, leaving a thick band there and two-pixel borders elsewhere.
      Fill(set, mx - 18, my - 12, mx - 4, my - 8, mark);
      Fill(set, mx - 18, my - 8, mx + 18, my + 14, mark);
      Fill(set, mx - 16, my - 4, mx + 16, my + 12, tile);
    } else {  // a disc
      for (int y = -16; y <= 16; ++y)
        for (int x = -16; x <= 16; ++x) {
          // Up to 16 is the hole, below 40 the inner ring, above 200 the rim, and between them the
          // tile colour. A distance of 5 (25) is marked, 10 (100) is tile and 15 (225) is marked
          // again.
          const int d = x * x + y * y;
          if (d <= 256 && d > 16) set(mx + x, my + y, d > 200 || d < 40 ? mark : tile);
        }
    }
  });
}

// Type images (standard task, DVD task) and status images (none, queued, working, done,
// failed) of the details list, 20 x 20.
std::vector<BYTE> TypeStrip() {
  return MakeStrip(2, 20, 20, kMask, [](int image, const Set& set) {
    if (image == 0) {
      Fill(set, 3, 4, 17, 16, kGlyph);
      Fill(set, 5, 6, 15, 14, RGB(120, 170, 220));
    } else {
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
          // The same ring test as the task bar's disc, scaled to 20 x 20: 8 pixels from the centre
          // gives 64 and is drawn, 2 pixels gives 4 and is left open.
          const int d = (x - 10) * (x - 10) + (y - 10) * (y - 10);
          if (d <= 72 && d > 6) set(x, y, kGlyph);
        }
    }
  });
}

std::vector<BYTE> StatusStrip() {
  return MakeStrip(5, 20, 20, kMask, [](int image, const Set& set) {
    switch (image) {
      // Nothing is drawn, so a task without a status shows only background while the later images
      // keep their indexes.
      case 0: break;
      case 1: Fill(set, 6, 9, 14, 11, kGlyph); break;
      case 2:
        for (int x = 0; x < 9; ++x) Fill(set, 6 + x, 5 + x / 2, 7 + x, 15 - x / 2, kGreen);
        break;
      case 3:
        // The short stroke of the tick descends to the right, and the long one climbs from row 12
        // at column 8 to row 5 at column 15. Each step is a 2 x 2 block, which keeps the diagonals
        // joined.
        for (int i = 0; i < 4; ++i) Fill(set, 4 + i, 10 + i, 6 + i, 12 + i, kGreen);
        for (int i = 0; i < 8; ++i) Fill(set, 8 + i, 12 - i, 10 + i, 14 - i, kGreen);
        break;
      default:
        for (int i = 0; i < 10; ++i) {
          Fill(set, 5 + i, 5 + i, 7 + i, 6 + i, kAccent);
          Fill(set, 13 - i, 5 + i, 15 - i, 6 + i, kAccent);
        }
        break;
    }
  });
}

// The strips are drawn during static initialisation. kResources reads their data() and size() when
// it is initialised itself, and within one source file that happens in order of definition, so
// these must stay above it.
const std::vector<BYTE> g_taskStrip = TaskStrip();
const std::vector<BYTE> g_playerStrip = PlayerStrip();
const std::vector<BYTE> g_seekStrip = SeekStrip();
const std::vector<BYTE> g_launchFiles = LaunchStrip(0, false);
const std::vector<BYTE> g_launchFilesHot = LaunchStrip(0, true);
const std::vector<BYTE> g_launchFolder = LaunchStrip(1, false);
const std::vector<BYTE> g_launchFolderHot = LaunchStrip(1, true);
const std::vector<BYTE> g_launchDVD = LaunchStrip(2, false);
const std::vector<BYTE> g_launchDVDHot = LaunchStrip(2, true);
const std::vector<BYTE> g_types = TypeStrip();
const std::vector<BYTE> g_states = StatusStrip();

// ---- context menus ----

#define QV_QUEUE_ITEMS(stopText)                                 \
  {MF_STRING, ID_QVCONV_ADD_FILES, "Add &File(s)..."},           \
      {MF_STRING, ID_QVCONV_ADD_FOLDER, "Add a F&older..."},     \
      {MF_STRING, ID_QVCONV_ADD_DVD, "Add a D&VD..."},           \
      {MF_SEPARATOR, 0, nullptr},                                \
      {MF_STRING, ID_QVCONV_CONVERT, "&Convert\tCtrl+Shift+S"},  \
      {MF_STRING, ID_QVCONV_STOP, stopText},                     \
      {MF_STRING, ID_QVCONV_PAUSE, "&Pause"}

// The items form a flat list in which MF_END closes a level. The first entry is the only top-level
// popup, hence its own MF_END; the entries after it are its contents, up to Select All, which ends
// them.
const MENUITEMTEMPLATE kGeneralItems[] = {
    {MF_POPUP | MF_END, 0, "(General)"},
    QV_QUEUE_ITEMS("S&top\tCtrl+Shift+T"),
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_QV_SELECT_ALL, "Select &All\t Ctrl+A"},
};

// Each submenu's last item carries MF_END, so a new entry must go before it. Move to Bottom closes
// the Order submenu and Select All closes the enclosing popup, which is why this macro has to come
// last in an array.
#define QV_SELECTION_TAIL                                                 \
  {MF_POPUP, 0, "Pla&y"}, {MF_STRING, ID_QVCONV_PLAY_SOURCE, "&Source"},  \
      {MF_STRING | MF_END, ID_QVCONV_PLAY_TARGET, "&Target"},             \
      {MF_POPUP, 0, "File I&nformation"},                                 \
      {MF_STRING, ID_QVCONV_SOURCE_INFO, "&Source"},                      \
      {MF_STRING | MF_END, ID_QVCONV_TARGET_INFO, "&Target"},             \
      {MF_SEPARATOR, 0, nullptr},                                         \
      {MF_STRING, ID_QV_RENAME, "Rena&me\t F2"},                          \
      {MF_STRING, ID_QVCONV_EDIT_DVD_PLAYLIST, "&Edit DVD Playlist..."},  \
      {MF_SEPARATOR, 0, nullptr},                                         \
      {MF_POPUP, 0, "O&rder"},                                            \
      {MF_STRING, ID_QV_MOVE_UP, "Move &Up"},                             \
      {MF_STRING, ID_QV_MOVE_DOWN, "Move &Down"},                         \
      {MF_STRING, ID_QV_MOVE_TOP, "Move to &Top"},                        \
      {MF_STRING | MF_END, ID_QV_MOVE_BOTTOM, "Move to &Bottom"},         \
      {MF_STRING | MF_END, ID_QV_SELECT_ALL, "Select &All\t Ctrl+A"}

const MENUITEMTEMPLATE kSelectedItems[] = {
    {MF_POPUP | MF_END, 0, "(Selected)"},
    QV_QUEUE_ITEMS("S&top\tCtrl+Shift+T"),
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_QVCONV_INSERT_SELECTED_ITUNES, "&Insert into iTunes..."},
    QV_SELECTION_TAIL,
};

// Matches kSelectedItems except for the iTunes entry and the Stop text, which has no shortcut
// here. Changes to the shared entries belong in the macros, so that both menus get them.
const MENUITEMTEMPLATE kSelectedNoITunesItems[] = {
    {MF_POPUP | MF_END, 0, "(Selected)"},
    QV_QUEUE_ITEMS("S&top"),
    {MF_SEPARATOR, 0, nullptr},
    QV_SELECTION_TAIL,
};

// The count covers every entry of the flat array, popup headers, separators and nested items
// included: the general menu has 1 + 7 + 2 = 10.
const MENUTEMPLATE kGeneral = {kGeneralItems, static_cast<UINT>(std::size(kGeneralItems))};
const MENUTEMPLATE kSelected = {kSelectedItems, static_cast<UINT>(std::size(kSelectedItems))};
const MENUTEMPLATE kSelectedNoITunes = {kSelectedNoITunesItems, static_cast<UINT>(std::size(kSelectedNoITunesItems))};

// sizeof needs the array itself; a pointer passed as words would give the pointer's size instead
// of, say, 30 bytes for the 15 words of kTaskBar.
#define QV_TOOLBAR(id, words) \
  { RT_TOOLBAR, MAKEINTRESOURCEA(id), words, sizeof words }
#define QV_BITMAP(id, dib) win32::BitmapResource(id, dib.data(), DWORD(dib.size()))

// A toolbar and its normal picture share an id under different resource types, because loading a
// toolbar looks up both by the same number. Hot pictures have the same type as the normal ones and
// therefore need ids of their own.
const win32::ResourceItem kResources[] = {
    win32::DialogResource(IDD_QV_MAIN_VIEW, kMain),
    QV_TOOLBAR(IDR_QV_TASK_BAR, kTaskBar),
    QV_TOOLBAR(IDR_QV_PLAYER_BAR, kPlayerBar),
    QV_TOOLBAR(IDR_QV_SEEK_BAR, kSeekBar),
    QV_TOOLBAR(IDR_QV_LAUNCH_FILES, kLaunchFiles),
    QV_TOOLBAR(IDR_QV_LAUNCH_FOLDER, kLaunchFolder),
    QV_TOOLBAR(IDR_QV_LAUNCH_DVD, kLaunchDVD),
    QV_BITMAP(IDR_QV_TASK_BAR, g_taskStrip),
    QV_BITMAP(IDR_QV_PLAYER_BAR, g_playerStrip),
    QV_BITMAP(IDR_QV_SEEK_BAR, g_seekStrip),
    QV_BITMAP(IDR_QV_LAUNCH_FILES, g_launchFiles),
    QV_BITMAP(IDR_QV_LAUNCH_FILES_HOT, g_launchFilesHot),
    QV_BITMAP(IDR_QV_LAUNCH_FOLDER, g_launchFolder),
    QV_BITMAP(IDR_QV_LAUNCH_FOLDER_HOT, g_launchFolderHot),
    QV_BITMAP(IDR_QV_LAUNCH_DVD, g_launchDVD),
    QV_BITMAP(IDR_QV_LAUNCH_DVD_HOT, g_launchDVDHot),
    QV_BITMAP(IDB_QV_TASK_TYPES, g_types),
    QV_BITMAP(IDB_QV_TASK_STATES, g_states),
    {RT_RCDATA, MAKEINTRESOURCEA(IDB_QV_PANEL_VISIT), kVisitPng, sizeof kVisitPng},
    win32::MenuResource(IDR_QV_MENU_GENERAL, kGeneral),
    win32::MenuResource(IDR_QV_MENU_SELECTED, kSelected),
    win32::MenuResource(IDR_QV_MENU_SELECTED_NO_ITUNES, kSelectedNoITunes),
};

// Each prompt has the id of its command. By MFC's convention the text before the line break goes
// to the status bar and the text after it is the tooltip, so the player entries that begin with a
// break have a tooltip only.
const win32::StringItem kStrings[] = {
    {ID_QV_SELECT_ALL, "Select all items in the list\nSelect All"},
    {ID_QV_INVERT_SELECTION, "Set selection to opposite\nInvert Selection"},
    {ID_QV_REMOVE, "Remove selected item(s)\nRemove"},
    {ID_QVCONV_TASK_REMOVE, "Remove selected item(s)\nRemove"},
    {ID_QV_MOVE_UP, "Move selected item(s) up\nMove Up"},
    {ID_QV_MOVE_DOWN, "Move selected item(s) down\nMove Down"},
    {ID_QV_MOVE_TOP, "Move selected item(s) to top of the list\nMove to Top"},
    {ID_QV_MOVE_BOTTOM, "Move selected item(s) to bottom of the list\nMove to Bottom"},
    {ID_QV_RENAME, "Rename selected item(s)\nRename"},
    {ID_QVCONV_TASK_RENAME, "Rename selected item(s)\nRename"},
    {ID_QVCONV_PLAY_SOURCE, "Click to play the source file\nPlay Source"},
    {ID_QVCONV_TASK_PLAY_SOURCE, "Click to play the source file\nPlay Source"},
    {ID_QV_PLAYER_PLAY_SOURCE, "Click to play the source file\nPlay Source"},
    {ID_QVCONV_PLAY_TARGET, "Click to play the target file\nPlay Target"},
    {ID_QVCONV_TASK_PLAY_TARGET, "Click to play the target file\nPlay Target"},
    {ID_QV_PLAYER_PLAY, "\nPlay"},
    {ID_QV_PLAYER_PAUSE, "\nPause"},
    {ID_QV_PLAYER_STOP, "\nStop"},
    {ID_QV_PLAYER_MUTE, "\nMute/Sound"},
};
ZR_DECLARE_RESOURCES(kResources, kStrings);

}  // namespace
