/*
 * Turns the command line into logging settings, the debug answer and a choice between handing
 * files over and starting up. ParseAppCommandLine parses afresh at start-up and applies the
 * logging switches before anything else. The debug queries take a separate path: the first one
 * parses and fills g_kept, and later ones read it. Both globals are unlocked.
 */
#include "app/cmd_line_info.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dde_commands.h"
#include "core/exception.h"
#include "engine/converter.h"
#include "win32/dde.h"

const char g_szSwitchLogging[] = "logging";
const char g_szSwitchLogFolder[] = "logfolder";
const char g_szSwitchLogFlags[] = "logflags";
const char g_szSwitchDebug[] = "debug";

namespace {

struct KeptDebugSwitch {
  bool given = false;
  CString value;
};
std::optional<KeptDebugSwitch> g_kept;
// Owns copies of the strings, so the caller's argv may go away after SetCommandLineForTesting.
std::optional<std::vector<std::string>> g_testArgs;

KeptDebugSwitch& KeptCommandLine() {
  if (!g_kept) {
    KeptDebugSwitch kept;
    // A failed parse is kept too, as "not given" with an empty value, so later queries neither
    // throw nor parse again.
    try {
      CZRCmdLineInfo info;
      if (g_testArgs) {
        std::vector<const char*> argv;
        for (const std::string& a : *g_testArgs) argv.push_back(a.c_str());
        ParseCommandLineInfo(info, int(argv.size()), argv.data());
      } else {
        ParseCommandLineInfo(info);
      }
      kept.given = info.HasSwitch(g_szSwitchDebug);
      kept.value = info.GetSwitchValue(g_szSwitchDebug);
    } catch (const CZRException&) {
      kept = KeptDebugSwitch();
    } catch (CException* e) {
      // MFC exceptions caught by pointer are released with Delete, not the delete operator.
      e->Delete();
      kept = KeptDebugSwitch();
    }
    g_kept = kept;
  }
  return *g_kept;
}

}  // namespace

void ParseCommandLineInfo(CZRCmdLineInfo& info) { ParseCommandLineArguments(info); }

void ParseCommandLineInfo(CZRCmdLineInfo& info, int argc, const char* const* argv) {
  ParseCommandLineArguments(info, argc, argv);
}

INT32 ParseLogFlagsValue(LPCSTR text) {
  if (!text) return 0;
  const char* p = text;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long value = 0;
  bool any = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    any = true;
    // Stops growing once past INT_MAX, so a long run of digits cannot overflow: "99999999999"
    // stays at 9999999999 and is clamped to 2147483647 below. "-12abc" gives -12.
    if (value <= INT_MAX) value = value * 10 + (*p - '0');
  }
  if (!any) return 0;
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return INT32(value);
}

CQVConvLogSwitches GetLogSwitches(const CZRCmdLineInfo& info) {
  CQVConvLogSwitches s;
  if (!info.HasSwitch(g_szSwitchLogging)) return s;
  s.logging = TRUE;
  if (info.HasSwitch(g_szSwitchLogFolder)) {
    s.hasFolder = TRUE;
    s.folder = info.GetSwitchValue(g_szSwitchLogFolder);
  }
  if (info.HasSwitch(g_szSwitchLogFlags)) {
    s.hasFlags = TRUE;
    s.flags = ParseLogFlagsValue(info.GetSwitchValue(g_szSwitchLogFlags));
  }
  return s;
}

void ApplyCommandLineSwitches(const CZRCmdLineInfo& info) {
  const CQVConvLogSwitches s = GetLogSwitches(info);
  if (!s.logging) return;
  // Folder and flags are passed on only when given; otherwise the facade's current ones stay.
  SetLoggingOn(TRUE);
  if (s.hasFolder) SetLogFolder(s.folder);
  if (s.hasFlags) SetLogFlags(s.flags);
}

BOOL IsDebugSwitchGiven() { return KeptCommandLine().given ? TRUE : FALSE; }

CString GetDebugSwitchValue() { return KeptCommandLine().value; }

void ResetCommandLineCache() {
  // The test arguments go as well, so the next query parses the process's own command line.
  g_kept.reset();
  g_testArgs.reset();
}

void SetCommandLineForTesting(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");
  g_testArgs = args;
  g_kept.reset();
}

BOOL ParseAppCommandLine(CQVConvApp& app, CString& debugServer) {
  CQVConvCmdLineInfo info;
  ParseCommandLineInfo(info);
  ApplyCommandLineSwitches(info);
  const BOOL debug = info.HasSwitch(g_szSwitchDebug) ? TRUE : FALSE;
  debugServer = info.GetSwitchValue(g_szSwitchDebug);
  // A debug run returns before the hand-over, so it neither passes files on nor starts the bridge.
  if (debug) return TRUE;
  // Files named on the command line (the desktop's "open with"): a running program takes them;
  // otherwise this one adds them once it is up, and serves later starts itself.
  if (HandOverFilesOrKeep(app, info.GetPlainArguments())) {
    win32::DdeStopBridge();
    // Ends the process at once, without static destructors or atexit handlers, so the bridge has
    // to be stopped first.
    std::_Exit(0);
  }
  win32::DdeStartBridge();
  return FALSE;
}
