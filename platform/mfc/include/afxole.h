// OLE drag and drop for windows: a data object wrapper that reads the formats a drag offers, and
// a drop target that registers a window and hands the drag to overridables (by default to the
// window's view).
#pragma once

#include <afxwin.h>
#include <oleidl.h>

typedef DWORD DROPEFFECT;
typedef IDataObject* LPDATAOBJECT;
typedef FORMATETC* LPFORMATETC;
typedef STGMEDIUM* LPSTGMEDIUM;

// An IDataObject, held (released on destruction when attached with auto-release).
class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject() { Release(); }
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;

  void Attach(LPDATAOBJECT lpDataObject, BOOL bAutoRelease = TRUE);
  LPDATAOBJECT Detach();
  void Release();
  // The object, with a reference added when bAddRef.
  LPDATAOBJECT GetIDataObject(BOOL bAddRef);

  // Whether the data offer the format (as global memory, stream or storage unless the
  // FORMATETC says otherwise).
  BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
  // The medium of the format; the caller releases it (ReleaseStgMedium).
  BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
  // The format as global memory the caller owns (GlobalFree); null when not offered so.
  HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);

 protected:
  LPDATAOBJECT m_lpDataObject = nullptr;
  BOOL m_bAutoRelease = TRUE;
};

// Makes a window an OLE drop target. Points given to the overridables are in the window's client
// coordinates; the data object lives from OnDragEnter to OnDragLeave or OnDrop.
class COleDropTarget : public CCmdTarget {
  DECLARE_DYNAMIC(COleDropTarget)

 public:
  COleDropTarget();
  // Revokes the registration.
  ~COleDropTarget() override;
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;

  // FALSE when the window is not valid or already has a drop target.
  BOOL Register(CWnd* pWnd);
  virtual void Revoke();

  // The defaults ask the window when it is a view (CView::OnDragEnter...), else refuse.
  virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual void OnDragLeave(CWnd* pWnd);
  virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);

  // The interface registered for the window (no reference added; lives with this object).
  IDropTarget* GetDropTargetInterface();

  HWND m_hWnd = nullptr;

 private:
  class XDropTarget;
  XDropTarget* m_pDropTarget;
  COleDataObject m_dataObject;
  DROPEFFECT m_dropEffect = DROPEFFECT_NONE;
  friend class XDropTarget;
};
