// The private profile functions over INI files (see win32/profile.h).
#include "win32/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "files_internal.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/text.h"

using win32::internal::Utf8FromWide;
using win32::internal::WriteAll;

namespace {

// Reads and edits INI settings by parsing the whole file into lines, so that an edit keeps the
// bytes of the lines it does not touch. A read goes through Query, which loads the file without a
// lock and answers with a name list or one text, which CopyList or CopyText fits into the caller's
// buffer. A write goes through Modify, which locks the file, parses it, applies one of the change
// functions and replaces the file only if something changed. The wide functions convert to UTF-8
// and share the same path. Nothing is cached between calls, so the file itself is the only shared
// state.
const char kBom[] = "\xEF\xBB\xBF";
// Holds "\r" because Parse leaves a carriage return in the text when no "\n" follows it. "\n" is
// absent because Parse splits on it.
const char kBlanks[] = " \t\r\v\f";

std::string_view Trim(std::string_view s) {
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

bool SameName(std::string_view a, std::string_view b) { return a == b || win32::CompareNoCase(a, b) == 0; }

// ---- the file as lines ----

struct Line {
  std::string text;  // without its line end
  std::string eol;   // "\r\n", "\n", or "" for a last line without one
};

struct IniFile {
  bool bom = false;
  std::vector<Line> lines;

  // The line end of new lines: that of the first line that has one.
  std::string Eol() const {
    for (const Line& l : lines)
      if (!l.eol.empty()) return l.eol;
    return "\r\n";
  }
};

// Serialize(Parse(x)) gives back x byte for byte, since the BOM flag, each line's own ending and a
// missing last ending are all kept. "a=1\r\nb=2" becomes two lines, the second with an empty eol.
// A file that ends in "\n" gets no extra empty line.
IniFile Parse(std::string_view bytes) {
  IniFile f;
  // The BOM has to go before the lines are classified, or a header on the first line would not
  // start with '['.
  if (bytes.substr(0, 3) == kBom) {
    f.bom = true;
    bytes.remove_prefix(3);
  }
  size_t i = 0;
  while (i < bytes.size()) {
    size_t nl = bytes.find('\n', i);
    Line line;
    if (nl == std::string_view::npos) {
      line.text = std::string(bytes.substr(i));
      i = bytes.size();
    } else {
      std::string_view t = bytes.substr(i, nl - i);
      if (!t.empty() && t.back() == '\r') {
        t.remove_suffix(1);
        line.eol = "\r\n";
      } else {
        line.eol = "\n";
      }
      line.text = std::string(t);
      i = nl + 1;
    }
    f.lines.push_back(std::move(line));
  }
  return f;
}

std::string Serialize(const IniFile& f) {
  std::string out = f.bom ? kBom : "";
  for (const Line& l : f.lines) {
    out += l.text;
    out += l.eol;
  }
  return out;
}

enum class Kind { kOther, kSection, kKey };

// The views point into the text passed to Classify, so they are valid only until that line is
// changed or moved. Copy a name before editing the line it came from.
struct Entry {
  Kind kind = Kind::kOther;
  std::string_view name;
  std::string_view value;
};

// Blank lines, lines starting with ';', lines without '=' and lines with nothing before '=' all
// stay kOther. Lookups skip them and they survive a key edit.
Entry Classify(const std::string& text) {
  Entry e;
  std::string_view t = Trim(text);
  if (t.empty() || t[0] == ';') return e;
  if (t[0] == '[') {
    size_t close = t.find(']');
    e.kind = Kind::kSection;
    // Text after ']' is ignored, and a header without ']' takes the rest of the line as its name.
    // For "[ a ] x" close is 4, so the three characters " a " are cut out and trimmed to "a".
    e.name = Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return e;
  }
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return e;
  e.name = Trim(t.substr(0, eq));
  if (e.name.empty()) return e;
  e.kind = Kind::kKey;
  // Only the first '=' splits, so "k = a=b" has the value "a=b".
  e.value = Trim(t.substr(eq + 1));
  return e;
}

const size_t kProfileNone = size_t(-1);

// The header line of the first section of that name, or kProfileNone.
size_t FindSection(const IniFile& f, std::string_view name) {
  for (size_t i = 0; i < f.lines.size(); ++i) {
    Entry e = Classify(f.lines[i].text);
    if (e.kind == Kind::kSection && SameName(e.name, name)) return i;
  }
  return kProfileNone;
}

// The line after the last one of the section whose header is at `header`.
size_t SectionEnd(const IniFile& f, size_t header) {
  size_t i = header + 1;
  while (i < f.lines.size() && Classify(f.lines[i].text).kind != Kind::kSection) ++i;
  return i;
}

// Repeated sections are listed once, in the spelling and at the position of the first, which is
// also the one FindSection picks.
std::vector<std::string> SectionNames(const IniFile& f) {
  std::vector<std::string> names;
  for (const Line& l : f.lines) {
    Entry e = Classify(l.text);
    if (e.kind != Kind::kSection) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameName(n, e.name);
    if (!seen) names.emplace_back(e.name);
  }
  return names;
}

std::vector<std::string> KeyNames(const IniFile& f, size_t header) {
  std::vector<std::string> names;
  for (size_t i = header + 1, end = SectionEnd(f, header); i < end; ++i) {
    Entry e = Classify(f.lines[i].text);
    if (e.kind != Kind::kKey) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameName(n, e.name);
    if (!seen) names.emplace_back(e.name);
  }
  return names;
}

// The first of several equal keys wins. An empty optional means there is no such key, while "k="
// gives an empty string.
std::optional<std::string> KeyValue(const IniFile& f, size_t header, std::string_view key) {
  for (size_t i = header + 1, end = SectionEnd(f, header); i < end; ++i) {
    Entry e = Classify(f.lines[i].text);
    if (e.kind == Kind::kKey && SameName(e.name, key)) return std::string(e.value);
  }
  return std::nullopt;
}

// ---- the changes a write makes; each answers whether the file changed ----

void EndLastLine(IniFile& f) {
  if (!f.lines.empty() && f.lines.back().eol.empty()) f.lines.back().eol = f.Eol();
}

bool DeleteSection(IniFile& f, std::string_view section) {
  bool changed = false;
  // Deletes every section of that name, not just the first, together with the comments and blank
  // lines up to the next header. The search starts afresh each time because the erase shifts the
  // indexes, and it ends because each pass removes one matching header.
  for (size_t h; (h = FindSection(f, section)) != kProfileNone;) {
    f.lines.erase(f.lines.begin() + std::ptrdiff_t(h), f.lines.begin() + std::ptrdiff_t(SectionEnd(f, h)));
    changed = true;
  }
  return changed;
}

// Works on the first section of that name only, but removes all duplicates of the key there, so
// that no later one shows up in its place.
bool DeleteKey(IniFile& f, std::string_view section, std::string_view key) {
  size_t h = FindSection(f, section);
  if (h == kProfileNone) return false;
  bool changed = false;
  for (size_t i = h + 1, end = SectionEnd(f, h); i < end;) {
    Entry e = Classify(f.lines[i].text);
    if (e.kind == Kind::kKey && SameName(e.name, key)) {
      f.lines.erase(f.lines.begin() + std::ptrdiff_t(i));
      // The next line has moved into slot i, so i stays and the end moves down by one.
      --end;
      changed = true;
    } else {
      ++i;
    }
  }
  return changed;
}

bool SetKey(IniFile& f, std::string_view section, std::string_view key, std::string_view value) {
  const std::string eol = f.Eol();
  size_t h = FindSection(f, section);
  if (h == kProfileNone) {
    EndLastLine(f);
    // An empty line sets the new section apart, unless the file is empty or already ends in a
    // blank line.
    if (!f.lines.empty() && !Trim(f.lines.back().text).empty()) f.lines.push_back({"", eol});
    f.lines.push_back({"[" + std::string(section) + "]", eol});
    f.lines.push_back({std::string(key) + "=" + std::string(value), eol});
    return true;
  }
  // `after` follows the last key line, or stays on the header if there is none. A new key
  // therefore goes before the blank lines and comments that close the section.
  size_t end = SectionEnd(f, h), after = h;
  for (size_t i = h + 1; i < end; ++i) {
    Entry e = Classify(f.lines[i].text);
    if (e.kind != Kind::kKey) continue;
    if (SameName(e.name, key)) {
      // The key keeps the spelling it has in the file.
      std::string text = std::string(e.name) + "=" + std::string(value);
      // The whole line is compared, not just the value: "x = 1" set to "1" is rewritten as "x=1"
      // and counts as a change.
      if (f.lines[i].text == text) return false;
      f.lines[i].text = std::move(text);
      return true;
    }
    after = i;
  }
  // The line before the new one may be the last of the file without an ending. "[a]\nx=1" plus y=2
  // becomes "[a]\nx=1\ny=2\n".
  if (f.lines[after].eol.empty()) f.lines[after].eol = eol;
  f.lines.insert(f.lines.begin() + std::ptrdiff_t(after + 1), Line{std::string(key) + "=" + std::string(value), eol});
  return true;
}

// ---- files ----

std::string HomeFolder() {
  const char* h = std::getenv("HOME");
  if (h && *h) return h;
  if (passwd* pw = getpwuid(getuid()))
    if (pw->pw_dir) return pw->pw_dir;
  return "/";
}

// The whole file; false with *error an errno when it cannot be read.
bool ReadAll(int fd, std::string* bytes, int* error) {
  bytes->clear();
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = errno;
      return false;
    }
    if (n == 0) return true;
    bytes->append(buf, size_t(n));
  }
}

// Loads the file for reading; false with the last error set when it cannot.
bool Load(LPCSTR fileName, IniFile* f) {
  std::string path = win32::ProfilePath(fileName);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : win32::ErrorFromErrno(errno));
    return false;
  }
  struct stat st;
  std::string bytes;
  int error = 0;
  // Opening a folder for reading succeeds, so folders have to be turned away here. In that case,
  // as when fstat fails, `error` stays 0 and the caller sees ERROR_ACCESS_DENIED.
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  if (ok) ok = ReadAll(fd, &bytes, &error);
  close(fd);
  if (!ok) {
    SetLastError(error ? win32::ErrorFromErrno(error) : ERROR_ACCESS_DENIED);
    return false;
  }
  *f = Parse(bytes);
  return true;
}

// "/x/a.ini" gives "/x", "/a.ini" gives "/" and "a.ini" gives ".".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Removes temporary files of writers that died before their rename. The caller holds the lock
// of the file, so no other writer is between writing its temporary file and renaming it.
void RemoveStaleTemporaries(const std::string& path) {
  std::string folder = FolderOf(path);
  std::string prefix = path.substr(path.rfind('/') + 1) + ".tmp-";
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d))
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) unlink((folder + "/" + e->d_name).c_str());
  closedir(d);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// For writes. Modify opens with O_CREAT, so ENOENT there points to a missing folder rather than a
// missing file, unlike in Load.
DWORD ErrorOnPath(int error) {
  if (error == ENOENT || error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  if (error == EACCES || error == EPERM || error == EROFS) return ERROR_ACCESS_DENIED;
  return win32::ErrorFromErrno(error);
}

// Read, change and write back the file under its lock. `change` answers whether it changed
// anything; a delete leaves a missing file missing.
template <class Change>
BOOL Modify(LPCSTR fileName, bool deletes, Change change) {
  std::string path = win32::ProfilePath(fileName);
  // A prefix test, taken before a link is resolved. Folders are created only for paths under the
  // profile folder; elsewhere the folder must already exist.
  const bool inProfileFolder = path.rfind(win32::ProfileDirectory() + "/", 0) == 0;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Write through a link to its target instead of replacing the link.
    if (char* real = realpath(path.c_str(), nullptr)) {
      path = real;
      std::free(real);
    }
  }
  // Has to come before the open below, which would create the file.
  if (deletes && stat(path.c_str(), &st) != 0 && errno == ENOENT) return TRUE;
  if (inProfileFolder) win32::internal::MakeDirs(FolderOf(path), 0700);

  // The lock is on the file itself. A writer that replaced the file while we waited leaves us
  // holding the lock of a file no longer there: then lock the new one.
  int fd = -1;
  for (;;) {
    // O_CREAT makes an empty file if there is none, so that there is always something to lock.
    // flock works on a read-only descriptor.
    fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return Fail(ErrorOnPath(errno));
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat held, current;
    if (fstat(fd, &held) != 0) {
      int error = errno;
      close(fd);
      return Fail(ErrorOnPath(error));
    }
    // Device and inode together identify the file. If they differ, or the path is gone, the lock
    // guards nothing and the loop starts over.
    if (stat(path.c_str(), &current) == 0 && current.st_dev == held.st_dev && current.st_ino == held.st_ino) {
      st = held;
      break;
    }
    close(fd);
  }
  // Keeps the lock until every return below, including the one after the replacement. Closing
  // earlier would let another writer read the old contents and lose this change.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }  // also releases the lock
  } closer{fd};

  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!win32::internal::IsWritableBy(st)) return Fail(ERROR_ACCESS_DENIED);  // a read-only file
  std::string bytes;
  int error = 0;
  if (!ReadAll(fd, &bytes, &error)) return Fail(ErrorOnPath(error));
  IniFile f = Parse(bytes);
  // An edit that changes nothing still succeeds, and leaves the file as it is.
  if (!change(f)) return TRUE;
  RemoveStaleTemporaries(path);
  error = win32::ReplaceFileContents(path, Serialize(f), st.st_mode);
  if (error) return Fail(ErrorOnPath(error));
  return TRUE;
}

// ---- copying out ----

template <class C>
DWORD CopyText(const std::basic_string<C>& s, C* out, DWORD size) {
  if (!out || size == 0) return 0;
  size_t n = s.size() < size ? s.size() : size - 1;
  std::memcpy(out, s.data(), n * sizeof(C));
  out[n] = 0;
  return DWORD(n);
}

template <class C>
DWORD CopyList(const std::vector<std::basic_string<C>>& names, C* out, DWORD size) {
  if (!out || size == 0) return 0;
  std::basic_string<C> all;
  for (const auto& n : names) {
    all += n;
    all += C(0);
  }
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size() * sizeof(C));
    out[all.size()] = 0;
    // An empty list still gets both closing zeros if there is room, so that a caller stepping
    // through the names stops at once.
    if (all.empty() && size >= 2) out[1] = 0;
    return DWORD(all.size());
  }
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  std::memcpy(out, all.data(), (size - 2) * sizeof(C));
  out[size - 2] = 0;
  out[size - 1] = 0;
  return size - 2;
}

// What a read answers: a list of names or one text.
struct Answer {
  bool list = false;
  std::vector<std::string> names;
  std::string text;
  bool found = false;  // the key was there
};

// A null section asks for the section names, whatever the key is; a null key asks for the keys of
// the section. A file that cannot be loaded acts like an empty one and yields an empty list or the
// default, with the last error left as Load set it.
Answer Query(LPCSTR section, LPCSTR key, LPCSTR def, LPCSTR fileName) {
  Answer a;
  IniFile f;
  bool loaded = Load(fileName, &f);
  if (!section) {
    a.list = true;
    if (loaded) a.names = SectionNames(f);
    return a;
  }
  size_t h = loaded ? FindSection(f, Trim(section)) : kProfileNone;
  if (!key) {
    a.list = true;
    if (h != kProfileNone) a.names = KeyNames(f, h);
    return a;
  }
  std::optional<std::string> value = h != kProfileNone ? KeyValue(f, h, Trim(key)) : std::nullopt;
  if (value) {
    std::string& v = *value;
    // Strips one pair of matching quotes, which lets a value keep its outer blanks. A lone quote
    // is shorter than 2 and stays.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) v = v.substr(1, v.size() - 2);
    a.text = std::move(v);
    a.found = true;
  } else {
    std::string_view d = def ? def : "";
    // Only trailing blanks are dropped from the default: " x " becomes " x".
    size_t e = d.find_last_not_of(" \t");
    a.text = std::string(e == std::string_view::npos ? std::string_view() : d.substr(0, e + 1));
  }
  return a;
}

// Keeps null apart from empty text, since a null argument selects a list or a delete.
std::optional<std::string> Utf8Arg(LPCWSTR s) {
  if (!s) return std::nullopt;
  return Utf8FromWide(s);
}

// The pointer lives only as long as the optional, so callers hold the optionals in locals across
// the call.
const char* Ptr(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

namespace win32 {

std::string ProfileDirectory() {
  const char* x = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as its meaning would change with the working directory.
  if (x && *x == '/') return std::string(x) + "/qevaline";
  return HomeFolder() + "/.config/qevaline";
}

// Null or empty means win.ini. Absolute paths are used as they are; all others, even those with
// folders in them, are taken from the profile folder.
std::string ProfilePath(LPCSTR fileName) {
  std::string name = internal::NativePath(fileName && *fileName ? fileName : "win.ini");
  if (name[0] == '/') return name;
  return ProfileDirectory() + "/" + name;
}

}  // namespace win32

DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                               DWORD nSize, LPCSTR lpFileName) {
  Answer a = Query(lpAppName, lpKeyName, lpDefault, lpFileName);
  return a.list ? CopyList(a.names, lpReturnedString, nSize) : CopyText(a.text, lpReturnedString, nSize);
}

DWORD GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault, LPWSTR lpReturnedString,
                               DWORD nSize, LPCWSTR lpFileName) {
  auto app = Utf8Arg(lpAppName), key = Utf8Arg(lpKeyName), def = Utf8Arg(lpDefault), file = Utf8Arg(lpFileName);
  Answer a = Query(Ptr(app), Ptr(key), Ptr(def), Ptr(file));
  // Converting before the copy makes nSize and the result count UTF-16 units, not UTF-8 bytes.
  if (!a.list) return CopyText(win32::Utf8ToUtf16(a.text), lpReturnedString, nSize);
  std::vector<std::u16string> names;
  for (const std::string& n : a.names) names.push_back(win32::Utf8ToUtf16(n));
  return CopyList(names, lpReturnedString, nSize);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return UINT(nDefault);
  Answer a = Query(lpAppName, lpKeyName, nullptr, lpFileName);
  // The default is for a missing or empty value only. Text without leading digits, such as "abc",
  // gives 0.
  if (!a.found || a.text.empty()) return UINT(nDefault);
  const char* p = a.text.c_str();
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  UINT value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + UINT(*p - '0');  // wraps as 32 bits
  // Negation wraps too: "-12" gives 4294967284, which is -12 when read as an INT.
  return negative ? UINT(0) - value : value;
}

UINT GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  auto app = Utf8Arg(lpAppName), key = Utf8Arg(lpKeyName), file = Utf8Arg(lpFileName);
  return GetPrivateProfileIntA(Ptr(app), Ptr(key), nDefault, Ptr(file));
}

BOOL WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  if (!lpAppName && !lpKeyName && !lpString) return TRUE;  // every write is on disk already
  // Refuses text that would not read back as written: a line break would start a new line, ']'
  // would end the section name early and '=' would end the key early.
  if (!lpAppName || HasLineBreak(lpAppName) || HasLineBreak(lpKeyName) || HasLineBreak(lpString) ||
      std::strchr(lpAppName, ']') || (lpKeyName && std::strchr(lpKeyName, '=')))
    return Fail(ERROR_INVALID_PARAMETER);
  // Names are trimmed because Classify trims those in the file, and otherwise the two would not
  // match.
  const std::string section(Trim(lpAppName));
  if (!lpKeyName) return Modify(lpFileName, true, [&](IniFile& f) { return DeleteSection(f, section); });
  const std::string key(Trim(lpKeyName));
  // Checked after trimming, because Classify would take such a line for a comment, a header or no
  // key at all.
  if (key.empty() || key[0] == ';' || key[0] == '[') return Fail(ERROR_INVALID_PARAMETER);
  // Only null deletes the key. An empty string goes on to SetKey and writes "key=".
  if (!lpString) return Modify(lpFileName, true, [&](IniFile& f) { return DeleteKey(f, section, key); });
  const std::string value(lpString);
  return Modify(lpFileName, false, [&](IniFile& f) { return SetKey(f, section, key, value); });
}

BOOL WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  auto app = Utf8Arg(lpAppName), key = Utf8Arg(lpKeyName), value = Utf8Arg(lpString), file = Utf8Arg(lpFileName);
  return WritePrivateProfileStringA(Ptr(app), Ptr(key), Ptr(value), Ptr(file));
}
