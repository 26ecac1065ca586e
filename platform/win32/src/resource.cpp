// The resource tables of modules: finding, loading, string tables, menu templates and
// accelerator tables.
#include "win32/resource.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shellplat_utf.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/keyboard.h"
#include "win32/menu.h"
#include "win32/module.h"
#include "win32/window.h"

namespace {

using win32::shellplat::CopyTruncated;

// A resource name or type: an id, or an upper-case name.
struct ResKey {
  // Chooses the member that counts: with isId set the id is compared and name stays empty,
  // otherwise only name matters.
  bool isId = false;
  WORD id = 0;
  std::string name;
};

// Turns "#123" into the id 123 and folds other names to upper case, so that names compare without
// regard to ASCII case. The id form needs digits up to the end and a value of at most 0xFFFF.
// "#12a" stops at the 'a' and "#70000" runs past the limit, so both stay names, as does a lone
// "#".
ResKey ResKeyFromName(std::string s) {
  ResKey k;
  if (s.size() > 1 && s[0] == '#') {
    unsigned long v = 0;
    size_t i = 1;
    // The test of v before each step ends the loop once the value passes 0xFFFF, so a long row of
    // digits cannot overflow.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && v <= 0xFFFF; ++i) v = v * 10 + unsigned(s[i] - '0');
    if (i == s.size() && v <= 0xFFFF) {
      k.isId = true;
      k.id = WORD(v);
      return k;
    }
  }
  // Only ASCII letters are folded; the bytes of other UTF-8 characters stay as they are and must
  // match exactly.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  k.name = std::move(s);
  return k;
}

// An integer resource carries its id in the pointer value itself, so it must be recognised before
// the pointer is read as text.
ResKey ResKeyOf(LPCSTR p) {
  if (IS_INTRESOURCE(p)) return ResKey{true, WORD(reinterpret_cast<ULONG_PTR>(p)), {}};
  return ResKeyFromName(p);
}

ResKey ResKeyOf(LPCWSTR p) {
  if (IS_INTRESOURCE(p)) return ResKey{true, WORD(reinterpret_cast<ULONG_PTR>(p)), {}};
  return ResKeyFromName(win32::shellplat::Utf16ToUtf8(p));
}

// An id never equals a name, so a resource registered under 5 is found by "#5" but not by "5".
bool SameResKey(const ResKey& a, const ResKey& b) {
  return a.isId == b.isId && (a.isId ? a.id == b.id : a.name == b.name);
}

// What HRSRC and the HGLOBAL of LoadResource stand for: one entry of a module's table.
class ResourceObject final : public win32::HandleObject {
 public:
  // Not owned: this points at the registration's data, which must outlive the use of the handle.
  const void* data = nullptr;
  DWORD size = 0;
  bool OnClose() override { return false; }
};

class AcceleratorObject final : public win32::HandleObject {
 public:
  std::vector<ACCEL> entries;
  // Makes DestroyAcceleratorTable leave the table alone, because a ResEntry keeps the handle for
  // later loads.
  bool loaded = false;  // lives with the module's resources
};

struct ResEntry {
  ResKey type;
  ResKey name;
  // Borrowed, either from the caller's item list or from one of the strings in
  // ResRegistration::blocks.
  const void* data = nullptr;
  DWORD size = 0;
  HRSRC handle = nullptr;  // made on first use
  HACCEL accel = nullptr;  // LoadAccelerators' table
};

struct ResRegistration {
  unsigned id = 0;
  // An address from which ModuleFromAddress finds the module that the tables belong to.
  const void* anchor = nullptr;
  HMODULE module = nullptr;
  // Stays false until ResolveResModules finds a module for the anchor; FindResEntry passes over
  // the registration until then.
  bool moduleKnown = false;
  std::vector<ResEntry> entries;
  // Entries point at the characters of these strings. Each string has its own allocation because a
  // short one keeps its characters inside the object, and they would move when the vector grows.
  std::vector<std::unique_ptr<std::u16string>> blocks;  // string tables, counted strings
};

// Guards the registrations, their entries and the handles cached in them. The mutex is not
// destroyed, so registrations that end during process exit can still lock it.
std::mutex& ResRegLock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::vector<std::unique_ptr<ResRegistration>>& ResRegistrations() {
  static auto* r = new std::vector<std::unique_ptr<ResRegistration>>;
  return *r;
}

// Learns the modules of new registrations. The loader's lock is taken here without ResRegLock
// held, because a module being loaded registers its tables under the loader's lock.
void ResolveResModules() {
  // Ids are copied rather than pointers, because a registration may be removed while the lock is
  // released; its id then simply matches nothing below.
  std::vector<std::pair<unsigned, const void*>> todo;
  {
    std::lock_guard<std::mutex> g(ResRegLock());
    for (auto& r : ResRegistrations())
      if (!r->moduleKnown) todo.push_back({r->id, r->anchor});
  }
  if (todo.empty()) return;
  std::vector<HMODULE> found;
  for (auto& [id, anchor] : todo) found.push_back(win32::ModuleFromAddress(anchor));
  std::lock_guard<std::mutex> g(ResRegLock());
  for (size_t i = 0; i < todo.size(); ++i)
    for (auto& r : ResRegistrations())
      if (r->id == todo[i].first && found[i]) {
        // An anchor whose module was not found keeps moduleKnown false and is tried again at the
        // next lookup.
        r->module = found[i];
        r->moduleKnown = true;
      }
}

// The module a caller means (null: the program), with the registrations' modules known.
HMODULE ResModuleFor(HMODULE module) {
  // This takes ResRegLock itself, and the mutex is not recursive, so callers must call it before
  // they lock.
  ResolveResModules();
  return module ? module : GetModuleHandleA(nullptr);
}

// Under ResRegLock: the entry of that module (from ResModuleFor), type and name.
ResEntry* FindResEntry(HMODULE module, const ResKey& type, const ResKey& name) {
  // A module may have several registrations; they are searched in the order they were made and the
  // first match wins.
  for (auto& r : ResRegistrations()) {
    if (!r->moduleKnown || r->module != module) continue;
    for (ResEntry& e : r->entries)
      if (SameResKey(e.type, type) && SameResKey(e.name, name)) return &e;
  }
  return nullptr;
}

// Needs ResRegLock, as it fills the entry's cache. Repeated lookups of one resource give the same
// handle, which ~ResourceRegistration removes.
HRSRC ResHandleOf(ResEntry& e) {
  if (!e.handle) {
    auto o = std::make_shared<ResourceObject>();
    o->data = e.data;
    o->size = e.size;
    e.handle = win32::HandleNew<HRSRC>(o);
  }
  return e.handle;
}

// The common path of FindResourceA, FindResourceW, string loading and menu loading. The module is
// settled first, then the search and the making of the handle happen under one lock.
HRSRC FindRes(HMODULE module, const ResKey& type, const ResKey& name) {
  module = ResModuleFor(module);
  std::lock_guard<std::mutex> g(ResRegLock());
  ResEntry* e = FindResEntry(module, type, name);
  if (!e) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return ResHandleOf(*e);
}

std::shared_ptr<ResourceObject> ResObjectOf(const void* h) { return win32::HandleGet<ResourceObject>(h); }

// The string's characters inside its block; false when there is none (or it is empty).
bool ResStringOf(HINSTANCE instance, UINT id, std::u16string_view* out) {
  // Strings are stored in blocks of 16, numbered from 1. Id 37 gives block (37 >> 4) + 1 = 3 and
  // place 37 & 15 = 5, so five strings are skipped below.
  HRSRC block = FindRes(instance, ResKey{true, 6, {}}, ResKey{true, WORD((id >> 4) + 1), {}});
  auto o = ResObjectOf(block);
  if (!o) return false;
  const char16_t* p = static_cast<const char16_t*>(o->data);
  const char16_t* end = p + o->size / sizeof(char16_t);
  for (UINT i = 0; i < (id & 15); ++i) {
    if (p >= end) return false;
    // Each string is one unit holding its length, then that many characters; an empty string is
    // just a 0 unit and moves p by one.
    p += 1 + *p;
  }
  // The length is checked against the end of the block before the view is made. A length of 0
  // marks an id without text and counts as not found.
  if (p >= end || *p == 0 || p + 1 + *p > end) return false;
  *out = std::u16string_view(p + 1, *p);
  return true;
}

// Both the A and W loaders end here. A resource smaller than a MENUTEMPLATE is refused before its
// fields are read.
HMENU LoadMenuFrom(HINSTANCE instance, const ResKey& name) {
  auto o = ResObjectOf(FindRes(instance, ResKey{true, 4, {}}, name));
  if (!o || o->size < sizeof(MENUTEMPLATE)) return nullptr;
  return LoadMenuIndirectA(static_cast<const MENUTEMPLATE*>(o->data));
}

// Bounds the recursion of BuildMenuFromTemplate, which goes one call deeper for each nested popup.
constexpr int kMaxMenuTemplateDepth = 32;

// Appends items[i...] to the menu up to the item marked MF_END.
bool BuildMenuFromTemplate(HMENU menu, const MENUITEMTEMPLATE* items, UINT count, UINT& i, int depth) {
  while (i < count) {
    const MENUITEMTEMPLATE& it = items[i++];
    // MF_END and MF_POPUP only describe the template's structure; MF_END shares its bit with a
    // display flag of menus and must not reach AppendMenuA.
    UINT flags = it.mtOption & ~UINT(MF_END | MF_POPUP);
    if (it.mtOption & MF_POPUP) {
      if (depth >= kMaxMenuTemplateDepth) return false;
      HMENU sub = CreatePopupMenu();
      if (!BuildMenuFromTemplate(sub, items, count, i, depth + 1) ||
          !AppendMenuA(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), it.mtString ? it.mtString : "")) {
        // The submenu is not attached to its parent at this point, so destroying the parent would
        // not free it.
        DestroyMenu(sub);
        return false;
      }
    } else if ((it.mtOption & MF_SEPARATOR) || (!it.mtString && it.mtID == 0)) {
      // An item with neither text nor id is taken as a separator too, even without the flag.
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, flags | MF_STRING, it.mtID, it.mtString ? it.mtString : "");
    }
    // Checked after the popup branch, so a popup that is last at its level still gets its items
    // first.
    if (it.mtOption & MF_END) return true;
  }
  return true;
}

// The table is copied into an object on the first load, and later loads return the same handle
// from the entry. Search and caching share one lock, so two threads cannot both create it.
HACCEL LoadAccel(HINSTANCE instance, const ResKey& name) {
  instance = ResModuleFor(instance);
  std::lock_guard<std::mutex> g(ResRegLock());
  ResEntry* e = FindResEntry(instance, ResKey{true, 9, {}}, name);
  if (!e || e->size < sizeof(win32::AcceleratorTable)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (!e->accel) {
    auto table = static_cast<const win32::AcceleratorTable*>(e->data);
    auto o = std::make_shared<AcceleratorObject>();
    // A table without entries still gets a handle, one that matches no key.
    if (table->entries) o->entries.assign(table->entries, table->entries + table->count);
    o->loaded = true;
    e->accel = win32::HandleNew<HACCEL>(o);
  }
  return e->accel;
}

// Copies the caller's entries, so the array may be freed after the call. The handle belongs to the
// caller, who ends it with DestroyAcceleratorTable.
HACCEL NewAccel(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<AcceleratorObject>();
  o->entries.assign(entries, entries + count);
  return win32::HandleNew<HACCEL>(o);
}

int CopyAccel(HACCEL h, LPACCEL out, int n) {
  auto o = win32::HandleGet<AcceleratorObject>(h);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Without a buffer the answer is the number of entries, which lets a caller size its array
  // before a second call.
  if (!out) return int(o->entries.size());
  int k = std::min(n, int(o->entries.size()));
  for (int i = 0; i < k; ++i) out[i] = o->entries[size_t(i)];
  return k;
}

bool AccelKeyDown(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// Returns 1 when an entry matched and its command was sent, so that the caller does not dispatch
// the message as well; 0 means the message is still to be handled.
int TranslateAccel(HWND hwnd, HACCEL h, LPMSG msg) {
  // The shared pointer keeps the entries alive even if the command's handler destroys the table
  // during SendMessageW.
  auto o = win32::HandleGet<AcceleratorObject>(h);
  if (!o || !msg) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  bool chr = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !chr) return 0;
  bool sys = msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
  // Bit 29 of lParam says that Alt was down when the key message was made; it counts only for the
  // WM_SYS messages.
  bool alt = AccelKeyDown(VK_MENU) || (sys && (msg->lParam & (1 << 29)));
  bool shift = AccelKeyDown(VK_SHIFT), control = AccelKeyDown(VK_CONTROL);
  for (const ACCEL& a : o->entries) {
    bool virt = (a.fVirt & FVIRTKEY) != 0;
    // Key messages are compared only with FVIRTKEY entries and character messages only with the
    // others, so one key press is not matched as both.
    if (virt != key || WORD(msg->wParam) != a.key) continue;
    if (bool(a.fVirt & FALT) != alt) continue;
    // Shift and Control are compared for virtual keys only, since a character already reflects
    // them. All must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
    if (virt && (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != control)) continue;
    // The 1 in the high word tells the window that the command came from an accelerator, not from
    // a menu.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

}  // namespace

namespace win32 {

// Item data is referenced, not copied, and must live as long as the registration; strings are
// converted into blocks owned here. The module is not looked up yet: the first lookup does that
// through ResolveResModules.
ResourceRegistration::ResourceRegistration(const void* anchor, const ResourceItem* items, size_t count,
                                           const StringItem* strings, size_t stringCount) {
  auto r = std::make_unique<ResRegistration>();
  r->anchor = anchor;
  for (size_t i = 0; items && i < count; ++i) {
    ResEntry e;
    e.type = ResKeyOf(items[i].type);
    e.name = ResKeyOf(items[i].name);
    e.data = items[i].data;
    e.size = items[i].size;
    r->entries.push_back(std::move(e));
  }
  // String tables: one block of 16 counted strings per 16 ids.
  std::vector<std::pair<WORD, std::vector<std::u16string>>> blocks;
  for (size_t i = 0; strings && i < stringCount; ++i) {
    // The same arithmetic as in ResStringOf, which must change together with it: ids 32 to 47 go
    // to block 3.
    WORD block = WORD((strings[i].id >> 4) + 1);
    auto it = std::find_if(blocks.begin(), blocks.end(), [&](const auto& b) { return b.first == block; });
    if (it == blocks.end()) {
      // All 16 places exist from the start, so ids that are not listed are written as empty
      // strings and the later ones keep their position.
      blocks.push_back({block, std::vector<std::u16string>(16)});
      it = blocks.end() - 1;
    }
    std::u16string text = win32::shellplat::Utf8ToUtf16(strings[i].text ? strings[i].text : "");
    // The length is stored in one 16-bit unit, so longer texts are cut to what it can express.
    if (text.size() > 0xFFFF) text.resize(0xFFFF);
    // An id listed twice keeps its last text.
    it->second[strings[i].id & 15] = std::move(text);
  }
  for (auto& [block, texts] : blocks) {
    auto data = std::make_unique<std::u16string>();
    for (const std::u16string& t : texts) {
      data->push_back(char16_t(t.size()));
      data->append(t);
    }
    ResEntry e;
    e.type = ResKey{true, 6, {}};
    e.name = ResKey{true, block, {}};
    // Taken only after the last append, as growing the string could move its characters. Moving
    // the unique_ptr into blocks afterwards leaves the address unchanged.
    e.data = data->data();
    e.size = DWORD(data->size() * sizeof(char16_t));
    r->entries.push_back(std::move(e));
    r->blocks.push_back(std::move(data));
  }
  std::lock_guard<std::mutex> g(ResRegLock());
  static unsigned next = 0;
  // The id lets the destructor find this registration again wherever it stands in the vector.
  id_ = r->id = ++next;
  ResRegistrations().push_back(std::move(r));
}

ResourceRegistration::~ResourceRegistration() {
  std::lock_guard<std::mutex> g(ResRegLock());
  auto& all = ResRegistrations();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if ((*it)->id != id_) continue;
    for (ResEntry& e : (*it)->entries) {
      // Handles go before the entries, so that no handle is left that leads to the registration's
      // data.
      if (e.handle) win32::HandleRemove(win32::HandleValue(e.handle));
      if (e.accel) win32::HandleRemove(win32::HandleValue(e.accel));
    }
    all.erase(it);
    return;
  }
}

}  // namespace win32

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  // An id of 0 is the same as a null pointer and is refused here as well.
  if (!lpName || !lpType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return FindRes(hModule, ResKeyOf(lpType), ResKeyOf(lpName));
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  if (!lpName || !lpType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return FindRes(hModule, ResKeyOf(lpType), ResKeyOf(lpName));
}

// Takes the type before the name, the other way round from FindResourceA; the language is ignored.
HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD) {
  return FindResourceA(hModule, lpName, lpType);
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD) {
  return FindResourceW(hModule, lpName, lpType);
}

// The HRSRC itself serves as the HGLOBAL, so there is nothing to free and LockResource can look it
// up in the same way.
HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
  if (!ResObjectOf(hResInfo)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HGLOBAL>(hResInfo);
}

LPVOID LockResource(HGLOBAL hResData) {
  auto o = ResObjectOf(hResData);
  return o ? const_cast<void*>(o->data) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
  auto o = ResObjectOf(hResInfo);
  if (!o) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return o->size;
}

// FALSE is this call's success value; the data stays with the registration.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view s;
  bool found = ResStringOf(hInstance, uID, &s);
  // With a size of 0 the buffer is taken as a place for a pointer to the stored characters. They
  // are not zero-terminated, since the next string's length follows them, so the caller must use
  // the returned length.
  if (cchBufferMax == 0) {
    *reinterpret_cast<LPCWSTR*>(lpBuffer) = found ? s.data() : nullptr;
    return found ? int(s.size()) : 0;
  }
  if (cchBufferMax < 0) return 0;
  if (!found) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    lpBuffer[0] = 0;
    return 0;
  }
  return int(CopyTruncated(s, lpBuffer, size_t(cchBufferMax)));
}

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view s;
  if (!ResStringOf(hInstance, uID, &s)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    lpBuffer[0] = 0;
    return 0;
  }
  // The text is converted before it is cut, so the buffer size counts UTF-8 bytes, not UTF-16
  // units.
  return int(CopyTruncated(win32::shellplat::Utf16ToUtf8(s), lpBuffer, size_t(cchBufferMax)));
}

HMENU LoadMenuIndirectA(const MENUTEMPLATEA* lpMenuTemplate) {
  // Null items are accepted when the count is 0, which gives an empty menu.
  if (!lpMenuTemplate || (!lpMenuTemplate->items && lpMenuTemplate->count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMENU menu = CreateMenu();
  UINT i = 0;
  // On failure the items added so far go with the menu, so the caller gets a complete menu or
  // none.
  if (!BuildMenuFromTemplate(menu, lpMenuTemplate->items, lpMenuTemplate->count, i, 0)) {
    DestroyMenu(menu);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return menu;
}

HMENU LoadMenuIndirectW(const MENUTEMPLATEW* lpMenuTemplate) { return LoadMenuIndirectA(lpMenuTemplate); }

HMENU LoadMenuA(HINSTANCE hInstance, LPCSTR lpMenuName) {
  return lpMenuName ? LoadMenuFrom(hInstance, ResKeyOf(lpMenuName)) : nullptr;
}

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName) {
  return lpMenuName ? LoadMenuFrom(hInstance, ResKeyOf(lpMenuName)) : nullptr;
}

HACCEL LoadAcceleratorsA(HINSTANCE hInstance, LPCSTR lpTableName) {
  return lpTableName ? LoadAccel(hInstance, ResKeyOf(lpTableName)) : nullptr;
}

HACCEL LoadAcceleratorsW(HINSTANCE hInstance, LPCWSTR lpTableName) {
  return lpTableName ? LoadAccel(hInstance, ResKeyOf(lpTableName)) : nullptr;
}

HACCEL CreateAcceleratorTableA(LPACCEL paccel, int cAccel) { return NewAccel(paccel, cAccel); }
HACCEL CreateAcceleratorTableW(LPACCEL paccel, int cAccel) { return NewAccel(paccel, cAccel); }

BOOL DestroyAcceleratorTable(HACCEL hAccel) {
  auto o = win32::HandleGet<AcceleratorObject>(hAccel);
  if (!o) return FALSE;
  // Reports success without removing anything: the entry caches this handle, and the next
  // LoadAccelerators call must still return a live one.
  if (o->loaded) return TRUE;  // freed with the module's resources
  return win32::HandleRemove(win32::HandleValue(hAccel)) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries) {
  return CopyAccel(hAccelSrc, lpAccelDst, cAccelEntries);
}

int CopyAcceleratorTableW(HACCEL hAccelSrc, LPACCEL lpAccelDst, int cAccelEntries) {
  return CopyAccel(hAccelSrc, lpAccelDst, cAccelEntries);
}

int TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) { return TranslateAccel(hWnd, hAccTable, lpMsg); }
int TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) { return TranslateAccel(hWnd, hAccTable, lpMsg); }
