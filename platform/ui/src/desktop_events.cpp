// The desktop's events for the layer's windows: the screen saver.
#include <QTimer>

#include "ui_internal.h"
#include "win32/desktop.h"

namespace zr::ui {

namespace {

// The screen saver waits at least a minute of idleness: asking once a minute keeps it off in time.
constexpr int kScreenSaverPollMs = 60000;

struct DesktopEvents {
  QTimer screenSaver;
};

DesktopEvents* g_events = nullptr;

}  // namespace

void StartDesktopEvents() {
  if (g_events) return;
  g_events = new DesktopEvents;
  DesktopEvents& e = *g_events;
  QObject::connect(&e.screenSaver, &QTimer::timeout, [] { win32::PollScreenSaver(); });
  e.screenSaver.start(kScreenSaverPollMs);
}

void StopDesktopEvents() {
  delete g_events;
  g_events = nullptr;
}

}  // namespace zr::ui
