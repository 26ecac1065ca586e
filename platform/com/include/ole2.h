// OLE: the COM runtime, OLE Automation and OleInitialize.
#pragma once

#include "objbase.h"
#include "oleauto.h"
#include "ocidl.h"

// CoInitializeEx(COINIT_APARTMENTTHREADED) plus an OLE count of its own: S_OK for the first
// call on the thread, S_FALSE for later ones; RPC_E_CHANGED_MODE on a multithreaded thread.
WINOLEAPI OleInitialize(LPVOID pvReserved);
WINOLEAPI_(void) OleUninitialize();
