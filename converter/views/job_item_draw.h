// The drawing of one conversion task in the thumbnails task list: thumbnail or kind icon, source
// name, editable title, progress or error text, status icon, duration and the remove button; the
// mouse over the row, tooltips, the title editor and the parts of the row to repaint.
#pragma once

#include <afxwin.h>
#include <afxtempl.h>

#include <map>

#include "model/job.h"
#include "ui/list_ctrl.h"
#include "views/item_buttons.h"

class CZRRGBBitmap;
class CZRProgress;

// Commands the row posts to the main window, and those that share its tooltip table.
constexpr UINT ID_QV_ITEM_PLAY_SOURCE = 16001;
constexpr UINT ID_QV_ITEM_REMOVE = 16002;
constexpr UINT ID_QV_ITEM_ITUNES = 16003;
constexpr UINT ID_QV_ITEM_EDIT_PLAYLIST = 16004;
constexpr UINT ID_QV_ITEM_RENAME = 16005;
constexpr UINT ID_QV_ITEM_PLAY_TARGET = 16006;
// The title editor's control id.
constexpr UINT IDC_QV_ITEM_TITLE_EDIT = 21354;

// Bitmaps of the row (16 x 16 buttons, 48 x 48 kind icons, 20 x 20 status icons; grey
// RGB(192, 192, 192) is transparent).
constexpr UINT IDB_QV_ITEM_REMOVE_HOT = 1034;
constexpr UINT IDB_QV_ITEM_REMOVE = 1036;
constexpr UINT IDB_QV_ITEM_VIDEO = 1040;
constexpr UINT IDB_QV_ITEM_AUDIO = 1041;
constexpr UINT IDB_QV_ITEM_DVD = 105;
constexpr UINT IDB_QV_STATUS_QUEUED = 2345;
constexpr UINT IDB_QV_STATUS_SUCCEEDED = 2347;
constexpr UINT IDB_QV_STATUS_FAILED = 2348;
constexpr COLORREF kQVItemMaskColor = RGB(192, 192, 192);

// The tooltip text of a per-item command; empty for another id.
CString GetItemCommandTip(UINT command);

class CZRConvJobItemDrawer : public CZRConvJobItemDrawImpl, public IZRListCtrlEditBoxClient {
 public:
  // The job owns the drawer; it is not counted here.
  explicit CZRConvJobItemDrawer(CQVCONVJob* job);
  ~CZRConvJobItemDrawer() override;

  // Buttons react while the job is idle or completed.
  void UpdateButtonStates();

  // ---- the job's hooks ----
  void Refresh() override { UpdateButtonStates(); }
  // Marks the parts of the row whose properties changed and closes an open title editor.
  void OnJobChanged(CQVCONVJob* job) override;

  // ---- the thumbnails list ----
  void Draw(HDC hdc, const RECT& itemRect) override;
  void OnLButtonDown(const RECT& itemRect, POINT point, UINT flags) override;
  void OnLButtonUp(const RECT& itemRect, POINT point, UINT flags) override;
  void OnLButtonDblClk(const RECT& itemRect, POINT point, UINT flags) override;
  void OnMouseMove(const RECT& itemRect, POINT point, UINT flags) override;
  void OnMouseLeave(const RECT& itemRect, UINT flags) override;
  BOOL OnSetCursor(const RECT& itemRect, POINT point) override;
  void BeginEditTitle(const RECT& itemRect, CWnd* parent) override;
  void OnHScroll(UINT, UINT, HWND) override { EndTitleEdit(); }
  void OnVScroll(UINT, UINT, HWND) override { EndTitleEdit(); }
  void OnMouseWheel(UINT, short, int, int) override { EndTitleEdit(); }
  BOOL RequestThumbnail() override;
  void GetDirtyRect(RECT& rect, BOOL& dirty) override;
  BOOL GetToolTip(POINT point, const RECT& itemRect, UINT& id, CString& text) override;

  // ---- the title editor ----
  // Renames the target (keeping its extension) and sets the title tag; a failure is shown in an
  // error box and the editing ends as usual.
  void OnEditEnd(LPCSTR text) override;

  // ---- state, for the list's owner and tests ----
  int GetItemId() const { return m_nItemId; }
  CRect GetThumbnailBox() const { return m_rcThumbnail; }
  // The rectangle of a job property in row coordinates (empty when it has none).
  CRect GetPropertyRect(int property) const;
  const CArray<SmartPtr<CZRCustomButtonLogic>, const SmartPtr<CZRCustomButtonLogic>&>& GetButtons() const {
    return m_buttons;
  }
  CZRRGBBitmap* GetThumbnail() const { return m_thumbnail; }
  CZRListCtrlEditBox& GetEditBox() { return m_editBox; }
  BOOL IsMouseOver() const { return m_bMouseOver; }
  BOOL IsTitleHovered() const { return m_bTitleHovered; }
  BOOL IsTitleTruncated() const { return m_bTitleTruncated; }
  BOOL IsNameTruncated() const { return m_bNameTruncated; }
  BOOL IsNotesTruncated() const { return m_bNotesTruncated; }
  BOOL IsThumbnailRequested() const { return m_bThumbnailRequested; }
  int GetTitleWidth() const { return m_nTitleWidth; }
  // The clickable part of the title line; forCursor keeps the text's width also when truncated.
  CRect GetTitleArea(BOOL forCursor = FALSE) const;
  // The title as painted: the title tag for PSP targets, else the target's name.
  CString GetTitleText();

 protected:
  CQVCONVJob* Job() const;
  void PrepareLayout();
  void UpdatePropertyRects(int width, int height);
  void MarkDirty(const CRect& rect);
  void MarkButtonsDirty(const RECT& itemRect);
  void PostCommand(UINT command);
  void EndTitleEdit();
  void DrawBackground(HDC hdc, const CRect& item);
  void DrawTexts(HDC hdc, const CRect& item);
  void DrawThumbnail(HDC hdc, const CRect& item);
  void DrawButtons(HDC hdc, const CRect& item);
  void DrawStatus(HDC hdc, const CRect& item);
  void DrawProgress(HDC hdc, const CRect& item);
  void DrawError(HDC hdc, const CRect& item);
  CString DurationText();

  CQVCONVJob* m_pJob;
  int m_nItemId;
  CRect m_rcThumbnail{5, 2, 63, 48};
  CRect m_rcDuration{69, 32, 3, 48};
  CRect m_rcStatusIcon{53, 11, 33, 41};
  CArray<SmartPtr<CZRCustomButtonLogic>, const SmartPtr<CZRCustomButtonLogic>&> m_buttons;
  std::map<int, CRect> m_propertyRects;
  SmartPtr<CZRRGBBitmap> m_thumbnail;
  CRect m_rcDirty;
  BOOL m_bDirty = FALSE;
  BOOL m_bThumbnailRequested = FALSE;
  BOOL m_bLayoutPrepared = FALSE;
  CString m_strName;
  CString m_strTitle;
  int m_nTitleWidth = 0;
  BOOL m_bTitleHovered = FALSE;
  BOOL m_bNotesTruncated = FALSE;
  BOOL m_bNameTruncated = FALSE;
  BOOL m_bTitleTruncated = FALSE;
  BOOL m_bMouseOver = FALSE;
  SmartPtr<CZRProgress> m_progress;
  CZRListCtrlEditBox m_editBox;
  BOOL m_bInEditEnd = FALSE;
  // The open editor's text was handed over (its closing ends the edit once more).
  BOOL m_bEditAnswered = FALSE;
  // The shown properties' texts at the last change notice, to tell which one changed.
  std::map<int, CString> m_seenTexts;
};

// Makes every new job's drawer a CZRConvJobItemDrawer (done once at start-up by this module).
void InstallJobItemDrawer();
