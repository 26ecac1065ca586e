// Finding and opening the filters' help, and the property frame's F1 hook.
#include "zr_filterhelp.h"

#include <htmlhelp.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "win32/files.h"
#include "win32/help.h"
#include "win32/module.h"
#include "win32/text.h"

namespace {

// Finds and opens a filter's help page, and makes F1 on a property frame do the same.
// ShowFilterHelp turns a topic into file names and looks for them in the folders listed in the
// registry, then beside this module. InstallHelpHook replaces the frame's window procedure and
// keeps what it replaced in a record stored as the frame's user data; HelpHookWndProc answers
// WM_HELP from that record and passes other messages on. RemoveHelpHook, or the frame's own
// WM_NCDESTROY, restores both values and frees the record. The remaining functions fill in a
// page's help file name and the year in a dialog text.
constexpr char kHelpKey[] = "SOFTWARE\\Vorn Technologies, Inc.\\DShow\\Help";
constexpr char kHelpChm[] = "zrfilters.chm";

struct HelpHookRecord {
  // Four characters without a terminating zero, so it is compared with memcmp and not as a string.
  char tag[4];
  char topic[kHelpTopicMax];
  HWND page;
  WNDPROC previousProc;
  // What the frame kept in GWLP_USERDATA before the hook; it must go back there when the hook
  // comes off.
  LONG_PTR previousUserData;
};

// The records this module made and has not freed: a frame's user data is taken as a record only
// when it is one of them (other code may keep anything there).
std::mutex& HelpHookLock() {
  static std::mutex m;
  return m;
}
std::set<HelpHookRecord*>& HelpHookRecords() {
  static std::set<HelpHookRecord*> records;
  return records;
}

HelpHookRecord* HelpHookRecordOf(HWND frame) {
  auto* r = reinterpret_cast<HelpHookRecord*>(GetWindowLongPtrW(frame, GWLP_USERDATA));
  std::lock_guard<std::mutex> g(HelpHookLock());
  // The set is asked before the tag is read, so a foreign pointer is never dereferenced.
  if (!r || !HelpHookRecords().count(r) || std::memcmp(r->tag, "VORN", 4) != 0) return nullptr;
  return r;
}

bool HelpFileExists(const std::string& path) {
  return path.size() >= 4 && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool OpenHelpPage(const std::string& path) {
  if (path.size() < 4) return false;
  // ShellExecute reports success with a value above 32; smaller ones are error codes.
  return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

LRESULT CALLBACK HelpHookWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HelpHookRecord* r = HelpHookRecordOf(hwnd);
  if (!r) return 0;
  if (msg == WM_HELP) {
    // Copied because a message box runs its own message loop, during which the frame can be
    // destroyed and r freed.
    std::string topic = r->topic;
    ShowFilterHelpOrTell(topic.c_str());
    return 1;
  }
  // Read before the record is deleted below, since the last message still has to reach the
  // previous procedure.
  WNDPROC previous = r->previousProc;
  if (msg == WM_NCDESTROY) {
    // The frame goes away with its hook still on: undo it and free the record.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, r->previousUserData);
    {
      std::lock_guard<std::mutex> g(HelpHookLock());
      HelpHookRecords().erase(r);
    }
    delete r;
  }
  return CallWindowProcW(previous, hwnd, msg, wParam, lParam);
}

// The trailing separator stays, so a page name can be appended directly.
std::string ModuleFolder() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(win32::ThisModule(), path, MAX_PATH);
  std::string folder(path, n);
  size_t slash = folder.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

// Drops spaces and the characters Windows forbids in file names: "Color: A/B" becomes
// "ColorAB.htm". A topic that is null or too long gives an empty string, one made only of dropped
// characters gives ".htm".
std::string MakeHelpTopicFile(const char* topic) {
  if (!topic || std::strlen(topic) > kHelpTopicMax) return {};
  std::string t;
  for (const char* c = topic; *c; ++c)
    if (!std::strchr(" \"*/:<>?\\|", *c)) t += *c;
  return t + ".htm";
}

// Returns 0 when a help file was found, -1 when none was (after listing the names tried), -2 for a
// topic that is null or too long, and -3 when the topic leaves no name or the registry path cannot
// be read.
int ShowFilterHelp(const char* topic) {
  if (!topic || std::strlen(topic) > kHelpTopicMax) return -2;
  std::string file = MakeHelpTopicFile(topic);
  if (file.size() <= 4) return -3;
  std::string stem = file.substr(0, file.size() - 4);
  const std::string page = "Filters\\" + stem + ".htm";
  const std::string uiPage = "Filters\\" + stem + "_UI.htm";
  const std::string chmTopic = "::/Filters/" + stem + ".htm";

  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kHelpKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -3;
  char value[2600] = {};
  // One byte is held back so that the zero written after the query fits even when the stored
  // string fills the buffer.
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  LONG read = RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return -3;
  value[std::min<DWORD>(size, sizeof value - 1)] = 0;

  std::vector<std::string> folders;
  // Splits at ';' and drops empty pieces, so "C:\A;;D:\B" gives two folders. That is why
  // folder.back() below has a character to look at.
  for (const char* p = value; *p;) {
    const char* end = std::strchr(p, ';');
    if (!end) end = p + std::strlen(p);
    if (end > p) folders.emplace_back(p, end);
    p = *end ? end + 1 : end;
  }
  for (std::string folder : folders) {
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    // In each folder the compiled help file wins over loose pages, and an earlier folder wins over
    // a later one.
    if (HelpFileExists(folder + kHelpChm)) {
      std::string target = folder + kHelpChm + chmTopic;
      HtmlHelpA(GetDesktopWindow(), target.c_str(), HH_DISPLAY_TOPIC, 0);
      return 0;
    }
    for (const std::string& name : {page, uiPage})
      if (HelpFileExists(folder + name)) {
        OpenHelpPage(folder + name);
        return 0;
      }
  }
  std::string own = ModuleFolder();
  for (const std::string& name : {page, uiPage})
    if (HelpFileExists(own + name)) {
      OpenHelpPage(own + name);
      return 0;
    }
  std::string text = "The following help files were not found in the help path(s): \n\n- ...\\" + page + "\n- ...\\" +
                     uiPage + "\n- ...\\" + kHelpChm + "\n";
  MessageBoxA(nullptr, text.c_str(), topic, MB_OK);
  return -1;
}

void ShowFilterHelpOrTell(const char* topic) {
  if (ShowFilterHelp(topic) != 0) MessageBoxA(nullptr, "Can't find help file.", topic, MB_OK);
}

// The hook goes on the page's parent, once per frame: for a second page of the same frame the call
// does nothing, and the first topic stays.
HRESULT InstallHelpHook(HWND page, const char* topic) {
  HWND frame = GetParent(page);
  if (!frame) return 0;
  if (HelpHookRecordOf(frame)) return 0;
  auto* r = new (std::nothrow) HelpHookRecord{};
  if (!r) return E_OUTOFMEMORY;
  std::memcpy(r->tag, "VORN", 4);
  // The record starts zeroed and the last byte is never copied over, so a long topic is cut but
  // still terminated.
  if (topic) std::strncpy(r->topic, topic, kHelpTopicMax - 1);
  r->page = page;
  r->previousUserData = GetWindowLongPtrW(frame, GWLP_USERDATA);
  {
    std::lock_guard<std::mutex> g(HelpHookLock());
    HelpHookRecords().insert(r);
  }
  // Stored before the procedure is swapped, because HelpHookWndProc answers 0 to any message for
  // which it finds no record.
  SetWindowLongPtrW(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
  r->previousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(HelpHookWndProc)));
  return 0;
}

HRESULT RemoveHelpHook(HWND page) {
  HWND frame = GetParent(page);
  if (!frame) return 0;
  HelpHookRecord* r = HelpHookRecordOf(frame);
  if (!r) return 0;
  // The procedure goes back first, for the same reason: without its record the hook would swallow
  // messages.
  SetWindowLongPtrW(frame, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(r->previousProc));
  SetWindowLongPtrW(frame, GWLP_USERDATA, r->previousUserData);
  {
    std::lock_guard<std::mutex> g(HelpHookLock());
    HelpHookRecords().erase(r);
  }
  delete r;
  return 0;
}

bool HasHelpHook(HWND frame) { return HelpHookRecordOf(frame) != nullptr; }

// Both strings already in info must be null or come from the COM task allocator, as they are freed
// here. The new buffer is obtained first, so running out of memory leaves info unchanged.
HRESULT SetPageHelpFile(PROPPAGEINFO* info, const char* topic) {
  if (!info) return E_POINTER;
  auto* file = static_cast<LPOLESTR>(CoTaskMemAlloc(kHelpTopicMax * sizeof(OLECHAR)));
  if (!file) return E_OUTOFMEMORY;
  std::string name = MakeHelpTopicFile(topic);
  std::u16string wide = win32::Utf8ToUtf16(name);
  // One character is left for the terminating zero, which the cleared buffer supplies.
  wide.resize(std::min(wide.size(), kHelpTopicMax - 1));
  std::memset(file, 0, kHelpTopicMax * sizeof(OLECHAR));
  std::memcpy(file, wide.data(), wide.size() * sizeof(OLECHAR));
  CoTaskMemFree(info->pszHelpFile);
  CoTaskMemFree(info->pszDocString);
  info->pszHelpFile = file;
  info->pszDocString = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

// dest must have room for 512 bytes; longer results are cut to 511 and a zero. Only the first "%d"
// is replaced, so "(c) %d" becomes "(c) 2010". Returns 0 if it replaced one, 1 if the text went
// through as it was.
int ReplaceYearPlaceholder(char* dest, const char* text) {
  constexpr size_t kRoom = 512;
  std::string in = text ? text : "";
  size_t at = in.find("%d");
  int result = 1;
  if (at != std::string::npos) {
    in.replace(at, 2, "2010");
    result = 0;
  }
  size_t n = std::min(in.size(), kRoom - 1);
  std::memcpy(dest, in.data(), n);
  dest[n] = 0;
  return result;
}

HRESULT SetControlYear(HWND dialog, int controlId) {
  char text[512] = {};
  // An empty text gives 0 just as a failed call does, so both end in E_FAIL.
  if (GetDlgItemTextA(dialog, controlId, text, 512) <= 0) return E_FAIL;
  char out[512];
  ReplaceYearPlaceholder(out, text);
  SetDlgItemTextA(dialog, controlId, out);
  return S_OK;
}
