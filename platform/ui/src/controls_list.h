// The items of a list box, shared by "ListBox" and "ComboBox": text, data, selection, height.
#pragma once

#include <string>
#include <vector>

#include "controls.h"

namespace zr::ui::controls {

struct ListItem {
  std::u16string text;
  ULONG_PTR data = 0;
  bool selected = false;
  int height = 0;  // owner-drawn variable height (0: the list's)
};

// Where a new item goes in a sorted list: by text without regard to case, or (owner-drawn lists
// without strings) by the parent's answer to WM_COMPAREITEM (odt: ODT_LISTBOX or ODT_COMBOBOX).
int SortedListPosition(const std::vector<ListItem>& items, const std::u16string& text, bool hasStrings, Control& owner,
                       UINT odt, ULONG_PTR data);
// The first item after `after` (wrapping around; -1: from the start) whose text starts with
// (exact: equals) text without regard to case, or whose data equals data when the list has no
// strings; -1 when none.
int FindListItem(const std::vector<ListItem>& items, int after, const std::u16string& text, bool exact,
                 bool hasStrings, ULONG_PTR data);

}  // namespace zr::ui::controls
