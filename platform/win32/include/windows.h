// The Win32-shaped API of this platform.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/text.h"
#include "win32/clock.h"
#include "win32/sync.h"
#include "win32/window.h"
#include "win32/rect.h"
#include "win32/cmdline.h"
#include "win32/activation.h"
#include "win32/memory.h"
#include "win32/module.h"
#include "win32/files.h"
#include "win32/registry.h"
#include "win32/system.h"
#include "win32/sysinfo.h"
#include "win32/atoms.h"
#include "win32/menu.h"
#include "win32/resource.h"
#include "win32/drives.h"
#include "win32/dde.h"
#include "win32/keyboard.h"
#include "win32/security.h"
#include "win32/profile.h"
#include "win32/monitor.h"
// Drawing comes with the user-interface layer (zr_ui) for the modules that link it.
#if __has_include("win32/gdi.h")
#include "win32/gdi.h"
#endif
#if __has_include("win32/layered.h")
#include "win32/layered.h"
#endif
#if __has_include("win32/cursor.h")
#include "win32/cursor.h"
#include "win32/scrollwindow.h"
#endif
#if __has_include("win32/dialog.h")
#include "win32/dialog.h"
#endif
#if __has_include("win32/stdctrls.h")
#include "win32/stdctrls.h"
#endif
