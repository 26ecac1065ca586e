// Keyboard state and the keyboard layout (a US layout, set-1 scan codes).
//
// The state of every key follows the keyboard's messages (WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN,
// WM_SYSKEYUP queued as input, win32::PostInputMessage) as they are taken from a thread's queue
// by GetMessage or PeekMessage with PM_REMOVE: the message path calls win32::NoteKeyMessage for
// each of them. Key messages sent or posted with PostMessage leave the state alone. A user-interface
// layer that learns of a key change some other way reports it with win32::SetKeyDown. Without a
// display no key message arrives, so every key reads as up. One state serves the process:
// GetKeyState and GetAsyncKeyState read the same keys (no state per thread).
#pragma once

#include "win32/types.h"
#include "win32/window.h"

// Virtual keys that the window header does not name.
#ifndef VK_OEM_1
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_SLEEP 0x5F
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_102 0xE2
#define VK_PROCESSKEY 0xE5
#define VK_PACKET 0xE7
#endif

// MapVirtualKey translations.
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2
#define MAPVK_VSC_TO_VK_EX 3
#define MAPVK_VK_TO_VSC_EX 4

// Bit 15: down now. GetAsyncKeyState: bit 0 when the key went down since the last call.
// GetKeyState: bit 0 when the key is toggled (Caps Lock on and the like).
SHORT GetAsyncKeyState(int vk);
SHORT GetKeyState(int vk);
// 256 bytes: 0x80 down, 0x01 toggled.
BOOL GetKeyboardState(PBYTE keyState);

// MAPVK_VK_TO_VSC: the scan code (no extended prefix; 0 when the key has none).
// MAPVK_VK_TO_VSC_EX: the same with 0xE0 in the high byte for extended keys.
// MAPVK_VSC_TO_VK: the virtual key of a scan code, Shift, Ctrl and Alt without side.
// MAPVK_VSC_TO_VK_EX: with side; a 0xE0 high byte selects the extended key.
// MAPVK_VK_TO_CHAR: the unshifted character (upper-case letters); 0 when the key has none.
UINT MapVirtualKeyA(UINT code, UINT mapType);
UINT MapVirtualKeyW(UINT code, UINT mapType);
#define MapVirtualKey MapVirtualKeyA

// The name of a key from a key message's lParam: scan code in bits 16-23, the extended flag in
// bit 24, bit 25 "do not care" about left and right. Characters copied, without the
// terminator; 0 for a key without a name.
int GetKeyNameTextA(LONG lParam, LPSTR buffer, int size);
int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size);
#define GetKeyNameText GetKeyNameTextA

namespace win32 {

// Sets a key down or up as a keyboard message would; the sided keys (VK_LSHIFT ...) also move
// the generic one. A key going down flips its toggle state.
void SetKeyDown(UINT vk, bool down);
// Follows a key message (other messages are ignored): the side of Shift comes from the scan
// code, that of Ctrl and Alt from the extended flag.
void NoteKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam);
// Every key up and untoggled (tests).
void ResetKeyboardState();

}  // namespace win32
