// The shell's special folders, after the XDG rules (see shlobj.h).
#include "shlobj.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "files_internal.h"

using win32::internal::NativePath;
using win32::internal::Utf8FromWide;

namespace {

// Maps the shell's CSIDL numbers to Linux folders and creates folder trees on request. FolderOf
// picks a path from the XDG variables, the user-dirs.dirs file or fixed system locations, with the
// home folder as the base for defaults. Resolve then verifies or creates that path, and the two
// templates GetFolderPath and GetSpecialFolderPath turn its Outcome into the result style of their
// public calls. Nothing is cached: the environment and the file are read anew on each lookup.
std::string Home() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (passwd* pw = getpwuid(getuid()))
    if (pw->pw_dir) return pw->pw_dir;
  return "/";
}

// An XDG variable when it holds an absolute path.
std::string XdgVar(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? std::string(v) : std::string();
}

std::string ConfigHome() {
  std::string c = XdgVar("XDG_CONFIG_HOME");
  return c.empty() ? Home() + "/.config" : c;
}

// The value of one entry of user-dirs.dirs ("$HOME/..." or an absolute path), or "".
std::string UserDir(const std::string& key) {
  std::ifstream in(ConfigHome() + "/user-dirs.dirs");
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    size_t eq = line.find('=', b);
    // The key must fill the text between the leading blanks and '=' exactly, so a blank before '='
    // makes the line not match.
    if (eq == std::string::npos || line.compare(b, eq - b, key) != 0) continue;
    std::string raw = line.substr(eq + 1), value;
    bool quoted = false;
    // Unpacks the value much as a shell would: quotes are dropped, a backslash takes the next
    // character as it is, and an unquoted blank or '#' ends the value. From "$HOME/My Music" in
    // quotes followed by a remark, only $HOME/My Music is left.
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (c == '\\' && i + 1 < raw.size()) {
        value += raw[++i];
      } else if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
        break;
      } else {
        value += c;
      }
    }
    std::string home = Home();
    // The variable is expanded only at the start of the value. With a home of /home/u, $HOME/My
    // Music becomes /home/u/My Music.
    if (value.rfind("$HOME", 0) == 0)
      value = home + value.substr(5);
    else if (value.rfind("${HOME}", 0) == 0)
      value = home + value.substr(7);
    if (!value.empty() && value[0] == '/') found = value;  // the last valid entry counts
  }
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return found;
}

// The fallback is a name below the home folder, used when the file, the key or an absolute value
// is lacking.
std::string UserDirOr(const char* key, const char* fallback) {
  std::string d = UserDir(key);
  return d.empty() ? Home() + "/" + fallback : d;
}

// The folder of a CSIDL (without flags), or "" for one this platform does not have.
std::string FolderOf(int csidl) {
  switch (csidl) {
    case CSIDL_APPDATA: return ConfigHome();
    case CSIDL_LOCAL_APPDATA: {
      std::string d = XdgVar("XDG_DATA_HOME");
      return d.empty() ? Home() + "/.local/share" : d;
    }
    case CSIDL_COMMON_APPDATA: {
      const char* v = std::getenv("XDG_CONFIG_DIRS");
      std::string dirs = v ? v : "";
      size_t start = 0;
      // Takes the first absolute entry of the colon-separated list: "etc:/a:/b" skips "etc" and
      // gives "/a". The <= lets an empty list pass through once and end at the default.
      while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string one = dirs.substr(start, end - start);
        if (!one.empty() && one[0] == '/') return one;
        start = end + 1;
      }
      return "/etc/xdg";
    }
    case CSIDL_PERSONAL: {
      // The documents folder, or the home folder when there is none: never a place outside.
      std::string d = UserDirOr("XDG_DOCUMENTS_DIR", "Documents");
      struct stat st;
      return stat(d.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? d : Home();
    }
    case CSIDL_MYMUSIC: return UserDirOr("XDG_MUSIC_DIR", "Music");
    case CSIDL_MYVIDEO: return UserDirOr("XDG_VIDEOS_DIR", "Videos");
    case CSIDL_MYPICTURES: return UserDirOr("XDG_PICTURES_DIR", "Pictures");
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return UserDirOr("XDG_DESKTOP_DIR", "Desktop");
    case CSIDL_TEMPLATES: return UserDirOr("XDG_TEMPLATES_DIR", "Templates");
    case CSIDL_PROFILE: return Home();
    case CSIDL_PROGRAM_FILES: return "/opt";
    case CSIDL_WINDOWS: return "/usr";
    case CSIDL_SYSTEM: return "/usr/lib";
  }
  // Resolve reads the empty string as an unknown CSIDL.
  return std::string();
}

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Returns Win32 codes, unlike MakeDirs with its errno values, and accepts only absolute paths.
int CreateTree(const std::string& path, unsigned mode) {
  if (path.empty() || path[0] != '/') return ERROR_BAD_PATHNAME;
  if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  struct stat st;
  // MakeDirs reports success for a folder that is already there, so existence is tested first to
  // give it a code of its own.
  if (stat(path.c_str(), &st) == 0) return ERROR_ALREADY_EXISTS;
  int e = win32::internal::MakeDirs(path, mode);
  if (!e) return ERROR_SUCCESS;
  if (e == EEXIST || e == ENOTDIR) return ERROR_PATH_NOT_FOUND;  // a file on the way
  return static_cast<int>(win32::ErrorFromErrno(e));
}

// kFound means the path may be handed out, kMissing that the CSIDL is known but its folder is not
// there, kUnknown that no folder belongs to the CSIDL, and kFailed that *error holds a Win32 code.
enum class Outcome { kFound, kMissing, kUnknown, kFailed };

// Resolves a CSIDL with its flags; *error tells a creation failure.
Outcome Resolve(int csidl, bool create, std::string* path, int* error) {
  bool dontVerify = csidl & CSIDL_FLAG_DONT_VERIFY;
  create = create || (csidl & CSIDL_FLAG_CREATE);
  *path = FolderOf(csidl & ~CSIDL_FLAG_MASK);
  if (path->empty()) return Outcome::kUnknown;
  // Put relies on this limit: its narrow branch copies without a length check, so a path must fit
  // MAX_PATH characters with its terminator.
  if (path->size() >= MAX_PATH) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return Outcome::kFailed;
  }
  // CSIDL_FLAG_DONT_VERIFY is honoured before creation, so with both flags set a missing folder is
  // returned but not made.
  if (IsDir(*path) || dontVerify) return Outcome::kFound;
  if (!create) return Outcome::kMissing;
  // New folders are open to their owner only.
  int rc = CreateTree(*path, 0700);
  // ERROR_ALREADY_EXISTS is accepted because another process may have been quicker; the last IsDir
  // check decides whether a folder is really there.
  if (rc != ERROR_SUCCESS && rc != ERROR_ALREADY_EXISTS) {
    *error = rc;
    return Outcome::kFailed;
  }
  return IsDir(*path) ? Outcome::kFound : Outcome::kMissing;
}

// Callers must supply a buffer of MAX_PATH characters, since no capacity is passed in.
template <class C>
void Put(const std::string& s, C* out) {
  if constexpr (sizeof(C) == 1) {
    std::copy(s.begin(), s.end(), out);
    out[s.size()] = 0;
  } else {
    std::u16string w = win32::Utf8ToUtf16(s);
    size_t n = std::min(w.size(), static_cast<size_t>(MAX_PATH - 1));
    std::copy(w.begin(), w.begin() + n, out);
    out[n] = 0;
  }
}

template <class C>
HRESULT GetFolderPath(int csidl, C* out) {
  constexpr bool wide = sizeof(C) == 2;
  if (!out) return E_INVALIDARG;
  // Cleared at once, so the caller finds an empty string on every path that does not reach Put.
  out[0] = 0;
  std::string path;
  int error = 0;
  // Passing false leaves creation to CSIDL_FLAG_CREATE inside csidl.
  switch (Resolve(csidl, false, &path, &error)) {
    case Outcome::kFound:
      Put(path, out);
      return S_OK;
    case Outcome::kMissing:
      // The widths differ here: the wide call fails with an empty buffer, while the narrow one
      // still delivers the path and returns S_FALSE.
      if (wide) return E_FAIL;
      Put(path, out);
      return S_FALSE;
    case Outcome::kUnknown:
      return wide ? E_INVALIDARG : E_FAIL;
    case Outcome::kFailed:
      break;
  }
  // Reached only for kFailed, the one outcome that sets error.
  return HRESULT_FROM_WIN32(error);
}

template <class C>
BOOL GetSpecialFolderPath(C* out, int csidl, BOOL create) {
  if (!out) return FALSE;
  out[0] = 0;
  std::string path;
  int error = 0;
  Outcome o = Resolve(csidl, create, &path, &error);
  if (o != Outcome::kFound) {
    // A missing folder and an unknown CSIDL both end as ERROR_FILE_NOT_FOUND.
    SetLastError(o == Outcome::kFailed ? error : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  Put(path, out);
  return TRUE;
}

}  // namespace

// The window, token and flags arguments are ignored, so the answer is for the user running the
// process.
HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath) { return GetFolderPath(csidl, pszPath); }
HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR pszPath) { return GetFolderPath(csidl, pszPath); }

BOOL SHGetSpecialFolderPathA(HWND, LPSTR pszPath, int csidl, BOOL fCreate) {
  return GetSpecialFolderPath(pszPath, csidl, fCreate);
}
BOOL SHGetSpecialFolderPathW(HWND, LPWSTR pszPath, int csidl, BOOL fCreate) {
  return GetSpecialFolderPath(pszPath, csidl, fCreate);
}

// Returns the error code itself, with ERROR_SUCCESS for success, and also stores it as the last
// error. A null path becomes an empty one and yields ERROR_BAD_PATHNAME. The mode 0777 is narrowed
// by the process umask.
int SHCreateDirectoryExA(HWND, LPCSTR pszPath, const SECURITY_ATTRIBUTES*) {
  int rc = CreateTree(pszPath ? NativePath(pszPath) : std::string(), 0777);
  SetLastError(rc);
  return rc;
}

int SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const SECURITY_ATTRIBUTES* psa) {
  return SHCreateDirectoryExA(hwnd, pszPath ? Utf8FromWide(pszPath).c_str() : nullptr, psa);
}

int SHCreateDirectory(HWND hwnd, LPCWSTR pszPath) { return SHCreateDirectoryExW(hwnd, pszPath, nullptr); }
