// The frame's panes and bars: include this for toolbars, the menu bar, the status bar and the
// caption bar.
#pragma once

#include <afxbasepane.h>
#include <afxtoolbar.h>
