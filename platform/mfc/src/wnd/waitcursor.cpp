// The wait cursor: one count for the process (the user-interface thread's), the cursor it
// replaced, and its showing over the class library's windows.
#include <afxwin.h>

namespace {

struct WaitCursorState {
  int count = 0;
  HCURSOR restore = nullptr;
};

WaitCursorState& WaitCursors() {
  static WaitCursorState state;
  return state;
}

HCURSOR WaitCursorShape() { return ::LoadCursor(nullptr, IDC_WAIT); }

void StepWaitCursor(int nCode) {
  WaitCursorState& s = WaitCursors();
  if (nCode > 0) {
    HCURSOR before = ::SetCursor(WaitCursorShape());
    if (s.count++ == 0) s.restore = before;
  } else if (nCode < 0) {
    if (s.count == 0) return;  // unbalanced end: nothing to take away
    if (--s.count == 0) ::SetCursor(s.restore != nullptr ? s.restore : ::LoadCursor(nullptr, IDC_ARROW));
    else ::SetCursor(WaitCursorShape());
  } else if (s.count > 0) {
    ::SetCursor(WaitCursorShape());
  }
}

}  // namespace

void CWinApp::DoWaitCursor(int nCode) { StepWaitCursor(nCode); }

void AFXAPI AfxDoWaitCursor(int nCode) {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(nCode);
  else StepWaitCursor(nCode);
}

BOOL AFXAPI AfxIsWaitCursorShown() { return WaitCursors().count > 0 ? TRUE : FALSE; }

void CCmdTarget::BeginWaitCursor() { AfxDoWaitCursor(1); }
void CCmdTarget::EndWaitCursor() { AfxDoWaitCursor(-1); }
void CCmdTarget::RestoreWaitCursor() { AfxDoWaitCursor(0); }
