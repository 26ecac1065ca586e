// The program's picture object: a counted holder of one GDI+ bitmap that loads from a file,
// scales itself to fit a box and stores itself in archives as PNG.
#pragma once

#include <afx.h>

#include "core/refcount.h"
#include "core/serializable.h"

namespace Gdiplus {
class GpImage;
typedef GpImage GpBitmap;
}  // namespace Gdiplus

class CZRGDIPBmp : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  CZRGDIPBmp() = default;
  ~CZRGDIPBmp() override;
  CZRGDIPBmp(const CZRGDIPBmp&) = delete;
  CZRGDIPBmp& operator=(const CZRGDIPBmp&) = delete;

  // Frees, then decodes the file; a file that cannot be decoded leaves the picture empty.
  virtual void Load(LPCSTR path);
  virtual void Free();

  // Stored: DWORD 1 for an empty picture, else DWORD 0 and the picture as PNG in a stream
  // block. Loading frees first; a block that does not decode leaves the picture empty.
  void Serialize(CArchive& ar) override;

  bool IsEmpty() const { return m_pBitmap == nullptr; }
  // (0, 0) when empty.
  SIZE GetSize() const;
  // Replaces the picture by a copy scaled to fit inside width x height with its proportions
  // kept, in the same pixel format. Nothing when empty.
  void ScaleToFit(int width, int height);
  // Takes over a bitmap (null: empty).
  void Attach(Gdiplus::GpBitmap* bitmap);
  Gdiplus::GpBitmap* GetBitmap() const { return m_pBitmap; }

 private:
  Gdiplus::GpBitmap* m_pBitmap = nullptr;
};
