// The filters' help: finding and opening a filter's help topic, the F1 hook that About pages put
// on their property frame, and small helpers of the About pages.
#pragma once

#include <string>

#include <ocidl.h>
#include <windows.h>

inline constexpr size_t kHelpTopicMax = 260;

// The topic's file name: the topic name without blanks and without the characters " * / : < > ?
// \ |, followed by ".htm". Empty for a name over 260 characters.
std::string MakeHelpTopicFile(const char* topic);

// Opens the filter's help: the compiled help file "zrfilters.chm" or the pages
// "Filters\<t>.htm" / "Filters\<t>_UI.htm" in the folders of the help path (the registry value
// "Path" under HKLM "SOFTWARE\Vorn Technologies, Inc.\DShow\Help"), else the pages beside the
// module. 0 when opened, -1 when nothing was found (the user is told), -2 for a topic name over
// 260 characters, -3 when the file name cannot be made or the help path cannot be read.
int ShowFilterHelp(const char* topic);

// F1 anywhere in the property frame (the parent of the page window) opens the topic's help. A
// frame already hooked keeps its hook. 0, or E_OUTOFMEMORY.
HRESULT InstallHelpHook(HWND page, const char* topic);
// Takes the hook off the page's frame when it is one this module installed. 0.
HRESULT RemoveHelpHook(HWND page);
// True while the frame carries a hook of this module.
bool HasHelpHook(HWND frame);

// The page information's help file becomes the topic's file name (task memory, 260 characters),
// its doc string null and its context 0.
HRESULT SetPageHelpFile(PROPPAGEINFO* info, const char* topic);

// Copies text into dest (512 bytes) with its first "%d" replaced by the year "2010": 0 after a
// replacement, 1 when there was none (copied unchanged).
int ReplaceYearPlaceholder(char* dest, const char* text);
// The same on a control's text (at most 511 characters); E_FAIL when it has none.
HRESULT SetControlYear(HWND dialog, int controlId);

// Shows the help and, when it fails, "Can't find help file." captioned with the topic.
void ShowFilterHelpOrTell(const char* topic);
