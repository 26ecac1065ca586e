/*
 * Turns each record into CR LF text and appends it in one open, write and close round, so no
 * handle stays open between records. AppendText chooses the lead-in from the file's size, converts
 * it and the text through ToCrLf, and hands the bytes to WriteAll. GetLogFile gives its callers
 * one shared instance, so a change of path or of the enabled flag made through one pointer is seen
 * through the others.
 */
#include "storage/log_file.h"

#include <shlobj.h>

#include <algorithm>
#include <string>

namespace {

// Text-mode output: every line break becomes CR LF (a CR LF already there stays one).
std::string ToCrLf(const char* text) {
  std::string out;
  if (!text) return out;
  for (const char* p = text; *p; ++p) {
    // In "a\nb" the LF follows a letter, so a CR goes in before it; in "a\r\nb" the CR is already
    // there and nothing is added.
    if (*p == '\n' && (p == text || p[-1] != '\r')) out += '\r';
    out += *p;
  }
  return out;
}

void WriteAll(HANDLE file, const std::string& bytes, const CString& path) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      // Read before CloseHandle, which may replace it. The handle is closed here because the throw
      // skips the CloseHandle in AppendText.
      DWORD error = GetLastError();
      CloseHandle(file);
      CFileException::ThrowOsError(LONG(error ? error : ERROR_WRITE_FAULT), path);
    }
    done += written;
  }
}

}  // namespace

CString CZRLogFile::MakeHeader(LPCSTR product) {
  CString stars('*', 80);
  CString header;
  header.Format("%s\n%s - Conversion Log Report\n%s\n", stars.GetString(), product ? product : "",
                stars.GetString());
  return header;
}

CZRLogFile::CZRLogFile() : m_strHeader(MakeHeader("Qevaline Pro")) {
  char folder[MAX_PATH] = {};
  // The user's documents folder (the home folder without one), never the current folder.
  if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_PERSONAL, FALSE) &&
      FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_DONT_VERIFY, nullptr, 0, folder)))
    folder[0] = '\0';
  m_strPath = folder;
  if (!m_strPath.IsEmpty()) m_strPath += '/';
  m_strPath += "QVConvLog.log";
}

CZRLogFile::~CZRLogFile() = default;

void CZRLogFile::AppendText(LPCSTR text) {
  if (!m_nEnabled) return;
  HANDLE file = CreateFileA(m_strPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size{};
  LARGE_INTEGER zero{};
  if (!GetFileSizeEx(file, &size) || !SetFilePointerEx(file, zero, nullptr, FILE_END)) {
    DWORD error = GetLastError();
    CloseHandle(file);
    CFileException::ThrowOsError(LONG(error), m_strPath);
  }
  // A record is written without a line break at its end, so the first CR LF ends the previous
  // record's line and the second leaves the blank one.
  std::string bytes = size.QuadPart == 0 ? ToCrLf(m_strHeader) : std::string("\r\n\r\n");
  bytes += ToCrLf(text);
  WriteAll(file, bytes, m_strPath);
  CloseHandle(file);
}

void CZRLogFile::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_nEnabled;
    ar << m_strPath;
  } else {
    ar >> m_nEnabled;
    ar >> m_strPath;
  }
}

SmartPtr<CZRLogFile> GetLogFile() {
  // Kept for the life of the process.
  static CZRLogFile* instance = [] {
    auto* log = new CZRLogFile;
    // This reference is never released, so callers' SmartPtrs coming and going cannot bring the
    // count to zero.
    log->AddRef();
    return log;
  }();
  return SmartPtr<CZRLogFile>(instance);
}
