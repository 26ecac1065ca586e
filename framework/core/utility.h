// Free helpers of the framework: keyboard state, shutting the machine down, pumping waiting
// messages, fitting picture sizes to an aspect ratio, choosing the preset size that best fits a
// picture, measuring text in a window, and the remaining-time estimator of long operations.
#pragma once

#include <windows.h>

#include <vector>

#include "core/refcount.h"
#include "core/video_size.h"

// True when the key is down at this moment (asynchronous key state, bit 0x8000).
bool IsKeyDown(int vk);
bool IsCtrlDown();
bool IsShiftDown();

// Enables the shut-down privilege of the process and asks for a plain shut-down of the
// machine (no power-off or force flags, reason 0); true when the request was accepted.
bool ShutdownWindows();

// Handles the messages waiting in the calling thread's queue through the thread object's pump
// (pre-translation, translation, dispatch), one at a time, and returns once the queue is empty.
// Without a thread object nothing is handled. A quit message met on the way is posted again and
// ends the pumping, so that the thread's own loop still sees it.
void PumpWaitingMessages();

// Changes one side of the size so that it has the ratio rx × ry: the width for a ratio taller
// than wide, else the height (rounded to nearest; never below 1).
void FitSizeToAspect(SIZE& size, const SIZE& ratio);

// The index of the size that best fits an a × b picture (closeness of area and coverage of the
// size, averaged); 0 when none scores above 0, also for an empty array.
int FindBestAspectSize(const std::vector<SmartPtr<CZRGeneral::CZRVideoSize>>& sizes, UINT a, UINT b);

// Width and height of the text in the window's current font (the one it answers WM_GETFONT
// with, else the DC's default), measured on a DC of its client area; 0 x 0 when it has no DC.
SIZE GetTextExtentInWnd(HWND hwnd, LPCSTR text);

// A new icon of cx x cy made from the program's bitmap resource (image 0 of a masked 24-bit
// image list of that size), the mask colour transparent; null when the bitmap cannot be
// loaded. The caller destroys it.
HICON LoadBitmapIcon(UINT bitmapId, int cx, int cy, COLORREF mask);

// Remaining time of an operation from the share done so far, in whole seconds of the C run
// time's calendar time.
class CZRSimpleTimeEst {
 public:
  CZRSimpleTimeEst();
  virtual ~CZRSimpleTimeEst();

  // Percent 0, start now, elapsed 0.
  void Reset();
  // Percent 0 first resets; returns the seconds since the start.
  LONGLONG Update(int percent);
  // elapsed × 100 / percent − elapsed; 0 while nothing is done.
  LONGLONG GetRemaining() const;

  LONGLONG GetElapsed() const { return m_nElapsed; }
  int GetPercent() const { return m_nPercent; }

 private:
  LONGLONG m_nStart = 0;
  LONGLONG m_nElapsed = 0;
  int m_nPercent = 0;
};
