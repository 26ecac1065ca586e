// OLE drag and drop (IDataObject, IDropTarget, RegisterDragDrop) and the embedding and control
// interfaces.
#pragma once

#include <windows.h>

#include "win32/dragdrop.h"
#include "win32/olecontrol.h"
