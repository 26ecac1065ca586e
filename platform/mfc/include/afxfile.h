// CFile (on POSIX file descriptors) and CMemFile (a growable file in memory).
#pragma once

#include <afxexcept.h>
#include <afxobject.h>
#include <afxstr.h>

class CFile : public CObject {
  DECLARE_DYNAMIC(CFile)
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    osNoBuffer = 0x10000,
    osWriteThrough = 0x20000,
    osRandomAccess = 0x40000,
    osSequentialScan = 0x80000,
  };
  enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

  CFile();
  // Opens or throws CFileException.
  CFile(LPCSTR fileName, UINT openFlags);
  // Closes an open file; errors are ignored.
  ~CFile() override;

  // modeCreate creates or truncates (keeps the contents with modeNoTruncate); without it the
  // file must exist. Share flags are accepted and not enforced. On failure the error goes into
  // *error (when given) and the result is FALSE.
  virtual BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr);
  virtual UINT Read(void* buffer, UINT count);
  virtual void Write(const void* buffer, UINT count);
  virtual ULONGLONG Seek(LONGLONG offset, UINT from);
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG length);
  virtual void Flush();
  // Close throws on an error of the system; Abort never throws.
  virtual void Close();
  virtual void Abort();

  // The full path given at Open (made absolute), its last component, and that without extension.
  virtual CString GetFilePath() const { return m_strFileName; }
  virtual CString GetFileName() const;
  virtual CString GetFileTitle() const;
  virtual void SetFilePath(LPCSTR path) { m_strFileName = path; }

  static void Rename(LPCSTR oldName, LPCSTR newName);
  static void Remove(LPCSTR fileName);

  BOOL m_bCloseOnDelete = FALSE;
  CString m_strFileName;

 protected:
  [[noreturn]] void ThrowErrno(int err) const;
  int m_fd = -1;
  UINT m_access = 0;
};

class CMemFile : public CFile {
  DECLARE_DYNAMIC(CMemFile)
 public:
  // An empty file whose memory grows in steps of growBytes.
  explicit CMemFile(UINT growBytes = 1024);
  // A file over the caller's buffer (see Attach).
  CMemFile(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
  ~CMemFile() override;

  // With growBytes 0 the file is the buffer's bytes and cannot grow (a write past the end
  // throws CMemoryException); otherwise the buffer is empty room that grows with realloc, so it
  // must come from malloc, and once grown the file owns it. Until then the caller keeps
  // ownership of an attached buffer.
  void Attach(BYTE* buffer, UINT bufferSize, UINT growBytes = 0);
  // Hands out the memory block (free it with free() when the file allocated it); the file is
  // empty afterwards.
  BYTE* Detach();

  BOOL Open(LPCSTR fileName, UINT openFlags, CFileException* error = nullptr) override;
  UINT Read(void* buffer, UINT count) override;
  void Write(const void* buffer, UINT count) override;
  ULONGLONG Seek(LONGLONG offset, UINT from) override;
  ULONGLONG GetPosition() const override { return m_nPosition; }
  ULONGLONG GetLength() const override { return m_nFileSize; }
  void SetLength(ULONGLONG length) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }

 protected:
  virtual BYTE* Alloc(SIZE_T bytes);
  virtual BYTE* Realloc(BYTE* block, SIZE_T bytes);
  virtual void Free(BYTE* block);
  virtual void GrowFile(SIZE_T newLength);

  UINT m_nGrowBytes;
  SIZE_T m_nPosition = 0;
  SIZE_T m_nBufferSize = 0;
  SIZE_T m_nFileSize = 0;
  BYTE* m_lpBuffer = nullptr;
  BOOL m_bAutoDelete = TRUE;
};
