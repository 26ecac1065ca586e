// The desktop's events for the layer's windows: the screen saver and optical drives.
#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "peer.h"
#include "ui_internal.h"
#include "win32/desktop.h"
#include "win32/drives.h"

namespace zr::ui {

namespace {

// The screen saver waits at least a minute of idleness: asking once a minute keeps it off in time.
constexpr int kScreenSaverPollMs = 60000;

struct DesktopEvents {
  QTimer screenSaver;
  std::unique_ptr<win32::DeviceEventSource> devices;
  std::unique_ptr<QSocketNotifier> deviceNotifier;
  int mountsFd = -1;
  std::unique_ptr<QSocketNotifier> mountsNotifier;
  std::unique_ptr<win32::DeviceChangeTracker> tracker;

  ~DesktopEvents() {
    deviceNotifier.reset();
    mountsNotifier.reset();
    if (mountsFd >= 0) ::close(mountsFd);
  }
};

DesktopEvents* g_events = nullptr;

// Whether a visible window of Qt's own (a popup menu, a message box, a common dialog) holds the
// point: the window layer's windows have peers, those do not.
bool CoveredByOwnWindow(POINT point) {
  if (Screen::Get().uiThread != GetCurrentThreadId()) return false;
  const QPoint at = FromDevice(QPoint(point.x, point.y)).toPoint();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || w->windowType() == Qt::ToolTip || dynamic_cast<WindowPeer*>(w)) continue;
    if (w->frameGeometry().contains(at)) return true;
  }
  return false;
}

void Broadcast(const std::vector<win32::DeviceChange>& changes) {
  for (const win32::DeviceChange& c : changes) win32::BroadcastDeviceChange(c);
}

}  // namespace

void StartDesktopEvents() {
  if (g_events) return;
  g_events = new DesktopEvents;
  DesktopEvents& e = *g_events;
  win32::SetCoveredPointQuery(&CoveredByOwnWindow);
  QObject::connect(&e.screenSaver, &QTimer::timeout, [] { win32::PollScreenSaver(); });
  e.screenSaver.start(kScreenSaverPollMs);
  e.tracker = std::make_unique<win32::DeviceChangeTracker>();
  e.devices = win32::OpenDeviceEventSource();
  if (e.devices) {
    e.deviceNotifier = std::make_unique<QSocketNotifier>(e.devices->Fd(), QSocketNotifier::Read);
    QObject::connect(e.deviceNotifier.get(), &QSocketNotifier::activated, [] {
      win32::DeviceEvent event;
      while (g_events && g_events->devices->Next(&event)) Broadcast(g_events->tracker->OnDeviceEvent(event));
    });
  }
  // The mount table signals a change as an exceptional condition.
  e.mountsFd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (e.mountsFd >= 0) {
    e.mountsNotifier = std::make_unique<QSocketNotifier>(e.mountsFd, QSocketNotifier::Exception);
    QObject::connect(e.mountsNotifier.get(), &QSocketNotifier::activated, [] {
      if (g_events) Broadcast(g_events->tracker->OnMountsChanged());
    });
  }
}

void StopDesktopEvents() {
  win32::SetCoveredPointQuery(nullptr);
  delete g_events;
  g_events = nullptr;
}

}  // namespace zr::ui
