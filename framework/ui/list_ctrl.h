// The program's list controls: the common list (empty-list text, view switching, item states,
// sorting, fitting columns, notices to the parent) and the extended list whose owner decides
// cell colours, progress cells and in-place editing.
#pragma once

#include <afxcmn.h>
#include <afxwin.h>
#include <XTListCtrl.h>

#include "core/refcount.h"

// Notices of CZRListCtrl to its parent (WM_NOTIFY with the control's id).
constexpr UINT ZRLN_SORTED = 1047;        // after the list sorted its items
constexpr UINT ZRLN_SORTREQUEST = 1048;   // a virtual list asks its parent to sort (NMZRLISTSORT)
constexpr UINT ZRLN_DOUBLECLICK = 1049;   // left double click, before its default handling

struct NMZRLISTSORT {
  NMHDR hdr;
  INT32 column;
  INT32 ascending;  // 0 or 1
};

class CZRListCtrl : public CXTListCtrl {
  DECLARE_DYNAMIC(CZRListCtrl)

 public:
  CZRListCtrl(LPCSTR text = nullptr, COLORREF background = GetSysColor(COLOR_WINDOW),
              COLORREF textColor = GetSysColor(COLOR_WINDOWTEXT));
  CZRListCtrl(UINT textId, COLORREF background, COLORREF textColor);

  // Redraws at once when the window exists and the list is empty.
  void SetEmptyListText(LPCSTR text, COLORREF background, COLORREF textColor);
  void SetEmptyListText(UINT textId, COLORREF background, COLORREF textColor);
  const CString& GetEmptyListText() const { return m_strEmpty; }

  void SetIconView();
  void SetReportView();
  BOOL IsIconView() const;
  BOOL IsReportView() const;
  BOOL IsSortAscending() const { return m_bAscending ? TRUE : FALSE; }

  int GetFirstSelectedItem() const;
  BOOL IsItemSelected(int item) const;
  void SelectItem(int item);
  void DeselectItem(int item);
  void GetSelectedItems(CArray<int, int>& items) const;
  // Scans from the last item; -1 when none.
  int GetFocusedItem() const;
  // -1 removes the focus from every item.
  void SetFocusedItem(int item);
  // -1 clears the mark everywhere.
  void SetDropHilite(int item);
  // With clamp the cursor is first moved one pixel inside the client area.
  int ItemFromCursor(BOOL clamp) const;

  // A virtual list asks its parent (ZRLN_SORTREQUEST) instead; answers true.
  bool SortByColumn(int nCol, bool bAscending) override;
  // -1 fits every column.
  void AutoFitColumn(int column);

 protected:
  // Changes only the items whose state bits under mask differ; item -1: all of them.
  void SetStateOnly(int item, UINT state, UINT mask);
  void SendNotice(NMHDR& hdr, UINT code);
  void PaintEmptyList(CDC& dc);

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  CString m_strEmpty;
  COLORREF m_clrEmptyText;
  COLORREF m_clrEmptyBack;
};

// ---- extended list ----

// What the owner of an extended list decides about its cells (row = item, column = list column).
struct IZRListClient {
  enum { CellPlain = 0, CellColored = 1, CellProgress = 2 };
  virtual int GetCellKind(int row, int column) = 0;
  // -1 leaves a colour as it is.
  virtual void GetCellColors(int row, int column, COLORREF& text, COLORREF& background) = 0;
  // 0..100.
  virtual int GetCellProgress(int row, int column) = 0;
  virtual void OnCellAction(int row, int column) = 0;
  virtual void OnCellEdited(int row, int column, LPCSTR text) = 0;
  virtual ~IZRListClient() = default;
};

struct IZRListCtrlEditBoxClient {
  virtual void OnEditEnd(LPCSTR text) = 0;
  virtual ~IZRListCtrlEditBoxClient() = default;
};

// The in-place editor: Enter accepts, Escape drops, losing the focus accepts; the window closes
// itself by a posted WM_CLOSE after the text reached the client.
class CZRListCtrlEditBox : public CEdit {
 public:
  void SetClient(IZRListCtrlEditBoxClient* client) { m_pClient = client; }
  void EndEdit();
  BOOL IsAccepted() const { return m_bAccepted; }

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnKillFocus(CWnd* newWnd);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg LRESULT OnGetDlgCode(WPARAM, LPARAM);
  afx_msg void OnClose();
  void PostNcDestroy() override;
  DECLARE_MESSAGE_MAP()

  IZRListCtrlEditBoxClient* m_pClient = nullptr;
  BOOL m_bAccepted = TRUE;
};

// The cell drawer of an extended list.
class CZRListCtrlExImpl : public CRefCountImpl<IRefCount> {
 public:
  virtual void DrawProgress(CDC* dc, const CRect& cell, int percent) = 0;
  virtual void DrawDropDownButton(CDC* dc, const CRect& cell, BOOL pressed) = 0;
  virtual CRect GetProgressRect(const CRect& cell);
  virtual CRect GetDropDownRect(const CRect& cell);
};

class CZRThemedListCtrlExImpl : public CZRListCtrlExImpl {
 public:
  void DrawProgress(CDC* dc, const CRect& cell, int percent) override;
  void DrawDropDownButton(CDC* dc, const CRect& cell, BOOL pressed) override;
};

class CZRNoneThemedListCtrlExImpl : public CZRListCtrlExImpl {
 public:
  CZRNoneThemedListCtrlExImpl();
  void DrawProgress(CDC* dc, const CRect& cell, int percent) override;
  void DrawDropDownButton(CDC* dc, const CRect& cell, BOOL pressed) override;

 protected:
  COLORREF m_clrFrame;
  COLORREF m_clrBar;
};

class CZRListCtrlEx : public CZRListCtrl, public IZRListCtrlEditBoxClient {
  DECLARE_DYNAMIC(CZRListCtrlEx)

 public:
  explicit CZRListCtrlEx(LPCSTR emptyText = nullptr);
  ~CZRListCtrlEx() override;

  void SetListClient(IZRListClient* client) { m_pClient = client; }
  IZRListClient* GetListClient() const { return m_pClient; }
  // Takes a reference; the previous drawer is released.
  void SetDrawImpl(CZRListCtrlExImpl* impl);
  CZRListCtrlExImpl* GetDrawImpl() const { return m_pImpl; }

  void BeginEdit(LPCSTR text, int row, int column);
  void OnEditEnd(LPCSTR text) override;
  CZRListCtrlEditBox& GetEditBox() { return m_editBox; }
  int GetEditedRow() const { return m_nEditRow; }
  int GetEditedColumn() const { return m_nEditColumn; }

  // The themed drawer while visual styles are on, else the classic one.
  static CZRListCtrlExImpl* CreateDefaultDrawImpl();

 protected:
  // Ends an open edit (accepting unless Escape was pressed).
  void EndOpenEdit();

  afx_msg BOOL OnCustomDrawEx(NMHDR* nm, LRESULT* result);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint pt);
  DECLARE_MESSAGE_MAP()

  IZRListClient* m_pClient = nullptr;
  CZRListCtrlEditBox m_editBox;
  int m_nEditRow = -1;
  int m_nEditColumn = -1;
  CZRListCtrlExImpl* m_pImpl = nullptr;
};
