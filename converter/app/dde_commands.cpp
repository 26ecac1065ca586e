/*
 * Passes file names between two running instances as DDE execute commands. On the receiving side a
 * command is parsed, the main window is brought forward and the name joins the application's
 * pending files. On the sending side the command line is first reduced to absolute names, then a
 * hidden window opens a conversation and posts one command at a time, waiting for each answer. The
 * window procedure and the sending loop share one state record on the sender's stack. Both sides
 * apply the same name check, so a name that can be sent can also be parsed.
 */
#include "app/dde_commands.h"

#include "app/app.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "win32/atoms.h"
#include "win32/dde.h"
#include "win32/memory.h"
#include "win32/window.h"

const char g_szDDEService[] = "QEVALINEMOBILE";
const char g_szDDETopic[] = "system";

namespace {

const char kOpenPrefix[] = "[open(\"";
const char kOpenSuffix[] = "\")]";

// Checks the half-open range from begin to end. The cast to unsigned char matters: bytes from 0x80
// up, as in UTF-8 names, would be negative as signed char and fail the test against 0x20. A double
// quote is refused because it would end the name early in the command.
bool IsCarriableName(const char* begin, const char* end) {
  if (begin == end) return false;
  for (const char* p = begin; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '"') return false;
  }
  return true;
}

}  // namespace

// For [open("/a/b.avi")] the prefix is 7 characters, the name starts at index 7 and the next quote
// ends it after 8 characters. The output is written only on success.
bool ParseShellOpenCommand(LPCSTR command, CString& file) {
  if (!command) return false;
  const size_t prefix = sizeof(kOpenPrefix) - 1;
  if (std::strncmp(command, kOpenPrefix, prefix) != 0) return false;
  const char* name = command + prefix;
  const char* quote = std::strchr(name, '"');
  // Comparing the whole rest with the suffix refuses trailing text, so a second command after the
  // first makes the string invalid.
  if (!quote || std::strcmp(quote, kOpenSuffix) != 0) return false;
  if (!IsCarriableName(name, quote)) return false;
  file = CString(name, int(quote - name));
  return true;
}

bool MakeShellOpenCommand(LPCSTR file, CString& command) {
  if (!file || !IsCarriableName(file, file + std::strlen(file))) return false;
  command = CString(kOpenPrefix) + file + kOpenSuffix;
  return true;
}

// FALSE means only that the text is not an open command. A CZRException while the file is taken in
// still gives TRUE, since the command was recognised.
BOOL HandleShellDDECommand(CQVConvApp& app, LPSTR command) {
  try {
    CString file;
    if (!ParseShellOpenCommand(command, file)) return FALSE;
    // Before the application has started there is no window to raise, so the file is only queued.
    if (app.IsStarted()) {
      if (CWnd* main = app.GetMainWnd(); main && main->GetSafeHwnd()) {
        int show = app.m_nCmdShow;
        // An ordinary show request must not shrink a maximized window, which SW_SHOWNORMAL would
        // do. An iconic window is restored and any other is shown as it is.
        if (show == -1 || show == SW_SHOWNORMAL) show = ::IsIconic(main->GetSafeHwnd()) ? SW_RESTORE : SW_SHOW;
        ::ShowWindow(main->GetSafeHwnd(), show);
        if (show != SW_MINIMIZE) ::SetForegroundWindow(main->GetSafeHwnd());
      }
    }
    app.AddPendingFile(file);
    // The show request counts for one command; at -1 the next command chooses by the window's own
    // state.
    app.m_nCmdShow = -1;
  } catch (const CZRException&) {
  }
  return TRUE;
}

// ---- the client of a second start ----

namespace {

// Lives on the stack of SendShellOpenCommands and is reached through the window's user data. The
// window procedure writes the answers and the sending loop reads them.
struct DdeOpenClientState {
  // Tells the two forms of WM_DDE_ACK apart: while set, lParam holds two atoms, afterwards a
  // packed status and handle.
  bool initiating = false;
  HWND self = nullptr;
  HWND server = nullptr;
  bool acked = false;
  bool positive = false;
  bool terminated = false;
};

const char kDdeOpenClientClass[] = "QvConvDdeOpenClient";

LRESULT CALLBACK DdeOpenClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* st = reinterpret_cast<DdeOpenClientState*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // Messages sent while the window is being created or destroyed find no state and take the
  // default path.
  if (!st) return DefWindowProc(hwnd, msg, wParam, lParam);
  HWND from = reinterpret_cast<HWND>(wParam);
  switch (msg) {
    case WM_DDE_ACK:
      if (st->initiating) {
        // The first server that answers is the one; the atoms of every answer are ours to free.
        GlobalDeleteAtom(LOWORD(lParam));
        GlobalDeleteAtom(HIWORD(lParam));
        // One conversation is kept. Further servers, and this program's own window, get a
        // terminate so that they close their end.
        if (!st->server && from != st->self) st->server = from;
        else PostMessage(from, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(hwnd), 0);
        return 0;
      } else {
        UINT_PTR lo = 0, hi = 0;
        // The values must be unpacked before FreeDDElParam, after which lParam is no longer valid.
        UnpackDDElParam(WM_DDE_ACK, lParam, &lo, &hi);
        FreeDDElParam(WM_DDE_ACK, lParam);
        if (from == st->server) {
          st->acked = true;
          st->positive = (lo & DDE_FACK) != 0;
          // The answer to an execute brings back the command's memory block, and freeing it falls
          // to the client.
          if (hi) GlobalFree(reinterpret_cast<HGLOBAL>(hi));
        }
        return 0;
      }
    case WM_DDE_TERMINATE:
      if (from == st->server) st->terminated = true;
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

// Runs this thread's messages until done() or the time is up.
template <class Done>
bool DdeOpenPumpUntil(Done done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  MSG m;
  while (!done()) {
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        // The quit message is posted again so that the caller's own message loop still sees it.
        PostQuitMessage(int(m.wParam));
        return false;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
      if (done()) return true;
    }
    // Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    const DWORD spent = GetTickCount() - start;
    if (spent >= timeoutMs) return false;
    // Sleeps only for the time left, so with a limit of 5000 and 1200 spent it waits at most 3800
    // ms.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - spent, QS_ALLINPUT);
  }
  return true;
}

}  // namespace

int SendShellOpenCommands(const std::vector<CString>& files, DWORD timeoutMs, HWND self) {
  win32::DdeStartBridge();  // without it only this process is asked
  WNDCLASSEX wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DdeOpenClientProc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = kDdeOpenClientClass;
  RegisterClassEx(&wc);
  HWND client = CreateWindowEx(0, kDdeOpenClientClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
  if (!client) return -1;
  DdeOpenClientState st;
  st.self = self;
  // The state must be attached before the broadcast, because answers arrive while SendMessage is
  // still running.
  SetWindowLongPtr(client, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&st));

  ATOM app = GlobalAddAtom(g_szDDEService);
  ATOM topic = GlobalAddAtom(g_szDDETopic);
  st.initiating = true;
  // Sent and not posted: servers answer an initiate with a sent message, so st.server is settled
  // when this returns and the initiating flag can be cleared.
  SendMessage(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client), MAKELPARAM(app, topic));
  st.initiating = false;
  GlobalDeleteAtom(app);
  GlobalDeleteAtom(topic);

  int handed = -1;
  if (st.server) {
    handed = 0;
    for (const CString& file : files) {
      CString command;
      if (!MakeShellOpenCommand(file, command)) continue;
      const int size = command.GetLength() + 1;
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
      if (!block) break;
      std::memcpy(GlobalLock(block), static_cast<LPCSTR>(command), size);
      GlobalUnlock(block);
      // Cleared before the post, or the answer to the previous file would count for this one.
      st.acked = st.positive = false;
      // The block is freed here only when the post fails. After a successful post it belongs to
      // the conversation and comes back with the answer.
      if (!PostMessage(st.server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(client), reinterpret_cast<LPARAM>(block))) {
        GlobalFree(block);
        break;
      }
      // A timeout ends the whole loop, leaving the later files unsent and the count short.
      if (!DdeOpenPumpUntil([&] { return st.acked || st.terminated; }, timeoutMs)) break;
      if (st.terminated) break;
      if (st.positive) ++handed;
    }
    if (!st.terminated) {
      PostMessage(st.server, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(client), 0);
      DdeOpenPumpUntil([&] { return st.terminated; }, timeoutMs);
    }
  }
  // The state is a local variable, so the window must lose its pointer before this function
  // returns.
  SetWindowLongPtr(client, GWLP_USERDATA, 0);
  DestroyWindow(client);
  return handed;
}

std::vector<CString> GetFilesToHandOver(const CStringArray& plainArguments) {
  std::vector<CString> files;
  std::string cwd;
  if (char* here = getcwd(nullptr, 0)) {
    cwd = here;
    free(here);
  }
  for (INT_PTR i = 0; i < plainArguments.GetSize(); ++i) {
    CString path = plainArguments[i];
    if (path.IsEmpty()) continue;
    // file:// addresses from desktops that pass them for local files.
    if (path.Left(7) == "file://") {
      std::string decoded;
      const std::string raw = static_cast<LPCSTR>(path.Mid(7));
      // In "localhost/a" the slash is at index 9, where the path starts. Without that host the
      // path must start at index 0, and an address naming another host is dropped.
      size_t start = raw.rfind("localhost/", 0) == 0 ? 9 : 0;
      if (raw.empty() || raw[start] != '/') continue;
      for (size_t k = start; k < raw.size(); ++k) {
        // Only a percent sign with two hex digits is decoded: "/a%20b" becomes "/a b", while "%2"
        // at the end or "%zz" stays as written.
        if (raw[k] == '%' && k + 2 < raw.size() && isxdigit(static_cast<unsigned char>(raw[k + 1])) &&
            isxdigit(static_cast<unsigned char>(raw[k + 2]))) {
          decoded += char(std::stoi(raw.substr(k + 1, 2), nullptr, 16));
          k += 2;
        } else {
          decoded += raw[k];
        }
      }
      path = decoded.c_str();
    } else if (path[0] != '/') {
      // A relative name means nothing to another process with its own current folder, so it is
      // dropped when the folder is unknown.
      if (cwd.empty()) continue;
      path = CString(cwd.c_str()) + "/" + path;
    }
    CString command;
    // The same test as in SendShellOpenCommands, so no name is skipped there and its count can be
    // compared with the size of this list.
    if (!MakeShellOpenCommand(path, command)) continue;
    files.push_back(path);
  }
  return files;
}

BOOL HandOverFilesOrKeep(CQVConvApp& app, const CStringArray& plainArguments) {
  const std::vector<CString> files = GetFilesToHandOver(plainArguments);
  if (files.empty()) return FALSE;
  CZRDDEWnd* own = app.GetDDEWnd();
  const int handed = SendShellOpenCommands(files, 5000, own ? own->GetSafeHwnd() : nullptr);
  // Only a full count ends this start. With 2 of 3 acknowledged, or -1 for no server, all the
  // files stay here.
  if (handed == int(files.size())) return TRUE;
  for (const CString& file : files) app.AddPendingFile(file);
  return FALSE;
}
