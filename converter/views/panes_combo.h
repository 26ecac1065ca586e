// The combo box class of the panes, with the operations the profile pane's size choice uses.
#pragma once

#include <afxwin.h>

#include "core/enumeration.h"

class CZRComboBox : public CComboBox {
 public:
  // Empties the combo, closes its drop-down, adds every label with its index as item data
  // (labels the control refuses are skipped) and enables the combo exactly when it has items.
  static void FillFromEnumeration(CComboBox& combo, IZREnumeration<int>* list);
  // Selects the first item whose data equals data (when not selected already); true when found
  // or when the combo is empty.
  static bool SelectItemByData(CComboBox& combo, DWORD_PTR data);
  // The selected item's data, -1 when nothing is selected.
  static INT_PTR GetSelectedItemData(CComboBox& combo);
  // Drop-down width := max(m, widest text) + m + 4 edges (m: SM_CXHTHUMB); nothing when equal.
  static void AdjustDroppedWidth(CComboBox& combo);
  // The width AdjustDroppedWidth asks for.
  static int DroppedWidthFor(CComboBox& combo);
};
