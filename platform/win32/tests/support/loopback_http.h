// A tiny HTTP/1.0 server on 127.0.0.1 for tests: one thread, one request per connection, GET and
// HEAD of the bodies the test puts in (with or without a Content-Length), 404 for anything else.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zrtest {

// The test's thread and the serving thread share files_ under lock_, and stop_ and requests_ as
// atomics. The constructor sets fd_ and port_ before the thread starts, so both sides read them
// without a lock.
class LoopbackHttpServer {
 public:
  LoopbackHttpServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, so servers running side by side do not collide;
    // getsockname reads back its choice.
    a.sin_port = 0;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(fd_, 16) == 0) {
      socklen_t len = sizeof(a);
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin_port);
      // When bind or listen fails, no thread starts and port_ stays 0.
      thread_ = std::thread([this] { Serve(); });
    }
  }
  ~LoopbackHttpServer() {
    stop_ = true;
    // The join comes before the close because the thread polls fd_ until it sees stop_.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Serves body at path; without a length the body ends when the connection closes.
  void Put(const std::string& path, std::string body, bool withLength = true,
           std::string contentType = "application/octet-stream") {
    std::lock_guard<std::mutex> g(lock_);
    // Replaces an earlier body at the same path.
    files_[path] = File{std::move(body), withLength, std::move(contentType)};
  }
  int port() const { return port_; }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int requests() const { return requests_; }

 private:
  struct File {
    std::string body;
    bool withLength = true;
    std::string type;
  };

  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // Waking every 20 ms lets the loop notice stop_ when no client connects.
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Answer(c);
      close(c);
    }
  }

  void Answer(int c) {
    std::string request;
    char buf[1024];
    // The header may arrive in pieces, so the search runs over everything received so far.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      pollfd p{c, POLLIN, 0};
      // A client silent for 2 s is dropped, since it holds up the one thread that serves
      // everybody.
      if (poll(&p, 1, 2000) <= 0) return;
      ssize_t n = recv(c, buf, sizeof(buf), 0);
      if (n <= 0) return;
      request.append(buf, size_t(n));
    }
    ++requests_;
    size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    // For "GET /a.bin HTTP/1.0" sp1 is 3 and sp2 is 10, so the path is the 6 characters from index
    // 4.
    std::string method = request.substr(0, sp1), path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    File f;
    bool found;
    {
      std::lock_guard<std::mutex> g(lock_);
      auto it = files_.find(path);
      found = it != files_.end();
      // Copied so that sending needs no lock and a Put meanwhile cannot change this answer.
      if (found) f = it->second;
    }
    std::string head;
    if (!found) {
      head = "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\n";
      f.body = "not found";
    } else {
      head = "HTTP/1.0 200 OK\r\nContent-Type: " + f.type + "\r\n";
      if (f.withLength) head += "Content-Length: " + std::to_string(f.body.size()) + "\r\n";
      head += "\r\n";
    }
    // HEAD gets the same header as GET, with the length of the body it leaves out.
    std::string out = head + (method == "HEAD" ? std::string() : f.body);
    size_t sent = 0;
    while (sent < out.size()) {
      // send may take part of the data. MSG_NOSIGNAL turns a connection closed by the client into
      // an error return instead of a SIGPIPE.
      ssize_t n = send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += size_t(n);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex lock_;
  std::map<std::string, File> files_;
  std::thread thread_;
};

}  // namespace zrtest
