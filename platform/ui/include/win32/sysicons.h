// The system's icons, as the integer resource names LoadIcon takes with a null instance.
#pragma once

#include "win32/types.h"

#define ZR_IDI(n) ((LPSTR)(ULONG_PTR)(WORD)(n))

#define IDI_APPLICATION ZR_IDI(32512)
#define IDI_HAND ZR_IDI(32513)
#define IDI_ERROR IDI_HAND
#define IDI_QUESTION ZR_IDI(32514)
#define IDI_EXCLAMATION ZR_IDI(32515)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ASTERISK ZR_IDI(32516)
#define IDI_INFORMATION IDI_ASTERISK
#define IDI_WINLOGO ZR_IDI(32517)
#define IDI_SHIELD ZR_IDI(32518)
