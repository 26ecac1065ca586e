// CZRPersistenceImpl: each operation builds its backend and archive and runs Serialize once.
#include <cstring>
#include <vector>

#include "zr_persist.h"

namespace {

// Saves and loads a filter's settings, either as one binary image or field by field in an INI
// section, XML file or registry key. Image operations work through a memory stream: StoreImage
// serialises into one and hands it over rewound, and LoadImage serialises from one and checks that
// all of it was used. Loads from memory, a file or a registry value first call GetImageSize, which
// stores the current settings to learn how long an image must be. Check turns a failed HRESULT
// into an exception that the methods using it catch and return as a code. The two functions at the
// end convert scalars to text and back for the keyed backends.
void Check(HRESULT hr) {
  if (FAILED(hr)) throw CZRHRFailedException{hr};
}

HRESULT LastError() {
  DWORD e = GetLastError();
  // HRESULT_FROM_WIN32(0) would be S_OK, so a missing error code becomes E_FAIL to keep the
  // failure visible.
  return e ? HRESULT_FROM_WIN32(e) : E_FAIL;
}

// Holds one reference to a COM object until the scope ends.
template <class T>
struct Ref {
  T* p = nullptr;
  ~Ref() {
    if (p) p->Release();
  }
};

// Runs Serialize over a backend (which the archive owns).
HRESULT Run(IZRPersistence* backend, bool loading, IZRSerializable* s) {
  if (!s) return E_POINTER;
  if (!backend) return E_OUTOFMEMORY;
  // The result is fixed before ar ends. The XML backend saves its file only when it is destroyed,
  // so the HRESULT does not cover that save.
  CZRArchive ar(backend, loading);
  return s->Serialize(ar);
}

// TRUE ties the memory to the stream: the last Release frees it.
HRESULT NewMemoryStream(IStream** out) { return CreateStreamOnHGlobal(nullptr, TRUE, out); }

HRESULT Rewind(IStream* s) {
  LARGE_INTEGER zero{};
  return s->Seek(zero, STREAM_SEEK_SET, nullptr);
}

std::string Ansi(LPCWSTR w) {
  if (!w) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string r(size_t(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, -1, r.data(), n, nullptr, nullptr);
  // Length -1 made n count the terminating zero, which is cut off here so that size() is the
  // text's length.
  r.resize(size_t(n - 1));
  return r;
}

// Closes the handle on every way out of the scope, including a Check that throws.
class FileCloser {
 public:
  explicit FileCloser(HANDLE h) : h_(h) {}
  ~FileCloser() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }

 private:
  HANDLE h_;
};

}  // namespace

// On success the caller owns the stream in out, positioned at its start; on failure out is null
// and size is 0.
HRESULT CZRPersistenceImpl::StoreImage(IZRSerializable* s, IStream** out, uint64_t* size) {
  *out = nullptr;
  *size = 0;
  Ref<IStream> stream;
  HRESULT hr = NewMemoryStream(&stream.p);
  if (FAILED(hr)) return hr;
  // A serialisation that fails leaves no image behind it.
  hr = Run(ZRNewStreamPersistence(stream.p), false, s);
  if (FAILED(hr)) return hr;
  ULARGE_INTEGER end{};
  LARGE_INTEGER zero{};
  // The position at the end is the image's size. The last rewind is needed because callers read
  // from wherever the stream stands.
  if (FAILED(hr = Rewind(stream.p)) || FAILED(hr = stream.p->Seek(zero, STREAM_SEEK_END, &end)) ||
      FAILED(hr = Rewind(stream.p)))
    return hr;
  *size = end.QuadPart;
  *out = stream.p;
  // Hands the reference to the caller; left in place, the Ref destructor would release it.
  stream.p = nullptr;
  return S_OK;
}

HRESULT CZRPersistenceImpl::LoadImage(IStream* stream, uint64_t size, IZRSerializable* s) {
  HRESULT hr = Rewind(stream);
  if (FAILED(hr)) return hr;
  hr = Run(ZRNewStreamPersistence(stream), true, s);
  if (FAILED(hr)) return hr;
  // An image with bytes left over is not this filter's image.
  ULARGE_INTEGER pos{};
  LARGE_INTEGER zero{};
  hr = stream->Seek(zero, STREAM_SEEK_CUR, &pos);
  if (FAILED(hr)) return hr;
  // If size is 40 and Serialize consumed 36 bytes, the load fails. The check runs after Serialize,
  // so it does not take back fields already set.
  return pos.QuadPart == size ? hr : E_FAIL;
}

// Runs a full store and throws the image away. 0 stands for a failed serialisation as well as an
// empty image.
uint64_t CZRPersistenceImpl::GetImageSize(IZRSerializable* s) {
  Ref<IStream> stream;
  uint64_t size = 0;
  return SUCCEEDED(StoreImage(s, &stream.p, &size)) ? size : 0;
}

// No capacity is enforced: dst must have room for at least GetImageSize bytes.
HRESULT CZRPersistenceImpl::SaveToMemory(void* dst, IZRSerializable* s) { return SaveToBuffer(dst, UINT64_MAX, nullptr, s); }

HRESULT CZRPersistenceImpl::SaveToBuffer(void* dst, uint64_t capacity, uint64_t* written, IZRSerializable* s) {
  if (!dst) return E_INVALIDARG;
  try {
    Ref<IStream> stream;
    uint64_t size = 0;
    Check(StoreImage(s, &stream.p, &size));
    // Set before the size checks, so a caller whose buffer is too small still learns how much is
    // needed.
    if (written) *written = size;
    // The limit is applied before size is narrowed to ULONG for the read.
    if (size > kZRMaxSettingsImage) return E_FAIL;
    if (size > capacity) return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    ULONG got = 0;
    Check(stream.p->Read(dst, ULONG(size), &got));
    return got == size ? S_OK : E_FAIL;
  } catch (const CZRHRFailedException& e) {
    return e.hr;
  }
}

HRESULT CZRPersistenceImpl::LoadFromMemory(const void* src, IZRSerializable* s) {
  if (!src) return E_INVALIDARG;
  try {
    // src comes without a length, so the image size of the current settings decides how much is
    // copied; the caller's block must hold at least that many bytes.
    uint64_t size = GetImageSize(s);
    if (size > kZRMaxSettingsImage) return E_FAIL;
    Ref<IStream> stream;
    Check(NewMemoryStream(&stream.p));
    ULONG done = 0;
    Check(stream.p->Write(src, ULONG(size), &done));
    return LoadImage(stream.p, size, s);
  } catch (const CZRHRFailedException& e) {
    return e.hr;
  }
}

// Works from the stream's current position, without rewinding or comparing sizes, so the settings
// may sit among other data. LoadFromStream does the same.
HRESULT CZRPersistenceImpl::SaveToStream(IStream* stream, IZRSerializable* s) {
  if (!stream) return E_POINTER;
  return Run(ZRNewStreamPersistence(stream), false, s);
}

HRESULT CZRPersistenceImpl::LoadFromStream(IStream* stream, IZRSerializable* s) {
  if (!stream) return E_POINTER;
  return Run(ZRNewStreamPersistence(stream), true, s);
}

HRESULT CZRPersistenceImpl::SaveToFile(LPCWSTR file, IZRSerializable* s) {
  try {
    std::string name = Ansi(file);
    Ref<IStream> stream;
    uint64_t size = 0;
    // The image is complete before CREATE_ALWAYS empties the file, so a failed serialisation
    // leaves an existing file as it was.
    Check(StoreImage(s, &stream.p, &size));
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    FileCloser closer(h);
    BYTE buf[1024];
    for (;;) {
      ULONG got = 0;
      if (FAILED(stream.p->Read(buf, sizeof buf, &got)) || got == 0) break;
      DWORD written = 0;
      if (!WriteFile(h, buf, got, &written, nullptr) || written != got) return LastError();
    }
    return S_OK;
  } catch (const CZRHRFailedException& e) {
    return e.hr;
  }
}

HRESULT CZRPersistenceImpl::LoadFromFile(LPCWSTR file, IZRSerializable* s) {
  try {
    std::string name = Ansi(file);
    HANDLE h = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return LastError();
    FileCloser closer(h);
    Ref<IStream> stream;
    Check(NewMemoryStream(&stream.p));
    uint64_t size = 0;
    BYTE buf[1024];
    for (;;) {
      DWORD got = 0;
      // A read error ends the loop just as the end of the file does; the size comparison below
      // then turns down what is incomplete.
      if (!ReadFile(h, buf, sizeof buf, &got, nullptr) || got == 0) break;
      size += got;
      // A settings file is small; anything larger is not one.
      if (size > kZRMaxSettingsImage) return E_FAIL;
      ULONG done = 0;
      Check(stream.p->Write(buf, got, &done));
    }
    // The file must be exactly this filter's image.
    if (size != GetImageSize(s)) return E_FAIL;
    return LoadImage(stream.p, size, s);
  } catch (const CZRHRFailedException& e) {
    return e.hr;
  }
}

HRESULT CZRPersistenceImpl::SaveToRegistryValue(HKEY root, LPCSTR keyPath, LPCSTR valueName, IZRSerializable* s) {
  try {
    uint64_t size = GetImageSize(s);
    if (size > kZRMaxSettingsImage) return E_FAIL;
    // The spare byte keeps data() non-null for an empty image, as SaveToBuffer refuses a null
    // destination. It is not stored, since the value is written with size bytes.
    std::vector<BYTE> buf(size_t(size) + 1);
    // Serialises a second time, so the settings must not change between the two calls: buf was
    // sized from the first.
    Check(SaveToMemory(buf.data(), s));
    HKEY k = nullptr;
    if (RegCreateKeyExA(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
      return E_FAIL;
    LSTATUS err = RegSetValueExA(k, valueName, 0, REG_BINARY, buf.data(), DWORD(size));
    RegCloseKey(k);
    return err == ERROR_SUCCESS ? S_OK : E_FAIL;
  } catch (const CZRHRFailedException& e) {
    return e.hr;
  }
}

HRESULT CZRPersistenceImpl::LoadFromRegistryValue(HKEY root, LPCSTR keyPath, LPCSTR valueName,
                                                  IZRSerializable* s) {
  HKEY k = nullptr;
  // Creates a missing key instead of failing; the value query that follows then reports that
  // nothing is stored.
  if (RegCreateKeyExA(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  DWORD type = 0, bytes = 0;
  LSTATUS err = RegQueryValueExA(k, valueName, nullptr, &type, nullptr, &bytes);
  // The stored image must have the size of the filter's current one.
  if (err != ERROR_SUCCESS || type != REG_BINARY || bytes != GetImageSize(s)) {
    RegCloseKey(k);
    return E_FAIL;
  }
  std::vector<BYTE> buf(size_t(bytes) + 1);
  err = RegQueryValueExA(k, valueName, nullptr, &type, buf.data(), &bytes);
  RegCloseKey(k);
  if (err != ERROR_SUCCESS) return E_FAIL;
  // LoadFromMemory asks GetImageSize for its length, the same figure bytes was compared with, so
  // the copy stays within buf.
  return LoadFromMemory(buf.data(), s);
}

// From here on the backends find fields by key, so there is no image whose size could be compared.
HRESULT CZRPersistenceImpl::SaveToIniFile(LPCSTR file, LPCSTR section, IZRSerializable* s) {
  return Run(ZRNewIniFilePersistence(file, section), false, s);
}
HRESULT CZRPersistenceImpl::LoadFromIniFile(LPCSTR file, LPCSTR section, IZRSerializable* s) {
  return Run(ZRNewIniFilePersistence(file, section), true, s);
}
HRESULT CZRPersistenceImpl::SaveToXMLFile(LPCSTR file, LPCSTR title, IZRSerializable* s) {
  return Run(ZRNewXMLFilePersistence(file, title), false, s);
}
HRESULT CZRPersistenceImpl::LoadFromXMLFile(LPCSTR file, LPCSTR title, IZRSerializable* s) {
  return Run(ZRNewXMLFilePersistence(file, title), true, s);
}
HRESULT CZRPersistenceImpl::SaveToRegistry(HKEY root, LPCSTR keyPath, IZRSerializable* s) {
  return Run(ZRNewRegReadablePersistence(root, keyPath), false, s);
}
HRESULT CZRPersistenceImpl::LoadFromRegistry(HKEY root, LPCSTR keyPath, IZRSerializable* s) {
  return Run(ZRNewRegReadablePersistence(root, keyPath), true, s);
}

// ---- VARIANT scalars as text ----

bool ZRVariantToText(const void* value, DWORD size, VARTYPE vt, std::string* text) {
  if (!value || size == 0 || size > 8) return false;
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  // The union's members share one address, so the raw bytes become the member that vt names: VT_I4
  // with the four bytes 19 00 00 00 gives the text "25". size must match the width of vt.
  std::memcpy(&v.llVal, value, size);
  VARIANT t;
  VariantInit(&t);
  HRESULT hr = VariantChangeType(&t, &v, 0, VT_BSTR);
  if (FAILED(hr) || t.vt != VT_BSTR) {
    VariantClear(&t);
    return false;
  }
  int n = WideCharToMultiByte(CP_ACP, 0, t.bstrVal, int(SysStringLen(t.bstrVal)), nullptr, 0, nullptr, nullptr);
  text->assign(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, t.bstrVal, int(SysStringLen(t.bstrVal)), text->data(), n, nullptr, nullptr);
  VariantClear(&t);
  return true;
}

HRESULT ZRTextToVariant(const std::string& text, VARTYPE vt, void* value, DWORD size) {
  if (!value || size == 0 || size > 8) return E_INVALIDARG;
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  std::u16string wide(size_t(n > 0 ? n : 0), u'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), n);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(wide.data(), UINT(wide.size()));
  // An empty text still yields an allocated BSTR, so null here can only mean that memory ran out.
  if (!v.bstrVal) return E_OUTOFMEMORY;
  VARIANT r;
  VariantInit(&r);
  // A text that does not convert is not read: the field keeps its value.
  HRESULT hr = VariantChangeType(&r, &v, 0, vt);
  VariantClear(&v);
  if (FAILED(hr)) return hr;
  // The reverse of the copy in ZRVariantToText: "25" read as VT_I4 with size 4 puts 19 00 00 00
  // into value. Nothing is written before the conversion has succeeded.
  std::memcpy(value, &r.llVal, size);
  VariantClear(&r);
  return S_OK;
}
