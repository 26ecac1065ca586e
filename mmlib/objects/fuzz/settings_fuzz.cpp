// Fuzz target of the conversion object's settings loader: the input is a settings text as a file
// or a client's stream may hold it. One object serves every input; each load starts with the
// resets of its flags, so an input cannot depend on an earlier one beyond the selections it makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "objects/convert.h"

namespace {

IzrmmConvert* Object() {
  static IzrmmConvert* object = [] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CComObject<CzrmmConvert>* p = nullptr;
    if (FAILED(CComObject<CzrmmConvert>::CreateInstance(&p))) std::abort();
    p->AddRef();
    return static_cast<IzrmmConvert*>(p);
  }();
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IzrmmConvert* convert = Object();
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) std::abort();
  ULONG written = 0;
  if (size) stream->Write(data, ULONG(size), &written);
  const LONG flags = zrmmConvert_Settings_AudioProcessors | zrmmConvert_Settings_VideoProcessors |
                     zrmmConvert_Settings_AudioCompressors | zrmmConvert_Settings_VideoCompressors |
                     zrmmConvert_Settings_MiscControls | zrmmConvert_Settings_Rewind;
  convert->LoadSettingsFromStream(stream, flags);
  // Whatever was read, the object saves a text it can read back.
  IStream* out = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &out))) std::abort();
  if (convert->SaveSettingsToStream(out, flags) != S_OK) std::abort();
  if (convert->LoadSettingsFromStream(out, flags) != S_OK) std::abort();
  LONG state = -1;
  convert->get_State(&state);
  if (state != zrmmConvert_State_NotReady) std::abort();  // no source: never built
  out->Release();
  stream->Release();
  return 0;
}
