/*
 * Sorts an argument list into a map of lower-cased switches with their values and a list of plain
 * arguments. The walk strips the marks and hands each argument to ParseParam, which picks one of
 * three handlers. These share the pending key, so the order of the arguments decides where a value
 * lands.
 */
#include "core/cmdline.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

CString Lower(LPCSTR text) {
  CString s(text);
  s.MakeLower();
  return s;
}

// '/' also starts every absolute path here: it marks a switch only in an argument that can be
// nothing else, one with no further '/' that names nothing in the file system. A lone '/' is
// the mark alone.
bool IsSlashSwitch(const char* arg) {
  if (arg[0] != '/') return false;
  if (arg[1] == '\0') return true;
  if (std::strchr(arg + 1, '/')) return false;
  // lstat does not follow links, so a dangling symbolic link still counts as an existing path.
  struct stat st;
  return ::lstat(arg, &st) != 0;
}

}  // namespace

CZRCmdLineInfo::CZRCmdLineInfo() = default;
CZRCmdLineInfo::~CZRCmdLineInfo() = default;

void CZRCmdLineInfo::ParseParam(LPCSTR text, BOOL isSwitch, BOOL isExtension, BOOL /*isLast*/) {
  // The switch mark wins when both flags are set: "-:x" enters the switch "x".
  if (isSwitch)
    OnSwitch(text);
  else if (isExtension)
    OnSwitchExtension(text);
  else
    OnValue(text);
}

void CZRCmdLineInfo::OnSwitch(LPCSTR name) {
  if (!name || !*name) return;
  m_strPendingKey = name;
  // Without this, the new switch's value would go to the previous switch's extension key.
  m_strPendingExtension.Empty();
  // A repeated switch loses its earlier value here.
  m_switches.SetAt(CZRStringMapKey(Lower(name)), "");
}

void CZRCmdLineInfo::OnSwitchExtension(LPCSTR text) {
  if (!text || !*text || m_strPendingKey.IsEmpty()) return;
  // Built from the bare switch, so extensions replace each other: "-a :b 1 :c 2" stores 1 under
  // "a:b" and 2 under "a:c". The key is entered only when its value arrives.
  m_strPendingExtension = m_strPendingKey + ":" + text;
}

void CZRCmdLineInfo::OnValue(LPCSTR text) {
  if (!text || !*text) return;
  if (m_strPendingKey.IsEmpty()) {
    m_plain.Add(text);
    return;
  }
  // The key stays pending after its value, so in "-o x y" the y overwrites x.
  const CString& key = m_strPendingExtension.IsEmpty() ? m_strPendingKey : m_strPendingExtension;
  m_switches.SetAt(CZRStringMapKey(Lower(key)), text);
}

bool CZRCmdLineInfo::HasSwitch(LPCSTR name) const {
  CString value;
  return m_switches.Lookup(CZRStringMapKey(Lower(name)), value) != FALSE;
}

CString CZRCmdLineInfo::GetSwitchValue(LPCSTR name) const {
  CString value;
  if (!m_switches.Lookup(CZRStringMapKey(Lower(name)), value)) value.Empty();
  return value;
}

void ParseCommandLineArguments(CZRCmdLineInfo& info, int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    BOOL isSwitch = FALSE, isExtension = FALSE;
    if (*arg == '-' || IsSlashSwitch(arg)) {
      isSwitch = TRUE;
      ++arg;
    }
    if (*arg == ':') {
      isExtension = TRUE;
      ++arg;
    }
    info.ParseParam(arg, isSwitch, isExtension, i == argc - 1);
  }
}

void ParseCommandLineArguments(CZRCmdLineInfo& info) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    // Arguments are separated by 0 bytes; a last one without its 0 runs to the end of the data.
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  // The pointers refer to the strings in args, which must not change from here on.
  for (const auto& a : args) argv.push_back(a.c_str());
  ParseCommandLineArguments(info, int(argv.size()), argv.data());
}
