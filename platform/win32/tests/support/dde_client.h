// The client side of a DDE conversation in tests: a window that records what it is told, an
// initiate broadcast, command blocks and a pump that waits for one message.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "win32/atoms.h"
#include "win32/dde.h"
#include "win32/memory.h"
#include "win32/window.h"

namespace zrtest {

struct DdeReceived {
  UINT msg;
  HWND from;
  UINT_PTR lo, hi;
  std::string app, topic;  // names of an initiate answer
};

// What the client windows of this thread were told (null: nobody listens).
inline std::vector<DdeReceived>* g_ddeClientLog = nullptr;
inline bool g_ddeInitiating = false;

// Window procedure of a client window: records acknowledgements (with the names of an initiate
// answer), terminates and the fail-safe WM_TIMER.
inline LRESULT CALLBACK DdeClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND from = reinterpret_cast<HWND>(wParam);
  if (msg == WM_DDE_ACK && g_ddeInitiating) {
    DdeReceived r{msg, from, LOWORD(lParam), HIWORD(lParam), "", ""};
    char name[256];
    r.app.assign(name, GlobalGetAtomNameA(static_cast<ATOM>(r.lo), name, sizeof name));
    r.topic.assign(name, GlobalGetAtomNameA(static_cast<ATOM>(r.hi), name, sizeof name));
    GlobalDeleteAtom(static_cast<ATOM>(r.lo));
    GlobalDeleteAtom(static_cast<ATOM>(r.hi));
    if (g_ddeClientLog) g_ddeClientLog->push_back(r);
    return 0;
  }
  if (msg == WM_DDE_ACK) {
    DdeReceived r{msg, from, 0, 0, "", ""};
    UnpackDDElParam(WM_DDE_ACK, lParam, &r.lo, &r.hi);
    FreeDDElParam(WM_DDE_ACK, lParam);
    if (g_ddeClientLog) g_ddeClientLog->push_back(r);
    return 0;
  }
  if (msg == WM_DDE_TERMINATE || msg == WM_TIMER) {
    if (g_ddeClientLog) g_ddeClientLog->push_back(DdeReceived{msg, msg == WM_TIMER ? nullptr : from, 0, 0, "", ""});
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Runs the thread's messages until `got` holds `msg` (false when the fail-safe timer fired
// first or the loop ended).
inline bool DdePumpUntil(std::vector<DdeReceived>& got, UINT msg) {
  MSG m;
  for (;;) {
    for (const DdeReceived& r : got) {
      if (r.msg == msg) return true;
      if (r.msg == WM_TIMER) return false;
    }
    if (GetMessageA(&m, nullptr, 0, 0) <= 0) return false;
    DispatchMessageA(&m);
  }
}

// Broadcasts an initiate for the two names (null: any); the answers reach the client's log.
inline void DdeInitiate(HWND client, const char* service, const char* topic) {
  ATOM a = service ? GlobalAddAtomA(service) : 0;
  ATOM t = topic ? GlobalAddAtomA(topic) : 0;
  g_ddeInitiating = true;
  SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(client), MAKELPARAM(a, t));
  g_ddeInitiating = false;
  if (a) GlobalDeleteAtom(a);
  if (t) GlobalDeleteAtom(t);
}

// A command in shareable global memory, as WM_DDE_EXECUTE carries it.
inline HGLOBAL DdeCommandBlock(const char* text) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, std::strlen(text) + 1);
  std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
  GlobalUnlock(h);
  return h;
}

}  // namespace zrtest
