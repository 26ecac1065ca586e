// The process's arguments from the system (or as set), and the command-line strings made of them.
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "win32/cmdline.h"
#include "win32/text.h"

namespace {

struct CommandLineState {
  std::mutex lock;
  std::vector<std::string> arguments;
  // False means that the next use takes the arguments from the system.
  bool read = false;
  // Every string handed out stays valid to the end of the process.
  std::vector<std::unique_ptr<std::string>> narrow;
  // Held by pointer, so that the text of a string stays where it is when the vector grows.
  std::vector<std::unique_ptr<std::u16string>> wide;
};

CommandLineState& CommandLine() {
  static CommandLineState* s = new CommandLineState;
  return *s;
}

// A zero byte ends an argument in this file, so "a", zero, zero, "b", zero gives three arguments,
// the middle one empty. Text without a final zero is still taken.
std::vector<std::string> SystemArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  size_t at = 0;
  while (at < all.size()) {
    const size_t end = all.find('\0', at);
    out.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// Quoted the way the usual argument splitting reads it back: backslashes before a quote doubled.
std::string QuoteArgument(const std::string& a) {
  // An empty argument goes on to be quoted, since it would otherwise vanish between two spaces.
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // One backslash before a quote becomes three, the last of which escapes the quote; one before
    // a letter stays one.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  // Backslashes at the end stand before the closing quote, and are doubled so that they do not
  // escape it.
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

std::string JoinedCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    line += QuoteArgument(args[i]);
  }
  return line;
}

// The caller holds s.lock, and must keep holding it while using the reference.
std::vector<std::string>& ArgumentsLocked(CommandLineState& s) {
  if (!s.read) {
    s.arguments = SystemArguments();
    s.read = true;
  }
  return s.arguments;
}

}  // namespace

namespace win32 {

std::vector<std::string> ProcessArguments() {
  CommandLineState& s = CommandLine();
  std::lock_guard<std::mutex> g(s.lock);
  return ArgumentsLocked(s);
}

void SetProcessArguments(std::vector<std::string> arguments) {
  CommandLineState& s = CommandLine();
  std::lock_guard<std::mutex> g(s.lock);
  // An empty list brings back the system's arguments at the next use.
  s.read = !arguments.empty();
  s.arguments = std::move(arguments);
}

}  // namespace win32

LPSTR GetCommandLineA() {
  CommandLineState& s = CommandLine();
  std::lock_guard<std::mutex> g(s.lock);
  std::string line = JoinedCommandLine(ArgumentsLocked(s));
  // A new string is added when the line differs from the last one handed out. Repeated calls thus
  // give the same pointer, and pointers from before a change keep their text.
  if (s.narrow.empty() || *s.narrow.back() != line) s.narrow.push_back(std::make_unique<std::string>(std::move(line)));
  return s.narrow.back()->data();
}

LPWSTR GetCommandLineW() {
  CommandLineState& s = CommandLine();
  std::lock_guard<std::mutex> g(s.lock);
  std::u16string line = win32::Utf8ToUtf16(JoinedCommandLine(ArgumentsLocked(s)));
  if (s.wide.empty() || *s.wide.back() != line) s.wide.push_back(std::make_unique<std::u16string>(std::move(line)));
  return s.wide.back()->data();
}
