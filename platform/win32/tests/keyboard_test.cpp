/*
 * Checks keyboard state and the US layout's scan code, character and name tables. The fixture
 * posts key messages to a message-only window through win32::PostInputMessage, and the state
 * changes when a message is removed from the queue, not when it is posted. Some tests skip the
 * queue and set keys with win32::SetKeyDown. Key state outlives a single test, so the fixture
 * resets it on both sides of each one.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

LRESULT CALLBACK plainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win32::ResetKeyboardState();
    // A window class name can be registered once per process, while SetUp runs for each test. The
    // static keeps the first result; a repeated RegisterClassA would fail.
    static bool registered = [] {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = plainProc;
      wc.lpszClassName = "ZrKeyboardTest";
      return RegisterClassA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    hwnd_ = CreateWindowExA(0, "ZrKeyboardTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    win32::ResetKeyboardState();
  }
  // Posts a key message as the keyboard would send it, scan code and extended flag included.
  void Key(UINT msg, UINT vk, UINT scan, bool extended = false) {
    // Packs lParam as a keystroke does: repeat count 1 in the low word, scan code in bits 16 to
    // 23, extended flag in bit 24. A press of 'A' with scan code 0x1E gives 0x001E0001.
    LPARAM l = LPARAM(1) | LPARAM(scan & 0xFF) << 16 | (extended ? LPARAM(1) << 24 : 0);
    // A release also sets bit 30 (the key was down before) and bit 31 (the key is going up), so
    // releasing 'A' gives 0xC01E0001.
    if (msg == WM_KEYUP || msg == WM_SYSKEYUP) l |= LPARAM(0xC0000000u);
    ASSERT_TRUE(win32::PostInputMessage(hwnd_, msg, vk, l));
  }
  // Empties the thread's queue. PM_REMOVE matters here: taking a message out is what updates the
  // key state.
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  // Looks at the top bit, which means "down now". The call also uses up the "pressed since the
  // last look" bit, so a test of that bit must call GetAsyncKeyState itself.
  static bool Down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }
  HWND hwnd_ = nullptr;
};

TEST_F(KeyboardTest, EveryKeyIsUpWithoutInput) {
  BYTE state[256];
  // Filled with a non-zero pattern, so zeros afterwards prove that the call wrote all 256 bytes.
  std::memset(state, 0xCC, sizeof(state));
  ASSERT_TRUE(GetKeyboardState(state));
  for (int vk = 0; vk < 256; ++vk) {
    EXPECT_EQ(state[vk], 0) << vk;
    EXPECT_EQ(GetAsyncKeyState(vk), 0) << vk;
    EXPECT_EQ(GetKeyState(vk), 0) << vk;
  }
  EXPECT_FALSE(GetKeyboardState(nullptr));
}

TEST_F(KeyboardTest, StateFollowsMessagesAsTheyAreTaken) {
  Key(WM_KEYDOWN, 'A', 0x1E);
  EXPECT_FALSE(Down('A'));  // still queued
  Pump();
  EXPECT_TRUE(Down('A'));
  // The key's state byte is 0x81: 0x80 for down, 1 for toggled. Sign-extended to a SHORT it
  // becomes 0xFF81, and the USHORT cast keeps the comparison from seeing a negative number.
  EXPECT_EQ(USHORT(GetKeyState('A')), 0xFF81);  // down and toggled by the press
  BYTE state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[UINT('A')], 0x81);
  Key(WM_KEYUP, 'A', 0x1E);
  Pump();
  EXPECT_FALSE(Down('A'));
  EXPECT_EQ(GetKeyState('A'), 1);  // up, toggle kept
  // A peek without removing leaves the state as it was.
  Key(WM_KEYDOWN, 'B', 0x30);
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(Down('B'));
  // Takes the same message the peek left in the queue, and now 'B' goes down.
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_TRUE(Down('B'));
  // A posted key message is not the keyboard's.
  ASSERT_TRUE(PostMessageA(hwnd_, WM_KEYDOWN, 'C', LPARAM(0x2E) << 16 | 1));
  Pump();
  EXPECT_FALSE(Down('C'));
}

TEST_F(KeyboardTest, ModifiersTakeTheirSideFromScanCodeAndExtendedFlag) {
  // Messages carry the generic key. Shift tells its sides apart by scan code, 0x2A left and 0x36
  // right; Ctrl and Alt use one scan code for both sides and differ in the extended flag.
  struct Case {
    UINT msg, vk, scan;
    bool extended;
    int generic, sided, otherSide;
  } cases[] = {
      {WM_KEYDOWN, VK_SHIFT, 0x2A, false, VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
      {WM_KEYDOWN, VK_SHIFT, 0x36, false, VK_SHIFT, VK_RSHIFT, VK_LSHIFT},
      {WM_KEYDOWN, VK_CONTROL, 0x1D, false, VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
      {WM_KEYDOWN, VK_CONTROL, 0x1D, true, VK_CONTROL, VK_RCONTROL, VK_LCONTROL},
      {WM_SYSKEYDOWN, VK_MENU, 0x38, false, VK_MENU, VK_LMENU, VK_RMENU},
      {WM_SYSKEYDOWN, VK_MENU, 0x38, true, VK_MENU, VK_RMENU, VK_LMENU},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sided);
    Key(c.msg, c.vk, c.scan, c.extended);
    Pump();
    EXPECT_TRUE(Down(c.generic));
    EXPECT_TRUE(Down(c.sided));
    EXPECT_FALSE(Down(c.otherSide));
    // The release has to repeat the scan code and extended flag of the press, or it would name the
    // other side and leave this one down for the next case.
    Key(c.msg == WM_KEYDOWN ? WM_KEYUP : WM_SYSKEYUP, c.vk, c.scan, c.extended);
    Pump();
    EXPECT_FALSE(Down(c.generic));
    EXPECT_FALSE(Down(c.sided));
  }
}

TEST_F(KeyboardTest, GenericModifierStaysDownWhileEitherSideIs) {
  win32::SetKeyDown(VK_LSHIFT, true);
  win32::SetKeyDown(VK_RSHIFT, true);
  // Releasing the left side must not clear the generic key, because the right one is still held.
  win32::SetKeyDown(VK_LSHIFT, false);
  EXPECT_TRUE(Down(VK_SHIFT));
  win32::SetKeyDown(VK_RSHIFT, false);
  EXPECT_FALSE(Down(VK_SHIFT));
}

TEST_F(KeyboardTest, AsyncStateReportsAPressOnce) {
  // Press and release both happen before anyone looks, so the low bit is the sole trace of the
  // press.
  win32::SetKeyDown(VK_F5, true);
  win32::SetKeyDown(VK_F5, false);
  EXPECT_EQ(GetAsyncKeyState(VK_F5), 1);  // up now, pressed since the last look
  EXPECT_EQ(GetAsyncKeyState(VK_F5), 0);
  win32::SetKeyDown(VK_F5, true);
  EXPECT_EQ(USHORT(GetAsyncKeyState(VK_F5)), 0x8001);
  // The look before cleared the low bit; the key is still held, so the top bit stays.
  EXPECT_EQ(USHORT(GetAsyncKeyState(VK_F5)), 0x8000);
  EXPECT_EQ(GetAsyncKeyState(0), 0);
  EXPECT_EQ(GetAsyncKeyState(300), 0);
}

TEST_F(KeyboardTest, MapsVirtualKeysAndScanCodesOfAUsKeyboard) {
  // scanEx carries the 0xE0 prefix of extended keys in its high byte, and scan drops it. VK_LEFT
  // and VK_NUMPAD4 both give 0x4B in the short form, but 0xE04B and 0x4B in the extended one. A
  // key without a scan code gives 0.
  struct Case {
    UINT vk, scan, scanEx;
  } cases[] = {
      {VK_ESCAPE, 0x01, 0x01},     {'1', 0x02, 0x02},          {'0', 0x0B, 0x0B},
      {'Q', 0x10, 0x10},           {'A', 0x1E, 0x1E},          {'Z', 0x2C, 0x2C},
      {'M', 0x32, 0x32},           {VK_RETURN, 0x1C, 0x1C},    {VK_SPACE, 0x39, 0x39},
      {VK_SHIFT, 0x2A, 0x2A},      {VK_RSHIFT, 0x36, 0x36},    {VK_CONTROL, 0x1D, 0x1D},
      {VK_RCONTROL, 0x1D, 0xE01D}, {VK_MENU, 0x38, 0x38},      {VK_RMENU, 0x38, 0xE038},
      {VK_F1, 0x3B, 0x3B},         {VK_F12, 0x58, 0x58},       {VK_LEFT, 0x4B, 0xE04B},
      {VK_DELETE, 0x53, 0xE053},   {VK_NUMPAD4, 0x4B, 0x4B},   {VK_DIVIDE, 0x35, 0xE035},
      {VK_OEM_1, 0x27, 0x27},      {VK_OEM_2, 0x35, 0x35},     {VK_LWIN, 0x5B, 0xE05B},
      {0xFF, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(MapVirtualKeyA(c.vk, MAPVK_VK_TO_VSC), c.scan);
    EXPECT_EQ(MapVirtualKeyW(c.vk, MAPVK_VK_TO_VSC_EX), c.scanEx);
  }
  // The way back is not an exact inverse: 0x4B without a prefix answers VK_LEFT, not VK_NUMPAD4.
  // The plain mapping gives generic modifiers, the extended one gives their sides.
  struct Back {
    UINT scan, vk, vkEx;
  } backs[] = {
      {0x1E, 'A', 'A'},           {0x2A, VK_SHIFT, VK_LSHIFT}, {0x36, VK_SHIFT, VK_RSHIFT},
      {0x1D, VK_CONTROL, VK_LCONTROL}, {0x38, VK_MENU, VK_LMENU}, {0x4B, VK_LEFT, VK_LEFT},
      {0xE01D, VK_CONTROL, VK_RCONTROL}, {0xE04B, VK_LEFT, VK_LEFT}, {0x3B, VK_F1, VK_F1},
      {0x7F, 0, 0},
  };
  for (const Back& b : backs) {
    SCOPED_TRACE(b.scan);
    EXPECT_EQ(MapVirtualKeyA(b.scan, MAPVK_VSC_TO_VK), b.vk);
    EXPECT_EQ(MapVirtualKeyA(b.scan, MAPVK_VSC_TO_VK_EX), b.vkEx);
  }
  struct Char {
    UINT vk, ch;
  } chars[] = {{'A', 'A'}, {'7', '7'}, {VK_SPACE, ' '}, {VK_RETURN, '\r'}, {VK_NUMPAD3, '3'},
               {VK_OEM_MINUS, '-'}, {VK_OEM_7, '\''}, {VK_OEM_5, '\\'}, {VK_F1, 0}, {VK_SHIFT, 0}};
  for (const Char& c : chars) EXPECT_EQ(MapVirtualKeyA(c.vk, MAPVK_VK_TO_CHAR), c.ch) << c.vk;
  EXPECT_EQ(MapVirtualKeyA('A', 99), 0u);
}

// Returns the key's name and checks that the reported length leaves out the terminator. A key
// without a name must still leave a terminated, empty buffer.
std::string NameOf(LONG lParam) {
  char buffer[64];
  int n = GetKeyNameTextA(lParam, buffer, sizeof(buffer));
  EXPECT_EQ(n, int(std::strlen(buffer)));
  return buffer;
}

// Builds the lParam GetKeyNameTextA expects: scan code from bit 16, extended flag in bit 24,
// "either side will do" in bit 25. The mask drops an 0xE0 prefix, so callers pass that as the
// flag. ScanParam(0x1D, true, true) is 0x031D0000.
LONG ScanParam(UINT scan, bool extended = false, bool anySide = false) {
  return LONG((scan & 0xFF) << 16 | (extended ? 1u << 24 : 0) | (anySide ? 1u << 25 : 0));
}

TEST_F(KeyboardTest, NamesKeysAsTheUsLayoutDoes) {
  // The extended flag picks between keys sharing a scan code, such as "Num 4" and "Left" on 0x4B.
  // With anySide set, "Right Shift" and "Right Ctrl" lose their side.
  struct Case {
    UINT scan;
    bool extended, anySide;
    const char* name;
  } cases[] = {
      {0x1D, false, false, "Ctrl"},        {0x2A, false, false, "Shift"},
      {0x38, false, false, "Alt"},         {0x1C, false, false, "Enter"},
      {0x39, false, false, "Space"},       {0x1E, false, false, "A"},
      {0x10, false, false, "Q"},           {0x02, false, false, "1"},
      {0x0C, false, false, "-"},           {0x2B, false, false, "\\"},
      {0x01, false, false, "Esc"},         {0x0E, false, false, "Backspace"},
      {0x3A, false, false, "Caps Lock"},   {0x3B, false, false, "F1"},
      {0x58, false, false, "F12"},         {0x4B, false, false, "Num 4"},
      {0x4B, true, false, "Left"},         {0x53, true, false, "Delete"},
      {0x1C, true, false, "Num Enter"},    {0x36, false, false, "Right Shift"},
      {0x36, false, true, "Shift"},        {0x1D, true, false, "Right Ctrl"},
      {0x1D, true, true, "Ctrl"},          {0x38, true, false, "Right Alt"},
      {0x45, true, false, "Num Lock"},     {0x45, false, false, "Pause"},
      {0x00, false, false, ""},            {0x10, true, false, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOf(ScanParam(c.scan, c.extended, c.anySide)), c.name) << c.scan;
}

TEST_F(KeyboardTest, NameOfEveryMappedKeyRoundTrips) {
  // Each key with a scan code has a name in the layout.
  for (UINT vk = 1; vk < 255; ++vk) {
    // The extended form is needed here: without the prefix, VK_LEFT would be looked up as the
    // numeric keypad's 4.
    UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC_EX);
    if (!scan) continue;
    EXPECT_NE(NameOf(ScanParam(scan, (scan & 0xFF00) == 0xE000)), "") << vk;
  }
}

TEST_F(KeyboardTest, NameBufferIsCutAndWideFormMatches) {
  char small[4];
  // Four bytes hold three characters and the terminator, so "Caps Lock" becomes "Cap" and the
  // result counts what was copied.
  EXPECT_EQ(GetKeyNameTextA(ScanParam(0x3A), small, sizeof(small)), 3);
  EXPECT_STREQ(small, "Cap");
  EXPECT_EQ(GetKeyNameTextA(ScanParam(0x3A), small, 0), 0);
  WCHAR wide[32];
  // The wide form takes its buffer size in characters, not bytes.
  EXPECT_EQ(GetKeyNameTextW(ScanParam(0x1D), wide, 32), 4);
  EXPECT_EQ(std::u16string(wide), u"Ctrl");
  EXPECT_EQ(GetKeyNameTextW(ScanParam(0x49, true), wide, 32), 7);
  EXPECT_EQ(std::u16string(wide), u"Page Up");
}

}  // namespace
