#include "views/panes_combo.h"

void CZRComboBox::FillFromEnumeration(CComboBox&, IZREnumeration<int>*) {}
bool CZRComboBox::SelectItemByData(CComboBox&, DWORD_PTR) { return true; }
INT_PTR CZRComboBox::GetSelectedItemData(CComboBox&) { return -1; }
void CZRComboBox::AdjustDroppedWidth(CComboBox&) {}
int CZRComboBox::DroppedWidthFor(CComboBox&) { return 0; }
