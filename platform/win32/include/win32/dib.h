// DIB sections: bitmaps whose pixels the caller reaches directly, kept in the handle table as
// GDI objects. Only memory-backed sections (no file mapping) exist here.
#pragma once

#include <memory>

#include "win32/handles.h"
#include "win32/types.h"

namespace win32 {

// Base of the GDI objects (bitmaps, brushes, pens, fonts, DCs): DeleteObject frees them,
// CloseHandle does not.
class GdiObject : public HandleObject {
 public:
  bool OnClose() override { return false; }
  // Called by DeleteObject; answering false keeps the object (stock objects).
  virtual bool OnDelete() { return true; }
  // GetObject of an object kept outside this module (fonts, pens, brushes, device bitmaps): the
  // bytes written to pv (cb bytes there), or the size wanted when pv is null; 0 when it has none.
  virtual int Describe(int cb, void* pv) {
    (void)cb;
    (void)pv;
    return 0;
  }
};

}  // namespace win32

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

typedef struct tagDIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
} DIBSECTION, *PDIBSECTION, *LPDIBSECTION;

#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

// A bitmap of the header's size and bit count (1, 4, 8, 16, 24 or 32, BI_RGB or BI_BITFIELDS),
// its pixels zeroed and handed out through ppvBits; the colour table or masks are copied. Null
// (with the last error set) for another header, a file-mapping section or a failed allocation.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset);
// Frees a GDI object; FALSE for a value that is not one.
BOOL DeleteObject(HGDIOBJ ho);
// A bitmap's BITMAP (cb at least sizeof(BITMAP)) or DIBSECTION (cb at least sizeof(DIBSECTION));
// the bytes written, 0 on failure.
int GetObjectW(HANDLE h, int c, LPVOID pv);

namespace win32 {

// A DIB section as the drawing layer sees it: description, colour table (or masks) and pixels.
struct DibView {
  DIBSECTION info;
  const BYTE* table;
  size_t tableBytes;
  BYTE* bits;
  std::shared_ptr<GdiObject> owner;  // keeps table and pixels alive
};
// False when h is not a DIB section.
bool GetDibView(HGDIOBJ h, DibView* view);

}  // namespace win32
