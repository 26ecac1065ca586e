// The shell's path-text helpers and the C runtime's path functions.
#include "shlwapi.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files_internal.h"
#include "win32/drives.h"
#include "win32/errors.h"
#include "win32/files.h"

using win32::internal::NativePath;
using win32::internal::Utf8FromWide;

namespace {

// Both slashes count wherever a path is read, while the functions below write '/' when they add a
// separator.
template <class C>
bool IsSep(C c) {
  return c == C('/') || c == C('\\');
}

template <class C>
size_t Len(const C* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// Tests plain ranges, so the answer does not depend on the locale and accented letters are not
// taken for drives.
template <class C>
bool IsAsciiLetter(C c) {
  return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z'));
}

// Length of the root at the start: 1 for a separator, 3 for "X:\", 2 for "X:" without one.
template <class C>
size_t RootLen(const C* s) {
  if (!s || !s[0]) return 0;
  // Only one separator counts, however many follow, so "//x" has a root of length 1 too.
  if (IsSep(s[0])) return 1;
  if (IsAsciiLetter(s[0]) && s[1] == C(':')) return IsSep(s[2]) ? 3 : 2;
  return 0;
}

// Returns a pointer into p. A separator starts a new name only when a name character follows it,
// so "a/b/" gives "b/" and "/" gives the whole text. A colon counts only directly after a leading
// drive letter: "X:file" gives "file".
template <class C>
const C* FindFileName(const C* p) {
  if (!p) return nullptr;
  const C* last = p;
  for (const C* q = p; *q; ++q) {
    bool sep = IsSep(*q) || (q == p + 1 && *q == C(':') && IsAsciiLetter(p[0]));
    if (sep && q[1] && !IsSep(q[1])) last = q + 1;
  }
  return last;
}

// Without an extension the result is the terminator, not null, so callers can test *result or
// write there directly. A space or separator discards the dot seen before it: "a.tar.gz" gives
// ".gz", but "my.old file" has no extension.
template <class C>
const C* FindExtension(const C* p) {
  if (!p) return nullptr;
  const C* name = FindFileName(p);
  const C* dot = nullptr;
  const C* q = name;
  for (; *q; ++q) {
    if (IsSep(*q) || *q == C(' '))
      dot = nullptr;
    else if (*q == C('.'))
      dot = q;
  }
  return dot ? dot : q;
}

// Maps null to empty text, because constructing a string from a null pointer is undefined.
template <class C>
std::basic_string<C> Str(const C* s) {
  return s ? std::basic_string<C>(s) : std::basic_string<C>();
}

// Copies into a MAX_PATH buffer; false (and an empty buffer) when it does not fit.
template <class C>
bool PutMaxPath(C* out, const std::basic_string<C>& s) {
  // The terminator needs a place of its own, so a text of exactly MAX_PATH characters is already
  // too long. The caller's buffer must hold MAX_PATH characters.
  if (s.size() >= MAX_PATH) {
    out[0] = 0;
    return false;
  }
  std::copy(s.begin(), s.end(), out);
  out[s.size()] = 0;
  return true;
}

// The text as UTF-8 and back, for the functions that work on whole texts.
std::string ToUtf8(const char* s) { return Str(s); }
std::string ToUtf8(const WCHAR* s) { return Utf8FromWide(s); }
// The width is chosen at compile time; narrow text is treated as UTF-8 already and passes through
// unchanged.
template <class C>
std::basic_string<C> FromUtf8(const std::string& s) {
  if constexpr (sizeof(C) == 1)
    return s;
  else
    return win32::Utf8ToUtf16(s);
}

// Every separator as '/', "." and ".." resolved in the text, a drive prefix kept.
std::string Canonical(const std::string& in) {
  if (in.empty()) return in;
  std::string s = NativePath(in);
  size_t root = RootLen(s.c_str());
  // Only the text after "X:" is normalised, so that ".." cannot consume the drive. A remainder
  // that comes out as "." is dropped, leaving the bare prefix.
  if (root >= 2 && s[1] == ':') {
    std::string rest = s.substr(2);
    if (rest.empty()) return s;
    std::string n = win32::internal::LexicalNormalize(rest);
    return s.substr(0, 2) + (n == "." ? std::string() : n);
  }
  return win32::internal::LexicalNormalize(s);
}

template <class C>
std::basic_string<C> Combine(const C* dir, const C* file) {
  std::basic_string<C> d = Str(dir), f = Str(file);
  std::basic_string<C> joined;
  if (!f.empty() && RootLen(f.c_str()) && !(f.size() >= 2 && f[1] == C(':') && RootLen(f.c_str()) == 2))
    joined = f;  // an absolute name stands alone
  else if (d.empty())
    joined = f;
  else if (f.empty())
    joined = d;
  else
    joined = IsSep(d.back()) ? d + f : d + C('/') + f;
  // Normalising after the join lets dots in file act on dir: "/a/b" with "../c" joins to
  // "/a/b/../c" and ends as "/a/c". The detour through UTF-8 lets one routine serve both widths.
  return FromUtf8<C>(Canonical(ToUtf8(joined.c_str())));
}

// Names of a path split at separators (empty names dropped), after its root.
template <class C>
std::vector<std::basic_string<C>> Names(const std::basic_string<C>& s, size_t from) {
  std::vector<std::basic_string<C>> out;
  std::basic_string<C> cur;
  // Runs one step past the last character so that a final name without a separator after it is
  // stored too: "a//b/" and "a/b" both give a and b.
  for (size_t i = from; i <= s.size(); ++i) {
    if (i == s.size() || IsSep(s[i])) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  return out;
}

// Brings a root to one spelling for comparison: "c:\" becomes "C:/". Text without a root gives an
// empty result, so two relative paths compare equal here and callers that need a root must check
// for it.
template <class C>
std::basic_string<C> RootText(const std::basic_string<C>& s) {
  std::basic_string<C> r = s.substr(0, RootLen(s.c_str()));
  for (C& c : r)
    if (c == C('\\')) c = C('/');
  if (r.size() >= 2 && r[0] >= C('a') && r[0] <= C('z')) r[0] = C(r[0] - 32);  // drive letters ignore case
  return r;
}

// Whether the folder is the root of a drive (GetLogicalDriveStrings; roots end in '/').
bool IsDriveRoot(std::string path) {
  if (path.empty() || path[0] != '/') return false;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Trailing separators are reduced to exactly one to match the form of the drive list, so
  // "/mnt/x" and "/mnt/x//" are both compared as "/mnt/x/".
  path += '/';
  // The first call asks for the size including the final terminator, and a successful second call
  // returns less than that. If the list grew in between, or the size was 0, len is not below need
  // and the answer is false.
  DWORD need = GetLogicalDriveStringsA(0, nullptr);
  std::string roots(need, '\0');
  DWORD len = GetLogicalDriveStringsA(need, roots.data());
  if (len >= need) return false;
  // The list is a run of zero-terminated strings; each pass compares one whole entry and steps
  // over its terminator.
  for (size_t i = 0; i < len;) {
    size_t end = roots.find('\0', i);
    if (end == std::string::npos || end > len) end = len;
    if (roots.compare(i, end - i, path) == 0) return true;
    i = end + 1;
  }
  return false;
}

// ---- the operations, for both widths ----

template <class C>
BOOL RemoveFileSpec(C* p) {
  if (!p || !*p) return FALSE;
  size_t len = Len(p), root = RootLen(p);
  size_t lastSep = std::basic_string<C>::npos;
  for (size_t i = 0; i < len; ++i)
    if (IsSep(p[i])) lastSep = i;
  // A plain name without a separator is all file name, so the text becomes empty and this counts
  // as a change.
  if (lastSep == std::basic_string<C>::npos) {
    if (root) return FALSE;  // "X:"
    p[0] = 0;
    return TRUE;
  }
  // Keeps a separator that belongs to the root. In "C:/file" the last separator is at 2 and the
  // root is 3 long, so the cut at 3 leaves "C:/"; in "/a/b" the cut at 2 leaves "/a". For "C:/"
  // alone the cut equals the length and nothing is removed.
  size_t cut = lastSep < root ? root : lastSep;
  if (cut >= len) return FALSE;
  p[cut] = 0;
  return TRUE;
}

// Returns the position of the terminator, ready for appending a name. Empty text stays empty,
// since a separator added to it would turn it into a root. Null means the separator and terminator
// do not fit in MAX_PATH.
template <class C>
C* AddBackslash(C* p) {
  if (!p) return nullptr;
  size_t len = Len(p);
  if (len && !IsSep(p[len - 1])) {
    if (len + 1 >= MAX_PATH) return nullptr;
    p[len++] = C('/');
    p[len] = 0;
  }
  return p + len;
}

template <class C>
C* RemoveBackslash(C* p) {
  if (!p) return nullptr;
  size_t len = Len(p);
  if (!len) return p;
  // Removes a single separator, and not one that is part of the root: "C:/" has length 3 and root
  // 3, so it stays. The result points at the new terminator, or at the last character when nothing
  // was removed.
  if (IsSep(p[len - 1]) && len > RootLen(p)) {
    p[len - 1] = 0;
    return p + len - 1;
  }
  return p + len - 1;
}

template <class C>
BOOL RenameExtension(C* p, const C* ext) {
  if (!p) return FALSE;
  C* dot = const_cast<C*>(FindExtension(p));
  // With no extension present, dot is the terminator and the new one is simply appended. No dot is
  // added, so ext has to bring its own. The length test comes before any write, which leaves p
  // intact on failure.
  size_t keep = dot - p, extLen = Len(ext);
  if (keep + extLen >= MAX_PATH) return FALSE;
  std::copy(ext, ext + extLen, dot);
  dot[extLen] = 0;
  return TRUE;
}

template <class C>
BOOL AddExtension(C* p, const C* ext) {
  if (!p) return FALSE;
  // A name that already has an extension is left alone, and a lone final dot counts as one.
  if (*FindExtension(p)) return FALSE;
  static const C exe[] = {C('.'), C('e'), C('x'), C('e'), 0};
  if (!ext || !*ext) ext = exe;
  size_t len = Len(p), extLen = Len(ext);
  if (len + extLen >= MAX_PATH) return FALSE;
  // The extra character copied is the terminator of ext.
  std::copy(ext, ext + extLen + 1, p + len);
  return TRUE;
}

template <class C>
void StripPath(C* p) {
  if (!p) return;
  const C* name = FindFileName(p);
  // Source and destination overlap in the same buffer, hence memmove; the extra character carries
  // the terminator along.
  if (name != p) std::memmove(p, name, (Len(name) + 1) * sizeof(C));
}

template <class C>
BOOL StripToRoot(C* p) {
  if (!p) return FALSE;
  size_t root = RootLen(p);
  // Without a root this cuts at 0, so a relative path is emptied and FALSE returned; "C:/a/b"
  // becomes "C:/".
  p[root] = 0;
  return root ? TRUE : FALSE;
}

template <class C>
BOOL QuoteSpaces(C* p) {
  if (!p) return FALSE;
  size_t len = Len(p);
  bool spaces = std::find(p, p + len, C(' ')) != p + len;
  bool quoted = len >= 2 && p[0] == C('"') && p[len - 1] == C('"');
  if (!spaces || quoted) return FALSE;
  // Two quotes and the terminator must fit. For "a b" of length 3 the text moves up by one, the
  // closing quote lands at 4 and the terminator at 5.
  if (len + 2 >= MAX_PATH) return FALSE;
  std::memmove(p + 1, p, len * sizeof(C));
  p[0] = C('"');
  p[len + 1] = C('"');
  p[len + 2] = 0;
  return TRUE;
}

template <class C>
BOOL UnquoteSpaces(C* p) {
  if (!p) return FALSE;
  size_t len = Len(p);
  // Both quotes are required, and the length test stops a single quote character from serving as
  // opening and closing at once.
  if (len < 2 || p[0] != C('"') || p[len - 1] != C('"')) return FALSE;
  std::memmove(p, p + 1, (len - 2) * sizeof(C));
  p[len - 2] = 0;
  return TRUE;
}

// Returns what follows the first space outside quotes, or the terminator when there is none.
// Further spaces are not skipped, and a quote toggles the state wherever it stands.
template <class C>
const C* GetArgs(const C* p) {
  if (!p) return nullptr;
  bool quoted = false;
  for (; *p; ++p) {
    if (*p == C('"'))
      quoted = !quoted;
    else if (*p == C(' ') && !quoted)
      return p + 1;
  }
  return p;
}

template <class C>
void RemoveArgs(C* p) {
  if (!p) return;
  // Cuts at the space before the arguments (a final space goes too).
  C* args = const_cast<C*>(GetArgs(p));
  // The first test guards args[-1] against empty text, where GetArgs returns p itself.
  if (args > p && args[-1] == C(' ')) args[-1] = 0;
}

template <class C>
BOOL Append(C* p, const C* more) {
  if (!p) return FALSE;
  // A null more becomes the empty text at the end of p, so p is only canonicalised. Leading
  // separators are then skipped, since Combine would otherwise take more as absolute: "/a" with
  // "/b" gives "/a/b", not "/b".
  if (!more) more = p + Len(p);
  while (IsSep(*more)) ++more;
  // Combine builds its result in a separate string before p is written, so p can be both input and
  // output. A result that is too long leaves p empty.
  return PutMaxPath(p, Combine<C>(p, more)) ? TRUE : FALSE;
}

template <class C>
C* CombineInto(C* dest, const C* dir, const C* file) {
  if (!dest) return nullptr;
  // Only both inputs being null is an error; a single null is treated as empty text by Combine.
  if (!dir && !file) {
    dest[0] = 0;
    return nullptr;
  }
  return PutMaxPath(dest, Combine<C>(dir, file)) ? dest : nullptr;
}

template <class C>
BOOL CanonicalizeInto(C* out, const C* in) {
  if (!out || !in) return FALSE;
  return PutMaxPath(out, FromUtf8<C>(Canonical(ToUtf8(in)))) ? TRUE : FALSE;
}

template <class C>
int CommonPrefix(const C* a, const C* b, C* out) {
  // The output is emptied before the inputs are read, so out must not be the buffer of a or b.
  if (out) out[0] = 0;
  if (!a || !b) return 0;
  size_t ra = RootLen(a), rb = RootLen(b);
  std::basic_string<C> sa(a), sb(b);
  if (RootText(sa) != RootText(sb)) return 0;
  // Whole names in common, then the length of a's text up to the end of the last one.
  size_t i = ra, j = rb, end = ra;
  // Compares whole names, so "/ab" and "/ac" share only the root and give 1. The end is set before
  // the separators are skipped, so "/a/b/c" and "/a/b/d" give 4, without a trailing separator.
  // Names must match in case; runs of separators may differ in length.
  while (i < sa.size() && j < sb.size()) {
    size_t ei = i, ej = j;
    while (ei < sa.size() && !IsSep(sa[ei])) ++ei;
    while (ej < sb.size() && !IsSep(sb[ej])) ++ej;
    if (sa.compare(i, ei - i, sb, j, ej - j) != 0) break;
    end = ei;
    i = ei, j = ej;
    while (i < sa.size() && IsSep(sa[i])) ++i;
    while (j < sb.size() && IsSep(sb[j])) ++j;
  }
  if (out) {
    // The prefix is taken from a, with its own spelling of separators and drive letter.
    std::copy(sa.begin(), sa.begin() + end, out);
    out[end] = 0;
  }
  return static_cast<int>(end);
}

template <class C>
BOOL RelativePathTo(C* out, const C* from, DWORD attrFrom, const C* to, DWORD) {
  if (!out || !from || !to) return FALSE;
  out[0] = 0;
  std::basic_string<C> f(from), t(to);
  // Both paths need the same root, because no number of ".." steps leads from one drive to
  // another.
  if (!RootLen(f.c_str()) || RootText(f) != RootText(t)) return FALSE;
  auto fromNames = Names(f, RootLen(f.c_str()));
  auto toNames = Names(t, RootLen(t.c_str()));
  // When from is not marked as a folder, its last name is a file and the path starts from the
  // folder holding it.
  if (!(attrFrom & FILE_ATTRIBUTE_DIRECTORY) && !fromNames.empty()) fromNames.pop_back();
  size_t common = 0;
  while (common < fromNames.size() && common < toNames.size() && fromNames[common] == toNames[common]) ++common;
  std::basic_string<C> r;
  static const C up[] = {C('.'), C('.'), 0};
  static const C here[] = {C('.'), 0};
  // One ".." for each folder left in from, then the remaining names of to. From the file
  // "/a/b/f.txt" to "/a/c/g" only "a" is common, which gives "../c/g"; from the folder "/a" to
  // "/a/x" there is no step up and the result is "./x".
  for (size_t k = common; k < fromNames.size(); ++k) r += r.empty() ? up : std::basic_string<C>(1, C('/')) + up;
  if (r.empty()) r = here;
  for (size_t k = common; k < toNames.size(); ++k) r += C('/') + toNames[k];
  return PutMaxPath(out, r) ? TRUE : FALSE;
}

template <class C>
size_t CharStart(const C* s, size_t n) {
  // Backs off to the start of a character (UTF-8 sequence or surrogate pair).
  if constexpr (sizeof(C) == 1) {
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  } else {
    // s[n] is the first character that will be dropped. If it is a low surrogate, a cut here would
    // split the pair, so the whole pair goes. n may equal the length, since the terminator is
    // readable.
    if (n > 0 && s[n] >= 0xDC00 && s[n] <= 0xDFFF) --n;
  }
  return n;
}

template <class C>
BOOL CompactPathEx(C* out, const C* src, UINT cchMax, DWORD flags) {
  if (!out || !src || flags) return FALSE;
  if (!cchMax) return FALSE;
  std::basic_string<C> s(src);
  // cchMax includes the terminator, so one character less is left for text.
  size_t room = cchMax - 1;
  std::basic_string<C> r;
  static const C dots[] = {C('.'), C('.'), C('.'), 0};
  if (s.size() <= room) {
    r = s;
  } else {
    const C* namePtr = FindFileName(src);
    size_t nameAt = namePtr - src;
    // The last name with the separator before it, when there is one.
    size_t tailAt = nameAt > 0 && IsSep(src[nameAt - 1]) ? nameAt - 1 : nameAt;
    std::basic_string<C> tail = s.substr(tailAt);
    if (tail.size() + 3 <= room && tailAt > 0) {
      // Keeps the head, the dots and the last name. "/home/user/file.txt" with cchMax 16 has room
      // 15; the tail "/file.txt" takes 9 and the dots 3, so 3 characters remain for the head:
      // "/ho.../file.txt".
      size_t keep = CharStart(src, room - 3 - tail.size());
      r = s.substr(0, keep) + dots + tail;
    } else {
      std::basic_string<C> name = s.substr(nameAt);
      if (room >= 3) {
        // When the whole name does not fit with the dots, or there is no folder before it, the
        // name itself is shortened: "file.txt" with room 8 keeps 5 characters before the dots.
        size_t keep = CharStart(name.c_str(), std::min(name.size(), room - 3));
        r = name.substr(0, keep) + dots;
      } else {
        // With room for fewer than three characters the result is as many dots as fit, possibly
        // none.
        r = std::basic_string<C>(dots).substr(0, room);
      }
    }
  }
  std::copy(r.begin(), r.end(), out);
  out[r.size()] = 0;
  return TRUE;
}

BOOL FileExists(const std::string& p) {
  struct stat st;
  // stat follows symbolic links, so a link whose target is gone counts as absent.
  return !p.empty() && stat(NativePath(p).c_str(), &st) == 0;
}

BOOL IsDirectory(const std::string& p) {
  struct stat st;
  // Success is the attribute bit and not 1, so callers must test for nonzero instead of comparing
  // with TRUE.
  return !p.empty() && stat(NativePath(p).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY
                                                                                    : FALSE;
}

BOOL IsRoot(const std::string& p) {
  if (p.empty()) return FALSE;
  if (p.find_first_not_of("/\\") == std::string::npos) return TRUE;
  // Accepts a drive letter with its separator, such as "C:/", without asking whether that drive
  // exists; other text is looked up in the drive list in its native form.
  if (p.size() == 3 && RootLen(p.c_str()) == 3) return TRUE;
  return IsDriveRoot(NativePath(p)) ? TRUE : FALSE;
}

template <class C>
BOOL MatchSpec(const C* file, const C* spec) {
  if (!file || !spec) return FALSE;
  std::string f = ToUtf8(file), all = ToUtf8(spec);
  size_t i = 0;
  // Patterns are separated by semicolons, and one match is enough. Leading spaces are dropped and
  // empty patterns skipped, so "*.c; *.h" tries "*.c" and then "*.h". After the last pattern i is
  // one past the size, which ends the loop.
  while (i <= all.size()) {
    size_t j = all.find(';', i);
    if (j == std::string::npos) j = all.size();
    std::string one = all.substr(i, j - i);
    size_t lead = one.find_first_not_of(' ');
    one = lead == std::string::npos ? std::string() : one.substr(lead);
    if (!one.empty() && win32::internal::MatchesNoCase(one, f)) return TRUE;
    i = j + 1;
  }
  return FALSE;
}

template <class C>
BOOL IsSameRoot(const C* a, const C* b) {
  if (!a || !b) return FALSE;
  std::basic_string<C> sa(a), sb(b);
  // The length test is needed because two relative paths have equal, empty roots; "c:\x" and
  // "C:/y" do share one.
  return RootLen(a) && RootText(sa) == RootText(sb) ? TRUE : FALSE;
}

}  // namespace

// The result points into the caller's own text; the cast only drops const to fit the declared
// return type.
LPSTR PathFindFileNameA(LPCSTR p) { return const_cast<LPSTR>(FindFileName(p)); }
LPWSTR PathFindFileNameW(LPCWSTR p) { return const_cast<LPWSTR>(FindFileName(p)); }
LPSTR PathFindExtensionA(LPCSTR p) { return const_cast<LPSTR>(FindExtension(p)); }
LPWSTR PathFindExtensionW(LPCWSTR p) { return const_cast<LPWSTR>(FindExtension(p)); }
LPSTR PathGetArgsA(LPCSTR p) { return const_cast<LPSTR>(GetArgs(p)); }
LPWSTR PathGetArgsW(LPCWSTR p) { return const_cast<LPWSTR>(GetArgs(p)); }
int PathCommonPrefixA(LPCSTR a, LPCSTR b, LPSTR out) { return CommonPrefix(a, b, out); }
int PathCommonPrefixW(LPCWSTR a, LPCWSTR b, LPWSTR out) { return CommonPrefix(a, b, out); }

BOOL PathRemoveFileSpecA(LPSTR p) { return RemoveFileSpec(p); }
BOOL PathRemoveFileSpecW(LPWSTR p) { return RemoveFileSpec(p); }
void PathRemoveExtensionA(LPSTR p) {
  // When there is no extension this writes a zero over the terminator, which changes nothing.
  if (p) *const_cast<LPSTR>(FindExtension(p)) = 0;
}
void PathRemoveExtensionW(LPWSTR p) {
  if (p) *const_cast<LPWSTR>(FindExtension(p)) = 0;
}
// A null extension becomes empty text here, so the call then removes the existing extension.
BOOL PathRenameExtensionA(LPSTR p, LPCSTR ext) { return RenameExtension(p, ext ? ext : ""); }
BOOL PathRenameExtensionW(LPWSTR p, LPCWSTR ext) { return RenameExtension(p, ext ? ext : u""); }
BOOL PathAddExtensionA(LPSTR p, LPCSTR ext) { return AddExtension(p, ext); }
BOOL PathAddExtensionW(LPWSTR p, LPCWSTR ext) { return AddExtension(p, ext); }
LPSTR PathAddBackslashA(LPSTR p) { return AddBackslash(p); }
LPWSTR PathAddBackslashW(LPWSTR p) { return AddBackslash(p); }
LPSTR PathRemoveBackslashA(LPSTR p) { return RemoveBackslash(p); }
LPWSTR PathRemoveBackslashW(LPWSTR p) { return RemoveBackslash(p); }
void PathStripPathA(LPSTR p) { StripPath(p); }
void PathStripPathW(LPWSTR p) { StripPath(p); }
BOOL PathStripToRootA(LPSTR p) { return StripToRoot(p); }
BOOL PathStripToRootW(LPWSTR p) { return StripToRoot(p); }
BOOL PathQuoteSpacesA(LPSTR p) { return QuoteSpaces(p); }
BOOL PathQuoteSpacesW(LPWSTR p) { return QuoteSpaces(p); }
BOOL PathUnquoteSpacesA(LPSTR p) { return UnquoteSpaces(p); }
BOOL PathUnquoteSpacesW(LPWSTR p) { return UnquoteSpaces(p); }
void PathRemoveArgsA(LPSTR p) { RemoveArgs(p); }
void PathRemoveArgsW(LPWSTR p) { RemoveArgs(p); }
BOOL PathMakePrettyA(LPSTR) { return FALSE; }
BOOL PathMakePrettyW(LPWSTR) { return FALSE; }

BOOL PathAppendA(LPSTR p, LPCSTR more) { return Append(p, more); }
BOOL PathAppendW(LPWSTR p, LPCWSTR more) { return Append(p, more); }
LPSTR PathCombineA(LPSTR dest, LPCSTR dir, LPCSTR file) { return CombineInto(dest, dir, file); }
LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) { return CombineInto(dest, dir, file); }
BOOL PathCanonicalizeA(LPSTR out, LPCSTR in) { return CanonicalizeInto(out, in); }
BOOL PathCanonicalizeW(LPWSTR out, LPCWSTR in) { return CanonicalizeInto(out, in); }
BOOL PathRelativePathToA(LPSTR out, LPCSTR from, DWORD af, LPCSTR to, DWORD at) {
  return RelativePathTo(out, from, af, to, at);
}
BOOL PathRelativePathToW(LPWSTR out, LPCWSTR from, DWORD af, LPCWSTR to, DWORD at) {
  return RelativePathTo(out, from, af, to, at);
}
BOOL PathCompactPathExA(LPSTR out, LPCSTR src, UINT cchMax, DWORD flags) { return CompactPathEx(out, src, cchMax, flags); }
BOOL PathCompactPathExW(LPWSTR out, LPCWSTR src, UINT cchMax, DWORD flags) {
  return CompactPathEx(out, src, cchMax, flags);
}

BOOL PathFileExistsA(LPCSTR p) { return FileExists(ToUtf8(p)); }
BOOL PathFileExistsW(LPCWSTR p) { return FileExists(ToUtf8(p)); }
BOOL PathIsDirectoryA(LPCSTR p) { return IsDirectory(ToUtf8(p)); }
BOOL PathIsDirectoryW(LPCWSTR p) { return IsDirectory(ToUtf8(p)); }
// Null and empty text count as relative, while "X:name" does not, because its drive prefix is a
// root of length 2.
BOOL PathIsRelativeA(LPCSTR p) { return RootLen(p) ? FALSE : TRUE; }
BOOL PathIsRelativeW(LPCWSTR p) { return RootLen(p) ? FALSE : TRUE; }
BOOL PathIsRootA(LPCSTR p) { return IsRoot(ToUtf8(p)); }
BOOL PathIsRootW(LPCWSTR p) { return IsRoot(ToUtf8(p)); }
BOOL PathIsSameRootA(LPCSTR a, LPCSTR b) { return IsSameRoot(a, b); }
BOOL PathIsSameRootW(LPCWSTR a, LPCWSTR b) { return IsSameRoot(a, b); }
BOOL PathIsUNCA(LPCSTR) { return FALSE; }
BOOL PathIsUNCW(LPCWSTR) { return FALSE; }
BOOL PathMatchSpecA(LPCSTR file, LPCSTR spec) { return MatchSpec(file, spec); }
BOOL PathMatchSpecW(LPCWSTR file, LPCWSTR spec) { return MatchSpec(file, spec); }

// ---- the C runtime ----

namespace {

// max includes the terminator and must be at least 1. Longer parts are cut without notice, and a
// null out means the caller does not want that part.
template <class C>
void PutPart(C* out, size_t max, const C* from, size_t n) {
  if (!out) return;
  n = std::min(n, max - 1);
  std::copy(from, from + n, out);
  out[n] = 0;
}

// Cuts the path into four adjoining pieces, so that joined again they give the original:
// "C:/a/b.tar.gz" becomes "C:", "/a/", "b.tar" and ".gz". Absent parts are written as empty text.
template <class C>
void SplitPath(const C* path, C* drive, C* dir, C* fname, C* ext) {
  static const C empty[] = {0};
  if (!path) path = empty;
  const C* p = path;
  if (IsAsciiLetter(p[0]) && p[1] == C(':')) {
    PutPart(drive, _MAX_DRIVE, p, 2);
    p += 2;
  } else {
    PutPart(drive, _MAX_DRIVE, p, 0);
  }
  const C* lastSep = nullptr;
  for (const C* q = p; *q; ++q)
    if (IsSep(*q)) lastSep = q;
  // The folder part keeps its final separator; without any separator the name starts right after
  // the drive.
  const C* name = lastSep ? lastSep + 1 : p;
  PutPart(dir, _MAX_DIR, p, name - p);
  const C* end = name + Len(name);
  // Unlike FindExtension, a space does not end the search, so "a.b c" has the extension ".b c". A
  // name with only a leading dot is all extension.
  const C* dot = nullptr;
  for (const C* q = name; q < end; ++q)
    if (*q == C('.')) dot = q;
  if (!dot) dot = end;
  PutPart(fname, _MAX_FNAME, name, dot - name);
  PutPart(ext, _MAX_EXT, dot, end - dot);
}

template <class C>
void MakePath(C* path, const C* drive, const C* dir, const C* fname, const C* ext) {
  if (!path) return;
  std::basic_string<C> s;
  if (drive && *drive) {
    // Only the first character of drive is used, so "C" and "C:" give the same prefix.
    s += drive[0];
    s += C(':');
  }
  if (dir && *dir) {
    s += dir;
    if (!IsSep(s.back())) s += C('/');
  }
  if (fname) s += fname;
  if (ext && *ext) {
    if (*ext != C('.')) s += C('.');
    s += ext;
  }
  // The text is complete before path is written, so path may also be one of the inputs. A result
  // that is too long is truncated.
  PutPart(path, _MAX_PATH, s.c_str(), s.size());
}

}  // namespace

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  SplitPath(path, drive, dir, fname, ext);
}
void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext) {
  SplitPath(path, drive, dir, fname, ext);
}
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  MakePath(path, drive, dir, fname, ext);
}
void _wmakepath(WCHAR* path, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext) {
  MakePath(path, drive, dir, fname, ext);
}

char* _fullpath(char* absPath, const char* relPath, size_t maxLength) {
  // Missing or empty input stands for the current folder.
  const char* name = relPath && *relPath ? relPath : ".";
  DWORD need = GetFullPathNameA(name, 0, nullptr, nullptr);
  if (!need) return nullptr;
  std::string full(need, '\0');
  DWORD len = GetFullPathNameA(name, need, full.data(), nullptr);
  // The second call returns the length without the terminator, so this drops the extra character
  // that the first size included.
  full.resize(len);
  if (!absPath) {
    // The caller owns this buffer and releases it with free. It has at least _MAX_PATH characters
    // even for a short path.
    size_t size = std::max<size_t>(full.size() + 1, _MAX_PATH);
    absPath = static_cast<char*>(std::malloc(size));
    if (!absPath) return nullptr;
  } else if (full.size() + 1 > maxLength) {
    // A buffer that is too small is left unwritten.
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(absPath, full.c_str(), full.size() + 1);
  return absPath;
}

WCHAR* _wfullpath(WCHAR* absPath, const WCHAR* relPath, size_t maxLength) {
  std::string rel = Utf8FromWide(relPath);
  // Lets the narrow version resolve the path into its own allocation. maxLength is checked below
  // instead, because it counts UTF-16 units and not UTF-8 bytes.
  char* full = _fullpath(nullptr, rel.c_str(), static_cast<size_t>(-1));
  if (!full) return nullptr;
  std::u16string w = win32::Utf8ToUtf16(full);
  // The narrow buffer came from malloc in _fullpath and is released as soon as it is converted,
  // before the paths that return early.
  std::free(full);
  if (!absPath) {
    size_t size = std::max<size_t>(w.size() + 1, _MAX_PATH);
    absPath = static_cast<WCHAR*>(std::malloc(size * sizeof(WCHAR)));
    if (!absPath) return nullptr;
  } else if (w.size() + 1 > maxLength) {
    errno = ERANGE;
    return nullptr;
  }
  std::copy(w.begin(), w.end(), absPath);
  absPath[w.size()] = 0;
  return absPath;
}
