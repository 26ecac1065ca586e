// Dropping files on windows: WM_DROPFILES with an HDROP for windows that accept files, and OLE
// drop targets (RegisterDragDrop) handed a data object that offers CF_HDROP.
#pragma once

#include <objbase.h>
#include <urlmon.h>

#include <string>

#include "win32/types.h"

#define CF_TEXT 1
#define CF_UNICODETEXT 13
#define CF_HDROP 15

// The block an HDROP names: this header, then the file names (wide when fWide), each ended by a
// null, the list ended by another.
typedef struct _DROPFILES {
  DWORD pFiles;  // offset of the first name from the start of the block
  POINT pt;      // the drop point, in the client area of the window dropped on
  BOOL fNC;      // the point is in the non-client area
  BOOL fWide;
} DROPFILES, *LPDROPFILES;

// With index 0xFFFFFFFF the count of names; with a null buffer the length of a name (characters,
// without its null); otherwise the characters copied (at most size - 1, null added).
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR file, UINT size);
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);
inline UINT DragQueryFile(HDROP drop, UINT index, LPSTR file, UINT size) {
  return DragQueryFileA(drop, index, file, size);
}
// The drop point; TRUE when it is in the client area.
BOOL DragQueryPoint(HDROP drop, LPPOINT point);
void DragFinish(HDROP drop);
// Sets or clears WS_EX_ACCEPTFILES.
void DragAcceptFiles(HWND hwnd, BOOL accept);

#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

#define DRAGDROP_E_NOTREGISTERED _HRESULT_TYPEDEF_(0x80040100L)
#define DRAGDROP_E_ALREADYREGISTERED _HRESULT_TYPEDEF_(0x80040101L)
#define DRAGDROP_E_INVALIDHWND _HRESULT_TYPEDEF_(0x80040102L)
#define DV_E_FORMATETC _HRESULT_TYPEDEF_(0x80040064L)
#define DV_E_TYMED _HRESULT_TYPEDEF_(0x80040069L)
#define OLE_E_ADVISENOTSUPPORTED _HRESULT_TYPEDEF_(0x80040003L)

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

struct IAdviseSink;
struct IEnumSTATDATA;

ZR_INTERFACE(IDataObject, "0000010E-0000-0000-C000-000000000046") : public IUnknown {
  STDMETHOD(GetData)(FORMATETC* format, STGMEDIUM* medium) PURE;
  STDMETHOD(GetDataHere)(FORMATETC* format, STGMEDIUM* medium) PURE;
  STDMETHOD(QueryGetData)(FORMATETC* format) PURE;
  STDMETHOD(GetCanonicalFormatEtc)(FORMATETC* in, FORMATETC* out) PURE;
  STDMETHOD(SetData)(FORMATETC* format, STGMEDIUM* medium, BOOL release) PURE;
  STDMETHOD(EnumFormatEtc)(DWORD direction, IEnumFORMATETC** formats) PURE;
  STDMETHOD(DAdvise)(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) PURE;
  STDMETHOD(DUnadvise)(DWORD connection) PURE;
  STDMETHOD(EnumDAdvise)(IEnumSTATDATA** advises) PURE;
};

ZR_INTERFACE(IDropTarget, "00000122-0000-0000-C000-000000000046") : public IUnknown {
  // keys: MK_ flags; point: screen coordinates; effect: in the allowed, out the chosen.
  STDMETHOD(DragEnter)(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) PURE;
  STDMETHOD(DragOver)(DWORD keys, POINTL point, DWORD* effect) PURE;
  STDMETHOD(DragLeave)() PURE;
  STDMETHOD(Drop)(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) PURE;
};

// The window's drop target (held with a reference until RevokeDragDrop or its destruction).
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
HRESULT RevokeDragDrop(HWND hwnd);
// Frees a medium: its pUnkForRelease when set, else what it holds (HGLOBAL, stream, storage).
void ReleaseStgMedium(STGMEDIUM* medium);

namespace zr::ui {
// A new HDROP (GMEM_MOVEABLE) of the names, wide, with the point.
HDROP MakeDropFiles(const std::u16string* names, size_t count, POINT point);
}  // namespace zr::ui
