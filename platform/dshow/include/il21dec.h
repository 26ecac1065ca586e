// The line-21 (closed caption) decoder's interface; declared with the capture interfaces.
#pragma once

#include "strmif.h"
