// Parts, states and properties of the theme classes.
#pragma once

#include "win32/theme_parts.h"
