// ShellExecute over the desktop's opener (xdg-open), started without a shell and not waited for;
// a failure leaves its reason in the last error (win32/shellexec_failure.h).
#include "win32/shellexec.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <strings.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shellplat_utf.h"
#include "win32/shellexec_failure.h"
#include "win32/system.h"

extern char** environ;

namespace {

// Guards the two replaceable hooks. They are copied out under it and called after it is released,
// so a hook may start programs or set hooks itself.
std::mutex g_shellExecMutex;
win32::ShellExecuteHandler g_shellExecHandler;

bool ShellExecIsAddress(const std::string& file) {
  // A scheme ("http:", "mailto:") before any slash.
  const size_t colon = file.find(':');
  // At least two characters must come before the colon, so "C:\docs" (colon at 1) is a path while
  // "mailto:" (colon at 6) is an address. A slash before the colon, as in "docs/a:b", fails the
  // test of characters below.
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = file[i];
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

// When empty, SpawnProgram is used; guarded by g_shellExecMutex.
win32::ProgramStarter g_programStarter;

// True means only that the program was started; its exit status is not reported.
bool SpawnProgram(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  // argv needs writable, zero-terminated strings. The copies must not be changed once their
  // pointers are in argv.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  // The detached thread waits for the child so that it does not remain as a zombie, while the
  // caller goes on at once.
  std::thread([pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return true;
}

// Used when no ShellExecuteHandler is set. Parameters and the show command do not reach it.
INT_PTR ShellExecDefault(const char* operation, const char* file, const char* directory) {
  const std::string verb = operation;
  const bool help = strcasecmp(verb.c_str(), "help") == 0;
  // An empty verb counts as "open"; "open" and "explore" are treated alike, and verbs such as
  // "print" are refused.
  if (!verb.empty() && !help && strcasecmp(verb.c_str(), "open") != 0 && strcasecmp(verb.c_str(), "explore") != 0) {
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return SE_ERR_NOASSOC;
  }
  std::string target = file;
  if (help) {
    // A topic inside a help file: the viewer is given the file.
    const size_t inside = target.find("::");
    // "guide.chm::/intro.htm" becomes "guide.chm". A name that starts with "::" becomes empty and
    // ends as not found below.
    if (inside != std::string::npos) target.resize(inside);
  }
  if (target.empty()) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return SE_ERR_FNF;
  }
  // Addresses go to the opener unchanged. Anything else must exist, so a missing file is reported
  // here and not by a program nobody waits for.
  if (!ShellExecIsAddress(target)) {
    // A relative name is taken from the given directory, or from the current one when that is
    // empty.
    if (target[0] != '/' && directory[0] != '\0') target = std::string(directory) + "/" + target;
    struct stat st{};
    if (::stat(target.c_str(), &st) != 0) {
      ::SetLastError(ERROR_FILE_NOT_FOUND);
      return SE_ERR_FNF;
    }
    // A name that starts with '-' must not reach the opener as an option.
    if (target[0] == '-') target = "./" + target;
  }
  // The target is one argument of the opener: nothing in it is read as a command or option.
  win32::ProgramStarter starter;
  {
    std::lock_guard<std::mutex> lock(g_shellExecMutex);
    starter = g_programStarter;
  }
  const std::vector<std::string> argv = {"xdg-open", target};
  const bool started = starter ? starter(argv) : SpawnProgram(argv);
  if (!started) {
    // The opener is not installed (or cannot run).
    ::SetLastError(ERROR_NO_ASSOCIATION);
    return SE_ERR_NOASSOC;
  }
  // Callers of ShellExecute take a value above 32 as success; the failures returned above are
  // below that.
  return 42;
}

}  // namespace

namespace win32 {

// Hands back the handler it replaces so that it can be restored; an empty one brings back
// ShellExecDefault.
ShellExecuteHandler SetShellExecuteHandler(ShellExecuteHandler handler) {
  std::lock_guard<std::mutex> lock(g_shellExecMutex);
  ShellExecuteHandler previous = std::move(g_shellExecHandler);
  g_shellExecHandler = std::move(handler);
  return previous;
}

ProgramStarter SetProgramStarter(ProgramStarter starter) {
  std::lock_guard<std::mutex> lock(g_shellExecMutex);
  ProgramStarter previous = std::move(g_programStarter);
  g_programStarter = std::move(starter);
  return previous;
}

// Must be called before anything else changes the last error. Only ERROR_NO_ASSOCIATION adds a
// reason to the sentence; after other errors the sentence comes back alone.
std::string ShellExecuteFailureText(const std::string& sentence) {
  std::string text = sentence;
  if (::GetLastError() != ERROR_NO_ASSOCIATION) return text;
  char reason[512] = {};
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   ERROR_NO_ASSOCIATION, 0, reason, sizeof reason, nullptr);
  // Built from the returned length, so a failed lookup gives an empty reason and adds nothing. The
  // system text's closing line break is cut.
  std::string why(reason, n);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
  // The blank line is added only between two parts that both have text.
  if (!text.empty() && !why.empty()) text += "\n\n";
  return text + why;
}

// Starts a program through the same hook as ShellExecDefault, so one replacement covers both.
bool StartProgram(const std::vector<std::string>& argv) {
  ProgramStarter starter;
  {
    std::lock_guard<std::mutex> lock(g_shellExecMutex);
    starter = g_programStarter;
  }
  return starter ? starter(argv) : SpawnProgram(argv);
}

}  // namespace win32

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                        INT nShowCmd) {
  // Null strings become empty ones, so a handler and ShellExecDefault need no null checks.
  const char* operation = lpOperation != nullptr ? lpOperation : "";
  const char* file = lpFile != nullptr ? lpFile : "";
  const char* parameters = lpParameters != nullptr ? lpParameters : "";
  const char* directory = lpDirectory != nullptr ? lpDirectory : "";
  win32::ShellExecuteHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_shellExecMutex);
    handler = g_shellExecHandler;
  }
  const INT_PTR r = handler ? handler(hwnd, operation, file, parameters, directory, nShowCmd)
                            : ShellExecDefault(operation, file, directory);
  return reinterpret_cast<HINSTANCE>(r);
}

HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory,
                        INT nShowCmd) {
  using win32::shellplat::Utf16ToUtf8;
  using win32::shellplat::WideView;
  // The converted strings are named so that their characters last until ShellExecuteA returns.
  const std::string operation = Utf16ToUtf8(WideView(lpOperation));
  const std::string file = Utf16ToUtf8(WideView(lpFile));
  const std::string parameters = Utf16ToUtf8(WideView(lpParameters));
  const std::string directory = Utf16ToUtf8(WideView(lpDirectory));
  return ShellExecuteA(hwnd, lpOperation != nullptr ? operation.c_str() : nullptr, file.c_str(),
                       parameters.c_str(), directory.c_str(), nShowCmd);
}
