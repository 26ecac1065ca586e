// The filter enumerator and the walks over the registered filter categories.
//
// Registrations change only when a client calls Merit or Enable to set them; nothing here runs
// by itself, and name resolution only reads.
#include "collections/filter_enum.h"

#include <string_view>

#include "graph/trace.h"

namespace {

// Reads and changes the merit held in a DirectShow filter's registration, and switches a filter
// off by giving it the do-not-use merit. A client's name first goes through
// ResolveFilterDisplayName, which yields a moniker display name; ReadRegistration and SetMerit
// bind that name to a property bag and have the filter mapper parse the bytes stored there. The
// walks hand filters to an iFilterNotifier and stop once its IsFound returns 1, which is how the
// two finder classes search. Switching on depends on an earlier SetMerit with keep, because the
// merit to restore comes from the "FilterDataOld" value written there.
constexpr ULONG kMeritDoNotUse = 0x200000;  // MERIT_DO_NOT_USE
constexpr const char* kTraceFile = ".\\zrmmFilterEnumCtrl";

// The number is chosen by the caller. Shared helpers take theirs as parameters, so the same step
// traces as 429 when ReadRegistration runs it and as 276 when SetMerit does.
HRESULT Fail(HRESULT hr, int line) { return TraceHResult(hr, line, kTraceFile); }

// A text value of a property bag into field; a missing value leaves the field empty.
HRESULT ReadBagText(IPropertyBag* bag, LPCOLESTR name, CComBSTR& field) {
  CComVariant v;
  // A value of another type counts as missing too. Failure is thereby left to mean lack of memory,
  // and the walks report it as E_OUTOFMEMORY.
  if (FAILED(bag->Read(name, &v, nullptr)) || v.vt != VT_BSTR) return S_OK;
  field = v.bstrVal;
  return field || !v.bstrVal ? S_OK : E_OUTOFMEMORY;
}

// A null text equals nothing, not even another null, so a filter whose name could not be read is
// never taken for the wanted one.
bool SameNoCase(BSTR a, BSTR b) { return a && b && lstrcmpiW(a, b) == 0; }

// The registration bytes parsed through the filter mapper (a task-memory block).
HRESULT ParseRegistration(const VARIANT& data, REGFILTER2** pprf2, int mapperLine, int queryLine, int parseLine) {
  *pprf2 = nullptr;
  CComPtr<IFilterMapper2> mapper;
  HRESULT hr = mapper.CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return Fail(hr, mapperLine);
  CComQIPtr<IAMFilterData> parser(mapper.p);
  if (!parser) return Fail(E_NOINTERFACE, queryLine);
  // Only a byte array can be parsed; a string value, for example, ends here with E_INVALIDARG
  // before the array is touched.
  if (data.vt != (VT_ARRAY | VT_UI1) || !data.parray) return Fail(E_INVALIDARG, parseLine);
  BYTE* bytes = nullptr;
  hr = SafeArrayAccessData(data.parray, reinterpret_cast<void**>(&bytes));
  if (FAILED(hr)) return Fail(hr, parseLine);
  BYTE* record = nullptr;
  hr = parser->ParseFilterData(bytes, data.parray->rgsabound[0].cElements, &record);
  // Unlocked before the result is looked at, so the failure paths below need no cleanup of their
  // own.
  SafeArrayUnaccessData(data.parray);
  if (SUCCEEDED(hr) && !record) hr = E_FAIL;
  if (FAILED(hr)) return Fail(hr, parseLine);
  *pprf2 = reinterpret_cast<REGFILTER2*>(record);
  // The block now belongs to the caller, which releases it with one CoTaskMemFree.
  return S_OK;
}

// The property bag of the filter of a display name.
HRESULT BindFilterBag(LPCOLESTR displayName, IPropertyBag** bag, int ctxLine, int parseLine, int bagLine) {
  CComPtr<IBindCtx> ctx;
  HRESULT hr = CreateBindCtx(0, &ctx);
  if (FAILED(hr)) return Fail(hr, ctxLine);
  CComPtr<IMoniker> moniker;
  ULONG eaten = 0;
  hr = MkParseDisplayName(ctx, displayName, &eaten, &moniker);
  // Success without a moniker is turned into a failure, because the next step calls through the
  // pointer.
  if (SUCCEEDED(hr) && !moniker) hr = E_FAIL;
  if (FAILED(hr)) return Fail(hr, parseLine);
  hr = moniker->BindToStorage(ctx, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag));
  // The output is tested after the call, so *bag must be null on entry; callers pass a fresh
  // CComPtr.
  if (SUCCEEDED(hr) && !*bag) hr = E_FAIL;
  if (FAILED(hr)) return Fail(hr, bagLine);
  return S_OK;
}

// The instance part of a device-moniker display name (after its last backslash).
std::u16string_view InstanceName(LPCOLESTR displayName) {
  // The name must not be null, since the view measures its length. SetMerit has checked that
  // before it calls.
  std::u16string_view name(displayName);
  size_t slash = name.rfind(u'\\');
  // "@device:sw:{A}\{B}" gives "{B}". A name without a backslash, or one that ends in it, gives an
  // empty view.
  return slash == std::u16string_view::npos ? std::u16string_view() : name.substr(slash + 1);
}

}  // namespace

// ---- visitors ----

HRESULT cExtortDisplayName::OnFilter(CategoryWalker*, FilterRecord* record) {
  // The first match wins. m_found is set only after the text was appended, so a failed append does
  // not count as found.
  if (m_found || !record || !SameNoCase(record->friendlyName, m_wanted)) return S_OK;
  HRESULT hr = m_result.Append(record->displayName);
  if (FAILED(hr)) return hr;
  m_found = 1;
  return S_OK;
}

HRESULT cExtortFilterCategory::OnFilter(CategoryWalker* walker, FilterRecord* record) {
  // The filter's record does not hold its category, so the answer is taken from the walker that is
  // passed along with it.
  if (m_found || !walker || !record || !SameNoCase(record->displayName, m_wanted)) return S_OK;
  HRESULT hr = m_result.Append(walker->clsid);
  if (FAILED(hr)) return hr;
  m_found = 1;
  return S_OK;
}

// ---- walks ----

HRESULT WalkFilterCategories(iFilterNotifier* notifier) {
  if (!notifier) return E_POINTER;
  CComPtr<ICreateDevEnum> devenum;
  HRESULT hr = devenum.CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  CComPtr<IEnumMoniker> categories;
  devenum->CreateClassEnumerator(CLSID_ActiveMovieCategories, &categories, 0);
  // The enumerator pointer is tested instead of the result, because CreateClassEnumerator answers
  // S_FALSE, a success code, with a null pointer for an empty category.
  if (!categories) return E_NOINTERFACE;
  categories->Reset();
  LONG ordinal = 0;
  for (;;) {
    CComPtr<IMoniker> category;
    if (categories->Next(1, &category, nullptr) != S_OK || !category) break;
    CComPtr<IPropertyBag> bag;
    hr = category->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    if (SUCCEEDED(hr) && !bag) hr = E_FAIL;
    if (FAILED(hr)) return hr;
    CategoryWalker walker;
    walker.ordinal = ordinal;
    if (FAILED(ReadBagText(bag, u"FriendlyName", walker.friendlyName)) ||
        FAILED(ReadBagText(bag, u"CLSID", walker.clsid)))
      return E_OUTOFMEMORY;
    // The result is ignored on purpose: an empty category returns E_NOINTERFACE and must not keep
    // the later categories from being visited.
    WalkCategoryFilters(&walker, notifier);
    ++ordinal;
    // The inner walk ends only itself when the visitor is satisfied, so the same question is asked
    // again here to end the outer one.
    if (notifier->IsFound() == 1) break;
  }
  return S_OK;
}

HRESULT WalkCategoryFilters(CategoryWalker* walker, iFilterNotifier* notifier) {
  if (!walker || !notifier) return E_POINTER;
  CComPtr<ICreateDevEnum> devenum;
  HRESULT hr = devenum.CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  CLSID category = GUID_NULL;
  // Without a class identifier text the category stays GUID_NULL.
  if (walker->clsid) CLSIDFromString(walker->clsid, &category);
  CComPtr<IEnumMoniker> filters;
  devenum->CreateClassEnumerator(category, &filters, 0);
  if (!filters) return E_NOINTERFACE;
  filters->Reset();
  LONG ordinal = 0;
  for (;;) {
    CComPtr<IMoniker> filter;
    if (filters->Next(1, &filter, nullptr) != S_OK || !filter) break;
    CComPtr<IPropertyBag> bag;
    if (FAILED(filter->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag))) || !bag)
      return S_OK;
    // The record lives for one turn of the loop. A visitor that needs a text later must copy it,
    // as the finders do with Append.
    FilterRecord record;
    record.ordinal = ordinal;
    if (FAILED(ReadBagText(bag, u"FriendlyName", record.friendlyName)) ||
        FAILED(ReadBagText(bag, u"CLSID", record.clsid)))
      return E_OUTOFMEMORY;
    CComVariant data;
    // A filter without a byte-array registration is still visited, with its merit left at 0.
    if (SUCCEEDED(bag->Read(u"FilterData", &data, nullptr)) && data.vt == (VT_ARRAY | VT_UI1)) {
      CComPtr<IFilterMapper2> mapper;
      if (FAILED(mapper.CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER))) return S_OK;
      CComQIPtr<IAMFilterData> parser(mapper.p);
      BYTE* bytes = nullptr;
      if (parser && SUCCEEDED(SafeArrayAccessData(data.parray, reinterpret_cast<void**>(&bytes)))) {
        BYTE* parsed = nullptr;
        if (SUCCEEDED(parser->ParseFilterData(bytes, data.parray->rgsabound[0].cElements, &parsed)) && parsed)
          record.merit = reinterpret_cast<REGFILTER2*>(parsed)->dwMerit;
        // The merit has been copied out by now. After a failed parse the pointer is still null,
        // which CoTaskMemFree accepts.
        CoTaskMemFree(parsed);
        SafeArrayUnaccessData(data.parray);
      }
    }
    CComPtr<IBindCtx> ctx;
    LPOLESTR name = nullptr;
    if (SUCCEEDED(CreateBindCtx(0, &ctx)) && SUCCEEDED(filter->GetDisplayName(ctx, nullptr, &name)) && name)
      record.displayName = name;
    CoTaskMemFree(name);
    // The visitor's result does not steer the walk; IsFound alone does, and it must return exactly
    // 1 to stop it.
    notifier->OnFilter(walker, &record);
    ++ordinal;
    if (notifier->IsFound() == 1) break;
  }
  return S_OK;
}

HRESULT ResolveFilterDisplayName(LPCOLESTR name, CComBSTR& result) {
  if (!name || std::char_traits<OLECHAR>::length(name) < 3) return E_INVALIDARG;
  // The prefix is eight characters long and compared in exact case. Such a name is not looked up,
  // so a filter that does not exist shows up only when the name is bound.
  if (std::u16string_view(name).substr(0, 8) == u"@device:") return result.Append(name);
  cExtortDisplayName finder(name);
  WalkFilterCategories(&finder);
  // The walk's own result is not consulted, so a walk that failed and a name that is unknown both
  // end as E_INVALIDARG.
  if (!finder.m_found) return Fail(E_INVALIDARG, 101);
  return result.Append(finder.m_result);
}

// ---- registrations ----

HRESULT CzrmmFilterEnum::ReadRegistration(LPCOLESTR displayName, ULONG* pMerit, BOOL fromSaved) {
  if (!displayName || !pMerit) return E_POINTER;
  CComPtr<IPropertyBag> bag;
  HRESULT hr = BindFilterBag(displayName, &bag, 395, 404, 412);
  if (FAILED(hr)) return hr;
  CComVariant data;
  // The error is returned untraced, as a filter without a saved registration is an ordinary case
  // that put_Enable tests for.
  hr = bag->Read(fromSaved ? u"FilterDataOld" : u"FilterData", &data, nullptr);
  if (FAILED(hr)) return hr;
  REGFILTER2* record = nullptr;
  hr = ParseRegistration(data, &record, 429, 438, 459);
  if (FAILED(hr)) return hr;
  *pMerit = record->dwMerit;
  CoTaskMemFree(record);
  return S_OK;
}

HRESULT CzrmmFilterEnum::SetMerit(LPCOLESTR displayName, ULONG merit, BOOL keep) {
  if (!displayName) return E_POINTER;
  // Registering again needs the category, which the property bag does not supply here, so the
  // filter is first searched in the categories by its display name.
  cExtortFilterCategory finder(displayName);
  WalkFilterCategories(&finder);
  if (!finder.m_found) return Fail(E_INVALIDARG, 232);

  CComPtr<IPropertyBag> bag;
  HRESULT hr = BindFilterBag(displayName, &bag, 240, 249, 257);
  if (FAILED(hr)) return hr;
  CComVariant data;
  hr = bag->Read(u"FilterData", &data, nullptr);
  if (FAILED(hr)) return Fail(hr, 267);
  REGFILTER2* record = nullptr;
  // The record is a parsed copy. The bytes in data stay as they were read, and the saving step at
  // the end relies on that.
  hr = ParseRegistration(data, &record, 276, 286, 300);
  if (FAILED(hr)) return hr;

  // With an equal merit nothing is registered again, but keep still saves the registration.
  // Otherwise only the merit in the record changes and the pins and media types go back as parsed.
  if (record->dwMerit != merit) {
    record->dwMerit = merit;
    CComBSTR clsidText, friendlyName;
    CLSID clsid = GUID_NULL, category = GUID_NULL;
    CComVariant v;
    if (FAILED(hr = bag->Read(u"CLSID", &v, nullptr)) || v.vt != VT_BSTR) {
      // A value of the wrong type arrives with a success code, so it needs an error of its own.
      // The branches set hr instead of returning, because the record must be freed below.
      hr = Fail(FAILED(hr) ? hr : E_FAIL, 317);
    } else {
      clsidText = v.bstrVal;
      // Releases the first string before the variant is filled again; clsidText holds its own
      // copy.
      v.Clear();
      if (FAILED(hr = bag->Read(u"FriendlyName", &v, nullptr)) || v.vt != VT_BSTR) {
        hr = Fail(FAILED(hr) ? hr : E_FAIL, 329);
      } else {
        friendlyName = v.bstrVal;
        if (FAILED(hr = CLSIDFromString(clsidText, &clsid))) {
          hr = Fail(hr, 340);
        } else if (FAILED(hr = CLSIDFromString(finder.m_result, &category))) {
          hr = Fail(hr, 350);
        } else {
          // A filter registered under an instance name of its own is registered again under
          // that name, so that the registration changed is the one the name refers to.
          std::u16string_view instance = InstanceName(displayName);
          std::u16string instanceText(instance);
          // For "@device:sw:{A}\{B}" of class {B} this is false and no instance name is passed;
          // for "@device:sw:{A}\Name" it is true and "Name" is passed.
          bool ownInstance = !instance.empty() && lstrcmpiW(instanceText.c_str(), clsidText) != 0;
          CComPtr<IFilterMapper2> mapper;
          hr = mapper.CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER);
          if (SUCCEEDED(hr))
            hr = mapper->RegisterFilter(clsid, friendlyName, nullptr, &category,
                                        ownInstance ? instanceText.c_str() : nullptr, record);
          if (FAILED(hr)) hr = Fail(hr, 360);
        }
      }
    }
    if (FAILED(hr)) {
      CoTaskMemFree(record);
      return hr;
    }
  }
  CoTaskMemFree(record);

  if (keep) {
    // Runs only after the registration has succeeded. The new merit already stands at this point,
    // so a failed write is traced but does not fail the call.
    HRESULT written = bag->Write(u"FilterDataOld", &data);
    if (FAILED(written)) Fail(written, 375);
  }
  return S_OK;
}

// ---- IzrmmFilterEnum ----

STDMETHODIMP CzrmmFilterEnum::get_Merit(BSTR Name, LONG* pMerit) {
  CComBSTR displayName;
  HRESULT hr = ResolveFilterDisplayName(Name, displayName);
  if (FAILED(hr)) return hr;
  ULONG merit = 0;
  hr = ReadRegistration(displayName, &merit, FALSE);
  if (FAILED(hr)) return hr;
  // Checked last, so an unknown name is reported ahead of a null pointer.
  if (!pMerit) return E_POINTER;
  *pMerit = LONG(merit);
  return hr;
}

STDMETHODIMP CzrmmFilterEnum::put_Merit(BSTR Name, LONG merit) {
  CComBSTR displayName;
  HRESULT hr = ResolveFilterDisplayName(Name, displayName);
  if (FAILED(hr)) return hr;
  // The cast keeps the bits: a merit of 0x80000000 reads as a negative LONG in get_Merit and
  // becomes the same merit again here.
  return SetMerit(displayName, ULONG(merit), FALSE);
}

STDMETHODIMP CzrmmFilterEnum::get_Enable(BSTR Name, VARIANT_BOOL* pFlag) {
  LONG merit = 0;
  HRESULT hr = get_Merit(Name, &merit);
  if (FAILED(hr)) return hr;
  // The comparison below is unsigned and strict: 0x200000 itself is off, 0x200001 is on, and a
  // merit that reads as a negative LONG is on.
  if (!pFlag) return E_POINTER;
  *pFlag = ULONG(merit) > kMeritDoNotUse ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

STDMETHODIMP CzrmmFilterEnum::put_Enable(BSTR Name, VARIANT_BOOL flag) {
  // Every non-zero flag means on: a caller's 1 must not count as "not on yet" and restore a
  // saved registration that is the switched-off one.
  const bool on = flag != VARIANT_FALSE;
  CComBSTR displayName;
  HRESULT hr = ResolveFilterDisplayName(Name, displayName);
  if (FAILED(hr)) return hr;
  ULONG current = 0;
  hr = ReadRegistration(displayName, &current, FALSE);
  if (FAILED(hr)) return hr;
  // Already in the wanted state: a merit of 0x600000 with any non-zero flag changes nothing, and
  // the saved registration is left alone.
  if ((current > kMeritDoNotUse) == on) return S_FALSE;
  ULONG merit = kMeritDoNotUse;
  ULONG saved = kMeritDoNotUse;
  // Switching off uses the do-not-use merit whether or not a saved registration exists. Switching
  // on needs the saved merit and answers S_FALSE without one.
  if (SUCCEEDED(ReadRegistration(displayName, &saved, TRUE))) {
    if (on) merit = saved;
  } else if (on) {
    return S_FALSE;
  }
  // Keeps the registration being replaced. Switching off a filter of merit 0x600000 saves that
  // value and sets 0x200000; switching it on reads 0x600000 back and saves the 0x200000 one.
  return SetMerit(displayName, merit, TRUE);
}

// ---- type information and class entry ----

HRESULT CzrmmFilterEnum::CreateObject(REFIID riid, void** ppv) {
  return _CreatorClass::CreateInstance(nullptr, riid, ppv);
}


namespace {

namespace ti = zr::typeinfo;

ZRMM_TYPE(kIzrmmFilterEnum) {
  // VARIANT_BOOL is a typedef of short, so its C++ type cannot be told from a 16-bit integer; that
  // is why Enable names VT_BOOL explicitly. The get and put of a property share one dispatch
  // identifier.
  return ti::Dual<IzrmmFilterEnum>(u"IzrmmFilterEnum")
      .PropGet<&IzrmmFilterEnum::get_Merit>(1, u"Merit", {u"Name"})
      .PropPut<&IzrmmFilterEnum::put_Merit>(1, u"Merit", {u"Name", u"pVal"})
      .PropGet<&IzrmmFilterEnum::get_Enable>(2, u"Enable", {u"Name", ti::Ret(VT_BOOL)})
      .PropPut<&IzrmmFilterEnum::put_Enable>(2, u"Enable", {u"Name", ti::Arg(u"pVal", VT_BOOL)});
}

ZRMM_TYPE(kzrmmFilterEnum) {
  return ti::CoClass(u"zrmmFilterEnum", CLSID_zrmmFilterEnum).Implements(IID_IzrmmFilterEnum, IMPLTYPEFLAG_FDEFAULT);
}

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_zrmmFilterEnum, CzrmmFilterEnum);
