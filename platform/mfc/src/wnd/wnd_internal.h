// Shared inside the window classes' module.
#pragma once

#include <afxwin.h>

// Creation: the next window made on this thread is attached to pWnd at its first message.
void AfxHookWindowCreate(CWnd* pWnd);
// FALSE when the window was not attached (it never got a message).
BOOL AfxUnhookWindowCreate();
// Frees the calling thread's temporary window, DC, GDI and menu objects.
void AfxDeleteTempObjects();
// Puts AfxWndProc in as the window's procedure, keeping the former one; puts the former back.
void AfxInstallWndProc(CWnd* pWnd);
void AfxRestoreWndProc(CWnd* pWnd);
