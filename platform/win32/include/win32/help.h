// Help requests: TranslateMessage makes F1 pressed on a window a WM_KEYF1 to it, DefWindowProc
// answers WM_KEYF1 by sending WM_HELP with this record, and a child window's DefWindowProc passes
// WM_HELP on to its parent.
#pragma once

#include "win32/types.h"
#include "win32/window.h"

#define WM_KEYF1 0x004D

#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

typedef struct tagHELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
} HELPINFO, *LPHELPINFO;
