// The program's picture object: a counted holder of one GDI+ bitmap that loads from a PNG or
// bitmap resource or a file, draws itself, scales itself to fit a box and stores itself in
// archives as PNG.
#pragma once

#include <afx.h>
#include <gdiplus.h>

#include "core/refcount.h"
#include "core/serializable.h"

// Decodes the RCDATA resource id of the resource module into a bitmap that no longer needs the
// resource's data; null when it is missing or cannot be decoded. The caller disposes of it.
Gdiplus::GpBitmap* LoadPngResource(UINT id);

// The wrapper classes' view of a bitmap held elsewhere: it does not dispose of it.
class CZRBorrowedImage : public Gdiplus::Image {
 public:
  explicit CZRBorrowedImage(Gdiplus::GpBitmap* bitmap) : Gdiplus::Image(bitmap, Gdiplus::Ok) {}
  ~CZRBorrowedImage() override { native = nullptr; }
};

class CZRGDIPBmp : public CRefCountImpl<IRefCount>, public IZRSerializable {
 public:
  CZRGDIPBmp() = default;
  ~CZRGDIPBmp() override;
  CZRGDIPBmp(const CZRGDIPBmp&) = delete;
  CZRGDIPBmp& operator=(const CZRGDIPBmp&) = delete;

  // Each frees first; a missing resource or a file that cannot be decoded leaves it empty.
  virtual void LoadPng(UINT id);
  virtual void LoadBitmap(UINT id);
  virtual void Load(LPCSTR path);
  // Draws the source part (null: the whole picture) into the destination (null: at (0, 0) in
  // the picture's size), in pixels, without smoothing. Returns the GDI+ status, also kept by the
  // graphics when not Ok; a non-Ok status without drawing when empty.
  virtual Gdiplus::Status Draw(Gdiplus::Graphics* graphics, const Gdiplus::Rect* source,
                               const Gdiplus::Rect* destination);
  // The same on a device context; nothing when empty or without one.
  virtual void DrawScaled(HDC dc, const Gdiplus::Rect* source, const Gdiplus::Rect* destination);
  virtual void Free();

  // Stored: DWORD 1 for an empty picture, else DWORD 0 and the picture as PNG in a stream
  // block. Loading frees first; a block that does not decode leaves the picture empty; a block
  // longer than the data left throws the archive's end-of-file exception.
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
