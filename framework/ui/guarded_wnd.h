// Exceptions that escape a control's message handling end in an error box, never in the end of
// the program.
#pragma once

// Call inside a catch block: shows the caught exception's text in an error box.
void ReportCaughtException();

// The body of a control's WindowProc override: Base's handling, guarded.
#define ZR_GUARDED_WINDOWPROC(Base, message, wParam, lParam) \
  try {                                                      \
    return Base::WindowProc(message, wParam, lParam);        \
  } catch (...) {                                            \
    ReportCaughtException();                                 \
    return 0;                                                \
  }
