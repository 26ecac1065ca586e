// CFile on POSIX file descriptors, and CMemFile.
#include <afx.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

// Provides file access over a POSIX descriptor, and the same interface over a growing memory
// block. For CFile, m_fd is the whole open state: negative means closed, and transfers, seeks and
// length calls then throw invalidFile. Open reports failure through its return value and an
// optional record, whereas the other operations throw. CMemFile replaces the descriptor with a
// buffer, its capacity, the file size and a position, and m_bAutoDelete tells whether Close frees
// that buffer.
IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

std::string AbsolutePath(const char* name) {
  if (!name || name[0] == '/') return name ? name : "";
  char cwd[PATH_MAX];
  // If the current folder cannot be read, the name stays relative.
  if (!getcwd(cwd, sizeof(cwd))) return name;
  std::string r = cwd;
  // The root folder already ends in a slash and must not get a second one.
  if (r.empty() || r.back() != '/') r += '/';
  return r + name;
}

void FillError(CFileException* error, int err, LPCSTR fileName) {
  if (!error) return;
  error->m_lOsError = LONG(AfxErrnoToWin32Error(err));
  error->m_cause = CFileException::OsErrorToException(error->m_lOsError);
  error->m_strFileName = fileName;
}

}  // namespace

CFile::CFile() = default;

CFile::CFile(LPCSTR fileName, UINT openFlags) {
  // Created before the attempt because Open fills a record instead of throwing. On failure the
  // catcher takes it over; on success it is deleted here.
  CFileException* e = new CFileException;
  if (!Open(fileName, openFlags, e)) throw e;
  e->Delete();
}

CFile::~CFile() {
  // Abort ignores errors from close, whereas Close could throw out of the destructor.
  if (m_fd >= 0) Abort();
}

BOOL CFile::Open(LPCSTR fileName, UINT openFlags, CFileException* error) {
  if (error) {
    error->m_cause = CFileException::none;
    error->m_lOsError = -1;
    error->m_strFileName = fileName;
  }
  // An object that is already open drops its old file first, and that file stays closed even if
  // the new open fails.
  if (m_fd >= 0) Abort();
  if (!fileName || !*fileName) {
    if (error) {
      error->m_cause = CFileException::badPath;
      error->m_lOsError = ERROR_PATH_NOT_FOUND;
    }
    return FALSE;
  }
  int flags = O_CLOEXEC;
  switch (openFlags & 3) {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  // modeNoTruncate counts only together with modeCreate: it keeps the contents of an existing
  // file, which would otherwise be emptied.
  if (openFlags & modeCreate) flags |= O_CREAT | ((openFlags & modeNoTruncate) ? 0 : O_TRUNC);
  int fd;
  do {
    fd = ::open(fileName, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved at once, because the calls below may overwrite errno.
    int err = errno;
    FillError(error, err, fileName);
    if (err == ENOENT && error) {  // as on Windows: a missing folder is a bad path
      std::string folder = fileName;
      size_t slash = folder.rfind('/');
      struct stat st;
      // ENOENT covers a missing file and a missing folder, so the parent is checked separately.
      // For "/a/b.txt" without "/a" the cause becomes badPath; a bare name or one directly under
      // the root stays fileNotFound.
      if (slash != std::string::npos && slash > 0 && ::stat(folder.substr(0, slash).c_str(), &st) != 0) {
        error->m_lOsError = ERROR_PATH_NOT_FOUND;
        error->m_cause = CFileException::badPath;
      }
    }
    return FALSE;
  }
  struct stat st;
  // Opening a folder for reading succeeds on POSIX, so it has to be detected afterwards and closed
  // again.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {  // a folder is not a file here
    ::close(fd);
    FillError(error, EISDIR, fileName);
    return FALSE;
  }
  // Members change only once nothing can fail any more, so a failed Open leaves the object closed.
  m_fd = fd;
  m_access = openFlags & 3;
  m_bCloseOnDelete = TRUE;
  // Made absolute so that the stored name still fits after the process changes its current folder.
  m_strFileName = AbsolutePath(fileName).c_str();
  return TRUE;
}

void CFile::ThrowErrno(int err) const { CFileException::ThrowErrno(err, m_strFileName); }

UINT CFile::Read(void* buffer, UINT count) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  if (count == 0) return 0;
  if (!buffer) AfxThrowInvalidArgException();
  if (m_access == modeWrite) AfxThrowFileException(CFileException::accessDenied, ERROR_ACCESS_DENIED, m_strFileName);
  UINT done = 0;
  // A single read may deliver less than asked, as with pipes, so the loop goes on until count is
  // reached or the data ends. A result below count therefore means end of file.
  while (done < count) {
    ssize_t n = ::read(m_fd, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    if (n == 0) break;
    done += UINT(n);
  }
  return done;
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException();
  if (m_access == modeRead) AfxThrowFileException(CFileException::accessDenied, ERROR_ACCESS_DENIED, m_strFileName);
  UINT done = 0;
  while (done < count) {
    ssize_t n = ::write(m_fd, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno);
    }
    // Without progress the loop would never end, so a zero result is reported as a full disk.
    if (n == 0) ThrowErrno(ENOSPC);
    done += UINT(n);
  }
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : from == end ? SEEK_END : -1;
  // An origin other than begin, current or end is rejected before the position can move.
  if (whence < 0) AfxThrowInvalidArgException();
  off_t r = ::lseek(m_fd, off_t(offset), whence);
  if (r < 0) {
    // For a valid origin, EINVAL means that the target lies before the start of the file.
    if (errno == EINVAL) AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
    ThrowErrno(errno);
  }
  return ULONGLONG(r);
}

ULONGLONG CFile::GetPosition() const {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  // Moving by 0 from the current place returns the position without changing it.
  off_t r = ::lseek(m_fd, 0, SEEK_CUR);
  if (r < 0) ThrowErrno(errno);
  return ULONGLONG(r);
}

ULONGLONG CFile::GetLength() const {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  struct stat st;
  if (fstat(m_fd, &st) != 0) ThrowErrno(errno);
  return ULONGLONG(st.st_size);
}

void CFile::SetLength(ULONGLONG length) {
  if (m_fd < 0) AfxThrowFileException(CFileException::invalidFile, ERROR_INVALID_HANDLE, m_strFileName);
  // off_t is signed, so a larger value would turn negative in the cast below.
  if (length > ULONGLONG(INT64_MAX)) AfxThrowInvalidArgException();
  if (::ftruncate(m_fd, off_t(length)) != 0) ThrowErrno(errno);
}

void CFile::Flush() {
  if (m_fd < 0) return;
  // Descriptors that cannot be synchronised, such as pipes, answer EINVAL; that and a read-only
  // file system are not treated as failures.
  if (::fdatasync(m_fd) != 0 && errno != EINVAL && errno != EROFS) ThrowErrno(errno);
}

void CFile::Close() {
  if (m_fd < 0) return;
  int fd = m_fd;
  // Cleared before the call, so the object counts as closed even when close fails and this throws.
  m_fd = -1;
  m_bCloseOnDelete = FALSE;
  // EINTR is not retried: on Linux the descriptor is already released, and its number may belong
  // to another file by then.
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno);
}

void CFile::Abort() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_bCloseOnDelete = FALSE;
}

CString CFile::GetFileName() const {
  int slash = m_strFileName.ReverseFind('/');
  // With no slash, ReverseFind gives -1 and Mid starts at 0, returning the whole name.
  return m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  // A dot in first place does not start an extension: ".profile" stays whole, and "a.tar.gz"
  // becomes "a.tar".
  return dot > 0 ? name.Left(dot) : name;
}

void CFile::Rename(LPCSTR oldName, LPCSTR newName) {
  if (::rename(oldName, newName) != 0) CFileException::ThrowErrno(errno, oldName);
}

void CFile::Remove(LPCSTR fileName) {
  if (::unlink(fileName) != 0) CFileException::ThrowErrno(errno, fileName);
}

// ---- CMemFile ----
CMemFile::CMemFile(UINT growBytes) : m_nGrowBytes(growBytes) {}

CMemFile::CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes) : m_nGrowBytes(growBytes) {
  Attach(buffer, bufferSize, growBytes);
}

CMemFile::~CMemFile() { Close(); }

void CMemFile::Attach(BYTE* buffer, UINT bufferSize, UINT growBytes) {
  Close();
  m_lpBuffer = buffer;
  m_nBufferSize = buffer ? bufferSize : 0;
  m_nGrowBytes = growBytes;
  // With growBytes 0 the buffer is taken as existing contents, otherwise as empty space to write
  // into: 100 bytes give a length of 100 or of 0.
  m_nFileSize = growBytes == 0 ? m_nBufferSize : 0;
  m_nPosition = 0;
  m_bAutoDelete = FALSE;
}

// Ownership of the block passes to the caller, and the file goes on empty; a later Write allocates
// a new one.
BYTE* CMemFile::Detach() {
  BYTE* block = m_lpBuffer;
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
  return block;
}

BOOL CMemFile::Open(LPCSTR, UINT, CFileException*) { AfxThrowNotSupportedException(); }

UINT CMemFile::Read(void* buffer, UINT count) {
  if (count == 0 || m_nPosition >= m_nFileSize) return 0;
  if (!buffer) AfxThrowInvalidArgException();
  SIZE_T n = m_nFileSize - m_nPosition;
  if (n > count) n = count;
  std::memcpy(buffer, m_lpBuffer + m_nPosition, n);
  m_nPosition += n;
  return UINT(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
  if (count == 0) return;
  if (!buffer) AfxThrowInvalidArgException();
  SIZE_T endPos = m_nPosition + count;
  // The sum wraps around when it exceeds SIZE_T, which shows as an end before the start.
  if (endPos < m_nPosition) AfxThrowMemoryException();
  if (endPos > m_nBufferSize) GrowFile(endPos);
  // A Seek past the end leaves a gap that must read as zeros. With size 4 and position 10, writing
  // 2 bytes clears bytes 4 to 9 and makes the size 12. Growing comes first because it may move the
  // block.
  if (m_nPosition > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
  std::memcpy(m_lpBuffer + m_nPosition, buffer, count);
  m_nPosition = endPos;
  if (m_nPosition > m_nFileSize) m_nFileSize = m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
  LONGLONG base = from == begin ? 0 : from == current ? LONGLONG(m_nPosition) : from == end ? LONGLONG(m_nFileSize) : -1;
  if (base < 0) AfxThrowInvalidArgException();
  LONGLONG pos = base + offset;
  if (pos < 0) AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
  // The position may lie beyond the end; memory is claimed only when something is written there.
  m_nPosition = SIZE_T(pos);
  return ULONGLONG(pos);
}

void CMemFile::SetLength(ULONGLONG length) {
  if (length > m_nBufferSize) GrowFile(SIZE_T(length));
  if (length > m_nFileSize) std::memset(m_lpBuffer + m_nFileSize, 0, SIZE_T(length) - m_nFileSize);
  // Shrinking pulls the position back to the new end, unlike CFile, where ftruncate leaves it
  // alone.
  if (length < m_nPosition) m_nPosition = SIZE_T(length);
  m_nFileSize = SIZE_T(length);
}

void CMemFile::Close() {
  if (m_lpBuffer && m_bAutoDelete) Free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  m_bAutoDelete = TRUE;
}

BYTE* CMemFile::Alloc(SIZE_T bytes) { return static_cast<BYTE*>(std::malloc(bytes)); }
BYTE* CMemFile::Realloc(BYTE* block, SIZE_T bytes) { return static_cast<BYTE*>(std::realloc(block, bytes)); }
void CMemFile::Free(BYTE* block) { std::free(block); }

void CMemFile::GrowFile(SIZE_T newLength) {
  if (newLength <= m_nBufferSize) return;
  if (m_nGrowBytes == 0) AfxThrowMemoryException();
  SIZE_T size = m_nBufferSize;
  // Capacity rises in whole steps: from 10 with a step of 16, a need of 30 gives 26, then 42.
  while (size < newLength) {
    SIZE_T next = size + m_nGrowBytes;
    if (next < size) AfxThrowMemoryException();
    size = next;
  }
  // An attached buffer also goes through Realloc, so with a nonzero growBytes it must come from a
  // matching allocator, and the caller's old pointer is invalid after growth.
  BYTE* block = m_lpBuffer ? Realloc(m_lpBuffer, size) : Alloc(size);
  // Checked before m_lpBuffer is assigned, since a failed realloc leaves the old block valid and
  // still held by the file.
  if (!block) AfxThrowMemoryException();
  m_lpBuffer = block;
  m_nBufferSize = size;
  m_bAutoDelete = TRUE;  // a grown block belongs to the file
}
