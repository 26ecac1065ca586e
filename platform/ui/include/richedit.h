// The rich edit control (the user-interface layer, zr_ui).
#pragma once

#include <windows.h>

#include "win32/richedit.h"
