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

// A connection to the session's or the system's bus, or null and why; a call timeout of 0 keeps
// the bus's default.
sd_bus* OpenBus(bool system, uint64_t callTimeoutUs, std::string* why = nullptr) {
  sd_bus* bus = nullptr;
  const int r = system ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
  if (r < 0) {
    if (why) *why = std::string(system ? "no system bus: " : "no session bus: ") + std::strerror(-r);
    return nullptr;
  }
  if (callTimeoutUs) sd_bus_set_method_call_timeout(bus, callTimeoutUs);
  return bus;
}

struct Service {
  const char* name;
  const char* path;
  const char* interface;
};
constexpr Service kScreenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver"};
constexpr Service kLogind{"org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager"};

// Calls a method of a service: ERROR_SUCCESS, or the error it failed with and, if asked, why.
template <typename... Args>
DWORD CallMethod(sd_bus* bus, const Service& service, const char* member, sd_bus_message** reply,
                 std::string* why, const char* types, Args... args) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int r = sd_bus_call_method(bus, service.name, service.path, service.interface, member, &error, reply, types,
                                   args...);
  DWORD result = ERROR_SUCCESS;
  if (r < 0) {
    if (why) *why = Describe(error, r);
    result = ErrorOfBus(sd_bus_error_is_set(&error) ? sd_bus_error_get_errno(&error) : -r);
  }
  sd_bus_error_free(&error);
  return result;
}

// The inhibit in force: a cookie of the session's screen saver on the connection that took it
// (closing that connection would drop it), or logind's lock file descriptor.
struct Inhibit {
  std::mutex lock;
  sd_bus* session = nullptr;
  uint32_t cookie = 0;
  int lockFd = -1;
  bool Held() const { return session != nullptr || lockFd >= 0; }
};

Inhibit& TheInhibit() {
  static Inhibit* i = new Inhibit;  // lives as long as the process
  return *i;
}

bool TakeScreenSaverCookie(Inhibit& in, const char* application, const char* reason) {
  in.session = OpenBus(false, kQuickCallUs);
  if (!in.session) return false;
  sd_bus_message* reply = nullptr;
  uint32_t cookie = 0;
  const bool ok = CallMethod(in.session, kScreenSaver, "Inhibit", &reply, nullptr, "ss", application, reason) ==
                      ERROR_SUCCESS &&
                  sd_bus_message_read(reply, "u", &cookie) >= 0;
  sd_bus_message_unref(reply);
  if (!ok) {
    in.session = sd_bus_flush_close_unref(in.session);
    return false;
  }
  in.cookie = cookie;
  return true;
}

bool TakeLogindLock(Inhibit& in, const char* application, const char* reason) {
  sd_bus* bus = OpenBus(true, kQuickCallUs);
  if (!bus) return false;
  sd_bus_message* reply = nullptr;
  int fd = -1;
  if (CallMethod(bus, kLogind, "Inhibit", &reply, nullptr, "ssss", "idle", application, reason, "block") ==
          ERROR_SUCCESS &&
      sd_bus_message_read(reply, "h", &fd) >= 0)
    in.lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return in.lockFd >= 0;
}

}  // namespace

DWORD RequestPowerOff(bool reboot, std::string* why) {
  sd_bus* bus = OpenBus(true, 0, why);
  if (!bus) return ERROR_NOT_SUPPORTED;
  // The desktop may ask for a password (polkit) before it agrees.
  sd_bus_set_allow_interactive_authorization(bus, 1);
  const DWORD result = CallMethod(bus, kLogind, reboot ? "Reboot" : "PowerOff", nullptr, why, "b", 1);
  sd_bus_flush_close_unref(bus);
  return result;
}

bool HoldScreenSaverInhibit(bool hold, const char* application, const char* reason) {
  Inhibit& in = TheInhibit();
  std::lock_guard<std::mutex> g(in.lock);
  if (hold == in.Held()) return hold;
  if (hold) return TakeScreenSaverCookie(in, application, reason) || TakeLogindLock(in, application, reason);
  if (in.session) {
    CallMethod(in.session, kScreenSaver, "UnInhibit", nullptr, nullptr, "u", in.cookie);
    in.session = sd_bus_flush_close_unref(in.session);
  }
  if (in.lockFd >= 0) {
    ::close(in.lockFd);
    in.lockFd = -1;
  }
  return false;
}

}  // namespace win32::internal
