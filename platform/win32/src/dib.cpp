// DIB sections in the handle table.
#include "win32/dib.h"

#include <cstring>
#include <memory>
#include <vector>

#include "win32/errors.h"
#include "win32/handles.h"

namespace {

// Holds the pixels together with their description. The buffer is never reallocated, because
// dsBm.bmBits and the pointer given to the caller both lead into it.
class DibSection final : public win32::GdiObject {
 public:
  DIBSECTION info{};
  std::vector<BYTE> table;  // colour table or masks
  std::unique_ptr<BYTE[]> bits;
};

}  // namespace

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD) {
  // Cleared before any check, so that every failure below leaves the caller with null.
  if (ppvBits) *ppvBits = nullptr;
  if (!pbmi || hSection || usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = pbmi->bmiHeader;
  WORD bits = h.biBitCount;
  bool known = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  bool masks = h.biCompression == BI_BITFIELDS;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 65535 ||
      h.biHeight > 65535 || h.biHeight < -65535 || !known || (h.biCompression != BI_RGB && !masks) ||
      (masks && bits != 16 && bits != 32) || h.biClrUsed > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes.
  LONG stride = LONG(((LONGLONG(bits) * h.biWidth + 31) / 32) * 4);
  size_t size = size_t(stride) * size_t(height);
  auto dib = std::make_shared<DibSection>();
  dib->bits.reset(new (std::nothrow) BYTE[size]());
  if (!dib->bits) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A biClrUsed of 0 means the full table for up to 8 bits per pixel: 4 bits give 16 entries, or
  // 64 bytes. The caller's memory must really hold that table behind the header.
  DWORD entries = h.biClrUsed ? h.biClrUsed : (bits <= 8 ? 1u << bits : 0);
  size_t tableBytes = masks ? 12 : 4 * size_t(entries);
  const BYTE* after = reinterpret_cast<const BYTE*>(pbmi) + h.biSize;
  dib->table.assign(after, after + tableBytes);
  dib->info.dsBm.bmType = 0;
  dib->info.dsBm.bmWidth = h.biWidth;
  dib->info.dsBm.bmHeight = height;
  dib->info.dsBm.bmWidthBytes = stride;
  dib->info.dsBm.bmPlanes = 1;
  dib->info.dsBm.bmBitsPixel = bits;
  dib->info.dsBm.bmBits = dib->bits.get();
  // The copied biHeight keeps its sign, so a top-down section stays recognisable although bmHeight
  // is positive. biSize is then reset, because a longer header of the caller is cut to the basic
  // one.
  std::memcpy(&dib->info.dsBmih, &h, sizeof(BITMAPINFOHEADER));
  dib->info.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
  dib->info.dsBmih.biSizeImage = DWORD(size);
  if (masks) std::memcpy(dib->info.dsBitfields, dib->table.data(), 12);
  // Fetched before the object is moved into the handle table, since dib is empty afterwards.
  void* pixels = dib->bits.get();
  HBITMAP hbm = win32::HandleNew<HBITMAP>(std::move(dib));
  if (ppvBits) *ppvBits = pixels;
  return hbm;
}

BOOL DeleteObject(HGDIOBJ ho) {
  auto o = win32::HandleGet<win32::GdiObject>(ho);
  if (!o) return FALSE;
  // An object whose OnDelete() returns false stays in the table, and the caller still sees
  // success.
  if (!o->OnDelete()) return TRUE;
  return win32::HandleRemove(win32::HandleValue(ho)) ? TRUE : FALSE;
}

int GetObjectW(HANDLE h, int c, LPVOID pv) {
  auto dib = win32::HandleGet<DibSection>(h);
  if (!dib) {
    auto o = win32::HandleGet<win32::GdiObject>(h);
    return o ? o->Describe(c, pv) : 0;
  }
  if (!pv) return int(sizeof(DIBSECTION));
  if (c >= int(sizeof(DIBSECTION))) {
    std::memcpy(pv, &dib->info, sizeof(DIBSECTION));
    return int(sizeof(DIBSECTION));
  }
  // A buffer too small for a DIBSECTION but large enough for a BITMAP gets just that leading part.
  // Anything smaller gets nothing and 0.
  if (c >= int(sizeof(BITMAP))) {
    std::memcpy(pv, &dib->info.dsBm, sizeof(BITMAP));
    return int(sizeof(BITMAP));
  }
  return 0;
}

namespace win32 {

bool GetDibView(HGDIOBJ h, DibView* view) {
  auto dib = HandleGet<DibSection>(h);
  if (!dib || !view) return false;
  view->info = dib->info;
  view->table = dib->table.data();
  view->tableBytes = dib->table.size();
  view->bits = dib->bits.get();
  // The table and bits above are raw pointers into the object, so the view also records the object
  // they belong to.
  view->owner = dib;
  return true;
}

}  // namespace win32
