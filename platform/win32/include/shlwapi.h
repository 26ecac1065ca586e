// The shell's light-weight helpers: path texts and registry trees.
//
// Paths are native POSIX paths. Both '/' and '\' separate names in the texts these functions
// read (so "VIDEO_TS\VIDEO_TS.IFO" splits as on Windows); the separator they add is '/', and
// PathCombine, PathAppend and PathCanonicalize give every separator as '/'. A root is "/", a
// drive form "X:\" or "X:/", and for PathIsRoot also the root of a drive (GetLogicalDriveStrings:
// a mount point, or the device of an optical drive without a medium), with or without final '/'.
// Names compare as the file system does: exactly (PathCommonPrefix, PathRelativePathTo), except
// in PathMatchSpec, which ignores case. Buffers are MAX_PATH characters where Windows says so.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/registry.h"

// Deletes a sub-key with everything below it.
LSTATUS SHDeleteKeyA(HKEY hKey, LPCSTR pszSubKey);
LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey);
inline LSTATUS SHDeleteKey(HKEY hKey, LPCSTR pszSubKey) { return SHDeleteKeyA(hKey, pszSubKey); }

// ---- parts of a path ----
// The last name (a final separator belongs to it: "a/dir/" gives "dir/").
LPSTR PathFindFileNameA(LPCSTR pszPath);
LPWSTR PathFindFileNameW(LPCWSTR pszPath);
// The last '.' of the last name and what follows, or the end of the text; a space after the dot
// means there is no extension.
LPSTR PathFindExtensionA(LPCSTR pszPath);
LPWSTR PathFindExtensionW(LPCWSTR pszPath);
// The arguments after the first space outside quotes, or the end of the text.
LPSTR PathGetArgsA(LPCSTR pszPath);
LPWSTR PathGetArgsW(LPCWSTR pszPath);
// Length of the leading whole names the two paths share; the prefix goes to pszPath (MAX_PATH).
int PathCommonPrefixA(LPCSTR pszFile1, LPCSTR pszFile2, LPSTR achPath);
int PathCommonPrefixW(LPCWSTR pszFile1, LPCWSTR pszFile2, LPWSTR achPath);

// ---- changing a path in place ----
BOOL PathRemoveFileSpecA(LPSTR pszPath);
BOOL PathRemoveFileSpecW(LPWSTR pszPath);
void PathRemoveExtensionA(LPSTR pszPath);
void PathRemoveExtensionW(LPWSTR pszPath);
BOOL PathRenameExtensionA(LPSTR pszPath, LPCSTR pszExt);
BOOL PathRenameExtensionW(LPWSTR pszPath, LPCWSTR pszExt);
// Adds the extension (".exe" for null) when the name has none.
BOOL PathAddExtensionA(LPSTR pszPath, LPCSTR pszExt);
BOOL PathAddExtensionW(LPWSTR pszPath, LPCWSTR pszExt);
// Adds '/' unless the text ends in a separator; answers the end of the text, null when too long.
LPSTR PathAddBackslashA(LPSTR pszPath);
LPWSTR PathAddBackslashW(LPWSTR pszPath);
// Removes one final separator unless it is the root's; answers the new end or last character.
LPSTR PathRemoveBackslashA(LPSTR pszPath);
LPWSTR PathRemoveBackslashW(LPWSTR pszPath);
void PathStripPathA(LPSTR pszPath);
void PathStripPathW(LPWSTR pszPath);
BOOL PathStripToRootA(LPSTR pszPath);
BOOL PathStripToRootW(LPWSTR pszPath);
BOOL PathQuoteSpacesA(LPSTR lpsz);
BOOL PathQuoteSpacesW(LPWSTR lpsz);
BOOL PathUnquoteSpacesA(LPSTR lpsz);
BOOL PathUnquoteSpacesW(LPWSTR lpsz);
void PathRemoveArgsA(LPSTR pszPath);
void PathRemoveArgsW(LPWSTR pszPath);
// Changes nothing here (names keep their case).
BOOL PathMakePrettyA(LPSTR pszPath);
BOOL PathMakePrettyW(LPWSTR pszPath);

// ---- joining and resolving ----
BOOL PathAppendA(LPSTR pszPath, LPCSTR pszMore);
BOOL PathAppendW(LPWSTR pszPath, LPCWSTR pszMore);
LPSTR PathCombineA(LPSTR pszDest, LPCSTR pszDir, LPCSTR pszFile);
LPWSTR PathCombineW(LPWSTR pszDest, LPCWSTR pszDir, LPCWSTR pszFile);
BOOL PathCanonicalizeA(LPSTR pszBuf, LPCSTR pszPath);
BOOL PathCanonicalizeW(LPWSTR pszBuf, LPCWSTR pszPath);
// "./x" or "../../x" from pszFrom (a folder when dwAttrFrom has FILE_ATTRIBUTE_DIRECTORY, else a
// file whose folder counts) to pszTo; FALSE when they share no root.
BOOL PathRelativePathToA(LPSTR pszPath, LPCSTR pszFrom, DWORD dwAttrFrom, LPCSTR pszTo, DWORD dwAttrTo);
BOOL PathRelativePathToW(LPWSTR pszPath, LPCWSTR pszFrom, DWORD dwAttrFrom, LPCWSTR pszTo, DWORD dwAttrTo);
// Shortens to cchMax characters (with the terminator) by putting "..." in place of the middle,
// keeping the last name where it fits.
BOOL PathCompactPathExA(LPSTR pszOut, LPCSTR pszSrc, UINT cchMax, DWORD dwFlags);
BOOL PathCompactPathExW(LPWSTR pszOut, LPCWSTR pszSrc, UINT cchMax, DWORD dwFlags);

// ---- questions ----
BOOL PathFileExistsA(LPCSTR pszPath);
BOOL PathFileExistsW(LPCWSTR pszPath);
// FILE_ATTRIBUTE_DIRECTORY for a folder, else FALSE.
BOOL PathIsDirectoryA(LPCSTR pszPath);
BOOL PathIsDirectoryW(LPCWSTR pszPath);
BOOL PathIsRelativeA(LPCSTR pszPath);
BOOL PathIsRelativeW(LPCWSTR pszPath);
BOOL PathIsRootA(LPCSTR pszPath);
BOOL PathIsRootW(LPCWSTR pszPath);
BOOL PathIsSameRootA(LPCSTR pszPath1, LPCSTR pszPath2);
BOOL PathIsSameRootW(LPCWSTR pszPath1, LPCWSTR pszPath2);
// No UNC names here: always FALSE.
BOOL PathIsUNCA(LPCSTR pszPath);
BOOL PathIsUNCW(LPCWSTR pszPath);
// Matches against each of the ';'-separated specs ("*.avi;*.mp4") without regard to case.
BOOL PathMatchSpecA(LPCSTR pszFile, LPCSTR pszSpec);
BOOL PathMatchSpecW(LPCWSTR pszFile, LPCWSTR pszSpec);

// ---- the 8-bit names (TCHAR is char on this platform) ----
inline LPSTR PathFindFileName(LPCSTR p) { return PathFindFileNameA(p); }
inline LPSTR PathFindExtension(LPCSTR p) { return PathFindExtensionA(p); }
inline LPSTR PathGetArgs(LPCSTR p) { return PathGetArgsA(p); }
inline int PathCommonPrefix(LPCSTR a, LPCSTR b, LPSTR out) { return PathCommonPrefixA(a, b, out); }
inline BOOL PathRemoveFileSpec(LPSTR p) { return PathRemoveFileSpecA(p); }
inline void PathRemoveExtension(LPSTR p) { PathRemoveExtensionA(p); }
inline BOOL PathRenameExtension(LPSTR p, LPCSTR ext) { return PathRenameExtensionA(p, ext); }
inline BOOL PathAddExtension(LPSTR p, LPCSTR ext) { return PathAddExtensionA(p, ext); }
inline LPSTR PathAddBackslash(LPSTR p) { return PathAddBackslashA(p); }
inline LPSTR PathRemoveBackslash(LPSTR p) { return PathRemoveBackslashA(p); }
inline void PathStripPath(LPSTR p) { PathStripPathA(p); }
inline BOOL PathStripToRoot(LPSTR p) { return PathStripToRootA(p); }
inline BOOL PathQuoteSpaces(LPSTR p) { return PathQuoteSpacesA(p); }
inline BOOL PathUnquoteSpaces(LPSTR p) { return PathUnquoteSpacesA(p); }
inline void PathRemoveArgs(LPSTR p) { PathRemoveArgsA(p); }
inline BOOL PathMakePretty(LPSTR p) { return PathMakePrettyA(p); }
inline BOOL PathAppend(LPSTR p, LPCSTR more) { return PathAppendA(p, more); }
inline LPSTR PathCombine(LPSTR dest, LPCSTR dir, LPCSTR file) { return PathCombineA(dest, dir, file); }
inline BOOL PathCanonicalize(LPSTR out, LPCSTR p) { return PathCanonicalizeA(out, p); }
inline BOOL PathRelativePathTo(LPSTR out, LPCSTR from, DWORD attrFrom, LPCSTR to, DWORD attrTo) {
  return PathRelativePathToA(out, from, attrFrom, to, attrTo);
}
inline BOOL PathCompactPathEx(LPSTR out, LPCSTR src, UINT cchMax, DWORD flags) {
  return PathCompactPathExA(out, src, cchMax, flags);
}
inline BOOL PathFileExists(LPCSTR p) { return PathFileExistsA(p); }
inline BOOL PathIsDirectory(LPCSTR p) { return PathIsDirectoryA(p); }
inline BOOL PathIsRelative(LPCSTR p) { return PathIsRelativeA(p); }
inline BOOL PathIsRoot(LPCSTR p) { return PathIsRootA(p); }
inline BOOL PathIsSameRoot(LPCSTR a, LPCSTR b) { return PathIsSameRootA(a, b); }
inline BOOL PathIsUNC(LPCSTR p) { return PathIsUNCA(p); }
inline BOOL PathMatchSpec(LPCSTR file, LPCSTR spec) { return PathMatchSpecA(file, spec); }
