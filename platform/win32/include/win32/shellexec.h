// ShellExecute: opens a document, folder or address with the desktop's handler (xdg-open).
// A test puts its own handler in place with SetShellExecuteHandler, so that nothing starts.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "win32/types.h"

// Answers of ShellExecute at or below 32 are errors.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// Verbs: null or "open" (and "explore" for folders) open the file, folder or address; "help"
// opens the help file of a topic ("file.chm::/topic.htm": the part before "::"); others
// answer SE_ERR_NOASSOC. Parameters are not passed on (documents and addresses take none). A
// local path that does not exist answers SE_ERR_FNF. Success answers a value above 32.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd);
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd);
inline HINSTANCE ShellExecute(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                              INT nShowCmd) {
  return ShellExecuteA(hwnd, lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd);
}

namespace win32 {

// One request, UTF-8; absent texts are empty. Answers what ShellExecute answers.
using ShellExecuteHandler = std::function<INT_PTR(HWND hwnd, const char* operation, const char* file,
                                                  const char* parameters, const char* directory, int show)>;

// Puts a handler in place and answers the one it replaces; an empty handler restores the
// default (the desktop's handler).
ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler);

// How the default handler starts the desktop's opener: argv[0] found on the search path, the
// other entries its arguments, not waited for; true when it started. A test puts its own
// starter in place (and answers the one it replaces; empty restores the default).
using ProgramStarter = std::function<bool(const std::vector<std::string>& argv)>;
ProgramStarter SetProgramStarter(ProgramStarter starter);

// Starts a program without a shell: argv[0] found on the search path, every other entry handed
// over as one argument exactly as it is; not waited for. Goes through the starter in force.
// True when it started.
bool StartProgram(const std::vector<std::string>& argv);

}  // namespace win32
