// The combo box operations of the profile pane's size choice.
#include "views/panes_combo.h"

#include <XTGlobal.h>

#include <algorithm>

void CZRComboBox::FillFromEnumeration(CComboBox& combo, IZREnumeration<int>* list) {
  combo.ResetContent();
  combo.ShowDropDown(FALSE);
  const int count = list != nullptr ? list->GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    const int item = combo.AddString(list->GetLabel(i));
    if (item < 0) continue;
    // The item data is the index in the enumeration, not the row. If label 1 of 0, 1 and 2 is
    // refused in an unsorted combo, row 1 carries 2.
    combo.SetItemData(item, static_cast<DWORD_PTR>(i));
  }
  combo.EnableWindow(combo.GetCount() > 0);
}

bool CZRComboBox::SelectItemByData(CComboBox& combo, DWORD_PTR data) {
  const int count = combo.GetCount();
  if (count <= 0) return true;
  for (int i = 0; i < count; ++i)
    if (combo.GetItemData(i) == data) {
      if (combo.GetCurSel() != i) combo.SetCurSel(i);
      return true;
    }
  return false;
}

INT_PTR CZRComboBox::GetSelectedItemData(CComboBox& combo) {
  CWaitCursor wait;
  const int selected = combo.GetCurSel();
  if (selected < 0) return -1;
  return static_cast<INT_PTR>(combo.GetItemData(selected));
}

int CZRComboBox::DroppedWidthFor(CComboBox& combo) {
  const int margin = ::GetSystemMetrics(SM_CXHTHUMB);
  int widest = 0;
  CClientDC dc(&combo);
  // Texts are measured in the font selected here; without it the DC would measure with its own
  // default font and give other widths.
  CFont* old = dc.SelectObject(&XTAuxData().font);
  const int count = combo.GetCount();
  for (int i = 0; i < count; ++i) {
    CString text;
    combo.GetLBText(i, text);
    widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
  }
  dc.SelectObject(old);
  // With a 17 pixel thumb and 2 pixel edges, a widest text of 100 gives 100 + 17 + 8 = 125, and an
  // empty combo gives 17 + 17 + 8 = 42.
  return std::max(margin, widest) + margin + 4 * ::GetSystemMetrics(SM_CXEDGE);
}

void CZRComboBox::AdjustDroppedWidth(CComboBox& combo) {
  const int width = DroppedWidthFor(combo);
  if (static_cast<int>(combo.SendMessage(CB_GETDROPPEDWIDTH)) != width) combo.SendMessage(CB_SETDROPPEDWIDTH, width);
}
