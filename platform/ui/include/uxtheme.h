// Visual styles.
#pragma once

#include "win32/themes.h"
#include "win32/theme_parts.h"
