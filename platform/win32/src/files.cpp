// Open files with share modes, attributes and names of files and folders.
#include "win32/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "files_internal.h"
#include "win32/errors.h"
#include "win32/handles.h"

using win32::internal::NativePath;
using win32::internal::Utf8FromWide;

namespace win32::internal {

// ---- share modes ----
// Each open handle that reads, writes or deletes holds shared byte-range locks (open file
// description locks, so they belong to the handle and vanish with the process) on bytes far
// beyond any data: one byte per access it has and one per access it refuses to share. An opener
// first takes its own locks, then looks for conflicting locks of others and withdraws when it
// finds one. Of two conflicting openers racing, at least one therefore fails (rarely both);
// never do both succeed.

namespace {

// Sixteen bytes starting here are set aside: access bytes at offsets 0 to 2 and refusal bytes at 8
// to 10. The start plus 16 still fits a signed 64-bit off_t.
constexpr off_t kLockBase = 0x7FFF000000000000LL;
constexpr int kClasses = 3;  // read, write, delete
// Same order as the want arrays: read, write, delete. The class index picks the share bit, the
// access byte and the refusal byte alike, so the three must stay in step.
const DWORD kShareBits[kClasses] = {FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_DELETE};

off_t AccessByte(int c) { return kLockBase + c; }
// An opener that reads and refuses to share writing holds a lock on byte kLockBase + 0 (it reads)
// and on byte kLockBase + 9 (no writers).
off_t DenyByte(int c) { return kLockBase + 8 + c; }

// Probes with a write lock, which conflicts with the shared locks used here. The query reports
// locks held through other open file descriptions, so the caller's own locks on fd don't count. A
// failed query counts as no conflict.
bool LockedByOther(int fd, off_t byte) {
  // The empty initializer also clears l_pid, which the open file description commands require to
  // be zero.
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

// Doesn't wait. The locks taken here are shared ones, so openers don't block each other by
// locking; a conflict shows up only when LockedByOther asks. A shared lock needs a descriptor that
// is open for reading.
void SetLock(int fd, off_t start, off_t len, short type) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace

// On success the locks stay until lockFd's open file description is closed, so the caller must
// keep it open for as long as the access lasts. Example: A reads and shares reading only, so it
// holds refusal byte 1; B wants to write, finds that byte locked and gets false.
bool ShareAdmit(int lockFd, const bool want[3], DWORD share) {
  for (int c = 0; c < kClasses; ++c) {
    if (want[c]) SetLock(lockFd, AccessByte(c), 1, F_RDLCK);
    if (!(share & kShareBits[c])) SetLock(lockFd, DenyByte(c), 1, F_RDLCK);
  }
  for (int c = 0; c < kClasses; ++c) {
    // Both directions count: someone refuses what this opener wants, or someone already has an
    // access that this opener refuses to share.
    if ((want[c] && LockedByOther(lockFd, DenyByte(c))) ||
        (!(share & kShareBits[c]) && LockedByOther(lockFd, AccessByte(c)))) {
      // One call drops the whole range, including bytes that were not locked. The caller may keep
      // the descriptor open for a while, and leftover locks would turn other openers away.
      SetLock(lockFd, kLockBase, 16, F_UNLCK);
      return false;
    }
  }
  return true;
}

// Runs action while holding delete access, so an opener that refuses to share deletion can't be
// admitted until action is done. It shares everything itself and thus fails only against a holder
// that refuses deletion. Returns action's code or ERROR_SHARING_VIOLATION.
DWORD WithDeleteAccess(const std::string& path, const std::function<DWORD()>& action) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return action();  // a link, or nothing readable: no handle can be holding it
  const bool want[3] = {false, false, true};
  DWORD rc = ShareAdmit(fd, want, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) ? action()
                                                                                           : ERROR_SHARING_VIOLATION;
  close(fd);
  return rc;
}

// ---- attributes and times ----

bool IsWritableBy(const struct stat& st) {
  // The first class that matches decides, as in the kernel's own check. With mode 0464 the owner
  // gets false although a member of the file's group gets true.
  uid_t uid = geteuid();
  if (uid == st.st_uid) return st.st_mode & S_IWUSR;
  // The kernel lets root write whatever the mode says, so for a file root doesn't own the question
  // is whether anyone has a write bit. Mode 0444 then still counts as read-only.
  if (uid == 0) return st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH);
  if (getegid() == st.st_gid) return st.st_mode & S_IWGRP;
  gid_t groups[256];
  int n = getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] == st.st_gid) return st.st_mode & S_IWGRP;
  return st.st_mode & S_IWOTH;
}

// The name serves only the hidden attribute; the rest comes from st. For "/srv/.cache/" the
// trailing slash is dropped, the last part is ".cache" and the entry is hidden, while "." and ".."
// are not.
DWORD AttributesOf(std::string_view name, const struct stat& st) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!IsWritableBy(st)) a |= FILE_ATTRIBUTE_READONLY;
  while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
  size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (last.size() > 1 && last[0] == '.' && last != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it stands in when no other bit was set.
  if (!a) a = FILE_ATTRIBUTE_NORMAL;
  return a;
}

// Counts 100-nanosecond steps from 1601; 11644473600 is the number of seconds from then to 1970.
// Second 1 plus 250 ns gives 116444736010000002, the last 50 ns being cut off. Times before 1601
// become zero.
FILETIME FileTimeFromTimespec(const struct timespec& ts) {
  int64_t t = (static_cast<int64_t>(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100;
  if (t < 0) t = 0;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(t) >> 32);
  return ft;
}

// The reverse of FileTimeFromTimespec. 116444736000000005 gives second 0 and 500 ns; the remainder
// stays below 10000000, so for times from 1601 on tv_nsec stays below one second.
struct timespec TimespecFromFileTime(const FILETIME& ft) {
  int64_t t = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  struct timespec ts;
  ts.tv_sec = t / 10000000LL - 11644473600LL;
  ts.tv_nsec = (t % 10000000LL) * 100;
  return ts;
}

// dirFd, statxPath and statxFlags must lead to the same entry as st, or the creation time would
// belong to another file. Callers pass either a path with AT_FDCWD or an open descriptor with an
// empty path and AT_EMPTY_PATH.
FileInfo InfoOf(std::string_view name, const struct stat& st, int dirFd, const char* statxPath, int statxFlags) {
  FileInfo info;
  info.attributes = AttributesOf(name, st);
  info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  info.lastAccess = FileTimeFromTimespec(st.st_atim);
  info.lastWrite = FileTimeFromTimespec(st.st_mtim);
  // The birth time where the file system keeps one, else the older of change and write times.
  struct statx sx;
  // statx can succeed without supplying a birth time, so the mask has to be checked as well as the
  // result.
  if (statx(dirFd, statxPath, statxFlags, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec b = {static_cast<time_t>(sx.stx_btime.tv_sec), static_cast<long>(sx.stx_btime.tv_nsec)};
    info.creation = FileTimeFromTimespec(b);
  } else {
    bool ctimeOlder = st.st_ctim.tv_sec < st.st_mtim.tv_sec ||
                      (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec < st.st_mtim.tv_nsec);
    info.creation = FileTimeFromTimespec(ctimeOlder ? st.st_ctim : st.st_mtim);
  }
  return info;
}

// Describes the target of a link, or the link itself when it dangles. If both lookups fail, *error
// is the errno of the first one. *info is written only on success.
bool InfoOfPath(const std::string& path, FileInfo* info, int* error) {
  struct stat st;
  int flags = 0;
  if (stat(path.c_str(), &st) != 0) {
    int e = errno;
    // A dangling link is still an entry.
    if (lstat(path.c_str(), &st) != 0) {
      *error = e;
      return false;
    }
    // The statx call in InfoOf must look at the link too; following it would fail just as stat
    // did.
    flags = AT_SYMLINK_NOFOLLOW;
  }
  *info = InfoOf(path, st, AT_FDCWD, path.c_str(), flags);
  return true;
}

// Takes the errno as an argument because the stat below may overwrite the global one; callers that
// do other work first must save it. For "/a/b/c" with "/a/b" missing the answer is
// ERROR_PATH_NOT_FOUND; with only "c" missing ENOENT is translated as usual.
DWORD PathError(int error, const std::string& path) {
  if (error == ENOENT) {
    // A missing folder on the way is a path error, a missing last name a file error.
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    // "name" has the parent ".", "/name" has "/", and "/a/b" has "/a".
    std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    struct stat st;
    if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
  }
  return win32::ErrorFromErrno(error);
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace win32::internal

using namespace win32::internal;

namespace {

// ---- open files ----

struct FileObject : win32::HandleObject {
  // Owned by this object and closed in the destructor. It also carries the file position that
  // reads, writes and seeks share.
  int fd = -1;
  int lockFd = -1;  // holds the share locks; the same as fd when fd can read
  std::string path;
  // Device and inode as found at opening. They tell whether path still names this file when
  // delete-on-close takes effect.
  dev_t dev = 0;
  ino_t ino = 0;
  // Both canRead and canWrite stay false for a folder, which is how reads and writes on a folder
  // handle are refused.
  bool canRead = false, canWrite = false, isDir = false, deleteOnClose = false;

  ~FileObject() override {
    // Runs before the descriptors close, so the share locks still hold during the removal. If the
    // name has since been given to another file, device or inode differ and that file is left
    // alone.
    if (deleteOnClose) {
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
        if (isDir)
          rmdir(path.c_str());
        else
          unlink(path.c_str());
      }
    }
    // For a handle that can read both members hold one descriptor, which must not be closed twice.
    if (lockFd >= 0 && lockFd != fd) close(lockFd);
    if (fd >= 0) close(fd);
  }
};

// The returned pointer shares ownership, so a call that holds it keeps the descriptors open even
// if another thread closes the handle meanwhile. On null the last error is already set, and
// callers just return their failure value.
std::shared_ptr<FileObject> GetFile(HANDLE h) {
  auto f = win32::HandleGet<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// flags carries the attribute bits and the FILE_FLAG bits in one word, as CreateFileA receives
// them.
struct OpenRequest {
  std::string path;
  DWORD access = 0, share = 0, disposition = 0, flags = 0;
};

// Opens a file the CreateFile way. On failure answers null with *error set; *existed tells
// whether the file was there before.
std::shared_ptr<FileObject> OpenFile(const OpenRequest& rq, DWORD* error, bool* existed) {
  *existed = false;
  // The order matters: check the request, check the existing entry, open, take the share locks,
  // and only then truncate and arm deletion. An opener that is turned away must leave the file's
  // contents alone.
  const std::string& path = rq.path;
  if (path.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return nullptr;
  }
  if (rq.disposition < CREATE_NEW || rq.disposition > TRUNCATE_EXISTING) {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  const DWORD a = rq.access;
  // Execute access counts as reading. A request with neither read nor write access, such as one
  // for attributes only, leaves both flags false and is opened read-only further down.
  bool wantRead = a & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA | FILE_EXECUTE);
  bool wantWrite = a & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA);
  bool appendOnly = (a & FILE_APPEND_DATA) && !(a & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA));
  bool deleteOnClose = rq.flags & FILE_FLAG_DELETE_ON_CLOSE;
  // Deleting on close counts as delete access, so it conflicts with a holder that doesn't share
  // deletion, just as an explicit DELETE does.
  bool wantDelete = (a & (DELETE | GENERIC_ALL)) || deleteOnClose;
  bool truncate = rq.disposition == TRUNCATE_EXISTING || rq.disposition == CREATE_ALWAYS;
  if (rq.disposition == TRUNCATE_EXISTING && !wantWrite) {
    *error = ERROR_INVALID_PARAMETER;
    return nullptr;
  }

  struct stat st;
  // stat follows links, so a dangling link counts as not existing here.
  bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    // A folder opens only when the caller asks for backup semantics, and not for writing.
    if (!(rq.flags & FILE_FLAG_BACKUP_SEMANTICS) || wantWrite) {
      *error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    if (rq.disposition == CREATE_NEW) {
      *error = ERROR_FILE_EXISTS;
      return nullptr;
    }
  }
  // The kernel alone wouldn't refuse all of this: deleting depends on the folder's permissions,
  // and root may write to any mode. The read-only rule is therefore enforced here, before anything
  // is opened.
  if (exists && !S_ISDIR(st.st_mode) && (wantWrite || wantDelete || truncate) && !IsWritableBy(st)) {
    *error = ERROR_ACCESS_DENIED;  // a read-only file
    return nullptr;
  }

  int mode = wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  int base = mode | O_CLOEXEC;
  if (exists && S_ISDIR(st.st_mode)) base = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // The link itself, never what it points to: a symbolic link at the name is refused.
  if (rq.flags & FILE_FLAG_OPEN_REPARSE_POINT) base |= O_NOFOLLOW;
  // This matters only for a file created now, and the umask still applies. Even with 0444 the
  // creating descriptor itself can write, since the mode governs later opens.
  mode_t perm = (rq.flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = -1;
  bool created = false;
  // Another process may create or remove the file between two calls, so the open is tried up to
  // eight times before the last error is reported.
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    switch (rq.disposition) {
      case CREATE_NEW:
        fd = open(path.c_str(), base | O_CREAT | O_EXCL, perm);
        created = fd >= 0;
        break;
      case CREATE_ALWAYS:
      case OPEN_ALWAYS:
        // The exclusive create comes first because its result shows reliably whether this call
        // made the file; the earlier stat may be out of date. EEXIST then leads to a plain open.
        fd = open(path.c_str(), base | O_CREAT | O_EXCL, perm);
        created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = open(path.c_str(), base);
        // The continue belongs to the for loop, not the switch, and so skips the break below it. A
        // missing parent folder gives ENOENT as well; it uses up the attempts and is then
        // reported.
        if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile: try again
        break;
      default:
        fd = open(path.c_str(), base);
        // Without read or write access the contents aren't needed. An O_PATH descriptor requires
        // no permission on the file itself and still answers fstat.
        if (fd < 0 && errno == EACCES && !wantRead && !wantWrite) fd = open(path.c_str(), O_PATH | O_CLOEXEC);
        break;
    }
    if (fd < 0) break;
  }
  if (fd < 0) {
    // Saved first, because PathError makes calls of its own.
    int e = errno;
    *error = PathError(e, path);
    if (e == EISDIR) *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  *existed = !created;

  auto f = std::make_shared<FileObject>();
  f->fd = fd;
  f->path = path;
  struct stat now;
  // Asks the descriptor rather than reusing st, as the name may have come to mean another file
  // since the first look.
  fstat(fd, &now);
  f->dev = now.st_dev;
  f->ino = now.st_ino;
  f->isDir = S_ISDIR(now.st_mode);
  f->canRead = wantRead && !f->isDir;
  f->canWrite = wantWrite && !f->isDir;
  bool want[3] = {wantRead, wantWrite, wantDelete};
  // A request for none of the three takes no locks and ignores the share mode, so reading
  // attributes neither meets nor causes a sharing violation.
  if (wantRead || wantWrite || wantDelete) {
    // Shared locks need a readable descriptor. A write-only file is therefore opened a second
    // time, just to carry the locks.
    f->lockFd = (mode != O_WRONLY || f->isDir) ? fd : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (f->lockFd >= 0 && !ShareAdmit(f->lockFd, want, rq.share)) {
      *error = ERROR_SHARING_VIOLATION;
      return nullptr;  // the object closes its descriptors
    }
  }
  // Must come after ShareAdmit: emptying the file sooner would destroy data that another handle
  // refuses to share.
  if (truncate && !created && !f->isDir) {
    // ftruncate needs a writable descriptor. CREATE_ALWAYS may come without write access, and then
    // the file is emptied through its path.
    if ((f->canWrite ? ftruncate(fd, 0) : ::truncate(path.c_str(), 0)) != 0) {
      *error = win32::ErrorFromErrno(errno);
      return nullptr;
    }
  }
  // With O_APPEND the kernel puts each write at the current end. On Linux that holds for pwrite
  // too, whatever offset it is given.
  if (appendOnly) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_APPEND);
  // Set last, so that the destructor doesn't delete the file when one of the failures above drops
  // the object.
  f->deleteOnClose = deleteOnClose;
  return f;
}

}  // namespace

namespace win32::internal {

// *fd is borrowed: it stays open only while the returned pointer is held, and the caller must not
// close it. The pointer also keeps the share locks. A source lets others read and delete it, a
// target shares nothing.
std::shared_ptr<void> OpenForCopy(const std::string& path, bool write, bool failIfExists, int* fd, DWORD* error) {
  OpenRequest rq;
  rq.path = path;
  rq.access = write ? GENERIC_WRITE : GENERIC_READ;
  rq.share = write ? 0 : FILE_SHARE_READ | FILE_SHARE_DELETE;
  rq.disposition = write ? (failIfExists ? CREATE_NEW : CREATE_ALWAYS) : OPEN_EXISTING;
  bool existed;
  auto f = OpenFile(rq, error, &existed);
  if (!f) return nullptr;
  // OpenFile already refuses a folder that its first look finds; this catches one that took the
  // name in between.
  if (!write && f->isDir) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  *fd = f->fd;
  return f;
}

}  // namespace win32::internal

// A null name becomes an empty path, which OpenFile refuses with ERROR_PATH_NOT_FOUND. The
// security attributes and the template handle are ignored.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
  OpenRequest rq;
  rq.path = lpFileName ? NativePath(lpFileName) : std::string();
  rq.access = dwDesiredAccess;
  rq.share = dwShareMode;
  rq.disposition = dwCreationDisposition;
  rq.flags = dwFlagsAndAttributes;
  DWORD error = 0;
  bool existed = false;
  auto f = OpenFile(rq, &error, &existed);
  if (!f) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  bool always = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
  HANDLE h = win32::HandleNew(f);
  // Success sets the last error too: callers of the two "always" dispositions learn from
  // ERROR_ALREADY_EXISTS that the file was there before.
  SetLastError(always && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES sa,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  // The temporary UTF-8 string lives until the end of the full expression, so its pointer stays
  // valid for the whole call. The other wide versions rely on the same rule.
  return CreateFileA(lpFileName ? Utf8FromWide(lpFileName).c_str() : nullptr, dwDesiredAccess, dwShareMode, sa,
                     dwCreationDisposition, dwFlagsAndAttributes, hTemplateFile);
}

namespace {

// Reads or writes all of n bytes (fewer only at the end of the file); -1 on error.
ssize_t TransferAll(int fd, void* buf, size_t n, bool write, off_t offset, bool positioned) {
  size_t done = 0;
  while (done < n) {
    char* p = static_cast<char*>(buf) + done;
    ssize_t r;
    if (write)
      r = positioned ? pwrite(fd, p, n - done, offset + done) : ::write(fd, p, n - done);
    else
      r = positioned ? pread(fd, p, n - done, offset + done) : ::read(fd, p, n - done);
    if (r < 0 && errno == EINTR) continue;
    // Bytes already moved take precedence over the error. If 6 of 10 bytes are written and the
    // next write fails, the result is 6, and Transfer reports the short write.
    if (r < 0) return done ? static_cast<ssize_t>(done) : -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

BOOL Transfer(HANDLE hFile, void* buffer, DWORD n, LPDWORD done, LPOVERLAPPED ov, bool write) {
  // Cleared before any check, so a failed call doesn't leave an old count behind.
  if (done) *done = 0;
  auto f = GetFile(hFile);
  if (!f) return FALSE;
  if (write ? !f->canWrite : !f->canRead) return Fail(ERROR_ACCESS_DENIED);
  if (n && !buffer) return Fail(ERROR_NOACCESS);
  off_t offset = 0;
  bool positioned = ov != nullptr;
  if (ov) {
    // The two halves form one 64-bit offset: OffsetHigh 1 and Offset 16 give 4294967312.
    offset = static_cast<off_t>((static_cast<uint64_t>(ov->OffsetHigh) << 32) | ov->Offset);
    // All ones in both halves is a request to append, not a position; as a signed offset it would
    // be -1.
    if (write && ov->Offset == 0xFFFFFFFF && ov->OffsetHigh == 0xFFFFFFFF) {
      struct stat st;
      fstat(f->fd, &st);
      offset = st.st_size;  // write at the end
    }
  }
  ssize_t r = n ? TransferAll(f->fd, buffer, n, write, offset, positioned) : 0;
  if (r < 0) {
    int e = errno;
    return Fail(e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : win32::ErrorFromErrno(e));
  }
  if (done) *done = static_cast<DWORD>(r);
  if (ov) {
    ov->Internal = 0;
    ov->InternalHigh = static_cast<ULONG_PTR>(r);
    lseek(f->fd, offset + r, SEEK_SET);  // a synchronous handle's position follows the transfer
    // Reading at the end of the file is an error only with an OVERLAPPED. Without one the call
    // succeeds with a count of zero.
    if (!write && n && r == 0) return Fail(ERROR_HANDLE_EOF);
  }
  // TransferAll returns a short write count only when the system stopped taking data, which is
  // reported as a full disk.
  if (write && static_cast<DWORD>(r) < n) return Fail(ERROR_DISK_FULL);
  return TRUE;
}

}  // namespace

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD n, LPDWORD lpRead, LPOVERLAPPED lpOverlapped) {
  return Transfer(hFile, lpBuffer, n, lpRead, lpOverlapped, false);
}

// The cast is sound because Transfer only reads from the buffer when writing.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD n, LPDWORD lpWritten, LPOVERLAPPED lpOverlapped) {
  return Transfer(hFile, const_cast<void*>(lpBuffer), n, lpWritten, lpOverlapped, true);
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER distance, PLARGE_INTEGER newPointer, DWORD method) {
  auto f = GetFile(hFile);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(ERROR_INVALID_PARAMETER);
  // A position past the end is allowed and doesn't change the file's size by itself.
  off_t pos = lseek(f->fd, distance.QuadPart, whence);
  if (pos < 0) return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : win32::ErrorFromErrno(errno));
  if (newPointer) newPointer->QuadPart = pos;
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG distance, PLONG distanceHigh, DWORD method) {
  auto f = GetFile(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  LARGE_INTEGER d;
  // The low half is cast to unsigned so that its sign doesn't spill into the high half. A distance
  // of -1 with *distanceHigh 0 means 4294967295 forward; with a null distanceHigh it means one
  // byte back.
  d.QuadPart = distanceHigh ? static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                                    static_cast<uint32_t>(distance))
                            : distance;
  off_t old = lseek(f->fd, 0, SEEK_CUR);
  LARGE_INTEGER pos;
  if (!SetFilePointerEx(hFile, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  // Without distanceHigh the result must fit 32 bits and differ from INVALID_SET_FILE_POINTER,
  // which is 0xFFFFFFFF. Otherwise the old position is restored, so the failed call moves nothing.
  if (!distanceHigh && pos.QuadPart > 0xFFFFFFFELL) {
    lseek(f->fd, old, SEEK_SET);
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = pos.HighPart;
  // With distanceHigh a valid low half may equal INVALID_SET_FILE_POINTER; a last error of
  // NO_ERROR lets the caller tell the two apart.
  SetLastError(NO_ERROR);
  return pos.LowPart;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER size) {
  auto f = GetFile(hFile);
  if (!f) return FALSE;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return Fail(win32::ErrorFromErrno(errno));
  size->QuadPart = f->isDir ? 0 : st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(size.HighPart);
  // A low half of 0xFFFFFFFF can be a real size, so the last error must say that the call
  // succeeded.
  SetLastError(NO_ERROR);
  return size.LowPart;
}

BOOL SetEndOfFile(HANDLE hFile) {
  auto f = GetFile(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED);
  // The new end is the current position, so callers seek first. Beyond the old end the file grows,
  // and the gap reads as zeros.
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) return Fail(win32::ErrorFromErrno(errno));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  auto f = GetFile(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) return Fail(ERROR_ACCESS_DENIED);
  // fsync answers EINVAL for objects that can't be synced, such as pipes; that counts as success.
  if (fsync(f->fd) != 0 && errno != EINVAL) return Fail(win32::ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME creation, LPFILETIME lastAccess, LPFILETIME lastWrite) {
  auto f = GetFile(hFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return Fail(win32::ErrorFromErrno(errno));
  // The empty path with AT_EMPTY_PATH makes statx describe the open descriptor, so a rename since
  // opening does no harm.
  FileInfo info = InfoOf(f->path, st, f->fd, "", AT_EMPTY_PATH);
  if (creation) *creation = info.creation;
  if (lastAccess) *lastAccess = info.lastAccess;
  if (lastWrite) *lastWrite = info.lastWrite;
  return TRUE;
}

BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto f = GetFile(hFile);
  if (!f) return FALSE;
  auto pick = [](const FILETIME* ft) {
    // Null, zero and all ones leave the time as it is.
    bool keep = !ft || (ft->dwLowDateTime == 0 && ft->dwHighDateTime == 0) ||
                (ft->dwLowDateTime == 0xFFFFFFFF && ft->dwHighDateTime == 0xFFFFFFFF);
    // UTIME_OMIT tells futimens to leave that time alone.
    struct timespec ts = {0, UTIME_OMIT};
    return keep ? ts : TimespecFromFileTime(*ft);
  };
  // futimens expects the access time first and the write time second. The creation time argument
  // is ignored.
  struct timespec times[2] = {pick(lastAccess), pick(lastWrite)};
  if (futimens(f->fd, times) != 0) return Fail(win32::ErrorFromErrno(errno));
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION info) {
  auto f = GetFile(hFile);
  if (!f) return FALSE;
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (fstat(f->fd, &st) != 0) return Fail(win32::ErrorFromErrno(errno));
  FileInfo fi = InfoOf(f->path, st, f->fd, "", AT_EMPTY_PATH);
  info->dwFileAttributes = fi.attributes;
  info->ftCreationTime = fi.creation;
  info->ftLastAccessTime = fi.lastAccess;
  info->ftLastWriteTime = fi.lastWrite;
  uint64_t dev = st.st_dev;
  // Folds the 64-bit device number into 32 bits: 0x0000000100000803 gives 0x00000802.
  info->dwVolumeSerialNumber = static_cast<DWORD>(dev ^ (dev >> 32));
  info->nFileSizeHigh = static_cast<DWORD>(fi.size >> 32);
  info->nFileSizeLow = static_cast<DWORD>(fi.size);
  info->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
  info->nFileIndexHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_ino) >> 32);
  info->nFileIndexLow = static_cast<DWORD>(st.st_ino);
  return TRUE;
}

DWORD GetFileType(HANDLE hFile) {
  auto f = GetFile(hFile);
  if (!f) return FILE_TYPE_UNKNOWN;
  struct stat st;
  if (fstat(f->fd, &st) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
  SetLastError(NO_ERROR);
  // Regular files, folders and block devices end up here.
  return FILE_TYPE_DISK;
}

// ---- attributes ----

DWORD GetFileAttributesA(LPCSTR lpFileName) {
  // A null name and an empty one both fail, but with different codes.
  if (!lpFileName || !*lpFileName) {
    SetLastError(lpFileName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path = NativePath(lpFileName);
  FileInfo info;
  int e;
  if (!InfoOfPath(path, &info, &e)) {
    SetLastError(PathError(e, path));
    return INVALID_FILE_ATTRIBUTES;
  }
  return info.attributes;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  return GetFileAttributesA(lpFileName ? Utf8FromWide(lpFileName).c_str() : nullptr);
}

BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS level, LPVOID out) {
  if (level != GetFileExInfoStandard || !out) return Fail(ERROR_INVALID_PARAMETER);
  if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = NativePath(lpFileName);
  FileInfo info;
  int e;
  if (!InfoOfPath(path, &info, &e)) return Fail(PathError(e, path));
  auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
  d->dwFileAttributes = info.attributes;
  d->ftCreationTime = info.creation;
  d->ftLastAccessTime = info.lastAccess;
  d->ftLastWriteTime = info.lastWrite;
  d->nFileSizeHigh = static_cast<DWORD>(info.size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(info.size);
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR lpFileName, GET_FILEEX_INFO_LEVELS level, LPVOID out) {
  return GetFileAttributesExA(lpFileName ? Utf8FromWide(lpFileName).c_str() : nullptr, level, out);
}

BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD attributes) {
  if (!lpFileName) return Fail(ERROR_INVALID_PARAMETER);
  std::string path = NativePath(lpFileName);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return Fail(PathError(errno, path));
  mode_t mode = st.st_mode & 07777;
  mode_t want = mode;
  // Read-only removes all three write bits; lifting it gives back just the owner's, and only if
  // the caller can't write already. Mode 0664 thus becomes 0444 and then 0644. Other attributes
  // have no effect.
  if (attributes & FILE_ATTRIBUTE_READONLY)
    want &= ~(S_IWUSR | S_IWGRP | S_IWOTH);
  else if (!IsWritableBy(st))
    want |= S_IWUSR;
  if (want != mode && chmod(path.c_str(), want) != 0) return Fail(win32::ErrorFromErrno(errno));
  return TRUE;
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD attributes) {
  return SetFileAttributesA(lpFileName ? Utf8FromWide(lpFileName).c_str() : nullptr, attributes);
}

// ---- names ----

BOOL DeleteFileA(LPCSTR lpFileName) {
  if (!lpFileName || !*lpFileName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = NativePath(lpFileName);
  struct stat st;
  // lstat, because the link itself is to be deleted and not its target. For the same reason the
  // read-only check below leaves links out.
  if (lstat(path.c_str(), &st) != 0) return Fail(PathError(errno, path));
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!S_ISLNK(st.st_mode) && !IsWritableBy(st)) return Fail(ERROR_ACCESS_DENIED);
  // unlink would succeed on a file that is open elsewhere, so the share locks are consulted first.
  DWORD rc = WithDeleteAccess(path, [&]() -> DWORD {
    return unlink(path.c_str()) == 0 ? ERROR_SUCCESS : PathError(errno, path);
  });
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL DeleteFileW(LPCWSTR lpFileName) { return DeleteFileA(lpFileName ? Utf8FromWide(lpFileName).c_str() : nullptr); }

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  if (!lpPathName || !*lpPathName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = NativePath(lpPathName);
  if (mkdir(path.c_str(), 0777) != 0) {
    int e = errno;
    return Fail(e == EEXIST ? ERROR_ALREADY_EXISTS : PathError(e, path));
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES sa) {
  return CreateDirectoryA(lpPathName ? Utf8FromWide(lpPathName).c_str() : nullptr, sa);
}

BOOL RemoveDirectoryA(LPCSTR lpPathName) {
  if (!lpPathName || !*lpPathName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = NativePath(lpPathName);
  if (rmdir(path.c_str()) != 0) {
    int e = errno;
    if (e == ENOTEMPTY || e == EEXIST) return Fail(ERROR_DIR_NOT_EMPTY);
    // ENOTDIR can mean that the last name is a file or that an earlier part is one. If stat finds
    // the entry, it is the former.
    if (e == ENOTDIR) {
      struct stat st;
      if (stat(path.c_str(), &st) == 0) return Fail(ERROR_DIRECTORY);
    }
    return Fail(PathError(e, path));
  }
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  return RemoveDirectoryA(lpPathName ? Utf8FromWide(lpPathName).c_str() : nullptr);
}

// ---- folders and full names ----

namespace {

// The size of the character type picks the output: UTF-8 as it is for char, UTF-16 for wide
// characters. The capacity counts characters, not bytes.
template <class C>
DWORD OutText(const std::string& s, C* out, DWORD capacity) {
  if constexpr (sizeof(C) == 1) {
    return win32::internal::CopyOut(s, out, capacity);
  } else {
    return win32::internal::CopyOut(win32::Utf8ToUtf16(s), out, capacity);
  }
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  struct stat st;
  // TMPDIR counts only if it is an absolute path to an existing folder; otherwise /tmp is used.
  // The result ends with a slash, so a name can be appended directly.
  std::string dir = (t && *t == '/' && stat(t, &st) == 0 && S_ISDIR(st.st_mode)) ? t : "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string FullPath(const std::string& name) {
  std::string path = NativePath(name);
  if (path[0] != '/') path = CurrentFolder() + "/" + path;
  // Remembered so that a trailing slash survives normalizing; the check below avoids doubling it,
  // as for the root.
  bool trailing = path.back() == '/';
  std::string full = win32::internal::LexicalNormalize(path);
  if (trailing && full.back() != '/') full += '/';
  return full;
}

}  // namespace

DWORD GetTempPathA(DWORD n, LPSTR buffer) { return OutText(TempFolder(), buffer, n); }
DWORD GetTempPathW(DWORD n, LPWSTR buffer) { return OutText(TempFolder(), buffer, n); }

// With a nonzero uUnique the name is only built and nothing is created. With zero, numbers are
// tried until a new empty file can be made, which then stays on disk.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string dir = NativePath(lpPathName);
  if (dir.empty()) dir = ".";
  if (dir.back() != '/') dir += '/';
  // Up to three characters of the prefix (whole UTF-8 characters).
  std::string prefix;
  int chars = 0;
  for (const char* p = lpPrefixString ? lpPrefixString : ""; *p && chars < 3; ++chars) {
    // Copies the lead byte and then the continuation bytes (10xxxxxx), so a character isn't split.
    // The closing zero byte is not a continuation byte and ends the loop.
    do prefix += *p++;
    while ((*p & 0xC0) == 0x80);
  }
  auto nameFor = [&](UINT unique) {
    char hex[8];
    // The mask limits the number to four hex digits. Prefix "ABCDE" and number 0x1234F give
    // "ABC234F.tmp".
    std::snprintf(hex, sizeof hex, "%X", unique & 0xFFFF);
    return dir + prefix + hex + ".tmp";
  };
  std::string name;
  UINT unique = uUnique & 0xFFFF;
  if (uUnique) {
    name = nameFor(unique);
  } else {
    // Shared by all threads; the atomic step hands each its own number. Process id and time make
    // different processes likely to start at different places.
    static std::atomic<UINT> next{static_cast<UINT>(getpid() ^ time(nullptr))};
    bool made = false;
    for (int tries = 0; tries < 0x10000 && !made; ++tries) {
      unique = next.fetch_add(1) & 0xFFFF;
      // Zero is the failure result, so it can't serve as a number.
      if (!unique) continue;
      name = nameFor(unique);
      if (name.size() >= MAX_PATH) break;
      // O_EXCL claims the name in one step: if another process is quicker, this fails with EEXIST
      // and the next number is tried.
      int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        close(fd);
        made = true;
      } else if (errno != EEXIST) {
        int e = errno;
        SetLastError(e == ENOENT || e == ENOTDIR ? ERROR_DIRECTORY : win32::ErrorFromErrno(e));
        return 0;
      }
    }
    // A name that is too long also ends the loop with nothing made; it passes this check and gets
    // ERROR_BUFFER_OVERFLOW below.
    if (!made && name.size() < MAX_PATH) {
      SetLastError(ERROR_FILE_EXISTS);
      return 0;
    }
  }
  if (name.size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
  return unique;
}

UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char name[MAX_PATH * 3];
  std::string prefix = Utf8FromWide(lpPrefixString);
  UINT r = GetTempFileNameA(Utf8FromWide(lpPathName).c_str(), prefix.c_str(), uUnique, name);
  if (!r) return 0;
  std::u16string w = win32::Utf8ToUtf16(name);
  if (w.size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  std::copy(w.begin(), w.end(), lpTempFileName);
  lpTempFileName[w.size()] = 0;
  return r;
}

DWORD GetCurrentDirectoryA(DWORD n, LPSTR buffer) { return OutText(CurrentFolder(), buffer, n); }
DWORD GetCurrentDirectoryW(DWORD n, LPWSTR buffer) { return OutText(CurrentFolder(), buffer, n); }

BOOL SetCurrentDirectoryA(LPCSTR lpPathName) {
  if (!lpPathName || !*lpPathName) return Fail(ERROR_INVALID_PARAMETER);
  std::string path = NativePath(lpPathName);
  // The current folder belongs to the process, so this changes how relative paths resolve in all
  // threads.
  if (chdir(path.c_str()) != 0) {
    int e = errno;
    return Fail(e == ENOTDIR ? ERROR_DIRECTORY : PathError(e, path));
  }
  return TRUE;
}

BOOL SetCurrentDirectoryW(LPCWSTR lpPathName) {
  return SetCurrentDirectoryA(lpPathName ? Utf8FromWide(lpPathName).c_str() : nullptr);
}

namespace {

template <class C>
DWORD FullPathOut(const std::string& name, DWORD n, C* buffer, C** filePart) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string full = FullPath(name);
  DWORD r = OutText(full, buffer, n);
  // Only a result below the buffer size is searched for its last part. For "/a/b.txt" start stops
  // at 3 and *filePart points to "b.txt"; for "/a/" nothing follows the slash and it becomes null.
  if (buffer && r < n && filePart) {
    size_t len = r;
    size_t start = len;
    while (start > 0 && buffer[start - 1] != '/') --start;
    *filePart = start < len ? buffer + start : nullptr;
  }
  return r;
}

// Serves the long and the short name calls alike: it checks that the entry exists and gives the
// name back as the caller wrote it.
template <class C>
DWORD SameNameOut(const std::string& name, C* out, DWORD n) {
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path = NativePath(name);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(PathError(errno, path));
    return 0;
  }
  return OutText(name, out, n);
}

}  // namespace

DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD n, LPSTR buffer, LPSTR* filePart) {
  return FullPathOut(lpFileName ? std::string(lpFileName) : std::string(), n, buffer, filePart);
}

DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD n, LPWSTR buffer, LPWSTR* filePart) {
  return FullPathOut(Utf8FromWide(lpFileName), n, buffer, filePart);
}

DWORD GetLongPathNameA(LPCSTR s, LPSTR out, DWORD n) { return SameNameOut(s ? std::string(s) : std::string(), out, n); }
DWORD GetLongPathNameW(LPCWSTR s, LPWSTR out, DWORD n) { return SameNameOut(Utf8FromWide(s), out, n); }
DWORD GetShortPathNameA(LPCSTR s, LPSTR out, DWORD n) { return SameNameOut(s ? std::string(s) : std::string(), out, n); }
DWORD GetShortPathNameW(LPCWSTR s, LPWSTR out, DWORD n) { return SameNameOut(Utf8FromWide(s), out, n); }

BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER available, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  std::string path = lpDirectoryName && *lpDirectoryName ? NativePath(lpDirectoryName) : std::string(".");
  struct statvfs vfs;
  if (statvfs(path.c_str(), &vfs) != 0) {
    int e = errno;
    return Fail(e == ENOENT ? ERROR_PATH_NOT_FOUND : win32::ErrorFromErrno(e));
  }
  // The block counts are in units of f_frsize; f_bsize steps in if that is zero.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out blocks reserved for privileged users, while f_bfree includes them, so
  // available may be less than totalFree.
  if (available) available->QuadPart = static_cast<uint64_t>(vfs.f_bavail) * unit;
  if (total) total->QuadPart = static_cast<uint64_t>(vfs.f_blocks) * unit;
  if (totalFree) totalFree->QuadPart = static_cast<uint64_t>(vfs.f_bfree) * unit;
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER available, PULARGE_INTEGER total,
                         PULARGE_INTEGER totalFree) {
  return GetDiskFreeSpaceExA(lpDirectoryName ? Utf8FromWide(lpDirectoryName).c_str() : nullptr, available, total,
                             totalFree);
}

// ---- helpers ----

namespace win32 {

// Compares device and inode after following links, so two hard links or a link and its target
// count as the same. If either name can't be looked up the answer is false.
bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(NativePath(a).c_str(), &sa) != 0 || stat(NativePath(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Returns 0 or an errno value. Readers of path see either the old contents or the complete new
// ones, because the bytes go to a second file that is then renamed over it.
int ReplaceFileContents(const std::string& path, const std::string& bytes, unsigned mode) {
  // Kept in the same folder, as rename can't cross file systems.
  std::string tmp = path + ".tmp-" + std::to_string(getpid());
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // The data must be on disk before the rename, or a crash could leave the name on an incomplete
  // file. The chain stops at the first failure, so errno belongs to that step.
  bool ok = internal::WriteAll(fd, bytes) && fchmod(fd, mode & 07777) == 0 && fsync(fd) == 0;
  int error = ok ? 0 : (errno ? errno : EIO);
  // close can report a delayed write error. An earlier error is kept in preference to this one.
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    return error;
  }
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  // Syncing the folder makes the rename itself last through a crash. The new contents are already
  // in place, so a failure here isn't reported.
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return 0;
}

}  // namespace win32
