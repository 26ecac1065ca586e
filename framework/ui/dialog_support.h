// What the framework's dialogs share: the scale of dialog units and the fitting of a read-only
// rich edit to its text.
#pragma once

#include <afxwin.h>
#include <afxcmn.h>

// Pixels of 1000 x 1000 dialog units of the dialog (its font's base units).
CSize ZRGetDialogScale(const CWnd& dialog);
// Dialog units to pixels at that scale.
inline int ZRScaleX(int units, const CSize& scale) { return MulDiv(units, scale.cx, 1000); }
inline int ZRScaleY(int units, const CSize& scale) { return MulDiv(units, scale.cy, 1000); }

// A read-only, multi-line rich edit for a message: button-face background, the dialog's font,
// plain text, size requests on (the dialog stores them from EN_REQUESTRESIZE).
BOOL ZRCreateMessageText(CRichEditCtrl& edit, CWnd* dialog, LPCSTR text, UINT id = 0xFFFF);
// Finds the narrowest width at which the text needs no more lines than at half the screen
// width: a search between 0 and the full screen's client width, sizing the control and its
// formatting rectangle to width x 1 and asking for its size each time. The handler of the size
// requests keeps the last answer's height in requestedHeight; the first answer's height is the reference.
void ZRFitMessageText(CRichEditCtrl& edit, const int& requestedHeight);
