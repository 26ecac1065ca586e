// The system's icons: 32 x 32 pictures of the widget style's standard icons, one shared handle
// each (made again should a caller have destroyed it).
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyle>

#include <mutex>

#include "gdi_internal.h"
#include "win32/sysicons.h"

namespace zr::ui {

namespace {

// Makes the system icons on first request and hands out the same handle afterwards. SystemIconOf
// looks the id up in a fixed table, and a missing or destroyed icon is built by MakeSystemIcon
// from the picture SystemIconPicture supplies. The picture comes from the widget style, or is a
// drawn disc with a letter. A mutex guards the handles, which are kept by table position.
struct SystemIconKind {
  WORD id;
  QStyle::StandardPixmap pixmap;
  char letter;  // drawn when the style has no picture
};

const SystemIconKind kSystemIconKinds[] = {
    {32512, QStyle::SP_DesktopIcon, 'A'},         {32513, QStyle::SP_MessageBoxCritical, 'X'},
    {32514, QStyle::SP_MessageBoxQuestion, '?'},  {32515, QStyle::SP_MessageBoxWarning, '!'},
    {32516, QStyle::SP_MessageBoxInformation, 'i'}, {32517, QStyle::SP_ComputerIcon, 'W'},
    {32518, QStyle::SP_VistaShield, 'S'},
};

QImage SystemIconPicture(const SystemIconKind& kind) {
  constexpr int kSide = 32;
  QImage image;
  // Without a running application there is no style to ask, so image stays null and the letter is
  // drawn.
  if (QApplication::instance() != nullptr && QApplication::style() != nullptr)
    image = QApplication::style()->standardIcon(kind.pixmap).pixmap(kSide, kSide).toImage();
  // A style may return a picture of another size, which is replaced as well, so that the result is
  // 32 x 32 in every case.
  if (image.isNull() || image.size() != QSize(kSide, kSide)) {
    QImage drawn(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 90, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, kSide - 2, kSide - 2);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(drawn.rect(), Qt::AlignCenter, QString(QLatin1Char(kind.letter)));
    image = drawn;
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

HICON MakeSystemIcon(const SystemIconKind& kind) {
  auto icon = std::make_shared<GdiIcon>();
  icon->image = SystemIconPicture(kind);
  icon->mask = QImage(icon->image.size(), QImage::Format_RGB32);
  icon->color = QImage(icon->image.size(), QImage::Format_RGB32);
  for (int y = 0; y < icon->image.height(); ++y)
    for (int x = 0; x < icon->image.width(); ++x) {
      const QRgb p = icon->image.pixel(x, y);
      const bool clear = qAlpha(p) == 0;
      // White in the mask means transparent and black means opaque, and the colour picture is
      // black where the mask is white. Any alpha above 0 counts as opaque here; the smooth edges
      // survive only in image. The colours are unpremultiplied, or soft edges would turn too dark.
      icon->mask.setPixel(x, y, clear ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
      icon->color.setPixel(x, y, clear ? qRgb(0, 0, 0) : (qUnpremultiply(p) | 0xFF000000u));
    }
  icon->hotspot = QPoint(icon->image.width() / 2, icon->image.height() / 2);
  return NewIcon(std::move(icon));
}

}  // namespace

HICON SystemIconOf(WORD id) {
  static std::mutex lock;
  static HICON made[sizeof kSystemIconKinds / sizeof kSystemIconKinds[0]] = {};
  // Held while the icon is made, so two threads asking at once get the same handle.
  std::lock_guard<std::mutex> g(lock);
  for (size_t i = 0; i < sizeof kSystemIconKinds / sizeof kSystemIconKinds[0]; ++i) {
    if (kSystemIconKinds[i].id != id) continue;
    // A stored handle may have been destroyed by a caller. IconOf then finds nothing, and a new
    // icon takes its place.
    if (made[i] == nullptr || !IconOf(made[i])) made[i] = MakeSystemIcon(kSystemIconKinds[i]);
    return made[i];
  }
  return nullptr;
}

}  // namespace zr::ui
