// CParamBag: a filter's saved state, captured from the filter and applied to it again.
#include "media/settings_param_bag.h"

#include <cstring>
#include <new>

#include "media/settings_serialize.h"

namespace {

// Captures a filter's state as name/value pairs or as one Base64 text, and applies it to a filter
// again. SaveFromObject passes the bag itself to the filter, which calls back into Write; where
// property bags are not supported, the filter's stream is encoded into m_data instead.
// LoadIntoObject takes m_data before the pairs, whose values the filter fetches through Read or
// gets set one by one through IDispatch. CreateObject needs the class id in m_clsid, makes the
// filter from it and then loads the state.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (p) p->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  HRESULT From(IUnknown* object, REFIID iid) { return object->QueryInterface(iid, reinterpret_cast<void**>(&p)); }
  T* p = nullptr;
};

// Ignores case for ASCII letters only. The check for the terminator stops the comparison inside a
// text shorter than n.
bool PrefixEquals(LPCWSTR text, LPCWSTR prefix, int n) {
  for (int i = 0; i < n; ++i) {
    WCHAR a = text[i], b = prefix[i];
    if (!a) return false;
    if (a >= u'a' && a <= u'z') a = WCHAR(a - 32);
    if (b >= u'a' && b <= u'z') b = WCHAR(b - 32);
    if (a != b) return false;
  }
  return true;
}

// Loads `stream` into the object through the stream interface it has.
template <class Persist>
HRESULT LoadStream(Persist* persist, IStream* stream) {
  return persist->Load(stream);
}

// The class a device moniker stands for: its property bag's "CLSID".
HRESULT MonikerClass(IMoniker* moniker, CLSID* clsid) {
  IBindCtx* ctx = nullptr;
  HRESULT hr = CreateBindCtx(0, &ctx);
  if (FAILED(hr)) return hr;
  IPropertyBag* bag = nullptr;
  hr = moniker->BindToStorage(ctx, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
  ctx->Release();
  if (FAILED(hr)) return hr;
  VARIANT v;
  VariantInit(&v);
  // Asks the property bag for the class id as a string, the form CLSIDFromString needs.
  v.vt = VT_BSTR;
  hr = bag->Read(u"CLSID", &v, nullptr);
  bag->Release();
  if (SUCCEEDED(hr)) hr = v.vt == VT_BSTR && v.bstrVal ? CLSIDFromString(v.bstrVal, clsid) : E_FAIL;
  VariantClear(&v);
  return hr;
}

}  // namespace

CParamBag::~CParamBag() = default;

STDMETHODIMP CParamBag::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyBag)) {
    *ppv = static_cast<IPropertyBag*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CParamBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*) {
  if (!name || !value) return E_POINTER;
  int i = FindIndex(name);
  // A pair stored without a value is reported like an unknown name.
  if (i < 0 || !m_pairs[i].value) return E_INVALIDARG;
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocStringLen(m_pairs[i].value->data(), UINT(m_pairs[i].value->size()));
  if (!text.bstrVal) return E_OUTOFMEMORY;
  // The type on entry is the type the caller wants: with VT_I4 a stored "12" comes back as the
  // number 12. VT_EMPTY takes the string as it is.
  if (value->vt != VT_EMPTY && value->vt != VT_BSTR) {
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &text, 0, value->vt);
    VariantClear(&text);
    if (FAILED(hr)) return hr;
    text = converted;
  }
  // Stored without clearing what the caller's VARIANT held.
  *value = text;
  return S_OK;
}

STDMETHODIMP CParamBag::Write(LPCOLESTR name, VARIANT* value) {
  if (!name || !value) return E_POINTER;
  VARIANT text;
  VariantInit(&text);
  // Values are kept as text whatever their type, so the number 5 is stored as "5". A type that has
  // no string form fails here, before the bag changes.
  HRESULT hr = VariantChangeType(&text, value, 0, VT_BSTR);
  if (FAILED(hr)) return hr;
  bool stored = false;
  try {
    std::u16string v(text.bstrVal ? text.bstrVal : u"", text.bstrVal ? SysStringLen(text.bstrVal) : 0);
    stored = SetValue(name, v.c_str());
  } catch (const std::bad_alloc&) {
  }
  VariantClear(&text);
  return stored ? S_OK : E_OUTOFMEMORY;
}

bool CParamBag::SetValue(LPCWSTR name, LPCWSTR value) {
  if (!name) return false;
  try {
    // The pair is built completely before the list is touched, so running out of memory leaves the
    // old value in place. A name already present is replaced at its position instead of being
    // added twice.
    Pair p{name, value ? std::optional<std::u16string>(value) : std::nullopt};
    int i = FindIndex(name);
    if (i >= 0)
      m_pairs[i] = std::move(p);
    else
      m_pairs.push_back(std::move(p));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int CParamBag::FindIndex(LPCWSTR name) const {
  for (size_t i = 0; i < m_pairs.size(); ++i)
    if (SettingsNameEquals(m_pairs[i].name.c_str(), name)) return int(i);
  return -1;
}

void CParamBag::Clear() {
  m_clsid = GUID_NULL;
  m_data.reset();
  // Swapping with an empty vector also frees the capacity, which clear() would keep.
  std::vector<Pair>().swap(m_pairs);
}

bool CParamBag::SetData(LPCWSTR data) {
  try {
    if (data)
      m_data.emplace(data);
    else
      m_data.reset();
    return true;
  } catch (const std::bad_alloc&) {
    // A failed copy must not leave older data behind that would later be loaded as current.
    m_data.reset();
    return false;
  }
}

template <class Persist>
HRESULT CParamBag::SaveThroughStream(Persist* persist) {
  persist->GetClassID(&m_clsid);
  IStream* stream = nullptr;
  // The stream allocates its own memory and frees it with its last release. The handle fetched
  // below is therefore not freed here and must not be used after the stream is released.
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  if (FAILED(hr)) return hr;
  try {
    hr = persist->Save(stream, FALSE);
  } catch (...) {
    // An exception from the filter becomes a failure code, so that the stream is still released
    // below.
    hr = E_FAIL;
  }
  HGLOBAL memory = nullptr;
  STATSTG stat{};
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream, &memory);
  // The size comes from the stream, because the memory block can be larger than what was written.
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  // Keeps the encoded length within a ULONG: the largest count let through, 0xBFFFFFF4, needs
  // 0xFFFFFFF1 characters with the terminator.
  if (SUCCEEDED(hr) && stat.cbSize.QuadPart > 0xFFFFFFF0ull / 4 * 3) hr = E_OUTOFMEMORY;
  if (SUCCEEDED(hr)) {
    ULONG count = ULONG(stat.cbSize.QuadPart);
    const BYTE* bytes = count ? static_cast<const BYTE*>(GlobalLock(memory)) : nullptr;
    ULONG length = 0;
    Encode(nullptr, &length, nullptr, count);
    try {
      std::u16string text(kSettingsDataPrefix);
      size_t prefix = text.size();
      text.resize(prefix + length);
      hr = count && !bytes ? E_OUTOFMEMORY : Encode(text.data() + prefix, &length, bytes, count);
      // Cuts off the terminator that Encode counts in its length. 4 bytes give length 9 and leave
      // 8 characters after the prefix; no bytes leave the prefix alone.
      text.resize(prefix + length - 1);
      if (SUCCEEDED(hr)) m_data.emplace(std::move(text));
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    }
    if (bytes) GlobalUnlock(memory);
  }
  stream->Release();
  return hr;
}

HRESULT CParamBag::SaveFromObject(IUnknown* object) {
  // Comes before the null check, so even a failed call leaves none of the earlier state.
  Clear();
  if (!object) return E_POINTER;
  HRESULT hr;
  {
    Ref<IPersistPropertyBag> persist;
    if (SUCCEEDED(persist.From(object, IID_IPersistPropertyBag)) && persist.p) {
      persist.p->GetClassID(&m_clsid);
      try {
        // FALSE leaves the filter's dirty flag alone; TRUE asks for all properties, including
        // those at their defaults.
        hr = persist.p->Save(this, FALSE, TRUE);
      } catch (...) {
        hr = E_FAIL;
      }
      // Only E_NOTIMPL moves on to the stream interfaces. Any other result is final, and a failure
      // can leave the class id and some pairs in the bag.
      if (hr != E_NOTIMPL) return hr;
    }
  }
  {
    Ref<IPersistStream> persist;
    if (SUCCEEDED(persist.From(object, IID_IPersistStream)) && persist.p) return SaveThroughStream(persist.p);
  }
  {
    Ref<IPersistStreamInit> persist;
    if (SUCCEEDED(persist.From(object, IID_IPersistStreamInit)) && persist.p) return SaveThroughStream(persist.p);
  }
  // An object with no persistence interface is not an error. The null class id makes CreateObject
  // answer S_FALSE later.
  m_clsid = GUID_NULL;
  return S_OK;
}

HRESULT CParamBag::LoadIntoObject(IUnknown* object) {
  if (!object) return E_POINTER;
  if (m_data) {
    LPCWSTR text = m_data->c_str();
    // The prefix is optional: text without it is decoded from its first character.
    if (PrefixEquals(text, kSettingsDataPrefix, kSettingsDataPrefixLength)) text += kSettingsDataPrefixLength;
    Ref<IPersistStream> stream;
    Ref<IPersistStreamInit> streamInit;
    if (FAILED(stream.From(object, IID_IPersistStream)) || !stream.p) {
      // Data for an object that can't load a stream is passed over without an error.
      if (FAILED(streamInit.From(object, IID_IPersistStreamInit)) || !streamInit.p) return S_OK;
    }
    ULONG count = 0;
    // The first pass only counts, so that the block gets exactly the size the second pass fills.
    HRESULT hr = Decode(nullptr, &count, text);
    if (FAILED(hr)) return hr;
    // Data that decodes to no bytes has no block to go in.
    HGLOBAL memory = count ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count) : nullptr;
    BYTE* bytes = memory ? static_cast<BYTE*>(GlobalLock(memory)) : nullptr;
    if (!bytes) {
      if (memory) GlobalFree(memory);
      return E_OUTOFMEMORY;
    }
    hr = Decode(bytes, &count, text);
    GlobalUnlock(memory);
    if (FAILED(hr)) {
      GlobalFree(memory);
      return hr;
    }
    IStream* s = nullptr;
    // TRUE hands the memory to the stream, whose release frees it. Only when no stream was made is
    // the block still ours to free.
    hr = CreateStreamOnHGlobal(memory, TRUE, &s);
    if (FAILED(hr)) {
      GlobalFree(memory);
      return hr;
    }
    hr = stream.p ? LoadStream(stream.p, s) : LoadStream(streamInit.p, s);
    s->Release();
    return FAILED(hr) ? hr : S_OK;
  }
  if (m_pairs.empty()) return S_OK;
  {
    Ref<IPersistPropertyBag> persist;
    if (SUCCEEDED(persist.From(object, IID_IPersistPropertyBag)) && persist.p) {
      HRESULT hr = persist.p->Load(this, nullptr);
      // E_NOTIMPL falls through to setting the properties by name below.
      if (hr != E_NOTIMPL) return hr;
    }
  }
  Ref<IDispatch> dispatch;
  if (FAILED(dispatch.From(object, IID_IDispatch)) || !dispatch.p) return S_OK;
  for (const Pair& pair : m_pairs) {
    LPOLESTR name = const_cast<LPOLESTR>(pair.name.c_str());
    DISPID id = DISPID_UNKNOWN;
    // Names the object doesn't know are skipped, so the remaining pairs still get applied.
    if (FAILED(dispatch.p->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id))) continue;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = pair.value ? SysAllocStringLen(pair.value->data(), UINT(pair.value->size())) : nullptr;
    if (pair.value && !arg.bstrVal) return E_OUTOFMEMORY;
    // Automation requires the new value of a property put to be an argument named
    // DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    HRESULT hr = dispatch.p->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                                    nullptr, nullptr);
    VariantClear(&arg);
    // Stops at the first property refused; those set before it keep their new values.
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CParamBag::CreateObject(IMoniker* moniker, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // S_FALSE counts as success but leaves *ppv null, so callers must tell it apart from S_OK.
  if (IsEqualCLSID(m_clsid, GUID_NULL)) return S_FALSE;
  // The text names the class; only the class of the filter the element's moniker stands for
  // may be made from it.
  CLSID own = GUID_NULL;
  if (!moniker || FAILED(MonikerClass(moniker, &own)) || !IsEqualCLSID(own, m_clsid)) return E_ACCESSDENIED;
  IUnknown* object = nullptr;
  HRESULT hr = CoCreateInstance(m_clsid, nullptr, CLSCTX_INPROC_SERVER, riid, reinterpret_cast<void**>(&object));
  if (FAILED(hr)) return hr;
  // An object of this one class is returned without its state being loaded, so S_OK doesn't mean
  // that the bag was applied.
  if (!IsEqualCLSID(m_clsid, kSettingsMjpegCompressor)) {
    hr = LoadIntoObject(object);
    if (FAILED(hr)) {
      object->Release();
      return hr;
    }
  }
  *ppv = object;
  return S_OK;
}

void DeleteParamBag(CParamBag* bag) { delete bag; }
