// The program's HTTP exchanges (libcurl): one request with its time-out on the process clock, and
// whether the machine has a network connection at all.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace verprobe {

struct HttpRequest {
  std::string url;
  std::string method = "GET";  // "GET", "HEAD" or "POST"
  std::vector<std::string> headers;
  std::string body;
  DWORD timeoutMs = 10000;
  // Bodies beyond this fail the request as too large.
  size_t maxBody = 0;
  // Ends the transfer once the headers are in (a GET asked only for its length).
  bool headersOnly = false;
  // Follows up to five redirections: from an https address to https ones only.
  bool followRedirects = false;
  // Ends the transfer early (kCancelled) once it turns true.
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpAnswer {
  // kUnverified: the server's certificate did not prove who it is.
  enum Outcome { kOk, kTimedOut, kTooLarge, kFailed, kCancelled, kUnverified };
  Outcome outcome = kFailed;
  long status = 0;
  std::string body;
  // The answer's Content-Length, -1 when it gave none.
  int64_t contentLength = -1;
  // What failed, for kFailed.
  std::string error;
};

// Only http and https addresses are asked for; anything else fails at once.
HttpAnswer HttpExchange(const HttpRequest& request);

// The protocols a redirection from the address may go to (libcurl's list): "https" from https,
// so that a secure request never goes on in the clear; "http,https" from http.
const char* RedirectProtocols(const std::string& url);

// Whether an interface other than loopback is up with an address. A test puts its own answer in
// place and gets back the probe it replaces (empty restores the default).
using ConnectionProbe = std::function<bool()>;
ConnectionProbe SetConnectionProbe(ConnectionProbe probe);

}  // namespace verprobe

#define INTERNET_CONNECTION_LAN 0x02

// TRUE when the machine has a connection; *flags gets INTERNET_CONNECTION_LAN then, else 0.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
