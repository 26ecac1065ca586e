/*
 * Implements the Win32 atom functions on two tables held in this process, one behind the Global
 * functions and one behind the plain ones. An exported function picks its table and passes it to a
 * helper, which first handles integer atoms given as small pointer values and turns narrow text
 * into UTF-16, so a table sees UTF-16 names alone. A table keeps two maps in step under one mutex:
 * atom value to entry, and case-folded name to atom value. Failed adds, finds and name reads give
 * zero and set the last error, while a failed delete gives the atom back.
 */
#include "win32/atoms.h"

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "shellplat_utf.h"
#include "win32/errors.h"

namespace {

using win32::shellplat::EqualNoCase;
using win32::shellplat::FoldUpper;
using win32::shellplat::Utf16ToUtf8;
using win32::shellplat::Utf8ToUtf16;

// Counted in UTF-16 units, because narrow names are converted before the length is checked.
constexpr size_t kMaxName = 255;
// String atoms take the 16384 values from here to kLastString. Integer atoms lie below MAXINTATOM,
// so the value alone tells Name and Delete which kind they have.
constexpr unsigned kFirstString = 0xC000;
constexpr unsigned kLastString = 0xFFFF;

struct Entry {
  // Keeps the spelling of the first Add. A later Add that differs in case finds the same entry and
  // just raises refs.
  std::u16string name;
  // Adds not yet matched by a Delete; the entry is removed when this reaches zero.
  int refs = 0;
};

class AtomTable {
 public:
  ATOM Add(std::u16string_view name) {
    ATOM integer = 0;
    int kind = Classify(name, &integer);
    if (kind < 0) return 0;
    if (kind == 1) return integer;
    std::lock_guard<std::mutex> g(lock_);
    auto found = byName_.find(Key(name));
    if (found != byName_.end()) {
      ++entries_[found->second].refs;
      return found->second;
    }
    // The lowest free value after the last one given, so that a value is not reused at once.
    for (unsigned step = 0; step <= kLastString - kFirstString; ++step) {
      // The offset wraps inside the string range. With next_ at 0xFFFF, step 0 tries 0xFFFF and
      // step 1 gives (0x3FFF + 1) % 0x4000 = 0, which is 0xC000.
      unsigned v = kFirstString + (next_ - kFirstString + step) % (kLastString - kFirstString + 1);
      if (!entries_.count(static_cast<ATOM>(v))) {
        ATOM atom = static_cast<ATOM>(v);
        entries_[atom] = Entry{std::u16string(name), 1};
        byName_[Key(name)] = atom;
        next_ = v == kLastString ? kFirstString : v + 1;
        return atom;
      }
    }
    // Reached when all 16384 string values are in use.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }

  // Looks a name up without touching its reference count, so a found atom needs no matching
  // Delete.
  ATOM Find(std::u16string_view name) {
    ATOM integer = 0;
    int kind = Classify(name, &integer);
    if (kind < 0) return 0;
    if (kind == 1) return integer;
    std::lock_guard<std::mutex> g(lock_);
    auto found = byName_.find(Key(name));
    if (found == byName_.end()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return 0;
    }
    return found->second;
  }

  bool Name(ATOM atom, std::u16string* out) {
    if (atom == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    // Integer atoms have no entry, so the name is made from the value: 10 gives "#10", whether or
    // not it was ever added.
    if (atom < MAXINTATOM) {
      *out = Utf8ToUtf16("#" + std::to_string(atom));
      return true;
    }
    std::lock_guard<std::mutex> g(lock_);
    auto it = entries_.find(atom);
    if (it == entries_.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    *out = it->second.name;
    return true;
  }

  ATOM Delete(ATOM atom) {
    if (atom == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return atom;
    }
    // Integer atoms are not counted, so deleting one succeeds without looking at the table.
    if (atom < MAXINTATOM) return 0;
    std::lock_guard<std::mutex> g(lock_);
    auto it = entries_.find(atom);
    if (it == entries_.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return atom;
    }
    if (--it->second.refs == 0) {
      // The name index goes first, because its key is made from the entry that the next line
      // destroys.
      byName_.erase(Key(it->second.name));
      entries_.erase(it);
    }
    return 0;
  }

  int RefCount(ATOM atom) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = entries_.find(atom);
    return it == entries_.end() ? 0 : it->second.refs;
  }

 private:
  // Both the lookups and the removal must use this folding, or the two maps would drift apart.
  static std::u16string Key(std::u16string_view name) {
    std::u16string k(name);
    for (auto& c : k) c = FoldUpper(c);
    return k;
  }

  // -1: invalid (last error set); 1: integer atom ("#n"); 0: string atom.
  static int Classify(std::u16string_view name, ATOM* integer) {
    if (name.empty() || name.size() > kMaxName) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return -1;
    }
    // A lone "#" is an ordinary string name.
    if (name[0] == u'#' && name.size() > 1) {
      bool digits = true;
      // Digits stop being added once the value reaches 0x10000, so a long run of them cannot
      // overflow and still ends up out of range.
      unsigned long value = 0;
      for (size_t i = 1; i < name.size() && digits; ++i) {
        if (name[i] < u'0' || name[i] > u'9') digits = false;
        else if (value < 0x10000) value = value * 10 + (name[i] - u'0');
      }
      // "#12a" has a character that is no digit and falls through to a string atom, while "#0" has
      // the integer form with a bad value and is refused.
      if (digits) {
        if (value == 0 || value >= MAXINTATOM) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return -1;
        }
        *integer = static_cast<ATOM>(value);
        return 1;
      }
    }
    return 0;
  }

  std::mutex lock_;
  std::map<ATOM, Entry> entries_;
  std::unordered_map<std::u16string, ATOM> byName_;
  // Where the next search starts; stays between kFirstString and kLastString, which the offset
  // arithmetic in Add relies on.
  unsigned next_ = kFirstString;
};

AtomTable& GlobalTable() {
  static AtomTable* t = new AtomTable;  // never destroyed: atoms may be deleted at exit
  return *t;
}

AtomTable& LocalTable() {
  static AtomTable* t = new AtomTable;
  return *t;
}

// MAKEINTATOM(n) is a pointer whose value is n.
bool IsIntegerPointer(const void* p, ATOM* atom) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  // A null pointer has the value 0 and counts as an integer here. IntegerAtom then refuses it, so
  // null never reaches the text conversion.
  if ((v >> 16) != 0) return false;
  *atom = static_cast<ATOM>(v);
  return true;
}

ATOM IntegerAtom(ATOM value) {
  if (value == 0 || value >= MAXINTATOM) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return value;
}

ATOM AddA(AtomTable& t, LPCSTR s) {
  ATOM a;
  if (IsIntegerPointer(s, &a)) return IntegerAtom(a);
  return t.Add(Utf8ToUtf16(s));
}
ATOM AddW(AtomTable& t, LPCWSTR s) {
  ATOM a;
  if (IsIntegerPointer(s, &a)) return IntegerAtom(a);
  return t.Add(s);
}
ATOM FindA(AtomTable& t, LPCSTR s) {
  ATOM a;
  if (IsIntegerPointer(s, &a)) return IntegerAtom(a);
  return t.Find(Utf8ToUtf16(s));
}
ATOM FindW(AtomTable& t, LPCWSTR s) {
  ATOM a;
  if (IsIntegerPointer(s, &a)) return IntegerAtom(a);
  return t.Find(s);
}

UINT NameA(AtomTable& t, ATOM atom, LPSTR buffer, int size) {
  std::u16string name;
  if (!t.Name(atom, &name)) return 0;
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The size is known to be positive here; a negative one would turn into a huge size_t in the
  // cast.
  return static_cast<UINT>(win32::shellplat::CopyTruncated(Utf16ToUtf8(name), buffer, static_cast<size_t>(size)));
}
UINT NameW(AtomTable& t, ATOM atom, LPWSTR buffer, int size) {
  std::u16string name;
  if (!t.Name(atom, &name)) return 0;
  if (!buffer || size <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return static_cast<UINT>(win32::shellplat::CopyTruncated(std::u16string_view(name), buffer, static_cast<size_t>(size)));
}

}  // namespace

ATOM GlobalAddAtomA(LPCSTR s) { return AddA(GlobalTable(), s); }
ATOM GlobalAddAtomW(LPCWSTR s) { return AddW(GlobalTable(), s); }
ATOM GlobalFindAtomA(LPCSTR s) { return FindA(GlobalTable(), s); }
ATOM GlobalFindAtomW(LPCWSTR s) { return FindW(GlobalTable(), s); }
UINT GlobalGetAtomNameA(ATOM a, LPSTR b, int n) { return NameA(GlobalTable(), a, b, n); }
UINT GlobalGetAtomNameW(ATOM a, LPWSTR b, int n) { return NameW(GlobalTable(), a, b, n); }
ATOM GlobalDeleteAtom(ATOM a) { return GlobalTable().Delete(a); }

ATOM AddAtomA(LPCSTR s) { return AddA(LocalTable(), s); }
ATOM AddAtomW(LPCWSTR s) { return AddW(LocalTable(), s); }
ATOM FindAtomA(LPCSTR s) { return FindA(LocalTable(), s); }
ATOM FindAtomW(LPCWSTR s) { return FindW(LocalTable(), s); }
UINT GetAtomNameA(ATOM a, LPSTR b, int n) { return NameA(LocalTable(), a, b, n); }
UINT GetAtomNameW(ATOM a, LPWSTR b, int n) { return NameW(LocalTable(), a, b, n); }
ATOM DeleteAtom(ATOM a) { return LocalTable().Delete(a); }

int win32::GlobalAtomRefCount(ATOM atom) { return GlobalTable().RefCount(atom); }
