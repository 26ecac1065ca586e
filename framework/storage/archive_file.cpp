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
#include "win32/files.h"

namespace {

[[noreturn]] void ThrowFileError(const char* what, LPCSTR path, int error) {
  CString text;
  text.Format("%s \"%s\": %s", what, path, strerror(error));
  throw CZRException(text);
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
  const std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  free(data);
  // The new file keeps the permissions of the one it replaces.
  struct stat old;
  const int error = win32::ReplaceFileContents(path, bytes, stat(path, &old) == 0 ? (old.st_mode & 07777) : 0644);
  if (error != 0) ThrowFileError("Can't save", path, error);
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
