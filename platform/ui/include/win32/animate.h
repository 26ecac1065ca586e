// The animation control ("SysAnimate32"): plays the frames of a silent AVI clip (uncompressed or
// RLE8) from a file, telling its parent ACN_START and ACN_STOP through WM_COMMAND.
#pragma once

#include "win32/controls.h"

#define ANIMATE_CLASSA "SysAnimate32"
#define ANIMATE_CLASSW u"SysAnimate32"
#define ANIMATE_CLASS ANIMATE_CLASSA

#define ACS_CENTER 0x0001
#define ACS_TRANSPARENT 0x0002
#define ACS_AUTOPLAY 0x0004
#define ACS_TIMER 0x0008

#define ACM_OPENA (WM_USER + 100)
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_OPENW (WM_USER + 103)
#define ACM_ISPLAYING (WM_USER + 104)
#define ACM_OPEN ACM_OPENA

#define ACN_START 1
#define ACN_STOP 2
