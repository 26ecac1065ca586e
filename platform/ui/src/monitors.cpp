// The monitor list of the Win32 side, kept in step with Qt's screens.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "ui_internal.h"
#include "win32/monitor.h"
#include "win32/text.h"

namespace zr::ui {

namespace {

QObject* g_screenWatcher = nullptr;

RECT RectOfQt(const QRect& r) { return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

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
    list.push_back(m);
  }
  win32::SetDisplayMonitors(list);
}

void WatchScreen(QScreen* s) {
  QObject::connect(s, &QScreen::geometryChanged, g_screenWatcher, [] { SyncMonitors(); });
  QObject::connect(s, &QScreen::availableGeometryChanged, g_screenWatcher, [] { SyncMonitors(); });
}

}  // namespace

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
