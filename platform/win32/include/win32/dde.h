// Dynamic Data Exchange by window messages: the WM_DDE_ messages, the acknowledgement bits and
// the packed parameters. Conversations work inside a process as plain messages; between
// processes of the same user a per-user local socket carries them (see win32::DdeStartBridge).
#pragma once

#include <functional>
#include <string>

#include "win32/types.h"

#define WM_DDE_FIRST 0x03E0
#define WM_DDE_INITIATE (WM_DDE_FIRST)
#define WM_DDE_TERMINATE (WM_DDE_FIRST + 1)
#define WM_DDE_ADVISE (WM_DDE_FIRST + 2)
#define WM_DDE_UNADVISE (WM_DDE_FIRST + 3)
#define WM_DDE_ACK (WM_DDE_FIRST + 4)
#define WM_DDE_DATA (WM_DDE_FIRST + 5)
#define WM_DDE_REQUEST (WM_DDE_FIRST + 6)
#define WM_DDE_POKE (WM_DDE_FIRST + 7)
#define WM_DDE_EXECUTE (WM_DDE_FIRST + 8)
#define WM_DDE_LAST (WM_DDE_FIRST + 8)

// Status word of WM_DDE_ACK and flags of the other messages.
#define DDE_FACK 0x8000
#define DDE_FBUSY 0x4000
#define DDE_FDEFERUPD 0x4000
#define DDE_FACKREQ 0x8000
#define DDE_FRELEASE 0x2000
#define DDE_FREQUESTED 0x1000
#define DDE_FAPPSTATUS 0x00ff
#define DDE_FNOTPROCESSED 0x0000

typedef UINT_PTR* PUINT_PTR;

typedef struct {
  unsigned short bAppReturnCode : 8;
  unsigned short reserved : 6;
  unsigned short fBusy : 1;
  unsigned short fAck : 1;
} DDEACK;

static_assert(sizeof(DDEACK) == 2, "DDEACK is one 16-bit word");

// WM_DDE_ACK (except the answer to WM_DDE_INITIATE), WM_DDE_ADVISE, WM_DDE_DATA and
// WM_DDE_POKE carry both values in a packed object; WM_DDE_EXECUTE carries the command
// memory itself; the others carry two 16-bit words.
LPARAM PackDDElParam(UINT msg, UINT_PTR uiLo, UINT_PTR uiHi);
BOOL UnpackDDElParam(UINT msg, LPARAM lParam, PUINT_PTR puiLo, PUINT_PTR puiHi);
BOOL FreeDDElParam(UINT msg, LPARAM lParam);
LPARAM ReuseDDElParam(LPARAM lParam, UINT msgIn, UINT msgOut, UINT_PTR uiLo, UINT_PTR uiHi);

namespace win32 {

// How many packed parameters are alive (leak checks in tests).
size_t DdePackedParamCount();

// Conversations with other processes of the same user in the same session. Each process that
// takes part keeps a hidden top-level bridge window on a thread of its own and listens on a
// socket in its session's folder under the user's runtime folder ($XDG_RUNTIME_DIR/zr-dde, or
// zr-dde in the user's configuration folder when unset), one folder per display, profile folder
// (ProfileDirectory) and registry folder (the folders 0700, the socket 0600). A WM_DDE_INITIATE broadcast reaches the bridge like any top-level window;
// it asks the other processes, whose bridges send the initiate to their own top-level windows.
// Every answer comes back as WM_DDE_ACK from a proxy window that stands for the remote window;
// messages posted to a proxy travel to the window it stands for, atoms as names and command
// memory as bytes.
//
// A program that serves or asks other processes starts the bridge (the application object
// does when its message loop starts); tests that do not start it stay among themselves. True
// when it runs. It stops at exit or with DdeStopBridge; a stopped bridge may start again.
bool DdeStartBridge();
void DdeStopBridge();
bool DdeBridgeRunning();
// The folder of the sockets (made and checked when the bridge starts).
std::string DdeRuntimeFolder();
// Real-time limit of waiting for other processes (default 5000 ms).
void DdeSetRemoteTimeout(DWORD milliseconds);

// The credentials of a process at the other end of a socket.
struct DdePeer {
  uint32_t pid;
  uint32_t uid;
  uint32_t gid;
};
// Whether a peer may talk to this process: only the same user. Every accepted and every made
// connection is checked with it.
bool DdePeerAllowed(const DdePeer& peer);
// Replaces the check (tests: a refusing check stands for another user); empty restores it.
void SetDdePeerCheck(std::function<bool(const DdePeer&)> check);
// How many connections the check refused so far.
size_t DdeRefusedConnections();

}  // namespace win32
