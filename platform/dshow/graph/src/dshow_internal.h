// Private helpers of the DirectShow runtime, shared with the system filters' libraries.
#pragma once

#include <string>
#include <vector>

#include <strmif.h>

#include "registry_util.h"

namespace zrdshow {

// The platform's filter mapper (IFilterMapper2, IFilterMapper3, IAMFilterData), one reference.
HRESULT CreateFilterMapper(REFIID riid, void** ppv);
// The system device enumerator (ICreateDevEnum), one reference.
HRESULT CreateDeviceEnumerator(REFIID riid, void** ppv);

// The stored registration form of a REGFILTER2 ("FilterData").
HRESULT BuildFilterData(const REGFILTER2* prf2, std::basic_string<BYTE>* out);
// Unpacks the stored form into one task-memory block starting with the REGFILTER2.
HRESULT ParseFilterData(const BYTE* data, ULONG cb, REGFILTER2** out);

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
