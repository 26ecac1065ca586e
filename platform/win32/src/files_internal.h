// Helpers shared by the files, paths, folders and registry sources.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "win32/text.h"
#include "win32/types.h"

namespace win32::internal {

// A null-terminated wide text as UTF-8 (null gives an empty text), and its length.
size_t WideLength(LPCWSTR s);
std::string Utf8FromWide(LPCWSTR s);

// The form of a name used to compare names without regard to case.
inline std::string FoldUtf8(std::string_view s) { return win32::ToUpper(s); }
inline bool EqualNoCase(std::string_view a, std::string_view b) { return a == b || FoldUtf8(a) == FoldUtf8(b); }

// Wildcards '*' and '?' matched without regard to case, with the old rules: "*.*" matches every
// name, "x.*" also matches "x", and a pattern ending in '.' matches only names without a dot.
bool HasWildcards(std::string_view s);
bool MatchesNoCase(std::string_view pattern, std::string_view name);

// Copies a text and its terminator into a buffer of `capacity` characters. Returns the length
// copied, or, when it does not fit, the capacity needed including the terminator (nothing is
// copied then).
template <class C>
DWORD CopyOut(const std::basic_string<C>& s, C* out, DWORD capacity) {
  if (!out || capacity < s.size() + 1) return static_cast<DWORD>(s.size() + 1);
  std::copy(s.begin(), s.end(), out);
  out[s.size()] = 0;
  return static_cast<DWORD>(s.size());
}

// A path in native form: '\' separators become '/'.
std::string NativePath(std::string_view path);

// Resolves "." and ".." and doubled '/' in the text of a '/' path; ".." above the root of an
// absolute path is dropped, kept at the start of a relative one. A final '/' is kept; an empty
// result is ".".
std::string LexicalNormalize(std::string_view path);

// Creates a folder and every missing folder above it. 0 on success (also when it exists as a
// folder), else the errno of the failing step (EEXIST when a file is in the way).
int MakeDirs(const std::string& path, unsigned mode);

// ---- files (files.cpp) ----

struct FileInfo {
  DWORD attributes = 0;
  uint64_t size = 0;
  FILETIME creation{0, 0}, lastAccess{0, 0}, lastWrite{0, 0};
};

// Whether the caller's class (owner, group, others) has write permission; root needs any.
bool IsWritableBy(const struct stat& st);
DWORD AttributesOf(std::string_view name, const struct stat& st);
FILETIME FileTimeFromTimespec(const struct timespec& ts);
struct timespec TimespecFromFileTime(const FILETIME& ft);
// Attributes, size and times; the creation time from statx(dirFd, statxPath, statxFlags).
FileInfo InfoOf(std::string_view name, const struct stat& st, int dirFd, const char* statxPath, int statxFlags);
// Of a path (a dangling link counts as an entry). False with *error an errno when missing.
bool InfoOfPath(const std::string& path, FileInfo* info, int* error);
// The Win32 error for an errno met on a path: ENOENT is ERROR_PATH_NOT_FOUND when the folder
// that should hold the path is missing.
DWORD PathError(int error, const std::string& path);
// SetLastError(error) and FALSE.
BOOL Fail(DWORD error);

// Admits a handle with the accesses want[read, write, delete] and the share mode, taking its
// share locks on lockFd; false (nothing kept) on a sharing conflict.
bool ShareAdmit(int lockFd, const bool want[3], DWORD share);
// Runs action (which deletes or renames the path) unless an open handle refuses to share
// deletion; then ERROR_SHARING_VIOLATION.
DWORD WithDeleteAccess(const std::string& path, const std::function<DWORD()>& action);
// Opens a file for CopyFile: the source for reading (shared for reading and deleting), or the
// destination for writing (shared with nobody, created or emptied). The result keeps the
// descriptor *fd open; null with *error on failure.
std::shared_ptr<void> OpenForCopy(const std::string& path, bool write, bool failIfExists, int* fd, DWORD* error);

// Writes all of `bytes` to fd, retrying interrupted writes; false on a failed or short write.
bool WriteAll(int fd, const std::string& bytes);
// The process's current folder as a native path; empty when it cannot be read.
std::string CurrentFolder();

}  // namespace win32::internal
