// The YUV to 24-bit converters live with the internal filters.
#pragma once

#include "filters/yuv_to_rgb.h"
