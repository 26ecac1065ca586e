// The common dialogs: file open and save.
#pragma once

#include <windows.h>

#include "win32/filedialog.h"
