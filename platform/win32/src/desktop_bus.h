// The desktop's services over D-Bus (sd-bus): the power service (logind) and the screen saver's
// inhibit service. The buses are the ones in force: $DBUS_SYSTEM_BUS_ADDRESS and
// $DBUS_SESSION_BUS_ADDRESS when set, else the standard sockets.
#pragma once

#include <string>

#include "win32/types.h"

namespace win32::internal {

// Asks logind to power the machine off (or reboot it) with the user's own rights, letting the
// desktop ask for a password. ERROR_SUCCESS when it accepted; otherwise the error and the service's
// reason in *why.
DWORD RequestPowerOff(bool reboot, std::string* why);

// Holds or releases the desktop's screen-saver inhibit for this process: the session bus's
// org.freedesktop.ScreenSaver, else logind's "idle" inhibitor lock. Returns whether it is held.
bool HoldScreenSaverInhibit(bool hold, const char* application, const char* reason);

}  // namespace win32::internal
