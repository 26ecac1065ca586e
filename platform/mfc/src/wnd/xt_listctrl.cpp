// The toolkit's list control: flat header with the sort arrow, sorting by a column's texts,
// column-width limits and item colours.
#include <XTListCtrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Adds sorting, width limits and item colours to a list and keeps the header's arrow in step.
// WindowProc attaches m_flatHeader to the header window as soon as it can; OnNotify then limits
// column widths and turns header clicks into SortByColumn. That has a CXTSortClass lend each item
// a pointer to a sort entry, sort by the entries and give the item data back in its destructor.
// SetSortState then records the column and shows the arrow.
IMPLEMENT_DYNAMIC(CXTFlatHeaderCtrl, CHeaderCtrl)
IMPLEMENT_DYNAMIC(CXTListCtrl, CListCtrl)

// ---- header ----

int CXTFlatHeaderCtrl::SetSortImage(int nCol, BOOL bAsc) {
  const int previous = m_nSortedCol;
  // The former column loses its arrow here, because ApplySortFormat touches only the current one.
  // A negative nCol thus leaves no arrow.
  if (previous >= 0 && previous != nCol) ModifyItemFormat(previous, HDF_SORTUP | HDF_SORTDOWN, 0);
  m_nSortedCol = nCol;
  m_bAscending = bAsc;
  ApplySortFormat();
  return previous;
}

void CXTFlatHeaderCtrl::ShowSortArrow(BOOL bShow) {
  m_bSortArrow = bShow;
  ApplySortFormat();
}

void CXTFlatHeaderCtrl::ApplySortFormat() {
  if (m_hWnd == nullptr || m_nSortedCol < 0) return;
  // The mask covers both arrow bits, so 0 removes the arrow and either direction replaces the
  // other.
  const int arrow = !m_bSortArrow ? 0 : m_bAscending ? HDF_SORTUP : HDF_SORTDOWN;
  ModifyItemFormat(m_nSortedCol, HDF_SORTUP | HDF_SORTDOWN, arrow);
}

// ---- list ----

BEGIN_MESSAGE_MAP(CXTListCtrl, CListCtrl)
  ON_NOTIFY_REFLECT_EX(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

CXTListCtrl::CXTListCtrl() { m_flatHeader.m_pList = this; }

BOOL CXTListCtrl::SubclassHeader() {
  if (m_flatHeader.m_hWnd != nullptr) return TRUE;
  if (m_hWnd == nullptr) return FALSE;
  // Found among the children, so that no message reaches a list that is still being made.
  HWND header = ::FindWindowExA(m_hWnd, nullptr, WC_HEADERA, nullptr);
  // A header that already belongs to another CWnd is left to it.
  if (header == nullptr || CWnd::FromHandlePermanent(header) != nullptr) return FALSE;
  if (!m_flatHeader.SubclassWindow(header)) return FALSE;
  // ApplySortFormat does nothing without a window, so a sort column set on the header object
  // earlier gets its arrow now.
  m_flatHeader.ApplySortFormat();
  return TRUE;
}

LRESULT CXTListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Tried at each message until it succeeds, since the header may be created after the list. The
  // destroy messages are left out so that a dying header is not attached again.
  if (m_flatHeader.m_hWnd == nullptr && message != WM_DESTROY && message != WM_NCDESTROY) SubclassHeader();
  return CListCtrl::WindowProc(message, wParam, lParam);
}

void CXTListCtrl::SetSortState(int nCol, bool bAscending) {
  m_nSortedCol = nCol;
  m_bAscending = bAscending;
  SubclassHeader();
  if (m_flatHeader.m_hWnd != nullptr) m_flatHeader.SetSortImage(nCol, bAscending ? TRUE : FALSE);
}

bool CXTListCtrl::SortByColumn(int nCol, bool bAscending) {
  // An owner-data list does not store its items, so there is nothing here to reorder.
  if (m_hWnd == nullptr || (GetStyle() & LVS_OWNERDATA) != 0) return false;
  {
    // The inner block makes the destructor restore the item data before SetSortState runs.
    CXTSortClass sort(this, nCol);
    sort.Sort(bAscending, xtSortString);
  }
  SetSortState(nCol, bAscending);
  return true;
}

void CXTListCtrl::SetColors(COLORREF clrText, COLORREF clrTextBk) {
  m_clrText = clrText;
  m_clrTextBk = clrTextBk;
  if (m_hWnd != nullptr) Invalidate();
}

BOOL CXTListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (nm != nullptr && m_flatHeader.m_hWnd != nullptr && nm->hwndFrom == m_flatHeader.m_hWnd) {
    // The A and W records differ only in their text pointers.
    auto* header = reinterpret_cast<NMHEADERA*>(nm);
    switch (nm->code) {
      case HDN_ITEMCHANGINGA:
      case HDN_ITEMCHANGINGW: {
        const HDITEMA* item = header->pitem;
        if (item == nullptr || (item->mask & HDI_WIDTH) == 0) break;
        // std::clamp needs its lower bound not above the upper, so the maximum is raised to the
        // minimum if needed. With limits 20 and 300, a width of 400 becomes 300; with 50 and 30,
        // every width becomes 50.
        const int limited = std::clamp(item->cxy, m_nMinColWidth, std::max(m_nMinColWidth, m_nMaxColWidth));
        if (limited == item->cxy) break;
        // Refuse the change and put the column at the limit instead.
        SetColumnWidth(header->iItem, limited);
        if (pResult != nullptr) *pResult = TRUE;
        return TRUE;
      }
      case HDN_ITEMCLICKA:
      case HDN_ITEMCLICKW: {
        const int column = header->iItem;
        if (column < 0) break;
        // A click on the sorted column reverses it, and another column starts ascending: clicks on
        // 2, 2, 0 give ascending, descending, ascending.
        SortByColumn(column, column == m_nSortedCol ? !m_bAscending : true);
        // The list still tells its parent of the column click.
        break;
      }
      default:
        break;
    }
  }
  return CListCtrl::OnNotify(wParam, lParam, pResult);
}

BOOL CXTListCtrl::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
  // With no colours set, FALSE lets the notification go on to the parent; the TRUE returns below
  // keep it here.
  if (m_clrText == CLR_DEFAULT && m_clrTextBk == CLR_DEFAULT) return FALSE;
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(pNMHDR);
  switch (cd->nmcd.dwDrawStage) {
    // The per-item stage, where the colours are applied, comes only if it is asked for here.
    case CDDS_PREPAINT:
      *pResult = CDRF_NOTIFYITEMDRAW;
      return TRUE;
    case CDDS_ITEMPREPAINT:
      if (m_clrText != CLR_DEFAULT) cd->clrText = m_clrText;
      if (m_clrTextBk != CLR_DEFAULT) cd->clrTextBk = m_clrTextBk;
      *pResult = CDRF_DODEFAULT;
      return TRUE;
    default:
      *pResult = CDRF_DODEFAULT;
      return TRUE;
  }
}

// ---- sorting ----

CXTSortClass::CXTSortClass(CListCtrl* pListCtrl, int nCol) : m_pList(pListCtrl) {
  if (m_pList == nullptr || m_pList->m_hWnd == nullptr) return;
  const int n = m_pList->GetItemCount();
  // Sized once before any address is taken: the items will hold pointers into this vector, and
  // growing it would move the entries.
  m_entries.resize(static_cast<size_t>(std::max(0, n)));
  for (int i = 0; i < n; ++i) {
    Entry& e = m_entries[static_cast<size_t>(i)];
    e.text = m_pList->GetItemText(i, nCol);
    e.data = m_pList->GetItemData(i);
    m_pList->SetItemData(i, reinterpret_cast<DWORD_PTR>(&e));
  }
}

CXTSortClass::~CXTSortClass() {
  if (m_pList == nullptr || m_pList->m_hWnd == nullptr) return;
  const int n = m_pList->GetItemCount();
  for (int i = 0; i < n; ++i) {
    // Each item carries its own entry's address through the sort, so its data follows it to the
    // new row. The address is checked against the vector before it is read.
    auto* e = reinterpret_cast<const Entry*>(m_pList->GetItemData(i));
    // Items added meanwhile keep what they were given.
    if (e >= m_entries.data() && e < m_entries.data() + m_entries.size()) m_pList->SetItemData(i, e->data);
  }
}

void CXTSortClass::Sort(bool bAsc, XT_DATA_TYPE eType) {
  if (m_pList == nullptr || m_pList->m_hWnd == nullptr || m_entries.empty()) return;
  // The local Order is enough, because SortItems finishes all comparisons before it returns.
  Order order{bAsc, eType};
  m_pList->SortItems(&CXTSortClass::Compare, reinterpret_cast<DWORD_PTR>(&order));
}

// The list passes the item data of two rows, which are entry pointers only while the CXTSortClass
// object lives.
int CALLBACK CXTSortClass::Compare(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort) {
  const auto* a = reinterpret_cast<const Entry*>(lParam1);
  const auto* b = reinterpret_cast<const Entry*>(lParam2);
  const auto* order = reinterpret_cast<const Order*>(lParamSort);
  int r = 0;
  if (order->type == xtSortInt) {
    // Only the leading number counts: "12 KB" is 12, and text without one is 0. Comparing instead
    // of subtracting avoids overflow.
    const long long x = std::atoll(a->text);
    const long long y = std::atoll(b->text);
    r = x < y ? -1 : x > y ? 1 : 0;
  } else {
    r = a->text.CompareNoCase(b->text);
  }
  // Descending order flips the sign, and equal texts stay 0 either way.
  return order->ascending ? r : -r;
}
