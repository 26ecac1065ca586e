/*
 * Checks window classes, creation and destruction, text, window data, menus, the window tree,
 * geometry, painting, focus and activation. The fixture registers one class whose procedure writes
 * selected messages to a log and lets a test answer or alter a message before the default
 * handling. A test makes its windows, often clears the log, performs an action and compares the
 * entries in exact order. The log is reached through a global pointer, since a window procedure
 * has no access to the fixture.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---- a window class whose procedure logs and can be told what to answer ----

struct Log {
  // Entries have the form name:MESSAGE, in order of arrival.
  std::vector<std::string> entries;
  // Filled after CreateWindowExA has returned, so messages sent during creation are logged under a
  // question mark.
  std::map<HWND, std::string> names;
  // An empty result leaves the message to the default handling; a value, 0 included, is returned
  // as the answer.
  std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> answer;
  void add(HWND h, const std::string& what) { entries.push_back((names.count(h) ? names[h] : "?") + ":" + what); }
};

// Null outside a running test, when loggingProc goes straight to the default handling.
Log* g_log = nullptr;

// Messages with an empty name are left out of the log, so the expected lists hold just the kinds
// named here. Adding a kind changes the lists of tests in which it occurs.
std::string messageName(UINT m) {
  switch (m) {
    case WM_NCCREATE: return "NCCREATE";
    case WM_CREATE: return "CREATE";
    case WM_DESTROY: return "DESTROY";
    case WM_NCDESTROY: return "NCDESTROY";
    case WM_PARENTNOTIFY: return "PARENTNOTIFY";
    case WM_SHOWWINDOW: return "SHOWWINDOW";
    case WM_ENABLE: return "ENABLE";
    case WM_STYLECHANGING: return "STYLECHANGING";
    case WM_STYLECHANGED: return "STYLECHANGED";
    case WM_MOVE: return "MOVE";
    case WM_SIZE: return "SIZE";
    case WM_PAINT: return "PAINT";
    case WM_SETFOCUS: return "SETFOCUS";
    case WM_KILLFOCUS: return "KILLFOCUS";
    case WM_CAPTURECHANGED: return "CAPTURECHANGED";
    default: return "";
  }
}

// Logs first and asks the test second, so a message is recorded even when the test answers it.
LRESULT CALLBACK loggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (g_log) {
    std::string name = messageName(m);
    if (!name.empty()) g_log->add(h, name);
    if (g_log->answer) {
      if (auto r = g_log->answer(h, m, w, l)) return *r;
    }
  }
  return DefWindowProcA(h, m, w, l);
}

LRESULT CALLBACK wideProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Windows created through make, or added to made by hand, are destroyed in TearDown. The class is
// registered anew for each test, so its extra bytes and settings do not carry over.
class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = loggingProc;
    // 16 class bytes and 24 window bytes hold two and three values of pointer size; the extra
    // bytes test works at these limits.
    wc.cbClsExtra = 16;
    wc.cbWndExtra = 24;
    wc.lpszClassName = "ZrWindowTest";
    // Used as a plain number that the class data must give back unchanged.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(6));
    atom = RegisterClassExA(&wc);
    ASSERT_NE(atom, 0);
  }
  void TearDown() override {
    log.answer = nullptr;  // it may refer to the test's locals
    // Destroying a parent takes its children and owned windows along, so handles later in the list
    // may already be gone.
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    // Succeeds only when no window of the class is left, so it also catches a test that forgot
    // one.
    EXPECT_TRUE(UnregisterClassA("ZrWindowTest", nullptr));
    g_log = nullptr;
  }
  // Creates a 10x10 window at 0,0 and registers its name for the log. With WS_CHILD the parent is
  // a real parent and id is the child's id, passed in the menu argument; without it the parent
  // becomes the owner.
  HWND make(const char* name, HWND parent = nullptr, DWORD style = 0, const char* text = "", int id = 0) {
    HWND h = CreateWindowExA(0, "ZrWindowTest", text, style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
    EXPECT_NE(h, nullptr) << name;
    if (h) {
      log.names[h] = name;
      made.push_back(h);
    }
    return h;
  }
  Log log;
  ATOM atom = 0;
  std::vector<HWND> made;
};

// ---- classes ----

TEST_F(Windows, ClassesAreRegisteredOnceAndDescribed) {
  EXPECT_GE(atom, 0xC000);
  WNDCLASSA again = {};
  again.lpfnWndProc = loggingProc;
  again.lpszClassName = "zrwindowtest";
  SetLastError(0);
  EXPECT_EQ(RegisterClassA(&again), 0) << "names are compared without regard to case";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));

  WNDCLASSEXA info = {};
  info.cbSize = sizeof info;
  // The answer is the class atom itself and not just TRUE.
  EXPECT_EQ(GetClassInfoExA(nullptr, "ZRWINDOWTEST", &info), BOOL(atom));
  EXPECT_EQ(info.lpfnWndProc, loggingProc);
  EXPECT_EQ(info.cbClsExtra, 16);
  EXPECT_EQ(info.cbWndExtra, 24);
  WNDCLASSW wide = {};
  // The class was registered through the 8-bit call, yet the wide one finds it by atom and reports
  // the same procedure.
  EXPECT_TRUE(GetClassInfoW(nullptr, MAKEINTATOMW(atom), &wide));
  EXPECT_EQ(wide.lpfnWndProc, loggingProc);
  EXPECT_FALSE(GetClassInfoA(nullptr, "NoSuchClass", reinterpret_cast<WNDCLASSA*>(&info)));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));

  // Windows by atom; the class stays while it has windows.
  HWND w = CreateWindowExA(0, MAKEINTATOM(atom), "t", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  char name[64];
  // The count leaves out the terminator: ZrWindowTest has 12 characters.
  EXPECT_EQ(GetClassNameA(w, name, sizeof name), 12);
  EXPECT_STREQ(name, "ZrWindowTest");
  SetLastError(0);
  EXPECT_FALSE(UnregisterClassA("ZrWindowTest", nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_HAS_WINDOWS));
  // Created without make, so it has to be destroyed here for TearDown to be able to unregister the
  // class.
  DestroyWindow(w);

  SetLastError(0);
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST_F(Windows, ClassAndWindowExtraBytes) {
  HWND w = make("w");
  EXPECT_EQ(GetClassLongPtrA(w, 8), 0u);
  SetClassLongPtrA(w, 8, LONG_PTR(0x1122334455667788LL));
  EXPECT_EQ(GetClassLongPtrA(w, 8), ULONG_PTR(0x1122334455667788ULL));
  // The 32-bit read returns the low half of the 8-byte value stored at that offset.
  EXPECT_EQ(GetClassLongA(w, 8), DWORD(0x55667788));
  EXPECT_EQ(GetClassLongPtrA(w, GCL_CBWNDEXTRA), 24u);
  EXPECT_EQ(GetClassLongPtrA(w, GCW_ATOM), ULONG_PTR(atom));
  EXPECT_EQ(GetClassLongPtrA(w, GCLP_HBRBACKGROUND), 6u);
  SetLastError(0);
  EXPECT_EQ(GetClassLongPtrA(w, 12), 0u) << "8 bytes at 12 pass the end of 16";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

  EXPECT_EQ(GetWindowLongPtrA(w, 16), 0);
  EXPECT_EQ(SetWindowLongPtrA(w, 16, 42), 0);
  // Setting returns the value it replaces: first the initial 0, then 42.
  EXPECT_EQ(SetWindowLongPtrA(w, 16, 43), 42);
  EXPECT_EQ(SetWindowLongA(w, 0, -5), 0);
  EXPECT_EQ(GetWindowLongA(w, 0), -5);
  SetLastError(0);
  // 8 bytes at 20 would end at 28, beyond the 24 window bytes.
  EXPECT_EQ(GetWindowLongPtrA(w, 20), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
}

// ---- creation and destruction ----

TEST_F(Windows, CreationSendsNcCreateThenCreateWithTheRecord) {
  int param = 0;
  CREATESTRUCTA seen = {};
  std::string seenName, seenClass;
  log.answer = [&](HWND, UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_CREATE) {
      // The record is valid during the message alone, so it is copied, and the two strings are
      // copied as text for the checks after creation.
      seen = *reinterpret_cast<CREATESTRUCTA*>(l);
      seenName = seen.lpszName;
      seenClass = seen.lpszClass;
    }
    return std::nullopt;
  };
  // Calls the API itself because make passes no creation parameter; the window is then named and
  // listed by hand for TearDown.
  HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, "ZrWindowTest", "Title", WS_POPUP, 1, 2, 30, 40, nullptr, nullptr,
                           nullptr, &param);
  ASSERT_NE(w, nullptr);
  log.names[w] = "w";
  made.push_back(w);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"?:NCCREATE", "?:CREATE"}));
  EXPECT_EQ(seen.lpCreateParams, &param);
  EXPECT_EQ(seen.x, 1);
  EXPECT_EQ(seen.y, 2);
  EXPECT_EQ(seen.cx, 30);
  EXPECT_EQ(seen.cy, 40);
  EXPECT_EQ(DWORD(seen.style), DWORD(WS_POPUP));
  EXPECT_EQ(seen.dwExStyle, DWORD(WS_EX_TOOLWINDOW));
  EXPECT_EQ(seenName, "Title");
  EXPECT_EQ(seenClass, "ZrWindowTest");
  char text[32];
  EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 5) << "DefWindowProc keeps the name from WM_NCCREATE";
  EXPECT_STREQ(text, "Title");
  EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE), LONG(WS_EX_TOOLWINDOW));
}

TEST_F(Windows, CreationFailsWhenNcCreateOrCreateSaysNo) {
  log.answer = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_NCCREATE) return FALSE;
    return std::nullopt;
  };
  // Taken before the failing attempts, so that equality at the end shows both released their
  // handle.
  size_t handles = win32::HandleCount();
  auto create = [] {
    return CreateWindowExA(0, "ZrWindowTest", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  };
  EXPECT_EQ(create(), nullptr);
  // A refusal at WM_NCCREATE is followed by WM_NCDESTROY alone; a refusal at WM_CREATE, tested
  // next, brings WM_DESTROY as well.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"?:NCCREATE", "?:NCDESTROY"}));
  log.entries.clear();
  log.answer = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // WM_CREATE refuses with -1, whereas WM_NCCREATE above refuses with 0.
    if (m == WM_CREATE) return -1;
    return std::nullopt;
  };
  EXPECT_EQ(create(), nullptr);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"?:NCCREATE", "?:CREATE", "?:DESTROY", "?:NCDESTROY"}));
  EXPECT_EQ(win32::HandleCount(), handles) << "nothing left behind";
  SetLastError(0);
  // A child style without a parent is refused with an error of its own.
  EXPECT_EQ(CreateWindowExA(0, "ZrWindowTest", "", WS_CHILD, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(Windows, DestroyGoesParentFirstForDestroyAndChildrenFirstForNcDestroy) {
  // The tree: top has the children a and b, a has the child a1, and top also owns a popup.
  HWND top = make("top");
  HWND owned = make("owned", top, WS_POPUP);
  HWND a = make("a", top, WS_CHILD, "", 1);
  HWND a1 = make("a1", a, WS_CHILD, "", 11);
  HWND b = make("b", top, WS_CHILD, "", 2);
  // Left waiting in the queue on purpose, to show that destruction discards messages for a child
  // as well as for the top window.
  PostMessageA(a1, WM_USER, 0, 0);
  PostMessageA(top, WM_USER, 0, 0);
  // Drops the creation messages so that the list below holds the destruction alone.
  log.entries.clear();
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_EQ(log.entries, (std::vector<std::string>{
                             "owned:DESTROY", "owned:NCDESTROY",  // owned windows first, wholly
                             "top:DESTROY", "a:DESTROY", "a1:DESTROY", "a1:NCDESTROY", "a:NCDESTROY",
                             "b:DESTROY", "b:NCDESTROY", "top:NCDESTROY"}));
  for (HWND h : {top, owned, a, a1, b}) EXPECT_FALSE(IsWindow(h));
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "pending messages went with the windows";
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessageA(top, WM_USER, 0, 0), 0);
}

TEST_F(Windows, ParentsHearOfChildrenComingAndGoing) {
  HWND top = make("top");
  std::vector<std::pair<WPARAM, LPARAM>> notes;
  log.answer = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (h == top && m == WM_PARENTNOTIFY) notes.emplace_back(w, l);
    return std::nullopt;
  };
  HWND c = make("c", top, WS_CHILD, "", 7);
  DestroyWindow(c);
  ASSERT_EQ(notes.size(), 2u);
  // The low word is the event and the high word the child's id, 7; the other parameter is the
  // child's handle.
  EXPECT_EQ(notes[0].first, MAKEWPARAM(WM_CREATE, 7));
  EXPECT_EQ(notes[0].second, reinterpret_cast<LPARAM>(c));
  EXPECT_EQ(notes[1].first, MAKEWPARAM(WM_DESTROY, 7));
}

TEST_F(Windows, OnlyTheOwningThreadDestroys) {
  HWND w = make("w");
  BOOL ok = TRUE;
  DWORD error = 0;
  // A thread procedure gets a single pointer and this one captures nothing, so the handle and the
  // places for both results travel in one object.
  std::pair<HWND, std::pair<BOOL*, DWORD*>> ctx{w, {&ok, &error}};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        // The error is fetched on the thread that failed, because the last error is kept per
        // thread.
        auto* c = static_cast<decltype(ctx)*>(p);
        *c->second.first = DestroyWindow(c->first);
        *c->second.second = GetLastError();
        return 0;
      },
      &ctx, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(w));
}

// ---- DefWindowProc, text, character sets ----

TEST_F(Windows, TextThroughDefWindowProcInBothCharacterSets) {
  HWND w = make("w");
  // 11 bytes but 7 units: two letters take 2 bytes each and the euro sign 3. The literal is split
  // before e because a hex escape would otherwise take that letter as another digit.
  const char* utf8 = "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC";  // "Größe €"
  EXPECT_TRUE(SetWindowTextA(w, utf8));
  EXPECT_EQ(GetWindowTextLengthA(w), 11);
  EXPECT_EQ(GetWindowTextLengthW(w), 7);
  WCHAR wide[16];
  EXPECT_EQ(GetWindowTextW(w, wide, 16), 7);
  EXPECT_EQ(std::u16string(wide), u"Größe €");
  char small[5];
  // A buffer of 5 holds 4 bytes and the terminator, just enough for two letters and one two-byte
  // character.
  EXPECT_EQ(GetWindowTextA(w, small, 5), 4);
  EXPECT_STREQ(small, "Gr\xC3\xB6");
  // With room for 3 bytes the third would be half a character, so the text ends after 2.
  EXPECT_EQ(GetWindowTextA(w, small, 4), 2) << "cut between characters";
  EXPECT_STREQ(small, "Gr");
  EXPECT_TRUE(SetWindowTextW(w, u"ÅÄÖ"));
  char back[16];
  EXPECT_EQ(GetWindowTextA(w, back, 16), 6);
  EXPECT_STREQ(back, "\xC3\x85\xC3\x84\xC3\x96");
  // A null text empties the title.
  EXPECT_TRUE(SetWindowTextA(w, nullptr));
  EXPECT_EQ(GetWindowTextLengthA(w), 0);

  // A Unicode class gets the text of an 8-bit caller as UTF-16.
  WNDCLASSW wc = {};
  wc.lpfnWndProc = wideProc;
  wc.lpszClassName = u"ZrWideTest";
  ASSERT_NE(RegisterClassW(&wc), 0);
  // Created through the 8-bit call on a class registered as wide, so the title has to be converted
  // on its way to the window.
  HWND u = CreateWindowExA(0, "ZrWideTest", utf8, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(u, nullptr);
  EXPECT_TRUE(IsWindowUnicode(u));
  EXPECT_FALSE(IsWindowUnicode(w));
  EXPECT_EQ(GetWindowTextW(u, wide, 16), 7);
  EXPECT_EQ(std::u16string(wide), u"Größe €");
  EXPECT_EQ(GetWindowTextLengthA(u), 11);
  DestroyWindow(u);
  EXPECT_TRUE(UnregisterClassW(u"ZrWideTest", nullptr));
}

TEST_F(Windows, CloseDestroysByDefault) {
  HWND w = make("w");
  log.entries.clear();
  // WM_CLOSE is not among the logged kinds, so the list shows what the default handling made of
  // it.
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(log.entries, (std::vector<std::string>{"w:DESTROY", "w:NCDESTROY"}));
  HWND v = make("v");
  // The system command takes a longer way to the same end: the window is gone when the call
  // returns.
  SendMessageA(v, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(v));
}

// ---- window data and subclassing ----

WNDPROC g_previous = nullptr;
// Counts the WM_USER messages that subclassProc kept for itself.
int g_subclassed = 0;

// Answers WM_USER itself and hands other messages to g_previous, which must hold the replaced
// procedure by the time the next one arrives.
LRESULT CALLBACK subclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER) {
    ++g_subclassed;
    return 1234;
  }
  return CallWindowProcA(g_previous, h, m, w, l);
}

TEST_F(Windows, SubclassingThroughTheWindowProcedure) {
  HWND w = make("w");
  g_subclassed = 0;
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWLP_WNDPROC)), loggingProc);
  // Setting the procedure returns the old one, which has to be saved both for forwarding and for
  // restoring.
  g_previous = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  EXPECT_EQ(g_previous, loggingProc);
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 1234);
  EXPECT_EQ(g_subclassed, 1);
  log.entries.clear();
  ShowWindow(w, SW_SHOW);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"w:SHOWWINDOW", "w:SETFOCUS"}))
      << "the rest reaches the old procedure (shown, the window is activated and takes the focus)";
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_previous));
  // With the old procedure back, WM_USER gets the default answer 0 and the counter stays at 1.
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
  EXPECT_EQ(g_subclassed, 1);
  SetLastError(0);
  EXPECT_EQ(GetWindowLongA(w, GWLP_WNDPROC), 0) << "a pointer does not fit a LONG";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));
}

TEST_F(Windows, StandardWindowValues) {
  HWND top = make("top", nullptr, WS_OVERLAPPEDWINDOW);
  HWND c = make("c", top, WS_CHILD, "", 55);
  EXPECT_EQ(GetWindowLongPtrA(c, GWLP_ID), 55);
  EXPECT_EQ(GetDlgCtrlID(c), 55);
  EXPECT_EQ(GetWindowLongPtrA(c, GWLP_HWNDPARENT), reinterpret_cast<LONG_PTR>(top));
  EXPECT_EQ(SetWindowLongPtrA(top, GWLP_USERDATA, 99), 0);
  // A return of 0 can mean an old value of 0 or a failure; the last error tells which.
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetWindowLongPtrA(top, GWLP_USERDATA), 99);
  EXPECT_EQ(GetWindowLongA(top, GWL_STYLE), LONG(WS_OVERLAPPEDWINDOW));
  log.entries.clear();
  log.answer = [&](HWND, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    // The style is changed inside the caller's record before it takes effect, and returning no
    // answer lets the default handling go on.
    if (m == WM_STYLECHANGING && w == WPARAM(GWL_STYLE)) reinterpret_cast<STYLESTRUCT*>(l)->styleNew |= WS_VSCROLL;
    return std::nullopt;
  };
  // Returns the style from before the call, not the one that WM_STYLECHANGING adjusted.
  EXPECT_EQ(SetWindowLongA(top, GWL_STYLE, WS_POPUP), LONG(WS_OVERLAPPEDWINDOW));
  EXPECT_EQ(GetWindowLongA(top, GWL_STYLE), LONG(WS_POPUP | WS_VSCROLL)) << "WM_STYLECHANGING may adjust it";
  EXPECT_EQ(log.entries, (std::vector<std::string>{"top:STYLECHANGING", "top:STYLECHANGED"}));
  SetWindowLongPtrA(top, GWLP_HINSTANCE, 0x4000);
  EXPECT_EQ(GetWindowLongPtrA(top, GWLP_HINSTANCE), 0x4000);
}

TEST_F(Windows, Properties) {
  HWND w = make("w");
  // Only the addresses matter, as two distinct property values.
  int a = 0, b = 0;
  EXPECT_TRUE(SetPropA(w, "Zr.Prop", &a));
  EXPECT_EQ(GetPropA(w, "Zr.Prop"), &a);
  EXPECT_EQ(GetPropW(w, u"zr.prop"), &a) << "names without regard to case";
  ATOM atomName = GlobalAddAtomA("Zr.Prop");
  EXPECT_EQ(GetPropA(w, MAKEINTATOM(atomName)), &a) << "the atom of the name finds it too";
  // A small integer atom serves as a name without any string behind it.
  EXPECT_TRUE(SetPropA(w, MAKEINTATOM(5), &b));
  EXPECT_EQ(GetPropA(w, MAKEINTATOM(5)), &b);
  EXPECT_EQ(RemovePropA(w, "Zr.Prop"), &a);
  EXPECT_EQ(GetPropA(w, "Zr.Prop"), nullptr);
  EXPECT_EQ(RemovePropA(w, "Zr.Prop"), nullptr);
  // Balances GlobalAddAtomA above, so the atom does not outlast the test.
  GlobalDeleteAtom(atomName);
}

TEST_F(Windows, IconsAndTheWindowMenuOfATopLevelWindow) {
  HWND w = make("w", nullptr, WS_OVERLAPPEDWINDOW);
  HWND plain = make("plain", nullptr, WS_POPUP);
  HWND child = make("child", w, WS_CHILD | WS_SYSMENU);
  // Made-up handle values: the messages are expected to store and return them, and nothing here
  // draws them.
  HICON big = reinterpret_cast<HICON>(uintptr_t(0x51)), small = reinterpret_cast<HICON>(uintptr_t(0x52));
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  // Returns the icon it replaces in the small slot; the next line shows that the big slot keeps
  // its own.
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(big)), reinterpret_cast<LRESULT>(small));
  EXPECT_EQ(SendMessageA(w, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));

  HMENU sys = GetSystemMenu(w, FALSE);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(GetSystemMenu(w, FALSE), sys) << "one copy per window";
  EXPECT_EQ(GetMenuItemID(sys, GetMenuItemCount(sys) - 1), UINT(SC_CLOSE));
  // Puts a new item last, so that finding SC_CLOSE last again after the revert proves the change
  // is gone.
  EXPECT_TRUE(AppendMenuA(sys, MF_STRING, 0x10, "&About..."));
  EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr);
  EXPECT_FALSE(IsMenu(sys)) << "reverting drops the copy";
  sys = GetSystemMenu(w, FALSE);
  EXPECT_EQ(GetMenuItemID(sys, GetMenuItemCount(sys) - 1), UINT(SC_CLOSE));
  // The popup lacks WS_SYSMENU. The child has that style but is not a top-level window, so it gets
  // no menu either.
  EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr);
  EXPECT_EQ(GetSystemMenu(child, FALSE), nullptr);
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(sys)) << "the copy goes with its window";
}

TEST_F(Windows, AltSpaceAndARightClickOnTheCaptionOpenTheWindowMenu) {
  HWND w = make("w", nullptr, WS_OVERLAPPEDWINDOW);
  SetWindowPos(w, nullptr, 40, 30, 200, 100, SWP_NOZORDER);
  HMENU sys = GetSystemMenu(w, FALSE);
  AppendMenuA(sys, MF_STRING, 0x10, "&About...");
  std::vector<std::pair<int, int>> shownAt;
  // Stands in for the user: it notes where the menu would open and returns 0x10, the added item,
  // as the choice.
  win32::SetTrackPopupMenuHook([&](const win32::TrackPopupRequest& r) -> UINT {
    EXPECT_EQ(r.menu, sys);
    EXPECT_EQ(r.owner, w);
    shownAt.emplace_back(r.x, r.y);
    return 0x10;
  });
  std::vector<WPARAM> commands;
  log.answer = [&](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    // The low four bits are masked off before comparing, since WM_SYSCOMMAND uses them for the
    // system's own purposes.
    if (m == WM_SYSCOMMAND && (wp & 0xFFF0) == 0x10) commands.push_back(wp);
    return std::nullopt;
  };
  // Bit 29 marks the Alt key as held down, which makes this Alt+Space.
  SendMessageA(w, WM_SYSCHAR, VK_SPACE, LPARAM(1) << 29);
  SendMessageA(w, WM_NCRBUTTONUP, HTCAPTION, MAKELPARAM(120, 35));
  SendMessageA(w, WM_NCRBUTTONUP, HTBORDER, MAKELPARAM(120, 35));
  // The hook refers to locals of this test, so it is removed before they go.
  win32::SetTrackPopupMenuHook(nullptr);
  // The keyboard opens the menu at the window's corner and the click at the pointer. The click on
  // the border opens nothing, so there are two entries and not three.
  EXPECT_EQ(shownAt, (std::vector<std::pair<int, int>>{{40, 30}, {120, 35}}));
  EXPECT_EQ(commands, (std::vector<WPARAM>{0x10, 0x10}));
}

TEST_F(Windows, ARightClickShiftF10AndTheMenuKeyAskForTheContextMenuWhichAChildPassesUp) {
  HWND top = make("top", nullptr, WS_OVERLAPPEDWINDOW);
  SetWindowPos(top, nullptr, 40, 30, 200, 100, SWP_NOZORDER);
  HWND child = make("child", top, WS_CHILD | WS_VISIBLE);
  SetWindowPos(child, nullptr, 10, 20, 50, 50, SWP_NOZORDER);
  POINT origin{0, 0};
  // Asks for the child's position on the screen, so the expected coordinates do not assume how
  // thick the parent's frame is.
  ClientToScreen(child, &origin);
  std::vector<std::string> asked;
  log.answer = [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
    // The sender stays the child while the request moves up. The coordinates go through short
    // because -1 arrives as 65535 in its word.
    if (m == WM_CONTEXTMENU)
      asked.push_back(log.names[h] + " from " + log.names[reinterpret_cast<HWND>(wp)] + " at " +
                      std::to_string(short(LOWORD(lp))) + "," + std::to_string(short(HIWORD(lp))));
    // Gives no answer, so the default handling passes the request to the parent; that is why each
    // one is expected twice.
    return std::nullopt;
  };
  const std::string at = std::to_string(origin.x + 5) + "," + std::to_string(origin.y + 7);
  SendMessageA(child, WM_RBUTTONUP, 0, MAKELPARAM(5, 7));
  // Sets the simulated Shift state that the F10 handling looks at; it is released below so that
  // the menu key is tested without it.
  win32::SetKeyDown(VK_SHIFT, true);
  SendMessageA(child, WM_SYSKEYDOWN, VK_F10, 1);
  SendMessageA(child, WM_SYSKEYUP, VK_F10, 1);  // no menu bar after Shift+F10
  win32::SetKeyDown(VK_SHIFT, false);
  // The Apps key gives one request for its press and release together. Requests from the keyboard
  // carry -1,-1 in place of a pointer position.
  SendMessageA(child, WM_KEYDOWN, VK_APPS, 1);
  SendMessageA(child, WM_KEYUP, VK_APPS, 1);
  const std::vector<std::string> expected{"child from child at " + at, "top from child at " + at,
                                          "child from child at -1,-1", "top from child at -1,-1",
                                          "child from child at -1,-1", "top from child at -1,-1"};
  EXPECT_EQ(expected, asked);
}

// ---- the tree ----

TEST_F(Windows, RelationsBetweenWindows) {
  // The tree: top has the children a, b and c in that order, b has the child b1, and popup is
  // owned by top without being its child.
  HWND top = make("top");
  HWND a = make("a", top, WS_CHILD, "", 1);
  HWND b = make("b", top, WS_CHILD, "", 2);
  HWND c = make("c", top, WS_CHILD, "", 3);
  HWND b1 = make("b1", b, WS_CHILD, "", 21);
  HWND popup = make("popup", top, WS_POPUP);

  EXPECT_EQ(GetParent(a), top);
  EXPECT_EQ(GetParent(top), nullptr);
  EXPECT_EQ(GetParent(popup), top) << "a popup's parent is its owner";
  EXPECT_EQ(GetWindow(popup, GW_OWNER), top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a) << "children in creation order";
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);
  EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
  EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
  EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetAncestor(b1, GA_PARENT), b);
  EXPECT_EQ(GetAncestor(b1, GA_ROOT), top);
  // GA_ROOTOWNER follows owners as well as parents, so it goes from the popup on to top.
  EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), top);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  EXPECT_TRUE(IsChild(top, b1));
  EXPECT_FALSE(IsChild(a, b1));
  EXPECT_FALSE(IsChild(top, popup));
  EXPECT_EQ(GetDlgItem(top, 2), b);
  EXPECT_EQ(GetDlgItem(top, 21), nullptr) << "direct children only";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CONTROL_ID_NOT_FOUND));

  std::vector<HWND> seen;
  // Captures nothing, so that it converts to the plain callback pointer; the list to fill comes in
  // through the LPARAM.
  auto collect = [](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
  };
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&seen));
  // Depth first: b1 follows its parent b and comes before the next sibling c.
  EXPECT_EQ(seen, (std::vector<HWND>{a, b, b1, c}));
  seen.clear();
  EXPECT_FALSE(EnumChildWindows(top, [](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return FALSE;
  }, reinterpret_cast<LPARAM>(&seen)));
  EXPECT_EQ(seen.size(), 1u) << "stops when told";

  // Moving a window under another.
  EXPECT_EQ(SetParent(c, b), top);
  EXPECT_EQ(GetParent(c), b);
  EXPECT_TRUE(IsChild(b, c));
  SetLastError(0);
  EXPECT_EQ(SetParent(b, b1), nullptr) << "not under its own descendant";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A null parent makes c a top-level window under the desktop, and the call returns b, its parent
  // until then.
  EXPECT_EQ(SetParent(c, nullptr), b);
  EXPECT_EQ(GetAncestor(c, GA_PARENT), GetDesktopWindow());

  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
}

TEST_F(Windows, FindingAndEnumeratingTopLevelAndMessageOnlyWindows) {
  HWND visible = make("visible", nullptr, 0, "Main Frame");
  // Both windows are made without WS_VISIBLE, so searching and enumerating do not depend on a
  // window being shown.
  HWND hidden = make("hidden", HWND_MESSAGE, 0, "Hidden Notifier");
  EXPECT_EQ(FindWindowA("ZrWindowTest", "main frame"), visible) << "titles without regard to case";
  EXPECT_EQ(FindWindowA(nullptr, "Main Frame"), visible);
  EXPECT_EQ(FindWindowW(u"zrwindowtest", u"Main Frame"), visible);
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, "ZrWindowTest", "Hidden Notifier"), hidden);
  // A search under HWND_MESSAGE does not reach ordinary top-level windows.
  EXPECT_EQ(FindWindowExA(HWND_MESSAGE, nullptr, nullptr, "Main Frame"), nullptr);
  EXPECT_EQ(FindWindowExA(nullptr, nullptr, nullptr, "Hidden Notifier"), hidden)
      << "with neither parent nor start, message-only windows are searched too";
  EXPECT_EQ(FindWindowA("NoSuchClass", nullptr), nullptr);
  EXPECT_EQ(GetParent(hidden), nullptr);
  EXPECT_EQ(GetAncestor(hidden, GA_PARENT), nullptr);

  std::vector<HWND> all;
  EnumWindows([](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&all));
  // Looks for single handles and does not compare the whole list, because other top-level windows
  // may exist.
  EXPECT_NE(std::find(all.begin(), all.end(), visible), all.end());
  EXPECT_EQ(std::find(all.begin(), all.end(), hidden), all.end()) << "message-only windows are not enumerated";

  HWND second = make("second", nullptr, 0, "Main Frame");
  EXPECT_EQ(FindWindowA("ZrWindowTest", "Main Frame"), second) << "the newest top-level window is on top";
  // The search goes on below second in the stacking order and so reaches the older window with the
  // same title.
  EXPECT_EQ(FindWindowExA(nullptr, second, "ZrWindowTest", "Main Frame"), visible);

  std::vector<HWND> mine;
  EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM l) -> BOOL {
    reinterpret_cast<std::vector<HWND>*>(l)->push_back(h);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&mine));
  EXPECT_NE(std::find(mine.begin(), mine.end(), second), mine.end());
}

TEST_F(Windows, RectanglesAndCoordinates) {
  // Created directly because make has a fixed position and size, while this test needs known
  // coordinates of its own.
  HWND top = CreateWindowExA(0, "ZrWindowTest", "", 0, 100, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  made.push_back(top);
  log.names[top] = "top";
  HWND child = CreateWindowExA(0, "ZrWindowTest", "", WS_CHILD, 10, 20, 30, 40, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  made.push_back(child);
  log.names[child] = "child";

  RECT r{};
  ASSERT_TRUE(GetWindowRect(child, &r));
  // The child's place counts from the parent's corner: 100 + 10 and 50 + 20, then 30 wide and 40
  // high up to 140 and 110.
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{110, 70, 140, 110}));
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 30, 40}));
  POINT p{5, 6};
  ASSERT_TRUE(ClientToScreen(child, &p));
  // 110 + 5 and 70 + 6. Seen from top at 100,50, the same point is 15,26.
  EXPECT_EQ(p.x, 115);
  EXPECT_EQ(p.y, 76);
  ASSERT_TRUE(ScreenToClient(top, &p));
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);

  log.entries.clear();
  // SWP_NOMOVE makes the zeros for the position irrelevant: the corner stays at 100,50 and the far
  // edges become 740 and 530.
  EXPECT_TRUE(SetWindowPos(top, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(log.entries, (std::vector<std::string>{"top:SIZE"}));
  ASSERT_TRUE(GetWindowRect(top, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{100, 50, 740, 530}));
  log.entries.clear();
  EXPECT_TRUE(MoveWindow(top, 0, 0, 640, 480, TRUE));
  EXPECT_EQ(log.entries, (std::vector<std::string>{"top:MOVE"})) << "the size did not change";
  ASSERT_TRUE(GetWindowRect(child, &r));
  // The child stays at 10,20 inside the parent, whose corner is now 0,0.
  EXPECT_EQ(r.left, 10) << "children move with their parent";
  log.entries.clear();
  EXPECT_TRUE(SetWindowPos(top, nullptr, 0, 0, 640, 480, SWP_NOZORDER));
  EXPECT_TRUE(log.entries.empty()) << "no change, no message";
  // Into and out of the topmost band; a child never joins it.
  EXPECT_TRUE(SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
  EXPECT_TRUE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED));
  EXPECT_FALSE(GetWindowLongA(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(child, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_TOPMOST);

  SetLastError(0);
  // A number that belongs to no window, to get the error for a bad handle.
  EXPECT_FALSE(GetClientRect(reinterpret_cast<HWND>(uintptr_t(0x7ffff)), &r));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(ScreenToClient(top, nullptr));
}

TEST_F(Windows, VisibleAndEnabledState) {
  HWND top = make("top");
  HWND c = make("c", top, WS_CHILD | WS_VISIBLE);
  EXPECT_FALSE(IsWindowVisible(top));
  // The child has WS_VISIBLE itself, so the answer depends on its parent as well as on its own
  // style.
  EXPECT_FALSE(IsWindowVisible(c)) << "a child shows only when its parent does";
  log.entries.clear();
  // The return value is the visibility before the call: FALSE the first time, TRUE the second.
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(ShowWindow(top, SW_SHOW));
  EXPECT_EQ(log.entries, (std::vector<std::string>{"top:SHOWWINDOW", "top:SETFOCUS"}))
      << "only a change is announced (shown, the window is activated and takes the focus)";
  EXPECT_TRUE(IsWindowVisible(c));
  ShowWindow(top, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(top));
  // Maximizing ends the minimized state, and restoring below ends the maximized one.
  ShowWindow(top, SW_MAXIMIZE);
  EXPECT_FALSE(IsIconic(top));
  EXPECT_TRUE(IsZoomed(top));
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(top));
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(top));

  log.entries.clear();
  EXPECT_TRUE(IsWindowEnabled(c));
  EXPECT_FALSE(EnableWindow(c, FALSE));
  EXPECT_FALSE(IsWindowEnabled(c));
  EXPECT_TRUE(EnableWindow(c, FALSE)) << "answers whether it was disabled";
  EXPECT_TRUE(EnableWindow(c, TRUE));
  EXPECT_TRUE(IsWindowEnabled(c));
  // Three calls but two entries: disabling a window that is already disabled changes nothing and
  // sends nothing.
  EXPECT_EQ(log.entries, (std::vector<std::string>{"c:ENABLE", "c:ENABLE"}));
}

TEST_F(Windows, TheDesktopWindow) {
  HWND d = GetDesktopWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetDesktopWindow(), d);
  EXPECT_TRUE(IsWindow(d));
  EXPECT_TRUE(IsWindowVisible(d));
  EXPECT_FALSE(DestroyWindow(d));
  char name[16];
  GetClassNameA(d, name, sizeof name);
  EXPECT_STREQ(name, "#32769");
  HWND top = make("top");
  // Naming the desktop as parent searches the top-level windows.
  EXPECT_EQ(FindWindowExA(d, nullptr, "ZrWindowTest", nullptr), top);
}

// Turns each callback into a short text so that one list can check their order and arguments.
struct Observed : win32::WindowObserver {
  std::vector<std::string> events;
  void OnCreated(HWND) override { events.push_back("created"); }
  // Asks whether the handle still works during the callback; the test expects it does, so an
  // observer may still query the window.
  void OnDestroyed(HWND h) override { events.push_back(IsWindow(h) ? "destroyed(valid)" : "destroyed(gone)"); }
  void OnShown(HWND, int cmd, bool visible) override {
    events.push_back("shown:" + std::to_string(cmd) + ":" + (visible ? "1" : "0"));
  }
  void OnEnabled(HWND, bool on) override { events.push_back(on ? "enabled" : "disabled"); }
  void OnTextChanged(HWND) override { events.push_back("text"); }
};

TEST_F(Windows, TheObserverHearsOfChanges) {
  Observed o;
  win32::SetWindowObserver(&o);
  // WS_VISIBLE at creation is reported as a separate event after the creation, with the command
  // SW_SHOW, which is 5.
  HWND w = make("w", nullptr, WS_VISIBLE, "x");
  SetWindowTextA(w, "y");
  EnableWindow(w, FALSE);
  ShowWindow(w, SW_HIDE);
  DestroyWindow(w);
  // The observer is a local object, so it is detached before it goes out of scope.
  win32::SetWindowObserver(nullptr);
  EXPECT_EQ(o.events, (std::vector<std::string>{"created", "shown:5:1", "text", "disabled", "shown:0:0",
                                                 "destroyed(valid)"}));
}

TEST_F(Windows, AnUpdateAreaMakesPaintUntilValidated) {
  HWND w = make("w");
  HWND other = make("other");
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  RECT r{2, 3, 4, 5}, u;
  EXPECT_TRUE(InvalidateRect(w, &r, TRUE));
  RECT r2{1, 1, 50, 2};  // clipped to the 10x10 client area
  EXPECT_TRUE(InvalidateRect(w, &r2, FALSE));
  EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
  // The update area is the box around both rectangles: 2,3,4,5 joined with 1,1,10,2, the clipped
  // second one, gives 1,1,10,5.
  EXPECT_EQ((std::vector<LONG>{u.left, u.top, u.right, u.bottom}), (std::vector<LONG>{1, 1, 10, 5}));
  EXPECT_TRUE(GetQueueStatus(QS_PAINT) & QS_PAINT);
  EXPECT_TRUE(PostMessageA(other, WM_USER, 0, 0));
  // Posted messages come first; WM_PAINT is made again until the window is validated.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, UINT(WM_USER));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    EXPECT_EQ(m.hwnd, w);
  }
  EXPECT_FALSE(PeekMessageA(&m, other, 0, 0, PM_REMOVE)) << "the filter leaves another window's paint";
  // Dispatches the paint message left in m by the loop, since the filtered peek above found
  // nothing to put there.
  DispatchMessageA(&m);  // DefWindowProc validates
  EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(w, nullptr, FALSE);
  log.entries.clear();
  // Sends WM_PAINT straight to the procedure, without the queue, so the log has it as soon as the
  // call returns.
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_TRUE(UpdateWindow(w));  // nothing left to paint the second time
  EXPECT_EQ(log.entries, (std::vector<std::string>{"w:PAINT"}));
  InvalidateRect(w, nullptr, FALSE);
  DestroyWindow(w);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "a destroyed window paints no more";
}

TEST_F(Windows, FocusAndCaptureMoveWithMessages) {
  HWND a = make("a"), b = make("b");
  log.entries.clear();
  EXPECT_EQ(SetFocus(a), nullptr);
  // Each call returns the window that had the focus before; the loser is told first and the winner
  // second.
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(SetCapture(a), nullptr);
  // The window that loses the capture is told, the one that gains it is not.
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_EQ(GetCapture(), b);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  SetFocus(nullptr);
  EXPECT_EQ(log.entries, (std::vector<std::string>{"a:SETFOCUS", "a:KILLFOCUS", "b:SETFOCUS", "a:CAPTURECHANGED",
                                                    "b:CAPTURECHANGED", "b:KILLFOCUS"}));
}

TEST_F(Windows, AThreadsWindowsEndWithIt) {
  // Written by the thread, so the handle is read after the wait. The thread never destroys the
  // window itself, and TearDown could not unregister the class if it survived.
  HWND w = nullptr;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        *static_cast<HWND*>(p) = CreateWindowExA(0, "ZrWindowTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                                 nullptr, nullptr);
        return 0;
      },
      &w, 0, nullptr);
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace

namespace {

// ---- activation ----

TEST_F(Windows, TheActiveWindowFollowsActivationAndTheFocus) {
  HWND a = make("a");
  HWND b = make("b");
  HWND child = make("child", b, WS_CHILD);
  std::vector<std::string> seen;
  // Records activation messages with the names of both windows and gives no answer, because the
  // default handling has to run for the active window to take the focus.
  log.answer = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    const std::string who = log.names.count(h) ? log.names[h] : "?";
    const std::string other = log.names.count(HWND(l)) ? log.names[HWND(l)] : "none";
    if (m == WM_ACTIVATE) seen.push_back(who + (LOWORD(w) == WA_INACTIVE ? " inactive, to " : " active, from ") + other);
    if (m == WM_ACTIVATEAPP) seen.push_back(who + (w ? " app on" : " app off"));
    return std::nullopt;
  };
  // Starts from no active window and no focus, whatever creation left, and then forgets the
  // messages this caused.
  SetActiveWindow(nullptr);
  SetFocus(nullptr);
  seen.clear();

  EXPECT_EQ(SetActiveWindow(a), nullptr);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a) << "the default handling gives the active window the focus";
  // The focus moving into another top-level window activates it, and stays where it was put.
  SetFocus(child);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), child);
  EXPECT_EQ(SetActiveWindow(b), b) << "already active: nothing is sent";
  EXPECT_TRUE(SetForegroundWindow(a));
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_TRUE(BringWindowToTop(child));
  EXPECT_EQ(GetActiveWindow(), b) << "a child brings its top-level window";
  EXPECT_EQ(GetFocus(), b) << "by default the window itself takes the focus (dialogs restore theirs)";
  SetActiveWindow(nullptr);
  // The app messages appear once at each end, when activation enters from none and leaves to none;
  // a change between a and b sends the window messages alone.
  EXPECT_EQ(seen, (std::vector<std::string>{"a app on", "a active, from none", "a inactive, to b", "b active, from a",
                                            "b inactive, to a", "a active, from b", "a inactive, to b",
                                            "b active, from a", "b inactive, to none", "b app off"}));
  // A destroyed active window leaves none.
  SetActiveWindow(a);
  DestroyWindow(a);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_FALSE(SetForegroundWindow(a));
  EXPECT_FALSE(BringWindowToTop(nullptr));
}

}  // namespace
