// The library's diagnostic log: control, text and the graph manager's own log (see log_file.h).
// The record dumps are in log_records.cpp.
#include "server/log_file.h"

#include <string>

CLogFile::CLogFile(LPUNKNOWN pUnk, HRESULT* phr) : CUnknown(TEXT("LogFile"), pUnk, phr) {}

CLogFile::~CLogFile() { Close(); }

STDMETHODIMP CLogFile::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IzrmmLogFile) return GetInterface(static_cast<IzrmmLogFile*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// ---- control ----

STDMETHODIMP CLogFile::Lock(LONG* pFlags) {
  if (!pFlags) return E_POINTER;
  m_csLock.Lock();
  if (m_hFile == INVALID_HANDLE_VALUE) {
    m_csLock.Unlock();
    *pFlags = 0;
    return E_NOTIMPL;
  }
  *pFlags = m_lFlags;
  ++m_lLockDepth;
  return S_OK;
}

STDMETHODIMP CLogFile::Unlock() {
  // Only the thread that holds the log (from its Lock) may count down.
  if (!m_csLock.CritCheckIn() || m_lLockDepth <= 0) return E_UNEXPECTED;
  if (--m_lLockDepth == 0 && m_hFile != INVALID_HANDLE_VALUE) FlushFileBuffers(m_hFile);
  m_csLock.Unlock();
  return S_OK;
}

STDMETHODIMP CLogFile::Open(LPCWSTR pszFileName, LONG flags) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(&m_csLock);
  Close();
  HANDLE file = INVALID_HANDLE_VALUE;
  if (flags & zrmmLogFile_Append)
    file = CreateFileW(pszFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    file = CreateFileW(pszFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  SetFilePointer(file, 0, nullptr, FILE_END);
  m_hFile = file;
  m_lFlags = flags;
  return S_OK;
}

STDMETHODIMP CLogFile::Close() {
  CAutoLock lock(&m_csLock);
  if (m_hFile != INVALID_HANDLE_VALUE) {
    DetachGraph();
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
    m_bLineStart = true;
    m_lFlags = 0;
  }
  return S_OK;
}

// ---- text ----

STDMETHODIMP CLogFile::WriteText(LPCWSTR pszText) {
  if (!pszText) return E_POINTER;
  CAutoLock lock(&m_csLock);
  std::u16string out;
  bool lineStart = m_bLineStart;
  for (const WCHAR* p = pszText; *p; ++p) {
    if (*p == u'\n') {
      out += u"\r\n";
      lineStart = true;
      continue;
    }
    if (lineStart) {
      out.append(size_t(m_lIndent > 0 ? m_lIndent : 0) * 3, u' ');
      lineStart = false;
    }
    out += *p;
  }
  // Two bytes per character, little-endian, whatever the host order.
  std::string bytes;
  bytes.reserve(out.size() * 2);
  for (char16_t c : out) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  DWORD written = 0;
  if (!WriteFile(m_hFile, bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size())
    return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
  m_bLineStart = lineStart;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CLogFile::Printf(LPCWSTR pszFormat, ...) {
  if (!pszFormat) return E_POINTER;
  va_list args;
  va_start(args, pszFormat);
  std::u16string text = win32::FormatV(pszFormat, args);
  va_end(args);
  if (text.size() > 4095) text.resize(4095);
  return WriteText(text.c_str());
}

// ---- the graph manager's own log ----

STDMETHODIMP CLogFile::AttachGraph(LPCWSTR pszLabel, IGraphBuilder* pGraph) {
  if (!pGraph) return E_POINTER;
  CAutoLock lock(&m_csLock);
  DetachGraph();
  HRESULT hr = Printf(u"%s =\n{\n", pszLabel ? pszLabel : u"");
  if (FAILED(hr)) return hr;
  // The graph manager writes 8-bit lines from its own calls, unserialised with this log: it gets
  // a side file of its own, which DetachGraph copies into the log as UTF-16 under the lock.
  WCHAR dir[MAX_PATH], path[MAX_PATH];
  if (GetTempPathW(MAX_PATH, dir) && GetTempFileNameW(dir, u"zgl", 0, path))
    m_hGraphLog = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  m_pGraph = pGraph;
  m_pGraph->AddRef();
  if (m_hGraphLog != INVALID_HANDLE_VALUE) m_pGraph->SetLogFile(reinterpret_cast<DWORD_PTR>(m_hGraphLog));
  return S_OK;
}

STDMETHODIMP CLogFile::DetachGraph() {
  CAutoLock lock(&m_csLock);
  if (!m_pGraph) return S_OK;
  m_pGraph->SetLogFile(0);
  m_pGraph->Release();
  m_pGraph = nullptr;
  HRESULT hr = CopyGraphLog();
  if (SUCCEEDED(hr)) hr = WriteText(u"\n}\n");
  return hr;
}

HRESULT CLogFile::CopyGraphLog() {
  if (m_hGraphLog == INVALID_HANDLE_VALUE) return S_OK;
  HANDLE side = m_hGraphLog;
  m_hGraphLog = INVALID_HANDLE_VALUE;
  std::string bytes;
  SetFilePointer(side, 0, nullptr, FILE_BEGIN);
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(side, chunk, sizeof(chunk), &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(side);
  // The manager's lines are 8-bit (UTF-8 here) ending in CR LF; WriteText adds the CRs again.
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (bytes[i] == '\0') continue;
    text += bytes[i];
  }
  if (text.empty()) return S_OK;
  std::u16string wide = win32::Utf8ToUtf16(text);
  return WriteText(wide.c_str());
}
