// Helpers shared by the files, paths, folders and registry sources: text, folders, errors.
#include "files_internal.h"

#include <sys/stat.h>

#include <vector>

#include <cerrno>
#include <unistd.h>

#include "win32/errors.h"
#include "win32/files.h"

namespace win32::internal {

// These helpers turn wide text into UTF-8, rewrite Windows-style paths for the native file system,
// and carry out small POSIX jobs such as creating folder trees, writing whole buffers and reading
// the current folder. The internal ones report trouble through errno values, false or an empty
// string. ErrorFromErrno translates an errno into the Win32 code that callers hand on. No state is
// kept between calls.
size_t WideLength(LPCWSTR s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

std::string Utf8FromWide(LPCWSTR s) {
  return s ? win32::Utf16ToUtf8(std::u16string_view(s, WideLength(s))) : std::string();
}

std::string NativePath(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Works from the top down by recursion: the parent is made first, then the last component. For
// "a/b/" the trailing slash is skipped, "a" is handled by the inner call, and then mkdir creates
// "a/b/".
int MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return ENOENT;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : EEXIST;
  size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return 0;  // "/"
  size_t slash = path.rfind('/', end);
  // A slash at index 0 means the parent is the root, which needs no creating.
  if (slash != std::string::npos && slash > 0) {
    int rc = MakeDirs(path.substr(0, slash), mode);
    if (rc) return rc;
  }
  // EEXIST is tolerated because another process may create the folder after the first stat. The
  // stat below then tells a folder from a file.
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return errno;
  if (stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : EEXIST;
}

// Works on the text alone and never asks the file system, so "link/.." vanishes even when link
// points elsewhere. "/a/./b/../c/" keeps the parts a and c and gives "/a/c/".
std::string LexicalNormalize(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  bool trailing = path.size() > 1 && path.back() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      // A ".." that was itself kept cannot be cancelled by the next one. In "a/../.." the first
      // ".." removes a and the second is kept, giving "..".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  if (trailing && out.back() != '/') out += '/';
  return out;
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, since retrying it could loop forever.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    // Only ERANGE means the buffer is too small, so 4096 grows to 8192 and so on; other errors end
    // the search.
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace win32::internal

namespace win32 {

DWORD ErrorFromErrno(int error) {
  static const struct {
    int error;
    DWORD code;
  } table[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EROFS, ERROR_WRITE_PROTECT},
      {EISDIR, ERROR_ACCESS_DENIED},
      {EEXIST, ERROR_FILE_EXISTS},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {EBADF, ERROR_INVALID_HANDLE},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {ENOSPC, ERROR_DISK_FULL},
      {EDQUOT, ERROR_DISK_FULL},
      {EFBIG, ERROR_FILE_TOO_LARGE},
      {EXDEV, ERROR_NOT_SAME_DEVICE},
      {EBUSY, ERROR_BUSY},
      {ETXTBSY, ERROR_SHARING_VIOLATION},
      {EAGAIN, ERROR_LOCK_VIOLATION},
      {EDEADLK, ERROR_LOCK_VIOLATION},
      {ESPIPE, ERROR_SEEK},
      {EPIPE, ERROR_BROKEN_PIPE},
      {EIO, ERROR_IO_DEVICE},
      {ENOMEDIUM, ERROR_NOT_READY},
      {ENXIO, ERROR_DEV_NOT_EXIST},
      {ENODEV, ERROR_DEV_NOT_EXIST},
      {ENOTSUP, ERROR_NOT_SUPPORTED},
      {ENOSYS, ERROR_CALL_NOT_IMPLEMENTED},
      {ETIMEDOUT, ERROR_SEM_TIMEOUT},
      {EINTR, ERROR_OPERATION_ABORTED},
  };
  // The first matching row wins, and an errno without a row becomes ERROR_GEN_FAILURE.
  for (const auto& e : table)
    if (e.error == error) return e.code;
  return ERROR_GEN_FAILURE;
}

}  // namespace win32
