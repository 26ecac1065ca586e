// The main frame's menu, accelerators, icon, result-message pictures, completion sound and the
// command prompts, in the program's resource tables.
#include <cmath>
#include <vector>

#include "app/frame_resource.h"
#include "win32/resource.h"

namespace {

// The menu tree is flattened: a popup's items follow it directly, and MF_END marks the last item
// of a level. "&Thumbnails" closes "&Tasks List Style", which carries MF_END itself and so closes
// "&View" too; "&Tasks" is then back on the menu bar. If the last item of a level changes, MF_END
// has to move with it.
const MENUITEMTEMPLATE kMainMenuItems[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, ID_QVCONV_PREFERENCES, "&Preferences..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_QVCONV_APP_EXIT, "E&xit"},
    {MF_POPUP, 0, "&View"},
    {MF_POPUP | MF_END, 0, "&Tasks List Style"},
    {MF_STRING, ID_QVCONV_LIST_DETAILS, "&Details"},
    {MF_STRING | MF_END, ID_QVCONV_LIST_THUMBNAILS, "&Thumbnails"},
    {MF_POPUP, 0, "&Tasks"},
    {MF_STRING, ID_QVCONV_CONVERT, "&Convert\tCtrl+Shift+S"},
    {MF_STRING, ID_QVCONV_STOP, "S&top\tCtrl+Shift+T"},
    {MF_STRING, ID_QVCONV_PAUSE, "&Pause"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_QVCONV_INSERT_COMPLETED_ITUNES, "&Insert to iTunes..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_QVCONV_SCHEDULE, "Scheduled Conversion..."},
    {MF_STRING | MF_END, ID_QVCONV_TURN_OFF_WHEN_DONE, "Turn Off Computer When Done"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING, ID_QVCONV_HELP_CONTENTS, "&Contents...\tF1"},
    {MF_STRING, ID_QVCONV_VISIT_ONLINE, "&Visit Qevaline Mobile Online..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, ID_QVCONV_SUPPORT_FORUMS, "&Support Forums..."},
    {MF_STRING, ID_QVCONV_FAQ, "&FAQ..."},
    {MF_STRING, ID_QVCONV_SUPPORT_TICKET, "Su&bmit Support Ticket..."},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_QVCONV_APP_ABOUT, "&About..."},
};
const MENUTEMPLATE kMainMenu = {kMainMenuItems, static_cast<UINT>(std::size(kMainMenuItems))};

// FVIRTKEY makes the keys virtual-key codes, so letters are written as capitals and match whatever
// the state of Caps Lock. The shortcut text in kMainMenuItems is only display and has to be
// changed together with this table.
constexpr BYTE kVirtKey = FVIRTKEY | FNOINVERT;
const ACCEL kMainKeys[] = {
    {kVirtKey | FSHIFT, VK_F1, ID_QVCONV_CONTEXT_HELP},
    {kVirtKey | FCONTROL | FSHIFT, 'S', ID_QVCONV_CONVERT},
    {kVirtKey | FCONTROL | FSHIFT, 'T', ID_QVCONV_STOP},
};
const win32::AcceleratorTable kMainAccel = {kMainKeys, static_cast<UINT>(std::size(kMainKeys))};

// Writes the low byte first, as the icon, bitmap and wave formats need: Put(out, 40, 4) appends
// 40, 0, 0, 0. At most 4 bytes can be asked for, since shifting a DWORD by 32 is undefined.
void Put(std::vector<BYTE>& out, DWORD v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(BYTE(v >> (8 * i)));
}

// 32-bit pixels of an n x n picture, bottom-up, from a function of (x, y) giving ARGB.
template <class F>
void PutPixels(std::vector<BYTE>& out, int n, F pixel) {
  for (int row = 0; row < n; ++row)
    for (int x = 0; x < n; ++x) {
      // The first row written is the bottom line: for n = 48 it asks for y = 47, so the callback
      // counts y from the top.
      const DWORD argb = pixel(x, n - 1 - row);
      out.push_back(BYTE(argb)), out.push_back(BYTE(argb >> 8)), out.push_back(BYTE(argb >> 16));
      out.push_back(BYTE(argb >> 24));
    }
}

// The frame icon, 48 and 32 pixels: a blue rounded square with a white play triangle.
DWORD IconPixel(int n, int x, int y) {
  // cx and cy tell how far the point reaches into a corner band, 0 between the bands. For n = 48,
  // r is 8: x = 0 gives 8, x = 7 and x = 40 give 1, x = 47 gives 8. Point (0, 0) gives 128 > 64
  // and is transparent.
  const int r = n / 6;
  const int cx = x < r ? r - x : (x >= n - r ? x - (n - r - 1) : 0);
  const int cy = y < r ? r - y : (y >= n - r ? y - (n - r - 1) : 0);
  if (cx * cx + cy * cy > r * r) return 0;
  const int left = n * 3 / 8, right = n * 3 / 4, mid = n / 2;
  // Cross-multiplied to avoid a division: for n = 48 the half height is 12 at x = 18 and shrinks
  // to 0 at the tip, x = 36.
  const bool play = x >= left && x <= right && std::abs(y - mid) * (right - left) <= (right - x) * (n / 4);
  return play ? 0xFFFFFFFF : 0xFF2060C0;
}

std::vector<BYTE> MakeIcon() {
  const int sizes[] = {48, 32};
  std::vector<BYTE> ico;
  Put(ico, 0, 2), Put(ico, 1, 2), Put(ico, 2, 2);
  // The images start after the 6-byte header and two 16-byte entries, at 38. The 48-pixel one
  // takes 40 + 9216 + 384 = 9640 bytes, so the 32-pixel one starts at 9678. Both loops have to
  // walk the sizes in the same order and agree on the byte counts, or the offsets point at the
  // wrong data.
  DWORD offset = 6 + 16 * 2;
  for (int n : sizes) {
    const DWORD bytes = 40 + n * n * 4 + ((n + 31) / 32) * 4 * n;
    Put(ico, n, 1), Put(ico, n, 1), Put(ico, 0, 2), Put(ico, 1, 2), Put(ico, 32, 2), Put(ico, bytes, 4);
    Put(ico, offset, 4);
    offset += bytes;
  }
  for (int n : sizes) {
    const DWORD maskStride = ((n + 31) / 32) * 4;
    // The header gives twice the height because an icon image holds the colour rows and then the
    // mask rows.
    Put(ico, 40, 4), Put(ico, n, 4), Put(ico, 2 * n, 4), Put(ico, 1, 2), Put(ico, 32, 2);
    Put(ico, 0, 4), Put(ico, n * n * 4 + maskStride * n, 4), Put(ico, 0, 4), Put(ico, 0, 4), Put(ico, 0, 4),
        Put(ico, 0, 4);
    PutPixels(ico, n, [n](int x, int y) { return IconPixel(n, x, y); });
    // Mask rows are padded to 4 bytes, so 48 pixels take 8 bytes, not 6. A set bit, highest bit
    // leftmost, marks a transparent pixel.
    std::vector<BYTE> mask(maskStride * n, 0);
    for (int row = 0; row < n; ++row)
      for (int x = 0; x < n; ++x)
        if (IconPixel(n, x, n - 1 - row) == 0) mask[row * maskStride + x / 8] |= BYTE(0x80 >> (x % 8));
    ico.insert(ico.end(), mask.begin(), mask.end());
  }
  return ico;
}

// A 16 x 16 packed 24-bit DIB on the magenta key colour: a green tick or a red cross.
std::vector<BYTE> MakeResultBitmap(bool ok) {
  // The outer % 4 turns a padding of 4 into 0: a row of 48 bytes needs none, so the padding loop
  // below adds nothing at this size.
  const int n = 16, stride = n * 3 + ((4 - (n * 3) % 4) % 4);
  std::vector<BYTE> dib;
  Put(dib, 40, 4), Put(dib, n, 4), Put(dib, n, 4), Put(dib, 1, 2), Put(dib, 24, 2);
  Put(dib, 0, 4), Put(dib, stride * n, 4), Put(dib, 0, 4), Put(dib, 0, 4), Put(dib, 0, 4), Put(dib, 0, 4);
  for (int row = 0; row < n; ++row) {
    const int y = n - 1 - row;
    for (int x = 0; x < n; ++x) {
      bool on;
      // The tick falls from (2, 8) to (6, 12) and rises to (15, 3); the cross follows both
      // diagonals. The tolerance of 1 makes a stroke three pixels high.
      if (ok) on = (x >= 2 && x <= 6 && std::abs(y - (x + 6)) <= 1) || (x >= 6 && std::abs(y - (18 - x)) <= 1);
      else on = std::abs(x - y) <= 1 || std::abs(x + y - 15) <= 1;
      const COLORREF c = !on ? RGB(255, 0, 255) : (ok ? RGB(40, 170, 60) : RGB(210, 40, 40));
      dib.push_back(GetBValue(c)), dib.push_back(GetGValue(c)), dib.push_back(GetRValue(c));
    }
    for (int p = n * 3; p < stride; ++p) dib.push_back(0);
  }
  return dib;
}

// The completion sound: a short two-tone chime, 16-bit mono WAVE at 22,050 Hz.
std::vector<BYTE> MakeChime() {
  // 0.3 seconds are 6615 samples or 13,230 data bytes. The RIFF size leaves out its own first 8
  // bytes: 36 of headers plus the data, 13,266.
  const int rate = 22050, count = rate * 3 / 10;
  std::vector<BYTE> wav;
  auto tag = [&wav](const char* t) { wav.insert(wav.end(), t, t + 4); };
  tag("RIFF"), Put(wav, 36 + count * 2, 4), tag("WAVE");
  tag("fmt "), Put(wav, 16, 4), Put(wav, 1, 2), Put(wav, 1, 2), Put(wav, rate, 4), Put(wav, rate * 2, 4);
  Put(wav, 2, 2), Put(wav, 16, 2);
  tag("data"), Put(wav, count * 2, 4);
  for (int i = 0; i < count; ++i) {
    // The pitch changes after 3307 samples, at almost 0.15 seconds, where both tones are close to
    // a whole number of cycles (132 and 198), so the join makes only a small step. The last factor
    // below fades the volume in a straight line towards 0.
    const double t = double(i) / rate, f = i < count / 2 ? 880.0 : 1320.0;
    const double v = std::sin(2 * 3.14159265358979 * f * t) * 9000.0 * (1.0 - double(i) / count);
    // Going through short keeps the sign, and the unsigned step gives the bit pattern that Put
    // splits. Casting a negative double straight to an unsigned type would be undefined.
    Put(wav, DWORD(static_cast<unsigned short>(static_cast<short>(v))), 2);
  }
  return wav;
}

// These four have to stay above kResources: objects in one source file are initialised in order of
// definition, and the table takes their data pointers and sizes. Being const, they don't
// reallocate afterwards.
const std::vector<BYTE> g_icon = MakeIcon();
const std::vector<BYTE> g_resultOk = MakeResultBitmap(true);
const std::vector<BYTE> g_resultFailed = MakeResultBitmap(false);
const std::vector<BYTE> g_chime = MakeChime();

// The menu, the accelerators and the icon can share one id, since resource ids need to be unique
// only within a type.
const win32::ResourceItem kResources[] = {
    win32::MenuResource(IDR_QVCONV_MAINFRAME, kMainMenu),
    win32::AcceleratorResource(IDR_QVCONV_MAINFRAME, kMainAccel),
    win32::IconResource(IDR_QVCONV_MAINFRAME, g_icon.data(), DWORD(g_icon.size())),
    win32::BitmapResource(IDB_QVCONV_RESULT_OK, g_resultOk.data(), DWORD(g_resultOk.size())),
    win32::BitmapResource(IDB_QVCONV_RESULT_FAILED, g_resultFailed.data(), DWORD(g_resultFailed.size())),
    {"sound", MAKEINTRESOURCEA(IDR_QVCONV_COMPLETION_SOUND), g_chime.data(), DWORD(g_chime.size())},
};

// The frame's title, then each command's status-bar prompt and, after "\n", its tooltip title.
const win32::StringItem kStrings[] = {
    {IDR_QVCONV_MAINFRAME, "Qevaline Mobile"},
    {ID_QVCONV_TASK_ITUNES, "Insert all selected and completed task(s) into iTunes\nInsert into iTunes"},
    {ID_QVCONV_TASK_EDIT_DVD, "Edit the selected DVD playlist\nEdit DVD playlist"},
    {ID_QVCONV_ADD_FILES, "Use to insert files into the Tasks List\nInsert Files"},
    {ID_QVCONV_ADD_FOLDER, "Use to insert the contents of a folder into the Tasks List\nInsert Folders"},
    {ID_QVCONV_ADD_DVD, "Use to insert the DVD(s) into the Tasks List\nInsert DVD(s)"},
    {ID_QVCONV_PREFERENCES, "Show application preferences\nPreferences"},
    {ID_QVCONV_TURN_OFF_WHEN_DONE,
     "Enable/Disable automatic computer turn off when conversions are done\nTurn off computer when done"},
    {ID_QVCONV_EDIT_DVD_PLAYLIST, "Edit the selected DVD playlist\nEdit DVD playlist"},
    {ID_QVCONV_INSERT_COMPLETED_ITUNES, "Insert all completed task(s) into iTunes\nInsert completed task(s) into iTunes"},
    {ID_QVCONV_CONVERT, "Start files conversion\nConvert"},
    {ID_QVCONV_STOP, "Stop files conversion\nStop"},
    {ID_QVCONV_PAUSE, "Pause files conversion\nPause"},
    {ID_QVCONV_RESUME, "Resume files conversion\nResume"},
    {ID_QVCONV_SCHEDULE, "Schedule a conversion for later execution\nScheduled Conversion"},
    {ID_QVCONV_PLAY_TARGET, "Click to play the target file\nPlay Target"},
    {ID_QVCONV_PLAY_SOURCE, "Click to play the source file\nPlay Source"},
    {ID_QVCONV_TARGET_INFO,
     "Shows video, audio and generic information about target file\nTarget File Information"},
    {ID_QVCONV_SOURCE_INFO,
     "Shows video, audio and generic information about source file\nSource File Information"},
    {ID_QVCONV_INSERT_SELECTED_ITUNES, "Insert all selected and completed task(s) into iTunes\nInsert into iTunes"},
    {ID_QVCONV_VISIT_ONLINE, "Visit Qevaline for iPod Online\nVisit Qevaline for iPod Online"},
    {ID_QVCONV_CHECK_UPDATES, "Check the application for new updates\nCheck the application for new updates"},
    {ID_QVCONV_LIST_DETAILS, "Use to switch the tasks list style to details view\ndetails tasks list"},
    {ID_QVCONV_LIST_THUMBNAILS, "Use to switch the tasks list style to thumbnails view\nthumbnails tasks list"},
    {ID_QVCONV_SUPPORT_FORUMS, "Qevaline Pro Support Forums\nQevaline Pro Support Forums"},
    {ID_QVCONV_FAQ, "Frequently Asked Questions\nFrequently Asked Questions"},
    {ID_QVCONV_SUPPORT_TICKET, "Submit Support Ticket\nSubmit Support Ticket"},
    {ID_QVCONV_APP_ABOUT, "About Qevaline Mobile..."},
    {ID_QVCONV_APP_EXIT, "Quit the application\nExit"},
    {ID_QVCONV_HELP_CONTENTS, "Show help contents table\nContents"},
    {ID_QVCONV_CONTEXT_HELP, "Show specific help for an item\nWhat's This"},
};
ZR_DECLARE_RESOURCES(kResources, kStrings);

}  // namespace
