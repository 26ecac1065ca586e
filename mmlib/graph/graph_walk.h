// Small walks over a graph's filters and a filter's pins, shared by the graph builder's files.
#pragma once

#include <dshow.h>

#include <string>
#include <vector>

#include "graph/graph_ref.h"

namespace graphwalk {

// The graph's filters in enumeration order (empty when they cannot be enumerated).
inline std::vector<CGraphRef<IBaseFilter>> Filters(IFilterGraph* graph) {
  std::vector<CGraphRef<IBaseFilter>> out;
  CGraphRef<IEnumFilters> e;
  if (!graph || FAILED(graph->EnumFilters(e.put())) || !e) return out;
  CGraphRef<IBaseFilter> f;
  while (e->Next(1, f.put(), nullptr) == S_OK) out.push_back(f);
  return out;
}

// The filter's pins in enumeration order; the enumeration's failure.
inline HRESULT Pins(IBaseFilter* filter, std::vector<CGraphRef<IPin>>& out) {
  out.clear();
  if (!filter) return E_POINTER;
  CGraphRef<IEnumPins> e;
  HRESULT hr = filter->EnumPins(e.put());
  if (FAILED(hr)) return hr;
  if (!e) return E_FAIL;
  CGraphRef<IPin> p;
  while (e->Next(1, p.put(), nullptr) == S_OK) out.push_back(p);
  return S_OK;
}

// PINDIR_INPUT, PINDIR_OUTPUT, or -1 when it cannot be read.
inline int Direction(IPin* pin) {
  PIN_DIRECTION d;
  if (!pin || FAILED(pin->QueryDirection(&d))) return -1;
  return int(d);
}

// The pin connected to this one, or none.
inline CGraphRef<IPin> Peer(IPin* pin) {
  CGraphRef<IPin> peer;
  if (pin && FAILED(pin->ConnectedTo(peer.put()))) peer.reset();
  return peer;
}

// The filter that owns the pin, or none.
inline CGraphRef<IBaseFilter> Owner(IPin* pin) {
  CGraphRef<IBaseFilter> f;
  PIN_INFO info{};
  if (pin && SUCCEEDED(pin->QueryPinInfo(&info))) f.attach(info.pFilter);
  return f;
}

inline std::u16string PinName(IPin* pin) {
  PIN_INFO info{};
  if (!pin || FAILED(pin->QueryPinInfo(&info))) return std::u16string();
  if (info.pFilter) info.pFilter->Release();
  info.achName[MAX_PIN_NAME - 1] = 0;
  return std::u16string(info.achName);
}

// The pin's category (AMPROPSETID_Pin): S_OK only when exactly 16 bytes came back.
inline HRESULT PinCategory(IPin* pin, GUID* category) {
  CGraphRef<IKsPropertySet> ks;
  if (!pin || FAILED(pin->QueryInterface(IID_IKsPropertySet, ks.put_void())) || !ks) return E_NOINTERFACE;
  DWORD returned = 0;
  GUID c = GUID_NULL;
  HRESULT hr = ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &c, sizeof c, &returned);
  if (FAILED(hr)) return hr;
  if (returned != sizeof c) return E_FAIL;
  *category = c;
  return S_OK;
}

inline void FreeType(AM_MEDIA_TYPE& mt) {
  if (mt.cbFormat && mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  mt.cbFormat = 0;
  mt.pbFormat = nullptr;
  if (mt.pUnk) mt.pUnk->Release();
  mt.pUnk = nullptr;
}

// Calls fn for each media type the pin prefers until it returns false.
template <class Fn>
void ForEachPreferredType(IPin* pin, Fn fn) {
  CGraphRef<IEnumMediaTypes> e;
  if (!pin || FAILED(pin->EnumMediaTypes(e.put())) || !e) return;
  AM_MEDIA_TYPE* mt = nullptr;
  bool more = true;
  while (more && e->Next(1, &mt, nullptr) == S_OK) {
    if (!mt) continue;
    more = fn(static_cast<const AM_MEDIA_TYPE&>(*mt));
    FreeType(*mt);
    CoTaskMemFree(mt);
    mt = nullptr;
  }
}

// A four-character code as the first field of its subtype (memory order).
constexpr DWORD FourCC(const char* c) {
  return DWORD(BYTE(c[0])) | DWORD(BYTE(c[1])) << 8 | DWORD(BYTE(c[2])) << 16 | DWORD(BYTE(c[3])) << 24;
}

// The subtype of a four-character code: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
constexpr GUID FourCCSubtype(DWORD code) {
  return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// The subtype of four characters.
constexpr GUID FourCCGuid(const char* c) { return FourCCSubtype(FourCC(c)); }

// The ISO subtype of four characters: the characters, then the text "ISOMEDIATYPE".
constexpr GUID IsoSubtype(const char* c) {
  return GUID{FourCC(c), 0x5349, 0x4D4F, {0x45, 0x44, 0x49, 0x41, 0x54, 0x59, 0x50, 0x45}};
}

}  // namespace graphwalk
