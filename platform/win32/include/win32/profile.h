// Initialization (INI) files: the private profile functions.
//
// A file is a list of lines: "[section]" headers, "key=value" entries, comments (first
// non-blank character ';') and any other lines. Sections and keys are matched without regard to
// case, and blanks around names and values do not count; the first section of a name and the
// first key of a name in it are the ones that answer. Lines without '=' are not keys.
//
// File names: a name that is not absolute is taken inside the per-user profile folder, which
// stands for the Windows folder: $XDG_CONFIG_HOME/qevaline (else $HOME/.config/qevaline). A null
// file name is "win.ini" there. '\' in a name is taken as '/'.
//
// The 8-bit forms read and write UTF-8 (a UTF-8 byte-order mark is accepted and kept); the wide
// forms convert their texts. Lines end as the file's first line ends ("\r\n" in a new file).
//
// Writes change only the lines they concern; every other line stays as it was. The file is
// replaced atomically (a temporary file beside it, then rename) while the writer holds a lock on
// it, so writers in several threads or processes never lose each other's changes; readers see
// the file before or after a write, never a part of one.
#pragma once

#include <string>

#include "win32/types.h"

// Reads one value, or a list of names:
// - section null: the names of all sections; key null: the names of the keys of the section.
//   Each name ends in a NUL and the list in another one. When the buffer is too small, the last
//   name is cut and followed by two NULs; the result is then nSize - 2.
// - otherwise the key's value (quotes ' or " around it removed), or the default (null: empty;
//   trailing blanks removed) when the key or the section is missing. When the buffer is too
//   small the text is cut; the result is then nSize - 1.
// Answers the characters copied, without the final NUL. A missing file sets ERROR_FILE_NOT_FOUND.
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName);

// The names of all sections, as GetPrivateProfileString with a null section.
DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName);
DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName);

// The value as a decimal integer (optional sign; reading stops at the first other character;
// no digits give 0); nDefault when the key is missing or its value is empty.
UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName);

// Sets "key=value" in the section, creating the section (at the end of the file) and the file
// when missing; a new key goes after the last key of the section. Key null: deletes every section
// of that name with all its lines; value null: deletes the key. Deleting what is not there
// succeeds and leaves the file alone. All three texts null: nothing to do (TRUE).
// Refused (ERROR_INVALID_PARAMETER): a null section otherwise, a line break in any text, ']' in
// the section, a key that is empty, holds '=' or starts with ';' or '['; these would change the
// file's structure or could not be read back. A folder that does not
// exist gives ERROR_PATH_NOT_FOUND (the profile folder itself is created), a read-only file
// ERROR_ACCESS_DENIED.
BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName);

// ---- the 8-bit names (TCHAR is char on this platform) ----
inline DWORD GetPrivateProfileString(LPCSTR app, LPCSTR key, LPCSTR def, LPSTR out, DWORD size, LPCSTR file) {
  return GetPrivateProfileStringA(app, key, def, out, size, file);
}
inline DWORD GetPrivateProfileSectionNames(LPSTR out, DWORD size, LPCSTR file) {
  return GetPrivateProfileSectionNamesA(out, size, file);
}
inline UINT GetPrivateProfileInt(LPCSTR app, LPCSTR key, INT def, LPCSTR file) {
  return GetPrivateProfileIntA(app, key, def, file);
}
inline BOOL WritePrivateProfileString(LPCSTR app, LPCSTR key, LPCSTR value, LPCSTR file) {
  return WritePrivateProfileStringA(app, key, value, file);
}

namespace win32 {

// The per-user folder that holds profile files given without a folder (not created here).
std::string ProfileDirectory();
// The path a profile file name stands for (see above).
std::string ProfilePath(LPCSTR fileName);

}  // namespace win32
