// The rich edit control ("RichEdit20W", "RICHEDIT50W"): an edit control with an event mask,
// a background colour, size requests (EN_REQUESTRESIZE) and detected links (EN_LINK). Text is
// plain; character and paragraph formats are not kept.
#pragma once

#include "win32/controls.h"
#include "win32/stdctrls.h"

// A program creates the control by one of these class names, sends it the EM_ messages, and
// receives EN_ notifications whose records are declared at the end. The event mask links the two
// halves, since it selects which notifications the control sends.
#define RICHEDIT_CLASSA "RichEdit20A"
#define RICHEDIT_CLASSW u"RichEdit20W"
#define RICHEDIT_CLASS RICHEDIT_CLASSA
#define MSFTEDIT_CLASS u"RICHEDIT50W"

#define EM_CANPASTE (WM_USER + 50)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXLINEFROMCHAR (WM_USER + 54)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_REQUESTRESIZE (WM_USER + 65)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETTARGETDEVICE (WM_USER + 72)
#define EM_GETTEXTRANGE (WM_USER + 75)
#define EM_SETTEXTMODE (WM_USER + 89)
#define EM_GETTEXTMODE (WM_USER + 90)
#define EM_AUTOURLDETECT (WM_USER + 91)
#define EM_GETAUTOURLDETECT (WM_USER + 92)

#define EN_MSGFILTER 0x0700
#define EN_REQUESTRESIZE 0x0701
#define EN_SELCHANGE 0x0702
#define EN_LINK 0x070b

// These bits are combined with OR for EM_SETEVENTMASK, which replaces the whole mask. To add one
// event, read the mask with EM_GETEVENTMASK first, or the others are turned off.
#define ENM_NONE 0x00000000
#define ENM_CHANGE 0x00000001
#define ENM_UPDATE 0x00000002
#define ENM_SCROLL 0x00000004
#define ENM_KEYEVENTS 0x00010000
#define ENM_MOUSEEVENTS 0x00020000
#define ENM_REQUESTRESIZE 0x00040000
#define ENM_SELCHANGE 0x00080000
#define ENM_LINK 0x04000000

#define TM_PLAINTEXT 1
#define TM_RICHTEXT 2
#define TM_SINGLELEVELUNDO 4
#define TM_MULTILEVELUNDO 8
#define TM_SINGLECODEPAGE 16
#define TM_MULTICODEPAGE 32

#define AURL_ENABLEURL 1

#define SEL_EMPTY 0x0000
#define SEL_TEXT 0x0001

// cpMin is the first character and cpMax the position after the last, so 2 and 5 cover characters
// 2, 3 and 4. Equal values are a caret without a selection.
typedef struct _charrange {
  LONG cpMin;
  LONG cpMax;
} CHARRANGE;

typedef struct _reqresize {
  NMHDR nmhdr;
  RECT rc;
} REQRESIZE;

typedef struct _enlink {
  NMHDR nmhdr;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  CHARRANGE chrg;
} ENLINK;

typedef struct _selchange {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp;
} SELCHANGE;

typedef struct _textrangew {
  // The record carries no buffer size, so lpstrText must have room for cpMax - cpMin characters
  // plus the terminating null.
  CHARRANGE chrg;
  LPWSTR lpstrText;
} TEXTRANGEW;
