// The details task list: a virtual report list of the items of a collection, one column per
// chosen item property, with progress cells, in-place renaming, a header menu of the columns,
// the columns dialog and reordering by dragging.
#pragma once

#include <afxtempl.h>

#include "core/items_collection.h"
#include "core/view.h"
#include "core/serializable.h"
#include "ui/list_ctrl.h"

class CZRProgress;

// One column: its title, the item property it shows, whether it can be hidden, whether it is
// shown and its width (-1: none given). Stored as two archive strings and three 32-bit integers.
class CZRPropertiesDetails : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  CZRPropertiesDetails() = default;
  CZRPropertiesDetails(LPCSTR key, LPCSTR title, BOOL alwaysVisible, BOOL visible, int width);

  void Serialize(CArchive& ar) override;

  CString m_strTitle;
  CString m_strKey;
  INT32 m_bAlwaysVisible = 0;
  INT32 m_bVisible = 0;
  INT32 m_nWidth = -1;
};

typedef CArray<SmartPtr<CZRPropertiesDetails>, const SmartPtr<CZRPropertiesDetails>&> CZRPropertiesDetailsArray;

// The cell drawer of the details list: progress cells as the program's progress bars.
class CZRStandardItemsListDrawImpl : public CZRListCtrlExImpl {
 public:
  CZRStandardItemsListDrawImpl();
  ~CZRStandardItemsListDrawImpl() override;
  void DrawProgress(CDC* dc, const CRect& cell, int percent) override;
  void DrawDropDownButton(CDC*, const CRect&, BOOL) override {}

 protected:
  CZRProgress* m_pProgress;
};

// Display formats of an item's properties in the details list.
enum ZRPropertyFormat { ZRFormatNone = 0, ZRFormatText = 1, ZRFormatText2 = 3, ZRFormatProgress = 4 };

// Commands of the header menu and the columns dialog.
constexpr UINT ID_ZR_COLUMNS_DIALOG = 53100;
constexpr UINT ID_ZR_COLUMN_FIRST = 52100;
constexpr UINT ID_ZR_COLUMN_LAST = 52200;
// Posted to itself on selection changes of the list control.
constexpr UINT WM_ZR_PUSH_SELECTION = WM_USER + 1;

class CZRStandardItemsListCtrl : public CZRListCtrlEx,
                                 public CZRSmartModelView<IZREnumeratedItemsCollection>,
                                 public IZRListClient {
  DECLARE_DYNAMIC(CZRStandardItemsListCtrl)

 public:
  CZRStandardItemsListCtrl();
  ~CZRStandardItemsListCtrl() override;

  // -1 for an empty key.
  int AddColumn(LPCSTR key, LPCSTR title, BOOL alwaysVisible, BOOL visible, int width);
  void SetColumns(const CZRPropertiesDetailsArray& columns);
  void GetColumns(CZRPropertiesDetailsArray& columns) const;
  int GetColumnCount() const { return static_cast<int>(m_columns.GetSize()); }
  CZRPropertiesDetails* GetColumn(int index) const { return m_columns[index]; }
  // Description indexes of the list's columns, in list order.
  const CArray<int, int>& GetVisibleMap() const { return m_visible; }
  void ShowColumn(int index, BOOL show);
  void SaveColumnWidths();

  void SetEditableColumn(int index);
  int GetEditableColumn() const { return m_nEditable; }
  void RequestRename();
  void SetTypePropertyKey(LPCSTR key) { m_strTypeKey = key; }
  void SetStatusPropertyKey(LPCSTR key) { m_strStatusKey = key; }
  // The text property an item's tooltip shows (nothing while it is empty).
  void SetTipPropertyKey(LPCSTR key) { m_strTipKey = key; }
  // The tooltip of the item under the cursor: an id for the row and the tip property's text;
  // FALSE when the cursor is over no item or its text is empty.
  BOOL GetTipAtCursor(UINT& id, CString& text);
  void EnableItemCommands(BOOL enable) { m_bItemCommands = enable; }
  BOOL AreItemCommandsEnabled() const { return m_bItemCommands; }
  BOOL IsDragging() const;

  void UpdateViewMode();
  // An empty set stands for every row.
  void RefreshItems(const CArray<int, int>& rows);
  void SyncSelectionFromModel(const CArray<int, int>& rows);
  void PushSelectionToModel();
  void SetCellText(int row, int column, LPCSTR text);

  // The text of a cell, by its property's value type; empty for a cell that is not text.
  CString GetCellText(int row, int column);

  // ---- IZRListClient ----
  int GetCellKind(int row, int column) override;
  void GetCellColors(int row, int column, COLORREF& text, COLORREF& background) override;
  int GetCellProgress(int row, int column) override;
  void OnCellAction(int, int) override {}
  void OnCellEdited(int row, int column, LPCSTR text) override;

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  int ListPosition(int index) const;
  // The format code of the property a list column shows for a row; 0 when there is none.
  int CellFormat(int row, int column, SmartPtr<IZREnumeratedItem>* item = nullptr);
  SmartPtr<IZREnumeratedItem> ItemAt(int row);
  int IntProperty(int row, const CString& key);
  void AllRows() { RefreshItems(CArray<int, int>()); }
  void OnRename();
  void OnColumnsDialog();
  void EndDrag(BOOL move);

  void OnModelChanged() override;
  void OnCollectionChanged(ISubject*, IMessage*);
  void OnItemChanged(ISubject*, IMessage*);
  void OnSelectionChanged(ISubject*, IMessage*);
  DECLARE_ZRNOTIFY_MAP()

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  afx_msg int OnCreate(LPCREATESTRUCT cs);
  afx_msg void OnDestroy();
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg BOOL OnGetDispInfo(NMHDR* nm, LRESULT* result);
  afx_msg BOOL OnItemChangedNotice(NMHDR* nm, LRESULT* result);
  afx_msg BOOL OnOdStateChanged(NMHDR* nm, LRESULT* result);
  afx_msg BOOL OnBeginDrag(NMHDR* nm, LRESULT* result);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnInitMenuPopup(CMenu* menu, UINT index, BOOL sysMenu);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnCaptureChanged(CWnd* wnd);
  afx_msg LRESULT OnPushSelection(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

  CZRPropertiesDetailsArray m_columns;
  CArray<int, int> m_visible;
  int m_nEditable = -1;
  CString m_strTypeKey;
  CString m_strStatusKey;
  CString m_strTipKey;
  BOOL m_bItemCommands = TRUE;
  BOOL m_bDragging = FALSE;
  BOOL m_bSynchronising = FALSE;
  HCURSOR m_hDragCursor;
};
