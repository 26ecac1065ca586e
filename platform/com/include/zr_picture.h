// The OLE picture object over a bitmap: IPicture and IPictureDisp, PICTDESC and
// OleCreatePictureIndirect (declared by ocidl.h and olectl.h on Windows; kept in a header of
// their own here). Only bitmap pictures exist; drawing and saving are not offered.
#pragma once

#include "oaidl.h"
#include "objidl.h"
#include "win32/dib.h"

typedef UINT OLE_HANDLE;
typedef LONG OLE_XPOS_HIMETRIC;
typedef LONG OLE_YPOS_HIMETRIC;
typedef LONG OLE_XSIZE_HIMETRIC;
typedef LONG OLE_YSIZE_HIMETRIC;

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4

// The properties of IPictureDisp.
#define DISPID_PICT_HANDLE 0
#define DISPID_PICT_HPAL 2
#define DISPID_PICT_TYPE 3
#define DISPID_PICT_WIDTH 4
#define DISPID_PICT_HEIGHT 5

typedef struct tagPICTDESC {
  UINT cbSizeofstruct;
  UINT picType;
  union {
    struct {
      HBITMAP hbitmap;
      HPALETTE hpal;
    } bmp;
  };
} PICTDESC, *LPPICTDESC;

ZR_INTERFACE(IPicture, "7BF80980-BF32-101A-8BBB-00AA00300CAB") : public IUnknown {
  STDMETHOD(get_Handle)(OLE_HANDLE * pHandle) PURE;
  STDMETHOD(get_hPal)(OLE_HANDLE * phPal) PURE;
  STDMETHOD(get_Type)(SHORT * pType) PURE;
  STDMETHOD(get_Width)(OLE_XSIZE_HIMETRIC * pWidth) PURE;
  STDMETHOD(get_Height)(OLE_YSIZE_HIMETRIC * pHeight) PURE;
  STDMETHOD(Render)(HDC hDC, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                    OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT pRcWBounds) PURE;
  STDMETHOD(set_hPal)(OLE_HANDLE hPal) PURE;
  STDMETHOD(get_CurDC)(HDC * phDC) PURE;
  STDMETHOD(SelectPicture)(HDC hDCIn, HDC * phDCOut, OLE_HANDLE * phBmpOut) PURE;
  STDMETHOD(get_KeepOriginalFormat)(BOOL * pKeep) PURE;
  STDMETHOD(put_KeepOriginalFormat)(BOOL keep) PURE;
  STDMETHOD(PictureChanged)() PURE;
  STDMETHOD(SaveAsFile)(LPSTREAM pStream, BOOL fSaveMemCopy, LONG * pCbSize) PURE;
  STDMETHOD(get_Attributes)(DWORD * pDwAttr) PURE;
};

ZR_INTERFACE(IPictureDisp, "7BF80981-BF32-101A-8BBB-00AA00300CAB") : public IDispatch{};

// A picture object of a bitmap (picType PICTYPE_BITMAP) answering riid; with fOwn the picture
// deletes the bitmap when it goes away. E_INVALIDARG for another kind, E_POINTER without out.
STDAPI OleCreatePictureIndirect(LPPICTDESC lpPictDesc, REFIID riid, BOOL fOwn, LPVOID* lplpvObj);
