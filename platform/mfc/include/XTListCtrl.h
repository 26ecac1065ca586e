// The toolkit's list control: a report list view whose header is the toolkit's flat header with
// a sort arrow, that sorts by a column when its header is clicked, keeps its columns between a
// minimum and a maximum width, and draws its items in colours of its own.
#pragma once

#include <afxcmn.h>
#include <XTGlobal.h>

#include <vector>

class CXTListCtrl;

// The header of a toolkit list: shows the sort arrow of the sorted column.
class CXTFlatHeaderCtrl : public CHeaderCtrl {
  DECLARE_DYNAMIC(CXTFlatHeaderCtrl)

 public:
  // Marks column nCol as the sorted one (-1: none) in that direction; answers the column that
  // was marked before.
  int SetSortImage(int nCol, BOOL bAsc);
  int GetSortedCol(BOOL* pbAsc = nullptr) const {
    if (pbAsc != nullptr) *pbAsc = m_bAscending;
    return m_nSortedCol;
  }
  BOOL GetAscending() const { return m_bAscending; }
  // Whether the sorted column shows its arrow (on by default).
  void ShowSortArrow(BOOL bShow);
  BOOL HasSortArrow() const { return m_bSortArrow; }
  // The list this header belongs to, or null.
  CXTListCtrl* GetListCtrl() const { return m_pList; }

 protected:
  friend class CXTListCtrl;
  void ApplySortFormat();

  int m_nSortedCol = -1;
  BOOL m_bAscending = TRUE;
  BOOL m_bSortArrow = TRUE;
  CXTListCtrl* m_pList = nullptr;
};

class CXTListCtrl : public CListCtrl {
  DECLARE_DYNAMIC(CXTListCtrl)

 public:
  CXTListCtrl();

  // Puts the flat header in place of the list's header (done by itself on the first message
  // the list gets once its header exists). FALSE when the list has no header.
  BOOL SubclassHeader();
  CXTFlatHeaderCtrl* GetFlatHeaderCtrl() { return m_flatHeader.m_hWnd != nullptr ? &m_flatHeader : nullptr; }

  // Sorts the items by column nCol's text, case-insensitively, then marks the column sorted.
  // Called when a column of the header is clicked: a new column sorts ascending, the sorted
  // one toggles. Answers whether the items were sorted.
  virtual bool SortByColumn(int nCol, bool bAscending);
  int GetSortedCol() const { return m_nSortedCol; }
  bool IsAscending() const { return m_bAscending; }
  // Stores the sorted column and direction and shows them on the header.
  void SetSortState(int nCol, bool bAscending);

  // Column widths stay within [minimum, maximum] when the user drags a divider.
  void SetMinimumColSize(int nSize) { m_nMinColWidth = nSize; }
  int GetMinimumColSize() const { return m_nMinColWidth; }
  void SetMaximumColSize(int nSize) { m_nMaxColWidth = nSize; }
  int GetMaximumColSize() const { return m_nMaxColWidth; }

  // Colours of the items' text and background; CLR_DEFAULT leaves the list's own.
  void SetColors(COLORREF clrText, COLORREF clrTextBk);
  COLORREF GetTextColorOfItems() const { return m_clrText; }
  COLORREF GetTextBkColorOfItems() const { return m_clrTextBk; }

  // Adds and removes extended list styles (LVS_EX_...).
  void AddExtendedStyle(DWORD dwAdd) { SetExtendedStyle(GetExtendedStyle() | dwAdd); }
  void RemoveExtendedStyle(DWORD dwRemove) { SetExtendedStyle(GetExtendedStyle() & ~dwRemove); }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 protected:
  afx_msg BOOL OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
  afx_msg void OnNcDestroy();

  // The kit part of the list: sort state and column-width limits.
  CXTFlatHeaderCtrl m_flatHeader;
  int m_nSortedCol = -1;
  bool m_bAscending = true;
  int m_nMinColWidth = 0;
  // LVM_SETCOLUMNWIDTH carries the width in 16 bits.
  int m_nMaxColWidth = 0x7FFF;
  COLORREF m_clrText = CLR_DEFAULT;
  COLORREF m_clrTextBk = CLR_DEFAULT;

  DECLARE_MESSAGE_MAP()
};

// How CXTSortClass compares the texts of a column.
enum XT_DATA_TYPE {
  xtSortString = 0,  // case-insensitive text
  xtSortInt = 1,     // whole numbers, texts that are none count as 0
};

// Sorts a list's items by one column's texts. While it exists, every item's data is replaced by
// its own record; the destructor gives each item its data back.
class CXTSortClass {
 public:
  CXTSortClass(CListCtrl* pListCtrl, int nCol);
  ~CXTSortClass();
  CXTSortClass(const CXTSortClass&) = delete;
  CXTSortClass& operator=(const CXTSortClass&) = delete;

  void Sort(bool bAsc, XT_DATA_TYPE eType = xtSortString);

 private:
  struct Entry {
    CString text;
    DWORD_PTR data;
  };
  struct Order {
    bool ascending;
    XT_DATA_TYPE type;
  };
  static int CALLBACK Compare(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

  CListCtrl* m_pList;
  std::vector<Entry> m_entries;
};
