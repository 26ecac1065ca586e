// Library utility functions: internal filters, identity tests, the graph editor, control-window
// helpers, GUID texts, wrapping and devices (see utility.h). Source detection is in
// source_detect.cpp.
#include "server/utility.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <thread>
#include <vector>

extern char** environ;

// ---- internal filters ----

HRESULT CreateInternalFilter(LPFNNewCOMObject pfnCreate, REFIID riid, void** ppv) {
  if (!ppv || !pfnCreate) return E_POINTER;
  *ppv = nullptr;
  HRESULT hr = S_OK;
  CUnknown* pObject = pfnCreate(nullptr, &hr);
  // The creator can fail with no object or with an object and a failure in hr. Null with hr still
  // S_OK is taken as a failed allocation.
  if (!pObject) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // No reference has been taken yet and the count is still zero, so delete and not Release ends
    // the object.
    delete pObject;
    return hr;
  }
  // Holds the object during the query. Afterwards the count is 1, the caller's, if the query
  // succeeded; if it failed, the release takes it from 1 to 0 and destroys the object.
  pObject->NonDelegatingAddRef();
  hr = pObject->NonDelegatingQueryInterface(riid, ppv);
  pObject->NonDelegatingRelease();
  return hr;
}

// ---- identity tests ----

bool IsSameObject(IUnknown* pA, IUnknown* pB) {
  if (!pA || !pB) return pA == pB;
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  bool same = false;
  // COM promises a stable pointer for IUnknown alone; two other interface pointers of one object
  // may differ. The comparison is made while both references are held.
  if (SUCCEEDED(pA->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a))) &&
      SUCCEEDED(pB->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b))))
    same = a == b;
  if (a) a->Release();
  if (b) b->Release();
  return same;
}

namespace {

bool ClassOf(IUnknown* p, CLSID* clsid) {
  IPersist* persist = nullptr;
  if (FAILED(p->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) || !persist) return false;
  bool ok = SUCCEEDED(persist->GetClassID(clsid));
  persist->Release();
  return ok;
}

}  // namespace

// Two instances of one class count as equal. Where either class ID cannot be had, or a pointer is
// null, the raw pointers decide, so two nulls are equal.
bool IsSameFilterClass(IUnknown* pA, IUnknown* pB) {
  if (pA && pB) {
    CLSID a, b;
    if (ClassOf(pA, &a) && ClassOf(pB, &b)) return a == b;
  }
  return pA == pB;
}

bool IsFilterInList(IUnknown* pObject, IUnknown* const* ppList) {
  if (!ppList) return false;
  // The list ends at its first null entry, so a null pObject never matches.
  for (IUnknown* const* p = ppList; *p; ++p)
    if (IsSameObject(pObject, *p)) return true;
  return false;
}

// ---- graph editor ----

bool GetGraphEditPath(char* pszPath) {
  if (!pszPath) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Shared Tools\\Graphedit", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return false;
  // cb goes in as the buffer size and comes back as the bytes stored, so pszPath must have room
  // for MAX_PATH characters.
  DWORD type = 0, cb = MAX_PATH;
  LSTATUS status = RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(pszPath), &cb);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // Registry texts need not be stored with a terminator. A value of 10 bytes gets one at index 10;
  // one that fills all 260 bytes loses its last byte to it.
  pszPath[cb < MAX_PATH ? cb : MAX_PATH - 1] = 0;
  return true;
}

bool RunGraphEdit(const char* pszParameters) {
  char path[MAX_PATH];
  std::string program = GetGraphEditPath(path) ? path : "graphedt";
  // The parameters become the program's arguments, split at blanks outside double quotes; no
  // shell sees them.
  std::vector<std::string> args{program};
  std::string current;
  // any records that an argument has begun, even an empty one: a "b c" "" gives three arguments,
  // a, b c and an empty one, while a run of blanks gives none. An unclosed quote runs to the end.
  bool quoted = false, any = false;
  for (const char* p = pszParameters ? pszParameters : ""; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      any = true;
    } else if ((*p == ' ' || *p == '\t') && !quoted) {
      if (any) args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += *p;
      any = true;
    }
  }
  if (any) args.push_back(current);
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change from here until the spawn.
  // posix_spawnp needs the closing null.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Reap the child when it ends, without waiting for it here.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

// ---- control window helpers ----

DWORD GetKeyModifiers() {
  DWORD keys = 0;
  // The top bit of GetKeyState means held down; the low bit is the toggle state and is masked out.
  if (GetKeyState(VK_SHIFT) & 0x8000) keys |= ZRMM_KEY_SHIFT;
  if (GetKeyState(VK_CONTROL) & 0x8000) keys |= ZRMM_KEY_CTRL;
  if (GetKeyState(VK_MENU) & 0x8000) keys |= ZRMM_KEY_ALT;
  return keys;
}

void PostCharAhead(HWND hwnd, UINT ch) {
  constexpr UINT kMarker = 889;
  // Marks the end of the queue as it stands. With A and B waiting, the queue becomes A, B, marker,
  // ch; the loop moves A and B behind ch and removes the marker, leaving ch, A, B. hwnd must
  // belong to the calling thread, as PeekMessageW reads only that thread's queue.
  if (!PostMessageW(hwnd, kMarker, 0, 0)) return;
  PostMessageW(hwnd, WM_CHAR, WPARAM(ch & 0xFF), 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_NOYIELD)) {
    if (msg.message == kMarker && msg.hwnd == hwnd) break;
    if (msg.hwnd)
      PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    else
      PostThreadMessageW(GetCurrentThreadId(), msg.message, msg.wParam, msg.lParam);
  }
}

void ToggleClientEdge(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return;
  SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) ^ WS_EX_CLIENTEDGE);
  // The system caches frame data; SWP_FRAMECHANGED makes it recalculate the frame, without which
  // the new style might not show.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void ToggleBorder(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return;
  SetWindowLongW(hwnd, GWL_STYLE, GetWindowLongW(hwnd, GWL_STYLE) ^ WS_BORDER);
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// ---- GUID texts ----

HRESULT GuidToBstr(REFGUID guid, BSTR* pbstr) {
  if (!pbstr) return E_POINTER;
  *pbstr = nullptr;
  WCHAR text[40];
  if (StringFromGUID2(guid, text, 40) == 0) return E_FAIL;
  *pbstr = SysAllocString(text);
  // The caller owns the text and frees it with SysFreeString.
  return *pbstr ? S_OK : E_OUTOFMEMORY;
}

HRESULT BstrToGuid(LPCOLESTR pszText, GUID* pGuid) {
  if (!pGuid) return E_POINTER;
  return CLSIDFromString(pszText, pGuid);
}

// ---- wrapping ----

HRESULT UnwrapMediaType(IUnknown* pObject, AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  *ppmt = nullptr;
  // Null in gives null out with S_OK, here and in the other wrap and unwrap functions, so success
  // does not mean that there is a pointer.
  if (!pObject) return S_OK;
  IzrmmMediaType* type = nullptr;
  HRESULT hr = pObject->QueryInterface(IID_IzrmmMediaType, reinterpret_cast<void**>(&type));
  if (FAILED(hr)) return hr;
  hr = type->GetMediaType(ppmt);
  type->Release();
  return hr;
}

HRESULT UnwrapObject(IUnknown* pObject, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!pObject) return S_OK;
  IzrmmObjectWrapper* wrapper = nullptr;
  HRESULT hr = pObject->QueryInterface(IID_IzrmmObjectWrapper, reinterpret_cast<void**>(&wrapper));
  if (FAILED(hr)) return hr;
  IUnknown* inner = nullptr;
  hr = wrapper->GetWrappedObject(&inner);
  wrapper->Release();
  if (FAILED(hr)) return hr;
  if (!inner) return E_NOINTERFACE;
  // The caller gets a reference of its own, so the one from GetWrappedObject is given back
  // whatever the outcome.
  hr = inner->QueryInterface(riid, ppv);
  inner->Release();
  return hr;
}

HRESULT UnwrapMediaSample(IUnknown* pObject, IMediaSample** ppSample) {
  return UnwrapObject(pObject, IID_IMediaSample, reinterpret_cast<void**>(ppSample));
}

HRESULT CreateMediaTypeObject(const AM_MEDIA_TYPE* pmt, IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!pmt) return S_OK;
  IzrmmMediaType* type = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_zrmmMediaType, nullptr, CLSCTX_INPROC_SERVER, IID_IzrmmMediaType,
                                reinterpret_cast<void**>(&type));
  if (FAILED(hr)) return hr;
  if (!type) return E_OUTOFMEMORY;
  hr = type->SetMediaType(pmt);
  // The creation reference is the only one held here, so it is released on failure. On success it
  // passes to the caller.
  if (FAILED(hr)) {
    type->Release();
    return hr;
  }
  *ppObject = type;
  return S_OK;
}

HRESULT CreateWrapperObject(REFCLSID clsid, IUnknown* pInner, IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!pInner) return S_OK;
  IzrmmObjectWrapper* wrapper = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IzrmmObjectWrapper,
                                reinterpret_cast<void**>(&wrapper));
  if (FAILED(hr)) return hr;
  if (!wrapper) return E_OUTOFMEMORY;
  hr = wrapper->SetWrappedObject(pInner);
  if (FAILED(hr)) {
    wrapper->Release();
    return hr;
  }
  *ppObject = wrapper;
  return S_OK;
}

HRESULT CreateMediaSampleObject(IMediaSample* pSample, IUnknown** ppObject) {
  return CreateWrapperObject(CLSID_zrmmMediaSample, pSample, ppObject);
}

namespace {

// Interface identifiers of the Windows Media runtime's profile objects.
constexpr IID kIidWMProfile = {0x96406BDB, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
constexpr IID kIidWMStreamConfig = {0x96406BDC, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
constexpr IID kIidWMMutualExclusion = {0x96406BDE, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};

typedef HRESULT (*WrapperCreator)(IzrmmObjectWrapper**);

HRESULT CreateWrapped(WrapperCreator create, IUnknown* pInner, IUnknown** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (!pInner) return S_OK;
  // The same code that CoCreateInstance gives for an unregistered class, so callers can treat both
  // ways of creation alike.
  if (!create) return REGDB_E_CLASSNOTREG;
  IzrmmObjectWrapper* wrapper = nullptr;
  HRESULT hr = create(&wrapper);
  if (FAILED(hr)) return hr;
  if (!wrapper) return E_OUTOFMEMORY;
  hr = wrapper->SetWrappedObject(pInner);
  if (FAILED(hr)) {
    wrapper->Release();
    return hr;
  }
  *ppObject = wrapper;
  return S_OK;
}

}  // namespace

HRESULT UnwrapWMProfile(IUnknown* pObject, IWMProfile** ppProfile) {
  return UnwrapObject(pObject, kIidWMProfile, reinterpret_cast<void**>(ppProfile));
}

HRESULT UnwrapWMStreamConfig(IUnknown* pObject, IWMStreamConfig** ppConfig) {
  return UnwrapObject(pObject, kIidWMStreamConfig, reinterpret_cast<void**>(ppConfig));
}

HRESULT UnwrapWMMutualExclusion(IUnknown* pObject, IWMMutualExclusion** ppExclusion) {
  return UnwrapObject(pObject, kIidWMMutualExclusion, reinterpret_cast<void**>(ppExclusion));
}

HRESULT CreateWMProfileObject(IWMProfile* pProfile, IUnknown** ppObject) {
  // The cast changes only the type. It relies on a COM interface starting with the methods of
  // IUnknown, as do the two functions below.
  return CreateWrapped(CreateZrmmWMProfile, reinterpret_cast<IUnknown*>(pProfile), ppObject);
}

HRESULT CreateWMStreamConfigObject(IWMStreamConfig* pConfig, IUnknown** ppObject) {
  return CreateWrapped(CreateZrmmWMStreamConfig, reinterpret_cast<IUnknown*>(pConfig), ppObject);
}

HRESULT CreateWMMutualExclusionObject(IWMMutualExclusion* pExclusion, IUnknown** ppObject) {
  return CreateWrapped(CreateZrmmWMMutualExclusion, reinterpret_cast<IUnknown*>(pExclusion), ppObject);
}

// ---- devices ----

HRESULT GetFriendlyNameFromDisplayName(LPCOLESTR pszDisplayName) {
  // The result tells only whether the name can be read: S_OK if so, S_FALSE for each failure. The
  // name itself is not handed out.
  if (!pszDisplayName) return S_FALSE;
  IBindCtx* ctx = nullptr;
  if (FAILED(CreateBindCtx(0, &ctx)) || !ctx) return S_FALSE;
  IMoniker* moniker = nullptr;
  ULONG eaten = 0;
  HRESULT result = S_FALSE;
  if (SUCCEEDED(MkParseDisplayName(ctx, pszDisplayName, &eaten, &moniker)) && moniker) {
    IPropertyBag* bag = nullptr;
    if (SUCCEEDED(moniker->BindToStorage(ctx, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) && bag) {
      VARIANT v;
      VariantInit(&v);
      // IPropertyBag::Read takes the preset type as the one wanted. VariantClear frees the string
      // that was read.
      v.vt = VT_BSTR;
      if (SUCCEEDED(bag->Read(u"FriendlyName", &v, nullptr))) result = S_OK;
      VariantClear(&v);
      bag->Release();
    }
    moniker->Release();
  }
  ctx->Release();
  return result;
}
