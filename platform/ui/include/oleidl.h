// OLE drag and drop: IDataObject, IDropTarget, RegisterDragDrop.
#pragma once

#include <windows.h>

#include "win32/dragdrop.h"
