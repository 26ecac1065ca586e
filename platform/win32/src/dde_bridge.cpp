// DDE between processes: the bridge window, its thread, the socket reader and the proxies.
//
// Threads: the bridge thread owns the bridge window and every proxy window and runs their
// message loop; the reader thread only accepts, reads and queues frames for the bridge thread
// (and hands initiate answers to the waiting bridge thread). Only the bridge thread writes.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shellplat_utf.h"
#include "shlobj.h"
#include "win32/atoms.h"
#include "win32/dde.h"
#include "win32/errors.h"
#include "win32/handles.h"
#include "win32/memory.h"
#include "win32/profile.h"
#include "win32/registry.h"
#include "win32/sync.h"
#include "win32/window.h"

namespace win32 {
namespace {

using Clock = std::chrono::steady_clock;

// ---- frames ----
// u32 length of what follows, u8 type, then the fields (little-endian integers, strings as
// u32 length and bytes).
enum FrameType : uint8_t {
  kInitiate = 1,       // u32 request, u64 client, str application, str topic
  kInitiateReply = 2,  // u32 request, u32 count, count x (u64 server, str application, str topic)
  // The token is the client's own memory handle as a number. It has no meaning to the receiver,
  // which sends it back in kAck so that the client can be given its handle again.
  kExecute = 3,        // u64 to, u64 from, u64 token, u8 unicode, str commands
  kAck = 4,            // u64 to, u64 from, u16 status, u64 token
  kTerminate = 5,      // u64 to, u64 from
  kClosed = 0xFF,      // not on the wire: the connection ended
};

// A longer length, or a length of zero, makes the reader thread end the connection.
constexpr uint32_t kMaxFrame = 16u << 20;

// Builds one frame. The first four bytes are held free by the constructor and filled in by Done(),
// when the length is known.
class FrameWriter {
 public:
  explicit FrameWriter(uint8_t type) {
    buf_.assign(4, '\0');
    U8(type);
  }
  FrameWriter& U8(uint8_t v) { return Raw(&v, 1); }
  FrameWriter& U16(uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    return Raw(b, 2);
  }
  FrameWriter& U32(uint32_t v) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return Raw(b, 4);
  }
  FrameWriter& U64(uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    return Raw(b, 8);
  }
  FrameWriter& Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    return Raw(s.data(), s.size());
  }
  std::string Done() {
    // The length leaves out its own four bytes. A kTerminate frame has one type byte and two u64
    // fields, so n is 17 and the string is 21 bytes long.
    uint32_t n = static_cast<uint32_t>(buf_.size() - 4);
    for (int i = 0; i < 4; ++i) buf_[i] = static_cast<char>(n >> (8 * i));
    return buf_;
  }

 private:
  FrameWriter& Raw(const void* p, size_t n) {
    buf_.append(static_cast<const char*>(p), n);
    return *this;
  }
  std::string buf_;
};

// Takes the fields of a frame body in order. The first read past the end clears ok(), and later
// reads then give zero or an empty string without moving on, so a handler can read its fields
// first and check ok() once afterwards.
class FrameReader {
 public:
  explicit FrameReader(const std::string& body) : s_(body) {}
  bool ok() const { return ok_; }
  uint8_t U8() { return static_cast<uint8_t>(Int(1)); }
  uint16_t U16() { return static_cast<uint16_t>(Int(2)); }
  uint32_t U32() { return static_cast<uint32_t>(Int(4)); }
  uint64_t U64() { return Int(8); }
  std::string Str() {
    uint32_t n = U32();
    // pos_ never passes the end, so this subtraction cannot wrap; adding the received n to pos_ is
    // avoided.
    if (!ok_ || n > s_.size() - pos_) {
      ok_ = false;
      return std::string();
    }
    std::string out = s_.substr(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  uint64_t Int(size_t n) {
    if (!ok_ || s_.size() - pos_ < n) {
      ok_ = false;
      return 0;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(s_[pos_ + i])) << (8 * i);
    pos_ += n;
    return v;
  }
  // A reference, not a copy: the body must outlive the reader.
  const std::string& s_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Names its connection by id, so a queued frame can outlive the connection; a reply to it then
// finds nothing in Send and is dropped.
struct Frame {
  uint64_t conn = 0;
  uint8_t type = 0;
  std::string body;  // after the type byte
};

// ---- state shared between the threads ----

// Closed when the last holder lets go, so that a descriptor number is never reused while a
// writer still holds it.
struct Connection {
  ~Connection() {
    if (fd >= 0) close(fd);
  }
  // Taken from a counter that just goes up, so the id of an ended connection does not come to mean
  // a later one.
  uint64_t id = 0;
  int fd = -1;
  uint32_t peerPid = 0;
  // True when this process connected in order to send an initiate. DropProxy closes such a
  // connection with its last proxy and leaves accepted ones to the process that made them.
  bool outgoing = false;
  std::string inbox;  // reader thread only
};

struct AckEntry {
  // A window handle of the answering process, meaningful there alone.
  uint64_t server = 0;
  std::string application, topic;
};

struct PendingInitiate {
  uint64_t conn = 0;
  // Set by an answer, by the deadline, by the end of the connection or by a failed send; in the
  // last three cases acks stays empty.
  bool done = false;
  std::vector<AckEntry> acks;
  Clock::time_point deadline;
};

// One local window's talk with one remote window. It is removed once both sides have terminated,
// as DDE has each side answer a terminate with its own.
struct Conversation {
  bool localTerminated = false;   // the local window sent WM_DDE_TERMINATE
  bool remoteTerminated = false;  // the remote window did
};

// A window in this process that stands for one window of another process. Local windows hold their
// DDE conversations with it, and what they send to it goes out as frames.
struct Proxy {
  HWND hwnd = nullptr;
  uint64_t conn = 0;
  uint64_t remote = 0;  // the window it stands for, as the other process numbers it
  // Keyed by the local window; messages from a window without an entry here are not carried over.
  std::map<HWND, Conversation> partners;
  std::map<HGLOBAL, uint64_t> pendingExecutes;  // our copy of a command -> the remote's handle
  // Points to a list on the stack of OnRemoteInitiate. While it is set, an incoming WM_DDE_ACK is
  // read as the answer to an initiate, and the proxy is not dropped for want of partners.
  std::vector<AckEntry>* collecting = nullptr;  // while an initiate goes round this process
};

// Posted to the bridge window by the reader thread when frames wait in tasks_; the next one is
// posted by StopLocked.
constexpr UINT kTaskMessage = WM_APP + 0x3E0;
constexpr UINT kStopMessage = WM_APP + 0x3E1;
const char kBridgeClass[] = "ZrDdeBridgeWindow";
const char kProxyClass[] = "ZrDdeProxyWindow";

// Joins local DDE windows to those of other processes. A local initiate goes out to each peer's
// socket, and the answers become proxies, through which later messages travel. Frames from outside
// are queued by the reader thread and handled by the bridge thread in OnTasks. Members used by
// several threads are atomic or guarded by lock_, while the proxy maps have no lock and belong to
// the bridge thread. lock_ is not recursive, so Find, Add, Close, Send and Folder must be called
// without it.
class Bridge {
 public:
  static Bridge& Get() {
    static Bridge* b = new Bridge;  // never destroyed: its threads are stopped at exit
    return *b;
  }

  bool Start();
  void Stop();
  // Expects startStop_ to be held by the caller, and lock_ not.
  void StopLocked();
  bool Running() {
    std::lock_guard<std::mutex> g(lock_);
    return running_;
  }
  std::string Folder() {
    std::lock_guard<std::mutex> g(lock_);
    return folder_;
  }
  void SetTimeout(DWORD ms) { timeoutMs_ = ms; }
  bool CheckPeer(const DdePeer& peer) {
    // The check is copied and then called without lock_, so that it can itself call functions here
    // that take the lock.
    std::function<bool(const DdePeer&)> check;
    {
      std::lock_guard<std::mutex> g(lock_);
      check = peerCheck_;
    }
    bool ok = check ? check(peer) : DdePeerAllowed(peer);
    if (!ok) ++refused_;
    return ok;
  }
  void SetPeerCheck(std::function<bool(const DdePeer&)> check) {
    std::lock_guard<std::mutex> g(lock_);
    peerCheck_ = std::move(check);
  }
  size_t Refused() const { return refused_.load(); }

 private:
  // ---- start and stop ----
  static std::string ChooseFolder();
  static bool PrepareFolder(const std::string& folder);
  void BridgeThread(std::promise<bool>* ready);
  void ReaderThread();
  void Wake();

  // ---- bridge thread ----
  static LRESULT CALLBACK BridgeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ProxyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnBroadcastInitiate(HWND client, LPARAM atoms);
  void OnTasks();
  void OnRemoteInitiate(uint64_t conn, FrameReader& in);
  void OnRemoteExecute(uint64_t conn, FrameReader& in);
  void OnRemoteAck(uint64_t conn, FrameReader& in);
  void OnRemoteTerminate(uint64_t conn, FrameReader& in);
  void OnConnectionClosed(uint64_t conn);
  LRESULT OnProxyMessage(Proxy& p, UINT msg, WPARAM wParam, LPARAM lParam);
  Proxy* ProxyFor(uint64_t conn, uint64_t remote, bool create);
  void DropProxy(HWND hwnd);
  void DropConversationIfDone(Proxy& p, HWND partner);
  void ShutdownOnBridgeThread();
  bool IsOurWindow(HWND h) const { return h == bridgeHwnd_.load() || proxies_.count(h) != 0; }

  // ---- connections (any thread, under lock_) ----
  std::shared_ptr<Connection> Find(uint64_t id);
  uint64_t Add(int fd, uint32_t peerPid, bool outgoing);
  void Close(uint64_t id);
  bool Send(uint64_t conn, const std::string& frame);
  std::vector<std::pair<uint32_t, std::string>> Peers();
  int ConnectTo(const std::string& path, uint32_t pid, uint32_t* peerPid);

  std::mutex startStop_;  // one Start or Stop at a time
  std::mutex lock_;
  bool running_ = false;
  std::string folder_, socketPath_;
  int listenFd_ = -1;
  // An eventfd that gets the reader thread out of poll when there is a new socket, a new deadline
  // or an order to exit.
  int wakeFd_ = -1;
  std::thread bridgeThread_, readerThread_;
  // Null until the bridge thread has made the window, and again after a stop.
  std::atomic<HWND> bridgeHwnd_{nullptr};
  std::atomic<std::thread::id> bridgeThreadId_{}, readerThreadId_{};
  std::atomic<bool> stopping_{false};
  // Set after the bridge thread has been joined, whereas stopping_ is set before; the reader keeps
  // running while the bridge thread winds up.
  std::atomic<bool> readerExit_{false};
  std::atomic<DWORD> timeoutMs_{5000};
  std::function<bool(const DdePeer&)> peerCheck_;
  std::atomic<size_t> refused_{0};
  // Shared, so that a Send under way keeps its connection, and with it the descriptor, after the
  // reader thread has removed the entry.
  std::map<uint64_t, std::shared_ptr<Connection>> conns_;
  uint64_t nextConn_ = 1;
  std::deque<Frame> tasks_;
  std::map<uint32_t, PendingInitiate> pending_;
  uint32_t nextRequest_ = 1;
  HANDLE replyEvent_ = nullptr;  // set whenever an initiate answer arrives or times out

  // Bridge thread only.
  std::map<HWND, Proxy> proxies_;
  // The proxy window for a connection and a remote window. Two processes can use the same window
  // number, so the connection is part of the key. Entries come and go together with those of
  // proxies_.
  std::map<std::pair<uint64_t, uint64_t>, HWND> byRemote_;
  std::map<uint64_t, int> proxyCount_;  // proxies per connection
};

// ---- folder and sockets ----

// The session: the display and the folders the data and registry come from. Processes of
// other sessions of the same user keep to their own folders and never answer each other.
std::string SessionName() {
  std::string display;
  if (const char* d = std::getenv("DISPLAY"); d && *d) {
    display = d;
    // ":0" and ":0.0" are the same display.
    size_t colon = display.rfind(':');
    // Searched after the colon, so dots in a host name stay: "host.lan:0.0" becomes "host.lan:0".
    size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && dot != std::string::npos) display.erase(dot);
  } else if (const char* w = std::getenv("WAYLAND_DISPLAY"); w && *w) {
    display = std::string("wayland:") + w;
  }
  // The line breaks keep the three parts apart, so that moving characters from one to the next
  // gives a different key.
  const std::string key = display + '\n' + ProfileDirectory() + '\n' + RegistryDirectory();
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : key) hash = (hash ^ c) * 1099511628211ull;
  // "s-", 16 hex digits and the final zero take 19 of the 24 bytes.
  char name[24];
  std::snprintf(name, sizeof name, "s-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

// The user's runtime folder, else the user's own configuration folder: never a name in a shared
// folder that another user could take first.
std::string Bridge::ChooseFolder() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  std::string base;
  // A relative path is not used, as it would depend on the current folder.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    char config[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, 0, config))) return std::string();
    base = config;
    // The result is not looked at: the folder mostly exists, and if it could not be made, the
    // mkdir in OwnFolder fails.
    mkdir(base.c_str(), 0700);
  }
  return base + "/zr-dde/" + SessionName();
}

// A folder of ours alone: a real folder (no link), owned by us, no access for others.
bool OwnFolder(const std::string& folder) {
  // A folder that is there already is accepted for the moment and judged by the tests below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat describes a link itself, where stat would describe its target and let the link pass.
  if (lstat(folder.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 0077) != 0) return false;
  return true;
}

// The session's folder and the one above it must be ours alone.
bool Bridge::PrepareFolder(const std::string& folder) {
  const size_t slash = folder.rfind('/');
  // The upper folder comes first, since mkdir makes a single level. The empty name that
  // ChooseFolder gives on failure has no slash and is refused.
  return slash != std::string::npos && OwnFolder(folder.substr(0, slash)) && OwnFolder(folder);
}

// Opens the listening socket and fills the members under lock_, then starts the two threads and
// waits up to ten seconds for the bridge window. Returns true at once when already running. After
// a failure nothing is left open, and it can be called again.
bool Bridge::Start() {
  std::lock_guard<std::mutex> serial(startStop_);
  std::unique_lock<std::mutex> g(lock_);
  if (running_) return true;
  std::string folder = ChooseFolder();
  if (!PrepareFolder(folder)) return false;
  std::string path = folder + "/" + std::to_string(getpid()) + ".sock";
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  // sun_path is a short array, and the name must fit together with its final zero.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A file left by an earlier process with the same pid would make bind fail.
  unlink(path.c_str());
  // The mode is narrowed before listen, and no connection can be made until then.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  folder_ = folder;
  socketPath_ = path;
  listenFd_ = fd;
  wakeFd_ = wake;
  // Manual reset: once set it stays set until the waiting loop in OnBroadcastInitiate resets it.
  replyEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  stopping_ = false;
  readerExit_ = false;
  running_ = true;
  // Released before the threads start, because the reader takes the lock in each round and
  // StopLocked below needs it too.
  g.unlock();

  static std::once_flag atExit;
  // Registered once for the life of the process, however often the bridge is started.
  std::call_once(atExit, [] { std::atexit([] { Bridge::Get().Stop(); }); });

  std::promise<bool> ready;
  std::future<bool> readyFuture = ready.get_future();
  readerThread_ = std::thread([this] { ReaderThread(); });
  // ready is a local of this function, passed by reference. After a time-out StopLocked joins the
  // thread before ready goes out of scope.
  bridgeThread_ = std::thread([this, &ready] { BridgeThread(&ready); });
  if (readyFuture.wait_for(std::chrono::seconds(10)) != std::future_status::ready || !readyFuture.get()) {
    StopLocked();
    return false;
  }
  return true;
}

void Bridge::Stop() {
  // The bridge's own threads cannot wait for themselves.
  auto self = std::this_thread::get_id();
  if (self == bridgeThreadId_.load() || self == readerThreadId_.load()) return;
  std::lock_guard<std::mutex> serial(startStop_);
  StopLocked();
}

void Bridge::StopLocked() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // Nothing to do when never started or already stopped.
    if (!running_ || stopping_) return;
    stopping_ = true;
  }
  // The bridge thread goes first: it still has to say goodbye to its partners and send or close on
  // connections that the reader serves.
  if (bridgeThread_.joinable()) {
    // Without a window the thread has ended by itself.
    if (HWND h = bridgeHwnd_.load()) PostMessageA(h, kStopMessage, 0, 0);
    bridgeThread_.join();
  }
  // Set before the wake-up, so that the reader finds it when poll returns.
  readerExit_ = true;
  Wake();
  if (readerThread_.joinable()) readerThread_.join();
  // The system may give the same id to a later thread, and Stop would take that one for a thread
  // of the bridge.
  bridgeThreadId_ = std::thread::id();
  readerThreadId_ = std::thread::id();
  std::lock_guard<std::mutex> g(lock_);
  // Both threads have ended, so these were normally the last holders, and the descriptors are
  // closed by the destructor of Connection.
  conns_.clear();
  tasks_.clear();
  pending_.clear();
  close(listenFd_);
  close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
  unlink(socketPath_.c_str());
  if (replyEvent_) CloseHandle(replyEvent_);
  replyEvent_ = nullptr;
  bridgeHwnd_ = nullptr;
  running_ = false;
}

void Bridge::Wake() {
  uint64_t one = 1;
  if (wakeFd_ >= 0) {
    // The value written is added to the eventfd's counter. Should the counter be full, the write
    // fails, but the descriptor is then readable anyway and the reader still wakes.
    ssize_t r = write(wakeFd_, &one, sizeof one);
    (void)r;
  }
}

std::shared_ptr<Connection> Bridge::Find(uint64_t id) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = conns_.find(id);
  return it == conns_.end() ? nullptr : it->second;
}

// Takes ownership of the descriptor and gives back the id by which the rest of the class refers to
// the connection.
uint64_t Bridge::Add(int fd, uint32_t peerPid, bool outgoing) {
  uint64_t id;
  {
    std::lock_guard<std::mutex> g(lock_);
    auto c = std::make_shared<Connection>();
    c->id = id = nextConn_++;
    c->fd = fd;
    c->peerPid = peerPid;
    c->outgoing = outgoing;
    conns_[id] = c;
  }
  Wake();  // the reader polls the new socket from now on
  return id;
}

void Bridge::Close(uint64_t id) {
  std::lock_guard<std::mutex> g(lock_);
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  shutdown(it->second->fd, SHUT_RDWR);  // the reader sees the end and closes the descriptor
}

// Writes a whole frame; a peer that takes nothing for the time-out is cut off.
bool Bridge::Send(uint64_t conn, const std::string& frame) {
  auto c = Find(conn);
  if (!c) return false;
  size_t done = 0;
  // One deadline for the whole frame; bytes that get through do not extend it. It is looked at
  // when the socket's buffer is full.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_.load());
  while (done < frame.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the process.
    ssize_t n = send(c->fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd p = {c->fd, POLLOUT, 0};
      // Room in the buffer leads to another try. A time-out or an error of poll falls through to
      // the close.
      if (left > 0 && poll(&p, 1, static_cast<int>(left)) > 0) continue;
    }
    // Part of the frame may be out already, and a next frame would be read as its remainder, so
    // the connection is given up.
    Close(conn);
    return false;
  }
  return true;
}

// The other processes' sockets: "<pid>.sock" files of this user in the folder.
std::vector<std::pair<uint32_t, std::string>> Bridge::Peers() {
  std::vector<std::pair<uint32_t, std::string>> out;
  std::string folder = Folder();
  DIR* d = opendir(folder.c_str());
  if (!d) return out;
  const uint32_t self = static_cast<uint32_t>(getpid());
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // "123.sock" passes, with the dot at 3 and 3 + 5 equal to its length. ".sock", "123.sock.bak"
    // and, by the digit test below, "12a.sock" are passed over.
    size_t dot = name.find(".sock");
    if (dot == std::string::npos || dot == 0 || dot + 5 != name.size()) continue;
    if (name.find_first_not_of("0123456789") != dot) continue;
    uint32_t pid = static_cast<uint32_t>(std::stoul(name.substr(0, dot)));
    if (pid == self) continue;
    std::string path = folder + "/" + name;
    struct stat st;
    // Skips what is no socket or belongs to another user; lstat keeps a link from passing as its
    // target.
    if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) continue;
    out.emplace_back(pid, path);
  }
  closedir(d);
  return out;
}

// Connects to a peer and has it checked before a byte is sent. Returns the descriptor, which the
// caller then owns, or -1 with nothing left open.
int Bridge::ConnectTo(const std::string& path, uint32_t pid, uint32_t* peerPid) {
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // A Unix socket connects at once or fails, even when non-blocking, so there is no connection in
  // progress to wait for.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // Saved because close may change errno. The file is removed when the connection was refused
    // and kill reports that no process has this pid; a live process that is merely busy keeps its
    // socket.
    int err = errno;
    close(fd);
    // A socket left behind by a process that is gone.
    if (err == ECONNREFUSED && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlink(path.c_str());
    return -1;
  }
  // The kernel supplies these values, so the pid passed on does not rest on the name of the file.
  ucred cred = {};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      !CheckPeer(DdePeer{static_cast<uint32_t>(cred.pid), static_cast<uint32_t>(cred.uid),
                         static_cast<uint32_t>(cred.gid)})) {
    close(fd);
    return -1;
  }
  *peerPid = static_cast<uint32_t>(cred.pid);
  return fd;
}

// ---- the reader thread ----

void Bridge::ReaderThread() {
  readerThreadId_ = std::this_thread::get_id();
  std::vector<char> chunk(64 * 1024);
  // Each round builds the poll list anew, because connections come and go. Entry 0 is the wake-up
  // descriptor, entry 1 the listening socket, and entry i from 2 on belongs to polled[i - 2].
  for (;;) {
    std::vector<pollfd> fds;
    // Holds the connections for the length of the round, so that no descriptor is closed, and its
    // number reused, while poll has it.
    std::vector<std::shared_ptr<Connection>> polled;
    int timeout = -1;
    if (readerExit_) break;
    {
      std::lock_guard<std::mutex> g(lock_);
      fds.push_back({wakeFd_, POLLIN, 0});
      fds.push_back({listenFd_, POLLIN, 0});
      for (auto& [id, c] : conns_) {
        fds.push_back({c->fd, POLLIN, 0});
        polled.push_back(c);
      }
      // Initiate answers that are overdue count as empty.
      auto now = Clock::now();
      bool expired = false;
      for (auto& [id, p] : pending_) {
        if (p.done) continue;
        if (p.deadline <= now) {
          p.done = true;
          expired = true;
        } else {
          // duration_cast cuts off fractions, so with 0.4 ms left the time-out would be 0 and the
          // loop would spin until the deadline; one more lets poll return after it.
          auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.deadline - now).count() + 1;
          if (timeout < 0 || ms < timeout) timeout = static_cast<int>(ms);
        }
      }
      if (expired && replyEvent_) SetEvent(replyEvent_);
    }
    int n = poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) break;
    if (readerExit_) break;
    // After a time-out or a signal there is nothing to read; the next round marks the overdue
    // requests.
    if (n <= 0) continue;
    if (fds[0].revents) {
      uint64_t v;
      // Reading sets the counter back to zero, without which poll would return at once again.
      ssize_t r = read(wakeFd_, &v, sizeof v);
      (void)r;
    }
    if (fds[1].revents & POLLIN) {
      // Takes in the waiting connections until accept4 has no more to give.
      for (;;) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        ucred cred = {};
        socklen_t len = sizeof cred;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
            !CheckPeer(DdePeer{static_cast<uint32_t>(cred.pid), static_cast<uint32_t>(cred.uid),
                               static_cast<uint32_t>(cred.gid)})) {
          close(fd);
          continue;
        }
        // Joins the poll list in the next round; fds and polled of this round stay as they are.
        Add(fd, static_cast<uint32_t>(cred.pid), false);
      }
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      auto& c = polled[i - 2];
      bool ended = false;
      // Reads until the socket has nothing more for now. A result of 0 means that the other side
      // has closed, and is treated like an error.
      for (;;) {
        ssize_t r = recv(c->fd, chunk.data(), chunk.size(), 0);
        if (r > 0) {
          c->inbox.append(chunk.data(), static_cast<size_t>(r));
          continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        ended = true;
        break;
      }
      // Whole frames go to the bridge thread; answers to initiates to the waiting initiator.
      bool posted = false;
      while (!ended && c->inbox.size() >= 4) {
        uint32_t len = 0;
        for (int k = 0; k < 4; ++k) len |= static_cast<uint32_t>(static_cast<unsigned char>(c->inbox[k])) << (8 * k);
        if (len == 0 || len > kMaxFrame) {
          ended = true;  // not our protocol
          break;
        }
        // The rest of the frame has not arrived; what is here waits in the inbox for the next
        // round.
        if (c->inbox.size() < 4 + static_cast<size_t>(len)) break;
        Frame f;
        f.conn = c->id;
        f.type = static_cast<uint8_t>(c->inbox[4]);
        // The type byte counts in the length but not in the body: a length of 17 leaves 16 bytes
        // from position 5.
        f.body = c->inbox.substr(5, len - 1);
        c->inbox.erase(0, 4 + static_cast<size_t>(len));
        std::lock_guard<std::mutex> g(lock_);
        // Handled here and not queued, because the bridge thread is waiting for this answer in
        // OnBroadcastInitiate and needs just the event.
        if (f.type == kInitiateReply) {
          FrameReader in(f.body);
          uint32_t request = in.U32();
          auto it = pending_.find(request);
          // Drops an answer that is late, repeated or unasked, and one that comes over another
          // connection than its request went out on.
          if (it == pending_.end() || it->second.done || it->second.conn != c->id) continue;
          uint32_t count = in.U32();
          std::vector<AckEntry> acks;
          // The count comes from the other process, so the loop also ends at the first field that
          // is cut short, and after 4096 entries.
          for (uint32_t k = 0; in.ok() && k < count && k < 4096; ++k) {
            AckEntry a;
            a.server = in.U64();
            a.application = in.Str();
            a.topic = in.Str();
            if (in.ok()) acks.push_back(std::move(a));
          }
          it->second.acks = std::move(acks);
          it->second.done = true;
          if (replyEvent_) SetEvent(replyEvent_);
        } else {
          tasks_.push_back(std::move(f));
          posted = true;
        }
      }
      if (ended) {
        std::lock_guard<std::mutex> g(lock_);
        // The connection itself lives on through polled until the round ends, so c can still be
        // used below.
        conns_.erase(c->id);
        for (auto& [id, p] : pending_)
          if (p.conn == c->id && !p.done) {
            p.done = true;
            if (replyEvent_) SetEvent(replyEvent_);
          }
        // Goes through the same queue as the frames, so that those received earlier on this
        // connection are handled before its end.
        Frame f;
        f.conn = c->id;
        f.type = kClosed;
        tasks_.push_back(std::move(f));
        posted = true;
      }
      // One message covers the frames of this connection, because OnTasks empties the queue.
      if (posted)
        if (HWND h = bridgeHwnd_.load()) PostMessageA(h, kTaskMessage, 0, 0);
    }
  }
}

// ---- the bridge thread ----

void Bridge::BridgeThread(std::promise<bool>* ready) {
  bridgeThreadId_ = std::this_thread::get_id();
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &Bridge::BridgeProc;
  wc.lpszClassName = kBridgeClass;
  RegisterClassExA(&wc);  // a second start finds it registered
  wc.lpfnWndProc = &Bridge::ProxyProc;
  wc.lpszClassName = kProxyClass;
  RegisterClassExA(&wc);
  // Without a parent it is a top-level window, and so gets the WM_DDE_INITIATE messages that
  // clients broadcast. It is never shown.
  HWND h = CreateWindowExA(0, kBridgeClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  bridgeHwnd_ = h;
  // Comes after bridgeHwnd_ is stored, so once Start has returned true, the reader and StopLocked
  // can post to the window.
  ready->set_value(h != nullptr);
  if (!h) return;
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

LRESULT CALLBACK Bridge::BridgeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Bridge& b = Get();
  switch (msg) {
    case WM_DDE_INITIATE:
      return b.OnBroadcastInitiate(reinterpret_cast<HWND>(wParam), lParam);
    case kTaskMessage:
      b.OnTasks();
      return 0;
    case kStopMessage:
      b.ShutdownOnBridgeThread();
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

LRESULT CALLBACK Bridge::ProxyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Bridge& b = Get();
  auto it = b.proxies_.find(hwnd);
  // Messages that arrive while the window is being created or destroyed find no entry in proxies_
  // and take the default path.
  if (it == b.proxies_.end() || msg < WM_DDE_FIRST || msg > WM_DDE_LAST) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return b.OnProxyMessage(it->second, msg, wParam, lParam);
}

// Finds the proxy for a remote window, or makes it when create is set; null when there is none or
// no window could be made. The pointer leads into proxies_ and holds until DropProxy removes that
// entry, so it has to be looked up again after messages have been dispatched.
Proxy* Bridge::ProxyFor(uint64_t conn, uint64_t remote, bool create) {
  auto it = byRemote_.find({conn, remote});
  if (it != byRemote_.end()) return &proxies_[it->second];
  if (!create) return nullptr;
  HWND h = CreateWindowExA(0, kProxyClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!h) return nullptr;
  Proxy& p = proxies_[h];
  p.hwnd = h;
  p.conn = conn;
  p.remote = remote;
  byRemote_[{conn, remote}] = h;
  ++proxyCount_[conn];
  return &p;
}

void Bridge::DropProxy(HWND hwnd) {
  auto it = proxies_.find(hwnd);
  if (it == proxies_.end()) return;
  // The entry is taken out of the maps before the window is destroyed, so messages sent during the
  // destruction no longer reach the proxy.
  Proxy p = std::move(it->second);
  proxies_.erase(it);
  byRemote_.erase({p.conn, p.remote});
  // Command copies that no server has acknowledged are still ours to free.
  for (auto& [copy, token] : p.pendingExecutes) GlobalFree(copy);
  DestroyWindow(hwnd);
  // A connection we made is closed with its last proxy.
  if (--proxyCount_[p.conn] <= 0) {
    proxyCount_.erase(p.conn);
    auto c = Find(p.conn);
    if (c && c->outgoing) Close(p.conn);
  }
}

// Can destroy p, so callers do not touch it afterwards. The proxy goes with its last conversation,
// unless an initiate is still collecting answers through it.
void Bridge::DropConversationIfDone(Proxy& p, HWND partner) {
  auto it = p.partners.find(partner);
  if (it != p.partners.end() && it->second.localTerminated && it->second.remoteTerminated) p.partners.erase(it);
  if (p.partners.empty() && !p.collecting) DropProxy(p.hwnd);
}

std::string AtomText(ATOM a) {
  // Atom 0 in an initiate stands for any application or topic; it travels as an empty string,
  // which AddAtomFor turns back into 0.
  if (!a) return std::string();
  char buf[256];
  UINT n = GlobalGetAtomNameA(a, buf, sizeof buf);
  return std::string(buf, n);
}

// A reference is added with each call, and whoever ends up with the atom has to delete it.
ATOM AddAtomFor(const std::string& name) { return name.empty() ? 0 : GlobalAddAtomA(name.c_str()); }

uint64_t HwndValue(HWND h) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h)); }

// A local client's initiate, broadcast to every top-level window: ask the other processes.
LRESULT Bridge::OnBroadcastInitiate(HWND client, LPARAM atoms) {
  // An initiate from a proxy is already another process's question; passing it on would let
  // processes send it round among themselves.
  if (!client || IsOurWindow(client) || !IsWindow(client) || stopping_) return 0;
  std::string application = AtomText(LOWORD(atoms));
  std::string topic = AtomText(HIWORD(atoms));
  std::vector<uint32_t> requests;
  // The requests go out one after the other before the wait begins, so their time-outs overlap and
  // do not add up.
  for (const auto& [pid, path] : Peers()) {
    uint32_t peerPid = 0;
    int fd = ConnectTo(path, pid, &peerPid);
    if (fd < 0) continue;
    uint64_t conn = Add(fd, peerPid, true);
    uint32_t request;
    {
      std::lock_guard<std::mutex> g(lock_);
      request = nextRequest_++;
      // Entered before the frame is sent, because the answer may come at once and the reader
      // thread drops answers to unknown requests.
      PendingInitiate& p = pending_[request];
      p.conn = conn;
      p.deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_.load());
    }
    requests.push_back(request);
    Wake();  // the reader watches the deadline
    FrameWriter w(kInitiate);
    w.U32(request).U64(HwndValue(client)).Str(application).Str(topic);
    if (!Send(conn, w.Done())) {
      std::lock_guard<std::mutex> g(lock_);
      pending_[request].done = true;
    }
  }

  // Wait for every answer (the reader marks overdue ones), handling this thread's messages
  // meanwhile so that initiates from other processes are not held up.
  for (;;) {
    // Reset before the requests are looked at. An answer that comes after the look sets the event
    // again and ends the wait; with the order reversed it could be wiped out.
    ResetEvent(replyEvent_);
    bool all = true;
    {
      std::lock_guard<std::mutex> g(lock_);
      for (uint32_t r : requests)
        if (!pending_[r].done) all = false;
    }
    if (all || stopping_) break;
    HANDLE ev = replyEvent_;
    // The wait has no limit of its own: the reader thread marks a request as done at its deadline
    // and sets the event.
    DWORD w = MsgWaitForMultipleObjects(1, &ev, FALSE, INFINITE, QS_ALLINPUT);
    // With one handle, this result means that messages are in the queue, and WAIT_OBJECT_0 that
    // the event is set.
    if (w == WAIT_OBJECT_0 + 1) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
          // Put back for the message loop of BridgeThread, which ends on it.
          PostQuitMessage(static_cast<int>(m.wParam));
          break;
        }
        DispatchMessageA(&m);
      }
    } else if (w != WAIT_OBJECT_0) {
      break;
    }
  }

  std::vector<std::pair<uint64_t, AckEntry>> acks;
  std::set<uint64_t> connsUsed;
  {
    std::lock_guard<std::mutex> g(lock_);
    for (uint32_t r : requests) {
      PendingInitiate& p = pending_[r];
      connsUsed.insert(p.conn);
      // The answers are moved out and the requests removed under the lock; the messages to the
      // client are then sent without it.
      for (auto& a : p.acks) acks.emplace_back(p.conn, std::move(a));
      pending_.erase(r);
    }
  }
  std::set<uint64_t> answered;
  for (auto& [conn, a] : acks) {
    // Checked for each answer, since the client runs its own code on every WM_DDE_ACK and may
    // destroy its window there.
    if (!IsWindow(client) || stopping_) break;
    Proxy* p = ProxyFor(conn, a.server, true);
    if (!p) continue;
    answered.insert(conn);
    // Makes the conversation if it is new and leaves an existing one as it is. It has to be there
    // before the ack goes out, or a command sent in response would be refused.
    p->partners[client];
    // As a server would: atoms that the client deletes when it has read them.
    ATOM aApp = AddAtomFor(a.application);
    ATOM aTopic = AddAtomFor(a.topic);
    SendMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(p->hwnd), MAKELPARAM(aApp, aTopic));
  }
  // Connections that led to no proxy are closed here, as there is no last proxy to close them
  // later.
  for (uint64_t conn : connsUsed)
    if (!answered.count(conn)) Close(conn);
  return 0;
}

void Bridge::OnTasks() {
  for (;;) {
    Frame f;
    {
      std::lock_guard<std::mutex> g(lock_);
      // The lock covers the taking of one frame. The handlers send frames, which needs the lock,
      // and dispatch messages that may enter this function again; frames are still taken in order.
      if (tasks_.empty()) return;
      f = std::move(tasks_.front());
      tasks_.pop_front();
    }
    FrameReader in(f.body);
    switch (f.type) {
      case kInitiate:
        OnRemoteInitiate(f.conn, in);
        break;
      case kExecute:
        OnRemoteExecute(f.conn, in);
        break;
      case kAck:
        OnRemoteAck(f.conn, in);
        break;
      case kTerminate:
        OnRemoteTerminate(f.conn, in);
        break;
      case kClosed:
        OnConnectionClosed(f.conn);
        break;
      default:
        break;
    }
  }
}

struct EnumState {
  Bridge* bridge;
  std::vector<HWND>* out;
};

// Another process's client initiates: offer it to every top-level window here, through the
// proxy that stands for the client.
void Bridge::OnRemoteInitiate(uint64_t conn, FrameReader& in) {
  uint32_t request = in.U32();
  uint64_t client = in.U64();
  std::string application = in.Str();
  std::string topic = in.Str();
  // A frame that is cut short gets no answer; the asking process stops waiting at its deadline.
  if (!in.ok()) return;
  std::vector<AckEntry> acks;
  Proxy* p = ProxyFor(conn, client, true);
  if (p) {
    HWND proxy = p->hwnd;
    ATOM aApp = AddAtomFor(application);
    ATOM aTopic = AddAtomFor(topic);
    std::vector<HWND> windows;
    // The windows are listed first and asked afterwards, because their handlers may create or
    // destroy windows. That is also why IsWindow is asked again in the loop.
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
          reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    std::vector<AckEntry>* saved = p->collecting;  // the same client may initiate again meanwhile
    p->collecting = &acks;
    for (HWND w : windows) {
      if (IsOurWindow(w) || !IsWindow(w)) continue;
      DWORD_PTR result = 0;
      // A server answers by sending WM_DDE_ACK to the proxy while it handles this message, and
      // OnProxyMessage then adds to acks. The time-out keeps a window that does not respond from
      // holding up the bridge for good.
      SendMessageTimeoutA(w, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(proxy), MAKELPARAM(aApp, aTopic),
                          SMTO_NORMAL, timeoutMs_.load(), &result);
      // Messages handled during the call can have removed the proxy, so it is looked up by its
      // window and p is not used again.
      if (!proxies_.count(proxy)) break;
    }
    // The atoms of an initiate stay with the sender, which deletes them after the windows have
    // been asked; servers answer with atoms of their own.
    if (aApp) GlobalDeleteAtom(aApp);
    if (aTopic) GlobalDeleteAtom(aTopic);
    auto it = proxies_.find(proxy);
    if (it != proxies_.end()) {
      it->second.collecting = saved;
      // The answering windows become partners before the reply goes out, so that a command sent
      // right after it finds its conversation.
      for (const AckEntry& a : acks) it->second.partners[reinterpret_cast<HWND>(static_cast<uintptr_t>(a.server))];
      // Nobody answered and no outer initiate is using the proxy.
      if (it->second.partners.empty() && !saved) DropProxy(proxy);
    }
  }
  // Sent with a count of 0 as well, which spares the other process the wait until its deadline.
  FrameWriter w(kInitiateReply);
  w.U32(request).U32(static_cast<uint32_t>(acks.size()));
  for (const AckEntry& a : acks) w.U64(a.server).Str(a.application).Str(a.topic);
  Send(conn, w.Done());
}

// Command text for a window here: a block of our own, posted through the client's proxy.
void Bridge::OnRemoteExecute(uint64_t conn, FrameReader& in) {
  uint64_t to = in.U64();
  uint64_t from = in.U64();
  uint64_t token = in.U64();
  bool unicode = in.U8() != 0;
  std::string bytes = in.Str();
  if (!in.ok()) return;
  // The number is one of this process's own window handles, sent out earlier in a reply. It is
  // used just if it is still a partner of the proxy and still a window.
  HWND server = reinterpret_cast<HWND>(static_cast<uintptr_t>(to));
  Proxy* p = ProxyFor(conn, from, false);
  auto refuse = [&] {
    FrameWriter w(kAck);
    // Status 0 is a negative answer. The addresses are turned round, and the token lets the client
    // get its memory back.
    w.U64(from).U64(to).U16(0).U64(token);
    Send(conn, w.Done());
  };
  auto conv = p ? p->partners.find(server) : decltype(p->partners.end())();
  // The test of p comes first, since conv is a mere placeholder when there is no proxy.
  if (!p || conv == p->partners.end() || conv->second.remoteTerminated || conv->second.localTerminated ||
      !IsWindow(server)) {
    refuse();
    return;
  }
  // The text as the server's character set wants it, zero-terminated.
  std::string block;
  // Four cases, from the client's and the server's character sets. "[Open]" becomes a block of 14
  // bytes for a Unicode server and of 7 for another, zero included.
  if (unicode) {
    // An odd last byte is left out.
    std::u16string text(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    // The client's whole memory block was sent, which can be larger than its text; the text ends
    // at the first zero or, without one, at the end.
    text = text.substr(0, text.find(u'\0'));
    if (IsWindowUnicode(server)) {
      block.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
      block.append(2, '\0');
    } else {
      block = shellplat::Utf16ToUtf8(text);
      block.push_back('\0');
    }
  } else {
    std::string text = bytes.substr(0, bytes.find('\0'));
    if (IsWindowUnicode(server)) {
      std::u16string w = shellplat::Utf8ToUtf16(text);
      block.assign(reinterpret_cast<const char*>(w.data()), w.size() * 2);
      block.append(2, '\0');
    } else {
      block = text;
      block.push_back('\0');
    }
  }
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, block.size());
  void* mem = copy ? GlobalLock(copy) : nullptr;
  if (!mem) {
    if (copy) GlobalFree(copy);
    refuse();
    return;
  }
  std::memcpy(mem, block.data(), block.size());
  GlobalUnlock(copy);
  // The server's ack will name our copy, and the client knows just its own handle; this entry
  // leads from one to the other.
  p->pendingExecutes[copy] = token;
  if (!PostMessageA(server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(p->hwnd), reinterpret_cast<LPARAM>(copy))) {
    p->pendingExecutes.erase(copy);
    // The message was not posted, so no ack will come to free the copy.
    GlobalFree(copy);
    refuse();
  }
}

// A remote server's answer to our client's command: hand the client its own memory back.
void Bridge::OnRemoteAck(uint64_t conn, FrameReader& in) {
  uint64_t to = in.U64();
  uint64_t from = in.U64();
  uint16_t status = in.U16();
  uint64_t token = in.U64();
  if (!in.ok()) return;
  HWND client = reinterpret_cast<HWND>(static_cast<uintptr_t>(to));
  Proxy* p = ProxyFor(conn, from, false);
  // An ack for a conversation that has ended or never was is dropped.
  if (!p || !p->partners.count(client)) return;
  // The token is the handle that this process sent with its kExecute frame, so it is valid here
  // and names the client's own block.
  LPARAM lp = PackDDElParam(WM_DDE_ACK, status, static_cast<UINT_PTR>(token));
  // The receiver of a posted ack frees the packed parameter; when posting fails, that falls to us.
  if (!PostMessageA(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(p->hwnd), lp)) FreeDDElParam(WM_DDE_ACK, lp);
}

void Bridge::OnRemoteTerminate(uint64_t conn, FrameReader& in) {
  uint64_t to = in.U64();
  uint64_t from = in.U64();
  if (!in.ok()) return;
  HWND local = reinterpret_cast<HWND>(static_cast<uintptr_t>(to));
  Proxy* p = ProxyFor(conn, from, false);
  if (!p) return;
  auto it = p->partners.find(local);
  // A second terminate from the same side is ignored, so the local window gets one at most.
  if (it == p->partners.end() || it->second.remoteTerminated) return;
  it->second.remoteTerminated = true;
  PostMessageA(local, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(p->hwnd), 0);
  // Comes last because it may destroy the proxy.
  DropConversationIfDone(*p, local);
}

// The other process went away: every conversation through it ends.
void Bridge::OnConnectionClosed(uint64_t conn) {
  // The windows are gathered first, since DropProxy removes entries from the map that would be
  // walked.
  std::vector<HWND> gone;
  for (auto& [h, p] : proxies_)
    if (p.conn == conn) gone.push_back(h);
  for (HWND h : gone) {
    Proxy& p = proxies_[h];
    for (auto& [partner, c] : p.partners)
      if (!c.remoteTerminated) PostMessageA(partner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(h), 0);
    p.partners.clear();
    // A proxy in the middle of an initiate is still in use by OnRemoteInitiate and stays for now.
    if (!p.collecting) DropProxy(h);
  }
}

// A local window's message to the remote window that the proxy stands for.
LRESULT Bridge::OnProxyMessage(Proxy& p, UINT msg, WPARAM wParam, LPARAM lParam) {
  // DDE messages carry the sender's window in wParam.
  HWND from = reinterpret_cast<HWND>(wParam);
  HWND self = p.hwnd;
  switch (msg) {
    case WM_DDE_ACK: {
      // The message has two forms. In answer to an initiate lParam holds two atoms; in answer to a
      // command it holds a packed status and handle.
      if (p.collecting) {
        // A server here answers the remote client's initiate; the names travel, the atoms
        // are released as the client would.
        ATOM aApp = LOWORD(lParam), aTopic = HIWORD(lParam);
        p.collecting->push_back(AckEntry{HwndValue(from), AtomText(aApp), AtomText(aTopic)});
        if (aApp) GlobalDeleteAtom(aApp);
        if (aTopic) GlobalDeleteAtom(aTopic);
        return 0;
      }
      UINT_PTR status = 0, hi = 0;
      UnpackDDElParam(WM_DDE_ACK, lParam, &status, &hi);
      FreeDDElParam(WM_DDE_ACK, lParam);
      HGLOBAL copy = reinterpret_cast<HGLOBAL>(hi);
      auto it = p.pendingExecutes.find(copy);
      // No entry means that the copy is not ours or was acknowledged before, so it must not be
      // freed here.
      if (it == p.pendingExecutes.end()) return 0;
      uint64_t token = it->second;
      p.pendingExecutes.erase(it);
      // The ack ends the server's use of the copy. The client's original is a separate block,
      // which the client deals with when the ack reaches it.
      GlobalFree(copy);
      FrameWriter w(kAck);
      w.U64(p.remote).U64(HwndValue(from)).U16(static_cast<uint16_t>(status)).U64(token);
      Send(p.conn, w.Done());
      return 0;
    }
    case WM_DDE_EXECUTE: {
      HGLOBAL h = reinterpret_cast<HGLOBAL>(lParam);
      auto conv = p.partners.find(from);
      std::string bytes;
      bool ok = conv != p.partners.end() && !conv->second.localTerminated && !conv->second.remoteTerminated;
      if (ok) {
        // The size of the whole block, which may exceed the text; the receiving side cuts at the
        // zero.
        SIZE_T size = GlobalSize(h);
        const char* mem = static_cast<const char*>(GlobalLock(h));
        ok = mem != nullptr;
        if (ok) {
          bytes.assign(mem, size);
          GlobalUnlock(h);
        }
      }
      // The other fields take 30 bytes: type 1, three u64 fields 24, the character set flag 1 and
      // the string's length 4. The 64 held back cover them.
      if (ok && bytes.size() > kMaxFrame - 64) ok = false;  // more than a frame carries
      if (ok) {
        FrameWriter w(kExecute);
        // The handle goes out as the token, and the client's block stays untouched until an ack
        // brings it back.
        w.U64(p.remote).U64(HwndValue(from)).U64(reinterpret_cast<uintptr_t>(h)).U8(IsWindowUnicode(from) ? 1 : 0).Str(bytes);
        ok = Send(p.conn, w.Done());
      }
      if (!ok) {
        // No conversation or no way through: a negative answer, so the client frees its memory.
        PostMessageA(from, WM_DDE_ACK, reinterpret_cast<WPARAM>(self),
                     PackDDElParam(WM_DDE_ACK, 0, reinterpret_cast<UINT_PTR>(h)));
      }
      return 0;
    }
    case WM_DDE_TERMINATE: {
      auto it = p.partners.find(from);
      // A repeated terminate, or one from a window without a conversation, is not sent on.
      if (it == p.partners.end() || it->second.localTerminated) return 0;
      it->second.localTerminated = true;
      FrameWriter w(kTerminate);
      w.U64(p.remote).U64(HwndValue(from));
      Send(p.conn, w.Done());
      // The proxy may be gone after this call, so nothing below uses p.
      DropConversationIfDone(p, from);
      return 0;
    }
    case WM_DDE_REQUEST:
    case WM_DDE_UNADVISE:
    case WM_DDE_ADVISE:
    case WM_DDE_POKE: {
      // Not carried between processes: a negative answer with the item atom.
      UINT_PTR lo = 0, item = 0;
      UnpackDDElParam(msg, lParam, &lo, &item);
      // ReuseDDElParam turns the received parameter into that of the ack, so it is not freed here;
      // status 0 makes the answer negative.
      PostMessageA(from, WM_DDE_ACK, reinterpret_cast<WPARAM>(self), ReuseDDElParam(lParam, msg, WM_DDE_ACK, 0, item));
      return 0;
    }
    case WM_DDE_DATA:
      FreeDDElParam(msg, lParam);
      return 0;
    default:
      return 0;
  }
}

// Runs on the bridge thread because a window can be destroyed just by the thread that made it.
// Partners get a terminate unless their remote side already sent one, then the proxies and the
// bridge window go.
void Bridge::ShutdownOnBridgeThread() {
  std::vector<HWND> all;
  for (auto& [h, p] : proxies_) all.push_back(h);
  for (HWND h : all) {
    Proxy& p = proxies_[h];
    for (auto& [partner, c] : p.partners)
      if (!c.remoteTerminated) PostMessageA(partner, WM_DDE_TERMINATE, reinterpret_cast<WPARAM>(h), 0);
    p.partners.clear();
    p.collecting = nullptr;
    DropProxy(h);
  }
  proxyCount_.clear();
  DestroyWindow(bridgeHwnd_);
  // Ends the message loop of BridgeThread, and with it the join in StopLocked.
  PostQuitMessage(0);
}

}  // namespace

bool DdeStartBridge() { return Bridge::Get().Start(); }
void DdeStopBridge() { Bridge::Get().Stop(); }
bool DdeBridgeRunning() { return Bridge::Get().Running(); }
std::string DdeRuntimeFolder() { return Bridge::Get().Folder(); }
void DdeSetRemoteTimeout(DWORD milliseconds) { Bridge::Get().SetTimeout(milliseconds); }
// The rule used when no check has been set: the other process must run under this process's
// effective user.
bool DdePeerAllowed(const DdePeer& peer) { return peer.uid == static_cast<uint32_t>(geteuid()); }
// An empty function brings back the rule of DdePeerAllowed.
void SetDdePeerCheck(std::function<bool(const DdePeer&)> check) { Bridge::Get().SetPeerCheck(std::move(check)); }
size_t DdeRefusedConnections() { return Bridge::Get().Refused(); }

}  // namespace win32
