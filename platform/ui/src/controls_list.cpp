// Sorting and searching the items of list boxes and combo boxes.
#include "controls_list.h"

namespace zr::ui::controls {

namespace {

// Finds where a new item belongs in a sorted list and looks items up by text or data, in both
// cases by a linear scan that leaves the vector unchanged. Lists without strings compare through
// the parent when sorting and by equal data when searching.
int compareListText(const std::u16string& a, const std::u16string& b) {
  return ToQString(a).compare(ToQString(b), Qt::CaseInsensitive);
}

}  // namespace

int SortedListPosition(const std::vector<ListItem>& items, const std::u16string& text, bool hasStrings, Control& owner,
                       UINT odt, ULONG_PTR data) {
  HWND parent = GetParent(owner.hwnd());
  for (size_t i = 0; i < items.size(); ++i) {
    int order;
    if (hasStrings) {
      order = compareListText(text, items[i].text);
    } else {
      COMPAREITEMSTRUCT cis{};
      cis.CtlType = odt;
      cis.CtlID = owner.Id();
      cis.hwndItem = owner.hwnd();
      cis.itemID1 = UINT(-1);
      cis.itemData1 = data;
      cis.itemID2 = UINT(i);
      cis.itemData2 = items[i].data;
      // With no parent to ask, the new item sorts after all others.
      order = parent ? int(SendMessageW(parent, WM_COMPAREITEM, cis.CtlID, reinterpret_cast<LPARAM>(&cis))) : 1;
    }
    // Equal items keep their insertion order: "B" into "a", "b", "c" goes to 2.
    if (order < 0) return int(i);
  }
  return int(items.size());
}

int FindListItem(const std::vector<ListItem>& items, int after, const std::u16string& text, bool exact,
                 bool hasStrings, ULONG_PTR data) {
  int n = int(items.size());
  if (n == 0) return -1;
  // The item at `after` is tried last; with 5 items and after 4, start is 5 and the modulo begins
  // at 0.
  int start = (after < -1 || after >= n) ? 0 : after + 1;
  QString wanted = ToQString(text);
  for (int k = 0; k < n; ++k) {
    const ListItem& item = items[size_t((start + k) % n)];
    bool match;
    if (!hasStrings) {
      match = item.data == data;
    } else {
      QString t = ToQString(item.text);
      match = exact ? t.compare(wanted, Qt::CaseInsensitive) == 0 : t.startsWith(wanted, Qt::CaseInsensitive);
    }
    if (match) return (start + k) % n;
  }
  return -1;
}

}  // namespace zr::ui::controls
