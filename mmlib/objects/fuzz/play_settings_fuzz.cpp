// Fuzz target of the playback object's settings loader: the input is a settings text as a file
// or a client's stream may hold it. One object serves every input; each load starts with the
// resets of its flags, so an input cannot depend on an earlier one beyond the selections it makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "objects/play.h"

namespace {

IzrmmPlay* Object() {
  static IzrmmPlay* object = [] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CComObject<CzrmmPlay>* p = nullptr;
    if (FAILED(CComObject<CzrmmPlay>::CreateInstance(&p))) std::abort();
    p->AddRef();
    return static_cast<IzrmmPlay*>(p);
  }();
  return object;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IzrmmPlay* play = Object();
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) std::abort();
  ULONG written = 0;
  if (size) stream->Write(data, ULONG(size), &written);
  const LONG flags = zrmmPlay_Settings_All | zrmmPlay_Settings_Rewind;
  play->LoadSettingsFromStream(stream, flags);
  // Whatever was read lies within the setters' ranges.
  LONG volume = 0, balance = 0, tap = 0;
  zrmmSizeMode mode = zrmmFit;
  play->get_Volume(&volume);
  play->get_Balance(&balance);
  play->get_StillTap(&tap);
  play->get_VideoWindowSizeMode(&mode);
  if (volume < -10000 || volume > 0 || balance < -10000 || balance > 10000 || tap < -1 || tap > 1 || mode < 0 ||
      mode > 5)
    std::abort();
  // And the object saves a text it can read back.
  IStream* out = nullptr;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &out))) std::abort();
  if (play->SaveSettingsToStream(out, flags) != S_OK) std::abort();
  if (play->LoadSettingsFromStream(out, flags) != S_OK) std::abort();
  LONG state = -1;
  play->get_State(&state);
  if (state != zrmmPlay_State_NotReady) std::abort();  // no source: never built
  out->Release();
  stream->Release();
  return 0;
}
