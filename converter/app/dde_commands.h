// Shell DDE of the converter: the service "QEVALINEMOBILE", topic "system", and the one command
// it answers, [open("<file>")]. The running program's hidden DDE window hands commands to the
// application object; a second start hands its files to the running program as such commands.
#pragma once

#include <afx.h>

#include <vector>

extern const char g_szDDEService[];  // "QEVALINEMOBILE"
extern const char g_szDDETopic[];    // "system"

// The file of an open command: the command begins with [open(" (exactly), the name runs up to
// the next double quote and the command ends there with )]. The name must not be empty nor hold
// control characters. False for anything else (the command is then not handled).
bool ParseShellOpenCommand(LPCSTR command, CString& file);
// [open("<file>")]; false for a name the command cannot carry (empty, a double quote, control
// characters).
bool MakeShellOpenCommand(LPCSTR file, CString& command);

// Hands the files, one open command each, to a program that serves the DDE service and topic,
// in this process or another of the same user (the platform's DDE bridge is started when it does
// not run). Waits at most timeoutMs of real time for each answer. The number of files the server
// acknowledged; files that cannot be put into a command are skipped. -1 when no server answered.
// Answers from the window `self` (this program's own DDE window) are not taken.
int SendShellOpenCommands(const std::vector<CString>& files, DWORD timeoutMs = 5000, HWND self = nullptr);

// A second start: the plain arguments of the command line made absolute (relative to the
// current folder), in order; names that cannot go into an open command are dropped.
std::vector<CString> GetFilesToHandOver(const CStringArray& plainArguments);

// A start with files on its command line: when another instance answers, the files go to it and
// the answer is TRUE (this start has nothing left to do); otherwise they wait in the
// application's pending files and the answer is FALSE.
class CQVConvApp;
BOOL HandOverFilesOrKeep(CQVConvApp& app, const CStringArray& plainArguments);
