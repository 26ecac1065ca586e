#include "storage/archive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/exception.h"

namespace {

[[noreturn]] void ThrowFileError(const char* what, LPCSTR path, int error) {
  CString text;
  text.Format("%s \"%s\": %s", what, path, strerror(error));
  throw CZRException(text);
}

bool WriteAll(int fd, const BYTE* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void SaveArchiveFile(LPCSTR path, const std::function<void(CArchive&)>& store) {
  CMemFile memory;
  {
    CArchive ar(&memory, CArchive::store);
    store(ar);
    ar.Close();
  }
  const ULONGLONG size = memory.GetLength();
  BYTE* data = memory.Detach();

  std::string temp = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    const int error = errno;
    free(data);
    ThrowFileError("Can't save", path, error);
  }
  // The new file keeps the permissions of the one it replaces.
  struct stat old;
  fchmod(fd, stat(path, &old) == 0 ? (old.st_mode & 07777) : 0644);
  const bool written = WriteAll(fd, data, static_cast<size_t>(size)) && fsync(fd) == 0;
  const int writeError = errno;
  free(data);
  if (close(fd) != 0 || !written) {
    const int error = written ? errno : writeError;
    unlink(temp.c_str());
    ThrowFileError("Can't save", path, error);
  }
  if (rename(temp.c_str(), path) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    ThrowFileError("Can't save", path, error);
  }
  // The rename itself reaches the disk with the folder.
  const int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

void LoadArchiveFile(LPCSTR path, const std::function<void(CArchive&)>& load) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) ThrowFileError("Can't read", path, errno);
  std::vector<BYTE> bytes;
  BYTE buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      close(fd);
      ThrowFileError("Can't read", path, error);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(fd);
  CMemFile memory(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&memory, CArchive::load);
  load(ar);
}
