// Folder listing with wildcards, and finding names without regard to case.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "files_internal.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"

using namespace win32::internal;

namespace win32::internal {

namespace {

// '*' and '?' over upper-cased UTF-16 units.
bool Glob(std::u16string_view p, std::u16string_view s) {
  // Matches greedily and backs up only to the latest '*', so no recursion is needed. starP is the
  // position of that star, and starS is where the text after it is currently tried.
  size_t pi = 0, si = 0, starP = std::u16string_view::npos, starS = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == u'?' || p[pi] == s[si])) {
      ++pi, ++si;
    } else if (pi < p.size() && p[pi] == u'*') {
      starP = pi++;
      starS = si;
    } else if (starP != std::u16string_view::npos) {
      // On a mismatch the star swallows one more unit and matching resumes behind it. For "A*C"
      // against "ABCC", C fails on B, matches the first C with text left over, then backs up and
      // matches the last C.
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  // Text is used up here, so only trailing stars may remain in the pattern.
  return pi == p.size();
}

}  // namespace

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool MatchesNoCase(std::string_view pattern, std::string_view name) {
  std::u16string p = win32::ToUpper(win32::Utf8ToUtf16(pattern));
  std::u16string n = win32::ToUpper(win32::Utf8ToUtf16(name));
  // Answered before Glob, which would demand a real dot in the name.
  if (p == u"*.*") return true;
  if (Glob(p, n)) return true;
  // "name.*" also matches "name"; "name." matches only names without an extension.
  if (p.size() >= 2 && p.compare(p.size() - 2, 2, u".*") == 0 && Glob(std::u16string_view(p).substr(0, p.size() - 2), n))
    return true;
  // A pattern made only of dots is left to the plain match above. "FOO*." accepts "FOOBAR" by
  // matching "FOO*", while "FOO.TXT" is turned down because it has a dot.
  if (p.size() >= 2 && p.back() == u'.' && p.find_first_not_of(u'.') != std::u16string::npos &&
      n.find(u'.') == std::u16string::npos)
    return Glob(std::u16string_view(p).substr(0, p.size() - 1), n);
  return false;
}

}  // namespace win32::internal

namespace {

struct FindEntry {
  std::string name;
  FileInfo info;
};

// The state of one search: the complete result list, taken when the search starts, and the index
// of the entry to hand out next. Later changes to the folder do not show up in it.
struct FindObject : win32::HandleObject {
  std::vector<FindEntry> entries;
  size_t next = 0;
};

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Lists the entries of the pattern's folder that match its last name.
DWORD List(const std::string& pattern, std::vector<FindEntry>* out) {
  if (pattern.empty()) return ERROR_PATH_NOT_FOUND;
  if (pattern.back() == '/') return ERROR_FILE_NOT_FOUND;
  size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : pattern.substr(0, slash));
  std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::string prefix = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
  bool wild = HasWildcards(mask);
  bool root = dir == "/";

  auto add = [&](const std::string& name) {
    // The root listing leaves out "." and "..", while other folders report them when the mask
    // matches.
    if (root && (name == "." || name == "..")) return;
    FindEntry e;
    e.name = name;
    int err;
    // An entry whose details cannot be read, for instance because it was deleted since readdir, is
    // left out.
    if (InfoOfPath(Join(dir, name), &e.info, &err)) out->push_back(std::move(e));
  };
  struct stat st;
  // A name without wildcards that exists as spelled is answered without reading the folder.
  // Otherwise the scan below looks for it without regard to case, and may find several spellings.
  if (!wild && lstat((prefix + mask).c_str(), &st) == 0) {
    add(mask);
    return ERROR_SUCCESS;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) {
    int e = errno;
    // A folder that is missing, or is really a file, is a path error; a folder with no matching
    // entry is a file error.
    return e == ENOENT || e == ENOTDIR ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(e);
  }
  while (dirent* de = readdir(d)) {
    std::string name = de->d_name;
    if (wild ? MatchesNoCase(mask, name) : EqualNoCase(mask, name)) add(name);
  }
  closedir(d);
  if (out->empty()) return ERROR_FILE_NOT_FOUND;
  // readdir promises no order, so entries are sorted by folded name. Names that differ only in
  // case are then ordered by their bytes, which keeps the result repeatable.
  std::sort(out->begin(), out->end(), [](const FindEntry& a, const FindEntry& b) {
    std::string fa = FoldUtf8(a.name), fb = FoldUtf8(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return ERROR_SUCCESS;
}

template <class Data>
void Fill(const FindEntry& e, Data* d) {
  d->dwFileAttributes = e.info.attributes;
  d->ftCreationTime = e.info.creation;
  d->ftLastAccessTime = e.info.lastAccess;
  d->ftLastWriteTime = e.info.lastWrite;
  // The 64-bit size is split into halves: 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
  d->nFileSizeHigh = static_cast<DWORD>(e.info.size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(e.info.size);
  d->dwReserved0 = d->dwReserved1 = 0;
  d->cAlternateFileName[0] = 0;
  // The character size picks the encoding: UTF-8 bytes for the narrow structure, UTF-16 units for
  // the wide one. Both are cut at MAX_PATH - 1 to leave space for the terminator.
  if constexpr (sizeof(d->cFileName[0]) == 1) {
    size_t n = std::min(e.name.size(), static_cast<size_t>(MAX_PATH - 1));
    std::copy(e.name.begin(), e.name.begin() + n, d->cFileName);
    d->cFileName[n] = 0;
  } else {
    std::u16string w = win32::Utf8ToUtf16(e.name);
    size_t n = std::min(w.size(), static_cast<size_t>(MAX_PATH - 1));
    std::copy(w.begin(), w.begin() + n, d->cFileName);
    d->cFileName[n] = 0;
  }
}

template <class Data>
HANDLE FindFirst(const char* name, Data* data) {
  if (!name || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto f = std::make_shared<FindObject>();
  DWORD rc = List(NativePath(name), &f->entries);
  if (rc) {
    SetLastError(rc);
    return INVALID_HANDLE_VALUE;
  }
  Fill(f->entries[0], data);
  // Entry 0 has just been delivered, so FindNext continues at 1.
  f->next = 1;
  return win32::HandleNew(f);
}

template <class Data>
BOOL FindNext(HANDLE h, Data* data) {
  auto f = win32::HandleGet<FindObject>(h);
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  if (!data) return Fail(ERROR_INVALID_PARAMETER);
  // This error is the normal end of a listing, by which callers tell it from a real failure.
  if (f->next >= f->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  Fill(f->entries[f->next++], data);
  return TRUE;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA data) { return FindFirst(lpFileName, data); }

HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW data) {
  return FindFirst(lpFileName ? Utf8FromWide(lpFileName).c_str() : nullptr, data);
}

BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) { return FindNext(h, data); }
BOOL FindNextFileW(HANDLE h, LPWIN32_FIND_DATAW data) { return FindNext(h, data); }

BOOL FindClose(HANDLE h) {
  // Asking for a FindObject first keeps other kinds of handle from being removed here.
  if (!win32::HandleGet<FindObject>(h)) return Fail(ERROR_INVALID_HANDLE);
  win32::HandleRemove(win32::HandleValue(h));
  return TRUE;
}

namespace win32 {

// Resolves relative one component at a time below folder, putting the real spelling into cur. With
// "data/map.txt" on disk, "Data\Map.txt" ends as "data/map.txt" under the folder. A choice made
// for one component is not revisited if a later one fails.
bool FindFileNoCase(const std::string& folder, const std::string& relative, std::string* found) {
  std::string cur = folder.empty() ? std::string(".") : NativePath(folder);
  std::string rel = NativePath(relative);
  size_t i = 0;
  while (i <= rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string::npos) j = rel.size();
    std::string part = rel.substr(i, j - i);
    i = j + 1;
    // Empty parts are skipped, so doubled, leading and trailing separators have no effect.
    if (part.empty() || part == ".") continue;
    std::string exact = Join(cur, part);
    struct stat st;
    // An exact spelling wins over other cases, and saves reading the folder.
    if (part == ".." || lstat(exact.c_str(), &st) == 0) {
      cur = exact;
      continue;
    }
    DIR* d = opendir(cur.c_str());
    if (!d) return false;
    std::string best;
    while (dirent* de = readdir(d)) {
      std::string name = de->d_name;
      // Of several spellings the smallest by bytes is taken, so the result does not depend on
      // readdir order.
      if (EqualNoCase(part, name) && (best.empty() || name < best)) best = name;
    }
    closedir(d);
    if (best.empty()) return false;
    cur = Join(cur, best);
  }
  struct stat st;
  // Checks the finished path, which matters when no component was looked up, as with an empty
  // relative. On failure *found is left untouched.
  if (lstat(cur.c_str(), &st) != 0) return false;
  if (found) *found = cur;
  return true;
}

}  // namespace win32
