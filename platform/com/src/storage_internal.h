// The compound file layer under IStorage: the element tree kept in memory, element names, reading
// and writing whole compound files through libgsf, and the sharing locks.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "zr_storage.h"

namespace zrstg {

// A stream holds at most this many bytes (the limit of the format's 512-byte sector files).
constexpr uint64_t kMaxStreamSize = 0x80000000ull;
constexpr size_t kMaxNameLength = 31;

// One storage or stream. Stream bytes are shared between copies of a tree and copied before
// they change (copy on write), so snapshots for transactions are cheap.
struct Element {
  Element() = default;
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;
  ~Element();  // tears deep trees down without deep recursion

  std::u16string name;
  bool isStorage = false;
  CLSID clsid = GUID_NULL;
  DWORD stateBits = 0;
  FILETIME ctime{}, mtime{}, atime{};
  std::shared_ptr<std::vector<BYTE>> data;        // streams: never null
  std::vector<std::shared_ptr<Element>> children;  // storages

  uint64_t Size() const { return data ? data->size() : 0; }
  // The stream's bytes, made private to this element before a change.
  std::vector<BYTE>& MutableData();
};
using ElementPtr = std::shared_ptr<Element>;

ElementPtr NewStorage(std::u16string name);
ElementPtr NewStream(std::u16string name);
// A copy of the tree (new elements, shared stream bytes).
ElementPtr CloneTree(const Element& e);
// Replaces dst's contents (not its name) with a copy of src's.
void AssignTree(Element& dst, const Element& src);
size_t CountElements(const Element& root);

// Names compare as the format does: without regard to case (simple upper-casing of each UTF-16
// unit). Order: shorter names first, then unit by unit.
bool SameName(std::u16string_view a, std::u16string_view b);
int CompareNames(std::u16string_view a, std::u16string_view b);
// STG_E_INVALIDNAME for a missing, empty, too long or malformed name or one with '\\', '/',
// ':' or '!'.
HRESULT CheckName(const OLECHAR* name, std::u16string* out);
// The child of a storage with the name, or null.
ElementPtr FindChild(const Element& storage, std::u16string_view name, size_t* index = nullptr);

// What identifies the file's contents on disk, to tell whether another writer replaced it.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  bool valid = false;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

HRESULT HResultFromErrno(int err, HRESULT fallback);

// The compound file's bytes read into a tree. STG_E_FILEALREADYEXISTS for bytes that are not a
// compound file, STG_E_DOCFILECORRUPT for a damaged one.
HRESULT DecodeCompoundFile(const uint8_t* bytes, size_t size, ElementPtr* root);
HRESULT EncodeCompoundFile(const Element& root, std::vector<uint8_t>* out);

// Reads a whole file (errors as STG_E_ codes).
HRESULT ReadWholeFile(const std::string& path, std::vector<uint8_t>* out);
// Replaces the file at path with a compound file of the tree: writes a temporary file in the
// same folder, flushes it to disk (unless sync is false), renames it over path and flushes the
// folder. The stamp of the new file goes to *stamp when given.
HRESULT SaveCompoundFile(const std::string& path, const Element& root, bool sync, FileStamp* stamp);
// Forces a file written without sync, and its folder's entry, to the disk.
HRESULT SyncFile(const std::string& path);
// Removes temporary copies that a writer killed while writing left beside the file. Only for
// an open that keeps every other writer out.
void RemoveStaleCopies(const std::string& path);
// An existing file's full path with links resolved, or, for a file that does not exist, its
// folder's resolved path and its name. STG_E_PATHNOTFOUND when the folder does not exist.
HRESULT ResolvePath(const std::string& path, std::string* out, bool* exists);

// Sharing between opens of one compound file, in this process and others: advisory locks on a
// lock file beside it. Each open announces its access and what it denies; an open that would
// conflict with another's fails.
class ShareLock {
 public:
  ShareLock() = default;
  ~ShareLock() { Release(); }
  ShareLock(const ShareLock&) = delete;
  ShareLock& operator=(const ShareLock&) = delete;
  // STG_E_SHAREVIOLATION on a conflict; STG_E_ACCESSDENIED when no lock file can be made for an
  // open with write access (a read-only open in a read-only folder goes without locks).
  HRESULT Acquire(const std::string& path, DWORD mode);
  void Release();

 private:
  int fd_ = -1;
  std::string lockPath_;
};

// True for the zero (unset) file time.
inline bool IsZero(const FILETIME& ft) { return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0; }

}  // namespace zrstg
