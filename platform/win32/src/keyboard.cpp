// Key state, followed from the key messages that threads take from their queues.
#include "win32/errors.h"
#include "win32/keyboard.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// lock guards both arrays, which are indexed by virtual key. Generic and sided keys have separate
// entries, so pressing left Shift marks VK_LSHIFT and VK_SHIFT alike.
struct KeyState {
  std::mutex lock;
  std::array<BYTE, 256> keys{};     // 0x80 down, 0x01 toggled
  std::array<bool, 256> pressed{};  // went down since the last GetAsyncKeyState
};

KeyState& Keys() {
  static KeyState* state = new KeyState;  // lives to the end of the process
  return *state;
}

// The generic key of a sided one, or 0.
UINT GenericOf(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return 0;
  }
}

// The caller holds s.lock and has checked that vk is below 256. The toggle bit flips only on a
// change from up to down, so auto-repeat leaves it alone: a first press takes 0x00 to 0x81, a
// repeat keeps 0x81, the release leaves 0x01 and the next press gives 0x80.
void SetLocked(KeyState& s, UINT vk, bool down) {
  BYTE& k = s.keys[vk];
  if (down) {
    if (!(k & 0x80)) {
      k ^= 0x01;
      s.pressed[vk] = true;
    }
    k |= 0x80;
  } else {
    k &= BYTE(~0x80);
  }
}

}  // namespace

// Calling this with a generic key sets that entry alone and leaves both sides as they are.
void win32::SetKeyDown(UINT vk, bool down) {
  if (vk == 0 || vk > 0xFF) return;
  KeyState& s = Keys();
  std::lock_guard<std::mutex> g(s.lock);
  SetLocked(s, vk, down);
  UINT generic = GenericOf(vk);
  if (!generic) return;
  // The sided entry is already updated here, so the generic one follows from both sides. With both
  // Shifts down, releasing the left one keeps VK_SHIFT down and does not toggle it again.
  UINT left = 0, right = 0;
  switch (generic) {
    case VK_SHIFT: left = VK_LSHIFT, right = VK_RSHIFT; break;
    case VK_CONTROL: left = VK_LCONTROL, right = VK_RCONTROL; break;
    default: left = VK_LMENU, right = VK_RMENU; break;
  }
  // The generic key is down while either side is.
  SetLocked(s, generic, (s.keys[left] & 0x80) || (s.keys[right] & 0x80));
}

void win32::NoteKeyMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  bool down;
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: down = true; break;
    case WM_KEYUP:
    case WM_SYSKEYUP: down = false; break;
    default: return;
  }
  // Key messages carry the generic Shift, Ctrl and Alt, so the side comes from lParam: the scan
  // code in bits 16 to 23 for Shift, the extended bit 24 for the others. An lParam of 0x00360001
  // with VK_SHIFT becomes VK_RSHIFT.
  UINT vk = UINT(wParam & 0xFF);
  const UINT scan = UINT((lParam >> 16) & 0xFF);
  const bool extended = (lParam & (LPARAM(1) << 24)) != 0;
  switch (vk) {
    case VK_SHIFT: vk = scan == 0x36 ? VK_RSHIFT : VK_LSHIFT; break;
    case VK_CONTROL: vk = extended ? VK_RCONTROL : VK_LCONTROL; break;
    case VK_MENU: vk = extended ? VK_RMENU : VK_LMENU; break;
    default: break;
  }
  SetKeyDown(vk, down);
}

void win32::ResetKeyboardState() {
  KeyState& s = Keys();
  std::lock_guard<std::mutex> g(s.lock);
  s.keys.fill(0);
  s.pressed.fill(false);
}

SHORT GetAsyncKeyState(int vk) {
  if (vk <= 0 || vk > 0xFF) return 0;
  KeyState& s = Keys();
  std::lock_guard<std::mutex> g(s.lock);
  USHORT r = (s.keys[size_t(vk)] & 0x80) ? 0x8000 : 0;
  if (s.pressed[size_t(vk)]) r |= 0x0001;
  // Reading consumes the mark, so a second call without a new press returns bit 0 clear.
  s.pressed[size_t(vk)] = false;
  return SHORT(r);
}

SHORT GetKeyState(int vk) {
  if (vk <= 0 || vk > 0xFF) return 0;
  KeyState& s = Keys();
  std::lock_guard<std::mutex> g(s.lock);
  BYTE k = s.keys[size_t(vk)];
  // The high byte is filled as well, so a key that is down reads as negative: down and toggled
  // gives 0xFF81, toggled alone gives 1.
  return SHORT(USHORT((k & 0x80) ? 0xFF80 : 0) | USHORT(k & 0x01));
}

BOOL GetKeyboardState(PBYTE keyState) {
  if (!keyState) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  KeyState& s = Keys();
  std::lock_guard<std::mutex> g(s.lock);
  std::memcpy(keyState, s.keys.data(), s.keys.size());
  return TRUE;
}
