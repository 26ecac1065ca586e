// The shell's special folders. They follow the XDG base-directory and user-directory rules:
//   CSIDL_APPDATA            $XDG_CONFIG_HOME, else $HOME/.config
//   CSIDL_LOCAL_APPDATA      $XDG_DATA_HOME, else $HOME/.local/share
//   CSIDL_COMMON_APPDATA     the first folder of $XDG_CONFIG_DIRS, else /etc/xdg
//   CSIDL_PERSONAL, CSIDL_MYMUSIC, CSIDL_MYVIDEO, CSIDL_MYPICTURES, CSIDL_DESKTOPDIRECTORY
//   (and CSIDL_DESKTOP), CSIDL_TEMPLATES
//                            XDG_DOCUMENTS_DIR, XDG_MUSIC_DIR, XDG_VIDEOS_DIR,
//                            XDG_PICTURES_DIR, XDG_DESKTOP_DIR, XDG_TEMPLATES_DIR of
//                            $XDG_CONFIG_HOME/user-dirs.dirs, else $HOME/Documents, Music,
//                            Videos, Pictures, Desktop, Templates; CSIDL_PERSONAL is $HOME
//                            while its documents folder does not exist (never made)
//   CSIDL_PROFILE            $HOME
//   CSIDL_PROGRAM_FILES      /opt
//   CSIDL_WINDOWS            /usr
//   CSIDL_SYSTEM             /usr/lib
// Only absolute XDG values count. A folder that does not exist is created with CSIDL_FLAG_CREATE
// (or fCreate), else reported as missing (CSIDL_FLAG_DONT_VERIFY gives its path anyway).
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/files.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_MYMUSIC 0x000d
#define CSIDL_MYVIDEO 0x000e
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_MYPICTURES 0x0027
#define CSIDL_PROFILE 0x0028
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// Into pszPath (MAX_PATH characters). S_OK; for a folder that does not exist (and is not to be
// created) S_FALSE with the path from the A function, E_FAIL from the W one; E_FAIL (A) or
// E_INVALIDARG (W) for a folder number not listed above.
HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);
HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);
// TRUE when the folder exists (or was created with fCreate); else FALSE and an empty path.
BOOL SHGetSpecialFolderPathA(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate);
BOOL SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate);
// Creates the folder and every missing folder above it. ERROR_SUCCESS; ERROR_ALREADY_EXISTS when
// it is there; ERROR_BAD_PATHNAME for a relative path; ERROR_FILENAME_EXCED_RANGE from MAX_PATH
// characters on; otherwise the error of the failing step.
int SHCreateDirectoryExA(HWND hwnd, LPCSTR pszPath, const SECURITY_ATTRIBUTES* psa);
int SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const SECURITY_ATTRIBUTES* psa);
int SHCreateDirectory(HWND hwnd, LPCWSTR pszPath);

inline HRESULT SHGetFolderPath(HWND hwnd, int csidl, HANDLE token, DWORD flags, LPSTR path) {
  return SHGetFolderPathA(hwnd, csidl, token, flags, path);
}
inline BOOL SHGetSpecialFolderPath(HWND hwnd, LPSTR path, int csidl, BOOL create) {
  return SHGetSpecialFolderPathA(hwnd, path, csidl, create);
}
inline int SHCreateDirectoryEx(HWND hwnd, LPCSTR path, const SECURITY_ATTRIBUTES* sa) {
  return SHCreateDirectoryExA(hwnd, path, sa);
}

// The folder browser comes with the user-interface layer (zr_ui) for the modules that link it.
#if __has_include("win32/folderbrowse.h")
#include "win32/folderbrowse.h"
#endif
