// A private D-Bus daemon for a test, and stand-in services on it: tests point
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS at it and answer the calls themselves.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zr_test.h"

typedef struct sd_bus sd_bus;
typedef struct sd_bus_message sd_bus_message;

namespace zrtest {

// dbus-daemon on a socket in a temporary folder; ended with the object.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  // Empty when the daemon could not start.
  const std::string& address() const { return address_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  std::string address_;
};

// One service: owns a name on the bus and answers every method call on one object path.
class FakeBusService {
 public:
  struct Call {
    std::string interface;
    std::string member;
    std::vector<std::string> args;  // strings as they are, booleans "1"/"0", numbers in decimal
    bool interactive = false;       // the caller allowed interactive authorization
  };
  struct Reply {
    std::string errorName;     // set: the call fails with this error
    std::string errorMessage;
    char type = 0;             // 'u': the number below; 'h': a file descriptor (a pipe's read end)
    uint32_t number = 0;
  };
  using Answer = std::function<Reply(const Call&)>;

  FakeBusService(const std::string& address, const std::string& name, const std::string& path, Answer answer);
  ~FakeBusService();
  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;
  bool ok() const { return bus_ != nullptr; }

  std::vector<Call> Calls();
  // Waits until `count` calls have come (false after timeoutMs).
  bool WaitForCalls(size_t count, int timeoutMs = 10000);
  // Whether every copy of the last descriptor handed out ('h') has been closed by the callers.
  bool LastDescriptorReleased(int timeoutMs = 10000);
  // Answers one message (the service's thread).
  int Handle(sd_bus_message* m);

 private:
  void Run();

  sd_bus* bus_ = nullptr;
  Answer answer_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  int lastWriteEnd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace zrtest
