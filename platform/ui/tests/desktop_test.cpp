// The window layer on a desktop: typing into edits, picking combo items, modal dialogs and the
// window manager's hints, the rich edit's formatting rectangle. The X11 cases run under xvfb-run
// with a window manager (openbox, started here) and real X input (xdotool); the others also run
// offscreen.
#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zr_ui.h"
#include "zr_uipeer.h"
#include "child_process.h"
#include "zr_test.h"

// Fontconfig keeps its parsed configuration and the fallback patterns of other scripts' text.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Goes through sh because command is part of the shell, not a program that could be run directly.
// The name is pasted into the command line unquoted, so it must be a plain word.
bool have(const char* program) { return zrtest::RunProgram({"sh", "-c", std::string("command -v ") + program}) == 0; }

// Filled by pump and cleared before each test. A pointer into it is good only until the next pump,
// since a push can move the elements.
std::vector<MSG> g_input;  // key and character messages as they were taken from the queue

// Empties the queue without blocking and stands in for an application's message loop. A character
// that TranslateMessage posts for a key is picked up by a later turn of the same loop, so both are
// in g_input when pump returns.
void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Recorded ahead of the dialog handling below, so keys that a dialog consumes are in the list
    // too.
    if (m.message == WM_KEYDOWN || m.message == WM_CHAR) g_input.push_back(m);
    HWND top = m.hwnd ? GetAncestor(m.hwnd, GA_ROOT) : nullptr;
    WCHAR cls[16] = {};
    if (top) GetClassNameW(top, cls, 16);
    // #32770 is the system's dialog class. IsDialogMessageW turns Escape and Return into commands
    // and moves the focus on Tab; a message it has handled must not be dispatched a second time.
    if (std::u16string_view(cls) == u"#32770" && IsDialogMessageW(top, &m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

// Runs the loops until the condition holds (false only on a hang).
bool waitFor(const std::function<bool()>& done, int seconds = static_cast<int>(zrtest::kHangGuard.count())) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The condition is tested before the clock, so something that already holds returns at once
  // without pumping, and a condition met by the last pump still counts as success.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Wakes on input or after 20 ms. The timeout matters for conditions that change outside this
    // process, such as a property of the root window, which send no message here.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    pump();
  }
  return true;
}

// Reads at most 511 characters plus the terminator; longer text comes back cut. The length
// returned by the call sets the size of the string.
std::u16string textOf(HWND h) {
  WCHAR buf[512];
  int n = GetWindowTextW(h, buf, 512);
  return std::u16string(buf, size_t(n));
}

// Under X11 the native id of a Qt widget is its X window id, the number that xprop and xdotool
// work with.
unsigned long xid(HWND h) { return static_cast<unsigned long>(zr::ui::PeerOf(h)->winId()); }
std::string hex(unsigned long id) {
  char b[32];
  std::snprintf(b, sizeof b, "0x%lx", id);
  return b;
}

// A window property as xprop prints it ("" when absent).
std::string xprop(unsigned long id, const char* property) {
  std::string out;
  std::vector<std::string> args = {"xprop"};
  // An id of 0 selects the root window, where the window manager publishes the active window and
  // its client lists.
  if (id) args.insert(args.end(), {"-id", hex(id)});
  else args.push_back("-root");
  args.push_back(property);
  zrtest::RunProgram(args, &out);
  // xprop reports a missing property in words, in one of two phrasings. Both become the empty
  // string, so callers can test for presence with empty().
  return out.find("not found") != std::string::npos || out.find("no such atom") != std::string::npos ? "" : out;
}

// The window ids listed in a WINDOW property.
std::vector<unsigned long> windowsIn(const std::string& text) {
  std::vector<unsigned long> ids;
  // The ids follow a '#', separated by commas. From "window id # 0x1c00007, 0x1e00003" the words
  // are "0x1c00007," and "0x1e00003"; stoul accepts the 0x prefix in base 16 and stops at the
  // comma. Text without a '#', such as the empty string for an absent property, gives an empty
  // list.
  size_t at = text.find('#');
  if (at == std::string::npos) return ids;
  std::istringstream in(text.substr(at + 1));
  std::string word;
  while (in >> word) ids.push_back(std::stoul(word, nullptr, 16));
  return ids;
}

// Takes the arguments by value so that the program name can be put in front of them. The result is
// true when xdotool exits with 0, which does not mean that a window has handled the input yet.
bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return zrtest::RunProgram(args) == 0;
}

// Clicks a point of a window's client area.
void clickAt(HWND h, int x, int y) {
  POINT p{x, y};
  // xdotool moves the pointer in screen coordinates, while callers pass points relative to the
  // client area.
  ClientToScreen(h, &p);
  // With --sync the click is held back until the pointer has moved, so the button is not pressed
  // at the old position.
  xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "1"});
}

// Keeps its counts in properties of the window itself, so windows sharing this class do not mix
// their results. A property that was not set reads as null, which counts as 0 and lets a test
// check that no click arrived.
LRESULT CALLBACK hostProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_LBUTTONDOWN)
    SetPropW(h, u"clicks", reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(GetPropW(h, u"clicks")) + 1));
  if (m == WM_COMMAND) {
    SetPropW(h, u"command", reinterpret_cast<HANDLE>(uintptr_t(w)));
    SetPropW(h, u"commands", reinterpret_cast<HANDLE>(reinterpret_cast<uintptr_t>(GetPropW(h, u"commands")) + 1));
  }
  // The new client width and height are packed in the low and high word of lParam. The formatting
  // rectangle test relies on this step: resizing the host to 400 by 180 is what resizes the rich
  // edit.
  if (m == WM_SIZE) {
    // The first child fills the client area.
    if (HWND child = GetWindow(h, GW_CHILD)) MoveWindow(child, 0, 0, LOWORD(l), HIWORD(l), TRUE);
  }
  return DefWindowProcW(h, m, w, l);
}

// The fixture shares one window class and one window manager across the suite, while each test
// gets its own list of windows to destroy. X11 tests begin with NEED_X, then create windows with
// make, put them on the screen with showAndWait and give them the keyboard with activate.
class UiDesktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(zr::ui::Initialize());
    InitCommonControls();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = hostProc;
    // A class brush may be a system colour index plus one; the offset keeps colour 0 from looking
    // like a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = u"ZrDesktopHost";
    ASSERT_NE(RegisterClassW(&wc), 0);
    if (onX11()) StartWindowManager();
  }
  static void TearDownTestSuite() {
    UnregisterClassW(u"ZrDesktopHost", nullptr);
    // Positive only in the process that started openbox. It stays 0 when another window manager
    // was already running or openbox is not installed, and then nothing is killed. Waiting for the
    // child afterwards reaps it, so that no zombie is left.
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      waitpid(wm_, nullptr, 0);
      wm_ = 0;
    }
  }
  // A window manager of the test's own X server, with a keyboard that has dead keys.
  static void StartWindowManager() {
    if (have("setxkbmap")) zrtest::RunProgram({"setxkbmap", "-layout", "us", "-variant", "intl"});
    // Keys of their own for the letters of other scripts, as a second layout would give them.
    if (have("xmodmap")) {
      // These keysyms cover the letters of "привет 日本" and the character U+1D11E, which the typing
      // test sends.
      const char* keys[] = {"Cyrillic_pe", "Cyrillic_er", "Cyrillic_i", "Cyrillic_ve", "Cyrillic_ie",
                            "Cyrillic_te", "U65E5", "U672C", "U1D11E"};
      // Read in step with keys, nine entries each, so a key added to one array needs a partner in
      // the other. The first pair becomes "keycode 149 = Cyrillic_pe".
      const int codes[] = {149, 154, 168, 178, 217, 219, 222, 230, 248};  // free in the "us" keymap
      for (size_t i = 0; i < std::size(keys); ++i)
        zrtest::RunProgram({"xmodmap", "-e", "keycode " + std::to_string(codes[i]) + " = " + keys[i]});
    }
    // A window manager that is already running is used as it is, because a display accepts one at
    // a time. Returning here leaves wm_ at 0, and needX then looks at the root property again to
    // decide whether to skip.
    if (!have("openbox") || !xprop(0, "_NET_SUPPORTING_WM_CHECK").empty()) return;
    wm_ = fork();
    if (wm_ == 0) {
      execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      // Reached when exec fails. _exit leaves at once, without running the exit handlers or
      // flushing the output buffers that the child inherited from the test process.
      _exit(127);
    }
    // Up once it names its check window and has published its client list: a window mapped
    // before that may never be shown. Start-up on a busy machine can take seconds.
    ASSERT_TRUE(waitFor([] { return xprop(0, "_NET_SUPPORTING_WM_CHECK").find('#') != std::string::npos; }))
        << "openbox did not start";
    // An empty client list is enough here: once the property exists, xprop prints its name even
    // with no windows in it.
    ASSERT_TRUE(waitFor([] { return !xprop(0, "_NET_CLIENT_LIST").empty(); })) << "openbox did not start";
  }
  void SetUp() override { g_input.clear(); }
  // Tests may already have destroyed their windows, and destroying an owner takes its owned
  // windows along, so each handle is checked first. The final pump drains what the destruction
  // queued before the next test starts.
  void TearDown() override {
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    pump();
  }
  // GTEST_SKIP returns from this function alone, not from the test that called it. Tests therefore
  // use the NEED_X macro, which also leaves the test body.
  void needX() {
    if (!onX11()) GTEST_SKIP() << "needs a real X server: runs under xvfb-run";
    if (!have("xdotool") || !have("xprop")) GTEST_SKIP() << "xdotool and xprop are needed";
    if (!wm_ && xprop(0, "_NET_SUPPORTING_WM_CHECK").empty()) GTEST_SKIP() << "no window manager (openbox)";
  }
  // Registers the window for TearDown. The title "Desktop" is also the initial text of an edit
  // control, which is why the typing tests clear the control first. For a child window the menu
  // parameter carries the control id.
  HWND make(const char16_t* cls, DWORD style, DWORD ex, int x, int y, int w, int h, HWND parent = nullptr,
            int id = 0) {
    HWND hwnd = CreateWindowExW(ex, cls, u"Desktop", style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    // An expectation and not an assertion, because gtest's fatal assertions can be used only in
    // functions returning void. A null handle in made_ is filtered out by IsWindow.
    EXPECT_NE(hwnd, nullptr);
    made_.push_back(hwnd);
    return hwnd;
  }
  // Shows a top-level window and waits until the window manager has it on the screen.
  void showAndWait(HWND h) {
    ShowWindow(h, SW_SHOWNORMAL);
    pump();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zr::ui::PeerOf(h)->windowHandle(), 30000));
  }
  // The window manager's active window.
  static unsigned long activeX() {
    // Gives 0 both when the property is absent and when it lists no window, so a comparison with a
    // real window id simply fails.
    auto ids = windowsIn(xprop(0, "_NET_ACTIVE_WINDOW"));
    return ids.empty() ? 0ul : ids[0];
  }
  // The exit status of xdotool is ignored; what counts is the root property, the same source the
  // tests compare against later. The keyboard focus inside the window is a separate matter, so
  // tests that type call SetFocus afterwards.
  void activate(HWND h) {
    xdotool({"windowactivate", "--sync", std::to_string(xid(h))});
    ASSERT_TRUE(waitFor([&] { return activeX() == xid(h); }));
  }
  std::vector<HWND> made_;
  // Static because the process outlives the fixture object, which gtest creates anew for each
  // test.
  static pid_t wm_;
};
pid_t UiDesktop::wm_ = 0;

// The return has to be expanded in the test body itself, since a skip inside needX ends only that
// helper. The do-while makes the macro behave as one statement.
#define NEED_X()               \
  do {                         \
    needX();                   \
    if (IsSkipped()) return;   \
  } while (0)

// ---- typing ----

struct TypingCase {
  const char* what;
  std::vector<std::string> xdotool;  // what the user does
  std::u16string typed;               // what the control then holds
};

// Sends the same cases to the plain edit and to the rich edit. The whole text is compared, so a
// lost, doubled or reordered character fails the case as surely as a wrong one.
TEST_F(UiDesktop, X11TypedTextReachesEditsWhole) {
  NEED_X();
  const TypingCase cases[] = {
      {"punctuation", {"type", "--delay", "20", "hello, world; clip_01.mp4 (a/b) [x]? 100%!"},
       u"hello, world; clip_01.mp4 (a/b) [x]? 100%!"},
      {"accented letters", {"type", "--delay", "20", "é ä ñ Ø"}, u"é ä ñ Ø"},
      {"a dead-key sequence", {"key", "--delay", "20", "dead_acute", "e", "dead_diaeresis", "u"}, u"éü"},
      {"non-Latin text", {"type", "--delay", "20", "привет 日本"}, u"привет 日本"},
      {"outside the basic plane", {"type", "--delay", "20", "𝄞"}, u"𝄞"},
  };
  for (const char16_t* cls : {u"Edit", u"RichEdit20W"}) {
    HWND top = make(u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, 40, 40, 420, 120);
    HWND edit = make(cls, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 400, 30, top, 7);
    showAndWait(top);
    activate(top);
    // Activation gives the keyboard to the top-level window; this directs it to the child that
    // should receive the text.
    SetFocus(edit);
    pump();
    for (const TypingCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (cls[0] == u'E' ? " (edit)" : " (rich edit)"));
      // The control is reused for all cases, so each has to start from empty text.
      SetWindowTextW(edit, u"");
      ASSERT_TRUE(xdotool(c.xdotool));
      EXPECT_TRUE(waitFor([&] { return textOf(edit) == c.typed; }))
          << "holds " << QString::fromUtf16(textOf(edit).c_str()).toStdString();
    }
    DestroyWindow(top);
    pump();
  }
}

struct KeyCase {
  const char* key;  // xdotool's name
  UINT vk;
  // Left, for example, is 0xE04B: the message should carry 0x4B as its scan code and have the
  // extended flag set. The letter a is 0x1E, with no high byte and no flag.
  UINT scan;       // set-1, 0xE0 high byte: extended
  WCHAR ch;        // the WM_CHAR that follows (0: none)
};

TEST_F(UiDesktop, X11KeysCarryTheirVirtualKeyAndScanCode) {
  NEED_X();
  // In "shift+1" the virtual key stays '1' and only the character becomes '!'. Keys that yield no
  // text, such as Left, Delete and F5, have 0 as their character.
  const KeyCase cases[] = {
      {"a", 'A', 0x1E, u'a'},          {"comma", VK_OEM_COMMA, 0x33, u','}, {"period", VK_OEM_PERIOD, 0x34, u'.'},
      {"minus", VK_OEM_MINUS, 0x0C, u'-'}, {"slash", VK_OEM_2, 0x35, u'/'},  {"shift+1", '1', 0x02, u'!'},
      {"Left", VK_LEFT, 0xE04B, 0},    {"Delete", VK_DELETE, 0xE053, 0},    {"KP_Enter", VK_RETURN, 0xE01C, u'\r'},
      {"F5", VK_F5, 0x3F, 0},
  };
  HWND top = make(u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, 40, 40, 300, 100);
  HWND edit = make(u"Edit", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 0, 0, 280, 60, top, 7);
  showAndWait(top);
  activate(top);
  SetFocus(edit);
  pump();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    // Without this, the search below would find the key of the previous case.
    g_input.clear();
    ASSERT_TRUE(xdotool({"key", c.key}));
    // Skips Shift because "shift+1" presses it first, and the key of interest is the one after it.
    // The pointer refers to an element of g_input, so it is fetched again after the wait and used
    // before anything pumps.
    auto down = [&]() -> const MSG* {
      for (const MSG& m : g_input)
        if (m.message == WM_KEYDOWN && m.wParam != VK_SHIFT) return &m;
      return nullptr;
    };
    // Waiting for the key is enough for its character too: the condition is tested between pumps,
    // and a pump that took the key also takes the character posted for it.
    ASSERT_TRUE(waitFor([&] { return down() != nullptr; }));
    const MSG* m = down();
    EXPECT_EQ(m->wParam, WPARAM(c.vk));
    // In lParam, bits 16 to 23 hold the scan code and bit 24 the extended flag. Both are checked,
    // since the low byte alone would not tell Left from the 4 on the keypad.
    EXPECT_EQ((m->lParam >> 16) & 0xFF, LPARAM(c.scan & 0xFF));
    EXPECT_EQ((m->lParam >> 24) & 1, LPARAM((c.scan & 0xFF00) != 0)) << "extended flag";
    // The character, if any, comes right after its key.
    std::vector<WCHAR> chars;
    for (const MSG& k : g_input)
      if (k.message == WM_CHAR) chars.push_back(WCHAR(k.wParam));
    if (c.ch) EXPECT_EQ(chars, std::vector<WCHAR>{c.ch});
    else EXPECT_TRUE(chars.empty());
  }
}

// Offscreen as on a desktop: Qt's key events become the same messages.
TEST_F(UiDesktop, KeyEventsBecomeKeysAndCharacters) {
  HWND top = make(u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, 40, 40, 300, 100);
  HWND edit = make(u"Edit", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 0, 280, 30, top, 7);
  SetWindowTextW(edit, u"");
  ShowWindow(top, SW_SHOWNORMAL);
  SetFocus(edit);
  pump();
  // Events are sent straight to the widget behind the control, so this test needs neither an X
  // server nor a window manager.
  QWidget* w = zr::ui::PeerOf(edit);
  ASSERT_NE(w, nullptr);
  QTest::keyClicks(w, "a,b.c-d/e;f'g!h");
  QKeyEvent nothing(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);  // no key, no text: nothing
  QCoreApplication::sendEvent(w, &nothing);
  QKeyEvent accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf16(u"é"));
  QCoreApplication::sendEvent(w, &accent);
  // Carries no key code, only text, and that text is a surrogate pair: both halves have to arrive,
  // in order.
  QKeyEvent clef(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf16(u"𝄞"));
  QCoreApplication::sendEvent(w, &clef);
  // Text from an input method comes as a commit and not as a key press, yet it must end up in the
  // control like typed text.
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf16(u"日本"));
  QCoreApplication::sendEvent(w, &commit);
  pump();
  EXPECT_EQ(textOf(edit), u"a,b.c-d/e;f'g!hé𝄞日本");
  std::vector<UINT> keys;
  for (const MSG& m : g_input)
    if (m.message == WM_KEYDOWN) keys.push_back(UINT(m.wParam));
  // The first 15 entries answer the 15 characters of keyClicks, with '!' reported as the '1' key.
  // After them come exactly two VK_PACKET keys, although the later events carry five UTF-16 units
  // (1 for é, 2 for the clef, 2 for 日本), so a key is not expected for each unit.
  std::vector<UINT> expected = {'A', VK_OEM_COMMA, 'B', VK_OEM_PERIOD, 'C', VK_OEM_MINUS, 'D', VK_OEM_2,
                                'E', VK_OEM_1, 'F', VK_OEM_7, 'G', '1', 'H', VK_PACKET, VK_PACKET};
  EXPECT_EQ(keys, expected);
}

// ---- combo boxes ----

INT_PTR CALLBACK formProc(HWND h, UINT m, WPARAM w, LPARAM) {
  // 6 is the "Next" button; IDOK and IDCANCEL are what the dialog handling sends for Return and
  // Escape. They are noted under separate properties and the dialog stays open, so the test can
  // tell afterwards which one arrived.
  if (m == WM_COMMAND && (LOWORD(w) == 6 || LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) && HIWORD(w) == BN_CLICKED) {
    SetPropW(h, LOWORD(w) == 6 ? u"clicked" : u"closed", reinterpret_cast<HANDLE>(1));
    return TRUE;
  }
  return m == WM_INITDIALOG;
}

struct ComboCase {
  const char* what;
  DWORD kind;                     // CBS_DROPDOWNLIST or CBS_DROPDOWN
  std::vector<std::string> keys;  // after opening the list with a click; empty: click an item
  int selected;                   // the selection afterwards
};

TEST_F(UiDesktop, X11ComboItemsArePickedAndTheNextClickCounts) {
  NEED_X();
  // The selection starts at item 0. Down moves it to 1 and Return takes it, whereas Escape must
  // leave 0 in place.
  const ComboCase cases[] = {
      {"clicking an item", CBS_DROPDOWNLIST, {}, 2},
      {"Down and Return", CBS_DROPDOWNLIST, {"Down", "Return"}, 1},
      {"Escape", CBS_DROPDOWNLIST, {"Escape"}, 0},
      {"clicking an item (with an edit)", CBS_DROPDOWN, {}, 3},
      {"Down and Return (with an edit)", CBS_DROPDOWN, {"Down", "Return"}, 1},
      {"Escape (with an edit)", CBS_DROPDOWN, {"Escape"}, 0},
  };
  for (const ComboCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The button starts at x = 110, to the right of the combo, which ends at 5 + 90 = 95. The
    // dropped list therefore does not cover the button that is clicked later.
    const DLGITEMTEMPLATE items[] = {
        {.style = DWORD(WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL) | c.kind, .x = 5, .y = 5, .cx = 90, .cy = 80, .id = 5,
         .windowClass = "ComboBox", .title = ""},
        {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 110, .y = 60, .cx = 50, .cy = 14, .id = 6,
         .windowClass = "Button", .title = "Next"},
    };
    const DLGTEMPLATE form = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, .cdit = 2, .x = 20, .y = 20,
                              .cx = 170, .cy = 90, .title = "Form", .items = items};
    // Created modeless, so the test's own pump runs its messages, including IsDialogMessageW. That
    // is the path by which Return or Escape could wrongly reach the dialog while the list is open.
    HWND dlg = CreateDialogIndirectParamW(nullptr, &form, nullptr, formProc, 0);
    ASSERT_NE(dlg, nullptr);
    made_.push_back(dlg);
    HWND combo = GetDlgItem(dlg, 5), button = GetDlgItem(dlg, 6);
    for (const char16_t* item : {u"zero", u"one", u"two", u"three"})
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    showAndWait(dlg);
    activate(dlg);
    COMBOBOXINFO info{};
    // The size has to be filled in before the call. The result gives the drop button in the
    // combo's client coordinates, as clickAt expects, and the window of the list.
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    clickAt(combo, (info.rcButton.left + info.rcButton.right) / 2, (info.rcButton.top + info.rcButton.bottom) / 2);
    ASSERT_TRUE(waitFor([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != 0; }));
    // The dropped state can be reported before the list is on the screen, and a click or key sent
    // in between could miss it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zr::ui::PeerOf(info.hwndList)->windowHandle(), 30000));
    if (c.keys.empty()) {
      int h = int(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
      // Aims at the middle of the row. With a row height of 16 and item 2, y is 1 + 32 + 8 = 41.
      // This holds as long as the list is scrolled to its top, which four items starting from
      // selection 0 are meant to ensure.
      clickAt(info.hwndList, 20, 1 + h * c.selected + h / 2);
    } else {
      for (const std::string& k : c.keys) ASSERT_TRUE(xdotool({"key", k}));
    }
    // The selection is read after the list has closed, because until then the choice may still be
    // changing.
    EXPECT_TRUE(waitFor([&] { return SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == 0; })) << "the list closes";
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), c.selected);
    // The next click reaches the button, and the keys did not close the dialog.
    clickAt(button, 20, 10);
    EXPECT_TRUE(waitFor([&] { return GetPropW(dlg, u"clicked") != nullptr; })) << "the click after the list closed was lost";
    EXPECT_EQ(GetPropW(dlg, u"closed"), nullptr) << "Return or Escape went to the dialog";
    DestroyWindow(dlg);
    pump();
  }
}

// ---- modal dialogs and the window manager's hints ----

INT_PTR CALLBACK dialogProc(HWND h, UINT m, WPARAM w, LPARAM) {
  // Escape arrives here as IDCANCEL through IsDialogMessageW. The dialog only takes note and stays
  // open, leaving its destruction to the fixture.
  if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
    SetPropW(h, u"cancelled", reinterpret_cast<HANDLE>(1));
    return TRUE;
  }
  return m == WM_INITDIALOG;
}

const DLGTEMPLATE kDialog = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                             .cx = 120, .cy = 50, .title = "Question"};

TEST_F(UiDesktop, X11ModalDialogStaysAboveItsOwnerAndTakesEscape) {
  NEED_X();
  HWND owner = make(u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, 20, 20, 500, 400);
  // Placed at x = 600, clear of the owner. It gives the activation somewhere else to be, so that
  // the click on the owner causes a visible change.
  HWND other = make(u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, 600, 20, 200, 200);
  showAndWait(owner);
  showAndWait(other);
  // As DialogBox does: the owner is disabled, then the dialog shown.
  EnableWindow(owner, FALSE);
  HWND dlg = CreateDialogIndirectParamW(nullptr, &kDialog, owner, dialogProc, 0);
  ASSERT_NE(dlg, nullptr);
  made_.push_back(dlg);
  // The two zeros are ignored because of SWP_NOSIZE; only the position is set, which keeps the
  // dialog away from the point clicked in the owner.
  SetWindowPos(dlg, nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  showAndWait(dlg);
  activate(other);
  unsigned long otherId = xid(other);
  auto active = [] { return activeX(); };
  ASSERT_TRUE(waitFor([&] { return active() == otherId; }));
  // The user clicks the disabled owner, away from the dialog.
  clickAt(owner, 400, 300);
  // Wait until the activation has left the other window; the check that follows reads the result
  // once, without polling.
  ASSERT_TRUE(waitFor([&] { return active() != otherId; })) << "the window manager took the click";
  EXPECT_EQ(active(), xid(dlg)) << "the dialog, not its owner, is active";
  std::vector<unsigned long> stack = windowsIn(xprop(0, "_NET_CLIENT_LIST_STACKING"));
  // The stacking list runs from the bottom window to the top one, so a larger index means nearer
  // to the user.
  auto pos = [&](unsigned long id) { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
  EXPECT_GT(pos(xid(dlg)), pos(xid(owner))) << "the dialog stays above its owner";
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  EXPECT_TRUE(waitFor([&] { return GetPropW(dlg, u"cancelled") != nullptr; })) << "Escape reached the dialog";
  EnableWindow(owner, TRUE);
}

// What a modal dialog saw of its owner: disabled from WM_INITDIALOG until it ended.
struct ModalRun {
  HWND owner = nullptr;
  // -1 means the handler did not run at all, which keeps that apart from the 0 and 1 that
  // IsWindowEnabled is recorded as.
  int ownerEnabledAtStart = -1, ownerEnabledAtCancel = -1;
  bool timedOut = false;
};

// The record lives on the test's stack and comes in through the dialog's init parameter. This is
// sound because DialogBoxIndirectParamW returns only after the dialog has ended.
INT_PTR CALLBACK modalProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto* run = reinterpret_cast<ModalRun*>(GetWindowLongPtrW(h, DWLP_USER));
  switch (m) {
    case WM_INITDIALOG:
      run = reinterpret_cast<ModalRun*>(l);
      // Messages before WM_INITDIALOG find no record here, and later ones read it back at the top
      // of the function.
      SetWindowLongPtrW(h, DWLP_USER, l);
      run->ownerEnabledAtStart = IsWindowEnabled(run->owner);
      SetWindowPos(h, nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      SetTimer(h, 1, 30000, nullptr);  // ends a journey whose keys never came
      return TRUE;
    case WM_TIMER:
      run->timedOut = true;
      // 99 differs from IDCANCEL, so a timeout also shows in the dialog's result.
      EndDialog(h, 99);
      return TRUE;
    case WM_COMMAND:
      // Other commands, such as the IDOK that Return produces, are swallowed. Apart from the
      // timer, cancelling is the one way out.
      if (LOWORD(w) == IDCANCEL) {
        run->ownerEnabledAtCancel = IsWindowEnabled(run->owner);
        EndDialog(h, IDCANCEL);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

const DLGTEMPLATE kModalDialog = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                  .cx = 120, .cy = 50, .title = "Modal question"};

// DialogBox disables the owner while the dialog runs: a real click on the owner neither reaches
// it nor takes the keyboard from the dialog, which Escape then ends; the owner is enabled and
// active again afterwards and takes clicks.
TEST_F(UiDesktop, X11ModalDialogDisablesItsOwnerUntilEscapeEndsIt) {
  NEED_X();
  HWND owner = make(u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, 20, 20, 500, 400);
  showAndWait(owner);
  HWND other = make(u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, 600, 20, 200, 200);
  showAndWait(other);
  // Points where the pointer is not: xdotool's move there would wait for motion that never comes.
  POINT away{300, 250};
  // Converted here, on the thread that owns the windows. The second thread gets plain numbers and
  // drives everything through xdotool, without calling the window layer.
  ClientToScreen(owner, &away);
  const unsigned long otherId = xid(other);
  // The user's hands, on a thread of their own while DialogBox runs its loop: another window is
  // made active, then the disabled owner clicked, which the window manager answers by activating
  // it; once the dialog is active again, Escape.
  std::thread hands([away, otherId] {
    auto active = [] {
      std::string text;
      zrtest::RunProgram({"xdotool", "getactivewindow"}, &text);
      return text.empty() ? 0ul : std::stoul(text);
    };
    // Sleeps instead of pumping, because messages belong to the main thread, where the dialog's
    // loop handles them. It gives up quietly after the hang guard; the checks after the dialog
    // then show what went wrong.
    auto until = [](const std::function<bool()>& done) {
      auto deadline = std::chrono::steady_clock::now() + zrtest::kHangGuard;
      while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    std::string found;
    // Blocks until a visible window has exactly this title, which must match the one in
    // kModalDialog. If several ids are printed, stoul stops at the first line's end and takes the
    // first.
    zrtest::RunProgram({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Modal question$"}, &found);
    const unsigned long dialog = found.empty() ? 0ul : std::stoul(found);
    until([&] { return active() == dialog; });
    xdotool({"windowactivate", "--sync", std::to_string(otherId)});
    until([&] { return active() == otherId; });
    xdotool({"mousemove", "--sync", std::to_string(away.x), std::to_string(away.y), "click", "1"});
    // Two waits, because the window manager may activate the owner for a moment before the dialog
    // takes over again. Escape sent in that gap would go to the wrong window.
    until([&] { return active() != otherId; });
    until([&] { return active() == dialog; });
    xdotool({"key", "Escape"});
  });
  ModalRun run;
  run.owner = owner;
  // Runs its own message loop, so pump is not involved and g_input records nothing until it
  // returns.
  INT_PTR result = DialogBoxIndirectParamW(nullptr, &kModalDialog, owner, modalProc, reinterpret_cast<LPARAM>(&run));
  // A std::thread must be joined before it is destroyed, or the program terminates. For that
  // reason no fatal assertion stands between its creation and this line.
  hands.join();
  EXPECT_FALSE(run.timedOut) << "Escape never reached the dialog";
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(run.ownerEnabledAtStart, 0) << "disabled before WM_INITDIALOG";
  EXPECT_EQ(run.ownerEnabledAtCancel, 0) << "still disabled when Escape came";
  EXPECT_EQ(GetPropW(owner, u"clicks"), nullptr) << "the click reached the disabled owner";
  EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again after the dialog";
  EXPECT_TRUE(waitFor([&] { return activeX() == xid(owner); })) << "the owner is active again";
  // The pointer still rests at 300, 250 in the owner, where the other thread left it, so this
  // click uses a different point.
  clickAt(owner, 380, 280);
  EXPECT_TRUE(waitFor([&] { return GetPropW(owner, u"clicks") != nullptr; })) << "the owner takes clicks again";
}

struct HintCase {
  const char* what;
  const char16_t* cls;
  DWORD style, ex;
  // A disabled owner is what should make a window modal to the window manager; the same dialog
  // with an enabled owner is expected without that state.
  bool owned, ownerDisabled;
  const char* type;  // _NET_WM_WINDOW_TYPE_...; null: override-redirect, not managed
  bool transient, modal, fixed;
};

TEST_F(UiDesktop, X11WindowsCarryTheirWindowManagerHints) {
  NEED_X();
  // The expected size behaviour follows the style: managed windows without WS_THICKFRAME are
  // fixed, and those with it, including WS_OVERLAPPEDWINDOW, can be resized.
  const HintCase cases[] = {
      {"modal fixed-size dialog", u"ZrDesktopHost", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, true, true,
       "_NET_WM_WINDOW_TYPE_DIALOG", true, true, true},
      {"modeless sizable dialog", u"ZrDesktopHost", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX,
       WS_EX_DLGMODALFRAME, true, false, "_NET_WM_WINDOW_TYPE_DIALOG", true, false, false},
      {"owned window", u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, true, false, "_NET_WM_WINDOW_TYPE_DIALOG", true,
       false, false},
      {"tool window", u"ZrDesktopHost", WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, true, false,
       "_NET_WM_WINDOW_TYPE_UTILITY", true, false, true},
      {"main window", u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, false, false, "_NET_WM_WINDOW_TYPE_NORMAL", false,
       false, false},
      {"popup", u"ZrDesktopHost", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, true, false, nullptr,
       false, false, false},
      {"tooltip", TOOLTIPS_CLASSW, WS_POPUP | TTS_ALWAYSTIP, WS_EX_TOPMOST, true, false, nullptr, false, false,
       false},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.what);
    HWND owner = c.owned ? make(u"ZrDesktopHost", WS_OVERLAPPEDWINDOW, 0, 20, 20, 300, 200) : nullptr;
    if (owner) showAndWait(owner);
    // Done before the owned window exists, in the order a modal dialog uses, so the state is
    // already in place when the window is shown.
    if (owner && c.ownerDisabled) EnableWindow(owner, FALSE);
    HWND h = make(c.cls, c.style, c.ex, 100, 100, 200, 120, owner);
    if (c.type) {
      showAndWait(h);
    } else {
      // Shown without activation, as popups and tooltips are, so the owner keeps the keyboard.
      ShowWindow(h, SW_SHOWNOACTIVATE);
      pump();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(zr::ui::PeerOf(h)->windowHandle(), 30000));
    }
    unsigned long id = xid(h);
    std::string attrs;
    zrtest::RunProgram({"xwininfo", "-id", hex(id)}, &attrs);
    if (!c.type) {
      EXPECT_NE(attrs.find("Override Redirect State: yes"), std::string::npos) << "popups are not managed";
      if (c.cls == std::u16string_view(TOOLTIPS_CLASSW)) {
        EXPECT_NE(xprop(id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_TOOLTIP"), std::string::npos);
      }
    } else {
      EXPECT_NE(xprop(id, "_NET_WM_WINDOW_TYPE").find(c.type), std::string::npos) << xprop(id, "_NET_WM_WINDOW_TYPE");
      std::vector<unsigned long> transient = windowsIn(xprop(id, "WM_TRANSIENT_FOR"));
      // This property names the window that the window manager keeps the dialog above, so it has
      // to be the owner's id and no other.
      if (c.transient) EXPECT_EQ(transient, std::vector<unsigned long>{xid(owner)});
      else EXPECT_TRUE(transient.empty() || transient[0] != (owner ? xid(owner) : 0));
      EXPECT_EQ(xprop(id, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL") != std::string::npos, c.modal);
      std::string actions = xprop(id, "_NET_WM_ALLOWED_ACTIONS");
      EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE") == std::string::npos, c.fixed) << actions;
      // Maximizing needs both a resizable frame and a maximize box. The owned window has both
      // through WS_OVERLAPPEDWINDOW, so the action must be listed; the tool window has neither, so
      // it must be missing.
      EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE_HORZ") == std::string::npos,
                c.fixed || !(c.style & WS_MAXIMIZEBOX))
          << actions;
    }
    if (owner) EnableWindow(owner, TRUE);
    // Goes before its owner, because destroying an owner destroys the windows it owns as well.
    DestroyWindow(h);
    if (owner) DestroyWindow(owner);
    pump();
  }
}

// ---- the rich edit's formatting rectangle ----

struct RectCase {
  const char* what;
  // Sent as the wParam of EM_SETRECT: 0 means client coordinates, 1 means offsets added to the
  // current rectangle.
  WPARAM relative;
  RECT set;    // sent with EM_SETRECT
  bool reset;  // then EM_SETRECT with no rectangle
};

TEST_F(UiDesktop, RichEditFormattingRectangleFollowsResizing) {
  const RectCase cases[] = {
      {"inset rectangle", 0, {10, 5, 290, 95}, false},
      {"offsets to the current one", 1, {8, 4, -8, -4}, false},
      {"reset to the default", 0, {10, 5, 290, 95}, true},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A bare WS_POPUP has no frame, so the window's size equals its client area and the child ends
    // up at exactly the size given to the window.
    HWND top = make(u"ZrDesktopHost", WS_POPUP, 0, 40, 40, 300, 100);
    HWND rich = make(u"RichEdit20W", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 0, 0, 0, 300, 100, top);
    SetWindowTextW(rich, u"Do you want to replace the file that is already there?");
    RECT def{}, before{}, after{};
    // Taken before any change, as the starting point for the relative case and the expected result
    // of the reset case.
    SendMessageW(rich, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&def));
    RECT r = c.set;
    SendMessageW(rich, EM_SETRECT, c.relative, reinterpret_cast<LPARAM>(&r));
    if (c.reset) SendMessageW(rich, EM_SETRECT, 0, 0);
    SendMessageW(rich, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&before));
    // For the relative case each side is added to the default. If that were {0, 0, 300, 100}, the
    // offsets {8, 4, -8, -4} would give {8, 4, 292, 96}.
    RECT want = c.reset ? def
                : c.relative ? RECT{def.left + r.left, def.top + r.top, def.right + r.right, def.bottom + r.bottom}
                             : c.set;
    EXPECT_EQ(std::vector<LONG>({before.left, before.top, before.right, before.bottom}),
              std::vector<LONG>({want.left, want.top, want.right, want.bottom}));
    ShowWindow(top, SW_SHOWNOACTIVATE);
    pump();
    if (onX11() && have("xdotool")) {
      // The user (or the window manager) resizes the window; the control fills it.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(zr::ui::PeerOf(top)->windowHandle(), 30000));
      xdotool({"windowsize", std::to_string(xid(top)), "400", "180"});
    } else {
      SetWindowPos(top, nullptr, 0, 0, 400, 180, SWP_NOMOVE | SWP_NOZORDER);
    }
    // A resize asked of the X server comes back later as an event. The test waits on the child's
    // size, not the host's, since the rectangle can follow only once hostProc has moved the
    // control.
    ASSERT_TRUE(waitFor([&] {
      RECT cr;
      GetClientRect(rich, &cr);
      return cr.right == 400 && cr.bottom == 180;
    }));
    // The rectangle keeps its distance to every edge of the control.
    SendMessageW(rich, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&after));
    // The control grew by 400 - 300 = 100 and 180 - 100 = 80, so right and bottom move by that
    // much while left and top stay. The inset {10, 5, 290, 95} becomes {10, 5, 390, 175}.
    EXPECT_EQ(std::vector<LONG>({after.left, after.top, after.right, after.bottom}),
              std::vector<LONG>({before.left, before.top, before.right + 100, before.bottom + 80}));
    DestroyWindow(top);
    pump();
  }
}

}  // namespace
