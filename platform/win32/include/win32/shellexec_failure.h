// Why ShellExecute (and HtmlHelp over it) failed, in the user's words. A failed ShellExecute leaves
// its reason in the last error: ERROR_FILE_NOT_FOUND for a local path that does not exist,
// ERROR_NO_ASSOCIATION when the desktop's opener (xdg-open) cannot be started, ERROR_NOT_SUPPORTED
// for a verb it does not know.
#pragma once

#include <string>

#include "win32/errors.h"

#define ERROR_NO_ASSOCIATION 1155L

namespace win32 {

// The sentence given and, when the last error is ERROR_NO_ASSOCIATION, a second paragraph saying
// that no opener is installed and what to install.
std::string ShellExecuteFailureText(const std::string& sentence);

}  // namespace win32
