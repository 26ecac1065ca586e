// CZDAVCmnImp: the settings members of IZMMCommon, and the module helpers of the common layer.
#include "zr_cmnimp.h"

#include <uuids.h>

#include <cstring>
#include <string>

namespace {

// Moves a filter's settings between the object and a file, the registry or a memory block, and
// finds the bitmap header inside a media type. Export and import first ask the object for its
// filter name, which becomes the XML title or INI section; load and commit take their path under
// HKEY_CURRENT_USER from GetRegistryKeyName. Both pairs convert their strings to the ANSI code
// page and pass the object itself to persistence_, which does the reading and writing.
std::string AnsiOfBstr(const OLECHAR* w) {
  if (!w) return {};
  int len = int(SysStringLen(const_cast<BSTR>(w)));
  int n = WideCharToMultiByte(CP_ACP, 0, w, len, nullptr, 0, nullptr, nullptr);
  std::string r(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, w, len, r.data(), n, nullptr, nullptr);
  return r;
}

// The filter's own name, in the ANSI code page.
HRESULT NameOf(IZMMCommon* self, std::string* name) {
  BSTR b = nullptr;
  HRESULT hr = self->get_FilterName(&b);
  if (FAILED(hr)) return hr;
  *name = AnsiOfBstr(b);
  SysFreeString(b);
  return S_OK;
}

}  // namespace

CZDAVCmnImp::CZDAVCmnImp(LPCSTR registryKey) {
  if (!registryKey) return;
  // With length -1 the count includes the terminating zero, so the second call leaves a complete
  // string for SysAllocString.
  int n = MultiByteToWideChar(CP_ACP, 0, registryKey, -1, nullptr, 0);
  if (n <= 0) return;
  std::u16string w(size_t(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, registryKey, -1, w.data(), n);
  registryKey_ = SysAllocString(w.c_str());
}

CZDAVCmnImp::~CZDAVCmnImp() { SysFreeString(registryKey_); }

// The caller gets a copy of its own and frees it with SysFreeString. An object made without a key
// answers E_NOTIMPL, which LoadSettings and CommitSettings pass on.
HRESULT CZDAVCmnImp::GetRegistryKeyName(BSTR* name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (!registryKey_) return E_NOTIMPL;
  *name = SysAllocString(registryKey_);
  return *name ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CZDAVCmnImp::ExportSettings(BSTR FileName) {
  std::string title;
  HRESULT hr = NameOf(this, &title);
  if (FAILED(hr)) return hr;
  std::string file = AnsiOfBstr(FileName);
  return persistence_.SaveToXMLFile(file.c_str(), title.c_str(), this);
}

STDMETHODIMP CZDAVCmnImp::ImportSettings(BSTR FileName) {
  std::string file = AnsiOfBstr(FileName);
  // The content, not the extension, picks the format: whatever does not parse as XML is read as
  // INI.
  bool xml = ZRIsXMLFile(file.c_str());
  std::string name;
  HRESULT hr = NameOf(this, &name);
  if (FAILED(hr)) return hr;
  return xml ? persistence_.LoadFromXMLFile(file.c_str(), name.c_str(), this)
             : persistence_.LoadFromIniFile(file.c_str(), name.c_str(), this);
}

STDMETHODIMP CZDAVCmnImp::LoadSettings() {
  BSTR key = nullptr;
  HRESULT hr = GetRegistryKeyName(&key);
  if (FAILED(hr)) return hr;
  std::string path = AnsiOfBstr(key);
  SysFreeString(key);
  return persistence_.LoadFromRegistry(HKEY_CURRENT_USER, path.c_str(), this);
}

STDMETHODIMP CZDAVCmnImp::CommitSettings() {
  BSTR key = nullptr;
  HRESULT hr = GetRegistryKeyName(&key);
  if (FAILED(hr)) return hr;
  std::string path = AnsiOfBstr(key);
  SysFreeString(key);
  return persistence_.SaveToRegistry(HKEY_CURRENT_USER, path.c_str(), this);
}

STDMETHODIMP CZDAVCmnImp::LoadFromMemory(signed char* pMem) { return persistence_.LoadFromMemory(pMem, this); }

// With both arguments the size on entry is the buffer's: an image that does not fit is refused
// (its size returned), never written past the buffer.
STDMETHODIMP CZDAVCmnImp::WriteToMemory(signed char* pMem, LONG* lSize) {
  if (pMem && lSize) {
    uint64_t written = 0;
    // A negative size counts as no room. If the serialisation itself fails, written stays 0 and so
    // does the size handed back.
    HRESULT hr = persistence_.SaveToBuffer(pMem, *lSize < 0 ? 0 : uint64_t(*lSize), &written, this);
    *lSize = LONG(uint32_t(written));
    return hr;
  }
  if (lSize) *lSize = LONG(uint32_t(persistence_.GetImageSize(this)));
  if (pMem) return persistence_.SaveToMemory(pMem, this);
  return lSize ? S_OK : E_INVALIDARG;
}

int IsEqualMediaGuid(const GUID& a, const GUID& b) {
  uint32_t x[4], y[4];
  std::memcpy(x, &a, 16);
  std::memcpy(y, &b, 16);
  return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && x[3] == y[3] ? 1 : 0;
}

// The result points into mt->pbFormat and is valid only as long as that block is.
BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* mt) {
  struct Place {
    const GUID* format;
    // The least cbFormat accepted. A BITMAPINFOHEADER has 40 bytes, so FORMAT_VideoInfo needs 48 +
    // 40 = 88; the two MPEG entries ask for more than offset + 40.
    ULONG minSize;
    ULONG offset;
  };
  static const Place kPlaces[] = {
      {&FORMAT_VideoInfo, 88, 48},
      {&FORMAT_VideoInfo2, 112, 72},
      {&FORMAT_MPEG2Video, 132, 72},
      {&FORMAT_MPEGVideo, 96, 48},
  };
  if (!mt || !mt->pbFormat) return nullptr;
  for (const Place& p : kPlaces)
    if (IsEqualMediaGuid(mt->formattype, *p.format))
      return mt->cbFormat < p.minSize ? nullptr : reinterpret_cast<BITMAPINFOHEADER*>(mt->pbFormat + p.offset);
  return nullptr;
}
