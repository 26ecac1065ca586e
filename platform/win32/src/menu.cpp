/*
 * Keeps menus as vectors of items behind HMENU handles and implements the Win32 menu calls on top
 * of them. The A and W entry points share one helper per operation and differ in a flag or buffer
 * type; text is stored as UTF-16 and converted at the edges. A helper that adds or changes an item
 * first finds the place, then builds the item aside, then stores it, so a refused request leaves
 * the menu as it was. Sub-menus are linked by handle rather than by pointer, so a walk down the
 * tree looks each one up again and passes over those that are gone. The internal helpers rely on
 * their caller holding the one menu lock.
 */
#include "win32/menu.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "shellplat_utf.h"
#include "win32/errors.h"
#include "win32/handles.h"

#ifndef ERROR_MENU_ITEM_NOT_FOUND
#error "win32/errors.h lacks ERROR_MENU_ITEM_NOT_FOUND"
#endif

using win32::shellplat::CopyTruncated;
using win32::shellplat::Utf16ToUtf8;
using win32::shellplat::Utf8ToUtf16;

namespace {

// The type bits an item may store. MFT_STRING is zero, so a string item is one without the bitmap,
// separator and owner-draw bits.
constexpr UINT kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW | MFT_RADIOCHECK |
                           MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
// The state bits an item may store; anything else passed among the flags, such as MF_BYPOSITION,
// is masked off.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
// The failure result of the calls that return an id or a state, and also the "no item" argument of
// SetMenuDefaultItem.
constexpr UINT kNone = static_cast<UINT>(-1);

struct Item {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  // A handle, not a reference: it does not keep the sub-menu alive and may outlive it, so it is
  // looked up before each use.
  HMENU sub = nullptr;
  HBITMAP checkedBmp = nullptr;
  HBITMAP uncheckedBmp = nullptr;
  // The application's own value. Append, Insert and Modify fill it from the item pointer for
  // owner-drawn items, the MENUITEMINFO calls from dwItemData.
  ULONG_PTR data = 0;
  std::u16string text;
  ULONG_PTR typeValue = 0;  // the bitmap of MFT_BITMAP, the value of MIIM_TYPE with MFT_OWNERDRAW
  HBITMAP bitmap = nullptr;  // hbmpItem
};

class Menu : public win32::HandleObject {
 public:
  explicit Menu(bool popup) : popup(popup) {}
  bool OnClose() override { return false; }  // menus go with DestroyMenu
  bool popup;
  // The menu's own handle. A search by command can end in a nested menu, and the cycle check then
  // needs the handle of that menu, not the one the caller passed.
  HMENU self = nullptr;
  std::vector<Item> items;
};

// One lock for every menu: menus form trees, and an operation may walk several of them.
std::recursive_mutex& Lock() {
  // Allocated once and never deleted, so the lock stays usable while static objects are being
  // destroyed at exit.
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// Looks a handle up and sets the last error on failure; code that treats a dead handle as normal
// calls HandleGet directly. The returned pointer keeps the object alive even if its handle is
// removed meanwhile.
std::shared_ptr<Menu> GetMenuObject(HMENU h) {
  auto m = win32::HandleGet<Menu>(h);
  if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
  return m;
}

// The place of an item. The menu may be a nested one, and the index holds only while the lock is
// kept and no item is inserted or erased.
struct Found {
  std::shared_ptr<Menu> menu;
  size_t index = 0;
  Item& item() const { return menu->items[index]; }
};

// By command: depth-first, a sub-menu searched before its own item is compared.
bool FindByCommand(const std::shared_ptr<Menu>& m, UINT id, Found* out, int depth = 0) {
  // Bounds the recursion: the starting menu is depth 0, so menus down to depth 64 are searched and
  // deeper ones are passed over.
  if (depth > 64) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    // A sub-menu whose handle no longer resolves is skipped, but its item can still match by its
    // own id below.
    if (it.sub) {
      auto sub = win32::HandleGet<Menu>(it.sub);
      if (sub && FindByCommand(sub, id, out, depth + 1)) return true;
    }
    // The first match in walking order wins. If item 0 opens a sub-menu holding id 7 and item 1 is
    // itself id 7, the nested one is found.
    if (it.id == id) {
      *out = Found{m, i};
      return true;
    }
  }
  // The last error is left alone here, because a miss in one sub-menu is an ordinary step of the
  // search; the outer callers set it.
  return false;
}

// A position refers to the given menu alone, while a command id is searched through its whole
// tree. The last error tells a bad handle from a missing item.
bool FindItem(HMENU h, UINT item, bool byPosition, Found* out) {
  auto m = GetMenuObject(h);
  if (!m) return false;
  if (byPosition) {
    if (item >= m->items.size()) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return false;
    }
    *out = Found{m, item};
    return true;
  }
  if (!FindByCommand(m, item, out)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return false;
  }
  return true;
}

// True when `inner` is `outer` or holds it somewhere below: attaching it would make a cycle.
bool Contains(HMENU inner, HMENU outer, int depth = 0) {
  if (inner == outer) return true;
  // Too deep to decide counts as a cycle, so the attachment is refused rather than risked.
  if (depth > 64) return true;
  auto m = win32::HandleGet<Menu>(inner);
  if (!m) return false;
  for (const Item& it : m->items)
    if (it.sub && Contains(it.sub, outer, depth + 1)) return true;
  return false;
}

// Accepts null as "no sub-menu". For example, if A holds B, attaching A under B walks A's items,
// meets B and fails with ERROR_INVALID_PARAMETER. The tree walks depend on cycles being kept out
// this way.
bool CheckSubMenu(HMENU parent, HMENU sub) {
  if (!sub) return true;
  if (!win32::HandleGet<Menu>(sub)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  if (Contains(sub, parent)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Destroys a menu and the sub-menus below it. A handle that does not resolve is passed over
// without an error, so callers that must report one check first.
void Destroy(HMENU h, int depth = 0) {
  auto m = win32::HandleGet<Menu>(h);
  if (!m || depth > 64) return;
  // The handle goes before the children, so a walk that came back to this menu would stop at the
  // lookup; the local pointer keeps the object alive until the loop is over.
  win32::HandleRemove(win32::HandleValue(h));
  for (const Item& it : m->items)
    if (it.sub) Destroy(it.sub, depth + 1);
  // Someone may still hold a pointer to the object; they then see an empty menu instead of items
  // naming destroyed sub-menus.
  m->items.clear();
}

// An item described by MF_ flags, as AppendMenu, InsertMenu and ModifyMenu take it.
bool ItemFromFlags(HMENU parent, UINT flags, UINT_PTR idOrMenu, const void* newItem, bool wide, Item* out) {
  // Built in a local and moved out at the end, so a failure leaves the caller's item untouched.
  Item it;
  it.type = flags & kTypeBits;
  it.state = flags & kStateBits;
  // With MF_POPUP the id argument carries the sub-menu's handle. Its low 32 bits also become the
  // item's id, so a search by command can match on them.
  if (flags & MF_POPUP) {
    it.sub = reinterpret_cast<HMENU>(idOrMenu);
    if (!it.sub) {
      SetLastError(ERROR_INVALID_MENU_HANDLE);
      return false;
    }
    if (!CheckSubMenu(parent, it.sub)) return false;
    it.id = static_cast<UINT>(idOrMenu);
  } else {
    it.id = static_cast<UINT>(idOrMenu);
  }
  // The order decides when several type bits are set: separator wins over bitmap, and bitmap over
  // owner-draw.
  if (it.type & MFT_SEPARATOR) {
    // no text
  } else if (it.type & MFT_BITMAP) {
    it.typeValue = reinterpret_cast<ULONG_PTR>(newItem);
  } else if (it.type & MFT_OWNERDRAW) {
    // For owner-draw the pointer is an opaque value for the application. It must not be read as a
    // string.
    it.data = reinterpret_cast<ULONG_PTR>(newItem);
  } else if (newItem) {
    // The text must be null-terminated, since no length is passed. A null pointer leaves it empty.
    it.text = wide ? std::u16string(static_cast<LPCWSTR>(newItem)) : Utf8ToUtf16(static_cast<LPCSTR>(newItem));
  }
  *out = std::move(it);
  return true;
}

BOOL Append(HMENU h, UINT flags, UINT_PTR id, const void* text, bool wide) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto m = GetMenuObject(h);
  if (!m) return FALSE;
  Item it;
  if (!ItemFromFlags(h, flags, id, text, wide, &it)) return FALSE;
  m->items.push_back(std::move(it));
  return TRUE;
}

// Where a new item goes: by position (past the end appends), or before an item by command.
bool InsertPlace(HMENU h, UINT pos, bool byPosition, std::shared_ptr<Menu>* menu, size_t* index) {
  // A position beyond the end is clamped: with three items, position 0xFFFFFFFF gives index 3,
  // which appends. An unknown command id is an error instead, as it names no place.
  auto m = GetMenuObject(h);
  if (!m) return false;
  if (byPosition) {
    *menu = m;
    *index = std::min<size_t>(pos, m->items.size());
    return true;
  }
  Found f;
  if (!FindByCommand(m, pos, &f)) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return false;
  }
  *menu = f.menu;
  *index = f.index;
  return true;
}

BOOL Insert(HMENU h, UINT pos, UINT flags, UINT_PTR id, const void* text, bool wide) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  std::shared_ptr<Menu> m;
  size_t index = 0;
  if (!InsertPlace(h, pos, (flags & MF_BYPOSITION) != 0, &m, &index)) return FALSE;
  Item it;
  // The cycle check runs against the menu that receives the item, which may lie below h.
  if (!ItemFromFlags(m->self, flags, id, text, wide, &it)) return FALSE;
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(it));
  return TRUE;
}

// Replaces type, state, id, sub-menu and text from the arguments, and carries over what the MF_
// flags cannot express.
BOOL Modify(HMENU h, UINT pos, UINT flags, UINT_PTR id, const void* text, bool wide) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Found f;
  if (!FindItem(h, pos, (flags & MF_BYPOSITION) != 0, &f)) return FALSE;
  Item it;
  if (!ItemFromFlags(f.menu->self, flags, id, text, wide, &it)) return FALSE;
  Item& old = f.item();
  it.checkedBmp = old.checkedBmp;
  it.uncheckedBmp = old.uncheckedBmp;
  it.bitmap = old.bitmap;
  // An owner-drawn item already got its data from the new item pointer; the others keep the old
  // value.
  if (!(it.type & MFT_OWNERDRAW)) it.data = old.data;
  // The old sub-menu is destroyed only if the new item does not name it again; otherwise the item
  // would be left with a dead handle.
  HMENU dropped = (old.sub && old.sub != it.sub) ? old.sub : nullptr;
  old = std::move(it);
  if (dropped) Destroy(dropped);
  return TRUE;
}

// ---- MENUITEMINFO ----

template <class Info>
bool InfoSizeOk(const Info* mii) {
  // Two sizes are accepted: the full structure, and the shorter one that ends just before
  // hbmpItem. The null test must come first, as the others read through the pointer.
  if (!mii || (mii->cbSize != sizeof(Info) && mii->cbSize != offsetof(Info, hbmpItem))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// With the shorter size hbmpItem lies beyond the caller's structure, so it may be neither read nor
// written.
template <class Info>
bool HasBitmapField(const Info* mii) {
  return mii->cbSize == sizeof(Info);
}

// Tests for the absence of the other kinds because MFT_STRING has no bit of its own. An item with
// just MFT_RADIOCHECK or MFT_RIGHTJUSTIFY is still a string.
bool IsStringType(UINT type) { return (type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)) == 0; }

// Writes just the fields chosen by fMask. MIIM_TYPE is handled before MIIM_FTYPE and MIIM_STRING,
// so the newer masks have the last word when both are given.
template <class Info>
bool ApplyInfo(HMENU parent, const Info* mii, bool wide, Item* it) {
  UINT mask = mii->fMask;
  // The only check that can fail, made before the first write, so a false return means the item is
  // unchanged.
  if ((mask & MIIM_SUBMENU) && mii->hSubMenu && !CheckSubMenu(parent, mii->hSubMenu)) return false;
  auto textOf = [wide](const void* p) {
    if (!p) return std::u16string();
    return wide ? std::u16string(static_cast<LPCWSTR>(p)) : Utf8ToUtf16(static_cast<LPCSTR>(p));
  };
  if (mask & MIIM_TYPE) {
    it->type = mii->fType & kTypeBits;
    if (it->type & (MFT_BITMAP | MFT_OWNERDRAW)) {
      // Here dwTypeData is a value, not a string, and is kept as it is for GetItem to hand back.
      it->typeValue = reinterpret_cast<ULONG_PTR>(mii->dwTypeData);
      it->text.clear();
    } else if (it->type & MFT_SEPARATOR) {
      it->text.clear();
    } else {
      it->text = textOf(mii->dwTypeData);
    }
  }
  if (mask & MIIM_FTYPE) it->type = mii->fType & kTypeBits;
  if (mask & MIIM_STRING) it->text = textOf(mii->dwTypeData);
  if ((mask & MIIM_BITMAP) && HasBitmapField(mii)) it->bitmap = mii->hbmpItem;
  if (mask & MIIM_STATE) it->state = mii->fState & kStateBits;
  if (mask & MIIM_ID) it->id = mii->wID;
  // Null detaches the sub-menu. A sub-menu replaced here is not destroyed, unlike in Modify.
  if (mask & MIIM_SUBMENU) it->sub = mii->hSubMenu;
  if (mask & MIIM_CHECKMARKS) {
    it->checkedBmp = mii->hbmpChecked;
    it->uncheckedBmp = mii->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) it->data = mii->dwItemData;
  return true;
}

// Starts from a default item, so whatever fMask leaves out is a plain string type, state 0, id 0
// and no sub-menu.
template <class Info>
BOOL InsertItem(HMENU h, UINT item, BOOL byPosition, const Info* mii, bool wide) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!InfoSizeOk(mii)) return FALSE;
  std::shared_ptr<Menu> m;
  size_t index = 0;
  if (!InsertPlace(h, item, byPosition != FALSE, &m, &index)) return FALSE;
  Item it;
  if (!ApplyInfo(m->self, mii, wide, &it)) return FALSE;
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(index), std::move(it));
  return TRUE;
}

template <class Info>
BOOL SetItem(HMENU h, UINT item, BOOL byPosition, const Info* mii, bool wide) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!InfoSizeOk(mii)) return FALSE;
  Found f;
  if (!FindItem(h, item, byPosition != FALSE, &f)) return FALSE;
  // Changes go to a copy that already holds the present values: fields outside fMask survive, and
  // a refused sub-menu leaves the stored item alone.
  Item copy = f.item();
  if (!ApplyInfo(f.menu->self, mii, wide, &copy)) return FALSE;
  f.item() = std::move(copy);
  return TRUE;
}

// Copies an item's text into dwTypeData/cch as GetMenuItemInfo does: with no buffer, cch gets
// the length; otherwise the text is cut to cch-1 characters and cch gets the count copied.
template <class Info>
void GiveText(const Item& it, Info* mii, bool wide) {
  // Items of other kinds report an empty text, so a caller gets length 0 rather than leftover
  // text.
  bool hasText = IsStringType(it.type);
  if (wide) {
    std::u16string_view text = hasText ? std::u16string_view(it.text) : std::u16string_view();
    LPWSTR buf = reinterpret_cast<LPWSTR>(mii->dwTypeData);
    if (!buf) {
      mii->cch = static_cast<UINT>(text.size());
    } else {
      mii->cch = static_cast<UINT>(CopyTruncated(text, buf, mii->cch));
    }
  } else {
    // Lengths in the narrow variant count UTF-8 bytes, not characters: "é" counts as 2 here and as
    // 1 in the wide branch.
    std::string text = hasText ? Utf16ToUtf8(it.text) : std::string();
    LPSTR buf = reinterpret_cast<LPSTR>(mii->dwTypeData);
    if (!buf) {
      mii->cch = static_cast<UINT>(text.size());
    } else {
      mii->cch = static_cast<UINT>(CopyTruncated(std::string_view(text), buf, mii->cch));
    }
  }
}

template <class Info>
BOOL GetItem(HMENU h, UINT item, BOOL byPosition, Info* mii, bool wide) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  if (!InfoSizeOk(mii)) return FALSE;
  Found f;
  if (!FindItem(h, item, byPosition != FALSE, &f)) return FALSE;
  const Item& it = f.item();
  UINT mask = mii->fMask;
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) mii->fType = it.type;
  if (mask & MIIM_TYPE) {
    if (it.type & (MFT_BITMAP | MFT_OWNERDRAW)) {
      // Returns the stored value itself in the pointer field; the caller's buffer is not written
      // in this case.
      mii->dwTypeData = reinterpret_cast<decltype(mii->dwTypeData)>(it.typeValue);
    } else if (!(it.type & MFT_SEPARATOR)) {
      GiveText(it, mii, wide);
    }
  }
  if (mask & MIIM_STRING) GiveText(it, mii, wide);
  if ((mask & MIIM_BITMAP) && HasBitmapField(mii)) mii->hbmpItem = it.bitmap;
  if (mask & MIIM_STATE) mii->fState = it.state;
  if (mask & MIIM_ID) mii->wID = it.id;
  if (mask & MIIM_SUBMENU) mii->hSubMenu = it.sub;
  if (mask & MIIM_CHECKMARKS) {
    mii->hbmpChecked = it.checkedBmp;
    mii->hbmpUnchecked = it.uncheckedBmp;
  }
  if (mask & MIIM_DATA) mii->dwItemData = it.data;
  return TRUE;
}

// Returns the length copied, or the full length when there is no buffer or no room given: "&File"
// gives 5, without the terminator. Zero can mean no such item, an item that is not a string, or an
// empty text.
template <class Ch>
int GetString(HMENU h, UINT id, Ch* buffer, int cchMax, UINT flags) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Found f;
  if (!FindItem(h, id, (flags & MF_BYPOSITION) != 0, &f)) return 0;
  const Item& it = f.item();
  if (!IsStringType(it.type)) return 0;
  if constexpr (sizeof(Ch) == 1) {
    std::string text = Utf16ToUtf8(it.text);
    if (!buffer || cchMax <= 0) return static_cast<int>(text.size());
    return static_cast<int>(CopyTruncated(std::string_view(text), buffer, static_cast<size_t>(cchMax)));
  } else {
    if (!buffer || cchMax <= 0) return static_cast<int>(it.text.size());
    return static_cast<int>(CopyTruncated(std::u16string_view(it.text), buffer, static_cast<size_t>(cchMax)));
  }
}

BOOL RemoveItem(HMENU h, UINT pos, UINT flags, bool destroySub) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Found f;
  if (!FindItem(h, pos, (flags & MF_BYPOSITION) != 0, &f)) return FALSE;
  // Read before the erase, which ends the item's life. With destroySub false the sub-menu stays
  // valid and is the caller's to destroy or attach again.
  HMENU sub = f.item().sub;
  f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
  if (destroySub && sub) Destroy(sub);
  return TRUE;
}

}  // namespace

namespace {
HMENU NewMenu(bool popup) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto m = std::make_shared<Menu>(popup);
  // The handle exists only after registration, so self is filled in afterwards, still under the
  // lock.
  m->self = win32::HandleNew<HMENU>(m);
  return m->self;
}
}  // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU hMenu) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  // Destroy is silent about a bad handle, so this lookup is what supplies the failure result and
  // the last error.
  if (!GetMenuObject(hMenu)) return FALSE;
  Destroy(hMenu);
  return TRUE;
}

// A plain question: a negative answer does not set ERROR_INVALID_MENU_HANDLE.
BOOL IsMenu(HMENU hMenu) { return win32::HandleGet<Menu>(hMenu) ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU h, UINT f, UINT_PTR id, LPCSTR s) { return Append(h, f, id, s, false); }
BOOL AppendMenuW(HMENU h, UINT f, UINT_PTR id, LPCWSTR s) { return Append(h, f, id, s, true); }
BOOL InsertMenuA(HMENU h, UINT p, UINT f, UINT_PTR id, LPCSTR s) { return Insert(h, p, f, id, s, false); }
BOOL InsertMenuW(HMENU h, UINT p, UINT f, UINT_PTR id, LPCWSTR s) { return Insert(h, p, f, id, s, true); }
BOOL ModifyMenuA(HMENU h, UINT p, UINT f, UINT_PTR id, LPCSTR s) { return Modify(h, p, f, id, s, false); }
BOOL ModifyMenuW(HMENU h, UINT p, UINT f, UINT_PTR id, LPCWSTR s) { return Modify(h, p, f, id, s, true); }
BOOL InsertMenuItemA(HMENU h, UINT i, BOOL b, LPCMENUITEMINFOA m) { return InsertItem(h, i, b, m, false); }
BOOL InsertMenuItemW(HMENU h, UINT i, BOOL b, LPCMENUITEMINFOW m) { return InsertItem(h, i, b, m, true); }
BOOL GetMenuItemInfoA(HMENU h, UINT i, BOOL b, LPMENUITEMINFOA m) { return GetItem(h, i, b, m, false); }
BOOL GetMenuItemInfoW(HMENU h, UINT i, BOOL b, LPMENUITEMINFOW m) { return GetItem(h, i, b, m, true); }
BOOL SetMenuItemInfoA(HMENU h, UINT i, BOOL b, LPCMENUITEMINFOA m) { return SetItem(h, i, b, m, false); }
BOOL SetMenuItemInfoW(HMENU h, UINT i, BOOL b, LPCMENUITEMINFOW m) { return SetItem(h, i, b, m, true); }
int GetMenuStringA(HMENU h, UINT id, LPSTR s, int n, UINT f) { return GetString(h, id, s, n, f); }
int GetMenuStringW(HMENU h, UINT id, LPWSTR s, int n, UINT f) { return GetString(h, id, s, n, f); }
BOOL RemoveMenu(HMENU h, UINT p, UINT f) { return RemoveItem(h, p, f, false); }
BOOL DeleteMenu(HMENU h, UINT p, UINT f) { return RemoveItem(h, p, f, true); }

int GetMenuItemCount(HMENU hMenu) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto m = GetMenuObject(hMenu);
  // An empty menu gives 0 and a bad handle -1, so loops counting up to the result do nothing in
  // either case.
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto m = GetMenuObject(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return kNone;
  const Item& it = m->items[static_cast<size_t>(nPos)];
  // An item that opens a sub-menu has no command to report, so it gives the same value as a bad
  // position.
  return it.sub ? kNone : it.id;
}

HMENU GetSubMenu(HMENU hMenu, int nPos) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto m = GetMenuObject(hMenu);
  if (!m || nPos < 0 || static_cast<size_t>(nPos) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(nPos)].sub;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Found f;
  if (!FindItem(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0, &f)) return kNone;
  Item& it = f.item();
  DWORD previous = it.state & MF_CHECKED;
  // Only the check bit is taken from the argument, so MF_BYPOSITION never reaches the stored
  // state. The bit is cleared first because MF_UNCHECKED is zero and cannot clear it by being
  // or-ed in.
  it.state = (it.state & ~static_cast<UINT>(MF_CHECKED)) | (uCheck & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Found f;
  // The result is the previous state, where 0 means enabled, so failure needs a value of its own.
  if (!FindItem(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0, &f)) return -1;
  Item& it = f.item();
  UINT previous = it.state & (MF_GRAYED | MF_DISABLED);
  it.state = (it.state & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(previous);
}

BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  bool byPos = (flags & MF_BYPOSITION) != 0;
  Found ff, fl, fc;
  if (!FindItem(hmenu, first, byPos, &ff) || !FindItem(hmenu, last, byPos, &fl) ||
      !FindItem(hmenu, check, byPos, &fc))
    return FALSE;
  // The ends may come in either order: indexes 4 and 2 give the range 2 to 4.
  size_t lo = std::min(ff.index, fl.index), hi = std::max(ff.index, fl.index);
  // Searched by command, the three ids may turn up in different nested menus, where a common range
  // has no meaning.
  if (ff.menu != fl.menu || fc.menu != ff.menu || fc.index < lo || fc.index > hi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (size_t i = lo; i <= hi; ++i) {
    Item& it = ff.menu->items[i];
    if (i == fc.index) {
      it.type |= MFT_RADIOCHECK;
      it.state |= MFS_CHECKED;
    } else {
      it.type &= ~static_cast<UINT>(MFT_RADIOCHECK);
      it.state &= ~static_cast<UINT>(MFS_CHECKED);
    }
  }
  return TRUE;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  Found f;
  if (!FindItem(hMenu, uId, (uFlags & MF_BYPOSITION) != 0, &f)) return kNone;
  const Item& it = f.item();
  UINT flags = it.type | it.state;
  if (it.sub) {
    auto sub = win32::HandleGet<Menu>(it.sub);
    UINT count = sub ? static_cast<UINT>(std::min<size_t>(sub->items.size(), 0xFF)) : 0;
    // For a sub-menu the low byte holds flags and the next byte the item count, capped at 255 to
    // fit. A grayed item with three entries below gives (3 << 8) | 0x10 | 0x01 = 0x311.
    return (count << 8) | ((flags | MF_POPUP) & 0xFF);
  }
  return flags;
}

BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) {
  std::lock_guard<std::recursive_mutex> g(Lock());
  auto m = GetMenuObject(hMenu);
  if (!m) return FALSE;
  // One past the last item stands for "none": with kNone it stays so, and the final loop then
  // clears the default everywhere in this menu.
  size_t target = m->items.size();
  if (uItem != kNone) {
    if (fByPos) {
      target = uItem;
    } else {
      // Looks at this menu's own items only, unlike the search by command elsewhere, which goes
      // into sub-menus.
      for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].id == uItem) {
          target = i;
          break;
        }
    }
    if (target >= m->items.size()) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
  }
  // Setting one and clearing the rest in a single pass leaves at most one default item.
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (i == target) m->items[i].state |= MFS_DEFAULT;
    else m->items[i].state &= ~static_cast<UINT>(MFS_DEFAULT);
  }
  return TRUE;
}
