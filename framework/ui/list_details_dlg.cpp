// The columns dialog of the details task list.
#include "ui/list_details_dlg.h"

#include <afxframe.h>

#include "core/exception.h"

namespace {

// The array order is also the tab order. The "&Details:" label has to stay right before the list,
// because its Alt+D key moves the focus to the next control that can take it.
const DLGITEMTEMPLATE kItems[] = {
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT, .x = 3, .y = 2, .cx = 157, .cy = 15, .id = static_cast<WORD>(-1),
     .windowClass = "Static", .title = "Select the details you want to display for the Tasks List."},
    {.style = WS_CHILD | WS_VISIBLE | SS_LEFT, .x = 4, .y = 24, .cx = 25, .cy = 8, .id = static_cast<WORD>(-1),
     .windowClass = "Static", .title = "&Details:"},
    {.style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
              LVS_NOCOLUMNHEADER | LVS_NOSORTHEADER | LVS_ALIGNLEFT,
     .x = 4, .y = 34, .cx = 157, .cy = 130, .id = IDC_ZR_DETAILS_LIST, .windowClass = "SysListView32", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 4, .y = 168, .cx = 50, .cy = 13,
     .id = IDC_ZR_DETAILS_SELECT_ALL, .windowClass = "Button", .title = "Select &All"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 57, .y = 168, .cx = 50, .cy = 13,
     .id = IDC_ZR_DETAILS_SELECT_NONE, .windowClass = "Button", .title = "Select &None"},
    {.style = WS_CHILD | WS_VISIBLE | SS_ETCHEDHORZ, .x = 0, .y = 186, .cx = 213, .cy = 1,
     .id = static_cast<WORD>(-1), .windowClass = "Static", .title = ""},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, .x = 16, .y = 194, .cx = 43, .cy = 14,
     .id = IDOK, .windowClass = "Button", .title = "&OK"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 62, .y = 194, .cx = 42, .cy = 14,
     .id = IDCANCEL, .windowClass = "Button", .title = "&Cancel"},
    {.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, .x = 107, .y = 194, .cx = 42, .cy = 14,
     .id = ID_HELP, .windowClass = "Button", .title = "&Help"},
};

// The item count is computed from kItems, so a new control needs only a new array entry.
// DS_SETFONT is what makes the point size and typeface count.
const DLGTEMPLATE kTemplate = {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                               .cdit = sizeof kItems / sizeof kItems[0],
                               .cx = 165,
                               .cy = 211,
                               .title = "Tasks List Columns Dialog",
                               .pointsize = 8,
                               .typeface = "MS Shell Dlg",
                               .items = kItems};

}  // namespace

BEGIN_MESSAGE_MAP(CQVCONVListViewDetailsDlg, CDialog)
  ON_BN_CLICKED(IDC_ZR_DETAILS_SELECT_ALL, OnSelectAll)
  ON_BN_CLICKED(IDC_ZR_DETAILS_SELECT_NONE, OnSelectNone)
  ON_NOTIFY(LVN_ITEMCHANGING, IDC_ZR_DETAILS_LIST, OnItemChanging)
END_MESSAGE_MAP()

LPCDLGTEMPLATE CQVCONVListViewDetailsDlg::GetTemplate() { return &kTemplate; }

CQVCONVListViewDetailsDlg::CQVCONVListViewDetailsDlg(const CStringArray& titles, CArray<int, int>& visible,
                                                     const CArray<int, int>& alwaysVisible, CWnd* parent)
    : m_titles(titles), m_visible(visible), m_always(alwaysVisible) {
  // The three arrays are parallel, one entry per column. Three titles with two flags throw here,
  // as do empty arrays, so the later loops can index all of them by row without checks.
  if (titles.GetSize() == 0 || titles.GetSize() != visible.GetSize() || titles.GetSize() != alwaysVisible.GetSize())
    throw CZRInvalidArgumentException();
  InitModalIndirect(&kTemplate, parent);
}

BOOL CQVCONVListViewDetailsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_ZR_DETAILS_LIST, this);
  // The check boxes have to be switched on before the rows are added, since SetCheck stores a
  // check as the item's state image.
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
  CRect client;
  m_list.GetClientRect(&client);
  m_list.InsertColumn(0, "", LVCFMT_LEFT, client.Width());
  for (INT_PTR j = 0; j < m_titles.GetSize(); ++j) {
    CString title = m_titles[j];
    if (m_always[j]) title += " (always visible)";
    const int item = m_list.InsertItem(static_cast<int>(j), title);
    // The check comes from m_visible even for an always visible column, and OnItemChanging then
    // holds it at that value.
    m_list.SetCheck(item, m_visible[j] != 0);
  }
  // Set last, because SetCheck itself raises LVN_ITEMCHANGING. While the flag is off the handler
  // lets every change through, so always visible rows can get their first check.
  m_bInitialised = TRUE;
  return TRUE;
}

void CQVCONVListViewDetailsDlg::OnItemChanging(NMHDR* nm, LRESULT* result) {
  auto* lv = reinterpret_cast<NMLISTVIEW*>(nm);
  *result = FALSE;
  if (!m_bInitialised || lv->iItem < 0 || lv->iItem >= m_always.GetSize()) return;
  // The check is kept in the state image bits. Going from unchecked (0x1000) to checked (0x2000)
  // differs by 0x3000 under the mask, while selecting a row changes only bits outside it and
  // passes.
  const bool checkChange = (lv->uChanged & LVIF_STATE) &&
                           ((lv->uOldState ^ lv->uNewState) & LVIS_STATEIMAGEMASK) != 0;
  if (checkChange && m_always[lv->iItem]) *result = TRUE;
}

void CQVCONVListViewDetailsDlg::SetAllChecks(BOOL check) {
  // Each SetCheck goes through OnItemChanging, so Select None leaves the always visible rows
  // checked.
  for (int i = m_list.GetItemCount() - 1; i >= 0; --i) m_list.SetCheck(i, check);
}

void CQVCONVListViewDetailsDlg::OnSelectAll() { SetAllChecks(TRUE); }

void CQVCONVListViewDetailsDlg::OnSelectNone() { SetAllChecks(FALSE); }

void CQVCONVListViewDetailsDlg::OnOK() {
  // Rows were inserted in array order and are not sorted, so row i is column i. The checks are
  // read before CDialog::OnOK ends the dialog, and as only this path writes them, Cancel leaves
  // m_visible unchanged.
  for (int i = m_list.GetItemCount() - 1; i >= 0; --i) m_visible[i] = m_list.GetCheck(i) ? 1 : 0;
  CDialog::OnOK();
}
