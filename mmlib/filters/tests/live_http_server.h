// A scriptable HTTP server on 127.0.0.1 for the live source's tests: one thread per connection,
// each path answered by a reply the test describes (status line, headers, body, and how the
// peer misbehaves: cut the body short, stall, send headers without end).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace livetest {

// The defaults make a complete 200 reply, so a test sets just what differs. Answer looks at
// endlessHeaders first, then endlessBody, then sendBytes and stall; an earlier one makes the later
// ones moot.
struct Reply {
  std::string status = "HTTP/1.0 200 OK";
  std::string type = "application/octet-stream";
  std::string body;
  std::string extraHeaders;  // whole lines with their CRLF
  // Content-Length: -1 none, -2 the body's own, else the number given (a lie when it differs).
  long long length = -2;
  size_t sendBytes = std::string::npos;  // of the body, then the peer closes (or stalls)
  bool stall = false;                    // after sendBytes: keep the connection open, silent
  bool endlessHeaders = false;           // header lines without end
  bool endlessBody = false;              // the body repeated without end
};

// The accept thread and the connection threads share replies_, counts_ and last_ with the test
// under lock_. Their waits poll for 20 ms at a time and then look at stop_, so the destructor can
// join them soon.
class Server {
 public:
  Server() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back for Url. Listening
    // starts before the thread does, so early connections queue.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(fd_, 16) == 0) {
      socklen_t len = sizeof(a);
      getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
      port_ = ntohs(a.sin_port);
      accept_ = std::thread([this] { Accept(); });
    }
  }
  ~Server() {
    stop_ = true;
    // The accept thread goes first: after that nothing adds to connections_, so the loop can walk
    // it without the lock, which a thread in Answer may still need.
    if (accept_.joinable()) accept_.join();
    for (std::thread& t : connections_) t.join();
    if (fd_ >= 0) close(fd_);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void Put(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> g(lock_);
    replies_[path] = std::move(reply);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::u16string WideUrl(const std::string& path) const {
    std::string u = Url(path);
    return std::u16string(u.begin(), u.end());
  }
  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    return counts_[path];
  }
  std::string LastRequest() {
    std::lock_guard<std::mutex> g(lock_);
    return last_;
  }

 private:
  void Accept() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::lock_guard<std::mutex> g(lock_);
      // c is captured by value because the thread outlives this pass of the loop. Closing it here
      // covers the early returns of Answer, and the close marks the end of a body sent without a
      // length.
      connections_.emplace_back([this, c] {
        Answer(c);
        close(c);
      });
    }
  }

  bool Send(int c, const char* p, size_t n) {
    size_t sent = 0;
    while (sent < n && !stop_) {
      pollfd q{c, POLLOUT, 0};
      if (poll(&q, 1, 20) <= 0) continue;
      // send may take part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
      // peer into an error; SIGPIPE would end the test process.
      ssize_t k = send(c, p + sent, n - sent, MSG_NOSIGNAL);
      if (k <= 0) return false;
      sent += size_t(k);
    }
    return sent == n;
  }
  bool Send(int c, const std::string& s) { return Send(c, s.data(), s.size()); }

  void Answer(int c) {
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 && !stop_) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = recv(c, buf, sizeof(buf), 0);
      if (n <= 0) return;
      request.append(buf, size_t(n));
    }
    // For GET /a HTTP/1.0 the spaces are at 3 and 6, so the path is the two characters from 4. A
    // query string would stay part of it.
    size_t sp1 = request.find(' '), sp2 = request.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    Reply r;
    bool found;
    {
      // The reply is copied so that it can be sent without the lock; a stalled connection would
      // otherwise block Put, Requests and the other connections. Unknown paths are counted too.
      std::lock_guard<std::mutex> g(lock_);
      ++counts_[path];
      last_ = request;
      auto it = replies_.find(path);
      found = it != replies_.end();
      if (found) r = it->second;
    }
    if (!found) {
      Send(c, "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found");
      return;
    }
    std::string head = r.status + "\r\nContent-Type: " + r.type + "\r\n" + r.extraHeaders;
    if (r.length == -2) head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    if (r.length >= 0) head += "Content-Length: " + std::to_string(r.length) + "\r\n";
    if (r.endlessHeaders) {
      // head goes out without the blank line that ends the headers, so the client keeps waiting
      // for more of them.
      if (!Send(c, head)) return;
      const std::string line = "X-Filler: " + std::string(100, 'x') + "\r\n";
      while (!stop_ && Send(c, line)) {
      }
      return;
    }
    if (!Send(c, head + "\r\n")) return;
    if (r.endlessBody) {
      while (!stop_ && Send(c, r.body)) {
      }
      return;
    }
    const size_t n = r.sendBytes < r.body.size() ? r.sendBytes : r.body.size();
    if (!Send(c, r.body.data(), n)) return;
    if (r.stall) {
      while (!stop_) {
        pollfd p{c, POLLIN, 0};
        // Bytes from the client are read and dropped; a result of 0 or less means it has gone,
        // which ends the stall before stop_ does.
        if (poll(&p, 1, 20) > 0 && recv(c, buf, sizeof(buf), 0) <= 0) return;
      }
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, int> counts_;
  std::string last_;
  std::thread accept_;
  std::vector<std::thread> connections_;
};

}  // namespace livetest
