// The keyboard layout of this platform: a US keyboard with set-1 scan codes.
#include <algorithm>
#include <cstring>
#include <string>

#include "win32/keyboard.h"

namespace {

constexpr UINT kExt = 0xE000;  // prefix of the extended keys in the *_EX translations

// scan holds the one-byte code, with kExt added for an extended key: 0x4D is the keypad 6 and
// 0xE04D is the right arrow.
struct KeyScan {
  BYTE vk;
  WORD scan;
};

// Each virtual key once; the scan code of the key a US keyboard sends for it.
constexpr KeyScan kKeys[] = {
    {VK_CANCEL, kExt | 0x46}, {VK_BACK, 0x0E}, {VK_TAB, 0x0F}, {VK_CLEAR, 0x4C},
    {VK_RETURN, 0x1C}, {VK_SHIFT, 0x2A}, {VK_CONTROL, 0x1D}, {VK_MENU, 0x38},
    {VK_PAUSE, 0x45}, {VK_CAPITAL, 0x3A}, {VK_ESCAPE, 0x01}, {VK_SPACE, 0x39},
    {VK_PRIOR, kExt | 0x49}, {VK_NEXT, kExt | 0x51}, {VK_END, kExt | 0x4F}, {VK_HOME, kExt | 0x47},
    {VK_LEFT, kExt | 0x4B}, {VK_UP, kExt | 0x48}, {VK_RIGHT, kExt | 0x4D}, {VK_DOWN, kExt | 0x50},
    {VK_SNAPSHOT, kExt | 0x37}, {VK_INSERT, kExt | 0x52}, {VK_DELETE, kExt | 0x53},
    {'0', 0x0B}, {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05},
    {'5', 0x06}, {'6', 0x07}, {'7', 0x08}, {'8', 0x09}, {'9', 0x0A},
    {'A', 0x1E}, {'B', 0x30}, {'C', 0x2E}, {'D', 0x20}, {'E', 0x12}, {'F', 0x21}, {'G', 0x22},
    {'H', 0x23}, {'I', 0x17}, {'J', 0x24}, {'K', 0x25}, {'L', 0x26}, {'M', 0x32}, {'N', 0x31},
    {'O', 0x18}, {'P', 0x19}, {'Q', 0x10}, {'R', 0x13}, {'S', 0x1F}, {'T', 0x14}, {'U', 0x16},
    {'V', 0x2F}, {'W', 0x11}, {'X', 0x2D}, {'Y', 0x15}, {'Z', 0x2C},
    {VK_LWIN, kExt | 0x5B}, {VK_RWIN, kExt | 0x5C}, {VK_APPS, kExt | 0x5D}, {VK_SLEEP, kExt | 0x5F},
    {VK_NUMPAD0, 0x52}, {VK_NUMPAD1, 0x4F}, {VK_NUMPAD2, 0x50}, {VK_NUMPAD3, 0x51},
    {VK_NUMPAD4, 0x4B}, {VK_NUMPAD5, 0x4C}, {VK_NUMPAD6, 0x4D}, {VK_NUMPAD7, 0x47},
    {VK_NUMPAD8, 0x48}, {VK_NUMPAD9, 0x49}, {VK_MULTIPLY, 0x37}, {VK_ADD, 0x4E},
    {VK_SUBTRACT, 0x4A}, {VK_DECIMAL, 0x53}, {VK_DIVIDE, kExt | 0x35},
    {VK_F1, 0x3B}, {VK_F2, 0x3C}, {VK_F3, 0x3D}, {VK_F4, 0x3E}, {VK_F5, 0x3F}, {VK_F6, 0x40},
    {VK_F7, 0x41}, {VK_F8, 0x42}, {VK_F9, 0x43}, {VK_F10, 0x44}, {VK_F11, 0x57}, {VK_F12, 0x58},
    {VK_F13, 0x64}, {VK_F14, 0x65}, {VK_F15, 0x66}, {VK_F16, 0x67}, {VK_F17, 0x68}, {VK_F18, 0x69},
    {VK_F19, 0x6A}, {VK_F20, 0x6B}, {VK_F21, 0x6C}, {VK_F22, 0x6D}, {VK_F23, 0x6E}, {VK_F24, 0x76},
    {VK_NUMLOCK, kExt | 0x45}, {VK_SCROLL, 0x46},
    {VK_LSHIFT, 0x2A}, {VK_RSHIFT, 0x36}, {VK_LCONTROL, 0x1D}, {VK_RCONTROL, kExt | 0x1D},
    {VK_LMENU, 0x38}, {VK_RMENU, kExt | 0x38},
    {VK_OEM_1, 0x27}, {VK_OEM_PLUS, 0x0D}, {VK_OEM_COMMA, 0x33}, {VK_OEM_MINUS, 0x0C},
    {VK_OEM_PERIOD, 0x34}, {VK_OEM_2, 0x35}, {VK_OEM_3, 0x29}, {VK_OEM_4, 0x1A},
    {VK_OEM_5, 0x2B}, {VK_OEM_6, 0x1B}, {VK_OEM_7, 0x28}, {VK_OEM_102, 0x56},
};

// ch is a single byte, and control characters such as Backspace and Escape are listed too; NameOf
// filters those out where it needs a printable name.
struct KeyChar {
  BYTE vk;
  char ch;
};

// Unshifted characters of the keys that are neither letters nor digits.
constexpr KeyChar kChars[] = {
    {VK_CANCEL, 0x03},    {VK_BACK, '\b'},      {VK_TAB, '\t'},        {VK_RETURN, '\r'},
    {VK_ESCAPE, 0x1B},    {VK_SPACE, ' '},      {VK_MULTIPLY, '*'},    {VK_ADD, '+'},
    {VK_SUBTRACT, '-'},   {VK_DECIMAL, '.'},    {VK_DIVIDE, '/'},      {VK_OEM_1, ';'},
    {VK_OEM_PLUS, '='},   {VK_OEM_COMMA, ','},  {VK_OEM_MINUS, '-'},   {VK_OEM_PERIOD, '.'},
    {VK_OEM_2, '/'},      {VK_OEM_3, '`'},      {VK_OEM_4, '['},       {VK_OEM_5, '\\'},
    {VK_OEM_6, ']'},      {VK_OEM_7, '\''},     {VK_OEM_102, '\\'},
};

// A plain scan code and its extended twin are separate entries: 0x1C is "Enter" and 0xE01C is "Num
// Enter".
struct KeyName {
  WORD scan;  // kExt marks the extended key
  const char* name;
};

// Names of the keys whose name is not their character.
constexpr KeyName kNames[] = {
    {0x01, "Esc"},           {0x0E, "Backspace"},        {0x0F, "Tab"},
    {0x1C, "Enter"},         {0x1D, "Ctrl"},             {0x2A, "Shift"},
    {0x36, "Right Shift"},   {0x37, "Num *"},            {0x38, "Alt"},
    {0x39, "Space"},         {0x3A, "Caps Lock"},        {0x3B, "F1"},
    {0x3C, "F2"},            {0x3D, "F3"},               {0x3E, "F4"},
    {0x3F, "F5"},            {0x40, "F6"},               {0x41, "F7"},
    {0x42, "F8"},            {0x43, "F9"},               {0x44, "F10"},
    {0x45, "Pause"},         {0x46, "Scroll Lock"},      {0x47, "Num 7"},
    {0x48, "Num 8"},         {0x49, "Num 9"},            {0x4A, "Num -"},
    {0x4B, "Num 4"},         {0x4C, "Num 5"},            {0x4D, "Num 6"},
    {0x4E, "Num +"},         {0x4F, "Num 1"},            {0x50, "Num 2"},
    {0x51, "Num 3"},         {0x52, "Num 0"},            {0x53, "Num Del"},
    {0x54, "Sys Req"},       {0x57, "F11"},              {0x58, "F12"},
    {0x64, "F13"},           {0x65, "F14"},              {0x66, "F15"},
    {0x67, "F16"},           {0x68, "F17"},              {0x69, "F18"},
    {0x6A, "F19"},           {0x6B, "F20"},              {0x6C, "F21"},
    {0x6D, "F22"},           {0x6E, "F23"},              {0x76, "F24"},
    {kExt | 0x1C, "Num Enter"},   {kExt | 0x1D, "Right Ctrl"},    {kExt | 0x35, "Num /"},
    {kExt | 0x37, "Prnt Scrn"},   {kExt | 0x38, "Right Alt"},     {kExt | 0x45, "Num Lock"},
    {kExt | 0x46, "Break"},       {kExt | 0x47, "Home"},          {kExt | 0x48, "Up"},
    {kExt | 0x49, "Page Up"},     {kExt | 0x4B, "Left"},          {kExt | 0x4D, "Right"},
    {kExt | 0x4F, "End"},         {kExt | 0x50, "Down"},          {kExt | 0x51, "Page Down"},
    {kExt | 0x52, "Insert"},      {kExt | 0x53, "Delete"},        {kExt | 0x5B, "Left Windows"},
    {kExt | 0x5C, "Right Windows"}, {kExt | 0x5D, "Application"}, {kExt | 0x5F, "Sleep"},
};

// Returns the code with its kExt prefix, or 0 for a key that is not in the table. Values above
// 0xFF match nothing, because vk is compared as a byte.
UINT ScanOf(UINT vk) {
  for (const KeyScan& k : kKeys)
    if (k.vk == vk) return k.scan;
  return 0;
}

// The keypad without Num Lock moves the cursor: its scan codes read as the cursor keys.
UINT KeypadVk(UINT scan) {
  // These codes also belong to the VK_NUMPAD keys in kKeys. Only unprefixed codes get here; the
  // extended cursor keys are found in kKeys by VkOf.
  switch (scan) {
    case 0x47: return VK_HOME;
    case 0x48: return VK_UP;
    case 0x49: return VK_PRIOR;
    case 0x4A: return VK_SUBTRACT;
    case 0x4B: return VK_LEFT;
    case 0x4C: return VK_CLEAR;
    case 0x4D: return VK_RIGHT;
    case 0x4E: return VK_ADD;
    case 0x4F: return VK_END;
    case 0x50: return VK_DOWN;
    case 0x51: return VK_NEXT;
    case 0x52: return VK_INSERT;
    case 0x53: return VK_DELETE;
    default: return 0;
  }
}

// Turns a scan code into a virtual key, or 0 if there is none. With sided set, the E0 prefix
// counts and left and right modifiers are told apart; without it, only the low byte is used and
// both sides give the generic key.
UINT VkOf(UINT code, bool sided) {
  const bool extended = sided && (code & 0xFF00) == kExt;
  const UINT scan = code & 0xFF;
  // Extended codes skip the special cases below, as their kKeys entries are already the sided
  // ones: 0xE01D gives VK_RCONTROL and 0xE04B gives VK_LEFT.
  if (extended) {
    for (const KeyScan& k : kKeys)
      if (k.scan == (kExt | scan)) return k.vk;
    return 0;
  }
  // A prefix other than E0 names no key here, so 0xE11D gives 0 rather than being read as 0x1D.
  if (sided && (code & 0xFF00) != 0) return 0;
  // These codes must be settled before the table search, which returns the first match. The table
  // would give VK_PAUSE for 0x45 and the generic VK_CONTROL for 0x1D even when a side is wanted,
  // and it has no entry for 0x54.
  switch (scan) {
    case 0x1D: return sided ? VK_LCONTROL : VK_CONTROL;
    case 0x2A: return sided ? VK_LSHIFT : VK_SHIFT;
    case 0x36: return sided ? VK_RSHIFT : VK_SHIFT;
    case 0x38: return sided ? VK_LMENU : VK_MENU;
    case 0x45: return VK_NUMLOCK;
    case 0x54: return VK_SNAPSHOT;
    default: break;
  }
  // The keypad goes before the table, so 0x47 gives VK_HOME and not VK_NUMPAD7.
  if (UINT vk = KeypadVk(scan)) return vk;
  for (const KeyScan& k : kKeys)
    if (k.scan == scan) return k.vk;
  return 0;
}

// Letters and digits have virtual keys equal to their ASCII codes, so letters come back in upper
// case. Keypad digits are computed: VK_NUMPAD7 gives '0' + 7, which is '7'. Keys without a
// character, such as F1, give 0.
UINT CharOf(UINT vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return '0' + (vk - VK_NUMPAD0);
  for (const KeyChar& k : kChars)
    if (k.vk == vk) return UINT(static_cast<unsigned char>(k.ch));
  return 0;
}

// Both the A and W entry points end here, as the result is a number and not text. An unknown
// mapType gives 0, the same as a key without a translation.
UINT MapKey(UINT code, UINT mapType) {
  switch (mapType) {
    // Dropping the prefix makes extended keys share the code of their keypad twins: VK_RIGHT gives
    // 0x4D here and 0xE04D in the _EX form below.
    case MAPVK_VK_TO_VSC: return ScanOf(code) & 0xFF;
    case MAPVK_VK_TO_VSC_EX: return ScanOf(code);
    case MAPVK_VSC_TO_VK: return VkOf(code & 0xFF, false);
    case MAPVK_VSC_TO_VK_EX: return VkOf(code, true);
    case MAPVK_VK_TO_CHAR: return CharOf(code);
    default: return 0;
  }
}

// Takes the lParam of a key message: the scan code in bits 16 to 23, the extended flag in bit 24,
// and in bit 25 the caller's wish not to tell left from right. Returns an empty string for a key
// without a name.
std::string NameOf(LONG lParam) {
  const UINT scan = UINT(lParam >> 16) & 0xFF;
  const bool extended = (lParam & (LONG(1) << 24)) != 0;
  const bool anySide = (lParam & (LONG(1) << 25)) != 0;
  // Only right Shift needs replacing, since 0x2A is already named "Shift". For Ctrl and Alt the
  // extended flag is ignored: 0x011D0000 gives "Right Ctrl", and 0x031D0000 gives "Ctrl".
  if (anySide) {
    if (scan == 0x36 && !extended) return "Shift";
    if (scan == 0x1D) return "Ctrl";
    if (scan == 0x38) return "Alt";
  }
  const UINT key = extended ? (kExt | scan) : scan;
  for (const KeyName& n : kNames)
    if (n.scan == key) return n.name;
  // The search below compares the bare scan code, so an extended key must stop here or it would
  // take the name of an unrelated plain key.
  if (extended) return std::string();
  // Keys named by their character: letters, digits and punctuation.
  UINT vk = 0;
  // VkOf would not do here, as it is the table's own key for the code that is wanted. Scan 0x1E
  // finds 'A', and CharOf then gives the name "A".
  for (const KeyScan& k : kKeys)
    if (k.scan == scan) {
      vk = k.vk;
      break;
    }
  UINT ch = vk ? CharOf(vk) : 0;
  // Control characters and the space are no names, so they give an empty string as well.
  return ch > ' ' ? std::string(1, char(ch)) : std::string();
}

}  // namespace

UINT MapVirtualKeyA(UINT code, UINT mapType) { return MapKey(code, mapType); }
UINT MapVirtualKeyW(UINT code, UINT mapType) { return MapKey(code, mapType); }

// Returns the length without the terminator, so 0 means no name as well as a bad buffer. An
// unnamed key still leaves an empty string in a valid buffer.
int GetKeyNameTextA(LONG lParam, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::string name = NameOf(lParam);
  // One place is kept for the terminator, and a longer name is cut: "Backspace" with size 4
  // becomes "Bac" and returns 3.
  int n = std::min(int(name.size()), size - 1);
  std::memcpy(buffer, name.data(), size_t(n));
  buffer[n] = '\0';
  return n;
}

int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::string name = NameOf(lParam);  // ASCII: one UTF-16 unit per byte
  int n = std::min(int(name.size()), size - 1);
  for (int i = 0; i < n; ++i) buffer[i] = WCHAR(static_cast<unsigned char>(name[size_t(i)]));
  buffer[n] = 0;
  return n;
}
