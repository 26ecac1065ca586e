// The shell's dialogs as the commands run them: each opens its dialog modally and hands back
// the result code (and what was chosen).
#pragma once

#include <afxtempl.h>
#include <afxtime.h>
#include <afxwin.h>

#include "core/file_utility.h"
#include "core/refcount.h"

class CQVCONVJobsCollection;
class CQVCONVJobsScheduler;

// The entries the drive dialog hands back: the chosen drives, or the one folder entry.
typedef CArray<SmartPtr<CZRFileUtility::CDriveInfo>, const SmartPtr<CZRFileUtility::CDriveInfo>&> CQVConvDriveEntries;

// Preferences: IDOK or IDCANCEL.
int RunPreferencesDialog(CWnd* parent);
// The drive and folder choice over a new list of the DVD-Video drives: IDOK, IDCANCEL, or 100 for
// "&Select Chapters..."; after IDOK and 100, chosen holds the chosen entries (emptied first).
int RunDVDDrivesDialog(CWnd* parent, LPCSTR title, UINT templateId, CQVConvDriveEntries& chosen);
// The schedule: overwrite (1 replace, 0 rename) and turnOff in and out, the start out; all three
// are written only after IDOK.
int RunScheduleDialog(CWnd* parent, BOOL& overwrite, BOOL& turnOff, CTime& startTime);
// The wait for a scheduled start over the task list: IDOK once the queue started, IDCANCEL.
int RunStartWaitingDialog(CWnd* parent, CQVCONVJobsScheduler* scheduler, CQVCONVJobsCollection* jobs);
// The Overwrite question of the conversions (caption, question, 0 with Skip or 1 without) over
// the main window: the dialog's result bits, 0 when it could not be shown.
UINT RunOverwriteDialog(LPCSTR caption, LPCSTR question, int mode);
// File Information over parent: the sheet of the file, modal. A file the library cannot read
// throws, and the command that asked reports it.
void RunFileInformationSheet(LPCSTR path, HWND parent);
