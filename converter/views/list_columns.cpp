// The details task list's columns.
#include "views/list_columns.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "app/settings.h"
#include "model/job.h"
#include "text/string_depository.h"

namespace qv_list_columns {

const CZRStringDepository& ColumnTitles() {
  static const CZRStringDepository titles{
      {0, "Source"},      {1, "Target"},     {2, "Contents"}, {3, "Status"},     {4, "Source Size"},
      {5, "Target Size"}, {6, "Bit-Rate"},   {7, "Time Left"}, {8, "Time Elapsed"}, {9, "Notes"},
      {13, "type_index"}, {14, "status_index"}};
  return titles;
}

const QVTaskColumnDefault kDefaults[] = {
    {0, TRUE, 197, TRUE},  {1, TRUE, 151, TRUE},  {2, FALSE, 69, FALSE}, {3, TRUE, 50, FALSE},
    {4, FALSE, 72, FALSE}, {5, FALSE, 72, FALSE}, {6, FALSE, 106, FALSE}, {7, TRUE, 65, FALSE},
    {8, FALSE, 79, FALSE}, {9, TRUE, 330, FALSE},
};

// The Status column shows a task's result in words: its first width fits the widest of them (and
// its title) in the list's font, so that none is cut off.
int StatusColumnWidth(CWnd& list, int width) {
  if (list.m_hWnd == nullptr) return width;
  CClientDC dc(&list);
  CFont* font = list.GetFont();
  CFont* old = font != nullptr ? dc.SelectObject(font) : nullptr;
  for (int result = 0; result <= 2; ++result)
    width = std::max(width, static_cast<int>(dc.GetTextExtent(GetJobResultText(result)).cx) + 16);
  for (const CString& text : {CString("Skipped"), GetTaskColumnTitle(3)})
    width = std::max(width, static_cast<int>(dc.GetTextExtent(text).cx) + 16);
  if (old != nullptr) dc.SelectObject(old);
  return width;
}

// The widths of the shown default columns made to fit the width: those whose default is under 100
// at 96 dpi (Status, Time Left) keep theirs, at least the default grown with the screen; of the
// wide ones (Source, Target, Notes) the last gives up its width first, down to 40 at 96 dpi, then
// the others share what is left in the proportions of their defaults (40 each at least).
void FitShownColumns(CZRStandardItemsListCtrl& list, int width) {
  const int dpi = static_cast<int>(::GetDpiForSystem());
  const int least = MulDiv(40, dpi, 96);
  struct Shown {
    int column, width;
    bool wide;
  };
  std::vector<Shown> shown;
  int total = 0;
  Shown* last = nullptr;
  for (int i = 0, column = 0; i < list.GetColumnCount() && i < static_cast<int>(std::size(kDefaults)); ++i) {
    const CZRPropertiesDetails* c = list.GetColumn(i);
    if (!c->m_bVisible) continue;
    const int given = MulDiv(kDefaults[i].width, dpi, 96);
    const bool wide = kDefaults[i].width >= 100;
    shown.push_back({column++, wide ? given : std::max(c->m_nWidth, given), wide});
    total += shown.back().width;
  }
  for (Shown& c : shown)
    if (c.wide) last = &c;
  if (total <= width || last == nullptr) return;
  // The last wide column first.
  const int cut = std::min(total - width, std::max(last->width - least, 0));
  last->width -= cut;
  total -= cut;
  if (total > width) {
    int share = 0;
    for (const Shown& c : shown)
      if (c.wide && &c != last) share += c.width;
    int left = std::max(share - (total - width), 0);
    for (Shown& c : shown) {
      if (!c.wide || &c == last || share <= 0) continue;
      const int w = std::max(least, MulDiv(left, c.width, share));
      share -= c.width;
      left = std::max(left - w, 0);
      c.width = w;
    }
  }
  for (const Shown& c : shown) list.SetColumnWidth(c.column, c.width);
  list.SaveColumnWidths();
}

}  // namespace qv_list_columns

using namespace qv_list_columns;

CString GetTaskColumnTitle(int propertyId) {
  CString text;
  ColumnTitles().Lookup(propertyId, text);
  return text;
}

const QVTaskColumnDefault* GetTaskColumnDefaults(int* count) {
  if (count != nullptr) *count = static_cast<int>(std::size(kDefaults));
  return kDefaults;
}

void SetUpTaskListColumns(CZRStandardItemsListCtrl& list, const CZRPropertiesDetailsArray& stored) {
  if (stored.GetSize() > 0) {
    list.SetColumns(stored);
  } else {
    for (const QVTaskColumnDefault& c : kDefaults)
      list.AddColumn(CQVCONVJob::GetJobPropertyName(c.propertyId), GetTaskColumnTitle(c.propertyId), c.alwaysVisible,
                     c.visible, c.propertyId == 3 ? StatusColumnWidth(list, c.width) : c.width);
  }
  list.SetEditableColumn(1);
  list.SetTypePropertyKey(GetTaskColumnTitle(CQVCONVJob::PropTypeIndex));
  list.SetStatusPropertyKey(GetTaskColumnTitle(CQVCONVJob::PropStatusIndex));
  // A failed task's reason in full, over its row.
  list.SetTipPropertyKey(CQVCONVJob::GetJobPropertyName(CQVCONVJob::PropErrorDesc));
}

void SaveTaskListColumns(CZRStandardItemsListCtrl& list, CZRPropertiesDetailsArray& stored) {
  try {
    // An empty list shows its icon view, whose columns have no width to keep.
    if (list.m_hWnd != nullptr && list.IsReportView()) list.SaveColumnWidths();
    CZRPropertiesDetailsArray current;
    list.GetColumns(current);
    CZRPropertiesDetailsArray copies;
    for (INT_PTR i = 0; i < current.GetSize(); ++i) {
      const CZRPropertiesDetails& c = *current[i];
      copies.Add(new CZRPropertiesDetails(c.m_strKey, c.m_strTitle, c.m_bAlwaysVisible, c.m_bVisible, c.m_nWidth));
    }
    stored.RemoveAll();
    stored.Append(copies);
  } catch (...) {
  }
}

void SetUpTaskListColumns(CZRStandardItemsListCtrl& list) {
  const CZRPropertiesDetailsArray& stored = GetAppSettings()->GetColumns();
  SetUpTaskListColumns(list, stored);
  // On a first start the default widths fit the list, less a vertical scroll bar: no column is cut
  // at its right edge.
  if (stored.GetSize() == 0 && list.m_hWnd != nullptr) {
    CRect client;
    list.GetClientRect(&client);
    FitShownColumns(list, client.Width() - ::GetSystemMetrics(SM_CXVSCROLL));
  }
}

void SaveTaskListColumns(CZRStandardItemsListCtrl& list) { SaveTaskListColumns(list, GetAppSettings()->GetColumns()); }
