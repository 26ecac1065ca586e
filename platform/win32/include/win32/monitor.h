// Display monitors and screen metrics. The list of monitors is kept here; the user-interface
// layer fills it from the screens it sees (and again when one is added or removed). Without
// that layer there is one monitor of 1024 x 768.
#pragma once

#include <string>
#include <vector>

#include "win32/types.h"

#define CCHDEVICENAME 32

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002

#define MONITORINFOF_PRIMARY 0x00000001

typedef struct tagMONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

typedef struct tagMONITORINFOEXA : public tagMONITORINFO {
  CHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXA, *LPMONITORINFOEXA;

typedef struct tagMONITORINFOEXW : public tagMONITORINFO {
  WCHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXW, *LPMONITORINFOEXW;

typedef MONITORINFOEXA MONITORINFOEX;
typedef LPMONITORINFOEXA LPMONITORINFOEX;

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

// Monitors meeting the clip rectangle (virtual-screen coordinates; null: all), in order, the
// primary first. The DC is not looked at: the whole virtual screen counts as its area.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
// The monitor sharing the largest area with the rectangle.
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
// cbSize is sizeof(MONITORINFO) or of the EX form (which adds the device name).
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
inline BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info) { return GetMonitorInfoA(monitor, info); }

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81

int GetSystemMetrics(int index);

namespace win32 {

struct DisplayMonitor {
  RECT rect;            // virtual-screen coordinates
  RECT work;            // without task bars and docks
  std::u16string name;  // device name, e.g. u"\\\\.\\DISPLAY1"
  bool primary = false;
  int bitsPerPixel = 32;
  int dpi = 96;  // dots per inch: 96 at 100%, 192 at 200% (the primary's sizes GetSystemMetrics)
};

// Replaces the list of monitors (the primary first; an empty list puts back the default). A
// monitor keeps its handle while one of the same name stays in the list. When the list changed,
// every top-level window is sent WM_DISPLAYCHANGE (bits per pixel, primary width and height).
void SetDisplayMonitors(const std::vector<DisplayMonitor>& monitors);
std::vector<DisplayMonitor> GetDisplayMonitors();

}  // namespace win32
