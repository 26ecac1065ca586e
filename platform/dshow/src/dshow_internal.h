// Private helpers shared by the platform's DirectShow sources.
#pragma once

#include <string>

#include <strmif.h>

namespace zrdshow {

// The platform's filter mapper (IFilterMapper2, IFilterMapper3, IAMFilterData), one reference.
HRESULT CreateFilterMapper(REFIID riid, void** ppv);
// The system device enumerator (ICreateDevEnum), one reference.
HRESULT CreateDeviceEnumerator(REFIID riid, void** ppv);

// The stored registration form of a REGFILTER2 ("FilterData").
HRESULT BuildFilterData(const REGFILTER2* prf2, std::basic_string<BYTE>* out);
// Unpacks the stored form into one task-memory block starting with the REGFILTER2.
HRESULT ParseFilterData(const BYTE* data, ULONG cb, REGFILTER2** out);

// Registry texts.
std::u16string GuidText(REFGUID g);
bool ParseGuid(const std::u16string& text, GUID* out);
std::string Narrow(const std::u16string& s);
std::u16string Widen(const std::string& s);

}  // namespace zrdshow

#include <vector>

#include <windows.h>

namespace zrdshow {

// A registry key that closes itself.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  LONG Open(HKEY root, const std::u16string& path, REGSAM access = KEY_READ);
  LONG Create(HKEY root, const std::u16string& path);
  void Close();
  HKEY get() const { return h_; }

  LONG ReadString(const char16_t* name, std::u16string* out) const;
  LONG ReadDword(const char16_t* name, DWORD* out) const;
  // Any value's bytes with its type.
  LONG ReadRaw(const char16_t* name, DWORD* type, std::basic_string<BYTE>* out) const;
  LONG WriteString(const char16_t* name, const std::u16string& value) const;
  LONG WriteDword(const char16_t* name, DWORD value) const;
  LONG WriteRaw(const char16_t* name, DWORD type, const BYTE* data, DWORD size) const;
  // Names of the subkeys, in the registry's order.
  std::vector<std::u16string> SubKeys() const;

 private:
  HKEY h_ = nullptr;
};

inline HRESULT RegResult(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(DWORD(err)); }

}  // namespace zrdshow

namespace zrdshow {

// Device moniker kinds and where their property bags live:
//   sw:  HKEY_CLASSES_ROOT\CLSID\{category}\Instance\<instance>   "@device:sw:{category}\<instance>"
//   cm:  HKEY_CURRENT_USER\Software\Microsoft\ActiveMovie\devenum\{category}\<instance>
//                                                                 "@device:cm:{category}\<instance>"
//   pnp: HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\DeviceClasses\{category}\<key>
//        with the value SymbolicLink (the device path) and the subkey "Device Parameters" as
//        the bag                                                  "@device:pnp:<device path>"
enum class DeviceKind { Software, Codec, PnP };

// The category key of each kind (below its root).
std::u16string SoftwareCategoryPath(REFGUID category);
std::u16string CodecCategoryPath(REFGUID category);
std::u16string PnPCategoryPath(REFGUID category);

// A moniker of a device; *ppmk gets one reference.
HRESULT CreateDeviceMoniker(DeviceKind kind, REFGUID category, const std::u16string& name, IMoniker** ppmk);
// Parses "@device:..." (the text after the ProgID "@device:" included); MK_E_SYNTAX otherwise.
HRESULT ParseDeviceDisplayName(LPCOLESTR name, ULONG* pchEaten, IMoniker** ppmk);
// An enumerator over monikers (each gets a reference).
HRESULT CreateMonikerEnumerator(const std::vector<IMoniker*>& monikers, IEnumMoniker** ppEnum);
// The class object of CLSID_CDeviceMoniker (IClassFactory and IParseDisplayName).
HRESULT GetDeviceMonikerClassObject(REFIID riid, void** ppv);

}  // namespace zrdshow
