// GDI+: pictures, brushes, pens, paths, regions, fonts and text drawn with Qt (zr_ui).
#pragma once

#include "win32/gdiplus_types.h"
#include "win32/gdiplus_flat.h"
#include "win32/gdiplus_objects.h"
#include "win32/gdiplus_image.h"
#include "win32/gdiplus_graphics.h"
