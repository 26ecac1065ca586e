// The application's command-line information: what the standard switches and the first file
// name ask the program to do. CWinApp::ParseCommandLine feeds it one argument at a time.
#pragma once

#include <afx.h>

class CCommandLineInfo : public CObject {
 public:
  CCommandLineInfo() = default;
  ~CCommandLineInfo() override = default;

  // One argument: bFlag when it began with '-' or '/' (removed), bLast for the last one.
  // Flags (any case): "p" print, "pt" print to (printer, driver and port follow), "dde",
  // "Embedding", "Automation", "Register"/"Regserver", "Unregister"/"Unregserver"; the first other
  // argument is the file name (opened unless a flag asked otherwise).
  virtual void ParseParam(const TCHAR* pszParam, BOOL bFlag, BOOL bLast);

  enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };

  BOOL m_bShowSplash = TRUE;
  BOOL m_bRunEmbedded = FALSE;
  BOOL m_bRunAutomated = FALSE;
  int m_nShellCommand = FileNew;
  CString m_strFileName;
  CString m_strPrinterName;
  CString m_strDriverName;
  CString m_strPortName;

 protected:
  void ParseParamFlag(const char* pszParam);
  void ParseParamNotFlag(const char* pszParam);
  void ParseLast(BOOL bLast);
};
