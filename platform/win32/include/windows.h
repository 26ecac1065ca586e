// The Win32-shaped API of this platform.
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/handles.h"
