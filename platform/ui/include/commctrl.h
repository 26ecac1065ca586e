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
