// What the two task lists share: their colours, texts, commands and the drag cursor.
#pragma once

#include <afxwin.h>

// Background of the task lists (and of the progress bars they draw).
constexpr COLORREF ZR_TASKLIST_BACKGROUND = RGB(238, 241, 242);
constexpr const char* ZR_TASKLIST_EMPTY_TEXT = "<no conversion tasks available>";

// The drag cursor resource of the task lists.
constexpr UINT IDC_ZR_DRAG_ITEMS = 1044;

// Item commands each task list posts to itself, and the frame redraw.
constexpr UINT ID_ZR_ITEMS_53101 = 53101;
constexpr UINT ID_ZR_ITEMS_53102 = 53102;
constexpr UINT ID_ZR_ITEMS_SELECT_ALL = 53103;
constexpr UINT ID_ZR_REDRAW_FRAME = 2345;

class IZREnumeratedItemsCollection;

// The commands both task lists answer alike: select all (the focus to the list, then the model's
// SelectAll when it can) and the frame redraw. TRUE when the id was one of them; model may be null.
BOOL ZRTaskListCommonCommand(CWnd* list, IZREnumeratedItemsCollection* model, UINT id);

// The drag cursor of the task lists (an arrow carrying a stack of rows), drawn once per process
// for the current scale.
HCURSOR ZRGetDragItemsCursor();
