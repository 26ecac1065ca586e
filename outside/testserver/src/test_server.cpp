// The stand-in test server: definitions and results per application path, kept in memory.
#include <objbase.h>
#include <oleauto.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zr_test_server.h"

namespace {

// A null BSTR reads as empty text. The length comes from SysStringLen, so embedded zero characters
// are kept.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Turns UTF-16 into UTF-8 for the run log. A surrogate with no partner is not dropped: it takes
// the three-byte branch, and Wide turns it back into the same unit.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A high surrogate followed by a low one becomes a single code point, and ++i consumes the
    // second unit. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes, holding 5 and 6 bits: U+00E9 gives C3 A9.
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes, holding 4, 6 and 6 bits: U+20AC gives E2 82 AC.
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    } else {
      // Four bytes, for code points joined from a surrogate pair: U+1F600 gives F0 9F 98 80.
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The reverse of Utf8, used when the log is handed out. It relies on the input being what Utf8
// wrote and does not validate the bytes.
std::u16string Wide(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t v = c;
    // The lead byte tells how many continuation bytes follow: C3 gives 1, E2 gives 2 and F0 gives
    // 3.
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    // Keeps only the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for n of 1, 2
    // or 3.
    if (n) v = c & (0x3F >> n);
    ++i;
    // Each continuation byte adds 6 bits, so C3 A9 becomes (3 << 6) | 0x29 = 0xE9. The size test
    // stops the loop when the text ends inside a sequence.
    for (int k = 0; k < n && i < s.size(); ++k, ++i) v = (v << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    if (v >= 0x10000) {
      // Above 0xFFFF the value is split into a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
      // upper part 0x3D gives D83D and lower part 0x200 gives DE00.
      v -= 0x10000;
      out += char16_t(0xD800 + (v >> 10));
      out += char16_t(0xDC00 + (v & 0x3FF));
    } else {
      out += char16_t(v);
    }
  }
  return out;
}

// The result belongs to the caller, who frees it with SysFreeString. The explicit length keeps
// embedded zero characters.
BSTR Alloc(const std::u16string& s) { return SysAllocStringLen(s.data(), UINT(s.size())); }

// Counting shared by the three objects.
template <class Iface>
class Counted : public Iface {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // Only IUnknown and the object's own interface are answered, and both give the same pointer,
    // as COM identity requires.
    if (riid == IID_IUnknown || riid == __uuidof(Iface)) {
      *ppv = static_cast<Iface*>(this);
      this->AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // The new count is held in a local because the object, refs_ included, may be gone by the time
  // of the return.
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  // Virtual because Release deletes through this base, and the derived object's strings and maps
  // must be destroyed too.
  virtual ~Counted() = default;

 private:
  // Starts at 1: whoever calls new already owns a reference and must not add another for itself.
  std::atomic<ULONG> refs_{1};
};

// A lock and the guarded reads and writes of an object's plain fields.
class Guarded {
 protected:
  // The field is passed by reference, so it is read only once the lock is held. The mutex is not
  // recursive, so a method that already holds lock_ must not call this or the other three helpers.
  HRESULT Out(BSTR* out, const std::u16string& value) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *out = Alloc(value);
    return S_OK;
  }
  HRESULT Set(std::u16string& field, BSTR value) {
    std::lock_guard<std::mutex> g(lock_);
    field = Text(value);
    return S_OK;
  }
  // T is deduced from both arguments, so the field's type must match the out pointer's exactly.
  template <class T>
  HRESULT Get(T* out, const T& field) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *out = field;
    return S_OK;
  }
  // The value has a type of its own here, so that a comparison result or an HRESULT can be stored
  // without a cast at the call.
  template <class T, class V>
  HRESULT Put(T& field, V value) {
    std::lock_guard<std::mutex> g(lock_);
    field = value;
    return S_OK;
  }

  std::mutex lock_;
};

// What the operator sets and the application reads, both through the same object. Each call locks
// on its own, so a reader that takes the count and then the files can see a change made in
// between.
class Definition : public Counted<IZRTestDefinition>, private Guarded {
 public:
  STDMETHODIMP GetName(BSTR* name) override { return Out(name, name_); }
  STDMETHODIMP SetName(BSTR name) override { return Set(name_, name); }
  STDMETHODIMP SetOutputFolder(BSTR folder) override { return Set(folder_, folder); }
  STDMETHODIMP ClearFiles() override {
    std::lock_guard<std::mutex> g(lock_);
    files_.clear();
    return S_OK;
  }
  STDMETHODIMP GetFileCount(LONG* count) override {
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *count = LONG(files_.size());
    return S_OK;
  }
  STDMETHODIMP AddFile(BSTR path) override {
    std::lock_guard<std::mutex> g(lock_);
    files_.push_back(Text(path));
    return S_OK;
  }
  STDMETHODIMP GetFile(LONG index, BSTR* path) override {
    if (!path) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    // Indexes run from 0 in the order of AddFile. The sign is tested first because a negative LONG
    // cast to size_t would become a huge number.
    if (index < 0 || size_t(index) >= files_.size()) return E_INVALIDARG;
    *path = Alloc(files_[size_t(index)]);
    return S_OK;
  }
  STDMETHODIMP GetTestType(LONG* type) override { return Get(type, type_); }
  STDMETHODIMP SetTestType(LONG type) override { return Put(type_, type); }
  STDMETHODIMP GetTestVariant(LONG* variant) override { return Get(variant, variant_); }
  STDMETHODIMP SetTestVariant(LONG variant) override { return Put(variant_, variant); }
  STDMETHODIMP GetOutputFolder(BSTR* folder) override { return Out(folder, folder_); }

 private:
  std::u16string name_, folder_;
  std::vector<std::u16string> files_;
  // A definition nobody has set answers type 0 and variant 2.
  LONG type_ = 0, variant_ = 2;
};

// One case as the application reported it. Records come into being on first use of an index, so a
// case nobody reported on reads as state 0, progress 0 and no error.
struct CaseRecord {
  LONG state = 0;
  LONG progress = 0;
  std::u16string error;
  std::map<std::u16string, std::u16string> properties;
};

class Results : public Counted<IZRTestResults>, private Guarded {
 public:
  // Prepares for another run: cases, log, count and abort request go. The abort check count and
  // the two failures set by the operator stay as they are.
  STDMETHODIMP Reset() override {
    std::lock_guard<std::mutex> g(lock_);
    cases_.clear();
    log_.clear();
    count_ = 0;
    abort_ = false;
    abortValue_ = 0;
    return S_OK;
  }
  STDMETHODIMP GetCaseCount(LONG* count) override { return Get(count, count_); }
  STDMETHODIMP GetRunLog(BSTR* log) override {
    if (!log) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *log = Alloc(Wide(log_));
    return S_OK;
  }
  // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE, and every non-zero value counts as a
  // request.
  STDMETHODIMP RequestAbort(VARIANT_BOOL abort) override { return Put(abort_, abort != VARIANT_FALSE); }
  STDMETHODIMP SetCaseCount(LONG count) override {
    std::lock_guard<std::mutex> g(lock_);
    // The count is only recorded: it neither makes records nor limits the indexes the other
    // methods take.
    count_ = count;
    Log("SetCaseCount " + std::to_string(count));
    return S_OK;
  }
  STDMETHODIMP GetCaseState(LONG index, LONG* state) override {
    if (!state) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *state = cases_[index].state;
    return S_OK;
  }
  STDMETHODIMP CaseStarted(LONG index) override {
    std::lock_guard<std::mutex> g(lock_);
    cases_[index].state = 1;
    Log("CaseStarted " + std::to_string(index));
    return S_OK;
  }
  STDMETHODIMP CaseProgress(LONG index, LONG percent) override {
    std::lock_guard<std::mutex> g(lock_);
    // A failure set by SetProgressFailure is answered before the record is touched, so the last
    // accepted progress stays. Progress reports are not logged.
    if (FAILED(progressFailure_)) return progressFailure_;
    cases_[index].progress = percent;
    return S_OK;
  }
  STDMETHODIMP GetCaseProgress(LONG index, LONG* percent) override {
    if (!percent) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *percent = cases_[index].progress;
    return S_OK;
  }
  STDMETHODIMP CaseSucceeded(LONG index) override {
    std::lock_guard<std::mutex> g(lock_);
    // The latest report decides the state. An error text from an earlier CaseFailed is left in the
    // record.
    cases_[index].state = 2;
    Log("CaseSucceeded " + std::to_string(index));
    return S_OK;
  }
  STDMETHODIMP CaseFailed(LONG index, BSTR text) override {
    std::lock_guard<std::mutex> g(lock_);
    cases_[index].state = 3;
    cases_[index].error = Text(text);
    // The text follows the index on the same line, as in "CaseFailed 3 no printer".
    Log("CaseFailed " + std::to_string(index) + " " + Utf8(Text(text)));
    return S_OK;
  }
  STDMETHODIMP GetCaseError(LONG index, BSTR* text) override {
    if (!text) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *text = Alloc(cases_[index].error);
    return S_OK;
  }
  STDMETHODIMP SetCaseProperty(LONG index, BSTR name, VARIANT value) override {
    std::lock_guard<std::mutex> g(lock_);
    std::u16string text;
    // Only text is kept. A value of another type is stored as an empty string, so the property
    // exists but reads as empty.
    if (value.vt == VT_BSTR) text = Text(value.bstrVal);
    cases_[index].properties[Text(name)] = text;
    Log("SetCaseProperty " + std::to_string(index) + " " + Utf8(Text(name)) + " " + Utf8(text));
    return S_OK;
  }
  STDMETHODIMP GetCaseProperty(LONG index, BSTR name, VARIANT* value) override {
    if (!value) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    // VariantInit does not free what the variant held, so the caller must pass one that owns
    // nothing.
    VariantInit(value);
    auto& props = cases_[index].properties;
    auto it = props.find(Text(name));
    // S_FALSE is a success code: a caller tells a missing property by it or by the VT_EMPTY left
    // in the variant, not by FAILED.
    if (it == props.end()) return S_FALSE;
    value->vt = VT_BSTR;
    value->bstrVal = Alloc(it->second);
    return S_OK;
  }
  STDMETHODIMP GetAbortCheckCount(LONG* count) override { return Get(count, abortChecks_); }
  STDMETHODIMP GetAbortValue(LONG* value) override { return Get(value, abortValue_); }
  STDMETHODIMP SetProgressFailure(HRESULT hr) override { return Put(progressFailure_, hr); }
  STDMETHODIMP SetAbortCheckFailure(HRESULT hr) override { return Put(abortCheckFailure_, hr); }
  STDMETHODIMP AbortRun(LONG value) override {
    std::lock_guard<std::mutex> g(lock_);
    // Records the value for GetAbortValue and does not touch abort_, so IsAbortRequested answers
    // as before.
    abortValue_ = value;
    Log("AbortRun " + std::to_string(value));
    return S_OK;
  }
  STDMETHODIMP IsAbortRequested(VARIANT_BOOL* abort) override {
    if (!abort) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    // Counted before the failure test, so checks that are answered with the set failure count as
    // well.
    ++abortChecks_;
    if (FAILED(abortCheckFailure_)) return abortCheckFailure_;
    *abort = abort_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

 private:
  // Takes no lock itself: the caller must already hold lock_, and locking again here would
  // deadlock.
  void Log(const std::string& line) { log_ += line + "\n"; }

  std::map<LONG, CaseRecord> cases_;
  std::string log_;
  LONG count_ = 0;
  bool abort_ = false;
  LONG abortValue_ = 0;
  LONG abortChecks_ = 0;
  HRESULT progressFailure_ = S_OK;
  HRESULT abortCheckFailure_ = S_OK;
};

// Owns one reference to a counted object. Assigning straight to p adds none, which is how Make
// hands over the reference a new object is born with.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  Ref(const Ref& o) : p(o.p) {
    if (p) p->AddRef();
  }
  Ref& operator=(const Ref& o) {
    // The new object is referenced before the old one is released, so assigning a Ref to itself
    // cannot drop the last reference.
    if (o.p) o.p->AddRef();
    if (p) p->Release();
    p = o.p;
    return *this;
  }
  ~Ref() {
    if (p) p->Release();
  }
};

// Keeps one definition and one results object per path. The operator's Open calls make missing
// entries, while the application's Get calls only look them up. lock_ guards the map. The name is
// fixed at construction and read without it, and the two failures are atomic.
class Server : public Counted<IZRTestServer> {
 public:
  explicit Server(std::u16string name) : name_(std::move(name)) {}

  STDMETHODIMP GetServerName(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = Alloc(name_);
    return S_OK;
  }
  STDMETHODIMP GetApplicationCount(LONG* count) override {
    if (!count) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    *count = LONG(apps_.size());
    return S_OK;
  }
  STDMETHODIMP GetApplication(LONG index, BSTR* path) override {
    if (!path) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    if (index < 0 || size_t(index) >= apps_.size()) return E_INVALIDARG;
    auto it = apps_.begin();
    // The order is the map's, by path and not by time of adding, so an empty path comes first and
    // indexes shift when entries come or go.
    std::advance(it, index);
    *path = Alloc(it->first);
    return S_OK;
  }
  STDMETHODIMP RemoveApplication(BSTR path) override {
    std::lock_guard<std::mutex> g(lock_);
    // Drops only the server's references. Objects already handed out live on with their holders,
    // and a later Open call for the path makes new ones.
    return apps_.erase(Text(path)) ? S_OK : S_FALSE;
  }
  STDMETHODIMP OpenDefinition(BSTR path, IZRTestDefinition** definition) override {
    return Open(path, definition, &App::definition);
  }
  STDMETHODIMP OpenResults(BSTR path, IZRTestResults** results) override {
    return Open(path, results, &App::results);
  }
  STDMETHODIMP SetDefinitionFailure(HRESULT hr) override {
    definitionFailure_ = hr;
    return S_OK;
  }
  STDMETHODIMP SetResultsFailure(HRESULT hr) override {
    resultsFailure_ = hr;
    return S_OK;
  }
  STDMETHODIMP GetTestDefinition(BSTR applicationPath, IZRTestDefinition** definition) override {
    return Look(applicationPath, definition, definitionFailure_, &App::definition);
  }
  STDMETHODIMP GetTestResults(BSTR applicationPath, IZRTestResults** results) override {
    return Look(applicationPath, results, resultsFailure_, &App::results);
  }

 private:
  struct App {
    Ref<Definition> definition;
    Ref<Results> results;
  };
  // Needs lock_ held. It fills both members at once, so every entry in the map has both objects,
  // and Look can use either without a null test.
  App& Make(const std::u16string& path) {
    App& app = apps_[path];
    if (!app.definition.p) app.definition.p = new Definition;
    if (!app.results.p) app.results.p = new Results;
    return app;
  }
  // The application's own entry, else the one for any application.
  App* Find(const std::u16string& path) {
    // Paths are compared exactly, case included. With entries for "" and "a.exe", asking for
    // "b.exe" gives the "" entry.
    auto it = apps_.find(path);
    if (it == apps_.end()) it = apps_.find(std::u16string());
    return it == apps_.end() ? nullptr : &it->second;
  }
  // One object of the application's entry, made when missing, with a reference for the caller.
  template <class I, class T>
  HRESULT Open(BSTR path, I** out, Ref<T> App::*member) {
    if (!out) return E_POINTER;
    std::lock_guard<std::mutex> g(lock_);
    App& app = Make(Text(path));
    (app.*member).p->AddRef();
    *out = (app.*member).p;
    return S_OK;
  }
  // One object of the entry Find names, with a reference for the caller; the failure set for it
  // is answered first.
  template <class I, class T>
  HRESULT Look(BSTR applicationPath, I** out, const std::atomic<HRESULT>& failure, Ref<T> App::*member) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The failure stays in force for each later call until the operator sets S_OK again.
    if (FAILED(failure)) return failure;
    std::lock_guard<std::mutex> g(lock_);
    App* app = Find(Text(applicationPath));
    if (!app) return E_INVALIDARG;
    (app->*member).p->AddRef();
    *out = (app->*member).p;
    return S_OK;
  }

  std::u16string name_;
  std::mutex lock_;
  std::map<std::u16string, App> apps_;
  std::atomic<HRESULT> definitionFailure_{S_OK};
  std::atomic<HRESULT> resultsFailure_{S_OK};
};

}  // namespace

// The caller receives the reference the server was born with, and the table holds its own. On
// failure both out values read null and 0 unless the registration itself wrote the cookie.
extern "C" __attribute__((visibility("default"))) HRESULT ZRTestServerStart(LPCOLESTR name, IZRTestServer** server,
                                                                             DWORD* cookie) {
  if (!name || !server || !cookie) return E_POINTER;
  *server = nullptr;
  *cookie = 0;
  IRunningObjectTable* rot = nullptr;
  HRESULT hr = GetRunningObjectTable(0, &rot);
  if (FAILED(hr)) return hr;
  IMoniker* moniker = nullptr;
  hr = CreateItemMoniker(u"!", name, &moniker);
  if (FAILED(hr)) {
    rot->Release();
    return hr;
  }
  Server* object = new Server(name);
  // With this flag the table holds a strong reference, so the server outlives the caller's own
  // until the cookie is revoked.
  hr = rot->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, static_cast<IZRTestServer*>(object), moniker, cookie);
  moniker->Release();
  rot->Release();
  if (FAILED(hr)) {
    // Nothing else holds the server when registration fails, so this frees it.
    object->Release();
    return hr;
  }
  *server = object;
  return S_OK;
}

// Takes only the table's reference away. A server that the starter or an application still holds
// goes on working but can no longer be found by name.
extern "C" __attribute__((visibility("default"))) HRESULT ZRTestServerStop(DWORD cookie) {
  IRunningObjectTable* rot = nullptr;
  HRESULT hr = GetRunningObjectTable(0, &rot);
  if (FAILED(hr)) return hr;
  hr = rot->Revoke(cookie);
  rot->Release();
  return hr;
}

// Nothing to write: the server is found in the running object table, not through the registry.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() { return S_OK; }
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return S_OK; }
