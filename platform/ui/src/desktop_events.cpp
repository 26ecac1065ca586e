// The desktop's events for the layer's windows: the screen saver and optical drives.
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "ui_internal.h"
#include "win32/desktop.h"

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

void Broadcast(const std::vector<win32::DeviceChange>& changes) {
  for (const win32::DeviceChange& c : changes) win32::BroadcastDeviceChange(c);
}

}  // namespace

void StartDesktopEvents() {
  if (g_events) return;
  g_events = new DesktopEvents;
  DesktopEvents& e = *g_events;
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
  delete g_events;
  g_events = nullptr;
}

}  // namespace zr::ui
