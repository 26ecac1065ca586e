// Window classes and window objects: creation and destruction, the window tree, window data,
// properties, text, visible and enabled state, DefWindowProc and CallWindowProc.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <unordered_map>

#include "win32/atoms.h"
#include "win32/help.h"
#include "win32/keyboard.h"
#include "win32/menu.h"
#include "window_internal.h"

namespace win32::detail {

namespace {

// The process's window state. The one lock guards the class table, the window lists and the
// procedure table, and also the fields of windows and classes that change later. It is not
// recursive, so code that holds it must not call a function that takes it. The observer is atomic
// and is read without it.
struct Windows {
  std::mutex lock;
  std::unordered_map<std::string, std::shared_ptr<WindowClass>> classes;  // by folded name
  std::vector<std::shared_ptr<WindowObject>> topLevel;                    // z-order, top first
  std::vector<std::shared_ptr<WindowObject>> messageOnly;
  std::shared_ptr<WindowObject> desktop;
  // Whether a procedure takes UTF-16 text. Filled when a class is registered and when a procedure
  // is replaced; CallWindowProc looks it up here.
  std::unordered_map<WNDPROC, bool> procUnicode;
  std::atomic<WindowObserver*> observer{nullptr};
};

// Because it is leaked, windows can still be used from static destructors.
Windows& windows() {
  static Windows* w = new Windows;  // never destroyed
  return *w;
}

// Class, menu and property names may be small numbers in place of pointers. 0xC001 shifted right
// by 16 gives 0 and counts as a number. So does null, which is why callers for whom null has its
// own meaning test for it first.
bool isIntAtom(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
ATOM atomOf(const void* p) { return ATOM(reinterpret_cast<uintptr_t>(p)); }

size_t length(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// 8-bit text is handled as UTF-8 throughout, and null becomes an empty string.
std::u16string fromA(const char* s) { return s ? Utf8ToUtf16(s, std::strlen(s)) : std::u16string(); }
std::string toA(const std::u16string& s) { return Utf16ToUtf8(s.data(), s.size()); }

// Names compared without regard to case (ASCII and Latin-1 letters).
std::string fold(const std::u16string& s) {
  // Lower-case letters lie 32 above upper-case ones in both ranges: 0xC9 becomes 0xE9. 0xD7 is the
  // multiplication sign, which has no lower case, and is left alone.
  std::u16string f = s;
  for (char16_t& c : f) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = char16_t(c + 32);
  }
  return toA(f);
}

std::string foldA(const char* s) { return fold(fromA(s)); }

// Copies text into a caller's buffer of `size` units, cut to fit (UTF-8 is cut between
// characters); answers the units copied.
int copyOut(const std::string& text, char* buffer, int size) {
  // The size includes the closing null. For "aé", three bytes, and a size of 3, n starts at 2; the
  // byte there continues the é, so n drops to 1 and only "a" is copied.
  if (!buffer || size <= 0) return 0;
  size_t n = std::min(text.size(), size_t(size - 1));
  while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return int(n);
}

int copyOut(const std::u16string& text, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  size_t n = std::min(text.size(), size_t(size - 1));
  // If the first unit left out is the second half of a surrogate pair, the first half is left out
  // too.
  if (n > 0 && n < text.size() && text[n] >= 0xDC00 && text[n] < 0xE000) --n;  // keep pairs whole
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return int(n);
}

// A class name given as a string or an atom.
struct ClassName {
  bool isAtom = false;
  ATOM atom = 0;
  std::u16string name;
};

// Sorts a name argument into atom or text, so that the code behind the A and W functions is
// shared.
ClassName classNameA(LPCSTR p) {
  ClassName c;
  if (isIntAtom(p)) {
    c.isAtom = true;
    c.atom = atomOf(p);
  } else {
    c.name = fromA(p);
  }
  return c;
}

ClassName classNameW(LPCWSTR p) {
  ClassName c;
  if (isIntAtom(p)) {
    c.isAtom = true;
    c.atom = atomOf(p);
  } else {
    c.name = p;
  }
  return c;
}

// Under the windows lock.
std::shared_ptr<WindowClass> findClassLocked(const ClassName& n) {
  // Looking up an atom walks the whole table, since the table is keyed by name. A text name is
  // folded first, which makes class names independent of case.
  Windows& ws = windows();
  if (n.isAtom) {
    for (auto& [key, cls] : ws.classes)
      if (cls->atom == n.atom) return cls;
    return nullptr;
  }
  auto it = ws.classes.find(fold(n.name));
  return it == ws.classes.end() ? nullptr : it->second;
}

// Takes the lock, so it must not be called with the lock held. The shared pointer keeps the class
// alive even if it is unregistered right afterwards.
std::shared_ptr<WindowClass> findClass(const ClassName& n) {
  std::lock_guard<std::mutex> g(WindowsLock());
  return findClassLocked(n);
}

// The acquire pairs with the release in SetWindowObserver: whoever sees the pointer also sees the
// observer fully built.
WindowObserver* observer() { return windows().observer.load(std::memory_order_acquire); }

// The key of a property: the folded name, also for an atom that names a string.
std::string propKeyA(LPCSTR name) {
  if (!isIntAtom(name)) return foldA(name);
  ATOM a = atomOf(name);
  char buffer[256];
  // An atom that names a string gives the same key as the string itself, so a property set by name
  // can be read by atom. A plain number such as 123 gets the key "#123".
  if (a >= MAXINTATOM && GlobalGetAtomNameA(a, buffer, sizeof buffer)) return foldA(buffer);
  return "#" + std::to_string(a);
}

std::string propKeyW(LPCWSTR name) {
  if (!isIntAtom(name)) return fold(std::u16string(name));
  return propKeyA(reinterpret_cast<LPCSTR>(name));
}

// The list a window sits in: its parent's children, the message-only or the top-level windows.
// Under the windows lock.
std::vector<std::shared_ptr<WindowObject>>& siblingsOf(WindowObject& w) {
  // The answer depends on parent and messageOnly, so neither may change while the window is still
  // in its old list.
  Windows& ws = windows();
  if (w.parent) return w.parent->children;
  return w.messageOnly ? ws.messageOnly : ws.topLevel;
}

void unlinkLocked(WindowObject& w) {
  // The list has to be found before parent is cleared, because parent decides which list it is.
  // Erasing drops the list's reference, so the caller must hold its own.
  auto& list = siblingsOf(w);
  list.erase(std::remove_if(list.begin(), list.end(), [&](auto& x) { return x.get() == &w; }), list.end());
  w.parent = nullptr;
}

// Tracks the window's window menu at a screen point and sends it the command chosen.
void ShowWindowMenu(HWND hwnd, int x, int y) {
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  if (!menu) return;
  const UINT command = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, hwnd, nullptr));
  // The menu runs a message loop in which the window may be destroyed, so the handle is checked
  // again. Command 0 means nothing was chosen.
  if (command && IsWindow(hwnd)) SendMessageW(hwnd, WM_SYSCOMMAND, command, MAKELPARAM(x, y));
}

// Ends a window for good: after WM_NCDESTROY, or silently when its thread ended.
void finalize(const std::shared_ptr<WindowObject>& w) {
  // The observer is told while the handle still resolves; the handle is removed as the very last
  // step.
  if (WindowObserver* o = observer()) o->OnDestroyed(w->hwnd);
  ForgetActiveWindow(w->hwnd);
  HMENU systemMenu = nullptr;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // The menu is taken out under the lock but destroyed after it is released, so that DestroyMenu
    // runs without WindowsLock.
    std::swap(systemMenu, w->systemMenu);
    unlinkLocked(*w);
    w->state = WindowObject::kDestroyed;
    w->props.clear();
    // Balances the count made in createWindow; once it is back at 0 the class can be unregistered.
    if (w->cls) --w->cls->windows;
  }
  if (systemMenu) DestroyMenu(systemMenu);
  PurgeWindowFromQueue(*w);
  HandleRemove(HandleValue(w->hwnd));
}

// Ends a window and its children in the expected order: the parent gets WM_DESTROY before its
// children are touched and WM_NCDESTROY after they are gone. The lock is held only for short reads
// and writes, as the handlers run application code that takes it again.
void destroyTree(const std::shared_ptr<WindowObject>& w) {
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // Marked before the first message, so that a DestroyWindow call from a handler finds the work
    // under way and returns at once.
    w->state = WindowObject::kDestroying;
  }
  SendInternal(w->hwnd, WM_DESTROY, 0, 0, false);
  std::vector<std::shared_ptr<WindowObject>> children;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // A copy, because the real list shrinks as children go and handlers may change it.
    children = w->children;
  }
  for (auto& c : children) {
    std::unique_lock<std::mutex> l(WindowsLock());
    // An earlier message may have destroyed this child or moved it to another parent; then it is
    // no longer this window's to destroy.
    bool pending = c->state < WindowObject::kDestroying && c->parent == w.get();
    // The recursive call takes the same lock, so it is released first.
    l.unlock();
    if (pending) destroyTree(c);
  }
  SendInternal(w->hwnd, WM_NCDESTROY, 0, 0, false);
  // Children added during the messages above go with their parent.
  std::vector<std::shared_ptr<WindowObject>> late;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    late = w->children;
  }
  for (auto& c : late) {
    if (c->state < WindowObject::kDestroying) destroyTree(c);
  }
  finalize(w);
}

// Lists a window before its children. DropThreadWindows and EnumChildWindows rely on this order.
// The caller must hold the windows lock.
void collectDescendants(WindowObject& w, std::vector<HWND>* out) {
  out->push_back(w.hwnd);
  for (auto& c : w.children) collectDescendants(*c, out);
}

}  // namespace

std::mutex& WindowsLock() { return windows().lock; }

// Answers null for a destroyed window, but still answers one that is being destroyed, so that its
// handlers can use it during WM_DESTROY. Takes the windows lock; code that already holds it uses
// HandleGet and checks the state itself.
std::shared_ptr<WindowObject> WindowOf(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto w = HandleGet<WindowObject>(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> g(WindowsLock());
  return w->state == WindowObject::kDestroyed ? nullptr : w;
}

WindowObserver* Observer() { return observer(); }

// A procedure that was never noted counts as an 8-bit one.
bool ProcIsUnicode(WNDPROC proc) {
  Windows& ws = windows();
  std::lock_guard<std::mutex> g(ws.lock);
  auto it = ws.procUnicode.find(proc);
  return it != ws.procUnicode.end() && it->second;
}

// The last note wins. Takes the windows lock, so code that holds it writes to procUnicode
// directly.
void NoteProc(WNDPROC proc, bool unicode) {
  if (!proc) return;
  Windows& ws = windows();
  std::lock_guard<std::mutex> g(ws.lock);
  ws.procUnicode[proc] = unicode;
}

// The window itself comes first, then its descendants. The list is empty if the window is gone.
std::vector<HWND> WindowAndDescendants(HWND hwnd) {
  std::vector<HWND> out;
  auto w = WindowOf(hwnd);
  if (!w) return out;
  std::lock_guard<std::mutex> g(WindowsLock());
  collectDescendants(*w, &out);
  return out;
}

// A snapshot of handles in z-order. Windows may be destroyed after it is taken, so the caller has
// to check each one again.
std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  std::lock_guard<std::mutex> g(WindowsLock());
  for (auto& w : windows().topLevel) out.push_back(w->hwnd);
  return out;
}

void DropThreadWindows(ThreadInfo& t) {
  // Windows of an ended thread go without messages: their procedures' objects may be gone.
  std::vector<std::shared_ptr<WindowObject>> doomed;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    std::vector<std::shared_ptr<WindowObject>> stack;
    // The walk starts from both root lists and descends only through windows of other threads,
    // looking for children of the ended one.
    for (auto& w : windows().topLevel) stack.push_back(w);
    for (auto& w : windows().messageOnly) stack.push_back(w);
    while (!stack.empty()) {
      auto w = stack.back();
      stack.pop_back();
      if (w->threadId == t.id) {
        std::vector<HWND> subtree;
        // The whole subtree goes with its root, including children that belong to other threads.
        // The walk therefore need not descend here.
        collectDescendants(*w, &subtree);
        for (HWND h : subtree)
          if (auto x = HandleGet<WindowObject>(h)) doomed.push_back(x);
      } else {
        for (auto& c : w->children) stack.push_back(c);
      }
    }
  }
  // Deepest first, so that each unlinks from a parent still in place.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
    // For A with child B and grandchild C the list is A, B, C, so C is ended first and A last. A
    // window that was ended meanwhile is skipped.
    if ((*it)->state != WindowObject::kDestroyed) finalize(*it);
  }
}

// ---- calling procedures across character sets ----

namespace {
thread_local bool t_ansiCaller = false;
// Whether the message being handled came through an 8-bit function, for the procedure's duration.
struct AnsiCallerScope {
  // The old value is put back when the call ends, so a procedure that sends a message of the other
  // kind finds its own setting again afterwards.
  bool saved;
  explicit AnsiCallerScope(bool ansi) : saved(t_ansiCaller) { t_ansiCaller = ansi; }
  ~AnsiCallerScope() { t_ansiCaller = saved; }
};
}  // namespace

// Calls a procedure and converts text when caller and procedure use different character sets. Only
// the text, text length and creation messages are converted; for others wParam and lParam pass
// through unchanged.
LRESULT CallProc(WNDPROC proc, bool procUnicode, bool callerUnicode, HWND hwnd, UINT msg, WPARAM wParam,
                 LPARAM lParam) {
  if (!proc) return 0;
  AnsiCallerScope ansi(!callerUnicode);
  // Both sides use the same character set, so pointers can go straight through.
  if (procUnicode == callerUnicode) return proc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_SETTEXT: {
      if (!lParam) break;
      if (callerUnicode) {
        auto* s = reinterpret_cast<const char16_t*>(lParam);
        std::string a = Utf16ToUtf8(s, length(s));
        // The converted text lives only until the procedure returns, so a procedure that wants to
        // keep it must copy it.
        return proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(a.c_str()));
      }
      std::u16string w = fromA(reinterpret_cast<const char*>(lParam));
      return proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(w.c_str()));
    }
    case WM_GETTEXT: {
      if (!lParam || wParam == 0) break;
      if (callerUnicode) {
        // An 8-bit procedure fills a buffer big enough for the caller's characters in UTF-8.
        std::string a(size_t(wParam) * 3 + 1, '\0');
        // One UTF-16 unit takes at most three bytes in UTF-8. For a caller's buffer of 10 units
        // the procedure is given 31 bytes.
        LRESULT n = proc(hwnd, msg, WPARAM(a.size()), reinterpret_cast<LPARAM>(a.data()));
        // The procedure's answer is forced into the range from 0 to the buffer size less one, so a
        // negative or too large count cannot reach resize.
        a.resize(size_t(std::max<LRESULT>(0, std::min<LRESULT>(n, LRESULT(a.size() - 1)))));
        return copyOut(Utf8ToUtf16(a.data(), a.size()), reinterpret_cast<char16_t*>(lParam), int(wParam));
      }
      // UTF-8 never takes fewer bytes than UTF-16 takes units, so wParam units are enough to fill
      // the caller's wParam bytes.
      std::u16string w(size_t(wParam) + 1, u'\0');
      LRESULT n = proc(hwnd, msg, WPARAM(w.size()), reinterpret_cast<LPARAM>(w.data()));
      w.resize(size_t(std::max<LRESULT>(0, std::min<LRESULT>(n, LRESULT(w.size() - 1)))));
      return copyOut(toA(w), reinterpret_cast<char*>(lParam), int(wParam));
    }
    case WM_GETTEXTLENGTH: {
      // The length in the caller's units, from the text itself.
      LRESULT n = proc(hwnd, msg, wParam, lParam);
      if (n <= 0) return n;
      if (callerUnicode) {
        std::string a(size_t(n) + 1, '\0');
        // Lengths differ between the encodings, so the text is fetched and measured after
        // conversion. For "é" an 8-bit procedure says 2 and a UTF-16 caller is told 1.
        LRESULT got = proc(hwnd, WM_GETTEXT, WPARAM(a.size()), reinterpret_cast<LPARAM>(a.data()));
        return LRESULT(Utf8ToUtf16(a.data(), size_t(std::max<LRESULT>(0, got))).size());
      }
      std::u16string w(size_t(n) + 1, u'\0');
      LRESULT got = proc(hwnd, WM_GETTEXT, WPARAM(w.size()), reinterpret_cast<LPARAM>(w.data()));
      return LRESULT(Utf16ToUtf8(w.data(), size_t(std::max<LRESULT>(0, got))).size());
    }
    case WM_NCCREATE:
    case WM_CREATE: {
      if (!lParam) break;
      if (callerUnicode) {
        CREATESTRUCTA cs;
        // The A and W structures have the same layout and differ only in what the string pointers
        // point to, so the whole is copied and just those pointers are replaced.
        std::memcpy(&cs, reinterpret_cast<const void*>(lParam), sizeof cs);
        const auto& w = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
        std::string name, cls;
        // A name given as a number is not text, and stays as copied.
        if (w.lpszName && !isIntAtom(w.lpszName)) {
          name = Utf16ToUtf8(w.lpszName, length(w.lpszName));
          cs.lpszName = name.c_str();
        }
        if (w.lpszClass && !isIntAtom(w.lpszClass)) {
          cls = Utf16ToUtf8(w.lpszClass, length(w.lpszClass));
          cs.lpszClass = cls.c_str();
        }
        LRESULT r = proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(&cs));
        // If the procedure changed lpCreateParams, the change is carried back to the caller's
        // structure. Changes to other fields stay in the copy.
        reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams = cs.lpCreateParams;
        return r;
      }
      // The same in the other direction: an 8-bit caller and a UTF-16 procedure.
      CREATESTRUCTW cs;
      std::memcpy(&cs, reinterpret_cast<const void*>(lParam), sizeof cs);
      const auto& a = *reinterpret_cast<const CREATESTRUCTA*>(lParam);
      std::u16string name, cls;
      if (a.lpszName && !isIntAtom(a.lpszName)) {
        name = fromA(a.lpszName);
        cs.lpszName = name.c_str();
      }
      if (a.lpszClass && !isIntAtom(a.lpszClass)) {
        cls = fromA(a.lpszClass);
        cs.lpszClass = cls.c_str();
      }
      LRESULT r = proc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(&cs));
      reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams = cs.lpCreateParams;
      return r;
    }
    default:
      break;
  }
  return proc(hwnd, msg, wParam, lParam);
}

}  // namespace win32::detail

using namespace win32::detail;
using win32::HandleGet;
using win32::HandleNew;
using win32::WindowObserver;

// ---------------------------------------------------------------------------------------------
// Classes

namespace {

// A class description independent of which of the four structures it came from. specOf fills it
// and registerClass uses it.
struct ClassSpec {
  UINT style;
  WNDPROC proc;
  int clsExtra, wndExtra;
  HINSTANCE instance;
  HICON icon, iconSmall;
  HCURSOR cursor;
  HBRUSH background;
  ClassName name;
  bool menuIsId;
  const void* menuId;
  std::u16string menuName;
  bool unicode;
};

ATOM registerClass(const ClassSpec& spec) {
  // A class needs a procedure, sizes that are not negative, and a name that is an atom or not
  // empty.
  if (!spec.proc || spec.clsExtra < 0 || spec.wndExtra < 0 || (!spec.name.isAtom && spec.name.name.empty())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  // A class registered by number gets a name made from it: atom 123 becomes "#123", as both name
  // and key.
  if (spec.name.isAtom) {
    cls->name = "#" + std::to_string(spec.name.atom);
    cls->key = cls->name;
    cls->atom = spec.name.atom;
  } else {
    cls->name = toA(spec.name.name);
    cls->key = fold(spec.name.name);
    cls->atom = ATOM(RegisterWindowMessageA(cls->key.c_str()));  // one table for class and message names
  }
  cls->wideName = fromA(cls->name.c_str());
  cls->style = spec.style;
  cls->proc = spec.proc;
  cls->unicode = spec.unicode;
  cls->clsExtra = spec.clsExtra;
  cls->wndExtra = spec.wndExtra;
  cls->instance = spec.instance;
  cls->icon = spec.icon;
  cls->iconSmall = spec.iconSmall;
  cls->cursor = spec.cursor;
  cls->background = spec.background;
  // The class's extra bytes start as zeros; classLong reads and writes them by a positive index.
  cls->extra.assign(size_t(spec.clsExtra), 0);
  if (spec.menuIsId) {
    // A menu given as a number is kept in the pointer itself, so asking for the menu name gives
    // the same number back.
    cls->menuNameA = static_cast<LPCSTR>(spec.menuId);
    cls->menuNameW = static_cast<LPCWSTR>(spec.menuId);
  } else if (spec.menuId) {
    cls->wideMenuName = spec.menuName;
    cls->menuName = toA(spec.menuName);
    // These point into the class's own strings, so they stay valid for as long as the class
    // exists. They are taken only after the strings have their final content.
    cls->menuNameA = cls->menuName.c_str();
    cls->menuNameW = cls->wideMenuName.c_str();
  }
  // NoteProc takes the windows lock itself, so it has to come before the lock on the next line.
  NoteProc(spec.proc, spec.unicode);
  std::lock_guard<std::mutex> g(WindowsLock());
  // The atom is checked as well as the key, since a class may have been registered by the number
  // that another one's name stands for. The check and the insertion share one hold of the lock, so
  // two threads cannot both add the same class.
  if (windows().classes.count(cls->key) || findClassLocked(ClassName{true, cls->atom, {}})) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  windows().classes.emplace(cls->key, cls);
  return cls->atom;
}

// One template serves the four structures, whose common fields have the same names. The small icon
// stays null here, as only the Ex structures have one; their callers set it afterwards.
template <class WC>
ClassSpec specOf(const WC& wc, ClassName name, bool unicode) {
  ClassSpec s{wc.style, wc.lpfnWndProc, wc.cbClsExtra, wc.cbWndExtra, wc.hInstance, wc.hIcon, nullptr,
              wc.hCursor, wc.hbrBackground, std::move(name), false, wc.lpszMenuName, {}, unicode};
  if (wc.lpszMenuName && isIntAtom(wc.lpszMenuName)) {
    s.menuIsId = true;
  } else if (wc.lpszMenuName) {
    // The size of a character tells the 8-bit structures from the UTF-16 ones. The branch not
    // taken is dropped when the template is instantiated.
    if constexpr (sizeof(*wc.lpszMenuName) == 1)
      s.menuName = fromA(reinterpret_cast<const char*>(wc.lpszMenuName));
    else
      s.menuName = reinterpret_cast<const char16_t*>(wc.lpszMenuName);
  }
  return s;
}

BOOL unregisterClass(const ClassName& name) {
  std::lock_guard<std::mutex> g(WindowsLock());
  auto cls = findClassLocked(name);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count goes up in createWindow and down in finalize, so a class stays registered while one
  // of its windows exists.
  if (cls->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  windows().classes.erase(cls->key);
  return TRUE;
}

template <class WC, class Str>
BOOL fillClassInfo(const ClassName& name, Str callerName, WC* wc, bool unicode) {
  // findClass takes the lock and releases it again, so it has to be called before the lock below
  // is taken.
  auto cls = findClass(name);
  if (!cls || !wc) {
    SetLastError(cls ? ERROR_INVALID_PARAMETER : ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  wc->style = cls->style;
  wc->lpfnWndProc = cls->proc;
  wc->cbClsExtra = cls->clsExtra;
  wc->cbWndExtra = cls->wndExtra;
  wc->hInstance = cls->instance;
  wc->hIcon = cls->icon;
  wc->hCursor = cls->cursor;
  wc->hbrBackground = cls->background;
  // The menu name points into the class or is a number; either way the caller gets no copy of its
  // own.
  if constexpr (sizeof(*callerName) == 1)
    wc->lpszMenuName = cls->menuNameA;
  else
    wc->lpszMenuName = cls->menuNameW;
  // The caller gets back the very name pointer it passed in, not the class's stored name.
  wc->lpszClassName = callerName;
  (void)unicode;
  // The atom serves as the success value.
  return cls->atom;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return registerClass(specOf(*wc, classNameA(wc->lpszClassName), false));
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return registerClass(specOf(*wc, classNameW(wc->lpszClassName), true));
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  // The caller states which structure it filled by giving its size, and a wrong size is refused
  // before other fields are read.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ClassSpec s = specOf(*wc, classNameA(wc->lpszClassName), false);
  s.iconSmall = wc->hIconSm;
  return registerClass(s);
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ClassSpec s = specOf(*wc, classNameW(wc->lpszClassName), true);
  s.iconSmall = wc->hIconSm;
  return registerClass(s);
}

// Classes are found by name alone; the instance is not looked at here or in the GetClassInfo
// functions.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) { return unregisterClass(classNameA(className)); }
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) { return unregisterClass(classNameW(className)); }

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA wc) {
  // fillClassInfo answers the atom, which is turned into a plain TRUE here. The Ex functions below
  // pass the atom itself on.
  return fillClassInfo(classNameA(className), className, wc, false) ? TRUE : FALSE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR className, LPWNDCLASSW wc) {
  return fillClassInfo(classNameW(className), className, wc, true) ? TRUE : FALSE;
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR className, LPWNDCLASSEXA wc) {
  if (!wc) return FALSE;
  BOOL atom = fillClassInfo(classNameA(className), className, wc, false);
  if (atom) wc->hIconSm = findClass(classNameA(className))->iconSmall;
  return atom;
}

BOOL GetClassInfoExW(HINSTANCE, LPCWSTR className, LPWNDCLASSEXW wc) {
  if (!wc) return FALSE;
  BOOL atom = fillClassInfo(classNameW(className), className, wc, true);
  if (atom) wc->hIconSm = findClass(classNameW(className))->iconSmall;
  return atom;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Gives the name as it was registered, with its upper and lower case, not the folded key.
  return copyOut(w->cls->name, buffer, size);
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int size) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return copyOut(w->cls->wideName, buffer, size);
}

namespace {

// Reads (value null) or writes a class value; answers the previous one.
bool classLong(HWND hwnd, int index, const LONG_PTR* value, size_t width, ULONG_PTR* previous, bool unicode) {
  // Serves the eight class data functions. An index of 0 or more addresses the extra bytes, a
  // negative one names a field. The caller's previous value is set only on success.
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  WindowClass& c = *w->cls;
  std::lock_guard<std::mutex> g(WindowsLock());
  if (index >= 0) {
    // The whole value has to fit. With 8 extra bytes an 8-byte value can stand only at index 0,
    // while a 4-byte one can stand at 0 to 4.
    if (size_t(index) + width > c.extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return false;
    }
    *previous = 0;
    // A 4-byte read fills only part of the result, which is why it is set to 0 first.
    std::memcpy(previous, c.extra.data() + index, width);
    if (value) std::memcpy(c.extra.data() + index, value, width);
    return true;
  }
  // Two helpers with the same shape: this one converts numbers, the next one pointers and handles.
  auto field = [&](auto& f) {
    *previous = ULONG_PTR(f);
    if (value) f = std::remove_reference_t<decltype(f)>(*value);
  };
  auto handle = [&](auto& f) {
    *previous = reinterpret_cast<ULONG_PTR>(f);
    if (value) f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(*value);
  };
  switch (index) {
    case GCL_STYLE: field(c.style); return true;
    // The size of the extra bytes, the atom and the menu name can be read here but not changed: a
    // write leaves them alone and still answers the current value.
    case GCL_CBCLSEXTRA: *previous = ULONG_PTR(c.clsExtra); return true;
    // A new size counts only for windows created later, since createWindow sizes a window's extra
    // bytes once.
    case GCL_CBWNDEXTRA: field(c.wndExtra); return true;
    case GCW_ATOM: *previous = c.atom; return true;
    case GCLP_HMODULE: handle(c.instance); return true;
    case GCLP_HICON: handle(c.icon); return true;
    case GCLP_HICONSM: handle(c.iconSmall); return true;
    case GCLP_HCURSOR: handle(c.cursor); return true;
    case GCLP_HBRBACKGROUND: handle(c.background); return true;
    case GCLP_MENUNAME: *previous = reinterpret_cast<ULONG_PTR>(unicode ? (const void*)c.menuNameW : c.menuNameA); return true;
    case GCLP_WNDPROC:
      *previous = reinterpret_cast<ULONG_PTR>(c.proc);
      if (value) {
        // Windows that already exist keep their procedure, because createWindow copies it. The
        // character set goes with the procedure: the A function marks it as 8-bit, the W function
        // as UTF-16.
        c.proc = reinterpret_cast<WNDPROC>(*value);
        c.unicode = unicode;
        // Written directly because the lock is held here and NoteProc would take it again.
        windows().procUnicode[c.proc] = unicode;
      }
      return true;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return false;
  }
}

}  // namespace

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  // 0 is the answer both for a value of 0 and for a failure; on failure classLong sets the last
  // error.
  ULONG_PTR v = 0;
  return classLong(hwnd, index, nullptr, sizeof(LONG_PTR), &v, false) ? v : 0;
}
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  ULONG_PTR v = 0;
  return classLong(hwnd, index, nullptr, sizeof(LONG_PTR), &v, true) ? v : 0;
}
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  ULONG_PTR v = 0;
  return classLong(hwnd, index, &value, sizeof(LONG_PTR), &v, false) ? v : 0;
}
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  ULONG_PTR v = 0;
  return classLong(hwnd, index, &value, sizeof(LONG_PTR), &v, true) ? v : 0;
}
DWORD GetClassLongA(HWND hwnd, int index) {
  ULONG_PTR v = 0;
  return classLong(hwnd, index, nullptr, sizeof(LONG), &v, false) ? DWORD(v) : 0;
}
DWORD GetClassLongW(HWND hwnd, int index) {
  ULONG_PTR v = 0;
  return classLong(hwnd, index, nullptr, sizeof(LONG), &v, true) ? DWORD(v) : 0;
}
DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
  ULONG_PTR v = 0;
  // classLong reads the new value through a LONG_PTR pointer, so a 32-bit value is widened before
  // its address is passed.
  LONG_PTR wide = value;
  return classLong(hwnd, index, &wide, sizeof(LONG), &v, false) ? DWORD(v) : 0;
}
DWORD SetClassLongW(HWND hwnd, int index, LONG value) {
  ULONG_PTR v = 0;
  LONG_PTR wide = value;
  return classLong(hwnd, index, &wide, sizeof(LONG), &v, true) ? DWORD(v) : 0;
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

namespace {

// Creates a window for both character sets. The object is built and linked first, then the
// creation messages are sent with no lock held, and showing it comes last. The procedure can
// destroy the window during these messages, so its existence is checked again afterwards.
// callerClass and callerName are the caller's own pointers, handed on in the creation structure.
HWND createWindow(DWORD exStyle, const ClassName& className, const void* callerClass, const void* callerName,
                  DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                  LPVOID param, bool unicode) {
  auto cls = findClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // HWND_MESSAGE is a special value and not a window, so it must not be looked up as a parent.
  bool messageOnly = parent == HWND_MESSAGE;
  std::shared_ptr<WindowObject> parentObj;
  if (parent && !messageOnly) {
    parentObj = WindowOf(parent);
    if (!parentObj) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  if ((style & WS_CHILD) && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto w = std::make_shared<WindowObject>();
  w->cls = cls;
  w->thread = CurrentThreadShared();
  w->threadId = w->thread->id;
  // The visible bit is held back until the end. ShowWindow then sees a change from hidden to shown
  // and sends WM_SHOWWINDOW.
  w->style = style & ~DWORD(WS_VISIBLE);
  w->exStyle = exStyle;
  w->instance = instance;
  w->messageOnly = messageOnly;
  // There is no default placement: CW_USEDEFAULT counts as 0, for positions and for sizes alike.
  auto coord = [](int v) { return v == CW_USEDEFAULT ? 0 : v; };
  w->rect = {coord(x), coord(y), coord(x) + coord(width), coord(y) + coord(height)};
  w->client = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  // Without WS_CHILD the parent argument names an owner, and the window becomes a top-level one.
  bool child = parentObj && (style & WS_CHILD);
  // A child's hMenu is its id; a top-level window's is its menu.
  w->id = child || (menu && IsMenu(menu)) ? reinterpret_cast<LONG_PTR>(menu) : 0;
  // The handle is made before the window is linked, so a window found in a list already has its
  // handle.
  HWND hwnd = HandleNew<HWND>(w);
  w->hwnd = hwnd;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // Read under the lock because SetClassLongPtr may replace the procedure. From here on the
    // window has its own copy.
    w->proc = cls->proc;
    w->unicode = cls->unicode;
    w->extra.assign(size_t(cls->wndExtra), 0);
    ++cls->windows;
    if (child) {
      // The pointer to the parent is a plain one. The parent's list owns the child, and
      // unlinkLocked clears the pointer again.
      w->parent = parentObj.get();
      parentObj->children.push_back(w);  // new children go to the bottom: creation order
    } else {
      if (parentObj) {
        // An owner is always a top-level window.
        WindowObject* root = parentObj.get();
        while (root->parent) root = root->parent;
        // The owner is kept as a handle and not as a pointer, so it has to be looked up again when
        // it is used.
        w->owner = root->hwnd;
      }
      auto& list = messageOnly ? windows().messageOnly : windows().topLevel;
      // A new top-level or message-only window goes to the top of its list.
      list.insert(list.begin(), w);
    }
  }

  if (unicode) {
    // The procedure sees the arguments as the caller gave them, including WS_VISIBLE and
    // CW_USEDEFAULT, not the adjusted values stored in the window.
    CREATESTRUCTW cs = {param, instance, menu, parent, height, width, y, x, LONG(style),
                        static_cast<LPCWSTR>(callerName), static_cast<LPCWSTR>(callerClass), exStyle};
    LPARAM lp = reinterpret_cast<LPARAM>(&cs);
    // A 0 from WM_NCCREATE refuses the window. It gets WM_NCDESTROY but no WM_DESTROY, and is then
    // ended directly.
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, lp)) {
      SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
      finalize(w);
      return nullptr;
    }
    // The client area is worked out between the two messages, so that WM_CREATE can already use
    // it.
    RecalcClientArea(hwnd, nullptr);
    // An answer of -1 also cancels the creation, but by now the window is far enough along to go
    // through DestroyWindow with its full set of messages.
    if (SendMessageW(hwnd, WM_CREATE, 0, lp) == -1) {
      DestroyWindow(hwnd);
      return nullptr;
    }
  } else {
    // The same steps with the 8-bit structure and SendMessageA, so that the strings are taken for
    // what they are.
    CREATESTRUCTA cs = {param, instance, menu, parent, height, width, y, x, LONG(style),
                        static_cast<LPCSTR>(callerName), static_cast<LPCSTR>(callerClass), exStyle};
    LPARAM lp = reinterpret_cast<LPARAM>(&cs);
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, lp)) {
      SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
      finalize(w);
      return nullptr;
    }
    RecalcClientArea(hwnd, nullptr);
    if (SendMessageA(hwnd, WM_CREATE, 0, lp) == -1) {
      DestroyWindow(hwnd);
      return nullptr;
    }
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed while being created
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    w->state = WindowObject::kAlive;
  }
  if (child && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendInternal(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, LOWORD(w->id)), reinterpret_cast<LPARAM>(hwnd), false);
  if (WindowObserver* o = observer()) o->OnCreated(hwnd);
  if (style & WS_VISIBLE) {
    // A window with both style bits starts minimized.
    int cmd = (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW;
    ShowWindow(hwnd, cmd);
  }
  // Showing the window runs handlers too, so it may be gone by now.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Null would otherwise pass for an atom of 0.
  if (!className) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  return createWindow(exStyle, classNameA(className), className, windowName, style, x, y, width, height, parent, menu,
                      instance, param, false);
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (!className) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  return createWindow(exStyle, classNameW(className), className, windowName, style, x, y, width, height, parent, menu,
                      instance, param, true);
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only the creating thread may destroy a window. The desktop window has no thread and is refused
  // here as well.
  if (!w->thread || w->threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  std::vector<std::shared_ptr<WindowObject>> owned;
  bool child;
  HWND parent = nullptr;
  LONG_PTR id;
  DWORD exStyle;
  {
    // What is needed later is copied out in one hold of the lock, since the messages below must be
    // sent without it.
    std::lock_guard<std::mutex> g(WindowsLock());
    if (w->state >= WindowObject::kDestroying) return TRUE;  // already on its way
    for (auto* list : {&windows().topLevel, &windows().messageOnly})
      for (auto& o : *list)
        if (o->owner == hwnd && o->state < WindowObject::kDestroying) owned.push_back(o);
    child = w->parent != nullptr;
    if (child) parent = w->parent->hwnd;
    id = w->id;
    exStyle = w->exStyle;
  }
  // Owned windows go first, each wholly.
  for (auto& o : owned)
    if (o->threadId == w->threadId) DestroyWindow(o->hwnd);
  // The parent is told before the window gets WM_DESTROY, while the child is still whole.
  if (child && !(exStyle & WS_EX_NOPARENTNOTIFY))
    SendInternal(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, LOWORD(id)), reinterpret_cast<LPARAM>(hwnd), false);
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // Handlers run for the owned windows or the parent may have destroyed this window already;
    // destroying it twice would send its messages twice.
    if (w->state >= WindowObject::kDestroying) return TRUE;
  }
  destroyTree(w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return WindowOf(hwnd) != nullptr; }

BOOL IsWindowUnicode(HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> g(WindowsLock());
  return w->unicode;
}

// Made on first use. The desktop window belongs to no thread and stands in none of the window
// lists, so code that walks the lists treats it as a special case. Takes the windows lock, so
// callers fetch the handle before they lock.
HWND GetDesktopWindow() {
  Windows& ws = windows();
  std::lock_guard<std::mutex> g(ws.lock);
  if (!ws.desktop) {
    auto cls = std::make_shared<WindowClass>();
    cls->name = "#32769";
    cls->wideName = u"#32769";
    cls->key = cls->name;
    cls->atom = 32769;
    cls->proc = DefWindowProcW;
    cls->unicode = true;
    auto d = std::make_shared<WindowObject>();
    d->cls = cls;
    d->proc = DefWindowProcW;
    d->unicode = true;
    d->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    d->showCmd = SW_SHOW;
    d->state = WindowObject::kAlive;
    d->hwnd = HandleNew<HWND>(d);
    ws.desktop = d;
  }
  return ws.desktop->hwnd;
}

// ---------------------------------------------------------------------------------------------
// Window data

namespace {

// Serves the window data functions, with indexes used as in classLong. A null value means read
// only.
bool windowLong(HWND hwnd, int index, const LONG_PTR* value, size_t width, LONG_PTR* previous, bool unicode) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *previous = 0;
  // Style changes take their own path because the window is told before and after, and messages
  // must not be sent under the lock.
  if (value && (index == GWL_STYLE || index == GWL_EXSTYLE)) {
    STYLESTRUCT ss;
    {
      std::lock_guard<std::mutex> g(WindowsLock());
      ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
    }
    ss.styleNew = DWORD(*value);
    // The handler may change ss.styleNew; what it leaves there is what gets stored.
    SendInternal(hwnd, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&ss), unicode);
    {
      std::lock_guard<std::mutex> g(WindowsLock());
      // The old style is read again here, as the handler may itself have changed it since the
      // first reading.
      DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
      *previous = LONG_PTR(LONG(field));
      field = ss.styleNew;
    }
    SendInternal(hwnd, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&ss), unicode);
    if (WindowObserver* o = observer()) o->OnStyleChanged(hwnd, index);
    return true;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  if (index >= 0) {
    if (size_t(index) + width > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return false;
    }
    if (width == sizeof(LONG)) {
      // Going through LONG keeps the sign: a stored -1 reads back as -1 and not as 4294967295.
      LONG v;
      std::memcpy(&v, w->extra.data() + index, width);
      *previous = v;
      if (value) {
        v = LONG(*value);
        std::memcpy(w->extra.data() + index, &v, width);
      }
    } else {
      std::memcpy(previous, w->extra.data() + index, width);
      if (value) std::memcpy(w->extra.data() + index, value, width);
    }
    return true;
  }
  switch (index) {
    // Only reads get this far, since style writes have returned above.
    case GWL_STYLE: *previous = LONG(w->style); return true;
    case GWL_EXSTYLE: *previous = LONG(w->exStyle); return true;
    case GWLP_USERDATA:
      *previous = w->userData;
      if (value) w->userData = *value;
      return true;
    case GWLP_ID:
      *previous = w->id;
      if (value) w->id = *value;
      return true;
    case GWLP_HINSTANCE:
      *previous = reinterpret_cast<LONG_PTR>(w->instance);
      if (value) w->instance = reinterpret_cast<HINSTANCE>(*value);
      return true;
    case GWLP_HWNDPARENT:
      *previous = reinterpret_cast<LONG_PTR>(w->parent ? w->parent->hwnd : w->owner);
      // For a child this index reads its parent, and a write changes nothing; SetParent is the way
      // to move it. For other windows it reads and sets the owner.
      if (value && !w->parent) w->owner = reinterpret_cast<HWND>(*value);
      return true;
    case GWLP_WNDPROC:
      *previous = reinterpret_cast<LONG_PTR>(w->proc);
      if (value) {
        w->proc = reinterpret_cast<WNDPROC>(*value);
        // The character set follows the function that set the procedure, and the table entry is
        // written directly because the lock is already held.
        w->unicode = unicode;
        if (w->proc) windows().procUnicode[w->proc] = unicode;
      }
      return true;
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return false;
  }
}

// These values are pointers, which on a 64-bit system do not fit into a LONG. The 32-bit functions
// refuse them rather than cut them short.
bool pointerIndex(int index) { return index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT; }

LONG_PTR getLongPtr(HWND hwnd, int index, bool unicode) {
  LONG_PTR v = 0;
  return windowLong(hwnd, index, nullptr, sizeof(LONG_PTR), &v, unicode) ? v : 0;
}

LONG_PTR setLongPtr(HWND hwnd, int index, LONG_PTR value, bool unicode) {
  SetLastError(0);  // lets a caller tell a previous 0 from a failure
  LONG_PTR v = 0;
  return windowLong(hwnd, index, &value, sizeof(LONG_PTR), &v, unicode) ? v : 0;
}

LONG getLong(HWND hwnd, int index, bool unicode) {
  if (pointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v = 0;
  return windowLong(hwnd, index, nullptr, sizeof(LONG), &v, unicode) ? LONG(v) : 0;
}

LONG setLong(HWND hwnd, int index, LONG value, bool unicode) {
  if (pointerIndex(index)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  // Cleared for the same reason as in setLongPtr.
  SetLastError(0);
  LONG_PTR v = 0;
  LONG_PTR wide = value;
  return windowLong(hwnd, index, &wide, sizeof(LONG), &v, unicode) ? LONG(v) : 0;
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) { return getLongPtr(hwnd, index, false); }
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return getLongPtr(hwnd, index, true); }
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) { return setLongPtr(hwnd, index, value, false); }
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) { return setLongPtr(hwnd, index, value, true); }
LONG GetWindowLongA(HWND hwnd, int index) { return getLong(hwnd, index, false); }
LONG GetWindowLongW(HWND hwnd, int index) { return getLong(hwnd, index, true); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) { return setLong(hwnd, index, value, false); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return setLong(hwnd, index, value, true); }

namespace {

BOOL setProp(HWND hwnd, const std::string& key, HANDLE data) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  // Setting a property again replaces the old value, which is not handed back. Only the handle is
  // stored, so what it stands for stays the caller's to free.
  w->props[key] = data;
  return TRUE;
}

// Reads and removes with one lookup, so RemoveProp can hand back the value it takes out. Null
// means there is no such property or its value is null.
HANDLE getProp(HWND hwnd, const std::string& key, bool remove) {
  auto w = WindowOf(hwnd);
  if (!w) return nullptr;
  std::lock_guard<std::mutex> g(WindowsLock());
  auto it = w->props.find(key);
  if (it == w->props.end()) return nullptr;
  HANDLE data = it->second;
  if (remove) w->props.erase(it);
  return data;
}

}  // namespace

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) { return name ? setProp(hwnd, propKeyA(name), data) : FALSE; }
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data) { return name ? setProp(hwnd, propKeyW(name), data) : FALSE; }
HANDLE GetPropA(HWND hwnd, LPCSTR name) { return name ? getProp(hwnd, propKeyA(name), false) : nullptr; }
HANDLE GetPropW(HWND hwnd, LPCWSTR name) { return name ? getProp(hwnd, propKeyW(name), false) : nullptr; }
HANDLE RemovePropA(HWND hwnd, LPCSTR name) { return name ? getProp(hwnd, propKeyA(name), true) : nullptr; }
HANDLE RemovePropW(HWND hwnd, LPCWSTR name) { return name ? getProp(hwnd, propKeyW(name), true) : nullptr; }

// ---------------------------------------------------------------------------------------------
// The tree

HWND GetParent(HWND hwnd) {
  // Answers the parent of a child and the owner of a popup. An owned window without WS_POPUP gets
  // null; GetWindow with GW_OWNER does give its owner.
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  if (w->parent) return w->parent->hwnd;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  // Fetched before the lock is taken below, since GetDesktopWindow takes the same lock.
  HWND desktop = GetDesktopWindow();
  auto w = WindowOf(child);
  if (!w || child == desktop) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  bool toMessage = newParent == HWND_MESSAGE;
  std::shared_ptr<WindowObject> p;
  if (newParent && !toMessage && newParent != desktop) {
    p = WindowOf(newParent);
    if (!p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
  }
  HWND previous;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // Walks up from the new parent. If the window itself is found there, the move would close a
    // circle, and each loop that follows parent pointers would run forever.
    for (WindowObject* a = p.get(); a; a = a->parent) {
      if (a == w.get()) {
        SetLastError(ERROR_INVALID_PARAMETER);  // a window cannot go under itself
        return nullptr;
      }
    }
    // A window without a parent counts as a child of the desktop, unless it is message-only.
    previous = w->parent ? w->parent->hwnd : w->messageOnly ? nullptr : desktop;
    // Unlinking comes before messageOnly changes, because the old value tells which list the
    // window is in. The shared pointer w keeps the window alive in between.
    unlinkLocked(*w);
    w->messageOnly = toMessage;
    if (p) {
      w->parent = p.get();
      // A moved window goes to the top of its new siblings, unlike a newly created child. The
      // WS_CHILD bit is left as it was.
      p->children.insert(p->children.begin(), w);
    } else {
      auto& list = toMessage ? windows().messageOnly : windows().topLevel;
      list.insert(list.begin(), w);
    }
  }
  if (WindowObserver* o = observer()) o->OnParentChanged(child);
  return previous;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  auto w = WindowOf(hwnd);
  if (!w) return nullptr;
  // Fetched before the lock, which GetDesktopWindow takes itself.
  HWND desktop = GetDesktopWindow();
  if (hwnd == desktop) return nullptr;
  std::lock_guard<std::mutex> g(WindowsLock());
  switch (flags) {
    case GA_PARENT:
      if (w->parent) return w->parent->hwnd;
      return w->messageOnly ? nullptr : desktop;
    case GA_ROOT:
    case GA_ROOTOWNER: {
      WindowObject* r = w.get();
      while (r->parent) r = r->parent;
      if (flags == GA_ROOTOWNER) {
        // The owner can be set to any value through GWLP_HWNDPARENT, so owners could form a
        // circle. The count ends the walk after 1000 steps.
        for (int guard = 0; r->owner && guard < 1000; ++guard) {
          // HandleGet and a check of the state are used here because WindowOf would take the lock
          // again.
          auto o = HandleGet<WindowObject>(r->owner);
          if (!o || o->state == WindowObject::kDestroyed) break;
          r = o.get();
        }
      }
      return r->hwnd;
    }
    default:
      return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  // The first child in the list is the top one.
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->hwnd;
  if (cmd == GW_OWNER) return w->parent ? nullptr : w->owner;
  // The first popup from the top that this window owns and that is visible and enabled, or null if
  // there is none.
  if (cmd == GW_ENABLEDPOPUP) {
    for (auto& o : windows().topLevel)
      if (o->owner == hwnd && (o->style & WS_POPUP) && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
        return o->hwnd;
    return nullptr;
  }
  // The desktop window has no siblings to step through.
  if (hwnd == (windows().desktop ? windows().desktop->hwnd : nullptr)) return nullptr;
  auto& list = siblingsOf(*w);
  auto it = std::find_if(list.begin(), list.end(), [&](auto& x) { return x.get() == w.get(); });
  switch (cmd) {
    case GW_HWNDFIRST: return list.empty() ? nullptr : list.front()->hwnd;
    case GW_HWNDLAST: return list.empty() ? nullptr : list.back()->hwnd;
    // The next window is the one below in z-order. At either end of the list the answer is null.
    case GW_HWNDNEXT: return (it == list.end() || it + 1 == list.end()) ? nullptr : (*(it + 1))->hwnd;
    case GW_HWNDPREV: return (it == list.end() || it == list.begin()) ? nullptr : (*(it - 1))->hwnd;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  // Null and the desktop both mean the top-level windows, which are kept in their own list and not
  // as the desktop's children.
  if (!hwnd || hwnd == GetDesktopWindow()) {
    std::lock_guard<std::mutex> g(WindowsLock());
    return windows().topLevel.empty() ? nullptr : windows().topLevel.front()->hwnd;
  }
  return GetWindow(hwnd, GW_CHILD);
}

HWND GetDlgItem(HWND dialog, int id) {
  auto w = WindowOf(dialog);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  // Only direct children are searched. If two have the same id, the upper one is found.
  for (auto& c : w->children)
    if (c->id == LONG_PTR(id)) return c->hwnd;
  SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::lock_guard<std::mutex> g(WindowsLock());
  // The id field of a top-level window may hold its menu, so 0 is answered for windows without a
  // parent.
  return w->parent ? int(w->id) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageA(item, msg, wParam, lParam) : 0;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // The caller gets an empty string rather than whatever its buffer held before.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextA(item, buffer, size));
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextW(item, buffer, size));
}

BOOL IsChild(HWND parent, HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w || !parent) return FALSE;
  std::lock_guard<std::mutex> g(WindowsLock());
  // Starts at the parent, so a window is not its own child, and goes up through all levels.
  for (WindowObject* p = w->parent; p; p = p->parent)
    if (p->hwnd == parent) return TRUE;
  return FALSE;
}

namespace {

// Does the work for the four find functions. A null class or title matches everything; both given
// must both match.
HWND findWindow(HWND parent, HWND after, const ClassName* cls, const std::u16string* title) {
  std::shared_ptr<WindowClass> wanted;
  if (cls) {
    // The name is resolved to a class once and windows are then compared by class object. An
    // unknown class can have no match.
    wanted = findClass(*cls);
    if (!wanted) return nullptr;
  }
  std::string titleKey = title ? fold(*title) : std::string();
  std::vector<std::shared_ptr<WindowObject>> candidates;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    Windows& ws = windows();
    if (!parent || (ws.desktop && parent == ws.desktop->hwnd)) {
      candidates = ws.topLevel;
      // A search without parent or starting point goes on to the message-only windows after the
      // top-level ones.
      if (!parent && !after) candidates.insert(candidates.end(), ws.messageOnly.begin(), ws.messageOnly.end());
    } else if (parent == HWND_MESSAGE) {
      candidates = ws.messageOnly;
    } else {
      auto p = HandleGet<WindowObject>(parent);
      if (!p || p->state == WindowObject::kDestroyed) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      candidates = p->children;
    }
    size_t start = 0;
    if (after) {
      // The starting window has to be in the searched list. If it is at index 2, the search goes
      // on from index 3, so passing in the last hit finds the next one.
      auto it = std::find_if(candidates.begin(), candidates.end(), [&](auto& x) { return x->hwnd == after; });
      if (it == candidates.end()) return nullptr;
      start = size_t(it - candidates.begin()) + 1;
    }
    for (size_t i = start; i < candidates.size(); ++i) {
      auto& w = candidates[i];
      if (w->state == WindowObject::kDestroyed) continue;
      if (wanted && w->cls != wanted) continue;
      // Titles are compared without regard to case and read from the stored text. No WM_GETTEXT is
      // sent, which would not be possible under the lock.
      if (title && fold(w->text) != titleKey) continue;
      return w->hwnd;
    }
  }
  return nullptr;
}

}  // namespace

HWND FindWindowA(LPCSTR className, LPCSTR windowName) { return FindWindowExA(nullptr, nullptr, className, windowName); }
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) { return FindWindowExW(nullptr, nullptr, className, windowName); }

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  ClassName cls;
  if (className) cls = classNameA(className);
  std::u16string title = fromA(windowName);
  return findWindow(parent, childAfter, className ? &cls : nullptr, windowName ? &title : nullptr);
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
  ClassName cls;
  if (className) cls = classNameW(className);
  std::u16string title = windowName ? std::u16string(windowName) : std::u16string();
  return findWindow(parent, childAfter, className ? &cls : nullptr, windowName ? &title : nullptr);
}

namespace {

// Calls proc for each window of the list while it answers TRUE; windows destroyed meanwhile
// are skipped.
BOOL enumerate(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam) {
  // The callback runs without the lock and over a list of handles, so it may create, move or
  // destroy windows. FALSE is also the answer when the callback itself stops the walk.
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (HWND h : list) {
    if (!IsWindow(h)) continue;
    if (!proc(h, lParam)) return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) { return enumerate(TopLevelWindows(), proc, lParam); }

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  if (!parent || parent == GetDesktopWindow()) {
    std::lock_guard<std::mutex> g(WindowsLock());
    // Without a parent the top-level windows themselves are included, each followed by its
    // descendants.
    for (auto& w : windows().topLevel) collectDescendants(*w, &list);
  } else {
    list = WindowAndDescendants(parent);
    if (!list.empty()) list.erase(list.begin());  // not the parent itself
  }
  return enumerate(list, proc, lParam);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // Only top-level windows are looked at; children and message-only windows are left out.
    for (auto& w : windows().topLevel)
      if (w->threadId == threadId) list.push_back(w->hwnd);
  }
  return enumerate(list, proc, lParam);
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Windows known here belong to this process, so there is no other process id to give.
  if (processId) *processId = GetCurrentProcessId();
  return w->threadId;
}

// ---------------------------------------------------------------------------------------------
// Text and state

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  // Text goes through messages and not straight into the window, so a procedure can handle it in
  // its own way. The default handling stores it.
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied first, so the caller has a valid string even if the window is gone or its procedure
  // writes nothing.
  buffer[0] = 0;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return int(SendMessageA(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return int(SendMessageW(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The length is in UTF-8 bytes here and in UTF-16 units in the W function.
  return int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return int(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

// The answer is whether the window was visible before, not whether the call worked.
BOOL ShowWindow(HWND hwnd, int cmd) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (cmd == SW_SHOWDEFAULT) cmd = SW_SHOWNORMAL;
  bool show = cmd != SW_HIDE;
  bool was;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    was = (w->style & WS_VISIBLE) != 0;
  }
  // Sent only when visibility really changes, and before the style bit is touched, so the handler
  // still sees the old state.
  if (was != show) SendInternal(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0, false);
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    // The handler of WM_SHOWWINDOW may have destroyed the window.
    if (w->state == WindowObject::kDestroyed) return was;
    if (show)
      w->style |= WS_VISIBLE;
    else
      w->style &= ~DWORD(WS_VISIBLE);
    // Minimized and maximized exclude each other, so setting one bit clears the other. Commands
    // not listed, such as SW_SHOW and SW_HIDE, leave both as they are.
    switch (cmd) {
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        w->style = (w->style | WS_MINIMIZE) & ~DWORD(WS_MAXIMIZE);
        break;
      case SW_MAXIMIZE:
        w->style = (w->style | WS_MAXIMIZE) & ~DWORD(WS_MINIMIZE);
        break;
      case SW_RESTORE:
      case SW_SHOWNORMAL:
        w->style &= ~DWORD(WS_MINIMIZE | WS_MAXIMIZE);
        break;
      default:
        break;
    }
    w->showCmd = cmd;
  }
  // Told on each call, also if visibility stayed the same, because the command may have changed
  // the size state.
  if (WindowObserver* o = observer()) o->OnShown(hwnd, cmd, show);
  if (show || was) ActivateOnShow(hwnd, cmd, show);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> g(WindowsLock());
  // A window counts as visible only if its parents, all the way up, have the visible bit as well.
  for (WindowObject* x = w.get(); x; x = x->parent)
    if (!(x->style & WS_VISIBLE)) return FALSE;
  return TRUE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = WindowOf(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> g(WindowsLock());
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable)
      w->style &= ~DWORD(WS_DISABLED);
    else
      w->style |= WS_DISABLED;
  }
  // Nothing changed, so no message is sent: with enable FALSE the window was disabled already,
  // with TRUE it was enabled already. The answer is again the state before the call.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  SendInternal(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0, false);
  if (WindowObserver* o = observer()) o->OnEnabled(hwnd, enable != FALSE);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> g(WindowsLock());
  return (w->style & WS_DISABLED) ? FALSE : TRUE;
}

BOOL IsIconic(HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> g(WindowsLock());
  return (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  auto w = WindowOf(hwnd);
  if (!w) return FALSE;
  std::lock_guard<std::mutex> g(WindowsLock());
  return (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Tells the procedure now running on this thread whether its message came through an 8-bit
// function; CallProc sets it for the length of the call.
bool win32::CallerIsAnsi() { return t_ansiCaller; }

void win32::SetWindowObserver(WindowObserver* o) { windows().observer.store(o, std::memory_order_release); }

// ---------------------------------------------------------------------------------------------
// Default and explicit procedure calls

namespace {

// Alt or F10 pressed with no other key since: its release asks the top-level window for its menu.
thread_local WPARAM t_menuKeyDown = 0;

// The default handling for both character sets; unicode says how text in lParam is to be read and
// written. Messages and observer calls go out without the windows lock, since their handlers may
// call back into this code.
LRESULT defWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  auto w = WindowOf(hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_SYSKEYDOWN:
      // Shift+F10 asks for the context menu of the window with the focus.
      if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0) {
        t_menuKeyDown = 0;
        SendInternal(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1), unicode);
        return 0;
      }
      if (wParam == VK_MENU || wParam == VK_F10) {
        // Bit 30 of lParam says the key was already down. Holding Alt after another key was
        // pressed therefore does not arm the menu again.
        if (!(lParam & (LPARAM(1) << 30))) t_menuKeyDown = wParam;  // not a repeat
      } else {
        t_menuKeyDown = 0;
      }
      return 0;
    case WM_KEYDOWN:
      // A key pressed in between, as in a shortcut, disarms the menu.
      t_menuKeyDown = 0;
      return 0;
    case WM_KEYUP:
      // The menu key's release asks for the context menu, at no point (-1, -1).
      if (wParam == VK_APPS)
        SendInternal(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1), unicode);
      return 0;
    case WM_RBUTTONUP: {
      // A right click asks for the context menu at the pointer (screen coordinates).
      POINT at{short(LOWORD(lParam)), short(HIWORD(lParam))};
      // The coordinates go through short first, so positions left of or above the client area stay
      // negative.
      ClientToScreen(hwnd, &at);
      SendInternal(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(at.x, at.y), unicode);
      return 0;
    }
    case WM_SYSKEYUP:
      if ((wParam == VK_MENU || wParam == VK_F10) && t_menuKeyDown == wParam) {
        // Alt pressed and released by itself opens the menu. Alt, then another key, then the
        // release of Alt does not, because the other key has cleared the variable.
        t_menuKeyDown = 0;
        if (HWND top = GetAncestor(hwnd, GA_ROOT)) SendInternal(top, WM_SYSCOMMAND, SC_KEYMENU, 0, unicode);
      }
      return 0;
    case WM_SYSCHAR:
      // Alt with a letter: the menu item it is the mnemonic of; Alt+Space: the window menu.
      t_menuKeyDown = 0;
      // Bit 29 of lParam is set while Alt is held. Characters below 0x20 are control characters
      // and name no menu item.
      if ((lParam & (LPARAM(1) << 29)) && wParam >= 0x20)
        if (HWND top = GetAncestor(hwnd, GA_ROOT)) SendInternal(top, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam), unicode);
      return 0;
    case WM_ACTIVATE:
      DefaultActivate(hwnd, wParam);
      return 0;
    case WM_MOUSEACTIVATE: {
      // A child asks its parent first; the top-level window activates.
      HWND parent = (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      if (parent) {
        // The parent gets the same question, and its default handling asks further up. The first
        // answer that is not 0 decides.
        LRESULT r = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_NCCREATE: {
      if (!lParam) return TRUE;
      const void* name = unicode ? static_cast<const void*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpszName)
                                 : static_cast<const void*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpszName);
      // A name given as a number is not text, and the window's text then stays empty.
      if (name && !isIntAtom(name)) {
        std::u16string text = unicode ? std::u16string(static_cast<const char16_t*>(name))
                                      : fromA(static_cast<const char*>(name));
        // The text is converted before the lock is taken, so that the lock covers only the move.
        std::lock_guard<std::mutex> g(WindowsLock());
        w->text = std::move(text);
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      std::u16string text;
      if (lParam)
        text = unicode ? std::u16string(reinterpret_cast<const char16_t*>(lParam))
                       : fromA(reinterpret_cast<const char*>(lParam));
      {
        std::lock_guard<std::mutex> g(WindowsLock());
        w->text = std::move(text);
      }
      if (WindowObserver* o = observer()) o->OnTextChanged(hwnd);
      return TRUE;
    }
    case WM_SETICON: {
      std::lock_guard<std::mutex> g(WindowsLock());
      // Anything other than ICON_BIG means the small icon. The previous icon is answered, and the
      // window does not free it.
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON: {
      std::lock_guard<std::mutex> g(WindowsLock());
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    case WM_GETTEXT: {
      // Copied under the lock and converted afterwards, so the caller's buffer is filled with the
      // lock released.
      std::u16string text;
      {
        std::lock_guard<std::mutex> g(WindowsLock());
        text = w->text;
      }
      if (unicode) return copyOut(text, reinterpret_cast<char16_t*>(lParam), int(wParam));
      return copyOut(toA(text), reinterpret_cast<char*>(lParam), int(wParam));
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> g(WindowsLock());
      // Counted in the units of the caller's character set, to agree with what WM_GETTEXT
      // delivers.
      return LRESULT(unicode ? w->text.size() : toA(w->text).size());
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of the command are not part of it: 0xF012 is handled as 0xF010.
      switch (wParam & 0xFFF0) {
        // Closing goes through WM_CLOSE, so the window's own procedure can ask the user or refuse.
        case SC_CLOSE: SendInternal(hwnd, WM_CLOSE, 0, 0, unicode); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_SCREENSAVE: NoteScreenSaverAllowed(); break;
        case SC_KEYMENU:
          // Alt+Space opens the window menu below the window's top left corner.
          if (lParam == VK_SPACE) {
            // VK_SPACE and the space character are both 0x20, so the character passed on by
            // WM_SYSCHAR can be compared with the key code.
            RECT r{};
            GetWindowRect(hwnd, &r);
            ShowWindowMenu(hwnd, r.left, r.top);
          } else {
            KeyMenu(hwnd, WPARAM(lParam));
          }
          break;
        default: break;
      }
      return 0;
    case WM_QUERYENDSESSION:
    case WM_QUERYOPEN:
      return TRUE;
    case WM_NOTIFYFORMAT:
      // The answer follows the window's current procedure, so it changes when the procedure is
      // replaced by one of the other character set.
      if (lParam == NF_QUERY) return IsWindowUnicode(hwnd) ? NFR_UNICODE : NFR_ANSI;
      return 0;
    case WM_NCCALCSIZE:
      return DefaultNcCalcSize(*w, wParam, lParam);
    case WM_NCHITTEST:
      return DefaultNcHitTest(*w, lParam);
    case WM_NCPAINT:
      if (WindowObserver* o = observer()) o->OnDefaultNcPaint(hwnd);
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
      // Other hits in the frame need nothing on the press; caption buttons act on the release.
      if (wParam == HTVSCROLL || wParam == HTHSCROLL)
        if (WindowObserver* o = observer()) o->OnDefaultNcScroll(hwnd, wParam, lParam);
      return 0;
    case WM_NCRBUTTONUP:
      // The window menu at the pointer, from a right click on the caption.
      if (wParam == HTCAPTION || wParam == HTSYSMENU)
        ShowWindowMenu(hwnd, short(LOWORD(lParam)), short(HIWORD(lParam)));
      return 0;
    case WM_NCLBUTTONUP: {
      // A caption button released over it runs its command.
      WPARAM command = wParam == HTCLOSE ? SC_CLOSE : wParam == HTMINBUTTON ? SC_MINIMIZE
                       : wParam == HTMAXBUTTON ? (IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE) : 0;
      // Sent as a command rather than carried out here, so a procedure can step in on
      // WM_SYSCOMMAND. A maximized window gets SC_RESTORE from the same button.
      if (command) SendInternal(hwnd, WM_SYSCOMMAND, command, lParam, unicode);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH background;
      {
        std::lock_guard<std::mutex> g(WindowsLock());
        background = w->cls ? w->cls->background : nullptr;
      }
      // 0 tells the caller that the background was not erased; a class without a brush leaves that
      // to the window.
      if (!background) return 0;
      if (WindowObserver* o = observer()) o->OnEraseBackground(hwnd, reinterpret_cast<HDC>(wParam), background);
      return 1;
    }
    case WM_PAINT: {
      WindowObserver* o = observer();
      // If no observer does the painting, the update rectangle is taken all the same, since a
      // window with an area left to update is due another WM_PAINT.
      if (!o || !o->OnDefaultPaint(hwnd)) win32::TakeUpdateRect(hwnd, nullptr, nullptr);
      return 0;
    }
    case WM_KEYF1: {
      // F1 asks for help on the window.
      HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 0, hwnd, 0, {0, 0}};
      {
        std::lock_guard<std::mutex> g(WindowsLock());
        // Only a child has an id to report; for other windows the field may hold a menu.
        if (w->style & WS_CHILD) info.iCtrlId = int(w->id);
      }
      SendInternal(hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&info), unicode);
      return 0;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      // A child passes these on to its parent.
      HWND parent = nullptr;
      {
        std::lock_guard<std::mutex> g(WindowsLock());
        if (w->parent && (w->style & WS_CHILD)) parent = w->parent->hwnd;
      }
      // The parent's default handling does the same, so the message climbs until a procedure
      // handles it or the top-level window is reached, where the answer is 0.
      return parent ? SendInternal(parent, msg, wParam, lParam, unicode) : 0;
    }
    default:
      return 0;
  }
}

// Notes the two default procedures during static initialization. Without this, DefWindowProcW
// passed to CallWindowProc would count as an 8-bit procedure and its text would be converted
// wrongly.
struct ProcRegistration {
  ProcRegistration() {
    NoteProc(DefWindowProcA, false);
    NoteProc(DefWindowProcW, true);
  }
} g_procRegistration;

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return defWindowProc(hwnd, msg, wParam, lParam, false);
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return defWindowProc(hwnd, msg, wParam, lParam, true);
}

// Calls a procedure that was replaced earlier, the usual last step of a subclass. The stored note
// tells which text it expects, and CallProc converts from the caller's character set if the two
// differ.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallProc(proc, ProcIsUnicode(proc), false, hwnd, msg, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallProc(proc, ProcIsUnicode(proc), true, hwnd, msg, wParam, lParam);
}
