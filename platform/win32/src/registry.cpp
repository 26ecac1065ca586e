// The registry API over hives kept as text files (format in registry_internal.h).
#include "win32/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>

#include "files_internal.h"
#include "registry_internal.h"
#include "shlwapi.h"
#include "win32/errors.h"
#include "win32/files.h"
#include "win32/handles.h"

using win32::internal::FoldUtf8;
using win32::internal::Utf8FromWide;
using win32::reg::Key;
using win32::reg::Value;

namespace {

// The values index kHiveNames, Registry::hives and Registry::batchLocks, and are the bit numbers
// in t_snapshotLooked. A new hive goes before kHiveCount and also needs its name, a case in
// Resolve and a -1 in batchLocks, where a 0 would pass for a held lock.
enum Hive { kClassesRoot, kCurrentUser, kLocalMachine, kUsers, kCurrentConfig, kHiveCount };
const char* const kHiveNames[kHiveCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                            "HKEY_USERS", "HKEY_CURRENT_CONFIG"};

// What identifies one version of a hive file: every write replaces the file by a new one.
struct Stamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  // An inode number can be used again once a file is replaced, so the size and both times are
  // compared too. Two stamps of a missing file are equal, which lets an absent hive stay cached as
  // empty.
  bool operator==(const Stamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Stamp StampOf(const struct stat& st) {
  Stamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

// One cached hive. The root is there even before loading, so an absent file reads as an empty
// hive. Assigning a fresh HiveState frees the tree, and with it whatever Key pointers were taken
// from it.
struct HiveState {
  std::unique_ptr<Key> root = std::make_unique<Key>();
  Stamp stamp;
  bool loaded = false;
  bool damaged = false;  // the file read had lines that could not be read
};

// The cache shared by the whole process. The mutex guards these fields and stays locked while a
// callback uses a Key, because Refresh may replace the trees. The batch is shared too: a change
// made by another thread while one is open joins it.
struct Registry {
  std::mutex mu;
  std::string dir;
  HiveState hives[kHiveCount];
  // The open batch: its depth, the locked lock files of the hives it changed (their changes not
  // saved yet), and the first failed save while it was open.
  int batchDepth = 0;
  // The descriptor of each hive's lock file, or -1 while the batch does not hold it. As long as it
  // is held, the cached tree is newer than the file.
  int batchLocks[kHiveCount] = {-1, -1, -1, -1, -1};
  LSTATUS batchStatus = ERROR_SUCCESS;
};

Registry& TheRegistry() {
  static Registry* r = new Registry;  // never destroyed: keys may be closed by static destructors
  return *r;
}

std::string HivePath(const std::string& dir, int hive) { return dir + "/" + kHiveNames[hive] + ".reg"; }

LSTATUS SaveBatch(Registry& r);

// The calling thread's open snapshots, and the hives whose file it has looked at in them.
thread_local int t_snapshots = 0;
// One bit per hive, 1u << hive. It counts only while t_snapshots is above zero, and the outermost
// snapshot clears it.
thread_local unsigned t_snapshotLooked = 0;

// Brings the cached hive up to date with its file; for a read in a snapshot, once. Caller holds
// r.mu. A change always starts from the file, under its lock, so that no other's change is lost.
void Refresh(Registry& r, int hive, bool reading = false) {
  std::string dir = win32::RegistryDirectory();
  // The folder is worked out on each call, so a changed environment is noticed here. SaveBatch has
  // to run before r.dir is replaced, because Save builds its path from r.dir.
  if (dir != r.dir) {
    SaveBatch(r);  // the batch's changes belong to the folder they were made in
    for (HiveState& h : r.hives) h = HiveState();
    r.dir = dir;
  }
  if (r.batchLocks[hive] >= 0) return;  // nobody else can have written it: the cache is newer
  HiveState& h = r.hives[hive];
  // In a snapshot, a hive this thread has already looked at is used without another stat. The
  // loaded test still forces a read when a failed save or a reset has dropped the cache.
  if (reading && t_snapshots > 0) {
    if (h.loaded && (t_snapshotLooked & (1u << hive))) return;
    t_snapshotLooked |= 1u << hive;
  }
  std::string path = HivePath(dir, hive);
  struct stat st;
  Stamp now;
  if (stat(path.c_str(), &st) == 0) now = StampOf(st);
  // An equal stamp means the parsed tree still matches the file, which saves reading and parsing
  // it again.
  if (h.loaded && now == h.stamp) return;
  h = HiveState();
  h.loaded = true;
  if (!now.exists) return;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // The stamp is taken from the open descriptor, not from the stat above: the file may have been
  // replaced in between, and the stamp must describe the text that is actually read.
  if (fstat(fd, &st) == 0) h.stamp = StampOf(st);
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  h.damaged = !win32::reg::ParseHive(text, *h.root);
}

// Removes temporary files left by a writer that died. Caller holds the hive's lock file.
void RemoveStaleTemporaries(const std::string& dir, int hive) {
  // The prefix names this hive alone, since only its lock is held. A temporary file of another
  // hive may belong to a writer still at work.
  std::string prefix = std::string(kHiveNames[hive]) + ".reg.tmp-";
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d))
    if (std::string_view(e->d_name).substr(0, prefix.size()) == prefix) unlink((dir + "/" + e->d_name).c_str());
  closedir(d);
}

// Writes the hive's file anew, atomically.
LSTATUS Save(Registry& r, int hive) {
  // Needs r.mu and the hive's lock file held. On failure the tree is left as it is, so the callers
  // clear loaded to have the file read again.
  HiveState& h = r.hives[hive];
  std::string path = HivePath(r.dir, hive);
  if (h.damaged && h.stamp.exists) {
    // Keep the unreadable original beside the hive before it is replaced.
    std::string keep = path + ".damaged-" + std::to_string(static_cast<long long>(time(nullptr)));
    // The hard link keeps the old file alive under a second name. This relies on
    // ReplaceFileContents putting a new file at the path, not rewriting the old one in place.
    if (link(path.c_str(), keep.c_str()) == 0) h.damaged = false;
  }
  RemoveStaleTemporaries(r.dir, hive);
  int error = win32::ReplaceFileContents(path, win32::reg::FormatHive(*h.root, kHiveNames[hive]), 0600);
  if (error) return error == EACCES || error == EROFS ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
  struct stat st;
  // With the new stamp recorded, the next Refresh does not parse the file this process has just
  // written.
  if (stat(path.c_str(), &st) == 0) h.stamp = StampOf(st);
  h.damaged = false;
  return ERROR_SUCCESS;
}

// Saves the hives the open batch changed and unlocks them; the first failure is kept in
// r.batchStatus. Caller holds r.mu.
LSTATUS SaveBatch(Registry& r) {
  // Each hive is saved before its lock is dropped, so no other process can slip a change in
  // between. A failure does not stop the loop, and the remaining hives are still saved. The batch
  // depth is not touched: a batch that is still open can lock hives again afterwards.
  for (int hive = 0; hive < kHiveCount; ++hive) {
    int& lockFd = r.batchLocks[hive];
    if (lockFd < 0) continue;
    LSTATUS saved = Save(r, hive);
    if (saved != ERROR_SUCCESS) {
      r.hives[hive].loaded = false;  // the cache holds changes the file does not: read it again
      if (r.batchStatus == ERROR_SUCCESS) r.batchStatus = saved;
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    lockFd = -1;
  }
  return r.batchStatus;
}

// Locks the hive's lock file. In a batch that holds other hives, it never waits with them locked
// (two processes could each wait for the other): it saves and unlocks them first.
LSTATUS LockHive(Registry& r, const std::string& dir, int hive, int* lockFd) {
  // The lock sits on a file of its own because a save replaces the hive file. A lock on the hive
  // file itself would stay with the old one, and a second writer could lock the new one at the
  // same time.
  std::string lockPath = dir + "/" + kHiveNames[hive] + ".reg.lock";
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EACCES || errno == EROFS ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
  if (r.batchDepth > 0) {
    int rc;
    // LOCK_NB makes flock fail at once when another process holds the lock; only an interrupted
    // call is repeated.
    while ((rc = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
      *lockFd = fd;
      return ERROR_SUCCESS;
    }
    // Suppose this process holds the current user's hive and wants the local machine's, while
    // another holds them the other way round. Giving up what is held before the blocking wait
    // below breaks that circle. A save that fails here is kept in r.batchStatus and reported by
    // RegistryBatch::End.
    SaveBatch(r);
  }
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  *lockFd = fd;
  return ERROR_SUCCESS;
}

// Runs a read of a hive with the cache up to date.
LSTATUS ReadHive(int hive, const std::function<LSTATUS(Key&, const HiveState&)>& fn) {
  // The callback runs with r.mu locked, and std::mutex is not recursive, so it must not call back
  // into ReadHive, WriteHive or the API above them. Key pointers are good only until it returns;
  // results have to be copied out.
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mu);
  Refresh(r, hive, true);
  return fn(*r.hives[hive].root, r.hives[hive]);
}

// Runs a change of a hive under its lock file; `changed` set by fn makes the hive be saved.
LSTATUS WriteHive(int hive, const std::function<LSTATUS(Key&, bool& changed)>& fn) {
  // The order is what keeps changes from being lost: lock the hive's file, refresh the cache from
  // disk, apply the change, save, unlock. As in ReadHive, the callback runs with r.mu locked and
  // must not enter the registry again.
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mu);
  std::string dir = win32::RegistryDirectory();
  int rc = win32::internal::MakeDirs(dir, 0700);
  if (rc) return rc == EACCES || rc == EROFS ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
  // This has to come before the batchLocks test: a lock held in the old folder says nothing about
  // the hive in the new one. Refresh saves and releases those locks.
  if (dir != r.dir) Refresh(r, hive);  // saves a batch made in the folder left
  if (r.batchDepth > 0 && r.batchLocks[hive] >= 0) {
    // Locked by the batch since its first change: the change stays in the cache.
    bool changed = false;
    // The local flag is ignored here because the hive is already due to be saved when the batch
    // ends.
    return fn(*r.hives[hive].root, changed);
  }
  int lockFd = -1;
  LSTATUS locked = LockHive(r, dir, hive, &lockFd);
  if (locked != ERROR_SUCCESS) return locked;
  // Another process may have written the hive before the lock was won, so the file is checked
  // again now that nobody else can change it.
  Refresh(r, hive);
  bool changed = false;
  LSTATUS result = fn(*r.hives[hive].root, changed);
  // Ownership of the descriptor passes to r.batchLocks, and SaveBatch closes it. The result is
  // then only that of the change in memory; a failed save shows up at RegistryBatch::End. A hive
  // left unchanged is unlocked below even inside a batch.
  if (changed && r.batchDepth > 0) {
    r.batchLocks[hive] = lockFd;  // kept locked, saved when the batch ends
    return result;
  }
  if (changed) {
    LSTATUS saved = Save(r, hive);
    if (saved != ERROR_SUCCESS) {
      r.hives[hive].loaded = false;  // the cache holds a change the file does not: read it again
      result = saved;
    }
  }
  flock(lockFd, LOCK_UN);
  close(lockFd);
  return result;
}

// ---- handles ----

struct KeyObject : win32::HandleObject {
  // A handle holds a path and not a Key pointer, since a refresh rebuilds the tree. Each operation
  // walks the path again and answers ERROR_KEY_DELETED when it is gone. A key made again under the
  // same path is reached by the old handle.
  int hive = 0;
  std::vector<std::string> path;  // upper-cased names from the hive's root
  REGSAM access = 0;
};

// A copy of what a handle stands for, filled in by Resolve for opened and predefined keys alike,
// so that later code need not tell them apart.
struct KeyRef {
  int hive = 0;
  std::vector<std::string> path;
  REGSAM access = 0;
  bool predefined = false;
};

// Turns the generic rights into the registry rights that the operations test. The KEY_WOW64 bits
// are dropped because both views share one tree here. GENERIC_READ, for example, gains KEY_READ
// and so passes the KEY_QUERY_VALUE test in GetValue.
REGSAM NormalizeAccess(REGSAM sam) {
  REGSAM a = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (a & (MAXIMUM_ALLOWED | GENERIC_ALL)) a |= KEY_ALL_ACCESS;
  if (a & GENERIC_READ) a |= KEY_READ;
  if (a & GENERIC_WRITE) a |= KEY_WRITE;
  if (a & GENERIC_EXECUTE) a |= KEY_EXECUTE;
  return a;
}

LSTATUS Resolve(HKEY h, KeyRef* out) {
  uint32_t v = win32::HandleValue(h);
  // Values from 0x80000000 up are the predefined keys, which have no entry in the handle table.
  // They stand for a hive's root with an empty path and full access. Those without a hive here,
  // such as 0x80000004, are refused.
  if (v >= 0x80000000u) {
    switch (v) {
      case 0x80000000u: out->hive = kClassesRoot; break;
      case 0x80000001u: out->hive = kCurrentUser; break;
      case 0x80000002u: out->hive = kLocalMachine; break;
      case 0x80000003u: out->hive = kUsers; break;
      case 0x80000005u: out->hive = kCurrentConfig; break;
      default: return ERROR_INVALID_HANDLE;
    }
    out->path.clear();
    out->access = KEY_ALL_ACCESS;
    out->predefined = true;
    return ERROR_SUCCESS;
  }
  auto obj = win32::HandleGet<KeyObject>(h);
  if (!obj) return ERROR_INVALID_HANDLE;
  out->hive = obj->hive;
  out->path = obj->path;
  out->access = obj->access;
  out->predefined = false;
  return ERROR_SUCCESS;
}

HKEY NewKeyHandle(int hive, std::vector<std::string> path, REGSAM access) {
  auto obj = std::make_shared<KeyObject>();
  obj->hive = hive;
  obj->path = std::move(path);
  obj->access = NormalizeAccess(access);
  return win32::HandleNew<HKEY>(obj);
}

// The names must be folded already, as KeyObject keeps them. An empty path gives the root, and a
// missing name at any level gives null.
Key* Walk(Key& root, const std::vector<std::string>& folded) {
  Key* k = &root;
  for (const std::string& f : folded) {
    k = k->Child(f);
    if (!k) return nullptr;
  }
  return k;
}

// Splits a sub-key path into names (kept valid UTF-8). Null and "" give no names.
LSTATUS SplitSubKey(const char* sub, std::vector<std::string>* names) {
  // A leading backslash is refused, while doubled and trailing ones are skipped: A, two
  // backslashes, B and a final backslash give the names A and B. The last round sets start to one
  // past the length, which ends the loop.
  names->clear();
  if (!sub || !*sub) return ERROR_SUCCESS;
  if (*sub == '\\') return ERROR_BAD_PATHNAME;
  std::string_view s(sub);
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('\\', start);
    if (end == std::string_view::npos) end = s.size();
    // Going through UTF-16 and back settles the name in the form that a wide caller's name is
    // converted to.
    if (end > start) names->push_back(win32::Utf16ToUtf8(win32::Utf8ToUtf16(s.substr(start, end - start))));
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// Gives value names the same UTF-16 round trip as key names. Null becomes the empty name, which is
// that of a key's default value.
std::string NormalizeName(const char* name) {
  return name ? win32::Utf16ToUtf8(win32::Utf8ToUtf16(name)) : std::string();
}

// ---- string data conversions between the stored UTF-16 and the 8-bit API ----

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Reads the bytes as little-endian UTF-16, so 41 00 becomes 0x0041. An odd byte at the end is
// dropped: three bytes give one unit.
std::u16string UnitsOf(const std::vector<BYTE>& d) {
  std::u16string u(d.size() / 2, u'\0');
  for (size_t i = 0; i < u.size(); ++i) u[i] = static_cast<char16_t>(d[2 * i] | (d[2 * i + 1] << 8));
  return u;
}

std::vector<BYTE> BytesOf(const std::u16string& u) {
  std::vector<BYTE> d(u.size() * 2);
  for (size_t i = 0; i < u.size(); ++i) {
    d[2 * i] = static_cast<BYTE>(u[i] & 0xFF);
    d[2 * i + 1] = static_cast<BYTE>(u[i] >> 8);
  }
  return d;
}

// Text is stored as UTF-16 whichever API wrote it. The count is passed along with the pointer, so
// the zeros between the strings of a REG_MULTI_SZ do not end it, and a terminator is stored only
// if cb counts it: "Hi" with 3 bytes is stored as 6.
std::vector<BYTE> StoredFromAnsi(DWORD type, const BYTE* data, DWORD cb) {
  if (!data || !cb) return {};
  if (!IsStringType(type)) return std::vector<BYTE>(data, data + cb);
  return BytesOf(win32::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), cb)));
}

// The way back from StoredFromAnsi. The size changes with it, so callers must measure the
// converted bytes, not the stored ones.
std::vector<BYTE> AnsiFromStored(DWORD type, const std::vector<BYTE>& d) {
  if (!IsStringType(type)) return d;
  std::string s = win32::Utf16ToUtf8(UnitsOf(d));
  return std::vector<BYTE>(s.begin(), s.end());
}

// The time is that of the hive's file, so the keys of one hive share it, and changes waiting in a
// batch do not show yet. Without a file it is zero.
FILETIME FileTimeOf(const HiveState& h) {
  FILETIME ft{0, 0};
  if (!h.stamp.exists) return ft;
  // FILETIME counts steps of 100 ns from 1601, and 11644473600 is the number of seconds from there
  // to 1970. A file time of 0 s and 500 ns gives 116444736000000000 + 5.
  uint64_t t = (static_cast<uint64_t>(h.stamp.mtime.tv_sec) + 11644473600ull) * 10000000ull +
               static_cast<uint64_t>(h.stamp.mtime.tv_nsec) / 100;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

// ---- core operations on UTF-8 names; data in stored form ----

LSTATUS OpenOrCreate(HKEY parent, const char* sub, REGSAM sam, PHKEY out, bool create, LPDWORD disposition,
                     bool sameHandleForEmpty) {
  // Shared by the create and open calls. It resolves the parent, builds the full folded path,
  // checks or creates the keys in the hive, and makes a handle last, so a failure leaves a null in
  // *out once out itself is valid.
  if (!out) return ERROR_INVALID_PARAMETER;
  *out = nullptr;
  KeyRef ref;
  LSTATUS rc = Resolve(parent, &ref);
  if (rc) return rc;
  std::vector<std::string> names;
  rc = SplitSubKey(sub, &names);
  if (rc) return rc;
  std::vector<std::string> path = ref.path;
  for (const std::string& n : names) path.push_back(FoldUtf8(n));
  // No key can lie deeper than the limit, so opening one reports it as not found, while creating
  // one is refused as a bad path.
  if (path.size() > win32::reg::kMaxKeyDepth) return create ? ERROR_BAD_PATHNAME : ERROR_FILE_NOT_FOUND;
  // Here the caller gets back the handle it passed in, not a second one, so closing the result
  // closes the original unless that is a predefined key. Other calls with an empty name go on to
  // make a new handle with the rights asked for.
  if (names.empty() && (ref.predefined || sameHandleForEmpty)) {
    // The same key: predefined keys (and the old calls) give back the handle passed in.
    rc = ReadHive(ref.hive, [&](Key& root, const HiveState&) -> LSTATUS {
      return Walk(root, ref.path) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    });
    if (rc) return rc;
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    *out = parent;
    return ERROR_SUCCESS;
  }
  if (!create) {
    rc = ReadHive(ref.hive, [&](Key& root, const HiveState&) -> LSTATUS {
      // Tells a parent that was deleted after its handle was opened from a sub-key that is simply
      // not there.
      if (!Walk(root, ref.path)) return ERROR_KEY_DELETED;
      return Walk(root, path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
  } else {
    // Most creations find the key there already: look before taking the write lock.
    bool exists = false;
    rc = ReadHive(ref.hive, [&](Key& root, const HiveState&) -> LSTATUS {
      if (!Walk(root, ref.path)) return ERROR_KEY_DELETED;
      exists = Walk(root, path) != nullptr;
      return ERROR_SUCCESS;
    });
    if (rc) return rc;
    DWORD disp = REG_OPENED_EXISTING_KEY;
    if (!exists) {
      // The lock was not held during the look above, so another process may have made or deleted
      // keys since. The walk starts again from the parent, and only names still missing are
      // created.
      rc = WriteHive(ref.hive, [&](Key& root, bool& changed) -> LSTATUS {
        Key* k = Walk(root, ref.path);
        if (!k) return ERROR_KEY_DELETED;
        for (const std::string& n : names) {
          bool created = false;
          // The right to create is needed only where a name is missing; passing through existing
          // keys does not ask for it. The right tested is that of the parent handle, not the one
          // being requested in sam.
          if (!k->Child(FoldUtf8(n)) && !(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
          // The name goes in as the caller wrote it, while lookups use the folded form. One
          // created level is enough to report REG_CREATED_NEW_KEY.
          k = k->ChildOrCreate(n, &created);
          if (created) changed = true, disp = REG_CREATED_NEW_KEY;
        }
        return ERROR_SUCCESS;
      });
    }
    if (!rc && disposition) *disposition = disp;
  }
  if (rc) return rc;
  *out = NewKeyHandle(ref.hive, std::move(path), sam);
  return ERROR_SUCCESS;
}

// Opens `sub` below `h` for a one-off operation; `h` itself when sub is empty.
struct TempKey {
  HKEY key = nullptr;
  // True only for a handle that Open made. A borrowed handle belongs to the caller and must
  // outlive this object.
  bool owned = false;
  ~TempKey() {
    if (owned) RegCloseKey(key);
  }
  // With an empty sub the rights in sam are not applied, so the caller's own handle decides what
  // the following GetValue or SetValue may do.
  LSTATUS Open(HKEY h, const char* sub, REGSAM sam, bool create) {
    if (!sub || !*sub) {
      key = h;
      return ERROR_SUCCESS;
    }
    LSTATUS rc = OpenOrCreate(h, sub, sam, &key, create, nullptr, false);
    owned = rc == ERROR_SUCCESS;
    return rc;
  }
};

// Copies the value out while the hive is locked, so the caller can convert and measure it
// afterwards without holding anything.
LSTATUS GetValue(HKEY h, const std::string& name, Value* out) {
  KeyRef ref;
  LSTATUS rc = Resolve(h, &ref);
  if (rc) return rc;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return ReadHive(ref.hive, [&](Key& root, const HiveState&) -> LSTATUS {
    Key* k = Walk(root, ref.path);
    if (!k) return ERROR_KEY_DELETED;
    Value* v = k->FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    *out = *v;
    return ERROR_SUCCESS;
  });
}

// The data must be in stored form already, that is UTF-16 for the string types. Adds the value or
// replaces both its type and its data.
LSTATUS SetValue(HKEY h, const std::string& name, DWORD type, std::vector<BYTE> data) {
  KeyRef ref;
  LSTATUS rc = Resolve(h, &ref);
  if (rc) return rc;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return WriteHive(ref.hive, [&](Key& root, bool& changed) -> LSTATUS {
    Key* k = Walk(root, ref.path);
    if (!k) return ERROR_KEY_DELETED;
    Value* v = k->FindValue(name);
    if (v) {
      // Writing what is already there leaves changed false, so the hive file is neither rewritten
      // nor given a new time.
      if (v->type == type && v->data == data) return ERROR_SUCCESS;
      v->type = type;
      v->data = std::move(data);
    } else {
      k->AddValue(Value{name, type, std::move(data)});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS DeleteValue(HKEY h, const std::string& name) {
  KeyRef ref;
  LSTATUS rc = Resolve(h, &ref);
  if (rc) return rc;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return WriteHive(ref.hive, [&](Key& root, bool& changed) -> LSTATUS {
    Key* k = Walk(root, ref.path);
    if (!k) return ERROR_KEY_DELETED;
    if (!k->RemoveValue(name)) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Chooses how far DeleteKey goes. Only kContents leaves the key itself in place.
enum class DeleteMode { kLeafOnly, kTree, kContents };

// kLeafOnly: the key named by sub (or h itself for ""), refused when it has sub-keys.
// kTree: the key named by sub and everything below it. kContents: everything below h.
LSTATUS DeleteKey(HKEY h, const char* sub, DeleteMode mode) {
  KeyRef ref;
  LSTATUS rc = Resolve(h, &ref);
  if (rc) return rc;
  std::vector<std::string> names;
  if (mode != DeleteMode::kContents) {
    rc = SplitSubKey(sub, &names);
    if (rc) return rc;
  }
  std::vector<std::string> path = ref.path;
  for (const std::string& n : names) path.push_back(FoldUtf8(n));
  // Besides protecting the root, this guarantees at least one name in the path, which path.back()
  // and path.end() - 1 below depend on.
  if (mode != DeleteMode::kContents && path.empty()) return ERROR_ACCESS_DENIED;  // a hive's root
  return WriteHive(ref.hive, [&](Key& root, bool& changed) -> LSTATUS {
    Key* base = Walk(root, ref.path);
    if (!base) return ERROR_KEY_DELETED;
    if (mode == DeleteMode::kContents) {
      // Clearing a key that is already empty does not cause a save.
      changed = !base->children().empty() || !base->values().empty();
      base->Clear();
      return ERROR_SUCCESS;
    }
    // A key is removed through its parent, so the walk stops one level above it. A missing level
    // on the way and a missing key both give ERROR_FILE_NOT_FOUND.
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    Key* parent = Walk(root, parentPath);
    Key* target = parent ? parent->Child(path.back()) : nullptr;
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (mode == DeleteMode::kLeafOnly && !target->children().empty()) return ERROR_ACCESS_DENIED;
    parent->RemoveChild(path.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

// The name lengths are in characters of the calling API without a terminator; maxValueLen is in
// bytes. They start at zero, which is also the answer for a key with nothing in it.
struct KeyInfo {
  DWORD subKeys = 0, maxSubKeyLen = 0, values = 0, maxValueNameLen = 0, maxValueLen = 0;
  FILETIME lastWrite{0, 0};
};

LSTATUS QueryInfo(HKEY h, bool wide, KeyInfo* info) {
  KeyRef ref;
  LSTATUS rc = Resolve(h, &ref);
  if (rc) return rc;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  // Names are kept as UTF-8, so the length depends on the caller: an e with an acute accent counts
  // as 2 for the 8-bit API and as 1 for the wide one. Value sizes below differ the same way, a
  // stored "Hi" with its terminator being 6 bytes wide and 3 narrow.
  auto len = [wide](const std::string& s) -> DWORD {
    return static_cast<DWORD>(wide ? win32::Utf8ToUtf16(s).size() : s.size());
  };
  return ReadHive(ref.hive, [&](Key& root, const HiveState& hs) -> LSTATUS {
    Key* k = Walk(root, ref.path);
    if (!k) return ERROR_KEY_DELETED;
    info->subKeys = static_cast<DWORD>(k->children().size());
    for (const auto& [f, c] : k->children()) info->maxSubKeyLen = std::max(info->maxSubKeyLen, len(c->name));
    info->values = static_cast<DWORD>(k->values().size());
    for (const Value& v : k->values()) {
      info->maxValueNameLen = std::max(info->maxValueNameLen, len(v.name));
      DWORD size = static_cast<DWORD>(wide ? v.data.size() : AnsiFromStored(v.type, v.data).size());
      info->maxValueLen = std::max(info->maxValueLen, size);
    }
    info->lastWrite = FileTimeOf(hs);
    return ERROR_SUCCESS;
  });
}

// Nothing is remembered between calls: the index is a position in the key as it is now. A caller
// that adds or removes sub-keys while it counts up can therefore skip or repeat some.
LSTATUS SubKeyName(HKEY h, DWORD index, std::string* name, FILETIME* ft) {
  KeyRef ref;
  LSTATUS rc = Resolve(h, &ref);
  if (rc) return rc;
  if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return ReadHive(ref.hive, [&](Key& root, const HiveState& hs) -> LSTATUS {
    Key* k = Walk(root, ref.path);
    if (!k) return ERROR_KEY_DELETED;
    Key* child = k->ChildAt(index);
    if (!child) return ERROR_NO_MORE_ITEMS;
    *name = child->name;
    *ft = FileTimeOf(hs);
    return ERROR_SUCCESS;
  });
}

// Works by position like SubKeyName. ERROR_NO_MORE_ITEMS past the last value is how an enumeration
// ends.
LSTATUS ValueAt(HKEY h, DWORD index, Value* out) {
  KeyRef ref;
  LSTATUS rc = Resolve(h, &ref);
  if (rc) return rc;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return ReadHive(ref.hive, [&](Key& root, const HiveState&) -> LSTATUS {
    Key* k = Walk(root, ref.path);
    if (!k) return ERROR_KEY_DELETED;
    if (index >= k->values().size()) return ERROR_NO_MORE_ITEMS;
    *out = k->values()[index];
    return ERROR_SUCCESS;
  });
}

// Hands data out in the RegQueryValueEx way. `unit` is the character size of string types.
LSTATUS HandOut(const std::vector<BYTE>& data, DWORD type, size_t unit, LPBYTE lpData, LPDWORD lpcbData) {
  // Without a buffer only the size is reported, and without a size pointer there is nothing to
  // report. A buffer whose size is unknown is refused.
  if (!lpcbData) return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(data.size());
  if (lpData) {
    // The size needed is handed back, so the caller can come again with a larger buffer; nothing
    // is copied.
    if (*lpcbData < need) {
      *lpcbData = need;
      return ERROR_MORE_DATA;
    }
    if (need) std::memcpy(lpData, data.data(), need);
    // A text stored without its terminator gets one when there is room; it is not counted.
    bool terminated = need >= unit && std::all_of(data.end() - unit, data.end(), [](BYTE b) { return b == 0; });
    // "Hi" stored as 4 wide bytes and read into 6 gets bytes 4 and 5 cleared, yet the reported
    // size stays 4. The need >= unit test above keeps the look at the last character inside the
    // data.
    if (IsStringType(type) && !terminated && *lpcbData >= need + unit) std::memset(lpData + need, 0, unit);
  }
  *lpcbData = need;
  return ERROR_SUCCESS;
}

// The count goes in with room for the terminator and comes out without it: "abc" needs 4 and
// returns 3. When the buffer is too small, the count is left as it was.
template <class C>
LSTATUS NameOut(const std::basic_string<C>& name, C* out, LPDWORD cch) {
  if (!out || !cch) return ERROR_INVALID_PARAMETER;
  if (*cch < name.size() + 1) return ERROR_MORE_DATA;
  std::copy(name.begin(), name.end(), out);
  out[name.size()] = 0;
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Expands %NAME% from the environment; unknown names stay as written.
std::u16string ExpandEnvironment(const std::u16string& in) {
  std::string s = win32::Utf16ToUtf8(in), out;
  size_t i = 0;
  while (i < s.size()) {
    size_t pct = s.find('%', i);
    size_t close = pct == std::string::npos ? std::string::npos : s.find('%', pct + 1);
    // Without a closing percent sign there is no name left to expand, so the rest is copied as it
    // is.
    if (close == std::string::npos) {
      out += s.substr(i);
      break;
    }
    out += s.substr(i, pct - i);
    std::string name = s.substr(pct + 1, close - pct - 1);
    const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
    if (v) {
      out += v;
      i = close + 1;
    } else {
      // Only the opening percent sign and the name are copied. The closing one is looked at again,
      // as it may open the next name: in 100%%HOME% the first pair is empty and gives 100%, and
      // the second sign then starts %HOME%, which is expanded.
      out += s.substr(pct, close - pct);
      i = close;
    }
  }
  return win32::Utf8ToUtf16(out);
}

// Types not listed give 0, which no mask in GetValueTyped can match, so they are refused there.
DWORD RestrictionBit(DWORD type) {
  switch (type) {
    case REG_NONE: return RRF_RT_REG_NONE;
    case REG_SZ: return RRF_RT_REG_SZ;
    case REG_EXPAND_SZ: return RRF_RT_REG_EXPAND_SZ;
    case REG_BINARY: return RRF_RT_REG_BINARY;
    case REG_DWORD: return RRF_RT_REG_DWORD;
    case REG_MULTI_SZ: return RRF_RT_REG_MULTI_SZ;
    case REG_QWORD: return RRF_RT_REG_QWORD;
  }
  return 0;
}

// Reads the value, expands and terminates text, checks the resulting type against the mask,
// converts it for the caller and only then deals with the buffer. The type test thus sees an
// expanded REG_EXPAND_SZ as REG_SZ.
LSTATUS GetValueTyped(HKEY hkey, const char* sub, const std::string& name, DWORD flags, bool wide,
                      LPDWORD pdwType, PVOID pvData, LPDWORD pcbData) {
  DWORD rt = flags & RRF_RT_ANY;
  // Asking for REG_EXPAND_SZ itself needs RRF_NOEXPAND (expanded texts come back as REG_SZ).
  bool expandAsked = (rt & RRF_RT_REG_EXPAND_SZ) && rt != RRF_RT_ANY;
  if (!rt || (pvData && !pcbData) || (expandAsked && !(flags & RRF_NOEXPAND))) return ERROR_INVALID_PARAMETER;
  // Reads *pcbData at the moment it is called, so it must run while that still holds the caller's
  // buffer size.
  auto fail = [&](LSTATUS rc) {
    if ((flags & RRF_ZEROONFAILURE) && pvData && pcbData) std::memset(pvData, 0, *pcbData);
    return rc;
  };
  TempKey key;
  LSTATUS rc = key.Open(hkey, sub, KEY_QUERY_VALUE, false);
  if (rc) return fail(rc);
  Value v;
  rc = GetValue(key.key, name, &v);
  if (rc) return fail(rc);
  DWORD type = v.type;
  std::u16string text;
  if (IsStringType(type)) {
    text = UnitsOf(v.data);
    // The text is cut at its first zero before expanding, so that nothing stored behind the
    // terminator is carried along.
    if (type == REG_EXPAND_SZ && !(flags & RRF_NOEXPAND)) {
      size_t end = text.find(u'\0');
      text = ExpandEnvironment(text.substr(0, end));
      type = REG_SZ;
    }
    // Always terminated: one zero for a text, two for a list.
    if (text.empty() || text.back() != 0) text += u'\0';
    // An empty list got one zero from the line above and gets its second here; a list ending in a
    // single zero gets the one that closes it.
    if (type == REG_MULTI_SZ && (text.size() < 2 || text[text.size() - 2] != 0)) text += u'\0';
  }
  bool allowed = (RestrictionBit(type) & rt) != 0;
  // RRF_RT_DWORD and RRF_RT_QWORD are masks that include REG_BINARY as well. When exactly one of
  // them is asked for, binary data passes only if it has the size of that number.
  if (type == REG_BINARY && rt == RRF_RT_DWORD) allowed = v.data.size() == 4;
  if (type == REG_BINARY && rt == RRF_RT_QWORD) allowed = v.data.size() == 8;
  if (!allowed) return fail(ERROR_UNSUPPORTED_TYPE);
  std::vector<BYTE> out;
  if (IsStringType(type)) {
    if (wide) {
      out = BytesOf(text);
    } else {
      std::string s = win32::Utf16ToUtf8(text);
      out.assign(s.begin(), s.end());
    }
  } else {
    out = std::move(v.data);
  }
  // The type is reported even when the buffer then turns out to be too small.
  if (pdwType) *pdwType = type;
  if (!pcbData) return ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(out.size());
  if (pvData) {
    if (*pcbData < need) {
      // Called before *pcbData receives the needed size. The other way round, clearing the buffer
      // would run past its end: with 4 bytes given and 10 needed, it would zero 10.
      LSTATUS r = fail(ERROR_MORE_DATA);
      *pcbData = need;
      return r;
    }
    if (need) std::memcpy(pvData, out.data(), need);
  }
  *pcbData = need;
  return ERROR_SUCCESS;
}

}  // namespace

// ---- public API ----

namespace win32 {

// The first setting that is usable wins. Reading the environment on each call lets Refresh notice
// a new folder while the program runs. The folder need not exist; WriteHive creates it.
std::string RegistryDirectory() {
  const char* d = std::getenv("ZR_REGISTRY_DIR");
  if (d && *d) return d;
  const char* x = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over, since it would move with the current directory.
  if (x && *x == '/') return std::string(x) + "/qevaline/registry";
  const char* home = std::getenv("HOME");
  std::string h = home && *home ? home : "";
  if (h.empty())
    if (passwd* pw = getpwuid(getuid())) h = pw->pw_dir ? pw->pw_dir : "";
  return h + "/.config/qevaline/registry";
}

// Changes waiting in a batch are saved first, as dropping the trees would lose them. The next
// access then reads the files again.
void RegistryResetCache() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mu);
  SaveBatch(r);
  for (HiveState& h : r.hives) h = HiveState();
  r.dir.clear();
}

// Snapshots nest, and only the outermost one forgets which hives were looked at. The counter is
// per thread, so a snapshot must be destroyed on the thread that made it.
RegistrySnapshot::RegistrySnapshot() {
  if (t_snapshots++ == 0) t_snapshotLooked = 0;
}

RegistrySnapshot::~RegistrySnapshot() { --t_snapshots; }

// Batches nest as well, and the outermost one starts with a clean status. A lock is taken only at
// the first change of a hive, not here.
RegistryBatch::RegistryBatch() {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mu);
  if (r.batchDepth++ == 0) r.batchStatus = ERROR_SUCCESS;
}

// The status is dropped here, so a caller that wants to know whether the changes were saved has to
// call End itself.
RegistryBatch::~RegistryBatch() { End(); }

// Works once; further calls, the destructor's among them, do nothing. Only the end of the
// outermost batch saves and returns the first failure, including one from an earlier save forced
// by LockHive or a change of folder. An inner batch returns success with its changes still
// unsaved.
LSTATUS RegistryBatch::End() {
  if (ended_) return ERROR_SUCCESS;
  ended_ = true;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> g(r.mu);
  if (--r.batchDepth > 0) return ERROR_SUCCESS;
  LSTATUS status = SaveBatch(r);
  r.batchStatus = ERROR_SUCCESS;
  return status;
}

}  // namespace win32

// The reserved value, class, options and security attributes are not used. The empty name is
// accepted and opens hKey itself, unlike a null one.
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return OpenOrCreate(hKey, lpSubKey, samDesired, phkResult, true, lpdwDisposition, false);
}

LSTATUS RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR, DWORD dwOptions, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES* sa, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return RegCreateKeyExA(hKey, Utf8FromWide(lpSubKey).c_str(), Reserved, nullptr, dwOptions, samDesired, sa,
                         phkResult, lpdwDisposition);
}

// The older call asks for the greatest access, and for a null or empty name gives back hKey itself
// instead of a new handle.
LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return OpenOrCreate(hKey, lpSubKey, MAXIMUM_ALLOWED, phkResult, true, nullptr, true);
}

LSTATUS RegCreateKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyA(hKey, lpSubKey ? Utf8FromWide(lpSubKey).c_str() : nullptr, phkResult);
}

// For a null or empty name an opened key gets a second handle with the rights in samDesired, while
// a predefined key is returned as it is.
LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  return OpenOrCreate(hKey, lpSubKey, samDesired, phkResult, false, nullptr, false);
}

LSTATUS RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult) {
  return RegOpenKeyExA(hKey, lpSubKey ? Utf8FromWide(lpSubKey).c_str() : nullptr, ulOptions, samDesired,
                       phkResult);
}

LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return OpenOrCreate(hKey, lpSubKey, MAXIMUM_ALLOWED, phkResult, false, nullptr, true);
}

LSTATUS RegOpenKeyW(HKEY hKey, LPCWSTR lpSubKey, PHKEY phkResult) {
  return RegOpenKeyA(hKey, lpSubKey ? Utf8FromWide(lpSubKey).c_str() : nullptr, phkResult);
}

LSTATUS RegCloseKey(HKEY hKey) {
  uint32_t v = win32::HandleValue(hKey);
  // Predefined keys have nothing to release, so closing one succeeds and it can still be used.
  if (v >= 0x80000000u) return ERROR_SUCCESS;
  // The type is checked before removal, so a handle to some other kind of object is not taken out
  // of the table by mistake.
  if (!win32::HandleGet<KeyObject>(hKey)) return ERROR_INVALID_HANDLE;
  win32::HandleRemove(v);
  return ERROR_SUCCESS;
}

// Only checks that the handle is good; nothing is written here.
LSTATUS RegFlushKey(HKEY hKey) {
  // Every change is on disk when its call returns (in a batch, when the batch ends).
  KeyRef ref;
  return Resolve(hKey, &ref);
}

// The empty name deletes hKey itself, as long as it is not a hive's root. A key with sub-keys is
// refused with ERROR_ACCESS_DENIED.
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKey(hKey, lpSubKey, DeleteMode::kLeafOnly);
}

LSTATUS RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return RegDeleteKeyA(hKey, Utf8FromWide(lpSubKey).c_str());
}

LSTATUS RegDeleteKeyExA(HKEY hKey, LPCSTR lpSubKey, REGSAM, DWORD) { return RegDeleteKeyA(hKey, lpSubKey); }

LSTATUS RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD) { return RegDeleteKeyW(hKey, lpSubKey); }

// Without a name the key is emptied of sub-keys and values but stays; with a name, the named key
// goes too.
LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey || !*lpSubKey) return DeleteKey(hKey, nullptr, DeleteMode::kContents);
  return DeleteKey(hKey, lpSubKey, DeleteMode::kTree);
}

LSTATUS RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  return RegDeleteTreeA(hKey, lpSubKey ? Utf8FromWide(lpSubKey).c_str() : nullptr);
}

// Differs from RegDeleteTreeA for the empty name: it removes hKey itself together with its
// contents.
LSTATUS SHDeleteKeyA(HKEY hKey, LPCSTR pszSubKey) {
  if (!pszSubKey) return ERROR_INVALID_PARAMETER;
  return DeleteKey(hKey, pszSubKey, DeleteMode::kTree);
}

LSTATUS SHDeleteKeyW(HKEY hKey, LPCWSTR pszSubKey) {
  if (!pszSubKey) return ERROR_INVALID_PARAMETER;
  return SHDeleteKeyA(hKey, Utf8FromWide(pszSubKey).c_str());
}

// Keys have no class here, so the class comes back as an empty text of length 0. The class and the
// time are written only after the name has fitted.
LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  std::string name;
  FILETIME ft;
  LSTATUS rc = SubKeyName(hKey, dwIndex, &name, &ft);
  if (rc) return rc;
  rc = NameOut(name, lpName, lpcchName);
  if (rc) return rc;
  if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = ft;
  return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD, LPWSTR lpClass,
                      LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  std::string name;
  FILETIME ft;
  LSTATUS rc = SubKeyName(hKey, dwIndex, &name, &ft);
  if (rc) return rc;
  rc = NameOut(win32::Utf8ToUtf16(name), lpName, lpcchName);
  if (rc) return rc;
  if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
  if (lpcchClass) *lpcchClass = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = ft;
  return ERROR_SUCCESS;
}

// The count arrives by value, so the length written back goes to the local copy and the caller
// sees only the terminated name.
LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumKeyW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, DWORD cchName) {
  return RegEnumKeyExW(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

namespace {

// Serves both APIs; the character type decides the encoding of the name and of text data, and the
// width of a terminator.
template <class C>
LSTATUS EnumValue(HKEY hKey, DWORD dwIndex, C* lpValueName, LPDWORD lpcchValueName, LPDWORD lpType, LPBYTE lpData,
                  LPDWORD lpcbData) {
  constexpr bool wide = sizeof(C) == 2;
  if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
  Value v;
  LSTATUS rc = ValueAt(hKey, dwIndex, &v);
  if (rc) return rc;
  std::basic_string<C> name;
  // Must be decided at compile time, because only one of the two assignments is valid for a given
  // C.
  if constexpr (wide)
    name = win32::Utf8ToUtf16(v.name);
  else
    name = v.name;
  rc = NameOut(name, lpValueName, lpcchValueName);
  if (rc) return rc;
  if (lpType) *lpType = v.type;
  // The data comes last, so the name, its length and the type are already written if this returns
  // ERROR_MORE_DATA. The caller then has to set the name's buffer size again before the next try.
  return HandOut(wide ? v.data : AnsiFromStored(v.type, v.data), v.type, sizeof(C), lpData, lpcbData);
}

// Each output pointer may be null and is then skipped. Class and security descriptor have no
// counterpart in the hive and are reported with size 0.
template <class C>
LSTATUS QueryInfoOut(HKEY hKey, C* lpClass, LPDWORD lpcchClass, LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                     LPDWORD lpcbMaxClassLen, LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                     LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  KeyInfo info;
  LSTATUS rc = QueryInfo(hKey, sizeof(C) == 2, &info);
  if (rc) return rc;
  if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
  if (lpcchClass) *lpcchClass = 0;
  if (lpcSubKeys) *lpcSubKeys = info.subKeys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = info.maxSubKeyLen;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = info.values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = info.maxValueNameLen;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = info.maxValueLen;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = info.lastWrite;
  return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                      LPBYTE lpData, LPDWORD lpcbData) {
  return EnumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

LSTATUS RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return EnumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
  return QueryInfoOut(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                      lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

LSTATUS RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         PFILETIME lpftLastWriteTime) {
  return QueryInfoOut(hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen, lpcbMaxClassLen, lpcValues,
                      lpcbMaxValueNameLen, lpcbMaxValueLen, lpcbSecurityDescriptor, lpftLastWriteTime);
}

// Null data with a count of 0 stores an empty value. Text is converted to UTF-16 before SetValue
// compares it, so writing the same text again through either API does not touch the file.
LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  return SetValue(hKey, NormalizeName(lpValueName), dwType, StoredFromAnsi(dwType, lpData, cbData));
}

// The bytes are already in stored form and are kept as given, with or without a terminator.
LSTATUS RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data;
  if (lpData) data.assign(lpData, lpData + cbData);
  return SetValue(hKey, Utf8FromWide(lpValueName), dwType, std::move(data));
}

// Sets the default value of the sub-key, creating the key if need be. The size argument is
// ignored: the text runs to its terminator, which is stored too.
LSTATUS RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  TempKey key;
  LSTATUS rc = key.Open(hKey, lpSubKey, KEY_SET_VALUE, true);
  if (rc) return rc;
  return SetValue(key.key, "", REG_SZ,
                  StoredFromAnsi(REG_SZ, reinterpret_cast<const BYTE*>(lpData), static_cast<DWORD>(strlen(lpData) + 1)));
}

LSTATUS RegSetValueW(HKEY hKey, LPCWSTR lpSubKey, DWORD dwType, LPCWSTR lpData, DWORD) {
  if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
  TempKey key;
  LSTATUS rc = key.Open(hKey, lpSubKey ? Utf8FromWide(lpSubKey).c_str() : nullptr, KEY_SET_VALUE, true);
  if (rc) return rc;
  std::u16string text(lpData, win32::internal::WideLength(lpData));
  text += u'\0';
  return SetValue(key.key, "", REG_SZ, BytesOf(text));
}

// The data is converted before HandOut measures it, so sizes are in 8-bit characters. The type is
// set even if the buffer is too small.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  Value v;
  LSTATUS rc = GetValue(hKey, NormalizeName(lpValueName), &v);
  if (rc) return rc;
  if (lpType) *lpType = v.type;
  return HandOut(AnsiFromStored(v.type, v.data), v.type, 1, lpData, lpcbData);
}

LSTATUS RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  Value v;
  LSTATUS rc = GetValue(hKey, Utf8FromWide(lpValueName), &v);
  if (rc) return rc;
  if (lpType) *lpType = v.type;
  return HandOut(v.data, v.type, 2, lpData, lpcbData);
}

namespace {

// The default value of a sub-key as a terminated text, for RegQueryValue.
LSTATUS DefaultText(HKEY hKey, const char* sub, std::u16string* text) {
  TempKey key;
  LSTATUS rc = key.Open(hKey, sub, KEY_QUERY_VALUE, false);
  if (rc) return rc;
  Value v;
  rc = GetValue(key.key, "", &v);
  // Only a missing default value gets here, as a missing sub-key has already returned above. It
  // reads as an empty text, so the caller sees success.
  if (rc == ERROR_FILE_NOT_FOUND) {
    *text = std::u16string(1, u'\0');
    return ERROR_SUCCESS;
  }
  if (rc) return rc;
  // An expandable text is handed over with its %NAME% parts unexpanded; types other than these two
  // cannot be returned as a plain text.
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  *text = UnitsOf(v.data);
  if (text->empty() || text->back() != 0) *text += u'\0';
  return ERROR_SUCCESS;
}

}  // namespace

// The size includes the terminator that DefaultText guarantees. It is a signed LONG, so a negative
// size counts as too small.
LSTATUS RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData) {
  std::u16string text;
  LSTATUS rc = DefaultText(hKey, lpSubKey, &text);
  if (rc) return rc;
  std::string s = win32::Utf16ToUtf8(text);
  if (!lpcbData) return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  LONG need = static_cast<LONG>(s.size());
  if (lpData) {
    if (*lpcbData < need) {
      *lpcbData = need;
      return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, s.data(), s.size());
  }
  *lpcbData = need;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueW(HKEY hKey, LPCWSTR lpSubKey, LPWSTR lpData, PLONG lpcbData) {
  std::u16string text;
  LSTATUS rc = DefaultText(hKey, lpSubKey ? Utf8FromWide(lpSubKey).c_str() : nullptr, &text);
  if (rc) return rc;
  if (!lpcbData) return lpData ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  // The size is in bytes, not characters: "Hi" with its terminator needs 6.
  LONG need = static_cast<LONG>(text.size() * 2);
  if (lpData) {
    if (*lpcbData < need) {
      *lpcbData = need;
      return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, text.data(), text.size() * 2);
  }
  *lpcbData = need;
  return ERROR_SUCCESS;
}

LSTATUS RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData) {
  return GetValueTyped(hkey, lpSubKey, NormalizeName(lpValue), dwFlags, false, pdwType, pvData, pcbData);
}

LSTATUS RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType, PVOID pvData,
                     LPDWORD pcbData) {
  // The converted name lives in a local so that the pointer stays good for the whole call. Null is
  // still passed on as null, which makes GetValueTyped use hkey itself.
  std::string sub = Utf8FromWide(lpSubKey);
  return GetValueTyped(hkey, lpSubKey ? sub.c_str() : nullptr, Utf8FromWide(lpValue), dwFlags, true, pdwType,
                       pvData, pcbData);
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return DeleteValue(hKey, NormalizeName(lpValueName)); }

LSTATUS RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return DeleteValue(hKey, Utf8FromWide(lpValueName)); }
