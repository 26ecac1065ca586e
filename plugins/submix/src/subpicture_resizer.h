// CSubpictureResizer: the front of the resize engine kept by the subpicture pin. Setters mark it
// for rebuilding when a value changes; the next Resize builds its contexts anew: one for a
// packed picture, or a Y-plane and a shared chroma context for planar 4:2:0 layouts.
#pragma once

#include <windows.h>

#include "resize_engine.h"

class CSubpictureResizer {
 public:
  CSubpictureResizer() = default;
  ~CSubpictureResizer();
  CSubpictureResizer(const CSubpictureResizer&) = delete;
  CSubpictureResizer& operator=(const CSubpictureResizer&) = delete;

  void SetDstWidth(int v) { Set(dstWidth_, v); }
  void SetDstHeight(int v) { Set(dstHeight_, v); }
  void SetBitsPerPixel(int v) { Set(bitsPerPixel_, v); }
  void SetSrcWidth(int v) { Set(srcWidth_, v); }
  void SetSrcHeight(int v) { Set(srcHeight_, v); }
  void SetSrcStride(int v) { Set(srcStride_, v); }
  void SetDstStride(int v) { Set(dstStride_, v); }
  void SetMode(int v) { Set(mode_, v); }
  void SetFormat(int v) { Set(format_, v); }

  // |destination stride| x destination height.
  DWORD GetDstSize() const;
  // Bytes the source must hold: |source stride| x source height, planes included.
  DWORD GetSrcSize() const;
  HRESULT Resize(const BYTE* source, BYTE* destination);
  void FreeContexts();

 private:
  void Set(int& field, int v) {
    if (field != v) {
      field = v;
      rebuild_ = true;
    }
  }
  static bool Planar(int format);
  HRESULT Build();

  ResizeContext* main_ = nullptr;    // packed picture or Y plane
  ResizeContext* chroma_ = nullptr;  // U and V planes
  int dstWidth_ = -1, dstHeight_ = -1, bitsPerPixel_ = -1, srcWidth_ = -1, srcHeight_ = -1;
  int srcStride_ = -1, dstStride_ = -1;
  int mode_ = 1, format_ = 27;
  bool rebuild_ = true;
};
