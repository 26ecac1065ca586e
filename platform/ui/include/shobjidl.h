// Shell items and the common item dialog.
#pragma once

#include <windows.h>

#include "win32/shellitem.h"
#include "win32/dragimage.h"
