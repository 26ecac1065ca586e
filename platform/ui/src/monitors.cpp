// The monitor list of the Win32 side, kept in step with Qt's screens.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "gdi_internal.h"
#include "ui_internal.h"
#include "win32/monitor.h"
#include "win32/text.h"

namespace zr::ui {

namespace {

QObject* g_screenWatcher = nullptr;

// The Win32 DPI of a screen: its device pixel ratio (QT_SCALE_FACTOR, or Xft.dpi turned into a
// ratio by Qt) times the logical DPI Qt keeps on top of it (Xft.dpi or QT_FONT_DPI when Qt's
// scaling is off).
int DpiOf(const QScreen* s) {
  qreal k = s->devicePixelRatio(), logical = s->logicalDotsPerInch();
  if (k <= 0) k = 1;
  if (logical < 24 || logical > 1200) logical = 96;
  return std::max(96, int(std::lround(k * logical)));
}

// A screen rectangle in device pixels.
RECT RectOfQt(const QRect& r) {
  qreal k = DeviceScale();
  return RECT{LONG(std::lround(r.x() * k)), LONG(std::lround(r.y() * k)), LONG(std::lround((r.x() + r.width()) * k)),
              LONG(std::lround((r.y() + r.height()) * k))};
}

void SyncMonitors() {
  std::vector<win32::DisplayMonitor> list;
  QScreen* primary = QGuiApplication::primaryScreen();
  int n = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    win32::DisplayMonitor m;
    m.rect = RectOfQt(s->geometry());
    m.work = RectOfQt(s->availableGeometry());
    m.name = win32::Utf8ToUtf16("\\\\.\\DISPLAY" + std::to_string(++n));
    m.primary = s == primary;
    m.bitsPerPixel = s->depth() > 0 ? s->depth() : 32;
    m.dpi = DpiOf(s);
    list.push_back(m);
  }
  win32::SetDisplayMonitors(list);
}

void WatchScreen(QScreen* s) {
  QObject::connect(s, &QScreen::geometryChanged, g_screenWatcher, [] { SyncMonitors(); });
  QObject::connect(s, &QScreen::availableGeometryChanged, g_screenWatcher, [] { SyncMonitors(); });
}

}  // namespace

qreal DeviceScale() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 1;
  QScreen* s = QGuiApplication::primaryScreen();
  qreal k = s ? s->devicePixelRatio() : 1;
  return k > 0 ? k : 1;
}

int ScreenDpi() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 96;
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? DpiOf(s) : 96;
}

QPoint ToDevice(QPointF p) {
  qreal k = DeviceScale();
  return QPoint(int(std::lround(p.x() * k)), int(std::lround(p.y() * k)));
}

QPointF FromDevice(QPoint p) {
  qreal k = DeviceScale();
  return QPointF(p.x() / k, p.y() / k);
}

QRect RectFromDevice(const QRect& r) {
  qreal k = DeviceScale();
  if (k == 1) return r;
  int l = int(std::floor(r.x() / k)), t = int(std::floor(r.y() / k));
  int w = int(std::ceil((r.x() + r.width()) / k)) - l, h = int(std::ceil((r.y() + r.height()) / k)) - t;
  return QRect(l, t, w, h);
}

void WatchScreens() {
  if (g_screenWatcher) return;
  g_screenWatcher = new QObject;
  auto* app = qGuiApp;
  for (QScreen* s : QGuiApplication::screens()) WatchScreen(s);
  QObject::connect(app, &QGuiApplication::screenAdded, g_screenWatcher, [](QScreen* s) {
    WatchScreen(s);
    SyncMonitors();
  });
  // The removed screen may still be listed while the signal runs.
  QObject::connect(app, &QGuiApplication::screenRemoved, g_screenWatcher,
                   [] { QTimer::singleShot(0, g_screenWatcher, [] { SyncMonitors(); }); });
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, g_screenWatcher, [] { SyncMonitors(); });
  SyncMonitors();
}

void UnwatchScreens() {
  delete g_screenWatcher;
  g_screenWatcher = nullptr;
}

}  // namespace zr::ui
