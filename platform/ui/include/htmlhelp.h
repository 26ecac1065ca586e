// The help viewer.
#pragma once

#include <windows.h>

#include "win32/htmlhelp.h"
