// Defaults of the dialogs the frame and its commands run: each is replaced by the real one as
// soon as the program links the dialog's module.
#include "app/command_handler.h"
#include "app/main_frame.h"

#define QV_FRAME_WEAK __attribute__((weak))

QV_FRAME_WEAK int RunPreferencesDialog(CWnd*) { return IDCANCEL; }
QV_FRAME_WEAK int RunDVDDrivesDialog(CWnd*, LPCSTR, UINT, CQVConvDriveEntries&) { return IDCANCEL; }
QV_FRAME_WEAK int RunDVDFeaturesDialog(CWnd*, int, CQVCONVDVDStructRoot*, BOOL&) { return IDCANCEL; }
QV_FRAME_WEAK int RunScheduleDialog(CWnd*, BOOL&, BOOL&, CTime&) { return IDCANCEL; }
QV_FRAME_WEAK int RunStartWaitingDialog(CWnd*, CQVCONVJobsScheduler*, CQVCONVJobsCollection*) { return IDCANCEL; }
QV_FRAME_WEAK CRuntimeClass* GetIconSizedToolTipClass() { return nullptr; }
