// Device monikers, their property bags, MkParseDisplayName and the system device
// enumerator.
#include <atomic>
#include <map>
#include <mutex>
#include <new>

#include <dshow.h>
#include <oleauto.h>
#include <zr_virtualcapture.h>

#include "dshow_internal.h"

namespace zrdshow {

namespace {

// Finds devices through the registry and names them with monikers. CreateClassEnumerator turns the
// keys of a category into monikers. A moniker's display name starts with this prefix, DisplayName
// builds it and ParseInto reads it back, and saving and loading use the same text. Binding a
// moniker finds its registry key again and opens a property bag on it, and BindToObject then
// creates the class the bag names. The monikers hold no registry handle, so a device can vanish
// between enumeration and binding.
const char16_t kDevicePrefix[] = u"@device:";

// A reference count for the small COM objects of this file.
class RefCount {
 public:
  ULONG Add() { return ++n_; }
  ULONG Drop() { return --n_; }

 private:
  // Starts at 1: the code that calls new owns the first reference and must release it. Drop
  // returns the count after the decrement, so exactly one caller sees 0 and deletes the object.
  std::atomic<ULONG> n_{1};
};

bool StartsWithNoCase(const std::u16string& s, const std::u16string& prefix) {
  return s.size() >= prefix.size() && win32::CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

// ---- property bags over a registry key ----

class CDevicePropertyBag final : public IPropertyBag {
 public:
  // Keeps only the root and the path. Read and Write open the key anew on each call, so they see
  // the registry as it is then and fail if the key has been removed.
  CDevicePropertyBag(HKEY root, std::u16string path) : root_(root), path_(std::move(path)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyBag)) {
      *ppv = static_cast<IPropertyBag*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ref_.Add(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = ref_.Drop();
    if (n == 0) delete this;
    return n;
  }

  // REG_SZ gives VT_BSTR, REG_DWORD VT_I4, REG_BINARY VT_ARRAY | VT_UI1; a requested type other
  // than VT_EMPTY is converted to.
  STDMETHODIMP Read(LPCOLESTR pszPropName, VARIANT* pVar, IErrorLog*) override {
    if (!pszPropName || !pVar) return E_POINTER;
    RegKey key;
    LONG err = key.Open(root_, path_, KEY_READ);
    if (err != ERROR_SUCCESS) return RegResult(err);
    DWORD type = 0;
    std::basic_string<BYTE> raw;
    err = key.ReadRaw(pszPropName, &type, &raw);
    if (err != ERROR_SUCCESS) return RegResult(err);
    VARIANT value;
    VariantInit(&value);
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ: {
        // The registry gives a size in bytes, so it is halved to count UTF-16 units. Trailing NULs
        // are part of the stored data and are cut off below, or they would count in the BSTR's
        // length.
        std::u16string text(reinterpret_cast<const char16_t*>(raw.data()), raw.size() / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocStringLen(text.c_str(), UINT(text.size()));
        if (!value.bstrVal) return E_OUTOFMEMORY;
        break;
      }
      case REG_DWORD:
        if (raw.size() != 4) return E_FAIL;
        value.vt = VT_I4;
        // Puts the little-endian bytes together without an unaligned read: 01 02 00 00 gives 1 + 2
        // * 256 = 513.
        value.lVal = LONG(DWORD(raw[0]) | DWORD(raw[1]) << 8 | DWORD(raw[2]) << 16 | DWORD(raw[3]) << 24);
        break;
      case REG_BINARY: {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(raw.size()));
        if (!array) return E_OUTOFMEMORY;
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
          if (!raw.empty()) std::memcpy(data, raw.data(), raw.size());
          SafeArrayUnaccessData(array);
        }
        value.vt = VT_ARRAY | VT_UI1;
        value.parray = array;
        break;
      }
      default:
        return E_FAIL;
    }
    // The type on entry is an input, so the caller must initialise the variant: VT_EMPTY takes the
    // value as stored, another type asks for a conversion.
    VARTYPE wanted = pVar->vt;
    if (wanted != VT_EMPTY && wanted != value.vt) {
      VARIANT converted;
      VariantInit(&converted);
      // Converts into a second variant so that the original can be freed whether or not the
      // conversion works.
      HRESULT hr = VariantChangeType(&converted, &value, 0, wanted);
      VariantClear(&value);
      if (FAILED(hr)) return hr;
      value = converted;
    }
    // Frees what the caller's variant held, and only now that the new value is ready: the error
    // returns above leave pVar untouched. Ownership of the string or array then passes to the
    // caller with the plain copy.
    VariantClear(pVar);
    *pVar = value;
    return S_OK;
  }

  STDMETHODIMP Write(LPCOLESTR pszPropName, VARIANT* pVar) override {
    if (!pszPropName || !pVar) return E_POINTER;
    RegKey key;
    LONG err = key.Open(root_, path_, KEY_ALL_ACCESS);
    if (err != ERROR_SUCCESS) return RegResult(err);
    switch (pVar->vt) {
      case VT_BSTR: {
        // Takes the length from the BSTR, so embedded NULs do not cut the text short. A null BSTR
        // is a valid empty string and is written as one.
        std::u16string text(pVar->bstrVal ? pVar->bstrVal : u"", pVar->bstrVal ? SysStringLen(pVar->bstrVal) : 0);
        return RegResult(key.WriteString(pszPropName, text));
      }
      case VT_I4:
      case VT_UI4:
      case VT_INT:
      case VT_UINT:
        // The four types share the same 32 bits of the union, so lVal serves them all. A value
        // written as VT_UI4 reads back as VT_I4, since the registry keeps no sign.
        return RegResult(key.WriteDword(pszPropName, DWORD(pVar->lVal)));
      case VT_I2:
        // Going through LONG extends the sign: -1 is stored as FFFFFFFF, whereas the VT_UI2 value
        // FFFF below is stored as 65535.
        return RegResult(key.WriteDword(pszPropName, DWORD(LONG(pVar->iVal))));
      case VT_UI2:
        return RegResult(key.WriteDword(pszPropName, DWORD(pVar->uiVal)));
      case VT_BOOL:
        // VARIANT_TRUE is -1 but is stored as 1, so it reads back as the VT_I4 value 1 unless
        // VT_BOOL is asked for.
        return RegResult(key.WriteDword(pszPropName, pVar->boolVal ? 1 : 0));
      case VT_ARRAY | VT_UI1: {
        SAFEARRAY* array = pVar->parray;
        if (!array) return E_POINTER;
        LONG lower = 0, upper = -1;
        if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)))
          return E_INVALIDARG;
        // Bounds are inclusive: 0 to 15 gives 16 bytes. An empty array has its upper bound one
        // below the lower and gives 0.
        DWORD size = upper >= lower ? DWORD(upper - lower + 1) : 0;
        void* data = nullptr;
        HRESULT hr = SafeArrayAccessData(array, &data);
        if (FAILED(hr)) return hr;
        err = key.WriteRaw(pszPropName, REG_BINARY, static_cast<const BYTE*>(data), size);
        // The array is unlocked before the result is returned, so a failed write does not leave it
        // locked for the caller.
        SafeArrayUnaccessData(array);
        return RegResult(err);
      }
      default:
        return E_INVALIDARG;
    }
  }

 private:
  RefCount ref_;
  HKEY root_;
  std::u16string path_;
};

// ---- device monikers ----

class CDeviceMoniker final : public IMoniker {
 public:
  // For software and codec devices the name is the instance key under the category. For PnP
  // devices it is the symbolic link, and the category plays no part in finding the key.
  CDeviceMoniker(DeviceKind kind, const GUID& category, std::u16string name)
      : kind_(kind), category_(category), name_(std::move(name)) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMoniker) || IsEqualIID(riid, IID_IPersist) ||
        IsEqualIID(riid, IID_IPersistStream)) {
      *ppv = static_cast<IMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ref_.Add(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = ref_.Drop();
    if (n == 0) delete this;
    return n;
  }

  // IPersist / IPersistStream: the display name as a counted UTF-16 string.
  STDMETHODIMP GetClassID(CLSID* pClassID) override {
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_CDeviceMoniker;
    return S_OK;
  }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  // Reads what Save writes: a DWORD count of UTF-16 units, then the units without a terminator. A
  // count of 0 reads no text and fails in ParseInto.
  STDMETHODIMP Load(IStream* pStm) override {
    if (!pStm) return E_POINTER;
    DWORD n = 0;
    ULONG got = 0;
    HRESULT hr = pStm->Read(&n, sizeof(n), &got);
    if (FAILED(hr) || got != sizeof(n)) return FAILED(hr) ? hr : STG_E_READFAULT;
    // Bounds the allocation before trusting the stream's count, and keeps n * 2 far from
    // overflowing.
    if (n > 32768) return E_INVALIDARG;
    std::u16string text(n, 0);
    hr = n ? pStm->Read(&text[0], n * 2, &got) : S_OK;
    if (FAILED(hr) || (n && got != n * 2)) return FAILED(hr) ? hr : STG_E_READFAULT;
    CDeviceMoniker* parsed = nullptr;
    // Parses into a temporary moniker and copies its fields only on success, so a bad stream
    // leaves this one as it was.
    hr = ParseInto(text, &parsed);
    if (FAILED(hr)) return hr;
    kind_ = parsed->kind_;
    category_ = parsed->category_;
    name_ = parsed->name_;
    parsed->Release();
    return S_OK;
  }
  STDMETHODIMP Save(IStream* pStm, BOOL) override {
    if (!pStm) return E_POINTER;
    std::u16string text = DisplayName();
    DWORD n = DWORD(text.size());
    HRESULT hr = pStm->Write(&n, sizeof(n), nullptr);
    if (SUCCEEDED(hr) && n) hr = pStm->Write(text.data(), n * 2, nullptr);
    return hr;
  }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override {
    if (!pcbSize) return E_POINTER;
    // Four bytes of count plus two per unit, exactly what Save writes. "@device:pnp:x" has 13
    // units and gives 4 + 26 = 30.
    pcbSize->QuadPart = 4 + DisplayName().size() * 2;
    return S_OK;
  }

  // IMoniker
  // Creates the class named by the bag's "CLSID" and lets it load the bag when it persists
  // through one (devices learn which device they are).
  STDMETHODIMP BindToObject(IBindCtx*, IMoniker* pmkToLeft, REFIID riidResult, void** ppvResult) override {
    if (!ppvResult) return E_POINTER;
    *ppvResult = nullptr;
    // A device moniker stands alone, so binding relative to a moniker on its left is refused.
    if (pmkToLeft) return E_INVALIDARG;
    IPropertyBag* bag = nullptr;
    HRESULT hr = OpenBag(&bag);
    if (FAILED(hr)) return hr;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    hr = bag->Read(u"CLSID", &v, nullptr);
    CLSID clsid = GUID_NULL;
    if (SUCCEEDED(hr)) hr = CLSIDFromString(v.bstrVal, &clsid);
    VariantClear(&v);
    if (FAILED(hr)) {
      bag->Release();
      return hr;
    }
    IUnknown* object = nullptr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object));
    if (SUCCEEDED(hr)) {
      IPersistPropertyBag* persist = nullptr;
      // IPersistPropertyBag is optional: a class without it is created and used as it is.
      if (SUCCEEDED(object->QueryInterface(IID_IPersistPropertyBag, reinterpret_cast<void**>(&persist))) &&
          persist) {
        HRESULT loadHr = persist->Load(bag, nullptr);
        persist->Release();
        // E_NOTIMPL from Load counts as having nothing to load. Other failures fail the whole
        // bind, and the object is released below without being handed out.
        if (FAILED(loadHr) && loadHr != E_NOTIMPL) hr = loadHr;
      }
      // The caller's reference comes from this call. The creation reference is dropped next, so
      // the object is destroyed here if it lacks the requested interface.
      if (SUCCEEDED(hr)) hr = object->QueryInterface(riidResult, ppvResult);
      object->Release();
    }
    bag->Release();
    return hr;
  }

  STDMETHODIMP BindToStorage(IBindCtx*, IMoniker* pmkToLeft, REFIID riid, void** ppvObj) override {
    if (!ppvObj) return E_POINTER;
    *ppvObj = nullptr;
    if (pmkToLeft) return E_INVALIDARG;
    // The only storage on offer is the property bag, so other interfaces are refused before the
    // registry is touched.
    if (!IsEqualIID(riid, IID_IPropertyBag) && !IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    IPropertyBag* bag = nullptr;
    HRESULT hr = OpenBag(&bag);
    if (FAILED(hr)) return hr;
    *ppvObj = bag;
    return S_OK;
  }

  STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker** ppmkToLeft, IMoniker** ppmkReduced) override {
    if (!ppmkReduced) return E_POINTER;
    if (ppmkToLeft) *ppmkToLeft = nullptr;
    *ppmkReduced = this;
    // The result is this same object, and the caller gets a reference of its own to release.
    AddRef();
    return MK_S_REDUCED_TO_SELF;
  }
  STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** ppmkComposite) override {
    if (ppmkComposite) *ppmkComposite = nullptr;
    // Tells the caller to build a generic composite itself, as this class has no composition of
    // its own.
    return MK_E_NEEDGENERIC;
  }
  // Success with a null enumerator means that the moniker has no component parts.
  STDMETHODIMP Enum(BOOL, IEnumMoniker** ppenumMoniker) override {
    if (!ppenumMoniker) return E_POINTER;
    *ppenumMoniker = nullptr;
    return S_OK;
  }
  // The same device: display names equal without regard to case.
  STDMETHODIMP IsEqual(IMoniker* pmkOther) override {
    if (!pmkOther) return E_INVALIDARG;
    CLSID clsid;
    // Compares classes first, so a moniker of another class is never equal even if its display
    // name happens to match.
    if (FAILED(pmkOther->GetClassID(&clsid)) || !IsEqualCLSID(clsid, CLSID_CDeviceMoniker)) return S_FALSE;
    LPOLESTR other = nullptr;
    if (FAILED(pmkOther->GetDisplayName(nullptr, nullptr, &other)) || !other) return S_FALSE;
    bool same = win32::CompareNoCase(std::u16string_view(other), DisplayName()) == 0;
    // GetDisplayName allocates the string with the COM allocator, and its caller has to free it.
    CoTaskMemFree(other);
    return same ? S_OK : S_FALSE;
  }
  STDMETHODIMP Hash(DWORD* pdwHash) override {
    if (!pdwHash) return E_POINTER;
    DWORD h = 2166136261u;
    // Hashes the upper-cased name because IsEqual ignores case: two equal monikers must give the
    // same hash. Each UTF-16 unit is mixed in by an exclusive or and a multiplication that wraps
    // at 32 bits.
    for (char16_t c : win32::ToUpper(DisplayName())) h = (h ^ DWORD(c)) * 16777619u;
    *pdwHash = h;
    return S_OK;
  }
  STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
  STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return MK_E_UNAVAILABLE; }
  STDMETHODIMP Inverse(IMoniker** ppmk) override {
    if (ppmk) *ppmk = nullptr;
    return MK_E_NOINVERSE;
  }
  STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** ppmkPrefix) override {
    if (ppmkPrefix) *ppmkPrefix = nullptr;
    return MK_E_NOPREFIX;
  }
  STDMETHODIMP RelativePathTo(IMoniker*, IMoniker** ppmkRelPath) override {
    if (ppmkRelPath) *ppmkRelPath = nullptr;
    return MK_E_NOTBINDABLE;
  }
  STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* ppszDisplayName) override {
    if (!ppszDisplayName) return E_POINTER;
    std::u16string text = DisplayName();
    *ppszDisplayName = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!*ppszDisplayName) return E_OUTOFMEMORY;
    // The extra unit copies the terminator that c_str supplies.
    std::memcpy(*ppszDisplayName, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    return S_OK;
  }
  STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* pchEaten, IMoniker** ppmkOut) override {
    if (pchEaten) *pchEaten = 0;
    if (ppmkOut) *ppmkOut = nullptr;
    // A device name is complete in itself, so no text that follows it can be parsed.
    return MK_E_SYNTAX;
  }
  STDMETHODIMP IsSystemMoniker(DWORD* pdwMksys) override {
    if (!pdwMksys) return E_POINTER;
    *pdwMksys = MKSYS_NONE;
    return S_FALSE;
  }

  // Builds "@device:sw:{category}\name", the same with "cm:", or "@device:pnp:link". The PnP form
  // leaves the category out, so a moniker parsed from it has GUID_NULL there. ParseInto must be
  // changed together with this layout.
  std::u16string DisplayName() const {
    switch (kind_) {
      case DeviceKind::Software: return std::u16string(kDevicePrefix) + u"sw:" + GuidText(category_) + u"\\" + name_;
      case DeviceKind::Codec: return std::u16string(kDevicePrefix) + u"cm:" + GuidText(category_) + u"\\" + name_;
      case DeviceKind::PnP: return std::u16string(kDevicePrefix) + u"pnp:" + name_;
    }
    return std::u16string();
  }

  // "@device:kind:rest"; *out gets a new moniker.
  static HRESULT ParseInto(const std::u16string& text, CDeviceMoniker** out) {
    *out = nullptr;
    if (!StartsWithNoCase(text, kDevicePrefix)) return MK_E_SYNTAX;
    // 8 is the length of "@device:", and the kind tags below are cut off by their lengths in the
    // same way.
    std::u16string rest = text.substr(8);
    DeviceKind kind;
    if (StartsWithNoCase(rest, u"sw:")) {
      kind = DeviceKind::Software;
      rest = rest.substr(3);
    } else if (StartsWithNoCase(rest, u"cm:")) {
      kind = DeviceKind::Codec;
      rest = rest.substr(3);
    } else if (StartsWithNoCase(rest, u"pnp:")) {
      rest = rest.substr(4);
      if (rest.empty()) return MK_E_SYNTAX;
      *out = new (std::nothrow) CDeviceMoniker(DeviceKind::PnP, GUID_NULL, rest);
      return *out ? S_OK : E_OUTOFMEMORY;
    } else {
      return MK_E_SYNTAX;
    }
    // "{category}\instance"
    GUID category;
    // A GUID in braces takes 38 characters, so the backslash sits at index 38 and at least one
    // character of instance name must follow, which makes 40 the shortest valid length. The length
    // test comes first so that rest[38] exists.
    if (rest.size() < 40 || rest[38] != u'\\' || !ParseGuid(rest.substr(0, 38), &category)) return MK_E_SYNTAX;
    // Everything after the first backslash is the instance name, including further backslashes.
    std::u16string instance = rest.substr(39);
    if (instance.empty()) return MK_E_SYNTAX;
    *out = new (std::nothrow) CDeviceMoniker(kind, category, instance);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // The bag of the device: its registry key must exist.
  HRESULT OpenBag(IPropertyBag** bag) {
    HKEY root = nullptr;
    std::u16string path;
    switch (kind_) {
      case DeviceKind::Software:
        root = HKEY_CLASSES_ROOT;
        path = SoftwareCategoryPath(category_) + u"\\" + name_;
        break;
      case DeviceKind::Codec:
        root = HKEY_CURRENT_USER;
        path = CodecCategoryPath(category_) + u"\\" + name_;
        break;
      case DeviceKind::PnP: {
        root = HKEY_LOCAL_MACHINE;
        if (!FindPnPDevice(&path)) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        // A PnP device keeps its properties in this subkey, not in the key that holds its
        // SymbolicLink.
        path += u"\\Device Parameters";
        break;
      }
    }
    RegKey key;
    // This open only tests that the key is there, so binding to a missing device fails now and not
    // at the first Read.
    LONG err = key.Open(root, path, KEY_READ);
    if (err != ERROR_SUCCESS) return RegResult(err);
    *bag = new (std::nothrow) CDevicePropertyBag(root, path);
    return *bag ? S_OK : E_OUTOFMEMORY;
  }

  // The device key whose SymbolicLink is this moniker's path (case-insensitive).
  bool FindPnPDevice(std::u16string* path) const {
    const std::u16string classes = u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses";
    RegKey all;
    if (all.Open(HKEY_LOCAL_MACHINE, classes) != ERROR_SUCCESS) return false;
    // Searches every device class, since the display name carries no category. A device listed
    // under several classes resolves to the first match in registry order.
    for (const std::u16string& cat : all.SubKeys()) {
      RegKey catKey;
      // A class that cannot be opened is passed over, so it does not hide devices in the others.
      if (catKey.Open(HKEY_LOCAL_MACHINE, classes + u"\\" + cat) != ERROR_SUCCESS) continue;
      for (const std::u16string& dev : catKey.SubKeys()) {
        RegKey devKey;
        std::u16string devPath = classes + u"\\" + cat + u"\\" + dev;
        std::u16string link;
        if (devKey.Open(HKEY_LOCAL_MACHINE, devPath) == ERROR_SUCCESS &&
            devKey.ReadString(u"SymbolicLink", &link) == ERROR_SUCCESS && win32::CompareNoCase(link, name_) == 0) {
          *path = devPath;
          return true;
        }
      }
    }
    return false;
  }

  RefCount ref_;
  DeviceKind kind_;
  GUID category_;
  std::u16string name_;
};

// ---- moniker enumerators ----

class CEnumMonikerList final : public IEnumMoniker {
 public:
  explicit CEnumMonikerList(const std::vector<IMoniker*>& items, size_t pos = 0) : items_(items), pos_(pos) {
    // The list holds its own reference on each moniker, so the caller may release its own as soon
    // as the enumerator exists.
    for (IMoniker* m : items_) m->AddRef();
  }
  ~CEnumMonikerList() {
    for (IMoniker* m : items_) m->Release();
  }
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumMoniker)) {
      *ppv = static_cast<IEnumMoniker*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ref_.Add(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = ref_.Drop();
    if (n == 0) delete this;
    return n;
  }
  STDMETHODIMP Next(ULONG celt, IMoniker** rgelt, ULONG* pceltFetched) override {
    if (!rgelt) return E_POINTER;
    // Without a count the caller could not tell how many of several slots were filled, so null is
    // accepted only for at most one item.
    if (!pceltFetched && celt > 1) return E_INVALIDARG;
    ULONG n = 0;
    while (n < celt && pos_ < items_.size()) {
      rgelt[n] = items_[pos_++];
      // Each moniker handed out carries a reference that the caller must release. The list keeps
      // its own.
      rgelt[n]->AddRef();
      ++n;
    }
    if (pceltFetched) *pceltFetched = n;
    // Asking for 3 with 2 left fills two slots, reports 2 and returns S_FALSE.
    return n == celt ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG celt) override {
    // pos_ never passes the end, so this cannot wrap. With 5 items at position 3, skipping 4 finds
    // 2 left, moves to 5 and returns S_FALSE.
    size_t left = items_.size() - pos_;
    if (celt > left) {
      pos_ = items_.size();
      return S_FALSE;
    }
    pos_ += celt;
    return S_OK;
  }
  STDMETHODIMP Reset() override {
    pos_ = 0;
    return S_OK;
  }
  // The copy starts at the current position and then moves on independently, with its own
  // references on the monikers.
  STDMETHODIMP Clone(IEnumMoniker** ppenum) override {
    if (!ppenum) return E_POINTER;
    *ppenum = new (std::nothrow) CEnumMonikerList(items_, pos_);
    return *ppenum ? S_OK : E_OUTOFMEMORY;
  }

 private:
  RefCount ref_;
  std::vector<IMoniker*> items_;
  size_t pos_;
};

// ---- the device moniker class object ----

class CDeviceMonikerClass : public IClassFactory, public IParseDisplayName {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory*>(this);
    } else if (IsEqualIID(riid, IID_IParseDisplayName)) {
      *ppv = static_cast<IParseDisplayName*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // The class object lives for the life of the process.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  // The counts are fixed numbers and nothing is deleted, because the one instance is the global
  // below and not a heap object.
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  // A moniker made this way is empty until IPersistStream::Load gives it a display name.
  STDMETHODIMP CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (pUnkOuter) return CLASS_E_NOAGGREGATION;
    CDeviceMoniker* m = new (std::nothrow) CDeviceMoniker(DeviceKind::Software, GUID_NULL, std::u16string());
    if (!m) return E_OUTOFMEMORY;
    HRESULT hr = m->QueryInterface(riid, ppv);
    // Drops the creation reference: the caller's reference keeps the moniker alive, or it is
    // destroyed here when riid is not supported.
    m->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
  STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR pszDisplayName, ULONG* pchEaten, IMoniker** ppmkOut) override {
    return ParseDeviceDisplayName(pszDisplayName, pchEaten, ppmkOut);
  }
};

CDeviceMonikerClass g_deviceMonikerClass;

// ---- the system device enumerator ----

class CSystemDeviceEnum final : public ICreateDevEnum {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICreateDevEnum)) {
      *ppv = static_cast<ICreateDevEnum*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ref_.Add(); }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG n = ref_.Drop();
    if (n == 0) delete this;
    return n;
  }

  // The devices of the category: hardware (pnp), then codec-manager (cm), then software (sw)
  // devices, each in registry order. CDEF_DEVMON_* flags select kinds; with
  // CDEF_MERIT_ABOVE_DO_NOT_USE devices registered at MERIT_DO_NOT_USE or below are left out.
  STDMETHODIMP CreateClassEnumerator(REFCLSID category, IEnumMoniker** ppEnumMoniker, DWORD dwFlags) override {
    if (!ppEnumMoniker) return E_POINTER;
    *ppEnumMoniker = nullptr;
    // No selection flag at all means every kind, not none.
    DWORD kinds = dwFlags & CDEF_DEVMON_SELECTIVE_MASK;
    bool wantPnP = !kinds || (kinds & CDEF_DEVMON_PNP_DEVICE);
    bool wantCodec = !kinds || (kinds & CDEF_DEVMON_CMGR_DEVICE);
    bool wantSoftware = !kinds || (kinds & CDEF_DEVMON_FILTER);
    bool meritCheck = (dwFlags & CDEF_MERIT_ABOVE_DO_NOT_USE) != 0;

    std::vector<IMoniker*> found;
    auto add = [&](DeviceKind kind, HKEY root, const std::u16string& catPath, const std::u16string& bagSuffix,
                   bool pnp) {
      RegKey cat;
      // A category without a key of this kind adds nothing and is not an error.
      if (cat.Open(root, catPath) != ERROR_SUCCESS) return;
      for (const std::u16string& key : cat.SubKeys()) {
        // Software and codec devices are named by their key. For PnP the name is replaced by the
        // SymbolicLink value, the text FindPnPDevice later searches for, and a device without one
        // is left out because it could not be bound.
        std::u16string name = key;
        if (pnp) {
          RegKey dev;
          if (dev.Open(root, catPath + u"\\" + key) != ERROR_SUCCESS ||
              dev.ReadString(u"SymbolicLink", &name) != ERROR_SUCCESS || name.empty())
            continue;
        }
        // The suffix leads to the key that holds the properties: "Device Parameters" for PnP, the
        // device key itself for the other kinds.
        if (meritCheck && !MeritAboveDoNotUse(root, catPath + u"\\" + key + bagSuffix)) continue;
        IMoniker* m = nullptr;
        if (SUCCEEDED(CreateDeviceMoniker(kind, category, name, &m))) found.push_back(m);
      }
    };
    if (wantPnP) {
      // Must come before the scan, so that devices the providers enter now are found by it.
      RefreshProviders(category);
      add(DeviceKind::PnP, HKEY_LOCAL_MACHINE, PnPCategoryPath(category), u"\\Device Parameters", true);
    }
    if (wantCodec) add(DeviceKind::Codec, HKEY_CURRENT_USER, CodecCategoryPath(category), u"", false);
    if (wantSoftware) add(DeviceKind::Software, HKEY_CLASSES_ROOT, SoftwareCategoryPath(category), u"", false);

    // An empty category gives S_FALSE and a null enumerator, so callers must test for S_OK and not
    // just for success.
    if (found.empty()) return S_FALSE;
    HRESULT hr = CreateMonikerEnumerator(found, ppEnumMoniker);
    // The enumerator has taken its own references, so the ones from creation are dropped here,
    // also when making the enumerator failed.
    for (IMoniker* m : found) m->Release();
    return hr;
  }

 private:
  // The registered device providers enter the machine's own devices of the category.
  static void RefreshProviders(REFCLSID category) {
    RegKey providers;
    if (providers.Open(HKEY_LOCAL_MACHINE, u"Software\\ZR\\DirectShow\\DeviceProviders") != ERROR_SUCCESS) return;
    for (const std::u16string& key : providers.SubKeys()) {
      CLSID clsid;
      // Each provider is registered under a key named by its class ID, and keys that are not GUIDs
      // are ignored.
      if (!ParseGuid(key, &clsid)) continue;
      IZrDeviceProvider* provider = nullptr;
      if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IZrDeviceProvider,
                                  reinterpret_cast<void**>(&provider))) ||
          !provider)
        continue;
      // The result is not looked at: a provider that fails does not stop the others or the
      // enumeration.
      provider->Refresh(category);
      provider->Release();
    }
  }

  static bool MeritAboveDoNotUse(HKEY root, const std::u16string& bagPath) {
    RegKey bag;
    // A device whose properties cannot be opened counts as not usable and is left out.
    if (bag.Open(root, bagPath) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    std::basic_string<BYTE> data;
    // The merit inside FilterData comes first. The plain Merit value is read only when FilterData
    // is missing or does not parse.
    if (bag.ReadRaw(u"FilterData", &type, &data) == ERROR_SUCCESS) {
      REGFILTER2* rf = nullptr;
      if (SUCCEEDED(ParseFilterData(data.data(), ULONG(data.size()), &rf))) {
        // Strictly greater: a device registered at exactly MERIT_DO_NOT_USE is left out.
        bool above = rf->dwMerit > MERIT_DO_NOT_USE;
        CoTaskMemFree(rf);
        return above;
      }
    }
    DWORD merit = 0;
    if (bag.ReadDword(u"Merit", &merit) == ERROR_SUCCESS) return merit > MERIT_DO_NOT_USE;
    // A device that states no merit at all is kept.
    return true;
  }

  RefCount ref_;
};

}  // namespace

// Relative to HKEY_CLASSES_ROOT, while the codec path is under HKEY_CURRENT_USER and the PnP path
// under HKEY_LOCAL_MACHINE. OpenBag and CreateClassEnumerator must pair each path with the same
// root.
std::u16string SoftwareCategoryPath(REFGUID category) { return u"CLSID\\" + GuidText(category) + u"\\Instance"; }

std::u16string CodecCategoryPath(REFGUID category) {
  return u"Software\\Microsoft\\ActiveMovie\\devenum\\" + GuidText(category);
}

std::u16string PnPCategoryPath(REFGUID category) {
  return u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + GuidText(category);
}

HRESULT CreateDeviceMoniker(DeviceKind kind, REFGUID category, const std::u16string& name, IMoniker** ppmk) {
  if (!ppmk) return E_POINTER;
  *ppmk = new (std::nothrow) CDeviceMoniker(kind, category, name);
  return *ppmk ? S_OK : E_OUTOFMEMORY;
}

HRESULT ParseDeviceDisplayName(LPCOLESTR name, ULONG* pchEaten, IMoniker** ppmk) {
  // Cleared before the checks, so every failure reports that no characters were used.
  if (pchEaten) *pchEaten = 0;
  if (!ppmk) return E_POINTER;
  *ppmk = nullptr;
  if (!name) return E_INVALIDARG;
  std::u16string text(name);
  CDeviceMoniker* m = nullptr;
  HRESULT hr = CDeviceMoniker::ParseInto(text, &m);
  if (FAILED(hr)) return hr;
  *ppmk = m;
  // A device name takes the whole string, so success always reports its full length.
  if (pchEaten) *pchEaten = ULONG(text.size());
  return S_OK;
}

// The caller keeps its own references and still has to release them, as CreateClassEnumerator
// does.
HRESULT CreateMonikerEnumerator(const std::vector<IMoniker*>& monikers, IEnumMoniker** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumMonikerList(monikers);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT GetDeviceMonikerClassObject(REFIID riid, void** ppv) { return g_deviceMonikerClass.QueryInterface(riid, ppv); }

HRESULT CreateDeviceEnumerator(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CSystemDeviceEnum* e = new (std::nothrow) CSystemDeviceEnum;
  if (!e) return E_OUTOFMEMORY;
  HRESULT hr = e->QueryInterface(riid, ppv);
  e->Release();
  return hr;
}

}  // namespace zrdshow

// ---- display names ----
// (Bind contexts come from the COM runtime.)

HRESULT MkParseDisplayName(LPBC pbc, LPCOLESTR szUserName, ULONG* pchEaten, LPMONIKER* ppmk) {
  if (pchEaten) *pchEaten = 0;
  if (!ppmk) return E_POINTER;
  *ppmk = nullptr;
  if (!pbc || !szUserName) return E_INVALIDARG;
  std::u16string text(szUserName);
  // Device monikers are this library's own class: parsed here without a registry look-up.
  if (text.size() >= 8 && win32::CompareNoCase(std::u16string_view(text).substr(0, 8), u"@device:") == 0)
    return zrdshow::ParseDeviceDisplayName(szUserName, pchEaten, ppmk);
  // "@ProgID:..." goes to the IParseDisplayName of the class object the ProgID names.
  if (text.size() < 2 || text[0] != u'@') return MK_E_SYNTAX;
  size_t colon = text.find(u':');
  // The colon must leave room for at least one character after the "@": "@:x" has it at index 1
  // and is refused.
  if (colon == std::u16string::npos || colon < 2) return MK_E_SYNTAX;
  // In "@Foo.Bar:x" the colon is at index 8, so 7 characters from index 1 give "Foo.Bar".
  std::u16string progid = text.substr(1, colon - 1);
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(progid.c_str(), &clsid))) return MK_E_SYNTAX;
  IParseDisplayName* parser = nullptr;
  HRESULT hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IParseDisplayName,
                                reinterpret_cast<void**>(&parser));
  // An unknown ProgID and a class that cannot parse names both end as a syntax error, so the
  // caller does not see the underlying code.
  if (FAILED(hr) || !parser) return MK_E_SYNTAX;
  // The parser gets the full text including "@ProgID:", and its count of characters used and its
  // result go straight to the caller.
  hr = parser->ParseDisplayName(pbc, const_cast<LPOLESTR>(szUserName), pchEaten, ppmk);
  parser->Release();
  return hr;
}
