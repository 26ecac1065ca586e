// DirectShow's error-text service: the sentence for a DirectShow result code (VFW_E_/VFW_S_).
#pragma once

#include "vfwmsgs.h"
#include "win32/types.h"

#define MAX_ERROR_TEXT_LEN 160

// Writes the text of hr into buffer (at most maxLen characters with the terminator) and
// answers the number of characters written without the terminator; 0 for a code this service
// has no text for, or when there is no room. A text that does not fit is cut.
DWORD AMGetErrorTextA(HRESULT hr, LPSTR buffer, DWORD maxLen);
DWORD AMGetErrorTextW(HRESULT hr, LPWSTR buffer, DWORD maxLen);
inline DWORD AMGetErrorText(HRESULT hr, LPSTR buffer, DWORD maxLen) { return AMGetErrorTextA(hr, buffer, maxLen); }
