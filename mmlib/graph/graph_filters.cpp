// CGraphBuilder: filter creation (by moniker, display name, wrapper object, internal creator)
// and the filter and pin tests the capture and inspection code relies on. Every operation that
// adds a filter and then fails takes it out again.
#include "graph/graph_builder.h"

#include <oleauto.h>
#include <winreg.h>

#include <vector>

#include "graph/graph_walk.h"
#include "graph/internal_filters.h"
#include "media/settings_param_bag.h"

using namespace graphwalk;

namespace {

// The filter placed between a pin and its upstream by InsertStreamConverter.
const CLSID kStreamConverter = {0xC4C4C4F2, 0x0049, 0x4E2B, {0x98, 0xFB, 0x95, 0x37, 0xF6, 0xCE, 0x51, 0x6D}};

// The codec information record of a video compressor driver (ICM_GETINFO): 568 bytes.
struct CodecInfo {
  DWORD dwSize, fccType, fccHandler, dwFlags, dwVersion, dwVersionICM;
  char16_t szName[16];
  char16_t szDescription[128];
  char16_t szDriver[128];
};
// Six DWORDs take 24 bytes and the three strings 32, 256 and 256, which makes 568. The driver
// fills this record by its layout, so a changed field must not alter the sum.
static_assert(sizeof(CodecInfo) == 568, "ICINFO is 568 bytes");
const int kIcmGetInfo = 0x5002;

// The caller owns the copy and frees it with CoTaskMemFree. The loop runs to n inclusive so that
// the terminator goes along: "abc" gives n = 3 and an allocation of 8 bytes. Nothing is written to
// ppName when memory runs out.
HRESULT CopyToTaskMem(const char16_t* text, LPWSTR* ppName) {
  size_t n = 0;
  while (text[n]) ++n;
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(char16_t)));
  if (!p) return E_OUTOFMEMORY;
  for (size_t i = 0; i <= n; ++i) p[i] = text[i];
  *ppName = p;
  return S_OK;
}

// The name the filter was given in its graph (empty when it cannot be read); the filter
// information's graph reference is given back.
std::u16string FilterInfoName(IBaseFilter* filter) {
  FILTER_INFO info{};
  if (!filter || FAILED(filter->QueryFilterInfo(&info))) return std::u16string();
  if (info.pGraph) info.pGraph->Release();
  info.achName[MAX_FILTER_NAME - 1] = 0;
  return std::u16string(info.achName);
}

// A display name for AddFilter when the caller gave none: the moniker's friendly name, else the
// filter's own name.
std::u16string FallbackName(CGraphBuilder* builder, IMoniker* moniker, IBaseFilter* filter) {
  // With a moniker its answer is final, even when empty; the filter itself is asked only when
  // there is no moniker, as when a param bag made the filter.
  std::u16string name;
  if (moniker) {
    BSTR friendly = nullptr;
    if (SUCCEEDED(builder->GetMonikerFriendlyName(moniker, &friendly)) && friendly) name = friendly;
    SysFreeString(friendly);
    return name;
  }
  LPWSTR own = nullptr;
  if (SUCCEEDED(GetFilterName(filter, &own)) && own) {
    name = own;
    CoTaskMemFree(own);
  }
  return name;
}

bool ClassOf(IUnknown* object, CLSID* clsid) {
  CGraphRef<IPersist> persist;
  if (!object || FAILED(object->QueryInterface(IID_IPersist, persist.put_void())) || !persist) return false;
  return SUCCEEDED(persist->GetClassID(clsid));
}

}  // namespace

// ---- names and creation ----

HRESULT GetFilterName(IUnknown* object, LPWSTR* ppName) {
  // Three sources are tried in order: the object's own IzrmmFilterInfo, the description from a
  // compressor's driver, and the default value of the class's registry key. The first interface
  // the object supports decides, so a failure behind it is returned and the later sources are not
  // tried. On success the caller frees the string with CoTaskMemFree.
  if (!object || !ppName) return E_POINTER;
  *ppName = nullptr;
  CGraphRef<IzrmmFilterInfo> info;
  if (SUCCEEDED(object->QueryInterface(IID_IzrmmFilterInfo, info.put_void())) && info)
    return info->GetName(ppName);
  CGraphRef<IAMVfwCompressDialogs> dialogs;
  if (SUCCEEDED(object->QueryInterface(IID_IAMVfwCompressDialogs, dialogs.put_void())) && dialogs) {
    // Zeroed first, so a driver that reports no failure but fills in nothing yields an empty name
    // rather than stray memory.
    CodecInfo ci{};
    ci.dwSize = sizeof ci;
    if (FAILED(dialogs->SendDriverMessage(kIcmGetInfo, reinterpret_cast<LONG_PTR>(&ci), LONG_PTR(sizeof ci))))
      return E_FAIL;
    ci.szDescription[127] = 0;
    return CopyToTaskMem(ci.szDescription, ppName);
  }
  CLSID clsid;
  if (!ClassOf(object, &clsid)) return E_FAIL;
  OLECHAR guid[64];
  if (!StringFromGUID2(clsid, guid, 64)) return E_FAIL;
  std::u16string key = std::u16string(u"CLSID\\") + guid;
  HKEY hkey = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hkey) != ERROR_SUCCESS) return E_FAIL;
  // Holds 4097 characters while the query is told of only 8192 bytes (4096 characters), which
  // keeps one element free for the terminator. A longer value makes the query fail and ends in
  // E_FAIL.
  std::vector<char16_t> value(8192 / sizeof(char16_t) + 1, 0);
  DWORD type = 0, bytes = 8192;
  LONG err = RegQueryValueExW(hkey, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes);
  RegCloseKey(hkey);
  if (err != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return E_FAIL;
  // Registry strings may be stored without a terminator, so one is set after the bytes received:
  // 10 bytes give index 5, and a full 8192 give 4096, the last element.
  value[bytes / sizeof(char16_t)] = 0;
  return CopyToTaskMem(value.data(), ppName);
}

HRESULT CGraphBuilder::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (!m_graph) return E_NOINTERFACE;
  if (!filter) return E_POINTER;
  if (name) return m_graph->AddFilter(filter, name);
  LPWSTR own = nullptr;
  // The result is not checked: if no name is found, own stays null and the graph makes up a name
  // itself. CoTaskMemFree accepts null too.
  GetFilterName(filter, &own);
  HRESULT hr = m_graph->AddFilter(filter, own);
  CoTaskMemFree(own);
  return hr;
}

HRESULT CGraphBuilder::RemoveFilter(IBaseFilter* filter) {
  if (!m_graph) return E_NOINTERFACE;
  return m_graph->RemoveFilter(filter);
}

HRESULT CGraphBuilder::GetMonikerFriendlyName(IMoniker* moniker, BSTR* text) {
  // Cleared before the arguments are checked, so a caller can pass the string to SysFreeString
  // whatever the result.
  if (text) *text = nullptr;
  if (!moniker || !text) return E_POINTER;
  CGraphRef<IBindCtx> ctx;
  HRESULT hr = CreateBindCtx(0, ctx.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IPropertyBag> bag;
  hr = moniker->BindToStorage(ctx.get(), nullptr, IID_IPropertyBag, bag.put_void());
  if (FAILED(hr)) return hr;
  VARIANT v;
  VariantInit(&v);
  hr = bag->Read(u"FriendlyName", &v, nullptr);
  if (SUCCEEDED(hr) && v.vt != VT_BSTR) hr = VariantChangeType(&v, &v, 0, VT_BSTR);
  if (SUCCEEDED(hr)) {
    *text = v.bstrVal;
    // The string now belongs to the caller. Marking the variant empty keeps VariantClear from
    // freeing it.
    v.vt = VT_EMPTY;
  }
  VariantClear(&v);
  return hr;
}

// Only creates the filter; adding it to a graph is left to the caller. The moniker may be null as
// long as the bag makes the filter.
HRESULT BindMonikerToFilter(IMoniker* moniker, IBaseFilter** ppFilter, CParamBag* bag) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  // A bag with a class makes its filter itself (only the class the moniker stands for).
  if (bag) {
    HRESULT hr = bag->CreateObject(moniker, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
    // S_FALSE is the bag declining, and only then is the moniker bound. Any other result, failures
    // included, goes straight back to the caller.
    if (hr != S_FALSE) return hr;
  }
  if (!moniker) return E_POINTER;
  CGraphRef<IBindCtx> ctx;
  HRESULT hr = CreateBindCtx(0, ctx.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IBaseFilter> filter;
  hr = moniker->BindToObject(ctx.get(), nullptr, IID_IBaseFilter, filter.put_void());
  if (FAILED(hr)) return hr;
  if (bag) {
    // The settings go in before the filter is handed out, so a caller never receives one whose
    // settings failed to load; ppFilter is still null in that case.
    hr = bag->LoadIntoObject(filter.get());
    if (FAILED(hr)) return hr;
  }
  *ppFilter = filter.detach();
  return S_OK;
}

HRESULT CGraphBuilder::AddFilterFromMoniker(IMoniker* moniker, LPCWSTR name, IBaseFilter** ppFilter,
                                            CParamBag* bag) {
  // ppFilter is optional here and in the other Add methods: without it the filter is still added
  // and stays in the graph.
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = BindMonikerToFilter(moniker, filter.put(), bag);
  if (FAILED(hr)) return hr;
  std::u16string fallback;
  if (!name) fallback = FallbackName(this, moniker, filter.get());
  // An empty fallback is passed as null, which lets the graph choose a name instead of registering
  // the filter under an empty one.
  hr = m_graph->AddFilter(filter.get(), name ? name : (fallback.empty() ? nullptr : fallback.c_str()));
  if (FAILED(hr)) return hr;
  GiveOut(filter, ppFilter);
  return S_OK;
}

HRESULT CGraphBuilder::AddFilterByDisplayName(LPCWSTR displayName, LPCWSTR name, IBaseFilter** ppFilter,
                                              CParamBag* bag) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IMoniker> moniker;
  // Without a display name the moniker stays null and the bag has to supply the filter. With
  // neither, BindMonikerToFilter returns E_POINTER.
  if (displayName) {
    CGraphRef<IBindCtx> ctx;
    HRESULT hr = CreateBindCtx(0, ctx.put());
    if (FAILED(hr)) return hr;
    ULONG eaten = 0;
    hr = MkParseDisplayName(ctx.get(), displayName, &eaten, moniker.put());
    if (FAILED(hr)) return hr;
  }
  return AddFilterFromMoniker(moniker.get(), name, ppFilter, bag);
}

// Unlike AddFilterByDisplayName this leaves the graph alone, so it works before a graph exists and
// ppFilter is required: it is the only way to the new filter.
HRESULT CGraphBuilder::CreateFilterByDisplayName(LPCWSTR displayName, IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  if (!displayName) return E_POINTER;
  CGraphRef<IBindCtx> ctx;
  HRESULT hr = CreateBindCtx(0, ctx.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IMoniker> moniker;
  ULONG eaten = 0;
  hr = MkParseDisplayName(ctx.get(), displayName, &eaten, moniker.put());
  if (FAILED(hr)) return hr;
  if (!moniker) return E_POINTER;
  return moniker->BindToObject(ctx.get(), nullptr, IID_IBaseFilter, reinterpret_cast<void**>(ppFilter));
}

HRESULT CGraphBuilder::AddWrappedFilter(IUnknown* object, LPCWSTR name, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!object) return E_POINTER;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> filter;
  // The object may be a filter itself or a wrapper around one. The wrapper is opened only when the
  // object does not offer IBaseFilter directly.
  if (FAILED(object->QueryInterface(IID_IBaseFilter, filter.put_void())) || !filter) {
    CGraphRef<IzrmmObjectWrapper> wrapper;
    HRESULT hr = object->QueryInterface(IID_IzrmmObjectWrapper, wrapper.put_void());
    if (FAILED(hr) || !wrapper) return FAILED(hr) ? hr : E_NOINTERFACE;
    CGraphRef<IUnknown> inner;
    hr = wrapper->GetWrappedObject(inner.put());
    if (FAILED(hr)) return hr;
    if (!inner) return E_NOINTERFACE;
    hr = inner->QueryInterface(IID_IBaseFilter, filter.put_void());
    if (FAILED(hr) || !filter) return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  // The name goes to the graph as given; a null one is not replaced by the filter's own name as
  // CGraphBuilder::AddFilter would do.
  HRESULT hr = m_graph->AddFilter(filter.get(), name);
  if (FAILED(hr)) return hr;
  GiveOut(filter, ppFilter);
  return S_OK;
}

HRESULT CGraphBuilder::AddInternalFilter(LPFNNewCOMObject creator, LPCWSTR name, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = CreateInternalFilter(creator, IID_IBaseFilter, filter.put_void());
  if (FAILED(hr)) return hr;
  // Goes through this class's AddFilter, so a null name is replaced by what GetFilterName finds.
  hr = AddFilter(filter.get(), name);
  if (FAILED(hr)) return hr;
  GiveOut(filter, ppFilter);
  return S_OK;
}

HRESULT CGraphBuilder::AddNullRenderer(LPCWSTR name, IBaseFilter** ppFilter) {
  if (ppFilter) *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  if (LPFNNewCOMObject creator = GetInternalFilterCreators().nullDest) return AddInternalFilter(creator, name, ppFilter);
  // Until the library's own null renderer is there, the system Null Renderer (one input pin
  // "In", any type) serves in its place.
  CGraphRef<IBaseFilter> filter;
  HRESULT hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.put_void());
  if (FAILED(hr)) return hr;
  hr = AddFilter(filter.get(), name);
  if (FAILED(hr)) return hr;
  GiveOut(filter, ppFilter);
  return S_OK;
}

HRESULT CGraphBuilder::AllocCaptureFile(LPCWSTR fileName, DWORDLONG size) {
  // The older builder is used only when the newer interface is absent. A failed AllocCapFile on
  // the newer one is returned, not retried on the older.
  if (ICaptureGraphBuilder2* b2 = GetCaptureGraphBuilder2()) return b2->AllocCapFile(fileName, size);
  if (ICaptureGraphBuilder* b1 = GetCaptureGraphBuilder()) return b1->AllocCapFile(fileName, size);
  return E_NOINTERFACE;
}

// ---- searching and connecting ----

HRESULT CGraphBuilder::FindCategoryFilter(IUnknown* upstream, REFCLSID category, LPCWSTR friendlyName,
                                          IBaseFilter** ppFilter) {
  if (!ppFilter) return E_POINTER;
  *ppFilter = nullptr;
  if (!m_graph) return E_NOINTERFACE;
  CGraphRef<ICreateDevEnum> devenum;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devenum.put_void());
  if (FAILED(hr)) return hr;
  CGraphRef<IEnumMoniker> monikers;
  hr = devenum->CreateClassEnumerator(category, monikers.put(), 0);
  // An empty category gives S_FALSE, while E_FAIL at the end means there were devices but none
  // matched and connected. S_FALSE passes SUCCEEDED, so callers must compare with S_OK or check
  // ppFilter.
  if (hr != S_OK) return FAILED(hr) ? hr : S_FALSE;
  if (!monikers) return S_FALSE;
  CGraphRef<IMoniker> moniker;
  while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
    // A null or empty friendlyName lets every device through. Otherwise the comparison ignores
    // case.
    if (friendlyName && friendlyName[0]) {
      BSTR name = nullptr;
      bool same = SUCCEEDED(GetMonikerFriendlyName(moniker.get(), &name)) && name && lstrcmpiW(name, friendlyName) == 0;
      SysFreeString(name);
      if (!same) continue;
    }
    CGraphRef<IBaseFilter> filter;
    if (FAILED(BindMonikerToFilter(moniker.get(), filter.put(), nullptr))) continue;
    // A filter must be in the graph before its pins can be connected, so each candidate is added
    // first and removed again if the connection fails.
    if (FAILED(m_graph->AddFilter(filter.get(), friendlyName))) continue;
    if (SUCCEEDED(ConnectFilters(upstream, nullptr, nullptr, filter.get(), TRUE))) {
      *ppFilter = filter.detach();
      return S_OK;
    }
    m_graph->RemoveFilter(filter.get());
  }
  return E_FAIL;
}

HRESULT CGraphBuilder::AddUpstreamDeviceForPin(IPin* input, const GUID* categories, IFilterTest* test,
                                               int classMode) {
  // Only a free input pin is accepted.
  if (!input || Direction(input) != PINDIR_INPUT || Peer(input)) return E_FAIL;
  if (!m_graph) return E_NOINTERFACE;
  if (!categories) return E_FAIL;
  CGraphRef<IBaseFilter> own = Owner(input);
  CLSID ownClass = GUID_NULL;
  bool ownKnown = own && SUCCEEDED(own->GetClassID(&ownClass));
  CGraphRef<ICreateDevEnum> devenum;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                devenum.put_void());
  if (FAILED(hr)) return hr;
  // The array must end with GUID_NULL, as nothing else stops the loop. Categories are tried in
  // order, and one without devices is skipped.
  for (const GUID* c = categories; !IsEqualGUID(*c, GUID_NULL); ++c) {
    CGraphRef<IEnumMoniker> monikers;
    if (devenum->CreateClassEnumerator(*c, monikers.put(), 0) != S_OK || !monikers) continue;
    CGraphRef<IMoniker> moniker;
    while (monikers->Next(1, moniker.put(), nullptr) == S_OK) {
      CGraphRef<IBaseFilter> candidate;
      if (FAILED(AddFilterFromMoniker(moniker.get(), nullptr, candidate.put(), nullptr))) continue;
      CLSID cls = GUID_NULL;
      // Classes are compared when both can be read; otherwise the test falls back to object
      // identity.
      bool sameClass = ownKnown && SUCCEEDED(candidate->GetClassID(&cls)) ? IsEqualCLSID(cls, ownClass)
                                                                         : IsSameObject(candidate.get(), own.get());
      // classMode 1 admits only devices of the pin's own filter class, and any other value admits
      // only different classes. This keeps a filter from being fed by another of its kind unless
      // that is asked for.
      bool eligible = sameClass ? classMode == 1 : classMode != 1;
      // The test names filters to reject: only S_FALSE lets the candidate through. It runs after
      // the filter was added because CFilterTest reads the name held in the graph.
      if (eligible && test && test->Test(candidate.get()) != S_FALSE) eligible = false;
      if (eligible) {
        std::vector<CGraphRef<IPin>> outs;
        Pins(candidate.get(), outs);
        for (auto& o : outs) {
          if (Direction(o.get()) != PINDIR_OUTPUT || Peer(o.get())) continue;
          // ConnectDirect puts no converting filters in between. On success the device stays in
          // the graph, and the remaining pins and devices are not tried.
          if (SUCCEEDED(m_graph->ConnectDirect(o.get(), input, nullptr))) return S_OK;
        }
      }
      m_graph->RemoveFilter(candidate.get());
    }
  }
  return E_FAIL;
}

// S_OK means the filter is to be passed over, S_FALSE that it may be used. Names must match
// exactly, case included, and a filter whose name cannot be read is not passed over.
HRESULT CFilterTest::Test(IBaseFilter* filter) {
  static const char16_t* const kPassOver[] = {u"ATI CQAM Digital Tuner", u"ATI DVBT Digital Tuner",
                                              u"DVBT Digital Tuner"};
  if (!filter) return S_FALSE;
  std::u16string name = FilterInfoName(filter);
  for (const char16_t* n : kPassOver)
    if (name == n) return S_OK;
  return S_FALSE;
}

HRESULT CGraphBuilder::InsertStreamConverter(IBaseFilter* filter) {
  if (!m_graph) return E_NOINTERFACE;
  if (!filter) return E_POINTER;
  CGraphRef<IPin> in;
  HRESULT hr = FindPinByName(filter, u"In", in.put());
  if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_NOT_FOUND;
  CGraphRef<IPin> upstream;
  // Fails when the pin has no connection, which ends the call before anything in the graph has
  // changed.
  hr = in->ConnectedTo(upstream.put());
  if (FAILED(hr)) return hr;
  CGraphRef<IBaseFilter> converter;
  hr = CoCreateInstance(kStreamConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, converter.put_void());
  if (FAILED(hr)) return hr;
  hr = AddFilter(converter.get(), nullptr);
  if (FAILED(hr)) return hr;
  // Disconnect releases only the pin it is given, so both ends need a call. The converter is
  // already in the graph by now, so failing to create or add it leaves the old connection intact.
  m_graph->Disconnect(upstream.get());
  m_graph->Disconnect(in.get());
  CGraphRef<IPin> convIn, convOut;
  hr = FindPinOnFilter(converter.get(), PINDIR_INPUT, nullptr, nullptr, TRUE, 0, convIn.put());
  if (SUCCEEDED(hr)) hr = m_graph->Connect(upstream.get(), convIn.get());
  if (SUCCEEDED(hr)) hr = FindPinOnFilter(converter.get(), PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, convOut.put());
  if (SUCCEEDED(hr)) hr = m_graph->Connect(convOut.get(), in.get());
  return hr;
}

HRESULT CGraphBuilder::IsPinConnected(IPin* pin) { return pin && Peer(pin) ? S_OK : S_FALSE; }

// S_FALSE also stands for a failed search, and it passes SUCCEEDED: compare the result with S_OK.
HRESULT CGraphBuilder::HasUnconnectedOutputPin(IBaseFilter* filter) {
  CGraphRef<IPin> pin;
  return FindPin(filter, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, pin.put()) == S_OK ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::HasOutputPin(IBaseFilter* filter, const GUID* category, const GUID* type) {
  CGraphRef<IPin> pin;
  return FindPin(filter, PINDIR_OUTPUT, category, type, FALSE, 0, pin.put()) == S_OK ? S_OK : S_FALSE;
}

HRESULT CGraphBuilder::IsFilterUpstreamOfPin(IBaseFilter* filter, IPin* pin) {
  if (!pin) return S_FALSE;
  CGraphRef<IBaseFilter> owner;
  // For an output pin the search starts at its own filter, which therefore counts as upstream. For
  // an input pin it starts at the filter feeding it, and an unconnected input has nothing
  // upstream.
  if (Direction(pin) == PINDIR_OUTPUT) {
    owner = Owner(pin);
  } else {
    CGraphRef<IPin> peer = Peer(pin);
    if (!peer) return S_FALSE;
    owner = Owner(peer.get());
  }
  return owner ? IsFilterUpstreamOf(filter, owner.get()) : S_FALSE;
}

HRESULT CGraphBuilder::IsFilterUpstreamOf(IBaseFilter* filter, IBaseFilter* other) {
  return UpstreamSearch(filter, other, 0);
}

// Walks depth first from other through its connected inputs. In a chain A to B to C, asking
// whether A is upstream of C visits C at depth 0, B at 1 and finds A at 2. A filter counts as
// upstream of itself.
HRESULT CGraphBuilder::UpstreamSearch(IBaseFilter* filter, IBaseFilter* other, int depth) {
  if (!filter || !other) return S_FALSE;
  if (IsSameObject(filter, other)) return S_OK;
  if (depth > 64) return S_FALSE;  // a graph holds no cycles; a filter that reports one ends here
  std::vector<CGraphRef<IPin>> pins;
  Pins(other, pins);
  for (auto& p : pins) {
    if (Direction(p.get()) != PINDIR_INPUT) continue;
    CGraphRef<IPin> peer = Peer(p.get());
    if (!peer) continue;
    CGraphRef<IBaseFilter> up = Owner(peer.get());
    if (up && UpstreamSearch(filter, up.get(), depth + 1) == S_OK) return S_OK;
  }
  return S_FALSE;
}

HRESULT CGraphBuilder::FindPreviewPin(IBaseFilter* filter, const GUID* majorType, BOOL unconnectedOnly, IPin** ppPin) {
  if (!ppPin) return E_POINTER;
  *ppPin = nullptr;
  // A pin that declares the preview category wins outright; the scoring below only serves filters
  // without one.
  if (FindPin(filter, PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, majorType, unconnectedOnly, 0, ppPin) == S_OK) return S_OK;
  CGraphRef<IPin> best;
  // Starting at 1 shuts out pins that have some other category and no "PREVIEW" in their name,
  // since they score just 1.
  int bestScore = 1;
  for (int i = 0;; ++i) {
    CGraphRef<IPin> pin;
    if (FindPin(filter, PINDIR_OUTPUT, nullptr, majorType, unconnectedOnly, i, pin.put()) != S_OK) break;
    GUID category = GUID_NULL;
    // No category gives 2, another category 1, and "PREVIEW" in the name adds 2. A capture pin
    // named "Preview" thus scores 3 and beats an uncategorised "Out" with 2, but loses to an
    // uncategorised "Preview" with 4.
    int score = PinCategory(pin.get(), &category) != S_OK || IsEqualGUID(category, GUID_NULL) ? 2 : 1;
    std::u16string name = PinName(pin.get());
    for (char16_t& ch : name)
      if (ch >= u'a' && ch <= u'z') ch = char16_t(ch - u'a' + u'A');
    if (name.find(u"PREVIEW") != std::u16string::npos) score += 2;
    // Strictly greater, so the first of several equal pins is kept.
    if (score > bestScore) {
      bestScore = score;
      best = pin;
    }
  }
  if (!best) return E_FAIL;
  *ppPin = best.detach();
  return S_OK;
}
