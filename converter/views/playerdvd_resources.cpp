// The DVD source views' and the DVD chapter dialog's templates, the DVD preview toolbars with
// their pictures (drawn here), the tree's check boxes and their texts.
#include <windows.h>
#include <afxtoolbar.h>
#include <commctrl.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "views/picture_strip.h"
#include "views/playerdvd_resource.h"

namespace {

// The id of labels and lines that no code looks up. A control that has to be found needs an id of
// its own.
constexpr WORD kNoId = 0xFFFF;
// The style of a page placed inside another window. DS_CONTROL lets the Tab key move between the
// host's controls and the page's, and the point size and typeface of a template are read only with
// DS_SETFONT.
constexpr DWORD kForm = WS_CHILD | DS_SETFONT | DS_CONTROL;

// ---- templates ----

const DLGITEMTEMPLATE kContentsItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
              TVS_SHOWSELALWAYS | TVS_CHECKBOXES,
     .x = 4, .y = 4, .cx = 158, .cy = 150, .id = IDC_QV_DVD_TREE, .windowClass = WC_TREEVIEWA, .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 4, .y = 158, .cx = 50, .cy = 14,
     .id = IDC_QV_DVD_ENTIRE, .windowClass = "Button", .title = "&Entire DVD"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 58, .y = 158, .cx = 50, .cy = 14,
     .id = IDC_QV_DVD_MAIN_MOVIE, .windowClass = "Button", .title = "&Main Movie"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 112, .y = 158, .cx = 50, .cy = 14,
     .id = IDC_QV_DVD_SELECT_NONE, .windowClass = "Button", .title = "Select &None"},
};
// The item count comes from the array, so a new control needs only a new entry. The controls end
// at 162 x 172 (112 + 50 and 158 + 14), which leaves a margin of 4 units at the right and bottom.
const DLGTEMPLATE kContents = {.style = kForm, .cdit = std::size(kContentsItems), .cx = 166, .cy = 176,
                               .title = "", .pointsize = 8, .typeface = "MS Shell Dlg", .items = kContentsItems};

// The order of the entries is the tab order. The "Audio Track" label must stay directly before the
// audio list, because its access key moves the focus to the next control that can take it.
const DLGITEMTEMPLATE kFeaturesItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT, .x = 4, .y = 4, .cx = 120, .cy = 8, .id = kNoId,
     .windowClass = "Static", .title = "Audio &Track:"},
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
              LVS_NOSORTHEADER,
     .x = 4, .y = 14, .cx = 158, .cy = 70, .id = IDC_QV_DVD_AUDIO_LIST, .windowClass = WC_LISTVIEWA, .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, .x = 4, .y = 90, .cx = 120, .cy = 10,
     .id = IDC_QV_DVD_SUBPICTURE, .windowClass = "Button", .title = "S&ubpicture:"},
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
              LVS_NOSORTHEADER,
     .x = 4, .y = 102, .cx = 158, .cy = 70, .id = IDC_QV_DVD_SUBTITLES_LIST, .windowClass = WC_LISTVIEWA,
     .title = ""},
};
// The same 166 x 176 as kContents, so both pages fit the same place on the tab control.
const DLGTEMPLATE kFeatures = {.style = kForm, .cdit = std::size(kFeaturesItems), .cx = 166, .cy = 176,
                               .title = "", .pointsize = 8, .typeface = "MS Shell Dlg", .items = kFeaturesItems};

// The two bar entries lack WS_VISIBLE: they are not seen and only carry a rectangle. The seek bar
// ends at 178 + 166 = 344, two units before the time display, which ends at 346 + 52 = 398, the
// right edge of the view.
const DLGITEMTEMPLATE kSourceItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, .x = 0, .y = 0, .cx = 172, .cy = 204,
     .id = IDC_QV_DVD_TAB, .windowClass = WC_TABCONTROLA, .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT, .x = 178, .y = 0, .cx = 220, .cy = 150, .id = IDC_QV_DVD_VIDEO,
     .windowClass = "Static", .title = ""},
    {.style = WS_CHILD, .x = 178, .y = 170, .cx = 220, .cy = 18, .id = IDC_QV_DVD_PLAYER_BAR, .windowClass = "Static",
     .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, .x = 346, .y = 153, .cx = 52, .cy = 14,
     .id = IDC_QV_DVD_TIME, .windowClass = "Static", .title = "00:00:00"},
    {.style = WS_CHILD, .x = 178, .y = 153, .cx = 166, .cy = 14, .id = IDC_QV_DVD_SEEK_BAR, .windowClass = "Static",
     .title = ""},
};
// The tab control is 172 x 204 and a page 166 x 176, so 28 units of height remain for the tabs and
// the border.
const DLGTEMPLATE kSource = {.style = kForm, .cdit = std::size(kSourceItems), .cx = 398, .cy = 204, .title = "",
                             .pointsize = 8, .typeface = "MS Shell Dlg", .items = kSourceItems};

// The check box, the "DVD" label and the view's place start hidden. The place is 398 x 204,
// exactly the size of kSource, so change the two together. Its id and the check box's have the
// same numbers as the lists of the features page (1018 and 1019), so look each of them up only in
// its own dialog.
const DLGITEMTEMPLATE kChaptersItems[] = {
    {.style = WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, .x = 7, .y = 214, .cx = 200, .cy = 10, .id = IDC_QV_DVD_SPLIT,
     .windowClass = "Button", .title = "&Put each chapter in a separate file"},
    {.style = WS_CHILD | SS_LEFT, .x = 7, .y = 4, .cx = 40, .cy = 8, .id = kNoId, .windowClass = "Static",
     .title = "&DVD:"},
    {.style = WS_CHILD | SS_LEFT, .x = 4, .y = 4, .cx = 398, .cy = 204, .id = IDC_QV_DVD_VIEW_PLACE,
     .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, .x = 0, .y = 228, .cx = 406, .cy = 1, .id = kNoId,
     .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, .x = 236, .y = 234, .cx = 50,
     .cy = 14, .id = IDOK, .windowClass = "Button", .title = "&OK"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 292, .y = 234, .cx = 50, .cy = 14,
     .id = IDCANCEL, .windowClass = "Button", .title = "&Cancel"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 348, .y = 234, .cx = 50, .cy = 14,
     .id = ID_HELP, .windowClass = "Button", .title = "&Help"},
};
// There is no WS_VISIBLE: a modal dialog is shown by the system all the same, but a modeless one
// would need a ShowWindow call.
const DLGTEMPLATE kChapters = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                               .cdit = std::size(kChaptersItems), .cx = 406, .cy = 254,
                               .title = "Select DVD Chapters", .pointsize = 8, .typeface = "MS Shell Dlg",
                               .items = kChaptersItems};

// ---- toolbars ----

const WORD kPlayerBar[] = {1, 16, 20, 7, ID_QV_DVD_PLAY, ID_QV_DVD_PAUSE, ID_QV_DVD_STOP, 0, ID_QV_DVD_MUTE,
                           ID_QV_DVD_MUTED_IMAGE, ID_QV_DVD_VOLUME};
// The layout of a toolbar resource: version 1, image width, image height, number of entries, then
// the entries. The count is kept by hand; the player bar's 7 includes the 0, which is a separator
// and uses no image, so its strip has 6 images. Width and height must match those of the strip.
const WORD kSeekBar[] = {1, 16, 16, 1, ID_QV_DVD_SEEK};

// ---- pictures ----

using qvviews::MakeStrip;

// The background of the toolbar strips. A glyph drawn in this colour would vanish into it.
constexpr COLORREF kTransparent = RGB(192, 192, 192);
constexpr COLORREF kGlyph = RGB(32, 48, 72);
constexpr COLORREF kAccent = RGB(200, 40, 40);

// Right and bottom are exclusive: (4, 5, 7, 15) fills 3 x 10 pixels, and an empty or reversed
// range draws nothing. It does no clipping, so callers keep to the image's size.
void Rect(const std::function<void(int, int, COLORREF)>& set, int l, int t, int r, int b, COLORREF c) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) set(x, y, c);
}

// A loudspeaker: a box and a cone opening to the right.
void Speaker(const std::function<void(int, int, COLORREF)>& set, int top) {
  // With top = 2 the box fills columns 1 to 3, rows 7 to 12.
  Rect(set, 1, top + 5, 4, top + 11, kGlyph);
  // Each column is one pixel taller at both ends than the one before: with top = 2, column 4
  // covers rows 7 to 12 and column 8 rows 3 to 16. In an image 20 rows high, top can be at most 5.
  for (int i = 0; i < 5; ++i) Rect(set, 4 + i, top + 5 - i, 5 + i, top + 11 + i, kGlyph);
}

// Play, pause, stop, sound, muted and volume in 16 x 20 images.
std::vector<BYTE> PlayerStrip() {
  // The images must follow the order of the ids in kPlayerBar with the separator left out, or the
  // buttons show each other's pictures.
  return MakeStrip(6, 16, 20, kTransparent, [](int image, const auto& set) {
    switch (image) {
      case 0:  // a triangle pointing right
        // The integer division moves each edge by one row every two columns: column 4 covers rows
        // 5 to 14, column 12 only rows 9 and 10.
        for (int x = 0; x < 9; ++x) Rect(set, 4 + x, 5 + x / 2, 5 + x, 15 - x / 2, kGlyph);
        break;
      case 1:  // two bars
        Rect(set, 4, 5, 7, 15, kGlyph);
        Rect(set, 9, 5, 12, 15, kGlyph);
        break;
      case 2:  // a square
        Rect(set, 4, 6, 12, 14, kGlyph);
        break;
      case 3:  // a loudspeaker with sound waves
        Speaker(set, 2);
        // Both waves are centred on the cone's rows 3 to 16: the near one covers rows 7 to 12, the
        // far one rows 5 to 14.
        Rect(set, 11, 7, 12, 13, kGlyph);
        Rect(set, 13, 5, 14, 15, kGlyph);
        break;
      case 4:  // a loudspeaker crossed out
        Speaker(set, 2);
        // The strokes cross at (12, 9) and start at column 10, clear of the cone, which ends at
        // column 8.
        for (int i = 0; i < 5; ++i) {
          set(10 + i, 7 + i, kAccent);
          set(14 - i, 7 + i, kAccent);
        }
        break;
      default:  // a rising wedge
        // Multiplying before dividing keeps the slope; x / 12 alone would be 0 throughout. Column
        // 2 is 1 pixel high, column 13 is 10 (11 * 10 / 12 = 9, so rows 6 to 15).
        for (int x = 0; x < 12; ++x) Rect(set, 2 + x, 15 - x * 10 / 12, 3 + x, 16, kGlyph);
        break;
    }
  });
}

// The seek bar's one image: a thin channel.
std::vector<BYTE> SeekStrip() {
  return MakeStrip(1, 16, 16, kTransparent, [](int, const auto& set) { Rect(set, 1, 7, 15, 9, kGlyph); });
}

// Blank, unchecked, checked and partly checked boxes of 13 x 13 on white (the mask colour).
std::vector<BYTE> TreeStates() {
  // The box is filled with 250 rather than 255, so that its inside differs from the mask colour
  // and stays opaque.
  return MakeStrip(4, 13, 13, RGB(255, 255, 255), [](int image, const auto& set) {
    // A tree view takes state image 0 to mean no image, so the real boxes start at 1.
    if (image == 0) return;
    const COLORREF frame = RGB(28, 81, 128), inside = RGB(250, 250, 250);
    Rect(set, 0, 0, 13, 13, frame);
    // Painted over the full square, which leaves a frame one pixel wide.
    Rect(set, 1, 1, 12, 12, inside);
    if (image == 1) return;
    // Checked and partly checked share one tick and differ only in its darkness.
    const COLORREF mark = image == 2 ? RGB(33, 33, 33) : RGB(150, 150, 150);
    // A tick: down from (3, 6) to (5, 8), then up to (9, 4), two pixels thick.
    for (int i = 0; i <= 2; ++i) Rect(set, 3 + i, 6 + i, 4 + i, 8 + i, mark);
    // Starts on column 5, where the first stroke ended, so the two join without a gap.
    for (int i = 0; i <= 4; ++i) Rect(set, 5 + i, 8 - i, 6 + i, 10 - i, mark);
  });
}

// The strips must be defined before kResources, which takes their addresses and sizes. Objects of
// one source file are built in the order of their definitions, so a later strip would be read
// before it exists.
const std::vector<BYTE> g_playerStrip = PlayerStrip();
const std::vector<BYTE> g_seekStrip = SeekStrip();
const std::vector<BYTE> g_treeStates = TreeStates();

// A toolbar and its bitmap carry the same id because MFC loads both by that one number. The
// toolbar sizes are in bytes, hence sizeof and not the number of entries.
const win32::ResourceItem kResources[] = {
    win32::DialogResource(IDD_QV_DVD_CONTENTS, kContents),
    win32::DialogResource(IDD_QV_DVD_FEATURES, kFeatures),
    win32::DialogResource(IDD_QV_DVD_SOURCE, kSource),
    win32::DialogResource(IDD_QV_DVD_CHAPTERS, kChapters),
    {RT_TOOLBAR, MAKEINTRESOURCEA(IDR_QV_DVD_PLAYER_BAR), kPlayerBar, sizeof kPlayerBar},
    {RT_TOOLBAR, MAKEINTRESOURCEA(IDR_QV_DVD_SEEK_BAR), kSeekBar, sizeof kSeekBar},
    win32::BitmapResource(IDR_QV_DVD_PLAYER_BAR, g_playerStrip.data(), DWORD(g_playerStrip.size())),
    win32::BitmapResource(IDR_QV_DVD_SEEK_BAR, g_seekStrip.data(), DWORD(g_seekStrip.size())),
    win32::BitmapResource(IDB_QV_DVD_TREE_STATES, g_treeStates.data(), DWORD(g_treeStates.size())),
};
// In a command's text, MFC shows the part before the newline in the status bar and the part after
// it as the tooltip. These commands have a tooltip only; the tab names are plain text without a
// newline.
const win32::StringItem kStrings[] = {
    {ID_QV_DVD_PLAY, "\nPlay"},
    {ID_QV_DVD_PAUSE, "\nPause"},
    {ID_QV_DVD_STOP, "\nStop"},
    {ID_QV_DVD_MUTE, "\nMute/Sound"},
    {IDS_QV_DVD_CONTENTS_PAGE, "DVD Contents"},
    {IDS_QV_DVD_FEATURES_PAGE, "DVD Features"},
};
ZR_DECLARE_RESOURCES(kResources, kStrings);

}  // namespace
