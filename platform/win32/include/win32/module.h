// Modules: shared objects loaded with dlopen and reached through HMODULE values from the handle
// table. LoadLibrary counts references per module; the first load calls the module's exported
// DllMain(hinst, DLL_PROCESS_ATTACH, nullptr) when it has one (extern "C", or the C++ forms
// taking HINSTANCE or HANDLE first), and the last FreeLibrary calls DLL_PROCESS_DETACH before the
// object is closed.
//
// Where a module is looked for: a name with a '/' (or '\') is a path, as given. A bare name is
// looked for beside the program, then in the folder of the module that called LoadLibrary
// (file names compared without regard to case), then by dlopen's own search. A name ending in
// ".dll", or one without any extension, is also tried as "<stem>.so" and "lib<stem>.so".
#pragma once

#include <string>

#include "win32/types.h"

typedef void (*FARPROC)(void);  // casts to any function type without a warning
typedef void (*NEARPROC)(void);
typedef void (*PROC)(void);

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// LoadLibraryEx flags. The data-file and no-resolve kinds load the object without calling
// DllMain; the search-path flags are accepted and the search above is used.
#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// NULL with ERROR_MOD_NOT_FOUND (no such module), ERROR_BAD_EXE_FORMAT (found but not loadable)
// or ERROR_DLL_INIT_FAILED (DllMain answered FALSE); win32::LastModuleError() has the details.
HMODULE LoadLibraryA(LPCSTR lpLibFileName);
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
inline HMODULE LoadLibrary(LPCSTR name) { return LoadLibraryA(name); }
inline HMODULE LoadLibraryEx(LPCSTR name, HANDLE hFile, DWORD flags) { return LoadLibraryExA(name, hFile, flags); }

// Drops one reference. A module that LoadLibrary loaded is detached and closed with its last
// reference; the program and modules that were in the process already stay.
BOOL FreeLibrary(HMODULE hLibModule);

// Only what the module itself exports (not what it imports); ordinals are not supported. A name
// the module does not define is also looked for as ZR_EXPORT_<name> (see ZR_EXPORT).
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// Defines an entry point that GetProcAddress finds under `name` while the symbol itself is
// ZR_EXPORT_<name>: for a module that programs link beside another module defining the same
// name (a program's own references then stay with the other module).
//   extern "C" ZR_EXPORT(HRESULT, DllCanUnloadNow)() { ... }
#define ZR_EXPORT_PREFIX "ZR_EXPORT_"
#define ZR_EXPORT(type, name) __attribute__((visibility("default"))) type ZR_EXPORT_##name

// A module already in the process, by file name (same name variants as LoadLibrary) or path;
// NULL gives the program. No reference is added.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);
inline HMODULE GetModuleHandle(LPCSTR name) { return GetModuleHandleA(name); }
// FROM_ADDRESS: lpModuleName is an address inside the module. Adds a reference unless
// UNCHANGED_REFCOUNT; PIN keeps the module for the life of the process.
BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);
BOOL GetModuleHandleExW(DWORD dwFlags, LPCWSTR lpModuleName, HMODULE* phModule);
inline BOOL GetModuleHandleEx(DWORD dwFlags, LPCSTR name, HMODULE* ph) { return GetModuleHandleExA(dwFlags, name, ph); }

// The absolute path of the module's file (NULL: the program's). A path that does not fit is cut
// to nSize - 1 characters and terminated; the result is then nSize with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);
inline DWORD GetModuleFileName(HMODULE h, LPSTR name, DWORD n) { return GetModuleFileNameA(h, name, n); }

// Thread notifications are never sent here; accepted for compatibility.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

namespace win32 {

// The module (or the program) whose image contains the address; NULL when none does.
// No reference is added.
HMODULE ModuleFromAddress(const void* address);
// The absolute UTF-8 path of a module's file (NULL: the program); empty for a bad handle.
std::string ModulePath(HMODULE module);
// The text of the calling thread's last failed LoadLibrary (the loader's message).
std::string LastModuleError();

// Modules the platform provides itself ("UXTHEME.DLL", "COMCTL32.DLL"): LoadLibrary of a bare
// name whose stem matches (any case, with or without ".dll") answers the provided module, whose
// GetProcAddress finds the functions added here. Adding to a name again adds to its exports.
// Provided modules are never unloaded.
void AddProvidedModuleExport(const char* moduleName, const char* exportName, FARPROC function);
// A provided module whose exports another module adds when it loads (the user-interface layer,
// which a program that draws nothing never loads): the first LoadLibrary or GetModuleHandle of
// the name calls load before it looks. Nothing changes for a name already provided.
void AddDelayedProvidedModule(const char* moduleName, void (*load)());
// While absent, a provided module cannot be loaded or found by name, as on a system without it
// (ERROR_MOD_NOT_FOUND); handles taken before stay valid.
void SetProvidedModuleAbsent(const char* moduleName, bool absent);

namespace {
// The module this code is compiled into (each module gets its own copy of this function).
[[maybe_unused]] inline HMODULE ThisModule() {
  static const char anchor = 0;
  return ModuleFromAddress(&anchor);
}
}  // namespace

}  // namespace win32
