// The live URL source against a scriptable HTTP server on loopback: subtype detection, playlists
// (and the ones that lead back to themselves), the moving window with its restart, the schemes
// that may reach the network, hostile and slow peers on the manual clock, and clips played
// through real graphs.
#include <gtest/gtest.h>

#include <win32/clock.h>
#include <win32/sync.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "filters/live_content.h"
#include "filters/live_source.h"
#include "graph/internal_filters.h"
#include "live_http_server.h"
#include "server/utility.h"
#include "system_objects.h"

namespace {

using livetest::Reply;

// Repeatable noise: equal seeds give equal bytes. The byte comes from bits 16 to 23, since the low
// bits of such a generator repeat after short periods. With seed 7 the first state is 3429651764,
// which gives 108, the letter l.
std::string Bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (char& c : s) {
    seed = seed * 1103515245u + 12345u;
    c = char(seed >> 16);
  }
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One live source, held through its interfaces.
struct Source {
  // Takes two references to one object. Failures are EXPECTs because ASSERT can't be used in a
  // constructor; load then stays null, and the destructor allows for that.
  Source() {
    EXPECT_EQ(S_OK, CreateInternalFilter(CreateLiveSource, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    if (filter) filter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&load));
  }
  ~Source() {
    if (load) load->Release();
    // load is released first, so this last Release must reach 0; a reference leaked by a test or a
    // graph fails here.
    if (filter) {
      EXPECT_EQ(0u, filter->Release());
    }
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  HRESULT Load(const std::u16string& url) { return load->Load(url.c_str(), nullptr); }
  CLiveStream* Stream() {
    // The casts go down one class at a time so that the compiler adjusts the pointer; they hold
    // because CreateLiveSource made the object.
    return static_cast<CLiveSource*>(static_cast<CAsyncReader*>(static_cast<CBaseFilter*>(filter)))->Stream();
  }
  // The URL and subtype GetCurFile reports.
  std::u16string File(GUID* subtype = nullptr) {
    LPOLESTR name = nullptr;
    AM_MEDIA_TYPE mt{};
    EXPECT_EQ(S_OK, load->GetCurFile(&name, &mt));
    // Before a Load the name is null, which becomes an empty string. The name and the format block
    // in mt belong to the caller and are freed below.
    std::u16string out = name ? std::u16string(name) : std::u16string();
    if (subtype) *subtype = mt.subtype;
    EXPECT_EQ(MEDIATYPE_Stream, mt.majortype);
    FreeMediaType(mt);
    CoTaskMemFree(name);
    return out;
  }
  // Reads count bytes at pos through the stream as the reader does.
  HRESULT ReadAt(LONGLONG pos, size_t count, std::string* out) {
    CLiveStream* s = Stream();
    // The lock spans both calls, so another reader can't move the position between SetPointer and
    // Read.
    s->Lock();
    HRESULT hr = s->SetPointer(pos);
    DWORD got = 0;
    out->assign(count, '\0');
    if (SUCCEEDED(hr)) hr = s->Read(reinterpret_cast<BYTE*>(out->data()), DWORD(count), FALSE, &got);
    s->Unlock();
    // Cut to what arrived also on failure, so a test can check an error together with the bytes
    // that came before it.
    out->resize(got);
    return hr;
  }

  IBaseFilter* filter = nullptr;
  IFileSourceFilter* load = nullptr;
};

// The server and the clips are made once and shared by the suite. Replies and request counts
// outlive a test, so a test that counts requests needs paths of its own.
class LiveSource : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dshowtest::RegisterForSuite(registry_, mapperCookie_);
    dir_ = new zrtest::TempDir;
    server_ = new livetest::Server;
    const std::string avi = dir_->file("clip.avi"), wav = dir_->file("tone.wav");
    // When MakeClip fails the string stays empty, which several tests assert against before they
    // use the clip.
    if (e2e::MakeClip(avi, "-c:v mjpeg -pix_fmt yuvj420p -s 64x48 -r 25", true, false, 1.0)) avi_ = ReadFile(avi);
    if (e2e::MakeClip(wav, "-c:a pcm_s16le", false, true, 1.0)) wav_ = ReadFile(wav);
    aviPath_ = avi;
  }
  static void TearDownTestSuite() {
    delete server_;
    delete dir_;
    dshowtest::UnregisterForSuite(registry_, mapperCookie_);
  }
  static inline zrtest::RegistryScope* registry_ = nullptr;
  static inline DWORD mapperCookie_ = 0;
  static inline zrtest::TempDir* dir_ = nullptr;
  static inline livetest::Server* server_ = nullptr;
  static inline std::string avi_, wav_, aviPath_;
};

TEST_F(LiveSource, FollowsTheFilterConventions) {
  EXPECT_EQ(CreateLiveSource, GetInternalFilterCreators().liveSource);
  Source s;
  ASSERT_NE(nullptr, s.load);
  CLSID clsid{};
  EXPECT_EQ(S_OK, s.filter->GetClassID(&clsid));
  EXPECT_EQ(CLSID_zrmmLiveSource, clsid);
  IzrmmFilterInfo* info = nullptr;
  ASSERT_EQ(S_OK, s.filter->QueryInterface(IID_IzrmmFilterInfo, reinterpret_cast<void**>(&info)));
  LPWSTR name = nullptr;
  ASSERT_EQ(S_OK, info->GetName(&name));
  EXPECT_EQ(std::u16string(u"ZRMM Live Source"), std::u16string(name));
  CoTaskMemFree(name);
  info->Release();
  EXPECT_EQ(E_POINTER, s.load->GetCurFile(nullptr, nullptr));
  // A junk pointer shows that GetCurFile writes null when nothing is loaded; a variable that began
  // as null would prove nothing.
  LPOLESTR file = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(S_OK, s.load->GetCurFile(&file, nullptr));
  EXPECT_EQ(nullptr, file);
  DWORD flags = 0;
  EXPECT_EQ(S_OK, s.Stream()->GetBindInfo(&flags, nullptr));
  EXPECT_EQ(0x30u, flags);
}

TEST_F(LiveSource, FindsTheSubtype) {
  ASSERT_FALSE(avi_.empty());
  const std::string noise = Bytes(4000, 7);
  struct Case {
    const char* path;
    Reply reply;
    GUID subtype;
  };
  auto reply = [](std::string body, std::string type, std::string status = "HTTP/1.0 200 OK") {
    Reply r;
    r.body = std::move(body);
    r.type = std::move(type);
    r.status = std::move(status);
    return r;
  };
  // The table fixes what wins when hints disagree: an ICY status line or known first bytes beat
  // the MIME type, a telling MIME type is enough for noise, and the extension counts when the type
  // is the general application/octet-stream. With none of them the subtype is GUID_NULL.
  const Case cases[] = {
      {"/icy", reply(noise, "video/x-msvideo", "ICY 200 OK"), MEDIASUBTYPE_MPEG1Audio},
      {"/ogg", reply("OggS" + noise, "audio/mpeg"), live::kSubtypeOgg},
      {"/riff", reply(avi_, "text/plain"), MEDIASUBTYPE_Avi},
      {"/wave-mime", reply(noise, "audio/x-wav"), MEDIASUBTYPE_WAVE},
      {"/mpeg-mime", reply(noise, "audio/mpeg; charset=binary"), MEDIASUBTYPE_MPEG1Audio},
      {"/asf-mime", reply(noise, "video/x-ms-wmv"), live::kSubtypeAsf},
      {"/by-extension.avi", reply(noise, "application/octet-stream"), MEDIASUBTYPE_Avi},
      {"/nothing", reply(noise, "application/octet-stream"), GUID_NULL},
      {"/short", reply("ab", "application/octet-stream"), GUID_NULL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server_->Put(c.path, c.reply);
    Source s;
    const std::u16string url = server_->WideUrl(c.path);
    ASSERT_EQ(S_OK, s.Load(url));
    GUID subtype;
    EXPECT_EQ(url, s.File(&subtype));
    EXPECT_EQ(c.subtype, subtype);
  }
  EXPECT_NE(std::string::npos, server_->LastRequest().find("User-Agent: ZRMM\r\n"));
}

TEST_F(LiveSource, OpensMmsOverHttpAndKeepsTheUrlAsGiven) {
  Reply r;
  r.body = avi_;
  server_->Put("/mms-clip", r);
  Source s;
  const std::string port = std::to_string(std::stoi(server_->Url("").substr(17)));
  // Leading blanks and an upper-case scheme must not stop the load, yet GetCurFile has to return
  // them unchanged.
  const std::u16string given = u" \tMMS://127.0.0.1:" + std::u16string(port.begin(), port.end()) + u"/mms-clip";
  ASSERT_EQ(S_OK, s.Load(given));
  GUID subtype;
  EXPECT_EQ(given, s.File(&subtype));
  EXPECT_EQ(MEDIASUBTYPE_Avi, subtype);
  EXPECT_EQ(1, server_->Requests("/mms-clip"));
}

TEST_F(LiveSource, FollowsPlaylists) {
  Reply media;
  media.body = avi_;
  server_->Put("/media.bin", media);
  const std::string target = server_->Url("/media.bin");
  auto playlist = [](std::string text, std::string type) {
    Reply r;
    r.body = std::move(text);
    r.type = std::move(type);
    return r;
  };
  struct Case {
    const char* path;
    Reply reply;
    HRESULT result;
  };
  // The lists vary in spelling: indented lines and CRLF, an upper-case FILE1 with blanks around
  // the equals sign, a tag with inner blanks and single quotes sent as text/plain. A list without
  // an entry gives INET_E_INVALID_URL.
  const Case cases[] = {
      {"/list.m3u", playlist("#EXTM3U\r\n# a comment\r\n\r\n  " + target + "\r\n", "audio/x-mpegurl"), S_OK},
      {"/list.pls", playlist("[playlist]\nNumberOfEntries=1\nFILE1 = " + target + "\nTitle1=x\n", "audio/x-scpls"),
       S_OK},
      {"/list.asx",
       playlist("<ASX version=\"3.0\"><Entry>< Ref  HREF = '" + target + "' /></Entry></ASX>", "text/plain"), S_OK},
      {"/list2.m3u", playlist(server_->Url("/list.pls") + "\n", "audio/mpegurl"), S_OK},
      {"/comments.m3u", playlist("#EXTM3U\n#EXTINF:1,x\n", "audio/x-mpegurl"), INET_E_INVALID_URL},
  };
  for (const Case& c : cases) server_->Put(c.path, c.reply);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Source s;
    EXPECT_EQ(c.result, s.Load(server_->WideUrl(c.path)));
    if (c.result != S_OK) continue;
    GUID subtype;
    // The reported name stays that of the playlist, while subtype and bytes are those of the clip
    // it leads to.
    EXPECT_EQ(server_->WideUrl(c.path), s.File(&subtype));
    EXPECT_EQ(MEDIASUBTYPE_Avi, subtype);
    std::string first;
    EXPECT_EQ(S_OK, s.ReadAt(0, 2048, &first));
    EXPECT_EQ(avi_.substr(0, 2048), first);
  }
}

TEST_F(LiveSource, PlaylistsThatLeadBackOrTooDeepEnd) {
  auto m3u = [](const std::string& ref) {
    Reply r;
    r.body = ref + "\n";
    r.type = "audio/x-mpegurl";
    return r;
  };
  server_->Put("/self.m3u", m3u(server_->Url("/self.m3u")));
  server_->Put("/a.m3u", m3u(server_->Url("/b.m3u")));
  // substr(4) drops http, so this is the address of a.m3u under mms. The loop must be seen
  // although the scheme differs from the one first loaded.
  server_->Put("/b.m3u", m3u("mms" + server_->Url("/a.m3u").substr(4)));
  // No address repeats in this chain, so the nesting limit has to end it.
  for (int i = 0; i < 20; ++i) server_->Put("/deep" + std::to_string(i), m3u(server_->Url("/deep" + std::to_string(i + 1))));
  const HRESULT loop = HRESULT_FROM_WIN32(ERROR_CIRCULAR_DEPENDENCY);
  {
    Source s;
    EXPECT_EQ(loop, s.Load(server_->WideUrl("/self.m3u")));
    // One request means the repeat was noticed before it was fetched again.
    EXPECT_EQ(1, server_->Requests("/self.m3u"));
  }
  {
    Source s;
    EXPECT_EQ(loop, s.Load(server_->WideUrl("/a.m3u")));
    EXPECT_EQ(1, server_->Requests("/a.m3u"));
    EXPECT_EQ(1, server_->Requests("/b.m3u"));
  }
  {
    Source s;
    EXPECT_EQ(loop, s.Load(server_->WideUrl("/deep0")));
    // /deep0 is level 0, so the list numbered kMaxPlaylistNesting is still fetched and the next
    // one is not.
    EXPECT_EQ(1, server_->Requests("/deep" + std::to_string(kMaxPlaylistNesting)));
    EXPECT_EQ(0, server_->Requests("/deep" + std::to_string(kMaxPlaylistNesting + 1)));
    // the source loads again after a failure
    Reply r;
    r.body = avi_;
    server_->Put("/after-loop", r);
    EXPECT_EQ(S_OK, s.Load(server_->WideUrl("/after-loop")));
  }
}

TEST_F(LiveSource, OnlyHttpAndHttpsReachTheNetwork) {
  Reply toFile;
  toFile.status = "HTTP/1.0 302 Found";
  toFile.extraHeaders = "Location: file:///etc/passwd\r\n";
  server_->Put("/to-file", toFile);
  Reply toHttp = toFile;
  toHttp.extraHeaders = "Location: /redirected.avi\r\n";
  server_->Put("/to-http", toHttp);
  Reply media;
  media.body = avi_;
  server_->Put("/redirected.avi", media);
  Reply fileList;
  fileList.body = "file:///etc/passwd\n";
  fileList.type = "audio/x-mpegurl";
  server_->Put("/file.m3u", fileList);
  Reply loop = toFile;
  loop.extraHeaders = "Location: /loop\r\n";
  server_->Put("/loop", loop);
  const std::string port = server_->Url("").substr(17);
  struct Case {
    std::string url;
    HRESULT result;
  };
  // ftp and dict point at the port of the running server, so the refusal comes from the scheme and
  // not from a dead address. A file URL is refused in the same way whether given directly, named
  // by a playlist or reached by a redirect.
  const Case cases[] = {
      {"ftp://127.0.0.1:" + port + "/x", INET_E_UNKNOWN_PROTOCOL},
      {"file:///etc/passwd", INET_E_UNKNOWN_PROTOCOL},
      {"/etc/passwd", INET_E_UNKNOWN_PROTOCOL},
      {"dict://127.0.0.1:" + port + "/x", INET_E_UNKNOWN_PROTOCOL},
      {"", INET_E_INVALID_URL},
      {server_->Url("/file.m3u"), INET_E_UNKNOWN_PROTOCOL},
      {server_->Url("/to-file"), INET_E_UNKNOWN_PROTOCOL},
      {server_->Url("/loop"), INET_E_REDIRECT_FAILED},
      {server_->Url("/missing"), INET_E_OBJECT_NOT_FOUND},
      {"http://127.0.0.1:1/refused", INET_E_CANNOT_CONNECT},
      {server_->Url("/to-http"), S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Source s;
    EXPECT_EQ(c.result, s.Load(std::u16string(c.url.begin(), c.url.end())));
  }
  EXPECT_EQ(1, server_->Requests("/redirected.avi"));
  EXPECT_LE(server_->Requests("/loop"), 7);
}

TEST_F(LiveSource, KeepsAMovingWindowAndRestartsBeforeIt) {
  const std::string body = Bytes(600000, 11);
  Reply r;
  r.body = body;
  server_->Put("/big", r);
  Source s;
  ASSERT_EQ(S_OK, s.Load(server_->WideUrl("/big")));
  EXPECT_EQ(LONGLONG(body.size()), s.Stream()->Size());
  std::string got, part;
  // Nine reads of 65536 bytes cover 589824, and the tenth takes the remaining 10176. One request
  // for the whole pass shows that reading in order needs no restart.
  for (size_t at = 0; at < body.size(); at += part.size()) {
    ASSERT_EQ(S_OK, s.ReadAt(LONGLONG(at), std::min<size_t>(65536, body.size() - at), &part));
    got += part;
  }
  EXPECT_TRUE(got == body);
  EXPECT_EQ(1, server_->Requests("/big"));
  // still in the window: no new download
  EXPECT_EQ(S_OK, s.ReadAt(LONGLONG(body.size()) - 200000, 1000, &part));
  EXPECT_TRUE(part == body.substr(body.size() - 200000, 1000));
  EXPECT_EQ(1, server_->Requests("/big"));
  // before the window: the download starts again
  EXPECT_EQ(S_OK, s.ReadAt(0, 1000, &part));
  EXPECT_TRUE(part == body.substr(0, 1000));
  EXPECT_EQ(2, server_->Requests("/big"));
  // skipping forward and reading past the end
  EXPECT_EQ(S_OK, s.ReadAt(500000, 3000, &part));
  EXPECT_TRUE(part == body.substr(500000, 3000));
  // Ten bytes are left of the 100 asked for: a read that meets the end gives S_FALSE and the part
  // that exists.
  EXPECT_EQ(S_FALSE, s.ReadAt(LONGLONG(body.size()) - 10, 100, &part));
  EXPECT_TRUE(part == body.substr(body.size() - 10));
}

TEST_F(LiveSource, UnknownSizeReadsFarAheadFailFast) {
  Reply r;
  r.body = Bytes(50000, 3);
  r.length = -1;
  // The peer sends its 50000 bytes without a length and then stays silent, so neither the size nor
  // the end is known.
  r.stall = true;
  server_->Put("/open-ended", r);
  Source s;
  ASSERT_EQ(S_OK, s.Load(server_->WideUrl("/open-ended")));
  EXPECT_EQ(CLiveStream::kUnknownSize, s.Stream()->Size());
  std::string part;
  // Position 200000 lies far past what was sent. The read must come back empty, as waiting would
  // hang on a silent peer, and the source must still serve earlier bytes afterwards.
  EXPECT_EQ(S_FALSE, s.ReadAt(200000, 100, &part));
  EXPECT_TRUE(part.empty());
  EXPECT_EQ(S_OK, s.ReadAt(1000, 100, &part));
  EXPECT_TRUE(part == r.body.substr(1000, 100));
}

TEST_F(LiveSource, HostileRepliesGiveErrors) {
  Reply headers;
  headers.endlessHeaders = true;
  server_->Put("/endless-headers", headers);
  Source a;
  EXPECT_EQ(INET_E_DOWNLOAD_FAILURE, a.Load(server_->WideUrl("/endless-headers")));

  // a length beyond 32 bits is not taken as the size; the cut body is an error past its end
  Reply huge;
  huge.body = Bytes(3000, 5);
  huge.length = 99999999999999LL;
  server_->Put("/huge-length", huge);
  Source b;
  ASSERT_EQ(S_OK, b.Load(server_->WideUrl("/huge-length")));
  std::string part;
  EXPECT_EQ(INET_E_DOWNLOAD_FAILURE, b.ReadAt(0, 5000, &part));
  EXPECT_TRUE(part == huge.body);
  EXPECT_LE(b.Stream()->Size(), CLiveStream::kUnknownSize);

  Reply lying;
  lying.body = Bytes(3000, 6);
  lying.length = 8000;
  server_->Put("/lying-length", lying);
  Source c;
  ASSERT_EQ(S_OK, c.Load(server_->WideUrl("/lying-length")));
  EXPECT_EQ(8000, c.Stream()->Size());
  // 1000 + 7000 reaches exactly the claimed 8000, so the read lies within the reported size and
  // still fails: 2000 bytes came before the peer closed.
  EXPECT_EQ(INET_E_DOWNLOAD_FAILURE, c.ReadAt(1000, 7000, &part));
  EXPECT_TRUE(part == lying.body.substr(1000));
  // what the window holds stays readable
  EXPECT_EQ(S_OK, c.ReadAt(0, 100, &part));

  // a server that sends without end while nobody reads is paused, not buffered
  Reply endless;
  endless.body = Bytes(100000, 8);
  endless.endlessBody = true;
  endless.length = -1;
  server_->Put("/endless-body", endless);
  Source d;
  ASSERT_EQ(S_OK, d.Load(server_->WideUrl("/endless-body")));
  std::string got;
  // The read size equals the body length, so a read starts on a repeat of the body and must match
  // it whole; 30 reads cover 3000000 bytes.
  for (LONGLONG at = 0; at < 3000000; at += LONGLONG(part.size())) {
    ASSERT_EQ(S_OK, d.ReadAt(at, 100000, &part));
    ASSERT_TRUE(part == endless.body);
  }
}

// A peer that stops sending: the read returns what it has after 30 s, and the download fails
// after 60 s without data; both on the manual clock.
TEST_F(LiveSource, SlowPeersTimeOutOnTheClock) {
  // Declared before the source, so the manual clock is in place when the source starts waiting and
  // outlasts its destructor.
  zrtest::ManualClockScope clock;
  Reply slow;
  slow.body = Bytes(5000, 9);
  slow.sendBytes = 2000;
  slow.stall = true;
  server_->Put("/slow", slow);
  Source s;
  ASSERT_EQ(S_OK, s.Load(server_->WideUrl("/slow")));
  // Runs one read on a thread, advancing the clock by 30 s while it waits.
  auto readWhileAdvancing = [&](LONGLONG at, size_t count, std::string* out) {
    std::atomic<bool> done{false};
    HRESULT hr = E_UNEXPECTED;
    std::thread t([&] {
      hr = s.ReadAt(at, count, out);
      done = true;
    });
    for (int advanced = 0; advanced < 10 && !done;)
      if (win32::WaitForTimedWaiters(1, 20)) {
        // Moves the clock once a thread is known to wait on it; time advanced before that would
        // not count towards its timeout. Ten steps of 30 s allow 300 s, well past the 60 s limit.
        clock.Advance(30000);
        ++advanced;
      }
    t.join();
    return hr;
  };
  std::string part;
  const HRESULT first = readWhileAdvancing(1000, 3000, &part);
  // The read and the download wait on the same clock, so either limit may be met first.
  EXPECT_TRUE(first == S_FALSE || first == INET_E_CONNECTION_TIMEOUT) << std::hex << first;
  EXPECT_TRUE(part == slow.body.substr(1000, part.size()));
  HRESULT hr = S_OK;
  // Position 2000 is the first byte not sent, so there is no data to return. A read may end at its
  // own 30 s limit, hence up to five tries until the download itself has failed.
  for (int i = 0; i < 5 && hr != INET_E_CONNECTION_TIMEOUT; ++i) hr = readWhileAdvancing(2000, 100, &part);
  EXPECT_EQ(INET_E_CONNECTION_TIMEOUT, hr);
  EXPECT_TRUE(part.empty());
}

// A graph over the live source: its output rendered, the renderers swapped for counting grabbers.
struct LiveGraph {
  // Gives up at the first failed step and leaves the results in load and rendered, which start as
  // E_FAIL so that a skipped step reads as a failure.
  explicit LiveGraph(const std::u16string& url) {
    if (!play.graph) return;
    load = source.Load(url);
    if (FAILED(load)) return;
    EXPECT_EQ(S_OK, play.graph->AddFilter(source.filter, nullptr));
    std::vector<IPin*> pins = fftest::Pins(source.filter);
    if (pins.size() != 1) return;
    rendered = play.graph->Render(pins[0]);
    pins[0]->Release();
    if (FAILED(rendered)) return;
    for (IBaseFilter* r : play.Renderers()) {
      if (FAILED(play.Replace(r))) rendered = E_FAIL;
      r->Release();
    }
  }
  ~LiveGraph() {
    // The graph stops before the filter is taken out, and it must let go of the filter before the
    // Source destructor expects a count of 0.
    if (play.control) play.control->Stop();
    if (play.graph) play.graph->RemoveFilter(source.filter);
  }
  // Declared before play and so destroyed after it: the graph is gone when the source releases its
  // filter.
  Source source;
  e2e::Playback play;
  HRESULT load = E_FAIL, rendered = E_FAIL;
};

TEST_F(LiveSource, ClipPlaysToTheEndThroughAGraph) {
  ASSERT_FALSE(avi_.empty());
  Reply r;
  r.body = avi_;
  r.type = "video/x-msvideo";
  server_->Put("/play.avi", r);
  LiveGraph g(server_->WideUrl("/play.avi"));
  ASSERT_EQ(S_OK, g.load);
  ASSERT_EQ(S_OK, g.rendered);
  ASSERT_EQ(S_OK, g.play.control->Run());
  EXPECT_EQ(EC_COMPLETE, g.play.WaitEnd());
  // Counted from the file on disk: 1 s at 25 frames per second is 25, and the path over HTTP must
  // deliver the same number.
  const size_t frames = e2e::ProbeFrameTimes(aviPath_, "v:0").size();
  EXPECT_EQ(25u, frames);
  EXPECT_EQ(frames, g.play.videoSamples.Samples().size());
}

TEST_F(LiveSource, BrokenConnectionEndsWithAnError) {
  ASSERT_FALSE(wav_.empty());
  Reply r;
  r.body = wav_;
  r.type = "audio/x-wav";
  // Content-Length still gives the whole size, so a close after half is a broken transfer, which
  // has to end in EC_ERRORABORT and not in EC_COMPLETE.
  r.sendBytes = wav_.size() / 2;
  server_->Put("/broken.wav", r);
  LiveGraph g(server_->WideUrl("/broken.wav"));
  ASSERT_EQ(S_OK, g.load);
  ASSERT_EQ(S_OK, g.rendered);
  ASSERT_EQ(S_OK, g.play.control->Run());
  EXPECT_EQ(EC_ERRORABORT, g.play.WaitEnd());
  size_t bytes = 0;
  for (const e2e::Got& got : g.play.audioSamples.Samples()) bytes += size_t(got.size);
  // The WAV header is part of the half that was sent but not of the samples, so their sum stays
  // below it.
  EXPECT_LT(bytes, wav_.size() / 2);
}

}  // namespace
