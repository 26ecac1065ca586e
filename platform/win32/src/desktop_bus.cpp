// The desktop's services over D-Bus: powering off and inhibiting the screen saver.
#include "desktop_bus.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "win32/errors.h"

namespace win32::internal {

namespace {

// The window thread asks the screen saver's services: a service that hangs must not hold it long.
constexpr uint64_t kQuickCallUs = 5'000'000;

DWORD ErrorOfBus(int errnoValue) {
  switch (errnoValue) {
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    default: return ERROR_NOT_SUPPORTED;  // no bus, no service or no such method
  }
}

std::string Describe(const sd_bus_error& error, int r) {
  if (sd_bus_error_is_set(&error))
    return std::string(error.name) + (error.message ? std::string(": ") + error.message : std::string());
  return std::strerror(r < 0 ? -r : r);
}

// The inhibit in force: a cookie of the session's screen saver on the connection that took it
// (closing that connection would drop it), or logind's lock file descriptor.
struct Inhibit {
  std::mutex lock;
  sd_bus* session = nullptr;
  uint32_t cookie = 0;
  int lockFd = -1;
  bool held = false;
};

Inhibit& TheInhibit() {
  static Inhibit* i = new Inhibit;  // lives as long as the process
  return *i;
}

bool TakeScreenSaverCookie(Inhibit& in, const char* application, const char* reason) {
  if (sd_bus_open_user(&in.session) < 0) {
    in.session = nullptr;
    return false;
  }
  sd_bus_set_method_call_timeout(in.session, kQuickCallUs);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(in.session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                             "org.freedesktop.ScreenSaver", "Inhibit", &error, &reply, "ss", application, reason);
  uint32_t cookie = 0;
  if (r >= 0) r = sd_bus_message_read(reply, "u", &cookie);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (r < 0) {
    in.session = sd_bus_flush_close_unref(in.session);
    return false;
  }
  in.cookie = cookie;
  return true;
}

bool TakeLogindLock(Inhibit& in, const char* application, const char* reason) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return false;
  sd_bus_set_method_call_timeout(bus, kQuickCallUs);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                             "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", "idle",
                             application, reason, "block");
  int fd = -1;
  if (r >= 0 && sd_bus_message_read(reply, "h", &fd) >= 0) in.lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
  return in.lockFd >= 0;
}

}  // namespace

DWORD RequestPowerOff(bool reboot, std::string* why) {
  sd_bus* bus = nullptr;
  int r = sd_bus_open_system(&bus);
  if (r < 0) {
    if (why) *why = std::string("no system bus: ") + std::strerror(-r);
    return ERROR_NOT_SUPPORTED;
  }
  // The desktop may ask for a password (polkit) before it agrees.
  sd_bus_set_allow_interactive_authorization(bus, 1);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         reboot ? "Reboot" : "PowerOff", &error, nullptr, "b", 1);
  DWORD result = ERROR_SUCCESS;
  if (r < 0) {
    if (why) *why = Describe(error, r);
    result = ErrorOfBus(sd_bus_error_is_set(&error) ? sd_bus_error_get_errno(&error) : -r);
  }
  sd_bus_error_free(&error);
  sd_bus_flush_close_unref(bus);
  return result;
}

bool HoldScreenSaverInhibit(bool hold, const char* application, const char* reason) {
  Inhibit& in = TheInhibit();
  std::lock_guard<std::mutex> g(in.lock);
  if (hold == in.held) return in.held;
  if (hold) {
    in.held = TakeScreenSaverCookie(in, application, reason) || TakeLogindLock(in, application, reason);
    return in.held;
  }
  if (in.session) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(in.session, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver", "UnInhibit", &error, nullptr, "u", in.cookie);
    sd_bus_error_free(&error);
    in.session = sd_bus_flush_close_unref(in.session);
  }
  if (in.lockFd >= 0) {
    ::close(in.lockFd);
    in.lockFd = -1;
  }
  in.held = false;
  return false;
}

}  // namespace win32::internal
