// The system's property frame: a modal dialog with a tab per property page of the objects.
#pragma once

#include "oaidl.h"
#include "ocidl.h"
#include "win32/types.h"

typedef struct tagOCPFIPARAMS {
  ULONG cbStructSize;
  HWND hWndOwner;
  int x;  // the frame's place in the owner's client area
  int y;
  LPCOLESTR lpszCaption;  // null: "Properties"
  ULONG cObjects;
  LPUNKNOWN* lplpUnk;
  ULONG cPages;  // 0: the pages the objects name through ISpecifyPropertyPages
  CLSID* lpPages;
  LCID lcid;
  DISPID dispidInitialProperty;
} OCPFIPARAMS, *LPOCPFIPARAMS;

// Shows the frame modally and answers when it is closed: S_OK, E_INVALIDARG for a bad structure,
// E_POINTER for missing objects, E_FAIL when no page could be made or the dialog not shown.
HRESULT OleCreatePropertyFrameIndirect(LPOCPFIPARAMS lpParams);
HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                               LPUNKNOWN* ppUnk, ULONG cPages, CLSID* pPageClsID, LCID lcid, DWORD dwReserved,
                               LPVOID pvReserved);
