/*
 * Loads and saves whole files through archives that run over memory, so the archive code does not
 * touch the disk itself. Saving builds all the bytes first and then replaces the file; loading
 * reads all the bytes first and then runs the archive over them.
 */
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

void ThrowFileError(const char* what, LPCSTR path, int error) {
  CString text;
  text.Format("%s \"%s\": %s", what, path, strerror(error));
  throw CZRException(text);
}

std::string ReadWholeFile(LPCSTR path, size_t blockSize) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) ThrowFileError("Can't read", path, errno);
  std::string bytes;
  // A zero-length read would return 0 and look like the end of the file.
  std::vector<char> buffer(blockSize > 0 ? blockSize : 1);
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may change errno.
      const int error = errno;
      close(fd);
      ThrowFileError("Can't read", path, error);
    }
    if (n == 0) break;
    bytes.append(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

std::string ArchiveBytes(const std::function<void(CArchive&)>& store) {
  CMemFile memory;
  {
    CArchive ar(&memory, CArchive::store);
    store(ar);
    ar.Close();
  }
  // The length must be taken before Detach, which gives up the buffer; the caller then frees it.
  const ULONGLONG size = memory.GetLength();
  BYTE* data = memory.Detach();
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
  free(data);
  return bytes;
}

void SaveFileBytes(LPCSTR path, const std::string& bytes) {
  // The new file keeps the permissions of the one it replaces.
  struct stat old;
  // The mask drops the file-type bits of st_mode; a file that does not exist yet gets 0644.
  const int error = win32::ReplaceFileContents(path, bytes, stat(path, &old) == 0 ? (old.st_mode & 07777) : 0644);
  if (error != 0) ThrowFileError("Can't save", path, error);
}

void SaveArchiveFile(LPCSTR path, const std::function<void(CArchive&)>& store) {
  SaveFileBytes(path, ArchiveBytes(store));
}

void LoadArchiveFile(LPCSTR path, const std::function<void(CArchive&)>& load) {
  const std::string bytes = ReadWholeFile(path);
  // The memory file works directly on the string's buffer, so bytes must outlive it and the
  // archive.
  CMemFile memory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<UINT>(bytes.size()));
  CArchive ar(&memory, CArchive::load);
  load(ar);
}
