// The frame's panes and bars: include this for toolbars, the menu bar, the status bar and the
// caption bar.
#pragma once

#include <afxbasepane.h>
#include <afxtoolbar.h>
#include <afxstatusbar.h>
#include <afxbutton.h>
#include <afxcontextmenumanager.h>
#include <afxdockingmanager.h>
#include <afxframewndex.h>
#include <afxpopupmenu.h>
#include <afxshellmanager.h>
#include <afxtooltipctrl.h>
#include <afxtooltipmanager.h>
#include <afxvisualmanager.h>
#include <afxwinappex.h>
#include <afxmenubar.h>
#include <afxcaptionbar.h>
