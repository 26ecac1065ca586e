// The exception family and the AfxThrow functions.
#include <afx.h>

#include <cerrno>

// Builds the framework's exception objects, turns their causes into messages and maps system
// errors to file causes. Exceptions are created with new and thrown as pointers, so the catcher
// ends their life through Delete. An errno value is first translated to a Win32 code and that code
// to a cause, which leaves one table deciding causes for both kinds of error. GetErrorMessage is
// the common way out: each class writes its text into the caller's buffer, and ReportError shows
// what it gets.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CSimpleException, CException)
IMPLEMENT_DYNAMIC(CMemoryException, CSimpleException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CSimpleException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CSimpleException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

BOOL CopyMessage(const CString& text, LPSTR error, UINT maxError) {
  if (!error || maxError == 0) return FALSE;
  // The count parameter is a signed int, so larger sizes are capped to keep it from turning
  // negative. The count includes the terminator: a buffer of 8 holds at most 7 characters of the
  // message.
  lstrcpynA(error, text, int(maxError > 0x7FFFFFFF ? 0x7FFFFFFF : maxError));
  return TRUE;
}

}  // namespace

CException::~CException() = default;

void CException::Delete() {
  // Destroys the object itself, so the pointer must not be used after the call. An exception
  // without the flag, such as one its owner destroys, is left alone.
  if (m_bAutoDelete) delete this;
}

BOOL CException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  // Leaves a valid empty string behind even though the answer is FALSE, so a caller that ignores
  // the result does not read stale text.
  if (error && maxError) *error = 0;
  return FALSE;
}

int CException::ReportError(UINT type, UINT) {
  char text[512];
  // The fallback covers classes that keep the base GetErrorMessage, which has no text to offer.
  if (!GetErrorMessage(text, sizeof(text))) lstrcpynA(text, "No error message is available.", sizeof(text));
  return MessageBoxA(nullptr, text, nullptr, type);
}

BOOL CSimpleException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  return CopyMessage(Description(), error, maxError);
}

const char* CMemoryException::Description() const { return "Out of memory."; }
const char* CNotSupportedException::Description() const { return "The operation is not supported."; }
const char* CInvalidArgException::Description() const { return "An invalid argument was met."; }

CFileException::CFileException(int cause, LONG osError, LPCSTR fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

BOOL CFileException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  // Picked before the switch so that every format below has a non-null name to insert.
  const char* file = m_strFileName.IsEmpty() ? "an unnamed file" : m_strFileName.GetString();
  CString text;
  switch (m_cause) {
    case none: text = "No error occurred."; break;
    case fileNotFound: text.Format("%s was not found.", file); break;
    case badPath: text.Format("%s contains an incorrect path.", file); break;
    case tooManyOpenFiles: text.Format("%s could not be opened because there are too many open files.", file); break;
    case accessDenied: text.Format("Access to %s was denied.", file); break;
    case invalidFile: text.Format("An incorrect file handle was used with %s.", file); break;
    case removeCurrentDir: text.Format("%s could not be removed because it is the current folder.", file); break;
    case directoryFull: text.Format("%s could not be created because the folder is full.", file); break;
    case badSeek: text.Format("Seek failed on %s.", file); break;
    case hardIO: text.Format("A hardware I/O error was reported while accessing %s.", file); break;
    case sharingViolation: text.Format("A sharing violation occurred while accessing %s.", file); break;
    case lockViolation: text.Format("A locking violation occurred while accessing %s.", file); break;
    case diskFull: text.Format("Disk full while accessing %s.", file); break;
    case endOfFile: text.Format("An attempt was made to access %s past its end.", file); break;
    // Also takes genericException, the cause OsErrorToException gives to codes outside its table.
    default: text.Format("An unexpected error occurred while accessing %s.", file); break;
  }
  return CopyMessage(text, error, maxError);
}

// Many system codes fold into one cause, so the mapping cannot be reversed; callers that need the
// exact code must read m_lOsError.
int CFileException::OsErrorToException(LONG osError) {
  switch (osError) {
    case NO_ERROR: return none;
    case ERROR_FILE_NOT_FOUND: return fileNotFound;
    // Malformed names, bad drives and unreachable network paths share one cause with a missing
    // folder.
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH: return badPath;
    case ERROR_TOO_MANY_OPEN_FILES: return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    // A target that already exists is reported as denied access, since no separate cause is
    // returned for it.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE: return accessDenied;
    case ERROR_INVALID_HANDLE: return invalidFile;
    // The cause is named for the current folder, yet here it stands for a folder that is not
    // empty, and the message text follows the cause.
    case ERROR_DIR_NOT_EMPTY: return removeCurrentDir;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK: return badSeek;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY: return hardIO;
    case ERROR_SHARING_VIOLATION: return sharingViolation;
    case ERROR_LOCK_VIOLATION: return lockViolation;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return diskFull;
    case ERROR_HANDLE_EOF: return endOfFile;
    default: return genericException;
  }
}

DWORD AfxErrnoToWin32Error(int err) { return win32::ErrorFromErrno(err); }

int CFileException::ErrnoToException(int err) { return OsErrorToException(LONG(AfxErrnoToWin32Error(err))); }

void CFileException::ThrowOsError(LONG osError, LPCSTR fileName) {
  throw new CFileException(OsErrorToException(osError), osError, fileName);
}

void CFileException::ThrowErrno(int err, LPCSTR fileName) {
  // The stored system code is the translated Win32 value, not errno, so m_lOsError has the same
  // meaning whichever function threw.
  throw new CFileException(ErrnoToException(err), LONG(AfxErrnoToWin32Error(err)), fileName);
}

CArchiveException::CArchiveException(int cause, LPCSTR archiveName) : m_cause(cause), m_strFileName(archiveName) {}

BOOL CArchiveException::GetErrorMessage(LPSTR error, UINT maxError, PUINT helpContext) const {
  if (helpContext) *helpContext = 0;
  // Archive exceptions carry only a cause and a name, with no system code, so the message rests on
  // these two.
  const char* file = m_strFileName.IsEmpty() ? "an unnamed file" : m_strFileName.GetString();
  CString text;
  switch (m_cause) {
    case none: text = "No error occurred."; break;
    case readOnly: text.Format("Tried to write to %s, which was opened for loading.", file); break;
    case endOfFile: text.Format("Unexpected end of data while reading %s.", file); break;
    case writeOnly: text.Format("Tried to read from %s, which was opened for storing.", file); break;
    case badIndex: text.Format("%s has a bad object index.", file); break;
    case badClass: text.Format("%s holds an object of an unknown or unexpected class.", file); break;
    case badSchema: text.Format("%s holds an object of an unsupported version.", file); break;
    case bufferFull: text.Format("The archive buffer of %s is full.", file); break;
    default: text.Format("An unexpected error occurred while reading or writing %s.", file); break;
  }
  return CopyMessage(text, error, maxError);
}

// Allocates a new object on each call; it needs a little free memory itself, and the catcher must
// release it with Delete.
void AfxThrowMemoryException() { throw new CMemoryException(); }
void AfxThrowNotSupportedException() { throw new CNotSupportedException(); }
void AfxThrowInvalidArgException() { throw new CInvalidArgException(); }
// Takes cause and system code separately and stores both unchecked, so a caller must pass a
// matching pair; CFile::Read pairs invalidFile with ERROR_INVALID_HANDLE.
void AfxThrowFileException(int cause, LONG osError, LPCSTR fileName) { throw new CFileException(cause, osError, fileName); }
void AfxThrowArchiveException(int cause, LPCSTR archiveName) { throw new CArchiveException(cause, archiveName); }
