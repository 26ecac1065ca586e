// Fuzz target: registry scripts through the registrar's replacement and parser (nothing is
// written to the registry). The input is UTF-16LE text.
#include <statreg.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  zr::atl::Replacements r = {{u"MODULE", u"/opt/x/lib.so"}, {u"CLSID", u"{00000000-0000-0000-0000-000000000001}"}};
  zr::atl::Script script;
  if (SUCCEEDED(zr::atl::ParseRegistryScript(text, r, &script))) {
    size_t keys = 0;
    for (const auto& root : script.roots) keys += root.keys.size();
    (void)keys;
  }
  return 0;
}
