// A loopback HTTP/1.1 server for the version checker's tests: it keeps every request whole
// (request line, headers, body) and answers each path with the canned answer put there, or
// holds the answer back until released, or closes without one. Each connection is served on a
// thread of its own, so that a held answer does not hold the next request back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "zr_test.h"

namespace verprobetest {

struct CannedAnswer {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::string> headers;  // "Name: value"
  std::string body;
  bool withLength = true;
  // HEAD answers give the headers only; a length given here stands for the body's.
  long long lengthForHead = -1;
  bool hold = false;    // wait for Release() before answering
  bool hangUp = false;  // close without answering
};

struct ReceivedRequest {
  std::string method, target;
  std::vector<std::string> headers;
  std::string body;
};

class SoapServer {
 public:
  SoapServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(listener_, 16) == 0) {
      socklen_t len = sizeof a;
      getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin_port);
      worker_ = std::thread([this] { Loop(); });
    }
  }
  ~SoapServer() {
    Release();
    stopping_ = true;
    if (worker_.joinable()) worker_.join();
    for (std::thread& t : connections_) t.join();
    if (listener_ >= 0) close(listener_);
  }
  SoapServer(const SoapServer&) = delete;
  SoapServer& operator=(const SoapServer&) = delete;

  // Answers requests of the path ("/x"), or of one method on it ("HEAD /x").
  void Answer(const std::string& path, CannedAnswer answer) {
    std::lock_guard<std::mutex> g(lock_);
    answers_[path] = std::move(answer);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  std::vector<ReceivedRequest> Requests() {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
  }
  // Blocks until n requests came in (false after 10 s of real time).
  bool WaitForRequests(size_t n) {
    std::unique_lock<std::mutex> l(lock_);
    return changed_.wait_for(l, zrtest::kHangGuard, [&] { return received_.size() >= n; });
  }
  // Lets held answers go.
  void Release() {
    std::lock_guard<std::mutex> g(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  void Loop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      connections_.emplace_back([this, c] {
        Serve(c);
        close(c);
      });
    }
  }

  bool ReadMore(int c, std::string* in) {
    char buf[4096];
    pollfd p{c, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
    const ssize_t n = recv(c, buf, sizeof buf, 0);
    if (n <= 0) return false;
    in->append(buf, size_t(n));
    return true;
  }

  void Serve(int c) {
    std::string in;
    while (in.find("\r\n\r\n") == std::string::npos)
      if (in.size() > 65536 || !ReadMore(c, &in)) return;
    ReceivedRequest r;
    const size_t headEnd = in.find("\r\n\r\n");
    size_t lineEnd = in.find("\r\n");
    const std::string first = in.substr(0, lineEnd);
    const size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    r.method = first.substr(0, sp1);
    r.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    for (size_t at = lineEnd + 2; at < headEnd; at = lineEnd + 2) {
      lineEnd = in.find("\r\n", at);
      r.headers.push_back(in.substr(at, lineEnd - at));
      if (strncasecmp(r.headers.back().c_str(), "Content-Length:", 15) == 0)
        length = size_t(std::strtoull(r.headers.back().c_str() + 15, nullptr, 10));
    }
    while (in.size() - (headEnd + 4) < length)
      if (!ReadMore(c, &in)) return;
    r.body = in.substr(headEnd + 4, length);
    CannedAnswer a;
    bool found = false;
    {
      std::unique_lock<std::mutex> l(lock_);
      // "METHOD /path" before "/path".
      auto it = answers_.find(r.method + " " + r.target);
      if (it == answers_.end()) it = answers_.find(r.target);
      found = it != answers_.end();
      if (found) a = it->second;
      received_.push_back(r);
      changed_.notify_all();
      if (found && a.hold) changed_.wait(l, [&] { return released_; });
    }
    if (!found) {
      a.status = 404;
      a.reason = "Not Found";
      a.body = "not found";
    }
    if (a.hangUp) return;
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + a.reason + "\r\nConnection: close\r\n";
    for (const std::string& h : a.headers) out += h + "\r\n";
    const bool head = r.method == "HEAD";
    if (head && a.lengthForHead >= 0) out += "Content-Length: " + std::to_string(a.lengthForHead) + "\r\n";
    else if (a.withLength) out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    out += "\r\n";
    if (!head) out += a.body;
    for (size_t sent = 0; sent < out.size();) {
      const ssize_t n = send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += size_t(n);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::condition_variable changed_;
  bool released_ = false;
  std::map<std::string, CannedAnswer> answers_;
  std::vector<ReceivedRequest> received_;
  std::thread worker_;
  std::vector<std::thread> connections_;  // the worker's only
};

}  // namespace verprobetest
