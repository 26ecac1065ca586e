// The shell's drag-image service as programs ask for it (CLSID_DragDropHelper,
// IID_IDropTargetHelper). This platform registers no such class: CoCreateInstance answers
// REGDB_E_CLASSNOTREG and callers go on without drag images, as they must when the service is
// missing.
#pragma once

#include "win32/dragdrop.h"

inline constexpr CLSID CLSID_DragDropHelper = ::zr::detail::ParseGuid("4657278A-411B-11D2-839A-00C04FD918D0");

ZR_INTERFACE(IDropTargetHelper, "4657278B-411B-11D2-839A-00C04FD918D0") : public IUnknown {
  // point: screen coordinates; effect: the drop effect the target chose.
  STDMETHOD(DragEnter)(HWND hwndTarget, IDataObject* data, POINT* point, DWORD effect) PURE;
  STDMETHOD(DragLeave)() PURE;
  STDMETHOD(DragOver)(POINT* point, DWORD effect) PURE;
  STDMETHOD(Drop)(IDataObject* data, POINT* point, DWORD effect) PURE;
  STDMETHOD(Show)(BOOL show) PURE;
};
