// HTTP through libcurl's multi interface, so that the time-out runs on the process clock (a test's
// manual clock included), and the connection check over the machine's interfaces.
#include "inet.h"

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <mutex>

namespace verprobe {
namespace {

// Guards g_probe, which SetConnectionProbe may swap while another thread is asking for the
// connection state.
std::mutex g_probeLock;
ConnectionProbe g_probe;

// A failed interface query counts as no connection. Entries can come without an address, so
// ifa_addr is tested before its family is read; loopback never counts.
bool AnyInterfaceUp() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* a = list; a != nullptr && !up; a = a->ifa_next)
    up = a->ifa_addr != nullptr && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK) &&
         (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
  freeifaddrs(list);
  return up;
}

bool IsWebAddress(const std::string& url) {
  return curl_strnequal(url.c_str(), "http://", 7) || curl_strnequal(url.c_str(), "https://", 8);
}

struct Transfer {
  const HttpRequest* request;
  HttpAnswer* answer;
  bool tooLarge = false;
};

// Returning fewer bytes than were offered makes curl end the transfer with CURLE_WRITE_ERROR;
// HttpExchange tells the deliberate stops from real failures. With maxBody 100 and 90 bytes held,
// a chunk of 10 is kept, while one of 11 is refused whole and sets tooLarge.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->request->headersOnly) return 0;  // the headers are all that was wanted
  if (t->answer->body.size() + n > t->request->maxBody) {
    t->tooLarge = true;
    return 0;
  }
  t->answer->body.append(data, n);
  return n;
}

// Threads that arrive during the first call wait in call_once until curl's global state is ready.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Drives one transfer to its end on the calling thread. Failures come back in the answer's outcome
// and error, and whatever status and body had arrived by then stay in it.
HttpAnswer HttpExchange(const HttpRequest& request) {
  HttpAnswer answer;
  if (!IsWebAddress(request.url)) {
    answer.error = "not an http or https address";
    return answer;
  }
  InitCurlOnce();
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  if (easy == nullptr || multi == nullptr) {
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    answer.error = "out of memory";
    return answer;
  }
  Transfer t{&request, &answer};
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(request.url));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  if (request.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    // curl keeps this pointer without copying, so request.body must stay unchanged until the
    // transfer ends. The explicit size below lets the body hold zero bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  for (const std::string& h : request.headers) headers = curl_slist_append(headers, h.c_str());
  // curl would otherwise wait for a "100 Continue" before sending a larger body.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_multi_add_handle(multi, easy);

  const ULONGLONG start = GetTickCount64();
  CURLcode code = CURLE_OK;
  bool done = false, timedOut = false, cancelled = false;
  while (!done) {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        code = msg->data.result;
        done = true;
      }
    }
    // Completion is tested before cancellation and the time limit, so a transfer that finishes in
    // this pass keeps its own result.
    if (done) break;
    if (request.cancel != nullptr && *request.cancel) {
      cancelled = true;
      break;
    }
    // The limit covers the whole exchange, redirects included, not each wait.
    if (GetTickCount64() - start >= request.timeoutMs) {
      timedOut = true;
      break;
    }
    // Short real waits, so that a manual clock's advance is seen soon.
    curl_multi_poll(multi, nullptr, 0, 20, nullptr);
  }

  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_off_t length = -1;
  if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    answer.contentLength = length;
  // Cancelled and timed-out transfers leave code at CURLE_OK, so they must be sorted out before it
  // is examined. A write error counts as success only when headersOnly caused it and a status had
  // arrived.
  if (cancelled) {
    answer.outcome = HttpAnswer::kCancelled;
  } else if (timedOut) {
    answer.outcome = HttpAnswer::kTimedOut;
  } else if (t.tooLarge) {
    answer.outcome = HttpAnswer::kTooLarge;
  } else if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && request.headersOnly && answer.status != 0)) {
    answer.outcome = HttpAnswer::kOk;
  } else {
    if (code == CURLE_PEER_FAILED_VERIFICATION) answer.outcome = HttpAnswer::kUnverified;
    answer.error = curl_easy_strerror(code);
  }
  // The easy handle leaves the multi handle before either is destroyed, and the header list goes
  // last because curl only borrows it.
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  return answer;
}

// A request that starts on https may not be redirected down to http; one that starts on http may
// go to either.
const char* RedirectProtocols(const std::string& url) {
  return curl_strnequal(url.c_str(), "https://", 8) ? "https" : "http,https";
}

// Hands back the previous probe so that a caller can restore it; an empty one brings back the
// interface check.
ConnectionProbe SetConnectionProbe(ConnectionProbe probe) {
  std::lock_guard<std::mutex> g(g_probeLock);
  ConnectionProbe previous = std::move(g_probe);
  g_probe = std::move(probe);
  return previous;
}

}  // namespace verprobe

BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
  verprobe::ConnectionProbe probe;
  {
    // The probe is copied under the lock and called outside it, so it may itself call
    // SetConnectionProbe without deadlock.
    std::lock_guard<std::mutex> g(verprobe::g_probeLock);
    probe = verprobe::g_probe;
  }
  const bool connected = probe ? probe() : verprobe::AnyInterfaceUp();
  if (flags != nullptr) *flags = connected ? INTERNET_CONNECTION_LAN : 0;
  return connected ? TRUE : FALSE;
}
