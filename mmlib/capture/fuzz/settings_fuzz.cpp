// Fuzz target of the capture object's settings loader: the input is a settings text as a file or a
// client's stream may hold it. One object serves every input; devices are not part of the flags,
// so the graph stays empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "capture/capture.h"

namespace {

IzrmmCapture* Object() {
  static IzrmmCapture* object = [] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CComObject<CzrmmCapture>* p = nullptr;
    if (FAILED(CComObject<CzrmmCapture>::CreateInstance(&p))) std::abort();
    p->AddRef();
    return static_cast<IzrmmCapture*>(p);
  }();
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IzrmmCapture* capture = Object();
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) std::abort();
  ULONG written = 0;
  if (size) stream->Write(data, ULONG(size), &written);
  const LONG flags = zrmmCapture_Settings_Processors | zrmmCapture_Settings_Compressors |
                     zrmmCapture_Settings_MiscControls | zrmmCapture_Settings_Rewind;
  capture->LoadSettingsFromStream(stream, flags);
  // Whatever was read, the object saves a text it reads back unchanged.
  IStream* out = nullptr;
  IStream* again = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &out)) || FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &again)))
    std::abort();
  if (capture->SaveSettingsToStream(out, flags) != S_OK) std::abort();
  if (capture->LoadSettingsFromStream(out, flags) != S_OK) std::abort();
  if (capture->SaveSettingsToStream(again, flags) != S_OK) std::abort();
  STATSTG a{}, b{};
  out->Stat(&a, STATFLAG_NONAME);
  again->Stat(&b, STATFLAG_NONAME);
  if (a.cbSize.QuadPart != b.cbSize.QuadPart) std::abort();
  LONG state = -1;
  capture->get_State(&state);
  if (state != zrmmCapture_State_NotReady) std::abort();  // no device: never built
  again->Release();
  out->Release();
  stream->Release();
  return 0;
}
