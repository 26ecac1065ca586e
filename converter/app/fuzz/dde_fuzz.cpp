// A DDE execute string from any bytes (it ends at its first NUL, as the DDE window reads it):
// only a whole open command yields a file, and that file makes the same command again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/dde_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CString file;
  if (ParseShellOpenCommand(text.c_str(), file)) {
    CString command;
    if (!MakeShellOpenCommand(file, command) || command != text.c_str()) __builtin_trap();
    for (int i = 0; i < file.GetLength(); ++i)
      if (static_cast<unsigned char>(file[i]) < 0x20 || file[i] == '"') __builtin_trap();
  }
  return 0;
}
