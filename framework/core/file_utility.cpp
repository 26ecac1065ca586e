/*
 * Splits, joins and checks paths as plain text, and asks the Win32 calls about drives, folders and
 * files. The CZRFileUtility methods and the free functions use each other in both directions:
 * GetFileName rests on ExtractFileName, while ListFilesMatching borrows GetPath from the shared
 * instance. Searches walk the results of FindFirstFileA and close the handle before they return.
 * The recursive search carries one set of visited folders through its calls, so that it ends on
 * link loops. Failure shows as false, an empty text or an empty list, except in the few functions
 * that throw.
 */
#include "core/file_utility.h"

#include <shlobj.h>
#include <shlwapi.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <utility>

#include "core/disc_kinds.h"
#include "core/exception.h"
#include "win32/drives.h"
#include "win32/files.h"

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

int LastSep(const CString& s) {
  for (int i = s.GetLength() - 1; i >= 0; --i)
    if (IsSep(s[i])) return i;
  return -1;
}

bool EndsWithSep(const CString& s) { return !s.IsEmpty() && IsSep(s[s.GetLength() - 1]); }

void DropTrailingSep(CString& s) {
  if (EndsWithSep(s)) s.Truncate(s.GetLength() - 1);
}

// A pattern below a root ("VIDEO_TS\\VIDEO_TS.IFO") whose folder names are matched without
// regard to case, as discs are mounted with upper- or lower-case names; the file-name part is
// matched so by the search itself.
CString PatternBelow(LPCSTR root, LPCSTR relativePattern) {
  CString relative(relativePattern);
  int sep = LastSep(relative);
  // A pattern without a folder part needs no lookup on the disc.
  if (sep < 0) return CombinePath(root, relative);
  std::string found;
  CString folder = relative.Left(sep);
  if (win32::FindFileNoCase(root, folder.GetString(), &found)) return CombinePath(found.c_str(), relative.Mid(sep + 1));
  // With no such folder the given spelling is kept, and the caller's search decides what it finds.
  return CombinePath(root, relative);
}

// Folders are told apart by device and inode, not by path text, so two routes to one folder make
// one entry.
typedef std::set<std::pair<dev_t, ino_t>> VisitedFolders;

// Marks the folder as visited; false when it was visited already or cannot be examined.
bool Visit(VisitedFolders& visited, const CString& folder) {
  struct stat st;
  // An empty folder text stands for the current folder, as in CombinePath, but stat needs a name
  // for it.
  if (::stat(folder.IsEmpty() ? "." : folder.GetString(), &st) != 0) return false;
  return visited.insert({st.st_dev, st.st_ino}).second;
}

// The search yields just the entries that match the mask, so at the first level a sub-folder is
// entered only when its own name matches too.
void FindFilesIn(CStringArray& files, const CString& folder, bool recurse, LPCSTR mask, bool includeHidden,
                 VisitedFolders& visited) {
  CString pattern = CombinePath(folder, mask ? mask : "*.*");
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while loop, continue jumps to the condition, so FindNextFileA still moves on to the
    // next entry.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) && !includeHidden) continue;
    CString path = CombinePath(folder, data.cFileName);
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      files.Add(path);
    } else if (recurse && std::strcmp(data.cFileName, ".") != 0 && std::strcmp(data.cFileName, "..") != 0) {
      // Visit marks the folder before the descent; a link inside it that leads back is then
      // refused, and the recursion ends.
      if (Visit(visited, path)) FindFilesIn(files, path, true, "*.*", false, visited);
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

}  // namespace

// ---- CZRFileUtility ----

CZRFileUtility::CZRFileUtility() = default;
CZRFileUtility::~CZRFileUtility() = default;

bool CZRFileUtility::DirectoryExists(LPCSTR path) { return HasDirectoryAttribute(path); }

bool CZRFileUtility::MakePath(LPCSTR path) {
  if (!path || !*path) return false;
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
  // A result of MAX_PATH or more is the size the buffer would have needed; full then holds no
  // usable path.
  if (n == 0 || n >= MAX_PATH) return false;
  int r = SHCreateDirectoryExA(nullptr, full, nullptr);
  return r == ERROR_SUCCESS || r == ERROR_ALREADY_EXISTS;
}

CString CZRFileUtility::GetExtension(LPCSTR path) {
  // Cutting the file name off first keeps dots in folder names out: "a.b/c" has no extension.
  // "x.tar.gz" gives "gz", and ".profile" gives "profile".
  CString name = GetFileName(path);
  int dot = name.ReverseFind('.');
  if (dot < 0 || dot == name.GetLength() - 1) return CString();
  return name.Mid(dot + 1);
}

CString CZRFileUtility::GetFileName(LPCSTR path) { return ExtractFileName(path); }

// The separator stays on the result, "a/b.txt" giving "a/", so a name can be appended directly.
CString CZRFileUtility::GetPath(LPCSTR path) {
  CString s(path);
  int sep = LastSep(s);
  return sep < 0 ? CString() : s.Left(sep + 1);
}

CString CZRFileUtility::GetRoot(LPCSTR path) {
  CString s(path);
  // The drive form is tested before the leading separator: "C:\x" gives "C:\", "C:x" gives "C:",
  // and "\x" gives "/".
  if (s.GetLength() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
    return s.GetLength() >= 3 && IsSep(s[2]) ? s.Left(3) : s.Left(2);
  if (!s.IsEmpty() && IsSep(s[0])) return CString("/");
  return CString();
}

CString CZRFileUtility::GetCurrentDriveRoot() { return CString("/"); }

void CZRFileUtility::CreatePathOrThrow(LPCSTR folder) {
  // A folder that is already there needs no creation attempt.
  if (DirectoryExists(folder)) return;
  if (!MakePath(folder)) throw CZRException("Can't Create Path Name Specified.");
}

bool CZRFileUtility::HasExtension(LPCSTR path, LPCSTR ext) {
  // A null ext counts as empty and so matches a name without an extension.
  return GetExtension(path).CompareNoCase(ext ? ext : "") == 0;
}

CString CZRFileUtility::GetMyDocumentsPath() {
  char folder[MAX_PATH] = {};
  if (SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PERSONAL, FALSE)) return CString(folder);
  // Not the file system's root: the user's own folder even when it is missing.
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, folder)))
    return CString(folder);
  return GetCurrentDriveRoot();
}

CString CZRFileUtility::GetShortName(LPCSTR path) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path, &data);
  if (find == INVALID_HANDLE_VALUE) return CString();
  bool found = true;
  // A wildcard search can return "." and ".." first; the loop passes over them and over other
  // folders whose names start with a dot.
  while ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] == '.') {
    if (!FindNextFileA(find, &data)) {
      // When the search runs out, data still holds the last skipped entry, so the flag keeps it
      // from being taken for a match.
      found = false;
      break;
    }
  }
  FindClose(find);
  if (!found) return CString();
  return CombinePath(GetPath(path), data.cAlternateFileName[0] ? data.cAlternateFileName : data.cFileName);
}

// Takes the path apart from the inside out, then rebuilds it from the root. For "/usr/lib/x.so"
// the loop collects "lib" and "usr" and stops when the folder equals the root "/"; the second loop
// runs backwards to look up "/usr", then "/usr/lib", and the file name comes last.
CString CZRFileUtility::GetShortPath(LPCSTR path) {
  CString root = GetRoot(path);
  CString fileName = GetFileName(path);
  CString folder = GetPath(path);
  CStringArray elements;  // innermost first
  while (folder.CompareNoCase(root) != 0 && !folder.IsEmpty()) {
    CString before = folder;
    // Without this cut the folder would end in a separator, and ExtractFileName would give an
    // empty element.
    DropTrailingSep(folder);
    elements.Add(ExtractFileName(folder));
    folder = GetPath(folder);
    if (folder.GetLength() >= before.GetLength()) break;  // no progress: stop
  }
  CString current = root;
  for (INT_PTR i = elements.GetSize() - 1; i >= 0; --i) current = GetShortName(CombinePath(current, elements[i]));
  return GetShortName(CombinePath(current, fileName));
}

// The result is not null even for a drive that cannot be read; it then carries just the root, with
// the other fields at their defaults.
SmartPtr<CZRFileUtility::CDriveInfo> CZRFileUtility::GetDriveInfo(LPCSTR root) {
  SmartPtr<CDriveInfo> info(new CDriveInfo);
  info->m_strRoot = root;
  // No system dialog asks for a disk here, so there is no error mode to switch.
  DWORD sectors, bytes, freeClusters, clusters;
  // The call serves as a test that the drive can be read; the four numbers are not used.
  if (GetDiskFreeSpaceA(root, &sectors, &bytes, &freeClusters, &clusters)) {
    char volume[MAX_PATH] = {};
    if (GetVolumeInformationA(root, volume, MAX_PATH, nullptr, nullptr, nullptr, nullptr, 0))
      info->m_strVolumeName = volume;
    for (int kind = 0; kind < ZR_DISC_KIND_COUNT; ++kind) {
      CString pattern = GetDiscKindPatterns().GetString(kind);
      if (pattern.IsEmpty()) continue;
      CStringArray found;
      ListFilesMatching(found, PatternBelow(root, pattern));
      if (found.GetSize() == 0) continue;
      // When several kinds match, the last one sets the number and name, while m_files gathers the
      // files of all matching kinds.
      info->m_nDiscKind = kind;
      info->m_strDiscKindName = GetDiscKindNames().GetString(kind);
      info->m_files.Append(found);
    }
  }
  return info;
}

namespace {

// The pointer to member picks which of the three times is read, so the three public getters share
// one query. time keeps its value when the result is false.
bool ReadFileTime(LPCSTR path, FILETIME WIN32_FILE_ATTRIBUTE_DATA::*which, CTime& time) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  time = CTime(data.*which);
  return true;
}

}  // namespace

bool CZRFileUtility::GetFileCreationTime(LPCSTR path, CTime& time) {
  return ReadFileTime(path, &WIN32_FILE_ATTRIBUTE_DATA::ftCreationTime, time);
}

bool CZRFileUtility::GetFileLastWriteTime(LPCSTR path, CTime& time) {
  return ReadFileTime(path, &WIN32_FILE_ATTRIBUTE_DATA::ftLastWriteTime, time);
}

bool CZRFileUtility::GetFileLastAccessTime(LPCSTR path, CTime& time) {
  return ReadFileTime(path, &WIN32_FILE_ATTRIBUTE_DATA::ftLastAccessTime, time);
}

SmartPtr<CZRFileUtility> GetFileUtility() {
  // Kept for the life of the process.
  static CZRFileUtility* instance = [] {
    auto* utility = new CZRFileUtility;
    // This reference belongs to the static pointer, so the count does not reach zero when the
    // smart pointers handed out are gone.
    utility->AddRef();
    return utility;
  }();
  return SmartPtr<CZRFileUtility>(instance);
}

// ---- free functions ----

bool IsValidFileNameChar(char ch) { return ch != '\0' && std::strchr("\"*/:<>?\\|", ch) == nullptr; }

bool IsValidFileName(LPCSTR name) {
  if (!name || !*name) return false;
  for (const char* p = name; *p; ++p)
    if (!IsValidFileNameChar(*p)) return false;
  return true;
}

bool IsValidPathLength(LPCSTR path) { return path && *path && std::strlen(path) < MAX_PATH; }

// Replaces first and trims afterwards: " ..a/b. " becomes " ..a_b. " and then "a_b".
CString MakeSafeFileName(LPCSTR text, LPCSTR fallback) {
  CString name(text ? text : "");
  for (int i = 0; i < name.GetLength(); ++i) {
    const char ch = name[i];
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and every UTF-8
    // letter outside ASCII would turn into '_'.
    if (static_cast<unsigned char>(ch) < 0x20 || !IsValidFileNameChar(ch)) name.SetAt(i, '_');
  }
  name.Trim(" .");
  // The fallback is taken as it stands, without replacement or trimming, so the caller must pass a
  // valid name.
  if (name.IsEmpty()) name = fallback ? fallback : "";
  return name;
}

// Copies from the current position of source to that of destination, with neither rewound. The
// result does not report errors: it is true whenever the loop ends.
bool CopyFileData(CFile& destination, CFile& source) {
  BYTE buffer[4096];
  for (;;) {
    UINT n = source.Read(buffer, sizeof(buffer));
    if (n == 0) break;
    destination.Write(buffer, n);
  }
  return true;
}

void GetCdRomDrives(CStringArray& drives) {
  drives.RemoveAll();
  char buffer[MAX_PATH] = {};
  DWORD n = GetLogicalDriveStringsA(MAX_PATH, buffer);
  // A result of MAX_PATH or more means the list did not fit, and drives stays empty.
  if (n == 0 || n >= MAX_PATH) return;
  // The buffer holds zero-terminated roots one after another, closed by an empty string that ends
  // the loop.
  for (const char* p = buffer; *p; p += std::strlen(p) + 1)
    if (GetDriveTypeA(p) == DRIVE_CDROM) drives.Add(p);
}

bool HasDirectoryAttribute(LPCSTR path) {
  if (!path) return false;
  DWORD attributes = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it must be ruled out
  // first.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Folders count as well as files, and a pattern with wildcards is answered by its first match. A
// path of MAX_PATH characters or more gives false without a search.
bool FileExists(LPCSTR path) {
  if (!IsValidPathLength(path)) return false;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path, &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

bool GetFileSize64(LPCSTR path, ULONGLONG& size) {
  if (!FileExists(path)) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 0 give 4294967296.
  size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return true;
}

void ListFilesMatching(CStringArray& files, LPCSTR pattern) {
  files.RemoveAll();
  if (!pattern || !*pattern) return;
  // The search returns bare names, so the pattern's folder is put before each one, with '/' as its
  // separator.
  CString folder = GetFileUtility()->GetPath(pattern);
  folder.Replace('\\', '/');
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.Add(folder + data.cFileName);
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

// "a/b/" gives "a/", as the final separator is dropped first. A text without a separator comes
// back itself, where GetPath would give an empty one.
CString ExtractFolderPath(LPCSTR path) {
  CString s(path);
  DropTrailingSep(s);
  int sep = LastSep(s);
  return sep < 0 ? s : s.Left(sep + 1);
}

CString ExtractFileName(LPCSTR path) {
  CString s(path);
  int sep = LastSep(s);
  return sep < 0 ? s : s.Mid(sep + 1);
}

// Differs from ExtractFileName for a path that ends in a separator: "a/b/" gives "b" here and an
// empty text there.
CString ExtractLastPathElement(LPCSTR path) {
  CString s(path);
  DropTrailingSep(s);
  return ExtractFileName(s);
}

void SetTrailingSeparator(CString& path, bool add) {
  if (path.IsEmpty()) return;
  if (add) {
    if (!EndsWithSep(path)) path += '/';
  } else {
    DropTrailingSep(path);
  }
}

CString ReplaceFileExtension(LPCSTR path, LPCSTR extension) {
  CString s(path);
  int dot = s.ReverseFind('.');
  // The dot must lie after the last separator: "clip.mpg" with "avi" gives "clip.avi", but for
  // "a.b/c" the dot at 1 is before the separator at 3, and the extension is appended as
  // "a.b/c.avi". With neither present both are -1 and the test fails as it should.
  if (dot > LastSep(s) && dot != s.GetLength() - 1) return s.Left(dot + 1) + extension;
  // A text that already ends in a dot gets no second one: "clip." becomes "clip.avi".
  if (s.IsEmpty() || s[s.GetLength() - 1] != '.') s += '.';
  return s + extension;
}

bool IsDirectory(LPCSTR path) {
  if (!path || !*path) throw CZRInvalidArgumentException();
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(path, &data);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  // A root is no entry of a parent folder, so the search may miss it; its text is tested instead,
  // with the final separator that marks a root.
  CString root(path);
  if (!EndsWithSep(root)) root += '/';
  return PathIsRootA(root) != FALSE;
}

bool IsNtfsVolume(LPCSTR root) {
  CString r(root);
  // GetVolumeInformationA wants the root with a final separator.
  if (!EndsWithSep(r)) r += '/';
  char fileSystem[MAX_PATH] = {};
  if (!GetVolumeInformationA(r, nullptr, 0, nullptr, nullptr, nullptr, fileSystem, MAX_PATH)) return false;
  return CString(fileSystem).CompareNoCase("NTFS") == 0;
}

CString GetAppDataFolder() {
  char folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)))
    throw CZRException("");
  return CString(folder);
}

CString CombinePath(LPCSTR folder, LPCSTR name) {
  CString f(folder);
  // An empty folder leaves the name relative; adding a separator would turn "x" into "/x" at the
  // root.
  if (f.IsEmpty()) return CString(name);
  SetTrailingSeparator(f, true);
  return f + name;
}

int CountFilesWithExtension(LPCSTR folder, LPCSTR extension) {
  // The extension comes without its dot: "avi" makes "*.avi". Null or empty matches by "*.*".
  CString mask = extension && *extension ? CString("*.") + extension : CString("*.*");
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(CombinePath(folder, mask), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    ++count;
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return count;
}

void FindFiles(CStringArray& files, LPCSTR folder, bool recurse, LPCSTR mask, bool includeHidden) {
  VisitedFolders visited;
  // Marks the starting folder so that a link back to it is not followed. The result is ignored: a
  // folder that cannot be examined is still tried.
  Visit(visited, CString(folder));
  FindFilesIn(files, CString(folder), recurse, mask, includeHidden, visited);
}

// Keeps the order of paths, with each folder replaced by its files. files must be a different
// array from paths, because it is emptied first.
void ExpandFilesAndFolders(CStringArray& files, const CStringArray& paths, bool recurse, LPCSTR mask,
                           bool includeHidden) {
  files.RemoveAll();
  for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
    // The empty test comes first because IsDirectory throws for an empty path. Empty texts and
    // paths that are no folder go to files unchanged.
    if (!paths[i].IsEmpty() && IsDirectory(paths[i]))
      FindFiles(files, paths[i], recurse, mask, includeHidden);
    else
      files.Add(paths[i]);
  }
}

void ListFolderFiles(CStringArray& files, LPCSTR folder, bool recurse, LPCSTR mask, bool includeHidden) {
  files.RemoveAll();
  if (folder && *folder && IsDirectory(folder)) FindFiles(files, folder, recurse, mask, includeHidden);
}

bool ContainsVideoTs(LPCSTR folder) {
  if (!folder || !*folder || !IsDirectory(folder)) return false;
  CStringArray files;
  // PatternBelow lets the folder's name differ in case from the constant.
  ListFilesMatching(files, PatternBelow(folder, ZR_DVD_VIDEO_TS_IFO_PATH));
  return files.GetSize() > 0;
}

bool IsVideoTsFolder(LPCSTR folder) {
  if (!folder || !*folder || !IsDirectory(folder)) return false;
  // Here the folder itself must bear the name, in upper or lower case, whereas ContainsVideoTs
  // looks below it.
  if (ExtractLastPathElement(folder).CompareNoCase(ZR_DVD_VIDEO_TS_FOLDER) != 0) return false;
  CString path(folder);
  DropTrailingSep(path);
  return FileExists(CombinePath(path, ZR_DVD_VIDEO_TS_IFO));
}
