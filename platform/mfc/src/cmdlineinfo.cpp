// The standard command-line switches and file name.
#include <afxcmdline.h>

#include <strings.h>

// Sorts each command-line argument into a switch or a plain name and gathers the result in the
// object's members. The caller passes arguments in order and sets bLast on the final one, because
// ParseLast settles the command from everything stored before it.
void CCommandLineInfo::ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast) {
  if (pszParam == nullptr) pszParam = "";
  if (bFlag) ParseParamFlag(pszParam);
  else ParseParamNotFlag(pszParam);
  ParseLast(bLast);
}

void CCommandLineInfo::ParseParamFlag(const char* pszParam) {
  const auto is = [&](const char* name) { return ::strcasecmp(pszParam, name) == 0; };
  if (is("pt")) {
    m_nShellCommand = FilePrintTo;
  } else if (is("p")) {
    m_nShellCommand = FilePrint;
  } else if (is("dde")) {
    m_nShellCommand = FileDDE;
  } else if (is("Embedding")) {
    m_bRunEmbedded = TRUE;
    m_bShowSplash = FALSE;
  } else if (is("Automation")) {
    m_bRunAutomated = TRUE;
    m_bShowSplash = FALSE;
  } else if (is("Register") || is("Regserver")) {
    m_nShellCommand = AppRegister;
  } else if (is("Unregister") || is("Unregserver")) {
    m_nShellCommand = AppUnregister;
  }
}

void CCommandLineInfo::ParseParamNotFlag(const char* pszParam) {
  // Plain names fill the first empty slot. After pt, "a.txt P D X" gives file, printer, driver and
  // port; without pt, names after the first are dropped.
  if (m_strFileName.IsEmpty()) m_strFileName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty()) m_strPrinterName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty()) m_strDriverName = pszParam;
  else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty()) m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast) {
  if (!bLast) return;
  // A file name with no other command means open, and this must precede the splash test.
  if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
  if (m_nShellCommand != FileNew && m_nShellCommand != FileOpen) m_bShowSplash = FALSE;
}
