// libFuzzer target of URL moniker names: a base URL and a URL relative to it (the input split at
// its first NUL byte, as UTF-8). Only names are made; nothing is bound.
#include <cstdint>
#include <cstring>
#include <string>

#include <objbase.h>
#include <urlmon.h>

#include "win32/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = memchr(data, 0, size);
  size_t split = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
  std::u16string base = win32::Utf8ToUtf16(std::string(text, split));
  std::u16string rel = split < size ? win32::Utf8ToUtf16(std::string(text + split + 1, size - split - 1)) : u"";
  IMoniker* context = nullptr;
  if (FAILED(CreateURLMoniker(nullptr, base.c_str(), &context))) return 0;
  IMoniker* moniker = nullptr;
  if (SUCCEEDED(CreateURLMoniker(context, rel.c_str(), &moniker))) {
    LPOLESTR name = nullptr;
    // A made moniker always has a name.
    if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name) __builtin_trap();
    CoTaskMemFree(name);
    if (moniker->IsEqual(context) == E_INVALIDARG) __builtin_trap();
    moniker->Release();
  }
  context->Release();
  return 0;
}
