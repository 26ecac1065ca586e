// The conversion log: an append-only text file, opened, written and closed for every record.
#pragma once

#include <afx.h>

#include "core/refcount.h"
#include "core/serializable.h"

class CZRLogFile : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  // Logging off; the path "<documents>/QVConvLog.log" (the bare name when the documents folder
  // is unknown); the "Qevaline Pro" banner.
  CZRLogFile();
  ~CZRLogFile() override;

  int IsEnabled() const { return m_nEnabled; }
  void SetEnabled(int enabled) { m_nEnabled = enabled; }
  CString GetPath() const { return m_strPath; }
  void SetPath(LPCSTR path) { m_strPath = path; }
  CString GetHeader() const { return m_strHeader; }
  void SetHeader(LPCSTR header) { m_strHeader = header; }

  // With logging on: opens the file (created when missing, never its folder) for exclusive
  // use; an empty file gets the banner first, a non-empty one a blank line; then the text.
  // Line breaks are written as CR LF. A file that cannot be opened is skipped silently; a
  // failing write throws CFileException.
  void AppendText(LPCSTR text);
  void Append(LPCSTR text) { AppendText(text); }

  // Enabled (32-bit integer), then the path (counted text).
  void Serialize(CArchive& ar) override;

  // The banner for a product name: 80 '*', "<product> - Conversion Log Report", 80 '*'.
  static CString MakeHeader(LPCSTR product);

 protected:
  CString m_strHeader;
  CString m_strPath;
  int m_nEnabled = 0;
};

// The process-wide log, made with its defaults on the first call.
SmartPtr<CZRLogFile> GetLogFile();
