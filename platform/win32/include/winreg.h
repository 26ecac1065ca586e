// The registry API (see win32/registry.h).
#pragma once

#include "win32/types.h"
#include "win32/errors.h"
#include "win32/registry.h"
