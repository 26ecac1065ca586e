// The update-check class: fetches the manifest (libcurl, http and https only, at most 1 MiB,
// 20 s, off the calling thread, which keeps dispatching its messages), finds the product's entry (libxml2, no network access, no entities) and asks the user.
#include <curl/curl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <string>
#include <thread>

#include "win32/module.h"
#include "win32/registry.h"
#include "win32/shellexec.h"
#include "zr_update_check.h"

namespace {

// Must stay equal to CLSID_ZRUpdateCheck: the registry key is built from this text, while
// DllGetClassObject compares the binary form.
const char kClsidText[] = "{E4E15C31-2614-4080-A973-0D32CA74053D}";
// 1,048,576 bytes. It is applied while downloading and again before parsing, where it also keeps
// the size within the int that libxml2 takes.
constexpr size_t kMaxManifest = 1u << 20;
// Live UpdateCheck objects plus running fetch threads. DllCanUnloadNow allows unloading only at 0.
std::atomic<long> g_objects{0};

std::string Narrow(BSTR b) {
  if (!b) return std::string();
  const int length = int(SysStringLen(b));
  // WideCharToMultiByte fails on a length of 0, so empty text is answered before the call.
  if (length == 0) return std::string();
  // The first call only measures. With an explicit length no terminator is counted, so the string
  // gets exactly n bytes.
  const int n = WideCharToMultiByte(CP_UTF8, 0, b, length, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, b, length, out.data(), n, nullptr, nullptr);
  return out;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t n = size * count;
  // libcurl takes a return other than n as a write error, which Fetch reports as its general
  // connection failure. A body of exactly 1,048,576 bytes still passes.
  if (body->size() + n > kMaxManifest) return 0;  // too large: the transfer fails
  body->append(data, n);
  return n;
}

// Stops a transfer whose caller has gone.
int OnProgress(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which Fetch turns into
  // E_ABORT.
  return static_cast<std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// Blocks until the transfer ends, so it runs on the worker thread. body and cancel must outlive
// the call, which the worker's share of PendingFetch ensures.
HRESULT Fetch(const std::string& address, std::string& body, std::atomic<bool>* cancel) {
  if (!ZRIsWebLink(address)) return E_INVALIDARG;
  CURL* easy = curl_easy_init();
  if (!easy) return E_OUTOFMEMORY;
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirections have a list of their own, so that an https address cannot be led down to http.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, ZRRedirectProtocols(address.c_str()));
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // Keeps libcurl from using signals for its timeouts, which is not workable in a process with
  // several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 20L);
  // Without this an error page with status 400 or above would count as a success and be parsed as
  // the manifest.
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  // Progress reporting is off by default, and OnProgress would then not be called, leaving cancel
  // without effect.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, cancel);
  const CURLcode rc = curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  if (rc == CURLE_OK) return S_OK;
  if (rc == CURLE_ABORTED_BY_CALLBACK) return E_ABORT;
  if (rc == CURLE_HTTP_RETURNED_ERROR) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  return HRESULT_FROM_WIN32(12029);  // ERROR_INTERNET_CANNOT_CONNECT
}

// One fetch on a thread of its own, shared with the caller until both are done with it.
struct PendingFetch {
  std::atomic<bool> cancel{false};
  // Manual reset and not signalled at first, so it stays set once the worker has finished, even if
  // the caller is dispatching a message at that moment.
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Written by the worker, like body, and read by the caller only after done is set.
  HRESULT hr = E_FAIL;
  std::string body;
  ~PendingFetch() { CloseHandle(done); }
};

// Fetches the manifest off the calling thread, which goes on dispatching its messages meanwhile.
// A WM_QUIT ends the wait (it is posted again for the caller's loop) and abandons the fetch.
HRESULT FetchWhilePumping(const std::string& address, std::string& body) {
  // Shared ownership lets the caller leave early: the worker's copy keeps the buffer, the flag and
  // the event alive until the transfer stops.
  auto pending = std::make_shared<PendingFetch>();
  if (!pending->done) return E_OUTOFMEMORY;
  ++g_objects;  // the module stays loaded while the thread runs
  std::thread([pending, address]() mutable {
    pending->hr = Fetch(address, pending->body, &pending->cancel);
    SetEvent(pending->done);
    // Let go before the count drops, so that if this is the last share, its destructor runs while
    // the module is still held loaded.
    pending.reset();
    --g_objects;
  }).detach();
  for (;;) {
    // Wakes for the event, which gives WAIT_OBJECT_0, or for a message, which gives the value
    // after it and goes on to the loop below.
    const DWORD w = MsgWaitForMultipleObjects(1, &pending->done, FALSE, INFINITE, QS_ALLINPUT);
    if (w == WAIT_OBJECT_0) break;
    MSG msg;
    // Empties the whole queue, because the wait does not wake again for messages that were already
    // there when the queue was last looked at.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Only asks the worker to stop: the caller returns at once, and the transfer ends at its
        // next progress call.
        pending->cancel = true;
        PostQuitMessage(int(msg.wParam));
        return E_ABORT;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // Needs no lock: the worker wrote body and hr before setting the event and does not touch them
  // afterwards.
  body = std::move(pending->body);
  return pending->hr;
}

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which bytes above 0x7F
  // would be where char is signed. The length does not change, so positions found in the result
  // also fit the original.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Copies the value and frees libxml2's buffer. A missing attribute and an empty one both give "".
std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = v ? reinterpret_cast<const char*>(v) : "";
  if (v) xmlFree(v);
  return text;
}

class UpdateCheck : public IZRUpdateCheck {
 public:
  UpdateCheck() { ++g_objects; }
  virtual ~UpdateCheck() { --g_objects; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZRUpdateCheck) {
      *ppv = static_cast<IZRUpdateCheck*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  // No type information is offered and the name-based calls below answer E_NOTIMPL, so callers
  // must use the interface's own method directly rather than late binding.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // Fetches, looks up and then asks, all on the calling thread except the transfer. While it
  // waits, messages are dispatched, so the caller's window code can run before this returns.
  // webAddress, flags and reserved are not used.
  STDMETHODIMP CheckForUpdates(BSTR productId, BSTR manifestAddress, BSTR productTitle, BSTR /*webAddress*/,
                               LONG /*flags*/, LONG /*reserved*/) override {
    const std::string title = Narrow(productTitle).empty() ? std::string("the product") : Narrow(productTitle);
    std::string body;
    const HRESULT hr = FetchWhilePumping(Narrow(manifestAddress), body);
    // A failed or abandoned fetch returns before any message box is shown.
    if (FAILED(hr)) return hr;
    ZRUpdateEntry entry;
    if (!ZRFindUpdateEntry(body, Narrow(productId), entry)) {
      MessageBoxA(nullptr, ("No updates are available for " + title + ".").c_str(), title.c_str(),
                  MB_OK | MB_ICONINFORMATION);
      return S_OK;
    }
    std::string text = title + " " + entry.version + " is available.";
    if (!entry.notes.empty()) text += "\n\n" + entry.notes;
    // The link comes from the downloaded manifest, so it is checked before it can reach
    // ShellExecuteA. One that fails is shown as text only, and the call still answers S_OK.
    if (!ZRIsWebLink(entry.link)) {
      text += "\n\nThe download address given for it is not a web address and is not opened:\n" + entry.link;
      MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
      return S_OK;
    }
    text += "\n\nOpen the download page now?";
    if (MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) != IDYES) return E_ABORT;
    // Passed to the desktop's opener as one argument, never through a shell.
    ShellExecuteA(nullptr, "open", entry.link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return S_OK;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// Makes UpdateCheck objects. The single instance is a global, so its counts are fixed numbers and
// Release does not delete it.
class Factory : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new UpdateCheck;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    // Gives up the reference from new. After a successful QueryInterface the caller's remains, and
    // after a failed one this deletes the object.
    object->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

bool ZRIsWebLink(const std::string& address) {
  const std::string lower = Lower(address);
  size_t start;
  if (lower.rfind("https://", 0) == 0)
    start = 8;
  else if (lower.rfind("http://", 0) == 0)
    start = 7;
  else
    return false;
  if (start >= address.size() || address[start] == '/' || address[start] == '?' || address[start] == '#') return false;
  // Read as unsigned so that bytes above 0x7F, as in UTF-8 text, are not negative and so not
  // mistaken for control characters.
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '\\') return false;
  return true;
}

const char* ZRRedirectProtocols(const char* address) {
  // Null is treated as an empty address and gives the wider list. Both results are literals, so
  // the pointer stays valid after the temporary string is gone.
  return Lower(address ? address : "").rfind("https://", 0) == 0 ? "https" : "http,https";
}

// The entry is written only on a match and keeps its former content when the answer is false.
bool ZRFindUpdateEntry(const std::string& manifest, const std::string& productId, ZRUpdateEntry& entry) {
  if (manifest.empty() || manifest.size() > kMaxManifest) return false;
  // Parse errors are kept off the console, and a text that is not well-formed gives a null
  // document.
  xmlDoc* doc = xmlReadMemory(manifest.data(), int(manifest.size()), "manifest.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  bool found = false;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root && xmlStrcmp(root->name, reinterpret_cast<const xmlChar*>("updates")) == 0) {
    const std::string wanted = Lower(productId);
    // Only direct children of the root are looked at, and the first product with the id ends the
    // search.
    for (xmlNode* n = root->children; n && !found; n = n->next) {
      if (n->type != XML_ELEMENT_NODE || xmlStrcmp(n->name, reinterpret_cast<const xmlChar*>("product")) != 0)
        continue;
      if (Lower(Attribute(n, "id")) != wanted) continue;
      entry.version = Attribute(n, "version");
      entry.link = Attribute(n, "link");
      // Collects the text of the element and everything nested in it, in a buffer the caller must
      // free.
      xmlChar* notes = xmlNodeGetContent(n);
      entry.notes = notes ? reinterpret_cast<const char*>(notes) : "";
      if (notes) xmlFree(notes);
      found = true;
    }
  }
  // Reached on each path once the document exists. The entry holds copies, so nothing in it points
  // into the freed tree.
  xmlFreeDoc(doc);
  return found;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (clsid != CLSID_ZRUpdateCheck) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(riid, ppv);
}

STDAPI DllCanUnloadNow() { return g_objects == 0 ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
  char path[MAX_PATH] = {};
  static const int anchor = 0;
  // The address of a variable in this module picks out the module itself, where a null handle
  // would give the path of the host program.
  if (!GetModuleFileNameA(win32::ModuleFromAddress(&anchor), path, MAX_PATH)) return E_FAIL;
  HKEY key = nullptr;
  const std::string sub = std::string("CLSID\\") + kClsidText + "\\InprocServer32";
  if (RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  // The unnamed value of InprocServer32 is where COM looks for the module's path. The size of a
  // REG_SZ includes the terminator, hence the + 1.
  LSTATUS rc = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), DWORD(strlen(path) + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? S_OK : E_FAIL;
}

STDAPI DllUnregisterServer() {
  const std::string sub = std::string("CLSID\\") + kClsidText;
  // Removes the class key together with InprocServer32 below it. The result is not looked at, so
  // unregistering twice also answers S_OK.
  RegDeleteTreeA(HKEY_CLASSES_ROOT, sub.c_str());
  return S_OK;
}
