// The parts of the moniker collections that do not depend on the kind: property-bag reads, the
// media test over a filter's registration, the category list, the processor registration and
// the compressors' own operations.
#include "collections/moniker_classes.h"

#include <string>

#include "win32/text.h"

namespace zrmm::monikers {

namespace {

// {00000084-524F-11CE-9F53-0020AF0BA770}: the second major type of two-pin stream filters.
constexpr GUID kMajorType84 = zr::detail::ParseGuid("00000084-524F-11CE-9F53-0020AF0BA770");

// A GUID in braces has 38 characters and the terminator makes 39, so the buffer of 40 suffices.
std::u16string GuidText(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return std::u16string(text);
}

// Registry functions return plain Win32 codes, which FAILED would not recognise:
// ERROR_FILE_NOT_FOUND, 2, becomes 0x80070002.
HRESULT RegResult(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(err)); }

// Only the first media type is looked at; a pin without types, or whose first type has no major
// type, does not match.
bool MajorIs(const REGPINTYPES* types, UINT n, const GUID& major) {
  return n > 0 && types && types[0].clsMajorType && IsEqualGUID(*types[0].clsMajorType, major);
}

// The counted output media types of a parsed registration.
struct OutputCounts {
  int video = 0, audio = 0, stream = 0;
  // Counts media types, not pins: a pin with two video types and one audio type adds 2 and 1.
  // Interleaved types carry video and count as such. A null list adds nothing.
  void Add(const REGPINTYPES* types, UINT n) {
    for (UINT i = 0; types && i < n; ++i) {
      const CLSID* major = types[i].clsMajorType;
      if (!major) continue;
      if (IsEqualGUID(*major, MEDIATYPE_Video) || IsEqualGUID(*major, MEDIATYPE_Interleaved)) ++video;
      else if (IsEqualGUID(*major, MEDIATYPE_Audio)) ++audio;
      else if (IsEqualGUID(*major, MEDIATYPE_Stream)) ++stream;
    }
  }
};

HRESULT ReadFilterData(IMoniker* moniker, VARIANT* data) {
  CComPtr<IPropertyBag> bag;
  HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
  if (FAILED(hr)) return hr;
  if (!bag) return E_NOINTERFACE;
  // The type set before the call tells the property bag which type is wanted.
  data->vt = VT_ARRAY | VT_UI1;
  hr = bag->Read(u"FilterData", data, nullptr);
  // On success the caller can rely on a byte array that is not null. The variant is the caller's
  // to clear, after a failure too.
  if (SUCCEEDED(hr) && (data->vt != (VT_ARRAY | VT_UI1) || !data->parray)) hr = E_FAIL;
  return hr;
}

}  // namespace

HRESULT ReadFriendlyName(IMoniker* moniker, BSTR* name) {
  *name = nullptr;
  if (!moniker) return E_POINTER;
  CComPtr<IPropertyBag> bag;
  HRESULT hr = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
  if (FAILED(hr)) return hr;
  if (!bag) return E_NOINTERFACE;
  VARIANT v;
  VariantInit(&v);
  // Asks the bag for a string; the type is still checked afterwards.
  v.vt = VT_BSTR;
  hr = bag->Read(u"FriendlyName", &v, nullptr);
  if (FAILED(hr)) return hr;
  if (v.vt != VT_BSTR) {
    VariantClear(&v);
    return DISP_E_TYPEMISMATCH;
  }
  *name = v.bstrVal;
  // The string now belongs to the caller, who frees it with SysFreeString, so the variant is not
  // cleared here.
  return S_OK;
}

HRESULT GetDisplayName(IMoniker* moniker, BSTR* name) {
  *name = nullptr;
  LPOLESTR text = nullptr;
  HRESULT hr = moniker->GetDisplayName(nullptr, nullptr, &text);
  if (FAILED(hr)) return hr;
  *name = SysAllocString(text ? text : u"");
  CoTaskMemFree(text);
  // A moniker without a text gives an empty string, so a null result here can only mean that the
  // allocation failed.
  return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT ParseName(LPCOLESTR name, IMoniker** moniker) {
  *moniker = nullptr;
  CComPtr<IBindCtx> context;
  HRESULT hr = CreateBindCtx(0, &context);
  if (FAILED(hr)) return hr;
  ULONG eaten = 0;
  hr = MkParseDisplayName(context, name, &eaten, moniker);
  // A name that cannot be parsed is answered with S_FALSE and a null moniker, for instance when
  // the device is not installed. Callers must therefore compare with S_OK, because SUCCEEDED would
  // let the null pointer through.
  if (FAILED(hr) || !*moniker) {
    if (*moniker) (*moniker)->Release();
    *moniker = nullptr;
    return S_FALSE;
  }
  return S_OK;
}

bool PassesMediaTest(IMoniker* moniker, DWORD mediaFilter) {
  VARIANT data;
  VariantInit(&data);
  bool passes = false;
  BYTE* bytes = nullptr;
  if (SUCCEEDED(ReadFilterData(moniker, &data)) &&
      SUCCEEDED(SafeArrayAccessData(data.parray, reinterpret_cast<void**>(&bytes)))) {
    // These start values describe an empty array, so the size comes out as 0 if the bounds cannot
    // be read. Bounds of 0 and 151 give 152 bytes.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(data.parray, 1, &lower);
    SafeArrayGetUBound(data.parray, 1, &upper);
    passes = FilterDataPassesMediaTest(bytes, upper >= lower ? ULONG(upper - lower + 1) : 0, mediaFilter);
    // Must come before VariantClear, which cannot destroy an array that is still locked.
    SafeArrayUnaccessData(data.parray);
  }
  VariantClear(&data);
  return passes;
}

// Has the filter mapper parse the raw registration, counts the media types of the output pins and
// judges the counts by the media filter. A registration that cannot be parsed does not pass.
bool FilterDataPassesMediaTest(const BYTE* data, ULONG size, DWORD mediaFilter) {
  CComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                              reinterpret_cast<void**>(&mapper))) ||
      !mapper)
    return false;
  CComQIPtr<IAMFilterData> parser(mapper);
  BYTE* block = nullptr;
  if (!parser || FAILED(parser->ParseFilterData(const_cast<BYTE*>(data), size, &block)) || !block) return false;

  const REGFILTER2* record = reinterpret_cast<const REGFILTER2*>(block);
  OutputCounts counts;
  bool twoPinStream = false;
  // The version decides which pin list the record holds: from version 2 on, pins with flags;
  // before that, the older form with a bOutput member. Reading the other list would misread the
  // memory.
  if (record->dwVersion >= 2) {
    for (ULONG i = 0; record->rgPins2 && i < record->cPins2; ++i)
      if (record->rgPins2[i].dwFlags & REG_PINFLAG_B_OUTPUT)
        counts.Add(record->rgPins2[i].lpMediaType, record->rgPins2[i].nMediaTypes);
    // A special case for a plain stream request, tried only when no output stream type was
    // counted. It accepts a filter of exactly two pins, neither with any flag set, whose first
    // major types are both stream or both kMajorType84. Without an output flag the loop above
    // skips such pins.
    if ((mediaFilter & (MONIKER_MEDIA_VIDEO | MONIKER_MEDIA_AUDIO_ONLY | MONIKER_MEDIA_STREAM)) ==
            MONIKER_MEDIA_STREAM &&
        counts.stream == 0 && record->cPins2 == 2 && record->rgPins2) {
      const REGFILTERPINS2& a = record->rgPins2[0];
      const REGFILTERPINS2& b = record->rgPins2[1];
      twoPinStream = a.dwFlags == 0 && b.dwFlags == 0 &&
                     ((MajorIs(a.lpMediaType, a.nMediaTypes, MEDIATYPE_Stream) &&
                       MajorIs(b.lpMediaType, b.nMediaTypes, MEDIATYPE_Stream)) ||
                      (MajorIs(a.lpMediaType, a.nMediaTypes, kMajorType84) &&
                       MajorIs(b.lpMediaType, b.nMediaTypes, kMajorType84)));
    }
  } else {
    for (ULONG i = 0; record->rgPins && i < record->cPins; ++i)
      if (record->rgPins[i].bOutput) counts.Add(record->rgPins[i].lpMediaType, record->rgPins[i].nMediaTypes);
  }
  // The record and its pin lists all go with this block, so everything needed from them has been
  // reduced to counts and twoPinStream before.
  CoTaskMemFree(block);

  // The first bit that is set decides, in the order video, audio only, stream. A filter with two
  // video types and one audio type passes the video test and fails the audio-only one, which wants
  // no video output at all.
  if (mediaFilter & MONIKER_MEDIA_VIDEO) return counts.video > 0;
  if (mediaFilter & MONIKER_MEDIA_AUDIO_ONLY) return counts.video == 0 && counts.audio > 0;
  if (mediaFilter & MONIKER_MEDIA_STREAM) return counts.stream > 0 || twoPinStream;
  // No known bit was asked for, so nothing passes.
  return false;
}

HRESULT CreateDeviceEnumerator(ICreateDevEnum** devenum) {
  *devenum = nullptr;
  return CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                          reinterpret_cast<void**>(devenum));
}

void CopyCategories(MonikerCategoryEntry* to, const MonikerCategoryEntry* from) {
  int n = 0;
  // Stops at the GUID_NULL terminator or after 15 entries; a null source copies nothing.
  while (from && n < 15 && !IsEqualGUID(from[n].category, GUID_NULL)) {
    to[n] = from[n];
    ++n;
  }
  // Clears the rest of the 16 entries. The last is thus always GUID_NULL and ends the list: with
  // three categories copied, entries 3 to 15 are cleared.
  for (; n < 16; ++n) to[n] = MonikerCategoryEntry{GUID_NULL, 0, 0};
}

// The registry form of a class identifier in braces (38 characters); false for anything else,
// so that a name never adds key levels or reaches outside the category's instances.
static bool CanonicalClassId(BSTR name, std::u16string* text) {
  // 36 characters of identifier and two braces. The braces also rule out program names, which
  // CLSIDFromString would accept as well.
  if (!name || SysStringLen(name) != 38 || name[0] != u'{' || name[37] != u'}') return false;
  CLSID clsid;
  if (FAILED(CLSIDFromString(name, &clsid))) return false;
  *text = GuidText(clsid);
  // The text is written anew from the parsed identifier, so different letter cases of one
  // identifier give the same key name.
  return text->size() == 38;
}

HRESULT RegisterExternalProcessor(const MonikerCategoryEntry* categories, BSTR name, VARIANT_BOOL fRegister) {
  const MonikerCategoryEntry* entry = nullptr;
  // The first video or audio processor category of the list is used; later ones are not
  // considered.
  for (int i = 0; i < 16 && !IsEqualGUID(categories[i].category, GUID_NULL); ++i) {
    if (IsEqualGUID(categories[i].category, CLSID_VornVideoProcessorCategory) ||
        IsEqualGUID(categories[i].category, CLSID_VornAudioProcessorCategory)) {
      entry = &categories[i];
      break;
    }
  }
  // A collection without such a category, like a chain of selected processors, cannot register
  // anything.
  if (!entry) return E_FAIL;
  std::u16string clsid;
  if (!CanonicalClassId(name, &clsid)) return E_INVALIDARG;
  // Gives "CLSID\{category}\Instance\{filter}", the place where the device enumerator looks for
  // the filters of a category.
  const std::u16string instance = u"CLSID\\" + GuidText(entry->category) + u"\\Instance\\" + clsid;
  const std::u16string wow = u"Wow6432Node\\";

  if (fRegister != VARIANT_TRUE) {
    // From the branch the registration wrote: the filter's own, else the 32-bit view's.
    LONG err = RegDeleteKeyW(HKEY_CLASSES_ROOT, instance.c_str());
    if (err == ERROR_FILE_NOT_FOUND) {
      LONG wowErr = RegDeleteKeyW(HKEY_CLASSES_ROOT, (wow + instance).c_str());
      // If neither branch has the key, the first error stays and the caller gets "file not found";
      // any other outcome of the second attempt, success included, replaces it.
      if (wowErr != ERROR_FILE_NOT_FOUND) err = wowErr;
    }
    return RegResult(err);
  }

  HKEY filterKey = nullptr;
  std::u16string prefix;
  // The filter's own class key must exist, since its name is read from there below. Where it is
  // found also decides where the instance is written.
  LONG err = RegOpenKeyExW(HKEY_CLASSES_ROOT, (u"CLSID\\" + clsid).c_str(), 0, KEY_ALL_ACCESS, &filterKey);
  if (err == ERROR_FILE_NOT_FOUND) {
    // The instance goes into the same registry view as the filter itself, so that 32-bit filters
    // are listed for 32-bit programs.
    prefix = wow;
    err = RegOpenKeyExW(HKEY_CLASSES_ROOT, (wow + u"CLSID\\" + clsid).c_str(), 0, KEY_ALL_ACCESS, &filterKey);
  }
  if (err != ERROR_SUCCESS) return RegResult(err);
  HKEY instanceKey = nullptr;
  // Opens the key if it exists already, so registering a filter twice just writes its values
  // again.
  err = RegCreateKeyExW(HKEY_CLASSES_ROOT, (prefix + instance).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &instanceKey, nullptr);
  HRESULT hr = RegResult(err);
  // The size is in bytes and includes the terminator: 39 characters of two bytes make 78.
  if (SUCCEEDED(hr))
    hr = RegResult(RegSetValueExW(instanceKey, u"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                                  DWORD((clsid.size() + 1) * sizeof(char16_t))));
  if (SUCCEEDED(hr)) {
    DWORD type = 0, size = 0;
    // The unnamed value of a class key holds the filter's name. This first query returns only its
    // size, the second one fetches the bytes.
    hr = RegResult(RegQueryValueExW(filterKey, nullptr, nullptr, &type, nullptr, &size));
    if (SUCCEEDED(hr)) {
      std::basic_string<BYTE> value;
      value.resize(size);
      hr = RegResult(RegQueryValueExW(filterKey, nullptr, nullptr, &type, value.data(), &size));
      // The bytes are copied with the type and size the second query reported, without being
      // interpreted.
      if (SUCCEEDED(hr))
        hr = RegResult(RegSetValueExW(instanceKey, u"FriendlyName", 0, type, value.data(), size));
    }
  }
  // Null when creating the key failed. The filter's key is certain to be open at this point.
  if (instanceKey) RegCloseKey(instanceKey);
  RegCloseKey(filterKey);
  return hr;
}

}  // namespace zrmm::monikers

// ---- creation ----

namespace {

template <class T>
HRESULT CreateObject(T** pp) {
  if (!pp) return E_POINTER;
  // An ATL object of this kind locks its module only from the second reference on, so the single
  // reference held by an owner does not keep the library loaded.
  CComObjectCached<T>* object = nullptr;
  HRESULT hr = zrmm::monikers::CreateCachedObject(&object);
  *pp = object;
  return hr;
}

}  // namespace

// These overloads let CreateMonikerCollection in the header choose the class by the pointer's
// type, while the object creation itself is compiled here.
HRESULT CreateMonikerObject(CzrmmDevices** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmRenderers** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmTargetDevices** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmProcessors** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmCompressors** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmDevice** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmRenderer** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmTargetDevice** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmProcessor** pp) { return CreateObject(pp); }
HRESULT CreateMonikerObject(CzrmmCompressor** pp) { return CreateObject(pp); }

// ---- processors ----

STDMETHODIMP CzrmmProcessors::RegisterExternalProcessor(BSTR name, VARIANT_BOOL fRegister) {
  HRESULT hr = zrmm::monikers::RegisterExternalProcessor(m_categories, name, fRegister);
  if (FAILED(hr)) return hr;
  // The list is rebuilt only after the registry was changed. The change already stands, so the
  // outcome of the refresh does not affect the result.
  RefreshList();
  return S_OK;
}

// ---- compressors ----

namespace {

// The makers' uncompressed full-frame filter and their MPEG Layer-3 encoder in the DirectShow
// filters category.
const OLECHAR kFullFramesDevice[] =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{E2B7DB22-38C5-11D5-91F6-00104BDB8FF9}";
const OLECHAR kLayer3Device[] =
    u"@device:sw:{083863F1-70DE-11D0-BD40-00A0C911CE86}\\{B8D27088-FF5F-4B7C-98DC-0E91A1696286}";

// Compressors known to misbehave in conversions.
const char16_t* const kUnstableCompressors[] = {
    u"IAC2",
    u"Lernout & Hauspie SBC 8kbit/s",
    u"Lernout & Hauspie SBC 12kbit/s",
    u"Lernout & Hauspie SBC 16kbit/s",
    u"Windows Media Audio V1",
    u"WMAudio Encoder DMO",
    u"ACELP.net",
    u"Microsoft H.263 Video Codec",
    u"Microsoft H.261 Video Codec",
    u"WMVideo Advanced Encoder DMO",
    u"WMVideo Encoder DMO",
    u"WMVideo8 Encoder DMO",
    u"WMVideo9 Encoder DMO",
    u"MSScreen encoder DMO",
    u"MSScreen 9 encoder DMO",
    u"VDOnet VDOWave",
    u"Intel 4:2:0 Video V2.5",
};

// The makers' media-object wrappers of their own encoders.
bool IsVornMediaObject(BSTR name) {
  // A null name becomes an empty text, for which SysStringLen also gives 0.
  std::u16string_view text(name ? name : u"", SysStringLen(name));
  // Both ends must match, in exact case; a name that ends in "DMO" without the parentheses is not
  // left out.
  return text.starts_with(u"Vorn") && text.ends_with(u"(DMO)");
}

}  // namespace

HRESULT CzrmmCompressors::AddBuiltInEntries() {
  const OLECHAR* device = nullptr;
  const OLECHAR* name = nullptr;
  // Only the first category decides, so a list that starts with any other category gets no
  // built-in entry.
  if (IsEqualGUID(m_categories[0].category, CLSID_VideoCompressorCategory)) {
    device = kFullFramesDevice;
    name = u"Full Frames (Uncompressed)";
  } else if (IsEqualGUID(m_categories[0].category, CLSID_AudioCompressorCategory)) {
    // No name is set here, so AddCompressor falls back on the friendly name the encoder is
    // registered with.
    device = kLayer3Device;
  } else {
    return S_OK;
  }
  IMoniker* moniker = nullptr;
  HRESULT hr = zrmm::monikers::ParseName(device, &moniker);
  // S_FALSE means that the filter's name could not be parsed; the list then simply goes without
  // the built-in entry.
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  hr = AddCompressor(moniker, -1, name, m_categories[0].type);
  moniker->Release();
  // An entry that was left out comes back as S_FALSE, which is no error for the caller building
  // the list.
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CzrmmCompressors::AddCompressor(IMoniker* moniker, LONG position, LPCOLESTR name, LONG type) {
  BSTR friendly = nullptr;
  if (FAILED(zrmm::monikers::ReadFriendlyName(moniker, &friendly))) return S_FALSE;
  HRESULT hr = S_FALSE;
  if (!IsVornMediaObject(friendly)) {
    // Keeps one entry for each moniker. A built-in entry added earlier, with its own display text,
    // is therefore not repeated when the category's enumeration meets the same filter.
    CzrmmCompressor* listed = FindByMoniker(moniker);
    // The search returns a counted item, and only its presence matters here, so the reference is
    // given back at once.
    if (listed) listed->Release();
    else hr = AddItem(moniker, position, name ? name : friendly, type, GUID_NULL);
  }
  // Freed only now, because AddItem may have been given this very string as the name.
  SysFreeString(friendly);
  return hr;
}

CzrmmCompressor* CzrmmCompressors::FindByMoniker(IMoniker* moniker) {
  if (!moniker) return nullptr;
  for (CzrmmCompressor* item = m_pFirst; item; item = item->m_pNext) {
    // IsEqual answers S_FALSE for different monikers, which is a success code, so only the
    // comparison with S_OK tells them apart. Items without a moniker are passed over.
    if (item->m_pMoniker && item->m_pMoniker->IsEqual(moniker) == S_OK) {
      // The reference is for the caller, who must release it.
      item->AddRef();
      return item;
    }
  }
  return nullptr;
}

STDMETHODIMP CzrmmCompressor::get_Reliability(zrmmCompressor_Reliability* pValue) {
  if (!pValue) return Error(E_POINTER);
  CComBSTR name;
  HRESULT hr = get_FriendlyName(&name);
  if (FAILED(hr)) return hr;
  *pValue = zrmmCompressor_Reliability_Stable;
  for (const char16_t* unstable : kUnstableCompressors) {
    // The whole name is compared, without regard to case: "iac2" is unstable, while a longer name
    // that merely contains it stays stable. A missing name is compared as an empty text and
    // matches no entry.
    if (win32::CompareNoCase(std::u16string_view(name ? static_cast<LPCOLESTR>(name) : u"", name.Length()),
                             std::u16string_view(unstable)) == 0) {
      *pValue = zrmmCompressor_Reliability_Unstable;
      break;
    }
  }
  return S_OK;
}
