// The MFC exception family. Exceptions are thrown as pointers to heap objects
// (throw new CFileException(...)); the catcher ends one with Delete().
#pragma once

#include <afxobject.h>
#include <afxstr.h>

class CException : public CObject {
  DECLARE_DYNAMIC(CException)
 public:
  explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
  ~CException() override;
  // Deletes the object when it was made on the heap to be thrown (m_bAutoDelete).
  void Delete();
  // Copies the description (cut to maxError-1 units, terminated); FALSE when there is none.
  virtual BOOL GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext = nullptr) const;
  // Shows the description in a message box (on standard error without a display); answers the
  // button chosen.
  virtual int ReportError(UINT type = MB_OK, UINT messageId = 0);

  BOOL m_bAutoDelete;
};

// An exception with one fixed description.
class CSimpleException : public CException {
  DECLARE_DYNAMIC(CSimpleException)
 public:
  explicit CSimpleException(BOOL autoDelete = TRUE) : CException(autoDelete) {}
  BOOL GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

 protected:
  virtual const char* Description() const = 0;
};

class CMemoryException : public CSimpleException {
  DECLARE_DYNAMIC(CMemoryException)
 public:
  explicit CMemoryException(BOOL autoDelete = TRUE) : CSimpleException(autoDelete) {}

 protected:
  const char* Description() const override;
};

class CNotSupportedException : public CSimpleException {
  DECLARE_DYNAMIC(CNotSupportedException)
 public:
  explicit CNotSupportedException(BOOL autoDelete = TRUE) : CSimpleException(autoDelete) {}

 protected:
  const char* Description() const override;
};

class CInvalidArgException : public CSimpleException {
  DECLARE_DYNAMIC(CInvalidArgException)
 public:
  explicit CInvalidArgException(BOOL autoDelete = TRUE) : CSimpleException(autoDelete) {}

 protected:
  const char* Description() const override;
};

class CFileException : public CException {
  DECLARE_DYNAMIC(CFileException)
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };
  explicit CFileException(int cause = none, LONG osError = -1, LPCSTR fileName = nullptr);
  BOOL GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

  // The cause for a Win32 error code or a C library errno value.
  static int OsErrorToException(LONG osError);
  static int ErrnoToException(int err);
  [[noreturn]] static void ThrowOsError(LONG osError, LPCSTR fileName = nullptr);
  [[noreturn]] static void ThrowErrno(int err, LPCSTR fileName = nullptr);

  int m_cause;
  LONG m_lOsError;  // the Win32 error code, -1 when unknown
  CString m_strFileName;
};

class CArchiveException : public CException {
  DECLARE_DYNAMIC(CArchiveException)
 public:
  enum {
    none = 0,
    genericException = 1,
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7,
    bufferFull = 8,
  };
  explicit CArchiveException(int cause = none, LPCSTR archiveName = nullptr);
  BOOL GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

  int m_cause;
  CString m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, LPCSTR fileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR archiveName = nullptr);

// The Win32 error code for a C library errno value.
DWORD AfxErrnoToWin32Error(int err);
