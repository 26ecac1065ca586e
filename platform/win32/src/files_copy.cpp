// Copying and moving files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "files_internal.h"
#include "win32/errors.h"
#include "win32/files.h"

using namespace win32::internal;

namespace {

// Copies and moves files behind the Win32 calls, with the wide versions converting to UTF-8 and
// calling the narrow ones. The copy calls meet in CopyNamed, which checks the names and runs
// CopyFileData. Moves meet in MoveFileExA, which tries a rename first and falls back to
// CopyFileData plus removal of the source when the two paths lie on different file systems. Inner
// steps return Win32 codes, and Fail turns them into the last error and FALSE at the outer level.
LARGE_INTEGER Large(uint64_t v) {
  LARGE_INTEGER l;
  l.QuadPart = static_cast<LONGLONG>(v);
  return l;
}

// Copies data, permissions and times; on failure the destination is removed.
DWORD CopyFileData(const std::string& from, const std::string& to, bool failIfExists, LPPROGRESS_ROUTINE progress,
                   LPVOID data, LPBOOL cancel) {
  int in = -1, out = -1;
  DWORD error = ERROR_SUCCESS;
  // The source is opened and examined before the destination, so a missing source never creates or
  // empties the target.
  auto source = OpenForCopy(from, false, false, &in, &error);
  if (!source) return error;
  struct stat st;
  if (fstat(in, &st) != 0) return win32::ErrorFromErrno(errno);
  auto dest = OpenForCopy(to, true, failIfExists, &out, &error);
  // Returning here skips the unlink at the end, so a file that failIfExists protects is left in
  // place.
  if (!dest) return error;
  std::vector<char> buf(1 << 20);
  // The total is the size at the start and serves only the progress reports. The loop itself runs
  // until read reports the end of the file.
  uint64_t done = 0, total = static_cast<uint64_t>(st.st_size);
  bool quiet = false;
  for (;;) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = win32::ErrorFromErrno(errno);
      break;
    }
    if (n == 0) break;
    // A write may take fewer bytes than asked, so put advances until the whole chunk is out.
    for (ssize_t put = 0; put < n;) {
      ssize_t w = write(out, buf.data() + put, n - put);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write that returns 0 sets no errno, so it is treated as a full disk.
        int e = w < 0 ? errno : ENOSPC;
        error = e == ENOSPC || e == EDQUOT ? ERROR_DISK_FULL : win32::ErrorFromErrno(e);
        break;
      }
      put += w;
    }
    // The break above leaves only the write loop; this one ends the copy.
    if (error) break;
    done += n;
    // Cancel and progress are looked at after each chunk of up to 1 MiB, so an empty file reaches
    // neither.
    if (cancel && *cancel) {
      error = ERROR_REQUEST_ABORTED;
      break;
    }
    if (progress && !quiet) {
      DWORD r = progress(Large(total), Large(done), Large(total), Large(done), 1, CALLBACK_CHUNK_FINISHED, nullptr,
                         nullptr, data);
      if (r == PROGRESS_CANCEL || r == PROGRESS_STOP) {
        error = ERROR_REQUEST_ABORTED;
        break;
      }
      // PROGRESS_QUIET stops further callbacks while the copy goes on; *cancel is still honoured.
      if (r == PROGRESS_QUIET) quiet = true;
    }
  }
  // Times are set after the last write, because writing would change the modification time again.
  if (!error) {
    fchmod(out, st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
  }
  // Releasing both holders gives up the descriptors before a failed destination is unlinked.
  source.reset();
  dest.reset();
  if (error) unlink(to.c_str());
  return error;
}

BOOL CopyNamed(const char* from, const char* to, bool failIfExists, LPPROGRESS_ROUTINE progress, LPVOID data,
               LPBOOL cancel) {
  if (!from || !to || !*from || !*to) return Fail(ERROR_PATH_NOT_FOUND);
  DWORD rc = CopyFileData(NativePath(from), NativePath(to), failIfExists, progress, data, cancel);
  return rc ? Fail(rc) : TRUE;
}

}  // namespace

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL bFailIfExists) {
  return CopyNamed(from, to, bFailIfExists, nullptr, nullptr, nullptr);
}

// The temporary UTF-8 strings live until the end of the full expression, so the pointers stay
// valid throughout the call.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL bFailIfExists) {
  return CopyFileA(from ? Utf8FromWide(from).c_str() : nullptr, to ? Utf8FromWide(to).c_str() : nullptr,
                   bFailIfExists);
}

BOOL CopyFileExA(LPCSTR from, LPCSTR to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel, DWORD flags) {
  return CopyNamed(from, to, flags & COPY_FILE_FAIL_IF_EXISTS, progress, data, cancel);
}

BOOL CopyFileExW(LPCWSTR from, LPCWSTR to, LPPROGRESS_ROUTINE progress, LPVOID data, LPBOOL cancel, DWORD flags) {
  return CopyFileExA(from ? Utf8FromWide(from).c_str() : nullptr, to ? Utf8FromWide(to).c_str() : nullptr, progress,
                     data, cancel, flags);
}

BOOL MoveFileExA(LPCSTR lpExisting, LPCSTR lpNew, DWORD flags) {
  if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) return Fail(ERROR_ACCESS_DENIED);
  if (!lpExisting || !*lpExisting || !lpNew || !*lpNew) return Fail(lpNew ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
  std::string from = NativePath(lpExisting), to = NativePath(lpNew);
  struct stat sf, st;
  if (lstat(from.c_str(), &sf) != 0) return Fail(PathError(errno, from));
  bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  bool targetExists = lstat(to.c_str(), &st) == 0;
  // The same device and inode mean both names lead to one file, as when only the case changes on a
  // file system that ignores case. Such a target is not treated as an obstacle.
  bool same = targetExists && sf.st_dev == st.st_dev && sf.st_ino == st.st_ino;
  if (targetExists && !same) {
    if (!replace) return Fail(ERROR_ALREADY_EXISTS);
    // lstat describes a link itself, so the permission test is skipped for links.
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && !IsWritableBy(st))) return Fail(ERROR_ACCESS_DENIED);
  }
  const DWORD kCopyInstead = 0xFFFFFFFF;  // across file systems: copied below, outside the share gates
  auto doRename = [&]() -> DWORD {
    // RENAME_NOREPLACE makes the kernel refuse a target that appeared after the lstat above.
    int r = replace || same ? rename(from.c_str(), to.c_str())
                            : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL && !replace && !same) r = rename(from.c_str(), to.c_str());  // no NOREPLACE here
    if (r == 0) return ERROR_SUCCESS;
    int e = errno;
    if (e == EEXIST) return ERROR_ALREADY_EXISTS;
    // The source was seen by lstat earlier, so ENOENT is looked up against the target, whose
    // folder may be missing.
    if (e != EXDEV) return PathError(e, e == ENOENT ? to : from);
    if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(sf.st_mode)) return ERROR_NOT_SAME_DEVICE;
    return kCopyInstead;
  };
  // Both paths must agree to deletion: the source gate is outermost, and the gate of a target
  // about to be replaced sits inside it.
  DWORD rc = WithDeleteAccess(from, [&]() -> DWORD {
    return targetExists && !same ? WithDeleteAccess(to, doRename) : doRename();
  });
  if (rc == kCopyInstead) {
    rc = CopyFileData(from, to, !replace, nullptr, nullptr, nullptr);
    // The source is unlinked only after the copy has succeeded, again through the share gate.
    if (!rc) rc = WithDeleteAccess(from, [&]() -> DWORD {
      return unlink(from.c_str()) == 0 ? ERROR_SUCCESS : win32::ErrorFromErrno(errno);
    });
  }
  if (rc) return Fail(rc);
  // Syncing the target's folder pushes the new directory entry to disk. The folder is "a" for
  // "a/b", "/" for "/b" and "." for "b".
  if (flags & MOVEFILE_WRITE_THROUGH) {
    size_t slash = to.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : to.substr(0, slash));
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR lpExisting, LPCWSTR lpNew, DWORD flags) {
  return MoveFileExA(lpExisting ? Utf8FromWide(lpExisting).c_str() : nullptr,
                     lpNew ? Utf8FromWide(lpNew).c_str() : nullptr, flags);
}

// Without MOVEFILE_REPLACE_EXISTING, a different file already at the target gives
// ERROR_ALREADY_EXISTS.
BOOL MoveFileA(LPCSTR lpExisting, LPCSTR lpNew) { return MoveFileExA(lpExisting, lpNew, MOVEFILE_COPY_ALLOWED); }

BOOL MoveFileW(LPCWSTR lpExisting, LPCWSTR lpNew) { return MoveFileExW(lpExisting, lpNew, MOVEFILE_COPY_ALLOWED); }
