// Small pin, filter and text helpers of the filter graph manager.
#include <algorithm>

#include "graph.h"

namespace zrgraph {

// A null pin, or one that fails without writing a direction, counts as an input, because the
// result starts out as PINDIR_INPUT.
PIN_DIRECTION PinDirection(IPin* pin) {
  PIN_DIRECTION d = PINDIR_INPUT;
  if (pin) pin->QueryDirection(&d);
  return d;
}

// QueryPinInfo hands out the filter with a reference of its own. The Ref takes a second one, so
// the first is released here; the result is empty for a null pin or a failed query.
Ref<IBaseFilter> PinFilter(IPin* pin) {
  Ref<IBaseFilter> f;
  if (!pin) return f;
  PIN_INFO info{};
  if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) {
    f = Ref<IBaseFilter>(info.pFilter);
    info.pFilter->Release();
  }
  return f;
}

// An unconnected pin makes ConnectedTo fail, so an empty result means "not connected" and callers
// test it as a flag.
Ref<IPin> ConnectedPeer(IPin* pin) {
  Ref<IPin> peer;
  if (pin && FAILED(pin->ConnectedTo(peer.put()))) peer.reset();
  return peer;
}

std::vector<Ref<IPin>> FilterPins(IBaseFilter* filter) {
  std::vector<Ref<IPin>> pins;
  Ref<IEnumPins> e;
  if (!filter || FAILED(filter->EnumPins(e.put())) || !e) return pins;
  IPin* p = nullptr;
  ULONG got = 0;
  while (e->Next(1, &p, &got) == S_OK && got == 1) {
    // The list holds its own reference, so the one that came from Next is dropped.
    pins.emplace_back(p);
    p->Release();
  }
  return pins;
}

std::vector<Ref<IPin>> FilterPins(IBaseFilter* filter, PIN_DIRECTION dir, bool unconnectedOnly) {
  std::vector<Ref<IPin>> out;
  for (auto& p : FilterPins(filter)) {
    if (PinDirection(p.get()) != dir) continue;
    if (unconnectedOnly && ConnectedPeer(p.get())) continue;
    out.push_back(p);
  }
  return out;
}

std::vector<Ref<IPin>> RenderablePins(IBaseFilter* filter) {
  std::vector<Ref<IPin>> out;
  for (auto& p : FilterPins(filter, PINDIR_OUTPUT, true)) {
    PIN_INFO info{};
    if (FAILED(p->QueryPinInfo(&info))) continue;
    // The filter reference in the pin info must go whether or not the pin is kept, so it is
    // released before the name is tested.
    if (info.pFilter) info.pFilter->Release();
    // By DirectShow convention a pin whose name starts with '~' is not to be rendered by default.
    if (info.achName[0] != u'~') out.push_back(p);
  }
  return out;
}

// Pointers to different interfaces of one object may differ. COM guarantees identity only for
// IUnknown, so both sides are asked for it before they are compared.
bool SameObject(IUnknown* a, IUnknown* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  Ref<IUnknown> ua, ub;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ua.put()));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ub.put()));
  return ua.get() == ub.get();
}

// Frees what the structure points to, not the structure itself. The fields are cleared, so a
// second call does nothing.
void FreeMediaTypeFields(AM_MEDIA_TYPE& mt) {
  if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  if (mt.pUnk) mt.pUnk->Release();
  mt.pUnk = nullptr;
}

// The result is flat: major type at even indexes, its subtype right after. max counts distinct
// pairs, so max 2 gives at most 4 GUIDs.
std::vector<GUID> PinTypePairs(IPin* pin, size_t max) {
  std::vector<GUID> pairs;
  Ref<IEnumMediaTypes> e;
  if (!pin || FAILED(pin->EnumMediaTypes(e.put())) || !e) return pairs;
  AM_MEDIA_TYPE* mt = nullptr;
  ULONG got = 0;
  // The limit is tested before Next, so no media type is fetched and then left unfreed.
  while (pairs.size() / 2 < max && e->Next(1, &mt, &got) == S_OK && got == 1 && mt) {
    bool seen = false;
    for (size_t i = 0; i < pairs.size(); i += 2)
      if (pairs[i] == mt->majortype && pairs[i + 1] == mt->subtype) seen = true;
    if (!seen) {
      pairs.push_back(mt->majortype);
      pairs.push_back(mt->subtype);
    }
    FreeMediaTypeFields(*mt);
    CoTaskMemFree(mt);
    mt = nullptr;
  }
  return pairs;
}

// The filter's own flags decide when it has them. Otherwise a renderer is a filter with at least
// one pin and no output pin.
bool IsRenderer(IBaseFilter* filter) {
  Ref<IAMFilterMiscFlags> flags = Ref<IBaseFilter>(filter).query<IAMFilterMiscFlags>();
  if (flags) return (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
  bool inputs = false;
  for (auto& p : FilterPins(filter)) {
    if (PinDirection(p.get()) == PINDIR_OUTPUT) return false;
    inputs = true;
  }
  return inputs;
}

// Differs from IsRenderer in the fallback: at least one input must be connected, since an unfed
// filter gets no stream whose end it could report.
bool ReportsCompletion(IBaseFilter* filter) {
  Ref<IAMFilterMiscFlags> flags = Ref<IBaseFilter>(filter).query<IAMFilterMiscFlags>();
  if (flags) return (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
  bool fed = false;
  for (auto& p : FilterPins(filter)) {
    if (PinDirection(p.get()) == PINDIR_OUTPUT) return false;
    if (ConnectedPeer(p.get())) fed = true;
  }
  return fed;
}

std::u16string GuidString(REFGUID g) {
  // The text form is 38 characters and a NUL, so 40 is enough.
  OLECHAR buf[40] = {};
  StringFromGUID2(g, buf, 40);
  return std::u16string(buf);
}

bool ParseGuid(const std::u16string& text, GUID* out) {
  std::u16string t = text;
  while (!t.empty() && (t.back() == u' ' || t.back() == u'\0')) t.pop_back();
  return SUCCEEDED(IIDFromString(t.c_str(), out));
}

std::string Utf8(const std::u16string& s) {
  // The conversion call fails on a zero length, so empty text is answered here.
  if (s.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace zrgraph
