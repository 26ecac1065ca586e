// The graph log's records of registered filters (monikers, categories, filter data) and of
// module versions.
#include <string>

#include "server/log_file.h"
#include "server/log_record.h"

using namespace zrmmlog;

namespace {

// A string property of a bag; false when missing or not a string.
bool ReadString(IPropertyBag* bag, LPCOLESTR name, std::u16string& out) {
  VARIANT v;
  VariantInit(&v);
  // Setting the type before Read asks the bag to convert the value to a string. The type is tested
  // again afterwards, because a bag may still hand back something else.
  v.vt = VT_BSTR;
  bool ok = SUCCEEDED(bag->Read(name, &v, nullptr)) && v.vt == VT_BSTR;
  // A null BSTR is a valid empty string, so it yields an empty result and still counts as found.
  if (ok) out = v.bstrVal ? v.bstrVal : u"";
  VariantClear(&v);
  return ok;
}

// Opens the property bag stored behind a moniker. The result is null for a null moniker or a
// failed bind; otherwise the caller owns one reference and must release it.
IPropertyBag* BagOf(IMoniker* moniker) {
  IPropertyBag* bag = nullptr;
  if (!moniker) return nullptr;
  if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)))) return nullptr;
  return bag;
}

}  // namespace

// Writes one nested record per moniker, labelled "moniker 0", "moniker 1" and so on, from the
// enumerator's current position. A null enumerator gives a record with an empty body. The
// enumerator stays the caller's to release.
STDMETHODIMP CLogFile::WriteMonikers(LPCWSTR pszLabel, IEnumMoniker* pEnum) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  if (pEnum) {
    IMoniker* moniker = nullptr;
    HRESULT hr = S_OK;
    for (int i = 0; SUCCEEDED(hr) && pEnum->Next(1, &moniker, nullptr) == S_OK; ++i) {
      // The result is kept in hr instead of being returned at once, so the moniker is released
      // before a failed write ends the loop.
      hr = WriteMoniker(win32::Format(u"moniker %d", i).c_str(), moniker);
      moniker->Release();
    }
    LOG_CHECK(hr);
  }
  return record.End();
}

// Writes the display name, then whatever the moniker's property bag offers: friendly name, class
// id, server file and filter data. Missing information becomes an "unavailable" line or is left
// out; only a failed log write makes the method fail.
STDMETHODIMP CLogFile::WriteMoniker(LPCWSTR pszLabel, IMoniker* pMoniker) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  if (pMoniker) {
    LPOLESTR display = nullptr;
    IBindCtx* ctx = nullptr;
    // The result is not tested here: a context that could not be created stays null and leads to
    // the "unavailable" line below.
    CreateBindCtx(0, &ctx);
    if (ctx && SUCCEEDED(pMoniker->GetDisplayName(ctx, nullptr, &display)) && display) {
      HRESULT hr = Printf(u"display name = %s\n", display);
      // The display name was allocated for the caller, so it is freed before the write result is
      // looked at.
      CoTaskMemFree(display);
      if (FAILED(hr)) {
        ctx->Release();
        return hr;
      }
    } else {
      HRESULT hr = WriteText(u"display name = unavailable\n");
      if (FAILED(hr)) {
        if (ctx) ctx->Release();
        return hr;
      }
    }
    if (ctx) ctx->Release();
    if (IPropertyBag* bag = BagOf(pMoniker)) {
      std::u16string name, clsidText;
      HRESULT hr = ReadString(bag, u"FriendlyName", name) ? Printf(u"friendly name = %s\n", name.c_str())
                                                        : WriteText(u"friendly name = unavailable\n");
      // The class id is read only while the log is still writable. The later steps test hr the
      // same way, so the first write error survives until the bag is released.
      bool haveClass = SUCCEEDED(hr) && ReadString(bag, u"CLSID", clsidText);
      if (SUCCEEDED(hr))
        hr = haveClass ? Printf(u"clsid = %s\n", clsidText.c_str()) : WriteText(u"clsid = unavailable\n");
      CLSID clsid;
      if (SUCCEEDED(hr) && haveClass && SUCCEEDED(CLSIDFromString(clsidText.c_str(), &clsid))) {
        // The key is built from the parsed class id, not from the bag's text, so its braces and
        // digits have the standard form: CLSID\{...}\InprocServer32.
        std::u16string key = u"CLSID\\" + GuidText(clsid) + u"\\InprocServer32";
        WCHAR server[260] = {};
        // The size is in bytes, not characters: 260 characters of two bytes make 520.
        LONG cb = sizeof(server);
        if (RegQueryValueW(HKEY_CLASSES_ROOT, key.c_str(), server, &cb) == ERROR_SUCCESS) {
          // Index 259 is the last of the 260 characters; setting it to zero keeps the path
          // terminated even when the value fills the buffer.
          server[259] = 0;
          hr = Printf(u"server path = %s\n", server);
          if (SUCCEEDED(hr))
            hr = Printf(u"server exists = %s\n", GetFileAttributesW(server) != INVALID_FILE_ATTRIBUTES ? u"yes" : u"no");
          if (SUCCEEDED(hr)) hr = WriteFileVersionStrings(u"server version info", server);
        }
      }
      // Filter data does not depend on the class id or the registry lookup, so it is tried even
      // when those gave nothing.
      if (SUCCEEDED(hr)) hr = WriteFilterData(bag);
      bag->Release();
      LOG_CHECK(hr);
    }
  }
  return record.End();
}

// Turns the packed "FilterData" bytes into a REGFILTER2 through the filter mapper's parser and
// writes version, merit and one record per pin. Missing, differently typed or unparsable data
// writes nothing and returns S_OK, since not every moniker has it.
HRESULT CLogFile::WriteFilterData(IPropertyBag* pBag) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(pBag->Read(u"FilterData", &v, nullptr)) || v.vt != (VT_ARRAY | VT_UI1) || !v.parray) {
    VariantClear(&v);
    return S_OK;
  }
  BYTE* data = nullptr;
  // The elements are single bytes, so the element count is also the length in bytes.
  ULONG cb = v.parray->rgsabound[0].cElements;
  IAMFilterData* parser = nullptr;
  BYTE* parsed = nullptr;
  if (SUCCEEDED(SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&data)))) {
    if (SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IAMFilterData,
                                   reinterpret_cast<void**>(&parser)))) {
      if (FAILED(parser->ParseFilterData(data, cb, &parsed))) parsed = nullptr;
      parser->Release();
    }
    SafeArrayUnaccessData(v.parray);
  }
  // The packed bytes are needed only while parsing. From here on the code works on the separate
  // parsed block, which is freed once at the end.
  VariantClear(&v);
  if (!parsed) return S_OK;

  const REGFILTER2* rf = reinterpret_cast<const REGFILTER2*>(parsed);
  HRESULT hr = Printf(u"version = %u\n", unsigned(rf->dwVersion));
  if (SUCCEEDED(hr)) hr = Printf(u"merit = 0x%.8X\n", unsigned(rf->dwMerit));
  for (ULONG p = 0; SUCCEEDED(hr) && p < rf->cPins; ++p) {
    // The record lives for one pass of the loop, so leaving early through break still restores the
    // indent before the next use of the log.
    Record pin(*this, win32::Format(u"pin %.2u", unsigned(p)).c_str());
    hr = pin.Begun();
    if (FAILED(hr)) break;
    UINT nTypes = 0;
    const REGPINTYPES* types = nullptr;
    // The version selects which member of the union is valid: 1 means rgPins with separate BOOL
    // fields, anything else is read as rgPins2 with flag bits. Both branches write the same four
    // lines and set nTypes and types for the shared loop below.
    if (rf->dwVersion == 1) {
      const REGFILTERPINS& rp = rf->rgPins[p];
      hr = Printf(u"many = %d\noutput = %d\nrendered = %d\nzero = %d\n", rp.bMany ? 1 : 0, rp.bOutput ? 1 : 0,
                  rp.bRendered ? 1 : 0, rp.bZero ? 1 : 0);
      nTypes = rp.nMediaTypes;
      types = rp.lpMediaType;
    } else {
      const REGFILTERPINS2& rp = rf->rgPins2[p];
      DWORD f = rp.dwFlags;
      hr = Printf(u"many = %d\noutput = %d\nrendered = %d\nzero = %d\n", (f & REG_PINFLAG_B_MANY) ? 1 : 0,
                  (f & REG_PINFLAG_B_OUTPUT) ? 1 : 0, (f & REG_PINFLAG_B_RENDERER) ? 1 : 0,
                  (f & REG_PINFLAG_B_ZERO) ? 1 : 0);
      if (SUCCEEDED(hr) && rp.clsPinCategory) hr = WriteValue(u"pin category", *rp.clsPinCategory);
      for (UINT m = 0; SUCCEEDED(hr) && m < rp.nMediums; ++m) {
        Record medium(*this, win32::Format(u"medium %.2u", unsigned(m)).c_str());
        hr = medium.Begun();
        if (SUCCEEDED(hr)) hr = Printf(u"data1 = 0x%.8X\ndata2 = 0x%.8X\n", unsigned(rp.lpMedium[m].dw1),
                                       unsigned(rp.lpMedium[m].dw2));
        if (SUCCEEDED(hr)) hr = WriteValue(u"medium clsid", rp.lpMedium[m].clsMedium);
        if (SUCCEEDED(hr)) hr = medium.End();
      }
      nTypes = rp.nMediaTypes;
      types = rp.lpMediaType;
    }
    for (UINT t = 0; SUCCEEDED(hr) && types && t < nTypes; ++t) {
      Record type(*this, win32::Format(u"type %.2u", unsigned(t)).c_str());
      hr = type.Begun();
      // A null type pointer is written as GUID_NULL, so each type record still has both lines.
      if (SUCCEEDED(hr)) hr = WriteValue2(u"major type", types[t].clsMajorType ? *types[t].clsMajorType : GUID_NULL);
      if (SUCCEEDED(hr)) hr = WriteValue2(u"subtype", types[t].clsMinorType ? *types[t].clsMinorType : GUID_NULL);
      if (SUCCEEDED(hr)) hr = type.End();
    }
    if (SUCCEEDED(hr)) hr = pin.End();
  }
  CoTaskMemFree(parsed);
  return hr;
}

// Describes one category and then lists its members. The category's own "CLSID" property is the
// class passed to the device enumerator.
STDMETHODIMP CLogFile::WriteMonikerCollection(LPCWSTR pszLabel, IMoniker* pCategory) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  if (!pCategory) return record.End();
  IPropertyBag* bag = BagOf(pCategory);
  std::u16string name, clsidText;
  HRESULT hr = bag && ReadString(bag, u"FriendlyName", name) ? Printf(u"friendly name = %s\n", name.c_str())
                                                             : WriteText(u"friendly name = unavailable\n");
  bool haveClass = SUCCEEDED(hr) && bag && ReadString(bag, u"CLSID", clsidText);
  // The bag is released before LOG_CHECK, which may return from the method.
  if (bag) bag->Release();
  LOG_CHECK(hr);
  LOG_CHECK(haveClass ? Printf(u"clsid = %s\n", clsidText.c_str()) : WriteText(u"clsid = unavailable\n"));
  CLSID category = GUID_NULL;
  if (haveClass && SUCCEEDED(CLSIDFromString(clsidText.c_str(), &category)) && category != GUID_NULL) {
    ICreateDevEnum* devenum = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                   reinterpret_cast<void**>(&devenum)))) {
      IEnumMoniker* monikers = nullptr;
      hr = devenum->CreateClassEnumerator(category, &monikers, 0);
      devenum->Release();
      // An empty category returns S_FALSE, a success code, without an enumerator. Comparing with
      // S_OK keeps that case out, and the record simply closes without a collection.
      if (hr == S_OK && monikers) {
        hr = WriteMonikers(u"moniker collection", monikers);
        monikers->Release();
        LOG_CHECK(hr);
      }
    }
  }
  return record.End();
}

// Walks the category that lists all other categories and writes each through
// WriteMonikerCollection, so the output nests category, collection and moniker. If the device
// enumerator cannot be created, the record is empty but succeeds.
STDMETHODIMP CLogFile::WriteMonikerCategory(LPCWSTR pszLabel) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  ICreateDevEnum* devenum = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                 reinterpret_cast<void**>(&devenum)))) {
    IEnumMoniker* categories = nullptr;
    HRESULT hr = devenum->CreateClassEnumerator(CLSID_ActiveMovieCategories, &categories, 0);
    devenum->Release();
    if (hr == S_OK && categories) {
      IMoniker* moniker = nullptr;
      hr = S_OK;
      for (int i = 0; SUCCEEDED(hr) && categories->Next(1, &moniker, nullptr) == S_OK; ++i) {
        hr = WriteMonikerCollection(win32::Format(u"moniker category %d", i).c_str(), moniker);
        moniker->Release();
      }
      categories->Release();
      LOG_CHECK(hr);
    }
  }
  return record.End();
}

STDMETHODIMP CLogFile::WriteVersions(LPCWSTR pszLabel) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  WCHAR path[520] = {};
  // A null module handle names the executable of the process; the second call below names the
  // module containing this library. The buffers start zeroed, so a failed call logs an empty path.
  GetModuleFileNameW(nullptr, path, 520);
  LOG_CHECK(Printf(u"application path = %s\n", path));
  LOG_CHECK(WriteFileVersionStrings(u"application version info", path));
  WCHAR library[520] = {};
  GetModuleFileNameW(win32::ThisModule(), library, 520);
  LOG_CHECK(Printf(u"library path = %s\n", library));
  LOG_CHECK(WriteFileVersionStrings(u"library version info", library));
  return record.End();
}

// Modules of this platform are ELF objects and carry no version resource, so the body stays
// empty, as it does for a Windows file without one.
STDMETHODIMP CLogFile::WriteFileVersionStrings(LPCWSTR pszLabel, LPCWSTR) {
  Record record(*this, pszLabel);
  LOG_CHECK(record.Begun());
  return record.End();
}
