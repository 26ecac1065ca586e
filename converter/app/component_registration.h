// The program's COM components for the user who starts it. A user whose registry lacks them
// (another account, the program started without the run script) has them registered from the
// program's folder on the first start, as regsvr registers them.
#pragma once

#include <afx.h>

// Whether the multimedia library's converter class is registered to a module file that exists.
bool AreComponentsRegistered();

// Registers the modules of the folder into the registry in force, each by its DllRegisterServer:
// the DirectShow and Windows Media runtimes first (the others' registration reaches the filter
// mapper through them), then the multimedia library, then every loadable server ("Z*.so").
// Throws CZRException with the user's words when a module is missing or its registration fails.
void RegisterComponents(LPCSTR folder);

// Registers the folder's modules when the components are not registered; nothing otherwise.
void EnsureComponentsRegistered(LPCSTR folder);
