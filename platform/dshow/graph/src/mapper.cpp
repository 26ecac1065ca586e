// The filter mapper: filter registrations in the categories' instance keys, categories, and
// the search for filters by merit and pin media types.
#include <algorithm>
#include <new>

#include <dshow.h>
#include <streams/combase.h>

#include "dshow_internal.h"

namespace zrdshow {

namespace {

std::u16string CategoriesPath() { return SoftwareCategoryPath(CLSID_ActiveMovieCategories); }

// Whether a registered type pair matches a wanted one. GUID_NULL wanted means any; GUID_NULL
// registered matches anything unless an exact match is asked for.
bool GuidMatches(const GUID* registered, const GUID& wanted, BOOL exact) {
  // An open request is settled before exactness is looked at, so GUID_NULL wanted matches even in
  // an exact search.
  if (IsEqualGUID(wanted, GUID_NULL)) return true;
  // A registration without a GUID pointer is treated like one that holds GUID_NULL.
  const GUID& r = registered ? *registered : GUID_NULL;
  if (IsEqualGUID(r, GUID_NULL)) return !exact;
  return IsEqualGUID(r, wanted);
}

// What a search asks of one pin. A null pointer, a zero count or a false render sets no condition.
// The pointers are the caller's and are only borrowed for the length of the search.
struct PinReq {
  DWORD cTypes;
  // cTypes counts pairs, so the array holds 2 * cTypes GUIDs: major type, then subtype.
  const GUID* types;  // pairs
  const REGPINMEDIUM* medium;
  const CLSID* category;
  bool render;
};

// Tests pin i against each condition that the request sets; the first one not met rejects it. i
// must be below PinCount(rf). Direction is not looked at here, so the caller pairs this with
// IsOutput.
bool PinMatches(const REGFILTER2* rf, ULONG i, const PinReq& req, BOOL exact) {
  UINT nTypes;
  const REGPINTYPES* types;
  UINT nMediums = 0;
  const REGPINMEDIUM* mediums = nullptr;
  const CLSID* category = nullptr;
  DWORD flags;
  // The two layouts are brought to one set of locals. Version 1 pins supply no mediums and no
  // category, so these keep their empty values and the tests below treat them as unstated.
  if (rf->dwVersion == 1) {
    const REGFILTERPINS& p = rf->rgPins[i];
    nTypes = p.nMediaTypes;
    types = p.lpMediaType;
    flags = (p.bRendered ? REG_PINFLAG_B_RENDERER : 0);
  } else {
    const REGFILTERPINS2& p = rf->rgPins2[i];
    nTypes = p.nMediaTypes;
    types = p.lpMediaType;
    nMediums = p.nMediums;
    mediums = p.lpMedium;
    category = p.clsPinCategory;
    flags = p.dwFlags;
  }
  if (req.render && !(flags & REG_PINFLAG_B_RENDERER)) return false;
  if (req.category && !IsEqualGUID(*req.category, GUID_NULL)) {
    // A pin with a stated category must have the wanted one. A pin that states none passes, unless
    // the match is to be exact.
    if (category ? !IsEqualGUID(*category, *req.category) : exact) return false;
  }
  if (req.medium) {
    bool found = false;
    for (UINT m = 0; m < nMediums && !found; ++m)
      found = IsEqualGUID(mediums[m].clsMedium, req.medium->clsMedium) && mediums[m].dw1 == req.medium->dw1;
    // A pin that lists mediums must list the wanted one, with equal clsMedium and dw1. A pin that
    // lists none passes unless the match is exact.
    if (!found && (nMediums != 0 || exact)) return false;
  }
  // One registered type must fit both halves of the same wanted pair. With cTypes 2 the pairs are
  // types[0], types[1] and types[2], types[3]; a major type from one and a subtype from the other
  // do not count. A pin registered without types fails as soon as types are wanted.
  if (req.cTypes && req.types) {
    bool found = false;
    for (UINT t = 0; t < nTypes && !found; ++t)
      for (DWORD k = 0; k < req.cTypes && !found; ++k)
        found = GuidMatches(types[t].clsMajorType, req.types[2 * k], exact) &&
                GuidMatches(types[t].clsMinorType, req.types[2 * k + 1], exact);
    if (!found) return false;
  }
  return true;
}

bool IsOutput(const REGFILTER2* rf, ULONG i) {
  if (rf->dwVersion == 1) return rf->rgPins[i].bOutput != FALSE;
  return (rf->rgPins2[i].dwFlags & REG_PINFLAG_B_OUTPUT) != 0;
}

ULONG PinCount(const REGFILTER2* rf) { return rf->dwVersion == 1 ? rf->cPins : rf->cPins2; }

// The mapper keeps no filter data of its own: each call reads or writes the registry, so separate
// mapper objects see the same registrations. CBaseObject counts the object among the active ones,
// which CanUnloadNow looks at.
class CFilterMapper final : public IFilterMapper3, public IAMFilterData, public CBaseObject {
 public:
  CFilterMapper() : CBaseObject(NAME("Filter mapper")) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IFilterMapper3 derives from IFilterMapper2, so one pointer serves both. IUnknown must give
    // this same pointer each time, since COM compares objects by it.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterMapper2) ||
        IsEqualIID(riid, IID_IFilterMapper3)) {
      *ppv = static_cast<IFilterMapper3*>(this);
    } else if (IsEqualIID(riid, IID_IAMFilterData)) {
      *ppv = static_cast<IAMFilterData*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&ref_)); }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because ref_ is gone once the object is deleted.
    LONG n = InterlockedDecrement(&ref_);
    if (n == 0) delete this;
    return ULONG(n);
  }

  // HKCR\CLSID\{ActiveMovieCategories}\Instance\{category}: FriendlyName, CLSID, Merit.
  STDMETHODIMP CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override {
    RegKey key;
    LONG err = key.Create(HKEY_CLASSES_ROOT, CategoriesPath() + u"\\" + GuidText(clsidCategory));
    if (err != ERROR_SUCCESS) return RegResult(err);
    if ((err = key.WriteString(u"FriendlyName", Description ? Description : u"")) != ERROR_SUCCESS ||
        (err = key.WriteString(u"CLSID", GuidText(clsidCategory))) != ERROR_SUCCESS ||
        (err = key.WriteDword(u"Merit", dwCategoryMerit)) != ERROR_SUCCESS)
      return RegResult(err);
    return S_OK;
  }

  // The defaults must stay the same as in RegisterFilter: a null category means the DirectShow
  // filters, a null instance the class text. Otherwise an entry written with defaults would not be
  // found again. The instance key goes with everything below it, and a missing key comes back as
  // an error.
  STDMETHODIMP UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override {
    const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
    std::u16string instance = szInstance ? std::u16string(szInstance) : GuidText(Filter);
    std::u16string path = SoftwareCategoryPath(category) + u"\\" + instance;
    return RegResult(RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str()));
  }

  // Writes FriendlyName, CLSID and FilterData under the category's instance key (the class
  // text unless an instance name is given).
  STDMETHODIMP RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                              LPCOLESTR szInstance, const REGFILTER2* prf2) override {
    return win32::RegisterInBatch([&] {
      if (ppMoniker) *ppMoniker = nullptr;
      if (!prf2) return E_POINTER;
      std::basic_string<BYTE> data;
      // The data is built before the key is created, so a description that cannot be encoded
      // leaves no half-filled entry behind.
      HRESULT hr = BuildFilterData(prf2, &data);
      if (FAILED(hr)) return hr;
      const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
      std::u16string instance = szInstance ? std::u16string(szInstance) : GuidText(clsidFilter);
      RegKey key;
      LONG err = key.Create(HKEY_CLASSES_ROOT, SoftwareCategoryPath(category) + u"\\" + instance);
      if (err != ERROR_SUCCESS) return RegResult(err);
      if ((err = key.WriteString(u"FriendlyName", Name ? Name : u"")) != ERROR_SUCCESS ||
          (err = key.WriteString(u"CLSID", GuidText(clsidFilter))) != ERROR_SUCCESS ||
          (err = key.WriteRaw(u"FilterData", REG_BINARY, data.data(), DWORD(data.size()))) != ERROR_SUCCESS)
        return RegResult(err);
      // The moniker is made after the values are written, so it names a finished entry.
      if (ppMoniker) return CreateDeviceMoniker(DeviceKind::Software, category, instance, ppMoniker);
      return S_OK;
    });
  }

  STDMETHODIMP EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL bExactMatch, DWORD dwMerit, BOOL bInputNeeded,
                                   DWORD cInputTypes, const GUID* pInputTypes, const REGPINMEDIUM* pMedIn,
                                   const CLSID* pPinCategoryIn, BOOL bRender, BOOL bOutputNeeded, DWORD cOutputTypes,
                                   const GUID* pOutputTypes, const REGPINMEDIUM* pMedOut,
                                   const CLSID* pPinCategoryOut) override {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;

    // The categories searched: the DirectShow filters always, then every registered category;
    // above MERIT_DO_NOT_USE only categories whose own merit is above it.
    std::vector<GUID> categories{CLSID_LegacyAmFilterCategory};
    RegKey all;
    // If the categories key cannot be opened, the search goes on with the DirectShow filters
    // alone.
    if (all.Open(HKEY_CLASSES_ROOT, CategoriesPath()) == ERROR_SUCCESS) {
      for (const std::u16string& name : all.SubKeys()) {
        GUID cat;
        // The DirectShow category is already at the front of the list. Names that are not GUIDs
        // are passed over.
        if (!ParseGuid(name, &cat) || IsEqualGUID(cat, CLSID_LegacyAmFilterCategory)) continue;
        RegKey catKey;
        DWORD merit = 0;
        if (catKey.Open(HKEY_CLASSES_ROOT, CategoriesPath() + u"\\" + name) != ERROR_SUCCESS) continue;
        // A category without a merit counts as 0, so it is searched only when dwMerit is
        // MERIT_DO_NOT_USE or less. For example, dwMerit at MERIT_DO_NOT_USE + 1 leaves out a
        // category whose merit is exactly MERIT_DO_NOT_USE.
        if (catKey.ReadDword(u"Merit", &merit) != ERROR_SUCCESS) merit = 0;
        if (dwMerit > MERIT_DO_NOT_USE && merit <= MERIT_DO_NOT_USE) continue;
        categories.push_back(cat);
      }
    }

    PinReq in{cInputTypes, pInputTypes, pMedIn, pPinCategoryIn, bRender != FALSE};
    PinReq out{cOutputTypes, pOutputTypes, pMedOut, pPinCategoryOut, false};
    // A side with no condition is not tested at all, so a source filter without input pins can
    // still match. A type count without an array sets no condition.
    bool inWanted = bInputNeeded || (cInputTypes && pInputTypes) || pMedIn || pPinCategoryIn || bRender;
    bool outWanted = bOutputNeeded || (cOutputTypes && pOutputTypes) || pMedOut || pPinCategoryOut;

    // One match. The moniker is an owned reference, released after the enumerator has been made.
    struct Found {
      DWORD merit;
      size_t order;
      GUID clsid;
      IMoniker* moniker;
    };
    std::vector<Found> found;
    for (const GUID& cat : categories) {
      RegKey catKey;
      std::u16string catPath = SoftwareCategoryPath(cat);
      if (catKey.Open(HKEY_CLASSES_ROOT, catPath) != ERROR_SUCCESS) continue;
      for (const std::u16string& instance : catKey.SubKeys()) {
        RegKey key;
        if (key.Open(HKEY_CLASSES_ROOT, catPath + u"\\" + instance) != ERROR_SUCCESS) continue;
        DWORD type = 0;
        std::basic_string<BYTE> data;
        std::u16string clsidText;
        GUID clsid;
        // An entry that lacks data or a class, or whose data does not parse, is skipped; one bad
        // registration does not fail the whole search.
        if (key.ReadRaw(u"FilterData", &type, &data) != ERROR_SUCCESS) continue;
        if (key.ReadString(u"CLSID", &clsidText) != ERROR_SUCCESS || !ParseGuid(clsidText, &clsid)) continue;
        REGFILTER2* rf = nullptr;
        if (FAILED(zrdshow::ParseFilterData(data.data(), ULONG(data.size()), &rf))) continue;
        // The limit is inclusive: a filter with exactly the merit asked for is kept.
        bool ok = rf->dwMerit >= dwMerit;
        if (ok && inWanted) {
          bool any = false;
          // A single input pin has to meet the whole request; conditions met by two different pins
          // do not add up.
          for (ULONG i = 0; i < PinCount(rf) && !any; ++i) any = !IsOutput(rf, i) && PinMatches(rf, i, in, bExactMatch);
          ok = any;
        }
        if (ok && outWanted) {
          bool any = false;
          for (ULONG i = 0; i < PinCount(rf) && !any; ++i) any = IsOutput(rf, i) && PinMatches(rf, i, out, bExactMatch);
          ok = any;
        }
        // The merit is copied out because the parsed block is freed on the next line.
        DWORD merit = rf->dwMerit;
        CoTaskMemFree(rf);
        if (!ok) continue;
        // A class registered in several categories is offered once, with its first entry.
        bool seen = false;
        // Only entries that matched are in the list, so a class whose entry in one category fails
        // the tests can still be offered through another.
        for (const Found& f : found) seen = seen || IsEqualGUID(f.clsid, clsid);
        if (seen) continue;
        IMoniker* m = nullptr;
        if (SUCCEEDED(CreateDeviceMoniker(DeviceKind::Software, cat, instance, &m)))
          found.push_back({merit, found.size(), clsid, m});
      }
    }
    // Highest merit first. The sort is stable, so filters of equal merit stay in the order found,
    // with those of the DirectShow category ahead of the rest.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.merit > b.merit; });
    std::vector<IMoniker*> monikers;
    for (const Found& f : found) monikers.push_back(f.moniker);
    HRESULT hr = CreateMonikerEnumerator(monikers, ppEnum);
    // The references from CreateDeviceMoniker are dropped whether or not the enumerator could be
    // made.
    for (IMoniker* m : monikers) m->Release();
    return hr;
  }

  STDMETHODIMP GetICreateDevEnum(ICreateDevEnum** ppEnum) override {
    if (!ppEnum) return E_POINTER;
    return CreateDeviceEnumerator(IID_ICreateDevEnum, reinterpret_cast<void**>(ppEnum));
  }

  STDMETHODIMP ParseFilterData(BYTE* rgbFilterData, ULONG cb, BYTE** prgbRegFilter2) override {
    if (!prgbRegFilter2) return E_POINTER;
    *prgbRegFilter2 = nullptr;
    REGFILTER2* rf = nullptr;
    // The qualified name picks the free function; the bare name would find this method. On success
    // the block passes to the caller, to be freed with CoTaskMemFree as the search above does.
    HRESULT hr = zrdshow::ParseFilterData(rgbFilterData, cb, &rf);
    if (SUCCEEDED(hr)) *prgbRegFilter2 = reinterpret_cast<BYTE*>(rf);
    return hr;
  }

  STDMETHODIMP CreateFilterData(REGFILTER2* prf2, BYTE** prgbFilterData, ULONG* pcb) override {
    if (!prgbFilterData || !pcb) return E_POINTER;
    *prgbFilterData = nullptr;
    *pcb = 0;
    std::basic_string<BYTE> data;
    HRESULT hr = BuildFilterData(prf2, &data);
    if (FAILED(hr)) return hr;
    // At least one byte is asked for, so that a null block means only that memory ran out.
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(data.size() ? data.size() : 1));
    if (!block) return E_OUTOFMEMORY;
    std::memcpy(block, data.data(), data.size());
    *prgbFilterData = block;
    *pcb = ULONG(data.size());
    return S_OK;
  }

 private:
  // Starts at 1 for the creator, which CreateFilterMapper gives up after its query.
  LONG ref_ = 1;
};

}  // namespace

HRESULT CreateFilterMapper(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  CFilterMapper* m = new (std::nothrow) CFilterMapper;
  if (!m) return E_OUTOFMEMORY;
  HRESULT hr = m->QueryInterface(riid, ppv);
  // Drops the creation reference. After a successful query the count goes from 2 to 1 and the
  // caller holds it; after a failed one it reaches 0 and the mapper is deleted.
  static_cast<IFilterMapper3*>(m)->Release();
  return hr;
}

}  // namespace zrdshow
