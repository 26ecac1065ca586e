// The switches of the process command line with their values.
#pragma once

#include <afx.h>

#include "core/property.h"

class CZRCmdLineInfo : public CObject {
 public:
  CZRCmdLineInfo();
  ~CZRCmdLineInfo() override;

  // One argument of the walk, already marked as switch ('-' or '/' removed) or extension
  // (':' removed). The last-argument flag is not used.
  virtual void ParseParam(LPCSTR text, BOOL isSwitch, BOOL isExtension, BOOL isLast);

  // The switch becomes pending and is entered (lower-cased) with an empty value.
  void OnSwitch(LPCSTR name);
  // "<pending switch>:<text>" becomes the key that the next value goes to.
  void OnSwitchExtension(LPCSTR text);
  // The value of the pending key; before any switch, a plain argument.
  void OnValue(LPCSTR text);

  bool HasSwitch(LPCSTR name) const;
  // Empty when the switch is absent.
  CString GetSwitchValue(LPCSTR name) const;
  const CStringArray& GetPlainArguments() const { return m_plain; }

 protected:
  CString m_strPendingKey;
  CString m_strPendingExtension;
  CMap<CZRStringMapKey, const CZRStringMapKey&, CString, LPCSTR> m_switches;
  CStringArray m_plain;
};

// Walks the arguments after the program name: a leading '-' or '/' marks a switch, then a
// leading ':' an extension; each is handed to ParseParam. An argument with a second '/' or one
// that names an existing path is a plain argument ("/home/u/logs", "/tmp"), not a switch.
void ParseCommandLineArguments(CZRCmdLineInfo& info, int argc, const char* const* argv);
// The same over this process's own arguments.
void ParseCommandLineArguments(CZRCmdLineInfo& info);
