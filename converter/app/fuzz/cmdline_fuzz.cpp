// The converter's command line from any bytes: arguments split at NUL bytes, parsed into the
// switches, the log settings read back, and the plain arguments made into files to hand over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/cmd_line_info.h"
#include "app/dde_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args{"Qevaline Mobile"};
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += char(data[i]);
    }
  }
  args.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  CQVConvCmdLineInfo info;
  ParseCommandLineInfo(info, int(argv.size()), argv.data());
  const CQVConvLogSwitches s = GetLogSwitches(info);
  (void)s;
  info.HasSwitch(g_szSwitchDebug);
  info.GetSwitchValue(g_szSwitchDebug);
  for (const CString& file : GetFilesToHandOver(info.GetPlainArguments())) {
    CString command, back;
    if (!MakeShellOpenCommand(file, command) || !ParseShellOpenCommand(command, back) || back != file) __builtin_trap();
  }
  return 0;
}
