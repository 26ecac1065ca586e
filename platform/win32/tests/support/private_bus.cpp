/*
 * Starts a dbus-daemon for a test and runs fake services on it. The daemon reads a generated
 * configuration and reports its address through a pipe; a service connects there, claims its name
 * and handles messages on a thread of its own. A method call is decoded, passed to the test's
 * callback, recorded and then answered. The test reads the records under lock_, while the bus
 * connection belongs to the service thread from its start until it is joined.
 */
#include "private_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

extern char** environ;

namespace zrtest {

namespace {

// sd-bus calls a plain function, so the object arrives as the userdata given to sd_bus_add_object.
int OnMessage(sd_bus_message* m, void* userdata, sd_bus_error*) {
  return static_cast<FakeBusService*>(userdata)->Handle(m);
}

}  // namespace

PrivateBus::PrivateBus() {
  const std::string config = dir_.file("bus.conf");
  {
    // The inner scope closes, and so flushes, the file before the daemon reads it.
    std::ofstream out(config);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>custom</type>\n  <listen>unix:path="
        << dir_.file("bus")
        << "</listen>\n  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n    <allow receive_sender=\"*\"/>\n    <allow own=\"*\"/>\n"
           "  </policy>\n</busconfig>\n";
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // its notes on limits and policy
  std::string configArg = "--config-file=" + config;
  char program[] = "dbus-daemon";
  char nofork[] = "--nofork";
  char print[] = "--print-address";
  char* argv[] = {program, configArg.data(), nofork, print, nullptr};
  if (posix_spawnp(&pid_, program, &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed, a daemon that exits early leaves no writer, and the read below meets
  // the end of the pipe instead of waiting out its time.
  close(out[1]);
  // The daemon prints its address once it listens.
  std::string line;
  pollfd p{out[0], POLLIN, 0};
  // The 10 s bound applies to each byte. Reading stops at the newline, which is not kept.
  while (pid_ > 0 && poll(&p, 1, 10000) == 1) {
    char c;
    if (read(out[0], &c, 1) != 1 || c == '\n') break;
    line.push_back(c);
  }
  close(out[0]);
  address_ = line;
}

PrivateBus::~PrivateBus() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  // Reaps the child, and makes sure it has ended before dir_ removes the folder with its socket.
  waitpid(pid_, &status, 0);
}

FakeBusService::FakeBusService(const std::string& address, const std::string& name, const std::string& path,
                               Answer answer)
    : answer_(std::move(answer)) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
      sd_bus_request_name(bus, name.c_str(), 0) < 0 ||
      sd_bus_add_object(bus, nullptr, path.c_str(), &OnMessage, this) < 0) {
    // bus_ is still null here, so ok() answers false and no thread starts.
    sd_bus_flush_close_unref(bus);
    return;
  }
  bus_ = bus;
  // Lets the destructor wake Run out of a poll that has no time-out.
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Run(); });
}

FakeBusService::~FakeBusService() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  // Closed after the join, when the service thread no longer uses the connection.
  if (bus_) sd_bus_flush_close_unref(bus_);
  if (stopFd_ >= 0) close(stopFd_);
  if (lastWriteEnd_ >= 0) close(lastWriteEnd_);
}

void FakeBusService::Run() {
  for (;;) {
    // Processes until nothing is left, since sd-bus may already hold messages that a poll on its
    // socket would not report.
    while (sd_bus_process(bus_, nullptr) > 0) {
    }
    pollfd p[2] = {{sd_bus_get_fd(bus_), short(sd_bus_get_events(bus_)), 0}, {stopFd_, POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (p[1].revents) return;
  }
}

int FakeBusService::Handle(sd_bus_message* m) {
  FakeBusService* self = this;
  // 0 tells sd-bus that the message was not handled here.
  if (!sd_bus_message_is_method_call(m, nullptr, nullptr)) return 0;
  Call call;
  call.interface = sd_bus_message_get_interface(m) ? sd_bus_message_get_interface(m) : "";
  call.member = sd_bus_message_get_member(m) ? sd_bus_message_get_member(m) : "";
  call.interactive = sd_bus_message_get_allow_interactive_authorization(m) > 0;
  const char* signature = sd_bus_message_get_signature(m, 1);
  // Follows the signature one letter at a time: "sb" with "x" and true gives {"x", "1"}. The first
  // letter of another type ends the list, and later arguments are left out.
  for (const char* t = signature; t && *t; ++t) {
    if (*t == 's') {
      const char* s = nullptr;
      sd_bus_message_read_basic(m, 's', &s);
      call.args.push_back(s ? s : "");
    } else if (*t == 'b') {
      int b = 0;
      sd_bus_message_read_basic(m, 'b', &b);
      call.args.push_back(b ? "1" : "0");
    } else if (*t == 'u') {
      uint32_t u = 0;
      sd_bus_message_read_basic(m, 'u', &u);
      call.args.push_back(std::to_string(u));
    } else {
      break;
    }
  }
  Reply reply = self->answer_(call);
  int fds[2] = {-1, -1};
  // When no pipe can be made, both ends stay -1 and the caller gets the empty reply below.
  if (reply.errorName.empty() && reply.type == 'h' && pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
  // Recorded before the answer leaves: a caller that has its answer finds its call here.
  {
    std::lock_guard<std::mutex> g(self->lock_);
    self->calls_.push_back(std::move(call));
    if (fds[1] >= 0) {
      // Just the newest write end is kept, so LastDescriptorReleased speaks of the last pipe
      // alone.
      if (self->lastWriteEnd_ >= 0) close(self->lastWriteEnd_);
      self->lastWriteEnd_ = fds[1];
    }
  }
  int r;
  if (!reply.errorName.empty()) {
    r = sd_bus_reply_method_errorf(m, reply.errorName.c_str(), "%s", reply.errorMessage.c_str());
  } else if (reply.type == 'u') {
    r = sd_bus_reply_method_return(m, "u", reply.number);
  } else if (fds[0] >= 0) {
    r = sd_bus_reply_method_return(m, "h", fds[0]);  // the message sends a copy
    // Were this read end left open, LastDescriptorReleased could not see the callers' copies go.
    close(fds[0]);
  } else {
    r = sd_bus_reply_method_return(m, "");
  }
  self->changed_.notify_all();
  // A positive result marks the call as handled.
  return r < 0 ? r : 1;
}

std::vector<FakeBusService::Call> FakeBusService::Calls() {
  std::lock_guard<std::mutex> g(lock_);
  return calls_;
}

bool FakeBusService::WaitForCalls(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> g(lock_);
  // Counts every call since the service started, so calls that came before the wait count too.
  return changed_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return calls_.size() >= count; });
}

bool FakeBusService::LastDescriptorReleased(int timeoutMs) {
  int fd;
  {
    std::lock_guard<std::mutex> g(lock_);
    fd = lastWriteEnd_;
  }
  if (fd < 0) return false;
  // The write end reports an error once no read end is left.
  pollfd p{fd, 0, 0};
  return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLERR);
}

}  // namespace zrtest
