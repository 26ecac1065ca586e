// The process's command line: its arguments as the program was started with them, and the one
// string Windows programs read (each argument quoted when it holds a blank or a quote).
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

// The command line of the process (the program's path first); the text lives as long as the
// process and changes only through win32::SetProcessArguments.
LPSTR GetCommandLineA();
LPWSTR GetCommandLineW();
inline LPSTR GetCommandLine() { return GetCommandLineA(); }

namespace win32 {

// The arguments (the program's path first), as UTF-8; read from the system at first use.
std::vector<std::string> ProcessArguments();
// Replaces them (tests; an embedding host); an empty list goes back to the system's.
void SetProcessArguments(std::vector<std::string> arguments);

}  // namespace win32
