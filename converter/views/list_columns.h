// The columns of the details task list: which task properties they show, their titles, default
// widths and visibility, the editable column, and the layout kept in the settings.
#pragma once

#include <afxwin.h>

#include "ui/items_list_ctrl.h"

// The column titles by task property id: 0 "Source" ... 9 "Notes", 13 "type_index" and 14
// "status_index" (the row's type and status property keys).
CString GetTaskColumnTitle(int propertyId);

// One default column.
struct QVTaskColumnDefault {
  int propertyId;
  BOOL visible;
  int width;
  BOOL alwaysVisible;
};
// The ten default columns in display order (property ids 0 to 9).
const QVTaskColumnDefault* GetTaskColumnDefaults(int* count);

// Builds the list's columns: from the stored layout when it holds a column, else the defaults;
// then the editable column (1) and the type and status property keys.
void SetUpTaskListColumns(CZRStandardItemsListCtrl& list, const CZRPropertiesDetailsArray& stored);
// Replaces the stored layout with copies of the list's current columns (widths as shown); an
// error while copying leaves the stored layout as it was.
void SaveTaskListColumns(CZRStandardItemsListCtrl& list, CZRPropertiesDetailsArray& stored);

// The same with the application settings' column array.
void SetUpTaskListColumns(CZRStandardItemsListCtrl& list);
void SaveTaskListColumns(CZRStandardItemsListCtrl& list);
