// TrackMouseEvent: WM_MOUSELEAVE when the mouse leaves a window, WM_MOUSEHOVER when it rests on it.
#pragma once

#include "win32/types.h"

#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF

typedef struct tagTRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;

// One window is tracked at a time (as for the mouse itself). TME_LEAVE posts WM_MOUSELEAVE once
// when the mouse moves onto another window or off this program's windows; TME_HOVER posts
// WM_MOUSEHOVER (key state, client point) once the mouse has rested on the window for the hover
// time (HOVER_DEFAULT: 400 ms). Both end tracking, as does TME_CANCEL of the flags named;
// TME_QUERY fills the record with the current tracking. FALSE for an invalid window or record.
// The windows have no non-client area, so TME_NONCLIENT is refused.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);
inline BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) { return TrackMouseEvent(lpEventTrack); }
