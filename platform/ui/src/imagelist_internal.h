// Image lists inside the layer: the controls draw their images with a painter.
#pragma once

#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

#include "win32/handles.h"
#include "win32/imagelist.h"

namespace zr::ui {

class ImageListObject final : public win32::HandleObject {
 public:
  int cx = 16, cy = 16;
  UINT flags = 0;
  COLORREF bkColor = CLR_NONE;
  std::vector<QImage> images;  // ARGB32, masked pixels transparent
  std::vector<QImage> masks;   // Grayscale8 per image when ILC_MASK: 255 transparent
  int overlays[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool HasMask() const { return flags & ILC_MASK; }
  bool Valid(int i) const { return i >= 0 && size_t(i) < images.size(); }
};

std::shared_ptr<ImageListObject> ImageListOf(HIMAGELIST list);
// Draws image `index` with its top-left at `at` (ILD_* style; blend colour for ILD_BLEND*).
// False for a bad list or index.
bool PaintImageListImage(QPainter& p, HIMAGELIST list, int index, QPoint at, UINT style, QColor blend = QColor());
// The size of the list's images, (0, 0) without a list.
QSize ImageListSize(HIMAGELIST list);
// The pixels of a bitmap (a DIB section or a DDB of the drawing layer), ARGB32; null image when
// the handle is not a bitmap or its format is not one read here.
QImage ImageOfBitmap(HBITMAP bitmap);

}  // namespace zr::ui
