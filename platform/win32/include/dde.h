// <dde.h> of the Win32 API: the DDE messages and their parameters.
#pragma once

#include "win32/dde.h"
