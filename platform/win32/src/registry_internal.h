// The registry's in-memory hive and its text form.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win32/types.h"

namespace win32::reg {

// A value as Windows keeps it: string types hold UTF-16LE code units.
struct Value {
  std::string name;  // UTF-8, "" for the default value
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Paths deeper than this below a hive's root are refused, as the real registry does.
constexpr size_t kMaxKeyDepth = 512;

// A key with its sub-keys and values. Lookups by name are logarithmic in the number of entries;
// nothing here recurses once per level of the tree below.
class Key {
 public:
  using Children = std::map<std::string, std::unique_ptr<Key>>;  // by upper-cased name

  Key() = default;
  ~Key();
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  std::string name;  // as created

  const Children& children() const { return children_; }
  Key* Child(const std::string& folded) const;
  // The child of that name, created when missing (`created` tells).
  Key* ChildOrCreate(const std::string& name, bool* created);
  // The sub-key at a place of the name order; null past the end.
  Key* ChildAt(size_t index) const;
  bool RemoveChild(const std::string& folded);

  // Values in creation order; a name is there once at most (without regard to case).
  const std::vector<Value>& values() const { return values_; }
  // The caller may change what it finds, its name only to one equal without regard to case.
  Value* FindValue(std::string_view name);
  // Appends a value whose name is not there yet.
  Value& AddValue(Value v);
  bool RemoveValue(std::string_view name);

  // Removes every value and sub-key.
  void Clear();

 private:
  Children children_;
  mutable std::vector<Key*> order_;  // children_ by place, made again after changes
  mutable bool orderStale_ = false;
  std::vector<Value> values_;
  std::map<std::string, size_t, std::less<>> valueIndex_;  // upper-cased name -> place in values_
};

// The text form of a hive:
//
//   QEVALINE REGISTRY 1
//   # HKEY_CURRENT_USER
//
//   [Software\Qeva Solutions, Inc.]
//   "Version" = sz "4.0"
//   @ = dword 0x00000001
//
// One "[path]" line per key (every key, parents first; "[]" is the hive's root and appears only
// when it has values), its values on the lines after it. In key paths '\' separates names, and
// '%', control characters and DEL are written %XX. Value names ("@" is the default value) and
// texts are double-quoted, UTF-8, with the escapes \\ \" \n \r \t \0 \xHH (other control
// characters) and \uHHHH (an unpaired surrogate). Data by type:
//   sz "text", expand_sz "text"   the text and one terminating zero
//   multi_sz "a" "b"               each text and its zero, then the final zero ("multi_sz" alone
//                                  is the single zero of an empty list)
//   dword 0x0000002a, dword_be 0x0000002a, qword 0x000000000000002a
//   binary 01 02 ff, none 01 02, type(8) 01 02   bytes in hex
// Data that does not fit its type's form (a text without terminator, a dword of 3 bytes) is
// written "<type> hex: 01 02 ...". Lines starting with '#' and empty lines are ignored.
std::string FormatHive(const Key& root, const char* hiveName);

// Reads the text form into `root` (which should be empty). Lines that cannot be read (also a
// key path deeper than kMaxKeyDepth, with the values after it) are skipped; returns false when
// there were any.
bool ParseHive(std::string_view text, Key& root);

}  // namespace win32::reg
