// The common controls (the user-interface layer, zr_ui): the shared part (win32/controls.h) and
// each control family's header.
#pragma once

#include <windows.h>

#include "win32/controls.h"
#include "win32/trackbar.h"
#include "win32/progress.h"
#include "win32/tooltip.h"
#include "win32/updown.h"
#include "win32/datetime.h"
#include "win32/animate.h"
#include "win32/imagelist.h"
#include "win32/header.h"
#include "win32/listview.h"
#include "win32/treeview.h"
#include "win32/tab.h"
#include "win32/statusbar.h"
#include "win32/toolbar.h"
#include "win32/propsheet.h"
