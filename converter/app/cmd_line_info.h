// The converter's command line: the logging switches and the debug switch that runs the built-in
// conversion test. File names on the command line are not opened by this process; a second start
// hands them to the running program (see dde_commands.h).
#pragma once

#include <afx.h>

#include "core/cmdline.h"

// Switch names, compared without regard to case.
extern const char g_szSwitchLogging[];    // "logging"
extern const char g_szSwitchLogFolder[];  // "logfolder"
extern const char g_szSwitchLogFlags[];   // "logflags"
extern const char g_szSwitchDebug[];      // "debug": its value names the test server

class CQVConvCmdLineInfo : public CZRCmdLineInfo {
 public:
  CQVConvCmdLineInfo() = default;
  ~CQVConvCmdLineInfo() override = default;
};

// Fills the information from the process's arguments.
void ParseCommandLineInfo(CZRCmdLineInfo& info);
// The same from an argument vector (argv[0] the program); tests and the fuzz target use it.
void ParseCommandLineInfo(CZRCmdLineInfo& info, int argc, const char* const* argv);

// The decimal digits at the start of the text (an optional sign first); 0 when there are none.
// Values beyond 32 bits are clamped.
INT32 ParseLogFlagsValue(LPCSTR text);

// What the logging switches ask for.
struct CQVConvLogSwitches {
  BOOL logging = FALSE;
  BOOL hasFolder = FALSE;
  CString folder;
  BOOL hasFlags = FALSE;
  INT32 flags = 0;
};
// "logfolder" and "logflags" count only together with "logging".
CQVConvLogSwitches GetLogSwitches(const CZRCmdLineInfo& info);
// Switches the converter facade's library log on with the folder and flags given.
void ApplyCommandLineSwitches(const CZRCmdLineInfo& info);

// True when the debug switch is on this process's command line (parsed once and kept).
BOOL IsDebugSwitchGiven();
// The debug switch's value (the test server's name), parsed once and kept; empty when absent.
CString GetDebugSwitchValue();
// Forgets the kept answers (tests).
void ResetCommandLineCache();
// Makes the kept answers those of the given arguments instead of the process's (tests).
void SetCommandLineForTesting(int argc, const char* const* argv);
