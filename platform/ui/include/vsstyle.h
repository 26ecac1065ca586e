// Parts and states of the theme classes.
#pragma once

#include "win32/theme_parts.h"
