// Shell functions of the window layer: dropped files (DragQueryFile, DragAcceptFiles) and
// ShellExecute.
#pragma once

#include <windows.h>

#include "win32/dragdrop.h"
#include "win32/shellexec.h"
