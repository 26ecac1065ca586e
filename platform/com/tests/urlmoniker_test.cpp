/*
 * Binds URL monikers against a loopback HTTP server and checks the body, the result code and the
 * notifications of each bind. The fixture's Bind makes a moniker from the URL, ties the callback
 * to a new asynchronous bind context, asks for an IStream and drains it into a string. Meanwhile
 * the callback collects its log, sizes, bytes and stop result in plain fields, which the tests
 * inspect once Bind has returned. COM must be initialised around all of this, so the fixture does
 * it per test.
 */
#include <objbase.h>
#include <urlmon.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_http.h"

namespace {

// Records the notifications of a bind; answers GetBindInfo and can refuse data.
class RecordingCallback final : public IBindStatusCallback {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IBindStatusCallback)) {
      *ppv = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, because the tests keep this object on the stack. The count
  // starts at 1 for the test itself, so a balanced bind ends at 1 again.
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP OnStartBinding(DWORD, IBinding* pib) override {
    log += "start;";
    return pib ? S_OK : E_POINTER;
  }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return S_OK; }
  STDMETHODIMP OnProgress(ULONG progress, ULONG max, ULONG status, LPCWSTR) override {
    // The comma keeps both updates under the if: other status codes change neither field. Each
    // maximum is kept, but only the newest progress.
    if (status == BINDSTATUS_DOWNLOADINGDATA) maxima.push_back(max), last = progress;
    return S_OK;
  }
  STDMETHODIMP OnStopBinding(HRESULT hr, LPCWSTR) override {
    stopped = hr;
    log += "stop;";
    return S_OK;
  }
  STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO*) override {
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE;
    log += "info;";
    return S_OK;
  }
  STDMETHODIMP OnDataAvailable(DWORD flags, DWORD size, FORMATETC*, STGMEDIUM* med) override {
    // Only the final notification is logged, so the log reads the same however many pieces the
    // data arrives in.
    if (flags & BSCF_LASTDATANOTIFICATION) log += "last;";
    dataSize = size;
    if (med && med->tymed == TYMED_ISTREAM && med->pstm) {
      char buf[4096];
      ULONG got = 0;
      while (SUCCEEDED(med->pstm->Read(buf, sizeof(buf), &got)) && got) seen.append(buf, got);
    }
    // The refusal comes after the read, so seen can hold bytes even when the bind is aborted.
    return refuseData ? E_ABORT : S_OK;
  }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

  ULONG refs = 1;
  std::string log;
  std::vector<ULONG> maxima;
  ULONG last = 0;
  DWORD dataSize = 0;
  std::string seen;
  // Starts as a code that no test expects, so a bind that never calls OnStopBinding fails the
  // comparison.
  HRESULT stopped = E_UNEXPECTED;
  bool refuseData = false;
};

struct UrlMonikerTest : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
  void TearDown() override { CoUninitialize(); }

  // Binds url to a stream through a context carrying cb; returns the bind's result.
  HRESULT Bind(const std::string& url, RecordingCallback* cb, std::string* body) {
    // Widens one char at a time, which is correct for ASCII URLs only.
    std::u16string wide(url.begin(), url.end());
    IMoniker* mk = nullptr;
    HRESULT hr = CreateURLMoniker(nullptr, wide.c_str(), &mk);
    if (FAILED(hr)) return hr;
    IBindCtx* ctx = nullptr;
    hr = CreateAsyncBindCtxEx(nullptr, 0, cb, nullptr, &ctx, 0);
    if (SUCCEEDED(hr)) {
      IStream* stream = nullptr;
      hr = mk->BindToStorage(ctx, nullptr, IID_IStream, reinterpret_cast<void**>(&stream));
      // A success code may come without a stream, hence the second test. On failure body stays as
      // the caller passed it.
      if (SUCCEEDED(hr) && stream) {
        char buf[4096];
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(buf, sizeof(buf), &got)) && got) body->append(buf, got);
        stream->Release();
      }
      ctx->Release();
    }
    mk->Release();
    return hr;
  }

  zrtest::LoopbackHttpServer server_;
};

TEST_F(UrlMonikerTest, ReadsTheBodyAndReportsEachStep) {
  std::string data(100000, 'x');
  // A repeating alphabet (index 25 is 'z', 26 is 'a' again) lets the comparison notice most lost
  // or swapped pieces. At 100000 bytes the body needs at least 25 reads of 4096.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char('a' + i % 26);
  server_.Put("/clip.bin", data);
  RecordingCallback cb;
  std::string body;
  ASSERT_EQ(S_OK, Bind(server_.Url("/clip.bin"), &cb, &body));
  EXPECT_EQ(data, body);
  EXPECT_EQ(data, cb.seen);  // the callback reads the same stream as it grows
  EXPECT_EQ(S_OK, cb.stopped);
  EXPECT_EQ("info;start;last;stop;", cb.log);
  ASSERT_FALSE(cb.maxima.empty());
  EXPECT_EQ(ULONG(data.size()), cb.maxima.back());
  EXPECT_EQ(ULONG(data.size()), cb.last);
  EXPECT_EQ(DWORD(data.size()), cb.dataSize);
  EXPECT_EQ(1u, cb.refs);
}

TEST_F(UrlMonikerTest, UnknownSizeReportsMaximumZero) {
  server_.Put("/live", std::string(5000, 'z'), false);
  RecordingCallback cb;
  std::string body;
  ASSERT_EQ(S_OK, Bind(server_.Url("/live"), &cb, &body));
  EXPECT_EQ(5000u, body.size());
  ASSERT_FALSE(cb.maxima.empty());
  for (ULONG m : cb.maxima) EXPECT_EQ(0u, m);
}

TEST_F(UrlMonikerTest, Failures) {
  struct Case {
    const char* label;
    std::string url;
    HRESULT expected;
  } cases[] = {
      {"missing", server_.Url("/nothing"), INET_E_OBJECT_NOT_FOUND},
      {"refused", "http://127.0.0.1:1/x", INET_E_CANNOT_CONNECT},
      {"scheme", "gopher://127.0.0.1/x", INET_E_UNKNOWN_PROTOCOL},
  };
  for (const Case& c : cases) {
    RecordingCallback cb;
    std::string body;
    EXPECT_EQ(c.expected, Bind(c.url, &cb, &body)) << c.label;
    // The same code must arrive twice, as the result of Bind and through OnStopBinding, even for a
    // scheme that is not supported.
    EXPECT_EQ(c.expected, cb.stopped) << c.label;
    EXPECT_TRUE(body.empty()) << c.label;
  }
}

// Data past the limit is refused, whether the server says its length or not: the bind fails as too
// large and keeps nothing.
TEST_F(UrlMonikerTest, DataLargerThanTheLimitIsRefused) {
  ZRSetUrlDownloadLimits(100000, 0);
  server_.Put("/sized", std::string(300000, 's'));
  server_.Put("/endless", std::string(300000, 'e'), false);
  // Exactly as long as the limit, so the limit itself is still allowed.
  server_.Put("/fits", std::string(100000, 'f'), false);
  struct Case {
    const char* path;
    HRESULT expected;
  } cases[] = {{"/sized", HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)},
               {"/endless", HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)},
               {"/fits", S_OK}};
  for (const Case& c : cases) {
    RecordingCallback cb;
    std::string body;
    EXPECT_EQ(c.expected, Bind(server_.Url(c.path), &cb, &body)) << c.path;
    EXPECT_EQ(c.expected, cb.stopped) << c.path;
    EXPECT_EQ(c.expected == S_OK ? 100000u : 0u, body.size()) << c.path;
  }
  // The limit is not part of the fixture, so it is reset here. The loop uses EXPECT, not ASSERT,
  // so a mismatch does not skip this line.
  ZRSetUrlDownloadLimits(0, 0);
}

TEST_F(UrlMonikerTest, CallbackRefusingDataAbortsTheBind) {
  server_.Put("/clip.bin", std::string(300000, 'q'));
  RecordingCallback cb;
  cb.refuseData = true;
  std::string body;
  EXPECT_EQ(E_ABORT, Bind(server_.Url("/clip.bin"), &cb, &body));
  EXPECT_EQ(E_ABORT, cb.stopped);
}

TEST_F(UrlMonikerTest, RelativeToAContextAndDisplayName) {
  IMoniker* base = nullptr;
  ASSERT_EQ(S_OK, CreateURLMoniker(nullptr, u"http://127.0.0.1:8/a/b.html", &base));
  IMoniker* mk = nullptr;
  // The relative name replaces the last path segment: b.html gives way to c.bin under /a/. No
  // storage is bound, so nothing has to listen on that port.
  ASSERT_EQ(S_OK, CreateURLMoniker(base, u"c.bin", &mk));
  LPOLESTR name = nullptr;
  ASSERT_EQ(S_OK, mk->GetDisplayName(nullptr, nullptr, &name));
  EXPECT_EQ(std::u16string(u"http://127.0.0.1:8/a/c.bin"), std::u16string(name));
  CoTaskMemFree(name);
  void* object = nullptr;
  IBindCtx* ctx = nullptr;
  ASSERT_EQ(S_OK, CreateBindCtx(0, &ctx));
  EXPECT_EQ(MK_E_NOOBJECT, mk->BindToObject(ctx, nullptr, IID_IUnknown, &object));
  ctx->Release();
  mk->Release();
  base->Release();
  EXPECT_EQ(E_INVALIDARG, CreateURLMoniker(nullptr, u"", &mk));
}

}  // namespace
